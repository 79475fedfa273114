// Copy and free routines of the vector kind records (text, callout,
// polyline, polymarker, arc, regular polygon, symbol instance, Bezier), and
// the small geometric conversions they share.
#include "model/ob_kinds.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/ut_string.h"
#include "model/ob_app.h"

namespace {

// Replaces *dst by a copy of `count` elements of `src` (null for a null
// source or no elements); the old list is freed. False when memory runs out.
template <typename T>
bool ReplaceList(T** dst, const T* src, int64_t count) {
  // Freed before the copy is made, so `src` must not be the list *dst names. The memcpy below
  // suits only element types that own nothing.
  std::free(*dst);
  *dst = nullptr;
  if (!src || count <= 0) return true;
  if (static_cast<uint64_t>(count) > SIZE_MAX / sizeof(T)) return false;
  *dst = static_cast<T*>(std::malloc(static_cast<size_t>(count) * sizeof(T)));
  if (!*dst) return false;
  std::memcpy(*dst, src, static_cast<size_t>(count) * sizeof(T));
  return true;
}

// Duplicates before freeing, the reverse of ReplaceList: when memory runs out *dst keeps its old
// text, and `src` may even be the same string. A null source clears *dst and succeeds.
bool ReplaceWide(uint16_t** dst, const uint16_t* src) {
  uint16_t* copy = nullptr;
  if (src) {
    copy = UT_WStrDup(src);
    if (!copy) return false;
  }
  OB_FreeTextString(*dst);
  *dst = copy;
  return true;
}

// The group pointer is shared with the source, not duplicated. The record copies call this last,
// so one that fails earlier leaves the extent and group of dst alone.
void CopyExtentAndGroup(float* dstExtent, OB_Group** dstGroup, const float* srcExtent,
                        OB_Group* srcGroup, unsigned mask) {
  if (mask & OB_REC_EXTENT) std::memcpy(dstExtent, srcExtent, 4 * sizeof(float));
  if (mask & OB_REC_GROUP) *dstGroup = srcGroup;
}

}  // namespace

// ---- text ------------------------------------------------------------------

uint16_t* OB_NewTextString(size_t units) {
  // Adds one unit for the terminator: 5 units take (5 + 1) * 2 = 12 bytes. The largest count
  // accepted is SIZE_MAX / 2 - 1, for which the byte size still fits in size_t.
  if (units >= SIZE_MAX / sizeof(uint16_t)) return nullptr;
  return static_cast<uint16_t*>(OB_NewCarvedBlock((units + 1) * sizeof(uint16_t)));
}

// Text strings come from carved blocks, so they are released here and not with std::free.
void OB_FreeTextString(uint16_t* text) {
  OB_FreeCarvedBlock(text);
}

int OB_CopyTextContent(OB_TextContent* dst, const OB_TextContent* src, unsigned mask) {
  if (!dst || !src) return 0;
  // The text is the only part that can fail and goes first; after a failure the content is
  // unchanged.
  if ((mask & OB_CONTENT_TEXT) && !ReplaceWide(&dst->text, src->text)) return 0;
  if (mask & OB_CONTENT_LOCATION) dst->location = src->location;
  if (mask & OB_CONTENT_FIRST_SET) dst->firstSetIndex = src->firstSetIndex;
  if (mask & OB_CONTENT_SECOND_SET) dst->secondSetIndex = src->secondSetIndex;
  return 1;
}

// The pointer is nulled so that a content embedded in a record can be freed again or refilled
// without touching the old string.
void OB_FreeTextContent(OB_TextContent* content, unsigned mask, int freeBlock) {
  if (!content) return;
  if (mask & OB_CONTENT_TEXT) {
    OB_FreeTextString(content->text);
    content->text = nullptr;
  }
  if (freeBlock) std::free(content);
}

// The first part that fails ends the copy. Parts already copied keep their new values, so after a
// 0 dst may mix old and new and still has to be freed.
int OB_CopyTextRecord(HV_TextObject* dst, const HV_TextObject* src, unsigned mask) {
  if (!dst || !src) return 0;
  if ((mask & OB_REC_GEOMETRY) && !OB_CopyTextContent(&dst->content, &src->content, OB_CONTENT_ALL))
    return 0;
  if ((mask & OB_REC_TEXT) &&
      !OB_CopyTextAttributes(&dst->attributes, &src->attributes, OB_TEXT_ALL))
    return 0;
  CopyExtentAndGroup(dst->extent, &dst->group, src->extent, src->group, mask);
  return 1;
}

// Content and attributes are members of the record, hence the 0 passed for their blocks; only the
// record itself is a block for std::free, and it goes last, after the members have been read.
void OB_FreeTextRecord(HV_TextObject* record, unsigned mask, int freeBlock) {
  if (!record) return;
  if (mask & OB_REC_GEOMETRY) OB_FreeTextContent(&record->content, OB_CONTENT_ALL, 0);
  if (mask & OB_REC_TEXT) OB_FreeTextAttributes(&record->attributes, OB_TEXT_ALL, 0);
  if (freeBlock) std::free(record);
}

// ---- callout ---------------------------------------------------------------

int OB_CopyCalloutGeometry(HV_CalloutObject* dst, const HV_CalloutObject* src, unsigned mask) {
  // Works on the whole record, because leader, content and name lie directly in it.
  // OB_CopyCalloutRecord calls it with all its bits and then adds the attributes.
  if (!dst || !src) return 0;
  if ((mask & OB_CALLOUT_GEOMETRY_LEADER) &&
      !OB_CopyPolylineGeometry(&dst->leader, &src->leader, OB_POLYLINE_ALL_MASK))
    return 0;
  if ((mask & OB_CALLOUT_GEOMETRY_CONTENT) &&
      !OB_CopyTextContent(&dst->content, &src->content, OB_CONTENT_ALL))
    return 0;
  if ((mask & OB_CALLOUT_GEOMETRY_NAME) && !UT_StrReplace(&dst->name, src->name)) return 0;
  return 1;
}

// Here freeBlock frees the entire record, not a separate geometry block. The line, text and
// callout attributes must therefore be freed before it is passed.
void OB_FreeCalloutGeometry(HV_CalloutObject* record, unsigned mask, int freeBlock) {
  if (!record) return;
  if (mask & OB_CALLOUT_GEOMETRY_LEADER)
    OB_FreePolylineGeometry(&record->leader, OB_POLYLINE_ALL_MASK, 0);
  if (mask & OB_CALLOUT_GEOMETRY_CONTENT) OB_FreeTextContent(&record->content, OB_CONTENT_ALL, 0);
  if (mask & OB_CALLOUT_GEOMETRY_NAME) {
    // The name is a plain heap string, unlike the content's text, which needs OB_FreeTextString.
    std::free(record->name);
    record->name = nullptr;
  }
  if (freeBlock) std::free(record);
}

int OB_CopyCalloutRecord(HV_CalloutObject* dst, const HV_CalloutObject* src, unsigned mask) {
  if (!dst || !src) return 0;
  if ((mask & OB_REC_GEOMETRY) && !OB_CopyCalloutGeometry(dst, src, OB_CALLOUT_GEOMETRY_ALL))
    return 0;
  if ((mask & OB_REC_LINE) && !OB_CopyLineAttributes(&dst->line, &src->line, OB_LINE_ALL)) return 0;
  if ((mask & OB_REC_TEXT) && !OB_CopyTextAttributes(&dst->text, &src->text, OB_TEXT_ALL)) return 0;
  if ((mask & OB_REC_CALLOUT) &&
      !OB_CopyCalloutAttributes(&dst->callout, &src->callout, OB_CALLOUT_ALL))
    return 0;
  CopyExtentAndGroup(dst->extent, &dst->group, src->extent, src->group, mask);
  return 1;
}

void OB_FreeCalloutRecord(HV_CalloutObject* record, unsigned mask, int freeBlock) {
  if (!record) return;
  // Called with 0 because the attributes below still have to be read from the record.
  if (mask & OB_REC_GEOMETRY) OB_FreeCalloutGeometry(record, OB_CALLOUT_GEOMETRY_ALL, 0);
  if (mask & OB_REC_LINE) OB_FreeLineAttributes(&record->line, OB_LINE_ALL, 0);
  if (mask & OB_REC_TEXT) OB_FreeTextAttributes(&record->text, OB_TEXT_ALL, 0);
  if (mask & OB_REC_CALLOUT) OB_FreeCalloutAttributes(&record->callout, OB_CALLOUT_ALL, 0);
  if (freeBlock) std::free(record);
}

// ---- polyline --------------------------------------------------------------

int OB_CopyPolylineRecord(HV_PolylineObject* dst, const HV_PolylineObject* src, unsigned mask) {
  // Lists and attributes are copied part by part, stopping at the first failure; a return of 0
  // does not restore what dst held before.
  if (!dst || !src) return 0;
  if ((mask & OB_REC_GEOMETRY) &&
      !OB_CopyPolylineGeometry(&dst->geometry, &src->geometry, OB_POLYLINE_ALL_MASK))
    return 0;
  if ((mask & OB_REC_LINE) && !OB_CopyLineAttributes(&dst->line, &src->line, OB_LINE_ALL)) return 0;
  if ((mask & OB_REC_FILL) && !OB_CopyFillAttributes(&dst->fill, &src->fill, OB_FILL_ALL)) return 0;
  CopyExtentAndGroup(dst->extent, &dst->group, src->extent, src->group, mask);
  return 1;
}

void OB_FreePolylineRecord(HV_PolylineObject* record, unsigned mask, int freeBlock) {
  if (!record) return;
  if (mask & OB_REC_GEOMETRY) OB_FreePolylineGeometry(&record->geometry, OB_POLYLINE_ALL_MASK, 0);
  if (mask & OB_REC_LINE) OB_FreeLineAttributes(&record->line, OB_LINE_ALL, 0);
  if (mask & OB_REC_FILL) OB_FreeFillAttributes(&record->fill, OB_FILL_ALL, 0);
  if (freeBlock) std::free(record);
}

// ---- polymarker ------------------------------------------------------------

int OB_CopyPolymarkerGeometry(HV_PolymarkerObject* dst, const HV_PolymarkerObject* src,
                              unsigned mask) {
  if (!dst || !src) return 0;
  if (mask & OB_POLYMARKER_COUNT) dst->npoints = src->npoints;
  // The list length comes from the source's npoints, whatever OB_POLYMARKER_COUNT says. Pass both
  // bits together, or dst keeps a count that belongs to its former list.
  if ((mask & OB_POLYMARKER_POINTS) && !ReplaceList(&dst->points, src->points, src->npoints))
    return 0;
  return 1;
}

void OB_FreePolymarkerGeometry(HV_PolymarkerObject* record, unsigned mask, int freeBlock) {
  if (!record) return;
  // Only the pointer is reset; npoints keeps its value, so test the pointer before walking the
  // list.
  if (mask & OB_POLYMARKER_POINTS) {
    std::free(record->points);
    record->points = nullptr;
  }
  if (freeBlock) std::free(record);
}

int OB_CopyPolymarkerRecord(HV_PolymarkerObject* dst, const HV_PolymarkerObject* src,
                            unsigned mask) {
  if (!dst || !src) return 0;
  if ((mask & OB_REC_GEOMETRY) && !OB_CopyPolymarkerGeometry(dst, src, OB_POLYMARKER_ALL)) return 0;
  if ((mask & OB_REC_MARKER) && !OB_CopyMarkerAttributes(&dst->marker, &src->marker, OB_MARKER_ALL))
    return 0;
  CopyExtentAndGroup(dst->extent, &dst->group, src->extent, src->group, mask);
  return 1;
}

void OB_FreePolymarkerRecord(HV_PolymarkerObject* record, unsigned mask, int freeBlock) {
  if (!record) return;
  if (mask & OB_REC_GEOMETRY) OB_FreePolymarkerGeometry(record, OB_POLYMARKER_ALL, 0);
  if (mask & OB_REC_MARKER) OB_FreeMarkerAttributes(&record->marker, OB_MARKER_ALL, 0);
  if (freeBlock) std::free(record);
}

// ---- arc -------------------------------------------------------------------

int OB_CopyArcGeometry(OB_ArcGeometry* dst, const OB_ArcGeometry* src, unsigned mask) {
  if (!dst || !src) return 0;
  if (mask & OB_ARC_CLOSURE_MASK) dst->closure = src->closure;
  if (mask & OB_ARC_CENTRE_MASK) dst->centre = src->centre;
  if (mask & OB_ARC_RADIUS1_MASK) dst->radius1 = src->radius1;
  if (mask & OB_ARC_RADIUS2_MASK) dst->radius2 = src->radius2;
  if (mask & OB_ARC_ROTATION_MASK) dst->rotation = src->rotation;
  if (mask & OB_ARC_START_MASK) dst->start = src->start;
  if (mask & OB_ARC_END_MASK) dst->end = src->end;
  return 1;
}

// Kept with the same signature as the other geometry frees, so the mask is accepted and ignored.
void OB_FreeArcGeometry(OB_ArcGeometry* geometry, unsigned mask, int freeBlock) {
  (void)mask;  // an arc owns no memory
  if (geometry && freeBlock) std::free(geometry);
}

int OB_CopyArcRecord(HV_ArcObject* dst, const HV_ArcObject* src, unsigned mask) {
  if (!dst || !src) return 0;
  // The result can be ignored: this copy fails only for null arguments, and those are ruled out
  // above.
  if (mask & OB_REC_GEOMETRY) OB_CopyArcGeometry(&dst->geometry, &src->geometry, OB_ARC_ALL_MASK);
  if ((mask & OB_REC_LINE) && !OB_CopyLineAttributes(&dst->line, &src->line, OB_LINE_ALL)) return 0;
  if ((mask & OB_REC_FILL) && !OB_CopyFillAttributes(&dst->fill, &src->fill, OB_FILL_ALL)) return 0;
  CopyExtentAndGroup(dst->extent, &dst->group, src->extent, src->group, mask);
  return 1;
}

void OB_FreeArcRecord(HV_ArcObject* record, unsigned mask, int freeBlock) {
  if (!record) return;
  if (mask & OB_REC_LINE) OB_FreeLineAttributes(&record->line, OB_LINE_ALL, 0);
  if (mask & OB_REC_FILL) OB_FreeFillAttributes(&record->fill, OB_FILL_ALL, 0);
  if (freeBlock) std::free(record);
}

// ---- regular polygon -------------------------------------------------------

void OB_ComputePolygonVertices(OB_Point* out, const OB_PolygonGeometry* polygon) {
  // `out` must have room for sides + 1 points, as the first vertex is repeated at the end. Fewer
  // than one side writes nothing.
  if (!out || !polygon || polygon->sides < 1) return;
  const int n = polygon->sides;
  const float r = polygon->radius, rho = polygon->rotation;
  // One side horizontal at the bottom: the first vertex at 3/2 pi - pi/n.
  const float first = (270.0f - 360.0f / (2.0f * n)) * 6.2831855f / 360.0f;
  // For 4 sides the first angle is 270 - 360 / 8 = 225 degrees and the step 90, so the vertices
  // lie at 225, 315, 45 and 135. With a radius of 1.414 and no rotation that is about (-1, -1),
  // (1, -1), (1, 1) and (-1, 1) around the centre.
  const float step = 6.2831855f / n;
  const float cr = std::cos(rho), sr = std::sin(rho);
  for (int i = 0; i < n; ++i) {
    const float a = first + step * i;
    float x = r * std::cos(a), y = r * std::sin(a);
    // The rotation is in radians and turns the vertex about the polygon's own centre, so it comes
    // before the centre is added. Both new values are computed before x and y are overwritten,
    // since each needs the two old ones.
    if (rho != 0.0f) {
      const float rx = x * cr - y * sr, ry = x * sr + y * cr;
      x = rx;
      y = ry;
    }
    out[i] = {x + polygon->centre.x, y + polygon->centre.y, 0};
  }
  // Copied rather than computed from the angle, so the outline closes exactly, without a rounding
  // difference.
  out[n] = out[0];
}

namespace {

// A new list of sides + 1 vertices; null for fewer than 1 side or no memory.
OB_Point* NewPolygonVertices(const OB_PolygonGeometry* polygon) {
  // The upper limit keeps sides + 1 within 32 bits. Null has two meanings, no valid side count or
  // no memory; a caller that must tell them apart looks at `sides`.
  if (polygon->sides < 1 || polygon->sides >= INT32_MAX) return nullptr;
  auto* list = static_cast<OB_Point*>(
      std::calloc(static_cast<size_t>(polygon->sides) + 1, sizeof(OB_Point)));
  if (list) OB_ComputePolygonVertices(list, polygon);
  return list;
}

}  // namespace

// Returns 0 for success and 1 for failure, the opposite of the copy routines here. The last error
// is reset first, so after the call it describes this call. A side count out of range is reported
// as OB_ERR_NO_MEMORY as well.
int OB_GeneratePolygonVertices(HV_PolygonObject* polygon) {
  OB_SetLastError(OB_ERR_NONE);
  if (!polygon) {
    OB_SetLastError(OB_ERR_NULL_ARGUMENT);
    return 1;
  }
  OB_Point* list = NewPolygonVertices(&polygon->geometry);
  if (!list) {
    OB_SetLastError(OB_ERR_NO_MEMORY);
    return 1;
  }
  polygon->geometry.vertices = list;
  return 0;
}

int OB_CopyPolygonGeometry(OB_PolygonGeometry* dst, const OB_PolygonGeometry* src, unsigned mask) {
  if (!dst || !src) return 0;
  if (mask & OB_POLYGON_CENTRE) dst->centre = src->centre;
  if (mask & OB_POLYGON_FILLET) dst->filletRadius = src->filletRadius;
  if (mask & OB_POLYGON_RADIUS) dst->radius = src->radius;
  if (mask & OB_POLYGON_ROTATION) dst->rotation = src->rotation;
  if (mask & OB_POLYGON_SIDES) dst->sides = src->sides;
  if (mask & OB_POLYGON_VERTICES) {
    if (src->vertices) {
      // A stored list has one point more than the polygon has sides, the closing one: 6 sides mean
      // 7 points. The sum is formed in 64 bits so that it cannot overflow.
      if (!ReplaceList(&dst->vertices, src->vertices, static_cast<int64_t>(src->sides) + 1))
        return 0;
    } else {
      std::free(dst->vertices);
      // Without a stored list the vertices are computed from the source's centre, radius, rotation
      // and sides, so the copy has a list even though its source has none.
      dst->vertices = NewPolygonVertices(src);
      // Null is an error only when there should be vertices; a source with fewer than one side
      // copies successfully without a list.
      if (!dst->vertices && src->sides >= 1) return 0;
    }
  }
  return 1;
}

void OB_FreePolygonGeometry(OB_PolygonGeometry* geometry, unsigned mask, int freeBlock) {
  if (!geometry) return;
  // Nulling the list also makes a later copy from this geometry compute its vertices anew.
  if (mask & OB_POLYGON_VERTICES) {
    std::free(geometry->vertices);
    geometry->vertices = nullptr;
  }
  if (freeBlock) std::free(geometry);
}

int OB_CopyPolygonRecord(HV_PolygonObject* dst, const HV_PolygonObject* src, unsigned mask) {
  if (!dst || !src) return 0;
  if ((mask & OB_REC_GEOMETRY) &&
      !OB_CopyPolygonGeometry(&dst->geometry, &src->geometry, OB_POLYGON_ALL))
    return 0;
  if ((mask & OB_REC_LINE) && !OB_CopyLineAttributes(&dst->line, &src->line, OB_LINE_ALL)) return 0;
  if ((mask & OB_REC_FILL) && !OB_CopyFillAttributes(&dst->fill, &src->fill, OB_FILL_ALL)) return 0;
  CopyExtentAndGroup(dst->extent, &dst->group, src->extent, src->group, mask);
  return 1;
}

void OB_FreePolygonRecord(HV_PolygonObject* record, unsigned mask, int freeBlock) {
  if (!record) return;
  if (mask & OB_REC_GEOMETRY) OB_FreePolygonGeometry(&record->geometry, OB_POLYGON_ALL, 0);
  if (mask & OB_REC_LINE) OB_FreeLineAttributes(&record->line, OB_LINE_ALL, 0);
  if (mask & OB_REC_FILL) OB_FreeFillAttributes(&record->fill, OB_FILL_ALL, 0);
  if (freeBlock) std::free(record);
}

// ---- symbol instance -------------------------------------------------------

int OB_CopySymbolInstanceGeometry(HV_SymbolInstanceObject* dst, const HV_SymbolInstanceObject* src,
                                  unsigned mask) {
  if (!dst || !src) return 0;
  // The symbol is only referred to: copies name the same one, and freeing an instance leaves it
  // alone.
  if (mask & OB_INSTANCE_SYMBOL) dst->symbol = src->symbol;
  // One bit covers the insertion point and its flags, just as OB_INSTANCE_VECTORS covers both
  // direction vectors.
  if (mask & OB_INSTANCE_INSERTION) {
    dst->insertX = src->insertX;
    dst->insertY = src->insertY;
    dst->insertFlags = src->insertFlags;
  }
  if (mask & OB_INSTANCE_XSCALE) dst->xScale = src->xScale;
  if (mask & OB_INSTANCE_YSCALE) dst->yScale = src->yScale;
  if (mask & OB_INSTANCE_VECTORS) {
    std::memcpy(dst->upVector, src->upVector, sizeof dst->upVector);
    std::memcpy(dst->baseVector, src->baseVector, sizeof dst->baseVector);
  }
  return 1;
}

void OB_FreeSymbolInstanceGeometry(HV_SymbolInstanceObject* record, unsigned mask, int freeBlock) {
  (void)mask;  // the geometry owns no memory
  if (record && freeBlock) std::free(record);
}

int OB_CopySymbolInstanceRecord(HV_SymbolInstanceObject* dst, const HV_SymbolInstanceObject* src,
                                unsigned mask) {
  if (!dst || !src) return 0;
  // Nothing is allocated here, so with both records non-null the call cannot fail; only the
  // display attributes can.
  if (mask & OB_REC_GEOMETRY) OB_CopySymbolInstanceGeometry(dst, src, OB_INSTANCE_ALL);
  if ((mask & OB_REC_DISPLAY) &&
      !OB_CopySymbolAttributes(&dst->display, &src->display, OB_SYMBOL_ALL))
    return 0;
  CopyExtentAndGroup(dst->extent, &dst->group, src->extent, src->group, mask);
  return 1;
}

void OB_FreeSymbolInstanceRecord(HV_SymbolInstanceObject* record, unsigned mask, int freeBlock) {
  if (!record) return;
  // The only part of an instance that is released separately; the geometry bit has no effect here.
  if (mask & OB_REC_DISPLAY) OB_FreeSymbolAttributes(&record->display, OB_SYMBOL_ALL, 0);
  if (freeBlock) std::free(record);
}

// ---- Bezier ----------------------------------------------------------------

int OB_CopyBezierGeometry(HV_BezierObject* dst, const HV_BezierObject* src, unsigned mask) {
  if (!dst || !src) return 0;
  if (mask & OB_BEZIER_CONTINUITY) dst->continuity = src->continuity;
  if (mask & OB_BEZIER_COUNT) dst->nanchors = src->nanchors;
  // As with polymarkers, the length is the source's nanchors, so OB_BEZIER_COUNT and
  // OB_BEZIER_LIST belong together.
  if ((mask & OB_BEZIER_LIST) && !ReplaceList(&dst->anchors, src->anchors, src->nanchors)) return 0;
  return 1;
}

void OB_FreeBezierGeometry(HV_BezierObject* record, unsigned mask, int freeBlock) {
  if (!record) return;
  // nanchors is left as it was; a null list is the sign that no anchors are held.
  if (mask & OB_BEZIER_LIST) {
    std::free(record->anchors);
    record->anchors = nullptr;
  }
  if (freeBlock) std::free(record);
}

int OB_CopyBezierRecord(HV_BezierObject* dst, const HV_BezierObject* src, unsigned mask) {
  if (!dst || !src) return 0;
  if ((mask & OB_REC_GEOMETRY) && !OB_CopyBezierGeometry(dst, src, OB_BEZIER_GEOMETRY_ALL))
    return 0;
  if ((mask & OB_REC_LINE) && !OB_CopyLineAttributes(&dst->line, &src->line, OB_LINE_ALL)) return 0;
  if ((mask & OB_REC_FILL) && !OB_CopyFillAttributes(&dst->fill, &src->fill, OB_FILL_ALL)) return 0;
  CopyExtentAndGroup(dst->extent, &dst->group, src->extent, src->group, mask);
  return 1;
}

void OB_FreeBezierRecord(HV_BezierObject* record, unsigned mask, int freeBlock) {
  if (!record) return;
  // The 0 keeps the record alive for the attribute frees below, since this routine would otherwise
  // free the whole record.
  if (mask & OB_REC_GEOMETRY) OB_FreeBezierGeometry(record, OB_BEZIER_GEOMETRY_ALL, 0);
  if (mask & OB_REC_LINE) OB_FreeLineAttributes(&record->line, OB_LINE_ALL, 0);
  if (mask & OB_REC_FILL) OB_FreeFillAttributes(&record->fill, OB_FILL_ALL, 0);
  if (freeBlock) std::free(record);
}

// ---- callout text placement ------------------------------------------------

void OB_PlaceCalloutText(const OB_Point* from, const OB_Point* to, float distance, OB_Point* out,
                         int32_t* anchor) {
  // Places text `distance` beyond the end of a leader, in the direction of its last segment. Both
  // ends are required, while `out` and `anchor` may each be null when only the other result is
  // wanted.
  if (!from || !to) return;
  float ux = to->x - from->x, uy = to->y - from->y;
  const float length = std::sqrt(ux * ux + uy * uy);
  // A leader whose last segment has no length gives no direction: the text
  // stays at its end.
  if (length > 0.0f && std::isfinite(length)) {
    // Scales the direction to length 1. From (0, 0) to (3, 4) the length is 5 and the direction
    // (0.6, 0.8), so a distance of 10 puts the text at (3 + 6, 4 + 8) = (9, 12).
    ux /= length;
    uy /= length;
  } else {
    // Also reached when the squares overflow to infinity or a coordinate is NaN, so that neither
    // spreads into the direction.
    ux = uy = 0.0f;
  }
  if (out) *out = {to->x + distance * ux, to->y + distance * uy, to->flags};
  // The signs of the direction pick the anchor: (0.6, 0.8) gives 2, (0.6, -0.8) gives 0, (-0.6,
  // 0.8) gives 8 and (-0.6, -0.8) gives 6. Zero counts as positive, so a leader without direction
  // gets 2.
  if (anchor) *anchor = ux >= 0.0f ? (uy >= 0.0f ? 2 : 0) : (uy >= 0.0f ? 8 : 6);
}
