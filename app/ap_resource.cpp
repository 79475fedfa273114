// Resource directories, filled lazily: each kind's variable is read once,
// each kind's remote directory asked once; the values stay until the
// directories are freed at exit.
#include "app/ap_resource.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_netstore.h"
#include "foundation/ut_file.h"
#include "foundation/ut_url.h"

namespace {

// kNotAsked is the one state that RemotePass still changes; the other two hold until the table is
// replaced.
enum RemoteState { kNotAsked = 0, kNoRemote = 1, kRemoteKnown = 2 };

struct KindRow {
  const char* variable;
  const char* subDirectory;
  bool installDefault;  // the install-directory default applies
};

struct Kind {
  KindRow row;
  // Filled lazily:
  bool read = false;
  int remote = kNotAsked;
  // Empty means that no directory is known from the variable or a default. For the proxy kind it
  // holds the raw variable value, without a separator added.
  std::string cached;  // ends with the separator when set
  std::string remoteDirectory;
};

constexpr int kTableSize = 19;

Kind MakeKind(int kind) {
  // The position of a row is its kind number, so rows must not be moved or removed. The null row
  // keeps place 11, and AP_ResolveResourcePath refuses it because it has no variable.
  static const KindRow kKinds[kTableSize] = {
      {"PICTORA", "", true},
      {"PICTORA_AUTHOR", "author", false},
      {"PICTORA_BACKUP", "backup", true},
      {"PICTORA_BASICSCRIPT", "basicscript", false},
      {"PICTORA_BROWSER", "browser", false},
      {"PICTORA_CURSOR", "cursors", false},
      {"PICTORA_DECORATION", "decoration", true},
      {"PICTORA_EDITOR", "editor", false},
      {"PICTORA_FONT", "fonts", false},
      {"PICTORA_HOTLINK", "hotlink", false},
      {"PICTORA_ICON", "icons", false},
      {nullptr, nullptr, false},
      {"PICTORA_PROFILE", "profile", true},
      {"PICTORA_PROXY", "proxy", false},
      {"PICTORA_REDLINE", "redline", false},
      {"PICTORA_RUNTIME", "runtime", false},
      {"PICTORA_SYMBOL", "symbol", true},
      {"PICTORA_PREF", "preference", true},
      {"PICTORA_ZIDADO", "zidado", false},
  };
  Kind k;
  k.row = kKinds[kind];
  if (kind == 13) k.remote = kNoRemote;  // the proxy is never asked remotely
  return k;
}

struct Table {
  Kind kinds[kTableSize];
  std::string separator = "/";
  NetStore* store = nullptr;
  bool initialised = false;

  Table() {
    for (int i = 0; i < kTableSize; ++i) kinds[i] = MakeKind(i);
  }
};

Table g_table;

// A directory text cut to its limit and ending with the separator.
std::string AsDirectory(std::string dir) {
  // The cut comes before the separator is added, so the result can be longer than the limit by the
  // separator.
  if (dir.size() > AP_RESOURCE_DIR_MAX) dir.resize(AP_RESOURCE_DIR_MAX);
  if (dir.empty() || dir.back() != g_table.separator[0]) dir += g_table.separator;
  return dir;
}

// When the current directory cannot be read either, initialised stays false, and the next call of
// InstallDirectory tries again.
int InitInstallDirectory() {
  Kind& install = g_table.kinds[AP_RESOURCE_INSTALL];
  const char* value = UT_GetEnvShortPath("PICTORA");
  if (value && UT_CheckPath(value, UT_CHECK_DIRECTORY)) {
    install.cached = AsDirectory(value);
  } else {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    install.cached = AsDirectory(cwd);
  }
  // Keeps ReadVariable from reading this kind again and so preserves the current-directory
  // fallback.
  install.read = true;
  g_table.initialised = true;
  return 0;
}

const std::string& InstallDirectory() {
  if (!g_table.initialised) InitInstallDirectory();
  return g_table.kinds[AP_RESOURCE_INSTALL].cached;
}

std::string SubDirectoryOfInstall(int kind) {
  // A row with an empty sub-directory gives the install directory itself; otherwise "/opt/p/" and
  // "fonts" give "/opt/p/fonts/". The kind must not be the null row, since a string cannot be
  // built from a null pointer.
  const std::string sub = g_table.kinds[kind].row.subDirectory;
  return sub.empty() ? InstallDirectory() : InstallDirectory() + sub + g_table.separator;
}

// Reads the kind's variable unless it was read. In the environment-only pass
// an unset variable leaves the kind unread; false then.
bool ReadVariable(int kind, bool environmentOnly) {
  Kind& k = g_table.kinds[kind];
  if (k.read) return true;
  const char* value = k.row.variable ? UT_GetEnvShortPath(k.row.variable) : nullptr;
  // Returning before read is set lets the later pass with defaults come back to this kind once the
  // remote store has been asked.
  if (!value && environmentOnly) return false;
  if (kind == AP_RESOURCE_PROXY) {
    // The proxy value is not a directory, so it gets neither a directory check nor a separator.
    if (value) k.cached = value;
    k.read = true;
    return true;
  }
  if (value && UT_CheckPath(value, UT_CHECK_DIRECTORY)) k.cached = AsDirectory(value);
  k.read = true;
  // A variable that is set but names no directory also reaches the defaults below, even in the
  // environment-only pass.
  if (!k.cached.empty() || !k.row.installDefault) return true;
  if (kind == AP_RESOURCE_DECORATION) {
    // The decoration default lies below the symbol directory, so that kind is settled first. With
    // install directory "/opt/p/" and neither variable set, the result is
    // "/opt/p/symbol/decoration/".
    ReadVariable(AP_RESOURCE_SYMBOL, false);
    const Kind& symbol = g_table.kinds[AP_RESOURCE_SYMBOL];
    const std::string symbols =
        symbol.cached.empty() ? InstallDirectory() + "symbol" + g_table.separator : symbol.cached;
    k.cached = symbols + "decoration" + g_table.separator;
  } else {
    k.cached = SubDirectoryOfInstall(kind);
  }
  return true;
}

int Produce(const std::string& path, char* out, size_t capacity) {
  // A path as long as the capacity is refused too, because the terminator needs a byte; out is
  // then untouched.
  if (path.empty() || path.size() >= capacity) return 1;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 0;
}

bool Readable(const std::string& path) {
  return UT_CheckPath(path.c_str(), UT_CHECK_READABLE) != 0;
}

// Runs twice for one look-up: without defaults, where an unset variable ends it, and with defaults
// after the remote store had nothing. A directory is returned without a check that it exists,
// while a named file must be readable.
int EnvironmentPass(const char* name, int kind, bool withDefaults, char* out, size_t capacity) {
  if (!ReadVariable(kind, !withDefaults)) return 1;
  const Kind& k = g_table.kinds[kind];
  if (!name) {
    if (kind == AP_RESOURCE_PROXY) return k.cached.empty() ? 1 : Produce(k.cached, out, capacity);
    return Produce(k.cached.empty() ? SubDirectoryOfInstall(kind) : k.cached, out, capacity);
  }
  if (!k.cached.empty()) {
    // The cached directory already ends with the separator.
    const std::string path = k.cached + name;
    return Readable(path) ? Produce(path, out, capacity) : 1;
  }
  // Only PICTORA's sub-directory of the kind is searched: never the bare
  // name or the directory the host was started in.
  const char* root = UT_GetEnvShortPath("PICTORA");
  if (!root || !*root) return 1;
  const std::string path =
      std::string(root) + g_table.separator + k.row.subDirectory + g_table.separator + name;
  if (path.size() >= capacity) return 1;
  return Readable(path) ? Produce(path, out, capacity) : 1;
}

// Returns 0 with a path, 1 for nothing and 2 when the store cannot be asked now. The path is built
// from the announced directory; whether the named file is there is not checked.
int RemotePass(const char* name, int kind, char* out, size_t capacity) {
  Kind& k = g_table.kinds[kind];
  if (!g_table.store) {
    k.remote = kNoRemote;
    return 1;
  }
  // The store is busy while a transfer waits: the kind is asked later,
  // and nothing is found now (2).
  if (k.remote == kNotAsked && AP_FetchWaiting()) return 2;
  if (k.remote == kNotAsked) {
    char* value = nullptr;
    if (!AP_StoreLookupVariable(g_table.store, k.row.variable, &value) || !value) {
      k.remote = kNoRemote;
    } else {
      std::string dir = value;
      // Remote directories are joined with "/" whatever separator the table holds.
      if (dir.empty() || dir.back() != '/') dir += '/';
      k.remoteDirectory = dir;
      k.remote = kRemoteKnown;
    }
    // Also correct when the look-up gave nothing, since freeing null does nothing.
    std::free(value);
  }
  if (k.remote != kRemoteKnown) return 1;
  std::string dir = k.remoteDirectory;
  if (dir.empty()) dir = InstallDirectory() + k.row.subDirectory + "/";
  return Produce(name ? dir + name : dir, out, capacity);
}

// Separators are refused at any position, so "../x" fails, while dots inside a name, as in "a..b",
// are allowed.
bool IsPlainFileName(const char* name) {
  return *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
         !std::strpbrk(name, "/\\");
}

}  // namespace

int AP_InitResourceDirs(const char* separator, NetStore* store) {
  // Starts from an empty table, so a repeated call forgets what was read with the earlier
  // separator and store.
  g_table = Table();
  const UT_ResourceServices services{AP_ResolveResourcePath};
  UT_SetResourceServices(&services);
  g_table.separator = separator && *separator ? separator : "/";
  g_table.store = store;
  // Must follow the separator assignment, because AsDirectory ends the install directory with it.
  return InitInstallDirectory();
}

int AP_FreeResourceDirs(void) {
  g_table = Table();
  return 0;
}

// Searches in a fixed order: the kind's own variable, the remote store, then the defaults. The
// first hit wins.
int AP_ResolveResourcePath(const char* name, int kind, char* out, size_t capacity) {
  if (!out || capacity == 0 || kind < 0 || kind >= AP_RESOURCE_KIND_COUNT) return 1;
  if (!g_table.kinds[kind].row.variable) return 1;
  if (name && !IsPlainFileName(name)) return 1;
  InstallDirectory();
  if (EnvironmentPass(name, kind, false, out, capacity) == 0) return 0;
  const int remote = RemotePass(name, kind, out, capacity);
  // A busy store (2) ends the search instead of settling for a default, so a later call can still
  // get the remote answer.
  if (remote != 1) return remote == 0 ? 0 : 1;
  if (EnvironmentPass(name, kind, true, out, capacity) == 0) return 0;
  // A symbol directory that did not answer is read again next time.
  if (kind == AP_RESOURCE_SYMBOL) g_table.kinds[kind].read = false;
  return 1;
}

// Returns 1 for success, unlike the resolving functions, where 0 is success; AP_ResolveFileOrUrl
// turns the result round.
int AP_CopyFetchedPath(const char* localPath, char* out, size_t capacity) {
  if (!localPath || !*localPath || !out) return 0;
  const size_t length = std::strlen(localPath);
  if (length >= capacity) return 0;
  std::memcpy(out, localPath, length + 1);
  return 1;
}

int AP_FetchUrl(const char* url, char* out, size_t capacity, NetHopCheck hopCheck, void* hopData) {
  NetStore* store = g_table.store;
  if (!store || !url || !out) return 1;
  return AP_StoreFetchUrl(store, url, out, capacity, hopCheck, hopData) ? 0 : 1;
}

int AP_ResolveFileOrUrl(const char* text, char* out, size_t capacity) {
  if (!text || !out) return 1;
  if (!UT_GetUrlScheme(text, nullptr)) return AP_CopyFetchedPath(text, out, capacity) ? 0 : 1;
  return AP_FetchUrl(text, out, capacity);
}
