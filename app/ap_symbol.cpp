/*
 * Turns a library name, path or URL into a library sheet attached to the main window, and reuses
 * one already attached under the same path and name. A load runs in a fixed order: resolve path
 * and name, look for an attached sheet, refuse a key already being loaded, make a local copy if
 * needed, open it as a sheet and attach it. The set of running loads is shared by nested requests,
 * and guard objects undo marks and temporary files on each way out. Rebinding an instance goes
 * through the same loader, while the name query only looks and loads nothing.
 */
#include "app/ap_symbol.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "app/ap_opencgm.h"
#include "app/ap_records.h"
#include "app/ap_resource.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_zip.h"
#include "loader/ob_load.h"
#include "loader/zxk_driver.h"
#include "model/ob_app.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"

namespace {

// Paths whose load is under way: a second request meanwhile is refused.
std::set<std::string>& Loading() {
  // One set serves the whole process, so a load started from inside another load sees the marks of
  // the outer one.
  static std::set<std::string> loading;
  return loading;
}

bool IsUrl(const std::string& text) {
  // With position 0, rfind can match only at the start, so a scheme further inside the text does
  // not make it a URL.
  return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0 ||
         text.rfind("ftp://", 0) == 0;
}

// A name inside the symbol directory: relative, "/" (or "\\") separated,
// without empty, "." or ".." components.
bool SafeRelativeName(std::string* name) {
  for (char& c : *name)
    if (c == '\\') c = '/';
  if (name->empty() || (*name)[0] == '/') return false;
  size_t start = 0;
  // The bound includes size() so that a trailing separator is seen: "a/" gives the part "a", then
  // an empty part at start 2, and is refused. "a/../b" fails at its second part.
  while (start <= name->size()) {
    size_t end = name->find('/', start);
    if (end == std::string::npos) end = name->size();
    const std::string part = name->substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string SymbolDirectory() {
  char directory[AP_RESOURCE_PATH_SIZE];
  // An empty string stands for failure, so callers test for it before they build a path.
  if (AP_ResolveResourcePath(nullptr, AP_RESOURCE_SYMBOL, directory, sizeof directory) != 0)
    return std::string();
  return directory;
}

// The symbol directory's file of that name, when it is readable.
bool ResolveName(const char* name, std::string* path) {
  // Separators are changed in this copy only; the caller's name keeps its backslashes.
  std::string relative = name ? name : "";
  if (!SafeRelativeName(&relative)) return false;
  const std::string directory = SymbolDirectory();
  if (directory.empty()) return false;
  std::string candidate = directory;
  if (candidate.back() != '/') candidate += '/';
  candidate += relative;
  if (access(candidate.c_str(), R_OK) != 0) return false;
  *path = candidate;
  return true;
}

// Marks a key for the lifetime of the object, so that every return of the load, early or late,
// takes the key out again. A key left behind would make later requests for that library fail.
struct LoadMark {
  std::string key;
  explicit LoadMark(std::string k) : key(std::move(k)) { Loading().insert(key); }
  ~LoadMark() { Loading().erase(key); }
};

// Fetched and unpacked copies are removed however the load ends.
struct LocalCopies {
  std::string fetched, unpacked;
  ~LocalCopies() {
    if (!unpacked.empty()) AP_RemoveUnzippedFile(unpacked.c_str());
    if (!fetched.empty()) std::remove(fetched.c_str());
  }
};

}  // namespace

// The bare file name is written first and stands as the result whenever a later step gives 0, for
// instance when realpath finds no such file. Only a file inside the symbol directory replaces it
// with the relative path.
int AP_MakeSymbolName(const char* path, char* name, size_t size) {
  if (!path || !*path || !name || size == 0) return 0;
  std::string given = path;
  for (char& c : given)
    if (c == '\\') c = '/';
  const size_t slash = given.find_last_of('/');
  const std::string base = slash == std::string::npos ? given : given.substr(slash + 1);
  std::snprintf(name, size, "%s", base.c_str());
  const std::string directory = SymbolDirectory();
  char real[PATH_MAX], realDirectory[PATH_MAX];
  if (directory.empty() || !realpath(given.c_str(), real) ||
      !realpath(directory.c_str(), realDirectory))
    return 0;
  std::string prefix = realDirectory;
  // The closing slash keeps a sibling with the same beginning out: with the directory /lib/sym,
  // /lib/symbols/b.cgm does not match, while /lib/sym/a/b.cgm gives "a/b.cgm".
  if (prefix.back() != '/') prefix += '/';
  const std::string full = real;
  if (full.size() <= prefix.size() || full.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::string relative = full.substr(prefix.size());
  if (relative.size() >= size) return 0;
  std::snprintf(name, size, "%s", relative.c_str());
  return 1;
}

// The path is both input and output: a given name overwrites it, even if the load fails
// afterwards, and without a name its text is what gets loaded.
int AP_LoadSymbolLibrary(char* path, size_t size, const char* name, OB_Sheet** sheet) {
  if (sheet) *sheet = nullptr;
  OB_Window* main = AP_GetMainWindow();
  if (!main || !path || size == 0) return 0;
  // The path and the name.
  std::string libraryPath, libraryName;
  if (name && *name) {
    if (!ResolveName(name, &libraryPath) || libraryPath.size() >= size) return 0;
    std::snprintf(path, size, "%s", libraryPath.c_str());
    libraryName = name;
  } else if (*path) {
    libraryPath = path;
    char made[AP_RESOURCE_PATH_SIZE];
    AP_MakeSymbolName(path, made, sizeof made);
    libraryName = made;
  } else {
    return 0;
  }
  // Already attached.
  OB_Sheet* found = nullptr;
  if (OB_FindLibrarySheet(main, libraryPath.c_str(), libraryName.c_str(), &found) == 0 && found) {
    if (sheet) *sheet = found;
    return 1;
  }
  // A library that is still loading further up (it names itself, or a
  // cycle of libraries leads back to it) stays unresolved here.
  const std::string key = libraryPath + '\n' + libraryName;
  if (Loading().count(key)) return 0;
  LoadMark mark(key);

  // A local file: fetched when a URL, its first entry when a zip package.
  LocalCopies copies;
  // From here on local is the file to read, while libraryPath stays the identity under which the
  // sheet is attached and found again.
  std::string local = libraryPath;
  if (IsUrl(libraryPath)) {
    char fetched[AP_RESOURCE_PATH_SIZE];
    if (AP_ResolveFileOrUrl(libraryPath.c_str(), fetched, sizeof fetched) != 0) return 0;
    copies.fetched = local = fetched;
  }
  int origin = 0;
  AP_ZipHandle zip = nullptr;
  const int package = AP_OpenZip(local.c_str(), &zip);
  if (package == AP_ZIP_NO_LIBRARY) return 0;
  if (package == AP_ZIP_OPENED) {
    int error = 0;
    char* unpacked = AP_UnzipPackage(zip, &error);
    if (!unpacked) return 0;
    // Recorded before the error test, so that a copy unpacked with an error is removed too. Any
    // other result of AP_OpenZip than the two tested leaves local as a plain file.
    copies.unpacked = unpacked;
    std::free(unpacked);
    if (error != 0) return 0;
    local = copies.unpacked;
    origin = AP_ORIGIN_ZIP;
  }

  // The library sheet, whatever profile is open.
  const char* openProfile = AP_GetProfileId();
  // A copy is kept because the profile is cleared before the load and must be put back afterwards,
  // whether or not the file opened.
  char* savedProfile = openProfile ? strdup(openProfile) : nullptr;
  AP_SetProfileId(nullptr);
  int type = OB_SHEET_LIBRARY;
  OB_Sheet* made = nullptr;
  AP_OpenCgmRequest request{};
  request.window = main;
  request.path = local.data();
  request.sheetName = libraryName.c_str();
  request.sheetType = &type;
  request.redlineOption = 1;
  request.readOnly = 1;
  request.scale = 1.0f;
  request.outSheet = &made;
  const int opened = AP_OpenCgmSheet(&request);
  AP_SetProfileId(savedProfile);
  if (!opened || !made) return 0;

  // Attached under path and name.
  if (OB_AttachLibrarySheet(main, made, libraryPath.c_str(), libraryName.c_str()) != 0) return 0;
  if (AP_SheetData* data = AP_GetSheetData(made)) data->origin = origin;
  if (sheet) *sheet = made;
  return 1;
}

int AP_LoadLibraryByName(const char* name, OB_Sheet** sheet) {
  char path[AP_RESOURCE_PATH_SIZE] = "";
  return AP_LoadSymbolLibrary(path, sizeof path, name, sheet);
}

int AP_QuerySymbolNames(const char* path, int all, char** text, int* count) {
  if (text) *text = nullptr;
  if (count) *count = 0;
  if (!path || !text || !count) return 0;
  char** names = nullptr;
  int n = 0;
  if (OB_ReadCgmSymbolNames(path, &names, &n) != 0) return 0;
  OB_Window* main = AP_GetMainWindow();
  std::string joined;
  int kept = 0;
  for (int i = 0; i < n && names; ++i) {
    if (!names[i]) continue;
    if (!all) {
      // A name counts as resolved when a loaded library has it or the symbol directory holds a
      // readable file for it; such names are left out.
      OB_Sheet* loaded = nullptr;
      std::string found;
      if ((main && OB_FindLibrarySheet(main, nullptr, names[i], &loaded) == 0 && loaded) ||
          ResolveName(names[i], &found))
        continue;
    }
    // The separator goes before each kept name but the first: of A, B and C with B resolved, the
    // text is A, separator, C.
    if (kept++) joined += AP_GetQuerySeparator();
    joined += names[i];
  }
  ZXK_FreeStringArray(names);
  *count = kept;
  if (kept == 0) return 0;
  *text = strdup(joined.c_str());
  return *text != nullptr;
}

// Reads the library name from the group property, loads that library and writes the instance back
// with it as symbol. Each failure before the write leaves the instance as it was.
int AP_RebindSymbolInstance(OB_Object* instance) {
  if (!instance || instance->kind != OB_KIND_SYMBOL_INSTANCE) return 0;
  HV_SymbolInstanceObject* record = &instance->record.instance;
  if (!record->group || !record->display.display2 || !record->display.propertyName) return 0;
  OB_PropertyText request{record->group, record->display.propertyName, nullptr};
  if (!OB_GetGroupPropertyText(&request) || !request.text) return 0;
  OB_Sheet* library = nullptr;
  const int loaded = AP_LoadLibraryByName(request.text, &library);
  // Freed before the result is tested, so that a failed load releases the text as well.
  std::free(request.text);
  if (!loaded || !library) return 0;
  HV_SymbolInstanceObject* copy = nullptr;
  if (OB_GetSymbolInstance(instance, &copy) != 0 || !copy) return 0;
  copy->symbol = library;
  const int put = OB_PutSymbolInstance(instance, copy) == 0;
  OB_FreeSymbolInstanceGeometry(copy, OB_INSTANCE_ALL, 1);
  return put ? 1 : 0;
}
