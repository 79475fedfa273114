// What a window does to its drawing as a whole, seen through plotwing: a
// turned drawing keeps its live groups where they are now drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/host_process.h"

namespace fs = std::filesystem;

namespace {

// The link requests of a headless run of the README's example in a
// 200 x 200 window.
std::vector<std::string> LinkRequests(const HostFolder& folder,
                                      const std::vector<std::string>& actions) {
  const fs::path file = folder.path() / "example.cgm";
  if (!fs::exists(file))
    fs::copy_file(fs::path(PW_TEST_SOURCE_DIR) / "../../examples/plotwing-example.cgm", file);
  std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size",
                                   "200x200"};
  args.insert(args.end(), actions.begin(), actions.end());
  args.push_back(file.string());
  const HostResult r = RunHost(args, {folder.Settings()});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> requests;
  size_t at = 0;
  for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
    if (r.out.compare(at, 7, "geturl ") == 0) requests.push_back(r.out.substr(at, nl - at));
  return requests;
}

// Fitted upright, the valve covers pixels 75..125 by 95..145; a quarter
// turn to the left and the fit put it at 95..145 by 75..125. Its link
// answers there, and no longer where it was.
TEST(HostWindowTurn, ATurnedDrawingsGroupsAnswerWhereTheyAreDrawn) {
  HostFolder folder("turn");
  ASSERT_FALSE(folder.path().empty());
  const std::vector<std::string> link = {
      "geturl _blank \"https://en.wikipedia.org/wiki/Computer_Graphics_Metafile\""};
  struct Case {
    const char* turn;
    const char* point;
    bool answers;
  };
  for (const Case& c : {Case{"rotatewindow -angle 90", "135,85", true},
                        Case{"rotatewindow -angle 90", "85,135", false},
                        Case{"rotatewindow -angle 360", "100,120", true}}) {
    SCOPED_TRACE(std::string(c.turn) + " at " + c.point);
    const auto requests =
        LinkRequests(folder, {"--run", c.turn, "--move", c.point, "--click", c.point});
    EXPECT_EQ(requests, c.answers ? link : std::vector<std::string>{});
  }
}

}  // namespace
