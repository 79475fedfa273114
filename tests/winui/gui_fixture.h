// The application started with its graphical side in the plug-in host, and
// windows handed over as the host program makes them: a top-level window
// with a child that becomes the hosted window.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/ap_opencgm.h"
#include "app/ap_startup.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"
#include "platform/win32/win_window.h"
#include "winui/wui_host.h"
#include "winui/wui_repaint.h"
#include "winui/wui_startup.h"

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

// Start-up of the plug-in host: the desktop window is the host window.
inline OB_Window* StartUp() {
  if (AP_StartUp(nullptr, GetDesktopWindow(), "", 3) != 1) return nullptr;
  return AP_GetMainWindow();
}

// A window the host hands over, named by its native window as the plug-in
// sets it up.
inline OB_Window* CreateHosted(HWND native) {
  OB_Window* window = AP_CreateHostedWindow(native);
  if (window != nullptr) WUI_SetWindowModel(native, window);
  return window;
}

// Opens a drawing file into the window as its first sheet, which becomes
// the target sheet; null when it cannot be opened.
inline OB_Sheet* OpenDrawing(OB_Window* window, const char* path) {
  int type = 1;
  OB_Sheet* sheet = nullptr;
  AP_OpenCgmRequest open{};
  open.window = window;
  open.path = const_cast<char*>(path);
  open.sheetName = "";
  open.sheetType = &type;
  open.scale = 1;
  open.outSheet = &sheet;
  if (AP_OpenCgmSheet(&open) != 1 || sheet == nullptr) return nullptr;
  OB_SetTargetSheet(sheet);
  return sheet;
}

// Paints the window as its window procedure does in the plug-in.
inline void Paint(HWND native) {
  HDC dc = GetDC(native);
  WUI_PaintWindow(native, dc, 0);
  ReleaseDC(native, dc);
}

// The window's pixels row after row, 0x00RRGGBB; none when they cannot be
// read.
inline std::vector<uint32_t> Pixels(HWND native) {
  GdiPixels p{};
  std::vector<uint32_t> out;
  if (!WinGetWindowPixels(native, &p)) return out;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) out.push_back(p.pixels[y * p.stride + x] & 0xFFFFFF);
  return out;
}

// Exit as the plug-in ends the application.
inline void Exit() {
  AP_ExitRequest(1, 1);
  OB_DestroyApplication();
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
