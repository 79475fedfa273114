// Arrow heads, halos, text boxes and object outlines.
#include "model/ob_outline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geom/curve.h"
#include "geom/ut_geom.h"
#include "model/ob_app.h"
#include "model/ob_drawstate.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_lineend.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_textmetrics.h"
#include "model/ob_transform.h"

namespace {

// Shorter lengths count as zero in the arrow-head code, which then uses a factor of 0 instead of
// dividing by them.
constexpr float kTiny = 1e-7f;
// Halos are at least this many device pixels wide.
constexpr float kHaloMinimumPixels = 7.0f;
// Symbols nested deeper than this (a library holding an instance of itself)
// contribute no further outlines.
constexpr int kSymbolDepthLimit = 32;
// Shared by the counting pass (OB_CountOutlineRecords) and the writing pass
// (OutlineWriter::Instance). Both must cut off at the same level, or the block would not match
// what is written.
int g_symbolDepth = 0;

// Counts one level of symbol nesting for as long as it lives. `ok` is taken before the increment,
// so with a limit of 32 the guards entered at depth 0 to 31 pass and the next one fails. The
// increment happens even on failure, because the destructor decrements unconditionally.
struct DepthGuard {
  bool ok;
  DepthGuard() : ok(g_symbolDepth < kSymbolDepthLimit) { ++g_symbolDepth; }
  ~DepthGuard() { --g_symbolDepth; }
};

// Applies x' = a x + c y + e and y' = b x + d y + f. A null transform leaves the coordinates as
// they are, which is how callers ask for untransformed sheet coordinates.
OB_Point Map(const UT_Transform* t, float x, float y, int32_t flags) {
  if (t == nullptr) return {x, y, flags};
  return {t->a * x + t->c * y + t->e, t->b * x + t->d * y + t->f, flags};
}

// A closed polygon record in one colour without edge, over borrowed points.
void SolidPolygon(HV_PolylineObject* out, OB_Point* points, int count, OB_ColorEntry* lineColour,
                  OB_ColorEntry* auxLineColour, int interior, OB_ColorEntry* fillColour,
                  OB_ColorEntry* auxFillColour) {
  // The list pointers are replaced without freeing what the record held, so a record that owns
  // lists must have them freed first, as OB_MakeArrowHeadHalo does.
  out->geometry.kind = OB_CLOSED_POLYGON;
  out->geometry.npoints = count;
  out->geometry.points = points;
  out->geometry.edgeFlags = nullptr;
  out->line.lineType = 1;
  out->line.lineWidth = 0.0f;
  out->line.capCode = 2;
  out->line.joinCode = 4;
  out->line.color = lineColour;
  out->line.auxColor = auxLineColour;
  out->fill.interiorStyle = interior;
  out->fill.color = fillColour;
  out->fill.auxColor = auxFillColour;
  out->fill.edgeVisibility = 0;
  // Comes last because the extent is worked out from the points set above.
  OB_UpdatePolylineExtent(out);
}

// A partly selected object counts as selected here; Arc is the one place that looks at the partial
// state on its own.
bool Selected(const OB_Object* object) {
  return (object->state & (OB_OBJECT_SELECTED | OB_OBJECT_PARTLY_SELECTED)) != 0;
}

// Collects the outline records of objects into a block counted beforehand.
class OutlineWriter {
 public:
  // Borrows the block. It must be zero-filled and hold `capacity` records, since skipped records
  // and failed allocations rely on npoints being 0 and the lists being null. The caller checks
  // failed() and overflow() after the walk and frees the whole block if either is set.
  OutlineWriter(DID_Context* ctx, OB_PolylineGeometry* records, int capacity)
      : ctx_(ctx), records_(records), capacity_(capacity) {}

  int written() const { return written_; }
  bool overflow() const { return overflow_; }
  bool failed() const { return failed_; }
  int error() const { return error_; }

  void Object(OB_Object* object, const UT_Transform* t);

 private:
  // The next record, or null (overflow noted) when the block is full.
  OB_PolylineGeometry* Next() {
    // Overflow does not stop the walk. Later requests get null too, and the caller discards the
    // block at the end.
    if (written_ >= capacity_) {
      overflow_ = true;
      return nullptr;
    }
    return &records_[written_++];
  }
  // The next record with room for `count` points; null on overflow or memory.
  OB_PolylineGeometry* Take(int count, int kind) {
    OB_PolylineGeometry* r = Next();
    if (r == nullptr) return nullptr;
    r->kind = kind;
    // A count of 0 still uses up a record, so an object with nothing to draw keeps the one record
    // counted for it.
    if (count <= 0) return r;
    r->points = static_cast<OB_Point*>(std::calloc(size_t(count), sizeof(OB_Point)));
    if (r->points == nullptr) {
      failed_ = true;
      return nullptr;
    }
    // Set only once the points exist, so loops over npoints never meet a null list.
    r->npoints = count;
    return r;
  }
  void Points(const OB_Point* points, int count, const UT_Transform* t, int kind, int forced);
  void Box(const float* box, const UT_Transform* t, int32_t flags);
  void Markers(OB_Object* object, const UT_Transform* t);
  void Arc(OB_Object* object, const UT_Transform* t);
  void Bezier(OB_Object* object, const UT_Transform* t);
  void Text(const HV_TextObject* text, const UT_Transform* t, int32_t flags);
  void Instance(OB_Object* object, const UT_Transform* t);

  DID_Context* ctx_;
  OB_PolylineGeometry* records_;
  int capacity_;
  int written_ = 0;
  bool overflow_ = false;
  bool failed_ = false;
  int error_ = 0;
};

// Points through t; `forced` -1 keeps each point's flags, else sets them.
void OutlineWriter::Points(const OB_Point* points, int count, const UT_Transform* t, int kind,
                           int forced) {
  // Null points ask for 0, which gives an empty record. The check below therefore has to test the
  // record's points as well as the record.
  OB_PolylineGeometry* r = Take(points != nullptr ? count : 0, kind);
  if (r == nullptr || r->points == nullptr) return;
  for (int i = 0; i < count; ++i)
    r->points[i] = Map(t, points[i].x, points[i].y, forced < 0 ? points[i].flags : forced);
}

void OutlineWriter::Box(const float* box, const UT_Transform* t, int32_t flags) {
  OB_PolylineGeometry* r = Take(5, OB_POLYLINE);
  if (r != nullptr && r->points != nullptr) OB_BoxToPoints(box, t, flags, r->points);
}

// Writes one small box per marker, centred on its point. The half size is 2 device pixels
// converted to sheet units for type 1, and 0.005 of the sheet's larger side for types 2 to 4: a
// 200 by 100 sheet gives 1, so a box 2 units wide. Without a sheet the half size is 0 and the box
// shrinks to the point.
void OutlineWriter::Markers(OB_Object* object, const UT_Transform* t) {
  auto* m = static_cast<HV_PolymarkerObject*>(OB_KindRecord(object));
  OB_Sheet* sheet = OB_OwnerSheetOfRecord(object);
  float dot = 0.0f;
  if (sheet != nullptr) OB_DeviceLengthToSheet(sheet, &dot, 2.0f);
  float larger = 0.0f;
  if (sheet != nullptr) {
    larger = std::max(sheet->extent[2] - sheet->extent[0], sheet->extent[3] - sheet->extent[1]);
  }
  const int32_t flags = Selected(object) ? OB_POINT_SELECTED : 0;
  for (int i = 0; i < m->npoints && m->points != nullptr; ++i) {
    float half;
    switch (m->marker.markerType) {
      case 1:
        half = dot;
        break;
      case 2:
      case 3:
      case 4:
        half = 0.005f * larger;
        break;
      default:
        // Nothing is taken for the remaining markers. Records are filled without gaps, so the next
        // object continues right here and the unused ones end up at the tail of the block.
        return;  // the records planned for the rest stay empty
    }
    const OB_Point& p = m->points[i];
    const float box[4] = {p.x - half, p.y - half, p.x + half, p.y + half};
    Box(box, t, flags);
  }
}

void OutlineWriter::Arc(OB_Object* object, const UT_Transform* t) {
  auto& g = static_cast<HV_ArcObject*>(OB_KindRecord(object))->geometry;
  const bool partly = (object->state & OB_OBJECT_PARTLY_SELECTED) != 0;
  const bool startOn = (g.start.flags & OB_POINT_SELECTED) != 0;
  const bool endOn = (g.end.flags & OB_POINT_SELECTED) != 0;
  // With exactly one end selected and the centre not, the outline is just the line from that end
  // to the centre, with only the end flagged. All other cases get the full curve.
  if (partly && (g.centre.flags & OB_POINT_SELECTED) == 0 && startOn != endOn) {
    const OB_Point& from = startOn ? g.start : g.end;
    OB_PolylineGeometry* r = Take(2, OB_POLYLINE);
    if (r == nullptr || r->points == nullptr) return;
    r->points[0] = Map(t, from.x, from.y, OB_POINT_SELECTED);
    r->points[1] = Map(t, g.centre.x, g.centre.y, 0);
    return;
  }
  UT_Point points[DID_ARC_POINTS_MAX];
  int n = 0;
  // The start and end are passed as offsets from the centre, not as sheet positions.
  const UT_Point start{g.start.x - g.centre.x, g.start.y - g.centre.y};
  const UT_Point end{g.end.x - g.centre.x, g.end.y - g.centre.y};
  const float tolerance = 14.0f * std::max(g.radius1, g.radius2);
  if (!DID_TessellateArc({g.centre.x, g.centre.y}, g.radius1, g.radius2, &start, &end, g.rotation,
                         g.closure, tolerance, points, &n, t) ||
      n < 2) {
    // A failed or degenerate arc still uses its counted record, left without points; it is not an
    // error.
    Take(0, OB_POLYLINE);
    return;
  }
  OB_PolylineGeometry* r = Take(n, OB_POLYLINE);
  if (r == nullptr || r->points == nullptr) return;
  const int32_t flags = Selected(object) ? OB_POINT_SELECTED : 0;
  // The transform was already handed to the tessellation, so these points must not go through Map
  // again.
  for (int i = 0; i < n; ++i) r->points[i] = {points[i].x, points[i].y, flags};
}

// Flattens the cubics one by one and joins the results into a single polyline record. A cubic that
// cannot be flattened is skipped, and when none yields points the record stays empty.
void OutlineWriter::Bezier(OB_Object* object, const UT_Transform* t) {
  auto* curve = static_cast<HV_BezierObject*>(OB_KindRecord(object));
  const DID_Cubic* cubics = nullptr;
  int ncubics = 0;
  std::vector<OB_Point> out;
  if (DID_BezierSegmentsToCubics(curve, &cubics, &ncubics)) {
    // The cubic buffer is overwritten by no flattening call, but copy it so
    // that the walk does not depend on it.
    std::vector<DID_Cubic> all(cubics, cubics + ncubics);
    const bool continuous = curve->continuity == OB_BEZIER_CONTINUOUS;
    for (int i = 0; i < ncubics; ++i) {
      // Cubic i joins anchors i and i + 1 in a continuous curve, but has its own pair 2i and 2i +
      // 1 otherwise. For i = 2 that is anchors 2 and 3, or 4 and 5.
      const int first = continuous ? i : 2 * i;
      const int last = first + 1;
      int32_t flags = 0;
      // One selected anchor at either end marks every point of this piece as selected.
      if (first < curve->nanchors) flags |= curve->anchors[first].anchor.flags & OB_POINT_SELECTED;
      if (last < curve->nanchors) flags |= curve->anchors[last].anchor.flags & OB_POINT_SELECTED;
      const UT_Point* pts = nullptr;
      int n = 0, line = 0;
      if (!DID_FlattenBeziers(&all[size_t(i)], 0.0f, t, &pts, &n, &line)) continue;
      for (int k = 0; k < n; ++k) {
        // Drops a first point equal to the last one stored, so a joint appears once and keeps the
        // flags of the earlier piece. Pieces that do not touch keep both points.
        if (!out.empty() && k == 0 && out.back().x == pts[0].x && out.back().y == pts[0].y)
          continue;
        out.push_back({pts[k].x, pts[k].y, flags});
      }
    }
  }
  OB_PolylineGeometry* r = Take(static_cast<int>(out.size()), OB_POLYLINE);
  if (r != nullptr && r->points != nullptr)
    std::memcpy(r->points, out.data(), out.size() * sizeof(OB_Point));
}

// Writes one record per glyph outline, line by line. The counting pass allowed one record per
// character; surplus records stay empty, while more glyph outlines than that overflow the block.
void OutlineWriter::Text(const HV_TextObject* text, const UT_Transform* t, int32_t flags) {
  if (text->content.text == nullptr || text->content.text[0] == 0) return;
  // Group-property references show their current value.
  HV_TextObject resolved = *text;
  uint16_t* replaced = nullptr;
  if (text->group != nullptr) {
    OB_PropertyReference request{text->content.text, text->group, nullptr, &replaced};
    // `resolved` is a shallow copy that now points into `replaced`, which must therefore live
    // until the lines have been handled.
    if (OB_ReplacePropertyReference(&request) == 0 && replaced != nullptr)
      resolved.content.text = replaced;
  }
  HV_TextObject* lines = nullptr;
  int nlines = 0;
  if (ctx_ != nullptr && OB_SplitTextLines(nullptr, &resolved, &lines, &nlines)) {
    for (int i = 0; i < nlines; ++i) {
      // A successful split may leave `lines` null, in which case the resolved text itself serves
      // as the line.
      const HV_TextObject* line = lines != nullptr ? &lines[i] : &resolved;
      OB_PolylineGeometry* glyphs = nullptr;
      int count = 0;
      if (!OB_GetTextOutlines(ctx_, line, t, &glyphs, &count)) continue;
      for (int k = 0; k < count; ++k) {
        OB_PolylineGeometry* r = Next();
        if (r == nullptr) {
          // Without a record to take them over, the glyph's lists must be freed here. The loop
          // goes on so that the remaining glyphs are freed as well.
          OB_FreePolylineGeometry(&glyphs[k], OB_POLYLINE_ALL_MASK, 0);
          continue;
        }
        *r = glyphs[k];
        // The record has just taken over the glyph's lists, so only the glyph array itself is
        // freed after the loop.
        r->kind = OB_POLYLINE;
        for (int p = 0; p < r->npoints; ++p) r->points[p].flags = flags;
      }
      std::free(glyphs);
    }
    if (lines != nullptr) OB_FreeTextLines(lines, nlines);
  }
  std::free(replaced);
}

// Writes the outlines of the symbol's objects through the instance matrix followed by `t`. It
// calls Object for each member, which may lead back here for nested instances.
void OutlineWriter::Instance(OB_Object* object, const UT_Transform* t) {
  auto* instance = static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(object));
  OB_Sheet* symbol = instance->symbol;
  if (symbol == nullptr) {
    failed_ = true;
    error_ = OB_ERR_BAD_OBJECT;
    return;
  }
  if (OB_IsPlaceholderSheet(symbol)) {
    // The extent already lies where the instance matrix put it: only the
    // sheet placement remains to be applied.
    Box(instance->extent, t, OB_POINT_SELECTED);
    return;
  }
  DepthGuard depth;
  // Writes nothing, just as OB_CountOutlineRecords counts 0 at the same depth.
  if (!depth.ok) return;
  UT_Transform m;
  OB_SymbolInstanceMatrix(instance, &m);
  // Members go through the instance matrix first and the outer transform second; swapping them
  // would misplace nested symbols.
  const UT_Transform combined = t != nullptr ? OB_ThenTransform(m, *t) : m;
  const int before = written_;
  for (OB_ListLink* l = symbol->objects.head; l != nullptr; l = l->next) {
    void* member = OB_RecordOfLink(l);
    if (OB_IsGraphicKind(OB_RecordKind(member))) Object(static_cast<OB_Object*>(member), &combined);
    if (failed_) return;
  }
  // Overrides the members' own flags on everything written since `before`: all points of an
  // instance count as selected, whatever the state of the objects in the symbol.
  for (int i = before; i < written_; ++i)
    for (int p = 0; p < records_[i].npoints; ++p) records_[i].points[p].flags = OB_POINT_SELECTED;
}

// Dispatches on the kind. Each case must write no more records than OB_CountOutlineRecords counts
// for that kind, so the two switches have to be changed together. After a failure each further
// call returns at once, which lets callers keep looping.
void OutlineWriter::Object(OB_Object* object, const UT_Transform* t) {
  if (object == nullptr || failed_) return;
  void* record = OB_KindRecord(object);
  if (record == nullptr) return;
  const int32_t boxFlags = Selected(object) ? OB_POINT_SELECTED : 0;
  switch (object->kind) {
    case OB_KIND_POLYLINE: {
      auto& g = static_cast<HV_PolylineObject*>(record)->geometry;
      Points(g.points, g.npoints, t, g.kind, -1);
      break;
    }
    case OB_KIND_REGULAR_POLYGON: {
      auto& g = static_cast<HV_PolygonObject*>(record)->geometry;
      // The vertex list holds the closing point too, hence sides + 1: a hexagon gives 7 points.
      Points(g.vertices, g.vertices != nullptr ? g.sides + 1 : 0, t, OB_POLYLINE, -1);
      break;
    }
    case OB_KIND_CELL_ARRAY:
      Box(static_cast<HV_CellArrayObject*>(record)->extent, t, boxFlags);
      break;
    case OB_KIND_TILE_ARRAY:
      Box(static_cast<HV_TileArrayObject*>(record)->extent, t, boxFlags);
      break;
    case OB_KIND_POLYMARKER:
      Markers(object, t);
      break;
    case OB_KIND_ARC:
      Arc(object, t);
      break;
    case OB_KIND_BEZIER:
      Bezier(object, t);
      break;
    case OB_KIND_TEXT:
      Text(static_cast<HV_TextObject*>(record), t, boxFlags);
      break;
    case OB_KIND_CALLOUT: {
      auto* c = static_cast<HV_CalloutObject*>(record);
      Points(c->leader.points, c->leader.npoints, t, OB_POLYLINE, -1);
      // Wraps the callout's text fields in a temporary text object so that Text can be reused. The
      // fields are only borrowed, so nothing of it is freed here.
      HV_TextObject text{};
      text.content = c->content;
      text.attributes = c->text;
      text.group = c->group;
      std::memcpy(text.extent, c->extent, sizeof text.extent);
      // The callout's text follows the flag of its own location point, not the object's selection
      // state, so leader and text can differ.
      Text(&text, t, c->content.location.flags & OB_POINT_SELECTED);
      break;
    }
    case OB_KIND_SYMBOL_INSTANCE:
      Instance(object, t);
      break;
    default:
      break;
  }
}

void FreeRecords(OB_PolylineGeometry* records, int count) {
  OB_FreePolylineArray(records, count);
}

}  // namespace

// For points (0, 0), (3, 0), (3, 4) and distance 5, the first segment brings the sum to 3. The
// second has length 4, so f = (5 - 3) / 4 = 0.5, giving (3, 2) and index 1.
int OB_PointAlongPolyline(const OB_Point* points, int count, float distance, int, OB_Point* out) {
  if (out == nullptr) return 0;
  *out = OB_Point{};
  if (points == nullptr || count < 1) return 0;
  *out = {points[0].x, points[0].y, 0};
  double sum = 0.0;
  for (int i = 0; i + 1 < count; ++i) {
    const double dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
    const double length = std::hypot(dx, dy);
    // The comparison is strict. A distance that ends on an inner vertex gives the start of the
    // next segment, and one equal to the whole length runs out of the loop and gives the first
    // point. The length test keeps a zero-length segment out of the division.
    if (sum + length > distance && length > 0.0) {
      const double f = (distance - sum) / length;
      *out = {static_cast<float>(points[i].x + f * dx), static_cast<float>(points[i].y + f * dy),
              0};
      return i;
    }
    sum += length;
  }
  return 0;
}

// For a line from (0, 0) to (20, 0) and length 8, b is (8, 0), k is 1 and q is 0.25, so the barbs
// are (8, 2) and (8, -2). Each output may be null.
void OB_MakeArrowHead(OB_Point* tip, OB_Point* barb1, OB_Point* barb2, OB_Point* base,
                      const OB_Point* points, int count, float length) {
  OB_Point b{};
  OB_PointAlongPolyline(points, count, length, 1, &b);
  const OB_Point p0 = points != nullptr && count > 0 ? points[0] : OB_Point{};
  const float dx = b.x - p0.x, dy = b.y - p0.y;
  const float d = std::hypot(dx, dy);
  // Where the polyline bends before `length`, b lies closer to the tip in a straight line. Scaling
  // by length / d still puts the barbs at the full length. If b falls on the tip, k is 0 and the
  // barbs collapse onto it.
  const float k = d >= kTiny ? length / d : 0.0f;
  const float q = k / 4.0f;
  if (tip) *tip = {p0.x, p0.y, 0};
  if (barb1) *barb1 = {p0.x + k * dx - q * dy, p0.y + k * dy + q * dx, 0};
  if (barb2) *barb2 = {p0.x + k * dx + q * dy, p0.y + k * dy - q * dx, 0};
  // The base is the point on the polyline itself, so that the shortened leader starts on its old
  // course. On a bent leader it need not lie midway between the barbs.
  if (base) *base = {b.x, b.y, 0};
}

// `head` must have room for four points. A character height of 11 gives a head about 10 long;
// without a text the length is 0 and the head collapses onto the tip.
int OB_MakeCalloutArrowHead(const HV_PolylineObject* leader, const HV_TextObject* text,
                            OB_Point* head, OB_Point* leaderStart) {
  const float length = OB_ARROW_LENGTH_FACTOR * (text != nullptr ? text->attributes.height : 0.0f);
  OB_MakeArrowHead(&head[0], &head[1], &head[2], leaderStart, leader->geometry.points,
                   leader->geometry.npoints, length);
  head[3] = head[0];
  return 0;
}

// The barbs move along the line that joins them. With barbs 4 apart and a halo width of 2, e is 1
// / 4 and each barb moves by 1. `head` is changed in place, so any record that already borrows
// these points sees the wider head too.
int OB_MakeArrowHeadHalo(OB_Sheet*, OB_Point* head, HV_PolylineObject* halo) {
  OB_Point& q1 = head[1];
  OB_Point& q2 = head[2];
  const float dx = q2.x - q1.x, dy = q2.y - q1.y;
  const float across = std::hypot(dx, dy);
  // The line width must be read here, since SolidPolygon sets it to 0 below.
  const float e = across >= kTiny ? (halo->line.lineWidth / 2.0f) / across : 0.0f;
  q1.x -= e * dx;
  q1.y -= e * dy;
  q2.x += e * dx;
  q2.y += e * dy;
  // Has to come before SolidPolygon, which overwrites the pointers and would leak the record's own
  // lists.
  OB_FreePolylineGeometry(&halo->geometry, OB_POLYLINE_POINTS_MASK | OB_POLYLINE_EDGES_MASK, 0);
  SolidPolygon(halo, head, 4, halo->line.color, halo->line.auxColor, 2, halo->fill.color,
               halo->fill.auxColor);
  return 0;
}

int OB_MakeArrowHeadPolygon(OB_Point* head, OB_ColorEntry* colour, HV_PolylineObject* out) {
  // Whatever lists `out` held are overwritten, not freed, and `head` must outlive the record's
  // use.
  SolidPolygon(out, head, 4, colour, colour, 2, colour, colour);
  return 0;
}

int OB_MakeHaloPolyline(const OB_HaloRequest* r) {
  OB_SetLastError(0);
  if (r == nullptr || r->leader == nullptr || r->out == nullptr || r->line == nullptr)
    return OB_Fail(OB_ERR_NULL_ARGUMENT);
  HV_PolylineObject* out = r->out;
  *out = HV_PolylineObject{};
  if (!OB_CopyPolylineGeometry(&out->geometry, &r->leader->geometry, OB_POLYLINE_ALL_MASK)) {
    // A failed copy may have allocated some of the lists. Freeing them and zeroing the record
    // leaves the caller with nothing to clean up.
    OB_FreePolylineGeometry(&out->geometry, OB_POLYLINE_ALL_MASK, 0);
    *out = HV_PolylineObject{};
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  out->line = *r->line;
  out->fill = r->leader->fill;
  out->group = r->leader->group;
  out->line.color = r->haloColour;
  out->fill.color = r->haloColour;
  out->fill.edgeVisibility = 1;
  const float width = r->line->lineWidth;
  // In device pixels, a width of 1 gives max(3, 7) = 7 and a width of 4 gives 12.
  if (r->line->widthMode == 1) {
    // A width in device pixels stays in device pixels.
    out->line.lineWidth = std::max(3.0f * width, kHaloMinimumPixels);
  } else {
    float pixels = 0.0f;
    if (r->sheet != nullptr) OB_SheetLengthToDevice(r->sheet, &pixels, 3.0f * width);
    // The tripled width is kept if it is wide enough on the device, else 7 pixels are converted
    // back to sheet units. At 10 pixels per unit, a width of 0.5 stays at 1.5 units (15 pixels),
    // while 0.1 would give 3 pixels and becomes 0.7 units. Without a sheet the width ends up 0.
    if (pixels >= kHaloMinimumPixels) {
      out->line.lineWidth = 3.0f * width;
    } else {
      float sheetUnits = 0.0f;
      if (r->sheet != nullptr) OB_DeviceLengthToSheet(r->sheet, &sheetUnits, kHaloMinimumPixels);
      out->line.lineWidth = sheetUnits;
    }
  }
  OB_UpdatePolylineExtent(out);
  OB_SetLastError(0);
  return 0;
}

// Only zeroes the record: lists it owns must be freed beforehand. The result is 1 even for a null
// record and does not signal a failure here.
int OB_ClearPolylineRecord(void*, HV_PolylineObject* record) {
  if (record != nullptr) *record = HV_PolylineObject{};
  return 1;
}

int OB_MakeTextBoxPolygon(OB_ColorEntry* colour, int haloMode, float margin,
                          const HV_TextObject* text, HV_PolylineObject* out) {
  // The margin is ignored in every mode but 2. In mode 2, an extent of 10, 20, 50, 30 with margin
  // 2 becomes 8, 18, 52, 32.
  const float m = haloMode == 2 ? margin : 0.0f;
  const float box[4] = {text->extent[0] - m, text->extent[1] - m, text->extent[2] + m,
                        text->extent[3] + m};
  // One buffer serves every call, so two such records alive together would both show the latest
  // box.
  OB_Point* points = OB_GetDrawingState()->textBoxPoints;
  OB_BoxToPoints(box, nullptr, 0, points);
  *out = HV_PolylineObject{};
  SolidPolygon(out, points, 5, colour, colour, 7, colour, colour);
  return 0;
}

int OB_FlattenBezierInSheet(OB_BezierSheetRequest* r) {
  OB_SetLastError(0);
  if (r == nullptr) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  // Cleared before the object is checked, so a rejected request does not show results of an
  // earlier use.
  r->xy = nullptr;
  r->count = 0;
  if (r->object == nullptr) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (r->object->kind != OB_KIND_BEZIER) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_Sheet* sheet = OB_OwnerSheetOfRecord(r->object);
  if (sheet == nullptr) return OB_Fail(OB_ERR_BAD_OBJECT);
  const UT_Transform t = OB_SheetPlacement(sheet);
  auto* curve = static_cast<HV_BezierObject*>(OB_KindRecord(r->object));
  if (!OB_FlattenBezier(curve, &t, 0.0f, &r->xy, &r->count)) return OB_Fail(OB_ERR_NO_MEMORY);
  return 0;
}

// Scales first, then shifts: with scale 2 and offsets 10 and 5, the point (3, 4) maps to (16, 13).
UT_Transform OB_SheetPlacement(const OB_Sheet* sheet) {
  const float s = sheet->properties.scale;
  return {s, 0.0f, 0.0f, s, sheet->properties.xOffset, sheet->properties.yOffset};
}

UT_Transform OB_ThenTransform(const UT_Transform& first, const UT_Transform& second) {
  // The arguments are swapped on purpose: UT_ComposeTransforms takes the map that is applied last
  // as its first argument.
  return UT_ComposeTransforms(second, first);
}

// `out` must hold five points. The corners are mapped one by one, so a rotating transform gives a
// turned box and not its upright bounds. The last point is a copy of the first, which closes the
// outline exactly.
void OB_BoxToPoints(const float* box, const UT_Transform* t, int32_t flags, OB_Point* out) {
  const float x1 = box[0], y1 = box[1], x2 = box[2], y2 = box[3];
  out[0] = Map(t, x1, y1, flags);
  out[1] = Map(t, x1, y2, flags);
  out[2] = Map(t, x2, y2, flags);
  out[3] = Map(t, x2, y1, flags);
  out[4] = out[0];
}

// Counts 16-bit units up to the terminating zero. If the reference cannot be replaced, the text is
// counted as it stands.
int OB_CountTextCharacters(const uint16_t* text, OB_Group* group) {
  if (text == nullptr) return 0;
  uint16_t* replaced = nullptr;
  if (group != nullptr) {
    OB_PropertyReference request{text, group, nullptr, &replaced};
    if (OB_ReplacePropertyReference(&request) == 0 && replaced != nullptr) text = replaced;
  }
  int n = 0;
  while (text[n] != 0) ++n;
  // Freed only after the count, because `text` may point into it.
  std::free(replaced);
  return n;
}

// Sizes the block that OutlineWriter fills. Counting too few makes the whole request fail by
// overflow, counting too many merely leaves empty records at the end. A symbol instance adds up
// its members: a polyline and a three-character text give 1 + 3 = 4.
int OB_CountOutlineRecords(OB_Object* object) {
  void* record = OB_KindRecord(object);
  if (record == nullptr) return 0;
  switch (object->kind) {
    case OB_KIND_CALLOUT: {
      auto* c = static_cast<HV_CalloutObject*>(record);
      return 1 + OB_CountTextCharacters(c->content.text, c->group);
    }
    case OB_KIND_CELL_ARRAY:
    case OB_KIND_ARC:
    case OB_KIND_POLYLINE:
    case OB_KIND_TILE_ARRAY:
    case OB_KIND_REGULAR_POLYGON:
    case OB_KIND_BEZIER:
      return 1;
    case OB_KIND_POLYMARKER:
      return std::max(0, static_cast<HV_PolymarkerObject*>(record)->npoints);
    case OB_KIND_TEXT: {
      auto* t = static_cast<HV_TextObject*>(record);
      return OB_CountTextCharacters(t->content.text, t->group);
    }
    case OB_KIND_SYMBOL_INSTANCE: {
      OB_Sheet* symbol = static_cast<HV_SymbolInstanceObject*>(record)->symbol;
      if (symbol == nullptr) return 0;
      if (OB_IsPlaceholderSheet(symbol)) return 1;
      // Ends the recursion for a symbol that contains itself, at the same depth as the writer.
      DepthGuard depth;
      if (!depth.ok) return 0;
      int n = 0;
      for (OB_ListLink* l = symbol->objects.head; l != nullptr; l = l->next) {
        void* member = OB_RecordOfLink(l);
        if (OB_IsGraphicKind(OB_RecordKind(member)))
          n += OB_CountOutlineRecords(static_cast<OB_Object*>(member));
      }
      return n;
    }
    default:
      return 0;
  }
}

// Works in two passes: count the records of all objects, allocate one zeroed block, then let an
// OutlineWriter fill it. Outputs are set only on full success, so a failure never hands out a
// partial block.
int OB_GetObjectOutlines(DID_Context* context, OB_Object** objects, int count,
                         OB_PolylineGeometry** records, int* recordCount, int placed) {
  OB_SetLastError(0);
  if (records) *records = nullptr;
  if (recordCount) *recordCount = 0;
  if (records == nullptr || recordCount == nullptr) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (objects == nullptr || count <= 0) return 0;
  OB_Sheet* sheet = OB_OwnerSheetOfRecord(objects[0]);
  if (sheet == nullptr) return OB_Fail(OB_ERR_BAD_OBJECT);
  // Summed in 64 bits, so that the size check below sees the true total before it is narrowed to
  // int.
  int64_t total = 0;
  for (int i = 0; i < count; ++i) total += OB_CountOutlineRecords(objects[i]);
  if (total == 0) return 0;
  if (total > INT32_MAX / int64_t(sizeof(OB_PolylineGeometry))) return OB_Fail(OB_ERR_NO_MEMORY);
  auto* block =
      static_cast<OB_PolylineGeometry*>(std::calloc(size_t(total), sizeof(OB_PolylineGeometry)));
  if (block == nullptr) return OB_Fail(OB_ERR_NO_MEMORY);
  const UT_Transform placement = OB_SheetPlacement(sheet);
  OutlineWriter writer(context, block, static_cast<int>(total));
  for (int i = 0; i < count && !writer.failed(); ++i)
    writer.Object(objects[i], placed ? &placement : nullptr);
  if (writer.failed() || writer.overflow()) {
    // Frees by the full total, not by written(): untouched records are zeroed and hold no lists.
    FreeRecords(block, static_cast<int>(total));
    return OB_Fail(writer.error() != 0 ? writer.error() : OB_ERR_NO_MEMORY);
  }
  *records = block;
  *recordCount = static_cast<int>(total);
  return 0;
}

int OB_GetSheetOutlines(OB_SheetOutlineRequest* r) {
  OB_SetLastError(0);
  if (r == nullptr) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  r->records = nullptr;
  r->count = 0;
  if (r->sheet == nullptr) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(r->sheet) != OB_KIND_SHEET) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_Sheet* sheet = r->sheet;
  const UT_Transform placement = OB_SheetPlacement(sheet);
  if (OB_IsPlaceholderSheet(sheet)) {
    auto* block = static_cast<OB_PolylineGeometry*>(std::calloc(1, sizeof(OB_PolylineGeometry)));
    OB_Point* points = static_cast<OB_Point*>(std::calloc(5, sizeof(OB_Point)));
    if (block == nullptr || points == nullptr) {
      std::free(block);
      std::free(points);
      return OB_Fail(OB_ERR_NO_MEMORY);
    }
    // The stored extent may be out of date, so it has to be renewed before the box is built from
    // it.
    if (sheet->flags & OB_SHEET_EXTENT_DIRTY) OB_RecomputeSheetExtent(sheet);
    OB_BoxToPoints(sheet->extent, &placement, 0, points);
    *block = {OB_CLOSED_POLYGON, 5, points, nullptr};
    r->records = block;
    r->count = 1;
    return 0;
  }
  void** objects = nullptr;
  int n = 0;
  if (OB_ListObjects(sheet, &objects, &n) != 0) return OB_Fail(OB_ERR_NO_MEMORY);
  std::vector<OB_Object*> graphic;
  for (int i = 0; i < n; ++i)
    if (OB_IsGraphicKind(OB_RecordKind(objects[i])))
      graphic.push_back(static_cast<OB_Object*>(objects[i]));
  // Only the array of pointers is freed; the objects are still used through `graphic`.
  std::free(objects);
  if (graphic.empty()) return 0;
  int64_t total = 0;
  for (OB_Object* o : graphic) total += OB_CountOutlineRecords(o);
  if (total == 0) return 0;
  auto* block =
      static_cast<OB_PolylineGeometry*>(std::calloc(size_t(total), sizeof(OB_PolylineGeometry)));
  if (block == nullptr) return OB_Fail(OB_ERR_NO_MEMORY);
  OutlineWriter writer(r->context, block, static_cast<int>(total));
  // No check for failure is needed in the loop, because Object returns at once after one.
  for (OB_Object* o : graphic) writer.Object(o, &placement);
  if (writer.failed() || writer.overflow()) {
    FreeRecords(block, static_cast<int>(total));
    return OB_Fail(writer.error() != 0 ? writer.error() : OB_ERR_NO_MEMORY);
  }
  r->records = block;
  // This is the counted total, which can exceed the number of records written, so users must
  // expect records without points at the end.
  r->count = static_cast<int>(total);
  return 0;
}

// `count` must be the count handed out with the block, or the lists of the records beyond it leak.
// The lists go first, since their pointers live in the block.
int OB_FreePolylineArray(OB_PolylineGeometry* records, int count) {
  if (records == nullptr) return 0;
  for (int i = 0; i < count; ++i) OB_FreePolylineGeometry(&records[i], OB_POLYLINE_ALL_MASK, 0);
  std::free(records);
  return 0;
}
