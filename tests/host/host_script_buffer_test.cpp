// Scripts run by the page through plotwing: the text buffer read back with
// ZX_Buffer, and an exit from inside a script, which waits for the script
// to end and leaves nothing behind for the sanitizer to find.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/host_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kFixtures = PW_TEST_SOURCE_DIR;

std::vector<std::string> Replies(const std::vector<std::string>& actions) {
  char pattern[] = "/tmp/pw-host-script-XXXXXX";
  EXPECT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::create_directory(dir / "pictora");
  std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size",
                                   "200x200"};
  args.insert(args.end(), actions.begin(), actions.end());
  args.push_back(kFixtures + "/links.cgm");
  HostResult r = RunHost(args, {"PICTORA=" + (dir / "pictora").string()});
  fs::remove_all(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("ERROR: AddressSanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  std::vector<std::string> replies;
  size_t at = 0;
  for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
    if (r.out.compare(at, 6, "reply ") == 0) replies.push_back(r.out.substr(at, nl - at));
  return replies;
}

TEST(HostScript, BufferReadBackByTheScript) {
  const auto replies = Replies({"--run",
                                "Sub Main\nappendbuffer \"-string\", \"x\"\ns = ZX_Buffer()\n"
                                "appendbuffer \"-string\", s + \"y\"\nEnd Sub\n",
                                "--run", "querybuffer"});
  ASSERT_FALSE(replies.empty());
  EXPECT_EQ(replies.back(), "reply \"x\\nx\\ny\\n\"");
}

TEST(HostScript, ExitFromAScriptIsCleanAndEndsTheScript) {
  const auto replies = Replies({"--run",
                                "Sub Main\nappendbuffer \"-string\", \"x\"\nexitzerix \"-force\"\n"
                                "appendbuffer \"-string\", \"after\"\nEnd Sub\n",
                                "--run", "querybuffer"});
  ASSERT_FALSE(replies.empty());
  // The application is gone: no window answers for a buffer any more.
  EXPECT_EQ(replies.back(), "reply \"\"");
}

}  // namespace
