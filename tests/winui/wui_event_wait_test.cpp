// The event toolkit's modal loop waits without spinning on the GTK backend
// too, while another window keeps painting.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "app/ap_event.h"
#include "platform/win32/user_api.h"
#include "platform/win32/win_gtk.h"
#include "platform/win32/win_window.h"
#include "tests/support/gtk_display.h"

namespace {

// Paints of either test window are counted here, since both are created from the one class that
// CountingProc serves.
int g_paints = 0;
HWND g_target = nullptr;

// BeginPaint and EndPaint clear the update region. Without them WM_PAINT would come again and
// again, and the processor time measured below would rise.
LRESULT CountingProc(HWND h, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    ++g_paints;
    return 0;
  }
  return DefWindowProcA(h, message, w, l);
}

// A timer set by SetTimer repeats until it is killed, so the callback kills it first and exactly
// one click is injected.
void ClickLater(HWND, UINT, uintptr_t id, DWORD) {
  KillTimer(nullptr, id);
  WinInjectMouse(g_target, WM_LBUTTONDOWN, 7, 8, MK_LBUTTON);
}

TEST(WuiEventWaitGtk, LoopBlocksUnderVirtualDisplay) {
  pwtest::VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb could not be started";
  setenv("DISPLAY", display.name().c_str(), 1);
  ASSERT_TRUE(WinUseGtkBackend());
  WNDCLASSA wc{};
  wc.lpfnWndProc = CountingProc;
  wc.lpszClassName = "evt gtk test";
  RegisterClassA(&wc);
  HWND a = CreateWindowExA(0, "evt gtk test", "A", WS_VISIBLE, 10, 10, 120, 90, nullptr, nullptr,
                           nullptr, nullptr);
  HWND b = CreateWindowExA(0, "evt gtk test", "B", WS_VISIBLE, 200, 10, 120, 90, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_TRUE(a && b);
  EVT_Window* w = nullptr;
  ASSERT_EQ(EVT_CreateWindow(a, &w), 0);
  // Let the display settle before measuring.
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  // Paints from the settling loop above must not count, only those handled inside the wait.
  g_paints = 0;
  g_target = a;
  SetTimer(nullptr, 0, 500, ClickLater);
  InvalidateRect(b, nullptr, FALSE);
  const std::clock_t cpu0 = std::clock();
  const auto wall0 = std::chrono::steady_clock::now();
  EVT_Event ev{};
  EVT_ReadEvent(w, 1u << EVT_BUTTON_PRESS, 0, 0, &ev);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  // clock() counts processor time, not elapsed time. Polling through the half second before the
  // click would use about 0.5 s, well over the 0.25 s allowed.
  const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  EXPECT_EQ(ev.type, EVT_BUTTON_PRESS);
  EXPECT_GE(wall, 0.45);
  EXPECT_LT(cpu, 0.25);
  // Window b was invalidated just before the wait and nothing else dispatches messages, so its
  // paint must have come from EVT_ReadEvent.
  EXPECT_GE(g_paints, 1);
  EVT_DestroyWindow(w);
  DestroyWindow(a);
  DestroyWindow(b);
}

}  // namespace
