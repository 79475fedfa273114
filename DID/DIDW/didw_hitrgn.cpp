// Hit regions on GDI regions. Every region record owns a GDI region handle
// (or none after a GDI failure) and a copy of the device points it was made
// from, which the region filter of the drawing traversal tests against
// another region. Right and bottom edges are exclusive, as for every GDI
// region: a region covers the pixels whose centres its polygon holds.
#include "DID/DIDW/didw_hitrgn.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "DID/DIDW/didw_internal.h"
#include "DID/draw/did_view.h"
#include "geom/curve.h"
#include "geom/hitrgn.h"
#include "model/ob_extent.h"
#include "model/ob_kinds.h"

namespace {

using Points = std::vector<UT_Point>;

HRGN Native(const HITRGN_Region* r) {
  return r ? static_cast<HRGN>(r->native) : nullptr;
}

void DeleteRegion(HRGN h) {
  if (h) DeleteObject(DIDW_Obj(h));
}

bool Finite(const UT_Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

UT_Point Map(const UT_Transform* t, double x, double y) {
  if (!t) return UT_Point{static_cast<float>(x), static_cast<float>(y)};
  double dx, dy;
  DID_ApplyTransform(t, x, y, &dx, &dy);
  return UT_Point{static_cast<float>(dx), static_cast<float>(dy)};
}

// ---- record, empty region, destroy -------------------------------------------

// Slot 15: the empty region of a new record.
int NewSlot(HITRGN_Region* r) {
  if (!r) return 1;
  const POINT zero[4] = {};
  r->native = CreatePolygonRgn(zero, 4, ALTERNATE);
  return r->native ? 0 : 1;
}

// Slot 16: the native region and the point copy; the dispatcher frees the
// record and nothing else, so each is released exactly once, here.
void DestroySlot(HITRGN_Region* r) {
  if (!r) return;
  DeleteRegion(Native(r));
  std::free(r->points);
  r->native = nullptr;
  r->points = nullptr;
  r->npoints = 0;
}

// A fresh record whose empty region is ready to receive a combination.
HITRGN_Region* FreshRecord() {
  auto* r = static_cast<HITRGN_Region*>(std::calloc(1, sizeof(HITRGN_Region)));
  if (r && NewSlot(r) != 0) {
    std::free(r);
    return nullptr;
  }
  return r;
}

// Runs a region maker; scratch memory running out answers null, as the
// makers' own allocations do.
template <class Make>
HITRGN_Region* Guarded(Make make) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A polygon region over `polygon` (device points) that keeps `copy` as its
// point copy. Null when memory runs out; a GDI failure leaves the record
// without native region.
HITRGN_Region* PolygonRecord(const Points& polygon, const Points& copy, int mode) {
  std::vector<POINT> device(polygon.size());
  float interest[4];
  if (HITRGN_GetInterest(interest)) {
    // Only the box a pick asks about (with a margin that keeps its edges
    // inside or outside as they were) goes into the region.
    std::vector<DIDW_Real> all(polygon.size());
    for (size_t i = 0; i < polygon.size(); ++i) all[i] = {polygon[i].x, polygon[i].y};
    const double box[4] = {std::floor(std::min(interest[0], interest[2])) - 2.0,
                           std::floor(std::min(interest[1], interest[3])) - 2.0,
                           std::ceil(std::max(interest[0], interest[2])) + 2.0,
                           std::ceil(std::max(interest[1], interest[3])) + 2.0};
    DIDW_ClipPolygon(all, box, &device);
    if (device.size() < 3) device.clear();
  } else {
    for (size_t i = 0; i < polygon.size(); ++i) {
      device[i] = POINT{DID_RoundToDevice(polygon[i].x), DID_RoundToDevice(polygon[i].y)};
    }
  }
  if (device.empty()) device.assign(4, POINT{0, 0});  // no point: the empty region
  HRGN native = CreatePolygonRgn(device.data(), static_cast<int>(device.size()), mode);
  auto* r = static_cast<HITRGN_Region*>(std::calloc(1, sizeof(HITRGN_Region)));
  float* xy =
      copy.empty() ? nullptr : static_cast<float*>(std::malloc(copy.size() * 2 * sizeof(float)));
  if (!r || (!copy.empty() && !xy)) {
    DeleteRegion(native);
    std::free(r);
    std::free(xy);
    return nullptr;
  }
  for (size_t i = 0; i < copy.size(); ++i) {
    xy[2 * i] = copy[i].x;
    xy[2 * i + 1] = copy[i].y;
  }
  r->points = xy;
  r->npoints = static_cast<int>(copy.size());
  r->native = native;
  return r;
}

// ---- regions of geometry -------------------------------------------------------

HITRGN_Region* PolygonRegion(const float* xy, int count, int winding) {
  if (count < 0 || (count > 0 && !xy)) return nullptr;
  Points points(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) points[i] = UT_Point{xy[2 * i], xy[2 * i + 1]};
  return PolygonRecord(points, points, winding == 1 ? WINDING : ALTERNATE);
}

// The band of a nearly straight line: the rectangle along the line's
// direction that covers every kept point, widened by `width` pixels on the
// side of the normal. The direction runs from the first point to the point
// farthest from it, so a line that doubles back, or ends where it began, is
// banded along its whole length and its normal never comes from a vanishing
// chord. The line is nearly straight when every point lies within one pixel
// of that direction; otherwise the result is false. A band without length
// (all points within a thousandth of a pixel) is empty.
bool StraightBand(const Points& kept, double width, Points* band) {
  band->clear();
  const UT_Point o = kept.front();
  double ux = 0, uy = 0, far2 = 0;
  for (const UT_Point& p : kept) {
    const double dx = static_cast<double>(p.x) - o.x, dy = static_cast<double>(p.y) - o.y;
    if (dx * dx + dy * dy > far2) {
      far2 = dx * dx + dy * dy;
      ux = dx;
      uy = dy;
    }
  }
  const double len = std::sqrt(far2);
  if (!(len >= 1e-3)) return true;
  ux /= len;
  uy /= len;
  const double nx = -uy, ny = ux;
  double s0 = 0, s1 = 0, t0 = 0, t1 = 0;
  for (const UT_Point& p : kept) {
    const double dx = static_cast<double>(p.x) - o.x, dy = static_cast<double>(p.y) - o.y;
    const double s = dx * ux + dy * uy, t = dx * nx + dy * ny;
    if (std::fabs(t) > 1.0) return false;
    s0 = std::min(s0, s);
    s1 = std::max(s1, s);
    t0 = std::min(t0, t);
    t1 = std::max(t1, t);
  }
  t1 += width;
  auto at = [&](double s, double t) {
    return UT_Point{static_cast<float>(o.x + s * ux + t * nx),
                    static_cast<float>(o.y + s * uy + t * ny)};
  };
  *band = {at(s0, t0), at(s1, t0), at(s1, t1), at(s0, t1)};
  return true;
}

// The region of a point list: its transformed points, repeats dropped, as a
// filled polygon; one point gives the pixel square at it, a nearly straight
// line a band one pixel wide (two with more than two points). The point copy
// is the kept points. Null for no point or a point that is not finite.
HITRGN_Region* PointListRegion(const OB_Point* points, int count, const UT_Transform* t) {
  if (count < 1 || !points) return nullptr;
  Points kept;
  kept.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const UT_Point p = Map(t, points[i].x, points[i].y);
    if (!Finite(p)) return nullptr;
    if (!kept.empty() && kept.back().x == p.x && kept.back().y == p.y) continue;
    kept.push_back(p);
  }
  Points polygon;
  if (kept.size() >= 2 && StraightBand(kept, kept.size() > 2 ? 2.0 : 1.0, &polygon)) {
    // All within a thousandth of a pixel: the first point stands for them.
    if (polygon.empty()) kept.erase(kept.begin() + 1, kept.end());
  } else if (kept.size() >= 2) {
    polygon = kept;
  }
  if (kept.size() == 1) {
    const UT_Point p = kept.front();
    polygon = {p, {p.x + 1, p.y}, {p.x + 1, p.y + 1}, {p.x, p.y + 1}};
  }
  return PolygonRecord(polygon, kept, ALTERNATE);
}

// Slot 12.
HITRGN_Region* FromPolygonSlot(const float* xy, int count, int winding) {
  return Guarded([&] { return PolygonRegion(xy, count, winding); });
}

// Slot 13.
HITRGN_Region* FromPolylineSlot(const OB_PolylineGeometry* g, const UT_Transform* t) {
  return g ? Guarded([&] { return PointListRegion(g->points, g->npoints, t); }) : nullptr;
}

// Slot 14.
HITRGN_Region* FromPolymarkerSlot(const HV_PolymarkerObject* m, const UT_Transform* t) {
  return m ? Guarded([&] { return PointListRegion(m->points, m->npoints, t); }) : nullptr;
}

// The region of an extent box {x1, y1, x2, y2}: its four corners transformed,
// as a closed polygon.
HITRGN_Region* BoxRegion(const float* box, const UT_Transform* t) {
  return Guarded([&]() -> HITRGN_Region* {
    const float x1 = box[0], y1 = box[1], x2 = box[2], y2 = box[3];
    const Points corners = {Map(t, x1, y1), Map(t, x1, y2), Map(t, x2, y2), Map(t, x2, y1),
                            Map(t, x1, y1)};
    for (const UT_Point& p : corners) {
      if (!Finite(p)) return nullptr;
    }
    return PolygonRecord(corners, corners, ALTERNATE);
  });
}

// Slots 2, 20, 21.
HITRGN_Region* FromCellArraySlot(const HV_CellArrayObject* c, const UT_Transform* t) {
  return c ? BoxRegion(c->extent, t) : nullptr;
}

HITRGN_Region* FromTextSlot(const HV_TextObject* text, const UT_Transform* t) {
  return text ? BoxRegion(text->extent, t) : nullptr;
}

HITRGN_Region* FromTileArraySlot(const HV_TileArrayObject* tiles, const UT_Transform* t) {
  return tiles ? BoxRegion(tiles->extent, t) : nullptr;
}

// Slot 1: the box of the callout's text laid out as a text object.
HITRGN_Region* FromCalloutTextSlot(const HV_CalloutObject* c, const UT_Transform* t) {
  if (!c) return nullptr;
  HV_TextObject text{};
  text.content = c->content;  // borrowed, not freed
  text.attributes = c->text;
  text.group = c->group;
  OB_UpdateTextExtent(&text);
  return BoxRegion(text.extent, t);
}

// The tessellated arc as a polygon; an arc that gives fewer than three
// distinct points (a radius of 0) is the band from its start to its end.
HITRGN_Region* ConicRegion(const HV_ArcObject* arc, const UT_Transform* t) {
  const OB_ArcGeometry& g = arc->geometry;
  const UT_Point centre{g.centre.x, g.centre.y};
  const UT_Point start{g.start.x - centre.x, g.start.y - centre.y};
  const UT_Point end{g.end.x - centre.x, g.end.y - centre.y};
  UT_Point buffer[DID_ARC_POINTS_MAX];
  int n = 0;
  Points points;
  if (DID_TessellateArc(centre, g.radius1, g.radius2, &start, &end, g.rotation, g.closure,
                        14.0f * std::max(g.radius1, g.radius2), buffer, &n, t)) {
    points.assign(buffer, buffer + n);
  }
  int distinct = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (!Finite(points[i])) {
      distinct = 0;
      break;
    }
    if (i == 0 || points[i].x != points[i - 1].x || points[i].y != points[i - 1].y) ++distinct;
  }
  if (distinct >= 3) return PolygonRecord(points, points, ALTERNATE);
  const OB_Point ends[2] = {g.start, g.end};
  return PointListRegion(ends, 2, t);
}

// Slot 0.
HITRGN_Region* FromConicSlot(const HV_ArcObject* arc, const UT_Transform* t) {
  return arc ? Guarded([&] { return ConicRegion(arc, t); }) : nullptr;
}

// ---- combinations ---------------------------------------------------------------

HITRGN_Region* Combine(HITRGN_Region* p, HRGN q, int mode) {
  if (!Native(p) || !q) return nullptr;
  HITRGN_Region* r = FreshRecord();
  if (!r) return nullptr;
  if (CombineRgn(Native(r), Native(p), q, mode) == ERROR) {
    DestroySlot(r);
    std::free(r);
    return nullptr;
  }
  return r;
}

// Slots 19, 22, 24.
HITRGN_Region* SubtractSlot(HITRGN_Region* p, HITRGN_Region* q) {
  return Combine(p, Native(q), RGN_DIFF);
}

HITRGN_Region* UnionSlot(HITRGN_Region* p, HITRGN_Region* q) {
  return Combine(p, Native(q), RGN_OR);
}

HITRGN_Region* XorSlot(HITRGN_Region* p, HITRGN_Region* q) {
  return Combine(p, Native(q), RGN_XOR);
}

// A rectangle region from integer corners, kept within 32 bits.
HRGN RectRegion(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  auto clamp = [](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, -DID_DEVICE_LIMIT, DID_DEVICE_LIMIT));
  };
  return CreateRectRgn(clamp(left), clamp(top), clamp(right), clamp(bottom));
}

// Slot 23: the rectangle's corners are both inside it.
HITRGN_Region* UnionRectSlot(HITRGN_Region* region, const float box[4]) {
  if (!box) return nullptr;
  const int64_t left = DID_RoundToDevice(std::min(box[0], box[2]));
  const int64_t top = DID_RoundToDevice(std::min(box[1], box[3]));
  const int64_t width = DID_RoundToDevice(std::fabs(static_cast<double>(box[2]) - box[0]));
  const int64_t height = DID_RoundToDevice(std::fabs(static_cast<double>(box[3]) - box[1]));
  HRGN rect = RectRegion(left, top, left + width + 1, top + height + 1);
  HITRGN_Region* r = Combine(region, rect, RGN_OR);
  DeleteRegion(rect);
  return r;
}

// ---- queries and edits ----------------------------------------------------------

// Slot 3.
int EqualSlot(HITRGN_Region* a, HITRGN_Region* b) {
  if (!Native(a) || !Native(b)) return 0;
  return Native(a) == Native(b) || EqualRgn(Native(a), Native(b)) == TRUE ? 1 : 0;
}

// Slot 4: left, top, right, bottom; right and bottom exclusive.
void GetBoundsSlot(HITRGN_Region* r, float box[4]) {
  if (!box) return;
  RECT rc{0, 0, 0, 0};
  if (!Native(r) || GetRgnBox(Native(r), &rc) == ERROR) rc = RECT{0, 0, 0, 0};
  box[0] = static_cast<float>(rc.left);
  box[1] = static_cast<float>(rc.top);
  box[2] = static_cast<float>(rc.right);
  box[3] = static_cast<float>(rc.bottom);
}

// Slot 10.
int IsEmptySlot(HITRGN_Region* r) {
  RECT rc;
  if (!Native(r)) return 1;
  const int type = GetRgnBox(Native(r), &rc);
  return type == NULLREGION || type == ERROR ? 1 : 0;
}

// Slot 7.
int ContainsPointSlot(HITRGN_Region* r, const UT_Point* p) {
  if (!Native(r) || !p || !Finite(*p)) return 0;
  return PtInRegion(Native(r), DID_RoundToDevice(p->x), DID_RoundToDevice(p->y)) ? 1 : 0;
}

// Slot 8: stops at the first point outside; an empty list holds nothing.
int ContainsAllPointsSlot(HITRGN_Region* r, const HITRGN_PointList* list) {
  if (!Native(r) || !list || list->count < 1 || !list->points) return 0;
  for (int i = 0; i < list->count; ++i) {
    const UT_Point& p = list->points[i];
    if (!Finite(p)) return 0;
    if (!PtInRegion(Native(r), DID_TruncateToDevice(p.x), DID_TruncateToDevice(p.y))) return 0;
  }
  return 1;
}

// Slot 9: nothing is cached.
int ReleaseCacheSlot(int, int) {
  return 0;
}

// Slot 11. The point copy stays where the region was made.
int OffsetSlot(HITRGN_Region* r, float dx, float dy) {
  if (!Native(r)) return 0;
  OffsetRgn(Native(r), DID_RoundToDevice(dx), DID_RoundToDevice(dy));
  return 1;
}

// Slot 18: cuts dx columns off the right and dy rows off the bottom of the
// region's box.
int TrimRightBottomSlot(HITRGN_Region* r, float dx, float dy) {
  RECT rc;
  if (!Native(r)) return 0;
  if (GetRgnBox(Native(r), &rc) == NULLREGION) return 1;
  HRGN box = RectRegion(rc.left, rc.top, int64_t{rc.right} - DID_RoundToDevice(dx),
                        int64_t{rc.bottom} - DID_RoundToDevice(dy));
  CombineRgn(Native(r), Native(r), box, RGN_AND);
  DeleteRegion(box);
  return 1;
}

// Slot 17: the rectangle of round(|width|) x round(|height|) pixels from
// (round(x), round(y)), with the regions' own edge rule, so that a 1 x 1 box
// tests exactly one pixel. Wholly inside means no pixel of the rectangle lies
// outside the region, which also catches holes between the corners. An empty
// rectangle lies in no region.
int TestRectangleSlot(HITRGN_Region* r, float x, float y, float width, float height) {
  if (!Native(r)) return 0;
  const int64_t left = DID_RoundToDevice(x), top = DID_RoundToDevice(y);
  const int64_t w = DID_RoundToDevice(std::fabs(width));
  const int64_t h = DID_RoundToDevice(std::fabs(height));
  if (w <= 0 || h <= 0) return 0;
  HRGN rect = RectRegion(left, top, left + w, top + h);
  RECT rc;
  if (!rect || GetRgnBox(rect, &rc) == NULLREGION || !RectInRegion(Native(r), &rc)) {
    DeleteRegion(rect);
    return 0;
  }
  const int outside = CombineRgn(rect, rect, Native(r), RGN_DIFF);
  DeleteRegion(rect);
  return outside == NULLREGION ? 1 : 2;
}

// ---- masks ----------------------------------------------------------------------

// Releases what the rasterisation holds, in reverse order.
struct RasterDCs {
  HWND window = nullptr;
  HDC windowDC = nullptr, memoryDC = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  ~RasterDCs() {
    if (previous) SelectObject(memoryDC, previous);
    if (bitmap) DeleteObject(DIDW_Obj(bitmap));
    if (memoryDC) DeleteDC(memoryDC);
    if (windowDC) ReleaseDC(window, windowDC);
  }
};

// Slot 5: the region is filled white on black in a bitmap of its box and
// read back pixel by pixel. The box's right and bottom are exclusive, so the
// mask has one byte per pixel of the region's box plus its border.
int RasterizeSlot(HITRGN_Region* r, HITRGN_Mask** out) {
  if (!out) return 1;
  *out = nullptr;
  float box[4];
  GetBoundsSlot(r, box);
  const int left = static_cast<int>(std::min(box[0], box[2]));
  const int top = static_cast<int>(std::min(box[1], box[3]));
  const int64_t width = static_cast<int64_t>(std::fabs(static_cast<double>(box[2]) - box[0]));
  const int64_t height = static_cast<int64_t>(std::fabs(static_cast<double>(box[3]) - box[1]));
  if (width == 0 || height == 0) return 2;

  // Any window the region was bound to gives the compatible DC; without one,
  // the memory DC stands alone.
  RasterDCs dcs;
  dcs.window = static_cast<HWND>(r->nativeWindow);
  if (dcs.window) {
    dcs.windowDC = GetDC(dcs.window);
    if (!dcs.windowDC) return 1;
  }
  dcs.memoryDC = CreateCompatibleDC(dcs.windowDC);
  if (!dcs.memoryDC) return 1;
  dcs.bitmap = CreateCompatibleBitmap(dcs.windowDC ? dcs.windowDC : dcs.memoryDC,
                                      static_cast<int>(width), static_cast<int>(height));
  if (!dcs.bitmap) return 1;
  dcs.previous = SelectObject(dcs.memoryDC, DIDW_Obj(dcs.bitmap));
  const HDC dc = dcs.memoryDC;
  SetROP2(dc, R2_COPYPEN);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, 0, 0, static_cast<int>(width), static_cast<int>(height));
  OffsetRgn(Native(r), -left, -top);
  SelectClipRgn(dc, Native(r));
  FillRgn(dc, Native(r), reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  OffsetRgn(Native(r), left, top);
  SelectClipRgn(dc, nullptr);

  const int64_t mw = width + 2, mh = height + 2;
  auto* mask = static_cast<HITRGN_Mask*>(std::malloc(sizeof(HITRGN_Mask)));
  auto* bytes = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(mw * mh), 1));
  if (!mask || !bytes) {
    std::free(mask);
    std::free(bytes);
    return 1;
  }
  for (int64_t j = 0; j < height; ++j) {
    unsigned char* row = bytes + (j + 1) * mw + 1;
    for (int64_t k = 0; k < width; ++k) {
      const COLORREF c = GetPixel(dc, static_cast<int>(k), static_cast<int>(j));
      row[k] = c == 0xFFFFFF ? 0xFF : 0;
    }
  }
  *mask = HITRGN_Mask{static_cast<int>(mw), static_cast<int>(mh), bytes};
  *out = mask;
  return 0;
}

// Slot 6.
int FreeMaskSlot(HITRGN_Mask* mask) {
  if (mask) std::free(mask->bytes);
  std::free(mask);
  return 0;
}

}  // namespace

void HITRGN_InstallGdiBackend(void) {
  HITRGN_ClearOpTable();
  HITRGN_OpTable& t = *HITRGN_GetOpTable();
  t.FromConic = FromConicSlot;
  t.FromCalloutText = FromCalloutTextSlot;
  t.FromCellArray = FromCellArraySlot;
  t.Equal = EqualSlot;
  t.GetBounds = GetBoundsSlot;
  t.Rasterize = RasterizeSlot;
  t.FreeMask = FreeMaskSlot;
  t.ContainsPoint = ContainsPointSlot;
  t.ContainsAllPoints = ContainsAllPointsSlot;
  t.ReleaseCache = ReleaseCacheSlot;
  t.IsEmpty = IsEmptySlot;
  t.Offset = OffsetSlot;
  t.FromPolygon = FromPolygonSlot;
  t.FromPolyline = FromPolylineSlot;
  t.FromPolymarker = FromPolymarkerSlot;
  t.New = NewSlot;
  t.Destroy = DestroySlot;
  t.TestRectangle = TestRectangleSlot;
  t.TrimRightBottom = TrimRightBottomSlot;
  t.Subtract = SubtractSlot;
  t.FromText = FromTextSlot;
  t.FromTileArray = FromTileArraySlot;
  t.Union = UnionSlot;
  t.UnionRect = UnionRectSlot;
  t.Xor = XorSlot;
}
