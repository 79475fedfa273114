/*
 * Keeps the last-error word and writes printf-style notices to standard error, flushing each.
 */
#include "foundation/ut_error.h"

#include <cstdarg>
#include <cstdio>

int UT_LastError = -1;

void UT_Diagnostic(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}
