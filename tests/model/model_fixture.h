// A fresh application record for each test, destroyed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "model/ob_app.h"
#include "model/ob_sheet.h"

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OB_CreateApplication(15), 0); }
  void TearDown() override { OB_DestroyApplication(); }
};

// An application with one unattached sheet; further sheets made with
// NewSheet are destroyed with it.
class SheetModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OB_CreateApplication(0), 0);
    sheet = NewSheet();
  }
  void TearDown() override {
    for (OB_Sheet* s : extra) OB_DestroySheet(s);
    OB_DestroySheet(sheet);
    OB_DestroyApplication();
  }
  OB_Sheet* NewSheet() {
    OB_SheetProperties props{};
    props.scale = 1;
    OB_Sheet* s = OB_NewSheet(&props);
    if (sheet) extra.push_back(s);
    return s;
  }
  OB_Sheet* sheet = nullptr;
  std::vector<OB_Sheet*> extra;
};
