// The group editing commands: creategroup, changegroup and deletegroup.
// User errors are shown in a warning box titled by the command.
//
// Documents (restricted trust) may run changegroup for display states
// only: colour, flash colour, visibility and sensitivity of the groups they
// select. Extensions, names and the view-context preference are for the
// page and the user.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_command_support.h"
#include "app/ap_dialogs.h"
#include "app/ap_group.h"
#include "app/ap_group_ext.h"
#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "bsh/bsh.h"
#include "commands/zx_commands.h"
#include "commands/zx_group_select.h"
#include "foundation/ut_error.h"
#include "foundation/ut_namedlist.h"
#include "foundation/ut_option.h"
#include "model/ob_group.h"
#include "model/ob_sheet.h"
#include "model/ob_template.h"

namespace {

constexpr int kWarning = 2;

// One row of an error table. Each operation keeps its own table because the same code needs
// different words: 12000 reads "Cannot change an extension" in SetExtension and "Cannot delete an
// extension" in DeleteExtension.
struct Message {
  int code;
  const char* text;
};

// Shows the text of UT_LastError's code from the table; 0.
int Report(OB_Window* window, const char* title, const Message* table, size_t n) {
  // A code that is not in the table shows no box, but the caller still gets 0. A new error code
  // therefore needs a row in the table of each operation that can raise it.
  for (size_t i = 0; i < n; ++i)
    if (table[i].code == UT_LastError) {
      AP_ShowMessage(window, table[i].text, title, kWarning);
      break;
    }
  return 0;
}

const char* const kChangeTitle = "Change Group Error";

// The change options in the order a pass applies them, with the minimum
// lengths of their words; the last column says whether documents may use it.
struct ChangeOption {
  const char* name;
  int n;
  bool document;
};
// The order here, not the order on the command line, decides what runs first within a pass. The
// minimum lengths keep shortened words apart: -vi can only be visibility because
// viewcontextdisplay needs five letters, and groupname needs six because -groupdisplay shares its
// first five.
const ChangeOption kChanges[] = {
    {"add", 2, false},
    {"delete", 6, false},
    {"extension", 1, false},
    {"color", 2, true},
    {"flashcolor", 7, true},
    {"visibility", 2, true},
    {"viewcontextdisplay", 5, false},
    {"sensitivity", 2, true},
    {"groupname", 6, false},
};

// Values of an option up to the next option word, as a null-ended array
// (free() the array); null when the option is absent or has none.
std::vector<std::string> Values(const char* name, int n, int* argc, char** argv, bool* given) {
  // The words are copied and the C strings and their array are freed here, so the caller has
  // nothing to release. The flag can be true with an empty result, when the option yields an array
  // without words.
  std::vector<std::string> out;
  char** list = nullptr;
  *given = UT_GetOptionList(name, n, &list, argc, argv) == 1 && list;
  for (char** v = list; v && *v; ++v) {
    out.push_back(*v);
    std::free(*v);
  }
  std::free(list);
  return out;
}

// The pointers borrow the text of the strings passed in, so that vector must outlive the result
// and stay unchanged. An empty vector gives an array holding just the closing null.
std::vector<const char*> Pointers(const std::vector<std::string>& v) {
  std::vector<const char*> p;
  for (const std::string& s : v) p.push_back(s.c_str());
  p.push_back(nullptr);
  return p;
}

// What changegroup acts on, settled once before the first change. Only the name that belongs to
// the kind is filled: a single group has groupName and no listName, a list the reverse, and for
// all groups both stay empty.
struct Selection {
  int kind = 0;  // 0 one group, 1 a named list, 2 all groups
  OB_Group* group = nullptr;
  std::string groupName;
  std::string listName;
};

// The selected group must still be there when each change runs.
bool StillSelected(OB_Sheet* sheet, const Selection& s, const char*** elements) {
  *elements = nullptr;
  // Looking the name up again and comparing pointers catches a group that is gone and a name that
  // now belongs to another group. It also means that a rename must update groupName, or the next
  // change would be refused.
  if (s.kind == 0) return OB_FindGroup(sheet, s.groupName.c_str()) == s.group;
  if (s.kind == 1) {
    // The list is read afresh for each change, so edits to it between changes count. A list that
    // has become empty is refused like a missing one. On success the caller owns the array; for
    // the other two kinds it stays null.
    if (UT_GetNamedListElements(s.listName.c_str(), elements) != 0 || !*elements) return false;
    if (!(*elements)[0]) {
      UT_FreeNameArray(elements);
      return false;
    }
  }
  return true;
}

// Adds an extension in one of two ways. With -nogtl the definition is built from the type, value
// and constraint options of the command; without it, addName must be a known template, with an
// optional new name and value. Both ways fill one query, which AP_AddGroupExtension carries out.
int AddExtension(OB_Window* window, OB_Sheet* sheet, const Selection& s, const char* addName,
                 int* argc, char** argv) {
  char type[256] = "", ctype[256] = "", name[256] = "";
  bool valuesGiven = false, cvaluesGiven = false;
  TA_Definition* definition = nullptr;
  std::string templateName;
  if (UT_TakeFlag("nogtl", 2, argc, argv)) {
    if (UT_GetOption("%s", "type", 1, type, sizeof type, argc, argv) != 1) return 0;
    int kind = 0;
    if (!TA_KindFromName(type, &kind)) {
      AP_ShowMessage(window, "The Extension type entered is not valid", kChangeTitle, kWarning);
      return 0;
    }
    // With -nogtl the word -value must be written in full, while the template branch below accepts
    // it from one letter on.
    const std::vector<std::string> values = Values("value", 5, argc, argv, &valuesGiven);
    const bool hasCtype = UT_GetOption("%s", "ctype", 1, ctype, sizeof ctype, argc, argv) == 1;
    int ckind = 0;
    if (hasCtype && !TA_ConstraintKindFromName(ctype, &ckind)) {
      AP_ShowMessage(window, "The Constraint type entered is not valid", kChangeTitle, kWarning);
      return 0;
    }
    const std::vector<std::string> cvalues = Values("cvalue", 6, argc, argv, &cvaluesGiven);
    // Both arrays point into values and cvalues, which must live until TA_Define returns. An
    // option that was not given is passed as null instead of an array with no entries.
    std::vector<const char*> v = Pointers(values), c = Pointers(cvalues);
    if (!TA_Define(addName, type, valuesGiven ? v.data() : nullptr, hasCtype ? ctype : nullptr,
                   cvaluesGiven ? c.data() : nullptr, &definition)) {
      static const Message kDefine[] = {
          {11000, "The Range constraint is not valid"},
          {11001, "The Constraint entered is not valid"},
          {11002, "The Extension value entered is not in the constraint range"},
          {11003, "The Extension value entered is not in the constraint set"},
          {11005, "The Constraint type entered does not match the extension type"},
          {11006, "The Extension value entered does not match the extension type"},
          {11008, "The Event extension name entered is not valid"},
          {11009, "The Extension type entered is not valid"},
          {11011, "The Set constraint is not valid"},
          {11012, "The Extension name is a reserved word"}};
      return Report(window, kChangeTitle, kDefine, sizeof kDefine / sizeof kDefine[0]);
    }
  } else {
    TA_Definition* found = nullptr;
    if (!AP_FindTemplate(addName, &found) || !found) {
      AP_ShowMessage(window,
                     "The Extension Template is not contained in the Group Template Library",
                     kChangeTitle, kWarning);
      return 0;
    }
    // The template was fetched only to prove that it exists. Its definition is released at once,
    // and the query carries the template by name.
    TA_FreeDefinition(found, TA_MASK_ALL, 1);
    templateName = addName;
    UT_GetOption("%s", "name", 1, name, sizeof name, argc, argv);
    const std::vector<std::string> values = Values("value", 1, argc, argv, &valuesGiven);
    // A definition is made here only to carry the values given, as type "text" and under the new
    // name if there is one. Without -value it stays null and the query is told that no value was
    // given.
    if (valuesGiven) {
      std::vector<const char*> v = Pointers(values);
      TA_Define(name[0] ? name : addName, "text", v.data(), nullptr, nullptr, &definition);
    }
  }
  AP_ExtensionQuery q;
  AP_InitExtensionQuery(&q);
  // A null template name marks the -nogtl way. The option -name is read only in the template
  // branch, so with -nogtl the name buffer is still empty and addName becomes the extension's
  // name.
  AP_SetAddExtensionQuery(templateName.empty() ? nullptr : templateName.c_str(),
                          name[0] ? name : addName, valuesGiven ? 1 : 0, definition,
                          s.groupName.c_str(), s.listName.c_str(), s.kind, &q);
  // The definition is released before the query is used, so this must stay after the setter, which
  // has to have taken what it needs by then. The query in turn is freed on success and failure
  // alike.
  if (definition) TA_FreeDefinition(definition, TA_MASK_ALL, 1);
  const int ok = AP_AddGroupExtension(sheet, &q);
  AP_FreeExtensionQuery(&q);
  if (ok) return 1;
  static const Message kAdd[] = {
      {12001, "Cannot add an extension that already is contained in one of the groups entered"},
      {12002, "Extension name and type are inconsistent with other extensions of the active sheet"},
      {12003, "One of the groups entered is not in the active sheet"},
      {12005,
       "The value entered is not within the constraint of an extension contained in one of "
       "the groups entered"},
      {12008, "Cannot change an extension that has a fixed constraint"},
      {12030, "Cannot add an extension to a group when a profile is open"}};
  return Report(window, kChangeTitle, kAdd, sizeof kAdd / sizeof kAdd[0]);
}

// Gives an existing extension a new value. Its kind is asked from the sheet first, because the
// words of -value can be parsed only once the type is known.
int SetExtension(OB_Window* window, OB_Sheet* sheet, const Selection& s, const char* extension,
                 int redraw, int* argc, char** argv) {
  int kind = 0;
  if (!AP_GetExtensionKind(sheet, extension, &kind)) {
    AP_ShowMessage(window, "The extension entered does not exist in the active sheet", kChangeTitle,
                   kWarning);
    return 0;
  }
  bool given = false;
  const std::vector<std::string> values = Values("value", 1, argc, argv, &given);
  // Without -value nothing is changed and no box is shown; the result is just 0.
  if (!given) return 0;
  TA_Value value;
  TA_InitValue(&value);
  // The single word "none" skips parsing and leaves the value as TA_InitValue set it. With two
  // words, such as "none x", the words are parsed like any others.
  if (!(values.size() == 1 && values[0] == "none")) {
    std::vector<const char*> v = Pointers(values);
    if (!TA_ParseValue(kind, v.data(), &value)) {
      AP_ShowMessage(window, "The value entered does not match the extension type", kChangeTitle,
                     kWarning);
      return 0;
    }
  }
  AP_ExtensionQuery q;
  AP_InitExtensionQuery(&q);
  AP_SetChangeExtensionQuery(extension, &value, s.groupName.c_str(), s.listName.c_str(), s.kind,
                             &q);
  TA_ClearValue(&value);
  const int ok = AP_ChangeGroupExtension(sheet, &q, redraw);
  AP_FreeExtensionQuery(&q);
  if (ok) return 1;
  static const Message kChange[] = {
      {12003, "One of the groups entered is not in the active sheet"},
      {12000, "Cannot change an extension that is not contained in all the groups entered"},
      {12005,
       "The value entered is not within the constraint of an extension contained in one of "
       "the groups entered"},
      {12008, "Cannot change an extension that has a fixed constraint"}};
  return Report(window, kChangeTitle, kChange, sizeof kChange / sizeof kChange[0]);
}

// Needs no options beyond the extension's name. Both selection names go into the query whatever
// the kind, and the kind tells which one applies.
int DeleteExtension(OB_Window* window, OB_Sheet* sheet, const Selection& s, const char* extension) {
  AP_ExtensionQuery q;
  AP_InitExtensionQuery(&q);
  AP_SetDeleteExtensionQuery(extension, s.groupName.c_str(), s.listName.c_str(), s.kind, &q);
  const int ok = AP_DeleteGroupExtension(sheet, &q);
  AP_FreeExtensionQuery(&q);
  if (ok) return 1;
  static const Message kDelete[] = {
      {12003, "One of the groups entered is not in the active sheet"},
      {12000, "Cannot delete an extension that is not contained in all the groups entered"},
      {12030, "Cannot delete an extension from a group when a profile is open"}};
  return Report(window, kChangeTitle, kDelete, sizeof kDelete / sizeof kDelete[0]);
}

}  // namespace

int ZXCMD_TakeOptionValue(const char* format, const char* name, int minimum, void* value,
                          unsigned long capacity, int* argc, char** argv) {
  // An option word right after the option is the next change, not this
  // one's value: the option then stands without a value.
  const std::string dashed = std::string("-") + name;
  // Only the first matching option with a word after it is examined. In "-color -visibility off"
  // the next word starts with a dash and a letter, so -color is removed and 0 returned, and the
  // caller uses its default. In "-color -5" a digit follows the dash, so the word may still be
  // read as a value.
  for (int i = 1; argc && argv && i + 1 < *argc; ++i) {
    if (UT_MatchOption(dashed.c_str(), argv[i], minimum) != 0) continue;
    const char* next = argv[i + 1];
    // The cast matters because isalpha is undefined for negative values, which a plain char can
    // hold for non-ASCII text.
    if (next && next[0] == '-' && std::isalpha(static_cast<unsigned char>(next[1]))) {
      UT_TakeFlag(name, minimum, argc, argv);
      return 0;
    }
    break;
  }
  const int got = UT_GetOption(format, name, minimum, value, capacity, argc, argv);
  // An option without a value, such as a last word -color, is removed here. If it stayed, the loop
  // in ZXCMD_ChangeGroup would find it again on every pass and never end.
  if (got != 1) UT_TakeFlag(name, minimum, argc, argv);
  return got;
}

int ZXCMD_CreateGroup(BshContext*, int argc, char** argv) {
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  if (!window) {
    UT_Diagnostic("[ZXCMD_CreateGroup] ***Can't get current target window***\n");
    return 0;
  }
  if (mode != AP_MODE_AUTHOR) {
    UT_Diagnostic("[ZXCMD_CreateGroup] ***Target window must be an author edit window***\n");
    return 0;
  }
  OB_Sheet* sheet = ZX_OptionSheet(window, &argc, argv);
  // The word -group must be present even when no name follows it: a bare -group asks for a made-up
  // name further down.
  if (!sheet || !UT_HasOption("group", 1, &argc, argv)) return 0;
  char type[256] = "", name[256] = "";
  const bool typed = UT_GetOption("%s", "type", 1, type, sizeof type, &argc, argv) == 1;
  std::string groupName;
  if (UT_GetOption("%s", "group", 1, name, sizeof name, &argc, argv) == 1) {
    groupName = name;
  } else {
    char* unique = nullptr;
    // The generated name depends on the type, which is why -type is read before this point. The
    // string returned is copied and then freed here.
    if (!AP_MakeUniqueGroupName(sheet, typed ? type : nullptr, &unique) || !unique) return 0;
    groupName = unique;
    std::free(unique);
  }
  // A new group becomes the target group at once, and the result is that of setting the target. A
  // 0 from there means that the group exists but was not made the target.
  if (AP_CreateGroup(sheet, groupName.c_str(), typed ? type : nullptr, nullptr))
    return AP_SetTargetGroup(window, groupName.c_str(), AP_WindowAllowsAuthoring(window));
  static const Message kCreate[] = {
      {12015, "Specified group already exists"},
      {12027, "Specified group type does not exist"},
      {12024, "Specified group type not profile compliant.See Profile Compliancy Violation Log"},
      {12032, "Specified group name is illegal"}};
  return Report(window, "Create Group Error", kCreate, sizeof kCreate / sizeof kCreate[0]);
}

int ZXCMD_DeleteGroup(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget(
      "ZXCMD_DeleteGroup", "***Target window must be a Zerix graphics window***", nullptr);
  if (!window) return 0;
  const char* title = "Delete Group Error";
  OB_Sheet* sheet = nullptr;
  // The buffer serves twice, first for the sheet name and then for the group name, so the sheet
  // has to be found before -group is read.
  char name[256] = "";
  if (UT_GetOption("%s", "sheet", 1, name, sizeof name, &argc, argv) == 1) {
    if (!AP_FindSheet(window, name, &sheet)) {
      AP_ShowMessage(window, "Specified sheet does not exist", title, kWarning);
      return 0;
    }
  } else {
    sheet = AP_GetTargetSheet(window);
  }
  if (!sheet || UT_GetOption("%s", "group", 1, name, sizeof name, &argc, argv) != 1) return 0;
  // The target group is refused before anything is deleted; the operation
  // itself would delete it.
  OB_Group* target = AP_GetTargetGroup(sheet);
  if (target && target->properties.name && std::strcmp(target->properties.name, name) == 0) {
    AP_ShowMessage(window, "Specified group is a target group and cannot be deleted", title,
                   kWarning);
    return 0;
  }
  if (AP_DeleteGroup(sheet, name)) return 1;
  static const Message kDelete[] = {
      {12004, "Specified group does not exist"},
      {12050, "Specified group is a target group and cannot be deleted"},
      {12051, "Specified group contains extension properties and cannot be deleted"},
      {12052, "Specified group contains geometric objects and cannot be deleted"}};
  return Report(window, title, kDelete, sizeof kDelete / sizeof kDelete[0]);
}

// Settles window, permission, sheet and selection in that order, then applies the changes in
// passes over kChanges until a pass finds none left.
int ZXCMD_ChangeGroup(BshContext*, int argc, char** argv) {
  OB_Window* window =
      ZX_GraphicsTarget("ZXCMD_ChangeGroup", "***Target window must be a Zerix graphics window***",
                        "***Cannot get current target window***");
  if (!window) return 0;
  if (BSH_GetTrust() == BSH_TRUST_RESTRICTED) {
    // The check runs before any option is taken, so one option that documents may not use refuses
    // the whole command, including the allowed changes beside it.
    for (const ChangeOption& o : kChanges)
      if (!o.document && UT_HasOption(o.name, o.n, &argc, argv)) {
        UT_Diagnostic("[ZXCMD_ChangeGroup] ***-%s is not allowed in documents***\n", o.name);
        return 0;
      }
  }
  OB_Sheet* sheet = ZX_OptionSheet(window, &argc, argv);
  if (!sheet) return 0;
  const char* sheetName = sheet->properties.name;
  Selection s;
  char name[256] = "";
  if (UT_GetOption("%s", "list", 1, name, sizeof name, &argc, argv) == 1) {
    int count = 0;
    if (UT_GetNamedListCount(name, &count) != 0 || count < 1) return 0;
    s.kind = 1;
    s.listName = name;
  } else if (UT_TakeFlag("all", 1, &argc, argv)) {
    s.kind = 2;
  } else {
    s.group = ZX_SelectGroup(window, sheet, &argc, argv, 1);
    // A group without a name is refused because StillSelected finds the group again by its name
    // before each change.
    if (!s.group || !s.group->properties.name) return 0;
    s.groupName = s.group->properties.name;
  }
  const int redraw = UT_TakeFlag("nodisplay", 3, &argc, argv) ? 0 : 1;
  AP_WindowData* data = AP_GetWindowData(window);
  int result = 0;
  bool any = false;
  // Repeated options are handled one per pass. For "-color red -visibility on -color blue" the
  // first pass sets red and then the visibility, the second sets blue, and the third finds nothing
  // and ends the loop.
  for (;;) {
    bool present = false;
    for (const ChangeOption& o : kChanges) {
      if (!UT_HasOption(o.name, o.n, &argc, argv)) continue;
      present = any = true;
      // This option is only looked for and not removed, so it applies to every change of the
      // command that can use it.
      const int immediate = UT_HasOption("groupdisplay", 6, &argc, argv);
      char value[1024] = "";
      // The value is taken before the selection is checked, so the option is used up even when the
      // group or list is gone and the change is skipped.
      const int got = ZXCMD_TakeOptionValue("%s", o.name, o.n, value, sizeof value, &argc, argv);
      const char** elements = nullptr;
      if (!StillSelected(sheet, s, &elements)) {
        result = 0;
        continue;
      }
      const std::string option = o.name;
      if (option == "add") {
        // Outside an author window an -add ends the whole command: later changes do not run, and
        // the result is that of the change before it, or 0 if there was none.
        if (!data || data->WindowMode != AP_MODE_AUTHOR) {
          UT_Diagnostic("[ZXCMD_ChangeGroup] ***Target window must be an author edit window***\n");
          UT_FreeNameArray(&elements);
          return result;
        }
        result = got == 1 ? AddExtension(window, sheet, s, value, &argc, argv) : 0;
      } else if (option == "delete") {
        result = got == 1 ? DeleteExtension(window, sheet, s, value) : 0;
      } else if (option == "extension") {
        result = got == 1 ? SetExtension(window, sheet, s, value, redraw, &argc, argv) : 0;
      } else if (option == "color") {
        // A bare -color means "native", just as a bare -flashcolor means "red" below. The other
        // options that need a value give 0 without one.
        const char* color = got == 1 ? value : "native";
        result = s.kind == 0
                     ? AP_SetGroupColor(window, sheetName, s.group, color, redraw, immediate)
                     : AP_SetGroupsColor(window, sheetName, color, elements, redraw, immediate);
      } else if (option == "flashcolor") {
        const char* color = got == 1 ? value : "red";
        result = s.kind == 0 ? AP_SetGroupFlashColor(window, sheetName, s.group, color, redraw)
                             : AP_SetGroupsFlashColor(window, sheetName, color, elements, redraw);
      } else if (option == "visibility") {
        static const char* const kWords[] = {"off", "on", "blink", "flash"};
        // The position in kWords is the number handed on, so "blink" becomes 2. A missing or
        // unknown word leaves -1, which gives 0 and changes nothing.
        int v = -1;
        for (int i = 0; i < 4 && got == 1; ++i)
          if (std::strcmp(value, kWords[i]) == 0) v = i;
        result = v < 0 ? 0
                 : s.kind == 0
                     ? AP_SetGroupVisibility(window, sheetName, s.group, v, redraw, immediate)
                     : AP_SetGroupsVisibility(window, sheetName, v, elements, redraw, immediate);
      } else if (option == "viewcontextdisplay") {
        const bool on = got == 1 && std::strcmp(value, "on") == 0;
        const bool off = got == 1 && std::strcmp(value, "off") == 0;
        // The comma yields 1 once the preference is set. A list, all groups, or a word other than
        // on and off gives 0 and leaves the preference alone.
        result = s.kind == 0 && (on || off) ? (AP_SetViewContextDisplay(on ? 1 : 0), 1) : 0;
      } else if (option == "sensitivity") {
        const bool on = got == 1 && std::strcmp(value, "on") == 0;
        const bool off = got == 1 && std::strcmp(value, "off") == 0;
        result = !(on || off)  ? 0
                 : s.kind == 0 ? AP_SetHotspotActive(window, sheetName, s.groupName.c_str(), on)
                               : AP_SetHotspotsActive(window, sheetName, on, elements);
      } else if (option == "groupname") {
        result = 0;
        if (s.kind == 0 && got == 1) {
          result = AP_RenameGroup(window, s.group, value);
          // The selection has to follow the new name. In "-color red -groupname b -color blue" the
          // second pass looks the group up as b, and with the old name blue would not be applied.
          if (result)
            s.groupName = value;
          else if (UT_LastError == AP_ERR_GROUP_EXISTS)
            AP_ShowMessage(window, "Group Name already exists", kChangeTitle, kWarning);
          else if (UT_LastError == AP_ERR_GROUP_NAME_ILLEGAL)
            AP_ShowMessage(window, "Specified group name is illegal", kChangeTitle, kWarning);
        }
      }
      UT_FreeNameArray(&elements);
    }
    if (!present) break;
  }
  // The result is that of the last change only: a failed -color followed by a successful
  // -visibility gives 1.
  return any ? result : 0;
}
