#include "model/ob_group.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "geom/ut_sanitizer.h"
#include "model/ob_extent.h"
#include "model/ob_group_property.h"
#include "model/ob_lookup.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_undo.h"
#include "model/ob_window.h"
#include "tests/model/model_fixture.h"
#include "tests/model/ob_kind_fixtures.h"

#if PW_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using obtest::Append;

class GroupTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(OB_CreateWindow(&window), 0);
    ASSERT_EQ(OB_PutWindowSize(window, 400, 400), 0);
    OB_SheetProperties props{};
    props.scale = 1;
    props.visibility = 1;
    props.name = const_cast<char*>("base");
    ASSERT_EQ(OB_AddSheet(window, nullptr, &props, &sheet), 0);
  }
  void TearDown() override {
    OB_DestroyWindow(window);
    ModelTest::TearDown();
  }
  OB_Group* Add(const char* name, OB_Sheet* into = nullptr) {
    OB_GroupProperties p{};
    p.name = const_cast<char*>(name);
    p.sensitivity = 1;
    p.visibility = 1;
    OB_Group* g = nullptr;
    EXPECT_EQ(OB_AddGroup(into ? into : sheet, &p, &g), 0);
    return g;
  }
  static OB_GroupProperty* Define(OB_Group* g, const char* name, const char* kind,
                                  std::vector<const char*> value) {
    value.push_back(nullptr);
    TA_Definition* d = nullptr;
    EXPECT_EQ(
        TA_Define(name, kind, value.size() > 1 ? value.data() : nullptr, nullptr, nullptr, &d), 1);
    OB_GroupProperty* p = nullptr;
    EXPECT_EQ(OB_AddGroupProperty(g, d, &p), 0);
    TA_FreeDefinition(d, TA_MASK_ALL, 1);
    return p;
  }
  // A square of polyline at (x, y) made inside the group.
  static OB_Object* Square(OB_Group* g, float x, float y, float size = 1) {
    HV_PolylineObject r{};
    const float xy[] = {x, y, x + size, y, x + size, y + size, x, y + size, x, y};
    OB_MakePointList(&r.geometry.points, 5, xy);
    r.geometry.npoints = 5;
    r.line.widthMode = 1;
    OB_Object* o = nullptr;
    EXPECT_EQ(OB_NewObjectInGroup(g, &r, OB_KIND_POLYLINE, &o), 0);
    std::free(r.geometry.points);
    return o;
  }
  static std::vector<std::string> Names(OB_Sheet* s) {
    std::vector<std::string> out;
    for (OB_ListLink* l = OB_SheetMoreOf(s)->activeGroups.head; l; l = l->next)
      out.push_back(OB_ListRecord<OB_ActiveGroupEntry>(l)->group->properties.name);
    return out;
  }
  OB_Window* window = nullptr;
  OB_Sheet* sheet = nullptr;
};

// A live window's group names are held only by group records in pool
// chunks: the leak checker must look through the chunks and find them held
// (the link fuzz target's window of three sheets of named groups, kept
// until exit, was once reported as leaking every name).
TEST_F(GroupTest, NamesHeldFromPoolChunksAreNoLeaks) {
#if PW_ADDRESS_SANITIZER
  for (const char* g : {"valve", "pump", "a(b)", "c,d"}) Add(g);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
  GTEST_SKIP() << "the leak checker is not built in";
#endif
}

TEST_F(GroupTest, NamesAreUniqueUnlessCopied) {
  OB_Group* first = Add("valves");
  OB_GroupProperties p{};
  p.name = const_cast<char*>("valves");
  OB_Group* g = nullptr;
  EXPECT_EQ(OB_AddGroup(sheet, &p, &g), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_GROUP_NAME_USED);
  EXPECT_EQ(OB_SheetMoreOf(sheet)->groups.count, 1);
  ASSERT_EQ(OB_AddGroupCopy(sheet, &p, &g, first), 0);
  EXPECT_EQ(OB_SheetMoreOf(sheet)->groups.count, 2);
  EXPECT_EQ(OB_FindGroup(sheet, "valves"), first);
  EXPECT_EQ(OB_FindGroupBySource(sheet, first), first);  // a group is its own source
  EXPECT_EQ(OB_FindGroup(sheet, "Valves"), nullptr);

  struct Refusal {
    const char* what;
    OB_Sheet* sheet;
    OB_GroupProperties* props;
    int code;
  };
  OB_GroupProperties unnamed{};
  const Refusal refusals[] = {
      {"no name", sheet, &unnamed, OB_ERR_GROUP_WITHOUT_NAME},
      {"no properties", sheet, nullptr, OB_ERR_GROUP_WITHOUT_NAME},
      {"not a sheet", reinterpret_cast<OB_Sheet*>(window), &p, OB_ERR_BAD_OBJECT}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(OB_AddGroupCopy(r.sheet, r.props, &g, nullptr), 1);
    EXPECT_EQ(OB_GetLastError(), r.code);
  }
  EXPECT_EQ(OB_AddGroup(sheet, &p, nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);

  OB_GroupProperties* defaults = nullptr;
  ASSERT_EQ(OB_GetGroupProperties(nullptr, &defaults, OB_GP_ALL), 0);
  EXPECT_STREQ(defaults->flashColor, "red");
  EXPECT_EQ(defaults->sensitivity, 1);
  EXPECT_EQ(defaults->visibility, 1);
  EXPECT_EQ(defaults->name, nullptr);
  OB_FreeGroupProperties(defaults, OB_GP_ALL);
}

// The group's name is what follows the first whole group tag; a tag cut
// short, or none, leaves the metafile name as it is.
TEST_F(GroupTest, MetafileNameTagsTable) {
  const std::pair<const char*, const char*> cases[] = {
      {":grp:A", "A"},
      {"a:grp:b:grp:c", "b:grp:c"},
      {"x::grp:y", "y"},
      {"a:gr", "a:gr"},
      {"a:grp", "a:grp"},
      {"a:gRp:b", "a:gRp:b"},
      {"grp:Pumps", "grp:Pumps"},
      {"Pumps:grp:", ""},
  };
  for (const auto& [given, name] : cases) {
    OB_MetafileGroupNames names{given, nullptr};
    OB_Group* g = OB_FindOrMakeGroupFromMetafile(sheet, &names, nullptr);
    ASSERT_NE(g, nullptr) << given;
    EXPECT_STREQ(g->properties.name, name) << given;
    OB_FreeGroup(g);
  }
}

TEST_F(GroupTest, MetafileNamesAfterTheGroupTag) {
  OB_MetafileGroupNames layered{"Layer1:grp:Pumps", "pumps of the plant"};
  OB_Group* pumps = OB_FindOrAddGroupFromMetafile(sheet, &layered);
  ASSERT_NE(pumps, nullptr);
  EXPECT_STREQ(pumps->properties.name, "Pumps");
  EXPECT_STREQ(pumps->properties.description, "pumps of the plant");
  EXPECT_STREQ(pumps->properties.flashColor, "red");
  EXPECT_EQ(pumps->properties.sensitivity, 1);
  EXPECT_EQ(OB_SheetMoreOf(sheet)->groups.count, 0);  // the loader lists it
  ASSERT_EQ(OB_IsGroupNameFree(pumps), 1);
  OB_AppendGroup(sheet, pumps);
  int listed = -1;
  OB_Group* again = OB_FindOrMakeGroupFromMetafile(sheet, &layered, &listed);
  EXPECT_NE(again, pumps);  // the whole metafile name is not the group's name
  EXPECT_EQ(listed, 0);     // though a listed group has the name it is given
  OB_FreeGroup(again);

  OB_MetafileGroupNames plain{"Valves", ""};
  OB_Group* valves = OB_FindOrAddGroupFromMetafile(sheet, &plain);
  EXPECT_EQ(valves->properties.description, nullptr);
  OB_AppendGroup(sheet, valves);
  EXPECT_EQ(OB_FindOrAddGroupFromMetafile(sheet, &plain), valves);
  EXPECT_EQ(OB_FindOrMakeGroupFromMetafile(sheet, &plain, &listed), valves);
  EXPECT_EQ(listed, 1);
  OB_MetafileGroupNames empty{"", nullptr};
  EXPECT_EQ(OB_FindOrAddGroupFromMetafile(sheet, &empty), nullptr);
  EXPECT_EQ(OB_IsGroupInModel(valves), 1);
}

// A metafile group's usual type and its flash colour may be shared words:
// replacing, copying, handing out and freeing them never frees a word that
// was not allocated, and copies handed out own their texts (the sanitizer
// build catches a wrong free).
TEST_F(GroupTest, SharedTypeWordsAndFlashColourAreFreedOnlyWhenOwned) {
  for (const char* type : {"grobject", "para", "layer", "valve-type"}) {
    const std::string name = std::string("g-") + type;
    OB_MetafileGroupNames names{name.c_str(), type};
    OB_Group* g = OB_FindOrAddGroupFromMetafile(sheet, &names);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->properties.description, type);
    EXPECT_STREQ(g->properties.flashColor, "red");
    OB_AppendGroup(sheet, g);

    OB_GroupProperties* copy = nullptr;
    ASSERT_EQ(OB_GetGroupProperties(g, &copy, OB_GP_ALL), 0);
    EXPECT_STREQ(copy->description, type);
    std::free(copy->flashColor);  // a caller may free a handed-out field itself
    copy->flashColor = nullptr;
    OB_FreeGroupProperties(copy, OB_GP_ALL);

    OB_Group* twin = nullptr;
    ASSERT_EQ(OB_AddGroupCopy(sheet, &g->properties, &twin, g), 0);
    EXPECT_STREQ(twin->properties.description, type);

    OB_GroupProperties p{};
    p.flashColor = const_cast<char*>("blue");
    ASSERT_EQ(OB_PutGroupProperties(g, &p, OB_GP_FLASH_COLOR | OB_GP_DESCRIPTION), 0);
    EXPECT_STREQ(g->properties.flashColor, "blue");
    EXPECT_EQ(g->properties.description, nullptr);
  }
  OB_FreeSheetGroups(sheet);
  EXPECT_EQ(OB_SheetMoreOf(sheet)->groups.count, 0);
}

// Lookups by name answer as a walk of the list would, however the list and
// the names changed since the last lookup (the sheet keeps a name index).
TEST_F(GroupTest, FindByNameFollowsRenamesDeletionsAndDuplicates) {
  OB_Group* a = Add("a");
  OB_Group* b = Add("b");
  EXPECT_EQ(OB_FindGroup(sheet, "b"), b);
  OB_GroupProperties p{};
  p.name = const_cast<char*>("b");
  OB_Group* twin = nullptr;
  ASSERT_EQ(OB_AddGroupCopy(sheet, &p, &twin, b), 0);  // a second "b", later in the list
  EXPECT_EQ(OB_FindGroup(sheet, "b"), b);

  p.name = const_cast<char*>("c");
  ASSERT_EQ(OB_PutGroupProperties(b, &p, OB_GP_NAME), 0);
  EXPECT_EQ(OB_FindGroup(sheet, "c"), b);
  EXPECT_EQ(OB_FindGroup(sheet, "b"), twin);
  char renamed[] = "d";
  ASSERT_EQ(OB_SetObjectName(a, renamed), 0);
  EXPECT_EQ(OB_FindGroup(sheet, "a"), nullptr);
  EXPECT_EQ(OB_FindGroup(sheet, "d"), a);

  OB_DeleteGroup(twin);
  EXPECT_EQ(OB_FindGroup(sheet, "b"), nullptr);
  OB_Group* again = Add("b");
  EXPECT_EQ(OB_FindGroup(sheet, "b"), again);
  EXPECT_EQ(OB_IsGroupNameFree(again), 0);
  OB_FreeSheetGroups(sheet);
  EXPECT_EQ(OB_FindGroup(sheet, "c"), nullptr);
  OB_Group* fresh = Add("c");
  EXPECT_EQ(OB_FindGroup(sheet, "c"), fresh);
}

// Listing a group under its name takes the group listed already when
// there is one (the new one stays out of the list) and appends it
// otherwise, whether or not the sheet's name index is built, after a
// rename behind the index's back too; each answer agrees with a look-up.
TEST_F(GroupTest, ListUnderItsNameKeepsTheListedGroupOrAppends) {
  auto made = [&](const char* name) {
    OB_MetafileGroupNames names{name, "grobject"};
    OB_Group* g = OB_FindOrMakeGroupFromMetafile(sheet, &names, nullptr);
    EXPECT_NE(g, nullptr) << name;
    return g;
  };
  OB_Group* first = made("pump");
  EXPECT_EQ(OB_ListGroupUnderItsName(sheet, first), first);  // no index yet
  OB_Group* second = made("valve");
  EXPECT_EQ(OB_FindGroup(sheet, "pump"), first);  // the index is built
  EXPECT_EQ(OB_ListGroupUnderItsName(sheet, second), second);
  EXPECT_EQ(OB_FindGroup(sheet, "valve"), second);
  OB_Group* twin = made("pump-twin");
  std::strcpy(twin->properties.name, "pump");  // a second structure of the name
  EXPECT_EQ(OB_ListGroupUnderItsName(sheet, twin), first);
  OB_FreeGroup(twin);
  EXPECT_EQ(OB_SheetMoreOf(sheet)->groups.count, 2);

  // The listed group renamed behind the index's back: its old name is free.
  std::strcpy(first->properties.name, "dump");
  OB_Group* renamed = made("pump");
  EXPECT_EQ(OB_ListGroupUnderItsName(sheet, renamed), renamed);
  EXPECT_EQ(OB_FindGroup(sheet, "pump"), renamed);
  EXPECT_EQ(OB_FindGroup(sheet, "dump"), first);
  OB_Group* third = made("tank");
  EXPECT_EQ(OB_ListGroupUnderItsName(sheet, third), third);
  EXPECT_EQ(OB_FindGroup(sheet, "tank"), third);

  OB_Group* unnamed = OB_NewGroup(sheet);
  EXPECT_EQ(OB_ListGroupUnderItsName(sheet, unnamed), nullptr);
  EXPECT_EQ(OB_ListGroupUnderItsName(nullptr, third), nullptr);
  OB_FreeGroup(unnamed);
  EXPECT_EQ(OB_SheetMoreOf(sheet)->groups.count, 4);
}

// The index grows as groups are appended, and answers as the walk of the
// list does for names of every length around its word size, for names
// sharing long prefixes, for copies sharing a name and for names never
// entered.
TEST_F(GroupTest, FindByNameAnswersAsTheWalkAcrossGrowth) {
  // What a walk of the list answers, for every name at once.
  auto walk = [&] {
    std::map<std::string, OB_Group*> first;
    for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next) {
      OB_Group* g = OB_ListRecord<OB_Group>(l);
      first.emplace(g->properties.name, g);
    }
    return first;
  };
  auto check = [&](const std::vector<std::string>& names) {
    const std::map<std::string, OB_Group*> first = walk();
    auto answer = [&](const std::string& n) {
      auto it = first.find(n);
      return it == first.end() ? nullptr : it->second;
    };
    for (const std::string& n : names) {
      ASSERT_NE(answer(n), nullptr);
      EXPECT_EQ(OB_FindGroup(sheet, n.c_str()), answer(n)) << n;
      EXPECT_EQ(OB_FindGroup(sheet, (n + "y").c_str()), nullptr) << n;
      const std::string shorter = n.substr(0, n.size() - 1);
      EXPECT_EQ(OB_FindGroup(sheet, shorter.c_str()), answer(shorter)) << n;
    }
  };
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    names.push_back(std::string(static_cast<size_t>(i % 19), 'x') + std::to_string(i));
    OB_GroupProperties p{};
    p.name = names.back().data();
    OB_Group* g = nullptr;
    // Every fifth name a second time, as a copy later in the list.
    ASSERT_EQ(OB_AddGroupCopy(sheet, &p, &g, nullptr), 0);
    if (i % 5 == 0) {
      ASSERT_EQ(OB_AddGroupCopy(sheet, &p, &g, nullptr), 0);
    }
    if (i == 10 || i == 700) check(names);
  }
  check(names);
  EXPECT_EQ(OB_FindGroup(sheet, ""), nullptr);
}

// Where a reference stands and what it names: the first '<' with two
// characters after it and the first '>' after that, characters read by
// their low byte, names cut at 256 bytes.
TEST(PropertyReference, FoundByTheLowBytesOfTheFirstBrackets) {
  struct Case {
    std::u16string text;
    bool found;
    std::string name;
    int start, end;
  };
  const std::string longName(300, 'n');
  const Case cases[] = {
      {u"flow <rate> l/s", true, "rate", 5, 10},
      {u"<a <b>", true, "a <b", 0, 5},
      {u"x<>yz", true, "", 1, 2},
      {u"\u013Crate\u033E", true, "rate", 0, 5},  // low bytes '<' and '>'
      {u"<" + std::u16string(longName.begin(), longName.end()) + u">", true,
       longName.substr(0, 256), 0, 301},
      {u"plain text", false, "", 0, 0},
      {u"ab<c", false, "", 0, 0},
      {u"ab<", false, "", 0, 0},
      {u"a<bc", false, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " in a text of " << c.text.size());
    std::vector<uint16_t> text(c.text.begin(), c.text.end());
    text.push_back(0);
    char name[300];
    int start = -1, end = -1;
    ASSERT_EQ(OB_FindPropertyReference(text.data(), name, &start, &end), c.found ? 0 : 1);
    if (!c.found) continue;
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
  char name[8] = "x";
  EXPECT_EQ(OB_FindPropertyReference(nullptr, name, nullptr, nullptr), 1);
  EXPECT_STREQ(name, "");
}

TEST_F(GroupTest, PropertyReferencesInTexts) {
  OB_Group* g = Add("pump");
  Define(g, "rate", "text", {"12"});
  Define(g, "count", "number", {"12"});
  struct Case {
    const char* text;
    const char* expected;  // null: not resolved
  };
  const Case cases[] = {
      {"flow <rate> l/s", "flow 12 l/s"},
      {"<rate>", "12"},
      {"flow <count> l/s", nullptr},  // a number property
      {"flow <other> l/s", nullptr},
      {"flow <r", nullptr},  // no closing bracket
      {"rate <x", nullptr},  // '<' with two characters after it, no '>'
      {"rate <>", nullptr},  // '<' is one of the last two characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint16_t* text = obtest::Wide(c.text);
    uint16_t* result = nullptr;
    OB_PropertyReference r{text, g, nullptr, &result};
    EXPECT_EQ(OB_ReplacePropertyReference(&r), c.expected ? 0 : 1);
    if (c.expected) {
      std::string narrow;
      for (uint16_t* p = result; *p; ++p) narrow.push_back(char(*p));
      EXPECT_EQ(narrow, c.expected);
    } else {
      EXPECT_EQ(result, nullptr);
    }
    std::free(result);
    std::free(text);
  }
  uint16_t* text = obtest::Wide("a <rate>");
  OB_PropertyReference named{text, g, "count", nullptr};
  EXPECT_EQ(OB_ReplacePropertyReference(&named), 1);  // names another property
  std::free(text);

  Define(g, "box", "number", {"1 2 3 4"});
  UT_Point a{}, b{};
  ASSERT_EQ(OB_GetGroupPropertyPoints(g, "box", &a, &b), 1);
  EXPECT_EQ(b.x, 3);
  EXPECT_EQ(OB_GetGroupPropertyPoints(g, "count", &a, &b), 0);  // one value

  OB_Object* label = Append(sheet, OB_KIND_TEXT, 0, 0);
  std::free(label->record.text.content.text);
  label->record.text.content.text = obtest::Wide("<rate>");
  OB_SetObjectGroup(label, g);
  OB_SetObjectGroup(Append(sheet, OB_KIND_TEXT, 0, 0), g);
  OB_Object** referring = nullptr;
  int count = 0;
  ASSERT_EQ(OB_ListObjectsReferencingProperty(g, "rate", &referring, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(referring[0], label);
  std::free(referring);
  ASSERT_EQ(OB_ListObjectsReferencingProperty(g, "count", &referring, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(OB_ListObjectsReferencingProperty(Add("empty"), "rate", &referring, &count), 1);

  // A symbol instance refers through a text of its library sheet, and is
  // bound to a property through its display record.
  OB_SheetProperties props{};
  props.type = OB_SHEET_LIBRARY;
  props.scale = 1;
  OB_Sheet* library = OB_NewSheet(&props);
  OB_Object* libraryText = Append(library, OB_KIND_TEXT, 0, 0);
  std::free(libraryText->record.text.content.text);
  libraryText->record.text.content.text = obtest::Wide("<rate> l/s");
  OB_Object* instance = Append(sheet, OB_KIND_SYMBOL_INSTANCE, 0, 0);
  instance->record.instance.symbol = library;
  instance->record.instance.display.display2 = 1;
  std::free(instance->record.instance.display.propertyName);
  instance->record.instance.display.propertyName = strdup("rate");
  OB_SetObjectGroup(instance, g);
  ASSERT_EQ(OB_ListObjectsReferencingProperty(g, "rate", &referring, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(referring[1], instance);
  std::free(referring);
  ASSERT_EQ(OB_ListGroupSymbolsForProperty(g, "rate", &referring, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(referring[0], instance);
  std::free(referring);
  ASSERT_EQ(OB_ListGroupSymbolsForProperty(g, "count", &referring, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(OB_LibraryTextsReferenceProperty(&instance->record.instance, g, "count"), 1);
  instance->record.instance.symbol = nullptr;
  EXPECT_EQ(OB_LibraryTextsReferenceProperty(&instance->record.instance, g, "rate"), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  OB_DestroySheet(library);
}

TEST_F(GroupTest, DeleteKeepsReferencedGroupsAndDropsActiveEntries) {
  OB_Group* named = Add("named");
  OB_Group* loose = Add("loose");
  Define(loose, "cursorenter", "event", {"popup", "m"});
  OB_Object* o = Append(sheet, OB_KIND_POLYLINE, 0, 0);
  OB_SetObjectGroup(o, named);
  OB_ActiveBuild build{nullptr, window, sheet, loose, OB_PICK_ALL_GROUPS};
  ASSERT_EQ(OB_BuildActiveGroupLists(&build), 0);
  EXPECT_EQ(Names(sheet), (std::vector<std::string>{"named", "loose"}));
  EXPECT_STREQ(window->activeTargetGroupName, "loose");

  ASSERT_EQ(OB_DeleteObject(named), 0);
  EXPECT_EQ(OB_FindGroup(sheet, "named"), named);  // still named by an object
  ASSERT_EQ(OB_DeleteObject(loose), 0);
  EXPECT_EQ(OB_FindGroup(sheet, "loose"), nullptr);
  EXPECT_EQ(Names(sheet), (std::vector<std::string>{"named"}));
  // The lookup after the delete reads no freed group.
  UT_Point at{0, 0};
  OB_Object* hit = nullptr;
  EXPECT_EQ(OB_FindGroupAtPoint(window, &at, &hit, 2), 0);
  EXPECT_EQ(hit, o);
  OB_SetObjectGroup(o, nullptr);
  ASSERT_EQ(OB_DeleteObject(named), 0);
  EXPECT_EQ(OB_SheetMoreOf(sheet)->groups.count, 0);
  EXPECT_EQ(OB_SheetMoreOf(sheet)->activeGroups.count, 0);
}

TEST_F(GroupTest, ActiveListsFollowThePickMode) {
  OB_Group* plain = Add("plain");
  OB_Group* events = Add("events");
  OB_Group* numb = Add("insensitive");
  Define(events, "button1press", "event", {"execute", "x"});
  Define(numb, "hover", "event", {"eraseusertip"});
  numb->properties.sensitivity = 0;
  Square(plain, 0, 0);
  Square(events, 0, 0);
  struct Case {
    int pickMode;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {OB_PICK_EVENT_GROUPS, {"events"}},
      {OB_PICK_ALL_GROUPS, {"plain", "events", "insensitive"}},
      {OB_PICK_ALL_GROUPS | OB_PICK_EVENT_GROUPS, {"plain", "events", "insensitive"}},
      {0, {}},
      {1, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pickMode);
    OB_ActiveBuild build{nullptr, window, sheet, nullptr, c.pickMode};
    ASSERT_EQ(OB_BuildActiveGroupLists(&build), 0);
    EXPECT_EQ(Names(sheet), c.listed);
    EXPECT_STREQ(window->activeTargetSheetName, "base");
    EXPECT_STREQ(window->activeTargetGroupName, "");
  }

  // Updates: a group that does not qualify gets no entry and nothing to
  // refresh; one that does is added, refreshed and removed.
  ASSERT_EQ(OB_ClearActiveGroupLists(window), 0);
  EXPECT_EQ(OB_UpdateActiveGroup(nullptr, plain, OB_ACTIVE_ADD, OB_PICK_EVENT_GROUPS), 0);
  EXPECT_EQ(OB_UpdateActiveGroup(nullptr, plain, OB_ACTIVE_REFRESH, OB_PICK_EVENT_GROUPS), 0);
  EXPECT_EQ(OB_SheetMoreOf(sheet)->activeGroups.count, 0);
  ASSERT_EQ(OB_RebuildSheetActiveGroups(nullptr, sheet, OB_PICK_EVENT_GROUPS), 0);
  EXPECT_EQ(Names(sheet), (std::vector<std::string>{"events"}));
  const auto* e = OB_ListRecord<OB_ActiveGroupEntry>(OB_SheetMoreOf(sheet)->activeGroups.head);
  EXPECT_EQ(e->hasEvent, 1);
  EXPECT_EQ(std::vector<float>(e->extent, e->extent + 4), (std::vector<float>{0, 0, 1, 1}));
  Square(events, 5, 5);
  ASSERT_EQ(OB_UpdateActiveGroup(nullptr, events, OB_ACTIVE_REFRESH, OB_PICK_EVENT_GROUPS), 0);
  EXPECT_EQ(e->extent[2], 6);
  ASSERT_EQ(OB_UpdateActiveGroup(nullptr, events, OB_ACTIVE_REMOVE, OB_PICK_EVENT_GROUPS), 0);
  EXPECT_EQ(OB_SheetMoreOf(sheet)->activeGroups.count, 0);
  OB_Group* unlisted = OB_NewGroup(nullptr);
  EXPECT_EQ(OB_UpdateActiveGroup(nullptr, unlisted, OB_ACTIVE_ADD, 2), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  OB_FreeGroup(unlisted);
}

// Overlapping groups: the member drawn last wins, whether both hits lie in
// the sheet's list or in the own lists of two groups.
TEST_F(GroupTest, GroupAtPointAnswersTheTopmostHit) {
  OB_Group* lower = Add("lower");
  OB_Group* upper = Add("upper");
  OB_Object* below = Square(lower, 0, 0, 20);
  OB_Object* above = Square(upper, 10, 10, 20);
  OB_ActiveBuild build{nullptr, window, sheet, nullptr, OB_PICK_ALL_GROUPS};
  ASSERT_EQ(OB_BuildActiveGroupLists(&build), 0);
  // The squares are hollow: a click hits their edges. (10, 15) lies on the
  // upper square's edge, inside the lower one.
  UT_Point at{10, 15};
  OB_Object* hit = nullptr;
  ASSERT_EQ(OB_FindGroupAtPoint(window, &at, &hit, 2), 0);
  EXPECT_EQ(hit, above);
  OB_Group* group = nullptr;
  ASSERT_EQ(OB_GetObjectGroup(hit, &group), 0);
  OB_Sheet* target = nullptr;
  OB_GetTargetSheet(window, &target);
  EXPECT_EQ(target, sheet);
  at = {0, 2};
  ASSERT_EQ(OB_FindGroupAtPoint(window, &at, &hit, 2), 0);
  EXPECT_EQ(hit, below);
  at = {15, 15};  // inside both, on neither edge
  ASSERT_EQ(OB_FindGroupAtPoint(window, &at, &hit, 2), 0);
  EXPECT_EQ(hit, nullptr);
  at = {100, 100};
  ASSERT_EQ(OB_FindGroupAtPoint(window, &at, &hit, 2), 0);
  EXPECT_EQ(hit, nullptr);
  // Event mode 1 takes only groups with an event property.
  at = {10, 15};
  ASSERT_EQ(OB_FindGroupAtPoint(window, &at, &hit, 1), 0);
  EXPECT_EQ(hit, nullptr);

  // Sheet members of two groups: the later object in the sheet's list.
  OB_Group* a = Add("a");
  OB_Group* b = Add("b");
  OB_Object* first = Append(sheet, OB_KIND_POLYMARKER, -80, -80);
  OB_Object* second = Append(sheet, OB_KIND_POLYMARKER, -80, -80);
  OB_SetObjectGroup(first, b);
  OB_SetObjectGroup(second, a);
  ASSERT_EQ(OB_BuildActiveGroupLists(&build), 0);
  at = {-80, -80};
  ASSERT_EQ(OB_FindGroupAtPoint(window, &at, &hit, 2), 0);
  EXPECT_EQ(hit, second);
  OB_Object* earlier = nullptr;
  ASSERT_EQ(OB_FirstInDrawingOrder(second, first, &earlier), 0);
  EXPECT_EQ(earlier, first);
  EXPECT_EQ(OB_FirstInDrawingOrder(first, below, &earlier), 1);
}

TEST_F(GroupTest, SheetGroupCopyRemapsMembers) {
  OB_Group* g = Add("g");
  Define(g, "rate", "text", {"7"});
  Square(g, 1, 1);
  OB_Object* member = Append(sheet, OB_KIND_POLYLINE, 0, 0);
  OB_SetObjectGroup(member, g);

  OB_SheetProperties props{};
  props.scale = 1;
  OB_Sheet* copy = OB_NewSheet(&props);
  OB_Object* copied = OB_CopyObject(member, copy);
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(OB_InsertObject(copy, copied, nullptr, 0, 0, 1), 0);
  ASSERT_EQ(OB_CopySheetGroups(copy, sheet), 0);
  OB_Group* gc = OB_FindGroup(copy, "g");
  ASSERT_NE(gc, nullptr);
  EXPECT_NE(gc, g);
  EXPECT_EQ(gc->source, g);
  EXPECT_EQ(OB_GetObjectGroupRef(copied), gc);
  EXPECT_EQ(gc->objects.count, 1);
  EXPECT_EQ(gc->propertyList.count, 1);
  OB_PropertyText text{gc, "rate", nullptr};
  ASSERT_EQ(OB_GetGroupPropertyText(&text), 1);
  EXPECT_STREQ(text.text, "7");
  std::free(text.text);
  OB_DestroySheet(copy);
  EXPECT_EQ(OB_GetObjectGroupRef(member), g);
}

TEST_F(GroupTest, PropertyListKeepsNamesUniqueAndOrder) {
  OB_Group* g = Add("g");
  OB_GroupProperty* a = Define(g, "a", "text", {"1"});
  OB_GroupProperty* b = Define(g, "b", "text", {"2"});
  OB_GroupProperty* c = Define(g, "B", "number", {"3"});  // names differ in case
  ASSERT_NE(c, nullptr);
  TA_Definition* again = nullptr;
  ASSERT_EQ(TA_NewDefinition("a", TA_KIND_TEXT, &again), 1);
  OB_GroupProperty* p = nullptr;
  EXPECT_EQ(OB_AddGroupProperty(g, again, &p), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_PROPERTY_NAME_USED);
  EXPECT_EQ(g->propertyList.count, 3);
  // Renaming onto a used name is refused as well.
  EXPECT_EQ(OB_PutGroupPropertyDefinition(b, again, TA_MASK_NAME), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_PROPERTY_NAME_USED);
  TA_FreeDefinition(again, TA_MASK_ALL, 1);

  OB_GroupProperty** list = nullptr;
  int count = 0;
  ASSERT_EQ(OB_ListGroupProperties(g, &list, &count), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(list[0], a);
  EXPECT_EQ(list[1], b);
  EXPECT_EQ(list[2], c);
  EXPECT_EQ(list[3], nullptr);
  std::free(list);

  TA_Definition* d = nullptr;
  ASSERT_EQ(OB_GetGroupPropertyDefinition(c, &d, TA_MASK_VALUE), 0);
  EXPECT_EQ(d->kind, TA_KIND_NUMBER);
  ASSERT_EQ(d->number.count, 1);
  EXPECT_EQ(d->number.values[0], 3.0);
  EXPECT_NE(d->number.values, c->definition.number.values);
  OB_FreeAttributeDefinition(d, TA_MASK_ALL, 1);

  ASSERT_EQ(OB_DeleteObject(b), 0);
  EXPECT_EQ(g->propertyList.count, 2);
  EXPECT_EQ(OB_ListRecord<OB_GroupProperty>(g->propertyList.head), a);
  EXPECT_EQ(OB_ListRecord<OB_GroupProperty>(g->propertyList.tail), c);
  EXPECT_EQ(g->propertyList.head->next, g->propertyList.tail);
  EXPECT_EQ(g->propertyList.tail->prev, g->propertyList.head);
  OB_FindGroupProperty(g, "b", &p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(OB_AddGroupProperty(reinterpret_cast<OB_Group*>(sheet), &a->definition, &p), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_WRONG_CONTAINER);
}

// Taking a definition: a text one hands its value over and is left without
// one; a used name is refused with the definition left whole; any other
// kind is copied.
TEST_F(GroupTest, TakingAPropertyMovesATextValueAndCopiesTheRest) {
  OB_Group* g = Add("g");
  const char* text[] = {"P-10001", nullptr};
  const char* number[] = {"4", nullptr};
  TA_Definition *label = nullptr, *count = nullptr, *clash = nullptr;
  ASSERT_EQ(TA_Define("label", "text", text, nullptr, nullptr, &label), 1);
  ASSERT_EQ(TA_Define("count", "number", number, nullptr, nullptr, &count), 1);
  ASSERT_EQ(TA_Define("label", "text", text, nullptr, nullptr, &clash), 1);

  OB_GroupProperty* p = nullptr;
  const char* value = label->text.value;
  ASSERT_EQ(OB_TakeGroupProperty(g, label, &p), 0);
  EXPECT_STREQ(p->definition.name, "label");
  EXPECT_EQ(p->definition.text.value, value);
  EXPECT_EQ(p->definition.hasValue, 1);
  EXPECT_EQ(label->text.value, nullptr);
  EXPECT_EQ(label->hasValue, 0);

  EXPECT_EQ(OB_TakeGroupProperty(g, clash, &p), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_PROPERTY_NAME_USED);
  EXPECT_STREQ(clash->text.value, "P-10001");

  ASSERT_EQ(OB_TakeGroupProperty(g, count, &p), 0);
  ASSERT_EQ(p->definition.number.count, 1);
  EXPECT_EQ(p->definition.number.values[0], 4.0);
  EXPECT_NE(p->definition.number.values, count->number.values);
  EXPECT_EQ(g->propertyList.count, 2);
  for (TA_Definition* d : {label, count, clash}) TA_FreeDefinition(d, TA_MASK_ALL, 1);
}

}  // namespace

// A group made for a sheet that has never listed one is deleted without
// touching the sheet's lists, which that sheet does not have yet.
TEST_F(GroupTest, AGroupNeverListedIsDeletedFromASheetWithoutGroups) {
  ASSERT_EQ(sheet->more, nullptr);
  OB_Group* unlisted = OB_NewGroup(sheet);
  ASSERT_NE(unlisted, nullptr);
  OB_DeleteGroup(unlisted);
  EXPECT_EQ(sheet->more, nullptr);
}

// A group's sheet members follow every edit of the list and of the group
// references: reordering, a changed reference and its undo, a deletion and
// its undo; the group's extent and its deletion follow them too.
TEST_F(GroupTest, GroupObjectsFollowEditsAndUndo) {
  OB_Group* a = Add("a");
  OB_Group* b = Add("b");
  std::vector<OB_Object*> o;
  for (int i = 0; i < 6; ++i) {
    o.push_back(Append(sheet, OB_KIND_POLYLINE, 10.0f * i, 0));
    OB_SetObjectGroup(o.back(), i % 2 == 0 ? a : b);
  }
  auto members = [](OB_Group* g) {
    OB_Object** list = nullptr;
    int n = 0;
    EXPECT_EQ(OB_ListGroupObjects(g, &list, &n), 0);
    std::vector<OB_Object*> out(list, list + n);
    std::free(list);
    return out;
  };
  using Objects = std::vector<OB_Object*>;
  EXPECT_EQ(members(a), (Objects{o[0], o[2], o[4]}));
  EXPECT_EQ(members(b), (Objects{o[1], o[3], o[5]}));
  UT_Point min{}, max{};
  ASSERT_EQ(OB_GetObjectExtent(a, &min, &max), 0);
  EXPECT_NEAR(max.x, 48, 0.01);

  // Drawing order: o0 moves after o4.
  ASSERT_EQ(OB_MoveObjectAfter(o[4], o[0]), 0);
  EXPECT_EQ(members(a), (Objects{o[2], o[4], o[0]}));

  // A changed reference, then its undo.
  ASSERT_EQ(OB_RecordModification(o[2], OB_UNDO_MODIFIED, OB_UNDO_NEW_STEP), 0);
  OB_SetObjectGroup(o[2], b);
  EXPECT_EQ(members(a), (Objects{o[4], o[0]}));
  EXPECT_EQ(members(b), (Objects{o[1], o[2], o[3], o[5]}));
  float umin[2], umax[2];
  ASSERT_EQ(OB_UndoLastStep(window, umin, umax, nullptr), 0);
  EXPECT_EQ(members(a), (Objects{o[2], o[4], o[0]}));
  EXPECT_EQ(members(b), (Objects{o[1], o[3], o[5]}));

  // A deletion, then its undo.
  ASSERT_EQ(OB_RecordModification(o[4], OB_UNDO_DELETED, OB_UNDO_NEW_STEP), 0);
  ASSERT_EQ(OB_RemoveObject(o[4]), 0);
  EXPECT_EQ(members(a), (Objects{o[2], o[0]}));
  ASSERT_EQ(OB_GetObjectExtent(a, &min, &max), 0);
  EXPECT_NEAR(max.x, 28, 0.01);
  ASSERT_EQ(OB_UndoLastStep(window, umin, umax, nullptr), 0);
  EXPECT_EQ(members(a), (Objects{o[2], o[4], o[0]}));

  // A group is deleted once no listed object names it any more.
  OB_DeleteGroup(b);
  EXPECT_EQ(OB_FindGroup(sheet, "b"), b);
  for (OB_Object* m : members(b)) OB_SetObjectGroup(m, nullptr);
  EXPECT_EQ(members(b), Objects{});
  OB_DeleteGroup(b);
  EXPECT_EQ(OB_FindGroup(sheet, "b"), nullptr);
}

// A sheet large enough for its box index to grid its boxes: every group is
// found at its line, the later of two overlapping members wins, a member
// without a group or of a group that does not take part is passed over, a
// group's own objects lie over the sheet's list, and a moved member is
// found where it went.
TEST_F(GroupTest, GroupAtPointOnALargeSheet) {
  constexpr int kSide = 20;
  std::vector<OB_Group*> groups;
  std::vector<OB_Object*> lines;
  for (int i = 0; i < kSide * kSide; ++i) {
    groups.push_back(Add(("g" + std::to_string(i)).c_str()));
    lines.push_back(Append(sheet, OB_KIND_POLYLINE, 20.0f * (i % kSide), 20.0f * (i / kSide)));
    OB_SetObjectGroup(lines.back(), groups.back());
  }
  OB_Group* over = Add("over");
  OB_Object* covering = Append(sheet, OB_KIND_POLYLINE, 20, 0);  // over line 1
  OB_SetObjectGroup(covering, over);
  Append(sheet, OB_KIND_POLYLINE, 40, 0);  // over line 2, in no group
  OB_Group* events = Add("events");
  Define(events, "button1press", "event", {"execute", "x"});
  OB_Object* eventLine = Append(sheet, OB_KIND_POLYLINE, 60, 0);  // over line 3
  OB_SetObjectGroup(eventLine, events);
  OB_ActiveBuild build{nullptr, window, sheet, nullptr, OB_PICK_ALL_GROUPS | OB_PICK_EVENT_GROUPS};
  ASSERT_EQ(OB_BuildActiveGroupLists(&build), 0);
  OB_PutWindowSize(window, 400, 400);
  OB_WindowProperties view{};
  view.viewWidth = 420;
  view.viewCenter[0] = view.viewCenter[1] = 200;
  ASSERT_EQ(OB_PutWindowProperties(window, &view, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER), 0);

  auto hitAt = [&](float x, float y, int mode) {
    const UT_Point at{x, y};
    OB_Object* hit = nullptr;
    EXPECT_EQ(OB_FindGroupAtPoint(window, &at, &hit, mode), 0);
    return hit;
  };
  auto groupAt = [&](float x, float y, int mode) {
    return OB_GetObjectGroupRef(hitAt(x, y, mode));
  };
  for (int i = 0; i < kSide * kSide; ++i) {
    SCOPED_TRACE(i);
    const float x = 20.0f * (i % kSide), y = 20.0f * (i / kSide);
    OB_Group* expected = i == 1 ? over : i == 3 ? events : groups[i];
    EXPECT_EQ(groupAt(x + 4, y + 2, 2), expected);  // on the line
    EXPECT_EQ(groupAt(x + 4, y + 10, 2), nullptr);  // between lines
  }
  // Event mode 1 takes only the group with an event property, 0 all others.
  EXPECT_EQ(groupAt(64, 2, 1), events);
  EXPECT_EQ(groupAt(4, 2, 1), nullptr);
  EXPECT_EQ(groupAt(64, 2, 0), groups[3]);

  // A group's own object over line 5 lies over every member of the list:
  // where both are hit (their common corner) the own object wins.
  OB_Group* own = Add("own");
  OB_Object* square = Square(own, 100, 0, 8);
  ASSERT_EQ(OB_BuildActiveGroupLists(&build), 0);
  EXPECT_EQ(hitAt(100, 6, 2), square);
  EXPECT_EQ(hitAt(100, 0, 2), square);

  // Line 7 moved onto an empty place is found there and no longer at home.
  OB_MoveRequest move{lines[7], 0, 500};
  ASSERT_EQ(OB_MoveObject(&move), 0);
  ASSERT_EQ(OB_UpdateActiveGroup(nullptr, groups[7], OB_ACTIVE_REFRESH, build.pickMode), 0);
  EXPECT_EQ(groupAt(144, 2, 2), nullptr);
  EXPECT_EQ(groupAt(144, 502, 2), groups[7]);
}
