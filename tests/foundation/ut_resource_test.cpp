#include "foundation/ut_resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int g_calls = 0;

int AnswerFonts(const char* name, int kind, char* out, size_t capacity) {
  ++g_calls;
  if (kind != AP_RESOURCE_FONTS) return 1;
  const std::string path = std::string("/fonts/") + (name ? name : "");
  if (path.size() + 1 > capacity) return 1;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 0;
}

// Without a table every look-up fails and leaves the buffer as it was; with
// one, its answer is passed on as given; removing it fails look-ups again.
TEST(ResourceTable, LookUpsGoThroughTheInstalledTable) {
  UT_SetResourceServices(nullptr);
  char out[32] = "untouched";
  EXPECT_EQ(UT_ResolveResourcePath("map.txt", AP_RESOURCE_FONTS, out, sizeof out), 1);
  EXPECT_STREQ(out, "untouched");

  const UT_ResourceServices services{AnswerFonts};
  UT_SetResourceServices(&services);
  g_calls = 0;
  EXPECT_EQ(UT_ResolveResourcePath("map.txt", AP_RESOURCE_FONTS, out, sizeof out), 0);
  EXPECT_STREQ(out, "/fonts/map.txt");
  EXPECT_EQ(UT_ResolveResourcePath(nullptr, AP_RESOURCE_FONTS, out, sizeof out), 0);
  EXPECT_STREQ(out, "/fonts/");
  EXPECT_EQ(UT_ResolveResourcePath("x", AP_RESOURCE_PROFILE, out, sizeof out), 1);
  EXPECT_EQ(g_calls, 3);

  UT_SetResourceServices(nullptr);
  EXPECT_EQ(UT_ResolveResourcePath(nullptr, AP_RESOURCE_FONTS, out, sizeof out), 1);
  EXPECT_EQ(g_calls, 3);
}

}  // namespace
