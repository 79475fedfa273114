// The zoom and display commands on a graphics target window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "DID/draw/did_context.h"
#include "commands/zx_commands.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_sheet.h"
#include "model/ob_template.h"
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

float CentreX(OB_Window* window) {
  OB_WindowProperties* p = nullptr;
  if (OB_GetWindowProperties(window, &p, OB_WP_VIEW_CENTER) != 0) return -1;
  const float x = p->viewCenter[0];
  OB_FreeWindowProperties(p, 0);
  return x;
}

// A graphics window of 1024 x 768 with a drawing context, over a default
// sheet of 1000 x 500, the target of every mode.
class ZxView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OB_CreateApplication(15), 0);
    ASSERT_EQ(OB_CreateWindow(&window), 0);
    WSYS_GetHookTable()->InitWindowData = AcceptWindowData;
    ASSERT_EQ(AP_CreateWindowData(window, nullptr), 1);
    data = AP_GetWindowData(window);
    data->WindowMode = 3;
    ASSERT_EQ(DID_Init(&data->DrawingContext), 1);
    OB_PutWindowSize(window, 1024, 768);
    OB_Sheet* def = OB_GetDefaultSheet();
    def->extent[0] = 0, def->extent[1] = 0, def->extent[2] = 1000, def->extent[3] = 500;
    AP_SetAllTargetSlots(window);
    AP_SetTargetMode(4);
  }
  void TearDown() override {
    DID_Term(data->DrawingContext);
    data->DrawingContext = nullptr;
    AP_DestroyWindowData(window);
    AP_TermApp();
    WSYS_ClearHookTable();
    OB_DestroyApplication();
  }
  OB_Window* window = nullptr;
  AP_WindowData* data = nullptr;
};

TEST_F(ZxView, ZoomInOutAndFitOnTheTargetWindow) {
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
}

// setdisplay, zoom to a group, the box display and the commands whose
// back-ends answer failure on a window with a sheet of two groups.
TEST_F(ZxView, SetDisplayGroupsAndBoxes) {
  OB_SheetProperties props{};
  props.name = const_cast<char*>("plan");
  props.scale = 1.0f;
  props.visibility = 1;
  OB_Sheet* sheet = nullptr;
  ASSERT_EQ(OB_AddSheet(window, nullptr, &props, &sheet), 0);
  OB_SetTargetSheet(sheet);
  sheet->extent[0] = 0, sheet->extent[1] = 0, sheet->extent[2] = 1000, sheet->extent[3] = 500;
  OB_GroupProperties gp{};
  gp.name = const_cast<char*>("pumps");
  OB_Group* group = nullptr;
  ASSERT_EQ(OB_AddGroup(sheet, &gp, &group), 0);
  const char* box[] = {"100", "50", "300", "150", nullptr};
  TA_Definition* d = nullptr;
  OB_GroupProperty* property = nullptr;
  ASSERT_EQ(TA_Define("viewcontext", "number", box, "fixed", nullptr, &d), 1);
  ASSERT_EQ(OB_AddGroupProperty(group, d, &property), 0);
  TA_FreeDefinition(d, TA_MASK_ALL, 1);

  EXPECT_EQ(Command(ZXCMD_SetDisplay,
                    {"setdisplay", "-zoomwidth", "100", "-xcenter", "10", "-ycenter", "20"}),
            1);
  EXPECT_FLOAT_EQ(Width(window), 100);
  EXPECT_FLOAT_EQ(CentreX(window), 10);
  // A width out of range is refused; the centre alone still moves.
  EXPECT_EQ(Command(ZXCMD_SetDisplay, {"setdisplay", "-zoomwidth", "0", "-xcenter", "30"}), 1);
  EXPECT_FLOAT_EQ(Width(window), 100);
  EXPECT_FLOAT_EQ(CentreX(window), 30);

  // The group's view context, 200 x 100, fills the 1024 x 768 window's
  // width without a margin.
  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-group", "pumps"}), 1);
  EXPECT_FLOAT_EQ(Width(window), 200);
  EXPECT_FLOAT_EQ(CentreX(window), 200);
  // An unknown second name changes nothing.
  const char* names[] = {"pumps", "valves", nullptr};
  EXPECT_EQ(AP_ZoomToGroups(window, nullptr, names, 0), 0);
  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-group", "valves"}), 1);
  EXPECT_FLOAT_EQ(Width(window), 200);
  // Without a name: the sheet's target group, when it has one.
  EXPECT_EQ(AP_ZoomToGroups(window, "plan", nullptr, 0), 0);
  if (AP_GetSheetData(sheet) == nullptr) AP_CreateSheetData(sheet);
  AP_GetSheetData(sheet)->targetGroup = group;
  EXPECT_EQ(Command(ZXCMD_SetDisplay, {"setdisplay", "-zoomwidth", "50"}), 1);
  EXPECT_EQ(AP_ZoomToGroups(window, "plan", nullptr, 0), 1);
  EXPECT_FLOAT_EQ(Width(window), 200);
  // Nothing is selected: the view stays.
  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-selected"}), 1);
  EXPECT_FLOAT_EQ(Width(window), 200);

  EXPECT_EQ(data->DrawingContext->boxDisplay, 0);
  EXPECT_EQ(Command(ZXCMD_BoxVis, {"boxvis"}), 1);
  EXPECT_EQ(data->DrawingContext->boxDisplay, 1);
  EXPECT_EQ(Command(ZXCMD_BoxVis, {"boxvis"}), 1);
  EXPECT_EQ(data->DrawingContext->boxDisplay, 0);

  // The window rotation answers 0 when done; an angle out of range is
  // refused; the view transform needs a view of that name.
  EXPECT_EQ(Command(ZXCMD_RotateWindow, {"rotatewindow", "-angle", "400"}), 0);
  EXPECT_EQ(Command(ZXCMD_TransformView, {"transformview", "-scale", "2"}), 0);
  EXPECT_EQ(Command(ZXCMD_TransformView, {"transformview"}), 0);

  AP_FreeSheetData(sheet);
}

}  // namespace
