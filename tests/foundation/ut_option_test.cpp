/*
 * Tests reading options from an argument vector by name, with abbreviations, typed values, pairs,
 * lists and flags. Argv supplies the words, the calls shift its pointers and lower argc as they
 * consume options, and Left shows what remains. For single values and pairs, 1 means converted and
 * removed, -1 means removed although the value did not convert, and 0 means nothing was taken. The
 * remaining words therefore matter as much as the result.
 */
#include "foundation/ut_option.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ut_string.h"

namespace {

// An argument vector over owned copies of its words.
struct Argv {
  // Owns the characters that words points into, so it must not change once the pointers are taken.
  // Removals touch only words and argc.
  std::vector<std::string> store;
  std::vector<char*> words;
  int argc;
  explicit Argv(std::vector<std::string> w) : store(std::move(w)) {
    for (auto& s : store) words.push_back(s.data());
    // Ends the vector with null as main's argv does; argc does not count it.
    words.push_back(nullptr);
    argc = static_cast<int>(store.size());
  }
  std::vector<std::string> Left() const {
    std::vector<std::string> out;
    for (int i = 0; i < argc; ++i) out.push_back(words[i]);
    return out;
  }
  using V = std::vector<std::string>;
};

// 0 means a match, as with strcmp. The word must be a case-sensitive prefix of the option with at
// least n characters after the dash: "-pa" has two and passes for 2, "-p" has one and fails. The
// full word matches even when n is larger, as "-all" with 9 shows.
TEST(UtOption, MatchRuleTable) {
  struct {
    const char* option;
    const char* word;
    int n;
    int result;
  } cases[] = {
      {"-page", "-pa", 2, 0}, {"-page", "-pag", 2, 0},   {"-page", "-page", 2, 0},
      {"-page", "-p", 2, 1},  {"-page", "-pages", 2, 1}, {"-all", "-al", 3, 1},
      {"-all", "-all", 3, 0}, {"-all", "-all", 9, 0},    {"-page", "-Page", 2, 1},
      {"-page", "-px", 1, 1}, {nullptr, "-p", 0, 1},     {"-page", nullptr, 0, 1},
  };
  for (auto& c : cases)
    EXPECT_EQ(UT_MatchOption(c.option, c.word, c.n), c.result)
        << (c.option ? c.option : "null") << " " << (c.word ? c.word : "null") << " " << c.n;
}

TEST(UtOption, GetOptionConvertsAndRemoves) {
  Argv a({"zoom", "-pa", "2"});
  int v = 0;
  EXPECT_EQ(UT_GetOption("%d", "page", 2, &v, 0, &a.argc, a.words.data()), 1);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(a.Left(), Argv::V{"zoom"});

  // "%d" could read the 1 of "1.5", but the whole text has to convert, so the result is -1 and
  // both words are gone.
  Argv b({"x", "-scale", "1.5"});
  EXPECT_EQ(UT_GetOption("%d", "scale", 2, &v, 0, &b.argc, b.words.data()), -1);
  EXPECT_EQ(b.Left(), Argv::V{"x"});

  Argv c({"x", "-scale", "1.5", "-w", "abc"});
  float f = 0;
  EXPECT_EQ(UT_GetOption("%f", "scale", 2, &f, 0, &c.argc, c.words.data()), 1);
  EXPECT_FLOAT_EQ(f, 1.5f);
  EXPECT_EQ(UT_GetOption("%d", "w", 1, &v, 0, &c.argc, c.words.data()), -1);
  EXPECT_EQ(c.Left(), Argv::V{"x"});

  // Too near the end to have a value: absent, nothing removed.
  Argv d({"x", "-page"});
  EXPECT_EQ(UT_GetOption("%d", "page", 2, &v, 0, &d.argc, d.words.data()), 0);
  EXPECT_EQ(d.argc, 2);
  // The word that had no value above is still there and can be taken as a flag.
  EXPECT_EQ(UT_TakeFlag("page", 2, &d.argc, d.words.data()), 1);
  EXPECT_EQ(d.Left(), Argv::V{"x"});
  EXPECT_EQ(UT_GetOption("%d", "page", 2, &v, 0, nullptr, d.words.data()), 0);
}

TEST(UtOption, TextValuesAreBoundedByCapacity) {
  Argv a({"openurl", "-url", "http://a/b c", "-name", "0123456789"});
  char buf[11];
  // A value that fits is copied whole, blanks and leading dash included.
  EXPECT_EQ(UT_GetOption("%s", "url", 1, buf, 0, &a.argc, a.words.data()), 0);
  // The refusal for capacity 0 left the words in place, so the same option can be read again into
  // a larger buffer.
  char big[64];
  EXPECT_EQ(UT_GetOption("%s", "url", 1, big, sizeof big, &a.argc, a.words.data()), 1);
  EXPECT_STREQ(big, "http://a/b c");
  // Ten characters and the end fit in 11 bytes, not in 10.
  EXPECT_EQ(UT_GetOption("%s", "name", 1, buf, 10, &a.argc, a.words.data()), 0);
  // The command word, "-name" and its value are all still there after the refusal.
  EXPECT_EQ(a.argc, 3);
  EXPECT_EQ(UT_GetOption("%s", "name", 1, buf, sizeof buf, &a.argc, a.words.data()), 1);
  EXPECT_STREQ(buf, "0123456789");
  EXPECT_EQ(a.Left(), Argv::V{"openurl"});

  Argv b({"x", "-neg", "-value"});
  EXPECT_EQ(UT_GetOption("%s", "neg", 1, big, sizeof big, &b.argc, b.words.data()), 1);
  EXPECT_STREQ(big, "-value");

  // A scan format that writes text unbounded is refused outright.
  Argv c({"x", "-n", "abc"});
  EXPECT_EQ(UT_GetOption("%10c", "n", 1, big, sizeof big, &c.argc, c.words.data()), 0);
  EXPECT_EQ(c.argc, 3);
}

// The capacity applies to each value: 3 bytes hold "ab" but not "cde", and then all words stay. A
// value that does not convert costs the option and both values; too few words cost nothing. "a b"
// passes with 3 because only "a" is stored.
TEST(UtOption, PairTable) {
  struct {
    std::vector<std::string> words;
    const char* format;
    size_t capacity;
    int result;
    std::vector<std::string> left;
  } cases[] = {
      {{"c", "-at", "3", "4", "z"}, "%d", 0, 1, {"c", "z"}},
      {{"c", "-at", "3", "q"}, "%d", 0, -1, {"c"}},
      {{"c", "-at", "3"}, "%d", 0, 0, {"c", "-at", "3"}},
      {{"c", "-at", "ab", "cd"}, "%s", 3, 1, {"c"}},
      {{"c", "-at", "ab", "cde"}, "%s", 3, 0, {"c", "-at", "ab", "cde"}},
      {{"c", "-at", "a b", "cd"}, "%s", 3, 1, {"c"}},
  };
  for (auto& c : cases) {
    Argv a(c.words);
    char v1[8] = {}, v2[8] = {};
    EXPECT_EQ(UT_GetOptionPair(c.format, "at", 1, v1, v2, c.capacity, &a.argc, a.words.data()),
              c.result)
        << c.words.size() << c.format;
    EXPECT_EQ(a.Left(), c.left);
  }
  Argv a({"c", "-at", "12", "34"});
  int x = 0, y = 0;
  EXPECT_EQ(UT_GetOptionPair("%d", "at", 1, &x, &y, 0, &a.argc, a.words.data()), 1);
  // One number checks both values and their order: 12 * 100 + 34 = 1234, while swapped values
  // would give 3412.
  EXPECT_EQ(x * 100 + y, 1234);
  Argv b({"c", "-at", "a b", "cd"});
  char s1[4], s2[4];
  UT_GetOptionPair("%s", "at", 1, s1, s2, sizeof s1, &b.argc, b.words.data());
  EXPECT_STREQ(s1, "a");  // the scan stops at the blank
  EXPECT_STREQ(s2, "cd");
}

// A dash followed by a number is a value, so "-5" stays in the list and only "-y" ends it.
TEST(UtOption, ListTakesValuesUpToTheNextOption) {
  Argv a({"x", "-list", "a", "-5", "b", "-y"});
  char** list = nullptr;
  ASSERT_EQ(UT_GetOptionList("list", 2, &list, &a.argc, a.words.data()), 1);
  int n = 0;
  UT_StrArrayCount(&n, list);
  // Fatal on purpose, since the lines below index the array.
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(list[0], "a");
  EXPECT_STREQ(list[1], "-5");
  EXPECT_STREQ(list[2], "b");
  EXPECT_EQ(a.Left(), (Argv::V{"x", "-y"}));
  UT_StrArrayFree(&list);

  Argv b({"x", "-list", "-y", "v"});
  EXPECT_EQ(UT_GetOptionList("list", 2, &list, &b.argc, b.words.data()), 0);
  EXPECT_EQ(b.Left(), (Argv::V{"x", "-y", "v"}));  // the option word goes all the same
}

TEST(UtOption, FlagsAndPresence) {
  // Only the second "-on" has a plain word after it. UT_TakeFlag removes one occurrence per call,
  // while the UT_HasOption calls leave the vector as it is.
  Argv a({"x", "-on", "-on", "v"});
  EXPECT_EQ(UT_HasOptionValue("on", 2, &a.argc, a.words.data()), 1);
  EXPECT_EQ(UT_TakeFlag("on", 2, &a.argc, a.words.data()), 1);
  EXPECT_EQ(a.Left(), (Argv::V{"x", "-on", "v"}));
  EXPECT_EQ(UT_HasOption("on", 2, &a.argc, a.words.data()), 1);
  EXPECT_EQ(a.argc, 3);
  EXPECT_EQ(UT_HasOption("off", 2, &a.argc, a.words.data()), 0);

  Argv b({"x", "-on", "-v"});
  EXPECT_EQ(UT_HasOptionValue("on", 2, &b.argc, b.words.data()), 0);
  Argv empty({});
  EXPECT_EQ(UT_TakeFlag("on", 2, &empty.argc, empty.words.data()), 0);
  EXPECT_EQ(UT_HasOption("on", 2, nullptr, b.words.data()), 0);
}

// Positions are removed from the highest down, each listing once: a
// position listed twice also takes the word that moved into its place.
TEST(UtOption, RemoveArgsRemovesOncePerListing) {
  Argv a({"c", "a", "b", "d"});
  UT_RemoveArgs(&a.argc, a.words.data(), 1, 1, 0);
  EXPECT_EQ(a.Left(), (Argv::V{"c", "d"}));
  // Taken from the highest down, 9 is ignored, 3 removes "d", 3 again removes the "e" that moved
  // there, and 1 removes "a".
  Argv b({"c", "a", "b", "d", "e"});
  UT_RemoveArgs(&b.argc, b.words.data(), 3, 1, 3, 9, 0);  // 9 is beyond the words
  EXPECT_EQ(b.Left(), (Argv::V{"c", "b"}));
  UT_RemoveArgs(&b.argc, b.words.data(), 0, 1);  // 0 ends the list first
  EXPECT_EQ(b.argc, 2);
}

// Every word is looked at, word 0 included: a vector whose first word is
// the option (as a vector without its command word has) gives it up.
TEST(UtOption, WordZeroIsLookedAtToo) {
  Argv a({"-on", "x"});
  EXPECT_EQ(UT_TakeFlag("on", 2, &a.argc, a.words.data()), 1);
  EXPECT_EQ(a.Left(), Argv::V{"x"});
  // Each call removes its option and values, bringing the next option to position 0, until no
  // words are left.
  Argv b({"-page", "3", "-pair", "1", "2", "-list", "a", "b"});
  int page = 0;
  EXPECT_EQ(UT_GetOption("%d", "page", 2, &page, 0, &b.argc, b.words.data()), 1);
  EXPECT_EQ(page, 3);
  float x = 0, y = 0;
  EXPECT_EQ(UT_GetOptionPair("%f", "pair", 2, &x, &y, 0, &b.argc, b.words.data()), 1);
  EXPECT_EQ(y, 2.0f);
  char** list = nullptr;
  EXPECT_EQ(UT_GetOptionList("list", 2, &list, &b.argc, b.words.data()), 1);
  EXPECT_EQ(b.argc, 0);
  UT_StrArrayFree(&list);
}

}  // namespace
