// View changes on a 1024 x 768 plug-in window of the headless backend: each
// corpus drawing fitted, four zoom steps about the centre, four at a fixed
// pixel, 20 drag-pan moves and a fit, each timed until its repaint is done.
//
// Peers measured in the same run: the primitives of each zoom frame,
// recorded once with the shared recording device and replayed by cairo
// (antialiasing off: polygons, polylines and glyph outlines; conics and
// images are not replayed), the lower bound for drawing them; for the pan a
// full redraw of the same view and one copy of a 1024 x 768 frame.
//
// Per folder: ms per zoom step (ours, replay, ratio), ms per pan move
// (ours, full redraw, frame copy), and the worst step of any file. Targets:
// zoom at most 2 x the replay, a pan move at most a quarter of a full
// redraw, no step above 16 ms.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AP/Both/ap_opencgm.h"
#include "AP/Both/ap_records.h"
#include "AP/Both/ap_startup.h"
#include "AP/Both/ap_state.h"
#include "AP/Both/ap_target.h"
#include "AP/Both/ap_view.h"
#include "AP/Both/ap_window.h"
#include "DID/draw/did_view.h"
#include "DID/draw/ob_draw.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_window.h"
#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"
#include "tests/DID/draw/recording_device.h"
#include "winui/wui_host.h"
#include "winui/wui_repaint.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1024, kHeight = 768;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The plug-in's window procedure paints through the window layer; so does
// this host window.
LRESULT Paint(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    WUI_PaintWindow(hwnd, dc, 0);
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

struct View {
  float width, cx, cy;
};

View ReadView(OB_Window* w) {
  OB_WindowProperties* p = nullptr;
  View v{1, 0, 0};
  if (OB_GetWindowProperties(w, &p, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER) == 0 && p) {
    v = View{p->viewWidth, p->viewCenter[0], p->viewCenter[1]};
    OB_FreeWindowProperties(p, 0);
  }
  return v;
}

// One frame's primitives in device pixels: outlines to fill and lines.
struct Frame {
  std::vector<std::vector<std::pair<double, double>>> fills, lines;
};

std::vector<std::pair<double, double>> ParsePoints(const std::string& list) {
  std::vector<std::pair<double, double>> out;
  std::string body = list.substr(1, list.size() - 2);
  std::istringstream in(body);
  std::string xy;
  while (in >> xy) {
    const size_t comma = xy.find(',');
    if (comma == std::string::npos) continue;
    out.emplace_back(std::atof(xy.c_str()), std::atof(xy.c_str() + comma + 1));
  }
  return out;
}

// Records what drawing the window at view v asks of a device.
Frame Record(OB_Window* w, const View& v) {
  Frame frame;
  DID_Context* ctx = nullptr;
  RecordingDevice device;
  device.detail = true;
  if (DID_Init(&ctx) == 0 || ctx == nullptr) return frame;
  REC_Open(ctx, &device);
  DID_SetView(ctx, v.width, v.cx, v.cy, kWidth, kHeight, nullptr, 1);
  OB_DrawObject(ctx, w, 2, 0, 1, nullptr, 0);
  DID_Term(ctx);
  const double s = kWidth / v.width;
  auto device_xy = [&](std::vector<std::pair<double, double>> pts) {
    for (auto& p : pts)
      p = {(p.first - v.cx) * s + kWidth / 2.0, kHeight / 2.0 - (p.second - v.cy) * s};
    return pts;
  };
  for (const std::string& line : device.calls) {
    std::istringstream in(line);
    std::string slot;
    in >> slot;
    if (slot == "DrawPolygon") {
      int count = 0, kind = 0, style = 0, edge = 0, extra = 0;
      std::string list;
      in >> count >> kind >> style >> edge >> extra >> list;
      auto pts = device_xy(ParsePoints(list));
      if (kind == 2 || kind == 3) frame.fills.push_back(pts);
      frame.lines.push_back(pts);
    } else if (slot == "DrawGlyphPolygon") {
      int count = 0;
      std::string list;
      in >> count >> list;
      frame.fills.push_back(ParsePoints(list));
    }
  }
  return frame;
}

// One surface serves every replay, as the window's pixels serve every
// repaint: a fresh one would charge the replay with first-touch page faults.
double Replay(const Frame& frame) {
  static cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  const auto start = Clock::now();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  auto path = [&](const std::vector<std::pair<double, double>>& pts) {
    for (size_t i = 0; i < pts.size(); ++i)
      (i == 0 ? cairo_move_to : cairo_line_to)(cr, pts[i].first, pts[i].second);
  };
  for (const auto& f : frame.fills) {
    path(f);
    cairo_fill(cr);
  }
  for (const auto& l : frame.lines) {
    path(l);
    cairo_stroke(cr);
  }
  cairo_surface_flush(surface);
  const double ms = Ms(start);
  cairo_destroy(cr);
  return ms;
}

struct Totals {
  int files = 0, zoomSteps = 0, panMoves = 0;
  double zoom = 0, replay = 0, pan = 0, redraw = 0, copy = 0;
  double worst = 0;
  std::string worstFile;
};

}  // namespace

int main() {
  const fs::path root = fs::path(PW_CORPUS_DIR) / "cgm";
  if (!fs::is_directory(root)) {
    std::printf("corpus not found at %s\n", root.c_str());
    return 0;
  }
  if (AP_StartUp(nullptr, GetDesktopWindow(), "", 3) != 1) return 1;
  WNDCLASSA wc{};
  wc.lpfnWndProc = Paint;
  wc.lpszClassName = "bench view";
  RegisterClassA(&wc);
  HWND top = CreateWindowExA(0, "bench view", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             kWidth + 20, kHeight + 20, nullptr, nullptr, nullptr, nullptr);
  std::vector<fs::path> folders;
  for (const auto& f : fs::directory_iterator(root))
    if (f.is_directory()) folders.push_back(f.path());
  std::sort(folders.begin(), folders.end());
  std::map<std::string, Totals> totals;
  double worst = 0;
  std::string worstFile;
  for (const fs::path& folder : folders) {
    std::vector<fs::path> files;
    for (const auto& f : fs::recursive_directory_iterator(folder)) {
      std::string ext = f.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
      if (f.is_regular_file() && ext == ".cgm") files.push_back(f.path());
    }
    std::sort(files.begin(), files.end());
    Totals& t = totals[folder.filename().string()];
    for (const fs::path& file : files) {
      HWND child = CreateWindowExA(0, "bench view", "", WS_CHILD | WS_VISIBLE, 0, 0, kWidth,
                                   kHeight, top, nullptr, nullptr, nullptr);
      OB_Window* w = AP_CreateHostedWindow(child);
      if (w == nullptr) continue;
      WUI_SetWindowModel(child, w);
      OB_PutWindowSize(w, kWidth, kHeight);
      AP_SetAllTargetSlots(w);
      int type = 1;
      std::string path = file.string();
      AP_OpenCgmRequest r{};
      r.window = w;
      r.path = path.data();
      r.sheetName = "";
      r.sheetType = &type;
      r.scale = 1;
      if (AP_OpenCgmSheet(&r) != 1) {
        AP_CloseWindow(w);
        DestroyWindow(child);
        continue;
      }
      ++t.files;
      auto step = [&](auto&& change) {
        const auto start = Clock::now();
        change();
        const double ms = Ms(start);
        if (ms > t.worst) t.worst = ms, t.worstFile = file.filename().string();
        if (ms > worst) worst = ms, worstFile = file.string();
        return ms;
      };
      AP_ZoomToFit(w, 0);
      // Zoom about the centre, then at a fixed pixel.
      for (int i = 0; i < 8; ++i) {
        float x = 0, y = 0;
        AP_ViewDeviceToWorld(w, 300, 200, &x, &y);
        t.zoom += step([&] { i < 4 ? AP_ZoomStep(w, 0) : AP_ZoomAtPoint(w, 1, x, y); });
        t.replay += Replay(Record(w, ReadView(w)));
        ++t.zoomSteps;
      }
      // Twenty drag-pan moves, then the drag ends; beside them a full
      // redraw of the same view and one frame copy.
      for (int i = 0; i < 20; ++i) {
        const int dx = (i % 4 < 2) ? 12 : -12, dy = (i % 2) ? 8 : -8;
        t.pan += step([&] { WSYS_DragScroll(w, dx, dy, 0); });
        ++t.panMoves;
      }
      WSYS_DragScroll(w, 0, 0, 1);
      {
        const auto start = Clock::now();
        AP_RedrawWindow(w, 1, nullptr, nullptr, 0);
        t.redraw += Ms(start);
      }
      {
        HDC from = GetDC(child);
        HDC to = CreateCompatibleDC(from);
        HBITMAP bitmap = CreateCompatibleBitmap(from, kWidth, kHeight);
        HGDIOBJ old = SelectObject(to, reinterpret_cast<HGDIOBJ>(bitmap));
        const auto start = Clock::now();
        BitBlt(to, 0, 0, kWidth, kHeight, from, 0, 0, SRCCOPY);
        t.copy += Ms(start);
        SelectObject(to, old);
        DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
        DeleteDC(to);
        ReleaseDC(child, from);
      }
      step([&] { AP_ZoomToFit(w, 0); });
      AP_CloseWindow(w);
      DestroyWindow(child);
    }
  }
  std::printf("%-10s %5s | %9s %9s %6s | %9s %9s %9s %6s | %9s %s\n", "folder", "files", "zoom ms",
              "replay", "ratio", "pan ms", "redraw", "copy", "share", "worst ms", "worst file");
  bool met = true;
  for (const auto& [name, t] : totals) {
    if (t.files == 0) continue;
    const double zoom = t.zoom / t.zoomSteps, replay = t.replay / t.zoomSteps;
    const double pan = t.pan / t.panMoves, redraw = t.redraw / t.files, copy = t.copy / t.files;
    const double ratio = replay > 0 ? zoom / replay : 0, share = redraw > 0 ? pan / redraw : 0;
    std::printf("%-10s %5d | %9.2f %9.2f %6.2f | %9.3f %9.2f %9.3f %6.2f | %9.2f %s\n",
                name.c_str(), t.files, zoom, replay, ratio, pan, redraw, copy, share, t.worst,
                t.worstFile.c_str());
    met = met && ratio <= 2.0 && share <= 0.25 && t.worst <= 16.0;
  }
  std::printf("worst step: %.2f ms (%s)\n", worst, worstFile.c_str());
  std::printf("targets (zoom <= 2 x replay, pan <= 1/4 redraw, no step > 16 ms): %s\n",
              met ? "met" : "not met");
  DestroyWindow(top);
  AP_ExitRequest(1, 1);
  OB_DestroyApplication();
  return 0;
}
