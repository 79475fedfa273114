// Device contexts: window back buffers, memory DCs and printer pages, their
// drawing state, object selection and device capabilities.
#include <algorithm>
#include <utility>

#include "platform/win32/gdi_internal.h"
#include "platform/win32/gdi_print.h"

namespace gdi {

namespace {

// One size serves the whole process. The defaults stand until GdiSetScreenSize replaces them, and
// GetDeviceCaps reads the size live for display DCs.
struct Screen {
  int width = 1920;
  int height = 1080;
};

Screen& TheScreen() {
  static Screen s;
  return s;
}

// Makes a DC holding one reference each on the stock pen, brush and palette, which the destructor
// gives back. It has no surface yet: each caller sets one and then runs UpdateEffectiveClip,
// without which the DC's clip does not match its picture. From here on the DC lives until
// DeleteDC.
DC* NewDC(DcKind kind, const Caps& caps) {
  auto dc = std::make_unique<DC>();
  dc->kind = kind;
  dc->caps = caps;
  dc->pen = StockPen(BLACK_PEN);
  dc->brush = StockBrush(WHITE_BRUSH);
  dc->palette = StockPalette();
  Retain(dc->pen);
  Retain(dc->brush);
  Retain(dc->palette);
  DC* raw = dc.get();
  raw->handle = WinHandleAdd(WinHandleKind::kDC, raw);
  // Without a handle the unique_ptr still owns the DC, so returning destroys it and drops the
  // three references. Only a registered DC is let go of below.
  if (raw->handle == 0) return nullptr;
  dc.release();
  return raw;
}

// A depth of 8 bits or fewer makes a palette device, which RealizePalette and several
// GetDeviceCaps answers depend on. The resolution stored here is that of the moment; GetDeviceCaps
// passes over it for displays.
Caps DisplayCaps(int bits) {
  Caps c;
  c.technology = DT_RASDISPLAY;
  c.bits_per_pixel = bits;
  c.palette_device = bits <= 8;
  c.horz_res = TheScreen().width;
  c.vert_res = TheScreen().height;
  return c;
}

}  // namespace

// Both regions need a valid empty state from the start, because UpdateEffectiveClip finishes the
// old `effective` before building the new one.
DC::DC() {
  pixman_region32_init(&clip);
  pixman_region32_init(&effective);
}

// Only memory DCs hold a bitmap reference, hence the null test. `surface` is never released here:
// it points at the selected bitmap, at `own_surface`, or at a picture borrowed from the caller.
DC::~DC() {
  Release(pen);
  Release(brush);
  Release(palette);
  if (bitmap != nullptr) Release(bitmap);
  pixman_region32_fini(&clip);
  pixman_region32_fini(&effective);
}

namespace {

// The DC looked up last: a drawing makes many calls in a row on one DC, each
// of which would otherwise look its handle up in the table. Forgotten when
// that DC is deleted (the GDI runs on one thread).
struct LastDC {
  // A null `dc` marks the cache as empty, whatever the handle says.
  uintptr_t handle = 0;
  DC* dc = nullptr;
};
constinit LastDC g_last_dc;

}  // namespace

// Turns a handle into its DC, or null when the handle names none. A failed lookup leaves the
// cached entry as it was.
DC* GetDC(HDC h) {
  const uintptr_t handle = reinterpret_cast<uintptr_t>(h);
  DC* dc = g_last_dc.dc;
  // The null test matters for handle 0: it equals the handle of an empty cache, and would
  // otherwise count as a hit.
  if (handle != g_last_dc.handle || dc == nullptr) {
    dc = static_cast<DC*>(WinHandleGet(handle, WinHandleKind::kDC));
    if (dc == nullptr) return nullptr;
    g_last_dc = {handle, dc};
  }
  // Every successful lookup sets this, even one made for a plain query.
  dc->touched = true;
  return dc;
}

// Rebuilds the area drawing may touch: the surface's rectangle, cut by the selected clip if there
// is one. It must run after any change of surface or clip. A 640 x 480 surface with a clip from
// (600, 400) to (700, 500) leaves (600, 400) to (640, 480); without a surface the area is empty
// and nothing can be painted.
void UpdateEffectiveClip(DC& dc) {
  int w = dc.surface ? dc.surface->width : 0;
  int h = dc.surface ? dc.surface->height : 0;
  pixman_region32_fini(&dc.effective);
  pixman_region32_init_rect(&dc.effective, 0, 0, static_cast<unsigned>(w),
                            static_cast<unsigned>(h));
  if (dc.has_clip) pixman_region32_intersect(&dc.effective, &dc.effective, &dc.clip);
  // Numbered across all DCs, so that no other DC's clip ever carries it.
  static uint64_t serial = 0;
  // The first number given is 1, so GdiClipSerial can answer 0 for a handle that names no DC.
  dc.clip_serial = ++serial;
}

// The surface stays the caller's. It has to outlive its use by this DC, or be swapped through
// SetSurface before it goes.
HDC NewSurfaceDC(Bitmap* surface, int bits_per_pixel) {
  DC* dc = NewDC(DcKind::kWindow, DisplayCaps(bits_per_pixel));
  if (dc == nullptr) return nullptr;
  dc->surface = surface;
  UpdateEffectiveClip(*dc);
  return reinterpret_cast<HDC>(dc->handle);
}

void SetSurface(HDC h, Bitmap* surface) {
  DC* dc = GetDC(h);
  // A DC that owns its picture keeps it; only borrowed or selected surfaces can be swapped.
  if (dc == nullptr || dc->own_surface) return;
  dc->surface = surface;
  UpdateEffectiveClip(*dc);
}

// The bitmap is made before the DC, so a failure at either step needs no clean-up: no handle
// exists yet, or the smart pointer frees the bitmap. The depth only affects the reported
// capabilities, not the bitmap.
HDC NewDisplayDC(int width, int height, int bits_per_pixel) {
  auto surface = NewBitmap(width, height, false, 0xFFFFFFu);
  if (!surface) return nullptr;
  DC* dc = NewDC(DcKind::kWindow, DisplayCaps(bits_per_pixel));
  if (dc == nullptr) return nullptr;
  dc->own_surface = std::move(surface);
  dc->surface = dc->own_surface.get();
  UpdateEffectiveClip(*dc);
  return reinterpret_cast<HDC>(dc->handle);
}

// The page bitmap has one pixel per device pixel of the printable resolution in `caps`, and starts
// out white.
DC* NewPrinterDC(const Caps& caps) {
  DC* dc = NewDC(DcKind::kPrinter, caps);
  if (dc == nullptr) return nullptr;
  dc->own_surface = NewBitmap(caps.horz_res, caps.vert_res, false, 0xFFFFFFu);
  if (!dc->own_surface) {
    // The handle is already registered at this point, so the DC has to go through DeleteDC, which
    // also takes it out of the table.
    DeleteDC(reinterpret_cast<HDC>(dc->handle));
    return nullptr;
  }
  dc->surface = dc->own_surface.get();
  UpdateEffectiveClip(*dc);
  return dc;
}

}  // namespace gdi

using namespace gdi;

void GdiSetScreenSize(int width, int height) {
  // A size with a zero or negative side is ignored and the previous one stays.
  if (width > 0 && height > 0) TheScreen() = {width, height};
}

int GdiScreenWidth() {
  return TheScreen().width;
}
int GdiScreenHeight() {
  return TheScreen().height;
}

// Hands out a pointer to the first row of the DC's current surface, so it is good only as long as
// that surface is.
BOOL GdiGetPixels(HDC h, GdiPixels* out) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || out == nullptr || dc->surface == nullptr) return FALSE;
  const Bitmap& b = *dc->surface;
  *out = {const_cast<uint32_t*>(b.Row(0)), b.width, b.height, static_cast<int>(b.stride)};
  return TRUE;
}

BOOL GdiGetSurfaceSize(HDC h, int* width, int* height) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || dc->surface == nullptr || width == nullptr || height == nullptr)
    return FALSE;
  *width = dc->surface->width;
  *height = dc->surface->height;
  return TRUE;
}

// A changed number tells a caller that the clip or surface was set again. It also changes when the
// new area happens to equal the old one.
uint64_t GdiClipSerial(HDC h) {
  DC* dc = gdi::GetDC(h);
  return dc != nullptr ? dc->clip_serial : 0;
}

// A null handle means compatible with a 32-bit display, while a handle that names no DC fails. The
// new DC starts on the stock monochrome bitmap, so a caller wanting a real picture has to select
// one.
HDC CreateCompatibleDC(HDC h) {
  Caps caps = DisplayCaps(32);
  if (h != nullptr) {
    DC* ref = gdi::GetDC(h);
    if (ref == nullptr) return nullptr;
    // The capabilities are copied whole, so a memory DC made from a printer DC reports the
    // printer's resolution and technology.
    caps = ref->caps;
  }
  DC* dc = NewDC(DcKind::kMemory, caps);
  if (dc == nullptr) return nullptr;
  dc->bitmap = StockMonoBitmap();
  Retain(dc->bitmap);
  dc->surface = dc->bitmap;
  UpdateEffectiveClip(*dc);
  return reinterpret_cast<HDC>(dc->handle);
}

BOOL DeleteDC(HDC h) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return FALSE;
  // The lookup above has just made this DC the cached one. Unless it is forgotten, the next GetDC
  // with the same handle would return freed memory.
  g_last_dc = {};
  WinHandleRemove(dc->handle);
  delete dc;
  return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return 0;
  const Caps& c = dc->caps;
  // Asked before every text a view draws: answered without the screen.
  if (index == TECHNOLOGY) return c.technology;
  // Memory DCs made from a display carry its technology, so they too report the screen rather than
  // their bitmap's size.
  bool display = c.technology == DT_RASDISPLAY;
  // Display DCs report the screen as it is now.
  int horz = display ? TheScreen().width : c.horz_res;
  int vert = display ? TheScreen().height : c.vert_res;
  switch (index) {
    case DRIVERVERSION:
      return 0x400;
    case TECHNOLOGY:
      return c.technology;
    case HORZSIZE:
      // Pixels to millimetres at 25.4 mm per inch, kept in whole numbers: 1920 pixels at 96 dpi
      // give 1920 * 254 / 960 = 508. The product is formed in 64 bits, and the dpi must not be
      // zero.
      return static_cast<int>(int64_t{horz} * 254 / (c.dpi_x * 10));
    case VERTSIZE:
      return static_cast<int>(int64_t{vert} * 254 / (c.dpi_y * 10));
    case HORZRES:
      return horz;
    case VERTRES:
      return vert;
    case BITSPIXEL:
      return c.bits_per_pixel;
    case PLANES:
      return 1;
    case NUMCOLORS:
      // -1 is the Win32 answer for a device with more colours than a palette holds.
      return c.palette_device ? 20 : -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (c.palette_device ? RC_PALETTE : 0);
    case LOGPIXELSX:
      return c.dpi_x;
    case LOGPIXELSY:
      return c.dpi_y;
    case SIZEPALETTE:
      return c.palette_device ? 256 : 0;
    case NUMRESERVED:
      return c.palette_device ? 20 : 0;
    case COLORRES:
      return 24;
    case PHYSICALWIDTH:
      return display ? 0 : c.phys_width;
    case PHYSICALHEIGHT:
      return display ? 0 : c.phys_height;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
      return 0;
    default:
      return 0;
  }
}

// The kind of object is read from the handle itself, and the matching slot of the DC is replaced.
// The previous object's handle is returned so that the caller can select it back; null means
// nothing changed.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return nullptr;
  switch (WinHandleKindOf(reinterpret_cast<uintptr_t>(object))) {
    case WinHandleKind::kPen: {
      Pen* p = Get<Pen>(object, WinHandleKind::kPen);
      HGDIOBJ old = ToHandle(dc->pen);
      // Retain comes before Release so that selecting the current pen again cannot drop its last
      // reference on the way. The brush, bitmap and palette follow the same order.
      Retain(p);
      Release(dc->pen);
      dc->pen = p;
      return old;
    }
    case WinHandleKind::kBrush: {
      Brush* b = Get<Brush>(object, WinHandleKind::kBrush);
      HGDIOBJ old = ToHandle(dc->brush);
      Retain(b);
      Release(dc->brush);
      dc->brush = b;
      return old;
    }
    case WinHandleKind::kBitmap: {
      Bitmap* b = Get<Bitmap>(object, WinHandleKind::kBitmap);
      if (dc->kind != DcKind::kMemory) return nullptr;
      // This has to come before the test below, which would refuse the DC's own bitmap as already
      // selected.
      if (b == dc->bitmap) return object;
      // A bitmap lives in one memory DC at a time (the stock one excepted).
      if (b->selected > 0 && !b->stock) return nullptr;
      HGDIOBJ old = ToHandle(dc->bitmap);
      Retain(b);
      Release(dc->bitmap);
      dc->bitmap = b;
      // Drawing goes to `surface`, so it must follow the bitmap, and the clip must be refitted to
      // the new size.
      dc->surface = b;
      UpdateEffectiveClip(*dc);
      return old;
    }
    case WinHandleKind::kRegion: {
      // For a region the result is the code SelectClipRgn returns, dressed as a handle. It is not
      // an object and cannot be selected back.
      int type = SelectClipRgn(h, reinterpret_cast<HRGN>(object));
      return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(type));
    }
    default:
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC h, UINT kind) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return nullptr;
  switch (kind) {
    case OBJ_PEN:
      return ToHandle(dc->pen);
    case OBJ_BRUSH:
      return ToHandle(dc->brush);
    case OBJ_PAL:
      return ToHandle(dc->palette);
    case OBJ_BITMAP:
      return ToHandle(dc->bitmap);
    default:
      return nullptr;
  }
}

// The background flag is accepted but has no effect.
HPALETTE SelectPalette(HDC h, HPALETTE palette, BOOL) {
  DC* dc = gdi::GetDC(h);
  Palette* p = Get<Palette>(reinterpret_cast<HGDIOBJ>(palette), WinHandleKind::kPalette);
  if (dc == nullptr || p == nullptr) return nullptr;
  HGDIOBJ old = ToHandle(dc->palette);
  Retain(p);
  Release(dc->palette);
  dc->palette = p;
  return reinterpret_cast<HPALETTE>(old);
}

UINT RealizePalette(HDC h) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return GDI_ERROR;
  // Palette devices map every logical entry; others have nothing to map.
  return dc->caps.palette_device ? static_cast<UINT>(dc->palette->entries.size()) : 0;
}

// ---- Plain state -----------------------------------------------------------

int SetROP2(HDC h, int mode) {
  DC* dc = gdi::GetDC(h);
  // Valid modes run from 1 to 16, so a result of 0 can only mean failure.
  if (dc == nullptr || mode < R2_BLACK || mode > R2_WHITE) return 0;
  return std::exchange(dc->rop2, mode);
}

int GetROP2(HDC h) {
  DC* dc = gdi::GetDC(h);
  return dc ? dc->rop2 : 0;
}

int SetBkMode(HDC h, int mode) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->bk_mode, mode);
}

int GetBkMode(HDC h) {
  DC* dc = gdi::GetDC(h);
  return dc ? dc->bk_mode : 0;
}

COLORREF SetBkColor(HDC h, COLORREF colour) {
  DC* dc = gdi::GetDC(h);
  return dc ? std::exchange(dc->bk_colour, colour) : CLR_INVALID;
}

COLORREF GetBkColor(HDC h) {
  DC* dc = gdi::GetDC(h);
  return dc ? dc->bk_colour : CLR_INVALID;
}

COLORREF SetTextColor(HDC h, COLORREF colour) {
  DC* dc = gdi::GetDC(h);
  return dc ? std::exchange(dc->text_colour, colour) : CLR_INVALID;
}

COLORREF GetTextColor(HDC h) {
  DC* dc = gdi::GetDC(h);
  return dc ? dc->text_colour : CLR_INVALID;
}

int SetPolyFillMode(HDC h, int mode) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || (mode != ALTERNATE && mode != WINDING)) return 0;
  return std::exchange(dc->fill_mode, mode);
}

int GetPolyFillMode(HDC h) {
  DC* dc = gdi::GetDC(h);
  return dc ? dc->fill_mode : 0;
}

// Lets a caller recolour the solid brush already selected instead of making and selecting a new
// one. It works only while the DC still holds exactly this brush and pen. All tests come before
// the first write, so after FALSE the mode, fill rule and colour are as they were.
BOOL GdiKeepSolidFill(HDC h, HBRUSH brush, COLORREF colour, HGDIOBJ pen, int mix, int fill_mode) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || brush == nullptr || dc->brush == nullptr ||
      ToHandle(dc->brush) != reinterpret_cast<HGDIOBJ>(brush) || ToHandle(dc->pen) != pen)
    return FALSE;
  if (mix < R2_BLACK || mix > R2_WHITE || (fill_mode != ALTERNATE && fill_mode != WINDING))
    return FALSE;
  Brush& b = *dc->brush;
  if (!Recolourable(b)) return FALSE;
  dc->rop2 = mix;
  dc->fill_mode = fill_mode;
  // This changes the brush object itself, so its handle stays the same and the DC needs no new
  // selection.
  b.colour = colour;
  return TRUE;
}

// Map modes: the text mode and the anisotropic mode with its default
// extents, both one logical unit per pixel.
int SetMapMode(HDC h, int mode) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || (mode != MM_TEXT && mode != MM_ANISOTROPIC)) return 0;
  // The mode is only recorded: the conversions below use the viewport origin alone.
  return std::exchange(dc->map_mode, mode);
}

int GetMapMode(HDC h) {
  DC* dc = gdi::GetDC(h);
  return dc ? dc->map_mode : 0;
}

BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* old) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return FALSE;
  if (old != nullptr) *old = dc->viewport;
  dc->viewport = {x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC h, POINT* out) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || out == nullptr) return FALSE;
  *out = dc->viewport;
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, POINT* old) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return FALSE;
  if (old != nullptr) *old = dc->viewport;
  // The sum is formed in 64 bits, where two 32-bit values cannot overflow, before Wrap32 brings it
  // back to 32.
  dc->viewport.x = Wrap32(int64_t{dc->viewport.x} + dx);
  dc->viewport.y = Wrap32(int64_t{dc->viewport.y} + dy);
  return TRUE;
}

BOOL DPtoLP(HDC h, POINT* points, int count) {
  DC* dc = gdi::GetDC(h);
  // An empty list succeeds even with a null pointer; a negative count is refused.
  if (dc == nullptr || (points == nullptr && count > 0) || count < 0) return FALSE;
  for (int i = 0; i < count; ++i) {
    // With the viewport origin at (10, 20), device point (15, 25) becomes logical (5, 5). LPtoDP
    // adds the origin back.
    points[i].x = Wrap32(int64_t{points[i].x} - dc->viewport.x);
    points[i].y = Wrap32(int64_t{points[i].y} - dc->viewport.y);
  }
  return TRUE;
}

BOOL LPtoDP(HDC h, POINT* points, int count) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || (points == nullptr && count > 0) || count < 0) return FALSE;
  for (int i = 0; i < count; ++i) {
    points[i].x = Wrap32(int64_t{points[i].x} + dc->viewport.x);
    points[i].y = Wrap32(int64_t{points[i].y} + dc->viewport.y);
  }
  return TRUE;
}

BOOL SetBrushOrgEx(HDC h, int x, int y, POINT* old) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return FALSE;
  if (old != nullptr) *old = dc->brush_origin;
  dc->brush_origin = {x, y};
  return TRUE;
}

// Sets where LineTo and PolyDraw start. The point is kept in logical coordinates, so moving the
// viewport later also moves where it lands on the surface.
BOOL MoveToEx(HDC h, int x, int y, POINT* old) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr) return FALSE;
  if (old != nullptr) *old = dc->current;
  dc->current = {x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC h, POINT* out) {
  DC* dc = gdi::GetDC(h);
  if (dc == nullptr || out == nullptr) return FALSE;
  *out = dc->current;
  return TRUE;
}
