/*
 * Checks how world coordinates become device pixels and back, and what a clip list becomes on the
 * way. The first tests call the plain functions that derive a transform from a view rectangle and
 * round to pixels. The later ones work on a context opened on a recording device: setting a view
 * stores a base, a current transform and an inverse in the context, composing puts an object
 * transform in front of that base, and the point and length conversions read the result. The
 * context has to be initialised and the device opened before a view is set, and a view has to be
 * set before composing.
 */
#include "DID/draw/did_view.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "DID/draw/did_clip.h"
#include "DID/draw/did_target.h"
#include "foundation/ut_error.h"
#include "tests/DID/draw/recording_device.h"

namespace {

struct ViewCase {
  // World width and world centre of the view, then the device size, in the argument order of
  // DID_ComputeViewTransform.
  double width, cx, cy, dw, dh;
};

// The scale comes from the widths alone: 420 world units on an 800 by 400 device give 800 / 420,
// about 1.905, for both axes, with the sign of d flipped because device y runs downwards. The
// device height enters through f.
TEST(ComputeViewTransform, CentreLandsOnDeviceCentreWithOneScale) {
  const ViewCase cases[] = {
      {420, 0, 0, 400, 400},  {420, 0, 0, 800, 400},      {100, 50, -20, 640, 480},
      {0.01, 3, 4, 1000, 10}, {5e4, -1e4, 2e4, 300, 900},
  };
  for (const ViewCase& c : cases) {
    UT_Transform t{};
    ASSERT_EQ(DID_ComputeViewTransform(c.width, c.cx, c.cy, c.dw, c.dh, &t), 1);
    EXPECT_FLOAT_EQ(t.a, c.dw / c.width);
    EXPECT_FLOAT_EQ(t.d, -t.a);
    EXPECT_EQ(t.b, 0.0f);
    EXPECT_EQ(t.c, 0.0f);
    // The offsets are checked through the point they produce. The slack follows the device width
    // because float error grows with the scale: a width of 0.01 on 1000 pixels scales by 100000,
    // so the centre at x = 3 is a difference of numbers near 300000.
    const double x = t.a * c.cx + t.e, y = t.d * c.cy + t.f;
    EXPECT_NEAR(x, c.dw / 2, 1e-3 * c.dw);
    EXPECT_NEAR(y, c.dh / 2, 1e-3 * c.dw);
    // The left edge of the view is the device's left edge.
    EXPECT_NEAR(t.a * (c.cx - c.width / 2) + t.e, 0.0, 1e-3 * c.dw);
  }
}

TEST(ComputeViewTransform, FailsAndLeavesOutputWhenNoScaleExists) {
  // Besides zero, negative and non-finite input, the last case has a scale of 400 / 1e-300, which
  // is finite as a double but far beyond the range of the float members.
  const ViewCase cases[] = {
      {0, 0, 0, 400, 400},   {-1, 0, 0, 400, 400},         {100, 0, 0, 0, 400},
      {NAN, 0, 0, 400, 400}, {100, INFINITY, 0, 400, 400}, {1e-300, 0, 0, 400, 400},
  };
  for (const ViewCase& c : cases) {
    // The sevens are a marker: a failing call must not have written to the output.
    UT_Transform t{7, 7, 7, 7, 7, 7};
    EXPECT_EQ(DID_ComputeViewTransform(c.width, c.cx, c.cy, c.dw, c.dh, &t), 0) << c.width;
    EXPECT_EQ(t.a, 7.0f);
    EXPECT_EQ(t.f, 7.0f);
  }
  EXPECT_EQ(DID_ComputeViewTransform(1, 0, 0, 1, 1, nullptr), 0);
}

}  // namespace

namespace {

// Exact halves move toward zero, unlike std::round, which moves them away from it: 2.5 gives 2 and
// -2.5 gives -2, while -0.50001 is past the half and gives -1. Not-a-number becomes 0 and
// infinities become the limit of their sign.
TEST(DeviceRounding, HalvesGoTowardZeroAndFarValuesAreClamped) {
  struct Case {
    double v;
    int want;
  };
  const Case cases[] = {
      {2.5, 2},
      {-2.5, -2},
      {2.4999, 2},
      {2.6, 3},
      {-2.6, -3},
      {0.5, 0},
      {-0.5, 0},
      {1.5, 1},
      {-1.5, -1},
      {0.0, 0},
      {-0.0, 0},
      {0.49999, 0},
      {-0.50001, -1},
      {1e6 + 0.5, 1000000},
      {-1e6 - 0.5, -1000000},
      {1073741822.5, 1073741822},
      {1e12, DID_DEVICE_LIMIT},
      {-1e12, -DID_DEVICE_LIMIT},
      {static_cast<double>(INT_MAX) + 10.0, DID_DEVICE_LIMIT},
      {INFINITY, DID_DEVICE_LIMIT},
      {-INFINITY, -DID_DEVICE_LIMIT},
      {NAN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DID_RoundToDevice(c.v), c.want) << c.v;
  }
  // Two clamped coordinates still give a width that fits a pixel coordinate.
  const long long width =
      static_cast<long long>(DID_RoundToDevice(1e300)) - DID_RoundToDevice(-1e300) + 1;
  // With both ends clamped the width is twice the limit plus one, so the limit can be at most
  // 1073741823 for this to hold. The sum is done in long long so that a larger limit fails the
  // comparison instead of overflowing.
  EXPECT_LE(width, INT_MAX);
  // Truncation drops the fraction, where rounding would turn -2.9 into -3, but it shares the
  // clamp.
  EXPECT_EQ(DID_TruncateToDevice(-2.9), -2);
  EXPECT_EQ(DID_TruncateToDevice(1e20), DID_DEVICE_LIMIT);
}

// The 16-bit rounding answers as the device rounding and its 16-bit check
// do: at the halves and their neighbours at the ends of 16 bits and inside
// them, beyond the device limit, for infinities and not-a-number, and for
// random values near and far.
TEST(RoundToDevice, SixteenBitsAsTheDeviceRoundingChecked) {
  std::vector<double> values = {NAN, INFINITY, -INFINITY, 0.0, -0.0, 1e300, -1e300};
  // These are the places where the answer flips. 32767.5 rounds toward zero to 32767 and fits,
  // while the next double above it rounds to 32768 and does not; -32768.5 still fits as -32768.
  for (double edge : {-32769.5, -32768.5, -32767.5, -0.5, 0.5, 32766.5, 32767.5, 32768.5}) {
    values.push_back(edge);
    double up = edge, down = edge;
    // Sixteen adjacent doubles on each side of an edge catch a comparison that is off by a single
    // representable value.
    for (int k = 0; k < 16; ++k) {
      up = std::nextafter(up, INFINITY), down = std::nextafter(down, -INFINITY);
      values.push_back(up), values.push_back(down);
    }
  }
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(6716);
  for (int i = 0; i < 200000; ++i) {
    // The three ranges take turns: 40000 straddles the ends of 16 bits, 3e9 goes past the device
    // limit, and 1.0 stays around the halves next to zero.
    const double scale = i % 3 == 0 ? 40000.0 : i % 3 == 1 ? 3e9 : 1.0;
    // The top 53 bits divided by 2^53 give a double in [0, 1) without rounding, which is then
    // stretched to [-1, 1) and scaled.
    values.push_back((double(random() >> 11) / double(1ull << 53) * 2 - 1) * scale);
  }
  for (double v : values) {
    const int rounded = DID_RoundToDevice(v);
    int got = 12345;
    const bool fits = DID_RoundToDevice16(v, &got);
    // The clamped int is the reference: a value fits exactly when its device rounding lies within
    // 16 bits. Not-a-number therefore fits, as 0.
    ASSERT_EQ(fits, rounded >= INT16_MIN && rounded <= INT16_MAX) << v;
    if (fits) {
      ASSERT_EQ(got, rounded) << v;
    }
  }
}

// Each test gets its own context and device. The device is a member, so it still exists while
// TearDown ends the context that was opened on it.
struct ViewFixture : ::testing::Test {
  DID_Context* ctx = nullptr;
  RecordingDevice device;
  void SetUp() override {
    ASSERT_EQ(DID_Init(&ctx), 1);
    ASSERT_EQ(REC_Open(ctx, &device), 1);
  }
  void TearDown() override { DID_Term(ctx); }
};

TEST_F(ViewFixture, WorldDeviceWorldRoundTripsForATableOfViews) {
  struct View {
    double width, cx, cy, dw, dh;
  };
  const View views[] = {
      {100, 50, 50, 400, 400},       // zoomed in
      {1000, 0, 0, 400, 300},        // zoomed out, wider than high
      {10, -350, 720, 640, 480},     // panned far off the origin
      {420, 210, 148, 1000, 200},    // aspect mismatch: wide device
      {420, 210, 148, 200, 1000},    // aspect mismatch: tall device
      {0.05, 3.25, -1.5, 800, 600},  // deep zoom
  };
  for (const View& v : views) {
    ASSERT_EQ(DID_SetView(ctx, v.width, v.cx, v.cy, v.dw, v.dh, nullptr, 1), 1);
    const double scale = v.dw / v.width;
    UT_Point centre{static_cast<float>(v.cx), static_cast<float>(v.cy)};
    ASSERT_EQ(DID_WorldToDevicePoint(ctx, &centre), 1);
    EXPECT_NEAR(centre.x, v.dw / 2, 1.0);
    EXPECT_NEAR(centre.y, v.dh / 2, 1.0);
    for (double fx : {-0.5, -0.2, 0.0, 0.3, 0.5}) {
      for (double fy : {-0.4, 0.1, 0.4}) {
        const float wx = static_cast<float>(v.cx + fx * v.width);
        // The visible world height is the width times dh / dw, so fy is a fraction of that height
        // and the points stay inside the view on each device shape.
        const float wy = static_cast<float>(v.cy + fy * v.width * v.dh / v.dw);
        UT_Point p{wx, wy};
        DID_WorldToDevicePoint(ctx, &p);
        EXPECT_EQ(p.x, std::trunc(p.x));  // whole pixels
        // y grows downwards on the device.
        if (fy > 0) {
          // A point above the centre in the world has a smaller device y. With 1000 units on 400
          // by 300, fy = 0.4 is wy = 120, which lands at 150 - 120 * 0.4 = 102. The extra pixel
          // allows for rounding.
          EXPECT_LT(p.y, v.dh / 2 + 1);
        }
        DID_DeviceToWorldPoint(ctx, &p);
        // Rounding moves a point by at most half a pixel.
        const double tolerance = 0.5 / scale + 1e-5 * (std::fabs(wx) + std::fabs(wy) + v.width);
        // At 100 units on 400 pixels, half a pixel is 0.125 world units. The second part of the
        // tolerance covers float precision, which gets coarser for views far from the origin.
        EXPECT_NEAR(p.x, wx, tolerance) << v.width << " " << fx;
        EXPECT_NEAR(p.y, wy, tolerance) << v.width << " " << fy;
      }
    }
    // A length takes the scale but neither the offset nor the flipped sign: a quarter of the view
    // width becomes a quarter of the device width, rounded to whole pixels.
    float length = static_cast<float>(v.width / 4);
    DID_WorldToDeviceLength(ctx, &length);
    EXPECT_EQ(length, DID_RoundToDevice(v.dw / 4));
    DID_DeviceToWorldLength(ctx, &length);
    EXPECT_NEAR(length, v.width / 4, 0.5 / scale + 1e-5 * v.width);
  }
}

TEST_F(ViewFixture, SquareAndWideDevicesShareTheHorizontalScale) {
  DID_SetView(ctx, 50, 0, 0, 500, 500, nullptr, 1);
  const float square = ctx->windowView.a;
  DID_SetView(ctx, 50, 0, 0, 500, 100, nullptr, 1);
  EXPECT_EQ(ctx->windowView.a, square);
  EXPECT_EQ(ctx->windowView.d, -square);
  // The centre is at world 0, so f is simply half the device height, 100 / 2. Height moves the
  // picture without scaling it.
  EXPECT_EQ(ctx->windowView.f, 50.0f);
}

TEST_F(ViewFixture, ResetClipIsTheViewUnlessARectangleIsGivenAndIsNotApplied) {
  // Empties the record, so that the later check for no calls covers just the SetView calls below.
  device.Take();
  DID_SetView(ctx, 100, 10, 20, 400.7, 200.9, nullptr, 1);
  // The integer size is truncated, not rounded: 400.7 gives 400. The clip rectangle below is still
  // computed from the fractional sizes, with a half height of about 25.07.
  EXPECT_EQ(ctx->deviceWidth, 400);
  EXPECT_EQ(ctx->deviceHeight, 200);
  EXPECT_EQ(ctx->clipCount, 1);
  EXPECT_EQ(ctx->currentClip, ctx->windowClip);
  const DID_Rect& r = ctx->windowClip[0];
  EXPECT_FLOAT_EQ(r.x1, -40);
  EXPECT_FLOAT_EQ(r.x2, 60);
  const float h = static_cast<float>(100 * 200.9 / 400.7 / 2);
  EXPECT_FLOAT_EQ(r.y1, 20 - h);
  EXPECT_FLOAT_EQ(r.y2, 20 + h);

  const DID_Rect given{1, 2, 3, 4};
  // A marker value, to show that a call with a given rectangle leaves the integer size as it was.
  ctx->deviceWidth = 7;
  DID_SetView(ctx, 100, 10, 20, 800, 600, &given, 1);
  EXPECT_EQ(ctx->windowClip[0].y2, 4.0f);
  EXPECT_EQ(ctx->deviceWidth, 7);  // only the view rectangle sets the integer size

  DID_SetView(ctx, 100, 10, 20, 800, 600, nullptr, 0);
  EXPECT_EQ(ctx->windowClip[0].y2, 4.0f);  // no reset: the clip stays
  EXPECT_TRUE(device.calls.empty());       // nothing reaches the device

  // The clip height is divided by the device width, so zero needs its own answer: the rectangle
  // collapses onto the centre line, y = 0.
  DID_SetView(ctx, 100, 0, 0, 0, 600, nullptr, 1);  // no device width: h = 0
  EXPECT_EQ(ctx->windowClip[0].y1, 0.0f);
  EXPECT_EQ(ctx->windowClip[0].y2, 0.0f);
}

// SetView answers 1 even when no scale can be computed; the earlier view, base and inverse then
// stay bit for bit. An answer of 0 is checked for a null context.
TEST_F(ViewFixture, ViewWithoutTransformKeepsEveryTransformAndStillAnswersOne) {
  DID_SetView(ctx, 100, 5, 5, 400, 300, nullptr, 1);
  const UT_Transform view = ctx->windowView, inverse = ctx->inverseView;
  for (double width : {0.0, -3.0}) {
    EXPECT_EQ(DID_SetView(ctx, width, 1, 1, 400, 300, nullptr, 1), 1);
    EXPECT_EQ(std::memcmp(&ctx->windowView, &view, sizeof view), 0);
    EXPECT_EQ(std::memcmp(&ctx->windowBase, &view, sizeof view), 0);
    EXPECT_EQ(std::memcmp(&ctx->inverseView, &inverse, sizeof inverse), 0);
  }
  EXPECT_EQ(DID_SetView(ctx, 100, 0, 0, 0, 300, nullptr, 1), 1);  // zero scale
  EXPECT_EQ(std::memcmp(&ctx->windowView, &view, sizeof view), 0);
  // Cleared first, so that an older error cannot satisfy the check below.
  UT_LastError = 0;
  EXPECT_EQ(DID_SetView(nullptr, 100, 0, 0, 1, 1, nullptr, 1), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_NO_CONTEXT);
}

// The selected target decides which view, base and clip SetView writes. The inverse stays that of
// the window, so converting device points back to world does not follow the bitmap's view.
TEST_F(ViewFixture, OnTheBitmapTargetOnlyTheBitmapViewAndClipChange) {
  DID_SetView(ctx, 100, 0, 0, 400, 400, nullptr, 1);
  const UT_Transform window = ctx->windowView, inverse = ctx->inverseView;
  const DID_Rect windowClip = ctx->windowClip[0];
  ASSERT_EQ(DID_SelectTarget(ctx, nullptr, DID_TARGET_BITMAP), 1);
  DID_SetView(ctx, 10, 3, 3, 50, 50, nullptr, 1);
  EXPECT_EQ(ctx->current, &ctx->bitmapView);
  EXPECT_EQ(ctx->bitmapView.a, 5.0f);
  EXPECT_EQ(ctx->bitmapBase.a, 5.0f);
  EXPECT_EQ(ctx->currentClip, ctx->bitmapClip);
  EXPECT_EQ(std::memcmp(&ctx->windowView, &window, sizeof window), 0);
  EXPECT_EQ(std::memcmp(&ctx->inverseView, &inverse, sizeof inverse), 0);
  EXPECT_EQ(std::memcmp(&ctx->windowClip[0], &windowClip, sizeof windowClip), 0);
}

TEST_F(ViewFixture, ComposeAppliesTheObjectTransformBeforeTheViewAndMapsTheClip) {
  DID_SetView(ctx, 100, 50, 50, 200, 200, nullptr, 1);  // scale 2, y flipped
  // Sheet placement scale 2, offset (10, 0), rotated a quarter turn.
  const UT_Transform object{0, 2, -2, 0, 10, 0};
  // Halves the view's clip, which runs from 0 to 100 on both axes, so the mapped rectangle ends at
  // 50. The clip has its own transform and does not follow the object's.
  const UT_Transform clip{0.5f, 0, 0, 0.5f, 0, 0};
  device.Take();
  // With the last argument 0 the transform is still composed, but the clip is not sent to the
  // device and the answer is 0.
  EXPECT_EQ(DID_ComposeTransform(ctx, &object, &clip, 0), 0);  // composed, not clipped
  EXPECT_TRUE(device.calls.empty());
  UT_Point p{5, 0};  // object: (10, 10) in world
  // The object transform gives x = -2 * 0 + 10 = 10 and y = 2 * 5 = 10; the view then gives 2 * 10
  // = 20 and 200 - 2 * 10 = 180. The opposite order would give a different pixel.
  DID_WorldToDevicePoint(ctx, &p);
  EXPECT_EQ(p.x, 20.0f);
  EXPECT_EQ(p.y, 180.0f);
  // Composing again starts from the base, not from the composed transform.
  EXPECT_EQ(DID_ComposeTransform(ctx, &object, &clip, 1), 1);
  EXPECT_EQ(ctx->currentClip, ctx->windowMappedClip);
  EXPECT_FLOAT_EQ(ctx->windowMappedClip[0].x2, 50);
  EXPECT_FLOAT_EQ(ctx->windowMappedClip[0].y2, 50);
  ASSERT_EQ(device.calls.size(), 1u);
  // The space after the count keeps a count such as 10 from matching.
  EXPECT_EQ(device.calls[0].rfind("SetClipRects 1 ", 0), 0u) << device.calls[0];
  UT_Point q{5, 0};
  DID_WorldToDevicePoint(ctx, &q);
  // Had the object transform been stacked on the composed one, the world point would be (-10, 20)
  // and x would be -20.
  EXPECT_EQ(q.x, 20.0f);
  // The inverse view is untouched by composition.
  UT_Point back{100, 100};
  DID_DeviceToWorldPoint(ctx, &back);
  EXPECT_FLOAT_EQ(back.x, 50);
  EXPECT_FLOAT_EQ(back.y, 50);
}

// What a composition left: its result, the device calls, and the bits of
// the transforms and clip lists with where the current ones point.
struct ComposeOutcome {
  int result = -1;
  std::vector<std::string> calls;
  std::vector<unsigned char> bits;
  // Positions inside the context are kept as byte offsets, because the two runs compared use
  // different contexts at different addresses. -1 means the pointer leads outside the context.
  std::ptrdiff_t currentAt = -1, clipAt = -1;
  // The defaulted comparison covers each member, so a field added here is compared without further
  // work.
  bool operator==(const ComposeOutcome&) const = default;
};

// The result is passed in as an argument, so the composition has already run by the time the
// device calls are taken here.
ComposeOutcome Outcome(DID_Context* ctx, RecordingDevice& device, int result) {
  ComposeOutcome o;
  o.result = result;
  o.calls = device.Take();
  // Raw bytes are compared rather than floats, so 0.0 and -0.0 count as different.
  auto keep = [&](const void* p, size_t size) {
    const auto* b = static_cast<const unsigned char*>(p);
    o.bits.insert(o.bits.end(), b, b + size);
  };
  // Copied through the pointer, since current may lead to a transform outside the context, as in
  // the "current moved" case.
  keep(ctx->current, sizeof *ctx->current);
  keep(&ctx->windowView, sizeof ctx->windowView);
  keep(&ctx->bitmapView, sizeof ctx->bitmapView);
  // The loop variable is a pointer, so the size is taken from windowClip; this relies on the four
  // lists having the same size. Entries past clipCount are compared too.
  for (const DID_Rect* list :
       {ctx->windowClip, ctx->windowMappedClip, ctx->bitmapClip, ctx->bitmapMappedClip})
    keep(list, sizeof ctx->windowClip);
  keep(&ctx->clipCount, sizeof ctx->clipCount);
  const auto* base = reinterpret_cast<const char*>(ctx);
  auto at = [&](const void* p) -> std::ptrdiff_t {
    const auto* c = static_cast<const char*>(p);
    return c >= base && c < base + sizeof *ctx ? c - base : -1;
  };
  o.currentAt = at(ctx->current);
  o.clipAt = at(ctx->currentClip);
  return o;
}

// Composing the same transforms a second time ends as composing afresh
// would, whatever changed in between: each case changes one thing that a
// composition reads (through the layer's routines or by writing the current
// transform itself) or composes other bits; a context that forgot its last
// composition is the reference.
TEST(ComposeAgain, EndsAsAFreshCompositionWhateverChangedBetween) {
  const UT_Transform object{2, 0, 0, 2, 10, -4}, clip{0.5f, 0, 0, 0.5f, -5, 2};
  // Equal to object under ==, but the sign bit of b differs, so it tests a request that matches by
  // value and not by bits.
  const UT_Transform negativeZero{2, -0.0f, 0, 2, 10, -4};  // other bits, the same value
  const UT_Transform shifted{0.5f, 0, 0, 0.5f, -5, 3};
  UT_Transform elsewhere{1, 0, 0, 1, 3, 3};
  struct Case {
    const char* name;
    std::function<void(DID_Context*)> change;
    const UT_Transform* object;  // the second composition's
    const UT_Transform* clip;
  };
  const auto none = [](DID_Context*) {};
  const Case cases[] = {
      {"nothing", none, &object, &clip},
      {"other object bits", none, &negativeZero, &clip},
      {"other clip", none, &object, &shifted},
      {"view", [](DID_Context* c) { DID_SetView(c, 80, 5, 5, 200, 100, nullptr, 0); }, &object,
       &clip},
      {"clip list", [](DID_Context* c) { DID_SetClipRect(c, -30, -30, 10, 10); }, &object, &clip},
      {"clip box",
       [](DID_Context* c) {
         const float box[4] = {-5, -5, 5, 5};
         DID_SetClipBox(c, box);
       },
       &object, &clip},
      {"lower bounds", [](DID_Context* c) { DID_SetDeviceLowerBounds(c, 150, 40); }, &object,
       &clip},
      {"device limit",
       [](DID_Context* c) {
         const DID_Rect limit{0, 0, 120, 60};
         DID_SetDeviceClipLimit(c, &limit, 1);
       },
       &object, &clip},
      {"target", [](DID_Context* c) { DID_SelectTarget(c, nullptr, DID_TARGET_BITMAP); }, &object,
       &clip},
      {"current written", [](DID_Context* c) { c->current->e += 1; }, &object, &clip},
      {"current moved", [&](DID_Context* c) { c->current = &elsewhere; }, &object, &clip},
      {"list applied",
       [](DID_Context* c) {
         // Edits the active list in place and then applies that same list, so the pointer and the
         // count stay the same while the contents change.
         c->currentClip[0].x1 += 1;
         DID_ApplyClipList(c, c->currentClip, c->clipCount);
       },
       &object, &clip},
  };
  for (const Case& k : cases) {
    ComposeOutcome outcomes[2];
    // Run 0 keeps the memory of the first composition and run 1 drops it. Both otherwise take the
    // same steps on a new context.
    for (int forget = 0; forget < 2; ++forget) {
      DID_Context* ctx = nullptr;
      RecordingDevice device;
      ASSERT_EQ(DID_Init(&ctx), 1);
      ASSERT_EQ(REC_Open(ctx, &device), 1);
      // Shared by the runs through the "current moved" case, so it is set back in case a
      // composition wrote through current.
      elsewhere = UT_Transform{1, 0, 0, 1, 3, 3};
      DID_SetView(ctx, 100, 50, 50, 200, 100, nullptr, 1);
      ASSERT_EQ(DID_ComposeTransform(ctx, &object, &clip, 1), 1);
      k.change(ctx);
      // A zero count marks the last composition as forgotten, which forces the full computation.
      if (forget) ctx->lastCompose.count = 0;
      // Drops the calls made by the first composition and by the change, so the outcome holds
      // those of the second composition alone.
      device.Take();
      const uint32_t changes = ctx->viewChanges;
      outcomes[forget] = Outcome(ctx, device, DID_ComposeTransform(ctx, k.object, k.clip, 1));
      // Only the same request with nothing changed is answered from what
      // was kept, and the device is still asked for its clip.
      if (std::string(k.name) == "nothing" && !forget) {
        // An unchanged counter shows that the transforms were not composed again; the single call
        // is the clip being sent once more.
        EXPECT_EQ(ctx->viewChanges, changes);
        EXPECT_EQ(outcomes[0].calls.size(), 1u);
      }
      DID_Term(ctx);
    }
    EXPECT_TRUE(outcomes[0] == outcomes[1]) << k.name;
  }
}

TEST(ViewConversions, NullContextGivesNoContextError) {
  UT_Point p{1, 1};
  float l = 1;
  // Starts at 0 so that the 1.0 expected at the end must have been written by the failing call
  // itself.
  double scale = 0;
  for (int result :
       {DID_WorldToDevicePoint(nullptr, &p), DID_DeviceToWorldPoint(nullptr, &p),
        DID_WorldToDeviceLength(nullptr, &l), DID_DeviceToWorldLength(nullptr, &l),
        DID_WorldToDevicePoints(nullptr, &p, 1), DID_DeviceToWorldPoints(nullptr, &p, 1),
        DID_ComposeTransform(nullptr, nullptr, nullptr, 1)}) {
    EXPECT_EQ(result, 0);
  }
  EXPECT_EQ(UT_LastError, DID_ERR_NO_CONTEXT);
  EXPECT_EQ(DID_GetImageScale(nullptr, &scale), 0);
  EXPECT_EQ(scale, 1.0);
}

}  // namespace
