#include "foundation/ut_sidefile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// 1 when the side file's name still names the file its descriptor holds.
bool NameIsOurs(const UT_SideFile& side) {
  struct stat held {
  }, named{};
  return side.fd >= 0 && fstat(side.fd, &held) == 0 && lstat(side.name.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Flushes the contents to the disk and closes the descriptor; true when
// both worked and the name is still ours.
bool Settle(UT_SideFile* side) {
  if (side == nullptr || side->fd < 0) return false;
  const bool ours = NameIsOurs(*side);
  // A name that is no longer ours is neither renamed nor removed.
  if (!ours) side->name.clear();
  bool ok = ours && fsync(side->fd) == 0;
  ok = close(side->fd) == 0 && ok;
  side->fd = -1;
  return ok;
}

}  // namespace

bool UT_MakeSideFile(const char* path, UT_SideFile* side) {
  if (!path || !*path || !side) return false;
  *side = UT_SideFile{};
  // ".name.XXXXXX" beside the file.
  const char* slash = std::strrchr(path, '/');
  const size_t dir = slash ? static_cast<size_t>(slash - path) + 1 : 0;
  std::string pattern(path, dir);
  pattern += '.';
  pattern += path + dir;
  pattern += ".XXXXXX";
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return false;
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
  side->fd = fd;
  side->name = pattern;
  side->writePath = "/proc/self/fd/" + std::to_string(fd);
  struct stat through {
  }, held{};
  // Without the descriptor's path (no /proc) the writers cannot reach the
  // file but by its name: no save then.
  if (fchmod(fd, mode) != 0 || stat(side->writePath.c_str(), &through) != 0 ||
      fstat(fd, &held) != 0 || through.st_ino != held.st_ino || through.st_dev != held.st_dev) {
    UT_DiscardSideFile(side);
    return false;
  }
  return true;
}

std::string UT_ReplacedFile(const char* path) {
  if (!path) return std::string();
  std::string at = path;
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat link {};
    if (lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return at;
    if (link.st_uid != geteuid() && link.st_uid != 0) {
      errno = EACCES;
      return std::string();
    }
    char to[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), to, sizeof to - 1);
    if (n <= 0) return at;
    to[n] = '\0';
    if (to[0] == '/') {
      at = to;
    } else {
      const size_t slash = at.find_last_of('/');
      at = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + to;
    }
  }
  errno = ELOOP;
  return std::string();
}

bool UT_CommitSideFile(UT_SideFile* side, const std::string& target) {
  return Settle(side) && std::rename(side->name.c_str(), target.c_str()) == 0;
}

bool UT_CommitSideFileAsNew(UT_SideFile* side, const std::string& target) {
  if (!Settle(side)) return false;
  const std::string& name = side->name;
  if (renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // No such rename here: a hard link fails on a taken name just the same.
  if (link(name.c_str(), target.c_str()) != 0) return false;
  unlink(name.c_str());
  return true;
}

void UT_DiscardSideFile(UT_SideFile* side) {
  if (side == nullptr) return;
  if (side->fd >= 0) {
    if (NameIsOurs(*side)) unlink(side->name.c_str());
    close(side->fd);
    side->fd = -1;
  } else if (!side->name.empty()) {
    // Settled but not renamed: the name was ours when it was settled.
    unlink(side->name.c_str());
  }
  side->name.clear();
}
