#include "AP/Both/ap_window_pending.h"

#include <cstdlib>
#include <cstring>

#include "AP/Both/ap_window.h"
#include "foundation/wsys.h"
#include "model/ob_object.h"

namespace {

struct PendingState {
  int HostType = 1;
  int StartingUp = 1;
  int ScriptCapture = 0;
  int DisplayStructureView = 1;
  int MaxColors = 256;
  float ZoomInc = 2.0f;
  AP_WindowOptions DefaultWindowOptions{};
  bool optionsMade = false;
  OB_Window* target = nullptr;
};

PendingState g_pending;

}  // namespace

int AP_GetHostType(void) {
  return g_pending.HostType;
}

void AP_SetHostType(int type) {
  if (type == 0 || type == 1 || (type >= 3 && type <= 6)) g_pending.HostType = type;
}

int AP_GetStartingUp(void) {
  return g_pending.StartingUp;
}

void AP_SetStartingUp(int on) {
  g_pending.StartingUp = on;
}

int AP_GetScriptCapture(void) {
  return g_pending.ScriptCapture;
}

int AP_SetScriptCapture(int on) {
  g_pending.ScriptCapture = on != 0;
  return g_pending.ScriptCapture;
}

int AP_GetDisplayStructureView(void) {
  return g_pending.DisplayStructureView;
}

void AP_SetDisplayStructureView(int on) {
  g_pending.DisplayStructureView = on;
}

int AP_GetMaxColors(void) {
  return g_pending.MaxColors;
}

float AP_GetZoomInc(void) {
  return g_pending.ZoomInc;
}

AP_WindowOptions* AP_GetDefaultWindowOptions(void) {
  if (!g_pending.optionsMade) {
    AP_SetDefaultWindowOptions(&g_pending.DefaultWindowOptions);
    g_pending.optionsMade = true;
  }
  return &g_pending.DefaultWindowOptions;
}

int AP_GetTargetWindow(OB_Window** window, AP_WindowData** data) {
  if (window) *window = g_pending.target;
  AP_WindowData* d = AP_GetWindowData(g_pending.target);
  if (data) *data = d;
  if (!g_pending.target) return 0;
  return d && d->WindowMode != 0 ? d->WindowMode : 1;
}

void AP_SetAllTargetWindows(OB_Window* window) {
  g_pending.target = window;
}

int AP_InitApp(OB_Window*, void*) {
  return 0;
}

void AP_TermApp(void) {
  std::free(g_pending.DefaultWindowOptions.Title);
  g_pending = PendingState{};
}

void AP_FreeResourceDirs(void) {}

int AP_CloseWindow(OB_Window* window) {
  if (g_pending.target == window) g_pending.target = nullptr;
  if (!WSYS_IsWindowOpen(window)) return 0;
  WSYS_CloseWindow(window);
  OB_DeleteObject(window);
  return 1;
}

void API_DisconnectAll(void) {}

MenuBar* PLG_LoadMenuBar(const char*, int) {
  return nullptr;
}

void AP_FreeMenuBar(MenuBar*) {}

void AP_UpdateCanvasCorners(OB_Window*) {}

int AP_RedrawWindow(OB_Window*) {
  return 0;
}

void* PLG_GetCommandTable(void) {
  return nullptr;
}

struct EVT_Window {
  void* nativeWindow;
};

int EVT_CreateWindow(void* nativeWindow, EVT_Window** out) {
  if (out == nullptr) return 1;
  *out = static_cast<EVT_Window*>(std::calloc(1, sizeof(EVT_Window)));
  if (*out == nullptr) return 1;
  (*out)->nativeWindow = nativeWindow;
  return 0;
}

void EVT_DestroyWindow(EVT_Window* window) {
  std::free(window);
}

int EVT_AddHandler(EVT_Window*, unsigned, EVT_Handler, void*) {
  return 0;
}
