// A hosted window the host makes larger: the record, the canvas and the
// double-buffered picture follow the new size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ap_records.h"
#include "app/ap_startup.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "tests/winui/gui_fixture.h"

namespace {

TEST(WuiResize, AGrownWindowIsDrawnWhole) {
  ASSERT_NE(guitest::StartUp(), nullptr);
  guitest::HostWindows host(100, 100);
  OB_Window* window = guitest::CreateHosted(host.child);
  ASSERT_NE(window, nullptr);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("pw_resize_" + std::to_string(getpid()) + ".cgm");
  // A red square that fills whatever the view shows of it.
  std::ofstream(path) << "BEGMF \"r\";\nMFVERSION 1;\nVDCTYPE real;\nBEGPIC \"p\";\n"
                         "VDCEXT 0 0 100 100;\nBEGPICBODY;\nCOLRMODE DIRECT;\nINTSTYLE SOLID;\n"
                         "FILLCOLR 255 0 0;\nRECT (-1000,-1000) (1000,1000);\nENDPIC;\nENDMF;\n";
  ASSERT_NE(guitest::OpenDrawing(window, path.c_str()), nullptr);
  AP_WindowData* data = AP_GetWindowData(window);
  ASSERT_NE(data, nullptr);
  AP_SetDoubleBuffer(1);
  AP_WindowResized(window, 0, 100, 100);
  float width = 50, cx = 50, cy = 50;
  AP_SetView(window, &width, &cx, &cy);
  guitest::Paint(host.child);

  // The host makes its window twice as large and says so.
  data->WindowFlags = 0;
  MoveWindow(host.child, 10, 10, 200, 200, TRUE);
  AP_WindowResized(window, 0, 200, 200);
  EXPECT_NE(data->WindowFlags & AP_WINDOW_REDRAW_PENDING, 0);
  int pw = 0, ph = 0;
  ASSERT_EQ(AP_GetWindowPixelSize(window, &pw, &ph), 1);
  EXPECT_EQ(pw, 200);
  EXPECT_EQ(ph, 200);
  // The canvas corners are those of the new size: the upper-right one is
  // the world point of device (200, -1).
  float x = 0, y = 0;
  ASSERT_EQ(AP_ViewDeviceToWorld(window, 200, -1, &x, &y), 1);
  EXPECT_NEAR(data->CanvasUpperRight.x, x, 1e-3);
  EXPECT_NEAR(data->CanvasUpperRight.y, y, 1e-3);

  // Every pixel of the larger window shows the square, the part the old
  // back buffer did not cover too.
  guitest::Paint(host.child);
  const std::vector<uint32_t> pixels = guitest::Pixels(host.child);
  ASSERT_EQ(pixels.size(), 200u * 200u);
  size_t red = 0;
  for (uint32_t c : pixels) red += c == 0xFF0000;
  EXPECT_EQ(red, pixels.size());

  AP_SetDoubleBuffer(0);
  AP_CloseWindow(window);
  guitest::Exit();
  std::filesystem::remove(path);
}

}  // namespace
