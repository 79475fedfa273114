// Hotspot events, group actions and user tips (see ap_hotspot.h).
#include "app/ap_hotspot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_coords.h"
#include "app/ap_execute.h"
#include "app/ap_group.h"
#include "app/ap_link.h"
#include "app/ap_records.h"
#include "app/ap_reply.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "bsh/bsh.h"
#include "foundation/host_event.h"
#include "foundation/ut_error.h"
#include "foundation/ut_string.h"
#include "foundation/wsys.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"

namespace {

// Turns pointer moves over groups into events for the host, runs the values attached to groups as
// commands or replies, and shows user tips. An action looks up its extension, makes the group the
// target, publishes the group and action names for scripts, runs the value and then puts the
// targets back. The names, the point and the nesting depth are globals, so there is one set for
// all windows. A command may delete groups or close windows, so pointers held across one are
// checked again before they are used.
std::string g_scriptGroup, g_scriptAction;
// The flags tell a missing name, for which the getters return null, from an empty one.
bool g_hasScriptGroup = false, g_hasScriptAction = false;
UT_Point g_scriptPoint{};
// Number of AP_RunGroupAction calls now running a value; 0 means that the next call is the
// outermost.
int g_actionDepth = 0;
bool g_depthReported = false;

// Runs parallel to kEventIds. AP_SendHostEvent takes the first name contained in the event's name,
// so the longer names must come first: "cursorentergroup" matches entry 0 and gives id 5, but with
// "cursorenter" ahead of it the same event would give id 0.
const char* const kEventNames[] = {
    "cursorentergroup",  "cursorexitgroup",     "button1pressgroup", "button1releasegroup",
    "button2pressgroup", "button2releasegroup", "cursorenter",       "button1release",
    "cursorexit",        "mousemove",           "button1press"};
const int kEventIds[] = {5, 6, 7, 8, 9, 10, 0, 1, 2, 3, 4};

const char* Separator() {
  const char* s = AP_GetQuerySeparator();
  return s ? s : "\n";
}

// A field of event data: a backslash goes before every backslash, "=",
// ";", line end and character of the separator in it (the plug-in's bridge
// turns line ends into ";"), so that a name or value from a drawing cannot
// start a field of its own.
std::string EventField(const char* text, const std::string& sep) {
  // For example a=b;c becomes a\=b\;c. A null text gives an empty field.
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (std::strchr("\\=;\r\n", *p) || sep.find(*p) != std::string::npos) out += '\\';
    out += *p;
  }
  return out;
}

void SetTargetGroupOf(OB_Sheet* sheet, OB_Group* group) {
  if (!sheet) return;
  // The target group is held in two places, the sheet's extra record and the application's sheet
  // data, and both must agree. When there is nothing to clear, OB_OwnSheetMore is not asked for a
  // record to write to.
  if (group || OB_SheetMoreOf(sheet)->targetGroup) {
    if (OB_SheetMore* more = OB_OwnSheetMore(sheet)) more->targetGroup = group;
  }
  if (AP_SheetData* d = AP_GetSheetData(sheet)) d->targetGroup = group;
}

// The targets a group action changes and puts back afterwards.
struct SavedTargets {
  OB_Window* window = nullptr;
  OB_Sheet* sheet = nullptr;
  // Kept as a name rather than a pointer, because the action may delete that group; RestoreTargets
  // looks it up again.
  std::string groupName;
};

// The old targets are read before AP_SetTargetWindow changes them. A group without a window fails
// before anything is touched.
bool SwitchTargets(OB_Group* group, SavedTargets* saved) {
  OB_Window* own = AP_GetGroupWindow(group);
  if (!own) return false;
  AP_GetTargetWindow(&saved->window, nullptr);
  OB_Sheet* sheet = saved->window ? AP_GetTargetSheet(saved->window) : nullptr;
  saved->sheet = sheet;
  if (OB_Group* g = AP_GetTargetGroup(sheet))
    saved->groupName = g->properties.name ? g->properties.name : "";
  AP_SetTargetWindow(own);
  if (OB_SetTargetSheet(group->sheet) != 0) return false;
  SetTargetGroupOf(group->sheet, group);
  return true;
}

void RestoreTargets(OB_Group* group, const SavedTargets& saved) {
  OB_Window* own = AP_GetGroupWindow(group);
  if (saved.window && OB_IsWindow(saved.window)) AP_SetTargetWindow(saved.window);
  // The action may have closed the window that was the target before; the group's own window then
  // takes its place.
  OB_Window* window = saved.window && OB_IsWindow(saved.window) ? saved.window : own;
  if (!window || !OB_IsWindow(window)) return;
  AP_WindowData* data = AP_GetWindowData(window);
  // The target sheet is put back only where Hosted is not set; otherwise the window keeps its
  // current sheet and only the target group below is set.
  if (!data || !data->Hosted) {
    if (saved.sheet && saved.sheet->window == window)
      OB_SetTargetSheet(saved.sheet);
    else if (!saved.sheet)
      OB_ClearTargetSheet(window);
  }
  // The sheet is asked for again, since the lines above may have changed it; the saved name is
  // looked up in that sheet, and an empty name clears its target group.
  OB_Sheet* current = AP_GetTargetSheet(window);
  SetTargetGroupOf(
      current, saved.groupName.empty() ? nullptr : OB_FindGroup(current, saved.groupName.c_str()));
}

// Runs one action value: "@" values are replies, not commands.
int RunValue(OB_Window* window, const char* text, bool eventList) {
  if (!text) return 0;
  if (text[0] == '@') {
    std::string reply = text + 1;
    const bool endsInLine = !reply.empty() && reply.back() == '\n';
    // For a single action "@ok" sends "ok", a line feed and "!0!"; text that already ends in a
    // line feed gets no second one. In an event list the mark follows directly, as "ok!0!".
    reply += eventList || endsInLine ? "!0!" : "\n!0!";
    return AP_Reply(window, reply.c_str());
  }
  return AP_ExecuteForWindowWithTrust(window, 1, text);
}

// Returns the group's own property, not a copy, so the pointer must not be used after a command
// that could delete the extension.
OB_GroupProperty* FindExtension(OB_Group* group, const char* name) {
  OB_GroupProperty* p = nullptr;
  if (group && name) OB_FindGroupProperty(group, name, &p);
  return p;
}

const char* FirstValue(const TA_Definition& d, int index = 0) {
  if (!d.hasValue) return nullptr;
  if (d.kind == TA_KIND_TEXT) return index == 0 ? d.text.value : nullptr;
  if ((d.kind == TA_KIND_ACTION || d.kind == TA_KIND_EVENT) && d.list.value) {
    // The list ends with a null and has no count, so the entries before index are tested one by
    // one: index 2 in a list of one stops at entry 1 and gives null instead of reading past the
    // end.
    for (int i = 0; i < index; ++i)
      if (!d.list.value[i]) return nullptr;
    return d.list.value[index];
  }
  return nullptr;
}

}  // namespace

// ---- script state -----------------------------------------------------------------

int AP_SetScriptGroupName(const char* name) {
  g_hasScriptGroup = name != nullptr;
  g_scriptGroup = name ? name : "";
  return 0;
}

int AP_SetScriptActionName(const char* name) {
  g_hasScriptAction = name != nullptr;
  g_scriptAction = name ? name : "";
  return 0;
}

int AP_SetScriptPoint(OB_Window* window, float x, float y) {
  // Scripts read the point in the page's user units.
  UT_Point p{x, y};
  // Without a window there is nothing to convert by, and the coordinates are kept as given.
  if (window) AP_ConvertUserPoint(window, &p, 1);
  g_scriptPoint = p;
  return 0;
}

const char* AP_GetScriptGroupName(void) {
  // The pointer leads into the global string, so a caller that keeps the name past the next
  // AP_SetScriptGroupName must copy it.
  return g_hasScriptGroup ? g_scriptGroup.c_str() : nullptr;
}

const char* AP_GetScriptActionName(void) {
  return g_hasScriptAction ? g_scriptAction.c_str() : nullptr;
}

UT_Point AP_GetScriptPoint(void) {
  return g_scriptPoint;
}

// ---- events -------------------------------------------------------------------------

int AP_FormatGroupEventData(OB_Object* object, char** header, char** extensions, int* length) {
  // The results are cleared first, so a caller can free them whatever is returned. The strings
  // come from malloc and belong to the caller.
  if (header) *header = nullptr;
  if (extensions) *extensions = nullptr;
  if (length) *length = 0;
  OB_Group* group = OB_GetObjectGroupRef(object);
  if (!group || !extensions) return 0;
  const std::string sep = Separator();
  if (header) {
    const char* type = group->properties.description;
    // An empty type is written as a space so that the first field is not empty. The group's name
    // and the sheet's name follow, then the member's name if it has one: valve, v1, s1, for
    // instance, joined by the separator.
    std::string h = type && *type ? EventField(type, sep) : " ";
    h += sep + EventField(group->properties.name, sep);
    h += sep + EventField(group->sheet ? group->sheet->properties.name : nullptr, sep);
    if (object->name && *object->name) h += sep + EventField(object->name, sep);
    *header = strdup(h.c_str());
  }
  std::string e;
  for (OB_ListLink* l = group->propertyList.head; l; l = l->next) {
    const TA_Definition& d = OB_ListRecord<OB_GroupProperty>(l)->definition;
    e += EventField(d.name, sep);
    e += "=";
    char** values = nullptr;
    // Several values of one extension are written one after the other, so "a" and "b" under the
    // name n give n=ab. Each string is freed here and the array after the loop.
    if (TA_FormatValue(&d, &values) && values)
      for (char** v = values; *v; ++v) e += EventField(*v, sep), std::free(*v);
    std::free(values);
    e += sep;
  }
  *extensions = strdup(e.c_str());
  if (length) *length = static_cast<int>(e.size());
  return *extensions ? 1 : 0;
}

int AP_SendHostEvent(OB_Window* window, const char* eventName, const void* data, const char* text,
                     int value) {
  (void)value;
  if (!eventName) return 0;
  int id = -1;
  // Stops at the first match, which is what the order of kEventNames relies on.
  for (size_t i = 0; i < sizeof kEventIds / sizeof kEventIds[0] && id < 0; ++i)
    if (std::strstr(eventName, kEventNames[i])) id = kEventIds[i];
  if (id < 0) {
    const std::string status = std::string("Event ") + eventName + " unknown";
    WSYS_SetReportAreaText(window, status.c_str());
    return 0;
  }
  if (!data) return 0;
  HostEvent event{id, const_cast<void*>(data), text, nullptr, window};
  return WSYS_PostHotspotEvent(&event);
}

namespace {
// The hover member is kept across pointer moves: it may have been deleted
// since, so it is looked for before it is read.
bool MemberInModel(OB_Group* group, const void* member) {
  // The group is confirmed to be in the model before its sheet is read. The member is only
  // compared by address with the objects in the two lists, so a pointer to a deleted object is not
  // followed.
  if (!group || !member || !OB_IsGroupInModel(group) || !group->sheet) return false;
  for (const OB_ListHead* list : {&group->sheet->objects, &group->objects})
    for (OB_ListLink* l = list->head; l; l = l->next)
      if (OB_ObjectOfLink(l) == member) return true;
  return false;
}

int SendGroupEvent(OB_Window* window, const char* name, OB_Object* object) {
  char* header = nullptr;
  char* extensions = nullptr;
  int r = 0;
  if (AP_FormatGroupEventData(object, &header, &extensions, nullptr))
    r = AP_SendHostEvent(window, name, header, extensions, 0);
  // Both strings go as soon as the event has been handed over, so a receiver cannot keep the
  // pointers.
  std::free(header);
  std::free(extensions);
  return r;
}
}  // namespace

int AP_FireHoverGroupEvent(OB_Window* window, const char* eventName) {
  auto* group = static_cast<OB_Group*>(AP_GetHoverGroup());
  auto* member = static_cast<OB_Object*>(AP_GetHoverGroupMember());
  if (!MemberInModel(group, member)) return 0;
  return SendGroupEvent(window, eventName, member);
}

// Bit 1 of the pick mode switches tracking off, bit 2 sends the enter and exit events, and bit 4
// reports the group found. The result is 1 only when bit 4 is set and the first search hit a
// group.
int AP_TrackGroupHover(OB_Window* window, const UT_Point* point, OB_Group** group) {
  if (AP_GetEventBusy() || (AP_GetGroupPickMode() & 1) || !window || !point) return 0;
  const int pickMode = AP_GetGroupPickMode();
  OB_Object* hit = nullptr;
  OB_FindGroupAtPoint(window, point, &hit, 1);
  OB_Group* picked = OB_GetObjectGroupRef(hit);
  if (pickMode & 2) {
    OB_Group* candidate = picked;
    OB_Object* candidateObject = hit;
    if (!picked) {
      if (group) *group = nullptr;
      OB_Object* other = nullptr;
      // This second search serves the events alone: its hit can become the hover group, but picked
      // stays null and the call still returns 0.
      OB_FindGroupAtPoint(window, point, &other, 0);
      candidate = OB_GetObjectGroupRef(other);
      candidateObject = other;
    }
    auto* hover = static_cast<OB_Group*>(AP_GetHoverGroup());
    if (candidate) {
      // Going from group P to group Q sends the exit of P, then the entry of Q, and stores Q. A
      // move inside Q sends nothing.
      if (candidate != hover) {
        // The old group's exit comes first, and only while it still exists.
        if (MemberInModel(hover, AP_GetHoverGroupMember()))
          SendGroupEvent(window, "cursorexitgroup",
                         static_cast<OB_Object*>(AP_GetHoverGroupMember()));
        SendGroupEvent(window, "cursorentergroup", candidateObject);
        AP_SetHoverGroup(candidate);
      }
      // The member is renewed even inside the same group, so that a later exit or button event
      // carries the name of the object last under the pointer.
      if (AP_GetHoverGroupMember() != candidateObject) AP_SetHoverGroupMember(candidateObject);
    } else if (hover) {
      if (MemberInModel(hover, AP_GetHoverGroupMember()))
        SendGroupEvent(window, "cursorexitgroup",
                       static_cast<OB_Object*>(AP_GetHoverGroupMember()));
      // Group and member are cleared together because MemberInModel judges them as a pair.
      AP_SetHoverGroup(nullptr);
      AP_SetHoverGroupMember(nullptr);
    }
  }
  if ((pickMode & 4) && picked) {
    if (group) *group = picked;
    return 1;
  }
  return 0;
}

int AP_ResetHoverExport(OB_Window* window) {
  AP_SetExportActive(1);
  AP_SetExportName("cursor");
  // AP_TrackGroupHover returns at once while the busy flag is set, so clearing it lets hovering be
  // followed again.
  AP_SetEventBusy(0);
  WSYS_ResetHotspotHover(window);
  AP_SetExportActive(0);
  return 1;
}

// ---- actions -----------------------------------------------------------------------

int AP_FindGroupExtension(OB_Group* group, const char* name, TA_Definition** definition) {
  // Hands out a copy that the caller frees with TA_FreeDefinition, so it outlives changes to the
  // group.
  if (definition) *definition = nullptr;
  OB_GroupProperty* p = FindExtension(group, name);
  if (!p || !definition) return 0;
  return OB_GetGroupPropertyDefinition(p, definition, TA_MASK_ALL) == 0 && *definition ? 1 : 0;
}

int AP_GetActionListValues(OB_Group* group, const TA_Definition* definition, char*** names,
                           char**** values, int* count) {
  if (names) *names = nullptr;
  if (values) *values = nullptr;
  if (count) *count = 0;
  if (!group || !definition || !names || !values || !count || definition->kind != TA_KIND_EVENT ||
      !definition->hasValue || !definition->list.value)
    return 0;
  // Names the group does not have are left out, so positions can differ from the event's list: a,
  // b, c without b gives a, c and a count of 2.
  std::vector<OB_GroupProperty*> listed;
  for (char** v = definition->list.value; *v; ++v)
    if (OB_GroupProperty* p = FindExtension(group, *v)) listed.push_back(p);
  *names = static_cast<char**>(std::calloc(listed.size() + 1, sizeof(char*)));
  *values = static_cast<char***>(std::calloc(listed.size() + 1, sizeof(char**)));
  // One of the two may have been allocated; free accepts the null of the other.
  if (!*names || !*values) {
    std::free(*names);
    std::free(*values);
    *names = nullptr;
    *values = nullptr;
    return 0;
  }
  for (size_t i = 0; i < listed.size(); ++i) {
    (*names)[i] = strdup(listed[i]->definition.name);
    TA_FormatValue(&listed[i]->definition, &(*values)[i]);
  }
  *count = static_cast<int>(listed.size());
  return 1;
}

int AP_RunGroupAction(OB_Group* group, const char* actionName) {
  if (!group || !actionName || !OB_IsGroupInModel(group)) return 0;
  // An extension with the "@ZX_" prefix takes precedence over the plain name.
  OB_GroupProperty* p = FindExtension(group, (std::string("@ZX_") + actionName).c_str());
  if (!p) p = FindExtension(group, actionName);
  if (!p || (p->definition.kind != TA_KIND_ACTION && p->definition.kind != TA_KIND_EVENT)) return 0;
  if (g_actionDepth >= AP_GROUP_ACTION_DEPTH_MAX) {
    // Said once per event: a fan of actions reaches the depth many times.
    if (g_depthReported) return 0;
    g_depthReported = true;
    UT_Diagnostic("[AP_RunGroupAction] ***Group actions nested deeper than %d, \"%s\" not run***\n",
                  AP_GROUP_ACTION_DEPTH_MAX, actionName);
    return 0;
  }
  // The outermost action of an event sets the budget of commands that it
  // and every action it starts may run; a spent budget runs nothing more.
  const bool outermost = g_actionDepth == 0;
  // Nested calls skip this, so they share what is left of the budget instead of starting a new
  // one.
  if (outermost) {
    BSH_SetStepBudget(AP_GROUP_ACTION_BUDGET);
    g_depthReported = false;
  } else if (BSH_StepBudgetSpent())
    return 0;
  SavedTargets saved;
  if (!SwitchTargets(group, &saved)) {
    // The budget was set just above, so it is taken off again on this way out; the depth has not
    // been raised yet.
    if (outermost) BSH_SetStepBudget(0);
    return 0;
  }
  ++g_actionDepth;
  OB_Window* window = AP_GetGroupWindow(group);
  AP_SetScriptGroupName(group->properties.name);
  // A copy: the action may change or delete the group's extensions.
  TA_Definition* d = nullptr;
  OB_GetGroupPropertyDefinition(p, &d, TA_MASK_ALL);
  if (d && d->kind == TA_KIND_EVENT && d->hasValue && d->list.value) {
    // Each value may delete the group, so it is looked for again before the next one. The list
    // itself belongs to the copy d and stays valid.
    for (char** v = d->list.value; *v && OB_IsGroupInModel(group); ++v) {
      TA_Definition* listed = nullptr;
      // An entry that names no extension of the group is skipped and the rest still run.
      if (!AP_FindGroupExtension(group, *v, &listed)) continue;
      AP_SetScriptActionName(listed->name);
      if (const char* value = FirstValue(*listed)) RunValue(window, value, true);
      TA_FreeDefinition(listed, TA_MASK_ALL, 1);
    }
  } else if (d) {
    AP_SetScriptActionName(actionName);
    if (std::strcmp(actionName, "linkuri") == 0) {
      const char* link = FirstValue(*d, 0);
      // For "linkuri" entry 0 is the link and entry 2 the frame; a missing or empty frame is
      // passed on as null.
      const char* frame = link ? FirstValue(*d, 2) : nullptr;
      if (link && AP_FollowLink(window, link, 0, frame && *frame ? frame : nullptr, 0))
        AP_RedrawWindow(window, 0, nullptr, nullptr, 1);
    } else if (const char* value = FirstValue(*d)) {
      RunValue(window, value, false);
    }
  }
  if (d) TA_FreeDefinition(d, TA_MASK_ALL, 1);
  --g_actionDepth;
  if (outermost) {
    // The budget has to be asked before it is set to 0, or the overrun would go unreported.
    if (BSH_StepBudgetSpent()) {
      UT_Diagnostic(
          "[AP_RunGroupAction] ***Group actions of one event ran past %d commands: the "
          "rest was dropped***\n",
          AP_GROUP_ACTION_BUDGET);
    }
    BSH_SetStepBudget(0);
  }
  // RestoreTargets reads the group, so once the group is gone only the target window is put back.
  if (OB_IsGroupInModel(group))
    RestoreTargets(group, saved);
  else if (saved.window && OB_IsWindow(saved.window))
    AP_SetTargetWindow(saved.window);
  AP_SetScriptGroupName(nullptr);
  AP_SetScriptActionName(nullptr);
  // Tells that the action was started, not that its command succeeded.
  return 1;
}

int AP_RunHoverAction(OB_Group* group, int entering) {
  // The "hover" extension only switches the effect on; its value is not read.
  if (!group || !OB_IsGroupInModel(group) || !FindExtension(group, "hover")) return 0;
  SavedTargets saved;
  if (!SwitchTargets(group, &saved)) return 0;
  AP_SetScriptGroupName(group->properties.name);
  AP_SetScriptActionName("hover");
  // The arguments name no group, which is why SwitchTargets makes this one the target first.
  // Entering asks for the color "hover", leaving for "previous".
  const char* argv[] = {"changegroup", "-color", entering ? "hover" : "previous"};
  AP_ExecuteArgv(AP_GetCommandContext(), 1, 3, argv);
  if (OB_IsGroupInModel(group)) RestoreTargets(group, saved);
  AP_SetScriptGroupName(nullptr);
  AP_SetScriptActionName(nullptr);
  return 1;
}

// With a group, the result tells whether it has a "linkuri" extension, whether or not its name was
// shown. Without one the text is cleared.
int AP_ShowGroupLinkStatus(OB_Window* window, OB_Group* group) {
  if (!group) {
    WSYS_SetReportAreaText(window, "");
    return 1;
  }
  if (AP_GetBrowseName() && group->properties.name)
    WSYS_SetReportAreaText(window, group->properties.name);
  // The host's display of the hovered group's link is empty in this host.
  return FindExtension(group, "linkuri") ? 1 : 0;
}

int AP_RunHotspotActions(OB_Window* window, const char* sheetName, const char* groupName,
                         int enter) {
  OB_Sheet* sheet = AP_GroupSheet(window, sheetName);
  if (!sheet) return 0;
  const char* action = enter ? "enteraction" : "exitaction";
  if (groupName) {
    OB_Group* g = OB_FindGroup(sheet, groupName);
    if (!g) return 0;
    // The result is dropped: 1 means that the group was found, even if it has no such action.
    AP_RunGroupAction(g, action);
    return 1;
  }
  // The groups are collected before any action runs, because an action may add or delete groups
  // and change the list being walked. AP_RunGroupAction checks that each is still in the model.
  std::vector<OB_Group*> all;
  for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next)
    all.push_back(OB_ListRecord<OB_Group>(l));
  // When no other action is running, each of these calls is an outermost one and gets a full
  // budget of its own.
  for (OB_Group* g : all) AP_RunGroupAction(g, action);
  return 1;
}

// ---- user tips ---------------------------------------------------------------------

int AP_DisplayUsertip(OB_Window* window, const char* text, const UT_Point* point, int pointMode) {
  if (!window || !text) return 0;
  UT_Point at{};
  // With pointMode 0 the point is used as it stands, otherwise it is converted from device
  // coordinates, and without a point the cursor's position serves. A failed conversion returns
  // before the tip on show is erased.
  if (point && pointMode == 0) {
    at = *point;
  } else if (point) {
    if (OB_DeviceToWindowPoint(window, &at, point) != 0) return 0;
  } else {
    UT_IPoint pixel{};
    WSYS_GetCursorPosition(window, 1, &at, &pixel);
  }
  std::string shown = text;
  OB_Sheet* sheet = AP_GetTargetSheet(window);
  if (OB_Group* group = AP_GetTargetGroup(sheet)) {
    UT_WChar* wide = nullptr;
    if (UT_ToWide(&wide, text) && wide) {
      // Each pass replaces one reference; values that hold references of
      // their own cannot make it go on for ever.
      for (int pass = 0; pass < 16; ++pass) {
        uint16_t* replaced = nullptr;
        // Built anew on each pass, because wide is replaced by the result of the pass before. A
        // text with two references whose values hold none takes two passes, and the third finds
        // nothing and ends the loop.
        OB_PropertyReference r{wide, group, nullptr, &replaced};
        if (OB_ReplacePropertyReference(&r) != 0 || !replaced) break;
        std::free(wide);
        wide = replaced;
      }
      char* narrow = nullptr;
      // If the conversion back fails, the text as it was passed in is shown.
      if (UT_FromWide(&narrow, wide) && narrow) shown = narrow;
      std::free(narrow);
    }
    std::free(wide);
  }
  // The old tip is removed before the new one is drawn, even if both have the same text.
  WSYS_EraseUsertip(window);
  WSYS_DisplayUsertip(window, &at, shown.c_str());
  return 1;
}

int AP_EraseUsertip(OB_Window* window) {
  return WSYS_EraseUsertip(window);
}
