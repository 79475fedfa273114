/*
 * Keeps the nesting of open structures in a growable array whose live part is the first depth
 * entries. Pushes append, pops take the last entry off, and the sheet sits at index 0. The owned
 * flag of an entry decides whether teardown frees its record, by kind; records of unowned entries
 * are left alone.
 */
#include "loader/zxk_struct.h"

#include <cstdlib>

#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_template.h"

ZXK_StructureStack* ZXK_NewStructureStack(void) {
  return static_cast<ZXK_StructureStack*>(std::calloc(1, sizeof(ZXK_StructureStack)));
}

void ZXK_FreeStructureEntry(ZXK_StructureEntry* entry) {
  if (!entry || !entry->owned || !entry->record) return;
  switch (entry->kind) {
    case ZXK_ENTRY_GROUP:
      OB_FreeGroup(static_cast<OB_Group*>(entry->record));
      break;
    case ZXK_ENTRY_GROUP_PROPERTY:
      TA_FreeDefinition(static_cast<TA_Definition*>(entry->record), TA_MASK_ALL, 1);
      break;
    case ZXK_ENTRY_MARKER:
      std::free(entry->record);
      break;
    case ZXK_ENTRY_OBJECT:
      OB_DisposeObject(static_cast<OB_Object*>(entry->record));
      break;
    default:
      break;
  }
  // Cleared so that a second call on the same entry does nothing.
  entry->record = nullptr;
  entry->owned = 0;
}

void ZXK_FreeStructureStack(ZXK_StructureStack* stack) {
  if (!stack) return;
  for (int32_t i = 0; i < stack->depth; ++i) ZXK_FreeStructureEntry(&stack->entries[i]);
  std::free(stack->entries);
  std::free(stack);
}

int ZXK_PushStructure(ZXK_StructureStack* stack, int kind, int markerId, void* record) {
  if (!stack) return 1;
  if (stack->depth == stack->capacity) {
    // Capacity runs 8, 16, 32 and so on. Growing may move the block, so entry pointers taken
    // before a push can be stale after it.
    int capacity = stack->capacity ? stack->capacity * 2 : 8;
    if (capacity > (1 << 20)) return 1;  // nesting that deep is a hostile file
    auto* grown = static_cast<ZXK_StructureEntry*>(
        std::realloc(stack->entries, sizeof(ZXK_StructureEntry) * static_cast<size_t>(capacity)));
    if (!grown) return 1;
    stack->entries = grown;
    stack->capacity = capacity;
  }
  stack->entries[stack->depth++] = {kind, markerId, record, 0, 0};
  return 0;
}

int ZXK_PushOwnedStructure(ZXK_StructureStack* stack, int kind, int markerId, void* record) {
  // On failure no entry was made and the record stays the caller's.
  if (ZXK_PushStructure(stack, kind, markerId, record) != 0) return 1;
  stack->entries[stack->depth - 1].owned = 1;
  return 0;
}

int ZXK_PopStructure(ZXK_StructureStack* stack, ZXK_StructureEntry* out) {
  if (!stack || stack->depth == 0) return 1;
  // Nothing is freed here: an owned record passes to the caller with the copy in *out.
  --stack->depth;
  if (out) *out = stack->entries[stack->depth];
  return 0;
}

int ZXK_SetStructureBottom(ZXK_StructureStack* stack, void* sheet) {
  if (!stack) return 1;
  if (stack->depth == 0) return ZXK_PushStructure(stack, ZXK_ENTRY_SHEET, 0, sheet);
  stack->entries[0] = {ZXK_ENTRY_SHEET, 0, sheet, 0, 0};
  return 0;
}
