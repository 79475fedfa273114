/*
 * Compiles and runs one short program end to end, covering a counted loop, number spacing and
 * joining with &.
 */
#include <gtest/gtest.h>

#include "tests/platform/basic/bas_test_util.h"

TEST(BasSmoke, HelloAndLoop) {
  BasResult r = BasRun(
      "Sub Main\nDim i As Integer\nFor i = 1 To 3\nPrint i;\nNext\nPrint \"x\" & 5\nEnd Sub\n");
  EXPECT_EQ(r.compileError, 0) << r.message << " line " << r.line << " col " << r.column;
  EXPECT_EQ(r.runError, 0) << r.message;
  EXPECT_EQ(r.out, " 1  2  3 x5\n");
}
