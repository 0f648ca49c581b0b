/*
 * Tests the preset parameter of the plant object. The fixture makes a new object from its class
 * descriptor and resets the host test controls before and after each test. Setting pb_preset only
 * raises presetPending. ApplyPreset then writes a story's row of values, sets planDirty and puts
 * grownYear back to -1, while preset 0 only clears the mark. In animate mode the writes become
 * keys at the given time.
 */
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_presets.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"

#include <gtest/gtest.h>

namespace tc = simhost::testcontrol;

namespace {

class PresetTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Reset before creating, so the new object sees no host state left by an earlier test.
    tc::ResetAll();
    obj_ = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
    // pb_ is the object's own block, so it must not be used once DeleteThis has run in TearDown.
    pb_ = obj_->pblock2;
  }
  void TearDown() override {
    obj_->DeleteThis();
    tc::ResetAll();
  }
  WildholdObj* obj_ = nullptr;
  IParamBlock2* pb_ = nullptr;
};

}  // namespace

TEST_F(PresetTest, NewObjectShowsTheFirstStoryWithDefaultValues) {
  EXPECT_EQ(pb_->GetInt(pb_preset), 1);
  // Every value a preset touches starts at 1.0; the animate test relies on this as the key left at
  // time 0.
  for (ParamID id : kPresetParams) EXPECT_FLOAT_EQ(pb_->GetFloat(id), 1.0f) << id;
  EXPECT_EQ(obj_->presetPending, 0);
}

TEST_F(PresetTest, EveryStoryWritesItsTwelveValues) {
  // Row n-1 is preset n, and its columns follow the order array below.
  const float rows[7][12] = {
      {1.2f, 1.5f, 2.4f, 0.8f, 0.7f, 0.5f, 0.8f, 0.8f, 0.7f, 1.3f, 1.1f, 1.6f},
      {1.3f, 1.2f, 0.8f, 1.4f, 2.3f, 2.2f, 1.6f, 1.7f, 1.6f, 1.6f, 1.0f, 1.0f},
      {2.0f, 2.5f, 2.0f, 2.5f, 2.8f, 2.8f, 2.5f, 2.5f, 2.6f, 2.5f, 1.3f, 1.5f},
      {0.8f, 0.6f, 1.3f, 0.1f, 0.2f, 0.1f, 0.3f, 0.5f, 0.2f, 0.6f, 0.9f, 0.7f},
      {1.0f, 1.0f, 1.0f, 1.0f, 1.2f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
      {0.5f, 0.3f, 0.0f, 0.5f, 0.3f, 0.0f, 0.2f, 0.2f, 0.0f, 0.3f, 0.8f, 0.3f},
      {1.0f, 0.8f, 0.3f, 1.0f, 0.8f, 0.3f, 0.6f, 0.5f, 0.3f, 0.8f, 1.0f, 0.6f},
  };
  const ParamID order[12] = {pb_weeds, pb_grass,   pb_meadow, pb_moss,   pb_ivyClimb,  pb_ivyCurtains,
                             pb_balconies, pb_shrubs, pb_trees, pb_onCars, pb_plantSize, pb_pace};
  for (int preset = 1; preset <= 7; ++preset) {
    pb_->SetValue(pb_preset, 0, preset);
    EXPECT_EQ(obj_->presetPending, 1);
    // planDirty is cleared and grownYear set to a grown year, so the checks below can only pass if
    // ApplyPreset changed them.
    obj_->planDirty = 0;
    obj_->grownYear = 3.0f;
    obj_->ApplyPreset(0);
    EXPECT_EQ(obj_->presetPending, 0);
    EXPECT_EQ(obj_->planDirty, 1);
    EXPECT_EQ(obj_->grownYear, -1.0f);
    for (int k = 0; k < 12; ++k)
      EXPECT_FLOAT_EQ(pb_->GetFloat(order[k]), rows[preset - 1][k]) << "preset " << preset << " value " << k;
  }
}

TEST_F(PresetTest, CustomClearsThePendingMarkAndChangesNothing) {
  pb_->SetValue(pb_weeds, 0, 2.5f);
  // Choosing Custom still raises the pending mark, and ApplyPreset must then clear it without
  // touching the values.
  pb_->SetValue(pb_preset, 0, 0);
  ASSERT_EQ(obj_->presetPending, 1);
  obj_->planDirty = 0;
  obj_->ApplyPreset(0);
  EXPECT_EQ(obj_->presetPending, 0);
  EXPECT_FLOAT_EQ(pb_->GetFloat(pb_weeds), 2.5f);
  EXPECT_EQ(obj_->planDirty, 0);
}

TEST_F(PresetTest, AnimateModeWritesAKeyForEachOfTheTwelveValues) {
  pb_->SetValue(pb_preset, 0, 3);
  AnimateOn();
  obj_->ApplyPreset(1600);
  AnimateOff();
  for (ParamID id : kPresetParams) {
    ASSERT_EQ(pb_->KeyCount(id), 2) << id;  // the old value at 0, the story at t
    EXPECT_EQ(pb_->KeyTime(id, 1), 1600);
    // At time 0 each value keeps its default of 1.0.
    EXPECT_FLOAT_EQ(pb_->GetFloat(id, 0), 1.0f) << id;
  }
  // Story 3 is row index 2: the trees column holds 2.6 and the pace column holds 1.5.
  EXPECT_FLOAT_EQ(pb_->GetFloat(pb_trees, 1600), 2.6f);
  EXPECT_FLOAT_EQ(pb_->GetFloat(pb_pace, 1600), 1.5f);
  Interval valid = FOREVER;
  // Halfway between the keys the values are animating, so validity narrows to the single instant
  // 800.
  pb_->GetValidity(800, valid);
  EXPECT_EQ(valid, Interval(800, 800));
  // Values that are not animatable got no keys.
  EXPECT_EQ(pb_->KeyCount(pb_preset), 0);
  EXPECT_EQ(pb_->KeyCount(pb_budget), 0);
}
