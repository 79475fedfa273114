// The gravity search against a redraw: per corpus file, fitted in a 640 by
// 480 headless window, the snap search at 1,000 pointer positions over the
// canvas (every snap kind on, in an author window) beside one redraw of the
// same view, measured in the same run. The search must cost at most a tenth
// of a redraw.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ap_opencgm.h"
#include "app/ap_records.h"
#include "app/ap_startup.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "interact/ap_prompt.h"
#include "interact/ap_prompt_loop.h"
#include "interact/ap_snap.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/win32/user_api.h"
#include "tests/support/corpus.h"
#include "winui/wui_host.h"
#include "winui/wui_startup.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times the snap search and a redraw for each corpus drawing, prints a row per file and closes
// with a summary. The application is started once and the snap settings are made once, ahead of
// the loop; each file then gets its own native window, hosted window and sheet, torn down before
// the next. The view is fitted before either measurement, so both work on the same picture. The
// prompt context exists only between the redraw timing and the window's closing, and the searches
// run inside that span.
double Millis(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

HWND NewHostWindow(int width, int height) {
  // The static initialiser registers the class on the first call only, since this runs once per
  // file and a second registration of the same name would fail.
  static const char* kClass = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "bench snap host";
    RegisterClassA(&wc);
    return "bench snap host";
  }();
  return CreateWindowExA(0, kClass, "", WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr,
                         nullptr);
}

}  // namespace

int main() {
  const fs::path root = fs::path(PW_CORPUS_DIR) / "cgm";
  if (!fs::exists(root)) {
    // A missing corpus ends the run with status 0, so it counts as skipped; only a failed start-up
    // returns 1.
    std::printf("corpus not found at %s\n", root.c_str());
    return 0;
  }
  const std::vector<std::string> listed = pwtest::CorpusFiles("cgm", ".cgm");
  const std::vector<fs::path> files(listed.begin(), listed.end());
  if (AP_StartUp(nullptr, GetDesktopWindow(), "", 3) != 1) {
    std::printf("start-up failed\n");
    return 1;
  }
  AP_SetGravityOn(1);
  for (int k = 1; k <= 10; ++k) AP_SetSnapOn(k, 1);
  std::printf("%-44s %8s %12s %12s %8s\n", "file", "objects", "search ms", "redraw ms", "ratio");
  int within = 0, measured = 0;
  double worst = 0;
  for (const fs::path& file : files) {
    HWND native = NewHostWindow(640, 480);
    OB_Window* window = AP_CreateHostedWindow(native);
    if (window == nullptr) continue;
    WUI_SetWindowModel(native, window);
    std::string path = file.string();
    int type = 1;
    OB_Sheet* sheet = nullptr;
    AP_OpenCgmRequest r{};
    r.window = window;
    r.path = path.data();
    r.sheetName = "";
    r.sheetType = &type;
    r.scale = 1;
    r.outSheet = &sheet;
    // A file that does not open is left out of the table and of the measured count.
    if (AP_OpenCgmSheet(&r) != 1 || sheet == nullptr) {
      AP_CloseWindow(window);
      DestroyWindow(native);
      continue;
    }
    OB_SetTargetSheet(sheet);
    AP_ZoomToFit(window, 0);
    AP_GetWindowData(window)->WindowMode = AP_MODE_AUTHOR;
    // The redraw of the fitted view, fastest of three.
    double redraw = 1e30;
    for (int i = 0; i < 3; ++i) {
      const auto t0 = Clock::now();
      WSYS_BeginDraw(window, 0);
      WSYS_RepaintArea(window, 1, nullptr, nullptr, 0);
      WSYS_EndDraw(window, 0);
      redraw = std::min(redraw, Millis(t0));
    }
    AP_InitPromptContext(window);
    PromptContext* p = AP_GetPromptContext(window);
    UT_Point points[8] = {};
    AP_SetupPrompt(p, 9, points, nullptr);
    p->PointCount = 0;
    AP_PromptInit(window);
    // 1,000 pointer positions on a 40 by 25 lattice over the canvas.
    const auto t0 = Clock::now();
    for (int i = 0; i < 1000; ++i) {
      // Column i % 40 and row i / 40 give x from 8 to 632 and y from 8 to 464, so every position
      // lies inside 640 by 480; i = 41 gives (24, 27).
      p->Pointer = UT_IPoint{8 + (i % 40) * 16, 8 + (i / 40) * 19};
      p->DevicePoints[0] = p->Pointer;
      AP_SnapAtPointer(p);
    }
    // The mean for one position: 50 ms for the whole loop is 0.05 ms, which against a 2 ms redraw
    // gives a ratio of 0.025.
    const double search = Millis(t0) / 1000;
    AP_EndPromptSession(window);
    AP_FreePromptContext(window);
    const double ratio = redraw > 0 ? search / redraw : 0;
    worst = std::max(worst, ratio);
    ++measured;
    within += ratio <= 0.1;
    std::string name = fs::relative(file, root).string();
    // Three dots and the last 41 characters fill the 44-wide column exactly.
    if (name.size() > 44) name = "..." + name.substr(name.size() - 41);
    std::printf("%-44s %8d %12.4f %12.3f %8.4f\n", name.c_str(), sheet->objects.count, search,
                redraw, ratio);
    AP_CloseWindow(window);
    DestroyWindow(native);
  }
  std::printf("files %d, search within a tenth of a redraw: %d, worst ratio %.4f\n", measured,
              within, worst);
  AP_ExitRequest(1, 1);
  OB_DestroyApplication();
  // The ratios are only reported: a search over the limit does not change the exit status.
  return 0;
}
