/*
 * Builds small object models through the library's calls, dumps them as text and compares the
 * strings. Each builder helper creates the application, fills it, takes the dump and tears
 * everything down before it returns, so two dumps that match come from separately built models.
 * The application is one global record, so the helpers can only run one after another. A sheet
 * made with OB_NewSheet belongs to no window and is destroyed by hand before the application,
 * while a sheet added to a window goes with it.
 */
#include "tests/model/dump/model_dump.h"

#include <gtest/gtest.h>

#include "model/ob_app.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "tests/model/ob_kind_fixtures.h"

namespace {

// The checks are EXPECT and not ASSERT because gtest's ASSERT macros return without a value, which
// does not compile in a function returning a string.
std::string BuildAndDump(float offset) {
  EXPECT_EQ(OB_CreateApplication(15), 0);
  OB_Window* window = nullptr;
  EXPECT_EQ(OB_CreateWindow(&window), 0);
  OB_SheetProperties props{};
  props.name = const_cast<char*>("base");
  props.scale = 1.0f;
  props.xOffset = offset;
  OB_Sheet* sheet = nullptr;
  EXPECT_EQ(OB_AddSheet(window, nullptr, &props, &sheet), 0);
  // The dump has to be taken while the application lives; after the destroy below, DumpModel
  // prints only "no application".
  std::string dump = DumpModel();
  OB_DestroyApplication();
  return dump;
}

TEST(ModelDump, EqualModelsDumpEqualAndDifferencesShow) {
  const std::string a = BuildAndDump(0);
  const std::string b = BuildAndDump(0);
  EXPECT_EQ(a, b);
  // The two models differ in the sheet's xOffset alone, 0 against 1, so this fails if the dump
  // leaves that field out.
  EXPECT_NE(a, BuildAndDump(1));
  EXPECT_NE(a.find("sheet base"), std::string::npos);
  // No pattern is added by the builder, so this name must come from the tables made with the
  // application.
  EXPECT_NE(a.find("Basket Weave 16x16"), std::string::npos);
  EXPECT_EQ(a.find("foreign:"), std::string::npos);
  EXPECT_EQ(DumpModel(), "no application\n");
}

// A sheet of every kind, dumped on its own.
std::string AllKindsDump(float shift) {
  EXPECT_EQ(OB_CreateApplication(15), 0);
  OB_SheetProperties props{};
  props.name = const_cast<char*>("kinds");
  props.scale = 1.0f;
  OB_Sheet* sheet = OB_NewSheet(&props);
  // Shift reaches the first number of each record: 0 gives 1 and 0.5 gives 1.5, which is the only
  // difference between the dumps compared below.
  for (int kind : obtest::kAllKinds) obtest::Append(sheet, kind, 1 + shift, 2);
  std::string dump = DumpSheet(sheet);
  OB_DestroySheet(sheet);
  OB_DestroyApplication();
  return dump;
}

TEST(ModelDump, ObjectsOfEveryKindPrintTheirRecords) {
  const std::string a = AllKindsDump(0);
  EXPECT_EQ(a, AllKindsDump(0));
  EXPECT_NE(a, AllKindsDump(0.5f));
  for (const char* kind :
       {"object callout", "object cellarray", "object arc", "object polyline", "object polymarker",
        "object text", "object tilearray", "object polygon", "object symbol", "object bezier"})
    EXPECT_NE(a.find(kind), std::string::npos) << kind;
  // The label and the tile values are not set in this test; they come with the records that
  // obtest::Append makes, so a change to those fixtures has to be matched here.
  EXPECT_NE(a.find("content 'label'"), std::string::npos);
  EXPECT_NE(a.find("tile 1 compression 1"), std::string::npos);
  EXPECT_EQ(a.find("foreign:"), std::string::npos);
}

TEST(ModelDump, CopiedObjectsDumpLikeTheirSources) {
  ASSERT_EQ(OB_CreateApplication(15), 0);
  OB_SheetProperties props{};
  props.name = const_cast<char*>("kinds");
  props.scale = 1.0f;
  OB_Sheet* source = OB_NewSheet(&props);
  OB_Sheet* target = OB_NewSheet(&props);
  for (int kind : obtest::kAllKinds) obtest::Append(source, kind, 3, 4);
  // A copy never owns its source's pixels; compare a source that does not either.
  OB_ObjectOfLink(source->objects.head->next)->record.cells.geometry.flags = 0;
  // Each copy goes in at the target's current tail, read afresh on every pass, so the target keeps
  // the source's order. The dumps are compared as text, and another order would fail.
  for (OB_ListLink* l = source->objects.head; l; l = l->next) {
    OB_Object* copy = OB_CopyObject(OB_ObjectOfLink(l), target);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(OB_InsertObject(target, copy, target->objects.tail, 0, 0, 0), 0);
  }
  // Copies keep the source's colour entries, which in another sheet's dump
  // show as foreign; the object sections are otherwise the same.
  const std::string a = DumpSheet(source);
  std::string b = DumpSheet(target);
  // Eight is the length of "foreign:", so only the mark goes and the colour name after it stays to
  // be compared. The loop ends when no mark is left.
  for (size_t pos; (pos = b.find("foreign:")) != std::string::npos;) b.erase(pos, 8);
  // Comparison starts at the first object line, leaving out the sheet's own lines above it.
  const size_t from = a.find("  object ");
  ASSERT_NE(from, std::string::npos);
  EXPECT_EQ(a.substr(from), b.substr(b.find("  object ")));
  OB_DestroySheet(source);
  OB_DestroySheet(target);
  OB_DestroyApplication();
}

// A sheet with a group carrying properties, an own object and a sheet
// member, and its active entry.
std::string GroupDump(const char* rate, int copyGroups) {
  EXPECT_EQ(OB_CreateApplication(15), 0);
  OB_SheetProperties props{};
  props.name = const_cast<char*>("grouped");
  props.scale = 1.0f;
  OB_Sheet* sheet = OB_NewSheet(&props);
  OB_GroupProperties gp{};
  gp.name = const_cast<char*>("pumps");
  gp.sensitivity = 1;
  gp.visibility = 1;
  gp.flashColor = const_cast<char*>("red");
  OB_Group* group = nullptr;
  EXPECT_EQ(OB_AddGroup(sheet, &gp, &group), 0);
  // Value lists end with a null pointer, so range holds two values, which the dump shows as "count
  // 2".
  const char* rateValue[] = {rate, nullptr};
  const char* range[] = {"0", "100", nullptr};
  const char* event[] = {"popup", "menu", nullptr};
  TA_Definition* d = nullptr;
  OB_GroupProperty* p = nullptr;
  // TA_Define returns 1 on success, whereas the OB_ calls around it return 0.
  EXPECT_EQ(TA_Define("rate", "number", rateValue, "range", range, &d), 1);
  EXPECT_EQ(OB_AddGroupProperty(group, d, &p), 0);
  // Freed as soon as the property is added, and d is then reused. The dump taken later still
  // prints these values, so the property must not depend on the definition staying alive.
  TA_FreeDefinition(d, TA_MASK_ALL, 1);
  EXPECT_EQ(TA_Define("button1press", "event", event, "fixed", nullptr, &d), 1);
  EXPECT_EQ(OB_AddGroupProperty(group, d, &p), 0);
  TA_FreeDefinition(d, TA_MASK_ALL, 1);
  OB_SetObjectGroup(obtest::Append(sheet, OB_KIND_POLYLINE, 1, 2), group);
  OB_Object* own = nullptr;
  void* record = obtest::NewRecord(sheet, OB_KIND_POLYMARKER, 5, 5);
  EXPECT_EQ(OB_NewObjectInGroup(group, record, OB_KIND_POLYMARKER, &own), 0);
  // The caller still owns the record after the object is made from it. The object has to print
  // from its own data later on.
  OB_FreePolymarkerRecord(static_cast<HV_PolymarkerObject*>(record), OB_REC_ALL, 1);
  EXPECT_EQ(OB_UpdateActiveGroup(nullptr, group, OB_ACTIVE_ADD, OB_PICK_EVENT_GROUPS), 0);
  std::string dump;
  // The copy is dumped and destroyed while the source sheet still lives, because its groups name
  // their source and its objects keep colour entries of that sheet.
  if (copyGroups) {
    OB_Sheet* copy = OB_NewSheet(&props);
    EXPECT_EQ(OB_CopySheetGroups(copy, sheet), 0);
    dump = DumpSheet(copy);
    OB_DestroySheet(copy);
  } else {
    dump = DumpSheet(sheet);
  }
  OB_DestroySheet(sheet);
  OB_DestroyApplication();
  return dump;
}

TEST(ModelDump, GroupsPrintPropertiesValuesAndMembers) {
  const std::string a = GroupDump("42", 0);
  EXPECT_EQ(a, GroupDump("42", 0));
  EXPECT_NE(a, GroupDump("43", 0));
  // Number values print padded with blanks to eight characters, so "42" is followed by six blanks;
  // event values print as they are.
  for (const char* line :
       {"group pumps\n", "sensitivity 1 visibility 1 color (null) flash red", "source itself",
        "property rate kind number value '42      '", "constraint 1 count 2 '0       ' '100     '",
        "property button1press kind event value 'popup' 'menu'", "constraint 3 count 0",
        "own objects 1", "object polymarker", "group pumps", "active group pumps event 1 extent"})
    EXPECT_NE(a.find(line), std::string::npos) << line;
  // A copy of the sheet's groups differs only in its source (and in colour
  // entries that its own objects keep from the source sheet).
  std::string b = GroupDump("42", 1);
  for (size_t pos; (pos = b.find("foreign:")) != std::string::npos;) b.erase(pos, 8);
  const size_t source = b.find("source pumps");
  ASSERT_NE(source, std::string::npos);
  // Twelve is the length of "source pumps"; after the swap both dumps name the source alike.
  b.replace(source, 12, "source itself");
  // The line breaks on both sides pick the group's own heading, not the "group pumps" that is part
  // of a longer line such as the active entry.
  const size_t ga = a.find("\n  group pumps\n"), gb = b.find("\n  group pumps\n");
  ASSERT_NE(gb, std::string::npos);
  // The original's text is cut before its active entry, since the copied sheet is expected to end
  // with its groups and have no such entry.
  EXPECT_EQ(a.substr(ga, a.find("  active group") - ga), b.substr(gb));
}

}  // namespace
