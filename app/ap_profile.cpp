/*
 * Compares the groups of open drawings with template groups kept on extension sheets, and adds or
 * removes the profile's own extensions. The check runs from windows to sheets to groups. A level
 * turns the violation code from below into its own and stops at once on other codes, so
 * UT_LastError tells a finding from a failure. AP_FindProfileGroup supplies the template, at depth
 * 1 for the check and depth 2 for the extension update. Findings go to one process-wide log, which
 * has to be opened first if they are to be recorded.
 */
#include "app/ap_profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_group.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "foundation/ut_error.h"
#include "model/ob_access.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_list.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_template.h"
#include "model/ob_window.h"

namespace {

constexpr const char* kOwnPrefix = "@ZX_";
constexpr const char* kRule = "--------------------------------------------------\n";

// Stream and open mark are set together on opening and dropped together on closing; a write needs
// both.
struct ComplianceLog {
  FILE* stream = nullptr;
  int open = 0;
};
ComplianceLog g_log;

int g_definitionStatus = AP_DEF_NOT_FOUND;

// The comparison is case-sensitive and covers just the prefix, so "@ZX_" with nothing after it
// counts too. A null name does not.
bool IsOwn(const char* name) {
  return name && std::strncmp(name, kOwnPrefix, std::strlen(kOwnPrefix)) == 0;
}

// An empty description counts as no type, so callers need to test for null alone. The pointer
// still belongs to the group.
const char* TypeOf(const OB_Group* group) {
  const char* type = group->properties.description;
  return type && *type ? type : nullptr;
}

// The vector holds pointers, not copies. Callers can change a group while looping over such a
// list, but must not use an entry after its property was deleted.
std::vector<OB_GroupProperty*> Properties(OB_Group* group) {
  std::vector<OB_GroupProperty*> out;
  for (OB_ListLink* l = group->propertyList.head; l; l = l->next)
    out.push_back(OB_ListRecord<OB_GroupProperty>(l));
  return out;
}

std::vector<OB_Group*> Groups(OB_Sheet* sheet) {
  std::vector<OB_Group*> out;
  for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next)
    out.push_back(OB_ListRecord<OB_Group>(l));
  return out;
}

std::vector<OB_Sheet*> Sheets(OB_Window* window) {
  std::vector<OB_Sheet*> out;
  for (OB_ListLink* l = window->sheets.head; l; l = l->next)
    out.push_back(OB_ListRecord<OB_Sheet>(l));
  return out;
}

// Every window but the main application window, in list order.
std::vector<OB_Window*> DrawingWindows() {
  std::vector<OB_Window*> out;
  OB_Window** windows = nullptr;
  int count = 0;
  if (OB_ListWindows(&windows, &count) != 0) return out;
  OB_Window* main = AP_GetMainWindow();
  for (int i = 0; i < count; ++i)
    if (windows[i] != main) out.push_back(windows[i]);
  // Just the array is released here; the windows themselves stay with the object model and are
  // handed on to the caller.
  std::free(windows);
  return out;
}

// A template constraint of none accepts any; otherwise both must be equal.
bool ConstraintsCompatible(const TA_Definition* mine, const TA_Definition* rule) {
  // Both constraints are initialised before anything is read, because both are cleared at the end
  // even when mine was not fetched. A template constraint that cannot be read counts as
  // incompatible.
  TA_Constraint a, b;
  TA_InitConstraint(&a);
  TA_InitConstraint(&b);
  bool ok = false;
  if (TA_GetConstraint(rule, &b)) {
    if (b.constraintKind == TA_CONSTRAINT_NONE)
      ok = true;
    else if (TA_GetConstraint(mine, &a))
      ok = TA_ConstraintsEqual(&a, &b) == 1;
  }
  TA_ClearConstraint(&a);
  TA_ClearConstraint(&b);
  return ok;
}

// The value is cut to 30 characters. With the longest label used here, 15 characters, a line takes
// 46 with its newline and fits the buffer easily.
std::string Line(const char* label, const char* value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%s%-.30s\n", label, value ? value : "");
  return buffer;
}

}  // namespace

// The output is nulled first, so a failed search leaves no old pointer behind. A null output is
// allowed for callers that want just the yes or no. When several groups share a type, the first in
// list order wins.
int AP_FindProfileGroup(const char* type, OB_Sheet* sheet, int depth, OB_Group** group) {
  if (group) *group = nullptr;
  OB_Sheet* extension = nullptr;
  if (!sheet || OB_GetExtensionSheet(sheet, &extension) != 0 || !extension) {
    UT_LastError = AP_ERR_NO_EXTENSION_SHEET;
    return 0;
  }
  // Depth 2 goes one step further, from the extension sheet to its own extension sheet. Other
  // depth values stay on the first one.
  if (depth == 2) {
    OB_Sheet* second = nullptr;
    if (OB_GetExtensionSheet(extension, &second) != 0 || !second) {
      UT_LastError = AP_ERR_NO_SECOND_EXTENSION_SHEET;
      return 0;
    }
    extension = second;
  }
  // A null type is treated as not found, but a missing extension sheet is reported ahead of it.
  if (type) {
    for (OB_Group* g : Groups(extension)) {
      const char* t = TypeOf(g);
      if (t && std::strcmp(t, type) == 0) {
        if (group) *group = g;
        return 1;
      }
    }
  }
  UT_LastError = AP_ERR_GROUP_TYPE_NOT_FOUND;
  return 0;
}

// A result of 0 covers both a violation and a failure. AP_ERR_GROUP_VIOLATES marks the violation,
// and it is set after logging so that a log error keeps its own code and stops the callers.
int AP_CheckGroup(OB_Group* group) {
  if (!group || !group->sheet) return 0;
  const char* type = TypeOf(group);
  const std::vector<OB_GroupProperty*> mine = Properties(group);
  if (!type) {
    if (mine.empty()) return 1;
    if (!AP_LogGroupViolation(0, group, nullptr, nullptr,
                              "Group Type of NONE can not have extensions when a profile is open"))
      return 0;
    UT_LastError = AP_ERR_GROUP_VIOLATES;
    return 0;
  }
  OB_Group* rule = nullptr;
  if (!AP_FindProfileGroup(type, group->sheet, 1, &rule)) {
    // A missing extension sheet is a failure rather than a finding: it is not logged and its code
    // passes up unchanged.
    if (UT_LastError != AP_ERR_GROUP_TYPE_NOT_FOUND) return 0;
    if (!AP_LogGroupViolation(0, group, nullptr, nullptr,
                              "Group Type is not defined in opened profile"))
      return 0;
    UT_LastError = AP_ERR_GROUP_VIOLATES;
    return 0;
  }
  bool violates = false;
  for (OB_GroupProperty* p : mine) {
    // The profile's own extensions are left out, as AP_ApplyGroupExtensions takes them from the
    // second extension sheet and not from this template.
    if (IsOwn(p->definition.name)) continue;
    OB_GroupProperty* match = nullptr;
    if (OB_FindGroupProperty(rule, p->definition.name, &match) != 0) return 0;
    // One message at most per property, tested in the order missing, kind, constraint. If both
    // kind and constraint differ, the log shows the kind.
    const char* message = nullptr;
    if (!match)
      message = "Extension is not defined in opened profile";
    else if (match->definition.kind != p->definition.kind)
      message = "Extension type not consistent with opened profile";
    else if (!ConstraintsCompatible(&p->definition, &match->definition))
      message = "Extension constraint is not consistent with opened profile";
    if (!message) continue;
    if (!AP_LogGroupViolation(1, group, p, nullptr, message)) return 0;
    // The loop goes on after a finding so that the log gets the group's other bad properties as
    // well.
    violates = true;
  }
  // Every extension of the template must be on the group.
  for (OB_GroupProperty* r : Properties(rule)) {
    // A missing extension ends with its own code instead of AP_ERR_GROUP_VIOLATES, so the sheet
    // and window checks stop here too.
    OB_GroupProperty* found = nullptr;
    if (OB_FindGroupProperty(group, r->definition.name, &found) != 0 || !found) {
      UT_LastError = AP_ERR_EXTENSION_NOT_FOUND;
      return 0;
    }
  }
  if (violates) {
    UT_LastError = AP_ERR_GROUP_VIOLATES;
    return 0;
  }
  return 1;
}

// Violating groups do not end the loop, so two bad groups both reach the log. The sheet's code is
// set after the loop because later group checks may change UT_LastError.
int AP_CheckSheetGroups(OB_Sheet* sheet) {
  if (!sheet) return 0;
  bool violates = false;
  for (OB_Group* g : Groups(sheet)) {
    if (AP_CheckGroup(g)) continue;
    if (UT_LastError != AP_ERR_GROUP_VIOLATES) return 0;
    violates = true;
  }
  if (violates) UT_LastError = AP_ERR_SHEET_GROUPS_VIOLATE;
  return violates ? 0 : 1;
}

int AP_CheckSheet(OB_Sheet* sheet) {
  if (AP_CheckSheetGroups(sheet)) return 1;
  if (UT_LastError == AP_ERR_SHEET_GROUPS_VIOLATE) UT_LastError = AP_ERR_SHEET_VIOLATES;
  return 0;
}

int AP_CheckWindow(OB_Window* window) {
  if (!window) return 0;
  bool violates = false;
  for (OB_Sheet* s : Sheets(window)) {
    if (AP_CheckSheet(s)) continue;
    if (UT_LastError != AP_ERR_SHEET_VIOLATES) return 0;
    violates = true;
  }
  if (violates) UT_LastError = AP_ERR_WINDOW_SHEETS_VIOLATE;
  return violates ? 0 : 1;
}

// One bad group climbs through the codes 12018, 12019, 12020 and 12021 to 12022 here. A level that
// let the lower code through would look like a failure to its caller.
int AP_CheckAllWindows(void) {
  bool violates = false;
  for (OB_Window* w : DrawingWindows()) {
    if (AP_CheckWindow(w)) continue;
    if (UT_LastError != AP_ERR_WINDOW_SHEETS_VIOLATE) return 0;
    violates = true;
  }
  if (violates) UT_LastError = AP_ERR_SOME_WINDOW_VIOLATES;
  return violates ? 0 : 1;
}

// Presence is tested before adding or deleting, so a second call with the same mode changes
// nothing. A failure midway keeps the changes already made.
int AP_ApplyGroupExtensions(OB_Group* group, int mode) {
  if (!group) return 0;
  const char* type = TypeOf(group);
  if (!type) {
    UT_LastError = AP_ERR_GROUP_WITHOUT_TYPE;
    return 0;
  }
  OB_Group* rule = nullptr;
  if (!AP_FindProfileGroup(type, group->sheet, 2, &rule)) return 0;
  bool changed = false;
  for (OB_GroupProperty* r : Properties(rule)) {
    // Other extensions of the template are left alone in both modes.
    if (!IsOwn(r->definition.name)) continue;
    OB_GroupProperty* have = nullptr;
    if (OB_FindGroupProperty(group, r->definition.name, &have) != 0) return 0;
    if (mode == 1 && !have) {
      OB_GroupProperty* made = nullptr;
      if (OB_AddGroupProperty(group, &r->definition, &made) != 0) return 0;
      changed = true;
    } else if (mode != 1 && have) {
      OB_DeleteObject(have);
      changed = true;
    }
  }
  // The active group is refreshed once, after the last change, and not at all when nothing
  // changed. The drawing context may be null if the window has no data.
  if (changed) {
    OB_Window* window = group->sheet ? group->sheet->window : nullptr;
    AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
    AP_UpdateActiveGroup(data ? data->DrawingContext : nullptr, group, 1);
  }
  return 1;
}

int AP_ApplyProfileExtensions(int mode) {
  for (OB_Window* w : DrawingWindows()) {
    for (OB_Sheet* s : Sheets(w)) {
      for (OB_Group* g : Groups(s)) {
        if (AP_ApplyGroupExtensions(g, mode)) continue;
        // Groups the profile says nothing about keep what they have.
        const int code = UT_LastError;
        // These four codes are passed over group by group, so one sheet without a profile does not
        // keep the others from being served.
        if (code == AP_ERR_GROUP_WITHOUT_TYPE || code == AP_ERR_GROUP_TYPE_NOT_FOUND ||
            code == AP_ERR_NO_EXTENSION_SHEET || code == AP_ERR_NO_SECOND_EXTENSION_SHEET)
          continue;
        return 0;
      }
    }
  }
  return 1;
}

int AP_OpenComplianceLog(void) {
  // A log left open by an earlier check goes first.
  AP_CloseComplianceLog();
  // The log is made under its own name only: a link planted in its place is
  // refused rather than followed.
  const int fd =
      ::open(AP_COMPLIANCE_LOG_NAME, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  FILE* stream = fd >= 0 ? fdopen(fd, "w+") : nullptr;
  if (!stream) {
    // Once fdopen succeeds the stream owns the descriptor; when it fails, the descriptor must be
    // closed here.
    if (fd >= 0) ::close(fd);
    UT_LastError = AP_ERR_LOG_NOT_OPENED;
    return 0;
  }
  // The log is marked open before the header goes out because AP_WriteComplianceLog refuses to
  // write otherwise.
  g_log.stream = stream;
  g_log.open = 1;
  std::string header = kRule;
  header += "|        PROFILE COMPLIANCY VIOLATION LOG        |\n";
  header += kRule;
  if (!AP_WriteComplianceLog(header.c_str())) {
    AP_CloseComplianceLog();
    // Replaces the code left by the failed write, so callers see one code for an unsuccessful
    // opening.
    UT_LastError = AP_ERR_LOG_NOT_OPENED;
    return 0;
  }
  return 1;
}

int AP_WriteComplianceLog(const char* text) {
  if (!g_log.open || !g_log.stream || !text) {
    UT_LastError = AP_ERR_LOG_WRITE;
    return 0;
  }
  std::fputs(text, g_log.stream);
  // Flushed at once so that a full disk shows at the record that hit it.
  if (std::fflush(g_log.stream) != 0 || std::ferror(g_log.stream)) {
    UT_LastError = AP_ERR_LOG_WRITE;
    return 0;
  }
  return 1;
}

int AP_CloseComplianceLog(void) {
  if (!g_log.stream) {
    g_log.open = 0;
    return 1;
  }
  // The error mark is read before fclose, after which the stream may no longer be touched.
  const bool failed = std::ferror(g_log.stream) != 0;
  const bool closed = std::fclose(g_log.stream) == 0;
  g_log.stream = nullptr;
  g_log.open = 0;
  return failed || !closed ? 0 : 1;
}

int AP_RemoveComplianceLog(void) {
  if (g_log.open) return 0;
  return ::unlink(AP_COMPLIANCE_LOG_NAME) == 0 ? 1 : 0;
}

int AP_IsComplianceLogOpen(void) {
  return g_log.open;
}

int AP_LogGroupViolation(int kind, OB_Group* group, void* extension, const char* extensionName,
                         const char* message) {
  // With no log open this counts as success, so the checks also work without a log.
  if (!g_log.open) return 1;
  if (!group) return 0;
  OB_Sheet* sheet = group->sheet;
  OB_Window* window = sheet ? sheet->window : nullptr;
  // The record is put together first and written in one call, so one flush covers all of it.
  std::string record;
  record += Line("Window Name  :", window ? window->properties.name : nullptr);
  record += Line("Sheet Name   :", sheet ? sheet->properties.name : nullptr);
  record += Line("Group Name   :", group->properties.name);
  if (const char* type = TypeOf(group)) record += Line("Group Type   :", type);
  if (kind == 1) {
    // For kind 1 the pointer must be an OB_GroupProperty, as the cast does not check it.
    auto* p = static_cast<OB_GroupProperty*>(extension);
    record += Line("Extension Name:", p ? p->definition.name : nullptr);
  } else if (kind == 2) {
    record += Line("Extension Name:", extensionName);
  }
  record += message ? message : "";
  record += "\n\n";
  record += kRule;
  return AP_WriteComplianceLog(record.c_str());
}

int AP_HasProfile(void) {
  // Starts at 0, so a call that fails without setting it reads as no profile.
  int loaded = 0;
  OB_HasProfileSheet(&loaded);
  return loaded ? 1 : 0;
}

int AP_SelectGroupType(const char*) {
  g_definitionStatus = AP_DEF_UNKNOWN_TYPE;
  return 0;
}

int AP_FindGroupType(const char*) {
  g_definitionStatus = AP_DEF_UNKNOWN_TYPE;
  return 0;
}

// The name is nulled so that a caller looping over extensions holds no old pointer at the end.
int AP_NextGroupExtension(char** name) {
  if (name) *name = nullptr;
  g_definitionStatus = AP_DEF_END;
  return 0;
}

int AP_GroupTypeHasExtension(const char*, const char*) {
  g_definitionStatus = AP_DEF_NOT_FOUND;
  return 0;
}

int AP_CopyTemplate(const char*, TA_Definition** copy) {
  if (copy) *copy = nullptr;
  g_definitionStatus = AP_DEF_NOT_FOUND;
  return 0;
}

int AP_GetDefinitionStatus(void) {
  return g_definitionStatus;
}
