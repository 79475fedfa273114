/*
 * Checks the helpers for heap-owned C strings, null-ended string arrays, wide text and in-place
 * edits of a buffer. Replacing goes through the address of the caller's slot, so the tests look at
 * both the return value and what the slot holds afterwards. Copies handed back belong to the test
 * and are released with free, UT_StrArrayFree or Take.
 */
#include "foundation/ut_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Takes ownership of s and frees it once its text is copied. Null turns into "<null>", so an
// unexpected null shows up as a failed comparison instead of a crash.
std::string Take(char* s) {
  std::string out = s ? s : "<null>";
  std::free(s);
  return out;
}

// The new value is the slot's own string, so freeing the old one before copying would read
// released memory.
TEST(UtString, ReplaceWithOwnValueKeepsTheText) {
  char* slot = UT_StrDup("valve");
  ASSERT_EQ(UT_StrReplace(&slot, slot), 1);
  EXPECT_STREQ(slot, "valve");
  EXPECT_EQ(UT_StrReplace(&slot, nullptr), 1);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(UT_StrReplace(nullptr, "x"), 0);
  std::free(slot);
}

TEST(UtString, ArrayReplaceWithOwnArrayKeepsTheStrings) {
  const char* src[] = {"a", "bb", nullptr};
  char** slot = nullptr;
  ASSERT_EQ(UT_StrArrayReplace(&slot, src), 1);
  ASSERT_EQ(UT_StrArrayReplace(&slot, slot), 1);
  int n = 0;
  ASSERT_EQ(UT_StrArrayCount(&n, slot), 1);
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(slot[0], "a");
  EXPECT_STREQ(slot[1], "bb");
  UT_StrArrayReplace(&slot, nullptr);
  EXPECT_EQ(slot, nullptr);
  UT_StrArrayFree(&slot);  // a slot holding null is left alone
}

TEST(UtString, ArrayDupCopiesDeeplyAndEmptyGivesNull) {
  const char* src[] = {"x", "yz", nullptr};
  char** copy = nullptr;
  int n = -1;
  ASSERT_EQ(UT_StrArrayDup(&copy, &n, src), 1);
  EXPECT_EQ(n, 2);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy[0], src[0]);
  EXPECT_STREQ(copy[1], "yz");
  EXPECT_EQ(copy[2], nullptr);
  UT_StrArrayFree(&copy);
  EXPECT_EQ(copy, nullptr);

  const char* empty[] = {nullptr};
  // A non-null start value that is never dereferenced: the null found afterwards must have been
  // written by the call.
  copy = reinterpret_cast<char**>(1);
  EXPECT_EQ(UT_StrArrayDup(&copy, &n, empty), 1);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(UT_StrArrayDup(&copy, &n, nullptr), 0);
  EXPECT_EQ(UT_StrArrayCount(&n, nullptr), 0);
}

TEST(UtString, WideRoundTripKeepsEveryByte) {
  std::string all;
  // Starts at 1 because a zero byte would end the C string; byte c therefore sits at index c - 1.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  UT_WChar* w = nullptr;
  ASSERT_EQ(UT_ToWide(&w, all.c_str()), 1);
  EXPECT_EQ(w[0xE9 - 1], 0xE9);  // zero-extended, not sign-extended
  UT_WChar* w2 = UT_WStrDup(w);
  char* back = nullptr;
  ASSERT_EQ(UT_FromWide(&back, w2), 1);
  EXPECT_EQ(Take(back), all);
  std::free(w);
  std::free(w2);
  EXPECT_EQ(UT_ToWide(&w, nullptr), 0);
  EXPECT_EQ(UT_FromWide(&back, nullptr), 0);
}

TEST(UtString, MakePrintableCutsAndBlanksControlBytes) {
  // 300 characters come back as 254. Tab, 0x85 and 0x9F turn into blanks, while 0xA0 is kept.
  std::string text(300, 'x');
  text[0] = '\t';
  text[1] = static_cast<char>(0x85);
  text[2] = static_cast<char>(0xA0);
  text[3] = static_cast<char>(0x9F);
  UT_MakePrintable(text.data());
  std::string got(text.c_str());
  ASSERT_EQ(got.size(), 254u);
  EXPECT_EQ(got.substr(0, 5), std::string(" ") + " " + static_cast<char>(0xA0) + " x");
}

TEST(UtString, TrimTable) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"\t a b \t", "a b"}, {"   ", ""}, {"", ""}, {"ab", "ab"}, {"  ab", "ab"}};
  for (auto& c : cases) {
    std::string s = c.in;
    UT_Trim(s.data());
    EXPECT_STREQ(s.c_str(), c.out) << "'" << c.in << "'";
  }
  UT_Trim(nullptr);
}

TEST(UtString, ReverseBitsMirrorsEachByte) {
  unsigned char b[] = {0x01, 0x03, 0xF0, 0x00, 0xA5};
  // Bit order is mirrored inside a byte, not across the array: 0x03 (00000011) becomes 0xC0
  // (11000000), and 0xA5 reads the same both ways.
  UT_ReverseBits(b, 5);
  EXPECT_EQ(b[0], 0x80);
  EXPECT_EQ(b[1], 0xC0);
  EXPECT_EQ(b[2], 0x0F);
  EXPECT_EQ(b[3], 0x00);
  EXPECT_EQ(b[4], 0xA5);
  UT_ReverseBits(b, 0);
  // A negative count must leave the bytes alone, as zero does.
  UT_ReverseBits(b, -3);
  EXPECT_EQ(b[0], 0x80);
}

TEST(UtString, ConvertNewlinesTable) {
  struct {
    const char* in;
    int toLf;
    const char* out;
  } cases[] = {
      {"a\nb", 0, "a\r\nb"},       {"a\r\nb", 0, "a\r\nb"},
      {"\n\n", 0, "\r\n\r\n"},     {"no breaks\r", 0, "no breaks\r"},
      {"a\r\nb\r\n", 1, "a\nb\n"}, {"a\nb", 1, "a\nb"},
  };
  for (auto& c : cases)
    EXPECT_EQ(Take(UT_ConvertNewlines(c.in, c.toLf)), c.out) << c.in << " mode " << c.toLf;
  EXPECT_EQ(UT_ConvertNewlines(nullptr, 0), nullptr);
}

}  // namespace
