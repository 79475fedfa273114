// Speed of our BASIC engine against yabasic on the same programs, in the
// same run: numeric loops, string building and function calls. Each of our
// iterations compiles and runs the script, as yabasic parses and runs its
// file. yabasic runs as a child process (no shell); its start-up is
// measured alone and taken off its times. The table ends with the ratio
// ours / yabasic per program (below 1.0: ours is faster).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/basic/bas_engine.h"

extern char** environ;

namespace {

// The two sources of a program have to print the same numbers, since main compares their outputs
// before timing. The name is also the key in g_files and the tail of both benchmark names.
struct Program {
  const char* name;
  const char* ours;
  const char* yabasic;
};

// The benchmarks keep pointers to these elements, so the table has to outlive main's registration
// loop. As an example of what a program prints, "strings" builds 30000 digits and probes positions
// 1, 8, 15 and so on; a "1" stands there at every tenth probe, so it prints 30000 and 429.
const Program kPrograms[] = {
    {"loops",
     "Sub Main\nDim i As Long, total As Double\nFor i = 1 To 1000000\n"
     "total = total + (i Mod 7) * 0.5\nNext\nPrint total\nEnd Sub\n",
     "total = 0\nfor i = 1 to 1000000\n  total = total + mod(i, 7) * 0.5\nnext i\nprint total\n"},
    {"strings",
     "Sub Main\nDim i As Long, k As Long, s As String\nFor i = 1 To 30000\n"
     "s = s & Chr(48 + i Mod 10)\nNext\nFor i = 1 To Len(s) Step 7\n"
     "If Mid(s, i, 1) = \"1\" Then k = k + 1\nNext\nPrint Len(s)\nPrint k\nEnd Sub\n",
     "s$ = \"\"\nfor i = 1 to 30000\n  s$ = s$ + chr$(48 + mod(i, 10))\nnext i\nk = 0\n"
     "for i = 1 to len(s$) step 7\n  if (mid$(s$, i, 1) = \"1\") k = k + 1\nnext i\n"
     "print len(s$)\nprint k\n"},
    {"calls",
     "Function Fib(n As Long) As Long\nIf n < 2 Then\nFib = n\nElse\n"
     "Fib = Fib(n - 1) + Fib(n - 2)\nEnd If\nEnd Function\n"
     "Function Sq(x As Double) As Double\nSq = x * x\nEnd Function\n"
     "Sub Main\nDim i As Long, t As Double\nFor i = 1 To 200000\nt = t + Sq(i Mod 10)\nNext\n"
     "Print t\nPrint Fib(24)\nEnd Sub\n",
     "sub fib(n)\n  if (n < 2) return n\n  return fib(n - 1) + fib(n - 2)\nend sub\n"
     "sub sq(x)\n  return x * x\nend sub\nt = 0\nfor i = 1 to 200000\n"
     "  t = t + sq(mod(i, 10))\nnext i\nprint t\nprint fib(24)\n"},
};

std::string g_out;

// Print callback of the engine. A negative length asks for the first character repeated, so -3
// with a blank appends three blanks; otherwise text is taken by length, not up to a terminating
// zero.
void Output(BAS_Thread*, const char* text, long length) {
  if (length < 0)
    g_out.append(size_t(-length), text[0]);
  else
    g_out.append(text, size_t(length));
}

// Compiles and runs Main; the Print output, or "" on an error.
std::string RunOurs(BAS_Instance* inst, const char* source) {
  // Output only appends, so text left from the previous run would otherwise be returned again.
  g_out.clear();
  BAS_CompileRequest req{};
  req.sourceKind = 1;
  req.source = source;
  req.instance = inst;
  if (BAS_Compile(&req)) return {};
  BAS_Script* s = BAS_CreateScript(inst, req.code);
  BAS_Thread* t = BAS_CreateThread(s, "Main");
  const int rc = BAS_RunThread(t);
  BAS_DestroyThread(t);
  BAS_DestroyScript(s);
  BAS_FreeCode(req.code);
  // The result is decided only after thread, script and code are released, so a failed run frees
  // them too. Its partial output is dropped, which lets callers take an empty text as failure.
  return rc ? std::string() : g_out;
}

// Runs yabasic on the file; its standard output, or "" when it failed.
std::string RunYabasic(const std::string& path) {
  int fds[2];
  if (pipe(fds)) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  // The child does not need the read end; the parent keeps its own copy.
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  char prog[] = "yabasic";
  // argv takes writable, zero-terminated text, hence the copy of the path with a 0 added.
  std::vector<char> file(path.begin(), path.end());
  file.push_back(0);
  char* argv[] = {prog, file.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "yabasic", &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must give up its write end before reading, or read would never see the end of the
  // output and the loop would hang.
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  // The pipe is drained before this wait; a child blocked on a full pipe would otherwise never
  // exit. When the spawn failed, the test of rc comes first and keeps waitpid from being called
  // with pid 0, which means any child of the process group.
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status))
    return {};
  return out;
}

std::string WriteTemp(const char* text) {
  // mkstemp overwrites the X's in place, so this has to be a writable array and not a pointer to a
  // literal.
  char path[] = "/tmp/bench_basic_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  const size_t n = std::strlen(text);
  const bool ok = write(fd, text, n) == ssize_t(n);
  close(fd);
  return ok ? path : std::string();
}

// The numbers of an output, one per line.
std::vector<double> Numbers(const std::string& out) {
  std::vector<double> v;
  const char* p = out.c_str();
  char* end;
  // strtod skips line ends and other white space by itself, and leaves end at p when no number
  // follows. "30000\n429\n" gives 30000 and 429; reading stops at the first text that is not a
  // number.
  for (double d = std::strtod(p, &end); end != p; d = std::strtod(p, &end)) {
    v.push_back(d);
    p = end;
  }
  return v;
}

// The two interpreters may format numbers differently, so values are compared and not texts. The
// tolerance is relative above 1 and absolute below: 30000 may differ by 0.03, 0.5 by 0.000001.
// Empty output never matches, so two failed runs do not count as agreement.
bool SameResults(const std::string& a, const std::string& b) {
  const auto x = Numbers(a), y = Numbers(b);
  if (x.empty() || x.size() != y.size()) return false;
  for (size_t k = 0; k < x.size(); ++k)
    if (std::fabs(x[k] - y[k]) > 1e-6 * std::max(1.0, std::fabs(x[k]))) return false;
  return true;
}

BAS_Instance* g_inst = nullptr;
// Program name to the path of its yabasic source; main fills it before the benchmarks run and
// unlinks the files after them.
std::map<std::string, std::string> g_files;
double g_startup = 0;  // seconds of one yabasic start with an empty program

void BM_Ours(benchmark::State& state, const Program* p) {
  for (auto _ : state) {
    const std::string out = RunOurs(g_inst, p->ours);
    if (out.empty()) state.SkipWithError("our engine failed");
    benchmark::DoNotOptimize(out);
  }
}

void BM_Yabasic(benchmark::State& state, const Program* p) {
  const std::string& path = g_files[p->name];
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string out = RunYabasic(path);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (out.empty()) state.SkipWithError("yabasic failed");
    // The measured time covers spawn, run and exit, so a 5 ms run with a 3 ms start-up counts as 2
    // ms. The floor of a microsecond keeps the time positive when noise makes a run shorter than
    // g_startup.
    state.SetIterationTime(std::max(s - g_startup, 1e-6));
  }
}

// Keeps each benchmark's time per iteration for the ratio table.
class Reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    // function_name is the registered name, such as "ours/loops", without the suffixes the library
    // adds for minimum or manual time, so main can look it up. The time is in the benchmark's
    // unit, here milliseconds.
    for (const auto& r : runs) times[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  int err = 0;
  g_inst = BAS_CreateInstance(3, &err);
  BAS_SetOption(g_inst, BAS_OPT_OUTPUT, 0, reinterpret_cast<void*>(&Output));
  BAS_SetOption(g_inst, BAS_OPT_STRING_SPACE, 16L << 20, nullptr);
  const std::string empty = WriteTemp("print 1\n");
  // Comparing the exact output proves that yabasic can be started and that the pipe delivers its
  // text.
  if (RunYabasic(empty) != "1\n") {
    std::printf("yabasic is not available\n");
    return 1;
  }
  // The shortest of five starts is used, as other load on the machine can only lengthen one.
  double best = 1e9;
  for (int k = 0; k < 5; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    RunYabasic(empty);
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  g_startup = best;
  for (const auto& p : kPrograms) {
    g_files[p.name] = WriteTemp(p.yabasic);
    const std::string ours = RunOurs(g_inst, p.ours), theirs = RunYabasic(g_files[p.name]);
    if (!SameResults(ours, theirs)) {
      std::printf("%s: results differ\nours:\n%syabasic:\n%s", p.name, ours.c_str(),
                  theirs.c_str());
      return 1;
    }
    benchmark::RegisterBenchmark((std::string("ours/") + p.name).c_str(), BM_Ours, &p)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark((std::string("yabasic/") + p.name).c_str(), BM_Yabasic, &p)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(1.0);
  }
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("yabasic start-up taken off: %.2f ms\n", g_startup * 1e3);
  double ours = 0, theirs = 0;
  for (const auto& p : kPrograms) {
    const double a = reporter.times["ours/" + std::string(p.name)];
    const double b = reporter.times["yabasic/" + std::string(p.name)];
    ours += a, theirs += b;
    // A benchmark that did not run, for instance because of a filter on the command line, reads as
    // 0 from the map and gets no row, which also avoids a division by zero.
    if (a > 0 && b > 0)
      std::printf("%-8s ours %8.2f ms  yabasic %8.2f ms  ratio %.2f\n", p.name, a, b, a / b);
  }
  // The total is a ratio of sums, so long programs weigh more: 10 against 20 ms and 100 against 50
  // ms give 110 / 70 = 1.57, not the mean 1.25 of the two ratios.
  if (ours > 0 && theirs > 0)
    std::printf("%-8s ours %8.2f ms  yabasic %8.2f ms  ratio %.2f\n", "all", ours, theirs,
                ours / theirs);
  for (const auto& f : g_files) unlink(f.second.c_str());
  unlink(empty.c_str());
  BAS_DestroyInstance(g_inst);
  return 0;
}
