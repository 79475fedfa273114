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
// Pixels that equal the one above (the background, most of a drawing's
// picture) are found a register at a time and never converted one by one;
// the stream's checksum is summed as the rows are packed, and libdeflate
// gives the chunks' CRCs.
#include "tools/host/host_png.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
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
  // store writes eight bytes, some of them beyond what it keeps).
  void Reserve(size_t bytes) {
    if (capacity_ - used_ >= bytes + 16) return;
    // At first room for a chunk of a picture's stream and a row past it,
    // so that the buffer is seldom copied and its pages are touched once.
    constexpr size_t kFirst = size_t{96} << 10;
    const size_t grown = std::max({2 * capacity_, used_ + bytes + 16, kFirst});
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
  // Hands over the whole words written so far, where they lie: the view
  // holds until the writer is next used. The bits of a word not yet whole
  // stay.
  std::string_view Take() {
    const std::string_view out(reinterpret_cast<const char*>(bytes_.get()), used_);
    used_ = 0;
    return out;
  }
  // The last bits, padded with zeros to a whole byte, then the four bytes
  // of `trailer` (most significant first), and everything not yet taken.
  std::string_view Finish(uint32_t trailer) {
    Reserve(16);
    while (filled_ > 0) {
      bytes_[used_++] = static_cast<unsigned char>(buffer_);
      buffer_ >>= 8;
      filled_ = filled_ > 8 ? filled_ - 8 : 0;
    }
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes_[used_++] = static_cast<unsigned char>(trailer >> shift);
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

constexpr unsigned char kUpFilter = 2;

// The colour bytes of a pixel (the spare byte is not saved).
constexpr uint32_t kColour = 0x00FFFFFF;

// The byte-wise difference of pixel `p` from `q` above it, as 0x00RRGGBB:
// the three subtractions at once, none borrowing from the next.
inline uint32_t Difference(uint32_t p, uint32_t q) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_sub_epi8(
             _mm_cvtsi32_si128(static_cast<int>(p)), _mm_cvtsi32_si128(static_cast<int>(q))))) &
         kColour;
#else
  constexpr uint32_t kHighs = 0x80808080u;
  return (((p | kHighs) - (q & ~kHighs)) ^ ((p ^ ~q) & kHighs)) & kColour;
#endif
}

// The byte-wise differences of two pixels from the two above them, in the
// two halves (their spare bytes not cleared).
inline uint64_t Differences2(const uint32_t* in, const uint32_t* up) {
#if defined(__SSE2__) && defined(__x86_64__)
  return static_cast<uint64_t>(
      _mm_cvtsi128_si64(_mm_sub_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)),
                                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(up)))));
#else
  return Difference(in[0], up[0]) | uint64_t{Difference(in[1], up[1])} << 32;
#endif
}

// How a row is scanned for the pixels from `x` on, up to `count`, whose
// difference from the one above is `v`: a span of background (`v` zero,
// the pixels like the ones above, where kZero) or a line or fill crossing
// the row. Each way is written for the widest registers the processor
// has: background is most of a drawing's picture, and passing over it is
// most of the work of saving it.
struct ScalarScan {
  [[maybe_unused]] static constexpr bool kWide = false;
  template <bool kZero>
  static size_t Span(const uint32_t* in, const uint32_t* up, size_t x, size_t count, uint32_t v) {
    const size_t from = x;
    while (x < count && Difference(in[x], up[x]) == v) ++x;
    return x - from;
  }
};

#if defined(__SSE2__)
// Sixteen bytes at a time.
struct Sse2Scan {
  static constexpr bool kWide = false;
  static __m128i Load(const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  // The bits of the four pixels' differences from `x` on that are not
  // `v`'s (the spare bytes' too).
  template <bool kZero>
  static __m128i Off(const uint32_t* in, const uint32_t* up, size_t x, __m128i v) {
    if constexpr (kZero) return _mm_xor_si128(Load(in + x), Load(up + x));
    return _mm_xor_si128(_mm_sub_epi8(Load(in + x), Load(up + x)), v);
  }
  template <bool kZero>
  static size_t Span(const uint32_t* in, const uint32_t* up, size_t x, size_t count, uint32_t v) {
    const __m128i wide = _mm_set1_epi32(static_cast<int>(v));
    const __m128i colour = _mm_set1_epi32(kColour), zero = _mm_setzero_si128();
    const size_t from = x;
    while (x + 8 <= count) {
      const __m128i low = _mm_cmpeq_epi32(_mm_and_si128(Off<kZero>(in, up, x, wide), colour), zero);
      const __m128i high =
          _mm_cmpeq_epi32(_mm_and_si128(Off<kZero>(in, up, x + 4, wide), colour), zero);
      if (_mm_movemask_epi8(_mm_and_si128(low, high)) != 0xFFFF) {
        const unsigned first = static_cast<unsigned>(_mm_movemask_epi8(low));
        if (first != 0xFFFF) return x + static_cast<size_t>(std::countr_one(first) / 4) - from;
        const unsigned second = static_cast<unsigned>(_mm_movemask_epi8(high));
        return x + 4 + static_cast<size_t>(std::countr_one(second) / 4) - from;
      }
      x += 8;
      // A long span sixteen pixels a step.
      while (x + 16 <= count) {
        const __m128i off = _mm_or_si128(
            _mm_or_si128(Off<kZero>(in, up, x, wide), Off<kZero>(in, up, x + 4, wide)),
            _mm_or_si128(Off<kZero>(in, up, x + 8, wide), Off<kZero>(in, up, x + 12, wide)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(off, colour), zero)) != 0xFFFF) break;
        x += 16;
      }
    }
    return x - from + ScalarScan::Span<kZero>(in, up, x, count, v);
  }
};
using NarrowScan = Sse2Scan;
#else
using NarrowScan = ScalarScan;
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define HOST_PNG_WIDE 1
// Thirty-two bytes at a time, where the processor has them (chosen when
// the program runs).
struct Avx2Scan {
  static constexpr bool kWide = true;
  [[gnu::target("avx2,bmi2")]] static __m256i Load(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  template <bool kZero>
  [[gnu::target("avx2,bmi2")]] static __m256i Off(const uint32_t* in, const uint32_t* up, size_t x,
                                                  __m256i v) {
    if constexpr (kZero) return _mm256_xor_si256(Load(in + x), Load(up + x));
    return _mm256_xor_si256(_mm256_sub_epi8(Load(in + x), Load(up + x)), v);
  }
  template <bool kZero>
  [[gnu::target("avx2,bmi2")]] static size_t Span(const uint32_t* in, const uint32_t* up, size_t x,
                                                  size_t count, uint32_t v) {
    const __m256i wide = _mm256_set1_epi32(static_cast<int>(v));
    const __m256i colour = _mm256_set1_epi32(kColour), zero = _mm256_setzero_si256();
    const size_t from = x;
    while (x + 8 <= count) {
      const __m256i off = _mm256_and_si256(Off<kZero>(in, up, x, wide), colour);
      const unsigned same =
          static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(off, zero)));
      if (same != 0xFFFFFFFFu) return x + static_cast<size_t>(std::countr_one(same) / 4) - from;
      x += 8;
      // A long span thirty-two pixels a step.
      while (x + 32 <= count) {
        const __m256i any = _mm256_or_si256(
            _mm256_or_si256(Off<kZero>(in, up, x, wide), Off<kZero>(in, up, x + 8, wide)),
            _mm256_or_si256(Off<kZero>(in, up, x + 16, wide), Off<kZero>(in, up, x + 24, wide)));
        if (!_mm256_testz_si256(any, colour)) break;
        x += 32;
      }
    }
    return x - from + ScalarScan::Span<kZero>(in, up, x, count, v);
  }
};
#endif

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

// Codes the pixels from `x` on while each is three literals, its bytes
// each unlike the one before (the byte before the first is the last of
// `*prev`, the difference coded before), with no repeats pending: most
// pixels of a busy row. Stops before a pixel like the one above, the
// piece's end, a pixel that is not such, or one that repeats the one
// before; returns where it stopped, with `*prev` the last difference
// coded. Sums the bytes into `sums` (the checksum's two, unreduced).
[[gnu::always_inline]] inline size_t PutLiteralPixels(BitWriter::Cursor* cursor, const uint32_t* in,
                                                      const uint32_t* up, size_t x, size_t count,
                                                      uint32_t* prev, uint64_t* sums) {
  BitWriter::Cursor bits = *cursor;
  uint64_t a = sums[0], b = sums[1];
  uint32_t before = *prev;
  // Whether `v` is such a pixel after `before`.
  auto literal = [](uint32_t v, uint32_t before) {
    const unsigned r = v >> 16, g = (v >> 8) & 0xFF, bl = v & 0xFF;
    return v != 0 && v != before && r != (before & 0xFF) && g != r && bl != g;
  };
  // Its codes, and its bytes summed.
  auto code = [&](uint32_t v, int* n) {
    const unsigned r = v >> 16, g = (v >> 8) & 0xFF, bl = v & 0xFF;
    SumPixel(r, g, bl, a, b);
    return PixelCodes(r, g, bl, n);
  };
  // Two pixels at a time where both are such (at most 54 bits).
  while (x + 1 < count) {
    const uint64_t both = Differences2(in + x, up + x);
    const uint32_t p0 = static_cast<uint32_t>(both) & kColour;
    if (!literal(p0, before)) break;
    int n0, n1;
    const uint64_t first = code(p0, &n0);
    const uint32_t p1 = static_cast<uint32_t>(both >> 32) & kColour;
    if (!literal(p1, p0)) {
      bits.Put(first, n0);
      before = p0;
      ++x;
      break;
    }
    const uint64_t second = code(p1, &n1);
    bits.Put(first | second << n0, n0 + n1);
    before = p1;
    x += 2;
  }
  *cursor = bits;
  sums[0] = a;
  sums[1] = b;
  *prev = before;
  return x;
}

// The quick way out of line, for each width of scan: a busy row takes it
// often, a drawing's row seldom, and its registers would crowd the loop.
[[gnu::noinline]] size_t PutLiteralPixelsNarrow(BitWriter::Cursor* cursor, const uint32_t* in,
                                                const uint32_t* up, size_t x, size_t count,
                                                uint32_t* prev, uint64_t* sums) {
  return PutLiteralPixels(cursor, in, up, x, count, prev, sums);
}
#if HOST_PNG_WIDE
[[gnu::noinline, gnu::target("avx2,bmi2")]] size_t PutLiteralPixelsWide(
    BitWriter::Cursor* cursor, const uint32_t* in, const uint32_t* up, size_t x, size_t count,
    uint32_t* prev, uint64_t* sums) {
  return PutLiteralPixels(cursor, in, up, x, count, prev, sums);
}
#endif

// What packing a row carries to the next: the writer, the byte before and
// its pending repeats, and the checksum's sums (unreduced).
struct RowState {
  BitWriter::Cursor bits;
  int last;
  size_t run;
  uint64_t a, b;
};

// Packs a piece of a row: `count` pixels of `in` against those of `up`,
// after the filter byte where `filter`, into room made beforehand (9 bits
// a byte at most). Pixels like the ones above are runs of zeros, found a
// register at a time and never converted. A pixel unlike the one above is
// three literals (or repeats of the byte before, by the plain rule), and
// the pixels after it with the same difference (a line or a fill crossing
// the row) are copies of its three bytes, found as the background is. The
// bytes are summed as they go, a run of them at once.
template <class Scan>
[[gnu::always_inline]] inline void PackPiece(RowState* state, const uint32_t* in,
                                             const uint32_t* up, size_t count, bool filter) {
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
  size_t x = 0;
  while (x < count) {
    const size_t same = Scan::template Span<true>(in, up, x, count, 0);
    if (same > 0) {
      // Zero bytes: repeats of the byte before, after a literal zero where
      // that is not one.
      size_t n = 3 * same;
      b += n * a;
      if (last != 0) {
        put_after_run(kCodes.code[0], kCodes.length[0]);
        last = 0;
        --n;
      }
      run += n;
      if (run >= 258 + 3) PutLongRun(bits, &run);
      x += same;
      if (x == count) break;
    }
    // Pixels each unlike the next, up to one like the one above, the
    // piece's end, or one that begins a run of its difference (coded too).
    uint32_t v = Difference(in[x], up[x]), next = 0;
    for (;;) {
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
      if (++x == count) break;
      next = Difference(in[x], up[x]);
      if (next == v || next == 0) break;
      if (run > 0) {
        v = next;
        continue;
      }
      // No repeats pending: the pixels that are three literals go the
      // quick way, up to one that is not.
      uint64_t sums[2] = {a, b};
#if HOST_PNG_WIDE
      if constexpr (Scan::kWide)
        x = PutLiteralPixelsWide(&bits, in, up, x, count, &v, sums);
      else
#endif
        x = PutLiteralPixelsNarrow(&bits, in, up, x, count, &v, sums);
      a = sums[0];
      b = sums[1];
      last = static_cast<int>(v & 0xFF);
      if (x == count) break;
      next = Difference(in[x], up[x]);
      if (next == v || next == 0) break;
      v = next;
    }
    if (x == count || next != v) continue;
    // `k` more of the pixel just coded.
    const size_t k = Scan::template Span<false>(in, up, x, count, v);
    x += k;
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

// A piece packed with the narrow scans, and with the wide ones.
void PackPieceNarrow(RowState* state, const uint32_t* in, const uint32_t* up, size_t count,
                     bool filter) {
  PackPiece<NarrowScan>(state, in, up, count, filter);
}
#if HOST_PNG_WIDE
[[gnu::target("avx2,bmi2")]] void PackPieceWide(RowState* state, const uint32_t* in,
                                                const uint32_t* up, size_t count, bool filter) {
  PackPiece<Avx2Scan>(state, in, up, count, filter);
}
#endif

using PieceFunction = void (*)(RowState*, const uint32_t*, const uint32_t*, size_t, bool);

// Whether packers made from now on may use the wide scans.
bool g_wide_scans = true;

PieceFunction ChoosePiece() {
#if HOST_PNG_WIDE
  if (g_wide_scans && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2"))
    return PackPieceWide;
#endif
  return PackPieceNarrow;
}

}  // namespace

void HOST_PngWideScans(bool on) {
  g_wide_scans = on;
}

struct HOST_RunDeflater::State {
  BitWriter bits;
  int last = -1;   // the byte before, once there is one
  size_t run = 0;  // repeats of it not written yet
  Adler sum;       // of the bytes so far
  PieceFunction pack_piece = ChoosePiece();
  State() {
    bits.PutBytes("\x78\x01", 2);  // deflate, 32 KB window, fastest
    bits.Put(1, 1);                // the last block
    bits.Put(1, 2);                // fixed codes
  }
  void PackRow(const uint32_t* in, const uint32_t* up, size_t width);
};

namespace {

// A row is packed in pieces of at most this many pixels, so that the
// checksum's unreduced sums stay small whatever the width.
constexpr size_t kRowPiece = size_t{1} << 20;

}  // namespace

// The filter byte and each pixel's difference from the one above, in RGB
// order, piece by piece.
void HOST_RunDeflater::State::PackRow(const uint32_t* in, const uint32_t* up, size_t width) {
  size_t x = 0;
  do {
    const size_t end = width - x > kRowPiece ? x + kRowPiece : width;
    const size_t count = end - x;
    // Room for 9 bits a byte and the repeats pending; what a run of
    // background makes is far less, and the pages it does not reach stay
    // untouched.
    bits.Reserve((27 * count + 9) / 8 + 64);
    RowState state{bits.Begin(), last, run, sum.a, sum.b};
    pack_piece(&state, in + x, up + x, count, x == 0);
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

void HOST_RunDeflater::AddRow(const uint32_t* pixels, const uint32_t* above, size_t width) {
  if (width > 0) state_->PackRow(pixels, above, width);
}

size_t HOST_RunDeflater::Pending() const {
  return state_->bits.Used();
}

std::string_view HOST_RunDeflater::Take() {
  return state_->bits.Take();
}

std::string_view HOST_RunDeflater::Finish() {
  State& s = *state_;
  s.bits.Reserve(64);
  BitWriter::Cursor c = s.bits.Begin();
  PutRepeats(c, &s.run, s.last);
  PutSymbol(c, 256);  // end of block
  s.bits.End(c);
  const uint32_t sum = s.sum.Value();
  return s.bits.Finish(sum);
}

namespace {

constexpr size_t kChunkBytes = size_t{1} << 16;

// `v` most significant byte first.
void Put32(unsigned char* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// The file a picture goes to, written with plain system calls: a stream of
// the standard library would first set up its locale, which a run that only
// saves a picture never needs.
class PngFile {
 public:
  explicit PngFile(const std::string& path)
      : path_(path), fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}
  PngFile(const PngFile&) = delete;
  PngFile& operator=(const PngFile&) = delete;
  // A file left unfinished is removed: no picture cut short stays behind.
  ~PngFile() {
    if (fd_ >= 0) {
      close(fd_);
      ok_ = false;
    }
    if (opened_ && !ok_) std::remove(path_.c_str());
  }
  bool Opened() const { return opened_; }
  // A chunk in one gathered write: length, type, data and the CRC of type
  // and data, after `before` (the file's signature, for the first).
  void WriteChunk(const char* type, std::string_view data, std::string_view before = {}) {
    unsigned char head[8], tail[4];
    Put32(head, static_cast<uint32_t>(data.size()));
    std::memcpy(head + 4, type, 4);
    Put32(tail, libdeflate_crc32(libdeflate_crc32(0, type, 4), data.data(), data.size()));
    iovec parts[4] = {{const_cast<char*>(before.data()), before.size()},
                      {head, sizeof head},
                      {const_cast<char*>(data.data()), data.size()},
                      {tail, sizeof tail}};
    WriteAll(parts, 4);
  }
  // Closes the file; whether every write went through, and the file is
  // kept.
  bool Finish() {
    const bool closed = close(std::exchange(fd_, -1)) == 0;
    return ok_ = ok_ && closed;
  }

 private:
  void WriteAll(iovec* parts, int count) {
    while (ok_ && count > 0) {
      const ssize_t wrote = writev(fd_, parts, count);
      if (wrote < 0) {
        ok_ = errno == EINTR;
        continue;
      }
      // Past the parts written whole, into the one cut short.
      size_t left = static_cast<size_t>(wrote);
      while (count > 0 && left >= parts->iov_len) {
        left -= parts->iov_len;
        ++parts;
        --count;
      }
      if (count > 0) {
        parts->iov_base = static_cast<char*>(parts->iov_base) + left;
        parts->iov_len -= left;
        // Nothing written of what is left: the file takes no more.
        ok_ = wrote > 0;
      }
    }
  }

  std::string path_;
  int fd_;
  bool opened_ = fd_ >= 0;
  bool ok_ = true;
};

}  // namespace

bool HOST_SavePng(const uint32_t* pixels, int width, int height, size_t stride,
                  const std::string& path) {
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  PngFile out(path);
  if (!out.Opened()) return false;
  unsigned char header[13];
  Put32(header, static_cast<uint32_t>(width));
  Put32(header + 4, static_cast<uint32_t>(height));
  // 8 bits a sample, RGB, deflate, adaptive filtering, no interlace.
  std::memcpy(header + 8, "\x08\x02\x00\x00\x00", 5);
  out.WriteChunk("IHDR", {reinterpret_cast<const char*>(header), sizeof header},
                 {"\x89PNG\r\n\x1a\n", 8});
  // Each row's difference from the one above, packed as it comes; the
  // packed stream goes out in IDAT chunks of about 64 KB, straight from the
  // packer's buffer, so that a picture of any size is saved in little
  // memory. Above the first row lies a row of zeros.
  const std::vector<uint32_t> zeros(static_cast<size_t>(width), 0);
  HOST_RunDeflater packer;
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = pixels + static_cast<size_t>(y) * stride;
    packer.AddRow(in, y > 0 ? in - stride : zeros.data(), static_cast<size_t>(width));
    if (packer.Pending() >= kChunkBytes) out.WriteChunk("IDAT", packer.Take());
  }
  out.WriteChunk("IDAT", packer.Finish());
  out.WriteChunk("IEND", "");
  return out.Finish();
}
