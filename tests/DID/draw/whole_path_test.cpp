// Hostile drawings through the user's whole path (load, draw, pick, save,
// reload), each in a child process under a memory limit and a time limit:
// none may crash, hang or take gigabytes, and what the loader leaves out it
// must say. Under the sanitizers undefined behaviour halts the child, which
// fails its case.
#include "tests/DID/draw/whole_path.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/DID/draw/hostile_drawings.h"
#include "geom/ut_sanitizer.h"
#include "tests/support/corpus.h"
#include "tests/support/temp_file.h"

namespace {

#if PW_ADDRESS_SANITIZER
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Memory a hostile drawing may take beyond what the process held before.
constexpr int64_t kMemoryLimit = int64_t{256} << 20;

struct Outcome {
  bool exited = false;  // the child ended by itself with status 0
  int signal = 0;
  std::string output;   // what it printed: diagnostics and the result line
  int64_t grownKb = 0;  // peak resident size beyond the parent's, sanitizer builds
  double seconds = 0;
};

int64_t PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

int64_t AddressSpaceBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0;
  statm >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}

// Runs `body` in a child whose standard output and error (the diagnostics)
// come back; outside the address sanitizer the child's address space is
// capped at what it holds plus the limit (the sanitizer reserves terabytes
// of shadow, so its builds compare peak resident sizes instead).
template <class Body>
Outcome InChild(Body body, int seconds) {
  Outcome out;
  int fds[2];
  if (pipe(fds) != 0) return out;
  std::fflush(stdout);
  const int64_t parentKb = PeakKb();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    if (!kAddressSanitizer) {
      const rlim_t cap = static_cast<rlim_t>(AddressSpaceBytes() + kMemoryLimit);
      const rlimit limit{cap, cap};
      setrlimit(RLIMIT_AS, &limit);
    }
    alarm(static_cast<unsigned>(seconds));
    body();
    std::fflush(stdout);
    std::printf("\npeak %lld\n", static_cast<long long>(PeakKb()));
    std::fflush(stdout);
    _exit(0);
  }
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.output.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  out.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  const size_t at = out.output.rfind("\npeak ");
  if (at != std::string::npos) out.grownKb = std::stoll(out.output.substr(at + 6)) - parentKb;
  return out;
}

std::string Describe(const wholepath::Result& r) {
  char line[256];
  std::snprintf(line, sizeof line,
                "result loaded %d objects %d hits %d saved %d %d %d back %d %d %d", r.loaded,
                r.objects, r.hits, r.saved[0], r.saved[1], r.saved[2], r.reloaded[0], r.reloaded[1],
                r.reloaded[2]);
  return line;
}

TEST(WholePath, HostileDrawingsEndWithinTheirLimits) {
  struct Expect {
    const char* kind;
    bool overBudget;  // the loader must say what passed the picture's image budget
  };
  const Expect expects[] = {
      {"marker sizes", false},        {"line widths", false},
      {"dash definitions", false},    {"tile bomb", true},
      {"tile tables", true},          {"cells 256M run-length", true},
      {"cells 16M run-length", true}, {"cells rotated 4M", true},
      {"cells 1M kept", false},       {"cells rotated 1M kept", false},
      {"huge texts", false},          {"huge triangles", false},
  };
  ASSERT_EQ(std::size(expects), hostile::Kinds().size());
  for (size_t i = 0; i < hostile::Kinds().size(); ++i) {
    const hostile::Kind& kind = hostile::Kinds()[i];
    SCOPED_TRACE(kind.name);
    ASSERT_STREQ(kind.name, expects[i].kind);
    const hostile::Bytes bytes = kind.make();
    pwtest::TempFile file("/tmp/pw_hostile_XXXXXX", bytes.data(), bytes.size());
    const std::string saved = std::string(file.path()) + ".saved";
    const Outcome o = InChild(
        [&] {
          const wholepath::Result r = wholepath::Walk(file.path(), saved);
          std::printf("\n%s\n", Describe(r).c_str());
        },
        kAddressSanitizer ? 120 : 30);
    EXPECT_TRUE(o.exited) << "signal " << o.signal << "\n" << o.output;
    EXPECT_NE(o.output.find("result loaded 1"), std::string::npos) << o.output;
    if (kAddressSanitizer) {
      // The sanitizer's own bookkeeping doubles what a build without it takes.
      EXPECT_LT(o.grownKb * 1024, 3 * kMemoryLimit) << o.output;
    }
    EXPECT_EQ(o.output.find("the picture's images may take") != std::string::npos,
              expects[i].overBudget)
        << o.output;
    const size_t at = o.output.find("result ");
    std::printf(
        "[ %-22s ] %zu bytes, %.2f s, %lld MB grown, %s\n", kind.name, bytes.size(), o.seconds,
        static_cast<long long>(o.grownKb >> 10),
        at == std::string::npos ? "" : o.output.substr(at, o.output.find('\n', at) - at).c_str());
  }
}

// A real drawing of 2,292 objects with one 4-byte word of its header set
// to 0x7fff7fff: its extent reaches two billion units, and a 16-bit VDC
// unit grows past its small lines and arcs. Each save form writes every
// object or fails (the 16-bit forms, naming the arc they cannot keep);
// before, all three reported success and the saved files read back 5.
TEST(WholePath, SavesOfACorruptedCorpusDrawingKeepEveryObjectOrFail) {
  PW_REQUIRE_CORPUS();
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(pwtest::ReadWholeFile(
      pwtest::CorpusDir() + "/cgm/s1000d/ICN-S1000DBIKE-AAA-DA00000-0-U8025-00507-A-04-1.CGM",
      bytes));
  ASSERT_GT(bytes.size(), 344u);
  for (int i = 0; i < 4; ++i) bytes[340 + i] = i % 2 ? 0xFF : 0x7F;
  pwtest::TempFile file("/tmp/pw_far_corner_XXXXXX", bytes.data(), bytes.size());
  testing::internal::CaptureStderr();
  const wholepath::Result r = wholepath::Walk(file.path(), std::string(file.path()) + ".saved");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.objects, 2292);
  int saved = 0;
  for (int form = 0; form < 3; ++form) {
    SCOPED_TRACE(form);
    if (r.saved[form] == 0) {
      ++saved;
      EXPECT_EQ(r.reloaded[form], r.objects);
    }
  }
  EXPECT_EQ(r.saved[1], 0);  // 32-bit VDC holds it
  EXPECT_LT(saved, 3);
  EXPECT_NE(said.find("could not be written"), std::string::npos);
}

}  // namespace
