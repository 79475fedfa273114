// Clock, date and time-of-day texts, and the version line. Every text is
// written with its buffer's size as the bound.
#pragma once

#include <cstddef>
#include <ctime>

struct UT_TimeValue {
  long seconds;
  long microseconds;
};

struct UT_TimeZone {
  int minutesWest;
  int daylight;
};

int UT_GetTime(double* seconds);
int UT_FTime(UT_TimeValue* now, UT_TimeZone* zone);

// New heap texts of today and of the time of day.
char* UT_GetDateShort();
char* UT_GetDate(int style);
char* UT_GetTimeOfDay();

// The same texts for a given calendar time.
char* UT_FormatDateShort(const std::tm& when);
char* UT_FormatDate(const std::tm& when, int style);
char* UT_FormatTimeOfDay(const std::tm& when);

// Writes the build date into buffer (capacity bytes).
using UT_DateFn = void (*)(char* buffer, size_t capacity);

constexpr int UT_VERSION_CODES = 13;
constexpr size_t UT_VERSION_TEXT_SIZE = 128;

// The version line "<product> Version <code> Built on <date> \n" for the
// version code index (0-12), into text (capacity bytes).
void get_version_number(int index, const char* product, char* text, size_t capacity,
                        UT_DateFn date);
// Builds the line (into text, or a local buffer of UT_VERSION_TEXT_SIZE when
// text is null) and writes it to standard error.
void UT_PrintVersion(int index, const char* product, char* text, size_t capacity, UT_DateFn date);
