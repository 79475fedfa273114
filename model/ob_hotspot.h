// Properties block of a hotspot: five owned strings (the name first) and
// five words, copied field by field under a mask. Every sheet keeps one as
// the defaults of new hotspots.
#pragma once

#include <cstdint>

#include "model/ob_list.h"
#include "model/ob_object.h"

enum : uint32_t {
  OB_HOTSPOT_NAME = 0x1,
  OB_HOTSPOT_STRING2 = 0x2,
  OB_HOTSPOT_STRING3 = 0x4,
  OB_HOTSPOT_STRING4 = 0x8,
  OB_HOTSPOT_STRING5 = 0x100,
  OB_HOTSPOT_WORD1 = 0x80,
  OB_HOTSPOT_WORD2 = 0x40,
  OB_HOTSPOT_WORD3 = 0x10,
  OB_HOTSPOT_WORD4 = 0x20,
  OB_HOTSPOT_WORD5 = 0x200,
  OB_HOTSPOT_ALL = 0x3ff,
};

struct OB_HotspotProperties {
  char* name;
  char* string2;
  char* string3;
  char* string4;
  char* string5;
  int32_t word1;
  int32_t word2;
  int32_t word3;
  int32_t word4;
  int32_t word5;  // 1 in a new sheet's defaults
};

// Copies the masked fields (strings duplicated, old ones freed); 1 done, 0
// when a string copy fails.
int OB_CopyHotspotProperties(OB_HotspotProperties* dst, const OB_HotspotProperties* src,
                             uint32_t mask);
// Frees the masked strings and, with `freeBlock`, the block.
void OB_FreeHotspotPropertyFields(OB_HotspotProperties* block, uint32_t mask, int freeBlock);

// A hotspot record in a sheet's object list: it opens like a graphic object
// (kind OB_KIND_HOTSPOT, list link, state word), so that walks over the
// sheet's list treat it alike, and holds its own objects. The loader turns
// metafile hotspots into groups, so no operation of this system makes one.
struct OB_Hotspot {
  OB_Object head;
  OB_HotspotProperties properties;
  OB_ListHead objects;
  float extent[4];
  OB_ListHead links;  // OB_Link
};

// A named link of a hotspot, with a state word.
struct OB_Link {
  int32_t kind;  // OB_KIND_LINK
  OB_ListLink link;
  OB_Hotspot* hotspot;
  char* name;  // owned
  int32_t state;
};

// Adds a member's box to the hotspot's extent: the box itself while the
// hotspot holds at most one object, else the union of both.
void OB_ExtendHotspotExtent(OB_Hotspot* hotspot, const float* box);
