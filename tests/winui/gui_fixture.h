// The application started with its graphical side in the plug-in host, and
// windows handed over as the host program makes them: a top-level window
// with a child that becomes the hosted window.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "AP/Both/ap_window.h"
#include "AP/Both/ap_window_pending.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_window.h"
#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"
#include "winui/wui_host.h"

namespace guitest {

inline const char* HostClass() {
  static const char* name = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    // No class background: erasing leaves the pixels to the drawing, as the
    // plug-in's window procedure does.
    wc.lpszClassName = "gui test host";
    RegisterClassA(&wc);
    return "gui test host";
  }();
  return name;
}

// Start-up of the plug-in host: the main window bound to the desktop
// window, then the graphical start-up.
inline OB_Window* StartUp() {
  if (OB_CreateApplication(15, 0) != 0) return nullptr;
  OB_Window* main = nullptr;
  if (OB_CreateWindow(&main) != 0) return nullptr;
  HWND desktop = GetDesktopWindow();
  WUI_SetInstanceHandle(nullptr);
  WUI_SetParentWindow(desktop);
  WUI_SetWindowModel(desktop, main);
  AP_SetHostType(3);
  AP_SetStartingUp(1);
  WUI_StartGui(nullptr, desktop);
  AP_SetAllTargetWindows(main);
  AP_SetStartingUp(0);
  return main;
}

// A window the host hands over: its model window with the application and
// window-system records, bound to the native window through "ob_handle".
inline OB_Window* CreateHosted(HWND native) {
  OB_Window* window = nullptr;
  if (OB_CreateWindow(&window) != 0) return nullptr;
  auto* host = static_cast<WUI_HostWindow*>(std::calloc(1, sizeof(WUI_HostWindow)));
  if (host == nullptr) return window;
  host->window = window;
  host->frame = host->drawingWindow = native;
  host->live = host->displayUpToDate = 1;
  host->toolBarState = -1;
  if (!AP_CreateWindowData(window, host)) {
    std::free(host);
    return window;
  }
  AP_WindowData* data = AP_GetWindowData(window);
  data->WindowMode = 2;
  data->Hosted = 1;
  WUI_SetWindowModel(native, window);
  return window;
}

// Exit as the plug-in ends the application.
inline void Exit() {
  OB_Window** windows = nullptr;
  int count = 0;
  OB_ListWindows(&windows, &count);
  WSYS_ExitApplication(windows, count);
  OB_DestroyApplication();
  WSYS_ClearHookTable();
}

// A top-level window of the host program with a child for one drawing.
struct HostWindows {
  HWND top = nullptr;
  HWND child = nullptr;
  HostWindows(int width, int height, DWORD topStyle = WS_VISIBLE) {
    top = CreateWindowExA(0, HostClass(), "Host", WS_OVERLAPPEDWINDOW | topStyle, 20, 20,
                          width + 40, height + 40, nullptr, nullptr, nullptr, nullptr);
    child = CreateWindowExA(0, HostClass(), "", WS_CHILD | WS_VISIBLE, 10, 10, width, height, top,
                            nullptr, nullptr, nullptr);
  }
  ~HostWindows() {
    if (IsWindow(top)) DestroyWindow(top);
  }
};

}  // namespace guitest
