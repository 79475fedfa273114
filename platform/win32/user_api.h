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
PW_DECLARE_HANDLE(HCURSOR);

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
// Forgets a class; FALSE (ERROR_CLASS_HAS_WINDOWS) while windows of the
// class exist, or ERROR_CLASS_DOES_NOT_EXIST.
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
// GWLP_WNDPROC (subclassing), GWLP_USERDATA and DWLP_MSGRESULT; answers the previous value,
// 0 for a stale window or another index.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);

// A new DC on the window's back buffer in its default state; every DC
// fetched must go back through ReleaseDC. Null for a stale window.
HDC GetDC(HWND window);
// 1 when the DC came from GetDC of this window (it is deleted), else 0.
int ReleaseDC(HWND window, HDC dc);

// ---- Messages and the message queue ----------------------------------------
// One queue for the user-interface thread. PostMessageA appends; GetMessageA
// and PeekMessageA take, in this order: posted messages (oldest first), the
// quit request, WM_PAINT of a window with an invalid area, then WM_TIMER of a
// timer that is due. While nothing is there GetMessageA and WaitMessage block
// on the backend, the sockets with notices asked for and the next timer
// (no busy polling).

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

typedef void (*TIMERPROC)(HWND window, UINT message, uintptr_t id, DWORD time);

struct COPYDATASTRUCT {
  uintptr_t dwData;
  DWORD cbData;
  void* lpData;
};

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_CLOSE = 0x0010;
// Hands a block of bytes to another window (sent only): lparam points to a
// COPYDATASTRUCT valid while the message is handled.
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSELAST = 0x0209;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_APP = 0x8000;
constexpr UINT SC_CLOSE = 0xF060;

// Hit-test codes of non-client mouse messages (wparam) and WM_ACTIVATE states.
constexpr WPARAM HTCLIENT = 1;
constexpr WPARAM HTCAPTION = 2;
constexpr WPARAM HTMENU = 5;
constexpr WPARAM HTCLOSE = 20;
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

// Key flags of mouse messages (wparam).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// PeekMessageA options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Virtual keys used by callers.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_CANCEL = 0x03;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_OEM_PERIOD = 0xBE;

constexpr UINT MAPVK_VK_TO_CHAR = 2;

constexpr WORD LOWORD(uintptr_t v) {
  return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(uintptr_t v) {
  return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>((static_cast<uint32_t>(high) & 0xFFFF) << 16 |
                             (static_cast<uint32_t>(low) & 0xFFFF));
}

// Queues a message for the window (null: for the thread). FALSE for a stale
// window (ERROR_INVALID_WINDOW_HANDLE) and for a message whose parameters
// carry pointers (ERROR_MESSAGE_SYNC_ONLY: WM_CREATE, WM_SETTEXT, WM_COPYDATA, WM_NOTIFY,
// WM_INITDIALOG, the list and combo box texts, the file dialog's CDM_
// questions): those are sent, never posted.
BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
BOOL PostThreadMessageA(DWORD thread, UINT message, WPARAM wparam, LPARAM lparam);
// Asks the loop to end: GetMessageA answers FALSE with WM_QUIT once the
// posted messages before it are taken.
void PostQuitMessage(int exit_code);
// Waits for the next message for `window` (null: any; a window also takes
// its children's) within [first, last] (both 0: any). FALSE for WM_QUIT, -1
// for a stale filter window (also one destroyed while waiting), else TRUE.
// What the filter or range leaves out (a due timer among it) does not wake
// the wait.
BOOL GetMessageA(MSG* msg, HWND window, UINT first, UINT last);
// As GetMessageA without waiting; FALSE when nothing is there. PM_NOREMOVE
// leaves the message (a timer stays due).
BOOL PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
// Blocks until something arrives that the last GetMessageA or PeekMessageA
// did not see: a message posted, a quit request, a window invalidated or a
// timer falling due since (at once when nothing was looked at yet).
BOOL WaitMessage();
// Queues WM_CHAR (or WM_SYSCHAR) after a key press that gives a character.
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window (WM_TIMER with a timer
// procedure in lparam calls that procedure instead).
LRESULT DispatchMessageA(const MSG* msg);
DWORD GetMessageTime();
// Screen position of the cursor when the last message was taken, x in the
// low and y in the high 16 bits.
DWORD GetMessagePos();
// Milliseconds since an arbitrary start, wrapping after 49.7 days.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

// Keyboard state as the taken messages left it: high bit pressed, low bit
// toggled (caps lock, num lock).
short GetKeyState(int virtual_key);
short GetAsyncKeyState(int virtual_key);
BOOL GetKeyboardState(BYTE* state256);
// MAPVK_VK_TO_CHAR: the unshifted character of a key, 0 for none.
UINT MapVirtualKeyA(UINT code, UINT map_type);
// The key that types the character (low byte) and shift state (high byte:
// 1 shift, 2 control); -1 for none.
short VkKeyScanA(char character);

// ---- Painting ----------------------------------------------------------------
// A window's invalid area is kept as its bounding rectangle.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
// Sends WM_PAINT at once when the window (or a child) has an invalid area.
BOOL UpdateWindow(HWND window);
// A DC clipped to the invalid area; sends WM_ERASEBKGND when erasing was
// asked for; validates the window.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// ---- Timers ------------------------------------------------------------------
// Arms a timer of `elapse` milliseconds (at least 10). A due timer gives one
// WM_TIMER, however many periods went by, and is armed again from the time
// it is taken. Without window the id is made here and answered; with a
// window the id given is used and an existing timer of that id re-armed.
// 0 for a stale window.
uintptr_t SetTimer(HWND window, uintptr_t id, UINT elapse, TIMERPROC procedure);
BOOL KillTimer(HWND window, uintptr_t id);

// ---- Hooks ---------------------------------------------------------------------
// Only the foreground idle hook: its procedure is called with HC_ACTION each
// time the thread's message loop is about to wait (GetMessageA or
// WaitMessage finding nothing to take), never while messages wait. The
// layer calls every hook installed, newest first, so a procedure passes
// nothing on. What a procedure posts or invalidates ends that wait before
// it begins. Another hook kind, or a null procedure, is refused (null,
// ERROR_INVALID_PARAMETER); module and thread are not looked at.
PW_DECLARE_HANDLE(HHOOK);
typedef LRESULT (*HOOKPROC)(int code, WPARAM wparam, LPARAM lparam);
constexpr int WH_FOREGROUNDIDLE = 11;
constexpr int HC_ACTION = 0;
HHOOK SetWindowsHookExA(int id, HOOKPROC procedure, HINSTANCE module, DWORD thread);
// FALSE for a hook that is not installed (also one removed already).
BOOL UnhookWindowsHookEx(HHOOK hook);

// ---- Window state ------------------------------------------------------------
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_ID = -12;
// A dialog procedure's answer to the message it handled (WM_NOTIFY).
constexpr int DWLP_MSGRESULT = 0;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_VSCROLL = 0x00200000;

// Answers whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
// Answers whether the window was disabled before; sends WM_ENABLE on change.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL SetWindowTextA(HWND window, const char* text);
// Copies at most size - 1 characters and a NUL; answers the count copied.
int GetWindowTextA(HWND window, char* text, int size);
int GetWindowTextLengthA(HWND window);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND GetActiveWindow();
BOOL BringWindowToTop(HWND window);
// Keyboard focus: sends WM_KILLFOCUS to the old and WM_SETFOCUS to the new
// window; answers the previous focus window.
HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL IsChild(HWND parent, HWND window);
HWND GetDesktopWindow();
int GetDlgCtrlID(HWND window);
HWND GetDlgItem(HWND dialog, int id);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// The deepest visible, enabled window whose rectangle holds the screen point.
HWND WindowFromPoint(POINT point);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
// Confines the cursor to a screen rectangle (null: frees it).
BOOL ClipCursor(const RECT* rect);

// Window properties: a name and a word per entry, removed with the window.
BOOL SetPropA(HWND window, const char* name, void* data);
void* GetPropA(HWND window, const char* name);
void* RemovePropA(HWND window, const char* name);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_MOUSEWHEELPRESENT = 75;
int GetSystemMetrics(int index);

// ---- Cursors -------------------------------------------------------------------
// System cursors are shared (DestroyCursor leaves them); cursors loaded from
// ".cur" files or from resources added with WinAddCursorResource belong to
// the caller.
#define MAKEINTRESOURCEA(id) \
  (reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<WORD>(id))))
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)

constexpr int GCLP_HCURSOR = -12;
constexpr int GCLP_HBRBACKGROUND = -10;

// Without instance: the system cursor of an IDC_ id. With an instance: its
// cursor resource of that id (WinAddCursorResource). Null otherwise.
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
// A cursor from a ".cur" file (1, 4, 8, 24 or 32-bit images); null for a
// missing or malformed file.
HCURSOR LoadCursorFromFileA(const char* path);
BOOL DestroyCursor(HCURSOR cursor);
// Shows the cursor over the windows; answers the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int ShowCursor(BOOL show);
// GCLP_HCURSOR and GCLP_HBRBACKGROUND of the window's class.
uintptr_t SetClassLongPtrA(HWND window, int index, LONG_PTR value);
uintptr_t GetClassLongPtrA(HWND window, int index);
