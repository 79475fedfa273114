// Cell array, tile array, tile and transparent cell colour decoders.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "tests/cgmrt/rti/dec_trace.h"
#include "tests/cgmrt/rti/rti_test_util.h"

namespace {

using dectest::Cat;
using dectest::Decoded;
using rtitest::Bin;
using rtitest::Bytes;

class Cell : public rtitest::ReaderTest {};

// An element split into partitions of at most 32766 bytes.
Bin& Split(Bin& b, int code, const Bytes& params) {
  std::vector<Bytes> parts;
  for (size_t at = 0; at < params.size(); at += 32766)
    parts.emplace_back(params.begin() + at, params.begin() + std::min(params.size(), at + 32766));
  const CGMW_ElementEntry& e = CGMW_ElementTable[code];
  return b.Parts(e.elementClass, e.id, parts);
}

// The corners, nx, ny, precision and representation of a binary cell array.
Bytes CellHead(int nx, int ny, int precision) {
  return Bin::I16({0, 0, 3, 2, 3, 0, nx, ny, precision, 1});
}

TEST_F(Cell, BinaryCellArraysDeliverTheirDataUnchanged) {
  struct Case {
    Bytes pre, params;
    const char* line;
  } cases[] = {
      // 3 by 2 cells of 8 bits, each row padded to 16 bits.
      {{},
       Cat({CellHead(3, 2, 8), Bytes{1, 2, 3, 0, 4, 5, 6, 0}}),
       "m0 (0,0) (3,2) (3,0) 3x2 p8 rep1 a1 ip1 8:0102030004050600 own0"},
      // Rows padded to 32 bits leave more than one byte per row over.
      {{},
       Cat({CellHead(1, 2, 8), Bytes{1, 0, 0, 0, 2, 0, 0, 0}}),
       "m0 (0,0) (3,2) (3,0) 1x2 p8 rep1 a3 ip1 8:0100000002000000 own0"},
      // Precision 0 is the file's: colour precision in direct mode.
      {Bin().Code(CGM_E_COLRMODE, Bin::I16({1})).Code(CGM_E_COLRPREC, Bin::I16({16})).out,
       Cat({CellHead(1, 1, 0), Bytes{0, 1, 0, 2, 0, 3}}),
       "m1 (0,0) (3,2) (3,0) 1x1 p16 rep1 a1 ip1 6:000100020003 own0"},
      // No rows: no division by the row count.
      {{},
       Cat({CellHead(4, 0, 8), Bytes{9, 9}}),
       "m0 (0,0) (3,2) (3,0) 4x0 p8 rep1 a1 ip1 2:0909 own0"},
      {{}, CellHead(0, 0, 8), "m0 (0,0) (3,2) (3,0) 0x0 p8 rep1 a1 ip1 0: own0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Decoded d;
    dectest::DecodeBinary(Bin::Begin().Raw(c.pre).Code(CGM_E_CELLARRAY, c.params).End(), &d);
    ASSERT_EQ(d.result, 0) << d.error;
    EXPECT_EQ(d.Of(CGM_E_CELLARRAY), std::vector<std::string>{c.line});
  }
}

// Cell counts of a binary cell array come from the file: the largest and
// the most negative ones give row alignment 1 without the row arithmetic
// overflowing.
TEST_F(Cell, BinaryCellArrayCountsDoNotOverflowTheRowAlignment) {
  auto i32 = [](int64_t v) {
    auto u = static_cast<uint32_t>(v);
    return Bytes{static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                 static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
  };
  for (int64_t count : {int64_t{2147483647}, int64_t{-2147483647} - 1}) {
    SCOPED_TRACE(count);
    Bytes corners = Bin::I16({0, 0, 3, 2, 3, 0});
    Decoded d;
    dectest::DecodeBinary(Bin::Begin()
                              .Code(CGM_E_INTEGERPREC, Bin::I16({32}))
                              .Code(CGM_E_COLRMODE, Bin::I16({1}))
                              .Code(CGM_E_CELLARRAY, Cat({corners, i32(count), i32(2147483647),
                                                          i32(32), Bin::I16({1}), Bytes{7, 7}}))
                              .End(),
                          &d);
    ASSERT_EQ(d.result, 0) << d.error;
    auto lines = d.Of(CGM_E_CELLARRAY);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" a1 ip3 2:0707 "), std::string::npos) << lines[0];
  }
}

// Data beyond the scratch area gets a block of its own: freed by the
// decoder, or kept by a callback that clears the free-after-callback word.
TEST_F(Cell, LargeCellDataComesInABlockTheCallbackMayKeep) {
  Bytes data(600 * 400);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<unsigned char>(i * 7);
  Bin b = Bin::Begin();
  Bytes file = Split(b, CGM_E_CELLARRAY, Cat({CellHead(600, 400, 8), data})).End();
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    Decoded d;
    d.trace.keepData = keep;
    // A stop request still lets the decoder free (or hand over) its block.
    d.trace.results[CGM_E_CELLARRAY] = keep ? 1 : -2;
    dectest::DecodeBinary(file, &d);
    ASSERT_EQ(d.result, keep ? 0 : 1) << d.error;
    auto lines = d.Of(CGM_E_CELLARRAY);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("600x400 p8 rep1 a1 ip1 240000:"), std::string::npos);
    EXPECT_NE(lines[0].find("own1"), std::string::npos);
    ASSERT_EQ(d.trace.kept.size(), keep ? 1u : 0u);
    if (keep) {
      EXPECT_EQ(memcmp(d.trace.kept[0], data.data(), data.size()), 0);
    }
  }
  // A failing callback: the block is freed all the same.
  Decoded failed;
  failed.trace.results[CGM_E_CELLARRAY] = 0;
  dectest::DecodeBinary(file, &failed);
  EXPECT_EQ(failed.result, 1);
  EXPECT_EQ(failed.error, 2013);
}

TEST_F(Cell, ClearTextCellArraysArePackedLikeBinaryOnes) {
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      // Three 8-bit values and the pad byte of the row.
      {"COLRMODE DIRECT; CELLARRAY 0 0 1 1 1 0 1 1 255 1 2 3;",
       "m1 (0,0) (1,1) (1,0) 1x1 p8 rep1 a1 ip1 4:01020300 own0"},
      {"CELLARRAY 0 0 1 1 1 0 2 1 65535 258 3;",
       "m0 (0,0) (1,1) (1,0) 2x1 p16 rep1 a1 ip1 4:01020003 own0"},
      // What the writer prints for 24-bit values comes back as 24 bits.
      {"CELLARRAY 0 0 1 1 1 0 1 2 16777215 65536 2;",
       "m0 (0,0) (1,1) (1,0) 1x2 p24 rep1 a1 ip1 8:0100000000000200 own0"},
      {"COLRINDEXPREC 16777215; CELLARRAY 0 0 1 1 1 0 2 1 0 1 2;",
       "m0 (0,0) (1,1) (1,0) 2x1 p24 rep1 a1 ip1 6:000001000002 own0"},
      {"CELLARRAY 0 0 1 1 1 0 1 1 4294967295 1;",
       "m0 (0,0) (1,1) (1,0) 1x1 p32 rep1 a3 ip1 4:00000001 own0"},
      {"INTEGERPREC -128 127; CELLARRAY 0 0 1 1 1 0 2 1 0 7 8;",
       "m0 (0,0) (1,1) (1,0) 2x1 p8 rep1 a1 ip0 2:0708 own0"},
      {"CELLARRAY 0 0 1 1 1 0 5 0 255;", "m0 (0,0) (1,1) (1,0) 5x0 p8 rep1 a1 ip1 0: own0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded d;
    dectest::DecodeClear(c.text, &d);
    ASSERT_EQ(d.result, 0) << d.error;
    EXPECT_EQ(d.Of(CGM_E_CELLARRAY), std::vector<std::string>{c.line});
  }
}

// Cell counts come from the file: sizes that overflow, are negative or need
// more text than is left are refused before any block is made.
TEST_F(Cell, ClearTextCellArraySizesAreChecked) {
  const char* cases[] = {
      "CELLARRAY 0 0 1 1 1 0 2147483647 2147483647 255 1;",
      "COLRMODE DIRECT; CELLARRAY 0 0 1 1 1 0 1431655765 1431655765 4294967295 1;",
      "CELLARRAY 0 0 1 1 1 0 -1 -1 255 1;",
      "CELLARRAY 0 0 1 1 1 0 1000 1000 255 1 2 3;",
      "CELLARRAY 0 0 1 1 1 0 2 1 255 1 x;",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Decoded d;
    dectest::DecodeClear(text, &d);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.error, 2021);
    EXPECT_TRUE(d.Of(CGM_E_CELLARRAY).empty());
  }
}

// Rows without cells carry no text: a huge row count of them costs no work
// in proportion to it and comes back as read, like a binary one.
TEST_F(Cell, ClearTextRowsWithoutCellsCostNoWork) {
  std::string text;
  for (int i = 0; i < 50; i++) text += "CELLARRAY 0 0 1 1 1 0 0 2147483647 255;\n";
  auto start = std::chrono::steady_clock::now();
  Decoded d;
  dectest::DecodeClear(text, &d);
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(d.result, 0) << d.error;
  ASSERT_EQ(d.Of(CGM_E_CELLARRAY).size(), 50u);
  EXPECT_EQ(d.Of(CGM_E_CELLARRAY)[0], "m0 (0,0) (1,1) (1,0) 0x2147483647 p8 rep1 a1 ip1 0: own0");
  // A generous limit: work in proportion to the rows would take minutes.
  EXPECT_LT(seconds, 60.0);
}

// A wrapped data record of one member: a 16-bit integer member (5, 6).
Bytes Record() {
  return Bin::Str(std::string("\0\x09\0\x02\0\x05\0\x06", 8));
}

TEST_F(Cell, BinaryTilesDeliverTheirFirstParameterAndTheirData) {
  std::string twoMembers("\0\x09\0\x02\0\x05\0\x06\0\x0d\0\x01\x02xy", 15);
  struct Case {
    Bytes pre;
    int code;
    Bytes params;
    const char* line;
  } cases[] = {
      {Bin().Code(CGM_E_COLRPREC, Bin::I16({24})).out, CGM_E_TILE,
       Cat({Bin::I16({2, 1, 0}), Record(), Bytes{0xAA, 0xBB, 0xCC}}),
       "m0 c2 pad1 p24 [9 2 k1: 5 6] 3:aabbcc own0"},
      {{},
       CGM_E_TILE,
       Cat({Bin::I16({2, 1, 8}), Bin::Str(twoMembers), Bytes{1}}),
       "m0 c2 pad1 p8 [9 2 k1: 5 6] 1:01 own0"},
      {{}, CGM_E_TILE, Cat({Bin::I16({0, 0, 8}), Bin::Str("")}), "m0 c0 pad0 p8 [0 0 k0:] 0: own0"},
      {{},
       CGM_E_BITONALTILE,
       Cat({Bin::I16({3, 0}), Bytes{0, 1}, Record(), Bytes{0x11, 0x22}}),
       "m0 c3 pad0 i0 i1 [9 2 k1: 5 6] 2:1122 own0"},
      {Bin().Code(CGM_E_COLRMODE, Bin::I16({1})).out, CGM_E_BITONALTILE,
       Cat({Bin::I16({1, 0}), Bytes{255, 254, 253, 0, 1, 2}, Record()}),
       "m1 c1 pad0 rgb 255 254 253 rgb 0 1 2 [9 2 k1: 5 6] 0: own0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Decoded d;
    dectest::DecodeBinary(Bin::Begin().Raw(c.pre).Code(c.code, c.params).End(), &d);
    ASSERT_EQ(d.result, 0) << d.error;
    EXPECT_EQ(d.Of(c.code), std::vector<std::string>{c.line});
  }
  // A member of a data type that does not exist fails the tile.
  Decoded bad;
  dectest::DecodeBinary(Bin::Begin()
                            .Code(CGM_E_TILE, Cat({Bin::I16({2, 1, 8}),
                                                   Bin::Str(std::string("\0\x07\0\x01\0\x05", 6))}))
                            .End(),
                        &bad);
  EXPECT_EQ(bad.result, 1);
  EXPECT_EQ(bad.error, 2019);
}

TEST_F(Cell, TileArraysTilesAndTransparencyInClearText) {
  struct Case {
    const char* text;
    int code;
    const char* line;
  } cases[] = {
      {"BEGTILEARRAY 0 0 90 270 2 3 256 256 1.0 0.5 0 0 512 768;", CGM_E_BEGTILEARRAY,
       "m0 (0,0) 1 1 2x3 256x256 1 0.5 0 0 512x768"},
      {"BEGTILEARRAY (1,2), 180, 90, 1, 1, 8, 8, 2, 2, 1, 1, 8, 8;", CGM_E_BEGTILEARRAY,
       "m0 (1,2) 2 0 1x1 8x8 2 2 1 1 8x8"},
      {"TILE 1 0 255 ' 9 2 5 6' 0aFF 1;", CGM_E_TILE, "m0 c1 pad0 p8 [9 2 k1: 5 6] 3:0aff10 own0"},
      {"TILE 0 0 16777215 '';", CGM_E_TILE, "m0 c0 pad0 p24 [0 0 k0:] 0: own0"},
      {"BITONALTILE 1 0 0 1 ' 9 1 5';", CGM_E_BITONALTILE, "m0 c1 pad0 i0 i1 [9 1 k1: 5] 0: own0"},
      {"TRANSPCELLCOLR ON 5;", CGM_E_TRANSPCELLCOLR, "1 i5"},
      {"COLRMODE DIRECT; TRANSPCELLCOLR OFF, 1 2 3;", CGM_E_TRANSPCELLCOLR, "0 rgb 1 2 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded d;
    dectest::DecodeClear(c.text, &d);
    ASSERT_EQ(d.result, 0) << d.error;
    EXPECT_EQ(d.Of(c.code), std::vector<std::string>{c.line});
  }
  for (const char* text : {"BEGTILEARRAY 0 0 45 90 1 1 8 8 1 1 0 0 8 8;", "TRANSPCELLCOLR MAYBE 5;",
                           "TILE 1 0 255 ' 9 1 5' 0g;"}) {
    SCOPED_TRACE(text);
    Decoded d;
    dectest::DecodeClear(text, &d);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.error, 2021);
  }
}

// Clear-text tile data longer than the parse window is read in pieces;
// comments between the digits, also where the window ends, are skipped.
TEST_F(Cell, ClearTextTileDataLongerThanTheWindow) {
  std::string plain = "TILE 1 0 255 ' 9 1 5'", commented = plain;
  for (int i = 0; i < 20000; i++) {
    std::string digits = " " + std::to_string(10 + i % 90);
    plain += digits;
    commented += digits + "%comment comment%";
  }
  Decoded p, c;
  dectest::DecodeClear(plain + ";", &p);
  dectest::DecodeClear(commented + ";", &c);
  ASSERT_EQ(p.result, 0) << p.error;
  ASSERT_EQ(c.result, 0) << c.error;
  ASSERT_EQ(p.Of(CGM_E_TILE).size(), 1u);
  EXPECT_NE(p.Of(CGM_E_TILE)[0].find(" 20000:"), std::string::npos);
  EXPECT_EQ(c.Of(CGM_E_TILE), p.Of(CGM_E_TILE));
}

TEST_F(Cell, BinaryTileArrayAndTransparency) {
  Decoded d;
  dectest::DecodeBinary(Bin::Begin()
                            .Code(CGM_E_BEGTILEARRAY, Bin::I16({5, 6, 3, 1, 2, 2, 64, 32, 1, 0, 0,
                                                                0x8000, 0, 0, 128, 64}))
                            .Code(CGM_E_TRANSPCELLCOLR, Cat({Bin::I16({1}), Bytes{7, 0}}))
                            .End(),
                        &d);
  ASSERT_EQ(d.result, 0) << d.error;
  EXPECT_EQ(d.Of(CGM_E_BEGTILEARRAY),
            std::vector<std::string>{"m0 (5,6) 3 1 2x2 64x32 1 0.5 0 0 128x64"});
  EXPECT_EQ(d.Of(CGM_E_TRANSPCELLCOLR), std::vector<std::string>{"1 i7"});
}

// Reals that are not numbers reach the callbacks as doubles; nothing turns
// them into integers on the way.
TEST_F(Cell, RealsThatAreNotNumbersAreDeliveredAsDoubles) {
  Bytes nan{0x7F, 0xF8, 0, 0, 0, 0, 0, 0}, inf{0x7F, 0xF0, 0, 0, 0, 0, 0, 0},
      ninf{0xFF, 0xF0, 0, 0, 0, 0, 0, 0};
  Decoded d;
  dectest::DecodeBinary(Bin::Begin()
                            .Code(CGM_E_REALPREC, Bin::I16({0, 12, 52}))
                            .Code(CGM_E_VDCREALPREC, Bin::I16({0, 12, 52}))
                            .Code(CGM_E_VDCTYPE, Bin::I16({1}))
                            .Code(CGM_E_TEXTALIGN, Cat({Bin::I16({4, 6}), nan, inf}))
                            .Code(CGM_E_CHAREXPAN, ninf)
                            .Code(CGM_E_LINEWIDTH, nan)
                            .Code(CGM_E_CIRCLE, Cat({nan, inf, ninf}))
                            .Code(CGM_E_BEGTILEARRAY, Cat({nan, nan, Bin::I16({0, 0, 1, 1, 8, 8}),
                                                           inf, nan, Bin::I16({0, 0, 8, 8})}))
                            .End(),
                        &d);
  ASSERT_EQ(d.result, 0) << d.error;
  EXPECT_EQ(d.Of(CGM_E_TEXTALIGN), std::vector<std::string>{"4 6 nan inf"});
  EXPECT_EQ(d.Of(CGM_E_CHAREXPAN), std::vector<std::string>{"-inf"});
  EXPECT_EQ(d.Of(CGM_E_LINEWIDTH), std::vector<std::string>{"1 1 nan"});
  EXPECT_EQ(d.Of(CGM_E_CIRCLE), std::vector<std::string>{"(nan,inf) r-inf"});
  EXPECT_EQ(d.Of(CGM_E_BEGTILEARRAY),
            std::vector<std::string>{"m0 (nan,nan) 0 0 1x1 8x8 inf nan 0 0 8x8"});
}

}  // namespace
