// Graphic object records: allocation, kind records, list membership,
// reference counting, disposal and copies.
#include "model/ob_object.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "foundation/ut_dict.h"
#include "foundation/ut_list.h"
#include "foundation/ut_pool.h"
#include "foundation/ut_string.h"
#include "geom/hitrgn.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_append.h"
#include "model/ob_boxindex.h"
#include "model/ob_color_slots.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_hotspot.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_textmetrics.h"
#include "model/ob_window.h"

// Runs the life of graphic object records from a cleared pool block to its return to the pool.
// Creation takes a block, gives it its kind record, finishes what depends on the container and
// lists the object; the list then holds one reference, and dropping the last one disposes of
// object and record together. A kind's record lies either inside the object or in a heap block it
// points to, and one table of operations per kind hides that difference from the rest. Results go
// through the application's last error, so a code that must survive a disposal is read before it.
// The later functions answer queries on windows, sheets, groups and objects by the kind at the
// head of the record.
const int OB_KindMaskTable[17] = {0, 0, 0, 0, 1, 2, 4, 16, 32, 64, 128, 0, 0, 0, 8, 512, 1024};

namespace {

// Joins setting the last error and the failure result, so that a function can leave with one
// statement. Functions that return a pointer call it for the error alone and return null
// themselves.
int Fail(int code) {
  OB_SetLastError(code);
  return 1;
}

// Copy and free routines of one kind record, on untyped records.
struct KindOps {
  // Bytes of the typed record: the size of the separate block for heap kinds, and the part of the
  // object's record area that is cleared and copied for the others.
  size_t size;
  // True when the object's record area holds only a pointer to the record; false when the record
  // itself lies there.
  bool heap;
  // Answers non-zero for success, the reverse of the 0-for-done results of the functions around
  // it.
  int (*copy)(void* dst, const void* src, unsigned mask);
  // With freeBlock 1 the record's own block goes too; with 0 only what its fields own, as needed
  // for a record that lies inside an object.
  void (*free)(void* record, unsigned mask, int freeBlock);
};

// The typed routines are template arguments, so the lambdas capture nothing and convert to plain
// function pointers. The casts back to T are right only for records of this kind, which is why a
// KindOps must be picked by the object's kind.
template <typename T, int (*Copy)(T*, const T*, unsigned), void (*Free)(T*, unsigned, int)>
constexpr KindOps Ops(bool heap) {
  return {sizeof(T), heap,
          [](void* d, const void* s, unsigned m) {
            return Copy(static_cast<T*>(d), static_cast<const T*>(s), m);
          },
          [](void* r, unsigned m, int f) { Free(static_cast<T*>(r), m, f); }};
}

// Null is the answer for a kind without a kind record, such as a sheet, group or hotspot, and
// callers have to test for it. Callouts, polymarkers and tile arrays are the heap kinds; a kind
// moved between the two forms changes what its record area holds and the size of its pool blocks.
const KindOps* OpsOf(int kind) {
  static const KindOps callout =
      Ops<HV_CalloutObject, OB_CopyCalloutRecord, OB_FreeCalloutRecord>(true);
  static const KindOps cells =
      Ops<HV_CellArrayObject, OB_CopyCellArrayRecord, OB_FreeCellArrayRecord>(false);
  static const KindOps arc = Ops<HV_ArcObject, OB_CopyArcRecord, OB_FreeArcRecord>(false);
  static const KindOps polyline =
      Ops<HV_PolylineObject, OB_CopyPolylineRecord, OB_FreePolylineRecord>(false);
  static const KindOps marker =
      Ops<HV_PolymarkerObject, OB_CopyPolymarkerRecord, OB_FreePolymarkerRecord>(true);
  static const KindOps text = Ops<HV_TextObject, OB_CopyTextRecord, OB_FreeTextRecord>(false);
  static const KindOps tiles =
      Ops<HV_TileArrayObject, OB_CopyTileArrayRecord, OB_FreeTileArrayRecord>(true);
  static const KindOps polygon =
      Ops<HV_PolygonObject, OB_CopyPolygonRecord, OB_FreePolygonRecord>(false);
  static const KindOps instance =
      Ops<HV_SymbolInstanceObject, OB_CopySymbolInstanceRecord, OB_FreeSymbolInstanceRecord>(false);
  static const KindOps bezier =
      Ops<HV_BezierObject, OB_CopyBezierRecord, OB_FreeBezierRecord>(false);
  switch (kind) {
    case OB_KIND_CALLOUT:
      return &callout;
    case OB_KIND_CELL_ARRAY:
      return &cells;
    case OB_KIND_ARC:
      return &arc;
    case OB_KIND_POLYLINE:
      return &polyline;
    case OB_KIND_POLYMARKER:
      return &marker;
    case OB_KIND_TEXT:
      return &text;
    case OB_KIND_TILE_ARRAY:
      return &tiles;
    case OB_KIND_REGULAR_POLYGON:
      return &polygon;
    case OB_KIND_SYMBOL_INSTANCE:
      return &instance;
    case OB_KIND_BEZIER:
      return &bezier;
    default:
      return nullptr;
  }
}

// Deep copy of a record into a fresh zeroed destination; on failure the
// half-made copy is freed and false returned.
bool CopyRecordInto(const KindOps& ops, void* dst, const void* src) {
  // The destination has to be zeroed beforehand: if the copy stops half way, the free routine
  // below still walks the fields it did not reach, and must find them empty there.
  if (ops.copy(dst, src, OB_REC_ALL)) return true;
  // The block itself stays, since it is either part of an object or a block that NewRecordCopy
  // frees.
  ops.free(dst, OB_REC_ALL, 0);
  return false;
}

// The zeroed block meets the condition CopyRecordInto sets on its destination. The caller owns the
// result and gives it back through the kind's free routine with freeBlock 1, so that the fields go
// with the block.
void* NewRecordCopy(const KindOps& ops, const void* src) {
  void* block = std::calloc(1, ops.size);
  if (!block) return nullptr;
  if (!CopyRecordInto(ops, block, src)) {
    std::free(block);
    return nullptr;
  }
  return block;
}

// Null means that the container keeps no object list; OB_RemoveObject then treats the object as
// unlisted and disposes of it at once.
OB_ListHead* ObjectListOf(void* container) {
  switch (OB_RecordKind(container)) {
    case OB_KIND_SHEET:
      return &static_cast<OB_Sheet*>(container)->objects;
    case OB_KIND_GROUP:
      return &static_cast<OB_Group*>(container)->objects;
    case OB_KIND_HOTSPOT:
      return &static_cast<OB_Hotspot*>(container)->objects;
    default:
      return nullptr;
  }
}

// Adds hotspots to the graphic kinds: they too carry the object's parent and state fields, so the
// queries for these accept them.
bool IsObjectRecord(const void* record) {
  const int32_t kind = OB_RecordKind(record);
  return kind == OB_KIND_HOTSPOT || OB_IsGraphicKind(kind);
}

// The application's pool of objects of the kind, or null.
UT_Pool* PoolIn(OB_Application* app, int kind) {
  // The range is tested before the table is indexed, because the kind can come straight from a
  // caller of the allocation functions.
  return app && kind >= 0 && kind < OB_OBJECT_KIND_CODES ? app->objectPools[kind] : nullptr;
}

UT_Pool* PoolOf(int kind) {
  return PoolIn(OB_GetApplication(), kind);
}

// Frees the object's kind record with its kind's operations: a heap record
// and its pointer, or the fields of the record kept in place.
[[gnu::always_inline]] inline void FreeRecordWith(const KindOps* ops, OB_Object* object) {
  if (ops->heap) {
    // The pointer is null when the record was freed before or its copy failed, and then there is
    // nothing to free.
    if (object->record.heap) ops->free(object->record.heap, OB_REC_ALL, 1);
    // Cleared so that a later disposal of the same object does not free the record a second time.
    object->record.heap = nullptr;
  } else {
    ops->free(&object->record, OB_REC_ALL, 0);
  }
}

// Frees the object and, unless it never got one (`withRecord` false), its
// kind record, as OB_FreeKindRecord does (the last error none first).
// `app` is the application, looked up once by the caller (a sheet's
// teardown frees object after object; inlined there) and again after the
// host's free callback, which may do anything.
[[gnu::always_inline]] inline void DisposeIn(OB_Application*& app, OB_Object* object,
                                             bool withRecord) {
  // Kind and pool are taken before anything is torn down; the pool is needed last, after the
  // host's callback has run.
  const int kind = object->kind;
  UT_Pool* pool = PoolIn(app, kind);
  if (OB_ObjectExtras* extras = object->extras) {
    OB_Object* peer = extras->peer;
    // Only a mutual link is cut. A peer that by now names another object keeps its link.
    if (peer && OB_ObjectPeer(peer) == object) peer->extras->peer = nullptr;
    if (extras->externalHandle != 0) {
      if (app && app->objectFreeCallback) {
        app->objectFreeCallback(extras->externalHandle);
        extras->externalHandle = 0;
        // The pointer is the caller's own variable, so a loop over many objects goes on with the
        // fresh value as well.
        app = OB_GetApplication();
      }
    }
  }
  // Only a non-empty name is freed, which matches OB_CopyObject: it duplicates a name only when it
  // has a first character.
  if (object->name && object->name[0] != '\0') std::free(object->name);
  object->name = nullptr;
  if (withRecord) {
    if (const KindOps* ops = OpsOf(kind)) {
      if (app) app->lastError = OB_ERR_NONE;
      FreeRecordWith(ops, object);
    }
  }
  if (object->extras) {
    // The region belongs to the extras and goes with them. The peer is a mere reference and was
    // unlinked above.
    HITRGN_Destroy(object->extras->region);
    std::free(object->extras);
    object->extras = nullptr;
  }
  // Must stay last, as the steps above still read the object's fields.
  UT_PoolFree(pool, object);
}

// The one out-of-line body for callers that dispose of a single object; the sheet loop inlines
// DisposeIn instead. Pass withRecord false when the record was not filled or has been freed
// already, or the kind's free routine would run on fields the object does not own.
[[gnu::noinline]] void Dispose(OB_Object* object, bool withRecord = true) {
  OB_Application* app = OB_GetApplication();
  DisposeIn(app, object, withRecord);
}

// Drops one reference; the step from 1 to 0 disposes of the object.
void ReleaseReference(OB_Object* object) {
  // A block from the pool starts with 0 references. Releasing an object that was neither listed
  // nor retained would step past 0 and dispose of nothing, so such an object goes through
  // OB_DisposeObject instead.
  if (--object->references == 0) Dispose(object);
}

// The first cell array or tile array of a sheet's list, from the head.
OB_Object* FirstImageObject(OB_Sheet* sheet) {
  for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    if (o->kind == OB_KIND_CELL_ARRAY || o->kind == OB_KIND_TILE_ARRAY) return o;
  }
  return nullptr;
}

}  // namespace

// An unknown kind answers 0 too, so 0 alone does not prove that the record lies in the object.
int OB_IsHeapKind(int kind) {
  const KindOps* ops = OpsOf(kind);
  return ops && ops->heap ? 1 : 0;
}

// Gives the record itself in both forms, so callers can cast the result to the kind's type without
// knowing where it lies. For a heap kind it is null while no record has been set.
void* OB_KindRecord(OB_Object* object) {
  if (!object) return nullptr;
  const KindOps* ops = OpsOf(object->kind);
  if (!ops) return nullptr;
  return ops->heap ? object->record.heap : static_cast<void*>(&object->record);
}

// Right only for a link that lies where an OB_Object has its own; views are reached through their
// own type, as OB_ListToArray does.
OB_Object* OB_ObjectOfLink(OB_ListLink* link) {
  return OB_ListRecord<OB_Object>(link);
}

// The fixed part up to the record, plus a pointer or the in-place record. With the record at
// offset 80 and 8-byte pointers, a heap kind takes 88 bytes and an in-place record of 120 bytes
// makes 200. In a block of this size only the record member of the object's own kind may be
// touched, and an object cannot be copied by plain assignment.
int OB_ObjectBlockSize(int kind) {
  const KindOps* ops = OpsOf(kind);
  if (!ops) return 0;
  return static_cast<int>(offsetof(OB_Object, record) + (ops->heap ? sizeof(void*) : ops->size));
}

namespace {

// A cleared block of the kind's pool.
int TakeObjectBlock(OB_Object** out, int kind) {
  OB_SetLastError(OB_ERR_NONE);
  if (!out) return Fail(OB_ERR_NULL_ARGUMENT);
  *out = nullptr;
  UT_Pool* pool = PoolOf(kind);
  // A missing application and a kind without a pool end here alike, as a wrong container rather
  // than as lack of memory.
  if (!pool) return Fail(OB_ERR_WRONG_CONTAINER);
  void* block = nullptr;
  if (UT_PoolAllocZero(pool, &block) != 0 || !block) return Fail(OB_ERR_NO_MEMORY);
  *out = static_cast<OB_Object*>(block);
  return 0;
}

}  // namespace

// Apart from the kind the whole block is zero: no parent, name or extras, not listed, 0
// references. The record still has to be filled, and until then the object may be disposed of only
// without its record.
int OB_AllocObject(OB_Object** out, int kind) {
  if (TakeObjectBlock(out, kind) != 0) return 1;
  (*out)->kind = kind;
  return 0;
}

// Gives the result and error code of a failed OB_AllocObject without taking a block: no memory
// when the kind has a pool, wrong container when it has none.
int OB_RefuseObjectBlock(OB_Object** out, int kind) {
  OB_SetLastError(OB_ERR_NONE);
  if (!out) return Fail(OB_ERR_NULL_ARGUMENT);
  *out = nullptr;
  return Fail(PoolOf(kind) ? OB_ERR_NO_MEMORY : OB_ERR_WRONG_CONTAINER);
}

namespace {

// What a kind record needs once it is in its object: its extent, and
// what depends on the container.
void FinishKindRecord(void* container, OB_Object* object, bool copied) {
  // The extent here is the kind's own, except that markers of scaled size
  // measure against the container's sheet; a copied callout takes its text
  // placement from the centre-text switch of the sheet's window. An object
  // in no list yet has no sheet whose extent it changes.
  if (object->parent) {
    OB_UpdateObjectExtent(object);
  } else {
    OB_UpdateKindRecordExtent(object->kind, OB_KindRecord(object));
  }
  // The other kinds take nothing from their container, so their extent is all they need. A callout
  // that was handed over rather than copied keeps the anchor mode it came with.
  if (object->kind != OB_KIND_POLYMARKER && !(object->kind == OB_KIND_CALLOUT && copied)) return;
  // The cast to a sheet is provisional; the kind check that follows turns any other container,
  // such as a hotspot, into null.
  OB_Sheet* sheet = OB_RecordKind(container) == OB_KIND_GROUP
                        ? static_cast<OB_Group*>(container)->sheet
                        : static_cast<OB_Sheet*>(container);
  if (OB_RecordKind(sheet) != OB_KIND_SHEET) sheet = nullptr;
  if (object->kind == OB_KIND_CALLOUT && copied) {
    // Centred only when sheet, window and switch are all there; an object copied into a container
    // without a window gets mode 0.
    const int centred = sheet && sheet->window && sheet->window->properties.centerText ? 1 : 0;
    OB_SetCalloutAnchorMode(static_cast<HV_CalloutObject*>(object->record.heap), centred);
  }
  if (object->kind == OB_KIND_POLYMARKER) {
    if (sheet) {
      // Scaled markers are measured against the longer side of the sheet: an extent of 0, 0, 200,
      // 100 gives max(200, 100) = 200. Without a sheet the extent worked out above stays.
      const float* e = sheet->extent;
      OB_UpdatePolymarkerExtent(static_cast<HV_PolymarkerObject*>(object->record.heap),
                                std::max(e[2] - e[0], e[3] - e[1]));
    }
  }
}

}  // namespace

// With copy 0 the object takes over the data: a heap record by its pointer, an in-place record
// byte for byte, so whatever its pointers own now belongs to the object and the caller must not
// free it. With copy set the data stays the caller's and is copied in depth. After a failure the
// object holds no record to free.
int OB_FillKindRecord(void* container, OB_Object* object, void* data, int copy) {
  (void)container;
  OB_SetLastError(OB_ERR_NONE);
  if (!object || !data) return Fail(OB_ERR_NULL_ARGUMENT);
  const KindOps* ops = OpsOf(object->kind);
  if (!ops) return Fail(OB_ERR_WRONG_CONTAINER);
  if (!copy) {
    if (ops->heap) {
      object->record.heap = data;
    } else {
      std::memcpy(static_cast<void*>(&object->record), data, ops->size);
    }
  } else if (ops->heap) {
    object->record.heap = NewRecordCopy(*ops, data);
    if (!object->record.heap) return Fail(OB_ERR_NO_MEMORY);
  } else {
    // CopyRecordInto needs a zeroed destination. An earlier record in this place is overwritten,
    // not freed, so this is for objects that hold none yet.
    std::memset(static_cast<void*>(&object->record), 0, ops->size);
    if (!CopyRecordInto(*ops, &object->record, data)) return Fail(OB_ERR_NO_MEMORY);
  }
  FinishKindRecord(container, object, copy != 0);
  // Cleared again because the finishing step calls other functions that may have set the error on
  // their way.
  OB_SetLastError(OB_ERR_NONE);
  return 0;
}

// Takes a block and fills it; the object is in no list yet. If the filling fails, data given with
// copy 0 still belongs to the caller, because every failure there comes before the data is taken
// over.
int OB_AllocObjectWithData(void* container, int kind, void* data, int copy, OB_Object** out) {
  if (out) *out = nullptr;
  OB_Object* object = nullptr;
  if (OB_AllocObject(&object, kind) != 0) return 1;
  if (OB_FillKindRecord(container, object, data, copy) != 0) {
    // Read before the disposal, which can run other code that changes the last error.
    const int code = OB_GetLastError();
    // Nothing was handed over: only the block goes back.
    Dispose(object, false);
    return Fail(code);
  }
  if (!out) {
    // By now the record is complete, so it goes with the object, including data that was handed
    // over with copy 0.
    Dispose(object);
    return Fail(OB_ERR_NULL_ARGUMENT);
  }
  *out = object;
  return 0;
}

namespace {

[[gnu::always_inline]] inline int TakeFigurePartAndName(OB_Object** out, OB_Object* object,
                                                        int figurePart) {
  return OB_TakeFigurePartAndName(out, object, figurePart, OB_GetDefaultSheet());
}

// Lists a new object whose kind record is complete, with its figure part
// and the default object name; on failure the object and its record are
// freed.
int ListNewObject(OB_Object** out, OB_Object* object, int rebind, void* container,
                  OB_ListLink* after, int spare, int grow, int figurePart) {
  if (OB_RecordKind(container) == OB_KIND_SHEET && !object->listed) {
    // OB_InsertObject's own path for a sheet, which cannot fail.
    OB_SetLastError(OB_ERR_NONE);
    OB_InsertIntoSheet(static_cast<OB_Sheet*>(container), object, after, rebind,
                       grow ? OB_KindRecordExtent(object->kind, OB_KindRecord(object)) : nullptr);
    object->parent = container;
  } else if (OB_InsertObject(container, object, after, spare, rebind, grow) != 0) {
    // The disposal below resets the last error when it frees the kind record, so the reason for
    // the refusal has to be read first.
    const int code = OB_GetLastError();
    Dispose(object);
    return Fail(code);
  }
  return TakeFigurePartAndName(out, object, figurePart);
}

}  // namespace

// The whole path in one call: block, record, extent, list, then figure part and name. The caller's
// pointer is nulled first and so stays null if the block or the record cannot be made. Once the
// object exists, it owns the record and takes it along if the listing fails.
int OB_CreateObject(OB_Object** out, int rebind, void* container, int kind, OB_ListLink* after,
                    int spare, void* data, int copy, int grow, int figurePart) {
  if (out) *out = nullptr;
  OB_Object* object = nullptr;
  if (OB_AllocObjectWithData(container, kind, data, copy, &object) != 0) return 1;
  return ListNewObject(out, object, rebind, container, after, spare, grow, figurePart);
}

// For a caller that took a block with OB_AllocObject and wrote the kind record straight into it.
// The object is handed over: if it cannot be listed it is freed with its record, and the caller
// must not use it again.
int OB_AddFilledObject(OB_Object** out, OB_Object* object, int rebind, void* container,
                       OB_ListLink* after, int grow, int figurePart) {
  if (out) *out = nullptr;
  if (!object) return Fail(OB_ERR_NULL_ARGUMENT);
  FinishKindRecord(container, object, false);
  return ListNewObject(out, object, rebind, container, after, 0, grow, figurePart);
}

// Like OB_AddFilledObject, but trusts the extent already in the record and skips working it out
// again, except in the cases tested below. A caller that did not measure the record would list an
// object with a stale extent.
int OB_AddMeasuredObject(OB_Object** out, OB_Object* object, int rebind, void* container,
                         OB_ListLink* after, int grow, int figurePart) {
  if (out) *out = nullptr;
  if (!object) return Fail(OB_ERR_NULL_ARGUMENT);
  // Markers and callouts take more than their extent from the container;
  // a listed object's sheet learns of its new extent.
  if (object->parent || object->kind == OB_KIND_POLYMARKER || object->kind == OB_KIND_CALLOUT)
    FinishKindRecord(container, object, false);
  return ListNewObject(out, object, rebind, container, after, 0, grow, figurePart);
}

void OB_RebindNewObject(OB_Sheet* sheet, OB_Object* object) {
  // An object whose colour and pattern slots already refer to this sheet needs no rebinding, which
  // spares the work for objects made from the sheet's own tables.
  if (OB_ObjectSlotsBound(object, sheet->colorTable, OB_SheetPatternsToBind(sheet))) return;
  if (!OB_IsGraphicKind(object->kind)) OB_SetLastError(OB_ERR_NONE);
  OB_RebindColorRefsToSheet(object, sheet);
}

// Ends an append that cannot go ahead: the object is disposed of and the result is 1. When one of
// the arguments is null the object is left alone and remains the caller's.
int OB_RefuseAppend(OB_Object** out, OB_Object* object, OB_Sheet* sheet, const float* extent) {
  if (out) *out = nullptr;
  if (!object || !sheet || !extent) return Fail(OB_ERR_NULL_ARGUMENT);
  Dispose(object);
  return Fail(OB_ERR_BAD_OBJECT);
}

// Puts the object into the container's list, which then holds a reference to it. The rebind and
// grow arguments have an effect only when the container is a sheet.
int OB_InsertObject(void* container, OB_Object* object, OB_ListLink* after, int spare, int rebind,
                    int grow) {
  (void)spare;  // passed through by callers, never read
  OB_SetLastError(OB_ERR_NONE);
  if (!object) return Fail(OB_ERR_NULL_ARGUMENT);
  // Linking a listed object again would join two lists through it.
  if (object->listed) return Fail(OB_ERR_BAD_OBJECT);
  if (OB_RecordKind(container) == OB_KIND_SHEET) {
    // A sheet, as every object a load makes goes into.
    OB_InsertIntoSheet(static_cast<OB_Sheet*>(container), object, after, rebind,
                       grow ? OB_KindRecordExtent(object->kind, OB_KindRecord(object)) : nullptr);
  } else {
    // A container without an object list still gets the reference and is recorded as parent, but
    // listed stays 0. OB_RemoveObject disposes of such an object directly.
    if (OB_ListHead* list = ObjectListOf(container)) {
      OB_ListInsertAfter(list, after, &object->link);
      object->listed = 1;
    }
    ++object->references;
  }
  // Removal does not clear this, so a detached object still names the container it came from.
  object->parent = container;
  return 0;
}

// Takes the object out of its container's list and drops the list's reference. An object that
// something else retains, such as an undo step, lives on with its parent and old links; otherwise
// it is gone when this returns, so callers must not touch it afterwards.
int OB_RemoveObject(OB_Object* object) {
  OB_SetLastError(OB_ERR_NONE);
  if (!object) return Fail(OB_ERR_NULL_ARGUMENT);
  OB_ListHead* list = ObjectListOf(object->parent);
  if (!list) {
    // Owned by no list: nothing else can reach it.
    Dispose(object);
    return 0;
  }
  // The parent has a list but the object is not in it, as after an earlier removal. Unlinking it
  // again would damage its former neighbours, so it is refused.
  if (!object->listed) return Fail(OB_ERR_BAD_OBJECT);
  OB_ListLink* l = &object->link;
  OB_ListLink* next = l->next;
  OB_ListLink* prev = l->prev;
  UT_InPlaceList<OB_ListLink, &OB_ListLink::next, &OB_ListLink::prev>::Unlink(list->head,
                                                                              list->tail, l);
  --list->count;
  ++list->changes;
  // The object's own links stay pointing at its former neighbours, so that
  // undo can put it back where it was.
  l->next = next;
  l->prev = prev;
  object->listed = 0;
  if (OB_RecordKind(object->parent) == OB_KIND_SHEET) {
    auto* sheet = static_cast<OB_Sheet*>(object->parent);
    // The sheet remembers its first image. The search runs after the unlinking, so it finds the
    // next cell or tile array, or null when none is left.
    if (sheet->more && sheet->more->firstImageObject == object)
      sheet->more->firstImageObject = FirstImageObject(sheet);
    OB_MarkSheetExtentDirty(sheet);
  }
  // Last: releasing the list's reference may dispose the object.
  ReleaseReference(object);
  return 0;
}

namespace {
void RemoveAll(OB_ListHead* list) {
  OB_ListLink* l = list->head;
  while (l) {
    // Read first, because the removal may free the object that holds this link.
    OB_ListLink* next = l->next;
    OB_RemoveObject(OB_ObjectOfLink(l));
    l = next;
  }
}
}  // namespace

namespace {

// Empties the sheet's object list and lets go of the list's reference on
// each object. Every object leaves, so the list is emptied at once, not
// object by object; each object's links end as they would had it been
// removed from the head: no previous, the next it had.
void ReleaseAll(OB_Sheet* sheet) {
  OB_ListHead* list = &sheet->objects;
  OB_ListLink* l = list->head;
  // Counts one change per object, as removing them singly would: 5 objects raise it by 5. This has
  // to come before the count is set to 0.
  list->changes += list->count;
  // The list is empty before the first object goes, so a host callback run by a disposal does not
  // meet half-freed objects in it.
  list->head = list->tail = nullptr;
  list->count = 0;
  if (sheet->more) sheet->more->firstImageObject = nullptr;
  // Looked up once for the whole list; DisposeIn renews it after a host callback.
  OB_Application* app = OB_GetApplication();
  while (l) {
    // Read before the release, which may free the object holding the link.
    OB_ListLink* next = l->next;
    OB_Object* object = OB_ObjectOfLink(l);
    l->prev = nullptr;
    object->listed = 0;
    // Last: releasing the list's reference may dispose the object.
    if (--object->references == 0) DisposeIn(app, object, true);
    l = next;
  }
}

}  // namespace

void OB_RemoveAllObjects(OB_Sheet* sheet) {
  if (!sheet) return;
  // Marked once, before the objects go, for the sheet and its window.
  OB_MarkSheetExtentDirty(sheet);
  ReleaseAll(sheet);
}

// Unlike OB_RemoveAllObjects it does not mark the extent as changed. For a sheet that stays in use
// the other function is the one to call.
void OB_ReleaseSheetObjects(OB_Sheet* sheet) {
  if (sheet) ReleaseAll(sheet);
}

// Goes object by object through OB_RemoveObject, which finds the list through each object's
// parent; the members therefore need this group as their parent.
void OB_RemoveAllGroupObjects(OB_Group* group) {
  if (group) RemoveAll(&group->objects);
}

// Looks at neither the reference count nor the list. The object must be unlisted and held by
// nobody else, or its neighbours and holders are left with pointers to freed memory.
int OB_DisposeObject(OB_Object* object) {
  OB_SetLastError(OB_ERR_NONE);
  if (!object) return Fail(OB_ERR_NULL_ARGUMENT);
  Dispose(object);
  return 0;
}

// The same direct disposal with a fixed result of 1, for null as well; here too the reference
// count plays no part.
int OB_FreeObjectOnRelease(OB_Object* object) {
  if (object) Dispose(object);
  return 1;
}

// Frees the record and leaves the object in place. For heap kinds the pointer is nulled, so a
// disposal afterwards finds nothing more to free.
int OB_FreeKindRecord(OB_Object* object) {
  OB_SetLastError(OB_ERR_NONE);
  if (!object) return Fail(OB_ERR_NULL_ARGUMENT);
  const KindOps* ops = OpsOf(object->kind);
  if (!ops) return Fail(OB_ERR_WRONG_CONTAINER);
  FreeRecordWith(ops, object);
  return 0;
}

// Both arguments are record areas of objects, not records: for heap kinds they hold the pointer to
// the record. What the destination held before is overwritten without being freed, so it should be
// a new object's area.
int OB_CopyKindRecord(void* dstArea, const void* srcArea, int kind) {
  OB_SetLastError(OB_ERR_NONE);
  if (!dstArea || !srcArea) return Fail(OB_ERR_NULL_ARGUMENT);
  const KindOps* ops = OpsOf(kind);
  if (!ops) return Fail(OB_ERR_WRONG_CONTAINER);
  if (ops->heap) {
    const void* src = *static_cast<void* const*>(srcArea);
    void* copy = nullptr;
    // A source without a record gives a copy without one, which counts as success.
    if (src) {
      copy = NewRecordCopy(*ops, src);
      if (!copy) return Fail(OB_ERR_NO_MEMORY);
    }
    *static_cast<void**>(dstArea) = copy;
    return 0;
  }
  std::memset(dstArea, 0, ops->size);
  if (!CopyRecordInto(*ops, dstArea, srcArea)) return Fail(OB_ERR_NO_MEMORY);
  return 0;
}

// The copy comes back in no list and with 0 references; the parent is only noted down. Source and
// copy become each other's peers, while the region and the external handle stay with the source
// alone. The caller lists the copy or disposes of it.
OB_Object* OB_CopyObject(OB_Object* source, void* parent) {
  OB_SetLastError(OB_ERR_NONE);
  if (!source) {
    Fail(OB_ERR_NULL_ARGUMENT);
    return nullptr;
  }
  OB_Object* copy = nullptr;
  if (OB_AllocObject(&copy, source->kind) != 0) return nullptr;
  if (OB_CopyKindRecord(&copy->record, &source->record, source->kind) != 0) {
    const int code = OB_GetLastError();
    Dispose(copy, false);  // the half-made record is freed already
    Fail(code);
    return nullptr;
  }
  copy->kind = source->kind;
  copy->parent = parent;
  // The whole state word goes over, so the copy of a selected object is marked selected too.
  copy->state = source->state;
  copy->figurePart = source->figurePart;
  if (source->name && source->name[0] != '\0') {
    copy->name = UT_StrDup(source->name);
    if (!copy->name) {
      // The record is complete at this point, so unlike the failure above it is freed along with
      // the copy.
      Dispose(copy);
      Fail(OB_ERR_NO_MEMORY);
      return nullptr;
    }
  }
  // Peer links stay mutual: a former peer that pointed back at the source
  // loses its link, so that no peer outlives the object it names.
  OB_Object* former = OB_ObjectPeer(source);
  // The copy's side is set first. If the source's side then fails, disposing of the copy leaves
  // the source's old link alone, since that link does not name the copy.
  if (!OB_SetObjectPeer(copy, source) || !OB_SetObjectPeer(source, copy)) {
    Dispose(copy);
    Fail(OB_ERR_NO_MEMORY);
    return nullptr;
  }
  // Example: A and B are peers and A is copied to C. A and C now name each other, and B, which
  // still names A, loses its link.
  if (former && OB_ObjectPeer(former) == source) former->extras->peer = nullptr;
  return copy;
}

namespace {

// The object's out-of-line fields, made on first need; null when there is
// no memory for them.
OB_ObjectExtras* ExtrasOf(OB_Object* object) {
  if (!object->extras)
    object->extras = static_cast<OB_ObjectExtras*>(std::calloc(1, sizeof(OB_ObjectExtras)));
  return object->extras;
}

// Sets one out-of-line field; an empty value needs no record made.
template <typename T>
int SetExtra(OB_Object* object, T OB_ObjectExtras::*field, T value) {
  if (!object) return 0;
  // Without extras the field already reads as null or 0, so clearing it needs no memory and cannot
  // fail.
  if (value == T{} && !object->extras) return 1;
  OB_ObjectExtras* extras = ExtrasOf(object);
  if (!extras) return 0;
  // The old value is overwritten and not freed; a caller replacing something owned has to deal
  // with the old one first.
  extras->*field = value;
  return 1;
}

}  // namespace

OB_Object* OB_ObjectPeer(const OB_Object* object) {
  return object && object->extras ? object->extras->peer : nullptr;
}

// Sets one direction only. A mutual pair takes two calls, as in OB_CopyObject, and disposal
// unlinks only mutual pairs.
int OB_SetObjectPeer(OB_Object* object, OB_Object* peer) {
  return SetExtra(object, &OB_ObjectExtras::peer, peer);
}

HITRGN_Region* OB_ObjectRegion(const OB_Object* object) {
  return object && object->extras ? object->extras->region : nullptr;
}

// The object owns the region from here on and destroys it when it is disposed of. After a result
// of 0 nothing was stored and the region is still the caller's.
int OB_SetObjectRegion(OB_Object* object, HITRGN_Region* region) {
  return SetExtra(object, &OB_ObjectExtras::region, region);
}

int32_t OB_ObjectExternalHandle(const OB_Object* object) {
  return object && object->extras ? object->extras->externalHandle : 0;
}

// A handle other than 0 makes the disposal report it to the host's free callback, if one is set; 0
// stands for no handle.
int OB_SetObjectExternalHandle(OB_Object* object, int32_t handle) {
  return SetExtra(object, &OB_ObjectExtras::externalHandle, handle);
}

// A text's box with its margins: the extent grown on both sides in x by the
// height and in y by the width of its text box at line spacing. A callout
// takes the box of its own text, measured afresh, grown the same way. When
// the text cannot be measured the box stays as it is.
static void GrowByTextBox(OB_Object* object, float* box) {
  // A working copy, so that measuring does not alter the object's stored extent. Its pointers are
  // borrowed from the object's record, hence nothing in it is freed here.
  HV_TextObject text{};
  if (object->kind == OB_KIND_TEXT) {
    text = *static_cast<const HV_TextObject*>(OB_KindRecord(object));
  } else {
    const HV_CalloutObject& c = *static_cast<const HV_CalloutObject*>(OB_KindRecord(object));
    text.content = c.content;
    text.attributes = c.text;
    text.group = c.group;
    if (!OB_ComputeTextExtent(&text, text.extent)) return;
    std::memcpy(box, text.extent, sizeof text.extent);
  }
  double height = 0, width = 0;
  if (!OB_GetTextBoxSize(&text, 1, &height, &width)) return;
  // Example: a box of 10, 10, 50, 20 with height 4 and width 30 becomes 6, -20, 54, 50.
  box[0] -= static_cast<float>(height);
  box[2] += static_cast<float>(height);
  box[1] -= static_cast<float>(width);
  box[3] += static_cast<float>(width);
}

// Without textBox this is the stored extent of the kind record. With it, arcs, texts and callouts
// get a wider box worked out afresh; the stored extent itself is not changed.
int OB_GetObjectBox(OB_Object* object, float* box, int textBox) {
  OB_SetLastError(OB_ERR_NONE);
  if (!object || !box) return Fail(OB_ERR_NULL_ARGUMENT);
  const float* extent = OB_KindRecordExtent(object->kind, OB_KindRecord(object));
  if (!extent) return Fail(OB_ERR_WRONG_CONTAINER);
  std::memcpy(box, extent, 4 * sizeof(float));
  if (textBox && object->kind == OB_KIND_ARC) {
    // Takes the square around the centre with the larger radius, however little of the curve the
    // arc covers: centre 10, 10 with radii 3 and 5 gives 5, 5, 15, 15.
    const OB_ArcGeometry& g = object->record.arc.geometry;
    const float r = g.radius1 > g.radius2 ? g.radius1 : g.radius2;
    box[0] = g.centre.x - r;
    box[1] = g.centre.y - r;
    box[2] = g.centre.x + r;
    box[3] = g.centre.y + r;
  }
  if (textBox && (object->kind == OB_KIND_TEXT || object->kind == OB_KIND_CALLOUT))
    GrowByTextBox(object, box);
  return 0;
}

// Hands the record to the routine for its kind; null and kinds without a case give 1. For a
// graphic object this is a removal, so it lives on while other references hold it.
int OB_DeleteObject(void* record) {
  OB_SetLastError(OB_ERR_NONE);
  if (!record) return 1;
  OB_Sheet* sheet = nullptr;
  switch (OB_RecordKind(record)) {
    case OB_KIND_WINDOW:
      OB_DestroyWindow(static_cast<OB_Window*>(record));
      return 0;
    case OB_KIND_SHEET:
      OB_DestroySheet(static_cast<OB_Sheet*>(record));
      return 0;
    case OB_KIND_VIEW:
      OB_DeleteView(static_cast<OB_View*>(record));
      return 0;
    case OB_KIND_GROUP:
      OB_DeleteGroup(static_cast<OB_Group*>(record));
      return 0;
    case OB_KIND_GROUP_PROPERTY:
      return OB_FreeGroupProperty(static_cast<OB_GroupProperty*>(record));
    default:
      if (!OB_IsGraphicKind(OB_RecordKind(record))) return 1;
      // Found before the removal, because the object and its parent field may be freed by it.
      sheet = OB_OwnerSheetOfRecord(record);
      if (OB_RemoveObject(static_cast<OB_Object*>(record)) != 0) return 1;
      break;
  }
  // Needed for members of a group: OB_RemoveObject marks the sheet only when the sheet itself is
  // the parent.
  if (sheet) OB_MarkSheetExtentDirty(sheet);
  return 0;
}

// With release set, the object may be gone on return. Each retain needs one matching release, or
// the object is kept or freed at the wrong time.
int OB_RetainObject(OB_Object* object, int release) {
  if (!object) return 0;
  if (release) {
    ReleaseReference(object);
  } else {
    ++object->references;
  }
  return 0;
}

// 0 means that both neighbours point back at the object, or that head or tail does where a
// neighbour is missing. Kinds that are not graphic and unlisted objects answer 1 without their
// links being looked at.
int OB_CheckObjectLinks(OB_Object* object) {
  if (!object || !OB_IsGraphicKind(object->kind)) return 1;
  OB_ListHead* list = ObjectListOf(object->parent);
  if (!list || !object->listed) return 1;
  const OB_ListLink* l = &object->link;
  if (l->prev ? l->prev->next != l : list->head != l) return 1;
  if (l->next ? l->next->prev != l : list->tail != l) return 1;
  return 0;
}

// Returns the number of records and a malloc'ed array that the caller frees. An empty list gives 0
// and a null array, an unknown mode or lack of memory -1.
int OB_ListToArray(const OB_ListHead* list, void*** out, int mode) {
  if (!out) return -1;
  *out = nullptr;
  if (!list || (mode != OB_LIST_OBJECTS && mode != OB_LIST_UNBOUNDED && mode != OB_LIST_VIEWS))
    return -1;
  // The vector may throw when memory runs out; that is turned into -1 here so that callers need to
  // handle only the result.
  try {
    std::vector<void*> records;
    for (OB_ListLink* l = list->head; l; l = l->next) {
      // In this mode the list's own count is the limit, even if the chain of links goes on; the
      // other modes follow the links to their end.
      if (mode == OB_LIST_OBJECTS && static_cast<int64_t>(records.size()) >= list->count) break;
      // Records listed like objects carry their link right after the kind.
      records.push_back(mode == OB_LIST_VIEWS ? static_cast<void*>(OB_ListRecord<OB_View>(l))
                                              : static_cast<void*>(OB_ObjectOfLink(l)));
    }
    if (records.empty()) return 0;
    auto** array = static_cast<void**>(std::malloc(records.size() * sizeof(void*)));
    if (!array) return -1;
    std::memcpy(array, records.data(), records.size() * sizeof(void*));
    *out = array;
    return static_cast<int>(records.size());
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// Goes one level down: null lists the windows, a window its sheets, a sheet its objects. Other
// records, groups included, are refused as bad objects. The array made for a sheet is the caller's
// to free.
int OB_ListObjects(void* container, void*** array, int* count) {
  OB_SetLastError(OB_ERR_NONE);
  if (!array || !count) return Fail(OB_ERR_NULL_ARGUMENT);
  *array = nullptr;
  *count = 0;
  if (!container) return OB_ListWindows(reinterpret_cast<OB_Window***>(array), count);
  switch (OB_RecordKind(container)) {
    case OB_KIND_WINDOW:
      return OB_ListWindowSheets(static_cast<OB_Window*>(container),
                                 reinterpret_cast<OB_Sheet***>(array), count);
    case OB_KIND_SHEET: {
      auto* sheet = static_cast<OB_Sheet*>(container);
      // At most every listed object; hotspots among them are left out.
      const int64_t wanted = sheet->objects.count;
      if (wanted <= 0) return 0;
      auto** out = static_cast<void**>(std::malloc(static_cast<size_t>(wanted) * sizeof(void*)));
      if (!out) return Fail(OB_ERR_NO_MEMORY);
      int n = 0;
      // The test on n keeps the writes inside the array, which was sized from the count and not
      // from the chain of links.
      for (OB_ListLink* l = sheet->objects.head; l && n < wanted; l = l->next) {
        OB_Object* o = OB_ObjectOfLink(l);
        if (o->kind != OB_KIND_HOTSPOT) out[n++] = o;
      }
      // A sheet holding only hotspots answers like an empty one, with a null array and count 0.
      if (n == 0) {
        std::free(out);
        out = nullptr;
      }
      *array = out;
      *count = n;
      return 0;
    }
    default:
      return Fail(OB_ERR_BAD_OBJECT);
  }
}

int OB_GetCount(void* record, int* count) {
  OB_SetLastError(OB_ERR_NONE);
  if (!record || !count) return 1;
  switch (OB_RecordKind(record)) {
    case OB_KIND_WINDOW:
      *count = static_cast<OB_Window*>(record)->sheets.count;
      return 0;
    case OB_KIND_SHEET:
      *count = static_cast<OB_Sheet*>(record)->objects.count;
      return 0;
    // A group answers with the number of its properties, not of its objects.
    case OB_KIND_GROUP:
      *count = static_cast<OB_Group*>(record)->propertyList.count;
      return 0;
    default:
      return 1;
  }
}

namespace {

// The slot of a kind in OB_ObjectCounts; null for kinds without one.
OB_KindCount* CountSlot(OB_ObjectCounts& c, int kind) {
  switch (kind) {
    case OB_KIND_ARC:
      return &c.arc;
    case OB_KIND_CALLOUT:
      return &c.callout;
    case OB_KIND_BEZIER:
      return &c.bezier;
    // Cell arrays and tile arrays share one slot and are counted together as images.
    case OB_KIND_CELL_ARRAY:
    case OB_KIND_TILE_ARRAY:
      return &c.image;
    case OB_KIND_POLYMARKER:
      return &c.polymarker;
    case OB_KIND_REGULAR_POLYGON:
      return &c.polygon;
    case OB_KIND_POLYLINE:
      return &c.polyline;
    case OB_KIND_SYMBOL_INSTANCE:
      return &c.instance;
    case OB_KIND_TEXT:
      return &c.text;
    default:
      return nullptr;
  }
}

}  // namespace

// The group comes from the kind record and is separate from the object's parent: an object listed
// directly in a sheet can still name a group.
OB_Group* OB_ObjectGroup(OB_Object* o) {
  void* r = OB_KindRecord(o);
  if (!r) return nullptr;
  switch (o->kind) {
    case OB_KIND_CALLOUT:
      return static_cast<HV_CalloutObject*>(r)->group;
    case OB_KIND_CELL_ARRAY:
      return static_cast<HV_CellArrayObject*>(r)->group;
    case OB_KIND_ARC:
      return static_cast<HV_ArcObject*>(r)->group;
    case OB_KIND_POLYLINE:
      return static_cast<HV_PolylineObject*>(r)->group;
    case OB_KIND_POLYMARKER:
      return static_cast<HV_PolymarkerObject*>(r)->group;
    case OB_KIND_TEXT:
      return static_cast<HV_TextObject*>(r)->group;
    case OB_KIND_TILE_ARRAY:
      return static_cast<HV_TileArrayObject*>(r)->group;
    case OB_KIND_REGULAR_POLYGON:
      return static_cast<HV_PolygonObject*>(r)->group;
    case OB_KIND_SYMBOL_INSTANCE:
      return static_cast<HV_SymbolInstanceObject*>(r)->group;
    case OB_KIND_BEZIER:
      return static_cast<HV_BezierObject*>(r)->group;
    default:
      return nullptr;
  }
}

// The totals cover only objects that name no group; grouped ones count in the row of their group.
// The rows are malloc'ed, one per group of the sheet, and the caller frees them. The result is 1
// for a sheet with objects and 0 for an empty one; a failure also returns 1, so the last error has
// to tell them apart.
int OB_CountObjectsByKind(OB_Sheet* sheet, OB_ObjectCounts* totals, OB_GroupCountRow** rows,
                          int* rowCount) {
  OB_SetLastError(OB_ERR_NONE);
  if (rows) *rows = nullptr;
  if (rowCount) *rowCount = 0;
  if (!sheet || OB_RecordKind(sheet) != OB_KIND_SHEET) return Fail(OB_ERR_BAD_OBJECT);
  if (!totals) return Fail(OB_ERR_NULL_ARGUMENT);
  *totals = OB_ObjectCounts{};
  OB_GroupCountRow* table = nullptr;
  const int ngroups =
      OB_SheetMoreOf(sheet)->groups.count > 0 ? OB_SheetMoreOf(sheet)->groups.count : 0;
  if (rows && ngroups > 0) {
    table =
        static_cast<OB_GroupCountRow*>(std::calloc(static_cast<size_t>(ngroups), sizeof *table));
    if (!table) return Fail(OB_ERR_NO_MEMORY);
    int i = 0;
    for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l && i < ngroups; l = l->next)
      table[i++].group = OB_ListRecord<OB_Group>(l);
  }
  // Each group's row, found through a table rather than a walk of the rows
  // for every grouped object; a group listed twice counts in its last row.
  std::unordered_map<const OB_Group*, OB_ObjectCounts*> rowOf;
  try {
    rowOf.reserve(static_cast<size_t>(table ? ngroups : 0));
    // If the group list is shorter than its count, the rows left over map the null group, which no
    // lookup below asks for.
    for (int i = 0; table && i < ngroups; ++i) rowOf[table[i].group] = &table[i].counts;
  } catch (const std::bad_alloc&) {
    std::free(table);
    return Fail(OB_ERR_NO_MEMORY);
  }
  for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    OB_ObjectCounts* into = totals;
    if (OB_Group* g = OB_ObjectGroup(o)) {
      const auto row = rowOf.find(g);
      // An object whose group has no row, or any grouped object when no rows were asked for, is
      // counted nowhere rather than among the ungrouped ones.
      into = row != rowOf.end() ? row->second : nullptr;
    }
    OB_KindCount* slot = into ? CountSlot(*into, o->kind) : nullptr;
    if (!slot) continue;
    ++slot->total;
    if (o->state & OB_OBJECT_SELECTED) ++slot->selected;
  }
  if (rows) *rows = table;
  if (rowCount) *rowCount = table ? ngroups : 0;
  return sheet->objects.count > 0 ? 1 : 0;
}

// A window has no parent, which is a valid answer: 0 with null. For the other records a null
// parent gives 1.
int OB_GetParent(void* record, void** parent) {
  OB_SetLastError(OB_ERR_NONE);
  if (!record || !parent) return 1;
  *parent = nullptr;
  switch (OB_RecordKind(record)) {
    case OB_KIND_WINDOW:
      return 0;
    case OB_KIND_SHEET:
      *parent = static_cast<OB_Sheet*>(record)->window;
      break;
    case OB_KIND_GROUP:
      *parent = static_cast<OB_Group*>(record)->sheet;
      break;
    default:
      if (!IsObjectRecord(record)) return 1;
      *parent = static_cast<OB_Object*>(record)->parent;
      break;
  }
  return *parent ? 0 : 1;
}

int OB_GetObjectKind(void* record, int* kind) {
  OB_SetLastError(OB_ERR_NONE);
  if (!record || !kind) return 1;
  *kind = OB_RecordKind(record);
  return 0;
}

namespace {
// The word has its own field in each type of record. Groups and views have none here, so reading
// or setting a bit on them fails.
uint32_t* StateWordOf(void* record) {
  switch (OB_RecordKind(record)) {
    case OB_KIND_WINDOW:
      return &static_cast<OB_Window*>(record)->state;
    case OB_KIND_SHEET:
      return &static_cast<OB_Sheet*>(record)->flags;
    default:
      return IsObjectRecord(record) ? &static_cast<OB_Object*>(record)->state : nullptr;
  }
}
}  // namespace

// A mask of several bits answers 1 as soon as one of them is set.
int OB_TestStateBit(void* record, uint32_t bit, int* on) {
  OB_SetLastError(OB_ERR_NONE);
  uint32_t* word = record ? StateWordOf(record) : nullptr;
  if (!word || !on) return 1;
  *on = (*word & bit) ? 1 : 0;
  return 0;
}

int OB_SetStateBit(void* record, uint32_t bit, int on) {
  OB_SetLastError(OB_ERR_NONE);
  uint32_t* word = record ? StateWordOf(record) : nullptr;
  if (!word) return 1;
  // Kept to tell a real change from a repeat: with the word at 5, setting bit 4 leaves 5 and marks
  // nothing, while clearing it gives 1 and marks the sheet's text facts as changed for a graphic
  // object.
  const uint32_t was = *word;
  *word = on ? (*word | bit) : (*word & ~bit);
  if (*word != was && OB_IsGraphicKind(OB_RecordKind(record))) OB_MarkSheetTextFactsChanged(record);
  return 0;
}

// Null is tested here to get an error code; the general function would only return 1 with the
// error cleared.
int OB_GetSheetTempFlag(OB_Sheet* sheet, int* on) {
  if (!sheet) return Fail(OB_ERR_NULL_ARGUMENT);
  return OB_TestStateBit(sheet, OB_SHEET_TEMPORARY, on);
}

int OB_SetWindowNoDraw(OB_Window* window, int on) {
  if (!window) return Fail(OB_ERR_NULL_ARGUMENT);
  return OB_SetStateBit(window, OB_WINDOW_NO_DRAW, on);
}

int OB_SetViewChanged(OB_Window* window, int on) {
  if (!window) return Fail(OB_ERR_NULL_ARGUMENT);
  return OB_SetStateBit(window, OB_WINDOW_VIEW_CHANGED, on);
}

// Looks one container up, and through a group to its sheet. An object that sits in a hotspot has
// no answer here and gives null.
OB_Sheet* OB_OwnerSheetOfRecord(void* record) {
  if (!record) return nullptr;
  if (OB_RecordKind(record) == OB_KIND_GROUP) return static_cast<OB_Group*>(record)->sheet;
  if (!IsObjectRecord(record)) return nullptr;
  void* parent = static_cast<OB_Object*>(record)->parent;
  switch (OB_RecordKind(parent)) {
    case OB_KIND_SHEET:
      return static_cast<OB_Sheet*>(parent);
    case OB_KIND_GROUP:
      return static_cast<OB_Group*>(parent)->sheet;
    default:
      return nullptr;
  }
}

// Points into the object's live record, so writing through it changes the object, and it ends with
// the record. Kinds without line attributes give null.
OB_LineAttributes* OB_ObjectLineBundle(OB_Object* object) {
  void* r = OB_KindRecord(object);
  if (!r) return nullptr;
  switch (object->kind) {
    case OB_KIND_CALLOUT:
      return &static_cast<HV_CalloutObject*>(r)->line;
    case OB_KIND_ARC:
      return &static_cast<HV_ArcObject*>(r)->line;
    case OB_KIND_POLYLINE:
      return &static_cast<HV_PolylineObject*>(r)->line;
    case OB_KIND_REGULAR_POLYGON:
      return &static_cast<HV_PolygonObject*>(r)->line;
    case OB_KIND_BEZIER:
      return &static_cast<HV_BezierObject*>(r)->line;
    default:
      return nullptr;
  }
}

OB_FillAttributes* OB_ObjectFillBundle(OB_Object* object) {
  void* r = OB_KindRecord(object);
  if (!r) return nullptr;
  switch (object->kind) {
    case OB_KIND_ARC:
      return &static_cast<HV_ArcObject*>(r)->fill;
    case OB_KIND_POLYLINE:
      return &static_cast<HV_PolylineObject*>(r)->fill;
    case OB_KIND_REGULAR_POLYGON:
      return &static_cast<HV_PolygonObject*>(r)->fill;
    case OB_KIND_BEZIER:
      return &static_cast<HV_BezierObject*>(r)->fill;
    default:
      return nullptr;
  }
}

OB_MarkerAttributes* OB_ObjectMarkerBundle(OB_Object* object) {
  void* r = OB_KindRecord(object);
  if (!r || object->kind != OB_KIND_POLYMARKER) return nullptr;
  return &static_cast<HV_PolymarkerObject*>(r)->marker;
}

// Points the colours of the object's attributes at one entry, going by what its kind carries. The
// entry is only referred to and has to outlive the object's use of it. Returns 0 only when there
// is no kind record.
int OB_SetObjectColorReferences(OB_Object* object, OB_ColorEntry* entry) {
  void* r = OB_KindRecord(object);
  if (!r) return 0;
  if (OB_LineAttributes* line = OB_ObjectLineBundle(object)) line->color = line->auxColor = entry;
  if (OB_FillAttributes* fill = OB_ObjectFillBundle(object)) fill->color = fill->auxColor = entry;
  if (OB_MarkerAttributes* m = OB_ObjectMarkerBundle(object)) m->color = m->auxColor = entry;
  OB_TextAttributes* text =
      object->kind == OB_KIND_TEXT      ? &static_cast<HV_TextObject*>(r)->attributes
      : object->kind == OB_KIND_CALLOUT ? &static_cast<HV_CalloutObject*>(r)->text
                                        : nullptr;
  if (text) text->color = text->auxColor = entry;
  if (object->kind == OB_KIND_TEXT) OB_MarkSheetTextFactsChanged(object);
  if (object->kind == OB_KIND_SYMBOL_INSTANCE) {
    // Null means the symbol's own colours; only an override is changed.
    auto* instance = static_cast<HV_SymbolInstanceObject*>(r);
    if (instance->display.color) instance->display.color = entry;
  }
  if (object->kind == OB_KIND_CELL_ARRAY) {
    auto* cells = static_cast<HV_CellArrayObject*>(r);
    cells->geometry.color1 = cells->geometry.color2 = entry;
    // Null is left as null, so a cell array without a transparent colour does not gain one; tile
    // arrays follow the same rule below.
    if (cells->transparentColor) cells->transparentColor = entry;
  }
  if (object->kind == OB_KIND_TILE_ARRAY) {
    auto* tiles = static_cast<HV_TileArrayObject*>(r);
    // The table pointer is part of the loop condition, so a tile array without a table is passed
    // over whatever its count says.
    for (int32_t i = 0; tiles->geometry.tiles && i < tiles->geometry.tableCount; ++i)
      tiles->geometry.tiles[i].color1 = tiles->geometry.tiles[i].color2 = entry;
    if (tiles->transparentColor) tiles->transparentColor = entry;
  }
  return 1;
}
