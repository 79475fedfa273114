// CCITT facsimile codec: table-driven decoding of modified Huffman, T.4 and
// T.6 data, and T.6 encoding, over three process-wide stream slots.
//
// Rows are handled as lists of changing elements: the strictly increasing
// pixel positions where the colour changes, the first change being from white
// to black. A zero-length run cancels the change before it, so a list never
// holds more than `width` positions however the data is crafted; three copies
// of `width` follow the last position as the imaginary changes past the row.

#include "raster/img_ccitt.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "raster/img_codec.h"

namespace {

// ---------------------------------------------------------------------------
// Code tables of T.4: each code is its bit length and its bits.

struct Code {
  uint8_t len;
  uint16_t bits;
};

constexpr Code kWhiteTerm[64] = {
    {8, 0b00110101}, {6, 0b000111},   {4, 0b0111},     {4, 0b1000},     {4, 0b1011},
    {4, 0b1100},     {4, 0b1110},     {4, 0b1111},     {5, 0b10011},    {5, 0b10100},
    {5, 0b00111},    {5, 0b01000},    {6, 0b001000},   {6, 0b000011},   {6, 0b110100},
    {6, 0b110101},   {6, 0b101010},   {6, 0b101011},   {7, 0b0100111},  {7, 0b0001100},
    {7, 0b0001000},  {7, 0b0010111},  {7, 0b0000011},  {7, 0b0000100},  {7, 0b0101000},
    {7, 0b0101011},  {7, 0b0010011},  {7, 0b0100100},  {7, 0b0011000},  {8, 0b00000010},
    {8, 0b00000011}, {8, 0b00011010}, {8, 0b00011011}, {8, 0b00010010}, {8, 0b00010011},
    {8, 0b00010100}, {8, 0b00010101}, {8, 0b00010110}, {8, 0b00010111}, {8, 0b00101000},
    {8, 0b00101001}, {8, 0b00101010}, {8, 0b00101011}, {8, 0b00101100}, {8, 0b00101101},
    {8, 0b00000100}, {8, 0b00000101}, {8, 0b00001010}, {8, 0b00001011}, {8, 0b01010010},
    {8, 0b01010011}, {8, 0b01010100}, {8, 0b01010101}, {8, 0b00100100}, {8, 0b00100101},
    {8, 0b01011000}, {8, 0b01011001}, {8, 0b01011010}, {8, 0b01011011}, {8, 0b01001010},
    {8, 0b01001011}, {8, 0b00110010}, {8, 0b00110011}, {8, 0b00110100},
};

constexpr Code kBlackTerm[64] = {
    {10, 0b0000110111},
    {3, 0b010},
    {2, 0b11},
    {2, 0b10},
    {3, 0b011},
    {4, 0b0011},
    {4, 0b0010},
    {5, 0b00011},
    {6, 0b000101},
    {6, 0b000100},
    {7, 0b0000100},
    {7, 0b0000101},
    {7, 0b0000111},
    {8, 0b00000100},
    {8, 0b00000111},
    {9, 0b000011000},
    {10, 0b0000010111},
    {10, 0b0000011000},
    {10, 0b0000001000},
    {11, 0b00001100111},
    {11, 0b00001101000},
    {11, 0b00001101100},
    {11, 0b00000110111},
    {11, 0b00000101000},
    {11, 0b00000010111},
    {11, 0b00000011000},
    {12, 0b000011001010},
    {12, 0b000011001011},
    {12, 0b000011001100},
    {12, 0b000011001101},
    {12, 0b000001101000},
    {12, 0b000001101001},
    {12, 0b000001101010},
    {12, 0b000001101011},
    {12, 0b000011010010},
    {12, 0b000011010011},
    {12, 0b000011010100},
    {12, 0b000011010101},
    {12, 0b000011010110},
    {12, 0b000011010111},
    {12, 0b000001101100},
    {12, 0b000001101101},
    {12, 0b000011011010},
    {12, 0b000011011011},
    {12, 0b000001010100},
    {12, 0b000001010101},
    {12, 0b000001010110},
    {12, 0b000001010111},
    {12, 0b000001100100},
    {12, 0b000001100101},
    {12, 0b000001010010},
    {12, 0b000001010011},
    {12, 0b000000100100},
    {12, 0b000000110111},
    {12, 0b000000111000},
    {12, 0b000000100111},
    {12, 0b000000101000},
    {12, 0b000001011000},
    {12, 0b000001011001},
    {12, 0b000000101011},
    {12, 0b000000101100},
    {12, 0b000001011010},
    {12, 0b000001100110},
    {12, 0b000001100111},
};

// Make-up codes for 64 x (i + 1): 64..1728 per colour, then 1792..2560 common.
constexpr int kMakeupCount = 40;

constexpr Code kWhiteMakeup[kMakeupCount] = {
    {5, 0b11011},         {5, 0b10010},         {6, 0b010111},        {7, 0b0110111},
    {8, 0b00110110},      {8, 0b00110111},      {8, 0b01100100},      {8, 0b01100101},
    {8, 0b01101000},      {8, 0b01100111},      {9, 0b011001100},     {9, 0b011001101},
    {9, 0b011010010},     {9, 0b011010011},     {9, 0b011010100},     {9, 0b011010101},
    {9, 0b011010110},     {9, 0b011010111},     {9, 0b011011000},     {9, 0b011011001},
    {9, 0b011011010},     {9, 0b011011011},     {9, 0b010011000},     {9, 0b010011001},
    {9, 0b010011010},     {6, 0b011000},        {9, 0b010011011},     {11, 0b00000001000},
    {11, 0b00000001100},  {11, 0b00000001101},  {12, 0b000000010010}, {12, 0b000000010011},
    {12, 0b000000010100}, {12, 0b000000010101}, {12, 0b000000010110}, {12, 0b000000010111},
    {12, 0b000000011100}, {12, 0b000000011101}, {12, 0b000000011110}, {12, 0b000000011111},
};

constexpr Code kBlackMakeup[kMakeupCount] = {
    {10, 0b0000001111},    {12, 0b000011001000},  {12, 0b000011001001},  {12, 0b000001011011},
    {12, 0b000000110011},  {12, 0b000000110100},  {12, 0b000000110101},  {13, 0b0000001101100},
    {13, 0b0000001101101}, {13, 0b0000001001010}, {13, 0b0000001001011}, {13, 0b0000001001100},
    {13, 0b0000001001101}, {13, 0b0000001110010}, {13, 0b0000001110011}, {13, 0b0000001110100},
    {13, 0b0000001110101}, {13, 0b0000001110110}, {13, 0b0000001110111}, {13, 0b0000001010010},
    {13, 0b0000001010011}, {13, 0b0000001010100}, {13, 0b0000001010101}, {13, 0b0000001011010},
    {13, 0b0000001011011}, {13, 0b0000001100100}, {13, 0b0000001100101}, {11, 0b00000001000},
    {11, 0b00000001100},   {11, 0b00000001101},   {12, 0b000000010010},  {12, 0b000000010011},
    {12, 0b000000010100},  {12, 0b000000010101},  {12, 0b000000010110},  {12, 0b000000010111},
    {12, 0b000000011100},  {12, 0b000000011101},  {12, 0b000000011110},  {12, 0b000000011111},
};

constexpr int kMaxRunCode = 64 * kMakeupCount;  // 2560

// Two-dimensional mode codes.
enum Mode : uint8_t { kPass, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3, kModeCount };
constexpr Code kModeCode[kModeCount] = {
    {4, 0b0001},    {3, 0b001}, {1, 0b1},      {3, 0b011},     {6, 0b000011},
    {7, 0b0000011}, {3, 0b010}, {6, 0b000010}, {7, 0b0000010},
};
constexpr int kModeOffset[kModeCount] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
constexpr Code kEol = {12, 0b000000000001};

// ---------------------------------------------------------------------------
// Decoding tables: one lookup of the next 12 (white) or 13 (black) bits finds
// any run code; 7 bits find any mode code. Entries with len 0 are no code.

constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;
constexpr int kModeBits = 7;

struct RunEntry {
  uint16_t run;
  uint8_t len;   // 0: no code
  uint8_t term;  // 1: terminating code, 0: make-up code
};

struct ModeEntry {
  uint8_t len;  // 0: no mode code (extension, end of line or garbage)
  uint8_t mode;
};

struct DecodeTables {
  RunEntry white[1 << kWhiteBits];
  RunEntry black[1 << kBlackBits];
  ModeEntry mode[1 << kModeBits];
};

template <typename Entry>
void Fill(Entry* table, int bits, const Code& code, Entry entry) {
  const int shift = bits - code.len;
  const uint32_t first = uint32_t(code.bits) << shift;
  for (uint32_t i = 0; i < (1u << shift); ++i) table[first + i] = entry;
}

void FillRuns(RunEntry* table, int bits, const Code* term, const Code* makeup) {
  for (int i = 0; i < 64; ++i) Fill(table, bits, term[i], RunEntry{uint16_t(i), term[i].len, 1});
  for (int i = 0; i < kMakeupCount; ++i)
    Fill(table, bits, makeup[i], RunEntry{uint16_t(64 * (i + 1)), makeup[i].len, 0});
}

const DecodeTables& Tables() {
  static const DecodeTables* tables = [] {
    auto* t = new DecodeTables{};
    FillRuns(t->white, kWhiteBits, kWhiteTerm, kWhiteMakeup);
    FillRuns(t->black, kBlackBits, kBlackTerm, kBlackMakeup);
    for (int m = 0; m < kModeCount; ++m)
      Fill(t->mode, kModeBits, kModeCode[m], ModeEntry{kModeCode[m].len, uint8_t(m)});
    return t;
  }();
  return *tables;
}

// ---------------------------------------------------------------------------
// Bit reader over exactly `length` bytes, most significant bit first. The
// accumulator holds `n` valid bits at its top; past the end of the data it
// reads as zeros, and consuming any of those reports the data as truncated.

struct BitReader {
  const uint8_t* start;
  const uint8_t* p;
  const uint8_t* end;
  uint64_t acc = 0;
  int n = 0;

  BitReader(const uint8_t* data, size_t length) : start(data), p(data), end(data + length) {}

  void Refill() {
    if (n > 56) return;
    if (end - p >= 8) {
      uint64_t v;
      std::memcpy(&v, p, 8);
      v = __builtin_bswap64(v);
      acc |= v >> n;
      p += (63 - n) >> 3;
      n |= 56;
    } else {
      while (n <= 56 && p < end) {
        acc |= uint64_t(*p++) << (56 - n);
        n += 8;
      }
    }
  }
  uint32_t Peek(int k) const { return uint32_t(acc >> (64 - k)); }
  // False when the bits consumed run past the end of the data.
  // k may be the accumulator's full 64 bits, which a shift cannot move.
  bool Skip(int k) {
    acc = k < 64 ? acc << k : 0;
    n -= k;
    return n >= 0;
  }
  uint64_t Consumed() const { return uint64_t(p - start) * 8 - uint64_t(n); }
  bool AlignToByte() {
    Refill();
    return Skip(int((8 - Consumed() % 8) % 8));
  }
};

// One run of a colour: make-up codes, then a terminating code. The total
// saturates so that endless make-up codes cannot overflow it.
inline int DecodeRun(BitReader& br, const RunEntry* table, int bits) {
  int total = 0;
  for (;;) {
    br.Refill();
    const RunEntry e = table[br.Peek(bits)];
    if (e.len == 0 || !br.Skip(e.len)) return -1;
    total = std::min(total + int(e.run), 1 << 30);
    if (e.term) return total;
  }
}

// Appends a changing element of the row being decoded. Positions at or past
// the width end the row and are not stored; a change at the position of the
// last one means a zero-length run and cancels it.
inline bool AddChange(int32_t* cur, int& ncur, int32_t p, int width) {
  if (p >= width) return true;
  if (ncur > 0) {
    if (cur[ncur - 1] == p) {
      --ncur;
      return true;
    }
    if (cur[ncur - 1] > p) return false;
  }
  cur[ncur++] = p;
  return true;
}

inline void EndList(int32_t* list, int n, int width) {
  list[n] = list[n + 1] = list[n + 2] = width;
}

bool Decode1D(BitReader& br, int32_t* cur, int& ncur, int width) {
  const DecodeTables& t = Tables();
  ncur = 0;
  int32_t pos = 0;
  while (pos < width) {
    const bool black = ncur & 1;
    const int run = black ? DecodeRun(br, t.black, kBlackBits) : DecodeRun(br, t.white, kWhiteBits);
    if (run < 0) return false;
    pos = int32_t(std::min<int64_t>(int64_t(pos) + run, width));
    if (!AddChange(cur, ncur, pos, width)) return false;
  }
  return true;
}

// Two-dimensional coding of one row against the reference row `ref`.
bool Decode2D(BitReader& br, const int32_t* ref, int32_t* cur, int& ncur, int width) {
  const DecodeTables& t = Tables();
  ncur = 0;
  int32_t a0 = -1;  // the imaginary white element before the row
  int bi = 0;
  while (a0 < width) {
    // b1: first change of the reference row right of a0 that turns to the
    // colour opposite a0's; the parity of a change's index gives its colour.
    while (bi > 0 && ref[bi - 1] > a0) --bi;
    while (ref[bi] <= a0) ++bi;
    if ((bi & 1) != (ncur & 1)) ++bi;
    const int32_t b1 = ref[bi];
    const int32_t b2 = ref[bi + 1];

    br.Refill();
    const ModeEntry m = t.mode[br.Peek(kModeBits)];
    if (m.len == 0 || !br.Skip(m.len)) return false;
    const int32_t start = a0 < 0 ? 0 : a0;
    if (m.mode == kPass) {
      a0 = b2;
    } else if (m.mode == kHorizontal) {
      const bool black = ncur & 1;
      const int r1 =
          black ? DecodeRun(br, t.black, kBlackBits) : DecodeRun(br, t.white, kWhiteBits);
      if (r1 < 0) return false;
      const int r2 =
          black ? DecodeRun(br, t.white, kWhiteBits) : DecodeRun(br, t.black, kBlackBits);
      if (r2 < 0) return false;
      const int32_t a1 = int32_t(std::min<int64_t>(int64_t(start) + r1, width));
      const int32_t a2 = int32_t(std::min<int64_t>(int64_t(a1) + r2, width));
      if (!AddChange(cur, ncur, a1, width) || !AddChange(cur, ncur, a2, width)) return false;
      a0 = a2;
    } else {
      // Vertical mode: a1 may not lie left of a0 (nor left of the row).
      const int32_t a1 = std::min<int32_t>(b1 + kModeOffset[m.mode], width);
      if (a1 < start) return false;
      if (!AddChange(cur, ncur, a1, width)) return false;
      a0 = a1;
    }
  }
  return true;
}

// Looks for an end-of-line code: at least 11 zero bits and a one. Returns 1
// when one was consumed, 0 when there is none (nothing consumed), -1 when the
// data ends inside the zeros.
int SkipEol(BitReader& br) {
  int64_t zeros = 0;
  for (;;) {
    br.Refill();
    if (br.n <= 0) return -1;
    const int z = br.acc ? __builtin_clzll(br.acc) : 64;
    if (z >= br.n) {
      if (br.p == br.end) return -1;
      zeros += br.n;
      br.Skip(br.n);
      continue;
    }
    if (zeros + z < 11) return 0;
    br.Skip(z + 1);
    return 1;
  }
}

// Sets a row's pixels from its changing elements: white (set) everywhere,
// then the black spans cleared; bits past the width stay clear.
inline void ClearBits(uint8_t* row, int32_t a, int32_t b) {
  if (a >= b) return;
  const int32_t fa = a >> 3, lb = (b - 1) >> 3;
  const uint8_t head = uint8_t(0xFF >> (a & 7));
  const uint8_t tail = uint8_t(0xFF << (7 - ((b - 1) & 7)));
  if (fa == lb) {
    row[fa] &= uint8_t(~(head & tail));
    return;
  }
  row[fa] &= uint8_t(~head);
  if (lb > fa + 1) std::memset(row + fa + 1, 0, size_t(lb - fa - 1));
  row[lb] &= uint8_t(~tail);
}

void ChangesToBits(const int32_t* ch, int n, int width, uint8_t* row) {
  const size_t rowBytes = (size_t(width) + 7) / 8;
  std::memset(row, 0xFF, rowBytes);
  for (int i = 0; i < n; i += 2) ClearBits(row, ch[i], i + 1 < n ? ch[i + 1] : width);
  if (width & 7) row[rowBytes - 1] &= uint8_t(0xFF << (8 - (width & 7)));
}

// ---------------------------------------------------------------------------
// Encoding helpers.

// First position at or after x whose bit equals `set`, or width.
int32_t FindBit(const uint8_t* row, int32_t x, int32_t width, bool set) {
  const uint8_t skip = set ? 0x00 : 0xFF;
  while (x < width) {
    uint8_t b = row[x >> 3];
    if (!set) b = uint8_t(~b);
    b = uint8_t(b & (0xFF >> (x & 7)));
    if (b) return std::min(width, (x & ~7) + __builtin_clz(uint32_t(b)) - 24);
    x = (x & ~7) + 8;
    while (x < width && row[x >> 3] == skip) x += 8;
  }
  return width;
}

int RowToChanges(const uint8_t* row, int32_t width, int32_t* ch) {
  int n = 0;
  int32_t x = 0;
  bool white = true;
  for (;;) {
    x = FindBit(row, x, width, !white);
    if (x >= width) return n;
    ch[n++] = x;
    white = !white;
  }
}

// Writes into `capacity` bytes; a code that would not fit sets `full` and
// writes nothing more.
struct BitWriter {
  uint8_t* out;
  size_t capacity;
  long done = 0;  // whole bytes written
  uint64_t acc = 0;
  int n = 0;  // bits in acc, right-aligned
  bool full = false;

  void Put(const Code& c) {
    acc = (acc << c.len) | c.bits;
    n += c.len;
    while (n >= 8) {
      n -= 8;
      if (size_t(done) >= capacity) {
        full = true;
        return;
      }
      out[done++] = uint8_t(acc >> n);
    }
  }
  // Writes the partial byte after the whole ones; false when it does not fit.
  bool PutPartial() {
    if (!n) return true;
    if (size_t(done) >= capacity) return false;
    out[done] = Partial();
    return true;
  }
  uint8_t Partial() const { return n ? uint8_t(acc << (8 - n)) : 0; }
};

void PutRun(BitWriter& w, int len, bool black) {
  const Code* term = black ? kBlackTerm : kWhiteTerm;
  const Code* makeup = black ? kBlackMakeup : kWhiteMakeup;
  while (len > kMaxRunCode) {
    w.Put(makeup[kMakeupCount - 1]);
    len -= kMaxRunCode;
  }
  if (len >= 64) w.Put(makeup[len / 64 - 1]);
  w.Put(term[len % 64]);
}

void Encode2D(BitWriter& w, const int32_t* ref, const int32_t* cur, int width) {
  int32_t a0 = -1;
  int bi = 0, ai = 0;
  bool black = false;  // colour of a0
  while (a0 < width) {
    while (bi > 0 && ref[bi - 1] > a0) --bi;
    while (ref[bi] <= a0) ++bi;
    if ((bi & 1) != int(black)) ++bi;
    const int32_t b1 = ref[bi], b2 = ref[bi + 1];
    while (cur[ai] <= a0) ++ai;
    const int32_t a1 = cur[ai];
    if (b2 < a1) {
      w.Put(kModeCode[kPass]);
      a0 = b2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      static constexpr Mode kVertical[7] = {kVL3, kVL2, kVL1, kV0, kVR1, kVR2, kVR3};
      w.Put(kModeCode[kVertical[a1 - b1 + 3]]);
      a0 = a1;
      black = !black;
    } else {
      const int32_t a2 = cur[ai + 1];
      w.Put(kModeCode[kHorizontal]);
      PutRun(w, a1 - (a0 < 0 ? 0 : a0), black);
      PutRun(w, a2 - a1, !black);
      a0 = a2;
    }
  }
}

// ---------------------------------------------------------------------------
// Stream slots.

struct CcittStream {
  int coding = 0;
  int width = 0;
  int bitPos = 0;       // bits consumed (decoder) or written (encoder) of the current byte
  uint8_t partial = 0;  // encoder: the incomplete last byte, left-aligned
  std::vector<int32_t> ref, cur;
};

CodecSlots<CcittStream>& Slots() {
  static CodecSlots<CcittStream> slots;
  return slots;
}

void ResetReference(CcittStream& s) {
  EndList(s.ref.data(), 0, s.width);
}

}  // namespace

int CCITT_Open(int coding, int width) {
  if (coding < 0 || coding > 3 || width < 1 || width > CCITT_MAX_WIDTH) return -1;
  const int slot = Slots().FindFree();
  if (slot < 0) return -1;
  auto* s = new (std::nothrow) CcittStream;
  if (!s) return -1;
  try {
    s->ref.resize(size_t(width) + 3);
    s->cur.resize(size_t(width) + 3);
  } catch (const std::bad_alloc&) {
    delete s;
    return -1;
  }
  s->coding = coding;
  s->width = width;
  ResetReference(*s);
  Slots().Take(slot, s);
  return slot;
}

long CCITT_DecodeRows(int slot, int rows, unsigned char* out, const unsigned char* data,
                      size_t length) {
  CcittStream* s = Slots().Get(slot);
  if (!s || rows < 0 || (rows > 0 && !out) || (!data && length > 0)) return -1;
  static const uint8_t kNoData = 0;
  BitReader br(data ? data : &kNoData, data ? length : 0);
  br.Refill();
  if (!br.Skip(s->bitPos)) return -1;
  const size_t rowBytes = (size_t(s->width) + 7) / 8;
  for (int r = 0; r < rows; ++r) {
    int ncur = 0;
    bool ok = false;
    switch (s->coding) {
      case CCITT_CODING_MH:
        ok = br.AlignToByte() && Decode1D(br, s->cur.data(), ncur, s->width) && br.AlignToByte();
        break;
      case CCITT_CODING_T4_1D:
      case CCITT_CODING_T4_2D: {
        const int eol = SkipEol(br);
        if (eol < 0) return -1;
        bool twoD = false;
        if (eol == 1 && s->coding == CCITT_CODING_T4_2D) {
          br.Refill();
          twoD = br.Peek(1) == 0;
          if (!br.Skip(1)) return -1;
        }
        ok = twoD ? Decode2D(br, s->ref.data(), s->cur.data(), ncur, s->width)
                  : Decode1D(br, s->cur.data(), ncur, s->width);
        break;
      }
      default:
        ok = Decode2D(br, s->ref.data(), s->cur.data(), ncur, s->width);
        break;
    }
    if (!ok) return -1;
    EndList(s->cur.data(), ncur, s->width);
    ChangesToBits(s->cur.data(), ncur, s->width, out + size_t(r) * rowBytes);
    s->ref.swap(s->cur);
  }
  const uint64_t consumed = br.Consumed();
  s->bitPos = int(consumed % 8);
  return long(consumed / 8);
}

long CCITT_EncodeRow(int slot, unsigned char* out, size_t capacity, const unsigned char* row) {
  CcittStream* s = Slots().Get(slot);
  if (!s || !out || (s->coding != CCITT_CODING_T6 && s->coding != CCITT_CODING_T4_2D)) return -1;
  BitWriter w{out, capacity};
  w.acc = s->partial >> (8 - s->bitPos);
  w.n = s->bitPos;
  if (!row) {
    w.Put(kEol);
    w.Put(kEol);
    if (w.full || !w.PutPartial()) return -1;
    if (w.n) w.done++;
    s->bitPos = 0;
    s->partial = 0;
    return w.done;
  }
  // The reference row is white only for the first row of the block: decoders
  // follow the previous row through the whole block, however tall. The slot
  // changes only once the row fits, so the caller may retry with more room.
  const int ncur = RowToChanges(row, s->width, s->cur.data());
  EndList(s->cur.data(), ncur, s->width);
  Encode2D(w, s->ref.data(), s->cur.data(), s->width);
  if (w.full || !w.PutPartial()) return -1;
  s->ref.swap(s->cur);
  s->bitPos = w.n;
  s->partial = w.Partial();
  return w.done;
}

void CCITT_Close(int slot) {
  Slots().Release(slot);
}
