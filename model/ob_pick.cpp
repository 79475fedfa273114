// Picking and hit testing of graphic objects.
#include "model/ob_pick.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geom/curve.h"
#include "geom/hitrgn.h"
#include "model/ob_app.h"
#include "model/ob_group.h"
#include "model/ob_kinds.h"
#include "model/ob_lineend.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"

namespace {

// Finds the objects of a sheet that a pick box meets, and either applies a select mode to them or
// hands them out one at a time. The box is put in order and also taken to device pixels, because
// outlines are tested in sheet units and regions in pixels. Both walks ask OB_HitTestObject, which
// goes from cheap extent tests to exact tests by kind and is called again for the members of a
// symbol instance. The stepwise walk keeps its place in the one shared g_pick, so another walk
// started in between must save and restore it. Collecting points needs the sheet-unit box alone.
OB_PickState g_pick;

// Room for the longest tessellated arc and its closing point.
constexpr int kArcPickPoints = 375;
// ArcToPickPoints appends one point after the tessellated ones, so the array must be longer than
// the longest tessellation.
static_assert(kArcPickPoints > DID_ARC_POINTS_MAX);

// The box with its corners in order.
void Normalize(const float* in, float* out) {
  const float x1 = std::min(in[0], in[2]), x2 = std::max(in[0], in[2]);
  const float y1 = std::min(in[1], in[3]), y2 = std::max(in[1], in[3]);
  out[0] = x1;
  out[1] = y1;
  out[2] = x2;
  out[3] = y2;
}

// Edges count as inside, so a box encloses one equal to itself. Both boxes need their corners in
// order.
bool Encloses(const float* outer, const float* inner) {
  return outer[0] <= inner[0] && outer[1] <= inner[1] && outer[2] >= inner[2] &&
         outer[3] >= inner[3];
}

// Boxes that share only an edge are not disjoint: 0 to 5 and 5 to 9 still go on to the exact
// tests.
bool Disjoint(const float* a, const float* b) {
  return a[2] < b[0] || b[2] < a[0] || a[3] < b[1] || b[3] < a[1];
}

bool Filled(int interiorStyle) {
  return interiorStyle >= 2 && interiorStyle <= 7;
}

UT_Transform AsTransform(const float* t) {
  return {t[0], t[1], t[2], t[3], t[4], t[5]};
}

// The pick box's corners in device pixels through the sheet's window.
bool DeviceCorners(OB_Sheet* sheet, const float* box, float* device) {
  const UT_Point lo{box[0], box[1]}, hi{box[2], box[3]};
  UT_Point a{}, b{};
  if (OB_SheetToDevicePoint(sheet, &a, &lo) != 0 || OB_SheetToDevicePoint(sheet, &b, &hi) != 0)
    return false;
  device[0] = a.x;
  device[1] = a.y;
  device[2] = b.x;
  device[3] = b.y;
  return true;
}

// Tests the device pick box against the region and destroys it. A whole
// box inside the region counts only for filled interiors with inside
// counting on.
bool RegionHit(HITRGN_Region* region, const float* device, bool insideCounts, int interiorStyle) {
  if (!region) return false;
  // The device corners can come out in swapped order when the transform mirrors an axis, hence the
  // minimum and the absolute differences. The size is at least one pixel, so a pick at a single
  // point still has an area to test.
  const float x = std::min(device[0], device[2]), y = std::min(device[1], device[3]);
  const float w = std::max(1.0f, std::fabs(device[2] - device[0]));
  const float h = std::max(1.0f, std::fabs(device[3] - device[1]));
  const int r = HITRGN_TestRectangle(region, x, y, w, h);
  HITRGN_Destroy(region);
  // Result 2 is a hit whatever the flags say; result 1, the whole box inside, depends on them. A
  // pick well inside a hollow shape is therefore a miss.
  return r == 2 || (r == 1 && insideCounts && Filled(interiorStyle));
}

// Whether any segment of the point list crosses the box.
template <typename Point>
bool PointsHitBox(const Point* points, int count, const float* box) {
  // A list of n points has n - 1 segments, so an empty list or a single point never hits.
  for (int i = 0; i + 1 < count; ++i) {
    if (OB_SegmentHitsBox({points[i].x, points[i].y}, {points[i + 1].x, points[i + 1].y}, box))
      return true;
  }
  return false;
}

bool PolylineHitsBox(const OB_PolylineGeometry& g, const float* box) {
  return g.points && PointsHitBox(g.points, g.npoints, box);
}

// A full conic closed as a curve, by its closure, not by its end points.
bool IsArcClosed(const OB_ArcGeometry& g) {
  return g.closure == OB_ARC_CLOSED;
}

// The arc's points in sheet units, closed by the first for filled arcs.
int ArcToPickPoints(const HV_ArcObject& arc, std::array<UT_Point, kArcPickPoints>& points) {
  const OB_ArcGeometry& g = arc.geometry;
  // The tessellation is given the end points relative to the centre: with the centre at (10, 10),
  // a start at (15, 10) becomes (5, 0).
  const UT_Point start{g.start.x - g.centre.x, g.start.y - g.centre.y};
  const UT_Point end{g.end.x - g.centre.x, g.end.y - g.centre.y};
  int n = 0;
  if (!DID_TessellateArc({g.centre.x, g.centre.y}, g.radius1, g.radius2, &start, &end, g.rotation,
                         g.closure, 14.0f * std::max(g.radius1, g.radius2), points.data(), &n,
                         nullptr))
    return 0;
  // The closing segment is added for filled arcs only, so an open arc is not hit along the line
  // between its ends.
  if (n > 0 && Filled(arc.fill.interiorStyle)) points[n++] = points[0];
  return n;
}

// The line width of outline tests in sheet units.
float OutlineWidth(OB_Object* object, OB_Sheet* sheet) {
  const OB_LineAttributes* line = OB_ObjectLineBundle(object);
  if (!line) return 0;
  float width = line->lineWidth;
  // A width mode other than 0 means the width is in device units and must be converted. If that
  // fails, the width counts as 0 and the box is not grown.
  if (line->widthMode != 0 && OB_DeviceLengthToSheet(sheet, &width, line->lineWidth) != 0)
    width = 0;
  return std::fabs(width);
}

bool HitSymbolMembers(OB_Object* object, const float* transform, const float* sheetBox,
                      int insideCounts, OB_PickHook hook) {
  const auto& instance = object->record.instance;
  OB_Sheet* symbol = instance.symbol;
  OB_Sheet* sheet = OB_OwnerSheetOfRecord(object);
  if (OB_RecordKind(symbol) != OB_KIND_SHEET || !sheet) return false;
  UT_Transform m{}, inverse{};
  OB_SymbolInstanceMatrix(&instance, &m);
  // No inverse for a degenerate placement: nothing of it can be hit.
  if (!OB_InvertTransform(&m, &inverse)) return false;
  // Guards the divisions by the scales below.
  if (instance.xScale == 0 || instance.yScale == 0) return false;
  // The box is moved into the symbol's own units: its centre goes through the inverse matrix and
  // its half sizes are divided by the scales. A box 4 wide on an instance with xScale 2 becomes 2
  // wide. It stays parallel to the axes even when the instance is rotated.
  const float cx = (sheetBox[0] + sheetBox[2]) / 2, cy = (sheetBox[1] + sheetBox[3]) / 2;
  const float x = inverse.a * cx + inverse.c * cy + inverse.e;
  const float y = inverse.b * cx + inverse.d * cy + inverse.f;
  const float hw = (sheetBox[2] - sheetBox[0]) / 2 / std::fabs(instance.xScale);
  const float hh = (sheetBox[3] - sheetBox[1]) / 2 / std::fabs(instance.yScale);
  const float box[4] = {x - hw, y - hh, x + hw, y + hh};
  float device[4];
  // The member box goes through the instance's sheet, because the member regions are built with
  // that sheet's transform, passed on below. Box and regions thus stay in the same device space.
  if (!DeviceCorners(sheet, box, device)) return false;
  for (OB_ListLink* l = symbol->objects.head; l; l = l->next) {
    OB_Object* member = OB_ObjectOfLink(l);
    if (!OB_KindMaskTable[member->kind & 0xf] || !OB_IsGraphicKind(member->kind)) continue;
    // One member is enough for the whole instance to be hit. A member that is itself an instance
    // comes back here with its own box.
    if (OB_HitTestObject(member, transform, device, box, insideCounts, 0, hook) == 1) return true;
  }
  return false;
}

// The exact tests of one kind, after the box tests of OB_HitTestObject.
bool HitByKind(OB_Object* object, const float* transform, const float* device,
               const float* sheetBox, const float* grown, const float* extent, bool insideCounts,
               OB_PickHook hook) {
  const UT_Transform t = AsTransform(transform);
  // The caller has already ruled out that the plain box encloses the extent, so this is true only
  // when growing by the line width makes the difference.
  const bool enclosed = Encloses(grown, extent);
  switch (object->kind) {
    case OB_KIND_CALLOUT: {
      const auto* c = static_cast<HV_CalloutObject*>(object->record.heap);
      if (enclosed || PolylineHitsBox(c->leader, grown)) return true;
      // For text the inside counts whatever the caller asked, so a box that lies wholly within the
      // text region is a hit.
      return RegionHit(HITRGN_FromCalloutText(c, &t), device, true, 2);
    }
    case OB_KIND_CELL_ARRAY:
      return RegionHit(HITRGN_FromCellArray(&object->record.cells, &t), device, insideCounts, 2);
    case OB_KIND_TILE_ARRAY:
      return RegionHit(
          HITRGN_FromTileArray(static_cast<HV_TileArrayObject*>(object->record.heap), &t), device,
          insideCounts, 2);
    case OB_KIND_TEXT:
      return RegionHit(HITRGN_FromText(&object->record.text, &t), device, true, 2);
    case OB_KIND_ARC: {
      const HV_ArcObject& arc = object->record.arc;
      const int style = arc.fill.interiorStyle;
      // A closed conic is judged by its region alone, without the outline test that the other arcs
      // get first.
      if (IsArcClosed(arc.geometry))
        return RegionHit(HITRGN_FromConic(&arc, &t), device, insideCounts, style);
      if (enclosed) return true;
      std::array<UT_Point, kArcPickPoints> points;
      if (PointsHitBox(points.data(), ArcToPickPoints(arc, points), grown)) return true;
      return Filled(style) && RegionHit(HITRGN_FromConic(&arc, &t), device, insideCounts, style);
    }
    case OB_KIND_POLYLINE: {
      const HV_PolylineObject& p = object->record.polyline;
      const OB_PolylineGeometry& g = p.geometry;
      if (enclosed || PolylineHitsBox(g, grown)) return true;
      if (!Filled(p.fill.interiorStyle)) return false;
      // The stored points need not repeat the first one, so a filled polyline also gets its
      // closing edge tested, from the last point to the first. With two points that edge would be
      // the same segment again.
      if (g.npoints > 2 && OB_SegmentHitsBox({g.points[g.npoints - 1].x, g.points[g.npoints - 1].y},
                                             {g.points[0].x, g.points[0].y}, grown))
        return true;
      return RegionHit(HITRGN_FromPolyline(&g, &t), device, insideCounts, p.fill.interiorStyle);
    }
    case OB_KIND_POLYMARKER: {
      const auto* m = static_cast<HV_PolymarkerObject*>(object->record.heap);
      for (int i = 0; m->points && i < m->npoints; ++i) {
        const OB_Point& p = m->points[i];
        // Markers are tested by their positions against the plain box, not the grown one, and the
        // edges of the box count.
        if (p.x >= sheetBox[0] && p.x <= sheetBox[2] && p.y >= sheetBox[1] && p.y <= sheetBox[3])
          return true;
      }
      return false;
    }
    case OB_KIND_REGULAR_POLYGON: {
      const HV_PolygonObject& p = object->record.polygon;
      if (enclosed) return true;
      if (!p.geometry.vertices || p.geometry.sides < 1) return false;
      // Reads one vertex more than there are sides, so the array must hold the closing vertex too:
      // a hexagon needs 7 points for its 6 edges.
      if (PointsHitBox(p.geometry.vertices, p.geometry.sides + 1, grown)) return true;
      const OB_PolylineGeometry g{OB_CLOSED_POLYGON, p.geometry.sides + 1, p.geometry.vertices,
                                  nullptr};
      return RegionHit(HITRGN_FromPolyline(&g, &t), device, insideCounts, p.fill.interiorStyle);
    }
    case OB_KIND_BEZIER: {
      const HV_BezierObject& b = object->record.bezier;
      if (enclosed) return true;
      // Flattened in sheet units, the units of the pick box.
      float* xy = nullptr;
      int n = 0;
      bool hit = false;
      if (OB_FlattenBezier(&b, nullptr, 0.0f, &xy, &n)) {
        // The flattened curve is a run of x, y pairs, so point i sits at 2 * i and n counts
        // points, not floats.
        for (int i = 0; i + 1 < n && !hit; ++i)
          hit =
              OB_SegmentHitsBox({xy[2 * i], xy[2 * i + 1]}, {xy[2 * i + 2], xy[2 * i + 3]}, grown);
      }
      // Freed before any return, so a hit does not leak the points.
      std::free(xy);
      if (hit) return true;
      return Filled(b.fill.interiorStyle) &&
             RegionHit(HITRGN_FromPolybezier(&b, &t), device, insideCounts, b.fill.interiorStyle);
    }
    case OB_KIND_SYMBOL_INSTANCE:
      return HitSymbolMembers(object, transform, sheetBox, insideCounts, hook);
    default:
      return false;
  }
}

bool TakesPart(OB_Object* o, int kindMask, OB_Group* group, int groupFilter) {
  // The range check comes first because the kind is the index into the mask table.
  if (o->kind < 0 || o->kind > 16 || !(OB_KindMaskTable[o->kind] & kindMask)) return false;
  // The group is compared only when the filter is exactly 1. A null group then picks the objects
  // whose group reference is null.
  return groupFilter != 1 || OB_GetObjectGroupRef(o) == group;
}

const float* SheetExtent(OB_Sheet* sheet) {
  // The stored extent may be out of date after changes to the sheet, so it is brought up to date
  // before it is read.
  if (sheet->flags & OB_SHEET_EXTENT_DIRTY) OB_RecomputeSheetExtent(sheet);
  return sheet->extent;
}

using SelectFn = int (*)(void* object, int mode);

int PickWalk(OB_Sheet* sheet, OB_Group* group, int groupFilter, const float* box,
             const float* transform, int type, int selectMode, int kindMask, OB_PickHook hook,
             SelectFn select) {
  if (sheet->properties.visibility == 0) return 0;
  int count = 0;
  const bool extentTypes = type != OB_PICK_TOPMOST && type != OB_PICK_FIRST;
  // Shortcut without hit tests: either every object is asked for, or the box encloses the whole
  // sheet and so each object in it. The hook is not called on this path, as only OB_HitTestObject
  // calls it.
  if (type == OB_PICK_EVERY ||
      (extentTypes && sheet->objects.count > 0 && Encloses(box, SheetExtent(sheet)))) {
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
      OB_Object* o = OB_ObjectOfLink(l);
      if (TakesPart(o, kindMask, group, groupFilter) && select(o, selectMode) == 1) ++count;
    }
    return count;
  }
  float device[4];
  if (!DeviceCorners(sheet, box, device)) return 0;
  // The touch and inside types do not count a box that lies within a filled shape. The inside type
  // also stops after the enclosing test.
  const bool insideCounts = type != OB_PICK_TOUCH && type != OB_PICK_INSIDE;
  const bool boxOnly = type == OB_PICK_INSIDE;
  const bool backwards = type == OB_PICK_TOPMOST;
  const bool stopAtHit = type == OB_PICK_TOPMOST || type == OB_PICK_FIRST;
  // The topmost type walks from the tail, so the first hit it meets is the last such object in the
  // list.
  for (OB_ListLink* l = backwards ? sheet->objects.tail : sheet->objects.head; l;
       l = backwards ? l->prev : l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    if (!TakesPart(o, kindMask, group, groupFilter)) continue;
    if (OB_HitTestObject(o, transform, device, box, insideCounts, boxOnly, hook) == 1) {
      if (select(o, selectMode) == 1) ++count;
      if (stopAtHit) break;
    } else if (o->state & OB_OBJECT_SELECTED) {
      ++count;
    }
  }
  return count;
}

}  // namespace

// Widens the box by half the width on each side: (0, 0, 10, 4) with width 2 becomes (-1, -1, 11,
// 5). The corners may come in any order; the result has them sorted as long as the width is not
// negative.
void OB_GrowPickBox(const float* box, float width, float* out) {
  const float cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
  const float hw = std::fabs(box[2] - box[0]) / 2 + width / 2;
  const float hh = std::fabs(box[3] - box[1]) / 2 + width / 2;
  out[0] = cx - hw;
  out[1] = cy - hh;
  out[2] = cx + hw;
  out[3] = cy + hh;
}

// Both tests must agree before a segment counts as a hit; the crossing point is computed but not
// used.
int OB_SegmentHitsBox(const UT_Point& start, const UT_Point& end, const float* box) {
  const UT_Point c1{box[0], box[1]}, c2{box[2], box[3]};
  UT_Point crossing{};
  return UT_ClassifySegment(start, end, c1, c2) == 1 &&
                 UT_SegmentCrossesRectangle(&crossing, start, end, c1, c2) != 0
             ? 1
             : 0;
}

int OB_GetSheetDeviceTransform(OB_Window* window, OB_Sheet* sheet, float* out) {
  OB_SetLastError(OB_ERR_NONE);
  if (!out) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(window) != OB_KIND_WINDOW || OB_RecordKind(sheet) != OB_KIND_SHEET)
    return OB_Fail(OB_ERR_BAD_OBJECT);
  const UT_Transform& v = window->properties.transform;
  const OB_SheetMainProperties& p = sheet->properties;
  const float s = p.scale, ox = p.xOffset, oy = p.yOffset;
  // Sheet scale and offset come first, then the window transform. With scale 2, offset 10 and a
  // window that maps x to 3x + 5, x = 1 becomes 12 and then 41; the joined form gives 6 * 1 + 35,
  // the same.
  const float t[6] = {
      s * v.a, s * v.b, s * v.c, s * v.d, ox * v.a + oy * v.c + v.e, ox * v.b + oy * v.d + v.f};
  std::memcpy(out, t, sizeof t);
  return 0;
}

// Returns 1 for a hit and 0 both for a miss and for a bad object, so callers must look at the last
// error to tell these apart.
int OB_HitTestObject(OB_Object* object, const float* transform, const float* deviceBox,
                     const float* sheetBox, int insideCounts, int boxOnly, OB_PickHook hook) {
  OB_SetLastError(OB_ERR_NONE);
  if (!object || !OB_IsGraphicKind(object->kind)) {
    OB_SetLastError(OB_ERR_BAD_OBJECT);
    return 0;
  }
  // Called before any box test, so the hook also sees objects that turn out to be missed.
  if (hook) hook(object);
  const float* extent = OB_KindRecordExtent(object->kind, OB_KindRecord(object));
  if (!extent) {
    OB_SetLastError(OB_ERR_BAD_OBJECT);
    return 0;
  }
  if (!sheetBox) return 0;
  float box[4];
  Normalize(sheetBox, box);
  // Enclosure is decided first because it needs neither a window nor a transform, and it is the
  // only way to be hit when boxOnly is set.
  if (Encloses(box, extent)) return 1;
  if (boxOnly) return 0;
  OB_Sheet* sheet = OB_OwnerSheetOfRecord(object);
  if (!sheet || OB_RecordKind(sheet->window) != OB_KIND_WINDOW || !transform || !deviceBox)
    return 0;
  // Widths in device pixels are not part of the stored extent: the extent is
  // compared with the box grown by the line width, as the outline tests are.
  float grown[4];
  OB_GrowPickBox(box, OutlineWidth(object, sheet), grown);
  // Symbol instances skip this early exit, so their members decide even when the stored extent
  // lies outside the box.
  if (Disjoint(grown, extent) && object->kind != OB_KIND_SYMBOL_INSTANCE) return 0;
  // The regions are tested against the device box alone: they need hold no
  // more of the object than that box shows.
  struct Interest {
    // The interest box is shared state, so it is saved and put back on scope exit. Hit tests nest
    // for symbol members: the inner call sets its own box, and the outer one must find its box
    // again for the next member.
    float saved[4];
    int had;
    explicit Interest(const float* box) : had(HITRGN_GetInterest(saved)) {
      HITRGN_SetInterest(box);
    }
    ~Interest() { HITRGN_SetInterest(had ? saved : nullptr); }
  } interest(deviceBox);
  return HitByKind(object, transform, deviceBox, box, grown, extent, insideCounts != 0, hook) ? 1
                                                                                              : 0;
}

int OB_PickInSheet(OB_Sheet* sheet, OB_Group* group, int groupFilter, const float* box, int* count,
                   int pickType, int selectMode, int kindMask, OB_PickHook hook) {
  OB_SetLastError(OB_ERR_NONE);
  if (!count || !box) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(sheet) != OB_KIND_SHEET) return OB_Fail(OB_ERR_BAD_OBJECT);
  float transform[6];
  if (OB_GetSheetDeviceTransform(sheet->window, sheet, transform) != 0) return 1;
  float sheetBox[4];
  Normalize(box, sheetBox);
  const int n = PickWalk(sheet, group, groupFilter, sheetBox, transform, pickType, selectMode,
                         kindMask, hook, OB_ApplySelectMode);
  // The count is written only when it is not 0, so the caller must set it beforehand, as
  // OB_PickObjects does.
  if (n != 0) *count = n;
  // Hit tests of single objects may have left an error behind, which must not look like a failure
  // of the whole pick.
  OB_SetLastError(OB_ERR_NONE);
  return 0;
}

int OB_PickObjects(OB_Sheet* sheet, OB_Group* group, int groupFilter, const float* box,
                   OB_Object*** objects, int* count, int pickType, int selectMode, int kindMask,
                   OB_PickHook hook) {
  OB_SetLastError(OB_ERR_NONE);
  if (objects) *objects = nullptr;
  if (count) *count = 0;
  if (!objects || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  int picked = 0;
  if (OB_PickInSheet(sheet, group, groupFilter, box, &picked, pickType, selectMode, kindMask,
                     hook) != 0)
    return 1;
  if (picked == 0) return 0;
  // The list is asked from the sheet's selection, not gathered from the hits, so it depends on
  // what the select mode did to each object.
  return OB_ListSelectedObjects(sheet, kindMask, OB_STATE_SELECTED, objects, count);
}

int OB_BeginPick(OB_Sheet* sheet, const float* box, int kindMask, int boxOnly, int spare1,
                 int spare2, int spare3) {
  OB_SetLastError(OB_ERR_NONE);
  if (!box) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(sheet) != OB_KIND_SHEET) return OB_Fail(OB_ERR_BAD_OBJECT);
  // Built in a local and stored only after every check has passed, so a failed start leaves a
  // running walk untouched.
  OB_PickState state{};
  if (OB_GetSheetDeviceTransform(sheet->window, sheet, state.transform) != 0) return 1;
  Normalize(box, state.box);
  float device[4];
  if (!DeviceCorners(sheet, state.box, device)) return OB_Fail(OB_ERR_BAD_OBJECT);
  state.device[0] = {device[0], device[1]};
  state.device[1] = {device[2], device[3]};
  state.kindMask = kindMask;
  state.boxOnly = boxOnly;
  state.objects = &sheet->objects;
  state.next = OB_ObjectOfLink(sheet->objects.head);
  state.spare[0] = spare1;
  state.spare[1] = spare2;
  state.spare[2] = spare3;
  g_pick = state;
  return 0;
}

// A null `*current` starts a new walk, anything else continues the shared one. Sheet, box, kind
// mask and boxOnly matter only at the start, while the group is read on each call. The end of the
// walk is success with `*current` null, so passing that null in again starts over.
int OB_PickNext(OB_Sheet* sheet, OB_Group* group, OB_Object** current, const float* box,
                int kindMask, int boxOnly) {
  OB_SetLastError(OB_ERR_NONE);
  if (!current) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!*current && OB_BeginPick(sheet, box, kindMask, boxOnly, 0, 0, -1) != 0) return 1;
  *current = nullptr;
  const float device[4] = {g_pick.device[0].x, g_pick.device[0].y, g_pick.device[1].x,
                           g_pick.device[1].y};
  for (OB_Object* o = g_pick.next; o; o = OB_ObjectOfLink(o->link.next)) {
    if (!TakesPart(o, g_pick.kindMask, group, group ? 1 : 0)) continue;
    if (OB_HitTestObject(o, g_pick.transform, device, g_pick.box, 1, g_pick.boxOnly, nullptr) ==
        1) {
      *current = o;
      // The place is moved past the hit before returning. The caller may thus remove the object
      // just returned, but the one after it must stay alive until the next call.
      g_pick.next = OB_ObjectOfLink(o->link.next);
      OB_SetLastError(OB_ERR_NONE);
      return 0;
    }
  }
  g_pick.next = nullptr;
  OB_SetLastError(OB_ERR_NONE);
  return 0;
}

// Gives the caller a heap copy, which OB_RestorePickState takes back and frees, so each copy can
// be restored only once.
int OB_SavePickState(OB_PickState** copy) {
  OB_SetLastError(OB_ERR_NONE);
  if (!copy) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *copy = static_cast<OB_PickState*>(std::malloc(sizeof(OB_PickState)));
  if (!*copy) return OB_Fail(OB_ERR_NO_MEMORY);
  **copy = g_pick;
  return 0;
}

int OB_RestorePickState(OB_PickState* copy) {
  OB_SetLastError(OB_ERR_NONE);
  if (!copy) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  // The copy holds plain pointers into the sheet's object list, so the saved next object must
  // still exist when the walk goes on.
  g_pick = *copy;
  std::free(copy);
  return 0;
}

// Writes at most `max` points and stops without an error when the array is full, so a count equal
// to `max` may mean that more points lie in the box.
int OB_CollectPointsInBox(void* container, OB_Group* group, const float* box, int kindMask,
                          int selectedOnly, UT_Point* points, int* count, int max) {
  OB_SetLastError(OB_ERR_NONE);
  if (!count || !points || !box) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *count = 0;
  if (max < 1) return 1;
  OB_ListHead* list = OB_GetObjectList(container);
  if (!list) return OB_Fail(OB_ERR_BAD_OBJECT);
  float b[4];
  Normalize(box, b);
  auto inside = [&](float x, float y) { return x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3]; };
  int n = 0;
  for (OB_ListLink* l = list->head; l && n < max; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    if (!TakesPart(o, kindMask, group, group ? 1 : 0)) continue;
    int state = 0;
    // With selectedOnly set to 1, an object whose select state cannot be read is skipped like an
    // unselected one.
    if (selectedOnly == 1 && (OB_GetSelectState(o, &state) != 0 || state == 0)) continue;
    const float* extent = OB_KindRecordExtent(o->kind, OB_KindRecord(o));
    if (!extent || Disjoint(b, extent)) continue;
    if (o->kind == OB_KIND_REGULAR_POLYGON) {
      const OB_Point& c = o->record.polygon.geometry.centre;
      // The centre needs no room check of its own, since the outer loop lets an object start only
      // while n is below `max`.
      if (inside(c.x, c.y)) points[n++] = {c.x, c.y};
    }
    const int total = OB_GetPointCount(o);
    // On this failure the count is still 0, although some points may already have been written to
    // the array.
    if (total < 0) return OB_Fail(OB_ERR_BAD_OBJECT);
    for (int i = 0; i < total && n < max; ++i) {
      const OB_Point* p = OB_GetPointAddress(o, i);
      if (p && inside(p->x, p->y)) points[n++] = {p->x, p->y};
    }
  }
  *count = n;
  OB_SetLastError(OB_ERR_NONE);
  return 0;
}
