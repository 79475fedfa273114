/*
 * Runs the open or save dialog for a request and writes the choice back into that request.
 * WUI_FileDialog builds the filter text, then loops: each pass passes a new HookState to the
 * dialog through lCustData, WUI_FileDialogHook fills it while the dialog is up, and the loop reads
 * it afterwards to return, move to a shortcut's folder or ask again. The request's path, fileName
 * and folder are replaced with free and strdup, so they must be null or heap blocks when the
 * dialog is called.
 */
#include "winui/wui_filedialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_target.h"
#include "foundation/ut_url.h"
#include "model/ob_sheet.h"
#include "platform/win32/user_api.h"
#include "winui/wui_host.h"

namespace {

// The name stops at an open parenthesis because BuildFilters adds the pattern and the closing one:
// "CGM Files (" and "*.cgm" become "CGM Files (*.cgm)".
struct FileKind {
  const char* name;
  const char* pattern;
};

// The position in this table is the bit number in a filter mask, so entries must keep their
// places: entry 2, TIFF, is offered by mask 4. Sorting for display works on indexes and leaves the
// table alone.
constexpr FileKind kKinds[WUI_FILE_KIND_COUNT] = {
    {"CGM Files (", "*.cgm"},    {"Composite Files (", "*.cmp"}, {"TIFF Files (", "*.tif"},
    {"GIF Files (", "*.gif"},    {"DWG Files (", "*.dwg"},       {"DXF Files (", "*.dxf"},
    {"Bitmap Files (", "*.bmp"}, {"TGA Files (", "*.tga"},       {"EPS Files (", "*.eps"},
    {"Raster Files (", "*.ras"}, {"Apollo Files (", "*.apo"},    {"PCX Files (", "*.pcx"},
    {"JPEG Files (", "*.jpg"},   {"HALOCUT Files (", "*.*"},     {"PICT Files (", "*.pict"},
    {"MSP Files (", "*.msp"},    {"HCUT Files (", "*.*"},        {"IMG Files (", "*.img"},
    {"KODAK Files (", "*.*"},    {"FLAT Files (", "*.*"},        {"Unknown Files (", "*.*"},
    {"HPGL Files (", "*.hpg"},   {"X11 Files (", "*.xbm"},       {"SUN Icon Files (", "*.icon"},
    {"PNG Files (", "*.png"},
};

// Room for a path in the dialog: 520 characters and the NUL.
constexpr size_t kPathRoom = 521;
// Room for the filter entries: this much per kind offered.
constexpr size_t kFilterRoom = 50;

// What the hook keeps while the dialog runs.
struct HookState {
  // Set to the start folder before the dialog opens; what it holds afterwards becomes the
  // request's folder and the start of the next pass.
  std::string folder;    // the folder shown last
  std::string url;       // a URL typed as the file name
  std::string shortcut;  // the folder a chosen shortcut leads to
};

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

bool HasUrlScheme(const std::string& text) {
  int kind = UT_URL_NO_SCHEME;
  return !text.empty() && UT_GetUrlScheme(text.c_str(), &kind) && kind != UT_URL_NO_SCHEME;
}

// The length test must come first: for a shorter path the subtraction would wrap around and substr
// would throw.
bool EndsWithLnk(const std::string& path) {
  if (path.size() < 4) return false;
  const std::string tail = path.substr(path.size() - 4);
  return strcasecmp(tail.c_str(), ".lnk") == 0;
}

// The dialog answers with the length of the text including its NUL, or the room needed when the
// buffer is too small. A failure or a length above the buffer therefore gives an empty string
// instead of a partial path.
std::string Ask(HWND dialog, UINT message) {
  char buffer[kPathRoom] = "";
  const LRESULT n = SendMessageA(dialog, message, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  return n > 0 && static_cast<size_t>(n) <= sizeof buffer ? std::string(buffer) : std::string();
}

std::string Base(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The filters of the kinds the mask offers, sorted by name; `order` gets
// the kind of each filter position.
std::string BuildFilters(int mask, std::vector<int>* order) {
  std::vector<const char*> names;
  for (int i = 0; i < WUI_FILE_KIND_COUNT; ++i)
    if (mask & (1 << i)) order->push_back(i);
  for (int kind : *order) names.push_back(kKinds[kind].name);
  // The sort permutes positions in the list, not kinds, so the result is mapped back through the
  // unsorted order. Mask 24 gives kinds {3, 4}, GIF and DWG; positions {0, 1} sort to {1, 0}, and
  // the order becomes {4, 3}.
  std::vector<int> positions(order->size());
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<int>(i);
  WUI_SortFileKinds(names.data(), positions.data(), static_cast<int>(positions.size()));
  std::vector<int> sorted;
  for (int p : positions) sorted.push_back((*order)[p]);
  *order = sorted;
  std::string filters;
  for (int kind : *order) {
    // The dialog reads each filter as two strings, the shown text and the pattern, each with its
    // own NUL. The NULs are added as single characters because appending a literal would stop
    // before them.
    std::string entry = std::string(kKinds[kind].name) + kKinds[kind].pattern + ")";
    entry += '\0';
    entry += kKinds[kind].pattern;
    entry += '\0';
    filters += entry;
  }
  // The entries follow each other; the rest of the room is zero.
  filters.resize(std::max(filters.size() + 1, kFilterRoom * order->size()), '\0');
  return filters;
}

// The text is a string of its own, so freeing the old block first cannot destroy what is about to
// be copied.
void Replace(char** slot, const std::string& text) {
  std::free(*slot);
  *slot = strdup(text.c_str());
}

}  // namespace

const char* WUI_FileKindName(int kind) {
  return kind >= 0 && kind < WUI_FILE_KIND_COUNT ? kKinds[kind].name : nullptr;
}

const char* WUI_FileKindPattern(int kind) {
  return kind >= 0 && kind < WUI_FILE_KIND_COUNT ? kKinds[kind].pattern : nullptr;
}

// Each pass carries the greatest remaining name to the end, so the next pass can stop one place
// earlier. Only the indexes move; with a null argument nothing is touched.
void WUI_SortFileKinds(const char* const* names, int* order, int count) {
  if (names == nullptr || order == nullptr) return;
  for (int pass = 0; pass < count; ++pass)
    for (int i = 0; i + 1 < count - pass; ++i)
      if (std::strcmp(names[order[i]], names[order[i + 1]]) > 0) std::swap(order[i], order[i + 1]);
}

char* WUI_ReadShortcutTarget(const char* path, int* isDirectory) {
  if (isDirectory != nullptr) *isDirectory = 0;
  if (path == nullptr) return nullptr;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return nullptr;
  char bytes[1024];
  const size_t n = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  // The last pair of backslashes within the bytes read starts the target.
  size_t start = std::string::npos;
  // The bound keeps the look at the following byte within what was read. Of three backslashes in a
  // row the second and third count as the last pair.
  for (size_t i = 0; i + 1 < n; ++i)
    if (bytes[i] == '\\' && bytes[i + 1] == '\\') start = i;
  if (start == std::string::npos) return nullptr;
  // The bytes carry no NUL of their own at the end, so the scan also stops at the count read; a
  // target that runs past it is cut there.
  size_t end = start;
  while (end < n && bytes[end] != '\0') ++end;
  std::string target(bytes + start, end - start);
  target += '\\';
  if (isDirectory != nullptr) *isDirectory = IsDirectory(Slashes(target)) ? 1 : 0;
  return strdup(target.c_str());
}

uintptr_t WUI_FileDialogHook(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* request = reinterpret_cast<OPENFILENAMEA*>(lparam);
    // Later messages do not carry the request, so the state's address is kept in the dialog's user
    // data. Messages that come before this one find null there and are ignored.
    SetWindowLongPtrA(dialog, GWLP_USERDATA, request != nullptr ? request->lCustData : 0);
    return 1;
  }
  if (message != WM_NOTIFY) return 0;
  auto* state = reinterpret_cast<HookState*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
  const auto* notice = reinterpret_cast<const OFNOTIFYA*>(lparam);
  if (state == nullptr || notice == nullptr) return 0;
  // The hook's own window is a child of the Explorer dialog; the CDM messages must go to the
  // dialog itself, which the notice names as its sender.
  HWND frame = notice->hdr.hwndFrom;
  if (notice->hdr.code == CDN_FOLDERCHANGE) {
    state->folder = Ask(frame, CDM_GETFOLDERPATH);
    return 0;
  }
  if (notice->hdr.code != CDN_FILEOK) return 0;
  const std::string path = Ask(frame, CDM_GETFILEPATH);
  // A URL typed as the name comes back as a file of the folder shown.
  std::string typed = path;
  // Only a match at the very start counts. With the folder /a, the path /a/x becomes x; without
  // this cut a URL would be hidden behind the folder and its scheme not seen.
  if (!state->folder.empty() && typed.rfind(state->folder + "/", 0) == 0)
    typed = typed.substr(state->folder.size() + 1);
  if (HasUrlScheme(typed)) {
    state->url = typed;
    return 0;
  }
  if (EndsWithLnk(path)) {
    int folder = 0;
    if (char* target = WUI_ReadShortcutTarget(path.c_str(), &folder)) {
      // Only a shortcut to an existing folder is recorded. A shortcut to anything else stays an
      // ordinary choice and is returned as the .lnk path.
      if (folder) state->shortcut = Slashes(target);
      std::free(target);
    }
  }
  return 0;
}

namespace {

// The folder a dialog starts in when the request names none: that of the
// drawing open in the window, else the user's home (else the current one).
std::string DrawingFolder(OB_Window* window) {
  std::string folder;
  OB_Sheet* sheet = window != nullptr ? AP_GetTargetSheet(window) : nullptr;
  OB_SheetProperties* p = nullptr;
  if (sheet != nullptr && OB_GetSheetProperties(sheet, &p, OB_SP_FILE_NAME) == 0 && p != nullptr) {
    // The name is copied before the property block is freed, since it points into that block.
    const std::string file = p->fileName != nullptr ? p->fileName : "";
    OB_FreeSheetProperties(p, OB_SP_FILE_NAME);
    const size_t slash = file.find_last_of('/');
    struct stat st {};
    // Only an absolute name yields a folder: /d/a.cgm gives /d and /a.cgm gives /. A folder that
    // no longer exists is dropped, so the home folder is tried next.
    if (slash != std::string::npos && file[0] == '/') {
      folder = slash == 0 ? "/" : file.substr(0, slash);
      if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) folder.clear();
    }
  }
  if (folder.empty()) {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') folder = home;
  }
  if (folder.empty()) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) folder = cwd;
  }
  return folder;
}

}  // namespace

int WUI_FileDialog(OB_Window* w, AP_FileDialogRequest* request) {
  if (request == nullptr) return 0;
  OB_Window* window = request->window != nullptr ? request->window : w;
  HWND owner = window != nullptr ? WUI_GetWindowHandle(window) : nullptr;
  if (owner == nullptr) return 0;
  std::string initial = request->fileName && *request->fileName ? request->fileName
                        : request->pattern && *request->pattern ? request->pattern
                                                                : "*.*";
  std::vector<int> order;
  std::string filters;
  DWORD flags = 0;
  DWORD shown = 1;
  if (request->filterMask != 0) {
    filters = BuildFilters(request->filterMask, &order);
    // The dialog counts filters from 1 in sorted order. With mask 24 and chosenFilter 8 the order
    // is {4, 3}, so filter 2 is preselected; a value that matches no single offered bit leaves the
    // first.
    for (size_t i = 0; i < order.size(); ++i)
      if (request->chosenFilter == (1 << order[i])) shown = static_cast<DWORD>(i + 1);
    flags = OFN_NOVALIDATE | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLEHOOK;
  } else {
    const std::string name = request->pattern && *request->pattern ? request->pattern : "*.*";
    // Without a mask there is one filter and the order stays empty, which later keeps chosenFilter
    // unchanged. The extra NUL ends the filter list.
    filters = "Files (" + name + ")";
    filters += '\0';
    filters += name;
    filters += '\0';
    filters += '\0';
    flags =
        request->save ? OFN_HIDEREADONLY : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    flags |= OFN_EXPLORER | OFN_ENABLEHOOK;
  }
  std::string folder = request->folder && *request->folder ? request->folder : "";
  if (folder.empty()) folder = DrawingFolder(window);
  for (;;) {
    // A new state for each pass keeps a URL or shortcut of a rejected choice from being taken for
    // the next one.
    HookState state;
    state.folder = folder;
    char file[kPathRoom] = "";
    std::snprintf(file, sizeof file, "%s", initial.c_str());
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filters.c_str();
    ofn.nFilterIndex = shown;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = request->title;
    ofn.Flags = flags;
    ofn.lCustData = reinterpret_cast<LPARAM>(&state);
    ofn.lpfnHook = WUI_FileDialogHook;
    const BOOL chosen = request->save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    // Done before the cancel test, so the request remembers the folder the user went to even when
    // nothing was chosen.
    if (!state.folder.empty()) {
      folder = state.folder;
      Replace(&request->folder, folder);
    }
    if (!chosen) {
      CommDlgExtendedError();
      return 0;
    }
    // A shortcut to a folder opens that folder instead of being chosen.
    if (!state.shortcut.empty()) {
      // The target came back with a slash at its end; trailing slashes are removed, but a lone /
      // stays because it is the root.
      folder = state.shortcut;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      initial = request->pattern && *request->pattern ? request->pattern : "*.*";
      continue;
    }
    const std::string path = !state.url.empty() ? state.url : std::string(file);
    Replace(&request->path, path);
    // A URL is kept whole as the file name; Base would cut it down to its last part.
    Replace(&request->fileName, state.url.empty() ? Base(path) : path);
    // The validator sees the new path and fileName already in the request, but still the old
    // chosenFilter. After a refusal the dialog reopens in the last folder with the same initial
    // name.
    if (request->validate && request->validator != nullptr && !request->validator(request)) {
      MessageBoxA(owner, "This is not a valid symbol.  Please choose another file", "Symbol Error",
                  MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL);
      continue;
    }
    // The index counts from 1 and is 0 when no listed filter applies, so it is checked before use.
    // With the order {4, 3}, index 1 stores 16.
    if (!order.empty() && ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= order.size())
      request->chosenFilter = 1 << order[ofn.nFilterIndex - 1];
    return 1;
  }
}
