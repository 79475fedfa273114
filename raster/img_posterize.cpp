#include "raster/img_posterize.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/img_filter.h"
#include "raster/img_tile.h"

namespace {

const IMG_PixelFormat* Grey() {
  return &IMG_StandardFormats[IMG_FMT_GREY8];
}

uint8_t* At(IMG_Image* img, int x, int y) {
  return IMG_PixelAddress(img, x, y, nullptr, nullptr, nullptr);
}

// Picks one channel's thresholds: rounds of range histograms over the
// rectangle until the deepest value is weak or the list is full.
std::vector<int> ChooseThresholds(IMG_Image* g, IMG_Image* d, int x0, int y0, int w, int h,
                                  int levels) {
  std::vector<int> list;
  uint32_t count[256], sum[256];
  int best = 0, stop = 0;
  bool first = true;
  const int step[10][2] = {{0, 0}, {0, 0}, {0, -1}, {0, 0},  {1, 0},
                           {0, 0}, {0, 1}, {0, 0},  {-1, 0}, {0, 0}};
  do {
    std::memset(count, 0, sizeof count);
    std::memset(sum, 0, sizeof sum);
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        int code = *At(d, x, y);
        if (code == 0 || code > 8) continue;
        int qx = x + step[code][0], qy = y + step[code][1];
        int a = *At(g, x, y), b = *At(g, qx, qy);
        int lo = std::min(a, b), hi = std::max(a, b);
        if (lo == hi) continue;
        bool crossed = false;
        for (int t : list) crossed = crossed || (lo <= t && t < hi);
        if (crossed) continue;
        for (int v = lo; v < hi; ++v) {
          ++count[v];
          sum[v] += static_cast<uint32_t>(std::min(v - lo, hi - v));
        }
      }
    }
    int u = 256, top = -1, low = -1;
    for (int v = 0; v < 256; ++v) {
      if (!count[v]) continue;
      int score = static_cast<int>(sum[v] / count[v]);
      if (score > top) top = score, u = v;
      if (low < 0 || score < low) low = score;
    }
    if (top >= 0) best = top;
    if (first) {
      stop = ((low < 0 ? 0 : low) + best) / 2;
      if (stop == 0) stop = 1;
      first = false;
    }
    list.push_back(u);
  } while (best > stop && static_cast<int>(list.size()) < levels);
  return list;
}

void BandTable(std::vector<int> t, uint8_t table[256]) {
  std::sort(t.begin(), t.end());
  t.push_back(256);
  size_t j = 0;
  int value = t[0] / 2;
  for (int i = 0; i < 256; ++i) {
    table[i] = static_cast<uint8_t>(value);
    while (j + 1 < t.size() && i == t[j]) {
      value = j + 2 < t.size() ? (t[j] + t[j + 1]) / 2 : (t[j] + 255) / 2;
      ++j;
    }
  }
}

bool SamePixel(const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a, b, 3) == 0;
}

}  // namespace

int IMG_ExtractChannel(IMG_Image* image, int channel, IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!image) return IMG_ERR_NULL_IMAGE;
  if (image->Format.Id != IMG_FMT_RGB24 || channel < 0 || channel > 2) return IMG_ERR_BAD_ARGUMENT;
  IMG_Attr attr = IMG_AttrInt(IMG_TAG_ALLOCATE, 1);
  IMG_Image* g = nullptr;
  int err = IMG_CreateImage(&g, Grey(), image->Width, image->Height, &attr, 1);
  if (err) return err;
  for (int y = 0; y < image->Height; ++y) {
    IMG_PixelCursor c;
    if (!IMG_CursorStart(&c, image, 0, y)) {
      IMG_DestroyImage(g);
      return IMG_ERR_NOMEM;
    }
    uint8_t* row = g->Pixels + static_cast<int64_t>(y) * g->RowBytes;
    for (int x = 0; x < image->Width; ++x, IMG_CursorRight(&c))
      row[x] = IMG_CursorByte(&c)[channel];
  }
  *out = g;
  return 0;
}

int IMG_EdgeDirections(IMG_Image* grey, IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!grey) return IMG_ERR_NULL_IMAGE;
  if (grey->Format.BitsPerPixel != 8 || (grey->Flags & IMG_TILED) || !grey->Pixels)
    return IMG_ERR_BAD_ARGUMENT;
  IMG_Attr attr = IMG_AttrInt(IMG_TAG_ALLOCATE, 1);
  IMG_Image* d = nullptr;
  int err = IMG_CreateImage(&d, Grey(), grey->Width, grey->Height, &attr, 1);
  if (err) return err;
  auto g = [&](int x, int y) {
    return static_cast<int>(grey->Pixels[static_cast<int64_t>(y) * grey->RowBytes + x]);
  };
  for (int y = 1; y + 1 < grey->Height; ++y) {
    for (int x = 1; x + 1 < grey->Width; ++x) {
      int v = 2 * (g(x - 1, y + 1) + g(x + 1, y + 1) - g(x - 1, y - 1) - g(x + 1, y - 1)) +
              g(x, y + 1) - g(x, y - 1);
      int h = 2 * (g(x + 1, y - 1) + g(x + 1, y + 1) - g(x - 1, y - 1) - g(x - 1, y + 1)) +
              g(x + 1, y) - g(x - 1, y);
      int av = v < 0 ? -v : v, ah = h < 0 ? -h : h;
      int code = 0;
      if (av > ah)
        code = v < 0 ? 8 : 4;
      else if (ah > av)
        code = h < 0 ? 2 : 6;
      d->Pixels[static_cast<int64_t>(y) * d->RowBytes + x] = static_cast<uint8_t>(code);
    }
  }
  *out = d;
  return 0;
}

int IMG_RemoveIsolatedPixels(IMG_Image* image) {
  if (!image) return IMG_ERR_NULL_IMAGE;
  if (image->Format.Id != IMG_FMT_RGB24 || (image->Flags & IMG_TILED) || !image->Pixels)
    return IMG_ERR_BAD_ARGUMENT;
  const int w = image->Width, h = image->Height;
  auto px = [&](int x, int y) {
    return image->Pixels + static_cast<int64_t>(y) * image->RowBytes + 3 * x;
  };
  // One line of pixels, a stride apart: ends take their neighbour's colour
  // when they differ; inner pixels differing from both take the next one's.
  auto clean = [&](int n, auto at) {
    if (n < 2) return;
    for (int i = 0; i < n; ++i) {
      uint8_t* p = at(i);
      if (i == 0) {
        if (!SamePixel(p, at(1))) std::memcpy(p, at(1), 3);
      } else if (i == n - 1) {
        if (!SamePixel(p, at(i - 1))) std::memcpy(p, at(i - 1), 3);
      } else if (!SamePixel(p, at(i - 1)) && !SamePixel(p, at(i + 1))) {
        std::memcpy(p, at(i + 1), 3);
      }
    }
  };
  for (int y = 0; y < h; ++y) clean(w, [&](int i) { return px(i, y); });
  for (int x = 0; x < w; ++x) clean(h, [&](int i) { return px(x, i); });
  return 0;
}

int IMG_PosterizeByEdges(IMG_Image* image, const IMG_Options* options, int levels,
                         IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!image) return IMG_ERR_NULL_IMAGE;
  int x0 = 0, y0 = 0, w = image->Width, h = image->Height;
  if (options && (options->Flags & IMG_OPT_RECT)) {
    const float* q = options->Rect;
    for (int i = 0; i < 4; ++i)
      if (!(q[i] >= 0) || q[i] > 2147483520.0f) return IMG_ERR_BAD_ARGUMENT;
    x0 = static_cast<int>(q[0]), y0 = static_cast<int>(q[1]), w = static_cast<int>(q[2]),
    h = static_cast<int>(q[3]);
    if (static_cast<int64_t>(x0) + w > image->Width || static_cast<int64_t>(y0) + h > image->Height)
      return IMG_ERR_BAD_ARGUMENT;
  }
  if (levels == 0) levels = 10;
  // The threshold list holds at most 30 entries.
  if (levels > IMG_POSTERIZE_MAX_LEVELS) levels = IMG_POSTERIZE_MAX_LEVELS;

  IMG_Options mode0{};
  mode0.Flags = IMG_OPT_CONVERT_MODE;
  IMG_Image* rgb = image;
  int err;
  if (image->Format.Id != IMG_FMT_RGB24) {
    rgb = nullptr;
    err = IMG_ConvertImage(image, &mode0, &IMG_StandardFormats[IMG_FMT_RGB24], &rgb);
    if (err) {
      IMG_DestroyImage(rgb);
      return err;
    }
  }
  IMG_Image* smooth = nullptr;
  err = IMG_FilterImage(rgb, &mode0, IMG_FILTER_AVERAGE, &smooth);
  if (rgb != image) IMG_DestroyImage(rgb);
  if (err) return err;
  IMG_Image* result = nullptr;
  IMG_Attr attr = IMG_AttrInt(IMG_TAG_ALLOCATE, 1);
  if ((err = IMG_CreateImage(&result, &IMG_StandardFormats[IMG_FMT_RGB24], w, h, &attr, 1)) != 0) {
    IMG_DestroyImage(smooth);
    return err;
  }
  for (int c = 0; c < 3; ++c) {
    IMG_Image *g = nullptr, *d = nullptr;
    if ((err = IMG_ExtractChannel(smooth, c, &g)) != 0 || (err = IMG_EdgeDirections(g, &d)) != 0) {
      IMG_DestroyImage(g);
      IMG_DestroyImage(smooth);
      IMG_DestroyImage(result);
      return err;
    }
    uint8_t table[256];
    BandTable(ChooseThresholds(g, d, x0, y0, w, h, levels), table);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        result->Pixels[static_cast<int64_t>(j) * result->RowBytes + 3 * i + c] =
            table[*At(g, x0 + i, y0 + j)];
    IMG_DestroyImage(g);
    IMG_DestroyImage(d);
  }
  IMG_RemoveIsolatedPixels(result);
  IMG_DestroyImage(smooth);
  *out = result;
  return 0;
}
