// Group extensions: one kind per name on a sheet, event names for event
// extensions, replies in a fixed order, and failures that leave the model
// exactly as it was.
#include "app/ap_group_ext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ut_namedlist.h"
#include "tests/app/group_fixture.h"
#include "tests/model/dump/model_dump.h"

namespace {

using grouptest::Grobject;
using grouptest::GroupPicture;

// Runs extension commands through the same three moves: fill a query, hand it to the sheet, free
// it. Every test starts on a fresh sheet "main" with groups a, b and c, and `Add` puts extensions
// on them. Tests then judge the result by return value, `UT_LastError`, a text dump of the whole
// sheet or the formatted reply. The query separator and the named lists live outside the sheet, so
// a test that sets them puts them back itself.
class Extensions : public grouptest::GroupTest {
 protected:
  void SetUp() override {
    grouptest::GroupTest::SetUp();
    Load({GroupPicture("main", Grobject("a", 5, 5, 20, 20) + Grobject("b", 25, 5, 40, 20) +
                                   Grobject("c", 45, 5, 60, 20))});
    sheet_ = SheetNamed("main");
  }
  // Adds an extension defined on the spot: 1 or 0 with UT_LastError.
  int Add(int selection, const char* group, const char* list, const char* name, const char* kind,
          std::vector<const char*> values = {}) {
    // The closing null counts towards `size()`, so a size above 1 means at least one real value:
    // {"12"} becomes 2, an empty list becomes 1 and passes null.
    values.push_back(nullptr);
    TA_Definition* d = nullptr;
    if (!TA_Define(name, kind, values.size() > 1 ? values.data() : nullptr, nullptr, nullptr, &d)) {
      // A definition the command language would refuse, made directly, to
      // reach the extension layer's own checks.
      int code = 0;
      // -1 keeps a definition that could not be built apart from the 0 of a refused add, so a
      // broken setup cannot pass as an expected failure.
      if (!TA_KindFromName(kind, &code) || !TA_NewDefinition(name, code, &d)) return -1;
    }
    AP_ExtensionQuery q;
    AP_InitExtensionQuery(&q);
    AP_SetAddExtensionQuery(nullptr, name, values.size() > 1, d, group, list, selection, &q);
    // The query is still used after this, so it must not lean on `d`.
    TA_FreeDefinition(d, TA_MASK_ALL, 1);
    const int r = AP_AddGroupExtension(sheet_, &q);
    AP_FreeExtensionQuery(&q);
    return r;
  }
  OB_Sheet* sheet_ = nullptr;
};

TEST_F(Extensions, FailuresChangeNothing) {
  // Only c gets this one. The first case below adds the name to a and b with another kind, and is
  // refused though neither has it: the kind is held per sheet, not per group.
  ASSERT_EQ(Add(0, "c", nullptr, "linkuri", "action", {"#x"}), 1);
  ASSERT_EQ(UT_DefineNamedList("ab"), 0);
  ASSERT_EQ(UT_ChangeNamedList("ab", "a", 0), 0);
  ASSERT_EQ(UT_ChangeNamedList("ab", "b", 0), 0);
  // Half good on purpose: a exists and zz does not, so an add that worked group by group would
  // leave a trace on a.
  ASSERT_EQ(UT_DefineNamedList("abz"), 0);
  ASSERT_EQ(UT_ChangeNamedList("abz", "a", 0), 0);
  ASSERT_EQ(UT_ChangeNamedList("abz", "zz", 0), 0);
  // b stays without a price, which makes list "ab" a mixed one for the change and delete below.
  ASSERT_EQ(Add(0, "a", nullptr, "price", "number", {"12"}), 1);
  const std::string before = DumpSheet(sheet_);
  const struct {
    const char* label;
    int selection;
    const char* group;
    const char* list;
    const char* name;
    const char* kind;
    int code;
  } cases[] = {
      {"another kind of linkuri", 1, nullptr, "ab", "linkuri", "text", AP_ERR_EXTENSION_KIND},
      {"event under another name", 0, "a", nullptr, "clicked", "event", TA_ERR_EVENT_NAME_USED},
      {"listed group missing", 1, nullptr, "abz", "note", "text", AP_ERR_LISTED_GROUP_MISSING},
      {"group missing", 0, "zz", nullptr, "note", "text", AP_ERR_LISTED_GROUP_MISSING},
      {"already there", 2, nullptr, nullptr, "price", "number", AP_ERR_EXTENSION_PRESENT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Add(c.selection, c.group, c.list, c.name, c.kind), 0) << c.label;
    // Read before the dump, so that the code is still the one left by the refused add.
    EXPECT_EQ(UT_LastError, c.code) << c.label;
    EXPECT_EQ(DumpSheet(sheet_), before) << c.label;
  }
  // A change where one listed group lacks the extension changes no group.
  TA_Value v;
  TA_InitValue(&v);
  const char* texts[] = {"99", nullptr};
  // 99 differs from the stored 12, so a change that goes through must show in the dump.
  ASSERT_EQ(TA_ParseValue(TA_KIND_NUMBER, texts, &v), 1);
  AP_ExtensionQuery q;
  AP_InitExtensionQuery(&q);
  AP_SetChangeExtensionQuery("price", &v, nullptr, "ab", 1, &q);
  EXPECT_EQ(AP_ChangeGroupExtension(sheet_, &q, 0), 0);
  EXPECT_EQ(UT_LastError, AP_ERR_EXTENSION_MISSING);
  EXPECT_EQ(DumpSheet(sheet_), before);
  AP_SetDeleteExtensionQuery("price", nullptr, "ab", 1, &q);
  EXPECT_EQ(AP_DeleteGroupExtension(sheet_, &q), 0);
  EXPECT_EQ(DumpSheet(sheet_), before);
  // The same change on the group that has it.
  AP_SetChangeExtensionQuery("price", &v, "a", nullptr, 0, &q);
  EXPECT_EQ(AP_ChangeGroupExtension(sheet_, &q, 0), 1);
  AP_FreeExtensionQuery(&q);
  TA_ClearValue(&v);
  // Also proves that the dump shows extension values; without that, the equal dumps above would
  // say nothing.
  EXPECT_NE(DumpSheet(sheet_), before);
  UT_DeleteNamedList("ab");
  UT_DeleteNamedList("abz");
}

TEST_F(Extensions, QueriesListOwnNamesFirst) {
  // Added out of order, so the reply cannot be mere insertion order. Nor is it plain byte order,
  // which would put "@" before the letters: unmarked names come first, then the "@" names, each
  // part sorted.
  ASSERT_EQ(Add(0, "a", nullptr, "@ZX_zeta", "action", {"x"}), 1);
  ASSERT_EQ(Add(0, "a", nullptr, "name", "text", {"Pump"}), 1);
  ASSERT_EQ(Add(0, "a", nullptr, "@ZX_alpha", "action", {"y"}), 1);
  ASSERT_EQ(Add(0, "a", nullptr, "cursorenter", "event", {"@ZX_alpha"}), 1);
  // The event extension makes the group take hotspot events.
  EXPECT_TRUE(OB_GroupHasEventProperty(OB_FindGroup(sheet_, "a")));
  AP_ExtensionQuery q;
  AP_InitExtensionQuery(&q);
  AP_SetExtensionQuery(nullptr, "a", 0, &q);
  ASSERT_EQ(AP_QueryGroupExtensions(sheet_, &q), 1);
  char* text = nullptr;
  AP_SetQuerySeparator(",");
  ASSERT_EQ(AP_FormatExtensionQuery(1, &q, &text), 1);
  EXPECT_STREQ(text, "cursorenter,name,@ZX_alpha,@ZX_zeta");
  std::free(text);
  text = nullptr;
  // Kinds come in the same order as the names, so the two replies can be matched entry by entry.
  ASSERT_EQ(AP_FormatExtensionQuery(2, &q, &text), 1);
  EXPECT_STREQ(text, "event,text,action,action");
  std::free(text);
  AP_SetQuerySeparator("\n");
  AP_FreeExtensionQuery(&q);
  // Deleting the only event extension takes the group out of hotspot events.
  AP_SetDeleteExtensionQuery("cursorenter", "a", nullptr, 0, &q);
  ASSERT_EQ(AP_DeleteGroupExtension(sheet_, &q), 1);
  AP_FreeExtensionQuery(&q);
  EXPECT_FALSE(OB_GroupHasEventProperty(OB_FindGroup(sheet_, "a")));
}

// Values and constraints are lists joined with the query separator; an
// extension without a value answers "none".
TEST_F(Extensions, ValuesAndConstraintsJoinWithTheSeparator) {
  ASSERT_EQ(Add(0, "b", nullptr, "@ZX_run", "action", {"echo one", "echo two"}), 1);
  ASSERT_EQ(Add(0, "b", nullptr, "note", "text"), 1);
  const char* defaults[] = {"red", nullptr};
  const char* allowed[] = {"red", "green", nullptr};
  TA_Definition* d = nullptr;
  // Built by hand because `Add` passes no constraint.
  ASSERT_EQ(TA_Define("hue", "text", defaults, "set", allowed, &d), 1);
  AP_ExtensionQuery q;
  AP_InitExtensionQuery(&q);
  AP_SetAddExtensionQuery(nullptr, "hue", 1, d, "b", nullptr, 0, &q);
  TA_FreeDefinition(d, TA_MASK_ALL, 1);
  ASSERT_EQ(AP_AddGroupExtension(sheet_, &q), 1);
  AP_SetQuerySeparator(",");
  const struct {
    const char* name;
    int kind;
    const char* text;
  } cases[] = {
      {"@ZX_run", 4, "echo one,echo two"}, {"hue", 4, "red"},    {"note", 4, "none"},
      {"hue", 16, "set,red,green"},        {"note", 16, "none"},
  };
  for (const auto& c : cases) {
    AP_SetExtensionQuery(c.name, "b", 0, &q);
    // A missing value or constraint is still a successful query; "none" appears only in the
    // formatted text.
    ASSERT_EQ(AP_QueryGroupExtensions(sheet_, &q), 1) << c.name;
    char* text = nullptr;
    ASSERT_EQ(AP_FormatExtensionQuery(c.kind, &q, &text), 1) << c.name;
    EXPECT_STREQ(text, c.text) << c.name << " " << c.kind;
    std::free(text);
  }
  AP_SetQuerySeparator("\n");
  AP_FreeExtensionQuery(&q);
}

}  // namespace
