/*
 * The colour table is tested at two levels: as a bare dictionary of named colours, and through the
 * calls that work on a sheet, a window or the application. A Table owns one dictionary for the
 * length of a test, and Names gives its entries as strings so that order and content can be
 * compared at once. The table functions return nonzero for success, while the sheet-level calls
 * return 0 for success and 1 for failure and leave a code for OB_GetLastError. Entries are often
 * compared by pointer, because a bound reference holds the entry itself.
 */
#include "model/ob_color.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/ut_dict.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "tests/model/dump/model_dump.h"
#include "tests/model/model_fixture.h"

namespace {

// Destroys the table when the scope ends. A copy would destroy the same table twice, so it must
// not be passed by value; t may be replaced by hand once the old table has been destroyed.
struct Table {
  UT_Dict* t;
  explicit Table(UT_Dict* table) : t(table) {}
  ~Table() { OB_ColorTableDestroy(t); }
};

std::vector<std::string> Names(UT_Dict* table) {
  std::vector<std::string> names;
  int count = 0;
  // The array is the caller's to free, but the entries in it stay with the table, so the names are
  // copied into strings.
  OB_ColorEntry** list = OB_ColorTableList(table, &count);
  for (int i = 0; i < count; ++i) names.push_back(list[i]->name);
  std::free(list);
  return names;
}

TEST(ColorTable, DefaultColoursInTheirOrderAndTheBasicColours) {
  Table table(OB_NewDefaultColorTable());
  const std::vector<std::string> order = {"white", "black", "yellow", "magenta",
                                          "cyan",  "blue",  "green",  "red"};
  EXPECT_EQ(Names(table.t), order);
  char buffer[OB_COLOR_NAME_MAX + 1] = "";
  for (const std::string& name : order) {
    OB_ColorEntry* entry = nullptr;
    ASSERT_TRUE(OB_ColorTableFind(table.t, name.c_str(), &entry));
    // The components start at -1, which no basic colour has, so a value left unwritten fails the
    // comparison.
    OB_ColorEntry basic{buffer, -1, -1, -1};
    ASSERT_EQ(OB_BasicColorByName(name.c_str(), &basic), 1);
    EXPECT_STREQ(basic.name, name.c_str());
    EXPECT_EQ(basic.red, entry->red) << name;
    EXPECT_EQ(basic.green, entry->green) << name;
    EXPECT_EQ(basic.blue, entry->blue) << name;
  }
  OB_ColorEntry* red = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(table.t, "red", &red));
  EXPECT_EQ(red->red, 255);
  EXPECT_EQ(red->green, 0);
  OB_ColorEntry other{buffer, 1, 2, 3};
  EXPECT_EQ(OB_BasicColorByName("teal", &other), 0);
  EXPECT_EQ(other.red, 1);
}

TEST(ColorTable, AddFindRenameAndGeneratedNames) {
  Table table(OB_ColorTableCreate());
  OB_ColorEntry* first = nullptr;
  ASSERT_TRUE(OB_ColorTableAdd(table.t, 255, 0, 0, "red", &first));
  OB_ColorEntry* second = nullptr;
  EXPECT_FALSE(OB_ColorTableAdd(table.t, 1, 2, 3, "red", &second));
  EXPECT_EQ(second, nullptr);
  OB_ColorEntry* found = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(table.t, "red", &found));
  EXPECT_EQ(found, first);
  EXPECT_EQ(found->red, 255);
  OB_ColorEntry* unnamed = nullptr;
  ASSERT_TRUE(OB_ColorTableAdd(table.t, 12, 34, 56, nullptr, &unnamed));
  EXPECT_STREQ(unnamed->name, "R12G34B56");
  OB_ColorEntry* byRgb = nullptr;
  ASSERT_TRUE(OB_ColorTableFindRGB(table.t, 12, 34, 56, &byRgb));
  EXPECT_EQ(byRgb, unnamed);
  // The limit lies between 127 characters, accepted, and 128, refused.
  EXPECT_FALSE(OB_ColorTableAdd(table.t, 0, 0, 0, std::string(128, 'x').c_str(), nullptr));
  EXPECT_TRUE(OB_ColorTableAdd(table.t, 0, 0, 0, std::string(127, 'x').c_str(), nullptr));

  // Rename finds the entry by the name slot points at and then makes slot point at the new name.
  // The entry stays where it is, so pointers to it remain good.
  const char* slot = first->name;
  ASSERT_TRUE(OB_ColorTableRename(table.t, &slot, "crimson"));
  EXPECT_STREQ(slot, "crimson");
  EXPECT_STREQ(first->name, "crimson");
  EXPECT_FALSE(OB_ColorTableFind(table.t, "red", &found));
  ASSERT_TRUE(OB_ColorTableFind(table.t, "crimson", &found));
  EXPECT_EQ(found, first);
  ASSERT_TRUE(OB_ColorTableAdd(table.t, 1, 1, 1, "red", &second));
  ASSERT_TRUE(OB_ColorTableFind(table.t, "red", &found));
  EXPECT_EQ(found, second);
  slot = first->name;
  EXPECT_FALSE(OB_ColorTableRename(table.t, &slot, "R12G34B56"));
}

// Generated names are the colour written as "R%dG%dB%d" would write it, for
// every component 0..255 and far past it either way, in every position.
TEST(ColorTable, GeneratedNamesWriteTheColourInDecimal) {
  Table table(OB_ColorTableCreate());
  std::vector<int> values;
  // These 2201 values cover one to four digits on both sides of zero; the few added after them
  // reach five digits and both ends of int, where INT_MIN has no positive counterpart.
  for (int v = -1100; v <= 1100; ++v) values.push_back(v);
  for (int v : {9999, 10000, -10000, 123456789, INT_MAX, INT_MIN}) values.push_back(v);
  for (int v : values) {
    // v stands first and last, then in the middle. The two shapes cannot give the same colour, as
    // v would have to be 7 and 0 at once, so no name is asked for twice and no suffix can appear.
    for (const auto& [r, g, b] : {std::tuple{v, 7, v}, std::tuple{7, v, 0}}) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "R%dG%dB%d", r, g, b);
      OB_ColorEntry* entry = nullptr;
      ASSERT_TRUE(OB_ColorTableAdd(table.t, r, g, b, nullptr, &entry)) << expected;
      ASSERT_STREQ(entry->name, expected);
    }
  }
}

// An entry named after its colour keeps its name when it is recoloured; the
// colour it was named after still gets an entry of its own.
TEST(ColorTable, AColourWhoseGeneratedNameWasRecolouredGetsItsOwnEntry) {
  Table table(OB_ColorTableCreate());
  OB_ColorEntry* first = nullptr;
  ASSERT_TRUE(OB_ColorTableAdd(table.t, 4, 5, 6, nullptr, &first));
  ASSERT_TRUE(OB_ColorTableSetRGB(table.t, "R4G5B6", 200, 0, 0));
  OB_ColorEntry* second = nullptr;
  ASSERT_TRUE(OB_ColorTableAdd(table.t, 4, 5, 6, nullptr, &second));
  // R4G5B6 is held by an entry of another colour by now, so the new one gets _2; once that one is
  // recoloured too, the next free name is _3.
  EXPECT_STREQ(second->name, "R4G5B6_2");
  EXPECT_EQ(second->red, 4);
  EXPECT_EQ(first->red, 200);
  ASSERT_TRUE(OB_ColorTableSetRGB(table.t, "R4G5B6_2", 0, 200, 0));
  OB_ColorEntry* third = nullptr;
  ASSERT_TRUE(OB_ColorTableAdd(table.t, 4, 5, 6, nullptr, &third));
  EXPECT_STREQ(third->name, "R4G5B6_3");
  OB_ColorEntry* byRgb = nullptr;
  // The search goes by the present components: the first two entries are named after 4,5,6 but
  // have left that colour, so the third is the match.
  ASSERT_TRUE(OB_ColorTableFindRGB(table.t, 4, 5, 6, &byRgb));
  EXPECT_EQ(byRgb, third);
}

// A colour added with its generated name made beforehand gets the entry
// OB_ColorTableAdd gives it, also when an entry recoloured since holds the
// name; the name made once serves table after table.
TEST(ColorTable, GeneratedNamesMadeOnceServeEveryTable) {
  OB_GeneratedColorName name{};
  OB_GenerateColorName(4, 50, 255, &name);
  EXPECT_STREQ(name.text, "R4G50B255");
  EXPECT_EQ(name.length, 9u);
  // The second round meets a fresh table with the same name object, and would fail if the first
  // round had written its _2 suffix into it.
  for (int round = 0; round < 2; ++round) {
    Table table(OB_NewDefaultColorTable());
    OB_ColorEntry* made = nullptr;
    ASSERT_TRUE(OB_ColorTableAddGenerated(table.t, 4, 50, 255, &name, &made));
    EXPECT_STREQ(made->name, "R4G50B255");
    EXPECT_EQ(made->blue, 255);
    OB_ColorEntry* found = nullptr;
    ASSERT_TRUE(OB_ColorTableFind(table.t, "R4G50B255", &found));
    EXPECT_EQ(found, made);
    ASSERT_TRUE(OB_ColorTableSetRGB(table.t, "R4G50B255", 1, 1, 1));
    OB_ColorEntry* again = nullptr;
    ASSERT_TRUE(OB_ColorTableAddGenerated(table.t, 4, 50, 255, &name, &again));
    EXPECT_STREQ(again->name, "R4G50B255_2");
    EXPECT_EQ(Names(table.t).size(), 10u);
  }
  EXPECT_FALSE(OB_ColorTableAddGenerated(nullptr, 4, 50, 255, &name, nullptr));
}

// Every new default table is its own: its entries are keyed by its own
// names and bound to it, a colour changed in one is not changed in
// another, and colours added past the room it was made with follow the
// basic colours in order.
TEST(ColorTable, NewDefaultTablesAreEachTheirOwn) {
  Table a(OB_NewDefaultColorTable()), b(OB_NewDefaultColorTable());
  int count = 0;
  OB_ColorEntry** list = OB_ColorTableList(a.t, &count);
  ASSERT_EQ(count, 8);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(list[i]->table, a.t);
    EXPECT_EQ(list[i]->self, list[i]);
    EXPECT_EQ(UT_DictLookupName(a.t, list[i]->name)->name, list[i]->name);
  }
  std::free(list);
  ASSERT_TRUE(OB_ColorTableSetRGB(a.t, "red", 1, 2, 3));
  OB_ColorEntry* red = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(b.t, "red", &red));
  EXPECT_EQ(red->red, 255);
  std::vector<std::string> names = Names(b.t);
  for (int i = 0; i < 100; ++i) {
    OB_ColorEntry* made = nullptr;
    ASSERT_TRUE(OB_ColorTableAdd(b.t, i, 0, 0, nullptr, &made));
    names.push_back(made->name);
  }
  EXPECT_EQ(Names(b.t), names);
  OB_ColorEntry* found = nullptr;
  ASSERT_TRUE(OB_ColorTableFindRGB(b.t, 99, 0, 0, &found));
  EXPECT_STREQ(found->name, "R99G0B0");
  ASSERT_TRUE(OB_ColorTableFind(b.t, "white", &found));
  EXPECT_EQ(found->table, b.t);
  // A table made in memory of the caller's.
  std::vector<std::max_align_t> memory(OB_DefaultColorTableBytes() / sizeof(std::max_align_t) + 1);
  // The vector is made of max_align_t units so that the block is aligned for whatever the table
  // stores. The division rounds down and the 1 makes up for it: with 16-byte units, 100 bytes give
  // 6 + 1 units, or 112 bytes.
  UT_Dict* in = OB_NewDefaultColorTableIn(memory.data());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(Names(in), Names(a.t));
  ASSERT_TRUE(OB_ColorTableAdd(in, 7, 8, 9, nullptr, &found));
  EXPECT_EQ(found->table, in);
  OB_ColorTableDestroy(in);
}

TEST(ColorTable, MergeKeepsTheFirstColourOfAName) {
  Table dst(OB_ColorTableCreate());
  Table src(OB_ColorTableCreate());
  ASSERT_TRUE(OB_ColorTableAdd(dst.t, 0, 0, 2, "steel", nullptr));
  // The taken steel.0 forces the search for a free suffix on to steel.1, although its colour is
  // the same in both tables.
  ASSERT_TRUE(OB_ColorTableAdd(dst.t, 9, 9, 9, "steel.0", nullptr));
  ASSERT_TRUE(OB_ColorTableAdd(src.t, 0, 0, 1, "steel", nullptr));
  ASSERT_TRUE(OB_ColorTableAdd(src.t, 9, 9, 9, "steel.0", nullptr));
  ASSERT_TRUE(OB_ColorTableAdd(src.t, 5, 5, 5, "lead", nullptr));
  ASSERT_EQ(OB_ColorTableMerge(dst.t, src.t), 1);
  // steel differs and comes in under a new name, steel.0 agrees and adds nothing, and lead is new
  // and goes at the end.
  EXPECT_EQ(Names(dst.t), (std::vector<std::string>{"steel", "steel.0", "steel.1", "lead"}));
  OB_ColorEntry* e = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(dst.t, "steel", &e));
  EXPECT_EQ(e->blue, 2);
  ASSERT_TRUE(OB_ColorTableFind(dst.t, "steel.1", &e));
  EXPECT_EQ(e->blue, 1);

  Table copy(OB_ColorTableCopy(dst.t));
  EXPECT_EQ(DumpColorTable(copy.t), DumpColorTable(dst.t));
  // If the copy shared its entries with dst, this change would reach both and the dumps would
  // still agree.
  ASSERT_TRUE(OB_ColorTableSetRGB(copy.t, "lead", 6, 6, 6));
  EXPECT_NE(DumpColorTable(copy.t), DumpColorTable(dst.t));
}

// A merge of the shared basic table that found every colour in place is
// not repeated; each change of the destination between two merges makes the
// next one a full merge again.
TEST(ColorTable, MergeOfTheSharedTableAfterTheDestinationChanged) {
  UT_Dict* shared = OB_SharedDefaultColorTable();
  ASSERT_NE(shared, nullptr);
  struct Case {
    const char* change;
    std::vector<std::string> added;
  };
  // added lists what the last merge must bring in: a recoloured red conflicts and arrives as
  // red.0, a renamed red is missing and comes back, and an extra colour takes nothing away from
  // the basic ones.
  const Case cases[] = {
      {"none", {}},
      {"recolour", {"red.0"}},
      {"rename", {"red"}},
      {"add", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    Table dst(OB_NewDefaultColorTable());
    ASSERT_EQ(OB_ColorTableMerge(dst.t, shared), 1);
    std::vector<std::string> names = Names(dst.t);
    // Nothing has changed since the first merge, so this one has nothing to add, and the names
    // must come out the same.
    ASSERT_EQ(OB_ColorTableMerge(dst.t, shared), 1);
    EXPECT_EQ(Names(dst.t), names);
    const std::string change = c.change;
    if (change == "recolour") {
      ASSERT_TRUE(OB_ColorTableSetRGB(dst.t, "red", 1, 2, 3));
    }
    if (change == "rename") {
      OB_ColorEntry* red = nullptr;
      ASSERT_TRUE(OB_ColorTableFind(dst.t, "red", &red));
      const char* slot = red->name;
      ASSERT_TRUE(OB_ColorTableRename(dst.t, &slot, "crimson"));
      names.back() = "crimson";
    }
    if (change == "add") {
      ASSERT_TRUE(OB_ColorTableAdd(dst.t, 1, 2, 3, "rust", nullptr));
      names.push_back("rust");
    }
    ASSERT_EQ(OB_ColorTableMerge(dst.t, shared), 1);
    names.insert(names.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(Names(dst.t), names);
  }
}

TEST(ColorTable, NameOrder) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Letters come before digits, the reverse of their character codes, and apple before Zed shows
  // that capitals do not go first.
  const Case cases[] = {
      {"apple", "Zed", -1},  {"Zed", "9lives", -1}, {"apple", "9lives", -1},
      {"black", "blue", -1}, {"Red", "Blue", 1},    {"red", "red", 0},
  };
  for (const Case& c : cases) {
    const int r = OB_CompareColorNames(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
  }
}

using ColorOps = ModelTest;

TEST_F(ColorOps, ListColorNamesStartsWithNative) {
  char** names = nullptr;
  int count = 0;
  ASSERT_EQ(OB_ListColorNames(nullptr, &names, &count), 0);
  std::vector<std::string> got(names, names + count);
  EXPECT_EQ(got, (std::vector<std::string>{"native", "black", "blue", "cyan", "green", "magenta",
                                           "red", "white", "yellow"}));
  // The list ends in a null pointer after count names, which lets OB_FreeStringList find its end
  // without being given a count.
  EXPECT_EQ(names[count], nullptr);
  EXPECT_EQ(OB_FreeStringList(names), 0);

  OB_Sheet* sheet = OB_NewSheet(nullptr);
  ASSERT_NE(sheet, nullptr);
  const int32_t rgb[3] = {1, 2, 3};
  ASSERT_EQ(OB_DefineColor(sheet, "Zed", rgb), 0);
  ASSERT_EQ(OB_DefineColor(sheet, "apple", rgb), 0);
  ASSERT_EQ(OB_ListColorNames(sheet, &names, &count), 0);
  got.assign(names, names + count);
  EXPECT_EQ(got.back(), "Zed");
  EXPECT_EQ(got[1], "apple");
  OB_FreeStringList(names);
  OB_DestroySheet(sheet);

  // The object argument is untyped and told apart by the kind number at its start, so a lone int
  // is enough to stand for an object of the wrong kind.
  int kind = OB_KIND_VIEW;
  EXPECT_EQ(OB_ListColorNames(&kind, &names, &count), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_FreeStringList(nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
}

TEST_F(ColorOps, FindDefineAndResolve) {
  OB_ColorEntry* entry = nullptr;
  EXPECT_EQ(OB_FindColor(nullptr, "teal", &entry), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NO_SUCH_COLOR);
  ASSERT_EQ(OB_FindColor(nullptr, "blue", &entry), 0);
  EXPECT_EQ(OB_GetLastError(), 0);

  // Defining an existing name changes only what differs.
  const int32_t bluer[3] = {0, 0, 200};
  ASSERT_EQ(OB_DefineColor(nullptr, "blue", bluer), 0);
  // entry was fetched before the change and still shows the new colour, so defining works on the
  // entry in place.
  EXPECT_EQ(entry->red, 0);
  EXPECT_EQ(entry->blue, 200);

  const int32_t odd[3] = {7, 8, 9};
  OB_ColorEntry* made = nullptr;
  // A colour that is not in the table yet is added under its generated name; the second call finds
  // that entry and adds no other.
  ASSERT_EQ(OB_FindColorByRGB(nullptr, odd, &made), 0);
  EXPECT_STREQ(made->name, "R7G8B9");
  OB_ColorEntry* again = nullptr;
  ASSERT_EQ(OB_FindColorByRGB(nullptr, odd, &again), 0);
  EXPECT_EQ(again, made);

  UT_Dict* table = OB_GetDefaultSheet()->colorTable;
  OB_ColorEntry* slot = nullptr;
  char teal[] = "teal";
  OB_ColorEntry spec{teal, 0, 128, 128};
  OB_ColorRefRequest request{table, &slot, &spec};
  ASSERT_EQ(OB_ResolveColorRef(&request), 0);
  ASSERT_NE(slot, nullptr);
  OB_ColorEntry* first = slot;
  OB_ColorEntry other{teal, 1, 2, 3};
  // The name decides: teal exists by now, so the 1,2,3 of the second spec is ignored and green
  // stays 128.
  request.spec = &other;
  ASSERT_EQ(OB_ResolveColorRef(&request), 0);
  EXPECT_EQ(slot, first);
  EXPECT_EQ(first->green, 128);
  request.slot = nullptr;
  EXPECT_EQ(OB_ResolveColorRef(&request), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
}

// Binding a reference by name gives the table's own entry of that name,
// however often an entry of one table is bound, to it or to another table.
TEST(ColorTable, ReferencesBindToTheTablesOwnEntries) {
  auto bind = [](UT_Dict* table, OB_ColorEntry* spec) {
    OB_ColorEntry* slot = nullptr;
    OB_ColorRefRequest request{table, &slot, spec};
    EXPECT_EQ(OB_ResolveColorRef(&request), 0);
    return slot;
  };
  Table a(OB_NewDefaultColorTable()), b(OB_NewDefaultColorTable());
  OB_ColorEntry *redA = nullptr, *redB = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(a.t, "red", &redA) && OB_ColorTableFind(b.t, "red", &redB));
  // The tables take turns over two rounds, so a binding remembered for one table would show up if
  // it were given out for the other: redA bound in b has to give redB.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(bind(a.t, redA), redA);
    EXPECT_EQ(bind(b.t, redA), redB);
    EXPECT_EQ(bind(a.t, redB), redA);
  }
  // A table made after another was destroyed knows none of the old entries.
  OB_ColorTableDestroy(a.t);
  // Put into a.t so that the Table's destructor frees the new table and not the one just
  // destroyed.
  a.t = OB_ColorTableCreate();
  char red[] = "red";
  OB_ColorEntry loose{red, 250, 0, 0};
  OB_ColorEntry* made = bind(a.t, &loose);
  ASSERT_NE(made, nullptr);
  // The table makes an entry of its own from the loose one, which lives on the stack and must not
  // be linked in.
  EXPECT_NE(made, &loose);
  EXPECT_EQ(made->red, 250);
  EXPECT_EQ(bind(a.t, &loose), made);
  EXPECT_EQ(Names(a.t), std::vector<std::string>{"red"});
}

TEST_F(ColorOps, SelectColour) {
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  OB_ColorEntry* entry = nullptr;
  ASSERT_EQ(OB_GetSelectColor(window, &entry), 0);
  EXPECT_STREQ(entry->name, "red");  // no name set: red of the window's table
  // native appears in the colour list but cannot be the select colour; the refusal leaves the
  // application's name unset.
  EXPECT_EQ(OB_SetSelectColor(nullptr, "native"), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_GetApplication()->selectColorName, nullptr);
  ASSERT_EQ(OB_SetSelectColor(nullptr, "cyan"), 0);
  ASSERT_EQ(OB_GetSelectColor(window, &entry), 0);
  EXPECT_STREQ(entry->name, "cyan");
  EXPECT_EQ(entry->green, 255);
  EXPECT_EQ(entry->red, 0);
  const char* name = nullptr;
  ASSERT_EQ(OB_GetSelectColorName(&name), 0);
  EXPECT_STREQ(name, "cyan");
  int kind = OB_KIND_SHEET;
  EXPECT_EQ(OB_GetSelectColor(reinterpret_cast<OB_Window*>(&kind), &entry), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
}

}  // namespace
