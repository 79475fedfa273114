// A small table of owned records reached through handle words (slot index
// plus generation), for the handle kinds that live outside the GDI/USER
// handle table: registry keys, processes and internet handles. A stale or
// foreign word is refused instead of being dereferenced.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

template <typename T>
class WinSlotTable {
 public:
  // Takes the record; answers its handle word (never 0, never a value below
  // 2^32, so predefined handles such as the registry roots cannot clash).
  uintptr_t Add(std::unique_ptr<T> record) {
    size_t i = 0;
    while (i < slots_.size() && slots_[i].record) ++i;
    if (i == slots_.size()) {
      if (slots_.size() >= kMaxSlots) return 0;
      slots_.emplace_back();
    }
    Slot& s = slots_[i];
    s.record = std::move(record);
    if (++s.generation == 0) s.generation = 1;
    return (static_cast<uintptr_t>(s.generation) << 32) | (i + 1);
  }

  // The record behind a live handle, else null.
  T* Get(uintptr_t handle) const {
    const Slot* s = Find(handle);
    return s ? s->record.get() : nullptr;
  }

  // Gives the record back to the caller and frees the slot; null for a stale
  // or foreign handle.
  std::unique_ptr<T> Take(uintptr_t handle) {
    Slot* s = const_cast<Slot*>(Find(handle));
    return s ? std::move(s->record) : nullptr;
  }

  // Calls f(handle, record) for every live record.
  template <typename F>
  void ForEach(F&& f) {
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].record) {
        f((static_cast<uintptr_t>(slots_[i].generation) << 32) | (i + 1), *slots_[i].record);
      }
    }
  }

 private:
  static constexpr size_t kMaxSlots = 1u << 20;
  struct Slot {
    std::unique_ptr<T> record;
    uint32_t generation = 0;
  };

  const Slot* Find(uintptr_t handle) const {
    uint64_t word = handle;
    uint64_t index = word & 0xFFFFFFFFu;
    uint32_t generation = static_cast<uint32_t>(word >> 32);
    if (index == 0 || index > slots_.size() || generation == 0) return nullptr;
    const Slot& s = slots_[index - 1];
    if (!s.record || s.generation != generation) return nullptr;
    return &s;
  }

  std::vector<Slot> slots_;
};
