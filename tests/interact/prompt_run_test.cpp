// The modal prompt driven by scripted input on the headless window: the
// events are handed out only when the loop waits, on the script's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/ap_api.h"
#include "app/ap_coords.h"
#include "app/ap_event.h"
#include "app/ap_magnifier.h"
#include "app/ap_opencgm.h"
#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "interact/ap_constrain.h"
#include "interact/ap_getters.h"
#include "interact/ap_keys.h"
#include "interact/ap_prompt.h"
#include "interact/ap_prompt_loop.h"
#include "interact/ap_rubber.h"
#include "interact/ap_snap.h"
#include "model/ob_app.h"
#include "model/ob_list.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/win32/user_api.h"
#include "platform/win32/win_window.h"
#include "tests/support/corpus.h"

namespace {

// Drives the modal point prompt end to end on a native window whose mouse events come from a
// script. The fixture builds the application, window record and event window; a test then calls
// AP_SetupPrompt, queues its events with rising times, and starts AP_GetPointArgs, which takes
// them while it waits. The events must be queued before that call, because a modal prompt does not
// return until it ends. Results are read from the caller's point array and the PromptContext and
// compared with World(). File-level variables carry the window and the scripted answers to the
// hooks and the window procedure, which are free functions.
constexpr UINT kNestedPrompt = WM_USER + 1;
constexpr UINT kCloseWindow = WM_USER + 2;

OB_Window* g_window = nullptr;
// Holds set-up result * 10 + run result, so the two can be told apart: 10 would mean set up but
// not run. The test puts -1 here first, a value that shows the message never arrived.
int g_nestedResult = -1;
std::vector<int> g_answers;  // "Entered points OK?" answers, in order

// Adds nothing to the new record; SetUp attaches the event window itself, after
// AP_CreateWindowData has returned.
int AcceptRecord(AP_WindowData*, void*) {
  return 1;
}
// The whole 1024 x 768 window is the prompt's canvas.
void WholeCanvas(PromptContext*, UT_IPoint* origin, int* width, int* height) {
  *origin = UT_IPoint{0, 0};
  *width = 1024;
  *height = 768;
}
// Counterpart of the EVT_CreateWindow call in SetUp. The pointer is cleared so that the record
// does not keep a destroyed event window.
void FreeRecord(AP_WindowData* data) {
  EVT_DestroyWindow(data->EventWindow);
  data->EventWindow = nullptr;
}
// Gives the answers out first in, first out. With {2, 1} the first question gets 2 and the second
// 1; an empty list gives 6 for each further question.
int Answer(OB_Window*, const char*, const char*, int) {
  if (g_answers.empty()) return 6;
  const int a = g_answers.front();
  g_answers.erase(g_answers.begin());
  return a;
}

// A filter that some other part of the window had installed.
int OtherFilter(EVT_Window*, EVT_Event*, void*) {
  return 0;
}

// Runs inside the prompt's loop when that loop dispatches a posted message, which lets a test act
// on the window while AP_GetPointArgs is still on the stack.
LRESULT Plain(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kNestedPrompt) {
    // The nested prompt gets an array of its own, so points it might enter could not be mistaken
    // for the outer prompt's.
    UT_Point points[3] = {};
    const int setUp = AP_SetupPrompt(AP_GetPromptContext(g_window), 9, points, nullptr);
    char* argv[] = {const_cast<char*>("line"), nullptr};
    int argc = 1;
    g_nestedResult = setUp * 10 + AP_GetPointArgs(g_window, &argc, argv);
    return 0;
  }
  if (m == kCloseWindow) {
    AP_DestroyWindowData(g_window);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// Fixture with a fresh application, window and record for each test. The native window, the model
// window and the canvas hook all use 1024 x 768, so a scripted pixel is the same pixel in each of
// them.
class PromptRun : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Plain;
    wc.lpszClassName = "prompt run";
    RegisterClassA(&wc);
    native_ = CreateWindowExA(0, "prompt run", "", WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_EQ(OB_CreateApplication(15), 0);
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
    g_window = window_;
    ASSERT_EQ(OB_PutWindowSize(window_, 1024, 768), 0);
    // The hooks go in before AP_CreateWindowData so that they are in place while the record is
    // made.
    WSYS_HookTable* hooks = WSYS_GetHookTable();
    hooks->InitWindowData = AcceptRecord;
    hooks->FreeWindowData = FreeRecord;
    hooks->AskYesNo = Answer;
    hooks->GetCanvasGeometry = WholeCanvas;
    ASSERT_EQ(AP_CreateWindowData(window_, nullptr), 1);
    data_ = AP_GetWindowData(window_);
    ASSERT_EQ(EVT_CreateWindow(native_, &data_->EventWindow), 0);
    // Works off the messages left by creating the window, so that they do not reach a test's first
    // prompt. The input state is reset after this, not before, to drop what these messages may
    // have changed.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EVT_ResetInputState();
    g_answers.clear();
  }
  void TearDown() override {
    WinEndScript();
    MSG m;
    // Leftover messages are removed without being dispatched, so a posted kCloseWindow or
    // kNestedPrompt cannot run Plain during the teardown.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    // Two tests have already destroyed the record at this point, so this call must also work on a
    // window without one. It comes before the hook table is cleared, because FreeRecord is reached
    // through that table.
    AP_DestroyWindowData(window_);
    AP_TermApp();
    WSYS_ClearHookTable();
    OB_DestroyApplication();
    DestroyWindow(native_);
  }
  // Sends move and press at time t and the release at t + 40. A later event must leave room for
  // that: after Click(100, 50, 2000) the release is at 2040, so a double click follows at 2100.
  void Click(int x, int y, DWORD t) {
    WinScriptMouse(native_, WM_MOUSEMOVE, x, y, 0, t);
    WinScriptMouse(native_, WM_LBUTTONDOWN, x, y, MK_LBUTTON, t);
    WinScriptMouse(native_, WM_LBUTTONUP, x, y, 0, t + 40);
  }
  // Converts with the view as it is at the moment of the call. After a zoom the same pixel gives
  // another point, so a test must choose whether to call this before or after Run.
  UT_Point World(int x, int y, int mode = 0) {
    UT_Point out{}, d{static_cast<float>(x), static_cast<float>(y)};
    AP_DeviceToWorldPoint(window_, mode, &out, &d);
    return out;
  }
  // Passes the command word alone, with argc 1, so the points have to come from the script.
  // Returns 1 when the points were accepted and 0 when the prompt was cancelled or stayed
  // installed.
  int Run(const char* word) {
    char* argv[] = {const_cast<char*>(word), nullptr};
    int argc = 1;
    return AP_GetPointArgs(window_, &argc, argv);
  }
  float ViewWidth() { return window_->properties.viewWidth; }

  HWND native_ = nullptr;
  OB_Window* window_ = nullptr;
  AP_WindowData* data_ = nullptr;
};

// EXPECT_FLOAT_EQ allows a few units in the last place, so this suits points that went through the
// same conversion as World(), not ones worked out by other arithmetic.
void ExpectPoint(const UT_Point& got, const UT_Point& want, const char* what) {
  EXPECT_FLOAT_EQ(got.x, want.x) << what;
  EXPECT_FLOAT_EQ(got.y, want.y) << what;
}

}  // namespace

TEST_F(PromptRun, ClickedPixelsBecomeTheLinesWorldPoints) {
  PromptContext* c = AP_GetPromptContext(window_);
  UT_Point pts[3] = {};
  AP_SetupPrompt(c, 9, pts, nullptr);
  Click(50, 60, 1000);
  Click(200, 100, 2000);
  ASSERT_EQ(Run("line"), 1);
  // Zero shows that the second point ended the prompt, not a script that had nothing left to give.
  EXPECT_EQ(WinScriptRanOut(), 0);
  ExpectPoint(pts[0], World(50, 60), "first");
  ExpectPoint(pts[1], World(200, 100), "second");
  // DevicePoints is set while a prompt is installed and null once it has ended; other tests use it
  // as the same sign.
  EXPECT_EQ(c->DevicePoints, nullptr);
  EXPECT_EQ(AP_GetPromptActive(), 0);
  ASSERT_EQ(c->LastPointCount, 2);  // kept as the window's last points
  ExpectPoint(c->LastPoints[1], pts[1], "last points");
}

TEST_F(PromptRun, RightButtonCancelsAndARunOutScriptCannotHang) {
  PromptContext* c = AP_GetPromptContext(window_);
  UT_Point pts[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
  AP_SetupPrompt(c, 9, pts, nullptr);
  Click(50, 60, 1000);
  WinScriptMouse(native_, WM_RBUTTONDOWN, 70, 70, MK_RBUTTON, 1500);
  EXPECT_EQ(Run("line"), 0);
  EXPECT_EQ(c->PointCount, 1);      // the caller keeps what was entered
  EXPECT_EQ(c->LastPointCount, 0);  // nothing accepted
  ExpectPoint(pts[0], World(50, 60), "kept");
  EXPECT_EQ(c->DevicePoints, nullptr);
  EXPECT_EQ(data_->EventWindow->eventFilter, nullptr);  // filters restored
  // Sets up the same context and array again, so a cancelled prompt must leave both ready for use.
  AP_SetupPrompt(c, 9, pts, nullptr);
  Click(50, 60, 3000);  // then nothing more: the prompt is cancelled
  EXPECT_EQ(Run("line"), 0);
  EXPECT_GT(WinScriptRanOut(), 0);
}

TEST_F(PromptRun, DoubleClickOrARepeatedClickEndsAPolyline) {
  PromptContext* c = AP_GetPromptContext(window_);
  std::vector<UT_Point> pts(10001);
  AP_SetupPrompt(c, 12, pts.data(), nullptr);
  Click(10, 10, 1000);
  Click(100, 50, 2000);
  WinScriptMouse(native_, WM_LBUTTONDBLCLK, 100, 50, MK_LBUTTON, 2100);
  WinScriptMouse(native_, WM_LBUTTONUP, 100, 50, 0, 2140);
  ASSERT_EQ(Run("polyline"), 1);
  // The double click falls on the pixel of the click before it and adds no third point.
  EXPECT_EQ(c->PointCount, 2);
  EXPECT_NE(c->Modifiers & 16, 0);
  ExpectPoint(pts[1], World(100, 50), "double click");

  AP_SetupPrompt(c, 12, pts.data(), nullptr);
  Click(10, 10, 5000);
  Click(100, 50, 6000);
  Click(300, 80, 7000);
  Click(301, 81, 8000);  // on the third point's pixel: dropped, the polyline ends
  ASSERT_EQ(Run("polyline"), 1);
  // Four clicks give three points: (301, 81) is one pixel right of and below (300, 80) and still
  // counts as a repeat, so the match is not an exact one.
  EXPECT_EQ(c->PointCount, 3);
  ExpectPoint(pts[2], World(300, 80), "third");
}

TEST_F(PromptRun, TheWheelZoomsWithoutEnteringAPoint) {
  // 1000 x 750 has the 4:3 shape of the 1024 x 768 window, so the box fits without a margin on
  // either side.
  UT_Point lower{0, 0}, upper{1000, 750};
  AP_ZoomToBox(window_, lower.x, lower.y, upper.x, upper.y, 0, 0, 0);
  const float before = ViewWidth();
  const UT_Point under = World(300, 200, 1);
  PromptContext* c = AP_GetPromptContext(window_);
  UT_Point pts[3] = {};
  AP_SetupPrompt(c, 9, pts, nullptr);
  WinScriptMouse(native_, WM_MOUSEMOVE, 300, 200, 0, 1000);
  // The wheel distance sits in the high word of wParam; 120 is one notch forward.
  WinScriptMouse(native_, WM_MOUSEWHEEL, 300, 200, static_cast<WPARAM>(120) << 16, 1100);
  Click(40, 40, 2000);
  Click(80, 90, 3000);
  ASSERT_EQ(Run("line"), 1);
  EXPECT_EQ(c->PointCount, 2);
  // With an increment of 1.25, a width of 1000 would become 800.
  EXPECT_NEAR(ViewWidth(), before / AP_GetZoomInc(), before * 1e-5);
  const UT_Point still = World(300, 200, 1);  // the point under the wheel stays
  EXPECT_NEAR(still.x, under.x, before * 1e-3);
  EXPECT_NEAR(still.y, under.y, before * 1e-3);
  // World() is called after the zoom, so this also shows that the click was converted in the new
  // view and not in the one the prompt started with.
  ExpectPoint(pts[0], World(40, 40), "after the zoom");
}

TEST_F(PromptRun, ANestedPromptInTheSameWindowIsRefused) {
  PromptContext* c = AP_GetPromptContext(window_);
  UT_Point pts[3] = {};
  AP_SetupPrompt(c, 9, pts, nullptr);
  // Posted before Run, so the loop dispatches it while the outer prompt is active and Plain tries
  // to start a second one.
  PostMessageA(native_, kNestedPrompt, 0, 0);
  Click(50, 60, 1000);
  Click(200, 100, 2000);
  testing::internal::CaptureStderr();
  g_nestedResult = -1;
  const int outer = Run("line");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_nestedResult, 0);  // neither set up nor run
  EXPECT_NE(err.find("[AP_PromptInit] *** Re-entrant call!***"), std::string::npos);
  ASSERT_EQ(outer, 1);  // the running prompt kept its own points
  ExpectPoint(pts[0], World(50, 60), "first");
  ExpectPoint(pts[1], World(200, 100), "second");
}

TEST_F(PromptRun, NoRestartsWithTheOptionPointsAndBatchKeepsAll) {
  PromptContext* c = AP_GetPromptContext(window_);
  std::vector<UT_Point> pts(10001);
  AP_SetupPrompt(c, 12, pts.data(), nullptr);
  c->ConfirmationTitle = "Add Polyline";
  // The first double click raises a question that gets 2, which drops (100, 100) and (200, 100).
  // The second double click raises another that gets 1, which accepts.
  g_answers = {2, 1};  // No, then the batch answer
  Click(100, 100, 1000);
  Click(200, 100, 2000);
  WinScriptMouse(native_, WM_LBUTTONDBLCLK, 200, 100, MK_LBUTTON, 2100);
  WinScriptMouse(native_, WM_LBUTTONUP, 200, 100, 0, 2140);
  Click(300, 300, 4000);
  WinScriptMouse(native_, WM_LBUTTONDBLCLK, 300, 300, MK_LBUTTON, 4100);
  WinScriptMouse(native_, WM_LBUTTONUP, 300, 300, 0, 4140);
  char* argv[] = {const_cast<char*>("polyline"), const_cast<char*>("-xy"), const_cast<char*>("5"),
                  const_cast<char*>("6"), nullptr};
  // Counts the word, the option and its two numbers, but not the closing null.
  int argc = 4;
  ASSERT_EQ(AP_GetPointArgs(window_, &argc, argv), 1);
  ASSERT_EQ(c->PointCount, 2);  // the option point and the point after the restart
  ExpectPoint(pts[0], UT_Point{5, 6}, "option point");
  ExpectPoint(pts[1], World(300, 300), "after No");
  EXPECT_TRUE(g_answers.empty());
}

TEST_F(PromptRun, ClosingTheWindowMidPromptCancelsIt) {
  PromptContext* c = AP_GetPromptContext(window_);
  UT_Point pts[3] = {};
  AP_SetupPrompt(c, 9, pts, nullptr);
  Click(50, 60, 1000);
  WinScriptMouse(native_, WM_MOUSEMOVE, 70, 70, 0, 1500);
  PostMessageA(native_, kCloseWindow, 0, 0);
  // The record is destroyed while this call is running, so the prompt has to return without using
  // it again. From here on c must not be read either; the checks below look everything up by
  // window.
  EXPECT_EQ(Run("line"), 0);
  EXPECT_EQ(AP_GetWindowData(window_), nullptr);
  EXPECT_EQ(AP_GetPromptContext(window_), nullptr);
}

TEST_F(PromptRun, CorpusLinesAndPolylinesGiveTheViewsWorldPoints) {
  PW_REQUIRE_CORPUS();
  std::string path = pwtest::CorpusDir() + "/cgm/plotutils/diagram_clear.cgm";
  AP_OpenCgmRequest r{};
  int type = 1;
  r.window = window_;
  r.path = path.data();
  r.sheetName = "";
  r.sheetType = &type;
  r.scale = 1;
  ASSERT_EQ(AP_OpenCgmSheet(&r), 1);
  ASSERT_EQ(AP_ZoomToFit(window_, 0), 1);
  // World point of a pixel centre from the view: width across 1024 pixels,
  // centre at the window's middle, y upwards.
  const float w = window_->properties.viewWidth;
  const float cx = window_->properties.viewCenter[0], cy = window_->properties.viewCenter[1];
  // One scale serves both axes. For pixel (700, 500) and w = 1024 this gives cx + 188 and cy -
  // 116.
  auto expected = [&](int x, int y) {
    return UT_Point{cx + (x - 512) * w / 1024, cy - (y - 384) * w / 1024};
  };
  const int clicks[][2] = {{100, 120}, {700, 500}, {900, 60}};
  for (int mode : {0, 1}) {
    for (int type : {9, 12}) {
      PromptContext* c = AP_GetPromptContext(window_);
      std::vector<UT_Point> pts(10001);
      AP_SetupPrompt(c, type, pts.data(), nullptr);
      c->CoordinateMode = mode;
      const int n = type == 9 ? 2 : 3;
      DWORD t = 1000;
      for (int i = 0; i < n; ++i, t += 1000) Click(clicks[i][0], clicks[i][1], t);
      if (type == 12) {
        // After three clicks t is 4000, so the double click comes at 3100 and its release at 3140,
        // just after the third click's release at 3040.
        WinScriptMouse(native_, WM_LBUTTONDBLCLK, clicks[2][0], clicks[2][1], MK_LBUTTON, t - 900);
        WinScriptMouse(native_, WM_LBUTTONUP, clicks[2][0], clicks[2][1], 0, t - 860);
      }
      ASSERT_EQ(Run(type == 9 ? "line" : "polyline"), 1) << mode << "/" << type;
      ASSERT_EQ(c->PointCount, n);
      for (int i = 0; i < n; ++i) {
        const UT_Point want = expected(clicks[i][0], clicks[i][1]);
        // The tolerance is about a hundredth of a pixel, as one pixel is w / 1024.
        EXPECT_NEAR(pts[i].x, want.x, w * 1e-5) << mode << "/" << type << " point " << i;
        EXPECT_NEAR(pts[i].y, want.y, w * 1e-5) << mode << "/" << type << " point " << i;
      }
      // The next pass starts its times at 1000 again, so the old script and its clock must end
      // first.
      WinEndScript();
    }
  }
  for (OB_ListLink* l = window_->sheets.head; l != nullptr; l = l->next)
    AP_FreeSheetData(OB_ListRecord<OB_Sheet>(l));
}

TEST_F(PromptRun, TheMagnifierFollowsThePointerAndAClickEndsIt) {
  PromptContext* c = AP_GetPromptContext(window_);
  UT_Point lower{0, 0}, upper{1000, 750};
  AP_ZoomToBox(window_, lower.x, lower.y, upper.x, upper.y, 0, 0, 0);
  const float width = ViewWidth();
  data_->MagnifierBufferScale = 4;  // the open magnifier's factor
  // Modal (no window system moves it): motion moves it, a click magnifies
  // there and ends the prompt without a point.
  UT_Point pts[2] = {};
  AP_SetupPrompt(c, 23, pts, nullptr);
  WinScriptMouse(native_, WM_MOUSEMOVE, 300, 200, 0, 1000);
  WinScriptMouse(native_, WM_MOUSEMOVE, 320, 240, 0, 1100);
  WinScriptMouse(native_, WM_LBUTTONDOWN, 320, 240, MK_LBUTTON, 1200);
  // Taken before Run, because the click changes the view and the same pixel would then give
  // another point.
  const UT_Point at = World(320, 240, 1);
  EXPECT_EQ(Run("magnify"), 0);
  EXPECT_FLOAT_EQ(data_->MagnifierPoint.x, at.x);
  EXPECT_FLOAT_EQ(data_->MagnifierPoint.y, at.y);
  EXPECT_LT(ViewWidth(), width / 2);  // magnified about the click
  EXPECT_NEAR(window_->properties.viewCenter[0], at.x, width * 1e-4);
  EXPECT_NEAR(window_->properties.viewCenter[1], at.y, width * 1e-4);
  EXPECT_EQ(c->DevicePoints, nullptr);
  WinEndScript();

  // Non-modal: the prompt stays installed; the window procedure feeds each
  // motion to the prompt's motion handler on a copy of the context, then
  // tracks it, and a button press ends it with the filters put back.
  data_->TrackingWord = 0;
  AP_SetMagnifierOpen(1);
  int eventData = 0;
  // A filter is installed beforehand so that the checks at the end can tell a real restore from a
  // filter merely set to null.
  EVT_SetEventFilter(data_->EventWindow, OtherFilter, &eventData, nullptr, nullptr);
  AP_SetupPrompt(c, 23, pts, nullptr);
  EXPECT_EQ(Run("magnify"), 0);
  // Run returned 0 here too, so this is what separates a prompt left installed from a cancelled
  // one.
  ASSERT_NE(c->DevicePoints, nullptr);
  EXPECT_EQ(AP_GetToolMode(window_), 6);
  EXPECT_NE(data_->EventWindow->eventFilter, OtherFilter);
  for (const UT_IPoint p : {UT_IPoint{100, 100}, UT_IPoint{140, 90}}) {
    PromptContext copy = *c;
    EVT_Event motion{};
    motion.type = EVT_MOTION;
    motion.x = p.x;
    motion.y = p.y;
    AP_OnPromptMotion(&motion, &copy, 0, 0);
    AP_TrackPromptMotion(window_);
    const UT_Point w = World(p.x, p.y, 1);
    EXPECT_FLOAT_EQ(data_->MagnifierPoint.x, w.x);
    EXPECT_FLOAT_EQ(data_->MagnifierPoint.y, w.y);
  }
  EXPECT_EQ(AP_HandlePromptButton(window_), 0);
  EXPECT_EQ(c->DevicePoints, nullptr);
  EXPECT_EQ(AP_GetToolMode(window_), -1);
  EXPECT_EQ(data_->EventWindow->eventFilter, OtherFilter);
  EXPECT_EQ(data_->EventWindow->eventFilterData, &eventData);
  // The flag is set without naming a window, so it is put back by hand for the tests that follow.
  AP_SetMagnifierOpen(0);
}

namespace {
std::vector<PromptContext*> g_frames;
// Keeps just the context each frame was drawn with; the test asks whose canvas was used, not what
// was drawn.
void RecordFrame(PromptContext* p, const UT_IPoint*, int) {
  g_frames.push_back(p);
}
}  // namespace

TEST_F(PromptRun, TheZoomToolDrawsItsWireFrameOnThePromptsCanvas) {
  UT_Point lower{0, 0}, upper{1000, 750};
  AP_ZoomToBox(window_, lower.x, lower.y, upper.x, upper.y, 0, 0, 0);
  const float before = ViewWidth();
  WSYS_GetHookTable()->DrawFeedbackPolylines = RecordFrame;
  g_frames.clear();
  PromptContext* c = AP_GetPromptContext(window_);
  UT_Point pts[3] = {};
  AP_SetupPrompt(c, 9, pts, nullptr);
  WinScriptMouse(native_, WM_MBUTTONDOWN, 500, 400, MK_MBUTTON, 1000);  // the tool starts
  WinScriptMouse(native_, WM_MOUSEWHEEL, 500, 400, static_cast<WPARAM>(120) << 16, 1100);
  WinScriptMouse(native_, WM_MBUTTONUP, 500, 400, 0, 1150);
  WinScriptMouse(native_, WM_MBUTTONDOWN, 500, 400, MK_MBUTTON, 1200);  // and ends
  WinScriptMouse(native_, WM_MBUTTONUP, 500, 400, 0, 1250);
  Click(40, 40, 2000);
  Click(80, 90, 3000);
  ASSERT_EQ(Run("line"), 1);
  // The second middle press has ended the tool, so the two clicks after it went to the prompt as
  // points.
  EXPECT_EQ(AP_GetInteractiveZoom(), 0);
  ASSERT_FALSE(g_frames.empty());
  for (PromptContext* p : g_frames) EXPECT_EQ(p, c);
  EXPECT_NEAR(ViewWidth(), before / 1.25f, before * 1e-4);  // one zoom-in step
  ExpectPoint(pts[0], World(40, 40), "after the tool");
}

TEST_F(PromptRun, AMagnifierPromptLeftInstalledGoesWithItsWindow) {
  PromptContext* c = AP_GetPromptContext(window_);
  data_->TrackingWord = 0;
  AP_SetMagnifierOpen(1);
  UT_Point pts[2] = {};
  AP_SetupPrompt(c, 23, pts, nullptr);
  EXPECT_EQ(Run("magnify"), 0);
  EXPECT_EQ(AP_GetPromptActive(), 1);
  // Run has returned but the prompt is still active, so destroying the record has to take the
  // prompt down with it.
  AP_DestroyWindowData(window_);  // closed with the magnifier open
  EXPECT_EQ(AP_GetPromptActive(), 0);
  AP_SetMagnifierOpen(0);
}

// The box prompt behind placing a picture by dragging: two clicks give the
// corners, the second held to the ratio (height / width) from the first; a
// right press cancels.
TEST_F(PromptRun, TheBoxPromptKeepsItsRatio) {
  Click(100, 100, 1000);
  Click(300, 150, 2000);
  UT_Point first{}, second{};
  ASSERT_EQ(AP_PromptBox(window_, 0.5f, &first, &second), 1);
  ExpectPoint(first, World(100, 100), "first corner");
  // The clicked y of 150 is replaced: the box is 200 pixels wide, 200 * 0.5 = 100 high, so the
  // corner lies at 100 + 100 = 200.
  ExpectPoint(second, World(300, 200), "second corner, half as high as wide");
  Click(100, 100, 3000);
  WinScriptMouse(native_, WM_RBUTTONDOWN, 200, 200, MK_RBUTTON, 3500);
  WinScriptMouse(native_, WM_RBUTTONUP, 200, 200, 0, 3540);
  EXPECT_EQ(AP_PromptBox(window_, 0.5f, &first, &second), 0);
}
