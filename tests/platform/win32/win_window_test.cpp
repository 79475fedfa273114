// Windows of the USER subset: classes, rectangles, procedures, DCs of the
// back buffer and the headless backend.
#include "platform/win32/win_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/win_error.h"
#include "platform/win32/win_handles.h"

namespace {

std::vector<std::string> g_log;

LRESULT LoggingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  g_log.push_back(std::to_string(message));
  if (message == WM_USER) return 42;
  return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT RefusingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CREATE) return -1;
  return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT SubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_USER) return 7;
  return CallWindowProcA(LoggingProc, window, message, wparam, lparam);
}

const char* Class(const char* name, WNDPROC proc, HBRUSH background = nullptr) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClassA(&wc);
  return name;
}

HWND Make(const char* cls, int x, int y, int w, int h, HWND parent = nullptr) {
  return CreateWindowExA(0, cls, "t", WS_CHILD, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

uint32_t Pixel(HWND window, int x, int y) {
  GdiPixels p{};
  if (!WinGetWindowPixels(window, &p)) return 0xFF000000u;
  return p.pixels[y * p.stride + x];
}

}  // namespace

TEST(WinWindow, ClassesRectanglesAndParents) {
  const char* cls = Class("win log", LoggingProc);
  EXPECT_EQ(RegisterClassA(nullptr), 0);
  WNDCLASSA again{};
  again.lpfnWndProc = LoggingProc;
  again.lpszClassName = "win log";
  EXPECT_EQ(RegisterClassA(&again), 0);  // already registered
  EXPECT_EQ(Make("no such class", 0, 0, 5, 5), nullptr);

  const int live = WinHandleCount();
  HWND parent = Make(cls, 100, 50, 300, 200);
  HWND child = Make(cls, 10, 20, 30, 40, parent);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(GetParent(parent), nullptr);
  RECT r{};
  ASSERT_TRUE(GetClientRect(child, &r));
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 40);
  ASSERT_TRUE(GetWindowRect(child, &r));
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.right, 140);
  EXPECT_EQ(r.bottom, 110);

  g_log.clear();
  ASSERT_TRUE(DestroyWindow(parent));
  // The parent hears WM_DESTROY before its children, and its own
  // WM_NCDESTROY last.
  EXPECT_EQ(g_log, (std::vector<std::string>{"2", "2", "130", "130"}));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(GetClientRect(child, &r));
  EXPECT_EQ(SendMessageA(child, WM_USER, 0, 0), 0);
  EXPECT_EQ(WinHandleCount(), live);

  EXPECT_EQ(Make(Class("win refuse", RefusingProc), 0, 0, 5, 5), nullptr);
  EXPECT_EQ(WinHandleCount(), live);
}

TEST(WinWindow, MessagesReachTheProcedureAndItsSubclass) {
  HWND w = Make(Class("win log", LoggingProc), 0, 0, 10, 10);
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 42);
  LONG_PTR old = SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc));
  EXPECT_EQ(old, reinterpret_cast<LONG_PTR>(LoggingProc));
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 7);
  g_log.clear();
  SendMessageA(w, WM_USER + 1, 0, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{std::to_string(WM_USER + 1)}));
  SetWindowLongPtrA(w, GWLP_USERDATA, 99);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 99);
  DestroyWindow(w);
}

TEST(WinWindow, DCsDrawIntoTheBackBufferAndAreAllReleased) {
  HWND w = Make(
      Class("win white", DefWindowProcA, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0,
      0, 8, 6);
  HDC a = GetDC(w), b = GetDC(w);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(WinFetchedDCs(w), 2);
  EXPECT_EQ(GetDeviceCaps(a, BITSPIXEL), 32);
  SetPixel(a, 2, 3, RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(b, 2, 3), RGB(255, 0, 0));
  EXPECT_EQ(Pixel(w, 2, 3), 0xFF0000u);
  // WM_ERASEBKGND fills the client with the class brush.
  EXPECT_EQ(SendMessageA(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(a), 0), 1);
  EXPECT_EQ(Pixel(w, 2, 3), 0u);
  EXPECT_EQ(ReleaseDC(w, a), 1);
  EXPECT_EQ(ReleaseDC(w, a), 0);  // released already
  EXPECT_EQ(WinFetchedDCs(w), 1);
  // A resize keeps what fits and moves the DCs still fetched to the new
  // pixels.
  SetPixel(b, 1, 1, RGB(0, 0, 255));
  ASSERT_TRUE(MoveWindow(w, 0, 0, 20, 4, TRUE));
  EXPECT_EQ(GetPixel(b, 1, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(b, 15, 2), RGB(255, 255, 255));
  SetPixel(b, 19, 3, RGB(0, 255, 0));
  EXPECT_EQ(Pixel(w, 19, 3), 0x00FF00u);
  // The simulated palette display.
  WinSetDisplayDepth(8);
  HDC palette = GetDC(w);
  EXPECT_EQ(GetDeviceCaps(palette, BITSPIXEL), 8);
  EXPECT_NE(GetDeviceCaps(palette, RASTERCAPS) & RC_PALETTE, 0);
  WinSetDisplayDepth(32);
  // Destroying the window deletes the DCs never released.
  const int live = WinHandleCount();
  DestroyWindow(w);
  EXPECT_EQ(WinHandleCount(), live - 3);
  EXPECT_EQ(GetPixel(b, 1, 1), CLR_INVALID);
}

namespace {

// Logs WM_DESTROY and WM_NCDESTROY by window; on WM_DESTROY destroys the
// window named by the "kill" property, and on WM_CREATE destroys itself
// when its creation parameter asks.
std::vector<std::pair<HWND, UINT>> g_ends;

LRESULT KillingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY || message == WM_NCDESTROY) g_ends.push_back({window, message});
  if (message == WM_DESTROY) {
    if (auto victim = static_cast<HWND>(GetPropA(window, "kill"))) DestroyWindow(victim);
  }
  if (message == WM_CREATE && lparam != 0) {
    DestroyWindow(window);
    return *reinterpret_cast<LRESULT*>(lparam);
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

int Ends(HWND window, UINT message) {
  int n = 0;
  for (const auto& e : g_ends) n += e.first == window && e.second == message;
  return n;
}

}  // namespace

TEST(WinWindow, AWindowDestroyedFromWithinADestructionEndsOnce) {
  const char* cls = Class("win killing", KillingProc);
  const int live = WinHandleCount();
  struct Case {
    const char* what;
    int destroyed;  // index of the window DestroyWindow is called on
    int killer;     // its WM_DESTROY destroys
    int victim;     // this window
  };
  // Windows: 0 top, 1 its child, 2 the child's child, 3 a second child of 0.
  const Case cases[] = {
      {"a child destroys its parent", 1, 1, 0},
      {"a grandchild destroys the top", 1, 2, 0},
      {"a child destroys its sibling", 0, 3, 1},
      {"the top destroys itself again", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND w[4];
    w[0] = Make(cls, 0, 0, 50, 50);
    w[1] = Make(cls, 0, 0, 20, 20, w[0]);
    w[2] = Make(cls, 0, 0, 10, 10, w[1]);
    w[3] = Make(cls, 20, 20, 20, 20, w[0]);
    SetPropA(w[c.killer], "kill", w[c.victim]);
    g_ends.clear();
    EXPECT_TRUE(DestroyWindow(w[c.destroyed]));
    for (HWND h : w) {
      EXPECT_FALSE(IsWindow(h));
      EXPECT_EQ(Ends(h, WM_DESTROY), 1);
      EXPECT_EQ(Ends(h, WM_NCDESTROY), 1);
    }
    EXPECT_EQ(WinHandleCount(), live);
  }
  // A window that destroys itself while it is being created is no window.
  for (LRESULT answer : {LRESULT{0}, LRESULT{-1}}) {
    EXPECT_EQ(CreateWindowExA(0, cls, "t", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, &answer),
              nullptr);
    EXPECT_EQ(WinHandleCount(), live);
  }
}

TEST(WinWindow, AClassStaysWhileItHasWindows) {
  const char* cls =
      Class("win brushed", DefWindowProcA, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HWND w = Make(cls, 0, 0, 4, 4);
  HWND child = Make(cls, 0, 0, 2, 2, w);
  EXPECT_FALSE(UnregisterClassA(cls, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(child);
  EXPECT_FALSE(UnregisterClassA(cls, nullptr));
  // The default procedure still reads the class: its brush erases.
  HDC dc = GetDC(w);
  EXPECT_EQ(DefWindowProcA(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
  ReleaseDC(w, dc);
  EXPECT_EQ(Pixel(w, 1, 1), 0u);
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassA(cls, nullptr));
  EXPECT_FALSE(UnregisterClassA(cls, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
  EXPECT_EQ(Make(cls, 0, 0, 4, 4), nullptr);
}
