/*
 * Deep-copies a character-set list and frees one; the copy shares no memory with its source, and a
 * copy that fails midway goes through the same free routine as a finished one.
 */
#include "loader/zxk_charset.h"

#include <cstdlib>
#include <cstring>

void ZXK_FreeCharsetList(ZXK_CharsetList* list) {
  if (!list) return;
  if (list->designations) {
    // After a failed copy the later entries are still zeroed by calloc, and freeing their null
    // data does nothing.
    for (int i = 0; i < list->count; ++i) std::free(list->designations[i].data);
  }
  std::free(list->designations);
  std::free(list->kinds);
  std::free(list);
}

int ZXK_CopyCharsetList(const ZXK_CharsetList* list, ZXK_CharsetList** copy) {
  if (!copy) return 1;
  *copy = nullptr;
  if (!list || list->count <= 0) return 0;
  auto* out = static_cast<ZXK_CharsetList*>(std::calloc(1, sizeof(ZXK_CharsetList)));
  if (!out) return 1;
  const size_t n = static_cast<size_t>(list->count);
  out->count = list->count;
  out->kinds = static_cast<int*>(std::calloc(n, sizeof(int)));
  out->designations = static_cast<CGM_Span*>(std::calloc(n, sizeof(CGM_Span)));
  bool ok = out->kinds && out->designations;
  for (size_t i = 0; ok && i < n; ++i) {
    out->kinds[i] = list->kinds ? list->kinds[i] : 0;
    const CGM_Span* from = list->designations ? &list->designations[i] : nullptr;
    // A missing array, null data or a length below 1 gives 0, so the entry still gets a one-byte
    // empty string; length 5 allocates 6.
    const int32_t length = from && from->data && from->length > 0 ? from->length : 0;
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!text) {
      ok = false;
      break;
    }
    if (length) std::memcpy(text, from->data, static_cast<size_t>(length));
    text[length] = '\0';
    out->designations[i] = {length, text};
  }
  if (!ok) {
    ZXK_FreeCharsetList(out);
    return 1;
  }
  *copy = out;
  return 0;
}
