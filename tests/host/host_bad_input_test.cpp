// Bad input through plotwing, as a user meets it: a missing file, an empty
// file, a file that is no metafile, a server's error status, a server that
// cannot be reached, a command word that names no command, input times
// that run backwards and a drawing cut short. Each gives its words on
// standard error or in the box, or both, and its exit status; none hangs.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/host_process.h"
#include "tests/platform/inet/loopback_server.h"

namespace fs = std::filesystem;

namespace {

// A loopback port nothing listens on: bound, then given up.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

TEST(HostBadInput, EachGivesItsWordsAndStatus) {
  char pattern[] = "/tmp/pw-host-bad-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::create_directory(dir / "pictora");
  const fs::path web = dir / "web";
  fs::create_directory(web);
  std::ofstream(dir / "empty.cgm").flush();
  std::ofstream(dir / "text.cgm") << "Dear reader, this is a letter.\n";
  std::ofstream(web / "text.cgm") << "Dear reader, this is a letter.\n";
  const std::string drawing = (dir / "drawing.cgm").string();
  std::ofstream(drawing) << "BEGMF \"d\";\nMFVERSION 1;\nMFELEMLIST \"DRAWINGPLUS\";\n"
                            "BEGPIC \"p\";\nBEGPICBODY;\nLINE (0, 0) (10, 10);\nENDPIC;\nENDMF;\n";
  pwtest::LoopbackServer server("http", web.string());
  ASSERT_GT(server.port(), 0);
  const std::string site = "http://127.0.0.1:" + std::to_string(server.port()) + "/files/";
  const int closed = ClosedPort();
  ASSERT_GT(closed, 0);

  struct Case {
    std::vector<std::string> args;
    std::string words;  // on standard error, and in the box unless noBox
    int status;
    bool noBox = false;
  } cases[] = {
      {{(dir / "missing.cgm").string()}, "no such file: " + (dir / "missing.cgm").string(), 1},
      {{(dir / "empty.cgm").string()}, (dir / "empty.cgm").string() + " is not a CGM file", 1},
      {{(dir / "text.cgm").string()}, (dir / "text.cgm").string() + " is not a CGM file", 1},
      {{dir.string()}, dir.string() + " is not a CGM file", 1},
      {{site + "none.cgm"}, "HTTP 404 Not Found: " + site + "none.cgm", 1},
      {{site + "text.cgm"}, site + "text.cgm is not a CGM file", 1},
      {{"http://127.0.0.1:" + std::to_string(closed) + "/x.cgm"},
       "cannot connect to 127.0.0.1:" + std::to_string(closed),
       1},
      // A page's command that names no command: the drawing still shows.
      {{"--run", "zoomm -in", drawing}, "unknown command: zoomm", 0, true},
      {{"--move", "5,5@500", "--move", "6,6@100", drawing},
       "input time goes backwards: @100 after @500",
       2,
       true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size",
                                     "64x48"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const HostResult r = RunHost(args, {"PICTORA=" + (dir / "pictora").string()});
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    if (!c.noBox) {
      EXPECT_NE(r.out.find("box \"plotwing\" \"" + c.words + "\"\n"), std::string::npos) << r.out;
    }
    // A path is named once, as given.
    const std::string twice = dir.string() + "/" + dir.string();
    EXPECT_EQ(r.err.find(twice), std::string::npos) << r.err;
  }

  // A drawing cut short: the box names the byte where reading stopped, which
  // lies within what is left of the file.
  std::ifstream example(
      fs::path(PW_TEST_SOURCE_DIR) / ".." / ".." / "examples" / "plotwing-example.cgm",
      std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(example)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);
  const std::string cut = (dir / "cut.cgm").string();
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, 1000);
  const HostResult r =
      RunHost({"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "64x48", cut},
              {"PICTORA=" + (dir / "pictora").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string box =
      "box \"Open CGM\" \"Can't open CGM file '" + cut + "'\\nReading stopped at byte ";
  const size_t at = r.out.find(box);
  ASSERT_NE(at, std::string::npos) << r.out;
  const long offset = std::strtol(r.out.c_str() + at + box.size(), nullptr, 10);
  EXPECT_GT(offset, 0);
  EXPECT_LE(offset, 1000);
  fs::remove_all(dir);
}

}  // namespace
