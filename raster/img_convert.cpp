// Pixel-format conversions between the six standard formats, with the colour
// reductions of indexed and bitonal targets: nearest colour or threshold,
// Floyd-Steinberg, randomized and three-row diffusion, and ordered dither.
// Rows are walked with tile-crossing cursors, so tiled sources convert as
// untiled ones do.
#include "raster/img_convert.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "raster/img_colormap.h"
#include "raster/img_copy.h"
#include "raster/img_dither.h"
#include "raster/img_tile.h"

namespace {

// Process-wide state of the conversions: the noise generator of the
// randomized diffusions and the allocator of their error rows.
struct ConvertModule {
  uint32_t NoiseState = 0x5620AF23u;
  IMG_ScratchAlloc ScratchAlloc = nullptr;
};
ConvertModule g_module;

struct FreeScratch {
  void operator()(int* p) const { std::free(p); }
};
using ScratchInts = std::unique_ptr<int[], FreeScratch>;

// count zeroed ints from the scratch allocator, or null.
ScratchInts AllocScratch(size_t count) {
  IMG_ScratchAlloc alloc = g_module.ScratchAlloc ? g_module.ScratchAlloc : std::calloc;
  return ScratchInts(static_cast<int*>(alloc(count ? count : 1, sizeof(int))));
}

struct Rgb {
  int r, g, b;
};

int Mod16(int64_t v) {
  return static_cast<int>(((v % 16) + 16) % 16);
}

int Widen5(int v) {
  return (v << 3) | (v >> 2);
}

uint32_t Pack16(int r, int g, int b) {
  return (static_cast<uint32_t>(r >> 3) << 11) | (static_cast<uint32_t>(g >> 3) << 6) |
         (static_cast<uint32_t>(b >> 3) << 1);
}

// Entry value of a map's plane, read as the entry's first byte.
int PlaneValue(const IMG_ColorMap* map, uint8_t* const* planes, int c, int index) {
  int bytes = map->EntryBits == 8 ? 1 : map->EntryBits == 16 ? 2 : 4;
  return planes[c] ? planes[c][static_cast<size_t>(index) * bytes] : 0;
}

// Colour of an index in a map: grey maps give (v, v, v).
Rgb IndexColour(const IMG_ColorMap* map, int index, bool device) {
  if (!map) return {index, index, index};
  if (index < 0 || index >= map->Size) return {0, 0, 0};
  uint8_t* const* planes = device ? map->DevicePlanes : map->Planes;
  if (map->Model == IMG_CM_MODEL_GREY || map->ComponentCount < 3) {
    int v = PlaneValue(map, planes, 0, index);
    return {v, v, v};
  }
  return {PlaneValue(map, planes, 0, index), PlaneValue(map, planes, 1, index),
          PlaneValue(map, planes, 2, index)};
}

// Reads the colour of the source pixel under a cursor.
Rgb ReadColour(const IMG_Image* source, const IMG_PixelCursor& c) {
  const uint8_t* p = IMG_CursorByte(&c);
  switch (source->Format.Id) {
    case IMG_FMT_INDEXED8:
      return IndexColour(source->ColorMap, p[0], false);
    case IMG_FMT_RGB16: {
      unsigned v = (static_cast<unsigned>(p[0]) << 8) | p[1];
      return {Widen5((v >> 11) & 31), Widen5((v >> 6) & 31), Widen5((v >> 1) & 31)};
    }
    case IMG_FMT_RGB24:
    case IMG_FMT_RGB32:
      return {p[0], p[1], p[2]};
    default:
      return {p[0], p[0], p[0]};
  }
}

// Writes a colour into a direct-colour or grey target pixel.
void WriteColour(int targetId, bool bgr, uint8_t* p, Rgb c) {
  switch (targetId) {
    case IMG_FMT_RGB16: {
      uint32_t v = Pack16(c.r, c.g, c.b);
      p[0] = static_cast<uint8_t>(v >> 8);
      p[1] = static_cast<uint8_t>(v);
      break;
    }
    case IMG_FMT_RGB24:
    case IMG_FMT_RGB32:
      p[0] = static_cast<uint8_t>(bgr ? c.b : c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(bgr ? c.r : c.b);
      if (targetId == IMG_FMT_RGB32) p[3] = 0;
      break;
    case IMG_FMT_GREY8:
      p[0] = static_cast<uint8_t>(IMG_Luminance(c.r, c.g, c.b));
      break;
    default:
      break;
  }
}

void SetBit(const IMG_PixelCursor& c, bool set) {
  uint8_t* p = IMG_CursorByte(&c);
  if (set)
    *p |= IMG_CursorMask(&c);
  else
    *p &= static_cast<uint8_t>(~IMG_CursorMask(&c));
}

bool GetBit(const IMG_PixelCursor& c) {
  return (*IMG_CursorByte(&c) & IMG_CursorMask(&c)) != 0;
}

// Row walker over source and target with tile-crossing cursors; rows may run
// right to left for serpentine scans.
struct RowWalk {
  IMG_PixelCursor s, t;
  bool Start(IMG_Image* source, IMG_Image* target, int y, bool leftward) {
    int x = leftward ? source->Width - 1 : 0;
    return IMG_CursorStart(&s, source, x, y) && IMG_CursorStart(&t, target, x, y);
  }
  void Step(bool leftward) {
    if (leftward) {
      IMG_CursorLeft(&s);
      IMG_CursorLeft(&t);
    } else {
      IMG_CursorRight(&s);
      IMG_CursorRight(&t);
    }
  }
  bool Ok() const { return s.Ok && t.Ok; }
};

// The target map of a reduction and how indices are written and measured.
struct Reduction {
  const IMG_ColorMap* Map = nullptr;
  bool Remap = false;
  int Index(int r, int g, int b) const { return IMG_MapLookup(Map, r, g, b); }
  uint8_t Written(int index) const {
    if (Remap && (Map->Flags & IMG_CM_INDEX_TABLE) && Map->IndexTable && index >= 0 &&
        index < Map->Size)
      return Map->IndexTable[index];
    return static_cast<uint8_t>(index);
  }
  Rgb ErrorColour(int index) const { return IndexColour(Map, index, Remap); }
};

int ConvertDirect(IMG_Image* source, IMG_Image* target, bool bgr) {
  for (int y = 0; y < source->Height; ++y) {
    RowWalk w;
    if (!w.Start(source, target, y, false)) return IMG_ERR_NOMEM;
    for (int x = 0; x < source->Width; ++x) {
      if (!w.Ok()) return IMG_ERR_NOMEM;
      // The whole source pixel is read before the target is written, so a
      // conversion in place works.
      Rgb c = ReadColour(source, w.s);
      WriteColour(target->Format.Id, bgr, IMG_CursorByte(&w.t), c);
      w.Step(false);
    }
  }
  return 0;
}

// Nearest colour per pixel.
int ReduceNearest(IMG_Image* source, IMG_Image* target, const Reduction& red) {
  for (int y = 0; y < source->Height; ++y) {
    RowWalk w;
    if (!w.Start(source, target, y, false)) return IMG_ERR_NOMEM;
    for (int x = 0; x < source->Width; ++x) {
      if (!w.Ok()) return IMG_ERR_NOMEM;
      Rgb c = ReadColour(source, w.s);
      *IMG_CursorByte(&w.t) = red.Written(red.Index(c.r, c.g, c.b));
      w.Step(false);
    }
  }
  return 0;
}

// Level step of a cube axis: the step of the cube's own levels.
int CubeStep(int levels) {
  return levels <= 1 ? 256 : 256 / (levels - 1);
}

int ReduceOrdered(IMG_Image* source, IMG_Image* target, const Reduction& red, int x0, int y0) {
  const IMG_ColorMap* map = red.Map;
  int step[3];
  for (int c = 0; c < 3; ++c) step[c] = CubeStep(map->CubeSizes[c]);
  for (int y = 0; y < source->Height; ++y) {
    RowWalk w;
    if (!w.Start(source, target, y, false)) return IMG_ERR_NOMEM;
    for (int x = 0; x < source->Width; ++x) {
      if (!w.Ok()) return IMG_ERR_NOMEM;
      Rgb c = ReadColour(source, w.s);
      int t = IMG_ShearedBayer[Mod16(static_cast<int64_t>(y0) + y)]
                              [Mod16(static_cast<int64_t>(x0) + x)];
      Rgb k = IndexColour(map, red.Index(c.r, c.g, c.b), false);
      int v[3] = {c.r, c.g, c.b}, lev[3] = {k.r, k.g, k.b};
      for (int ch = 0; ch < 3; ++ch) {
        if (v[ch] == lev[ch]) continue;
        int s = step[ch], lo, hi;
        if (v[ch] > lev[ch] || lev[ch] < s) {
          lo = lev[ch];
          hi = std::min(lev[ch] + s, 255);
        } else {
          lo = lev[ch] - s;
          hi = lev[ch];
        }
        v[ch] = (hi == lo || ((v[ch] - lo) * 255) / (hi - lo) > t) ? hi : lo;
      }
      *IMG_CursorByte(&w.t) = red.Written(red.Index(v[0], v[1], v[2]));
      w.Step(false);
    }
  }
  return 0;
}

// Error rows of the colour diffusions: per channel, the current row and the
// next one or two.
struct ErrorRows {
  int Width = 0, Rows = 0;
  size_t Size = 0;
  ScratchInts Data;  // [row][channel][x]
  bool Init(int width, int rows) {
    Width = width, Rows = rows;
    Size = static_cast<size_t>(width) * 3 * rows;
    Data = AllocScratch(Size);
    return Data != nullptr;
  }
  int* Row(int r, int ch) { return Data.get() + (static_cast<size_t>(r) * 3 + ch) * Width; }
  // The next row's array becomes the current one; the finished one is
  // cleared and becomes the last.
  void Rotate() {
    int* begin = Data.get();
    int* end = begin + Size;
    std::rotate(begin, begin + static_cast<ptrdiff_t>(Width) * 3, end);
    std::fill(end - static_cast<ptrdiff_t>(Width) * 3, end, 0);
  }
};

int Clamp255(int v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

int ReduceDiffusion(IMG_Image* source, IMG_Image* target, const Reduction& red, int mode) {
  const int width = source->Width;
  ErrorRows rows;
  if (!rows.Init(width, mode == IMG_MODE_THREE_ROW ? 3 : 2)) return IMG_ERR_NOMEM;
  for (int y = 0; y < source->Height; ++y) {
    const bool leftward = (y & 1) != 0;
    const int dir = leftward ? -1 : 1;
    RowWalk w;
    if (!w.Start(source, target, y, leftward)) return IMG_ERR_NOMEM;
    int carry[3] = {0, 0, 0};
    for (int n = 0; n < width; ++n) {
      if (!w.Ok()) return IMG_ERR_NOMEM;
      const int x = leftward ? width - 1 - n : n;
      const bool first = n == 0, last = n == width - 1;
      Rgb c = ReadColour(source, w.s);
      int v[3] = {c.r, c.g, c.b};
      for (int ch = 0; ch < 3; ++ch) v[ch] = Clamp255(v[ch] + carry[ch] + rows.Row(0, ch)[x]);
      int index = red.Index(v[0], v[1], v[2]);
      *IMG_CursorByte(&w.t) = red.Written(index);
      Rgb p = red.ErrorColour(index);
      int e[3] = {v[0] - p.r, v[1] - p.g, v[2] - p.b};
      if (mode == IMG_MODE_FLOYD_STEINBERG) {
        for (int ch = 0; ch < 3; ++ch) {
          int* next = rows.Row(1, ch);
          carry[ch] = (7 * e[ch]) >> 4;
          if (!first) next[x - dir] += (3 * e[ch]) >> 4;
          next[x] += (5 * e[ch]) >> 4;
          if (!last) next[x + dir] += e[ch] >> 4;
        }
      } else if (mode == IMG_MODE_RANDOMIZED) {
        bool keep = IMG_DitherNoiseDraw() != 0;
        for (int ch = 0; ch < 3; ++ch) {
          if (keep) {
            carry[ch] = (12 * e[ch]) >> 4;
          } else {
            rows.Row(1, ch)[x] += (12 * e[ch]) >> 4;
            carry[ch] = 0;
          }
        }
        bool behind = IMG_DitherNoiseDraw() != 0;
        for (int ch = 0; ch < 3; ++ch) {
          if (behind && !first) rows.Row(1, ch)[x - dir] += (3 * e[ch]) >> 4;
          if (!behind && !last) rows.Row(1, ch)[x + dir] += e[ch] >> 4;
        }
      } else {
        // Three rows: 5 and 3 ahead in this row; 2 4 5 4 2 in the next;
        // 2 3 2 in the one after; in 32nds.
        for (int ch = 0; ch < 3; ++ch) {
          int* cur = rows.Row(0, ch);
          int* next = rows.Row(1, ch);
          int* after = rows.Row(2, ch);
          carry[ch] = (5 * e[ch]) >> 5;
          auto at = [&](int* row, int dx, int weight) {
            int xx = x + dx * dir;
            if (xx >= 0 && xx < width) row[xx] += (weight * e[ch]) >> 5;
          };
          at(cur, 2, 3);
          at(next, -2, 2), at(next, -1, 4), at(next, 0, 5), at(next, 1, 4), at(next, 2, 2);
          at(after, -1, 2), at(after, 0, 3), at(after, 1, 2);
        }
      }
      w.Step(leftward);
    }
    rows.Rotate();
  }
  return 0;
}

// Bitonal target from any colour source. For indexed sources a set bit is
// light; for every other source a set bit is dark, as in the system's images.
int ReduceToBitonal(IMG_Image* source, IMG_Image* target, int mode, bool setIsLight) {
  const int width = source->Width;
  const bool diffuse = mode != IMG_MODE_NEAREST && mode != IMG_MODE_ORDERED;
  ScratchInts rows;
  if (diffuse && !(rows = AllocScratch(2 * static_cast<size_t>(width)))) return IMG_ERR_NOMEM;
  int* cur = rows.get();
  int* next = diffuse ? cur + width : nullptr;
  for (int y = 0; y < source->Height; ++y) {
    RowWalk w;
    if (!w.Start(source, target, y, false)) return IMG_ERR_NOMEM;
    int carry = 0;
    for (int x = 0; x < width; ++x) {
      if (!w.Ok()) return IMG_ERR_NOMEM;
      Rgb c = ReadColour(source, w.s);
      int l = IMG_Luminance(c.r, c.g, c.b);
      bool light;
      if (mode == IMG_MODE_NEAREST) {
        light = l >= 129;
      } else if (mode == IMG_MODE_ORDERED) {
        light = l > IMG_BayerMatrix[y % 16][x % 16];
      } else {
        int v = l + carry + cur[x];
        light = v > 128;
        int e = v - (light ? 255 : 0);
        if (IMG_DitherNoiseDraw()) {
          next[x] = e;
          carry = 0;
        } else {
          carry = e;
        }
      }
      SetBit(w.t, setIsLight ? light : !light);
      w.Step(false);
    }
    if (diffuse) {
      std::swap(cur, next);
      std::fill(next, next + width, 0);
    }
  }
  return 0;
}

// Chooses the map of an indexed target and runs the reduction by mode.
int ReduceToIndexed(IMG_Image* source, const IMG_Options* options, IMG_Image* target) {
  const uint32_t flags = options ? options->Flags : 0;
  const int mode = (flags & IMG_OPT_CONVERT_MODE) ? options->ConvertMode : 0;
  Reduction red;
  IMG_ColorMap* made = nullptr;
  const bool indexedSource = source->Format.Id == IMG_FMT_INDEXED8;
  if (indexedSource) {
    if (flags & IMG_OPT_COLORMAP) {
      if (!options->ConvertMap) return IMG_ERR_NO_COLORMAP;
      IMG_Attr give = IMG_AttrPtr(IMG_TAG_COLORMAP, options->ConvertMap);
      int err = IMG_SetImageAttributes(target, &give, 1);
      if (err) return err;
    }
    if (!target->ColorMap) return IMG_ERR_NO_COLORMAP;
    red.Map = target->ColorMap;
    red.Remap = (flags & IMG_OPT_REMAP) && options->Remap != 0;
  } else {
    const IMG_ColorMap* chosen = nullptr;
    if (flags & IMG_OPT_COLORMAP) {
      if (!options->ConvertMap) return IMG_ERR_NO_COLORMAP;
      chosen = options->ConvertMap;
    } else {
      // A cube with its lookup built: 6 x 7 x 6 for 24-bit and grey sources,
      // 6 x 6 x 6 for 16-bit and 32-bit ones.
      static const int sizes676[3] = {6, 7, 6}, sizes666[3] = {6, 6, 6};
      const int* sizes = (source->Format.Id == IMG_FMT_RGB24 || source->Format.Id == IMG_FMT_GREY8)
                             ? sizes676
                             : sizes666;
      IMG_Attr attrs[] = {
          IMG_AttrInt(IMG_CMTAG_COMPONENTS, 3),     IMG_AttrInt(IMG_CMTAG_ENTRY_BITS, 8),
          IMG_AttrInt(IMG_CMTAG_SIZE, 256),         IMG_AttrInt(IMG_CMTAG_CUBE, 1),
          IMG_AttrPtr(IMG_CMTAG_CUBE_SIZES, sizes), IMG_AttrInt(IMG_CMTAG_LOOKUP, 1),
          IMG_AttrInt(IMG_CMTAG_MODEL, 3)};
      int err = IMG_CreateColorMap(&made, attrs, 7);
      if (err) return err;
      chosen = made;
    }
    IMG_Attr give = IMG_AttrPtr(IMG_TAG_COLORMAP, chosen);
    int err = IMG_SetImageAttributes(target, &give, 1);
    if (err) {
      IMG_DestroyColorMap(made);
      return err;
    }
    red.Map = chosen;
    red.Remap = (flags & IMG_OPT_REMAP) != 0;
  }
  const bool cube = (red.Map->Flags & IMG_CM_CUBE) && red.Map->ComponentCount >= 3;
  int err = 0;
  switch (mode) {
    case IMG_MODE_FLOYD_STEINBERG:
      err = ReduceDiffusion(source, target, red, mode);
      break;
    case IMG_MODE_RANDOMIZED:
    case IMG_MODE_THREE_ROW:
      err = indexedSource ? ReduceDiffusion(source, target, red, mode)
                          : ReduceNearest(source, target, red);
      break;
    case IMG_MODE_ORDERED: {
      int x0 = 0, y0 = 0;
      if (flags & IMG_OPT_RECT) {
        // Only the origin's place in the 16 x 16 pattern matters; it is taken
        // in floating point, so no position is cast out of the int range.
        const float ox = options->Rect[0], oy = options->Rect[1];
        if (!std::isfinite(ox) || !std::isfinite(oy)) {
          err = IMG_ERR_BAD_ARGUMENT;
          break;
        }
        x0 = static_cast<int>(std::fmod(std::trunc(ox), 16.0f));
        y0 = static_cast<int>(std::fmod(std::trunc(oy), 16.0f));
      }
      if (cube)
        err = ReduceOrdered(source, target, red, x0, y0);
      else if (!indexedSource)
        err = ReduceNearest(source, target, red);
      break;
    }
    case IMG_MODE_NEAREST:
      err = ReduceNearest(source, target, red);
      break;
    default:
      // Indexed sources know no other method: nothing is written.
      if (!indexedSource) err = ReduceNearest(source, target, red);
      break;
  }
  IMG_DestroyColorMap(made);
  return err;
}

// The conversion of every colour source (indexed, 16-bit, 24-bit, 32-bit,
// grey) into any standard target.
int ConvertColourSource(IMG_Image* source, const IMG_Options* options, IMG_Image** out) {
  if (!out || !*out) return IMG_ERR_NULL_IMAGE;
  IMG_Image* target = *out;
  if (target->Width < source->Width || target->Height < source->Height) return IMG_ERR_BAD_ARGUMENT;
  const uint32_t flags = options ? options->Flags : 0;
  const bool bgr = (flags & IMG_OPT_BGR) != 0;
  const int mode = (flags & IMG_OPT_CONVERT_MODE) ? options->ConvertMode : 0;
  // In place only the same format converts (the red-blue swap and its kin).
  if (target == source && target->Format.Id != source->Format.Id) return IMG_ERR_BAD_ARGUMENT;
  switch (target->Format.Id) {
    case IMG_FMT_BITONAL:
      if (target == source) return IMG_ERR_BAD_ARGUMENT;
      return ReduceToBitonal(source, target, mode, source->Format.Id == IMG_FMT_INDEXED8);
    case IMG_FMT_INDEXED8:
      return ReduceToIndexed(source, options, target);
    case IMG_FMT_RGB16:
    case IMG_FMT_RGB24:
    case IMG_FMT_RGB32:
    case IMG_FMT_GREY8:
      return ConvertDirect(source, target, bgr);
    default:
      return IMG_ERR_NO_OPERATION;
  }
}

}  // namespace

int IMG_DitherNoiseDraw() {
  uint32_t& s = g_module.NoiseState;
  if (s & 0x20000u) {
    s = ((s ^ 0x13u) << 1) | 1u;
    return 1;
  }
  s <<= 1;
  return 0;
}

uint32_t* IMG_DitherNoiseState() {
  return &g_module.NoiseState;
}

IMG_ScratchAlloc IMG_SetScratchAlloc(IMG_ScratchAlloc alloc) {
  IMG_ScratchAlloc old = g_module.ScratchAlloc;
  g_module.ScratchAlloc = alloc;
  return old;
}

int IMG_ConvertFromBitonal(IMG_Image* source, const IMG_Options* options,
                           const IMG_PixelFormat* targetFormat, IMG_Image** out) {
  if (!source || !out || !*out) return IMG_ERR_NULL_IMAGE;
  IMG_Image* target = *out;
  if (target->Width < source->Width || target->Height < source->Height) return IMG_ERR_BAD_ARGUMENT;
  const uint32_t flags = options ? options->Flags : 0;
  const int mode = (flags & IMG_OPT_CONVERT_MODE) ? options->ConvertMode : 0;
  const bool bgr = (flags & IMG_OPT_BGR) != 0;
  const int targetId = targetFormat ? targetFormat->Id : target->Format.Id;
  if (target == source && targetId != IMG_FMT_BITONAL) return IMG_ERR_BAD_ARGUMENT;
  if (flags & IMG_OPT_BIT_ORDER) {
    if (target == source) return IMG_ERR_BAD_ARGUMENT;
    target->BitOrder = options->ConvertBitOrder == 2 ? IMG_MSB_FIRST : IMG_LSB_FIRST;
  }
  const int w = source->Width, h = source->Height;
  if (targetId == IMG_FMT_BITONAL) {
    if (target == source) return 0;
    // The bytes are copied as they are: with another bit order the pixels of
    // each byte come out mirrored, as a byte copy gives them.
    const bool mirror = target->BitOrder != source->BitOrder;
    if (!mirror) return IMG_CopyPixelBlock(source, 0, 0, target, 0, 0, w, h) ? 0 : IMG_ERR_NOMEM;
    for (int y = 0; y < h; ++y) {
      IMG_PixelCursor t;
      if (!IMG_CursorStart(&t, target, 0, y)) return IMG_ERR_NOMEM;
      for (int x = 0; x < w; ++x) {
        int sx = mirror ? ((x & ~7) | (7 - (x & 7))) : x;
        IMG_PixelCursor s;
        bool set = false;
        if (sx < w) {
          if (!IMG_CursorStart(&s, source, sx, y)) return IMG_ERR_NOMEM;
          set = GetBit(s);
        }
        SetBit(t, set);
        IMG_CursorRight(&t);
      }
    }
    return 0;
  }
  if (mode != 0 && mode != 1 && mode != IMG_MODE_FLOYD_STEINBERG && mode != IMG_MODE_ORDERED)
    return 0;

  Rgb setColour{0, 0, 0}, clearColour{255, 255, 255};
  int setIndex = 0, clearIndex = 0;
  if (targetId == IMG_FMT_INDEXED8) {
    // A set bit is light here, the one pairing where it is.
    const IMG_ColorMap* map = target->ColorMap;
    setIndex = map ? IMG_MapLookup(map, 255, 255, 255) : 255;
    clearIndex = map ? IMG_MapLookup(map, 0, 0, 0) : 0;
  } else if (targetId == IMG_FMT_GREY8) {
    // The more frequent bit value becomes black.
    int64_t set = 0;
    for (int y = 0; y < h; ++y) {
      IMG_PixelCursor s;
      if (!IMG_CursorStart(&s, source, 0, y)) return IMG_ERR_NOMEM;
      for (int x = 0; x < w; ++x, IMG_CursorRight(&s)) set += GetBit(s);
    }
    bool setIsBlack = set * 2 > static_cast<int64_t>(w) * h;
    setColour = setIsBlack ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    clearColour = setIsBlack ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  } else if (targetId != IMG_FMT_RGB16 && targetId != IMG_FMT_RGB24 && targetId != IMG_FMT_RGB32) {
    return IMG_ERR_NO_OPERATION;
  }
  for (int y = 0; y < h; ++y) {
    RowWalk walk;
    if (!walk.Start(source, target, y, false)) return IMG_ERR_NOMEM;
    for (int x = 0; x < w; ++x) {
      if (!walk.Ok()) return IMG_ERR_NOMEM;
      bool set = GetBit(walk.s);
      uint8_t* p = IMG_CursorByte(&walk.t);
      if (targetId == IMG_FMT_INDEXED8)
        *p = static_cast<uint8_t>(set ? setIndex : clearIndex);
      else
        WriteColour(targetId, bgr, p, set ? setColour : clearColour);
      walk.Step(false);
    }
  }
  return 0;
}

int IMG_ConvertFromIndexed(IMG_Image* source, const IMG_Options* options, const IMG_PixelFormat*,
                           IMG_Image** out) {
  if (!source) return IMG_ERR_NULL_IMAGE;
  return ConvertColourSource(source, options, out);
}

int IMG_ConvertFromRGB16(IMG_Image* source, const IMG_Options* options, const IMG_PixelFormat*,
                         IMG_Image** out) {
  if (!source) return IMG_ERR_NULL_IMAGE;
  return ConvertColourSource(source, options, out);
}

int IMG_ConvertFromRGB24(IMG_Image* source, const IMG_Options* options, const IMG_PixelFormat*,
                         IMG_Image** out) {
  if (!source) return IMG_ERR_NULL_IMAGE;
  return ConvertColourSource(source, options, out);
}

int IMG_ConvertFromRGB32(IMG_Image* source, const IMG_Options* options, const IMG_PixelFormat*,
                         IMG_Image** out) {
  if (!source) return IMG_ERR_NULL_IMAGE;
  return ConvertColourSource(source, options, out);
}

int IMG_ConvertFromGrey(IMG_Image* source, const IMG_Options* options, const IMG_PixelFormat*,
                        IMG_Image** out) {
  if (!source) return IMG_ERR_NULL_IMAGE;
  return ConvertColourSource(source, options, out);
}
