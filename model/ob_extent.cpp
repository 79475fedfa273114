// Extents of the graphic kinds and of any object-model record.
#include "model/ob_extent.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "geom/curve.h"
#include "model/ob_app.h"
#include "model/ob_group.h"
#include "model/ob_group_index.h"
#include "model/ob_lineend.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_textmetrics.h"
#include "model/ob_window.h"

namespace {

using Box = OB_PointsBox;

void Grow(float* box, float d) {
  box[0] -= d;
  box[1] -= d;
  box[2] += d;
  box[3] += d;
}

// The line-width rule: half the line width on every side, unless the
// deciding width mode (the fill's edge mode for filled figures, else the
// line's) measures the width in device pixels.
void ApplyLineWidth(float* box, const OB_LineAttributes& line, const OB_FillAttributes* fill) {
  // The fill's mode counts only when a fill is given and its interior style is not 0. The amount
  // is taken from the line in either case: a lineWidth of 4 in mode 0 adds 2 on each side.
  const int32_t word = (fill && fill->interiorStyle != 0) ? fill->edgeWidthMode : line.widthMode;
  if (word == 0) Grow(box, 0.5f * line.lineWidth);
}

// The line bundle of a record of a kind that can carry line-end symbols.
const OB_LineAttributes* LineOfRecord(int kind, void* record) {
  switch (kind) {
    case OB_KIND_CALLOUT:
      return &static_cast<HV_CalloutObject*>(record)->line;
    case OB_KIND_ARC:
      return &static_cast<HV_ArcObject*>(record)->line;
    case OB_KIND_POLYLINE:
      return &static_cast<HV_PolylineObject*>(record)->line;
    case OB_KIND_BEZIER:
      return &static_cast<HV_BezierObject*>(record)->line;
    default:
      return nullptr;
  }
}

// Runs the line-end extent on a stand-in object holding the record, so that
// callers with a bare kind record (not yet in an object) get it too.
void LineEndsOfRecord(int kind, void* record) {
  // Nearly every line has no end symbols: nothing to add, and no stand-in
  // copy or arc angles to compute.
  const OB_LineAttributes* line = LineOfRecord(kind, record);
  if (!line || !line->endSymbol || line->endSymbolEnds == 0) return;
  OB_Object temp{};
  temp.kind = kind;
  // A heap kind is lent the caller's own record, so its extent is updated in place. The other
  // kinds are copied by size into the object; LineOfRecord has already limited them, which is why
  // the last size can be the bezier's.
  if (OB_IsHeapKind(kind)) {
    temp.record.heap = record;
  } else {
    std::memcpy(static_cast<void*>(&temp.record), record,
                kind == OB_KIND_ARC        ? sizeof(HV_ArcObject)
                : kind == OB_KIND_POLYLINE ? sizeof(HV_PolylineObject)
                                           : sizeof(HV_BezierObject));
  }
  OB_UpdateLineEndExtent(&temp);
  float* from = OB_KindRecordExtent(kind, OB_KindRecord(&temp));
  float* to = OB_KindRecordExtent(kind, record);
  if (from && to && from != to) std::memcpy(to, from, 4 * sizeof(float));
}

// The text with a group-property reference replaced by the property's value
// (a new text the caller frees), or null when it has none to replace.
uint16_t* SubstitutedText(const uint16_t* text, OB_Group* group) {
  if (!text || !group) return nullptr;
  uint16_t* result = nullptr;
  OB_PropertyReference request{text, group, nullptr, &result};
  // The new text comes back through the address of result held in the request. A failed
  // replacement is treated like a text without a reference, so the caller then measures the
  // original.
  if (OB_ReplacePropertyReference(&request) != 0) return nullptr;
  return result;
}

}  // namespace

void OB_PointsBoundingBox(int count, const OB_Point* points, UT_Point* min, UT_Point* max) {
  if (!min || !max) return;
  Box box;
  if (count > 0) box.Add(points, count);
  if (box.Empty()) {
    *min = *max = {0, 0};
    return;
  }
  *min = {box.b[0], box.b[1]};
  *max = {box.b[2], box.b[3]};
}

// ---- geometric parts -------------------------------------------------------

int OB_ComputeTextExtent(const HV_TextObject* text, float* box) {
  if (!text || !box) return 0;
  // Most texts are one line: measured at once, finding no line feed on the
  // way. A text with one, or one that cannot be measured so, takes its lines.
  float one[4];
  // Measured into a local array, so that box keeps its old contents if this way fails.
  // OB_ComputeCalloutExtent relies on that: box is written only when 1 is returned.
  if (OB_GetOneLineTextExtent(text, one) == 1) {
    std::memcpy(box, one, sizeof one);
    return 1;
  }
  HV_TextObject* lines = nullptr;
  int count = 0;
  if (!OB_SplitTextLines(nullptr, text, &lines, &count)) return 0;
  if (!lines) {
    float b[4];
    if (!OB_GetTextExtent(text, b)) return 0;
    std::memcpy(box, b, sizeof b);
    return 1;
  }
  Box all;
  for (int i = 0; i < count; ++i) all.AddBox(lines[i].extent);
  OB_FreeTextLines(lines, count);
  all.Store(box);
  return 1;
}

int OB_ComputeCalloutExtent(const HV_CalloutObject* c, float* box) {
  if (!c || !box) return 0;
  UT_Point min, max;
  OB_PointsBoundingBox(c->leader.points ? c->leader.npoints : 0, c->leader.points, &min, &max);
  float leader[4] = {min.x, min.y, max.x, max.y};
  if (c->text.height != 0) Grow(leader, 0.25f * c->text.height);
  // The callout's text is measured as an ordinary text built from its own fields. The content
  // pointer is borrowed, so nothing is freed here.
  HV_TextObject text{};
  text.content = c->content;
  text.attributes = c->text;
  text.group = c->group;
  float textBox[4];
  // Starts as the leader's box: if the text cannot be measured, textBox stays like this and the
  // union below is simply the leader.
  std::memcpy(textBox, leader, sizeof leader);
  OB_ComputeTextExtent(&text, textBox);
  Box all;
  all.AddBox(leader);
  all.AddBox(textBox);
  all.Store(box);
  if (c->line.widthMode == 0) Grow(box, 0.5f * c->line.lineWidth);
  return 1;
}

int OB_ComputeTileArrayExtent(const HV_TileArrayObject* t, float* box) {
  if (!t || !box) return 0;
  const OB_TileArrayGeometry& g = t->geometry;
  if (g.pathDensity == 0 || g.lineDensity == 0) return 0;
  const float x = g.position[0], y = g.position[1];
  // One sheet unit less than the cells cover: the last cell starts there.
  const float W = float(g.pathTiles) * float(g.pathCellsPerTile) / g.pathDensity - 1;
  // The operands become float before multiplying, so no integer product can overflow and a
  // fractional result is kept. For example, 4 line tiles of 256 cells at density 2 give 4 * 256 /
  // 2 - 1 = 511.
  const float H = float(g.lineTiles) * float(g.lineCellsPerTile) / g.lineDensity - 1;
  const bool up = g.lineDirection == 90;
  float b[4];
  // W lies along the path and H along the lines, so they trade axes at 90 and 270. A line
  // direction of 90 is a quarter turn from the path; another value is taken as the opposite turn.
  // With position (100, 50), W = 511, H = 255 and line direction 90, path 0 gives {100, 50, 611,
  // 305} and path 90 gives {-155, 50, 100, 561}.
  switch (g.pathDirection) {
    case 0:
      up ? (b[0] = x, b[1] = y, b[2] = x + W, b[3] = y + H)
         : (b[0] = x, b[1] = y - H, b[2] = x + W, b[3] = y);
      break;
    case 90:
      up ? (b[0] = x - H, b[1] = y, b[2] = x, b[3] = y + W)
         : (b[0] = x, b[1] = y, b[2] = x + H, b[3] = y + W);
      break;
    case 180:
      up ? (b[0] = x - W, b[1] = y - H, b[2] = x, b[3] = y)
         : (b[0] = x - W, b[1] = y, b[2] = x, b[3] = y + H);
      break;
    case 270:
      up ? (b[0] = x, b[1] = y - W, b[2] = x + H, b[3] = y)
         : (b[0] = x - H, b[1] = y - W, b[2] = x, b[3] = y);
      break;
    default:
      return 0;
  }
  std::memcpy(box, b, sizeof b);
  return 1;
}

int OB_ComputePolygonExtent(const HV_PolygonObject* p, float* box) {
  if (!p || !box) return 0;
  const OB_PolygonGeometry& g = p->geometry;
  Box all;
  // The list is read for one point more than there are sides, so whoever fills vertices must
  // provide sides + 1 entries. The 64-bit sum cannot overflow.
  if (g.vertices && g.sides >= 1) all.Add(g.vertices, int64_t(g.sides) + 1);
  all.Store(box);
  ApplyLineWidth(box, p->line, &p->fill);
  return 1;
}

int OB_ComputePolymarkerExtent(const HV_PolymarkerObject* m, float sizeReference, float* box) {
  if (!m || !box) return 0;
  const OB_MarkerAttributes& a = m->marker;
  float d = a.markerSize / 2;
  if (a.markerType == 1) {
    d = 0.01f;  // a dot has no size
  } else if (a.sizeMode == 1) {
    // In this mode the size is a percentage of sizeReference: a reference of 2000 and a size of 5
    // give 2000 * 0.01 * 5 / 2 = 50 on each side of the point.
    d = sizeReference * 0.01f * a.markerSize / 2;
  }
  Box all;
  // A null list ends the loop at once. Each marker adds two opposite corners of its square, which
  // is enough for a box parallel to the axes.
  for (int i = 0; m->points && i < m->npoints; ++i) {
    all.Add(m->points[i].x - d, m->points[i].y - d);
    all.Add(m->points[i].x + d, m->points[i].y + d);
  }
  all.Store(box);
  return 1;
}

int OB_ComputeCellArrayExtent(const HV_CellArrayObject* c, float* box) {
  if (!c || !box) return 0;
  const OB_CellArrayGeometry& g = c->geometry;
  Box all;
  // All four corners are needed, since a turned or skewed array can reach its extremes at any of
  // them.
  for (const OB_Point* p : {&g.corner1, &g.corner2, &g.corner3, &g.corner4}) all.Add(p, 1);
  all.Store(box);
  return 1;
}

namespace {

// An extent from the corners of a box, widened by the line width as
// ApplyLineWidth widens a stored box. It is worked out in registers and
// written once: a new record's extent read back just after its writes
// stalls until they reach memory.
void StoreWidened(float x0, float y0, float x1, float y1, const OB_LineAttributes& line,
                  const OB_FillAttributes& fill, float* box) {
  const int32_t word = fill.interiorStyle != 0 ? fill.edgeWidthMode : line.widthMode;
  if (word == 0) {
    const float d = 0.5f * line.lineWidth;
    x0 -= d;
    y0 -= d;
    x1 += d;
    y1 += d;
  }
  box[0] = x0;
  box[1] = y0;
  box[2] = x1;
  box[3] = y1;
}

// The box of points as Store gives it (an empty one as zeros), widened.
void StoreWidened(const Box& points, const OB_LineAttributes& line, const OB_FillAttributes& fill,
                  float* box) {
  const bool empty = points.Empty();
  StoreWidened(empty ? 0.0f : points.b[0], empty ? 0.0f : points.b[1], empty ? 0.0f : points.b[2],
               empty ? 0.0f : points.b[3], line, fill, box);
}

}  // namespace

int OB_ComputeArcExtent(const HV_ArcObject* a, float* box, int centreSquare) {
  if (!a || !box) return 0;
  const OB_ArcGeometry& g = a->geometry;
  if (centreSquare) {
    // The larger radius covers the ellipse at any rotation, so angles and rotation are not looked
    // at: centre (10, 10) with radii 3 and 5 gives {5, 5, 15, 15} before widening.
    const float r = std::max(g.radius1, g.radius2);
    StoreWidened(g.centre.x - r, g.centre.y - r, g.centre.x + r, g.centre.y + r, a->line, a->fill,
                 box);
    return 1;
  }
  const UT_Point centre{g.centre.x, g.centre.y};
  // Start and end are handed over as vectors from the centre. The bounds go to a local array, so a
  // failed call leaves box as it was.
  float b[4];
  // Tolerance -1 gives the coarsest steps (15 degrees).
  if (!DID_ArcBounds(centre, g.radius1, g.radius2, {g.start.x - centre.x, g.start.y - centre.y},
                     {g.end.x - centre.x, g.end.y - centre.y}, g.rotation, g.closure == OB_ARC_PIE,
                     -1.0f, b))
    return 0;
  StoreWidened(b[0], b[1], b[2], b[3], a->line, a->fill, box);
  return 1;
}

int OB_ComputePolylineExtent(const HV_PolylineObject* p, float* box) {
  if (!p || !box) return 0;
  Box all;
  all.Add(p->geometry.points, p->geometry.npoints);
  StoreWidened(all, p->line, p->fill, box);
  return 1;
}

int OB_ComputeBezierExtent(const HV_BezierObject* curve, float* box) {
  if (!curve || !box) return 0;
  // The box of the flattened points, taken as they come.
  const DID_Cubic* groups = nullptr;
  int ngroups = 0;
  if (!DID_BezierSegmentsToCubics(curve, &groups, &ngroups) || ngroups == 0) return 0;
  Box all;
  // Each group widens the same four values, so the box gathers over the whole curve. One group
  // that fails gives up the lot, with box still unwritten.
  for (int i = 0; i < ngroups; ++i)
    if (!DID_FlattenedBezierBounds(&groups[i], 0.0f, all.b)) return 0;
  StoreWidened(all, curve->line, curve->fill, box);
  return 1;
}

// ---- per-kind updates ------------------------------------------------------

int OB_UpdateTextExtent(HV_TextObject* text) {
  if (!text) return 0;
  // Measured with a property reference replaced by the property's value;
  // the record keeps the text with the reference.
  if (uint16_t* substituted = SubstitutedText(text->content.text, text->group)) {
    // A shallow copy with only the text pointer exchanged; the result goes to the extent of the
    // original record. The substituted text belongs to this function and is freed once measured.
    HV_TextObject measured = *text;
    measured.content.text = substituted;
    const int ok = OB_ComputeTextExtent(&measured, text->extent);
    std::free(substituted);
    if (ok) return 0;
  } else if (OB_ComputeTextExtent(text, text->extent)) {
    return 0;
  }
  // A text that cannot be laid out (no usable font) covers its reference point.
  const OB_Point& at = text->content.location;
  text->extent[0] = text->extent[2] = at.x;
  text->extent[1] = text->extent[3] = at.y;
  return 0;
}

int OB_UpdateCalloutExtent(HV_CalloutObject* c) {
  if (!c) return 0;
  if (uint16_t* substituted = SubstitutedText(c->content.text, c->group)) {
    HV_CalloutObject measured = *c;
    measured.content.text = substituted;
    OB_ComputeCalloutExtent(&measured, c->extent);
    std::free(substituted);
  } else {
    OB_ComputeCalloutExtent(c, c->extent);
  }
  // Comes last, because the symbols are joined to the extent already stored in the record.
  LineEndsOfRecord(OB_KIND_CALLOUT, c);
  return 0;
}

int OB_UpdateCellArrayExtent(HV_CellArrayObject* c) {
  if (c) OB_ComputeCellArrayExtent(c, c->extent);
  return 0;
}

int OB_UpdateArcExtent(HV_ArcObject* a, float* box, int centreSquare) {
  if (!a) return 0;
  OB_ComputeArcExtent(a, a->extent, centreSquare);
  // The caller's box is taken before the line-end symbols are joined, so it can be smaller than
  // the stored extent.
  if (box) std::memcpy(box, a->extent, 4 * sizeof(float));
  LineEndsOfRecord(OB_KIND_ARC, a);
  return 0;
}

int OB_UpdatePolylineExtent(HV_PolylineObject* p) {
  if (!p) return 0;
  OB_ComputePolylineExtent(p, p->extent);
  LineEndsOfRecord(OB_KIND_POLYLINE, p);
  return 0;
}

int OB_SetPolylineExtent(HV_PolylineObject* p, const OB_PointsBox& points) {
  if (!p) return 0;
  // The caller has already gathered the box of the points, so the list is not walked again. That
  // box must cover the record's current list, which is not checked.
  StoreWidened(points, p->line, p->fill, p->extent);
  LineEndsOfRecord(OB_KIND_POLYLINE, p);
  return 0;
}

int OB_UpdatePolymarkerExtent(HV_PolymarkerObject* m, float sizeReference) {
  if (m) OB_ComputePolymarkerExtent(m, sizeReference, m->extent);
  return 0;
}

int OB_UpdateTileArrayExtent(HV_TileArrayObject* t) {
  if (t) OB_ComputeTileArrayExtent(t, t->extent);
  return 0;
}

int OB_UpdatePolygonExtent(HV_PolygonObject* p) {
  if (p) OB_ComputePolygonExtent(p, p->extent);
  return 0;
}

int OB_UpdateSymbolInstanceExtent(HV_SymbolInstanceObject* s) {
  if (!s || OB_RecordKind(s->symbol) != OB_KIND_SHEET) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  // The library sheet's extent as stored, its corners placed.
  const float* e = s->symbol->extent;
  UT_Transform m;
  OB_SymbolInstanceMatrix(s, &m);
  Box all;
  // Bit 0 of i selects the x side and bit 1 the y side. A rotation can bring any corner to the
  // edge, so all four are placed: with a = 0, b = 1, c = -1, d = 0 and no shift, {0, 0, 4, 2}
  // becomes {-2, 0, 0, 4}.
  for (int i = 0; i < 4; ++i) {
    const float x = e[(i & 1) ? 2 : 0], y = e[(i & 2) ? 3 : 1];
    all.Add(m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f);
  }
  all.Store(s->extent);
  return 0;
}

int OB_UpdateBezierExtent(HV_BezierObject* curve) {
  if (!curve) return 0;
  OB_ComputeBezierExtent(curve, curve->extent);
  LineEndsOfRecord(OB_KIND_BEZIER, curve);
  return 0;
}

void OB_UpdateLineEndExtent(OB_Object* object) {
  if (!OB_GetLineEndSymbolSheet(object, nullptr)) return;
  float* extent = OB_KindRecordExtent(object->kind, OB_KindRecord(object));
  HV_SymbolInstanceObject* ends[2] = {nullptr, nullptr};
  // The extent is tested before the symbols are made, so no instances are created that would then
  // have to be freed.
  if (!extent || OB_MakeLineEndSymbols(object, &ends[0], &ends[1]) != 0) return;
  for (HV_SymbolInstanceObject* end : ends) {
    if (!end) continue;
    Box all;
    all.AddBox(extent);
    all.AddBox(end->extent);
    all.Store(extent);
    std::free(end);
  }
}

// ---- generic entry points --------------------------------------------------

float* OB_KindRecordExtent(int kind, void* r) {
  if (!r) return nullptr;
  // A null result also serves as the test for kinds without an extent. The kinds listed must match
  // those in OB_UpdateKindRecordExtent: one listed only here would let OB_UpdateObjectExtent
  // return 0 without recomputing anything.
  switch (kind) {
    case OB_KIND_CALLOUT:
      return static_cast<HV_CalloutObject*>(r)->extent;
    case OB_KIND_CELL_ARRAY:
      return static_cast<HV_CellArrayObject*>(r)->extent;
    case OB_KIND_ARC:
      return static_cast<HV_ArcObject*>(r)->extent;
    case OB_KIND_POLYLINE:
      return static_cast<HV_PolylineObject*>(r)->extent;
    case OB_KIND_POLYMARKER:
      return static_cast<HV_PolymarkerObject*>(r)->extent;
    case OB_KIND_TEXT:
      return static_cast<HV_TextObject*>(r)->extent;
    case OB_KIND_TILE_ARRAY:
      return static_cast<HV_TileArrayObject*>(r)->extent;
    case OB_KIND_REGULAR_POLYGON:
      return static_cast<HV_PolygonObject*>(r)->extent;
    case OB_KIND_SYMBOL_INSTANCE:
      return static_cast<HV_SymbolInstanceObject*>(r)->extent;
    case OB_KIND_BEZIER:
      return static_cast<HV_BezierObject*>(r)->extent;
    default:
      return nullptr;
  }
}

void OB_UpdateKindRecordExtent(int kind, void* r) {
  if (!r) return;
  switch (kind) {
    case OB_KIND_CALLOUT:
      OB_UpdateCalloutExtent(static_cast<HV_CalloutObject*>(r));
      break;
    case OB_KIND_CELL_ARRAY:
      OB_UpdateCellArrayExtent(static_cast<HV_CellArrayObject*>(r));
      break;
    case OB_KIND_ARC:
      OB_UpdateArcExtent(static_cast<HV_ArcObject*>(r), nullptr, 0);
      break;
    case OB_KIND_POLYLINE:
      OB_UpdatePolylineExtent(static_cast<HV_PolylineObject*>(r));
      break;
    case OB_KIND_POLYMARKER:
      OB_UpdatePolymarkerExtent(static_cast<HV_PolymarkerObject*>(r), 0.0f);
      break;
    case OB_KIND_TEXT:
      OB_UpdateTextExtent(static_cast<HV_TextObject*>(r));
      break;
    case OB_KIND_TILE_ARRAY:
      OB_UpdateTileArrayExtent(static_cast<HV_TileArrayObject*>(r));
      break;
    case OB_KIND_REGULAR_POLYGON:
      OB_UpdatePolygonExtent(static_cast<HV_PolygonObject*>(r));
      break;
    case OB_KIND_SYMBOL_INSTANCE: {
      // The update sets an error code when the symbol is missing. Restoring the earlier code keeps
      // that from showing to callers of this function, which has no result to report.
      const int code = OB_GetLastError();
      OB_UpdateSymbolInstanceExtent(static_cast<HV_SymbolInstanceObject*>(r));
      OB_SetLastError(code);  // an instance without symbol keeps its extent
      break;
    }
    case OB_KIND_BEZIER:
      OB_UpdateBezierExtent(static_cast<HV_BezierObject*>(r));
      break;
    default:
      break;
  }
}

// A listed object's extent was recomputed: its sheet's extent and box index
// no longer hold.
int OB_UpdateObjectExtent(OB_Object* object) {
  OB_SetLastError(OB_ERR_NONE);
  void* record = OB_KindRecord(object);
  if (!record || !OB_KindRecordExtent(object->kind, record)) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_UpdateKindRecordExtent(object->kind, record);
  OB_MarkSheetExtentDirty(OB_OwnerSheetOfRecord(object));
  return 0;
}

void OB_RecomputeObjectExtent(OB_Object* object) {
  if (!OB_KindRecord(object)) return;
  OB_UpdateKindRecordExtent(object->kind, OB_KindRecord(object));
  OB_MarkSheetExtentDirty(OB_OwnerSheetOfRecord(object));
}

int OB_MarkSheetExtentDirty(void* sheet) {
  if (OB_RecordKind(sheet) == OB_KIND_SHEET) {
    auto* s = static_cast<OB_Sheet*>(sheet);
    s->flags |= OB_SHEET_EXTENT_DIRTY;
    // Rises on every call for a sheet, even when the flag is already set. The extent itself is not
    // computed here but when StoredSheetExtent next needs it, so many changes in a row can share
    // one recomputation.
    ++s->extentChanges;
    OB_NoteSheetChange(s);
  }
  return 0;
}

namespace {

// Adds a sheet-coordinate box, placed in the window when `sheet` is given.
void AddPlaced(Box& into, const float* box, const OB_Sheet* sheet) {
  if (!sheet) {
    into.AddBox(box);
    return;
  }
  const OB_SheetMainProperties& p = sheet->properties;
  // Scale comes before offset: with scale 2 and xOffset 10, x = 5 lands at 20. Adding the corners
  // as points keeps the box in order even if the scale is negative.
  into.Add(box[0] * p.scale + p.xOffset, box[1] * p.scale + p.yOffset);
  into.Add(box[2] * p.scale + p.xOffset, box[3] * p.scale + p.yOffset);
}

const float* StoredSheetExtent(OB_Sheet* sheet) {
  if (sheet->flags & OB_SHEET_EXTENT_DIRTY) OB_RecomputeSheetExtent(sheet);
  return sheet->extent;
}

}  // namespace

int OB_GetAnyExtent(void* record, UT_Point* min, UT_Point* max, int window) {
  OB_SetLastError(OB_ERR_NONE);
  if (!record || !min || !max) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *min = *max = {0, 0};
  Box all;
  switch (OB_RecordKind(record)) {
    case OB_KIND_VIEW: {
      auto* view = static_cast<OB_View*>(record);
      if (!view->window) return 1;
      for (OB_ListLink* l = view->window->sheets.head; l; l = l->next) {
        OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(l);
        // The window's list can hold sheets of other views, which the comparison skips. In window
        // mode each sheet is placed by its own scale and offset before joining.
        if (sheet->view == view) AddPlaced(all, StoredSheetExtent(sheet), window ? sheet : nullptr);
      }
      break;
    }
    case OB_KIND_GROUP: {
      auto* group = static_cast<OB_Group*>(record);
      if (OB_RecordKind(group->sheet) != OB_KIND_SHEET) return 0;
      // The visitor takes a plain function and one data pointer, so the lambda cannot capture;
      // this struct carries the box and the sheet to place by.
      struct Gathering {
        Box* all;
        OB_Sheet* placed;
      } gathering{&all, window ? group->sheet : nullptr};
      OB_VisitGroupSheetMembers(
          group,
          [](OB_Object* m, void* data) {
            const auto* g = static_cast<Gathering*>(data);
            if (const float* e = OB_KindRecordExtent(m->kind, OB_KindRecord(m)))
              AddPlaced(*g->all, e, g->placed);
          },
          &gathering);
      break;
    }
    case OB_KIND_SHEET: {
      auto* sheet = static_cast<OB_Sheet*>(record);
      AddPlaced(all, StoredSheetExtent(sheet), window ? sheet : nullptr);
      break;
    }
    default: {
      auto* object = static_cast<OB_Object*>(record);
      if (!OB_IsGraphicKind(object->kind)) return 0;
      const float* e = OB_KindRecordExtent(object->kind, OB_KindRecord(object));
      if (!e) return 0;
      OB_Sheet* sheet = OB_OwnerSheetOfRecord(object);
      // Window coordinates need the owner's scale and offset. An object without a sheet therefore
      // fails here, while its sheet coordinates are available in the other mode.
      if (window && !sheet) return 1;
      AddPlaced(all, e, window ? sheet : nullptr);
      break;
    }
  }
  if (!all.Empty()) {
    *min = {all.b[0], all.b[1]};
    *max = {all.b[2], all.b[3]};
  }
  return 0;
}

int OB_GetObjectExtent(void* record, UT_Point* min, UT_Point* max) {
  return OB_GetAnyExtent(record, min, max, 0);
}

int OB_GetObjectExtentInWindow(void* record, UT_Point* min, UT_Point* max) {
  return OB_GetAnyExtent(record, min, max, 1);
}
