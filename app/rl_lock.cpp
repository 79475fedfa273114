#include "app/rl_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_records.h"
#include "app/ap_window.h"
#include "foundation/ut_file.h"
#include "foundation/ut_string.h"
#include "foundation/ut_time.h"

namespace {

constexpr const char* kHeader = "Pictora Author redlining lock file";
// A lock file is a few short lines; anything longer is not one.
constexpr size_t kLockCap = 4096;

std::string Own(char* text) {
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

std::string HostName() {
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  name[sizeof name - 1] = '\0';
  return name;
}

// The start time of a process in clock ticks since boot, from its stat
// line; "" when it cannot be read (no such process).
std::string StartTimeOf(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  FILE* f = std::fopen(path, "re");
  if (!f) return "";
  char line[1024];
  const size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = '\0';
  // The command name may hold blanks and parentheses: fields follow the
  // last ")". The start time is the 20th field after it.
  const char* p = std::strrchr(line, ')');
  if (!p) return "";
  ++p;
  for (int field = 0; field < 19; ++field) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
  }
  while (*p == ' ') ++p;
  std::string start;
  while (*p >= '0' && *p <= '9') start += *p++;
  return start;
}

std::string OwnStartTime() {
  std::string start = StartTimeOf(static_cast<long>(getpid()));
  return start.empty() ? "0" : start;
}

char* Dup(const std::string& s) {
  return UT_StrDup(s.c_str());
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes `name` only while it still is the file we made.
void UnlinkIfSame(const std::string& name, const struct stat& made) {
  struct stat now {};
  if (lstat(name.c_str(), &now) == 0 && SameFile(now, made)) unlink(name.c_str());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at <= text.size() && lines.size() < 3) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The words of a line and where each starts.
void Words(const std::string& line, std::vector<std::string>* words, std::vector<size_t>* starts) {
  size_t at = 0;
  while ((at = line.find_first_not_of(" \t", at)) != std::string::npos) {
    size_t end = line.find_first_of(" \t", at);
    if (end == std::string::npos) end = line.size();
    words->push_back(line.substr(at, end - at));
    starts->push_back(at);
    at = end;
  }
}

// Parses the text of a lock file; null when it is not a valid lock.
RedlineLockInfo* ParseLock(const std::string& text, const std::string& lockPath) {
  const std::vector<std::string> lines = Lines(text);
  if (lines.size() < 2 || lines[0].compare(0, std::strlen(kHeader), kHeader) != 0) return nullptr;
  std::vector<std::string> words;
  std::vector<size_t> starts;
  Words(lines[1], &words, &starts);
  if (words.size() < 4) return nullptr;
  // A user name may hold blanks: date, time and pid are the last three
  // words and the user is everything before them.
  const size_t n = words.size();
  std::string user = lines[1].substr(starts[0], starts[n - 3] - starts[0]);
  while (!user.empty() && (user.back() == ' ' || user.back() == '\t')) user.pop_back();
  auto* info = static_cast<RedlineLockInfo*>(std::calloc(1, sizeof(RedlineLockInfo)));
  if (!info) return nullptr;
  info->lockPath = Dup(lockPath);
  info->user = Dup(user);
  info->date = Dup(words[n - 3]);
  info->time = Dup(words[n - 2]);
  info->processId = std::atoi(words[n - 1].c_str());
  if (lines.size() >= 3) {
    std::vector<std::string> extra;
    std::vector<size_t> unused;
    Words(lines[2], &extra, &unused);
    if (extra.size() == 2) {
      info->host = Dup(extra[0]);
      info->startTime = Dup(extra[1]);
    }
  }
  if (!info->lockPath || !info->user || !info->date || !info->time) {
    AP_FreeLockInfo(&info);
    return nullptr;
  }
  return info;
}

bool ReadAll(int fd, std::string* text) {
  char buffer[512];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    text->append(buffer, static_cast<size_t>(n));
    if (text->size() > kLockCap) return false;
  }
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

enum class Takeover { Retry, Held };

// Replaces a stale lock. The file is examined under an exclusive flock on
// it and removed only while the name still refers to that same file, so of
// several openers exactly one removes it, and a lock written meanwhile
// under the name is never touched. Retry: the name is free again (or
// changed) and may be created; Held: a live or invalid lock is in place.
Takeover TryTakeOver(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Takeover::Retry : Takeover::Held;
  Takeover result = Takeover::Held;
  struct stat held {}, now {};
  if (flock(fd, LOCK_EX) == 0 && fstat(fd, &held) == 0) {
    if (lstat(name.c_str(), &now) != 0) {
      result = errno == ENOENT ? Takeover::Retry : Takeover::Held;
    } else if (!SameFile(held, now)) {
      result = Takeover::Retry;
    } else {
      std::string text;
      RedlineLockInfo* info = ReadAll(fd, &text) ? ParseLock(text, name) : nullptr;
      if (info && AP_IsStaleLock(info) && unlink(name.c_str()) == 0) result = Takeover::Retry;
      AP_FreeLockInfo(&info);
    }
  }
  close(fd);
  return result;
}

}  // namespace

int AP_LockFileName(const char* path, char** name) {
  if (name) *name = nullptr;
  if (!path || !name) return 0;
  char* directory = nullptr;
  char* base = nullptr;
  if (!UT_SplitPath(path, &directory, &base, nullptr) || !base) {
    std::free(directory);
    std::free(base);
    return 0;
  }
  const std::string lock = std::string(directory ? directory : "") + base + ".LCK";
  std::free(directory);
  std::free(base);
  *name = Dup(lock);
  return *name ? 1 : 0;
}

void AP_FreeLockInfo(RedlineLockInfo** info) {
  if (!info || !*info) return;
  RedlineLockInfo* i = *info;
  std::free(i->lockPath);
  std::free(i->user);
  std::free(i->date);
  std::free(i->time);
  std::free(i->host);
  std::free(i->startTime);
  std::free(i);
  *info = nullptr;
}

int AP_ReadLockFile(const char* path, RedlineLockInfo** info) {
  if (info) *info = nullptr;
  if (!info) return 0;
  char* lock = nullptr;
  if (!AP_LockFileName(path, &lock)) return 0;
  const std::string name = Own(lock);
  const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 1 : 0;
  std::string text;
  const bool read = ReadAll(fd, &text);
  close(fd);
  if (!read) return 0;
  *info = ParseLock(text, name);
  return *info ? 1 : 0;
}

int AP_IsOwnLock(const RedlineLockInfo* info) {
  if (!info || !info->host || !info->startTime) return 0;
  return info->processId == static_cast<int>(getpid()) && HostName() == info->host &&
         OwnStartTime() == info->startTime;
}

int AP_IsStaleLock(const RedlineLockInfo* info) {
  if (!info || !info->host || !info->startTime || HostName() != info->host) return 0;
  if (info->processId <= 0) return 0;
  if (AP_IsOwnLock(info)) return 0;
  if (kill(static_cast<pid_t>(info->processId), 0) != 0 && errno == ESRCH) return 1;
  // A live process under that id is the holder only when it started then.
  const std::string start = StartTimeOf(info->processId);
  return !start.empty() && start != info->startTime ? 1 : 0;
}

int AP_CreateLockFile(OB_Window* window, const char* path) {
  char* lock = nullptr;
  if (!AP_LockFileName(path, &lock)) return 0;
  const std::string name = Own(lock);
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  // A lock the window could not name again would never be released.
  if (data && name.size() >= sizeof data->LockPath) return 0;
  int fd = -1;
  // A bounded number of rounds: each lost race either finds a live lock
  // (the end) or a name freed again.
  for (int round = 0; round < 8 && fd < 0; ++round) {
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) break;
    if (errno != EEXIST) return 0;
    if (TryTakeOver(name) == Takeover::Held) return 0;
  }
  if (fd < 0) return 0;
  struct stat made {};
  if (fstat(fd, &made) != 0) {
    // Nothing identifies the file as ours: it cannot be removed safely
    // either, and it is not handed out as a lock.
    close(fd);
    return 0;
  }
  const std::string user = Own(UT_GetUserName());
  const std::string date = Own(UT_GetDateShort());
  const std::string time = Own(UT_GetTimeOfDay());
  bool ok = !user.empty() && !date.empty() && !time.empty();
  if (ok) {
    char pid[32];
    std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
    const std::string text = std::string(kHeader) + "\n" + user + " " + date + " " + time + " " +
                             pid + "\n" + HostName() + " " + OwnStartTime() + "\n";
    ok = WriteAll(fd, text) && fchmod(fd, 0644) == 0;
  }
  ok = close(fd) == 0 && ok;
  if (!ok) {
    UnlinkIfSame(name, made);
    return 0;
  }
  if (data) {
    if (data->LockPath[0]) {
      const std::string previous = data->LockPath;
      AP_ReleaseLockFile(window, previous.c_str());
    }
    std::snprintf(data->LockPath, sizeof data->LockPath, "%s", name.c_str());
  }
  return 1;
}

void AP_ReleaseLockFile(OB_Window* window, const char* path) {
  RedlineLockInfo* info = nullptr;
  if (!AP_ReadLockFile(path, &info) || !info) return;
  if (AP_IsOwnLock(info)) unlink(info->lockPath);
  AP_FreeLockInfo(&info);
  if (AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr) data->LockPath[0] = '\0';
}
