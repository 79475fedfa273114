// The text record (kind 9): a 16-bit text with its reference point, the
// extent, the text attribute bundle and the group.
#pragma once

#include <cstdint>

#include "model/ob_attr.h"
#include "model/ob_geometry.h"

struct OB_Group;

struct OB_TextContent {
  uint16_t* text;     // owned, 0-terminated; lines separated by line feeds
  OB_Point location;  // the text's reference point
  int32_t firstSet;   // character-set index of codes outside 161..255
  int32_t secondSet;  // character-set index of codes 161..255
};

struct HV_TextObject {
  OB_TextContent content;
  float extent[4];  // min x, min y, max x, max y
  OB_TextAttributes attributes;
  OB_Group* group;
};
