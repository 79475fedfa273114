// LibreOffice as the peer of our benchmarks: one soffice process converts
// many files to PNG, the time spent and the files it made are counted.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace benchpeer {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Spawns a program with its output discarded and waits for it: its exit
// status, and its usage as wait4 gives it.
inline int SpawnAndWait(char* const* argv, struct rusage* used) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // Only a signal is waited through: any other failure would repeat forever.
  while (wait4(pid, &status, 0, used) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child's peak resident size as wait4 gives it is at least the resident
// size of the process that spawned it (the kernel carries the spawner's
// high-water mark over the exec), so a benchmark that has itself grown would
// see its own size in every run it measures. A run whose usage is asked for
// therefore goes through a fresh copy of the benchmark program, re-executed
// with this marker, which spawns the program while it is still small and
// sends the usage back on descriptor 3. The copy does that while static
// objects are made, before the benchmark's own main.
constexpr const char* kMeasuredRunMarker = "--pw-bench-measured-run";

inline bool RunMeasuredIfAsked() {
  FILE* cmdline = std::fopen("/proc/self/cmdline", "rb");
  if (cmdline == nullptr) return false;
  std::string all;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, cmdline)) > 0) all.append(buffer, n);
  std::fclose(cmdline);
  std::vector<std::string> words;
  for (size_t start = 0; start < all.size();) {
    const size_t end = all.find('\0', start);
    words.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (words.size() < 3 || words[1] != kMeasuredRunMarker) return false;
  std::vector<char*> argv;
  for (size_t k = 2; k < words.size(); ++k) argv.push_back(words[k].data());
  argv.push_back(nullptr);
  struct rusage used {};
  const int status = SpawnAndWait(argv.data(), &used);
  struct {
    int status;
    struct rusage used;
  } report{status, used};
  const ssize_t written = write(3, &report, sizeof report);
  _exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 1);
}

inline const bool kMeasuredRunner = RunMeasuredIfAsked();

// Runs a program without a shell, its output discarded; its exit status.
// With usage, the processor time and peak resident memory of the program
// alone are put there (see kMeasuredRunMarker).
inline int Run(const std::vector<std::string>& args, struct rusage* usage = nullptr) {
  std::vector<char*> argv;
  if (usage != nullptr) {
    argv.push_back(const_cast<char*>("/proc/self/exe"));
    argv.push_back(const_cast<char*>(kMeasuredRunMarker));
  }
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (usage == nullptr) {
    struct rusage ignored {};
    return SpawnAndWait(argv.data(), &ignored);
  }
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The read end first: it may be descriptor 3 itself.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  struct {
    int status;
    struct rusage used;
  } report{-1, {}};
  bool got = false;
  if (spawned == 0) {
    got = read(fds[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) break;
    }
  }
  close(fds[0]);
  if (!got) return -1;
  *usage = report.used;
  return report.status;
}

// Processor seconds, user and system, of a usage.
inline double CpuSeconds(const struct rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Whether the program is found on the PATH.
inline bool HaveProgram(const char* name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string all = path;
  size_t start = 0;
  while (start <= all.size()) {
    const size_t end = std::min(all.find(':', start), all.size());
    const fs::path candidate = fs::path(all.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

inline bool HaveSoffice() {
  return HaveProgram("soffice");
}

// The peer: one soffice process converting all files to PNG in `outdir`.
// Seconds spent; the names (without extension) it produced go to `made`.
inline double Convert(const std::string& profile, const std::vector<std::string>& files,
                      const fs::path& outdir, std::vector<std::string>* made) {
  fs::create_directories(outdir);
  std::vector<std::string> args{
      "soffice",  "--headless",   "-env:UserInstallation=file://" + profile, "--convert-to", "png",
      "--outdir", outdir.string()};
  args.insert(args.end(), files.begin(), files.end());
  const auto before = Clock::now();
  Run(args);
  const double spent = std::chrono::duration<double>(Clock::now() - before).count();
  for (const auto& f : fs::directory_iterator(outdir))
    if (f.path().extension() == ".png" && fs::file_size(f.path()) > 0)
      made->push_back(f.path().stem().string());
  return spent;
}

}  // namespace benchpeer
