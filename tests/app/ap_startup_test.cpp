// Start-up and exit on the headless window system, as the plug-in and the
// run-time host call them.
#include "app/ap_startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ap_resource.h"
#include "app/ap_state.h"
#include "foundation/wsys.h"
#include "geom/hitrgn.h"
#include "geom/ob_geometry.h"
#include "loader/ob_load.h"
#include "model/ob_app.h"
#include "model/ob_extent.h"
#include "model/ob_object.h"
#include "model/ob_pick.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"
#include "platform/win32/user_api.h"
#include "tests/support/corpus.h"
#include "winui/wui_startup.h"

namespace {

namespace fs = std::filesystem;

// The slots of a function table, read as words.
template <typename Table>
std::vector<uintptr_t> Slots(const Table* table) {
  // The words are copied out with memcpy, so a table of function pointers can be read as integers
  // without casting one type to the other. Its size has to be a whole number of words, or the
  // division would drop the tail and the copy would not fit.
  std::vector<uintptr_t> words(sizeof(Table) / sizeof(uintptr_t));
  std::memcpy(words.data(), table, sizeof(Table));
  return words;
}

// Counts the slots that are not null: a filled HITRGN_OpTable gives 25, a cleared table 0.
template <typename Table>
int SetSlots(const Table* table) {
  int set = 0;
  for (uintptr_t w : Slots(table)) set += w != 0;
  return set;
}

// Gives each test its own PICTORA directory and ends with no application running.
// AP_FreeResourceDirs follows each change of the variable, on the way in and on the way out, so
// that no directory kept from the former value stays in use.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's directory.
    // Tests within one process share the name, which works because TearDown removes the directory.
    root_ = fs::temp_directory_path() / ("pw_ap_startup_" + std::to_string(getpid()));
    fs::create_directories(root_);
    setenv("PICTORA", root_.c_str(), 1);
    AP_FreeResourceDirs();
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave the application running; the forced exit ends
    // it without a question, so the next test starts from nothing.
    if (AP_IsAppInitialised()) AP_ExitRequest(AP_EXIT_FORCED, 1);
    OB_DestroyApplication();
    unsetenv("PICTORA");
    AP_FreeResourceDirs();
    fs::remove_all(root_);
  }
  static HWND Desktop() { return GetDesktopWindow(); }
  static int Start(const char* line, int host) {
    return AP_StartUp(nullptr, Desktop(), line, host);
  }
  fs::path root_;
};

// The hook slots are plain function pointers, so the functions put into them cannot capture
// anything and have to count in a global.
int g_boxCalls = 0;

// The plug-in's start-up: host type 3, the desktop window, an empty line;
// then exit, twice in one process.
TEST_F(StartupTest, PluginStartUpInstallsOnceAndExitLeavesNothing) {
  // SetSlots counts pointer-sized words, so the numbers expected below hold only while both tables
  // consist of nothing but slots. A table that gains or loses a slot stops the build here.
  static_assert(sizeof(HITRGN_OpTable) == 25 * sizeof(uintptr_t));
  static_assert(sizeof(WSYS_HookTable) == WSYS_SLOT_COUNT * sizeof(uintptr_t));
  // The second round repeats every check in the same process, so anything the first exit left
  // behind would make the new start-up fail.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Start("", AP_HOST_PLUGIN), 1);
    OB_Window* main = AP_GetMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->properties.name, "main_app_window");
    // The desktop window carries the main window as a property. Exit has to take it away again,
    // which is checked at the end of the round.
    EXPECT_EQ(GetPropA(Desktop(), "ob_handle"), main);
    for (int mode = 1; mode <= 5; ++mode) EXPECT_EQ(AP_GetTargetSlot(mode), main) << mode;
    EXPECT_EQ(AP_GetHostType(), AP_HOST_PLUGIN);
    EXPECT_EQ(AP_GetStartingUp(), 0);
    EXPECT_EQ(SetSlots(HITRGN_GetOpTable()), 25);

    // The window-system services read the state: a batch message box
    // answers 1 without calling its slot.
    g_boxCalls = 0;
    // The replaced slot would answer 3, so the 1 expected below can only come from the batch check
    // made before the slot is called.
    WSYS_GetHookTable()->MessageBox = [](OB_Window*, const char*, const char*, int) {
      return ++g_boxCalls, 3;
    };
    AP_SetBatch(1);
    EXPECT_EQ(WSYS_MessageBox(nullptr, "text", "title", 0), 1);
    EXPECT_EQ(g_boxCalls, 0);

    // The one-time initialisation does not run twice.
    OB_Window* other = nullptr;
    ASSERT_EQ(OB_CreateWindow(&other), 0);
    // A second call answers 0 and leaves the first window as the main one, even though it is given
    // another valid window.
    EXPECT_EQ(AP_InitApp(other, nullptr), 0);
    EXPECT_EQ(AP_GetMainWindow(), main);

    // From here on the checks show what exit undoes: both function tables are emptied, the test's
    // own MessageBox slot included, and the batch mode set above is off again for the next round.
    EXPECT_EQ(AP_ExitRequest(AP_EXIT_FORCED, AP_HOST_PLUGIN), 0);
    EXPECT_EQ(AP_IsAppInitialised(), 0);
    EXPECT_EQ(SetSlots(WSYS_GetHookTable()), 0);
    EXPECT_EQ(SetSlots(HITRGN_GetOpTable()), 0);
    EXPECT_EQ(GetPropA(Desktop(), "ob_handle"), nullptr);
    EXPECT_EQ(AP_GetMainWindow(), nullptr);
    EXPECT_EQ(AP_GetTargetSlot(1), nullptr);
    EXPECT_EQ(AP_GetBatch(), 0);
    OB_DestroyApplication();
  }
}

TEST_F(StartupTest, VersionOptionEndsTheProcess) {
  // In this style the child process runs the test program afresh up to this test instead of going
  // on from a fork, so SetUp runs in the child too. The text expected below is searched for in the
  // child's standard error.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Start("-v", AP_HOST_RUNTIME), ::testing::ExitedWithCode(0), "Pictora Runtime");
}

TEST_F(StartupTest, StartLineWords) {
  // The file has to exist, though it may be empty: a line that as a whole names a file becomes
  // "-cgm -f file", whereas "nosuchfile.cgm" stays a single plain word.
  const std::string file = (root_ / "plant.cgm").string();
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Quotes around the file name are dropped for the -f word, but the quoted text follows as a
  // fourth word. With " -batch" after it the line no longer names a file, so it is split at the
  // blanks; runs of blanks, and blanks at either end, yield no empty words.
  struct Case {
    std::string line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {file, {"-cgm", "-f", file}},
      {"\"" + file + "\"", {"-cgm", "-f", file, "\"" + file + "\""}},
      {"nosuchfile.cgm", {"nosuchfile.cgm"}},
      {file + " -batch", {file, "-batch"}},
      {"  -width   300 ", {"-width", "300"}},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that the count is written even for an empty line, where it must be 0
    // for the range below to be valid.
    int count = -1;
    char** words = AP_SplitStartLine(c.line.c_str(), &count);
    ASSERT_NE(words, nullptr);
    std::vector<std::string> got(words, words + count);
    EXPECT_EQ(got, c.words) << c.line;
    // The vector ends with a null pointer, as argv does. The words are copied into got before
    // AP_FreeStartWords releases them.
    EXPECT_EQ(words[count], nullptr);
    AP_FreeStartWords(words);
  }
}

TEST_F(StartupTest, StartOptionsOfTheRuntimeHost) {
  // On its own -nowindow gives 0, but together with -stdin or -server it gives 1. Options may be
  // shortened to a point: -verb and -maxc are taken, -bat is not. A -maxcolors without a number
  // leaves 256 in place.
  struct Case {
    const char* line;
    int result;
    int batch, verifyExit, verbose, maxColors;
  } cases[] = {
      {"", 1, 0, 0, 0, 256},
      {"-nowindow", 0, 0, 0, 0, 256},
      {"-nowindow -stdin", 1, 0, 0, 0, 256},
      {"-nowindow -server 2711", 1, 0, 0, 0, 256},
      {"-batch -verifyexit -verb -maxc 64", 1, 1, 1, 1, 64},
      {"-bat -maxcolors x", 1, 0, 0, 0, 256},  // too short a prefix, no number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Start(c.line, AP_HOST_RUNTIME), c.result);
    EXPECT_EQ(AP_IsAppInitialised(), 1);  // set up even when the result is 0
    EXPECT_EQ(AP_GetBatch(), c.batch);
    EXPECT_EQ(AP_GetVerifyExit(), c.verifyExit);
    EXPECT_EQ(AP_GetVerbose(), c.verbose);
    EXPECT_EQ(AP_GetMaxColors(), c.maxColors);
    // Each case starts from a fresh state. The last row depends on it: it expects 0, 0, 0 and 256
    // right after a row that set all four options.
    AP_ExitRequest(AP_EXIT_FORCED, AP_HOST_RUNTIME);
    OB_DestroyApplication();
  }
}

int g_questions = 0;
// What the replaced AskYesNo slot answers: 3 stands for yes and 2 for no in the table below.
int g_answer = 0;

TEST_F(StartupTest, ExitModes) {
  struct Case {
    const char* name;
    // The kind is the second argument of AP_ExitRequest. Kinds 0 and 1 lead to a question in
    // AP_EXIT_ASK mode, while kind 4 exits without one.
    int mode, verifyExit, batch, kind, answer;
    // The result does not tell whether the application ended: "ask, yes" and "ask, no" both return
    // 0, and only AP_EXIT_CHECK_ONLY returns 1. That is why the exit has a column of its own. In
    // batch mode an ask neither asks nor exits.
    int result, exited, asked;
  } cases[] = {
      {"ask, yes", AP_EXIT_ASK, 0, 0, 1, 3, 0, 1, 1},
      {"ask, no", AP_EXIT_ASK, 0, 0, 1, 2, 0, 0, 1},
      {"ask author, yes", AP_EXIT_ASK, 0, 0, 0, 3, 0, 1, 1},
      {"ask in batch", AP_EXIT_ASK, 0, 1, 1, 3, 0, 0, 0},
      {"ask, kind 4 asks nothing", AP_EXIT_ASK, 0, 0, 4, 2, 0, 1, 0},
      {"forced", AP_EXIT_FORCED, 1, 0, 1, 2, 0, 1, 0},
      {"check only", AP_EXIT_CHECK_ONLY, 1, 0, 1, 2, 1, 0, 0},
      {"verify off", AP_EXIT_ASK_IF_VERIFY, 0, 0, 1, 2, 0, 1, 0},
      {"verify on, no", AP_EXIT_ASK_IF_VERIFY, 1, 0, 1, 2, 0, 0, 1},
      {"verify on, yes", AP_EXIT_ASK_IF_VERIFY, 1, 0, 1, 3, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Start("", AP_HOST_RUNTIME), 1);
    // Both settings are made after the start, because starting with an empty line leaves them at
    // 0.
    AP_SetVerifyExit(c.verifyExit);
    AP_SetBatch(c.batch);
    g_questions = 0;
    g_answer = c.answer;
    WSYS_GetHookTable()->AskYesNo = [](OB_Window*, const char*, const char*, int) {
      return ++g_questions, g_answer;
    };
    EXPECT_EQ(AP_ExitRequest(c.mode, c.kind), c.result);
    EXPECT_EQ(AP_IsAppInitialised() == 0, c.exited == 1);
    EXPECT_EQ(g_questions, c.asked);
    // Cases that refuse or only check leave the application running; it has to be ended before the
    // next Start. Forced mode does so whatever the verify setting and the answer are.
    if (AP_IsAppInitialised()) AP_ExitRequest(AP_EXIT_FORCED, c.kind);
    OB_DestroyApplication();
  }
}

// Distance from a point to the segment a-b.
float SegmentDistance(float x, float y, const OB_Point& a, const OB_Point& b) {
  // The variable t is the place along a-b nearest to the point, 0 at a and 1 at b. Clamping makes
  // points beyond an end measure to that end: for a (0,0), b (10,0) and the point (13,4), t is
  // 1.3, cut to 1, and the distance is 5.
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length2 = dx * dx + dy * dy;
  // Two equal end points would divide by zero; t = 0 then gives the distance to a.
  float t = length2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / length2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

// After start-up, picking a real drawing needs nothing more: a line and a
// Bezier curve are hit on their paths, and a filled polygon is hit well
// inside its outline, which only the exact hit region that start-up
// installed can tell.
TEST_F(StartupTest, PickingARealDrawing) {
  PW_REQUIRE_CORPUS();
  ASSERT_EQ(Start("", AP_HOST_PLUGIN), 1);
  OB_Window* main = AP_GetMainWindow();
  // The window is square, so a view width taken from the longer side of a drawing also takes in
  // the shorter side.
  ASSERT_EQ(OB_PutWindowSize(main, 400, 400), 0);
  OB_Sheet* sheet = nullptr;
  // The size of one device pixel in sheet units. It depends on the view, so show works it out anew
  // after setting the view of each drawing.
  float pixel = 0;
  // Loads a corpus drawing into a new sheet of the main window and shows it.
  auto show = [&](const char* name) {
    OB_SheetProperties props{};
    props.scale = 1;
    props.visibility = 1;
    props.name = const_cast<char*>(name);
    ASSERT_EQ(OB_AddSheet(main, nullptr, &props, &sheet), 0);
    const std::string file = pwtest::CorpusDir() + "/cgm/dia/" + name;
    ASSERT_EQ(OB_LoadCgmIntoSheet(file.c_str(), sheet, nullptr, nullptr), 0);
    const float* e = sheet->extent;
    OB_WindowProperties view{};
    // The extent holds min x, min y, max x, max y. The factor leaves a margin of 5 % of the longer
    // side at each end: an extent of 200 by 100 gives a view width of 220.
    view.viewWidth = std::max(e[2] - e[0], e[3] - e[1]) * 1.1f;
    view.viewCenter[0] = (e[0] + e[2]) / 2;
    view.viewCenter[1] = (e[1] + e[3]) / 2;
    ASSERT_EQ(OB_PutWindowProperties(main, &view, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER), 0);
    ASSERT_EQ(OB_DeviceLengthToSheet(sheet, &pixel, 1), 0);
    // The absolute value keeps the lower corner of the pick box below the upper one.
    pixel = std::fabs(pixel);
  };
  auto picks = [&](OB_Object* o, float x, float y) {
    // The pick box reaches one pixel to each side of the point.
    const float box[4] = {x - pixel, y - pixel, x + pixel, y + pixel};
    OB_Object** hits = nullptr;
    int count = 0;
    EXPECT_EQ(OB_PickObjects(sheet, nullptr, 0, box, &hits, &count, OB_PICK_TOUCH_FILL, 0,
                             OB_ALL_KINDS, nullptr),
              0);
    const bool hit = std::find(hits, hits + count, o) != hits + count;
    // The array of hits belongs to the caller, the objects in it to the sheet, so only the array
    // is freed.
    std::free(hits);
    return hit;
  };
  // The first object of a kind that passes the test.
  auto first = [&](int kind, auto test) -> OB_Object* {
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
      OB_Object* o = OB_ObjectOfLink(l);
      if (o->kind == kind && test(o)) return o;
    }
    return nullptr;
  };

  show("dia_wiring.cgm");
  // Closed polygons have the same object kind as open lines, so the geometry kind has to be
  // checked as well.
  OB_Object* line = first(OB_KIND_POLYLINE, [](OB_Object* o) {
    return o->record.polyline.geometry.kind == OB_POLYLINE;
  });
  ASSERT_NE(line, nullptr);
  const OB_Point& start = line->record.polyline.geometry.points[0];
  EXPECT_TRUE(picks(line, start.x, start.y));

  show("dia_pump_schematic.cgm");
  OB_Object* curve = first(OB_KIND_BEZIER, [](OB_Object*) { return true; });
  ASSERT_NE(curve, nullptr);
  const OB_Point& anchor = curve->record.bezier.anchors[0].anchor;
  EXPECT_TRUE(picks(curve, anchor.x, anchor.y));
  OB_Object* polygon = first(OB_KIND_POLYLINE, [](OB_Object* o) {
    const HV_PolylineObject& p = o->record.polyline;
    return p.geometry.kind == OB_CLOSED_POLYGON && p.fill.interiorStyle == 2;
  });
  ASSERT_NE(polygon, nullptr);

  // A hit far from every edge of the polygon, and a miss inside its box.
  const OB_PolylineGeometry& g = polygon->record.polyline.geometry;
  UT_Point min{}, max{};
  ASSERT_EQ(OB_GetObjectExtent(polygon, &min, &max), 0);
  bool inside = false, outside = false;
  // Tries 11 by 11 points at twelfths of the extent, so none lies on the border of the box.
  for (int i = 1; i < 12; ++i)
    for (int j = 1; j < 12; ++j) {
      const float x = min.x + (max.x - min.x) * i / 12, y = min.y + (max.y - min.y) * j / 12;
      float edge = 1e30f;
      // The remainder joins the last point to the first, which closes the outline.
      for (int k = 0; k < g.npoints; ++k)
        edge = std::min(edge, SegmentDistance(x, y, g.points[k], g.points[(k + 1) % g.npoints]));
      // The corner of the pick box is about 1.4 pixels from its centre, so at three pixels or more
      // from every edge the outline cannot be touched and a hit must come from the fill.
      if (edge < 3 * pixel) continue;
      (picks(polygon, x, y) ? inside : outside) = true;
    }
  // Both must occur. A pick that tested only the bounding box would hit at every grid point and
  // leave outside false.
  EXPECT_TRUE(inside);
  EXPECT_TRUE(outside);
}

// Without a host window only the instance handle is kept.
TEST_F(StartupTest, NoHostWindow) {
  // Only the address matters: it serves as the instance handle and is compared below.
  int instance = 0;
  EXPECT_EQ(AP_StartUp(&instance, nullptr, "-nowindow", AP_HOST_PLUGIN), 1);
  EXPECT_EQ(AP_GetInstanceHandle(), &instance);
  EXPECT_EQ(AP_IsAppInitialised(), 0);
  EXPECT_EQ(OB_GetApplication(), nullptr);
}

}  // namespace
