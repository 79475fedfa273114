// Process creation: the child gets exactly the arguments given and no
// descriptor of ours.
#include "platform/win32/win_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win_error.h"

namespace {

// Launches a probe program and compares what it reports with what was passed to it. The fixture
// puts a fresh path in PW_PROBE_OUT before a child starts, and Report polls that path and parses
// the file into arguments and open descriptors. A test that launches a child therefore spawns
// first, then calls Report, then compares. The refusal test starts no child and checks only
// results and error codes.
struct ProbeReport {
  std::vector<std::string> args;
  std::vector<int> fds;
};

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkstemp replaces the six X's in place, so out_ holds the real path afterwards. The file is
    // removed again because Report takes its existence as the sign that the child has reported.
    out_ = "/tmp/pw_probeXXXXXX";
    int fd = mkstemp(out_.data());
    ASSERT_GE(fd, 0);
    close(fd);
    unlink(out_.c_str());
    setenv("PW_PROBE_OUT", out_.c_str(), 1);
  }
  void TearDown() override {
    unlink(out_.c_str());
    unsetenv("PW_PROBE_OUT");
  }

  // Waits (at most ten seconds) for the probe's report.
  bool Report(ProbeReport& report) {
    // 1000 tries with 10 ms between them make up the ten seconds. The first successful open
    // settles the result, true or false, so only a file that is not there yet is waited for.
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(out_, std::ios::binary);
      if (in) {
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t i = 0; i < all.size(); ++i) {
          if (all[i] == 0) {
            fields.push_back(all.substr(start, i - start));
            start = i + 1;
          }
        }
        if (fields.empty()) return false;
        // The fields each end in a NUL: the argument count, the arguments, the word "fd", then the
        // descriptor numbers. With two arguments the count is 2, "fd" must be field 3 and the
        // descriptors start at field 4.
        size_t argc = std::stoul(fields[0]);
        if (fields.size() < argc + 2 || fields[argc + 1] != "fd") return false;
        report.args.assign(fields.begin() + 1, fields.begin() + 1 + static_cast<long>(argc));
        // Descriptors are appended while args is replaced, so callers pass a fresh ProbeReport
        // each time.
        for (size_t k = argc + 2; k < fields.size(); ++k)
          report.fds.push_back(std::stoi(fields[k]));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string out_;
};

TEST_F(ProcessTest, ChildGetsExactArgumentsAndOnlyTheStandardStreams) {
  // Descriptors of ours that a careless spawn would hand down.
  int file = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  // The pair also lacks close-on-exec and, like the file, stays open until the report has been
  // compared, so an inherited descriptor would show up in the child's list.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const char* argv[] = {PW_SPAWN_PROBE, "a name with blanks", "\"quoted\" 'and' $HOME; ls *", "",
                        nullptr};
  long pid = WinSpawnProcess(PW_SPAWN_PROBE, argv);
  ASSERT_GT(pid, 0);
  ProbeReport report;
  ASSERT_TRUE(Report(report));
  WinReapProcess(pid);
  // argv + 4 leaves out the terminating null pointer but keeps the empty fourth argument, which
  // must not be lost.
  EXPECT_EQ(report.args, std::vector<std::string>(argv, argv + 4));
  EXPECT_EQ(report.fds, (std::vector<int>{0, 1, 2}));
  close(file);
  close(pair[0]);
  close(pair[1]);
}

TEST_F(ProcessTest, CommandLineFollowsTheWindowsQuotingRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"prog \"a name with blanks\" plain", {"prog", "a name with blanks", "plain"}},
      {"prog \"say \\\"hi\\\"\" x", {"prog", "say \"hi\"", "x"}},
      {"prog a\\\\b \"c\\\\\" d", {"prog", "a\\\\b", "c\\", "d"}},
      {"prog \"in \"\"double\"\" quotes\"", {"prog", "in \"double\" quotes"}},
      {"prog $(rm -rf x) ;|&", {"prog", "$(rm", "-rf", "x)", ";|&"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Without this, Report would find the previous case's file and return its arguments at once.
    unlink(out_.c_str());
    STARTUPINFOA si;
    GetStartupInfoA(&si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNOACTIVATE;
    PROCESS_INFORMATION pi;
    // CreateProcessA takes a writable command line, so the literal is copied first.
    std::string line = c.line;
    ASSERT_TRUE(CreateProcessA(PW_SPAWN_PROBE, line.data(), nullptr, nullptr, FALSE,
                               NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si, &pi));
    ProbeReport report;
    ASSERT_TRUE(Report(report));
    EXPECT_EQ(report.args, c.args);
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    EXPECT_FALSE(CloseHandle(pi.hProcess));  // stale now
  }
}

TEST_F(ProcessTest, EmptyCommandLineGivesTheProgramPathAlone) {
  PROCESS_INFORMATION pi;
  char empty[] = "";
  ASSERT_TRUE(CreateProcessA(PW_SPAWN_PROBE, empty, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &pi));
  ProbeReport report;
  ASSERT_TRUE(Report(report));
  EXPECT_EQ(report.args, std::vector<std::string>{PW_SPAWN_PROBE});
  CloseHandle(pi.hProcess);
}

TEST_F(ProcessTest, RefusesRelativeMissingAndNonProgramFiles) {
  PROCESS_INFORMATION pi;
  const char* argv[] = {"x", nullptr};
  EXPECT_EQ(WinSpawnProcess("spawn_probe", argv), -1);  // relative: nothing is searched
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(CreateProcessA("/nonexistent/termlet", nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, nullptr, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // pi was never initialised, so a null handle here shows that the failed call itself cleared it.
  EXPECT_EQ(pi.hProcess, nullptr);
  // The path exists but is no executable file, so the error differs from the one for a missing
  // path.
  EXPECT_FALSE(CreateProcessA("/dev/null", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &pi));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
