/*
 * Recognises URL schemes by prefix, splits off "#" anchors and matches names against patterns.
 * Wildcard patterns are first translated to a POSIX extended expression, which UT_WildcardMatch
 * then compiles, runs and frees within one call.
 */
#include "foundation/ut_url.h"

#include <regex.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/ut_string.h"

namespace {

// The order must follow the UT_URL_ enum, because the row number is the kind. With 13 rows, a
// search that finds nothing ends at 13, which is UT_URL_NO_SCHEME.
const char* const kSchemes[] = {"afs://",      "cid:",      "file://", "ftp://", "gopher://",
                                "http://",     "mailto:",   "mid:",    "news:",  "nntp://",
                                "prospero://", "telnet://", "wais://"};

}  // namespace

int UT_GetUrlScheme(const char* text, int* kind) {
  if (!text) return 0;
  int k = 0;
  for (const char* prefix : kSchemes) {
    if (strncasecmp(text, prefix, std::strlen(prefix)) == 0) break;
    ++k;
  }
  if (kind) *kind = k;
  return k == UT_URL_NO_SCHEME ? 0 : 1;
}

int UT_SplitAnchor(char* text, char** anchor) {
  if (!text || !anchor) return 0;
  char* hash = std::strchr(text, '#');
  if (!hash) return 0;
  // Copied before the text is cut, so a failed copy leaves the text whole. "a.htm#top" becomes
  // "a.htm" and "top".
  char* copy = UT_StrDup(hash + 1);
  if (!copy) return 0;
  *hash = '\0';
  *anchor = copy;
  return 1;
}

int UT_IsRegexSpecial(int c) {
  // Zero has to be ruled out first, since strchr would find the terminator. The star is not listed
  // because UT_WildcardToRegex handles it before asking.
  return c > 0 && c < 256 && std::strchr("$()+.?[\\^{|", c) ? 1 : 0;
}

// "a*.c" becomes "^a.*\.c$", and "*net" becomes "net$". A "?" is escaped and matches only itself.
int UT_WildcardToRegex(const char* pattern, char** expression) {
  if (!pattern || !expression) return 0;
  // Built in a growing string: escaping can double every character.
  std::string out;
  size_t n = std::strlen(pattern);
  for (size_t i = 0; i < n; ++i) {
    char c = pattern[i];
    bool first = i == 0, last = i + 1 == n;
    if (c == '*') {
      // A leading or trailing star leaves that end unanchored.
      if (!first && !last) out += ".*";
      continue;
    }
    if (first) out += '^';
    if (UT_IsRegexSpecial(static_cast<unsigned char>(c))) out += '\\';
    out += c;
    if (last) out += '$';
  }
  // A pattern of stars only matches every name; an empty expression is not
  // accepted by every regcomp.
  if (out.empty()) out = ".*";
  char* copy = UT_StrDup(out.c_str());
  if (!copy) return 0;
  *expression = copy;
  return 1;
}

int UT_WildcardMatch(const char* pattern, const char* name, int isExpression, int* matched) {
  if (matched) *matched = 0;
  if (!pattern || !name || !matched) return 0;
  char* converted = nullptr;
  if (!isExpression && !UT_WildcardToRegex(pattern, &converted)) return 0;
  regex_t re;
  // An expression that does not compile counts as no match: *matched stays 0 and the function
  // still returns 1.
  if (regcomp(&re, converted ? converted : pattern, REG_EXTENDED | REG_NOSUB) == 0) {
    *matched = regexec(&re, name, 0, nullptr, 0) == 0 ? 1 : 0;
    regfree(&re);
  }
  std::free(converted);
  return 1;
}
