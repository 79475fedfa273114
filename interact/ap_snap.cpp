/*
 * Finds the point of nearby geometry or of the grid that a prompt takes in place of the raw
 * pointer position. Two routes share the search functions: the key searches, such as AP_SnapPoint,
 * store their find through Sets, while AP_SnapAtPointer tries the enabled kinds in a fixed order
 * within the gravity radius and shows a marker. Object searches compare in sheet coordinates, and
 * their finds are turned back into world points. PromptContext carries state between calls: a
 * touched curve stays in SnappedCurve for AP_SnapTangent, and AP_SaveTouchedCurve copies it for a
 * later AP_ContinueTangent.
 */
#include "interact/ap_snap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/ap_geometry.h"
#include "app/ap_records.h"
#include "app/ap_reply.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "foundation/wsys.h"
#include "interact/ap_constrain.h"
#include "app/ap_coords.h"
#include "interact/ap_rubber.h"
#include "model/ob_app.h"
#include "model/ob_create.h"
#include "model/ob_group.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_pick.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"

namespace {

// Degrees per radian: multiply to get degrees, divide to get radians.
constexpr double kDegrees = 57.29577951308232;
constexpr int kPointMask = 1759;
constexpr int kNodeMask = 544;  // polymarkers and symbol instances
constexpr int kSegmentMask = 24;
constexpr int kCurveMask = 4;
// Kind bits, tested against OB_KindMaskTable. This mask is kSegmentMask plus kCurveMask (24 + 4),
// so the centre search visits straight outlines and arcs alike.
constexpr int kCentreMask = 28;
// Limits both the points collected from one container and the points followed along one object.
constexpr int kCollectMax = 1000;

// The curve the last free touch found; it becomes the prompt's snapped curve.
OB_ArcGeometry g_touchCurve{};
// The kind whose label the status line shows.
int g_labelledKind = 0;

// The outcome of one search. The distance starts at 1e30, so the first real candidate is nearer; a
// direction or length of -1 means that the find has none. Whether the point is a sheet or a world
// point depends on the search, and Sets must be told which.
struct Hit {
  bool ok = false;
  UT_Point point{};
  double distance = 1e30;
  float direction = -1, length = -1;
};

struct Segment {
  UT_Point a, b;
  double distance;
  OB_Object* object;
};

// Holds a copy of the arc's geometry, not a pointer, so it can be used after the walk over the
// objects has ended.
struct Curve {
  OB_ArcGeometry arc;
  UT_Point point;  // the curve's point towards the search point
  double distance;
};

double Dist(UT_Point a, UT_Point b) {
  return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

float WorldRadius(const PromptContext* p, float pixels) {
  float r = 0;
  AP_DeviceToWorldLength(p->Window, p->CoordinateMode, &r, pixels);
  // The absolute value keeps the search boxes the right way round, since their corners are built
  // as at - r and at + r.
  return std::fabs(r);
}

// The containers searched: the window's target container, or every visible
// sheet of the window.
std::vector<void*> Targets(const PromptContext* p) {
  // Can be empty, and the object searches then find nothing. Only the array of sheet pointers is
  // freed, not the sheets.
  std::vector<void*> out;
  if (AP_GetSnapTarget() == 1) {
    void* container = nullptr;
    AP_GetTargetContainer(p->Window, &container);
    if (container != nullptr) out.push_back(container);
    return out;
  }
  OB_Sheet** sheets = nullptr;
  int count = 0;
  if (OB_ListVisibleSheets(p->Window, &sheets, &count) == 0 && sheets != nullptr)
    for (int i = 0; i < count; ++i) out.push_back(sheets[i]);
  std::free(sheets);
  return out;
}

UT_Point ToSheet(const PromptContext* p, UT_Point world) {
  UT_Point s{};
  AP_WorldToSheetPoint(p->Window, p->CoordinateMode, &s, &world);
  return s;
}

UT_Point ToWorld(const PromptContext* p, UT_Point sheet) {
  UT_Point w{};
  AP_SheetToWorldPoint(p->Window, p->CoordinateMode, &w, &sheet);
  return w;
}

// Partly selected objects count as selected; a failed query counts as not selected.
bool Selected(OB_Object* o) {
  int state = 0;
  return OB_GetSelectState(o, &state) == 0 && state != 0;
}

// Visits the objects of the kinds whose extent meets the box around `at`.
template <typename Visit>
void ForObjectsNear(const PromptContext* p, UT_Point at, float r, int mask, Visit visit) {
  // A coarse filter: an extent that touches the box lets the object through even when its outline
  // stays farther away than r. Visitors therefore have to measure the real distance themselves.
  const float box[4] = {at.x - r, at.y - r, at.x + r, at.y + r};
  for (void* container : Targets(p)) {
    OB_ListHead* list = OB_GetObjectList(container);
    if (list == nullptr) continue;
    for (OB_ListLink* l = list->head; l != nullptr; l = l->next) {
      OB_Object* o = OB_ObjectOfLink(l);
      // The range test protects the table index, so it has to come before the look at the kind's
      // bits.
      if (o->kind < 0 || o->kind > 16 || !(OB_KindMaskTable[o->kind] & mask)) continue;
      const float* e = OB_KindRecordExtent(o->kind, OB_KindRecord(o));
      if (e == nullptr) continue;
      // The corners of an extent are put in order first, because the overlap test needs the lower
      // value on the left and the higher one on the right.
      const float x0 = std::min(e[0], e[2]), x1 = std::max(e[0], e[2]);
      const float y0 = std::min(e[1], e[3]), y1 = std::max(e[1], e[3]);
      if (x1 < box[0] || x0 > box[2] || y1 < box[1] || y0 > box[3]) continue;
      visit(o);
    }
  }
}

// The segments of a polyline or regular polygon, in sheet coordinates.
template <typename Each>
void ForSegments(OB_Object* o, Each each) {
  const OB_Point* pts = nullptr;
  int n = 0, kind = OB_POLYLINE;
  if (o->kind == OB_KIND_POLYLINE) {
    HV_PolylineObject* rec = nullptr;
    if (OB_GetPolylineData(o, &rec) != 0 || rec == nullptr) return;
    pts = rec->geometry.points;
    n = rec->geometry.npoints;
    kind = rec->geometry.kind;
  } else if (o->kind == OB_KIND_REGULAR_POLYGON) {
    HV_PolygonObject* rec = nullptr;
    if (OB_GetPolygonData(o, &rec) != 0 || rec == nullptr || rec->geometry.vertices == nullptr)
      return;
    pts = rec->geometry.vertices;
    // The vertex list ends with the first vertex again: a hexagon has 7 points and so 6 segments.
    // `kind` stays OB_POLYLINE, so no closing segment is added below.
    n = rec->geometry.sides + 1;
  }
  if (pts == nullptr || n < 2) return;
  n = std::min(n, kCollectMax);
  // Disjoint pairs share no points: four points give the segments 0-1 and 2-3, where a polyline
  // would also have 1-2.
  const int step = kind == OB_DISJOINT_PAIRS ? 2 : 1;
  for (int i = 0; i + 1 < n; i += step)
    each(UT_Point{pts[i].x, pts[i].y}, UT_Point{pts[i + 1].x, pts[i + 1].y});
  if (kind == OB_CLOSED_POLYGON || kind == OB_POLYGON_SET)
    each(UT_Point{pts[n - 1].x, pts[n - 1].y}, UT_Point{pts[0].x, pts[0].y});
}

// The n nearest segments below `best` (sheet coordinates).
std::vector<Segment> NearestSegments(const PromptContext* p, UT_Point at, float r, int n,
                                     double best, bool selectedAllowed, bool selectedOnly) {
  std::vector<Segment> kept;
  ForObjectsNear(p, at, r, kSegmentMask, [&](OB_Object* o) {
    const bool sel = Selected(o);
    if ((sel && !selectedAllowed) || (!sel && selectedOnly)) return;
    // Each object offers one segment at most, its nearest, so the results come from different
    // objects. Two sides that meet at a corner of one polyline are not returned together.
    Segment nearest{{}, {}, 1e30, o};
    ForSegments(o, [&](UT_Point a, UT_Point b) {
      const double d = AP_PointLineDistance(&at, &a, &b, 1);
      if (d <= nearest.distance) nearest = Segment{a, b, d, o};
    });
    if (nearest.distance >= 1e30) return;
    // Only the search for a single segment looks at `best`. With a larger n that limit is not
    // applied, so callers such as AP_SnapMidpointNear compare the distances themselves.
    if (n == 1) {
      if (nearest.distance < best) {
        best = nearest.distance;
        kept.assign(1, nearest);
      }
      return;
    }
    if (static_cast<int>(kept.size()) < n) {
      kept.push_back(nearest);
      return;
    }
    // Once n segments are kept, a newcomer replaces the farthest if it is nearer: with 3 and 8
    // kept for n = 2, a segment at 5 puts out the 8.
    auto far = std::max_element(kept.begin(), kept.end(), [](const Segment& x, const Segment& y) {
      return x.distance < y.distance;
    });
    if (nearest.distance < far->distance) *far = nearest;
  });
  std::sort(kept.begin(), kept.end(),
            [](const Segment& x, const Segment& y) { return x.distance < y.distance; });
  return kept;
}

// The point of the arc towards `at`.
bool ArcPointTowards(OB_Object* o, HV_ArcObject* rec, UT_Point at, UT_Point* out) {
  const OB_ArcGeometry& g = rec->geometry;
  // For a circle the direction from the centre is scaled to the radius: centre (0, 0), radius 5
  // and at = (6, 8) give d = 10 and the point (3, 4). A point exactly at the centre has no
  // direction, so the arc is passed over.
  if (AP_RadiiNearlyEqual(g.radius1, g.radius2)) {
    const double dx = at.x - g.centre.x, dy = at.y - g.centre.y, d = std::hypot(dx, dy);
    if (d == 0) return false;
    *out = UT_Point{static_cast<float>(g.centre.x + g.radius1 * dx / d),
                    static_cast<float>(g.centre.y + g.radius1 * dy / d)};
    return true;
  }
  (void)o;
  return AP_ArcPointTowards(rec, &at, out) != 0;
}

std::vector<Curve> NearestCurves(const PromptContext* p, UT_Point at, float r, int n) {
  std::vector<Curve> kept;
  ForObjectsNear(p, at, r, kCurveMask, [&](OB_Object* o) {
    HV_ArcObject* rec = nullptr;
    if (OB_GetArcData(o, &rec) != 0 || rec == nullptr) return;
    UT_Point q{};
    if (!ArcPointTowards(o, rec, at, &q)) return;
    const Curve c{rec->geometry, q, Dist(q, at)};
    // Filled and replaced in the same way as in NearestSegments. The radius only picks candidates
    // by extent, so a kept curve can be farther away than r and callers have to check.
    if (static_cast<int>(kept.size()) < n) {
      kept.push_back(c);
      return;
    }
    auto far = std::max_element(kept.begin(), kept.end(), [](const Curve& x, const Curve& y) {
      return x.distance < y.distance;
    });
    if (c.distance < far->distance) *far = c;
  });
  std::sort(kept.begin(), kept.end(),
            [](const Curve& x, const Curve& y) { return x.distance < y.distance; });
  return kept;
}

// Stores a find in the prompt, turning a sheet point into a world point first. Direction and
// length are written together, and only if the hit has at least one of them; otherwise the earlier
// values stay. A failed hit changes nothing.
bool Sets(PromptContext* p, const Hit& h, bool sheetPoint = true) {
  if (!h.ok) return false;
  p->SnappedPoint = sheetPoint ? ToWorld(p, h.point) : h.point;
  p->SnappedPointSet = 1;
  if (h.direction >= 0 || h.length >= 0) {
    p->SnapDirection = h.direction;
    p->SnapLength = h.length;
  }
  return true;
}

// Searches at `at` (world) within r (world): the results are sheet points.
Hit PointSearch(PromptContext* p, UT_Point at, float r, bool selectedOnly) {
  Hit h;
  double best = 1.0e25;
  // Points already given to the prompt are candidates too, except in kind 39 or when only selected
  // objects count. They compete with the objects' points through the same `best`.
  if (!selectedOnly && p->FeedbackKind != 39 && p->WorldPoints != nullptr) {
    for (int i = 0; i < p->PointCount; ++i) {
      const double d = Dist(p->WorldPoints[i], at);
      if (d <= r && d <= best) {
        best = d;
        h = Hit{true, ToSheet(p, p->WorldPoints[i]), d};
      }
    }
  }
  const UT_Point s = ToSheet(p, at);
  const float box[4] = {s.x - r, s.y - r, s.x + r, s.y + r};
  int mask = kPointMask;
  if (p->FeedbackKind == 39 && p->PointCount == 0) mask = AP_GetSelectionMask();
  std::vector<void*> targets = Targets(p);
  // Kind 39 looks in the target container alone, whatever AP_GetSnapTarget says.
  if (p->FeedbackKind == 39) {
    void* container = nullptr;
    AP_GetTargetContainer(p->Window, &container);
    targets.assign(container ? 1 : 0, container);
  }
  // One buffer serves all containers; its size is the limit passed to the collector.
  std::vector<UT_Point> pts(kCollectMax);
  for (void* container : targets) {
    int count = 0;
    if (OB_CollectPointsInBox(container, nullptr, box, mask, selectedOnly ? 1 : 0, pts.data(),
                              &count, kCollectMax) != 0)
      continue;
    for (int i = 0; i < count; ++i) {
      const double d = Dist(pts[static_cast<size_t>(i)], s);
      // The collector works with a box, so a point in its corner can be about 1.41 times r away.
      // On a tie the later point wins.
      if (d <= best) {
        best = d;
        h = Hit{true, pts[static_cast<size_t>(i)], d};
      }
    }
  }
  return h;
}

// The nodes of a symbol instance: the first points of its symbol's
// polymarkers inside the box, placed by the instance.
void InstanceNodes(OB_Object* o, UT_Point s, float r, Hit* h) {
  HV_SymbolInstanceObject* inst = nullptr;
  UT_Transform m{};
  if (OB_GetSymbolInstanceData(o, &inst) != 0 || inst == nullptr || inst->symbol == nullptr ||
      OB_GetSymbolInstanceMatrix(o, &m) != 0)
    return;
  const double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
  // A nearly singular matrix has no usable inverse, so such an instance offers no nodes.
  if (std::fabs(det) < 1.0e-7) return;
  // The box into the symbol: its centre by the inverse, its half-size by
  // the mean of the two scales.
  const double ix = s.x - m.e, iy = s.y - m.f;
  // Inverts x' = a*x + c*y + e and y' = b*x + d*y + f. With a = d = 2, b = c = 0, e = 10 and f =
  // 0, the sheet point (14, 6) becomes (2, 3) in the symbol.
  const UT_Point local{static_cast<float>((m.d * ix - m.c * iy) / det),
                       static_cast<float>((-m.b * ix + m.a * iy) / det)};
  // A scale of 2 halves the box: r = 10 searches 5 symbol units each way. With unequal scales the
  // mean is an approximation, but the distance that decides is measured on the sheet below.
  const double scale = (std::hypot(m.a, m.b) + std::hypot(m.c, m.d)) / 2;
  const double half = r / scale;
  OB_ListHead* list = OB_GetObjectList(inst->symbol);
  for (OB_ListLink* l = list ? list->head : nullptr; l != nullptr; l = l->next) {
    OB_Object* marker = OB_ObjectOfLink(l);
    HV_PolymarkerObject* rec = nullptr;
    if (marker->kind != OB_KIND_POLYMARKER || OB_GetPolymarkerData(marker, &rec) != 0 ||
        rec == nullptr || rec->npoints < 1)
      continue;
    const OB_Point& q = rec->points[0];
    if (std::fabs(q.x - local.x) > half || std::fabs(q.y - local.y) > half) continue;
    // The node goes forward through the instance's matrix again, so that its distance can be
    // compared with those of plain polymarkers in the same Hit.
    const UT_Point placed{m.a * q.x + m.c * q.y + m.e, m.b * q.x + m.d * q.y + m.f};
    const double d = Dist(placed, s);
    if (d <= h->distance) *h = Hit{true, placed, d};
  }
}

Hit NodeSearch(PromptContext* p, UT_Point at, float r, bool selectedOnly) {
  Hit h;
  const UT_Point s = ToSheet(p, at);
  ForObjectsNear(p, s, r, kNodeMask, [&](OB_Object* o) {
    if (selectedOnly && !Selected(o)) return;
    if (o->kind == OB_KIND_SYMBOL_INSTANCE) {
      InstanceNodes(o, s, r, &h);
      return;
    }
    HV_PolymarkerObject* rec = nullptr;
    if (OB_GetPolymarkerData(o, &rec) != 0 || rec == nullptr || rec->npoints < 1) return;
    const UT_Point q{rec->points[0].x, rec->points[0].y};
    // Only the first point is the node, while the extent that let the object through may reach
    // farther, so this point gets a box test of its own.
    if (std::fabs(q.x - s.x) > r || std::fabs(q.y - s.y) > r) return;
    const double d = Dist(q, s);
    if (d <= h.distance) h = Hit{true, q, d};
  });
  return h;
}

Hit MidpointOf(const Segment& seg, UT_Point at) {
  // The distance goes to the midpoint, not to the segment, so it can be much greater than the one
  // that brought the segment here. Ends (0, 0) and (6, 8) give the midpoint (3, 4) and the length
  // 10.
  const UT_Point m{(seg.a.x + seg.b.x) / 2, (seg.a.y + seg.b.y) / 2};
  return Hit{true, m, Dist(m, at), AP_PointAngle(&seg.a, &seg.b),
             static_cast<float>(Dist(seg.a, seg.b))};
}

// The circle the prompt itself is drawing (an arc by centre and radius
// point, or of a given radius): its intersections with the segment and the
// curve nearest to its point towards the pointer.
// A device point of the canvas in sheet coordinates.
UT_Point DeviceToSheet(const PromptContext* p, double x, double y) {
  const UT_Point d{static_cast<float>(x), static_cast<float>(y)};
  UT_Point w{};
  AP_DeviceToWorldPoint(p->Window, p->CoordinateMode, &w, &d);
  return ToSheet(p, w);
}

// How far a drag has moved its outlines (kinds 4 and 39), in pixels; false
// while nothing is drawn.
bool DragOffset(const PromptContext* p, double* dx, double* dy) {
  if (p->DevicePoints == nullptr) return false;
  // Slot PointCount, one past the points already given, holds the moving position. With the last
  // point at (100, 50) and the pointer at (130, 40) the offset is (30, -10).
  const UT_IPoint c = p->DevicePoints[p->PointCount];
  if (p->PointCount > 0) {
    const UT_IPoint last = p->DevicePoints[p->PointCount - 1];
    *dx = c.x - last.x;
    *dy = c.y - last.y;
    return true;
  }
  // With no point given yet, a prompt for a single point measures the offset from the device
  // position of the world origin.
  if (p->MaximumPoints != 1) return false;
  UT_Point origin{0, 0}, d{};
  AP_WorldToDevicePoint(p->Window, p->CoordinateMode, &d, &origin);
  *dx = c.x - d.x;
  *dy = c.y - d.y;
  return true;
}

// The closed curve the prompt itself is drawing, in sheet coordinates: the
// circle of an arc by centre and radius point (kind 21, two points) or of
// a given radius (kind 20, one point), the ellipse by diameters (kinds 33,
// 34, three points) or the isometric circle by centre and point (kind 30,
// two points), or the one arc or ellipse of a drag's outlines where the
// cursor has taken it.
bool OwnCurve(PromptContext* p, OB_ArcGeometry* own) {
  const int kind = p->FeedbackKind;
  const int n = p->PointCount;
  *own = OB_ArcGeometry{};
  own->closure = OB_ARC_CLOSED;
  auto circle = [&](UT_Point c, double radius) {
    own->centre = OB_Point{c.x, c.y, 0};
    own->radius1 = own->radius2 = static_cast<float>(radius);
  };
  auto ellipse = [&](int type) {
    // The points are filled up to five by repeating the last: P0, P1, P2 go in as P0, P1, P2, P2,
    // P2. This needs at least one point, which the callers below make sure of through n.
    std::vector<UT_Point> pts(p->WorldPoints, p->WorldPoints + n);
    while (pts.size() < 5) pts.push_back(pts.back());
    const int face = p->Record != nullptr ? AP_UsePlaneToFace(p->Record->UsePlane) : 0;
    const AP_FaceRecord record{face != 0 ? 1 : 0, face};
    float a1 = 0, a2 = 0, rotation = 0;
    if (!AP_EllipseFromPromptPoints(pts.data(), type, &record, 0, &a1, &a2, &rotation)) return false;
    // The axes are world lengths: through sheet points to keep mode 1 right.
    const UT_Point c = ToSheet(p, pts[0]);
    const UT_Point e1 = ToSheet(p, UT_Point{static_cast<float>(pts[0].x + a1 * std::cos(rotation)),
                                            static_cast<float>(pts[0].y + a1 * std::sin(rotation))});
    own->centre = OB_Point{c.x, c.y, 0};
    own->radius1 = static_cast<float>(Dist(c, e1));
    // Only the first axis is converted through the sheet, and the second follows by ratio: a1 =
    // 10, a2 = 4 and a first axis of 20 on the sheet give 8. If a1 is 0 the radius becomes 0 and
    // the final test refuses the curve.
    own->radius2 = own->radius1 * (a1 > 0 ? a2 / a1 : 0);
    own->rotation = rotation;
    return true;
  };
  if (p->WorldPoints != nullptr && kind == 21 && n == 2) {
    circle(ToSheet(p, p->WorldPoints[0]),
           Dist(ToSheet(p, p->WorldPoints[0]), ToSheet(p, p->WorldPoints[1])));
  } else if (p->WorldPoints != nullptr && kind == 20 && n == 1 && p->UserData != nullptr) {
    circle(ToSheet(p, p->WorldPoints[0]), *static_cast<const float*>(p->UserData));
  } else if (p->WorldPoints != nullptr && (kind == 33 || kind == 34) && n == 3) {
    if (!ellipse(kind == 33 ? 27 : 28)) return false;
  } else if (p->WorldPoints != nullptr && kind == 30 && n == 2) {
    if (!ellipse(29)) return false;
  } else if ((kind == 4 || kind == 39) && p->UserData != nullptr) {
    const auto* d = static_cast<const AP_DragOutlines*>(p->UserData);
    double dx = 0, dy = 0;
    if (!DragOffset(p, &dx, &dy)) return false;
    if (d->PolylineCount == 1 && d->ArcCount == 1 && d->EllipseCount == 0) {
      const AP_DragArc& a = d->Arcs[0];
      const UT_Point c = DeviceToSheet(p, a.CentreX + dx, a.CentreY + dy);
      // The outline's radius is a device length, so the sheet radius is measured between the
      // centre and a point one radius to its right.
      circle(c, Dist(c, DeviceToSheet(p, a.CentreX + dx + a.Radius, a.CentreY + dy)));
    } else if (d->EllipseCount == 1 && d->ArcCount == 0) {
      const AP_DragEllipse& e = d->Ellipses[0];
      const double cx = e.CentreX + dx, cy = e.CentreY + dy;
      const UT_Point c = DeviceToSheet(p, cx, cy);
      const UT_Point e1 = DeviceToSheet(p, cx + e.Axis1.x, cy + e.Axis1.y);
      const UT_Point e2 = DeviceToSheet(p, cx + e.Axis2.x, cy + e.Axis2.y);
      own->centre = OB_Point{c.x, c.y, 0};
      own->radius1 = static_cast<float>(Dist(c, e1));
      own->radius2 = static_cast<float>(Dist(c, e2));
      // Taken from the converted end of the first axis, so it is an angle on the sheet and not one
      // on the device.
      own->rotation = static_cast<float>(std::atan2(e1.y - c.y, e1.x - c.x));
    } else {
      return false;
    }
  } else {
    return false;
  }
  // Start and end are both the tip of the first axis, which closes the curve. This needs the
  // centre, radius1 and the rotation, so it comes after the branches that fill them.
  own->start = own->end =
      OB_Point{static_cast<float>(own->centre.x + own->radius1 * std::cos(own->rotation)),
               static_cast<float>(own->centre.y + own->radius1 * std::sin(own->rotation)), 0};
  return own->radius1 > 0 && own->radius2 > 0;
}

// Intersections with the curve the prompt is drawing, nearest to the point
// of that curve in the pointer's direction: with the nearest segment and
// with the nearest other curve. False when the prompt draws no curve (the
// objects' own intersections are searched then).
bool OwnCurveIntersection(PromptContext* p, UT_Point s, float r, bool allowed, bool selectedOnly,
                          Hit* h) {
  OB_ArcGeometry own{};
  // False sends the caller on to the intersections between objects. Once a drawn curve and its
  // point towards the pointer are found, the result is true even without a hit, and that other
  // search is left out.
  if (!OwnCurve(p, &own)) return false;
  const UT_Point c{own.centre.x, own.centre.y};
  if (Dist(s, c) == 0) return false;
  // A temporary record that carries just the geometry, because AP_ArcPointTowards takes an arc
  // object and not a bare curve.
  HV_ArcObject towards{};
  towards.geometry = own;
  UT_Point ref{};
  if (!AP_ArcPointTowards(&towards, &s, &ref)) return false;
  const bool round = AP_RadiiNearlyEqual(own.radius1, own.radius2);
  auto consider = [&](UT_Point q, float dir, float len) {
    // Candidates are ranked by their distance from ref, the place on the drawn curve towards the
    // pointer, around which the neighbours were also searched.
    const double e = Dist(q, ref);
    if (e < h->distance) *h = Hit{true, q, e, dir, len};
  };
  for (const Segment& seg : NearestSegments(p, ref, r, 1, 1.0e25, allowed, selectedOnly)) {
    UT_Point q[4];
    const int n = round ? AP_IntersectSegmentCircle(&c, own.radius1, &seg.a, &seg.b, q)
                        : AP_IntersectSegmentEllipse(&own, &seg.a, &seg.b, q);
    for (int i = 0; i < n && i < 4; ++i)
      consider(q[i], AP_PointAngle(&seg.a, &seg.b), static_cast<float>(Dist(seg.a, seg.b)));
  }
  for (const Curve& curve : NearestCurves(p, ref, r, 1)) {
    AP_SnapRecord rec[8];
    int n = 0;
    if (!AP_IntersectArcs(&own, &curve.arc, rec, 8, &n)) continue;
    // The direction is a quarter turn from the radius, which is the tangent of a circle: a radius
    // at 300 degrees gives 390, brought back to 30. The length is the distance from the centre of
    // the drawn curve.
    for (int i = 0; i < n && i < 8; ++i)
      consider(rec[i].Point, std::fmod(AP_PointAngle(&rec[i].Point, &c) + 90.0f, 360.0f),
               static_cast<float>(Dist(rec[i].Point, c)));
  }
  // The ranking used ref, but callers compare distances from the pointer, so the winner is
  // measured again from s.
  if (h->ok) h->distance = Dist(h->point, s);
  return true;
}

Hit IntersectionSearch(PromptContext* p, UT_Point at, float r, bool selectedOnly) {
  Hit h;
  const UT_Point s = ToSheet(p, at);
  // Kinds 4 and 39 drag outlines, and selected objects offer no segments to them.
  const bool allowed = p->FeedbackKind != 4 && p->FeedbackKind != 39;
  if (OwnCurveIntersection(p, s, r, allowed, selectedOnly, &h)) return h;
  // These limits bound the work: at most 10 pairs of segments, 10 pairs of a curve with a segment
  // and one pair of curves.
  std::vector<Segment> segs = NearestSegments(p, s, r, 5, 1.0e25, allowed, selectedOnly);
  std::vector<Curve> curves = NearestCurves(p, s, r, 2);
  auto consider = [&](UT_Point q, float dir, float len) {
    const double d = Dist(q, s);
    // The neighbours were picked by their own distance, but their crossing can lie far off, so it
    // has to be finite and within r itself.
    if (std::isfinite(d) && d <= r && d < h.distance) h = Hit{true, q, d, dir, len};
  };
  for (size_t i = 0; i < segs.size(); ++i)
    for (size_t j = i + 1; j < segs.size(); ++j) {
      const UT_Point a[2] = {segs[i].a, segs[j].a}, b[2] = {segs[i].b, segs[j].b};
      UT_Point q{};
      if (AP_IntersectLines(a, b, 0, 1, 1, &q)) consider(q, -1, -1);
    }
  for (const Curve& c : curves)
    for (const Segment& seg : segs) {
      UT_Point q[4];
      const int n = AP_IntersectSegmentEllipse(&c.arc, &seg.a, &seg.b, q);
      for (int k = 0; k < n && k < 4; ++k) {
        const UT_Point at2 = q[k];
        OB_ArcGeometry arc = c.arc;
        // A crossing can fall on the missing part of an open arc, so its angle has to lie within
        // the sweep.
        if (AP_AngleWithinArc(&arc, &at2)) consider(at2, -1, -1);
      }
    }
  if (curves.size() == 2) {
    AP_SnapRecord rec[8];
    int n = 0;
    if (AP_IntersectArcs(&curves[0].arc, &curves[1].arc, rec, 8, &n))
      for (int k = 0; k < n && k < 8; ++k) consider(rec[k].Point, -1, -1);
  }
  return h;
}

// Touch without shift: the nearest point on the nearest segment or curve.
Hit TouchSearch(PromptContext* p, UT_Point at, float r, bool selectedAllowed, bool selectedOnly,
                bool* onCurve) {
  Hit h;
  *onCurve = false;
  const UT_Point s = ToSheet(p, at);
  if (p->Modifiers & 4) {
    // Along the constrained line from the anchor.
    if (p->WorldPoints == nullptr) return h;
    // The point routine works on the prompt's own slot for the moving point, so the slot is
    // borrowed: the candidate goes in, the constrained point is read out and the old value goes
    // back.
    UT_Point& slot = p->WorldPoints[p->PointCount];
    const UT_Point saved = slot;
    slot = at;
    AP_ApplyPointRoutine(p, 2);
    const UT_Point c = ToSheet(p, slot), anchor = ToSheet(p, p->WorldAnchor);
    slot = saved;
    std::vector<Segment> segs = NearestSegments(p, c, r, 1, 1.0e25, selectedAllowed, selectedOnly);
    if (!segs.empty()) {
      // Two lines given by their starts and ends: from the anchor to the constrained point, and
      // along the segment. The hit's distance is taken from c, not from the raw pointer position.
      const UT_Point a[2] = {anchor, segs[0].a}, b[2] = {c, segs[0].b};
      UT_Point q{};
      if (AP_IntersectLines(a, b, 0, 1, 1, &q))
        h = Hit{true, q, Dist(q, c), AP_PointAngle(&segs[0].a, &segs[0].b),
                static_cast<float>(Dist(segs[0].a, segs[0].b))};
    }
    std::vector<Curve> curves = NearestCurves(p, c, r, 1);
    if (!curves.empty()) {
      // The line far beyond both ends, so that the segment test does not cut it.
      const double dx = c.x - anchor.x, dy = c.y - anchor.y, len = std::hypot(dx, dy);
      if (len > 0) {
        // With both radii 5 and len 10, k is 20000, which puts each end 200000 units from the
        // anchor.
        const double k = 1.0e4 * (curves[0].arc.radius1 + curves[0].arc.radius2 + len) / len;
        const UT_Point a{static_cast<float>(anchor.x - dx * k),
                         static_cast<float>(anchor.y - dy * k)};
        const UT_Point b{static_cast<float>(anchor.x + dx * k),
                         static_cast<float>(anchor.y + dy * k)};
        UT_Point q[4];
        const int n = AP_IntersectSegmentEllipse(&curves[0].arc, &a, &b, q);
        const OB_Point& cc = curves[0].arc.centre;
        for (int i = 0; i < n && i < 4; ++i) {
          const double d = Dist(q[i], c);
          // h may already hold the crossing with a segment; a crossing with the curve replaces it
          // only when it is nearer to c.
          if (d < h.distance) {
            const UT_Point centre{cc.x, cc.y};
            h = Hit{true, q[i], d, std::fmod(AP_PointAngle(&q[i], &centre) + 90.0f, 360.0f),
                    static_cast<float>(Dist(q[i], centre))};
          }
        }
      }
    }
    return h;
  }
  std::vector<Segment> segs = NearestSegments(p, s, r, 1, 1.0e25, selectedAllowed, selectedOnly);
  if (!segs.empty()) {
    UT_Point foot{};
    const Segment& g = segs[0];
    const double dx = g.b.x - g.a.x, dy = g.b.y - g.a.y, l2 = dx * dx + dy * dy;
    // t is the position of the foot along the segment, held between its ends. For (0, 0) to (10,
    // 0) and s = (12, 3), t is 1.2, cut to 1, and the foot is the end (10, 0). A segment without
    // length uses its first point.
    double t = l2 > 0 ? ((s.x - g.a.x) * dx + (s.y - g.a.y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    foot = UT_Point{static_cast<float>(g.a.x + t * dx), static_cast<float>(g.a.y + t * dy)};
    h = Hit{true, foot, Dist(foot, s), AP_PointAngle(&g.a, &g.b),
            static_cast<float>(Dist(g.a, g.b))};
  }
  std::vector<Curve> curves = NearestCurves(p, s, r, 1);
  if (!curves.empty() && curves[0].distance < h.distance) {
    const UT_Point centre{curves[0].arc.centre.x, curves[0].arc.centre.y};
    h = Hit{true, curves[0].point, curves[0].distance,
            std::fmod(AP_PointAngle(&curves[0].point, &centre) + 90.0f, 360.0f),
            static_cast<float>(Dist(curves[0].point, centre))};
    // Copied to storage that outlives this call, because the callers put a pointer to it into
    // SnappedCurve. The next touch on a curve overwrites it.
    g_touchCurve = curves[0].arc;
    *onCurve = true;
  }
  return h;
}

// Rounds of the key searches: 25 pixels, then 100 when nothing was found.
template <typename Search>
Hit KeyRounds(PromptContext* p, Search search) {
  // The searches take a world radius, so the pixels are converted for each round. A find in the
  // first round ends the search before the wider one can offer something else.
  for (const float pixels : {25.0f, 100.0f}) {
    const Hit h = search(WorldRadius(p, pixels));
    if (h.ok) return h;
  }
  return Hit{};
}

bool SelectedOnlyForGravity(const PromptContext* p) {
  // For kinds 40 and 41 the restriction to selected objects holds for the first point and drops
  // once it has been given.
  const int k = p->FeedbackKind;
  return k == 37 || ((k == 40 || k == 41) && p->PointCount == 0);
}

// Which objects touch counts: by prompt kind.
void TouchFlags(const PromptContext* p, bool* allowed, bool* only) {
  // Kinds 40 and 41 take the first point from selected objects and the later ones from unselected
  // objects: with PointCount 0 both flags are true, from 1 on both are false.
  const int k = p->FeedbackKind;
  *allowed = true;
  *only = false;
  if (k == 37) {
    *only = true;
  } else if (k == 40 || k == 41) {
    *only = p->PointCount == 0;
    *allowed = p->PointCount == 0;
  } else if (k == 4 || k == 39) {
    *allowed = false;
  }
}

double PointAngleDegrees(UT_Point point, UT_Point origin) {
  return AP_PointAngle(&point, &origin);
}

// Projects the point onto the line through the anchor at `degrees`.
UT_Point ProjectOnDirection(UT_Point point, UT_Point anchor, double degrees) {
  // The product with the unit direction gives the distance along the line: anchor (0, 0), 45
  // degrees and the point (10, 0) give t of about 7.07 and the result (5, 5). Directions close to
  // vertical or horizontal take one coordinate from the anchor as it is.
  const double a = degrees / kDegrees, cs = std::cos(a), sn = std::sin(a);
  if (std::fabs(cs) < 0.0001) return UT_Point{anchor.x, point.y};
  if (std::fabs(cs) > 0.999) return UT_Point{point.x, anchor.y};
  const double t = (point.x - anchor.x) * cs + (point.y - anchor.y) * sn;
  return UT_Point{static_cast<float>(anchor.x + t * cs), static_cast<float>(anchor.y + t * sn)};
}

Hit PerpendicularSearch(PromptContext* p, UT_Point at, int* kind) {
  Hit h;
  // A SegmentDirection of 400 or more is outside the range of an angle in degrees and switches the
  // search off.
  if (p->SegmentDirection >= 400 || p->PointCount < 1 || p->DevicePoints == nullptr) return h;
  const UT_IPoint c = p->DevicePoints[p->PointCount];
  const double d = p->SegmentDirection;
  // Device y grows downwards, so its difference is negated to get an angle that grows
  // counterclockwise.
  double a = std::atan2(-(static_cast<double>(c.y) - p->DeviceAnchor.y),
                        static_cast<double>(c.x) - p->DeviceAnchor.x) *
             kDegrees;
  if (a < 0) a += 360;
  auto near = [&](double target) {
    // Opposite directions count as one: with d = 30 and a = 210.3 the difference is 180.3, the
    // remainder 0.3 is below 0.66, and the line counts as parallel.
    double diff = std::fmod(std::fabs(a - target), 180.0);
    return std::min(diff, 180.0 - diff) < 0.66;
  };
  const bool parallel = near(d), perpendicular = near(d + 90);
  if (!parallel && !perpendicular) return h;
  const double aw = PointAngleDegrees(at, p->WorldAnchor);
  // Rounds to the nearest quarter turn counted from d: with d = 30 and aw = 119.5 the quotient
  // rounds to 1 and dir is 120.
  const double dir = std::floor((aw - d) / 90 + 0.5) * 90 + d;
  const UT_Point q = ProjectOnDirection(at, p->WorldAnchor, dir);
  *kind = perpendicular ? AP_SNAP_PERPENDICULAR : AP_SNAP_PARALLEL;
  return Hit{true, q, Dist(q, at)};
}

Hit EqualLengthSearch(PromptContext* p, UT_Point at) {
  Hit h;
  // A SegmentLength of 1e30 or more gives nothing to compare with. Written as a negated test, this
  // also turns away a value that is not a number.
  if (p->PointCount < 1 || p->WorldPoints == nullptr || !(p->SegmentLength < 1.0e30f)) return h;
  UT_Point& slot = p->WorldPoints[p->PointCount];
  // The moving point is written into the prompt because the point routine works on that slot;
  // unlike in TouchSearch, it stays there afterwards.
  slot = at;
  if (p->Modifiers & 4) AP_ApplyPointRoutine(p, 2);
  const UT_Point q = slot, prev = p->WorldPoints[p->PointCount - 1];
  const double dist = Dist(q, prev);
  const double diff = p->SegmentLength - dist;
  float pixels = 0;
  AP_WorldToDeviceLength(p->Window, p->CoordinateMode, &pixels,
                         static_cast<float>(std::fabs(diff)));
  if (!(std::fabs(pixels) < 5) || dist <= 0) return h;
  // Lengthens or shortens the line from prev through q: prev (0, 0), q (98, 0) and a wanted length
  // of 100 give diff 2 and the point (100, 0). The test above made sure that dist is not 0 and
  // that the change is under 5 pixels.
  const UT_Point r{static_cast<float>(q.x + diff * (q.x - prev.x) / dist),
                   static_cast<float>(q.y + diff * (q.y - prev.y) / dist)};
  return Hit{true, r, Dist(r, at)};
}

double RoundHalfTowardZero(double v) {
  // An exact half goes towards zero: 2.5 gives 2 and -2.5 gives -2, while 2.6 gives 3. Working on
  // the absolute value makes both sides of the origin behave alike.
  const double a = std::fabs(v);
  double r = std::floor(a);
  if (a - r > 0.5) r += 1;
  return v < 0 ? -r : r;
}

Hit GridSearch(PromptContext* p, UT_Point at) {
  Hit h;
  float sx = AP_GetGridXSpace(), sy = AP_GetGridYSpace();
  // The spacing is a divisor further down, so zero and non-finite values are refused here, and
  // once more after the conversions.
  if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy)) return h;
  UT_Point origin{AP_GetGridXOrigin(), AP_GetGridYOrigin()};
  // The grid settings pass through sheet units to world units, since `at` is a world point and is
  // compared with them.
  AP_ConvertUserLength(p->Window, &sx, 0);
  AP_ConvertUserLength(p->Window, &sy, 0);
  AP_ConvertUserPoint(p->Window, &origin, 0);
  float wx = sx, wy = sy;
  AP_SheetToWorldLength(p->Window, p->CoordinateMode, &wx, sx);
  AP_SheetToWorldLength(p->Window, p->CoordinateMode, &wy, sy);
  UT_Point wo = origin;
  AP_SheetToWorldPoint(p->Window, p->CoordinateMode, &wo, &origin);
  if (wx == 0 || wy == 0 || !std::isfinite(wx) || !std::isfinite(wy)) return h;
  auto nearest = [&](double ox, double oy, double sx2, double sy2) {
    // Each axis is rounded on its own: with origin 0 and spacing 10, a coordinate of 26 gives 2.6,
    // rounded to 3, and so 30.
    const double nx = RoundHalfTowardZero((at.x - ox) / sx2),
                 ny = RoundHalfTowardZero((at.y - oy) / sy2);
    const UT_Point q{static_cast<float>(ox + nx * sx2), static_cast<float>(oy + ny * sy2)};
    return Hit{true, q, Dist(q, at)};
  };
  const int face = p->Record != nullptr ? AP_UsePlaneToFace(p->Record->UsePlane) : 0;
  if (face == 0) return nearest(wo.x, wo.y, wx, wy);
  // On a projection face the grid is isometric: two rectangular lattices,
  // the second shifted by half a cell, give the points of the triangles.
  const double c30 = std::cos(30.0 / kDegrees);
  // With wy = 10 the columns are 17.32 apart and the second lattice is shifted by (8.66, 5). The x
  // spacing plays no part on a face.
  const double ix = 2 * c30 * wy;
  const Hit a = nearest(wo.x, wo.y, ix, wy);
  const Hit b = nearest(wo.x + c30 * wy, wo.y + wy / 2, ix, wy);
  return b.distance < a.distance ? b : a;
}

}  // namespace

// ---- tangents ----------------------------------------------------------------

int AP_TangentPoint(const OB_ArcGeometry* curve, const UT_Point* from, const UT_Point* near,
                    UT_Point* out) {
  if (curve == nullptr || from == nullptr || out == nullptr) return 0;
  const double r1 = curve->radius1, r2 = curve->radius2, rot = curve->rotation;
  if (!(r1 > 0) || !(r2 > 0)) return 0;
  // Into the frame where the curve is a circle of radius r1 about the origin.
  const double cs = std::cos(rot), sn = std::sin(rot), k = r1 / r2;
  // Turns the point by -rot and stretches y by k, which makes the ellipse a circle. Such a mapping
  // keeps tangents tangent, so the problem is solved on the circle and `back` undoes both steps in
  // reverse order.
  auto in = [&](UT_Point q) {
    const double x = q.x - curve->centre.x, y = q.y - curve->centre.y;
    return std::pair<double, double>{x * cs + y * sn, (-x * sn + y * cs) * k};
  };
  auto back = [&](double x, double y) {
    y /= k;
    return UT_Point{static_cast<float>(curve->centre.x + x * cs - y * sn),
                    static_cast<float>(curve->centre.y + x * sn + y * cs)};
  };
  const auto [fx, fy] = in(*from);
  const double d = std::hypot(fx, fy);
  // From a point inside the curve no tangent can be drawn, and acos below needs a ratio of at most
  // 1. A point on the curve is refused as well.
  if (!(d > r1)) return 0;
  // The tangent points lie at the angle beta on either side of the direction to `from`: radius 5
  // and from = (10, 0) give beta = 60 degrees and the points (2.5, 4.33) and (2.5, -4.33).
  const double base = std::atan2(fy, fx), beta = std::acos(r1 / d);
  const UT_Point t1 = back(r1 * std::cos(base + beta), r1 * std::sin(base + beta));
  const UT_Point t2 = back(r1 * std::cos(base - beta), r1 * std::sin(base - beta));
  // Without `near`, the tangent point closer to `from` is taken. The sweep of an open arc is not
  // considered here, so callers test the result with AP_AngleWithinArc.
  const UT_Point ref = near != nullptr ? *near : *from;
  *out = Dist(t1, ref) <= Dist(t2, ref) ? t1 : t2;
  return 1;
}

int AP_TangentBetweenCurves(const OB_ArcGeometry* a, const OB_ArcGeometry* b, UT_Point* p0,
                            UT_Point* p1) {
  if (a == nullptr || b == nullptr || p0 == nullptr || p1 == nullptr) return 0;
  const double ra = (a->radius1 + a->radius2) / 2, rb = (b->radius1 + b->radius2) / 2;
  if (!(ra > 0) || !(rb > 0)) return 0;
  // A point outside the arc's sweep becomes the arc end nearer to where the
  // step started.
  auto keepOnArc = [](const OB_ArcGeometry* arc, UT_Point q, UT_Point start) {
    OB_ArcGeometry copy = *arc;
    if (AP_AngleWithinArc(&copy, &q)) return q;
    const UT_Point s{arc->start.x, arc->start.y}, e{arc->end.x, arc->end.y};
    return Dist(s, start) <= Dist(e, start) ? s : e;
  };
  // p0 and p1 are the starting points on the two curves. They are written only on success, so
  // after a failure the caller still has its own points.
  UT_Point qa = *p0, qb = *p1;
  for (int round = 0; round < AP_TANGENT_ROUNDS_MAX; ++round) {
    UT_Point na{}, nb{};
    // Each round finds the tangent point on a as seen from the current point of b, then the one on
    // b as seen from the new point of a, until both stop moving. Passing the previous points as
    // `near` keeps the line on the side where it started.
    if (!AP_TangentPoint(a, &qb, &qa, &na)) return 0;
    na = keepOnArc(a, na, qa);
    // A step of more than half the mean radius ends the attempt. With ra = 100 that limit is 50,
    // and the point counts as settled once it moves by less than 0.01.
    if (Dist(na, qa) > ra / 2) return 0;
    if (!AP_TangentPoint(b, &na, &qb, &nb)) return 0;
    nb = keepOnArc(b, nb, qb);
    if (Dist(nb, qb) > rb / 2) return 0;
    const bool settled = Dist(na, qa) < 0.0001 * ra && Dist(nb, qb) < 0.0001 * rb;
    qa = na;
    qb = nb;
    if (settled) {
      *p0 = qa;
      *p1 = qb;
      return 1;
    }
  }
  return 0;
}

int AP_ContinueTangent(PromptContext* p) {
  // Moves the last two points so that their line touches the saved curve and the curve just
  // touched. AP_SaveTouchedCurve must have kept the first curve, and it must not be called again
  // before this: while a tangent is shown it only clears SavedCurveValid.
  if (p == nullptr || p->WorldPoints == nullptr || p->PointCount < 2 ||
      p->SnapKindShown != AP_SNAP_TANGENT || !p->SavedCurveValid || p->SnappedCurve == nullptr)
    return 0;
  OB_ArcGeometry saved{};
  std::memcpy(&saved, p->SavedCurve, sizeof saved);
  const auto* touched = static_cast<const OB_ArcGeometry*>(p->SnappedCurve);
  const int n = p->PointCount;
  // The curves are sheet geometry.
  UT_Point a = ToSheet(p, p->WorldPoints[n - 2]), b = ToSheet(p, p->WorldPoints[n - 1]);
  if (!AP_TangentBetweenCurves(&saved, touched, &a, &b)) return 0;
  for (int i = n - 2; i < n; ++i) {
    UT_Point w = ToWorld(p, i == n - 2 ? a : b);
    p->WorldPoints[i] = w;
    if (p->DevicePoints != nullptr) {
      // The conversion works in place, so the world point has to be stored before w turns into
      // device coordinates.
      AP_WorldToDeviceClamped(&w, p->CoordinateMode, p->Window);
      p->DevicePoints[i] = UT_IPoint{static_cast<int>(w.x), static_cast<int>(w.y)};
    }
  }
  // The next rubber band starts at the point that is now last.
  p->WorldAnchor = p->WorldPoints[n - 1];
  if (p->DevicePoints != nullptr) p->DeviceAnchor = p->DevicePoints[n - 1];
  return 1;
}

void AP_SaveTouchedCurve(PromptContext* p, int status) {
  if (p == nullptr) return;
  static_assert(sizeof(OB_ArcGeometry) <= sizeof p->SavedCurve, "the saved curve holds an arc");
  // Cleared first, so a status other than 1 or a shown kind other than touch leaves no saved curve
  // behind.
  p->SavedCurveValid = 0;
  if (status == 1 && p->SnapKindShown == AP_SNAP_TOUCH && p->SnappedCurve != nullptr) {
    // A copy is needed because SnappedCurve can point to storage that the next touch overwrites.
    std::memcpy(p->SavedCurve, p->SnappedCurve, sizeof(OB_ArcGeometry));
    p->SavedCurveValid = 1;
  }
}

// ---- key searches --------------------------------------------------------------

int AP_SnapPoint(PromptContext* p, const UT_Point* at, int selectedOnly) {
  if (p == nullptr || at == nullptr) return 0;
  return Sets(p, KeyRounds(p, [&](float r) { return PointSearch(p, *at, r, selectedOnly != 0); }));
}

int AP_SnapNode(PromptContext* p, const UT_Point* at, int selectedOnly) {
  if (p == nullptr || at == nullptr) return 0;
  return Sets(p, KeyRounds(p, [&](float r) { return NodeSearch(p, *at, r, selectedOnly != 0); }));
}

int AP_SnapIntersection(PromptContext* p, const UT_Point* at) {
  if (p == nullptr || at == nullptr) return 0;
  const bool only = SelectedOnlyForGravity(p);
  return Sets(p, KeyRounds(p, [&](float r) { return IntersectionSearch(p, *at, r, only); }));
}

int AP_SnapMidpoint(PromptContext* p, const UT_Point* at) {
  if (p == nullptr || at == nullptr) return 0;
  const UT_Point s = ToSheet(p, *at);
  return Sets(p, KeyRounds(p, [&](float r) {
                // The nearest segment is chosen first and its midpoint taken wherever it lies, so
                // pointing near the end of a long line still gives its middle.
                std::vector<Segment> segs = NearestSegments(p, s, r, 1, 1.0e26, true, false);
                return segs.empty() ? Hit{} : MidpointOf(segs[0], s);
              }));
}

int AP_SnapMidpointNear(PromptContext* p, const UT_Point* at, int selectedOnly) {
  if (p == nullptr || at == nullptr) return 0;
  const UT_Point s = ToSheet(p, *at);
  // The tolerance is used as it stands in the prompt, in place of the pixel rounds, so it has to
  // be set before the call.
  const float tol = p->SnapTolerance;
  Hit best;
  // Several candidates are needed, since the nearest segment may have its midpoint out of reach
  // while a farther one has it close by. Both the segment and its midpoint must be nearer than the
  // tolerance.
  for (const Segment& seg : NearestSegments(p, s, tol, 10, tol, true, selectedOnly != 0)) {
    if (!(seg.distance < tol)) continue;
    const Hit h = MidpointOf(seg, s);
    if (h.distance < tol && h.distance < best.distance) best = h;
  }
  return Sets(p, best);
}

int AP_SnapCentre(PromptContext* p, const UT_Point* at) {
  if (p == nullptr || at == nullptr) return 0;
  const UT_Point s = ToSheet(p, *at);
  const float r = WorldRadius(p, 25);
  // Closeness is judged by the outline and not by the centre, so pointing at the rim of a large
  // circle finds its middle. There is a single round of 25 pixels, and `best` shrinks from r with
  // each nearer outline.
  double best = r;
  UT_Point centre{};
  bool found = false;
  ForObjectsNear(p, s, r, kCentreMask, [&](OB_Object* o) {
    if (o->kind == OB_KIND_ARC) {
      HV_ArcObject* rec = nullptr;
      if (OB_GetArcData(o, &rec) != 0 || rec == nullptr) return;
      UT_Point q{};
      if (!ArcPointTowards(o, rec, s, &q)) return;
      const double d = Dist(q, s);
      if (d <= best) {
        best = d;
        centre = UT_Point{rec->geometry.centre.x, rec->geometry.centre.y};
        found = true;
      }
      return;
    }
    double nearest = 1e30;
    std::vector<UT_Point> pts;
    ForSegments(o, [&](UT_Point a, UT_Point b) {
      nearest = std::min(nearest, static_cast<double>(AP_PointLineDistance(&s, &a, &b, 1)));
      // The first segment adds both its ends and later ones just their second end, so A-B and B-C
      // give the corners A, B, C.
      if (pts.empty()) pts.push_back(a);
      pts.push_back(b);
    });
    if (nearest <= best && !pts.empty()) {
      // A closed outline repeats its first point: it counts once.
      if (pts.size() > 2 && pts.front().x == pts.back().x && pts.front().y == pts.back().y)
        pts.pop_back();
      UT_Point c{};
      AP_PolygonCentre(pts.data(), static_cast<int>(pts.size()), &c);
      best = nearest;
      centre = c;
      found = true;
    }
  });
  return Sets(p, Hit{found, centre, best});
}

int AP_SnapGrid(PromptContext* p, const UT_Point* at) {
  if (p == nullptr || at == nullptr) return 0;
  // No distance limit applies here: with a usable spacing the nearest grid point is taken however
  // far it is. It is already a world point, hence the false.
  return Sets(p, GridSearch(p, *at), false);
}

int AP_SnapTouch(PromptContext* p, const UT_Point* at) {
  if (p == nullptr || at == nullptr) return 0;
  bool allowed = true, only = false, onCurve = false;
  TouchFlags(p, &allowed, &only);
  // Inside a gravity search the current tolerance is the only radius; at other times the pixel
  // rounds are run.
  const Hit h =
      p->SnapSearchRunning
          ? TouchSearch(p, *at, p->SnapTolerance, allowed, only, &onCurve)
          : KeyRounds(p, [&](float r) { return TouchSearch(p, *at, r, allowed, only, &onCurve); });
  if (!h.ok) return 0;
  // Changed only after a hit. A touch on a segment clears it, so that AP_SnapTangent has no stale
  // curve to work on.
  p->SnappedCurve = onCurve ? &g_touchCurve : nullptr;
  return Sets(p, h);
}

int AP_SnapTangent(PromptContext* p, const UT_Point* at) {
  if (p == nullptr || at == nullptr || p->PointCount < 1 || p->SnappedCurve == nullptr ||
      p->WorldPoints == nullptr)
    return 0;
  const auto* curve = static_cast<const OB_ArcGeometry*>(p->SnappedCurve);
  // The tangent runs from the last given point to the curve of an earlier touch, and SnappedPoint
  // picks the one of the two tangent points that is nearer to the touched place.
  const UT_Point from = ToSheet(p, p->WorldPoints[p->PointCount - 1]);
  const UT_Point snapped = ToSheet(p, p->SnappedPoint);
  UT_Point t{};
  if (!AP_TangentPoint(curve, &from, &snapped, &t)) return 0;
  OB_ArcGeometry copy = *curve;
  if (!AP_AngleWithinArc(&copy, &t)) return 0;
  // The tangent point can sit some way from the touched place, so a gravity search allows 8 times
  // the tolerance: 16 for a tolerance of 2. Outside it, 1e30 works as no limit.
  const double limit = p->SnapSearchRunning ? 8.0 * p->SnapTolerance : 1e30;
  const double d = Dist(t, ToSheet(p, *at));
  if (!(d < limit)) return 0;
  return Sets(p, Hit{true, t, d});
}

int AP_SnapAlongAngle(PromptContext* p, const UT_Point* at) {
  if (p == nullptr || at == nullptr) return 0;
  const UT_Point s = ToSheet(p, *at), anchor = ToSheet(p, p->WorldAnchor);
  const double a = p->ConstraintAngle / kDegrees;
  // A second point that gives the constraint line together with the anchor: an angle of 90 degrees
  // yields the anchor plus (0, 10).
  const UT_Point along{static_cast<float>(anchor.x + 10 * std::cos(a)),
                       static_cast<float>(anchor.y + 10 * std::sin(a))};
  return Sets(p, KeyRounds(p, [&](float r) {
                std::vector<Segment> segs = NearestSegments(p, s, r, 1, 1.0e26, true, false);
                if (segs.empty()) return Hit{};
                const UT_Point A[2] = {segs[0].a, anchor}, B[2] = {segs[0].b, along};
                UT_Point q{};
                if (!AP_IntersectLines(A, B, 0, 1, 1, &q)) return Hit{};
                return Hit{true, q, Dist(q, s)};
              }));
}

int AP_SnapPerpendicular(PromptContext* p, const UT_Point* at) {
  if (p == nullptr || at == nullptr) return 0;
  // The result is the kind found, not just 1, so that the caller can tell parallel from
  // perpendicular.
  int kind = 0;
  // The result is already a world point.
  return Sets(p, PerpendicularSearch(p, *at, &kind), false) ? kind : 0;
}

int AP_SnapEqualLength(PromptContext* p, const UT_Point* at) {
  if (p == nullptr || at == nullptr) return 0;
  return Sets(p, EqualLengthSearch(p, *at), false);
}

// ---- gravity search ----------------------------------------------------------

void AP_SnapAtPointer(PromptContext* p) {
  if (p == nullptr) return;
  AP_WindowData* record = p->Record;
  const UT_IPoint ptr = p->Pointer;
  const bool inCanvas = ptr.x >= p->CanvasLeft && ptr.x <= p->CanvasRight &&
                        ptr.y >= p->CanvasTop && ptr.y <= p->CanvasBottom;
  if (!p->SnappingAllowed || (record != nullptr && record->FineZoom) || !AP_GetGravityOn() ||
      AP_GetInteractiveZoom() || !inCanvas) {
    // Both flags are cleared, so that a later AP_SnapTouch runs its pixel rounds and does not rely
    // on a tolerance from an earlier gravity search.
    p->SnappedPointSet = 0;
    p->SnapSearchRunning = 0;
    return;
  }
  UT_Point at{};
  const UT_Point device{static_cast<float>(ptr.x), static_cast<float>(ptr.y)};
  AP_DeviceToWorldPoint(p->Window, p->CoordinateMode, &at, &device);
  p->SnapTolerance = WorldRadius(p, static_cast<float>(AP_GetGravityRadius()));
  p->SnapDirection = p->SnapLength = -1;
  // While this is set, AP_SnapTangent, called further down, applies its limit of 8 tolerances.
  p->SnapSearchRunning = 1;
  const bool only = SelectedOnlyForGravity(p);
  int winner = 0;
  UT_Point won{};
  auto take = [&](int kind, const Hit& h, bool sheetPoint, double limit) {
    if (!h.ok || !(h.distance < limit)) return false;
    winner = kind;
    won = sheetPoint ? ToWorld(p, h.point) : h.point;
    // Each accepted find lowers the tolerance to its own distance, so a later kind has to be
    // strictly nearer. Starting from 10, a point at 6 leaves room only for a node closer than 6.
    p->SnapTolerance = static_cast<float>(h.distance);
    return true;
  };
  // A waiting mouse event cuts the series short, so that slow searches do not hold up the pointer.
  // What has been won by then is still shown.
  auto pending = [&] { return WSYS_IsMouseEventPending(p->Window) != 0; };
  // The body runs once; the loop is there so that break can leave the series at any stage and
  // still reach the marker code below.
  do {
    if (pending()) break;
    if (AP_GetSnapOn(AP_SNAP_POINT))
      take(AP_SNAP_POINT, PointSearch(p, at, p->SnapTolerance, only), true, p->SnapTolerance);
    if (AP_GetSnapOn(AP_SNAP_NODE))
      take(AP_SNAP_NODE, NodeSearch(p, at, p->SnapTolerance, only), true, p->SnapTolerance);
    if (AP_GetSnapOn(AP_SNAP_INTERSECTION)) {
      if (pending()) break;
      const Hit h = IntersectionSearch(p, at, p->SnapTolerance, only);
      if (take(AP_SNAP_INTERSECTION, h, true, p->SnapTolerance)) {
        p->SnapDirection = h.direction;
        p->SnapLength = h.length;
      }
    }
    if (AP_GetSnapOn(AP_SNAP_MIDPOINT)) {
      if (pending()) break;
      const float savedDirection = p->SnapDirection, savedLength = p->SnapLength;
      const float tol = p->SnapTolerance;
      const UT_Point s = ToSheet(p, at);
      Hit best;
      for (const Segment& seg : NearestSegments(p, s, tol, 10, tol, true, only)) {
        const Hit h = MidpointOf(seg, s);
        // Only the segment's distance is limited here; take then compares the distance of the best
        // midpoint with tol.
        if (seg.distance < tol && h.distance < best.distance) best = h;
      }
      if (take(AP_SNAP_MIDPOINT, best, true, tol)) {
        p->SnapDirection = best.direction;
        p->SnapLength = best.length;
      } else {
        p->SnapDirection = savedDirection;
        p->SnapLength = savedLength;
      }
    }
    if (AP_GetSnapOn(AP_SNAP_TOUCH)) {
      if (pending()) break;
      const float savedDirection = p->SnapDirection, savedLength = p->SnapLength;
      bool allowed = true, onlySel = false, onCurve = false;
      TouchFlags(p, &allowed, &onlySel);
      const Hit h = TouchSearch(p, at, p->SnapTolerance, allowed, onlySel, &onCurve);
      // Almost any outline within reach offers a touch point, so this kind must come within a
      // quarter of what is left: after a point at 6, below 1.5. A touch that is accepted ends the
      // series.
      if (take(AP_SNAP_TOUCH, h, true, p->SnapTolerance * 0.25)) {
        p->SnapDirection = h.direction;
        p->SnapLength = h.length;
        p->SnappedCurve = onCurve ? &g_touchCurve : nullptr;
        if (onCurve) {
          const UT_Point keep = p->SnappedPoint;
          const int keepSet = p->SnappedPointSet;
          // AP_SnapTangent reads the touched place from SnappedPoint and writes its result there,
          // so the field is lent to it and restored afterwards. If no tangent fits, the touch
          // stands.
          p->SnappedPoint = won;
          const float touchDistance = p->SnapTolerance;
          p->SnapTolerance = touchDistance;
          if (AP_SnapTangent(p, &at)) {
            winner = AP_SNAP_TANGENT;
            won = p->SnappedPoint;
          }
          p->SnappedPoint = keep;
          p->SnappedPointSet = keepSet;
        }
        break;
      }
      p->SnapDirection = savedDirection;
      p->SnapLength = savedLength;
    }
    // The kinds below work from the prompt's own points or the grid and are tried only if no
    // object gave a find. They need author mode and are left out for kind 37.
    if (winner != 0) break;
    if (p->FeedbackKind == 37 || record == nullptr || record->WindowMode != AP_MODE_AUTHOR) break;
    if (AP_GetSnapOn(AP_SNAP_PERPENDICULAR) && !(p->Modifiers & 4)) {
      if (pending()) break;
      // The search reports through `kind` whether it found a parallel or a perpendicular; take
      // records the latter, so the winner is set again after a success.
      int kind = 0;
      if (take(AP_SNAP_PERPENDICULAR, PerpendicularSearch(p, at, &kind), false, p->SnapTolerance))
        winner = kind;
    }
    if (AP_GetSnapOn(AP_SNAP_EQUAL_LENGTH))
      take(AP_SNAP_EQUAL_LENGTH, EqualLengthSearch(p, at), false, p->SnapTolerance);
    if (AP_GetSnapOn(AP_SNAP_GRID))
      take(AP_SNAP_GRID, GridSearch(p, at), false, p->SnapTolerance * 0.25);
    if (winner >= AP_SNAP_PERPENDICULAR && winner != AP_SNAP_TOUCH &&
        winner != AP_SNAP_INTERSECTION && winner != AP_SNAP_TANGENT)
      p->SnapDirection = p->SnapLength = -1;
  } while (false);

  if (winner == 0) {
    if (p->SnapKindShown != 0) {
      AP_ToggleSnapMarker(p);
      p->SnapKindShown = 0;
    }
  } else {
    UT_Point d{};
    AP_WorldToDevicePoint(p->Window, p->CoordinateMode, &d, &won);
    // Held between -8000 and 8000, so that a point far outside the canvas still gives an ordinary
    // pixel number when cast to int.
    const UT_IPoint marker{static_cast<int>(std::clamp(d.x, -8000.0f, 8000.0f)),
                           static_cast<int>(std::clamp(d.y, -8000.0f, 8000.0f))};
    if (winner != p->SnapKindShown || marker.x != p->SnapMarker.x || marker.y != p->SnapMarker.y) {
      // Toggling a second time removes the marker. The toggle reads SnapMarker and SnapKindShown,
      // so the old marker has to go before either field is changed, and the new one is drawn after
      // both are set.
      if (p->SnapKindShown != 0) AP_ToggleSnapMarker(p);
      p->SnapKindShown = winner;
      p->SnapMarker = marker;
      AP_ToggleSnapMarker(p);
    }
    p->SnappedPoint = won;
  }
  // A gravity find is left in SnappedPoint with its kind in SnapKindShown; SnappedPointSet is what
  // the key searches set, so it is 0 after this search.
  p->SnappedPointSet = 0;
  p->SnapSearchRunning = 0;
}

// ---- marker and labels -------------------------------------------------------

void AP_ToggleSnapMarker(PromptContext* p) {
  if (p == nullptr) return;
  const UT_IPoint m = p->SnapMarker;
  // A square of 10 by 10 pixels centred on the marker; the same call draws it and removes it.
  WSYS_RubberBandRectangle(p, m.x - 5, m.y - 5, m.x + 5, m.y + 5);
  // The status line is written only when the kind differs from the last one, so moving between two
  // points of one kind does not repeat the text.
  if (p->SnapKindShown != g_labelledKind && (!p->ReadOut || p->FeedbackKind == 37)) {
    const int readOut = p->ReadOut;
    // AP_SnapLabel chooses its wording by ReadOut. Setting it to 0 for the call asks for the long
    // words, and the real value is put back right after.
    p->ReadOut = 0;
    char label[32];
    AP_SnapLabel(p, label, sizeof label);
    p->ReadOut = readOut;
    AP_ShowStatusCount(p->Window, label, nullptr);
  }
  g_labelledKind = p->SnapKindShown;
}

void AP_SnapLabel(PromptContext* p, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return;
  // Both tables are indexed by the snap kind, so their order has to follow the AP_SNAP_ numbers,
  // with blanks for 0. A new kind needs an entry in each table and a higher bound in the test
  // below.
  static const char* const kOn[] = {
      "       ", "point: ", "mid:   ",   "node: ",  "perp:  ", "para:  ",
      "touch: ", "inter: ", "tangent: ", "grid:  ", "= len:  "};
  static const char* const kOff[] = {
      "       ", "point",        "midpoint", "node", "perpendicular angle", "parallel angle",
      "touch",   "intersection", "tangent",  "grid", "equal length"};
  // A null prompt or a kind outside 0 to 10 uses the blank entry. A buffer that is too small gets
  // a shortened text that is still terminated.
  const int kind =
      p != nullptr && p->SnapKindShown >= 0 && p->SnapKindShown <= 10 ? p->SnapKindShown : 0;
  std::snprintf(buffer, static_cast<size_t>(size), "%s",
                (p != nullptr && p->ReadOut ? kOn : kOff)[kind]);
}
