// Windows of the USER subset: classes, window records in the handle table,
// rectangles, window procedures and the DCs of a window's back buffer.
#include "platform/win32/win_window.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/gdi_internal.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_user_internal.h"

namespace user {

namespace {

// Keeps the window records and drives their lives. One shared WindowSystem holds the registered
// classes, the backend, the display depth and the list of live windows; callers hold handles,
// which Find turns back into records. A class has to be registered before CreateWindowExA can make
// a window of it. Creation then gives the window a white back buffer, a handle and a place in the
// lists before WM_CREATE runs. Messages go from SendMessageA through the window's procedure, often
// ending in DefWindowProcA. Drawing goes through DCs on the back buffer, and the backend hears of
// it when a DC is released.
struct WindowSystem {
  std::map<std::string, std::unique_ptr<WindowClass>> classes;
  const WinBackend* backend = nullptr;
  int depth = 32;
  WORD next_atom = 0xC000;
  std::vector<Window*> windows;  // every live window, oldest first
};

WindowSystem& System() {
  static WindowSystem s;
  return s;
}

// Stands in for the four hooks that are called here without a null test; `changed` is tested
// before its call and may stay null.
void Nothing(HWND) {}

const WinBackend kHeadless = {.name = "headless",
                              .created = Nothing,
                              .resized = Nothing,
                              .destroyed = Nothing,
                              .presented = Nothing,
                              .changed = nullptr,
                              .pump = nullptr,
                              .wait = nullptr,
                              .cursor = nullptr,
                              .menu_bar = nullptr,
                              .message_box = nullptr,
                              .track_popup = nullptr,
                              .file_dialog = nullptr,
                              .clipboard = nullptr,
                              .print_dialog = nullptr,
                              .dialog_answered = nullptr,
                              .warp_pointer = nullptr};

// Spare rows of storage kept before and after a window's picture, so that
// scrolling the whole picture moves its origin instead of its pixels: a
// quarter of the height, at most 256 rows. A move uses dy rows and dx
// pixels of them; a drag moves a few to a few tens of pixels per event, so
// the one pixel move that makes room again comes after many moves.
int MarginRows(int height) {
  // A height of 300 gives 75 spare rows, 2000 gives 256, and below 4 there are none.
  return std::min(height / 4, 256);
}

// A back buffer of the window's size, white; a window without area gets
// none (its DCs draw nowhere).
bool RenewBackBuffer(Window& w) {
  // The new bitmap is complete before the old one is let go, so a failed allocation leaves the
  // window with its old picture.
  std::unique_ptr<gdi::Bitmap> fresh;
  if (w.width > 0 && w.height > 0) {
    fresh = gdi::NewScrollableBitmap(w.width, w.height, MarginRows(w.height), 0xFFFFFFu);
    if (!fresh) return false;
    if (w.back_buffer) {
      const gdi::Bitmap& old = *w.back_buffer;
      // Only the common part is kept: going from 100x80 to 60x120 copies 60 pixels of each of 80
      // rows, and the 40 new rows stay white.
      int cw = std::min(old.width, fresh->width), ch = std::min(old.height, fresh->height);
      for (int row = 0; row < ch; ++row) std::copy_n(old.Row(row), cw, fresh->Row(row));
    }
  }
  w.back_buffer = std::move(fresh);
  // DCs still held by callers must follow to the new bitmap, since the assignment above freed the
  // old one. A window without area gives them null.
  for (HDC dc : w.dcs) gdi::SetSurface(dc, w.back_buffer.get());
  return true;
}

// Runs the whole teardown and frees the record, so callers first check that `destroying` is not
// set. The handle stays valid through WM_DESTROY, the children's teardown and WM_NCDESTROY, so
// procedures can still look the window up.
void Destroy(Window* w) {
  HWND h = Handle(w);
  // Set before any message goes out: a DestroyWindow on the same handle from within the WM_DESTROY
  // handler then answers FALSE instead of starting a second teardown.
  w->destroying = true;
  CallWindowProcA(w->procedure, h, WM_DESTROY, 0, 0);
  // Children go first, last made first. A child already being destroyed
  // (its WM_DESTROY destroyed this window) is finished by its own call: it
  // is only let go here, never destroyed twice.
  for (;;) {
    // The search starts afresh each round, because a destroyed child takes itself out of this
    // vector and its procedure may change the siblings too; a kept iterator would dangle.
    auto& children = w->children;
    auto next = std::find_if(children.rbegin(), children.rend(),
                             [](const Window* c) { return !c->destroying; });
    if (next == children.rend()) break;
    Destroy(*next);
  }
  // The children still listed are being destroyed further up the call stack. Without a parent
  // pointer they will not try to unlink themselves from this record after it is freed.
  for (Window* c : w->children) c->parent = nullptr;
  w->children.clear();
  CallWindowProcA(w->procedure, h, WM_NCDESTROY, 0, 0);
  ForgetWindow(h);
  Backend().destroyed(h);
  // The DCs draw into the back buffer, so they go before the record that owns it.
  for (HDC dc : w->dcs) DeleteDC(dc);
  if (w->parent != nullptr) {
    auto& siblings = w->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
  }
  auto& all = System().windows;
  all.erase(std::remove(all.begin(), all.end(), w), all.end());
  // The handle goes before the record, so no later lookup can reach freed memory.
  WinHandleRemove(w->handle);
  delete w;
}

}  // namespace

const WinBackend& Backend() {
  const WinBackend* b = System().backend;
  return b != nullptr ? *b : kHeadless;
}

// A copy of the headless table with other dialogs (a recording host's) still
// shows no window.
bool Headless() {
  return Backend().created == kHeadless.created;
}

// Null means no such window. After anything that may run a window procedure, look the handle up
// again, because the record may have been deleted meanwhile.
Window* Find(HWND h) {
  return static_cast<Window*>(WinHandleGet(reinterpret_cast<uintptr_t>(h), WinHandleKind::kWindow));
}

HWND Handle(const Window* w) {
  return w != nullptr ? reinterpret_cast<HWND>(w->handle) : nullptr;
}

// This is the live list itself: creating or destroying a window while looping over it invalidates
// the iterators.
const std::vector<Window*>& AllWindows() {
  return System().windows;
}

// Screen position of the window's top-left corner.
POINT ScreenOrigin(const Window* w) {
  POINT p{0, 0};
  for (; w != nullptr; w = w->parent) {
    // Positions add up towards the root: a child at (10, 20) in a parent at (100, 50) is at (110,
    // 70). The sum is made in 64 bits, since overflow of a signed 32-bit sum would be undefined.
    p.x = gdi::Wrap32(int64_t{p.x} + w->x);
    p.y = gdi::Wrap32(int64_t{p.y} + w->y);
  }
  return p;
}

// A window whose own WS_VISIBLE is set still counts as hidden under a hidden ancestor. Null
// answers true, as no hidden window is met.
bool Visible(const Window* w) {
  for (; w != nullptr; w = w->parent) {
    if (!(w->style & WS_VISIBLE)) return false;
  }
  return true;
}

}  // namespace user

using namespace user;

const WinBackend* WinHeadlessBackend() {
  return &kHeadless;
}

const WinBackend* WinSetBackend(const WinBackend* backend) {
  // Taken before the change, and never null, so that handing the answer back later restores the
  // earlier backend. Only the pointer is stored: the table must outlive its use.
  const WinBackend* previous = &Backend();
  System().backend = backend;
  return previous;
}

void WinSetDisplayDepth(int bits_per_pixel) {
  System().depth = bits_per_pixel;
}

int WinDisplayDepth() {
  return System().depth;
}

BOOL WinGetWindowPixels(HWND h, GdiPixels* out) {
  Window* w = Find(h);
  // The pixels handed out are the buffer itself, not a copy. A resize or the window's end frees
  // them, so the pointer should not be kept across either.
  if (w == nullptr || out == nullptr || !w->back_buffer) return FALSE;
  gdi::Bitmap& b = *w->back_buffer;
  *out = {b.Row(0), b.width, b.height, static_cast<int>(b.stride)};
  return TRUE;
}

BOOL WinScrollWindowPicture(HWND h, int dx, int dy) {
  Window* w = Find(h);
  if (w == nullptr) return FALSE;
  // A zero move, or a window without a picture, still succeeds but presents nothing.
  if (w->back_buffer && (dx != 0 || dy != 0)) {
    gdi::ScrollSurface(*w->back_buffer, dx, dy);
    Backend().presented(h);
  }
  return TRUE;
}

int WinFetchedDCs(HWND h) {
  Window* w = Find(h);
  return w != nullptr ? static_cast<int>(w->dcs.size()) : 0;
}

WORD RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) return 0;
  WindowSystem& s = System();
  std::string name = wc->lpszClassName;
  // A name already taken is refused and the first registration stays as it was.
  if (name.empty() || s.classes.count(name) != 0) return 0;
  auto cls = std::make_unique<WindowClass>();
  cls->info = *wc;
  cls->name = name;
  // The caller's string may not outlive the call, so the record points to its own copy. The class
  // lives on the heap and does not move, which keeps this pointer good.
  cls->info.lpszClassName = cls->name.c_str();
  cls->info.lpszMenuName = nullptr;
  s.classes[name] = std::move(cls);
  return s.next_atom++;
}

BOOL UnregisterClassA(const char* class_name, HINSTANCE) {
  // A null name joins the path of an unknown one and fails with the same error.
  auto found = class_name != nullptr ? System().classes.find(class_name) : System().classes.end();
  if (found == System().classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The windows of a class read its record (procedure, brush, cursor) for
  // as long as they live.
  const WindowClass* cls = found->second.get();
  for (const Window* w : System().windows) {
    if (w->cls == cls) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  }
  System().classes.erase(found);
  return TRUE;
}

HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE,
                     void* param) {
  if (class_name == nullptr) return nullptr;
  auto found = System().classes.find(class_name);
  if (found == System().classes.end()) return nullptr;
  Window* owner = nullptr;
  // Null makes a top-level window, but a parent handle that finds no window fails the call.
  if (parent != nullptr && (owner = Find(parent)) == nullptr) return nullptr;
  auto w = std::make_unique<Window>();
  w->cls = found->second.get();
  w->procedure = w->cls->info.lpfnWndProc;
  w->style = style;
  w->ex_style = ex_style;
  if (style & WS_CHILD) {
    w->id = reinterpret_cast<intptr_t>(menu);
  } else {
    w->menu = menu;
  }
  w->title = title != nullptr ? title : "";
  w->x = x;
  w->y = y;
  w->width = std::max(width, 0);
  w->height = std::max(height, 0);
  // Until the release below, the unique_ptr owns the record, so a failure here or at the handle
  // leaves nothing behind.
  if (!RenewBackBuffer(*w)) return nullptr;
  w->handle = WinHandleAdd(WinHandleKind::kWindow, w.get());
  if (w->handle == 0) return nullptr;
  // From here Destroy is what frees the record. It must be linked to its parent and listed before
  // WM_CREATE, whose handler may look it up, add children or destroy it.
  Window* raw = w.release();
  raw->parent = owner;
  if (owner != nullptr) owner->children.push_back(raw);
  System().windows.push_back(raw);
  HWND h = user::Handle(raw);
  Backend().created(h);
  LRESULT created = SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(param));
  // WM_CREATE may have destroyed the window (or its parent, and it with it).
  if (Find(h) != raw) return nullptr;
  // An answer of -1 refuses the window. If a teardown is already under way, that call finishes it.
  if (created == -1) {
    if (!raw->destroying) Destroy(raw);
    return nullptr;
  }
  return h;
}

BOOL DestroyWindow(HWND h) {
  Window* w = Find(h);
  if (w == nullptr || w->destroying) return FALSE;
  Destroy(w);
  return TRUE;
}

BOOL IsWindow(HWND h) {
  return Find(h) != nullptr ? TRUE : FALSE;
}

HWND GetParent(HWND h) {
  Window* w = Find(h);
  return w != nullptr ? user::Handle(w->parent) : nullptr;
}

// The client area is the whole window, with nothing taken off for a border, menu bar or scroll
// bars.
BOOL GetClientRect(HWND h, RECT* out) {
  Window* w = Find(h);
  if (w == nullptr || out == nullptr) return FALSE;
  *out = {0, 0, w->width, w->height};
  return TRUE;
}

BOOL GetWindowRect(HWND h, RECT* out) {
  Window* w = Find(h);
  if (w == nullptr || out == nullptr) return FALSE;
  POINT o = ScreenOrigin(w);
  *out = {o.x, o.y, gdi::Wrap32(int64_t{o.x} + w->width), gdi::Wrap32(int64_t{o.y} + w->height)};
  return TRUE;
}

BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
  Window* w = Find(h);
  if (w == nullptr) return FALSE;
  width = std::max(width, 0);
  height = std::max(height, 0);
  // A pure move keeps the back buffer and sends no WM_SIZE.
  bool resized = width != w->width || height != w->height;
  int old_width = w->width, old_height = w->height;
  w->x = x;
  w->y = y;
  if (resized) {
    w->width = width;
    w->height = height;
    // RenewBackBuffer reads the size from the record, so the new size is stored first and put back
    // on failure, to match the buffer still in place.
    if (!RenewBackBuffer(*w)) {
      w->width = old_width;
      w->height = old_height;
      return FALSE;
    }
    Backend().resized(h);
    // Height in the high word, width in the low one: 640x480 gives 0x01E00280.
    SendMessageA(h, WM_SIZE, 0,
                 static_cast<LPARAM>((static_cast<uint32_t>(height) & 0xFFFF) << 16 |
                                     (static_cast<uint32_t>(width) & 0xFFFF)));
  }
  if (Find(h) == nullptr) return TRUE;  // WM_SIZE destroyed it
  // From here only the handle is used, since the handlers may have changed or ended the window.
  if (repaint) InvalidateRect(h, nullptr, TRUE);
  if (Backend().changed != nullptr) Backend().changed(h);
  return TRUE;
}

LRESULT SendMessageA(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* w = Find(h);
  if (w == nullptr) return 0;
  return CallWindowProcA(w->procedure, h, message, wparam, lparam);
}

// Takes the procedure as an argument instead of reading the window's, so a replacement procedure
// can pass messages on to the one it replaced.
LRESULT CallWindowProcA(WNDPROC procedure, HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  if (procedure == nullptr) return DefWindowProcA(h, message, wparam, lparam);
  return procedure(h, message, wparam, lparam);
}

LRESULT DefWindowProcA(HWND h, UINT message, WPARAM wparam, LPARAM) {
  Window* w = Find(h);
  if (w == nullptr) return 0;
  if (message == WM_ERASEBKGND) {
    HBRUSH brush = w->cls->info.hbrBackground;
    // 0 tells the sender that nothing was erased.
    if (brush == nullptr) return 0;
    RECT client{0, 0, w->width, w->height};
    return FillRect(reinterpret_cast<HDC>(wparam), &client, brush) != 0 ? 1 : 0;
  }
  switch (message) {
    case WM_PAINT: {  // a procedure that does not paint still validates
      PAINTSTRUCT paint;
      if (BeginPaint(h, &paint) != nullptr) EndPaint(h, &paint);
      return 0;
    }
    case WM_CLOSE:
      // Closing destroys only by default: a procedure that answers WM_CLOSE itself keeps its
      // window.
      DestroyWindow(h);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are not part of the command, so 0xF063 counts as SC_CLOSE (0xF060). It
      // is sent as WM_CLOSE so that the window's procedure can still refuse.
      if ((wparam & 0xFFF0) == SC_CLOSE) SendMessageA(h, WM_CLOSE, 0, 0);
      return 0;
    case WM_SETCURSOR:
      return user::SetClassCursor(w) ? 1 : 0;
    default:
      return 0;
  }
}

// Answers the previous value; 0 can also mean no window, an index not handled here or a refused
// null procedure.
LONG_PTR SetWindowLongPtrA(HWND h, int index, LONG_PTR value) {
  Window* w = Find(h);
  if (w == nullptr) return 0;
  LONG_PTR previous = 0;
  if (index == GWLP_WNDPROC) {
    if (value == 0) return 0;
    previous = reinterpret_cast<LONG_PTR>(w->procedure);
    w->procedure = reinterpret_cast<WNDPROC>(value);
  } else if (index == GWLP_USERDATA) {
    previous = w->user_data;
    w->user_data = value;
  } else if (index == GWL_STYLE) {
    previous = w->style;
    // Only the bits are stored: changing WS_VISIBLE this way neither repaints nor tells the
    // backend.
    w->style = static_cast<DWORD>(value);
  } else if (index == GWL_EXSTYLE) {
    previous = w->ex_style;
    w->ex_style = static_cast<DWORD>(value);
  } else if (index == GWLP_ID) {
    previous = w->id;
    w->id = value;
  } else if (index == DWLP_MSGRESULT) {
    previous = w->msg_result;
    w->msg_result = value;
  }
  return previous;
}

LONG_PTR GetWindowLongPtrA(HWND h, int index) {
  Window* w = Find(h);
  if (w == nullptr) return 0;
  if (index == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(w->procedure);
  if (index == GWLP_USERDATA) return w->user_data;
  if (index == GWL_STYLE) return w->style;
  if (index == GWL_EXSTYLE) return w->ex_style;
  if (index == GWLP_ID) return w->id;
  if (index == DWLP_MSGRESULT) return w->msg_result;
  return 0;
}

HDC GetDC(HWND h) {
  Window* w = Find(h);
  if (w == nullptr) return nullptr;
  HDC dc = gdi::NewSurfaceDC(w->back_buffer.get(), System().depth);
  // The list lets RenewBackBuffer move the DC to a new bitmap and Destroy delete it if it was
  // never released.
  if (dc != nullptr) w->dcs.push_back(dc);
  return dc;
}

int ReleaseDC(HWND h, HDC dc) {
  Window* w = Find(h);
  if (w == nullptr || dc == nullptr) return 0;
  auto it = std::find(w->dcs.begin(), w->dcs.end(), dc);
  // A DC of another window, or one already released, is refused and not deleted.
  if (it == w->dcs.end()) return 0;
  // Unlisted before it is deleted, so that no later resize or teardown touches a dead DC.
  w->dcs.erase(it);
  DeleteDC(dc);
  Backend().presented(h);
  return 1;
}
