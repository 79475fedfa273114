// Tile arrays of a load: BEGIN TILE ARRAY opens one on the structure stack,
// TILE and BITONAL TILE fill its slots, END TILE ARRAY turns it into a cell
// array.
#pragma once

#include <cstdint>

struct RTI_TileArray;
struct ZXK_LoadContext;

// Spends `bytes` of the picture's image budget: 1 when they fit, else 0
// after a diagnostic under `who` naming the element `what` and what
// becomes of it (`outcome`).
int ZXK_SpendImageBudget(ZXK_LoadContext* context, int64_t bytes, const char* who, const char* what,
                         const char* outcome);

// Bytes for a count of bytes figured from a file's numbers: rounded up,
// 0 for none or not a number, saturated at 2^60.
int64_t ZXK_ImageBytes(double bytes);
// Bytes of the one image of all the array's tiles at the first tile's
// depth (32 bits without one), saturated at 2^60.
struct OB_TileArrayGeometry;
int64_t ZXK_TileArrayImageBytes(const OB_TileArrayGeometry* geometry);

// BEGIN TILE ARRAY as a primitive: 1 go on, 0 fail.
int ZXK_BeginTileArray(ZXK_LoadContext* context, const RTI_TileArray* element);
// One tile (bitonal 1 for BITONAL TILE, element an RTI_BitonalTile, else an
// RTI_Tile). 1 go on; 0 outside a tile array or past its declared count.
int ZXK_TileElement(ZXK_LoadContext* context, const void* element, int bitonal);
// The TILE and BITONAL TILE callbacks over ZXK_TileElement.
struct RTI_ElementInfo;
int ZXK_BitonalTile(RTI_ElementInfo* info, void* record, int* owned);
int ZXK_Tile(RTI_ElementInfo* info, void* record, int* owned);
// 1 go on; 0 without an open tile array. A tile array that cannot become a
// cell array stays as it is and is reported.
int ZXK_EndTileArray(ZXK_LoadContext* context);
void ZXK_RegisterTileCallbacks(int fileIndex);
