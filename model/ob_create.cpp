// Per-kind creators, in-place kind-record access and geometry copies.
#include "model/ob_create.h"

#include <cstdint>
#include <cstdlib>

#include "model/ob_app.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "raster/img_image.h"

namespace {

// Regular polygons beyond this many sides are refused: the vertex list is
// allocated from the count, and no drawing needs more.
constexpr int32_t kMaxPolygonSides = 1 << 20;

// A count with its list: not negative, and a list present when it is above 0.
bool ListOk(int64_t count, const void* list) {
  return count >= 0 && (count == 0 || list != nullptr);
}

bool PolylineOk(const OB_PolylineGeometry& g) {
  return ListOk(g.npoints, g.points);
}

bool CellArrayOk(const HV_CellArrayObject& r) {
  const OB_CellArrayGeometry& g = r.geometry;
  // The product is formed in 64 bits before it is compared: 65536 by 65536 cells gives 4294967296,
  // which is above INT32_MAX and refused, while a 32-bit product would overflow before the test.
  if (g.nx < 1 || g.ny < 1 || int64_t{g.nx} * g.ny > INT32_MAX) return false;
  if (!ListOk(g.noutline, g.outline)) return false;
  // A cell array may come without an image. One that is present must measure at least 1 by 1.
  return !g.image || (g.image->Width >= 1 && g.image->Height >= 1);
}

bool TileArrayOk(const HV_TileArrayObject& r) {
  const OB_TileArrayGeometry& g = r.geometry;
  if (g.pathTiles < 0 || g.lineTiles < 0 || !ListOk(g.tableCount, g.tiles)) return false;
  for (int32_t i = 0; i < g.tableCount; ++i) {
    const HV_TileEntry& t = g.tiles[i];
    if (!ListOk(t.dataSize, t.data)) return false;
    if (t.image && (t.image->Width < 1 || t.image->Height < 1)) return false;
  }
  return true;
}

// Whether the caller's record of the kind holds counts and lists that a
// deep copy can trust.
bool RecordOk(int kind, const void* record) {
  // Each case casts to the type its kind stands for, so kind and record must match before the
  // call; the casts check nothing. Kinds without a case pass unexamined.
  switch (kind) {
    case OB_KIND_CALLOUT:
      return PolylineOk(static_cast<const HV_CalloutObject*>(record)->leader);
    case OB_KIND_CELL_ARRAY:
      return CellArrayOk(*static_cast<const HV_CellArrayObject*>(record));
    case OB_KIND_POLYLINE:
      return PolylineOk(static_cast<const HV_PolylineObject*>(record)->geometry);
    case OB_KIND_POLYMARKER: {
      const auto* m = static_cast<const HV_PolymarkerObject*>(record);
      return ListOk(m->npoints, m->points);
    }
    case OB_KIND_TILE_ARRAY:
      return TileArrayOk(*static_cast<const HV_TileArrayObject*>(record));
    case OB_KIND_REGULAR_POLYGON: {
      const OB_PolygonGeometry& g = static_cast<const HV_PolygonObject*>(record)->geometry;
      // The upper limit is included: 1048576 sides pass and 1048577 are refused.
      return g.sides >= 1 && g.sides <= kMaxPolygonSides;
    }
    default:
      return true;
  }
}

// The checks every creator shares and the creation itself: the record is
// copied into a new object appended to the sheet (after `after` when given).
int Create(void* container, int kind, const void* record, OB_Object** out, OB_ListLink* after,
           bool atEnd) {
  // Both pointers are tested before out is written. From the next line on, a failure of the checks
  // below leaves the caller with a null object instead of an old pointer.
  if (!out || !record) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *out = nullptr;
  // The container arrives untyped, so its kind has to be established before the cast to OB_Sheet
  // below.
  if (OB_RecordKind(container) != OB_KIND_SHEET) return OB_Fail(OB_ERR_WRONG_CONTAINER);
  // Counts and lists are tested ahead of OB_CreateObject, because copying a record with a positive
  // count and no list would read through a null pointer.
  if (!RecordOk(kind, record)) return OB_Fail(OB_ERR_BAD_OBJECT);
  auto* sheet = static_cast<OB_Sheet*>(container);
  OB_Application* app = OB_GetApplication();
  if (!app) return OB_Fail(OB_ERR_NO_MEMORY);
  // The tail can be read only now that the container is known to be a sheet, which is why callers
  // ask for the end with a flag instead of passing the link. With atEnd false, a null link stands
  // for the head of the list.
  if (atEnd) after = sheet->objects.tail;
  return OB_CreateObject(out, 1, sheet, kind, after, 0, const_cast<void*>(record), 1, 1, 0);
}

void BecomeFirstImage(void* container, OB_Object* object) {
  auto* sheet = static_cast<OB_Sheet*>(container);
  // An image object already recorded keeps its place, so of several images added in turn the first
  // stays recorded.
  if (OB_SheetMoreOf(sheet)->firstImageObject) return;
  // The object is already in the sheet by now. If no OB_SheetMore can be had, it simply goes
  // unrecorded and the creator still returns 0.
  if (OB_SheetMore* more = OB_OwnSheetMore(sheet)) more->firstImageObject = object;
}

// The in-place record of an object of the kind; error 6 or 5 otherwise.
template <typename T>
int Data(OB_Object* object, int kind, T** out) {
  OB_SetLastError(OB_ERR_NONE);
  if (!out) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *out = nullptr;
  if (!object) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  // OB_KindRecord gives a pointer that is cast to T unchecked, so this comparison is what ties the
  // record to the type the caller asked for.
  if (object->kind != kind) return OB_Fail(OB_ERR_BAD_OBJECT);
  *out = static_cast<T*>(OB_KindRecord(object));
  return *out ? 0 : OB_Fail(OB_ERR_BAD_OBJECT);
}

// A new block of T filled by `copy`; freed again with `release` when the
// copy runs out of memory.
template <typename T, typename Copy, typename Release>
int NewCopy(T** out, Copy copy, Release release) {
  // calloc zeroes the block, so when a copy stops halfway, release finds null in the pointers that
  // were not reached yet. The caller's pointer is set only after the copy succeeded.
  T* block = static_cast<T*>(std::calloc(1, sizeof(T)));
  if (!block) return OB_Fail(OB_ERR_NO_MEMORY);
  if (!copy(block)) {
    release(block);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  *out = block;
  return 0;
}

}  // namespace

// ---- creators --------------------------------------------------------------

int OB_NewCallout(void* container, const HV_CalloutObject* record, OB_Object** out) {
  OB_SetLastError(OB_ERR_NONE);
  return Create(container, OB_KIND_CALLOUT, record, out, nullptr, true);
}

int OB_NewCellArray(void* container, OB_Object* after, const HV_CellArrayObject* record,
                    OB_Object** out) {
  OB_SetLastError(OB_ERR_NONE);
  OB_ListLink* at = nullptr;
  // The list walk needs a real sheet, so it is skipped for another container, which Create then
  // refuses with its error code. If the object to insert after is given but not found, the link
  // stays null and atEnd is false, which selects the head.
  if (after && OB_RecordKind(container) == OB_KIND_SHEET) {
    auto* sheet = static_cast<OB_Sheet*>(container);
    // An object of another list puts the cell array at the head.
    if (after->listed && OB_ListContains(&sheet->objects, &after->link)) at = &after->link;
  }
  if (Create(container, OB_KIND_CELL_ARRAY, record, out, at, after == nullptr) != 0) return 1;
  BecomeFirstImage(container, *out);
  return 0;
}

int OB_NewArc(void* container, const HV_ArcObject* record, OB_Object** out) {
  OB_SetLastError(OB_ERR_NONE);
  // Tested ahead of Create, which would set an error code for a missing record. The caller's out
  // pointer is not written on this path.
  if (!record) return 1;
  return Create(container, OB_KIND_ARC, record, out, nullptr, true);
}

int OB_NewPolyline(void* container, const HV_PolylineObject* record, OB_Object** out) {
  OB_SetLastError(OB_ERR_NONE);
  return Create(container, OB_KIND_POLYLINE, record, out, nullptr, true);
}

int OB_NewPolymarker(void* container, const HV_PolymarkerObject* record, OB_Object** out) {
  OB_SetLastError(OB_ERR_NONE);
  return Create(container, OB_KIND_POLYMARKER, record, out, nullptr, true);
}

int OB_NewText(void* container, const HV_TextObject* record, OB_Object** out) {
  OB_SetLastError(OB_ERR_NONE);
  if (!record || !out) return 1;
  return Create(container, OB_KIND_TEXT, record, out, nullptr, true);
}

int OB_NewTileArray(void* container, const HV_TileArrayObject* record, OB_Object** out) {
  OB_SetLastError(OB_ERR_NONE);
  if (Create(container, OB_KIND_TILE_ARRAY, record, out, nullptr, true) != 0) return 1;
  BecomeFirstImage(container, *out);
  return 0;
}

int OB_NewPolygon(void* container, const HV_PolygonObject* record, OB_Object** out) {
  OB_SetLastError(OB_ERR_NONE);
  return Create(container, OB_KIND_REGULAR_POLYGON, record, out, nullptr, true);
}

// ---- kind records in place -------------------------------------------------

int OB_GetCellArrayData(OB_Object* object, HV_CellArrayObject** out) {
  // The pointer leads to the object's own record. A change made through it leaves the stored
  // extent as it was until OB_UpdateObjectExtent is called.
  return Data(object, OB_KIND_CELL_ARRAY, out);
}

int OB_GetArcData(OB_Object* object, HV_ArcObject** out) {
  return Data(object, OB_KIND_ARC, out);
}

int OB_GetPolylineData(OB_Object* object, HV_PolylineObject** out) {
  return Data(object, OB_KIND_POLYLINE, out);
}

int OB_GetPolymarkerData(OB_Object* object, HV_PolymarkerObject** out) {
  return Data(object, OB_KIND_POLYMARKER, out);
}

int OB_GetTileArrayData(OB_Object* object, HV_TileArrayObject** out) {
  return Data(object, OB_KIND_TILE_ARRAY, out);
}

int OB_GetPolygonData(OB_Object* object, HV_PolygonObject** out) {
  return Data(object, OB_KIND_REGULAR_POLYGON, out);
}

// ---- copies ----------------------------------------------------------------

int OB_GetText(OB_Object* object, OB_TextContent** out) {
  OB_SetLastError(OB_ERR_NONE);
  // Returns before out is cleared, so a caller that passes a null object must not rely on the
  // pointer.
  if (!object) return 1;
  if (!out) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *out = nullptr;
  const OB_TextContent* content = nullptr;
  // A text's record lies inside the object, while a callout's is reached through the heap pointer,
  // which may be null; a callout without one ends in the same error as a wrong kind.
  if (object->kind == OB_KIND_TEXT) {
    content = &object->record.text.content;
  } else if (object->kind == OB_KIND_CALLOUT && object->record.heap) {
    content = &static_cast<HV_CalloutObject*>(object->record.heap)->content;
  } else {
    return OB_Fail(OB_ERR_BAD_OBJECT);
  }
  return NewCopy<OB_TextContent>(
      out, [&](OB_TextContent* c) { return OB_CopyTextContent(c, content, OB_CONTENT_ALL); },
      [](OB_TextContent* c) { OB_FreeTextContent(c, OB_CONTENT_ALL, 1); });
}

int OB_GetCalloutLeader(OB_Object* object, HV_CalloutObject** out) {
  HV_CalloutObject* callout = nullptr;
  if (Data(object, OB_KIND_CALLOUT, &callout) != 0) return 1;
  // Only the masked geometry is copied into a full callout record; the fields outside it stay zero
  // from calloc.
  return NewCopy<HV_CalloutObject>(
      out,
      [&](HV_CalloutObject* c) {
        return OB_CopyCalloutGeometry(c, callout, OB_CALLOUT_GEOMETRY_ALL);
      },
      [](HV_CalloutObject* c) { OB_FreeCalloutGeometry(c, OB_CALLOUT_GEOMETRY_ALL, 1); });
}

int OB_GetCellArray(OB_Object* object, OB_CellArrayGeometry** out) {
  HV_CellArrayObject* cells = nullptr;
  if (Data(object, OB_KIND_CELL_ARRAY, &cells) != 0) return 1;
  return NewCopy<OB_CellArrayGeometry>(
      out,
      [&](OB_CellArrayGeometry* g) {
        return OB_CopyCellArrayGeometry(g, &cells->geometry, OB_CELL_ALL);
      },
      [](OB_CellArrayGeometry* g) { OB_FreeCellArrayGeometry(g, OB_CELL_ALL, 1); });
}

int OB_GetArc(OB_Object* object, OB_ArcGeometry** out) {
  HV_ArcObject* arc = nullptr;
  if (Data(object, OB_KIND_ARC, &arc) != 0) return 1;
  return NewCopy<OB_ArcGeometry>(
      out,
      [&](OB_ArcGeometry* g) { return OB_CopyArcGeometry(g, &arc->geometry, OB_ARC_ALL_MASK); },
      [](OB_ArcGeometry* g) { OB_FreeArcGeometry(g, OB_ARC_ALL_MASK, 1); });
}

int OB_GetArcInto(OB_Object* object, OB_ArcGeometry* buffer) {
  OB_SetLastError(OB_ERR_NONE);
  // The buffer is tested first and written only after the object proved to be an arc, so a failed
  // call leaves its contents alone.
  if (!buffer) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  HV_ArcObject* arc = nullptr;
  if (Data(object, OB_KIND_ARC, &arc) != 0) return 1;
  OB_CopyArcGeometry(buffer, &arc->geometry, OB_ARC_ALL_MASK);
  return 0;
}

int OB_GetPolyline(OB_Object* object, OB_PolylineGeometry** out) {
  HV_PolylineObject* polyline = nullptr;
  if (Data(object, OB_KIND_POLYLINE, &polyline) != 0) return 1;
  return NewCopy<OB_PolylineGeometry>(
      out,
      [&](OB_PolylineGeometry* g) {
        return OB_CopyPolylineGeometry(g, &polyline->geometry, OB_POLYLINE_ALL_MASK);
      },
      [](OB_PolylineGeometry* g) { OB_FreePolylineGeometry(g, OB_POLYLINE_ALL_MASK, 1); });
}

int OB_GetPolygon(OB_Object* object, OB_PolygonGeometry** out) {
  HV_PolygonObject* polygon = nullptr;
  if (Data(object, OB_KIND_REGULAR_POLYGON, &polygon) != 0) return 1;
  return NewCopy<OB_PolygonGeometry>(
      out,
      [&](OB_PolygonGeometry* g) {
        return OB_CopyPolygonGeometry(g, &polygon->geometry, OB_POLYGON_ALL);
      },
      [](OB_PolygonGeometry* g) { OB_FreePolygonGeometry(g, OB_POLYGON_ALL, 1); });
}
