// Curves as values: arcs in whole-degree steps, end angles of elliptic arcs,
// arc bounds and cubic Bezier flattening.
#include "geom/curve.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geom/ob_geometry.h"
#include "geom/ut_geom.h"
#include "geom/ut_trig.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegPerRad = 360.0 / DID_TWO_PI;
// Finer subdivision than this is below single-precision resolution; the
// bound also ends the recursion for degenerate input.
constexpr int kMaxSubdivisionDepth = 40;

// A whole degree's cosine and sine each twice over, for mapping both
// coordinates of its point at once.
struct alignas(16) SplitDegree {
  double cos[2], sin[2];
};

// Process-wide state of the curve routines: the degree tables and the result
// buffers handed to callers.
struct CurveModule {
  DID_DegreeEntry oneDegree[360];
  DID_WholeDegreeEntry wholeDegree[360];
  SplitDegree wholeSplit[360];
  UT_Point flat[DID_FLATTEN_POINTS_MAX];
  int flatCount;
};

// The module built on first use; out of line, so that Module() is a load
// and a test wherever it is asked for.
[[gnu::noinline]] CurveModule* BuildModule() {
  static CurveModule m{};
  double angle = 0.0;
  for (int i = 0; i < 360; ++i) {
    m.oneDegree[i] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    angle += 0.017453293005625408;
  }
  for (int i = 0; i < 360; ++i) {
    // Exact at the quadrant ends so that full-degree steps land on the axes.
    double c = std::cos(i * kPi / 180.0), s = std::sin(i * kPi / 180.0);
    if (i % 90 == 0) {
      const int q = i / 90;
      c = q == 0 ? 1.0 : q == 2 ? -1.0 : 0.0;
      s = q == 1 ? 1.0 : q == 3 ? -1.0 : 0.0;
    }
    m.wholeDegree[i] = {c, s};
    m.wholeSplit[i] = {{c, c}, {s, s}};
  }
  return &m;
}

inline CurveModule& Module() {
  static CurveModule* const module = BuildModule();
  return *module;
}

// A transform with its coefficients widened to double once, for the many
// points of an arc (Map widens each coefficient as it goes, to the same).
struct WideTransform {
  double a, b, c, d, e, f;
};

WideTransform Widen(const UT_Transform& t) {
  return {t.a, t.b, t.c, t.d, t.e, t.f};
}

UT_Point Map(const WideTransform& t, double x, double y) {
  return {static_cast<float>(t.a * x + t.c * y + t.e), static_cast<float>(t.b * x + t.d * y + t.f)};
}

UT_Point Map(const UT_Transform& t, double x, double y) {
  return Map(Widen(t), x, y);
}

inline UT_Transform EllipseTransform(UT_Point centre, float rx, float ry, float rotation) {
  UT_Transform t;
  UT_MakeTransform(centre, rx, ry, rotation, &t);
  return t;
}

// The parametric angle of polar angle alpha as the library's tangent and
// arc tangent give it: offset + atan(rx tan(alpha) / ry), the offset 0, pi
// or two pi by alpha's quarter of the turn.
float LibraryParametric(float alpha, float rx, float ry) {
  // An end along the first axis (most arcs that start at the axis): the
  // offset is 0 for either zero, and the tangent, the quotient by finite
  // radii and the arc tangent keep the zero's sign, which adding it to 0
  // then drops. The near sum cannot answer here, as the floats on either
  // side of zero round differently.
  if (alpha == 0.0f && rx > 0.0f && ry > 0.0f && rx <= FLT_MAX && ry <= FLT_MAX) return 0.0f;
  double offset;
  if (alpha >= 0.0f && alpha < kPi / 2) {
    offset = 0.0;
  } else if (alpha >= kPi / 2 && alpha < 3 * kPi / 2) {
    offset = kPi;
  } else {
    offset = 2 * kPi;
  }
  return static_cast<float>(offset + std::atan(rx * std::tan(static_cast<double>(alpha)) / ry));
}

inline float PolarAlpha(UT_Point v, float rotation) {
  return DID_AlphaOfDirection(DID_EndDirection(v), rotation);
}

// On a circle the parametric angle is the polar one: within the first turn
// LibraryParametric gives back alpha to the bit (it was checked for every
// float from 0 to two pi), without its tangent and arc tangent. The floats
// below two pi are those below its float, which lies above it.
inline bool PolarIsParametric(float alpha, float rx, float ry) {
  static_assert(DID_TWO_PI == static_cast<float>(2 * kPi) && DID_TWO_PI > 2 * kPi);
  return rx == ry && alpha >= 0.0f && alpha < DID_TWO_PI;
}

// LibraryParametric worked out from the near sine, cosine and arc tangent.
//
// From alpha = 0 up to five quarter turns the library's value is the angle
// of the direction (ry c, rx s) lifted to lie within a quarter turn of
// alpha (c, s its cosine and sine; both directions lie in one quadrant),
// which is alpha plus atan z with z = (rx - ry) s c / (ry c^2 + rx s^2):
// one division and, for the near circles most arcs are, no node of the arc
// tangent. Outside that range the library's offsets step by half turns.
// Errors e in the sine and cosine turn (c, s) by at most 1.5 e and
// (ry c, rx s) by at most 1.5 e times the larger of rx / ry and ry / rx,
// and z's rounding moves atan z by a few units of 2^-53; the result is
// below 8.
//
// The sum is taken without a branch (on a stand-in angle outside the
// range), so that the sums of an arc's two ends, taken one after the
// other, overlap in the processor.
struct NearSum {
  double value, z;
  bool within, series;  // alpha within the range; |z| small enough for the series alone
};

inline NearSum NearParametricSum(float alpha, double rx, double ry) {
  const bool within = (alpha >= 0.0f) & (alpha < 7.85f);
  const ut_trig::CosSin t = ut_trig::NearSinCosWithin(within ? alpha : 0.0f);
  const double z = (rx - ry) * t.sin * t.cos / (ry * t.cos * t.cos + rx * t.sin * t.sin);
  const bool small = std::fabs(z) <= 1.0 / 32;
  return {alpha + ut_trig::AtanSeries(z), z, within, within && small};
}

#if defined(__SSE2__)
// NearParametricSum of two angles at once, each lane through the same
// steps, and then FinishParametric's near answers for both: the series
// alone for a small z, otherwise the arc tangent from its nodes as
// UT_NearAtan takes it (in both lanes, the one kept by z's size). True with
// both angles when both alphas lie within the range and both near answers
// round alike; false otherwise (nothing written), when FinishParametric
// takes each end on its own.
inline bool NearParametricPair(float alphaA, float alphaB, double rx, double ry, double bound,
                               float* outA, float* outB) {
  using namespace ut_trig;
  if (!((alphaA >= 0.0f) & (alphaA < 7.85f) & (alphaB >= 0.0f) & (alphaB < 7.85f))) return false;
  const PairConstants* k = PairConstantsOf();
  __m128d cos, sin;
  NearSinCosPairWithin(alphaA, alphaB, &cos, &sin);
  const __m128d x = _mm_set1_pd(rx), y = _mm_set1_pd(ry);
  const __m128d z = _mm_div_pd(
      _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(rx - ry), sin), cos),
      _mm_add_pd(_mm_mul_pd(_mm_mul_pd(y, cos), cos), _mm_mul_pd(_mm_mul_pd(x, sin), sin)));
  const auto series = [k](__m128d u) {  // AtanSeries, lane by lane
    const __m128d u2 = _mm_mul_pd(u, u), u4 = _mm_mul_pd(u2, u2);
    const __m128d p =
        _mm_add_pd(_mm_add_pd(Pair(k->atan3), _mm_mul_pd(u2, Pair(k->atan5))),
                   _mm_mul_pd(u4, _mm_add_pd(Pair(k->atan7), _mm_mul_pd(u2, Pair(k->atan9)))));
    return _mm_add_pd(u, _mm_mul_pd(_mm_mul_pd(u, u2), p));
  };
  const __m128d alpha = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(alphaA), _mm_set_ss(alphaB)));
  const __m128d signBit = _mm_set1_pd(-0.0);
  const __m128d magnitude = _mm_andnot_pd(signBit, z);
  const __m128d small = _mm_cmple_pd(magnitude, Pair(k->small));  // false for a NaN
  __m128d chosen = _mm_add_pd(alpha, series(z));
  if (_mm_movemask_pd(small) != 3) {
    // UT_NearAtan, lane by lane; not for a z that is not finite.
    const __m128d one = Pair(k->one);
    if (_mm_movemask_pd(_mm_cmple_pd(magnitude, Pair(k->largest))) != 3) return false;
    const __m128d inverted = _mm_cmpgt_pd(magnitude, one);
    const __m128d q = _mm_or_pd(_mm_and_pd(inverted, _mm_div_pd(one, magnitude)),
                                _mm_andnot_pd(inverted, magnitude));
    const __m128d round = Pair(k->round);
    const __m128d nearest = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(q, Pair(k->steps)), round), round);
    const __m128d node = _mm_mul_pd(nearest, Pair(k->stepSize));
    const __m128i index = _mm_cvttpd_epi32(nearest);
    const __m128d nodeAtan = _mm_set_pd(kAtan[_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1))],
                                        kAtan[_mm_cvtsi128_si32(index)]);
    __m128d w = _mm_add_pd(
        nodeAtan, series(_mm_div_pd(_mm_sub_pd(q, node), _mm_add_pd(one, _mm_mul_pd(q, node)))));
    w = _mm_or_pd(_mm_and_pd(inverted, _mm_sub_pd(Pair(k->quarterTurn), w)),
                  _mm_andnot_pd(inverted, w));
    w = _mm_xor_pd(w, _mm_and_pd(signBit, z));
    chosen = _mm_or_pd(_mm_and_pd(small, chosen), _mm_andnot_pd(small, _mm_add_pd(alpha, w)));
  }
  return RoundsAlikePair(chosen, bound, outA, outB);
}
#endif

// The bound on the distance between a near sum and the library's value:
// eight plus the larger of rx / ry and ry / rx, times the margin.
inline double NearParametricBound(double rx, double ry) {
  return (8.0 + std::max(rx, ry) / std::min(rx, ry)) * UT_NEAR_TRIG_MARGIN;
}

// LibraryParametric from the near sum where the rounding is certain (the
// arc tangent of a larger z from its nodes), from the library otherwise.
float FinishParametric(float alpha, float rx, float ry, const NearSum& near, double bound) {
  float out;
  double w;
  if (near.series) {
    if (UT_RoundsAlike(near.value, bound, &out)) return out;
  } else if (near.within && UT_NearAtan(near.z, &w) && UT_RoundsAlike(alpha + w, bound, &out)) {
    return out;
  }
  return LibraryParametric(alpha, rx, ry);
}

// Parametric angle of polar angle alpha: t at which (rx cos t, ry sin t)
// has that polar angle.
inline float ParametricAngle(float alpha, float rx, float ry) {
  if (PolarIsParametric(alpha, rx, ry)) return alpha + 0.0f;
  const double x = rx, y = ry;
  return FinishParametric(alpha, rx, ry, NearParametricSum(alpha, x, y), NearParametricBound(x, y));
}

// Nearest integer with exact halves toward zero, as device coordinates round.
double RoundHalfTowardZero(double v) {
  const double a = std::fabs(v);
  const double f = std::floor(a);
  const double r = a - f > 0.5 ? f + 1.0 : f;
  return v < 0 ? -r : r;
}

struct Pt {
  double x, y;
};
struct Bez {
  Pt p[4];
};

// A flattening tolerance with the range of squared distances that are
// plainly within it or plainly past it: a distance's root is taken only
// between the two, where rounding could decide.
struct Tolerance {
  explicit Tolerance(double t) : tol(t) {
    const double square = t * t;
    // Far from overflow and underflow the bounds lie a billionth on either
    // side of the square, many roundings away; elsewhere every root is taken.
    if (square > 1e-200 && square < 1e200) within = square * (1 - 1e-9), past = square * (1 + 1e-9);
  }
  // std::sqrt(squared) <= tol.
  bool Holds(double squared) const {
    if (squared <= within) return true;
    if (squared > past) return false;
    return std::sqrt(squared) <= tol;
  }
  double tol;
  double within = -1.0, past = std::numeric_limits<double>::infinity();
};

// True when both control points project onto the chord p0-p3 within its
// ends and lie within `tol` of their foot points. The chord is taken once
// for both.
bool FlatControls(const Bez& b, const Tolerance& tolerance) {
  const double tol = tolerance.tol;
  const Pt p0 = b.p[0], p3 = b.p[3];
  const double vx = p3.x - p0.x, vy = p3.y - p0.y;
  const double vv = vx * vx + vy * vy;
  const auto flat = [&](Pt c) {
    const double ux = c.x - p0.x, uy = c.y - p0.y;
    const double t = vv > 1e-6 ? (ux * vx + uy * vy) / vv : 0.0;
    if (t >= 1.0001 || t <= -0.0001) return false;
    const double ex = c.x - (p0.x + t * vx), ey = c.y - (p0.y + t * vy);
    return std::fabs(ex) <= tol && std::fabs(ey) <= tol && tolerance.Holds(ex * ex + ey * ey);
  };
  return flat(b.p[1]) && flat(b.p[2]);
}

// Halves the cubic at t = 0.5 (de Casteljau).
void Split(const Bez& c, Bez& first, Bez& second) {
  const auto mid = [](Pt a, Pt b) { return Pt{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  const Pt ab = mid(c.p[0], c.p[1]), bc = mid(c.p[1], c.p[2]), cd = mid(c.p[2], c.p[3]);
  const Pt abc = mid(ab, bc), bcd = mid(bc, cd), m = mid(abc, bcd);
  first = {{c.p[0], ab, abc, m}};
  second = {{m, bcd, cd, c.p[3]}};
}

// Where flattened points go: into the flattening buffer, or only into the
// box {min x, min y, max x, max y} they span, taken as they come.
struct Sink {
  UT_Point* flat;  // null when only the box is wanted
  float* box;
  int count;
  void Take(UT_Point p) {
    if (flat) {
      flat[count++] = p;
      return;
    }
    ++count;
    box[0] = std::min(box[0], p.x);
    box[1] = std::min(box[1], p.y);
    box[2] = std::max(box[2], p.x);
    box[3] = std::max(box[3], p.y);
  }
};

// Hands the sink the end points of the flat pieces of `c`; false when the
// buffer would overflow.
bool Subdivide(const Bez& c, const Tolerance& tol, int depth, Sink& sink) {
  if (depth >= kMaxSubdivisionDepth || FlatControls(c, tol)) {
    if (sink.count >= DID_FLATTEN_POINTS_MAX) return false;
    sink.Take({static_cast<float>(c.p[3].x), static_cast<float>(c.p[3].y)});
    return true;
  }
  Bez first, second;
  Split(c, first, second);
  return Subdivide(first, tol, depth + 1, sink) && Subdivide(second, tol, depth + 1, sink);
}

// DID_CubicTolerance of a cubic whose coordinates are all finite. For
// numbers fmin and fmax answer as the comparisons below (a tie gives the
// later value), without their calls.
float FiniteCubicTolerance(const DID_Cubic& c) {
  float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
  for (const UT_Point& p : c.p) {
    minX = minX < p.x ? minX : p.x;
    minY = minY < p.y ? minY : p.y;
    maxX = maxX > p.x ? maxX : p.x;
    maxY = maxY > p.y ? maxY : p.y;
  }
  return std::max(0.008f * std::max(maxX - minX, maxY - minY), 0.0001f);
}

// The flattening of DID_FlattenBeziers into the sink; a run that would
// overflow the buffer starts again, coarser, from the box it began with.
// 0 for values that are not finite.
int FlattenInto(const DID_Cubic* cubic, float tolerance, const UT_Transform* transform,
                Sink& sink) {
  DID_Cubic c = *cubic;
  if (transform) {
    for (UT_Point& p : c.p) p = Map(*transform, p.x, p.y);
  }
  Bez b;
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(c.p[i].x) || !std::isfinite(c.p[i].y)) return 0;
    b.p[i] = {c.p[i].x, c.p[i].y};
  }
  float start[4] = {};
  if (sink.box) std::copy(sink.box, sink.box + 4, start);
  double tol = tolerance > 0.0f ? tolerance : FiniteCubicTolerance(c);
  for (;;) {
    sink.count = 0;
    sink.Take(c.p[0]);
    if (tol < 0.00001) {
      sink.Take(c.p[3]);
      break;
    }
    if (Subdivide(b, Tolerance(tol), 0, sink)) break;
    // More points than the buffer holds: a coarser list of the whole curve
    // rather than one cut short.
    if (sink.box) std::copy(start, start + 4, sink.box);
    tol *= 2.0;
  }
  return 1;
}

// ---- the box of a flattening without its points ---------------------------
//
// A curve's extent is the box of its flattened points, but most of those
// points lie inside the box that a few of them span. Every point of a piece's
// subdivision lies within the box of the piece's control points (a midpoint
// rounds between its two ends, and the narrowing to float keeps the order),
// so a piece whose control box lies within the box taken so far adds nothing
// and is passed over whole. The box only grows by points that are certain to
// be taken: the curve's end, and the split point of every piece that is
// split (the last point of its first half). Points equal to the box's edge
// change nothing, and the points that are taken come in the flattening's own
// order, so the box is the flattening's to the bit, signed zeros included:
// the early points are taken only where they are not zero.
//
// Passing over pieces hides how many points the flattening would have; a
// curve that might need more than the buffer holds (and so be flattened
// again, coarser) is left to the flattening itself.

// The box {min x, min y, max x, max y} widened by a coordinate pair that is
// certain to be taken later, where neither coordinate is zero.
void TakeEarly(float* box, double x, double y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (fx != 0.0f) {
    box[0] = std::min(box[0], fx);
    box[2] = std::max(box[2], fx);
  }
  if (fy != 0.0f) {
    box[1] = std::min(box[1], fy);
    box[3] = std::max(box[3], fy);
  }
}

// True when no point of the piece's subdivision can widen the box.
bool WithinBox(const Bez& c, const float* box) {
  double x0 = c.p[0].x, x1 = x0, y0 = c.p[0].y, y1 = y0;
  for (int i = 1; i < 4; ++i) {
    x0 = std::min(x0, c.p[i].x);
    x1 = std::max(x1, c.p[i].x);
    y0 = std::min(y0, c.p[i].y);
    y1 = std::max(y1, c.p[i].y);
  }
  return static_cast<float>(x0) >= box[0] && static_cast<float>(y0) >= box[1] &&
         static_cast<float>(x1) <= box[2] && static_cast<float>(y1) <= box[3];
}

// Subdivide into a box sink, passing over the pieces that cannot widen it.
void SubdivideIntoBox(const Bez& c, const Tolerance& tol, int depth, float* box) {
  if (WithinBox(c, box)) return;
  if (depth >= kMaxSubdivisionDepth || FlatControls(c, tol)) {
    const float x = static_cast<float>(c.p[3].x), y = static_cast<float>(c.p[3].y);
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
    return;
  }
  Bez first, second;
  Split(c, first, second);
  TakeEarly(box, first.p[3].x, first.p[3].y);
  SubdivideIntoBox(first, tol, depth + 1, box);
  SubdivideIntoBox(second, tol, depth + 1, box);
}

// True when the subdivision of the cubic at the tolerance certainly ends
// within `levels` halvings, so that it has at most 2^levels pieces.
//
// A piece of parameter length h has second differences of its control
// points within h^2 L (L the larger of the whole curve's two), its middle
// first difference at least h m long (m a lower bound of the distance from
// the origin to the hull of the curve's three first differences, here
// their least projection on the chord), and its chord v at least
// 3 h m - 2 h^2 L long. Each control point lies within h^2 L of the chord's
// point at a third (or two thirds), so it is within the tolerance of the
// chord once h^2 L is, and projects within the chord's ends once |v| is at
// least 3 h^2 L. Lengths are taken as the sums of the coordinates' sizes,
// which are never shorter (and need no roots); the margins cover the
// rounding of the halvings and of the flatness test.
bool SubdivisionEndsWithin(const Bez& c, double tol, int levels) {
  const Pt f[3] = {{c.p[1].x - c.p[0].x, c.p[1].y - c.p[0].y},
                   {c.p[2].x - c.p[1].x, c.p[2].y - c.p[1].y},
                   {c.p[3].x - c.p[2].x, c.p[3].y - c.p[2].y}};
  const double vx = c.p[3].x - c.p[0].x, vy = c.p[3].y - c.p[0].y;
  const double chord = std::fabs(vx) + std::fabs(vy);
  if (!(chord > 0.0)) return false;
  double least = std::numeric_limits<double>::infinity();
  for (const Pt& d : f) least = std::min(least, d.x * vx + d.y * vy);
  const auto length = [](double x, double y) { return std::fabs(x) + std::fabs(y); };
  const double L =
      std::max(length(f[1].x - f[0].x, f[1].y - f[0].y), length(f[2].x - f[1].x, f[2].y - f[1].y)) *
      (1 + 1e-9);
  double size = 0.0;
  for (const Pt& p : c.p) size = std::max({size, std::fabs(p.x), std::fabs(p.y)});
  const double slack = size * 1e-9;
  const double m = least / chord * (1 - 1e-9) - slack;
  if (!(m > 0.0) || !(tol > slack)) return false;
  const double h = std::ldexp(1.0, -levels);
  const double bend = h * h * L + slack;
  return bend <= tol * (1 - 1e-9) && 3 * h * m - 2 * bend >= 3 * bend + 0.0011;
}

// The box of DID_FlattenedBezierBounds without taking every point, into
// `box`; false (the box unchanged) where the curve is left to the
// flattening: values that are not finite, or a subdivision that might not
// fit the buffer.
bool BoundsWithoutFlattening(const DID_Cubic& cubic, float tolerance, float* box) {
  Bez b;
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(cubic.p[i].x) || !std::isfinite(cubic.p[i].y)) return false;
    b.p[i] = {cubic.p[i].x, cubic.p[i].y};
  }
  const double tol = tolerance > 0.0f ? tolerance : FiniteCubicTolerance(cubic);
  // 2^9 pieces and the first point fit the buffer.
  static_assert((1 << 9) + 1 <= DID_FLATTEN_POINTS_MAX);
  if (tol < 0.00001 || !SubdivisionEndsWithin(b, tol, 9)) return false;
  const float x = cubic.p[0].x, y = cubic.p[0].y;
  box[0] = std::min(box[0], x);
  box[1] = std::min(box[1], y);
  box[2] = std::max(box[2], x);
  box[3] = std::max(box[3], y);
  TakeEarly(box, b.p[3].x, b.p[3].y);
  SubdivideIntoBox(b, Tolerance(tol), 0, box);
  return true;
}

}  // namespace

const DID_DegreeEntry* DID_OneDegreeTable(void) {
  return Module().oneDegree;
}

const DID_WholeDegreeEntry* DID_WholeDegreeTable(void) {
  return Module().wholeDegree;
}

UT_Transform DID_EllipseTransform(UT_Point centre, float radiusX, float radiusY, float rotation,
                                  const UT_Transform* outer) {
  const UT_Transform t = EllipseTransform(centre, radiusX, radiusY, rotation);
  return outer ? UT_ComposeTransforms(*outer, t) : t;
}

namespace {

// The end angles of an arc whose ends' polar angles less the rotation are
// alphaA and alphaB, into *a and *b; unchanged for a radius below 0.00001.
[[gnu::always_inline]] inline void ArcAnglesOfAlphas(float alphaA, float alphaB, float radiusX,
                                                     float radiusY, float* a, float* b) {
  if (radiusX >= 0.00001f && radiusY >= 0.00001f) {
    if (PolarIsParametric(alphaA, radiusX, radiusY) &&
        PolarIsParametric(alphaB, radiusX, radiusY)) {
      *a = alphaA + 0.0f;
      *b = alphaB + 0.0f;
    } else {
      const double x = radiusX, y = radiusY, bound = NearParametricBound(x, y);
      // An end along the first axis has the angle zero under finite radii
      // (LibraryParametric), and the pair cannot answer for it: each end
      // then alone.
      const bool finite = radiusX <= FLT_MAX && radiusY <= FLT_MAX;
      const bool zeroA = finite && alphaA == 0.0f, zeroB = finite && alphaB == 0.0f;
#if defined(__SSE2__)
      // Off a circle both at once where that is certain.
      if (!zeroA && !zeroB && radiusX != radiusY &&
          NearParametricPair(alphaA, alphaB, x, y, bound, a, b))
        return;
#endif
      // Otherwise both near sums first, then both checks.
      const NearSum nearA = NearParametricSum(alphaA, x, y),
                    nearB = NearParametricSum(alphaB, x, y);
      *a = zeroA || PolarIsParametric(alphaA, radiusX, radiusY)
               ? alphaA + 0.0f
               : FinishParametric(alphaA, radiusX, radiusY, nearA, bound);
      *b = zeroB || PolarIsParametric(alphaB, radiusX, radiusY)
               ? alphaB + 0.0f
               : FinishParametric(alphaB, radiusX, radiusY, nearB, bound);
    }
  }
}

// Whether an arc's ends lie apart: ends at one place make a whole turn.
inline bool EndsApart(UT_Point start, UT_Point end) {
  return std::fabs(start.x - end.x) >= 0.00001f || std::fabs(start.y - end.y) >= 0.00001f;
}

// DID_EllipseArcAngles, inline for the routines that take the angles of
// every arc.
[[gnu::always_inline]] inline void EndAngles(UT_Point start, UT_Point end, float rotation,
                                             float radiusX, float radiusY, float* t0, float* t1) {
  float a = 0.0f, b = DID_TWO_PI;
  if (EndsApart(start, end))
    ArcAnglesOfAlphas(DID_AlphaOfDirection(DID_EndDirection(start), rotation),
                      DID_AlphaOfDirection(DID_EndDirection(end), rotation), radiusX, radiusY, &a,
                      &b);
  *t0 = a;
  *t1 = b;
}

}  // namespace

[[gnu::noinline]] void DID_EndDirections(UT_Point start, UT_Point end, float* startDirection,
                                         float* endDirection) {
  *startDirection = DID_EndDirection(start);
  *endDirection = DID_EndDirection(end);
}

// Kept out of line: the conversion of an arc's ends and the arc's bounds
// both run this one copy.
[[gnu::noinline]] void DID_EllipseArcAnglesOfAlphas(float alphaA, float alphaB, float radiusX,
                                                    float radiusY, float* t0, float* t1) {
  float a = 0.0f, b = DID_TWO_PI;
  ArcAnglesOfAlphas(alphaA, alphaB, radiusX, radiusY, &a, &b);
  if (t0) *t0 = a;
  if (t1) *t1 = b;
}

void DID_EllipseArcAngles(UT_Point start, UT_Point end, float rotation, float radiusX,
                          float radiusY, float* t0, float* t1) {
  float a, b;
  EndAngles(start, end, rotation, radiusX, radiusY, &a, &b);
  if (t0) *t0 = a;
  if (t1) *t1 = b;
}

void DID_EllipseAngle(UT_Point vector, float rotation, float radiusX, float radiusY, float* t) {
  if (!t) return;
  *t = radiusX > 0.00001f && radiusY > 0.00001f
           ? ParametricAngle(PolarAlpha(vector, rotation), radiusX, radiusY)
           : 0.0f;
}

void DID_ArcDrawAngles(UT_Point start, UT_Point end, float rotation, float radiusX, float radiusY,
                       int closure, float* t0, float* t1) {
  float a, b;
  if (closure == OB_ARC_PIE && !EndsApart(start, end)) {
    DID_EllipseAngle(start, rotation, radiusX, radiusY, &a);
    b = a + DID_TWO_PI;
  } else {
    EndAngles(start, end, rotation, radiusX, radiusY, &a, &b);
    if (closure == OB_ARC_CLOSED) b = a + DID_TWO_PI;
  }
  if (t0) *t0 = a;
  if (t1) *t1 = b;
}

namespace {

// floor(2^20 / k) + 1 for k = 1..360: a whole number of degrees up to a
// turn times it, shifted down by 20 bits, is the quotient by k (the error
// below 360 / 2^20 never reaches the next whole number, as 1 / k is
// larger). The processor's integer division takes many times longer.
inline constexpr std::array<uint32_t, 361> kDegreeReciprocals = [] {
  std::array<uint32_t, 361> r{};
  for (uint32_t k = 1; k <= 360; ++k) r[k] = (1u << 20) / k + 1;
  return r;
}();

static_assert(
    [] {
      for (uint32_t u = 0; u <= 360; ++u)
        for (uint32_t k = 1; k <= 360; ++k)
          if (((u * kDegreeReciprocals[k]) >> 20) != u / k) return false;
      return true;
    }(),
    "every quotient of whole degrees by its reciprocal");

// u / k for whole degrees 0 <= u <= 360 and 1 <= k <= 360; plain division
// outside.
inline int WholeDegreesOver(int u, int k) {
  if (u < 0 || u > 360 || k < 1 || k > 360) return u / k;
  return static_cast<int>((static_cast<uint32_t>(u) * kDegreeReciprocals[k]) >> 20);
}

// The steps of an arc's polygon: its first point at parametric angle t0,
// then the whole degrees base + i * step for i = 1..steps (only when steps
// is above 1), then its last point at t1, all mapped through `map`.
struct ArcPlan {
  float t0, t1;
  int base, step, steps;
  WideTransform map;
};

// The whole-degree steps of the plan from the end angles (t1 taken as t0
// plus a turn for a closed arc) and the widest step the tolerance allows;
// false when the angles are not finite.
[[gnu::always_inline]] inline bool PlanSteps(float t0, float t1, int closure, float tolerance,
                                             float radiusX, float radiusY, ArcPlan* plan) {
  int d = 15;
  if (tolerance > 0.0f) {
    const double q = tolerance / (2.0 * std::max(radiusX, radiusY));
    d = !(q >= 1.0) ? 1 : q > 15.0 ? 15 : static_cast<int>(q);
  }
  if (closure == OB_ARC_CLOSED) t1 = t0 + DID_TWO_PI;
  double g = t0 * kDegPerRad, h = t1 * kDegPerRad;
  if (!std::isfinite(g) || !std::isfinite(h)) return false;
  if (g < 0) g += 360.0;
  if (h < 0) h += 360.0;
  double sweep = closure == OB_ARC_CLOSED ? 360.0 : h - g;
  if (sweep < 0) sweep += 360.0;
  const int u = static_cast<int>(std::min(sweep, 360.0));
  const int n = u < d ? 0 : WholeDegreesOver(u, d);
  if (n > 0 && d > 1) d = WholeDegreesOver(u, n);
  plan->t0 = t0;
  plan->t1 = t1;
  plan->base = static_cast<int>(g);
  plan->step = d;
  plan->steps = n;
  return true;
}

[[gnu::always_inline]] inline bool PlanArc(UT_Point centre, float radiusX, float radiusY,
                                           const UT_Point* start, const UT_Point* end,
                                           float rotation, int closure, float tolerance,
                                           const UT_Transform* transform, ArcPlan* plan) {
  const UT_Point unit{1.0f, 0.0f};
  const UT_Point s = start ? *start : unit, e = end ? *end : unit;
  float t0, t1;
  // A pie whose ends meet is planned as the whole turn it draws.
  const bool fullPie = closure == OB_ARC_PIE && !EndsApart(s, e);
  DID_ArcDrawAngles(s, e, rotation, radiusX, radiusY, closure, &t0, &t1);
  if (!PlanSteps(t0, t1, fullPie ? OB_ARC_CLOSED : closure, tolerance, radiusX, radiusY, plan))
    return false;
  UT_Transform t = EllipseTransform(centre, radiusX, radiusY, rotation);
  if (transform) t = UT_ComposeTransforms(*transform, t);
  plan->map = Widen(t);
  return true;
}

// Point i (1..steps) of the arc's whole-degree steps. The steps span at
// most a turn from a base within the first, so the degree is below 720.
UT_Point ArcStep(const ArcPlan& plan, int i) {
  const int degree = plan.base + i * plan.step;
  const DID_WholeDegreeEntry& e = DID_WholeDegreeTable()[degree >= 360 ? degree - 360 : degree];
  return Map(plan.map, e.cos, e.sin);
}

// Up to this many whole-degree steps an arc's box takes every step: all
// arcs at the coarsest steps (15 degrees, at most 24 to a turn).
constexpr int kEveryStepUpTo = 24;

// The box {min x, min y, max x, max y} of an arc's points taken in order,
// each widening it as std::min(min, x) and std::max(max, x) do. With SSE2
// a point is mapped and taken with both coordinates at once: the packed
// products and sums are Map's, lane by lane, and the packed minimum of
// (x, y) and the box answers (x < min) ? x : min in each lane, as
// std::min(min, x) does (a NaN on either side keeps the box's value, and
// of two zeros the box keeps its own), the maximum likewise.
#if defined(__SSE2__)
class ArcBox {
 public:
  // The coefficients of `t`, floats, widened exactly.
  explicit ArcBox(const UT_Transform& t)
      : column1_(Widened(&t.a)), column2_(Widened(&t.c)), offset_(Widened(&t.e)) {}
  // Starts the box at the arc's first point, (x, y) on the unit circle, or
  // at `centre` (when not null) and then that point.
  void Begin(double x, double y, const UT_Point* centre) {
    const __m128 first = MapPair(_mm_set1_pd(x), _mm_set1_pd(y));
    if (!centre) {
      min_ = max_ = first;
      return;
    }
    min_ = max_ = Packed(*centre);
    Take(first);
  }
  void Add(UT_Point p) { Take(Packed(p)); }
  // The arc's point at (x, y) on the unit circle.
  void AddAt(double x, double y) { Take(MapPair(_mm_set1_pd(x), _mm_set1_pd(y))); }
  void AddStep(const SplitDegree& e) { Take(MapPair(_mm_load_pd(e.cos), _mm_load_pd(e.sin))); }
  void StoreInto(float box[4]) const {
    _mm_storel_pi(reinterpret_cast<__m64*>(box), min_);
    _mm_storel_pi(reinterpret_cast<__m64*>(box + 2), max_);
  }

 private:
  static __m128d Widened(const float* pair) {
    return _mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(pair)));
  }
  static __m128 Packed(UT_Point p) { return _mm_unpacklo_ps(_mm_set_ss(p.x), _mm_set_ss(p.y)); }
  __m128 MapPair(__m128d x, __m128d y) const {
    return _mm_cvtpd_ps(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(column1_, x), _mm_mul_pd(column2_, y)), offset_));
  }
  void Take(__m128 p) {
    min_ = _mm_min_ps(p, min_);
    max_ = _mm_max_ps(p, max_);
  }
  __m128d column1_, column2_, offset_;
  __m128 min_, max_;
};
#else
class ArcBox {
 public:
  explicit ArcBox(const UT_Transform& t) : t_(Widen(t)) {}
  void Begin(double x, double y, const UT_Point* centre) {
    const UT_Point first = Map(t_, x, y);
    const UT_Point origin = centre ? *centre : first;
    std::copy_n(std::array<float, 4>{origin.x, origin.y, origin.x, origin.y}.data(), 4, b_);
    if (centre) Add(first);
  }
  void Add(UT_Point p) {
    b_[0] = std::min(b_[0], p.x);
    b_[1] = std::min(b_[1], p.y);
    b_[2] = std::max(b_[2], p.x);
    b_[3] = std::max(b_[3], p.y);
  }
  void AddAt(double x, double y) { Add(Map(t_, x, y)); }
  void AddStep(const SplitDegree& e) { Add(Map(t_, e.cos[0], e.sin[0])); }
  void StoreInto(float box[4]) const { std::copy(b_, b_ + 4, box); }

 private:
  WideTransform t_;
  float b_[4];
};
#endif

// std::atan2 of the float pair, without the call where the answer is
// known: along the positive x axis the angle is y itself (a signed zero),
// and along the y axis above the origin the library's quarter turn.
float PeakAngle(float y, float x) {
  static const float kQuarterTurn = std::atan2(1.0f, 0.0f);
  if (y == 0.0f && x > 0.0f) return y;
  if (x == 0.0f && y > 0.0f && std::isfinite(y)) return kQuarterTurn;
  return std::atan2(y, x);
}

}  // namespace

int DID_TessellateArc(UT_Point centre, float radiusX, float radiusY, const UT_Point* start,
                      const UT_Point* end, float rotation, int closure, float tolerance,
                      UT_Point* points, int* count, const UT_Transform* transform) {
  if (count) *count = 0;
  if (!points || !count) return 0;
  ArcPlan plan;
  if (!PlanArc(centre, radiusX, radiusY, start, end, rotation, closure, tolerance, transform,
               &plan))
    return 0;
  const WideTransform& t = plan.map;
  int k = 0;
  points[k++] = Map(t, std::cos(plan.t0), std::sin(plan.t0));
  if (plan.steps > 1)
    for (int i = 1; i <= plan.steps; ++i) points[k++] = ArcStep(plan, i);
  points[k++] = Map(t, std::cos(plan.t1), std::sin(plan.t1));
  if (k > 2) {
    if (closure == OB_ARC_PIE) points[k++] = Map(t, 0.0, 0.0);
    if (closure == OB_ARC_PIE || closure == OB_ARC_CHORD || closure == OB_ARC_CLOSED) {
      const UT_Point first = points[0];
      points[k++] = first;
    }
  }
  *count = k;
  return 1;
}

int DID_ConicAngleStep(const UT_Transform* transform) {
  if (!transform) return 90;
  const DID_DegreeEntry* table = DID_OneDegreeTable();
  const UT_Point p = Map(*transform, table[0].cos, table[0].sin);
  const UT_Point q = Map(*transform, table[180].cos, table[180].sin);
  const double dx = std::trunc(std::fabs(static_cast<double>(p.x) - q.x));
  const double dy = std::trunc(std::fabs(static_cast<double>(p.y) - q.y));
  const double across = std::max(dx, dy);
  if (!(across >= 3.0)) return 90;  // also for values that are not finite
  const int s = across > 180.0 ? 0 : 180 / static_cast<int>(across);
  if (s < 1) return 1;
  if (s > 60) return s > 90 ? 90 : 60;
  if (s > 45) return 45;
  if (s > 30) return 30;
  if (s > 15) return 15;
  if (s > 10) return 10;
  if (s > 5) return 5;
  return s;
}

int DID_ArcBounds(UT_Point centre, float radiusX, float radiusY, UT_Point start, UT_Point end,
                  float rotation, int includeCentre, float tolerance, float box[4]) {
  if (!box) return 0;
  // A whole circle or ellipse along the axes at the coarsest steps (the ends
  // at one place, no turn): its steps start at 0 degrees and take in every
  // quarter turn, where its coordinates reach their extremes. With the turn's
  // terms zero each coordinate of another step or of the last point is
  // nearer the centre than the radius before it is rounded, so it rounds
  // within the box of the quarter turns' points and leaves it as it is.
  const bool endsApart = EndsApart(start, end);
  if (rotation == 0.0f && !(tolerance > 0.0f) && !endsApart && radiusX > 0.0f && radiusY > 0.0f &&
      radiusX <= FLT_MAX && radiusY <= FLT_MAX && std::isfinite(centre.x) &&
      std::isfinite(centre.y)) {
    const SplitDegree* table = Module().wholeSplit;
    ArcBox b(EllipseTransform(centre, radiusX, radiusY, rotation));
    b.Begin(1.0, 0.0, includeCentre ? &centre : nullptr);
    for (int degree : {90, 180, 270}) b.AddStep(table[degree]);
    b.StoreInto(box);
    return 1;
  }
  // The end angles through the out-of-line routine that the conversion of
  // the arc's ends has just run, rather than a copy of it inlined here: an
  // arc's load then runs its code once, not two copies of it.
  float t0 = 0.0f, t1 = DID_TWO_PI;
  if (endsApart) {
    float from, to;
    DID_EndDirections(start, end, &from, &to);
    DID_EllipseArcAnglesOfDirections(from, to, rotation, radiusX, radiusY, &t0, &t1);
  }
  // The library calls one after the other, with little else kept across them.
  const float c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
  ArcPlan plan;
  if (!PlanSteps(t0, t1, OB_ARC_OPEN, tolerance, radiusX, radiusY, &plan)) return 0;
  const UT_Transform ellipse = EllipseTransform(centre, radiusX, radiusY, rotation);
  // The box of the arc's polygon without the polygon: along the steps each
  // coordinate is a cos(angle) + c sin(angle) + e, which rises to one peak
  // and falls to one trough on a turn, so its extremes over the steps lie
  // at the steps either side of the angles of peak and trough, or at the
  // first or last step. Only those are mapped, the same way as the polygon's.
  ArcBox b(ellipse);
  b.Begin(c0, s0, includeCentre ? &centre : nullptr);
  const int n = plan.steps;
  if (n > 1 && n <= kEveryStepUpTo) {
    // Few steps: each of them, the polygon's own points, costs less than
    // finding the ones beside the peaks. The degrees run on from the base
    // past the end of the table at most once: up to it, then from its start.
    const SplitDegree* table = Module().wholeSplit;
    const int last = plan.base + n * plan.step;
    int degree = plan.base + plan.step;
#pragma GCC unroll 2
    for (const int stop = std::min(last, 359); degree <= stop; degree += plan.step)
      b.AddStep(table[degree]);
#pragma GCC unroll 2
    for (degree -= 360; degree <= last - 360; degree += plan.step) b.AddStep(table[degree]);
  } else if (n > 1) {
    plan.map = Widen(ellipse);
    b.Add(ArcStep(plan, 1));
    b.Add(ArcStep(plan, n));
    // The widened coefficients are floats, narrowed back exactly.
    const auto f = [](double v) { return static_cast<float>(v); };
    const WideTransform& t = plan.map;
    const double peaks[2] = {PeakAngle(f(t.c), f(t.a)) * kDegPerRad,
                             PeakAngle(f(t.d), f(t.b)) * kDegPerRad};
    for (double peak : peaks) {
      for (double towards : {peak, peak + 180.0}) {
        // fmod gives back a value within a turn as it is.
        const double from = towards - plan.base;
        double offset = std::fabs(from) < 360.0 ? from : std::fmod(from, 360.0);
        if (offset < 0) offset += 360.0;
        // A coefficient that is not a number has no peak: its coordinate is
        // not a number at every step, and such a step leaves the box as it is.
        if (std::isnan(offset)) continue;
        const int near = static_cast<int>(std::floor(offset / plan.step));
        for (int i = near - 1; i <= near + 2; ++i)
          if (i > 1 && i < n) b.Add(ArcStep(plan, i));
      }
    }
  }
  b.AddAt(c1, s1);
  b.StoreInto(box);
  return 1;
}

float DID_CubicTolerance(const DID_Cubic* cubic) {
  float minX, minY, maxX, maxY;
  UT_PointsBounds(cubic->p, 4, &minX, &minY, &maxX, &maxY);
  return std::max(0.008f * std::max(maxX - minX, maxY - minY), 0.0001f);
}

int DID_FlattenBeziers(const DID_Cubic* cubic, float tolerance, const UT_Transform* transform,
                       const UT_Point** points, int* count, int* lineFlag) {
  if (points) *points = nullptr;
  if (count) *count = 0;
  if (lineFlag) *lineFlag = 0;
  if (!cubic || !points || !count) return 0;
  CurveModule& m = Module();
  Sink sink{m.flat, nullptr, 0};
  if (!FlattenInto(cubic, tolerance, transform, sink)) return 0;
  m.flatCount = sink.count;
  *points = m.flat;
  *count = m.flatCount;
  if (lineFlag) *lineFlag = m.flatCount == 2 ? 1 : 0;
  return 1;
}

int DID_FlattenedBezierBounds(const DID_Cubic* cubic, float tolerance, float box[4]) {
  if (!cubic || !box) return 0;
  float b[4];
  std::copy(box, box + 4, b);
  if (!BoundsWithoutFlattening(*cubic, tolerance, b)) {
    Sink sink{nullptr, b, 0};
    if (!FlattenInto(cubic, tolerance, nullptr, sink)) return 0;
  }
  std::copy(b, b + 4, box);
  return 1;
}

void DID_VectorAngleDegrees(float x1, float y1, float x2, float y2, float* degrees) {
  if (!degrees) return;
  double a = 90.0 - (std::atan2(y1, x1) - std::atan2(y2, x2)) * kDegPerRad;
  if (!std::isfinite(a)) a = 0.0;
  while (a > 360.0) a -= 360.0;
  if (a > 180.0) a -= 360.0;
  *degrees = static_cast<float>(RoundHalfTowardZero(a * 100.0) * 0.01);
}

int DID_SegmentFoot(float px, float py, float x0, float y0, float x1, float y1, UT_Point* foot,
                    float* parameter) {
  const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
  const double squared = dx * dx + dy * dy;
  double t = 0;
  if (squared > 0.000001 || squared < -0.000001)
    t = ((static_cast<double>(px) - x0) * dx + (static_cast<double>(py) - y0) * dy) / squared;
  if (foot) *foot = UT_Point{static_cast<float>(x0 + t * dx), static_cast<float>(y0 + t * dy)};
  if (parameter) *parameter = static_cast<float>(t);
  return 1;
}
