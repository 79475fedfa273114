// Selection state, control points and drawing order. Selection lives in the
// objects: a selected and a partly-selected bit in every hotspot's and
// graphic object's state word and a selected bit in every control point's
// flags. This unit selects and queries that state, gives uniform access to
// the control points of each kind (which selection marks, point picking and
// point editing rest on), orders sheets in a window and objects in a list,
// iterates over a container's objects, keeps the application's select colour
// name and mode word, and binds an object's colour and pattern references to
// other tables.
//
// The OB_ operations clear the error code first and return 0 for success, 1
// for failure, with error 5 for a wrong kind, 6 for a missing argument and 1
// for memory, unless said otherwise.
#pragma once

#include <cstdint>

#include "geom/ob_geometry.h"
#include "model/ob_list.h"

struct OB_Object;
struct OB_Sheet;
struct UT_Dict;

// Selection states for counting and listing.
enum : int {
  OB_STATE_SELECTED = 0,
  OB_STATE_PARTLY_SELECTED = 1,
  OB_STATE_EITHER = 2,
};

// Point flag bit 0: the control point is selected.
enum : int32_t { OB_POINT_SELECTED = 1 };

// Control-point indices that name the first and last point where a kind has them.
enum : int {
  OB_POINT_LAST = -1,
  OB_POINT_FIRST = -2,
};

// ---- selection -------------------------------------------------------------
// Mode 0 selects, 1 unselects, 2 toggles (any other mode selects).
int OB_SelectObject(void* object);
int OB_UnselectObject(void* object);
// Sets the object's selected bit by mode, makes all its points follow and
// clears the partly-selected bit; returns the new selected bit (1 or 0).
int OB_ApplySelectMode(void* object, int mode);
int OB_SetObjectSelected(void* object, int mode);
int OB_SetPointsSelected(void* object, int on);
// 1 selected, 2 partly selected, else 0.
int OB_GetSelectState(void* object, int* state);
int OB_IsPointSelected(void* object, int index, int* on);
int OB_HasSelectedObjects(void* container, int* any);
int OB_HasPartlySelectedObjects(void* container, int* any);
// For a sheet or hotspot: its listed objects of a kind in the mask in that
// state; for a graphic object: its selected points.
int OB_CountSelected(void* record, int kindMask, int state, int* count);
int OB_ListSelectedObjects(void* container, int kindMask, int state, OB_Object*** objects,
                           int* count);
// At most `max` indices and a -1 terminator: `indices` holds max + 1 entries.
int OB_ListSelectedPoints(void* object, int* indices, int* count, int max);

// ---- control points --------------------------------------------------------
// The number of control points of a graphic object, -1 for kinds without.
int OB_GetPointCount(void* object);
// The stored point (changeable in place), or null.
OB_Point* OB_GetPointAddress(void* object, int index);
int OB_GetPoint(void* object, int index, float* x, float* y);
// x, y pairs of the first min(count, max) control points into `xy`.
int OB_GetPoints(void* object, float* xy, int* count, int max);

// ---- order and iteration ---------------------------------------------------
int OB_MoveSheet(OB_Sheet* sheet, OB_Sheet* before);
// `sheets` holds every sheet of one window once, in the wanted order.
int OB_SetSheetOrder(OB_Sheet** sheets);
int OB_MoveObjectAfter(OB_Object* after, OB_Object* object);
int OB_GetNextObject(void* record, void** next);
int OB_GetPreviousObject(void* record, void** previous);
int OB_NextObjectOfKind(void* container, OB_Object** current, int kindMask);
// The object list of a sheet or hotspot, null for other records.
OB_ListHead* OB_GetObjectList(void* container);

// ---- application words -----------------------------------------------------
// The getter of the select colour name is OB_GetSelectColorName
// (model/ob_color.h); "native" is refused (error 5).
int OB_SetSelectColorName(const char* name);
uint32_t OB_GetApplicationMode(void);
void OB_SetApplicationMode(uint32_t mode);

// ---- colour rebinding ------------------------------------------------------
// Looks every colour and pattern reference of the object (of every object of
// a sheet or hotspot) up again by name in the given tables, adding entries
// that are missing. A null pattern table leaves pattern references alone.
int OB_RebindColorRefs(void* record, UT_Dict* colors, UT_Dict* patterns);
// OB_RebindColorRefs of one graphic object (OB_IsGraphicKind of its kind)
// and a colour table, for a caller whose last error is already none: it
// does not set it first.
int OB_RebindObjectColorRefs(OB_Object* object, UT_Dict* colors, UT_Dict* patterns);
// OB_RebindColorRefs to the tables of `sheet`, whose own colour table a
// missing colour is added to (OB_SheetColorsToWrite). A graphic object is
// taken as OB_RebindObjectColorRefs takes it.
int OB_RebindColorRefsToSheet(void* record, OB_Sheet* sheet);
