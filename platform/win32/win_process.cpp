// Process creation over posix_spawn.
#include "platform/win32/win_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win_error.h"
#include "platform/win32/win_slots.h"

extern char** environ;

namespace {

struct ProcessRecord {
  pid_t pid;
};

struct ProcessModule {
  WinSlotTable<ProcessRecord> processes;
  std::vector<pid_t> ended_later;  // closed while still running
};

ProcessModule& Module() {
  static ProcessModule module;
  return module;
}

// Reaps every closed child that has ended since.
void SweepEnded() {
  auto& pending = Module().ended_later;
  for (size_t i = 0; i < pending.size();) {
    pid_t r = waitpid(pending[i], nullptr, WNOHANG);
    if (r == pending[i] || (r < 0 && errno == ECHILD)) {
      pending.erase(pending.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

DWORD SpawnError(int err) {
  switch (err) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

// Splits a command line by the Windows rules: blanks and tabs separate
// arguments; a double quote starts or ends a quoted part; inside one, two
// double quotes give one; 2n backslashes before a quote give n backslashes
// and the quote acts, 2n+1 give n backslashes and a literal quote; other
// backslashes are literal.
std::vector<std::string> SplitCommandLine(const char* line) {
  std::vector<std::string> args;
  const char* p = line;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string arg;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t n = 0;
        while (*p == '\\') ++n, ++p;
        if (*p == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            ++p;
          }
        } else {
          arg.append(n, '\\');
        }
      } else if (*p == '"') {
        if (quoted && p[1] == '"') {
          arg += '"';
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        arg += *p++;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace

long WinSpawnProcess(const char* path, const char* const* argv) {
  SweepEnded();
  if (!path || path[0] != '/' || !argv || !argv[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  // Only the standard streams pass; every other descriptor of this process
  // (sockets, drawings, lock files) stays ours. Signals start from their
  // defaults and unblocked, whatever the host process set.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  int rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &all);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  if (rc == 0) {
    rc = posix_spawn(&pid, path, &actions, &attr, const_cast<char* const*>(argv), environ);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    SetLastError(SpawnError(rc));
    return -1;
  }
  return pid;
}

void WinReapProcess(long pid) {
  if (pid <= 0) return;
  pid_t r = waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG);
  if (r == 0) Module().ended_later.push_back(static_cast<pid_t>(pid));
  SweepEnded();
}

int WinWaitProcess(long pid) {
  if (pid <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(static_cast<pid_t>(pid), &status, 0);
  } while (r < 0 && errno == EINTR);
  SweepEnded();
  if (r != static_cast<pid_t>(pid) || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void GetStartupInfoA(STARTUPINFOA* info) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  info->cb = sizeof *info;
}

BOOL CreateProcessA(const char* application, char* command_line, void*, void*, BOOL, DWORD,
                    void* environment, const char* current_directory, STARTUPINFOA*,
                    PROCESS_INFORMATION* info) {
  if (!info || environment || current_directory) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memset(info, 0, sizeof *info);
  std::vector<std::string> args;
  if (command_line) args = SplitCommandLine(command_line);
  if (args.empty() && application) args.push_back(application);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  long pid = WinSpawnProcess(application, argv.data());
  if (pid < 0) return FALSE;
  uintptr_t handle = Module().processes.Add(
      std::make_unique<ProcessRecord>(ProcessRecord{static_cast<pid_t>(pid)}));
  if (!handle) {
    // No handle to give: the child runs on and is reaped when it ends.
    WinReapProcess(pid);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  info->hProcess = reinterpret_cast<HANDLE>(handle);
  info->dwProcessId = static_cast<DWORD>(pid);
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  std::unique_ptr<ProcessRecord> record =
      Module().processes.Take(reinterpret_cast<uintptr_t>(handle));
  if (!record) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  WinReapProcess(record->pid);
  return TRUE;
}
