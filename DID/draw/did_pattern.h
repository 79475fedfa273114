// The pattern-brush cache of a drawing context: off-screen buffers that show
// a pattern image at a device cell size, kept per context so that repeated
// pattern fills reuse them.
#pragma once

#include <cstdint>

#include "DID/draw/did_context.h"

struct OB_PatternEntry;

struct DID_PatternSlot {
  const OB_PatternEntry* key;  // pattern entry of a sheet's pattern table
  float cell[4];               // device cell: first corner x, y and far corner x, y
  DID_Buffer buffer;           // made by slot 1
  int r, g, b;
  int colorFlag;  // 1 when the buffer was drawn with r, g, b
  int twoValued;  // 1 when the pattern image holds only the values 0 and 1
  uint8_t inUse;  // DID_PATTERN_FREE or DID_PATTERN_IN_USE
};

enum : uint8_t { DID_PATTERN_IN_USE = 1, DID_PATTERN_FREE = 255 };

enum : int {
  DID_PATTERN_IMAGE_MAX = 2048,      // pixels across or down a pattern image
  DID_PATTERN_AREA_MAX = 512 * 512,  // device pixels of one pattern buffer
};

struct DID_PatternTable {
  int count;
  int replaceIndex;  // the entry filled last
  DID_PatternSlot* entries;
};

// A table of `count` free entries without buffers. 1; 0 with *out null and
// 4021 for a count not above 0 or 4000 when memory runs out.
int DID_CreatePatternTable(DID_PatternTable** out, int count);
// Releases every buffer in use through slot 18 when the context has it, then
// frees the entries and the table. Null does nothing.
void DID_DestroyPatternTable(DID_Context* ctx, DID_PatternTable* table);

struct HV_CellArrayObject;
struct IMG_Image;

// What slot 57 needs to leave one value of a 1-bit raster transparent.
struct DID_RasterTransparency {
  int foreground[3];     // r, g, b of the 1-bits
  int background[3];     // r, g, b of the 0-bits
  int transparentValue;  // 0 or 1: the pixel value left untouched
};

// The first entry, in use or not, whose key is `key`. 1; 0 with 4022
// without table or entries.
int DID_FindPatternByKey(const DID_PatternTable* table, const OB_PatternEntry* key, int* found,
                         int* twoValued);
// The first entry in use with the key, the four reals and a matching colour
// (not compared when both colour flags are 0). 1; 0 with 4022 without table.
int DID_FindPattern(const DID_PatternTable* table, const OB_PatternEntry* key, const float cell[4],
                    int r, int g, int b, int colorFlag, int* found, int* index);
int DID_GetPatternBrushAt(const DID_PatternTable* table, int index, DID_Buffer* buffer);
// Takes the first free entry, or evicts the one after the entry filled last
// (its buffer released through slot 18 when the device has it).
int DID_StorePattern(DID_Context* ctx, DID_PatternTable* table, const OB_PatternEntry* key,
                     const float cell[4], DID_Buffer buffer, int r, int g, int b, int colorFlag,
                     int twoValued, int* index);
// 1-bit images, and 8-bit images of only 0 and 1, are two-valued. 1; 0
// without entry or image.
int DID_IsTwoValuedPattern(const OB_PatternEntry* entry, int* twoValued);
// The off-screen buffer that shows the pattern at the cell (u, v) on the
// device, from the cache or made and cached now. 1; 0 with a DID_Error code.
int DID_GetPatternBrush(DID_Context* ctx, const OB_PatternEntry* entry, float ux, float uy,
                        float vx, float vy, const OB_ColorEntry* fillColour, int twoValued,
                        DID_Buffer* out);
// Resizes the box spanned by origin, corner a (x) and corner b (y) to
// `area` with the same aspect ratio; box = {min x, min y, max x, max y}.
void DID_FitCellArea(double area, UT_Point origin, UT_Point* a, UT_Point* b, float box[4]);

// An axis-aligned cell array as a raster clipped to the device. 1 drawn.
int DID_DrawCellArrayRaster(DID_Context* ctx, HV_CellArrayObject* record);
// Pen for the cell array's outline; the outline itself only while an
// override colour is active (with the record's outline points when `flag`).
int DID_DrawCellArrayOutline(DID_Context* ctx, const HV_CellArrayObject* record, int flag);

// Slot 55: the device gives one pixel value per entry of `map`, whose low
// bytes become the map's index table; the map then becomes the context's
// current colour map (null when the device refused) and the previous one
// is freed unless it was shared. 1 when the slot is empty, else its result;
// 0 with 4002 without context.
int DID_SetColorMap(DID_Context* ctx, IMG_ColorMap* map, int shared);
