// Stream URLs and the addresses a document may send the browser to.
#include <gtest/gtest.h>

#include <string>

#include "app/ap_link.h"
#include "plugin/plg_globals.h"

namespace {

TEST(PluginUrls, StreamUrlSplit) {
  std::string long_url = "http://host/" + std::string(300, 'a') + ".cgm";
  struct Case {
    std::string url;
    int local;
    const char* passed;     // "-url" value, null when none
    const char* directory;  // null when none
    const char* fragment;
  } cases[] = {
      {"file:///home/u/a.cgm", 1, nullptr, nullptr, nullptr},
      {"FILE:////server/share/a.cgm", 1, nullptr, nullptr, nullptr},
      {"file:///a.cgm#zoom -page", 1, nullptr, nullptr, "zoom -page"},
      {"http://h/d/a.cgm?x=1#frag", 0, "http://h/d/a.cgm", "http://h/d", "frag"},
      {"http://h/d/a.cgm#savewindow -file x", 0, "http://h/d/a.cgm", "http://h/d",
       "savewindow -file x"},
      {"http://h/d/a.cgm#u@evil/x", 0, "http://h/d/a.cgm", "http://h/d", "u@evil/x"},
      {"http://u:p@h/a%20b;c.cgm", 0, "http://u:p@h/a%20b;c.cgm", "http://u:p@h", nullptr},
      {long_url, 0, long_url.c_str(), "http://host", nullptr},
  };
  for (const Case& c : cases) {
    PLG_StreamUrl split{};
    ASSERT_EQ(PLG_SplitStreamUrl(c.url.c_str(), &split), 1) << c.url;
    EXPECT_EQ(split.local, c.local) << c.url;
    // EXPECT_STREQ matches null only with null, so an empty string where a part should be absent
    // fails the case.
    EXPECT_STREQ(split.url, c.passed) << c.url;
    EXPECT_STREQ(split.directory, c.directory) << c.url;
    EXPECT_STREQ(split.fragment, c.fragment) << c.url;
    PLG_FreeStreamUrl(&split);
  }
}

// The plug-in hands the browser what the one link rule accepts, as the
// rule wrote it back.
TEST(PluginUrls, OnlyPageAddressesReachTheBrowser) {
  // A colon counts as the end of a scheme only near the front: the one in "dir/x.html?a=b:c"
  // follows the query mark and passes, while "C:\\d\\a.cgm" is refused. Backslash pairs are
  // refused just as "//evil/x" is.
  struct Case {
    const char* url;
    int page;
  } cases[] = {
      {"http://h/a.cgm", 1},
      {"HTTPS://h/", 1},
      {"other.cgm", 1},
      {"dir/x.html?a=b:c", 1},
      {"#name", 1},
      {"javascript:alert(1)", 0},
      {"file:///etc/passwd", 0},
      {"JavaScript:x", 0},
      {"//evil/x", 0},
      {"ftp://h/a", 0},
      {"", 0},
      {"C:\\d\\a.cgm", 0},
      {"http://u:p@h/a", 0},
      {"\\\\evil/x", 0},
      {"/\\evil/x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AP_IsPageLink(c.url), c.page) << c.url;
}

TEST(PluginUrls, EventTextsAreCleaned) {
  // A writable array, since the text is changed in place. Each of CR and LF becomes its own
  // semicolon and each quote a space, so the length stays 8.
  char text[] = "a\r\nb\"c'd";
  PLG_CleanEventText(text);
  EXPECT_STREQ(text, "a;;b c d");
  PLG_CleanEventText(nullptr);
}

}  // namespace
