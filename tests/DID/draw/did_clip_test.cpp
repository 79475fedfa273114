#include "DID/draw/did_clip.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DID/draw/did_target.h"
#include "DID/draw/did_view.h"
#include "foundation/ut_error.h"
#include "tests/DID/draw/recording_device.h"

namespace {

using Lines = std::vector<std::string>;

// A context on a recording device with an identity transform, so that world
// and device rectangles read alike.
struct ClipFixture : ::testing::Test {
  DID_Context* ctx = nullptr;
  RecordingDevice device;
  void SetUp() override {
    ASSERT_EQ(DID_Init(&ctx), 1);
    ASSERT_EQ(REC_Open(ctx, &device), 1);
  }
  void TearDown() override { DID_Term(ctx); }
};

TEST_F(ClipFixture, AtMostTenRectanglesAreKeptAndApplied) {
  DID_Rect rects[12];
  for (int i = 0; i < 12; ++i) rects[i] = DID_Rect{float(i), float(i), float(i + 1), float(i + 1)};
  EXPECT_EQ(DID_SetClipRects(ctx, rects, 12), 1);
  EXPECT_EQ(ctx->clipCount, 10);
  EXPECT_EQ(ctx->windowClip[9].x1, 9.0f);
  const Lines lines = device.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("SetClipRects 10 [0,0,1,1] ", 0), 0u);
  EXPECT_NE(lines[0].find("[9,9,10,10]"), std::string::npos);
  EXPECT_EQ(lines[0].find("[10,10,11,11]"), std::string::npos);

  UT_LastError = 0;
  EXPECT_EQ(DID_SetClipRects(ctx, rects, 0), 0);
  EXPECT_EQ(DID_SetClipRects(ctx, rects, -3), 0);
  EXPECT_EQ(UT_LastError, 0);
  EXPECT_EQ(ctx->clipCount, 10);
  EXPECT_TRUE(device.calls.empty());
}

TEST_F(ClipFixture, LowerBoundsRaiseWindowRectanglesButNotBitmapOnes) {
  DID_SetDeviceLowerBounds(ctx, 5, 7);
  DID_SetClipRect(ctx, -10, 2, 20, 30);
  EXPECT_EQ(device.Take(), Lines{"SetClipRects 1 [5,7,20,30]"});
  EXPECT_EQ(ctx->windowClip[0].x1, -10.0f);  // the world list keeps the rectangle as set

  ASSERT_EQ(DID_SelectTarget(ctx, nullptr, DID_TARGET_BITMAP), 1);
  EXPECT_EQ(DID_SetDeviceLowerBounds(ctx, 50, 50), 1);  // ignored on the bitmap
  int x = 0, y = 0;
  DID_GetDeviceLowerBounds(ctx, &x, &y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 7);
  device.Take();
  DID_SetClipRect(ctx, -10, 2, 20, 30);
  EXPECT_EQ(device.Take(), Lines{"SetClipRects 1 [-10,2,20,30]"});
  EXPECT_EQ(ctx->currentClip, ctx->bitmapClip);
  EXPECT_EQ(ctx->windowClip[0].x1, -10.0f);
  EXPECT_EQ(ctx->bitmapClip[0].y2, 30.0f);
}

TEST_F(ClipFixture, RectanglesAreClampedIntoTheWorldClipBox) {
  const float box[4] = {100, 80, 0, 0};  // corners in any order
  ASSERT_EQ(DID_SetClipBox(ctx, box), 1);
  float got[4];
  ASSERT_EQ(DID_GetClipBox(ctx, got), 1);
  EXPECT_EQ(got[0], 0.0f);
  EXPECT_EQ(got[3], 80.0f);
  DID_Rect rects[3] = {{-5, 10, 50, 200}, {120, 90, 150, 95}, {10, 10, 20, 20}};
  DID_SetClipRects(ctx, rects, 3);
  // The second lies wholly outside and collapses onto the box's corner.
  EXPECT_EQ(device.Take(), Lines{"SetClipRects 3 [0,10,50,80] [100,80,100,80] [10,10,20,20]"});
  EXPECT_EQ(ctx->windowClip[0].x1, 0.0f);  // clamped in place

  ASSERT_EQ(DID_SetClipBox(ctx, nullptr), 1);
  EXPECT_EQ(DID_GetClipBox(ctx, got), 0);
  DID_SetClipRect(ctx, -5, 10, 50, 200);
  EXPECT_EQ(device.Take(), Lines{"SetClipRects 1 [0,10,50,200]"});  // lower bound 0 only
  EXPECT_EQ(DID_SetClipBox(nullptr, box), 0);
  EXPECT_EQ(DID_GetClipBox(nullptr, got), 0);
}

TEST_F(ClipFixture, RectanglesReachTheDeviceThroughTheCurrentTransformUnrounded) {
  DID_SetView(ctx, 4, 0, 0, 10, 10, nullptr, 0);  // scale 2.5, origin at (5, 5)
  device.Take();
  DID_SetClipRect(ctx, -2.5f, -2, 0.2f, 2);
  const Lines lines = device.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "SetClipRects 1 [0,10,5.5,0]");  // x1 = -1.25 raised to the bound 0
}

TEST_F(ClipFixture, ClipRectangleIsReadFromTheWindowList) {
  DID_SetClipRect(ctx, 1, 2, 3, 4);
  UT_Point a{}, b{};
  ASSERT_EQ(DID_GetClipRect(ctx, &a, &b), 1);
  EXPECT_EQ(a.y, 2.0f);
  EXPECT_EQ(b.x, 3.0f);
}

TEST(ClipCulling, BoxMeetsARectangleWhenItOverlapsOrTouches) {
  const DID_Rect rects[2] = {{0, 0, 10, 10}, {20, 20, 30, 30}};
  struct Case {
    float box[4];
    int visible;
  };
  const Case cases[] = {
      {{2, 2, 3, 3}, 1},     {{-5, -5, 0, 0}, 1},  // touches a corner
      {{10, 2, 15, 3}, 1},   {{10.01f, 2, 15, 3}, 0},     {{11, 11, 19, 19}, 0},
      {{25, -5, 26, 20}, 1}, {{-100, -100, 100, 100}, 1}, {{31, 31, 40, 40}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DID_BoxIntersectsClip(c.box, rects, 2), c.visible) << c.box[0] << "," << c.box[1];
  // A rectangle given with its corners swapped culls like the ordered one.
  const DID_Rect swapped{10, 10, 0, 0};
  EXPECT_EQ(DID_BoxIntersectsClip(cases[0].box, &swapped, 1), 1);
  EXPECT_EQ(DID_BoxIntersectsClip(cases[4].box, &swapped, 1), 0);
  EXPECT_EQ(DID_BoxIntersectsClip(cases[0].box, rects, 0), 0);
}

// The visibility test reads the clip list where it lies; it must answer as
// the list taken into cull rectangles does, for lists of any length (past
// ten too), corners in any order, touching and degenerate boxes.
TEST_F(ClipFixture, VisibilityAgreesWithTheCullRectanglesTaken) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(-4, 4), length(1, 12);
  auto value = [&] { return static_cast<float>(coordinate(random)); };
  for (int round = 0; round < 2000; ++round) {
    DID_Rect rects[12];
    const int count = length(random);
    for (DID_Rect& r : rects) r = DID_Rect{value(), value(), value(), value()};
    DID_SetClipRects(ctx, rects, count);
    ctx->clipCount = count;  // past ten as well: both read at most ten
    const float box[4] = {value(), value(), value(), value()};
    DID_CullRects cull;
    DID_TakeCullRects(ctx, &cull);
    ASSERT_EQ(DID_IsBoxVisible(ctx, box), cull.Meets(box) ? 1 : 0) << round;
  }
  ctx->currentClip = nullptr;
  const float box[4] = {0, 0, 1, 1};
  EXPECT_EQ(DID_IsBoxVisible(ctx, box), 0);
}

TEST_F(ClipFixture, VisibilityUsesTheCurrentListAndOriginNeedsItsSlot) {
  const DID_Rect rects[2] = {{0, 0, 10, 10}, {20, 20, 30, 30}};
  DID_SetClipRects(ctx, rects, 2);
  const float box[4] = {25, 25, 26, 26};
  EXPECT_EQ(DID_IsBoxVisible(ctx, box), 1);
  DID_SetClipRect(ctx, 0, 0, 10, 10);
  EXPECT_EQ(DID_IsBoxVisible(ctx, box), 0);
  EXPECT_EQ(DID_SetOrigin(ctx, 5, 9), 1);
  ctx->slots.SetOrigin = nullptr;
  EXPECT_EQ(DID_SetOrigin(ctx, 5, 9), 0);
}

TEST_F(ClipFixture, WithoutTheClipSlotTheListIsKeptAndTheCallSucceeds) {
  ctx->slots.SetClipRects = nullptr;
  const float box[4] = {0, 0, 10, 10};
  DID_SetClipBox(ctx, box);
  EXPECT_EQ(DID_SetClipRect(ctx, -5, -5, 5, 5), 1);
  EXPECT_EQ(ctx->windowClip[0].x1, -5.0f);  // not clamped: nothing was applied
  EXPECT_TRUE(device.calls.empty());
}

// A device limit (the strips a scroll brings into view) cuts every clip
// applied to the window, and culling follows it through the view; the
// bitmap target and a lifted limit are left alone.
TEST_F(ClipFixture, ADeviceLimitCutsTheClipAndTheCullingUntilLifted) {
  DID_SetView(ctx, 4, 0, 0, 10, 10, nullptr, 0);  // device = (2.5 x + 5, 5 - 2.5 y)
  DID_SetClipRect(ctx, -2, -2, 2, 2);
  device.Take();
  const DID_Rect strips[2] = {{0, 0, 10, 2}, {2, 10, 0, 2}};  // an L, corners in any order
  ASSERT_EQ(DID_SetDeviceClipLimit(ctx, strips, 2), 1);
  EXPECT_TRUE(device.Take().empty());  // the limit waits for the next clip
  DID_SetClipRect(ctx, -2, -2, 2, 2);
  EXPECT_EQ(device.Take(), Lines{"SetClipRects 2 [0,0,10,2] [0,2,2,10]"});
  struct Case {
    float box[4];
    int visible;
  };
  const Case cases[] = {
      {{-0.2f, -0.2f, 0.2f, 0.2f}, 0},    // device (5, 5): between the strips
      {{-1.7f, -1.3f, -1.5f, -1.1f}, 1},  // device (1, 8): the upright strip
      {{1.1f, 1.5f, 1.3f, 1.7f}, 1},      // device (8, 1): the lying one
      {{1.1f, -1.7f, 1.3f, -1.5f}, 0},    // device (8, 9)
  };
  for (const Case& c : cases) EXPECT_EQ(DID_IsBoxVisible(ctx, c.box), c.visible) << c.box[0];
  DID_CullRects cull;
  DID_TakeCullRects(ctx, &cull);
  for (const Case& c : cases) EXPECT_EQ(cull.Meets(c.box) ? 1 : 0, c.visible) << c.box[0];

  // A clip wholly outside the limit shows nothing.
  DID_SetClipRect(ctx, 0, -2, 2, 0);  // device x 5..10, y 5..10
  EXPECT_EQ(device.Take(), Lines{"SetClipRects 1 [0,0,0,0]"});
  DID_SetClipRect(ctx, -2, -2, 2, 2);
  device.Take();

  ASSERT_EQ(DID_SelectTarget(ctx, nullptr, DID_TARGET_BITMAP), 1);
  device.Take();
  DID_SetClipRect(ctx, 0, 0, 10, 10);
  EXPECT_EQ(device.Take(), Lines{"SetClipRects 1 [5,5,30,-20]"});  // uncut
  EXPECT_EQ(DID_IsBoxVisible(ctx, cases[0].box), 1);
  ASSERT_EQ(DID_SelectTarget(ctx, nullptr, DID_TARGET_WINDOW), 1);
  DID_SetClipRect(ctx, -2, -2, 2, 2);
  device.Take();

  ASSERT_EQ(DID_SetDeviceClipLimit(ctx, nullptr, 0), 1);
  DID_SetClipRect(ctx, -2, -2, 2, 2);
  EXPECT_EQ(device.Take(), Lines{"SetClipRects 1 [0,10,10,0]"});
  EXPECT_EQ(DID_IsBoxVisible(ctx, cases[0].box), 1);
  EXPECT_EQ(DID_SetDeviceClipLimit(nullptr, strips, 2), 0);
}

}  // namespace
