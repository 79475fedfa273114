// The picture --png saves: an 8-bit RGB PNG file, packed for speed. A run of
// the program is often little more than this. Each row goes through the
// "up" filter (its difference from the row above), so that a row like the
// one before is all zeros, and so is a column of one colour; a picture of a
// drawing then is long runs of zeros, and a line or fill that starts or
// ends on a row is a run of one pixel. Those runs are packed by a deflate
// of runs alone (repeats of the byte before, or of the pixel before, in
// fixed codes), which costs a few operations a byte, where a general
// search for matches (zlib's streaming deflate, or libdeflate's fastest
// level) costs several times as much for a file of about the same size.
// Pixels that equal the one above are found eight at a time and never
// converted one by one. libdeflate gives the checksums of the pieces that
// come as bytes.
#include "tools/host/host_png.h"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Deflate bits, least significant first, into a buffer whose room is made
// beforehand (Reserve), so that a symbol costs a few operations and no
// branch: a picture's stream is a million or more of them. Between calls
// whole 32-bit words count as written and the bits of a word not yet whole
// stay in the writer, so that where the stream is cut into pieces (Take)
// depends only on the bits written; a loop of Put (through a Cursor)
// writes whole bytes as they fill, up to 56 bits at a time.
class BitWriter {
 public:
  BitWriter() = default;
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;
  // Room for `bytes` more bytes, which Put then writes unchecked (each
  // store writes eight bytes, some of them beyond what it keeps). The first
  // room holds a picture's IDAT chunk and a row past it, so that a picture
  // is packed in one block: growing by doubling from a row's worth would
  // copy the stream into fresh memory five times over, a page fault for
  // each page of each copy.
  void Reserve(size_t bytes) {
    if (capacity_ - used_ >= bytes + 16) return;
    constexpr size_t kFirstRoom = size_t{80} << 10;
    const size_t grown = std::max({2 * capacity_, used_ + bytes + 16, kFirstRoom});
    std::unique_ptr<unsigned char[]> bigger(new unsigned char[grown]);
    if (used_ > 0) std::memcpy(bigger.get(), bytes_.get(), used_);
    bytes_ = std::move(bigger);
    capacity_ = grown;
  }
  // Raw bytes before the first bit (the stream's header).
  void PutBytes(const char* bytes, size_t count) {
    Reserve(count);
    std::memcpy(bytes_.get() + used_, bytes, count);
    used_ += count;
  }
  // The writer's state in locals for a loop of Put, and back (End).
  struct Cursor {
    unsigned char* at;
    uint64_t buffer;  // fewer than 8 bits between calls
    int filled;
    // Up to 56 bits.
    void Put(uint64_t bits, int count) {
      buffer |= bits << filled;
      filled += count;
      Flush();
    }
    // The whole bytes of the buffer to memory.
    void Flush() {
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &buffer, 8);
      } else {
        for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(buffer >> (8 * i));
      }
      const int whole = filled >> 3;  // at most 7
      at += whole;
      buffer >>= 8 * whole;
      filled &= 7;
    }
  };
  Cursor Begin() {
    Cursor c{bytes_.get() + used_, buffer_, filled_};
    c.Flush();
    return c;
  }
  void End(const Cursor& c) {
    // Bytes past the last whole word go back into the buffer (they stay in
    // memory too, where the next stores write them again).
    const size_t written = static_cast<size_t>(c.at - (bytes_.get() + used_));
    const size_t spare = written % 4;
    used_ += written - spare;
    uint64_t bits = 0;
    for (size_t i = 0; i < spare; ++i) bits |= uint64_t{bytes_[used_ + i]} << (8 * i);
    buffer_ = bits | c.buffer << (8 * spare);
    filled_ = static_cast<int>(8 * spare) + c.filled;
  }
  void Put(uint32_t bits, int count) {
    Cursor c = Begin();
    c.Put(bits, count);
    End(c);
  }
  // The whole words written so far, in bytes.
  size_t Used() const { return used_; }
  // Hands over the whole words written so far; the bits of a word not yet
  // whole stay.
  std::string Take() {
    std::string out(reinterpret_cast<const char*>(bytes_.get()), used_);
    used_ = 0;
    return out;
  }
  // The last bits, padded with zeros to a whole byte, and everything not
  // yet taken.
  std::string Finish() {
    Reserve(8);
    while (filled_ > 0) {
      bytes_[used_++] = static_cast<unsigned char>(buffer_);
      buffer_ >>= 8;
      filled_ = filled_ > 8 ? filled_ - 8 : 0;
    }
    return Take();
  }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  uint64_t buffer_ = 0;
  int filled_ = 0;
};

// The fixed literal/length code: each symbol's code, bit-reversed as the
// stream stores it, and its length.
struct FixedCodes {
  uint16_t code[288] = {};
  uint8_t length[288] = {};
  constexpr FixedCodes() {
    for (int v = 0; v < 288; ++v) {
      int c = 0, n = 0;
      if (v < 144)
        c = 0x30 + v, n = 8;
      else if (v < 256)
        c = 0x190 + (v - 144), n = 9;
      else if (v < 280)
        c = v - 256, n = 7;
      else
        c = 0xC0 + (v - 280), n = 8;
      int reversed = 0;
      for (int i = 0; i < n; ++i) reversed |= ((c >> i) & 1) << (n - 1 - i);
      code[v] = static_cast<uint16_t>(reversed);
      length[v] = static_cast<uint8_t>(n);
    }
  }
};

constexpr FixedCodes kCodes;

// Length symbols 257..285: the shortest length of each and its extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

void PutSymbol(BitWriter::Cursor& bits, int symbol) {
  bits.Put(kCodes.code[symbol], kCodes.length[symbol]);
}

// The whole code of a copy of each length (3..258) from one byte back: the
// length symbol, its extra bits and distance symbol 0 (no extra bits), at
// most 18 bits, put at once.
struct CopyCodes {
  uint32_t bits[259] = {};
  uint8_t count[259] = {};
  constexpr CopyCodes() {
    for (int length = 3; length <= 258; ++length) {
      int i = 28;
      while (kLengthBase[i] > length) --i;
      const int symbol = 257 + i;
      bits[length] = kCodes.code[symbol] |
                     static_cast<uint32_t>(length - kLengthBase[i]) << kCodes.length[symbol];
      count[length] = static_cast<uint8_t>(kCodes.length[symbol] + kLengthExtra[i] + 5);
    }
  }
};

constexpr CopyCodes kCopies;

// A copy of `length` (3..258) bytes from one byte back.
void PutRepeat(BitWriter::Cursor& bits, int length) {
  bits.Put(kCopies.bits[length], kCopies.count[length]);
}

// The bytes from `at` on that equal `value`, up to `end`.
size_t RunLength(const unsigned char* data, size_t at, size_t end, unsigned char value) {
  uint64_t pattern;
  std::memset(&pattern, value, sizeof pattern);
  size_t i = at;
  while (i + 8 <= end) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    if (word != pattern) {
      // The first byte that differs: the lowest set byte of the difference
      // in memory order.
      const uint64_t differ = word ^ pattern;
      if constexpr (std::endian::native == std::endian::little)
        return i + static_cast<size_t>(std::countr_zero(differ) / 8) - at;
      else
        return i + static_cast<size_t>(std::countl_zero(differ) / 8) - at;
    }
    i += 8;
  }
  while (i < end && data[i] == value) ++i;
  return i - at;
}

// The byte-wise difference of each pixel from the one above, as
// 0x00RRGGBB (red, green and blue modulo 256, the spare byte cleared), for
// `count` pixels.
void Differences(const uint32_t* in, const uint32_t* up, uint32_t* out, size_t count) {
  size_t x = 0;
#if defined(__SSE2__)
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
#pragma GCC unroll 4
  for (; x + 4 <= count; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_and_si128(_mm_sub_epi8(p, q), colour));
  }
#endif
  for (; x < count; ++x) {
    // The three subtractions at once, none borrowing from the next.
    constexpr uint32_t kHighs = 0x80808080u;
    const uint32_t p = in[x], q = up[x];
    out[x] = (((p | kHighs) - (q & ~kHighs)) ^ ((p ^ ~q) & kHighs)) & 0x00FFFFFF;
  }
}

constexpr unsigned char kUpFilter = 2;

// Ends a row's differences: no difference has its spare byte set, so the
// scans below stop there, even eight at a time.
constexpr uint32_t kRowEnd = 0xFFFFFFFF;
constexpr size_t kRowEnds = 8;

// The differences from `at` on that equal `value` (never kRowEnd), up to
// the row's end.
size_t EqualSpan(const uint32_t* d, size_t at, uint32_t value) {
  size_t x = at;
#if defined(__SSE2__)
  // Eight at a time: the ends that follow the row are read, never passed.
  const __m128i wide = _mm_set1_epi32(static_cast<int>(value));
  for (;;) {
    const __m128i low =
        _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x)), wide);
    const __m128i high =
        _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x + 4)), wide);
    const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(low, high)));
    if (same != 0xFFFF) {
      const unsigned first = static_cast<unsigned>(_mm_movemask_epi8(low));
      if (first != 0xFFFF) return x + static_cast<size_t>(std::countr_one(first) / 4) - at;
      const unsigned second = static_cast<unsigned>(_mm_movemask_epi8(high));
      return x + 4 + static_cast<size_t>(std::countr_one(second) / 4) - at;
    }
    x += 8;
  }
#else
  while (d[x] == value) ++x;
  return x - at;
#endif
}

// The fixed code of distance 3 (symbol 2, five bits), stored from its first
// bit.
constexpr uint32_t kDistance3 = 0x08;

// The code of a copy of `length` (3..258) bytes from three bytes back (the
// pixel before, again): as a copy from one byte back, with the distance's
// five bits at the end.
uint64_t PixelRepeatCode(int length) {
  return kCopies.bits[length] | uint64_t{kDistance3} << (kCopies.count[length] - 5);
}

// Adler-32 whose two sums are reduced only between pieces: within a piece
// of at most a few million bytes they stay far below 2^64.
struct Adler {
  static constexpr uint64_t kBase = 65521;
  uint64_t a = 1, b = 0;
  void Reduce() {
    a %= kBase;
    b %= kBase;
  }
  uint32_t Value() {
    Reduce();
    return static_cast<uint32_t>(b << 16 | a);
  }
  void Set(uint32_t value) {
    a = value & 0xFFFF;
    b = value >> 16;
  }
};

// Writes the pending repeats: copies of up to 258 bytes, literals for
// fewer than 3 (a remainder of 1 or 2 after a long run is left to them).
[[gnu::always_inline]] inline void PutRepeats(BitWriter::Cursor& bits, size_t* run, int last) {
  while (*run >= 3) {
    size_t take = *run > 258 ? 258 : *run;
    if (*run - take > 0 && *run - take < 3) take -= 3;
    PutRepeat(bits, static_cast<int>(take));
    *run -= take;
  }
  for (; *run > 0; --*run) PutSymbol(bits, last);
}

// While the pending run is long, its first whole copies of 258 bytes: the
// codes PutRepeats would begin with, so that the stream is the same, but
// written as the run grows. From 3 to 260 repeats stay pending, and a run
// of any length holds no memory until it ends.
[[gnu::always_inline]] inline void PutLongRun(BitWriter::Cursor& bits, size_t* run) {
  constexpr int n = kCopies.count[258];
  constexpr uint64_t code = kCopies.bits[258];
  constexpr uint64_t four = code | code << n | code << 2 * n | code << 3 * n;
  static_assert(4 * n <= 56);
  while (*run >= 4 * 258 + 3) {
    bits.Put(four, 4 * n);
    *run -= 4 * 258;
  }
  while (*run >= 258 + 3) {
    bits.Put(code, n);
    *run -= 258;
  }
}

// The writer, the byte before and its pending repeats: what packing a
// piece changes.
struct ByteState {
  BitWriter::Cursor bits;
  int last;
  size_t run;
};

// Codes `size` bytes by the plain rule into room made beforehand (at most
// 9 bits a byte), after the byte before and its pending repeats in `s`.
ByteState PackBytes(ByteState s, const unsigned char* data, size_t size) {
  // The writer and the run in locals for the loop: what it writes cannot
  // then change them behind the compiler's back.
  BitWriter::Cursor bits = s.bits;
  int last = s.last;
  size_t run = s.run;
  size_t i = 0;
  while (i < size) {
    unsigned c = data[i];
    if (static_cast<int>(c) == last) {
      const size_t same = RunLength(data, i, size, static_cast<unsigned char>(c));
      run += same;
      i += same;
      if (run >= 258 + 3) PutLongRun(bits, &run);
      continue;
    }
    if (run > 0) PutRepeats(bits, &run, last);
    PutSymbol(bits, static_cast<int>(c));
    ++i;
    // Eight literals at a time where none of the eight bytes starts four of
    // a kind (a byte and three repeats, the least that makes a copy): each
    // byte of a shorter stretch of one value is a literal however the
    // stretch is met, so they go out as they stand. The first of the eight
    // differs from the byte before, and the three bytes read past them lie
    // in this piece, so that no such stretch begins before or reaches
    // beyond what is read.
    while (i + 11 <= size && data[i] != c) {
      uint64_t x[4];
      for (int k = 0; k < 4; ++k) std::memcpy(&x[k], data + i + k, 8);
      const uint64_t differ = (x[0] ^ x[1]) | (x[0] ^ x[2]) | (x[0] ^ x[3]);
      constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
      if (((differ - kOnes) & ~differ & kHighs) != 0) break;  // a byte of four of a kind
      for (int half = 0; half < 8; half += 4) {               // at most 36 bits each
        uint64_t codes = 0;
        int n = 0;
        for (int k = half; k < half + 4; ++k) {
          const unsigned v = data[i + k];
          codes |= uint64_t{kCodes.code[v]} << n;
          n += kCodes.length[v];
        }
        bits.Put(codes, n);
      }
      c = data[i + 7];
      i += 8;
    }
    // Then literals while each byte differs from the one before, two at a
    // time: their codes together are at most 18 bits.
    while (i + 1 < size) {
      const unsigned a = data[i], b = data[i + 1];
      if (a == c || b == a) break;
      const int n = kCodes.length[a];
      bits.Put(kCodes.code[a] | uint32_t{kCodes.code[b]} << n, n + kCodes.length[b]);
      c = b;
      i += 2;
    }
    last = static_cast<int>(c);
  }
  return {bits, last, run};
}

// Whether the difference `v` stops a stretch: zero and the row's end do,
// as one less is then at least 0x00FFFFFF, which no other difference
// reaches.
inline bool IsStop(uint32_t v) {
  return v - 1 >= 0x00FFFFFF;
}

// The bytes r, g, bl added to the checksum's two sums (unreduced).
inline void SumPixel(unsigned r, unsigned g, unsigned bl, uint64_t& a, uint64_t& b) {
  b += 3 * a + 3 * r + 2 * g + bl;
  a += r + g + bl;
}

// The literal codes of the bytes r, g, bl (at most 27 bits); `*n` their
// length.
inline uint64_t PixelCodes(unsigned r, unsigned g, unsigned bl, int* n) {
  const int nr = kCodes.length[r], ng = kCodes.length[g];
  *n = nr + ng + kCodes.length[bl];
  return kCodes.code[r] | uint64_t{kCodes.code[g]} << nr | uint64_t{kCodes.code[bl]} << (nr + ng);
}

// Codes pixels' differences from `p` on while each is three literals, its
// bytes each unlike the one before (the byte before the first is the last
// of `prev`), with no repeats pending: most pixels of a busy row. Stops
// before a difference of zero, the row's end or a pixel that is not such,
// and after one the next repeats; returns where it stopped. Sums the bytes
// into `sums` (the checksum's two, unreduced).
[[gnu::noinline]] const uint32_t* PutLiteralPixels(BitWriter::Cursor* cursor, const uint32_t* p,
                                                   uint32_t prev, uint64_t* sums) {
  BitWriter::Cursor bits = *cursor;
  uint64_t a = sums[0], b = sums[1];
  // Whether `v` is such a pixel after `before`.
  auto literal = [](uint32_t v, uint32_t before) {
    const unsigned r = v >> 16, g = (v >> 8) & 0xFF, bl = v & 0xFF;
    return !IsStop(v) && r != (before & 0xFF) && g != r && bl != g;
  };
  // Its codes, and its bytes summed.
  auto code = [&](uint32_t v, int* n) {
    const unsigned r = v >> 16, g = (v >> 8) & 0xFF, bl = v & 0xFF;
    SumPixel(r, g, bl, a, b);
    return PixelCodes(r, g, bl, n);
  };
  // Two pixels at a time where both are such (at most 54 bits).
  while (literal(p[0], prev)) {
    int n0, n1;
    const uint64_t first = code(p[0], &n0);
    if (p[1] == p[0] || !literal(p[1], p[0])) {
      bits.Put(first, n0);
      ++p;
      break;
    }
    const uint64_t second = code(p[1], &n1);
    bits.Put(first | second << n0, n0 + n1);
    prev = p[1];
    p += 2;
    if (*p == prev) break;
  }
  *cursor = bits;
  sums[0] = a;
  sums[1] = b;
  return p;
}

// What packing a row carries to the next: the writer, the byte before and
// its pending repeats, and the checksum's sums (unreduced).
struct RowState {
  BitWriter::Cursor bits;
  int last;
  size_t run;
  uint64_t a, b;
};

// Packs `count` differences (the row's end after them), after the filter
// byte where `filter`, into room made beforehand: 9 bits a byte at most.
// Differences of zero are runs of zeros; a difference is three literals (or
// repeats of the byte before, by the plain rule); the pixels after it with
// the same difference (a line or a fill crossing the row) are copies of
// its three bytes. The bytes are summed as they go, a run of them at once.
void PackDifferences(RowState* state, const uint32_t* d, size_t count, bool filter) {
  // All in locals: what the writer stores cannot change them.
  BitWriter::Cursor bits = state->bits;
  int last = state->last;
  size_t run = state->run;
  uint64_t a = state->a, b = state->b;
  // The pending repeats, then `n` bits of `code` (at most 27): together
  // where the repeats make one copy or one or two literals (18 bits).
  auto put_after_run = [&](uint64_t code, int n) {
    if (run > 0) {
      if (run <= 258) {
        uint64_t before;
        int m;
        if (run >= 3) {
          before = kCopies.bits[run];
          m = kCopies.count[run];
        } else {
          const uint64_t one = kCodes.code[last];
          const int length = kCodes.length[last];
          before = run == 2 ? one | one << length : one;
          m = static_cast<int>(run) * length;
        }
        code = before | code << m;
        n += m;
      } else {
        PutRepeats(bits, &run, last);
      }
      run = 0;
    }
    bits.Put(code, n);
  };
  auto put_byte = [&](unsigned v) {
    if (static_cast<int>(v) == last) {
      ++run;
      return;
    }
    put_after_run(kCodes.code[v], kCodes.length[v]);
    last = static_cast<int>(v);
  };
  if (filter) {
    a += kUpFilter;
    b += a;
    put_byte(kUpFilter);
  }
  size_t i = 0;
  while (i < count) {
    uint32_t v = d[i];
    if (v == 0) {
      const size_t same = 1 + EqualSpan(d, i + 1, 0);
      size_t n = 3 * same;
      b += n * a;
      if (last != 0) {
        put_after_run(kCodes.code[0], kCodes.length[0]);
        last = 0;
        --n;
      }
      run += n;
      if (run >= 258 + 3) PutLongRun(bits, &run);
      i += same;
      continue;
    }
    // Pixels each unlike the next, up to one like the one above, the row's
    // end, or one that begins a run of its difference (coded too).
    for (;;) {
      const uint32_t next = d[i + 1];
      const unsigned r = v >> 16, g = (v >> 8) & 0xFF, bl = v & 0xFF;
      SumPixel(r, g, bl, a, b);
      if (static_cast<int>(r) != last && g != r && bl != g) {
        int n = 0;
        const uint64_t codes = PixelCodes(r, g, bl, &n);
        put_after_run(codes, n);
        last = static_cast<int>(bl);
      } else {
        put_byte(r);
        put_byte(g);
        put_byte(bl);
      }
      ++i;
      if (next == v || IsStop(next)) break;
      if (run > 0) {
        v = next;
        continue;
      }
      // No repeats pending: the pixels that are three literals go the
      // quick way, up to one that is not.
      uint64_t sums[2] = {a, b};
      const uint32_t* stop = PutLiteralPixels(&bits, d + i, v, sums);
      a = sums[0];
      b = sums[1];
      i = static_cast<size_t>(stop - d);
      v = d[i - 1];
      last = static_cast<int>(v & 0xFF);
      if (d[i] == v || IsStop(d[i])) break;
      v = d[i];
    }
    if (d[i] != v) continue;
    // `k` more of the pixel just coded.
    const size_t k = 1 + EqualSpan(d, i + 1, v);
    i += k;
    const uint64_t r = v >> 16, g = (v >> 8) & 0xFF, bl = v & 0xFF, sum = r + g + bl;
    b += 3 * k * a + sum * 3 * k * (k + 1) / 2 - k * (g + 2 * bl);
    a += k * sum;
    if (r == g && g == bl) {
      // One byte: repeats of the byte before, as the plain rule has them.
      run += 3 * k;
      continue;
    }
    size_t left = 3 * k;
    for (; left > 258; left -= 258) put_after_run(PixelRepeatCode(258), kCopies.count[258]);
    put_after_run(PixelRepeatCode(static_cast<int>(left)), kCopies.count[left]);
  }
  if (run >= 258 + 3) PutLongRun(bits, &run);
  *state = {bits, last, run, a, b};
}

}  // namespace

struct HOST_RunDeflater::State {
  BitWriter bits;
  int last = -1;   // the byte before, once there is one
  size_t run = 0;  // repeats of it not written yet
  Adler sum;       // of the bytes so far
  State() {
    bits.PutBytes("\x78\x01", 2);  // deflate, 32 KB window, fastest
    bits.Put(1, 1);                // the last block
    bits.Put(1, 2);                // fixed codes
  }
  // Room for what `bytes` more input bytes and the pending repeats can
  // make: at most 9 bits a literal, 18 bits a copy of up to 258 bytes.
  void Reserve(size_t bytes) { bits.Reserve((9 * bytes + 18 * (run / 255 + 2)) / 8 + 8); }
  void PutRun() {
    BitWriter::Cursor c = bits.Begin();
    PutRepeats(c, &run, last);
    bits.End(c);
  }
  void PackRow(const uint32_t* in, const uint32_t* up, size_t width);
  std::vector<uint32_t> differences;  // a row's, and its ends
};

namespace {

// A row is packed in pieces of at most this many pixels, so that the
// checksum's unreduced sums stay small whatever the width.
constexpr size_t kRowPiece = size_t{1} << 20;

}  // namespace

// The filter byte and each pixel's difference from the one above, in RGB
// order. Pixels the same as above are runs of zeros, found eight at a time
// and never converted; a pixel is three literals (or repeats of the byte
// before), and the pixels after it with the same difference (a line or a
// fill crossing the row) copies of its three bytes.
void HOST_RunDeflater::State::PackRow(const uint32_t* in, const uint32_t* up, size_t width) {
  size_t x = 0;
  do {
    const size_t end = width - x > kRowPiece ? x + kRowPiece : width;
    bits.Reserve((27 * (end - x) + 9) / 8 + 64);
    const size_t count = end - x;
    if (differences.size() < count + kRowEnds) differences.resize(count + kRowEnds);
    uint32_t* d = differences.data();
    Differences(in + x, up + x, d, count);
    std::fill(d + count, d + count + kRowEnds, kRowEnd);
    RowState state{bits.Begin(), last, run, sum.a, sum.b};
    PackDifferences(&state, d, count, x == 0);
    bits.End(state.bits);
    last = state.last;
    run = state.run;
    sum.a = state.a;
    sum.b = state.b;
    sum.Reduce();
    x = end;
  } while (x < width);
}

HOST_RunDeflater::HOST_RunDeflater() : state_(std::make_unique<State>()) {}
HOST_RunDeflater::~HOST_RunDeflater() = default;

void HOST_RunDeflater::Add(const unsigned char* data, size_t size) {
  State& s = *state_;
  s.sum.Set(libdeflate_adler32(s.sum.Value(), data, size));
  s.Reserve(size);
  const ByteState packed = PackBytes({s.bits.Begin(), s.last, s.run}, data, size);
  s.bits.End(packed.bits);
  s.last = packed.last;
  s.run = packed.run;
}

void HOST_RunDeflater::AddZeros(size_t count) {
  if (count == 0) return;
  State& s = *state_;
  // Zeros leave the first sum as it is and add it to the second once for
  // each byte.
  s.sum.Reduce();
  s.sum.b = (s.sum.b + (count % Adler::kBase) * s.sum.a) % Adler::kBase;
  // Room for a literal, the repeats pending and the copies the run grows
  // to: 13 bits a whole copy, less than two bytes each 258.
  s.bits.Reserve((s.run + count) / 128 + 32);
  BitWriter::Cursor bits = s.bits.Begin();
  if (s.last != 0) {
    if (s.run > 0) PutRepeats(bits, &s.run, s.last);
    PutSymbol(bits, 0);
    s.last = 0;
    --count;
  }
  s.run += count;
  if (s.run >= 258 + 3) PutLongRun(bits, &s.run);
  s.bits.End(bits);
}

size_t HOST_RunDeflater::Pending() const {
  return state_->bits.Used();
}

std::string HOST_RunDeflater::Take() {
  return state_->bits.Take();
}

std::string HOST_RunDeflater::Finish() {
  State& s = *state_;
  s.Reserve(1);
  s.PutRun();
  s.bits.Put(kCodes.code[256], kCodes.length[256]);  // end of block
  std::string out = s.bits.Finish();
  const uint32_t sum = s.sum.Value();
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(sum >> shift));
  return out;
}

void HOST_RunDeflater::AddRow(const uint32_t* pixels, const uint32_t* above, size_t width) {
  if (width > 0) state_->PackRow(pixels, above, width);
}

namespace {

constexpr size_t kChunkBytes = size_t{1} << 16;

// Writes a PNG chunk: length, type, data and the CRC of type and data.
void WriteChunk(std::ofstream& out, const char* type, const std::string& data) {
  auto put32 = [&out](uint32_t v) {
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    out.write(bytes, 4);
  };
  put32(static_cast<uint32_t>(data.size()));
  out.write(type, 4);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  put32(libdeflate_crc32(libdeflate_crc32(0, type, 4), data.data(), data.size()));
}

}  // namespace

bool HOST_SavePng(const uint32_t* pixels, int width, int height, size_t stride,
                  const std::string& path) {
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  std::string header;
  for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<char>(v >> shift));
  // 8 bits a sample, RGB, deflate, adaptive filtering, no interlace.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  out.write("\x89PNG\r\n\x1a\n", 8);
  WriteChunk(out, "IHDR", header);
  // Each row's difference from the one above, packed as it comes; the
  // packed stream goes out in IDAT chunks of about 64 KB, so that a
  // picture of any size is saved in little memory. Above the first row
  // lies a row of zeros.
  const std::vector<uint32_t> zeros(static_cast<size_t>(width), 0);
  HOST_RunDeflater packer;
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = pixels + static_cast<size_t>(y) * stride;
    const uint32_t* up = y > 0 ? in - stride : zeros.data();
    // A row of the same pixels as the one above (many rows of a drawing's
    // picture are) is all zeros after the filter: found by one compare of
    // its memory, and packed without being read again.
    if (std::memcmp(in, up, sizeof(uint32_t) * static_cast<size_t>(width)) == 0) {
      packer.Add(&kUpFilter, 1);
      packer.AddZeros(3 * static_cast<size_t>(width));
    } else {
      packer.AddRow(in, up, static_cast<size_t>(width));
    }
    if (packer.Pending() >= kChunkBytes) WriteChunk(out, "IDAT", packer.Take());
  }
  WriteChunk(out, "IDAT", packer.Finish());
  WriteChunk(out, "IEND", "");
  if (out.flush()) return true;
  // No picture cut short is left behind.
  out.close();
  std::remove(path.c_str());
  return false;
}
