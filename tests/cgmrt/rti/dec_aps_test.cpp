// Application structure, escape, application data and message decoders.
#include <gtest/gtest.h>

#include "tests/cgmrt/rti/dec_trace.h"
#include "tests/cgmrt/rti/rti_test_util.h"

namespace {

using dectest::Cat;
using dectest::Decoded;
using rtitest::Bin;
using rtitest::Bytes;

class Aps : public rtitest::ReaderTest {};

// Members string "ab", real 1.5 and integers 1 2 3, in binary.
Bytes ThreeMembers() {
  // Each member is a 16-bit data type, a 16-bit count and then its values. The string is a length
  // byte and its text, and the real is 32-bit fixed point: 0, 1, 0x80, 0 is 1 + 32768/65536 = 1.5.
  // There is no length around the whole, so a caller that needs the wrapped form must pass the
  // bytes through Bin::Str.
  return Bytes{0, 13, 0, 1, 2, 'a', 'b', 0, 12, 0, 1, 0, 1, 0x80, 0, 0, 6, 0, 3, 0, 1, 0, 2, 0, 3};
}
// The trace form of ThreeMembers(), so the two must change together: name, member count, then
// type, count and values of each member. The element name is missing because Decoded::Of returns
// lines without it; a comparison with whole trace lines has to put it in front.
const char* kThreeMembers = "'attr' 3 [13 1 k5: 'ab'] [12 1 k4: 1.5] [6 3 k1: 1 2 3]";

TEST_F(Aps, BinaryStructuresEscapesAndMessages) {
  Bytes members = ThreeMembers();
  Decoded d;
  dectest::DecodeBinary(
      Bin::Begin()
          .Code(CGM_E_BEGAPS, Cat({Bin::Str("id1"), Bin::Str(""), Bin::I16({1})}))
          .Code(CGM_E_APSATTR,
                Cat({Bin::Str("attr"), Bin::Str(std::string(members.begin(), members.end()))}))
          .Code(CGM_E_BEGAPSBODY)
          .Code(CGM_E_ENDAPS)
          .Code(CGM_E_ESCAPE, Cat({Bin::I16({42}), Bin::Str("")}))
          .Code(CGM_E_APPLDATA, Cat({Bin::I16({-7}), Bin::Str("xy")}))
          .Code(CGM_E_MESSAGE, Cat({Bin::I16({1}), Bin::Str("note")}))
          .End(),
      &d);
  ASSERT_EQ(d.result, 0) << d.error;
  // Comparing the whole trace makes an extra, missing or reordered record fail too.
  EXPECT_EQ(d.trace.lines, (std::vector<std::string>{
                               "BEGMF 't'",
                               "BEGAPS 'id1' '' 1",
                               std::string("APSATTR ") + kThreeMembers,
                               "BEGAPSBODY",
                               "ENDAPS",
                               "ESCAPE 42 ''",
                               "APPLDATA -7 'xy'",
                               "MESSAGE 1 'note'",
                               "ENDMF",
                           }));
}

TEST_F(Aps, ClearTextStructuresEscapesAndMessages) {
  // The cases also vary the syntax: either kind of quote, commas or blanks between parameters, a
  // keyword in lower case, and a doubled quote that stands for one. Keywords arrive as numbers,
  // STLIST as 0 and pic as 1.
  struct Case {
    const char* text;
    int code;
    const char* line;
  } cases[] = {
      {"BEGAPS 'hot1' 'grobject' STLIST;", CGM_E_BEGAPS, "'hot1' 'grobject' 0"},
      {"BEGAPS \"p\", '', pic;", CGM_E_BEGAPS, "'p' '' 1"},
      {"APSATTR 'attr' \"13 1 'ab' 12 1 1.5 6 3 1 2 3\";", CGM_E_APSATTR, kThreeMembers},
      {"ESCAPE 42, 'it''s';", CGM_E_ESCAPE, "42 'it's'"},
      {"ESCAPE 42 '';", CGM_E_ESCAPE, "42 ''"},
      {"APPLDATA 7 'x';", CGM_E_APPLDATA, "7 'x'"},
      {"MESSAGE ACTION 'hello';", CGM_E_MESSAGE, "1 'hello'"},
      {"MESSAGE NOACTION, \"x\";", CGM_E_MESSAGE, "0 'x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded d;
    dectest::DecodeClear(c.text, &d);
    ASSERT_EQ(d.result, 0) << d.error;
    EXPECT_EQ(d.Of(c.code), std::vector<std::string>{c.line});
  }
  // In order: an unknown keyword, a missing last parameter, another unknown keyword, a string
  // where a number is due, and a name without quotes.
  for (const char* text : {"BEGAPS 'a' 'b' SOMETIMES;", "BEGAPS 'a';", "MESSAGE LOUD 'x';",
                           "ESCAPE 'x';", "APSATTR name \"9 1 1\";"}) {
    SCOPED_TRACE(text);
    Decoded d;
    dectest::DecodeClear(text, &d);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.error, 2021);
  }
}

// A member of data type 7 (or outside 1 to 22) fails the attribute.
TEST_F(Aps, BadMemberTypesFail) {
  Decoded b;
  Bytes record{0, 7, 0, 1, 0, 5};
  dectest::DecodeBinary(
      Bin::Begin()
          .Code(CGM_E_APSATTR,
                Cat({Bin::Str("a"), Bin::Str(std::string(record.begin(), record.end()))}))
          .End(),
      &b);
  EXPECT_EQ(b.result, 1);
  EXPECT_EQ(b.error, 2019);
  Decoded c;
  // 23 is the first type above the range, and clear text reports it with the same 2019 as binary,
  // not with the 2021 of a syntax error.
  dectest::DecodeClear("APSATTR 'a' \"23 1 5\";", &c);
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.error, 2019);
}

// Members after the 64th are read but not delivered, and the element after
// the attribute is read in step, in both encodings.
TEST_F(Aps, MembersBeyondTheSixtyFourthAreConsumed) {
  std::string record, text;
  for (int i = 0; i < 70; i++) {
    // Six bytes a member: type 9, count 1 and a 16-bit value whose low byte is i. The explicit
    // length 5 is needed because the literal begins with a zero byte, where a plain C string would
    // end.
    record += std::string("\0\x09\0\x01\0", 5) + static_cast<char>(i);
    text += " 9 1 " + std::to_string(i);
  }
  // The delivered count is 64 too, not the 70 members of the record.
  std::string expected = "'many' 64";
  for (int i = 0; i < 64; i++) expected += " [9 1 k1: " + std::to_string(i) + "]";
  Decoded b;
  dectest::DecodeBinary(Bin::Begin()
                            .Code(CGM_E_APSATTR, Cat({Bin::Str("many"), Bin::Str(record)}))
                            .Code(CGM_E_LINETYPE, Bin::I16({3}))
                            .End(),
                        &b);
  ASSERT_EQ(b.result, 0) << b.error;
  EXPECT_EQ(b.Of(CGM_E_APSATTR), std::vector<std::string>{expected});
  EXPECT_EQ(b.Of(CGM_E_LINETYPE), std::vector<std::string>{"3"});
  Decoded c;
  dectest::DecodeClear("APSATTR 'many' \"" + text + "\"; LINETYPE 3;", &c);
  ASSERT_EQ(c.result, 0) << c.error;
  EXPECT_EQ(c.Of(CGM_E_APSATTR), std::vector<std::string>{expected});
  EXPECT_EQ(c.Of(CGM_E_LINETYPE), std::vector<std::string>{"3"});
}

// Files of the in-house producers may write records without the string
// around them; the callbacks see the same members either way.
TEST_F(Aps, UnwrappedRecordsOfInHouseProducersGiveTheSameMembers) {
  // MFDESC stands before the attribute in both files, so the producer is known when the bare
  // members are read.
  Decoded b;
  dectest::DecodeBinary(Bin::Begin()
                            .Code(CGM_E_MFDESC, Bin::Str("made by Pictora"))
                            .Code(CGM_E_APSATTR, Cat({Bin::Str("attr"), ThreeMembers()}))
                            .End(),
                        &b);
  ASSERT_EQ(b.result, 0) << b.error;
  EXPECT_EQ(b.Of(CGM_E_APSATTR), std::vector<std::string>{kThreeMembers});
  Decoded c;
  dectest::DecodeClear("MFDESC 'zerix'; APSATTR 'attr' 13 1 'ab' 12 1 1.5 6 3 1 2 3;", &c);
  ASSERT_EQ(c.result, 0) << c.error;
  EXPECT_EQ(c.Of(CGM_E_APSATTR), std::vector<std::string>{kThreeMembers});
}

}  // namespace
