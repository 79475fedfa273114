// View changes on a 1024 x 768 plug-in window of the headless backend: each
// corpus drawing fitted, four zoom steps about the centre, four at a fixed
// pixel, 20 drag-pan moves and a fit, each timed until its repaint is done,
// in CPU time of the drawing thread.
//
// Peers measured in the same run: for each zoom frame, what drawing it asks
// of a device (the objects the drawing layer hands on, as they reach our
// device), recorded once with the shared recording device (in detail) and
// replayed by cairo with antialiasing off, the lower bound for drawing it,
// both after the file's last step; for the pan a full redraw of the same
// view and one copy of a 1024 x 768 frame.
//
// The replay clears one reused surface to the window's background, then
// draws every shape in order, setting its colour each time: polylines and
// segments at their pen's device width (one pixel for the thin pen) with
// its caps, joins and dashes; polygons, polygon sets and glyph outlines
// filled by their fill rule (pattern and hatch interiors solid in their
// colour); glyph runs as filled rectangles; flattened Bezier curves as
// polylines; conics as cairo arcs of the ellipse's transform, filled when
// closed and stroked; markers as their strokes and rings; images, rasters,
// tiles and cell arrays as a pattern over pixels converted at record time,
// painted into their device rectangle or parallelogram with nearest
// filtering. It culls nothing beyond what cairo does itself.
//
// The corpus folders are followed by a generated drawing of 100,000 texts.
// A first argument keeps only the folders (and whole-run rows, below) whose
// name holds it.
//
// Then whole `plotwing --headless --png` runs of generated drawings beside
// the reader's walk plus the replay of the same drawing (see WholeRuns).
//
// With PW_BENCH_VIEW_STEPS set, every step's time is printed as it is
// taken (round, folder, file, step, ms), so that the first view in the
// process can be told from the same view later. PW_BENCH_VIEW_ROUNDS set
// to a number runs that many rounds and leaves out the whole runs (a quick
// look at the steps, under a profiler for one). PW_BENCH_VIEW_STEPS=faults
// adds to each line the step's minor page faults on this thread and its
// start and end on the monotonic clock, by which a profile recorded on that
// clock (perf record -k CLOCK_MONOTONIC) is cut into steps.
//
// With PW_BENCH_VIEW_HASHES set to a file name, the first round also
// writes a hash of the window's pixels after every step to that file, one
// line per step, so that two builds can be shown to draw the same pictures.
//
// Per folder: ms per zoom step (ours, replay, ratio), ms per pan move
// (ours, full redraw, frame copy), each the median of five rounds of the
// whole sequence, and the worst step of any file in any round. Targets:
// zoom at most 2 x the replay, a pan move at most a quarter of a full
// redraw, no step above 16 ms.
#include <cairo.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DID/DIDW/didw_device.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_view.h"
#include "DID/draw/ob_draw.h"
#include "app/ap_opencgm.h"
#include "app/ap_records.h"
#include "app/ap_startup.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "bench/gen/drawing_gen.h"
#include "bench/support/reader_walk.h"
#include "bench/support/soffice_peer.h"
#include "foundation/wsys.h"
#include "geom/ob_geometry.h"
#include "model/ob_app.h"
#include "model/ob_window.h"
#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"
#include "tests/DID/draw/recording_device.h"
#include "tests/support/corpus.h"
#include "winui/wui_host.h"
#include "winui/wui_repaint.h"
#include "winui/wui_startup.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 1024, kHeight = 768;

// Every figure is the CPU time of this thread: on a shared machine the wall
// clock also counts the time other processes hold the core.
struct Clock {
  using time_point = double;  // ms
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
  }
};

double Ms(Clock::time_point since) {
  return Clock::now() - since;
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

// One frame's shapes, as recorded, with what cairo needs to draw them made
// beforehand: dash lengths, and a nearest-filtered pattern over each
// image's pixels, converted once.
struct Frame {
  std::vector<REC_Shape> shapes;
  std::vector<std::vector<double>> dashes;  // per shape
  std::vector<cairo_pattern_t*> images;     // per shape, null but for images
  int background[3] = {255, 255, 255};
  Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ~Frame() {
    for (cairo_pattern_t* p : images)
      if (p != nullptr) cairo_pattern_destroy(p);
  }
};

bool Finite(const UT_Transform& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.e) && std::isfinite(t.f) && std::fabs(t.a * t.d - t.b * t.c) > 1e-12;
}

// A pattern painting an image's pixels (kept by the frame's shapes, rows
// of 4-byte pixels as cairo lays them out) over its device parallelogram.
cairo_pattern_t* ImagePattern(REC_Image& image) {
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(image.pixels.data()), CAIRO_FORMAT_RGB24, image.width,
      image.height, image.width * 4);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_surface_destroy(surface);
  cairo_matrix_t m;
  cairo_matrix_init(&m, image.column[0], image.column[1], image.row[0], image.row[1],
                    image.origin[0], image.origin[1]);
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(pattern);
    return nullptr;
  }
  cairo_pattern_set_matrix(pattern, &m);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  return pattern;
}

// Records what drawing the window at view v asks of a device, in detail.
void Record(OB_Window* w, const View& v, Frame* frame) {
  DID_Context* ctx = nullptr;
  RecordingDevice device;
  device.detail = true;
  if (DID_Init(&ctx) == 0 || ctx == nullptr) return;
  REC_Open(ctx, &device);
  // The window's background, which background fills and the erase use.
  if (AP_WindowData* data = AP_GetWindowData(w); data != nullptr && data->DrawingContext != nullptr)
    std::copy_n(data->DrawingContext->backgroundColor, 3, ctx->backgroundColor);
  std::copy_n(ctx->backgroundColor, 3, frame->background);
  DID_SetView(ctx, v.width, v.cx, v.cy, kWidth, kHeight, nullptr, 1);
  OB_DrawObject(ctx, w, 2, 0, 1, nullptr, 0);
  frame->shapes = std::move(device.shapes);
  for (const REC_Shape& shape : frame->shapes) {
    DWORD lengths[6];
    const int count = DIDW_DashPattern(ctx, shape.pen.lineType, int(shape.pen.width), lengths);
    frame->dashes.emplace_back(lengths, lengths + count);
    frame->images.push_back(shape.kind == REC_Shape::kImage ? ImagePattern(*shape.image) : nullptr);
  }
  DID_Term(ctx);
}

void Pen(cairo_t* cr, const REC_Pen& pen, const std::vector<double>& dashes) {
  cairo_set_source_rgb(cr, pen.rgb[0] / 255.0, pen.rgb[1] / 255.0, pen.rgb[2] / 255.0);
  if (pen.width < 2) {
    // The thin pen: one pixel, flat ends, bevelled joins.
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
  } else {
    cairo_set_line_width(cr, pen.width);
    cairo_set_line_cap(
        cr, pen.cap == 1 && !DID_GetButtCapMode() ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, pen.join == 3   ? CAIRO_LINE_JOIN_ROUND
                            : pen.join == 4 ? CAIRO_LINE_JOIN_BEVEL
                                            : CAIRO_LINE_JOIN_MITER);
  }
  cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
}

void Lines(cairo_t* cr, const std::vector<std::vector<UT_Point>>& pieces, bool close,
           double offset) {
  for (const auto& piece : pieces) {
    for (size_t i = 0; i < piece.size(); ++i)
      (i == 0 ? cairo_move_to : cairo_line_to)(cr, piece[i].x + offset, piece[i].y + offset);
    if (close) cairo_close_path(cr);
  }
}

// Draws every shape of the frame with cairo, on one surface that serves
// every replay, as the window's pixels serve every repaint (a fresh one
// would charge the replay with first-touch page faults).
double Replay(const Frame& frame) {
  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  const auto start = Clock::now();
  cairo_set_source_rgb(cr, frame.background[0] / 255.0, frame.background[1] / 255.0,
                       frame.background[2] / 255.0);
  cairo_paint(cr);
  for (size_t k = 0; k < frame.shapes.size(); ++k) {
    const REC_Shape& s = frame.shapes[k];
    // Thin lines run through pixel centres.
    const double offset = s.pen.width < 2 ? 0.5 : 0;
    if (s.kind == REC_Shape::kImage) {
      if (frame.images[k] == nullptr) continue;
      const REC_Image& im = *s.image;
      cairo_move_to(cr, im.origin[0], im.origin[1]);
      cairo_rel_line_to(cr, im.column[0] * im.width, im.column[1] * im.width);
      cairo_rel_line_to(cr, im.row[0] * im.height, im.row[1] * im.height);
      cairo_rel_line_to(cr, -im.column[0] * im.width, -im.column[1] * im.width);
      cairo_close_path(cr);
      cairo_set_source(cr, frame.images[k]);
      cairo_fill(cr);
      continue;
    }
    cairo_set_fill_rule(cr, s.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    auto fill = [&] {
      cairo_set_source_rgb(cr, s.fillRgb[0] / 255.0, s.fillRgb[1] / 255.0, s.fillRgb[2] / 255.0);
    };
    if (s.kind == REC_Shape::kConic) {
      if (!Finite(s.ellipse)) continue;
      cairo_matrix_t m;
      cairo_matrix_init(&m, s.ellipse.a, s.ellipse.b, s.ellipse.c, s.ellipse.d, s.ellipse.e,
                        s.ellipse.f);
      auto path = [&](double shift) {
        cairo_save(cr);
        cairo_translate(cr, shift, shift);
        cairo_transform(cr, &m);
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, 1, s.from, s.from + s.sweep);
        if (s.closure == OB_ARC_PIE) cairo_line_to(cr, 0, 0);
        if (s.closure != OB_ARC_OPEN) cairo_close_path(cr);
        cairo_restore(cr);
      };
      if (s.fill) {
        path(0);
        fill();
        cairo_fill(cr);
      }
      if (s.stroke) {
        path(offset);
        Pen(cr, s.pen, frame.dashes[k]);
        cairo_stroke(cr);
      }
      continue;
    }
    if (!s.fills.empty()) {
      Lines(cr, s.fills, true, 0);
      fill();
      cairo_fill(cr);
    }
    if (!s.strokes.empty()) {
      Lines(cr, s.strokes, false, offset);
      Pen(cr, s.pen, frame.dashes[k]);
      cairo_stroke(cr);
    }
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

// The whole sequence runs this many times over; each figure printed is the
// median of its rounds, so that one stall of the machine in one round does
// not decide it. The worst step is the worst of all rounds.
constexpr int kRounds = 5;

// FNV-1a of the window's pixels, read back through a memory bitmap.
uint64_t WindowHash(HWND window) {
  HDC from = GetDC(window);
  HDC to = CreateCompatibleDC(from);
  HBITMAP bitmap = CreateCompatibleBitmap(from, kWidth, kHeight);
  HGDIOBJ old = SelectObject(to, reinterpret_cast<HGDIOBJ>(bitmap));
  BitBlt(to, 0, 0, kWidth, kHeight, from, 0, 0, SRCCOPY);
  SelectObject(to, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = -kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  GetDIBits(to, bitmap, 0, kHeight, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  DeleteDC(to);
  ReleaseDC(window, from);
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : pixels) h = (h ^ (p & 0xFFFFFF)) * 1099511628211ull;
  return h;
}

// Lets the loop wait once with nothing to do, as the viewer's does between
// showing a drawing and the user's first action, so that its idle work
// runs: what is queued is handled, then the wait ends with a timer.
void Idle(HWND top) {
  constexpr uintptr_t kIdleTimer = 0x1D1E;
  SetTimer(top, kIdleTimer, 10, nullptr);
  MSG m{};
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER && m.hwnd == top && m.wParam == kIdleTimer) break;
    DispatchMessageA(&m);
  }
  KillTimer(top, kIdleTimer);
}

// A child window of the plug-in's kind on top, the drawing opened in it as
// the viewer opens it; null (with nothing left open) when that fails.
OB_Window* Open(HWND top, std::string path, HWND* child) {
  *child = CreateWindowExA(0, "bench view", "", WS_CHILD | WS_VISIBLE, 0, 0, kWidth, kHeight, top,
                           nullptr, nullptr, nullptr);
  OB_Window* w = AP_CreateHostedWindow(*child);
  if (w == nullptr) {
    DestroyWindow(*child);
    return nullptr;
  }
  WUI_SetWindowModel(*child, w);
  OB_PutWindowSize(w, kWidth, kHeight);
  AP_SetAllTargetSlots(w);
  int type = 1;
  AP_OpenCgmRequest r{};
  r.window = w;
  r.path = path.data();
  r.sheetName = "";
  r.sheetType = &type;
  r.scale = 1;
  if (AP_OpenCgmSheet(&r) != 1) {
    AP_CloseWindow(w);
    DestroyWindow(*child);
    return nullptr;
  }
  return w;
}

// Counted whole runs of each drawing.
constexpr int kWholeRuns = 3;

// The whole `plotwing --headless --png` run of generated drawings (each
// kind alone and the mix, 10k to 1M primitives, one picture each, on a
// window of the same size as ours) in processor time of the process, beside
// the reader's bare walk of the file plus the cairo replay of what drawing
// the fitted drawing asks of a device. Targets: the run at most 3 x (walk +
// replay); 1M at most 11 x 100k; peak resident memory of the 1M mix above
// the process's start (that of a run of a drawing of ten primitives) at
// most 400 bytes a primitive; a 100k drawing of cell arrays alone drawn
// (a repaint of the fitted view) in at most 2 x the replay of its images.
bool WholeRuns(HWND top, const std::function<bool(const std::string&)>& wanted) {
  char dir[] = "/tmp/pw_bench_whole_XXXXXX";
  if (mkdtemp(dir) == nullptr) return false;
  const std::string png = std::string(dir) + "/run.png";
  // PW_BENCH_HOST and PW_BENCH_PLUGIN, when set, name another build's
  // program and plug-in to run, so that two builds' rows come from one
  // measure.
  const char* host = std::getenv("PW_BENCH_HOST");
  const char* plugin = std::getenv("PW_BENCH_PLUGIN");
  const std::string hostProgram = host && *host ? host : PW_HOST_PROGRAM;
  const std::string pluginLibrary = plugin && *plugin ? plugin : PW_PLUGIN_LIBRARY;
  auto run = [&](const std::string& file, double* cpu, long* peakKb) {
    struct rusage used {};
    const int status = benchpeer::Run(
        {hostProgram, "--headless", "--plugin", pluginLibrary, "--png", png, file}, &used);
    *cpu = benchpeer::CpuSeconds(used) * 1e3;
    *peakKb = used.ru_maxrss;
    return status == 0;
  };
  const benchgen::Kind kinds[] = {benchgen::Kind::kMixed, benchgen::Kind::kPolylines,
                                  benchgen::Kind::kHexagons, benchgen::Kind::kTexts,
                                  benchgen::Kind::kCells};
  const long sizes[] = {10000, 100000, 1000000};
  std::printf("\nwhole run: processor time of the process, fastest of %d after one uncounted run, "
              "at every size\n",
              kWholeRuns);
  std::printf("%-22s %10s %9s %9s %6s %7s %9s %9s\n", "whole run", "run ms", "walk ms",
              "replay", "ratio", "growth", "peak B/p", "target");
  bool met = true, any = false;
  long startKb = 0;
  {
    const std::string tiny = std::string(dir) + "/tiny.cgm";
    double cpu = 0;
    if (benchgen::WriteDrawing(tiny, benchgen::Kind::kMixed, 10, 1) == 0) run(tiny, &cpu, &startKb);
  }
  for (benchgen::Kind kind : kinds) {
    double last = 0;
    for (long size : sizes) {
      const std::string name = std::string("whole-") + benchgen::KindName(kind) + "-" +
                               (size >= 1000000 ? std::to_string(size / 1000000) + "M"
                                                : std::to_string(size / 1000) + "k");
      if (!wanted(name)) continue;
      any = true;
      const std::string file = std::string(dir) + "/" + name + ".cgm";
      if (benchgen::WriteDrawing(file, kind, size, 1) != 0) {
        std::printf("%-22s writing failed\n", name.c_str());
        met = false;
        continue;
      }
      // Every size is measured alike: one run that is not counted, so that
      // none of the counted runs is the first to fault in memory of its
      // size the system had taken back, then the fastest of three, each in
      // its own process.
      double whole = 0;
      long peakKb = 0;
      bool ok = true;
      {
        double cpu = 0;
        long kb = 0;
        ok = run(file, &cpu, &kb);
      }
      for (int i = 0; i < kWholeRuns; ++i) {
        double cpu = 0;
        long kb = 0;
        ok = run(file, &cpu, &kb) && ok;
        whole = i == 0 ? cpu : std::min(whole, cpu);
        peakKb = std::max(peakKb, kb);
      }
      double walk = 0;
      for (int i = 0; i < (size >= 1000000 ? 1 : 3); ++i) {
        RTI_Init(nullptr, nullptr);
        const double start = Clock::now();
        benchwalk::Walk(file);
        const double ms = Ms(start);
        RTI_Term();
        walk = i == 0 ? ms : std::min(walk, ms);
      }
      double replay = 0, draw = 0;
      HWND child = nullptr;
      if (OB_Window* w = Open(top, file, &child)) {
        AP_ZoomToFit(w, 0);
        const double start = Clock::now();
        AP_RedrawWindow(w, 1, nullptr, nullptr, 0);
        draw = Ms(start);
        Frame frame;
        Record(w, ReadView(w), &frame);
        replay = Replay(frame);
        AP_CloseWindow(w);
        DestroyWindow(child);
      } else {
        ok = false;
      }
      const double ratio = whole / (walk + replay);
      std::string target = ok && ratio <= 3.0 ? "met" : "not met";
      met = met && ok && ratio <= 3.0;
      std::printf("%-22s %10.1f %9.2f %9.2f %6.2f", name.c_str(), whole, walk, replay, ratio);
      if (size == 1000000 && last > 0) {
        const bool linear = whole <= 11 * last;
        met = met && linear;
        std::printf(" %6.2fx", whole / last);
        if (!linear) target = "not met";
      } else {
        std::printf(" %7s", "");
      }
      if (size == 1000000 && kind == benchgen::Kind::kMixed) {
        const double perPrimitive = double(peakKb - startKb) * 1024.0 / double(size);
        met = met && perPrimitive <= 400;
        std::printf(" %9.0f", perPrimitive);
        if (perPrimitive > 400) target = "not met";
      } else {
        std::printf(" %9s", "");
      }
      std::printf(" %9s%s\n", target.c_str(), ok ? "" : " (failed)");
      if (size == 100000 && kind == benchgen::Kind::kCells) {
        const bool share = draw <= 2 * replay;
        met = met && share;
        std::printf("%-22s draw %.2f ms, replay of its images %.2f ms: %.2fx (<= 2) %s\n",
                    "cells-100k drawn", draw, replay, replay > 0 ? draw / replay : 0.0,
                    share ? "met" : "not met");
      }
      last = size == 100000 ? whole : last;
      std::remove(file.c_str());
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  if (any)
    std::printf("targets (run <= 3 x (walk + replay), 1M <= 11 x 100k, <= 400 bytes a primitive, "
                "cells drawn <= 2 x replay): %s\n",
                met ? "met" : "not met");
  return met;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  auto wanted = [&](const std::string& name) { return name.find(only) != std::string::npos; };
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
  // Each folder's drawings, listed once for all rounds.
  std::vector<std::pair<std::string, std::vector<fs::path>>> folders;
  for (const auto& f : fs::directory_iterator(root)) {
    if (!f.is_directory()) continue;
    const std::string name = f.path().filename().string();
    if (!wanted(name)) continue;
    const std::vector<std::string> files = pwtest::CorpusFiles("cgm/" + name, ".cgm");
    folders.emplace_back(name, std::vector<fs::path>(files.begin(), files.end()));
  }
  std::sort(folders.begin(), folders.end());
  // A text-heavy drawing beside the corpus: 100,000 texts from the drawing
  // generator, in a file removed at the end.
  char generated[] = "/tmp/pw_bench_view_XXXXXX";
  const int fd = wanted("texts-100k") ? mkstemp(generated) : -1;
  if (fd >= 0) {
    close(fd);
    if (benchgen::WriteDrawing(generated, benchgen::Kind::kTexts, 100000, 1) == 0)
      folders.emplace_back("texts-100k", std::vector<fs::path>{generated});
  }
  const char* stepsAsked = std::getenv("PW_BENCH_VIEW_STEPS");
  const bool eachStep = stepsAsked != nullptr;
  const bool stepDetail = eachStep && std::strcmp(stepsAsked, "faults") == 0;
  const char* roundsAsked = std::getenv("PW_BENCH_VIEW_ROUNDS");
  const int roundCount =
      roundsAsked != nullptr ? std::clamp(std::atoi(roundsAsked), 1, 100) : kRounds;
  const char* hashFile = std::getenv("PW_BENCH_VIEW_HASHES");
  FILE* hashes = hashFile != nullptr ? std::fopen(hashFile, "w") : nullptr;
  std::map<std::string, std::vector<Totals>> rounds;
  double worst = 0;
  std::string worstFile;
  for (int round = 0; round < roundCount; ++round)
    for (const auto& [folder, files] : folders) {
      std::vector<Totals>& perRound = rounds[folder];
      perRound.resize(roundCount);
      Totals& t = perRound[round];
      for (const fs::path& file : files) {
        HWND child = nullptr;
        OB_Window* w = Open(top, file.string(), &child);
        if (w == nullptr) continue;
        ++t.files;
        // Each step is named with the file where it is the worst.
        auto step = [&](const std::string& name, auto&& change) {
          rusage before{}, after{};
          timespec from{}, to{};
          if (stepDetail) {
            getrusage(RUSAGE_THREAD, &before);
            clock_gettime(CLOCK_MONOTONIC, &from);
          }
          const auto start = Clock::now();
          change();
          const double ms = Ms(start);
          if (stepDetail) {
            clock_gettime(CLOCK_MONOTONIC, &to);
            getrusage(RUSAGE_THREAD, &after);
          }
          if (ms > t.worst) t.worst = ms, t.worstFile = file.filename().string() + " " + name;
          if (ms > worst) worst = ms, worstFile = file.string() + " " + name;
          if (stepDetail)
            std::printf("step %d %s %s %s %.2f faults %ld mono %ld.%09ld %ld.%09ld\n", round,
                        folder.c_str(), file.filename().c_str(), name.c_str(), ms,
                        after.ru_minflt - before.ru_minflt, static_cast<long>(from.tv_sec),
                        from.tv_nsec, static_cast<long>(to.tv_sec), to.tv_nsec);
          else if (eachStep)
            std::printf("step %d %s %s %s %.2f\n", round, folder.c_str(), file.filename().c_str(),
                        name.c_str(), ms);
          if (hashes != nullptr && round == 0)
            // The generated drawing's file name changes from run to run.
            std::fprintf(hashes, "%s/%s %s %016llx\n", folder.c_str(),
                         folder == "texts-100k" ? "" : file.filename().c_str(), name.c_str(),
                         static_cast<unsigned long long>(WindowHash(child)));
          return ms;
        };
        AP_ZoomToFit(w, 0);
        // What the viewer does while it waits for the user's first input is
        // a step too: the user may act while it runs.
        step("(idle)", [&] { Idle(top); });
        std::vector<View> zoomViews;
        // Zoom about the centre, then at a fixed pixel.
        for (int i = 0; i < 8; ++i) {
          float x = 0, y = 0;
          AP_ViewDeviceToWorld(w, 300, 200, &x, &y);
          t.zoom += step("(zoom " + std::to_string(i + 1) + ")",
                         [&] { i < 4 ? AP_ZoomStep(w, 0) : AP_ZoomAtPoint(w, 1, x, y); });
          zoomViews.push_back(ReadView(w));
          ++t.zoomSteps;
        }
        // Twenty drag-pan moves, then the drag ends; beside them a full
        // redraw of the same view and one frame copy.
        for (int i = 0; i < 20; ++i) {
          const int dx = (i % 4 < 2) ? 12 : -12, dy = (i % 2) ? 8 : -8;
          t.pan += step("(pan)", [&] { WSYS_DragScroll(w, dx, dy, 0); });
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
        step("(fit)", [&] { AP_ZoomToFit(w, 0); });
        // The peer's frames, recorded and replayed once the file's steps are
        // done: recording allocates and frees a shape per object, which
        // would otherwise fall between two of our steps.
        for (const View& v : zoomViews) {
          Frame frame;
          Record(w, v, &frame);
          t.replay += Replay(frame);
        }
        AP_CloseWindow(w);
        DestroyWindow(child);
      }
    }
  std::printf("%-10s %5s | %9s %9s %6s | %9s %9s %9s %6s | %9s %s\n", "folder", "files", "zoom ms",
              "replay", "ratio", "pan ms", "redraw", "copy", "share", "worst ms", "worst file");
  bool met = true;
  for (const auto& [name, perRound] : rounds) {
    if (perRound.front().files == 0) continue;
    std::vector<double> zoom, replay, ratio, pan, redraw, copy, share;
    const Totals* worstOf = &perRound.front();
    for (const Totals& t : perRound) {
      zoom.push_back(t.zoom / t.zoomSteps);
      replay.push_back(t.replay / t.zoomSteps);
      ratio.push_back(t.replay > 0 ? t.zoom / t.replay : 0);
      pan.push_back(t.pan / t.panMoves);
      redraw.push_back(t.redraw / t.files);
      copy.push_back(t.copy / t.files);
      share.push_back(t.redraw > 0 ? (t.pan / t.panMoves) / (t.redraw / t.files) : 0);
      if (t.worst > worstOf->worst) worstOf = &t;
    }
    const double r = Median(ratio), sh = Median(share);
    std::printf("%-10s %5d | %9.2f %9.2f %6.2f | %9.3f %9.2f %9.3f %6.2f | %9.2f %s\n",
                name.c_str(), perRound.front().files, Median(zoom), Median(replay), r, Median(pan),
                Median(redraw), Median(copy), sh, worstOf->worst, worstOf->worstFile.c_str());
    met = met && r <= 2.0 && sh <= 0.25 && worstOf->worst <= 16.0;
  }
  std::printf("worst step: %.2f ms (%s)\n", worst, worstFile.c_str());
  std::printf("targets (zoom <= 2 x replay, pan <= 1/4 redraw, no step > 16 ms): %s\n",
              met ? "met" : "not met");
  if (roundsAsked == nullptr) WholeRuns(top, wanted);
  DestroyWindow(top);
  AP_ExitRequest(1, 1);
  OB_DestroyApplication();
  if (fd >= 0) unlink(generated);
  if (hashes != nullptr) std::fclose(hashes);
  return 0;
}
