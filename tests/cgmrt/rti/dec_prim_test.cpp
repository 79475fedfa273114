// Graphical primitive decoders in both encodings.
#include <gtest/gtest.h>

#include "tests/cgmrt/rti/dec_trace.h"
#include "tests/cgmrt/rti/rti_test_util.h"

namespace {

using dectest::Cat;
using dectest::Decoded;
using rtitest::Bin;
using rtitest::Bytes;

class Prim : public rtitest::ReaderTest {};

// Clear-text elements and the line each delivers.
TEST_F(Prim, ClearTextPrimitivesDeliverTheirRecords) {
  // Each line is the element's keyword followed by the text DescribeRecord builds for its record.
  // Keywords arrive as numbers: NOTFINAL 0 and FINAL 1; PIE close0 and CHORD close1; INVIS 0, VIS
  // 1, CLOSEINVIS 2 and CLOSEVIS 3 after the slash of a vertex. An empty point list leaves its
  // separating blank behind, hence the trailing blank of "POLYGON 0 inc0 ".
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"LINE 1 2 3 4;", "LINE 2 inc0 (1,2) (3,4)"},
      {"LINE (1,2) (3,4);", "LINE 2 inc0 (1,2) (3,4)"},
      {"line (1, 2), (3, 4) /", "LINE 2 inc0 (1,2) (3,4)"},
      {"INCRLINE 1 2 -3 4;", "INCRLINE 2 inc1 (1,2) (-3,4)"},
      {"DISJTLINE 0 0 1 1;", "DISJTLINE 2 inc0 (0,0) (1,1)"},
      {"MARKER 5 6;", "MARKER 1 inc0 (5,6)"},
      {"INCRPOLYGON 1 1 2 2 3 3;", "INCRPOLYGON 3 inc1 (1,1) (2,2) (3,3)"},
      {"POLYGON ;", "POLYGON 0 inc0 "},
      {"TEXT 10 20 FINAL 'it''s';", "TEXT (10,20) 1 'it's'"},
      {"TEXT (10,20), notfinal, \"a\";", "TEXT (10,20) 0 'a'"},
      {"RESTRTEXT 100 50 10 20 final 'r';", "RESTRTEXT 100 50 (10,20) 1 'r'"},
      {"APNDTEXT NOTFINAL, 'x';", "APNDTEXT 0 'x'"},
      {"ELLIPSE 0 0 10 0 0 5;", "ELLIPSE (0,0) (10,0) (0,5)"},
      {"ARC3PT 0 0 1 1 2 0;", "ARC3PT (0,0) (1,1) (2,0)"},
      {"ARC3PTCLOSE 0 0 1 1 2 0 PIE;", "ARC3PTCLOSE (0,0) (1,1) (2,0) close0"},
      {"ELLIPARC 0 0 10 0 0 5 1 0 0 1;", "ELLIPARC (0,0) (10,0) (0,5) (1,0) (0,1)"},
      {"ELLIPARCCLOSE 0 0 10 0 0 5 1 0 0 1 CHORD;",
       "ELLIPARCCLOSE (0,0) (10,0) (0,5) (1,0) (0,1) close1"},
      {"ARCCTR 5 5 1 0 0 1 7;", "ARCCTR (5,5) (1,0) (0,1) r7"},
      {"ARCCTRCLOSE 5 5 1 0 0 1 7 CHORD;", "ARCCTRCLOSE (5,5) (1,0) (0,1) r7 close1"},
      {"CIRCLE (5,5) 3;", "CIRCLE (5,5) r3"},
      {"POLYGONSET 0 0 VIS 1 0 INVIS 1 1 CLOSEVIS;", "POLYGONSET 3 inc0 (0,0)/1 (1,0)/0 (1,1)/3"},
      {"INCRPOLYGONSET 0 0 closeinvis;", "INCRPOLYGONSET 1 inc1 (0,0)/2"},
      {"GDP 7 1 2 3 4 'data';", "GDP 7 2 (1,2) (3,4) 'data'"},
      {"GDP 7 '';", "GDP 7 0  ''"},
      {"POLYBEZIER 2 0 0 1 1 2 2 3 3;", "POLYBEZIER 2 4 (0,0) (1,1) (2,2) (3,3)"},
      {"SYMBOL 4 (1,1);", "SYMBOL 4 1 inc0 (1,1)"},
      {"INCRSYMBOL 4 1 1 2 2;", "INCRSYMBOL 4 2 inc1 (1,1) (2,2)"},
      {"VDCTYPE REAL; LINE 1.5 2 3e1 -.5;", "LINE 2 inc0 (1.5,2) (30,-0.5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded d;
    dectest::DecodeClear(c.text, &d);
    ASSERT_EQ(d.result, 0) << d.error;
    // DecodeClear wraps the text in BEGMF and ENDMF, so one delivered element makes three lines.
    ASSERT_GE(d.trace.lines.size(), 3u);
    // The element under test is the last one before ENDMF. Counting from the end also suits the
    // row that sets VDCTYPE first, where the same callback prints reals: 3e1 comes out as 30.
    EXPECT_EQ(d.trace.lines[d.trace.lines.size() - 2], c.line);
  }
}

// A parameter that cannot be read or a missing terminator fails the element
// with nothing delivered.
TEST_F(Prim, ClearTextErrorsDeliverNothing) {
  // The rows fail at different places: a point with no y, a second keyword where the terminator
  // belongs, unknown words for the close type, the final flag and the edge flag, a missing radius,
  // a missing data record and a missing symbol index.
  const char* cases[] = {
      "LINE 1 2 3;",
      "LINE 1 2 3 4 MARKER 1 1;",
      "ARCCTRCLOSE 5 5 1 0 0 1 7 BOGUS;",
      "TEXT 1 2 MAYBE 'x';",
      "CIRCLE 1 2;",
      "POLYGONSET 0 0 SOMETIMES;",
      "GDP 7 1 2 3 4;",
      "SYMBOL (1,1);",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Decoded d;
    dectest::DecodeClear(text, &d);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.error, 2021);
    // The one line is BEGMF, delivered before the bad element; reading never gets to ENDMF.
    EXPECT_EQ(d.trace.lines.size(), 1u);
  }
}

// Parameters are 16-bit words in the order of the record. The POLYGONSET words 0 0 1 1 0 3 are two
// vertices of x, y and edge flag, and the GDP words 7 1 8 9 are identifier, point count and one
// point, with the data string behind them. SYMBOL has its index alone and so delivers no points.
TEST_F(Prim, BinaryPrimitivesDeliverTheirRecords) {
  Decoded d;
  dectest::DecodeBinary(
      Bin::Begin()
          .Code(CGM_E_LINE, Bin::I16({1, 2, 3, 4}))
          .Code(CGM_E_INCRLINE, Bin::I16({-1, 2}))
          .Code(CGM_E_TEXT, Cat({Bin::I16({10, 20, 1}), Bin::Str("abc")}))
          .Code(CGM_E_RESTRTEXT, Cat({Bin::I16({100, 50, 10, 20, 0}), Bin::Str("")}))
          .Code(CGM_E_APNDTEXT, Cat({Bin::I16({1}), Bin::Str("z")}))
          .Code(CGM_E_ARCCTRCLOSE, Bin::I16({5, 5, 1, 0, 0, 1, 7, 1}))
          .Code(CGM_E_POLYGONSET, Bin::I16({0, 0, 1, 1, 0, 3}))
          .Code(CGM_E_GDP, Cat({Bin::I16({7, 1, 8, 9}), Bin::Str("raw")}))
          .Code(CGM_E_POLYBEZIER, Bin::I16({1, 0, 0, 1, 1}))
          .Code(CGM_E_SYMBOL, Bin::I16({3}))
          .End(),
      &d);
  ASSERT_EQ(d.result, 0) << d.error;
  // Comparing the whole trace also catches an element that is delivered twice, out of order or not
  // at all.
  EXPECT_EQ(d.trace.lines, (std::vector<std::string>{
                               "BEGMF 't'",
                               "LINE 2 inc0 (1,2) (3,4)",
                               "INCRLINE 1 inc1 (-1,2)",
                               "TEXT (10,20) 1 'abc'",
                               "RESTRTEXT 100 50 (10,20) 0 ''",
                               "APNDTEXT 1 'z'",
                               "ARCCTRCLOSE (5,5) (1,0) (0,1) r7 close1",
                               "POLYGONSET 2 inc0 (0,0)/1 (1,0)/3",
                               "GDP 7 1 (8,9) 'raw'",
                               "POLYBEZIER 1 2 (0,0) (1,1)",
                               "SYMBOL 3 0 inc0 ",
                               "ENDMF",
                           }));
}

// Point lists are bounded by the scratch area: 14335 points are delivered,
// 14336 refused; the same for 9556 and 9557 polygon-set vertices.
TEST_F(Prim, BinaryListsStopAtTheirCapacity) {
  // An item is a point of two words or a vertex of three. At two bytes a word, 14335 points take
  // 57340 bytes and 9556 vertices 57336, so each list needs two partitions.
  struct Case {
    int code, items, itemWords, result;
  } cases[] = {
      {CGM_E_LINE, 14335, 2, 0},
      {CGM_E_LINE, 14336, 2, 1},
      {CGM_E_POLYGONSET, 9556, 3, 0},
      {CGM_E_POLYGONSET, 9557, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items);
    Bytes params(static_cast<size_t>(c.items) * c.itemWords * 2, 0);
    // Split into partitions of at most 32766 bytes.
    std::vector<Bytes> parts;
    // 32766 is even, so no 16-bit word is cut in two, but it is not a multiple of 4: in a LINE the
    // boundary falls between the x and the y of a point, which the reader has to join again.
    for (size_t at = 0; at < params.size(); at += 32766)
      parts.emplace_back(params.begin() + at, params.begin() + std::min(params.size(), at + 32766));
    const CGMW_ElementEntry& e = CGMW_ElementTable[c.code];
    Decoded d;
    dectest::DecodeBinary(Bin::Begin().Parts(e.elementClass, e.id, parts).End(), &d);
    EXPECT_EQ(d.result, c.result);
    if (c.result) {
      EXPECT_EQ(d.error, 2017);
      // A list past the capacity is not delivered in shortened form either.
      EXPECT_TRUE(d.Of(c.code).empty());
    } else {
      ASSERT_EQ(d.Of(c.code).size(), 1u);
      // The blank is part of the comparison, so that a longer number beginning with the same
      // digits does not pass.
      EXPECT_EQ(d.Of(c.code)[0].substr(0, std::to_string(c.items).size() + 1),
                std::to_string(c.items) + " ");
    }
  }
}

// A clear-text list much longer than the parse window is read whole, the
// window being refilled between points.
TEST_F(Prim, ClearTextPointListLongerThanTheWindow) {
  // Every point takes 16 characters, which makes 192,000 for the list, while 12000 points stay
  // below the capacity of 14335. The x values run from 10000 to 21999, so the last point can be
  // told from the others.
  std::string text = "LINE";
  for (int i = 0; i < 12000; i++) text += " (" + std::to_string(10000 + i) + ", -12345)";
  text += ";\nMARKER 1 1;";
  Decoded d;
  dectest::DecodeClear(text, &d);
  ASSERT_EQ(d.result, 0) << d.error;
  auto lines = d.Of(CGM_E_LINE);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 11), "12000 inc0 ");
  EXPECT_NE(lines[0].find("(21999,-12345)"), std::string::npos);
  // The MARKER shows that reading goes on in the right place after the list's terminator.
  EXPECT_EQ(d.Of(CGM_E_MARKER).size(), 1u);
}

// GDP point counts come from the file: a negative one is refused before
// anything is read; a count larger than the points present fails; no points
// and no data give an empty record.
TEST_F(Prim, BinaryGdpCountsAreChecked) {
  // The words are the identifier, the count and the coordinates. A count of 3 with two points
  // present runs out of parameters and gives 2015, not the 2017 of a bad count. Where the run
  // fails, line is null and must not be turned into a string, so it is used in the success branch
  // alone. The two blanks in "7 0  ''" enclose the empty point list.
  struct Case {
    Bytes params;
    int result, error;
    const char* line;
  } cases[] = {
      {Bin::I16({7, -1, 1, 2}), 1, 2017, nullptr},
      {Bin::I16({7, -32768}), 1, 2017, nullptr},
      {Bin::I16({7, 3, 1, 2, 3, 4}), 1, 2015, nullptr},
      {Bin::I16({7, 0}), 0, 0, "7 0  ''"},
      {Cat({Bin::I16({7, 0}), Bin::Str("")}), 0, 0, "7 0  ''"},
  };
  for (const auto& c : cases) {
    Decoded d;
    dectest::DecodeBinary(Bin::Begin().Code(CGM_E_GDP, c.params).End(), &d);
    EXPECT_EQ(d.result, c.result);
    if (c.result) {
      EXPECT_EQ(d.error, c.error);
      EXPECT_TRUE(d.Of(CGM_E_GDP).empty());
    } else {
      EXPECT_EQ(d.Of(CGM_E_GDP), std::vector<std::string>{c.line});
    }
  }
}

// A long-form string with the continuation bit set is refused.
TEST_F(Prim, BinaryContinuedTextIsRefused) {
  // 255 announces the long form. In the word 0x8002 that follows, the top bit says that another
  // part comes and the low 15 bits give this part's length, 2.
  Bytes params = Cat({Bin::I16({1, 2, 1}), Bytes{255, 0x80, 0x02, 'a', 'b'}});
  Decoded d;
  dectest::DecodeBinary(Bin::Begin().Code(CGM_E_TEXT, params).End(), &d);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.error, 2015);
  EXPECT_TRUE(d.Of(CGM_E_TEXT).empty());
}

// The frame around the decoders: a failing callback fails the run with
// 2013; a stop request ends it with 2026 after the element, so that the next
// run goes on behind it.
TEST_F(Prim, CallbackResultsFailOrStopTheRun) {
  Bytes file = Bin::Begin()
                   .Code(CGM_E_LINE, Bin::I16({1, 2, 3, 4}))
                   .Code(CGM_E_CIRCLE, Bin::I16({0, 0, 5}))
                   .End();
  Decoded failed;
  // Record returns this entry in place of its usual 1, and 0 counts as failure. The CIRCLE behind
  // the LINE is then never delivered.
  failed.trace.results[CGM_E_LINE] = 0;
  dectest::DecodeBinary(file, &failed);
  EXPECT_EQ(failed.result, 1);
  EXPECT_EQ(failed.error, 2013);
  EXPECT_TRUE(failed.Of(CGM_E_CIRCLE).empty());

  rtitest::TempFile f(file);
  dectest::RecordTrace t;
  // -2 is the answer that asks for a stop.
  t.results[CGM_E_LINE] = -2;
  int flag;
  // The file is opened here and not through TraceFile, which closes it after a run that ends with
  // 2026; the second run needs the same open file.
  t.file = RTI_OpenCgmFile(f.path(), &t.encoding, &flag);
  ASSERT_GE(t.file, 0);
  dectest::RegisterTrace(t.file);
  EXPECT_EQ(RTI_Interpret(t.file, 0, &t), 1);
  EXPECT_EQ(RTI_GetLastError(), 2026);
  // Record adds the line before it returns its answer, so the element that asked for the stop is
  // in the trace.
  EXPECT_EQ(t.lines.back(), "LINE 2 inc0 (1,2) (3,4)");
  EXPECT_EQ(RTI_Interpret(t.file, 0, &t), 0);
  // The second run adds CIRCLE and ENDMF to the same trace, which puts CIRCLE next to last.
  EXPECT_EQ(t.lines[t.lines.size() - 2], "CIRCLE (0,0) r5");
}

}  // namespace
