// Pick lists: per sheet, slots that scripts fill object by object and that
// the selection and query commands address with -target; and the one road
// by which the editing commands get the objects they act on (the selected
// objects of the target container, or the pick targets).
//
// Every non-empty slot and the next scan candidate hold a reference on
// their object, so an object deleted meanwhile stays readable until the
// list lets go of it; it is told apart by its broken links and dropped when
// it is addressed.
#pragma once

struct AP_SheetData;
struct OB_Object;
struct OB_Sheet;
struct OB_Window;

// Slots a pick list may grow to: a scan or a -target at or past it is
// refused, so a script cannot make the list take any size it names.
constexpr int AP_PICK_LIST_LIMIT = 65536;

// Pick targets beside the slot numbers.
enum { AP_PICK_NONE = -1, AP_PICK_ALL = -2 };

// Empties every slot of the target sheet's list (the length stays), stores
// the filter (0 fully selected, 1 partly, 2 either, 3 unselected, other:
// every object) and kind mask, and takes the first admitted object as the
// next candidate. 1, 0 without target window, sheet or sheet record.
int AP_InitPickScan(int filter, int kindMask);
// Stores the next candidate in slot `index` and moves on to the next
// admitted object. 0 without a candidate, for a candidate deleted
// meanwhile, or for an index below 0 or at AP_PICK_LIST_LIMIT or beyond.
int AP_ScanPickCandidate(int index);
// The first object after `after` (null: from the start) in drawing order
// that the sheet's scan filter and kind mask admit.
OB_Object* AP_NextPickCandidate(OB_Sheet* sheet, OB_Object* after);
// Grows the list to index + 1 slots when shorter; 0 for no memory or an
// index outside 0 .. AP_PICK_LIST_LIMIT - 1.
int AP_GrowPickList(AP_SheetData* data, int index);
// Sets the window's target sheet's pick target: negative values as given;
// a slot only when it holds an object still in the model (a deleted one is
// dropped from its slot, 0).
int AP_SetPickTarget(OB_Window* window, int index);
// The -target option: "-target" with a word "all" anywhere makes every
// entry the target (the words stay); "-target N" (taken) resets the target
// and tries slot N when it exists, 1 either way. 0 without -target.
int AP_SelectPickTarget(OB_Window* window, int* argc, char** argv);
// A new array of the objects of the non-empty slots still in the model, in
// slot order; the count (0 with null).
int AP_CollectPickList(AP_SheetData* data, OB_Object*** objects);
// Drops every reference the sheet's list holds and frees the slots.
void AP_ClearPickList(OB_Sheet* sheet);

// The graphic objects of a container (a sheet, or a group: the members of
// its sheet) in drawing order, taking those in the state (0 fully selected,
// 1 partly, 2 either, 3 any) into a new list (free()); the count.
int AP_ListContainerObjects(void* container, int state, OB_Object*** objects);

// The objects of the window's target container that are selected (kind 0
// fully, 1 partly, 2 either), or the target sheet's pick targets (kind 4),
// as a new list (free(), not the objects); the count, 0 with a null list.
int AP_GetSelectedObjects(OB_Window* window, int kind, OB_Object*** objects);
