// Least forms of the selection and mark-up operations the object
// query and change commands call: the units that own them (selection and
// picking, mark-up with undo) replace each here; grouping is in ap_group.h.
#pragma once

#include <cstdint>

#include "AP/Both/ap_group.h"

struct AP_ChangeObjectRecord;
struct OB_LineAttributes;
struct OB_Object;
struct OB_Group;
struct OB_Window;

// The objects of the window's target container that are selected (kind 0
// fully, 1 partly, 2 either), or the target sheet's pick target (kind 4), as
// a new list (free(), not the objects); the count, 0 with a null list. Least
// form of selection: the pick list's collected targets (-2) are not read.
int AP_GetSelectedObjects(OB_Window* window, int kind, OB_Object*** objects);
// Applies a change record to the objects with one undo step and repaints;
// the count changed. Least form of mark-up: line, fill, text, new text, name
// and symbol changes are applied; line-end symbols by name, the ends taken
// from the selection and image changes are not.
int AP_ChangeObjects(OB_Window* window, int count, OB_Object** objects, int skip,
                     AP_ChangeObjectRecord* record);
// Line-style names 1..15: direction 1 sets the bundle's type from the name
// (unknown: 0, result 1); 0 writes the type's name ("Unknown", result 0).
int AP_LineStyleName(OB_LineAttributes* line, char* name, int direction);
// The names changeobject takes for cell-array compression codes 0..11 (the
// code is the position; "not used" names no code); null-ended.
extern const char* const AP_ImageCompressionNames[];
// Direction 0: the code's name into `name` (64 bytes): "RLE" 0, "CCITT-4"
// 4, "LZW" 9, "JPEG" 10, "PNG" 11, any other code "None"; direction 1: the
// name's code, 1 (uncompressed) for any other name. 1.
int AP_CompressionName(int* code, char* name, int direction);

// The container that new mark-up goes into: the target group of the target
// sheet (null: the sheet itself); 1, or 0 without a target sheet. Least
// form of mark-up: the redline modes' fresh mark-up groups are not made.
int AP_GetMarkupGroup(OB_Window* window, OB_Group** group);
// A polyline (closed 0) or polygon (1) of count float pairs in target-sheet
// coordinates, with the template's attributes, added to the group with one
// undo step; the new object through *object. 1 or 0. Least form of mark-up:
// adds nothing and answers 0.
int AP_AddMarkupLine(OB_Window* window, const float* points, int count, int stepMode,
                     OB_Group* group, OB_Object** object, const float* matrix, int closed);
