/*
 * Checks scheme detection, the splitting of an anchor from a URL, and wildcard matching with its
 * translation to regular expressions. Tables pair an input with the exact result, and outputs
 * start at -1 where a test must tell a written value from an untouched one. Returned strings are
 * freed by the test.
 */
#include "foundation/ut_url.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Upper case is accepted in a scheme, but "http:/x" with one slash has none. A failed look-up
// still writes UT_URL_NO_SCHEME, except for null text, which leaves kind at -1.
TEST(UtUrl, SchemeTable) {
  struct {
    const char* text;
    int result, kind;
  } cases[] = {
      {"HTTP://host/a.cgm", 1, UT_URL_HTTP},
      {"http://x", 1, UT_URL_HTTP},
      {"file:///tmp/a", 1, UT_URL_FILE},
      {"mailto:a@b", 1, UT_URL_MAILTO},
      {"wais://w", 1, UT_URL_WAIS},
      {"afs://a", 1, UT_URL_AFS},
      {"C:\\dir\\a.cgm", 0, UT_URL_NO_SCHEME},
      {"http:/x", 0, UT_URL_NO_SCHEME},
      {"", 0, UT_URL_NO_SCHEME},
  };
  for (auto& c : cases) {
    int kind = -1;
    EXPECT_EQ(UT_GetUrlScheme(c.text, &kind), c.result) << c.text;
    EXPECT_EQ(kind, c.kind) << c.text;
  }
  int kind = -1;
  EXPECT_EQ(UT_GetUrlScheme(nullptr, &kind), 0);
  EXPECT_EQ(kind, -1);
}

// The URL is cut in place, so it must be a writable array; the anchor is a separate heap string
// that keeps any later hash.
TEST(UtUrl, SplitAnchorCutsAtTheFirstHash) {
  char url[] = "http://h/a.cgm#name(v1)#x";
  char* anchor = nullptr;
  ASSERT_EQ(UT_SplitAnchor(url, &anchor), 1);
  EXPECT_STREQ(url, "http://h/a.cgm");
  EXPECT_STREQ(anchor, "name(v1)#x");
  std::free(anchor);
  char plain[] = "a.cgm";
  EXPECT_EQ(UT_SplitAnchor(plain, &anchor), 0);
  EXPECT_STREQ(plain, "a.cgm");
}

// A star at either end drops the anchor on that side instead of adding ".*", so "*a*" becomes
// plain "a". Only a pattern made of stars alone gives ".*".
TEST(UtUrl, WildcardToRegexTable) {
  struct {
    const char* pattern;
    const char* expression;
  } cases[] = {
      {"a*b", "^a.*b$"}, {"*b", "b$"},   {"a*", "^a"},         {"a.b", "^a\\.b$"},
      {"a", "^a$"},      {".", "^\\.$"}, {"*", ".*"},          {"**", ".*"},
      {"a]}", "^a]}$"},  {"*a*", "a"},   {"(x)", "^\\(x\\)$"}, {"a**b", "^a.*.*b$"},
  };
  for (auto& c : cases) {
    char* re = nullptr;
    ASSERT_EQ(UT_WildcardToRegex(c.pattern, &re), 1) << c.pattern;
    EXPECT_STREQ(re, c.expression) << c.pattern;
    std::free(re);
  }
  // Escaping doubles every character of a pattern made only of specials.
  std::string specials(5000, '.');
  char* re = nullptr;
  ASSERT_EQ(UT_WildcardToRegex(specials.c_str(), &re), 1);
  // 5000 dots become 10000 characters, plus the leading ^ and the closing $.
  EXPECT_EQ(std::string(re).size(), 2 * specials.size() + 2);
  std::free(re);
}

// The return value says whether the call could be carried out, and matched holds the answer: "("
// taken as an expression returns 1 with no match.
TEST(UtUrl, WildcardMatchTable) {
  struct {
    const char* pattern;
    const char* name;
    int isExpression, matched;
  } cases[] = {
      {"v*", "valve", 0, 1},  {"v*", "pump", 0, 0},      {"*", "anything", 0, 1},
      {"*", "", 0, 1},        {"*lv*", "valve", 0, 1},   {"a.b", "axb", 0, 0},
      {"a.b", "a.b", 0, 1},   {"^p.*p$", "pump", 1, 1},  {"(", "(", 1, 0},
      {"[v]*", "[v]x", 0, 1}, {"valve", "valve2", 0, 0},
  };
  for (auto& c : cases) {
    int matched = -1;
    EXPECT_EQ(UT_WildcardMatch(c.pattern, c.name, c.isExpression, &matched), 1) << c.pattern;
    EXPECT_EQ(matched, c.matched) << c.pattern << " " << c.name;
  }
  int matched = -1;
  EXPECT_EQ(UT_WildcardMatch(nullptr, "x", 0, &matched), 0);
  EXPECT_EQ(matched, 0);
  EXPECT_EQ(UT_IsRegexSpecial(']'), 0);
  EXPECT_EQ(UT_IsRegexSpecial('|'), 1);
  EXPECT_EQ(UT_IsRegexSpecial(0), 0);
  // '$' + 256 would turn back into '$' if the argument were narrowed to a byte before the test.
  EXPECT_EQ(UT_IsRegexSpecial('$' + 256), 0);  // not a character at all
}

}  // namespace
