// Plane geometry of the interactive tools.
#include "app/ap_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Start and end coincide at the tip of the first radius: Ellipse(2, 0, 1, 1, 0) starts and ends at
// (3, 0).
OB_ArcGeometry Ellipse(float cx, float cy, float r1, float r2, float rot) {
  OB_ArcGeometry a{};
  a.closure = OB_ARC_CLOSED;
  a.centre = OB_Point{cx, cy, 0};
  a.radius1 = r1;
  a.radius2 = r2;
  a.rotation = rot;
  const float sx = cx + r1 * std::cos(rot), sy = cy + r1 * std::sin(rot);
  a.start = a.end = OB_Point{sx, sy, 0};
  return a;
}

// Value of the ellipse's implicit equation at p (1 on the curve).
double OnEllipse(const OB_ArcGeometry& e, UT_Point p) {
  // Moves p to the centre and turns it back by the rotation, so u and v lie along the two radii.
  // For radii 3 and 1 without rotation, (3, 0) gives 9/9 + 0 = 1 and the centre gives 0.
  const double dx = p.x - e.centre.x, dy = p.y - e.centre.y;
  const double u = dx * std::cos(e.rotation) + dy * std::sin(e.rotation);
  const double v = -dx * std::sin(e.rotation) + dy * std::cos(e.rotation);
  return u * u / (e.radius1 * e.radius1) + v * v / (e.radius2 * e.radius2);
}

}  // namespace

TEST(ApGeometry, AnglesAndArcSweeps) {
  const UT_Point o{0, 0}, east{5, 0}, north{0, 2};
  EXPECT_FLOAT_EQ(AP_PointAngle(&east, &o), 0.0f);
  // Coincident points have no direction; this function answers 180 for them, while
  // AP_DirectionAngle below answers 0.
  EXPECT_FLOAT_EQ(AP_PointAngle(&o, &o), 180.0f);
  EXPECT_FLOAT_EQ(AP_PointAngle(&north, &o), 90.0f);
  // The last argument flips the sign of y, so the same upward direction is -90 with 1 and 90 with
  // 0.
  EXPECT_FLOAT_EQ(AP_DirectionAngle(&o, &north, 1), -90.0f);
  EXPECT_FLOAT_EQ(AP_DirectionAngle(&o, &north, 0), 90.0f);
  EXPECT_FLOAT_EQ(AP_DirectionAngle(&o, &o, 1), 0.0f);
  // Sweep across 0 degrees: start at 350, end at 30 (clockwise sense) gives 390.
  const double s = 350 * M_PI / 180, e = 30 * M_PI / 180;
  // The sine is negated to match the clockwise sense: 350 degrees becomes about (0.98, 0.17) and
  // 30 degrees (0.87, -0.5).
  const UT_Point ps{static_cast<float>(std::cos(s)), static_cast<float>(-std::sin(s))};
  const UT_Point pe{static_cast<float>(std::cos(e)), static_cast<float>(-std::sin(e))};
  float a = 0, b = 0, r = 0;
  ASSERT_EQ(AP_ArcFromCentre(&o, &ps, &pe, &r, &a, &b), 1);
  EXPECT_NEAR(a, -10.0f, 1e-3);  // -10 is 350 before normalising the start
  EXPECT_NEAR(b - a, 40.0f, 1e-3);
  // A start point on the centre leaves the radius zero and the angle undefined.
  EXPECT_EQ(AP_ArcFromCentre(&o, &o, &pe, &r, &a, &b), 0);
}

TEST(ApGeometry, LineIntersectionsAndCentres) {
  // Segments that would meet outside both: 0, point still written.
  const UT_Point A[2] = {{0, 0}, {3, -1}}, B[2] = {{1, 0}, {3, 1}};
  UT_Point p{-1, -1};
  // Line i runs from A[i] to B[i], not along each array: (0,0)-(1,0) and (3,-1)-(3,1) cross at (3,
  // 0), beyond the end of the first. With the fifth argument 1 that crossing is accepted.
  EXPECT_EQ(AP_IntersectLines(A, B, 0, 1, 0, &p), 0);
  EXPECT_NEAR(p.x, 3, 1e-5);
  EXPECT_NEAR(p.y, 0, 1e-5);
  EXPECT_EQ(AP_IntersectLines(A, B, 0, 1, 1, &p), 1);
  const UT_Point C[2] = {{0, 0}, {0, 1}}, D[2] = {{1, 0}, {1, 1}};
  EXPECT_EQ(AP_IntersectLines(C, D, 0, 1, 1, &p), 0);  // parallel

  const UT_Point line[3] = {{0, 0}, {1, 1}, {2, 2}};
  UT_Point c{};
  // Points on one line enclose no area, so there is no centre to compute.
  EXPECT_EQ(AP_PolygonCentre(line, 3, &c), 0);
  EXPECT_EQ(c.x, 0);
  const UT_Point square[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  EXPECT_EQ(AP_PolygonCentre(square, 4, &c), 1);
  EXPECT_NEAR(c.x, 1, 1e-5);
  EXPECT_NEAR(c.y, 1, 1e-5);
  EXPECT_FLOAT_EQ(AP_TriangleArea(&square[0], &square[1], &square[2]), 2.0f);
  float sx = 0, sy = 0;
  const UT_Point origin{0, 0}, np{4, 2}, old{2, 1};
  // Each ratio is the new distance from the origin over the old one: 4/2 and 2/1.
  AP_ScaleRatios(&origin, &np, &old, &sx, &sy);
  EXPECT_FLOAT_EQ(sx, 2);
  EXPECT_FLOAT_EQ(sy, 2);
  const UT_Point flat{2, 0};
  AP_ScaleRatios(&origin, &np, &flat, &sx, &sy);  // no y ratio: takes x
  EXPECT_FLOAT_EQ(sy, sx);
  float r = 0;
  UT_Point centre{};
  // No finite circle passes through three points on one line.
  EXPECT_EQ(AP_CircleThroughPoints(&line[0], &line[1], &line[2], &r, &centre), 0);
}

TEST(ApGeometry, CircleCircleIntersections) {
  AP_SnapRecord out[4];
  int n = -1;
  // Radius 1 with centres 2 apart: tangent, one point; 3 apart: none.
  const OB_ArcGeometry a = Ellipse(0, 0, 1, 1, 0), b = Ellipse(2, 0, 1, 1, 0), c = Ellipse(3, 0, 1, 1, 0);
  AP_IntersectArcs(&a, &b, out, 4, &n);
  ASSERT_EQ(n, 1);
  EXPECT_NEAR(out[0].Point.x, 1, 1e-4);
  EXPECT_EQ(out[0].Flag, 1);
  EXPECT_EQ(out[0].Centre2.x, 2);
  AP_IntersectArcs(&a, &c, out, 4, &n);
  EXPECT_EQ(n, 0);
  const OB_ArcGeometry d = Ellipse(1, 0, 1, 1, 0);
  // With centres 1 apart the circles cross at x = 0.5, y = ±√3/2. The absolute value is compared
  // because the order of the two points is not fixed here.
  AP_IntersectArcs(&a, &d, out, 4, &n);
  ASSERT_EQ(n, 2);
  EXPECT_NEAR(std::fabs(out[0].Point.y), std::sqrt(3.0) / 2, 1e-4);
  AP_IntersectArcs(&a, &d, out, 1, &n);  // capacity bounds the count
  EXPECT_EQ(n, 1);
}

TEST(ApGeometry, EllipseIntersectionsLieOnBothCurves) {
  // Circle radius 2 at the origin against the ellipse x^2/9 + y^2 = 1:
  // analytic points x^2 = 27/8, y^2 = 5/8.
  AP_SnapRecord out[8];
  int n = 0;
  // Subtracting x²/9 + y² = 1 from x² + y² = 4 leaves 8x²/9 = 3, which gives the values above; the
  // four sign combinations give four points.
  const OB_ArcGeometry circle = Ellipse(0, 0, 2, 2, 0), ellipse = Ellipse(0, 0, 3, 1, 0);
  AP_IntersectArcs(&circle, &ellipse, out, 8, &n);
  ASSERT_EQ(n, 4);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(std::fabs(out[i].Point.x), std::sqrt(27.0 / 8), 0.02);
    EXPECT_NEAR(std::fabs(out[i].Point.y), std::sqrt(5.0 / 8), 0.02);
  }
  // Two rotated ellipses: every point found lies on both.
  const OB_ArcGeometry e1 = Ellipse(0, 0, 3, 1, 0.3f), e2 = Ellipse(0.5f, 0, 2.5f, 1.2f, 1.2f);
  AP_IntersectArcs(&e1, &e2, out, 8, &n);
  // The exact count is not pinned; the loop instead checks that whatever was found satisfies both
  // equations.
  ASSERT_GE(n, 2);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(OnEllipse(e1, out[i].Point), 1.0, 0.02);
    EXPECT_NEAR(OnEllipse(e2, out[i].Point), 1.0, 0.02);
  }
  // A segment through the ellipse's centre along its major axis.
  UT_Point hit[2];
  const UT_Point s{-5, 0}, e{5, 0};
  const OB_ArcGeometry flat = Ellipse(0, 0, 3, 1, 0);
  // The segment runs past both ends of the major axis, so it cuts the curve at x = -3 and x = 3.
  ASSERT_EQ(AP_IntersectSegmentEllipse(&flat, &s, &e, hit), 2);
  EXPECT_NEAR(std::fabs(hit[0].x), 3, 1e-4);
}

TEST(ApGeometry, ArcSweepAcrossZeroKeepsOnlyPointsInside) {
  // Arc from -45 to 45 degrees (counter-clockwise through 0).
  OB_ArcGeometry arc = Ellipse(0, 0, 1, 1, 0);
  // The closed mark must go, or the start and end set below would not limit the sweep.
  arc.closure = 0;
  arc.start = OB_Point{static_cast<float>(std::cos(-M_PI / 4)), static_cast<float>(std::sin(-M_PI / 4)), 0};
  arc.end = OB_Point{static_cast<float>(std::cos(M_PI / 4)), static_cast<float>(std::sin(M_PI / 4)), 0};
  const UT_Point east{1, 0}, west{-1, 0};
  // In a 0 to 360 range the arc runs from 315 to 45, so a plain start-to-end comparison would
  // reject 0 degrees, which lies inside.
  EXPECT_EQ(AP_AngleWithinArc(&arc, &east), 1);
  EXPECT_EQ(AP_AngleWithinArc(&arc, &west), 0);
}

TEST(ApGeometry, EllipseConstructionsAndFaces) {
  struct Face { int active, face; float rot, tilt; };
  // Angles are in radians: rotations of 120 and 60 degrees, and a tilt of 90 degrees for an
  // untilted circle. An inactive record gives rotation 0 and tilt 90 degrees even for face 1,
  // which is turned when active.
  const Face faces[] = {{1, 0, 2.0943952f, 0.6154903f}, {1, 1, 1.0471976f, 0.6154903f},
                        {1, 3, 0, 0.6154903f},          {1, 5, 0, 1.5707964f},
                        {0, 1, 0, 1.5707964f},          {1, 2, 0, 1.5707964f}};
  for (const Face& f : faces) {
    AP_FaceRecord rec{f.active, f.face};
    // Starting from -1 proves that an expected 0 was really written.
    float r = -1, t = -1;
    _AP_GetEllipseProjection(&rec, &r, &t);
    EXPECT_FLOAT_EQ(r, f.rot) << f.face;
    EXPECT_FLOAT_EQ(t, f.tilt) << f.face;
  }
  float a1 = 0, a2 = 0, rot = 0;
  UT_Point box[2] = {{1, 1}, {4, -1}};
  // The radii are the full differences of the two points: 4 - 1 = 3 and 1 - (-1) = 2.
  EXPECT_EQ(AP_EllipseFromPromptPoints(box, 25, nullptr, 0, &a1, &a2, &rot), 1);
  EXPECT_FLOAT_EQ(a1, 3);
  EXPECT_FLOAT_EQ(a2, 2);
  UT_Point diam[3] = {{0, 0}, {4, 0}, {2, 1}};
  // The first two points span a diameter of 4 centred on (2, 0), and the third lies 1 away from
  // it, giving radii 2 and 1.
  EXPECT_EQ(AP_EllipseFromPromptPoints(diam, 35, nullptr, 0, &a1, &a2, &rot), 1);
  EXPECT_FLOAT_EQ(a1, 2);
  EXPECT_FLOAT_EQ(a2, 1);
  EXPECT_FLOAT_EQ(diam[0].x, 2);  // the centre replaces the first point
  AP_FaceRecord face{1, 3};
  UT_Point same[2] = {{1, 1}, {1, 1}};
  EXPECT_EQ(AP_EllipseFromPromptPoints(same, 29, &face, 0, &a1, &a2, &rot), 0);
  UT_Point iso[2] = {{0, 0}, {0, 2}};
  EXPECT_EQ(AP_EllipseFromPromptPoints(iso, 29, &face, 0, &a1, &a2, &rot), 1);
  // The second radius is the first one foreshortened by the sine of the tilt, about 0.577.
  EXPECT_NEAR(a2 / a1, std::sin(0.6154903), 1e-5);
  // Three points on an isometric ellipse of the face come back as its centre.
  const double k = std::sin(0.6154903);
  UT_Point three[3];
  const double angles[3] = {0.3, 1.5, 2.9};
  // Samples an ellipse centred on (5, 1) with radii 2 and 2k. Face 3 has rotation 0, so its axes
  // are those of the plane.
  for (int i = 0; i < 3; ++i)
    three[i] = UT_Point{static_cast<float>(5 + 2 * std::cos(angles[i])), static_cast<float>(1 + 2 * k * std::sin(angles[i]))};
  ASSERT_EQ(AP_EllipseFromPromptPoints(three, 31, &face, 0, &a1, &a2, &rot), 1);
  EXPECT_NEAR(three[0].x, 5, 1e-3);
  EXPECT_NEAR(three[0].y, 1, 1e-3);
  EXPECT_NEAR(a1, 2, 1e-3);
  EXPECT_NEAR(a2, 2 * k, 1e-3);
  EXPECT_EQ(AP_EllipseFromPromptPoints(three, 26, &face, 0, &a1, &a2, &rot), 0);
}

TEST(ApGeometry, FlattenedCircleStaysOnItsRadius) {
  UT_Point* pts = nullptr;
  int n = 0;
  const UT_Point c{1, 2};
  // Null start and end ask for the whole curve, which begins at angle 0: x = 1 + 3 = 4. The point
  // array belongs to the caller, who frees it.
  ASSERT_EQ(AP_FlattenArc(&c, 3, 3, 0, nullptr, nullptr, &pts, &n), 1);
  ASSERT_GT(n, 8);
  EXPECT_NEAR(pts[0].x, 4, 1e-4);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(std::hypot(pts[i].x - 1, pts[i].y - 2), 3, 1e-3);
  std::free(pts);
}

TEST(ApGeometry, ArcsThroughPointsDistancesAndFaceRectangles) {
  // Three points on the unit circle, counter-clockwise from 0 to 180 via 90.
  const UT_Point s{1, 0}, m{0, 1}, e{-1, 0};
  float r = 0, a = 0, b = 0;
  UT_Point c{};
  ASSERT_EQ(AP_ArcThroughPoints(&s, &m, &e, &r, &c, &a, &b), 1);
  EXPECT_NEAR(r, 1, 1e-5);
  EXPECT_NEAR(c.x, 0, 1e-5);
  EXPECT_NEAR(b - a, 180, 1e-3);
  const UT_Point p{5, 3}, l0{0, 0}, l1{2, 0};
  // With the last argument 0 the line is endless and the distance is the height 3; with 1 it stops
  // at (2, 0), so the distance is measured to that end.
  EXPECT_FLOAT_EQ(AP_PointLineDistance(&p, &l0, &l1, 0), 3);
  EXPECT_FLOAT_EQ(AP_PointLineDistance(&p, &l0, &l1, 1), std::hypot(3.0f, 3.0f));
  UT_Point q[4] = {{0, 0}, {2, 0}, {3, 1}, {}};
  // The fourth corner is q[0] + q[2] - q[1], here (0 + 3 - 2, 0 + 1 - 0) = (1, 1).
  AP_ParallelogramCorner(q);
  EXPECT_FLOAT_EQ(q[3].x, 1);
  EXPECT_FLOAT_EQ(q[3].y, 1);
  for (int face = 1; face <= 5; ++face) {
    const UT_Point c1{1, 1}, c2{4, 3};
    UT_Point out[4];
    // A face that yields no rectangle is skipped, so the checks below hold only for faces that
    // project.
    if (!AP_ProjectRectangle(&c1, &c2, face, out)) continue;
    EXPECT_FLOAT_EQ(out[0].x, 1) << face;
    // Opposite sides of the projected rectangle are parallel and equal.
    EXPECT_NEAR(out[1].x - out[0].x, out[2].x - out[3].x, 1e-3) << face;
    EXPECT_NEAR(out[1].y - out[0].y, out[2].y - out[3].y, 1e-3) << face;
  }
  const UT_Point none{0, 0};
  UT_Point out[4];
  EXPECT_EQ(AP_ProjectRectangle(&none, &none, 9, out), 0);
}
