// The drawing calls: lines, polygons, curves, rectangles, ellipses, pixels
// and region fills. Each builds the primitive's geometry in logical
// coordinates and hands it to the rasterizer.
#include <algorithm>
#include <cmath>

#include "platform/win32/gdi_internal.h"

using namespace gdi;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Most points one call accepts; larger counts are refused, not allocated.
constexpr int64_t kMaxPoints = int64_t{1} << 24;

bool PointsOk(const void* points, int64_t count, int64_t min) {
  return points != nullptr && count >= min && count <= kMaxPoints;
}

// Fill rings sample pixel centres: shifting the pen path by half a pixel
// makes a pixel filled exactly when its pen position lies inside the path.
Ring FillRing(const Ring& pen_path) {
  Ring r = pen_path;
  for (PointD& p : r) {
    p.x += 0.5;
    p.y += 0.5;
  }
  return r;
}

Ring ToRing(const POINT* p, int64_t n) {
  Ring r;
  r.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) r.push_back({double(p[i].x), double(p[i].y)});
  return r;
}

struct EllipseBox {
  double cx, cy, rx, ry;
};

EllipseBox BoxOf(int l, int t, int r, int b) {
  double x0 = std::min(l, r), x1 = std::max(l, r) - 1.0;
  double y0 = std::min(t, b), y1 = std::max(t, b) - 1.0;
  if (x1 < x0) x1 = x0;
  if (y1 < y0) y1 = y0;
  return {(x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2};
}

int Segments(const EllipseBox& e) {
  double r = std::max(e.rx, e.ry);
  double n = std::ceil(kPi * std::sqrt(2 * r + 1) * 1.5);
  return static_cast<int>(std::clamp(n, 16.0, 200000.0));
}

// Points of the counter-clockwise (as seen on screen) arc from the radial
// through (xs, ys) to the radial through (xe, ye); equal radials give the
// whole ellipse.
Ring ArcPoints(const EllipseBox& e, double xs, double ys, double xe, double ye, bool* full) {
  auto angle = [&](double x, double y) {
    double ux = e.rx > 0 ? (x - e.cx) / e.rx : x - e.cx;
    double uy = e.ry > 0 ? -(y - e.cy) / e.ry : -(y - e.cy);
    return std::atan2(uy, ux);
  };
  double a0 = angle(xs, ys), a1 = angle(xe, ye);
  double sweep = a1 - a0;
  if (sweep <= 1e-12) sweep += 2 * kPi;
  *full = sweep >= 2 * kPi - 1e-12;
  // A whole ellipse has the same points whatever radial it starts from.
  if (*full) a0 = 0;
  int n = std::max(2, static_cast<int>(std::ceil(Segments(e) * sweep / (2 * kPi))));
  Ring r;
  int count = *full ? n : n + 1;
  for (int i = 0; i < count; ++i) {
    double a = a0 + sweep * i / n;
    r.push_back({e.cx + e.rx * std::cos(a), e.cy - e.ry * std::sin(a)});
  }
  return r;
}

void Draw(DC& dc, Shape& s, bool fill, bool stroke) {
  DrawShape(dc, s, fill, stroke);
}

BOOL ArcLike(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye, int kind) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return FALSE;
  EllipseBox e = BoxOf(l, t, r, b);
  bool full = false;
  Ring arc = ArcPoints(e, xs, ys, xe, ye, &full);
  Shape s;
  if (kind == 0) {  // Arc: the curve only
    s.outline.push_back(arc);
    s.outline_closed = full;
    Draw(*dc, s, false, true);
    return TRUE;
  }
  Ring ring = arc;
  if (kind == 2 && !full) ring.push_back({e.cx, e.cy});  // Pie: through the centre
  s.fill.push_back(FillRing(ring));
  s.fill_rule = ALTERNATE;
  s.outline.push_back(ring);
  s.outline_closed = true;
  Draw(*dc, s, true, true);
  return TRUE;
}

void FlattenBezier(PointD p0, PointD p1, PointD p2, PointD p3, Ring& out) {
  double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
               std::hypot(p3.x - p2.x, p3.y - p2.y);
  int n = static_cast<int>(std::clamp(std::ceil(std::sqrt(len) * 2), 2.0, 4096.0));
  for (int i = 1; i <= n; ++i) {
    double t = double(i) / n, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back(
        {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
}

std::vector<POINT> RoundRing(const Ring& r) {
  std::vector<POINT> out;
  for (const PointD& p : r) {
    POINT q{static_cast<LONG>(std::clamp(std::nearbyint(p.x), -2147483648.0, 2147483647.0)),
            static_cast<LONG>(std::clamp(std::nearbyint(p.y), -2147483648.0, 2147483647.0))};
    if (out.empty() || out.back().x != q.x || out.back().y != q.y) out.push_back(q);
  }
  return out;
}

}  // namespace

BOOL LineTo(HDC h, int x, int y) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return FALSE;
  const POINT line[2] = {dc->current, POINT{x, y}};
  StrokePolyline(*dc, line);
  dc->current = {x, y};
  return TRUE;
}

BOOL Polyline(HDC h, const POINT* points, int count) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || !PointsOk(points, count, 2)) return FALSE;
  StrokePolyline(*dc, std::span<const POINT>(points, static_cast<size_t>(count)));
  return TRUE;
}

BOOL GdiPolyRowsIn(HDC h, const int16_t* rows, int count, int dx, int dy, COLORREF colour) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || !PointsOk(rows, int64_t{count} * 2, 2)) return FALSE;
  for (int i = 0; i < count; ++i)
    if (rows[4 * i + 1] != rows[4 * i + 3]) return FALSE;
  StrokeRowsSolid(*dc, colour, rows, count, dx, dy);
  const int16_t* last = rows + 4 * (count - 1);
  dc->current = {last[2] + dx + 1, last[3] + dy};
  return TRUE;
}

BOOL GdiPolyGlyphRowsIn(HDC h, const GdiGlyphRows* glyphs, int count, COLORREF colour, int mix) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return FALSE;
  if (mix >= R2_BLACK && mix <= R2_WHITE) dc->rop2 = mix;
  if (glyphs == nullptr || count <= 0) return FALSE;
  StrokeGlyphRowsSolid(*dc, colour, glyphs, count);
  // The position after the last run, as the rows it stands for leave it.
  for (const GdiGlyphRows* g = glyphs + count; g-- != glyphs;)
    if (g->count > 0 && g->runs != nullptr) {
      const int* r = g->runs + 3 * (g->count - 1);
      dc->current = {g->x + r[2], g->y + r[0]};
      break;
    }
  return TRUE;
}

BOOL GdiThinPolyline(HDC h, const POINT* points, int count, COLORREF colour) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || !PointsOk(points, count, 2)) return FALSE;
  StrokeThinSolid(*dc, colour, std::span<const POINT>(points, static_cast<size_t>(count)));
  return TRUE;
}

BOOL GdiThinPolylines(HDC h, const POINT* points, const int* counts, const COLORREF* colours,
                      int polylines) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || counts == nullptr || colours == nullptr || polylines <= 0) return FALSE;
  int64_t total = 0;
  for (int i = 0; i < polylines; ++i) {
    if (counts[i] < 2) return FALSE;
    total += counts[i];
  }
  if (!PointsOk(points, total, 2)) return FALSE;
  StrokeThinSolidRun(*dc, points, counts, colours, polylines);
  return TRUE;
}

namespace {

// A polygon's interior in the DC's brush and, when `stroked`, its outline
// in the DC's pen (`box`: the points' box, when known).
void DrawPolygon(DC& dc, const POINT* points, int count, bool stroked, const RECT* box = nullptr) {
  // A small fill in one colour without an edge is filled from the points
  // themselves, without the shape.
  if (!stroked && dc.brush != nullptr && dc.brush->style == BS_SOLID && dc.viewport.x == 0 &&
      dc.viewport.y == 0 &&
      FillPolygonDirect(dc, points, count, dc.fill_mode, DevColour(dc, dc.brush->colour), box))
    return;
  // One shape kept for the many small polygons of a large drawing, which
  // would otherwise cost four allocations each. The GDI runs on one thread;
  // DrawShape keeps no part of the shape and draws no polygon meanwhile.
  static Shape s;
  s.fill.resize(1);
  s.outline.resize(1);
  Ring& fill = s.fill[0];
  Ring& outline = s.outline[0];
  fill.clear();
  outline.clear();
  fill.resize(static_cast<size_t>(count));
  // Without the edge the outline stays empty.
  if (stroked) outline.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const PointD p{double(points[i].x), double(points[i].y)};
    if (stroked) outline[i] = p;
    fill[i] = {p.x + 0.5, p.y + 0.5};
  }
  s.fill_rule = dc.fill_mode;
  s.outline_closed = true;
  Draw(dc, s, true, stroked);
  // Rings of a huge polygon are not kept.
  if (fill.capacity() > 4096) {
    Ring().swap(fill);
    Ring().swap(outline);
  }
}

}  // namespace

BOOL Polygon(HDC h, const POINT* points, int count) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || !PointsOk(points, count, 2)) return FALSE;
  // Under the null pen (a fill without an edge) nothing strokes the
  // outline.
  DrawPolygon(*dc, points, count, dc->pen == nullptr || !dc->pen->IsNull());
  return TRUE;
}

BOOL GdiFillSmallPolygon(HDC h, const POINT* points, int count, int margin) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || !PointsOk(points, count, 2)) return FALSE;
  const RECT box = PointsBox(points, count);
  const int64_t left = box.left, right = box.right, top = box.top, bottom = box.bottom;
  if ((right - left + 1) * (bottom - top + 1) > kSmallClip) return FALSE;
  // Nothing to paint under an empty clip.
  RECT clip;
  if (!ClipBoxOf(*dc, &clip)) return TRUE;
  const int64_t m = margin;
  if (left < clip.left - m || right > clip.right + m || top < clip.top - m ||
      bottom > clip.bottom + m)
    return FALSE;
  DrawPolygon(*dc, points, count, false, &box);
  return TRUE;
}

BOOL PolyPolygon(HDC h, const POINT* points, const INT* counts, int polygons) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || counts == nullptr || polygons <= 0) return FALSE;
  int64_t total = 0;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 2) return FALSE;
    total += counts[i];
  }
  if (!PointsOk(points, total, 2)) return FALSE;
  Shape s;
  s.fill_rule = dc->fill_mode;
  s.outline_closed = true;
  const POINT* p = points;
  for (int i = 0; i < polygons; ++i) {
    Ring r = ToRing(p, counts[i]);
    p += counts[i];
    s.fill.push_back(FillRing(r));
    s.outline.push_back(std::move(r));
  }
  Draw(*dc, s, true, true);
  return TRUE;
}

BOOL PolyDraw(HDC h, const POINT* points, const BYTE* types, int count) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || !PointsOk(points, count, 1) || types == nullptr) return FALSE;
  // Check the whole list first: a bad type draws nothing.
  for (int i = 0; i < count; ++i) {
    BYTE t = types[i] & ~PT_CLOSEFIGURE;
    if (t == PT_BEZIERTO) {
      if (i + 2 >= count || (types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
          (types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO) {
        return FALSE;
      }
      i += 2;
    } else if (t != PT_MOVETO && t != PT_LINETO) {
      return FALSE;
    }
  }
  // The runs are gathered and stroked in one pass: a glyph's spans arrive
  // as one list of short runs. Each run leaves out a point equal to the one
  // before it. The buffers serve every call (the GDI runs on one thread,
  // and nothing here comes back to PolyDraw).
  static std::vector<POINT> all;
  static std::vector<size_t> counts;
  static Ring curve;
  all.assign(1, dc->current);
  counts.clear();
  size_t start = 0;  // where the open run begins in `all`
  POINT figure = dc->current, last = dc->current;
  auto add = [&](POINT q) {
    if (all.back().x != q.x || all.back().y != q.y) all.push_back(q);
    last = q;
  };
  auto begin = [&](POINT p) {
    const size_t n = all.size() - start;
    if (n >= 2)
      counts.push_back(n);
    else
      all.resize(start);
    start = all.size();
    all.push_back(p);
    last = p;
  };
  for (int i = 0; i < count; ++i) {
    BYTE t = types[i] & ~PT_CLOSEFIGURE;
    if (t == PT_MOVETO) {
      begin(points[i]);
      figure = points[i];
      continue;
    }
    if (t == PT_LINETO) {
      add(points[i]);
    } else {
      // The curve starts where the run stands, which is always a whole
      // pixel: a curve's last flattened point is its end point exactly.
      auto at = [&](int k) { return PointD{double(points[k].x), double(points[k].y)}; };
      curve.assign(1, PointD{double(last.x), double(last.y)});
      FlattenBezier(curve[0], at(i), at(i + 1), at(i + 2), curve);
      for (size_t k = 1; k < curve.size(); ++k)
        add(POINT{
            static_cast<LONG>(std::clamp(std::nearbyint(curve[k].x), -2147483648.0, 2147483647.0)),
            static_cast<LONG>(
                std::clamp(std::nearbyint(curve[k].y), -2147483648.0, 2147483647.0))});
      i += 2;
    }
    if (types[i] & PT_CLOSEFIGURE) {
      add(figure);
      begin(figure);
    }
  }
  begin(last);
  all.pop_back();
  StrokePolylines(*dc, all, counts);
  dc->current = last;
  // A long list does not keep its buffers.
  if (all.capacity() > 65536) {
    std::vector<POINT>().swap(all);
    std::vector<size_t>().swap(counts);
    Ring().swap(curve);
  }
  return TRUE;
}

BOOL GdiPolyRows(HDC h, const int16_t* rows, int count, int dx, int dy) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || !PointsOk(rows, int64_t{count} * 2, 2)) return FALSE;
  for (int i = 0; i < count; ++i)
    if (rows[4 * i + 1] != rows[4 * i + 3]) return FALSE;
  StrokeRows(*dc, rows, count, dx, dy);
  const int16_t* last = rows + 4 * (count - 1);
  dc->current = {last[2] + dx + 1, last[3] + dy};
  return TRUE;
}

BOOL PolyBezier(HDC h, const POINT* points, DWORD count) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || !PointsOk(points, count, 1) || (count - 1) % 3 != 0) return FALSE;
  Ring r{{double(points[0].x), double(points[0].y)}};
  for (DWORD i = 1; i + 2 < count + 0u; i += 3) {
    auto P = [&](DWORD k) { return PointD{double(points[k].x), double(points[k].y)}; };
    FlattenBezier(r.back(), P(i), P(i + 1), P(i + 2), r);
  }
  std::vector<POINT> pts = RoundRing(r);
  if (pts.size() >= 2) StrokePolyline(*dc, pts);
  return TRUE;
}

BOOL Rectangle(HDC h, int left, int top, int right, int bottom) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return FALSE;
  double l = std::min(left, right), r = std::max(left, right) - 1.0;
  double t = std::min(top, bottom), b = std::max(top, bottom) - 1.0;
  // A thin solid pen of the brush's own solid colour, copied, covers the
  // interior and its edge alike: the whole box from left to right - 1 and
  // top to bottom - 1 becomes that colour (erasing to the background).
  const Pen& pen = *dc->pen;
  if (r > l && b > t && dc->rop2 == R2_COPYPEN && pen.style == PS_SOLID && pen.IsThin() &&
      pen.dashes.empty()) {
    Paint fill = BrushPaint(*dc, dc->brush);
    if (!fill.none && fill.solid && fill.colour == DevColour(*dc, pen.colour)) {
      pixman_region32_t box;
      pixman_region32_init(&box);
      SetRectRegion(&box, static_cast<int64_t>(l) + dc->viewport.x,
                    static_cast<int64_t>(t) + dc->viewport.y,
                    static_cast<int64_t>(r) + 1 + dc->viewport.x,
                    static_cast<int64_t>(b) + 1 + dc->viewport.y);
      FillRegionWith(*dc, &box, dc->brush, R2_COPYPEN);
      pixman_region32_fini(&box);
      return TRUE;
    }
  }
  // Without a pen, a box of one colour that reaches a pixel past every side
  // of the picture fills all of it whatever the rule for edge pixels
  // (clearing a window to its background): one fill of the whole picture,
  // which a picture not yet drawn on only takes as its colour.
  Bitmap* surface = dc->surface;
  if (pen.IsNull() && dc->rop2 == R2_COPYPEN && surface != nullptr && l + dc->viewport.x <= -1 &&
      t + dc->viewport.y <= -1 && r + dc->viewport.x >= surface->width &&
      b + dc->viewport.y >= surface->height && BrushPaint(*dc, dc->brush).solid) {
    pixman_region32_t box;
    pixman_region32_init(&box);
    SetRectRegion(&box, 0, 0, surface->width, surface->height);
    FillRegionWith(*dc, &box, dc->brush, R2_COPYPEN);
    pixman_region32_fini(&box);
    return TRUE;
  }
  Shape s;
  Ring ring{{l, t}, {r, t}, {r, b}, {l, b}};
  s.fill.push_back(FillRing(ring));
  s.outline.push_back(std::move(ring));
  s.outline_closed = true;
  Draw(*dc, s, true, true);
  return TRUE;
}

BOOL Ellipse(HDC h, int left, int top, int right, int bottom) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return FALSE;
  EllipseBox e = BoxOf(left, top, right, bottom);
  bool full = false;
  Ring ring = ArcPoints(e, e.cx + 1, e.cy, e.cx + 1, e.cy, &full);
  Shape s;
  s.fill.push_back(FillRing(ring));
  s.outline.push_back(std::move(ring));
  s.outline_closed = true;
  Draw(*dc, s, true, true);
  return TRUE;
}

BOOL Arc(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcLike(h, l, t, r, b, xs, ys, xe, ye, 0);
}

BOOL Chord(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcLike(h, l, t, r, b, xs, ys, xe, ye, 1);
}

BOOL Pie(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcLike(h, l, t, r, b, xs, ys, xe, ye, 2);
}

namespace {

// Device position of a logical point inside the surface and clip, or false.
bool DevicePixel(DC& dc, int x, int y, int64_t& dx, int64_t& dy) {
  dx = int64_t{x} + dc.viewport.x;
  dy = int64_t{y} + dc.viewport.y;
  if (dc.surface == nullptr || dx < INT32_MIN || dx > INT32_MAX || dy < INT32_MIN ||
      dy > INT32_MAX) {
    return false;
  }
  return pixman_region32_contains_point(&dc.effective, static_cast<int>(dx), static_cast<int>(dy),
                                        nullptr) != 0;
}

}  // namespace

COLORREF SetPixel(HDC h, int x, int y, COLORREF colour) {
  DC* dc = gdi::GetDC(h);
  int64_t dx, dy;
  if (dc == nullptr || !DevicePixel(*dc, x, y, dx, dy)) return CLR_INVALID;
  uint32_t c = DevColour(*dc, colour);
  dc->surface->Row(static_cast<int>(dy))[dx] = c;
  return RgbToRef(c);
}

COLORREF GetPixel(HDC h, int x, int y) {
  DC* dc = gdi::GetDC(h);
  int64_t dx, dy;
  if (dc == nullptr || !DevicePixel(*dc, x, y, dx, dy)) return CLR_INVALID;
  return RgbToRef(dc->surface->Row(static_cast<int>(dy))[dx]);
}

namespace {

// Fills a logical-coordinate region with a brush.
BOOL FillLogicalRegion(DC& dc, const pixman_region32_t* r, const Brush* brush, int rop2) {
  pixman_region32_t moved;
  pixman_region32_init(&moved);
  pixman_region32_copy(&moved, const_cast<pixman_region32_t*>(r));
  pixman_region32_translate(&moved, dc.viewport.x, dc.viewport.y);
  FillRegionWith(dc, &moved, brush, rop2);
  pixman_region32_fini(&moved);
  return TRUE;
}

}  // namespace

int FillRect(HDC h, const RECT* rect, HBRUSH brush) {
  DC* dc = gdi::GetDC(h);
  Brush* b = Get<Brush>(reinterpret_cast<HGDIOBJ>(brush), WinHandleKind::kBrush);
  if (dc == nullptr || rect == nullptr || b == nullptr) return 0;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  pixman_region32_t r;
  pixman_region32_init(&r);
  SetRectRegion(&r, rect->left, rect->top, rect->right, rect->bottom);
  FillLogicalRegion(*dc, &r, b, R2_COPYPEN);
  pixman_region32_fini(&r);
  return 1;
}

BOOL PaintRgn(HDC h, HRGN region) {
  DC* dc = gdi::GetDC(h);
  Region* r = Get<Region>(reinterpret_cast<HGDIOBJ>(region), WinHandleKind::kRegion);
  if (dc == nullptr || r == nullptr) return FALSE;
  return FillLogicalRegion(*dc, &r->rgn, dc->brush, dc->rop2);
}

BOOL FillRgn(HDC h, HRGN region, HBRUSH brush) {
  DC* dc = gdi::GetDC(h);
  Region* r = Get<Region>(reinterpret_cast<HGDIOBJ>(region), WinHandleKind::kRegion);
  Brush* b = Get<Brush>(reinterpret_cast<HGDIOBJ>(brush), WinHandleKind::kBrush);
  if (dc == nullptr || r == nullptr || b == nullptr) return FALSE;
  return FillLogicalRegion(*dc, &r->rgn, b, dc->rop2);
}
