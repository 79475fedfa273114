// The hotspot, highlight, link and group-action commands: highlight,
// highlighthotspot, unhighlighthotspot, activatehotspot, deactivatehotspot,
// executelink, execute, export and popup; and the tip and link words
// displayusertip, eraseusertip and openurl, which hand on to the hotspot
// and link operations.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_command_support.h"
#include "app/ap_group.h"
#include "app/ap_hotspot.h"
#include "app/ap_link.h"
#include "app/ap_reply.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "commands/zx_commands.h"
#include "commands/zx_group_select.h"
#include "foundation/ut_error.h"
#include "foundation/ut_namedlist.h"
#include "foundation/ut_option.h"
#include "interact/ap_getters.h"
#include "model/ob_group.h"
#include "model/ob_lookup.h"
#include "model/ob_sheet.h"

namespace {

constexpr size_t kName = 256;

// The named list's elements (a new array, UT_FreeNameArray), or null when
// the list does not exist or is empty.
const char** ListElements(const char* name) {
  const char** elements = nullptr;
  if (UT_GetNamedListElements(name, &elements) != 0 || !elements) return nullptr;
  // An empty list has to end in null and the callers must stop on it. The operations take a null
  // array to mean all groups or hotspots, so passing it on would widen the command from nothing to
  // everything.
  if (!elements[0]) {
    UT_FreeNameArray(&elements);
    return nullptr;
  }
  return elements;
}

// Shared body of the two highlight words, with enter 1 for highlighting and 0 for undoing it. The
// option -sheet is required; there is no fallback to the target sheet. When several are given,
// -list goes before -all and -all before -hotspot.
int RunHotspotActions(const char* handler, int enter, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget(handler, nullptr, nullptr);
  if (!window) return 0;
  char sheet[kName] = "", name[kName] = "";
  if (UT_GetOption("%s", "sheet", 1, sheet, sizeof sheet, &argc, argv) != 1) return 0;
  if (UT_GetOption("%s", "list", 1, name, sizeof name, &argc, argv) == 1) {
    const char** elements = ListElements(name);
    if (!elements) return 0;
    // The results for the single hotspots are not collected, so a list that exists gives 1. The
    // other two forms return what the operation returned.
    for (const char** e = elements; *e; ++e) AP_RunHotspotActions(window, sheet, *e, enter);
    UT_FreeNameArray(&elements);
    return 1;
  }
  // With -all a null name takes the place of the hotspot name.
  if (UT_HasOption("all", 1, &argc, argv))
    return AP_RunHotspotActions(window, sheet, nullptr, enter);
  if (UT_GetOption("%s", "hotspot", 1, name, sizeof name, &argc, argv) != 1) return 0;
  return AP_RunHotspotActions(window, sheet, name, enter);
}

int SetHotspotsActive(const char* handler, int active, int argc, char** argv) {
  OB_Window* window = nullptr;
  AP_WindowData* data = nullptr;
  // The window is fetched here and not through ZX_GraphicsTarget because the modes allowed depend
  // on the direction and on the host.
  const int mode = AP_GetTargetWindow(&window, &data);
  if (!window) {
    UT_Diagnostic("[%s] ***Can't get current target window***\n", handler);
    return 0;
  }
  // Activating needs an author window unless the host is the runtime. Deactivating, and activating
  // in the runtime, accept any mode from 2 to 8.
  if (active && AP_GetHostType() != AP_HOST_RUNTIME) {
    if (mode != AP_MODE_AUTHOR) {
      UT_Diagnostic("[%s] ***Target window must be an author edit window***\n", handler);
      return 0;
    }
  } else if (mode < 2 || mode > 8) {
    UT_Diagnostic("[%s] ***Target window must be a graphics window***\n", handler);
    return 0;
  }
  char sheet[kName] = "", name[kName] = "";
  if (UT_GetOption("%s", "sheet", 1, sheet, sizeof sheet, &argc, argv) != 1) return 0;
  // Here -all is tested before -list, the reverse of RunHotspotActions, so a command that gives
  // both acts on every hotspot of the sheet.
  if (UT_HasOption("all", 1, &argc, argv))
    return AP_SetHotspotsActive(window, sheet, active, nullptr);
  if (UT_GetOption("%s", "list", 1, name, sizeof name, &argc, argv) == 1) {
    const char** elements = ListElements(name);
    if (!elements) return 0;
    const int r = AP_SetHotspotsActive(window, sheet, active, elements);
    UT_FreeNameArray(&elements);
    return r;
  }
  if (UT_GetOption("%s", "hotspot", 1, name, sizeof name, &argc, argv) != 1) return 0;
  // For a single hotspot the result is 1 whatever the operation returns, unlike the -all and -list
  // forms.
  AP_SetHotspotActive(window, sheet, name, active);
  return 1;
}

}  // namespace

int ZXCMD_Highlight(BshContext*, int argc, char** argv) {
  OB_Window* window =
      ZX_GraphicsTarget("ZXCMD_Highlight", "***Target window must be a Zerix graphics window***",
                        "***Cannot get current target window***");
  if (!window) return 0;
  OB_Sheet* sheet = ZX_OptionSheet(window, &argc, argv);
  if (!sheet) return 0;
  const char* sheetName = sheet->properties.name;
  const int redraw = UT_TakeFlag("nodisplay", 3, &argc, argv) ? 0 : 1;
  // Highlighting is done as a colour change: the special words "highlight" and "previous" go where
  // a colour name would, so the same setters serve both directions.
  const char* color = UT_TakeFlag("off", 3, &argc, argv) ? "previous" : "highlight";
  char name[kName] = "";
  if (UT_GetOption("%s", "list", 1, name, sizeof name, &argc, argv) == 1) {
    const char** elements = ListElements(name);
    if (!elements) return 0;
    const int r = AP_SetGroupsColor(window, sheetName, color, elements, redraw, 0);
    UT_FreeNameArray(&elements);
    return r;
  }
  if (UT_HasOption("all", 1, &argc, argv))
    return AP_SetGroupsColor(window, sheetName, color, nullptr, redraw, 0);
  // With flags 0 the words -selectedgroup and -targetgroup are not looked at. What remains is
  // -group, then the group of the selection, then the target group.
  OB_Group* group = ZX_SelectGroup(window, sheet, &argc, argv, 0);
  if (!group) return 0;
  return AP_SetGroupColor(window, sheetName, group, color, redraw, 0);
}

int ZXCMD_HighlightHotspot(BshContext*, int argc, char** argv) {
  return RunHotspotActions("ZXCMD_HighlightHotspot", 1, argc, argv);
}

int ZXCMD_UnHighlightHotspot(BshContext*, int argc, char** argv) {
  return RunHotspotActions("ZXCMD_UnHighlightHotspot", 0, argc, argv);
}

int ZXCMD_ActivateHotspot(BshContext*, int argc, char** argv) {
  return SetHotspotsActive("ZXCMD_ActivateHotspot", 1, argc, argv);
}

int ZXCMD_DeactivateHotspot(BshContext*, int argc, char** argv) {
  return SetHotspotsActive("ZXCMD_DeactivateHotspot", 0, argc, argv);
}

int ZXCMD_ExecuteLink(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_ExecuteLink", nullptr, nullptr);
  if (!window) return 0;
  char hotspot[kName] = "", sheet[kName] = "", link[kName] = "";
  // Both words fill the same buffer, and -object is tried only when -hotspot gives no value.
  if (UT_GetOption("%s", "hotspot", 1, hotspot, sizeof hotspot, &argc, argv) != 1 &&
      UT_GetOption("%s", "object", 1, hotspot, sizeof hotspot, &argc, argv) != 1)
    return 0;
  if (UT_GetOption("%s", "sheet", 1, sheet, sizeof sheet, &argc, argv) != 1) return 0;
  UT_GetOption("%s", "link", 1, link, sizeof link, &argc, argv);
  // The outcome of the link is not passed on: 1 says only that the window, the hotspot and the
  // sheet name were there.
  AP_ExecuteLink(window, hotspot, sheet);
  return 1;
}

int ZXCMD_Execute(BshContext*, int argc, char** argv) {
  OB_Window* window =
      ZX_GraphicsTarget("ZXCMD_Execute", "***Target window must be graphics window***", nullptr);
  if (!window) return 0;
  OB_Sheet* sheet = ZX_OptionSheet(window, &argc, argv);
  if (!sheet) return 0;
  OB_Group* group = nullptr;
  char name[kName] = "";
  if (UT_GetOption("%s", "group", 1, name, sizeof name, &argc, argv) == 1) {
    // A name that is not found leaves no group and ends in 0. The target group stands in only when
    // -group is absent, and the selection is not consulted here.
    if (OB_LookupGroup(sheet, name, &group) != 0) group = nullptr;
  } else {
    group = AP_GetTargetGroup(sheet);
  }
  char action[kName] = "";
  if (!group || UT_GetOption("%s", "extension", 1, action, sizeof action, &argc, argv) != 1)
    return 0;
  return AP_RunGroupAction(group, action);
}

int ZXCMD_Export(BshContext*, int argc, char** argv) {
  OB_Window* window =
      ZX_GraphicsTarget("ZXCMD_Export", "***Target window must be a Zerix graphics window***",
                        "***Cannot get current target window***");
  if (!window) return 0;
  // The buffers are cleared as soon as there is a graphics window, so this happens even when the
  // command then fails for want of a sheet or an event.
  AP_ClearCaptureBuffers();
  OB_Sheet* sheet = AP_GetTargetSheet(window);
  if (!sheet) return 0;
  char event[kName] = "";
  if (UT_GetOption("%s", "event", 1, event, sizeof event, &argc, argv) != 1) {
    UT_Diagnostic("[ZXCMD_Export] ***Event not specified***\n");
    AP_ShowStatusCount(window, "Event not specified", nullptr);
    return 0;
  }
  // The comparison ignores case, so "mousemove" also takes the path below, which switches the
  // export state. Any other event is sent to the host at once, with the group named or else the
  // target group.
  if (strcasecmp(event, "MouseMove") != 0) {
    char group[kName] = "";
    if (UT_GetOption("%s", "group", 1, group, sizeof group, &argc, argv) != 1) {
      OB_Group* target = AP_GetTargetGroup(sheet);
      if (!target || !target->properties.name) return 0;
      std::snprintf(group, sizeof group, "%s", target->properties.name);
    }
    return AP_SendHostEvent(window, event, group, nullptr, 0);
  }
  const int host = AP_GetHostType();
  // Outside the plugin and ActiveX hosts -on carries a name, which is stored for the export. In
  // those two hosts it is a plain flag and the stored name is left as it is.
  if (host != AP_HOST_PLUGIN && host != AP_HOST_ACTIVEX) {
    char name[kName] = "";
    if (UT_GetOption("%s", "on", 2, name, sizeof name, &argc, argv) == 1) {
      AP_SetExportActive(1);
      AP_SetExportName(name);
      return 1;
    }
  } else if (UT_TakeFlag("on", 2, &argc, argv)) {
    AP_SetExportActive(1);
    return 1;
  }
  if (UT_TakeFlag("off", 2, &argc, argv)) {
    AP_SetExportActive(0);
    AP_SetExportName(nullptr);
    return 1;
  }
  // Reached for MouseMove when neither -on nor -off took effect.
  return AP_ResetHoverExport(window);
}

int ZXCMD_Popup(BshContext*, int argc, char** argv) {
  OB_Window* window =
      ZX_GraphicsTarget("ZXCMD_Popup", "***Target window must be a graphics window***", nullptr);
  if (!window) return 0;
  OB_Sheet* sheet = ZX_OptionSheet(window, &argc, argv);
  if (!sheet) return 0;
  OB_Group* group = ZX_SelectGroup(window, sheet, &argc, argv, 1);
  if (!group || !group->properties.name) return 0;
  const std::string name = group->properties.name;
  char title[1024] = "";
  const bool titled = UT_GetOption("%s", "title", 2, title, sizeof title, &argc, argv) == 1;
  std::vector<std::string> labels, commands;
  // Each -link takes the values up to the next option word: a label and a
  // command; one with fewer ends the entries, values past the second are
  // not used.
  while (static_cast<int>(labels.size()) < 899) {
    char** values = nullptr;
    if (UT_GetOptionList("link", 1, &values, &argc, argv) != 1 || !values) break;
    // Whether the pair is complete is noted before the values are freed, so the loop can release
    // them first and then stop at an incomplete link. Entries gathered before that one are kept.
    const bool pair = values[0] && values[1];
    if (pair) {
      labels.push_back(values[0]);
      commands.push_back(values[1]);
    }
    for (char** v = values; *v; ++v) std::free(*v);
    std::free(values);
    if (!pair) break;
  }
  if (labels.empty()) return 0;
  // The pointers are collected only after both string lists have stopped growing. Adding a string
  // can move the others in memory, which would leave earlier pointers dangling.
  std::vector<const char*> l, c;
  for (size_t i = 0; i < labels.size(); ++i) {
    l.push_back(labels[i].c_str());
    c.push_back(commands[i].c_str());
  }
  return AP_PopupGroupMenu(sheet, name.c_str(), titled ? title : nullptr, l.data(), c.data(),
                           static_cast<int>(l.size()));
}

int ZXCMD_DisplayUsertip(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_DisplayUsertip", nullptr, nullptr);
  if (!window) return 0;
  char tip[1024] = "";
  if (UT_GetOption("%s", "tip", 1, tip, sizeof tip, &argc, argv) != 1) return 0;
  // Once -tip is taken, an option with a value needs at least three words, counting the command
  // itself. With fewer there can be no position, so the tip is shown as with -cursor.
  if (UT_TakeFlag("cursor", 1, &argc, argv) || argc < 3)
    return AP_DisplayUsertip(window, tip, nullptr, 1);
  float x = 0, y = 0;
  // The last argument is 0 for the -xy pair and 1 for the other forms. The separate -x and -y are
  // whole numbers, and both must be given.
  if (UT_GetOptionPair("%f", "xy", 2, &x, &y, 0, &argc, argv) == 1) {
    const UT_Point at{x, y};
    return AP_DisplayUsertip(window, tip, &at, 0);
  }
  int px = -1, py = -1;
  if (AP_TakeIntegerOption(window, &px, "x", 1, 0, 1280, &argc, argv) != 1 ||
      AP_TakeIntegerOption(window, &py, "y", 1, 0, 1280, &argc, argv) != 1)
    return 0;
  const UT_Point at{static_cast<float>(px), static_cast<float>(py)};
  return AP_DisplayUsertip(window, tip, &at, 1);
}

int ZXCMD_EraseUsertip(BshContext*, int, char**) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_EraseUsertip", nullptr, nullptr);
  if (!window) return 0;
  return AP_EraseUsertip(window);
}

// Only page addresses go to the browser, in frames named by plain words,
// whoever runs the command: the words are those a document can write. The
// browser is given the address as it was judged.
int ZXCMD_OpenUrl(BshContext*, int argc, char** argv) {
  if (argc < 2 || !argv) return 0;
  std::string url;
  const char* frame = nullptr;
  for (int i = 1; i < argc; ++i) {
    const size_t n = std::strlen(argv[i]);
    // Accepts every shortening from "-f" to "-frame". A lone "-" or a longer word such as
    // "-framed" fails the length test and becomes part of the address.
    if (n >= 2 && n <= 6 && std::strncmp(argv[i], "-frame", n) == 0) {
      // A missing or unacceptable frame name refuses the whole command and does not open the page
      // without a frame. If -frame is repeated, the last one counts.
      if (i + 1 >= argc || !AP_IsFrameName(argv[i + 1])) return 0;
      frame = argv[++i];
      continue;
    }
    // An address that arrived as several words is put together again with single spaces, so it is
    // judged as a whole and not word by word.
    if (!url.empty()) url += ' ';
    url += argv[i];
  }
  std::string judged, why;
  if (url.empty() || !AP_JudgePageLink(url.c_str(), &judged, &why)) {
    AP_RefuseLink(nullptr, "ZXCMD_OpenUrl", url.c_str(), url.empty() ? "it is empty" : why);
    return 0;
  }
  // Without a frame the count passed is 2, which hides the last two entries and their null. The
  // words point into judged and argv, so both must stay alive during the call.
  const char* words[] = {"openurl", judged.c_str(), "-frame", frame};
  return AP_HostOpenUrl(frame ? 4 : 2, const_cast<char**>(words));
}
