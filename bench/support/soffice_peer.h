// LibreOffice as the peer of our benchmarks: one soffice process converts
// many files to PNG, the time spent and the files it made are counted.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace benchpeer {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs a program without a shell, its output discarded; its exit status.
// With usage, the processor time and peak resident memory of the program
// (as wait4 gives them) are put there.
inline int Run(const std::vector<std::string>& args, struct rusage* usage = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  struct rusage used {};
  while (wait4(pid, &status, 0, &used) < 0) {
  }
  if (usage != nullptr) *usage = used;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
