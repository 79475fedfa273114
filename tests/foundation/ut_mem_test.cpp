/*
 * Checks that an allocated block is writable throughout and that UT_LastError starts at -1.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/ut_error.h"
#include "foundation/ut_mem.h"

TEST(UtMem, BlocksAreUsableAndNullIsIgnored) {
  char* q = static_cast<char*>(UT_Malloc(16));
  ASSERT_NE(q, nullptr);
  std::memset(q, 1, 16);
  UT_Free(q);
  UT_Free(nullptr);
}

TEST(UtError, StartsCleared) { EXPECT_EQ(UT_LastError, -1); }
