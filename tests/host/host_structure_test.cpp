// The structure view through plotwing: the tree the plug-in hands the page
// after each change, with the merge's new, changed and stale marks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/host_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kFixtures = PW_TEST_SOURCE_DIR;

// The structure and node lines of a headless run, count nodes left out.
std::vector<std::vector<std::string>> Trees(const std::vector<std::string>& actions) {
  char pattern[] = "/tmp/pw-host-structure-XXXXXX";
  EXPECT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::create_directory(dir / "pictora");
  std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY,
                                   "--size",     "200x200",  "--structure-view"};
  args.insert(args.end(), actions.begin(), actions.end());
  args.push_back(kFixtures + "/links.cgm");
  HostResult r = RunHost(args, {"PICTORA=" + (dir / "pictora").string()});
  fs::remove_all(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("ERROR: AddressSanitizer"), std::string::npos) << r.err;
  std::vector<std::vector<std::string>> trees;
  size_t at = 0;
  for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
    const std::string line = r.out.substr(at, nl - at);
    if (line.rfind("structure ", 0) == 0) trees.push_back({line});
    if (line.rfind("node ", 0) == 0 && line.rfind("node 2 count", 0) != 0 && !trees.empty())
      trees.back().push_back(line);
  }
  return trees;
}

TEST(HostStructure, TreeCarriesTheMergeMarks) {
  const auto trees = Trees({"--run", "deletegroup -sheet main -group script", "--run",
                            "changegroup -sheet main -group web -groupname webnew", "--run",
                            "openfile -file " + kFixtures + "/adjacent.cgm"});
  ASSERT_GE(trees.size(), 4u);
  // Shown with the drawing: every node new.
  const std::vector<std::string> shown = {"structure show",
                                          "node 0 sheet new 36 \"main\"",
                                          "node 1 group new 13 \"valvelink\"",
                                          "node 1 group new 13 \"web\"",
                                          "node 1 group new 13 \"script\"",
                                          "node 1 group new 13 \"quoted\"",
                                          "node 1 group new 13 \"tip\"",
                                          "node 1 group new 13 \"menu\"",
                                          "node 0 sheet new 36 \"detail\"",
                                          "node 1 group new 13 \"valve\""};
  // Shown once at the start, with the drawing's nodes (no empty tree first).
  EXPECT_EQ(trees[0], shown);
  // The deleted group stays once, marked stale, for the page to remove.
  EXPECT_EQ(trees[1][0], "structure refresh");
  EXPECT_EQ(trees[1][4], "node 1 group stale 13 \"script\"");
  EXPECT_EQ(trees[1][3], "node 1 group - 13 \"web\"");
  EXPECT_EQ(trees[2].size(), trees[1].size() - 1);
  // The renamed group is changed in place.
  const auto& renamed = trees[3];
  EXPECT_EQ(renamed[0], "structure refresh");
  EXPECT_EQ(renamed[3], "node 1 group changed 13 \"webnew\"");
  EXPECT_EQ(renamed[4], "node 1 group - 13 \"quoted\"");
  // A new drawing changes the sheet list: the tree is shown again, the new
  // drawing's sheet under the window's redline sheet, which stays on top.
  const auto& opened = trees.back();
  EXPECT_EQ(opened[0], "structure show");
  const std::vector<std::string> tail(opened.end() - 4, opened.end());
  EXPECT_EQ(tail,
            (std::vector<std::string>{"node 0 sheet new 36 \"pic\"", "node 1 group new 13 \"a\"",
                                      "node 1 group new 13 \"b\"",
                                      "node 0 sheet new 40 \"links.001\""}));
}

}  // namespace
