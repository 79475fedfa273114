// Groups: the application core's layer over the object model's groups.
// Creating, renaming, deleting and moving groups; their display states
// (colour, flash colour, visibility with blinking and flashing,
// sensitivity); the sheet's target group; unique group names; the group
// queries of querygroup; the per-sheet lists of groups that take pointer
// events; and the step of the one blink timer.
//
// Results are 1 for success and 0 for failure with a code in UT_LastError.
#pragma once

#include "geom/ut_geom.h"

struct DID_Context;
struct OB_Group;
struct OB_Sheet;
struct OB_Window;

// Codes left in UT_LastError by the group and extension operations.
enum {
  AP_ERR_EXTENSION_MISSING = 12000,
  AP_ERR_EXTENSION_PRESENT = 12001,
  AP_ERR_EXTENSION_KIND = 12002,
  AP_ERR_LISTED_GROUP_MISSING = 12003,
  AP_ERR_GROUP_MISSING = 12004,
  AP_ERR_VALUE_CONSTRAINT = 12005,
  AP_ERR_VALUE_NOT_IN_SET = 12008,
  AP_ERR_GROUP_EXISTS = 12015,
  AP_ERR_GROUP_TYPE_UNKNOWN = 12027,
  AP_ERR_PROFILE_OPEN = 12030,
  AP_ERR_GROUP_NAME_ILLEGAL = 12032,
  AP_ERR_TARGET_GROUP = 12050,
};

// Field bit of the previous colour in OB_GroupProperties (its "further"
// field): the colour "previous" goes back to.
constexpr unsigned AP_GP_PREVIOUS_COLOR = 0x200;

// ---- creating and changing ---------------------------------------------------
int AP_CreateGroup(OB_Sheet* sheet, const char* name, const char* groupType, OB_Group** group);
// "none" and the empty name are refused (12032) as at creation.
int AP_RenameGroup(OB_Window* window, OB_Group* group, const char* name);
int AP_DeleteGroup(OB_Sheet* sheet, const char* name);
int AP_MoveGroup(OB_Group* group, float dx, float dy, int redisplay);
// Puts the objects into the named group (made when missing unless it must
// exist), or out of their groups with a null name; 1 ok.
int AP_GroupObjects(OB_Window* window, const char* name, const char* groupType, int mustExist,
                    void** objects, int count);
// A group name not yet used on the sheet: the base ("group" when null), or
// the base followed by the highest number in use plus one. A new text
// (free()) in *name; 0 when no number above the highest fits.
int AP_MakeUniqueGroupName(OB_Sheet* sheet, const char* base, char** name);
// New null-ended array of copies of the sheet's group names.
int AP_ListGroupNames(OB_Sheet* sheet, char*** names);
int AP_CheckGroupNames(OB_Sheet* sheet, const char* const* names);

// ---- display states ------------------------------------------------------------
// Colour words: "native" removes the colour; "hover", "highlight" and "link"
// take the preference colour of the window and keep the colour they replace
// as the previous colour; "previous" restores that colour and empties it;
// any other word is stored as given.
int AP_ApplyGroupColor(OB_Window* window, OB_Group* group, const char* color, int redraw,
                       int immediate);
int AP_SetGroupColor(OB_Window* window, const char* sheetName, OB_Group* group, const char* color,
                     int redraw, int immediate);
// names: null-ended, or null for every group of the sheet.
int AP_SetGroupsColor(OB_Window* window, const char* sheetName, const char* color,
                      const char* const* names, int redraw, int immediate);
int AP_ApplyGroupFlashColor(OB_Window* window, OB_Group* group, const char* color, int redraw);
int AP_SetGroupFlashColor(OB_Window* window, const char* sheetName, OB_Group* group,
                          const char* color, int redraw);
int AP_SetGroupsFlashColor(OB_Window* window, const char* sheetName, const char* color,
                           const char* const* names, int redraw);
int AP_ApplyGroupVisibility(OB_Window* window, OB_Sheet* sheet, OB_Group* group, int value,
                            int redraw, int immediate);
int AP_SetGroupVisibility(OB_Window* window, const char* sheetName, OB_Group* group, int value,
                          int redraw, int immediate);
int AP_SetGroupsVisibility(OB_Window* window, const char* sheetName, int value,
                           const char* const* names, int redraw, int immediate);
int AP_SetGroupActive(OB_Window* window, OB_Group* group, int on, int updateLists);
int AP_SetHotspotActive(OB_Window* window, const char* sheetName, const char* groupName, int on);
int AP_SetHotspotsActive(OB_Window* window, const char* sheetName, int on,
                         const char* const* names);

// ---- target group and tests ----------------------------------------------------
OB_Group* AP_GetTargetGroup(OB_Sheet* sheet);
// The name (a new text) or 0 with an empty text when there is none.
int AP_GetTargetGroupName(OB_Sheet* sheet, char** name);
int AP_HasTargetGroup(OB_Sheet* sheet);
// A null or empty name clears the target group; an unknown one is shown
// ("Group does not exist") and refused.
int AP_SetTargetGroup(OB_Window* window, const char* name, int refresh);
int AP_SheetHasGroup(OB_Sheet* sheet, const char* name);
int AP_TargetSheetHasGroup(OB_Window* window, const char* name);
// The group shared by the selected objects: its name, "none" for ungrouped
// objects, "" for mixed groups (each 1); 0 and "" when none is selected.
int AP_GetSelectionGroupName(OB_Window* window, char** name);

// ---- queries ---------------------------------------------------------------------
int AP_QueryGroupSensitivity(OB_Sheet* sheet, const char* name, int* value);
// New text (empty when the group has no colour).
int AP_QueryGroupColor(OB_Sheet* sheet, const char* name, char** color);
int AP_QueryGroupFlashColor(OB_Sheet* sheet, const char* name, char** color);
int AP_QueryGroupVisibility(OB_Sheet* sheet, const char* name, int* value);
int AP_QueryGroupExtent(OB_Sheet* sheet, const char* name, float box[4]);
// The first two points of the group's "viewcontext" property.
int AP_GetGroupViewContext(OB_Group* group, UT_Point* first, UT_Point* second);

struct AP_GroupPair {
  char* name;
  char* type;  // null when the group has none
};
// The querygroup record.
struct AP_GroupQuery {
  char* group;  // the queried group, or null for all groups
  char* text1;
  int capacity1;
  char* text2;
  int capacity2;
  int flag;
  AP_GroupPair* pairs;
  int pairCount;
  char** texts;
  int textCount;
};
void AP_InitGroupQuery(AP_GroupQuery* query);
void AP_FreeGroupQuery(AP_GroupQuery* query);
int AP_QueryGroups(OB_Sheet* sheet, AP_GroupQuery* query, OB_Group** group);
// kind 1 names, 2 group types ("none" for none), joined by the query
// separator and appended to *text (a malloc'ed text or null).
int AP_FormatGroupQuery(int kind, const AP_GroupQuery* query, char** text);

// ---- pointer-event lists and blinking ------------------------------------------------
int AP_BuildActiveGroupLists(OB_Window* window);
int AP_ClearActiveGroupLists(OB_Window* window);
int AP_UpdateActiveGroup(DID_Context* context, OB_Group* group, int flags);
// The blink timer's step: phase 1 draws the flash look, 0 the native look.
int AP_BlinkStep(int phase);

// The window a sheet or group lies in, or null.
OB_Window* AP_GetGroupWindow(OB_Group* group);
// The sheet of that name in the window (the target sheet for null).
OB_Sheet* AP_GroupSheet(OB_Window* window, const char* sheetName);
