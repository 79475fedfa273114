#include "AP/Both/ap_resource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A scratch install tree with a fonts directory and a profile file, named
// through the environment for the test's duration.
class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("pw_ap_resource_" + std::to_string(getpid()));
    fs::create_directories(root_ / "fonts");
    fs::create_directories(root_ / "profile");
    std::FILE* f = std::fopen((root_ / "profile" / "plant.cgm").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    setenv("PICTORA", root_.c_str(), 1);
    unsetenv("PICTORA_FONT");
    unsetenv("PICTORA_PROFILE");
    unsetenv("PICTORA_PROXY");
  }
  void TearDown() override {
    unsetenv("PICTORA");
    unsetenv("PICTORA_FONT");
    unsetenv("PICTORA_PROXY");
    fs::remove_all(root_);
  }
  std::string Resolve(const char* name, int kind, int expect = 0) {
    char out[1024 + 64] = "";
    EXPECT_EQ(AP_ResolveResourcePath(name, kind, out), expect) << (name ? name : "(null)");
    return out;
  }
  fs::path root_;
};

TEST_F(ResourceTest, DirectoriesByKind) {
  EXPECT_EQ(Resolve(nullptr, AP_RESOURCE_FONTS), root_.string() + "/fonts/");
  EXPECT_EQ(Resolve(nullptr, AP_RESOURCE_INSTALL), root_.string() + "/");
  setenv("PICTORA_FONT", (root_ / "profile").c_str(), 1);
  EXPECT_EQ(Resolve(nullptr, AP_RESOURCE_FONTS), (root_ / "profile").string() + "/");
  setenv("PICTORA_PROXY", "proxy.example:8080", 1);
  EXPECT_EQ(Resolve(nullptr, AP_RESOURCE_PROXY), "proxy.example:8080");
}

TEST_F(ResourceTest, FilesAreFoundOnlyWhereTheyExist) {
  EXPECT_EQ(Resolve("plant.cgm", AP_RESOURCE_PROFILE), (root_ / "profile" / "plant.cgm").string());
  Resolve("missing.cgm", AP_RESOURCE_PROFILE, 1);
  // The start-up file kind has no install default: it is searched, and the
  // install tree's "author" directory has no such file.
  Resolve("startup.cgm", AP_RESOURCE_AUTHOR, 1);
  Resolve("plant.cgm", -1, 1);
  Resolve("plant.cgm", AP_RESOURCE_KIND_COUNT, 1);
  EXPECT_EQ(AP_ResolveResourcePath("plant.cgm", AP_RESOURCE_PROFILE, nullptr), 1);
}

}  // namespace
