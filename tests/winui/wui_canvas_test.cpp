// The prompt canvas on a hosted window: rubber bands drawn and erased in
// inverting mode (headless and on a virtual X display), text entry from
// scripted keys, cursors of the cursor table and the blink timer.
#include "winui/wui_canvas.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/ap_dialogs.h"
#include "app/ap_event.h"
#include "app/ap_group.h"
#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "interact/ap_prompt.h"
#include "model/ob_group.h"
#include "model/ob_window.h"
#include "platform/win32/win_gtk.h"
#include "platform/win32/win_window.h"
#include "tests/support/gtk_display.h"
#define PW_INET_SERVERS_SCRIPT PW_TEST_SOURCE_DIR "/../platform/inet/inet_servers.py"
#include "tests/platform/inet/loopback_server.h"
#include "tests/winui/gui_fixture.h"
#include "winui/wui_cursor_pictures.h"
#include "winui/wui_draw_to_dc.h"

namespace {

using guitest::HostWindows;

std::vector<uint32_t> Pixels(HWND window) {
  GdiPixels p{};
  EXPECT_TRUE(WinGetWindowPixels(window, &p));
  std::vector<uint32_t> out;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      out.push_back(p.pixels[static_cast<size_t>(y) * p.stride + x] & 0xFFFFFF);
  return out;
}

uint32_t Pixel(HWND window, int x, int y) {
  GdiPixels p{};
  EXPECT_TRUE(WinGetWindowPixels(window, &p));
  return p.pixels[static_cast<size_t>(y) * p.stride + x] & 0xFFFFFF;
}

// Makes a module of the test's own the instance whose cursor resources are
// the plug-in's pictures; the instance before it.
HINSTANCE UseModuleCursors() {
  HINSTANCE saved = nullptr;
  WUI_GetInstanceHandle(&saved);
  static int module_word = 0;
  const auto instance = reinterpret_cast<HINSTANCE>(&module_word);
  WUI_SetInstanceHandle(instance);
  EXPECT_EQ(WUI_AddCursorResources(instance), 1);
  return saved;
}

class Canvas : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new HostWindows(200, 150);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
    AP_InitPromptContext(window_);
    prompt_ = AP_GetPromptContext(window_);
    ASSERT_NE(prompt_, nullptr);
    WSYS_SetBackgroundColor(window_, WSYS_Rgb{40, 80, 120});
    WSYS_BeginPromptTracking(prompt_);
  }
  void TearDown() override {
    WinEndScript();
    AP_FreePromptContext(window_);
    WSYS_CloseWindow(window_);
    OB_DestroyWindow(window_);
    delete host_;
    guitest::Exit();
  }
  HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
  PromptContext* prompt_ = nullptr;
};

}  // namespace

TEST_F(Canvas, EveryShapeInvertsItsOutlineAndTwiceRestoresTheBase) {
  const std::vector<uint32_t> base = Pixels(host_->child);
  const UT_IPoint list[] = {{20, 20}, {40, 0}, {0, 30}, {-40, 0}};
  struct Shape {
    const char* name;
    void (*draw)(PromptContext*, const UT_IPoint*);
    int x, y;  // a pixel of the outline
  };
  const Shape shapes[] = {
      {"rectangle",
       [](PromptContext* p, const UT_IPoint*) { WSYS_RubberBandRectangle(p, 10, 10, 60, 40); }, 10,
       10},
      {"circle", [](PromptContext* p, const UT_IPoint*) { WSYS_RubberBandCircle(p, 100, 75, 30); },
       100, 45},
      {"crosshair", [](PromptContext* p, const UT_IPoint*) { WSYS_RubberBandCrosshair(p, 50, 60); },
       50, 3},
      {"ellipse",
       [](PromptContext* p, const UT_IPoint*) { WSYS_RubberBandEllipse(p, 20, 90, 80, 40); }, 60,
       90},
      {"line", [](PromptContext* p, const UT_IPoint*) { WSYS_RubberBandLine(p, 5, 140, 150, 140); },
       7, 140},
      {"polyline", [](PromptContext* p, const UT_IPoint* l) { WSYS_RubberBandPolyline(p, l, 4); },
       60, 21},
      {"guides",
       [](PromptContext* p, const UT_IPoint*) {
         WSYS_RubberBandAngleGuides(p, 100, 75, 0.57735f, -0.57735f);
       },
       100, 10},
      {"arc",
       [](PromptContext* p, const UT_IPoint*) {
         WSYS_RubberBandRotatedEllipse(p, 100, 75, 40, 0, 90);
       },
       140, 75},
  };
  const uint32_t background = base[75 * 200 + 100];
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    s.draw(prompt_, list);
    // The dashed pen may leave a gap; one of the pixels next to the probe
    // along the outline is inverted.
    bool inverted = false;
    for (int d = -1; d <= 1 && !inverted; ++d)
      inverted = Pixel(host_->child, s.x + d, s.y) == (~background & 0xFFFFFF) ||
                 Pixel(host_->child, s.x, s.y + d) == (~background & 0xFFFFFF);
    EXPECT_TRUE(inverted);
    s.draw(prompt_, list);
    EXPECT_TRUE(Pixels(host_->child) == base);
  }
  EXPECT_EQ(WinFetchedDCs(host_->child), 1);  // the canvas holds one context
}

TEST_F(Canvas, PolylinesDrawAtMostFiveHundredPoints) {
  // A staircase of 600 points, one pixel right per point: only the first
  // 500 are drawn.
  std::vector<UT_IPoint> list(600, UT_IPoint{0, 0});
  list[0] = UT_IPoint{-400, 70};
  for (size_t i = 1; i < list.size(); ++i) list[i] = UT_IPoint{1, 0};
  const uint32_t before = Pixel(host_->child, 150, 70);
  WSYS_RubberBandPolyline(prompt_, list.data(), 600);
  EXPECT_EQ(Pixel(host_->child, 150, 70), before) << "points beyond 500 were drawn";
  EXPECT_NE(Pixel(host_->child, 50, 70), before);
  WSYS_RubberBandPolyline(prompt_, list.data(), 600);
}

TEST_F(Canvas, GeometryAndFeedbackPolylines) {
  UT_IPoint origin{};
  int w = 0, h = 0;
  WSYS_GetCanvasGeometry(prompt_, &origin, &w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 150);
  EXPECT_EQ(prompt_->CanvasRight, 199);
  EXPECT_EQ(prompt_->CanvasBottom, 149);
  // Solid feedback on a white canvas, then inverting mode again.
  WSYS_DrawFeedbackPolylines(prompt_, nullptr, -1);
  EXPECT_EQ(Pixel(host_->child, 150, 100), 0xFFFFFFu);
  const UT_IPoint pts[] = {{10, 10}, {100, 10}};
  WSYS_DrawFeedbackPolylines(prompt_, pts, 2);
  EXPECT_EQ(Pixel(host_->child, 50, 10), 0u);
  WSYS_DrawFeedbackPolylines(prompt_, nullptr, -2);
  WSYS_RubberBandLine(prompt_, 10, 20, 100, 20);
  EXPECT_EQ(Pixel(host_->child, 50, 20), 0u);  // inverted white
}

TEST_F(Canvas, TextEntryAnswersKeysClicksAndClosing) {
  struct Case {
    std::vector<int> keys;  // virtual keys pressed and released in turn
    int type;
    unsigned char character;
  };
  const Case cases[] = {
      {{VK_ESCAPE}, 1, 0}, {{'A'}, 0, 'a'},        {{VK_NUMPAD0 + 5}, 0, '5'},
      {{VK_BACK}, 0, 8},   {{VK_RETURN}, 0, '\n'},
  };
  DWORD t = 1000;
  for (const Case& c : cases) {
    for (int k : c.keys) {
      WinScriptKey(static_cast<UINT>(k), TRUE, t += 10);
      WinScriptKey(static_cast<UINT>(k), FALSE, t += 10);
    }
    EVT_Event* ev = WSYS_GetTextEntryEvent(prompt_);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, c.type) << c.keys[0];
    EXPECT_EQ(ev->character, c.character) << c.keys[0];
  }
  // Numeric-pad 5 answered once: the next event is the click, not a "5".
  WinScriptMouse(host_->child, WM_LBUTTONDOWN, 30, 30, MK_LBUTTON, t += 10);
  EVT_Event* click = WSYS_GetTextEntryEvent(prompt_);
  EXPECT_EQ(click->type, 2);
  // The window closing while the entry waits cancels it.
  WinEndScript();
  PostMessageA(host_->top, WM_CLOSE, 0, 0);
  DestroyWindow(host_->child);
  EVT_Event* closed = WSYS_GetTextEntryEvent(prompt_);
  EXPECT_EQ(closed->type, 1);
}

TEST_F(Canvas, CursorKindsUseTheirTableEntries) {
  AP_LoadCursors();
  void* pencil = nullptr;
  AP_GetSlotCursor(10, &pencil);
  for (int kind : {4, 8}) {
    WSYS_SetWindowCursor(prompt_, kind);
    EXPECT_EQ(reinterpret_cast<void*>(GetClassLongPtrA(host_->child, GCLP_HCURSOR)), pencil)
        << kind;
  }
  void* cross = nullptr;
  AP_GetSlotCursor(0, &cross);
  WSYS_SetWindowCursor(prompt_, 1);
  EXPECT_EQ(reinterpret_cast<void*>(GetClassLongPtrA(host_->child, GCLP_HCURSOR)), cross);
  void* none = nullptr;
  EXPECT_EQ(WSYS_LoadCursorFile("/tmp/not-a-cursor.png", &none), 0);
  void* arrow = nullptr;
  EXPECT_EQ(WSYS_LoadCursor(0, &arrow), 1);
  // No resource and no cursor directory: the arrow, never no cursor.
  void* eraser = nullptr;
  EXPECT_EQ(WSYS_LoadCursor(2, &eraser), 1);
  EXPECT_EQ(eraser, arrow);
  AP_FreeCursors();
}

// While a prompt runs, each move of the pointer keeps the prompt's cursor
// over its window and the arrow (kind 0) elsewhere.
TEST_F(Canvas, MotionKeepsThePromptCursorOverItsWindow) {
  const HINSTANCE saved = UseModuleCursors();
  AP_LoadCursors();
  // The pencil (kind 4) is one of the module's own pictures.
  void* pencil = nullptr;
  void* arrow = nullptr;
  AP_GetSlotCursor(10, &pencil);
  AP_GetSlotCursor(3, &arrow);
  ASSERT_NE(pencil, arrow);
  UT_IPoint points[2] = {};
  UT_IPoint* kept = prompt_->DevicePoints;
  if (kept == nullptr) prompt_->DevicePoints = points;
  prompt_->CursorKind = 4;
  AP_SetPromptActive(1, prompt_);
  EVT_Window* events = AP_GetWindowData(window_)->EventWindow;
  ASSERT_NE(events, nullptr);
  auto move = [&](int x, int y) {
    EVT_Event ev{};
    ev.type = EVT_MOTION;
    ev.x = x;
    ev.y = y;
    ev.nativeWindow = host_->child;
    EVT_DispatchToHandlers(events, &ev);
    return reinterpret_cast<void*>(GetClassLongPtrA(host_->child, GCLP_HCURSOR));
  };
  EXPECT_EQ(move(20, 30), pencil);
  EXPECT_EQ(move(-40, 30), arrow);
  EXPECT_EQ(move(199, 149), pencil);
  AP_SetPromptActive(0, nullptr);
  WSYS_SetWindowCursor(prompt_, 0);
  const void* before = reinterpret_cast<void*>(GetClassLongPtrA(host_->child, GCLP_HCURSOR));
  EXPECT_EQ(move(20, 30), before);  // no prompt: the cursor stays as it is
  prompt_->DevicePoints = kept;
  AP_FreeCursors();
  WUI_SetInstanceHandle(saved);
}

// The plug-in's own pictures are its cursor resources: every kind that
// names one loads a 16 x 16 picture with its hot spot inside, the hand's
// at its finger tip.
TEST_F(Canvas, TheModulesCursorPicturesLoad) {
  const HINSTANCE saved = UseModuleCursors();
  for (int kind : {2, 3, 5, 7, 8, 9, 10}) {
    void* cursor = nullptr;
    ASSERT_EQ(WSYS_LoadCursor(kind, &cursor), 1) << kind;
    WinCursorImage image{};
    ASSERT_TRUE(WinGetCursorImage(static_cast<HCURSOR>(cursor), &image)) << kind;
    EXPECT_EQ(image.system_id, 0) << kind;
    EXPECT_EQ(image.width, 16) << kind;
    EXPECT_EQ(image.height, 16) << kind;
    int inked = 0;
    for (int i = 0; i < 256; ++i) inked += (image.pixels[i] >> 24) != 0;
    EXPECT_GT(inked, 20) << kind;
    if (kind == 5) {
      EXPECT_EQ(image.hot_x, 5);
      EXPECT_EQ(image.hot_y, 0);
      EXPECT_EQ(image.pixels[5] >> 24, 0xFFu);  // the finger tip is drawn
    }
    WSYS_DestroyCursor(cursor);
  }
  WUI_SetInstanceHandle(saved);
}

namespace {

// A one-image ".cur" file of 1 bit per pixel: black with a transparent left
// half; width and height as given, whatever the bounds.
std::string CursorFile(int width, int height, int hotX, int hotY) {
  std::string out;
  auto u16 = [&](uint32_t v) { out += char(v & 0xFF), out += char((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const uint32_t stride = (static_cast<uint32_t>(width) + 31) / 32 * 4;
  const uint32_t bytes = 40 + 8 + 2 * stride * static_cast<uint32_t>(height);
  u16(0), u16(2), u16(1);
  out += char(width & 0xFF), out += char(height & 0xFF), out += char(0), out += char(0);
  u16(hotX), u16(hotY), u32(bytes), u32(22);
  u32(40), u32(width), u32(2 * height), u16(1), u16(1), u32(0), u32(0), u32(0), u32(0), u32(2),
      u32(0);
  u32(0x000000), u32(0xFFFFFF);
  out.append(stride * height, '\0');  // colour rows: black
  for (int y = 0; y < height; ++y)    // mask rows: left half transparent
    for (uint32_t i = 0; i < stride; ++i)
      out += char(static_cast<int>(i * 8) < width / 2
                      ? (static_cast<int>(i * 8 + 8) <= width / 2 ? 0xFF : 0)
                      : 0);
  return out;
}

// Every file under a folder: the remote store's private folder lies there
// while TMPDIR names it.
std::set<std::string> FilesUnder(const std::filesystem::path& root) {
  std::set<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root, ec))
    if (e.is_regular_file()) files.insert(e.path());
  return files;
}

}  // namespace

TEST_F(Canvas, CursorFilesFromAUrlLoadWithinTheBoundsAndLeaveNoCopy) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("pw_cursor_url_" + std::to_string(getpid()));
  const fs::path served = root / "served", temp = root / "tmp";
  fs::create_directories(served);
  fs::create_directories(temp);
  // The store's temporary copies go to a folder of this test alone.
  const char* oldTemp = std::getenv("TMPDIR");
  const std::string savedTemp = oldTemp ? oldTemp : "";
  setenv("TMPDIR", temp.c_str(), 1);
  struct Row {
    const char* name;
    std::string bytes;
    bool loads;
  };
  const std::vector<Row> rows = {
      {"Hand.cur", CursorFile(32, 32, 5, 7), true},
      {"wide.cur", CursorFile(300, 16, 0, 0), false},                 // wider than 256
      {"tall.cur", CursorFile(16, 300, 0, 0), false},                 // taller than 256
      {"short.cur", CursorFile(32, 32, 0, 0).substr(0, 100), false},  // cut off
      {"text.cur", std::string("not a cursor at all, only words\n"), false},
      {"huge.cur", CursorFile(32, 32, 0, 0) + std::string(2u << 20, '\0'), false},  // over 1 MiB
  };
  for (const Row& r : rows) std::ofstream(served / r.name, std::ios::binary) << r.bytes;
  pwtest::LoopbackServer server("http", served.string());
  ASSERT_GT(server.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/files/";
  const std::set<std::string> before = FilesUnder(temp);
  for (const Row& r : rows) {
    void* cursor = reinterpret_cast<void*>(1);
    EXPECT_EQ(WSYS_LoadCursorFile((base + r.name).c_str(), &cursor), r.loads ? 1 : 0) << r.name;
    EXPECT_EQ(FilesUnder(temp), before) << r.name;
    if (!r.loads) {
      EXPECT_EQ(cursor, nullptr) << r.name;
      continue;
    }
    WinCursorImage image{};
    if (!WinGetCursorImage(static_cast<HCURSOR>(cursor), &image)) {
      ADD_FAILURE() << r.name;
      continue;
    }
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 32);
    EXPECT_EQ(image.hot_x, 5);
    EXPECT_EQ(image.hot_y, 7);
    EXPECT_EQ(image.pixels[0] >> 24, 0u);      // left half transparent
    EXPECT_EQ(image.pixels[31], 0xFF000000u);  // right half black
    WSYS_DestroyCursor(cursor);
  }
  // A missing file is refused the same way.
  void* none = nullptr;
  EXPECT_EQ(WSYS_LoadCursorFile((base + "missing.cur").c_str(), &none), 0);
  EXPECT_EQ(FilesUnder(temp), before);
  if (oldTemp)
    setenv("TMPDIR", savedTemp.c_str(), 1);
  else
    unsetenv("TMPDIR");
  fs::remove_all(root);
}

TEST_F(Canvas, CursorPositionInClientPixels) {
  WSYS_SetCursorPosition(window_, 33, 44);
  UT_Point world{};
  UT_IPoint pixel{};
  EXPECT_EQ(WSYS_GetCursorPosition(window_, 1, &world, &pixel), 1);
  EXPECT_EQ(pixel.x, 33);
  EXPECT_EQ(pixel.y, 44);
  WSYS_DragRecord drag{window_, -1, -1, 2, 2};
  EXPECT_EQ(WSYS_HasCursorMoved(&drag), 0);  // no last position yet
  WSYS_SetCursorPosition(window_, 35, 44);
  EXPECT_EQ(WSYS_HasCursorMoved(&drag), 0);  // within the tolerance
  WSYS_SetCursorPosition(window_, 39, 44);
  EXPECT_EQ(WSYS_HasCursorMoved(&drag), 1);
  WSYS_SetCursorPosition(window_, 500, 44);
  EXPECT_EQ(WSYS_GetCursorPosition(window_, 1, &world, &pixel), 0);
  EXPECT_EQ(world.x, 0);
}

namespace {
std::vector<int> g_steps;
void RecordStep(int phase) {
  g_steps.push_back(phase);
  // The blink step arms the timer again, as the group blinking does.
  WSYS_TimerSpec again{{0, 0}, phase == 0 ? 1 : 0, nullptr, 50, 0};
  if (g_steps.size() < 6) WSYS_SetTimer(&again);
}
}  // namespace

TEST_F(Canvas, BlinkTimerAlternatesAndRearmsFromItsStep) {
  g_steps.clear();
  WUI_SetBlinkStep(RecordStep);
  // The message clock follows the script from its first event on.
  WinScriptMouse(host_->child, WM_MOUSEMOVE, 5, 5, 0, 1000);
  MSG first{};
  ASSERT_GT(GetMessageA(&first, nullptr, 0, 0), 0);
  WSYS_TimerSpec spec{{0, 0}, 0, nullptr, 50, 0};
  ASSERT_EQ(WSYS_SetTimer(&spec), 1);
  EXPECT_EQ(WSYS_SetTimer(&spec), 0);  // one runs already
  for (DWORD t = 1100; t <= 2000; t += 100) WinScriptMouse(host_->child, WM_MOUSEMOVE, 5, 5, 0, t);
  for (int i = 0; i < 200 && g_steps.size() < 6; ++i) {
    MSG m{};
    if (GetMessageA(&m, nullptr, 0, 0) <= 0) break;
    DispatchMessageA(&m);
  }
  EXPECT_EQ(g_steps, (std::vector<int>{0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(WUI_IsTimerRunning(), 0);
  // Killing stops it: no step runs after.
  ASSERT_EQ(WSYS_SetTimer(&spec), 1);
  WSYS_KillTimer(0);
  EXPECT_EQ(WUI_GetTimerPhase(), 2);
  EXPECT_EQ(WUI_IsTimerRunning(), 0);
  WUI_SetBlinkStep(nullptr);
}

TEST_F(Canvas, ABlinkingGroupAlternatesOverSeveralPeriods) {
  // A drawing with one hotspot, shown blinking: the window's own timer runs
  // the groups' blink step, which switches the look and arms the next one.
  const std::string path = testing::TempDir() + "pw-blink.cgm";
  std::ofstream(path) << "BEGMF 'blink'; MFVERSION 4; BEGPIC 'pic'; VDCEXT (0,0) (100,100);\n"
                         "BEGPICBODY; INTSTYLE SOLID;\n"
                         "BEGAPS 'a' 'grobject' STLIST; BEGAPSBODY; RECT (10,10) (60,60); ENDAPS;\n"
                         "ENDPIC; ENDMF;\n";
  OB_Sheet* sheet = guitest::OpenDrawing(window_, path.c_str());
  ASSERT_NE(sheet, nullptr);
  AP_SetNativeDuration(0.2f);
  AP_SetFlashDuration(0.1f);
  OB_Group* group = OB_FindGroup(sheet, "a");
  ASSERT_NE(group, nullptr);
  WinScriptMouse(host_->child, WM_MOUSEMOVE, 5, 5, 0, 1000);
  MSG first{};
  ASSERT_GT(GetMessageA(&first, nullptr, 0, 0), 0);
  ASSERT_EQ(AP_SetGroupVisibility(window_, sheet->properties.name, group, 2, 1, 1), 1);
  EXPECT_EQ(WUI_IsTimerRunning(), 1);  // the repaint drew it blinking
  for (DWORD t = 1050; t <= 2500; t += 50) WinScriptMouse(host_->child, WM_MOUSEMOVE, 5, 5, 0, t);
  std::vector<int> looks;
  for (int i = 0; i < 400; ++i) {
    MSG m{};
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) && WinScriptRanOut()) break;
    if (GetMessageA(&m, nullptr, 0, 0) <= 0) break;
    DispatchMessageA(&m);
    const int look = window_->properties.displayMode;
    if (looks.empty() || looks.back() != look) looks.push_back(look);
  }
  // Flash look (2) and normal look (1) in turn, several times.
  ASSERT_GE(looks.size(), 5u);
  for (size_t i = 1; i < looks.size(); ++i) {
    EXPECT_TRUE(looks[i] == 1 || looks[i] == 2) << i;
    EXPECT_NE(looks[i], looks[i - 1]);
  }
  // Shown normally again, the next step stops the timer and the blink look.
  ASSERT_EQ(AP_SetGroupVisibility(window_, sheet->properties.name, group, 1, 1, 1), 1);
  AP_BlinkStep(0);
  EXPECT_EQ(window_->properties.displayMode, 0);
  EXPECT_EQ(WUI_IsTimerRunning(), 0);
  WSYS_KillTimer(0);
  AP_FreeSheetData(sheet);
  std::remove(path.c_str());
}

namespace {
void RunRubberBandOnScreen(bool gtk) {
  ASSERT_NE(guitest::StartUp(), nullptr);
  {
    HostWindows host(160, 120);
    GtkWidget* area = gtk ? pwtest::DrawingArea(host.top) : nullptr;
    OB_Window* window = guitest::CreateHosted(host.child);
    ASSERT_NE(window, nullptr);
    WSYS_SetBackgroundColor(window, WSYS_Rgb{255, 255, 255});
    AP_InitPromptContext(window);
    PromptContext* p = AP_GetPromptContext(window);
    WSYS_BeginPromptTracking(p);
    // The child sits at (10, 10) of the top-level window.
    auto shows = [&](int x, int y, uint32_t rgb) {
      if (area == nullptr) return Pixel(host.child, x, y) == rgb;
      return pwtest::RunUntil([&] { return pwtest::ScreenPixel(area, x + 10, y + 10) == rgb; });
    };
    WSYS_RubberBandLine(p, 10, 60, 150, 60);
    EXPECT_TRUE(shows(12, 60, 0x000000));
    WSYS_RubberBandLine(p, 10, 60, 150, 60);
    EXPECT_TRUE(shows(12, 60, 0xFFFFFF));
    AP_FreePromptContext(window);
    WSYS_CloseWindow(window);
    OB_DestroyWindow(window);
  }
  guitest::Exit();
}
}  // namespace

TEST(CanvasOnScreen, Headless) {
  RunRubberBandOnScreen(false);
}

TEST(CanvasOnScreenGtk, UnderVirtualDisplay) {
  pwtest::VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb could not be started";
  setenv("DISPLAY", display.name().c_str(), 1);
  ASSERT_TRUE(WinUseGtkBackend());
  RunRubberBandOnScreen(true);
}

TEST_F(Canvas, EmbeddedPrintDrawsAtTheRectangleAndKeepsTheView) {
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(300, 200, 1, 32, nullptr);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(memory, reinterpret_cast<HGDIOBJ>(bitmap));
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  const RECT all{0, 0, 300, 200};
  FillRect(memory, &all, white);
  const OB_WindowProperties before = window_->properties;
  const std::vector<uint32_t> own = Pixels(host_->child);
  const RECT rect{40, 30, 140, 90};
  EXPECT_EQ(WUI_DrawWindowToDC(window_, memory, &rect), 1);
  // The window's background fills the rectangle only, at its offset.
  EXPECT_EQ(GetPixel(memory, 40, 30), RGB(40, 80, 120));
  EXPECT_EQ(GetPixel(memory, 139, 89), RGB(40, 80, 120));
  EXPECT_EQ(GetPixel(memory, 39, 30), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(memory, 140, 89), RGB(255, 255, 255));
  EXPECT_EQ(window_->properties.viewWidth, before.viewWidth);
  EXPECT_EQ(window_->properties.pixelWidth, before.pixelWidth);
  EXPECT_TRUE(Pixels(host_->child) == own);
  const RECT empty{10, 10, 10, 50};
  EXPECT_EQ(WUI_DrawWindowToDC(window_, memory, &empty), 0);
  SelectObject(memory, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  DeleteObject(reinterpret_cast<HGDIOBJ>(white));
  DeleteDC(memory);
}

TEST_F(Canvas, FiltersEndPromptsOnOutsideClicksMenusAndReturn) {
  EVT_Event ev{};
  ev.type = EVT_BUTTON_PRESS;
  ev.message = WM_LBUTTONDOWN;
  ev.nativeWindow = host_->child;
  EXPECT_EQ(WSYS_PromptEventFilter(nullptr, &ev, prompt_), 0);  // in the drawing
  ev.nativeWindow = host_->top;
  EXPECT_EQ(WSYS_PromptEventFilter(nullptr, &ev, prompt_), 1);  // outside the plug-in's window
  ev.message = WM_INITMENU;
  ev.nativeWindow = host_->child;
  EXPECT_EQ(WSYS_PromptEventFilter(nullptr, &ev, prompt_), 1);
  ev.message = WM_MOUSEMOVE;
  EXPECT_EQ(WSYS_PromptEventFilter(nullptr, &ev, prompt_), 0);
  ev.nativeWindow = nullptr;
  ev.message = WM_INITMENU;
  EXPECT_EQ(WSYS_PromptEventFilter(nullptr, &ev, prompt_), 0);
  // Return finishes, and so does the release that follows it, once.
  EVT_Event key{};
  key.type = EVT_KEY_PRESS;
  key.character = '\r';
  EXPECT_EQ(WSYS_PromptKeyFilter(nullptr, &key, prompt_), 2);
  key.type = EVT_KEY_RELEASE;
  EXPECT_EQ(WSYS_PromptKeyFilter(nullptr, &key, prompt_), 2);
  EXPECT_EQ(WSYS_PromptKeyFilter(nullptr, &key, prompt_), 0);
  key.type = EVT_KEY_PRESS;
  key.character = 'x';
  prompt_->StepStatus = 3;
  EXPECT_EQ(WSYS_PromptKeyFilter(nullptr, &key, prompt_), 1);
}
