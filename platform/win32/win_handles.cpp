#include "platform/win32/win_handles.h"

#include <vector>

namespace {

// Handle word layout: bits 0-23 slot index + 1, bits 24-55 generation, bit
// 62 set so that no small integer or user-space pointer is mistaken for a
// handle. A slot is reused under a new generation, so a stale handle only
// matches again after 2^32 reuses of its slot.
static_assert(sizeof(uintptr_t) == 8, "handle words need 64 bits");
constexpr uintptr_t kIndexBits = 24;
constexpr uintptr_t kIndexMask = (uintptr_t{1} << kIndexBits) - 1;
constexpr uintptr_t kGenerationMask = 0xFFFFFFFF;
constexpr uintptr_t kTag = uintptr_t{1} << 62;
constexpr uintptr_t kKnownBits = kTag | (kGenerationMask << kIndexBits) | kIndexMask;

struct Slot {
  WinHandleKind kind = WinHandleKind::kNone;
  uint32_t generation = 0;
  void* object = nullptr;
};

struct HandleTable {
  std::vector<Slot> slots;
  std::vector<uint32_t> free_slots;
  int live = 0;
};

// Constant-initialised, so that looking a handle up asks no guard of a
// first use, and destroyed after every object built at start-up.
constinit HandleTable g_table;

HandleTable& Table() {
  return g_table;
}

Slot* Find(uintptr_t handle) {
  if ((handle & kTag) == 0 || (handle & ~kKnownBits) != 0) return nullptr;
  uintptr_t index = handle & kIndexMask;
  uint32_t generation = static_cast<uint32_t>((handle >> kIndexBits) & kGenerationMask);
  HandleTable& t = Table();
  if (index == 0 || index > t.slots.size()) return nullptr;
  Slot& s = t.slots[index - 1];
  if (s.kind == WinHandleKind::kNone || s.generation != generation) return nullptr;
  return &s;
}

}  // namespace

uintptr_t WinHandleAdd(WinHandleKind kind, void* object) {
  if (kind == WinHandleKind::kNone || object == nullptr) return 0;
  HandleTable& t = Table();
  uint32_t index;
  if (!t.free_slots.empty()) {
    index = t.free_slots.back();
    t.free_slots.pop_back();
  } else {
    if (t.slots.size() >= kIndexMask) return 0;
    t.slots.emplace_back();
    index = static_cast<uint32_t>(t.slots.size() - 1);
  }
  Slot& s = t.slots[index];
  s.kind = kind;
  s.object = object;
  ++t.live;
  return kTag | (uintptr_t{s.generation} << kIndexBits) | (index + 1);
}

void* WinHandleGet(uintptr_t handle, WinHandleKind kind) {
  Slot* s = Find(handle);
  return (s != nullptr && s->kind == kind) ? s->object : nullptr;
}

WinHandleKind WinHandleKindOf(uintptr_t handle) {
  Slot* s = Find(handle);
  return s != nullptr ? s->kind : WinHandleKind::kNone;
}

void WinHandleRemove(uintptr_t handle) {
  Slot* s = Find(handle);
  if (s == nullptr) return;
  HandleTable& t = Table();
  s->kind = WinHandleKind::kNone;
  s->object = nullptr;
  s->generation = static_cast<uint32_t>((s->generation + 1) & kGenerationMask);
  t.free_slots.push_back(static_cast<uint32_t>((handle & kIndexMask) - 1));
  --t.live;
}

int WinHandleCount() {
  return Table().live;
}
