/*
 * Copies, replaces, converts and tidies byte strings and null-ended string arrays held in C heap
 * memory. UT_StrDup makes the copies of single byte strings, and CopyArray builds on it for whole
 * arrays. The two replace functions build the new value first and free the old one afterwards, so
 * a slot can be refilled from its own contents. The conversions hand back new memory for the
 * caller to free, while the clean-ups edit the caller's buffer in place.
 */
#include "foundation/ut_string.h"

#include <array>
#include <cstdlib>
#include <cstring>

char* UT_StrDup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// The old string is freed on failure too: when memory runs out the slot ends up null and the
// answer is 0. A null text empties the slot and counts as success.
int UT_StrReplace(char** slot, const char* text) {
  if (!slot) return 0;
  // Copy before freeing: the text may be the string the slot holds.
  char* copy = nullptr;
  if (text) copy = UT_StrDup(text);
  std::free(*slot);
  *slot = copy;
  return (text && !copy) ? 0 : 1;
}

// Deep copy of a null-ended array; null when it has no entries or memory
// runs out (nothing is left allocated then).
static char** CopyArray(const char* const* array, int* count) {
  int n = 0;
  while (array[n]) ++n;
  if (count) *count = 0;
  if (n == 0) return nullptr;
  char** copy = static_cast<char**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(char*)));
  if (!copy) return nullptr;
  for (int i = 0; i < n; ++i) {
    copy[i] = UT_StrDup(array[i]);
    if (!copy[i]) {
      // calloc zeroed the array, so the entries copied so far are followed by a null and the free
      // loop stops at the failed one.
      UT_StrArrayFreeItems(copy, 1);
      return nullptr;
    }
  }
  if (count) *count = n;
  return copy;
}

// A null array sets the slot to null, which is different from an array without entries. If a copy
// fails, the slot is emptied and the answer is 0; the old array is not kept.
int UT_StrArrayReplace(char*** slot, const char* const* array) {
  if (!slot) return 0;
  // Copy before freeing: the source may be the array the slot holds.
  char** copy = nullptr;
  if (array && array[0]) {
    copy = CopyArray(array, nullptr);
    if (!copy) {
      UT_StrArrayFree(slot);
      return 0;
    }
  } else if (array) {
    // An array without entries is kept as an array holding only its end.
    copy = static_cast<char**>(std::calloc(1, sizeof(char*)));
    if (!copy) {
      UT_StrArrayFree(slot);
      return 0;
    }
  }
  UT_StrArrayFree(slot);
  *slot = copy;
  return 1;
}

void UT_StrArrayFree(char*** slot) {
  if (!slot || !*slot) return;
  UT_StrArrayFreeItems(*slot, 1);
  *slot = nullptr;
}

// Entries are nulled as they are freed, so an array kept by passing freeArray 0 reads as empty
// afterwards.
void UT_StrArrayFreeItems(char** array, int freeArray) {
  if (!array) return;
  for (char** p = array; *p; ++p) {
    std::free(*p);
    *p = nullptr;
  }
  if (freeArray) std::free(array);
}

int UT_StrArrayCount(int* count, const char* const* array) {
  if (!count || !array) return 0;
  int n = 0;
  while (array[n]) ++n;
  *count = n;
  return 1;
}

// The answer 1 means the arguments were usable. *copy is null, and the count 0, both for an array
// without entries and when memory runs out. An earlier value of *copy is overwritten, not freed.
int UT_StrArrayDup(char*** copy, int* count, const char* const* array) {
  if (!copy || !array) return 0;
  *copy = CopyArray(array, count);
  return 1;
}

int UT_ToWide(UT_WChar** wide, const char* text) {
  if (!wide || !text) return 0;
  size_t n = std::strlen(text);
  UT_WChar* out = static_cast<UT_WChar*>(std::malloc((n + 1) * sizeof(UT_WChar)));
  if (!out) return 0;
  // The cast stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9. Running to i == n copies
  // the terminator too.
  for (size_t i = 0; i <= n; ++i) out[i] = static_cast<unsigned char>(text[i]);
  *wide = out;
  return 1;
}

static size_t WideLength(const UT_WChar* wide) {
  size_t n = 0;
  while (wide[n]) ++n;
  return n;
}

int UT_FromWide(char** text, const UT_WChar* wide) {
  if (!text || !wide) return 0;
  size_t n = WideLength(wide);
  char* out = static_cast<char*>(std::malloc(n + 1));
  if (!out) return 0;
  // The high byte is dropped, so 0x0141 becomes 0x41.
  for (size_t i = 0; i <= n; ++i) out[i] = static_cast<char>(wide[i] & 0xFF);
  *text = out;
  return 1;
}

UT_WChar* UT_WStrDup(const UT_WChar* wide) {
  if (!wide) return nullptr;
  size_t bytes = (WideLength(wide) + 1) * sizeof(UT_WChar);
  UT_WChar* copy = static_cast<UT_WChar*>(std::malloc(bytes));
  if (copy) std::memcpy(copy, wide, bytes);
  return copy;
}

void UT_MakePrintable(char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  if (n > 254) {
    text[254] = '\0';
    n = 254;
  }
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Control bytes become blanks one for one, so the length stays the same; 0x7F is left alone.
    if (c < 0x20 || (c >= 0x80 && c <= 0x9F)) text[i] = ' ';
  }
}

void UT_Trim(char* text) {
  if (!text || !*text) return;
  size_t n = std::strlen(text);
  size_t start = 0;
  while (start < n && (text[start] == ' ' || text[start] == '\t')) ++start;
  size_t end = n;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  // Source and destination overlap, hence memmove. For "  a b" and a tab, start is 2 and end is 5,
  // so three bytes move to the front.
  std::memmove(text, text + start, end - start);
  text[end - start] = '\0';
}

static const std::array<unsigned char, 256> kReversedBits = [] {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    // Bit b moves to bit 7 - b: 0x06 has bits 1 and 2 set and gives 0x40 | 0x20 = 0x60.
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r |= 0x80 >> b;
    table[i] = static_cast<unsigned char>(r);
  }
  return table;
}();

void UT_ReverseBits(unsigned char* buffer, int length) {
  if (!buffer) return;
  for (int i = 0; i < length; ++i) buffer[i] = kReversedBits[buffer[i]];
}

char* UT_ConvertNewlines(const char* text, int toLf) {
  if (!text) return nullptr;
  // Text without any LF is copied as it is, including its CRs, whatever toLf says.
  if (!std::strchr(text, '\n')) return UT_StrDup(text);
  size_t n = std::strlen(text);
  size_t lfs = 0;
  for (size_t i = 0; i < n; ++i)
    if (text[i] == '\n') ++lfs;
  // Each LF can gain one CR, so n + lfs bytes hold the longest result and the terminator still
  // fits.
  char* out = static_cast<char*>(std::malloc(n + lfs + 2));
  if (!out) return nullptr;
  size_t o = 0;
  bool sawCr = false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c == '\r') {
      if (!toLf) out[o++] = c;
      sawCr = true;
    } else if (c == '\n') {
      if (!toLf && !sawCr) out[o++] = '\r';
      out[o++] = c;
      sawCr = false;
    } else {
      // In to-LF mode a CR not followed by an LF is dropped; the text after
      // it is kept.
      out[o++] = c;
    }
  }
  out[o] = '\0';
  return out;
}
