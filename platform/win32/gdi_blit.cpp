// Blits between DCs with ternary raster operations, and transfers of
// device-independent bitmaps at 1, 4, 8, 16, 24 and 32 bits per pixel,
// bottom-up and top-down.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/win32/gdi_internal.h"

using namespace gdi;

namespace {

// ---- Blit core ----------------------------------------------------------------

// The picture of a bitmap, rows packed (stride == width).
std::vector<uint32_t> PackedCopy(const Bitmap& b) {
  std::vector<uint32_t> out(static_cast<size_t>(b.width) * b.height);
  for (int y = 0; y < b.height; ++y)
    std::copy_n(b.Row(y), b.width, out.data() + static_cast<size_t>(y) * b.width);
  return out;
}

struct Source {
  const uint32_t* pixels = nullptr;  // pixel (0, 0)
  int width = 0, height = 0;
  size_t stride = 0;  // pixels from one row to the next
  bool mono = false;
  uint32_t mono0 = 0, mono1 = 0xFFFFFF;  // colours of mono 0 and 1 bits on colour targets
  uint32_t bk = 0xFFFFFF;                // source background: white on mono targets
};

bool UsesSource(uint8_t i) {
  return (((i >> 2) ^ i) & 0x33) != 0;
}
bool UsesPattern(uint8_t i) {
  return (((i >> 4) ^ i) & 0x0F) != 0;
}

uint32_t Combine(uint8_t idx, uint32_t p, uint32_t s, uint32_t d) {
  switch (idx) {
    case 0xCC:
      return s;
    case 0x88:
      return s & d;
    case 0xEE:
      return s | d;
    case 0x66:
      return s ^ d;
    case 0x33:
      return ~s & 0xFFFFFF;
    case 0xF0:
      return p;
    case 0x55:
      return ~d & 0xFFFFFF;
    default:
      return Rop3(idx, p, s, d);
  }
}

// One axis of a stretched blit with its signs taken out: destination
// [d, d + dn) shows source [s, s + sn), mirrored when `flip` (a negative
// extent on either side mirrors).
struct StretchAxis {
  int64_t d, dn, s, sn;
  bool flip = false;
  StretchAxis(int64_t d_, int64_t dn_, int64_t s_, int64_t sn_) : d(d_), dn(dn_), s(s_), sn(sn_) {
    if (dn < 0) d += dn, dn = -dn, flip = !flip;
    if (sn < 0) s += sn, sn = -sn, flip = !flip;
  }
  // The source index destination index v shows: the nearest centre. It runs
  // monotonically with v.
  int64_t Source(int64_t v) const {
    const int64_t u = (2 * (v - d) + 1) * sn / (2 * dn);
    return s + (flip ? sn - 1 - u : u);
  }
  // Calls f(v, Source(v)) for the destination indexes v of [lo, hi) within
  // [d, d + dn), stepping the quotient instead of dividing for each.
  template <class F>
  void Sources(int64_t lo, int64_t hi, F&& f) const {
    lo = std::max(lo, d);
    hi = std::min(hi, d + dn);
    if (lo >= hi) return;
    const int64_t den = 2 * dn, num = (2 * (lo - d) + 1) * sn;
    const int64_t uq = 2 * sn / den, ur = 2 * sn % den;
    int64_t u = num / den, r = num % den;
    for (int64_t v = lo; v < hi; ++v) {
      f(v, s + (flip ? sn - 1 - u : u));
      u += uq;
      r += ur;
      if (r >= den) r -= den, ++u;
    }
  }
  // The source indexes [*a, *b), within [0, size), that the destination
  // indexes [lo, hi) show; false when they show none.
  bool SourceRange(int64_t lo, int64_t hi, int size, int64_t* a, int64_t* b) const {
    lo = std::max(lo, d);
    hi = std::min(hi, d + dn);
    if (lo >= hi) return false;
    const int64_t p = Source(lo), q = Source(hi - 1);
    *a = std::max<int64_t>(std::min(p, q), 0);
    *b = std::min<int64_t>(std::max(p, q) + 1, size);
    return *a < *b;
  }
};

// Source pixels [x0, x1) x [y0, y1) that a stretched blit of source
// (sx, sy, sw, sh) onto destination (x, y, w, h) reads under the DC's clip;
// empty when the clip shows none.
struct Window {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Window SourceWindow(const DC& dest, int64_t x, int64_t y, int64_t w, int64_t h, int64_t sx,
                    int64_t sy, int64_t sw, int64_t sh, int width, int height) {
  Window out;
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return out;
  const StretchAxis ax(x, w, sx, sw), ay(y, h, sy, sh);
  const pixman_box32_t* e =
      pixman_region32_extents(const_cast<pixman_region32_t*>(&dest.effective));
  if (!ax.SourceRange(e->x1, e->x2, width, &out.x0, &out.x1) ||
      !ay.SourceRange(e->y1, e->y2, height, &out.y0, &out.y1))
    return Window{};
  return out;
}

// The source indexes within [a, b) that destination indexes [lo, hi) show
// on one axis, each once, in the order the destination shows them.
void SampledIndexes(const StretchAxis& axis, int64_t lo, int64_t hi, int64_t a, int64_t b,
                    std::vector<int64_t>* out) {
  out->clear();
  axis.Sources(lo, hi, [&](int64_t, int64_t s) {
    if (s >= a && s < b && (out->empty() || out->back() != s)) out->push_back(s);
  });
}

// Copies the source rectangle (sx, sy, sw, sh) onto the destination rectangle
// (x, y, w, h), both in device pixels, scaling by nearest pixel; negative
// extents mirror.
void Blit(DC& dest, int64_t x, int64_t y, int64_t w, int64_t h, const Source* src, int64_t sx,
          int64_t sy, int64_t sw, int64_t sh, uint8_t idx) {
  if (dest.surface == nullptr || w == 0 || h == 0) return;
  const StretchAxis ax(x, w, sx, sw), ay(y, h, sy, sh);
  x = ax.d, w = ax.dn, sx = ax.s, sw = ax.sn;
  y = ay.d, h = ay.dn, sy = ay.s, sh = ay.sn;
  if (src != nullptr && (sw == 0 || sh == 0)) return;
  Bitmap& d = *dest.surface;
  int n = 0;
  pixman_box32_t* boxes = pixman_region32_rectangles(&dest.effective, &n);
  const bool same = src != nullptr && src->pixels == d.Row(0);
  // A plain copy at the same size moves whole rows. Within one surface and
  // one clip box it copies in place, rows ordered so that none is read after
  // it was written (scrolling); otherwise rows come from the snapshot below.
  if (src != nullptr && idx == 0xCC && w == sw && h == sh && !ax.flip && !ay.flip &&
      src->mono == d.mono) {
    std::vector<uint32_t> copy;
    const uint32_t* from = src->pixels;
    size_t from_stride = src->stride;
    if (same && n > 1) {
      copy = PackedCopy(d);
      from = copy.data();
      from_stride = static_cast<size_t>(d.width);
    }
    for (int bi = 0; bi < n; ++bi) {
      // Destination columns and rows whose source lies inside the source.
      int64_t x0 = std::max<int64_t>({x, boxes[bi].x1, x - sx});
      int64_t x1 = std::min<int64_t>({x + w, boxes[bi].x2, x - sx + src->width});
      int64_t y0 = std::max<int64_t>({y, boxes[bi].y1, y - sy});
      int64_t y1 = std::min<int64_t>({y + h, boxes[bi].y2, y - sy + src->height});
      if (x0 >= x1 || y0 >= y1) continue;
      const size_t count = static_cast<size_t>(x1 - x0);
      const bool upward = from == d.Row(0) && y > sy;
      for (int64_t k = 0; k < y1 - y0; ++k) {
        const int64_t dy = upward ? y1 - 1 - k : y0 + k;
        const uint32_t* s = from + (dy - y + sy) * from_stride + (x0 - x + sx);
        std::memmove(d.Row(static_cast<int>(dy)) + x0, s, count * sizeof(uint32_t));
      }
    }
    return;
  }
  // Any other blit within one surface reads from a snapshot.
  std::vector<uint32_t> snapshot;
  const uint32_t* sp = src ? src->pixels : nullptr;
  size_t sp_stride = src ? src->stride : 0;
  if (same) {
    snapshot = PackedCopy(d);
    sp = snapshot.data();
    sp_stride = static_cast<size_t>(d.width);
  }
  Paint pat;
  if (UsesPattern(idx)) pat = BrushPaint(dest, dest.brush);
  // A plain stretched copy (images) needs no per-pixel operation: each row
  // gathers its source row through the column table, and a row that shows
  // the same source row as the one above is a copy of it.
  const bool plain = src != nullptr && idx == 0xCC && src->mono == d.mono;
  // The source row a destination row shows, rounded to the nearest centre;
  // -1 when it lies outside the source.
  auto source_row = [&](int64_t dy) -> int64_t {
    const int64_t syy = ay.Source(dy);
    return syy < 0 || syy >= src->height ? -1 : syy;
  };
  std::vector<int64_t> cols;
  for (int bi = 0; bi < n; ++bi) {
    int64_t x0 = std::max<int64_t>(x, boxes[bi].x1), x1 = std::min<int64_t>(x + w, boxes[bi].x2);
    int64_t y0 = std::max<int64_t>(y, boxes[bi].y1), y1 = std::min<int64_t>(y + h, boxes[bi].y2);
    if (x0 >= x1 || y0 >= y1) continue;
    if (src != nullptr) {
      cols.resize(static_cast<size_t>(x1 - x0));
      ax.Sources(x0, x1, [&](int64_t dx, int64_t c) { cols[dx - x0] = c; });
    }
    if (plain) {
      // Source columns run monotonically, so those inside the source form
      // one run of destination columns [lo, hi).
      size_t lo = 0, hi = cols.size();
      while (lo < hi && (cols[lo] < 0 || cols[lo] >= src->width)) ++lo;
      while (hi > lo && (cols[hi - 1] < 0 || cols[hi - 1] >= src->width)) --hi;
      if (lo == hi) continue;
      const size_t bytes = (hi - lo) * sizeof(uint32_t);
      int64_t last_syy = -1;
      const uint32_t* last_row = nullptr;
      ay.Sources(y0, y1, [&](int64_t dy, int64_t syy) {
        if (syy < 0 || syy >= src->height) return;
        uint32_t* row = d.Row(static_cast<int>(dy)) + x0;
        if (syy == last_syy && last_row != nullptr) {
          // Narrow rows (a vertical strip's) are copied in place: a library
          // call for a few pixels costs more than the copy.
          if (hi - lo <= 32) {
            for (size_t k = lo; k < hi; ++k) row[k] = last_row[k];
          } else {
            std::memcpy(row + lo, last_row + lo, bytes);
          }
        } else {
          const uint32_t* srow = sp + syy * sp_stride;
          for (size_t k = lo; k < hi; ++k) row[k] = srow[cols[k]];
        }
        last_syy = syy;
        last_row = row;
      });
      continue;
    }
    for (int64_t dy = y0; dy < y1; ++dy) {
      uint32_t* row = d.Row(static_cast<int>(dy));
      const uint32_t* srow = nullptr;
      if (src != nullptr) {
        const int64_t syy = source_row(dy);
        if (syy < 0) continue;
        srow = sp + syy * sp_stride;
      }
      for (int64_t dx = x0; dx < x1; ++dx) {
        uint32_t s = 0;
        if (srow != nullptr) {
          int64_t c = cols[dx - x0];
          if (c < 0 || c >= src->width) continue;
          s = srow[c];
          if (src->mono && !d.mono)
            s = s ? src->mono1 : src->mono0;
          else if (!src->mono && d.mono)
            s = (s == src->bk) ? 0xFFFFFF : 0;
        }
        uint32_t p = 0;
        if (!pat.none) {
          p = pat.At(dx, dy);
          if (p & kLeave) p = DevColour(dest, dest.bk_colour);
        }
        row[dx] = Combine(idx, p, s, row[dx]);
      }
    }
  }
}

Source SourceOf(const DC& dest, const DC& src) {
  Source s;
  s.pixels = src.surface->Row(0);
  s.stride = src.surface->stride;
  s.width = src.surface->width;
  s.height = src.surface->height;
  s.mono = src.surface->mono;
  // Mono to colour: 0 bits take the destination's text colour, 1 bits its
  // background colour. Colour to mono: the source's background colour
  // becomes white, everything else black.
  s.mono0 = RefToRgb(dest.text_colour & 0xFFFFFF);
  s.mono1 = RefToRgb(dest.bk_colour & 0xFFFFFF);
  if ((dest.text_colour >> 24) == 1 || (dest.bk_colour >> 24) == 1) {
    s.mono0 = DevColour(dest, dest.text_colour);
    s.mono1 = DevColour(dest, dest.bk_colour);
  }
  s.bk = RefToRgb(src.bk_colour & 0xFFFFFF);
  return s;
}

}  // namespace

namespace gdi {

void ScrollSurface(Bitmap& b, int dx, int dy) {
  if ((dx == 0 && dy == 0) || b.width <= 0 || b.height <= 0) return;
  if (b.pending) b.Settle();
  // Rows follow each other at one stride, so a move of the picture is one
  // shift of all its pixels in the storage, by dx + dy strides: pixel (x, y)
  // then lies where (x - dx, y - dy) lay, and what comes into view lies
  // where pixels (or the rows' padding) lay that went out of view, never
  // over a kept one.
  const int64_t w = b.width, h = b.height, mx = dx, my = dy;
  const int64_t s = static_cast<int64_t>(b.stride);
  const int64_t slack = static_cast<int64_t>(b.storage.size()) - h * s;
  const int64_t origin = static_cast<int64_t>(b.origin);
  const int64_t moved = origin - mx - my * s;
  if (moved >= 0 && moved <= slack) {
    b.origin = static_cast<size_t>(moved);
    return;
  }
  // Out of room: the kept part moves once, to where three quarters of the
  // spare storage lie on the side the picture is moving to (a drag mostly
  // goes on the same way, and may turn back a little).
  const int64_t target = moved < 0 ? slack - slack / 4 : slack / 4;
  const int64_t x0 = std::max<int64_t>(0, mx), x1 = std::min(w, w + mx);
  const int64_t y0 = std::max<int64_t>(0, my), y1 = std::min(h, h + my);
  if (x0 < x1 && y0 < y1) {
    // From the first kept pixel to the last, in storage order: what lies
    // between them is either kept or undefined.
    const int64_t first = y0 * s + x0, last = (y1 - 1) * s + x1;
    uint32_t* base = b.storage.data();
    std::memmove(base + target + first, base + moved + first,
                 static_cast<size_t>(last - first) * sizeof(uint32_t));
  }
  b.origin = static_cast<size_t>(target);
}

}  // namespace gdi

BOOL StretchBlt(HDC hdest, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh,
                DWORD rop) {
  DC* dest = gdi::GetDC(hdest);
  if (dest == nullptr) return FALSE;
  uint8_t idx = static_cast<uint8_t>(rop >> 16);
  if (!UsesSource(idx)) {
    Blit(*dest, int64_t{x} + dest->viewport.x, int64_t{y} + dest->viewport.y, w, h, nullptr, 0, 0,
         0, 0, idx);
    return TRUE;
  }
  DC* src = gdi::GetDC(hsrc);
  if (src == nullptr || src->surface == nullptr) return FALSE;
  Source s = SourceOf(*dest, *src);
  Blit(*dest, int64_t{x} + dest->viewport.x, int64_t{y} + dest->viewport.y, w, h, &s,
       int64_t{sx} + src->viewport.x, int64_t{sy} + src->viewport.y, sw, sh, idx);
  return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  if (w < 0 || h < 0) return FALSE;
  return StretchBlt(dest, x, y, w, h, src, sx, sy, w, h, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop) {
  if (UsesSource(static_cast<uint8_t>(rop >> 16))) return FALSE;
  return StretchBlt(dc, x, y, w, h, nullptr, 0, 0, 0, 0, rop);
}

// ---- Device-independent bitmaps ---------------------------------------------

namespace {

struct DibFormat {
  int width = 0;
  int height = 0;  // rows, always positive
  bool top_down = false;
  int bpp = 0;
  uint64_t row_bytes = 0;
  uint32_t masks[3] = {0, 0, 0};
  int shifts[3] = {0, 0, 0};     // of each mask's lowest bit
  uint64_t maxes[3] = {0, 0, 0};  // each mask's largest value, shifted down
  int colours = 0;  // entries of the colour table
  const uint8_t* table = nullptr;
};

int Shift(uint32_t m) {
  int s = 0;
  while (m && !(m & 1)) {
    m >>= 1;
    ++s;
  }
  return s;
}

uint32_t Reduce(uint32_t c8, uint32_t mask) {
  if (mask == 0) return 0;
  int s = Shift(mask);
  uint64_t max = mask >> s;
  return static_cast<uint32_t>(((c8 * max + 127) / 255) << s);
}

// Reads and checks a DIB header: false for what we cannot or must not read.
bool ParseHeader(const BITMAPINFO* info, DibFormat& f, bool for_output) {
  if (info == nullptr) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024 || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biHeight == INT32_MIN) {
    return false;
  }
  f.width = h.biWidth;
  f.top_down = h.biHeight < 0;
  f.height = f.top_down ? -h.biHeight : h.biHeight;
  f.bpp = h.biBitCount;
  if (f.bpp != 1 && f.bpp != 4 && f.bpp != 8 && f.bpp != 16 && f.bpp != 24 && f.bpp != 32) {
    return false;
  }
  if (int64_t{f.width} * f.height > kMaxPixels) return false;
  f.row_bytes = ((uint64_t(f.width) * f.bpp + 31) / 32) * 4;
  const uint8_t* after = reinterpret_cast<const uint8_t*>(info) + h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    if (f.bpp != 16 && f.bpp != 32) return false;
    const uint8_t* m = h.biSize >= 52 ? reinterpret_cast<const uint8_t*>(info) + 40 : after;
    std::memcpy(f.masks, m, sizeof f.masks);
    f.table = after;
  } else if (h.biCompression == BI_RGB) {
    if (f.bpp == 16) {
      f.masks[0] = 0x7C00;
      f.masks[1] = 0x03E0;
      f.masks[2] = 0x001F;
    } else if (f.bpp >= 24) {
      f.masks[0] = 0xFF0000;
      f.masks[1] = 0x00FF00;
      f.masks[2] = 0x0000FF;
    }
    f.table = after;
  } else {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    f.shifts[i] = Shift(f.masks[i]);
    f.maxes[i] = f.masks[i] >> f.shifts[i];
  }
  if (f.bpp <= 8) {
    int max = 1 << f.bpp;
    f.colours = (h.biClrUsed == 0 || for_output)
                    ? max
                    : static_cast<int>(std::min<DWORD>(h.biClrUsed, max));
  }
  return true;
}

// The colours of a DIB's table as 0x00RRGGBB.
std::vector<uint32_t> TableColours(const DC& dc, const DibFormat& f, UINT usage) {
  std::vector<uint32_t> out;
  for (int i = 0; i < f.colours; ++i) {
    if (usage == DIB_PAL_COLORS) {
      WORD idx;
      std::memcpy(&idx, f.table + 2 * i, 2);
      out.push_back(DevColour(dc, PALETTEINDEX(idx)) & 0xFFFFFF);
    } else {
      const uint8_t* q = f.table + 4 * i;
      out.push_back((uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0]);
    }
  }
  return out;
}

// Pixel x of a row as 0x00RRGGBB.
inline uint32_t DecodePixel(const DibFormat& f, const std::vector<uint32_t>& table,
                            const uint8_t* src, int64_t x) {
  switch (f.bpp) {
    case 1:
    case 4:
    case 8: {
      uint64_t bit = uint64_t(x) * f.bpp;
      uint32_t idx = (src[bit / 8] >> (8 - f.bpp - bit % 8)) & ((1u << f.bpp) - 1);
      return idx < table.size() ? table[idx] : 0;
    }
    case 16:
    case 32: {
      uint32_t raw = 0;
      std::memcpy(&raw, src + uint64_t(x) * (f.bpp / 8), f.bpp / 8);
      uint32_t v = 0;
      for (int i = 0; i < 3; ++i) {
        // Masks may span all 32 bits: the scaling runs in 64 bits so it
        // cannot wrap.
        const uint64_t max = f.maxes[i], c = (raw & f.masks[i]) >> f.shifts[i];
        v = (v << 8) | static_cast<uint32_t>(max == 255 ? c : max == 0 ? 0 : (c * 255 + max / 2) / max);
      }
      return v;
    }
    case 24: {
      const uint8_t* q = src + uint64_t(x) * 3;
      return (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
    }
  }
  return 0;
}

void DecodeRow(const DibFormat& f, const std::vector<uint32_t>& table, const uint8_t* src,
               uint32_t* out, int count) {
  for (int x = 0; x < count; ++x) out[x] = DecodePixel(f, table, src, x);
}

// Colour tables GetDIBits writes for indexed formats: black and white for
// 1 bit, the 16 standard colours for 4 bits, and for 8 bits the DC's own
// palette or, with the default palette, 256 distinct colours (the 16
// standard ones, the rest of a 6x6x6 cube and 32 greys), so that indexes
// read back as they were written.
std::vector<uint32_t> OutputTable(const DC& dc, int bpp) {
  static const uint32_t kVga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                    0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                    0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (bpp == 1) return {0x000000, 0xFFFFFF};
  if (bpp == 4) return std::vector<uint32_t>(kVga, kVga + 16);
  std::vector<uint32_t> t;
  if (dc.palette != nullptr && !dc.palette->stock) {
    for (const PALETTEENTRY& e : dc.palette->entries) {
      if (t.size() == 256) break;
      t.push_back((uint32_t{e.peRed} << 16) | (uint32_t{e.peGreen} << 8) | e.peBlue);
    }
    while (t.size() < 256) t.push_back(0);
    return t;
  }
  t.assign(kVga, kVga + 16);
  for (uint32_t r = 0; r < 6; ++r) {
    for (uint32_t g = 0; g < 6; ++g) {
      for (uint32_t b = 0; b < 6; ++b) {
        bool corner = (r == 0 || r == 5) && (g == 0 || g == 5) && (b == 0 || b == 5);
        if (!corner) t.push_back((r * 51) << 16 | (g * 51) << 8 | (b * 51));
      }
    }
  }
  for (uint32_t i = 0; i < 32; ++i) {
    uint32_t v = 2 + i * 8;
    t.push_back(v << 16 | v << 8 | v);
  }
  return t;
}

struct Nearest {
  const std::vector<uint32_t>& table;
  std::unordered_map<uint32_t, uint32_t> cache;
  uint32_t operator()(uint32_t c) {
    auto it = cache.find(c);
    if (it != cache.end()) return it->second;
    uint32_t best = 0;
    int64_t best_d = -1;
    for (size_t i = 0; i < table.size(); ++i) {
      int dr = int((c >> 16) & 0xFF) - int((table[i] >> 16) & 0xFF);
      int dg = int((c >> 8) & 0xFF) - int((table[i] >> 8) & 0xFF);
      int db = int(c & 0xFF) - int(table[i] & 0xFF);
      int64_t d = int64_t{dr} * dr + int64_t{dg} * dg + int64_t{db} * db;
      if (best_d < 0 || d < best_d) {
        best_d = d;
        best = static_cast<uint32_t>(i);
      }
    }
    cache.emplace(c, best);
    return best;
  }
};

void EncodeRow(const DibFormat& f, Nearest* nearest, const uint32_t* in, uint8_t* dst, int count) {
  std::memset(dst, 0, f.row_bytes);
  for (int x = 0; x < count; ++x) {
    uint32_t v = in[x];
    switch (f.bpp) {
      case 1:
      case 4:
      case 8: {
        uint32_t idx = (*nearest)(v);
        uint64_t bit = uint64_t(x) * f.bpp;
        dst[bit / 8] |= static_cast<uint8_t>(idx << (8 - f.bpp - bit % 8));
        break;
      }
      case 16:
      case 32: {
        uint32_t raw = Reduce((v >> 16) & 0xFF, f.masks[0]) | Reduce((v >> 8) & 0xFF, f.masks[1]) |
                       Reduce(v & 0xFF, f.masks[2]);
        std::memcpy(dst + uint64_t(x) * (f.bpp / 8), &raw, f.bpp / 8);
        break;
      }
      case 24: {
        uint8_t* q = dst + uint64_t(x) * 3;
        q[0] = v & 0xFF;
        q[1] = (v >> 8) & 0xFF;
        q[2] = (v >> 16) & 0xFF;
        break;
      }
    }
  }
}

Bitmap* BitmapOf(HBITMAP h) {
  return Get<Bitmap>(reinterpret_cast<HGDIOBJ>(h), WinHandleKind::kBitmap);
}

}  // namespace

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
  DC* dc = gdi::GetDC(hdc);
  Bitmap* bm = BitmapOf(hbm);
  DibFormat f;
  if (dc == nullptr || bm == nullptr || bits == nullptr || !ParseHeader(info, f, false) ||
      (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
    return 0;
  }
  if (start >= static_cast<UINT>(f.height)) return 0;
  UINT count = std::min<UINT>(lines, static_cast<UINT>(f.height) - start);
  std::vector<uint32_t> table = TableColours(*dc, f, usage);
  std::vector<uint32_t> row(static_cast<size_t>(f.width));
  int cols = std::min(f.width, bm->width);
  const auto* src = static_cast<const uint8_t*>(bits);
  for (UINT j = 0; j < count; ++j) {
    int64_t scan = int64_t{start} + j;
    int64_t y = f.top_down ? scan : f.height - 1 - scan;
    if (y < 0 || y >= bm->height) continue;
    DecodeRow(f, table, src + j * f.row_bytes, row.data(), cols);
    uint32_t* out = bm->Row(static_cast<int>(y));
    for (int x = 0; x < cols; ++x) out[x] = bm->mono ? ToMono(row[x]) : row[x];
  }
  return static_cast<int>(count);
}

int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
  DC* dc = gdi::GetDC(hdc);
  Bitmap* bm = BitmapOf(hbm);
  if (dc == nullptr || bm == nullptr || info == nullptr ||
      info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
      (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
    return 0;
  }
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (bits == nullptr && h.biBitCount == 0) {
    // Header query: the bitmap's own format.
    h.biWidth = bm->width;
    h.biHeight = bm->height;
    h.biPlanes = 1;
    h.biBitCount = bm->mono ? 1 : 32;
    h.biCompression = BI_RGB;
    h.biSizeImage =
        static_cast<DWORD>(((uint64_t(bm->width) * h.biBitCount + 31) / 32) * 4 * bm->height);
    h.biClrUsed = 0;
    return bm->height;
  }
  DibFormat f;
  if (!ParseHeader(info, f, true)) return 0;
  h.biSizeImage = static_cast<DWORD>(std::min<uint64_t>(f.row_bytes * f.height, 0xFFFFFFFFu));
  std::vector<uint32_t> table;
  if (f.bpp <= 8) {
    table = OutputTable(*dc, f.bpp);
    uint8_t* t = reinterpret_cast<uint8_t*>(info) + h.biSize;
    for (size_t i = 0; i < table.size(); ++i) {
      if (usage == DIB_PAL_COLORS) {
        WORD idx = static_cast<WORD>(i);
        std::memcpy(t + 2 * i, &idx, 2);
      } else {
        RGBQUAD q{static_cast<BYTE>(table[i]), static_cast<BYTE>(table[i] >> 8),
                  static_cast<BYTE>(table[i] >> 16), 0};
        std::memcpy(t + 4 * i, &q, 4);
      }
    }
    h.biClrUsed = static_cast<DWORD>(table.size());
  }
  if (bits == nullptr) return bm->height;
  // The caller's buffer holds the rows its header describes, no more.
  UINT rows = static_cast<UINT>(std::min(bm->height, f.height));
  if (start >= rows) return 0;
  UINT count = std::min<UINT>(lines, rows - start);
  Nearest nearest{table, {}};
  std::vector<uint32_t> row(static_cast<size_t>(f.width), 0);
  auto* dst = static_cast<uint8_t*>(bits);
  int cols = std::min(f.width, bm->width);
  for (UINT j = 0; j < count; ++j) {
    int64_t scan = int64_t{start} + j;
    int64_t y = f.top_down ? scan : bm->height - 1 - scan;
    std::copy_n(bm->Row(static_cast<int>(y)), cols, row.data());
    EncodeRow(f, &nearest, row.data(), dst + j * f.row_bytes, f.width);
  }
  return static_cast<int>(count);
}

int StretchDIBits(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  DC* dc = gdi::GetDC(hdc);
  DibFormat f;
  if (dc == nullptr || bits == nullptr || !ParseHeader(info, f, false) ||
      (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
    return 0;
  }
  // A bottom-up DIB's source origin counts from its bottom row.
  const int64_t top = f.top_down ? sy : int64_t{f.height} - sy - sh;
  const int64_t dx = int64_t{x} + dc->viewport.x, dy = int64_t{y} + dc->viewport.y;
  std::vector<uint32_t> table = TableColours(*dc, f, usage);
  const auto* src = static_cast<const uint8_t*>(bits);
  const bool mono = dc->surface && dc->surface->mono;
  // Scratch kept between calls: a large drawing blits its many small cell
  // arrays one after another, each of which would otherwise allocate these
  // afresh. The GDI runs on one thread, and a blit is never started from
  // within another.
  static std::vector<uint32_t> pixels;
  static std::vector<int64_t> cols, rows;
  struct Trim {
    ~Trim() {
      // The scratch of a large picture is not kept.
      if (pixels.capacity() > (size_t{1} << 16)) std::vector<uint32_t>().swap(pixels);
      if (cols.capacity() > 4096) std::vector<int64_t>().swap(cols);
      if (rows.capacity() > 4096) std::vector<int64_t>().swap(rows);
    }
  } trim;
  // Only the part of the DIB that the clipped destination shows is decoded
  // (top-down), box by box of a sparse clip: a strip of a scrolled window
  // shows a sliver of an image. Of that part only the pixels the blit
  // samples are decoded, which under a shrinking stretch are a few of its
  // rows and columns. The blit reads the part as its whole source, the
  // source origin moved by the part's corner.
  ForEachClipPart(*dc, [&] {
    const Window part = SourceWindow(*dc, dx, dy, w, h, sx, top, sw, sh, f.width, f.height);
    if (part.x0 >= part.x1 || part.y0 >= part.y1) return;
    const int64_t pw = part.x1 - part.x0, ph = part.y1 - part.y0;
    const size_t count = static_cast<size_t>(pw * ph);
    if (count > pixels.size()) pixels.resize(count);
#ifndef NDEBUG
    // A read of a pixel left undecoded shows as this colour in tests.
    std::fill_n(pixels.data(), count, 0x00FF00FFu);
#endif
    const pixman_box32_t* e = pixman_region32_extents(&dc->effective);
    SampledIndexes(StretchAxis(dx, w, sx, sw), e->x1, e->x2, part.x0, part.x1, &cols);
    SampledIndexes(StretchAxis(dy, h, top, sh), e->y1, e->y2, part.y0, part.y1, &rows);
    for (const int64_t row : rows) {
      const int64_t j = f.top_down ? row : f.height - 1 - row;
      const uint8_t* in = src + uint64_t(j) * f.row_bytes;
      uint32_t* out = pixels.data() + static_cast<size_t>((row - part.y0) * pw);
      for (const int64_t c : cols) {
        const uint32_t v = DecodePixel(f, table, in, c);
        out[c - part.x0] = mono ? ToMono(v) : v;
      }
    }
    Source s;
    s.pixels = pixels.data();
    s.stride = static_cast<size_t>(pw);
    s.width = static_cast<int>(pw);
    s.height = static_cast<int>(ph);
    Blit(*dc, dx, dy, w, h, &s, int64_t{sx} - part.x0, top - part.y0, sw, sh,
         static_cast<uint8_t>(rop >> 16));
  });
  return sh < 0 ? -sh : sh;
}
