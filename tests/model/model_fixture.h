// A fresh application record for each test, destroyed afterwards.
#pragma once

#include <gtest/gtest.h>

#include "model/ob_app.h"

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OB_CreateApplication(15, 0), 0); }
  void TearDown() override { OB_DestroyApplication(); }
};
