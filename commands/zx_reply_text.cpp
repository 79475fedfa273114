/*
 * Builds reply texts in heap buffers that the caller owns and frees. Each buffer is grown with
 * realloc, so it must start as null or as a malloc block. If memory runs out, the functions return
 * 0 and leave the old buffer in place.
 */
#include "commands/zx_reply_text.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_state.h"

namespace {

// Replaces *buffer with text (which may hold NULs) and one NUL after it.
int Store(const std::string& text, char** buffer) {
  char* grown = static_cast<char*>(std::realloc(*buffer, text.size() + 1));
  if (!grown) return 0;
  std::memcpy(grown, text.data(), text.size());
  grown[text.size()] = '\0';
  *buffer = grown;
  return 1;
}

std::string Joined(const char* first, const char* const* rest, int count) {
  const char* sep = AP_GetQuerySeparator();
  std::string out = first ? first : "";
  for (int i = 0; i < count; ++i) {
    if (!rest[i]) break;
    // With a leading word the separator also precedes the first value: "range", "1", "5" are
    // joined as range, 1, 5.
    if (first || i > 0) out += sep ? sep : "";
    out += rest[i];
  }
  return out;
}

}  // namespace

int AP_AppendListItem(const char* item, const char* separator, char** buffer, int* length) {
  if (!item || !separator || !buffer || !length || *length < 0) return 0;
  const size_t at = static_cast<size_t>(*length);
  const size_t itemLength = std::strlen(item);
  // An empty separator stands for one NUL: "ab" added at length 0 gives length 3, with the closing
  // NUL after it.
  const size_t sepLength = *separator ? std::strlen(separator) : 1;
  const size_t end = at + itemLength + sepLength;
  if (end > 0x7fffffff) return 0;
  char* grown = static_cast<char*>(std::realloc(*buffer, end + 1));
  if (!grown) return 0;
  // A new block has no earlier content, so any bytes before the item are zeroed.
  if (!*buffer) std::memset(grown, 0, at);
  std::memcpy(grown + at, item, itemLength);
  if (*separator)
    std::memcpy(grown + at + itemLength, separator, sepLength);
  else
    grown[at + itemLength] = '\0';
  grown[end] = '\0';
  *buffer = grown;
  *length = static_cast<int>(end);
  return 1;
}

int AP_FormatConstraint(int kind, int count, const char* const* values, char** buffer) {
  static const char* const kNames[] = {"none", "range", "set", "fixed"};
  if (!buffer) return 0;
  const char* name = kind >= 0 && kind <= 3 ? kNames[kind] : kNames[0];
  return Store(Joined(name, values, values ? count : 0), buffer);
}

int AP_FormatValueList(const char* const* texts, char** buffer) {
  if (!buffer) return 0;
  if (!texts) return Store("none", buffer);
  int count = 0;
  while (texts[count]) ++count;
  return Store(Joined(nullptr, texts, count), buffer);
}
