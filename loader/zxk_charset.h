// Copies of the metafile's character-set list, for the sheets and the
// loader records that keep one beyond the picture that read it.
#pragma once

#include "loader/zxk_types.h"

// A new copy of the list, every designation NUL-terminated with its length;
// 0 done (an empty or null list gives no copy), 1 when memory runs out.
int ZXK_CopyCharsetList(const ZXK_CharsetList* list, ZXK_CharsetList** copy);
// Frees the kinds, the designations and the record; null does nothing.
void ZXK_FreeCharsetList(ZXK_CharsetList* list);
