// Lookups by name, names, object state and centres, and the metafile
// settings of a sheet.
#include "model/ob_lookup.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/ut_string.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_hotspot.h"
#include "model/ob_kinds.h"
#include "model/ob_metafile.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// Answers questions about records of the object model for callers that hold only a name or an
// untyped pointer, and changes a few of their settings. The named lookups for windows, sheets,
// views and links share one list walk, FindByName, while groups go through OB_FindGroup. The name
// getter and setter meet in NameSlot, and the metafile accessors at the end reach a sheet's state
// through StateOf. The public functions, except OB_PointsCentroid, clear the last error before
// anything else, so a code found afterwards belongs to that call. Where an argument or kind is
// wrong they set a code through OB_Fail, but a plain miss returns 1 with none.
bool Same(const char* a, const char* b) {
  return a && b && std::strcmp(a, b) == 0;
}

// The first record of a list whose name (read by `nameOf`) is `name`.
template <typename T, typename NameOf>
T* FindByName(const OB_ListHead& list, const char* name, NameOf nameOf) {
  // Walks the links in list order and stops at the first match, so of two records with the same
  // name the later one is not reached. A record whose name is null is passed over, because Same is
  // false for a null on either side. An empty list gives null.
  for (OB_ListLink* l = list.head; l; l = l->next) {
    T* record = OB_ListRecord<T>(l);
    if (Same(nameOf(record), name)) return record;
  }
  return nullptr;
}

// The slot that holds a record's owned name; null for kinds without one
// (and for group properties, which keep theirs in a fixed field).
char** NameSlot(void* record) {
  // Gives the address of the name pointer rather than the name, so that OB_GetObjectName can read
  // through it and OB_SetObjectName can replace what it points to.
  switch (OB_RecordKind(record)) {
    case OB_KIND_WINDOW:
      return &static_cast<OB_Window*>(record)->properties.name;
    case OB_KIND_SHEET:
      return &static_cast<OB_Sheet*>(record)->properties.name;
    case OB_KIND_HOTSPOT:
      return &static_cast<OB_Hotspot*>(record)->properties.name;
    case OB_KIND_LINK:
      return &static_cast<OB_Link*>(record)->name;
    case OB_KIND_VIEW:
      return &static_cast<OB_View*>(record)->name;
    case OB_KIND_GROUP:
      return &static_cast<OB_Group*>(record)->properties.name;
    default:
      // Graphic kinds are reached through the OB_Object they share, so they need no case of their
      // own.
      return OB_IsGraphicKind(OB_RecordKind(record)) ? &static_cast<OB_Object*>(record)->name
                                                     : nullptr;
  }
}

// The box is ordered x, y of one corner, then x, y of the opposite one: {2, 4, 10, 8} gives (6,
// 6).
void Middle(const float* box, UT_Point* out) {
  *out = {(box[0] + box[2]) / 2, (box[1] + box[3]) / 2};
}

// Checks the kind before the field is read. Null stands both for a record that is no sheet and for
// a sheet without a state, and callers report both as OB_ERR_BAD_OBJECT. The result is const
// because several sheets may hold one state; writing goes through ZXK_OwnMetafileState.
const ZXK_MetafileState* StateOf(OB_Sheet* sheet) {
  return OB_RecordKind(sheet) == OB_KIND_SHEET ? sheet->metafileState : nullptr;
}

}  // namespace

int OB_LookupWindow(const char* name, OB_Window** window) {
  OB_SetLastError(OB_ERR_NONE);
  // The result is cleared before the arguments are checked, so a caller that passed a place for it
  // finds null there after every failure. The other lookups keep the same order.
  if (window) *window = nullptr;
  if (!name || !window) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  OB_Application* app = OB_GetApplication();
  // Without an application there are no windows to search, which counts as a miss and sets no
  // code.
  if (!app) return 1;
  *window =
      FindByName<OB_Window>(app->windows, name, [](OB_Window* w) { return w->properties.name; });
  return *window ? 0 : 1;
}

int OB_FindSheet(OB_Window* window, const char* name, OB_Sheet** sheet) {
  OB_SetLastError(OB_ERR_NONE);
  if (sheet) *sheet = nullptr;
  if (!name || !sheet) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  *sheet =
      FindByName<OB_Sheet>(window->sheets, name, [](OB_Sheet* s) { return s->properties.name; });
  return *sheet ? 0 : 1;
}

int OB_FindView(OB_Window* window, const char* name, OB_View** view) {
  OB_SetLastError(OB_ERR_NONE);
  if (view) *view = nullptr;
  if (!name || !view) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  *view = FindByName<OB_View>(window->views, name, [](OB_View* v) { return v->name; });
  return *view ? 0 : 1;
}

int OB_LookupGroup(OB_Sheet* sheet, const char* name, OB_Group** group) {
  OB_SetLastError(OB_ERR_NONE);
  if (group) *group = nullptr;
  if (!name || !group) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(sheet) != OB_KIND_SHEET) return OB_Fail(OB_ERR_BAD_OBJECT);
  *group = OB_FindGroup(sheet, name);
  // Clears whatever code OB_FindGroup may have left, so that a group not found returns 1 without a
  // code, as in the other lookups.
  OB_SetLastError(OB_ERR_NONE);
  return *group ? 0 : 1;
}

int OB_FindHotspotLink(OB_Hotspot* hotspot, const char* name, OB_Link** link) {
  OB_SetLastError(OB_ERR_NONE);
  if (link) *link = nullptr;
  if (!name || !link) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(hotspot) != OB_KIND_HOTSPOT) return OB_Fail(OB_ERR_BAD_OBJECT);
  *link = FindByName<OB_Link>(hotspot->links, name, [](OB_Link* k) { return k->name; });
  return *link ? 0 : 1;
}

int OB_GetObjectName(void* record, char** name) {
  OB_SetLastError(OB_ERR_NONE);
  if (name) *name = nullptr;
  if (!record || !name) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  const char* current = nullptr;
  // Group properties come first because their name is an array inside the record, for which
  // NameSlot has no pointer to give.
  if (OB_RecordKind(record) == OB_KIND_GROUP_PROPERTY) {
    current = static_cast<OB_GroupProperty*>(record)->definition.name;
  } else if (char** slot = NameSlot(record)) {
    current = *slot;
  } else {
    return OB_Fail(OB_ERR_BAD_OBJECT);
  }
  // A record without a name is a success with a null result. Running out of memory also leaves
  // null, so only the return value tells the two apart.
  if (!current) return 0;
  *name = UT_StrDup(current);
  return *name ? 0 : OB_Fail(OB_ERR_NO_MEMORY);
}

int OB_SetObjectName(void* record, char* name) {
  OB_SetLastError(OB_ERR_NONE);
  if (!record || !name) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  const int kind = OB_RecordKind(record);
  char** slot = NameSlot(record);
  // A null slot is accepted for a group property alone, which is handled below before the slot is
  // used.
  if (!slot && kind != OB_KIND_GROUP_PROPERTY) return OB_Fail(OB_ERR_BAD_OBJECT);
  // Trimming comes before the comparisons below, so " none " counts as "none". The caller's buffer
  // must be writable.
  UT_Trim(name);
  // A sheet may keep its name in its record.
  if (kind == OB_KIND_SHEET)
    return OB_SetSheetName(static_cast<OB_Sheet*>(record), name) != 0 ? OB_Fail(OB_ERR_NO_MEMORY)
                                                                      : 0;
  if (kind == OB_KIND_GROUP_PROPERTY) {
    char* field = static_cast<OB_GroupProperty*>(record)->definition.name;
    // strncpy writes no terminator when the name has 255 characters or more, hence the explicit
    // one after it. A name of 300 characters keeps its first 255.
    std::strncpy(field, name, 255);
    field[255] = '\0';
    return 0;
  }
  // Only graphic kinds treat "none" and the empty string as no name; a window given "none" is
  // really called that.
  const bool graphic = OB_IsGraphicKind(kind);
  char* copy = nullptr;
  // A graphic object named "none" (or nothing) has no name.
  if (!(graphic && (std::strcmp(name, "none") == 0 || name[0] == '\0'))) {
    // The copy is made before the old name is freed, so a failed allocation leaves the record with
    // the name it had.
    copy = UT_StrDup(name);
    if (!copy) return OB_Fail(OB_ERR_NO_MEMORY);
  }
  // Graphic objects may share the empty string, which is never freed.
  if (*slot && !(graphic && (*slot)[0] == '\0')) std::free(*slot);
  *slot = copy;
  // Done once the new name is in the slot, and for groups only.
  if (kind == OB_KIND_GROUP) OB_ForgetGroupNames(static_cast<OB_Group*>(record)->sheet);
  return 0;
}

int OB_SetDefaultObjectName(const char* text) {
  OB_SetLastError(OB_ERR_NONE);
  OB_Sheet* sheet = OB_GetApplication() ? OB_GetDefaultSheet() : nullptr;
  if (!sheet || !text) return 1;
  // Mapped to the empty string here, so the length test and the copy below handle it like any
  // other text.
  if (std::strcmp(text, "none") == 0) text = "";
  const size_t n = std::strlen(text);
  // The length must stay below the array size to leave room for the terminator that is copied
  // along.
  if (n >= sizeof OB_SheetExtras::defaultObjectName) return 1;
  // No name is what every sheet has until given one.
  if (n == 0 && !sheet->extras) return 0;
  // Reached for an empty text too when the sheet has extras already, since an earlier default name
  // there must be overwritten.
  OB_SheetExtras* extras = OB_OwnSheetExtras(sheet);
  if (!extras) return 1;
  std::memcpy(extras->defaultObjectName, text, n + 1);
  return 0;
}

int OB_GetObjectState(void* object, int* state) {
  OB_SetLastError(OB_ERR_NONE);
  if (state) *state = 0;
  if (!state) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!OB_IsGraphicKind(OB_RecordKind(object))) return OB_Fail(OB_ERR_BAD_OBJECT);
  const int part = static_cast<OB_Object*>(object)->figurePart;
  *state = part == OB_FIGURE_FIRST || part == OB_FIGURE_MORE ? part : 0;
  return 0;
}

int OB_PointsCentroid(const OB_Point* points, int count, UT_Point* centre) {
  if (centre) *centre = {0, 0};
  if (!points || count < 2 || !centre) return 1;
  // A closed outline repeats its first point, which would otherwise weigh twice. For (0,0), (4,0),
  // (4,4), (0,4), (0,0) the count drops from 5 to 4 and the mean is (2, 2) instead of (1.6, 1.6).
  // As count was at least 2, at least one point remains to divide by.
  if (points[count - 1].x == points[0].x && points[count - 1].y == points[0].y) --count;
  // The sums are kept in double so that long lists lose less precision than float sums would.
  double x = 0, y = 0;
  for (int i = 0; i < count; ++i) {
    x += points[i].x;
    y += points[i].y;
  }
  *centre = {static_cast<float>(x / count), static_cast<float>(y / count)};
  return 0;
}

int OB_GetObjectCenter(void* record, UT_Point* centre) {
  OB_SetLastError(OB_ERR_NONE);
  if (centre) *centre = {0, 0};
  if (!record || !centre) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  const int kind = OB_RecordKind(record);
  // Only graphic kinds have a kind record; r stays null for windows, sheets, hotspots and links,
  // whose cases below do not use it.
  void* r = OB_IsGraphicKind(kind) ? OB_KindRecord(static_cast<OB_Object*>(record)) : nullptr;
  // Returns 0 so that a case can set the centre and return in one statement.
  auto at = [&](const OB_Point& p) {
    *centre = {p.x, p.y};
    return 0;
  };
  switch (kind) {
    case OB_KIND_WINDOW: {
      float min[2], max[2];
      if (OB_GetWindowExtent(static_cast<OB_Window*>(record), min, max) != 0) return 1;
      const float box[4] = {min[0], min[1], max[0], max[1]};
      Middle(box, centre);
      return 0;
    }
    case OB_KIND_SHEET: {
      UT_Point min{}, max{};
      // On failure the centre keeps the {0, 0} set at the start.
      if (OB_GetObjectExtent(record, &min, &max) != 0) return 1;
      const float box[4] = {min.x, min.y, max.x, max.y};
      Middle(box, centre);
      return 0;
    }
    case OB_KIND_HOTSPOT:
      Middle(static_cast<OB_Hotspot*>(record)->extent, centre);
      return 0;
    case OB_KIND_LINK:
      return 1;
    case OB_KIND_CALLOUT:
      return at(static_cast<HV_CalloutObject*>(r)->content.location);
    case OB_KIND_ARC:
      return at(static_cast<HV_ArcObject*>(r)->geometry.centre);
    case OB_KIND_TEXT:
      return at(static_cast<HV_TextObject*>(r)->content.location);
    case OB_KIND_REGULAR_POLYGON:
      return at(static_cast<HV_PolygonObject*>(r)->geometry.centre);
    case OB_KIND_SYMBOL_INSTANCE: {
      const auto* s = static_cast<HV_SymbolInstanceObject*>(r);
      *centre = {s->insertX, s->insertY};
      return 0;
    }
    case OB_KIND_CELL_ARRAY:
    case OB_KIND_TILE_ARRAY:
      Middle(OB_KindRecordExtent(kind, r), centre);
      return 0;
    case OB_KIND_POLYLINE: {
      const auto& g = static_cast<HV_PolylineObject*>(r)->geometry;
      return OB_PointsCentroid(g.points, g.npoints, centre);
    }
    case OB_KIND_POLYMARKER: {
      const auto* m = static_cast<HV_PolymarkerObject*>(r);
      return OB_PointsCentroid(m->points, m->npoints, centre);
    }
    case OB_KIND_BEZIER: {
      float* xy = nullptr;
      int n = 0;
      // Averages the points of the flattened curve, not its control points. The buffer is freed on
      // this path too, since it may have been filled with fewer than two points.
      if (!OB_FlattenBezier(static_cast<HV_BezierObject*>(r), nullptr, -1.0f, &xy, &n) || n < 2) {
        std::free(xy);
        return 1;
      }
      std::vector<OB_Point> points(static_cast<size_t>(n));
      // The buffer holds x, y pairs: point 3 is read from xy[6] and xy[7].
      for (int i = 0; i < n; ++i) points[i] = {xy[2 * i], xy[2 * i + 1], 0};
      std::free(xy);
      return OB_PointsCentroid(points.data(), n, centre);
    }
    default:
      return OB_Fail(OB_ERR_WRONG_CONTAINER);
  }
}

int OB_GetImageScaleAtPoint(OB_Window* window, float, float, float* scale) {
  OB_SetLastError(OB_ERR_NONE);
  if (!scale) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *scale = 1.0f;
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  // A valid window also returns 1 but sets no code, which tells it apart from a wrong kind.
  return 1;
}

int OB_GetSheetBackgroundColor(OB_Sheet* sheet, OB_ColorEntry** entry) {
  OB_SetLastError(OB_ERR_NONE);
  if (entry) *entry = nullptr;
  if (!entry) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  const ZXK_MetafileState* state = StateOf(sheet);
  if (!state) return OB_Fail(OB_ERR_BAD_OBJECT);
  *entry = state->background;
  // A state without a background entry falls back on the entry "white" of the sheet's own colour
  // table.
  if (!*entry) OB_ColorTableFind(sheet->colorTable, "white", entry);
  return 0;
}

int OB_GetSheetMetricScale(OB_Sheet* sheet, float* factor, int* flag) {
  OB_SetLastError(OB_ERR_NONE);
  if (factor) *factor = 0;
  if (flag) *flag = 0;
  if (!factor || !flag) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  const ZXK_MetafileState* state = StateOf(sheet);
  if (!state) return OB_Fail(OB_ERR_BAD_OBJECT);
  *factor = static_cast<float>(state->metricScale);
  *flag = 1;
  return 0;
}

int OB_GetSheetVdcExtent(OB_Sheet* sheet, float* box, int* set) {
  OB_SetLastError(OB_ERR_NONE);
  if (set) *set = 0;
  if (!box || !set) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  const ZXK_MetafileState* state = StateOf(sheet);
  if (!state) return OB_Fail(OB_ERR_BAD_OBJECT);
  std::memcpy(box, state->vdcExtent, sizeof state->vdcExtent);
  *set = (state->given & ZXK_GIVEN_VDC_EXTENT) != 0;
  return 0;
}

int OB_PutSheetVdcExtent(OB_Sheet* sheet, const float* box) {
  OB_SetLastError(OB_ERR_NONE);
  if (!box) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  // Ruling out a missing state first means that a null from ZXK_OwnMetafileState can only be a
  // failed copy, reported as lack of memory.
  if (!StateOf(sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  // When other sheets hold the same state, this gives the sheet a copy of its own, so the write
  // does not change theirs. Pointers to the state taken earlier may then no longer be the sheet's.
  ZXK_MetafileState* state = ZXK_OwnMetafileState(sheet);
  if (!state) return OB_Fail(OB_ERR_NO_MEMORY);
  std::memcpy(state->vdcExtent, box, sizeof state->vdcExtent);
  state->given |= ZXK_GIVEN_VDC_EXTENT;
  return 0;
}
