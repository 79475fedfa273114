// The magnifier on a hosted window of the headless backend: what it shows
// against the window zoomed by the same factor, the kind the memory limit
// picks, and the command that opens it and leaves it open.
#include "winui/wui_magnifier.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DID/draw/did_context.h"
#include "app/ap_magnifier.h"
#include "app/ap_opencgm.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "commands/zx_commands.h"
#include "foundation/wsys.h"
#include "interact/ap_prompt.h"
#include "interact/ap_prompt_loop.h"
#include "model/ob_window.h"
#include "platform/win32/user_ui.h"
#include "platform/win32/win_window.h"
#include "tests/winui/gui_fixture.h"
#include "winui/wui_pointer.h"
#include "winui/wui_repaint.h"

namespace {

namespace fs = std::filesystem;

// Four solid quarters of different colours with a bar across: every
// magnified neighbourhood shows edges to compare.
const char kDrawing[] =
    "BEGMF \"m\";\nMFVERSION 1;\nBEGPIC \"p\";\nVDCEXT 0 0 400 300;\nBEGPICBODY;\n"
    "INTSTYLE solid;\n"
    "FILLCOLR 1;\nPOLYGON (0,0) (200,0) (200,150) (0,150);\n"
    "FILLCOLR 2;\nPOLYGON (200,0) (400,0) (400,150) (200,150);\n"
    "FILLCOLR 3;\nPOLYGON (0,150) (200,150) (200,300) (0,300);\n"
    "FILLCOLR 4;\nPOLYGON (200,150) (400,150) (400,300) (200,300);\n"
    "FILLCOLR 5;\nPOLYGON (120,140) (280,140) (280,160) (120,160);\n"
    "ENDPIC;\nENDMF;\n";

int Command(int (*handler)(BshContext*, int, char**), std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return handler(nullptr, static_cast<int>(words.size()), argv.data());
}

class WuiMagnifier : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new guitest::HostWindows(600, 400);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
    // The size the plug-in's window procedure records on WM_SIZE.
    OB_PutWindowSize(window_, 600, 400);
    path_ = (fs::temp_directory_path() / ("pw_magnifier_" + std::to_string(getpid()) + ".cgm"))
                .string();
    std::ofstream(path_) << kDrawing;
    int type = 1;
    AP_OpenCgmRequest r{};
    r.window = window_;
    r.path = path_.data();
    r.sheetName = "";
    r.sheetType = &type;
    r.scale = 1;
    ASSERT_EQ(AP_OpenCgmSheet(&r), 1);
    AP_SetAllTargetSlots(window_);
    AP_SetTargetMode(4);
    ASSERT_EQ(AP_ZoomToFit(window_, 0), 1);
    AP_SetMagnification(4.0f);
    AP_SetMagnifierWidth(200);
    AP_SetMagnifierHeight(150);
    WinClearAnswers();
  }
  void TearDown() override {
    AP_CloseWindow(window_);
    delete host_;
    guitest::Exit();
    fs::remove(path_);
  }
  // Paints the window as its window procedure does in the plug-in.
  void Paint() {
    HDC dc = GetDC(host_->child);
    WUI_PaintWindow(host_->child, dc, 0);
    ReleaseDC(host_->child, dc);
  }
  WUI_HostWindow* Host() { return AP_GetWindowData(window_)->HostWindow; }
  static std::vector<uint32_t> Pixels(HWND native, int* width, int* height) {
    GdiPixels p{};
    if (!WinGetWindowPixels(native, &p)) return {};
    *width = p.width;
    *height = p.height;
    return guitest::Pixels(native);
  }

  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
  std::string path_;
};

// What the magnifier shows at a point equals the middle of the window
// zoomed in by the factor about that point, for both kinds.
TEST_F(WuiMagnifier, ShowsTheWindowZoomedByItsFactor) {
  AP_SetMagnifierMaxMeg(32);
  for (int type : {0, 1}) {
    SCOPED_TRACE(type ? "raster" : "vector");
    AP_SetMagnifierType(type);
    ASSERT_EQ(AP_ZoomToFit(window_, 0), 1);
    Paint();
    AP_MagnifierSettings geometry{{0}, -1, -1, -1, -1};
    ASSERT_EQ(AP_OpenMagnifier(window_, &geometry), 1);
    EXPECT_EQ(AP_GetMagnifierType(), type);
    HWND view = Host()->magnifierView;
    ASSERT_NE(view, nullptr);
    // A point near the middle bar's left end, in device pixels.
    float dx = 0, dy = 0;
    ASSERT_EQ(AP_ViewWorldToDevice(window_, 130, 150, &dx, &dy), 1);
    UT_IPoint at{static_cast<int>(dx), static_cast<int>(dy)};
    ASSERT_EQ(AP_MagnifierMouseEvent(window_, &at, 3), 1);
    int mw = 0, mh = 0;
    const std::vector<uint32_t> magnified = Pixels(view, &mw, &mh);
    ASSERT_GT(mw, 50);
    ASSERT_GT(mh, 50);
    UT_Point world{};
    ASSERT_EQ(AP_ViewDeviceToWorld(window_, at.x, at.y, &world.x, &world.y), 1);
    AP_CloseMagnifier(window_, nullptr, 1);
    EXPECT_EQ(AP_IsMagnifierOpen(), 0);
    EXPECT_EQ(Host()->magnifierDialog, nullptr);

    // The window itself, zoomed by the factor about the same point.
    OB_WindowProperties* p = nullptr;
    ASSERT_EQ(OB_GetWindowProperties(window_, &p, OB_WP_VIEW_WIDTH), 0);
    float width = p->viewWidth / 4.0f;
    OB_FreeWindowProperties(p, 0);
    AP_SetView(window_, &width, &world.x, &world.y);
    AP_RedrawWindow(window_, 1, nullptr, nullptr, 0);
    Paint();
    int ww = 0, wh = 0;
    const std::vector<uint32_t> zoomed = Pixels(host_->child, &ww, &wh);
    ASSERT_GE(ww, mw);
    ASSERT_GE(wh, mh);
    // Edges may fall one pixel apart; everything else matches.
    int differ = 0, colours = 0;
    uint32_t first = magnified[0];
    for (int y = 0; y < mh; ++y)
      for (int x = 0; x < mw; ++x) {
        const uint32_t m = magnified[y * mw + x];
        const uint32_t z = zoomed[(y - mh / 2 + wh / 2) * ww + (x - mw / 2 + ww / 2)];
        differ += m != z;
        if (m != first) ++colours;
      }
    EXPECT_GT(colours, mw * mh / 10) << std::hex << first;  // the picture is no flat colour
    EXPECT_LT(differ, mw * mh / 50) << differ << " of " << mw * mh;
  }
  AP_SetMagnifierType(0);
  AP_SetMagnifierMaxMeg(16);
}

// The memory limit picks the kind: a raster of the enlarged window that
// does not fit falls back to the vector kind, whose bitmap fits.
TEST_F(WuiMagnifier, MaxMegPicksTheKind) {
  AP_SetMagnifierType(1);
  AP_SetMagnification(20.0f);
  AP_SetMagnifierMaxMeg(1);
  AP_MagnifierSettings geometry{{0}, -1, -1, -1, -1};
  ASSERT_EQ(AP_OpenMagnifier(window_, &geometry), 1);
  EXPECT_EQ(AP_GetMagnifierType(), 0);
  AP_CloseMagnifier(window_, nullptr, 1);
  // The kind in force before opening is back.
  EXPECT_EQ(AP_GetMagnifierType(), 1);
  AP_SetMagnifierMaxMeg(16);
  AP_SetMagnifierType(0);
}

// A bitmap of 4000 x 5000 pixels (19.07 megabytes) is refused with the
// default limit of 16; the magnifier's own size is made.
TEST_F(WuiMagnifier, BitmapBeyondTheLimitIsRefused) {
  AP_MagnifierSettings geometry{{0}, -1, -1, -1, -1};
  ASSERT_EQ(AP_OpenMagnifier(window_, &geometry), 1);
  AP_WindowData* data = AP_GetWindowData(window_);
  EXPECT_NE(Host()->magnifierBitmap2, nullptr);
  const int w = data->MagnifierBufferWidth, h = data->MagnifierBufferHeight;
  data->MagnifierBufferWidth = 4000;
  data->MagnifierBufferHeight = 5000;
  EXPECT_EQ(WUI_CreateMagnifierBitmap(window_), 0);
  data->MagnifierBufferWidth = w;
  data->MagnifierBufferHeight = h;
  EXPECT_EQ(WUI_CreateMagnifierBitmap(window_), 1);
  AP_CloseMagnifier(window_, nullptr, 1);
}

// "magnify" leaves the magnifier open while its prompt follows the
// pointer; a second one is told it is in use; the close button ends it.
TEST_F(WuiMagnifier, MagnifyStaysOpenUntilClosed) {
  EXPECT_EQ(Command(ZXCMD_OpenMagnifier, {"magnify", "-width", "220"}), 1);
  ASSERT_EQ(AP_IsMagnifierOpen(), 1);
  HWND dialog = Host()->magnifierDialog;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(WUI_GetMagnifierWindow(), window_);
  int interrupt = 0;
  EXPECT_EQ(WUI_IsMagnifierControl(GetDlgItem(dialog, WUI_MAGNIFIER_CLOSE), &interrupt), 1);
  EXPECT_EQ(interrupt, 1);
  EXPECT_EQ(WUI_IsMagnifierControl(host_->child, &interrupt), 0);

  EXPECT_EQ(Command(ZXCMD_OpenMagnifier, {"magnify"}), 1);
  WinShownDialog shown{};
  ASSERT_TRUE(WinLastDialog(&shown));
  EXPECT_STREQ(shown.text, "Magnifier in use");
  EXPECT_STREQ(shown.caption, "Magnify");
  EXPECT_EQ(Host()->magnifierDialog, dialog);

  SendMessageA(dialog, WM_COMMAND, WUI_MAGNIFIER_CLOSE, 0);
  EXPECT_EQ(AP_IsMagnifierOpen(), 0);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(AP_GetWindowData(window_)->MagnifierSpec, nullptr);
  // It opens again afterwards.
  EXPECT_EQ(Command(ZXCMD_OpenMagnifier, {"magnify"}), 1);
  EXPECT_EQ(AP_IsMagnifierOpen(), 1);
}

// Closing the window closes its magnifier, so that another may open.
TEST_F(WuiMagnifier, ClosingTheWindowClosesItsMagnifier) {
  EXPECT_EQ(Command(ZXCMD_OpenMagnifier, {"magnify"}), 1);
  ASSERT_EQ(AP_IsMagnifierOpen(), 1);
  AP_CloseWindow(window_);
  window_ = nullptr;
  EXPECT_EQ(AP_IsMagnifierOpen(), 0);
  EXPECT_EQ(WUI_GetMagnifierWindow(), nullptr);
}

// A drag pan moves the picture with the pointer and paints what comes into
// view: after the drag the window shows what a full repaint of the new view
// shows.
TEST_F(WuiMagnifier, DragPanShowsTheNewView) {
  Paint();
  int ww = 0, wh = 0;
  const std::vector<uint32_t> before = Pixels(host_->child, &ww, &wh);
  int drag = 0;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(AP_DragScroll(window_, 30, 20, &drag), 1);
  WSYS_DragScroll(window_, 0, 0, 1);
  const std::vector<uint32_t> dragged = Pixels(host_->child, &ww, &wh);
  EXPECT_NE(dragged, before);
  Paint();
  const std::vector<uint32_t> repainted = Pixels(host_->child, &ww, &wh);
  int differ = 0;
  for (size_t i = 0; i < dragged.size(); ++i) differ += dragged[i] != repainted[i];
  EXPECT_LT(differ, ww * wh / 200) << differ;
}

// Each move of the magnifier's feedback checks the memory first: a raster
// magnifier whose magnified picture is too large gives way to the vector
// kind when its own raster fits, and nothing moves when it does not; a
// vector magnifier with its bitmap to make needs its raster to fit.
TEST_F(WuiMagnifier, FeedbackChecksTheMemoryOnEveryMove) {
  AP_WindowData* data = AP_GetWindowData(window_);
  UT_IPoint cursor[2] = {{300, 200}, {300, 200}};
  PromptContext prompt{};
  prompt.Window = window_;
  prompt.DevicePoints = cursor;
  AP_SetMagnifierMaxMeg(1);
  struct Case {
    const char* name;
    int type, flags, width, height;
    int typeAfter, flagsAfter;  // -1: the vector magnifier's own business
  } cases[] = {
      {"raster too large, own raster fits: vector", 1, AP_MAGNIFIER_RETAKE, 200, 150, 0, -1},
      {"raster too large, own raster too: nothing", 1, AP_MAGNIFIER_REPAINTED, 4000, 4000, 1,
       AP_MAGNIFIER_REPAINTED},
      {"vector bitmap too large: nothing", 0, AP_MAGNIFIER_REMAKE, 4000, 4000, 0,
       AP_MAGNIFIER_REMAKE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AP_SetMagnifierType(c.type);
    data->WindowFlags = c.flags;
    data->MagnifierBufferScale = 1000;  // far beyond a megabyte magnified
    data->MagnifierBufferWidth = c.width;
    data->MagnifierBufferHeight = c.height;
    AP_MagnifierFeedback(&prompt);
    EXPECT_EQ(AP_GetMagnifierType(), c.typeAfter);
    const int flags =
        data->WindowFlags & (AP_MAGNIFIER_RETAKE | AP_MAGNIFIER_REMAKE | AP_MAGNIFIER_REPAINTED);
    if (c.flagsAfter >= 0) {
      EXPECT_EQ(flags, c.flagsAfter);
    }
  }
  data->WindowFlags = 0;
  AP_SetMagnifierType(0);
}

// The presses another window is given while the magnifier is open.
struct Press {
  int count = 0;
  WPARAM keys = 0;
  LPARAM at = 0;
};
Press g_press;
LRESULT RecordPress(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_LBUTTONDOWN) return DefWindowProcA(window, message, wparam, lparam);
  ++g_press.count;
  g_press.keys = wparam;
  g_press.at = lparam;
  return 7;
}

// A press that reaches a window is its prompt's last pointer position;
// while the magnifier is open (here for another window), one that comes
// with the pointer over some other window is that window's, in its client
// coordinates, and its answer is the answer.
TEST_F(WuiMagnifier, APressOverAnotherWindowIsThatWindowsWhileTheMagnifierIsOpen) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordPress;
  wc.lpszClassName = "press recorder";
  RegisterClassA(&wc);
  HWND other = CreateWindowExA(0, "press recorder", "Other", WS_VISIBLE, 700, 500, 100, 100,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  POINT corner{0, 0};
  ClientToScreen(other, &corner);
  guitest::HostWindows second(200, 150);
  OB_Window* pressed = guitest::CreateHosted(second.child);
  ASSERT_NE(pressed, nullptr);
  g_press = Press{};
  WUI_EventSource source{1, second.child};
  auto press = [&] { return WUI_OnButtonDown(&source, 0, 5, 6, MK_LBUTTON | MK_SHIFT); };

  SetCursorPos(corner.x + 20, corner.y + 30);
  press();
  EXPECT_EQ(g_press.count, 0);  // no magnifier: the window's own press
  EXPECT_EQ(AP_GetPromptContext(pressed)->Pointer.x, 5);
  EXPECT_EQ(AP_GetPromptContext(pressed)->Pointer.y, 6);

  EXPECT_EQ(Command(ZXCMD_OpenMagnifier, {"magnify", "-x", "0", "-y", "0"}), 1);
  ASSERT_EQ(WUI_GetMagnifierWindow(), window_);
  EXPECT_EQ(press(), 7);
  EXPECT_EQ(g_press.count, 1);
  EXPECT_EQ(g_press.keys, static_cast<WPARAM>(MK_LBUTTON | MK_SHIFT));
  EXPECT_EQ(g_press.at, MAKELPARAM(20, 30));
  // Over the pressed window itself the press stays its own.
  POINT inside{50, 50};
  ClientToScreen(second.child, &inside);
  SetCursorPos(inside.x, inside.y);
  press();
  EXPECT_EQ(g_press.count, 1);
  SendMessageA(Host()->magnifierDialog, WM_COMMAND, WUI_MAGNIFIER_CLOSE, 0);
  AP_CloseWindow(pressed);
  DestroyWindow(other);
}

}  // namespace

namespace {

// The factor keeps the magnified view at least 2% of the drawing wide, and
// the memory of the magnified picture is counted whole: a picture half a
// megabyte over the limit does not fit.
TEST_F(WuiMagnifier, FactorAndMemoryKeepTheirLimits) {
  float emin[2], emax[2];
  ASSERT_EQ(AP_GetDrawingExtent(window_, emin, emax), 1);
  const float extent = std::fabs(emax[0] - emin[0]);
  float width = 0.01f * extent, cx = 200, cy = 150;
  AP_SetView(window_, &width, &cx, &cy);
  OB_WindowProperties* p = nullptr;
  ASSERT_EQ(OB_GetWindowProperties(window_, &p, OB_WP_VIEW_WIDTH), 0);
  width = p->viewWidth;
  OB_FreeWindowProperties(p, 0);
  ASSERT_LT(width, 0.02f * extent);
  float factor = -1;
  ASSERT_EQ(AP_ClampMagnification(window_, &factor), 1);
  EXPECT_FLOAT_EQ(width / factor, 0.02f * extent);
  ASSERT_EQ(AP_ZoomToFit(window_, 0), 1);
  factor = -1;
  ASSERT_EQ(AP_ClampMagnification(window_, &factor), 1);
  EXPECT_FLOAT_EQ(factor, 4.0f);  // the preference, as it leaves enough in view

  float min[2], max[2], x0, y0, x1, y1;
  ASSERT_EQ(AP_GetPaddedVisibleBox(window_, min, max), 1);
  ASSERT_EQ(AP_ViewWorldToDevice(window_, min[0], min[1], &x0, &y0), 1);
  ASSERT_EQ(AP_ViewWorldToDevice(window_, max[0], max[1], &x1, &y1), 1);
  const int depth = AP_GetWindowData(window_)->DrawingContext->deviceDepth;
  const double bytesAtOne =
      std::fabs(double(x1) - x0) * std::fabs(double(y1) - y0) * (depth > 0 ? depth : 32) / 8;
  AP_SetMagnifierMaxMeg(1);
  for (const double megabytes : {0.9, 1.5}) {
    SCOPED_TRACE(megabytes);
    int ok = -1;
    const auto f = static_cast<float>(std::sqrt(megabytes * 1048576 / bytesAtOne));
    ASSERT_EQ(AP_CheckMagnifierMemory(window_, f, &ok), 1);
    EXPECT_EQ(ok, megabytes <= 1 ? 1 : 0);
  }
  AP_SetMagnifierMaxMeg(16);
}

// The vector magnifier keeps the point it was drawn at as given: a move of
// less than a device pixel from it leaves the picture, and after a repaint
// of the window the next move draws afresh however small it is.
TEST_F(WuiMagnifier, VectorMagnifierIgnoresMovesBelowAPixel) {
  AP_SetMagnifierType(0);
  AP_MagnifierSettings geometry{{0}, -1, -1, -1, -1};
  ASSERT_EQ(AP_OpenMagnifier(window_, &geometry), 1);
  AP_WindowData* data = AP_GetWindowData(window_);
  float x0, y0, x1, y1;
  ASSERT_EQ(AP_ViewWorldToDevice(window_, 130.9f, 150, &x0, &y0), 1);
  ASSERT_EQ(AP_ViewWorldToDevice(window_, 131.0f, 150, &x1, &y1), 1);
  ASSERT_LT(std::fabs(x1 - x0), 1.0f);
  const UT_Point first{130.9f, 150.0f}, near{131.0f, 150.0f};
  ASSERT_EQ(AP_MoveVectorMagnifier(window_, &first), 1);
  EXPECT_FLOAT_EQ(data->MagnifierPoint.x, first.x);
  ASSERT_EQ(AP_MoveVectorMagnifier(window_, &near), 1);
  EXPECT_FLOAT_EQ(data->MagnifierPoint.x, first.x);
  AP_RedrawWindow(window_, 0, nullptr, nullptr, 0);
  ASSERT_EQ(AP_MoveVectorMagnifier(window_, &near), 1);
  EXPECT_FLOAT_EQ(data->MagnifierPoint.x, near.x);
  AP_CloseMagnifier(window_, nullptr, 1);
}

}  // namespace
