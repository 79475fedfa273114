// Selection bits, control points per kind, drawing order and iteration,
// the application's select words and colour rebinding.
#include "model/ob_select.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/ut_string.h"
#include "model/ob_app.h"
#include "model/ob_boxindex.h"
#include "model/ob_color.h"
#include "model/ob_color_slots.h"
#include "model/ob_hotspot.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

// The insertion point of a symbol instance is stored as x, y and a flag
// byte; its address stands for an OB_Point whose flag word covers that byte
// and the padding after it, so that point code treats it like any other.
static_assert(offsetof(HV_SymbolInstanceObject, insertY) ==
              offsetof(HV_SymbolInstanceObject, insertX) + offsetof(OB_Point, y));
// Point code sets and clears selection bits through this address, so the flag byte has to sit
// exactly where an OB_Point keeps its flags.
static_assert(offsetof(HV_SymbolInstanceObject, insertFlags) ==
              offsetof(HV_SymbolInstanceObject, insertX) + offsetof(OB_Point, flags));
// A write to the flag word covers a whole OB_Point, so the scale may only begin after it;
// otherwise selecting the instance could change its scale.
static_assert(offsetof(HV_SymbolInstanceObject, xScale) >=
              offsetof(HV_SymbolInstanceObject, insertX) + sizeof(OB_Point));

namespace {

bool IsGraphic(const void* record) {
  return record && OB_IsGraphicKind(OB_RecordKind(record));
}

bool IsHotspot(const void* record) {
  return record && OB_RecordKind(record) == OB_KIND_HOTSPOT;
}

bool IsSheet(const void* record) {
  return record && OB_RecordKind(record) == OB_KIND_SHEET;
}

// The state word of a hotspot or graphic object (both open like OB_Object).
uint32_t& StateOf(void* record) {
  return static_cast<OB_Object*>(record)->state;
}

// Any state other than the two named ones accepts an object that carries either bit.
bool InState(uint32_t word, int state) {
  switch (state) {
    case OB_STATE_SELECTED:
      return word & OB_OBJECT_SELECTED;
    case OB_STATE_PARTLY_SELECTED:
      return word & OB_OBJECT_PARTLY_SELECTED;
    default:
      return word & (OB_OBJECT_SELECTED | OB_OBJECT_PARTLY_SELECTED);
  }
}

// Position `index` of a list of `n` points with -2 the first and -1 the last.
OB_Point* EndIndexed(OB_Point* points, int64_t n, int index) {
  // An empty list gives null before OB_POINT_LAST can reach element n - 1, which would lie in
  // front of the array.
  if (!points || n < 1) return nullptr;
  if (index == OB_POINT_FIRST) return &points[0];
  if (index == OB_POINT_LAST) return &points[n - 1];
  return index >= 0 && index < n ? &points[index] : nullptr;
}

OB_Point* SymbolInsertionPoint(HV_SymbolInstanceObject* instance) {
  return reinterpret_cast<OB_Point*>(&instance->insertX);
}

// The objects listed in a sheet or hotspot, for the container operations.
OB_ListHead* ContainerList(void* container) {
  if (IsSheet(container)) return &static_cast<OB_Sheet*>(container)->objects;
  if (IsHotspot(container)) return &static_cast<OB_Hotspot*>(container)->objects;
  return nullptr;
}

// A kind outside 0 to 16 gets an empty mask, so it matches no filter and the table is never read
// past its ends.
int KindBit(int32_t kind) {
  return kind >= 0 && kind <= 16 ? OB_KindMaskTable[kind] : 0;
}

// Moves `link` within `list` to just after `after` (null: the front).
void Relink(OB_ListHead* list, OB_ListLink* link, OB_ListLink* after) {
  // `after` must not be `link` itself: it would already be out of the list when the insert uses it
  // as anchor.
  OB_ListUnlink(list, link);
  OB_ListInsertAfter(list, after, link);
}

// Moves `link` within `list` to just before `before` (null: the end).
void RelinkBefore(OB_ListHead* list, OB_ListLink* link, OB_ListLink* before) {
  // The unlink has to come before before->prev is read. With A, B, C and B moved before C, C's
  // predecessor is B itself until B is taken out; afterwards it is A, and B goes back in after A.
  // When `before` is the head, its null predecessor puts the link at the front.
  OB_ListUnlink(list, link);
  if (!before) {
    OB_ListAppend(list, link);
  } else {
    OB_ListInsertAfter(list, before->prev, link);
  }
}

// One colour slot looked up again by name in the table: the sheet's table
// as it stands when a sheet is given (a colour added takes it off the shared
// one).
int Rebind(UT_Dict* table, OB_Sheet* sheet, OB_ColorEntry** slot) {
  // The table is read from the sheet for each slot, because resolving an earlier slot may have
  // given the sheet another table.
  if (sheet) table = sheet->colorTable;
  // A slot already bound in this table costs no lookup, so running a rebind twice does no harm.
  if (OB_ColorSlotBound(table, *slot)) return 0;
  OB_ColorRefRequest request{table, slot, *slot, sheet};
  return OB_ResolveColorRef(&request);
}

// A pattern slot likewise; a sheet given takes its pattern table when a
// pattern comes to it.
int RebindPattern(UT_Dict* table, OB_Sheet* sheet, OB_PatternEntry** slot) {
  // An empty slot needs no table of the sheet's own, so only a slot holding a pattern asks for a
  // writable one; null there counts as failure.
  if (sheet && *slot) {
    table = OB_SheetPatternsToWrite(sheet);
    if (!table) return 1;
  }
  if (OB_PatternSlotBound(table, *slot)) return 0;
  OB_PatternRefRequest request{table, slot, *slot};
  return OB_ResolvePatternRef(&request);
}

int RebindObject(OB_Object* o, UT_Dict* colors, UT_Dict* patterns, OB_Sheet* sheet = nullptr) {
  int failed = 0;
  const int visited = OB_VisitLoadKindSlots(
      o,
      [&](OB_ColorEntry** slot) {
        // A failure is only noted and the callback still returns true, so one bad slot does not
        // keep the remaining slots from being rebound.
        failed |= Rebind(colors, sheet, slot);
        return true;
      },
      [&](OB_PatternEntry** slot) {
        failed |= RebindPattern(patterns, sheet, slot);
        return true;
      });
  // A result of zero or more means the visitor dealt with this kind and the work is done. Only a
  // negative result goes on to the line, fill and per-kind slots below.
  if (visited >= 0) return failed ? 1 : 0;
  void* r = OB_KindRecord(o);
  if (!r) return 0;
  // The results are joined with | and not ||, so the second colour is rebound even when the first
  // one fails.
  if (OB_LineAttributes* l = OB_ObjectLineBundle(o))
    failed |= Rebind(colors, sheet, &l->color) | Rebind(colors, sheet, &l->auxColor);
  if (OB_FillAttributes* f = OB_ObjectFillBundle(o)) {
    failed |= Rebind(colors, sheet, &f->color) | Rebind(colors, sheet, &f->auxColor);
    failed |= RebindPattern(patterns, sheet, &f->pattern);
  }
  // A callout has text colours besides its line and fill, and neither bundle above reaches them.
  if (o->kind == OB_KIND_CALLOUT) {
    OB_TextAttributes* text = &static_cast<HV_CalloutObject*>(r)->text;
    failed |= Rebind(colors, sheet, &text->color) | Rebind(colors, sheet, &text->auxColor);
  }
  switch (o->kind) {
    case OB_KIND_SYMBOL_INSTANCE:
      failed |= Rebind(colors, sheet, &static_cast<HV_SymbolInstanceObject*>(r)->display.color);
      break;
    case OB_KIND_TILE_ARRAY: {
      auto* t = static_cast<HV_TileArrayObject*>(r);
      // A missing tile table skips the loop only; the transparent colour after it is rebound in
      // either case.
      for (int32_t i = 0; t->geometry.tiles && i < t->geometry.tableCount; ++i)
        failed |= Rebind(colors, sheet, &t->geometry.tiles[i].color1) |
                  Rebind(colors, sheet, &t->geometry.tiles[i].color2);
      failed |= Rebind(colors, sheet, &t->transparentColor);
      break;
    }
    default:
      break;
  }
  return failed ? 1 : 0;
}

}  // namespace

// ---- control points --------------------------------------------------------

int OB_GetPointCount(void* object) {
  // A null, non-graphic or recordless object gives -1, so loops that run from 0 to the count
  // simply do nothing.
  void* r = IsGraphic(object) ? OB_KindRecord(static_cast<OB_Object*>(object)) : nullptr;
  if (!r) return -1;
  switch (OB_RecordKind(object)) {
    case OB_KIND_CALLOUT:
      // The text location counts as point 0 ahead of the leader: a leader of 3 points makes 4 in
      // all.
      return static_cast<HV_CalloutObject*>(r)->leader.npoints + 1;
    case OB_KIND_CELL_ARRAY:
    case OB_KIND_TILE_ARRAY:
      return 4;
    case OB_KIND_ARC:
      return 3;
    case OB_KIND_POLYLINE:
      return static_cast<HV_PolylineObject*>(r)->geometry.npoints;
    case OB_KIND_POLYMARKER:
      return static_cast<HV_PolymarkerObject*>(r)->npoints;
    case OB_KIND_BEZIER:
      // Only the anchor points count; OB_GetPointAddress hands out the same ones.
      return static_cast<HV_BezierObject*>(r)->nanchors;
    case OB_KIND_TEXT:
    case OB_KIND_SYMBOL_INSTANCE:
      return 1;
    case OB_KIND_REGULAR_POLYGON:
      // Entry 0 is the centre and the corners follow, so a hexagon has 7 points.
      return static_cast<HV_PolygonObject*>(r)->geometry.sides + 1;
    default:
      return -1;
  }
}

// Returns the address inside the object's own record, so a caller can change a point's flags in
// place. For indices from 0 up it must agree with OB_GetPointCount, since the loops in this module
// walk from 0 to that count. The special indices are honoured only by kinds with a natural first
// or last point.
OB_Point* OB_GetPointAddress(void* object, int index) {
  void* r = IsGraphic(object) ? OB_KindRecord(static_cast<OB_Object*>(object)) : nullptr;
  if (!r) return nullptr;
  switch (OB_RecordKind(object)) {
    case OB_KIND_CALLOUT: {
      auto* c = static_cast<HV_CalloutObject*>(r);
      if (index == 0) return &c->content.location;
      // The first point of a callout means the start of its leader, not the text location at index
      // 0.
      if (index == OB_POINT_FIRST) return EndIndexed(c->leader.points, c->leader.npoints, 0);
      // Negative indices must stop here, because the shift by one below would turn them into other
      // special values: -1 would become -2 and return the first leader point.
      if (index < 1) return nullptr;
      return EndIndexed(c->leader.points, c->leader.npoints, index - 1);
    }
    case OB_KIND_CELL_ARRAY: {
      OB_CellArrayGeometry& g = static_cast<HV_CellArrayObject*>(r)->geometry;
      // The corners are separate fields, so this array fixes which index means which corner.
      OB_Point* corners[4] = {&g.corner1, &g.corner2, &g.corner3, &g.corner4};
      return index >= 0 && index < 4 ? corners[index] : nullptr;
    }
    case OB_KIND_TILE_ARRAY: {
      OB_TileArrayGeometry& g = static_cast<HV_TileArrayObject*>(r)->geometry;
      return index >= 0 && index < 4 ? &g.corners[index] : nullptr;
    }
    case OB_KIND_ARC: {
      OB_ArcGeometry& g = static_cast<HV_ArcObject*>(r)->geometry;
      switch (index) {
        case 0:
          return &g.centre;
        case 1:
        // First and last mean the ends of the curve, so the centre is reached only through index
        // 0.
        case OB_POINT_FIRST:
          return &g.start;
        case 2:
        case OB_POINT_LAST:
          return &g.end;
        default:
          return nullptr;
      }
    }
    case OB_KIND_POLYLINE: {
      OB_PolylineGeometry& g = static_cast<HV_PolylineObject*>(r)->geometry;
      return EndIndexed(g.points, g.npoints, index);
    }
    case OB_KIND_POLYMARKER: {
      auto* m = static_cast<HV_PolymarkerObject*>(r);
      return EndIndexed(m->points, m->npoints, index);
    }
    case OB_KIND_BEZIER: {
      auto* b = static_cast<HV_BezierObject*>(r);
      // Each element holds its point as a member, so EndIndexed cannot step through this array and
      // its rules are repeated here.
      if (!b->anchors || b->nanchors < 1) return nullptr;
      if (index == OB_POINT_FIRST) return &b->anchors[0].anchor;
      if (index == OB_POINT_LAST) return &b->anchors[b->nanchors - 1].anchor;
      return index >= 0 && index < b->nanchors ? &b->anchors[index].anchor : nullptr;
    }
    case OB_KIND_TEXT:
      return index == 0 ? &static_cast<HV_TextObject*>(r)->content.location : nullptr;
    case OB_KIND_SYMBOL_INSTANCE:
      return index == 0 ? SymbolInsertionPoint(static_cast<HV_SymbolInstanceObject*>(r)) : nullptr;
    case OB_KIND_REGULAR_POLYGON: {
      OB_PolygonGeometry& g = static_cast<HV_PolygonObject*>(r)->geometry;
      // An index equal to `sides` is valid because the centre takes entry 0. Negative values, and
      // so the special indices, are refused.
      if (!g.vertices || index < 0 || index > g.sides) return nullptr;
      return &g.vertices[index];
    }
    default:
      return nullptr;
  }
}

int OB_GetPoint(void* object, int index, float* x, float* y) {
  OB_SetLastError(OB_ERR_NONE);
  if (!x || !y) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  const OB_Point* p = OB_GetPointAddress(object, index);
  // On failure the caller's x and y keep their old values.
  if (!p) return OB_Fail(OB_ERR_BAD_OBJECT);
  *x = p->x;
  *y = p->y;
  return 0;
}

int OB_GetPoints(void* object, float* xy, int* count, int max) {
  OB_SetLastError(OB_ERR_NONE);
  if (count) *count = 0;
  if (!xy || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsGraphic(object)) return OB_Fail(OB_ERR_BAD_OBJECT);
  // An object that belongs to no sheet yields no points, even though its record may hold some.
  if (!OB_OwnerSheetOfRecord(object)) return 1;
  const int n = OB_GetPointCount(object);
  if (n < 1) return 1;
  // A `max` below the point count cuts the list short without an error; zero or less gives a count
  // of 0 and success.
  const int wanted = n < max ? n : max;
  for (int i = 0; i < wanted; ++i) {
    const OB_Point* p = OB_GetPointAddress(object, i);
    // A count of 0 tells the caller to ignore coordinates already written before the missing
    // point.
    if (!p) {
      *count = 0;
      return 1;
    }
    // Coordinates are packed in pairs: point 2 lands in xy[4] and xy[5].
    xy[2 * i] = p->x;
    xy[2 * i + 1] = p->y;
  }
  *count = wanted > 0 ? wanted : 0;
  return 0;
}

// ---- selection -------------------------------------------------------------

int OB_SetPointsSelected(void* object, int on) {
  OB_SetLastError(OB_ERR_NONE);
  if (!IsGraphic(object)) return OB_Fail(OB_ERR_BAD_OBJECT);
  // A count of -1 skips the loop, so a graphic object without points still succeeds.
  const int n = OB_GetPointCount(object);
  for (int i = 0; i < n; ++i) {
    OB_Point* p = OB_GetPointAddress(object, i);
    if (!p) break;
    p->flags = on ? (p->flags | OB_POINT_SELECTED) : (p->flags & ~OB_POINT_SELECTED);
  }
  return 0;
}

// Mode 1 clears, 2 toggles and any other value selects. The result is the selection bit after the
// change, not an error code, so 0 stands both for unselected and for a refused record; only the
// error code tells them apart.
int OB_ApplySelectMode(void* object, int mode) {
  OB_SetLastError(OB_ERR_NONE);
  if (!IsGraphic(object) && !IsHotspot(object)) {
    OB_Fail(OB_ERR_BAD_OBJECT);
    return 0;
  }
  uint32_t& state = StateOf(object);
  // Kept so that the comparison at the end sees the net change of both selection bits.
  const uint32_t was = state;
  switch (mode) {
    case 1:
      state &= ~OB_OBJECT_SELECTED;
      break;
    case 2:
      state ^= OB_OBJECT_SELECTED;
      break;
    default:
      state |= OB_OBJECT_SELECTED;
      break;
  }
  const int on = (state & OB_OBJECT_SELECTED) ? 1 : 0;
  // The points follow their object, so afterwards either all of them are selected or none.
  if (IsGraphic(object)) OB_SetPointsSelected(object, on);
  // With all points now agreeing, a partial selection cannot remain. Clearing it before the
  // comparison matters: unselecting an object that was only partly selected counts as a change
  // too.
  state &= ~OB_OBJECT_PARTLY_SELECTED;
  if (state != was && IsGraphic(object)) OB_MarkSheetTextFactsChanged(object);
  return on;
}

int OB_SetObjectSelected(void* object, int mode) {
  return OB_ApplySelectMode(object, mode);
}

namespace {
// Select or unselect (mode 0 or 1) a graphic object, or a hotspot with
// every object it holds and then itself.
int SelectByMode(void* object, int mode) {
  OB_SetLastError(OB_ERR_NONE);
  if (IsHotspot(object)) {
    OB_ListHead* list = &static_cast<OB_Hotspot*>(object)->objects;
    // The held objects are set through the normal path, so their points follow. The hotspot's own
    // bit is written directly afterwards.
    for (OB_ListLink* l = list->head; l; l = l->next)
      OB_SetObjectSelected(OB_ObjectOfLink(l), mode);
    uint32_t& state = StateOf(object);
    state = mode == 0 ? (state | OB_OBJECT_SELECTED) : (state & ~OB_OBJECT_SELECTED);
    // An error code left by one of the held objects is dropped, as the hotspot as a whole reports
    // success.
    OB_SetLastError(OB_ERR_NONE);
    return 0;
  }
  if (!IsGraphic(object)) {
    // Callers hand any record; another kind is noted but not refused.
    OB_SetLastError(OB_ERR_BAD_OBJECT);
    return 0;
  }
  // The value returned here is the new selection state, which must not be passed on as a success
  // code.
  OB_SetObjectSelected(object, mode);
  return 0;
}
}  // namespace

int OB_SelectObject(void* object) {
  return SelectByMode(object, 0);
}

int OB_UnselectObject(void* object) {
  return SelectByMode(object, 1);
}

// Gives 0 for unselected, 1 for selected and 2 for partly selected; if both bits were set,
// selected wins.
int OB_GetSelectState(void* object, int* state) {
  OB_SetLastError(OB_ERR_NONE);
  if (!state) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *state = 0;
  if (!IsGraphic(object) && !IsHotspot(object)) return OB_Fail(OB_ERR_BAD_OBJECT);
  const uint32_t word = StateOf(object);
  *state = (word & OB_OBJECT_SELECTED) ? 1 : (word & OB_OBJECT_PARTLY_SELECTED) ? 2 : 0;
  return 0;
}

int OB_IsPointSelected(void* object, int index, int* on) {
  OB_SetLastError(OB_ERR_NONE);
  if (!on) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *on = 0;
  const OB_Point* p = OB_GetPointAddress(object, index);
  // A missing point returns 1 with *on at 0 but sets no error code here.
  if (!p) return 1;
  *on = (p->flags & OB_POINT_SELECTED) ? 1 : 0;
  return 0;
}

namespace {
int HasObjectsWith(void* container, uint32_t bit, int* any) {
  OB_SetLastError(OB_ERR_NONE);
  if (!any) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *any = 0;
  OB_ListHead* list = ContainerList(container);
  if (!list) return OB_Fail(OB_ERR_BAD_OBJECT);
  for (OB_ListLink* l = list->head; l; l = l->next) {
    if (OB_ObjectOfLink(l)->state & bit) {
      *any = 1;
      break;
    }
  }
  return 0;
}

// Listed objects of a kind in the mask in the selection state, in list order.
template <typename Visit>
void ForEachInState(OB_ListHead* list, int kindMask, int state, Visit visit) {
  for (OB_ListLink* l = list->head; l; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    if ((KindBit(o->kind) & kindMask) && InState(o->state, state)) visit(o);
  }
}
}  // namespace

int OB_HasSelectedObjects(void* container, int* any) {
  return HasObjectsWith(container, OB_OBJECT_SELECTED, any);
}

int OB_HasPartlySelectedObjects(void* container, int* any) {
  return HasObjectsWith(container, OB_OBJECT_PARTLY_SELECTED, any);
}

// Has two meanings by record: for a sheet or hotspot it counts listed objects that match mask and
// state, for a graphic object its selected points, where `kindMask` and `state` play no part.
int OB_CountSelected(void* record, int kindMask, int state, int* count) {
  OB_SetLastError(OB_ERR_NONE);
  if (!count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *count = 0;
  // Only objects listed directly are counted; those inside a nested hotspot are not entered.
  if (OB_ListHead* list = ContainerList(record)) {
    int n = 0;
    ForEachInState(list, kindMask, state, [&](OB_Object*) { ++n; });
    *count = n;
    return 0;
  }
  if (!IsGraphic(record)) return OB_Fail(OB_ERR_BAD_OBJECT);
  const int points = OB_GetPointCount(record);
  int n = 0;
  for (int i = 0; i < points; ++i) {
    const OB_Point* p = OB_GetPointAddress(record, i);
    if (!p) return 1;
    if (p->flags & OB_POINT_SELECTED) ++n;
  }
  *count = n;
  return 0;
}

// Walks the list twice, first to size the array and then to fill it. The array comes from malloc
// and passes to the caller.
int OB_ListSelectedObjects(void* container, int kindMask, int state, OB_Object*** objects,
                           int* count) {
  OB_SetLastError(OB_ERR_NONE);
  if (objects) *objects = nullptr;
  if (count) *count = 0;
  if (!objects || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  OB_ListHead* list = ContainerList(container);
  if (!list) return OB_Fail(OB_ERR_BAD_OBJECT);
  int n = 0;
  ForEachInState(list, kindMask, state, [&](OB_Object*) { ++n; });
  // No match is a success with a null array and a count of 0, so malloc is never asked for zero
  // bytes.
  if (n == 0) return 0;
  auto** array = static_cast<OB_Object**>(std::malloc(static_cast<size_t>(n) * sizeof(OB_Object*)));
  if (!array) return OB_Fail(OB_ERR_NO_MEMORY);
  int i = 0;
  ForEachInState(list, kindMask, state, [&](OB_Object* o) {
    if (i < n) array[i++] = o;
  });
  *objects = array;
  *count = i;
  return 0;
}

int OB_ListSelectedPoints(void* object, int* indices, int* count, int max) {
  OB_SetLastError(OB_ERR_NONE);
  if (!indices || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *count = 0;
  // Writing the end mark first leaves a readable empty list even if the object is refused below.
  if (max >= 1) indices[0] = -1;
  const int points = OB_GetPointCount(object);
  if (max < 1 || points < 0) return OB_Fail(OB_ERR_BAD_OBJECT);
  int n = 0;
  for (int i = 0; i < points && n < max; ++i) {
    const OB_Point* p = OB_GetPointAddress(object, i);
    if (!p) {
      // Indices gathered before the missing point are discarded by putting the end mark back in
      // front.
      indices[0] = -1;
      *count = 0;
      return 1;
    }
    if (p->flags & OB_POINT_SELECTED) indices[n++] = i;
  }
  indices[n] = -1;
  *count = n;
  return 0;
}

// ---- order and iteration ---------------------------------------------------

int OB_MoveSheet(OB_Sheet* sheet, OB_Sheet* before) {
  OB_SetLastError(OB_ERR_NONE);
  if (!IsSheet(sheet) || sheet == before || (before && !IsSheet(before))) return 1;
  OB_Window* window = sheet->window;
  if (!window) return OB_Fail(OB_ERR_BAD_OBJECT);
  // Membership is checked for both sheets before anything moves, since unlinking a link from a
  // list it is not in would damage that list. It also keeps a sheet from moving into another
  // window.
  if (!OB_ListContains(&window->sheets, &sheet->link)) return OB_Fail(OB_ERR_BAD_OBJECT);
  if (before && !OB_ListContains(&window->sheets, &before->link)) return OB_Fail(OB_ERR_BAD_OBJECT);
  RelinkBefore(&window->sheets, &sheet->link, before ? &before->link : nullptr);
  return 0;
}

int OB_SetSheetOrder(OB_Sheet** sheets) {
  OB_SetLastError(OB_ERR_NONE);
  if (!sheets) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsSheet(sheets[0])) return 1;
  OB_Window* window = sheets[0]->window;
  if (!window) return OB_Fail(OB_ERR_BAD_OBJECT);
  // The length comes from the window and not from the caller, so `sheets` must hold an entry for
  // every sheet of the window.
  const int n = window->sheets.count;
  if (n < 1 || !window->sheets.head) return OB_Fail(OB_ERR_NO_SHEET_TO_REORDER);
  // Every entry must be a distinct sheet of this window, or the moves below
  // would relink records of another list.
  std::vector<OB_Sheet*> seen;
  for (int i = 0; i < n; ++i) {
    OB_Sheet* s = sheets[i];
    if (!IsSheet(s) || s->window != window || !OB_ListContains(&window->sheets, &s->link))
      return OB_Fail(OB_ERR_BAD_OBJECT);
    for (OB_Sheet* t : seen) {
      if (t == s) return OB_Fail(OB_ERR_BAD_OBJECT);
    }
    seen.push_back(s);
  }
  // `at` marks the first place not yet settled; everything before it is in its final order. From
  // A, B, C to C, A, B: C moves before A and `at` becomes A, then A and B already match and stay
  // put.
  OB_ListLink* at = window->sheets.head;
  for (int i = 0; i < n && at; ++i) {
    OB_ListLink* wanted = &sheets[i]->link;
    if (wanted != at) RelinkBefore(&window->sheets, wanted, at);
    // Read after the move, so it follows the sheet just placed and not its old neighbour.
    at = wanted->next;
  }
  return 0;
}

int OB_MoveObjectAfter(OB_Object* after, OB_Object* object) {
  OB_SetLastError(OB_ERR_NONE);
  if (!IsGraphic(object) || (after && !IsGraphic(after))) return 1;
  // Must return before the relink, which would otherwise unlink the object and then use it as its
  // own anchor.
  if (after == object) return 0;
  OB_ListHead* list = ContainerList(object->parent);
  if (!list || !object->listed) return 1;
  // Both objects must be listed in the same parent, as only that one list is relinked. A null
  // `after` moves the object to the front.
  if (after && (after->parent != object->parent || !after->listed)) return 1;
  Relink(list, &object->link, after ? &after->link : nullptr);
  return 0;
}

int OB_GetNextObject(void* record, void** next) {
  OB_SetLastError(OB_ERR_NONE);
  if (!next) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *next = nullptr;
  if (IsSheet(record)) {
    auto* sheet = static_cast<OB_Sheet*>(record);
    // A sheet that is not in its window's list has no valid neighbour, so it reports null with
    // success.
    if (sheet->window && OB_ListContains(&sheet->window->sheets, &sheet->link))
      *next = OB_ListRecord<OB_Sheet>(sheet->link.next);
    return 0;
  }
  if (!IsGraphic(record)) return OB_Fail(OB_ERR_BAD_OBJECT);
  auto* o = static_cast<OB_Object*>(record);
  if (o->listed) *next = OB_RecordOfLink(o->link.next);
  return 0;
}

int OB_GetPreviousObject(void* record, void** previous) {
  OB_SetLastError(OB_ERR_NONE);
  if (!previous) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *previous = nullptr;
  // Sheets are refused here, although OB_GetNextObject steps through them.
  if (!IsGraphic(record)) return OB_Fail(OB_ERR_BAD_OBJECT);
  auto* o = static_cast<OB_Object*>(record);
  if (o->listed) *previous = OB_RecordOfLink(o->link.prev);
  return 0;
}

// A null *current starts at the head of the container, and null comes back at the end, so calling
// again after that starts over. Between calls the current object must stay alive and listed,
// because its link leads to the next one.
int OB_NextObjectOfKind(void* container, OB_Object** current, int kindMask) {
  OB_SetLastError(OB_ERR_NONE);
  if (!current) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  OB_ListLink* l = nullptr;
  if (!*current) {
    OB_ListHead* list = ContainerList(container);
    if (!list) return OB_Fail(OB_ERR_BAD_OBJECT);
    l = list->head;
  } else if (IsGraphic(*current) || IsHotspot(*current)) {
    // Going on uses only the object's own link and ignores `container`. An object no longer listed
    // ends the walk.
    l = (*current)->listed ? (*current)->link.next : nullptr;
  } else {
    *current = nullptr;
    return OB_Fail(OB_ERR_BAD_OBJECT);
  }
  *current = nullptr;
  for (; l; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    // A record that is neither graphic nor a hotspot ends the walk instead of being skipped.
    if (!IsGraphic(o) && !IsHotspot(o)) break;
    if (KindBit(o->kind) & kindMask) {
      *current = o;
      break;
    }
  }
  return 0;
}

OB_ListHead* OB_GetObjectList(void* container) {
  return ContainerList(container);
}

// ---- application words -----------------------------------------------------

int OB_SetSelectColorName(const char* name) {
  // The select colour keeps its name and the entry that drawing resolves
  // from it together.
  return OB_SetSelectColor(nullptr, name);
}

uint32_t OB_GetApplicationMode(void) {
  OB_Application* app = OB_GetApplication();
  return app ? app->mode : 0;
}

void OB_SetApplicationMode(uint32_t mode) {
  // Without an application the mode is dropped silently.
  if (OB_Application* app = OB_GetApplication()) app->mode = mode;
}

// ---- colour rebinding ------------------------------------------------------

int OB_RebindObjectColorRefs(OB_Object* object, UT_Dict* colors, UT_Dict* patterns) {
  // No sheet is passed, so every slot is looked up in exactly the tables given.
  return RebindObject(object, colors, patterns) ? 1 : 0;
}

namespace {

int RebindRecord(void* record, UT_Dict* colors, UT_Dict* patterns, OB_Sheet* sheet) {
  // One object, as every insertion asks, before the containers.
  if (IsGraphic(record))
    return RebindObject(static_cast<OB_Object*>(record), colors, patterns, sheet) ? 1 : 0;
  OB_ListHead* list = ContainerList(record);
  if (!list) return OB_Fail(OB_ERR_BAD_OBJECT);
  for (OB_ListLink* l = list->head; l; l = l->next) {
    // A hotspot in a sheet is entered by recursion. The first failing record stops the walk, and
    // records before it keep their new bindings.
    if (RebindRecord(OB_ObjectOfLink(l), colors, patterns, sheet) != 0) return 1;
  }
  return 0;
}

}  // namespace

int OB_RebindColorRefs(void* record, UT_Dict* colors, UT_Dict* patterns) {
  OB_SetLastError(OB_ERR_NONE);
  // Only the colour table is required; a null pattern table is passed on as it is.
  if (!record || !colors) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  return RebindRecord(record, colors, patterns, nullptr);
}

int OB_RebindColorRefsToSheet(void* record, OB_Sheet* sheet) {
  if (!record || !sheet || !sheet->colorTable) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  // With the sheet passed along, these tables are only starting values: each colour slot reads the
  // sheet's current table, and each filled pattern slot asks for the writable one.
  return RebindRecord(record, sheet->colorTable, sheet->patternTable, sheet);
}
