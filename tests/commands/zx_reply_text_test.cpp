/*
 * Checks the text builders behind command replies: items appended to one growing buffer, and
 * constraints and value lists joined with the query separator.
 */
#include "commands/zx_reply_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/ap_state.h"

namespace {

TEST(ZxReplyText, AppendWithEmptySeparatorEndsTheText) {
  char* buffer = nullptr;
  int length = 0;
  EXPECT_EQ(AP_AppendListItem("a", ", ", &buffer, &length), 1);
  EXPECT_EQ(AP_AppendListItem("b", "", &buffer, &length), 1);
  EXPECT_EQ(AP_AppendListItem("c", "|", &buffer, &length), 1);
  // "a, " gives 3 bytes, "b" with its NUL 2 and "c|" 2: an empty separator still adds one byte.
  EXPECT_EQ(length, 7);
  EXPECT_EQ(std::string(buffer, length), std::string("a, b\0c|", 7));
  EXPECT_STREQ(buffer, "a, b");  // the NUL ends the text
  EXPECT_EQ(AP_AppendListItem(nullptr, "", &buffer, &length), 0);
  std::free(buffer);
}

TEST(ZxReplyText, ListsJoinWithTheReplySeparator) {
  AP_SetQuerySeparator(";");
  char* buffer = nullptr;
  const char* const values[] = {"1", "5", nullptr};
  struct Case {
    int kind, count;
    const char* expected;
  };
  // The count limits how many values are used: kind 2 with count 1 stops after "1".
  const Case cases[] = {{0, 0, "none"}, {1, 2, "range;1;5"}, {2, 1, "set;1"}, {3, 0, "fixed"}};
  for (const Case& c : cases) {
    ASSERT_EQ(AP_FormatConstraint(c.kind, c.count, values, &buffer), 1);
    EXPECT_STREQ(buffer, c.expected);
  }
  ASSERT_EQ(AP_FormatValueList(values, &buffer), 1);
  EXPECT_STREQ(buffer, "1;5");
  ASSERT_EQ(AP_FormatValueList(nullptr, &buffer), 1);
  EXPECT_STREQ(buffer, "none");
  std::free(buffer);
  // The separator outlives the test, so it is set to a newline for those that follow.
  AP_SetQuerySeparator("\n");
}

}  // namespace
