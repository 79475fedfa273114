#include "geom/ut_trig.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

float FloatOfBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

uint32_t BitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Every 251st float of the range, both signs, and the ends and nodes
// themselves: sine and cosine within the stated error of the library's
// (which is within a double's ulp of the exact value).
TEST(NearTrig, SinesAndCosinesOfTheRangeStayWithinTheirError) {
  double worst = 0;
  auto check = [&worst](float radians) {
    double s, c;
    ASSERT_TRUE(UT_NearSinCos(radians, &s, &c)) << radians;
    const double es = std::fabs(s - std::sin(static_cast<double>(radians)));
    const double ec = std::fabs(c - std::cos(static_cast<double>(radians)));
    worst = std::max(worst, std::max(es, ec));
  };
  for (uint32_t bits = 0; FloatOfBits(bits) < 7.96875f; bits += 251) {
    check(FloatOfBits(bits));
    if (FloatOfBits(bits) <= 2.0f) check(-FloatOfBits(bits));
  }
  for (int k = -32; k < 128; ++k) check(k / 16.0f);
  check(-2.0f);
  check(std::nextafter(7.96875f, 0.0f));
  EXPECT_LE(worst, UT_NEAR_TRIG_ERROR);
  double s = 5, c = 5;
  for (float out : {std::nextafter(-2.0f, -3.0f), 7.96875f, 100.0f, NAN, INFINITY, -INFINITY})
    EXPECT_FALSE(UT_NearSinCos(out, &s, &c)) << out;
  EXPECT_EQ(s, 5);
  EXPECT_EQ(c, 5);
}

TEST(NearTrig, ArcTangentsOfEveryMagnitudeStayWithinTheirError) {
  double worst = 0;
  auto check = [&worst](double v) {
    double w;
    ASSERT_TRUE(UT_NearAtan(v, &w)) << v;
    worst = std::max(worst, std::fabs(w - std::atan(v)));
    EXPECT_EQ(std::signbit(w), std::signbit(v)) << v;
  };
  // Magnitudes from 1e-30 to 1e30 a few ulps apart in the middle, and the
  // nodes, the half-way points between them and their neighbours.
  for (double v = 1e-30; v < 1e30; v *= 1.0001) {
    check(v);
    check(-v);
  }
  for (int j = 0; j <= 32; ++j) {
    const double x = j / 32.0;
    for (double v : {x, std::nextafter(x, 0.0), std::nextafter(x, 2.0)}) {
      check(v);
      if (v > 1e-300) check(1 / v);
    }
  }
  check(0.0);
  check(-0.0);
  check(DBL_MAX);
  EXPECT_LE(worst, UT_NEAR_TRIG_ERROR);
  double w = 5;
  for (double bad : {NAN, INFINITY, -INFINITY}) EXPECT_FALSE(UT_NearAtan(bad, &w)) << bad;
  EXPECT_EQ(w, 5);
}

TEST(NearTrig, RoundsAlikeOnlyWhenTheWholeIntervalRoundsToOneFloat) {
  const double one = 1.0, next = std::nextafter(1.0f, 2.0f);
  const double midpoint = (one + next) / 2;
  struct Case {
    double value, bound;
    bool alike;
    float want;
  } cases[] = {
      {1.0, 0.0, true, 1.0f},
      {1.0, 1e-12, true, 1.0f},
      {midpoint - 1e-12, 1e-13, true, 1.0f},
      {midpoint + 1e-12, 1e-13, true, static_cast<float>(next)},
      {midpoint - 1e-13, 1e-12, false, 0},  // reaches past the half-way point
      {midpoint, 0.0, true, 1.0f},          // a tie rounds to even
      {midpoint, 1e-15, false, 0},
      {0.0, 1e-50, false, 0},  // -0 and +0 compare equal but differ
      {-1e-50, 1e-60, true, -0.0f},
      {1e-50, 1e-60, true, 0.0f},
      {1e300, 1.0, true, INFINITY},
      {NAN, 0.0, false, 0},
      {1.0, NAN, false, 0},
  };
  for (const Case& c : cases) {
    float got = 7;
    EXPECT_EQ(UT_RoundsAlike(c.value, c.bound, &got), c.alike) << c.value << " " << c.bound;
    if (c.alike)
      EXPECT_EQ(BitsOf(got), BitsOf(c.want)) << c.value;
    else
      EXPECT_EQ(got, 7.0f) << c.value;
  }
}

}  // namespace
