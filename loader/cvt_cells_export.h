// Cell arrays and tiles for export: the element data of TILE, BITONAL TILE
// and CELL ARRAY filled from the object model's tiles and cell arrays, with
// image rows packed and encoded as T.6, JPEG, LZW, deflate or run-length
// lists, and colours resolved for the exported colour table.
//
// Results 0 done, 1 refused or failed. Data blocks handed out are malloc'ed
// and the caller's (the writer frees them after writing), except where the
// record says `ownsData` 0: the image's own pixels or a tile's kept T.6 data.
#pragma once

#include <cstdint>

#include "cgmgen/cgm_records.h"

struct HV_CellArrayObject;
struct HV_TileEntry;
struct IMG_Image;
struct OB_ColorEntry;

// The exported colour table: `count` entries of red, green, blue.
struct CVT_ExportColorList {
  int count;
  const int32_t* rgb;
};

// Compression parameters of a tile element: the values of the record's
// first member, one value per member of the record.
struct CVT_TileParameters {
  CGM_SdrMember member;
  int32_t values[6];
};

// TILE data with the storage behind its pointers.
struct CVT_ExportTile {
  RTI_Tile tile;
  CVT_TileParameters parameters;
  int ownsData;
};
struct CVT_ExportBitonalTile {
  RTI_BitonalTile tile;
  CVT_TileParameters parameters;
  int ownsData;
};
struct CVT_ExportCells {
  RTI_CellArray cells;
  int ownsData;
};

// Frees what the record owns.
void CVT_FreeExportTile(CVT_ExportTile* tile);
void CVT_FreeExportBitonalTile(CVT_ExportBitonalTile* tile);
void CVT_FreeExportCells(CVT_ExportCells* cells);

int CVT_TileGeometry2CGMTile(CVT_ExportTile* out, HV_TileEntry* tile, int colourMode);
int CVT_BitonalTile2TileGeometry(CVT_ExportBitonalTile* out, HV_TileEntry* tile, float colourScale,
                                 float colourOffset, const CVT_ExportColorList* colours,
                                 int colourMode);
// Corners go out as integer VDC (real flag 0), multiplied by `scale` when
// the scale flag is 1. `countSize` is the run count size code of run-length
// output (1: 2-byte counts, 3: 4-byte counts).
int CVT_CellArray2CgmCellArray(CVT_ExportCells* out, int realVdc, int scaleFlag, double scale,
                               int colourMode, HV_CellArrayObject* cells, int countSize);

// Rows of the image's padded pitch packed one after the other (depth code 0:
// 1 bit a pixel, every packed row inverted; 3: 8 bits a component). A new
// block of packed row length x height.
int CVT_PackTileRows(const uint8_t* pixels, int width, int height, int direct, int depthCode,
                     int paddingCode, uint8_t** out, int64_t* length);
int CVT_EncodeT6Tile(const uint8_t* pixels, int width, int height, int paddingCode, int* outPadding,
                     uint8_t** out, int64_t* length);
int CVT_TileGeometry2CgmTileJpeg(const uint8_t* pixels, int width, int height, int components,
                                 int paddingCode, int* outPadding, uint8_t** out, int64_t* length);
int CVT_EncodeLzwTile(const uint8_t* pixels, int width, int height, int direct, int depthCode,
                      int paddingCode, int* outPadding, uint8_t** out, int64_t* length);
// Compresses exactly the rows the tile declares: the packed rows, declared
// with row padding code 0.
int CVT_DeflateTile(const uint8_t* pixels, int width, int height, int direct, int paddingCode,
                    int* outPadding, uint8_t** out, int64_t* length);
// Run-length list of image rows (1-bit cells, or `components` bytes a cell)
// read at `rowBytes`, with counts of `countBytes` bytes; rows start on
// 16-bit boundaries.
int CVT_EncodeRunLengthRows(const uint8_t* pixels, int width, int height, int64_t rowBytes,
                            int bitsPerCell, int components, int countBytes, uint8_t** out,
                            int64_t* length);
// Index of the first list entry with the entry's components; 0 when none.
int CVT_ColorTableIndexOf(const CVT_ExportColorList* colours, const OB_ColorEntry* entry);
// Row padding code of an image's padding bits (8 -> 0, 16 -> 1, 24 -> 2,
// 32 -> 3; any other 1).
int CVT_PaddingCodeOfBits(int bits);
