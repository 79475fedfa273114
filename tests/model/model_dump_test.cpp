#include "tests/model/dump/model_dump.h"

#include <gtest/gtest.h>

#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "tests/model/ob_kind_fixtures.h"

namespace {

std::string BuildAndDump(float offset) {
  EXPECT_EQ(OB_CreateApplication(15, 0), 0);
  OB_Window* window = nullptr;
  EXPECT_EQ(OB_CreateWindow(&window), 0);
  OB_SheetProperties props{};
  props.name = const_cast<char*>("base");
  props.scale = 1.0f;
  props.xOffset = offset;
  OB_Sheet* sheet = nullptr;
  EXPECT_EQ(OB_AddSheet(window, nullptr, &props, &sheet), 0);
  std::string dump = DumpModel();
  OB_DestroyApplication();
  return dump;
}

TEST(ModelDump, EqualModelsDumpEqualAndDifferencesShow) {
  const std::string a = BuildAndDump(0);
  const std::string b = BuildAndDump(0);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, BuildAndDump(1));
  EXPECT_NE(a.find("sheet base"), std::string::npos);
  EXPECT_NE(a.find("Basket Weave 16x16"), std::string::npos);
  EXPECT_EQ(a.find("foreign:"), std::string::npos);
  EXPECT_EQ(DumpModel(), "no application\n");
}

// A sheet of every kind, dumped on its own.
std::string AllKindsDump(float shift) {
  EXPECT_EQ(OB_CreateApplication(15, 0), 0);
  OB_SheetProperties props{};
  props.name = const_cast<char*>("kinds");
  props.scale = 1.0f;
  OB_Sheet* sheet = OB_NewSheet(&props);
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
  EXPECT_NE(a.find("content 'label'"), std::string::npos);
  EXPECT_NE(a.find("tile 1 compression 1"), std::string::npos);
  EXPECT_EQ(a.find("foreign:"), std::string::npos);
}

TEST(ModelDump, CopiedObjectsDumpLikeTheirSources) {
  ASSERT_EQ(OB_CreateApplication(15, 0), 0);
  OB_Application* app = OB_GetApplication();
  OB_SheetProperties props{};
  props.name = const_cast<char*>("kinds");
  props.scale = 1.0f;
  OB_Sheet* source = OB_NewSheet(&props);
  OB_Sheet* target = OB_NewSheet(&props);
  for (int kind : obtest::kAllKinds) obtest::Append(source, kind, 3, 4);
  // A copy never owns its source's pixels; compare a source that does not either.
  static_cast<HV_CellArrayObject*>(OB_ObjectOfLink(source->objects.head->next)->record.heap)
      ->geometry.flags = 0;
  for (OB_ListLink* l = source->objects.head; l; l = l->next) {
    OB_Object* copy = OB_CopyObject(app->handlePool, app->objectPool, OB_ObjectOfLink(l), target);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(OB_InsertObject(target, copy, target->objects.tail, 0, 0, 0), 0);
  }
  // Copies keep the source's colour entries, which in another sheet's dump
  // show as foreign; the object sections are otherwise the same.
  const std::string a = DumpSheet(source);
  std::string b = DumpSheet(target);
  for (size_t pos; (pos = b.find("foreign:")) != std::string::npos;) b.erase(pos, 8);
  const size_t from = a.find("  object ");
  ASSERT_NE(from, std::string::npos);
  EXPECT_EQ(a.substr(from), b.substr(b.find("  object ")));
  OB_DestroySheet(source);
  OB_DestroySheet(target);
  OB_DestroyApplication();
}

}  // namespace
