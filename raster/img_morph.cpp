#include "raster/img_morph.h"

#include <algorithm>

#include "raster/img_colormap.h"
#include "raster/img_copy.h"

namespace {

// Window offsets of each pass side: 2 reaches right and down, 4 one left and
// up and two right and down, 3 and 5 are centred.
void Offsets(int side, int* lo, int* hi) {
  switch (side) {
    case 3:
      *lo = -1, *hi = 1;
      break;
    case 4:
      *lo = -1, *hi = 2;
      break;
    case 5:
      *lo = -2, *hi = 2;
      break;
    default:
      *lo = 0, *hi = 1;
      break;
  }
}

// One pass; positions outside the image are left out of the window.
void Pass(const IMG_Image* s, IMG_Image* d, int side, bool dilate, bool invert) {
  int lo, hi;
  Offsets(side, &lo, &hi);
  const int w = s->Width, h = s->Height;
  for (int y = 0; y < h; ++y) {
    uint8_t* out = d->Pixels + static_cast<int64_t>(y) * d->RowBytes;
    const int y0 = std::max(0, y + lo), y1 = std::min(h - 1, y + hi);
    for (int x = 0; x < w; ++x) {
      const int x0 = std::max(0, x + lo), x1 = std::min(w - 1, x + hi);
      int v = s->Pixels[static_cast<int64_t>(y) * s->RowBytes + x];
      for (int yy = y0; yy <= y1; ++yy) {
        const uint8_t* row = s->Pixels + static_cast<int64_t>(yy) * s->RowBytes;
        for (int xx = x0; xx <= x1; ++xx)
          v = dilate ? std::max<int>(v, row[xx]) : std::min<int>(v, row[xx]);
      }
      out[x] = static_cast<uint8_t>(invert ? 255 - v : v);
    }
  }
}

int MakeLike(IMG_Image* source, IMG_Image** out) {
  IMG_Attr attrs[2] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1),
                       IMG_AttrPtr(IMG_TAG_COLORMAP, source->ColorMap)};
  return IMG_CreateImage(out, &source->Format, source->Width, source->Height, attrs,
                         source->ColorMap ? 2 : 1);
}

// Runs the chain of passes for a side. The images made here alternate as
// targets; the caller's source is only ever read, and only the last pass is
// inverted.
int Morph(IMG_Image* source, int side, const IMG_Options* options, bool dilate, IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!source) return IMG_ERR_NULL_IMAGE;
  if (side < 1) return IMG_ERR_BAD_ARGUMENT;
  if (source->Format.BitsPerPixel != 8) return IMG_ERR_NO_OPERATION;
  const bool invert = options && (options->Flags & IMG_OPT_INVERT);
  // Tiled sources and views are read from a plain copy.
  IMG_Image* plain = source;
  int err;
  if ((source->Flags & (IMG_TILED | IMG_VIEW)) || !source->Pixels) {
    if (!source->Pixels && !(source->Flags & IMG_TILED)) return IMG_ERR_BAD_ARGUMENT;
    if ((err = MakeLike(source, &plain)) != 0) return err;
    if (!IMG_CopyPixelBlock(source, 0, 0, plain, 0, 0, source->Width, source->Height)) {
      IMG_DestroyImage(plain);
      return IMG_ERR_NOMEM;
    }
  }
  IMG_Image* made[2] = {nullptr, nullptr};
  auto cleanup = [&](int code) {
    IMG_DestroyImage(made[0]);
    IMG_DestroyImage(made[1]);
    if (plain != source) IMG_DestroyImage(plain);
    return code;
  };
  if ((err = MakeLike(source, &made[0])) != 0) return cleanup(err);
  if (side > 5 && (err = MakeLike(source, &made[1])) != 0) return cleanup(err);
  const IMG_Image* from = plain;
  int target = 0;
  int n = side;
  for (;;) {
    const int pass = n > 5 ? 5 : n < 2 ? 2 : n;
    const bool last = n <= 5;
    Pass(from, made[target], pass, dilate, invert && last);
    if (last) break;
    from = made[target];
    target ^= 1;
    n -= 5;
  }
  IMG_Image* result = made[target];
  made[target] = nullptr;
  cleanup(0);
  *out = result;
  return 0;
}

}  // namespace

int IMG_DilateGrey(IMG_Image* source, int side, const IMG_Options* options, IMG_Image** out) {
  return Morph(source, side, options, true, out);
}

int IMG_ErodeGrey(IMG_Image* source, int side, const IMG_Options* options, IMG_Image** out) {
  return Morph(source, side, options, false, out);
}

int IMG_OpenGrey(IMG_Image* source, int side, const IMG_Options* options, IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  IMG_Options plain{};
  IMG_Image* eroded = nullptr;
  int err = IMG_ErodeGrey(source, side, &plain, &eroded);
  if (err) return err;
  err = IMG_DilateGrey(eroded, side, options, out);
  IMG_DestroyImage(eroded);
  return err;
}

namespace {

int SinglePass(IMG_Image* source, const IMG_Options* options, IMG_Image* destination, int side,
               bool dilate) {
  if (!source || !destination) return IMG_ERR_NULL_IMAGE;
  const uint32_t notPlain = IMG_TILED | IMG_VIEW;
  if (source->Format.BitsPerPixel != 8 || destination->Format.BitsPerPixel != 8 ||
      (source->Flags & notPlain) || (destination->Flags & notPlain) || !source->Pixels ||
      !destination->Pixels || source->Width != destination->Width ||
      source->Height != destination->Height)
    return IMG_ERR_BAD_ARGUMENT;
  Pass(source, destination, side, dilate, options && (options->Flags & IMG_OPT_INVERT));
  return 0;
}

}  // namespace

int IMG_DilateGrey2(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  return SinglePass(s, o, d, 2, true);
}
int IMG_DilateGrey3(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  return SinglePass(s, o, d, 3, true);
}
int IMG_DilateGrey4(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  return SinglePass(s, o, d, 4, true);
}
int IMG_DilateGrey5(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  return SinglePass(s, o, d, 5, true);
}
int IMG_ErodeGrey2(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  return SinglePass(s, o, d, 2, false);
}
int IMG_ErodeGrey3(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  return SinglePass(s, o, d, 3, false);
}
int IMG_ErodeGrey4(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  return SinglePass(s, o, d, 4, false);
}
int IMG_ErodeGrey5(IMG_Image* s, const IMG_Options* o, IMG_Image* d) {
  return SinglePass(s, o, d, 5, false);
}
