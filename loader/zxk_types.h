// Loader records that the element conversions read: the metafile's
// character-set list and its colour table as read (values not yet mapped
// through the colour value extent).
#pragma once

#include <cstdint>

#include "cgmrt/rti/rti_records.h"

// Character-set kinds of the list.
enum : int {
  ZXK_CHARSET_94 = 0,
  ZXK_CHARSET_96 = 1,
  ZXK_CHARSET_94_MULTIBYTE = 2,
  ZXK_CHARSET_96_MULTIBYTE = 3,
  ZXK_CHARSET_COMPLETE = 4,
};

// The metafile's CHARACTER SET LIST; count 0 means the metafile has none.
// Set indices are 1-based positions in this list.
struct ZXK_CharsetList {
  int count;
  int* kinds;
  CGM_Span* designations;  // the tail of each designation sequence; first byte the final byte
};

// The metafile's colour table: `count` entries of red, green, blue as read.
struct ZXK_CgmColorTable {
  int count;
  const int32_t* rgb;
};
