// The box form of zoom and the drag form of pan, with their points given
// as "-xy" options (the interactive runs are in the host program's tests).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/ap_state.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "commands/zx_commands.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

int AcceptWindowData(AP_WindowData*, void*) {
  return 1;
}
int g_drags = 0, g_dragEnds = 0;
void CountDrag(OB_Window*, int, int, int end) {
  ++(end ? g_dragEnds : g_drags);
}

int Command(int (*handler)(BshContext*, int, char**), std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return handler(nullptr, static_cast<int>(words.size()), argv.data());
}

class ZxViewPrompt : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OB_CreateApplication(15), 0);
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
    WSYS_GetHookTable()->InitWindowData = AcceptWindowData;
    WSYS_GetHookTable()->DragScroll = CountDrag;
    ASSERT_EQ(AP_CreateWindowData(window_, nullptr), 1);
    AP_GetWindowData(window_)->WindowMode = 3;
    OB_PutWindowSize(window_, 1024, 768);
    OB_Sheet* def = OB_GetDefaultSheet();
    def->extent[0] = 0, def->extent[1] = 0, def->extent[2] = 1000, def->extent[3] = 500;
    AP_SetAllTargetSlots(window_);
    AP_SetTargetMode(4);
    AP_ZoomToFit(window_, 0);
    g_drags = g_dragEnds = 0;
  }
  void TearDown() override {
    AP_DestroyWindowData(window_);
    AP_TermApp();
    WSYS_ClearHookTable();
    OB_DestroyApplication();
  }
  OB_Window* window_ = nullptr;
};

}  // namespace

TEST_F(ZxViewPrompt, ZoomWithoutAnOptionTakesTheBoxOfItsPoints) {
  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-xy", "600", "100", "-xy", "200", "400"}), 1);
  // The corners in any order; the box with its 1% border fills the window.
  const OB_WindowProperties& p = window_->properties;
  EXPECT_FLOAT_EQ(p.viewWidth, 400 * 1.02f);
  EXPECT_FLOAT_EQ(p.viewCenter[0], 400);
  EXPECT_FLOAT_EQ(p.viewCenter[1], 250);
  // One point, and no event record to wait on for the second: the prompt
  // is cancelled and the view stays.
  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-xy", "0", "0"}), 1);
  EXPECT_FLOAT_EQ(p.viewWidth, 400 * 1.02f);
}

TEST_F(ZxViewPrompt, PanWithoutAStepDragsAndEndsTheDrag) {
  const float centre = window_->properties.viewCenter[0];
  EXPECT_EQ(Command(ZXCMD_Pan, {"pan", "-noloop", "-xy", "0", "0", "-xy", "10", "10"}), 1);
  EXPECT_EQ(g_dragEnds, 1);
  EXPECT_EQ(Command(ZXCMD_Pan, {"pan", "-up", "-down"}), 0);  // no step, no points: cancelled
  EXPECT_EQ(g_dragEnds, 2);
  EXPECT_EQ(g_drags, 0);
  EXPECT_FLOAT_EQ(window_->properties.viewCenter[0], centre);
}

namespace {
std::vector<std::string> g_asked;
int AnswerViewport(OB_Window*, char* out, int width, const char* title, const char* text,
                   const char*, int) {
  g_asked.push_back(std::string(title ? title : "") + "|" + (text ? text : "") + "|" + out);
  std::snprintf(out, static_cast<size_t>(width), "%s", "north");
  return 1;
}
}  // namespace

TEST_F(ZxViewPrompt, ViewportWithoutANameAsksOfferingTheLastName) {
  WSYS_GetHookTable()->PromptString = AnswerViewport;
  g_asked.clear();
  // A name given is taken as it is; without one the user is asked.
  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-viewport", "south"}), 1);
  EXPECT_TRUE(g_asked.empty());
  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-viewport"}), 1);
  EXPECT_EQ(Command(ZXCMD_Zoom, {"zoom", "-v"}), 1);
  EXPECT_EQ(g_asked, (std::vector<std::string>{"Viewport|Specify Viewport|south",
                                               "Viewport|Specify Viewport|north"}));
}
