// Side files: written through the descriptor that made them, committed only
// while their name is still theirs.
#include "foundation/ut_sidefile.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SideFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-sidefile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    target_ = dir_ + "/drawing.cgm";
    std::ofstream(target_) << "old";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_, target_;
};

// What is written through the side file's path reaches the file mkstemp
// made, and the commit puts it in the target's place.
TEST_F(SideFile, WrittenThroughTheDescriptorAndCommitted) {
  UT_SideFile side;
  ASSERT_TRUE(UT_MakeSideFile(target_.c_str(), &side));
  EXPECT_EQ(side.writePath.rfind("/proc/self/fd/", 0), 0u);
  std::ofstream(side.writePath) << "new";
  ASSERT_TRUE(UT_CommitSideFile(&side, target_));
  EXPECT_EQ(ReadAll(target_), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Someone swaps the side file's name for a file of their own while the
// save runs: the writing still reaches our file, and nothing of theirs is
// renamed over the target or removed.
TEST_F(SideFile, ASwappedNameIsNeitherCommittedNorRemoved) {
  UT_SideFile side;
  ASSERT_TRUE(UT_MakeSideFile(target_.c_str(), &side));
  const std::string name = side.name;
  ASSERT_EQ(unlink(name.c_str()), 0);
  std::ofstream(name) << "theirs";
  std::ofstream(side.writePath) << "new";
  EXPECT_FALSE(UT_CommitSideFile(&side, target_));
  UT_DiscardSideFile(&side);
  EXPECT_EQ(ReadAll(target_), "old");
  EXPECT_EQ(ReadAll(name), "theirs");
}

// Links: followed hop by hop to the file at the end; a loop ends.
TEST_F(SideFile, LinksAreFollowedToTheirEnd) {
  const std::string a = dir_ + "/a", b = dir_ + "/b";
  ASSERT_EQ(symlink("b", a.c_str()), 0);
  ASSERT_EQ(symlink(target_.c_str(), b.c_str()), 0);
  EXPECT_EQ(UT_ReplacedFile(a.c_str()), target_);
  EXPECT_EQ(UT_ReplacedFile(target_.c_str()), target_);
  const std::string loop = dir_ + "/loop";
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  EXPECT_EQ(UT_ReplacedFile(loop.c_str()), "");
}

}  // namespace
