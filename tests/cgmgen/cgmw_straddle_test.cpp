// Binary values that cross a partition boundary: the value's bytes are split
// by the pad byte and the continuation header, and the reader puts them
// together again. Large elements whose values do not line up with the
// 32704-byte partitions (8-byte VDCs after a 2-byte indicator, 24-bit colour
// components, strings whose length word lands on the boundary) are written
// and read back.
#include <cmath>
#include <cstring>

#include "tests/cgmgen/cgmw_fixture.h"

namespace {

using cgmwrelay::Feed;
using cgmwrelay::Relay;

// Big-endian bytes of an IEEE double.
ByteList DoubleBytes(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  ByteList out(8);
  for (int i = 7; i >= 0; --i, bits >>= 8) out[static_cast<size_t>(i)] = bits & 0xFF;
  return out;
}

}  // namespace

TEST_F(WriterTest, ValuesAreSplitByTheContinuationHeader) {
  // An element of 40000 bytes: 32703 filler bytes put the value's first byte
  // last in the first partition, the rest follows the header of the last
  // partition (7296 bytes, 0x1C80).
  const struct {
    const char* name;
    int precision;  // integer precision code, or -1 for a real
    int realType;
    int32_t integer;
    double real;
    ByteList bytes;
  } cases[] = {
      {"16-bit", 1, 0, -2, 0, {0xFF, 0xFE}},
      {"24-bit", 2, 0, 0x123456, 0, {0x12, 0x34, 0x56}},
      {"32-bit", 3, 0, 0x0A0B0C0D, 0, {0x0A, 0x0B, 0x0C, 0x0D}},
      {"fixed 32", -1, CGMW_R_FIXED32, 0, 1.5, {0x00, 0x01, 0x80, 0x00}},
      {"double", -1, CGMW_R_FLOAT64, 0, -2.75, DoubleBytes(-2.75)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(CGMW_BINARY);
    Ctx()->integerPrecision = c.precision < 0 ? 1 : c.precision;
    CGMW_ElementState st{};
    st.code = CGM_E_ESCAPE;
    st.total = 40000;
    ASSERT_EQ(CGMW_BeginElement(&st), 0);
    const ByteList filler(32703, 0x11);
    ASSERT_EQ(CGMW_PutRawBytes(&st, filler.data(), 32703), 0);
    if (c.precision >= 0) {
      ASSERT_EQ(CGMW_PutBinaryInt(&st, CGMW_T_INTEGER, c.integer), 0);
    } else {
      ASSERT_EQ(CGMW_PutBinaryReal(&st, c.realType, c.real), 0);
    }
    const ByteList rest(static_cast<size_t>(st.total - st.written), 0x22);
    ASSERT_EQ(CGMW_PutRawBytes(&st, rest.data(), static_cast<int64_t>(rest.size())), 0);
    ASSERT_EQ(CGMW_EndElement(&st), 0);
    ByteList out = Bytes();
    ASSERT_EQ(out.size(), 4 + 32704 + 2 + 7296u);
    const size_t size = c.bytes.size();
    ByteList expected{c.bytes[0], 0x1C, 0x80};
    expected.insert(expected.end(), c.bytes.begin() + 1, c.bytes.end());
    expected.push_back(0x22);
    EXPECT_EQ(Slice(out, 4 + 32703, size + 3), expected);
  }
}

TEST_F(WriterTest, StringLengthWordAcrossTheBoundary) {
  // 32699 bytes of the first string leave its 3-byte prefix and text at
  // 32702 bytes: the second string's 255 marker and the high byte of its
  // length end the partition, the low byte opens the next one, whose odd
  // length (497) takes a pad byte at the end.
  Open(CGMW_BINARY);
  std::string first(32699, 'a');
  std::string second(0x1F0, 'b');
  CGM_Span spans[2] = {Span(first), Span(second)};
  RTI_StringList list{2, spans};
  ASSERT_EQ(CGMW_WriteStringList(CGM_E_FONTLIST, &list), 0);
  ByteList out = Bytes();
  ASSERT_EQ(out.size(), 4 + 32704 + 2 + 497 + 1u);
  EXPECT_EQ(Slice(out, 4 + 32702, 6), (ByteList{0xFF, 0x01, 0x01, 0xF1, 0xF0, 'b'}));
  EXPECT_EQ(out.back(), 0);
}

TEST_F(WriterTest, PolybezierOfRealPointsSplitsAValue) {
  // 5000 points of two doubles after the 2-byte indicator: 80002 bytes in
  // partitions of 32704, 32704 and 14594 (0x3902); the y of point 2043 has
  // 6 bytes before the first continuation header and 2 after it.
  Open(CGMW_BINARY);
  Ctx()->vdcType = 1;
  Ctx()->vdcRealPrecision = CGMW_R_FLOAT64;
  std::vector<CGM_Point> points(5000);
  for (size_t i = 0; i < points.size(); ++i) {
    points[i] = CGM_Point{RealVdc(0.5 * static_cast<double>(i)), RealVdc(-1.0 / (1.0 + i))};
  }
  RTI_Polybezier curve{1, 5000, points.data()};
  ASSERT_EQ(CGMW_WritePolybezier(&curve), 0);
  ByteList out = Bytes();
  ASSERT_EQ(out.size(), 4 + 32704 + 2 + 32704 + 2 + 14594u);
  EXPECT_EQ(Slice(out, 2, 2), (ByteList{0xFF, 0xC0}));
  const ByteList y = DoubleBytes(-1.0 / 2044.0);
  ByteList expected(y.begin(), y.begin() + 6);
  expected.insert(expected.end(), {0xFF, 0xC0, y[6], y[7]});
  EXPECT_EQ(Slice(out, 4 + 32698, 10), expected);
  EXPECT_EQ(Slice(out, 4 + 32704 + 2 + 32704, 2), (ByteList{0x39, 0x02}));
}

TEST_F(WriterTest, OnlyBytesBeyondTheAnnouncedTotalFail) {
  // The last partition holds 64 bytes: an 8-byte value that would run past
  // it fails, with nothing of it written, and the element can still be
  // completed.
  Open(CGMW_BINARY);
  CGMW_ElementState st{};
  st.code = CGM_E_ESCAPE;
  st.total = 32768;
  ASSERT_EQ(CGMW_BeginElement(&st), 0);
  const ByteList filler(32762, 0x33);
  ASSERT_EQ(CGMW_PutRawBytes(&st, filler.data(), 32762), 0);
  UT_LastError = -1;
  EXPECT_EQ(CGMW_PutBinaryReal(&st, CGMW_R_FLOAT64, 1.0), 1);
  EXPECT_EQ(UT_LastError, CGMW_ERR_OVERFLOW);
  EXPECT_EQ(st.written, 32762);
  EXPECT_EQ(CGMW_PutBinaryInt(&st, CGMW_T_S32, 9), 0);
  EXPECT_EQ(CGMW_PutBinaryInt(&st, CGMW_T_S16, 9), 0);
  EXPECT_EQ(CGMW_PutBinaryInt(&st, CGMW_T_U8, 1), 1);
  EXPECT_EQ(CGMW_EndElement(&st), 0);
  EXPECT_EQ(Bytes().size(), 4 + 32704 + 2 + 64u);
}

TEST_F(ReadBackTest, LargeElementsAreReadBackAcrossPartitions) {
  Relay relay;
  relay.source = CGMW_BINARY;
  relay.target = CGMW_BINARY;
  Open(CGMW_BINARY);
  Feed f(&relay);
  CGM_Span name = Span("straddle");
  f.Record(CGM_E_BEGMF, &name);
  f.Int(CGM_E_MFVERSION, 4);
  f.Int(CGM_E_VDCTYPE, 1);
  f.RealPrec(CGM_E_VDCREALPREC, 0.0, 12.0, 52);  // IEEE double
  f.Int(CGM_E_COLRPREC, 24);
  f.Int(CGM_E_COLRINDEXPREC, 16);
  std::string first(32699, 'f');
  std::string second(600, 's');
  CGM_Span fonts[2] = {Span(first), Span(second)};
  RTI_StringList fontList{2, fonts};
  f.Record(CGM_E_FONTLIST, &fontList);
  CGM_Span picture = Span("p");
  f.Record(CGM_E_BEGPIC, &picture);
  f.Int(CGM_E_COLRMODE, 1);
  f.None(CGM_E_BEGPICBODY);

  // 2 + 9 * 3700 bytes: the green of entry 3633 straddles the boundary.
  std::vector<int> rgb(3 * 3700);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<int>((i * 40503u) & 0xFFFFFF);
  RTI_ColourTable table{1, 3700, rgb.data()};
  f.Record(CGM_E_COLRTABLE, &table);
  std::vector<CGM_Point> points(5000);
  for (size_t i = 0; i < points.size(); ++i) {
    const double t = static_cast<double>(i);
    points[i] = CGM_Point{RealVdc(std::sin(t) * 1000.0), RealVdc(t / 7.0 - 300.0)};
  }
  RTI_Polybezier curve{2, 4999, points.data()};  // 1 + 3n points in continuous form
  f.Record(CGM_E_POLYBEZIER, &curve);
  RTI_Symbol symbol{3, 4100, 0, points.data()};
  f.Record(CGM_E_SYMBOL, &symbol);
  f.None(CGM_E_ENDPIC);
  f.None(CGM_E_ENDMF);
  ASSERT_NO_FATAL_FAILURE(ExpectReadBack(relay));
  EXPECT_GE(relay.expected.size(), 12u);
}
