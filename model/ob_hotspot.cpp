// Masked copy and free of hotspot property blocks.
#include "model/ob_hotspot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/ut_string.h"

namespace {

// Pairs a string member with its mask bit, so copying and freeing walk the same table. The bits do
// not follow the field order, so a new field needs its own explicit pair.
struct StringField {
  char* OB_HotspotProperties::*field;
  uint32_t bit;
};
constexpr StringField kStrings[] = {
    {&OB_HotspotProperties::name, OB_HOTSPOT_NAME},
    {&OB_HotspotProperties::string2, OB_HOTSPOT_STRING2},
    {&OB_HotspotProperties::string3, OB_HOTSPOT_STRING3},
    {&OB_HotspotProperties::string4, OB_HOTSPOT_STRING4},
    {&OB_HotspotProperties::string5, OB_HOTSPOT_STRING5},
};

struct WordField {
  int32_t OB_HotspotProperties::*field;
  uint32_t bit;
};
// Mask 0x81, for example, selects the name and word1.
constexpr WordField kWords[] = {
    {&OB_HotspotProperties::word1, OB_HOTSPOT_WORD1},
    {&OB_HotspotProperties::word2, OB_HOTSPOT_WORD2},
    {&OB_HotspotProperties::word3, OB_HOTSPOT_WORD3},
    {&OB_HotspotProperties::word4, OB_HOTSPOT_WORD4},
    {&OB_HotspotProperties::word5, OB_HOTSPOT_WORD5},
};

}  // namespace

int OB_CopyHotspotProperties(OB_HotspotProperties* dst, const OB_HotspotProperties* src,
                             uint32_t mask) {
  if (!dst || !src) return 0;
  for (const StringField& s : kStrings) {
    // Equal pointers cover two null strings and a block copied onto itself, where there is nothing
    // to replace.
    if (!(mask & s.bit) || dst->*s.field == src->*s.field) continue;
    // A false result counts as failure only for a non-null source. Strings copied before a failure
    // stay copied, and no word has been touched yet.
    if (!UT_StrReplace(&(dst->*s.field), src->*s.field) && src->*s.field) return 0;
  }
  for (const WordField& w : kWords)
    if (mask & w.bit) dst->*w.field = src->*w.field;
  return 1;
}

void OB_FreeHotspotPropertyFields(OB_HotspotProperties* block, uint32_t mask, int freeBlock) {
  if (!block) return;
  for (const StringField& s : kStrings) {
    if (!(mask & s.bit)) continue;
    std::free(block->*s.field);
    // Cleared so that a block kept by the caller can be freed or filled again.
    block->*s.field = nullptr;
  }
  if (freeBlock) std::free(block);
}

void OB_ExtendHotspotExtent(OB_Hotspot* hotspot, const float* box) {
  if (!hotspot || !box) return;
  float* e = hotspot->extent;
  if (hotspot->objects.count <= 1) {
    std::memcpy(e, box, sizeof hotspot->extent);
    return;
  }
  // Corners of either box may come in any order.
  const float old[4] = {e[0], e[1], e[2], e[3]};
  // Reads the saved corners because e[0] is overwritten before e[2] is worked out. Old {0,0,10,10}
  // with box {20,5,5,-3} gives {0,-3,20,10}, lower corner first.
  e[0] = std::min({old[0], old[2], box[0], box[2]});
  e[2] = std::max({old[0], old[2], box[0], box[2]});
  e[1] = std::min({old[1], old[3], box[1], box[3]});
  e[3] = std::max({old[1], old[3], box[1], box[3]});
}
