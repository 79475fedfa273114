// LZW codec over three process-wide stream slots. The encoder finds strings
// by open addressing in a 5003-entry hash table. A whole stream decoded in
// one call copies each code's string from where it first appeared in the
// output. A stream carried over several calls cannot rely on earlier output,
// so its decoder keeps each code's prefix code, last byte, first byte and
// length, and writes a string backwards into the caller's buffer, or into
// the slot when it does not fit there.
//
// Every length and code read from the data is checked: codes above the next
// free code are corrupt, the table stops growing at 4096 entries however
// long a stream runs without a clear code, and strings are at most as long
// as the table is large.

#include "raster/img_lzw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "raster/img_codec.h"

namespace {

constexpr int kMaxBits = 12;
constexpr int kTableSize = 1 << kMaxBits;  // codes 0..4095
constexpr int kHashSize = 5003;

struct LzwStream {
  int flags = 0;
  int minBits = 8;
  int clear = 256;  // end code = clear + 1, first free code = clear + 2
  int width = 0;    // current code width; 0 while the stream has not started
  int bitPos = 0;   // bits of the current data byte already used
  int prev = -1;    // encoder: prefix code; decoder: previous code (-1 none)
  int nextFree = 0;
  int limit = 0;  // decoder: next free code at which the width grows
  uint8_t partial = 0;
  bool ended = false;  // decoder: the end code was read
  // Decoder bytes decoded but not yet delivered: pending[pendPos..pendLen).
  int pendPos = 0, pendLen = 0;
  uint8_t pending[kTableSize + 1];
  // Decoder string table.
  uint16_t prefix[kTableSize];
  uint8_t suffix[kTableSize];
  uint8_t first[kTableSize];
  uint16_t length[kTableSize];
  // Whole-stream decoder: where in the output each code's string was
  // written, and its length.
  struct Span {
    uint32_t off;
    uint32_t len;
  } spans[kTableSize];
  // Encoder string table: hash keys (-1 empty) and their codes.
  int32_t hashKey[kHashSize];
  uint16_t hashCode[kHashSize];
};

CodecSlots<LzwStream>& Slots() {
  static CodecSlots<LzwStream> slots;
  return slots;
}

// ---------------------------------------------------------------------------
// Encoding.

template <bool Gif>
struct CodeWriter {
  uint8_t* out;
  long done = 0;
  uint64_t acc = 0;
  int n = 0;

  void Put(int code, int width) {
    if constexpr (Gif) {
      acc |= uint64_t(code) << n;
      n += width;
      while (n >= 8) {
        out[done++] = uint8_t(acc);
        acc >>= 8;
        n -= 8;
      }
    } else {
      acc = (acc << width) | uint64_t(code);
      n += width;
      while (n >= 8) {
        n -= 8;
        out[done++] = uint8_t(acc >> n);
      }
    }
  }
  uint8_t Partial() const {
    if (n == 0) return 0;
    return Gif ? uint8_t(acc & ((1u << n) - 1)) : uint8_t(acc << (8 - n));
  }
  void Restore(uint8_t byte, int bits) {
    n = bits;
    acc = bits == 0 ? 0 : Gif ? uint64_t(byte & ((1u << bits) - 1)) : uint64_t(byte >> (8 - bits));
  }
};

void StartEncoder(LzwStream& s) {
  s.width = s.minBits + 1;
  s.nextFree = s.clear + 2;
  std::memset(s.hashKey, 0xFF, sizeof s.hashKey);
}

template <bool Gif>
long Encode(LzwStream& s, uint8_t* out, const uint8_t* in, size_t count, bool last) {
  CodeWriter<Gif> w{out};
  const bool whole = s.flags & LZW_WHOLE_STREAM;
  if (whole || s.width == 0) {
    StartEncoder(s);
    s.prev = -1;
    w.Put(s.clear, s.width);
  } else {
    w.Restore(s.partial, s.bitPos);
  }
  const int growAt = Gif ? 1 : 0;         // width grows when next free = 2^width + growAt
  const int resetAt = Gif ? 4095 : 4094;  // table full: clear code
  int prefix = s.prev;
  for (size_t i = 0; i < count; ++i) {
    const int c = in[i];
    if (prefix < 0) {
      prefix = c;
      continue;
    }
    const int32_t key = (int32_t(c) << kMaxBits) + prefix;
    int h = (c << 4) ^ prefix;
    if (s.hashKey[h] == key) {
      prefix = s.hashCode[h];
      continue;
    }
    if (s.hashKey[h] >= 0) {
      const int step = h == 0 ? 1 : kHashSize - h;
      bool found = false;
      do {
        h -= step;
        if (h < 0) h += kHashSize;
        if (s.hashKey[h] == key) {
          found = true;
          break;
        }
      } while (s.hashKey[h] >= 0);
      if (found) {
        prefix = s.hashCode[h];
        continue;
      }
    }
    w.Put(prefix, s.width);
    s.hashCode[h] = uint16_t(s.nextFree++);
    s.hashKey[h] = key;
    if (s.nextFree == (1 << s.width) + growAt && s.width < kMaxBits) ++s.width;
    if (s.nextFree >= resetAt) {
      w.Put(s.clear, s.width);
      StartEncoder(s);
    }
    prefix = c;
  }
  if (whole || last) {
    if (prefix >= 0) {
      w.Put(prefix, s.width);
      if (s.nextFree == (1 << s.width) - 1 + growAt && s.width < kMaxBits) ++s.width;
    }
    w.Put(s.clear + 1, s.width);
    if (w.n) out[w.done++] = w.Partial();
    s.width = 0;  // the next call starts a new stream
    s.prev = -1;
    s.bitPos = 0;
    s.partial = 0;
    return w.done;
  }
  s.prev = prefix;
  s.bitPos = w.n;
  s.partial = w.Partial();
  if (w.n) out[w.done] = s.partial;
  return w.done;
}

// ---------------------------------------------------------------------------
// Decoding.

void ResetDecoderTable(LzwStream& s) {
  s.width = s.minBits + 1;
  s.nextFree = s.clear + 2;
  s.limit = (s.flags & LZW_GIF) ? (1 << s.width) : (1 << s.width) - 1;
  s.prev = -1;
}

void StartDecoder(LzwStream& s) {
  for (int c = 0; c < s.clear; ++c) {
    s.prefix[c] = 0;
    s.suffix[c] = s.first[c] = uint8_t(c);
    s.length[c] = 1;
  }
  ResetDecoderTable(s);
  s.bitPos = 0;
  s.pendPos = s.pendLen = 0;
  s.ended = false;
}

// Reads codes of the current width from exactly `length` bytes.
template <bool Gif>
struct CodeReader {
  const uint8_t* start;
  const uint8_t* p;
  const uint8_t* end;
  uint64_t acc = 0;
  int n = 0;

  void Refill() {
    if (end - p >= 8) {
      uint64_t v;
      std::memcpy(&v, p, 8);
      const int k = (63 - n) >> 3;  // whole bytes that fit
      if constexpr (Gif) {
        acc |= v << n;
      } else {
        v = __builtin_bswap64(v);
        acc = (acc << (8 * k)) | (v >> (64 - 8 * k));
      }
      p += k;
      n += 8 * k;
      return;
    }
    while (n <= 56 && p < end) {
      if constexpr (Gif)
        acc |= uint64_t(*p++) << n;
      else
        acc = (acc << 8) | *p++;
      n += 8;
    }
  }
  // False when fewer than `width` bits are left.
  bool Get(int width, int& code) {
    if (n < width) {
      Refill();
      if (n < width) return false;
    }
    if constexpr (Gif) {
      code = int(acc & ((1u << width) - 1));
      acc >>= width;
    } else {
      code = int((acc >> (n - width)) & ((1u << width) - 1));
    }
    n -= width;
    return true;
  }
  uint64_t Consumed() const { return uint64_t(p - start) * 8 - uint64_t(n); }
};

// Writes the string of `code` (or, when `code` is the next free code, the
// previous string followed by its own first byte) so that it ends at `last`.
inline void WriteString(const LzwStream& s, int code, uint8_t* last) {
  uint8_t* q = last;
  int c = code;
  if (code == s.nextFree) {
    *q-- = s.first[s.prev];
    c = s.prev;
  }
  for (int k = s.length[c]; k > 1; --k) {
    *q-- = s.suffix[c];
    c = s.prefix[c];
  }
  *q = uint8_t(c);
}

// With all bytes out, an end code that follows (after any clear codes)
// still belongs to this call, so that the count consumed covers it.
template <bool Gif>
void TakeTrailingEnd(LzwStream& s, CodeReader<Gif>& r) {
  while (!s.ended) {
    CodeReader<Gif> ahead = r;
    int code;
    if (!ahead.Get(s.width, code) || (code != s.clear + 1 && code != s.clear)) return;
    r = ahead;
    if (code == s.clear)
      ResetDecoderTable(s);
    else
      s.ended = true;
  }
}

inline void Grow(LzwStream& s) {
  if (s.nextFree >= s.limit && s.width < kMaxBits) {
    s.limit += 1 << s.width;
    ++s.width;
  }
}

// A whole stream decoded in one call into one buffer: every string already
// lies in the output, so a code's string is copied from where it was first
// written instead of being walked through the table.
template <bool Gif>
long DecodeWhole(LzwStream& s, uint8_t* out, CodeReader<Gif>& reader, size_t count) {
  // Locals, not the stream record: the output bytes could alias its fields.
  CodeReader<Gif> r = reader;
  const int clear = s.clear;
  const int endCode = clear + 1;
  LzwStream::Span* spans = s.spans;
  int width = s.width, nextFree = s.nextFree, limit = s.limit, prev = -1;
  size_t outPos = 0, prevPos = 0;
  uint32_t prevLen = 0;
  while (outPos < count) {
    int code;
    if (!r.Get(width, code)) return -1;
    uint32_t len;
    if (code < clear) {
      len = 1;
      out[outPos] = uint8_t(code);
    } else if (code == clear) {
      ResetDecoderTable(s);
      width = s.width, nextFree = s.nextFree, limit = s.limit, prev = -1;
      continue;
    } else if (code == endCode) {
      s.ended = true;
      break;
    } else {
      if (prev < 0 || code > nextFree) return -1;
      size_t off;
      if (code < nextFree) {
        off = spans[code].off;
        len = spans[code].len;
      } else {
        // The string being defined: the previous one and its first byte.
        off = prevPos;
        len = prevLen + 1;
      }
      const size_t n = std::min<size_t>(len, count - outPos);
      uint8_t* dst = out + outPos;
      const uint8_t* src = out + off;
      if (len <= 16 && outPos - off >= 16 && count - outPos >= 16) {
        // Short strings: one fixed-size copy; the bytes past the string
        // are rewritten by the strings that follow.
        std::memcpy(dst, src, 16);
      } else if (outPos - off >= len) {
        std::memcpy(dst, src, n);
      } else {
        for (size_t k = 0; k < n; ++k) dst[k] = src[k];
      }
    }
    if (prev >= 0 && nextFree < kTableSize) {
      spans[nextFree++] = {uint32_t(prevPos), prevLen + 1};
      if (nextFree >= limit && width < kMaxBits) {
        limit += 1 << width;
        ++width;
      }
    }
    prev = code;
    prevPos = outPos;
    prevLen = len;
    outPos += std::min<size_t>(len, count - outPos);
  }
  s.width = width, s.nextFree = nextFree, s.limit = limit, s.prev = prev;
  TakeTrailingEnd(s, r);
  return long((r.Consumed() + 7) / 8);
}

template <bool Gif>
long Decode(LzwStream& s, uint8_t* out, const uint8_t* data, size_t count, size_t length) {
  const bool whole = s.flags & LZW_WHOLE_STREAM;
  if (whole || s.width == 0) StartDecoder(s);
  static const uint8_t kNoData = 0;
  CodeReader<Gif> r{data ? data : &kNoData, data ? data : &kNoData,
                    (data ? data : &kNoData) + (data ? length : 0)};
  if (whole && count <= UINT32_MAX) return DecodeWhole(s, out, r, count);
  size_t outPos = 0;
  while (s.pendPos < s.pendLen && outPos < count) out[outPos++] = s.pending[s.pendPos++];
  if (s.ended) return 0;
  if (s.bitPos) {
    int skipped;
    if (!r.Get(s.bitPos, skipped)) return -1;
  }
  const int endCode = s.clear + 1;
  bool truncated = false;
  while (outPos < count) {
    int code;
    if (!r.Get(s.width, code)) {
      truncated = true;
      break;
    }
    if (code == endCode) {
      s.ended = true;
      break;
    }
    if (code == s.clear) {
      ResetDecoderTable(s);
      continue;
    }
    if (s.prev < 0) {
      // First code of a stream or after a clear code: a single byte.
      if (code > s.clear) return -1;
      out[outPos++] = uint8_t(code);
      s.prev = code;
      continue;
    }
    if (code > s.nextFree || (code == s.nextFree && s.nextFree >= kTableSize)) return -1;
    const bool repeat = code == s.nextFree;
    const int len = repeat ? s.length[s.prev] + 1 : s.length[code];
    if (len > kTableSize) return -1;
    const uint8_t firstByte = repeat ? s.first[s.prev] : s.first[code];
    if (count - outPos >= size_t(len)) {
      WriteString(s, code, out + outPos + len - 1);
      outPos += size_t(len);
    } else {
      // Not enough room: decode into the slot and keep what does not fit.
      WriteString(s, code, s.pending + len - 1);
      s.pendLen = len;
      s.pendPos = 0;
      while (outPos < count) out[outPos++] = s.pending[s.pendPos++];
    }
    if (s.nextFree < kTableSize) {
      const int nf = s.nextFree++;
      s.prefix[nf] = uint16_t(s.prev);
      s.suffix[nf] = firstByte;
      s.first[nf] = s.first[s.prev];
      s.length[nf] = uint16_t(s.length[s.prev] + 1);
      Grow(s);
    }
    s.prev = code;
  }
  if (truncated) return -1;
  if (s.pendPos == s.pendLen) TakeTrailingEnd(s, r);
  const uint64_t consumed = r.Consumed();
  if (whole || s.ended) {
    s.bitPos = 0;
    return long((consumed + 7) / 8);
  }
  s.bitPos = int(consumed % 8);
  return long(consumed / 8);
}

}  // namespace

int LZW_Open(int flags, int minCodeBits, int maxCodeBits) {
  if (flags < 0 || flags > 7 || maxCodeBits != kMaxBits || minCodeBits > 8) return -1;
  if (minCodeBits < 2) minCodeBits = 2;
  const int slot = Slots().FindFree();
  if (slot < 0) return -1;
  auto* s = new (std::nothrow) LzwStream;
  if (!s) return -1;
  s->flags = flags;
  s->minBits = minCodeBits;
  s->clear = 1 << minCodeBits;
  if (!(flags & LZW_ENCODE)) StartDecoder(*s);
  s->width = 0;
  Slots().Take(slot, s);
  return slot;
}

long LZW_Encode(int slot, unsigned char* out, const unsigned char* in, size_t count, int last) {
  LzwStream* s = Slots().Get(slot);
  if (!s || !(s->flags & LZW_ENCODE) || !out || (!in && count > 0)) return -1;
  // With fewer than 8 code bits, a byte at or above the clear code has no code.
  if (s->minBits < 8)
    for (size_t i = 0; i < count; ++i)
      if (in[i] >= s->clear) return -1;
  return (s->flags & LZW_GIF) ? Encode<true>(*s, out, in, count, last != 0)
                              : Encode<false>(*s, out, in, count, last != 0);
}

long LZW_Decode(int slot, unsigned char* out, const unsigned char* data, size_t count,
                size_t length) {
  LzwStream* s = Slots().Get(slot);
  if (!s || (s->flags & LZW_ENCODE) || (!out && count > 0) || (!data && length > 0)) return -1;
  return (s->flags & LZW_GIF) ? Decode<true>(*s, out, data, count, length)
                              : Decode<false>(*s, out, data, count, length);
}

void LZW_Close(int slot) {
  Slots().Release(slot);
}
