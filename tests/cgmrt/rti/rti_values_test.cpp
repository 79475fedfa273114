// Value readers of both encodings and structured data records, driven on
// the parameters of a real element in an opened file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "cgmrt/rti/rti_private.h"
#include "tests/cgmrt/rti/rti_test_util.h"

using namespace rtitest;

namespace {

class Values : public ReaderTest {
 protected:
  // Opens a binary file whose second element (ESCAPE) carries the given
  // partitions, and stands at its parameters.
  void Binary(const std::vector<Bytes>& parts) {
    Bin b = Bin::Begin();
    b.Parts(6, 1, parts);
    OpenFile(std::string(b.out.begin(), b.out.end()) + std::string("\0\x40", 2));
    int code, more, end;
    int64_t length;
    ASSERT_EQ(RTIP_ReadElementHeader(&code, &length, &more, &end), 0);
    ASSERT_EQ(RTIP_SkipElement(length, more, &end), 0);
    ASSERT_EQ(RTIP_ReadElementHeader(&code, &length, &more, &end), 0);
    ASSERT_EQ(code, CGM_E_ESCAPE);
    st = RTIP_ElementState{code, more, static_cast<int>(length & 1), length, nullptr};
  }
  // Opens a small clear-text file (for the VDC type) and scans the text.
  RTIP_Scan Text(const std::string& text) {
    if (!ctx) OpenFile("BEGMF 'x'; ENDMF;");
    text_ = text;
    return RTIP_Scan{reinterpret_cast<const unsigned char*>(text_.data()), 0,
                     static_cast<int64_t>(text_.size()), 0};
  }
  void OpenFile(const std::string& data) {
    file_ = std::make_unique<TempFile>(data);
    int enc, flag;
    int index = RTI_OpenCgmFile(file_->path(), &enc, &flag);
    ASSERT_GE(index, 0);
    RTIP_State().current = index;
    ctx = RTIP_Current();
  }
  RTIP_Scratch Scratch() { return RTIP_Scratch{RTIP_State().scratch, RTI_SCRATCH_SIZE}; }

  RTI_FileContext* ctx = nullptr;
  RTIP_ElementState st{};

 private:
  std::unique_ptr<TempFile> file_;
  std::string text_;
};

TEST_F(Values, BinaryIntegersFollowTheirPrecisionAndSign) {
  struct Case {
    Bytes bytes;
    int type;
    int precision;  // width code stored in the word the type reads
    int32_t expected;
  } cases[] = {
      {{0xFF}, 8, 0, 255},              // colour component: unsigned
      {{0xFF}, 12, 0, -1},              // integer: signed
      {{0xFF, 0xFF, 0xFE}, 12, 2, -2},  // 24-bit signed
      {{0x80, 0x00}, 1, 0, 32768},      // unsigned 16
      {{0x80, 0x00}, 11, 0, -32768},    // enumeration
      {{0x12, 0x34, 0x56, 0x78}, 13, 3, 0x12345678},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Binary({c.bytes});
    ctx->colourPrecision = ctx->integerPrecision = ctx->vdcIntegerPrecision = c.precision;
    int32_t v = 0;
    ASSERT_EQ(RTIP_ReadInt(&st, c.type, &v), 0);
    EXPECT_EQ(v, c.expected);
    RTI_Term();
    RTI_Init(nullptr, nullptr);
    ctx = nullptr;
  }
}

TEST_F(Values, BinaryRealsOfEveryForm) {
  struct Case {
    Bytes bytes;
    int type;
    double expected;
  } cases[] = {
      {{0xFF, 0xFF, 0x80, 0x00}, 0, -0.5},
      {{0x00, 0x02, 0x40, 0x00}, 0, 2.25},
      {{0x00, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00}, 1, 1.5},
      {{0x3F, 0xC0, 0x00, 0x00}, 2, 1.5},
      {{0xC0, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}, 3, -3.141592653589793},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Binary({c.bytes});
    double v = 0;
    ASSERT_EQ(RTIP_ReadReal(&st, c.type, &v), 0);
    EXPECT_DOUBLE_EQ(v, c.expected);
    RTI_Term();
    RTI_Init(nullptr, nullptr);
  }
  Binary({{0, 0, 0, 0}});
  double v;
  EXPECT_EQ(RTIP_ReadReal(&st, 6, &v), 1);
  EXPECT_EQ(UT_LastError, 2016);
}

TEST_F(Values, ValuesCrossPartitionsAndTheirPadBytes) {
  // A 16-bit value split over a partition of 1 byte (padded) and one of 3.
  Binary({{0x12}, {0x34, 0xAB, 0xCD}});
  int32_t a = 0, b = 0;
  ASSERT_EQ(RTIP_ReadInt(&st, 5, &a), 0);
  ASSERT_EQ(RTIP_ReadInt(&st, 5, &b), 0);
  EXPECT_EQ(a, 0x1234);
  EXPECT_EQ(b, static_cast<int16_t>(0xABCD));
  EXPECT_EQ(RTIP_HasData(&st), 0);
  EXPECT_EQ(RTIP_ReadInt(&st, 0, &a), 1);
  EXPECT_EQ(UT_LastError, 2015);
}

TEST_F(Values, BinaryStrings) {
  CGM_Span span{};
  char room[8];
  void* owned = nullptr;
  // The long form with the continuation bit is refused.
  Binary({{255, 0x80, 0x02, 'a', 'b'}});
  span.data = room;
  EXPECT_EQ(RTIP_ReadString(&st, &span, sizeof room, &owned), 1);
  EXPECT_EQ(UT_LastError, 2015);
  RTI_Term();
  RTI_Init(nullptr, nullptr);
  // A string longer than the element is refused.
  Binary({{5, 'a', 'b'}});
  span.data = room;
  EXPECT_EQ(RTIP_ReadString(&st, &span, sizeof room, &owned), 1);
  EXPECT_EQ(UT_LastError, 2015);
  EXPECT_EQ(owned, nullptr);
  RTI_Term();
  RTI_Init(nullptr, nullptr);
  // Longer than the caller's buffer: a block of its own; then an empty one.
  Binary({{10, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0}});
  span.data = room;
  ASSERT_EQ(RTIP_ReadString(&st, &span, sizeof room, &owned), 0);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(std::string(span.data, span.length), "0123456789");
  RTIP_Free(owned);
  span.data = room;
  ASSERT_EQ(RTIP_ReadString(&st, &span, sizeof room, &owned), 0);
  EXPECT_EQ(span.length, 0);
  // No bytes left at all gives the empty string too.
  ASSERT_EQ(RTIP_ReadString(&st, &span, sizeof room, &owned), 0);
  EXPECT_EQ(span.length, 0);
}

TEST_F(Values, ClearTextNumbers) {
  struct Case {
    const char* text;
    bool found;
    double expected;
    int64_t consumed;
  } reals[] = {
      {"1.5E2 ", true, 150, 5},     {"15e1 ", true, 150, 4}, {"150 ", true, 150, 3},
      {"150. ", true, 150, 4},      {".5 ", true, 0.5, 2},   {". ", false, 0, 0},
      {"-2.5e-1;", true, -0.25, 7}, {"3E ", true, 3, 1},     {"16#FF ", true, 255, 5},
      {"+7 ", true, 7, 2},
  };
  for (const auto& c : reals) {
    SCOPED_TRACE(c.text);
    RTIP_Scan s = Text(c.text);
    double v = 0;
    EXPECT_EQ(RTIP_ScanReal(&s, &v), c.found ? 1 : 0);
    if (c.found) {
      EXPECT_DOUBLE_EQ(v, c.expected);
    }
    EXPECT_EQ(s.pos, c.consumed);
  }
  struct IntCase {
    const char* text;
    bool found;
    int64_t expected;
  } ints[] = {
      {"16#FF", true, 255},
      {"+16#ff", true, 255},
      {"2#11111111", true, 255},
      {"-8#17", true, -15},
      {"1_000", true, 1000},
      {"-", false, 0},
      {"4294967295", true, 4294967295LL},
      // Around the bound of the value: up to 2^62 / 10 before the last digit.
      {"999999999999999999", true, 999999999999999999LL},
      {"1000000000000000000", true, 1000000000000000000LL},
      {"-4_611_686_018_427_387_90", true, -461168601842738790LL},
      {"4611686018427387903", false, 0},
  };
  for (const auto& c : ints) {
    SCOPED_TRACE(c.text);
    RTIP_Scan s = Text(c.text);
    int64_t v = 0;
    EXPECT_EQ(RTIP_ScanIntegerValue(&s, &v), c.found ? 1 : 0);
    if (c.found) {
      EXPECT_EQ(v, c.expected);
    } else {
      EXPECT_EQ(s.pos, 0);
    }
  }
}

TEST_F(Values, ClearTextRealsMatchTheFormByFormConversion) {
  // A real is scanned in one pass where it can be; it must give the very
  // bits, the same end and the same refusals as trying a based integer, the
  // exponent form and then the mantissa form, each converted from its text.
  const std::string long20 = "12345678901234567890";
  // clang-format off
  const std::string cases[] = {
      "0", "-0", "+0", "-0.0", "0.", ".0", "-.5", "+.5", ".", "-", "+", "5.", "-5.", "5.e3",
      ".5e-3", "1e", "1e+", "1E-", "3E ", "7e0", "7e22", "7e23", "7e-22", "7e-23", "1.5E2",
      "-2.5e-1", "0.1", "0.3", "2.675", "1.7976931348623157e308", "1.8e308", "1e999", "1e-999",
      "4.9e-324", "2.2250738585072014e-308", "9007199254740993", "9007199254740992",
      "9007199254740991.5", "123456789012345678", "1234567890123456789", long20, long20 + ".5",
      "0." + long20, "0.000000000000000000001", "1e0000000000000000000000005",
      "1e-0000000000000000000000005", "00000000000000000000001.5", "3.14159265358979323846",
      "1_0", "2$", "12#3", "1.2.3", "1e5e5", "--1", "+-1", "1e" + std::string(300, '1'),
      std::string(255, '9') + ".5", "1." + std::string(256, '0'), std::string(255, '0') + "1",
      "5e-1;", "8.5,", "6.25)", "1.0E+00 ",
      // Based integers and texts that start like them but are not (a radix of
      // four digits or out of range, no digits after the mark).
      "16#FF", "-2#101", "+8#17", "016#F", "1234#5", "99#1", "17#1", "1#1", "16#", "16#G",
      "16#FF.5", "-#1", "#1"};
  // clang-format on
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    RTIP_Scan fast = Text(text);
    double v = -1;
    const int found = RTIP_ScanReal(&fast, &v);
    const int64_t end = fast.pos;
    RTIP_Scan slow = Text(text);
    double w = -1;
    int64_t based = 0;
    int expected = RTIP_ScanBasedInteger(&slow, &based);
    if (expected)
      w = static_cast<double>(based);
    else
      expected = RTIP_ScanScaledReal(&slow, &w) || RTIP_ScanMantissa(&slow, &w);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(end, slow.pos);
    if (expected) {
      uint64_t a, b;
      std::memcpy(&a, &v, sizeof a);
      std::memcpy(&b, &w, sizeof b);
      EXPECT_EQ(a, b) << v << " against " << w;
    }
  }
}

TEST_F(Values, ClearTextNumberPieces) {
  // Each piece of the real and based-integer forms finds only its own form.
  struct Case {
    const char* text;
    int decimal, mantissa, scaled;  // found by each
    int64_t consumed;               // by the mantissa
  } cases[] = {
      {"2.5 ", 1, 1, 0, 3},   {"25 ", 0, 1, 0, 2}, {"0.25e1 ", 1, 1, 1, 4},
      {"25E-1 ", 0, 1, 1, 2}, {"e5 ", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double v;
    RTIP_Scan s = Text(c.text);
    EXPECT_EQ(RTIP_ScanDecimal(&s, &v), c.decimal);
    s = Text(c.text);
    EXPECT_EQ(RTIP_ScanMantissa(&s, &v), c.mantissa);
    EXPECT_EQ(s.pos, c.consumed);
    s = Text(c.text);
    EXPECT_EQ(RTIP_ScanScaledReal(&s, &v), c.scaled);
    if (c.scaled) {
      EXPECT_DOUBLE_EQ(v, 2.5);
    }
  }
  int exponent = 0;
  RTIP_Scan s = Text("e-12;");
  ASSERT_EQ(RTIP_ScanExponent(&s, &exponent), 1);
  EXPECT_EQ(exponent, -12);
  s = Text("E+;");
  EXPECT_EQ(RTIP_ScanExponent(&s, &exponent), 0);
  EXPECT_EQ(s.pos, 0);
  int radix = 0, count = 0;
  char digits[RTIP_MAX_TOKEN + 1];
  s = Text("8#1792");
  ASSERT_EQ(RTIP_ScanRadix(&s, &radix), 1);
  EXPECT_EQ(radix, 8);
  ASSERT_EQ(RTIP_ScanBasedDigits(&s, radix, digits, &count), 1);
  EXPECT_EQ(count, 2);  // 9 is no octal digit
  int64_t value = 0;
  EXPECT_EQ(RTIP_ParseBased(digits, count, radix, &value), 1);
  EXPECT_EQ(value, 15);
  s = Text("17#1");
  EXPECT_EQ(RTIP_ScanRadix(&s, &radix), 0);
  EXPECT_EQ(RTIP_ParseBased("FFFFFFFFFFFFFFFFF", 17, 16, &value), 0);
}

TEST_F(Values, ClearTextRunsAreBounded) {
  std::string digits(256, '7');
  std::string name(256, 'A');
  int64_t v;
  double d;
  char buffer[RTIP_MAX_TOKEN + 1];
  int length;
  RTIP_Scan s = Text(digits + ";");
  EXPECT_EQ(RTIP_ScanInteger(&s, &v), 0);
  s = Text(digits + ";");
  EXPECT_EQ(RTIP_ScanReal(&s, &d), 0);
  s = Text("16#" + std::string(20, 'F') + ";");  // overflows 64 bits
  EXPECT_EQ(RTIP_ScanBasedInteger(&s, &v), 0);
  s = Text(std::string(30, '9') + ";");
  EXPECT_EQ(RTIP_ScanInteger(&s, &v), 0);
  s = Text(name + ";");
  EXPECT_EQ(RTIP_ScanName(&s, buffer, &length), 0);
  s = Text(name.substr(1) + ";");
  EXPECT_EQ(RTIP_ScanName(&s, buffer, &length), 1);
  EXPECT_EQ(length, 255);
  // Names fold to upper case and drop "$" and "_".
  s = Text("line_width$ 3");
  EXPECT_EQ(RTIP_ScanName(&s, buffer, &length), 1);
  EXPECT_STREQ(buffer, "LINEWIDTH");
}

TEST_F(Values, ClearTextStringsPointsAndSeparators) {
  char room[64];
  CGM_Span span{0, room};
  RTIP_Scan s = Text("'it''s' x");
  ASSERT_EQ(RTIP_ScanQuotedString(&s, &span, sizeof room, nullptr), 1);
  EXPECT_EQ(std::string(span.data, span.length), "it's");
  // The closing quote must be followed by one more character.
  s = Text("\"abc\"");
  EXPECT_EQ(RTIP_ScanQuotedString(&s, &span, sizeof room, nullptr), 0);
  s = Text("\"unclosed");
  EXPECT_EQ(RTIP_ScanQuotedString(&s, &span, sizeof room, nullptr), 0);
  // Points with or without parentheses, commas and comments.
  for (const char* text : {"(3, -4) ", "3 -4 ", " %c% 3,%d%-4 ", "(3 -4)"}) {
    SCOPED_TRACE(text);
    s = Text(text);
    CGM_Point p{};
    ASSERT_EQ(RTIP_ScanPointValue(&s, &p), 1);
    EXPECT_EQ(p.x.i, 3);
    EXPECT_EQ(p.y.i, -4);
  }
  s = Text(" %note% / rest");
  EXPECT_EQ(RTIP_AtTerminator(&s), 1);
  EXPECT_EQ(s.text[s.pos], ' ');
}

// Builds one binary member {type, count, values} with 16-bit index and integer.
Bytes Member(int type, int count, const Bytes& values) {
  Bytes b = Bin::I16({type, count});
  b.insert(b.end(), values.begin(), values.end());
  return b;
}

Bytes Wrap(const Bytes& record) {
  Bytes b = Bin::Str(std::string(record.begin(), record.end()));
  return b;
}

TEST_F(Values, BinaryDataRecordsWrappedAndPlain) {
  Bytes record = Member(13, 1, Bin::Str("name"));
  Bytes real = Member(12, 1, {0x00, 0x02, 0x80, 0x00});  // fixed 32: 2.5
  Bytes ints = Member(9, 2, Bin::I16({7, -3}));
  record.insert(record.end(), real.begin(), real.end());
  record.insert(record.end(), ints.begin(), ints.end());
  for (int wrapped : {1, 0}) {
    SCOPED_TRACE(wrapped);
    Binary({wrapped ? Wrap(record) : record});
    ctx->sdrWrapMode = wrapped ? RTIP_SDR_WRAPPED : RTIP_SDR_PLAIN;
    CGM_SdrMember members[64];
    int count = 0;
    RTIP_Scratch scratch = Scratch();
    ASSERT_EQ(RTIP_ReadSdr(&st, nullptr, members, 64, &count, &scratch), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(members[0].kind, CGM_SDR_STRING);
    auto* name = static_cast<CGM_Span*>(members[0].values);
    EXPECT_EQ(std::string(name->data, name->length), "name");
    EXPECT_EQ(members[1].kind, CGM_SDR_REAL);
    EXPECT_DOUBLE_EQ(*static_cast<double*>(members[1].values), 2.5);
    EXPECT_EQ(members[2].count, 2);
    EXPECT_EQ(static_cast<int32_t*>(members[2].values)[1], -3);
    RTI_Term();
    RTI_Init(nullptr, nullptr);
  }
}

TEST_F(Values, HostileDataRecordsAreRefused) {
  struct Case {
    const char* what;
    Bytes record;
    int error;
  } cases[] = {
      {"data type 7", Member(7, 1, Bin::I16({1})), 2019},
      {"data type 23", Member(23, 1, Bin::I16({1})), 2019},
      {"negative count", Member(9, -2, Bin::I16({1})), 2018},
      // 32767 reals need 262136 bytes: more than the scratch area.
      {"count beyond the scratch area", Member(12, 32767, {}), 2017},
      {"values missing", Member(9, 3, Bin::I16({1})), 2015},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Binary({c.record});
    ctx->sdrWrapMode = RTIP_SDR_PLAIN;
    CGM_SdrMember members[4];
    int count = 0;
    RTIP_Scratch scratch = Scratch();
    EXPECT_EQ(RTIP_ReadSdr(&st, nullptr, members, 4, &count, &scratch), 1);
    EXPECT_EQ(UT_LastError, c.error);
    RTI_Term();
    RTI_Init(nullptr, nullptr);
  }
  // Nested records deeper than the limit are refused, not followed.
  Bytes nested = Member(9, 1, Bin::I16({5}));
  for (int depth = 0; depth < RTIP_MAX_SDR_DEPTH + 2; depth++) nested = Member(1, 1, nested);
  Binary({nested});
  ctx->sdrWrapMode = RTIP_SDR_PLAIN;
  CGM_SdrMember members[4];
  int count = 0;
  RTIP_Scratch scratch = Scratch();
  EXPECT_EQ(RTIP_ReadSdr(&st, nullptr, members, 4, &count, &scratch), 1);
  EXPECT_EQ(UT_LastError, 2018);
}

TEST_F(Values, MembersBeyondTheCapacityAreConsumed) {
  Bytes record;
  for (int i = 0; i < 5; i++) {
    Bytes m = Member(9, 1, Bin::I16({i}));
    record.insert(record.end(), m.begin(), m.end());
  }
  Binary({record});
  ctx->sdrWrapMode = RTIP_SDR_PLAIN;
  CGM_SdrMember members[3];
  int count = 0;
  RTIP_Scratch scratch = Scratch();
  ASSERT_EQ(RTIP_ReadSdr(&st, nullptr, members, 3, &count, &scratch), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(RTIP_HasData(&st), 0);
}

TEST_F(Values, ClearTextDataRecords) {
  RTIP_Scan s = Text(" \"14 1 'Helvetica' 9 2 3 -4 1 1 ' 9 1 42'\";");
  ctx->sdrWrapMode = RTIP_SDR_WRAPPED;
  CGM_SdrMember members[8];
  int count = 0;
  RTIP_Scratch scratch = Scratch();
  ASSERT_EQ(RTIP_ReadSdr(nullptr, &s, members, 8, &count, &scratch), 0);
  ASSERT_EQ(count, 3);
  auto* name = static_cast<CGM_Span*>(members[0].values);
  EXPECT_EQ(std::string(name->data, name->length), "Helvetica");
  EXPECT_EQ(static_cast<int32_t*>(members[1].values)[1], -4);
  auto* nested = static_cast<CGM_SdrMember*>(members[2].values);
  EXPECT_EQ(nested->type, 9);
  EXPECT_EQ(*static_cast<int32_t*>(nested->values), 42);
  EXPECT_TRUE(s.end);
  // The same record unwrapped; a producer's first record decides the form.
  s = Text(" 14 1 'Helvetica' 9 2 3 -4;");
  ctx->sdrWrapMode = RTIP_SDR_PROBE;
  scratch = Scratch();
  ASSERT_EQ(RTIP_ReadSdr(nullptr, &s, members, 8, &count, &scratch), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ctx->sdrWrapMode, RTIP_SDR_PLAIN);
  s = Text(" 7 1 1;");
  ctx->sdrWrapMode = RTIP_SDR_PLAIN;
  scratch = Scratch();
  EXPECT_EQ(RTIP_ReadSdr(nullptr, &s, members, 8, &count, &scratch), 1);
  EXPECT_EQ(UT_LastError, 2019);
}

}  // namespace
