/*
 * Turns one colour into a pixel value for the image's format, then walks the rows with a
 * tile-crossing cursor and writes it to each pixel. Bitonal images have no single value, so there
 * each pixel compares the grey level with a dither threshold. Format and colour map errors return
 * before any pixel is written.
 */
#include "raster/img_fill.h"

#include "raster/img_colormap.h"
#include "raster/img_dither.h"
#include "raster/img_tile.h"

int IMG_FillColor(IMG_Image* image, const uint8_t* rgb) {
  if (!image) return IMG_ERR_NULL_IMAGE;
  if (!rgb) return IMG_ERR_BAD_ARGUMENT;
  const int r = rgb[0], g = rgb[1], b = rgb[2];
  const int grey = IMG_Luminance(r, g, b);
  const int id = image->Format.Id;
  uint8_t value[4] = {};
  switch (id) {
    case IMG_FMT_BITONAL:
      break;
    case IMG_FMT_INDEXED8:
      if (!image->ColorMap) return IMG_ERR_NO_COLORMAP;
      value[0] = static_cast<uint8_t>(IMG_MapLookup(image->ColorMap, r, g, b));
      break;
    case IMG_FMT_GREY8:
      // Grey pixels are grey levels; no colour map is involved.
      value[0] = static_cast<uint8_t>(grey);
      break;
    case IMG_FMT_RGB16: {
      // Five bits per channel sit above a zero low bit, high byte first: 255, 128, 0 gives 0xFC00,
      // stored as FC 00.
      unsigned v = ((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1);
      value[0] = static_cast<uint8_t>(v >> 8);
      value[1] = static_cast<uint8_t>(v);
      break;
    }
    case IMG_FMT_RGB24:
    case IMG_FMT_RGB32:
      value[0] = static_cast<uint8_t>(r), value[1] = static_cast<uint8_t>(g),
      value[2] = static_cast<uint8_t>(b);
      break;
    default:
      return IMG_ERR_NO_OPERATION;
  }
  const int bytes = id == IMG_FMT_RGB32 ? 3 : image->Format.BitsPerPixel / 8;
  if (image->Width <= 0 || image->Height <= 0) return 0;
  IMG_PixelCursor row;
  if (!IMG_CursorStart(&row, image, 0, 0)) return IMG_ERR_NOMEM;
  for (int y = 0; y < image->Height; ++y) {
    // Walking the previous row may have paged out the tile where this row starts.
    IMG_CursorRefresh(&row);
    IMG_PixelCursor c = row;
    for (int x = 0; x < image->Width; ++x) {
      if (!c.Ok) return IMG_ERR_NOMEM;
      uint8_t* p = IMG_CursorByte(&c);
      if (id == IMG_FMT_BITONAL) {
        // Black, 0, sets every bit and white, 255, none, since the thresholds run from 0 to 254.
        if (grey <= IMG_ShearedBayer[(y + 1) % 16][(x + 1) % 16])
          *p |= IMG_CursorMask(&c);
        else
          *p &= static_cast<uint8_t>(~IMG_CursorMask(&c));
      } else {
        for (int k = 0; k < bytes; ++k) p[k] = value[k];
      }
      IMG_CursorRight(&c);
    }
    if (y + 1 < image->Height) IMG_CursorDown(&row);
  }
  return 0;
}
