// Runs plotwing as a user would and collects what it printed: host lines on
// standard output, diagnostics on standard error, and the exit status.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

struct HostResult {
  int status = -1;
  std::string out;
  std::string err;
  bool timed_out = false;  // killed after the time limit
};

// The test's environment with `extra` entries ("NAME=value") in place of
// those of the same names: a variable the caller set never shadows the
// test's own.
inline std::vector<std::string> HostEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || x.compare(0, name.size(), name) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// A folder of one test's own under /tmp, with the settings folder "pictora"
// of its runs in it; it goes with all it holds when the test ends.
class HostFolder {
 public:
  explicit HostFolder(const std::string& tag) {
    std::string pattern = "/tmp/pw-host-" + tag + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    std::filesystem::create_directory(path_ / "pictora");
  }
  ~HostFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;
  // The folder, empty when it could not be made.
  const std::filesystem::path& path() const { return path_; }
  // The environment entry that gives a run the folder's settings.
  std::string Settings() const { return "PICTORA=" + (path_ / "pictora").string(); }

 private:
  std::filesystem::path path_;
};

// `env` entries ("NAME=value") are set in the test's environment; `input`
// goes to standard input. A run still going after `limit_seconds` is
// killed: no test waits for ever on a host that hangs.
inline HostResult RunHost(const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {}, const std::string& input = "",
                          int limit_seconds = 120) {
  HostResult result;
  // The pipes close on exec: a host spawned at the same time from another
  // thread must not inherit this one's ends, or neither run sees its
  // standard input end while the other lives.
  int out_pipe[2], err_pipe[2], in_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
      pipe2(in_pipe, O_CLOEXEC) != 0)
    return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<std::string> words = {PW_HOST_PROGRAM};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> envs = HostEnvironment(env);
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, PW_HOST_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(in_pipe[0]);
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    close(in_pipe[1]);
    return result;
  }
  if (!input.empty()) {
    ssize_t ignored = write(in_pipe[1], input.data(), input.size());
    (void)ignored;
  }
  close(in_pipe[1]);
  // Read both pipes without letting either fill up.
  struct Reader {
    int fd;
    std::string* into;
  } readers[2] = {{out_pipe[0], &result.out}, {err_pipe[0], &result.err}};
  int open_count = 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  while (open_count > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    timeval wait{static_cast<time_t>(left.count() / 1000000),
                 static_cast<suseconds_t>(left.count() % 1000000)};
    fd_set set;
    FD_ZERO(&set);
    int top = -1;
    for (auto& r : readers) {
      if (r.fd >= 0) {
        FD_SET(r.fd, &set);
        top = std::max(top, r.fd);
      }
    }
    if (select(top + 1, &set, nullptr, nullptr, &wait) < 0) break;
    for (auto& r : readers) {
      if (r.fd >= 0 && FD_ISSET(r.fd, &set)) {
        char buffer[8192];
        ssize_t got = read(r.fd, buffer, sizeof buffer);
        if (got <= 0) {
          close(r.fd);
          r.fd = -1;
          --open_count;
        } else {
          r.into->append(buffer, static_cast<size_t>(got));
        }
      }
    }
  }
  for (auto& r : readers) {
    if (r.fd >= 0) close(r.fd);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}
