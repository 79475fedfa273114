// Hostile scripts, each compiled and run in a child process with the
// engine's default string space and a host memory limit and step budget:
// every one must end with its error inside those limits, under a hard time
// limit and a bound on the memory the child gains. Without the address
// sanitizer the bound is an address-space limit; with it (its shadow
// reserves terabytes of address space) a watchdog on the resident size.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "geom/ut_sanitizer.h"
#include "tests/platform/basic/bas_test_util.h"

namespace {

constexpr long kStepBudget = 1000000;
constexpr long kMemoryLimit = 4L << 20;
constexpr unsigned kTimeLimit = 30;   // seconds of wall time before the child is killed
constexpr long kChildGrowthMb = 512;  // memory the child may gain

long PagesOf(int field) {  // field 0: size, 1: resident
  long v[2] = {0, 0};
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &v[0], &v[1]) != 2) v[0] = v[1] = 0;
    std::fclose(f);
  }
  return v[field];
}

struct Outcome {
  bool finished = false;  // exited by itself, reporting a result
  int signal = 0;
  int compileError = 0;
  int runError = 0;
  std::string message;
};

// Runs source in a child process and reports how it ended.
Outcome RunHostile(const std::string& source) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(kTimeLimit);
    const long page = sysconf(_SC_PAGESIZE);
#if PW_ADDRESS_SANITIZER
    const long limit = PagesOf(1) + kChildGrowthMb * (1L << 20) / page;
    std::thread([limit] {
      for (;;) {
        if (PagesOf(1) > limit) _exit(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }).detach();
#else
    const rlimit as{rlim_t(PagesOf(0) * page + kChildGrowthMb * (1L << 20)), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &as);
#endif
    BAS_Instance* inst = BasNewInstance();
    BAS_SetOption(inst, BAS_OPT_STEP_BUDGET, kStepBudget, nullptr);
    BAS_SetOption(inst, BAS_OPT_MEMORY_LIMIT, kMemoryLimit, nullptr);
    const BasResult r = BasRun(source, inst);
    char buf[256];
    const int n =
        std::snprintf(buf, sizeof buf, "%d %d %s", r.compileError, r.runError, r.message.c_str());
    if (write(fds[1], buf, size_t(std::min<int>(n, int(sizeof buf) - 1))) < 0) _exit(4);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !text.empty()) {
    o.finished = true;
    int used = 0;
    std::sscanf(text.c_str(), "%d %d %n", &o.compileError, &o.runError, &used);
    o.message = text.substr(size_t(used));
  }
  return o;
}

std::string Repeat(const std::string& s, size_t n) {
  std::string r;
  r.reserve(s.size() * n);
  while (n--) r += s;
  return r;
}

// g(a(g(a(...)+0)+0)+0): each argument starts like a reference and goes on
// as an expression.
std::string NestingBomb() {
  std::string e = "0";
  for (int i = 0; i < 40; ++i) e = "g(a(" + e + ")+0)";
  return "Function g(x)\ng = x\nEnd Function\nSub Main\nDim a(10)\nPrint " + e + "\nEnd Sub\n";
}

// Ten types of ten members each nested ten deep: 10^10 Doubles in one Dim.
std::string NestedTypes() {
  std::string s = "Type T0\n";
  for (char c = 'a'; c <= 'j'; ++c) s += std::string(1, c) + " As Double\n";
  s += "End Type\n";
  for (int k = 1; k < 10; ++k) {
    s += "Type T" + std::to_string(k) + "\n";
    for (char c = 'a'; c <= 'j'; ++c)
      s += std::string(1, c) + " As T" + std::to_string(k - 1) + "\n";
    s += "End Type\n";
  }
  return s + "Sub Main\nDim x As T9\nEnd Sub\n";
}

// A type too wide to look members up in by name within the compile budget.
std::string WideType() {
  std::string s = "Type W\n";
  for (int k = 0; k < 5000; ++k) s += "m" + std::to_string(k) + " As Integer\n";
  s += "End Type\nSub Main\nDim w As W\n";
  return s + Repeat("w.m4999 = 1\n", 1000) + "End Sub\n";
}

std::string ConstantChain() {
  std::string s = "Const c0 = \"0123456789012345678901234567890123456789\"\n";
  for (int k = 1; k < 40; ++k)
    s += "Const c" + std::to_string(k) + " = c" + std::to_string(k - 1) + " & c" +
         std::to_string(k - 1) + "\n";
  return s + "Sub Main\nEnd Sub\n";
}

struct Case {
  const char* name;
  std::string (*source)();
  bool compile;  // fails compiling, else running
  int code;
};

const Case kCases[] = {
    {"nesting_bomb", [] { return NestingBomb(); }, false, 0},
    {"nested_types", [] { return NestedTypes(); }, false, BAS_ERR_NO_MEMORY},
    {"wide_type", [] { return WideType(); }, true, BAS_ERR_TOO_LARGE},
    {"array_copies",
     [] {
       return std::string(
           "Sub Main\nDim a(100000), b(1000), i\nFor i = 0 To 1000\nb(i) = a\nNext\nEnd Sub\n");
     },
     false, BAS_ERR_NO_MEMORY},
    {"recursion_with_arrays",
     [] {
       return std::string("Sub R(n)\nDim a(20000)\nR n + 1\nEnd Sub\nSub Main\nR 0\nEnd Sub\n");
     },
     false, BAS_ERR_NO_MEMORY},
    {"constant_chain", [] { return ConstantChain(); }, true, BAS_ERR_STRING_SPACE},
    {"redim_loop",
     [] {
       return std::string(
           "Sub Main\nDim a(), i\nFor i = 1 To 2000\nReDim a(50000)\nNext\nEnd Sub\n");
     },
     false, BAS_ERR_STEP_BUDGET},
    {"long_instr",
     [] {
       return std::string(
           "Sub Main\nDim s As String, f As String, n\ns = String(500000, \"a\")\n"
           "f = String(200000, \"a\") & \"b\"\nDo\nn = InStr(s, f) + InStrRev(s, f)\nLoop\n"
           "End Sub\n");
     },
     false, BAS_ERR_STEP_BUDGET},
    {"string_compares",
     [] {
       return std::string(
           "Sub Main\nDim s As String, t As String\ns = Space(400000)\nt = Space(400000)\n"
           "Do While s = t\nLoop\nEnd Sub\n");
     },
     false, BAS_ERR_STEP_BUDGET},
    {"long_statement",
     [] { return "Sub Main\nDim a, x\nDo\nx = a" + Repeat(" + a", 5000) + "\nLoop\nEnd Sub\n"; },
     false, BAS_ERR_STEP_BUDGET},
    {"long_number_texts",
     [] {
       return std::string(
           "Sub Main\nDim s, x\ns = String(4000, \"1\")\nDo\nx = s + s + s + s\nLoop\nEnd Sub\n");
     },
     false, BAS_ERR_STEP_BUDGET},
    {"oversized_source",
     [] { return "Sub Main\n" + Repeat("a = 1\n", (BAS_MAX_SOURCE / 6) + 1) + "End Sub\n"; }, true,
     BAS_ERR_TOO_LARGE},
    {"dense_source", [] { return "Sub Main\n" + std::string(1 << 20, ':') + "\nEnd Sub\n"; }, true,
     BAS_ERR_NO_MEMORY},
};

class Hostile : public ::testing::TestWithParam<Case> {};

TEST_P(Hostile, EndsWithItsErrorInsideTheLimits) {
  const Case& c = GetParam();
  const Outcome o = RunHostile(c.source());
  ASSERT_TRUE(o.finished) << "child killed by signal " << o.signal
                          << " (time or memory bound passed)";
  if (c.compile) {
    EXPECT_EQ(o.compileError, c.code) << o.message;
  } else {
    EXPECT_EQ(o.compileError, 0) << o.message;
    EXPECT_EQ(o.runError, c.code) << o.message;
  }
}

INSTANTIATE_TEST_SUITE_P(Basic, Hostile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace
