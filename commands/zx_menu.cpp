// The menu commands "openlibrary" and "setmenu".

#include <cstdio>

#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "commands/zx_commands.h"
#include "foundation/ut_error.h"
#include "foundation/ut_option.h"
#include "menubar/mb_menubar.h"
#include "menubar/mb_native.h"

namespace {

// Finds the target window in any mode for the commands that need one, then opens a menu bar
// library, refreshes the menus or requests a palette or toolbox.
OB_Window* AnyTarget(const char* handler) {
  OB_Window* window = nullptr;
  AP_GetTargetWindow(&window, nullptr);
  if (window == nullptr) {
    UT_Diagnostic("[%s] ***Can't get current target window***\n", handler);
  }
  return window;
}

}  // namespace

int RTCMD_OpenLibrary(BshContext*, int argc, char** argv) {
  OB_Window* window = AnyTarget("RTCMD_OpenLibrary");
  if (window == nullptr) return 0;
  char name[1024] = "";
  if (UT_GetOption("%s", "menu", 4, name, sizeof name, &argc, argv) != 1) return 0;
  return AP_OpenMenuBarLibrary(window, name);
}

int ZXCMD_SetMenu(BshContext*, int argc, char** argv) {
  // The options are tried in order and the first match ends the command; this one alone needs a
  // target window.
  if (UT_HasOption("sensitivity", 1, &argc, argv)) {
    OB_Window* window = AnyTarget("ZXCMD_SetMenu");
    if (window == nullptr) return 0;
    AP_UpdateMenus(window);
    return 1;
  }
  // The two palettes exist for host type 0 only. Elsewhere -text and -graphics are passed over,
  // and the command returns 0 unless -redline is also given.
  if (AP_GetHostType() == 0) {
    if (UT_HasOption("text", 1, &argc, argv)) {
      AP_RequestTextPalette();
      return 1;
    }
    if (UT_HasOption("graphics", 1, &argc, argv)) {
      AP_RequestGraphicsPalette();
      return 1;
    }
  }
  if (UT_HasOption("redline", 1, &argc, argv)) {
    AP_ShowRedlineToolbox();
    return 1;
  }
  return 0;
}
