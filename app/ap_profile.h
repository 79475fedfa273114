// Profiles against the groups of the open drawings: the template group of a
// group type, the compliance check of every window with its log file, the
// profile's own ("@ZX_") extensions added to and removed from groups, and
// the registry of group types and attribute templates.
#pragma once

struct OB_Group;
struct OB_Sheet;
struct OB_Window;
struct TA_Definition;

// Codes left in UT_LastError.
enum : int {
  AP_ERR_NO_EXTENSION_SHEET = 12009,
  AP_ERR_GROUP_WITHOUT_TYPE = 12010,
  AP_ERR_GROUP_TYPE_NOT_FOUND = 12011,
  AP_ERR_EXTENSION_NOT_FOUND = 12012,
  AP_ERR_EXTENSION_KIND_DIFFERS = 12016,
  AP_ERR_EXTENSION_CONSTRAINT_DIFFERS = 12017,
  AP_ERR_GROUP_VIOLATES = 12018,
  AP_ERR_SHEET_GROUPS_VIOLATE = 12019,
  AP_ERR_SHEET_VIOLATES = 12020,
  AP_ERR_WINDOW_SHEETS_VIOLATE = 12021,
  AP_ERR_SOME_WINDOW_VIOLATES = 12022,
  AP_ERR_LOG_NOT_OPENED = 12025,
  AP_ERR_LOG_WRITE = 12026,
  AP_ERR_NO_SECOND_EXTENSION_SHEET = 12031,
};

// The log's name, in the current directory.
#define AP_COMPLIANCE_LOG_NAME "profile_compliancy_violation.log"

// Depth 1: the group of the sheet's extension sheet whose type is `type`;
// depth 2: of that sheet's own extension sheet. 1 found, else 0 with 12009,
// 12031 or 12011.
int AP_FindProfileGroup(const char* type, OB_Sheet* sheet, int depth, OB_Group** group);

// 1 when the group complies; violations are logged while the log is open.
int AP_CheckGroup(OB_Group* group);
int AP_CheckSheetGroups(OB_Sheet* sheet);
int AP_CheckSheet(OB_Sheet* sheet);
int AP_CheckWindow(OB_Window* window);
// Every window but the main one; 0 with 12022 when something violated.
int AP_CheckAllWindows(void);

// Mode 1 adds, any other removes the template's "@ZX_" extensions of every
// group of every window but the main one.
int AP_ApplyProfileExtensions(int mode);
int AP_ApplyGroupExtensions(OB_Group* group, int mode);

// The log: created (never through a link) with its header; 0 with 12025.
int AP_OpenComplianceLog(void);
// 0 with 12026 when the stream reports an error, or when no log is open.
int AP_WriteComplianceLog(const char* text);
// Always drops the handle and the open mark; 0 when the stream had failed.
int AP_CloseComplianceLog(void);
// 1 when the file was removed; nothing while the log is open.
int AP_RemoveComplianceLog(void);
int AP_IsComplianceLogOpen(void);
// Kind 0 names the group, 1 also the property `extension`, 2 the name
// `extensionName`.
int AP_LogGroupViolation(int kind, OB_Group* group, void* extension, const char* extensionName,
                         const char* message);

int AP_HasProfile(void);

// The registry of profile definitions. Nothing fills it, so group types
// are never found (status 11) and templates neither (status 2).
enum : int {
  AP_DEF_FOUND = 1,
  AP_DEF_NOT_FOUND = 2,
  AP_DEF_END = 6,
  AP_DEF_UNKNOWN_TYPE = 11,
};
int AP_SelectGroupType(const char* name);
int AP_FindGroupType(const char* name);
int AP_NextGroupExtension(char** name);
int AP_GroupTypeHasExtension(const char* type, const char* name);
int AP_CopyTemplate(const char* name, TA_Definition** copy);
int AP_GetDefinitionStatus(void);
