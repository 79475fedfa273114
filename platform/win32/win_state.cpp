// Window state of the USER subset: visibility, enabling, titles, focus,
// capture, the cursor position, hit testing of screen points, window
// properties and system metrics.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win32/win_user_internal.h"

using namespace user;

namespace {

// Implements window state calls on shared records: each looks its handle up with Find, changes the
// Window record or the common Input state, and tells the window procedure and, for some changes,
// the backend's optional `changed` hook. Focus, capture and activation live as handles in Input
// and are checked with Find when read, so a destroyed window reads as none. SendMessageA runs
// window procedures in the middle of a call, which may destroy windows or call back in here; state
// is therefore often stored before a message goes out and looked up again after it. Hiding or
// disabling a window takes the focus away from it and its descendants.
void Changed(HWND h) {
  if (Backend().changed != nullptr) Backend().changed(h);
}

// Properties are named by text or by an atom (a value below 0x10000).
std::string PropKey(const char* name) {
  // Atom 5 becomes the key "#5", so the text name "#5" reaches the same property. The test must
  // come first, as an atom is no address to read text from.
  auto word = reinterpret_cast<uintptr_t>(name);
  if (word < 0x10000) return std::string("#").append(std::to_string(word));
  return name;
}

bool Contains(const Window* w, POINT screen) {
  // The right and bottom edges are outside: with origin 10 and width 100, x from 10 to 109 is in.
  // The sums use 64 bits so that a window near the end of the int range does not overflow.
  POINT o = ScreenOrigin(w);
  return screen.x >= o.x && screen.y >= o.y && int64_t{screen.x} < int64_t{o.x} + w->width &&
         int64_t{screen.y} < int64_t{o.y} + w->height;
}

// Looks at the window's own bits only; WindowFromPoint gets to a child through its parents, which
// have passed the same test.
bool Hittable(const Window* w) {
  return (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

LRESULT DesktopProc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(h, message, wparam, lparam);
}

}  // namespace

BOOL ShowWindow(HWND h, int command) {
  Window* w = Find(h);
  if (w == nullptr) return FALSE;
  // The answer is the earlier state of the window's own visible bit, not whether the call worked.
  bool was = (w->style & WS_VISIBLE) != 0;
  bool show = command != SW_HIDE;
  if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED) {
    w->style |= WS_MINIMIZE;
  } else if (command == SW_RESTORE || command == SW_SHOWNORMAL) {
    w->style &= ~WS_MINIMIZE;
  }
  if (show != was) {
    SendMessageA(h, WM_SHOWWINDOW, show ? 1 : 0, 0);
    // The WM_SHOWWINDOW handler may have destroyed the window; `w` must not be touched before this
    // check.
    if (Find(h) == nullptr) return was ? TRUE : FALSE;
    if (show) {
      w->style |= WS_VISIBLE;
      InvalidateRect(h, nullptr, TRUE);
    } else {
      w->style &= ~WS_VISIBLE;
      Input& in = InputState();
      // IsChild does not count a window as its own child, so the window itself needs the second
      // test. If the first one cleared the focus, the second finds null and does nothing.
      if (in.focus != nullptr && IsChild(h, in.focus)) SetFocus(nullptr);
      if (in.focus == h) SetFocus(nullptr);
    }
  }
  Changed(h);
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND h) {
  Window* w = Find(h);
  return w != nullptr && Visible(w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND h) {
  Window* w = Find(h);
  return w != nullptr && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND h, BOOL enable) {
  Window* w = Find(h);
  if (w == nullptr) return FALSE;
  bool was_disabled = (w->style & WS_DISABLED) != 0;
  // No change, no messages: disabling a disabled window compares true with true and answers TRUE,
  // the earlier disabled state.
  if (was_disabled == !enable) return was_disabled ? TRUE : FALSE;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    // Set before the focus is taken away, so a WM_KILLFOCUS handler that tries to give the focus
    // back to this window is refused by SetFocus.
    w->style |= WS_DISABLED;
    Input& in = InputState();
    if (in.focus == h || (in.focus != nullptr && IsChild(h, in.focus))) SetFocus(nullptr);
    if (in.capture == h) ReleaseCapture();
  }
  SendMessageA(h, WM_ENABLE, enable ? 1 : 0, 0);
  Changed(h);
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND h) {
  Window* w = Find(h);
  return w != nullptr && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND h, const char* text) {
  Window* w = Find(h);
  if (w == nullptr) return FALSE;
  w->title = text != nullptr ? text : "";
  if (w->style & WS_CHILD) InvalidateRect(h, nullptr, TRUE);  // controls show their text
  Changed(h);
  return TRUE;
}

int GetWindowTextA(HWND h, char* text, int size) {
  Window* w = Find(h);
  if (text == nullptr || size <= 0) return 0;
  // Written before the handle is checked, so a dead handle still leaves the caller an empty
  // string.
  text[0] = '\0';
  if (w == nullptr) return 0;
  // One byte is kept for the terminator: "Hello" with size 4 gives "Hel" and the answer 3.
  size_t n = std::min(w->title.size(), static_cast<size_t>(size) - 1);
  std::memcpy(text, w->title.data(), n);
  text[n] = '\0';
  return static_cast<int>(n);
}

int GetWindowTextLengthA(HWND h) {
  Window* w = Find(h);
  return w != nullptr ? static_cast<int>(w->title.size()) : 0;
}

namespace user {

// The active top-level window changes: WM_ACTIVATE goes to the one left
// (WA_INACTIVE) and then to the new one (WA_ACTIVE).
void Activate(HWND top) {
  Input& in = InputState();
  HWND old = Find(in.active) != nullptr ? in.active : nullptr;
  if (old == top) return;
  // Stored before the messages, so a handler that activates the same window again returns at the
  // check above instead of looping.
  in.active = top;
  if (old != nullptr) SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
  // Looked up again because the handler of the window left behind may have destroyed the new one.
  if (top != nullptr && Find(top) != nullptr) {
    SendMessageA(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
}

}  // namespace user

BOOL SetForegroundWindow(HWND h) {
  Window* w = Find(h);
  if (w == nullptr) return FALSE;
  while (w->parent != nullptr) w = w->parent;
  Activate(Handle(w));
  return TRUE;
}

HWND GetForegroundWindow() {
  return Find(InputState().active) != nullptr ? InputState().active : nullptr;
}

HWND GetActiveWindow() {
  return GetForegroundWindow();
}

BOOL BringWindowToTop(HWND h) {
  return SetForegroundWindow(h);
}

// Answers the previous focus window. Null may also mean that `h` was dead or disabled, in which
// case the focus has not moved.
HWND SetFocus(HWND h) {
  Input& in = InputState();
  HWND old = Find(in.focus) != nullptr ? in.focus : nullptr;
  if (h != nullptr) {
    Window* w = Find(h);
    if (w == nullptr || (w->style & WS_DISABLED)) return nullptr;
  }
  if (h == old) return old;
  // Already the new value while WM_KILLFOCUS runs, so GetFocus in that handler tells of the new
  // window.
  in.focus = h;
  if (old != nullptr) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
  if (h != nullptr) {
    // The top-level window is activated between the two focus messages, so WM_ACTIVATE reaches it
    // before WM_SETFOCUS reaches `h`.
    SetForegroundWindow(h);
    SendMessageA(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

HWND GetFocus() {
  return Find(InputState().focus) != nullptr ? InputState().focus : nullptr;
}

HWND SetCapture(HWND h) {
  Input& in = InputState();
  HWND old = Find(in.capture) != nullptr ? in.capture : nullptr;
  // A dead handle leaves the present capture alone; ReleaseCapture is the way to end it.
  if (Find(h) != nullptr) in.capture = h;
  return old;
}

BOOL ReleaseCapture() {
  InputState().capture = nullptr;
  return TRUE;
}

HWND GetCapture() {
  return Find(InputState().capture) != nullptr ? InputState().capture : nullptr;
}

BOOL IsChild(HWND parent, HWND h) {
  Window* p = Find(parent);
  Window* w = Find(h);
  if (p == nullptr || w == nullptr) return FALSE;
  // Starts at the parent, so a window is not its own child, and climbs to the top, so
  // grandchildren count too.
  for (w = w->parent; w != nullptr; w = w->parent) {
    if (w == p) return TRUE;
  }
  return FALSE;
}

// The desktop window covers the screen and has no pixels of its own. It
// lives as long as the process (the plain pointer keeps it reachable).
HWND GetDesktopWindow() {
  static HWND desktop = nullptr;
  static Window* record = nullptr;
  // Made on first use, and made again should the handle ever stop being live.
  if (Find(desktop) == nullptr) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DesktopProc;
    wc.lpszClassName = "#32769";
    RegisterClassA(&wc);
    desktop = CreateWindowExA(0, "#32769", "", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
    record = Find(desktop);
  }
  // Refreshed at each call, so the record follows a changed screen size.
  if (record != nullptr) {
    record->width = GdiScreenWidth();
    record->height = GdiScreenHeight();
  }
  return desktop;
}

int GetDlgCtrlID(HWND h) {
  Window* w = Find(h);
  return w != nullptr ? static_cast<int>(w->id) : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* d = Find(dialog);
  if (d == nullptr) return nullptr;
  // Searches direct children only; of several with the same id the first in the list wins.
  for (Window* c : d->children) {
    if (c->id == id) return Handle(c);
  }
  return nullptr;
}

BOOL ClientToScreen(HWND h, POINT* p) {
  Window* w = Find(h);
  if (w == nullptr || p == nullptr) return FALSE;
  POINT o = ScreenOrigin(w);
  // With the origin at (100, 50), the client point (5, 7) becomes (105, 57); ScreenToClient
  // subtracts the same origin. The sum is formed in 64 bits and then brought back to 32.
  p->x = gdi::Wrap32(int64_t{p->x} + o.x);
  p->y = gdi::Wrap32(int64_t{p->y} + o.y);
  return TRUE;
}

BOOL ScreenToClient(HWND h, POINT* p) {
  Window* w = Find(h);
  if (w == nullptr || p == nullptr) return FALSE;
  POINT o = ScreenOrigin(w);
  p->x = gdi::Wrap32(int64_t{p->x} - o.x);
  p->y = gdi::Wrap32(int64_t{p->y} - o.y);
  return TRUE;
}

HWND WindowFromPoint(POINT p) {
  const auto& all = AllWindows();
  Window* hit = nullptr;
  // The newest top-level window lies on top.
  for (auto it = all.rbegin(); it != all.rend() && hit == nullptr; ++it) {
    if ((*it)->parent == nullptr && Hittable(*it) && Contains(*it, p)) hit = *it;
  }
  if (hit == nullptr) return nullptr;
  // Goes down one level per round and stops when no child holds the point. Children later in the
  // list are tried first; a hidden or disabled child is passed over, so the point falls to a
  // sibling or to the parent.
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (auto it = hit->children.rbegin(); it != hit->children.rend(); ++it) {
      if (Hittable(*it) && Contains(*it, p)) {
        hit = *it;
        deeper = true;
        break;
      }
    }
  }
  return Handle(hit);
}

BOOL GetCursorPos(POINT* p) {
  if (p == nullptr) return FALSE;
  *p = InputState().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // The clamped position is both stored and sent to the backend, so the two agree.
  const POINT at = ClampCursor(POINT{x, y});
  InputState().cursor = at;
  if (Backend().warp_pointer != nullptr) Backend().warp_pointer(at.x, at.y);
  return TRUE;
}

BOOL ClipCursor(const RECT* rect) {
  Input& in = InputState();
  in.clipped = rect != nullptr;
  if (rect != nullptr) {
    // Stored before the clamp, so that the cursor is moved by the new limits. A null `rect` only
    // lifts the limit and leaves the cursor in place.
    in.clip = *rect;
    in.cursor = ClampCursor(in.cursor);
  }
  return TRUE;
}

BOOL SetPropA(HWND h, const char* name, void* data) {
  Window* w = Find(h);
  if (w == nullptr || name == nullptr) return FALSE;
  // Replaces an earlier value of the same name. Only the pointer is kept, so the data stays the
  // caller's to free.
  w->props[PropKey(name)] = data;
  return TRUE;
}

void* GetPropA(HWND h, const char* name) {
  Window* w = Find(h);
  if (w == nullptr || name == nullptr) return nullptr;
  auto it = w->props.find(PropKey(name));
  // Null stands for a missing property as well as for one stored as null.
  return it != w->props.end() ? it->second : nullptr;
}

void* RemovePropA(HWND h, const char* name) {
  Window* w = Find(h);
  if (w == nullptr || name == nullptr) return nullptr;
  auto it = w->props.find(PropKey(name));
  if (it == w->props.end()) return nullptr;
  void* data = it->second;
  // Drops the entry but not what it points to; the pointer goes back to the caller.
  w->props.erase(it);
  return data;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return GdiScreenWidth();
    case SM_CYSCREEN:
      return GdiScreenHeight();
    case SM_CYFULLSCREEN:
      // The screen height less the 23 of SM_CYCAPTION, so 1080 gives 1057; the lower limit of 0
      // covers a screen shorter than a caption.
      return std::max(0, GdiScreenHeight() - 23);
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CYCAPTION:
      return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CYMENU:
      return 20;
    case SM_CXSIZE:
    case SM_CYSIZE:
      return 22;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
      return 1;
    default:
      return 0;
  }
}
