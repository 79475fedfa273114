// Script folders, their catalogue files and the trusted folders scripts
// load from.
//
// A catalogue is written beside its place under a temporary name and renamed
// when complete, so a failed write leaves no partial catalogue that would
// look newer than every script. It is rebuilt when a script or the folder
// itself (a script copied in with an old time, or removed) is newer.

#include "script/ap_catalog.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_trust.h"
#include "foundation/ut_error.h"
#include "foundation/ut_file.h"
#include "script/ap_basic.h"

namespace {

// Folders are searched in the order of this list, and only AP_AddScriptDirectory appends to it.
// The two strings below back the pointers returned by AP_QueryScriptDirectories and
// AP_FindCatalogScript, so such a pointer holds only until the next call of the same function. No
// lock guards them.
std::vector<std::string> g_folders;
std::string g_joined;
std::string g_found;

const char kCatalogue[] = "basic.cdb";

// Resolves links and ".." to an absolute path. The path must exist: a missing one gives an empty
// string, as does null.
std::string RealPath(const char* path) {
  char buffer[PATH_MAX];
  return path && realpath(path, buffer) ? std::string(buffer) : std::string();
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> TrustedFolders() {
  std::vector<std::string> folders;
  // Only absolute values count: a relative one would trust whatever the
  // current directory is.
  const auto add = [&](const std::string& path) {
    if (path.empty() || path[0] != '/') return;
    const std::string real = RealPath(path.c_str());
    if (IsDirectory(real)) folders.push_back(real);
  };
  // The list is built from the environment on every call, so a changed variable takes effect at
  // once. The subfolders are added separately because each is resolved on its own: one that links
  // elsewhere would not lie under the resolved install folder.
  const char* install = std::getenv("PICTORA");
  if (install && install[0] == '/' && IsDirectory(install)) {
    add(install);
    for (const char* sub : {"author", "basicscript", "runtime"})
      add(std::string(install) + "/" + sub);
  }
  for (const char* variable : {"PICTORA_AUTHOR", "PICTORA_BASICSCRIPT", "PICTORA_RUNTIME"}) {
    const char* value = std::getenv(variable);
    if (value && *value) add(value);
  }
  return folders;
}

bool EndsWith(const char* name, const char* suffix) {
  // The length test keeps the pointer arithmetic inside the name when it is shorter than the
  // suffix. Case is ignored, so "A.BAS" matches ".bas".
  const size_t n = std::strlen(name), k = std::strlen(suffix);
  return n >= k && strcasecmp(name + n - k, suffix) == 0;
}

bool IsScriptName(const char* name) {
  // Names ending in ".enc" are included so that Rebuild can report them; they never get a record.
  return EndsWith(name, ".bas") || EndsWith(name, ".enc");
}

// Nanoseconds decide only when the seconds are equal. Identical times do not count as newer.
bool Newer(const struct stat& a, const struct stat& b) {
  return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                              : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// `ok` tells a folder that can't be opened from one without scripts, as both give an empty list.
std::vector<std::string> ScriptNames(const std::string& folder, bool* ok) {
  std::vector<std::string> names;
  *ok = false;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (struct dirent* e = readdir(dir))
    if (IsScriptName(e->d_name)) names.push_back(e->d_name);
  closedir(dir);
  *ok = true;
  return names;
}

// 1 rebuild, 0 up to date, -1 failure.
int NeedsRebuild(const std::string& folder, const std::string& catalogue) {
  struct stat cat;
  // Only a missing catalogue calls for a rebuild; another stat error is a failure.
  if (stat(catalogue.c_str(), &cat) != 0) return errno == ENOENT ? 1 : -1;
  struct stat dir;
  if (stat(folder.c_str(), &dir) != 0) return -1;
  if (Newer(dir, cat)) return 1;
  bool ok = false;
  // ScriptNames sets `ok` before the loop body first runs, so the final return sees whether the
  // folder could be listed. A script that can't be examined fails the whole check.
  for (const std::string& name : ScriptNames(folder, &ok)) {
    struct stat st;
    if (stat((folder + "/" + name).c_str(), &st) != 0) return -1;
    if (Newer(st, cat)) return 1;
  }
  return ok ? 0 : -1;
}

bool ReadWhole(const std::string& path, std::string* text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  char chunk[4096];
  size_t n = 0;
  text->clear();
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text->append(chunk, n);
  // fread stops both at the end of the file and on an error; this tells the two apart.
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool WriteRecord(std::FILE* file, const std::string& routine, const std::string& name) {
  // The record starts as zeros and each copy leaves out the field's last byte, so both fields
  // always end in a zero. A longer routine name is cut.
  char record[AP_CATALOG_RECORD_SIZE] = {};
  std::strncpy(record, routine.c_str(), AP_CATALOG_NAME_SIZE - 1);
  std::strncpy(record + AP_CATALOG_NAME_SIZE, name.c_str(), AP_CATALOG_FILE_SIZE - 1);
  return std::fwrite(record, 1, sizeof record, file) == sizeof record;
}

bool Rebuild(const std::string& folder, const std::string& catalogue) {
  const std::string temporary = catalogue + ".new";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  bool ok = true;
  bool listed = false;
  for (const std::string& name : ScriptNames(folder, &listed)) {
    const std::string path = folder + "/" + name;
    // A refused, overlong or unreadable script is skipped and the others are still catalogued.
    // Only a failed write ends the loop.
    if (AP_IsEncipheredName(name.c_str())) {
      UT_Diagnostic("Enciphered script '%s' refused\n", path.c_str());
      continue;
    }
    // A name that doesn't fit with its closing zero would be cut and then point to a different
    // file.
    if (name.size() >= AP_CATALOG_FILE_SIZE) continue;
    std::string source;
    if (!ReadWhole(path, &source)) {
      UT_Diagnostic("Can't read file '%s'\n", path.c_str());
      continue;
    }
    std::vector<std::string> routines;
    if (!AP_ListScriptRoutines(source.c_str(), path.c_str(), &routines)) continue;
    if (routines.empty()) UT_Diagnostic("Can't read script '%s'\n", path.c_str());
    for (const std::string& routine : routines) {
      if (!WriteRecord(file, routine, name)) {
        UT_Diagnostic("Can't write to '%s'!\n", kCatalogue);
        ok = false;
        break;
      }
    }
    if (!ok) break;
  }
  // Closing flushes buffered data, so a write error may show up only here.
  if (std::fclose(file) != 0) ok = false;
  // The rename is reached only when all writes succeeded and the folder was listed, so a failed
  // listing can't replace a good catalogue with an empty one.
  ok = ok && listed && std::rename(temporary.c_str(), catalogue.c_str()) == 0;
  if (!ok) {
    std::remove(temporary.c_str());
    return false;
  }
  // The rename made the folder newer; the catalogue's own time follows it.
  utimensat(AT_FDCWD, catalogue.c_str(), nullptr, 0);
  return true;
}

// Drops one trailing slash, so "/a/b/" and "/a/b" become the same list entry. Null gives an empty
// string.
std::string Normalised(const char* folder) {
  std::string text = folder ? folder : "";
  if (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// A record's file field: at most 260 bytes, a plain ".bas" name.
bool PlainScriptName(const char* field, std::string* name) {
  const size_t n = strnlen(field, AP_CATALOG_FILE_SIZE);
  // A length equal to the field size means that no closing zero was found.
  if (n == 0 || n == AP_CATALOG_FILE_SIZE) return false;
  name->assign(field, n);
  // Refusing slashes keeps the script inside the folder whose catalogue names it.
  return name->find('/') == std::string::npos && *name != "." && *name != ".." &&
         EndsWith(name->c_str(), ".bas");
}

}  // namespace

int AP_IsEncipheredName(const char* name) {
  return name && EndsWith(name, ".enc");
}

int AP_IsTrustedScriptPath(const char* path) {
  // Resolving first means that links and ".." are judged by where they really lead. A path that
  // doesn't exist gives 0.
  const std::string real = RealPath(path);
  if (real.empty()) return 0;
  for (const std::string& folder : TrustedFolders()) {
    if (real == folder) return 1;
    // The match must end at a path separator: with "/opt/a" listed, "/opt/a/x" matches but
    // "/opt/ab" does not. "/" needs its own test because it already ends in the separator.
    if (real.size() > folder.size() && real.compare(0, folder.size(), folder) == 0 &&
        (folder == "/" || real[folder.size()] == '/'))
      return 1;
  }
  // Folders on the registry's trusted list count too.
  return AP_IsTrustedPath(real.c_str());
}

int AP_AddScriptDirectory(const char* folder) {
  try {
    char* expanded = nullptr;
    if (UT_ExpandVariables(Normalised(folder).c_str(), ".", &expanded) != 0 || !expanded)
      return 0;
    // Copied first, because the expanded block belongs to this function and is freed on the next
    // line.
    const std::string text = expanded;
    std::free(expanded);
    if (text.empty() || text == "." || !IsDirectory(text)) return 0;
    if (!AP_IsTrustedScriptPath(text.c_str())) {
      UT_Diagnostic("Script folder '%s' is not trusted\n", text.c_str());
      return 0;
    }
    // Removing an earlier entry prevents duplicates and moves a folder added again to the end of
    // the search order. As this precedes the catalogue check, a failure there leaves the folder
    // off the list.
    AP_RemoveScriptDirectory(text.c_str());
    const std::string catalogue = text + "/" + kCatalogue;
    const int rebuild = NeedsRebuild(text, catalogue);
    if (rebuild < 0) return 0;
    if (rebuild == 1 && !Rebuild(text, catalogue)) return 0;
    g_folders.push_back(text);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void AP_RemoveScriptDirectory(const char* folder) {
  const std::string text = Normalised(folder);
  for (auto it = g_folders.begin(); it != g_folders.end(); ++it) {
    if (*it == text) {
      // The erase invalidates the iterator, so the function returns at once. One removal is enough
      // because adding keeps the entries unique.
      g_folders.erase(it);
      return;
    }
  }
}

const char* AP_QueryScriptDirectories(void) {
  g_joined.clear();
  for (const std::string& f : g_folders) g_joined += (g_joined.empty() ? "" : ":") + f;
  return g_joined.c_str();
}

void AP_FreeScriptDirectories(void) {
  // Empties only the list in memory; catalogue files on disk remain.
  g_folders.clear();
}

const char* AP_FindCatalogScript(const char* name) {
  if (!name || !*name) return nullptr;
  // The first folder with a match wins, so the order of adding decides between scripts that define
  // the same routine.
  for (const std::string& folder : g_folders) {
    std::FILE* file = std::fopen((folder + "/" + kCatalogue).c_str(), "rb");
    // A catalogue that cannot be opened ends the search.
    if (!file) return nullptr;
    char record[AP_CATALOG_RECORD_SIZE];
    bool found = false;
    std::string script;
    // A short read, including a partial record at the end, finishes this catalogue.
    while (!found && std::fread(record, 1, sizeof record, file) == sizeof record) {
      // A name field without a closing zero is skipped before strcmp could read past it.
      if (strnlen(record, AP_CATALOG_NAME_SIZE) == AP_CATALOG_NAME_SIZE) continue;
      if (std::strcmp(record, name) != 0) continue;
      // A record whose file field is refused leaves `found` false, and the search goes on with the
      // next record.
      found = PlainScriptName(record + AP_CATALOG_NAME_SIZE, &script);
    }
    std::fclose(file);
    if (found) {
      g_found = folder + "/" + script;
      return g_found.c_str();
    }
  }
  return nullptr;
}
