// An application with one 400 x 400 window holding a visible sheet "base".
#pragma once

#include <gtest/gtest.h>

#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "tests/model/model_fixture.h"

// Extends ModelTest's set-up with a window and a first sheet, and undoes it in reverse order, so
// the window goes before the model state beneath it. Tests add further sheets through AddSheet,
// which the set-up uses too.
class WindowModelTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(OB_CreateWindow(&window), 0);
    ASSERT_EQ(OB_PutWindowSize(window, 400, 400), 0);
    sheet = AddSheet("base", OB_SHEET_BASE);
    ASSERT_NE(sheet, nullptr);
  }
  void TearDown() override {
    OB_DestroyWindow(window);
    ModelTest::TearDown();
  }
  OB_Sheet* AddSheet(const char* name, int type, int visibility = 1) {
    OB_SheetProperties props{};
    props.type = type;
    props.scale = 1;
    props.visibility = visibility;
    props.name = const_cast<char*>(name);
    OB_Sheet* s = nullptr;
    // Non-fatal check, since gtest's ASSERT macros need a void function; SetUp therefore tests the
    // returned pointer itself.
    EXPECT_EQ(OB_AddSheet(window, nullptr, &props, &s), 0);
    return s;
  }
  OB_Window* window = nullptr;
  OB_Sheet* sheet = nullptr;
};
