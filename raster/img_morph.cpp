// Grey-level morphology. One pass template serves every window side: the
// window of a pixel is clipped to the image before it is read, so positions
// outside the image are left out of the window rather than replaced.
#include "raster/img_morph.h"

#include <algorithm>

namespace {

// How far the window of a side reaches left and up (before) and right and
// down (after); the same on both axes.
struct Window {
  int before, after;
};

constexpr Window WindowOf(int side) {
  return side == 3   ? Window{1, 1}
         : side == 4 ? Window{1, 2}
         : side == 5 ? Window{2, 2}
                     : Window{0, 1};
}

bool Usable(const IMG_Image* image) {
  return image && !(image->Flags & IMG_TILED) && image->Pixels && image->Format.BitsPerPixel == 8;
}

template <int Side, bool Dilate>
void Pass(IMG_Image* source, const IMG_Options* options, IMG_Image* destination) {
  if (!Usable(source) || !Usable(destination) || destination->Width != source->Width ||
      destination->Height != source->Height)
    return;
  constexpr Window win = WindowOf(Side);
  const bool invert = options && (options->Flags & IMG_OPT_INVERT);
  const int w = source->Width, h = source->Height;
  const int64_t rb = source->RowBytes;
  for (int y = 0; y < h; ++y) {
    // Rows of the window that lie inside the image, as a contiguous span.
    const int top = std::max(0, y - win.before), bottom = std::min(h - 1, y + win.after);
    uint8_t* d = destination->Pixels + y * static_cast<int64_t>(destination->RowBytes);
    for (int x = 0; x < w; ++x) {
      const int left = std::max(0, x - win.before), right = std::min(w - 1, x + win.after);
      int v = source->Pixels[y * rb + x];
      for (int yy = top; yy <= bottom; ++yy) {
        const uint8_t* s = source->Pixels + yy * rb;
        for (int xx = left; xx <= right; ++xx)
          v = Dilate ? std::max<int>(v, s[xx]) : std::min<int>(v, s[xx]);
      }
      d[x] = static_cast<uint8_t>(invert ? 255 - v : v);
    }
  }
}

using PassFn = void (*)(IMG_Image*, const IMG_Options*, IMG_Image*);

PassFn PassOf(int side, bool dilate) {
  static const PassFn dilations[4] = {IMG_DilateGrey2, IMG_DilateGrey3, IMG_DilateGrey4,
                                      IMG_DilateGrey5};
  static const PassFn erosions[4] = {IMG_ErodeGrey2, IMG_ErodeGrey3, IMG_ErodeGrey4,
                                     IMG_ErodeGrey5};
  int k = side <= 2 ? 0 : side - 2;
  return dilate ? dilations[k] : erosions[k];
}

int CreateResult(IMG_Image* source, IMG_Image** out) {
  IMG_ColorMap* map = nullptr;
  IMG_Attr query = IMG_AttrPtr(IMG_TAG_COLORMAP, &map);
  IMG_GetImageAttributes(source, &query, 1);
  IMG_Attr attrs[2] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1), IMG_AttrPtr(IMG_TAG_COLORMAP, map)};
  int err = IMG_CreateImage(out, &source->Format, source->Width, source->Height, attrs, 2);
  if (err) *out = nullptr;
  return err;
}

// Runs the passes of a side. A side above 5 chains passes of 5 and one of the
// remainder through two images made here, each pass reading the last one's
// result; only the last pass applies the caller's options, so an inverting
// flag inverts the final values and never the values a later pass reads.
int Morph(IMG_Image* source, int side, const IMG_Options* options, IMG_Image** out, bool dilate) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!source) return IMG_ERR_NULL_IMAGE;
  if (side < 1 || !Usable(source)) return IMG_ERR_BAD_ARGUMENT;
  IMG_Image* result = nullptr;
  IMG_Image* spare = nullptr;
  if (int err = CreateResult(source, &result)) return err;
  if (side > 5) {
    if (int err = CreateResult(source, &spare)) {
      IMG_DestroyImage(result);
      return err;
    }
  }
  const IMG_Options plain{};
  IMG_Image* from = source;  // never freed here: it is the caller's until a pass replaces it
  int n = side;
  while (n > 5) {
    PassOf(5, dilate)(from, &plain, result);
    n -= 5;
    from = result;
    std::swap(result, spare);
  }
  PassOf(n, dilate)(from, options, result);
  IMG_DestroyImage(spare);  // null, or the last intermediate image
  *out = result;
  return 0;
}

}  // namespace

void IMG_DilateGrey2(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  Pass<2, true>(s, o, d);
}
void IMG_DilateGrey3(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  Pass<3, true>(s, o, d);
}
void IMG_DilateGrey4(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  Pass<4, true>(s, o, d);
}
void IMG_DilateGrey5(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  Pass<5, true>(s, o, d);
}
void IMG_ErodeGrey2(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  Pass<2, false>(s, o, d);
}
void IMG_ErodeGrey3(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  Pass<3, false>(s, o, d);
}
void IMG_ErodeGrey4(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  Pass<4, false>(s, o, d);
}
void IMG_ErodeGrey5(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  Pass<5, false>(s, o, d);
}

int IMG_DilateGrey(IMG_Image* source, int side, const IMG_Options* options, IMG_Image** out) {
  return Morph(source, side, options, out, true);
}

int IMG_ErodeGrey(IMG_Image* source, int side, const IMG_Options* options, IMG_Image** out) {
  return Morph(source, side, options, out, false);
}

int IMG_OpenGrey(IMG_Image* source, int side, const IMG_Options* options, IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  const IMG_Options plain{};
  IMG_Image* eroded = nullptr;
  if (int err = IMG_ErodeGrey(source, side, &plain, &eroded)) return err;
  int err = IMG_DilateGrey(eroded, side, options, out);
  IMG_DestroyImage(eroded);
  return err;
}
