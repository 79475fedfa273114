/*
 * Finds what a group command acts on: a window, then a sheet in it, then a group on that sheet.
 * Each step needs the result of the one before, and the callers end their command when a step
 * gives null. Options are read through the caller's argc and argv, and no state is kept between
 * calls.
 */
#include "commands/zx_group_select.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ap_group.h"
#include "app/ap_sheet.h"
#include "app/ap_target.h"
#include "foundation/ut_error.h"
#include "foundation/ut_option.h"
#include "model/ob_group.h"
#include "model/ob_lookup.h"

OB_Window* ZX_GraphicsTarget(const char* handler, const char* notGraphics, const char* noWindow) {
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  const char* text = nullptr;
  if (!window)
    text = noWindow ? noWindow : "***Can't get current target window***";
  else if (mode < 2 || mode > 8)
    text = notGraphics ? notGraphics : "***Target window must be a graphics window***";
  if (!text) return window;
  UT_Diagnostic("[%s] %s\n", handler, text);
  return nullptr;
}

OB_Sheet* ZX_OptionSheet(OB_Window* window, int* argc, char** argv) {
  char name[256] = "";
  if (UT_GetOption("%s", "sheet", 1, name, sizeof name, argc, argv) == 1) {
    OB_Sheet* sheet = nullptr;
    return AP_FindSheet(window, name, &sheet) ? sheet : nullptr;
  }
  return AP_GetTargetSheet(window);
}

namespace {
OB_Group* SelectionGroup(OB_Window* window, OB_Sheet* sheet) {
  char* name = nullptr;
  OB_Group* group = nullptr;
  // The name "none" and an empty name both mean that there is no selected group. The string is
  // freed here on every path.
  if (AP_GetSelectionGroupName(window, &name) && name && *name && std::strcmp(name, "none") != 0)
    group = OB_FindGroup(sheet, name);
  std::free(name);
  return group;
}
}  // namespace

OB_Group* ZX_SelectGroup(OB_Window* window, OB_Sheet* sheet, int* argc, char** argv, int flags) {
  if (!sheet) return nullptr;
  char name[256] = "";
  if (UT_GetOption("%s", "group", 1, name, sizeof name, argc, argv) == 1) {
    OB_Group* group = nullptr;
    return OB_LookupGroup(sheet, name, &group) == 0 ? group : nullptr;
  }
  if (flags & 1) {
    // An explicit -selectedgroup without such a group gives null, while the default further down
    // goes on to the target group.
    if (UT_TakeFlag("selectedgroup", 13, argc, argv)) return SelectionGroup(window, sheet);
    if (UT_TakeFlag("targetgroup", 11, argc, argv)) return AP_GetTargetGroup(sheet);
  }
  if (OB_Group* group = SelectionGroup(window, sheet)) return group;
  return AP_GetTargetGroup(sheet);
}
