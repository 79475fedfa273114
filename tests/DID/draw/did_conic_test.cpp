/*
 * Checks how conics and Bezier curves become lists of points, in world units or through the
 * context's current transform. The tests fill an OB_ArcGeometry by hand, call DID_ConicToPoints
 * and compare the result with an ellipse or with device positions worked out beforehand.
 * DID_ConicOnDevice describes the same arc as a transform and two angles, and is checked against
 * those device points. The points come back through a pointer that the tests never free and read
 * before the next call.
 */
#include "DID/draw/did_conic.h"

#include <gtest/gtest.h>

#include <cmath>

#include "DID/draw/did_context.h"
#include "foundation/ut_error.h"
#include "geom/ob_geometry.h"
#include "tests/geom/ellipse.h"

namespace {

using pwtest::Ellipse;

constexpr double kPi = 3.14159265358979323846;

TEST(ConicToPoints, StepPointsLieOnTheEllipse) {
  const Ellipse e{-3, 7, 30, 12, 1.1f};
  OB_ArcGeometry arc{};
  arc.closure = OB_ARC_OPEN;
  arc.centre = {e.cx, e.cy, 0};
  arc.radius1 = e.rx;
  arc.radius2 = e.ry;
  arc.rotation = e.rot;
  const UT_Point s = e.At(0.4), t = e.At(4.0);
  arc.start = {s.x, s.y, 0};
  arc.end = {t.x, t.y, 0};
  // The sweep of 3.6 radians is about 206 degrees, no multiple of 7 or 45, yet the list must still
  // begin at the start point and finish at the end point. A coarser step gives fewer points but
  // may not move them off the curve.
  for (int step : {0, 1, 7, 45}) {
    const UT_Point* pts = nullptr;
    // ends starts at 1, so the 0 expected for an open arc has to be written by the call.
    int n = 0, ends = 1;
    ASSERT_EQ(DID_ConicToPoints(nullptr, &arc, &pts, &n, &ends, 0, step), 1);
    EXPECT_EQ(ends, 0);
    ASSERT_GE(n, 3);
    ASSERT_LE(n, DID_CONIC_POINTS_MAX);
    for (int i = 0; i < n; ++i) EXPECT_LT(e.Off(pts[i]), 1e-3) << step << " " << i;
    EXPECT_NEAR(pts[0].x, s.x, 1e-3);
    EXPECT_NEAR(pts[n - 1].y, t.y, 1e-3);
  }
  // A sweep of 3.6 radians in one-degree steps: the ends and 205 between.
  const UT_Point* pts = nullptr;
  int n = 0, ends = 0;
  ASSERT_EQ(DID_ConicToPoints(nullptr, &arc, &pts, &n, &ends, 0, 1), 1);
  EXPECT_EQ(n, 2 + 205);
}

TEST(ConicToPoints, ShortChordGivesOnlyItsEndsAndPieCloses) {
  OB_ArcGeometry arc{};
  arc.closure = OB_ARC_CHORD;
  arc.radius1 = arc.radius2 = 10;
  arc.start = {10, 0, 0};
  // 0.05 radians is about 2.9 degrees, less than the 5-degree step asked for below, so no point
  // falls between the two ends.
  arc.end = {static_cast<float>(10 * std::cos(0.05)), static_cast<float>(10 * std::sin(0.05)), 0};
  const UT_Point* pts = nullptr;
  int n = 0, ends = 0;
  ASSERT_EQ(DID_ConicToPoints(nullptr, &arc, &pts, &n, &ends, 0, 5), 1);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ends, 1);

  // The record is reused with its radius of 10: seen from the new centre (1, 2), the start lies at
  // 0 degrees and the end at 90.
  arc.closure = OB_ARC_PIE;
  arc.centre = {1, 2, 0};
  arc.start = {11, 2, 0};
  arc.end = {1, 12, 0};
  ASSERT_EQ(DID_ConicToPoints(nullptr, &arc, &pts, &n, &ends, 0, 30), 1);
  // 90 degrees in 30-degree steps: ends, two table points, centre, first again.
  ASSERT_EQ(n, 6);
  EXPECT_EQ(pts[4].x, 1);
  EXPECT_EQ(pts[4].y, 2);
  EXPECT_EQ(pts[5].x, pts[0].x);
  EXPECT_EQ(pts[5].y, pts[0].y);
}

TEST(ConicToPoints, RefusesMissingRecordOrContext) {
  OB_ArcGeometry arc{};
  const UT_Point* pts = nullptr;
  // n starts at 5 to show that a refused call sets it to 0, which keeps a caller from looping over
  // points it never got.
  int n = 5;
  EXPECT_EQ(DID_ConicToPoints(nullptr, nullptr, &pts, &n, nullptr, 0, 1), 0);
  EXPECT_EQ(n, 0);
  UT_LastError = -1;
  // The 1 before the step asks for device points, which need a context's transform. With 0 there,
  // as in the tests above, a null context is accepted.
  EXPECT_EQ(DID_ConicToPoints(nullptr, &arc, &pts, &n, nullptr, 1, 1), 0);
  EXPECT_EQ(UT_LastError, 4002);
}

// The transform takes x to 2x + 100 and y to 100 - 2y. The centre (5, 5) becomes (110, 90), the
// start (116, 90), the end (110, 84), and the radius 3 becomes 6 pixels.
TEST(ConicToPoints, DevicePointsThroughTheContextTransform) {
  DID_Context* ctx = nullptr;
  ASSERT_EQ(DID_Init(&ctx), 1);
  *ctx->current = UT_Transform{2, 0, 0, -2, 100, 100};
  OB_ArcGeometry arc{};
  arc.closure = OB_ARC_PIE;
  arc.centre = {5, 5, 0};
  arc.radius1 = arc.radius2 = 3;  // 12 pixels across: 10-degree steps
  arc.start = {8, 5, 0};
  arc.end = {5, 8, 0};
  const UT_Point* pts = nullptr;
  int n = 0, ends = 0;
  ASSERT_EQ(DID_ConicToPoints(ctx, &arc, &pts, &n, &ends, 1, 0), 1);
  // 90 degrees in 10-degree steps: ends, 8 table points, centre, first again.
  ASSERT_EQ(n, 12);
  EXPECT_NEAR(pts[0].x, 116, 1e-4);
  EXPECT_NEAR(pts[0].y, 90, 1e-4);
  EXPECT_NEAR(pts[9].x, 110, 1e-4);
  EXPECT_NEAR(pts[9].y, 84, 1e-4);
  EXPECT_EQ(pts[10].x, 110);
  EXPECT_EQ(pts[10].y, 90);
  // Stops before index 10, because the last two points are the centre and the repeated start, not
  // a walk along the arc.
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(std::hypot(pts[i].x - 110, pts[i].y - 90), 6, 1e-4);

  const DID_Cubic c{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
  // line starts at 1 so that the 0 expected for this bent curve must be written. The curve's ends
  // (0, 0) and (1, 0) land on (100, 100) and (102, 100).
  int line = 1;
  ASSERT_EQ(DID_FlattenPolybezier(ctx, &c, 0.01f, &pts, &n, &line), 1);
  EXPECT_EQ(pts[0].x, 100);
  EXPECT_EQ(pts[n - 1].x, 102);
  EXPECT_EQ(pts[n - 1].y, 100);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(DID_FlattenPolybezier(ctx, nullptr, 0, &pts, &n, &line), 0);
  DID_Term(ctx);
}

// The device ellipse and its angles trace the same curve as the device
// points: same ends, a sweep that wraps past a whole turn, a whole turn for
// closed conics.
TEST(ConicOnDevice, EllipseAndSweepMatchTheDevicePoints) {
  DID_Context* ctx = nullptr;
  ASSERT_EQ(DID_Init(&ctx), 1);
  *ctx->current = UT_Transform{2, 0, 0, -2, 100, 100};
  struct Case {
    int closure;
    OB_Point start, end;
    double sweepLo, sweepHi;  // parametric, so only roughly the polar sweep
  } cases[] = {
      {OB_ARC_OPEN, {8, 5, 0}, {5, 8, 0}, 0.3, kPi},
      {OB_ARC_PIE, {5, 8, 0}, {8, 5, 0}, kPi, 2 * kPi - 0.3},  // wraps through 0
      {OB_ARC_CLOSED, {2, 5, 0}, {5, 2, 0}, 2 * kPi - 1e-6, 2 * kPi + 1e-6},
  };
  for (const Case& c : cases) {
    OB_ArcGeometry arc{};
    arc.closure = c.closure;
    arc.centre = {5, 5, 0};
    arc.radius1 = 3;
    // With radii 3 and 2 turned by 0.4, the start and end points, each 3 from the centre, lie off
    // the ellipse, so both functions must bring them to the same place on it.
    arc.radius2 = 2;
    arc.rotation = 0.4f;
    arc.start = c.start;
    arc.end = c.end;
    UT_Transform e{};
    double from = 0, sweep = 0;
    ASSERT_EQ(DID_ConicOnDevice(ctx, &arc, &e, &from, &sweep), 1);
    EXPECT_GT(sweep, c.sweepLo) << c.closure;
    EXPECT_LT(sweep, c.sweepHi) << c.closure;
    const UT_Point* pts = nullptr;
    int n = 0, ends = 0;
    ASSERT_EQ(DID_ConicToPoints(ctx, &arc, &pts, &n, &ends, 1, 0), 1);
    // Evaluates the returned ellipse at angle t: (e, f) is its centre, and (a, b) and (c, d) are
    // the half-axis vectors weighted by cosine and sine.
    auto map = [&](double t) {
      return UT_Point{float(e.a * std::cos(t) + e.c * std::sin(t) + e.e),
                      float(e.b * std::cos(t) + e.d * std::sin(t) + e.f)};
    };
    // Index of the point where the arc itself ends. A pie adds the centre and the first point
    // after it, a closed conic adds one point, an open arc nothing.
    const int last = c.closure == OB_ARC_PIE ? n - 3 : c.closure == OB_ARC_CLOSED ? n - 2 : n - 1;
    for (auto [t, p] : {std::pair{from, pts[0]}, std::pair{from + sweep, pts[last]}}) {
      EXPECT_NEAR(map(t).x, p.x, 1e-3) << c.closure;
      EXPECT_NEAR(map(t).y, p.y, 1e-3) << c.closure;
    }
  }
  UT_Transform e{};
  double from = 0, sweep = 0;
  OB_ArcGeometry arc{};
  EXPECT_EQ(DID_ConicOnDevice(ctx, nullptr, &e, &from, &sweep), 0);
  DID_Term(ctx);
  UT_LastError = -1;
  EXPECT_EQ(DID_ConicOnDevice(nullptr, &arc, &e, &from, &sweep), 0);
  EXPECT_EQ(UT_LastError, 4002);
}

// Unlike world points of a conic, flattening has no form that works without a context here: the
// call fails with 4002.
TEST(FlattenPolybezier, RefusesAMissingContext) {
  const DID_Cubic big{{{0, 0}, {0, 1e6f}, {1e6f, 1e6f}, {1e6f, 0}}};
  const UT_Point* pts = nullptr;
  int n = -1;
  UT_LastError = -1;
  EXPECT_EQ(DID_FlattenPolybezier(nullptr, &big, 0, &pts, &n, nullptr), 0);
  EXPECT_EQ(UT_LastError, 4002);
}

}  // namespace
