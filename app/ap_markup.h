// Mark-up: the objects users add to a drawing (text, callouts, lines and
// polygons, circles and ellipses, traced outlines), attribute changes of
// existing objects and the defaults new objects receive. In the redline
// window modes (3, 6) mark-up goes onto the window's redline sheet in red,
// each object in a group of its own, without undo entries; in the other
// edit modes it goes into the target container, one undo step each.
#pragma once

#include <cstdint>

#include "geom/ut_geom.h"

struct AP_ChangeObjectRecord;
struct IMG_Image;
struct OB_ColorEntry;
struct OB_Group;
struct OB_LineAttributes;
struct OB_Object;
struct OB_Sheet;
struct OB_Window;
struct UT_Transform;

// The one colour of redline mark-up: "red".
OB_ColorEntry* AP_GetRedlineColor(void);
// 1 for window modes 3 and 6.
int AP_IsRedlineMode(OB_Window* window);
// The window may take mark-up: it has a record and a target container, and
// in a redline mode its redline sheet may be changed.
int AP_CanAddMarkup(OB_Window* window);
// In a redline mode, the window's last redline sheet (type 2), made the
// target sheet; 1 when found.
int AP_FindRedlineSheet(OB_Window* window, OB_Sheet** sheet);
// The group a new mark-up object joins: in a redline mode a new group of
// the redline sheet named from "group"; otherwise the target group (or
// null). 1 done.
int AP_GetMarkupGroup(OB_Window* window, OB_Group** group);

// Adders: coordinates of the target sheet; 1 when the object was made.
int AP_AddMarkupText(OB_Window* window, const char* text, float x, float y, OB_Group* group,
                     const UT_Transform* matrix);
int AP_AddMarkupCallout(OB_Window* window, const char* text, const float* points, int count,
                        OB_Group* group, const UT_Transform* matrix);
// A polyline (closed 0) or polygon (closed 1) of `count` (x, y) pairs; the
// attributes of *object when given (the default sheet's otherwise), and
// the new object back through it.
int AP_AddMarkupLine(OB_Window* window, const float* points, int count, int stepMode,
                     OB_Group* group, OB_Object** object, const UT_Transform* matrix, int closed);
int AP_AddMarkupCircle(OB_Window* window, float radius, float cx, float cy, OB_Group* group);
// A cell-array object in the sheet over the rectangle of the first four
// points (count at least 4, any order; a closed rectangle of 5 is usual).
// The pixels are a copy of the image, else the raster handle's (>= 0, taken
// over, also when nothing is made), else a blank rows x columns image of the
// given bits per pixel (AP_MakeBlankImage under the application's shared
// colours flag). typeWord is the cell coding code. Bitonal cells
// are black on the window's background. The entry is recorded for undo in
// every mode (undoStep 1: a new step, else joined to the last). Inserted
// after `after` (null: appended); 0 for bad sizes or points.
// A blank rows x columns image filled with the colour (red, green, blue;
// null: white) by IMG_FillColor: 1-bit (dithered), 24-bit, or for any other
// depth 8-bit indexed. With sharedColors 1 the 8-bit image indexes the
// sheet's metafile colour table (its first 256 entries, the fill colour added
// when missing and there is room, else its nearest entry); otherwise, or when
// the sheet has no table, the default colour cube. Null for a bad size.
IMG_Image* AP_MakeBlankImage(OB_Sheet* sheet, int rows, int columns, int bitsPerPixel,
                             const uint8_t* fill, int sharedColors);
int AP_AddImageObject(OB_Sheet* sheet, const UT_Point* corners, int count, int undoStep, int spare,
                      int rows, int columns, int bitsPerPixel, int typeWord, const uint8_t* fill,
                      IMG_Image* image, int rasterHandle, int redraw, OB_Object* after,
                      OB_Object** out);
int AP_AddMarkupArc(OB_Window* window, float rx, float ry, float rotation, float cx, float cy,
                    const UT_Point* start, const UT_Point* end, OB_Group* group);
// Traces the outlines of what the window shows inside the region (world
// points) into chains of world points: a new array of `chains` chains,
// each a new array of `lengths[i]` points (AP_FreeOutlines frees them).
// Sheets drawn in one colour are drawn white meanwhile and get their
// colour back on every way out. 1 done.
int AP_TraceOutlines(OB_Window* window, const UT_Point* region, int count, int posterize,
                     UT_Point*** chains, int** lengths, int* chainCount);
void AP_FreeOutlines(UT_Point** chains, int* lengths, int chainCount);
// Adds the traced outlines of the region as polylines, one undo step. 1.
int AP_AddOutlines(OB_Window* window, const UT_Point* region, int count, int stepMode,
                   OB_Group* group);

// Applies a change to a list of objects (names, edges and fills, texts,
// symbol instances, images) with one undo step per kind of change and
// shows the count changed; the count.
int AP_ChangeObjects(OB_Window* window, int count, OB_Object** objects, int skip,
                     AP_ChangeObjectRecord* record);
// The default attributes every new object receives; 1.
int AP_SetDefaultAttributes(AP_ChangeObjectRecord* record);
// The object's extent in window coordinates grown by `margin`, stored
// (merge 0) or united with the box (merge 1); *repaint becomes 1 when the
// DisplayModifications preference asks for repaints. 1.
int AP_AccumulateObjectBox(OB_Object* object, int merge, UT_Point* min, UT_Point* max,
                           float margin, int* repaint);

// Line-style names 1..15 in any case: direction 1 sets the bundle's type
// from the name (unknown: 0, result 1); 0 writes the type's name into
// `name` (32 bytes or more), "Unknown" with result 0 outside 1..15.
int AP_LineStyleName(OB_LineAttributes* line, char* name, int direction);
// The names changeobject takes for cell-array compression codes 0..11 (the
// code is the position; "not used" names no code); null-ended.
extern const char* const AP_ImageCompressionNames[];
// Direction 0: the code's name into `name` (64 bytes): "RLE" 0, "CCITT-4"
// 4, "LZW" 9, "JPEG" 10, "PNG" 11, any other code "None"; direction 1: the
// name's code, 1 (uncompressed) for any other name. 1.
int AP_CompressionName(int* code, char* name, int direction);
// The cell array's compression code; 0 for another object.
int AP_GetCellArrayCompression(OB_Object* object, int* code);
