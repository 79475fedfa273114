// Writer element functions: byte-exact output of both encodings, parameter
// checks, and the precision state they change.
#include <cstring>
#include <functional>

#include "tests/cgmgen/cgmw_fixture.h"

namespace {}  // namespace

// Runs the CGM writer's element functions against a temporary file and compares the whole file
// with a literal expectation. Open() picks the encoding and makes the context current, so the
// write calls take no handle; they return 0, or 1 with the reason in UT_LastError. Precision
// elements also change the context, and later elements are encoded with the new widths, so the
// order of calls is part of each expectation. Bytes() and Text() close the context before reading
// the file, so checks on Ctx() come before them and further output needs another Open().
TEST_F(WriterTest, DescriptorSequenceInBinary) {
  Open(CGMW_BINARY);
  CGM_Span name = Span("ab");
  ASSERT_EQ(CGMW_WriteString(CGM_E_BEGMF, &name), 0);
  ASSERT_EQ(CGMW_WriteInteger(CGM_E_MFVERSION, 4), 0);
  ASSERT_EQ(CGMW_WriteVdcType(1), 0);
  // Together with the real VDC type above, this decides how the extent below is stored. With 12
  // and 52 the context moves to 64-bit floating point, so each coordinate takes eight bytes.
  ASSERT_EQ(CGMW_WriteRealPrecision(CGM_E_VDCREALPREC, 0, 12, 52), 0);
  ASSERT_EQ(CGMW_WriteInteger(CGM_E_COLRPREC, 16), 0);
  // The element carries its own parameter in the precision that was in force before it: 32 goes
  // out as the two bytes 0, 32, and the context switches to 32-bit integers afterwards. Switching
  // first would produce four bytes.
  ASSERT_EQ(CGMW_WriteIntegerPrecision(CGM_E_INTEGERPREC, 32, 0), 0);
  // Colour index precision is untouched by the COLRPREC 16 above, so 255 still fits one byte. The
  // header says length 1 and a zero pad follows.
  ASSERT_EQ(CGMW_WriteInteger(CGM_E_MAXCOLRINDEX, 255), 0);
  const CGM_Point extent[2] = {{RealVdc(0), RealVdc(0)}, {RealVdc(1.5), RealVdc(-2)}};
  ASSERT_EQ(CGMW_WritePointPair(CGM_E_VDCEXT, extent), 0);
  CGM_Colour back{};
  back.mode = 0;  // BACKCOLR is direct whatever the record says
  back.red = 1;
  back.green = 2;
  back.blue = 3;
  ASSERT_EQ(CGMW_WriteColour(CGM_E_BACKCOLR, &back), 0);
  ASSERT_EQ(CGMW_WriteNoParam(CGM_E_ENDMF), 0);
  // The context holds precisions as codes, not bit counts: here 1 stands for 16 bits and 3 for 32
  // bits. These reads must come before Bytes(), which closes the context.
  EXPECT_EQ(Ctx()->vdcRealPrecision, CGMW_R_FLOAT64);
  EXPECT_EQ(Ctx()->colourPrecision, 1);
  EXPECT_EQ(Ctx()->integerPrecision, 3);
  // A header word packs class, id and length into 4, 7 and 5 bits: 0x0023 is class 0, id 1, length
  // 3. The length leaves out the pad byte that keeps elements on even offsets. Five set length
  // bits, as in 0x20DF, mean that the real length follows in the next word, here 32.
  ByteList expected = {0x00, 0x23, 2,   'a', 'b', 0,          // BEGMF, padded
                       0x10, 0x22, 0,   4,                    // MFVERSION 4
                       0x10, 0x62, 0,   1,                    // VDCTYPE real
                       0x30, 0x46, 0,   0,   0,   12, 0, 52,  // VDCREALPREC
                       0x10, 0xE2, 0,   16,                   // COLRPREC 16
                       0x10, 0x82, 0,   32,                   // INTEGERPREC: old precision
                       0x11, 0x21, 255, 0,                    // MAXCOLRINDEX
                       0x20, 0xDF, 0,   32,                   // VDCEXT: 4 doubles
                       0,    0,    0,   0,   0,   0,  0, 0,  0,    0, 0, 0, 0, 0, 0, 0,  //
                       0x3F, 0xF8, 0,   0,   0,   0,  0, 0,  0xC0, 0, 0, 0, 0, 0, 0, 0,  //
                       0x20, 0xE6, 0,   1,   0,   2,  0, 3,  // BACKCOLR 16-bit
                       0x00, 0x40};                          // ENDMF
  EXPECT_EQ(Bytes(), expected);
}

TEST_F(WriterTest, DescriptorSequenceInClearText) {
  Open(CGMW_CLEAR_TEXT);
  CGM_Span name = Span("pic");
  ASSERT_EQ(CGMW_WriteString(CGM_E_BEGMF, &name), 0);
  // Code 185 is not a single element but a set name, printed as VERSION4. The four codes after it
  // print as ordinary element names in the same quoted list.
  int codes[] = {185, 99, 100, 101, 102};
  RTI_ElementList list{5, codes};
  ASSERT_EQ(CGMW_WriteElementList(&list), 0);
  // Clear text accepts this code because ENDMFDEFAULTS is an element of its own there. The binary
  // list test below shows the same list being refused.
  int single[] = {CGM_E_ENDMFDEFAULTS};
  RTI_ElementList one{1, single};
  ASSERT_EQ(CGMW_WriteElementList(&one), 0);
  // In clear text the precision functions take the smallest and largest value, and for reals a
  // digit count, where the binary test passes field widths. The digit count ends up in the
  // context's realDigits.
  ASSERT_EQ(CGMW_WriteRealPrecision(CGM_E_REALPREC, -32767, 32767, 6), 0);
  ASSERT_EQ(CGMW_WriteIntegerPrecision(CGM_E_VDCINTEGERPREC, -32768, 32767), 0);
  ASSERT_EQ(CGMW_WriteScaleMode(1, 0.5), 0);
  ASSERT_EQ(CGMW_WriteCharCoding(3), 0);
  ASSERT_EQ(CGMW_WriteBeginDefaults(), 0);
  ASSERT_EQ(CGMW_WriteMode(CGM_E_LINEWIDTHMODE, 0), 0);
  ASSERT_EQ(CGMW_WriteEndDefaults(), 0);
  const RTI_TextAlignment align{1, 4, 0.25, 0};
  ASSERT_EQ(CGMW_WriteTextAlignment(&align), 0);
  ASSERT_EQ(CGMW_WriteInteriorStyle(2), 0);
  ASSERT_EQ(CGMW_WriteTextPath(3), 0);
  ASSERT_EQ(CGMW_WriteOnOff(CGM_E_EDGEVIS, 1), 0);
  EXPECT_EQ(Ctx()->realDigits, 6);
  // Expected reals end in one zero after their last significant digit: 0.5 gives 0.50, 0.25 gives
  // 0.250 and 0 gives 0.0. Changing the number formatting alters several of these lines at once.
  EXPECT_EQ(Text(),
            "BEGMF \"pic\";\n"
            "MFELEMLIST \"VERSION4 BEGAPS BEGAPSBODY ENDAPS APSATTR\";\n"
            "MFELEMLIST \"ENDMFDEFAULTS\";\n"
            "REALPREC -32767.0 32767.0 6;\n"
            "VDCINTEGERPREC -32768 32767;\n"
            "SCALEMODE METRIC 0.50;\n"
            "CHARCODING EXTD8BIT;\n"
            "BEGMFDEFAULTS;\n"
            "LINEWIDTHMODE ABS;\n"
            "ENDMFDEFAULTS;\n"
            "TEXTALIGN LEFT BASE 0.250 0.0;\n"
            "INTSTYLE PAT;\n"
            "TEXTPATH DOWN;\n"
            "EDGEVIS ON;\n");
}

// In binary the defaults are one element with a length and have no end element, so ENDMFDEFAULTS
// has no (class, id) pair to list. It is dropped without an error unless that leaves the list
// empty.
TEST_F(WriterTest, ElementListDropsTheClearTextOnlyCodeInBinary) {
  Open(CGMW_BINARY);
  int single[] = {CGM_E_ENDMFDEFAULTS};
  RTI_ElementList one{1, single};
  EXPECT_EQ(CGMW_WriteElementList(&one), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_EMPTY_LIST);
  // The droppable code sits between two others so that the count is tested too: three codes go in,
  // but the element must announce 2.
  int codes[] = {CGM_E_DRAWINGPLUS, CGM_E_ENDMFDEFAULTS, CGM_E_LINE};
  RTI_ElementList list{3, codes};
  ASSERT_EQ(CGMW_WriteElementList(&list), 0);
  int bad[] = {188};
  RTI_ElementList wrong{1, bad};
  EXPECT_EQ(CGMW_WriteElementList(&wrong), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_RANGE);
  // Count 2, then (class, id) pairs: the set name as class -1.
  EXPECT_EQ(Bytes(), (ByteList{0x11, 0x6A, 0, 2, 0xFF, 0xFF, 0, 1, 0, 4, 0, 1}));
}

// The enclosing header states the length of everything inside it, and that is known only once the
// defaults end. The pad byte of an inner element counts: 4 bytes for VDCINTEGERPREC plus 2 + 1 + 1
// for LINECOLR make 8.
TEST_F(WriterTest, MetafileDefaultsCollectIntoOneElementInBinary) {
  Open(CGMW_BINARY);
  ASSERT_EQ(CGMW_WriteBeginDefaults(), 0);
  ASSERT_EQ(CGMW_WriteIntegerPrecision(CGM_E_VDCINTEGERPREC, 32, 0), 0);
  CGM_Colour red{};
  red.index = 2;
  ASSERT_EQ(CGMW_WriteColour(CGM_E_LINECOLR, &red), 0);
  ASSERT_EQ(CGMW_WriteEndDefaults(), 0);
  ASSERT_EQ(CGMW_WriteNoParam(CGM_E_BEGPICBODY), 0);
  // A precision set inside the defaults takes effect in the context too, so VDC integers written
  // later would be 32 bits wide.
  EXPECT_EQ(Ctx()->vdcIntegerPrecision, 3);
  EXPECT_EQ(Bytes(), (ByteList{0x11, 0x88,         // BEGMFDEFAULTS, 8 bytes
                               0x30, 0x22, 0, 32,  // VDCINTEGERPREC 32
                               0x50, 0x81, 2, 0,   // LINECOLR index 2, padded
                               0x00, 0x80}));      // BEGPICBODY
}

TEST_F(WriterTest, WidthsFollowTheirSpecificationModes) {
  Open(CGMW_BINARY);
  // The two records differ in the member of the VDC value they fill: an absolute width is read as
  // an integer VDC, a scaled one as a real. Filling the wrong member would write 0, since the
  // helpers zero the rest.
  RTI_Size size{0, 0, IntVdc(7)};
  ASSERT_EQ(CGMW_WriteMode(CGM_E_LINEWIDTHMODE, 0), 0);
  ASSERT_EQ(CGMW_WriteSize(CGM_E_LINEWIDTH, &size), 0);  // absolute: a VDC
  // As a 32-bit fixed-point real, 1.5 is a whole part of 1 and a fraction of 0x8000 / 65536,
  // giving the bytes 0, 1, 0x80, 0.
  RTI_Size scaled{1, 1, RealVdc(1.5)};
  ASSERT_EQ(CGMW_WriteSize(CGM_E_EDGEWIDTH, &scaled), 0);  // default scaled: a real
  // An element that is not a width is refused, not reported as done.
  UT_LastError = -1;
  EXPECT_EQ(CGMW_WriteSize(CGM_E_CHARHEIGHT, &size), 1);
  EXPECT_EQ(CGMW_GetLastError(), CGMW_ERR_RANGE);
  // The factor 2.0 becomes 0x40000000, unlike the edge width above, which is fixed point in the
  // same context. With the two-byte mode this makes the 6 bytes in the header.
  ASSERT_EQ(CGMW_WriteScaleMode(1, 2.0), 0);               // fixed 32 real precision: IEEE single
  EXPECT_EQ(Bytes(), (ByteList{0x20, 0x62, 0, 0,           // LINEWIDTHMODE ABS
                               0x50, 0x62, 0, 7,           // LINEWIDTH 7
                               0x53, 0x84, 0, 1, 0x80, 0,  // EDGEWIDTH 1.5
                               0x20, 0x26, 0, 1, 0x40, 0, 0, 0}));  // SCALEMODE
}

TEST_F(WriterTest, PrimitivesInBinary) {
  Open(CGMW_BINARY);
  // The second point covers a negative coordinate and one above 255: -1 is stored as 0xFF, 0xFF
  // and 300 as 1, 0x2C.
  CGM_Point pts[2] = {IntPoint(1, 2), IntPoint(-1, 300)};
  RTI_PointList line{2, 0, pts};
  ASSERT_EQ(CGMW_WritePoints(CGM_E_LINE, &line), 0);
  RTI_Circle circle{IntPoint(5, 6), IntVdc(7)};
  ASSERT_EQ(CGMW_WriteCircle(&circle), 0);
  // The last field is the closure type. The element takes 16 bytes: centre and two direction
  // vectors at 4 each, then radius and closure at 2 each.
  RTI_ArcCentreClose arc{IntPoint(0, 0), IntPoint(1, 0), IntPoint(0, 1), IntVdc(9), 1};
  ASSERT_EQ(CGMW_WriteArcCentreClose(&arc), 0);
  // The trailing text carries a one-byte count, so "Hi!" takes 4 bytes. With 2 + 2 for the extent,
  // 4 for the point and 2 for the final flag the length is 14.
  RTI_RestrictedText text{IntVdc(10), IntVdc(20), IntPoint(3, 4), 1, Span("Hi!")};
  ASSERT_EQ(CGMW_WriteRestrictedText(&text), 0);
  // The count of 1 governs, not the size of the array: pts holds two points, but only (1, 2) is
  // written after symbol index 4.
  RTI_Symbol symbol{4, 1, 0, pts};
  ASSERT_EQ(CGMW_WriteSymbol(CGM_E_SYMBOL, &symbol), 0);
  EXPECT_EQ(Bytes(),
            (ByteList{0x40, 0x28, 0,   1,   0, 2,  0xFF, 0xFF, 1, 0x2C,              // LINE
                      0x41, 0x86, 0,   5,   0, 6,  0,    7,                          // CIRCLE
                      0x42, 0x10, 0,   0,   0, 0,  0,    1,    0, 0,    0, 0, 0, 1,  // ARCCTRCLOSE
                      0,    9,    0,   1,                                            //
                      0x40, 0xAE, 0,   10,  0, 20, 0,    3,    0, 4,    0, 1,        // RESTRTEXT
                      3,    'H',  'i', '!',                                          //
                      0x43, 0x66, 0,   4,   0, 1,  0,    2}));                       // SYMBOL
}

TEST_F(WriterTest, IncrementalFormsExistOnlyInClearText) {
  CGM_Point pts[2] = {IntPoint(1, 2), IntPoint(3, 4)};
  RTI_PointList line{2, 1, pts};
  RTI_PolygonSetVertex vertex{IntPoint(1, 1), 3};
  RTI_PolygonSet set{1, 1, &vertex};
  RTI_Symbol symbol{1, 1, 1, pts};
  Open(CGMW_BINARY);
  for (int code : {CGM_E_INCRLINE, CGM_E_INCRDISJTLINE, CGM_E_INCRMARKER, CGM_E_INCRPOLYGON}) {
    EXPECT_EQ(CGMW_WritePoints(code, &line), 1);
    EXPECT_EQ(UT_LastError, CGMW_ERR_INCREMENTAL);
  }
  EXPECT_EQ(CGMW_WritePolygonSet(CGM_E_INCRPOLYGONSET, &set), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_INCREMENTAL);
  EXPECT_EQ(CGMW_WriteSymbol(CGM_E_INCRSYMBOL, &symbol), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_INCREMENTAL);
  // This also closes the binary context, which has to happen before the same path is opened again
  // in clear text below.
  EXPECT_TRUE(Bytes().empty());

  Open(CGMW_CLEAR_TEXT);
  ASSERT_EQ(CGMW_WritePoints(CGM_E_INCRLINE, &line), 0);
  ASSERT_EQ(CGMW_WritePolygonSet(CGM_E_INCRPOLYGONSET, &set), 0);
  ASSERT_EQ(CGMW_WriteSymbol(CGM_E_INCRSYMBOL, &symbol), 0);
  // Edge flag 3 prints as CLOSEVIS. INCRSYMBOL has index 1 and a count of 1, so just the first
  // point, 1 2, follows the index.
  EXPECT_EQ(Text(),
            "INCRLINE 1 2 3 4;\n"
            "INCRPOLYGONSET 1 1 CLOSEVIS;\n"
            "INCRSYMBOL 1 1 2;\n");
}

// Edge flags are checked while the vertices go out, unlike the parameters in the next test. A
// return of 1 therefore does not mean an untouched file here: the header already promises 3 * (4 +
// 2) = 18 bytes when flag 4 is met, and 16 have been written.
TEST_F(WriterTest, PolygonSetStopsAtTheFirstBadEdgeFlag) {
  Open(CGMW_BINARY);
  RTI_PolygonSetVertex vertices[3] = {
      {IntPoint(1, 1), 1}, {IntPoint(2, 2), 3}, {IntPoint(3, 3), 4}};
  RTI_PolygonSet set{3, 0, vertices};
  EXPECT_EQ(CGMW_WritePolygonSet(CGM_E_POLYGONSET, &set), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_RANGE);
  // Header of 18 bytes, then the two vertices before the bad one and the
  // third vertex's point.
  EXPECT_EQ(Bytes(), (ByteList{0x41, 0x12, 0, 1, 0, 1, 0, 1, 0, 2, 0, 2, 0, 3, 0, 3, 0, 3}));
}

// Each case is wrong in one respect, so the expected code can come only from that check. Several
// values sit one past a value accepted in an earlier test, such as CHARCODING 4 after 3 and
// TEXTPATH 4 after 3.
TEST_F(WriterTest, OutOfRangeParametersFailBeforeAnythingIsWritten) {
  CGM_Point pts[3] = {IntPoint(0, 0), IntPoint(1, 1), IntPoint(2, 2)};
  CGM_Colour index{};
  CGM_Span text = Span("t");
  int badType = 5;
  CGM_Span designation = Span("B");
  RTI_CharSetList charsets{1, &badType, &designation};
  RTI_StringList noStrings{0, nullptr};
  RTI_CharSetList noCharsets{0, nullptr, nullptr};
  const RTI_TextAlignment badAlign{5, 0, 0, 0};
  const RTI_Arc3PointClose badArc{pts[0], pts[1], pts[2], 2};
  const RTI_RestrictedText badText{IntVdc(1), IntVdc(1), pts[0], 2, text};
  const RTI_SymbolSize badScale{3, IntVdc(1), IntVdc(1)};
  const RTI_TransparentCellColour badIndicator{2, index};
  const RTI_BeginAps badAps{text, text, 2};
  // Starting from a zeroed record and setting a single field keeps the other fields from causing
  // the failure; the tile records below are built the same way.
  RTI_TileArray badPath{};
  badPath.cellPath = 4;
  RTI_TileArray badLine{};
  badLine.lineProgression = 2;
  RTI_Tile badTile{};
  badTile.compression = 10;
  RTI_BitonalTile badBitonal{};
  badBitonal.compression = 7;
  // The calls are wrapped in functions because they must run later, after Open() has selected a
  // context, and once for each encoding. The lambdas capture the records above by reference, so
  // those must stay alive until the loops end.
  const struct {
    const char* what;
    std::function<int()> write;
    int code;
  } cases[] = {
      {"VDCTYPE 2", [] { return CGMW_WriteVdcType(2); }, CGMW_ERR_RANGE},
      {"CHARCODING 4", [] { return CGMW_WriteCharCoding(4); }, CGMW_ERR_RANGE},
      {"COLRMODE 2", [] { return CGMW_WriteMode(CGM_E_COLRMODE, 2); }, CGMW_ERR_RANGE},
      {"mode of LINE", [] { return CGMW_WriteMode(CGM_E_LINE, 0); }, CGMW_ERR_RANGE},
      {"SCALEMODE 2", [] { return CGMW_WriteScaleMode(2, 1); }, CGMW_ERR_RANGE},
      {"CLIP -1", [] { return CGMW_WriteOnOff(CGM_E_CLIP, -1); }, CGMW_ERR_RANGE},
      {"INTSTYLE 5", [] { return CGMW_WriteInteriorStyle(5); }, CGMW_ERR_RANGE},
      {"TEXTPREC 3", [] { return CGMW_WriteTextPrecision(3); }, CGMW_ERR_RANGE},
      {"TEXTPATH 4", [] { return CGMW_WriteTextPath(4); }, CGMW_ERR_RANGE},
      {"TEXTALIGN 5", [&] { return CGMW_WriteTextAlignment(&badAlign); }, CGMW_ERR_RANGE},
      {"ARC3PTCLOSE 2", [&] { return CGMW_WriteArc3PointClose(&badArc); }, CGMW_ERR_RANGE},
      {"RESTRTEXT 2", [&] { return CGMW_WriteRestrictedText(&badText); }, CGMW_ERR_RANGE},
      {"SYMBOLSIZE 3", [&] { return CGMW_WriteSymbolSize(&badScale); }, CGMW_ERR_RANGE},
      {"TRANSPCELLCOLR 2", [&] { return CGMW_WriteTransparentCellColour(&badIndicator); },
       CGMW_ERR_RANGE},
      {"CHARSETLIST 5", [&] { return CGMW_WriteCharSetList(&charsets); }, CGMW_ERR_RANGE},
      {"BEGAPS 2", [&] { return CGMW_WriteBeginAps(&badAps); }, CGMW_ERR_RANGE},
      {"cell path 4", [&] { return CGMW_WriteBeginTileArray(&badPath); }, CGMW_ERR_RANGE},
      {"line progression 2", [&] { return CGMW_WriteBeginTileArray(&badLine); }, CGMW_ERR_RANGE},
      {"TILE 10", [&] { return CGMW_WriteTile(&badTile); }, CGMW_ERR_RANGE},
      {"BITONALTILE 7", [&] { return CGMW_WriteBitonalTile(&badBitonal); }, CGMW_ERR_RANGE},
      {"FONTLIST empty", [&] { return CGMW_WriteStringList(CGM_E_FONTLIST, &noStrings); },
       CGMW_ERR_EMPTY_LIST},
      {"CHARSETLIST empty", [&] { return CGMW_WriteCharSetList(&noCharsets); },
       CGMW_ERR_EMPTY_LIST},
  };
  for (int encoding : {CGMW_BINARY, CGMW_CLEAR_TEXT}) {
    Open(encoding);
    for (const auto& c : cases) {
      // Resetting the code to a value that no case expects stops an error left by the previous
      // case from satisfying this one.
      UT_LastError = -1;
      EXPECT_EQ(c.write(), 1) << c.what;
      EXPECT_EQ(UT_LastError, c.code) << c.what;
    }
    // One check after the loop covers the whole table: a single byte from any refused call, even a
    // header, makes the file non-empty.
    EXPECT_TRUE(Bytes().empty());
  }
}

TEST_F(WriterTest, ApplicationStructureAttributeRecord) {
  int32_t numbers[2] = {3, -1};
  CGM_Span words[1] = {Span("id")};
  double reals[1] = {0.5};
  // A member gives a type, a count, the kind of its data and the data itself. A nested member
  // points to another member in place of plain values, which makes the record recursive.
  CGM_SdrMember inner{9, 2, CGM_SDR_INT, numbers};
  CGM_SdrMember members[3] = {
      {13, 1, CGM_SDR_STRING, words}, {12, 1, CGM_SDR_REAL, reals}, {1, 1, CGM_SDR_NESTED, &inner}};
  RTI_ApsAttribute attribute{Span("name"), 3, members};
  Open(CGMW_BINARY);
  ASSERT_EQ(CGMW_WriteApsAttribute(&attribute), 0);
  // The record is 7 + 8 + 13 = 28 bytes, and the nested member's 13 include its own count byte of
  // 8. Adding 5 for the name and 1 for the record's count gives 34, which is too long for the
  // short header, so the length has its own word.
  EXPECT_EQ(Bytes(),
            (ByteList{0x90, 0x3F, 0,   34,                      // APSATTR, 34 bytes
                      4,    'n',  'a', 'm', 'e',                // type
                      28,                                       // record
                      0,    13,   0,   1,   2,   'i', 'd',      // string member
                      0,    12,   0,   1,   0,   0,   0x80, 0,  // real member
                      0,    1,    0,   1,   8,   0,   9,    0, 2, 0, 3, 0xFF, 0xFF}));  // nested
  // The same path is opened again, and the expected text holds none of the binary output, so
  // opening replaces the file's contents.
  Open(CGMW_CLEAR_TEXT);
  ASSERT_EQ(CGMW_WriteApsAttribute(&attribute), 0);
  // The quote is chosen by content: the nested record contains none and gets double quotes, while
  // the outer record then contains double quotes and gets single ones.
  EXPECT_EQ(Text(), "APSATTR \"name\" ' 13 1 \"id\" 12 1 0.50 1 1 \" 9 2 3 -1\"';\n");
  // A string inside a nested record keeps its quotes: every level is quoted
  // like a string, doubling the enclosing quote where both kinds occur.
  CGM_Span text = Span("a b");
  CGM_SdrMember named{13, 1, CGM_SDR_STRING, &text};
  CGM_SdrMember outer{1, 1, CGM_SDR_NESTED, &named};
  RTI_ApsAttribute nested{Span("n"), 1, &outer};
  Open(CGMW_CLEAR_TEXT);
  ASSERT_EQ(CGMW_WriteApsAttribute(&nested), 0);
  // The inner record contains double quotes, so it is enclosed in single ones. The outer record
  // then contains both kinds, so it also uses single quotes and doubles those inside. The three at
  // the end are the inner closing quote, doubled, and the outer closing quote.
  EXPECT_EQ(Text(), "APSATTR \"n\" ' 1 1 '' 13 1 \"a b\"''';\n");
}

TEST_F(WriterTest, ApplicationStructureAttributeChecksItsRecord) {
  int32_t value = 1;
  CGM_SdrMember badFirst{7, 1, CGM_SDR_INT, &value};
  // The bad type comes second on purpose: a check that looked at the first member alone, or ran
  // while writing, would let bytes out before failing.
  CGM_SdrMember goodThenBad[2] = {{9, 1, CGM_SDR_INT, &value}, {23, 1, CGM_SDR_INT, &value}};
  // The string by itself is five bytes under the limit; the member's type, count and length bytes
  // push the record over it. The named variable matters, because the span points into its buffer
  // and Span() rejects temporaries.
  std::string big(CGMW_MAX_STRING - 5, 'b');
  CGM_Span bigSpan = Span(big);
  CGM_SdrMember tooLong{13, 1, CGM_SDR_STRING, &bigSpan};
  Open(CGMW_BINARY);
  // An attribute without members is refused with the same code as an unknown member type, not with
  // the empty-list code.
  RTI_ApsAttribute none{Span("t"), 0, nullptr};
  EXPECT_EQ(CGMW_WriteApsAttribute(&none), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_SDR_TYPE);
  RTI_ApsAttribute first{Span("t"), 1, &badFirst};
  EXPECT_EQ(CGMW_WriteApsAttribute(&first), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_SDR_TYPE);
  RTI_ApsAttribute later{Span("t"), 2, goodThenBad};
  EXPECT_EQ(CGMW_WriteApsAttribute(&later), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_SDR_TYPE);
  // The record as one string would exceed what a string carries: refused
  // rather than cut.
  RTI_ApsAttribute huge{Span("t"), 1, &tooLong};
  EXPECT_EQ(CGMW_WriteApsAttribute(&huge), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_OVERFLOW);
  EXPECT_TRUE(Bytes().empty());
}

TEST_F(WriterTest, CellArrayAndPatternTableInBothEncodings) {
  // Each row of three one-byte cells is followed by a pad byte, so two rows take 8 bytes. Binary
  // output copies the pads, while clear text skips them and prints 1 to 6.
  unsigned char cells[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  RTI_CellArray array{};
  array.p = IntPoint(0, 0);
  array.q = IntPoint(3, 2);
  array.r = IntPoint(3, 0);
  array.nx = 3;
  array.ny = 2;
  array.precision = 8;
  array.representation = 1;
  array.length = 8;
  array.data = cells;
  array.rowAlignment = 1;
  unsigned char pattern[4] = {0x12, 0x34, 0xAB, 0xCD};
  // One column by two rows at 16 bits fills the 4 bytes. Clear text prints the largest cell value,
  // 65535, in place of the precision, then 0x1234 as 4660 and 0xABCD as 43981.
  RTI_PatternTable table{0, 1, 1, 2, 16, 4, pattern};
  Open(CGMW_BINARY);
  ASSERT_EQ(CGMW_WriteCellArray(&array), 0);
  ASSERT_EQ(CGMW_WritePatternTable(&table), 0);
  EXPECT_EQ(Bytes(), (ByteList{0x41, 0x3C,  // CELLARRAY, 28 bytes
                               0,    0,    0,    0,   0, 3, 0, 2, 0, 3,  0, 0,  //
                               0,    3,    0,    2,   0, 8, 0, 1,               //
                               1,    2,    3,    0,   4, 5, 6, 0,               //
                               0x54, 0x0C, 0,    1,   0, 1, 0, 2, 0, 16,        // PATTABLE
                               0x12, 0x34, 0xAB, 0xCD}));
  Open(CGMW_CLEAR_TEXT);
  ASSERT_EQ(CGMW_WriteCellArray(&array), 0);
  ASSERT_EQ(CGMW_WritePatternTable(&table), 0);
  // Six bytes at 24 bits hold two values, read with the high byte first: 1, 2, 3 is 66051 and 0,
  // 4, 5 is 1029. The zero that was a row pad earlier is data here.
  array.precision = 24;
  array.length = 6;
  array.nx = 1;
  array.ny = 1;
  array.colourMode = 1;
  ASSERT_EQ(CGMW_WriteCellArray(&array), 0);
  // The largest value, 4294967295, does not fit a signed 32-bit integer, so this case fails if
  // cell values or limits are handled as signed. The bytes 1, 2, 3, 0 make 16909056.
  array.precision = 32;
  array.colourMode = 0;
  array.length = 4;
  ASSERT_EQ(CGMW_WriteCellArray(&array), 0);
  // Run-length lists have no clear-text form.
  array.representation = 0;
  EXPECT_EQ(CGMW_WriteCellArray(&array), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_NOT_CLEAR);
  // The representation is put back so that the precision of 12 is the sole reason for the second
  // refusal.
  array.representation = 1;
  array.precision = 12;
  EXPECT_EQ(CGMW_WriteCellArray(&array), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_NOT_CLEAR);
  EXPECT_EQ(Text(),
            "CELLARRAY 0 0 3 2 3 0 3 2 255 1 2 3 4 5 6;\n"
            "PATTABLE 1 1 2 65535 4660 43981;\n"
            "CELLARRAY 0 0 3 2 3 0 1 1 16777215 66051 1029;\n"
            "CELLARRAY 0 0 3 2 3 0 1 1 4294967295 16909056;\n");
}

TEST_F(WriterTest, ClearTextPrecisionsFollowTheirLargestValue) {
  // Cells of the context's precision are printed at the width that the
  // precision element announced by its largest value.
  Open(CGMW_CLEAR_TEXT);
  ASSERT_EQ(CGMW_WriteInteger(CGM_E_COLRINDEXPREC, 65535), 0);
  ASSERT_EQ(CGMW_WriteInteger(CGM_E_COLRPREC, 255), 0);
  // The minimum is written as a subtraction because 2147483648 does not fit an int, so negating
  // that literal would not give an int expression.
  ASSERT_EQ(CGMW_WriteIntegerPrecision(CGM_E_INTEGERPREC, -2147483647 - 1, 2147483647), 0);
  ASSERT_EQ(CGMW_WriteIndexPrecision(-128, 127), 0);
  // The limits map to the same codes that binary widths give: 65535 needs 16 bits and becomes 1,
  // 255 and the range -128 to 127 become 0, and the full 32-bit range becomes 3.
  EXPECT_EQ(Ctx()->colourIndexPrecision, 1);
  EXPECT_EQ(Ctx()->colourPrecision, 0);
  EXPECT_EQ(Ctx()->integerPrecision, 3);
  EXPECT_EQ(Ctx()->indexPrecision, 0);
  unsigned char cells[4] = {0x12, 0x34, 0x56, 0x78};
  // The precision stays 0, which selects the context's own, and the colour mode stays 0, which
  // selects indexed cells. The 16-bit index precision therefore applies, not the 8-bit colour
  // precision, and the four bytes are read as 4660 and 22136.
  RTI_CellArray array{};
  array.q = IntPoint(2, 1);
  array.r = IntPoint(2, 0);
  array.nx = 2;
  array.ny = 1;
  array.representation = 1;
  array.length = 4;
  array.data = cells;
  array.rowAlignment = 1;
  ASSERT_EQ(CGMW_WriteCellArray(&array), 0);
  EXPECT_EQ(Text(),
            "COLRINDEXPREC 65535;\n"
            "COLRPREC 255;\n"
            "INTEGERPREC -2147483648 2147483647;\n"
            "INDEXPREC -128 127;\n"
            "CELLARRAY 0 0 2 1 2 0 2 1 65535 4660 22136;\n");
}

TEST_F(WriterTest, TilesCarryDataInBinaryOnly) {
  unsigned char data[5] = {9, 8, 7, 6, 5};
  int32_t value = 2;
  CGM_SdrMember parameter{11, 1, CGM_SDR_INT, &value};
  RTI_Tile tile{0, 2, 1, 8, &parameter, 5, data};
  Open(CGMW_BINARY);
  ASSERT_EQ(CGMW_WriteTile(&tile), 0);
  // The 18 bytes are three 16-bit fields, 7 for the record with its count byte, and 5 of cell
  // data. The leading 0 of the tile record does not appear in the output.
  EXPECT_EQ(Bytes(), (ByteList{0x43, 0xB2, 0,  2, 0, 1, 0, 8,  // TILE, 18 bytes
                               6,    0,    11, 0, 1, 0, 2,     // record
                               9,    8,    7,  6, 5}));
  Open(CGMW_CLEAR_TEXT);
  EXPECT_EQ(CGMW_WriteTile(&tile), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_NOT_CLEAR);
  // Without cell data the tile can be written in clear text. The null parameter pointer gives an
  // empty quoted record, and the precision of 8 is printed as its largest value, 255.
  tile.length = 0;
  tile.parameters = nullptr;
  ASSERT_EQ(CGMW_WriteTile(&tile), 0);
  EXPECT_EQ(Text(), "TILE 2 1 255 \"\";\n");
}

TEST_F(WriterTest, BitonalTileWithoutDataLeavesTheRecordAlone) {
  unsigned char data[3] = {1, 2, 3};
  CGM_SdrMember empty{};
  RTI_BitonalTile tile{};
  tile.colourMode = 0;
  // With compression 1 the three data bytes are left out although length says 3. The element has 7
  // bytes: two 16-bit fields, two one-byte colour indexes and the zero count of the empty record.
  tile.compression = 1;
  tile.background.index = 0;
  tile.foreground.index = 1;
  tile.parameters = &empty;
  tile.length = 3;
  tile.data = data;
  Open(CGMW_BINARY);
  ASSERT_EQ(CGMW_WriteBitonalTile(&tile), 0);
  EXPECT_EQ(tile.length, 3);  // the caller's record is not changed
  tile.compression = 2;
  // Direct mode turns each colour into three one-byte components, so the fixed part grows from 7
  // to 11 bytes. Compression 2 does carry the data, which brings the length to 14.
  tile.colourMode = 1;
  tile.foreground.red = 255;
  ASSERT_EQ(CGMW_WriteBitonalTile(&tile), 0);
  EXPECT_EQ(Bytes(), (ByteList{0x43, 0x87, 0, 1, 0, 0, 0, 1, 0, 0,             // no data
                               0x43, 0x8E, 0, 2, 0, 0, 0, 0, 0, 255, 0, 0, 0,  // direct
                               1,    2,    3}));
}
