// Posterizing by edges. Each channel of the 3 x 3 smoothed image is looked at
// separately: every pixel with a clear direction of change names a neighbour,
// and the grey range between the two votes for the values inside it, more
// strongly the deeper inside. The best value becomes a threshold, ranges that
// it cuts drop out, and rounds go on while the remaining ranges are strong.
#include "raster/img_posterize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "raster/img_filter.h"

namespace {

// Owns a working image until the scope ends.
struct Owned {
  IMG_Image* p = nullptr;
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { IMG_DestroyImage(p); }
};

int CreateLike(IMG_Image** out, int formatId, int w, int h) {
  IMG_Attr attr = IMG_AttrInt(IMG_TAG_ALLOCATE, 1);
  int err = IMG_CreateImage(out, &IMG_StandardFormats[formatId], w, h, &attr, 1);
  if (err) *out = nullptr;
  return err;
}

uint8_t* Row(IMG_Image* image, int y) {
  return image->Pixels + static_cast<int64_t>(y) * image->RowBytes;
}

bool Untiled(const IMG_Image* image, int bitsPerPixel) {
  return image && !(image->Flags & IMG_TILED) && image->Pixels &&
         image->Format.BitsPerPixel == bitsPerPixel;
}

struct Rect {
  int x0, y0, w, h;
};

// The offsets of the neighbour that a direction code names.
void Neighbour(int code, int* dx, int* dy) {
  *dx = code == 4 ? 1 : code == 8 ? -1 : 0;
  *dy = code == 2 ? -1 : code == 6 ? 1 : 0;
}

// The thresholds of one channel, at most `levels` of them.
int ChooseThresholds(IMG_Image* grey, IMG_Image* dirs, const Rect& r, int levels,
                     int thresholds[IMG_POSTERIZE_MAX_LEVELS]) {
  // Wide counters: a large image can push a sum of depths past 32 bits.
  uint64_t count[256], sum[256];
  int k = 0;
  uint64_t best = 0, stop = 0;
  do {
    std::memset(count, 0, sizeof count);
    std::memset(sum, 0, sizeof sum);
    for (int y = r.y0; y < r.y0 + r.h; ++y) {
      const uint8_t* d = Row(dirs, y);
      for (int x = r.x0; x < r.x0 + r.w; ++x) {
        if (!d[x]) continue;
        int dx, dy;
        Neighbour(d[x], &dx, &dy);
        int a = Row(grey, y)[x], b = Row(grey, y + dy)[x + dx];
        int lo = std::min(a, b), hi = std::max(a, b);
        if (lo == hi) continue;
        bool cut = false;
        for (int t = 0; t < k && !cut; ++t) cut = lo <= thresholds[t] && thresholds[t] < hi;
        if (cut) continue;
        for (int v = lo; v < hi; ++v) {
          ++count[v];
          sum[v] += static_cast<uint64_t>(std::min(v - lo, hi - v));
        }
      }
    }
    int u = 256;
    uint64_t top = 0, low = 0;
    bool any = false;
    for (int v = 0; v < 256; ++v) {
      if (!count[v]) continue;
      uint64_t score = sum[v] / count[v];
      if (!any || score > top) top = score, u = v;
      if (!any || score < low) low = score;
      any = true;
    }
    if (any) best = top;
    if (k == 0) {
      stop = (low + best) / 2;
      if (stop == 0) stop = 1;
    }
    thresholds[k++] = u;
  } while (best > stop && k < levels);
  return k;
}

// The value of every grey level: the middle of its band between thresholds.
void BandTable(int* thresholds, int k, uint8_t table[256]) {
  std::sort(thresholds, thresholds + k);
  int j = 0;
  int value = thresholds[0] / 2;
  for (int i = 0; i < 256; ++i) {
    table[i] = static_cast<uint8_t>(value);
    if (j < k && i == thresholds[j]) {
      value = j + 1 < k ? (thresholds[j] + thresholds[j + 1]) / 2 : (thresholds[j] + 255) / 2;
      ++j;
    }
  }
}

bool SamePixel(const uint8_t* a, const uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

void CopyPixel(uint8_t* to, const uint8_t* from) {
  to[0] = from[0], to[1] = from[1], to[2] = from[2];
}

// Cleans one line of n pixels `step` bytes apart.
void CleanLine(uint8_t* p, int n, int64_t step) {
  if (n < 2) return;
  for (int i = 0; i < n; ++i) {
    uint8_t* q = p + i * step;
    if (i == 0) {
      if (!SamePixel(q, q + step)) CopyPixel(q, q + step);
    } else if (i == n - 1) {
      if (!SamePixel(q, q - step)) CopyPixel(q, q - step);
    } else if (!SamePixel(q, q - step) && !SamePixel(q, q + step)) {
      CopyPixel(q, q + step);
    }
  }
}

}  // namespace

int IMG_ExtractChannel(IMG_Image* image, int channel, IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!Untiled(image, 24) || channel < 0 || channel > 2) return IMG_ERR_BAD_ARGUMENT;
  if (int err = CreateLike(out, IMG_FMT_GREY8, image->Width, image->Height)) return err;
  for (int y = 0; y < image->Height; ++y) {
    const uint8_t* s = Row(image, y) + channel;
    uint8_t* d = Row(*out, y);
    for (int x = 0; x < image->Width; ++x) d[x] = s[3 * x];
  }
  return 0;
}

int IMG_EdgeDirections(IMG_Image* image, IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!Untiled(image, 8)) return IMG_ERR_BAD_ARGUMENT;
  if (int err = CreateLike(out, IMG_FMT_GREY8, image->Width, image->Height)) return err;
  for (int y = 1; y + 1 < image->Height; ++y) {
    const uint8_t* up = Row(image, y - 1);
    const uint8_t* mid = Row(image, y);
    const uint8_t* down = Row(image, y + 1);
    uint8_t* d = Row(*out, y);
    for (int x = 1; x + 1 < image->Width; ++x) {
      int v = 2 * (down[x - 1] + down[x + 1] - up[x - 1] - up[x + 1]) + down[x] - up[x];
      int h = 2 * (up[x + 1] + down[x + 1] - up[x - 1] - down[x - 1]) + mid[x + 1] - mid[x - 1];
      int av = std::abs(v), ah = std::abs(h);
      d[x] = av > ah ? (v < 0 ? 8 : 4) : ah > av ? (h < 0 ? 2 : 6) : 0;
    }
  }
  return 0;
}

void IMG_RemoveIsolatedPixels(IMG_Image* image) {
  if (!Untiled(image, 24)) return;
  for (int y = 0; y < image->Height; ++y) CleanLine(Row(image, y), image->Width, 3);
  for (int x = 0; x < image->Width; ++x)
    CleanLine(image->Pixels + 3 * static_cast<int64_t>(x), image->Height, image->RowBytes);
}

int IMG_PosterizeByEdges(IMG_Image* image, const IMG_Options* options, int levels,
                         IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!image) return IMG_ERR_NULL_IMAGE;
  Rect r;
  if (int err = IMG_OptionsRectangle(image, options, &r.x0, &r.y0, &r.w, &r.h)) return err;
  if (levels == 0) levels = 10;
  // The threshold list is fixed in size; larger counts are held to it.
  if (levels > IMG_POSTERIZE_MAX_LEVELS) levels = IMG_POSTERIZE_MAX_LEVELS;

  IMG_Options work{};
  work.Flags = IMG_OPT_CONVERT_MODE;
  Owned converted, smoothed, result;
  IMG_Image* rgb = image;
  if (image->Format.Id != IMG_FMT_RGB24) {
    if (int err = IMG_ConvertImage(image, &work, &IMG_StandardFormats[IMG_FMT_RGB24], &converted.p))
      return err;
    rgb = converted.p;
  }
  if (int err = IMG_FilterImage(rgb, &work, IMG_FILTER_AVERAGE, &smoothed.p)) return err;
  IMG_DestroyImage(converted.p);
  converted.p = nullptr;
  if (int err = CreateLike(&result.p, IMG_FMT_RGB24, r.w, r.h)) return err;

  for (int c = 0; c < 3; ++c) {
    Owned grey, dirs;
    if (int err = IMG_ExtractChannel(smoothed.p, c, &grey.p)) return err;
    if (int err = IMG_EdgeDirections(grey.p, &dirs.p)) return err;
    int thresholds[IMG_POSTERIZE_MAX_LEVELS];
    int k = ChooseThresholds(grey.p, dirs.p, r, levels, thresholds);
    uint8_t table[256];
    BandTable(thresholds, k, table);
    for (int j = 0; j < r.h; ++j) {
      const uint8_t* g = Row(grey.p, r.y0 + j) + r.x0;
      uint8_t* d = Row(result.p, j) + c;
      for (int i = 0; i < r.w; ++i) d[3 * i] = table[g[i]];
    }
  }
  IMG_RemoveIsolatedPixels(result.p);
  *out = result.p;
  result.p = nullptr;
  return 0;
}
