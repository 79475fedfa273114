// Rectangle copies between images of one format, the flipped copy, and the
// pixel-block copy under deep copies. Every walk uses tile-crossing cursors,
// so tiled and untiled images give the same pixels.
#include "raster/img_copy.h"

#include <algorithm>
#include <cstring>

#include "raster/img_colormap.h"
#include "raster/img_tile.h"

namespace {

// Reads and writes a pixel value of a packed depth other than 1, 8, 16, 24
// or 32 bits, most significant bit first across bytes.
uint32_t GetBits(const uint8_t* p, int bit, int count) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i, ++bit) v = (v << 1) | ((p[bit >> 3] >> (7 - (bit & 7))) & 1);
  return v;
}

void PutBits(uint8_t* p, int bit, int count, uint32_t v) {
  for (int i = count - 1; i >= 0; --i, ++bit) {
    uint8_t mask = static_cast<uint8_t>(0x80 >> (bit & 7));
    if ((v >> i) & 1)
      p[bit >> 3] |= mask;
    else
      p[bit >> 3] &= static_cast<uint8_t>(~mask);
  }
}

enum class PixelRule { Bit, Bytes, Rgb16, Rgb32, Packed, InvertBit };

// Copies one pixel between two cursors by the rule. The source value is read
// whole before the destination is addressed: both cursors may be on one
// paged image, where reaching one tile can page the other out.
inline void CopyPixel(PixelRule rule, const IMG_PixelCursor& s, const IMG_PixelCursor& d,
                      int bytes) {
  uint8_t v[8] = {};
  bool set = false;
  uint32_t packed = 0;
  {
    const uint8_t* sp = IMG_CursorByte(&s);
    if (rule == PixelRule::Bit || rule == PixelRule::InvertBit)
      set = ((*sp & IMG_CursorMask(&s)) != 0) != (rule == PixelRule::InvertBit);
    else if (rule == PixelRule::Packed)
      packed = GetBits(sp, IMG_CursorBit(&s), s.Bpp);
    else
      std::memcpy(v, sp,
                  rule == PixelRule::Bytes   ? static_cast<size_t>(bytes)
                  : rule == PixelRule::Rgb16 ? 2
                                             : 3);
  }
  uint8_t* dp = IMG_CursorByte(&d);
  switch (rule) {
    case PixelRule::Bit:
    case PixelRule::InvertBit:
      if (set)
        *dp |= IMG_CursorMask(&d);
      else
        *dp &= static_cast<uint8_t>(~IMG_CursorMask(&d));
      break;
    case PixelRule::Bytes:
      std::memcpy(dp, v, bytes);
      break;
    case PixelRule::Rgb16:
      dp[0] = v[0];
      dp[1] = v[1] & 0xFE;
      break;
    case PixelRule::Rgb32:
      dp[0] = v[0], dp[1] = v[1], dp[2] = v[2];
      break;
    case PixelRule::Packed:
      PutBits(dp, IMG_CursorBit(&d), d.Bpp, packed);
      break;
  }
}

PixelRule RuleForDepth(int bpp) {
  if (bpp == 1) return PixelRule::Bit;
  if (bpp % 8 == 0) return PixelRule::Bytes;
  return PixelRule::Packed;
}

// Walks a width x height block: source rows from sourceY downward (or upward
// when sourceUp), destination rows downward. The block is inside both images.
bool CopyBlock(PixelRule rule, IMG_Image* source, int sx, int sy, bool sourceUp,
               IMG_Image* destination, int dx, int dy, int width, int height) {
  if (width <= 0 || height <= 0) return true;
  IMG_PixelCursor srcRow, dstRow;
  if (!IMG_CursorStart(&srcRow, source, sx, sy) || !IMG_CursorStart(&dstRow, destination, dx, dy))
    return false;
  const int bytes = source->Format.BitsPerPixel / 8;
  for (int j = 0; j < height; ++j) {
    IMG_CursorRefresh(&srcRow);
    IMG_CursorRefresh(&dstRow);
    IMG_PixelCursor s = srcRow, d = dstRow;
    for (int i = 0; i < width; ++i) {
      if (!s.Ok || !d.Ok) return false;
      CopyPixel(rule, s, d, bytes);
      IMG_CursorRight(&s);
      IMG_CursorRight(&d);
    }
    if (j + 1 < height) {
      if (sourceUp)
        IMG_CursorUp(&srcRow);
      else
        IMG_CursorDown(&srcRow);
      IMG_CursorDown(&dstRow);
      if (!srcRow.Ok || !dstRow.Ok) return false;
    }
  }
  return true;
}

// Clips one axis of a copy: positions i in [0, length) with source position
// s0 + step * i and destination position d0 + i both inside their images.
void ClipAxis(int64_t s0, int step, int64_t sourceSize, int64_t d0, int64_t destSize,
              int64_t length, int64_t* first, int64_t* last) {
  int64_t lo = 0, hi = length;  // [lo, hi)
  if (step > 0) {
    lo = std::max(lo, -s0);
    hi = std::min(hi, sourceSize - s0);
  } else {
    lo = std::max(lo, s0 - sourceSize + 1);
    hi = std::min(hi, s0 + 1);
  }
  lo = std::max(lo, -d0);
  hi = std::min(hi, destSize - d0);
  *first = lo;
  *last = hi;
}

int CopyRectWith(PixelRule rule, IMG_Image* source, const IMG_Options* options, int sourceX,
                 int sourceY, IMG_Image* destination, int destX, int destY, int width, int height,
                 bool copy8) {
  if (!source || !destination) return IMG_ERR_NULL_IMAGE;
  if (source->Format.BitsPerPixel != destination->Format.BitsPerPixel) return IMG_ERR_NO_OPERATION;
  uint32_t flags = options ? options->Flags : 0;
  if (copy8 && (flags & IMG_OPT_COPY8_MODE) && options->Copy8Mode != 0) return IMG_ERR_NO_OPERATION;
  // Bottom-up reading starts at source row Height - sourceY; rows outside the
  // source (as for sourceY = 0) are clipped off together with the destination
  // rows they would fill, and a clip on either side moves the other side too.
  bool up = (flags & (IMG_OPT_TRANSPARENT | IMG_OPT_BGR)) != 0;
  int64_t sy0 = up ? static_cast<int64_t>(source->Height) - sourceY : sourceY;
  int64_t i0, i1, j0, j1;
  ClipAxis(sourceX, 1, source->Width, destX, destination->Width, width, &i0, &i1);
  ClipAxis(sy0, up ? -1 : 1, source->Height, destY, destination->Height, height, &j0, &j1);
  if (i1 <= i0 || j1 <= j0) return 0;
  int64_t syStart = up ? sy0 - j0 : sy0 + j0;
  if (!CopyBlock(rule, source, static_cast<int>(sourceX + i0), static_cast<int>(syStart), up,
                 destination, static_cast<int>(destX + i0), static_cast<int>(destY + j0),
                 static_cast<int>(i1 - i0), static_cast<int>(j1 - j0)))
    return IMG_ERR_NOMEM;
  return 0;
}

}  // namespace

int IMG_CopyRect1(IMG_Image* source, const IMG_Options* options, int sourceX, int sourceY,
                  IMG_Image* destination, int destX, int destY, int width, int height) {
  return CopyRectWith(PixelRule::Bit, source, options, sourceX, sourceY, destination, destX, destY,
                      width, height, false);
}

int IMG_CopyRect8(IMG_Image* source, const IMG_Options* options, int sourceX, int sourceY,
                  IMG_Image* destination, int destX, int destY, int width, int height) {
  return CopyRectWith(PixelRule::Bytes, source, options, sourceX, sourceY, destination, destX,
                      destY, width, height, true);
}

int IMG_CopyRect16(IMG_Image* source, const IMG_Options* options, int sourceX, int sourceY,
                   IMG_Image* destination, int destX, int destY, int width, int height) {
  return CopyRectWith(PixelRule::Rgb16, source, options, sourceX, sourceY, destination, destX,
                      destY, width, height, false);
}

int IMG_CopyRect24(IMG_Image* source, const IMG_Options* options, int sourceX, int sourceY,
                   IMG_Image* destination, int destX, int destY, int width, int height) {
  return CopyRectWith(PixelRule::Bytes, source, options, sourceX, sourceY, destination, destX,
                      destY, width, height, false);
}

int IMG_CopyRect32(IMG_Image* source, const IMG_Options* options, int sourceX, int sourceY,
                   IMG_Image* destination, int destX, int destY, int width, int height) {
  return CopyRectWith(PixelRule::Rgb32, source, options, sourceX, sourceY, destination, destX,
                      destY, width, height, false);
}

bool IMG_CopyPixelBlock(IMG_Image* source, int sourceX, int sourceY, IMG_Image* destination,
                        int destX, int destY, int width, int height) {
  if (source->Format.BitsPerPixel != destination->Format.BitsPerPixel) return false;
  return CopyBlock(RuleForDepth(source->Format.BitsPerPixel), source, sourceX, sourceY, false,
                   destination, destX, destY, width, height);
}

int IMG_CropFlipped(IMG_Image* source, int x, int y, int width, int height, IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!source) return IMG_ERR_NULL_IMAGE;
  // The rectangle must lie inside the source: reading outside it is refused.
  if (x < 0 || y < 0 || width < 0 || height < 0 ||
      static_cast<int64_t>(x) + width > source->Width ||
      static_cast<int64_t>(y) + height > source->Height)
    return IMG_ERR_BAD_ARGUMENT;
  IMG_Attr attrs[2] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1),
                       IMG_AttrPtr(IMG_TAG_COLORMAP, source->ColorMap)};
  IMG_Image* copy = nullptr;
  int err = IMG_CreateImage(&copy, &source->Format, width, height, attrs, source->ColorMap ? 2 : 1);
  if (err) return err;
  int bpp = source->Format.BitsPerPixel;
  PixelRule rule = bpp == 1 ? PixelRule::InvertBit : RuleForDepth(bpp);
  if (!CopyBlock(rule, source, x, source->Height - 1 - y, true, copy, 0, 0, width, height)) {
    IMG_DestroyImage(copy);
    return IMG_ERR_NOMEM;
  }
  *out = copy;
  return 0;
}
