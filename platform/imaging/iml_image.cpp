// Handle table, packed-bitmap layout and the bitmap operations of the imaging
// layer that need no outside library: crop, row flip, bitonal inversion and
// preparation, quarter turns, promotion and reduction to one bit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <queue>

#include "platform/imaging/iml_internal.h"

namespace iml {
namespace {

struct State {
  // Owning pointers keep a Pic at a fixed address while the vector grows, so a pointer from Lookup
  // survives later additions. It ends when that handle is freed.
  std::vector<std::unique_ptr<Pic>> slots;  // handle = index + 1
  // Indices of the empty slots, lowest on top: a new picture takes the lowest
  // free handle without a scan of the whole table.
  std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> free_slots;
  Limits limits;
  // The pending fields hold one decode window, set by IML_SetDecodeOffset and used up by
  // ReadFileBytes.
  std::string pending_path;
  int64_t pending_offset = 0;
  int64_t pending_length = 0;
  bool pending = false;
  int display_dither = 0;
  int dither_mode = 0;
  int alias_mode = 0;
  int alias_quality = 100;
};

// The record is built on first use, so it is ready even for a call made during static
// initialisation elsewhere. Nothing here locks it, so calls that touch it must not overlap across
// threads.
State& S() {
  static State state;
  return state;
}

}  // namespace

// Returns a copy, so preferences changed later do not affect a drawing already under way with
// these values.
DrawPrefs CurrentDrawPrefs() {
  const State& s = S();
  return DrawPrefs{s.display_dither, s.dither_mode, s.alias_mode, s.alias_quality};
}

int64_t Pic::Stride() const {
  return IML_RowBytes(Width(), Bpp());
}

uint8_t* Pic::Row(int y) {
  return IML_RowAddress(Header(), y);
}

// The cast only reaches the shared address calculation, which writes nothing; the result is const
// again.
const uint8_t* Pic::Row(int y) const {
  return const_cast<Pic*>(this)->Row(y);
}

const Limits& CurrentLimits() {
  return S().limits;
}

// Builds a zeroed bitmap in one block: header, held palette entries, then rows. Zeroing matters to
// callers: unset palette entries are black, row padding is clear and 1-bit pixels start at index
// 0. From `like` come the resolution and transparent colour but not the palette, which callers
// copy themselves. A refused size leaves `out` untouched.
int MakePic(int width, int height, int bpp, Pic& out, const Pic* like, int held) {
  if (int rc = IML_CheckSize(width, height, bpp)) return rc;
  const int64_t image = IML_ImageBytes(width, height, bpp);
  const int full = IML_PaletteEntries(bpp);
  // Zero, negative or too large a count means a full palette. Above 8 bits `full` is 0, so `held`
  // becomes 0 as well.
  if (held <= 0 || held >= full) held = full;
  const int64_t total = int64_t{sizeof(IML_BitmapInfoHeader)} + 4 * int64_t{held} + image;
  try {
    out.block.assign(static_cast<size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    return IML_ERR_MEMORY;
  }
  IML_BitmapInfoHeader* h = out.Header();
  h->Size = sizeof(IML_BitmapInfoHeader);
  h->Width = width;
  h->Height = height;
  h->Planes = 1;
  h->BitCount = static_cast<uint16_t>(bpp);
  h->SizeImage = static_cast<uint32_t>(image);
  // ClrUsed is set only for a shortened palette, because IML_PaletteHeld reads 0 as full. Row
  // addresses depend on this count, so it must agree with the space reserved above.
  h->ClrUsed = held < full ? static_cast<uint32_t>(held) : 0;
  if (like) {
    h->XPelsPerMeter = like->Header()->XPelsPerMeter;
    h->YPelsPerMeter = like->Header()->YPelsPerMeter;
    out.transparent = like->transparent;
  }
  return 0;
}

// Reads the raw value of pixel x: a palette index up to 8 bits, a packed colour above. It does no
// range check, so x must lie within the width and `row` must come from a picture of p's depth.
uint32_t GetValue(const Pic& p, const uint8_t* row, int x) {
  switch (p.Bpp()) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      // An even x is the high half of the byte: x = 4 and x = 5 share byte 2, high half first.
      return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8:
      return row[x];
    case 16:
      return row[2 * x] | (row[2 * x + 1] << 8);
    case 24:
      return row[3 * x] | (row[3 * x + 1] << 8) | (uint32_t{row[3 * x + 2]} << 16);
    default:
      return row[4 * x] | (row[4 * x + 1] << 8) | (uint32_t{row[4 * x + 2]} << 16) |
             (uint32_t{row[4 * x + 3]} << 24);
  }
}

// The counterpart of GetValue, with the same bit and byte order. At 1 and 4 bits it rewrites only
// the pixel's own bits, so neighbours in the same byte survive; excess high bits of v are dropped.
void SetValue(const Pic& p, uint8_t* row, int x, uint32_t v) {
  switch (p.Bpp()) {
    case 1: {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = (v & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
    case 4:
      row[x >> 1] = (x & 1) ? ((row[x >> 1] & 0xF0) | (v & 0x0F))
                            : ((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
      break;
    case 8:
      row[x] = static_cast<uint8_t>(v);
      break;
    case 16:
      row[2 * x] = static_cast<uint8_t>(v);
      row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      break;
    case 24:
      for (int i = 0; i < 3; ++i) row[3 * x + i] = static_cast<uint8_t>(v >> (8 * i));
      break;
    default:
      for (int i = 0; i < 4; ++i) row[4 * x + i] = static_cast<uint8_t>(v >> (8 * i));
      break;
  }
}

// Gives the colour of a pixel at any depth the layer holds. The conversions to 24 and 1 bit and
// ToBGR rely on it, so they need no cases of their own per depth.
void GetBGR(const Pic& p, const uint8_t* row, int x, uint8_t bgr[3]) {
  const uint32_t v = GetValue(p, row, x);
  if (p.Bpp() <= 8) {
    // A shortened palette may not cover an index found in the rows; such a pixel is black, and
    // nothing past the palette is read.
    if (v < static_cast<uint32_t>(p.PaletteHeld()))
      std::memcpy(bgr, p.Palette() + 4 * v, 3);
    else
      std::memset(bgr, 0, 3);
  } else if (p.Bpp() == 16) {
    // 5-5-5: bits 14-10 red, 9-5 green, 4-0 blue; scaled to 8 bits.
    const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    // Repeating the top bits in the low ones makes the range end at full brightness: 31 becomes
    // 248 | 7 = 255, where a plain shift would stop at 248.
    bgr[0] = static_cast<uint8_t>((b << 3) | (b >> 2));
    bgr[1] = static_cast<uint8_t>((g << 3) | (g >> 2));
    bgr[2] = static_cast<uint8_t>((r << 3) | (r >> 2));
  } else {
    bgr[0] = static_cast<uint8_t>(v);
    bgr[1] = static_cast<uint8_t>(v >> 8);
    bgr[2] = static_cast<uint8_t>(v >> 16);
  }
}

// Pixels per metre are whole numbers, so common resolutions come back slightly off: 2835 gives
// 72.009, which snaps to 72. A value 0.05 or more from a whole number is returned as it is.
double DotsPerInch(int32_t ppm) {
  const double dpi = ppm * 0.0254;
  const double whole = std::round(dpi);
  return std::fabs(dpi - whole) < 0.05 ? whole : dpi;
}

int Luminance(const uint8_t bgr[3]) {
  // The weights add up to 1000, so white gives exactly 255 and the result stays in 0 to 255.
  // Division truncates: pure red gives 76.
  return (299 * bgr[2] + 587 * bgr[1] + 114 * bgr[0]) / 1000;
}

// Unlike the held bitmap, the result runs top-down with no padding, so row y starts at y * w * 3.
// A failed allocation leaves here as std::bad_alloc, not as an error code.
std::vector<uint8_t> ToBGR(const Pic& p) {
  const int w = p.Width(), h = p.Height();
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = p.Row(y);
    uint8_t* o = out.data() + static_cast<size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) GetBGR(p, row, x, o + 3 * x);
  }
  return out;
}

// Finds a picture as it is held, perhaps with a shortened palette. Null means a handle out of
// range or an emptied slot. Code that copies a full palette must use Lookup instead.
Pic* LookupHeld(int handle) {
  State& s = S();
  if (handle <= 0 || static_cast<size_t>(handle) > s.slots.size()) return nullptr;
  return s.slots[handle - 1].get();
}

// Like LookupHeld, but first widens a shortened palette to the full count, so operations can index
// or copy all its entries. The Pic stays at its address while its block is replaced, so header and
// row pointers taken earlier become invalid. Null also results when the full copy cannot be made.
Pic* Lookup(int handle) {
  Pic* p = LookupHeld(handle);
  if (!p || p->Bpp() > 8 || p->PaletteHeld() == IML_PaletteEntries(p->Bpp())) return p;
  Pic full;
  if (MakePic(p->Width(), p->Height(), p->Bpp(), full, p) != 0) return nullptr;
  // The added entries stay zero, which is the black that GetBGR already gave for indices past the
  // held ones, so no pixel changes colour.
  std::memcpy(full.Palette(), p->Palette(), 4 * static_cast<size_t>(p->PaletteHeld()));
  const size_t stride = static_cast<size_t>(p->Stride());
  for (int y = 0; y < p->Height(); ++y) std::memcpy(full.Row(y), p->Row(y), stride);
  *p = std::move(full);
  return p;
}

// Takes over the picture and returns its handle, or a negative error. Handles start at 1, so 0 is
// never valid, and a freed handle number can come back for another picture.
int AddPic(Pic&& pic) {
  State& s = S();
  try {
    // Allocated before a slot is taken, so a failure here leaves the free list as it was.
    auto owned = std::make_unique<Pic>(std::move(pic));
    if (!s.free_slots.empty()) {
      const size_t i = s.free_slots.top();
      s.free_slots.pop();
      s.slots[i] = std::move(owned);
      return static_cast<int>(i + 1);
    }
    // The cap keeps index + 1 a positive int, which cannot be confused with an error code.
    if (s.slots.size() >= 0x7FFFFFF) return IML_ERR_MEMORY;
    s.slots.push_back(std::move(owned));
    return static_cast<int>(s.slots.size());
  } catch (const std::bad_alloc&) {
    return IML_ERR_MEMORY;
  }
}

// Puts a new bitmap under an existing handle, keeping the transparent colour. The handle must be
// live, since the lookup result is used unchecked. The old block goes away, so row pointers into
// it must no longer be used.
void ReplacePic(int handle, Pic&& pic) {
  Pic* old = LookupHeld(handle);
  pic.transparent = old->transparent;
  *old = std::move(pic);
}

// Reads a file, or the window set for it, into `out`. The contents of `out` count only when 0 is
// returned.
int ReadFileBytes(const char* path, std::vector<uint8_t>& out, bool use_pending_offset) {
  State& s = S();
  int64_t offset = 0, length = 0;
  // The path must match the stored one character for character; another spelling of the same file
  // reads from the start.
  if (use_pending_offset && s.pending && s.pending_path == path) {
    offset = s.pending_offset;
    length = s.pending_length;
  }
  // Cleared even when the path did not match or the open below fails, so a window never reaches a
  // later decode.
  if (use_pending_offset) s.pending = false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return IML_ERR_IO;
  int rc = 0;
  int64_t size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = ftello(f);
  // An offset equal to the size passes and yields an empty buffer with success.
  if (size < 0 || offset > size) {
    rc = IML_ERR_IO;
  } else {
    int64_t want = size - offset;
    // The window is clipped to the file: 1000 bytes with offset 600 and length 500 give 400. The
    // limit below therefore applies to the part read, not to the whole file.
    if (length > 0 && length < want) want = length;
    if (want > s.limits.max_file_bytes) {
      rc = IML_ERR_LIMIT;
    } else {
      try {
        out.resize(static_cast<size_t>(want));
      } catch (const std::bad_alloc&) {
        rc = IML_ERR_MEMORY;
      }
      if (rc == 0 && (fseeko(f, offset, SEEK_SET) != 0 ||
                      std::fread(out.data(), 1, out.size(), f) != out.size()))
        rc = IML_ERR_IO;
    }
  }
  std::fclose(f);
  return rc;
}

// Converts to 1 bit by threshold, ordered dither or error diffusion. The result is built apart and
// moved into `p` at the end, so an error code leaves the picture unchanged.
int ReduceTo1(Pic& p, int method) {
  if (p.Bpp() == 1) return 0;
  Pic out;
  int rc = MakePic(p.Width(), p.Height(), 1, out, &p);
  if (rc) return rc;
  uint8_t* pal = out.Palette();
  // Index 1 needs no write, because MakePic zeroed the palette.
  std::memset(pal, 255, 3);  // index 0 white, index 1 black
  const int w = p.Width(), h = p.Height();
  // Error-diffusion carries two rows of errors (current and next).
  std::vector<int> err(method != 0 && method != 1 ? 2 * (static_cast<size_t>(w) + 2) : 0, 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = p.Row(y);
    uint8_t* dst = out.Row(y);
    // The two error rows swap roles by the parity of y. Each has a spare entry at both ends, so
    // the writes to x - 1 and x + 1 need no edge tests.
    int* cur = err.empty() ? nullptr : err.data() + (y & 1) * (w + 2) + 1;
    int* next = err.empty() ? nullptr : err.data() + ((y + 1) & 1) * (w + 2) + 1;
    // This row still holds the errors of the line before the current one and must be cleared
    // before new ones are added.
    if (next) std::fill(next - 1, next + w + 1, 0);
    for (int x = 0; x < w; ++x) {
      uint8_t bgr[3];
      GetBGR(p, src, x, bgr);
      const int lum = Luminance(bgr);
      bool black;
      if (method == 0) {
        black = lum < 128;
      } else if (method == 1) {
        static const uint8_t kBayer4[4][4] = {
            {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        // Equals lum < (2k + 1) * 8 for matrix entry k, so thresholds run from 8 to 248. Grey 128
        // turns black where k is 8 or more, half of the 16 cells; 0 is black and 255 white in all
        // of them.
        black = lum * 16 < (kBayer4[y & 3][x & 3] * 2 + 1) * 128;
      } else {
        const int v = lum + cur[x];
        black = v < 128;
        // The error is what the chosen output failed to show. Value 100 becomes black with error
        // 100, spread as 43 right, 18 below left, 31 below and 6 below right; truncation loses the
        // other 2.
        const int e = v - (black ? 0 : 255);
        cur[x + 1] += e * 7 / 16;
        next[x - 1] += e * 3 / 16;
        next[x] += e * 5 / 16;
        next[x + 1] += e / 16;
      }
      // Only black is written, since the zeroed rows already mean white.
      if (black) SetValue(out, dst, x, 1);
    }
  }
  out.transparent = p.transparent;
  p = std::move(out);
  return 0;
}

// Converts any other depth to 24 bits through GetBGR, which drops the fourth byte of 32-bit
// pixels. `p` is replaced only once all rows are done.
int PromoteTo24(Pic& p) {
  if (p.Bpp() == 24) return 0;
  Pic out;
  int rc = MakePic(p.Width(), p.Height(), 24, out, &p);
  if (rc) return rc;
  for (int y = 0; y < p.Height(); ++y) {
    const uint8_t* src = p.Row(y);
    uint8_t* dst = out.Row(y);
    for (int x = 0; x < p.Width(); ++x) GetBGR(p, src, x, dst + 3 * x);
  }
  p = std::move(out);
  return 0;
}

}  // namespace iml

using iml::Lookup;
using iml::MakePic;
using iml::Pic;

// A value of zero or less leaves that limit as it is. Pictures already held stay, but an operation
// that builds a new bitmap through MakePic is checked against the new limits.
void IML_SetLimits(int32_t max_width, int32_t max_height, int64_t max_pixels,
                   int64_t max_file_bytes) {
  iml::Limits& lim = iml::S().limits;
  if (max_width > 0) lim.max_width = max_width;
  if (max_height > 0) lim.max_height = max_height;
  if (max_pixels > 0) lim.max_pixels = max_pixels;
  if (max_file_bytes > 0) lim.max_file_bytes = max_file_bytes;
}

// The order of the tests decides the code returned: a bad size first, then an unknown depth, then
// the limits.
int IML_CheckSize(int32_t width, int32_t height, int bpp) {
  const iml::Limits& lim = iml::S().limits;
  if (width <= 0 || height <= 0) return IML_ERR_ARGUMENT;
  if (IML_ImageBytes(width, height, bpp) < 0) return IML_ERR_UNSUPPORTED;
  // Widened because 50000 x 50000 is 2.5 billion, more than an int holds.
  if (width > lim.max_width || height > lim.max_height || int64_t{width} * height > lim.max_pixels)
    return IML_ERR_LIMIT;
  return 0;
}

int64_t IML_RowBytes(int32_t width, int bpp) {
  if (width <= 0) return -1;
  switch (bpp) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return -1;
  }
  // Rounds up to whole bytes, then to a multiple of 4. Ten 1-bit pixels need 2 bytes and take 4;
  // five 24-bit pixels need 15 and take 16.
  const int64_t bytes = (int64_t{width} * bpp + 7) / 8;
  return (bytes + 3) & ~int64_t{3};
}

int IML_PaletteEntries(int bpp) {
  return bpp == 1 ? 2 : bpp == 4 ? 16 : bpp == 8 ? 256 : 0;
}

int IML_PaletteHeld(const IML_BitmapInfoHeader* header) {
  // For 8 bits, ClrUsed 10 gives 10, while 0 and 300 both give 256. Depths above 8 give 0 whatever
  // ClrUsed says.
  const int full = IML_PaletteEntries(header->BitCount);
  return header->ClrUsed > 0 && header->ClrUsed < static_cast<uint32_t>(full)
             ? static_cast<int>(header->ClrUsed)
             : full;
}

// Rows are stored bottom first, so row 0 is the last: with height 3 it lies two strides past the
// palette. Height must be positive and y within it; neither is checked.
uint8_t* IML_RowAddress(IML_BitmapInfoHeader* header, int y) {
  return reinterpret_cast<uint8_t*>(header) + header->Size + 4 * IML_PaletteHeld(header) +
         (header->Height - 1 - int64_t{y}) * IML_RowBytes(header->Width, header->BitCount);
}

void IML_SwapRedBlue(uint8_t* pixels, int64_t count) {
  for (int64_t i = 0; i < count; ++i) std::swap(pixels[3 * i], pixels[3 * i + 2]);
}

int64_t IML_ImageBytes(int32_t width, int32_t height, int bpp) {
  const int64_t row = IML_RowBytes(width, bpp);
  if (row < 0 || height <= 0) return -1;
  return row * height;
}

// Copies a caller's packed bitmap into the layer's own form, which is bottom-up with a 40-byte
// header. No length is passed, so the memory must really hold the palette and rows that its header
// describes.
int IML_CreateFromDIB(const void* packed_bitmap) {
  if (!packed_bitmap) return IML_ERR_ARGUMENT;
  IML_BitmapInfoHeader h;
  std::memcpy(&h, packed_bitmap, sizeof h);
  // A larger header is accepted; its extra fields are skipped by starting the palette at h.Size.
  if (h.Size < sizeof h || h.Planes != 1 || h.Compression != 0 || h.Height == 0)
    return IML_ERR_UNSUPPORTED;
  const bool top_down = h.Height < 0;
  // This value has no positive int counterpart, so it must be turned away before the negation
  // below.
  if (h.Height == INT32_MIN) return IML_ERR_LIMIT;
  const int height = top_down ? -h.Height : h.Height;
  Pic p;
  int rc = MakePic(h.Width, height, h.BitCount, p);
  if (rc) return rc;
  const uint8_t* src = static_cast<const uint8_t*>(packed_bitmap) + h.Size;
  // The new picture has a full palette, so entries the source does not give stay black.
  const int given = IML_PaletteHeld(&h);
  std::memcpy(p.Palette(), src, 4 * static_cast<size_t>(given));
  src += 4 * given;
  const int64_t stride = p.Stride();
  for (int i = 0; i < height; ++i) {
    // Stored row i is the bottom row first unless the bitmap is top-down.
    const int y = top_down ? i : height - 1 - i;
    std::memcpy(p.Row(y), src + i * stride, static_cast<size_t>(stride));
  }
  p.Header()->XPelsPerMeter = h.XPelsPerMeter;
  p.Header()->YPelsPerMeter = h.YPelsPerMeter;
  return iml::AddPic(std::move(p));
}

int IML_CreateFromRows(int32_t width, int32_t height, int bpp, const uint8_t* rows,
                       int64_t row_bytes, const uint8_t* palette, int palette_entries) {
  if (!rows || (bpp != 8 && bpp != 24) || width <= 0 || height <= 0 ||
      row_bytes < int64_t{width} * (bpp / 8) ||
      (bpp == 8 && (!palette || palette_entries < 1 || palette_entries > 256)))
    return IML_ERR_ARGUMENT;
  // The palette up to the highest index used; the indices past the given
  // entries read black from the palette's end.
  int held = 0;
  // Finds how much of the palette the rows use. With 256 entries and highest index 9, 10 are held.
  // The scan stops once the last given entry is needed, as no larger index can change the result.
  if (bpp == 8) {
    int highest = 0;
    for (int y = 0; y < height && highest < palette_entries - 1; ++y) {
      const uint8_t* in = rows + y * row_bytes;
      highest = std::max<int>(highest, *std::max_element(in, in + width));
    }
    held = std::min(highest + 1, palette_entries);
  }
  Pic p;
  int rc = MakePic(width, height, bpp, p, nullptr, held);
  if (rc) return rc;
  if (bpp == 8) std::memcpy(p.Palette(), palette, 4 * static_cast<size_t>(held));
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = rows + y * row_bytes;
    uint8_t* out = p.Row(y);
    if (bpp == 8) {
      std::memcpy(out, in, static_cast<size_t>(width));
    } else {
      for (int x = 0; x < width; ++x) {
        // The input is red first, while the held rows are blue first.
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
      }
    }
  }
  return iml::AddPic(std::move(p));
}

// Empties the slot and lists its index for reuse. Freeing the same handle again finds an empty
// slot and fails, so an index is not listed twice.
int IML_Free(int handle) {
  Pic* p = iml::LookupHeld(handle);
  if (!p) return IML_ERR_ARGUMENT;
  iml::State& s = iml::S();
  s.slots[handle - 1].reset();
  try {
    s.free_slots.push(static_cast<size_t>(handle - 1));
  } catch (const std::bad_alloc&) {
    // The slot stays empty but unlisted: only its reuse is lost.
  }
  return 0;
}

int IML_Clone(int handle) {
  Pic* p = iml::LookupHeld(handle);
  if (!p) return IML_ERR_ARGUMENT;
  try {
    // The copy has its own block and keeps a shortened palette as it is. The copying can throw,
    // hence the surrounding try.
    Pic copy = *p;
    return iml::AddPic(std::move(copy));
  } catch (const std::bad_alloc&) {
    return IML_ERR_MEMORY;
  }
}

// Returns a pointer into the picture's own memory, not a copy. It becomes invalid when the handle
// is freed or an operation replaces the block, which Lookup itself does to a shortened palette.
IML_BitmapInfoHeader* IML_GetHeader(int handle, int* width, int* height, int* bpp) {
  Pic* p = iml::LookupHeld(handle);
  if (!p) return nullptr;
  if (width) *width = p->Width();
  if (height) *height = p->Height();
  if (bpp) *bpp = p->Bpp();
  return p->Header();
}

int IML_GetExtent(int handle, int* x, int* y, int* width, int* height) {
  Pic* p = iml::LookupHeld(handle);
  if (!p) return IML_ERR_ARGUMENT;
  if (x) *x = 0;
  if (y) *y = 0;
  if (width) *width = p->Width();
  if (height) *height = p->Height();
  return 0;
}

int IML_GetBitsPerPixel(int handle) {
  Pic* p = iml::LookupHeld(handle);
  return p ? p->Bpp() : IML_ERR_ARGUMENT;
}

// Only one window is kept: a second call replaces the first, even for another path. The file is
// not looked at here.
int IML_SetDecodeOffset(const char* path, int64_t offset, int64_t length) {
  if (!path || offset < 0 || length < 0) return IML_ERR_ARGUMENT;
  auto& s = iml::S();
  s.pending_path = path;
  s.pending_offset = offset;
  s.pending_length = length;
  s.pending = true;
  return 0;
}

// Cuts the rectangle to the picture and fails only when nothing is left. In a picture 100 wide, x
// = -5 with width 20 gives columns 0 to 14, so the result can be smaller than asked.
int IML_Crop(int handle, int x, int y, int width, int height) {
  Pic* p = Lookup(handle);
  if (!p) return IML_ERR_ARGUMENT;
  const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  // Summed in 64 bits, since x + width may exceed an int.
  const int64_t x1 = std::min<int64_t>(int64_t{x} + width, p->Width());
  const int64_t y1 = std::min<int64_t>(int64_t{y} + height, p->Height());
  if (width <= 0 || height <= 0 || x1 <= x0 || y1 <= y0) return IML_ERR_ARGUMENT;
  Pic out;
  int rc = MakePic(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), p->Bpp(), out, p);
  if (rc) return rc;
  // Copying the full count is right because Lookup has completed the palette; above 8 bits the
  // count is 0.
  std::memcpy(out.Palette(), p->Palette(), 4 * IML_PaletteEntries(p->Bpp()));
  for (int64_t yy = y0; yy < y1; ++yy) {
    const uint8_t* src = p->Row(static_cast<int>(yy));
    uint8_t* dst = out.Row(static_cast<int>(yy - y0));
    // Pixels are moved singly because at 1 or 4 bits the left edge may fall inside a byte.
    for (int64_t xx = x0; xx < x1; ++xx)
      iml::SetValue(out, dst, static_cast<int>(xx - x0),
                    iml::GetValue(*p, src, static_cast<int>(xx)));
  }
  iml::ReplacePic(handle, std::move(out));
  return 0;
}

int IML_FlipRows(int handle) {
  Pic* p = Lookup(handle);
  if (!p) return IML_ERR_ARGUMENT;
  const size_t stride = static_cast<size_t>(p->Stride());
  // Swaps whole rows in place from both ends, padding included; the middle row of an odd height
  // stays put.
  for (int top = 0, bottom = p->Height() - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(p->Row(top), p->Row(top) + stride, p->Row(bottom));
  return 0;
}

// Flips the bits and leaves the palette alone, so the two colours trade places. Padding bits flip
// too, so they cannot be counted on to be zero afterwards.
int IML_InvertBitonal(int handle) {
  Pic* p = Lookup(handle);
  if (!p) return IML_ERR_ARGUMENT;
  if (p->Bpp() != 1) return IML_ERR_UNSUPPORTED;
  const size_t stride = static_cast<size_t>(p->Stride());
  for (int y = 0; y < p->Height(); ++y) {
    uint8_t* row = p->Row(y);
    for (size_t i = 0; i < stride; ++i) row[i] = static_cast<uint8_t>(~row[i]);
  }
  return 0;
}

// A 1-bit picture is kept with its lighter colour at index 0 and its darker
// colour at index 1, so that a set bit is the dark (ink) pixel everywhere in
// the system. Preparation reorders palette and bits when they come the other
// way round; nothing needs undoing before a rotation.
int IML_PrepareBitonal(int handle) {
  Pic* p = Lookup(handle);
  if (!p) return IML_ERR_ARGUMENT;
  if (p->Bpp() != 1) return 0;
  uint8_t* pal = p->Palette();
  // Equal brightness counts as already in order, so a second call changes nothing.
  if (iml::Luminance(pal) >= iml::Luminance(pal + 4)) return 0;
  uint8_t tmp[4];
  std::memcpy(tmp, pal, 4);
  std::memcpy(pal, pal + 4, 4);
  std::memcpy(pal + 4, tmp, 4);
  // Swapping the palette and flipping the bits cancel out: a pixel with bit 0 now has bit 1, and
  // its colour has moved to index 1. Doing only one of the two would show a negative.
  return IML_InvertBitonal(handle);
}

int IML_UnprepareBitonal(int handle) {
  return Lookup(handle) ? 0 : IML_ERR_ARGUMENT;
}

// Indices keep their values and the old palette fills the first entries, so colours do not change;
// the remaining entries up to 256 stay black.
int IML_PromoteTo8(int handle) {
  Pic* p = Lookup(handle);
  if (!p) return IML_ERR_ARGUMENT;
  if (p->Bpp() == 8) return 0;
  if (p->Bpp() > 8) return IML_ERR_UNSUPPORTED;
  Pic out;
  int rc = MakePic(p->Width(), p->Height(), 8, out, p);
  if (rc) return rc;
  std::memcpy(out.Palette(), p->Palette(), 4 * IML_PaletteEntries(p->Bpp()));
  for (int y = 0; y < p->Height(); ++y) {
    const uint8_t* src = p->Row(y);
    uint8_t* dst = out.Row(y);
    for (int x = 0; x < p->Width(); ++x) dst[x] = static_cast<uint8_t>(iml::GetValue(*p, src, x));
  }
  iml::ReplacePic(handle, std::move(out));
  return 0;
}

int IML_PromoteTo24(int handle) {
  Pic* p = Lookup(handle);
  return p ? iml::PromoteTo24(*p) : IML_ERR_ARGUMENT;
}

// 32-bit pictures become 24-bit ones: the fourth byte carries nothing the
// system draws, and every later operation knows 24 bits.
int IML_Prepare32(int handle) {
  Pic* p = Lookup(handle);
  if (!p) return IML_ERR_ARGUMENT;
  return p->Bpp() == 32 ? iml::PromoteTo24(*p) : 0;
}

int IML_ReduceTo1(int handle, int method) {
  Pic* p = Lookup(handle);
  return p ? iml::ReduceTo1(*p, method) : IML_ERR_ARGUMENT;
}

namespace {

// Quarter turns clockwise (1, 2 or 3) by pixel copying.
int RotateQuarter(int handle, int quarters) {
  Pic* p = Lookup(handle);
  const int w = p->Width(), h = p->Height();
  const bool swap = quarters != 2;
  Pic out;
  int rc = MakePic(swap ? h : w, swap ? w : h, p->Bpp(), out, p);
  if (rc) return rc;
  std::memcpy(out.Palette(), p->Palette(), 4 * IML_PaletteEntries(p->Bpp()));
  // The axes trade places, so horizontal and vertical resolution must follow to keep the
  // proportions.
  if (swap) std::swap(out.Header()->XPelsPerMeter, out.Header()->YPelsPerMeter);
  const int ow = out.Width(), oh = out.Height();
  for (int y = 0; y < oh; ++y) {
    uint8_t* dst = out.Row(y);
    for (int x = 0; x < ow; ++x) {
      int sx, sy;
      if (quarters == 1) {
        // In a picture 4 wide and 3 high, output (0, 0) comes from source (0, 2): the bottom left
        // corner moves to the top left, a clockwise turn.
        sx = y;
        sy = h - 1 - x;
      } else if (quarters == 2) {
        sx = w - 1 - x;
        sy = h - 1 - y;
      } else {
        // Here output (0, 0) of the same picture comes from source (3, 0), so the top right corner
        // moves to the top left.
        sx = w - 1 - y;
        sy = x;
      }
      iml::SetValue(out, dst, x, iml::GetValue(*p, p->Row(sy), sx));
    }
  }
  iml::ReplacePic(handle, std::move(out));
  return 0;
}

}  // namespace

int IML_Rotate(int handle, int angle) {
  Pic* p = Lookup(handle);
  if (!p) return IML_ERR_ARGUMENT;
  // Brings the angle into 0 to 35999 hundredths of a degree. -9000 becomes 27000, which is three
  // quarter turns; 4550 goes on as 45.5 degrees.
  int a = angle % 36000;
  if (a < 0) a += 36000;
  if (a == 0) return 0;
  if (a % 9000 == 0) return RotateQuarter(handle, a / 9000);
  return iml::GmRotate(*p, a / 100.0);
}

int IML_Resize(int handle, int width, int height) {
  Pic* p = Lookup(handle);
  return p ? iml::GmResize(*p, width, height, false) : IML_ERR_ARGUMENT;
}

int IML_ResizeSmooth(int handle, int width, int height) {
  Pic* p = Lookup(handle);
  if (!p) return IML_ERR_ARGUMENT;
  return iml::SmoothResizeIsOurs(*p, width, height) ? iml::SmoothResize(*p, width, height)
                                                    : iml::GmResize(*p, width, height, true);
}

int IML_ReduceTo8(int handle, int method) {
  Pic* p = Lookup(handle);
  if (!p) return IML_ERR_ARGUMENT;
  // A picture of 8 bits or fewer is refused rather than passed through, so callers must check the
  // depth first.
  if (p->Bpp() <= 8) return IML_ERR_UNSUPPORTED;
  return iml::GmQuantize(*p, method);
}

int IML_ReduceTo8Palette(int handle, int bits, const uint8_t* palette, int entries) {
  Pic* p = Lookup(handle);
  if (!p || bits != 8 || !palette || entries < 1 || entries > 256) return IML_ERR_ARGUMENT;
  if (p->Bpp() <= 8) return IML_ERR_UNSUPPORTED;
  return iml::GmMapToPalette(*p, palette, entries);
}

int IML_SetTransparentColor(int handle, uint32_t colour) {
  Pic* p = Lookup(handle);
  if (!p) return IML_ERR_ARGUMENT;
  // Stored without a check against the depth or palette. ReplacePic carries it over to the new
  // bitmap.
  p->transparent = colour;
  return 0;
}

int IML_SetDisplayDither(int on) {
  iml::S().display_dither = on ? 1 : 0;
  return 0;
}

int IML_SetDitherMode(int mode) {
  if (mode < 0 || mode > 2) return IML_ERR_ARGUMENT;
  iml::S().dither_mode = mode;
  return 0;
}

int IML_SetAntiAliasMode(int mode) {
  if (mode < 0 || mode > 2) return IML_ERR_ARGUMENT;
  iml::S().alias_mode = mode;
  return 0;
}

int IML_SetAntiAliasQuality(int q) {
  if (q < 0 || q > 100) return IML_ERR_ARGUMENT;
  iml::S().alias_quality = q;
  return 0;
}
