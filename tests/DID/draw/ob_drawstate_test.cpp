/*
 * Checks the halo and blink switches, the sheet clip query and the reset of the drawing transform.
 * The switches are shared state reached without a context, so the first test has to find them at
 * zero and puts them back to zero when it is done. The transform test draws into a recording
 * device and counts the calls that reach it.
 */
#include "model/ob_drawstate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DID/draw/did_clip.h"
#include "DID/draw/did_view.h"
#include "DID/draw/ob_draw.h"
#include "model/ob_app.h"
#include "tests/DID/draw/recording_device.h"

namespace {

TEST(DrawingSwitches, StartAtZeroAndAreSetReadAndReset) {
  int mode = -1;
  float width = -1;
  EXPECT_EQ(OB_GetTextHalos(), 0);
  EXPECT_EQ(OB_GetHaloWidth(&mode, &width), 0);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(width, 0.0f);
  EXPECT_EQ(OB_GetBlinkPending(), 0);

  struct Case {
    int set;
    int want;
  };
  // Both 5 and -1 read back as 1, since the setter keeps only zero or non-zero. Ending on 0 leaves
  // the halos off.
  for (const Case& c : {Case{5, 1}, Case{1, 1}, Case{-1, 1}, Case{0, 0}}) {
    EXPECT_EQ(OB_SetTextHalos(c.set), 0);
    EXPECT_EQ(OB_GetTextHalos(), c.want) << c.set;
  }
  // The blink flag keeps the value as given.
  for (int value : {1, 0, 3}) {
    EXPECT_EQ(OB_SetBlinkPending(value), 0);
    EXPECT_EQ(OB_GetBlinkPending(), value);
  }
  OB_SetBlinkPending(0);

  EXPECT_EQ(OB_SetHaloWidth(2, 0.75f), 0);
  EXPECT_EQ(OB_GetHaloWidth(&mode, &width), 0);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(width, 0.75f);
  EXPECT_EQ(OB_GetHaloWidth(nullptr, nullptr), 0);
  OB_SetHaloWidth(0, 0.0f);
  EXPECT_EQ(OB_GetDrawingState()->haloMode, 0);
}

TEST(DrawingSwitches, SheetWithoutMetafileClipLeavesTheBoxUntouched) {
  float box[4] = {1, 2, 3, 4};
  EXPECT_EQ(OB_GetSheetClipRectangle(nullptr, box), 0);
  EXPECT_EQ(box[0], 1.0f);
  EXPECT_EQ(box[3], 4.0f);
}

TEST(DrawingSwitches, ResetTransformShowsTheViewAloneAgain) {
  DID_Context* ctx = nullptr;
  RecordingDevice device;
  ASSERT_EQ(DID_Init(&ctx), 1);
  ASSERT_EQ(REC_Open(ctx, &device), 1);
  DID_SetView(ctx, 100, 50, 50, 200, 200, nullptr, 1);
  const UT_Transform view = ctx->windowView;
  const UT_Transform placement{3, 0, 0, 3, 7, 9};
  DID_ComposeTransform(ctx, &placement, &placement, 1);
  // Without this check the reset could pass by changing nothing.
  ASSERT_NE(ctx->windowView.a, view.a);
  // Drops the calls made so far, so the count below covers the reset alone.
  device.Take();
  EXPECT_EQ(OB_ResetDrawingTransform(ctx), 0);
  EXPECT_EQ(ctx->current->a, view.a);
  EXPECT_EQ(ctx->current->f, view.f);
  // The clip rectangles are mapped again, by the identity.
  EXPECT_EQ(ctx->windowMappedClip[0].x2, ctx->windowClip[0].x2);
  EXPECT_EQ(device.calls.size(), 1u);
  DID_Term(ctx);

  ASSERT_EQ(OB_CreateApplication(0), 0);
  EXPECT_EQ(OB_ResetDrawingTransform(nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), 6);
  OB_DestroyApplication();
}

}  // namespace
