// Opening the paint rollouts when memory runs out inside their dialog
// procedures: the page comes up without its panel and BeginEditParams returns
// normally. This program fails the first allocation of one chosen size while
// armed: the size of the row list each panel is built from.
#include "../plant_scene.h"

#include "plants/controls/control_desc.h"
#include "plants/paint/paint_mode.h"
#include "plants/paint/paint_rollouts.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> gFailSize{0};
std::atomic<int> gFailed{0};

// Null for the armed size, once.
void* Allocate(std::size_t n) {
  std::size_t armed = n;
  if (n != 0 && gFailSize.compare_exchange_strong(armed, 0)) {
    ++gFailed;
    return nullptr;
  }
  return std::malloc(n ? n : 1);
}

}  // namespace

[[gnu::noinline]] void* operator new(std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }

// Kept out of line: inlined next to the operator new it pairs with, the
// compiler would take the free() for a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

using namespace plant_test;

namespace {

class RolloutAllocation : public PlantScene {};

TEST_F(RolloutAllocation, APanelThatCannotBeBuiltLeavesItsPageWithoutIt) {
  WildholdObj* obj = AddPlant({AddGround(false)});
  plantNode->SetSelected(true);
  // Once through, so that what lives for the process exists already.
  obj->BeginEditParams(ip(), 0, nullptr);
  obj->EndEditParams(ip(), 0, nullptr);

  struct Case {
    const wchar_t* failing;
    std::size_t rows;
    int firstId;
  };
  for (const Case& c : {Case{L"Paint", kPaintRowCount, kPaintPanelFirstId}, Case{L"Brush Settings", 36, kBrushPanelFirstId}}) {
    SCOPED_TRACE(std::wstring(c.failing).size());
    gFailed = 0;
    gFailSize = c.rows * sizeof(ControlDesc);
    EXPECT_NO_THROW(obj->BeginEditParams(ip(), 0, nullptr));
    gFailSize = 0;
    EXPECT_EQ(gFailed.load(), 1);
    HWND paint = tc::FindRollupPage(L"Paint");
    HWND brush = tc::FindRollupPage(L"Brush Settings");
    ASSERT_NE(paint, nullptr);
    ASSERT_NE(brush, nullptr);
    const bool paintFailed = c.firstId == kPaintPanelFirstId;
    EXPECT_EQ(GetDlgItem(paint, kPaintPanelFirstId) == nullptr, paintFailed);
    EXPECT_EQ(GetDlgItem(brush, kBrushPanelFirstId) == nullptr, !paintFailed);
    // What stands still works.
    simwin::testcontrol::SelectItem(paint, IDC_BRUSH_LIST, 3);
    EXPECT_EQ(obj->paintSettings.brushIndex, 3);
    simwin::testcontrol::ClickButton(paint, IDC_PAINT);
    EXPECT_EQ(ip()->GetCommandMode(), &ThePaintMode);
    obj->EndEditParams(ip(), 0, nullptr);
    EXPECT_NE(ip()->GetCommandMode(), &ThePaintMode);
  }
}

}  // namespace
