// Resource directories by kind. Each kind may be named by its environment
// variable; otherwise it lies in a sub-directory of the install directory
// (PICTORA, else the current directory). This form reads the environment on
// every call and knows no remote file store; the resource unit of the
// application core completes it with the per-kind cache and the remote pass.
#include "AP/Both/ap_resource.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "foundation/ut_file.h"

namespace {

struct Kind {
  const char* variable;
  const char* subDirectory;
  bool installDefault;  // the install-directory default applies to named files
};

constexpr Kind kKinds[AP_RESOURCE_KIND_COUNT] = {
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
};

// A directory text cut to its limit and ending with the separator.
std::string AsDirectory(std::string dir) {
  if (dir.size() > AP_RESOURCE_DIR_MAX) dir.resize(AP_RESOURCE_DIR_MAX);
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// The directory an environment variable names, or "" when it names none.
std::string VariableDirectory(const char* variable) {
  const char* value = variable ? UT_GetEnvShortPath(variable) : nullptr;
  if (!value || !UT_CheckPath(value, UT_CHECK_DIRECTORY)) return "";
  return AsDirectory(value);
}

std::string InstallDirectory() {
  std::string dir = VariableDirectory("PICTORA");
  if (!dir.empty()) return dir;
  char cwd[AP_RESOURCE_DIR_MAX + 1];
  if (!getcwd(cwd, sizeof cwd)) return "./";
  return AsDirectory(cwd);
}

// Install directory + sub-directory (the decoration directory lies under
// the symbol directory).
std::string DefaultDirectory(int kind) {
  if (kind == 6) {
    std::string symbols = VariableDirectory(kKinds[16].variable);
    if (symbols.empty()) symbols = InstallDirectory() + "symbol/";
    return symbols + "decoration/";
  }
  const std::string sub = kKinds[kind].subDirectory;
  return sub.empty() ? InstallDirectory() : InstallDirectory() + sub + "/";
}

int Produce(const std::string& path, char* out) {
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 0;
}

}  // namespace

int AP_ResolveResourcePath(const char* name, int kind, char* out) {
  if (!out || kind < 0 || kind >= AP_RESOURCE_KIND_COUNT) return 1;
  out[0] = '\0';
  const Kind& k = kKinds[kind];
  if (kind == AP_RESOURCE_PROXY && !name) {
    const char* value = UT_GetEnvShortPath(k.variable);
    if (!value) return 1;
    std::string raw(value);
    if (raw.size() > AP_RESOURCE_DIR_MAX) raw.resize(AP_RESOURCE_DIR_MAX);
    return Produce(raw, out);
  }
  std::string dir = VariableDirectory(k.variable);
  if (!name) return Produce(dir.empty() ? DefaultDirectory(kind) : dir, out);
  if (dir.empty() && k.installDefault) dir = DefaultDirectory(kind);
  if (!dir.empty()) {
    const std::string path = dir + name;
    return UT_CheckPath(path.c_str(), UT_CHECK_READABLE) ? Produce(path, out) : 1;
  }
  char found[UT_MAX_PATH];
  if (!UT_FindFile(found, "PICTORA", k.subDirectory, name, '/')) return 1;
  return Produce(found, out);
}
