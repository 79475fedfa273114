// Fills and strokes 10,000 random polygons and polylines on a 1600 x 1200
// back buffer through our GDI layer and, in the same run, the same geometry
// with plain cairo (antialiasing off), printing each pair and their ratio.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1200;
constexpr int kShapes = 5000;  // of each kind: 10,000 in all

using Shape = std::vector<POINT>;

// Each shape has 3 to 10 corners scattered in a square around a centre on the surface. With r =
// 10, the smallest, the offsets run from -10 to 9. Corners may lie outside the surface, so
// clipping is part of what is timed. The same seed gives the same shapes, which lets both
// libraries draw one set.
std::vector<Shape> RandomShapes(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Shape> out;
  for (int i = 0; i < kShapes; ++i) {
    int cx = static_cast<int>(rng() % kWidth), cy = static_cast<int>(rng() % kHeight);
    int r = 10 + static_cast<int>(rng() % 150);
    int n = 3 + static_cast<int>(rng() % 8);
    Shape s;
    for (int k = 0; k < n; ++k) {
      s.push_back(
          {cx + static_cast<int>(rng() % (2 * r)) - r, cy + static_cast<int>(rng() % (2 * r)) - r});
    }
    out.push_back(s);
  }
  return out;
}

// Runs f five times and keeps the fastest time, so f must leave the DC and the cairo context ready
// for another run.
double Millis(const std::function<void()>& f) {
  double best = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

// Needs at least one point, since s[0] is read unconditionally. A shift of 0.5 moves whole-number
// coordinates onto pixel centres, where GDI places them.
void CairoPath(cairo_t* cr, const Shape& s, double shift, bool close) {
  cairo_move_to(cr, s[0].x + shift, s[0].y + shift);
  for (size_t k = 1; k < s.size(); ++k) cairo_line_to(cr, s[k].x + shift, s[k].y + shift);
  if (close) cairo_close_path(cr);
}

}  // namespace

int main() {
  auto polygons = RandomShapes(1), polylines = RandomShapes(2);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "bench";
  RegisterClassA(&wc);
  HWND window =
      CreateWindowExA(0, "bench", "", 0, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
  HDC dc = GetDC(window);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  std::mt19937 colours(3);
  // Takes the low byte as red, the order of a COLORREF: 0x0000FF becomes (1, 0, 0). The generator
  // is shared with the GDI cases, so the two sides draw equal geometry but not equal colours.
  auto cairo_colour = [&] {
    uint32_t c = colours();
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                         ((c >> 16) & 0xFF) / 255.0);
  };
  // Each polyline gets a pen of its own colour, made and deleted around it,
  // as the drawing device does.
  auto GdiPolylines = [&](int width) {
    for (const Shape& s : polylines) {
      // Width 0 asks GDI for a one-pixel pen, which is why the cairo half of the thin case is
      // given 1.
      HPEN pen = CreatePen(PS_SOLID, width, colours() & 0xFFFFFF);
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
      Polyline(dc, s.data(), static_cast<int>(s.size()));
      // The old pen goes back before the delete, because a GDI object must not be deleted while it
      // is selected.
      SelectObject(dc, old);
      DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
    }
  };
  auto CairoPolylines = [&](int width) {
    cairo_set_line_width(cr, width);
    // Pens from CreatePen have round ends and joins, so cairo is set to the same shapes to do
    // comparable work.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const Shape& s : polylines) {
      cairo_colour();
      CairoPath(cr, s, 0.5, false);
      cairo_stroke(cr);
    }
  };

  struct Case {
    const char* name;
    std::function<void()> ours, theirs;
  };
  std::vector<Case> cases = {
      {"polygons filled and outlined",
       [&] {
         // One black outline pen serves the whole run, and only the brush changes per polygon.
         HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
         HGDIOBJ old_pen = SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
         for (const Shape& s : polygons) {
           HBRUSH b = CreateSolidBrush(colours() & 0xFFFFFF);
           HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(b));
           // Polygon fills and outlines in one call, where cairo needs a fill and a stroke.
           Polygon(dc, s.data(), static_cast<int>(s.size()));
           SelectObject(dc, old);
           DeleteObject(reinterpret_cast<HGDIOBJ>(b));
         }
         SelectObject(dc, old_pen);
         DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
       },
       [&] {
         cairo_set_line_width(cr, 1);
         for (const Shape& s : polygons) {
           cairo_colour();
           CairoPath(cr, s, 0.5, true);
           cairo_fill(cr);
           cairo_set_source_rgb(cr, 0, 0, 0);
           // cairo_fill consumes the path, so it is built a second time for the outline.
           CairoPath(cr, s, 0.5, true);
           cairo_stroke(cr);
         }
       }},
      {"thin polylines", [&] { GdiPolylines(0); }, [&] { CairoPolylines(1); }},
      {"wide polylines (5 px)", [&] { GdiPolylines(5); }, [&] { CairoPolylines(5); }},
  };
  double total_ours = 0, total_theirs = 0;
  for (const Case& c : cases) {
    // The GDI side finishes all its repetitions before cairo starts. A ratio above 1 means that
    // the GDI layer took longer.
    double ours = Millis(c.ours), theirs = Millis(c.theirs);
    total_ours += ours;
    total_theirs += theirs;
    std::printf("%-32s gdi %8.2f ms  cairo %8.2f ms  ratio %.2f\n", c.name, ours, theirs,
                ours / theirs);
  }
  // The last ratio divides the summed times, so a slow case weighs more than a quick one.
  std::printf("%-32s gdi %8.2f ms  cairo %8.2f ms  ratio %.2f\n", "all 10,000 shapes", total_ours,
              total_theirs, total_ours / total_theirs);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return 0;
}
