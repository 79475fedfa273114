// A table from pointers to small values, for indexes kept beside the
// system's lists: open addressing with linear probing in one flat array, so
// that entering a key allocates nothing but the array's doublings and a
// look-up reads one run of slots. Keys are only compared, never read
// through; the null pointer is no key. Growing throws std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename V>
class UT_PointerTable {
 public:
  // The value entered under the key, or null.
  V* Find(const void* key) {
    if (count_ == 0 || !key) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      if (slots_[i].key == key) return &slots_[i].value;
      if (!slots_[i].key) return nullptr;
    }
  }
  // Enters the key with the value unless it has one already; the value
  // entered under it either way.
  V& Insert(const void* key, const V& value) {
    if (V* found = Find(key)) return *found;
    if ((count_ + 1) * 2 > slots_.size()) Grow(slots_.empty() ? 16 : slots_.size() * 2);
    size_t i = Home(key);
    while (slots_[i].key) i = (i + 1) & mask_;
    slots_[i] = {key, value};
    ++count_;
    return slots_[i].value;
  }
  // Removes the key's entry when it has one, moving back the entries of
  // its run that it stood in the way of.
  void Erase(const void* key) {
    if (count_ == 0 || !key) return;
    size_t i = Home(key);
    while (slots_[i].key != key) {
      if (!slots_[i].key) return;
      i = (i + 1) & mask_;
    }
    for (size_t j = (i + 1) & mask_; slots_[j].key; j = (j + 1) & mask_) {
      const size_t home = Home(slots_[j].key);
      // The entry at j may fill the hole at i when its home does not lie
      // in the part of the run after i up to j.
      if (((j - home) & mask_) >= ((j - i) & mask_)) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
    --count_;
  }
  void Clear() {
    slots_.assign(slots_.size(), Slot{});
    count_ = 0;
  }
  // Room for `keys` keys without growing.
  void Reserve(size_t keys) {
    size_t size = slots_.empty() ? 16 : slots_.size();
    while (keys * 2 > size) size *= 2;
    if (size > slots_.size()) Grow(size);
  }
  size_t Count() const { return count_; }
  // Calls fn(key, value) for every entry, in no particular order.
  template <typename F>
  void ForEach(F&& fn) {
    for (Slot& s : slots_)
      if (s.key) fn(s.key, s.value);
  }

 private:
  struct Slot {
    const void* key = nullptr;
    V value{};
  };
  size_t Home(const void* key) const {
    const uint64_t h = (reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & mask_;
  }
  void Grow(size_t size) {
    std::vector<Slot> old(size);
    old.swap(slots_);
    mask_ = size - 1;
    for (const Slot& s : old) {
      if (!s.key) continue;
      size_t i = Home(s.key);
      while (slots_[i].key) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};
