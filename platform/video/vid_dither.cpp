// Ordered dithering of decoded pictures into the stream's pixel table.
#include <cstring>
#include <new>

#include "platform/video/vid_internal.h"

namespace {

// 4 x 4 ordered-dither thresholds 0..15.
constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The level of value v among n levels centred at 256/(2n) + 256 i / n,
// pushed up or down by the threshold t (0..15): levels below and above v are
// chosen in proportion to v's distance from each.
uint8_t Level(int v, int n, int t) {
  int c0 = 256 / (2 * n);
  // (v - c0) * n / 256 levels above the first, plus (2t + 1) / 32.
  long num = static_cast<long>(v - c0) * n * 16 + (2 * t + 1) * 128;
  long idx = num >= 0 ? num / 4096 : -((-num + 4095) / 4096);
  if (idx < 0) idx = 0;
  if (idx > n - 1) idx = n - 1;
  return static_cast<uint8_t>(idx);
}

}  // namespace

void VID_BuildLevelTables(VID_Stream* s) {
  for (int c = 0; c < 3; ++c) {
    int n = s->levels[c] < 1 ? 1 : s->levels[c];
    for (int t = 0; t < 16; ++t) {
      for (int v = 0; v < 256; ++v) s->level_of[c][t][v] = Level(v, n, t);
    }
  }
}

bool VID_DitherPicture(VID_Stream* s, const VID_Planes& p, VID_Picture* out) {
  int scale = s->mode == VID_DITHER_DOUBLE ? 2 : 1;
  out->width = p.width * scale;
  out->height = p.height * scale;
  out->stride = out->width;
  out->pixel_table = s->pixel_table;
  out->pixels = nullptr;
  if (s->mode == VID_DITHER_NONE) return true;
  size_t size = static_cast<size_t>(out->width) * static_cast<size_t>(out->height);
  if (s->image.size() != size) {
    try {
      s->image.assign(size, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  const int ncr = s->levels[1], ncb = s->levels[2];
  for (int oy = 0; oy < out->height; ++oy) {
    int y = oy / scale;
    const uint8_t* yrow = p.y + static_cast<size_t>(y) * p.width;
    const uint8_t* cbrow = p.cb + static_cast<size_t>(y / 2) * p.chroma_width;
    const uint8_t* crrow = p.cr + static_cast<size_t>(y / 2) * p.chroma_width;
    uint8_t* dst = s->image.data() + static_cast<size_t>(oy) * out->stride;
    for (int ox = 0; ox < out->width; ++ox) {
      int x = ox / scale;
      int t = kBayer[oy & 3][ox & 3];
      int lum = yrow[x];
      uint8_t v;
      if (s->mode == VID_DITHER_GRAY) {
        v = s->pixel_table[lum >> 1];
      } else if (s->mode == VID_DITHER_MONO) {
        v = lum * 16 > (2 * t + 1) * 128 ? 1 : 0;
      } else {
        int l = s->level_of[0][t][lum];
        int cr = s->level_of[1][t][crrow[x / 2]];
        int cb = s->level_of[2][t][cbrow[x / 2]];
        v = s->pixel_table[VID_TableIndex(l, cr, cb, ncr, ncb)];
      }
      dst[ox] = v;
    }
  }
  out->pixels = s->image.data();
  return true;
}
