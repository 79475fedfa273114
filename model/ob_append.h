// Listing a new object in a sheet: its link at a place in the sheet's list,
// the sheet's extent taking in the object's, its figure part and the
// default object name. Inline: a load lists every object it makes through
// here, and its line and arc builders append object after object at the
// sheet's end (OB_AppendMeasuredObject), where a call per object and the
// checks it repeats would cost as much as the listing itself.
#pragma once

#include <cstring>

#include "foundation/ut_list.h"
#include "foundation/ut_string.h"
#include "model/ob_app.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

// An object from another sheet or the paste buffer refers to entries of
// other tables: it takes the sheet's entries of the same names. An object a
// load made holds entries of these very tables already, which a look-up
// would give back: proved slot by slot, without one.
void OB_RebindNewObject(OB_Sheet* sheet, OB_Object* object);

// OB_AppendMeasuredObject's failures, for a null argument or an object that
// is already listed (which it frees): *out null, the error code set.
int OB_RefuseAppend(OB_Object** out, OB_Object* object, OB_Sheet* sheet, const float* extent);

inline void OB_UniteExtent(float* into, const float* box) {
  into[0] = box[0] < into[0] ? box[0] : into[0];
  into[1] = box[1] < into[1] ? box[1] : into[1];
  into[2] = box[2] > into[2] ? box[2] : into[2];
  into[3] = box[3] > into[3] ? box[3] : into[3];
}

// Links an unlisted object into the sheet after `after`; the sheet's
// extent takes in `box` (null: unchanged). With `rebind`, the object's
// entries are bound to the sheet's tables (the last error is still none
// then).
[[gnu::always_inline]] inline void OB_InsertIntoSheet(OB_Sheet* sheet, OB_Object* object,
                                                      OB_ListLink* after, int rebind,
                                                      const float* box) {
  OB_ListHead& list = sheet->objects;
  UT_InPlaceList<OB_ListLink, &OB_ListLink::next, &OB_ListLink::prev>::InsertBefore(
      list.head, list.tail, after ? after->next : list.head, &object->link);
  ++list.count;
  ++list.changes;
  // The sheet's count of objects, and maybe its extent, changed.
  if (OB_Window* window = sheet->window) ++window->sheetChanges;
  object->listed = 1;
  ++object->references;
  if (box) {
    if (sheet->objects.count == 1) {
      std::memcpy(sheet->extent, box, sizeof sheet->extent);
    } else {
      OB_UniteExtent(sheet->extent, box);
    }
  }
  if (rebind) OB_RebindNewObject(sheet, object);
}

// A newly listed object's figure part and the default object name of the
// default sheet `defaults` (may be null).
[[gnu::always_inline]] inline int OB_TakeFigurePartAndName(OB_Object** out, OB_Object* object,
                                                           int figurePart, OB_Sheet* defaults) {
  // OB_FIGURE_NONE, OB_FIGURE_FIRST and OB_FIGURE_MORE are 0, 1 and 2;
  // any other part is none.
  static_assert(OB_FIGURE_NONE == 0 && OB_FIGURE_FIRST == 1 && OB_FIGURE_MORE == 2);
  object->figurePart = static_cast<unsigned>(figurePart) <= 2 ? figurePart : OB_FIGURE_NONE;
  if (defaults && defaults->extras && defaults->extras->defaultObjectName[0] != '\0') [[unlikely]]
    object->name = UT_StrDup(defaults->extras->defaultObjectName);
  if (out) *out = object;
  return 0;
}

// OB_AddMeasuredObject of a new object at the end of a sheet (its tail,
// the sheet's extent taking in the object's), for a kind that takes
// nothing from its container (not a marker nor a callout): `extent` is
// the object's own, as stored in its record. The application is looked up
// once, for the error code and the default sheet.
inline int OB_AppendMeasuredObject(OB_Object** out, OB_Object* object, int rebind, OB_Sheet* sheet,
                                   const float* extent, int figurePart) {
  // Linking a listed object again would join two lists through it.
  if (!object || !sheet || !extent || object->listed) [[unlikely]]
    return OB_RefuseAppend(out, object, sheet, extent);
  OB_Application* app = OB_GetApplication();
  if (app) app->lastError = OB_ERR_NONE;
  OB_InsertIntoSheet(sheet, object, sheet->objects.tail, rebind, extent);
  object->parent = sheet;
  return OB_TakeFigurePartAndName(out, object, figurePart, app ? app->defaultSheet : nullptr);
}
