/*
 * Draws what follows the pointer while a prompt waits and writes the coordinate read-out.
 * AP_InstallPromptFeedback picks a guide and a feedback routine by feedback kind, and
 * AP_DrawFeedback then calls them for the current cursor, which is the device point stored just
 * after the entered ones. Shapes are built anew on each call from the entered points and the
 * command's UserData, turned into clamped pixels and handed to the window system as relative point
 * lists. The pan state and the read-out counter are shared by all windows and reset on
 * installation. After a change of view AP_TransformFeedback has to bring the stored pixels up to
 * date before anything is drawn again.
 */
#include "interact/ap_rubber.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_geometry.h"
#include "app/ap_records.h"
#include "app/ap_reply.h"
#include "app/ap_state.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "interact/ap_constrain.h"
#include "app/ap_coords.h"
#include "interact/ap_snap.h"
#include "model/ob_access.h"
#include "model/ob_create.h"
#include "model/ob_kinds.h"
#include "model/ob_transform.h"

namespace {

// Longer flattened curves are cut off after this many points, not thinned out, so their tail is
// not drawn.
constexpr int kCurvePointsMax = 365;
constexpr int kDragPointsMax = 500;
constexpr double kDegrees = 57.29577951308232;
constexpr float kIsoSlope = 0.57735f;  // tan 30 degrees: the axes of an isometric face

// Pan feedback: the drag under way and what it has not scrolled yet.
struct PanState {
  // While this is 0, `previous` holds no usable position, so Pan only records the cursor and
  // scrolls nothing.
  int underWay;
  UT_IPoint previous;
  // Movement not yet scrolled, in pixels: x counts to the right, y counts upwards, against the
  // direction of device y.
  int accumulatedX, accumulatedY;
  // A drag was let go: the view stays until a press takes it up again.
  int released;
};
PanState g_pan{};

// Read-outs shown since the prompt started (selection prompts stay quiet
// for the first 20).
int g_readouts = 0;

// NaN is tested first because it fails both comparisons and would pass through to an integer
// conversion. Two clamped values differ by at most 16000, so coordinates and the steps between
// them both fit a signed 16-bit number.
float Clamp8000(float v) {
  if (std::isnan(v)) return -8000.0f;
  return v < -8000.0f ? -8000.0f : (v > 8000.0f ? 8000.0f : v);
}

// Converting a double outside the range of int is undefined in C++, so large values stop at two
// billion and NaN becomes 0. The fraction is dropped toward zero: 3.9 gives 3 and -3.9 gives -3.
int TruncateToInt(double v) {
  if (!(v == v)) return 0;
  if (v > 2.0e9) return 2000000000;
  if (v < -2.0e9) return -2000000000;
  return static_cast<int>(v);
}

// A count of 0 is enough, since the cursor's entry exists before the first point is entered.
bool HasPoints(const PromptContext* p) {
  return p != nullptr && p->DevicePoints != nullptr && p->PointCount >= 0;
}

// The cursor lives one entry past the entered points. This is why the point arrays need room for
// the maximum plus one.
UT_IPoint CursorOf(const PromptContext* p) {
  return p->DevicePoints[p->PointCount];
}

UT_IPoint PointOf(const PromptContext* p, int i) {
  return p->DevicePoints[i];
}

UT_Point Float(UT_IPoint d) {
  return UT_Point{static_cast<float>(d.x), static_cast<float>(d.y)};
}

UT_Point WorldOf(const PromptContext* p, UT_IPoint d) {
  UT_Point device = Float(d), world{};
  AP_DeviceToWorldPoint(p->Window, p->CoordinateMode, &world, &device);
  return world;
}

// The conversion works in place, so `world` is taken by value to keep the caller's point in world
// units.
UT_Point DeviceOf(const PromptContext* p, UT_Point world) {
  AP_WorldToDeviceClamped(&world, p->CoordinateMode, p->Window);
  return world;
}

// Lengths here are cut, while DeviceSize rounds: 10.7 pixels gives 10 here and 11 there.
int DeviceLength(const PromptContext* p, float world) {
  float d = 0;
  AP_WorldToDeviceLength(p->Window, p->CoordinateMode, &d, world);
  return TruncateToInt(Clamp8000(d));
}

// A size in pixels as the sized rectangles round it: (length + 0.5) truncated.
int DeviceSize(const PromptContext* p, float world) {
  float d = 0;
  AP_WorldToDeviceLength(p->Window, p->CoordinateMode, &d, world);
  return TruncateToInt(Clamp8000(d) + 0.5);
}

void Line(PromptContext* p, UT_IPoint a, UT_IPoint b) {
  WSYS_RubberBandLine(p, a.x, a.y, b.x, b.y);
}

void Polyline(PromptContext* p, const std::vector<UT_Point>& device) {
  if (device.size() < 2) return;
  std::vector<UT_IPoint> list(device.size());
  // Points that round to the same pixel are dropped, so a figure smaller than a pixel can shrink
  // to one entry, which is not drawn.
  const int n = AP_RelativePointList(device.data(), static_cast<int>(device.size()), list.data());
  if (n >= 2) WSYS_RubberBandPolyline(p, list.data(), n);
}

// Absolute points of a relative list.
std::vector<UT_Point> Absolute(const UT_IPoint* list, int count) {
  std::vector<UT_Point> out;
  if (list == nullptr || count < 1) return out;
  out.reserve(static_cast<size_t>(count));
  // Every later entry is a step from the one before. The list (10,10), (5,0), (0,-3) becomes the
  // points (10,10), (15,10), (15,7).
  double x = list[0].x, y = list[0].y;
  out.push_back(UT_Point{static_cast<float>(x), static_cast<float>(y)});
  for (int i = 1; i < count; ++i) {
    x += list[i].x;
    y += list[i].y;
    out.push_back(UT_Point{static_cast<float>(x), static_cast<float>(y)});
  }
  return out;
}

// A curve in device pixels, flattened with y taken upwards so that arcs
// sweep counter-clockwise on the screen as they do in world coordinates.
void DeviceCurve(PromptContext* p, UT_Point centre, float r1, float r2, float rotation,
                 const UT_Point* start, const UT_Point* end) {
  // The centre and both ends are mirrored on the way in and each flattened point is mirrored back
  // on the way out. A caller must therefore give `rotation` with y upwards too. Null ends ask for
  // the whole curve.
  const UT_Point c{centre.x, -centre.y};
  UT_Point s{}, e{};
  if (start) s = UT_Point{start->x, -start->y};
  if (end) e = UT_Point{end->x, -end->y};
  UT_Point* pts = nullptr;
  int count = 0;
  if (!AP_FlattenArc(&c, r1, r2, rotation, start ? &s : nullptr, end ? &e : nullptr, &pts,
                     &count) ||
      pts == nullptr) {
    std::free(pts);
    return;
  }
  const int n = count < kCurvePointsMax ? count : kCurvePointsMax;
  std::vector<UT_Point> device(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) device[static_cast<size_t>(i)] = UT_Point{pts[i].x, -pts[i].y};
  std::free(pts);
  Polyline(p, device);
}

// A radius that truncates to 0 draws nothing, as happens while the cursor still lies on the
// centre.
void Circle(PromptContext* p, UT_IPoint centre, double radius) {
  const int r = TruncateToInt(radius);
  if (r > 0) WSYS_RubberBandCircle(p, centre.x, centre.y, r);
}

double Distance(UT_IPoint a, UT_IPoint b) {
  return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// The loop makes one vertex more than there are sides, so the last repeats the first and closes
// the outline. Subtracting the sine turns the polygon counter-clockwise on a screen whose y grows
// downwards. Four sides of radius 100 about (200,200) without rotation give (300,200), (200,100),
// (100,200), (200,300) and (300,200) again. The negated test of the radius also rejects NaN.
void RegularPolygon(PromptContext* p, UT_IPoint centre, double radius, int sides,
                    double rotationDegrees) {
  if (sides < 3 || sides > 1000 || !(radius > 0)) return;
  std::vector<UT_Point> pts;
  for (int i = 0; i <= sides; ++i) {
    const double a = (rotationDegrees / kDegrees) + 2 * M_PI * i / sides;
    pts.push_back(UT_Point{static_cast<float>(centre.x + radius * std::cos(a)),
                           static_cast<float>(centre.y - radius * std::sin(a))});
  }
  Polyline(p, pts);
}

// The world points of the prompt followed by the cursor's.
std::vector<UT_Point> WorldWithCursor(const PromptContext* p) {
  std::vector<UT_Point> pts;
  for (int i = 0; i < p->PointCount; ++i) pts.push_back(p->WorldPoints[i]);
  pts.push_back(WorldOf(p, CursorOf(p)));
  return pts;
}

// An arc of a world circle about `centre` from `from` to `to`, counter-clockwise.
void WorldArc(PromptContext* p, UT_Point centre, UT_Point from, UT_Point to) {
  // The radius is measured to `from` alone, so the cursor passed as `to` need not lie on the
  // circle.
  const float r = AP_Distance(centre.x, centre.y, from.x, from.y);
  if (r > 0) AP_DrawProjectedCurve(p, &centre, r, r, 0, &from, &to);
}

// Offset of a drag: the cursor minus the last point, or minus the device
// position of the world origin for a single-point drag.
UT_IPoint DragOffset(PromptContext* p) {
  // Without an earlier point to measure from, a single-point drag uses the world origin: if that
  // lies at (40,300) and the cursor at (100,250), the offset is (60,-50). Otherwise at least one
  // point must have been entered, which DragOutlines checks before it calls.
  const UT_IPoint c = CursorOf(p);
  if (p->MaximumPoints == 1) {
    const UT_Point o = DeviceOf(p, UT_Point{0, 0});
    return UT_IPoint{c.x - TruncateToInt(o.x), c.y - TruncateToInt(o.y)};
  }
  const UT_IPoint last = PointOf(p, p->PointCount - 1);
  return UT_IPoint{c.x - last.x, c.y - last.y};
}

// Settles one movement from the cursor, a shift, a turn or a scaling by kind, and then applies it
// to the stored polylines, arcs and ellipses. The stored outlines are only read: each call starts
// from the original pixels with the full movement, so rounding does not build up during a long
// drag.
void DragOutlines(PromptContext* p) {
  auto* d = static_cast<AP_DragOutlines*>(p->UserData);
  if (d == nullptr || (p->PointCount < 1 && p->MaximumPoints != 1)) return;
  const int kind = p->FeedbackKind;
  const UT_IPoint c = CursorOf(p);
  const UT_Point centre{static_cast<float>(d->CentreX), static_cast<float>(d->CentreY)};
  UT_IPoint offset{0, 0};
  double cs = 1, sn = 0, sx = 1, sy = 1;
  if (kind == 4 || kind == 39) {
    offset = DragOffset(p);
  } else if (p->PointCount >= 1) {
    const UT_Point cursor = Float(c), first = Float(PointOf(p, 0));
    if (kind == 40) {
      // The turn is the cursor's angle about the centre less that of the first point, converted to
      // radians. Both the angles and the rotation in `move` use device pixels without flipping y.
      // A turn of 90 degrees gives cs 0 and sn 1 and takes a point 10 right of the centre, (10,0),
      // to (0,10).
      const double a =
          (AP_PointAngle(&cursor, &centre) - AP_PointAngle(&first, &centre)) / kDegrees;
      cs = std::cos(a);
      sn = std::sin(a);
    } else {
      // The ratios compare the cursor with the first point as seen from the centre, one for each
      // axis, so width and height can scale differently.
      float rx = 1, ry = 1;
      AP_ScaleRatios(&centre, &cursor, &first, &rx, &ry);
      sx = rx;
      sy = ry;
    }
  } else {
    return;
  }
  // Maps one pixel position by the movement chosen above. Both kinds that have a centre work on
  // the distance from it, so the centre itself stays in place.
  auto move = [&](UT_Point q) {
    if (kind == 40) {
      const double x = q.x - centre.x, y = q.y - centre.y;
      return UT_Point{static_cast<float>(centre.x + x * cs - y * sn),
                      static_cast<float>(centre.y + x * sn + y * cs)};
    }
    if (kind == 41)
      return UT_Point{static_cast<float>(centre.x + (q.x - centre.x) * sx),
                      static_cast<float>(centre.y + (q.y - centre.y) * sy)};
    return UT_Point{q.x + offset.x, q.y + offset.y};
  };
  // Ends move as their flags say; a curve whose both ends move moves whole.
  auto moveEnds = [&](int cx, int cy, int sx, int sy, int ex, int ey, int moveStart, int moveEnd,
                      UT_Point* c, UT_Point* s, UT_Point* e) {
    *c = UT_Point{static_cast<float>(cx), static_cast<float>(cy)};
    *s = UT_Point{static_cast<float>(sx), static_cast<float>(sy)};
    *e = UT_Point{static_cast<float>(ex), static_cast<float>(ey)};
    // The centre moves last and only with both ends. A curve with one moved end keeps its centre
    // and merely opens or closes there.
    if (moveStart) *s = move(*s);
    if (moveEnd) *e = move(*e);
    if (moveStart && moveEnd) *c = move(*c);
  };
  for (int i = 0; i < d->PolylineCount && d->Polylines != nullptr; ++i) {
    const AP_DragPolyline& line = d->Polylines[i];
    // Only the first kDragPointsMax points of a long outline are drawn; the stored line keeps them
    // all.
    const int n = line.Count < kDragPointsMax ? line.Count : kDragPointsMax;
    std::vector<UT_Point> pts = Absolute(line.Points, n);
    // A point stays only when the line is not moved whole and its own Fixed byte is set. Bytes
    // {1,0,0} hold the first point and move the other two, so the first segment stretches.
    for (size_t k = 0; k < pts.size(); ++k)
      if (line.WholeMove || line.Fixed == nullptr || line.Fixed[k] == 0) pts[k] = move(pts[k]);
    // Pairs are separate segments: points 0 and 1, then 2 and 3. An odd point at the end has no
    // partner and is left out.
    if (line.SegmentPairs) {
      for (size_t k = 0; k + 1 < pts.size(); k += 2) Polyline(p, {pts[k], pts[k + 1]});
    } else {
      Polyline(p, pts);
    }
  }
  for (int i = 0; i < d->ArcCount && d->Arcs != nullptr; ++i) {
    const AP_DragArc& arc = d->Arcs[i];
    UT_Point ac{}, s{}, e{};
    moveEnds(arc.CentreX, arc.CentreY, arc.StartX, arc.StartY, arc.EndX, arc.EndY, arc.MoveStart,
             arc.MoveEnd, &ac, &s, &e);
    // The ends serve only to find the two angles. The radius is the stored one, so an end dragged
    // off the circle slides round it and does not change its size.
    float a0 = 0, a1 = 0;
    AP_ArcAngles(&ac, &s, &e, &a0, &a1);
    WSYS_RubberBandRotatedEllipse(p, TruncateToInt(ac.x), TruncateToInt(ac.y), arc.Radius, a0, a1);
  }
  for (int i = 0; i < d->EllipseCount && d->Ellipses != nullptr; ++i) {
    const AP_DragEllipse& el = d->Ellipses[i];
    UT_Point ec{}, s{}, e{};
    moveEnds(el.CentreX, el.CentreY, el.StartX, el.StartY, el.EndX, el.EndY, el.MoveStart,
             el.MoveEnd, &ec, &s, &e);
    // The axes are vectors in pixels: their lengths are the radii, and the first gives the
    // rotation with y negated, as DeviceCurve expects. Axis1 = (30,-40) gives a radius of 50 and a
    // rotation of about 53.1 degrees.
    const double r1 = std::hypot(el.Axis1.x, el.Axis1.y), r2 = std::hypot(el.Axis2.x, el.Axis2.y);
    const double rotation = std::atan2(-static_cast<double>(el.Axis1.y), el.Axis1.x);
    // Equal ends mean a full ellipse. They are passed on as null, which draws the whole curve and
    // not an arc of no length.
    const bool closed = s.x == e.x && s.y == e.y;
    DeviceCurve(p, ec, static_cast<float>(r1), static_cast<float>(r2), static_cast<float>(rotation),
                closed ? nullptr : &s, closed ? nullptr : &e);
  }
}

void Pan(PromptContext* p) {
  // The view moves with a drag that a press began, not with the pointer
  // that looks for the start point.
  if (g_pan.released || p->PointCount < 1) return;
  const UT_IPoint c = CursorOf(p);
  if (g_pan.underWay) {
    // Movement is collected until it exceeds 3 pixels in either direction, so small moves are put
    // together and not lost. Two moves of 2 pixels to the right give dx 2, which is stored, and
    // then 4, which scrolls by 4 and clears the store. dy counts upwards and is negated again for
    // the scroll call.
    const int dx = g_pan.accumulatedX + (c.x - g_pan.previous.x);
    const int dy = g_pan.previous.y + g_pan.accumulatedY - c.y;
    if (std::abs(dx) > 3 || std::abs(dy) > 3) {
      WSYS_DragScroll(p->Window, dx, -dy, 0);
      g_pan.accumulatedX = g_pan.accumulatedY = 0;
    } else {
      g_pan.accumulatedX = dx;
      g_pan.accumulatedY = dy;
    }
  }
  // The first call after a reset gets here without scrolling, so the view does not jump to
  // wherever the drag begins.
  g_pan.previous = c;
  g_pan.underWay = 1;
}

void WrapPath(PromptContext* p) {
  auto* wrap = static_cast<AP_WrapPrompt*>(p->UserData);
  if (wrap == nullptr || p->PointCount > 0) return;
  // While the shift constraint is on, each redraw writes the cursor's world position into the
  // command's own record, so drawing changes Origin even when the path cannot be read afterwards.
  if (p->Modifiers & 4) wrap->Origin = WorldOf(p, CursorOf(p));
  OB_PolylineGeometry* path = nullptr;
  if (wrap->Path == nullptr || OB_GetPolyline(static_cast<OB_Object*>(wrap->Path), &path) != 0 ||
      path == nullptr)
    return;
  std::vector<UT_Point> pts;
  for (int i = 0; i < path->npoints; ++i) {
    UT_Point w{path->points[i].x, path->points[i].y};
    // Mode 3 shows the path through the record's transform, in world coordinates and before the
    // change to pixels; other modes show it as it is stored.
    if (wrap->Mode == 3) {
      const UT_Transform& t = wrap->Transform;
      w = UT_Point{t.a * w.x + t.c * w.y + t.e, t.b * w.x + t.d * w.y + t.f};
    }
    pts.push_back(DeviceOf(p, w));
  }
  OB_FreePolylineGeometry(path, OB_POLYLINE_ALL_MASK, 1);
  Polyline(p, pts);
}

// The face of the window's use plane that drawing is projected onto; an
// inactive record (no face) draws in the plain plane.
AP_FaceRecord WindowFace(const PromptContext* p) {
  // Face 0 stands for no face, and a context without a record is handled the same way.
  const int face = p->Record != nullptr ? AP_UsePlaneToFace(p->Record->UsePlane) : 0;
  return AP_FaceRecord{face != 0 ? 1 : 0, face};
}

// A world point through the projection of the window's face about `about`
// (direction 0 into the face's axes, 1 back); unchanged without a face.
UT_Point FaceMapped(const PromptContext* p, UT_Point q, UT_Point about, int direction) {
  // Kinds that measure on a face map the cursor with direction 0, compute in the face's axes and
  // map the result back with 1. If no projection can be had, the point returns unchanged and the
  // plain calculation goes on.
  const AP_FaceRecord face = WindowFace(p);
  UT_Transform m{};
  if (!face.Active || !OB_GetFaceProjection(face.Face, about.x, about.y, direction, &m)) return q;
  return UT_Point{m.a * q.x + m.c * q.y + m.e, m.b * q.x + m.d * q.y + m.f};
}

// A regular polygon about a world centre drawn on the window's face: the
// vertices of the plain polygon go through the face's projection.
void FacePolygon(PromptContext* p, UT_Point centre, double radius, int sides,
                 double rotationDegrees) {
  // Follows the same scheme as RegularPolygon, but the sine is added because world y grows
  // upwards; DeviceOf does the flip. Each vertex is projected about the polygon's own centre,
  // which keeps the figure in place.
  if (sides < 3 || sides > 1000 || !(radius > 0)) return;
  std::vector<UT_Point> pts;
  for (int i = 0; i <= sides; ++i) {
    const double a = (rotationDegrees / kDegrees) + 2 * M_PI * i / sides;
    const UT_Point v{static_cast<float>(centre.x + radius * std::cos(a)),
                     static_cast<float>(centre.y + radius * std::sin(a))};
    pts.push_back(DeviceOf(p, FaceMapped(p, v, centre, 1)));
  }
  Polyline(p, pts);
}

// Ellipses of the projected kinds: centre (pts[0]), axes and rotation from
// the points so far and the cursor by the construction `type`.
struct ProjectedShape {
  std::vector<UT_Point> pts;
  float a1 = 0, a2 = 0, rotation = 0;
};
bool ProjectedEllipseOf(PromptContext* p, int type, ProjectedShape* e) {
  // The points are a copy, so the construction can put the centre into entry 0 and reorder the
  // others without touching the prompt's own points. Repeating the cursor up to five entries gives
  // it filled entries even when few points are in.
  e->pts = WorldWithCursor(p);
  while (e->pts.size() < 5) e->pts.push_back(e->pts.back());
  const AP_FaceRecord face = WindowFace(p);
  if (type == 30 && p->UserData != nullptr) e->a1 = *static_cast<const float*>(p->UserData);
  return AP_EllipseFromPromptPoints(e->pts.data(), type, &face, 0, &e->a1, &e->a2, &e->rotation) != 0;
}

// The whole ellipse, or its arc counter-clockwise from `from` to `to`.
void ProjectedEllipse(PromptContext* p, int type, const UT_Point* from = nullptr,
                      const UT_Point* to = nullptr) {
  ProjectedShape e;
  if (!ProjectedEllipseOf(p, type, &e)) return;
  AP_DrawProjectedCurve(p, &e.pts[0], e.a1, e.a2, e.rotation, from, to);
}

}  // namespace

int AP_RoundHalfTowardZero(double v) {
  const double a = std::fabs(v);
  double r = std::floor(a);
  if (a - r > 0.5) r += 1;
  return static_cast<int>(v < 0 ? -r : r);
}

// Writes the first point as it is and each later one as a step from its predecessor, leaving out
// points that round to the same pixel. (10.2,5), (10.4,5), (13.6,7) becomes (10,5), (4,2) and
// returns 2. Steps are taken between rounded positions, so their sum lands on the rounded end and
// errors do not add up. `out` needs room for `count` entries, and the result may be smaller.
int AP_RelativePointList(const UT_Point* points, int count, UT_IPoint* out) {
  if (points == nullptr || out == nullptr || count < 1) return 0;
  int n = 0;
  int px = 0, py = 0;
  for (int i = 0; i < count; ++i) {
    const int x = AP_RoundHalfTowardZero(Clamp8000(points[i].x));
    const int y = AP_RoundHalfTowardZero(Clamp8000(points[i].y));
    if (n == 0) {
      out[n++] = UT_IPoint{x, y};
    } else if (x != px || y != py) {
      out[n++] = UT_IPoint{x - px, y - py};
    }
    px = x;
    py = y;
  }
  return n;
}

// Flattens the curve in world units and converts every point separately, so the picture follows
// whatever the coordinate mode does to the shape. Null start and end draw it whole. The flattened
// points belong to this function and are freed on success and failure alike.
void AP_DrawProjectedCurve(PromptContext* p, const UT_Point* centre, float radius1, float radius2,
                           float rotation, const UT_Point* start, const UT_Point* end) {
  if (p == nullptr || centre == nullptr) return;
  UT_Point* pts = nullptr;
  int count = 0;
  if (!AP_FlattenArc(centre, radius1, radius2, rotation, start, end, &pts, &count) ||
      pts == nullptr) {
    std::free(pts);
    return;
  }
  const int n = count < kCurvePointsMax ? count : kCurvePointsMax;
  std::vector<UT_Point> device(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) device[static_cast<size_t>(i)] = DeviceOf(p, pts[i]);
  std::free(pts);
  Polyline(p, device);
}

// Must run before the first drawing of each prompt. Guides and feedback are chosen independently:
// kind 16 has feedback without guides, kind 43 can have guides without feedback, and kinds 36, 42
// and 44 have neither. Clearing the pan state keeps a drag left by an earlier prompt from
// scrolling the new one.
void AP_InstallPromptFeedback(PromptContext* p) {
  if (p == nullptr) return;
  const int kind = p->FeedbackKind;
  const bool noGuides = kind == 16 || (kind >= 36 && kind <= 42) || kind == 44 || kind == 45;
  const bool isoGuides = kind == 24 || kind == 30 || kind == 26 || kind == 31;
  // Projected circles and ellipses take only the angle guides.
  if (noGuides || !AP_GetCrosshair())
    p->GuideRoutine = nullptr;
  else
    p->GuideRoutine = isoGuides ? AP_InstallIsoGuides : AP_InstallPromptGuides;
  const bool nothing = kind == 0 || kind == 36 || kind == 42 || kind == 43 || kind == 44;
  p->FeedbackRoutine = nothing ? nullptr : AP_DrawKindFeedback;
  g_pan = PanState{};
  g_readouts = 0;
}

void AP_ReleasePanDrag(PromptContext* p) {
  if (p == nullptr || p->FeedbackKind != 45) return;
  WSYS_DragScroll(p->Window, 0, 0, 1);
  // The reset also clears `released`, so the flag has to be set after it.
  g_pan = PanState{};
  g_pan.released = 1;
}

// Returns 1 only when a released pan was taken up again. The reset forgets the old cursor
// position, so the way the pointer went between release and press does not scroll the view.
int AP_ResumePanDrag(PromptContext* p) {
  if (p == nullptr || p->FeedbackKind != 45 || !g_pan.released) return 0;
  g_pan = PanState{};
  return 1;
}

// Draws everything that belongs to the cursor: guides, the kind's shape, the cross and then the
// snap marker. Nothing is drawn for a cursor outside the canvas. Entered segments are left to
// AP_DrawPointPolyline, so a pointer move concerns only the part that changes.
void AP_DrawFeedback(PromptContext* p) {
  if (!HasPoints(p) || p->FeedbackKind == 44) return;
  const UT_IPoint c = CursorOf(p);
  UT_IPoint origin{0, 0};
  int width = 0, height = 0;
  WSYS_GetCanvasGeometry(p, &origin, &width, &height);
  if (c.x < origin.x || c.y < origin.y || c.x > origin.x + width || c.y > origin.y + height) return;
  // An x of -1 means the pointer's position is unknown. The canvas test above catches it only when
  // the canvas starts to the right of -1.
  if (c.x != -1) {
    if (p->GuideRoutine) p->GuideRoutine(p);
    if (p->FeedbackRoutine) p->FeedbackRoutine(p);
  }
  AP_DrawCursorCross(p, 1);
  if (p->SnapKindShown != 0) AP_ToggleSnapMarker(p);
}

// Joins the entered points only; the segment from the last point to the cursor comes from
// AP_DrawKindFeedback. Kind 3 has that segment too but shows no earlier ones.
void AP_DrawPointPolyline(PromptContext* p) {
  if (!HasPoints(p) || p->PointCount < 2) return;
  const int kind = p->FeedbackKind;
  if (kind != 1 && kind != 5 && kind != 16) return;
  std::vector<UT_Point> pts;
  for (int i = 0; i < p->PointCount; ++i) pts.push_back(Float(PointOf(p, i)));
  Polyline(p, pts);
}

void AP_DrawCursorCross(PromptContext* p, int fromCursor) {
  // Guides already cross at the cursor, so the small cross is left out while a guide routine is
  // installed.
  if (!HasPoints(p) || p->PointRoutine == nullptr || p->GuideRoutine != nullptr) return;
  const int kind = p->FeedbackKind;
  if (kind == 8 || kind == 9 || kind == 23) return;
  // Calls made as part of normal feedback show the cross only under the shift constraint. Callers
  // that pass 0, as when shift goes down or up, skip this test.
  if (fromCursor && !(p->Modifiers & 4)) return;
  const UT_IPoint c = CursorOf(p);
  if (c.x == -1 && c.y == -1) return;
  WSYS_RubberBandLine(p, c.x - 14, c.y, c.x + 14, c.y);
  WSYS_RubberBandLine(p, c.x, c.y - 14, c.x, c.y + 14);
}

void AP_InstallPromptGuides(PromptContext* p) {
  if (!HasPoints(p) || !AP_GetCrosshair()) return;
  const UT_IPoint c = CursorOf(p);
  // On a projection face the guides run along the face's axes: the two
  // 30-degree lines and the vertical. The zoom box keeps the crosshair.
  if (WindowFace(p).Active && p->CursorKind != 12)
    WSYS_RubberBandAngleGuides(p, c.x, c.y, kIsoSlope, -kIsoSlope);
  else
    WSYS_RubberBandCrosshair(p, c.x, c.y);
}

void AP_InstallIsoGuides(PromptContext* p) {
  if (!HasPoints(p) || !AP_GetCrosshair()) return;
  const UT_IPoint c = CursorOf(p);
  WSYS_RubberBandAngleGuides(p, c.x, c.y, kIsoSlope, -kIsoSlope);
}

void AP_DrawRulerMarkers(PromptContext* p) {
  // Windows here have no rulers: nothing marks the cursor in them.
  (void)p;
}

// Draws the shape of the feedback kind for the number of points entered so far, with the cursor
// standing in for the next one. Cases that need UserData draw nothing when it is null, and its
// real type depends on the kind, so a new kind must agree with its command on the record behind
// the pointer.
void AP_DrawKindFeedback(PromptContext* p) {
  if (!HasPoints(p)) return;
  const int kind = p->FeedbackKind;
  const int n = p->PointCount;
  const UT_IPoint c = CursorOf(p);
  const UT_IPoint last = n > 0 ? PointOf(p, n - 1) : c;
  switch (kind) {
    case 1:
    case 3:
    case 5:
    case 16:
      if (n > 0) Line(p, last, c);
      break;
    case 2:
    case 10:
    case 11:
    case 37:
      if (n > 0) WSYS_RubberBandRectangle(p, last.x, last.y, c.x, c.y);
      break;
    case 4:
    case 39:
    case 40:
    case 41:
      DragOutlines(p);
      break;
    case 6:
    case 7: {
      const auto* poly = static_cast<const AP_PolygonPrompt*>(p->UserData);
      if (poly == nullptr) break;
      // A polygon of fixed size centred on the cursor. The face version works with the world
      // radius and projects it; the plain one turns the radius into pixels first.
      if (WindowFace(p).Active)
        FacePolygon(p, WorldOf(p, c), poly->Radius, poly->Sides, poly->Rotation);
      else
        RegularPolygon(p, c, DeviceLength(p, poly->Radius), poly->Sides, poly->Rotation);
      break;
    }
    case 8:
    case 9: {
      auto* poly = static_cast<AP_PolygonPrompt*>(p->UserData);
      if (poly == nullptr || n < 1) break;
      // Here the first point is the centre and the cursor sets the radius. Without the shift
      // constraint the cursor also sets the rotation, which is written back to the command's
      // record and so outlasts this drawing. With the constraint on, or when the snap reports
      // failure, the last rotation stays.
      const UT_IPoint centre = PointOf(p, 0);
      // On a face the cursor is taken into the face's axes first.
      const UT_Point wc = p->WorldPoints[0], wp = FaceMapped(p, WorldOf(p, c), wc, 0);
      if (!(p->Modifiers & 4)) {
        float rotation = poly->Rotation;
        if (OB_SnapPolygonRotation(&wc, &wp, poly->Sides, &rotation) == 0)
          poly->Rotation = rotation;
      }
      if (WindowFace(p).Active)
        FacePolygon(p, wc, AP_Distance(wc.x, wc.y, wp.x, wp.y), poly->Sides, poly->Rotation);
      else
        RegularPolygon(p, centre, Distance(centre, c), poly->Sides, poly->Rotation);
      break;
    }
    case 12:
    case 47:
    case 48: {
      const auto* size = static_cast<const AP_SizePrompt*>(p->UserData);
      if (size == nullptr) break;
      const UT_IPoint at = kind == 48 ? p->RectangleCentre : c;
      const int w = DeviceSize(p, size->Width), h = DeviceSize(p, size->Height);
      // The right and bottom edges are reached by adding the full size to the left and top. A
      // width of 15 runs from x - 7 to x + 8 and stays 15, where half a width on each side would
      // give 14.
      WSYS_RubberBandRectangle(p, at.x - w / 2, at.y - h / 2, at.x - w / 2 + w, at.y - h / 2 + h);
      break;
    }
    case 13: {
      const auto* page = static_cast<const AP_PagePrompt*>(p->UserData);
      if (page == nullptr) break;
      // The outer rectangle is the page centred on the cursor; the inner one is set in from its
      // four edges by the margins.
      const int w = DeviceSize(p, page->Width), h = DeviceSize(p, page->Height);
      const int left = c.x - w / 2, top = c.y - h / 2;
      WSYS_RubberBandRectangle(p, left, top, left + w, top + h);
      WSYS_RubberBandRectangle(
          p, left + DeviceLength(p, page->Left), top + DeviceLength(p, page->Top),
          left + w - DeviceLength(p, page->Right), top + h - DeviceLength(p, page->Bottom));
      break;
    }
    case 14: {
      if (n < 1) break;
      const AP_FaceRecord face = WindowFace(p);
      // On a face the two corners span a projected figure of four points, closed by repeating the
      // first. Without a face, or when the projection fails, the plain rectangle between the same
      // corners is drawn.
      const UT_Point a = p->WorldPoints[n - 1], b = WorldOf(p, c);
      UT_Point corners[4];
      if (!face.Active || !AP_ProjectRectangle(&a, &b, face.Face, corners)) {
        WSYS_RubberBandRectangle(p, last.x, last.y, c.x, c.y);
        break;
      }
      std::vector<UT_Point> outline;
      for (const UT_Point& q : corners) outline.push_back(DeviceOf(p, q));
      outline.push_back(outline.front());
      Polyline(p, outline);
      break;
    }
    case 15:
      if (n == 1) {
        Line(p, last, c);
      } else if (n >= 2) {
        // Three corners are known, the third being the cursor. The call fills the empty fourth
        // entry, and the outline then returns to the first.
        UT_Point q[4] = {Float(PointOf(p, 0)), Float(PointOf(p, 1)), Float(c), {}};
        AP_ParallelogramCorner(q);
        Polyline(p, {q[0], q[1], q[2], q[3], q[0]});
      }
      break;
    case 17: {
      const auto* radius = static_cast<const float*>(p->UserData);
      if (radius) Circle(p, c, DeviceLength(p, *radius));
      break;
    }
    case 18:
      if (n > 0) Circle(p, last, Distance(last, c));
      break;
    case 19:
      if (n == 1) {
        Line(p, last, c);
      } else if (n >= 2) {
        // The circle is worked out in pixels from two entered points and the cursor. Where no
        // circle can be found, nothing is drawn for this cursor position.
        const UT_Point a = Float(PointOf(p, 0)), b = Float(PointOf(p, 1)), q = Float(c);
        float r = 0;
        UT_Point centre{};
        if (AP_CircleThroughPoints(&a, &b, &q, &r, &centre))
          Circle(p, UT_IPoint{TruncateToInt(centre.x), TruncateToInt(centre.y)}, r);
      }
      break;
    case 20: {
      const auto* radius = static_cast<const float*>(p->UserData);
      if (n == 0) {
        if (radius) Circle(p, c, DeviceLength(p, *radius));
      } else if (n == 1) {
        if (radius) Circle(p, PointOf(p, 0), DeviceLength(p, *radius));
        Line(p, PointOf(p, 0), c);
      } else {
        // From the second point on, the radius is the distance between the two entered points, no
        // longer the one in UserData. The cursor then only sets where the arc ends.
        WorldArc(p, p->WorldPoints[0], p->WorldPoints[1], WorldOf(p, c));
        Line(p, PointOf(p, 0), c);
      }
      break;
    }
    case 21:
      if (n == 1) {
        Circle(p, PointOf(p, 0), Distance(PointOf(p, 0), c));
      } else if (n >= 2) {
        WorldArc(p, p->WorldPoints[0], p->WorldPoints[1], WorldOf(p, c));
        Line(p, PointOf(p, 0), c);
      }
      break;
    case 22:
      if (n == 1) {
        Line(p, last, c);
      } else if (n >= 2) {
        // Worked example: with a at (1,0), b at (0,1) and the cursor at (-1,0), the sweep from a
        // to the cursor passes b and is drawn that way. With b at (0,-1) it does not, so the ends
        // are swapped and the arc runs through the lower half.
        const UT_Point a = p->WorldPoints[0], b = p->WorldPoints[1], q = WorldOf(p, c);
        float r = 0;
        UT_Point centre{};
        if (!AP_CircleThroughPoints(&a, &b, &q, &r, &centre)) break;
        // Counter-clockwise from the first point to the cursor when that
        // sweep passes the second point, the other way round otherwise.
        OB_ArcGeometry arc{};
        arc.centre = OB_Point{centre.x, centre.y, 0};
        arc.radius1 = arc.radius2 = r;
        arc.start = OB_Point{a.x, a.y, 0};
        arc.end = OB_Point{q.x, q.y, 0};
        if (AP_AngleWithinArc(&arc, &b))
          AP_DrawProjectedCurve(p, &centre, r, r, 0, &a, &q);
        else
          AP_DrawProjectedCurve(p, &centre, r, r, 0, &q, &a);
      }
      break;
    case 23:
    case 29:
      if (n >= 1) {
        // The first point is the centre and the second a corner of the box round the ellipse.
        // Centre (100,100) and corner (130,120) give half axes 30 and 20, so the box starts at
        // (70,80) and measures 60 by 40. Once the third point is in, only the arc from there to
        // the cursor is drawn, with the half axes taken from world points.
        const UT_IPoint p0 = PointOf(p, 0), corner = n >= 2 ? PointOf(p, 1) : c;
        const int a = std::abs(p0.x - corner.x), b = std::abs(p0.y - corner.y);
        if (n <= 2) WSYS_RubberBandEllipse(p, p0.x - a, p0.y - b, 2 * a, 2 * b);
        if (n >= 2) Line(p, p0, c);
        if (n >= 3) {
          const UT_Point w0 = p->WorldPoints[0], w1 = p->WorldPoints[1];
          const UT_Point s = p->WorldPoints[2], e = WorldOf(p, c);
          AP_DrawProjectedCurve(p, &w0, std::fabs(w0.x - w1.x), std::fabs(w0.y - w1.y), 0, &s, &e);
        }
      }
      break;
    case 24:
    case 30:
      // The whole circle by the centre and the next point (the cursor while
      // only the centre exists); once that point is in, also its arc from
      // there to the cursor and the line from the centre to the cursor.
      if (n >= 1) ProjectedEllipse(p, 29);
      if (n >= 2) {
        const UT_Point to = WorldOf(p, c);
        ProjectedEllipse(p, 29, &p->WorldPoints[1], &to);
        Line(p, PointOf(p, 0), c);
      }
      break;
    case 25:
    case 32: {
      const auto* radius = static_cast<const float*>(p->UserData);
      if (radius == nullptr) break;
      if (kind == 25 && n >= 2) break;
      // The circle travels with the cursor until the centre is entered and then stays there. In
      // kind 32 the second point starts an arc that the cursor ends; kind 25 draws nothing more
      // from that point on.
      const UT_Point centre = n > 0 ? p->WorldPoints[0] : WorldOf(p, c);
      if (kind == 32 && n >= 2) {
        const float r = *radius;
        const UT_Point s = p->WorldPoints[1], e = WorldOf(p, c);
        AP_DrawProjectedCurve(p, &centre, r, r, 0, &s, &e);
        Line(p, PointOf(p, 0), c);
      } else {
        AP_DrawProjectedCurve(p, &centre, *radius, *radius, 0, nullptr, nullptr);
        if (kind == 32 && n >= 1) Line(p, PointOf(p, 0), c);
      }
      break;
    }
    case 26:
    case 31:
      if (n >= 2) {
        // Both kinds use construction 31 and differ only in the result: kind 26 shows the whole
        // ellipse, kind 31 the arc.
        ProjectedShape e;
        if (!ProjectedEllipseOf(p, 31, &e)) break;
        // The construction orders the points: the arc runs from the second
        // through the middle one to the third.
        if (kind == 31)
          AP_DrawProjectedCurve(p, &e.pts[0], e.a1, e.a2, e.rotation, &e.pts[1], &e.pts[2]);
        else
          AP_DrawProjectedCurve(p, &e.pts[0], e.a1, e.a2, e.rotation, nullptr, nullptr);
      } else if (n == 1) {
        Line(p, last, c);
      }
      break;
    case 27:
    case 33:
    case 28:
    case 34: {
      const bool diameters = kind == 28 || kind == 34;
      if (n == 1) {
        Line(p, last, c);
        break;
      }
      if (n < 2) break;
      // The arc prompts (33, 34) show the arc from the start point (the
      // fourth) to the cursor once it is entered.
      const UT_Point to = WorldOf(p, c);
      if ((kind == 33 || kind == 34) && n >= 4)
        ProjectedEllipse(p, diameters ? 28 : 27, &p->WorldPoints[3], &to);
      else
        ProjectedEllipse(p, diameters ? 28 : 27);
      // The guiding line starts at the centre. That is the first point itself, or for the diameter
      // kinds the middle of the first two: (10,20) and (50,40) give (30,30).
      UT_IPoint from = PointOf(p, 0);
      if (diameters)
        from = UT_IPoint{(PointOf(p, 0).x + PointOf(p, 1).x) / 2,
                         (PointOf(p, 0).y + PointOf(p, 1).y) / 2};
      if (n >= 2) Line(p, from, c);
      break;
    }
    case 45:
      Pan(p);
      break;
    case 46:
      WrapPath(p);
      break;
    default:
      // 38: the magnifier follows the cursor through its own window.
      break;
  }
}

// Rebuilds the pixels of the entered points and the anchor from their world positions, which a
// change of view leaves valid. The cursor's entry is not touched, because the pointer stays on its
// pixel while the world moves beneath it.
void AP_RefreshPromptPoints(PromptContext* p) {
  if (!HasPoints(p) || p->WorldPoints == nullptr) return;
  for (int i = 0; i < p->PointCount; ++i) {
    const UT_Point d = DeviceOf(p, p->WorldPoints[i]);
    p->DevicePoints[i] = UT_IPoint{TruncateToInt(d.x), TruncateToInt(d.y)};
  }
  const UT_Point a = DeviceOf(p, p->WorldAnchor);
  p->DeviceAnchor = UT_IPoint{TruncateToInt(a.x), TruncateToInt(a.y)};
  WSYS_ResetCanvasGeometry(p);
}

// Brings only the anchor up to date and therefore also works for a context that has no device
// points.
void AP_RefreshPromptAnchor(OB_Window* window) {
  PromptContext* p = AP_GetPromptContext(window);
  if (p == nullptr) return;
  const UT_Point a = DeviceOf(p, p->WorldAnchor);
  p->DeviceAnchor = UT_IPoint{TruncateToInt(a.x), TruncateToInt(a.y)};
  WSYS_ResetCanvasGeometry(p);
}

// Carries a running prompt over to a changed view. `inverse` has to be the transform of the old
// view, saved before the change, because dragged outlines are stored in old pixels and have no
// world copy here. They are overwritten in place, so a second call with the same `inverse` would
// move them again.
void AP_TransformFeedback(PromptContext* p, const UT_Transform* inverse, int redraw) {
  if (p == nullptr) return;
  AP_RefreshPromptPoints(p);
  const int kind = p->FeedbackKind;
  auto* d = static_cast<AP_DragOutlines*>(p->UserData);
  if (inverse != nullptr && d != nullptr && (kind == 4 || kind == 39 || kind == 40 || kind == 41)) {
    // Old device pixels -> window -> world -> new device pixels.
    auto remap = [&](double x, double y) {
      const UT_Point win{static_cast<float>(inverse->a * x + inverse->c * y + inverse->e),
                         static_cast<float>(inverse->b * x + inverse->d * y + inverse->f)};
      UT_Point world{}, device{};
      AP_WindowToWorldPoint(p->Window, p->CoordinateMode, &world, &win);
      AP_WorldToDevicePoint(p->Window, p->CoordinateMode, &device, &world);
      return UT_Point{Clamp8000(device.x), Clamp8000(device.y)};
    };
    // The cast to 16 bits loses nothing, since remap has already limited its result to 8000 either
    // way.
    auto round16 = [](float v) { return static_cast<int16_t>(AP_RoundHalfTowardZero(v)); };
    // Radii and axes are directions, which must not take up the shift of the view, so the image of
    // (0,0) is subtracted. If the zoom doubles and (0,0) lands on (-50,-30), the vector (10,0)
    // maps to (-30,-30) and comes out as (20,0).
    const UT_Point origin = remap(0, 0);
    auto vector = [&](UT_IPoint v) {
      const UT_Point q = remap(v.x, v.y);
      return UT_IPoint{AP_RoundHalfTowardZero(q.x - origin.x),
                       AP_RoundHalfTowardZero(q.y - origin.y)};
    };
    if (kind == 40 || kind == 41) {
      const UT_Point c = remap(d->CentreX, d->CentreY);
      d->CentreX = round16(c.x);
      d->CentreY = round16(c.y);
    }
    for (int i = 0; i < d->PolylineCount && d->Polylines != nullptr; ++i) {
      AP_DragPolyline& line = d->Polylines[i];
      // All points are converted here, including those beyond the drawing limit. A null list gives
      // no points, so the loops below do nothing.
      std::vector<UT_Point> pts = Absolute(line.Points, line.Count);
      for (UT_Point& q : pts) q = remap(q.x, q.y);
      // Points are rebuilt one for one: a fixed byte keeps naming its point.
      int px = 0, py = 0;
      for (size_t k = 0; k < pts.size(); ++k) {
        // A point that rounds onto its neighbour is stored as a step of (0,0), where
        // AP_RelativePointList would drop it and shift the Fixed bytes of all later points.
        const int x = AP_RoundHalfTowardZero(pts[k].x), y = AP_RoundHalfTowardZero(pts[k].y);
        line.Points[k] = k == 0 ? UT_IPoint{x, y} : UT_IPoint{x - px, y - py};
        px = x;
        py = y;
      }
    }
    for (int i = 0; i < d->ArcCount && d->Arcs != nullptr; ++i) {
      AP_DragArc& a = d->Arcs[i];
      const UT_Point c = remap(a.CentreX, a.CentreY), s = remap(a.StartX, a.StartY),
                     e = remap(a.EndX, a.EndY);
      // The radius is carried over as a horizontal vector and its new length taken, which also
      // holds if the mapping turns it: a radius of 10 becomes 20 when the zoom doubles.
      const UT_IPoint r = vector(UT_IPoint{a.Radius, 0});
      a.Radius = static_cast<int>(std::lround(std::hypot(r.x, r.y)));
      a.CentreX = round16(c.x), a.CentreY = round16(c.y);
      a.StartX = round16(s.x), a.StartY = round16(s.y);
      a.EndX = round16(e.x), a.EndY = round16(e.y);
    }
    for (int i = 0; i < d->EllipseCount && d->Ellipses != nullptr; ++i) {
      AP_DragEllipse& el = d->Ellipses[i];
      const UT_Point c = remap(el.CentreX, el.CentreY), s = remap(el.StartX, el.StartY),
                     e = remap(el.EndX, el.EndY);
      el.Axis1 = vector(el.Axis1);
      el.Axis2 = vector(el.Axis2);
      el.CentreX = round16(c.x), el.CentreY = round16(c.y);
      el.StartX = round16(s.x), el.StartY = round16(s.y);
      el.EndX = round16(e.x), el.EndY = round16(e.y);
    }
  }
  // Distances collected in pixels of the old view mean nothing in the new one, so the scroll is
  // ended and the pan starts afresh.
  if (kind == 45) {
    WSYS_DragScroll(p->Window, 0, 0, 1);
    g_pan = PanState{};
  }
  // Without redraw the caller has to draw. The handling of EVT_ENTER passes 0 and then draws the
  // feedback and the polyline under its own conditions.
  if (redraw == 1) {
    AP_DrawPointPolyline(p);
    AP_DrawFeedback(p);
    AP_SetWindowCursor(p->Window, p->CursorKind);
    if (p->ReadOut) AP_DisplayCoords(p);
  }
}

void AP_FormatCoords(PromptContext* p, char* text, int size) {
  if (text == nullptr || size < 1) return;
  // The text is emptied first, so every early return below leaves an empty string, which
  // AP_DisplayCoords takes as nothing to show.
  text[0] = '\0';
  if (!HasPoints(p)) return;
  const int kind = p->FeedbackKind;
  if (kind == 2 || kind == 42) return;
  if (kind == 35 || kind > 48 || kind < 0) {
    UT_Diagnostic("[AP_DisplayCoords] unknown type (%d)\n", kind);
    return;
  }
  if (kind == 37 && ++g_readouts <= 20) return;
  UT_Point pos{};
  // A snapped position wins over the cursor, whose pixel is less exact. Under the shift constraint
  // the point routine works on the entry after the entered points, so the snapped point is put
  // there for the call, the constrained result is read, and the old content goes back. The
  // read-out thus leaves the prompt's points unchanged.
  if (p->SnapKindShown != 0) {
    pos = p->SnappedPoint;
    if ((p->Modifiers & 4) && p->WorldPoints != nullptr) {
      UT_Point& slot = p->WorldPoints[p->PointCount];
      const UT_Point saved = slot;
      slot = pos;
      AP_ApplyPointRoutine(p, 2);
      pos = slot;
      slot = saved;
    }
  } else {
    const UT_IPoint c = CursorOf(p);
    if (c.x == -1 && c.y == -1) return;
    pos = WorldOf(p, c);
  }
  char label[32];
  AP_SnapLabel(p, label, sizeof label);
  // Only a copy goes into user units; `pos` stays in world units because the distances and angles
  // below are measured from it.
  UT_Point user = pos;
  AP_ConvertUserPoint(p->Window, &user, 1);
  std::string out = label;
  char part[160];
  // Numbers have four significant digits and are padded on the right to eight characters, so
  // 123.456 shows as 123.5 followed by three spaces.
  std::snprintf(part, sizeof part, "X  %-8.4g   Y  %-8.4g", static_cast<double>(user.x),
                static_cast<double>(user.y));
  out += part;
  const int n = p->PointCount;
  const bool previous = n >= 1;
  // Measures start from the anchor and not from the last entry of WorldPoints, so the read-out
  // follows an anchor moved by the constraint.
  const UT_Point prev = p->WorldAnchor;
  auto length = [&](float v) {
    AP_ConvertUserLength(p->Window, &v, 1);
    return static_cast<double>(v);
  };
  auto lengthAngle = [&]() {
    std::snprintf(part, sizeof part, "   L  %-8.4g   A  %-4.0f",
                  length(AP_Distance(pos.x, pos.y, prev.x, prev.y)),
                  static_cast<double>(AP_PointAngle(&pos, &prev)));
    out += part;
  };
  // Each case adds the measures that its shape needs at this point count; kinds without a case
  // show the position alone.
  switch (kind) {
    case 1:
    case 3:
    case 4:
    case 5:
    case 15:
    case 39:
      if (previous) lengthAngle();
      break;
    case 8:
    case 9:
    case 18:
    case 21:
      if (n == 1) {
        // A polygon on the window's face measures in the face's axes.
        const UT_Point at = kind == 9 ? FaceMapped(p, pos, prev, 0) : pos;
        std::snprintf(part, sizeof part, "   Radius  %-8.4g",
                      length(AP_Distance(at.x, at.y, prev.x, prev.y)));
        out += part;
      }
      break;
    case 10:
    case 11:
    case 14:
      if (previous) {
        // On a face the position is first taken into the face's axes about the anchor, so width
        // and height are those of the rectangle before projection.
        const UT_Point at = kind == 14 ? FaceMapped(p, pos, prev, 0) : pos;
        std::snprintf(part, sizeof part, "  W  %-8.4g   H  %-8.4g",
                      length(std::fabs(at.x - prev.x)), length(std::fabs(at.y - prev.y)));
        out += part;
      }
      break;
    case 27:
    case 28:
    case 33:
    case 34:
      // The first distance and angle belong to the first axis. With two points in, the distance of
      // the cursor from the line through them is added.
      if (n == 1) lengthAngle();
      if (n == 2) {
        lengthAngle();
        std::snprintf(
            part, sizeof part, "   L  %-8.4g",
            length(AP_PointLineDistance(&pos, &p->WorldPoints[0], &p->WorldPoints[1], 0)));
        out += part;
      }
      break;
    case 40:
    case 41: {
      const auto* d = static_cast<const AP_DragOutlines*>(p->UserData);
      if (!previous || d == nullptr) break;
      // A turn or scaling is measured about the drag's centre in world units. The result replaces
      // the whole text, position and snap label included, because it is assigned and not added.
      const UT_Point centre = d->WorldCentre, first = p->WorldPoints[0];
      if (kind == 40) {
        std::snprintf(
            part, sizeof part, "Angle  %-5.1f",
            static_cast<double>(AP_PointAngle(&pos, &centre) - AP_PointAngle(&first, &centre)));
      } else {
        float sx = 1, sy = 1;
        AP_ScaleRatios(&centre, &pos, &first, &sx, &sy);
        std::snprintf(part, sizeof part, "X scale  %-8.4g  Y scale  %-8.4g",
                      static_cast<double>(sx), static_cast<double>(sy));
      }
      out = part;
      break;
    }
    case 48: {
      const auto* size = static_cast<const AP_SizePrompt*>(p->UserData);
      if (size == nullptr) break;
      std::snprintf(part, sizeof part, "  W  %-8.4g   H  %-8.4g", length(size->Width),
                    length(size->Height));
      out += part;
      break;
    }
    default:
      break;
  }
  // Text longer than the caller's buffer is cut and still ends with a zero byte.
  std::snprintf(text, static_cast<size_t>(size), "%s", out.c_str());
}

void AP_DisplayCoords(PromptContext* p) {
  char text[512];
  AP_FormatCoords(p, text, sizeof text);
  // An empty text leaves the status line untouched, so what stood there before remains.
  if (text[0] != '\0') AP_ShowStatusCount(p->Window, text, nullptr);
}
