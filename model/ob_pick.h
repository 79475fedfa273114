// Picking: which graphic objects of a sheet a pick box hits. A pick box is
// an axis-parallel rectangle {x1, y1, x2, y2} in sheet coordinates, its
// corners in either order (a click is a small box around the cursor, a drag
// a rubber band). One hit test per object combines box tests in sheet units
// with exact tests of the object's hit region in device pixels (the HITRGN_
// table). On it rest a one-shot pick that applies a select mode to every
// hit, an iterator over the hits in drawing order, and a collector of the
// control points inside a box.
//
// OB_ operations clear the error code first and return 0 for success, 1 for
// failure (5 wrong kind, 6 missing argument, 1 memory).
#pragma once

#include "geom/ut_geom.h"
#include "model/ob_list.h"

struct OB_Group;
struct OB_Object;
struct OB_Sheet;
struct OB_Window;

// Called with each object before it is tested.
using OB_PickHook = void (*)(OB_Object* object);

// Pick types of OB_PickObjects.
enum : int {
  OB_PICK_TOUCH = 0,       // every object the box touches
  OB_PICK_INSIDE = 1,      // every object whose extent lies inside the box
  OB_PICK_TOPMOST = 2,     // the first hit from the top, inside a fill counts
  OB_PICK_FIRST = 3,       // the first hit in drawing order, inside a fill counts
  OB_PICK_EVERY = 4,       // every object of the kinds, no geometry
  OB_PICK_TOUCH_FILL = 5,  // every object touched, inside a fill counts
};

// The running pick of OB_BeginPick and OB_PickNext.
struct OB_PickState {
  float transform[6];  // sheet to device pixels
  float box[4];        // x1 <= x2, y1 <= y2, sheet units
  UT_Point device[2];  // the box's corners in device pixels
  int kindMask;
  int boxOnly;
  OB_ListHead* objects;  // the sheet's object list
  OB_Object* next;       // next object to test, or null
  int spare[3];          // stored, not read
};

// {s a, s b, s c, s d, ox a + oy c + e, ox b + oy d + f}: the sheet placement
// (scale s, offset ox, oy) followed by the window's view transform.
int OB_GetSheetDeviceTransform(OB_Window* window, OB_Sheet* sheet, float* transform);
// 1 hit, 0 none (error 5 for a kind that is not graphic). `deviceBox` holds
// the two corners of the pick box in device pixels, `sheetBox` the box.
int OB_HitTestObject(OB_Object* object, const float* transform, const float* deviceBox,
                     const float* sheetBox, int insideCounts, int boxOnly, OB_PickHook hook);

int OB_PickObjects(OB_Sheet* sheet, OB_Group* group, int groupFilter, const float* box,
                   OB_Object*** objects, int* count, int pickType, int selectMode, int kindMask,
                   OB_PickHook hook);
int OB_PickInSheet(OB_Sheet* sheet, OB_Group* group, int groupFilter, const float* box, int* count,
                   int pickType, int selectMode, int kindMask, OB_PickHook hook);
int OB_BeginPick(OB_Sheet* sheet, const float* box, int kindMask, int boxOnly, int spare1,
                 int spare2, int spare3);
// A null *current starts a pick in `box`; each call leaves the next hit in
// drawing order in *current, null when there is none left.
int OB_PickNext(OB_Sheet* sheet, OB_Group* group, OB_Object** current, const float* box,
                int kindMask, int boxOnly);
int OB_SavePickState(OB_PickState** copy);
int OB_RestorePickState(OB_PickState* copy);
// Control points (regular polygons first give their centre) of the matching
// objects of a sheet or hotspot that lie in the box, at most `max`.
int OB_CollectPointsInBox(void* container, OB_Group* group, const float* box, int kindMask,
                          int selectedOnly, UT_Point* points, int* count, int max);

// The box widened by half of `width` on every side.
void OB_GrowPickBox(const float* box, float width, float* out);
// 1 when the segment crosses an edge of the box; a segment wholly inside
// does not count by itself.
int OB_SegmentHitsBox(const UT_Point& start, const UT_Point& end, const float* box);
