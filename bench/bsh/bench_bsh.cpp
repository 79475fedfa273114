// Speed of the command interpreter against dash (Debian's /bin/sh) in the
// same run. dash is the fair peer: an interpreter of the same kind (text
// variables, "[ ]", integer arithmetic, built-ins) that does little per
// statement. Rows, each 200,000 commands:
//   loop   a while loop calling a no-op command with two words and counting;
//   texts  separate texts of one no-op command through the command entry,
//          against "eval" of the same text in dash's loop.
// dash runs as a child process (no shell in between); its start-up is
// measured alone and taken off its times. The table ends with commands per
// second of each and the ratio ours / dash of the rates (above 1.0: ours is
// faster).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/ap_execute.h"
#include "bsh/bsh.h"
#include "commands/zx_commands.h"

extern char** environ;

namespace {

constexpr int kCommands = 200000;

const char kOurLoop[] =
    "i = 0\n"
    "while [ $i -lt 200000 ]\n"
    "do\n"
    "zerix_test -a b\n"
    "i = $i + 1\n"
    "done\n";
const char kDashLoop[] = "i=0; while [ $i -lt 200000 ]; do : -a b; i=$((i+1)); done";
const char kDashTexts[] = "i=0; while [ $i -lt 200000 ]; do eval ': -a b'; i=$((i+1)); done";

BshContext* g_ctx = nullptr;
double g_startup = 0;

// Runs dash -c script; true when it exited with 0.
bool RunDash(const char* script) {
  char prog[] = "dash";
  char dashC[] = "-c";
  std::vector<char> text(script, script + std::char_traits<char>::length(script) + 1);
  char* argv[] = {prog, dashC, text.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "dash", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_OursLoop(benchmark::State& state) {
  for (auto _ : state)
    if (BSH_Run(g_ctx, kOurLoop) != 1) state.SkipWithError("loop failed");
}

void BM_OursTexts(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kCommands; ++i)
      if (AP_ExecuteCommand(g_ctx, "zerix_test -a b") != 1) state.SkipWithError("text failed");
  }
}

void BM_Dash(benchmark::State& state, const char* script) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!RunDash(script)) state.SkipWithError("dash failed");
    state.SetIterationTime(std::max(Seconds(t0) - g_startup, 1e-6));
  }
}

class Reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / 1e3;  // ms
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!RunDash("exit 0")) {
    std::printf("dash is not available\n");
    return 1;
  }
  double best = 1e9;
  for (int k = 0; k < 5; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    RunDash("exit 0");
    best = std::min(best, Seconds(t0));
  }
  g_startup = best;
  g_ctx = BSH_NewContext();
  for (const ZXCommandEntry* e = ZX_CommandTable; e->word; ++e) BSH_AddBuiltin(g_ctx, e);

  const struct {
    const char* name;
    void (*ours)(benchmark::State&);
    const char* dash;
  } rows[] = {{"loop", BM_OursLoop, kDashLoop}, {"texts", BM_OursTexts, kDashTexts}};
  for (const auto& row : rows) {
    benchmark::RegisterBenchmark((std::string("ours/") + row.name).c_str(), row.ours)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark((std::string("dash/") + row.name).c_str(), BM_Dash, row.dash)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(1.0);
  }
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("dash start-up taken off: %.2f ms\n", g_startup * 1e3);
  for (const auto& row : rows) {
    const double a = reporter.seconds["ours/" + std::string(row.name)];
    const double b = reporter.seconds["dash/" + std::string(row.name)];
    if (a > 0 && b > 0)
      std::printf("%-6s ours %10.0f commands/s  dash %10.0f commands/s  ratio %.2f\n", row.name,
                  kCommands / a, kCommands / b, b / a);
  }
  BSH_FreeContext(g_ctx);
  return 0;
}
