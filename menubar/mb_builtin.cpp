/*
 * Picks a menu-bar file and a built-in text by window kind and host type and turns one of them
 * into the bar. The built-in text is parsed first, so a bar is ready to fall back on before the
 * file is tried; a good file replaces it, an empty file removes it and a broken one leaves it in
 * place. The finished bar then gets its Help menu condition. Error lines pass from the parser's
 * list to the kept list after a failed parse.
 */
#include "menubar/mb_builtin.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_command_support.h"
#include "app/ap_dialogs.h"
#include "app/ap_resource.h"
#include "app/ap_state.h"
#include "foundation/wsys.h"
#include "menubar/mb_menubar.h"
#include "menubar/mb_menutexts.h"

namespace {

// Null parts mean that the kind has no menu bar; a null second means that one file name is
// searched.
struct Choice {
  const MenuTextPart* parts = nullptr;
  int count = 0;
  const char* first = nullptr;
  const char* second = nullptr;
};

Choice ChoiceFor(int kind, int hostType) {
  Choice c;
  if (kind == PLG_MENUBAR_RUNTIME) {
    c = {kRuntimeText, kRuntimeTextParts, "runtime.men", "runtime_mbar"};
  } else if (kind == PLG_MENUBAR_REDLINE) {
    if (hostType == 3 || hostType == 4)
      c = {kPluginText, kPluginTextParts, "browser.men", "runtredl.men"};
    else
      c = {kRedlineText, kRedlineTextParts, "runtredl.men", nullptr};
  }
  return c;
}

// Keeps the error lines as the last menu-bar errors and clears the list.
void KeepErrors() {
  const char* const* list = AP_GetMenuBarErrorList();
  int count = AP_MenuBarErrorCount();
  AP_KeepMenuBarErrors(list, count);
  AP_ClearMenuBarErrorList();
}

// The generated Help menu is enabled only while the magnifier is closed.
void GuardHelpMenu(MenuBar* bar) {
  if (bar == nullptr || bar->helpMenu == nullptr) return;
  MenuCondition* test = MB_MakeCondition(MB_COND_LEAF, MB_MagnifierIsOpen, nullptr, nullptr);
  MenuCondition* guard = MB_MakeCondition(MB_COND_NOT, nullptr, test, nullptr);
  // Making the NOT node fails when the leaf is null too, so this one check covers both; the old
  // condition is dropped only once the new one exists.
  if (guard == nullptr) {
    MB_FreeCondition(test);
    return;
  }
  MB_FreeCondition(bar->helpMenu->condition);
  bar->helpMenu->condition = guard;
}

}  // namespace

char* PLG_BuiltInMenuText(int kind, int hostType) {
  Choice c = ChoiceFor(kind, hostType);
  if (c.parts == nullptr) return nullptr;
  std::string text;
  for (int p = 0; p < c.count; ++p) {
    for (int i = 0; i < c.parts[p].count; ++i) {
      text += c.parts[p].lines[i];
      text += '\n';
    }
  }
  return strdup(text.c_str());
}

MenuBar* PLG_LoadMenuBar(int kind, const char* file) {
  int hostType = AP_GetHostType();
  Choice c = ChoiceFor(kind, hostType);
  if (c.parts == nullptr) return nullptr;
  char* text = PLG_BuiltInMenuText(kind, hostType);
  if (text == nullptr) return nullptr;
  MenuBar* builtIn = AP_ParseMenuBarFromString(text, std::strlen(text), nullptr);
  std::free(text);
  if (builtIn == nullptr) KeepErrors();

  std::string path;
  if (file != nullptr && file[0] != '\0') {
    path = file;
  } else {
    int resourceKind = hostType == 4 ? AP_RESOURCE_INSTALL : AP_RESOURCE_RUNTIME;
    char found[AP_RESOURCE_PATH_SIZE];
    // A return of 0 means found; the second name is tried only when the first is nowhere.
    if (AP_ResolveResourcePath(c.first, resourceKind, found, sizeof found) == 0) {
      path = found;
    } else if (c.second != nullptr &&
               AP_ResolveResourcePath(c.second, resourceKind, found, sizeof found) == 0) {
      path = found;
      if (hostType == 1) {
        std::string warning = std::string("Still using ") + c.second +
                              " which is obsolete.  The new filename is " + c.first + ".";
        WSYS_MessageBox(nullptr, warning.c_str(), "Menu bar file", 0);
      }
    }
  }

  MenuBar* result = builtIn;
  if (!path.empty()) {
    // Starts at 1 so that a null bar counts as an empty file only when the parser sets 0.
    int status = 1;
    MenuBar* parsed = AP_ParseMenuBar(path.c_str(), nullptr, &status);
    if (parsed != nullptr) {
      AP_FreeMenuBar(builtIn);
      result = parsed;
    } else if (status == 0) {
      // A file of zero length (or one that cannot be examined): no menu
      // bar at all.
      AP_FreeMenuBar(builtIn);
      result = nullptr;
    } else {
      // Shows the lines before KeepErrors, which empties the list they come from.
      if (hostType == 3 || hostType == 4)
        AP_ShowMessageLines(nullptr, AP_GetMenuBarErrorList(),
                            "Pictora: Parse Menubar Configuration Errors", 2);
      KeepErrors();
    }
  }
  GuardHelpMenu(result);
  return result;
}
