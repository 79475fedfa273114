// The window side of the USER subset of our Win32 layer: window classes,
// windows with their parent, window and client rectangles, window
// procedures reached through SendMessage, and the device contexts of a
// window's back buffer (GetDC/ReleaseDC). Windows live in the layer's handle
// table like the GDI objects. Everything runs on the user-interface thread.
//
// A window has no frame: its client area is its whole rectangle. Its pixels
// are a back buffer that the backend shows (the headless backend keeps them
// in memory for tests, see win_window.h).
#pragma once

#include <cstdint>

#include "platform/win32/win_types.h"

PW_DECLARE_HANDLE(HMENU);
PW_DECLARE_HANDLE(HINSTANCE);

typedef intptr_t LRESULT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LONG_PTR;
typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  void* hIcon;
  void* hCursor;
  HBRUSH hbrBackground;  // filled by DefWindowProcA on WM_ERASEBKGND; may be null
  const char* lpszMenuName;
  const char* lpszClassName;
};

// Messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_USER = 0x0400;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_POPUP = 0x80000000;

// SetWindowLongPtrA / GetWindowLongPtrA indexes.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_USERDATA = -21;

// Registers a class by name; 0 for a missing name or procedure or a name
// already registered, else a non-zero atom.
WORD RegisterClassA(const WNDCLASSA* window_class);
BOOL UnregisterClassA(const char* class_name, HINSTANCE instance);

// Creates a window of a registered class at (x, y) in its parent's client
// coordinates (screen coordinates without parent), width x height pixels,
// sends it WM_CREATE (the procedure refusing it with -1 destroys it again)
// and answers its handle; null for an unknown class, a stale parent or a size
// the back buffer cannot hold.
HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param);
// Destroys the window and its children (children first get WM_DESTROY after
// their parent), releases every DC still fetched from it and forgets its
// handle.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);

// (0, 0, width, height).
BOOL GetClientRect(HWND window, RECT* out);
// The window's rectangle in screen coordinates.
BOOL GetWindowRect(HWND window, RECT* out);
// Moves and sizes the window (x, y in the parent's client coordinates); a new
// size renews the back buffer (what fits is kept) and sends WM_SIZE.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);

// Calls the window's procedure directly and answers what it answers; 0 for a
// stale window.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The default handling: WM_ERASEBKGND fills the client rectangle of the DC
// in wparam with the class background brush and answers 1 (0 without a
// brush); everything else answers 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// GWLP_WNDPROC (subclassing) and GWLP_USERDATA; answers the previous value,
// 0 for a stale window or another index.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);

// A new DC on the window's back buffer in its default state; every DC
// fetched must go back through ReleaseDC. Null for a stale window.
HDC GetDC(HWND window);
// 1 when the DC came from GetDC of this window (it is deleted), else 0.
int ReleaseDC(HWND window, HDC dc);
