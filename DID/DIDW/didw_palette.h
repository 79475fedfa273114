// The one logical palette that every Windows device shares on palette
// displays (1 and 8 bits per pixel), and the device colour map whose entries
// learn the palette index and the colour the palette really holds.
#pragma once

#include "DID/DIDW/didw_device.h"

struct DIDW_PaletteSlot {
  DIDW_PaletteSlot* next;  // in the free list or the used list
  int references;
  int index;  // palette index
  int red, green, blue;
  int inUse;  // 1 once taken from the pool
};

// One entry of a device's slot list.
struct DIDW_PaletteSlotRef {
  int uses;
  DIDW_PaletteSlot* slot;
  COLORREF colour;
};

struct DIDW_SharedPalette {
  LOGPALETTE* buffer;  // header and up to `size` entries
  HPALETTE handle;
  int size;      // palette size (default 16)
  int reserved;  // reserved entries (default 8)
  int used;      // entries in the buffer
  int devices;   // palette-mode devices
  DIDW_PaletteSlot* pool;
  int poolSize;
  DIDW_PaletteSlot* freeList;
  DIDW_PaletteSlot* usedList;
  COLORREF* mapColours;  // per entry of the last colour map entered
  int* mapIndexes;
  int mapCount;
  int preparedMaps;  // colour maps prepared in the process
  int initialised;
  int noHardwarePalette;  // the first device found no RC_PALETTE
};

// The process-wide palette (fields empty until the first palette device).
DIDW_SharedPalette* DIDW_GetSharedPalette(void);

void DIDW_AddPaletteDevice(void);
void DIDW_RemovePaletteDevice(void);
// Once per process: the slot pool, then the palette filled from the device
// colour map. 0 with 4000 when the pool cannot be made.
int DIDW_InitPalette(DID_Context* ctx, int maxColors);
// Frees the shared palette; refused (0) while a palette-mode device remains.
int DIDW_FreePalette(DID_Context* ctx, int all);
// Gives back one reference of a slot.
void DIDW_ReleasePaletteColor(DIDW_PaletteSlot* slot);
// Releases the device's colour map and clears the context's.
void DIDW_ReleaseColorMap(DID_Context* ctx);
// The mapping arrays of the last colour map entered.
void DIDW_GetPaletteMapping(const COLORREF** colours, const int** indexes, int* count);
// The slot that holds the colour (entered, found or nearest); null on a
// device without hardware palette or when the pool is empty.
DIDW_PaletteSlot* DIDW_AddPaletteColor(DIDW_Device* device, int r, int g, int b);
// The device colour map: 256 greys on a 2-colour display, else the 6 x 7 x 6
// colour cube. 1 with the map in the device.
int DIDW_CreateColorMap(DIDW_Device* device);
// Enters the map's colours and makes the map current in the context.
int DIDW_MatchColorMapToPalette(DID_Context* ctx);
// Selects the shared palette (when there is one) into a DC and realizes it.
void DIDW_SelectPalette(HDC dc);
