// Script functions out of memory: this program fails one chosen allocation made
// through operator new. Whichever fails, only a script error leaves the function,
// the hold it opened is closed and the painted items are as they were.
#include "plant_scene.h"

#include "../failing_allocations.h"
#include "plants/wildhold_script.h"
#include "platform/host/script/script_test_control.h"

#include <string>
#include <vector>

using namespace plant_test;
using failing_allocations::failIn;

namespace {

constexpr int kWeeds = 3;  // 1-based

class ScriptAllocation : public PlantScene {
protected:
  void SetUp() override {
    PlantScene::SetUp();
    obj = AddPlant({});
  }
  void TearDown() override {
    failIn = 0;
    tc::ResetScripts();
    PlantScene::TearDown();
  }

  Array* Line(float y) {
    auto* points = new Array();
    for (float x : {1.0f, 3.0f, 5.0f}) points->append(new Point3Value(Point3(x, y, 0.0f)));
    return points;
  }

  // Calls fn with the n-th allocation failing, for n = 1, 2, ..., until a call
  // succeeds; each call before must leave nothing changed. Answers the
  // successful call's answer.
  Value* EveryAllocationFailing(const char* name, Value* (*fn)(Value**, int), std::vector<Value*> args) {
    for (long n = 1; n < 100000; ++n) {
      const std::vector<PaintedItem> items = obj->paintedItems;
      const std::size_t triangles = obj->PaintedTriangleCount();
      const int steps = theHold.UndoStepCount();
      std::string error;
      Value* answer = nullptr;
      failIn = n;
      try {
        answer = fn(args.data(), static_cast<int>(args.size()));
      } catch (const MAXScriptException& e) {
        error = e.what();
      } catch (...) {
        error = "not a script error";
      }
      const bool failed = failIn.exchange(0) == 0;
      // Done once the call allocates fewer, or the failure fell in work it may
      // go without (such as giving the node its material).
      const bool refused = answer && answer->is_integer() && answer->to_int() == -1;
      if (!failed || (answer && !refused)) {
        EXPECT_NE(answer, nullptr) << name << ": " << error;
        return answer;
      }
      // A refusal (-1) or the engine's error, and nothing changed.
      if (!answer) {
        EXPECT_EQ(error, std::string(name) + ": out of memory") << "allocation " << n;
      }
      EXPECT_FALSE(theHold.Holding()) << name << ", allocation " << n;
      EXPECT_EQ(theHold.UndoStepCount(), steps) << name << ", allocation " << n;
      EXPECT_EQ(obj->paintedItems.size(), items.size()) << name << ", allocation " << n;
      EXPECT_EQ(obj->PaintedTriangleCount(), triangles) << name << ", allocation " << n;
    }
    ADD_FAILURE() << name << " never succeeded";
    return nullptr;
  }

  WildholdObj* obj = nullptr;
};

TEST_F(ScriptAllocation, OnlyScriptErrorsLeaveAndHoldsAreCancelled) {
  Value* painted = EveryAllocationFailing("wildholdPaintStroke", WildholdPaintStroke,
                                          {new MAXNode(plantNode), new Integer(kWeeds), Line(1.0f)});
  ASSERT_NE(painted, nullptr);
  ASSERT_GT(painted->to_int(), 0);
  ASSERT_EQ(theHold.UndoStepCount(), 1);
  const std::size_t items = obj->paintedItems.size();

  Value* left = EveryAllocationFailing(
      "wildholdErase", WildholdErase, {new MAXNode(plantNode), new Point3Value(Point3(3, 1, 0)), new Float(1.5f)});
  ASSERT_NE(left, nullptr);
  EXPECT_LT(obj->paintedItems.size(), items);
  EXPECT_EQ(theHold.UndoStepCount(), 2);
  EXPECT_EQ(theHold.UndoStepName(0), L"Wildhold Erase (script)");

  Value* names = EveryAllocationFailing("wildholdBrushes", WildholdBrushes, {});
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(static_cast<Array*>(names)->size(), 14);
}

}  // namespace
