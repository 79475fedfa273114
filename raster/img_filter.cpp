// The filter engine and its kernels. The rectangle is read row by row with
// tile-crossing cursors into a rolling set of three rows of component
// triples; a neighbour outside the rectangle follows the kernel's border
// rule (replicate the nearest rectangle pixel, or count as black).
#include "raster/img_filter.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "raster/img_colormap.h"
#include "raster/img_tile.h"

namespace {

const int kOnes[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
const int kSharpen[9] = {-1, -2, -1, -2, 40, -2, -1, -2, -1};
const int kDiagonal[9] = {-4, -1, 0, -1, 0, 1, 0, 1, 4};
const int kTopBottom[9] = {-2, -1, -2, 0, 0, 0, 2, 1, 2};
const int kLeftRight[9] = {-2, 0, 2, -1, 0, 1, -2, 0, 2};

const IMG_Filter kBuiltIn[] = {
    {IMG_FILTER_SHARPEN, kSharpen, 3, 3, 40, 0},
    {IMG_FILTER_EDGES_DIAGONAL, kDiagonal, 3, 3, 1, 0},
    {IMG_FILTER_EDGES_TOP_BOTTOM, kTopBottom, 3, 3, 1, 0},
    {IMG_FILTER_EDGES_LEFT_RIGHT, kLeftRight, 3, 3, 1, 0},
    {IMG_FILTER_MAXIMUM, nullptr, 3, 3, 1, 0},
    {IMG_FILTER_MINIMUM, nullptr, 3, 3, 1, 0},
    {IMG_FILTER_SMOOTH, kOnes, 3, 3, 9, 0},
    {IMG_FILTER_MEDIAN, nullptr, 3, 3, 1, 0},
};

bool IsBuiltIn(const IMG_Filter* f) {
  return f >= kBuiltIn && f < kBuiltIn + sizeof kBuiltIn / sizeof kBuiltIn[0];
}

struct Px {
  int c[3];
};

bool Readable(int id) {
  return id == IMG_FMT_BITONAL || id == IMG_FMT_INDEXED8 || id == IMG_FMT_RGB24 ||
         id == IMG_FMT_GREY8;
}

Px ReadPixel(const IMG_Image* img, const IMG_PixelCursor& c) {
  const uint8_t* p = IMG_CursorByte(&c);
  switch (img->Format.Id) {
    case IMG_FMT_BITONAL: {
      int v = (*p & IMG_CursorMask(&c)) ? 255 : 0;
      return {{v, v, v}};
    }
    case IMG_FMT_INDEXED8: {
      const IMG_ColorMap* map = img->ColorMap;
      int i = p[0];
      if (!map || i >= map->Size || !map->Planes[0]) return {{i, i, i}};
      if (map->ComponentCount < 3)
        return {{map->Planes[0][i], map->Planes[0][i], map->Planes[0][i]}};
      return {{map->Planes[0][i], map->Planes[1][i], map->Planes[2][i]}};
    }
    case IMG_FMT_RGB24:
      return {{p[0], p[1], p[2]}};
    default:
      return {{p[0], p[0], p[0]}};
  }
}

struct Writer {
  IMG_Image* Out;
  bool Remap;
  void Write(const IMG_PixelCursor& c, int r0, int r1, int r2) const {
    uint8_t* p = IMG_CursorByte(&c);
    switch (Out->Format.Id) {
      case IMG_FMT_BITONAL:
        if (r0 + r1 + r2 >= 126)
          *p |= IMG_CursorMask(&c);
        else
          *p &= static_cast<uint8_t>(~IMG_CursorMask(&c));
        break;
      case IMG_FMT_INDEXED8: {
        const IMG_ColorMap* map = Out->ColorMap;
        int index = map ? IMG_MapLookup(map, r0, r1, r2) : IMG_Luminance(r0, r1, r2);
        if (Remap && map && (map->Flags & IMG_CM_INDEX_TABLE) && map->IndexTable &&
            index < map->Size)
          index = map->IndexTable[index];
        p[0] = static_cast<uint8_t>(index);
        break;
      }
      case IMG_FMT_RGB24:
        p[0] = static_cast<uint8_t>(r0), p[1] = static_cast<uint8_t>(r1),
        p[2] = static_cast<uint8_t>(r2);
        break;
      case IMG_FMT_GREY8:
        p[0] = static_cast<uint8_t>((r0 + r1 + r2) / 3);
        break;
      default:
        break;
    }
  }
};

struct Rect {
  int x0, y0, w, h;
};

Rect RectOf(const IMG_Image* source, const IMG_Options* options) {
  if (options && (options->Flags & IMG_OPT_RECT))
    return {static_cast<int>(options->Rect[0]), static_cast<int>(options->Rect[1]),
            static_cast<int>(options->Rect[2]), static_cast<int>(options->Rect[3])};
  return {0, 0, source->Width, source->Height};
}

// Reads row y of the rectangle (clamped into it) into a triple per column.
bool ReadRow(IMG_Image* source, const Rect& r, int y, std::vector<Px>& row) {
  y = std::clamp(y, 0, r.h - 1);
  IMG_PixelCursor c;
  if (!IMG_CursorStart(&c, source, r.x0, r.y0 + y)) return false;
  for (int x = 0; x < r.w; ++x) {
    if (!c.Ok) return false;
    row[x] = ReadPixel(source, c);
    IMG_CursorRight(&c);
  }
  return true;
}

// Runs op(window, cursor) over every output pixel, the window holding the
// nine cells (row above, own row, row below, each left to right) under the
// border rule.
template <typename Op>
void ForEachWindow(IMG_Image* source, const IMG_Options* options, IMG_Image* out, bool zeroBorder,
                   Op op) {
  if (!Readable(source->Format.Id)) return;
  const Rect r = RectOf(source, options);
  if (r.w <= 0 || r.h <= 0) return;
  std::vector<Px> rows[3];
  try {
    for (auto& row : rows) row.resize(static_cast<size_t>(r.w));
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!ReadRow(source, r, -1, rows[0]) || !ReadRow(source, r, 0, rows[1]) ||
      !ReadRow(source, r, 1, rows[2]))
    return;
  const Px zero{{0, 0, 0}};
  for (int y = 0; y < r.h; ++y) {
    if (y > 0) {
      std::swap(rows[0], rows[1]);
      std::swap(rows[1], rows[2]);
      if (!ReadRow(source, r, y + 1, rows[2])) return;
    }
    IMG_PixelCursor oc;
    if (!IMG_CursorStart(&oc, out, 0, y)) return;
    Px win[9];
    for (int x = 0; x < r.w; ++x) {
      for (int k = 0; k < 9; ++k) {
        int dx = k % 3 - 1, dy = k / 3 - 1;
        int xx = x + dx, yy = y + dy;
        bool outside = xx < 0 || xx >= r.w || yy < 0 || yy >= r.h;
        win[k] = (outside && zeroBorder) ? zero : rows[dy + 1][std::clamp(xx, 0, r.w - 1)];
      }
      op(win, oc, x, y);
      IMG_CursorRight(&oc);
    }
  }
}

bool RemapOf(const IMG_Options* options) {
  return options && (options->Flags & IMG_OPT_REMAP) && options->Remap != 0;
}

int Clamp255(int v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// HLS lightness, hue and saturation of one pixel.
void ToHls(const Px& p, int* l, int* h, int* s) {
  int mx = std::max({p.c[0], p.c[1], p.c[2]}), mn = std::min({p.c[0], p.c[1], p.c[2]});
  *l = (mx + mn) / 2;
  int d = mx - mn;
  if (d == 0) {
    *h = 0, *s = 0;
    return;
  }
  *s = *l <= 127 ? d * 255 / (mx + mn) : d * 255 / (510 - mx - mn);
  int hue;
  if (p.c[0] == mx)
    hue = (p.c[1] - p.c[2]) * 60 / d;
  else if (p.c[1] == mx)
    hue = (p.c[2] - p.c[0]) * 60 / d + 120;
  else
    hue = (p.c[0] - p.c[1]) * 60 / d + 240;
  if (hue < 0) hue += 360;
  *h = hue;
}

int HueComponent(int m1, int m2, int h) {
  if (h < 60) return m1 + (m2 - m1) * h / 60;
  if (h < 180) return m2;
  if (h < 240) return m1 + (m2 - m1) * (240 - h) / 60;
  return m1;
}

}  // namespace

int IMG_CreateFilter(IMG_Filter** out, int type, int windowWidth, int windowHeight,
                     const int* weights, int divisor) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  for (const IMG_Filter& f : kBuiltIn)
    if (f.Kind == type) {
      *out = const_cast<IMG_Filter*>(&f);
      return 0;
    }
  if (type != IMG_FILTER_AVERAGE && type != IMG_FILTER_DETAIL) return IMG_ERR_NO_OPERATION;
  auto* f = static_cast<IMG_Filter*>(std::calloc(1, sizeof(IMG_Filter)));
  if (!f) return IMG_ERR_NOMEM;
  f->Kind = type;
  f->Divisor = 1;
  if (type == IMG_FILTER_AVERAGE) {
    f->Weights = weights;
    f->WindowWidth = windowWidth;
    f->WindowHeight = windowHeight;
    f->Divisor = divisor;
  }
  *out = f;
  return 0;
}

void IMG_FreeFilter(IMG_Filter* filter) {
  if (filter && !IsBuiltIn(filter)) std::free(filter);
}

void IMG_FilterWeighted(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                        IMG_Image* out) {
  const int* w = filter->Weights ? filter->Weights : kOnes;
  const int divisor = filter->Divisor == 0 ? 1 : filter->Divisor;
  Writer wr{out, RemapOf(options)};
  ForEachWindow(source, options, out, false,
                [&](const Px* win, const IMG_PixelCursor& oc, int, int) {
                  int r[3];
                  for (int ch = 0; ch < 3; ++ch) {
                    int s = 0;
                    for (int k = 0; k < 9; ++k) s += w[k] * win[k].c[ch];
                    if (s < 0) s = 0;
                    if (divisor != 1) s /= divisor;
                    r[ch] = s & 0xFF;
                  }
                  wr.Write(oc, r[0], r[1], r[2]);
                });
}

// Order statistics. Neighbours outside the rectangle repeat the nearest
// rectangle pixel, so the borders keep their values instead of turning black.
void IMG_FilterRank(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                    IMG_Image* out) {
  Writer wr{out, RemapOf(options)};
  const int kind = filter->Kind;
  ForEachWindow(source, options, out, false,
                [&](const Px* win, const IMG_PixelCursor& oc, int, int) {
                  int r[3];
                  for (int ch = 0; ch < 3; ++ch) {
                    int v[9];
                    for (int k = 0; k < 9; ++k) v[k] = win[k].c[ch];
                    if (kind == IMG_FILTER_MAXIMUM) {
                      r[ch] = *std::max_element(v, v + 9);
                    } else if (kind == IMG_FILTER_MINIMUM) {
                      r[ch] = *std::min_element(v, v + 9);
                    } else {
                      std::nth_element(v, v + 4, v + 9);
                      r[ch] = v[4];
                    }
                  }
                  wr.Write(oc, r[0], r[1], r[2]);
                });
}

void IMG_FilterLightness(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                         IMG_Image* out) {
  const int* w = filter->Weights ? filter->Weights : kOnes;
  const int divisor = filter->Divisor == 0 ? 1 : filter->Divisor;
  Writer wr{out, RemapOf(options)};
  ForEachWindow(source, options, out, false,
                [&](const Px* win, const IMG_PixelCursor& oc, int, int) {
                  int sum = 0, l, h, s;
                  for (int k = 0; k < 9; ++k) {
                    int mx = std::max({win[k].c[0], win[k].c[1], win[k].c[2]});
                    int mn = std::min({win[k].c[0], win[k].c[1], win[k].c[2]});
                    sum += w[k] * ((mx + mn) / 2);
                  }
                  ToHls(win[4], &l, &h, &s);
                  int nl = Clamp255(sum / divisor);
                  int r0, r1, r2;
                  if (s == 0) {
                    r0 = r1 = r2 = nl;
                  } else {
                    int m2 = nl <= 127 ? nl + s * nl / 255 : nl + s - nl * s / 255;
                    int m1 = 2 * nl - m2;
                    r0 = HueComponent(m1, m2, h >= 240 ? h - 240 : h + 120);
                    r1 = HueComponent(m1, m2, h);
                    r2 = HueComponent(m1, m2, h < 120 ? h + 240 : h - 120);
                  }
                  wr.Write(oc, r0 & 0xFF, r1 & 0xFF, r2 & 0xFF);
                });
}

void IMG_FilterEdges(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                     IMG_Image* out) {
  const int* w = filter->Weights ? filter->Weights : kLeftRight;
  Writer wr{out, RemapOf(options)};
  ForEachWindow(
      source, options, out, true, [&](const Px* win, const IMG_PixelCursor& oc, int, int) {
        int e = 0;
        for (int k = 0; k < 9; ++k) {
          int q = ((212 * win[k].c[0] - 528 * win[k].c[1] + 311 * win[k].c[2]) / 1000) & 0xFF;
          e += w[k] * q;
        }
        e = e < 0 ? -e : e;
        if (e > 255) e = 255;
        wr.Write(oc, e, e, e);
      });
}

void IMG_FilterDetail(IMG_Image* source, const IMG_Options* options, const IMG_Filter*,
                      IMG_Image* out) {
  if (!Readable(source->Format.Id)) return;
  IMG_FilterWeighted(source, options, &kBuiltIn[6], out);
  const Rect r = RectOf(source, options);
  Writer wr{out, RemapOf(options)};
  for (int y = 0; y < r.h; ++y) {
    IMG_PixelCursor sc, oc;
    if (!IMG_CursorStart(&sc, source, r.x0, r.y0 + y) || !IMG_CursorStart(&oc, out, 0, y)) return;
    for (int x = 0; x < r.w; ++x) {
      if (!sc.Ok) return;
      Px s = ReadPixel(source, sc), m = ReadPixel(out, oc);
      wr.Write(oc, Clamp255(s.c[0] - m.c[0]), Clamp255(s.c[1] - m.c[1]), Clamp255(s.c[2] - m.c[2]));
      IMG_CursorRight(&sc);
      IMG_CursorRight(&oc);
    }
  }
}

void IMG_FilterScale(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                     IMG_Image* out) {
  if (!Readable(source->Format.Id)) return;
  const Rect r = RectOf(source, options);
  Writer wr{out, RemapOf(options)};
  for (int y = 0; y < r.h; ++y) {
    IMG_PixelCursor sc, oc;
    if (!IMG_CursorStart(&sc, source, r.x0, r.y0 + y) || !IMG_CursorStart(&oc, out, 0, y)) return;
    for (int x = 0; x < r.w; ++x) {
      if (!sc.Ok) return;
      Px s = ReadPixel(source, sc);
      int v[3];
      for (int ch = 0; ch < 3; ++ch)
        v[ch] = Clamp255(static_cast<int>(static_cast<int64_t>(filter->Factor) * s.c[ch] / 255));
      wr.Write(oc, v[0], v[1], v[2]);
      IMG_CursorRight(&sc);
      IMG_CursorRight(&oc);
    }
  }
}

int IMG_FilterImage(IMG_Image* source, const IMG_Options* options, int type, IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  if (!source) return IMG_ERR_NULL_IMAGE;
  // Every type without a record is refused, type 0 included.
  bool known = type == IMG_FILTER_AVERAGE || type == IMG_FILTER_DETAIL;
  for (const IMG_Filter& f : kBuiltIn) known = known || f.Kind == type;
  if (!known) return IMG_ERR_NO_OPERATION;
  if (options && (options->Flags & IMG_OPT_RECT)) {
    // The rectangle must lie inside the source.
    const float* q = options->Rect;
    for (int i = 0; i < 4; ++i)
      if (!(q[i] >= 0) || q[i] > 2147483520.0f) return IMG_ERR_BAD_ARGUMENT;
    const Rect r = RectOf(source, options);
    if (static_cast<int64_t>(r.x0) + r.w > source->Width ||
        static_cast<int64_t>(r.y0) + r.h > source->Height)
      return IMG_ERR_BAD_ARGUMENT;
  }
  IMG_Filter* filter = nullptr;
  int err = type == IMG_FILTER_AVERAGE ? IMG_CreateFilter(&filter, type, 3, 3, kOnes, 9)
                                       : IMG_CreateFilter(&filter, type, 0, 0, nullptr, 0);
  if (err) return err;
  const Rect r = RectOf(source, options);
  IMG_Attr attrs[2] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1),
                       IMG_AttrPtr(IMG_TAG_COLORMAP, source->ColorMap)};
  IMG_Image* result = nullptr;
  err = IMG_CreateImage(&result, &source->Format, r.w, r.h, attrs, source->ColorMap ? 2 : 1);
  if (err) {
    *out = nullptr;
    IMG_FreeFilter(filter);
    return err;
  }
  switch (filter->Kind) {
    case IMG_FILTER_SHARPEN:
    case 11:
      IMG_FilterLightness(source, options, filter, result);
      break;
    case IMG_FILTER_DETAIL:
      IMG_FilterDetail(source, options, filter, result);
      break;
    case IMG_FILTER_SCALE:
      IMG_FilterScale(source, options, filter, result);
      break;
    case IMG_FILTER_EDGES_DIAGONAL:
    case IMG_FILTER_EDGES_TOP_BOTTOM:
    case IMG_FILTER_EDGES_LEFT_RIGHT:
      IMG_FilterEdges(source, options, filter, result);
      break;
    case IMG_FILTER_MAXIMUM:
    case IMG_FILTER_MINIMUM:
    case IMG_FILTER_MEDIAN:
      IMG_FilterRank(source, options, filter, result);
      break;
    default:
      IMG_FilterWeighted(source, options, filter, result);
      break;
  }
  IMG_FreeFilter(filter);
  *out = result;
  return 0;
}
