#include "tests/model/dump/model_dump.h"

#include <gtest/gtest.h>

#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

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

}  // namespace
