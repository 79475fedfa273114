// Pattern-brush cache: creation and teardown.
#include "DID/draw/did_pattern.h"

#include "foundation/ut_error.h"

int DID_CreatePatternTable(DID_PatternTable** out, int count) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (count <= 0) {
    UT_LastError = DID_ERR_PATTERN_COUNT;
    return 0;
  }
  auto* table =
      static_cast<DID_PatternTable*>(DID_Alloc(sizeof(DID_PatternTable), "DID_Pattern", __LINE__));
  if (table == nullptr) return 0;
  table->entries = static_cast<DID_PatternSlot*>(
      DID_Alloc(sizeof(DID_PatternSlot) * static_cast<size_t>(count), "DID_Pattern", __LINE__));
  if (table->entries == nullptr) {
    DID_Free(table, "DID_Pattern", __LINE__);
    return 0;
  }
  table->count = count;
  for (int i = 0; i < count; ++i) table->entries[i].inUse = DID_PATTERN_FREE;
  *out = table;
  return 1;
}

void DID_DestroyPatternTable(DID_Context* ctx, DID_PatternTable* table) {
  if (table == nullptr) return;
  if (ctx != nullptr && ctx->slots.DestroyOffscreen != nullptr && table->entries != nullptr) {
    for (int i = 0; i < table->count; ++i) {
      DID_PatternSlot& e = table->entries[i];
      if (e.inUse == DID_PATTERN_IN_USE && e.buffer != nullptr) {
        ctx->slots.DestroyOffscreen(ctx, e.buffer);
        e.buffer = nullptr;
      }
    }
  }
  DID_Free(table->entries, "DID_Pattern", __LINE__);
  DID_Free(table, "DID_Pattern", __LINE__);
}
