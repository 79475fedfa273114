/*
 * Exercises template definitions from parsing to copying: a name, a kind, an optional value list
 * and an optional constraint go in, and the tests check which combinations are accepted and what
 * is stored. Calls such as TA_Define and TA_SetValue return 1 on success and 0 on refusal, with
 * the reason left in UT_LastError, so a failing call is checked by both. Lists go in as null-ended
 * arrays built by Texts or by pushing a null onto a vector. Formatted lists come back as arrays
 * the caller must release, which Take does while copying them. Values and constraints parsed by a
 * test stay its own and are cleared apart from the definition.
 */
#include "model/ob_template.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ut_error.h"
#include "foundation/ut_string.h"

namespace {

// Null-ended text list from literals.
struct Texts {
  std::vector<const char*> items;
  // The closing null is added here, so Texts{} still gives a non-null array holding just the
  // terminator. That differs from passing nullptr, and TA_ParseValue treats the two differently.
  Texts(std::initializer_list<const char*> list) : items(list) { items.push_back(nullptr); }
  // The pointer lives as long as the Texts object. A temporary written inside a call lasts until
  // the full expression ends, so the array must not be kept beyond that.
  const char* const* get() const { return items.data(); }
};

// Copies a formatted list into strings and then releases the list, so the caller's pointer is dead
// afterwards and may be taken once. A null list gives an empty vector.
std::vector<std::string> Take(char** list) {
  std::vector<std::string> out;
  for (char** p = list; p && *p; ++p) out.emplace_back(*p);
  UT_StrArrayFreeItems(list, 1);
  return out;
}

// One row of inputs for TA_Define with the expected outcome. The row name goes into SCOPED_TRACE,
// so a failure inside the loop shows which row it came from.
struct DefineCase {
  const char* what;
  const char* name;
  const char* kind;
  std::vector<const char*> defaults;  // empty: none given
  const char* constraint;
  std::vector<const char*> constraintValues;  // empty: none given
  int code;                                   // 0: succeeds
};

TEST(TaDefine, EdgeCasesAsOneTable) {
  // Values are checked token by token: "3 12" is split into 3, which lies in 0 to 10, and 12,
  // which does not, so the row fails. Text ranges follow string order: "bb" lies between "ba" and
  // "bc", while "b" sorts before "ba" and is out of range. The default "none" passes a set holding
  // just 1 because it leaves no value to test.
  const DefineCase cases[] = {
      {"event named hover", "hover", "event", {}, nullptr, {}, 0},
      {"ZX event name", "ZX_button1press", "event", {"changegroup", "x"}, "fixed", {}, 0},
      {"text named hover", "hover", "text", {}, nullptr, {}, TA_ERR_EVENT_NAME_USED},
      {"event named click", "click", "event", {}, nullptr, {}, TA_ERR_NOT_AN_EVENT},
      {"kind not used", "a", "not used", {}, nullptr, {}, TA_ERR_BAD_KIND},
      {"unknown kind", "a", "colour", {}, nullptr, {}, TA_ERR_BAD_KIND},
      {"range inside", "n", "number", {"5"}, "range", {"0", "10"}, 0},
      {"range bounds included", "n", "number", {"0 10"}, "range", {"0", "10"}, 0},
      {"range outside", "n", "number", {"11"}, "range", {"0", "10"}, TA_ERR_OUT_OF_RANGE},
      {"one text, two tokens", "n", "number", {"3 12"}, "range", {"0", "10"}, TA_ERR_OUT_OF_RANGE},
      {"set member", "n", "number", {"2"}, "set", {"1", "2", "3"}, 0},
      {"set non-member", "n", "number", {"4"}, "set", {"1", "2", "3"}, TA_ERR_NOT_IN_SET},
      {"range without values", "n", "number", {}, "range", {}, TA_ERR_RANGE_SHAPE},
      {"set without values", "n", "number", {}, "set", {}, TA_ERR_SET_WITHOUT_VALUES},
      {"range of three", "n", "number", {}, "range", {"1", "2", "3"}, TA_ERR_CONSTRAINT_KIND},
      {"fixed with values", "n", "number", {}, "fixed", {"1"}, TA_ERR_CONSTRAINT_KIND},
      {"unknown constraint", "n", "number", {}, "between", {"1"}, TA_ERR_CONSTRAINT_KIND},
      {"number not read", "n", "number", {"five"}, nullptr, {}, TA_ERR_NOT_A_NUMBER},
      {"constraint not read", "n", "number", {}, "set", {"x"}, TA_ERR_NOT_A_NUMBER},
      {"text range", "t", "text", {"bb"}, "range", {"ba", "bc"}, 0},
      {"text below range", "t", "text", {"b"}, "range", {"ba", "bc"}, TA_ERR_OUT_OF_RANGE},
      {"text set", "t", "text", {"red"}, "set", {"red", "green"}, 0},
      {"text not in set", "t", "text", {"blue"}, "set", {"red", "green"}, TA_ERR_NOT_IN_SET},
      {"action with range", "a", "action", {}, "range", {"1", "2"}, TA_ERR_CONSTRAINT_KIND},
      {"default none", "n", "number", {"none"}, "set", {"1"}, 0},
  };
  for (const DefineCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows are const, so the terminators go onto copies. An empty vector stays empty and is
    // passed as nullptr below, which means the argument was not given, rather than given as a list
    // without entries.
    std::vector<const char*> defaults = c.defaults, values = c.constraintValues;
    if (!defaults.empty()) defaults.push_back(nullptr);
    if (!values.empty()) values.push_back(nullptr);
    // A non-null junk pointer makes the null check in the failing branch meaningful: TA_Define
    // itself has to reset the output when it refuses.
    TA_Definition* d = reinterpret_cast<TA_Definition*>(0x1);
    // Resetting the code keeps a leftover from the previous row from passing for this row's error.
    UT_LastError = -1;
    int ok = TA_Define(c.name, c.kind, defaults.empty() ? nullptr : defaults.data(), c.constraint,
                       values.empty() ? nullptr : values.data(), &d);
    if (c.code == 0) {
      // These two stop the test instead of merely recording a failure, because the next line reads
      // through d.
      ASSERT_EQ(ok, 1) << UT_LastError;
      ASSERT_NE(d, nullptr);
      EXPECT_STREQ(d->name, c.name);
      TA_FreeDefinition(d, TA_MASK_ALL, 1);
    } else {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(UT_LastError, c.code);
      EXPECT_EQ(d, nullptr);
    }
  }
}

TEST(TaDefine, DefaultNoneLeavesNoValueAndLongNamesAreCut) {
  TA_Definition* d = nullptr;
  ASSERT_EQ(TA_Define("n", "number", Texts{"none"}.get(), nullptr, nullptr, &d), 1);
  EXPECT_EQ(d->hasValue, 0);
  // Starts as junk so that the check below proves TA_FormatValue writes null when there is no
  // value to print.
  char** texts = reinterpret_cast<char**>(0x1);
  EXPECT_EQ(TA_FormatValue(d, &texts), 0);
  EXPECT_EQ(texts, nullptr);
  TA_FreeDefinition(d, TA_MASK_ALL, 1);

  std::string longName(300, 'q');
  ASSERT_EQ(TA_NewDefinition(longName.c_str(), TA_KIND_TEXT, &d), 1);
  // Names keep at most 255 characters: the 300 given here are cut without an error, and the first
  // 255 remain.
  EXPECT_EQ(std::string(d->name), longName.substr(0, 255));
  TA_FreeDefinition(d, TA_MASK_ALL, 1);
  EXPECT_EQ(TA_NewDefinition("p", TA_KIND_UNUSED, &d), 0);
  EXPECT_EQ(UT_LastError, TA_ERR_BAD_KIND);
}

// Setting values under a fixed constraint: equal passes, a change fails and
// leaves the value, and a list of another length is a change.
TEST(TaValue, FixedKeepsTheValue) {
  // The first list is the value the definition is fixed to, the second is the one offered
  // afterwards. A code of 0 means the second counts as equal.
  struct Case {
    const char* what;
    const char* kind;
    std::vector<const char*> first;
    std::vector<const char*> second;
    int code;
  };
  // Equality is judged on the parsed values, not on how the texts are divided: "1 2" and the pair
  // "1", "2" both give the numbers 1 and 2, so the fixed constraint lets the second through.
  const Case cases[] = {
      {"same text", "text", {"abc"}, {"abc"}, 0},
      {"changed text", "text", {"abc"}, {"abd"}, TA_ERR_FIXED},
      {"same numbers", "number", {"1 2"}, {"1", "2"}, 0},
      {"changed number", "number", {"1 2"}, {"1 3"}, TA_ERR_FIXED},
      {"longer list", "number", {"1 2"}, {"1 2 3"}, TA_ERR_FIXED},
      {"shorter list", "number", {"1 2 3"}, {"1"}, TA_ERR_FIXED},
      {"same action", "action", {"zoom", "-page"}, {"zoom", "-page"}, 0},
      {"longer action", "action", {"zoom"}, {"zoom", "-page"}, TA_ERR_FIXED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const char*> first = c.first, second = c.second;
    first.push_back(nullptr);
    second.push_back(nullptr);
    TA_Definition* d = nullptr;
    ASSERT_EQ(TA_Define("p", c.kind, first.data(), "fixed", nullptr, &d), 1) << UT_LastError;
    TA_Value v;
    int kind = 0;
    ASSERT_EQ(TA_KindFromName(c.kind, &kind), 1);
    ASSERT_EQ(TA_ParseValue(kind, second.data(), &v), 1);
    char** before = nullptr;
    // Taken before the attempt, so that a refused change can be shown to leave the printed value
    // as it was.
    TA_FormatValue(d, &before);
    EXPECT_EQ(TA_SetValue(d, &v, 1), c.code == 0 ? 1 : 0);
    if (c.code) {
      EXPECT_EQ(UT_LastError, c.code);
      char** after = nullptr;
      TA_FormatValue(d, &after);
      // Take releases both lists here; the other branch has to release the earlier one itself.
      EXPECT_EQ(Take(after), Take(before));
    } else {
      UT_StrArrayFreeItems(before, 1);
    }
    // Without checking, the value is replaced anyway.
    EXPECT_EQ(TA_SetValue(d, &v, 0), 1);
    // The value is still the test's to clear after being set twice, and the definition is released
    // separately.
    TA_ClearValue(&v);
    TA_FreeDefinition(d, TA_MASK_ALL, 1);
  }
}

TEST(TaValue, FixedPairAndPairRange) {
  TA_Definition* d = nullptr;
  ASSERT_EQ(TA_NewDefinition("at", TA_KIND_PAIR, &d), 1);
  TA_Value v;
  ASSERT_EQ(TA_ParseValue(TA_KIND_PAIR, Texts{"1.5", "2"}.get(), &v), 1);
  ASSERT_EQ(TA_SetValue(d, &v, 1), 1);
  TA_Constraint c;
  // A fixed constraint carries no values of its own. It refers to the value the definition holds,
  // here 1.5 and 2, which is why the value is set first.
  ASSERT_EQ(TA_ParseConstraint(TA_KIND_PAIR, TA_CONSTRAINT_FIXED, nullptr, &c), 1);
  ASSERT_EQ(TA_SetConstraint(d, &c), 1);
  TA_ClearConstraint(&c);
  // Changes just the test's own record. The definition still holds y as 2, so the check must
  // notice the difference.
  v.pair->y = 3;
  EXPECT_EQ(TA_CheckValue(d, &v), 0);
  EXPECT_EQ(UT_LastError, TA_ERR_FIXED);
  // A pair value record that does not hold two reals is a change as well.
  v.pair->y = 2;
  EXPECT_EQ(TA_CheckValue(d, &v), 1);
  v.count = 1;
  EXPECT_EQ(TA_CheckValue(d, &v), 0);
  EXPECT_EQ(UT_LastError, TA_ERR_FIXED);
  // The count is put back before clearing, so that the record is consistent again when its
  // contents are released.
  v.count = 2;
  TA_ClearValue(&v);

  // A range that the current value does not satisfy is refused and the old
  // constraint stays.
  ASSERT_EQ(TA_ParseConstraint(TA_KIND_PAIR, TA_CONSTRAINT_RANGE, Texts{"0 0", "1 1"}.get(), &c),
            1);
  // The held pair 1.5, 2 lies outside 0 0 to 1 1, and a new constraint is tested against the
  // current value before it replaces the old one.
  EXPECT_EQ(TA_SetConstraint(d, &c), 0);
  EXPECT_EQ(UT_LastError, TA_ERR_OUT_OF_RANGE);
  EXPECT_EQ(d->pair.constraintKind, TA_CONSTRAINT_FIXED);
  TA_ClearConstraint(&c);
  // A pair needs two readable numbers. An unreadable coordinate and a missing one give the same
  // error.
  ASSERT_EQ(TA_ParseValue(TA_KIND_PAIR, Texts{"x", "1"}.get(), &v), 0);
  EXPECT_EQ(UT_LastError, TA_ERR_NOT_A_NUMBER);
  ASSERT_EQ(TA_ParseValue(TA_KIND_PAIR, Texts{"1"}.get(), &v), 0);
  EXPECT_EQ(UT_LastError, TA_ERR_NOT_A_NUMBER);

  char** texts = nullptr;
  ASSERT_EQ(TA_FormatValue(d, &texts), 1);
  // A pair value prints as one text for each coordinate, with six decimals.
  EXPECT_EQ(Take(texts), (std::vector<std::string>{"1.500000", "2.000000"}));
  TA_FreeDefinition(d, TA_MASK_ALL, 1);
}

TEST(TaValue, ParseAndKindChecks) {
  TA_Value v;
  // A list without entries is an error, whereas the nullptr passed further down succeeds and gives
  // a value of the right kind that is not set.
  EXPECT_EQ(TA_ParseValue(TA_KIND_TEXT, Texts{}.get(), &v), 0);
  EXPECT_EQ(UT_LastError, TA_ERR_NO_FIRST_VALUE);
  EXPECT_EQ(TA_ParseValue(TA_KIND_UNUSED, Texts{"a"}.get(), &v), 0);
  EXPECT_EQ(UT_LastError, TA_ERR_BAD_KIND);
  ASSERT_EQ(TA_ParseValue(TA_KIND_NUMBER, nullptr, &v), 1);
  EXPECT_EQ(v.kind, TA_KIND_NUMBER);
  EXPECT_EQ(TA_ValueIsSet(&v), 0);
  // Spaces and tabs both separate numbers, and blanks at either end add no entry, so this single
  // text yields three. The value is kept for the kind and copy checks below.
  ASSERT_EQ(TA_ParseValue(TA_KIND_NUMBER, Texts{"  1\t2   3 "}.get(), &v), 1);
  ASSERT_EQ(v.count, 3);
  EXPECT_EQ(v.reals[2], 3.0);

  TA_Definition* d = nullptr;
  ASSERT_EQ(TA_NewDefinition("t", TA_KIND_TEXT, &d), 1);
  EXPECT_EQ(TA_SetValue(d, &v, 1), 0);
  EXPECT_EQ(UT_LastError, TA_ERR_VALUE_KIND);
  EXPECT_EQ(TA_CheckValue(d, &v), 0);
  EXPECT_EQ(UT_LastError, TA_ERR_VALUE_KIND);
  TA_Constraint c;
  // The constraint is valid by itself but belongs to numbers, so the text definition refuses it
  // with a different code from the one used for a value of the wrong kind.
  ASSERT_EQ(TA_ParseConstraint(TA_KIND_NUMBER, TA_CONSTRAINT_SET, Texts{"1"}.get(), &c), 1);
  EXPECT_EQ(TA_SetConstraint(d, &c), 0);
  EXPECT_EQ(UT_LastError, TA_ERR_CONSTRAINT_MISMATCH);
  TA_ClearConstraint(&c);

  // Copies are deep: clearing the source leaves the copy intact.
  TA_Value copy;
  // The target is initialised before the copy, since a local record starts with indeterminate
  // contents.
  TA_InitValue(&copy);
  ASSERT_EQ(TA_CopyValue(&v, &copy), 1);
  TA_ClearValue(&v);
  ASSERT_EQ(copy.count, 3);
  EXPECT_EQ(copy.reals[0], 1.0);
  TA_ClearValue(&copy);
  TA_FreeDefinition(d, TA_MASK_ALL, 1);
}

TEST(TaFormat, NumbersPairsAndConstraints) {
  TA_Definition* d = nullptr;
  ASSERT_EQ(
      TA_Define("n", "number", Texts{"0.5 12345678"}.get(), "range", Texts{"0", "1e9"}.get(), &d),
      1);
  char** texts = nullptr;
  ASSERT_EQ(TA_FormatValue(d, &texts), 1);
  // Numbers print with six significant digits, left-aligned and padded to eight characters: 0.5
  // gets five trailing spaces, while 12345678 becomes 1.23457e+07, which is longer than eight and
  // is not cut.
  EXPECT_EQ(Take(texts), (std::vector<std::string>{"0.5     ", "1.23457e+07"}));
  int ck = -1, count = -1;
  ASSERT_EQ(TA_FormatConstraint(d, &ck, &count, &texts), 1);
  EXPECT_EQ(ck, TA_CONSTRAINT_RANGE);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Take(texts), (std::vector<std::string>{"0       ", "1e+09   "}));

  TA_Value v;
  ASSERT_EQ(TA_GetValue(d, &v), 1);
  EXPECT_EQ(v.count, 2);
  TA_ClearValue(&v);
  TA_FreeDefinition(d, TA_MASK_ALL, 1);

  ASSERT_EQ(TA_NewDefinition("p", TA_KIND_PAIR, &d), 1);
  TA_Constraint c;
  ASSERT_EQ(TA_ParseConstraint(TA_KIND_PAIR, TA_CONSTRAINT_SET, Texts{"1 2", "3 4"}.get(), &c), 1);
  ASSERT_EQ(TA_SetConstraint(d, &c), 1);
  TA_ClearConstraint(&c);
  ASSERT_EQ(TA_FormatConstraint(d, &ck, &count, &texts), 1);
  // In a constraint each pair is one text with both coordinates, unlike a pair value, which gives
  // one text per coordinate.
  EXPECT_EQ(Take(texts), (std::vector<std::string>{"1.000000 2.000000", "3.000000 4.000000"}));
  // No value was ever set on this definition, so there is nothing to fetch and the call returns 0.
  EXPECT_EQ(TA_GetValue(d, &v), 0);
  TA_FreeDefinition(d, TA_MASK_ALL, 1);

  ASSERT_EQ(TA_Define("button1press", "event", Texts{"popup", "m"}.get(), "fixed", nullptr, &d), 1);
  ASSERT_EQ(TA_FormatConstraint(d, &ck, &count, &texts), 1);
  EXPECT_EQ(ck, TA_CONSTRAINT_FIXED);
  // Fixed has no list to print, so success comes with a count of 0 and a null list. The value
  // itself is read through TA_FormatValue.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(texts, nullptr);
  ASSERT_EQ(TA_FormatValue(d, &texts), 1);
  EXPECT_EQ(Take(texts), (std::vector<std::string>{"popup", "m"}));
  TA_FreeDefinition(d, TA_MASK_ALL, 1);

  char name[16];
  ASSERT_EQ(TA_KindName(TA_KIND_ACTION, name, sizeof name), 1);
  EXPECT_STREQ(name, "action");
  EXPECT_EQ(TA_KindName(1, name, sizeof name), 0);
  EXPECT_EQ(UT_LastError, TA_ERR_BAD_KIND);
}

TEST(TaConstraint, Equality) {
  struct Case {
    const char* what;
    int kind;
    int ckA;
    std::vector<const char*> a;
    int ckB;
    std::vector<const char*> b;
    int equal;
  };
  // Numbers compare by value, so "10" equals "10.0", and sets compare without regard to order.
  // Pair constraints compare unequal even when their contents match.
  const Case cases[] = {
      {"same range", TA_KIND_NUMBER, 1, {"0", "10"}, 1, {"0", "10.0"}, 1},
      {"other range", TA_KIND_NUMBER, 1, {"0", "10"}, 1, {"0", "11"}, 0},
      {"set in another order", TA_KIND_TEXT, 2, {"a", "b"}, 2, {"b", "a"}, 1},
      {"set of other size", TA_KIND_TEXT, 2, {"a", "b"}, 2, {"a"}, 0},
      {"fixed and fixed", TA_KIND_TEXT, 3, {}, 3, {}, 1},
      {"fixed and none", TA_KIND_TEXT, 3, {}, 0, {}, 0},
      {"pairs never", TA_KIND_PAIR, 2, {"1 1"}, 2, {"1 1"}, 0},
      {"events by kind", TA_KIND_EVENT, 3, {}, 3, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const char*> a = c.a, b = c.b;
    // Here an empty list is passed as an array holding just the null, also for the fixed and
    // absent constraints.
    a.push_back(nullptr);
    b.push_back(nullptr);
    TA_Constraint ca, cb;
    ASSERT_EQ(TA_ParseConstraint(c.kind, c.ckA, a.data(), &ca), 1);
    ASSERT_EQ(TA_ParseConstraint(c.kind, c.ckB, b.data(), &cb), 1);
    EXPECT_EQ(TA_ConstraintsEqual(&ca, &cb), c.equal);
    // A result of 0 can mean unequal or failed. A clear error code marks the first, and the
    // malformed range below shows the second.
    EXPECT_EQ(UT_LastError, 0);
    TA_ClearConstraint(&ca);
    TA_ClearConstraint(&cb);
  }
  TA_Constraint bad;
  TA_InitConstraint(&bad);
  // A range without a value kind or bounds cannot be compared, even with itself, so the result is
  // 0 with an error.
  bad.constraintKind = TA_CONSTRAINT_RANGE;
  EXPECT_EQ(TA_ConstraintsEqual(&bad, &bad), 0);
  EXPECT_EQ(UT_LastError, TA_ERR_CONSTRAINT_KIND);
}

TEST(TaDefinition, CopyByMaskIsDeep) {
  TA_Definition* src = nullptr;
  ASSERT_EQ(
      TA_Define("colour", "text", Texts{"red"}.get(), "set", Texts{"red", "blue"}.get(), &src), 1);
  TA_Definition dst{};
  ASSERT_EQ(TA_CopyDefinition(&dst, src, TA_MASK_ALL), 1);
  // The source is released before the copy is read, so text shared between the two would show up
  // here.
  TA_FreeDefinition(src, TA_MASK_ALL, 1);
  EXPECT_STREQ(dst.name, "colour");
  EXPECT_EQ(dst.kind, TA_KIND_TEXT);
  EXPECT_EQ(dst.hasValue, 1);
  EXPECT_STREQ(dst.text.value, "red");
  ASSERT_EQ(dst.text.constraintCount, 2);
  EXPECT_STREQ(dst.text.constraintTexts[1], "blue");

  // Values of another kind go only with the kind.
  TA_Definition* number = nullptr;
  ASSERT_EQ(TA_Define("n", "number", Texts{"4"}.get(), nullptr, nullptr, &number), 1);
  // Copying the value alone would put numbers into a text definition. It is refused, and the old
  // text stays.
  EXPECT_EQ(TA_CopyDefinition(&dst, number, TA_MASK_VALUE), 0);
  EXPECT_EQ(UT_LastError, TA_ERR_VALUE_KIND);
  EXPECT_STREQ(dst.text.value, "red");
  // With the kind in the mask the definition changes over to numbers. The name is not in the mask
  // and stays "colour", and the old text set does not carry over to the new kind.
  ASSERT_EQ(TA_CopyDefinition(&dst, number, TA_MASK_KIND | TA_MASK_VALUE), 1);
  EXPECT_EQ(dst.kind, TA_KIND_NUMBER);
  EXPECT_STREQ(dst.name, "colour");
  ASSERT_EQ(dst.number.count, 1);
  EXPECT_EQ(dst.number.values[0], 4.0);
  EXPECT_EQ(dst.number.constraintCount, 0);
  TA_FreeDefinition(number, TA_MASK_ALL, 1);
  // The last argument is 0 because dst is a local record: its contents are released, but not the
  // record itself. Definitions made by TA_Define or TA_NewDefinition pass 1.
  TA_FreeDefinition(&dst, TA_MASK_ALL, 0);
}

}  // namespace
