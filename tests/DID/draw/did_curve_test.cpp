/*
 * Checks the arc, conic and cubic routines against curves worked out separately in double
 * precision. The Ellipse helper turns a parameter into a point and measures how far a returned
 * point lies off the curve, while BezierAt and DistanceToPolyline do the same job for cubics.
 * Outputs are often preset to a wrong value, so a test passes only if the call really wrote them.
 * Point lists come back through a pointer that the tests read but do not free. Tests that need
 * device coordinates create a context, overwrite its current transform and end it with DID_Term.
 */
#include "DID/draw/did_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DID/draw/did_context.h"
#include "foundation/ut_error.h"
#include "model/ob_geometry.h"
#include "model/ob_kinds.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Reference ellipse with centre, two radii and a turn in radians. At goes from parameter to point
// and Off goes back from point to unit circle, so the two must keep the same rotation direction.
struct Ellipse {
  float cx, cy, rx, ry, rot;
  // The parameter is not the polar angle: the unit circle point is stretched by the radii first
  // and turned afterwards. With radii 3 and 1, no turn and t = 45 degrees the point is (2.12,
  // 0.71), which is seen from the centre at about 18 degrees.
  UT_Point At(double t) const {
    const double x = rx * std::cos(t), y = ry * std::sin(t);
    return {static_cast<float>(cx + x * std::cos(rot) - y * std::sin(rot)),
            static_cast<float>(cy + x * std::sin(rot) + y * std::cos(rot))};
  }
  // Distance of p from the curve, measured along the radius of the unit
  // circle the point maps back to, in the units of the larger radius.
  double Off(UT_Point p) const {
    // Undoes At in reverse order: centre removed, turned back, then divided by the radii, so a
    // point on the curve gives hypot(u, v) = 1. With radii 4 and 2, a point mapping to 1.01 is
    // reported as 0.01 * 4 = 0.04.
    const double dx = p.x - cx, dy = p.y - cy;
    const double u = (dx * std::cos(rot) + dy * std::sin(rot)) / rx;
    const double v = (-dx * std::sin(rot) + dy * std::cos(rot)) / ry;
    return std::fabs(std::hypot(u, v) - 1.0) * std::max(rx, ry);
  }
};

// Brings an angle into one turn. fmod keeps the sign of its first argument, hence the extra turn
// for negatives: -0.5 becomes about 5.783.
double Wrap(double t) {
  t = std::fmod(t, 2 * kPi);
  return t < 0 ? t + 2 * kPi : t;
}

TEST(EllipseArcAngles, RecoversTheParameterOfEllipsePoints) {
  const Ellipse e{0, 0, 3, 1, 0.3f};
  for (double t : {0.1, 1.0, 1.5, 2.0, 3.0, 3.5, 4.5, 5.0, 6.0}) {
    const UT_Point s = e.At(t), n = e.At(t + 0.5);
    float t0, t1;
    DID_EllipseArcAngles(s, n, e.rot, e.rx, e.ry, &t0, &t1);
    EXPECT_NEAR(Wrap(t0), Wrap(t), 1e-4) << t;
    // Both sides are wrapped because the end may pass a whole turn: t = 6.0 asks for 6.5, which
    // compares as about 0.217. Angles a whole turn apart therefore count as equal.
    EXPECT_NEAR(Wrap(t1), Wrap(t + 0.5), 1e-4) << t;
  }
}

TEST(EllipseArcAngles, FullEllipseAndDegenerateCases) {
  float t0 = -1, t1 = -1;
  // The two directions differ by only a millionth, which must be read as one direction and so as
  // the whole ellipse, not as a sweep of almost nothing.
  DID_EllipseArcAngles({1, 0}, {1.000001f, 0}, 0, 2, 1, &t0, &t1);
  EXPECT_EQ(t0, 0.0f);
  EXPECT_EQ(t1, DID_TWO_PI);
  // With a minor radius this close to zero the arc is also treated as a whole turn, although the
  // directions lie a quarter turn apart.
  DID_EllipseArcAngles({1, 0}, {0, 1}, 0, 2, 0.000001f, &t0, &t1);
  EXPECT_EQ(t1, DID_TWO_PI);
  // A vector at exactly a quarter turn from the axis lies in the second
  // quadrant's branch and still gives a quarter turn.
  float t;
  DID_EllipseAngle({0, 1}, 0, 2, 1, &t);
  EXPECT_NEAR(t, kPi / 2, 1e-5);
  // A zero radius cannot be divided by, and the expected answer is then a plain angle of 0.
  DID_EllipseAngle({0, 1}, 0, 0, 1, &t);
  EXPECT_EQ(t, 0.0f);
}

TEST(TessellateArc, FullEllipseHasTwentyFourTablePointsOnTheCurve) {
  const Ellipse e{5, -2, 4, 2, 0.7f};
  const UT_Point v = {1, 1};
  UT_Point pts[DID_ARC_POINTS_MAX];
  int n = 0;
  // The same direction is passed as start and end, which asks for the whole ellipse. The 26 points
  // are the 24 of the table, one for every 15 degrees, plus the start and the end.
  ASSERT_EQ(
      DID_TessellateArc({e.cx, e.cy}, e.rx, e.ry, &v, &v, e.rot, OB_ARC_OPEN, -1, pts, &n, nullptr),
      1);
  EXPECT_EQ(n, 26);
  for (int i = 0; i < n; ++i) EXPECT_LT(e.Off(pts[i]), 1e-4) << i;
}

TEST(TessellateArc, OpenPieAndChordThroughATransform) {
  const Ellipse e{0, 0, 100, 50, 0};
  const UT_Point s{100, 0}, t{0, 50};
  const UT_Transform shift{1, 0, 0, 1, 10, 20};
  struct Case {
    // The number of points a closure adds after the arc: a pie goes to the centre and back to the
    // first point, a chord only back to the first. The unknown closure 7 must behave like an open
    // arc.
    int closure, extra;
  } cases[] = {{OB_ARC_OPEN, 0}, {OB_ARC_PIE, 2}, {OB_ARC_CHORD, 1}, {7, 0}};
  for (const Case& c : cases) {
    UT_Point pts[DID_ARC_POINTS_MAX];
    int n = 0;
    ASSERT_EQ(DID_TessellateArc({0, 0}, e.rx, e.ry, &s, &t, 0, c.closure, 0, pts, &n, &shift), 1);
    // Quarter arc in 15-degree steps: the two exact ends and 6 table points.
    ASSERT_EQ(n, 8 + c.extra) << c.closure;
    // The transform only shifts by (10, 20), so the start (100, 0) becomes (110, 20) and the end
    // (0, 50) becomes (10, 70). Index 7 is the last of the eight arc points, ahead of any closing
    // points.
    EXPECT_FLOAT_EQ(pts[0].x, 110);
    EXPECT_FLOAT_EQ(pts[0].y, 20);
    EXPECT_NEAR(pts[7].x, 10, 1e-4);
    EXPECT_NEAR(pts[7].y, 70, 1e-4);
    if (c.closure == OB_ARC_PIE) {
      EXPECT_FLOAT_EQ(pts[8].x, 10);
      EXPECT_FLOAT_EQ(pts[8].y, 20);
    }
    if (c.extra) {
      // Compared exactly, since a closed list has to return to its first point without a gap.
      EXPECT_EQ(pts[n - 1].x, pts[0].x);
    }
  }
}

TEST(ConicToPoints, StepPointsLieOnTheEllipse) {
  const Ellipse e{-3, 7, 30, 12, 1.1f};
  OB_ArcGeometry arc{};
  arc.closure = OB_ARC_OPEN;
  arc.centre = {e.cx, e.cy, 0};
  arc.radius1 = e.rx;
  arc.radius2 = e.ry;
  arc.rotation = e.rot;
  // Start and end are taken from the reference ellipse itself, so the first and last returned
  // points can be compared with them directly.
  const UT_Point s = e.At(0.4), t = e.At(4.0);
  arc.start = {s.x, s.y, 0};
  arc.end = {t.x, t.y, 0};
  // Step 0 leaves the choice of step to the call, and 7 does not divide a whole turn, so the
  // points have to stay on the curve for uneven steps too.
  for (int step : {0, 1, 7, 45}) {
    const UT_Point* pts = nullptr;
    // ends starts at 1 so that the 0 expected below must have been written by the call.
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
  arc.end = {static_cast<float>(10 * std::cos(0.05)), static_cast<float>(10 * std::sin(0.05)), 0};
  const UT_Point* pts = nullptr;
  int n = 0, ends = 0;
  ASSERT_EQ(DID_ConicToPoints(nullptr, &arc, &pts, &n, &ends, 0, 5), 1);
  // The sweep of 0.05 radians is about 2.9 degrees, less than the 5-degree step, so no table point
  // falls inside. The two ends already form the chord, and no closing point is added to retrace
  // it.
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ends, 1);

  // The record is used again with its radii of 10, so start and end are placed 10 to the right of
  // and 10 above the new centre (1, 2).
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
  // A nonzero count shows that a refusal resets it, so a caller looping over n points visits none.
  int n = 5;
  EXPECT_EQ(DID_ConicToPoints(nullptr, nullptr, &pts, &n, nullptr, 0, 1), 0);
  EXPECT_EQ(n, 0);
  UT_LastError = -1;
  // The argument before the step is now 1, which asks for device points. Those need a context's
  // transform, so a null context is refused here, while the tests above pass null with 0 and
  // succeed.
  EXPECT_EQ(DID_ConicToPoints(nullptr, &arc, &pts, &n, nullptr, 1, 1), 0);
  EXPECT_EQ(UT_LastError, 4002);
}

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
  // The transform maps (x, y) to (100 + 2x, 100 - 2y): the start (8, 5) lands on (116, 90), the
  // end (5, 8) on (110, 84) and the centre on (110, 90).
  EXPECT_NEAR(pts[0].x, 116, 1e-4);
  EXPECT_NEAR(pts[0].y, 90, 1e-4);
  EXPECT_NEAR(pts[9].x, 110, 1e-4);
  EXPECT_NEAR(pts[9].y, 84, 1e-4);
  EXPECT_EQ(pts[10].x, 110);
  EXPECT_EQ(pts[10].y, 90);
  // Only the ten arc points are measured, at radius 3 * 2 = 6 around the mapped centre. The centre
  // itself at index 10 would fail this check.
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(std::hypot(pts[i].x - 110, pts[i].y - 90), 6, 1e-4);

  const DID_Cubic c{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
  int line = 1;
  ASSERT_EQ(DID_FlattenPolybezier(ctx, &c, 0.01f, &pts, &n, &line), 1);
  // The cubic goes through the same transform, so its ends (0, 0) and (1, 0) come out as (100,
  // 100) and (102, 100). The curve bends, so line must drop from its preset 1 to 0.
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
    // Start and end act as directions from the centre and need not lie on the ellipse: (5, 8) is 3
    // away from the centre, farther than this turned ellipse reaches on that side.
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
    // Carries the unit circle to the device ellipse: (a, b) and (c, d) are the images of its two
    // axes and (e, f) is the centre. At t = 0 this gives (a + e, b + f).
    auto map = [&](double t) {
      return UT_Point{float(e.a * std::cos(t) + e.c * std::sin(t) + e.e),
                      float(e.b * std::cos(t) + e.d * std::sin(t) + e.f)};
    };
    // Finds the arc's own end by stepping back over the closing points: a pie has two after it and
    // a closed conic one, while an open arc ends the list.
    const int last = c.closure == OB_ARC_PIE ? n - 3 : c.closure == OB_ARC_CLOSED ? n - 2 : n - 1;
    for (auto [t, p] : {std::pair{from, pts[0]}, std::pair{from + sweep, pts[last]}}) {
      EXPECT_NEAR(map(t).x, p.x, 1e-3) << c.closure;
      EXPECT_NEAR(map(t).y, p.y, 1e-3) << c.closure;
    }
  }
  UT_Transform e{};
  double from = 0, sweep = 0;
  OB_ArcGeometry arc{};
  // A null record is refused even with a live context. The null context is tried after that, with
  // the error number preset so that 4002 must come from that call.
  EXPECT_EQ(DID_ConicOnDevice(ctx, nullptr, &e, &from, &sweep), 0);
  DID_Term(ctx);
  UT_LastError = -1;
  EXPECT_EQ(DID_ConicOnDevice(nullptr, &arc, &e, &from, &sweep), 0);
  EXPECT_EQ(UT_LastError, 4002);
}

TEST(ConicAngleStep, FollowsTheDeviceSizeOfTheCurve) {
  struct Case {
    // Smaller curves get coarser steps, and each step in the table divides 360. Above 180 pixels
    // the step stays at one degree, however large the curve.
    float diameter;
    int step;
  } cases[] = {{2, 90}, {3, 45}, {4, 30}, {7, 15},  {10, 15}, {12, 10},
               {30, 5}, {45, 4}, {90, 2}, {180, 1}, {200, 1}, {1e30f, 1}};
  for (const Case& c : cases) {
    UT_Transform t;
    UT_MakeTransform({50, 50}, c.diameter / 2, c.diameter / 2, 0, &t);
    EXPECT_EQ(DID_ConicAngleStep(&t), c.step) << c.diameter;
  }
  // Ordered comparisons with NaN are false, so a size that is not a number could slip past each
  // limit. The coarsest step is expected for it.
  const UT_Transform nan{NAN, 0, 0, NAN, 0, 0};
  EXPECT_EQ(DID_ConicAngleStep(&nan), 90);
}

TEST(ArcBounds, StartsAtCentreOrFirstPoint) {
  float box[4];
  // The box is ordered smallest x, smallest y, largest x, largest y. Start and end are directions
  // from the centre, so this upper half circle spans -1 to 1 in x and 0 to 1 in y.
  ASSERT_EQ(DID_ArcBounds({0, 0}, 1, 1, {1, 0}, {-1, 0}, 0, 0, -1, box), 1);
  EXPECT_NEAR(box[0], -1, 1e-6);
  EXPECT_NEAR(box[1], 0, 1e-6);
  EXPECT_NEAR(box[2], 1, 1e-6);
  EXPECT_NEAR(box[3], 1, 1e-6);
  // Directions (0, 1) and (-1, 0) around (5, 5) run from (5, 6) to (4, 5). The centre is included
  // here and sits in a corner of that box.
  ASSERT_EQ(DID_ArcBounds({5, 5}, 1, 1, {0, 1}, {-1, 0}, 0, 1, -1, box), 1);
  EXPECT_NEAR(box[0], 4, 1e-6);
  EXPECT_NEAR(box[1], 5, 1e-6);
  EXPECT_NEAR(box[2], 5, 1e-6);
  EXPECT_NEAR(box[3], 6, 1e-6);
}

// The box is found without the polygon, from the arc's angles: it must be
// the polygon's box to the bit, for arcs of every size, turn, sweep and
// flattening step, with and without the centre.
TEST(ArcBounds, EqualsTheBoxOfTheArcsPolygon) {
  // A fixed seed makes each run test the same arcs, so the k shown in a failure trace can be
  // reproduced.
  uint32_t seed = 67;
  auto next = [&seed](float lo, float hi) {
    // Unsigned arithmetic wraps by definition, which this generator depends on. The upper 24 bits
    // fit a float exactly, so the fraction they form stays below 1.
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / float(1 << 24);
  };
  for (int k = 0; k < 20000; ++k) {
    // Braced initialisers are evaluated left to right, so x is drawn before y with any compiler.
    // Plain function arguments would not promise that order.
    const UT_Point centre{next(-500, 500), next(-500, 500)};
    // Every third arc is a circle. The turn, the tolerance and the centre switch at periods 2, 4
    // and 5, so the mix of cases repeats after 60 arcs.
    const float rx = next(0.5f, 300), ry = k % 3 ? next(0.5f, 300) : rx;
    const float a0 = next(0, 6.3f), a1 = next(0, 6.3f);
    const UT_Point start{std::cos(a0), std::sin(a0)}, end{std::cos(a1), std::sin(a1)};
    const float rotation = k % 2 ? next(0, 6.3f) : 0;
    const float tolerance = k % 4 == 0 ? -1.0f : next(1, 40);
    const int centreIn = k % 5 == 0;
    SCOPED_TRACE(k);
    UT_Point pts[DID_ARC_POINTS_MAX];
    int n = 0;
    ASSERT_EQ(DID_TessellateArc(centre, rx, ry, &start, &end, rotation, OB_ARC_OPEN, tolerance, pts,
                                &n, nullptr),
              1);
    // Without the centre the box grows from the first point. Starting at the centre or at zero
    // would let a point that is not on the arc widen it.
    const UT_Point origin = centreIn ? centre : pts[0];
    float want[4] = {origin.x, origin.y, origin.x, origin.y};
    for (int i = 0; i < n; ++i) {
      want[0] = std::min(want[0], pts[i].x);
      want[1] = std::min(want[1], pts[i].y);
      want[2] = std::max(want[2], pts[i].x);
      want[3] = std::max(want[3], pts[i].y);
    }
    float box[4];
    ASSERT_EQ(DID_ArcBounds(centre, rx, ry, start, end, rotation, centreIn, tolerance, box), 1);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(box[i], want[i]) << i;
  }
}

struct Curve {
  std::vector<OB_BezierSegment> segs;
  HV_BezierObject record{};
  Curve(int n, int continuity) : segs(n) {
    for (int i = 0; i < n; ++i) {
      const float x = static_cast<float>(i);
      segs[i] = {{x - 0.3f, 1, 0}, {x, 0, 0}, {x + 0.3f, 1, 0}};
    }
    record.continuity = continuity;
    record.nanchors = n;
    // The record borrows the vector's storage, so segs must outlive it and must not be resized. A
    // copied Curve would still point at the anchors of the first one.
    record.anchors = segs.data();
  }
};

TEST(BezierSegmentsToCubics, ContinuityDecidesTheGroupsAndTheBufferBounds) {
  const DID_Cubic* cubics = nullptr;
  int n = 0;
  Curve c3(3, OB_BEZIER_CONTINUOUS);
  ASSERT_EQ(DID_BezierSegmentsToCubics(&c3.record, &cubics, &n), 1);
  // With continuous anchors each neighbouring pair gives a cubic, so three anchors make two. The
  // second runs from anchor 1 through 1 + 0.3 and 2 - 0.3 to anchor 2.
  EXPECT_EQ(n, 2);
  EXPECT_EQ(cubics[1].p[0].x, 1);
  EXPECT_EQ(cubics[1].p[1].x, 1.3f);
  EXPECT_EQ(cubics[1].p[2].x, 1.7f);
  EXPECT_EQ(cubics[1].p[3].x, 2);
  c3.record.continuity = 1;
  ASSERT_EQ(DID_BezierSegmentsToCubics(&c3.record, &cubics, &n), 1);
  // Other continuity values take the anchors two by two, so three anchors give one cubic and the
  // last anchor has no partner.
  EXPECT_EQ(n, 1);

  // DID_CUBICS_MAX + 1 continuous anchors fill the buffer exactly. One anchor more is refused as a
  // whole with a count of 0, not cut to what fits.
  Curve full(DID_CUBICS_MAX + 1, OB_BEZIER_CONTINUOUS);
  ASSERT_EQ(DID_BezierSegmentsToCubics(&full.record, &cubics, &n), 1);
  EXPECT_EQ(n, DID_CUBICS_MAX);
  Curve over(DID_CUBICS_MAX + 2, OB_BEZIER_CONTINUOUS);
  UT_LastError = -1;
  EXPECT_EQ(DID_BezierSegmentsToCubics(&over.record, &cubics, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(UT_LastError, 4019);
  Curve pairs(2 * DID_CUBICS_MAX, 1);
  EXPECT_EQ(DID_BezierSegmentsToCubics(&pairs.record, &cubics, &n), 1);
  EXPECT_EQ(n, DID_CUBICS_MAX);

  over.record.anchors = nullptr;
  EXPECT_EQ(DID_BezierSegmentsToCubics(&over.record, &cubics, &n), 0);
  EXPECT_EQ(DID_BezierSegmentsToCubics(nullptr, &cubics, &n), 0);
}

// Evaluates the cubic with its four weights, which sum to 1. At t = 0.5 they are 1/8, 3/8, 3/8 and
// 1/8.
UT_Point BezierAt(const DID_Cubic& c, double t) {
  const double u = 1 - t;
  const double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
  double x = 0, y = 0;
  for (int i = 0; i < 4; ++i) x += w[i] * c.p[i].x, y += w[i] * c.p[i].y;
  return {static_cast<float>(x), static_cast<float>(y)};
}

// Smallest distance from p to any segment of the list. With fewer than two points there is no
// segment and the result stays at 1e300.
double DistanceToPolyline(UT_Point p, const UT_Point* pts, int n) {
  double best = 1e300;
  for (int i = 0; i + 1 < n; ++i) {
    const double vx = pts[i + 1].x - pts[i].x, vy = pts[i + 1].y - pts[i].y;
    const double wx = p.x - pts[i].x, wy = p.y - pts[i].y;
    const double vv = vx * vx + vy * vy;
    double t = vv > 0 ? (wx * vx + wy * vy) / vv : 0;
    // Clamping keeps the nearest point on the segment: beyond either end the distance is taken to
    // that end, not to the extended line. A segment of zero length has already been given t = 0.
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(wx - t * vx, wy - t * vy));
  }
  return best;
}

TEST(FlattenBeziers, StaysWithinToleranceOfTheExactCurve) {
  const DID_Cubic cubics[] = {
      {{{0, 0}, {30, 100}, {70, -100}, {100, 0}}},  // S curve
      {{{0, 0}, {0, 50}, {50, 50}, {50, 0}}},       // arch
      {{{0, 0}, {100, 100}, {0, 100}, {100, 0}}},   // loop
  };
  for (const DID_Cubic& c : cubics) {
    for (float tol : {0.0f, 0.05f, 1.0f}) {
      const UT_Point* pts = nullptr;
      int n = 0, line = 1;
      ASSERT_EQ(DID_FlattenBeziers(&c, tol, nullptr, &pts, &n, &line), 1);
      ASSERT_GT(n, 2);
      EXPECT_EQ(line, 0);
      // A tolerance of 0 lets the call pick its own, so the bound is then asked from
      // DID_CubicTolerance. The extra 1e-3 leaves room for float rounding.
      const double bound = (tol > 0 ? tol : DID_CubicTolerance(&c)) + 1e-3;
      for (int k = 0; k <= 2000; ++k) {
        EXPECT_LE(DistanceToPolyline(BezierAt(c, k / 2000.0), pts, n), bound) << tol << " " << k;
      }
      EXPECT_EQ(pts[0].x, c.p[0].x);
      EXPECT_EQ(pts[n - 1].x, c.p[3].x);
      EXPECT_EQ(pts[n - 1].y, c.p[3].y);
    }
  }
}

TEST(FlattenBeziers, ControlsOnTheChordBeyondItsEndsAreSubdivided) {
  // Both controls lie on the line through the ends but outside the stretch from 0 to 10, so their
  // distance from that line is zero although the curve overshoots. At t = 0.2 it is at x = -4.72,
  // which the bare chord would miss.
  const DID_Cubic beyond{{{0, 0}, {-20, 0}, {30, 0}, {10, 0}}};
  const DID_Cubic inside{{{0, 0}, {3, 0}, {7, 0}, {10, 0}}};
  const UT_Point* pts = nullptr;
  int n = 0, line = 0;
  ASSERT_EQ(DID_FlattenBeziers(&beyond, 0.01f, nullptr, &pts, &n, &line), 1);
  EXPECT_GT(n, 2);
  ASSERT_EQ(DID_FlattenBeziers(&inside, 0.01f, nullptr, &pts, &n, &line), 1);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(line, 1);
  // Below 0.00001 the cubic is drawn as its chord.
  ASSERT_EQ(DID_FlattenBeziers(&beyond, 0.000001f, nullptr, &pts, &n, &line), 1);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(line, 1);
}

TEST(FlattenBeziers, TransformIsAppliedFirst) {
  const DID_Cubic c{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
  const UT_Transform t{10, 0, 0, -10, 5, 5};
  const UT_Point* pts = nullptr;
  int n = 0;
  ASSERT_EQ(DID_FlattenBeziers(&c, 0.01f, &t, &pts, &n, nullptr), 1);
  // The transform scales by 10, flips y and moves by (5, 5), so the ends become (5, 5) and (15,
  // 5). The arch rises in world space and after the flip stays at or below y = 5.
  EXPECT_EQ(pts[0].x, 5);
  EXPECT_EQ(pts[n - 1].x, 15);
  EXPECT_EQ(pts[n - 1].y, 5);
  for (int i = 0; i < n; ++i) EXPECT_LE(pts[i].y, 5.0f);
}

TEST(FlattenBeziers, TooFineARequestIsCoarsenedNotCut) {
  const DID_Cubic big{{{0, 0}, {0, 1e6f}, {1e6f, 1e6f}, {1e6f, 0}}};
  const UT_Point* pts = nullptr;
  int n = 0;
  ASSERT_EQ(DID_FlattenBeziers(&big, 0.001f, nullptr, &pts, &n, nullptr), 1);
  ASSERT_LE(n, DID_FLATTEN_POINTS_MAX);
  // The list must fit the buffer but still use a good part of it, so the coarser tolerance cannot
  // have fallen back to a handful of points.
  EXPECT_GT(n, DID_FLATTEN_POINTS_MAX / 4);
  // The list runs the whole way, every vertex on the curve's hull side.
  EXPECT_EQ(pts[n - 1].x, 1e6f);
  EXPECT_EQ(pts[n - 1].y, 0);
  double maxGap = 0;
  for (int i = 0; i + 1 < n; ++i)
    maxGap = std::max<double>(maxGap, std::hypot(pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y));
  // A list cut short and joined to the end point would show one long jump. No gap may reach 20000,
  // a fiftieth of the curve's width.
  EXPECT_LT(maxGap, 1e6 / 50);

  const DID_Cubic bad{{{0, 0}, {NAN, 1}, {1, 1}, {1, 0}}};
  EXPECT_EQ(DID_FlattenBeziers(&bad, 0, nullptr, &pts, &n, nullptr), 0);
  EXPECT_EQ(n, 0);
  UT_LastError = -1;
  EXPECT_EQ(DID_FlattenPolybezier(nullptr, &big, 0, &pts, &n, nullptr), 0);
  EXPECT_EQ(UT_LastError, 4002);
}

TEST(VectorAngleDegrees, ReportsTheSlantRoundedToHundredths) {
  struct Case {
    // The order of the two vectors counts: the first two rows hold the same pair swapped and
    // expect 180 and 0.
    float x1, y1, x2, y2, degrees;
  } cases[] = {
      {1, 0, 0, 1, 180},  {0, 1, 1, 0, 0},  {-1, 0, 1, 0, -90},
      {0, -1, 1, 0, 180}, {1, 1, 1, 0, 45}, {0, 1, 0.8660254f, 0.5f, 30},
  };
  for (const Case& c : cases) {
    float d = -1;
    DID_VectorAngleDegrees(c.x1, c.y1, c.x2, c.y2, &d);
    EXPECT_NEAR(d, c.degrees, 1e-4) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

}  // namespace

TEST(SegmentFoot, FeetParametersAndDegenerateSegments) {
  struct Case {
    float px, py, x0, y0, x1, y1;
    // t is the foot's position along the segment: for (3, 3) on the segment to (4, 4) it is 24 /
    // 32 = 0.75. In the last row the squared length is 2.5e-7, and dividing by it would give t =
    // 2000, so the start and 0 are expected instead.
    float fx, fy, t;
  };
  const Case cases[] = {
      {5, 7, 0, 0, 10, 0, 5, 0, 0.5f},     // above the middle
      {-4, 3, 0, 0, 10, 0, -4, 0, -0.4f},  // beyond the start: not clamped
      {3, 3, 0, 0, 4, 4, 3, 3, 0.75f},     // on the line
      {9, 9, 2, 2, 2, 2, 2, 2, 0},         // a point segment gives its start
      {1, 1, 0, 0, 0.0005f, 0, 0, 0, 0},   // squared length within 1e-6
  };
  for (const Case& c : cases) {
    UT_Point foot{};
    float t = -99;
    EXPECT_EQ(DID_SegmentFoot(c.px, c.py, c.x0, c.y0, c.x1, c.y1, &foot, &t), 1);
    EXPECT_NEAR(foot.x, c.fx, 1e-5);
    EXPECT_NEAR(foot.y, c.fy, 1e-5);
    EXPECT_NEAR(t, c.t, 1e-6);
  }
}
