// Internals shared by the units of the USER subset: the window record, the
// lookup of window handles and the hooks between windows, the message queue,
// menus and dialogs.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/gdi_internal.h"
#include "platform/win32/win_window.h"

namespace user {

struct WindowClass {
  WNDCLASSA info{};
  std::string name;
};

struct ScrollBar {
  int min = 0, max = 100, page = 0, pos = 0;
  bool shown = true;
  UINT arrows = 0;  // ESB_* flags: which arrows are disabled
};

struct Window {
  uintptr_t handle = 0;
  WindowClass* cls = nullptr;
  Window* parent = nullptr;
  std::vector<Window*> children;
  WNDPROC procedure = nullptr;
  LONG_PTR user_data = 0;
  LONG_PTR msg_result = 0;  // DWLP_MSGRESULT of a dialog
  DWORD style = 0;
  DWORD ex_style = 0;
  std::string title;
  int x = 0, y = 0;  // in the parent's client coordinates (screen without parent)
  int width = 0, height = 0;
  std::unique_ptr<gdi::Bitmap> back_buffer;
  std::vector<HDC> dcs;  // fetched with GetDC, not yet released
  bool destroying = false;
  // Invalid area (bounding rectangle in client coordinates) and whether
  // BeginPaint erases it.
  bool invalid = false;
  bool erase = false;
  RECT update{0, 0, 0, 0};
  std::map<std::string, void*> props;
  intptr_t id = 0;               // child id (the menu argument of a child window)
  HMENU menu = nullptr;          // menu bar of a top-level window
  ScrollBar bars[2];             // SB_HORZ, SB_VERT
  void* backend_data = nullptr;  // the backend's own record of the window
};

Window* Find(HWND h);
HWND Handle(const Window* w);
// Every live window, oldest first.
const std::vector<Window*>& AllWindows();
POINT ScreenOrigin(const Window* w);
const WinBackend& Backend();
bool Visible(const Window* w);  // the window and its ancestors shown

// Input state of the user-interface thread (win_message.cpp).
struct Input {
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;
  POINT cursor{0, 0};  // screen coordinates
  bool clipped = false;
  RECT clip{0, 0, 0, 0};
  BYTE keys[256] = {};  // 0x80 pressed, 0x01 toggled
};
Input& InputState();
// Makes a top-level window the active one (null: none is), with WM_ACTIVATE.
void Activate(HWND top);
// Keeps the cursor inside the clip rectangle.
POINT ClampCursor(POINT p);

// No input beyond the script will come and the script is spent
// (WinSetInputEnded): dialogs answer without being shown.
bool InputEnded();
// The backend shows nothing (the headless one, or a copy of it).
bool Headless();

// WM_SETCURSOR's default: the class cursor becomes the cursor (false
// without one; win_cursor.cpp).
bool SetClassCursor(const Window* w);

// Called while a window is destroyed: its queued messages, timers, focus,
// capture and socket notices go (win_message.cpp).
void ForgetWindow(HWND h);

// Drawing of the built-in controls into a back buffer (win_glyphs.cpp): texts
// in the built-in 5x7 glyphs, left edge at x, top at y; filled and outlined
// boxes. Whatever falls outside the bitmap is dropped.
constexpr int kGlyphAdvance = 6;
constexpr int kGlyphHeight = 7;
void DrawGlyphText(gdi::Bitmap& b, int x, int y, std::string_view text, uint32_t colour);
void FillBox(gdi::Bitmap& b, int x, int y, int width, int height, uint32_t colour);
void FrameBox(gdi::Bitmap& b, int x, int y, int width, int height, uint32_t colour);

}  // namespace user
