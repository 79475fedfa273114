// Attribute decoders in both encodings.
#include <gtest/gtest.h>

#include "tests/cgmrt/rti/dec_trace.h"
#include "tests/cgmrt/rti/rti_test_util.h"

namespace {

using dectest::Cat;
using dectest::Decoded;
using rtitest::Bin;
using rtitest::Bytes;

class Attr : public rtitest::ReaderTest {};

TEST_F(Attr, ClearTextAttributesDeliverTheirRecords) {
  struct Case {
    const char* text;
    // The whole trace line, element name included. For the width elements the first number is the
    // mode (1 scaled, 0 absolute) and the second is 1 when the value is a real. A scaled width is
    // real whatever the VDC type, while an absolute one follows it: 3 gives "0 0 3" with integer
    // VDCs and 0.25 gives "0 1 0.25" with real ones.
    const char* line;
  } cases[] = {
      // Widths follow the mode of their own element and the VDC type.
      {"LINEWIDTH 2.5;", "LINEWIDTH 1 1 2.5"},
      {"LINEWIDTHMODE ABS; LINEWIDTH 3;", "LINEWIDTH 0 0 3"},
      {"VDCTYPE REAL; MARKERSIZEMODE ABS; MARKERSIZE 0.25;", "MARKERSIZE 0 1 0.25"},
      {"VDCTYPE REAL; EDGEWIDTHMODE SCALED; EDGEWIDTH 4;", "EDGEWIDTH 1 1 4"},
      {"LINEWIDTHMODE ABS; EDGEWIDTH 1.5;", "EDGEWIDTH 1 1 1.5"},
      {"INTSTYLE hatch;", "INTSTYLE 3"},
      {"TEXTPREC STROKE;", "TEXTPREC 2"},
      {"TEXTPATH down;", "TEXTPATH 3"},
      {"TEXTALIGN CTR HALF 0.0 0.0;", "TEXTALIGN 2 3 0 0"},
      {"TEXTALIGN CONTHORIZ, CONTVERT, 0.5, 1e-1;", "TEXTALIGN 4 6 0.5 0.1"},
      {"CHAREXPAN 0.8;", "CHAREXPAN 0.8"},
      {"CHARSPACE -1;", "CHARSPACE -1"},
      {"CHARHEIGHT 12;", "CHARHEIGHT 12"},
      {"CHARORI 0 1 1 0;", "CHARORI (0,1) (1,0)"},
      {"PATSIZE (0,4) (4,0);", "PATSIZE (0,4) (4,0)"},
      {"SYMBOLORI 0 1 1 0;", "SYMBOLORI (0,1) (1,0)"},
      {"FILLREFPT 3 4;", "FILLREFPT (3,4)"},
      {"SYMBOLSIZE BOTH 3 4;", "SYMBOLSIZE 2 3 4"},
      {"ASF ALLLINE BUNDLED;", "ASF 1 19=1"},
      {"ASF CHAREXP INDIV, LINECOLR BUNDLED ALL INDIV;", "ASF 3 8=0 2=1 18=0"},
      {"COLRTABLE 4 255 0 0, 0 255 0;", "COLRTABLE 4 2 255/0/0 0/255/0"},
      // Pattern data: one value per cell at the precision the largest value
      // gives, most significant byte first.
      {"PATTABLE 1 2 2 65535 1 2 258 65535;", "PATTABLE m0 1 2x2 p16 8:000100020102ffff"},
      {"PATTABLE 1 2 1 255 7 8;", "PATTABLE m0 1 2x1 p8 2:0708"},
      {"COLRMODE DIRECT; PATTABLE 2 1 1 0 1 2 3;", "PATTABLE m1 2 1x1 p8 3:010203"},
      {"PATTABLE 3 1 1 16777215 65536;", "PATTABLE m0 3 1x1 p24 3:010000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded d;
    dectest::DecodeClear(c.text, &d);
    ASSERT_EQ(d.result, 0) << d.error;
    // A file holds at least BEGMF, the element and ENDMF. With fewer lines the index below would
    // pick BEGMF or wrap around.
    ASSERT_GE(d.trace.lines.size(), 3u);
    // The element under test is the last one before ENDMF; elements that only set a mode or type
    // come earlier in the trace and are not compared.
    EXPECT_EQ(d.trace.lines[d.trace.lines.size() - 2], c.line);
  }
}

TEST_F(Attr, ClearTextErrorsDeliverNothing) {
  // Among these are unknown keywords, a number where a keyword is due, and lists that end early,
  // such as three values for the four cells of a 2 by 2 pattern.
  const char* cases[] = {
      "INTSTYLE STRIPED;", "TEXTALIGN CTR HALF 0.0;",   "ASF LINECOLR;",  "ASF BOGUS INDIV;",
      "SYMBOLSIZE 3 4 5;", "PATTABLE 1 2 2 255 1 2 3;", "CHARORI 0 1 1;", "LINEWIDTH;",
      "COLRTABLE 0 junk;",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Decoded d;
    dectest::DecodeClear(text, &d);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.error, 2021);
    // The one line is BEGMF: neither the bad element nor ENDMF is delivered, because decoding
    // stops at the error.
    EXPECT_EQ(d.trace.lines.size(), 1u);
  }
}

TEST_F(Attr, BinaryAttributesDeliverTheirRecords) {
  // LINEWIDTHMODE 0 has to come before LINEWIDTH, since it decides how the width is read: 9 is
  // then a 16-bit VDC, while MARKERSIZE, whose own mode is not set, is read as a 32-bit real.
  // Fixed-point reals are a signed whole part plus an unsigned fraction of 65536, so -1, 0x8000 is
  // -1 + 0.5 = -0.5 and 0, 0x4000 is 0.25. The pattern's precision of 0 comes out as 8 bits.
  Decoded d;
  dectest::DecodeBinary(Bin::Begin()
                            .Code(CGM_E_LINEWIDTHMODE, Bin::I16({0}))
                            .Code(CGM_E_LINEWIDTH, Bin::I16({9}))
                            .Code(CGM_E_MARKERSIZE, Bin::I16({2, 0x8000}))  // fixed 32: 2.5
                            .Code(CGM_E_INTSTYLE, Bin::I16({1}))
                            .Code(CGM_E_TEXTALIGN, Bin::I16({3, 5, 0, 0x4000, 1, 0}))
                            .Code(CGM_E_CHAREXPAN, Bin::I16({-1, 0x8000}))
                            .Code(CGM_E_CHARHEIGHT, Bin::I16({12}))
                            .Code(CGM_E_CHARORI, Bin::I16({0, 1, 1, 0}))
                            .Code(CGM_E_FILLREFPT, Bin::I16({-3, 4}))
                            .Code(CGM_E_SYMBOLSIZE, Bin::I16({1, 6, 7}))
                            .Code(CGM_E_ASF, Bin::I16({0, 1, 506, 0}))
                            .Code(CGM_E_COLRTABLE, Bytes{8, 1, 2, 3, 4, 5, 6})
                            .Code(CGM_E_PATTABLE, Cat({Bin::I16({5, 2, 1, 0}), Bytes{9, 8}}))
                            .End(),
                        &d);
  ASSERT_EQ(d.result, 0) << d.error;
  EXPECT_EQ(d.trace.lines, (std::vector<std::string>{
                               "BEGMF 't'",
                               "LINEWIDTHMODE 0",
                               "LINEWIDTH 0 0 9",
                               "MARKERSIZE 1 1 2.5",
                               "INTSTYLE 1",
                               "TEXTALIGN 3 5 0.25 1",
                               "CHAREXPAN -0.5",
                               "CHARHEIGHT 12",
                               "CHARORI (0,1) (1,0)",
                               "FILLREFPT (-3,4)",
                               "SYMBOLSIZE 1 6 7",
                               "ASF 2 0=1 506=0",
                               "COLRTABLE 8 2 1/2/3 4/5/6",
                               "PATTABLE m0 5 2x1 p8 2:0908",
                               "ENDMF",
                           }));
}

// A colour that cannot be read ends a colour table: the colours before it
// are delivered, and the element after the table is read as usual.
TEST_F(Attr, ColourTableKeepsTheColoursBeforeABadOne) {
  // Start index 0, one full colour 1/2/3, then two bytes of a colour that needs three.
  Decoded b;
  dectest::DecodeBinary(Bin::Begin()
                            .Code(CGM_E_COLRTABLE, Bytes{0, 1, 2, 3, 4, 5})
                            .Code(CGM_E_LINETYPE, Bin::I16({2}))
                            .End(),
                        &b);
  ASSERT_EQ(b.result, 0) << b.error;
  EXPECT_EQ(b.Of(CGM_E_COLRTABLE), std::vector<std::string>{"0 1 1/2/3"});
  EXPECT_EQ(b.Of(CGM_E_LINETYPE), std::vector<std::string>{"2"});

  Decoded c;
  // The values 4 and 5 have to be skipped up to the semicolon, or LINETYPE would not be read in
  // step.
  dectest::DecodeClear("COLRTABLE 0 1 2 3 4 5; LINETYPE 2;", &c);
  ASSERT_EQ(c.result, 0) << c.error;
  EXPECT_EQ(c.Of(CGM_E_COLRTABLE), std::vector<std::string>{"0 1 1/2/3"});
  EXPECT_EQ(c.Of(CGM_E_LINETYPE), std::vector<std::string>{"2"});

  // No colour at all fails the element.
  for (const Bytes& params : {Bytes{0, 1, 2}, Bytes{0}}) {
    Decoded e;
    // The first list ends inside its first colour and the second holds only the start index.
    dectest::DecodeBinary(Bin::Begin().Code(CGM_E_COLRTABLE, params).End(), &e);
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.error, 2015);
    EXPECT_TRUE(e.Of(CGM_E_COLRTABLE).empty());
  }
}

TEST_F(Attr, BinaryListsStopAtTheirCapacity) {
  // Builds an element from the lead bytes and the given number of items, every item byte being 1,
  // and decodes it.
  auto run = [](int code, const Bytes& lead, size_t items, size_t itemBytes, Decoded* d) {
    Bytes params = lead;
    params.resize(lead.size() + items * itemBytes, 1);
    std::vector<Bytes> parts;
    // A partition length has 15 bits, and 32766 is the largest even length that fits, so no pad
    // byte is needed between partitions. The 1 + 19113 * 3 = 57340 bytes of the largest accepted
    // colour table make parts of 32766 and 24574 bytes.
    for (size_t at = 0; at < params.size(); at += 32766)
      parts.emplace_back(params.begin() + at, params.begin() + std::min(params.size(), at + 32766));
    const CGMW_ElementEntry& e = CGMW_ElementTable[code];
    dectest::DecodeBinary(Bin::Begin().Parts(e.elementClass, e.id, parts).End(), d);
  };
  // Each pair of cases sits on either side of a limit: 19113 colours or 255 ASF pairs are
  // accepted, one more is refused.
  struct Case {
    int code;
    Bytes lead;
    size_t items, itemBytes;
    int result;
  } cases[] = {
      {CGM_E_COLRTABLE, {0}, 19113, 3, 0},
      {CGM_E_COLRTABLE, {0}, 19114, 3, 1},
      {CGM_E_ASF, {}, 255, 4, 0},
      {CGM_E_ASF, {}, 256, 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items);
    Decoded d;
    run(c.code, c.lead, c.items, c.itemBytes, &d);
    EXPECT_EQ(d.result, c.result);
    if (c.result) {
      EXPECT_EQ(d.error, 2017);
      // Going over the capacity drops the whole list, unlike a cut-off colour, which leaves the
      // colours before it in place.
      EXPECT_TRUE(d.Of(c.code).empty());
    } else {
      ASSERT_EQ(d.Of(c.code).size(), 1u);
    }
  }
}

// Pattern-table sizes come from the file: a table that the rest of the file
// cannot hold is refused before any room is made for it.
TEST_F(Attr, ClearTextPatternTableSizesAreChecked) {
  // The sizes defeat simple checks. Two negative counts have a positive product (-2 * -2 = 4),
  // 2147483647 squared times three components exceeds a signed 64-bit integer, and 100000 * 100000
  // exceeds 32 bits while only three values follow.
  const char* cases[] = {
      "PATTABLE 1 2147483647 2147483647 255 1;",
      "COLRMODE DIRECT; PATTABLE 1 2000000000 3 4294967295 1;",
      "COLRMODE DIRECT; PATTABLE 1 2147483647 2147483647 255 1;",
      "PATTABLE 1 -2 -2 255 1;",
      "PATTABLE 1 100000 100000 255 1 2 3;",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Decoded d;
    dectest::DecodeClear(text, &d);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.error, 2021);
    EXPECT_TRUE(d.Of(CGM_E_PATTABLE).empty());
  }
  // nx or ny of 0 is an empty table.
  Decoded d;
  dectest::DecodeClear("PATTABLE 1 0 5 255;", &d);
  ASSERT_EQ(d.result, 0) << d.error;
  // Here 0x5 is nx 0 by ny 5, not a hexadecimal number. The precision still follows from the
  // largest value, 255, and no data bytes come after "0:".
  EXPECT_EQ(d.Of(CGM_E_PATTABLE), std::vector<std::string>{"m0 1 0x5 p8 0:"});
}

}  // namespace
