// The graphic object record: one block of the application's object pool per
// primitive of a drawing, with its kind record, its place in a sheet's or
// group's object list, a reference count, a copy peer, a hit
// region, state bits and a name; and the kind-independent operations on it:
// allocation and filling, insertion and removal, reference counting and
// disposal, copies, deletion of any object-model record, listing, counting
// and state bits.
//
// Every OB_ operation here clears the application's error code first,
// returns 0 for success and 1 for failure with the reason in that code.
#pragma once

#include <cstdint>

#include "foundation/ut_pool.h"
#include "model/ob_app.h"
#include "model/ob_kinds.h"
#include "model/ob_list.h"

struct HITRGN_Region;
struct OB_Group;
struct OB_Object;
struct OB_Sheet;
struct OB_Window;

// State bits of a graphic object.
enum : uint32_t {
  OB_OBJECT_SELECTED = 0x2,
  OB_OBJECT_HIDDEN = 0x20,
  OB_OBJECT_PARTLY_SELECTED = 0x40,
};

// Figure parts.
enum : int32_t {
  OB_FIGURE_NONE = 0,   // a stand-alone primitive
  OB_FIGURE_FIRST = 1,  // the first object of a closed figure
  OB_FIGURE_MORE = 2,   // a further object of the same figure
};

// The object filter bit of each kind code 0..16; 0 for kinds that are not
// graphic. All graphic kinds together are OB_ALL_KINDS.
extern const int OB_KindMaskTable[17];
enum : int { OB_ALL_KINDS = 0x6ff };

// Kind records kept inside the object; callout, polymarker and tile array
// records live on the heap and only their pointer is kept.
union OB_KindRecordArea {
  void* heap;
  HV_CellArrayObject cells;
  HV_ArcObject arc;
  HV_PolylineObject polyline;
  HV_TextObject text;
  HV_PolygonObject polygon;
  HV_SymbolInstanceObject instance;
  HV_BezierObject bezier;
};

// Fields few objects use, kept out of line.
struct OB_ObjectExtras {
  OB_Object* peer;  // the object this one was copied from or to
  HITRGN_Region* region;
  int32_t externalHandle;  // the embedding application's handle, or 0
};

// Fields are paired where they can be, so that padding does not widen the
// record. The kind record comes last: an object's block holds only as much
// of it as the object's kind needs (OB_ObjectBlockSize).
struct OB_Object {
  int32_t kind;             // OB_ObjectKind
  int16_t figurePart;       // OB_FIGURE_*
  int16_t listed;           // 1 while the object is in its parent's list
  OB_ListLink link;         // in the parent's object list
  void* parent;             // OB_Sheet or OB_Group; kept after removal for reinsertion
  OB_ObjectExtras* extras;  // owned; null while none of them is set
  char* name;               // owned; an empty name is never freed
  uint32_t state;           // OB_OBJECT_* and the selection's bits
  int32_t references;       // the list's and holders'; dropping the last disposes of it
  OB_KindRecordArea record;
};

// The fields kept out of line. Setters return 1, or 0 when memory runs out;
// setting null or 0 on an object without them makes none.
OB_Object* OB_ObjectPeer(const OB_Object* object);
int OB_SetObjectPeer(OB_Object* object, OB_Object* peer);
HITRGN_Region* OB_ObjectRegion(const OB_Object* object);
int OB_SetObjectRegion(OB_Object* object, HITRGN_Region* region);
int32_t OB_ObjectExternalHandle(const OB_Object* object);
int OB_SetObjectExternalHandle(OB_Object* object, int32_t handle);

// Size of a pool block for an object of the kind: the record up to its kind
// record, and that record (its pointer for heap kinds); 0 for a kind that
// has no kind record.
int OB_ObjectBlockSize(int kind);

// The kind record of an object (the heap record for heap kinds, the area for
// the others); null for null or a kind without one.
void* OB_KindRecord(OB_Object* object);
// 1 when the kind's record lives on the heap.
int OB_IsHeapKind(int kind);
// The object whose list link this is.
OB_Object* OB_ObjectOfLink(OB_ListLink* link);

// A zeroed object of the kind from the application's pool for that kind.
int OB_AllocObject(OB_Object** out, int kind);
// OB_AllocObjectToFill's failure: the error OB_AllocObject gives for the
// arguments (a missing out, a kind without a pool), else no memory.
int OB_RefuseObjectBlock(OB_Object** out, int kind);
// OB_AllocObject whose kind record is left as the pool hands it out (any
// bytes), for a maker that writes every field of the record itself: it sets
// the fields that the object's freeing reads before anything can fail.
// Inline: a load takes a block per primitive.
inline int OB_AllocObjectToFill(OB_Object** out, int kind) {
  OB_Application* app = OB_GetApplication();
  UT_Pool* pool =
      app && out && kind >= 0 && kind < OB_OBJECT_KIND_CODES ? app->objectPools[kind] : nullptr;
  void* block = nullptr;
  if (!pool || UT_PoolTake(pool, &block) != 0 || !block) [[unlikely]]
    return OB_RefuseObjectBlock(out, kind);
  app->lastError = OB_ERR_NONE;
  // Each common field written once, as OB_AllocObject leaves it: the block
  // is not cleared first, so its memory is only written, never read back
  // before the writes are done.
  OB_Object* object = static_cast<OB_Object*>(block);
  object->kind = kind;
  object->figurePart = 0;
  object->listed = 0;
  object->link = OB_ListLink{};
  object->parent = nullptr;
  object->extras = nullptr;
  object->name = nullptr;
  object->state = 0;
  object->references = 0;
  *out = object;
  return 0;
}
// Copy flag 0 hands `data` over (heap kinds: the pointer; in-place kinds: the
// record's words, the caller's block keeping nothing); 1 deep-copies it.
int OB_FillKindRecord(void* container, OB_Object* object, void* data, int copy);
int OB_AllocObjectWithData(void* container, int kind, void* data, int copy, OB_Object** out);
int OB_CreateObject(OB_Object** out, int rebind, void* container, int kind, OB_ListLink* after,
                    int spare, void* data, int copy, int grow, int figurePart);
// OB_CreateObject for an object from OB_AllocObject whose kind record the
// caller built in place (taken over as copy flag 0 takes a record over), so
// that the record is neither built elsewhere nor copied. On failure the
// object is freed with its record's blocks.
int OB_AddFilledObject(OB_Object** out, OB_Object* object, int rebind, void* container,
                       OB_ListLink* after, int grow, int figurePart);
// OB_AddFilledObject for a new object whose record has its extent already
// (as the record's kind update gives it), which is not worked out again.
int OB_AddMeasuredObject(OB_Object** out, OB_Object* object, int rebind, void* container,
                         OB_ListLink* after, int grow, int figurePart);
// OB_AppendMeasuredObject, OB_AddMeasuredObject of a new object at the end
// of a sheet, is inline in model/ob_append.h.
// Links the object into a sheet's or group's list after `after` (null: at
// the head) and adds the list's reference. Refused (error 5) for an object
// that is already listed.
int OB_InsertObject(void* container, OB_Object* object, OB_ListLink* after, int spare, int rebind,
                    int grow);
// Unlinks the object and releases the list's reference; its own links and
// parent stay for reinsertion. Refused (error 5) for an object not listed.
int OB_RemoveObject(OB_Object* object);
void OB_RemoveAllObjects(OB_Sheet* sheet);
// OB_RemoveAllObjects for a sheet being freed: neither the sheet nor its
// window is told, as nothing will read them of it again.
void OB_ReleaseSheetObjects(OB_Sheet* sheet);
void OB_RemoveAllGroupObjects(OB_Group* group);
int OB_DisposeObject(OB_Object* object);
int OB_FreeObjectOnRelease(OB_Object* object);
int OB_FreeKindRecord(OB_Object* object);
// Deep copy of a kind record area (mask 1023, extent included); heap kinds
// get a new block whose pointer is stored in the destination area.
int OB_CopyKindRecord(void* dstArea, const void* srcArea, int kind);
OB_Object* OB_CopyObject(OB_Object* source, void* parent);
// The stored extent {min x, min y, max x, max y}; with `textBox` texts and
// callouts give their text box and arcs their centre square.
int OB_GetObjectBox(OB_Object* object, float* box, int textBox);
int OB_DeleteObject(void* record);
// Flag 0 adds a reference, 1 releases one. Null is ignored.
int OB_RetainObject(OB_Object* object, int release);
// 0 when the object's neighbours (or its list head) point back at it.
int OB_CheckObjectLinks(OB_Object* object);

enum : int {
  OB_LIST_OBJECTS = 2,  // records linked as objects are, at most count entries
  OB_LIST_UNBOUNDED = 3,
  OB_LIST_VIEWS = 4,
};
// A new array of the records of a list; the number of entries, 0 with null
// for an empty list, -1 for a missing out argument, another mode or no memory.
int OB_ListToArray(const OB_ListHead* list, void*** out, int mode);
int OB_ListObjects(void* container, void*** array, int* count);
int OB_GetCount(void* record, int* count);

struct OB_KindCount {
  int32_t selected;
  int32_t total;
};
// Object counts in this order.
struct OB_ObjectCounts {
  OB_KindCount arc, callout, bezier, image, polymarker, polygon, polyline, instance, text;
};
struct OB_GroupCountRow {
  OB_Group* group;
  OB_ObjectCounts counts;
};
int OB_CountObjectsByKind(OB_Sheet* sheet, OB_ObjectCounts* totals, OB_GroupCountRow** rows,
                          int* rowCount);

int OB_GetParent(void* record, void** parent);
int OB_GetObjectKind(void* record, int* kind);
int OB_TestStateBit(void* record, uint32_t bit, int* on);
int OB_SetStateBit(void* record, uint32_t bit, int on);
int OB_GetSheetTempFlag(OB_Sheet* sheet, int* on);
int OB_SetWindowNoDraw(OB_Window* window, int on);
int OB_SetViewChanged(OB_Window* window, int on);

// The sheet that holds a hotspot, graphic object or group (through the
// group for grouped objects); null when it has none.
OB_Sheet* OB_OwnerSheetOfRecord(void* record);
// The group a graphic object's kind record names, or null.
OB_Group* OB_ObjectGroup(OB_Object* object);
// The bundles a graphic object embeds; null when its kind has none.
OB_LineAttributes* OB_ObjectLineBundle(OB_Object* object);
OB_FillAttributes* OB_ObjectFillBundle(OB_Object* object);
OB_MarkerAttributes* OB_ObjectMarkerBundle(OB_Object* object);
// Gives every colour reference of a graphic object the entry; 1 done.
int OB_SetObjectColorReferences(OB_Object* object, OB_ColorEntry* entry);

// The stored extent of a kind record, by kind; null for kinds without one.
float* OB_KindRecordExtent(int kind, void* record);
// Recomputes a graphic object's stored extent and marks the sheet that holds
// it; 0 done, 1 with error 5.
int OB_UpdateObjectExtent(OB_Object* object);
// The same for a kind record not (yet) in an object; whoever changes the
// record of a listed object this way marks its sheet.
void OB_UpdateKindRecordExtent(int kind, void* record);
// OB_UpdateObjectExtent for callers that change a geometry or line bundle.
void OB_RecomputeObjectExtent(OB_Object* object);
// Marks a sheet's extent for recomputation and moves its `extentChanges`
// count, so that its box index is rebuilt; anything else is ignored. Every
// change of a listed object's stored extent must end here.
int OB_MarkSheetExtentDirty(void* sheet);
