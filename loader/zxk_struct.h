// The structure stack of a load: the sheet at the bottom, above it the
// containers and marker records that open structures and tile arrays push.
#pragma once

#include <cstdint>

// Entry kinds.
enum : int {
  ZXK_ENTRY_SHEET = 1,
  ZXK_ENTRY_OBJECT = 2,  // a graphic object in construction (tile array, callout, ...)
  ZXK_ENTRY_GROUP = 3,
  ZXK_ENTRY_MARKER = 4,          // a structure without a container of its own
  ZXK_ENTRY_GROUP_PROPERTY = 5,  // a TA_Definition read by an NGP structure
};

// Marker ids the primitive builder treats specially.
enum : int {
  ZXK_MARKER_COLOR_TABLE = 2,  // record: the sheet
  ZXK_MARKER_USER_DATA = 3,
  ZXK_MARKER_PICTURE_PROPERTIES = 4,
  ZXK_MARKER_TEXT_STRING_INDIRECT = 5,    // record: the property name, owned
  ZXK_MARKER_SYMBOL_STRING_INDIRECT = 6,  // record: the property name, owned
  ZXK_MARKER_COLOR_NAME_TABLE = 7,        // record: the sheet
  ZXK_MARKER_VIEWPORT_TABLE = 8,          // record: the sheet
  ZXK_MARKER_DECORATION = 9,
};

struct ZXK_StructureEntry {
  int32_t kind;
  int32_t markerId;  // markers only
  void* record;      // sheet, object or group; for markers the structure's name or null
  int32_t count;     // tile arrays: tiles read so far
  int32_t owned;     // the stack frees the record when the load ends with it open
};

struct ZXK_StructureStack {
  int32_t depth;
  int32_t capacity;
  ZXK_StructureEntry* entries;
};

ZXK_StructureStack* ZXK_NewStructureStack(void);
// Frees the stack and what its owned entries hold: groups not yet listed
// in their sheet, group-property definitions, marker names, objects of
// shaping structures not yet inserted.
void ZXK_FreeStructureStack(ZXK_StructureStack* stack);
// 0 pushed, 1 no memory.
int ZXK_PushStructure(ZXK_StructureStack* stack, int kind, int markerId, void* record);
// The same for a record the entry owns until it is popped.
int ZXK_PushOwnedStructure(ZXK_StructureStack* stack, int kind, int markerId, void* record);
// Frees what an owned entry holds.
void ZXK_FreeStructureEntry(ZXK_StructureEntry* entry);
// 0 popped into *out (may be null), 1 empty.
int ZXK_PopStructure(ZXK_StructureStack* stack, ZXK_StructureEntry* out);
// The top entry, null when empty. Inline: every primitive asks.
inline ZXK_StructureEntry* ZXK_TopStructure(ZXK_StructureStack* stack) {
  if (!stack || stack->depth == 0) return nullptr;
  return &stack->entries[stack->depth - 1];
}
// Replaces the bottom entry by the sheet (pushes it on an empty stack).
int ZXK_SetStructureBottom(ZXK_StructureStack* stack, void* sheet);
