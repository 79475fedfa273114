// Image slots of the Windows device: images drawn at pixel size (opaque or
// with a transparent colour), rasters, captures of the current off-screen
// buffer, images drawn cell by cell into a parallelogram, and the tiles of
// tile arrays scaled once and kept with the tile.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "DID/DIDW/didw_internal.h"
#include "DID/DIDW/didw_palette.h"
#include "DID/draw/did_pattern.h"
#include "foundation/ut_error.h"
#include "model/ob_color.h"
#include "platform/imaging/iml_image.h"
#include "raster/img_colormap.h"
#include "raster/img_image.h"
#include "raster/img_tile.h"
#include "raster/ras_raster.h"

namespace {

// Pixel value at (x, y), most significant byte first; 0 off the image.
uint32_t PixelValue(IMG_Image* image, int x, int y) {
  IMG_PixelCursor c;
  // A position the cursor refuses reads as 0, so a caller may ask for pixels beyond the edge;
  // BuildDib then gets paper for a 1-bit image and the colour of value 0 for an 8-bit one.
  if (!IMG_CursorStart(&c, image, x, y)) return 0;
  const uint8_t* p = IMG_CursorByte(&c);
  const int bpp = image->Format.BitsPerPixel;
  if (bpp == 1) return (*p & IMG_CursorMask(&c)) ? 1 : 0;
  uint32_t v = 0;
  // Whole bytes are shifted in from the left, so a 24-bit pixel stored as 12 34 56 (hex) becomes
  // 0x123456, which PixelRgb can hand on as 0x00RRGGBB without reordering.
  for (int k = 0; k < bpp / 8; ++k) v = (v << 8) | p[k];
  return v;
}

// r, g, b of an 8-bit value through the image's colour map (grey without
// one, or for grey maps).
void IndexedRgb(const IMG_Image* image, uint32_t v, int rgb[3]) {
  const IMG_ColorMap* map = image->ColorMap;
  // Grey is the starting answer and the later branches replace it. A missing map, a grey format,
  // or a value at or past the map's size therefore leaves the value itself as the grey level.
  rgb[0] = rgb[1] = rgb[2] = static_cast<int>(v);
  if (map == nullptr || image->Format.Id == IMG_FMT_GREY8) return;
  if (static_cast<int>(v) >= map->Size) return;
  if (map->Model == IMG_CM_MODEL_RGB && map->ComponentCount >= 3 && map->Planes[2] != nullptr) {
    for (int k = 0; k < 3; ++k) rgb[k] = map->Planes[k][v];
  } else if (map->Planes[0] != nullptr) {
    // A map that does not qualify as three-plane RGB supplies one level from its first plane, used
    // for red, green and blue alike.
    rgb[0] = rgb[1] = rgb[2] = map->Planes[0][v];
  }
}

// 0x00RRGGBB of pixel (x, y) of a 1-, 8- or 24-bit image; 1-bits are
// `ink`, 0-bits `paper`.
uint32_t PixelRgb(IMG_Image* image, int x, int y, uint32_t ink, uint32_t paper) {
  const uint32_t v = PixelValue(image, x, y);
  switch (image->Format.BitsPerPixel) {
    case 1:
      return v ? ink : paper;
    case 8: {
      int rgb[3];
      IndexedRgb(image, v, rgb);
      return static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    }
    default:
      return v & 0xFFFFFF;
  }
}

// A COLORREF holds red in its low byte, the reverse of the 0x00RRGGBB used by PixelRgb. Orange
// RGB(255, 128, 0) is 0x000080FF as a COLORREF and comes out as 0xFF8000.
uint32_t RgbOf(COLORREF c) {
  return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 |
         GetBValue(c);
}

// 16- and 32-bit images are drawn through a 24-bit copy; others as they
// are. Null when the conversion fails.
IMG_Image* Drawable(IMG_Image* image, IMG_Image** temporary) {
  *temporary = nullptr;
  const int bpp = image->Format.BitsPerPixel;
  if (bpp == 1 || bpp == 8 || bpp == 24) return image;
  // The copy goes into *temporary, which the caller must destroy, while the returned pointer is
  // merely the image to read. When no conversion was needed *temporary stays null and the returned
  // image still belongs to its owner.
  if (IMG_ConvertImage(image, nullptr, &IMG_StandardFormats[IMG_FMT_RGB24], temporary) != 0) {
    return nullptr;
  }
  return *temporary;
}

// A top-down 24-bit DIB of the rectangle of an image, colours resolved.
struct Dib {
  BITMAPINFO info{};
  std::vector<uint8_t> bits;
  int width = 0, height = 0;
};

// Resolves a rectangle of the source to plain RGB pixel by pixel, so that neither a colour map nor
// 1-bit colours are left for GDI to interpret. The rectangle may reach past the image, since
// PixelValue answers 0 there, but an empty one is refused.
bool BuildDib(IMG_Image* image, int sx, int sy, int width, int height, uint32_t ink, uint32_t paper,
              Dib* dib) {
  IMG_Image* temporary = nullptr;
  IMG_Image* src = Drawable(image, &temporary);
  if (src == nullptr || width <= 0 || height <= 0) return false;
  // DIB rows must start on 4-byte boundaries. A width of 5 needs 15 bytes and gets 16; the spare
  // byte keeps the zero from assign. The 64-bit arithmetic keeps width * 3 from overflowing.
  const int64_t rowBytes = (int64_t{width} * 3 + 3) / 4 * 4;
  dib->bits.assign(static_cast<size_t>(rowBytes * height), 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib->bits.data() + rowBytes * y;
    for (int x = 0; x < width; ++x) {
      const uint32_t c = PixelRgb(src, sx + x, sy + y, ink, paper);
      // A 24-bit DIB stores blue first, then green, then red, so the low byte of 0x00RRGGBB is
      // written first.
      row[3 * x] = static_cast<uint8_t>(c);
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
    }
  }
  IMG_DestroyImage(temporary);
  BITMAPINFOHEADER& h = dib->info.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = -height;  // top-down
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  dib->width = width;
  dib->height = height;
  return true;
}

// The shared palette as background palette of the drawing DC.
void SelectSharedPalette(DID_Context* ctx, HDC dc) {
  DID_Handle palette = nullptr;
  // With no palette to share, the DC is left as it is. Otherwise the palette is selected first and
  // realized afterwards, because RealizePalette works on the palette currently selected in the DC.
  if (DIDW_GetPalette(ctx, &palette) != 1 || palette == nullptr) return;
  HPALETTE old = SelectPalette(dc, static_cast<HPALETTE>(palette), TRUE);
  if (old != nullptr) UnrealizeObject(DIDW_Obj(old));
  RealizePalette(dc);
}

// The short circuit matters: the colour map is prepared only on a device in palette mode that has
// not done so yet. The drawing slots call this before SelectSharedPalette and give up when it
// fails.
bool PreparePalette(DID_Context* ctx, DIDW_Device* device) {
  return !device->paletteMode || device->colorMapPrepared || DIDW_PrepareColorMap(ctx) == 1;
}

}  // namespace

// Expands tightly packed rows into padded ones. With rowBytes 5 and pad 3, each 5-byte row takes 8
// bytes at the destination, the last 3 zero. The destination must hold rows * (rowBytes + pad)
// bytes and must not overlap the source, as memcpy requires.
void DIDW_CopyPaddedRows(const uint8_t* source, uint8_t* destination, int rowBytes, int rows,
                         int pad) {
  for (int y = 0; y < rows; ++y) {
    std::memcpy(destination, source, static_cast<size_t>(rowBytes));
    std::memset(destination + rowBytes, 0, static_cast<size_t>(pad));
    source += rowBytes;
    destination += rowBytes + pad;
  }
}

// Draws a bitmap while leaving out one colour, using two monochrome masks and an off-screen
// composition. The caller keeps ownership of the bitmap, which must not be selected into another
// DC at the time, since GDI lets a bitmap be selected into one DC only.
int DIDW_MaskBlit(HDC dc, HBITMAP bitmap, int x, int y, COLORREF transparent) {
  HDC source = CreateCompatibleDC(dc);
  if (source == nullptr) return 0;
  HGDIOBJ oldSource = SelectObject(source, DIDW_Obj(bitmap));
  BITMAP info{};
  GetObjectA(DIDW_Obj(bitmap), sizeof info, &info);
  POINT size{info.bmWidth, info.bmHeight};
  DPtoLP(source, &size, 1);
  SetMapMode(source, GetMapMode(dc));
  const int w = size.x, h = size.y;
  HDC maskDC = CreateCompatibleDC(dc), inverseDC = CreateCompatibleDC(dc);
  HDC composeDC = CreateCompatibleDC(dc), saveDC = CreateCompatibleDC(dc);
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr), inverse = CreateBitmap(w, h, 1, 1, nullptr);
  HBITMAP compose = CreateCompatibleBitmap(dc, w, h), save = CreateCompatibleBitmap(dc, w, h);
  // Everything is created before anything is drawn, so if one object is missing the target DC
  // stays untouched, the cleanup below skips the null handles and the result is 0.
  const bool ready =
      maskDC && inverseDC && composeDC && saveDC && mask && inverse && compose && save;
  HGDIOBJ olds[4] = {};
  if (ready) {
    olds[0] = SelectObject(maskDC, DIDW_Obj(mask));
    olds[1] = SelectObject(inverseDC, DIDW_Obj(inverse));
    olds[2] = SelectObject(composeDC, DIDW_Obj(compose));
    olds[3] = SelectObject(saveDC, DIDW_Obj(save));
    // The source bitmap is changed in place further down, so its pixels are saved first and copied
    // back at the end; the caller finds its bitmap as it was.
    BitBlt(saveDC, 0, 0, w, h, source, 0, 0, SRCCOPY);
    // Transparent pixels become 1 in the object mask.
    const COLORREF background = SetBkColor(source, transparent);
    // When GDI copies colour to monochrome, pixels equal to the source DC's background colour
    // become 1 and others 0. That is why the transparent colour is set as background just for this
    // copy.
    BitBlt(maskDC, 0, 0, w, h, source, 0, 0, SRCCOPY);
    SetBkColor(source, background);
    BitBlt(inverseDC, 0, 0, w, h, maskDC, 0, 0, NOTSRCCOPY);
    BitBlt(composeDC, 0, 0, w, h, dc, x, y, SRCCOPY);
    // The mask keeps the target's pixels where the bitmap is transparent and blackens the rest;
    // the next step does the opposite to the bitmap. ORing the two then gives target | 0 at a
    // transparent pixel and 0 | source at an opaque one.
    BitBlt(composeDC, 0, 0, w, h, maskDC, 0, 0, SRCAND);
    BitBlt(source, 0, 0, w, h, inverseDC, 0, 0, SRCAND);
    BitBlt(composeDC, 0, 0, w, h, source, 0, 0, SRCPAINT);
    // The target receives the finished composition in a single copy, so the half-masked stages do
    // not show on it.
    BitBlt(dc, x, y, w, h, composeDC, 0, 0, SRCCOPY);
    BitBlt(source, 0, 0, w, h, saveDC, 0, 0, SRCCOPY);
    // The old bitmaps go back before the cleanup, because GDI does not delete a bitmap that is
    // still selected into a DC.
    SelectObject(maskDC, olds[0]);
    SelectObject(inverseDC, olds[1]);
    SelectObject(composeDC, olds[2]);
    SelectObject(saveDC, olds[3]);
  }
  for (HBITMAP b : {mask, inverse, compose, save}) {
    if (b != nullptr) DeleteObject(DIDW_Obj(b));
  }
  for (HDC d : {maskDC, inverseDC, composeDC, saveDC}) {
    if (d != nullptr) DeleteDC(d);
  }
  SelectObject(source, oldSource);
  DeleteDC(source);
  return ready ? 1 : 0;
}

int DIDW_DrawImageTransparent(DID_Context* ctx, IMG_Image* image, const uint8_t* colour1,
                              const uint8_t* colour2, const uint8_t* colour3,
                              const IMG_Options* options, int sourceX, int sourceY, int width,
                              int height, int destinationX, int destinationY) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->drawDC == nullptr || image == nullptr) return 0;
  if (!PreparePalette(ctx, device)) return 0;
  static const uint8_t kBlack[3] = {0, 0, 0};
  if (colour1 == nullptr) colour1 = kBlack;
  if (colour2 == nullptr) colour2 = kBlack;
  // This default must follow the one for colour2. With both missing they end up equal, which the
  // comparison below takes as a request to leave out the device background.
  if (colour3 == nullptr) colour3 = colour2;
  uint32_t ink;
  // Despite the field's name, the option colour serves here as the ink for the 1-bits of a bitonal
  // image and takes precedence over colour1. It does not choose the colour that is left out.
  if (options != nullptr && (options->Flags & IMG_OPT_TRANSPARENT)) {
    ink = static_cast<uint32_t>(options->Transparent[0] << 16 | options->Transparent[1] << 8 |
                                options->Transparent[2]);
  } else {
    ink = static_cast<uint32_t>(colour1[0] << 16 | colour1[1] << 8 | colour1[2]);
  }
  // The 0-bits of a bitonal image take the device background. When colour2 equals colour3 that is
  // also the transparent colour, so only the 1-bits are drawn and whatever lies beneath shows
  // through the rest.
  const uint32_t paper = RgbOf(device->background);
  // The third colour equal to the second stands for the device background.
  const COLORREF transparent = std::memcmp(colour2, colour3, 3) == 0
                                   ? (device->background & 0xFFFFFF)
                                   : RGB(colour3[0], colour3[1], colour3[2]);
  SelectSharedPalette(ctx, device->drawDC);
  Dib dib;
  if (!BuildDib(image, sourceX, sourceY, width, height, ink, paper, &dib)) return 0;
  HBITMAP bitmap = CreateCompatibleBitmap(device->drawDC, width, height);
  if (bitmap == nullptr) return 0;
  // The bitmap is filled while no DC has it selected, as SetDIBits requires; DIDW_MaskBlit selects
  // it only afterwards.
  SetDIBits(device->drawDC, bitmap, 0, static_cast<UINT>(height), dib.bits.data(), &dib.info,
            DIB_RGB_COLORS);
  DIDW_MaskBlit(device->drawDC, bitmap, destinationX, destinationY, transparent);
  DeleteObject(DIDW_Obj(bitmap));
  return 1;
}

int DIDW_DrawImage(DID_Context* ctx, IMG_Image* image, const IMG_Options* options, int sourceX,
                   int sourceY, int width, int height, int destinationX, int destinationY,
                   int transparent, const uint8_t* colour1, const uint8_t* colour2,
                   const uint8_t* colour3) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  // Having nothing to draw, or nowhere to draw it, counts as success here; only a missing device
  // gives 0.
  if (device->drawDC == nullptr || image == nullptr) return 1;
  // Never stretched: the rectangle is cropped to the image.
  sourceX = std::max(sourceX, 0);
  sourceY = std::max(sourceY, 0);
  // The start is raised to 0 before the extent is cut, so the limit counts from the first column
  // really read. An image 100 wide with sourceX 90 and width 20 leaves 10 columns. A start past
  // the edge gives a negative width and ends the call below.
  width = std::min(width, image->Width - sourceX);
  height = std::min(height, image->Height - sourceY);
  if (width <= 0 || height <= 0) return 1;
  HDC dc = device->drawDC;
  // The mask route copies the target's pixels back out of the DC to combine them, which a raster
  // printer generally cannot supply. Such a printer therefore gets the opaque drawing even when
  // transparency was asked for.
  if (transparent == 1 && GetDeviceCaps(dc, TECHNOLOGY) != DT_RASPRINTER) {
    DIDW_DrawImageTransparent(ctx, image, colour1, colour2, colour3, options, sourceX, sourceY,
                              width, height, destinationX, destinationY);
    return 1;
  }
  if (!PreparePalette(ctx, device)) return 1;
  uint32_t ink = 0;
  // On the opaque route the ink of a bitonal image is the option colour or black; colour1 to
  // colour3 play no part. Its 0-bits are painted in the device background.
  if (options != nullptr && (options->Flags & IMG_OPT_TRANSPARENT)) {
    ink = static_cast<uint32_t>(options->Transparent[0] << 16 | options->Transparent[1] << 8 |
                                options->Transparent[2]);
  }
  SelectSharedPalette(ctx, dc);
  Dib dib;
  if (!BuildDib(image, sourceX, sourceY, width, height, ink, RgbOf(device->background), &dib)) {
    return 1;
  }
  // Source and destination extents are equal, so nothing is scaled; BuildDib has already cut out
  // the rectangle, which is why the source offset is 0, 0.
  StretchDIBits(dc, destinationX, destinationY, width, height, 0, 0, width, height, dib.bits.data(),
                &dib.info, DIB_RGB_COLORS, SRCCOPY);
  return 1;
}

namespace {

// The raster's source rectangle resampled, nearest cell per pixel, to no
// more than twice `width` x `height` pixels, with the rectangle moved onto
// it: a
// raster of millions of cells shown in a few hundred pixels is drawn from
// what the device can show instead of being cloned and scaled whole on
// every draw. Null when there is little to gain or it cannot be made.
RAS_Raster* ReducedRaster(RAS_Raster* raster, double* x0, double* y0, double* x1, double* y1,
                          int width, int height) {
  int w = 0, h = 0, bpp = 0;
  const int handle = RAS_Handle(raster);
  if (handle < 0 || width <= 0 || height <= 0) return nullptr;
  IML_BitmapInfoHeader* hdr = IML_GetHeader(handle, &w, &h, &bpp);
  if (hdr == nullptr || (bpp != 1 && bpp != 8 && bpp != 24) || w <= 0 || h <= 0) return nullptr;
  // The corners may arrive in either order and outside the raster. The lower one is clamped to the
  // raster first and then serves as the floor for the upper one, so the spans below cannot turn
  // negative.
  const double lx = std::clamp(std::min(*x0, *x1), 0.0, w - 1.0);
  const double ly = std::clamp(std::min(*y0, *y1), 0.0, h - 1.0);
  const double ux = std::clamp(std::max(*x0, *x1), lx, w - 1.0);
  const double uy = std::clamp(std::max(*y0, *y1), ly, h - 1.0);
  const int sx = static_cast<int>(lx), sy = static_cast<int>(ly);
  // The box names cells inclusively, hence the + 1: corners 10 and 19 make 10 cells. The clamp
  // keeps at least one cell and stops at the raster's edge.
  const int sw = std::clamp(static_cast<int>(ux - lx + 1), 1, w - sx);
  const int sh = std::clamp(static_cast<int>(uy - ly + 1), 1, h - sy);
  // Twice the pixels shown, so that the layer's own shrinking (smoothed
  // when asked) still has something to work on.
  const int dw = static_cast<int>(std::min<int64_t>(sw, 2 * int64_t{width}));
  const int dh = static_cast<int>(std::min<int64_t>(sh, 2 * int64_t{height}));
  // A reduction must leave less than a quarter of the cells to be worth making. For 10000 x 8000
  // cells shown in 500 x 400 pixels the target is 1000 x 800, and 80 million exceeds 3.2 million,
  // so it is made. For 1500 x 1200 cells, 1.8 million does not, and the raster is drawn directly.
  if (int64_t{sw} * sh <= 4 * int64_t{dw} * dh) return nullptr;
  const int entries = IML_PaletteHeld(hdr);
  const int64_t stride = IML_RowBytes(dw, bpp);
  const size_t head = sizeof(IML_BitmapInfoHeader) + 4 * size_t(entries);
  std::vector<uint8_t> dib;
  try {
    dib.assign(head + size_t(stride) * size_t(dh), 0);
  } catch (const std::bad_alloc&) {
    // Running out of memory here is not an error for the caller: DIDW_DrawRaster carries on with
    // the full raster.
    return nullptr;
  }
  IML_BitmapInfoHeader out = *hdr;
  // The source header may be longer than the basic one. The copy keeps just the basic header, so
  // its size field is reset, and the palette is fetched from behind the source's real header
  // length.
  out.Size = sizeof(IML_BitmapInfoHeader);
  out.Width = dw;
  // The sign of the height tells whether rows run top-down or bottom-up. Keeping it gives the copy
  // the same row order as the source.
  out.Height = hdr->Height < 0 ? -dh : dh;
  out.SizeImage = static_cast<uint32_t>(stride * dh);
  std::memcpy(dib.data(), &out, sizeof out);
  std::memcpy(dib.data() + sizeof out, reinterpret_cast<uint8_t*>(hdr) + hdr->Size,
              4 * size_t(entries));
  auto* made = reinterpret_cast<IML_BitmapInfoHeader*>(dib.data());
  std::vector<int> columns(static_cast<size_t>(dw));
  // Samples are taken at the middle of each target column. Reducing 10 cells to 4 picks 1, 3, 6
  // and 8. Since (i + 0.5) / dw stays below 1, the index cannot leave the source span. The list is
  // worked out once and serves all rows.
  for (int i = 0; i < dw; ++i) columns[i] = sx + static_cast<int>((i + 0.5) * sw / dw);
  for (int k = 0; k < dh; ++k) {
    // Cells are copied rather than averaged, so palette indexes stay meaningful and a transparent
    // value still matches its cells exactly.
    const uint8_t* src = IML_RowAddress(hdr, sy + static_cast<int>((k + 0.5) * sh / dh));
    uint8_t* dst = IML_RowAddress(made, k);
    for (int i = 0; i < dw; ++i) {
      const int c = columns[i];
      if (bpp == 1) {
        // Bits run from the most significant end of each byte: column 10 is bit 0x20 of byte 1.
        // Only set bits are written, which relies on the buffer having been zeroed.
        if (src[c >> 3] & (0x80 >> (c & 7))) dst[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
      } else if (bpp == 8) {
        dst[i] = src[c];
      } else {
        std::memcpy(dst + 3 * i, src + 3 * c, 3);
      }
    }
  }
  RAS_Raster* reduced = RAS_FromDIB(dib.data());
  // The caller's box is moved onto the reduced raster only once that raster exists. After a null
  // result the box still fits the original raster.
  if (reduced == nullptr) return nullptr;
  *x0 = 0, *y0 = 0, *x1 = dw - 1, *y1 = dh - 1;
  return reduced;
}

}  // namespace

int DIDW_DrawRaster(DID_Context* ctx, RAS_Raster* raster, double sourceX, double sourceY,
                    double sourceX2, double sourceY2, int x, int y, int width, int height,
                    const DID_RasterTransparency* transparency) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  if (!PreparePalette(ctx, device)) return 0;
  if (device->drawDC == nullptr) return 0;
  SelectSharedPalette(ctx, device->drawDC);
  // A negative transparent value means that no cells are left out. The record can still matter
  // then, because its two colours are applied to a 1-bit raster all the same.
  const bool keyed = transparency != nullptr && transparency->transparentValue >= 0;
  const unsigned value = keyed ? static_cast<unsigned>(transparency->transparentValue) : 0;
  // A raster still waiting on its rows is drawn from a picture made for
  // this draw only.
  struct DrawPicture {
    // The guard keeps its own pointer to the original raster, since the variable `raster` may be
    // redirected to the reduced copy below. Its destructor ends the picture on every way out, and
    // it is set up before ReducedRaster looks for the rows.
    RAS_Raster* raster;
    bool made;
    ~DrawPicture() {
      if (made) RAS_EndDrawPicture(raster);
    }
  } drawPicture{raster, RAS_BeginDrawPicture(raster)};
  // A 1-bit raster with a transparency record is drawn in the record's two
  // colours: a copy takes them, so the raster itself keeps its own.
  RAS_Raster* reduced =
      ReducedRaster(raster, &sourceX, &sourceY, &sourceX2, &sourceY2, width, height);
  if (reduced != nullptr) raster = reduced;
  RAS_Raster* coloured = nullptr;
  int bits = 0;
  RAS_GetInfo(raster, nullptr, nullptr, &bits, nullptr, nullptr, nullptr);
  if (transparency != nullptr && bits == 1) {
    // The clone is taken after the reduction, so a large raster is copied at its reduced size when
    // one was made.
    coloured = RAS_Clone(raster);
    if (coloured == nullptr ||
        !RAS_SetBitonalColors(coloured, transparency->background, transparency->foreground)) {
      RAS_Release(coloured);
      RAS_Release(reduced);
      return 0;
    }
  }
  // The box is handed over with its corners in ascending order, so swapped source corners do not
  // mirror the picture. A null last argument stands for drawing without a transparent value.
  RAS_Draw(coloured != nullptr ? coloured : raster, device->drawDC,
           static_cast<float>(std::min(sourceX, sourceX2)),
           static_cast<float>(std::min(sourceY, sourceY2)),
           static_cast<float>(std::max(sourceX, sourceX2)),
           static_cast<float>(std::max(sourceY, sourceY2)), x, y, width, height,
           keyed ? &value : nullptr);
  RAS_Release(coloured);
  RAS_Release(reduced);
  return 1;
}

// ---- Capture ----------------------------------------------------------------

int DIDW_CaptureImage(DID_Context* ctx, const float* worldBox, int, int height, int width,
                      int depth, RAS_Raster** out, int* errorFlag) {
  // The result is cleared before the checks, so the caller finds null after every failure. Note
  // that height comes before width in the parameter list.
  if (out != nullptr) *out = nullptr;
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || out == nullptr) return 0;
  int left = 0, top = 0, w = width, h = height;
  // With a world box, a width or height of 0 takes that extent from the mapped corners,
  // inclusively: x from 10 to 19 gives 10. Without a box the capture starts at 0, 0 and both
  // extents must be given.
  if (worldBox != nullptr) {
    const POINT a = DIDW_MapPoint(ctx, worldBox[0], worldBox[1]);
    const POINT b = DIDW_MapPoint(ctx, worldBox[2], worldBox[3]);
    left = std::min(a.x, b.x);
    top = std::min(a.y, b.y);
    w = width != 0 ? width : std::abs(b.x - a.x) + 1;
    h = height != 0 ? height : std::abs(b.y - a.y) + 1;
  }
  const int kind = ctx->targetKind;
  const bool capturable = kind == 0 || kind == 1 || kind == 3 || kind == 5 || kind == 6;
  HBITMAP bitmap = device->lastOffscreen;
  if (!capturable || w <= 0 || h <= 0 || bitmap == nullptr || device->drawDC == nullptr) return 0;
  BITMAPINFO query{};
  query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // With a zero bit count and no pixel buffer, GetDIBits just fills in the header, which supplies
  // the bitmap's real size and depth.
  if (!GetDIBits(device->drawDC, bitmap, 0, 0, nullptr, &query, DIB_RGB_COLORS)) return 0;
  const int bw = query.bmiHeader.biWidth, bh = std::abs(query.bmiHeader.biHeight);
  if (query.bmiHeader.biBitCount == 1) return 0;
  // The box is clipped to the bitmap: a part outside it has no pixels.
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  // The result can be smaller than requested: left -5 with width 20 leaves columns 0 to 14, a
  // raster 15 wide.
  const int x1 = std::min(left + w, bw), y1 = std::min(top + h, bh);
  if (x1 <= x0 || y1 <= y0) return 0;
  BITMAPINFO info{};
  // At 32 bits a row needs no padding, so the pixels form a plain array of bw values per row, each
  // 0x00RRGGBB. The negative height puts the top row first, to match the box coordinates.
  info.bmiHeader =
      BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), bw, -bh, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint32_t> pixels(static_cast<size_t>(bw) * bh);
  if (GetDIBits(device->drawDC, bitmap, 0, static_cast<UINT>(bh), pixels.data(), &info,
                DIB_RGB_COLORS) <= 0) {
    return 0;
  }
  IMG_Image* image = nullptr;
  const IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1)};
  if (IMG_CreateImage(&image, &IMG_StandardFormats[IMG_FMT_RGB24], x1 - x0, y1 - y0, attrs, 1) !=
      0) {
    // The flag is raised when the image or the raster cannot be created. The other refusals return
    // 0 and leave it as the caller set it, so it should be cleared before the call.
    if (errorFlag != nullptr) *errorFlag = 1;
    return 0;
  }
  for (int y = y0; y < y1; ++y) {
    // The bitmap's own row stride, from the box's own first column.
    const uint32_t* src = pixels.data() + static_cast<size_t>(y) * bw + x0;
    uint8_t* row = image->Pixels + static_cast<int64_t>(y - y0) * image->RowBytes;
    for (int x = 0; x < x1 - x0; ++x) {
      row[3 * x] = static_cast<uint8_t>(src[x] >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(src[x]);
    }
  }
  RAS_Raster* raster = RAS_FromImage(image, 0);
  IMG_DestroyImage(image);
  if (raster == nullptr) {
    if (errorFlag != nullptr) *errorFlag = 1;
    return 0;
  }
  // A depth of 0 or less, or 24, keeps the 24-bit raster as it is. A failed conversion releases
  // the raster, and *out remains null.
  if (depth > 0 && depth != 24 && !RAS_ConvertDepth(raster, depth, 2, nullptr)) {
    RAS_Release(raster);
    return 0;
  }
  *out = raster;
  return 1;
}

int DIDW_CaptureDCToImage(DID_Context* ctx, int width, int height, HDC dc, int, IMG_Image** out) {
  if (out != nullptr) *out = nullptr;
  if (ctx == nullptr || dc == nullptr || width <= 0 || height <= 0) return 0;
  IMG_Image* image = nullptr;
  const IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1)};
  if (IMG_CreateImage(&image, &IMG_StandardFormats[IMG_FMT_RGB24], width, height, attrs, 1) != 0) {
    return 0;
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image->Pixels + static_cast<int64_t>(y) * image->RowBytes;
    for (int x = 0; x < width; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      // GetPixel reports CLR_INVALID for a point it cannot read, such as one outside the clipping
      // region. The point is then painted black and read once more, so this capture can alter the
      // DC it reads from.
      if (c == CLR_INVALID) {
        SetPixel(dc, x, y, RGB(0, 0, 0));
        c = GetPixel(dc, x, y);
      }
      row[3 * x] = GetRValue(c);
      row[3 * x + 1] = GetGValue(c);
      row[3 * x + 2] = GetBValue(c);
    }
  }
  if (out != nullptr) {
    *out = image;
  } else {
    // Without a place to put the result the image is discarded, yet the call still reports
    // success.
    IMG_DestroyImage(image);
  }
  return 1;
}

// ---- Images in a parallelogram ------------------------------------------------

int DIDW_DrawImageInQuad(DID_Context* ctx, IMG_Image* image, double originX, double originY,
                         const float* columnX, const float* columnY, const float* rowX,
                         const float* rowY, int r, int g, int b, int overrideFlag) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  if (device->drawDC == nullptr || image == nullptr || columnX == nullptr || columnY == nullptr ||
      rowX == nullptr || rowY == nullptr) {
    return 0;
  }
  const int bpp = image->Format.BitsPerPixel;
  if (bpp != 1 && bpp != 8 && bpp != 24) return 0;
  HDC dc = device->drawDC;
  int zero[3] = {0, 0, 0};
  // In override mode cells of value 0 keep their own mapped colour, looked up once here, and the
  // other cells take r, g, b. The mode applies to 8-bit images only.
  if (bpp == 8 && overrideFlag == 1) IndexedRgb(image, 0, zero);
  // Cells wholly outside the device are passed over; the pen and brush of a
  // colour serve every cell of it in a row.
  const int W = ctx->deviceWidth, H = ctx->deviceHeight;
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HGDIOBJ oldPen = nullptr, oldBrush = nullptr;
  uint32_t penRgb = 0;
  // GDI objects cannot be deleted while selected, so the DC's former pen and brush go back first.
  // A null pen means nothing is selected, which makes a second call harmless.
  auto release = [&] {
    if (pen == nullptr) return;
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(DIDW_Obj(pen));
    DeleteObject(DIDW_Obj(brush));
    pen = nullptr;
    brush = nullptr;
  };
  // Cell corners stay within 32 bits: the splits never exceed the device
  // limits the origin and sides were rounded into.
  auto clampInt = [](double v) { return DID_TruncateToDevice(v); };
  POINT rowStart{clampInt(originX), clampInt(originY)};
  for (int j = 0; j < image->Height; ++j) {
    POINT c = rowStart;
    // columnX/columnY hold the step across each column and rowX/rowY the step down each row. Steps
    // are converted to integers before they are added up, so neighbouring cells share exactly the
    // same corners and leave no gaps.
    const int dx = clampInt(rowX[j]), dy = clampInt(rowY[j]);
    for (int i = 0; i < image->Width; ++i) {
      const int ax = clampInt(columnX[i]);
      const int ay = clampInt(columnY[i]);
      const POINT cell[4] = {
          {c.x + ax, c.y + ay}, {c.x + ax + dx, c.y + ay + dy}, {c.x + dx, c.y + dy}, c};
      // The position moves on before the visibility test, because the `continue` below would
      // otherwise leave later cells of the row in the wrong place. The cell has already taken its
      // corners from the old position.
      c.x += ax;
      c.y += ay;
      int64_t left = cell[0].x, right = cell[0].x, top = cell[0].y, bottom = cell[0].y;
      for (const POINT& k : cell) {
        left = std::min<int64_t>(left, k.x), right = std::max<int64_t>(right, k.x);
        top = std::min<int64_t>(top, k.y), bottom = std::max<int64_t>(bottom, k.y);
      }
      if (right < 0 || bottom < 0 || left > W || top > H) continue;
      uint32_t rgb;
      if (bpp == 8 && overrideFlag == 1) {
        const bool first = PixelValue(image, i, j) == 0;
        rgb = first ? static_cast<uint32_t>(zero[0] << 16 | zero[1] << 8 | zero[2])
                    : static_cast<uint32_t>(r << 16 | g << 8 | b);
      } else {
        // A set bit is ink throughout the system (the raster layer keeps
        // 1-bit pictures that way), so the cells match the same cell array
        // drawn as a raster.
        rgb = PixelRgb(image, i, j, 0x000000, 0xFFFFFF);
      }
      // Pen and brush change only where the colour does, so a run of equal cells costs one pair.
      // Since release() comes first, the early returns below leave none of our objects selected in
      // the DC.
      if (pen == nullptr || rgb != penRgb) {
        release();
        const OB_ColorEntry entry{nullptr, static_cast<int32_t>(rgb >> 16),
                                  static_cast<int32_t>((rgb >> 8) & 0xFF),
                                  static_cast<int32_t>(rgb & 0xFF)};
        COLORREF colour;
        if (!DIDW_ColorRef(ctx, &entry, &colour)) return 0;
        const LOGBRUSH solid{BS_SOLID, colour, 0};
        pen = ExtCreatePen(PS_GEOMETRIC | device->endCaps[0] | device->joins[0], 1, &solid, 0,
                           nullptr);
        // If the geometric pen cannot be made, a plain solid pen one pixel wide takes its place.
        if (pen == nullptr) pen = CreatePen(PS_SOLID, 1, colour);
        brush = CreateSolidBrush(colour);
        if (pen == nullptr || brush == nullptr) {
          if (pen != nullptr) DeleteObject(DIDW_Obj(pen));
          if (brush != nullptr) DeleteObject(DIDW_Obj(brush));
          return 0;
        }
        oldPen = SelectObject(dc, DIDW_Obj(pen));
        oldBrush = SelectObject(dc, DIDW_Obj(brush));
        penRgb = rgb;
      }
      // The outline has the same colour as the fill, so it covers the shared edges that filling
      // alone could leave open between cells, and a cell collapsed to a line still shows.
      Polygon(dc, cell, 4);
    }
    rowStart.x += dx;
    rowStart.y += dy;
  }
  release();
  return 1;
}

// ---- Tiles ----------------------------------------------------------------------

void DIDW_FreeCellData(void* record) {
  auto* data = static_cast<DIDW_CellData*>(record);
  if (data == nullptr) return;
  // The record owns its scaled image, so the image goes first, while the pointer to it can still
  // be read.
  IMG_DestroyImage(data->scaled);
  DID_Free(data, "DIDW_CellDta", __LINE__);
}

void* DIDW_CopyCellData(const void* record) {
  if (record == nullptr) return nullptr;
  auto* copy =
      static_cast<DIDW_CellData*>(DID_Alloc(sizeof(DIDW_CellData), "DIDW_CellDta", __LINE__));
  if (copy == nullptr) return nullptr;
  *copy = *static_cast<const DIDW_CellData*>(record);
  // The scaled image stays with the original; the copy scales again.
  copy->scaled = nullptr;
  // Clearing the pointer keeps two records from freeing the same image. Clearing this mark as well
  // makes the next DIDW_DrawTileArray recompute the rectangle and the visible part instead of
  // trusting the copied ones.
  copy->valid = 0;
  return copy;
}

// Draws one tile, scaled to its device rectangle. The scaled image is kept in the record behind
// deviceData, so that drawing again at the same place needs no new scaling. With a null
// deviceData, or when the record cannot be allocated, the tile is scaled for this draw alone.
int DIDW_DrawTileArray(DID_Context* ctx, IMG_Image* image, double left, double top, double right,
                       double bottom, void** deviceData, IMG_Image**, const OB_ColorEntry* colour2,
                       int, int, int) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  if (!PreparePalette(ctx, device)) return 0;
  if (image == nullptr || image->Width <= 0 || image->Height <= 0) return 1;
  // Device limits first: the corners of a huge or broken array may pass
  // any integer.
  auto limit = [](double v) {
    const double most = DID_DEVICE_LIMIT;
    // NaN needs its own test, because std::clamp would pass it through and it has no integer
    // equivalent.
    return std::isnan(v) ? 0.0 : std::clamp(v, -most, most);
  };
  left = limit(left), right = limit(right), top = limit(top), bottom = limit(bottom);
  int il = DID_TruncateToDevice(left), ir = DID_TruncateToDevice(right);
  int it = DID_TruncateToDevice(top), ib = DID_TruncateToDevice(bottom);
  bool flipX = false, flipY = false;
  // The integer and floating corners are swapped together, so the rest of the code can rely on il
  // <= ir. The lost direction survives in flipX, as flipY does for the vertical.
  if (ir < il) {
    std::swap(il, ir);
    std::swap(left, right);
    flipX = true;
  }
  if (ib < it) {
    std::swap(it, ib);
    std::swap(top, bottom);
    flipY = true;
  }
  const double w = std::fabs(right - left + 1), h = std::fabs(bottom - top + 1);
  const int W = ctx->deviceWidth, H = ctx->deviceHeight;
  auto* data = deviceData != nullptr ? static_cast<DIDW_CellData*>(*deviceData) : nullptr;
  if (data == nullptr && deviceData != nullptr) {
    data = static_cast<DIDW_CellData*>(DID_Alloc(sizeof(DIDW_CellData), "DIDW_CellDta", __LINE__));
    *deviceData = data;
  }
  const double rect[4] = {static_cast<double>(il), static_cast<double>(it), static_cast<double>(ir),
                          static_cast<double>(ib)};
  bool hit = data != nullptr && data->valid;
  // The kept result is reused when all four ordered integer corners match those of the last draw.
  for (int k = 0; k < 4 && hit; ++k) hit = std::fabs(data->rect[k] - rect[k]) < 1e-6;
  int visible[4];
  IMG_Image* drawn = image;
  IMG_Image* scaledNow = nullptr;
  const double sx0 = w / image->Width, sy0 = h / image->Height;
  // An image already at its pixel size and not mirrored is drawn directly. A cache hit then needs
  // no scaled image, and data->scaled may be null.
  const bool unscaled = std::fabs(sx0 - 1) < 1e-6 && std::fabs(sy0 - 1) < 1e-6 && !flipX && !flipY;
  if (hit && (unscaled || data->scaled != nullptr)) {
    std::copy(data->visible, data->visible + 4, visible);
    if (!unscaled) drawn = data->scaled;
  } else {
    // A tile wholly beside the device ends here, before any scaling and with the kept record
    // unchanged.
    if ((il < 0 && ir < 0) || (il > W && ir > W) || (it < 0 && ib < 0) || (it > H && ib > H)) {
      return 1;
    }
    visible[0] = std::clamp(il, 0, W);
    visible[1] = std::clamp(it, 0, H);
    visible[2] = std::clamp(ir, 0, W);
    visible[3] = std::clamp(ib, 0, H);
    if (!unscaled) {
      IMG_Options options{};
      options.Flags = IMG_OPT_RECT | IMG_OPT_SCALE_VALUE | IMG_OPT_SHRINK_METHOD;
      options.ScaleValue = 0;
      options.ShrinkMethod = image->Format.BitsPerPixel == 1 ? 1 : 0;
      // Device pixels are mapped so that first meets first and last meets last. An image 100 wide
      // on 199 pixels gives 99 / 198 = 0.5; if pixels 0 to 99 are visible, the window starts at 0
      // and is 49.5 + 1 = 50.5 wide. A single-pixel span uses 0 to avoid dividing by zero.
      const double spanX = w > 1 ? (image->Width - 1) / (w - 1) : 0;
      const double spanY = h > 1 ? (image->Height - 1) / (h - 1) : 0;
      const double x0 = (visible[0] - il) * spanX, x1 = (visible[2] - il) * spanX;
      const double y0 = (visible[1] - it) * spanY, y1 = (visible[3] - it) * spanY;
      // The window stays inside the image whatever the rounding.
      options.Rect[0] = static_cast<float>(x0);
      options.Rect[1] = static_cast<float>(y0);
      options.Rect[2] = static_cast<float>(x1 - x0 + 1);
      options.Rect[3] = static_cast<float>(y1 - y0 + 1);
      // Start and size are rounded to float separately, so their sum may land just past the image.
      // The size is lowered by the smallest float step until it fits.
      while (static_cast<double>(options.Rect[0]) + options.Rect[2] > image->Width) {
        options.Rect[2] = std::nextafter(options.Rect[2], 0.0f);
      }
      while (static_cast<double>(options.Rect[1]) + options.Rect[3] > image->Height) {
        options.Rect[3] = std::nextafter(options.Rect[3], 0.0f);
      }
      // Mirroring is passed on as a negative scale factor, as the corners themselves were put in
      // order above.
      const float fx = static_cast<float>(flipX ? -sx0 : sx0);
      const float fy = static_cast<float>(flipY ? -sy0 : sy0);
      if (IMG_ScaleImage(image, fx, fy, &options, &scaledNow) != 0 || scaledNow == nullptr) {
        return 0;
      }
      drawn = scaledNow;
    }
    if (data != nullptr) {
      std::copy(rect, rect + 4, data->rect);
      std::copy(visible, visible + 4, data->visible);
      data->valid = 1;
      if (data->scaled != nullptr) IMG_DestroyImage(data->scaled);
      data->scaled = scaledNow;
      // The record now owns the scaled image, and `drawn` still points to it. Clearing scaledNow
      // keeps the destroy calls below from freeing it; without a record they free the temporary
      // image.
      scaledNow = nullptr;
    }
  }
  // Clip: the whole device with several clip rectangles, else the one.
  int cl = 0, ct = 0, cr = W, cb = H;
  if (ctx->clipCount == 1) {
    const DID_Rect& c = ctx->currentClip[0];
    const POINT a = DIDW_MapPoint(ctx, c.x1, c.y1), b = DIDW_MapPoint(ctx, c.x2, c.y2);
    cl = std::min(a.x, b.x), cr = std::max(a.x, b.x);
    ct = std::min(a.y, b.y), cb = std::max(a.y, b.y);
    if (cr < 0 || cl > W || cb < 0 || ct > H) {
      IMG_DestroyImage(scaledNow);
      return 1;
    }
    cl = std::clamp(cl, 0, W), cr = std::clamp(cr, 0, W);
    ct = std::clamp(ct, 0, H), cb = std::clamp(cb, 0, H);
  }
  // Tile and clip are intersected with both ends inclusive, so equal edges still leave one pixel
  // to draw.
  const int dl = std::max(cl, il), dt = std::max(ct, it);
  const int dr = std::min(cr, ir), db = std::min(cb, ib);
  int result = 1;
  if (dl <= dr && dt <= db) {
    // The unscaled image begins at the tile's corner, but the scaled one covers only the visible
    // part. For a tile starting at -20 and drawn from 0, the source offset is 20 in the first case
    // and 0 in the second.
    const int originX = unscaled ? il : visible[0], originY = unscaled ? it : visible[1];
    // The extent is also held to the image's own size, since scaling may yield fewer pixels than
    // the rectangle spans.
    const int width = std::min(dr - dl + 1, drawn->Width);
    const int height = std::min(db - dt + 1, drawn->Height);
    IMG_Options options{};
    if (drawn->Format.BitsPerPixel == 1) {
      options.Flags = IMG_OPT_TRANSPARENT;
      int rgb[3] = {0, 0, 0};
      // For a bitonal tile an active override colour wins over colour2, and black serves when
      // neither is given. DIDW_DrawImage uses it as ink on its opaque route.
      if (ctx->overrideFlags != 0) {
        std::copy(ctx->overrideColor, ctx->overrideColor + 3, rgb);
      } else if (colour2 != nullptr) {
        rgb[0] = colour2->red, rgb[1] = colour2->green, rgb[2] = colour2->blue;
      }
      for (int k = 0; k < 3; ++k) options.Transparent[k] = static_cast<uint8_t>(rgb[k]);
    }
    result = DIDW_DrawImage(ctx, drawn, &options, dl - originX, dt - originY, width, height, dl, dt,
                            0, nullptr, nullptr, nullptr);
  }
  IMG_DestroyImage(scaledNow);
  return result;
}
