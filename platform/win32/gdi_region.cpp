// Regions on pixman: rectangles, polygons (scan-converted exactly as Polygon
// fills them), combinations, tests and the DC's clip region. Right and bottom
// edges are exclusive throughout.
#include <algorithm>

#include "platform/win32/gdi_internal.h"

using namespace gdi;

namespace {

Region* R(HRGN h) {
  return Get<Region>(reinterpret_cast<HGDIOBJ>(h), WinHandleKind::kRegion);
}

// The handle table takes over the object, and the handle handed out is made from the pointer that
// Register gives back, not from the moved-from unique_ptr.
HRGN NewRegion(std::unique_ptr<Region> r) {
  Region* reg = Register(std::move(r), WinHandleKind::kRegion);
  return reinterpret_cast<HRGN>(ToHandle(reg));
}

// Classifies by pixman's rectangle count, so an L shape, which needs two rectangles, already
// counts as COMPLEXREGION.
int TypeOf(pixman_region32_t* r) {
  int n = pixman_region32_n_rects(r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// Replaces the contents of r, which must already be initialised because its old data is released
// first. Corners may come in any order: left 10 and right 4 give x from 4 to 10, width 6.
void gdi::SetRectRegion(pixman_region32_t* r, int64_t l, int64_t t, int64_t rt, int64_t b) {
  // Keep x + width inside pixman's 32-bit coordinates.
  constexpr int64_t kLimit = int64_t{1} << 30;
  l = std::clamp(l, -kLimit, kLimit);
  rt = std::clamp(rt, -kLimit, kLimit);
  t = std::clamp(t, -kLimit, kLimit);
  b = std::clamp(b, -kLimit, kLimit);
  if (l > rt) std::swap(l, rt);
  if (t > b) std::swap(t, b);
  pixman_region32_fini(r);
  // Tested after clamping, so a rectangle lying wholly beyond the limit collapses to an empty
  // region too.
  if (l == rt || t == b) {
    pixman_region32_init(r);
    return;
  }
  pixman_region32_init_rect(r, static_cast<int>(l), static_cast<int>(t),
                            static_cast<unsigned>(rt - l), static_cast<unsigned>(b - t));
}

namespace {

// Reads the points as consecutive runs, one run of counts[i] points per polygon. Bad arguments
// give null, but polygons without area still give a valid handle to an empty region.
HRGN PolyRegion(const POINT* points, const INT* counts, int polygons, int mode) {
  if (points == nullptr || counts == nullptr || polygons <= 0) return nullptr;
  if (mode != ALTERNATE && mode != WINDING) return nullptr;
  int64_t total = 0;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 0) return nullptr;
    total += counts[i];
    // Checked at every step and before any point is read, which bounds the memory used to
    // 16,777,216 points.
    if (total > (int64_t{1} << 24)) return nullptr;
  }
  std::vector<Ring> rings;
  const POINT* p = points;
  for (int i = 0; i < polygons; ++i) {
    Ring r;
    // Pixel centres sample the polygon as Polygon's fill does.
    for (int k = 0; k < counts[i]; ++k) r.push_back({p[k].x + 0.5, p[k].y + 0.5});
    // Advances even when the ring is dropped below, or later polygons would start at the wrong
    // point.
    p += counts[i];
    if (r.size() >= 3) rings.push_back(std::move(r));
  }
  auto reg = std::make_unique<Region>();
  RingsToRegion(rings, mode, &reg->rgn);
  return NewRegion(std::move(reg));
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto r = std::make_unique<Region>();
  SetRectRegion(&r->rgn, left, top, right, bottom);
  return NewRegion(std::move(r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (rect == nullptr) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  Region* r = R(region);
  if (r == nullptr) return FALSE;
  SetRectRegion(&r->rgn, left, top, right, bottom);
  return TRUE;
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fill_mode) {
  return PolyRegion(points, &count, 1, fill_mode);
}

HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fill_mode) {
  return PolyRegion(points, counts, polygons, fill_mode);
}

int CombineRgn(HRGN dest, HRGN source1, HRGN source2, int mode) {
  Region* d = R(dest);
  Region* a = R(source1);
  // RGN_COPY ignores source2; aliasing it to the first source lets the shared null check pass.
  Region* b = mode == RGN_COPY ? a : R(source2);
  if (d == nullptr || a == nullptr || b == nullptr) return ERROR;
  // The result is built apart from the operands, so dest may be the same region as either source.
  pixman_region32_t out;
  pixman_region32_init(&out);
  switch (mode) {
    case RGN_AND:
      pixman_region32_intersect(&out, &a->rgn, &b->rgn);
      break;
    case RGN_OR:
      pixman_region32_union(&out, &a->rgn, &b->rgn);
      break;
    case RGN_DIFF:
      pixman_region32_subtract(&out, &a->rgn, &b->rgn);
      break;
    case RGN_COPY:
      pixman_region32_copy(&out, &a->rgn);
      break;
    // Union of both differences: spans 0 to 10 and 5 to 15 leave 0 to 5 and 10 to 15.
    case RGN_XOR: {
      pixman_region32_t ab, ba;
      pixman_region32_init(&ab);
      pixman_region32_init(&ba);
      pixman_region32_subtract(&ab, &a->rgn, &b->rgn);
      pixman_region32_subtract(&ba, &b->rgn, &a->rgn);
      pixman_region32_union(&out, &ab, &ba);
      pixman_region32_fini(&ab);
      pixman_region32_fini(&ba);
      break;
    }
    // An unknown mode leaves dest untouched.
    default:
      pixman_region32_fini(&out);
      return ERROR;
  }
  pixman_region32_fini(&d->rgn);
  // A plain struct copy hands the rectangle storage to dest, so out must not be finished
  // afterwards.
  d->rgn = out;
  return TypeOf(&d->rgn);
}

int OffsetRgn(HRGN region, int dx, int dy) {
  Region* r = R(region);
  if (r == nullptr) return ERROR;
  pixman_region32_translate(&r->rgn, dx, dy);
  return TypeOf(&r->rgn);
}

int GetRgnBox(HRGN region, RECT* out) {
  Region* r = R(region);
  if (r == nullptr || out == nullptr) return ERROR;
  int type = TypeOf(&r->rgn);
  if (type == NULLREGION) {
    *out = {0, 0, 0, 0};
    return type;
  }
  const pixman_box32_t* e = pixman_region32_extents(&r->rgn);
  *out = {e->x1, e->y1, e->x2, e->y2};
  return type;
}

BOOL PtInRegion(HRGN region, int x, int y) {
  Region* r = R(region);
  return r != nullptr && pixman_region32_contains_point(&r->rgn, x, y, nullptr) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
  Region* r = R(region);
  if (r == nullptr || rect == nullptr) return FALSE;
  pixman_box32_t b{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                   std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
  // A rectangle without width or height holds no pixel and lies in no region.
  if (b.x1 == b.x2 || b.y1 == b.y2) return FALSE;
  // A partial overlap is enough; the rectangle need not lie wholly inside.
  return pixman_region32_contains_rectangle(&r->rgn, &b) != PIXMAN_REGION_OUT ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  Region* ra = R(a);
  Region* rb = R(b);
  if (ra == nullptr || rb == nullptr) return ERROR;
  // Pixman keeps regions in a canonical banded form, so equal areas match however they were built.
  return pixman_region32_equal(&ra->rgn, &rb->rgn) ? TRUE : FALSE;
}

// The clip region is a copy in device coordinates: the viewport origin does
// not move it.
int SelectClipRgn(HDC h, HRGN region) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return ERROR;
  // Null removes the clip, while a stale handle below is an error that leaves the current clip in
  // place.
  if (region == nullptr) {
    dc->has_clip = false;
    UpdateEffectiveClip(*dc);
    return SIMPLEREGION;
  }
  Region* r = R(region);
  if (r == nullptr) return ERROR;
  pixman_region32_copy(&dc->clip, &r->rgn);
  dc->has_clip = true;
  // GetClipBox reads the effective region, so it must be refreshed after each change to clip or
  // has_clip.
  UpdateEffectiveClip(*dc);
  return TypeOf(&dc->clip);
}

int GetClipBox(HDC h, RECT* out) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || out == nullptr) return ERROR;
  int type = TypeOf(&dc->effective);
  if (!ClipBoxOf(*dc, out)) *out = {0, 0, 0, 0};
  return type;
}
