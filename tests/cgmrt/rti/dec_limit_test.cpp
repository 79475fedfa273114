// Elements that are whole but go past one of the reader's limits: reading
// stops there, as for damage, and the reader tells which element and which
// limit; damaged elements of the same kinds tell nothing of the kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cgmrt/rti/dec_trace.h"
#include "tests/cgmrt/rti/rti_test_util.h"

namespace {

using dectest::Decoded;
using rtitest::Bin;
using rtitest::Bytes;

class Limit : public rtitest::ReaderTest {};

// One element whose parameters are split into partitions of at most 32766
// bytes, in a file of its own.
Bytes FileOf(int code, const Bytes& params) {
  std::vector<Bytes> parts;
  for (size_t at = 0; at < params.size(); at += 32766)
    parts.emplace_back(params.begin() + at, params.begin() + std::min(params.size(), at + 32766));
  if (parts.empty()) parts.emplace_back();
  const CGMW_ElementEntry& e = CGMW_ElementTable[code];
  return Bin::Begin().Parts(e.elementClass, e.id, parts).End();
}

// count points of two 16-bit coordinates each.
Bytes Points(int count) {
  Bytes b;
  for (int i = 0; i < count; ++i) Bin::Put16(b, i % 1000), Bin::Put16(b, i % 7);
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A string of `length` bytes in partial strings of at most 32767 bytes.
Bytes ContinuedString(int length) {
  Bytes b{255};
  while (true) {
    const int part = std::min(length, 32767);
    length -= part;
    Bin::Put16(b, (length > 0 ? 0x8000 : 0) | part);
    b.insert(b.end(), static_cast<size_t>(part), 'a');
    if (length == 0) return b;
  }
}

// Clear-text points "x y" count times, one per line.
std::string TextPoints(int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += " " + std::to_string(i % 1000) + " " + std::to_string(i % 7) + "\n";
  return out;
}

// Reads a binary file, or else a clear-text body; reading must stop.
void ExpectStop(const Bytes& binary, const std::string& text, Decoded* d) {
  if (text.empty())
    dectest::DecodeBinary(binary, d);
  else
    dectest::DecodeClear(text, d);
  EXPECT_EQ(d->result, 1);
  EXPECT_GE(RTI_GetStopOffset(), 0);
}

TEST_F(Limit, AWholeElementPastALimitSaysWhichAndHowFar) {
  const Bytes colours(20000 * 3, 7);
  const Bytes vertices = [] {
    Bytes b;
    for (int i = 0; i < 9600; ++i) Bin::Put16(b, i % 100), Bin::Put16(b, 1), Bin::Put16(b, 1);
    return b;
  }();
  std::string textColours;
  for (int i = 0; i < 20000; ++i) textColours += " 1 2 3\n";
  Bytes asf, fonts, elements = Bin::I16({60000});
  for (int i = 0; i < 300; ++i) Bin::Put16(asf, i % 18), Bin::Put16(asf, 1);
  for (int i = 0; i < 600; ++i) {
    const Bytes name = Bin::Str("font" + std::to_string(i));
    fonts.insert(fonts.end(), name.begin(), name.end());
  }
  for (int i = 0; i < 60000; ++i) Bin::Put16(elements, 4), Bin::Put16(elements, 1);
  std::string textCharSets;
  for (int i = 0; i < 300; ++i) textCharSets += " STD94 'B'\n";
  std::string textVertices;
  for (int i = 0; i < 9600; ++i) textVertices += " 1 2 VIS\n";
  struct Case {
    const char* what;
    Bytes binary;      // a binary file, or
    std::string text;  // a clear-text body
    int error;
    const char* reason;
  } cases[] = {
      {"binary LINE", FileOf(CGM_E_LINE, Points(20000)), "", 2017,
       "a LINE of 20,000 points is past this reader's limit of 14,335"},
      {"binary LINE, one point over", FileOf(CGM_E_LINE, Points(14336)), "", 2017,
       "a LINE of 14,336 points is past this reader's limit of 14,335"},
      {"binary INCRLINE", FileOf(CGM_E_INCRLINE, Points(30000)), "", 2017,
       "an INCRLINE of 30,000 points is past this reader's limit of 14,335"},
      {"binary POLYBEZIER", FileOf(CGM_E_POLYBEZIER, Concat({Bin::I16({1}), Points(14400)})), "",
       2017, "a POLYBEZIER of 14,400 points is past this reader's limit of 14,335"},
      {"binary POLYGONSET", FileOf(CGM_E_POLYGONSET, vertices), "", 2017,
       "a POLYGONSET of 9,600 vertices is past this reader's limit of 9,556"},
      {"binary GDP, its count as it stands", FileOf(CGM_E_GDP, Bin::I16({7, 15000})), "", 2017,
       "a GDP of 15,000 points is past this reader's limit of 14,335"},
      {"binary COLRTABLE", FileOf(CGM_E_COLRTABLE, Concat({Bytes{0}, colours})), "", 2017,
       "a COLRTABLE of 20,000 colours is past this reader's limit of 19,113"},
      {"binary TEXT", FileOf(CGM_E_TEXT, Concat({Bin::I16({1, 2, 1}), ContinuedString(40000)})), "",
       2015, "a TEXT string of 40,000 bytes is past this reader's limit of 32,767"},
      {"binary short continued TEXT",
       FileOf(CGM_E_TEXT,
              Concat({Bin::I16({1, 2, 1}), Bytes{255, 0x80, 3, 'a', 'b', 'c', 0, 2, 'd', 'e'}})),
       "", 2015, "a TEXT string of 2 parts is past this reader's limit of 1"},
      {"binary ASF", FileOf(CGM_E_ASF, asf), "", 2017,
       "an ASF of 300 pairs is past this reader's limit of 255"},
      {"binary FONTLIST", FileOf(CGM_E_FONTLIST, fonts), "", 2017,
       "a FONTLIST of 600 names is past this reader's limit of 512"},
      {"binary MFELEMLIST", FileOf(CGM_E_MFELEMLIST, elements), "", 2017,
       "an MFELEMLIST of 60,000 elements is past this reader's limit of 57,343"},
      {"clear-text CHARSETLIST",
       {},
       "CHARSETLIST\n" + textCharSets + ";",
       2017,
       "a CHARSETLIST of 300 entries is past this reader's limit of 255"},
      {"clear-text LINE",
       {},
       "LINE\n" + TextPoints(20000) + ";",
       2017,
       "a LINE of 20,000 points is past this reader's limit of 14,335"},
      {"clear-text POLYGONSET",
       {},
       "POLYGONSET\n" + textVertices + ";",
       2017,
       "a POLYGONSET of 9,600 vertices is past this reader's limit of 9,556"},
      {"clear-text GDP",
       {},
       "GDP 7\n" + TextPoints(15000) + " 'data';",
       2017,
       "a GDP of 15,000 points is past this reader's limit of 14,335"},
      {"clear-text COLRTABLE",
       {},
       "COLRTABLE 0\n" + textColours + ";",
       2017,
       "a COLRTABLE of 20,000 colours is past this reader's limit of 19,113"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d;
    ExpectStop(c.binary, c.text, &d);
    EXPECT_EQ(d.error, c.error);
    EXPECT_STREQ(RTI_GetStopReason(), c.reason);
  }
}

// The same kinds of elements cut short, or long lists that do not end as
// their element must: reading stops as for any damage, with no limit told.
TEST_F(Limit, ADamagedLongElementTellsNoLimit) {
  Bytes cut = FileOf(CGM_E_LINE, Points(20000));
  cut.resize(cut.size() - 1000);
  Bytes stringCut = FileOf(CGM_E_TEXT, Concat({Bin::I16({1, 2, 1}), ContinuedString(40000)}));
  stringCut.resize(stringCut.size() - 100);
  struct Case {
    const char* what;
    Bytes binary;
    std::string text;
  } cases[] = {
      {"binary LINE cut short", cut, ""},
      {"binary TEXT cut inside its string", stringCut, ""},
      {"clear-text LINE without its terminator", {}, "LINE\n" + TextPoints(20000) + " x"},
      {"clear-text GDP without its data record", {}, "GDP 7\n" + TextPoints(15000) + ";"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d;
    ExpectStop(c.binary, c.text, &d);
    EXPECT_NE(d.error, 2017);
    EXPECT_STREQ(RTI_GetStopReason(), "");
  }
  // A file read whole afterwards keeps no reason of an earlier one.
  Decoded bad, good;
  dectest::DecodeBinary(FileOf(CGM_E_LINE, Points(20000)), &bad);
  ASSERT_STRNE(RTI_GetStopReason(), "");
  dectest::DecodeBinary(FileOf(CGM_E_LINE, Points(20)), &good);
  EXPECT_EQ(good.result, 0);
  EXPECT_STREQ(RTI_GetStopReason(), "");
}

// A GDP's data record follows its points in the scratch area; when the
// points leave too little room it is delivered from a block of its own. A
// binary count of exactly the capacity is read and then refused.
TEST_F(Limit, GdpDataRecordBeyondTheRoomLeftByItsPoints) {
  const std::string data(200, 'd');
  struct Case {
    const char* name;
    Bytes binary;
    std::string text;
    int result;
  } cases[] = {
      {"binary, last point that fits",
       FileOf(CGM_E_GDP, Concat({Bin::I16({7, 14335}), Points(14335), Bin::Str(data)})), "", 0},
      {"binary, count at the capacity",
       FileOf(CGM_E_GDP, Concat({Bin::I16({7, 14336}), Points(14336), Bin::Str(data)})), "", 1},
      {"clear text, last point that fits",
       {},
       "GDP 7\n" + TextPoints(14335) + " '" + data + "';",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    if (c.text.empty())
      dectest::DecodeBinary(c.binary, &d);
    else
      dectest::DecodeClear(c.text, &d);
    EXPECT_EQ(d.result, c.result);
    const auto gdp = d.Of(CGM_E_GDP);
    if (c.result) {
      EXPECT_EQ(d.error, 2017);
      EXPECT_TRUE(gdp.empty());
      continue;
    }
    ASSERT_EQ(gdp.size(), 1u);
    EXPECT_EQ(gdp[0].substr(0, 8), "7 14335 ");
    // The last point (14334 % 1000, 14334 % 7) and the whole data record.
    const std::string tail = "(334,5) '" + data + "'";
    ASSERT_GE(gdp[0].size(), tail.size());
    EXPECT_EQ(gdp[0].substr(gdp[0].size() - tail.size()), tail);
  }
}

}  // namespace
