// Masked copy and free of hotspot property blocks.
#include "model/ob_hotspot.h"

#include <cstdlib>

#include "foundation/ut_string.h"

namespace {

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
    if (!(mask & s.bit) || dst->*s.field == src->*s.field) continue;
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
    block->*s.field = nullptr;
  }
  if (freeBlock) std::free(block);
}
