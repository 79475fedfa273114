// End to end in the plug-in host: start-up, a window the host hands over
// (a child of its top-level window), drawing into it, the window operations
// of the hook table and closing it, on the headless backend and on the GTK
// backend under a virtual X server, where the results are read back from
// the display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>

#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "platform/win32/win_gtk.h"
#include "platform/win32/win_window.h"
#include "tests/support/gtk_display.h"
#include "tests/winui/gui_fixture.h"

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return pwtest::kGtkLeakSuppressions;
}

namespace {

using guitest::HostWindows;

int FilledSlots() {
  void* slots[WSYS_SLOT_COUNT];
  std::memcpy(slots, WSYS_GetHookTable(), sizeof slots);
  int n = 0;
  for (void* s : slots) n += s != nullptr;
  return n;
}

// What the display shows at a point of the host's top-level window: read
// from the screen under GTK (null area: nothing to read).
struct Display {
  GtkWidget* area = nullptr;
  bool Shows(int x, int y, uint32_t rgb) const {
    if (area == nullptr) return true;
    return pwtest::RunUntil([&] { return pwtest::ScreenPixel(area, x, y) == rgb; });
  }
  bool DoesNotShow(int x, int y, uint32_t rgb) const {
    if (area == nullptr) return true;
    return pwtest::RunUntil([&] { return pwtest::ScreenPixel(area, x, y) != rgb; });
  }
};

void RunEndToEnd(bool gtk) {
  ASSERT_NE(guitest::StartUp(), nullptr);
  EXPECT_EQ(FilledSlots(), 128);
  {
    HostWindows host(160, 120);
    Display display;
    if (gtk) {
      display.area = pwtest::DrawingArea(host.top);
      ASSERT_NE(display.area, nullptr);
    }
    OB_Window* window = guitest::CreateHosted(host.child);
    AP_WindowData* data = AP_GetWindowData(window);
    ASSERT_NE(data, nullptr);

    // A new hosted window is white; its background is drawn through the
    // table into its back buffer.
    EXPECT_TRUE(display.Shows(15, 15, 0xFFFFFF));
    WSYS_SetBackgroundColor(window, WSYS_Rgb{0, 0, 255});
    GdiPixels p{};
    ASSERT_TRUE(WinGetWindowPixels(host.child, &p));
    EXPECT_EQ(p.pixels[60 * p.stride + 80] & 0xFFFFFF, 0x0000FFu);
    EXPECT_TRUE(display.Shows(15, 15, 0x0000FF));
    EXPECT_EQ(WinFetchedDCs(host.child), 0);

    // Title: the plug-in's frame is the child window; the host's own
    // window keeps its title.
    WSYS_SetWindowTitle(window, "Drawing");
    WSYS_SetWindowTitle(window, nullptr);
    char title[32] = "";
    GetWindowTextA(host.child, title, sizeof title);
    EXPECT_STREQ(title, "Drawing");
    if (gtk) {
      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(gtk_widget_get_toplevel(display.area))), "Host");
    }

    // Move: the child shows at its new place.
    WSYS_MoveWindow(window, 300, 200);
    WSYS_MoveWindow(window, 30, 25);
    RECT r{};
    GetWindowRect(host.child, &r);
    POINT origin{0, 0};
    ClientToScreen(host.top, &origin);
    EXPECT_EQ(r.left - origin.x, 30);
    EXPECT_EQ(r.top - origin.y, 25);
    EXPECT_TRUE(display.Shows(35, 30, 0x0000FF));
    EXPECT_TRUE(display.DoesNotShow(12, 12, 0x0000FF));

    // Iconify, restore, iconify, hide and show.
    WSYS_IconifyWindow(window);
    EXPECT_TRUE(IsIconic(host.child));
    EXPECT_EQ(WSYS_UniconifyWindow(window), 1);
    EXPECT_FALSE(IsIconic(host.child));
    WSYS_IconifyWindow(window);
    WSYS_HideWindow(window);
    EXPECT_FALSE(IsWindowVisible(host.child));
    EXPECT_TRUE(display.DoesNotShow(35, 30, 0x0000FF));
    EXPECT_EQ(WSYS_ShowWindow(window), 1);
    EXPECT_TRUE(IsWindowVisible(host.child));
    EXPECT_FALSE(IsIconic(host.child));
    EXPECT_TRUE(display.Shows(35, 30, 0x0000FF));
    EXPECT_EQ(WSYS_ShowWindow(nullptr), 0);

    // Closing leaves the native window with the host.
    WSYS_CloseWindow(window);
    EXPECT_TRUE(IsWindow(host.child));
    EXPECT_EQ(GetPropA(host.child, "ob_handle"), nullptr);
    EXPECT_EQ(AP_GetWindowData(window), nullptr);
    if (gtk) {
      EXPECT_EQ(pwtest::DrawingArea(host.top), display.area);
    }
    OB_DestroyWindow(window);
  }
  guitest::Exit();
  EXPECT_EQ(GetPropA(GetDesktopWindow(), "ob_handle"), nullptr);
  EXPECT_EQ(FilledSlots(), 0);
}

TEST(WuiEndToEnd, Headless) {
  RunEndToEnd(false);
}

TEST(WuiEndToEndGtk, UnderVirtualDisplay) {
  pwtest::VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb could not be started";
  setenv("DISPLAY", display.name().c_str(), 1);
  ASSERT_TRUE(WinUseGtkBackend());
  RunEndToEnd(true);
}

}  // namespace
