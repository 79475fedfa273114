// Loading whole metafiles into a sheet of a fresh application record, and
// counting the sheet's objects per kind.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "loader/zxk_driver.h"
#include "model/ob_app.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"

namespace zxktest {

using KindCounts = std::array<int, 17>;

// The sheet's objects in list order.
inline std::vector<OB_Object*> Objects(OB_Sheet* sheet) {
  void** array = nullptr;
  int count = 0;
  std::vector<OB_Object*> out;
  if (OB_ListObjects(sheet, &array, &count) == 0)
    for (int i = 0; i < count; ++i) out.push_back(static_cast<OB_Object*>(array[i]));
  std::free(array);
  return out;
}

// A fresh sheet of the given name at scale 1 (null when it cannot be made).
inline OB_Sheet* NewSheet(const char* name) {
  OB_SheetProperties props{};
  props.name = const_cast<char*>(name);
  props.scale = 1.0f;
  return OB_NewSheet(&props);
}

inline KindCounts CountKinds(OB_Sheet* sheet) {
  KindCounts counts{};
  for (OB_Object* object : Objects(sheet))
    if (object->kind >= 0 && object->kind < 17) counts[static_cast<size_t>(object->kind)]++;
  return counts;
}

// Opens the file for the sheet and reads every picture into it; the last
// result of the driver (0 all read).
inline int LoadAll(const std::string& path, OB_Sheet* sheet, int* pictures = nullptr,
                   const ZXK_PictureSettings* settings = nullptr) {
  char* description = nullptr;
  int wide = 0;
  if (ZXK_OpenCgm(path.c_str(), sheet, nullptr, nullptr, &description, &wide) != 0) return 1;
  std::free(description);
  int read = 0;
  for (;;) {
    int kind = 5;
    char name[256] = "";
    if (ZXK_ReadPicture(sheet, settings, nullptr, nullptr, &kind, name) != 0) return 1;
    ++read;
    if (kind == 5) break;
  }
  if (pictures) *pictures = read;
  return 0;
}

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OB_CreateApplication(15), 0);
    sheet_ = NewSheet("load");
    ASSERT_NE(sheet_, nullptr);
  }
  void TearDown() override {
    ZXK_CloseCgm();
    OB_DestroySheet(sheet_);
    OB_DestroyApplication();
  }
  OB_Sheet* sheet_ = nullptr;
};

}  // namespace zxktest
