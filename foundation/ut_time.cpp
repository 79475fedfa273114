/*
 * Reads the system clock and turns calendar times into new heap texts, and builds the version
 * line. The functions for the current date and time pass Today() to the matching format function,
 * so both give the same layout. The version line takes its code from a fixed table and its build
 * date from a callback the caller supplies.
 */
#include "foundation/ut_time.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>

#include "foundation/ut_error.h"
#include "foundation/ut_string.h"

namespace {

// Version codes in seven-character fields; a field ending in "_" holds a
// six-character code.
const char kVersionCodes[UT_VERSION_CODES][8] = {
    "7.0SP02", "7.0SP02", "x.xxxx_", "x.xxxx_", "x.xxxx_", "x.xxxx_", "7.0SP02",
    "7.0SP02", "7.0000_", "7.0000_", "7.0A01_", "7.0SP02", "x.xxxx_",
};

// localtime_r fills a local record, so callers do not share the static buffer that localtime uses.
std::tm Today() {
  std::time_t now = std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  return when;
}

}  // namespace

int UT_GetTime(double* seconds) {
  if (!seconds) return 0;
  timeval tv{};
  gettimeofday(&tv, nullptr);
  *seconds = static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 0.000001;
  return 1;
}

int UT_FTime(UT_TimeValue* now, UT_TimeZone* zone) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (now) {
    now->seconds = static_cast<long>(ts.tv_sec);
    // Cut to whole milliseconds: 123456789 ns gives 123, stored as 123000 microseconds.
    now->microseconds = static_cast<long>(ts.tv_nsec / 1000000) * 1000;
  }
  if (zone) {
    std::tm local{};
    std::time_t t = ts.tv_sec;
    localtime_r(&t, &local);
    // tm_gmtoff counts seconds east of UTC, while this field counts minutes west, hence the sign
    // change: one hour east, 3600, gives -60.
    zone->minutesWest = static_cast<int>(-local.tm_gmtoff / 60);
    zone->daylight = local.tm_isdst > 0 ? 1 : 0;
  }
  return 0;
}

char* UT_FormatDateShort(const std::tm& when) {
  char month[16], day[16], text[64];
  std::snprintf(month, sizeof month, "%d", when.tm_mon + 1);
  std::snprintf(day, sizeof day, "%d", when.tm_mday);
  // tm_year counts from 1900, so 107 is 2007 and prints as "07"; month and day get no leading
  // zero.
  std::snprintf(text, sizeof text, "%s/%s/%02d", month, day, (when.tm_year + 1900) % 100);
  return UT_StrDup(text);
}

// For 7 March 2024, style 1 gives "3/7/2024" and any other style gives "20240307", which sorts by
// date as plain text.
char* UT_FormatDate(const std::tm& when, int style) {
  char month[16], day[16], text[64];
  int year = when.tm_year + 1900;
  if (style == 1) {
    std::snprintf(month, sizeof month, "%d", when.tm_mon + 1);
    std::snprintf(day, sizeof day, "%d", when.tm_mday);
    std::snprintf(text, sizeof text, "%s/%s/%4d", month, day, year);
  } else {
    std::snprintf(month, sizeof month, "%02d", when.tm_mon + 1);
    std::snprintf(day, sizeof day, "%02d", when.tm_mday);
    std::snprintf(text, sizeof text, "%4d%s%s", year, month, day);
  }
  return UT_StrDup(text);
}

char* UT_FormatTimeOfDay(const std::tm& when) {
  char text[64];
  std::snprintf(text, sizeof text, "%2d:%2d:%2d", when.tm_hour, when.tm_min, when.tm_sec);
  // The fields were padded with blanks, so " 9: 5: 3" turns into "09:05:03".
  for (char* p = text; *p; ++p)
    if (*p == ' ') *p = '0';
  return UT_StrDup(text);
}

char* UT_GetDateShort() {
  return UT_FormatDateShort(Today());
}

char* UT_GetDate(int style) {
  return UT_FormatDate(Today(), style);
}

char* UT_GetTimeOfDay() {
  return UT_FormatTimeOfDay(Today());
}

void get_version_number(int index, const char* product, char* text, size_t capacity,
                        UT_DateFn date) {
  if (!text || capacity == 0) return;
  text[0] = '\0';
  if (!date) return;
  if (index < 0 || index >= UT_VERSION_CODES) {
    UT_Diagnostic("[get_version_number] Bad index = %d passed in.\n", index);
    return;
  }
  char code[8];
  std::memcpy(code, kVersionCodes[index], 8);
  // A six-character code carries "_" as filler, and cutting it turns "7.0A01_" into "7.0A01".
  // Seven-character codes already end at the eighth byte.
  if (code[6] == '_') code[6] = '\0';
  char built[UT_VERSION_TEXT_SIZE] = {};
  date(built, sizeof built);
  // Ends the text even if the callback filled the whole buffer without a terminator.
  built[sizeof built - 1] = '\0';
  if (product)
    std::snprintf(text, capacity, "%s Version %s Built on %s \n", product, code, built);
  else
    std::snprintf(text, capacity, "Version %s Built on %s \n", code, built);
}

void UT_PrintVersion(int index, const char* product, char* text, size_t capacity, UT_DateFn date) {
  char local[UT_VERSION_TEXT_SIZE];
  if (!text) {
    text = local;
    capacity = sizeof local;
  }
  if (capacity == 0) return;
  // Leaves an empty text to print when no line gets built, as with a null date callback or a bad
  // index.
  text[0] = '\0';
  get_version_number(index, product, text, capacity, date);
  std::fputs(text, stderr);
  std::fflush(stderr);
}
