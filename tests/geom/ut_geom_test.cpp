/*
 * Checks plane geometry functions, from angles and sines through line and segment intersection to
 * polyline thinning, parallelogram splitting and integer square roots. Tests mostly run a table of
 * cases through one function, with SCOPED_TRACE naming the failing row. Results are compared
 * within a tolerance where rounding may differ, and bit for bit where the exact float, the sign of
 * a zero or a NaN matters. The tests share no fixture, so each one builds its own inputs and can
 * run alone.
 */
#include "geom/ut_geom.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "geom/ob_geometry.h"

namespace {

// The last argument picks the unit, 0 for degrees and 1 for radians. Angles run from 0 up to but
// not including a full turn, so (dy -1, dx 0) gives 270 rather than -90, and the zero vector gives
// 0.
TEST(UtGeom, VectorAngle) {
  struct Case {
    float dy, dx, degrees;
  };
  const Case cases[] = {
      {1, 0, 90},    {-1, 0, 270},       {0, -1, 180},        {0, 0, 0},
      {0, 1, 0},     {1, 1, 45},         {-1, 1, 315},        {1, -1, 135},
      {-1, -1, 225}, {2, 1, 63.434948f}, {-2, 1, 296.56505f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dy " << c.dy << " dx " << c.dx);
    EXPECT_NEAR(UT_VectorAngle(c.dy, c.dx, 0), c.degrees, 1e-3);
    const float rad = UT_VectorAngle(c.dy, c.dx, 1);
    // In radians the rows check only the range. The upper bound is strict, so a result that rounds
    // up to a full turn fails.
    EXPECT_GE(rad, 0.0f);
    EXPECT_LT(rad, 6.2831855f);
  }
  EXPECT_NEAR(UT_VectorAngle(1, 0, 1), 1.5707964f, 1e-6);
}

// Vectors along the axes: the floats the arc tangent formula gives, with
// the zero's sign kept along the positive x axis (atan(+-0 / dx) is that
// zero), the quarter-turn constants elsewhere, and a coordinate that is not
// a number still giving one.
TEST(UtGeom, VectorRadiansAlongTheAxesKeepTheArcTangentsFloats) {
  // Comparing floats with == would accept -0 for +0, so the bits are compared instead. memcpy
  // reads them without breaking the aliasing rules.
  const auto bits = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  struct Case {
    float dy, dx, radians;
  };
  // 1e-40f is a subnormal float that must still count as non-zero: over a dx of -0 it gives a
  // quarter turn, not the 0 of the zero vector. The last row gives +0 although its dy is -0,
  // because the sign is kept only when dx is positive.
  const Case cases[] = {
      {0.0f, 1.0f, 0.0f},
      {-0.0f, 1.0f, -0.0f},
      {-0.0f, 1e-40f, -0.0f},
      {0.0f, INFINITY, 0.0f},
      {-0.0f, FLT_MAX, -0.0f},
      {0.0f, -1.0f, 3.1415927f},
      {-0.0f, -INFINITY, 3.1415927f},
      {2.0f, 0.0f, 1.5707964f},
      {INFINITY, -0.0f, 1.5707964f},
      {1e-40f, -0.0f, 1.5707964f},
      {-2.0f, 0.0f, 4.712389f},
      {-FLT_MAX, -0.0f, 4.712389f},
      {0.0f, 0.0f, 0.0f},
      {-0.0f, -0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dy " << c.dy << " dx " << c.dx);
    EXPECT_EQ(bits(UT_VectorRadians(c.dy, c.dx)), bits(c.radians));
  }
  // One coordinate is a zero of either sign, so a check for the axes that overlooks the NaN beside
  // it would return an ordinary angle here.
  for (float zero : {0.0f, -0.0f}) {
    EXPECT_TRUE(std::isnan(UT_VectorRadians(zero, NAN)));
    EXPECT_TRUE(std::isnan(UT_VectorRadians(NAN, zero)));
  }
}

TEST(UtGeom, SinCosDegreesIsExactOnTheAxes) {
  struct Case {
    float degrees, sine, cosine;
  };
  const Case exact[] = {
      {0, 0, 1},   {90, 1, 0},  {-90, -1, 0},  {180, 0, -1}, {270, -1, 0},
      {360, 0, 1}, {450, 1, 0}, {-450, -1, 0}, {720, 0, 1},  {405, 0.70710677f, 0.70710677f},
  };
  for (const Case& c : exact) {
    SCOPED_TRACE(c.degrees);
    // 9 can be neither a sine nor a cosine, so an output left unwritten fails the comparison.
    float s = 9, co = 9;
    UT_SinCosDegrees(c.degrees, &s, &co);
    // fmod is exact, so it separates the axes reliably: -450 leaves a zero and must match exactly,
    // while 405 leaves 45 and gets a tolerance.
    if (std::fmod(c.degrees, 90.0f) == 0.0f) {
      EXPECT_EQ(s, c.sine);
      EXPECT_EQ(co, c.cosine);
    } else {
      EXPECT_NEAR(s, c.sine, 1e-6);
      EXPECT_NEAR(co, c.cosine, 1e-6);
    }
  }
  // Off the axes it agrees with the library functions.
  for (float d = -720; d <= 720; d += 7.5f) {
    float s, co;
    UT_SinCosDegrees(d, &s, &co);
    // M_PI makes the reference argument a double, so the tolerance mostly covers the float result.
    // The sweep also lands on multiples of 90, where sin of a rounded pi is not quite 0.
    EXPECT_NEAR(s, std::sin(d * M_PI / 180), 1e-5) << d;
    EXPECT_NEAR(co, std::cos(d * M_PI / 180), 1e-5) << d;
  }
}

// A turn's cosine and sine are the library's to the bit, whether the turn
// is the one kept from the call before or a new one.
TEST(UtGeom, KeptTurnIsTheLibrarys) {
  // The order matters. Equal neighbours exercise the kept turn, the changes between them force a
  // new one, and the final 1.5707964f returns after others have replaced it. NaN appears twice
  // because it never equals itself.
  const float turns[] = {1.5707964f, 1.5707964f, -0.0f, 3.0f,    3.0f, 1e30f,
                         INFINITY,   NAN,        NAN,   -1e-40f, 0.5f, 1.5707964f};
  for (float r : turns) {
    float c = 9, s = 9;
    UT_TurnCosSinKept(r, &c, &s);
    const float wantC = std::cos(r), wantS = std::sin(r);
    // memcmp lets a NaN match an identical NaN, as for the infinite turn, and tells -0 from +0;
    // EXPECT_EQ would do neither.
    EXPECT_EQ(std::memcmp(&c, &wantC, sizeof c), 0) << r;
    EXPECT_EQ(std::memcmp(&s, &wantS, sizeof s), 0) << r;
  }
}

TEST(UtGeom, IntersectLines) {
  UT_Point p{};
  EXPECT_EQ(UT_IntersectLines(&p, {0, 0}, {2, 2}, {0, 2}, {2, 0}), 1);
  EXPECT_FLOAT_EQ(p.x, 1);
  EXPECT_FLOAT_EQ(p.y, 1);
  // The lines, not the segments, are intersected.
  EXPECT_EQ(UT_IntersectLines(&p, {0, 0}, {1, 0}, {5, -1}, {5, 1}), 1);
  // The first pair of points ends at x = 1, yet the crossing is at x = 5 on its extension.
  EXPECT_FLOAT_EQ(p.x, 5);
  EXPECT_FLOAT_EQ(p.y, 0);
  // The null output is passed only where no point is expected.
  EXPECT_EQ(UT_IntersectLines(nullptr, {0, 0}, {1, 1}, {0, 1}, {1, 2}), 0);  // parallel
}

TEST(UtGeom, IntersectSegments) {
  struct Case {
    const char* name;
    UT_Point p0, p1, q0, q1;
    int result;
    UT_Point at;
  };
  // Result 1 comes with a point, and touching at an end counts as one. Result 2 stands for the
  // collinear row in which segment 2 runs from -1 to 2 around segment 1's start at 0; it has no
  // single point, so none is compared.
  const Case cases[] = {
      {"crossing", {0, 0}, {4, 4}, {0, 4}, {4, 0}, 1, {2, 2}},
      {"segment 2 horizontal", {1, -1}, {1, 3}, {0, 2}, {4, 2}, 1, {1, 2}},
      {"touching at an end", {0, 0}, {2, 0}, {2, -1}, {2, 1}, 1, {2, 0}},
      {"beyond segment 1", {0, 0}, {1, 1}, {0, 4}, {4, 0}, 0, {}},
      {"beyond segment 2", {0, 0}, {4, 4}, {0, 4}, {1, 3}, 0, {}},
      {"parallel apart", {0, 0}, {4, 0}, {0, 1}, {4, 1}, 0, {}},
      {"collinear around start", {0, 0}, {4, 0}, {-1, 0}, {2, 0}, 2, {}},
      {"collinear one side", {0, 0}, {4, 0}, {1, 0}, {2, 0}, 0, {}},
      {"collinear vertical", {0, 0}, {0, 4}, {0, -1}, {0, 2}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UT_Point p{-99, -99};
    EXPECT_EQ(UT_IntersectSegments(&p, c.p0, c.p1, c.q0, c.q1), c.result);
    if (c.result == 1) {
      EXPECT_FLOAT_EQ(p.x, c.at.x);
      EXPECT_FLOAT_EQ(p.y, c.at.y);
    }
  }
}

TEST(UtGeom, SegmentAgainstRectangle) {
  const UT_Point c1{0, 0}, c2{10, 10};
  struct Case {
    const char* name;
    UT_Point s, e;
    int classify;
    bool crosses;
    UT_Point at;
  };
  // Class 2 means both ends are within the rectangle, border included, and class 0 that both lie
  // beyond one same side. Class 1 is the rest, which needs the crossing test. A segment can be
  // class 2 and still cross, as the one starting on the corner (0, 0) does. Passing right through
  // meets the border at (0, 5) and (10, 5), and the left one is expected.
  const Case cases[] = {
      {"inside", {1, 1}, {9, 9}, 2, false, {}},
      {"on the border", {0, 0}, {10, 5}, 2, true, {0, 0}},
      {"both left", {-5, 1}, {-1, 9}, 0, false, {}},
      {"both above", {1, 11}, {9, 20}, 0, false, {}},
      {"in to out through the left", {-5, 5}, {5, 5}, 1, true, {0, 5}},
      {"across the top", {5, 5}, {5, 15}, 1, true, {5, 10}},
      {"corner to corner outside", {-5, 5}, {5, 15}, 1, true, {0, 10}},
      {"left to right through", {-5, 5}, {15, 5}, 1, true, {0, 5}},
      {"left to right above", {-5, 20}, {15, 20}, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UT_ClassifySegment(c.s, c.e, c1, c2), c.classify);
    UT_Point p{};
    EXPECT_EQ(UT_SegmentCrossesRectangle(&p, c.s, c.e, c1, c2) != 0, c.crosses);
    if (c.crosses) {
      EXPECT_FLOAT_EQ(p.x, c.at.x);
      EXPECT_FLOAT_EQ(p.y, c.at.y);
    }
  }
}

TEST(UtGeom, PrincipalAxesOfAnEllipse) {
  struct Case {
    UT_Point col1, col2;
    float theta;
    UT_Point axis1, axis2;
  };
  // axis2 is the ellipse's point at theta and axis1 its point at theta + 90, each being cos * col1
  // + sin * col2. In the second row theta is 90, so axis2 is col2 = (2, 0), and at 180 degrees
  // axis1 is -col1 = (0, -1).
  const Case cases[] = {
      {{2, 0}, {0, 1}, 0, {0, 1}, {2, 0}},
      {{0, 1}, {2, 0}, 90, {0, -1}, {2, 0}},
      {{1, 0}, {1, 1}, 58.282526f, {-0.3249197f, 0.5257311f}, {1.3763819f, 0.8506508f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theta);
    float plus90 = 0, theta = 0;
    UT_PrincipalAngles(c.col1, c.col2, &plus90, &theta);
    EXPECT_NEAR(theta, c.theta, 1e-4);
    EXPECT_NEAR(plus90, c.theta + 90, 1e-4);
    UT_Point a1{}, a2{};
    UT_PrincipalAxes(c.col1, c.col2, &a1, &a2);
    EXPECT_NEAR(a1.x, c.axis1.x, 1e-5);
    EXPECT_NEAR(a1.y, c.axis1.y, 1e-5);
    EXPECT_NEAR(a2.x, c.axis2.x, 1e-5);
    EXPECT_NEAR(a2.y, c.axis2.y, 1e-5);
    // Principal axes are perpendicular.
    EXPECT_NEAR(a1.x * a2.x + a1.y * a2.y, 0, 1e-4);
  }
}

// The axes are the conjugate diameters mapped at the principal angles, each
// with the sine and cosine of its degrees, to the bit: for round and flat
// ellipses, perpendicular diameters, zeros and values that are not finite.
TEST(UtGeom, PrincipalAxesAreTheDiametersMappedAtThePrincipalAngles) {
  // The fixed seed gives the same inputs on each run, so the k printed on failure identifies a
  // repeatable case.
  std::mt19937 random(67);
  std::uniform_real_distribution<float> coordinate(-100, 100);
  const float specials[] = {0.0f, -0.0f, NAN, INFINITY, -INFINITY, 1e30f, 1e-30f};
  const auto same = [](UT_Point p, UT_Point q) {
    return std::memcmp(&p.x, &q.x, sizeof p.x) == 0 && std::memcmp(&p.y, &q.y, sizeof p.y) == 0;
  };
  for (int k = 0; k < 20000; ++k) {
    UT_Point c1{coordinate(random), coordinate(random)}, c2{coordinate(random), coordinate(random)};
    if (k % 5 == 1) c2 = {-c1.y, c1.x};  // perpendicular: the principal angle is 0 or 90
    // Overwrites x or y by the parity of k, which needs y to lie directly after x. For k = 16, 16
    // % 7 is 2 and 16 / 7 is 2, so c1.x becomes NAN. This comes after the perpendicular step, so
    // c2 keeps finite values there.
    if (k % 7 == 2) (&c1.x)[k % 2] = specials[(k / 7) % std::size(specials)];
    if (k % 11 == 3) (&c2.x)[k % 2] = specials[(k / 11) % std::size(specials)];
    float plus90, theta;
    UT_PrincipalAngles(c1, c2, &plus90, &theta);
    // Repeats the mapping in the test itself. The comparison is to the bit, so the order of the
    // float operations here has to stay as it is.
    const auto at = [&](float degrees) {
      float s, c;
      UT_SinCosDegrees(degrees, &s, &c);
      return UT_Point{c * c1.x + s * c2.x, c * c1.y + s * c2.y};
    };
    UT_Point a1, a2, mapped;
    UT_PrincipalAxes(c1, c2, &a1, &a2);
    ASSERT_TRUE(same(a1, at(plus90))) << k;
    ASSERT_TRUE(same(a2, at(theta))) << k;
    // UT_MapAtAngle has to agree with UT_PrincipalAxes to the bit as well.
    UT_MapAtAngle(c1, c2, theta, &mapped);
    ASSERT_TRUE(same(mapped, a2)) << k;
  }
}

TEST(UtGeom, MakeTransform) {
  UT_Transform t{};
  // Scales 2 and 3 with a quarter turn: a = 2 cos = 0, b = 2 sin = 2, c = -3 sin = -3 and d = 3
  // cos = 0. The offset passes through without arithmetic, so e and f are compared exactly.
  UT_MakeTransform({1, 2}, 2, 3, 1.5707964f, &t);
  EXPECT_NEAR(t.a, 0, 1e-6);
  EXPECT_NEAR(t.b, 2, 1e-6);
  EXPECT_NEAR(t.c, -3, 1e-6);
  EXPECT_NEAR(t.d, 0, 1e-6);
  EXPECT_EQ(t.e, 1);
  EXPECT_EQ(t.f, 2);
}

TEST(UtGeom, ThinPolyline) {
  struct Case {
    const char* name;
    std::vector<UT_IPoint> in;
    int tolerance;
    std::vector<UT_IPoint> out;
  };
  // Near the limit of int, so big - (-big) = 4000000000 no longer fits in 32 bits.
  const int big = 2000000000;
  // The first and last points survive in each row. Collinear points are dropped only while the
  // line moves on: in "doubling back" (10, 0) goes, but the turning point (20, 0) stays.
  const Case cases[] = {
      {"three collinear", {{0, 0}, {5, 0}, {10, 0}}, 1, {{0, 0}, {10, 0}}},
      {"right angle kept", {{0, 0}, {10, 0}, {10, 10}}, 1, {{0, 0}, {10, 0}, {10, 10}}},
      {"wobble within tolerance",
       {{0, 0}, {10, 0}, {20, 1}, {30, 0}, {40, 1}},
       2,
       {{0, 0}, {40, 1}}},
      {"vertical line", {{0, 0}, {0, 5}, {0, 10}}, 1, {{0, 0}, {0, 10}}},
      {"doubling back", {{0, 0}, {10, 0}, {20, 0}, {5, 0}}, 1, {{0, 0}, {20, 0}, {5, 0}}},
      {"all near the start", {{0, 0}, {1, 0}, {0, 1}}, 2, {{0, 0}, {0, 1}}},
      {"two points", {{0, 0}, {3, 4}}, 1, {{0, 0}, {3, 4}}},
      {"one point", {{7, 7}}, 1, {{7, 7}}},
      // Squares of these differences overflow 32 bits, their products 64.
      {"large collinear", {{0, 0}, {100000, 0}, {200000, 0}}, 1, {{0, 0}, {200000, 0}}},
      {"large corner",
       {{0, 0}, {100000, 0}, {100000, 100000}},
       1,
       {{0, 0}, {100000, 0}, {100000, 100000}}},
      {"extreme diagonal", {{-big, -big}, {0, 0}, {big, big}}, 1, {{-big, -big}, {big, big}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Thinning overwrites the array in place and returns the new count, so it works on a copy.
    std::vector<UT_IPoint> pts = c.in;
    const int n = UT_ThinPolyline(pts.data(), static_cast<int>(pts.size()), c.tolerance);
    // The loop below indexes c.out up to n, so a wrong count has to stop the test here.
    ASSERT_EQ(n, static_cast<int>(c.out.size()));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(pts[i].x, c.out[i].x) << i;
      EXPECT_EQ(pts[i].y, c.out[i].y) << i;
    }
  }
  EXPECT_EQ(UT_ThinPolyline(nullptr, 0, 1), 0);
}

TEST(UtGeom, IsNearlyStraight) {
  struct Case {
    const char* name;
    std::vector<UT_Point> pts;
    float tolerance;
    int straight;
  };
  // The tolerance is a distance from the chord: (5, 0.5) is 0.5 away and passes at 1, (5, 2) does
  // not. Identical points leave a chord of no length and still count as straight. In "closed
  // triangle" the chord runs from (0, 0) to (5, 5), and (10, 0) lies about 7.07 from it.
  const Case cases[] = {
      {"two points", {{0, 0}, {5, 9}}, 0.1f, 1},
      {"collinear", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0.01f, 1},
      {"within tolerance", {{0, 0}, {5, 0.5f}, {10, 0}}, 1, 1},
      {"beyond tolerance", {{0, 0}, {5, 2}, {10, 0}}, 1, 0},
      {"all the same point", {{1, 1}, {1, 1}, {1, 1}}, 0, 1},
      // The first point equals the last, so the chord starts at (0, 0).
      {"closed loop", {{5, 5}, {0, 0}, {2, 2}, {5, 5}}, 0.01f, 1},
      {"closed triangle", {{5, 5}, {0, 0}, {10, 0}, {5, 5}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UT_IsNearlyStraight(c.pts.data(), static_cast<int>(c.pts.size()), c.tolerance),
              c.straight);
  }
}

TEST(UtGeom, PointsBounds) {
  float x0, y0, x1, y1;
  UT_PointsBounds(nullptr, 0, &x0, &y0, &x1, &y1);
  // No points give an inverted box, minimum above maximum, which a caller can tell from any real
  // one.
  EXPECT_EQ(x0, FLT_MAX);
  EXPECT_EQ(y0, FLT_MAX);
  EXPECT_EQ(x1, -FLT_MAX);
  EXPECT_EQ(y1, -FLT_MAX);
  const UT_Point pts[] = {{3, -1}, {-2, 4}, {0, 0}};
  UT_PointsBounds(pts, 3, &x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, -2);
  EXPECT_EQ(y0, -1);
  EXPECT_EQ(x1, 3);
  EXPECT_EQ(y1, 4);
}

TEST(UtGeom, SplitParallelogramSpreadsTheRemainder) {
  struct Case {
    const char* name;
    UT_Point p, q, r;
    std::vector<float> colX, colY, rowX, rowY;
  };
  // The columns and rows are steps, not positions: columns divide q - p and rows divide r - q. The
  // steps are whole and add up to the edge, so 10 over 3 is 4 + 3 + 3, and 7 over 4 is 2 + 1 + 2 +
  // 2.
  const Case cases[] = {
      {"10 over 3", {0, 0}, {10, 0}, {10, 6}, {4, 3, 3}, {0, 0, 0}, {0, 0}, {3, 3}},
      {"backwards", {10, 0}, {0, 0}, {0, -6}, {-4, -3, -3}, {0, 0, 0}, {0, 0}, {-3, -3}},
      {"7 over 4", {0, 0}, {7, 0}, {7, 1}, {2, 1, 2, 2}, {0, 0, 0, 0}, {0}, {1}},
      {"even split", {0, 0}, {9, 0}, {9, 4}, {3, 3, 3}, {0, 0, 0}, {0, 0}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int cols = static_cast<int>(c.colX.size()), rows = static_cast<int>(c.rowX.size());
    // 99 is no expected step, so an element left unwritten shows up.
    std::vector<float> cx(cols, 99), cy(cols, 99), rx(rows, 99), ry(rows, 99);
    ASSERT_EQ(UT_SplitParallelogram(c.p, c.q, c.r, cols, rows, cx.data(), cy.data(), rx.data(),
                                    ry.data()),
              1);
    EXPECT_EQ(cx, c.colX);
    EXPECT_EQ(cy, c.colY);
    EXPECT_EQ(rx, c.rowX);
    EXPECT_EQ(ry, c.rowY);
  }
}

TEST(UtGeom, SplitParallelogramRefusesDegenerateInput) {
  float cx[2], cy[2], rx[2], ry[2];
  // All three points lie on one line, so the parallelogram has no area. The calls below have a
  // proper shape but a zero or negative count.
  EXPECT_EQ(UT_SplitParallelogram({0, 0}, {10, 0}, {20, 0}, 2, 2, cx, cy, rx, ry), 0);
  EXPECT_EQ(cx[0], 0.0f);  // cleared before the refusal
  EXPECT_EQ(UT_SplitParallelogram({0, 0}, {10, 0}, {10, 5}, 0, 2, cx, cy, rx, ry), 0);
  EXPECT_EQ(UT_SplitParallelogram({0, 0}, {10, 0}, {10, 5}, 2, -1, cx, cy, rx, ry), 0);
}

TEST(UtGeom, RectangleToPolygon) {
  const float f1[2] = {1, 2}, f2[2] = {3, 5};
  const double d1[2] = {1, 2}, d2[2] = {3, 5};
  const UT_Transform identity{1, 0, 0, 1, 0, 0};
  const UT_Transform shift{1, 0, 0, 1, 10, 20};
  const UT_Transform squash{1, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    // Untyped because mode decides how the corners are read: 0 as floats, 1 as doubles. Another
    // mode gives result 1.
    const void *c1, *c2;
    int mode, scaleFlag;
    double scale;
    const UT_Transform* t;
    int result;
    float x1, y1, x2, y2;
  };
  // The third row fixes the order: x is (1 + 10) * 2 = 22, where scaling first would give 12. With
  // scaleFlag 0 the scale of 9 has no effect. Result 2 means the transformed rectangle has no
  // extent in some direction.
  const Case cases[] = {
      {"floats", f1, f2, 0, 0, 9, &identity, 0, 1, 2, 3, 5},
      {"doubles", d1, d2, 1, 0, 9, &identity, 0, 1, 2, 3, 5},
      {"transform then scale", f1, f2, 0, 1, 2, &shift, 0, 22, 44, 26, 50},
      {"other mode", f1, f2, 2, 0, 1, &identity, 1, 0, 0, 0, 0},
      {"flattened to a line", f1, f2, 0, 0, 1, &squash, 2, 0, 0, 0, 0},
      {"shared x", f1, f1, 0, 0, 1, &identity, 2, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts zeroed, so on failure a null points shows that no array was handed out.
    OB_PolylineGeometry g{};
    ASSERT_EQ(UT_RectangleToPolygon(&g, c.c1, c.c2, c.mode, c.scaleFlag, c.scale, c.t), c.result);
    if (c.result != 0) {
      EXPECT_EQ(g.points, nullptr);
      continue;
    }
    EXPECT_EQ(g.kind, OB_CLOSED_POLYGON);
    ASSERT_EQ(g.npoints, 5);
    EXPECT_EQ(g.edgeFlags, nullptr);
    // The corners go round the rectangle and the first is repeated, which makes five points for
    // the closed polygon.
    const float want[5][2] = {{c.x1, c.y1}, {c.x2, c.y1}, {c.x2, c.y2}, {c.x1, c.y2}, {c.x1, c.y1}};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(g.points[i].x, want[i][0]) << i;
      EXPECT_EQ(g.points[i].y, want[i][1]) << i;
      EXPECT_EQ(g.points[i].flags, 0);
    }
    // On success the caller owns the points and releases them with free.
    std::free(g.points);
  }
}

TEST(UtGeom, ISqrtIsTheFloorOfTheRootForEveryAcceptedValue) {
  // Negative input gives -1. For INT_MAX the root is 46340, since 46340 squared is 2147395600 and
  // 46341 squared is 2147488281, just past the limit.
  const struct {
    int n, root;
  } named[] = {{-1, -1}, {INT_MIN, -1}, {0, 0},  {1, 1},  {2, 1},
               {3, 1},   {4, 2},        {15, 3}, {16, 4}, {INT_MAX, 46340}};
  for (const auto& c : named) EXPECT_EQ(UT_ISqrt(c.n), c.root) << c.n;

  // long long is needed because (r + 1) squared exceeds int for the largest inputs.
  auto check = [](int n) {
    const long long r = UT_ISqrt(n);
    return r * r <= n && (r + 1) * (r + 1) > n;
  };
  for (int n = 0; n <= 200000; ++n) ASSERT_TRUE(check(n)) << n;
  // Around every perfect square up to the largest int.
  for (long long k = 2; k * k <= INT_MAX; ++k) {
    // The loop condition keeps k * k within int, so the cast loses nothing.
    const int sq = static_cast<int>(k * k);
    // The root steps from k - 1 to k between these two values, where an error of one is most
    // likely to show.
    ASSERT_TRUE(check(sq - 1)) << sq - 1;
    ASSERT_TRUE(check(sq)) << sq;
  }
}

TEST(UtGeom, IsNaN) {
  EXPECT_EQ(UT_IsNaN(std::nan("")), 1);
  EXPECT_EQ(UT_IsNaN(1.0), 0);
  // Infinity is not finite, but it is not a NaN either.
  EXPECT_EQ(UT_IsNaN(INFINITY), 0);
}

}  // namespace
