// Helpers of the raster tests: images by format, pixel access that works on
// tiled images, and a deterministic pixel fill.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "raster/img_colormap.h"
#include "raster/img_image.h"
#include "raster/img_tile.h"

namespace imgtest {

inline const IMG_PixelFormat* Fmt(int id) {
  return &IMG_StandardFormats[id];
}

// Owns an image for the length of a test.
struct ImagePtr {
  IMG_Image* p = nullptr;
  ImagePtr() = default;
  explicit ImagePtr(IMG_Image* i) : p(i) {}
  ImagePtr(const ImagePtr&) = delete;
  ImagePtr& operator=(const ImagePtr&) = delete;
  ~ImagePtr() { IMG_DestroyImage(p); }
  IMG_Image* get() const { return p; }
  // For out arguments: drops the image held so far.
  IMG_Image** out() {
    IMG_DestroyImage(p);
    p = nullptr;
    return &p;
  }
  IMG_Image* operator->() const { return p; }
};

inline IMG_Image* Make(int id, int w, int h, std::initializer_list<IMG_Attr> attrs = {}) {
  std::vector<IMG_Attr> a(attrs);
  IMG_Image* img = nullptr;
  if (IMG_CreateImage(&img, Fmt(id), w, h, a.data(), static_cast<int>(a.size())) != 0)
    return nullptr;
  return img;
}

// A tiled image of tiles tw x th.
inline IMG_Image* MakeTiled(int id, int w, int h, int tw, int th,
                            std::initializer_list<IMG_Attr> more = {}) {
  std::vector<IMG_Attr> a = {IMG_AttrInt(IMG_TAG_TILE_WIDTH, tw),
                             IMG_AttrInt(IMG_TAG_TILE_HEIGHT, th)};
  a.insert(a.end(), more.begin(), more.end());
  IMG_Image* img = nullptr;
  if (IMG_CreateImage(&img, Fmt(id), w, h, a.data(), static_cast<int>(a.size())) != 0)
    return nullptr;
  return img;
}

// Pixel value (its bits, most significant byte first) at (x, y).
inline uint32_t Get(IMG_Image* img, int x, int y) {
  IMG_PixelCursor c;
  if (!IMG_CursorStart(&c, img, x, y)) return 0xFFFFFFFFu;
  const uint8_t* p = IMG_CursorByte(&c);
  int bpp = img->Format.BitsPerPixel;
  if (bpp == 1) return (*p & IMG_CursorMask(&c)) ? 1 : 0;
  uint32_t v = 0;
  for (int k = 0; k < bpp / 8; ++k) v = (v << 8) | p[k];
  return v;
}

inline void Put(IMG_Image* img, int x, int y, uint32_t v) {
  IMG_PixelCursor c;
  if (!IMG_CursorStart(&c, img, x, y)) return;
  uint8_t* p = IMG_CursorByte(&c);
  int bpp = img->Format.BitsPerPixel;
  if (bpp == 1) {
    if (v & 1)
      *p |= IMG_CursorMask(&c);
    else
      *p &= static_cast<uint8_t>(~IMG_CursorMask(&c));
    return;
  }
  for (int k = bpp / 8 - 1; k >= 0; --k, v >>= 8) p[k] = static_cast<uint8_t>(v);
}

inline void FillRandom(IMG_Image* img, unsigned seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < img->Height; ++y)
    for (int x = 0; x < img->Width; ++x) Put(img, x, y, static_cast<uint32_t>(rng()));
}

// A grey image from rows of digits (each digit times `scale`).
inline IMG_Image* Grey(const std::vector<std::string>& rows, int scale = 1) {
  IMG_Image* img =
      Make(IMG_FMT_GREY8, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      Put(img, static_cast<int>(x), static_cast<int>(y),
          static_cast<uint32_t>((rows[y][x] - '0') * scale));
  return img;
}

// Same pixel values over the whole of two images of equal size.
inline bool SamePixels(IMG_Image* a, IMG_Image* b) {
  if (a->Width != b->Width || a->Height != b->Height) return false;
  for (int y = 0; y < a->Height; ++y)
    for (int x = 0; x < a->Width; ++x)
      if (Get(a, x, y) != Get(b, x, y)) return false;
  return true;
}

}  // namespace imgtest
