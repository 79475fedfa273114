// The view and magnifier commands: "zoom", "pan", "setdisplay",
// "transformview", "rotatewindow", "displaywindow", "boxvis",
// "setmagnifier" and "magnify" / "openmagnifier".

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ap_api.h"
#include "app/ap_close.h"
#include "app/ap_dialogs.h"
#include "app/ap_event.h"
#include "app/ap_magnifier.h"
#include "app/ap_query.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "commands/zx_commands.h"
#include "foundation/ut_error.h"
#include "foundation/ut_option.h"
#include "foundation/wsys.h"
#include "interact/ap_constrain.h"
#include "interact/ap_getters.h"
#include "interact/ap_keys.h"
#include "interact/ap_prompt.h"
#include "interact/ap_prompt_loop.h"
#include "interact/ap_rubber.h"
#include "interact/ap_snap.h"
#include "model/ob_window.h"

namespace {

// The target window when it is a graphics window (modes 2 to 8).
OB_Window* GraphicsTarget(const char* handler) {
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  if (window == nullptr || mode < 2 || mode > 8) {
    UT_Diagnostic("[%s] ***Can't get current target window***\n", handler);
    return nullptr;
  }
  return window;
}

}  // namespace

namespace {

// A command run while a prompt waited may have closed the window.
bool WindowLives(OB_Window* window) {
  return OB_IsWindow(window) && AP_GetWindowData(window) != nullptr;
}

// The box form: two corners from "-xy" options or the box prompt, in
// window coordinates. 1 when the view took the box.
int ZoomToPromptedBox(OB_Window* window, int* argc, char** argv) {
  PromptContext* c = AP_GetPromptContext(window);
  UT_Point box[3] = {};
  if (c == nullptr || !AP_SetupPrompt(c, 24, box, nullptr) || !AP_GetPointArgs(window, argc, argv) ||
      !WindowLives(window) || c->PointCount != 2)
    return 0;
  return AP_ZoomToBox(window, std::min(box[0].x, box[1].x), std::min(box[0].y, box[1].y),
                      std::max(box[0].x, box[1].x), std::max(box[0].y, box[1].y), 1, 1, 1);
}

// One drag of the view by the pan prompt, ended whether or not it took;
// -1 when the window closed meanwhile.
int DragPan(OB_Window* window, int* argc, char** argv) {
  PromptContext* c = AP_GetPromptContext(window);
  UT_Point points[3] = {};
  int ok = 0;
  if (c != nullptr && AP_SetupPrompt(c, 41, points, nullptr)) ok = AP_GetPointArgs(window, argc, argv);
  if (!WindowLives(window)) return -1;
  WSYS_DragScroll(window, 0, 0, 1);
  return ok;
}

}  // namespace

namespace {
// The viewport name of the last zoom to a named view, for the whole process.
char g_viewport[256] = "";
}  // namespace

// The first option found decides; without one the box form.
int ZXCMD_Zoom(BshContext*, int argc, char** argv) {
  OB_Window* window = GraphicsTarget("ZXCMD_Zoom");
  if (window == nullptr) return 0;
  if (UT_HasOption("fit", 1, &argc, argv)) {
    AP_ZoomToFit(window, UT_HasOption("exact", 5, &argc, argv));
  } else if (UT_HasOption("page", 1, &argc, argv)) {
    AP_ZoomToPage(window);
  } else if (UT_HasOption("increment", 3, &argc, argv)) {
    // A value out of range, not a number or missing is refused with its
    // message box, naming the option and its range, and changes nothing.
    float value = 0;
    const int got = AP_TakeScalarOption(window, &value, "increment", 3, 1.01f, 2.0f, 1, &argc, argv);
    if (got == 1)
      AP_ChangeZoomIncrement(window, &value);
    else if (got == 0)
      AP_ChangeZoomIncrement(window, nullptr);
  } else if (UT_HasOption("in", 1, &argc, argv)) {
    AP_ZoomStep(window, 0);
  } else if (UT_HasOption("out", 1, &argc, argv)) {
    AP_ZoomStep(window, 1);
  } else if (UT_HasOption("selected", 1, &argc, argv)) {
    AP_ZoomToSelection(window);
  } else if (UT_HasOption("group", 5, &argc, argv)) {
    char sheet[256] = "", group[256] = "";
    const bool haveSheet = UT_GetOption("%s", "sheet", 5, sheet, sizeof sheet, &argc, argv) == 1;
    const bool haveGroup = UT_GetOption("%s", "group", 5, group, sizeof group, &argc, argv) == 1;
    const char* names[2] = {group, nullptr};
    AP_ZoomToGroups(window, haveSheet ? sheet : nullptr, haveGroup ? names : nullptr, 1);
  } else if (UT_HasOption("sheet", 5, &argc, argv)) {
    char name[256] = "";
    const int got = UT_GetOption("%s", "sheet", 5, name, sizeof name, &argc, argv);
    AP_ZoomToSheet(window, got == 1 ? name : nullptr);
  } else if (UT_HasOption("viewport", 1, &argc, argv)) {
    // Without a name the user is asked, offered the name of the last time.
    if (AP_GetStringArg(window, g_viewport, sizeof g_viewport, "viewport", 1, "Viewport",
                        "Specify Viewport", nullptr, &argc, argv) == 1)
      AP_ZoomToNamedView(window, g_viewport);
  } else {
    ZoomToPromptedBox(window, &argc, argv);
  }
  return 1;
}

// A step form moves the view by a fraction of its width; without a step the
// view is dragged, again and again while an interactive bracket is open
// for a menu-driven run and no API request waits.
int ZXCMD_Pan(BshContext*, int argc, char** argv) {
  OB_Window* window = GraphicsTarget("ZXCMD_Pan");
  if (window == nullptr) return 0;
  // A refused step scrolls nothing: the command fails with the range message.
  float increment = 0.5f;
  if (AP_TakeScalarOption(window, &increment, "increment", 3, 0.01f, 1.0f, 1, &argc, argv) == -1) return 0;
  const float h = (UT_TakeFlag("left", 1, &argc, argv) ? increment : 0) -
                  (UT_TakeFlag("right", 1, &argc, argv) ? increment : 0);
  const float v = (UT_TakeFlag("up", 1, &argc, argv) ? increment : 0) -
                  (UT_TakeFlag("down", 1, &argc, argv) ? increment : 0);
  const bool noLoop = UT_TakeFlag("noloop", 3, &argc, argv) != 0;
  if (h != 0 || v != 0) {
    WSYS_ScrollView(window, static_cast<int>(h * 100), static_cast<int>(v * 100));
    return 1;
  }
  const int host = AP_GetHostType();
  const bool bracket = host != 3 && host != 4 && !noLoop;
  if (bracket) AP_SetInteractiveCommand(window, 1);
  int drag = DragPan(window, &argc, argv);
  const int result = drag == 1 ? 1 : 0;
  while (drag == 1 && bracket && AP_GetTargetMode() == 4 && !AP_InputPending()) drag = DragPan(window, &argc, argv);
  if (bracket && drag != -1) AP_SetInteractiveCommand(window, 0);
  return result;
}

int ZXCMD_DisplayWindow(BshContext*, int, char**) {
  OB_Window* window = GraphicsTarget("ZXCMD_DisplayWindow");
  if (window == nullptr) return 0;
  AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
  return 1;
}

// Each option counts only with a value after it; values out of range are
// refused (x and y then become -1, the default place).
int ZXCMD_SetMagnifier(BshContext*, int argc, char** argv) {
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  if (window == nullptr || mode < 2 || mode > 8) window = AP_GetMainWindow();
  if (window == nullptr) {
    UT_Diagnostic("[ZXCMD_SetMagnifier] ***Can't get main window***\n");
    return 0;
  }
  int value = 0;
  if (AP_TakeIntegerOption(window, &value, "width", 1, 50, 1000, &argc, argv) == 1 && value > 0)
    AP_SetMagnifierWidth(value);
  if (AP_TakeIntegerOption(window, &value, "height", 1, 50, 1000, &argc, argv) == 1 && value > 0)
    AP_SetMagnifierHeight(value);
  int got = AP_TakeIntegerOption(window, &value, "x", 1, 0, 1280, &argc, argv);
  if (got != 0) AP_SetMagnifierX(got == 1 ? value : -1);
  got = AP_TakeIntegerOption(window, &value, "y", 1, 0, 1280, &argc, argv);
  if (got != 0) AP_SetMagnifierY(got == 1 ? value : -1);
  if (AP_TakeIntegerOption(window, &value, "maxmeg", 3, 1, 32, &argc, argv) == 1) AP_SetMagnifierMaxMeg(value);
  float factor = 0;
  if (AP_TakeScalarOption(window, &factor, "magnification", 3, 1, 20, 1, &argc, argv) == 1 && factor > 0)
    AP_SetMagnification(factor);
  char type[256] = "";
  if (UT_GetOption("%s", "type", 1, type, sizeof type, &argc, argv) == 1)
    AP_SetMagnifierType(std::strcmp(type, "raster") == 0 ? 1 : 0);
  return 1;
}

// Each value given is passed; the others keep the view's.
int ZXCMD_SetDisplay(BshContext*, int argc, char** argv) {
  OB_Window* window = GraphicsTarget("ZXCMD_SetDisplay");
  if (window == nullptr) return 0;
  float width = 0, x = 0, y = 0;
  const bool w = AP_GetScalarArg(window, &width, "zoomwidth", 1, 0.001f, 500000.0f, nullptr,
                                 nullptr, nullptr, 0, &argc, argv) == 1;
  const bool cx = AP_GetScalarArg(window, &x, "xcenter", 1, -500000.0f, 500000.0f, nullptr, nullptr,
                                  nullptr, 2, &argc, argv) == 1;
  const bool cy = AP_GetScalarArg(window, &y, "ycenter", 1, -500000.0f, 500000.0f, nullptr, nullptr,
                                  nullptr, 3, &argc, argv) == 1;
  AP_SetView(window, w ? &width : nullptr, cx ? &x : nullptr, cy ? &y : nullptr);
  AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
  return 1;
}

int ZXCMD_TransformView(BshContext*, int argc, char** argv) {
  OB_Window* window = GraphicsTarget("ZXCMD_TransformView");
  if (window == nullptr) return 0;
  const bool dialog =
      argc <= 1 || UT_HasOption("dialog", 1, &argc, argv) || UT_HasOption("menu", 1, &argc, argv);
  if (dialog) return AP_GetHostType() == 0 ? AP_RefreshViewTables(window) : 0;
  char name[256] = "";
  if (UT_GetOption("%s", "view", 1, name, sizeof name, &argc, argv) != 1) return 0;
  float scale = 0, x = 0, y = 0;
  const bool s = AP_GetScalarArg(window, &scale, "scale", 2, 0.001f, 1000.0f, nullptr, nullptr,
                                 nullptr, 1, &argc, argv) == 1;
  const bool ox = AP_GetScalarArg(window, &x, "xoffset", 1, -500000.0f, 500000.0f, nullptr, nullptr,
                                  nullptr, 0, &argc, argv) == 1;
  const bool oy = AP_GetScalarArg(window, &y, "yoffset", 1, -500000.0f, 500000.0f, nullptr, nullptr,
                                  nullptr, 0, &argc, argv) == 1;
  AP_ViewTransform t{0, s ? &scale : nullptr, ox ? &x : nullptr, oy ? &y : nullptr};
  return AP_TransformView(window, name, &t);
}

int ZXCMD_RotateWindow(BshContext*, int argc, char** argv) {
  OB_Window* window = GraphicsTarget("ZXCMD_RotateWindow");
  if (window == nullptr) return 0;
  float angle = 0;
  if (AP_GetScalarArg(window, &angle, "angle", 1, -360.0f, 360.0f, "Angle", "View Angle",
                      "ROTATE_WINDOW", 1, &argc, argv) != 1)
    return 0;
  return AP_RotateWindow(window, angle);
}

int ZXCMD_BoxVis(BshContext*, int, char**) {
  OB_Window* window = GraphicsTarget("ZXCMD_BoxVis");
  if (window == nullptr) return 0;
  return AP_ToggleBoxDisplay(window);
}

namespace {

// The magnifier prompt's points: the prompt may outlive the command that
// started it (it runs on without a loop in the plug-in), and one magnifier
// at most is open in the process.
UT_Point g_magnifierPoints[2];

// The magnifier prompt still runs when it has not ended its session: it was
// left installed to follow the pointer without a loop of its own.
bool MagnifierPromptRunning(OB_Window* window) {
  PromptContext* prompt = AP_GetPromptContext(window);
  return prompt != nullptr && prompt->ToolMode == 6;
}

// A value counts only when one follows the option; a refused one is -1.
int Geometry(OB_Window* window, const char* option, int min, int max, int* argc, char** argv) {
  int value = -1;
  return AP_GetIntegerArg(window, &value, option, 1, min, max, nullptr, nullptr, nullptr, argc,
                          argv) == 1
             ? value
             : -1;
}

}  // namespace

// Opens the magnifier and runs its prompt; whatever happens the command is
// done (1). The magnifier is closed afterwards only when its prompt has
// ended: a prompt that goes on following the pointer (the plug-in's) keeps
// it open until a click or its close button.
int ZXCMD_OpenMagnifier(BshContext*, int argc, char** argv) {
  OB_Window* window = GraphicsTarget("ZXCMD_OpenMagnifier");
  if (window == nullptr) return 0;
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) return 1;
  if (AP_IsMagnifierOpen()) {
    AP_ShowMessage(window, "Magnifier in use", "Magnify", 2);
    return 1;
  }
  WSYS_MagnifierSpec geometry{};
  geometry.width = Geometry(window, "width", 50, 1000, &argc, argv);
  geometry.height = Geometry(window, "height", 50, 1000, &argc, argv);
  geometry.x = Geometry(window, "x", 0, 1280, &argc, argv);
  geometry.y = Geometry(window, "y", 0, 1280, &argc, argv);
  WSYS_MagnifierSpec* placement = nullptr;
  if (AP_OpenMagnifier(window, &geometry) && WSYS_NewMagnifierSpec(window, 3, 3, &placement) &&
      placement != nullptr) {
    std::free(data->MagnifierSpec);
    data->MagnifierSpec = placement;
    AP_UpdateMenus(nullptr);
    AP_SetWindowCursor(window, 7);
    AP_BeginMagnifier(window, data->MagnifierBufferScale);
    if (PromptContext* prompt = AP_GetPromptContext(window)) {
      g_magnifierPoints[0] = g_magnifierPoints[1] = UT_Point{0, 0};
      if (AP_SetupPrompt(prompt, 23, g_magnifierPoints, nullptr)) {
        EVT_SetInterruptible(1);
        AP_RunPrompt(window);
        if (EVT_GetInterruptible()) EVT_SetInterruptible(0);
      }
    }
    if (MagnifierPromptRunning(window)) return 1;
  }
  AP_CloseMagnifier(window, placement, 0);
  return 1;
}
