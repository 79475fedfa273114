#include "geom/curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "geom/ob_geometry.h"
#include "geom/ut_geom.h"
#include "tests/geom/ellipse.h"

namespace {

using pwtest::Ellipse;

constexpr double kPi = 3.14159265358979323846;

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
    EXPECT_NEAR(Wrap(t1), Wrap(t + 0.5), 1e-4) << t;
  }
}

TEST(EllipseArcAngles, FullEllipseAndDegenerateCases) {
  float t0 = -1, t1 = -1;
  DID_EllipseArcAngles({1, 0}, {1.000001f, 0}, 0, 2, 1, &t0, &t1);
  EXPECT_EQ(t0, 0.0f);
  EXPECT_EQ(t1, DID_TWO_PI);
  DID_EllipseArcAngles({1, 0}, {0, 1}, 0, 2, 0.000001f, &t0, &t1);
  EXPECT_EQ(t1, DID_TWO_PI);
  // A vector at exactly a quarter turn from the axis lies in the second
  // quadrant's branch and still gives a quarter turn.
  float t;
  DID_EllipseAngle({0, 1}, 0, 2, 1, &t);
  EXPECT_NEAR(t, kPi / 2, 1e-5);
  DID_EllipseAngle({0, 1}, 0, 0, 1, &t);
  EXPECT_EQ(t, 0.0f);
}

// The parametric angle of an end vector worked out with the library's
// tangent and arc tangent throughout.
float LibraryEllipseAngle(UT_Point v, float rotation, float rx, float ry) {
  float angle = UT_VectorAngle(v.y, v.x, 1);
  if (std::fabs(angle) < 0.0001f) angle = 0.0f;
  float alpha = angle - rotation;
  if (alpha < 0.0f) alpha += DID_TWO_PI;
  if (rx == ry && alpha >= 0.0f && alpha < 2 * kPi) return alpha + 0.0f;
  const double offset = alpha >= 0.0f && alpha < kPi / 2          ? 0.0
                        : alpha >= kPi / 2 && alpha < 3 * kPi / 2 ? kPi
                                                                  : 2 * kPi;
  return static_cast<float>(offset + std::atan(rx * std::tan(static_cast<double>(alpha)) / ry));
}

// Ellipses take their angles from a near tangent and arc tangent where the
// rounding to a float is certain: the same floats as the library's, for
// ellipses flat, round and nearly round, turned within the first turn,
// beyond it and back, and vectors on and beside the axes and the quarter
// turns; one end alone and both ends of an arc.
TEST(EllipseArcAngles, EllipseAnglesEqualTheLibrarysToTheBit) {
  std::mt19937 random(2024);
  auto next = [&random](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  auto vector = [&](int k) {
    const double a = next(0, 2 * kPi), length = std::pow(10.0, next(-3, 4));
    UT_Point v{static_cast<float>(length * std::cos(a)), static_cast<float>(length * std::sin(a))};
    if (k % 7 == 0) v.x = k % 14 ? 0.0f : std::nextafter(0.0f, 1.0f);
    if (k % 11 == 0) v.y = k % 22 ? 0.0f : -std::nextafter(0.0f, 1.0f);
    return v;
  };
  auto bits = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  for (int k = 0; k < 300000; ++k) {
    const UT_Point v = vector(k), w = vector(k / 2);
    const float rotation = k % 6 == 5 ? static_cast<float>(next(-12, 12))
                           : k % 3    ? static_cast<float>(next(0, 2 * kPi))
                                      : 0.0f;
    const float rx = static_cast<float>(std::pow(10.0, next(-4, 4)));
    const float ry = k % 5 == 0   ? std::nextafter(rx, 0.0f)
                     : k % 5 == 1 ? static_cast<float>(rx * next(0.5, 2))
                     : k % 5 == 2 ? static_cast<float>(rx * (1 + next(-1e-4, 1e-4)))
                                  : static_cast<float>(std::pow(10.0, next(-4, 4)));
    float t = -1;
    DID_EllipseAngle(v, rotation, rx, ry, &t);
    const float want =
        rx > 0.00001f && ry > 0.00001f ? LibraryEllipseAngle(v, rotation, rx, ry) : 0;
    ASSERT_EQ(bits(t), bits(want))
        << k << ": " << v.x << "," << v.y << " turned " << rotation << " radii " << rx << "," << ry;
    float t0 = -1, t1 = -1;
    DID_EllipseArcAngles(v, w, rotation, rx, ry, &t0, &t1);
    const bool differ = std::fabs(v.x - w.x) >= 0.00001f || std::fabs(v.y - w.y) >= 0.00001f;
    if (!differ || !(rx >= 0.00001f && ry >= 0.00001f)) continue;
    ASSERT_EQ(bits(t0), bits(LibraryEllipseAngle(v, rotation, rx, ry))) << k;
    ASSERT_EQ(bits(t1), bits(LibraryEllipseAngle(w, rotation, rx, ry)))
        << k << ": " << w.x << "," << w.y << " turned " << rotation << " radii " << rx << "," << ry;
  }
  // Values at the edges: vectors, turns and radii that are not finite, are
  // zero, huge or tiny, and ends at the edges of the near functions' range.
  const float specials[] = {NAN,   -NAN,   INFINITY, -INFINITY, 0.0f,      -0.0f,
                            1e30f, 1e-30f, 1e-40f,   7.85f,     7.849999f, 6.2831855f};
  for (int k = 0; k < 40000; ++k) {
    UT_Point v = vector(k), w = vector(k + 1);
    float rotation = static_cast<float>(next(-7, 7));
    float rx = static_cast<float>(std::pow(10.0, next(-4, 4)));
    float ry = k % 2 ? rx : static_cast<float>(rx * next(0.5, 2));
    const float special = specials[k % std::size(specials)];
    switch ((k / std::size(specials)) % 7) {
      case 0:
        v.x = special;
        break;
      case 1:
        w.y = special;
        break;
      case 2:
        rotation = special;
        break;
      case 3:
        rx = special;
        break;
      case 4:
        ry = special;
        break;
      case 5:
        rotation = -special;
        break;  // ends past the range
      default:
        rx = special, ry = k % 3 ? special : 1e-4f;
    }
    float t0 = -1, t1 = -1;
    DID_EllipseArcAngles(v, w, rotation, rx, ry, &t0, &t1);
    const bool differ = std::fabs(v.x - w.x) >= 0.00001f || std::fabs(v.y - w.y) >= 0.00001f;
    if (!differ || !(rx >= 0.00001f && ry >= 0.00001f)) continue;
    ASSERT_EQ(bits(t0), bits(LibraryEllipseAngle(v, rotation, rx, ry))) << "edge " << k;
    ASSERT_EQ(bits(t1), bits(LibraryEllipseAngle(w, rotation, rx, ry))) << "edge " << k;
  }
}

// An end along the ellipse's first axis (its polar angle less the turn is
// a zero of either sign) takes the angle zero without the library, beside an
// other end that does need it; radii that are huge, not finite or tiny, and
// ends that are exchanged, give the library's floats all the same.
TEST(EllipseArcAngles, EndsAlongTheFirstAxisEqualTheLibrarysToTheBit) {
  auto bits = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  struct Radii {
    float rx, ry;
  };
  const Radii radii[] = {{2, 1},        {1, 2},        {3, 3},        {FLT_MAX, 1},
                         {1, INFINITY}, {INFINITY, 1}, {1e-5f, 1e5f}, {NAN, 1}};
  const UT_Point axes[] = {{1, 0}, {5, -0.0f}, {0, 1}, {-2, 0}, {0, -3}};
  const UT_Point others[] = {{1, 1}, {-1, 0.25f}, {0.5f, -2}, {0, 1}};
  const float turns[] = {0.0f, -0.0f, 1.5707964f, 4.712389f};
  for (const Radii& r : radii)
    for (const UT_Point& axis : axes)
      for (const UT_Point& other : others)
        for (float rotation : turns) {
          SCOPED_TRACE(testing::Message()
                       << "radii " << r.rx << "," << r.ry << " axis " << axis.x << "," << axis.y
                       << " other " << other.x << "," << other.y << " turned " << rotation);
          float t0 = -1, t1 = -1;
          DID_EllipseArcAngles(axis, other, rotation, r.rx, r.ry, &t0, &t1);
          if (!(r.rx >= 0.00001f && r.ry >= 0.00001f) || (axis.x == other.x && axis.y == other.y))
            continue;
          EXPECT_EQ(bits(t0), bits(LibraryEllipseAngle(axis, rotation, r.rx, r.ry)));
          EXPECT_EQ(bits(t1), bits(LibraryEllipseAngle(other, rotation, r.rx, r.ry)));
          DID_EllipseArcAngles(other, axis, rotation, r.rx, r.ry, &t0, &t1);
          EXPECT_EQ(bits(t0), bits(LibraryEllipseAngle(other, rotation, r.rx, r.ry)));
          EXPECT_EQ(bits(t1), bits(LibraryEllipseAngle(axis, rotation, r.rx, r.ry)));
          float t = -1;
          DID_EllipseAngle(axis, rotation, r.rx, r.ry, &t);
          EXPECT_EQ(bits(t), bits(r.rx > 0.00001f && r.ry > 0.00001f
                                      ? LibraryEllipseAngle(axis, rotation, r.rx, r.ry)
                                      : 0.0f));
        }
}

TEST(TessellateArc, FullEllipseHasTwentyFourTablePointsOnTheCurve) {
  const Ellipse e{5, -2, 4, 2, 0.7f};
  const UT_Point v = {1, 1};
  UT_Point pts[DID_ARC_POINTS_MAX];
  int n = 0;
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
    int closure, extra;
  } cases[] = {{OB_ARC_OPEN, 0}, {OB_ARC_PIE, 2}, {OB_ARC_CHORD, 1}, {7, 0}};
  for (const Case& c : cases) {
    UT_Point pts[DID_ARC_POINTS_MAX];
    int n = 0;
    ASSERT_EQ(DID_TessellateArc({0, 0}, e.rx, e.ry, &s, &t, 0, c.closure, 0, pts, &n, &shift), 1);
    // Quarter arc in 15-degree steps: the two exact ends and 6 table points.
    ASSERT_EQ(n, 8 + c.extra) << c.closure;
    EXPECT_FLOAT_EQ(pts[0].x, 110);
    EXPECT_FLOAT_EQ(pts[0].y, 20);
    EXPECT_NEAR(pts[7].x, 10, 1e-4);
    EXPECT_NEAR(pts[7].y, 70, 1e-4);
    if (c.closure == OB_ARC_PIE) {
      EXPECT_FLOAT_EQ(pts[8].x, 10);
      EXPECT_FLOAT_EQ(pts[8].y, 20);
    }
    if (c.extra) {
      EXPECT_EQ(pts[n - 1].x, pts[0].x);
    }
  }
}

TEST(TessellateArc, AFullTurnPieRunsFromItsStartAndBackThroughTheCentre) {
  // Ends at one place, up from the centre: the whole turn from there, then
  // the radius to the centre and back to the start. A chord of a full turn
  // has no such line.
  const Ellipse e{5, -2, 4, 2, 0.7f};
  const UT_Point up{-std::sin(e.rot), std::cos(e.rot)};  // the second axis
  for (int closure : {OB_ARC_PIE, OB_ARC_CHORD}) {
    SCOPED_TRACE(closure);
    UT_Point pts[DID_ARC_POINTS_MAX];
    int n = 0;
    ASSERT_EQ(
        DID_TessellateArc({e.cx, e.cy}, e.rx, e.ry, &up, &up, e.rot, closure, -1, pts, &n, nullptr),
        1);
    for (int i = 0; i < n; ++i) {
      if (closure == OB_ARC_CHORD || i != n - 2) {
        EXPECT_LT(e.Off(pts[i]), 1e-4) << i;
      }
    }
    const UT_Point first = closure == OB_ARC_PIE ? UT_Point{e.cx + e.ry * up.x, e.cy + e.ry * up.y}
                                                 : UT_Point{e.cx + e.rx * std::cos(e.rot),
                                                            e.cy + e.rx * std::sin(e.rot)};
    EXPECT_NEAR(pts[0].x, first.x, 1e-4);
    EXPECT_NEAR(pts[0].y, first.y, 1e-4);
    EXPECT_EQ(n, closure == OB_ARC_PIE ? 28 : 27);
    if (closure == OB_ARC_PIE) {
      EXPECT_FLOAT_EQ(pts[n - 2].x, e.cx);
      EXPECT_FLOAT_EQ(pts[n - 2].y, e.cy);
    }
    EXPECT_EQ(pts[n - 1].x, pts[0].x);
    EXPECT_EQ(pts[n - 1].y, pts[0].y);
  }
}

TEST(ConicAngleStep, FollowsTheDeviceSizeOfTheCurve) {
  struct Case {
    float diameter;
    int step;
  } cases[] = {{2, 90}, {3, 45}, {4, 30}, {7, 15},  {10, 15}, {12, 10},
               {30, 5}, {45, 4}, {90, 2}, {180, 1}, {200, 1}, {1e30f, 1}};
  for (const Case& c : cases) {
    UT_Transform t;
    UT_MakeTransform({50, 50}, c.diameter / 2, c.diameter / 2, 0, &t);
    EXPECT_EQ(DID_ConicAngleStep(&t), c.step) << c.diameter;
  }
  const UT_Transform nan{NAN, 0, 0, NAN, 0, 0};
  EXPECT_EQ(DID_ConicAngleStep(&nan), 90);
}

TEST(ArcBounds, StartsAtCentreOrFirstPoint) {
  float box[4];
  ASSERT_EQ(DID_ArcBounds({0, 0}, 1, 1, {1, 0}, {-1, 0}, 0, 0, -1, box), 1);
  EXPECT_NEAR(box[0], -1, 1e-6);
  EXPECT_NEAR(box[1], 0, 1e-6);
  EXPECT_NEAR(box[2], 1, 1e-6);
  EXPECT_NEAR(box[3], 1, 1e-6);
  ASSERT_EQ(DID_ArcBounds({5, 5}, 1, 1, {0, 1}, {-1, 0}, 0, 1, -1, box), 1);
  EXPECT_NEAR(box[0], 4, 1e-6);
  EXPECT_NEAR(box[1], 5, 1e-6);
  EXPECT_NEAR(box[2], 5, 1e-6);
  EXPECT_NEAR(box[3], 6, 1e-6);
}

// The box of an arc's polygon from `origin`, taken point by point with
// std::min and std::max.
void PolygonBox(UT_Point origin, const UT_Point* pts, int n, float* want) {
  const float start[4] = {origin.x, origin.y, origin.x, origin.y};
  std::copy(start, start + 4, want);
  for (int i = 0; i < n; ++i) {
    want[0] = std::min(want[0], pts[i].x);
    want[1] = std::min(want[1], pts[i].y);
    want[2] = std::max(want[2], pts[i].x);
    want[3] = std::max(want[3], pts[i].y);
  }
}

// The box is found without the polygon, from the arc's angles and two
// coordinates at a time: it must be the box of the arc's polygon taken point
// by point with std::min and std::max, to the bit (signed zeros included),
// for circles and ellipses of every size, turn, sweep and flattening step,
// with and without the centre, full turns and null end vectors among them.
TEST(ArcBounds, EqualsTheBoxOfTheArcsPolygon) {
  uint32_t seed = 67;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / float(1 << 24);
  };
  for (int k = 0; k < 40000; ++k) {
    // Every seventh arc about a signed zero, with ends that map onto it.
    const bool zero = k % 7 == 3;
    const UT_Point centre = zero ? UT_Point{k % 2 ? -0.0f : 0.0f, k % 3 ? 0.0f : -0.0f}
                                 : UT_Point{next(-500, 500), next(-500, 500)};
    const float rx = zero ? 1.0f : next(0.5f, 300), ry = k % 3 ? next(0.5f, 300) : rx;
    const float a0 = next(0, 6.3f), a1 = k % 11 == 5 ? a0 : next(0, 6.3f);
    UT_Point start{std::cos(a0), std::sin(a0)}, end{std::cos(a1), std::sin(a1)};
    if (zero) start = {1, 0}, end = {0, -1};
    if (k % 13 == 6) start = {0, 0};
    const float rotation = k % 2 ? next(0, 6.3f) : 0;
    const float tolerance = k % 4 == 0 ? -1.0f : next(1, 40);
    const int centreIn = k % 5 == 0 || zero;
    SCOPED_TRACE(k);
    // Every seventeenth arc with a value at the edge: not finite, zero,
    // huge or tiny.
    UT_Point centreOf = centre;
    float radiusX = rx, radiusY = ry, turn = rotation;
    if (k % 17 == 9) {
      const float specials[] = {NAN, -NAN, INFINITY, -INFINITY, -0.0f, 1e30f, 1e-30f, 3e38f};
      const float special = specials[(k / 17) % std::size(specials)];
      float* slots[] = {&centreOf.x, &centreOf.y, &radiusX, &radiusY, &turn};
      *slots[(k / 17 / std::size(specials)) % std::size(slots)] = special;
    }
    UT_Point pts[DID_ARC_POINTS_MAX];
    int n = 0;
    const int made = DID_TessellateArc(centreOf, radiusX, radiusY, &start, &end, turn, OB_ARC_OPEN,
                                       tolerance, pts, &n, nullptr);
    float box[4];
    ASSERT_EQ(DID_ArcBounds(centreOf, radiusX, radiusY, start, end, turn, centreIn, tolerance, box),
              made);
    if (!made) continue;
    float want[4];
    PolygonBox(centreIn ? centreOf : pts[0], pts, n, want);
    ASSERT_EQ(std::memcmp(box, want, sizeof box), 0)
        << box[0] << " " << box[1] << " " << box[2] << " " << box[3];
  }
}

// Whole turns without a turn of the axes take their box from the quarter
// turns alone; about signed zeros and with edges that land on zero it is
// still the polygon's box to the bit.
TEST(ArcBounds, WholeTurnsAlongTheAxesEqualThePolygonsBox) {
  const float radii[][2] = {{1, 1}, {2, 0.5f}, {1e-30f, 7}, {3e38f, 3e38f}};
  for (const auto& r : radii) {
    const float places[] = {0.0f, -0.0f, r[0], -r[0], r[1], -r[1], 1e30f};
    for (float x : places) {
      for (float y : places) {
        for (float rotation : {0.0f, -0.0f}) {
          for (int centreIn : {0, 1}) {
            const UT_Point centre{x, y}, start{r[0], 0}, end{r[0], 0.000001f};
            UT_Point pts[DID_ARC_POINTS_MAX];
            int n = 0;
            ASSERT_EQ(DID_TessellateArc(centre, r[0], r[1], &start, &end, rotation, OB_ARC_OPEN,
                                        -1.0f, pts, &n, nullptr),
                      1);
            float want[4];
            PolygonBox(centreIn ? centre : pts[0], pts, n, want);
            float box[4];
            ASSERT_EQ(DID_ArcBounds(centre, r[0], r[1], start, end, rotation, centreIn, -1.0f, box),
                      1);
            ASSERT_EQ(std::memcmp(box, want, sizeof box), 0)
                << x << "," << y << " " << r[0] << "x" << r[1] << ": " << box[0] << " " << box[1]
                << " " << box[2] << " " << box[3];
          }
        }
      }
    }
  }
}

UT_Point BezierAt(const DID_Cubic& c, double t) {
  const double u = 1 - t;
  const double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
  double x = 0, y = 0;
  for (int i = 0; i < 4; ++i) x += w[i] * c.p[i].x, y += w[i] * c.p[i].y;
  return {static_cast<float>(x), static_cast<float>(y)};
}

double DistanceToPolyline(UT_Point p, const UT_Point* pts, int n) {
  double best = 1e300;
  for (int i = 0; i + 1 < n; ++i) {
    const double vx = pts[i + 1].x - pts[i].x, vy = pts[i + 1].y - pts[i].y;
    const double wx = p.x - pts[i].x, wy = p.y - pts[i].y;
    const double vv = vx * vx + vy * vy;
    double t = vv > 0 ? (wx * vx + wy * vy) / vv : 0;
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

// Controls whose distance from the chord is exactly the tolerance, away
// from both axes (3 and 4 from their foot, 5 in all): flat at that
// tolerance, subdivided at the next float below it.
TEST(FlattenBeziers, ADistanceOfExactlyTheToleranceIsFlat) {
  const DID_Cubic c{{{0, 0}, {1, 7}, {1, 7}, {8, 6}}};
  const UT_Point* pts = nullptr;
  int n = 0, line = 0;
  ASSERT_EQ(DID_FlattenBeziers(&c, 5.0f, nullptr, &pts, &n, &line), 1);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(DID_FlattenBeziers(&c, std::nextafter(5.0f, 0.0f), nullptr, &pts, &n, &line), 1);
  EXPECT_GT(n, 2);
}

TEST(FlattenBeziers, TransformIsAppliedFirst) {
  const DID_Cubic c{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
  const UT_Transform t{10, 0, 0, -10, 5, 5};
  const UT_Point* pts = nullptr;
  int n = 0;
  ASSERT_EQ(DID_FlattenBeziers(&c, 0.01f, &t, &pts, &n, nullptr), 1);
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
  EXPECT_GT(n, DID_FLATTEN_POINTS_MAX / 4);
  // The list runs the whole way, every vertex on the curve's hull side.
  EXPECT_EQ(pts[n - 1].x, 1e6f);
  EXPECT_EQ(pts[n - 1].y, 0);
  double maxGap = 0;
  for (int i = 0; i + 1 < n; ++i)
    maxGap = std::max<double>(maxGap, std::hypot(pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y));
  EXPECT_LT(maxGap, 1e6 / 50);

  const DID_Cubic bad{{{0, 0}, {NAN, 1}, {1, 1}, {1, 0}}};
  EXPECT_EQ(DID_FlattenBeziers(&bad, 0, nullptr, &pts, &n, nullptr), 0);
  EXPECT_EQ(n, 0);
}

// Without a tolerance the flattening takes its own from the cubic's size,
// found without the library's fmin and fmax: the points must be those of
// the tolerance DID_CubicTolerance gives, passed in, for cubics of every
// size, with equal coordinates and zeros of both signs.
TEST(FlattenBeziers, OwnToleranceIsTheCubicTolerance) {
  uint32_t seed = 1967;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / float(1 << 24);
  };
  const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-6f, 3e5f};
  for (int k = 0; k < 20000; ++k) {
    const float scale = k % 3 == 0 ? 1e-3f : k % 3 == 1 ? 1.0f : 1e4f;
    DID_Cubic c;
    for (int i = 0; i < 4; ++i) {
      c.p[i].x = k % 5 == 0 ? special[(k + i) % 6] : scale * next(-100, 100);
      c.p[i].y = k % 7 == 0 ? special[(k / 7 + 2 * i) % 6] : scale * next(-100, 100);
    }
    if (k % 11 == 0) c.p[2] = c.p[1];
    const UT_Point* pts = nullptr;
    int n = 0;
    ASSERT_EQ(DID_FlattenBeziers(&c, 0.0f, nullptr, &pts, &n, nullptr), 1);
    const std::vector<UT_Point> own(pts, pts + n);
    ASSERT_EQ(DID_FlattenBeziers(&c, DID_CubicTolerance(&c), nullptr, &pts, &n, nullptr), 1);
    ASSERT_EQ(static_cast<size_t>(n), own.size()) << k;
    ASSERT_EQ(std::memcmp(pts, own.data(), own.size() * sizeof(UT_Point)), 0) << k;
  }
}

TEST(FlattenedBezierBounds, EqualTheBoxOfTheFlattenedPointsToTheBit) {
  // A box taken over earlier curves, then over each cubic's points in order:
  // the ordinary case, a bulge, a signed zero met after its equal, one
  // refined past the buffer (flattened again, coarser), the chord of a tiny
  // tolerance, a signed zero met inside the curve before its end's.
  const struct {
    DID_Cubic cubic;
    float tolerance;
  } cases[] = {
      {{{{10, 20}, {60, 110}, {130, 110}, {180, 20}}}, 0.0f},
      {{{{0.0f, 5}, {-40, -30}, {90, 70}, {-0.0f, 5}}}, 0.0f},
      {{{{-0.0f, 0}, {0.0f, 3}, {0.0f, 6}, {0.0f, 9}}}, 0.0f},
      {{{{0, 0}, {0, 1e6f}, {1e6f, 1e6f}, {1e6f, 0}}}, 0.001f},
      {{{{1, 1}, {-20, 0}, {30, 4}, {10, 0}}}, 0.000001f},
      // x touches +0 at the split point, before the end's -0.
      {{{{3, 0}, {-2, 10}, {1, 20}, {-0.0f, 30}}}, 0.0f},
  };
  for (const float start : {FLT_MAX, 0.0f}) {
    for (const auto& c : cases) {
      float expected[4] = {start, start, start == FLT_MAX ? -FLT_MAX : start,
                           start == FLT_MAX ? -FLT_MAX : start};
      float box[4];
      std::copy(expected, expected + 4, box);
      const UT_Point* pts = nullptr;
      int n = 0;
      ASSERT_EQ(DID_FlattenBeziers(&c.cubic, c.tolerance, nullptr, &pts, &n, nullptr), 1);
      for (int i = 0; i < n; ++i) {
        expected[0] = std::min(expected[0], pts[i].x);
        expected[1] = std::min(expected[1], pts[i].y);
        expected[2] = std::max(expected[2], pts[i].x);
        expected[3] = std::max(expected[3], pts[i].y);
      }
      ASSERT_EQ(DID_FlattenedBezierBounds(&c.cubic, c.tolerance, box), 1);
      EXPECT_EQ(std::memcmp(box, expected, sizeof box), 0)
          << box[0] << " " << box[1] << " " << box[2] << " " << box[3];
    }
  }
  const DID_Cubic bad{{{0, 0}, {NAN, 1}, {1, 1}, {1, 0}}};
  float box[4] = {1, 2, 3, 4};
  EXPECT_EQ(DID_FlattenedBezierBounds(&bad, 0.0f, box), 0);
  EXPECT_EQ(box[0], 1);
  EXPECT_EQ(box[3], 4);
  EXPECT_EQ(DID_FlattenedBezierBounds(nullptr, 0.0f, box), 0);
}

// The box skips the pieces that cannot widen it; it must still be the box
// of the flattened points to the bit. Random curves of every size and shape
// (arches, S-bends, loops, cusps, lines), on grids that put coordinates on
// both signed zeros, from start boxes that touch the curve or hold it.
TEST(FlattenedBezierBounds, RandomCurvesMatchTheFlattenedPoints) {
  std::mt19937 random(85);
  const float scales[] = {1e-4f, 0.01f, 1.0f, 37.0f, 3000.0f, 1e7f, 1e30f};
  for (int round = 0; round < 40000; ++round) {
    const float scale = scales[random() % std::size(scales)];
    const int grid = 1 + static_cast<int>(random() % 12);
    DID_Cubic cubic;
    for (UT_Point& p : cubic.p) {
      const auto coordinate = [&] {
        const int k = static_cast<int>(random() % (2 * grid + 1)) - grid;
        if (k == 0) return random() % 2 ? -0.0f : 0.0f;
        return scale * static_cast<float>(k) / static_cast<float>(grid);
      };
      p = {coordinate(), coordinate()};
    }
    const float tolerance = random() % 8 ? 0.0f : scale * 0.001f * (1 + random() % 50);
    float start[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    if (random() % 3 == 0) {
      const float x = cubic.p[random() % 4].x, y = cubic.p[random() % 4].y;
      const float zero = random() % 2 ? -0.0f : 0.0f;
      start[0] = start[2] = x == 0 ? zero : x;
      start[1] = start[3] = y == 0 ? zero : y;
    }
    float expected[4];
    std::copy(start, start + 4, expected);
    const UT_Point* pts = nullptr;
    int n = 0;
    ASSERT_EQ(DID_FlattenBeziers(&cubic, tolerance, nullptr, &pts, &n, nullptr), 1) << round;
    for (int i = 0; i < n; ++i) {
      expected[0] = std::min(expected[0], pts[i].x);
      expected[1] = std::min(expected[1], pts[i].y);
      expected[2] = std::max(expected[2], pts[i].x);
      expected[3] = std::max(expected[3], pts[i].y);
    }
    float box[4];
    std::copy(start, start + 4, box);
    ASSERT_EQ(DID_FlattenedBezierBounds(&cubic, tolerance, box), 1) << round;
    ASSERT_EQ(std::memcmp(box, expected, sizeof box), 0)
        << round << ": " << box[0] << " " << box[1] << " " << box[2] << " " << box[3] << " / "
        << expected[0] << " " << expected[1] << " " << expected[2] << " " << expected[3];
  }
}

TEST(VectorAngleDegrees, ReportsTheSlantRoundedToHundredths) {
  struct Case {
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
