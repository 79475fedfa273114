// Windows of the USER subset: classes, rectangles, procedures, DCs of the
// back buffer and the headless backend.
#include "platform/win32/win_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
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

// A picture that differs at every pixel of the view, so that a pixel moved
// to the wrong place shows: world point (x, y) has one colour of its own.
uint32_t World(int64_t x, int64_t y) {
  return static_cast<uint32_t>((x * 7919 + y * 104729 + (x * y) % 65521) & 0xFFFFFF);
}

COLORREF RgbToColorRef(uint32_t p) {
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Pixels of the window that differ from the view whose world origin sits at
// client point (vx, vy).
int DifferFromView(HWND w, int vx, int vy) {
  GdiPixels p{};
  if (!WinGetWindowPixels(w, &p)) return -1;
  int differ = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) differ += p.pixels[y * p.stride + x] != World(x - vx, y - vy);
  return differ;
}

}  // namespace

// Scrolling moves the back buffer's origin while its spare storage lasts
// and the pixels only when it runs out (both ways, with and without a kept
// part); either way the picture equals a redraw of the moved view once what
// came into view is drawn. DCs fetched before the moves, blits from and onto
// the window and a resize follow the picture.
TEST(WinWindow, AScrolledPictureEqualsARedrawOfTheMovedView) {
  constexpr int kW = 64, kH = 48;
  HWND w = Make(Class("win scroll", DefWindowProcA), 0, 0, kW, kH);
  HDC dc = GetDC(w);
  ASSERT_NE(dc, nullptr);
  int vx = 0, vy = 0;
  auto draw = [&](auto&& wanted) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (wanted(x, y)) SetPixel(dc, x, y, RgbToColorRef(World(x - vx, y - vy)));
  };
  draw([](int, int) { return true; });
  ASSERT_EQ(DifferFromView(w, vx, vy), 0);
  // Scrolls and draws only what came into view.
  auto scroll = [&](int dx, int dy) {
    if (!WinScrollWindowPicture(w, dx, dy)) return false;
    vx += dx;
    vy += dy;
    draw([&](int x, int y) { return x - dx < 0 || x - dx >= kW || y - dy < 0 || y - dy >= kH; });
    return true;
  };
  EXPECT_FALSE(WinScrollWindowPicture(nullptr, 1, 1));

  // A small move shifts where the picture starts, by the move: no pixel
  // was copied, the first move as every later one.
  for (const auto& [dx, dy] : {std::pair{1, 1}, std::pair{2, 1}}) {
    GdiPixels before{}, after{};
    ASSERT_TRUE(GdiGetPixels(dc, &before));
    ASSERT_TRUE(scroll(dx, dy));
    ASSERT_TRUE(GdiGetPixels(dc, &after));
    EXPECT_EQ(after.pixels, before.pixels - dy * before.stride - dx);
    EXPECT_EQ(DifferFromView(w, vx, vy), 0);
  }

  const struct {
    int dx, dy;
  } moves[] = {{3, 2},    {-1, 0},   {0, -5},   {10, 0},  {10, 0},  {10, 0},    {10, 0},
               {-20, 15}, {-20, 15}, {40, -30}, {kW, 0},  {0, -kH}, {5, 200},   {-300, -7},
               {-17, 1},  {-17, 1},  {-17, 1},  {-17, 1}, {63, 47}, {-63, -47}, {0, 9},
               {0, 9},    {0, 9},    {1, -9},   {1, -9},  {1, -9},  {0, -9}};
  for (const auto& m : moves) {
    SCOPED_TRACE(std::to_string(m.dx) + "," + std::to_string(m.dy));
    ASSERT_TRUE(scroll(m.dx, m.dy));
    EXPECT_EQ(DifferFromView(w, vx, vy), 0);
    EXPECT_EQ(GetPixel(dc, 5, 7), RgbToColorRef(World(5 - vx, 7 - vy)));
  }

  // Blits out of and back onto the scrolled window.
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, kW, kH);
  HGDIOBJ old = SelectObject(memory, reinterpret_cast<HGDIOBJ>(bitmap));
  ASSERT_TRUE(BitBlt(memory, 0, 0, kW, kH, dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(memory, kW - 1, kH - 1), RgbToColorRef(World(kW - 1 - vx, kH - 1 - vy)));
  ASSERT_TRUE(WinScrollWindowPicture(w, 9, -4));  // nothing drawn: the blit covers all
  ASSERT_TRUE(BitBlt(dc, 0, 0, kW, kH, memory, 0, 0, SRCCOPY));
  EXPECT_EQ(DifferFromView(w, vx, vy), 0);
  SelectObject(memory, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  DeleteDC(memory);

  // A resize keeps what fits, scrolled or not.
  ASSERT_TRUE(scroll(-30, 0));
  ASSERT_TRUE(MoveWindow(w, 0, 0, kW + 10, kH - 8, FALSE));
  GdiPixels p{};
  ASSERT_TRUE(WinGetWindowPixels(w, &p));
  int differ = 0;
  for (int y = 0; y < kH - 8; ++y)
    for (int x = 0; x < kW; ++x) differ += p.pixels[y * p.stride + x] != World(x - vx, y - vy);
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(p.pixels[3 * p.stride + kW + 4], 0xFFFFFFu);
  ReleaseDC(w, dc);
  DestroyWindow(w);
}

// A window's rows lie an odd number of 64-byte lines apart, whatever its
// width: at a stride of whole kilobytes (a width of 1024) a strip drawn
// down the window would land every row in the same few cache sets.
TEST(WinWindow, BackBufferRowsSpreadOverTheCache) {
  for (int width : {1, 15, 16, 64, 100, 1024, 1040, 2048}) {
    HWND w = Make(Class("win stride", DefWindowProcA), 0, 0, width, 40);
    GdiPixels p{};
    ASSERT_TRUE(WinGetWindowPixels(w, &p));
    EXPECT_GE(p.stride, width);
    EXPECT_LT(p.stride, width + 32);
    EXPECT_EQ(p.stride % 32, 16) << width;
    DestroyWindow(w);
  }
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

// A new window's picture and one filled whole (by FillRect, or a box without
// a pen past its sides) show their colour on every pixel, and the first
// drawing lands on it; a fill cut by the clip to part of the picture leaves
// the rest as it was.
TEST(WinWindow, APictureFilledWholeShowsTheFillUnderTheFirstDrawing) {
  constexpr int kW = 40, kH = 30;
  auto count = [](HWND w, uint32_t colour) {
    GdiPixels p{};
    if (!WinGetWindowPixels(w, &p)) return -1;
    int n = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) n += p.pixels[y * p.stride + x] == colour;
    return n;
  };
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT all{0, 0, kW, kH};

  HWND fresh = Make(Class("win fill", DefWindowProcA), 0, 0, kW, kH);
  EXPECT_EQ(count(fresh, 0xFFFFFFu), kW * kH);

  HWND filled = Make("win fill", 0, 0, kW, kH);
  HDC dc = GetDC(filled);
  EXPECT_NE(FillRect(dc, &all, red), 0);
  SetPixel(dc, 5, 6, RGB(0, 0, 255));
  EXPECT_EQ(count(filled, 0xFF0000u), kW * kH - 1);
  EXPECT_EQ(Pixel(filled, 5, 6), 0x0000FFu);
  // A box without a pen a pixel past every side fills it all the same.
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ old_brush = SelectObject(dc, reinterpret_cast<HGDIOBJ>(green));
  EXPECT_TRUE(Rectangle(dc, -1, -1, kW + 1, kH + 1));
  SetPixel(dc, 7, 8, RGB(0, 0, 255));
  EXPECT_EQ(count(filled, 0x00FF00u), kW * kH - 1);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(reinterpret_cast<HGDIOBJ>(green));
  // Filled whole again, then scrolled and resized: the fill stays.
  EXPECT_NE(FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
  ASSERT_TRUE(WinScrollWindowPicture(filled, 3, 2));
  EXPECT_EQ(Pixel(filled, kW - 1, kH - 1), 0u);
  ASSERT_TRUE(MoveWindow(filled, 0, 0, kW + 10, kH, TRUE));
  EXPECT_EQ(Pixel(filled, kW - 1, kH - 1), 0u);
  EXPECT_EQ(Pixel(filled, kW + 5, 0), 0xFFFFFFu);
  ReleaseDC(filled, dc);

  HWND clipped = Make("win fill", 0, 0, kW, kH);
  dc = GetDC(clipped);
  HRGN part = CreateRectRgn(0, 0, 10, 10);
  SelectClipRgn(dc, part);
  DeleteObject(reinterpret_cast<HGDIOBJ>(part));
  EXPECT_NE(FillRect(dc, &all, red), 0);
  EXPECT_EQ(count(clipped, 0xFF0000u), 100);
  EXPECT_EQ(count(clipped, 0xFFFFFFu), kW * kH - 100);
  ReleaseDC(clipped, dc);

  DeleteObject(reinterpret_cast<HGDIOBJ>(red));
  for (HWND w : {fresh, filled, clipped}) DestroyWindow(w);
}
