// The shared palette of palette displays and the device colour map.
#include "DID/DIDW/didw_palette.h"

#include <algorithm>
#include <cstring>

#include "DID/DIDW/didw_internal.h"
#include "foundation/ut_error.h"
#include "raster/img_colormap.h"

namespace {

// Maintains one palette, g_palette, shared by the devices of palette displays, and counts
// references to its entries. Pool slot i stands for palette entry i, so an index found in the
// buffer leads straight to its slot. A device's colour map is created first, its colours are
// entered through DIDW_AddPaletteColor, and DIDW_MatchColorMapToPalette then writes the colours
// really obtained back into the map. The GDI handle is made from the buffer on demand and can be
// deleted and made again. The shared state is freed only when no device is counted, so
// DIDW_RemovePaletteDevice must come before DIDW_FreePalette.
constexpr int kPoolSize = 256;  // one slot per entry of the largest palette

// All zero means not set up; DIDW_FreePalette returns to this state so that a later device can
// start afresh.
DIDW_SharedPalette g_palette{};

// Unlike DIDW_GetDevice, this leaves UT_LastError alone when there is no context or device.
DIDW_Device* DeviceOf(DID_Context* ctx) {
  return ctx != nullptr ? static_cast<DIDW_Device*>(ctx->deviceState) : nullptr;
}

// Walks the links themselves rather than the slots, so removing the head needs no special case. A
// slot that is not on the list changes nothing.
void Unlink(DIDW_PaletteSlot** list, DIDW_PaletteSlot* slot) {
  for (DIDW_PaletteSlot** at = list; *at != nullptr; at = &(*at)->next) {
    if (*at == slot) {
      *at = slot->next;
      slot->next = nullptr;
      return;
    }
  }
}

void Push(DIDW_PaletteSlot** list, DIDW_PaletteSlot* slot) {
  slot->next = *list;
  *list = slot;
}

// One more reference to a slot holding an entry; a slot back from the free
// list goes to the used list again.
DIDW_PaletteSlot* Reference(DIDW_PaletteSlot* slot) {
  // A slot without references sits on the free list, whether never used or given back, and has to
  // leave it before it can be pushed on the used list.
  if (slot->references == 0) {
    Unlink(&g_palette.freeList, slot);
    Push(&g_palette.usedList, slot);
  }
  ++slot->references;
  return slot;
}

int MakePool() {
  if (g_palette.pool != nullptr) return 1;
  g_palette.pool = static_cast<DIDW_PaletteSlot*>(
      DID_Alloc(sizeof(DIDW_PaletteSlot) * kPoolSize, "DIDW_InitPalette", __LINE__));
  if (g_palette.pool == nullptr) return 0;
  g_palette.poolSize = kPoolSize;
  g_palette.freeList = g_palette.usedList = nullptr;
  // Counts down because Push adds at the head: the finished free list starts with slot 0 and
  // rises.
  for (int i = kPoolSize - 1; i >= 0; --i) {
    g_palette.pool[i].index = i;
    Push(&g_palette.freeList, &g_palette.pool[i]);
  }
  return 1;
}

// Palette size and reserved count of the display: 16 and 8 unless the DC
// has a hardware palette that reports both.
void DIDW_ReadPaletteCaps(HDC dc) {
  g_palette.size = 16;
  g_palette.reserved = 8;
  g_palette.noHardwarePalette = 1;
  if ((GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0) {
    g_palette.noHardwarePalette = 0;
    const int size = GetDeviceCaps(dc, SIZEPALETTE), reserved = GetDeviceCaps(dc, NUMRESERVED);
    if (size != 0 && reserved != 0) {
      // Limited to the pool, since each palette index must have a slot.
      g_palette.size = std::min(size, kPoolSize);
      g_palette.reserved = reserved;
    }
  }
}

// Reads the capabilities, makes the device colour map and the palette
// buffer when missing. 0 on failure; 2 on a display without hardware
// palette, where no colour is entered.
int DIDW_PreparePalette(DIDW_Device* device) {
  // Reads windowDC, so a DC must be there; DIDW_Open lends its own for the first filling.
  DIDW_ReadPaletteCaps(device->windowDC);
  if (device->colorMap == nullptr && !DIDW_CreateColorMap(device)) return 0;
  if (g_palette.buffer == nullptr) {
    // LOGPALETTE already contains one entry, so the buffer has room for one more than size: 17
    // entries for a size of 16.
    const size_t bytes = sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * g_palette.size;
    g_palette.buffer = static_cast<LOGPALETTE*>(DID_Alloc(bytes, "DIDW_PreparePalette", __LINE__));
    if (g_palette.buffer == nullptr) return 0;
    g_palette.buffer->palVersion = 0x300;
    g_palette.buffer->palNumEntries = 0;
    g_palette.used = 0;
    if (!MakePool()) return 0;
  }
  return g_palette.noHardwarePalette ? 2 : 1;
}

// Enters every colour of the device colour map (greys: even entries first)
// and records the mapping.
int DIDW_FillPaletteFromColorMap(DID_Context* ctx) {
  DIDW_Device* device = DeviceOf(ctx);
  if (device == nullptr || device->windowDC == nullptr) return 0;
  const int prepared = DIDW_PreparePalette(device);
  // A display without hardware palette counts as success, but no colour is entered and no mapping
  // recorded.
  if (prepared != 1) return prepared == 2 ? 1 : 0;
  IMG_ColorMap* map = device->colorMap;
  const int n = IMG_GetColorMapSize(map);
  // The mapping arrays only grow; a smaller map reuses them. The count is set to 0 before the
  // allocation check, so a failure leaves no mapping that looks valid.
  if (n > g_palette.mapCount) {
    DID_Free(g_palette.mapColours, "DIDW_FillPalette", __LINE__);
    DID_Free(g_palette.mapIndexes, "DIDW_FillPalette", __LINE__);
    g_palette.mapColours =
        static_cast<COLORREF*>(DID_Alloc(sizeof(COLORREF) * n, "DIDW_FillPalette", __LINE__));
    g_palette.mapIndexes =
        static_cast<int*>(DID_Alloc(sizeof(int) * n, "DIDW_FillPalette", __LINE__));
    g_palette.mapCount = 0;
    if (g_palette.mapColours == nullptr || g_palette.mapIndexes == nullptr) return 0;
  }
  g_palette.mapCount = n;
  const bool grey = map->ComponentCount == 1;
  const int before = g_palette.used;
  for (int k = 0; k < n; ++k) {
    // For greys the even entries come first: n = 5 gives the order 0, 2, 4, 1, 3. If the palette
    // fills up on the way, the exact colours are then spread over the whole range instead of lying
    // at its dark or light end.
    const int e = grey ? (k < (n + 1) / 2 ? 2 * k : 2 * (k - (n + 1) / 2) + 1) : k;
    const int r = map->Planes[0][e];
    const int g = grey ? r : map->Planes[1][e];
    const int b = grey ? r : map->Planes[2][e];
    DIDW_PaletteSlot* slot = DIDW_AddPaletteColor(device, r, g, b);
    if (slot == nullptr) break;
    if (device->paletteSlotCount == device->paletteSlotCapacity) {
      // Grows by 20 into a new block and copies the old records, because each reference must be
      // recorded for DIDW_Close to give it back.
      const int capacity = device->paletteSlotCapacity + 20;
      auto* grown = static_cast<DIDW_PaletteSlotRef*>(
          DID_Alloc(sizeof(DIDW_PaletteSlotRef) * capacity, "DIDW_FillPalette", __LINE__));
      if (grown == nullptr) {
        // The reference just taken has no record yet, so it is returned here or it would never be.
        DIDW_ReleasePaletteColor(slot);
        return 0;
      }
      if (device->paletteSlotCount > 0) {
        std::memcpy(grown, device->paletteSlots,
                    sizeof(DIDW_PaletteSlotRef) * device->paletteSlotCount);
      }
      DID_Free(device->paletteSlots, "DIDW_FillPalette", __LINE__);
      device->paletteSlots = grown;
      device->paletteSlotCapacity = capacity;
    }
    const COLORREF colour = RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
    device->paletteSlots[device->paletteSlotCount++] = {1, slot, colour};
    // Stored under the map entry e, not the loop count k. The colour is the one asked for, while
    // the index may lead to a merely nearest palette entry.
    g_palette.mapColours[e] = colour;
    g_palette.mapIndexes[e] = slot->index;
  }
  // An existing handle is extended in place with just the new entries: going from 20 to 30 used
  // entries sends 10, starting at 20. Without a handle nothing is needed, since CreatePalette
  // later reads the whole buffer.
  if (g_palette.handle != nullptr && g_palette.used > before) {
    ResizePalette(g_palette.handle, static_cast<UINT>(g_palette.used));
    SetPaletteEntries(g_palette.handle, static_cast<UINT>(before),
                      static_cast<UINT>(g_palette.used - before),
                      g_palette.buffer->palPalEntry + before);
  }
  return 1;
}

}  // namespace

DIDW_SharedPalette* DIDW_GetSharedPalette(void) {
  return &g_palette;
}

void DIDW_AddPaletteDevice(void) {
  ++g_palette.devices;
}

void DIDW_RemovePaletteDevice(void) {
  // Never falls below 0, so an unmatched call cannot make the count negative.
  if (g_palette.devices > 0) --g_palette.devices;
}

int DIDW_InitPalette(DID_Context* ctx, int) {
  // Only the first palette device fills the palette here. Later ones enter their colours when
  // DIDW_PrepareColorMap matches their map.
  if (g_palette.initialised) return 1;
  if (!MakePool()) {
    UT_LastError = DID_ERR_MEMORY;
    return 0;
  }
  DIDW_FillPaletteFromColorMap(ctx);
  g_palette.initialised = 1;
  return 1;
}

// Returns 0 and frees nothing while a palette device is still counted. Otherwise all slot pointers
// and mapping pointers handed out become invalid.
int DIDW_FreePalette(DID_Context*, int) {
  if (g_palette.devices > 0) return 0;
  DID_Free(g_palette.buffer, "DIDW_FreePalette", __LINE__);
  DID_Free(g_palette.mapColours, "DIDW_FreePalette", __LINE__);
  DID_Free(g_palette.mapIndexes, "DIDW_FreePalette", __LINE__);
  DID_Free(g_palette.pool, "DIDW_FreePalette", __LINE__);
  if (g_palette.handle != nullptr) DeleteObject(DIDW_Obj(g_palette.handle));
  g_palette = DIDW_SharedPalette{};
  return 1;
}

namespace {

// The palette index of the exact colour among the used entries, or -1.
int DIDW_FindPaletteColor(int r, int g, int b) {
  const PALETTEENTRY* entries = g_palette.buffer->palPalEntry;
  // Only the first `used` entries have been filled, so the search stops there.
  for (int i = 0; i < g_palette.used; ++i) {
    if (entries[i].peRed == r && entries[i].peGreen == g && entries[i].peBlue == b) return i;
  }
  return -1;
}

}  // namespace

// Tries an exact match, then a new entry, then the nearest existing one. Each slot returned
// carries one more reference, which the caller must give back with DIDW_ReleasePaletteColor; null
// means no reference was taken.
DIDW_PaletteSlot* DIDW_AddPaletteColor(DIDW_Device* device, int r, int g, int b) {
  if (g_palette.buffer == nullptr || g_palette.pool == nullptr) return nullptr;
  PALETTEENTRY* entries = g_palette.buffer->palPalEntry;
  const int found = DIDW_FindPaletteColor(r, g, b);
  if (found >= 0) return Reference(&g_palette.pool[found]);
  // Without a hardware palette nothing is added; only colours already present can be found.
  if (g_palette.noHardwarePalette) return nullptr;
  if (g_palette.used < g_palette.size) {
    const int index = g_palette.used++;
    entries[index] = {static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b), 0};
    // Keeps the header in step with `used`, so a palette created from the buffer holds just the
    // filled entries.
    g_palette.buffer->palNumEntries = static_cast<WORD>(g_palette.used);
    DIDW_PaletteSlot* slot = Reference(&g_palette.pool[index]);
    slot->red = r;
    slot->green = g;
    slot->blue = b;
    slot->inUse = 1;
    return slot;
  }
  // Full: the nearest colour the palette holds.
  if (g_palette.used == 0) return nullptr;
  // GetNearestPaletteIndex needs a palette handle and the shared one may not exist yet, so a
  // temporary one is made from the buffer.
  HPALETTE nearest = CreatePalette(g_palette.buffer);
  if (nearest == nullptr) return nullptr;
  const UINT index = GetNearestPaletteIndex(
      nearest, RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)));
  DeleteObject(DIDW_Obj(nearest));
  (void)device;
  // Also catches CLR_INVALID, the failure value, which is larger than any used index.
  if (index >= static_cast<UINT>(g_palette.used)) return nullptr;
  return Reference(&g_palette.pool[index]);
}

void DIDW_ReleasePaletteColor(DIDW_PaletteSlot* slot) {
  // Slots below the reserved count are never given back: with 8 reserved, slot 5 keeps its
  // references while slot 12 can fall to 0.
  if (slot == nullptr || slot->index < g_palette.reserved || slot->references <= 0) return;
  // The entry keeps its colour and index on the free list and `used` does not shrink. Indexes
  // already handed out stay valid, and asking for the same colour again finds this slot.
  if (--slot->references == 0 && slot->inUse) {
    Unlink(&g_palette.usedList, slot);
    Push(&g_palette.freeList, slot);
  }
}

// Hands out the shared arrays themselves. The caller must not free them, and a later filling with
// a larger map or DIDW_FreePalette replaces or frees them.
void DIDW_GetPaletteMapping(const COLORREF** colours, const int** indexes, int* count) {
  if (colours != nullptr) *colours = g_palette.mapColours;
  if (indexes != nullptr) *indexes = g_palette.mapIndexes;
  if (count != nullptr) *count = g_palette.mapCount;
}

int DIDW_CreateColorMap(DIDW_Device* device) {
  if (device->colorMap != nullptr) return 1;
  static const int kGrey[1] = {256};
  static const int kCube[3] = {6, 7, 6};
  // A two-colour display gets a grey map of 256 levels; otherwise the cube has 6 * 7 * 6 = 252
  // colours, which fits the 256 slots.
  const bool grey = device->paletteColors == 2;
  const IMG_Attr attrs[3] = {
      IMG_AttrInt(IMG_CMTAG_COMPONENTS, grey ? 1 : 3),
      IMG_AttrPtr(IMG_CMTAG_CUBE_SIZES, grey ? kGrey : kCube),
      IMG_AttrInt(IMG_CMTAG_MODEL, grey ? IMG_CM_MODEL_GREY : IMG_CM_MODEL_RGB)};
  // IMG_CreateColorMap reports success as 0, which is turned into the 1 used here.
  return IMG_CreateColorMap(&device->colorMap, attrs, 3) == 0 ? 1 : 0;
}

int DIDW_MatchColorMapToPalette(DID_Context* ctx) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->colorMap == nullptr) return 0;
  if (!DIDW_FillPaletteFromColorMap(ctx)) return 0;
  IMG_ColorMap* map = device->colorMap;
  const int n = IMG_GetColorMapSize(map);
  // Skipped when no mapping was recorded, as on a display without hardware palette; the map then
  // keeps its own colours.
  if (g_palette.mapCount >= n && g_palette.mapColours != nullptr) {
    uint8_t* planes[3] = {};
    // One block holds the index table and three planes of n bytes each. For n = 252 the planes
    // start at 252, 504 and 756, and one free releases them all.
    uint8_t* indexes = static_cast<uint8_t*>(DID_Alloc(n * 4 + 4, "DIDW_Match", __LINE__));
    if (indexes == nullptr) return 0;
    for (int c = 0; c < 3; ++c) planes[c] = indexes + n * (c + 1);
    for (int e = 0; e < n; ++e) {
      const COLORREF held = g_palette.mapColours[e];
      const int i = g_palette.mapIndexes[e];
      const PALETTEENTRY& p = g_palette.buffer->palPalEntry[i];
      // Takes the colour the palette really holds, which differs from the one asked for when only
      // a nearest entry was available.
      planes[0][e] = i < g_palette.used ? p.peRed : GetRValue(held);
      planes[1][e] = i < g_palette.used ? p.peGreen : GetGValue(held);
      planes[2][e] = i < g_palette.used ? p.peBlue : GetBValue(held);
      indexes[e] = static_cast<uint8_t>(i & 0xFF);
    }
    const IMG_Attr attrs[2] = {IMG_AttrPtr(IMG_CMTAG_DEVICE_PLANES, planes),
                               IMG_AttrPtr(IMG_CMTAG_INDEX_TABLE, indexes)};
    IMG_SetColorMapAttributes(map, attrs, 2);
    DID_Free(indexes, "DIDW_Match", __LINE__);
  }
  ++g_palette.preparedMaps;
  device->colorMapPrepared = 1;
  // The context only borrows the map. The shared flag keeps DIDW_PrepareColorMap from destroying
  // it as if the context owned it.
  ctx->colorMap = map;
  ctx->colorMapShared = 1;
  return 1;
}

void DIDW_ReleaseColorMap(DID_Context* ctx) {
  DIDW_Device* device = DeviceOf(ctx);
  if (device == nullptr) return;
  if (g_palette.preparedMaps > 0) --g_palette.preparedMaps;
  // Clears the context's pointer before the map is destroyed, so it is not left pointing to a
  // freed map. A different map in the context is left alone.
  if (ctx->colorMap == device->colorMap) {
    ctx->colorMap = nullptr;
    ctx->colorMapShared = 0;
  }
  IMG_DestroyColorMap(device->colorMap);
  device->colorMap = nullptr;
  device->colorMapPrepared = 0;
}

void DIDW_SelectPalette(HDC dc) {
  if (g_palette.handle == nullptr || dc == nullptr) return;
  // TRUE selects it as a background palette; the colours take effect only once the palette is
  // realized.
  SelectPalette(dc, g_palette.handle, TRUE);
  RealizePalette(dc);
}

int DIDW_GetPalette(DID_Context* ctx, DID_Handle* out) {
  // Cleared first, so every failure leaves the caller with null. The handle stays owned by the
  // shared palette and must not be deleted by the caller.
  if (out != nullptr) *out = nullptr;
  if (ctx == nullptr || g_palette.buffer == nullptr) return 0;
  if (g_palette.handle == nullptr) g_palette.handle = CreatePalette(g_palette.buffer);
  if (g_palette.handle == nullptr) return 0;
  if (out != nullptr) *out = g_palette.handle;
  return 1;
}

int DIDW_RealizePalette(DID_Context* ctx) {
  DIDW_Device* device = DeviceOf(ctx);
  if (device == nullptr || device->drawDC == nullptr || g_palette.buffer == nullptr) return 0;
  DID_Handle palette = nullptr;
  if (!DIDW_GetPalette(ctx, &palette)) return 0;
  SelectPalette(device->drawDC, static_cast<HPALETTE>(palette), TRUE);
  // RealizePalette returns the number of entries it remapped, so 0 is a success and only GDI_ERROR
  // a failure.
  return RealizePalette(device->drawDC) != GDI_ERROR ? 1 : 0;
}

int DIDW_DeletePalette(DID_Context* ctx) {
  if (DeviceOf(ctx) == nullptr || g_palette.handle == nullptr) return 0;
  UnrealizeObject(DIDW_Obj(g_palette.handle));
  DeleteObject(DIDW_Obj(g_palette.handle));
  // The buffer keeps the entries, so the next DIDW_GetPalette makes an equal palette from it.
  g_palette.handle = nullptr;
  return 1;
}

int DIDW_PrepareColorMap(DID_Context* ctx) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  // Matching is done once per map; DIDW_ReleaseColorMap clears the flag, so a new map is matched
  // again.
  if (device->paletteMode && !device->colorMapPrepared) {
    if (!DIDW_CreateColorMap(device) || !DIDW_MatchColorMapToPalette(ctx)) return 0;
  }
  // A colour map the context owned itself is not dropped unfreed.
  if (ctx->colorMap != nullptr && ctx->colorMap != device->colorMap && !ctx->colorMapShared) {
    IMG_DestroyColorMap(ctx->colorMap);
  }
  // Off palette displays the context ends up without a colour map, and the shared flag follows
  // whether there is one.
  ctx->colorMap = device->paletteMode ? device->colorMap : nullptr;
  ctx->colorMapShared = ctx->colorMap != nullptr ? 1 : 0;
  return 1;
}
