// Resource directories, first form: each kind's directory is its
// environment variable when that names a directory, else the install
// directory (PICTORA, else the current directory) plus the kind's
// sub-directory. The variables are read on every call. Still to come with
// the remote file store: directories announced by the store, the search of a
// name through the current directory, and fetching URLs.
#include "AP/Both/ap_resource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/ut_file.h"
#include "foundation/ut_url.h"

namespace {

struct ResourceKind {
  const char* variable;
  const char* subDirectory;
};

const ResourceKind kKinds[18] = {
    {"PICTORA", ""},
    {"PICTORA_AUTHOR", "author"},
    {"PICTORA_BACKUP", "backup"},
    {"PICTORA_BASICSCRIPT", "basicscript"},
    {"PICTORA_BROWSER", "browser"},
    {"PICTORA_CURSOR", "cursors"},
    {"PICTORA_DECORATION", "decoration"},
    {"PICTORA_EDITOR", "editor"},
    {"PICTORA_FONT", "fonts"},
    {"PICTORA_HOTLINK", "hotlink"},
    {"PICTORA_ICON", "icons"},
    {nullptr, nullptr},
    {"PICTORA_PROFILE", "profile"},
    {"PICTORA_PROXY", "proxy"},
    {"PICTORA_REDLINE", "redline"},
    {"PICTORA_RUNTIME", "runtime"},
    {"PICTORA_SYMBOL", "symbol"},
    {"PICTORA_PREF", "preference"},
};

constexpr size_t kMaxDirectory = 1022;

bool IsDirectory(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithSeparator(std::string dir) {
  if (dir.size() > kMaxDirectory) dir.resize(kMaxDirectory);
  if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir.push_back('/');
  return dir;
}

std::string InstallDirectory() {
  const char* install = std::getenv("PICTORA");
  if (IsDirectory(install)) return WithSeparator(install);
  char cwd[kMaxDirectory + 1];
  if (!getcwd(cwd, sizeof cwd)) return std::string();
  return WithSeparator(cwd);
}

}  // namespace

int AP_ResolveResourcePath(const char* name, int kind, char* out) {
  if (!out || kind < 0 || kind > 17 || !kKinds[kind].variable) return 1;
  const ResourceKind& k = kKinds[kind];
  std::string dir;
  const char* value = std::getenv(k.variable);
  if (IsDirectory(value)) {
    dir = WithSeparator(value);
  } else {
    dir = InstallDirectory();
    if (dir.empty()) return 1;
    if (*k.subDirectory) dir = WithSeparator(dir + k.subDirectory);
  }
  if (!name) {
    std::memcpy(out, dir.c_str(), dir.size() + 1);
    return 0;
  }
  std::string path = dir + name;
  if (!UT_CheckPath(path.c_str(), UT_CHECK_READABLE)) return 1;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 0;
}

int AP_ResolveFileOrUrl(const char* path, char* out) {
  if (!path || !out) return 1;
  // URLs wait for the remote file store.
  if (UT_GetUrlScheme(path, nullptr)) return 1;
  size_t n = std::strlen(path);
  if (n >= 1024) return 1;
  std::memcpy(out, path, n + 1);
  return 0;
}
