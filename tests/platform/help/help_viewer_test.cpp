// The help viewer stand-in shows nothing and says why.
#include <gtest/gtest.h>

#include "platform/help/help_api.h"
#include "platform/win32/win_error.h"
#include "tests/support/temp_file.h"

namespace {

// Asks HtmlHelpA for an existing file, a missing file and a close-all; every call returns null, so
// only the last-error code tells the cases apart.
TEST(HelpViewerTest, ShowsNoWindowAndTellsWhy) {
  pwtest::TempFile chm("/tmp/pw_helpXXXXXX", "ITSF", 4);
  EXPECT_EQ(HtmlHelpA(nullptr, chm.path(), HH_HELP_CONTEXT, 131187), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(HtmlHelpA(nullptr, "/nonexistent/runtime.chm", HH_DISPLAY_TOPIC, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Clears the code left by the missing file, so the check below shows that closing leaves no
  // error.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(HtmlHelpA(nullptr, nullptr, HH_CLOSE_ALL, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_STREQ(kHelpMissingText, "There is no help file available.");
  EXPECT_STREQ(kHelpMissingTitle, "Help Error");
}

}  // namespace
