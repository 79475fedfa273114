// Groups: named sets of objects of one sheet with the properties that
// interaction and drawing read. A group lies in its sheet's group list and
// holds its own member objects in an object list like a sheet's.
#pragma once

#include <cstdint>

#include "model/ob_list.h"

struct OB_ActiveGroupEntry;
struct OB_Sheet;

// The text fields of a group's own record may hold one of a few constant
// words (a metafile group's type, the default flash colour) rather than a
// copy of their own: free them with OB_FreeGroupText, never with free().
// Copies handed out (OB_GetGroupProperties) always own their texts.
struct OB_GroupProperties {
  char* name;
  char* description;
  char* comment;
  int32_t commentWord;
  int32_t sensitivity;  // 1: the group can react to events
  int32_t visibility;   // 1 visible; 2 blink and 3 flash while drawing
  char* color;          // colour name
  char* flashColor;     // colour name
  char* further;
};

struct OB_Group {
  int32_t kind;  // OB_KIND_GROUP
  OB_Sheet* sheet;
  OB_GroupProperties properties;
  OB_ListLink link;          // in the sheet's group list
  OB_ListHead propertyList;  // the group's OB_GroupProperty records
  OB_ListHead objects;       // objects whose parent is the group
  OB_Group* source;          // the group itself, or the one a copy was made from
  // Kept by the sheet's group indexes (ob_group_index.h) and nothing else:
  // the group's entry in its sheet's active list (null: none), and its run
  // of sheet members in the member index, valid while `memberBuild` is the
  // number of the index's latest build. The group holds them itself so
  // that a load of thousands of groups looks each up without a table
  // beside the sheet.
  OB_ActiveGroupEntry* activeEntry;
  int32_t memberFirst;
  int32_t memberCount;
  uint32_t memberBuild;
};

struct DID_Context;
struct OB_Object;
struct OB_Window;
struct HV_SymbolInstanceObject;
struct UT_Point;
struct UT_Pool;

// OB_GroupProperties field masks.
enum : unsigned {
  OB_GP_NAME = 0x1,
  OB_GP_DESCRIPTION = 0x2,
  OB_GP_COMMENT = 0x4,
  OB_GP_COMMENT_WORD = 0x8,
  OB_GP_SENSITIVITY = 0x10,
  OB_GP_VISIBILITY = 0x20,
  OB_GP_COLOR = 0x80,
  OB_GP_FLASH_COLOR = 0x100,
  OB_GP_FURTHER = 0x200,
  OB_GP_ALL = 0x3bf,
};

// Pick-mode bits: every group pickable, or the groups with an event property.
enum : int {
  OB_PICK_ALL_GROUPS = 2,
  OB_PICK_EVENT_GROUPS = 4,
};

// Action bits of OB_UpdateActiveGroup.
enum : int {
  OB_ACTIVE_ADD = 1,
  OB_ACTIVE_REMOVE = 2,
  OB_ACTIVE_REFRESH = 4,
};

// One entry of a sheet's active-group list: a group that pointer tracking
// may find, with its extent in sheet coordinates kept so that a pointer move
// never computes it.
struct OB_ActiveGroupEntry {
  OB_Group* group;
  int32_t hasEvent;
  float extent[4];
  OB_ListLink link;
};

// ---- records and lists -----------------------------------------------------
OB_Group* OB_NewGroup(OB_Sheet* sheet);
// The pool that records of the kind (OB_KIND_GROUP or
// OB_KIND_GROUP_PROPERTY) come from, or null. The pools are kept for the
// process, as sheets holding groups may outlive the application.
UT_Pool* OB_GroupRecordPool(int kind);
OB_Group* OB_NewGroupCopy(OB_Sheet* sheet, OB_Group* source);
int OB_AddGroup(OB_Sheet* sheet, const OB_GroupProperties* properties, OB_Group** group);
int OB_AddGroupCopy(OB_Sheet* sheet, const OB_GroupProperties* properties, OB_Group** group,
                    OB_Group* source);
// Lists the group last among the sheet's; 1 when memory ran out (the group
// is not listed).
int OB_AppendGroup(OB_Sheet* sheet, OB_Group* group);
OB_Group* OB_FindGroup(OB_Sheet* sheet, const char* name);
// The group listed under the group's name: one listed already, or else the
// group itself, appended (the look-up and the entry hash the name once).
// Null for a group without a name or when memory ran out (not listed).
OB_Group* OB_ListGroupUnderItsName(OB_Sheet* sheet, OB_Group* group);
OB_Group* OB_FindGroupBySource(OB_Sheet* sheet, OB_Group* source);
// Drops the sheet's group-name index after a listed group was renamed or
// the groups list changed other than by OB_AppendGroup; the next
// OB_FindGroup builds it again.
void OB_ForgetGroupNames(OB_Sheet* sheet);
int OB_IsGroupNameFree(OB_Group* group);

// The two strings of a metafile's group structure, already converted to
// bytes of the system's character set.
struct OB_MetafileGroupNames {
  const char* name;
  const char* description;
};
OB_Group* OB_FindOrAddGroupFromMetafile(OB_Sheet* sheet, const OB_MetafileGroupNames* names);
// The same, telling in *listed (when not null) whether the group is one the
// sheet lists under that name (1) or a new one that it does not list (0).
OB_Group* OB_FindOrMakeGroupFromMetafile(OB_Sheet* sheet, const OB_MetafileGroupNames* names,
                                         int* listed);

void OB_FreeGroup(OB_Group* group);
void OB_DeleteGroup(OB_Group* group);
void OB_FreeSheetGroups(OB_Sheet* sheet);
void OB_FreePasteBufferGroups(void);
int OB_ListGroups(OB_Sheet* sheet, OB_Group*** groups, int* count);
// The sheet objects whose group reference is the group, in drawing order.
int OB_ListGroupObjects(OB_Group* group, OB_Object*** objects, int* count);
int OB_IsGroupInModel(OB_Group* group);

// ---- properties and membership ---------------------------------------------
int OB_CopyGroupProperties(OB_GroupProperties* dst, const OB_GroupProperties* src, unsigned mask);
void OB_FreeGroupPropertyFields(OB_GroupProperties* properties, unsigned mask, int freeBlock);
// Frees a text field of a group's properties unless it is a constant word.
void OB_FreeGroupText(char* text);
int OB_GetGroupProperties(OB_Group* group, OB_GroupProperties** copy, unsigned mask);
int OB_FreeGroupProperties(OB_GroupProperties* properties, unsigned mask);
int OB_PutGroupProperties(OB_Group* group, const OB_GroupProperties* properties, unsigned mask);
OB_Group* OB_GetObjectGroupRef(void* object);
int OB_GetObjectGroup(void* object, OB_Group** group);
int OB_SetObjectGroup(void* object, void* group);
void OB_SetObjectGroupRef(OB_Object* object, OB_Group* group);
int OB_CopySheetGroups(OB_Sheet* destination, OB_Sheet* source);

// ---- group-property references in texts ------------------------------------
// Finds "<name>" in a 16-bit text: 0 with the name (at most 256 characters)
// and the positions of '<' and '>', 1 when there is none.
int OB_FindPropertyReference(const uint16_t* text, char* name, int* start, int* end);
struct OB_PropertyText {
  OB_Group* group;
  const char* name;
  char* text;  // out: new copy of the first value, or null
};
// 1 when the group has a text property of that name with a value.
int OB_GetGroupPropertyText(OB_PropertyText* request);
struct OB_PropertyReference {
  const uint16_t* text;
  OB_Group* group;
  const char* name;   // the reference must name this property, or null
  uint16_t** result;  // out: new text with the reference replaced, or null
};
// 0 when the reference was found and resolved, 1 otherwise.
int OB_ReplacePropertyReference(OB_PropertyReference* request);
int OB_GetGroupPropertyPoints(OB_Group* group, const char* name, UT_Point* first, UT_Point* second);
int OB_ListObjectsReferencingProperty(OB_Group* group, const char* name, OB_Object*** objects,
                                      int* count);
int OB_LibraryTextsReferenceProperty(const HV_SymbolInstanceObject* instance, OB_Group* group,
                                     const char* name);
int OB_ListGroupSymbolsForProperty(OB_Group* group, const char* name, OB_Object*** objects,
                                   int* count);

// ---- active groups ---------------------------------------------------------
int OB_GroupHasEventProperty(OB_Group* group);
int OB_SetActiveTargetNames(OB_Window* window, OB_Sheet* sheet, OB_Group* group);
int OB_ClearActiveGroupLists(OB_Window* window);
struct OB_ActiveBuild {
  DID_Context* context;  // may be null
  OB_Window* window;
  OB_Sheet* targetSheet;
  OB_Group* targetGroup;
  int pickMode;
};
int OB_BuildActiveGroupLists(const OB_ActiveBuild* request);
int OB_UpdateActiveGroup(DID_Context* context, OB_Group* group, int action, int pickMode);
int OB_RebuildSheetActiveGroups(DID_Context* context, OB_Sheet* sheet, int pickMode);
// Event mode 1: only groups with an event property; 0: only those without;
// others: all.
int OB_FindGroupAtPoint(OB_Window* window, const UT_Point* point, OB_Object** object,
                        int eventMode);
int OB_FirstInDrawingOrder(OB_Object* a, OB_Object* b, OB_Object** first);
