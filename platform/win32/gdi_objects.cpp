// GDI objects: pens, brushes, bitmaps, palettes and the stock objects;
// selecting them into DCs and deleting them.
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/win32/gdi_internal.h"

namespace gdi {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kLargeBlock = size_t{1} << 20;

// Large blocks given back are kept for the next of the same size: a picture
// made and dropped at every repaint (an off-screen copy of the window) then
// reuses its pages, cleared, instead of faulting fresh ones in and handing
// them back each time. A few blocks and a bounded total are kept.
constexpr size_t kKeptBlocks = 4;
constexpr size_t kKeptBytes = size_t{64} << 20;

struct KeptBlocks {
  std::mutex lock;
  std::vector<std::pair<void*, size_t>> blocks;  // block, rounded size
  size_t bytes = 0;
};

KeptBlocks& Kept() {
  static KeptBlocks* kept = new KeptBlocks;  // kept past every static destructor
  return *kept;
}

void* TakeKept(size_t rounded) {
  KeptBlocks& kept = Kept();
  std::lock_guard<std::mutex> hold(kept.lock);
  for (size_t i = 0; i < kept.blocks.size(); ++i) {
    if (kept.blocks[i].second != rounded) continue;
    void* block = kept.blocks[i].first;
    kept.blocks.erase(kept.blocks.begin() + static_cast<std::ptrdiff_t>(i));
    kept.bytes -= rounded;
    return block;
  }
  return nullptr;
}

bool Keep(void* block, size_t rounded) {
  KeptBlocks& kept = Kept();
  std::lock_guard<std::mutex> hold(kept.lock);
  if (kept.blocks.size() >= kKeptBlocks || kept.bytes + rounded > kKeptBytes) return false;
  kept.blocks.emplace_back(block, rounded);
  kept.bytes += rounded;
  return true;
}

}  // namespace

void* AllocateStorage(size_t bytes) {
  if (bytes < kLargeBlock) return std::calloc(bytes == 0 ? 1 : bytes, 1);
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  if (rounded < bytes || rounded > SIZE_MAX - kHugePage) return nullptr;
  if (void* reused = TakeKept(rounded)) {
    std::memset(reused, 0, bytes);
    return reused;
  }
  // One huge page more than asked, so that the block can start on a huge
  // page's boundary; what lies before and after it goes back at once.
  const size_t span = rounded + kHugePage;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t block = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  if (block > start) munmap(mapped, block - start);
  const uintptr_t end = start + span, used = block + rounded;
  if (end > used) munmap(reinterpret_cast<void*>(used), end - used);
  // Only a request: without huge pages the block is used as it is.
  madvise(reinterpret_cast<void*>(block), rounded, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(block);
}

void FreeStorage(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kLargeBlock) {
    std::free(block);
    return;
  }
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  if (!Keep(block, rounded)) munmap(block, rounded);
}

void Retain(Object* o) {
  if (o != nullptr) ++o->selected;
}

void Release(Object* o) {
  if (o == nullptr) return;
  if (o->selected > 0) --o->selected;
  if (o->selected == 0 && o->delete_pending && !o->stock) {
    WinHandleRemove(o->handle);
    delete o;
  }
}

namespace {

// The row stride of a window's back buffer: the width rounded up to an odd
// number of 64-byte lines. A stride of a whole number of kilobytes (a width
// of 1024) would put every row's pixel x in the same few cache sets, and
// the narrow strip a scroll draws down the side of the window would evict
// itself from the cache row after row.
int64_t PaddedStride(int64_t width) {
  constexpr int64_t kLine = 16;  // pixels in 64 bytes
  int64_t lines = (width + kLine - 1) / kLine;
  if (lines % 2 == 0) ++lines;
  return lines * kLine;
}

// A bitmap whose picture has `spare_rows` rows of storage before and after
// it, its rows padded (PaddedStride) when it has any; packed and without
// spare rows when they would pass the largest bitmap. None when the picture
// itself would. Its storage is fresh and zero, so a picture of another
// colour starts pending (see Bitmap), and the spare rows cost nothing until
// a scroll first reaches them: a picture that is only saved never does.
std::unique_ptr<Bitmap> MakeBitmap(int width, int height, bool mono, int spare_rows,
                                   uint32_t fill) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (int64_t{width} * height > kMaxPixels) return nullptr;
  int64_t spare = std::max(spare_rows, 0);
  int64_t stride = spare > 0 ? PaddedStride(width) : width;
  if ((int64_t{height} + 2 * spare) * stride > kMaxPixels) spare = 0, stride = width;
  auto b = std::make_unique<Bitmap>();
  b->width = width;
  b->height = height;
  b->mono = mono;
  b->stride = static_cast<size_t>(stride);
  b->storage.resize(static_cast<size_t>((int64_t{height} + 2 * spare) * stride));
  b->origin = static_cast<size_t>(spare) * b->stride;
  b->pending = fill != 0;
  b->pending_colour = fill;
  return b;
}

}  // namespace

std::unique_ptr<Bitmap> NewBitmap(int width, int height, bool mono, uint32_t fill) {
  return MakeBitmap(width, height, mono, 0, fill);
}

// A picture near the size limit goes without spare storage: it still
// scrolls, by moving its pixels each time.
std::unique_ptr<Bitmap> NewScrollableBitmap(int width, int height, int margin_rows, uint32_t fill) {
  return MakeBitmap(width, height, false, margin_rows, fill);
}

uint32_t ToMono(uint32_t rgb) {
  uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return (r * 30 + g * 59 + b * 11) >= 128 * 100 ? 0xFFFFFFu : 0u;
}

uint32_t DevColour(const DC& dc, COLORREF colour) {
  uint32_t rgb;
  if ((colour >> 24) == 0x01) {
    const Palette* pal = dc.palette != nullptr ? dc.palette : StockPalette();
    size_t i = colour & 0xFFFF;
    if (i >= pal->entries.size()) i = 0;
    const PALETTEENTRY& e = pal->entries[i];
    rgb = (uint32_t{e.peRed} << 16) | (uint32_t{e.peGreen} << 8) | e.peBlue;
  } else {
    rgb = RefToRgb(colour & 0xFFFFFF);
  }
  if (dc.surface != nullptr && dc.surface->mono) return ToMono(rgb);
  return rgb;
}

namespace {

template <class T>
T* MakeStock(std::unique_ptr<T> o, WinHandleKind kind) {
  o->stock = true;
  return Register(std::move(o), kind);
}

Pen* NewStockPen(DWORD style, COLORREF colour) {
  auto p = std::make_unique<Pen>();
  p->style = style;
  p->colour = colour;
  return MakeStock(std::move(p), WinHandleKind::kPen);
}

Brush* NewStockBrush(UINT style, COLORREF colour) {
  auto b = std::make_unique<Brush>();
  b->style = style;
  b->colour = colour;
  return MakeStock(std::move(b), WinHandleKind::kBrush);
}

// Dash patterns of the built-in styles for thin pens, in pixels.
std::vector<DWORD> CosmeticDashes(DWORD style) {
  switch (style) {
    case PS_DASH:
      return {18, 6};
    case PS_DOT:
      return {3, 3};
    case PS_DASHDOT:
      return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
      return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE:
      return {1, 1};
    default:
      return {};
  }
}

// Built-in styles of wide geometric pens scale with the width.
std::vector<DWORD> GeometricDashes(DWORD style, DWORD width) {
  DWORD w = std::max<DWORD>(width, 1);
  switch (style) {
    case PS_DASH:
      return {3 * w, w};
    case PS_DOT:
      return {w, w};
    case PS_DASHDOT:
      return {3 * w, w, w, w};
    case PS_DASHDOTDOT:
      return {3 * w, w, w, w, w, w};
    default:
      return {};
  }
}

HPEN PenHandle(std::unique_ptr<Pen> p) {
  Pen* r = Register(std::move(p), WinHandleKind::kPen);
  return reinterpret_cast<HPEN>(ToHandle(r));
}

HBRUSH BrushHandle(std::unique_ptr<Brush> b) {
  Brush* r = Register(std::move(b), WinHandleKind::kBrush);
  return reinterpret_cast<HBRUSH>(ToHandle(r));
}

}  // namespace

Pen* StockPen(int index) {
  // Made together on first use, so that the look-up asks one guard (the
  // null pen is asked for before every fill without an edge).
  static Pen* const pens[3] = {NewStockPen(PS_SOLID, RGB(255, 255, 255)),
                               NewStockPen(PS_SOLID, RGB(0, 0, 0)), NewStockPen(PS_NULL, 0)};
  switch (index) {
    case WHITE_PEN:
      return pens[0];
    case BLACK_PEN:
      return pens[1];
    case NULL_PEN:
      return pens[2];
    default:
      return nullptr;
  }
}

Brush* StockBrush(int index) {
  static Brush* brushes[6] = {
      NewStockBrush(BS_SOLID, RGB(255, 255, 255)), NewStockBrush(BS_SOLID, RGB(192, 192, 192)),
      NewStockBrush(BS_SOLID, RGB(128, 128, 128)), NewStockBrush(BS_SOLID, RGB(64, 64, 64)),
      NewStockBrush(BS_SOLID, RGB(0, 0, 0)),       NewStockBrush(BS_NULL, 0)};
  return (index >= 0 && index < 6) ? brushes[index] : nullptr;
}

Bitmap* StockMonoBitmap() {
  static Bitmap* b = [] {
    auto bm = NewBitmap(1, 1, true);
    return MakeStock(std::move(bm), WinHandleKind::kBitmap);
  }();
  return b;
}

Palette* StockPalette() {
  static Palette* p = [] {
    static const BYTE kSystem[20][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    auto pal = std::make_unique<Palette>();
    for (const auto& c : kSystem) pal->entries.push_back({c[0], c[1], c[2], 0});
    return MakeStock(std::move(pal), WinHandleKind::kPalette);
  }();
  return p;
}

}  // namespace gdi

using namespace gdi;

HGDIOBJ GetStockObject(int index) {
  if (index == DEFAULT_PALETTE) return ToHandle(StockPalette());
  if (Pen* p = StockPen(index)) return ToHandle(p);
  return ToHandle(StockBrush(index));
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  DWORD s = static_cast<DWORD>(style) & PS_STYLE_MASK;
  if (style < 0 || s > PS_INSIDEFRAME) return nullptr;
  auto p = std::make_unique<Pen>();
  p->style = s == PS_INSIDEFRAME ? PS_SOLID : s;
  // Widths beyond what a page can show are capped, as ExtCreatePen refuses them.
  p->width = std::clamp(width, 0, 0x7FFF);
  p->geometric = p->width > 1;
  p->colour = colour;
  // Wide pens of CreatePen are solid.
  if (p->width <= 1) p->dashes = CosmeticDashes(p->style);
  return PenHandle(std::move(p));
}

namespace {

// Makes `p` the pen ExtCreatePen makes of its arguments, its colour too;
// false for arguments it refuses.
bool MakeExtPen(Pen& p, DWORD style, DWORD width, const LOGBRUSH* brush, DWORD dash_count,
                const DWORD* dashes) {
  if (brush == nullptr) return false;
  DWORD s = style & PS_STYLE_MASK;
  DWORD type = style & PS_TYPE_MASK;
  if (s > PS_ALTERNATE || (type != PS_COSMETIC && type != PS_GEOMETRIC)) return false;
  if ((style & PS_ENDCAP_MASK) > PS_ENDCAP_FLAT || (style & PS_JOIN_MASK) > PS_JOIN_MITER) {
    return false;
  }
  if (width > 0x7FFF) return false;
  if (s == PS_USERSTYLE) {
    if (dash_count == 0 || dash_count > 16 || dashes == nullptr) return false;
    uint64_t total = 0;
    for (DWORD i = 0; i < dash_count; ++i) total += dashes[i];
    if (total == 0 || total > 0xFFFFFF) return false;
  } else if (dash_count != 0 || dashes != nullptr) {
    return false;
  }
  if (type == PS_COSMETIC) {
    if (width != 1 || brush->lbStyle != BS_SOLID || s == PS_INSIDEFRAME) return false;
  } else if (s == PS_ALTERNATE) {
    return false;
  }
  p.geometric = type == PS_GEOMETRIC;
  p.style = s == PS_INSIDEFRAME ? PS_SOLID : s;
  if (brush->lbStyle == BS_NULL) p.style = PS_NULL;
  p.width = static_cast<int>(width);
  p.endcap = style & PS_ENDCAP_MASK;
  p.join = style & PS_JOIN_MASK;
  p.colour = brush->lbColor;
  if (s == PS_USERSTYLE) {
    p.dashes.assign(dashes, dashes + dash_count);
  } else if (p.width <= 1) {
    p.dashes = CosmeticDashes(s);
  } else {
    p.dashes = GeometricDashes(s, width);
  }
  return true;
}

}  // namespace

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD dash_count,
                  const DWORD* dashes) {
  auto p = std::make_unique<Pen>();
  if (!MakeExtPen(*p, style, width, brush, dash_count, dashes)) return nullptr;
  return PenHandle(std::move(p));
}

BOOL GdiRecolourPen(HPEN h, DWORD style, DWORD width, const LOGBRUSH* brush, DWORD dash_count,
                    const DWORD* dashes) {
  Pen* p = Get<Pen>(reinterpret_cast<HGDIOBJ>(h), WinHandleKind::kPen);
  if (p == nullptr || p->stock || p->delete_pending || p->selected > 1) return FALSE;
  Pen want;
  if (!MakeExtPen(want, style, width, brush, dash_count, dashes)) return FALSE;
  if (want.geometric != p->geometric || want.style != p->style || want.width != p->width ||
      want.endcap != p->endcap || want.join != p->join || want.dashes != p->dashes)
    return FALSE;
  p->colour = want.colour;
  return TRUE;
}

BOOL GdiRecolourBrush(HBRUSH h, COLORREF colour) {
  Brush* b = Get<Brush>(reinterpret_cast<HGDIOBJ>(h), WinHandleKind::kBrush);
  if (b == nullptr || !Recolourable(*b)) return FALSE;
  b->colour = colour;
  return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto b = std::make_unique<Brush>();
  b->colour = colour;
  return BrushHandle(std::move(b));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto b = std::make_unique<Brush>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->colour = colour;
  return BrushHandle(std::move(b));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  Bitmap* bm = Get<Bitmap>(reinterpret_cast<HGDIOBJ>(bitmap), WinHandleKind::kBitmap);
  if (bm == nullptr) return nullptr;
  auto b = std::make_unique<Brush>();
  b->style = BS_PATTERN;
  b->pattern_width = bm->width;
  b->pattern_height = bm->height;
  b->pattern_mono = bm->mono;
  // The brush keeps its own copy.
  b->pattern.resize(static_cast<size_t>(bm->width) * bm->height);
  for (int y = 0; y < bm->height; ++y)
    std::copy_n(bm->Row(y), bm->width, b->pattern.data() + static_cast<size_t>(y) * bm->width);
  return BrushHandle(std::move(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (lb == nullptr) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(lb->lbColor);
    case BS_NULL: {
      auto b = std::make_unique<Brush>();
      b->style = BS_NULL;
      return BrushHandle(std::move(b));
    }
    case BS_HATCHED:
      return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default:
      return nullptr;
  }
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
  if (planes != 1 || (bits_per_pixel != 1 && bits_per_pixel != 32)) return nullptr;
  auto b = NewBitmap(width, height, bits_per_pixel == 1);
  if (!b) return nullptr;
  if (bits != nullptr) {
    const auto* src = static_cast<const uint8_t*>(bits);
    if (b->mono) {
      // Rows of 1-bit pixels padded to 16 bits, as device bitmaps are.
      size_t row_bytes = ((static_cast<size_t>(width) + 15) / 16) * 2;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          bool set = (src[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
          b->Row(y)[x] = set ? 0xFFFFFFu : 0u;
        }
      }
    } else {
      for (size_t i = 0; i < b->storage.size(); ++i) {  // packed: a new bitmap
        uint32_t v;
        std::memcpy(&v, src + i * 4, 4);
        b->storage[i] = v & 0xFFFFFF;
      }
    }
  }
  Bitmap* r = Register(std::move(b), WinHandleKind::kBitmap);
  return reinterpret_cast<HBITMAP>(ToHandle(r));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  DC* dc = gdi::GetDC(hdc);
  if (dc == nullptr || dc->surface == nullptr) return nullptr;
  // A memory DC's compatible bitmaps have the depth of its selected bitmap.
  return CreateBitmap(width, height, 1, dc->surface->mono ? 1 : 32, nullptr);
}

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (lp == nullptr || lp->palVersion != 0x300 || lp->palNumEntries == 0) return nullptr;
  auto p = std::make_unique<Palette>();
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  Palette* r = Register(std::move(p), WinHandleKind::kPalette);
  return reinterpret_cast<HPALETTE>(ToHandle(r));
}

BOOL ResizePalette(HPALETTE h, UINT entries) {
  Palette* p = Get<Palette>(reinterpret_cast<HGDIOBJ>(h), WinHandleKind::kPalette);
  if (p == nullptr || p->stock || entries == 0 || entries > 1024) return FALSE;
  p->entries.resize(entries, PALETTEENTRY{0, 0, 0, 0});
  return TRUE;
}

UINT GetNearestPaletteIndex(HPALETTE h, COLORREF colour) {
  Palette* p = Get<Palette>(reinterpret_cast<HGDIOBJ>(h), WinHandleKind::kPalette);
  if (p == nullptr) return CLR_INVALID;
  int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  UINT best = 0;
  long best_d = -1;
  for (size_t i = 0; i < p->entries.size(); ++i) {
    const PALETTEENTRY& e = p->entries[i];
    long d = (e.peRed - r) * (e.peRed - r) + (e.peGreen - g) * (e.peGreen - g) +
             (e.peBlue - b) * (e.peBlue - b);
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = static_cast<UINT>(i);
    }
  }
  return best;
}

UINT GetPaletteEntries(HPALETTE h, UINT start, UINT count, PALETTEENTRY* out) {
  Palette* p = Get<Palette>(reinterpret_cast<HGDIOBJ>(h), WinHandleKind::kPalette);
  if (p == nullptr) return 0;
  if (out == nullptr) return static_cast<UINT>(p->entries.size());
  if (start >= p->entries.size()) return 0;
  UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
  std::copy_n(p->entries.begin() + start, n, out);
  return n;
}

UINT SetPaletteEntries(HPALETTE h, UINT start, UINT count, const PALETTEENTRY* entries) {
  Palette* p = Get<Palette>(reinterpret_cast<HGDIOBJ>(h), WinHandleKind::kPalette);
  if (p == nullptr || p->stock || entries == nullptr || start >= p->entries.size()) return 0;
  UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
  std::copy_n(entries, n, p->entries.begin() + start);
  return n;
}

BOOL UnrealizeObject(HGDIOBJ h) {
  WinHandleKind k = WinHandleKindOf(reinterpret_cast<uintptr_t>(h));
  return (k == WinHandleKind::kPalette || k == WinHandleKind::kBrush) ? TRUE : FALSE;
}

BOOL DeleteObject(HGDIOBJ h) {
  uintptr_t word = reinterpret_cast<uintptr_t>(h);
  WinHandleKind k = WinHandleKindOf(word);
  Object* o = nullptr;
  switch (k) {
    case WinHandleKind::kPen:
      o = Get<Pen>(h, k);
      break;
    case WinHandleKind::kBrush:
      o = Get<Brush>(h, k);
      break;
    case WinHandleKind::kBitmap:
      o = Get<Bitmap>(h, k);
      break;
    case WinHandleKind::kRegion:
      o = Get<Region>(h, k);
      break;
    case WinHandleKind::kPalette:
      o = Get<Palette>(h, k);
      break;
    default:
      return FALSE;
  }
  if (o->stock) return TRUE;
  // An object still selected into a DC lives until it is deselected.
  o->delete_pending = true;
  if (o->selected == 0) {
    WinHandleRemove(word);
    delete o;
  }
  return TRUE;
}

int GetObjectA(HGDIOBJ h, int size, void* out) {
  if (Bitmap* b = Get<Bitmap>(h, WinHandleKind::kBitmap)) {
    if (out == nullptr) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmWidth = b->width;
    bm.bmHeight = b->height;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = b->mono ? 1 : 32;
    bm.bmWidthBytes = b->mono ? ((b->width + 15) / 16) * 2 : b->width * 4;
    std::memcpy(out, &bm, sizeof bm);
    return sizeof(BITMAP);
  }
  if (Palette* p = Get<Palette>(h, WinHandleKind::kPalette)) {
    if (out == nullptr || size < 2) return out == nullptr ? 2 : 0;
    WORD n = static_cast<WORD>(p->entries.size());
    std::memcpy(out, &n, 2);
    return 2;
  }
  return 0;
}
