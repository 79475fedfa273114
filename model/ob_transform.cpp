// Coordinate conversions and object transforms.
#include "model/ob_transform.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "geom/curve.h"
#include "model/ob_app.h"
#include "model/ob_extent.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

constexpr float kTwoPi = DID_TWO_PI;

bool IsSheet(const void* record) {
  return OB_RecordKind(record) == OB_KIND_SHEET;
}

// The matrix is stored by columns: (a, b) is the image of the x axis, (c, d) that of the y axis
// and (e, f) the shift. With {1, 0, 0, 1, 5, -2} the point (3, 4) goes to (8, 2).
UT_Point Apply(const UT_Transform& m, float x, float y) {
  return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

void MapPoint(const UT_Transform& m, OB_Point& p) {
  // Both coordinates are computed before either is written, because the new y still needs the old
  // x.
  const UT_Point q = Apply(m, p.x, p.y);
  p.x = q.x;
  p.y = q.y;  // the flags stay
}

// Brings an angle into one positive turn. fmod keeps the sign of its argument, so a negative
// remainder gets one turn added: -7 leaves about -0.717 and gives about 5.566. Infinity and NaN
// become 0.
float Wrap2Pi(float angle) {
  if (!std::isfinite(angle)) return 0.0f;
  angle = std::fmod(angle, kTwoPi);
  return angle < 0.0f ? angle + kTwoPi : angle;
}

OB_Window* WindowOf(void* record) {
  OB_Window* window = nullptr;
  OB_GetObjectWindow(record, &window);
  return window;
}

// The view transform (or its inverse) of the record's window; error 5 when
// it has none.
const UT_Transform* ViewOf(void* record, bool inverse) {
  // The result points into the window's own properties, so it is good only while the window lives.
  // Null makes ThroughView and LengthThroughView fail with OB_ERR_BAD_OBJECT.
  OB_Window* window = record ? WindowOf(record) : nullptr;
  if (!window) return nullptr;
  return inverse ? &window->properties.inverse : &window->properties.transform;
}

int CheckPointArgs(const void* out, const void* point) {
  return out && point ? 0 : OB_Fail(OB_ERR_NULL_ARGUMENT);
}

}  // namespace

// Scales first, then shifts: with scale 2 and offset (10, 5) the sheet point (3, 4) lands on (16,
// 13). The new point is complete before it is assigned, so out and point may be the same.
int OB_PlaceSheetPoint(UT_Point* out, OB_Sheet* sheet, const UT_Point* point) {
  OB_SetLastError(OB_ERR_NONE);
  if (CheckPointArgs(out, point)) return 1;
  if (!IsSheet(sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  const OB_SheetMainProperties& p = sheet->properties;
  *out = {point->x * p.scale + p.xOffset, point->y * p.scale + p.yOffset};
  return 0;
}

int OB_WindowToSheetPoint(UT_Point* out, OB_Sheet* sheet, const UT_Point* point) {
  OB_SetLastError(OB_ERR_NONE);
  if (CheckPointArgs(out, point)) return 1;
  if (!IsSheet(sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  const OB_SheetMainProperties& p = sheet->properties;
  // The inverse mapping divides by the scale, so a zero scale has no answer. Otherwise the offset
  // comes off before the division: (16, 13) with scale 2 and offset (10, 5) gives back (3, 4).
  if (p.scale == 0.0f) return OB_Fail(OB_ERR_ZERO_SCALE);
  *out = {(point->x - p.xOffset) / p.scale, (point->y - p.yOffset) / p.scale};
  return 0;
}

// A length has no position, so only the scale applies and the offsets play no part. A negative
// scale gives a negative length.
int OB_PlaceSheetLength(float* out, OB_Sheet* sheet, float length) {
  OB_SetLastError(OB_ERR_NONE);
  if (!out) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsSheet(sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  *out = length * sheet->properties.scale;
  return 0;
}

int OB_UnplaceSheetLength(float* out, OB_Sheet* sheet, float length) {
  OB_SetLastError(OB_ERR_NONE);
  if (!out) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsSheet(sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  if (sheet->properties.scale == 0.0f) return OB_Fail(OB_ERR_ZERO_SCALE);
  *out = length / sheet->properties.scale;
  return 0;
}

int OB_SheetToWindowPoint(void* record, UT_Point* out, const UT_Point* point) {
  OB_Sheet* sheet = nullptr;
  if (OB_GetObjectSheet(record, &sheet) != 0) return 1;
  return OB_PlaceSheetPoint(out, sheet, point);
}

int OB_WindowToSheetPointOf(void* record, UT_Point* out, const UT_Point* point) {
  OB_Sheet* sheet = nullptr;
  if (OB_GetObjectSheet(record, &sheet) != 0) return 1;
  return OB_WindowToSheetPoint(out, sheet, point);
}

namespace {
// Shared body of the two window and device point conversions; inverse picks the stored inverse
// matrix instead of inverting the view here. out is written only on success.
int ThroughView(void* record, UT_Point* out, const UT_Point* point, bool inverse) {
  OB_SetLastError(OB_ERR_NONE);
  if (CheckPointArgs(out, point)) return 1;
  const UT_Transform* t = ViewOf(record, inverse);
  if (!t) return OB_Fail(OB_ERR_BAD_OBJECT);
  *out = Apply(*t, point->x, point->y);
  return 0;
}

// The factor is a + c, which equals the x scale when c is 0: with a = 2 and c = 0, a length of 3
// becomes 6. The shift (e, f) does not enter.
int LengthThroughView(void* record, float* out, float length, bool inverse) {
  OB_SetLastError(OB_ERR_NONE);
  if (!out) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  const UT_Transform* t = ViewOf(record, inverse);
  if (!t) return OB_Fail(OB_ERR_BAD_OBJECT);
  *out = (t->a + t->c) * length;
  return 0;
}
}  // namespace

int OB_WindowToDevicePoint(void* record, UT_Point* out, const UT_Point* point) {
  return ThroughView(record, out, point, false);
}

int OB_DeviceToWindowPoint(void* record, UT_Point* out, const UT_Point* point) {
  return ThroughView(record, out, point, true);
}

// Placement comes first and the view second, since the view matrix expects window coordinates. The
// intermediate point keeps out untouched if either step fails.
int OB_SheetToDevicePoint(OB_Sheet* sheet, UT_Point* out, const UT_Point* point) {
  UT_Point world{};
  if (OB_PlaceSheetPoint(&world, sheet, point) != 0) return 1;
  return OB_WindowToDevicePoint(sheet, out, &world);
}

int OB_DeviceToSheetPoint(OB_Sheet* sheet, UT_Point* out, const UT_Point* point) {
  UT_Point world{};
  // The steps of OB_SheetToDevicePoint are undone in reverse order: the view first, then the
  // sheet's placement.
  if (OB_DeviceToWindowPoint(sheet, &world, point) != 0) return 1;
  return OB_WindowToSheetPoint(out, sheet, &world);
}

int OB_LengthToDevice(void* record, float* out, float length) {
  return LengthThroughView(record, out, length, false);
}

int OB_LengthFromDevice(void* record, float* out, float length) {
  return LengthThroughView(record, out, length, true);
}

int OB_SheetLengthToWindow(void* record, float* out, float length) {
  // A window holds a list of sheets, each with its own scale, so there is no single scale to apply
  // to it.
  if (OB_RecordKind(record) == OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_Sheet* sheet = nullptr;
  if (OB_GetObjectSheet(record, &sheet) != 0) return 1;
  return OB_PlaceSheetLength(out, sheet, length);
}

int OB_SheetLengthToDevice(OB_Sheet* sheet, float* out, float length) {
  float world = 0.0f;
  if (OB_PlaceSheetLength(&world, sheet, length) != 0) return 1;
  return OB_LengthToDevice(sheet, out, world);
}

int OB_DeviceLengthToSheet(OB_Sheet* sheet, float* out, float length) {
  float world = 0.0f;
  if (OB_LengthFromDevice(sheet, &world, length) != 0) return 1;
  return OB_UnplaceSheetLength(out, sheet, world);
}

// ---- direction vectors and arcs --------------------------------------------

void OB_TransformDirection(float* v, float* length, const UT_Transform* m) {
  // Uses only the linear part of the matrix, because a direction does not shift. The vector comes
  // back with unit length and its stretch goes into length: (0, 1) under a y scale of 3 stays (0,
  // 1) while a length of 10 becomes 30.
  if (!v || !m) return;
  const float x = m->a * v[0] + m->c * v[1];
  const float y = m->b * v[0] + m->d * v[1];
  const float before = std::hypot(v[0], v[1]);
  const float after = std::hypot(x, y);
  // Dividing by the old length allows for vectors that were not of unit length. If the matrix
  // flattens the vector to zero, length becomes 0 and the vector keeps its old direction, which
  // avoids a division by zero.
  if (length && before > 0.0f) *length *= after / before;
  if (after > 0.0f) {
    v[0] = x / after;
    v[1] = y / after;
  }
}

// Puts both end points back on the ellipse given by centre, radii and rotation: their current
// positions only supply the two parameters. Those fields must therefore be up to date before the
// call.
void OB_UpdateArcEndpoints(HV_ArcObject* arc) {
  if (!arc) return;
  OB_ArcGeometry& g = arc->geometry;
  float t1 = 0.0f, t2 = 0.0f;
  // Equal end points leave both parameters at 0, so both land on the tip of the first axis. For
  // centre (0, 0), radii 5 and 3 and no rotation that is (5, 0).
  if (g.start.x != g.end.x || g.start.y != g.end.y) {
    DID_EllipseArcAngles({g.start.x - g.centre.x, g.start.y - g.centre.y},
                         {g.end.x - g.centre.x, g.end.y - g.centre.y}, g.rotation, g.radius1,
                         g.radius2, &t1, &t2);
  }
  const float c = std::cos(g.rotation), s = std::sin(g.rotation);
  // t is the ellipse's parameter, applied along the rotated axes. Only x and y are written, so the
  // points keep their selection flags.
  const auto place = [&](OB_Point& p, float t) {
    p.x = g.centre.x + g.radius1 * c * std::cos(t) - g.radius2 * s * std::sin(t);
    p.y = g.centre.y + g.radius1 * s * std::cos(t) + g.radius2 * c * std::sin(t);
  };
  place(g.start, t1);
  place(g.end, t2);
}

void OB_TransformArcAxes(HV_ArcObject* arc, const OB_Point* oldCentre, float angle, int rotateOnly,
                         const UT_Transform* m) {
  if (!arc) return;
  OB_ArcGeometry& g = arc->geometry;
  // A move or a turn keeps both radii, so adding the angle is enough. This branch also serves
  // callers that have no matrix or old centre to give.
  if (rotateOnly || !m || !oldCentre) {
    g.rotation = Wrap2Pi(g.rotation + angle);
    return;
  }
  // The centre in the record must already be mapped by now: the axis tips are built around the old
  // centre, mapped, and then measured from the new one.
  const float c = std::cos(g.rotation), s = std::sin(g.rotation);
  const float cx = oldCentre->x, cy = oldCentre->y;
  // Two conjugate semi-diameters of the mapped ellipse.
  const UT_Point p1 = Apply(*m, cx + g.radius1 * c, cy + g.radius1 * s);
  const UT_Point p2 = Apply(*m, cx - g.radius2 * s, cy + g.radius2 * c);
  using C = std::complex<double>;
  const C a(p1.x - g.centre.x, p1.y - g.centre.y);
  const C b(p2.x - g.centre.x, p2.y - g.centre.y);
  const C i(0.0, 1.0);
  // Read as complex numbers, the mapped ellipse is a cos t + b sin t, the sum of two opposite
  // rotations of sizes |v| / 2 and |u| / 2. They add up on the long axis and subtract on the short
  // one. A unit circle scaled by 3 and 2 gives a = 3, b = 2i, u = 1, v = 5, hence radii 3 and 2.
  const C u = a + i * b, v = a - i * b;
  double r1 = (std::abs(u) + std::abs(v)) / 2;
  double r2 = (std::abs(v) - std::abs(u)) / 2;
  // Half the angle between u and v is the parameter at which both rotations point the same way,
  // which is the direction of the long axis. radius1 therefore always ends up as the larger
  // radius, even if it was the smaller one before.
  double delta = std::arg(u) - std::arg(v);
  if (delta < 0) delta += 2 * M_PI;
  const double rotation = std::arg(u * std::exp(-i * (delta / 2)));
  if (r2 < 0) {
    // A mirroring matrix reverses the ellipse's sense: the same curve has the
    // positive radius with its parameter running backwards, so the arc that
    // ran from start to end now runs from end to start.
    r2 = -r2;
    std::swap(g.start, g.end);
  }
  g.radius1 = static_cast<float>(r1);
  g.radius2 = static_cast<float>(r2);
  g.rotation = Wrap2Pi(static_cast<float>(rotation));
}

// ---- per-kind transforms ---------------------------------------------------

namespace {

// The settings of one transform call, handed to each object. sx, sy and angle come from the caller
// and are not derived from the matrix, so they have to describe the same transform. The matrix is
// held by reference and must outlive the pass.
struct Pass {
  const UT_Transform& m;
  float sx, sy, angle;
  int mode;
  bool only;  // only the selected points move
};

bool ObjectSelected(const OB_Object* o) {
  return (o->state & OB_OBJECT_SELECTED) != 0;
}

// A point moves unless only selected points move and neither it nor its
// whole object is selected.
bool Moves(const Pass& p, const OB_Object* o, const OB_Point& point) {
  return !p.only || ObjectSelected(o) || (point.flags & 1);
}

void MapPoints(const Pass& p, const OB_Object* o, OB_Point* points, int64_t n) {
  for (int64_t k = 0; points && k < n; ++k) {
    if (Moves(p, o, points[k])) MapPoint(p.m, points[k]);
  }
}

// A symbol has one size, so it follows the x factor alone.
void ScaleEndSymbol(OB_LineAttributes& line, float sx) {
  if (line.endSymbol) line.endSymbolSize *= sx;
}

// Both text directions turn with the matrix, and the stretch along the up vector becomes the
// height factor. Since up starts at 1, it holds exactly that ratio afterwards.
void TransformText(const Pass& p, OB_TextAttributes& text, bool scaleHeight) {
  float up = 1.0f, base = 1.0f;
  OB_TransformDirection(text.upVector, &up, &p.m);
  OB_TransformDirection(text.baseVector, &base, &p.m);
  if (scaleHeight) text.height *= up;
}

void TransformCallout(const Pass& p, OB_Object* o, HV_CalloutObject& c) {
  ScaleEndSymbol(c.line, p.sx);
  // The leader has to be mapped before the text, because a text that is not centred takes its
  // place from the leader's last two points.
  MapPoints(p, o, c.leader.points, c.leader.npoints);
  OB_Window* window = WindowOf(o);
  const bool centred = window && window->properties.centerText != 0;
  if (!centred) {
    if (c.leader.points && c.leader.npoints >= 2) {
      const OB_Point& from = c.leader.points[c.leader.npoints - 2];
      const OB_Point& to = c.leader.points[c.leader.npoints - 1];
      int32_t anchor = 0;
      // The gap to the leader is 0.3 of the text height, 3 for a height of 10. The anchor found is
      // then reduced to 7 or 1, and the alignments are set from it so that the three agree.
      OB_PlaceCalloutText(&from, &to, 0.3f * c.text.height, &c.content.location, &anchor);
      c.text.anchor = (anchor >= 6 && anchor <= 8) ? 7 : 1;
      OB_AnchorToAlignment(c.text.anchor, &c.text.hAlign, &c.text.vAlign);
    }
  } else {
    MapPoint(p.m, c.content.location);
  }
  TransformText(p, c.text, ObjectSelected(o) || !p.only);
}

void TransformArc(const Pass& p, OB_Object* o, HV_ArcObject& arc) {
  OB_ArcGeometry& g = arc.geometry;
  // Selecting the centre, or both ends, counts as selecting the whole arc. With just one end
  // selected, the ellipse stays and only that end moves.
  const bool whole = !p.only || ObjectSelected(o) || (g.centre.flags & 1) ||
                     ((g.start.flags & 1) && (g.end.flags & 1));
  if (whole) {
    // The copy is needed because OB_TransformArcAxes works from the centre as it was, after the
    // record's own centre has been mapped.
    const OB_Point old = g.centre;
    MapPoint(p.m, g.centre);
    MapPoint(p.m, g.start);
    MapPoint(p.m, g.end);
    const bool rotateOnly = p.mode == OB_TRANSFORM_MOVE || p.mode == OB_TRANSFORM_ROTATE;
    OB_TransformArcAxes(&arc, &old, p.angle, rotateOnly, &p.m);
    // A move shifts the centre and ends alike, so the ends still lie on the ellipse. Other modes
    // recompute them from the new axes.
    if (p.mode != OB_TRANSFORM_MOVE) OB_UpdateArcEndpoints(&arc);
  } else {
    // A moved end may leave the ellipse, as the radii do not change; the update brings it back
    // onto the curve.
    if (g.start.flags & 1) MapPoint(p.m, g.start);
    if (g.end.flags & 1) MapPoint(p.m, g.end);
    OB_UpdateArcEndpoints(&arc);
  }
}

void TransformTiles(const Pass& p, HV_TileArrayObject& t) {
  OB_TileArrayGeometry& g = t.geometry;
  const UT_Point origin = Apply(p.m, g.position[0], g.position[1]);
  g.position[0] = origin.x;
  g.position[1] = origin.y;
  // The integer sizes follow the scale; the tile table keeps its own count.
  const auto scaled = [](int32_t v, float f) {
    // The fraction is cut off towards zero, so 7 cells scaled by 1.5 become 10. Clamping comes
    // before the cast, because converting a double outside the int32_t range is undefined.
    const double r = std::trunc(static_cast<double>(v) * f);
    return static_cast<int32_t>(r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : r);
  };
  g.pathCellsPerTile = scaled(g.pathCellsPerTile, p.sx);
  g.lineCellsPerTile = scaled(g.lineCellsPerTile, p.sy);
  g.pathCells = scaled(g.pathCells, p.sx);
  g.lineCells = scaled(g.lineCells, p.sy);
  for (OB_Point& corner : g.corners) MapPoint(p.m, corner);
}

// 0 done, 1 when the kind's own step failed.
int TransformOne(const Pass& p, OB_Object* o) {
  // An object without a kind record has nothing to move and counts as done. Cases that break go on
  // to the extent update at the end; those that return 0 skip it.
  void* r = OB_KindRecord(o);
  if (!r) return 0;
  const bool skipUnselected = p.only && !ObjectSelected(o);
  switch (o->kind) {
    case OB_KIND_CALLOUT:
      TransformCallout(p, o, *static_cast<HV_CalloutObject*>(r));
      break;
    case OB_KIND_CELL_ARRAY: {
      if (skipUnselected) return 0;
      OB_CellArrayGeometry& g = static_cast<HV_CellArrayObject*>(r)->geometry;
      for (OB_Point* c : {&g.corner1, &g.corner2, &g.corner3, &g.corner4}) MapPoint(p.m, *c);
      break;
    }
    case OB_KIND_ARC:
      TransformArc(p, o, *static_cast<HV_ArcObject*>(r));
      break;
    case OB_KIND_POLYLINE: {
      auto& line = *static_cast<HV_PolylineObject*>(r);
      ScaleEndSymbol(line.line, p.sx);
      MapPoints(p, o, line.geometry.points, line.geometry.npoints);
      break;
    }
    case OB_KIND_POLYMARKER: {
      auto& m = *static_cast<HV_PolymarkerObject*>(r);
      MapPoints(p, o, m.points, m.npoints);
      // Scaled markers are measured against their sheet, as when the object
      // was made: the larger side of the sheet's extent, 420 without one.
      OB_Sheet* sheet = OB_OwnerSheetOfRecord(o);
      const float* e = sheet ? sheet->extent : nullptr;
      OB_UpdatePolymarkerExtent(&m, e ? std::max(e[2] - e[0], e[3] - e[1]) : 420.0f);
      OB_MarkSheetExtentDirty(sheet);
      // The marker's extent has just been brought up to date with its sheet's size, so the general
      // update below is passed over.
      return 0;
    }
    case OB_KIND_TEXT: {
      auto& t = *static_cast<HV_TextObject*>(r);
      // A text has a single point, so it moves whole or not at all, and its height scales whenever
      // it moves.
      if (!Moves(p, o, t.content.location)) return 0;
      MapPoint(p.m, t.content.location);
      TransformText(p, t.attributes, true);
      break;
    }
    case OB_KIND_TILE_ARRAY:
      if (skipUnselected) return 0;
      TransformTiles(p, *static_cast<HV_TileArrayObject*>(r));
      break;
    case OB_KIND_REGULAR_POLYGON:
      if (OB_TransformPolygon(static_cast<HV_PolygonObject*>(r), &p.m, p.sx, p.angle) != 0)
        return 1;
      break;
    case OB_KIND_SYMBOL_INSTANCE:
      OB_TransformSymbolInstance(static_cast<HV_SymbolInstanceObject*>(r), &p.m);
      break;
    case OB_KIND_BEZIER: {
      auto& b = *static_cast<HV_BezierObject*>(r);
      for (int32_t k = 0; b.anchors && k < b.nanchors; ++k) {
        OB_BezierSegment& s = b.anchors[k];
        // The anchor's flag decides for its two handles as well, so the curve keeps its shape
        // around a moved anchor.
        if (!Moves(p, o, s.anchor)) continue;
        MapPoint(p.m, s.in);
        MapPoint(p.m, s.anchor);
        MapPoint(p.m, s.out);
      }
      break;
    }
    default:
      return 0;
  }
  OB_UpdateObjectExtent(o);
  return 0;
}

}  // namespace

// The vertices are generated anew from centre, radius and rotation instead of being mapped, so the
// polygon stays regular. The radius follows sx alone.
int OB_TransformPolygon(HV_PolygonObject* polygon, const UT_Transform* m, float sx, float angle) {
  if (!polygon || !m) return 1;
  OB_PolygonGeometry& g = polygon->geometry;
  MapPoint(*m, g.centre);
  g.radius *= sx;
  g.rotation = Wrap2Pi(g.rotation + angle);
  OB_Point* old = g.vertices;
  // The old array is set aside until the new one exists. If generation fails it goes back into the
  // record, which keeps owning it.
  g.vertices = nullptr;
  if (OB_GeneratePolygonVertices(polygon) != 0) {
    g.vertices = old;
    return 1;
  }
  if (old) {
    // The arrays hold one vertex more than the polygon has sides, 7 for a hexagon, hence the <=.
    // Only the low byte of the flags, with the selection bit, is carried over.
    for (int32_t k = 0; k <= g.sides; ++k) g.vertices[k].flags = old[k].flags & 0xff;
    std::free(old);
  }
  return 0;
}

// The insertion point takes the full matrix, while the two directions are turned and their stretch
// goes into the scales: an xScale of 2 under an x factor of 3 becomes 6 for a horizontal base
// vector.
void OB_TransformSymbolInstance(HV_SymbolInstanceObject* s, const UT_Transform* m) {
  if (!s || !m) return;
  const UT_Point at = Apply(*m, s->insertX, s->insertY);
  s->insertX = at.x;
  s->insertY = at.y;
  OB_TransformDirection(s->upVector, &s->yScale, m);
  OB_TransformDirection(s->baseVector, &s->xScale, m);
  OB_UpdateKindRecordExtent(OB_KIND_SYMBOL_INSTANCE, s);
}

// Windows pass the call on to their sheets, and sheets to their objects except hotspots. The work
// stops at the first failure, and objects already transformed stay so.
int OB_TransformObject(void* record, const UT_Transform* matrix, float sx, float sy, float angle,
                       int mode, int onlySelected) {
  OB_SetLastError(OB_ERR_NONE);
  if (!record || !matrix) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  const Pass pass{*matrix, sx, sy, angle, mode, onlySelected != 0};
  switch (OB_RecordKind(record)) {
    case OB_KIND_WINDOW: {
      auto* window = static_cast<OB_Window*>(record);
      for (OB_ListLink* l = window->sheets.head; l; l = l->next) {
        if (OB_TransformObject(OB_ListRecord<OB_Sheet>(l), matrix, sx, sy, angle, mode,
                               onlySelected) != 0)
          return 1;
      }
      return 0;
    }
    case OB_KIND_SHEET: {
      auto* sheet = static_cast<OB_Sheet*>(record);
      for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
        OB_Object* o = OB_ObjectOfLink(l);
        if (o->kind != OB_KIND_HOTSPOT && TransformOne(pass, o) != 0)
          return OB_Fail(OB_ERR_NO_MEMORY);
      }
      OB_MarkSheetExtentDirty(sheet);
      return 0;
    }
    case OB_KIND_HOTSPOT:
      return 0;
    default:
      break;
  }
  if (!OB_IsGraphicKind(OB_RecordKind(record))) return 1;
  auto* o = static_cast<OB_Object*>(record);
  if (TransformOne(pass, o) != 0) return OB_Fail(OB_ERR_NO_MEMORY);
  if (OB_Sheet* sheet = OB_OwnerSheetOfRecord(o)) OB_MarkSheetExtentDirty(sheet);
  return 0;
}

namespace {

OB_Sheet* SheetOf(void* record) {
  if (IsSheet(record)) return static_cast<OB_Sheet*>(record);
  return OB_IsGraphicKind(OB_RecordKind(record)) || OB_RecordKind(record) == OB_KIND_HOTSPOT ||
                 OB_RecordKind(record) == OB_KIND_GROUP
             ? OB_OwnerSheetOfRecord(record)
             : nullptr;
}

// Editing moves only the selected points of an object that has a selection.
int HasSelection(void* record) {
  // Sheets and other non-graphic records answer 0, as does a failed query, and then everything in
  // the object moves.
  if (!OB_IsGraphicKind(OB_RecordKind(record))) return 0;
  int state = 0;
  return OB_GetSelectState(record, &state) == 0 && state != 0 ? 1 : 0;
}

}  // namespace

int OB_MoveObject(const OB_MoveRequest* request) {
  OB_SetLastError(OB_ERR_NONE);
  if (!request || !request->object) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!SheetOf(request->object)) return 1;
  // A shift too small to matter succeeds without touching the object or its extents. The sheet
  // check comes first, so an object without a sheet still fails.
  if (std::fabs(request->dx) < 1e-7f && std::fabs(request->dy) < 1e-7f) return 0;
  const UT_Transform m{1, 0, 0, 1, request->dx, request->dy};
  return OB_TransformObject(request->object, &m, 1, 1, 0, OB_TRANSFORM_MOVE,
                            HasSelection(request->object));
}

int OB_ScaleObject(void* object, float cx, float cy, float sx, float sy) {
  OB_SetLastError(OB_ERR_NONE);
  if (!object) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (std::fabs(sx) < 1e-7f && std::fabs(sy) < 1e-7f) return OB_Fail(OB_ERR_ZERO_SCALE);
  if (!SheetOf(object)) return 1;
  // The shift keeps (cx, cy) in place: with cx = 10 and sx = 2 it is -10, so x = 10 stays and x =
  // 13 goes to 16.
  const UT_Transform m{sx, 0, 0, sy, cx - sx * cx, cy - sy * cy};
  return OB_TransformObject(object, &m, sx, sy, 0, OB_TRANSFORM_SCALE, HasSelection(object));
}

int OB_RotateObject(void* object, const UT_Point* centre, float angle) {
  OB_SetLastError(OB_ERR_NONE);
  if (!centre) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!object || !SheetOf(object)) return OB_Fail(OB_ERR_BAD_OBJECT);
  // Infinity must be stopped here, since subtracting turns from it would never end the loops
  // below; NaN would pass them and spoil the coordinates.
  if (!std::isfinite(angle)) return OB_Fail(OB_ERR_BAD_OBJECT);
  while (angle > kTwoPi) angle -= kTwoPi;
  while (angle < -kTwoPi) angle += kTwoPi;
  if (std::fabs(angle) < 1e-7f || std::fabs(std::fabs(angle) - kTwoPi) < 1e-7f) return 0;
  const float c = std::cos(angle), s = std::sin(angle);
  const float x = centre->x, y = centre->y;
  // Rotation about the centre, with the shift that leaves the centre fixed. A quarter turn about
  // (2, 1) gives {0, 1, -1, 0, 3, -1}, which takes (3, 1) to (2, 2).
  const UT_Transform m{c, s, -s, c, x - c * x + s * y, y - s * x - c * y};
  return OB_TransformObject(object, &m, 1, 1, angle, OB_TRANSFORM_ROTATE, HasSelection(object));
}

int OB_ApplyMatrix(void* object, const UT_Transform* matrix) {
  OB_SetLastError(OB_ERR_NONE);
  if (!object || !SheetOf(object)) return OB_Fail(OB_ERR_BAD_OBJECT);
  // Factors of 1 and an angle of 0 leave end symbol sizes and tile cell counts alone, while text
  // heights and arc radii still follow the matrix. The selection is ignored.
  return OB_TransformObject(object, matrix, 1, 1, 0, OB_TRANSFORM_MATRIX, 0);
}

int OB_BakeSheetPlacement(OB_Sheet* sheet, void* object) {
  OB_SetLastError(OB_ERR_NONE);
  if (!IsSheet(sheet) || !object) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  const OB_SheetMainProperties& p = sheet->properties;
  if (p.scale == 1.0f && p.xOffset == 0.0f && p.yOffset == 0.0f) return 0;
  // The same mapping as OB_PlaceSheetPoint, written as a matrix. The sheet keeps its own scale and
  // offsets, so the object's coordinates are window coordinates afterwards.
  const UT_Transform m{p.scale, 0, 0, p.scale, p.xOffset, p.yOffset};
  return OB_TransformObject(object, &m, p.scale, p.scale, 0, OB_TRANSFORM_PLACEMENT, 0);
}

// Builds the 30 degree projection of one face (direction 1) or its inverse (direction 0), with (x,
// y) as the fixed point. It returns 1 for success and 0 for an unknown face or null out, the
// reverse of the transform operations above.
int OB_GetFaceProjection(int face, float x, float y, int direction, UT_Transform* out) {
  if (!out) return 0;
  const float s = direction != 0 ? 1.0f : -1.0f;
  const float sixth = 0.5235988f;
  float phi, theta;
  switch (face) {
    // Equal angles keep the y axis upright and only tilt x: face 2 with direction 1 sends (1, 0)
    // to about (0.866, 0.5). Opposite angles, for faces 3 and 5, tilt both axes.
    case 1:
      phi = -s * sixth;
      theta = phi;
      break;
    case 2:
    case 4:
      phi = s * sixth;
      theta = phi;
      break;
    case 3:
    case 5:
      phi = s * sixth;
      theta = -phi;
      break;
    default:
      return 0;
  }
  const float k = direction == 1 ? std::cos(phi) : 1.0f / std::cos(phi);
  const float t = std::tan(phi);
  const float ct = std::cos(theta), st = std::sin(theta);
  UT_Transform m;
  if (direction == 1) {
    m = {ct, st, k * (t * ct - st), k * (ct + t * st), 0, 0};
  } else {
    // The exact inverse of the matrix above, for the angles have already changed sign through s.
    // For face 2 it takes (0.866, 0.5) back to (1, 0).
    m = {st * t + ct, st * k, ct * t - st, ct * k, 0, 0};
  }
  // The translation that keeps (x, y) where it is.
  m.e = x - (m.a * x + m.c * y);
  m.f = y - (m.b * x + m.d * y);
  *out = m;
  return 1;
}
