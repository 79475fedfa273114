/*
 * Checks the date and time texts, the clock readings and the version line. Formatting is tested on
 * fixed std::tm values, so the results don't depend on the day of the run; texts made from the
 * current time are checked only for their form. The version line gets its build date from a
 * callback, which lets the tests supply a fixed date or one that overfills its buffer.
 */
#include "foundation/ut_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Take(char* s) {
  std::string out = s ? s : "<null>";
  std::free(s);
  return out;
}

// Takes the calendar year and a month from 1, while std::tm counts years from 1900 and months from
// 0: At(2000, 3, 5) stores 100, 2 and 5. The weekday and day of the year stay zero.
std::tm At(int year, int month, int day, int h = 0, int m = 0, int s = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

TEST(UtTime, DateAndTimeTexts) {
  std::tm march5 = At(2000, 3, 5, 9, 5, 7);
  EXPECT_EQ(Take(UT_FormatDate(march5, 0)), "20000305");
  EXPECT_EQ(Take(UT_FormatDate(march5, 1)), "3/5/2000");
  EXPECT_EQ(Take(UT_FormatDateShort(march5)), "3/5/00");
  EXPECT_EQ(Take(UT_FormatTimeOfDay(march5)), "09:05:07");
  std::tm late = At(2026, 12, 14, 23, 59, 0);
  EXPECT_EQ(Take(UT_FormatDate(late, 0)), "20261214");
  EXPECT_EQ(Take(UT_FormatDateShort(late)), "12/14/26");
  EXPECT_EQ(Take(UT_FormatTimeOfDay(late)), "23:59:00");
  // Today's texts have the same forms.
  EXPECT_EQ(Take(UT_GetDate(0)).size(), 8u);
  EXPECT_EQ(Take(UT_GetTimeOfDay()).size(), 8u);
  EXPECT_NE(Take(UT_GetDateShort()).find('/'), std::string::npos);
}

TEST(UtTime, ClockReadings) {
  double now = 0;
  ASSERT_EQ(UT_GetTime(&now), 1);
  UT_TimeValue tv{};
  // Both fields start at -1, so the daylight check below fails unless the call writes that one.
  UT_TimeZone tz{-1, -1};
  EXPECT_EQ(UT_FTime(&tv, &tz), 0);
  EXPECT_NEAR(static_cast<double>(tv.seconds), now, 5.0);
  // The microseconds come in whole milliseconds.
  EXPECT_EQ(tv.microseconds % 1000, 0);
  EXPECT_LT(tv.microseconds, 1000000);
  EXPECT_TRUE(tz.daylight == 0 || tz.daylight == 1);
  EXPECT_EQ(UT_FTime(nullptr, nullptr), 0);
}

void BuildDate(char* buffer, size_t capacity) {
  std::snprintf(buffer, capacity, "%s", "Mon Apr 03 16:08:52 2000");
}

// Leaves no terminating zero, so the caller can't rely on the callback to end the text.
void HugeDate(char* buffer, size_t capacity) {
  std::memset(buffer, 'D', capacity);  // fills the buffer, end included
}

TEST(UtTime, VersionLineTable) {
  struct {
    int index;
    const char* product;
    const char* line;
  } cases[] = {
      {6, "Pictora Runtime",
       "Pictora Runtime Version 7.0SP02 Built on Mon Apr 03 16:08:52 2000 \n"},
      {8, nullptr, "Version 7.0000 Built on Mon Apr 03 16:08:52 2000 \n"},
      {10, nullptr, "Version 7.0A01 Built on Mon Apr 03 16:08:52 2000 \n"},
      {12, "P", "P Version x.xxxx Built on Mon Apr 03 16:08:52 2000 \n"},
  };
  // Index 12 is the last one accepted; a null product drops the name and its following blank. The
  // old text in the buffer must be replaced.
  for (auto& c : cases) {
    char text[UT_VERSION_TEXT_SIZE] = "old";
    get_version_number(c.index, c.product, text, sizeof text, BuildDate);
    EXPECT_STREQ(text, c.line) << c.index;
  }
}

TEST(UtTime, VersionLineIsBoundedAndRefusesBadIndexes) {
  char text[UT_VERSION_TEXT_SIZE] = "old";
  testing::internal::CaptureStderr();
  // An index out of range is reported on stderr and empties the buffer.
  get_version_number(13, nullptr, text, sizeof text, BuildDate);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[get_version_number] Bad index = 13 passed in.\n");
  EXPECT_STREQ(text, "");

  std::strcpy(text, "old");
  // Without a date callback the text is emptied too, even for a valid index.
  get_version_number(0, "P", text, sizeof text, nullptr);
  EXPECT_STREQ(text, "");

  // A product and a date that overflow every buffer are cut, never written
  // past them.
  std::string product(500, 'p');
  // The 500-character product is cut to 39 characters plus the terminating zero.
  char small[40];
  get_version_number(0, product.c_str(), small, sizeof small, HugeDate);
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
  testing::internal::CaptureStderr();
  // With no buffer from the caller the line is still printed, cut to UT_VERSION_TEXT_SIZE - 1
  // characters.
  UT_PrintVersion(0, product.c_str(), nullptr, 0, HugeDate);
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.size(), UT_VERSION_TEXT_SIZE - 1);
  EXPECT_EQ(printed.rfind("ppp", 0), 0u);

  testing::internal::CaptureStderr();
  UT_PrintVersion(1, "Pictora Runtime", text, sizeof text, BuildDate);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), text);
}

}  // namespace
