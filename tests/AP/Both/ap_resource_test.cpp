#include "AP/Both/ap_resource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_file.h"

namespace {

TEST(ResourcePaths, FontDirectoryFromItsVariableOrTheInstallDirectory) {
  char pattern[] = "/tmp/pw_res_XXXXXX";
  std::string dir = mkdtemp(pattern);
  char out[1100];
  setenv("PICTORA_FONT", dir.c_str(), 1);
  ASSERT_EQ(AP_ResolveResourcePath(nullptr, AP_RESOURCE_FONTS, out), 0);
  EXPECT_EQ(std::string(out), dir + "/");
  EXPECT_EQ(AP_ResolveResourcePath("font_in.map", AP_RESOURCE_FONTS, out), 1);
  std::string map = dir + "/font_in.map";
  FILE* f = fopen(map.c_str(), "w");
  fclose(f);
  ASSERT_EQ(AP_ResolveResourcePath("font_in.map", AP_RESOURCE_FONTS, out), 0);
  EXPECT_EQ(std::string(out), map);

  unsetenv("PICTORA_FONT");
  setenv("PICTORA", dir.c_str(), 1);
  ASSERT_EQ(AP_ResolveResourcePath(nullptr, AP_RESOURCE_FONTS, out), 0);
  EXPECT_EQ(std::string(out), dir + "/fonts/");
  unsetenv("PICTORA");
  EXPECT_EQ(AP_ResolveResourcePath(nullptr, 18, out), 1);
  EXPECT_EQ(AP_ResolveResourcePath(nullptr, -1, out), 1);
  EXPECT_EQ(AP_ResolveResourcePath(nullptr, 11, out), 1);

  unlink(map.c_str());
  rmdir(dir.c_str());
}

}  // namespace
