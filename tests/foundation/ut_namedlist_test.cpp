/*
 * Tests named lists of strings through definition, change, lookup and deletion. Elements and Names
 * turn the null-terminated arrays handed out by the calls into vectors, so whole contents and
 * their order are compared at once. The calls return 0 when done and 1 when refused.
 */
#include "foundation/ut_namedlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ut_string.h"

namespace {

// The root is process-wide: each test uses names of its own and deletes them.

std::vector<std::string> Elements(const char* list) {
  const char** array = nullptr;
  std::vector<std::string> out;
  // The marker keeps a refused call apart from an empty list, which gives an empty vector.
  if (UT_GetNamedListElements(list, &array) != 0) return {"<failed>"};
  for (const char** p = array; *p; ++p) out.push_back(*p);
  // The strings were copied into the vector above, so nothing refers to the array once it is
  // released.
  UT_FreeNameArray(&array);
  return out;
}

std::vector<std::string> Names() {
  const char** array = nullptr;
  std::vector<std::string> out;
  if (UT_GetNamedListNames(&array) != 0) return {"<failed>"};
  for (const char** p = array; *p; ++p) out.push_back(*p);
  UT_FreeNameArray(&array);
  return out;
}

// The last argument of UT_ChangeNamedList is 0 to add and 1 to remove. Comparison is
// case-sensitive, so "V1" joins "v1", and removing an absent element still succeeds.
TEST(UtNamedList, ElementsAreASetInInsertionOrder) {
  ASSERT_EQ(UT_DefineNamedList("valves"), 0);
  EXPECT_EQ(UT_ChangeNamedList("valves", "v1", 0), 0);
  EXPECT_EQ(UT_ChangeNamedList("valves", "v2", 0), 0);
  EXPECT_EQ(UT_ChangeNamedList("valves", "v1", 0), 0);  // duplicate: kept once
  EXPECT_EQ(UT_ChangeNamedList("valves", "V1", 0), 0);
  EXPECT_EQ(Elements("valves"), (std::vector<std::string>{"v1", "v2", "V1"}));
  EXPECT_EQ(UT_ChangeNamedList("valves", "absent", 1), 0);
  EXPECT_EQ(UT_ChangeNamedList("valves", "v2", 1), 0);
  EXPECT_EQ(Elements("valves"), (std::vector<std::string>{"v1", "V1"}));
  int n = -1;
  EXPECT_EQ(UT_GetNamedListCount("valves", &n), 0);
  EXPECT_EQ(n, 2);
  // Defining again empties it.
  EXPECT_EQ(UT_DefineNamedList("valves"), 0);
  EXPECT_EQ(Elements("valves"), std::vector<std::string>{});
  EXPECT_EQ(UT_DeleteNamedList("valves"), 0);
}

TEST(UtNamedList, RemovingAnyElementKeepsTheOrderOfTheRest) {
  struct Case {
    const char* removed;
    std::vector<std::string> left;
  };
  // One case each for the first, middle and last element.
  const Case cases[] = {{"x", {"y", "w"}}, {"y", {"x", "w"}}, {"w", {"x", "y"}}};
  for (const Case& c : cases) {
    // Defining again clears what the previous pass left, so each pass starts empty.
    ASSERT_EQ(UT_DefineNamedList("ordered"), 0);
    for (const char* e : {"x", "y", "w"}) ASSERT_EQ(UT_ChangeNamedList("ordered", e, 0), 0);
    EXPECT_EQ(UT_ChangeNamedList("ordered", c.removed, 1), 0);
    EXPECT_EQ(Elements("ordered"), c.left) << "removed " << c.removed;
    // An element added afterwards still goes at the end.
    EXPECT_EQ(UT_ChangeNamedList("ordered", "z", 0), 0);
    // With "w" removed, for example, x y must become x y z. Inserts go beside a cursor, so one
    // left in the wrong place by the removal would show here.
    std::vector<std::string> grown = c.left;
    grown.push_back("z");
    EXPECT_EQ(Elements("ordered"), grown) << "removed " << c.removed;
  }
  EXPECT_EQ(UT_DeleteNamedList("ordered"), 0);
}

// The call takes over the heap string whether it is added, already present or refused, so the
// caller must never free it.
TEST(UtNamedList, AddElementOwnsTheStringInEveryCase) {
  ASSERT_EQ(UT_DefineNamedList("owned"), 0);
  UT_List* list = UT_FindNamedList("owned");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(UT_NamedListAddElement(list, UT_StrDup("a")), 0);
  // The duplicate and the refused append are freed (the leak checker would
  // report them otherwise).
  EXPECT_EQ(UT_NamedListAddElement(list, UT_StrDup("a")), 0);
  EXPECT_EQ(UT_NamedListAddElement(nullptr, UT_StrDup("b")), 1);
  EXPECT_EQ(UT_ListCount(&list), 1);
  EXPECT_EQ(UT_DeleteNamedList("owned"), 0);
}

TEST(UtNamedList, DeleteKeepsTheOrderOfTheOthers) {
  for (const char* n : {"nl-a", "nl-b", "nl-c"}) ASSERT_EQ(UT_DefineNamedList(n), 0);
  UT_ChangeNamedList("nl-b", "x", 0);
  EXPECT_EQ(UT_DeleteNamedList("nl-b"), 0);
  std::vector<std::string> names = Names();
  std::vector<std::string> ours;
  // Keeps only this test's prefix, because the root may also hold lists defined elsewhere.
  for (auto& n : names)
    if (n.rfind("nl-", 0) == 0) ours.push_back(n);
  EXPECT_EQ(ours, (std::vector<std::string>{"nl-a", "nl-c"}));
  EXPECT_EQ(UT_DeleteNamedList("nl-b"), 1);
  UT_DeleteNamedList("nl-a");
  UT_DeleteNamedList("nl-c");
}

// Names returns copies, so deleting lists while looping over them does not disturb the loop.
TEST(UtNamedList, DeletingTheFirstListKeepsTheOrderOfTheOthers) {
  // Lists of other tests may stand before these; deleting all of them first
  // makes "first" the head of the root list.
  for (const std::string& n : Names()) UT_DeleteNamedList(n.c_str());
  for (const char* n : {"first", "second", "third"}) ASSERT_EQ(UT_DefineNamedList(n), 0);
  EXPECT_EQ(UT_DeleteNamedList("first"), 0);
  // The root was emptied first, so the whole list of names can be compared without filtering.
  EXPECT_EQ(Names(), (std::vector<std::string>{"second", "third"}));
  UT_DeleteNamedList("second");
  UT_DeleteNamedList("third");
}

TEST(UtNamedList, RefusalsTable) {
  // Both outputs start with values no refusal should leave: the array must become null and the
  // count 0.
  const char** array = reinterpret_cast<const char**>(1);
  int n = 5;
  EXPECT_EQ(UT_GetNamedListElements("unknown", &array), 1);
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(UT_GetNamedListCount("unknown", &n), 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(UT_DefineNamedList(""), 1);
  EXPECT_EQ(UT_DefineNamedList(nullptr), 1);
  EXPECT_EQ(UT_DeleteNamedList(""), 1);
  EXPECT_EQ(UT_ChangeNamedList("unknown", "x", 0), 1);
  // A list that exists is needed here, so that the refusals come from the empty and null elements,
  // not from the name.
  ASSERT_EQ(UT_DefineNamedList("refusals"), 0);
  EXPECT_EQ(UT_ChangeNamedList("refusals", "", 0), 1);
  EXPECT_EQ(UT_ChangeNamedList("refusals", nullptr, 1), 1);
  EXPECT_EQ(UT_GetNamedListNames(nullptr), 1);
  EXPECT_EQ(UT_FreeNameArray(nullptr), 1);
  EXPECT_EQ(UT_FindNamedList("unknown"), nullptr);
  UT_DeleteNamedList("refusals");
}

}  // namespace
