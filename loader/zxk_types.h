// Loader records that the element conversions read: the metafile's
// character-set list and its colour table as read (values not yet mapped
// through the colour value extent).
#pragma once

#include <cstdint>

#include "cgmgen/cgm_records.h"
#include "model/ob_metafile.h"

// Character-set kinds of the list.
enum : int {
  ZXK_CHARSET_94 = 0,
  ZXK_CHARSET_96 = 1,
  ZXK_CHARSET_94_MULTIBYTE = 2,
  ZXK_CHARSET_96_MULTIBYTE = 3,
  ZXK_CHARSET_COMPLETE = 4,
};

// The metafile's colour table: `count` entries of red, green, blue as read.
// `edits` is ZXK_ColorTablesEdits() for a metafile state's table, so that
// what was made from its entries can serve again while it stays; 0 for
// other entries, which are then compared.
struct ZXK_CgmColorTable {
  int count;
  const int32_t* rgb;
  unsigned long edits = 0;
};
