// The process-wide stream slots of the CCITT and LZW codecs: three per codec,
// each free or owning one stream record, made on first use and never guarded
// (everything runs on the user-interface thread).
#pragma once

template <typename Stream>
class CodecSlots {
 public:
  static constexpr int kCount = 3;

  // The stream of an open slot, or null for a free slot or one outside the table.
  Stream* Get(int slot) const { return slot >= 0 && slot < kCount ? slots_[slot] : nullptr; }

  // The first free slot, or -1 when all are taken.
  int FindFree() const {
    for (int i = 0; i < kCount; ++i)
      if (!slots_[i]) return i;
    return -1;
  }

  // Gives a free slot (from FindFree) its stream, which the table now owns.
  void Take(int slot, Stream* stream) { slots_[slot] = stream; }

  // Deletes the slot's stream and frees the slot; other slots are ignored.
  void Release(int slot) {
    if (Stream* s = Get(slot)) {
      delete s;
      slots_[slot] = nullptr;
    }
  }

 private:
  Stream* slots_[kCount] = {};
};
