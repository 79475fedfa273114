// Descriptor and control decoders in both encodings: what the callbacks
// receive and which decoding state each element changes.
#include <gtest/gtest.h>

#include "cgmrt/rti/rti_private.h"
#include "tests/cgmrt/rti/rti_test_util.h"

using namespace rtitest;

namespace {

// Runs small metafiles in both encodings through the reader and checks the lines its callbacks
// record, the result and error code of the run, and the precision and mode words in the file
// context. Most tests put elements between BEGMF and ENDMF, pass the file to Expect, and compare
// what Without leaves of the trace. Tests that look at decoding state call Walk themselves,
// because they need an action inside the run or a forced callback result. Elements are order
// dependent: a precision or mode element changes how the ones after it are read.
class Control : public ReaderTest {
 protected:
  // Runs data; fails the test unless the run ends as expected.
  Trace Expect(const std::string& data, int result = 0, int error = -1) {
    // RunData fills both values. The checks below are not fatal, so the trace is returned even
    // after a mismatch and the caller's line comparison still reports.
    int r, e;
    Trace t = RunData(data, &r, &e);
    EXPECT_EQ(r, result);
    EXPECT_EQ(e, error);
    return t;
  }
  Trace Expect(const Bytes& data, int result = 0, int error = -1) {
    // Building the string from iterators keeps zero bytes, which binary files are full of.
    return Expect(std::string(data.begin(), data.end()), result, error);
  }
};

// Drops the BEGMF and ENDMF lines and those that begin with first, keeping the order of the rest.
// Callers with nothing more to drop pass "~", which begins none of the expected lines; an empty
// string would match at position 0 of every line and drop them all.
std::vector<std::string> Without(std::vector<std::string> lines, const std::string& first) {
  std::vector<std::string> out;
  for (auto& l : lines)
    if (l.rfind("BEGMF '", 0) != 0 && l != "ENDMF" && l.rfind(first, 0) != 0) out.push_back(l);
  return out;
}

using Lines = std::vector<std::string>;

TEST_F(Control, ClearTextElementsDeliverTheirValues) {
  // Keywords match without regard to case or underscores, so vdc_type Real arrives as VDCTYPE 1,
  // and 16#A is a base 16 number, 10. An MFELEMLIST ends at the first unknown name: after NOSUCH,
  // POLYGON is not listed either. BACKCOLR is a direct colour even while FILLCOLR is still an
  // index.
  struct Case {
    const char* text;
    Lines expected;
  } cases[] = {
      {"MFVERSION 16#A;", {"MFVERSION 10"}},
      {"vdc_type Real;", {"VDCTYPE 1"}},
      {"INTEGERPREC -32768, 32767;", {"INTEGERPREC -32768 32767"}},
      {"REALPREC -511.0 511.0 7;", {"REALPREC -511 511 7"}},
      {"COLRVALUEEXT 0 0 0, 255 255 255;", {"COLRVALUEEXT 0 0 0 / 255 255 255"}},
      {"FONTLIST 'Helvetica', \"Times\" 'a''b';", {"FONTLIST Helvetica|Times|a'b"}},
      {"CHARSETLIST STD94 '4/2' std96, \"4/1\";", {"CHARSETLIST 0:4/2 1:4/1"}},
      {"CHARCODING extd8bit;", {"CHARCODING 3"}},
      {"SCALEMODE METRIC, 0.5;", {"SCALEMODE 1 0.5"}},
      {"COLRMODE DIRECT; BACKCOLR 1 2 3; LINECOLR 4, 5, 6;",
       {"COLRMODE 1", "BACKCOLR rgb 1 2 3", "LINECOLR rgb 4 5 6"}},
      {"BACKCOLR 1 2 3; FILLCOLR 9;", {"BACKCOLR rgb 1 2 3", "FILLCOLR i9"}},
      {"VDCEXT (0,0) (100, 200);", {"VDCEXT (0,0) (100,200)"}},
      {"VDCTYPE REAL; CLIPRECT 0.5 1 2E1 -3;", {"VDCTYPE 1", "CLIPRECT (0.5,1) (20,-3)"}},
      {"TRANSPARENCY off; CLIP on; EDGEVIS ON;", {"TRANSPARENCY 0", "CLIP 1", "EDGEVIS 1"}},
      {"MFELEMLIST 'DRAWINGPLUS LINE NOSUCH POLYGON';", {"MFELEMLIST DRAWINGPLUS LINE"}},
      {"MFELEMLIST \"Drawing_Plus version4 symbolindex\";",
       {"MFELEMLIST DRAWINGPLUS VERSION4 SYMBOLLIBINDEX"}},
      {"NOOP 1 2 'x;y' %;% ; MFVERSION 2;", {"NOOP 0", "MFVERSION 2"}},
      {"BEGPIC 'p'; BEGPICBODY; ENDPIC;", {"BEGPIC 'p'", "BEGPICBODY", "ENDPIC"}},
      {"BEGMFDEFAULTS; LINEWIDTHMODE SCALED; ENDMFDEFAULTS;",
       {"BEGMFDEFAULTS", "LINEWIDTHMODE 1", "ENDMFDEFAULTS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Trace t = Expect(std::string("BEGMF 'x';\n") + c.text + "\nENDMF;");
    EXPECT_EQ(Without(t.lines, "~"), c.expected);
  }
}

TEST_F(Control, ClearTextSyntaxErrorsFailTheElement) {
  for (const char* text : {"MFVERSION 1", "MFVERSION 1 2;", "MFVERSION;", "MFVERSION 17#1;",
                           "VDCTYPE FLOAT;", "COLRMODE DIRECT; LINECOLR 5;", "FONTLIST;",
                           "BEGPIC p;", "ENDPIC 3;", "MFVERSION'1';", "CHARSETLIST STD95 'x';"}) {
    SCOPED_TRACE(text);
    // An unterminated MFVERSION 1 runs into the ENDMF that follows, which is no valid parameter,
    // so it fails like the others.
    Trace t = Expect(std::string("BEGMF 'x'; ") + text + " ENDMF;", 1, 2021);
    // COLRMODE DIRECT is only the lead-in that makes a single LINECOLR value too few; it decodes
    // and leaves a line, which is dropped here. The failing element itself must leave none.
    EXPECT_EQ(Without(t.lines, "COLRMODE"), Lines{});
  }
}

TEST_F(Control, BinaryElementsDeliverTheirValues) {
  // Values depend on the element before: after INTEGERPREC 8 the single byte 0xFE is read as -2,
  // while the unsupported 12 leaves 16 bits in force and MFVERSION still reads 3. A fixed point
  // real is a whole part and a fraction over 65536, so 1, 0x8000 gives 1 + 32768/65536 = 1.5. The
  // element list is a count and then class and id pairs: 3, then (-1,1), (4,1) and (1,25).
  struct Case {
    Bytes elements;
    Lines expected;
  } cases[] = {
      {Bin().Code(CGM_E_INTEGERPREC, Bin::I16({12})).Code(CGM_E_MFVERSION, Bin::I16({3})).out,
       {"INTEGERPREC 12 0", "MFVERSION 3"}},
      {Bin().Code(CGM_E_INTEGERPREC, Bin::I16({8})).Code(CGM_E_MFVERSION, {0xFE}).out,
       {"INTEGERPREC 8 0", "MFVERSION -2"}},
      {Bin()
           .Code(CGM_E_REALPREC, Bin::I16({0, 9, 23}))
           .Code(CGM_E_SCALEMODE, {0, 1, 0x3F, 0xC0, 0, 0})
           .out,
       {"REALPREC 0 9 23", "SCALEMODE 1 1.5"}},
      // Scale factors are floating point even under a fixed real precision.
      {Bin().Code(CGM_E_SCALEMODE, {0, 1, 0x40, 0x20, 0, 0}).out, {"SCALEMODE 1 2.5"}},
      {Bin().Code(CGM_E_COLRPREC, Bin::I16({16})).Code(CGM_E_BACKCOLR, Bin::I16({1, 2, 3})).out,
       {"COLRPREC 16", "BACKCOLR rgb 1 2 3"}},
      {Bin().Code(CGM_E_COLRMODE, Bin::I16({1})).Code(CGM_E_LINECOLR, {1, 2, 3}).out,
       {"COLRMODE 1", "LINECOLR rgb 1 2 3"}},
      {Bin().Code(CGM_E_MAXCOLRINDEX, {200}).Code(CGM_E_FILLCOLR, {255}).out,
       {"MAXCOLRINDEX 200", "FILLCOLR i255"}},
      {Bin()
           .Code(CGM_E_VDCTYPE, Bin::I16({1}))
           .Code(CGM_E_VDCEXT, Bin::I16({1, 0x8000, 2, 0, 3, 0, 4, 0}))
           .out,
       {"VDCTYPE 1", "VDCEXT (1.5,2) (3,4)"}},
      {Bin()
           .Code(CGM_E_VDCINTEGERPREC, Bin::I16({32}))
           .Code(CGM_E_CLIPRECT, Bin::I16({0, 1, 0, 2, 0, 3, 0, 4}))
           .out,
       {"VDCINTEGERPREC 32 0", "CLIPRECT (1,2) (3,4)"}},
      {Bin().Code(CGM_E_MFELEMLIST, Bin::I16({3, -1, 1, 4, 1, 1, 25})).out,
       {"MFELEMLIST DRAWINGPLUS LINE SYMBOLLIBLIST"}},
      {Bin()
           .Code(CGM_E_FONTLIST,
                 [] {
                   Bytes b = Bin::Str("Arial");
                   // 300 characters do not fit a one-byte length, so this name needs the long
                   // string form, placed after a short one in the same list.
                   Bytes c = Bin::Str(std::string(300, 'z'));
                   b.insert(b.end(), c.begin(), c.end());
                   return b;
                 }())
           .out,
       {"FONTLIST Arial|" + std::string(300, 'z')}},
      {Bin()
           .Code(CGM_E_CHARSETLIST,
                 [] {
                   // Each character set entry is a 16-bit type followed by its designation string.
                   Bytes b = Bin::I16({4});
                   Bytes c = Bin::Str("I");
                   b.insert(b.end(), c.begin(), c.end());
                   return b;
                 }())
           .out,
       {"CHARSETLIST 4:I"}},
      {Bin().Code(CGM_E_CHARSETLIST).out, {"CHARSETLIST"}},
      {Bin().Code(CGM_E_BEGPIC).out, {"BEGPIC ''"}},
      {Bin().Parts(0, 0, {Bytes(3, 1), Bytes(40, 2)}).out, {"NOOP 44"}},
      // Old codings arrive under their current codes.
      {Bin().E(1, 25, Bin::Str("lib")).out, {"SYMBOLLIBLIST lib"}},
  };
  for (const auto& c : cases) {
    Bytes data = Bin::Begin().Raw(c.elements).End();
    Trace t = Expect(data);
    EXPECT_EQ(Without(t.lines, "~"), c.expected);
  }
}

TEST_F(Control, StateChangesFollowEveryDecodedElement) {
  struct Case {
    std::string text;
    // A pointer to member lets each row name the context word it checks, so one loop serves them
    // all.
    int RTI_FileContext::*word;
    // Integer and colour precisions are kept as the byte count less one: 0 for 8 bits up to 3 for
    // 32. COLRPREC 255 fits one byte and gives 0, 256 needs a second and gives 1, and INDEXPREC up
    // to 16777215 needs three and gives 2.
    int expected;
  } cases[] = {
      {"INTEGERPREC -32768 32767;", &RTI_FileContext::integerPrecision, 1},
      {"INTEGERPREC 0 127;", &RTI_FileContext::integerPrecision, 0},
      {"VDCINTEGERPREC -2147483648 2147483647;", &RTI_FileContext::vdcIntegerPrecision, 3},
      {"INDEXPREC 0 16777215;", &RTI_FileContext::indexPrecision, 2},
      {"COLRPREC 255;", &RTI_FileContext::colourPrecision, 0},
      {"COLRPREC 256;", &RTI_FileContext::colourPrecision, 1},
      {"COLRINDEXPREC 4294967295;", &RTI_FileContext::colourIndexPrecision, 3},
      {"REALPREC -1 1 4;", &RTI_FileContext::realPrecision, 0},
      {"MARKERSIZEMODE ABS;", &RTI_FileContext::markerSizeMode, 0},
      {"EDGEWIDTHMODE ABS;", &RTI_FileContext::edgeWidthMode, 0},
      {"MFDESC 'by zerix';", &RTI_FileContext::sdrWrapMode, RTIP_SDR_PROBE},
      {"MFDESC '';", &RTI_FileContext::sdrWrapMode, RTIP_SDR_WRAPPED},
      {"MFDESC 'other'; MFDESC 'Pictora';", &RTI_FileContext::sdrWrapMode, RTIP_SDR_WRAPPED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Trace t;
    // No expected word is -1, so a run that never reaches ENDMF fails the comparison.
    int seen = -1;
    t.action = [&](int code) {
      // The word is read inside the ENDMF callback, when the elements before it have been decoded
      // and the file is still the current one.
      if (code == CGM_E_ENDMF) seen = RTIP_Current()->*c.word;
    };
    TempFile f("BEGMF 'x'; " + c.text + " ENDMF;");
    EXPECT_EQ(Walk(f.path(), t), 0);
    EXPECT_EQ(seen, c.expected);
  }
  // Binary: bit counts other than 8, 16, 24, 32 and unknown real forms
  // leave the state as it was.
  struct BinCase {
    Bytes element;
    int RTI_FileContext::*word;
    int expected;
  } bin[] = {
      {Bin().Code(CGM_E_INTEGERPREC, Bin::I16({12})).out, &RTI_FileContext::integerPrecision, 1},
      {Bin().Code(CGM_E_INTEGERPREC, Bin::I16({32})).out, &RTI_FileContext::integerPrecision, 3},
      {Bin().Code(CGM_E_REALPREC, Bin::I16({0, 9, 23})).out, &RTI_FileContext::realPrecision, 2},
      {Bin().Code(CGM_E_REALPREC, Bin::I16({0, 12, 52})).out, &RTI_FileContext::realPrecision, 3},
      {Bin().Code(CGM_E_VDCREALPREC, Bin::I16({1, 32, 32})).out, &RTI_FileContext::vdcRealPrecision,
       1},
      {Bin().Code(CGM_E_REALPREC, Bin::I16({1, 8, 8})).out, &RTI_FileContext::realPrecision, 0},
      {Bin().Code(CGM_E_COLRMODE, Bin::I16({2})).out, &RTI_FileContext::colourMode, 0},
      {Bin().Code(CGM_E_VDCTYPE, Bin::I16({1})).out, &RTI_FileContext::vdcType, 1},
  };
  for (const auto& c : bin) {
    Trace t;
    int seen = -1;
    t.action = [&](int code) {
      // As above, the state is sampled at ENDMF, after the one element under test.
      if (code == CGM_E_ENDMF) seen = RTIP_Current()->*c.word;
    };
    TempFile f(Bin::Begin().Raw(c.element).End());
    EXPECT_EQ(Walk(f.path(), t), 0);
    EXPECT_EQ(seen, c.expected);
  }
}

TEST_F(Control, AStopStillChangesTheStateAndAFailureDoesNot) {
  Bytes data = Bin::Begin().Code(CGM_E_INTEGERPREC, Bin::I16({8})).Code(CGM_E_MFVERSION, {7}).End();
  TempFile f(data);
  Trace t;
  // A result of -2 from the callback stops the run right after this element, with result 1 and
  // error 2026.
  t.results[CGM_E_INTEGERPREC] = -2;
  ASSERT_EQ(Walk(f.path(), t), 1);
  EXPECT_EQ(RTI_GetLastError(), 2026);
  // The new width, code 0 for 8 bits, is already in place although the callback asked to stop.
  EXPECT_EQ(RTIP_State().files[t.file]->integerPrecision, 0);
  // The second call goes on behind the element that stopped. MFVERSION's single byte is read as 7
  // only because the 8-bit precision survived the stop.
  ASSERT_EQ(RTI_Interpret(t.file, 1, &t), 0);
  EXPECT_EQ(t.lines.back(), "ENDMF");
  EXPECT_EQ(t.lines[t.lines.size() - 2], "MFVERSION 7");
  // An element with an empty decoder slot is skipped even with a callback.
  Trace u = Expect(Bin::Begin().Code(CGM_E_LINECAP, Bin::I16({1, 2})).End());
  EXPECT_EQ(Without(u.lines, "~"), Lines{});
}

TEST_F(Control, BinaryDefaultsReplacementDecodesItsElements) {
  // The precision set inside the defaults has to hold after them as well: the VDCEXT that follows
  // is written in 32-bit pairs, so 0, 1 is one coordinate, 1.
  Bytes inner = Bin()
                    .Code(CGM_E_VDCINTEGERPREC, Bin::I16({32}))
                    .Code(CGM_E_LINECOLR, {4})
                    .Code(CGM_E_LINECAP, {1, 2, 3})  // empty decoder slot: skipped
                    .out;
  Bytes data = Bin::Begin()
                   .Code(CGM_E_BEGMFDEFAULTS, inner)
                   .Code(CGM_E_VDCEXT, Bin::I16({0, 1, 0, 2, 0, 3, 0, 4}))
                   .End();
  Trace t = Expect(data);
  EXPECT_EQ(Without(t.lines, "~"), (Lines{"BEGMFDEFAULTS", "VDCINTEGERPREC 32 0", "LINECOLR i4",
                                          "ENDMFDEFAULTS", "VDCEXT (1,2) (3,4)"}));
  // Split over partitions, a nested header may straddle two of them.
  Bytes a(inner.begin(), inner.begin() + 5), b(inner.begin() + 5, inner.end());
  Bytes split = Bin::Begin()
                    .Parts(1, 12, {a, b})
                    .Code(CGM_E_VDCEXT, Bin::I16({0, 1, 0, 2, 0, 3, 0, 4}))
                    .End();
  Trace s = Expect(split);
  EXPECT_EQ(s.lines, t.lines);
  // The same across the end of the first window of a large file: the
  // look-ahead over the partitions reads the file again behind it.
  Bin big = Bin::Begin();
  while (big.out.size() < 65520 - 32) big.Code(CGM_E_LINECAP, Bytes(20, 'x'));
  // The loop above stops up to 32 bytes short, which leaves this last filler a 2-byte header and
  // at most 30 data bytes, the most a short header can announce. Sizes stay even, so no pad byte
  // upsets the exact total.
  big.Code(CGM_E_LINECAP, Bytes(65520 - big.out.size() - 2, 'x'));
  ASSERT_EQ(big.out.size(), 65520u);
  // The two empty partitions add headers without data, so the look-ahead has more to cross while
  // the joined contents stay the same.
  big.Parts(1, 12, {a, b, Bytes(), Bytes()});
  big.Code(CGM_E_VDCEXT, Bin::I16({0, 1, 0, 2, 0, 3, 0, 4}));
  while (big.out.size() < 70000) big.Code(CGM_E_LINECAP, Bytes(20, 'x'));
  // LINECAP has an empty decoder slot, so the filler leaves no lines and the trace must equal that
  // of the small file.
  Trace l = Expect(big.End());
  EXPECT_EQ(Without(l.lines, "~"), Without(t.lines, "~"));
}

TEST_F(Control, HostileDefaultsReplacementsAreRefused) {
  // Nested defaults.
  Bytes nested = Bin().Code(CGM_E_BEGMFDEFAULTS, Bin().Code(CGM_E_LINECOLR, {4}).out).out;
  Trace t = Expect(Bin::Begin().Code(CGM_E_BEGMFDEFAULTS, nested).End(), 1, 2021);
  // A nested element longer than what the outer element holds.
  Bytes tooLong = Bin().Code(CGM_E_LINECOLR, {4}).out;
  // The low five bits of the second header byte hold the parameter length; the mask keeps the
  // element id bits above them. The header now announces 20 bytes where a single colour index
  // follows.
  tooLong[1] = (tooLong[1] & 0xE0) | 20;
  Expect(Bin::Begin().Code(CGM_E_BEGMFDEFAULTS, tooLong).End(), 1, 2022);
  // A nested element with a nested-only failure fails the outer element.
  Expect(Bin::Begin().Code(CGM_E_BEGMFDEFAULTS, Bin().E(15, 127).out).End(), 1, 2012);
}

TEST_F(Control, ListsOverTheirCapacityAreRefused) {
  std::string fonts = "BEGMF 'x'; FONTLIST 'f'";
  // With the 'f' already there, 1 to 511 brings the list to exactly 512 names, which must pass;
  // the next one gives error 2017.
  for (int i = 1; i < 512; i++) fonts += ", 'f" + std::to_string(i) + "'";
  Trace ok = Expect(fonts + "; ENDMF;");
  Expect(fonts + " 'one too many'; ENDMF;", 1, 2017);
  Bytes many;
  // 513 strings of a length byte and one character make 1026 bytes, one name over the limit the
  // clear text list has just shown.
  for (int i = 0; i < 513; i++) {
    Bytes s = Bin::Str("n");
    many.insert(many.end(), s.begin(), s.end());
  }
  // The tail has to be copied before the resize drops it. A cut at 1000 falls between two strings,
  // so the names are counted across partitions: 500 in the first and 13 in the second.
  Bytes split(many.begin() + 1000, many.end());
  many.resize(1000);
  Expect(Bin::Begin().Parts(1, 13, {many, split}).End(), 1, 2017);
  Bytes sets;
  // Each entry is a 16-bit type and an empty string, 3 bytes, so 256 entries take 768 bytes and
  // the cut at 600 leaves 200 in the first partition.
  for (int i = 0; i < 256; i++) {
    Bytes s = Bin::I16({0});
    s.push_back(0);
    sets.insert(sets.end(), s.begin(), s.end());
  }
  Bytes rest(sets.begin() + 600, sets.end());
  sets.resize(600);
  Expect(Bin::Begin().Parts(1, 14, {sets, rest}).End(), 1, 2017);
  // One pair, class 3 and id 99, names no known element. In binary that fails the list, whereas an
  // unknown clear text name only ends it.
  Expect(Bin::Begin().Code(CGM_E_MFELEMLIST, Bin::I16({1, 3, 99})).End(), 1, 2012);
}

TEST_F(Control, RemainingPartitionsAreSkippedNotReadAsHeaders) {
  // VDCTYPE's value lies in its first partition; the second holds bytes
  // that would read as an END METAFILE header.
  Bytes data = Bin::Begin()
                   .Parts(1, 3, {Bin::I16({1}), Bin::I16({0x0040, 0x0040})})
                   .Code(CGM_E_MFVERSION, Bin::I16({4}))
                   .End();
  // 0x0040 splits into class 0, id 2 and length 0. Were the second partition read as headers, the
  // run would end there and MFVERSION would be missing.
  Trace t = Expect(data);
  EXPECT_EQ(Without(t.lines, "~"), (Lines{"VDCTYPE 1", "MFVERSION 4"}));
  // END METAFILE ends the file whatever length its header announces.
  Trace e = Expect(Bin::Begin().Raw({0x00, 0x42}).out);
  EXPECT_EQ(e.lines.back(), "ENDMF");
  // Parameter bytes on an element that has none fail it.
  Expect(Bin::Begin().Code(CGM_E_BEGPICBODY, {1, 2}).End(), 1, 2015);
}

}  // namespace
