/*
 * Computes the plane geometry behind entered points and snapping: distances, angles, circles, arcs
 * and ellipses from points, intersections, and centres of shapes and objects. The functions keep
 * no state of their own; they calculate in double and narrow to float points through Pt. Ellipses
 * are reduced to circles with EllipseFrame or cut into chords by AP_FlattenArc, and both ways end
 * in AP_IntersectSegmentCircle. AP_IntersectArcs picks between these ways and then filters the
 * hits by sweep. Two angle conventions meet here: AP_PointAngle counts counter-clockwise with y
 * up, while the arc angles use AP_DirectionAngle with sense 1, which negates y.
 */
#include "app/ap_geometry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DID/draw/did_conic.h"
#include "foundation/ut_error.h"
#include "loader/cvt_conic.h"
#include "model/ob_access.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_kinds.h"
#include "model/ob_lookup.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

UT_Point Pt(double x, double y) {
  return UT_Point{static_cast<float>(x), static_cast<float>(y)};
}

// Normalises an end angle against its start so that the sweep runs forward.
void NormaliseEnd(float s, float* e) {
  // The end may pass 360: start 350 and end -170 become 350 and 550, a sweep of 200.
  if (*e < 0) *e += 360.0f;
  if (*e < s) *e += 360.0f;
  // Undoes a turn too many when the start is negative: start -170 and end -160 first give 200, a
  // sweep of 370, and this brings the end back to -160.
  if (*e - s > 360.0f) *e -= 360.0f;
}

// Maps a point into the frame where the ellipse is a circle of radius r1 at
// the origin, and back.
struct EllipseFrame {
  double cx, cy, cosr, sinr, k;  // k = r1 / r2
  // radius2 must not be zero, as k divides by it; both users turn zero radii away first. The
  // rotation is in radians. With radii 4 and 2, k is 2, and the tip of the second axis at distance
  // 2 lands at distance 4, on the circle.
  explicit EllipseFrame(const OB_ArcGeometry& arc)
      : cx(arc.centre.x), cy(arc.centre.y), cosr(std::cos(arc.rotation)),
        sinr(std::sin(arc.rotation)), k(arc.radius1 / arc.radius2) {}
  UT_Point In(UT_Point p) const {
    const double dx = p.x - cx, dy = p.y - cy;
    return Pt(dx * cosr + dy * sinr, (-dx * sinr + dy * cosr) * k);
  }
  UT_Point Out(UT_Point p) const {
    // The stretch is undone before the rotation, the reverse of the order in In.
    const double u = p.x, v = p.y / k;
    return Pt(cx + u * cosr - v * sinr, cy + u * sinr + v * cosr);
  }
};

// Finds the angle at c1 by the law of cosines and turns it both ways from the line of centres.
// Radii 5 and 5 with centres (0,0) and (6,0) give c = 36/60 = 0.6 and the points (3,4) and (3,-4).
int CircleCircle(UT_Point c1, double r1, UT_Point c2, double r2, UT_Point* out) {
  const double dx = c2.x - c1.x, dy = c2.y - c1.y;
  const double d = std::hypot(dx, dy);
  // No points when the circles lie apart, nearly share a centre (the division by d below would
  // blow up) or one lies inside the other.
  if (d > r1 + r2 || d < 0.001 * (r1 + r2) || std::fabs(r1 - r2) > d) return 0;
  double c = (r1 * r1 + d * d - r2 * r2) / (2 * d * r1);
  // Rounding can push c just past 1 or -1, where acos gives NaN.
  c = c > 1 ? 1 : (c < -1 ? -1 : c);
  const double alpha = std::acos(c);
  const double base = std::atan2(dy, dx);
  out[0] = Pt(c1.x + r1 * std::cos(base + alpha), c1.y + r1 * std::sin(base + alpha));
  if (std::fabs(alpha) < 0.0001) return 1;
  out[1] = Pt(c1.x + r1 * std::cos(base - alpha), c1.y + r1 * std::sin(base - alpha));
  return 2;
}

// Circle (centre, r) against an ellipse given as geometry; up to 4 points.
int CircleEllipse(UT_Point centre, double r, const OB_ArcGeometry& e, UT_Point* out) {
  const double d = std::hypot(e.centre.x - centre.x, e.centre.y - centre.y);
  const double big = std::max(e.radius1, e.radius2), small = std::min(e.radius1, e.radius2);
  // Quick way out: the circle is beyond the ellipse's reach, or lies wholly inside the circle of
  // the smaller radius.
  if (d > big + r || d + r < small) return 0;
  UT_Point* pts = nullptr;
  int n = 0;
  const UT_Point ec{e.centre.x, e.centre.y};
  // Null start and end ask for the full closed ellipse. The hits therefore lie on chords, close to
  // the true curve but not exactly on it.
  if (!AP_FlattenArc(&ec, e.radius1, e.radius2, e.rotation, nullptr, nullptr, &pts, &n)) return 0;
  int found = 0;
  for (int i = 0; i + 1 < n && found < 4; ++i) {
    const UT_Point a = pts[i], b = pts[i + 1];
    // Skips chords whose box misses the circle's box, which saves solving the quadratic for them.
    if (std::max(a.x, b.x) < centre.x - r || std::min(a.x, b.x) > centre.x + r ||
        std::max(a.y, b.y) < centre.y - r || std::min(a.y, b.y) > centre.y + r)
      continue;
    UT_Point hit[2];
    const int k = AP_IntersectSegmentCircle(&centre, static_cast<float>(r), &a, &b, hit);
    for (int j = 0; j < k && found < 4; ++j) {
      bool dup = false;  // a hit on a shared vertex comes from both segments
      // The tolerance grows with the circle: at r = 9, hits less than 0.001 apart (x and y
      // differences added) count as one.
      for (int m = 0; m < found; ++m)
        if (std::fabs(out[m].x - hit[j].x) + std::fabs(out[m].y - hit[j].y) < 1e-4 * (r + 1)) dup = true;
      if (!dup) out[found++] = hit[j];
    }
  }
  std::free(pts);
  return found;
}

}  // namespace

float AP_Distance(float x1, float y1, float x2, float y2) {
  return static_cast<float>(std::hypot(double(x2) - x1, double(y2) - y1));
}

float AP_PointAngle(const UT_Point* point, const UT_Point* origin) {
  const double dx = point->x - origin->x, dy = point->y - origin->y;
  // Coincident points have no direction; callers get 180 rather than an error.
  if (dx == 0 && dy == 0) return 180.0f;
  double a = std::atan2(dy, dx) / kDegree;
  if (a < 0) a += 360.0;
  // A tiny negative angle plus 360 rounds to exactly 360, which must read as 0.
  if (a >= 360.0) a -= 360.0;
  return static_cast<float>(a);
}

// Gives degrees above -180 up to 180. Sense 1 negates y: from (0,0) to (0,1) it gives -90, other
// senses give 90. Coincident points give 0, not the 180 of AP_PointAngle.
float AP_DirectionAngle(const UT_Point* from, const UT_Point* to, int sense) {
  const double dx = to->x - from->x, dy = to->y - from->y;
  if (dx == 0 && dy == 0) return 0.0f;
  double a = (sense == 1 ? std::atan2(-dy, dx) : std::atan2(dy, dx)) / kDegree;
  // With sense 1 a point straight to the left has its zero dy negated to -0, for which atan2 gives
  // -pi; folding makes that 180.
  if (a <= -180.0) a += 360.0;
  return static_cast<float>(a);
}

// The box must already hold a real extent, since a zeroed one would pull in the origin.
void AP_ExtendBox(UT_Point* min, UT_Point* max, const UT_Point* otherMin, const UT_Point* otherMax) {
  min->x = std::min(min->x, otherMin->x);
  min->y = std::min(min->y, otherMin->y);
  max->x = std::max(max->x, otherMax->x);
  max->y = std::max(max->y, otherMax->y);
}

// For p (5,3) and the line (0,0) to (4,0), segment 1 clamps t from 1.25 to 1 and gives 3.16, the
// distance to the end point; other values measure to the endless line and give 3.
float AP_PointLineDistance(const UT_Point* p, const UT_Point* s, const UT_Point* e, int segment) {
  const double dx = e->x - s->x, dy = e->y - s->y;
  const double len2 = dx * dx + dy * dy;
  // A line of no length has no direction to project on, so its start point stands in.
  if (len2 == 0) return AP_Distance(p->x, p->y, s->x, s->y);
  double t = ((p->x - s->x) * dx + (p->y - s->y) * dy) / len2;
  if (segment == 1) t = t < 0 ? 0 : (t > 1 ? 1 : t);
  if (segment != 1) return static_cast<float>(std::fabs((p->x - s->x) * dy - (p->y - s->y) * dx) / std::sqrt(len2));
  return static_cast<float>(std::hypot(p->x - (s->x + t * dx), p->y - (s->y + t * dy)));
}

// Only the direction of point counts, not how far away it is. A negative distance lands on the
// opposite side of origin, and a point equal to origin sends the result along positive x.
void AP_PointAtDistance(const UT_Point* point, const UT_Point* origin, float distance, UT_Point* out) {
  const double a = std::atan2(double(point->y) - origin->y, double(point->x) - origin->x);
  *out = Pt(origin->x + distance * std::cos(a), origin->y + distance * std::sin(a));
}

int AP_CircleThroughPoints(const UT_Point* p1, const UT_Point* p2, const UT_Point* p3, float* radius,
                           UT_Point* centre) {
  OB_ArcGeometry arc{};
  // Nonzero means that no circle was found; radius and centre then stay unwritten.
  if (CVT_Arc3PointToConic(&arc, *p1, *p2, *p3) != 0) return 0;
  *radius = arc.radius1;
  *centre = UT_Point{arc.centre.x, arc.centre.y};
  return 1;
}

int AP_RadiusFromPoints(const UT_Point* centre, const UT_Point* point, float* radius) {
  *radius = AP_Distance(centre->x, centre->y, point->x, point->y);
  return *radius > 0;
}

// Start (1,0) and end (0,1) around (0,0) give 0 and -90, which NormaliseEnd turns into 0 and 270.
int AP_ArcAngles(const UT_Point* centre, const UT_Point* start, const UT_Point* end, float* s,
                 float* e) {
  *s = AP_DirectionAngle(centre, start, 1);
  *e = AP_DirectionAngle(centre, end, 1);
  NormaliseEnd(*s, e);
  return 1;
}

// The radius comes from the start point alone; the end point gives only a direction and need not
// lie on the circle. When start equals centre the angles stay unwritten.
int AP_ArcFromCentre(const UT_Point* centre, const UT_Point* start, const UT_Point* end,
                     float* radius, float* s, float* e) {
  *radius = AP_Distance(centre->x, centre->y, start->x, start->y);
  if (*radius == 0) return 0;
  return AP_ArcAngles(centre, start, end, s, e);
}

int AP_ArcThroughPoints(const UT_Point* start, const UT_Point* middle, const UT_Point* end,
                        float* radius, UT_Point* centre, float* s, float* e) {
  if (!AP_CircleThroughPoints(start, middle, end, radius, centre)) return 0;
  auto nonneg = [](float a) { return a < 0 ? a + 360.0f : a; };
  *s = nonneg(AP_DirectionAngle(centre, start, 1));
  *e = nonneg(AP_DirectionAngle(centre, end, 1));
  float m = nonneg(AP_DirectionAngle(centre, middle, 1));
  if (m < *s) m += 360.0f;
  float e2 = *e < *s ? *e + 360.0f : *e;
  // If the middle point comes after the end on the forward sweep, the arc runs the other way, so
  // its ends are swapped. Start 0, middle 270, end 90 become start 90 and end 0, then 360 after
  // normalising, a sweep that holds 270.
  if (m - *s > e2 - *s) std::swap(*s, *e);
  NormaliseEnd(*s, e);
  return 1;
}

// Relative test that decides whether an arc is treated as a circle: 100 and 100.1 pass (0.0005),
// 100 and 101 do not (0.005). Two zero radii fail, which also avoids dividing by zero.
int AP_RadiiNearlyEqual(float r1, float r2) {
  return r1 + r2 != 0 && std::fabs(r1 - r2) / (r1 + r2) < 0.001f;
}

// Judges by the end points alone and does not read the closure field. With radii 50 and 50 the
// ends may differ by 0.1 in x and in y.
int AP_ArcIsClosed(const OB_ArcGeometry* arc) {
  const float tol = 0.001f * (arc->radius1 + arc->radius2);
  return std::fabs(arc->start.x - arc->end.x) <= tol && std::fabs(arc->start.y - arc->end.y) <= tol;
}

int AP_UsePlaneToFace(int plane) {
  return plane >= 1 && plane <= 5 ? plane : 0;
}

// Angles are in radians, and the sine of the tilt is the ratio of the short to the long axis:
// 0.6154903 gives 0.577, the default of a quarter turn gives 1, a circle. A missing or inactive
// face and an undefined one keep that circle; the result is 1 either way.
int _AP_GetEllipseProjection(const AP_FaceRecord* face, float* rotation, float* tilt) {
  *rotation = 0.0f;
  *tilt = 1.5707964f;
  if (!face || !face->Active) return 1;
  switch (face->Face) {
    case 0: *rotation = 2.0943952f; *tilt = 0.6154903f; break;
    case 1: *rotation = 1.0471976f; *tilt = 0.6154903f; break;
    case 3: *tilt = 0.6154903f; break;
    case 5: break;
    default:
      UT_Diagnostic("[_AP_GetEllipseProjection] undefined face\n");
      break;
  }
  return 1;
}

// Turns prompt points into half axes and a rotation in radians, and may rewrite pts so that pts[0]
// is the centre. Types 32 to 38 share the cases of 25 to 31, so 34 runs as 27. An unhandled type
// returns 0 and leaves the outputs alone.
int AP_EllipseFromPromptPoints(UT_Point* pts, int type, const AP_FaceRecord* face, int mirror,
                               float* axis1, float* axis2, float* rotation) {
  const int t = type >= 32 && type <= 38 ? type - 7 : type;
  double a1 = 0, a2 = 0, rot = 0;
  auto isoFrame = [&](double* r, double* k) {
    float fr = 0, ft = 0;
    _AP_GetEllipseProjection(face, &fr, &ft);
    *r = mirror == 1 ? -fr : fr;
    if (*r < 0) *r += 6.28318;
    *k = std::sin(ft);
  };
  switch (t) {
    case 25:
      a1 = std::fabs(pts[1].x - pts[0].x);
      a2 = std::fabs(pts[1].y - pts[0].y);
      break;
    case 27:
    case 28: {
      rot = AP_PointAngle(&pts[1], &pts[0]) * 0.017453287;
      a1 = AP_Distance(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
      a2 = AP_PointLineDistance(&pts[2], &pts[0], &pts[1], 0);
      // Here the first two points are the ends of the first axis, not centre and end: (0,0),
      // (10,0) and (3,2) give the centre (5,0) and half axes 5 and 2.
      if (t == 28) {
        a1 /= 2;
        pts[0] = Pt((pts[0].x + double(pts[1].x)) / 2, (pts[0].y + double(pts[1].y)) / 2);
      }
      break;
    }
    case 29:
    case 30: {
      double r, k;
      isoFrame(&r, &k);
      double u, v;
      if (t == 29) {
        const double dx = pts[1].x - pts[0].x, dy = pts[1].y - pts[0].y;
        u = dx * std::cos(-r) - dy * std::sin(-r);
        v = dx * std::sin(-r) + dy * std::cos(-r);
      } else {
        // axis1 is an input for this type: a length laid 30 degrees off the long axis. With k =
        // 0.577 a length of 10 gives u = 5 and v = 8.66, hence half axes of about 12.25 and 7.07;
        // with k = 1 it comes back as 10.
        u = *axis1 * std::sin(0.5235988);
        v = *axis1 * std::cos(0.5235988);
      }
      a1 = (u == 0 && v == 0) || k == 0 ? 0 : std::sqrt(u * u / (k * k) + v * v);
      a2 = k * a1;
      rot = r;
      break;
    }
    case 31: {
      double r, k;
      isoFrame(&r, &k);
      // Into the face frame: rotate by -r, stretch y by 1/k so the ellipse of
      // axis ratio k becomes a circle; the circle through the three points
      // gives centre and axis 1.
      const double c = std::cos(-r), s = std::sin(-r);
      UT_Point q[3];
      for (int i = 0; i < 3; ++i)
        q[i] = Pt(pts[i].x * c - pts[i].y * s, (pts[i].x * s + pts[i].y * c) / k);
      const double ax = q[1].x - q[0].x, ay = q[1].y - q[0].y, bx = q[2].x - q[0].x, by = q[2].y - q[0].y;
      const double det = 2 * (ax * by - ay * bx);
      // det is four times the triangle's area in the face frame; near zero the points lie on one
      // line and no circle passes through them. Nothing has been written yet.
      if (std::fabs(det) < 0.001) return 0;
      const double a2n = ax * ax + ay * ay, b2n = bx * bx + by * by;
      // The circle's centre relative to q[0], so its length is the radius.
      const double ux = (by * a2n - ay * b2n) / det, uy = (ax * b2n - bx * a2n) / det;
      a1 = std::hypot(ux, uy);
      a2 = k * a1;
      // Back to world coordinates in reverse order: first undo the stretch of y, then rotate by r.
      const double fx = q[0].x + ux, fy = (q[0].y + uy) * k;
      const UT_Point centre = Pt(fx * std::cos(r) - fy * std::sin(r), fx * std::sin(r) + fy * std::cos(r));
      // Order the points around the centre so the middle one lies between.
      float ang[3];
      for (int i = 0; i < 3; ++i) ang[i] = AP_PointAngle(&pts[i], &centre);
      auto sweep = [](float from, float to) { float d = to - from; return d < 0 ? d + 360 : d; };
      if (sweep(ang[0], ang[1]) > sweep(ang[0], ang[2])) std::swap(pts[0], pts[2]);
      // Leaves centre, start and end in pts[0] to pts[2] and drops the middle point. The start
      // must move before the centre overwrites it.
      pts[1] = pts[0];
      pts[0] = centre;
      rot = r;
      break;
    }
    default:
      return 0;
  }
  *axis1 = static_cast<float>(a1);
  *axis2 = static_cast<float>(a2);
  *rotation = static_cast<float>(rot);
  // The outputs are written even when this returns 0 for an axis that is too short.
  return a1 >= 0.00001 && a2 >= 0.00001;
}

// Needs p[0] to p[2] in order around the shape: (0,0), (4,0) and (5,3) give (1,3).
void AP_ParallelogramCorner(UT_Point* p) {
  p[3] = Pt(double(p[2].x) - (double(p[1].x) - p[0].x), double(p[2].y) - (double(p[1].y) - p[0].y));
}

// Maps both corners into the face's frame, pairs their coordinates into an upright rectangle there
// and maps it back. The four points run round the outline from c1, and out[2] can differ from c2
// by rounding because it makes the round trip.
int AP_ProjectRectangle(const UT_Point* c1, const UT_Point* c2, int face, UT_Point* out) {
  UT_Transform to{}, back{};
  if (!OB_GetFaceProjection(face, c1->x, c1->y, 0, &to)) return 0;
  if (!OB_GetFaceProjection(face, c1->x, c1->y, 1, &back)) return 0;
  auto map = [](const UT_Transform& m, UT_Point p) {
    return Pt(m.a * double(p.x) + m.c * p.y + m.e, m.b * double(p.x) + m.d * p.y + m.f);
  };
  const UT_Point a = map(to, *c1), b = map(to, *c2);
  out[0] = *c1;
  out[1] = map(back, UT_Point{b.x, a.y});
  out[2] = map(back, b);
  out[3] = map(back, UT_Point{a.x, b.y});
  return 1;
}

// o is the fixed point, old the point before and n the point after the move. Old (2,4) moved to
// (4,4) about (0,0) gives 2 and 1.
void AP_ScaleRatios(const UT_Point* o, const UT_Point* n, const UT_Point* old, float* sx, float* sy) {
  const double dx = std::fabs(o->x - old->x), dy = std::fabs(o->y - old->y);
  double x = dx == 0 ? 0 : std::fabs(o->x - n->x) / dx;
  double y = dy == 0 ? 0 : std::fabs(o->y - n->y) / dy;
  // A zero ratio borrows the other axis, so a reference point level with o neither divides by zero
  // nor flattens the object. Both stay 0 when neither axis has a ratio.
  if (x == 0) x = y;
  if (y == 0) y = x;
  // Snaps nearly equal ratios together, so that a uniform scale is exactly uniform.
  if (std::fabs(x - y) * (x + y) < 0.001) y = x;
  *sx = static_cast<float>(x);
  *sy = static_cast<float>(y);
}

float AP_TriangleArea(const UT_Point* a, const UT_Point* b, const UT_Point* c) {
  return static_cast<float>(
      std::fabs((double(b->x) - a->x) * (double(c->y) - a->y) - (double(c->x) - a->x) * (double(b->y) - a->y)) / 2);
}

int AP_TriangleCentroid(const UT_Point* a, const UT_Point* b, const UT_Point* c, UT_Point* out) {
  // Intersection of the medians from a and from b.
  const UT_Point A[2] = {*a, *b};
  const UT_Point B[2] = {Pt((double(b->x) + c->x) / 2, (double(b->y) + c->y) / 2),
                         Pt((double(a->x) + c->x) / 2, (double(a->y) + c->y) / 2)};
  if (!AP_IntersectLines(A, B, 0, 1, 1, out)) {
    *out = *a;
    return 0;
  }
  return 1;
}

int AP_PolygonCentre(const UT_Point* p, int count, UT_Point* out) {
  if (count < 1) return 0;
  if (count == 1) { *out = p[0]; return 1; }
  if (count == 2) { *out = Pt((double(p[0].x) + p[1].x) / 2, (double(p[0].y) + p[1].y) / 2); return 1; }
  double area = 0, sx = 0, sy = 0;
  // Fans the outline into triangles from p[0] and weights their centroids by area. A 4 by 2
  // rectangle gives two triangles of area 4 and the centre (2,1).
  for (int k = 1; k + 1 < count; ++k) {
    const double w = AP_TriangleArea(&p[0], &p[k], &p[k + 1]);
    area += w;
    sx += w * (double(p[0].x) + p[k].x + p[k + 1].x) / 3;
    sy += w * (double(p[0].y) + p[k].y + p[k + 1].y) / 3;
  }
  // Points on one line have no area to divide by.
  if (area == 0) { *out = p[0]; return 0; }
  *out = Pt(sx / area, sy / area);
  return 1;
}

// Line i runs from A[i] to B[i], line j likewise. With asLines they are endless; otherwise the
// point must lie on both segments. A crossing outside the segments is still written to out
// although 0 is returned, so the result has to be checked before out is used.
int AP_IntersectLines(const UT_Point* A, const UT_Point* B, int i, int j, int asLines, UT_Point* out) {
  const UT_Point s = A[i], e = B[i];
  const double d1x = e.x - s.x, d1y = e.y - s.y;
  const double d2x = B[j].x - A[j].x, d2y = B[j].y - A[j].y;
  const double t = d1y * d2x - d2y * d1x;
  if (std::fabs(t) > 0.00001) {
    const double f = (d2x * (A[j].y - s.y) - d2y * (A[j].x - s.x)) / t;
    *out = Pt(s.x + f * d1x, s.y + f * d1y);
    // Parameter of the point along the second line.
    const double g = std::fabs(d2x) >= std::fabs(d2y) ? (out->x - A[j].x) / d2x : (out->y - A[j].y) / d2y;
    if (asLines) return 1;
    // The slack of 0.0001 of a segment's length lets segments that just touch at an end count as
    // crossing.
    return f >= -0.0001 && f <= 1.0001 && g >= -0.0001 && g <= 1.0001;
  }
  auto near = [](UT_Point p, UT_Point q) { return std::fabs(p.x - q.x) + std::fabs(p.y - q.y) < 0.00001; };
  // Parallel segments that share an end point report that point in out, yet still return 0.
  if (near(B[j], s) || near(B[j], e)) *out = B[j];
  else if (near(A[j], s) || near(A[j], e)) *out = A[j];
  return 0;
}

// Writes up to two points to out, which must have room for both, and returns how many. They follow
// the order of the roots, not the direction from s to e.
int AP_IntersectSegmentCircle(const UT_Point* c, float radius, const UT_Point* s, const UT_Point* e,
                              UT_Point* out) {
  const double r = radius;
  const double dx = e->x - s->x, dy = e->y - s->y;
  if (dx == 0 && dy == 0) return 0;
  double angle = std::atan2(dy, dx);
  UT_Point cand[2];
  int n = 0;
  // The slope form below would divide by a dx of zero or almost zero.
  if (std::fabs(std::fabs(angle) - kPi / 2) < 0.0001) {  // vertical: solve in y
    const double x = s->x - c->x;
    const double disc = r * r - x * x;
    if (disc < -0.001 * r) return 0;
    // A discriminant this close to zero counts as touching: one point instead of two nearly equal
    // ones, and no root of a slightly negative number.
    if (std::fabs(disc) <= 0.001 * r) { cand[n++] = Pt(s->x, c->y); }
    else { const double h = std::sqrt(disc); cand[n++] = Pt(s->x, c->y + h); cand[n++] = Pt(s->x, c->y - h); }
  } else {
    // y = m x + q relative to the centre.
    const double m = dy / dx, q = (s->y - c->y) - m * (s->x - c->x);
    // For r = 5 around (0,0) and the line y = 3: A = 1, B = 0, C = -16, so the discriminant is 64
    // and x is 4 and -4.
    const double A = 1 + m * m, B = 2 * m * q, C = q * q - r * r;
    const double disc = B * B - 4 * A * C;
    if (disc < -0.001 * r) return 0;
    if (std::fabs(disc) <= 0.001 * r) {
      const double x = -B / (2 * A);
      cand[n++] = Pt(c->x + x, c->y + m * x + q);
    } else {
      const double h = std::sqrt(disc);
      for (double x : {(-B + h) / (2 * A), (-B - h) / (2 * A)}) cand[n++] = Pt(c->x + x, c->y + m * x + q);
    }
  }
  // Hits up to this far past an end are kept, so that rounding does not lose a hit on a vertex.
  // Two neighbouring segments may then both report it, which CircleEllipse filters out.
  const double grow = 0.001 * (std::fabs(dx) + std::fabs(dy));
  const double deg = std::fabs(angle) / kDegree;
  // Tests along the axis in which the segment runs further, where its range is widest and the
  // comparison most exact.
  const bool onX = deg < 45 || deg > 135;
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const double v = onX ? cand[i].x : cand[i].y;
    const double lo = onX ? std::min(s->x, e->x) : std::min(s->y, e->y);
    const double hi = onX ? std::max(s->x, e->x) : std::max(s->y, e->y);
    if (v >= lo - grow && v <= hi + grow) out[kept++] = cand[i];
  }
  return kept;
}

// A straight line stays straight in the ellipse's frame, so the problem becomes a circle of
// radius1 at the origin, and the hits are mapped back in place. Zero radii are refused because the
// frame divides by them.
int AP_IntersectSegmentEllipse(const OB_ArcGeometry* arc, const UT_Point* s, const UT_Point* e, UT_Point* out) {
  if (arc->radius1 == 0 || arc->radius2 == 0) return 0;
  const EllipseFrame f(*arc);
  const UT_Point a = f.In(*s), b = f.In(*e), o{0, 0};
  const int n = AP_IntersectSegmentCircle(&o, arc->radius1, &a, &b, out);
  for (int i = 0; i < n; ++i) out[i] = f.Out(out[i]);
  return n;
}

// Looks at the direction from the centre only; whether the point lies on the curve is for the
// caller to know. The arc runs counter-clockwise from start to end.
int AP_AngleWithinArc(const OB_ArcGeometry* arc, const UT_Point* point) {
  if (AP_ArcIsClosed(arc)) return 1;
  const UT_Point c{arc->centre.x, arc->centre.y};
  const UT_Point s{arc->start.x, arc->start.y}, e{arc->end.x, arc->end.y};
  const float a = AP_PointAngle(&s, &c), b = AP_PointAngle(&e, &c), x = AP_PointAngle(point, &c);
  // A point a hair before the start would otherwise wrap to nearly 360 and be refused.
  if (std::fabs(x - a) < 0.01f) return 1;
  auto norm = [](float v) { return v < 0 ? v + 360.0f : v; };
  // Measuring from the start handles arcs across zero: start 350, end 20 and point 5 compare 15
  // with 30.
  return norm(x - a) - 0.01f <= norm(b - a);
}

int AP_IntersectArcs(const OB_ArcGeometry* a, const OB_ArcGeometry* b, AP_SnapRecord* out, int capacity,
                     int* count) {
  *count = 0;
  if (a->radius1 == 0 || a->radius2 == 0 || b->radius1 == 0 || b->radius2 == 0) return 0;
  // Two circles are solved exactly; a circle with an ellipse goes through chords; two ellipses are
  // first brought to that second case.
  const bool ca = AP_RadiiNearlyEqual(a->radius1, a->radius2), cb = AP_RadiiNearlyEqual(b->radius1, b->radius2);
  const UT_Point pa{a->centre.x, a->centre.y}, pb{b->centre.x, b->centre.y};
  UT_Point pts[4];
  int n = 0;
  if (ca && cb) {
    n = CircleCircle(pa, a->radius1, pb, b->radius1, pts);
  } else if (ca) {
    n = CircleEllipse(pa, a->radius1, *b, pts);
  } else if (cb) {
    n = CircleEllipse(pb, b->radius1, *a, pts);
  } else {
    // Into a's circle frame: a becomes a circle of radius r1 at the origin.
    const EllipseFrame f(*a);
    HV_ArcObject moved{};
    moved.geometry = *b;
    const UT_Point c = f.In(pb);
    moved.geometry.centre = OB_Point{c.x, c.y, 0};
    const UT_Point s = f.In(UT_Point{b->start.x, b->start.y}), e = f.In(UT_Point{b->end.x, b->end.y});
    moved.geometry.start = OB_Point{s.x, s.y, 0};
    moved.geometry.end = OB_Point{e.x, e.y, 0};
    UT_Transform m{};
    // The linear part of f.In, without the shift, for OB_TransformArcAxes: the stretch changes the
    // radii and rotation of b, which CircleEllipse then reads from moved.
    m.a = static_cast<float>(f.cosr);
    m.b = static_cast<float>(-f.sinr * f.k);
    m.c = static_cast<float>(f.sinr);
    m.d = static_cast<float>(f.cosr * f.k);
    const OB_Point oldCentre = b->centre;
    OB_TransformArcAxes(&moved, &oldCentre, 0, 0, &m);
    n = CircleEllipse(UT_Point{0, 0}, a->radius1, moved.geometry, pts);
    for (int i = 0; i < n; ++i) pts[i] = f.Out(pts[i]);
  }
  for (int i = 0; i < n && *count < capacity; ++i) {
    // The points so far lie on the full curves; this keeps those within both sweeps. It tests
    // against the original arcs, as the points are back in world coordinates by now.
    if (!AP_AngleWithinArc(a, &pts[i]) || !AP_AngleWithinArc(b, &pts[i])) continue;
    AP_SnapRecord r{};
    r.Flag = 1;
    r.Point = pts[i];
    r.Centre1 = pa;
    r.Centre2 = pb;
    out[(*count)++] = r;
  }
  return *count > 0;
}

// Borrows the arc: sets the wanted point as its end, lets OB_UpdateArcEndpoints work out the end,
// reads it and restores the geometry. The arc must therefore be writable, and its geometry is
// changed for the length of the call.
int AP_ArcPointTowards(HV_ArcObject* arc, const UT_Point* point, UT_Point* out) {
  const OB_ArcGeometry saved = arc->geometry;
  arc->geometry.end = OB_Point{point->x, point->y, arc->geometry.end.flags};
  OB_UpdateArcEndpoints(arc);
  *out = UT_Point{arc->geometry.end.x, arc->geometry.end.y};
  arc->geometry = saved;
  return 1;
}

// Without both start and end the whole ellipse is flattened. On success the caller owns the points
// and releases them with free; on failure points is null and count 0.
int AP_FlattenArc(const UT_Point* centre, float r1, float r2, float rotation, const UT_Point* start,
                  const UT_Point* end, UT_Point** points, int* count) {
  *points = nullptr;
  *count = 0;
  OB_ArcGeometry arc{};
  arc.centre = OB_Point{centre->x, centre->y, 0};
  arc.radius1 = r1;
  arc.radius2 = r2;
  arc.rotation = rotation;
  if (start && end) {
    arc.start = OB_Point{start->x, start->y, 0};
    arc.end = OB_Point{end->x, end->y, 0};
  } else {
    arc.closure = OB_ARC_CLOSED;
    arc.start = arc.end = OB_Point{centre->x + r1, centre->y, 0};
  }
  const UT_Point* conic = nullptr;
  int n = 0, endsOnly = 0;
  if (!DID_ConicToPoints(nullptr, &arc, &conic, &n, &endsOnly, 2, 0) || n <= 0) return 0;
  auto* copy = static_cast<UT_Point*>(std::malloc(sizeof(UT_Point) * static_cast<size_t>(n)));
  if (!copy) return 0;
  std::memcpy(copy, conic, sizeof(UT_Point) * static_cast<size_t>(n));
  *points = copy;
  *count = n;
  return 1;
}

// Uses the middle of the group's box when the object is in a group and its sheet has a target
// group, otherwise the object's own centre. A group without an extent also falls back to the
// object.
int AP_GetTransformCentre(void* object, UT_Point* out) {
  OB_Group* group = nullptr;
  OB_Sheet* sheet = nullptr;
  OB_Group* target = nullptr;
  if (OB_GetObjectGroup(object, &group) != 0 || !group || OB_GetObjectSheet(object, &sheet) != 0 ||
      OB_GetTargetGroup(sheet, &target) != 0 || !target)
    return OB_GetObjectCenter(object, out) == 0;
  UT_Point mn{}, mx{};
  if (OB_GetObjectExtent(group, &mn, &mx) != 0) return OB_GetObjectCenter(object, out) == 0;
  *out = Pt((double(mn.x) + mx.x) / 2, (double(mn.y) + mx.y) / 2);
  return 1;
}

// A single object gets the group-aware centre; several get the middle of their joint box, not the
// mean of their centres. Boxes (0,0)-(2,2) and (6,0)-(10,4) give (5,2). Objects without an extent
// are skipped, and 0 is returned if none has one.
int AP_GetObjectsCentre(void** objects, int count, UT_Point* out) {
  if (!objects || count <= 0) return 0;
  if (count == 1) return AP_GetTransformCentre(objects[0], out);
  bool any = false;
  UT_Point mn{}, mx{};
  for (int i = 0; i < count; ++i) {
    UT_Point a{}, b{};
    if (OB_GetObjectExtent(objects[i], &a, &b) != 0) continue;
    // The first extent seeds the box, so the zeroed start values never count as a corner.
    if (!any) { mn = a; mx = b; any = true; }
    else AP_ExtendBox(&mn, &mx, &a, &b);
  }
  if (!any) return 0;
  *out = Pt((double(mn.x) + mx.x) / 2, (double(mn.y) + mx.y) / 2);
  return 1;
}
