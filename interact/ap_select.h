// Selection: which graphic objects of a window the editing commands act on.
// The selected state is a flag of each object; these operations change it
// with the matching repaint (one object, all, none, the last change, a
// list, or the objects that meet one attribute criterion) and keep group
// members together under the GroupSelectionPolicy preference.
#pragma once

#include <cstddef>

struct DID_Context;
struct OB_ColorEntry;
struct OB_Group;
struct OB_Object;
struct OB_Sheet;
struct OB_Window;

// The one attribute a criterion tests.
enum AP_Criterion {
  AP_CRIT_NONE = 0,
  AP_CRIT_DECORATION_POSITION,
  AP_CRIT_DECORATION_NAME,
  AP_CRIT_DECORATION_SCALE,
  AP_CRIT_EDGE_COLOR,
  AP_CRIT_EDGE_STYLE,
  AP_CRIT_EDGE_VISIBILITY,
  AP_CRIT_EDGE_WIDTH,
  AP_CRIT_GAP_COLOR,
  AP_CRIT_FILL_COLOR,
  AP_CRIT_FILL_PATTERN,
  AP_CRIT_IMAGE_COMPRESSION,
  AP_CRIT_IMAGE_TYPE,
  AP_CRIT_IMAGE_WIDTH,
  AP_CRIT_IMAGE_HEIGHT,
  AP_CRIT_IMAGE_TRANSPARENCY,
  AP_CRIT_PIXEL_WIDTH,
  AP_CRIT_PIXEL_HEIGHT,
  AP_CRIT_POLYGON_RADIUS,
  AP_CRIT_POLYGON_ROTATION,
  AP_CRIT_POLYGON_SIDES,
  AP_CRIT_POLYGON_LOCATION,
  AP_CRIT_SYMBOL_XSCALE,
  AP_CRIT_SYMBOL_YSCALE,
  AP_CRIT_INDIRECTION,
  AP_CRIT_DEFINITION,
  AP_CRIT_SYMBOL_LOCATION,
  AP_CRIT_SYMBOL_ROTATION,
  AP_CRIT_TEXT_FONT,
  AP_CRIT_TEXT_HEIGHT,
  AP_CRIT_TEXT_ASPECT,
  AP_CRIT_TEXT_OPAQUE,
  AP_CRIT_TEXT_ROTATION,
  AP_CRIT_TEXT_SLANT,
  AP_CRIT_TEXT_XSPACING,
  AP_CRIT_TEXT_YSPACING,
  AP_CRIT_TEXT_PATH,
  AP_CRIT_TEXT_JUSTIFICATION,
  AP_CRIT_TEXT_STRING,
  AP_CRIT_TEXT_LOCATION,
  AP_CRIT_TEXT_BACKGROUND_COLOR,
  AP_CRIT_ARC_LOCATION,
  AP_CRIT_ARC_ROTATION,
  AP_CRIT_START_ANGLE,
  AP_CRIT_END_ANGLE,
  AP_CRIT_MAJOR_RADIUS,
  AP_CRIT_MINOR_RADIUS,
};

enum { AP_CRITERION_NAME = 256, AP_CRITERION_WORD = 1024 };

// One selection criterion: a group restriction or membership, one
// attribute with its value, an object name and a sheet name. Values are in
// world units and radians (slants in degrees); colours are the target
// sheet's entries; names and words are held within their fields.
struct AP_ObjectAttributes {
  int Reserved;
  const char* GroupName;  // not owned
  int Criterion;          // AP_CRIT_*
  float Value[2];
  int Code;              // codes, counts, flags
  OB_ColorEntry* Color;  // not owned
  void* Font;            // not owned
  char Word[AP_CRITERION_WORD];        // names, patterns
  char ObjectName[AP_CRITERION_NAME];  // empty: none
  char SheetName[AP_CRITERION_NAME];   // empty: none
  int HasCriteria;
  int ImageType;
  int ImageTransparency;
};

void AP_InitAttributeRecord(AP_ObjectAttributes* record);
void AP_FreeAttributeRecord(AP_ObjectAttributes* record);
// Copies a name into a criterion field of `size` bytes; a name that does
// not fit is refused (0) and leaves the field empty.
int AP_SetCriterionText(char* field, size_t size, const char* text);

// Selects (select 1) or unselects one object and repaints it; with the
// group arrays, records its group with the flag `select`.
void AP_SetObjectSelected(OB_Window* window, OB_Object* object, int select, OB_Group*** groups,
                          int** flags, int* groupCount);
int AP_ClearSelection(OB_Window* window);
void AP_PropagateGroupSelection(OB_Window* window, OB_Sheet* sheet, OB_Group** groups,
                                const int* flags, int groupCount, int* count);
int AP_SelectAll(OB_Window* window, int* count);
int AP_SelectLast(OB_Window* window, int* count);
// Consumes (frees) the list.
int AP_SelectList(OB_Window* window, OB_Object** list, int count);
// andMode 0: "and" given (keep only selected objects that match).
int AP_Select(OB_Window* window, AP_ObjectAttributes* criterion, int andMode, int* count,
              int groupRestriction);
int AP_Unselect(OB_Window* window, AP_ObjectAttributes* criterion, int* count,
                int groupRestriction);
int AP_MatchCriterion(OB_Object* object, const AP_ObjectAttributes* criterion, int* match);
int AP_HasSelectionContainer(OB_Window* window);
// Sets what dragging selected objects does in the target window: "drag",
// "rotate", "scale" or "none" (exactly); another word is refused with a
// message. 1 done, 0 refused or without a target window in modes 2..8.
int ChangePreference(const char* word);
