// The zoom and display commands on a graphics target window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AP/Both/ap_state.h"
#include "AP/Both/ap_window.h"
#include "commands/zx_commands.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

int AcceptWindowData(AP_WindowData*, void*) {
  return 1;
}

int Command(int (*handler)(BshContext*, int, char**), std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return handler(nullptr, static_cast<int>(words.size()), argv.data());
}

float Width(OB_Window* window) {
  OB_WindowProperties* p = nullptr;
  if (OB_GetWindowProperties(window, &p, OB_WP_VIEW_WIDTH) != 0) return -1;
  const float w = p->viewWidth;
  OB_FreeWindowProperties(p, 0);
  return w;
}

TEST(ZxView, ZoomInOutAndFitOnTheTargetWindow) {
  ASSERT_EQ(OB_CreateApplication(15, 0), 0);
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  WSYS_GetHookTable()->InitWindowData = AcceptWindowData;
  ASSERT_EQ(AP_CreateWindowData(window, nullptr), 1);
  AP_GetWindowData(window)->WindowMode = 3;
  OB_PutWindowSize(window, 1024, 768);
  OB_Sheet* def = OB_GetDefaultSheet();
  def->extent[0] = 0, def->extent[1] = 0, def->extent[2] = 1000, def->extent[3] = 500;
  AP_SetAllTargetSlots(window);
  AP_SetTargetMode(4);
  AP_SetZoomInc(2.0f);

  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-fit"}), 1);
  const float fitted = Width(window);
  EXPECT_FLOAT_EQ(fitted, 1020);
  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-in"}), 1);
  EXPECT_FLOAT_EQ(Width(window), fitted / 2);
  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-out"}), 1);
  EXPECT_EQ(Width(window), fitted);
  // A refused increment changes nothing; an accepted one is kept.
  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-increment", "5"}), 1);
  EXPECT_FLOAT_EQ(AP_GetZoomInc(), 2.0f);
  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-increment", "1.5"}), 1);
  EXPECT_FLOAT_EQ(AP_GetZoomInc(), 1.5f);
  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-fit", "-exact"}), 1);
  EXPECT_FLOAT_EQ(Width(window), 1000);
  EXPECT_EQ(Command(ZXCMD_DisplayWindow, {"displaywindow"}), 1);

  // Magnifier settings: values within range only; a refused x is -1.
  AP_SetMagnifierWidth(360);
  EXPECT_EQ(Command(ZXCMD_SetMagnifier, {"setmagnifier", "-width", "20", "-x", "5000", "-maxmeg",
                                         "8", "-type", "raster"}),
            1);
  EXPECT_EQ(AP_GetMagnifierWidth(), 360);
  EXPECT_EQ(AP_GetMagnifierX(), -1);
  EXPECT_EQ(AP_GetMagnifierMaxMeg(), 8);
  EXPECT_EQ(AP_GetMagnifierType(), 1);
  AP_SetMagnifierType(0);
  AP_SetMagnifierMaxMeg(16);
  AP_SetMagnifierX(0);

  // The main window is no graphics window.
  AP_SetAllTargetSlots(AP_GetMainWindow());
  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-in"}), 0);

  AP_DestroyWindowData(window);
  AP_TermApp();
  WSYS_ClearHookTable();
  OB_DestroyApplication();
}

}  // namespace
