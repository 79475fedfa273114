#include "foundation/ut_sidefile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

std::string UT_MakeSideFile(const char* path) {
  if (!path) return std::string();
  std::string pattern = path;
  size_t slash = pattern.find_last_of('/');
  pattern.insert(slash == std::string::npos ? 0 : slash + 1, ".");
  pattern += ".XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) return std::string();
  // The replaced file keeps its permissions; a new one gets those a plain
  // create would give it.
  struct stat old {};
  mode_t mode;
  if (stat(path, &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  int failed = fchmod(fd, mode);
  if (close(fd) != 0 || failed) {
    unlink(pattern.c_str());
    return std::string();
  }
  return pattern;
}

std::string UT_ReplacedFile(const char* path) {
  if (!path) return std::string();
  struct stat link {};
  if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char* resolved = realpath(path, nullptr);
  std::string out = resolved ? resolved : path;
  std::free(resolved);
  return out;
}

bool UT_CommitSideFile(const std::string& side, const std::string& target) {
  int fd = open(side.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  return ok && std::rename(side.c_str(), target.c_str()) == 0;
}

bool UT_CommitSideFileAsNew(const std::string& side, const std::string& target) {
  int fd = open(side.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) return false;
  if (renameat2(AT_FDCWD, side.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // No such rename here: a hard link fails on a taken name just the same.
  if (link(side.c_str(), target.c_str()) != 0) return false;
  unlink(side.c_str());
  return true;
}
