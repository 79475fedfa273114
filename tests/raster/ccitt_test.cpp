#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

#include "codec_support.h"
#include "raster/img_ccitt.h"

namespace {

using codectest::BitString;
using codectest::Bytes;

// A bitonal picture in the system's convention (set bit black), which is also
// what libtiff delivers for min-is-white fax images.
struct Bitmap {
  int width = 0, height = 0;
  Bytes bits;
  size_t RowBytes() const { return (size_t(width) + 7) / 8; }
  void Set(int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height)
      bits[y * RowBytes() + x / 8] |= uint8_t(0x80 >> (x % 8));
  }
  void Span(int x0, int x1, int y) {
    for (int x = x0; x < x1; ++x) Set(x, y);
  }
};

Bitmap Blank(int w, int h) {
  return Bitmap{w, h, Bytes(size_t(h) * ((size_t(w) + 7) / 8), 0)};
}

// Lines, frames, circles, hatching and a noisy patch: the runs of a drawing.
Bitmap Drawing(int w, int h) {
  Bitmap b = Blank(w, h);
  for (int y = 0; y < h; ++y) {
    if (y % 37 == 0) b.Span(5, w - 5, y);
    b.Span(3, 6, y);
    b.Span(w - 9, w - 3, y);
    b.Set(y * w / h, y);
    b.Set(w - 1 - y * w / h, y);
    if (y > h / 3 && y < h / 2) b.Span(w / 3, w / 3 + (y % 11) * 7, y);
  }
  for (int t = 0; t < 2000; ++t) {
    const double a = t * 2 * M_PI / 2000;
    b.Set(int(w / 2 + std::cos(a) * h / 3), int(h / 2 + std::sin(a) * h / 3));
  }
  codectest::Lcg rng{7};
  for (int y = h * 2 / 3; y < h * 2 / 3 + 20 && y < h; ++y)
    for (int x = w / 10; x < w / 4; ++x)
      if (rng.Next() >> 31) b.Set(x, y);
  return b;
}

Bitmap Noise(int w, int h, uint32_t seed) {
  Bitmap b = Blank(w, h);
  codectest::Lcg rng{seed};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((rng.Next() >> 28) < 5) b.Set(x, y);
  return b;
}

// Runs around the make-up and extended make-up boundaries.
Bitmap LongRuns() {
  const int w = 6000;
  const int runs[] = {0,    1,    63,   64,   65,   1727, 1728, 1729, 1791,
                      1792, 2559, 2560, 2561, 5119, 5120, 5121, 5999, 6000};
  Bitmap b = Blank(w, 2 * int(std::size(runs)));
  int y = 0;
  for (int r : runs) {
    b.Span(0, r, y++);      // black run r, then white
    b.Span(w - r, w, y++);  // white run, then black run r
  }
  return b;
}

Bytes Inverted(const Bytes& in) {
  Bytes out(in);
  for (auto& c : out) c = uint8_t(~c);
  return out;
}

// Bits past the width of each row are not part of the picture.
Bytes MaskPadding(Bytes rows, int width) {
  const size_t rowBytes = (size_t(width) + 7) / 8;
  if (width % 8 == 0) return rows;
  for (size_t i = rowBytes - 1; i < rows.size(); i += rowBytes)
    rows[i] &= uint8_t(0xFF << (8 - width % 8));
  return rows;
}

// Slots left open by a failing assertion must not starve the next test.
struct SlotGuard {
  int slot;
  ~SlotGuard() { CCITT_Close(slot); }
};

long DecodeAll(int coding, int width, int rows, const Bytes& data, Bytes& out) {
  const int slot = CCITT_Open(coding, width);
  SlotGuard guard{slot};
  if (slot < 0) return -2;
  out.assign(size_t(rows) * ((size_t(width) + 7) / 8), 0);
  // An exact-size heap copy, so any read past the data is caught.
  std::unique_ptr<unsigned char[]> copy(new unsigned char[data.size() + 1]);
  if (!data.empty()) std::memcpy(copy.get(), data.data(), data.size());
  return CCITT_DecodeRows(slot, rows, out.data(), data.empty() ? nullptr : copy.get(), data.size());
}

Bytes EncodeT6(const Bitmap& b) {
  const int slot = CCITT_Open(CCITT_CODING_T6, b.width);
  SlotGuard guard{slot};
  EXPECT_GE(slot, 0);
  Bytes out(b.bits.size() * 2 + 64 + size_t(b.height) * 8);
  size_t used = 0;
  const Bytes inv = Inverted(b.bits);
  for (int y = 0; y < b.height; ++y) {
    const long n =
        CCITT_EncodeRow(slot, out.data() + used, out.size() - used, inv.data() + y * b.RowBytes());
    EXPECT_GE(n, 0);
    used += size_t(n);
  }
  used += size_t(CCITT_EncodeRow(slot, out.data() + used, out.size() - used, nullptr));
  out.resize(used);
  return out;
}

int CodingOf(const codectest::TiffInfo& info) {
  if (info.compression == COMPRESSION_CCITTFAX4) return CCITT_CODING_T6;
  if (info.compression == COMPRESSION_CCITTRLE) return CCITT_CODING_MH;
  return (info.g3options & GROUP3OPT_2DENCODING) ? CCITT_CODING_T4_2D : CCITT_CODING_T4_1D;
}

struct Picture {
  std::string name;
  Bitmap bitmap;
};

std::vector<Picture> Pictures(codectest::ScratchDir& dir) {
  std::vector<Picture> pics = {
      {"drawing", Drawing(1203, 160)}, {"noise", Noise(203, 48, 3)}, {"long runs", LongRuns()}};
  // Real text from netpbm's renderer.
  const std::string pbm = dir / "text.pbm";
  if (codectest::Run("pbmtext -builtin fixed 'Plotwing 0123 ABC xyz: a,b;c [d] {e}' > " + pbm)) {
    const Bytes file = codectest::ReadFile(pbm);
    std::istringstream in(std::string(file.begin(), file.end()));
    std::string magic;
    int w = 0, h = 0;
    in >> magic >> w >> h;
    in.get();
    Bitmap b = Blank(w, h);
    in.read(reinterpret_cast<char*>(b.bits.data()), std::streamsize(b.bits.size()));
    if (magic == "P4" && in) pics.push_back({"text", b});
  }
  return pics;
}

// Strips of TIFF files made by libtiff's tools decode to the pixels libtiff
// decodes from them, in every coding.
TEST(CcittDecode, AgreesWithLibtiffOnToolMadeStrips) {
  codectest::ScratchDir dir;
  const auto pics = Pictures(dir);
  ASSERT_EQ(pics.size(), 4u) << "pbmtext missing";
  const std::vector<std::string> modes = {"g4", "g3", "g3:2d", "g3:fill", "g3:2d:fill", "rle"};
  for (const auto& pic : pics) {
    const std::string plain = dir / "plain.tif";
    ASSERT_TRUE(codectest::WriteTiff(plain, pic.bitmap.width, pic.bitmap.height, 1,
                                     COMPRESSION_NONE, pic.bitmap.bits, false));
    for (const auto& mode : modes) {
      SCOPED_TRACE(pic.name + " " + mode);
      const std::string coded = dir / "coded.tif";
      if (mode == "rle") {
        // Modified Huffman: libtiff's own encoder (its tools do not offer it).
        ASSERT_TRUE(codectest::WriteTiff(coded, pic.bitmap.width, pic.bitmap.height, 1,
                                         COMPRESSION_CCITTRLE, pic.bitmap.bits, false));
      } else {
        ASSERT_TRUE(codectest::Run("tiffcp -c " + mode + " -r 13 " + plain + " " + coded));
      }
      codectest::TiffInfo info;
      ASSERT_TRUE(codectest::ReadTiff(coded, info));
      ASSERT_FALSE(info.strips.empty());
      Bytes all;
      for (const auto& strip : info.strips) {
        Bytes ours;
        const long used =
            DecodeAll(CodingOf(info), int(info.width), int(strip.rows), strip.raw, ours);
        ASSERT_GT(used, 0);
        ASSERT_LE(size_t(used), strip.raw.size());
        ASSERT_EQ(MaskPadding(Inverted(ours), pic.bitmap.width),
                  MaskPadding(strip.decoded, pic.bitmap.width));
        all.insert(all.end(), strip.decoded.begin(), strip.decoded.end());
      }
      EXPECT_EQ(MaskPadding(all, pic.bitmap.width), pic.bitmap.bits);
    }
  }
}

// Decoding row by row, each call given the data advanced by what the last
// consumed, gives the same rows as one call.
TEST(CcittDecode, RowByRowCallsContinueTheStream) {
  for (int coding : {CCITT_CODING_T6, CCITT_CODING_T4_1D}) {
    const Bitmap b = Drawing(301, 40);
    codectest::ScratchDir dir;
    const std::string plain = dir / "p.tif", coded = dir / "c.tif";
    ASSERT_TRUE(codectest::WriteTiff(plain, b.width, b.height, 1, COMPRESSION_NONE, b.bits, false));
    ASSERT_TRUE(codectest::Run(std::string("tiffcp -c ") +
                               (coding == CCITT_CODING_T6 ? "g4" : "g3") + " " + plain + " " +
                               coded));
    codectest::TiffInfo info;
    ASSERT_TRUE(codectest::ReadTiff(coded, info));
    const Bytes& raw = info.strips.at(0).raw;
    const int slot = CCITT_Open(coding, b.width);
    SlotGuard guard{slot};
    Bytes rows(b.bits.size());
    size_t pos = 0;
    for (int y = 0; y < b.height; ++y) {
      const long n = CCITT_DecodeRows(slot, 1, rows.data() + y * b.RowBytes(), raw.data() + pos,
                                      raw.size() - pos);
      ASSERT_GE(n, 0) << "row " << y;
      pos += size_t(n);
    }
    EXPECT_EQ(MaskPadding(Inverted(rows), b.width), b.bits);
  }
}

// Our T.6 output, wrapped into a TIFF file, reads back identically through
// libtiff, and through our own decoder.
TEST(CcittEncode, T6ReadsBackThroughLibtiff) {
  codectest::ScratchDir dir;
  auto pics = Pictures(dir);
  pics.push_back({"all white", Blank(77, 5)});
  pics.push_back({"fine noise", Noise(64, 30, 11)});
  // Taller than 32767 rows: the rows keep coding against the previous one.
  Bitmap tall = Blank(16, 40000);
  for (int y = 0; y < tall.height; ++y) tall.Span(y % 13, y % 13 + 3, y);
  pics.push_back({"tall", tall});
  for (const auto& pic : pics) {
    SCOPED_TRACE(pic.name);
    const Bitmap& b = pic.bitmap;
    const Bytes coded = EncodeT6(b);
    const std::string path = dir / "ours.tif";
    ASSERT_TRUE(
        codectest::WriteTiff(path, b.width, b.height, 1, COMPRESSION_CCITTFAX4, coded, true));
    Bytes back;
    ASSERT_TRUE(codectest::DecodeWithLibtiff(path, back));
    EXPECT_EQ(MaskPadding(back, b.width), b.bits);
    Bytes ours;
    ASSERT_GE(DecodeAll(CCITT_CODING_T6, b.width, b.height, coded, ours), 0);
    EXPECT_EQ(MaskPadding(Inverted(ours), b.width), b.bits);
  }
}

// Exact codes: single rows against the all-white start row, then the end of
// the block (two end-of-line codes, zero padding).
TEST(CcittEncode, ExactCodesOfSingleRows) {
  const std::string eols = "000000000001 000000000001";
  struct Case {
    const char* name;
    int width;
    int blackFrom, blackTo;  // black pixels [from, to)
    std::string bits;
  } cases[] = {
      {"all white is one V(0)", 100, 0, 0, "1"},
      {"all black 2561: horizontal, white 0, 2560 + black 1", 2561, 0, 2561,
       "001 00110101 000000011111 010"},
      {"black at 10..20 under white: horizontal twice-free", 40, 10, 20, "001 00111 0000100 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap b = Blank(c.width, 1);
    b.Span(c.blackFrom, c.blackTo, 0);
    const int slot = CCITT_Open(CCITT_CODING_T6, c.width);
    SlotGuard guard{slot};
    Bytes out(64, 0xEE);
    const Bytes row = Inverted(b.bits);
    const long n1 = CCITT_EncodeRow(slot, out.data(), out.size(), row.data());
    const long n2 = CCITT_EncodeRow(slot, out.data() + n1, out.size() - size_t(n1), nullptr);
    out.resize(size_t(n1 + n2));
    EXPECT_EQ(out, BitString(c.bits + eols));
  }
}

// A row of alternating pairs codes to several times its raw bytes: the
// encoder refuses output that would not fit, writes nothing past it (the
// buffers are exact-size heap blocks) and leaves the stream as it was, so
// that a retry with more room codes the same bits.
TEST(CcittEncode, OutputIsBoundedByItsCapacity) {
  const int width = 64;
  Bitmap b = Blank(width, 2);
  for (int x = 0; x < width; x += 4) b.Span(x, x + 2, 0);
  const Bytes expected = EncodeT6(b);
  const Bytes inv = Inverted(b.bits);
  const int slot = CCITT_Open(CCITT_CODING_T6, width);
  SlotGuard guard{slot};
  Bytes coded;
  for (int y = 0; y <= b.height; ++y) {
    const unsigned char* row = y < b.height ? inv.data() + y * b.RowBytes() : nullptr;
    long n = -1;
    for (size_t room = 0; n < 0 && room < 256; ++room) {
      std::unique_ptr<unsigned char[]> out(new unsigned char[room + 1]);
      n = CCITT_EncodeRow(slot, out.get() + 1, room, row);
      if (n >= 0) {
        if (y == 0) {
          EXPECT_GT(room, size_t(b.RowBytes()));  // the first row grows
        }
        EXPECT_LE(size_t(n), room);
        coded.insert(coded.end(), out.get() + 1, out.get() + 1 + n);
      }
    }
    ASSERT_GE(n, 0);
  }
  EXPECT_EQ(coded, expected);
}

TEST(CcittEncode, OnlyTwoDimensionalCodingsEncode) {
  for (int coding : {CCITT_CODING_MH, CCITT_CODING_T4_1D}) {
    const int slot = CCITT_Open(coding, 8);
    SlotGuard guard{slot};
    unsigned char out[16], row[1] = {0xFF};
    EXPECT_EQ(CCITT_EncodeRow(slot, out, sizeof out, row), -1);
  }
  unsigned char out[16], row[1] = {0xFF};
  EXPECT_EQ(CCITT_EncodeRow(1, out, sizeof out, row), -1);  // not open
}

TEST(CcittSlots, OpenRefusesBadArgumentsAndAFourthStream) {
  EXPECT_EQ(CCITT_Open(4, 10), -1);
  EXPECT_EQ(CCITT_Open(-1, 10), -1);
  EXPECT_EQ(CCITT_Open(2, 0), -1);
  EXPECT_EQ(CCITT_Open(2, CCITT_MAX_WIDTH + 1), -1);
  const int a = CCITT_Open(0, 10), b = CCITT_Open(1, 10), c = CCITT_Open(3, 10);
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 1, 2}));
  EXPECT_EQ(CCITT_Open(2, 10), -1);
  CCITT_Close(b);
  CCITT_Close(b);  // already free
  CCITT_Close(7);  // outside the table
  CCITT_Close(-1);
  EXPECT_EQ(CCITT_Open(2, 10), 1);
  for (int s : {0, 1, 2}) CCITT_Close(s);
  unsigned char out[2];
  EXPECT_EQ(CCITT_DecodeRows(0, 1, out, BitString("1").data(), 1), -1);  // closed
}

// Crafted rows: each decodes to the given first row byte(s) or fails.
TEST(CcittDecode, CraftedRows) {
  struct Case {
    const char* name;
    int coding, width, rows;
    std::string bits;
    long result;      // -1: error; else bytes consumed
    Bytes firstRows;  // expected rows (codec convention), when given
  } cases[] = {
      // white 20 (0001000) in a row of 10: only the width is written.
      {"runs past the width stop at it", CCITT_CODING_MH, 10, 1, "0001000", 1, {0xFF, 0xC0}},
      // A T.4 one-dimensional row without the end-of-line code before it.
      {"T.4 row without end of line", CCITT_CODING_T4_1D, 8, 1, "00110101 000101", 1, {0x00}},
      {"T.4 row after end of line",
       CCITT_CODING_T4_1D,
       8,
       1,
       "000000000001 00110101 000101",
       3,
       {0x00}},
      {"T.4 2-D tag 0 codes against white",
       CCITT_CODING_T4_2D,
       8,
       1,
       "000000000001 0 1",
       1,
       {0xFF}},
      {"T.4 2-D tag 1 codes 1-D",
       CCITT_CODING_T4_2D,
       8,
       1,
       "000000000001 1 1011 011 000",
       2,
       {0xF0}},
      // Row 1 all black; row 2 VL(1) against b1 = 0 would put a1 at -1.
      {"vertical mode left of the row",
       CCITT_CODING_T6,
       8,
       2,
       "001 00110101 000101 010",
       -1,
       {0x00}},
      // Row 1 changes at 4, 6, 8, 9; row 2 VR(3) to 7, then VL(3) from b1 = 9
      // to 6, left of a0.
      {"vertical mode left of a0",
       CCITT_CODING_T6,
       16,
       2,
       "001 1011 11 001 0111 010 1 | 0000011 0000010",
       -1,
       {0xF3, 0x7F}},
      {"extension code", CCITT_CODING_T6, 8, 1, "0000001 111", -1, {}},
      {"end of line inside a T.6 row", CCITT_CODING_T6, 8, 1, "000000000001", -1, {}},
      {"no such white code", CCITT_CODING_MH, 8, 1, "00000000 00000000", -1, {}},
      {"truncated make-up code", CCITT_CODING_MH, 200, 1, "0101", -1, {}},
      {"two rows, data for one", CCITT_CODING_T6, 8, 2, "1", -1, {0xFF}},
      {"no data", CCITT_CODING_T6, 8, 1, "", -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bits = c.bits;
    bits.erase(std::remove(bits.begin(), bits.end(), '|'), bits.end());
    Bytes out;
    EXPECT_EQ(DecodeAll(c.coding, c.width, c.rows, BitString(bits), out), c.result);
    if (!c.firstRows.empty()) {
      EXPECT_EQ(Bytes(out.begin(), out.begin() + long(c.firstRows.size())), c.firstRows);
    }
  }
}

// Zero-length runs never end a row: endless pairs of them must neither grow
// the run list past the row nor loop past the data.
TEST(CcittDecode, EndlessZeroLengthRunsEndWithTheData) {
  std::string mh, t6 = "1 ";
  for (int i = 0; i < 3000; ++i) {
    mh += "0000110111 00110101 ";      // black 0, white 0
    t6 += "001 00110101 0000110111 ";  // horizontal: white 0, black 0
  }
  Bytes out;
  EXPECT_EQ(DecodeAll(CCITT_CODING_MH, 16, 1, BitString("0111 " + mh), out), -1);
  EXPECT_EQ(DecodeAll(CCITT_CODING_T4_1D, 16, 1, BitString("0111 " + mh), out), -1);
  EXPECT_EQ(DecodeAll(CCITT_CODING_T6, 16, 2, BitString(t6), out), -1);
  // Row 1 changes at 2, 4, 5, 7; row 2 goes to 3 by VR(1), then VL(1) from
  // b1 = 4 and VL(2) from b1 = 5 land on 3 again and again.
  std::string vv = "001 0111 11 001 000111 11 1 011 ";
  for (int i = 0; i < 3000; ++i) vv += "010 000010 ";
  EXPECT_EQ(DecodeAll(CCITT_CODING_T6, 16, 2, BitString(vv), out), -1);
}

// Zero bits up to the last byte of a short stream fill the bit reader to its
// full 64 bits; moving over all of them must neither shift by the word's
// width nor take the zeros for anything but a missing end of line or code.
TEST(CcittDecode, ZeroRunsUpToTheEndOfShortData) {
  for (int coding : {CCITT_CODING_MH, CCITT_CODING_T4_1D, CCITT_CODING_T6, CCITT_CODING_T4_2D})
    for (size_t length = 1; length <= 20; ++length) {
      SCOPED_TRACE(testing::Message() << "coding " << coding << ", " << length << " bytes");
      Bytes out;
      EXPECT_EQ(DecodeAll(coding, 8, 1, Bytes(length, 0), out), -1);
    }
}

// Every prefix of a valid stream either decodes all the rows correctly or
// fails; none reads past its end (the copies are exact-size heap blocks).
TEST(CcittDecode, TruncatedDataFails) {
  codectest::ScratchDir dir;
  const Bitmap b = Noise(61, 12, 5);
  const std::string plain = dir / "p.tif";
  ASSERT_TRUE(codectest::WriteTiff(plain, b.width, b.height, 1, COMPRESSION_NONE, b.bits, false));
  for (const std::string mode : {"g4", "g3", "g3:2d", "rle"}) {
    SCOPED_TRACE(mode);
    const std::string coded = dir / "c.tif";
    if (mode == "rle") {
      ASSERT_TRUE(
          codectest::WriteTiff(coded, b.width, b.height, 1, COMPRESSION_CCITTRLE, b.bits, false));
    } else {
      ASSERT_TRUE(codectest::Run("tiffcp -c " + mode + " " + plain + " " + coded));
    }
    codectest::TiffInfo info;
    ASSERT_TRUE(codectest::ReadTiff(coded, info));
    const Bytes& raw = info.strips.at(0).raw;
    int failures = 0;
    for (size_t len = 0; len < raw.size(); ++len) {
      Bytes out;
      const long r = DecodeAll(CodingOf(info), b.width, b.height,
                               Bytes(raw.begin(), raw.begin() + long(len)), out);
      if (r < 0) {
        ++failures;
        continue;
      }
      EXPECT_LE(size_t(r), len);
      EXPECT_EQ(MaskPadding(Inverted(out), b.width), b.bits) << "prefix " << len;
    }
    EXPECT_GT(failures, int(raw.size()) / 2);
  }
}

}  // namespace
