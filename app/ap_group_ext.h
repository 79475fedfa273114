// Group extensions: the named, typed values (template-attribute
// definitions) that drawings and profiles attach to groups. Adding,
// changing, deleting and querying them for one group, the groups of a named
// list or every group of a sheet, keeping one kind per extension name on a
// sheet. Every check runs before the first group changes, so a failed call
// changes nothing. Results 1 ok, 0 with a code in UT_LastError (ap_group.h).
#pragma once

#include "model/ob_template.h"

struct OB_Group;
struct OB_Sheet;

// Selection of the groups a request acts on.
enum { AP_EXT_ONE_GROUP = 0, AP_EXT_LIST = 1, AP_EXT_ALL_GROUPS = 2 };

struct AP_ExtensionNode {
  char* groupName;            // owned
  TA_Definition* definition;  // owned copy
};

struct AP_ExtensionQuery {
  char* groupName;           // owned
  int selection;             // AP_EXT_*
  char* listName;            // owned
  char* templateName;        // owned
  AP_ExtensionNode* values;  // collected definitions, in reply order
  int valueCount;
  char* extensionName;        // owned
  TA_Value value;             // for changes
  TA_Definition* definition;  // owned copy, for additions without template
  int valueFlag;              // 1 when the addition carries a value
};

void AP_InitExtensionQuery(AP_ExtensionQuery* query);
void AP_FreeExtensionQuery(AP_ExtensionQuery* query);
int AP_SetAddExtensionQuery(const char* templateName, const char* extensionName, int valueFlag,
                            const TA_Definition* definition, const char* groupName,
                            const char* listName, int selection, AP_ExtensionQuery* query);
int AP_SetChangeExtensionQuery(const char* extensionName, const TA_Value* value,
                               const char* groupName, const char* listName, int selection,
                               AP_ExtensionQuery* query);
int AP_SetDeleteExtensionQuery(const char* extensionName, const char* groupName,
                               const char* listName, int selection, AP_ExtensionQuery* query);
int AP_SetExtensionQuery(const char* extensionName, const char* groupName, int selection,
                         AP_ExtensionQuery* query);

int AP_AddGroupExtension(OB_Sheet* sheet, AP_ExtensionQuery* query);
int AP_ChangeGroupExtension(OB_Sheet* sheet, AP_ExtensionQuery* query, int redraw);
int AP_DeleteGroupExtension(OB_Sheet* sheet, AP_ExtensionQuery* query);
int AP_QueryGroupExtensions(OB_Sheet* sheet, AP_ExtensionQuery* query);
// kind 1 names, 2 kind names, 4 values, 16 constraints; appended to *text.
int AP_FormatExtensionQuery(int kind, const AP_ExtensionQuery* query, char** text);

// New null-ended array of the selected group names (the names need not
// exist); 1.
int AP_SelectQueryGroups(OB_Sheet* sheet, const char* groupName, int selection,
                         const char* listName, char*** names);
int AP_GroupHasExtension(OB_Sheet* sheet, const char* groupName, const char* extensionName);
int AP_CheckExtensionKind(OB_Sheet* sheet, const char* extensionName, int kind);
int AP_GetExtensionKind(OB_Sheet* sheet, const char* extensionName, int* kind);
int AP_ListGroupExtensionNames(OB_Group* group, char*** names);
int AP_RefreshPropertyUsers(OB_Group* group, const char* extensionName, int redraw);
// The open profile's template of that name (a copy for TA_FreeDefinition),
// or 0.
int AP_FindTemplate(const char* name, TA_Definition** definition);
