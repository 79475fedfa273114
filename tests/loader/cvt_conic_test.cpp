// Conic elements to arcs and back.
#include "loader/cvt_conic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "cgmgen/cgmw_tables.h"
#include "geom/curve.h"
#include "loader/cvt_text.h"

namespace {

CGM_Point R(double x, double y) {
  CGM_Point p;
  p.x.r = x;
  p.y.r = y;
  return p;
}

CGM_Point I(int x, int y) {
  CGM_Point p{};
  p.x.i = x;
  p.y.i = y;
  return p;
}

// The parametric angle of a point on a circular arc.
double AngleOf(const OB_ArcGeometry& a, const OB_Point& p) {
  double t = std::atan2(p.y - a.centre.y, p.x - a.centre.x);
  return t < 0 ? t + 2 * M_PI : t;
}

TEST(Conics, ThreePointArcs) {
  OB_ArcGeometry a{};
  ASSERT_EQ(CVT_Arc3PointToConic(&a, {1, 0}, {0, 1}, {-1, 0}), 0);
  EXPECT_NEAR(a.centre.x, 0, 1e-6);
  EXPECT_NEAR(a.centre.y, 0, 1e-6);
  EXPECT_NEAR(a.radius1, 1, 1e-6);
  EXPECT_NEAR(a.start.x, 1, 1e-5);
  EXPECT_NEAR(a.end.x, -1, 1e-5);
  OB_ArcGeometry b{};
  ASSERT_EQ(CVT_Arc3PointToConic(&b, {-1, 0}, {0, 1}, {1, 0}), 0);
  EXPECT_NEAR(b.start.x, 1, 1e-5);
  EXPECT_NEAR(b.end.x, -1, 1e-5);
  OB_ArcGeometry c{};
  EXPECT_EQ(CVT_Arc3PointToConic(&c, {0, 0}, {1, 1}, {2, 2}), 2);
  EXPECT_EQ(CVT_Arc3PointToConic(&c, {1, 0}, {0, 1}, {1, 0}), 2);
  RTI_Arc3PointClose element{R(1, 0), R(0, 1), R(-1, 0), 1};
  OB_ArcGeometry d{};
  ASSERT_EQ(CVT_CgmArc3PointClose2Conic(&d, &element, 1, 0, 1, nullptr), 0);
  EXPECT_EQ(d.closure, OB_ARC_CHORD);
}

TEST(Conics, CentreArcsFollowAFlippedAxis) {
  // Counter-clockwise from 0 to 90 degrees; the y flip mirrors it to the
  // quarter from -90 to 0, which runs counter-clockwise from (0, -10) to (10, 0).
  RTI_ArcCentre element{I(0, 0), I(10, 0), I(0, 10), {}};
  element.radius.i = 10;
  UT_Transform flip{1, 0, 0, -1, 0, 0};
  OB_ArcGeometry a{};
  ASSERT_EQ(CVT_CgmArcCentre2Conic(&a, &element, 0, 0, 1, &flip), 0);
  EXPECT_NEAR(a.start.x, 0, 1e-4);
  EXPECT_NEAR(a.start.y, -10, 1e-4);
  EXPECT_NEAR(a.end.x, 10, 1e-4);
  EXPECT_NEAR(a.end.y, 0, 1e-4);
  double sweep = AngleOf(a, a.end) - AngleOf(a, a.start);
  if (sweep < 0) sweep += 2 * M_PI;
  EXPECT_NEAR(sweep, M_PI / 2, 1e-4);  // the quarter, not the three quarters
  // The reversed arc with the same vectors runs clockwise, the other three
  // quarters; under the flip that is the counter-clockwise arc from (10, 0)
  // to (0, -10), written back as an arc by centre that draws the same.
  OB_ArcGeometry r{};
  ASSERT_EQ(CVT_CgmArcCentreReversed2Conic(&r, &element, 0, 0, 1, &flip), 0);
  EXPECT_EQ(r.closure, OB_ARC_OPEN);
  EXPECT_NEAR(r.start.x, 10, 1e-4);
  EXPECT_NEAR(r.start.y, 0, 1e-4);
  EXPECT_NEAR(r.end.x, 0, 1e-4);
  EXPECT_NEAR(r.end.y, -10, 1e-4);
  int written = 0;
  ASSERT_EQ(CVT_ConicElementCode(&r, &written), 0);
  EXPECT_EQ(written, CGM_E_ARCCTR);
  // Equal vectors closed by a chord: the full turn, a closed circle, written
  // back as CIRCLE.
  RTI_ArcCentreClose closed{I(0, 0), I(5, 5), I(5, 5), {}, 1};
  closed.radius.i = 3;
  OB_ArcGeometry b{};
  ASSERT_EQ(CVT_CgmArcCentreClose2Conic(&b, &closed, 0, 0, 1, nullptr), 0);
  EXPECT_EQ(b.closure, OB_ARC_CLOSED);
  int code = 0;
  ASSERT_EQ(CVT_ConicElementCode(&b, &code), 0);
  EXPECT_EQ(code, CGM_E_CIRCLE);
  // Closed as a pie it keeps its closure and its ends where the vectors
  // point, and is written back as the closed arc, radius and all.
  closed.closeType = 0;
  ASSERT_EQ(CVT_CgmArcCentreClose2Conic(&b, &closed, 0, 0, 1, nullptr), 0);
  EXPECT_EQ(b.closure, OB_ARC_PIE);
  EXPECT_NEAR(b.start.x, 3 / std::sqrt(2.0), 1e-5);
  EXPECT_NEAR(b.start.y, 3 / std::sqrt(2.0), 1e-5);
  EXPECT_EQ(b.end.x, b.start.x);
  EXPECT_EQ(b.end.y, b.start.y);
  ASSERT_EQ(CVT_ConicElementCode(&b, &code), 0);
  EXPECT_EQ(code, CGM_E_ARCCTRCLOSE);
  closed.radius.i = 0;
  EXPECT_EQ(CVT_CgmArcCentreClose2Conic(&b, &closed, 0, 0, 1, nullptr), 2);
  EXPECT_EQ(b.closure, OB_ARC_PIE);
  RTI_Circle circle{I(1, 1), {}};
  EXPECT_EQ(CVT_CgmCircle2Conic(&b, &circle, 0, 0, 1, nullptr), 2);
  circle.radius.i = 4;
  ASSERT_EQ(CVT_CgmCircle2Conic(&b, &circle, 0, 0, 1, nullptr), 0);
  EXPECT_EQ(b.closure, OB_ARC_CLOSED);
}

// The end points of a conic as worked out with the library's sine and
// cosine of the end angles.
void LibraryEndPoints(OB_ArcGeometry* c) {
  float t0 = 0, t1 = 0;
  if (std::fabs(c->start.x - c->end.x) > 0.0001f || std::fabs(c->start.y - c->end.y) > 0.0001f)
    DID_EllipseArcAngles({c->start.x, c->start.y}, {c->end.x, c->end.y}, c->rotation, c->radius1,
                         c->radius2, &t0, &t1);
  const double cr = c->rotation == 0.0f ? 1.0 : std::cos(c->rotation);
  const double sr = c->rotation == 0.0f ? c->rotation : std::sin(c->rotation);
  auto at = [c, cr, sr](double t) {
    const double ct = std::cos(t), st = std::sin(t);
    return OB_Point{static_cast<float>(c->centre.x + c->radius1 * ct * cr - c->radius2 * st * sr),
                    static_cast<float>(c->centre.y + c->radius1 * ct * sr + c->radius2 * st * cr),
                    c->centre.flags};
  };
  c->start = at(t0);
  c->end = at(t1);
}

// End points come from a near sine and cosine where their rounding to
// floats is certain: the same points as the library's, for circles and
// ellipses large and small, near the origin and far from it, turned or not.
TEST(Conics, EndPointsEqualTheLibrarysToTheBit) {
  uint32_t seed = 67;
  auto next = [&seed](double lo, double hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<double>(seed >> 8) / double(1 << 24);
  };
  auto bits = [](const OB_Point& p) {
    uint64_t b;
    std::memcpy(&b, &p, sizeof b);
    return b;
  };
  for (int k = 0; k < 200000; ++k) {
    OB_ArcGeometry c{};
    const double reach = std::pow(10.0, next(-2, 6));
    c.centre = {static_cast<float>(next(-reach, reach)), static_cast<float>(next(-reach, reach)),
                0};
    if (k % 9 == 0) c.centre.x = 0;
    c.radius1 = static_cast<float>(std::pow(10.0, next(-3, 5)));
    c.radius2 = k % 2 ? c.radius1 : static_cast<float>(c.radius1 * next(0.05, 3));
    c.rotation = k % 3 ? 0.0f : static_cast<float>(next(0, 2 * M_PI));
    const double a = next(0, 2 * M_PI), b = next(0, 2 * M_PI), length = next(0.1, 100);
    c.start = {static_cast<float>(length * std::cos(a)), static_cast<float>(length * std::sin(a)),
               0};
    c.end = {static_cast<float>(length * std::cos(b)), static_cast<float>(length * std::sin(b)), 0};
    if (k % 13 == 0) c.end = c.start;
    if (k % 17 == 0) c.start = {1, 0, 0};
    OB_ArcGeometry want = c;
    LibraryEndPoints(&want);
    CVT_SetConicEndPoints(&c);
    ASSERT_EQ(bits(c.start), bits(want.start)) << k;
    ASSERT_EQ(bits(c.end), bits(want.end)) << k;
  }
}

// The same values to the bit, but for which of two NaNs that meet in a sum
// or product is the result: the processor gives the one that the compiler
// put first, which even the library's debug and optimised builds of
// CVT_ImportPoint choose differently.
bool SameValues(const OB_ArcGeometry& a, const OB_ArcGeometry& b) {
  const auto same = [](float x, float y) {
    return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
  };
  const auto samePoint = [&](const OB_Point& p, const OB_Point& q) {
    return same(p.x, q.x) && same(p.y, q.y) && p.flags == q.flags;
  };
  return a.closure == b.closure && samePoint(a.centre, b.centre) && same(a.radius1, b.radius1) &&
         same(a.radius2, b.radius2) && same(a.rotation, b.rotation) &&
         samePoint(a.start, b.start) && samePoint(a.end, b.end);
}

// A conic element through a transform and scaling is the conic of its
// points as CVT_ImportPoint imports each (given as reals, without either):
// the same values, for reals and integers, large and small, zeros,
// infinities and NaNs. A transform that turns the plane over runs an arc by
// centre the other way, as the exchanged vectors do.
TEST(Conics, ElementsArcsOfTheirImportedPoints) {
  uint32_t seed = 2026;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * next() / double(1 << 24); };
  const double specials[] = {0.0,   -0.0,    INFINITY, -INFINITY, NAN,        -NAN,
                             1e300, -1e-300, 3.4e38,   1e-45,     16777217.0, 0.1};
  auto value = [&](double reach) {
    if (next() % 16 == 0) return specials[next() % std::size(specials)];
    return uniform(-reach, reach);
  };
  for (int k = 0; k < 60000; ++k) {
    const int realVdc = k % 2, scaleFlag = (k / 2) % 3 == 0 ? 0 : 1;
    const double reach = std::pow(10.0, uniform(-1, 7));
    const double scale = next() % 8 == 0 ? value(10) : uniform(0.001, 3);
    UT_Transform t{1, 0, 0, 1, 0, 0};
    if (k % 5) {
      const float turn = static_cast<float>(uniform(0, 7)),
                  size = static_cast<float>(uniform(0.1, 9));
      t = {size * std::cos(turn),
           size * std::sin(turn),
           -size * std::sin(turn),
           size * std::cos(turn),
           static_cast<float>(uniform(-reach, reach)),
           static_cast<float>(uniform(-reach, reach))};
      if (k % 7 == 0) t.b = -t.b, t.d = -t.d;  // turned over
      if (k % 11 == 0) (&t.a)[next() % 6] = static_cast<float>(value(1e3));
    }
    CGM_Point points[5];
    for (CGM_Point& p : points) {
      if (realVdc) {
        p = R(value(reach), value(reach));
        if (k % 3 == 0) p.y = points[0].y;  // points on an axis of another
      } else {
        const auto whole = [&] {
          return static_cast<int>(next() % 64 == 0 ? (next() % 2 ? INT32_MAX : INT32_MIN)
                                                   : static_cast<int>(uniform(-reach, reach)));
        };
        p = I(whole(), whole());
      }
    }
    CGM_Point imported[5];
    for (int i = 0; i < 5; ++i) {
      const OB_Point p = CVT_ImportPoint(&points[i], realVdc, scaleFlag, scale, &t);
      imported[i] = R(p.x, p.y);
    }
    const bool turnedOver = static_cast<double>(t.a) * t.d - static_cast<double>(t.b) * t.c < 0;
    CGM_VdcValue radius{};
    if (realVdc)
      radius.r = value(reach);
    else
      radius.i = static_cast<int>(uniform(-100, reach));
    CGM_VdcValue importedRadius{};
    importedRadius.r = CVT_ImportLength(&radius, realVdc, scaleFlag, scale);
    const auto check = [&](const char* what, auto convert, auto element, auto want) {
      OB_ArcGeometry a{}, b{};
      const int got = convert(&a, &element, realVdc, scaleFlag, scale, &t);
      ASSERT_EQ(got, convert(&b, &want, 1, 0, 1.0, nullptr)) << what << " " << k;
      ASSERT_TRUE(SameValues(a, b)) << what << " " << k;
    };
    check("elliptical arc", CVT_CgmEllipticalArc2Conic,
          RTI_EllipticalArc{points[0], points[1], points[2], points[3], points[4]},
          RTI_EllipticalArc{imported[0], imported[1], imported[2], imported[3], imported[4]});
    check("ellipse", CVT_CgmEllipse2Conic, RTI_ThreePoints{points[0], points[1], points[2]},
          RTI_ThreePoints{imported[0], imported[1], imported[2]});
    check("three points", CVT_CgmArc3Point2Conic, RTI_ThreePoints{points[0], points[1], points[2]},
          RTI_ThreePoints{imported[0], imported[1], imported[2]});
    const int vectors[2] = {turnedOver ? 2 : 1, turnedOver ? 1 : 2};
    check("arc by centre", CVT_CgmArcCentre2Conic,
          RTI_ArcCentre{points[0], points[1], points[2], radius},
          RTI_ArcCentre{imported[0], imported[vectors[0]], imported[vectors[1]], importedRadius});
  }
}

TEST(Conics, Ellipses) {
  RTI_ThreePoints e{R(0, 0), R(4, 0), R(0, 2)};
  OB_ArcGeometry a{};
  ASSERT_EQ(CVT_CgmEllipse2Conic(&a, &e, 1, 1, 0.5, nullptr), 0);
  // Axes of 2 and 1 (in either order, the rotation says which lies along x).
  EXPECT_NEAR(a.radius1 * a.radius2, 2, 1e-5);
  EXPECT_NEAR(a.radius1 + a.radius2, 3, 1e-5);
  float along = a.radius1 * std::cos(a.rotation);
  EXPECT_NEAR(std::fabs(along) + std::fabs(a.radius2 * std::sin(a.rotation)), 2, 1e-5);
  EXPECT_NEAR(a.start.x, a.end.x, 1e-6);
  EXPECT_NEAR(a.start.y, a.end.y, 1e-6);
  // A closed curve by its closure: it stays an ELLIPSE when written back
  // even with end points moved apart.
  EXPECT_EQ(a.closure, OB_ARC_CLOSED);
  a.end.x += 1;
  int code = 0;
  ASSERT_EQ(CVT_ConicElementCode(&a, &code), 0);
  EXPECT_EQ(code, CGM_E_ELLIPSE);
  RTI_ThreePoints flat{R(0, 0), R(0.00001, 0.00001), R(0, 2)};
  EXPECT_EQ(CVT_CgmEllipse2Conic(&a, &flat, 1, 0, 1, nullptr), 2);
  // Second diameter clockwise from the first: start and end exchange.
  RTI_EllipticalArc cw{R(0, 0), R(4, 0), R(0, -2), R(4, 0), R(0, -2)};
  RTI_EllipticalArc ccw{R(0, 0), R(4, 0), R(0, 2), R(4, 0), R(0, 2)};
  OB_ArcGeometry b{}, c{};
  ASSERT_EQ(CVT_CgmEllipticalArc2Conic(&b, &cw, 1, 0, 1, nullptr), 0);
  ASSERT_EQ(CVT_CgmEllipticalArc2Conic(&c, &ccw, 1, 0, 1, nullptr), 0);
  EXPECT_NEAR(b.start.y, -2, 1e-4);
  EXPECT_NEAR(b.end.x, 4, 1e-4);
  EXPECT_NEAR(c.start.x, 4, 1e-4);
  EXPECT_NEAR(c.end.y, 2, 1e-4);
}

// Second diameter a hair short of and a hair past the half turn from the
// first (nearly opposite, a flat ellipse): only past it do start and end
// exchange, so the two arcs run between the same ends the other way round.
TEST(Conics, DiametersNearlyOppositeExchangeEndsOnlyPastTheHalfTurn) {
  RTI_EllipticalArc shortOf{R(0, 0), R(4, 0), R(-4, 0.0001), R(1, 0), R(-1, 0)};
  RTI_EllipticalArc past{R(0, 0), R(4, 0), R(-4, -0.0001), R(1, 0), R(-1, 0)};
  OB_ArcGeometry a{}, b{};
  ASSERT_EQ(CVT_CgmEllipticalArc2Conic(&a, &shortOf, 1, 0, 1, nullptr), 0);
  ASSERT_EQ(CVT_CgmEllipticalArc2Conic(&b, &past, 1, 0, 1, nullptr), 0);
  EXPECT_GT(std::fabs(a.start.x - a.end.x), 4);
  EXPECT_NEAR(a.start.x, b.end.x, 1e-3);
  EXPECT_NEAR(a.end.x, b.start.x, 1e-3);
}

TEST(Conics, ExportChoosesTheElementAndRounds) {
  OB_ArcGeometry a{};
  a.centre = {2.5f, -2.5f, 0};
  a.radius1 = a.radius2 = 1;
  a.start = a.end = {3.5f, -2.5f, 0};
  const void* record = nullptr;
  int code = 0;
  ASSERT_EQ(CVT_Conic2CgmElement(&record, &code, 0, 0, 1, &a, 0), 0);
  ASSERT_EQ(code, CGM_E_CIRCLE);
  auto* circle = static_cast<const RTI_Circle*>(record);
  EXPECT_EQ(circle->centre.x.i, 2);
  EXPECT_EQ(circle->centre.y.i, -2);
  a.radius2 = 1.0000001f;
  CVT_ConicElementCode(&a, &code);
  EXPECT_EQ(code, CGM_E_ELLIPSE);
  a.radius2 = 1;
  a.start = {3.5f, -2.5f, 0};
  a.end = {2.5f, -1.5f, 0};
  for (int closure : {1, 2}) {
    a.closure = closure;
    ASSERT_EQ(CVT_Conic2CgmElement(&record, &code, 1, 0, 1, &a, 0), 0);
    ASSERT_EQ(code, CGM_E_ARCCTRCLOSE);
    EXPECT_EQ(static_cast<const RTI_ArcCentreClose*>(record)->closeType, closure == 2 ? 1 : 0);
  }
  a.closure = 0;
  ASSERT_EQ(CVT_Conic2CgmElement(&record, &code, 1, 0, 1, &a, 1), 0);
  ASSERT_EQ(code, CGM_E_ARC3PT);
  auto* three = static_cast<const RTI_ThreePoints*>(record);
  EXPECT_NEAR(three->p2.x.r, 2.5 + std::cos(M_PI / 4), 1e-5);
  EXPECT_NEAR(three->p2.y.r, -2.5 + std::sin(M_PI / 4), 1e-5);
  EXPECT_EQ(CVT_Conic2CgmElement(&record, &code, 1, 0, 1, nullptr, 0), 1);
}

TEST(Conics, IntegerArcsRoundTrip) {
  // Import, export and import again reproduces the integers of each form.
  RTI_ArcCentre element{I(100, 200), I(30, 40), I(-40, 30), {}};
  element.radius.i = 50;
  OB_ArcGeometry a{};
  ASSERT_EQ(CVT_CgmArcCentre2Conic(&a, &element, 0, 0, 1, nullptr), 0);
  const void* record = nullptr;
  int code = 0;
  ASSERT_EQ(CVT_Conic2CgmElement(&record, &code, 0, 0, 1, &a, 0), 0);
  ASSERT_EQ(code, CGM_E_ARCCTR);
  auto* out = static_cast<const RTI_ArcCentre*>(record);
  EXPECT_EQ(out->centre.x.i, 100);
  EXPECT_EQ(out->centre.y.i, 200);
  EXPECT_EQ(out->radius.i, 50);
  EXPECT_EQ(out->startVector.x.i, 30);
  EXPECT_EQ(out->startVector.y.i, 40);
  EXPECT_EQ(out->endVector.x.i, -40);
  EXPECT_EQ(out->endVector.y.i, 30);
}

}  // namespace
