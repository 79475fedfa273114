// The window commands: choosing the target window, showing, hiding,
// iconifying and toggling windows, their title, background, size, place
// and cursors.

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ap_dialogs.h"
#include "app/ap_query.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "commands/zx_commands.h"
#include "commands/zx_query_util.h"
#include "foundation/ut_option.h"
#include "interact/ap_getters.h"
#include "interact/ap_prompt.h"
#include "model/ob_window.h"

namespace {

using OneWindow = int (*)(OB_Window*);
using SeveralWindows = int (*)(const char* const*);

// -all: every window but the main one; -list: the named list's windows;
// otherwise the graphics target window.
int Visibility(const char* handler, OneWindow one, SeveralWindows several, int argc, char** argv) {
  // This test comes first, so a -list given along with -all goes unread; several is told of the
  // -all case by a null instead of an array.
  if (UT_HasOption("all", 1, &argc, argv)) return several(nullptr);
  std::vector<std::string> elements;
  std::vector<const char*> pointers;
  // The result has three cases: negative ends the command with 0 and touches no window, positive
  // hands the pointer array to several, and 0 goes on to the single target. Both vectors stay in
  // scope until several has returned, since it gets only the raw array.
  if (const int list = ZX_ListOption(&argc, argv, &elements, &pointers))
    return list < 0 ? 0 : several(pointers.data());
  OB_Window* window = ZX_GraphicsTarget(handler);
  if (!window) return 0;
  // The result of one is dropped, so a found target gives 1, while the -all and -list paths pass
  // on what several returns.
  one(window);
  return 1;
}

}  // namespace

// The five visibility commands differ only in the pair of functions they hand over: the first
// takes one window, the second an array of names or null.
int ZXCMD_ShowWindow(BshContext*, int argc, char** argv) {
  return Visibility("ZXCMD_ShowWindow", &AP_ShowWindow, &AP_ShowWindows, argc, argv);
}

int ZXCMD_HideWindow(BshContext*, int argc, char** argv) {
  return Visibility("ZXCMD_HideWindow", &AP_HideWindow, &AP_HideWindows, argc, argv);
}

int ZXCMD_IconifyWindow(BshContext*, int argc, char** argv) {
  return Visibility("ZXCMD_IconifyWindow", &AP_IconifyWindow, &AP_IconifyWindows, argc, argv);
}

int ZXCMD_UnIconifyWindow(BshContext*, int argc, char** argv) {
  return Visibility("ZXCMD_UnIconifyWindow", &AP_UnIconifyWindow, &AP_UnIconifyWindows, argc, argv);
}

int ZXCMD_ToggleWindow(BshContext*, int argc, char** argv) {
  return Visibility("ZXCMD_ToggleWindow", &AP_ToggleWindow, &AP_ToggleWindows, argc, argv);
}

int ZXCMD_TargetWindow(BshContext*, int argc, char** argv) {
  // This window is only tested for null; the one made the target is looked up by name further
  // down.
  OB_Window* reference = ZX_GraphicsTarget(nullptr);
  if (!reference) reference = AP_GetMainWindow();
  if (!reference) {
    ZX_Diagnostic("ZXCMD_TargetWindow", "***Can't get main window***\n");
    return 0;
  }
  char name[1024] = "";
  if (UT_GetOption("%s", "window", 1, name, sizeof name, &argc, argv) != 1) return 0;
  OB_Window* window = nullptr;
  // The pointer is tested as well as the status, so a look-up that reports success but leaves it
  // null also counts as not found.
  if (OB_FindWindowByName(name, &window) != 0 || !window) {
    const std::string text = std::string("*** no window with name \"") + name + "\" ***\n";
    ZX_Diagnostic("ZXCMD_TargetWindow", text.c_str());
    return 0;
  }
  return AP_SetTargetWindow(window);
}

int ZXCMD_SetWindowTitle(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_SetWindowTitle");
  if (!window) return 0;
  char title[1024] = "";
  if (UT_GetOption("%s", "title", 1, title, sizeof title, &argc, argv) != 1) return 0;
  return AP_SetWindowTitle(window, title);
}

int ZXCMD_SetBackground(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_SetBackground");
  if (!window) return 0;
  char colour[256] = "";
  if (UT_GetOption("%s", "color", 1, colour, sizeof colour, &argc, argv) != 1) return 0;
  return AP_SetBackgroundColor(window, colour);
}

int ZXCMD_ResizeWindow(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_ResizeWindow");
  if (!window) return 0;
  int width = 0, height = 0, canvas = 0;
  // The presence of canvasheight alone picks the pair of options, and the two pairs don't mix:
  // with canvasheight given, the width must come from canvaswidth, and a plain width is not read.
  if (UT_HasOption("canvasheight", 7, &argc, argv)) {
    if (!AP_GetIntegerArg(window, &height, "canvasheight", 7, 150, 2000, nullptr, nullptr, nullptr,
                          &argc, argv) ||
        !AP_GetIntegerArg(window, &width, "canvaswidth", 7, 200, 2000, nullptr, nullptr, nullptr,
                          &argc, argv))
      return 0;
    canvas = 1;
  } else if (!AP_GetIntegerArg(window, &height, "height", 1, 150, 2000, nullptr, nullptr, nullptr,
                               &argc, argv) ||
             !AP_GetIntegerArg(window, &width, "width", 1, 200, 2000, nullptr, nullptr, nullptr,
                               &argc, argv)) {
    return 0;
  }
  // Height is read first but passed second: height 600 and width 800 arrive here as 800, 600, with
  // canvas 0.
  AP_ResizeWindow(window, width, height, canvas);
  return 1;
}

int ZXCMD_MoveWindow(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_MoveWindow");
  if (!window) return 0;
  int x = 0, y = 0;
  // A missing x ends the command before y is asked for, and the window moves only once both are
  // there.
  if (!AP_GetIntegerArg(window, &x, "x", 1, 0, 1280, nullptr, nullptr, nullptr, &argc, argv) ||
      !AP_GetIntegerArg(window, &y, "y", 1, 0, 1280, nullptr, nullptr, nullptr, &argc, argv))
    return 0;
  AP_MoveWindow(window, x, y);
  return 1;
}

int ZXCMD_SetBusyCursor(BshContext*, int argc, char** argv) {
  // -1 stands for neither flag given, as 0 already means off; if both are given, on wins.
  int on = -1;
  if (UT_TakeFlag("on", 2, &argc, argv))
    on = 1;
  else if (UT_TakeFlag("off", 2, &argc, argv))
    on = 0;
  if (on < 0) return 0;
  AP_SetBusyCursor(on);
  OB_Window** windows = nullptr;
  int count = 0;
  if (OB_ListWindows(&windows, &count) != 0) return 0;
  // The windows other than the main one get cursor 0 for on and off alike.
  for (int i = 0; i < count; ++i)
    if (windows[i] != AP_GetMainWindow()) AP_SetWindowCursor(windows[i], 0);
  // Only the array is released here; the windows it points to live on.
  std::free(windows);
  return 1;
}

int ZXCMD_SetCursor(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_SetCursor");
  if (!window) return 0;
  char name[256] = "";
  if (UT_GetOption("%s", "overactivegroup", 2, name, sizeof name, &argc, argv) != 1) return 0;
  // The slot call does not take the window, so the target above is purely a precondition; any
  // nonzero result becomes 1.
  return AP_SetSlotCursor(10, name) ? 1 : 0;
}
