// The window routines of scripts on a headless window with an event record:
// point vectors entered by scripted clicks, the window, sheet and view
// queries over a corpus drawing, message lines, and the end of the engine
// asked for while a script runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ap_coords.h"
#include "app/ap_event.h"
#include "app/ap_group.h"
#include "app/ap_opencgm.h"
#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "bsh/bsh.h"
#include "foundation/wsys.h"
#include "interact/ap_prompt.h"
#include "model/ob_app.h"
#include "model/ob_list.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/win32/user_api.h"
#include "platform/win32/win_window.h"
#include "script/ap_basic.h"
#include "script/ap_script.h"
#include "tests/support/corpus.h"

namespace {

using Argv = std::vector<std::string>;
// Unlike a full argument list, an entry leaves out the command word, so its first element is the
// label the script chose: rec "after" leaves {"after"}.
std::vector<Argv> g_calls;
int Record(BshContext*, int argc, char** argv) {
  g_calls.emplace_back(argv + 1, argv + argc);
  return 1;
}
// Asks for the end of the engine from inside a command, while the script that called it is still
// running.
int StopEngine(BshContext*, int, char**) {
  AP_StopBasicScript();
  return 1;
}
const ZXCommandEntry kCommands[] = {{"rec", &Record, -1, BSH_TRUST_RESTRICTED},
                                    {"stopengine", &StopEngine, -1, BSH_TRUST_FULL},
                                    {nullptr, nullptr, 0, 0}};

// The test on prompt texts also stores those here, with kind -2 to tell them from message boxes.
struct Box {
  std::string text, title;
  int kind;
};
std::vector<Box> g_boxes;

int AcceptRecord(AP_WindowData*, void*) {
  return 1;
}
// Has to agree with the size of the native window and with OB_PutWindowSize in SetUp, because the
// expected points are worked out from pixels of this canvas.
void WholeCanvas(PromptContext*, UT_IPoint* origin, int* width, int* height) {
  *origin = UT_IPoint{0, 0};
  *width = 1024;
  *height = 768;
}
// The pointer is cleared after the destruction, so the record never holds an event window that is
// gone.
void FreeRecord(AP_WindowData* data) {
  EVT_DestroyWindow(data->EventWindow);
  data->EventWindow = nullptr;
}

// Returns the text of a data file, not its path, so that a test can put a generated Sub Main
// behind the routines the file defines. A file that cannot be opened gives an empty string.
std::string Data(const char* name) {
  std::ifstream in(std::string(PW_TEST_SOURCE_DIR) + "/data/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Adds to a headless window what interactive prompts need: a native window, an event record on top
// of it, and a view with a known extent. Tests script their mouse input first and then run a
// source that consumes it.
class ScriptWindow : public testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_boxes.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "script window";
    RegisterClassA(&wc);
    native_ = CreateWindowExA(0, "script window", "", WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_EQ(OB_CreateApplication(15), 0);
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
    ASSERT_EQ(OB_PutWindowSize(window_, 1024, 768), 0);
    // Both record hooks must be set before AP_CreateWindowData and stay set until
    // AP_DestroyWindowData has run in TearDown, since FreeRecord is what releases the event
    // window.
    WSYS_HookTable* hooks = WSYS_GetHookTable();
    hooks->InitWindowData = AcceptRecord;
    hooks->FreeWindowData = FreeRecord;
    hooks->GetCanvasGeometry = WholeCanvas;
    hooks->AskYesNo = [](OB_Window*, const char*, const char*, int) { return 6; };
    hooks->MessageBox = [](OB_Window*, const char* text, const char* title, int kind) {
      g_boxes.push_back({text, title, kind});
      return 1;
    };
    ASSERT_EQ(AP_CreateWindowData(window_, nullptr), 1);
    AP_WindowData* data = AP_GetWindowData(window_);
    data->WindowMode = 3;
    ASSERT_EQ(EVT_CreateWindow(native_, &data->EventWindow), 0);
    // Handles the messages left by creating the window and then resets the input state, so that a
    // test's scripted clicks are the first input its prompts see.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EVT_ResetInputState();
    OB_Sheet* def = OB_GetDefaultSheet();
    // 1000 by 750 has the same 4 to 3 shape as the 1024 by 768 canvas, and it is set before
    // AP_ZoomToFit so that there is an extent to fit.
    def->extent[0] = 0, def->extent[1] = 0, def->extent[2] = 1000, def->extent[3] = 750;
    AP_SetTargetMode(4);
    AP_SetAllTargetWindows(window_);
    AP_ZoomToFit(window_, 0);
    ctx_ = BSH_NewContext();
    for (const ZXCommandEntry* e = kCommands; e->word; ++e) BSH_AddBuiltin(ctx_, e);
    AP_SetCommandContext(ctx_);
    ASSERT_EQ(AP_BasicScriptInit(kCommands), 1);
  }
  // Drops input a test may have left over, then stops the engine before its context and window go.
  // The hook table is cleared only after the window record is destroyed, and the native window
  // goes last, because the event record was built on it.
  void TearDown() override {
    WinEndScript();
    MSG m;
    // The messages are taken off the queue and not dispatched, so nothing reacts to them any more.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    AP_StopBasicScript();
    AP_SetCommandContext(nullptr);
    BSH_FreeContext(ctx_);
    // Walks the window's sheets while the window still exists; opened drawings have added sheets
    // whose data must be released.
    for (OB_ListLink* l = window_->sheets.head; l != nullptr; l = l->next)
      AP_FreeSheetData(OB_ListRecord<OB_Sheet>(l));
    AP_DestroyWindowData(window_);
    AP_SetAllTargetWindows(nullptr);
    AP_TermApp();
    WSYS_ClearHookTable();
    OB_DestroyApplication();
    DestroyWindow(native_);
  }
  // A full click: move, press, and a release 40 milliseconds later. The time t is passed in, so a
  // test decides how far apart its clicks are.
  void Click(int x, int y, DWORD t) {
    WinScriptMouse(native_, WM_MOUSEMOVE, x, y, 0, t);
    WinScriptMouse(native_, WM_LBUTTONDOWN, x, y, MK_LBUTTON, t);
    WinScriptMouse(native_, WM_LBUTTONUP, x, y, 0, t + 40);
  }
  // Uses the application's own conversion, so the expected point follows whatever view is current.
  UT_Point World(int x, int y) {
    UT_Point out{}, d{static_cast<float>(x), static_cast<float>(y)};
    AP_DeviceToWorldPoint(window_, 0, &out, &d);
    return out;
  }
  int Run(const std::string& source, std::string* err = nullptr) {
    testing::internal::CaptureStderr();
    const int result = AP_RunScriptSource(ctx_, source.c_str());
    const std::string text = testing::internal::GetCapturedStderr();
    if (err) *err = text;
    return result;
  }
  // The recorded call whose first word is name.
  Argv Call(const std::string& name) {
    // The first match wins and no match gives an empty vector. A test that runs a script twice
    // therefore clears g_calls in between, or it would read the earlier answer.
    for (const Argv& a : g_calls)
      if (!a.empty() && a[0] == name) return a;
    return {};
  }
  HWND native_ = nullptr;
  OB_Window* window_ = nullptr;
  BshContext* ctx_ = nullptr;
};

std::string Main(const std::string& body) {
  return "Sub Main\n" + body + "\nEnd Sub\n";
}

float F(const std::string& s) {
  return std::strtof(s.c_str(), nullptr);
}

}  // namespace

TEST_F(ScriptWindow, PointVectorsComeFromClicksInUserUnits) {
  // count is the number of points expected back, which can differ from the number of clicks:
  // ZX_LinePoint takes its first point from the script's array and needs only one click.
  const struct {
    const char* name;
    int type;
    std::vector<std::vector<int>> clicks;  // pixels; a third value 1 ends with a double click
    int count;
    bool firstFromArray;
  } cases[] = {
      {"ZX_Point", 1, {{100, 120}}, 1, false},
      {"ZX_Box", 1, {{300, 200}}, 1, false},  // the same value: one point
      {"ZX_Line", 3, {{100, 120}, {700, 500}}, 2, false},
      {"ZX_Polyline", 4, {{100, 120}, {700, 500}, {900, 60, 1}}, 3, false},
      {"ZX_CircleCenterPoint", 7, {{400, 400}, {500, 400}}, 2, false},
      {"ZX_Rectangle", 5, {{100, 100}, {300, 200}}, 2, false},
      {"ZX_Ellipse", 9, {{400, 300}, {600, 400}}, 2, false},
      {"ZX_LinePoint", 10, {{600, 300}}, 2, true},
  };
  for (const auto& c : cases) {
    g_calls.clear();
    DWORD t = 1000;
    for (const auto& p : c.clicks) {
      // The whole input is scripted before the run, because the prompt takes place inside Run and
      // the test gets no turn while it waits.
      Click(p[0], p[1], t);
      // The double click comes 100 milliseconds after the click on the same spot. It ends the
      // polyline without adding a point, so three clicks give three points.
      if (p.size() > 2) {
        WinScriptMouse(native_, WM_LBUTTONDBLCLK, p[0], p[1], MK_LBUTTON, t + 100);
        WinScriptMouse(native_, WM_LBUTTONUP, p[0], p[1], 0, t + 140);
      }
      // One second between clicks keeps them well apart from the 100 milliseconds used for the
      // double click.
      t += 1000;
    }
    std::string err;
    ASSERT_EQ(
        Run(Data("vector.bas") + Main("Vector " + std::string(c.name) + ", \"\", 0, 0"), &err), 1)
        << c.name << err;
    const Argv result = Call("result");
    ASSERT_EQ(result.size(), 4u) << c.name << err;
    EXPECT_EQ(result[1], "0") << c.name;
    EXPECT_EQ(result[2], std::to_string(c.count)) << c.name;
    // The one-element array grew to hold the points.
    EXPECT_EQ(result[3], std::to_string(c.count - 1)) << c.name;
    std::vector<Argv> points;
    for (const Argv& a : g_calls)
      if (a[0] == "point") points.push_back(a);
    ASSERT_EQ(points.size(), static_cast<size_t>(c.count)) << c.name;
    size_t next = 0;
    for (int i = 0; i < c.count; ++i) {
      // Starts from the point the script put into its array. Only points that came from a click
      // replace it and move next on, so for ZX_LinePoint point 1 is compared with click 0.
      UT_Point want{12.5f, -3.0f};
      if (!(c.firstFromArray && i == 0)) {
        want = World(c.clicks[next][0], c.clicks[next][1]);
        ++next;
      }
      // A ten-thousandth of the view width, about a tenth of a pixel on a canvas 1024 pixels wide,
      // leaves room for rounding in the conversions.
      const float tolerance = window_->properties.viewWidth * 1e-4f;
      EXPECT_NEAR(F(points[i][1]), want.x, tolerance) << c.name << " point " << i;
      EXPECT_NEAR(F(points[i][2]), want.y, tolerance) << c.name << " point " << i;
    }
    EXPECT_EQ(WinScriptRanOut(), 0) << c.name;
    // Ends the scripted input of this case, so that nothing of it reaches the next one.
    WinEndScript();
  }
}

TEST_F(ScriptWindow, PointVectorLimitsAreCheckedBeforeAnyPrompt) {
  // Minimum and maximum from the script must satisfy 1 <= min <= max <= the
  // profile's limit; otherwise nothing is prompted and the result is
  // ZX_ERROR.
  const struct {
    int min, max;
    const char* result;
  } cases[] = {
      {0, 5, "5"},     {3, 2, "5"},   {1, 10001, "5"},
      {1, 32767, "5"}, {-4, -1, "5"}, {2, 10000, "1"},  // valid: cancelled by the right button
  };
  for (const auto& c : cases) {
    g_calls.clear();
    // Scripted for each row, valid or not, so that a prompt raised by mistake would answer 1 and
    // not the expected 5.
    WinScriptMouse(native_, WM_RBUTTONDOWN, 120, 120, MK_RBUTTON, 1000);
    WinScriptMouse(native_, WM_RBUTTONUP, 120, 120, 0, 1040);
    std::string err;
    ASSERT_EQ(Run(Data("vector.bas") + Main("Vector ZX_Polyline, \"limits\", " +
                                            std::to_string(c.min) + ", " + std::to_string(c.max)),
                  &err),
              1)
        << err;
    const Argv result = Call("result");
    ASSERT_EQ(result.size(), 4u) << err;
    EXPECT_EQ(result[1], c.result) << c.min << ".." << c.max;
    // No points come back in either case, refused or cancelled.
    EXPECT_EQ(result[2], "0");
    WinEndScript();
  }
}

TEST_F(ScriptWindow, PointVectorPromptsAndCancel) {
  // The script's prompt texts are shown; the right button cancels.
  std::vector<std::string> prompts;
  // Takes over the hook for this test. A null text is kept as an empty string, because a
  // std::string cannot be built from a null pointer.
  WSYS_GetHookTable()->SetPromptAreaText = [](OB_Window*, const char* text) {
    g_boxes.push_back({text ? text : "", "prompt", -2});
  };
  // One point is given before the cancel, so that the prompt for the second point appears as well.
  Click(100, 100, 1000);
  WinScriptMouse(native_, WM_RBUTTONDOWN, 120, 120, MK_RBUTTON, 1500);
  WinScriptMouse(native_, WM_RBUTTONUP, 120, 120, 0, 1540);
  ASSERT_EQ(Run(Data("vector.bas") + Main("Vector ZX_Line, \"prompts\", 0, 0")), 1);
  const Argv result = Call("result");
  ASSERT_EQ(result.size(), 4u);
  EXPECT_EQ(result[1], "1");  // ZX_CANCEL
  bool first = false, second = false;
  // Looks through all the texts instead of comparing by position, since other texts may be shown
  // in between.
  for (const Box& b : g_boxes) {
    first |= b.text == "From where?";
    second |= b.text == "To where?";
  }
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
}

TEST_F(ScriptWindow, WindowSheetAndViewQueries) {
  PW_REQUIRE_CORPUS();
  // A named, non-const string, because the request takes a pointer to its characters and the
  // string must live through the open call.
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
  ASSERT_NE(window_->sheets.tail, nullptr);
  // The opened drawing is the last sheet of the window. Its name is read back from there, as the
  // request gave an empty one.
  OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(window_->sheets.tail);
  OB_SetTargetSheet(sheet);
  ASSERT_EQ(AP_GetTargetSheet(window_), sheet);
  const std::string name = sheet->properties.name;
  // The first window is the main one, which the window count leaves out.
  OB_Window* second = nullptr;
  ASSERT_EQ(OB_CreateWindow(&second), 0);
  std::string err;
  ASSERT_EQ(Run(Data("window.bas"), &err), 1) << err;
  EXPECT_EQ(Call("sheets"), (Argv{"sheets", "0", name + "\n", "1"}));
  EXPECT_EQ(Call("active"), (Argv{"active", "0", name}));
  EXPECT_EQ(Call("object"), (Argv{"object", name}));
  const Argv count = Call("count");
  ASSERT_EQ(count.size(), 5u);
  EXPECT_EQ(count[1], "1");
  EXPECT_EQ(count[2], "1");
  EXPECT_GT(std::atoi(count[3].c_str()), 0);
  EXPECT_EQ(count[4], "-1");
  EXPECT_EQ(Call("pixels"), (Argv{"pixels", "0", "1024", "0", "768"}));
  const OB_WindowProperties& p = window_->properties;
  const Argv center = Call("center");
  ASSERT_EQ(center.size(), 4u);
  EXPECT_EQ(center[1], "0");
  // The tolerance grows with the view width, since the values travel as text and are parsed back
  // as floats.
  EXPECT_NEAR(F(center[2]), p.viewCenter[0], p.viewWidth * 1e-4);
  EXPECT_NEAR(F(center[3]), p.viewCenter[1], p.viewWidth * 1e-4);
  const Argv width = Call("width");
  ASSERT_EQ(width.size(), 3u);
  EXPECT_NEAR(F(width[2]), p.viewWidth, p.viewWidth * 1e-4);
  // The zoom box clipped to the drawing lies inside the unclipped one.
  const Argv box = Call("zoombox"), limited = Call("limited");
  ASSERT_EQ(box.size(), 6u);
  ASSERT_EQ(limited.size(), 6u);
  EXPECT_EQ(box[1], "0");
  // After the status the box holds left, bottom, right and top, so the width is element 4 less
  // element 2.
  EXPECT_NEAR(F(box[4]) - F(box[2]), p.viewWidth, p.viewWidth * 1e-3);
  float min[2], max[2];
  ASSERT_EQ(AP_GetDrawingExtent(window_, min, max), 1);
  // Clipping takes the greater of the two left edges and the lesser of the two top edges.
  EXPECT_NEAR(F(limited[2]), std::max(F(box[2]), min[0]), p.viewWidth * 1e-4);
  EXPECT_NEAR(F(limited[5]), std::min(F(box[5]), max[1]), p.viewWidth * 1e-4);
  EXPECT_EQ(Call("factor")[1], "0");
  EXPECT_EQ(Call("increment")[1], "0");
  EXPECT_EQ(Call("id"), (Argv{"id", "0"}));
  // Unknown sheets, and no link record: ZX_ERROR.
  for (const char* q : {"hotspots", "links", "action", "hotspot"}) EXPECT_EQ(Call(q)[1], "5") << q;

  // Without a graphics target window the view queries answer ZX_ERROR.
  g_calls.clear();
  AP_GetWindowData(window_)->WindowMode = 1;
  ASSERT_EQ(Run(Data("window.bas"), &err), 1) << err;
  for (const char* q : {"sheets", "pixels", "center", "width", "zoombox", "factor", "id"})
    EXPECT_EQ(Call(q)[1], "5") << q;
  // Put back to the mode SetUp chose before the second window is destroyed and the fixture takes
  // the rest down.
  AP_GetWindowData(window_)->WindowMode = 3;
  OB_DestroyWindow(second);
}

TEST_F(ScriptWindow, MessageLinesAndShortMultilines) {
  std::string err;
  ASSERT_EQ(Run(Data("lines.bas"), &err), 1) << err;
  ASSERT_EQ(g_boxes.size(), 2u);
  // The lines of the message reach the window system as a single text joined by line breaks, in
  // one box.
  EXPECT_EQ(g_boxes[0].text, "first\nsecond\nthird");
  EXPECT_EQ(g_boxes[0].title, "Lines");
  EXPECT_EQ(g_boxes[0].kind, 2);
  EXPECT_EQ(g_boxes[1].kind, 0);
  // A count below 2 adds nothing.
  EXPECT_EQ(Call("multiline"), (Argv{"multiline", "5", "5"}));
}

TEST_F(ScriptWindow, TheEngineEndsAfterTheRunThatAskedForIt) {
  // The end asked for by a command a script called waits for the run:
  // the script goes on to its last line, and later runs find no engine.
  std::string err;
  EXPECT_EQ(Run(Main("stopengine\nrec \"after\"\nZX_SetReturnStatus ZX_OK"), &err), 1) << err;
  EXPECT_EQ(Call("after"), Argv{"after"});
  // The stop requested during the previous run has taken effect by now, so the script does not
  // start and records nothing.
  EXPECT_EQ(Run(Main("rec \"again\"")), 0);
  EXPECT_TRUE(Call("again").empty());
  // The ActiveX host ends the engine itself: stopping keeps it for the
  // host, and a new start works.
  ASSERT_EQ(AP_BasicScriptInit(kCommands), 1);
  // Changed only around the stop and then restored, so that the start below happens under the
  // usual host type.
  const int host = AP_GetHostType();
  AP_SetHostType(4);
  AP_StopBasicScript();
  AP_SetHostType(host);
  EXPECT_EQ(Run(Main("rec \"kept\"")), 0);
  ASSERT_EQ(AP_BasicScriptInit(kCommands), 1);
  EXPECT_EQ(Run(Main("rec \"restarted\"")), 1);
  EXPECT_EQ(Call("restarted"), Argv{"restarted"});
  // Asked for while values are captured, the end waits; a new start ends
  // the old engine first.
  AP_SetScriptCapture(1);
  AP_StopBasicScript();
  AP_SetScriptCapture(0);
  // Still 1: the stop came while capture was on, and switching capture off again did not by itself
  // end the engine.
  EXPECT_EQ(Run(Main("rec \"waiting\"")), 1);
  ASSERT_EQ(AP_BasicScriptInit(kCommands), 1);
  EXPECT_EQ(Run(Main("rec \"second\"")), 1);
  EXPECT_EQ(Call("second"), Argv{"second"});
}

TEST_F(ScriptWindow, GroupsOfADrawingAnswerByName) {
  std::string path = std::string(PW_TEST_SOURCE_DIR) + "/../host/adjacent.cgm";
  AP_OpenCgmRequest r{};
  int type = 1;
  r.window = window_;
  r.path = path.data();
  r.sheetName = "";
  r.sheetType = &type;
  r.scale = 1;
  ASSERT_EQ(AP_OpenCgmSheet(&r), 1);
  OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(window_->sheets.tail);
  OB_SetTargetSheet(sheet);
  const std::string name = sheet->properties.name;
  // Records the active object and the active hotspot in one run, so both answers belong to the
  // same state. The variable s is passed to rec after the query that fills it, and the expected
  // "b" shows that the query has run by then.
  const std::string source = Main(
      "Dim s As String\n"
      "rec \"object\", ZX_ActiveObjectName()\n"
      "rec \"hotspot\", CStr(ZX_QueryActiveHotspot(\"" +
      name + "\", s)), s");
  // Without a target group the sheet names itself.
  AP_GetWindowData(window_)->WindowMode = 4;
  std::string err;
  ASSERT_EQ(Run(source, &err), 1) << err;
  EXPECT_EQ(Call("object"), (Argv{"object", name}));
  // With one, the group: as the active object and as the active hotspot
  // (asked of windows of mode 4 only).
  ASSERT_EQ(AP_SetTargetGroup(window_, "b", 0), 1);
  // The same source runs again, and Call would otherwise find the answers from before the group
  // was set.
  g_calls.clear();
  ASSERT_EQ(Run(source, &err), 1) << err;
  EXPECT_EQ(Call("object"), (Argv{"object", "b"}));
  EXPECT_EQ(Call("hotspot"), (Argv{"hotspot", "0", "b"}));
  // The group is still set; only the mode changes. The query then answers 5 and leaves the string
  // empty.
  AP_GetWindowData(window_)->WindowMode = 3;
  g_calls.clear();
  ASSERT_EQ(Run(source, &err), 1) << err;
  EXPECT_EQ(Call("hotspot"), (Argv{"hotspot", "5", ""}));
}

// A script's three-point mark-up line becomes one polyline on the target
// sheet of an authoring window, holding those points in user units; fewer
// than two points add nothing and answer ZX_ERROR.
TEST_F(ScriptWindow, AMultilineOfThreePointsIsOnePolyline) {
  std::string path = std::string(PW_TEST_SOURCE_DIR) + "/../host/adjacent.cgm";
  AP_OpenCgmRequest r{};
  int type = 1;
  r.window = window_;
  r.path = path.data();
  r.sheetName = "";
  r.sheetType = &type;
  r.scale = 1;
  ASSERT_EQ(AP_OpenCgmSheet(&r), 1);
  OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(window_->sheets.tail);
  OB_SetTargetSheet(sheet);
  // Takes a snapshot of the sheet's objects in list order, used before and after the run so that
  // existing objects of the drawing do not matter.
  auto objects = [&] {
    std::vector<OB_Object*> all;
    for (OB_ListLink* l = sheet->objects.head; l != nullptr; l = l->next)
      all.push_back(OB_ObjectOfLink(l));
    return all;
  };
  const std::vector<OB_Object*> before = objects();
  AP_GetWindowData(window_)->WindowMode = 4;
  std::string err;
  const int ran = Run(Data("multiline.bas"), &err);
  // Restored before the result is checked, because a failing ASSERT leaves the test at once and
  // TearDown should find the usual mode.
  AP_GetWindowData(window_)->WindowMode = 3;
  ASSERT_EQ(ran, 1) << err;
  EXPECT_EQ(Call("three"), (Argv{"three", "0"})) << err;
  EXPECT_EQ(Call("short"), (Argv{"short", "5", "5", "5"}));
  const std::vector<OB_Object*> after = objects();
  // Exactly one more object: the three points became one polyline, and the refused short lines
  // left nothing behind. New objects join the end of the list, so the last one is the line.
  ASSERT_EQ(after.size(), before.size() + 1);
  OB_Object* line = after.back();
  ASSERT_EQ(line->kind, OB_KIND_POLYLINE);
  ASSERT_EQ(OB_GetPointCount(line), 3);
  const UT_Point expected[] = {{10, 20}, {110, 20}, {60, 95}};
  for (int i = 0; i < 3; ++i) {
    // Takes the way back: stored points are in sheet units and go through world units to the user
    // units the script wrote, so that they can be compared with its numbers.
    UT_Point stored{}, world{};
    ASSERT_EQ(OB_GetPoint(line, i, &stored.x, &stored.y), 0);
    AP_SheetToWorldPoint(window_, 0, &world, &stored);
    AP_ConvertUserPoint(window_, &world, 1);
    EXPECT_NEAR(world.x, expected[i].x, 0.01) << i;
    EXPECT_NEAR(world.y, expected[i].y, 0.01) << i;
  }
}
