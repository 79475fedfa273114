// The six filter kernels and the rules they share: a pixel of each readable
// format as three components, three results as a pixel of the output's
// format, and the 3 x 3 window walked over the rectangle with its border
// rule. Source rows are read once each into a ring of three scratch rows
// through the tile-crossing cursor, so tiled sources whose pager keeps only a
// few tiles resident are read safely: only one cursor is live at a time.
#include "raster/img_kernel.h"

#include <algorithm>
#include <cstdlib>

#include "raster/img_colormap.h"
#include "raster/img_tile.h"

namespace {

struct Rgb {
  int c[3];
};

bool Readable(const IMG_Image* image) {
  switch (image->Format.Id) {
    case IMG_FMT_BITONAL:
    case IMG_FMT_INDEXED8:
    case IMG_FMT_RGB24:
    case IMG_FMT_GREY8:
      return true;
    default:
      return false;
  }
}

// The colour of a map entry; an index past the map's end (or no map) reads as
// black rather than outside the planes.
Rgb MapEntry(const IMG_ColorMap* map, int index) {
  if (!map || index >= map->Size || !map->Planes[0]) return Rgb{};
  if (map->ComponentCount >= 3 && map->Planes[1] && map->Planes[2])
    return Rgb{{map->Planes[0][index], map->Planes[1][index], map->Planes[2][index]}};
  int v = map->Planes[0][index];
  return Rgb{{v, v, v}};
}

// Reads count pixels of row y from column x on.
void ReadRow(IMG_Image* image, int x, int y, int count, Rgb* row) {
  IMG_PixelCursor cur;
  IMG_CursorStart(&cur, image, x, y);
  const int id = image->Format.Id;
  for (int i = 0; i < count; ++i) {
    if (i > 0) IMG_CursorRight(&cur);
    if (!cur.Ok) {
      row[i] = Rgb{};
      continue;
    }
    const uint8_t* p = IMG_CursorByte(&cur);
    switch (id) {
      case IMG_FMT_BITONAL: {
        int v = (*p & IMG_CursorMask(&cur)) ? 255 : 0;
        row[i] = Rgb{{v, v, v}};
        break;
      }
      case IMG_FMT_INDEXED8:
        row[i] = MapEntry(image->ColorMap, *p);
        break;
      case IMG_FMT_RGB24:
        row[i] = Rgb{{p[0], p[1], p[2]}};
        break;
      default:
        row[i] = Rgb{{p[0], p[0], p[0]}};
        break;
    }
  }
}

uint8_t IndexOf(const IMG_ColorMap* map, const IMG_Options* options, const Rgb& r) {
  if (!map) return 0;
  int index = IMG_MapLookup(map, r.c[0], r.c[1], r.c[2]);
  if ((options->Flags & IMG_OPT_REMAP) && options->Remap != 0 &&
      (map->Flags & IMG_CM_INDEX_TABLE) && map->IndexTable && index >= 0 && index < map->Size)
    index = map->IndexTable[index];
  return static_cast<uint8_t>(index);
}

// Writes count results as row y of the output from column 0 on.
void WriteRow(IMG_Image* image, const IMG_Options* options, int y, const Rgb* row, int count) {
  IMG_PixelCursor cur;
  IMG_CursorStart(&cur, image, 0, y);
  const int id = image->Format.Id;
  for (int i = 0; i < count; ++i) {
    if (i > 0) IMG_CursorRight(&cur);
    if (!cur.Ok) return;
    uint8_t* p = IMG_CursorByte(&cur);
    const Rgb& r = row[i];
    switch (id) {
      case IMG_FMT_BITONAL:
        if (r.c[0] + r.c[1] + r.c[2] >= 126)
          *p |= IMG_CursorMask(&cur);
        else
          *p &= static_cast<uint8_t>(~IMG_CursorMask(&cur));
        break;
      case IMG_FMT_INDEXED8:
        *p = IndexOf(image->ColorMap, options, r);
        break;
      case IMG_FMT_RGB24:
        p[0] = static_cast<uint8_t>(r.c[0]);
        p[1] = static_cast<uint8_t>(r.c[1]);
        p[2] = static_cast<uint8_t>(r.c[2]);
        break;
      case IMG_FMT_GREY8:
        *p = static_cast<uint8_t>((r.c[0] + r.c[1] + r.c[2]) / 3);
        break;
      default:
        break;
    }
  }
}

struct Area {
  int x0, y0, w, h;
};

// The rectangle a kernel works on: the options' corner and the output's
// size. False when there is nothing to do (a format the kernels do not read,
// or an output that does not fit the source).
bool KernelArea(IMG_Image* source, const IMG_Options* options, IMG_Image* output, Area* a) {
  if (!source || !output || !options || !Readable(source) || !Readable(output)) return false;
  int w, h;
  if (IMG_OptionsRectangle(source, options, &a->x0, &a->y0, &w, &h)) return false;
  a->w = output->Width;
  a->h = output->Height;
  return a->w >= 1 && a->h >= 1 && static_cast<int64_t>(a->x0) + a->w <= source->Width &&
         static_cast<int64_t>(a->y0) + a->h <= source->Height;
}

// Scratch rows of w pixels, released on scope exit.
struct Scratch {
  Rgb* rows = nullptr;
  explicit Scratch(int64_t count) {
    rows = static_cast<Rgb*>(std::calloc(static_cast<size_t>(count), sizeof(Rgb)));
  }
  ~Scratch() { std::free(rows); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

// Walks the rectangle with the 3 x 3 window; compute(window) gives the
// result of one pixel. Cell k of the window is the pixel (x + k mod 3 - 1,
// y + k div 3 - 1). Outside the rectangle a cell repeats the nearest
// rectangle pixel (replicate) or is black.
template <class Compute>
int WalkWindow(IMG_Image* source, const IMG_Options* options, IMG_Image* output, bool replicate,
               Compute compute) {
  Area a;
  if (!KernelArea(source, options, output, &a)) return 0;
  const int w = a.w;
  Scratch scratch(static_cast<int64_t>(w) * 5);
  if (!scratch.rows) return IMG_ERR_NOMEM;
  Rgb* ring[3] = {scratch.rows, scratch.rows + w, scratch.rows + 2 * w};
  Rgb* zero = scratch.rows + 3 * w;
  Rgb* result = scratch.rows + 4 * w;

  Rgb* cur = ring[0];
  ReadRow(source, a.x0, a.y0, w, cur);
  Rgb* above = replicate ? cur : zero;
  Rgb* below = replicate ? cur : zero;
  if (a.h > 1) {
    below = ring[1];
    ReadRow(source, a.x0, a.y0 + 1, w, below);
  }
  for (int j = 0; j < a.h; ++j) {
    Rgb* rows[3] = {above, cur, below};
    for (int i = 0; i < w; ++i) {
      Rgb window[9];
      for (int k = 0; k < 9; ++k) {
        int x = i + k % 3 - 1;
        if (x < 0 || x >= w) {
          if (!replicate) {
            window[k] = Rgb{};
            continue;
          }
          x = x < 0 ? 0 : w - 1;
        }
        window[k] = rows[k / 3][x];
      }
      result[i] = compute(window);
    }
    WriteRow(output, options, j, result, w);
    if (j + 1 >= a.h) break;
    above = cur;
    cur = below;
    if (j + 2 < a.h) {
      for (Rgb* r : ring)  // the ring row that holds neither of the other two
        if (r != above && r != cur) below = r;
      ReadRow(source, a.x0, a.y0 + j + 2, w, below);
    } else {
      below = replicate ? cur : zero;
    }
  }
  return 0;
}

// Walks the rectangle pixel by pixel: compute(source pixel, output pixel as
// read back) gives the result.
template <class Compute>
int WalkPixels(IMG_Image* source, const IMG_Options* options, IMG_Image* output, Compute compute) {
  Area a;
  if (!KernelArea(source, options, output, &a)) return 0;
  Scratch scratch(static_cast<int64_t>(a.w) * 2);
  if (!scratch.rows) return IMG_ERR_NOMEM;
  Rgb* in = scratch.rows;
  Rgb* out = scratch.rows + a.w;
  for (int j = 0; j < a.h; ++j) {
    ReadRow(source, a.x0, a.y0 + j, a.w, in);
    ReadRow(output, 0, j, a.w, out);
    for (int i = 0; i < a.w; ++i) out[i] = compute(in[i], out[i]);
    WriteRow(output, options, j, out, a.w);
  }
  return 0;
}

int Clamp(int v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// A division that leaves the value as it is for the divisors 0 and 1.
int Divide(int v, int divisor) {
  return divisor == 0 || divisor == 1 ? v : v / divisor;
}

int Lightness(const Rgb& p) {
  int mx = std::max({p.c[0], p.c[1], p.c[2]});
  int mn = std::min({p.c[0], p.c[1], p.c[2]});
  return (mx + mn) / 2;
}

// One component of a colour from its hue angle.
int FromHue(int m1, int m2, int h) {
  if (h < 60) return m1 + (m2 - m1) * h / 60;
  if (h < 180) return m2;
  if (h < 240) return m1 + (m2 - m1) * (240 - h) / 60;
  return m1;
}

}  // namespace

int IMG_FilterWeighted(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                       IMG_Image* output) {
  if (!filter || !filter->Weights) return 0;
  const int* wt = filter->Weights;
  const int divisor = filter->Divisor;
  return WalkWindow(source, options, output, true, [&](const Rgb* win) {
    Rgb r;
    for (int k = 0; k < 3; ++k) {
      int s = 0;
      for (int n = 0; n < 9; ++n) s += wt[n] * win[n].c[k];
      if (s < 0) s = 0;
      r.c[k] = Divide(s, divisor) & 255;
    }
    return r;
  });
}

int IMG_FilterRank(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                   IMG_Image* output) {
  if (!filter) return 0;
  const int kind = filter->Kind;
  // Missing neighbours count as black: the minimum of a border pixel is 0,
  // and so is the median of a corner pixel (five of its nine values are 0).
  return WalkWindow(source, options, output, false, [kind](const Rgb* win) {
    Rgb r;
    for (int k = 0; k < 3; ++k) {
      int v[9];
      for (int n = 0; n < 9; ++n) v[n] = win[n].c[k];
      if (kind == IMG_FILTER_MAXIMUM) {
        r.c[k] = *std::max_element(v, v + 9);
      } else if (kind == IMG_FILTER_MINIMUM) {
        r.c[k] = *std::min_element(v, v + 9);
      } else {
        std::nth_element(v, v + 4, v + 9);
        r.c[k] = v[4];
      }
    }
    return r;
  });
}

int IMG_FilterLightness(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                        IMG_Image* output) {
  if (!filter || !filter->Weights) return 0;
  const int* wt = filter->Weights;
  const int divisor = filter->Divisor;
  return WalkWindow(source, options, output, true, [&](const Rgb* win) {
    const Rgb& c = win[4];
    const int mx = std::max({c.c[0], c.c[1], c.c[2]});
    const int mn = std::min({c.c[0], c.c[1], c.c[2]});
    const int d = mx - mn;
    int hue = 0, sat = 0;
    if (d != 0) {
      sat = (mx + mn) / 2 <= 127 ? d * 255 / (mx + mn) : d * 255 / (510 - mx - mn);
      if (c.c[0] == mx)
        hue = (c.c[1] - c.c[2]) * 60 / d;
      else if (c.c[1] == mx)
        hue = (c.c[2] - c.c[0]) * 60 / d + 120;
      else
        hue = (c.c[0] - c.c[1]) * 60 / d + 240;
      if (hue < 0) hue += 360;
    }
    int sum = 0;
    for (int n = 0; n < 9; ++n) sum += wt[n] * Lightness(win[n]);
    const int l = Clamp(Divide(sum, divisor));
    if (sat == 0) return Rgb{{l, l, l}};
    const int m2 = l <= 127 ? l + sat * l / 255 : l + sat - l * sat / 255;
    const int m1 = 2 * l - m2;
    Rgb r;
    r.c[0] = FromHue(m1, m2, hue >= 240 ? hue - 240 : hue + 120) & 255;
    r.c[1] = FromHue(m1, m2, hue) & 255;
    r.c[2] = FromHue(m1, m2, hue < 120 ? hue + 240 : hue - 120) & 255;
    return r;
  });
}

int IMG_FilterEdges(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                    IMG_Image* output) {
  if (!filter || !filter->Weights) return 0;
  const int* wt = filter->Weights;
  return WalkWindow(source, options, output, false, [wt](const Rgb* win) {
    int e = 0;
    for (int n = 0; n < 9; ++n) {
      // The colour weighting can go negative; its quotient is kept as a byte.
      int q = ((212 * win[n].c[0] - 528 * win[n].c[1] + 311 * win[n].c[2]) / 1000) & 255;
      e += wt[n] * q;
    }
    e = std::min(e < 0 ? -e : e, 255);
    return Rgb{{e, e, e}};
  });
}

int IMG_FilterDetail(IMG_Image* source, const IMG_Options* options, const IMG_Filter*,
                     IMG_Image* output) {
  const IMG_Filter* mean = nullptr;
  IMG_CreateFilter(&mean, IMG_FILTER_SMOOTH, 0, 0, nullptr, 0);
  if (int err = IMG_FilterWeighted(source, options, mean, output)) return err;
  return WalkPixels(source, options, output, [](const Rgb& s, const Rgb& m) {
    return Rgb{{Clamp(s.c[0] - m.c[0]), Clamp(s.c[1] - m.c[1]), Clamp(s.c[2] - m.c[2])}};
  });
}

int IMG_FilterScale(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                    IMG_Image* output) {
  if (!filter) return 0;
  const int64_t factor = filter->Factor;
  return WalkPixels(source, options, output, [factor](const Rgb& s, const Rgb&) {
    Rgb r;
    for (int k = 0; k < 3; ++k) {
      int64_t v = factor * s.c[k] / 255;
      r.c[k] = v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
    }
    return r;
  });
}
