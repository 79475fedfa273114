// Animation through plotwing and the plug-in library: a page's animate
// command moves a group, and the saved window shows it at its new place. A
// page cannot play video (displayvideo opens local files: full trust only).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/host/host_picture.h"
#include "tests/host/host_process.h"

namespace fs = std::filesystem;

namespace {

TEST(HostAnimate, PageMovesAGroup) {
  char pattern[] = "/tmp/pw-host-animate-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::create_directory(dir / "pictora");
  const std::string document = std::string(PW_TEST_SOURCE_DIR) + "/adjacent.cgm";
  auto run = [&](const std::vector<std::string>& actions, const std::string& png) {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size",
                                     "200x200",    "--png",    png};
    args.insert(args.end(), actions.begin(), actions.end());
    args.push_back(document);
    HostResult r = RunHost(args, {"PICTORA=" + (dir / "pictora").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("ERROR: AddressSanitizer"), std::string::npos) << r.err;
  };
  const std::string before = (dir / "before.png").string(), after = (dir / "after.png").string();
  run({}, before);
  // Group a (the left half) moves a quarter of the picture right.
  run({"--run", "animate -group a -rxoffset 25 -ryoffset 0 -duration 0.3", "--run",
       "displayvideo -sheet pic -group a -file /dev/null"},
      after);
  const Picture p0 = ReadPng(before), p1 = ReadPng(after);
  ASSERT_EQ(p0.width, 200);
  ASSERT_EQ(p1.width, 200);
  const uint32_t ink = p0.at(100, 100);
  EXPECT_EQ(p0.at(25, 100), ink);
  EXPECT_NE(p1.at(25, 100), ink);  // uncovered
  EXPECT_EQ(p1.at(75, 100), ink);
  fs::remove_all(dir);
}

}  // namespace
