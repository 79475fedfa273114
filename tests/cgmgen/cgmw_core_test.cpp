// Writer core: contexts, flushing and write failures, binary framing and the
// value encoders of both encodings.
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "tests/cgmgen/cgmw_fixture.h"

namespace {

// Writes an element of the given code whose parameters are count raw bytes.
int WriteRawElement(int code, const ByteList& data) {
  CGMW_ElementState st{};
  st.code = code;
  st.total = static_cast<int64_t>(data.size());
  if (CGMW_BeginElement(&st) != 0) return 1;
  if (CGMW_PutRawBytes(&st, data.data(), static_cast<int64_t>(data.size())) != 0) return 1;
  return CGMW_EndElement(&st);
}

}  // namespace

TEST_F(WriterTest, ContextTableRefusesBadRequests) {
  EXPECT_EQ(CGMW_Open(path_.c_str(), 4), -1);
  EXPECT_EQ(CGMW_GetLastError(), CGMW_ERR_ENCODING);
  EXPECT_EQ(CGMW_Open("/nonexistent-dir/out.cgm", CGMW_BINARY), -1);
  EXPECT_EQ(CGMW_GetLastError(), CGMW_ERR_OPEN);
  EXPECT_EQ(CGMW_SetOption(8), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_OPTION);
  EXPECT_EQ(CGMW_SetOption(7), 0);
  EXPECT_EQ(CGMW_Select(10), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_INDEX);
  EXPECT_EQ(CGMW_Select(3), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_NOT_OPEN);
  EXPECT_EQ(CGMW_Close(3), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_NOT_OPEN);
  EXPECT_EQ(CGMW_WriteNoParam(CGM_E_ENDPIC), 1);  // nothing current
  EXPECT_EQ(UT_LastError, CGMW_ERR_NOT_OPEN);

  for (int i = 0; i < CGMW_MAX_CONTEXTS; ++i) EXPECT_EQ(CGMW_Open(path_.c_str(), CGMW_BINARY), i);
  EXPECT_EQ(CGMW_Open(path_.c_str(), CGMW_BINARY), -1);
  EXPECT_EQ(CGMW_GetLastError(), CGMW_ERR_TOO_MANY);
  ASSERT_EQ(CGMW_Select(4), 0);
  EXPECT_EQ(CGMW_Close(4), 0);
  EXPECT_EQ(CGMW_Current(), nullptr);  // closing the current context clears it
  EXPECT_EQ(CGMW_Open(path_.c_str(), CGMW_CLEAR_TEXT), 4);
  EXPECT_EQ(CGMW_CloseAll(), 0);

  UT_LastError = 2005;
  EXPECT_EQ(CGMW_GetLastError(), -1);  // another module's code
}

TEST_F(WriterTest, FullDiskIsReportedByPutFlushAndClose) {
  index_ = CGMW_Open("/dev/full", CGMW_BINARY);
  ASSERT_GE(index_, 0);
  ASSERT_EQ(CGMW_Select(index_), 0);
  // A small element stays in the buffer; the close must still report that
  // it never reached the file.
  EXPECT_EQ(CGMW_WriteNoParam(CGM_E_BEGPICBODY), 0);
  EXPECT_EQ(CGMW_Close(index_), 1);
  EXPECT_EQ(CGMW_GetLastError(), CGMW_ERR_WRITE);

  // More than a buffer's worth: the put that flushes fails.
  index_ = CGMW_Open("/dev/full", CGMW_BINARY);
  ASSERT_EQ(CGMW_Select(index_), 0);
  ByteList block(40000, 0x55);
  UT_LastError = -1;
  EXPECT_EQ(CGMW_Put(block.data(), static_cast<int64_t>(block.size())), 1);
  EXPECT_EQ(CGMW_GetLastError(), CGMW_ERR_WRITE);
  EXPECT_EQ(CGMW_Flush(index_), 0);  // nothing left after the failed flush

  // END METAFILE flushes, and reports the failure there.
  CGM_Span empty{0, nullptr};
  ASSERT_EQ(CGMW_WriteString(CGM_E_BEGMF, &empty), 0);
  EXPECT_EQ(CGMW_WriteNoParam(CGM_E_ENDMF), 1);
  EXPECT_EQ(CGMW_GetLastError(), CGMW_ERR_WRITE);
  CGMW_WriteNoParam(CGM_E_ENDPIC);
  EXPECT_EQ(CGMW_CloseAll(), 1);
  EXPECT_EQ(CGMW_GetLastError(), CGMW_ERR_WRITE);
}

TEST_F(WriterTest, BufferFlushesWhenLessThanSixteenBytesAreLeft) {
  Open(CGMW_BINARY);
  ByteList block(32760, 0xAB);
  ASSERT_EQ(CGMW_Put(block.data(), static_cast<int64_t>(block.size())), 0);
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  ASSERT_EQ(CGMW_WriteNoParam(CGM_E_BEGPICBODY), 0);
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 32760);
  EXPECT_EQ(Bytes().size(), 32762u);
}

TEST_F(WriterTest, BinaryHeadersUseShortLongAndPartitionedForms) {
  Open(CGMW_BINARY);
  // ESCAPE is class 6, id 1: header word 0x6020 plus the length.
  ASSERT_EQ(WriteRawElement(CGM_E_ESCAPE, ByteList(30, 1)), 0);
  ASSERT_EQ(WriteRawElement(CGM_E_ESCAPE, ByteList(31, 2)), 0);
  ASSERT_EQ(WriteRawElement(CGM_E_ESCAPE, ByteList(40000, 3)), 0);
  ByteList out = Bytes();
  ASSERT_EQ(out.size(), (2 + 30) + (4 + 31 + 1) + (4 + 32704 + 2 + 7296));
  EXPECT_EQ(Slice(out, 0, 2), (ByteList{0x60, 0x3E}));
  size_t at = 32;
  EXPECT_EQ(Slice(out, at, 4), (ByteList{0x60, 0x3F, 0x00, 0x1F}));
  EXPECT_EQ(out[at + 4 + 31], 0);  // pad byte of the odd element
  at += 36;
  EXPECT_EQ(Slice(out, at, 4), (ByteList{0x60, 0x3F, 0xFF, 0xC0}));
  at += 4 + 32704;
  EXPECT_EQ(Slice(out, at, 2), (ByteList{0x1C, 0x80}));  // 7296, last partition
  EXPECT_EQ(out[at + 2], 3);
  EXPECT_EQ(out.back(), 3);
}

TEST_F(WriterTest, ValuesBeyondTheAnnouncedLengthFail) {
  Open(CGMW_BINARY);
  CGMW_ElementState st{};
  st.code = CGM_E_ESCAPE;
  st.total = 2;
  ASSERT_EQ(CGMW_BeginElement(&st), 0);
  EXPECT_EQ(CGMW_PutBinaryInt(&st, CGMW_T_S32, 7), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_OVERFLOW);
  // An element shorter than announced would shift every later header.
  EXPECT_EQ(CGMW_PutBinaryInt(&st, CGMW_T_U8, 7), 0);
  EXPECT_EQ(CGMW_EndElement(&st), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_OVERFLOW);
}

TEST_F(WriterTest, BinaryIntegersFollowTheirPrecisions) {
  Open(CGMW_BINARY);
  Ctx()->integerPrecision = 2;  // 24 bits
  CGMW_ElementState st{};
  st.code = CGM_E_ESCAPE;
  st.total = 1 + 2 + 3 + 4 + 1;
  ASSERT_EQ(CGMW_BeginElement(&st), 0);
  EXPECT_EQ(CGMW_PutBinaryInt(&st, CGMW_T_COLOUR, 255), 0);
  EXPECT_EQ(CGMW_PutBinaryInt(&st, CGMW_T_ENUM, -2), 0);
  EXPECT_EQ(CGMW_PutBinaryInt(&st, CGMW_T_INTEGER, -2), 0);
  EXPECT_EQ(CGMW_PutBinaryInt(&st, CGMW_T_U32, 0x01020304), 0);
  EXPECT_EQ(CGMW_PutBinaryInt(&st, 14, 1), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_INT_TYPE);
  EXPECT_EQ(CGMW_PutBinaryInt(&st, CGMW_T_S8, -1), 0);
  // Values wider than their precision are refused, not cut.
  for (auto [type, value] :
       {std::pair{CGMW_T_COLOUR, 256}, std::pair{CGMW_T_COLOUR, -1}, std::pair{CGMW_T_INDEX, 32768},
        std::pair{CGMW_T_S8, -129}, std::pair{CGMW_T_INTEGER, 1 << 23}}) {
    UT_LastError = -1;
    EXPECT_EQ(CGMW_PutBinaryInt(&st, type, value), 1) << type << " " << value;
    EXPECT_EQ(UT_LastError, CGMW_ERR_RANGE);
  }
  ASSERT_EQ(CGMW_EndElement(&st), 0);
  ByteList out = Bytes();
  EXPECT_EQ(Slice(out, 2, 11), (ByteList{0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4, 0xFF}));
}

TEST_F(WriterTest, BinaryRealsInFixedAndFloatingForms) {
  Open(CGMW_BINARY);
  CGMW_ElementState st{};
  st.code = CGM_E_ESCAPE;
  st.total = 4 + 8 + 4 + 8 + 4;
  ASSERT_EQ(CGMW_BeginElement(&st), 0);
  EXPECT_EQ(CGMW_PutBinaryReal(&st, CGMW_R_FIXED32, -0.5), 0);
  EXPECT_EQ(CGMW_PutBinaryReal(&st, CGMW_R_FIXED64, 1.25), 0);
  EXPECT_EQ(CGMW_PutBinaryReal(&st, CGMW_R_FLOAT32, 1.0), 0);
  EXPECT_EQ(CGMW_PutBinaryReal(&st, CGMW_R_FLOAT64, -2.0), 0);
  EXPECT_EQ(CGMW_PutBinaryReal(&st, 6, 1.0), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_REAL_TYPE);
  EXPECT_EQ(CGMW_PutBinaryReal(&st, CGMW_R_FIXED32, 40000.0), 1);  // no 16-bit whole part
  EXPECT_EQ(CGMW_PutBinaryReal(&st, CGMW_R_REAL, std::nan("")), 1);
  EXPECT_EQ(CGMW_PutBinaryReal(&st, CGMW_R_REAL, 3.75), 0);  // current precision: fixed 32
  ASSERT_EQ(CGMW_EndElement(&st), 0);
  ByteList out = Bytes();
  EXPECT_EQ(Slice(out, 2, 28), (ByteList{0xFF, 0xFF, 0x80, 0x00,                 //
                                         0,    0,    0,    1,    0x40, 0, 0, 0,  //
                                         0x3F, 0x80, 0,    0,                    //
                                         0xC0, 0,    0,    0,    0,    0, 0, 0,  //
                                         0,    3,    0xC0, 0}));
}

TEST_F(WriterTest, BinaryStringsUseTheLongFormAndRefuseWhatTheyCannotCarry) {
  Open(CGMW_BINARY);
  std::string medium(300, 'm');
  CGM_Span longSpan = Span(medium);
  ASSERT_EQ(CGMW_WriteString(CGM_E_BEGMF, &longSpan), 0);
  // Cutting a longer string to 32704 bytes would leave the announced length
  // wrong and corrupt the rest of the file: the string is refused whole.
  for (size_t length : {size_t{CGMW_MAX_STRING + 1}, size_t{40000}}) {
    std::string huge(length, 'h');
    CGM_Span hugeSpan = Span(huge);
    UT_LastError = -1;
    EXPECT_EQ(CGMW_WriteString(CGM_E_MFDESC, &hugeSpan), 1);
    EXPECT_EQ(UT_LastError, CGMW_ERR_OVERFLOW);
  }
  ByteList out = Bytes();
  EXPECT_EQ(Slice(out, 0, 7), (ByteList{0x00, 0x3F, 0x01, 0x2F, 0xFF, 0x01, 0x2C}));
  EXPECT_EQ(out[7], 'm');
  EXPECT_EQ(out.size(), 4 + 303 + 1u);  // odd length: a pad byte; nothing of MFDESC
}

// A refusal leaves its cause, with the size and the limit, for the message
// the user sees; the error word keeps its code. A value written afterwards
// does not clear it, CGMW_ClearRefusal and CGMW_Init do.
TEST_F(WriterTest, RefusalsNameWhatIsRefusedAndWhy) {
  Open(CGMW_BINARY);
  EXPECT_STREQ(CGMW_Refusal(), "");
  std::string huge(40000, 'h');
  CGM_Span hugeSpan = Span(huge);
  EXPECT_EQ(CGMW_WriteString(CGM_E_MFDESC, &hugeSpan), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_OVERFLOW);
  EXPECT_STREQ(CGMW_Refusal(),
               "a string of 40,000 characters is longer than the 32,704 a metafile string can "
               "hold");
  CGMW_ElementState st{};
  st.code = CGM_E_ESCAPE;
  st.total = 1;
  ASSERT_EQ(CGMW_BeginElement(&st), 0);
  struct Case {
    std::function<int()> put;
    int code;
    const char* reason;
  };
  const Case cases[] = {
      {[&] { return CGMW_PutBinaryInt(&st, CGMW_T_COLOUR, 256); }, CGMW_ERR_RANGE,
       "the value 256 is wider than the unsigned 8-bit precision it is written with"},
      {[&] { return CGMW_PutBinaryInt(&st, CGMW_T_INDEX, -40000); }, CGMW_ERR_RANGE,
       "the value -40,000 is wider than the 16-bit precision it is written with"},
      {[&] { return CGMW_PutBinaryReal(&st, CGMW_R_FIXED32, 40000.5); }, CGMW_ERR_REAL_FORMAT,
       "the value 40000.5 is beyond the 32-bit fixed-point precision it is written with"},
      {[&] { return CGMW_PutBinaryReal(&st, CGMW_R_FLOAT64, HUGE_VAL); }, CGMW_ERR_REAL_FORMAT,
       "a value that is not a finite number has no metafile form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    CGMW_ClearRefusal();
    UT_LastError = -1;
    EXPECT_EQ(c.put(), 1);
    EXPECT_EQ(UT_LastError, c.code);
    EXPECT_STREQ(CGMW_Refusal(), c.reason);
  }
  ASSERT_EQ(CGMW_PutBinaryInt(&st, CGMW_T_U8, 7), 0);
  EXPECT_STRNE(CGMW_Refusal(), "");
  ASSERT_EQ(CGMW_EndElement(&st), 0);
  ASSERT_EQ(CGMW_Close(index_), 0);
  // Clear text carries the long string whole but not cells without rows.
  Open(CGMW_CLEAR_TEXT);
  EXPECT_EQ(CGMW_WriteString(CGM_E_MFDESC, &hugeSpan), 0);
  st = CGMW_ElementState{};
  st.code = CGM_E_PATTABLE;
  ASSERT_EQ(CGMW_BeginElement(&st), 0);
  const unsigned char cells[] = {1, 2};
  EXPECT_EQ(CGMW_PutCellData(&st, cells, 2, 1, 0, 1), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_NOT_CLEAR);
  EXPECT_STREQ(CGMW_Refusal(), "clear text cannot carry cell data without a row width");
  CGMW_Init(nullptr, nullptr);
  EXPECT_STREQ(CGMW_Refusal(), "");
}

TEST_F(WriterTest, StringsContinueInTheNextPartition) {
  Open(CGMW_BINARY);
  std::string first(100, 'a');
  std::string second(CGMW_MAX_STRING, 'x');
  CGM_Span spans[2] = {Span(first), Span(second)};
  RTI_StringList list{2, spans};
  ASSERT_EQ(CGMW_WriteStringList(CGM_E_FONTLIST, &list), 0);
  ByteList out = Bytes();
  // 101 + 32707 bytes: a full partition, then the last 104 bytes.
  ASSERT_EQ(out.size(), 4 + 32704 + 2 + 104u);
  EXPECT_EQ(Slice(out, 0, 5), (ByteList{0x11, 0xBF, 0xFF, 0xC0, 100}));
  EXPECT_EQ(Slice(out, 4 + 101, 4), (ByteList{0xFF, 0x7F, 0xC0, 'x'}));
  EXPECT_EQ(Slice(out, 4 + 32704, 3), (ByteList{0x00, 0x68, 'x'}));
}

TEST_F(WriterTest, ClearTextRealsAreTrimmedInTheFraction) {
  Open(CGMW_CLEAR_TEXT);
  CGMW_ElementState st{};
  st.code = CGM_E_CHAREXPAN;
  ASSERT_EQ(CGMW_BeginElement(&st), 0);
  for (double v : {2.0, 0.125, 2.5, -0.5, 100.0}) EXPECT_EQ(CGMW_PutTextReal(&st, 4, v), 0);
  Ctx()->realDigits = 5;
  EXPECT_EQ(CGMW_PutTextReal(&st, 4, 2.5), 0);
  Ctx()->realDigits = 0;
  EXPECT_EQ(CGMW_PutTextReal(&st, 4, 100.0), 0);
  EXPECT_EQ(CGMW_PutTextReal(&st, 4, std::nan("")), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_REAL_FORMAT);
  Ctx()->vdcRealDigits = 2;
  EXPECT_EQ(CGMW_PutTextReal(&st, CGMW_R_VDC, 1.0), 0);
  ASSERT_EQ(CGMW_EndElement(&st), 0);
  EXPECT_EQ(Text(), "CHAREXPAN 2.0 0.1250 2.50 -0.50 100.0 2.50 100 1.0;\n");
}

TEST_F(WriterTest, ClearTextRealsKeepTheSignificantDigitsOfTheirPrecision) {
  Open(CGMW_CLEAR_TEXT);
  Ctx()->realDigits = 8;
  // A value the fixed form writes exactly, or with as many significant
  // digits as the precision holds, is written as before; a smaller one
  // takes the exponent form with that many significant digits, which reads
  // back nearer. The scale factor of a 32-bit clear-text save is such a one.
  const struct {
    double value;
    const char* written;
  } cases[] = {
      {0.125, "0.1250"},
      {0.1, "0.10"},
      {0.0123, "0.01230"},
      {static_cast<double>(0.3f), "0.30000001"},
      {static_cast<double>(0.0123f), "0.01230"},  // no nearer in exponent form
      {1234.5678901, "1234.56789010"},
      {0.0, "0.0"},
      {1.858e-7, "1.858E-7"},
      {-4.5e-9, "-4.5E-9"},
      {136.0 / 1463325000.0, "9.2939026E-8"},
      {1e-12, "1.0E-12"},
      {0.0123456789, "1.2345679E-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    CGMW_ElementState st{};
    st.code = CGM_E_CHAREXPAN;
    ASSERT_EQ(CGMW_BeginElement(&st), 0);
    EXPECT_EQ(CGMW_PutTextReal(&st, CGMW_R_REAL, c.value), 0);
    ASSERT_EQ(CGMW_EndElement(&st), 0);
  }
  std::string expected;
  for (const auto& c : cases) expected += std::string("CHAREXPAN ") + c.written + ";\n";
  EXPECT_EQ(Text(), expected);
}

TEST_F(WriterTest, ClearTextStringsPickTheirQuotes) {
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"plain", "\"plain\""},
      {"it's", "\"it's\""},            // no double quote
      {"say \"hi\"", "'say \"hi\"'"},  // only double quotes
      {"a'b\"c", "'a''b\"c'"},         // one of each: single, doubled
      {"x''y\"", "\"x''y\"\"\""},      // more singles: double, doubled
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    Open(CGMW_CLEAR_TEXT);
    CGM_Span span = Span(c.text);
    ASSERT_EQ(CGMW_WriteString(CGM_E_BEGMF, &span), 0);
    EXPECT_EQ(Text(), "BEGMF " + c.written + ";\n") << c.text;
  }
  // The doubling on its own, in a block grown by the quotes' number.
  unsigned char block[] = {'\'', 'a', '\'', '"', 0, 0};
  CGMW_DoubleQuotes(block, 4, 2, '\'');
  EXPECT_EQ(std::string(block, block + 6), "''a''\"");
}

TEST_F(WriterTest, ClearTextLinesWrapBeforeColumn101) {
  Open(CGMW_CLEAR_TEXT);
  RTI_ColourTable table{0, 20, nullptr};
  std::vector<int> colours(60, 255);
  table.colours = colours.data();
  ASSERT_EQ(CGMW_WriteColourTable(&table), 0);
  std::string text = Text();
  size_t line = 0;
  size_t longest = 0;
  for (char c : text) {
    if (c == '\n') {
      longest = std::max(longest, line);
      line = 0;
    } else {
      ++line;
    }
  }
  EXPECT_LT(longest, 101u);
  EXPECT_GT(longest, 90u);
  // "COLRTABLE 0" then 60 values of " 255": 11 + 4 n reaches 101 at n = 23;
  // after the wrap the line counts its line feed.
  EXPECT_EQ(
      text.substr(0, 11 + 22 * 4 + 1), "COLRTABLE 0" + [] {
        std::string s;
        for (int i = 0; i < 22; ++i) s += " 255";
        return s;
      }() + "\n");
}

TEST_F(WriterTest, ClearTextCellValuesSkipRowPadding) {
  Open(CGMW_CLEAR_TEXT);
  CGMW_ElementState st{};
  st.code = CGM_E_PATTABLE;
  ASSERT_EQ(CGMW_BeginElement(&st), 0);
  // Two rows of ten 1-bit cells, each row padded to 16 bits.
  const unsigned char bits[] = {0xA5, 0xC0, 0xFF, 0x40};
  ASSERT_EQ(CGMW_PutCellData(&st, bits, 4, -1, 10, 1), 0);
  // Two rows of three 8-bit cells padded to 16 bits; 16-bit cells unpadded.
  const unsigned char bytes[] = {1, 2, 3, 0, 4, 5, 6, 0};
  ASSERT_EQ(CGMW_PutCellData(&st, bytes, 8, 1, 3, 1), 0);
  const unsigned char words[] = {0x01, 0x00, 0xFF, 0xFF};
  ASSERT_EQ(CGMW_PutCellData(&st, words, 4, 2, 1, 1), 0);
  EXPECT_EQ(CGMW_PutCellData(&st, words, 3, 2, 1, 1), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_OVERFLOW);
  EXPECT_EQ(CGMW_PutCellData(&st, words, 4, 2, 0, 1), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_NOT_CLEAR);
  ASSERT_EQ(CGMW_EndElement(&st), 0);
  EXPECT_EQ(Text(), "PATTABLE 1 0 1 0 0 1 0 1 1 1 1 1 1 1 1 1 1 1 0 1 1 2 3 4 5 6 256 65535;\n");
}

TEST_F(WriterTest, DeferredDataIsLimitedToOneBuffer) {
  Open(CGMW_BINARY);
  Ctx()->deferring = 1;
  ByteList block(32767, 1);
  EXPECT_EQ(CGMW_Put(block.data(), 32767), 0);
  EXPECT_EQ(CGMW_Put(block.data(), 1), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_DEFERRED_FULL);
  Ctx()->deferring = 0;
  EXPECT_TRUE(Bytes().empty());
}

namespace {
int g_allocations = 0;
int g_failAt = -1;  // fail the n-th allocation (0-based), -1 never
void* CountingAlloc(size_t size) {
  if (g_allocations++ == g_failAt) return nullptr;
  return std::malloc(size);
}
int g_releases = 0;
void CountingFree(void* block) {
  ++g_releases;
  std::free(block);
}
}  // namespace

TEST_F(WriterTest, AllocationHooksCarryEveryBlockAndFailuresCloseCleanly) {
  for (int failAt : {0, 1, 2}) {
    g_allocations = g_releases = 0;
    g_failAt = failAt;
    CGMW_Init(CountingAlloc, CountingFree);
    EXPECT_EQ(CGMW_Open(path_.c_str(), CGMW_BINARY), -1);
    EXPECT_EQ(CGMW_GetLastError(), CGMW_ERR_MEMORY);
    EXPECT_EQ(g_releases, 2);  // the blocks that were had, given back
  }
  g_allocations = g_releases = 0;
  g_failAt = -1;
  CGMW_Init(CountingAlloc, CountingFree);
  Open(CGMW_CLEAR_TEXT);
  ASSERT_EQ(CGMW_WriteNoParam(CGM_E_ENDMF), 0);
  EXPECT_EQ(Text(), "ENDMF;\n");
  EXPECT_EQ(g_allocations, 3);
  EXPECT_EQ(g_releases, 3);
}

// Initialising again with contexts open closes them first: their buffered
// bytes reach the file and their blocks go back through the hook that made
// them.
TEST_F(WriterTest, InitClosesTheContextsStillOpen) {
  g_allocations = g_releases = 0;
  g_failAt = -1;
  CGMW_Init(CountingAlloc, CountingFree);
  Open(CGMW_CLEAR_TEXT);
  ASSERT_EQ(CGMW_WriteNoParam(CGM_E_ENDMF), 0);
  ASSERT_EQ(CGMW_Init(nullptr, nullptr), 0);
  EXPECT_EQ(g_releases, g_allocations);
  EXPECT_EQ(CGMW_Select(index_), 1);
  std::vector<unsigned char> out;
  ASSERT_TRUE(pwtest::ReadWholeFile(path_, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "ENDMF;\n");
  // Every slot is free again.
  for (int i = 0; i < CGMW_MAX_CONTEXTS; ++i) EXPECT_GE(CGMW_Open(path_.c_str(), CGMW_BINARY), 0);
}
