// Conic conversions in both directions.
#include "loader/cvt_conic.h"

#include <cmath>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cgmgen/cgmw_tables.h"
#include "geom/curve.h"
#include "geom/ut_geom.h"
#include "geom/ut_trig.h"
#include "loader/cvt_pairmap.h"
#include "loader/cvt_text.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

UT_Point Pt(const OB_Point& p) {
  return UT_Point{p.x, p.y};
}

// The points of a conic element under the coordinate rule, each the same
// to the bit as CVT_ImportPoint gives it (vectors too: the loader's
// transforms carry no translation, so vectors map like points). With SSE2
// and a transform a point's two coordinates go through it together
// (CVT_PairMap).
class PointImport {
 public:
  PointImport(int realVdc, int scaleFlag, double scale, const UT_Transform* t)
      : realVdc_(realVdc),
        scaleFlag_(scaleFlag),
        scale_(scale),
        t_(t)
#if defined(__SSE2__)
        ,
        map_(t ? *t : UT_Transform{}, scale)
#endif
  {
  }
  [[gnu::always_inline]] OB_Point operator()(const CGM_Point* p) const {
#if defined(__SSE2__)
    if (t_) {
      // (x, y) as doubles: the reals as they are, the integers (the first
      // four bytes of each value) widened exactly.
      const __m128d xy = realVdc_
                             ? _mm_loadu_pd(&p->x.r)
                             : _mm_cvtepi32_pd(_mm_shuffle_epi32(
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 0x08));
      __m128 f = map_.Map(_mm_unpacklo_pd(xy, xy), _mm_unpackhi_pd(xy, xy));
      if (scaleFlag_ == 1) f = map_.Scale(f);
      alignas(16) float out[4];
      _mm_store_ps(out, f);
      return OB_Point{out[0], out[1], 0};
    }
#endif
    return CVT_ImportPoint(p, realVdc_, scaleFlag_, scale_, t_);
  }

 private:
  int realVdc_, scaleFlag_;
  double scale_;
  const UT_Transform* t_;
#if defined(__SSE2__)
  CVT_PairMap map_;
#endif
};

// True when the transform turns the plane over (one axis flipped): the
// counter-clockwise sense of an arc then runs the other way.
bool Mirrors(const UT_Transform* t) {
  return t && (static_cast<double>(t->a) * t->d - static_cast<double>(t->b) * t->c) < 0;
}

bool Differ(OB_Point a, OB_Point b) {
  return std::fabs(a.x - b.x) > 0.0001f || std::fabs(a.y - b.y) > 0.0001f;
}

// The cosine and sine of the conic's rotation, as EllipsePoint uses them.
struct Turn {
  double cr, sr;
};

Turn TurnOf(const OB_ArcGeometry* c) {
  float cr, sr;
  UT_TurnCosSin(c->rotation, &cr, &sr);
  return Turn{cr, sr};
}

OB_Point EllipsePoint(const OB_ArcGeometry* c, double t, Turn turn) {
  double ct = std::cos(t), st = std::sin(t), cr = turn.cr, sr = turn.sr;
  return OB_Point{static_cast<float>(c->centre.x + c->radius1 * ct * cr - c->radius2 * st * sr),
                  static_cast<float>(c->centre.y + c->radius1 * ct * sr + c->radius2 * st * cr),
                  c->centre.flags};
}

// EllipsePoint at a float angle: from the near sine and cosine where each
// coordinate's rounding is certain, which makes it the library's to the
// bit. The terms of a coordinate are at most the centre's and the radii
// (the turn's cosine and sine are at most one), so these bound the errors.
[[gnu::always_inline]] inline OB_Point EllipsePointAt(const OB_ArcGeometry* c, float t, Turn turn) {
  double st, ct;
  if (UT_NearSinCos(t, &st, &ct)) {
    const double cx = c->centre.x, cy = c->centre.y, r1 = c->radius1, r2 = c->radius2;
    const double x = cx + r1 * ct * turn.cr - r2 * st * turn.sr;
    const double y = cy + r1 * ct * turn.sr + r2 * st * turn.cr;
    const double radii = std::fabs(r1) + std::fabs(r2);
    float fx, fy;
    if (UT_RoundsAlike(x, (std::fabs(cx) + radii) * UT_NEAR_TRIG_MARGIN, &fx) &&
        UT_RoundsAlike(y, (std::fabs(cy) + radii) * UT_NEAR_TRIG_MARGIN, &fy))
      return OB_Point{fx, fy, c->centre.flags};
  }
  return EllipsePoint(c, t, turn);
}

// The end vectors' directions, taken as soon as the vectors are known (so
// that their arc tangents overlap what the rotation waits on); unset when the
// vectors do not differ.
struct Directions {
  bool differ;
  float start, end;
};

[[gnu::always_inline]] inline Directions DirectionsOf(const OB_ArcGeometry* c) {
  Directions d{Differ(c->start, c->end), 0.0f, 0.0f};
  if (d.differ) DID_EndDirections(Pt(c->start), Pt(c->end), &d.start, &d.end);
  return d;
}

// DirectionsOf for the CLOSE forms: a pie's ends lie where its vectors
// point also when the vectors are equal, so that the radius of a full-turn
// pie runs to its start as the file gives it.
Directions CloseDirectionsOf(const OB_ArcGeometry* c) {
  Directions d = DirectionsOf(c);
  if (!d.differ && c->closure == OB_ARC_PIE && (c->start.x != 0 || c->start.y != 0)) {
    d.differ = true;
    DID_EndDirections(Pt(c->start), Pt(c->end), &d.start, &d.end);
  }
  return d;
}

// Start and end exchanged, with their directions.
void ExchangeEnds(OB_ArcGeometry* c, Directions* d) {
  std::swap(c->start, c->end);
  std::swap(d->start, d->end);
}

#if defined(__SSE2__)
// EllipsePointAt of both ends at once, from the near sines and cosines of
// the two angles taken together; each coordinate is EllipsePointAt's sum,
// lane by lane (the x lane adds the product with the negated sine of the
// turn, which is subtracting the product), with its bound. False (nothing
// written) unless both angles lie in the near functions' range and all
// four coordinates round alike.
bool EllipseEndsAt(OB_ArcGeometry* c, float t0, float t1, Turn turn) {
  if (!(t0 >= -2.0f && t0 < 7.96875f && t1 >= -2.0f && t1 < 7.96875f)) return false;
  __m128d cosines, sines;
  ut_trig::NearSinCosPairWithin(t0, t1, &cosines, &sines);
  const double cx = c->centre.x, cy = c->centre.y, r1 = c->radius1, r2 = c->radius2;
  const __m128d centre = _mm_set_pd(cy, cx);
  const __m128d alongCos = _mm_set_pd(turn.sr, turn.cr), alongSin = _mm_set_pd(turn.cr, -turn.sr);
  const __m128d r1c = _mm_mul_pd(_mm_set1_pd(r1), cosines),
                r2s = _mm_mul_pd(_mm_set1_pd(r2), sines);
  const auto point = [&](__m128d r1ct, __m128d r2st) {
    return _mm_add_pd(_mm_add_pd(centre, _mm_mul_pd(r1ct, alongCos)), _mm_mul_pd(r2st, alongSin));
  };
  const __m128d start = point(_mm_unpacklo_pd(r1c, r1c), _mm_unpacklo_pd(r2s, r2s));
  const __m128d end = point(_mm_unpackhi_pd(r1c, r1c), _mm_unpackhi_pd(r2s, r2s));
  const double radii = std::fabs(r1) + std::fabs(r2);
  const __m128d bound = _mm_mul_pd(_mm_set_pd(std::fabs(cy) + radii, std::fabs(cx) + radii),
                                   ut_trig::Pair(ut_trig::PairConstantsOf()->margin));
  const __m128 low =
      _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(start, bound)), _mm_cvtpd_ps(_mm_sub_pd(end, bound)));
  const __m128 high =
      _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(start, bound)), _mm_cvtpd_ps(_mm_add_pd(end, bound)));
  if (_mm_movemask_ps(_mm_cmpeq_ps(low, high)) != 0xF ||
      _mm_movemask_ps(_mm_xor_ps(low, high)) != 0)
    return false;
  alignas(16) float out[4];
  _mm_store_ps(out, high);
  c->start = OB_Point{out[0], out[1], c->centre.flags};
  c->end = OB_Point{out[2], out[3], c->centre.flags};
  return true;
}
#endif

// CVT_SetConicEndPoints with the directions worked out before. One copy
// out of line for arcs by centre and elliptical arcs alike, which a
// drawing's load takes in turn.
[[gnu::noinline]] void SetEndPoints(OB_ArcGeometry* c, const Directions& d) {
  // The turn first: its library calls overlap the angles' in the processor.
  const Turn turn = TurnOf(c);
  float t0 = 0, t1 = 0;
  if (d.differ)
    DID_EllipseArcAnglesOfDirections(d.start, d.end, c->rotation, c->radius1, c->radius2, &t0, &t1);
#if defined(__SSE2__)
  if (EllipseEndsAt(c, t0, t1, turn)) return;
#endif
  c->start = EllipsePointAt(c, t0, turn);
  c->end = EllipsePointAt(c, t1, turn);
}

// Arc by centre: start and end hold the vectors until the end points are set.
int CentreArc(OB_ArcGeometry* out, const CGM_Point* centre, const CGM_Point* start,
              const CGM_Point* end, const CGM_VdcValue* radius, int realVdc, int scaleFlag,
              double scale, const UT_Transform* t) {
  const PointImport import(realVdc, scaleFlag, scale, t);
  out->centre = import(centre);
  float r = CVT_ImportLength(radius, realVdc, scaleFlag, scale);
  out->radius1 = out->radius2 = r;
  out->start = import(start);
  out->end = import(end);
  Directions d = CloseDirectionsOf(out);
  if (Mirrors(t)) ExchangeEnds(out, &d);
  if (!(r > 0)) return 2;
  SetEndPoints(out, d);
  return 0;
}

int ThreePointArc(OB_ArcGeometry* out, const CGM_Point* p1, const CGM_Point* p2,
                  const CGM_Point* p3, int realVdc, int scaleFlag, double scale,
                  const UT_Transform* t) {
  const PointImport import(realVdc, scaleFlag, scale, t);
  OB_Point a = import(p1), b = import(p2), c = import(p3);
  int closure = out->closure;
  int r = CVT_Arc3PointToConic(out, Pt(a), Pt(b), Pt(c));
  out->closure = closure;
  return r;
}

// True when the turn counter-clockwise from the direction of u to that of v
// is more than half a turn (and for equal or zero vectors), as the single
// precision arc tangents of the two say. Away from the half turn and the
// full one the sign of their cross product says the same without the arc
// tangents: when it is above a ten-thousandth of the product of the
// vectors' lengths, the angle is at least that far from both, far beyond
// the arc tangents' rounding (a few ten-millionths).
bool LongWayRound(UT_Point u, UT_Point v) {
  const bool uZero = u.x == 0 && u.y == 0, vZero = v.x == 0 && v.y == 0;
  if (uZero || vZero || (u.x == v.x && u.y == v.y)) return true;
  const double cross = static_cast<double>(u.x) * v.y - static_cast<double>(u.y) * v.x;
  const double lengths = (std::fabs(static_cast<double>(u.x)) + std::fabs(u.y)) *
                         (std::fabs(static_cast<double>(v.x)) + std::fabs(v.y));
  if (std::fabs(cross) > 1e-4 * lengths) return cross < 0;
  double alpha = std::atan2(u.y, u.x);
  double beta = std::atan2(v.y, v.x);
  if (beta < alpha) beta += kTwoPi;
  return beta - alpha > kTwoPi / 2;
}

// ELLIPSE and the elliptical arcs; vectors null for ELLIPSE.
[[gnu::always_inline]] inline int EllipseFamily(OB_ArcGeometry* out, const CGM_Point* centre,
                                                const CGM_Point* d1, const CGM_Point* d2,
                                                const CGM_Point* startVector,
                                                const CGM_Point* endVector, int realVdc,
                                                int scaleFlag, double scale,
                                                const UT_Transform* t) {
  const PointImport import(realVdc, scaleFlag, scale, t);
  OB_Point c = import(centre), e1 = import(d1), e2 = import(d2);
  out->centre = c;
  if (!Differ(e1, c) || !Differ(e2, c)) return 2;
  // The end vectors and their directions before the axes, which the
  // rotation waits on.
  Directions d{false, 0.0f, 0.0f};
  if (startVector) {
    out->start = import(startVector);
    out->end = import(endVector);
    d = CloseDirectionsOf(out);
  }
  UT_Point u{e1.x - c.x, e1.y - c.y}, v{e2.x - c.x, e2.y - c.y};
  UT_Point A, B;
  UT_PrincipalAxes(u, v, &A, &B);
  out->radius1 = static_cast<float>(std::hypot(A.x, A.y));
  out->radius2 = static_cast<float>(std::hypot(B.x, B.y));
  out->rotation = UT_VectorRadians(A.y, A.x);
  if (!startVector) {
    out->start = out->end = OB_Point{c.x + out->radius1, c.y, 0};
    CVT_SetConicEndPoints(out);
    return 0;
  }
  if (LongWayRound(u, v)) ExchangeEnds(out, &d);
  SetEndPoints(out, d);
  return 0;
}

// A chord whose start and end vectors point the same way goes round the
// full turn and closes on itself: the whole ellipse, closed. A pie of a full
// turn keeps its closure, and with it its radius to the start point.
// `result` is the conversion's.
int CloseFullTurn(OB_ArcGeometry* out, int result) {
  if (result == 0 && out->closure == OB_ARC_CHORD && !Differ(out->start, out->end))
    out->closure = OB_ARC_CLOSED;
  return result;
}

}  // namespace

int CVT_ClosureOfCloseType(int closeType) {
  return closeType == 0 ? OB_ARC_PIE : closeType == 1 ? OB_ARC_CHORD : OB_ARC_OPEN;
}

int CVT_CloseTypeOfClosure(int closure) {
  return closure == OB_ARC_CHORD ? 1 : 0;
}

void CVT_SetConicEndPoints(OB_ArcGeometry* c) {
  SetEndPoints(c, DirectionsOf(c));
}

int CVT_Arc3PointToConic(OB_ArcGeometry* out, UT_Point p1, UT_Point p2, UT_Point p3) {
  out->closure = OB_ARC_OPEN;
  out->rotation = 0;
  double cross = static_cast<double>(p2.x - p1.x) * (p3.y - p1.y) -
                 static_cast<double>(p2.y - p1.y) * (p3.x - p1.x);
  if (std::fabs(cross) < 1e-7) return 2;
  UT_Point m1{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2}, m2{(p2.x + p3.x) / 2, (p2.y + p3.y) / 2};
  UT_Point n1{m1.x - (p2.y - p1.y), m1.y + (p2.x - p1.x)};
  UT_Point n2{m2.x - (p3.y - p2.y), m2.y + (p3.x - p2.x)};
  UT_Point centre;
  if (UT_IntersectLines(&centre, m1, n1, m2, n2) != 1) return 2;
  out->centre = OB_Point{centre.x, centre.y, 0};
  out->radius1 = out->radius2 = static_cast<float>(std::hypot(p2.x - centre.x, p2.y - centre.y));
  double o = static_cast<double>(p2.x - p1.x) * (p3.y - p2.y) -
             static_cast<double>(p2.y - p1.y) * (p3.x - p2.x);
  UT_Point s = o >= 0 ? p1 : p3, e = o >= 0 ? p3 : p1;
  out->start = OB_Point{s.x - centre.x, s.y - centre.y, 0};
  out->end = OB_Point{e.x - centre.x, e.y - centre.y, 0};
  CVT_SetConicEndPoints(out);
  return 0;
}

int CVT_CgmCircle2Conic(OB_ArcGeometry* out, const RTI_Circle* e, int realVdc, int scaleFlag,
                        double scale, const UT_Transform* t) {
  out->closure = OB_ARC_CLOSED;
  out->centre = CVT_ImportPoint(&e->centre, realVdc, scaleFlag, scale, t);
  float r = CVT_ImportLength(&e->radius, realVdc, scaleFlag, scale);
  out->radius1 = out->radius2 = r;
  if (!(r > 0)) return 2;
  out->start = out->end = OB_Point{out->centre.x + r, out->centre.y, 0};
  return 0;
}

int CVT_CgmArc3Point2Conic(OB_ArcGeometry* out, const RTI_ThreePoints* e, int realVdc,
                           int scaleFlag, double scale, const UT_Transform* t) {
  out->closure = OB_ARC_OPEN;
  return ThreePointArc(out, &e->p1, &e->p2, &e->p3, realVdc, scaleFlag, scale, t);
}

int CVT_CgmArc3PointClose2Conic(OB_ArcGeometry* out, const RTI_Arc3PointClose* e, int realVdc,
                                int scaleFlag, double scale, const UT_Transform* t) {
  out->closure = CVT_ClosureOfCloseType(e->closeType);
  return ThreePointArc(out, &e->start, &e->intermediate, &e->end, realVdc, scaleFlag, scale, t);
}

int CVT_CgmArcCentre2Conic(OB_ArcGeometry* out, const RTI_ArcCentre* e, int realVdc, int scaleFlag,
                           double scale, const UT_Transform* t) {
  out->closure = OB_ARC_OPEN;
  return CentreArc(out, &e->centre, &e->startVector, &e->endVector, &e->radius, realVdc, scaleFlag,
                   scale, t);
}

int CVT_CgmArcCentreReversed2Conic(OB_ArcGeometry* out, const RTI_ArcCentre* e, int realVdc,
                                   int scaleFlag, double scale, const UT_Transform* t) {
  // Clockwise from the start vector to the end vector is counter-clockwise
  // from the end vector to the start vector.
  out->closure = OB_ARC_OPEN;
  return CentreArc(out, &e->centre, &e->endVector, &e->startVector, &e->radius, realVdc, scaleFlag,
                   scale, t);
}

int CVT_CgmArcCentreClose2Conic(OB_ArcGeometry* out, const RTI_ArcCentreClose* e, int realVdc,
                                int scaleFlag, double scale, const UT_Transform* t) {
  out->closure = CVT_ClosureOfCloseType(e->closeType);
  return CloseFullTurn(out, CentreArc(out, &e->centre, &e->startVector, &e->endVector, &e->radius,
                                      realVdc, scaleFlag, scale, t));
}

int CVT_CgmEllipse2Conic(OB_ArcGeometry* out, const RTI_ThreePoints* e, int realVdc, int scaleFlag,
                         double scale, const UT_Transform* t) {
  out->closure = OB_ARC_CLOSED;
  return EllipseFamily(out, &e->p1, &e->p2, &e->p3, nullptr, nullptr, realVdc, scaleFlag, scale, t);
}

int CVT_CgmEllipticalArc2Conic(OB_ArcGeometry* out, const RTI_EllipticalArc* e, int realVdc,
                               int scaleFlag, double scale, const UT_Transform* t) {
  out->closure = OB_ARC_OPEN;
  return EllipseFamily(out, &e->centre, &e->diameter1, &e->diameter2, &e->startVector,
                       &e->endVector, realVdc, scaleFlag, scale, t);
}

int CVT_CgmEllipticalArcClose2Conic(OB_ArcGeometry* out, const RTI_EllipticalArcClose* e,
                                    int realVdc, int scaleFlag, double scale,
                                    const UT_Transform* t) {
  out->closure = CVT_ClosureOfCloseType(e->closeType);
  return CloseFullTurn(out,
                       EllipseFamily(out, &e->centre, &e->diameter1, &e->diameter2, &e->startVector,
                                     &e->endVector, realVdc, scaleFlag, scale, t));
}

int CVT_ConicElementCode(const OB_ArcGeometry* c, int* code) {
  if (!c || !code) return 1;
  bool elliptic = c->rotation != 0 || c->radius1 != c->radius2;
  // A closed full conic is a CIRCLE or an ELLIPSE whatever its end points; a
  // pie stays a closed arc, so that its radius line is written.
  bool arc = c->closure == OB_ARC_PIE || (c->closure != OB_ARC_CLOSED && Differ(c->start, c->end));
  if (elliptic)
    *code = !arc ? CGM_E_ELLIPSE : c->closure != 0 ? CGM_E_ELLIPARCCLOSE : CGM_E_ELLIPARC;
  else
    *code = !arc ? CGM_E_CIRCLE : c->closure != 0 ? CGM_E_ARCCTRCLOSE : CGM_E_ARCCTR;
  return 0;
}

UT_Point CVT_ConicMidPoint(const OB_ArcGeometry* c) {
  UT_Point s{c->start.x - c->centre.x, c->start.y - c->centre.y};
  UT_Point e{c->end.x - c->centre.x, c->end.y - c->centre.y};
  float t0 = 0, t1 = 0;
  DID_EllipseArcAngles(s, e, c->rotation, c->radius1, c->radius2, &t0, &t1);
  double a = t0, b = t1;
  if (a > b) b += kTwoPi;
  return Pt(EllipsePoint(c, (a + b) / 2, TurnOf(c)));
}

namespace {
RTI_Circle g_circle;
RTI_ThreePoints g_arc3, g_ellipse;
RTI_Arc3PointClose g_arc3Close;
RTI_ArcCentre g_arcCentre;
RTI_ArcCentreClose g_arcCentreClose;
RTI_EllipticalArc g_ellipArc;
RTI_EllipticalArcClose g_ellipArcClose;
}  // namespace

int CVT_Conic2CgmElement(const void** record, int* code, int realVdc, int scaleFlag, double scale,
                         const OB_ArcGeometry* c, int threePoint) {
  if (!c || !record || !code) return 1;
  *record = nullptr;
  CVT_ConicElementCode(c, code);
  auto point = [&](CGM_Point* out, float x, float y) {
    CVT_ExportPoint(out, x, y, realVdc, scaleFlag, scale);
  };
  auto value = [&](CGM_VdcValue* out, double v) {
    CVT_ExportValue(out, v, realVdc, scaleFlag, scale);
  };
  const OB_Point& ctr = c->centre;
  float sx = c->start.x - ctr.x, sy = c->start.y - ctr.y;
  float ex = c->end.x - ctr.x, ey = c->end.y - ctr.y;
  int closeType = CVT_CloseTypeOfClosure(c->closure);
  switch (*code) {
    case CGM_E_CIRCLE:
      point(&g_circle.centre, ctr.x, ctr.y);
      value(&g_circle.radius, c->radius1);
      *record = &g_circle;
      return 0;
    case CGM_E_ARCCTR:
    case CGM_E_ARCCTRCLOSE:
      // Three points cannot hold an arc whose ends meet (a full-turn pie).
      if (threePoint && Differ(c->start, c->end)) {
        UT_Point m = CVT_ConicMidPoint(c);
        RTI_ThreePoints* p = &g_arc3;
        if (*code == CGM_E_ARCCTRCLOSE) {
          g_arc3Close.closeType = closeType;
          point(&g_arc3Close.start, c->start.x, c->start.y);
          point(&g_arc3Close.intermediate, m.x, m.y);
          point(&g_arc3Close.end, c->end.x, c->end.y);
          *record = &g_arc3Close;
          *code = CGM_E_ARC3PTCLOSE;
          return 0;
        }
        point(&p->p1, c->start.x, c->start.y);
        point(&p->p2, m.x, m.y);
        point(&p->p3, c->end.x, c->end.y);
        *record = p;
        *code = CGM_E_ARC3PT;
        return 0;
      }
      if (*code == CGM_E_ARCCTR) {
        point(&g_arcCentre.centre, ctr.x, ctr.y);
        value(&g_arcCentre.radius, c->radius1);
        point(&g_arcCentre.startVector, sx, sy);
        point(&g_arcCentre.endVector, ex, ey);
        *record = &g_arcCentre;
      } else {
        point(&g_arcCentreClose.centre, ctr.x, ctr.y);
        value(&g_arcCentreClose.radius, c->radius1);
        point(&g_arcCentreClose.startVector, sx, sy);
        point(&g_arcCentreClose.endVector, ex, ey);
        g_arcCentreClose.closeType = closeType;
        *record = &g_arcCentreClose;
      }
      return 0;
    default:
      break;
  }
  double cr = std::cos(c->rotation), sr = std::sin(c->rotation);
  float d1x = static_cast<float>(ctr.x + c->radius1 * cr),
        d1y = static_cast<float>(ctr.y + c->radius1 * sr);
  float d2x = static_cast<float>(ctr.x - c->radius2 * sr),
        d2y = static_cast<float>(ctr.y + c->radius2 * cr);
  if (*code == CGM_E_ELLIPSE) {
    point(&g_ellipse.p1, ctr.x, ctr.y);
    point(&g_ellipse.p2, d1x, d1y);
    point(&g_ellipse.p3, d2x, d2y);
    *record = &g_ellipse;
  } else if (*code == CGM_E_ELLIPARC) {
    point(&g_ellipArc.centre, ctr.x, ctr.y);
    point(&g_ellipArc.diameter1, d1x, d1y);
    point(&g_ellipArc.diameter2, d2x, d2y);
    point(&g_ellipArc.startVector, sx, sy);
    point(&g_ellipArc.endVector, ex, ey);
    *record = &g_ellipArc;
  } else {
    point(&g_ellipArcClose.centre, ctr.x, ctr.y);
    point(&g_ellipArcClose.diameter1, d1x, d1y);
    point(&g_ellipArcClose.diameter2, d2x, d2y);
    point(&g_ellipArcClose.startVector, sx, sy);
    point(&g_ellipArcClose.endVector, ex, ey);
    g_ellipArcClose.closeType = closeType;
    *record = &g_ellipArcClose;
  }
  return 0;
}
