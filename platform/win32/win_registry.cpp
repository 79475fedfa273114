// The registry as a read-only ini file, and the process environment.
#include "platform/win32/win_registry.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "platform/win32/win_error.h"
#include "platform/win32/win_slots.h"

namespace {

// Larger files are not a registry of ours: refuse them rather than read them.
constexpr long long kMaxRegistryBytes = 1 << 20;

// An open key is just its path. Each query scans the file again, so a change to the file shows
// through keys that are already open.
struct RegKey {
  std::string path;  // full path from the root, '\\'-separated, no trailing '\\'
};

struct RegistryModule {
  WinSlotTable<RegKey> keys;
};

RegistryModule& Module() {
  static RegistryModule module;
  return module;
}

// A relative XDG_CONFIG_HOME is ignored and HOME is used instead. The result is empty when HOME is
// needed but unset or empty, and ScanRegistry then reports failure.
std::string RegistryFile() {
  const char* named = std::getenv(kRegistryFileVariable);
  if (named && *named) return named;
  std::string dir;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') {
    dir = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    dir = std::string(home) + "/.config";
  }
  return dir + "/plotwing/registry.ini";
}

// The carriage return is in the set because getline removes only the newline from a line that ends
// in both.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Equal sizes are required first; otherwise the comparison over the length of the first text would
// accept a mere prefix.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Key paths: runs of '\\' or '/' become one '\\', no separator at either end.
std::string NormalizePath(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '/') {
      // Nothing is added while the output is empty, which drops leading separators: "\A//B\"
      // becomes "A\B".
      if (!out.empty() && out.back() != '\\') out += '\\';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

const char* RootName(HKEY root) {
  if (root == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (root == HKEY_USERS) return "HKEY_USERS";
  return nullptr;
}

// The full path of a root or of an open key; false for anything else.
bool KeyPath(HKEY key, std::string& path) {
  // Roots are fixed numbers and not slots of the table, so they are recognised before the table is
  // asked.
  if (const char* root = RootName(key)) {
    path = root;
    return true;
  }
  const RegKey* k = Module().keys.Get(reinterpret_cast<uintptr_t>(key));
  if (!k) return false;
  path = k->path;
  return true;
}

// Reads the file line by line and calls on_section(name) for each section
// and on_value(name, value) for each value line; either returns true to
// stop. False when the file cannot be read.
template <typename S, typename V>
bool ScanRegistry(S&& on_section, V&& on_value) {
  std::string file = RegistryFile();
  if (file.empty()) return false;
  struct stat st;
  // Folders, pipes and other special files are refused before opening. A file of exactly 1048576
  // bytes is still read.
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxRegistryBytes) {
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      // The last bracket closes the name, so "[A]B]" names "A]B" and text after it is ignored. A
      // header without a closing bracket is skipped.
      size_t close = t.rfind(']');
      if (close == std::string::npos || close == 0) continue;
      if (on_section(NormalizePath(Trim(t.substr(1, close - 1))))) return true;
      continue;
    }
    // The first equals sign splits the line: "a=b=c" gives the name "a" and the value "b=c". A
    // line without one is skipped.
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (on_value(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)))) return true;
  }
  // Reaching the end is also true: the result tells that the file was read, not that a callback
  // found something. Callers keep their own flag for that.
  return true;
}

// A key exists when a section names it or lies below it.
bool KeyExists(const std::string& path) {
  bool found = false;
  ScanRegistry(
      [&](const std::string& section) {
        // The size test keeps the index in range, and the separator test stops "A\BC" from
        // counting as a child of "A\B". For "HKEY_CURRENT_USER" (17 characters) the section
        // "HKEY_CURRENT_USER\Printers" has its separator at index 17 and matches.
        found = SameText(section, path) ||
                (section.size() > path.size() && section[path.size()] == '\\' &&
                 SameText(section.substr(0, path.size()), path));
        return found;
      },
      [](const std::string&, const std::string&) { return false; });
  return found;
}

bool FindValue(const std::string& path, const std::string& name, std::string& value) {
  bool in_key = false, found = false;
  ScanRegistry(
      [&](const std::string& section) {
        // Worked out anew at each section, so a key split over several sections is read as one.
        // Value lines ahead of the first section belong to no key.
        in_key = SameText(section, path);
        return false;
      },
      [&](const std::string& n, const std::string& v) {
        // Stops at the first match, so the earliest of several equal names wins.
        if (in_key && SameText(n, name)) {
          value = v;
          found = true;
        }
        return found;
      });
  return found;
}

}  // namespace

const char* WinRegistryFile() {
  // Static so that the returned pointer outlives the call; the next call overwrites the text.
  static std::string file;
  file = RegistryFile();
  return file.c_str();
}

LONG RegConnectRegistryA(const char* machine, HKEY root, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // A null or empty machine name means the local machine.
  if (machine && *machine) return ERROR_BAD_NETPATH;
  if (!RootName(root)) return ERROR_INVALID_HANDLE;
  *result = root;
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY key, const char* sub_key, DWORD, REGSAM sam, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string path;
  if (!KeyPath(key, path)) return ERROR_INVALID_HANDLE;
  // KEY_WRITE (0x20006) contains both of these bits and is refused; KEY_READ (0x20019) contains
  // neither.
  if (sam & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  std::string sub = NormalizePath(sub_key ? sub_key : "");
  // Without a sub key the path stays as it is, and the caller gets a second handle to the same
  // key, to be closed on its own.
  if (!sub.empty()) path += "\\" + sub;
  if (!KeyExists(path)) return ERROR_FILE_NOT_FOUND;
  uintptr_t handle = Module().keys.Add(std::make_unique<RegKey>(RegKey{path}));
  if (!handle) return ERROR_NOT_ENOUGH_MEMORY;
  *result = reinterpret_cast<HKEY>(handle);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size) {
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  std::string path, value;
  if (!KeyPath(key, path)) return ERROR_INVALID_HANDLE;
  // A key has no unnamed value here: a null or empty name is answered as not found.
  if (!name || !*name || !FindValue(path, name, value)) return ERROR_FILE_NOT_FOUND;
  if (type) *type = REG_SZ;
  unsigned long long needed = value.size() + 1ull;
  if (needed > 0xFFFFFFFFull) return ERROR_MORE_DATA;
  if (!size) return ERROR_SUCCESS;
  // The caller's room is saved before the size needed overwrites it. For the value "A4" the size
  // becomes 3; with room for 2 nothing is copied and ERROR_MORE_DATA is returned.
  DWORD room = *size;
  *size = static_cast<DWORD>(needed);
  if (!data) return ERROR_SUCCESS;
  if (room < needed) return ERROR_MORE_DATA;
  std::memcpy(data, value.c_str(), needed);
  return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* size) {
  if (reserved || !name || !name_size || (data && !size)) return ERROR_INVALID_PARAMETER;
  std::string path;
  if (!KeyPath(key, path)) return ERROR_INVALID_HANDLE;
  bool in_key = false, found = false;
  DWORD seen = 0;
  std::string found_name;
  ScanRegistry(
      [&](const std::string& section) {
        in_key = SameText(section, path);
        return false;
      },
      [&](const std::string& n, const std::string&) {
        // The counter moves only inside the key and runs on over all its sections. Repeated names
        // each take an index of their own.
        if (in_key && seen++ == index) {
          found_name = n;
          found = true;
        }
        return found;
      });
  if (!found) return ERROR_NO_MORE_ITEMS;
  // The NUL needs room too: a name of 255 characters fits a buffer of 256. When it does not fit,
  // the caller's size is left unchanged.
  if (found_name.size() + 1 > *name_size) return ERROR_MORE_DATA;
  std::memcpy(name, found_name.c_str(), found_name.size() + 1);
  *name_size = static_cast<DWORD>(found_name.size());
  // The text is looked up again by name, so a repeated name gives the first value at each of its
  // indexes.
  return RegQueryValueExA(key, name, nullptr, type, data, size);
}

LONG RegCloseKey(HKEY key) {
  // Roots take no slot, so closing one succeeds and changes nothing. For other keys Take removes
  // the record, which is why a key can be closed once.
  if (RootName(key)) return ERROR_SUCCESS;
  return Module().keys.Take(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS
                                                              : ERROR_INVALID_HANDLE;
}

DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size) {
  const char* value = name ? std::getenv(name) : nullptr;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  size_t length = std::strlen(value);
  if (length >= 0xFFFFFFFFu) {
    SetLastError(ERROR_MORE_DATA);
    return 0;
  }
  // For the value "abc" a size of 3 copies nothing and returns 4, while a size of 4 copies the
  // text and returns 3. An empty value that is copied returns 0 without setting the last error.
  if (!buffer || size <= length) return static_cast<DWORD>(length + 1);
  std::memcpy(buffer, value, length + 1);
  return static_cast<DWORD>(length);
}

BOOL SetEnvironmentVariableA(const char* name, const char* value) {
  // Bad names are sorted out first, since setenv and unsetenv would refuse them too; a failure
  // below is then reported as lack of memory.
  if (!name || !*name || std::strchr(name, '=')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int rc = value ? setenv(name, value, 1) : unsetenv(name);
  if (rc != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}
