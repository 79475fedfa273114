// The raster object: one picture of the imaging layer (platform/imaging)
// behind its integer handle. It is the only place that calls that layer: it
// makes layer pictures from IMG_Images and packed bitmaps, turns them back
// into IMG_Images (copied, or viewed in place), saves, resizes, rotates and
// changes their depth, and passes the imaging preferences on.
//
// One-bit pictures keep one polarity everywhere: a set bit is the dark (ink)
// pixel, in IMG_Images and in layer pictures (palette white, black) alike.
// Resolutions are given and reported in dots per inch.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "raster/img_colormap.h"
#include "raster/img_image.h"

// 256 palette entries of blue, green, red, 0.
struct RAS_TablePalette {
  uint8_t bgr0[4 * 256];
};

// The numbering of a raster's colours in the palette it was given: entry i
// of the picture is entry [i] of the palette; empty when both are the same.
// At most 256 entries, kept in one block whose first byte is their count
// less one, so that a raster carries a single pointer for it.
class RAS_TableIndex {
 public:
  RAS_TableIndex() = default;
  RAS_TableIndex(const RAS_TableIndex&) = delete;
  RAS_TableIndex& operator=(const RAS_TableIndex&) = delete;
  bool Empty() const { return !block_; }
  size_t Count() const { return block_ ? size_t{block_[0]} + 1 : 0; }
  uint8_t operator[](size_t i) const { return block_[i + 1]; }
  // Takes `count` entries (none: empty); false, with nothing changed, when
  // memory runs out or for more than 256.
  bool Assign(const uint8_t* entries, size_t count);
  bool Assign(const RAS_TableIndex& other);
  void Clear() { block_.reset(); }
  bool operator==(const RAS_TableIndex& other) const;

 private:
  std::unique_ptr<uint8_t[]> block_;
};

struct RAS_Raster {
  int Status = -1;            // the handle as first obtained; negative when making it failed
  int Handle = -1;            // the layer picture; -1 none
  int SourceCompression = 1;  // compression code of the cell array or tile it came from
  int Creation = 0;           // creation value (1 for clones)
  int ShareCount = 0;         // raised each time a linked image hands the object out again
  int Views = 0;              // linked images that view the picture's rows in place
  int ReleasePending = 0;     // released while views lived: freed with the last of them
  bool Pooled = false;        // its block came from the pool of small rasters
  uint8_t PendingBits = 0;    // depth of the rows kept for later (below)
  // A raster of 8-bit cells holds only the colours its cells use. These give
  // the cells back as they came (RAS_ToImage, RAS_GetColorMap): the palette
  // they were given (shared by the rasters made from an equal one), and the
  // index in it of each entry the picture holds (empty: the same indices).
  // Dropped when the picture changes.
  std::shared_ptr<const RAS_TablePalette> Table;
  RAS_TableIndex TableIndex;
  // The copy of the rows given to RAS_FromRowsLater, kept until the first
  // reader of the picture makes it from them; null once made. Width, height
  // and depth answer RAS_GetInfo meanwhile.
  uint8_t* PendingRows = nullptr;
  int64_t PendingRowBytes = 0;
  int PendingWidth = 0;
  int PendingHeight = 0;
};

RAS_Raster* RAS_FromImage(IMG_Image* image, int rowsBottomUp);
RAS_Raster* RAS_FromDIB(const void* packedBitmap);
// A picture made at once from top-down rows of `rowBytes` bytes each: 8-bit
// palette indices with `palette` (up to 256 entries of blue, green, red,
// unused; the rest black; null for a grey ramp), or 24-bit colours in red,
// green, blue order. Null for other depths or sizes the layer refuses. An
// 8-bit picture holds the colours its cells use, numbered anew when that is
// smaller, and the raster the palette and numbering to give them back.
RAS_Raster* RAS_FromRows(int width, int height, int bitsPerPixel, const uint8_t* rows,
                         int64_t rowBytes, const uint8_t* palette, int paletteEntries);
// The shared palette of up to 256 entries of blue, green, red, unused (the
// rest black; null for a grey ramp): equal palettes asked for one after
// another share one copy. Null for no memory or more than 256 entries.
std::shared_ptr<const RAS_TablePalette> RAS_SharedPalette(const uint8_t* palette,
                                                          int paletteEntries);
// As RAS_FromRows with the palette already shared (null for 24 bits), but
// the picture is made when something first reads it, from a copy of the
// rows that the raster keeps until then (small rows in its own block).
// Sizes the layer would refuse are refused here. Every reader gets the
// same picture that RAS_FromRows would have made at once.
RAS_Raster* RAS_FromRowsLater(int width, int height, int bitsPerPixel, const uint8_t* rows,
                              int64_t rowBytes,
                              const std::shared_ptr<const RAS_TablePalette>& palette);
// The layer picture's handle, made first when it waits; -1 when there is
// none.
int RAS_Handle(RAS_Raster* raster);
// A raster still waiting on its rows gets its picture for the length of one
// draw: RAS_BeginDrawPicture makes it and keeps the rows (true when it did),
// RAS_EndDrawPicture frees it again. A drawing of many small cell arrays
// thus holds no picture for each one it has shown, only its rows.
bool RAS_BeginDrawPicture(RAS_Raster* raster);
void RAS_EndDrawPicture(RAS_Raster* raster);
// Takes the handle over on success; on failure it stays the caller's.
RAS_Raster* RAS_FromHandle(int handle, int creation);
RAS_Raster* RAS_Clone(RAS_Raster* raster);
int RAS_Release(RAS_Raster* raster);

RAS_Raster* RAS_GetInfo(RAS_Raster* raster, int* height, int* width, int* bitsPerPixel,
                        int* formatId, int* xResolution, int* yResolution);
int RAS_GetHandleInfo(int handle, int* height, int* width, int* bitsPerPixel, int* xResolution,
                      int* yResolution);

IMG_Image* RAS_ToImage(RAS_Raster* raster);
// The view keeps the picture's rows alive: while an image linked to the
// object lives, depth changes, resizing and rotation, which would move the
// rows, fail, and a release waits until the last such image is destroyed.
IMG_Image* RAS_ToSharedImage(RAS_Raster* raster);
// Counting of linked images, for IMG_SetRaster and IMG_DestroyImage; null is
// ignored.
void RASP_AddView(RAS_Raster* raster);
void RASP_DropView(RAS_Raster* raster);
void RAS_PrepareImage(RAS_Raster* raster, IMG_Image* image);
int RAS_GetColorMap(RAS_Raster* raster, IMG_ColorMap** map);
int RAS_ConvertDepth(RAS_Raster* raster, int targetBits, int method, const IMG_ColorMap* map);
// Gives a 1-bit picture its two colours (r, g, b each): `clear` for the
// 0-bits, `set` for the 1-bits. 1 done; 0 for other depths or no picture.
int RAS_SetBitonalColors(RAS_Raster* raster, const int clear[3], const int set[3]);

// Draws the source rectangle between the two corners (pixels, y from the
// top) into (x, y, width, height) of a device context, stretched; with a
// transparent value (a palette index up to 8 bits, 0x00RRGGBB above) its
// pixels leave the device untouched, except on printers. 1, 0 on failure.
int RAS_Draw(RAS_Raster* raster, void* deviceContext, float lowerX, float lowerY, float upperX,
             float upperY, int x, int y, int width, int height, const unsigned* transparent);

// Each returns 1 on success and 0 on failure, also for an object without a
// picture.
int RAS_SaveFile(RAS_Raster* raster, const char* path, int libraryType, int resolutionDpi,
                 int bitsPerPixel);
int RAS_Resize(RAS_Raster* raster, int width, int height, int smooth);
int RAS_Rotate(void* unused, RAS_Raster* raster, int angleHundredths);

void RAS_SetCompression(RAS_Raster* raster, int code);
void RAS_QueryPair(RAS_Raster* raster, int* first, int* second);
int RAS_SetAliasMode(int mode);
int RAS_GetAliasMode();
int RAS_SetAliasQuality(int quality);
int RAS_SetDitherMode(int mode);
