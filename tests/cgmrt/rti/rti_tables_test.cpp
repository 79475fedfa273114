// The shared element and keyword tables and the reader's lookups in them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cgmrt/rti/rti_decoders.h"
#include "cgmrt/rti/rti_private.h"
#include "tests/cgmrt/rti/rti_test_util.h"

using namespace rtitest;

TEST(Tables, EntriesAreConsistent) {
  const CGMW_ElementEntry* elements = nullptr;
  const CGMW_KeywordEntry* keywords = nullptr;
  EXPECT_EQ(CGMW_GetTables(&elements, &keywords), 0);
  EXPECT_EQ(elements, CGMW_ElementTable);
  EXPECT_EQ(keywords, CGMW_KeywordTable);
  for (int i = 0; i < CGMW_ELEMENT_COUNT; i++)
    EXPECT_EQ(static_cast<int>(strlen(elements[i].keyword)), elements[i].length) << i;
  for (int i = 0; i < CGMW_KEYWORD_COUNT; i++)
    EXPECT_EQ(static_cast<int>(strlen(keywords[i].keyword)), keywords[i].length) << i;
  EXPECT_STREQ(elements[CGM_E_BEGPIC].keyword, "BEGPIC");
  EXPECT_STREQ(elements[188].keyword, "OBSAPSATTR");
  EXPECT_STREQ(keywords[66].keyword, "180");
  EXPECT_STREQ(keywords[CGMW_SetInteriorStyle[2]].keyword, "PAT");
  EXPECT_STREQ(keywords[CGMW_SetHorizontalAlignment[1]].keyword, "LEFT");
  EXPECT_STREQ(keywords[CGMW_SetHorizontalAlignment[3]].keyword, "RIGHT");
}

// The decoders that call back through one signature of their own, without
// asking the table for the shape, decode only codes listed with that shape.
TEST(Tables, DecodersCallingBackByOneSignatureServeOnlyItsCodes) {
  struct Case {
    RTIP_Decoder decoder;
    RTI_CallbackShape shape;
  } fixed[] = {{RTIP_DecodeNoParameters, RTI_SHAPE_NONE},
               {RTIP_DecodeString, RTI_SHAPE_RECORD},
               {RTIP_DecodeRectangle, RTI_SHAPE_RECORD}};
  for (const auto& f : fixed) {
    int served = 0;
    for (int code = 0; code < CGMW_CALLBACK_CODES; code++) {
      if (RTIP_DecoderFor(code) != f.decoder) continue;
      served++;
      EXPECT_EQ(RTI_CallbackShapeOf(code), f.shape) << code;
    }
    EXPECT_GT(served, 0) << f.shape;
  }
}

TEST(Tables, LookupsFollowCodeOrderAndMapOldCodings) {
  struct Case {
    int cls, id, code;
  } binary[] = {{7, 3, CGM_E_APSATTR},  {1, 25, CGM_E_SYMBOLLIBLIST}, {5, 52, CGM_E_SYMBOLLIBINDEX},
                {4, 0, CGM_E_INCRLINE}, {0, 0, CGM_E_NOOP},           {1, 0, CGM_E_ENDMFDEFAULTS},
                {9, 1, CGM_E_APSATTR},  {0, 2, CGM_E_ENDMF},          {15, 127, -1}};
  for (const auto& c : binary)
    EXPECT_EQ(RTIP_LookupBinary(c.cls, c.id), c.code) << c.cls << "/" << c.id;
  struct Name {
    const char* name;
    int code;
  } names[] = {{"SYMBOLINDEX", CGM_E_SYMBOLLIBINDEX},
               {"SYMBOLLIST", CGM_E_SYMBOLLIBLIST},
               {"OBSAPSATTR", -1},
               {"DRAWINGPLUS", CGM_E_DRAWINGPLUS},
               {"LINE", CGM_E_LINE}};
  for (const auto& n : names) EXPECT_EQ(RTIP_LookupName(n.name, strlen(n.name)), n.code) << n.name;
  // Every keyword finds the first code that spells it (old codings mapped);
  // a name one character longer finds none.
  for (int code = 0; code < CGMW_CALLBACK_CODES; ++code) {
    const CGMW_ElementEntry& e = CGMW_ElementTable[code];
    const std::string keyword(e.keyword, e.length);
    int first = 0;
    while (std::string(CGMW_ElementTable[first].keyword, CGMW_ElementTable[first].length) != keyword)
      ++first;
    const int expected = first == CGM_E_SYMBOLLIST    ? CGM_E_SYMBOLLIBLIST
                         : first == CGM_E_SYMBOLINDEX ? CGM_E_SYMBOLLIBINDEX
                                                      : first;
    EXPECT_EQ(RTIP_LookupName(keyword.data(), e.length), expected) << keyword;
    EXPECT_EQ(RTIP_LookupName((keyword + "#").data(), e.length + 1), -1) << keyword;
    EXPECT_EQ(RTIP_LookupName((keyword + '\0').data(), e.length + 1), -1) << keyword;
    // Scanned from text in lower case with an underscore in it, the keyword
    // finds the same code, and the scan ends where the name does.
    std::string written = " ";
    for (char c : keyword) {
      written += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (written.size() == 2) written += '_';
    }
    written += " 1;";
    RTIP_Scan scan{reinterpret_cast<const unsigned char*>(written.data()), 0,
                   static_cast<int64_t>(written.size()), 0};
    int scanned = -1;
    EXPECT_EQ(RTIP_ScanKeyword(&scan, &scanned), 0) << written;
    EXPECT_EQ(scanned, expected) << written;
    EXPECT_EQ(scan.pos, static_cast<int64_t>(written.size()) - 3) << written;
  }
  int position = -1;
  EXPECT_EQ(RTIP_MatchKeyword("HATCH", 5, CGMW_SetInteriorStyle,
                              CGMW_SetSize(CGMW_SetInteriorStyle), &position),
            1);
  EXPECT_EQ(position, 3);
}

class TableReader : public ReaderTest {};

TEST_F(TableReader, OldCodingsReachTheCallbacksOfTheirCurrentCodes) {
  int result, error;
  // The clear-text keyword line_width is LINEWIDTH; OBSAPSATTR has no
  // clear-text form.
  Trace t = RunData("BEGMF 'x'; symbol_index 3; ENDMF;", &result, &error);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(t.lines[1], "SYMBOLLIBINDEX 3");
  RunData("BEGMF 'x'; OBSAPSATTR 'a' 1;", &result, &error);
  EXPECT_EQ(error, 2012);
  Bytes data = Bin::Begin().E(5, 52, Bin::I16({4})).End();
  t = RunData(std::string(data.begin(), data.end()), &result, &error);
  EXPECT_EQ(t.lines[1], "SYMBOLLIBINDEX 4");
}

// An element header is read the same whether the window holds a whole
// element's text after it (the usual path) or the file ends soon after (the
// general scan): names at the 8, 16 and 24 character steps of the fold, in
// lower case, with dropped characters, next to comments, parentheses and
// bytes above 0x7F, known and unknown.
TEST_F(TableReader, HeadersReadAlikeWhateverTheTextAfterThem) {
  struct Case {
    std::string element;
    const char* line;  // the element's trace line, or null
    int error;
  } cases[] = {
      {"BEGPICBODY;", "BEGPICBODY", 0},
      {"begpicbody;", "BEGPICBODY", 0},
      {"Beg_Pic$Body;", "BEGPICBODY", 0},
      {"BEGPICBODY$;", "BEGPICBODY", 0},
      {"BEGPICBODY_ ;", "BEGPICBODY", 0},
      {"ENDFIGURE(;", "ENDFIGURE", 0},
      {"ENDPIC%note%;", "ENDPIC", 0},
      {"%note% ENDPIC;", "ENDPIC", 0},
      {"\t(ENDPIC);", "ENDPIC", 0},
      {"RECT(1,2)(3,4);", "RECT (1,2) (3,4)", 0},
      {"EDGETYPEINITOFFSET 1;", nullptr, 0},
      {"edgetypeinit_offset 1;", nullptr, 0},
      {"ENDPIC\xe9;", nullptr, 2021},
      {"\xe9NDPIC;", nullptr, 2012},
      {"ENDPICBODY;", nullptr, 2012},
      {"R3CT;", nullptr, 2012},
      {"$_;", nullptr, 2012},
      {"ABCDEFGHIJKLMNOPQRSTUVWX;", nullptr, 2012},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY;", nullptr, 2012},
      {"ABCDEFGHIJKLMNOPQRSTUVW$XY;", nullptr, 2012},
      {std::string(300, 'Z') + ";", nullptr, 2012},
      {std::string("BEGPIC\0;", 8), nullptr, 2021},
  };
  const std::string head = "BEGMF 'x';\n";
  const std::string padding = "\n%" + std::string(40000, 'x') + "%\n";
  for (const Case& c : cases) {
    const std::string body = head + c.element + "\nENDMF;\n";
    int result, error;
    const Trace near = RunData(body, &result, &error);
    const int64_t nearStop = RTI_GetStopOffset();
    EXPECT_EQ(result != 0 ? error : 0, c.error) << c.element;
    ASSERT_GE(near.lines.size(), 1u) << c.element;
    if (c.line) {
      ASSERT_EQ(near.lines.size(), c.error ? 2u : 3u) << c.element;
      EXPECT_EQ(near.lines[1], c.line) << c.element;
    } else {
      EXPECT_EQ(near.lines.size(), c.error ? 1u : 2u) << c.element;
    }
    // A failed element stops at its start, the line end before it.
    EXPECT_EQ(nearStop, c.error ? static_cast<int64_t>(head.size()) - 1 : -1) << c.element;
    int paddedResult, paddedError;
    const Trace padded = RunData(body + padding, &paddedResult, &paddedError);
    EXPECT_EQ(paddedResult, result) << c.element;
    EXPECT_EQ(result != 0 ? paddedError : 0, result != 0 ? error : 0) << c.element;
    EXPECT_EQ(RTI_GetStopOffset(), nearStop) << c.element;
    EXPECT_EQ(padded.lines, near.lines) << c.element;
  }
}

// A header spelled byte for byte as one read before is the same element;
// one that starts alike but differs in any byte, or goes on past the first
// spelling's end, is read afresh: after each first spelling, read twice,
// the second reads as it does where the file ends soon after it.
TEST_F(TableReader, HeadersSpelledAsBeforeReadAlike) {
  const std::string firsts[] = {"ENDPIC;", "BEGPICBODY;", "BEGPICBODY ;", "RECT(1,2)(3,4);"};
  const std::string seconds[] = {
      "ENDPIC;",    "ENDPIC$;",     "ENDPIC_ ;",       "ENDPICBODY;", "ENDPIC\xe9;",
      "ENDPI;",     "endpic;",      "ENDPIC(;",        "BEGPICBODY;", "BEGPICBODYX;",
      "BEGPICBOD;", "BEGPICBODY$;", "RECT(5,6)(7,8);", "RECTX;",      std::string("RECT\0;", 6),
  };
  const std::string head = "BEGMF 'x';\n";
  const std::string padding = "\n%" + std::string(40000, 'x') + "%\n";
  for (const std::string& first : firsts)
    for (const std::string& second : seconds) {
      const std::string body = head + first + "\n" + first + "\n" + second + "\nENDMF;\n";
      int result, error, paddedResult, paddedError;
      const Trace near = RunData(body, &result, &error);
      const int64_t nearStop = RTI_GetStopOffset();
      const Trace padded = RunData(body + padding, &paddedResult, &paddedError);
      EXPECT_EQ(paddedResult, result) << first << second;
      EXPECT_EQ(result != 0 ? paddedError : 0, result != 0 ? error : 0) << first << second;
      EXPECT_EQ(RTI_GetStopOffset(), nearStop) << first << second;
      EXPECT_EQ(padded.lines, near.lines) << first << second;
    }
}
