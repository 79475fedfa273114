// The GDI's drawing with cairo, built as a library of its own
// (gdi_cairo.h): wide pens stroked into the coverage mask, and printed pages
// written as image pages of a PDF document.
#include "platform/win32/gdi_cairo.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "platform/win32/gdi_api.h"

namespace gdi {

struct CairoMask {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
};

struct CairoPdf {
  cairo_surface_t* surface = nullptr;
};

}  // namespace gdi

namespace {

using namespace gdi;

struct Box {
  int64_t x0, y0, x1, y1;  // exclusive right and bottom
};

// ---- Wide pens ---------------------------------------------------------------

cairo_line_cap_t CapOf(DWORD endcap) {
  switch (endcap) {
    case PS_ENDCAP_SQUARE:
      return CAIRO_LINE_CAP_SQUARE;
    case PS_ENDCAP_FLAT:
      return CAIRO_LINE_CAP_BUTT;
    default:
      return CAIRO_LINE_CAP_ROUND;
  }
}

cairo_line_join_t JoinOf(DWORD join) {
  switch (join) {
    case PS_JOIN_BEVEL:
      return CAIRO_LINE_JOIN_BEVEL;
    case PS_JOIN_MITER:
      return CAIRO_LINE_JOIN_MITER;
    default:
      return CAIRO_LINE_JOIN_ROUND;
  }
}

// Clips a segment to the guard band (Liang-Barsky); false when it misses.
bool ClipToGuard(PointD& a, PointD& b) {
  double t0 = 0, t1 = 1, dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x + kGuard, kGuard - a.x, a.y + kGuard, kGuard - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  PointD na{a.x + t0 * dx, a.y + t0 * dy}, nb{a.x + t1 * dx, a.y + t1 * dy};
  a = na;
  b = nb;
  return true;
}

// Strokes a path of pen positions (pixel centres) into the mask with cairo,
// splitting it where the guard band cuts it (`inside`: every point lies
// within it); dash phases follow the whole path's length.
void StrokeWhole(cairo_t* cr, std::span<const PointD> path, bool closed,
                 std::span<const double> dashes, bool inside) {
  size_t n = path.size();
  if (inside) {
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    cairo_new_path(cr);
    cairo_move_to(cr, path[0].x + 0.5, path[0].y + 0.5);
    for (size_t i = 1; i < n; ++i) cairo_line_to(cr, path[i].x + 0.5, path[i].y + 0.5);
    if (n == 1) cairo_line_to(cr, path[0].x + 0.5, path[0].y + 0.5);
    if (closed) cairo_close_path(cr);
    cairo_stroke(cr);
    return;
  }
  double walked = 0;
  size_t segs = closed ? n : n - 1;
  bool open_run = false;
  for (size_t k = 0; k < segs; ++k) {
    PointD a = path[k], b = path[(k + 1) % n];
    double len = std::hypot(b.x - a.x, b.y - a.y);
    PointD ca = a, cb = b;
    bool visible = ClipToGuard(ca, cb);
    bool starts_clipped = visible && (ca.x != a.x || ca.y != a.y);
    if (open_run && (!visible || starts_clipped)) {
      cairo_stroke(cr);
      open_run = false;
    }
    if (visible) {
      if (!open_run) {
        double offset = walked + std::hypot(ca.x - a.x, ca.y - a.y);
        cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), offset);
        cairo_new_path(cr);
        cairo_move_to(cr, ca.x + 0.5, ca.y + 0.5);
        open_run = true;
      }
      cairo_line_to(cr, cb.x + 0.5, cb.y + 0.5);
      if (cb.x != b.x || cb.y != b.y) {
        cairo_stroke(cr);
        open_run = false;
      }
    }
    walked += len;
  }
  if (open_run) cairo_stroke(cr);
}

// Whether cairo, stroking the path in a mask job over area, sees a segment
// that is neither horizontal nor vertical: it compares positions moved by
// the job's origin in 1/256 pixel, rounded to nearest even as it rounds.
// Segments that round to a point do not count.
bool CairoSeesSlant(std::span<const PointD> path, bool closed, const Box& area) {
  auto fixed = [&](const PointD& p) {
    return std::pair{std::nearbyint(((p.x + 0.5) - double(area.x0)) * 256.0),
                     std::nearbyint(((p.y + 0.5) - double(area.y0)) * 256.0)};
  };
  size_t n = path.size();
  size_t segs = closed ? n : n - 1;
  for (size_t k = 0; k < segs; ++k) {
    auto [ax, ay] = fixed(path[k]);
    auto [bx, by] = fixed(path[(k + 1) % n]);
    if (ax != bx && ay != by) return true;
  }
  return false;
}

// Reach past which culling is not tried (the far marker below must stay
// well inside the guard band).
constexpr double kCullReach = 1048576.0;

// Strokes the path (as StrokeWhole) into a mask job over its area, where
// reach bounds how far the stroke's pixels lie from the path and `inside`
// tells that every point lies within the guard band. Under an area much
// smaller than the path only the segments that can mark it reach cairo: a
// segment whose reach box misses the area marks nothing in it, and neither
// do the caps and joins at its end points, which lie within reach of them.
// - A solid path keeps the runs of such segments, as subpaths of one
//   stroke: cairo's one stroke of crossing parts can cover a pixel that
//   neither covers alone, so overlapping parts must stay together. A closed
//   path becomes open runs broken where segments were left out (a run may
//   go on across its first point).
// - A dashed path would need a stroke per run, each starting at the phase
//   the path has walked to it, which breaks that rule. It is stroked whole,
//   or not at all when no segment can mark the area.
// - cairo strokes a path whose segments are all horizontal or vertical by a
//   method of its own, which can differ from its general one by a pixel on
//   edges through pixel centres. When the whole path is not such a path, a
//   short slanted subpath far outside the area keeps the runs on the general
//   method too.
void StrokeWide(cairo_t* cr, const WideStroke& s) {
  const std::span<const PointD> path(s.path, s.count);
  const bool closed = s.closed, dashed = s.dash_count != 0, inside = s.inside;
  const double reach = s.reach;
  const Box area{s.x0, s.y0, s.x1, s.y1};
  size_t n = path.size();
  if (n == 0) return;
  cairo_set_operator(cr, s.replace ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  cairo_set_source_rgba(cr, 0, 0, 0, s.alpha);
  cairo_set_line_width(cr, std::max(s.width, 1));
  cairo_set_line_cap(cr, CapOf(s.endcap));
  cairo_set_line_join(cr, JoinOf(s.join));
  cairo_set_miter_limit(cr, 10.0);
  const std::span<const double> dashes(s.dashes, s.dash_count);
  size_t segs = closed ? n : n - 1;
  if (!inside || segs < 2 || !(reach < kCullReach)) {
    StrokeWhole(cr, path, closed, dashes, inside);
    return;
  }
  // Reach boxes in pen-position coordinates, with a pixel to spare.
  const double ax0 = double(area.x0) - 0.5 - reach - 1, ax1 = double(area.x1) - 0.5 + reach + 1;
  const double ay0 = double(area.y0) - 0.5 - reach - 1, ay1 = double(area.y1) - 0.5 + reach + 1;
  // Which segments are kept, taken once (one buffer for every call: the
  // GDI runs on one thread).
  static std::vector<uint8_t> kept_flags;
  kept_flags.resize(segs);
  size_t kept = 0;
  for (size_t k = 0; k < segs; ++k) {
    const PointD& a = path[k];
    const PointD& b = path[k + 1 < n ? k + 1 : 0];
    const bool in = std::max(a.x, b.x) >= ax0 && std::min(a.x, b.x) <= ax1 &&
                    std::max(a.y, b.y) >= ay0 && std::min(a.y, b.y) <= ay1;
    kept_flags[k] = in;
    kept += in;
  }
  auto keep = [&](size_t k) { return kept_flags[k] != 0; };
  if (kept == 0) return;
  if (kept == segs || dashed) {
    StrokeWhole(cr, path, closed, dashes, inside);
    return;
  }
  // Runs of kept segments; a closed path's run may go on across its first
  // point, so runs start after a left-out segment.
  size_t start = 0;
  if (closed) {
    while (keep(start)) ++start;
  }
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_new_path(cr);
  for (size_t i = 0; i < segs;) {
    size_t k = (start + i) % segs;
    if (!keep(k)) {
      ++i;
      continue;
    }
    cairo_move_to(cr, path[k].x + 0.5, path[k].y + 0.5);
    for (; i < segs && keep((start + i) % segs); ++i) {
      const PointD& p = path[(start + i + 1) % n];
      cairo_line_to(cr, p.x + 0.5, p.y + 0.5);
    }
  }
  if (CairoSeesSlant(path, closed, area)) {
    double x = double(area.x0) - reach - 8, y = double(area.y0) - reach - 8;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x - 1, y - 2);
  }
  cairo_stroke(cr);
}

// ---- Masks -------------------------------------------------------------------

void CloseMask(CairoMask* mask) {
  if (mask == nullptr) return;
  if (mask->cr) cairo_destroy(mask->cr);
  if (mask->surface) cairo_surface_destroy(mask->surface);
  delete mask;
}

CairoMask* OpenMask(uint8_t* bytes, int width, int height, int stride) {
  auto* mask = new CairoMask;
  mask->surface =
      cairo_image_surface_create_for_data(bytes, CAIRO_FORMAT_A8, width, height, stride);
  mask->cr = cairo_create(mask->surface);
  if (cairo_status(mask->cr) != CAIRO_STATUS_SUCCESS) {
    CloseMask(mask);
    return nullptr;
  }
  cairo_set_antialias(mask->cr, CAIRO_ANTIALIAS_NONE);
  return mask;
}

void BeginJob(CairoMask* mask, int w, int h, bool clip, int64_t x0, int64_t y0) {
  cairo_t* cr = mask->cr;
  cairo_surface_mark_dirty(mask->surface);
  cairo_reset_clip(cr);
  cairo_identity_matrix(cr);
  if (clip) {
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
  }
  cairo_translate(cr, static_cast<double>(-x0), static_cast<double>(-y0));
}

void Stroke(CairoMask* mask, const WideStroke& stroke) {
  StrokeWide(mask->cr, stroke);
}

bool EndJob(CairoMask* mask) {
  cairo_surface_flush(mask->surface);
  // A cairo context in error stays in error.
  return cairo_status(mask->cr) == CAIRO_STATUS_SUCCESS;
}

// ---- PDF documents -----------------------------------------------------------

CairoPdf* OpenPdf(const char* path, double width_pt, double height_pt) {
  errno = 0;
  cairo_surface_t* s = cairo_pdf_surface_create(path, width_pt, height_pt);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    const int error = errno;
    cairo_surface_destroy(s);
    errno = error;
    return nullptr;
  }
  return new CairoPdf{s};
}

bool AddPage(CairoPdf* pdf, const uint32_t* pixels, int width, int height, size_t stride, double sx,
             double sy) {
  cairo_surface_t* img = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)), CAIRO_FORMAT_RGB24, width,
      height, static_cast<int>(stride * 4));
  cairo_t* cr = cairo_create(pdf->surface);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_show_page(cr);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(img);
  return status == CAIRO_STATUS_SUCCESS;
}

const char* ClosePdf(CairoPdf* pdf) {
  cairo_surface_finish(pdf->surface);
  cairo_status_t status = cairo_surface_status(pdf->surface);
  cairo_surface_destroy(pdf->surface);
  delete pdf;
  return status == CAIRO_STATUS_SUCCESS ? nullptr : cairo_status_to_string(status);
}

const CairoCalls kCalls = {OpenMask, CloseMask, BeginJob, Stroke,
                           EndJob,   OpenPdf,   AddPage,  ClosePdf};

}  // namespace

extern "C" __attribute__((visibility("default"))) const CairoCalls* GdiCairoGetCalls() {
  return &kCalls;
}
