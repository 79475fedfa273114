// The image record of the raster layer: every pixel picture of the system
// (cell arrays, tiles, patterns, captures, decoded images, video frames) is an
// IMG_Image in one of six standard pixel formats or an unknown one. Storage is
// one buffer or a grid of tiles (img_tile.h); it is owned, borrowed, shared
// with views through a reference record, or owned by a linked raster object.
//
// Functions that can fail return 0 or an error number (IMG_ERR_*). Nothing
// here prints.
#pragma once

#include <cstdint>

struct IMG_ColorMap;
struct IMG_Image;
struct IMG_Options;
struct IMG_PixelFormat;
struct IMG_Tile;
struct IMG_TilePager;
struct RAS_Raster;
struct UT_Ref;

// Error numbers of the image functions.
enum {
  IMG_OK = 0,
  IMG_ERR_NOMEM = 1,
  IMG_ERR_NULL_IMAGE = 2,
  IMG_ERR_BAD_ARGUMENT = 3,  // a size, rectangle or attribute value out of range
  IMG_ERR_NO_POOL = 6005,
  IMG_ERR_NO_OPERATION = 6006,
  IMG_ERR_NO_COLORMAP = 6008,
};

// Pixel-format ids.
enum {
  IMG_FMT_BITONAL = 0,
  IMG_FMT_INDEXED8 = 1,
  IMG_FMT_RGB16 = 2,
  IMG_FMT_RGB24 = 3,
  IMG_FMT_RGB32 = 4,
  IMG_FMT_GREY8 = 5,
  IMG_FMT_OTHER = 6,
};

// Image flags.
enum : uint32_t {
  IMG_OWNS_PIXELS = 4,
  IMG_VIEW = 8,
  IMG_TILED = 0x40,
  IMG_LAZY_TILES = 0x100,
};

// Bit orders of packed pixels.
enum { IMG_LSB_FIRST = 1, IMG_MSB_FIRST = 2 };

// The 13-int pixel-format descriptor. Components are listed from the least
// significant end of the pixel value.
struct IMG_PixelFormat {
  int Id;
  int Model;   // 0 direct colour, 1 grey, 3 colour-map index
  int Direct;  // 1: a pixel value is its own colour; 0: indexes the map
  int BitsPerPixel;
  int ComponentBits[4];
  int ComponentGap[4];
  int ComponentCount;
};

// The six standard descriptors, in id order.
extern const IMG_PixelFormat IMG_StandardFormats[6];

using IMG_ScaleOp = int (*)(IMG_Image* source, float xFactor, float yFactor,
                            const IMG_Options* options, IMG_Image** out);
using IMG_ConvertOp = int (*)(IMG_Image* source, const IMG_Options* options,
                              const IMG_PixelFormat* target, IMG_Image** out);
using IMG_CopyRectOp = int (*)(IMG_Image* source, const IMG_Options* options, int sourceX,
                               int sourceY, IMG_Image* destination, int destX, int destY, int width,
                               int height);

// The operation table of a pixel format; an empty slot is null.
struct IMG_FormatOps {
  IMG_ScaleOp Scale;
  IMG_ConvertOp Convert;
  IMG_CopyRectOp CopyRect;
};

// Option flags of IMG_Options.Flags.
enum : uint32_t {
  IMG_OPT_SCALE_VALUE = 1,
  IMG_OPT_SHRINK_METHOD = 2,
  IMG_OPT_CONVERT_MODE = 4,
  IMG_OPT_COPY8_MODE = 8,
  IMG_OPT_BIT_ORDER = 0x10,
  IMG_OPT_COLORMAP = 0x20,
  IMG_OPT_VIEW = 0x40,
  IMG_OPT_RECT = 0x80,
  IMG_OPT_REMAP = 0x200,
  IMG_OPT_INVERT = 0x800,
  IMG_OPT_TRANSPARENT = 0x1000,
  IMG_OPT_BGR = 0x2000,  // in-place conversion, blue-first targets
};

// The 16-word options record of the image operations. Callers zero it before
// filling it; every word but Flags is read only under its flag.
struct IMG_Options {
  uint32_t Flags;            // 0
  int ScaleValue;            // 1 (flag 1)
  int ShrinkMethod;          // 2 (flag 2)
  int ConvertMode;           // 3 (flag 4)
  int Copy8Mode;             // 4 (flag 8)
  IMG_ColorMap* ConvertMap;  // 5 (flag 0x20)
  int ConvertBitOrder;       // 6 (flag 0x10)
  int TargetIsView;          // 7 (flag 0x40)
  float Rect[4];             // 8-11 (flag 0x80): x, y, width, height
  int Word12;                // 12
  int Remap;                 // 13 (flag 0x200)
  int Word14;                // 14
  uint8_t Transparent[4];    // 15 (flag 0x1000): red, green, blue
};

// A {tag, value} attribute; the value is an int or a pointer by tag.
struct IMG_Attr {
  int Tag;
  intptr_t Value;
};

inline IMG_Attr IMG_AttrInt(int tag, long value) {
  return IMG_Attr{tag, static_cast<intptr_t>(value)};
}
inline IMG_Attr IMG_AttrPtr(int tag, const void* value) {
  return IMG_Attr{tag, reinterpret_cast<intptr_t>(value)};
}

// Creation tags of IMG_CreateImage.
enum {
  IMG_TAG_BUFFER = 1,
  IMG_TAG_ALLOCATE = 3,
  IMG_TAG_VIEW_OF = 4,
  IMG_TAG_SOURCE_X = 5,
  IMG_TAG_SOURCE_Y = 6,
  IMG_TAG_ROW_PADDING = 7,
  IMG_TAG_COLORMAP = 8,
  IMG_TAG_BIT_ORDER = 9,
  IMG_TAG_TILE_WIDTH = 10,
  IMG_TAG_TILE_HEIGHT = 11,
  IMG_TAG_TILES_ACROSS = 12,
  IMG_TAG_TILES_DOWN = 13,
  IMG_TAG_MAX_RESIDENT = 17,
  IMG_TAG_LAZY_TILES = 18,
  IMG_TAG_ROW_BYTES = 19,
};

struct IMG_Image {
  uint32_t Flags;
  const IMG_FormatOps* Ops;
  int Width, Height;
  IMG_ColorMap* ColorMap;
  IMG_Image* Source;
  int SourceX, SourceY;
  int OriginX, OriginY;
  UT_Ref* SharedPixels;
  IMG_PixelFormat Format;
  int RowBytes;
  int BitOrder;
  int RowPadding;
  uint8_t* Pixels;
  const IMG_TilePager* TilePager;
  int TileWidth, TileHeight;
  int TilesAcross, TilesDown, TileCount;
  IMG_Tile* FirstTile;
  IMG_Tile* MostRecentTile;
  IMG_Tile* LeastRecentTile;
  int ResidentTiles, MaxResidentTiles;
  RAS_Raster* Raster;
  int FirstBit;          // bit of a view's first pixel in the byte at Pixels (packed formats)
  IMG_Image* GridOwner;  // a view of a tiled image: the image whose resident list it pages through
};

int IMG_CreateImage(IMG_Image** out, const IMG_PixelFormat* format, int width, int height,
                    const IMG_Attr* attrs, int count);
void IMG_DestroyImage(IMG_Image* image);
int IMG_CopyImage(IMG_Image* image, IMG_Image** out);
int IMG_ConvertImage(IMG_Image* image, const IMG_Options* options, const IMG_PixelFormat* target,
                     IMG_Image** out);
int IMG_CopyRect(IMG_Image* destination, int destX, int destY, int width, int height,
                 IMG_Image* source, int sourceX, int sourceY, const IMG_Options* options);
int IMG_ScaleImage(IMG_Image* image, float xFactor, float yFactor, const IMG_Options* options,
                   IMG_Image** out);

int IMG_GetImageAttributes(IMG_Image* image, const IMG_Attr* pairs, int count);
int IMG_SetImageAttributes(IMG_Image* image, const IMG_Attr* pairs, int count);

int IMG_GetWidth(const IMG_Image* image);
int IMG_GetHeight(const IMG_Image* image);
int IMG_GetBitsPerPixel(const IMG_Image* image);
uint8_t* IMG_GetPixels(const IMG_Image* image);
int IMG_GetRowPadding(const IMG_Image* image);
const IMG_PixelFormat* IMG_GetPixelFormat(const IMG_Image* image);
int IMG_GetBitOrder(const IMG_Image* image);
int IMG_BitOffset(const IMG_Image* image, int x);
int IMG_GetImageRowBytes(const IMG_Image* image);
int IMG_GetRowBytes(const IMG_Image* image);
int IMG_GetFormatId(const IMG_Image* image);
int IMG_GetTileWidth(const IMG_Image* image);
int IMG_GetTileHeight(const IMG_Image* image);
IMG_ColorMap* IMG_GetColorMap(const IMG_Image* image);
RAS_Raster* IMG_GetRaster(const IMG_Image* image);
IMG_Image* IMG_SetRaster(IMG_Image* image, RAS_Raster* raster);

int IMG_SameFormat(const IMG_PixelFormat* a, const IMG_PixelFormat* b);

// Byte address of the byte holding pixel (x, y); the out arguments may be null.
// Null when the tile holding the pixel cannot be paged in.
uint8_t* IMG_PixelAddress(IMG_Image* image, int x, int y, IMG_Tile** tile, int* xInTile,
                          int* yInTile);

// The operation of every slot that a format lacks: it refuses with 6006.
int IMG_FormatOpNone(IMG_Image* source, float xFactor, float yFactor, const IMG_Options* options,
                     IMG_Image** out);
int IMG_FormatOpNone(IMG_Image* source, const IMG_Options* options, const IMG_PixelFormat* target,
                     IMG_Image** out);
int IMG_FormatOpNone(IMG_Image* source, const IMG_Options* options, int sourceX, int sourceY,
                     IMG_Image* destination, int destX, int destY, int width, int height);

// The process-wide pool of the shared-pixel reference records (made on first
// use), and the release function of a shared untiled buffer.
struct UT_RefPool* IMG_SharedBufferPool();
void IMG_FreeSharedBuffer(void* userData, void* value);
