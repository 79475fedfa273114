/*
 * Exercises the choice of drawing target (window, offscreen buffer or back buffer) against a
 * device that writes each call down as a line of text. A test performs an operation, then compares
 * both the context's target, transform and clip list and the exact lines the device received. Take
 * hands over the recorded lines and empties the record, so each comparison covers only the calls
 * since the last one. Setting an entry of answers makes that device slot return a chosen value,
 * which is how failures are produced.
 */
#include "DID/draw/did_target.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DID/draw/did_clip.h"
#include "DID/draw/did_view.h"
#include "foundation/ut_error.h"
#include "tests/DID/draw/recording_device.h"

namespace {

using Lines = std::vector<std::string>;

// A window of 400 x 300 pixels showing 100 world units across centred on
// (50, 40): scale 4, y flipped.
struct TargetFixture : ::testing::Test {
  DID_Context* ctx = nullptr;
  RecordingDevice device;
  // The order matters: the device is attached to an existing context, and the view is set once the
  // device is there. Lines recorded during this set-up are dropped so that tests start from an
  // empty record.
  void SetUp() override {
    ASSERT_EQ(DID_Init(&ctx), 1);
    ASSERT_EQ(REC_Open(ctx, &device), 1);
    // World (x, y) becomes pixel (4x, 310 - 4y), which puts (50, 40) on the middle of the window,
    // (200, 150). The pixel numbers expected below follow from this.
    DID_SetView(ctx, 100, 50, 40, 400, 300, nullptr, 1);
    device.Take();
  }
  void TearDown() override { DID_Term(ctx); }
};

// Compares bit for bit, which is stricter than comparing the numbers: 0 and -0 would count as
// different.
bool Same(const UT_Transform& a, const UT_Transform& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(TargetFixture, EveryKindIsSelectedThroughTheDeviceAndTheWindowComesBack) {
  double w = 64, h = 32;
  DID_Buffer buffer = nullptr;
  ASSERT_EQ(DID_CreateOffscreen(ctx, nullptr, nullptr, &w, &h, 3, &buffer), 1);
  device.Take();
  // A copy is kept because the context's own view is what selecting a target might disturb.
  const UT_Transform view = ctx->windowView;
  for (int kind : {DID_TARGET_OFFSCREEN, DID_TARGET_SPRITE_MASK, DID_TARGET_PRINT,
                   DID_TARGET_DEVICE_SIZED, DID_TARGET_BITMAP}) {
    ASSERT_EQ(DID_SelectTarget(ctx, buffer, kind), 1);
    EXPECT_EQ(ctx->targetKind, kind);
    DID_Buffer got = nullptr;
    int gotKind = -1;
    DID_GetTarget(ctx, &got, &gotKind);
    EXPECT_EQ(got, buffer);
    EXPECT_EQ(gotKind, kind);
    // Selecting changes neither transform nor clip list.
    EXPECT_EQ(ctx->current, &ctx->windowView);
    EXPECT_EQ(ctx->currentClip, ctx->windowClip);
    // Back to the window: the device's window context, window view and clip.
    ASSERT_EQ(DID_UseWindowTarget(ctx), 1);
    EXPECT_EQ(ctx->targetKind, DID_TARGET_WINDOW);
    EXPECT_EQ(device.Take(), (Lines{"SelectTarget buf1 " + std::to_string(kind), "UseWindowDC"}));
    EXPECT_TRUE(Same(*ctx->current, view));
  }
  // A refused selection records nothing.
  device.answers[42] = 0;
  EXPECT_EQ(DID_SelectTarget(ctx, buffer, DID_TARGET_OFFSCREEN), 0);
  EXPECT_EQ(ctx->targetKind, DID_TARGET_WINDOW);
  // Leaving the window for the window is an error.
  UT_LastError = 0;
  EXPECT_EQ(DID_UseWindowTarget(ctx), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_NO_TARGET);
}

TEST_F(TargetFixture, BackBufferGetsItsOwnViewAndLeavesTheWindowsAlone) {
  const UT_Transform window = ctx->windowView;
  const UT_Point p{40, 30}, q{60, 45};  // 80 x 60 pixels at scale 4
  ASSERT_EQ(DID_BeginBackBuffer(ctx, &p, &q, 2), 1);
  // The scale of 2 doubles the 80 x 60 pixels to a bitmap of 160 x 120, and the bitmap view then
  // has 4 * 2 = 8 pixels per world unit.
  EXPECT_EQ(device.Take(), Lines{"CreateBackBuffer 40,30 60,45 2 160 120"});
  EXPECT_EQ(ctx->targetKind, DID_TARGET_BITMAP);
  EXPECT_EQ(ctx->current, &ctx->bitmapView);
  EXPECT_EQ(ctx->currentClip, ctx->bitmapClip);
  EXPECT_FLOAT_EQ(ctx->bitmapView.a, 8);
  EXPECT_TRUE(Same(ctx->windowView, window));
  // The rectangle's lower-left corner lands on the bitmap's bottom-left.
  UT_Point corner = p;
  DID_WorldToDevicePoint(ctx, &corner);
  // Device y grows downwards, so the bottom edge of the bitmap is at its full height, 120.
  EXPECT_EQ(corner.x, 0.0f);
  EXPECT_EQ(corner.y, 120.0f);
  ASSERT_EQ(DID_UseWindowTarget(ctx), 1);
  EXPECT_EQ(ctx->current, &ctx->windowView);
  EXPECT_EQ(ctx->currentClip, ctx->windowClip);
  EXPECT_EQ(device.Take(), Lines{"UseWindowDC"});
}

TEST_F(TargetFixture, BackBufferRefusesDegenerateRectanglesAndScales) {
  const UT_Point p{10, 10};
  struct Case {
    UT_Point q;
    double scale;
    int error;
  };
  const Case cases[] = {
      {{10.0005f, 10.0005f}, 1, DID_ERR_DEGENERATE},
      {{20, 20}, 0, DID_ERR_SCALE},
      {{20, 20}, -1, DID_ERR_SCALE},
      {{0, 0}, 1, DID_ERR_DEGENERATE},  // reversed: no view can be made
  };
  for (const Case& c : cases) {
    UT_LastError = 0;
    EXPECT_EQ(DID_BeginBackBuffer(ctx, &p, &c.q, c.scale), 0);
    EXPECT_EQ(UT_LastError, c.error);
    EXPECT_EQ(ctx->targetKind, DID_TARGET_WINDOW);
    EXPECT_EQ(ctx->current, &ctx->windowView);
  }
  // The bad rectangles and scales have to be refused before the device is asked for anything.
  EXPECT_TRUE(device.calls.empty());
  // A sliver 0.0005 wide but 10 high is not degenerate: at a fine enough zoom
  // it covers pixels and goes ahead.
  DID_SetView(ctx, 0.1, 10, 10, 1000, 1000, nullptr, 1);
  // The new view shows 0.1 units over 1000 pixels, which is 10000 pixels per unit, so a width of
  // 0.0005 still covers about 5 pixels.
  const UT_Point q{10.0005f, 20};
  EXPECT_EQ(DID_BeginBackBuffer(ctx, &p, &q, 1), 1);
  EXPECT_EQ(ctx->targetKind, DID_TARGET_BITMAP);
}

TEST_F(TargetFixture, FailingBackBufferSlotPutsTheWindowBack) {
  device.answers[16] = 0;
  const UT_Point p{40, 30}, q{60, 45};
  EXPECT_EQ(DID_BeginBackBuffer(ctx, &p, &q, 1), 0);
  // When the device refuses, target, transform and clip list must all be the window's again. One
  // left behind would send later drawing through the bitmap's view.
  EXPECT_EQ(ctx->targetKind, DID_TARGET_WINDOW);
  EXPECT_EQ(ctx->current, &ctx->windowView);
  EXPECT_EQ(ctx->currentClip, ctx->windowClip);
}

TEST_F(TargetFixture, ReleasingTheBackBufferOrTheSurfaceEndsOnTheWindow) {
  const UT_Point p{40, 30}, q{60, 45};
  ASSERT_EQ(DID_BeginBackBuffer(ctx, &p, &q, 1), 1);
  EXPECT_EQ(DID_ReleaseBackBuffer(ctx), 1);
  EXPECT_EQ(ctx->targetKind, DID_TARGET_WINDOW);
  EXPECT_EQ(ctx->current, &ctx->bitmapView);  // transform left as it was
  ASSERT_EQ(DID_BeginBackBuffer(ctx, &p, &q, 1), 1);
  EXPECT_EQ(DID_ReleaseDrawingSurface(ctx), 1);
  // Unlike releasing the back buffer alone, releasing the whole surface also puts the window's
  // transform back.
  EXPECT_EQ(ctx->current, &ctx->windowView);
  const Lines lines = device.Take();
  // Two creations and two releases, in turn, make the four lines. The return to the window adds
  // none of its own.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "ReleaseCachedOffscreen");
  EXPECT_EQ(lines[3], "ReleaseDCs");
}

TEST_F(TargetFixture, OffscreenBuffersSpanTheirMappedCornersOrTheGivenSize) {
  const UT_Point lowerLeft{40, 30}, upperRight{60.3f, 45};
  DID_Buffer buffer = nullptr;
  // The left edge and the upper y are cut to whole pixels, while the right edge and the lower y
  // get one pixel more: 241.2 becomes 242 and 190 becomes 191.
  ASSERT_EQ(DID_CreateOffscreen(ctx, &lowerLeft, &upperRight, nullptr, nullptr, 3, &buffer), 1);
  // (40, 30) -> (160, 190); (60.3, 45) -> (241.2, 130).
  EXPECT_EQ(device.Take(), Lines{"CreateOffscreen 160 191 242 130 3 buf1"});
  EXPECT_NE(buffer, nullptr);
  const UT_Point flat{39.8f, 45};  // x2 = trunc(159.2 + 1) = x1
  // With both edges on pixel 160 the buffer would have no width. The next recorded line is the
  // creation of buf2, so this refused call did not reach the device.
  EXPECT_EQ(DID_CreateOffscreen(ctx, &lowerLeft, &flat, nullptr, nullptr, 3, &buffer), 0);
  double w = 31.9, h = 12.2;
  // Without a second corner the given size decides and the first corner is not used. Fractions are
  // cut off: 31.9 x 12.2 gives 31 x 12.
  ASSERT_EQ(DID_CreateOffscreen(ctx, &lowerLeft, nullptr, &w, &h, 6, &buffer), 1);
  EXPECT_EQ(device.Take(), Lines{"CreateOffscreen 0 12 31 0 6 buf2"});
  EXPECT_EQ(DID_DestroyOffscreen(ctx, buffer), 1);
  EXPECT_EQ(device.Take(), Lines{"DestroyOffscreen buf2"});
}

TEST_F(TargetFixture, EraseRectMapsWorldCornersOrRaisesNegativeDeviceOnes) {
  const UT_Point a{40.1f, 30}, b{60, 45.0625f};
  // Mapped corners are rounded to the nearest pixel: 40.1 gives 160.4 and so 160, and 45.0625
  // gives 129.75 and so 130.
  EXPECT_EQ(DID_EraseRect(ctx, &a, &b, 1), 1);
  const UT_Point c{-4, 7}, d{12, -1};
  // With the last argument 0 the corners are device pixels already, and only negative coordinates
  // change, to 0.
  EXPECT_EQ(DID_EraseRect(ctx, &c, &d, 0), 1);
  EXPECT_EQ(device.Take(), (Lines{"FillRect 160,190 240,130", "FillRect 0,7 12,0"}));
}

TEST_F(TargetFixture, FrameDisplacementUsesTheLinearPartOnlyWithDeviceRounding) {
  ASSERT_EQ(DID_ComposeFrame(ctx, nullptr, nullptr, nullptr, nullptr, nullptr, 2, 0.625, -1.125),
            1);
  // 4 x 0.625 = 2.5 -> 2; -4 x -1.125 = 4.5 -> 4: halves toward zero, no offset.
  EXPECT_EQ(device.Take(), Lines{"ComposeFrame null null null null null 2 2 4"});
}

TEST_F(TargetFixture, MagnifiedCopyNeedsBothContextsAndStartsFromTheWindow) {
  DID_Context* other = nullptr;
  ASSERT_EQ(DID_Init(&other), 1);
  const UT_Point p{40, 30}, q{60, 45};
  ASSERT_EQ(DID_BeginBackBuffer(ctx, &p, &q, 1), 1);
  device.Take();
  UT_LastError = 0;
  EXPECT_EQ(DID_BlitOffscreenAt(ctx, nullptr, &p, 10, 10), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_NO_CONTEXT);
  // The missing second context is noticed before anything is switched, so the back buffer is still
  // the target.
  EXPECT_EQ(ctx->targetKind, DID_TARGET_BITMAP);
  EXPECT_EQ(DID_BlitOffscreenAt(ctx, other, &p, 10, 20), 1);
  EXPECT_EQ(ctx->targetKind, DID_TARGET_WINDOW);
  // The copy is the only line recorded: going back to the window here does not ask the device for
  // its window context, as DID_UseWindowTarget does.
  EXPECT_EQ(device.Take(), Lines{"BlitOffscreenAt p1 40,30 10 20"});
  DID_Term(other);
}

TEST_F(TargetFixture, DeviceWindowAnswersOneWhateverTheDeviceSays) {
  device.answers[43] = 0;
  EXPECT_EQ(DID_SetDeviceWindow(ctx, nullptr, nullptr, 0), 1);
  device.answers[50] = 7;
  // Here the device's answer is passed on unchanged, in contrast to the other calls in this test,
  // which report 1 even when their slot answers 0.
  EXPECT_EQ(DID_SaveWindowToOffscreen(ctx, 0), 7);
  device.answers[49] = 0;
  device.answers[12] = 0;
  EXPECT_EQ(DID_CreateMemoryDC(ctx), 1);
  EXPECT_EQ(DID_ReleaseGdiObjects(ctx), 1);
}

}  // namespace
