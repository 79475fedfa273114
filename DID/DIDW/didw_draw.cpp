// Primitives of the Windows device: polylines and polygons, polygon sets,
// markers, glyph spans and outlines, curve point lists and the highlight
// box. Every primitive maps its points into the device's point buffer
// (32-bit pixels) and strokes and fills as the last pen-and-brush call set
// the edge and fill flags.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "DID/DIDW/didw_internal.h"
#include "DID/draw/did_conic.h"
#include "foundation/ut_error.h"
#include "geom/ob_geometry.h"
#include "model/ob_attr.h"
#include "model/ob_kinds.h"

namespace {

// The device with a drawing DC, or null (4006 without device).
DIDW_Device* Drawing(DID_Context* ctx) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->drawDC == nullptr) return nullptr;
  return device;
}

bool TooMany(int count) {
  if (count <= DIDW_POINT_BUFFER) return false;
  UT_LastError = DID_ERR_SIZE_LIMIT;
  return true;
}

// 1 when every point lies on the line of the first two (the second
// replaced by the next one while it coincides with the first).
bool Degenerate(const POINT* p, int count) {
  if (count < 3) return true;
  auto cross = [](POINT a, POINT b, POINT c) {
    return std::fabs(static_cast<double>(c.y - a.y) * (b.x - a.x) -
                     static_cast<double>(c.x - a.x) * (b.y - a.y));
  };
  POINT p0 = p[0], p1 = p[1];
  if (cross(p0, p1, p[2]) >= 1e-7) return false;
  for (int i = 3; i < count; ++i) {
    if (std::abs(p1.x - p0.x) < 1e-6 && std::abs(p1.y - p0.y) < 1e-6) p1 = p[i - 1];
    if (cross(p0, p1, p[i]) >= 1e-7) return false;
  }
  return true;
}

// Whether a circle of `radius` pixels about `c` passes through the device:
// a huge marker's ring lies far outside the window, and flattening it would
// cost a point per pixel of its length.
bool RingMeetsDevice(const DID_Context* ctx, POINT c, int radius) {
  const double left = -2, top = -2, right = ctx->deviceWidth + 2.0,
               bottom = ctx->deviceHeight + 2.0;
  const double x = c.x, y = c.y, r = std::abs(double(radius));
  const double dx = std::max({left - x, 0.0, x - right}), dy = std::max({top - y, 0.0, y - bottom});
  const double nearest = std::hypot(dx, dy);
  const double farthest = std::hypot(std::max(x - left, right - x), std::max(y - top, bottom - y));
  return nearest <= r + 1 && r - 1 <= farthest;
}

// Collects move-to/line-to pairs in the point buffer and draws them when the
// buffer is full, so that any number of segments fits.
struct SegmentBatch {
  DIDW_Device* device;
  int count = 0;
  void Add(POINT from, POINT to) {
    if (count + 2 > DIDW_POINT_BUFFER) Flush();
    device->points[count] = from;
    device->types[count++] = PT_MOVETO;
    device->points[count] = to;
    device->types[count++] = PT_LINETO;
  }
  void Flush() {
    if (count > 0) DIDW_DrawSegments(device, count);
    count = 0;
  }
};

// A fill whose outline lies on one line, drawn as a polyline through its
// points: a fill without an edge holds the null pen, which draws nothing, so
// a thin pen of the fill's colour stands in for it.
void StrokeFlatFill(DIDW_Device* device, int count) {
  HDC dc = device->drawDC;
  static const HGDIOBJ none = GetStockObject(NULL_PEN);  // lives as long as the process
  if (GetCurrentObject(dc, OBJ_PEN) != none) {
    Polyline(dc, device->points, count);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, 0, device->fillColour);
  if (pen == nullptr) return;
  HGDIOBJ old = SelectObject(dc, DIDW_Obj(pen));
  Polyline(dc, device->points, count);
  SelectObject(dc, old);
  DeleteObject(DIDW_Obj(pen));
}

void FillInterior(DIDW_Device* device, int count) {
  HDC dc = device->drawDC;
  if (DIDW_Technology(device) == DT_METAFILE) {
    Polygon(dc, device->points, count);
    return;
  }
  // A small polygon within the clip's margin (most of a large drawing's)
  // takes the way below to Polygon under the null pen, in one call.
  if (GdiFillSmallPolygon(dc, device->points, count, 2)) return;
  // The region is made of what the DC can show (a pixel of margin), not of
  // the whole polygon, which may span millions of rows.
  RECT clip{};
  const int kind = GetClipBox(dc, &clip);
  if (kind == NULLREGION) return;
  std::vector<POINT> clipped;
  const POINT* fill = device->points;
  // The polygon's pixel box: a polygon within the clip's margin needs no
  // cut, and a small one is filled without building a region.
  int64_t left = device->points[0].x, right = left, top = device->points[0].y, bottom = top;
  for (int i = 1; i < count; ++i) {
    left = std::min<int64_t>(left, device->points[i].x);
    right = std::max<int64_t>(right, device->points[i].x);
    top = std::min<int64_t>(top, device->points[i].y);
    bottom = std::max<int64_t>(bottom, device->points[i].y);
  }
  const bool within = kind != ERROR && left >= clip.left - 2 && right <= clip.right + 2 &&
                      top >= clip.top - 2 && bottom <= clip.bottom + 2;
  if (kind != ERROR && !within) {
    std::vector<DIDW_Real> all(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      all[i] = {double(device->points[i].x), double(device->points[i].y)};
    const double box[4] = {clip.left - 2.0, clip.top - 2.0, clip.right + 2.0, clip.bottom + 2.0};
    DIDW_ClipPolygon(all, box, &clipped);
    if (clipped.size() < 3) return;
    fill = clipped.data();
    count = static_cast<int>(clipped.size());
    left = right = fill[0].x, top = bottom = fill[0].y;
    for (int i = 1; i < count; ++i) {
      left = std::min<int64_t>(left, fill[i].x);
      right = std::max<int64_t>(right, fill[i].x);
      top = std::min<int64_t>(top, fill[i].y);
      bottom = std::max<int64_t>(bottom, fill[i].y);
    }
  }
  // Under a small clip (the strips of a scroll: at most 65536 pixels, where
  // the GDI fills a polygon span by span) the polygon is filled without an
  // edge, which paints exactly the pixels of its region without building
  // one; larger fills are cheaper as a region's banded boxes. A clip of
  // several boxes (both strips of a diagonal scroll) takes the same way:
  // the GDI fills a few sparse boxes box by box, whereas a region would be
  // built over the boxes' whole extents. A small polygon (a few pixels of a
  // large drawing fitted to the window) takes the same way: building,
  // banding and freeing a region for it costs far more than its spans.
  constexpr int64_t kSmall = 65536;
  if (kind == COMPLEXREGION ||
      (kind != ERROR && int64_t{clip.right - clip.left} * (clip.bottom - clip.top) <= kSmall) ||
      (right - left + 1) * (bottom - top + 1) <= kSmall) {
    // A fill without an edge has the null pen selected already. (A stock
    // object lives as long as the process.)
    static const HGDIOBJ none = GetStockObject(NULL_PEN);
    if (GetCurrentObject(dc, OBJ_PEN) == none) {
      Polygon(dc, fill, count);
      return;
    }
    HGDIOBJ pen = SelectObject(dc, none);
    Polygon(dc, fill, count);
    SelectObject(dc, pen);
    return;
  }
  HRGN region = CreatePolygonRgn(fill, count, GetPolyFillMode(dc));
  if (region == nullptr) return;
  PaintRgn(dc, region);
  DeleteObject(DIDW_Obj(region));
}

}  // namespace

void DIDW_ClipPolygon(const std::vector<DIDW_Real>& in, const double box[4],
                      std::vector<POINT>* out) {
  out->clear();
  std::vector<DIDW_Real> now = in, next;
  // Side k keeps the points with sign * coordinate <= sign * limit.
  for (int side = 0; side < 4 && !now.empty(); ++side) {
    const bool vertical = side % 2 == 0;  // left and right bound x
    const double sign = side < 2 ? -1.0 : 1.0;
    const double limit = box[side];
    auto coordinate = [&](const DIDW_Real& p) { return vertical ? p.x : p.y; };
    auto inside = [&](const DIDW_Real& p) { return sign * coordinate(p) <= sign * limit; };
    next.clear();
    DIDW_Real previous = now.back();
    bool previousIn = inside(previous);
    for (const DIDW_Real& p : now) {
      const bool in = inside(p);
      if (in != previousIn) {
        const double t = (limit - coordinate(previous)) / (coordinate(p) - coordinate(previous));
        next.push_back(vertical ? DIDW_Real{limit, previous.y + t * (p.y - previous.y)}
                                : DIDW_Real{previous.x + t * (p.x - previous.x), limit});
      }
      if (in) next.push_back(p);
      previous = p;
      previousIn = in;
    }
    now.swap(next);
  }
  out->reserve(now.size());
  for (const DIDW_Real& p : now)
    out->push_back(POINT{DID_RoundToDevice(p.x), DID_RoundToDevice(p.y)});
}

int DIDW_DrawSegments(DIDW_Device* device, int count) {
  HDC dc = device->drawDC;
  if (GetDeviceCaps(dc, TECHNOLOGY) != DT_RASPRINTER &&
      PolyDraw(dc, device->points, device->types, count)) {
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    if (device->types[i] == PT_MOVETO) {
      MoveToEx(dc, device->points[i].x, device->points[i].y, nullptr);
    } else {
      LineTo(dc, device->points[i].x, device->points[i].y);
    }
  }
  return 1;
}

int DIDW_DrawPolygon(DID_Context* ctx, const OB_Point* points, int count, int polylineKind, int,
                     int edgeVisible, int) {
  if (TooMany(count)) return 0;
  DIDW_Device* device = Drawing(ctx);
  if (device == nullptr) return 0;
  if (count <= 0) return 1;
  if (points == nullptr) return 0;
  DIDW_MapPoints(ctx, points, count, device->points);
  HDC dc = device->drawDC;
  if (device->fillFlag) {
    if (count == 2 || Degenerate(device->points, count)) {
      if (!edgeVisible) StrokeFlatFill(device, count);
    } else {
      FillInterior(device, count);
    }
  }
  if (polylineKind == OB_DISJOINT_PAIRS) {
    const int pairs = count / 2;
    for (int i = 0; i < pairs * 2; ++i) device->types[i] = (i % 2) ? PT_LINETO : PT_MOVETO;
    return DIDW_DrawSegments(device, pairs * 2);
  }
  if (device->edgeFlag) Polyline(dc, device->points, count);
  return 1;
}

int DIDW_DrawPolygonSetGeometry(DID_Context* ctx, const OB_PolylineGeometry* geometry) {
  DIDW_Device* device = Drawing(ctx);
  if (device == nullptr || geometry == nullptr || geometry->points == nullptr) return 0;
  const int n = geometry->npoints;
  if (n <= 0) return 1;
  const OB_Point* p = geometry->points;
  auto visible = [&](int i) {
    const int f = geometry->edgeFlags != nullptr ? geometry->edgeFlags[i] : 2;
    return f == 2 || f == 4;
  };
  auto closes = [&](int i) {
    if (i == n - 1) return true;
    const int f = geometry->edgeFlags != nullptr ? geometry->edgeFlags[i] : 2;
    return f == 3 || f == 4;
  };
  // Each vertex plus two points per sub-polygon.
  int64_t needed = n;
  for (int i = 0; i < n; ++i) needed += closes(i) ? 2 : 0;
  if (TooMany(static_cast<int>(std::min<int64_t>(needed, INT32_MAX)))) return 0;
  HDC dc = device->drawDC;
  if (device->fillFlag) {
    int k = 0, start = 0;
    const POINT first = DIDW_MapPoint(ctx, p[0].x, p[0].y);
    for (int i = 0; i < n; ++i) {
      device->points[k++] = DIDW_MapPoint(ctx, p[i].x, p[i].y);
      if (closes(i)) {
        device->points[k++] = DIDW_MapPoint(ctx, p[start].x, p[start].y);
        device->points[k++] = first;
        start = i + 1;
      }
    }
    const LOGBRUSH none{BS_SOLID, device->current, 0};
    HPEN pen =
        ExtCreatePen(PS_GEOMETRIC | PS_NULL | PS_JOIN_MITER | PS_ENDCAP_FLAT, 0, &none, 0, nullptr);
    if (pen == nullptr) pen = CreatePen(PS_NULL, 0, 0);
    HGDIOBJ old = SelectObject(dc, DIDW_Obj(pen));
    Polygon(dc, device->points, k);
    SelectObject(dc, old);
    DeleteObject(DIDW_Obj(pen));
  }
  if (device->edgeFlag) {
    int k = 0, start = 0;
    for (int i = 0; i < n; ++i) {
      device->points[k] = DIDW_MapPoint(ctx, p[i].x, p[i].y);
      device->types[k++] = (i == start || !visible(i - 1)) ? PT_MOVETO : PT_LINETO;
      if (closes(i)) {
        device->points[k] = DIDW_MapPoint(ctx, p[start].x, p[start].y);
        device->types[k++] = visible(i) ? PT_LINETO : PT_MOVETO;
        start = i + 1;
      }
    }
    DIDW_DrawSegments(device, k);
  }
  return 1;
}

int DIDW_DrawPolygonSet(DID_Context* ctx, const HV_PolylineObject* polyline, int) {
  if (polyline == nullptr) return 0;
  return DIDW_DrawPolygonSetGeometry(ctx, &polyline->geometry);
}

int DIDW_DrawPointMarks(DID_Context* ctx, const float* xy, int count) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  if (device->drawDC == nullptr || xy == nullptr) return 0;
  for (int i = 0; i < count; ++i) {
    const POINT c = DIDW_MapPoint(ctx, xy[2 * i], xy[2 * i + 1]);
    const POINT mark[5] = {{c.x - 3, c.y - 6},
                           {c.x + 3, c.y - 6},
                           {c.x - 3, c.y + 6},
                           {c.x + 3, c.y + 6},
                           {c.x - 3, c.y - 6}};
    Polyline(device->drawDC, mark, 5);
  }
  return 1;
}

namespace {

// The smallest half size, in pixels, at which plus, cross, asterisk and
// circle markers are drawn: five pixels across keep their shapes apart,
// where a marker scaled below it would come out as a blob or a "v".
constexpr int kMarkerHalfFloor = 2;
// The smallest radius of a circle marker: a ring of 4 pixels across comes
// out square, one of 6 round.
constexpr int kCircleRadiusFloor = 3;

// The arm pair from c - v to c + v: the segment goes one pixel further
// along its main direction, because a line leaves out its end pixel, so
// that both ends are painted and the ink is symmetric about c.
void ArmPair(SegmentBatch& batch, POINT c, int vx, int vy) {
  const int ax = std::abs(vx), ay = std::abs(vy);
  const int sx = ax >= ay ? (vx > 0) - (vx < 0) : 0;
  const int sy = ay >= ax ? (vy > 0) - (vy < 0) : 0;
  batch.Add({c.x - vx, c.y - vy}, {c.x + vx + sx, c.y + vy + sy});
}

// A plus (arms of `l` pixels), cross (diagonal arms of `d` pixels) or both
// about `c`.
void PixelMarker(SegmentBatch& batch, POINT c, int type, int l, int d) {
  if (type == 2 || type == 3) {
    ArmPair(batch, c, 0, l);
    ArmPair(batch, c, l, 0);
  }
  if (type == 3 || type == 5) {
    ArmPair(batch, c, -d, d);
    ArmPair(batch, c, d, d);
  }
}

// The arm pair of the world vector (wx, wy) through the view, about `c`:
// the vector is mapped and rounded on its own, so that both arms come out
// equal whatever fraction of a pixel the point falls on.
void WorldArmPair(SegmentBatch& batch, const UT_Transform& t, POINT c, double wx, double wy) {
  ArmPair(batch, c, DID_RoundToDevice(double(t.a) * wx + double(t.c) * wy),
          DID_RoundToDevice(double(t.b) * wx + double(t.d) * wy));
}

// The largest radius of a circle marker drawn pixel by pixel; larger rings
// are left to Arc, whose cost does not grow with the part outside the DC.
constexpr int kPixelRingRadius = 512;

// A ring of `radius` pixels about `c`, symmetric about it in both
// directions and along both diagonals: the pixels of one eighth (the
// midpoint rule) mirrored into the others, each painted once, as runs of
// each row.
void PixelRing(SegmentBatch& batch, POINT c, int radius) {
  std::vector<POINT> ring;
  for (int x = 0, y = radius, d = 1 - radius; x <= y; ++x) {
    for (POINT p : {POINT{x, y}, POINT{y, x}})
      for (int sx : {-1, 1})
        for (int sy : {-1, 1}) ring.push_back({sx * p.x, sy * p.y});
    if (d < 0) {
      d += 2 * x + 3;
    } else {
      d += 2 * (x - y) + 5;
      --y;
    }
  }
  std::sort(ring.begin(), ring.end(),
            [](POINT a, POINT b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  ring.erase(std::unique(ring.begin(), ring.end(),
                         [](POINT a, POINT b) { return a.x == b.x && a.y == b.y; }),
             ring.end());
  for (size_t i = 0; i < ring.size();) {
    size_t j = i + 1;
    while (j < ring.size() && ring[j].y == ring[i].y && ring[j].x == ring[j - 1].x + 1) ++j;
    batch.Add({c.x + ring[i].x, c.y + ring[i].y}, {c.x + ring[j - 1].x + 1, c.y + ring[i].y});
    i = j;
  }
}

// A dot: the 3 x 3 pixels about its point, row by row.
void Dot(SegmentBatch& batch, POINT c) {
  for (int dy = -1; dy <= 1; ++dy) batch.Add({c.x - 1, c.y + dy}, {c.x + 2, c.y + dy});
}

}  // namespace

int DIDW_DrawMarkerPoints(DID_Context* ctx, const OB_Point* points, int count,
                          const OB_MarkerAttributes* marker, double referenceLength) {
  if (TooMany(count)) return 0;
  DIDW_Device* device = Drawing(ctx);
  if (device == nullptr || marker == nullptr || (points == nullptr && count > 0)) return 0;
  HDC dc = device->drawDC;
  const double h = marker->markerSize * 0.5;
  const bool scaled = marker->sizeMode == 1;
  const UT_Transform& t = *ctx->current;
  const double ra = t.a * referenceLength / 100.0, rb = t.b * referenceLength / 100.0;
  // Scaled markers are drawn in pixels about their point, at least at the
  // floor; absolute ones through the view from their world size, unless
  // that comes out below the floor.
  const int L = std::max(DID_TruncateToDevice(h * std::sqrt(ra * ra + rb * rb)), kMarkerHalfFloor);
  const int D = std::max(DID_RoundToDevice(L * std::cos(M_PI / 4)), kMarkerHalfFloor);
  bool inPixels = scaled;
  if (!scaled) {
    float length = static_cast<float>(h);
    DID_WorldToDeviceLength(ctx, &length);
    inPixels = std::fabs(length) < kMarkerHalfFloor;
  }
  const double hd = h * std::cos(M_PI / 4);
  int radius = 0;
  if (marker->markerType == 4) {
    float length = scaled ? static_cast<float>(referenceLength / 100.0) : marker->markerSize;
    DID_WorldToDeviceLength(ctx, &length);
    const double v = scaled ? marker->markerSize * length : length;
    radius = std::max(DID_TruncateToDevice(v) / 2, kCircleRadiusFloor);
  }
  SegmentBatch batch{device};
  for (int i = 0; i < count; ++i) {
    const double x = points[i].x, y = points[i].y;
    const POINT c = DIDW_MapPoint(ctx, x, y);
    const int type = marker->markerType;
    if (inPixels && (type == 2 || type == 3 || type == 5)) {
      PixelMarker(batch, c, type, scaled ? L : kMarkerHalfFloor, scaled ? D : kMarkerHalfFloor);
      continue;
    }
    switch (type) {
      case 1:
        Dot(batch, c);
        break;
      case 2:
      case 3:
        WorldArmPair(batch, t, c, 0, h);
        WorldArmPair(batch, t, c, h, 0);
        if (type == 2) break;
        [[fallthrough]];
      case 5:
        WorldArmPair(batch, t, c, hd, hd);
        WorldArmPair(batch, t, c, -hd, hd);
        break;
      case 4:
        if (!RingMeetsDevice(ctx, c, radius)) break;
        if (radius <= kPixelRingRadius) {
          PixelRing(batch, c, radius);
        } else {
          // The box's right and bottom sides lie outside the ellipse: one
          // more pixel centres the ring on its point.
          Arc(dc, c.x - radius, c.y - radius, c.x + radius + 1, c.y + radius + 1, radius, 0, radius,
              0);
        }
        break;
      default:
        break;
    }
  }
  batch.Flush();
  return 1;
}

int DIDW_DrawMarkers(DID_Context* ctx, const HV_PolymarkerObject* markers, double referenceLength,
                     int) {
  if (markers == nullptr) return 0;
  return DIDW_DrawMarkerPoints(ctx, markers->points, markers->npoints, &markers->marker,
                               referenceLength);
}

int DIDW_DrawSpans(DID_Context* ctx, int count, const int16_t* spans, int16_t dx, int16_t dy) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || spans == nullptr || count <= 0 || device->drawDC == nullptr) return 0;
  // A span holds its last pixel (x2 = end - 1); the line-to goes one
  // further because a line leaves out its end pixel, so that every pixel of
  // a run, and a run of one pixel, is painted. A raster DC takes the runs
  // as rows of pixels in one call, without a point list.
  if (GetDeviceCaps(device->drawDC, TECHNOLOGY) != DT_RASPRINTER &&
      GdiPolyRows(device->drawDC, spans, count, dx, dy))
    return 1;
  SegmentBatch batch{device};
  for (int i = 0; i < count; ++i) {
    const int16_t* s = spans + 4 * i;
    batch.Add({s[0] + dx, s[1] + dy}, {s[2] + dx + 1, s[3] + dy});
  }
  batch.Flush();
  return 1;
}

int DIDW_DrawGlyphPolygon(DID_Context* ctx, const UT_IPoint* points, int count) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  if (TooMany(count) || device->drawDC == nullptr || points == nullptr || count <= 0) return 0;
  for (int i = 0; i < count; ++i) device->points[i] = {points[i].x, points[i].y};
  HDC dc = device->drawDC;
  if (count == 2 || Degenerate(device->points, count)) {
    Polyline(dc, device->points, count);
  } else {
    const int mode = SetPolyFillMode(dc, WINDING);
    Polygon(dc, device->points, count);
    SetPolyFillMode(dc, mode);
  }
  return 1;
}

int DIDW_DrawCurvePoints(DID_Context* ctx, const UT_Point* points, int count, int strokeOnly) {
  DIDW_Device* device = Drawing(ctx);
  if (device == nullptr || points == nullptr) return 0;
  count = std::min(count, static_cast<int>(DIDW_POINT_BUFFER));
  for (int i = 0; i < count; ++i) {
    device->points[i] = {DID_RoundToDevice(points[i].x), DID_RoundToDevice(points[i].y)};
  }
  HDC dc = device->drawDC;
  if (strokeOnly) {
    Polyline(dc, device->points, count);
    return 1;
  }
  if (device->fillFlag) Polygon(dc, device->points, count);
  if (device->edgeFlag) Polyline(dc, device->points, count);
  return 1;
}

int DIDW_DrawConic(DID_Context* ctx, const HV_ArcObject* arc, int) {
  if (DIDW_GetDevice(ctx) == nullptr || arc == nullptr) return 0;
  const UT_Point* points = nullptr;
  int count = 0, endsOnly = 0;
  if (!DID_ConicToPoints(ctx, &arc->geometry, &points, &count, &endsOnly, 1, 0)) return 0;
  // Open arcs, and sweeps too small for a step, are only stroked.
  const int closure = arc->geometry.closure;
  const int strokeOnly =
      endsOnly || (closure != OB_ARC_PIE && closure != OB_ARC_CHORD && closure != OB_ARC_CLOSED);
  return DIDW_DrawCurvePoints(ctx, points, count, strokeOnly);
}

int DIDW_DrawPolybezier(DID_Context* ctx, const DID_Cubic* cubic, int) {
  if (DIDW_GetDevice(ctx) == nullptr || cubic == nullptr) return 0;
  const UT_Point* points = nullptr;
  int count = 0, straight = 0;
  if (!DID_FlattenPolybezier(ctx, cubic, 1.0f, &points, &count, &straight)) return 0;
  return DIDW_DrawCurvePoints(ctx, points, count, straight);
}

int DIDW_DrawHighlightBox(DID_Context* ctx, const float* box) {
  DIDW_Device* device = Drawing(ctx);
  if (device == nullptr || box == nullptr) return 0;
  double x1, y1, x2, y2;
  DID_ApplyTransform(ctx->current, box[0], box[3], &x1, &y1);
  DID_ApplyTransform(ctx->current, box[2], box[1], &x2, &y2);
  int l = DID_TruncateToDevice(x1), t = DID_TruncateToDevice(y1);
  int r = DID_TruncateToDevice(x2), b = DID_TruncateToDevice(y2);
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  HPEN pen = DIDW_SolidPen(device, PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_FLAT, 1);
  if (pen == nullptr) return 0;
  HDC dc = device->drawDC;
  HGDIOBJ oldPen = SelectObject(dc, DIDW_Obj(pen));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, l, t, r, b);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(DIDW_Obj(pen));
  return 1;
}
