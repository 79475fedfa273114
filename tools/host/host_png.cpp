// The picture --png saves: an 8-bit RGB PNG file, packed for speed. A run of
// the program is often little more than this. Each row goes through the
// "up" filter (its difference from the row above), so that a row like the
// one before is all zeros, and so is a column of one colour; a picture of a
// drawing then is long runs of one byte. Those runs are packed by a deflate
// of runs alone (repeats of the byte before, in fixed codes), which costs
// a few operations a byte, where a general search for matches (zlib's
// streaming deflate, or libdeflate's fastest level) costs several times as
// much for a file of about the same size. libdeflate gives the checksums.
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
    const size_t grown = std::max(2 * capacity_, used_ + bytes + 16);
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

}  // namespace

struct HOST_RunDeflater::State {
  BitWriter bits;
  int last = -1;     // the byte before, once there is one
  size_t run = 0;    // repeats of it not written yet
  uint32_t sum = 1;  // Adler-32 of the bytes so far
  State() {
    bits.PutBytes("\x78\x01", 2);  // deflate, 32 KB window, fastest
    bits.Put(1, 1);                // the last block
    bits.Put(1, 2);                // fixed codes
  }
  // Room for what `bytes` more input bytes and the pending repeats can
  // make: at most 9 bits a literal, 18 bits a copy of up to 258 bytes.
  void Reserve(size_t bytes) { bits.Reserve((9 * bytes + 18 * (run / 255 + 2)) / 8 + 8); }
  // Writes the pending repeats: copies of up to 258 bytes, literals for
  // fewer than 3 (a remainder of 1 or 2 after a long run is left to them).
  void PutRun() {
    BitWriter::Cursor c = bits.Begin();
    PutRepeats(c, &run, last);
    bits.End(c);
  }

  static void PutRepeats(BitWriter::Cursor& bits, size_t* run, int last) {
    while (*run >= 3) {
      size_t take = *run > 258 ? 258 : *run;
      if (*run - take > 0 && *run - take < 3) take -= 3;
      PutRepeat(bits, static_cast<int>(take));
      *run -= take;
    }
    for (; *run > 0; --*run) PutSymbol(bits, last);
  }
};

HOST_RunDeflater::HOST_RunDeflater() : state_(std::make_unique<State>()) {}
HOST_RunDeflater::~HOST_RunDeflater() = default;

void HOST_RunDeflater::Add(const unsigned char* data, size_t size) {
  State& s = *state_;
  s.sum = libdeflate_adler32(s.sum, data, size);
  s.Reserve(size);
  // The writer and the run in locals for the loop: what it writes cannot
  // then change them behind the compiler's back.
  BitWriter::Cursor bits = s.bits.Begin();
  int last = s.last;
  size_t run = s.run;
  size_t i = 0;
  while (i < size) {
    unsigned c = data[i];
    if (static_cast<int>(c) == last) {
      const size_t same = RunLength(data, i, size, static_cast<unsigned char>(c));
      run += same;
      i += same;
      continue;
    }
    if (run > 0) State::PutRepeats(bits, &run, last);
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
  s.bits.End(bits);
  s.last = last;
  s.run = run;
}

void HOST_RunDeflater::AddZeros(size_t count) {
  if (count == 0) return;
  State& s = *state_;
  // Zeros leave the first Adler-32 sum as it is and add it to the second
  // once for each byte.
  constexpr uint64_t kBase = 65521;
  const uint64_t a = s.sum & 0xFFFF, b = s.sum >> 16;
  s.sum = static_cast<uint32_t>(((b + (count % kBase) * a) % kBase) << 16 | a);
  if (s.last != 0) {
    s.Reserve(1);
    s.PutRun();
    s.bits.Put(kCodes.code[0], kCodes.length[0]);
    s.last = 0;
    --count;
  }
  s.run += count;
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
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(s.sum >> shift));
  return out;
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
  // Each row's difference from the one above, in RGB order, packed as it
  // comes; the packed stream goes out in IDAT chunks of about 64 KB, so
  // that a picture of any size is saved in little memory.
  const size_t row_bytes = 3 * static_cast<size_t>(width);
  // The filtered row, with one spare byte: each pixel goes in as four bytes
  // of which the next pixel overwrites the last.
  std::vector<unsigned char> row(1 + row_bytes + 1);
  std::vector<uint32_t> difference(static_cast<size_t>(width));
  HOST_RunDeflater packer;
  static const unsigned char kUpFilter = 2;
  row[0] = kUpFilter;  // the first row's "above" is zeros
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = pixels + static_cast<size_t>(y) * stride;
    const uint32_t* source = in;
    if (y > 0) {
      const uint32_t* up = in - stride;
      // A row of the same pixels as the one above is all zeros after the
      // filter; many rows of a drawing's picture are.
      if (std::memcmp(in, up, sizeof(uint32_t) * static_cast<size_t>(width)) == 0) {
        packer.Add(&kUpFilter, 1);
        packer.AddZeros(row_bytes);
        if (packer.Pending() >= kChunkBytes) WriteChunk(out, "IDAT", packer.Take());
        continue;
      }
      // The difference of each channel byte from the one above, all four
      // channels of a pixel at once.
      const auto* a = reinterpret_cast<const unsigned char*>(in);
      const auto* b = reinterpret_cast<const unsigned char*>(up);
      auto* d = reinterpret_cast<unsigned char*>(difference.data());
      for (size_t i = 0; i < 4 * static_cast<size_t>(width); ++i)
        d[i] = static_cast<unsigned char>(a[i] - b[i]);
      source = difference.data();
    }
    unsigned char* to = row.data() + 1;
#pragma GCC unroll 4
    for (int x = 0; x < width; ++x, to += 3) {
      if constexpr (std::endian::native == std::endian::little) {
        // 0x00RRGGBB becomes the bytes R, G, B and a spare one.
        const uint32_t rgb = __builtin_bswap32(source[x]) >> 8;
        std::memcpy(to, &rgb, 4);
      } else {
        to[0] = static_cast<unsigned char>(source[x] >> 16);
        to[1] = static_cast<unsigned char>(source[x] >> 8);
        to[2] = static_cast<unsigned char>(source[x]);
      }
    }
    packer.Add(row.data(), 1 + row_bytes);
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
