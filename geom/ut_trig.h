// Cheap double-precision sines, cosines and arc tangents for results that
// are rounded to single precision in the end, and the test that says when
// such a rounding is certain.
//
// The library's functions are correct to within an ulp of a double; these
// are within UT_NEAR_TRIG_ERROR of the exact values, far closer than a
// float's spacing but not to the last bit of a double. A caller that rounds
// a result built from them to a float first asks UT_RoundsAlike whether
// every value within its bound of the result (the bound covering both ways'
// errors carried through its arithmetic) rounds to the same float: then the
// library's functions, with the same arithmetic, round to that float too;
// otherwise the caller works the value out with the library's functions.
#pragma once

#include <array>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bound on the absolute error of UT_NearSinCos and UT_NearAtan (2^-48).
#define UT_NEAR_TRIG_ERROR 3.552713678800501e-15

// 2^-40: a caller's bound is this times the magnitudes its result is built
// from (and times what scales the errors on their way). The errors of both
// ways to the result, from the functions and from rounding each step of a
// few products and sums, stay below a hundredth of it.
#define UT_NEAR_TRIG_MARGIN 9.094947017729282e-13

namespace ut_trig {

// Table nodes are k / kSteps; sines and cosines have nodes from kLow to
// kHigh, arc tangents from 0 to 1.
constexpr int kSteps = 16;
constexpr int kLow = -2 * kSteps, kHigh = 8 * kSteps - 1;

struct CosSin {
  double cos, sin;
};

// The cosine and sine of node k, taken in long double: the nearest multiple
// of a quarter turn is taken away and the rest (within an eighth of a turn)
// goes through the Taylor series to its 28th power.
constexpr CosSin NodeCosSin(int k) {
  constexpr long double kQuarterTurn = 1.57079632679489661923132169163975144L;
  const long double x = static_cast<long double>(k) / kSteps;
  const int turns = static_cast<int>(x / kQuarterTurn + (x < 0 ? -0.5L : 0.5L));
  const long double r = x - turns * kQuarterTurn, r2 = r * r;
  long double s = 0, c = 0, sineTerm = r, cosineTerm = 1;
  for (int n = 1; n <= 15; ++n) {
    s += sineTerm;
    c += cosineTerm;
    sineTerm *= -r2 / ((2 * n) * (2 * n + 1));
    cosineTerm *= -r2 / ((2 * n - 1) * (2 * n));
  }
  const double cd = static_cast<double>(c), sd = static_cast<double>(s);
  switch (((turns % 4) + 4) % 4) {
    case 0:
      return {cd, sd};
    case 1:
      return {-sd, cd};
    case 2:
      return {-cd, -sd};
    default:
      return {sd, -cd};
  }
}

// The arc tangent of node j (j / kSteps within [0, 1]) by Euler's series,
// whose terms fall at least by half each.
constexpr double NodeAtan(int j) {
  const long double x = static_cast<long double>(j) / kSteps, q = 1 + x * x;
  long double sum = 0, term = x / q;
  for (int n = 0; n < 80; ++n) {
    sum += term;
    term *= (x * x / q) * (2 * n + 2) / (2 * n + 3);
  }
  return static_cast<double>(sum);
}

inline constexpr std::array<CosSin, kHigh - kLow + 1> kCosSin = [] {
  std::array<CosSin, kHigh - kLow + 1> t{};
  for (int k = kLow; k <= kHigh; ++k) t[k - kLow] = NodeCosSin(k);
  return t;
}();

inline constexpr std::array<double, kSteps + 1> kAtan = [] {
  std::array<double, kSteps + 1> t{};
  for (int j = 0; j <= kSteps; ++j) t[j] = NodeAtan(j);
  return t;
}();

// Added to and taken from a double below 2^51 in magnitude, rounds it to
// the nearest integer without a library call.
constexpr double kRoundToInteger = 6755399441055744.0;  // 1.5 * 2^52

// Arc tangent of u with |u| at most 1/32 by its series to u^9: what is left
// is below 1e-17.
inline double AtanSeries(double u) {
  // In two halves (Estrin's scheme) rather than one chain: the terms wait
  // on fewer products one after the other.
  const double u2 = u * u, u4 = u2 * u2;
  const double p = (-1.0 / 3 + u2 * (1.0 / 5)) + u4 * (-1.0 / 7 + u2 * (1.0 / 9));
  return u + (u * u2) * p;
}

// UT_NearSinCos of an angle known to lie within its range, without a
// branch.
inline CosSin NearSinCosWithin(float radians) {
  // The nearest node and the rest r, both exact: radians * 16 is exact, and
  // so is its difference from an integer within a half.
  const double scaled = static_cast<double>(radians) * kSteps;
  const double nearest = (scaled + kRoundToInteger) - kRoundToInteger;
  const double r = (scaled - nearest) * (1.0 / kSteps);  // |r| <= 1/32
  const double r2 = r * r, r4 = r2 * r2;
  // Taylor series to r^7 and r^8: what is left is below 1e-19. Each is
  // summed in two halves (Estrin's scheme), for a shorter chain of products.
  const double sr = r + (r * r2) * ((-1.0 / 6 + r2 * (1.0 / 120)) + r4 * (-1.0 / 5040));
  const double cr = 1.0 + r2 * ((-0.5 + r2 * (1.0 / 24)) + r4 * (-1.0 / 720 + r2 * (1.0 / 40320)));
  const CosSin& node = kCosSin[static_cast<int>(nearest) - kLow];
  return {node.cos * cr - node.sin * sr, node.sin * cr + node.cos * sr};
}

#if defined(__SSE2__)
// The constants of the paired functions, each in both lanes.
struct alignas(16) PairConstants {
  double round[2], steps[2], stepSize[2], one[2];
  double sin3[2], sin5[2], sin7[2];           // the sine's series
  double cos2[2], cos4[2], cos6[2], cos8[2];  // the cosine's series
  double atan3[2], atan5[2], atan7[2], atan9[2];
  double small[2], largest[2], quarterTurn[2], margin[2];
};
inline constexpr PairConstants kPairConstants{{kRoundToInteger, kRoundToInteger},
                                              {kSteps, kSteps},
                                              {1.0 / kSteps, 1.0 / kSteps},
                                              {1.0, 1.0},
                                              {-1.0 / 6, -1.0 / 6},
                                              {1.0 / 120, 1.0 / 120},
                                              {-1.0 / 5040, -1.0 / 5040},
                                              {-0.5, -0.5},
                                              {1.0 / 24, 1.0 / 24},
                                              {-1.0 / 720, -1.0 / 720},
                                              {1.0 / 40320, 1.0 / 40320},
                                              {-1.0 / 3, -1.0 / 3},
                                              {1.0 / 5, 1.0 / 5},
                                              {-1.0 / 7, -1.0 / 7},
                                              {1.0 / 9, 1.0 / 9},
                                              {1.0 / 32, 1.0 / 32},
                                              {1.7976931348623157e308, 1.7976931348623157e308},
                                              {1.5707963267948966, 1.5707963267948966},
                                              {UT_NEAR_TRIG_MARGIN, UT_NEAR_TRIG_MARGIN}};

// The constants through a pointer whose target the compiler does not see:
// each is then read as the packed pair it is where it is used, rather than
// loaded as one double and copied into the other lane, two instructions
// each.
inline const PairConstants* PairConstantsOf() {
  const PairConstants* k = &kPairConstants;
  asm("" : "+r"(k));
  return k;
}

// The pair `v` of the constants.
inline __m128d Pair(const double (&v)[2]) {
  return _mm_load_pd(v);
}

// NearSinCosWithin of two angles at once, each lane through the same
// steps: cosines and sines of a (low lane) and b (high lane).
inline void NearSinCosPairWithin(float a, float b, __m128d* cosines, __m128d* sines) {
  const PairConstants* k = PairConstantsOf();
  const __m128d round = Pair(k->round);
  const __m128d scaled =
      _mm_mul_pd(_mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(a), _mm_set_ss(b))), Pair(k->steps));
  const __m128d nearest = _mm_sub_pd(_mm_add_pd(scaled, round), round);
  const __m128d r = _mm_mul_pd(_mm_sub_pd(scaled, nearest), Pair(k->stepSize));
  const __m128d r2 = _mm_mul_pd(r, r), r4 = _mm_mul_pd(r2, r2);
  const __m128d sr =
      _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, r2),
                               _mm_add_pd(_mm_add_pd(Pair(k->sin3), _mm_mul_pd(r2, Pair(k->sin5))),
                                          _mm_mul_pd(r4, Pair(k->sin7)))));
  const __m128d cr = _mm_add_pd(
      Pair(k->one),
      _mm_mul_pd(r2, _mm_add_pd(_mm_add_pd(Pair(k->cos2), _mm_mul_pd(r2, Pair(k->cos4))),
                                _mm_mul_pd(r4, _mm_add_pd(Pair(k->cos6),
                                                          _mm_mul_pd(r2, Pair(k->cos8)))))));
  const __m128i index = _mm_cvttpd_epi32(nearest);
  const CosSin& nodeA = kCosSin[_mm_cvtsi128_si32(index) - kLow];
  const CosSin& nodeB = kCosSin[_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1)) - kLow];
  const __m128d nodeALanes = _mm_loadu_pd(&nodeA.cos), nodeBLanes = _mm_loadu_pd(&nodeB.cos);
  const __m128d nodeCos = _mm_unpacklo_pd(nodeALanes, nodeBLanes);
  const __m128d nodeSin = _mm_unpackhi_pd(nodeALanes, nodeBLanes);
  *cosines = _mm_sub_pd(_mm_mul_pd(nodeCos, cr), _mm_mul_pd(nodeSin, sr));
  *sines = _mm_add_pd(_mm_mul_pd(nodeSin, cr), _mm_mul_pd(nodeCos, sr));
}

// UT_RoundsAlike of the two values of `values` with one bound at once:
// true, with both floats written, when each rounds alike; false (nothing
// written) when either does not.
inline bool RoundsAlikePair(__m128d values, double bound, float* outA, float* outB) {
  const __m128d width = _mm_set1_pd(bound);
  const __m128 low = _mm_cvtpd_ps(_mm_sub_pd(values, width));
  const __m128 high = _mm_cvtpd_ps(_mm_add_pd(values, width));
  if ((_mm_movemask_ps(_mm_cmpeq_ps(low, high)) & 3) != 3 ||
      (_mm_movemask_ps(_mm_xor_ps(low, high)) & 3) != 0)
    return false;
  *outA = _mm_cvtss_f32(high);
  *outB = _mm_cvtss_f32(_mm_shuffle_ps(high, high, 1));
  return true;
}
#endif

}  // namespace ut_trig

// Sine and cosine of `radians`; false (nothing written) when it is not a
// number or lies outside [-2, 7.96875).
inline bool UT_NearSinCos(float radians, double* sine, double* cosine) {
  if (!(radians >= -2.0f && radians < 7.96875f)) return false;
  const ut_trig::CosSin v = ut_trig::NearSinCosWithin(radians);
  *sine = v.sin;
  *cosine = v.cos;
  return true;
}

// Arc tangent of `value`, within (-pi/2, pi/2); false (nothing written)
// when it is not finite.
inline bool UT_NearAtan(double value, double* out) {
  using namespace ut_trig;
  double a = std::fabs(value);
  if (!(a <= 1.7976931348623157e308)) return false;
  const bool inverted = a > 1.0;
  if (inverted) a = 1.0 / a;
  // atan a = atan x + atan u with x the nearest node and |u| below 1/32.
  const double nearest = (a * kSteps + kRoundToInteger) - kRoundToInteger;
  const double x = nearest * (1.0 / kSteps);
  double w = kAtan[static_cast<int>(nearest)] + AtanSeries((a - x) / (1.0 + a * x));
  if (inverted) w = 1.5707963267948966 - w;
  *out = std::signbit(value) ? -w : w;
  return true;
}

// True with *out = (float) value when every value within `bound` (not
// negative) of `value` rounds to that same float, sign of a zero included;
// false otherwise, also when `value` or `bound` is not a number.
inline bool UT_RoundsAlike(double value, double bound, float* out) {
  const float low = static_cast<float>(value - bound), high = static_cast<float>(value + bound);
  if (!(low == high) || std::signbit(low) != std::signbit(high)) return false;
  *out = high;
  return true;
}
