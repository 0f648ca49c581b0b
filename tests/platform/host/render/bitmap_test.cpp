/*
 * Tests Bitmap's clipped row writes and its empty state, and the color pipeline manager, whose
 * mode and presence the test control can set.
 */
#include "platform/host/render/bitmap.h"
#include "platform/host/core/host_test_control.h"

#include <gtest/gtest.h>

#include <vector>

namespace tc = simhost::testcontrol;

TEST(Bitmap, PutPixelsWritesOneClippedRow) {
  Bitmap bm(4, 3);
  const BMM_Color_fl sentinel(-1, -1, -1, -1);
  tc::FillBitmap(bm, sentinel);
  std::vector<BMM_Color_fl> row(6, BMM_Color_fl(0.25f, 0.5f, 0.75f, 1.0f));
  // A write starting at x 1 of a 4-wide row has room for only columns 1–3, so 3 of the 6 pixels
  // land. The return value is 1, not a pixel count.
  EXPECT_EQ(bm.PutPixels(1, 2, 6, row.data()), 1);  // clipped to 3 pixels
  EXPECT_EQ(tc::ReadPixel(bm, 0, 2).r, -1.0f);
  EXPECT_EQ(tc::ReadPixel(bm, 1, 2).g, 0.5f);
  EXPECT_EQ(tc::ReadPixel(bm, 3, 2).a, 1.0f);
  EXPECT_EQ(tc::ReadPixel(bm, 3, 1).r, -1.0f);
  // Outside rows and columns write nothing.
  EXPECT_EQ(bm.PutPixels(0, 3, 1, row.data()), 0);
  EXPECT_EQ(bm.PutPixels(-1, 0, 1, row.data()), 0);
  EXPECT_EQ(bm.PutPixels(4, 0, 1, row.data()), 0);
  EXPECT_EQ(tc::ReadPixel(bm, 0, 0).r, -1.0f);
}

TEST(Bitmap, WithoutStorageIsZeroByZero) {
  Bitmap bm;
  EXPECT_EQ(bm.Storage(), nullptr);
  EXPECT_EQ(bm.Width(), 0);
  EXPECT_EQ(bm.Height(), 0);
  BMM_Color_fl c(1, 1, 1, 1);
  EXPECT_EQ(bm.PutPixels(0, 0, 1, &c), 0);
  // A refresh is counted even with no storage.
  bm.RefreshWindow();
  EXPECT_EQ(bm.RefreshCount(), 1);
}

TEST(ColorPipeline, AbsentOrModeSettable) {
  tc::ResetCore();
  ASSERT_NE(IColorPipelineMgr::GetInstance(), nullptr);
  EXPECT_EQ(IColorPipelineMgr::GetInstance()->GetMode(), 1);
  tc::SetColorPipelineMode(3);
  EXPECT_EQ(IColorPipelineMgr::GetInstance()->GetMode(), 3);
  tc::SetColorPipelinePresent(false);
  EXPECT_EQ(IColorPipelineMgr::GetInstance(), nullptr);
  // ResetCore brings the manager back and its mode returns to 1.
  tc::ResetCore();
  EXPECT_EQ(IColorPipelineMgr::GetInstance()->GetMode(), 1);
}
