// Cell arrays, tiles and pattern cells to images: cell lists (run-length or
// packed, 1 to 32 bits a value) normalised to rows of bits or bytes, pixel
// data wrapped as 1-bit, 8-bit indexed or 24-bit images with a colour map
// from the metafile's colour table, and the tile compressions (T.6, JPEG,
// LZW, deflate, uncompressed) decoded.
//
// Colour scale and offset come from the colour value extent: a component v
// maps to (v - offset) x scale, truncated. Row padding codes: 0 whole bytes,
// 1 rows padded to 16 bits, 2 to 24, 3 to 32. Every size and count from the
// file is checked against the data present before anything is read.
#pragma once

#include <cstdint>

#include "cgmgen/cgm_records.h"
#include "geom/ut_geom.h"
#include "loader/zxk_types.h"

struct HV_CellArrayObject;
struct HV_TileEntry;
struct IMG_Image;
struct UT_Dict;

// Row sizes of a tile: depth code 0 (1 bit a pixel) or 3 (8 bits a
// component). 0 with both sizes; 1 for values out of range.
int CVT_TileRowBytes(int width, int height, int direct, int depthCode, int paddingCode,
                     int64_t* paddedRowBytes, int64_t* unpaddedRowBytes);

// Wraps `length` bytes of pixels (not copied, not owned) as an image of
// precision 1 (bits) or 8 (bytes; three a cell for direct colour) with rows
// padded by the code. Indexed images of precision 8 get a colour map of the
// colour table mapped through the colour scale and offset. 0 made; 1 for a
// padding code of 2, direct 1-bit cells (reported on the error output), a
// precision other than 1 and 8, or data shorter than the rows.
int _CVT_CgmImageData2Image(IMG_Image** out, int width, int height, uint8_t* pixels, int64_t length,
                            int paddingCode, int precision, int colourMode,
                            const ZXK_CgmColorTable* table, float scale, float offset);

// Cell lists to rows of one byte a value (precision 8, rows padded to 16
// bits) or, at precision 1, of one bit. Direct colour values wider than 8
// bits keep their most significant bits, or, when the colour scale and
// offset map anything (scale not 1 or offset not 0), go through them;
// indexed values wider than 8 bits keep their low byte. The output's data is
// a new malloc'ed block. 0; 1 for a precision not taken, counts that do not
// fit the data or no memory.
int CVT_CgmRunLengthCells2Packed(const RTI_CellArray* cells, RTI_CellArray* out, float colourScale,
                                 float colourOffset);
int CVT_CgmPackedCells2Bytes(const RTI_CellArray* cells, RTI_CellArray* out, float colourScale,
                             float colourOffset);
// 1 when packed cells are usable (counts, precision, colour mode) and their
// data holds every row; else 0.
int CVT_PackedCellsFit(const RTI_CellArray* cells);

// Fills the cell-array record from normalised cells (precision 1 or 8),
// whose data is only read: the record's raster keeps what it needs of it.
// Foreground and background are the red, green, blue the loader gives.
// 0 made, 1 failure, 2 no cells.
int CVT_CgmCellArray2CellArray(HV_CellArrayObject* out, const int32_t* foreground,
                               const int32_t* background, UT_Dict* sheetColors,
                               RTI_CellArray* cells, int realVdc, const ZXK_CgmColorTable* table,
                               int scaleFlag, double scale, const UT_Transform* transform,
                               float colourScale, float colourOffset);

// The fields of TILE and BITONAL TILE that the tile conversion reads.
struct CVT_TileData {
  int colourMode;
  int compression;
  int rowPadding;
  int precision;
  CGM_Colour background;
  CGM_Colour foreground;
  const CGM_SdrMember* parameters;
  int length;
  const unsigned char* data;
};

// Fills the tile record (cleared first). The element data is copied: the
// tile keeps the compressed data of T.6, JPEG, LZW and deflate tiles, and an
// uncompressed tile's image owns its copy. 0 made, 1 failure (the record
// may then hold a tile without image).
int _CVT_GenericTile2TileGeometry(HV_TileEntry* out, int width, int height, int rotation,
                                  UT_Dict* sheetColors, float scale, float offset,
                                  const ZXK_CgmColorTable* table, const CVT_TileData* tile,
                                  int bitonal);
int CVT_CgmTile2TileGeometry(HV_TileEntry* out, const RTI_Tile* tile, int width, int height,
                             int rotation, UT_Dict* sheetColors, float scale, float offset,
                             const ZXK_CgmColorTable* table);
int CVT_CgmBitonalTile2TileGeometry(HV_TileEntry* out, const RTI_BitonalTile* tile, int width,
                                    int height, int rotation, UT_Dict* sheetColors, float scale,
                                    float offset, const ZXK_CgmColorTable* table);

// Codec steps. T.6: a new 1-bit image turned by the rotation (90 and 270
// swap width and height); 0, an image creation error, 6005 when no codec
// slot is free, or 1. The others fill `out` (capacity bytes) and return 0
// or 1; JPEG checks the stream's size and components against the tile.
int CVT_DecodeT6Tile(const uint8_t* data, int64_t length, int width, int height, int rotation,
                     IMG_Image** out);
int CVT_DecodeJpegTile(const uint8_t* data, int64_t length, int width, int height, int components,
                       int64_t rowBytes, uint8_t* out, int64_t capacity);
int CVT_DecodeLzwTile(const uint8_t* data, int64_t length, uint8_t* out, int64_t capacity,
                      int invert);
int CVT_InflateTile(const uint8_t* data, int64_t length, uint8_t* out, int64_t capacity);

// Builds three component planes of the colour table (each value mapped by
// scale and offset unless they map nothing, else its low byte). 0, or 1 for
// no memory; the planes are one malloc'ed block of 3 x entries bytes.
int CVT_BuildColorMapPlanes(const ZXK_CgmColorTable* table, int entries, float scale, float offset,
                            uint8_t** planes);
// A colour component through the colour scale and offset, clamped to 0..255.
// The extent 0..255 (scale 1, offset 0) maps each value to itself, so the
// formula gives the value clamped then: that case is answered in line.
int CVT_MapScaledComponent(int32_t value, float scale, float offset);
inline int CVT_MapComponent(int32_t value, float scale, float offset) {
  if (scale == 1.0f && offset == 0.0f) return value < 0 ? 0 : value > 255 ? 255 : value;
  return CVT_MapScaledComponent(value, scale, offset);
}
