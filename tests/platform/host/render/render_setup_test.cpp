// Rollup pages made from registered templates, in the command panel and in the render
// setup a renderer fills.
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/render/render_setup_test_control.h"
#include "platform/win/win_dialog_template.h"
#include "platform/win/win_test_control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace htc = simhost::testcontrol;
namespace wtc = simwin::testcontrol;

namespace {

// Two distinct handles that key the template registry, so the same id can be registered per
// module.
HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0xB700));
HINSTANCE const kOtherModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0xB800));
// The lParam each page got with WM_INITDIALOG, in order; SetUp clears it.
std::vector<LPARAM> gInitParams;

INT_PTR PageProc(HWND, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) gInitParams.push_back(lParam);
  // Returns TRUE only for WM_INITDIALOG.
  return msg == WM_INITDIALOG;
}

// The single checkbox takes id + 1, so page 500 holds 501 and page 501 holds 502.
simwin::DialogTemplate PageTemplate(int id) {
  simwin::DialogTemplate t;
  t.resourceId = id;
  t.title = L"ignored: the page takes the title it is added with";
  t.width = 100;
  t.height = 40;
  t.controls.push_back({id + 1, L"CHECKBOX", L"Snow", 4, 4, 80, 12, 0});
  return t;
}

class SetupRenderer : public Renderer {
public:
  int Open(INode*, INode*, ViewParams*, RendParams&, HWND, DefaultLight*, int, RendProgressCallback*) override {
    return 1;
  }
  int Render(TimeValue, Bitmap*, FrameRendParams&, HWND, RendProgressCallback*, ViewParams*) override { return 0; }
  void Close(HWND, RendProgressCallback*) override {}
  void ResetParams() override {}
  void DeleteThis() override {}
  // With prog set no dialog is made; otherwise a Dlg adds two pages.
  RendParamDlg* CreateParamDialog(IRendParams* ir, BOOL prog) override;
  std::vector<std::string> events;
};

class Dlg : public RendParamDlg {
public:
  Dlg(SetupRenderer& r, IRendParams* ir) : renderer_(r), ir_(ir) {
    // Snow gets init value 7 and opens; Rain gets 8 and is added rolled up. Both are in category
    // 4000.
    kept_ = ir->AddRollupPage(kModule, 500, PageProc, L"Snow", 7, 0, 4000);
    ir->AddRollupPage(kModule, 501, PageProc, L"Rain", 8, APPENDROLL_CLOSED, 4000);
  }
  void AcceptParams() override { renderer_.events.push_back("accept"); }
  void DeleteThis() override {
    renderer_.events.push_back("delete");
    ir_->DeleteRollupPage(kept_);  // the other page is left to the host
    // The page is removed first, while ir_ is still reachable through this object.
    delete this;
  }

private:
  SetupRenderer& renderer_;
  IRendParams* ir_;
  HWND kept_;
};

RendParamDlg* SetupRenderer::CreateParamDialog(IRendParams* ir, BOOL prog) {
  return prog ? nullptr : new Dlg(*this, ir);
}

class RollupPagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    htc::ResetAll();
    gInitParams.clear();
    simwin::RegisterDialogTemplate(kModule, PageTemplate(500));
    simwin::RegisterDialogTemplate(kModule, PageTemplate(501));
  }
  void TearDown() override { htc::ResetAll(); }
};

}  // namespace

TEST_F(RollupPagesTest, PagesAreMadeFromTheTemplateTheModuleRegisteredUnderTheirId) {
  Interface* ip = GetCOREInterface();
  HWND page = ip->AddRollupPage(kModule, 500, PageProc, L"Snow", 42);
  ASSERT_NE(page, nullptr);
  // The 42 passed to AddRollupPage reaches PageProc as the WM_INITDIALOG lParam.
  EXPECT_EQ(gInitParams, std::vector<LPARAM>{42});
  EXPECT_NE(GetDlgItem(page, 501), nullptr);
  EXPECT_EQ(simwin::WindowClassName(GetDlgItem(page, 501)), L"BUTTON");
  // Another module's page of the same id, and an id nobody registered: empty dialogs.
  HWND other = ip->AddRollupPage(kOtherModule, 500, PageProc, L"Other");
  HWND none = ip->AddRollupPage(kModule, 999, PageProc, L"None");
  EXPECT_EQ(GetDlgItem(other, 501), nullptr);
  EXPECT_EQ(GetDlgItem(none, 1000), nullptr);
  // Empty pages are counted too, so three pages are listed.
  EXPECT_EQ(ip->RollupPageCount(), 3);
  ip->DeleteRollupPage(page);
  EXPECT_FALSE(IsWindow(page));
  EXPECT_EQ(ip->RollupPageCount(), 2);

  // Registering an id again replaces its template.
  simwin::DialogTemplate empty = PageTemplate(500);
  empty.controls.clear();
  simwin::RegisterDialogTemplate(kModule, empty);
  // The re-registered template for 500 has no controls, so the new page lacks 501.
  EXPECT_EQ(GetDlgItem(ip->AddRollupPage(kModule, 500, PageProc, L"Snow"), 501), nullptr);
}

TEST_F(RollupPagesTest, TheRenderSetupRecordsItsPagesAndClosesTheRenderersDialog) {
  SetupRenderer renderer;
  {
    // A progress setup gets no dialog from the renderer and so records no pages.
    htc::RenderSetup progress(renderer, true);
    EXPECT_EQ(progress.Dialog(), nullptr);
    EXPECT_TRUE(progress.Pages().empty());
  }
  htc::RenderSetup setup(renderer);
  ASSERT_NE(setup.Dialog(), nullptr);
  ASSERT_EQ(setup.Pages().size(), 2u);
  EXPECT_EQ(setup.Pages()[0].title, L"Snow");
  EXPECT_FALSE(setup.Pages()[0].rolledUp);
  EXPECT_TRUE(setup.Pages()[1].rolledUp);
  EXPECT_EQ(setup.Pages()[1].category, 4000);
  // The pages are initialized in the order the dialog added them.
  EXPECT_EQ(gInitParams, (std::vector<LPARAM>{7, 8}));
  HWND rain = setup.Page(501);
  EXPECT_NE(GetDlgItem(rain, 502), nullptr);
  const int windows = wtc::LiveWindowCount();
  setup.Close();
  EXPECT_EQ(renderer.events, (std::vector<std::string>{"accept", "delete"}));
  EXPECT_TRUE(setup.Pages().empty());
  EXPECT_FALSE(IsWindow(rain));
  // Close accepts and then deletes the dialog, and both pages go. That is four fewer live windows:
  // two pages with one checkbox each.
  EXPECT_EQ(wtc::LiveWindowCount(), windows - 4);
  // A second Close finds no dialog and adds no events.
  setup.Close();
  EXPECT_EQ(renderer.events.size(), 2u);
}
