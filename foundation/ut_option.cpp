#include "foundation/ut_option.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/ut_string.h"

namespace {

// Index of the first word in [first, argc - tail) that matches "-name";
// -1 when none does.
int FindOption(const char* name, int n, int argc, char** argv, int first, int tail) {
  if (!name || !argv) return -1;
  std::string option = std::string("-") + name;
  for (int i = first; i < argc - tail; ++i)
    if (UT_MatchOption(option.c_str(), argv[i], n) == 0) return i;
  return -1;
}

// Removes the words [at, at + count) from the vector.
void RemoveRun(int* argc, char** argv, int at, int count) {
  std::memmove(argv + at, argv + at + count, sizeof(char*) * (*argc - at - count));
  for (int i = *argc - count; i < *argc; ++i) argv[i] = nullptr;
  *argc -= count;
}

// True when the format asks the scan for a string ("%s", "%[", "%c") other
// than the plain "%s" that is copied with its capacity.
bool ScansText(const char* format) {
  for (const char* p = std::strchr(format, '%'); p; p = std::strchr(p, '%')) {
    ++p;
    if (*p == '%') {
      ++p;
      continue;
    }
    p += std::strspn(p, "*0123456789hlLqjzt");
    if (*p == 's' || *p == '[' || *p == 'c') return true;
  }
  return false;
}

enum { kConverted = 1, kNotConverted = -1, kRefused = 0 };

// Copies a text value into a buffer of capacity bytes; refuses what does
// not fit.
int CopyText(const char* text, size_t length, void* value, size_t capacity) {
  if (!value || length >= capacity) return kRefused;
  std::memcpy(value, text, length);
  static_cast<char*>(value)[length] = '\0';
  return kConverted;
}

// The formatted scan of one value word. "%s" scans the first blank-separated
// run of the word, bounded by capacity.
int ScanWord(const char* format, const char* word, void* value, size_t capacity) {
  if (!word) return kNotConverted;
  if (std::strcmp(format, "%s") == 0) {
    const char* start = word + std::strspn(word, " \t\n\r\v\f");
    size_t length = std::strcspn(start, " \t\n\r\v\f");
    if (length == 0) return kNotConverted;
    return CopyText(start, length, value, capacity);
  }
  if (ScansText(format) || !value) return kRefused;
  return std::sscanf(word, format, value) > 0 ? kConverted : kNotConverted;
}

}  // namespace

int UT_MatchOption(const char* option, const char* word, int n) {
  if (!option || !word) return 1;
  if (std::strcmp(option, word) == 0) return 0;
  size_t len = std::strlen(word);
  if (static_cast<long long>(len) < static_cast<long long>(n) + 1) return 1;
  return std::strncmp(option, word, len) == 0 && len <= std::strlen(option) ? 0 : 1;
}

int UT_HasOption(const char* name, int n, int* argc, char** argv) {
  if (!argc || !argv) return 0;
  return FindOption(name, n, *argc, argv, 0, 0) >= 0 ? 1 : 0;
}

int UT_HasOptionValue(const char* name, int n, int* argc, char** argv) {
  if (!argc || !argv || !name) return 0;
  std::string option = std::string("-") + name;
  for (int i = 0; i + 1 < *argc; ++i)
    if (UT_MatchOption(option.c_str(), argv[i], n) == 0 && argv[i + 1] && argv[i + 1][0] != '-')
      return 1;
  return 0;
}

// The taking functions look at every word, the command word included: a
// command word never starts with a dash, so it never matches an option.
int UT_TakeFlag(const char* name, int n, int* argc, char** argv) {
  if (!argc || !argv) return 0;
  int at = FindOption(name, n, *argc, argv, 0, 0);
  if (at < 0) return 0;
  RemoveRun(argc, argv, at, 1);
  return 1;
}

int UT_GetOption(const char* format, const char* name, int n, void* value, size_t capacity,
                 int* argc, char** argv) {
  if (!argc || !argv || !format) return 0;
  int at = FindOption(name, n, *argc, argv, 0, 1);
  if (at < 0) return 0;
  const char* word = argv[at + 1];
  int result;
  if (std::strcmp(format, "%s") == 0)
    result = word ? CopyText(word, std::strlen(word), value, capacity) : kNotConverted;
  else if (std::strcmp(format, "%d") == 0 && word && std::strchr(word, '.'))
    result = kNotConverted;
  else
    result = ScanWord(format, word, value, capacity);
  if (result == kRefused) return 0;
  RemoveRun(argc, argv, at, 2);
  return result;
}

int UT_GetOptionPair(const char* format, const char* name, int n, void* value1, void* value2,
                     size_t capacity, int* argc, char** argv) {
  if (!argc || !argv || !format) return 0;
  int at = FindOption(name, n, *argc, argv, 0, 2);
  if (at < 0) return 0;
  int r1 = ScanWord(format, argv[at + 1], value1, capacity);
  int r2 = ScanWord(format, argv[at + 2], value2, capacity);
  if (r1 == kRefused || r2 == kRefused) return 0;
  RemoveRun(argc, argv, at, 3);
  return r1 == kConverted && r2 == kConverted ? 1 : -1;
}

int UT_GetOptionList(const char* name, int n, char*** list, int* argc, char** argv) {
  if (!argc || !argv) return 0;
  int at = FindOption(name, n, *argc, argv, 0, 1);
  if (at < 0) return 0;
  RemoveRun(argc, argv, at, 1);
  int end = at;
  int number;
  while (end < *argc && argv[end] &&
         (argv[end][0] != '-' || std::sscanf(argv[end], "%d", &number) == 1))
    ++end;
  if (end == at) return 0;
  // The values as a null-ended array; argv holds them in a row already.
  char** values =
      static_cast<char**>(std::calloc(static_cast<size_t>(end - at) + 1, sizeof(char*)));
  if (values) {
    for (int i = at; i < end; ++i) {
      values[i - at] = UT_StrDup(argv[i]);
      if (!values[i - at]) {
        UT_StrArrayFreeItems(values, 1);
        values = nullptr;
        break;
      }
    }
  }
  RemoveRun(argc, argv, at, end - at);
  if (!values) return 0;
  if (list)
    *list = values;
  else
    UT_StrArrayFreeItems(values, 1);
  return 1;
}

void UT_RemoveArgs(int* argc, char** argv, ...) {
  if (!argc || !argv) return;
  int positions[20];
  int count = 0;
  va_list ap;
  va_start(ap, argv);
  while (count < 20) {
    int p = va_arg(ap, int);
    if (p == 0) break;
    positions[count++] = p;
  }
  va_end(ap);
  // From the highest position down, each listed position once more, so a
  // position listed twice takes the word that moved into its place too;
  // only words present.
  std::sort(positions, positions + count);
  for (int i = count - 1; i >= 0; --i)
    if (positions[i] > 0 && positions[i] < *argc) RemoveRun(argc, argv, positions[i], 1);
}
