// The order of what a user hands plotwing: the commands of standard input
// are answered in their order, also when one of them waits (for points that
// never come, or for a fetch), and key presses work in any place among the
// input actions, Escape cancelling a fetch.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/host/host_process.h"
#include "tests/platform/inet/loopback_server.h"

namespace {

const std::string kDrawing = std::string(PW_TEST_SOURCE_DIR) + "/adjacent.cgm";  // one sheet

// The reply lines of an output, in order.
std::vector<std::string> Replies(const std::string& out) {
  std::vector<std::string> replies;
  size_t at = 0;
  for (size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    if (out.compare(at, 6, "reply ") == 0) replies.push_back(out.substr(at + 6, nl - at - 6));
  return replies;
}

// A folder for a loopback server, removed at the end.
struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/pw_orderXXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// The lines after a command that waits wait too: its reply comes first.
TEST(HostInputOrder, StandardInputIsAnsweredInTheOrderOfItsCommands) {
  // "zoom" waits for points that never come, and is cancelled.
  HostResult r = RunHost({"--headless", "--plugin", PW_PLUGIN_LIBRARY, kDrawing}, {},
                         "zoom\nquerywindows\nquerysheets\n");
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Replies(r.out),
            (std::vector<std::string>{"\"\"", "\"default\\n\"", "\"pic\\nadjacent.001\\n\""}))
      << r.out;
  EXPECT_NE(r.err.find("the input ran out while a command waited for it: zoom"), std::string::npos)
      << r.err;

  // "openfile" of a server that sends a byte a second waits for the fetch,
  // which the stall limit ends after a second without enough bytes.
  Folder folder;
  pwtest::LoopbackServer server("http", folder.path);
  ASSERT_GT(server.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/drip?a.cgm";
  r = RunHost({"--headless", "--plugin", PW_PLUGIN_LIBRARY, kDrawing}, {"PLOTWING_STALL_MS=1000"},
              "openfile -file " + url + "\nquerywindows\nquerysheets\n");
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string stalled =
      "box \"Fetching File\" \"The transfer made no progress for too long.\"\n";
  const size_t box = r.out.find(stalled);
  ASSERT_NE(box, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(box + stalled.size()),
            "reply \"\"\nreply \"default\\n\"\nreply \"pic\\nadjacent.001\\n\"\n")
      << r.out;
}

// A key press works before, between and after the page's commands, and
// standard input is answered after it; "plus" zooms in.
TEST(HostInputOrder, KeysWorkInAnyPlaceAmongTheActions) {
  const std::vector<std::string> fitted = Replies(
      RunHost({"--headless", "--plugin", PW_PLUGIN_LIBRARY, kDrawing}, {}, "queryzoomfactor\n")
          .out);
  ASSERT_EQ(fitted.size(), 1u);
  const std::string factor = fitted[0];
  const struct {
    std::vector<std::string> actions;
    std::vector<std::string> replies;  // of the actions, then of standard input
  } cases[] = {
      {{"--key", "plus", "--run", "querydisplaywidth"}, {"", "zoomed"}},
      {{"--run", "querydisplaywidth", "--key", "plus"}, {"", "zoomed"}},
      {{"--key", "F1", "--run", "querydisplaywidth", "--key", "minus"}, {"", "zoomed"}},
      {{"--key", "Escape"}, {"unzoomed"}},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& a : c.actions) trace += a + " ";
    SCOPED_TRACE(trace);
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY};
    args.insert(args.end(), c.actions.begin(), c.actions.end());
    args.push_back(kDrawing);
    HostResult r = RunHost(args, {}, "queryzoomfactor\n");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> replies = Replies(r.out);
    ASSERT_EQ(replies.size(), c.replies.size()) << r.out << r.err;
    for (size_t i = 0; i < replies.size(); ++i) {
      if (c.replies[i] == "zoomed") {
        EXPECT_NE(replies[i], factor) << r.out;
      } else if (c.replies[i] == "unzoomed") {
        EXPECT_EQ(replies[i], factor) << r.out;
      } else {
        EXPECT_NE(replies[i], "\"\"") << r.out;  // the width
      }
    }
  }
}

// Escape pressed while the page's "openfile" fetches cancels the fetch: the
// command answers and the window keeps its drawing. Only Escape can end
// this fetch before the run's hang limit.
TEST(HostInputOrder, EscapeCancelsAFetch) {
  Folder folder;
  pwtest::LoopbackServer server("http", folder.path);
  ASSERT_GT(server.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/drip?a.cgm";
  HostResult r = RunHost({"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--run",
                          "openfile -file " + url, "--key", "Escape", kDrawing},
                         {"PLOTWING_STALL_MS=600000"}, "querysheets\n");
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("box \"Fetching File\" \"The transfer was cancelled.\"\nreply \"\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("reply \"pic\\nadjacent.001\\n\"\n"), std::string::npos) << r.out;
}

}  // namespace
