/*
 * Manages the redline (mark-up) sheets of a window, which are stored beside a drawing as files
 * with a three-digit extension. For a local drawing, existing files are listed and offered, then
 * the window is made editable or left for viewing only by directory access or a lock file. For a
 * drawing on a server, the list and files are fetched first and loaded from temporary copies. The
 * window's naming state carries the next free number from a listing to the creation of a new
 * sheet, so a listing must come first. The rest releases the lock, asks about unsaved mark-up and
 * builds object tags.
 */
#include "app/rl_files.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_dialogs.h"
#include "app/ap_netstore.h"
#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "app/rl_lock.h"
#include "foundation/ut_error.h"
#include "foundation/ut_file.h"
#include "foundation/ut_pool.h"
#include "foundation/ut_string.h"
#include "foundation/ut_time.h"
#include "foundation/wsys.h"
#include "loader/ob_load.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/inet/inet_address.h"
#include "platform/inet/inet_api.h"
#include "redline/net_store.h"

namespace {

constexpr int kWarning = 2;
// The answer from AP_AskQuestion that counts as yes; AP_AskSaveRedlines also returns it when it
// decides without asking.
constexpr int kYes = 3;
constexpr const char* kViewOnly = "File Open For Viewing Only";

// Null data counts as not redlining, so callers can pass the result of AP_GetWindowData straight
// in.
bool RedlineMode(const AP_WindowData* data) {
  return data && (data->WindowMode == AP_MODE_RUNTIME_REDLINE ||
                  data->WindowMode == AP_MODE_AUTHOR_REDLINE);
}

// Takes over a heap string and frees it once copied; null becomes an empty string, which callers
// test for to supply their fallback.
std::string Own(char* text) {
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

// The plug-in hosts refuse silently; the others say why.
void ViewOnly(OB_Window* window, const std::string& text) {
  const int host = AP_GetHostType();
  if (host == AP_HOST_PLUGIN || host == AP_HOST_ACTIVEX) return;
  AP_ShowMessage(window, text.c_str(), kViewOnly, kWarning);
}

// Text beyond 2047 characters is cut. Formats with fewer than three places simply ignore the
// remaining arguments.
std::string Printf(const char* format, const char* a, const char* b = "", const char* c = "") {
  char buffer[2048];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

// The directory keeps its separator so that directory plus file name gives a usable path with
// nothing added between them.
struct PathParts {
  std::string directory;  // with its separator, or ""
  std::string base;
  bool ok = false;
};

PathParts Split(const char* path) {
  PathParts parts;
  char* directory = nullptr;
  char* base = nullptr;
  // A missing directory is fine and becomes empty, but without a base the split fails. Both blocks
  // are freed on either outcome.
  if (path && UT_SplitPath(path, &directory, &base, nullptr) && base) {
    parts.directory = directory ? directory : "";
    parts.base = base;
    parts.ok = true;
  }
  std::free(directory);
  std::free(base);
  return parts;
}

std::string Numbered(int number) {
  char digits[16];
  // Pads with spaces to width three and then turns the spaces into zeros: 7 becomes "007" and 42
  // becomes "042".
  std::snprintf(digits, sizeof digits, "%3d", number);
  for (char* p = digits; *p; ++p)
    if (*p == ' ') *p = '0';
  return digits;
}

bool ListDirectory(const std::string& directory, UT_DirListing* listing) {
  // An empty directory means the drawing was named without one, so the current directory is
  // listed.
  const char* dir = directory.empty() ? "." : directory.c_str();
  WSYS_HookTable* hooks = WSYS_GetHookTable();
  // An installed listing hook takes the place of the normal directory read.
  if (hooks && hooks->ListDirectory) return WSYS_ListDirectory(dir, listing) != 0;
  return UT_ListDirectory(dir, listing) != 0;
}

// Takes the lock of a mode-6 window; false with the reason shown.
bool TakeLock(OB_Window* window, AP_WindowData* data, const char* path) {
  RedlineLockInfo* info = nullptr;
  // A zero result means a lock file that cannot be understood, and the window is refused. A
  // nonzero result with no info means there is no lock, and the code goes on to create one.
  const int read = AP_ReadLockFile(path, &info);
  if (!read) {
    ViewOnly(window, Printf("An invalid lock file currently exists for \n%s which is therefore "
                            "open for viewing only.",
                            path));
    return false;
  }
  if (info) {
    // The window's own lock stays its own; a stale one is taken over below.
    const bool ours = AP_IsOwnLock(info) && std::strcmp(data->LockPath, info->lockPath) == 0;
    const bool stale = AP_IsStaleLock(info);
    if (ours) {
      AP_FreeLockInfo(&info);
      return true;
    }
    if (!stale) {
      ViewOnly(window, Printf("This file is currently locked for redlining by\n%s since %s at "
                              "%s\n and is therefore open for viewing only.",
                              info->user, info->date, info->time));
      AP_FreeLockInfo(&info);
      return false;
    }
    // Only a stale lock reaches this point. Its record is released here and AP_CreateLockFile
    // below is left to take the lock over.
    AP_FreeLockInfo(&info);
  }
  if (AP_CreateLockFile(window, path)) return true;
  // Someone may have been quicker: say who holds it when we can tell.
  if (AP_ReadLockFile(path, &info) && info) {
    ViewOnly(window, Printf("This file is currently locked for redlining by\n%s since %s at "
                            "%s\n and is therefore open for viewing only.",
                            info->user, info->date, info->time));
    AP_FreeLockInfo(&info);
    return false;
  }
  ViewOnly(window, Printf("Error occurred trying to create the lock file for\n%s.\nCheck the "
                          "directory write permission.\nFile is therefore open for viewing only.",
                          path));
  return false;
}

// A redline sheet's properties: visible, writable, native colour, scale 1.
OB_SheetProperties RedlineProperties(char* name, const char* file) {
  // The result borrows its pointers: name and file must stay alive until OB_AddSheet has returned.
  // Fields not set here are zero.
  OB_SheetProperties p{};
  p.type = OB_SHEET_REDLINE;
  p.name = name;
  p.fileName = const_cast<char*>(file);
  p.colorName = const_cast<char*>("native");
  p.visibility = 1;
  p.overlay = 1;
  p.scale = 1.0f;
  return p;
}

// Fetched files of the server redlines: slot i of the array gets the local
// path of listed file i.
struct FetchSlot {
  // Points at the caller's list, which must already have its full size, because the callback
  // writes to an existing element and never adds one.
  std::vector<std::string>* paths;
  size_t index;
};

int StoreFetchedPath(const char* localPath, void* userData) {
  auto* slot = static_cast<FetchSlot*>(userData);
  // Returning 0 leaves the slot empty, and an empty slot later means that this file was not
  // fetched.
  if (!slot || !localPath || !*localPath) return 0;
  (*slot->paths)[slot->index] = localPath;
  return 1;
}

// The next number of a drawing on a server follows the listed files' names
// as a folder listing would.
void NumberFromListedNames(OB_Window* window, const char* url, char** names, int count) {
  UT_NamingState* naming = AP_GetRedlineNaming(window);
  const PathParts parts = Split(url);
  if (!naming || !parts.ok) return;
  std::vector<UT_DirEntry> entries(static_cast<size_t>(count));
  // The entries built below point into these strings, so both vectors get their full size first
  // and must outlive the call to AP_FindNumberedFiles.
  std::vector<std::string> leaves(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string name = names[i] ? names[i] : "";
    const size_t slash = name.find_last_of('/');
    // Listed names may carry a path, and only the last part is compared with the base:
    // "jobs/plan.004" becomes "plan.004".
    leaves[i] = slash == std::string::npos ? name : name.substr(slash + 1);
    entries[i].name = leaves[i].data();
    entries[i].next = i + 1 < count ? &entries[i + 1] : nullptr;
  }
  UT_DirListing listing{count ? entries.data() : nullptr, nullptr, count};
  char** found = nullptr;
  int matched = 0, next = 1;
  if (AP_FindNumberedFiles(parts.base.c_str(), &listing, &matched, &found, &next)) {
    // Only the number is wanted here, so the matched names are freed at once. If the search fails,
    // the naming state keeps its old number.
    AP_FreeRedlineFileList(found, matched);
    naming->nextNumber = next;
  }
}

}  // namespace

int AP_IsRedlineEditable(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  // An open magnifier blocks editing for the moment without clearing the window's flag, so editing
  // returns when it closes.
  return data && data->RedlineEditable && !AP_IsMagnifierOpen() ? 1 : 0;
}

// The return value is 1 even when the load is refused, so a caller must look at the refused flag
// as well. A caller that passes null for it skips the check for unsaved mark-up altogether.
int AP_CanLoadIntoWindow(OB_Window* window, const char* path, int* refused) {
  (void)path;
  if (refused) *refused = 0;
  AP_WindowData* data = AP_GetWindowData(window);
  if (!window || !data) return 0;
  // A window whose mark-up is not saved yet takes no other drawing; the
  // user is told why nothing opened.
  if (refused && RedlineMode(data) && AP_HoldsModifiedRedline(window)) {
    *refused = 1;
    AP_ShowMessage(window,
                   "The redline sheet holds mark-up that is not saved.\n"
                   "Save or close the redlines before opening another drawing.",
                   "Open File", kWarning);
  }
  return 1;
}

// Hands out the window's naming state, which the window data owns. Only author redline mode
// creates one on demand; in runtime redline mode the result is null until someone else has
// supplied it.
UT_NamingState* AP_GetRedlineNaming(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (!data || !RedlineMode(data)) return nullptr;
  if (!data->RedlineNaming && data->WindowMode == AP_MODE_AUTHOR_REDLINE) {
    UT_NamingState* naming = nullptr;
    if (UT_NewNamingState(1, &naming)) data->RedlineNaming = naming;
  }
  return static_cast<UT_NamingState*>(data->RedlineNaming);
}

int AP_IsThreeDigitExtension(const char* extension) {
  if (!extension) return 0;
  // A shorter text stops at its terminating zero, which is not a digit, so nothing past the end is
  // read. "001" passes, while "01" and "0012" do not.
  for (int i = 0; i < 3; ++i)
    if (extension[i] < '0' || extension[i] > '9') return 0;
  return extension[3] == '\0' ? 1 : 0;
}

int AP_FindNumberedFiles(const char* base, const UT_DirListing* listing, int* count, char*** names,
                         int* next) {
  // The outputs get their empty values first and are replaced only at the very end, so a failure
  // part way leaves no half-built list with the caller.
  if (count) *count = 0;
  if (names) *names = nullptr;
  if (next) *next = 1;
  if (!base || !listing || !count || !names || !next) return 0;
  const size_t length = std::strlen(base);
  std::vector<char*> found;
  int highest = 0;
  for (const UT_DirEntry* e = listing->first; e; e = e->next) {
    const char* name = e->name;
    // The name must be exactly the base, a dot and three more characters. The length is tested
    // first, so the index after it stays inside the name.
    if (!name || std::strlen(name) != length + 4 || name[length] != '.') continue;
    // The base is compared without regard to case, so PLAN.002 counts as a redline file of plan.
    if (strncasecmp(name, base, length) != 0 || !AP_IsThreeDigitExtension(name + length + 1))
      continue;
    highest = std::max(highest, std::atoi(name + length + 1));
    char* copy = UT_StrDup(name);
    // Running out of memory abandons the whole search: a partial list would hide existing files
    // from the user.
    if (!copy) {
      for (char* f : found) std::free(f);
      return 0;
    }
    found.push_back(copy);
  }
  // One spare element keeps the array non-null when nothing matched and leaves a null after the
  // last name.
  char** out = static_cast<char**>(std::calloc(found.size() + 1, sizeof(char*)));
  if (!out) {
    for (char* f : found) std::free(f);
    return 0;
  }
  std::copy(found.begin(), found.end(), out);
  // The next number follows the highest, and gaps are not filled: with plan.002 and plan.007 it is
  // 8. With no match it is 1. After 999 it is 0, which tells AP_SetupRedlining and
  // AP_MakeRedlineFileName that no number is left.
  int number = std::max(1, highest);
  if (!found.empty()) number = number == 999 ? 0 : number + 1;
  *names = out;
  *count = static_cast<int>(found.size());
  *next = number;
  return 1;
}

// Frees the names and then the array, so it fits lists from AP_FindNumberedFiles and
// AP_ScanRedlineFolder. Null elements are fine.
void AP_FreeRedlineFileList(char** paths, int count) {
  if (!paths) return;
  for (int i = 0; i < count; ++i) std::free(paths[i]);
  std::free(paths);
}

int AP_ScanRedlineFolder(const char* path, int* count, char*** paths, int* next) {
  if (count) *count = 0;
  if (paths) *paths = nullptr;
  if (next) *next = 1;
  if (!path || !count || !paths || !next) return 0;
  const PathParts parts = Split(path);
  if (!parts.ok) return 0;
  UT_DirListing listing{};
  // A folder that cannot be listed is reported as success with no files and next number 1, so the
  // caller carries on as if there were no redlines yet.
  if (!ListDirectory(parts.directory, &listing)) {
    UT_FreeDirectoryListing(&listing);
    return 1;
  }
  char** names = nullptr;
  int found = 0;
  const int ok = AP_FindNumberedFiles(parts.base.c_str(), &listing, &found, &names, next);
  UT_FreeDirectoryListing(&listing);
  if (!ok) return 0;
  // Sorted while the names are still bare. The extension is always three digits, so for equally
  // spelled bases text order is also number order.
  std::sort(names, names + found,
            [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
  for (int i = 0; i < found; ++i) {
    // A copy that fails leaves a null element in the list; AP_OpenRedlineFiles passes over those.
    char* full = UT_StrDup((parts.directory + names[i]).c_str());
    std::free(names[i]);
    names[i] = full;
  }
  *paths = names;
  *count = found;
  return 1;
}

// Besides returning the files, this stores the next free number in the window's naming state,
// where AP_MakeRedlineFileName picks it up. If the scan fails, the earlier number remains.
int AP_ListRedlineFiles(OB_Window* window, const char* path, int* count, char*** paths) {
  if (count) *count = 0;
  if (paths) *paths = nullptr;
  UT_NamingState* naming = AP_GetRedlineNaming(window);
  if (!naming) return 0;
  int next = 1;
  if (!AP_ScanRedlineFolder(path, count, paths, &next)) return 0;
  naming->nextNumber = next;
  return 1;
}

int AP_MakeRedlineFileName(const UT_NamingState* naming, const char* path, char** file,
                           char** sheetName) {
  if (file) *file = nullptr;
  if (sheetName) *sheetName = nullptr;
  // Refuses numbers outside 1 to 999, including the 0 that stands for "no number left".
  if (!naming || !file || !sheetName || naming->nextNumber < 1 || naming->nextNumber > 999)
    return 0;
  const PathParts parts = Split(path);
  if (!parts.ok) return 0;
  // With directory "jobs/", base "plan" and number 12, the file is "jobs/plan.012" and the sheet
  // name is "plan.012".
  const std::string digits = Numbered(naming->nextNumber);
  *file = UT_StrDup((parts.directory + parts.base + "." + digits).c_str());
  *sheetName = UT_StrDup((parts.base + "." + digits).c_str());
  // The caller gets both strings or neither. If one copy fails, the other is freed, and freeing
  // null does nothing.
  if (*file && *sheetName) return 1;
  std::free(*file);
  std::free(*sheetName);
  *file = *sheetName = nullptr;
  return 0;
}

// Makes an empty sheet named after the next number; nothing here writes its file. The number is
// not advanced, so it must come from a current listing. The path may also be a server address, as
// AP_OpenServerRedlines passes.
int AP_CreateRedlineSheet(OB_Window* window, const char* path) {
  UT_NamingState* naming = AP_GetRedlineNaming(window);
  if (!naming) return 0;
  char* file = nullptr;
  char* sheetName = nullptr;
  if (!AP_MakeRedlineFileName(naming, path, &file, &sheetName)) return 0;
  // AP_MakeUniqueName changes the name in place, so it needs a buffer with room to spare rather
  // than the exact-size copy.
  char name[AP_PATH_TEXT];
  std::snprintf(name, sizeof name, "%s", sheetName);
  std::free(sheetName);
  AP_MakeUniqueName(window, name, sizeof name, nullptr);
  std::string creator = Own(UT_GetUserName());
  if (creator.empty()) creator = "(NONE)";
  std::string date = Own(UT_GetDateShort());
  OB_SheetProperties p = RedlineProperties(name, file);
  // The properties point into these local strings, which stay alive until OB_AddSheet returns.
  p.creator = creator.data();
  p.date = date.data();
  OB_Sheet* sheet = nullptr;
  const int added = OB_AddSheet(window, nullptr, &p, &sheet);
  std::free(file);
  if (added != 0 || !sheet) return 0;
  AP_CreateSheetData(sheet);
  // New sheets get depth 2000 and those opened from files 1000. The depth must be set before
  // AP_PlaceSheetByDepth uses it.
  AP_SetSheetDepth(sheet, 2000.0f);
  // This mark is what AP_IsNewRedlineSheet later reads to tell a sheet made here from one loaded
  // from a file.
  if (AP_SheetData* data = AP_GetSheetData(sheet)) data->newRedline = 1;
  AP_PlaceSheetByDepth(sheet);
  // Setting the sheet up is not an edit by the user. Without this an untouched sheet could count
  // as unsaved mark-up in AP_HoldsModifiedRedline.
  OB_SetSheetModified(sheet, 0);
  OB_SetTargetSheet(sheet);
  AP_UpdateMenus(window);
  return 1;
}

int AP_IsNewRedlineSheet(OB_Sheet* sheet) {
  int type = -1;
  // The type is checked before the sheet data, so a sheet of another kind is never reported as new
  // whatever its data holds.
  if (!sheet || OB_GetSheetType(sheet, &type) != 0 || type != OB_SHEET_REDLINE) return 0;
  AP_SheetData* data = AP_GetSheetData(sheet);
  return data && data->newRedline ? 1 : 0;
}

// A file that fails does not stop the others. The result is 1 for any window, opened tells whether
// at least one sheet was loaded, and a single message after the loop covers all failures.
int AP_OpenRedlineFiles(OB_Window* window, char** paths, int count, int* opened) {
  if (opened) *opened = 0;
  if (!window) return 0;
  AP_ShowBusyCursor(window);
  bool failed = false;
  for (int i = 0; i < count; ++i) {
    const char* path = paths ? paths[i] : nullptr;
    if (!path) continue;
    int kind = 0;
    char picture[AP_PATH_TEXT] = "";
    // The kind is read from the file before any sheet is made, so a file of another kind adds
    // nothing to the window.
    if (OB_InquireCgmSheetType(path, &kind, picture, sizeof picture) != 0) {
      failed = true;
      continue;
    }
    // A file that is not a redline is passed over quietly; it does not count as a failure.
    if (kind != OB_SHEET_REDLINE) continue;
    char leaf[AP_PATH_TEXT] = "";
    UT_GetFileName(path, leaf, sizeof leaf);
    // The sheet name may be altered to be unique in the window, while the properties keep the real
    // path as the file name.
    AP_MakeUniqueName(window, leaf, sizeof leaf, nullptr);
    OB_SheetProperties p = RedlineProperties(leaf, path);
    OB_Sheet* sheet = nullptr;
    if (OB_AddSheet(window, nullptr, &p, &sheet) != 0 || !sheet) {
      failed = true;
      continue;
    }
    if (OB_LoadCgmIntoSheet(path, sheet, nullptr, nullptr) != 0) {
      // The sheet already belongs to the window at this point, so a failed load has to remove it
      // again.
      OB_DestroySheet(sheet);
      failed = true;
      continue;
    }
    // Loading can change the properties of the sheet, so the type is checked again on the sheet
    // itself and anything but a redline is removed.
    int type = -1;
    OB_GetSheetType(sheet, &type);
    if (type != OB_SHEET_REDLINE) {
      OB_DestroySheet(sheet);
      continue;
    }
    AP_CreateSheetData(sheet);
    AP_SetSheetDepth(sheet, 1000.0f);
    AP_PlaceSheetByDepth(sheet);
    // Loading and placing are not user edits, so the sheet starts out unmodified.
    OB_SetSheetModified(sheet, 0);
    if (opened) *opened = 1;
  }
  if (failed)
    AP_ShowMessage(window, "Unable to open one or more redline sheets.", "Open Associated Redlines",
                   kWarning);
  AP_UpdateMenus(window);
  AP_RestoreCursor(window);
  return 1;
}

int AP_OfferRedlineFiles(OB_Window* window, char** paths, int count, int option, int* opened) {
  if (opened) *opened = 0;
  // Option 0 asks first, 1 opens without asking, and any other value leaves the files alone.
  // Declining also returns 1, so opened is the only sign that sheets were added.
  if (option == 0) {
    if (AP_AskQuestion(window, "Do you want to open associated redline sheets?",
                       "Open Redline Sheets", 0) != kYes)
      return 1;
  } else if (option != 1) {
    return 1;
  }
  return AP_OpenRedlineFiles(window, paths, count, opened);
}

void AP_SetupRedlining(OB_Window* window, const char* path, int option, int count, char** paths,
                       int zoom, int openSheet) {
  AP_WindowData* data = AP_GetWindowData(window);
  // A window without naming state can hold no new redline sheet, so there
  // is nothing to set up (the plug-in gives its windows one, mode 6 gets
  // one on first use).
  if (!RedlineMode(data) || !path || !AP_GetRedlineNaming(window)) return;
  // Option 2 leaves the existing files alone; the checks below still hold.
  if (option != 2 && count > 0) {
    // Option 0 shows the whole drawing before the question and fits the view again only if sheets
    // were opened. Option 1 fits it once, after opening.
    if (option == 0 && zoom) AP_ZoomToFit(window, 0);
    int opened = 0;
    AP_OfferRedlineFiles(window, paths, count, option, &opened);
    if ((opened || option != 0) && zoom) AP_ZoomToFit(window, 0);
  }
  // The number is read afresh: files may have come since the caller listed.
  bool refused = false;
  UT_NamingState* naming = AP_GetRedlineNaming(window);
  int found = 0;
  char** names = nullptr;
  // Called only to refresh the next number; the names are freed straight away.
  if (AP_ListRedlineFiles(window, path, &found, &names)) AP_FreeRedlineFileList(names, found);
  if (naming->nextNumber == 0) {
    ViewOnly(window, Printf("A file with the maximum allowed redline extension already exists "
                            "for \n%s which is therefore open for viewing only.",
                            path));
    // This is settled before the lock is tried, so a window that cannot get a new number never
    // takes a lock it has no use for.
    refused = true;
  } else if (data->WindowMode == AP_MODE_RUNTIME_REDLINE) {
    const PathParts parts = Split(path);
    const std::string directory = parts.directory.empty() ? "." : parts.directory;
    // Runtime redline mode depends only on write access to the drawing's directory; no lock file
    // is involved. An empty directory was turned into "." above so there is something to test.
    if (UT_CheckPath(directory.c_str(), UT_CHECK_WRITABLE) == 0) {
      refused = true;
      ViewOnly(window, Printf("You do not have write access for the directory %s.\n%s is "
                              "therefore open for viewing only.",
                              directory.c_str(), path));
    } else {
      data->RedlineEditable = 1;
    }
  } else if (TakeLock(window, data, path)) {
    // Author redline mode depends on the lock alone. TakeLock has already shown the reason when it
    // fails.
    data->RedlineEditable = 1;
  } else {
    refused = true;
  }
  // Clears a flag that may remain from a drawing opened earlier in the same window.
  if (refused) data->RedlineEditable = 0;
  if (openSheet && AP_CreateRedlineSheet(window, path) && !refused) data->RedlineEditable = 1;
  AP_UpdateMenus(window);
}

int AP_OpenServerRedlines(const NetRequest* request, int option, int openSheet) {
  OB_Window* window = nullptr;
  AP_WindowData* data = nullptr;
  AP_GetTargetWindow(&window, &data);
  if (!request || !request->url || !window || !data) return 0;
  NetStore* store = AP_GetRemoteStore();
  // Names are made from the address without its credentials.
  const std::string url = Own(NET_UrlWithoutCredentials(request->url));
  std::vector<std::string> local;
  bool listed = false;
  std::string refusal;  // why a listed file or the list was not fetched
  // The store has one request: the server is not asked while a transfer
  // waits.
  if (option != 2 && store && !AP_FetchWaiting()) {
    NetRequest* listing = NET_NewRequest(request->url);
    if (listing && NET_ParseUrl(listing)) {
      // The user name for the list query comes from the address, then from the login, and finally
      // falls back to "unknown", so the query is never built with an empty name.
      std::string user = listing->parts && listing->parts->user ? listing->parts->user : "";
      // The listed files, like the list, come from the document's server.
      std::string server = url;
      if (user.empty()) user = Own(UT_GetUserName());
      if (user.empty()) user = "unknown";
      char* query = NET_BuildListQuery(user.c_str(), request->url);
      std::string full = std::string("/cgi-bin/redlines.pl") + (query ? query : "");
      std::free(query);
      NET_SetCurrentRequest(store, listing);
      // The store holds the request from here on, so the pointer is dropped and NET_FreeRequest
      // below does not free it a second time. It still frees a request that could not be parsed.
      listing = nullptr;
      char** names = nullptr;
      int count = 0;
      if (NET_ListFiles(store, full.c_str(), &names, &count) && count > 0) {
        NumberFromListedNames(window, url.c_str(), names, count);
        listed = true;
        local.assign(static_cast<size_t>(count), std::string());
        // Sized once before the loop, because each request keeps a pointer to its slot and a
        // growing vector would move them.
        std::vector<FetchSlot> slots(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
          slots[i] = FetchSlot{&local, static_cast<size_t>(i)};
          NetRequest* fetch = NET_NewRequest(names[i]);
          if (!fetch) continue;
          fetch->completion = StoreFetchedPath;
          fetch->userData = &slots[i];
          fetch->hopCheck = &NET_HopOnHost;
          // Points into the server string above, which is declared outside the loop so that it
          // outlives the fetches.
          fetch->hopData = server.data();
          NET_SetCurrentRequest(store, fetch);
          // Only the first failure is kept for the message; the remaining files are still tried.
          if (!NET_FetchFile(store) && refusal.empty())
            refusal = "'" + InetShownAddress(names[i]) + "' " + NET_LastFailure("fetched");
        }
      } else if (!listed && *InetLastRefusal()) {
        // A list refused on its way (a redirect off the document's server)
        // is told; a server without the script has no redline files.
        refusal = "The list of redline sheets " + NET_LastFailure("fetched");
      }
      NET_FreeNames(names, count);
      // Takes the last request out of the store before the server string it points to goes out of
      // scope.
      NET_SetCurrentRequest(store, nullptr);
    }
    NET_FreeRequest(listing);
    // Every file that was fetched is offered, whichever fetches failed.
    std::vector<char*> fetched;
    for (std::string& path : local)
      if (!path.empty()) fetched.push_back(path.data());
    if (!fetched.empty()) {
      int opened = 0;
      // The pointers passed here reach into the strings of the local list, so that list must not
      // change until the call returns.
      AP_OfferRedlineFiles(window, fetched.data(), static_cast<int>(fetched.size()), option,
                           &opened);
      if (opened) AP_ZoomToFit(window, 0);
    }
  }
  if (!refusal.empty()) {
    const std::string text = "Unable to open one or more redline sheets.\n" + refusal;
    UT_Diagnostic("[AP_OpenServerRedlines] ***%s***\n", refusal.c_str());
    AP_ShowMessage(window, text.c_str(), "Open Associated Redlines", kWarning);
  }
  int made = 0;
  if (openSheet) {
    // Nothing listed (or not asked): the first number.
    UT_NamingState* naming = AP_GetRedlineNaming(window);
    if (naming && !listed) naming->nextNumber = 1;
    if (!url.empty() && AP_CreateRedlineSheet(window, url.c_str())) {
      // Server drawings have neither a directory check nor a lock: the window becomes editable
      // exactly when the new sheet was made.
      data->RedlineEditable = 1;
      made = 1;
    }
  }
  // The fetched copies are temporary and are deleted once loading is over, whether or not the user
  // chose to open them.
  for (const std::string& path : local)
    if (!path.empty()) std::remove(path.c_str());
  if (store) NET_RemoveTempFiles(store);
  AP_UpdateMenus(window);
  // Tells only whether a new sheet was made; opening fetched files alone still gives 0.
  return made;
}

void AP_ReleaseRedlineLock(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  // A window that was never editable returns here, so closing a view-only window does not touch
  // the lock of whoever holds the drawing.
  if (!data || !data->RedlineEditable) return;
  if (data->WindowMode == AP_MODE_AUTHOR_REDLINE) {
    // The recorded lock path is preferred; the window's file name stands in when none was
    // recorded. Runtime redline mode took no lock, so it only loses the flag.
    const char* lock = data->LockPath[0] ? data->LockPath : data->FileName;
    if (*lock) {
      const std::string path = lock;  // the release clears LockPath
      AP_ReleaseLockFile(window, path.c_str());
    }
  }
  data->RedlineEditable = 0;
  AP_UpdateMenus(window);
}

int AP_HoldsModifiedRedline(OB_Window* window) {
  OB_Sheet* const* redlines = nullptr;
  int count = 0;
  // The array is only borrowed and is not freed here. A window whose sheets cannot be listed
  // counts as holding no unsaved mark-up.
  if (OB_GetRedlineSheets(window, &redlines, &count) != 0) return 0;
  for (int i = 0; i < count; ++i) {
    int modified = 0;
    // Both the call and its output must be nonzero, so a sheet whose state cannot be read does not
    // count as modified.
    if (AP_IsSheetModified(redlines[i], &modified) && modified) return 1;
  }
  return 0;
}

// Returns 0 when there is nothing to save. The asked flag is set only when a question is really
// shown and is never cleared here, so the caller must set it to 0 beforehand.
int AP_AskSaveRedlines(OB_Window* window, int* asked) {
  if (!window || !RedlineMode(AP_GetWindowData(window)) || !AP_HoldsModifiedRedline(window))
    return 0;
  const int host = AP_GetHostType();
  // The plug-in hosts cannot ask while the page goes: the mark-up is saved
  // as on yes rather than dropped.
  if (host == AP_HOST_PLUGIN || host == AP_HOST_ACTIVEX) return kYes;
  if (asked) *asked = 1;
  return AP_AskQuestion(window, "Do you want to save redlines?", "Close - Save?", 1);
}

int AP_AskSaveModifiedSheet(OB_Sheet* sheet, int kind) {
  // A sheet without a name gives 0 and no question, since the text could not say which sheet is
  // meant.
  if (!sheet || !sheet->properties.name) return 0;
  const std::string text =
      Printf("Sheet:   %s   modified. \n\nSave it before closing it?", sheet->properties.name);
  return AP_AskQuestion(sheet->window, text.c_str(), "Close - Save?", kind != 5 ? 1 : 0);
}

// Joins the three parts with the control characters 1, 2 and 3, each placed after its part. Null
// parts become empty but their separators remain, so the fields can still be told apart. The tag
// is a new heap string for the caller to free.
int AP_MakeRedlineTag(const char* user, const char* date, const char* text, char** tag) {
  if (tag) *tag = nullptr;
  if (!tag) return 0;
  std::string out = user ? user : "";
  out += '\x01';
  out += date ? date : "";
  out += '\x02';
  out += text ? text : "";
  out += '\x03';
  *tag = UT_StrDup(out.c_str());
  return *tag ? 1 : 0;
}

int AP_NewRedlineTag(char** tag) {
  std::string user = Own(UT_GetUserName());
  // The same placeholder that AP_CreateRedlineSheet gives as creator, so sheets and objects made
  // without a login name agree.
  if (user.empty()) user = "(NONE)";
  const std::string date = Own(UT_GetDateShort());
  return AP_MakeRedlineTag(user.c_str(), date.c_str(), "Created redline object.", tag);
}
