// The start-up preference drawing and the profile sheet. Both names are
// looked up only inside their resource directory: a name that is not a plain
// file name (a separator, "." or "..") is not resolved, so neither a login
// name nor a profile name can reach a file elsewhere.
#include "app/ob_profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_resource.h"
#include "foundation/ut_error.h"
#include "foundation/ut_file.h"
#include "loader/ob_load.h"
#include "model/ob_app.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// Longest file name resolved in a resource directory.
constexpr size_t kMaxResourceName = 255;

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxResourceName && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

// Resolves a plain file name of a resource kind; empty when not found or
// when the name is not a plain file name (said on the error stream, in the
// name of `caller`).
std::string Resolve(const std::string& name, int kind, const char* caller) {
  if (!IsPlainFileName(name)) {
    UT_Diagnostic("[%s] ***Not a file name of its resource directory, not read***\n", caller);
    return std::string();
  }
  char path[AP_RESOURCE_PATH_SIZE + UT_MAX_PATH];
  if (AP_ResolveResourcePath(name.c_str(), kind, path, sizeof path) != 0) return std::string();
  return path;
}

void ClearDefaultSheet(OB_Sheet* sheet) {
  void** objects = nullptr;
  int count = 0;
  if (OB_ListObjects(sheet, &objects, &count) != 0) return;
  for (int i = 0; i < count; ++i) OB_DeleteObject(objects[i]);
  std::free(objects);
}

// A new sheet loaded from a readable path, named when a name is given; null
// when the path is not readable. `failed` tells that no sheet could be made.
OB_Sheet* LoadSheet(const std::string& path, const std::string* name, bool* failed) {
  if (!UT_CheckPath(path.c_str(), UT_CHECK_READABLE)) return nullptr;
  OB_SheetProperties props{};
  props.scale = 1.0f;
  OB_Sheet* sheet = OB_NewSheet(&props);
  if (!sheet) {
    *failed = true;
    return nullptr;
  }
  // A profile drawing that does not load whole still gives what it holds.
  OB_LoadCgmIntoSheet(path.c_str(), sheet, nullptr, nullptr);
  if (name) {
    OB_SetSheetName(sheet, name->c_str());
  }
  return sheet;
}

// Calls `visit` with every listed sheet of every window until it fails.
template <typename Visit>
int ForEachListedSheet(Visit visit) {
  OB_Application* app = OB_GetApplication();
  if (!app) return 0;
  for (OB_ListLink* l = app->windows.head; l; l = l->next) {
    OB_Sheet** sheets = nullptr;
    int count = 0;
    if (OB_ListWindowSheets(OB_ListRecord<OB_Window>(l), &sheets, &count) != 0) continue;
    int failed = 0;
    for (int i = 0; i < count && !failed; ++i) failed = visit(sheets[i]);
    std::free(sheets);
    if (failed) return 1;
  }
  return 0;
}

}  // namespace

int OB_LoadStartupFile(void) {
  OB_Sheet* defaults = OB_GetDefaultSheet();
  if (!defaults) return 0;
  char* user = UT_GetUserName();
  std::string path = user ? Resolve(std::string(user) + "startup.cgm", AP_RESOURCE_PREFERENCE,
                                    "OB_LoadStartupFile")
                          : std::string();
  std::free(user);
  if (path.empty()) path = Resolve("startup.cgm", AP_RESOURCE_AUTHOR, "OB_LoadStartupFile");
  if (path.empty()) return 0;
  ClearDefaultSheet(defaults);
  OB_LoadCgmIntoSheet(path.c_str(), defaults, nullptr, nullptr);
  OB_SetSheetModified(defaults, 0);
  return 0;
}

int OB_LoadProfileFiles(const char* path, const char* sheetName, const char* suffix,
                        OB_Sheet** out) {
  if (out) *out = nullptr;
  if (!path || !out) return 1;
  const std::string base = path;
  const std::string extensionPath = base + (suffix ? suffix : "");
  if (extensionPath.size() > OB_PROFILE_PATH_MAX) return 0;
  const std::string name = sheetName ? sheetName : "";
  bool failed = false;
  OB_Sheet* sheet = LoadSheet(base, sheetName ? &name : nullptr, &failed);
  if (!sheet) return failed ? 0 : 1;
  *out = sheet;
  if (!suffix || !*suffix) return 1;
  const std::string extensionName = name + " extension";
  OB_Sheet* extension = LoadSheet(extensionPath, sheetName ? &extensionName : nullptr, &failed);
  OB_SetExtensionSheet(sheet, extension);
  return failed ? 0 : 1;
}

int OB_SetProfileSheet(const OB_ProfileRequest* request) {
  OB_Application* app = OB_GetApplication();
  if (!app || !request) return 1;
  // A profile sheet already there would be lost: it goes first.
  if (app->profileSheet) OB_UnloadProfileSheet();
  const std::string path =
      request->fileName ? Resolve(request->fileName, AP_RESOURCE_PROFILE, "OB_SetProfileSheet")
                        : std::string();
  if (path.empty()) return 1;
  OB_Sheet* sheet = nullptr;
  OB_LoadProfileFiles(path.c_str(), "default profile sheet", request->suffix, &sheet);
  app->profileSheet = sheet;
  return sheet ? 0 : 1;
}

int OB_LoadProfileSheet(const char* fileName, const char* suffix) {
  OB_UnloadProfileSheet();
  if (!fileName) return 1;
  OB_ProfileRequest request{fileName, suffix};
  if (OB_SetProfileSheet(&request) != 0) return 1;
  OB_Sheet* profile = OB_GetApplication()->profileSheet;
  return ForEachListedSheet([profile](OB_Sheet* s) { return OB_SetExtensionSheet(s, profile); });
}

int OB_UnloadProfileSheet(void) {
  OB_Application* app = OB_GetApplication();
  if (!app || !app->profileSheet) return 0;
  OB_Sheet* profile = app->profileSheet;
  OB_Sheet* extension = nullptr;
  if (OB_GetExtensionSheet(profile, &extension) != 0) return 1;
  // No listed sheet may keep pointing at the sheets about to go.
  ForEachListedSheet([profile](OB_Sheet* s) {
    if (OB_SheetMoreOf(s)->extensionSheet == profile) OB_SetExtensionSheet(s, nullptr);
    return 0;
  });
  OB_DestroySheet(extension);
  OB_DestroySheet(profile);
  app->profileSheet = nullptr;
  return 0;
}
