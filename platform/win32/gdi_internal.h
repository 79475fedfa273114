// Records behind the GDI handles and the helpers the GDI units share. Not for
// callers outside platform/win32.
#pragma once

#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/gdi_api.h"
#include "platform/win32/gdi_cairo.h"
#include "platform/win32/win_handles.h"

namespace gdi {

// Largest bitmap we allocate: in pixels (a 600 dpi A3 page fits) and per
// side (what a cairo image surface can hold).
constexpr int64_t kMaxPixels = int64_t{1} << 27;
constexpr int kMaxSide = 32767;

// Storage of pictures and masks, zero when handed out. Blocks of a megabyte
// or more are fresh pages from the system: they cost nothing until touched
// (a picture's untouched parts never are), start on a 2 MB boundary and ask
// for huge pages, so that filling a window's picture takes a few page
// faults instead of one for every 4 KB (where the system gives huge pages
// on request; elsewhere they are the usual pages). Smaller blocks come from
// the heap, cleared.
void* AllocateStorage(size_t bytes);
void FreeStorage(void* block, size_t bytes);

// A vector over that storage. Its elements start as the storage holds them
// (zero) instead of being written once more: making a picture's storage
// does not touch its pages.
template <class T>
struct StorageAllocator {
  using value_type = T;
  StorageAllocator() = default;
  template <class U>
  StorageAllocator(const StorageAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* p = AllocateStorage(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { FreeStorage(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const StorageAllocator<U>&) const {
    return true;
  }
};

template <class T>
using StorageVector = std::vector<T, StorageAllocator<T>>;

// Common head of every GDI object. An object selected into a DC is kept
// alive until it is deselected even when DeleteObject was called on it.
struct Object {
  WinHandleKind kind = WinHandleKind::kNone;
  uintptr_t handle = 0;
  int selected = 0;
  bool delete_pending = false;
  bool stock = false;
  virtual ~Object() = default;
};

// Pixels are addressed through Row(y): row y of the picture starts at
// `origin` plus y rows of `stride` pixels in `storage`. Ordinary bitmaps
// have packed rows (stride == width) from the storage's start. A window's
// back buffer pads its rows to a stride that spreads them over the cache,
// and keeps spare storage before and after its picture, so that scrolling
// the whole picture moves the origin instead of the pixels (ScrollSurface).
// The spare storage is fresh pages that are not touched until a scroll
// reaches them.
//
// A picture of one colour other than black may be pending: every pixel is
// `pending_colour` though the storage (still zero, untouched) does not show
// it yet. The first Row() writes it. A window's picture that another window
// covers, or that is filled with another colour before anything draws on
// it, thus never touches its storage.
struct Bitmap : Object {
  int width = 0;
  int height = 0;
  bool mono = false;  // 1-bit: pixels hold only 0x000000 and 0xFFFFFF
  bool pending = false;
  uint32_t pending_colour = 0;
  size_t origin = 0;  // index in storage of pixel (0, 0)
  size_t stride = 0;  // pixels from one row to the next
  StorageVector<uint32_t> storage;
  uint32_t* Row(int y) {
    if (pending) Settle();
    return storage.data() + origin + static_cast<size_t>(y) * stride;
  }
  const uint32_t* Row(int y) const {
    if (pending) const_cast<Bitmap*>(this)->Settle();
    return storage.data() + origin + static_cast<size_t>(y) * stride;
  }
  // Sets every pixel of the picture to one value (the spare storage stays
  // as it is); a pending picture only takes the new colour.
  void Fill(uint32_t value) {
    if (pending) {
      pending_colour = value;
      return;
    }
    for (int y = 0; y < height; ++y) std::fill_n(Row(y), width, value);
  }
  // Writes a pending picture's colour into its storage.
  void Settle() {
    pending = false;
    if (pending_colour != 0) Fill(pending_colour);
  }
};

struct Pen : Object {
  DWORD style = PS_SOLID;  // PS_STYLE_MASK part
  bool geometric = false;
  int width = 0;
  DWORD endcap = PS_ENDCAP_ROUND;
  DWORD join = PS_JOIN_ROUND;
  COLORREF colour = 0;
  std::vector<DWORD> dashes;  // on/off lengths in pixels; empty: solid
  bool IsNull() const { return style == PS_NULL; }
  bool IsThin() const { return width <= 1; }
};

struct Brush : Object {
  UINT style = BS_SOLID;
  COLORREF colour = 0;
  int hatch = 0;
  // Pattern brushes: a copy of the bitmap; mono patterns take the DC's text
  // colour for 0 bits and background colour for 1 bits.
  int pattern_width = 0;
  int pattern_height = 0;
  bool pattern_mono = false;
  std::vector<uint32_t> pattern;
};

// Whether a brush's colour may be changed in place: a solid brush of our
// own, alive, and selected into at most one DC.
inline bool Recolourable(const Brush& b) {
  return !b.stock && !b.delete_pending && b.selected <= 1 && b.style == BS_SOLID;
}

struct Region : Object {
  pixman_region32_t rgn;
  Region() { pixman_region32_init(&rgn); }
  ~Region() override { pixman_region32_fini(&rgn); }
};

struct Palette : Object {
  std::vector<PALETTEENTRY> entries;
};

enum class DcKind { kWindow, kMemory, kPrinter };

struct Caps {
  int technology = DT_RASDISPLAY;
  int bits_per_pixel = 32;
  int dpi_x = 96;
  int dpi_y = 96;
  int horz_res = 0;
  int vert_res = 0;
  int phys_width = 0;
  int phys_height = 0;
  bool palette_device = false;
};

struct PrintJob;

struct DC {
  uintptr_t handle = 0;
  DcKind kind = DcKind::kMemory;
  Caps caps;
  std::unique_ptr<Bitmap> own_surface;  // window back buffer or printer page
  Bitmap* surface = nullptr;            // what primitives draw into
  Pen* pen = nullptr;
  Brush* brush = nullptr;
  Bitmap* bitmap = nullptr;  // selected bitmap of a memory DC
  Palette* palette = nullptr;
  int rop2 = R2_COPYPEN;
  int bk_mode = OPAQUE;
  COLORREF bk_colour = RGB(255, 255, 255);
  COLORREF text_colour = RGB(0, 0, 0);
  int fill_mode = ALTERNATE;
  int map_mode = MM_TEXT;
  POINT viewport{0, 0};
  POINT brush_origin{0, 0};
  POINT current{0, 0};
  bool has_clip = false;
  pixman_region32_t clip;       // device coordinates, valid when has_clip
  pixman_region32_t effective;  // clip within the surface
  uint64_t clip_serial = 0;     // new whenever `effective` is recomputed
  std::unique_ptr<PrintJob> print;
  // Looked up for any work since the window's backend last showed the
  // pixels (a window DC kept open between messages).
  bool touched = false;
  DC();
  ~DC();
};

// Logical <-> device coordinate arithmetic wraps at 32 bits as the
// platform's does, instead of overflowing.
inline LONG Wrap32(int64_t v) {
  return static_cast<LONG>(static_cast<uint32_t>(v));
}

// The DC's clip box in logical coordinates, as GetClipBox gives it; false,
// with `out` untouched, when the clip is empty.
inline bool ClipBoxOf(const DC& dc, RECT* out) {
  if (!pixman_region32_not_empty(&dc.effective)) return false;
  const pixman_box32_t& e = dc.effective.extents;
  *out = {Wrap32(int64_t{e.x1} - dc.viewport.x), Wrap32(int64_t{e.y1} - dc.viewport.y),
          Wrap32(int64_t{e.x2} - dc.viewport.x), Wrap32(int64_t{e.y2} - dc.viewport.y)};
  return true;
}

// Handle helpers.
DC* GetDC(HDC dc);
template <class T>
T* Get(HGDIOBJ h, WinHandleKind kind) {
  return static_cast<T*>(WinHandleGet(reinterpret_cast<uintptr_t>(h), kind));
}
inline HGDIOBJ ToHandle(const Object* o) {
  return o ? reinterpret_cast<HGDIOBJ>(o->handle) : nullptr;
}
// Registers a new object; null (and the object freed) when the table is full.
template <class T>
T* Register(std::unique_ptr<T> o, WinHandleKind kind) {
  o->kind = kind;
  o->handle = WinHandleAdd(kind, o.get());
  if (o->handle == 0) return nullptr;
  return o.release();
}
// A bitmap with every pixel `fill`: black unless asked, as compatible
// bitmaps start.
std::unique_ptr<Bitmap> NewBitmap(int width, int height, bool mono, uint32_t fill = 0);
// A window's back buffer: a bitmap with `margin_rows` rows of spare storage
// (untouched until a scroll reaches them) before and after its picture,
// every pixel of the picture `fill`; null when the picture is too large for
// a bitmap.
std::unique_ptr<Bitmap> NewScrollableBitmap(int width, int height, int margin_rows, uint32_t fill);
// Moves the whole picture by (dx, dy): pixel (x, y) shows what (x - dx,
// y - dy) showed. Only the origin moves while the moved picture stays in
// the storage; otherwise the kept part is moved once, leaving most of the
// spare storage on the side the picture is moving to. Pixels that come into
// the picture are undefined until drawn.
void ScrollSurface(Bitmap& b, int dx, int dy);
void Retain(Object* o);
void Release(Object* o);
Bitmap* StockMonoBitmap();
Pen* StockPen(int index);
Brush* StockBrush(int index);
Palette* StockPalette();

// Recomputes the effective clip after the surface or clip changed.
void UpdateEffectiveClip(DC& dc);

// Runs draw() under the DC's clip so that its work follows the clip's boxes
// rather than their extents. Under a sparse clip (2 to 8 boxes covering less
// than half of their extents: the two strips of a diagonal scroll make an L
// whose extents are the whole window) draw() runs once per box, with the
// DC's effective region standing for that one box; otherwise once, as it
// is. The boxes are disjoint and a primitive cut to a box shows there what
// the whole primitive shows, so the pixels are the same either way. The
// effective region is back in place when this returns, on every path.
template <class F>
void ForEachClipPart(DC& dc, F&& draw) {
  constexpr int kMaxParts = 8;
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(&dc.effective, &n);
  if (n < 2 || n > kMaxParts) {
    draw();
    return;
  }
  int64_t covered = 0;
  for (int i = 0; i < n; ++i)
    covered += int64_t{boxes[i].x2 - boxes[i].x1} * (boxes[i].y2 - boxes[i].y1);
  const pixman_box32_t* e = pixman_region32_extents(&dc.effective);
  if (2 * covered >= int64_t{e->x2 - e->x1} * (e->y2 - e->y1)) {
    draw();
    return;
  }
  pixman_box32_t parts[kMaxParts];
  std::copy_n(boxes, n, parts);
  // The whole region is set aside and a one-box region (which owns no
  // storage) stands in its place for each part.
  struct SetAside {
    DC& dc;
    pixman_region32_t whole;
    explicit SetAside(DC& d) : dc(d), whole(d.effective) { pixman_region32_init(&dc.effective); }
    ~SetAside() {
      pixman_region32_fini(&dc.effective);
      dc.effective = whole;
    }
  } aside(dc);
  for (int i = 0; i < n; ++i) {
    pixman_region32_fini(&dc.effective);
    pixman_region32_init_rect(&dc.effective, parts[i].x1, parts[i].y1,
                              static_cast<unsigned>(parts[i].x2 - parts[i].x1),
                              static_cast<unsigned>(parts[i].y2 - parts[i].y1));
    draw();
  }
}

// A display DC over pixels it does not own (a window's back buffer),
// reporting a display of the given depth; null when the table is full.
HDC NewSurfaceDC(Bitmap* surface, int bits_per_pixel);
// Points a DC made by NewSurfaceDC at renewed pixels (a resized window).
void SetSurface(HDC dc, Bitmap* surface);
// A display DC with pixels of its own (CreateDCA "DISPLAY").
HDC NewDisplayDC(int width, int height, int bits_per_pixel);

// 0x00RRGGBB of a COLORREF on this DC (palette entries resolved; black or
// white on a 1-bit surface).
uint32_t DevColour(const DC& dc, COLORREF colour);
uint32_t ToMono(uint32_t rgb);
inline uint32_t RefToRgb(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF RgbToRef(uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// Applies a binary raster operation (R2 code 1..16) to pen p and destination d.
uint32_t Rop2(int code, uint32_t p, uint32_t d);
// Applies a ternary raster operation (its index byte) to pattern p, source s
// and destination d.
uint32_t Rop3(uint8_t index, uint32_t p, uint32_t s, uint32_t d);

// ---- Rasterization (gdi_raster.cpp) ---------------------------------------

// Bit 24 marks a pattern pixel that leaves the destination alone.
constexpr uint32_t kLeave = 0x01000000u;

// The pixels a brush (or a pen) paints: one colour, or a pattern repeated
// from the brush origin.
struct Paint {
  bool none = true;
  bool solid = true;
  uint32_t colour = 0;
  std::vector<uint32_t> pattern;
  int pw = 0, ph = 0;
  int64_t ox = 0, oy = 0;
  uint32_t At(int64_t x, int64_t y) const {
    if (solid) return colour;
    int64_t px = (x - ox) % pw, py = (y - oy) % ph;
    if (px < 0) px += pw;
    if (py < 0) py += ph;
    return pattern[static_cast<size_t>(py) * pw + static_cast<size_t>(px)];
  }
};
Paint BrushPaint(const DC& dc, const Brush* brush);

using Ring = std::vector<PointD>;

// Fill and outline of one primitive, in device coordinates.
struct Shape {
  std::vector<Ring> fill;  // closed rings in pixel-corner space (filled)
  int fill_rule = ALTERNATE;
  std::vector<Ring> outline;  // pen paths through integer pixel positions
  bool outline_closed = false;
};

// Pixels in a clip box small enough that filling a shape span by span is
// cheaper than through a coverage mask or a region (the strips a scroll
// draws; a whole window is far larger).
constexpr int64_t kSmallClip = 65536;

// Draws a shape with the DC's brush (fill) and pen (outline) under its mix
// mode and clip; each pixel is changed at most once.
void DrawShape(DC& dc, const Shape& shape, bool fill, bool stroke);
// The box of `count` (> 0) points: {least x, least y, greatest x, greatest
// y}.
inline RECT PointsBox(const POINT* points, int count) {
  RECT box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 1; i < count; ++i) {
    box.left = std::min(box.left, points[i].x);
    box.right = std::max(box.right, points[i].x);
    box.top = std::min(box.top, points[i].y);
    box.bottom = std::max(box.bottom, points[i].y);
  }
  return box;
}
// Fills the polygon of integer device points in one colour under the DC's
// mix mode and clip where it is small enough to be filled span by span
// (the pixels DrawShape fills of it); false, with nothing drawn, otherwise.
// `box` is the points' box (PointsBox) when the caller has it.
bool FillPolygonDirect(DC& dc, const POINT* points, int count, int rule, uint32_t colour,
                       const RECT* box = nullptr);
// Draws an open polyline of integer device points with the DC's pen.
void StrokePolyline(DC& dc, std::span<const POINT> points);
// Strokes an open polyline as a thin solid pen of `colour` selected into
// the DC would, without the DC's pen.
void StrokeThinSolid(DC& dc, COLORREF colour, std::span<const POINT> points);
// StrokeThinSolid for each of `polylines` polylines in turn, of counts[i]
// (at least two) points from `points` on, one after the other, in
// colours[i].
void StrokeThinSolidRun(DC& dc, const POINT* points, const int* counts, const COLORREF* colours,
                        int polylines);
// Draws open polylines one after the other with the DC's pen, as
// StrokePolyline would each: `counts` splits `points` into them.
void StrokePolylines(DC& dc, std::span<const POINT> points, std::span<const size_t> counts);
// Draws pixel rows {x1, y, x2, y} moved by (dx, dy) with the DC's pen, as
// the two-point polylines (x1, y)-(x2 + 1, y) would be drawn one by one.
void StrokeRows(DC& dc, const int16_t* rows, int count, int dx, int dy);
// The rows as StrokeRows paints them with a thin solid pen of `colour`,
// without the DC's pen.
void StrokeRowsSolid(DC& dc, COLORREF colour, const int16_t* rows, int count, int dx, int dy);
// Paints the glyphs' runs as StrokeRowsSolid paints the rows they stand
// for.
void StrokeGlyphRowsSolid(DC& dc, COLORREF colour, const GdiGlyphRows* glyphs, int count);
// Fills a region (device coordinates) with a brush under the DC's mix mode.
void FillRegionWith(DC& dc, const pixman_region32_t* region, const Brush* brush, int rop2);
// Sets a region to the rectangle (corners in any order), clamped to what
// pixman's 32-bit coordinates hold.
void SetRectRegion(pixman_region32_t* r, int64_t l, int64_t t, int64_t rt, int64_t b);
// Scan-converts filled rings into a region exactly as fills paint them
// (rows beyond +-2^18 pixels are left out).
void RingsToRegion(const std::vector<Ring>& rings, int fill_rule, pixman_region32_t* out);

}  // namespace gdi
