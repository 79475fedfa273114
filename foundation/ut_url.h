// URL schemes, "#" anchors, and object-name matching against "*" wildcard
// patterns through POSIX extended regular expressions.
#pragma once

// Scheme kinds are the rows of the scheme table; UT_URL_NO_SCHEME when none.
enum {
  UT_URL_AFS = 0,
  UT_URL_CID,
  UT_URL_FILE,
  UT_URL_FTP,
  UT_URL_GOPHER,
  UT_URL_HTTP,
  UT_URL_MAILTO,
  UT_URL_MID,
  UT_URL_NEWS,
  UT_URL_NNTP,
  UT_URL_PROSPERO,
  UT_URL_TELNET,
  UT_URL_WAIS,
  UT_URL_NO_SCHEME
};

int UT_GetUrlScheme(const char* text, int* kind);
int UT_SplitAnchor(char* text, char** anchor);
int UT_WildcardToRegex(const char* pattern, char** expression);
int UT_IsRegexSpecial(int c);
int UT_WildcardMatch(const char* pattern, const char* name, int isExpression, int* matched);
