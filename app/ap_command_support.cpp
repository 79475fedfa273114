/*
 * Supplies helpers that turn lists into malloc'd reply texts, check drawing files, reach into
 * window and sheet records, and run command files. Most calls stand alone, check their pointers
 * and answer 1 or 0, with results passed back through out-parameters. The one state kept here
 * between calls is the menu-bar error list, which is replaced as a whole, then read, then freed. A
 * command file flows from path resolution through a character loop that gathers lines, and each
 * line goes to the window action executor with a trust level fixed once for the whole file.
 */
#include "app/ap_command_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/ap_close.h"
#include "app/ap_records.h"
#include "app/ap_resource.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "bsh/bsh.h"
#include "cgmrt/rti/rti.h"
#include "foundation/ut_error.h"
#include "foundation/ut_url.h"
#include "foundation/wsys.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_hotspot.h"
#include "model/ob_lookup.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "raster/ras_sniff.h"

namespace {

struct MenuBarErrors {
  // Each entry is a strdup copy owned by this list, so it must be released with free before the
  // vector is cleared.
  std::vector<char*> lines;
};
MenuBarErrors g_menuBarErrors;

// A name list: every name followed by the query separator, so that a reader
// splitting on the separator gets each name whole, the last one included.
// A name met before is left out; the names met are kept in a set, so that
// a list of many names costs in proportion to them.
int JoinTexts(const std::vector<std::string>& items, char** text) {
  const char* sep = AP_GetQuerySeparator();
  if (!sep) sep = "\n";
  std::string joined;
  std::unordered_set<std::string_view> seen;
  seen.reserve(items.size());
  for (const std::string& s : items) {
    // The set holds views into the strings of `items`, not copies, so `items` must stay unchanged
    // while it is in use. With a newline as separator, "a", "b", "", "a" gives "a\nb\n".
    if (s.empty() || !seen.insert(s).second) continue;
    joined += s;
    joined += sep;
  }
  *text = static_cast<char*>(std::malloc(joined.size() + 1));
  if (!*text) return 0;
  std::memcpy(*text, joined.c_str(), joined.size() + 1);
  return 1;
}

}  // namespace

int AP_CheckCgmReadable(const char* path) {
  if (!path) return 0;
  struct stat st {};
  char message[1200];
  int line = 0;
  // Directories are tested first because access() with R_OK can succeed on a directory, which
  // would then pass as a readable file.
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::snprintf(message, sizeof message, "Unable to open CGM file '%s', it is a directory", path);
    line = 1077;
  } else if (stat(path, &st) == 0 && access(path, R_OK) == 0) {
    return 1;
  } else if (stat(path, &st) == 0) {
    std::snprintf(message, sizeof message, "Unable to open CGM file '%s'.\nThe user has no read rights.", path);
    line = 1093;
  } else {
    std::snprintf(message, sizeof message, "Unable to open CGM file '%s'.\nThe file does not exist.", path);
    line = 1089;
  }
  RTI_AddError(message, 2, "AP_Utilities", line);
  return 0;
}

// A result of 1 means only that the inquiry worked: the kind may still be unknown, so callers must
// look at both.
int AP_ClassifyFile(const char* path, int* kind) {
  if (!kind) return 0;
  *kind = RAS_OF_UNKNOWN;
  int encoding = 0, header = 0;
  if (!path || RTI_InquireCgmFile(path, &encoding, &header) != 0) return 0;
  // Either of these two encodings settles the kind as CGM; for others the file's format is
  // sniffed, and the kind stays unknown unless that format maps to an output flag.
  if (encoding == 2 || encoding == 3) {
    *kind = RAS_OF_SINGLECGM;
    return 1;
  }
  const int type = RAS_SniffFileFormat(path);
  int flag = RAS_OF_UNKNOWN;
  if (type >= 0 && RAS_FileTypeToOutputFlag(&type, &flag)) *kind = flag;
  return 1;
}

int AP_JoinObjectNames(void** objects, int count, char** text) {
  if (!text) return 0;
  *text = nullptr;
  if (!objects || count <= 0) return 0;
  try {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) {
      char* name = nullptr;
      if (objects[i] && OB_GetObjectName(objects[i], &name) == 0 && name) items.emplace_back(name);
      // The name is the caller's to free. This stands outside the test so that a name that was not
      // added is freed too; free accepts null.
      std::free(name);
    }
    return JoinTexts(items, text);
  } catch (...) {
    return 0;
  }
}

int AP_MarkReadOnlyName(OB_Sheet* sheet, char** name) {
  if (!sheet || !name || !*name) return 0;
  if (AP_IsSheetWritable(sheet)) return 1;
  const size_t length = std::strlen(*name);
  // Room for the four characters of the mark and the ending NUL: "abc" needs 3 + 5 = 8 bytes. On
  // failure the caller's name is still intact, since the old block is freed only after the copy.
  char* marked = static_cast<char*>(std::malloc(length + 5));
  if (!marked) return 0;
  std::memcpy(marked, "(R) ", 4);
  std::memcpy(marked + 4, *name, length + 1);
  std::free(*name);
  *name = marked;
  return 1;
}

int AP_MoveSheetRow(OB_Sheet* sheet, int down) {
  AP_WindowData* data = sheet && sheet->window ? AP_GetWindowData(sheet->window) : nullptr;
  auto* rows = data ? static_cast<AP_SheetTableRow*>(data->SheetTable) : nullptr;
  if (!rows) return 0;
  int i = 0;
  while (rows[i].sheet && rows[i].sheet != sheet) ++i;
  if (!rows[i].sheet) return 0;
  // Any value of `down` but 1 means up. The first row going up gives -1 and is refused; the last
  // row going down meets the null-sheet end row and is refused too, as swapping that row upwards
  // would cut the last sheet off the table.
  const int other = down == 1 ? i + 1 : i - 1;
  if (other < 0 || !rows[other].sheet) return 0;
  // The rows' texts live in the table's block, not in the rows: a swap of
  // whole rows keeps every pointer valid.
  std::swap(rows[i], rows[other]);
  return 1;
}

// Separators go only between strings, and a null string leaves an empty place, so positions
// survive: "a", null, "c" with a newline separator gives "a\n\nc". This differs from the name
// lists, which end with a separator and drop repeats.
int AP_JoinStrings(const char* const* strings, int count, char** text) {
  if (!text) return 0;
  *text = nullptr;
  if (!strings || count <= 0) return 0;
  // Every string is kept here, repeated ones included.
  const char* sep = AP_GetQuerySeparator();
  if (!sep) sep = "\n";
  try {
    std::string joined;
    for (int i = 0; i < count; ++i) {
      if (i) joined += sep;
      if (strings[i]) joined += strings[i];
    }
    *text = static_cast<char*>(std::malloc(joined.size() + 1));
    if (!*text) return 0;
    std::memcpy(*text, joined.c_str(), joined.size() + 1);
    return 1;
  } catch (...) {
    return 0;
  }
}

void AP_FreeMenuBarErrors(void) {
  for (char* line : g_menuBarErrors.lines) std::free(line);
  g_menuBarErrors.lines.clear();
}

// The old list is freed before the new lines are read, so `lines` must not be the array that
// AP_GetMenuBarErrors returned.
void AP_KeepMenuBarErrors(const char* const* lines, int count) {
  AP_FreeMenuBarErrors();
  // The limit counts lines kept, not lines looked at, so null and empty ones use up no place.
  for (int i = 0; lines && i < count && g_menuBarErrors.lines.size() < AP_MENUBAR_ERRORS_MAX; ++i) {
    if (!lines[i] || !*lines[i]) continue;
    char* copy = strdup(lines[i]);
    if (!copy) break;
    g_menuBarErrors.lines.push_back(copy);
  }
}

// The array has no null at its end, so readers need the count. It is valid only until the list is
// next replaced or freed.
const char* const* AP_GetMenuBarErrors(int* count) {
  if (count) *count = static_cast<int>(g_menuBarErrors.lines.size());
  return g_menuBarErrors.lines.empty() ? nullptr : g_menuBarErrors.lines.data();
}

int AP_QueryColorNames(OB_Window* window, char** text, int* count) {
  if (!text) return 0;
  *text = nullptr;
  if (count) *count = 0;
  char** names = nullptr;
  int n = 0;
  if (OB_ListColorNames(window, &names, &n) != 0 || !names) return 0;
  // Index 0 is left out, so 5 names give 4, read from indices 1 to 4. A table with only its first
  // name gives an empty text and still succeeds.
  const int shown = n > 1 ? n - 1 : 0;
  int ok = 0;
  try {
    std::vector<std::string> items;
    for (int i = 1; i <= shown; ++i)
      if (names[i]) items.emplace_back(names[i]);
    ok = JoinTexts(items, text);
  } catch (...) {
    ok = 0;
  }
  OB_FreeStringList(names);
  if (ok && count) *count = shown;
  return ok;
}

int AP_DefineColor(OB_Window* window, const char* sheetName, const char* colorName, int red, int green,
                   int blue) {
  if (!window || !colorName) return 0;
  OB_Sheet* sheet = nullptr;
  if (!sheetName || !*sheetName) {
    if (OB_GetTargetSheet(window, &sheet) != 0 || !sheet) {
      WSYS_MessageBox(window, "No target sheet found", "Define Color Error", 2);
      return 0;
    }
  } else if (OB_FindSheet(window, sheetName, &sheet) != 0 || !sheet) {
    WSYS_MessageBox(window, "Specified sheet not found", "Define Color Error", 2);
    return 0;
  }
  const int32_t rgb[3] = {red, green, blue};
  // Both definitions are made before the results are combined; calling them inside the || would
  // skip the application's table whenever the sheet took the colour.
  const int inSheet = OB_DefineColor(sheet, colorName, rgb) == 0;
  const int inApplication = OB_DefineColor(nullptr, colorName, rgb) == 0;
  return inSheet || inApplication;
}

int AP_GetWindowBackground(OB_Window* window, OB_ColorEntry** colour) {
  if (!colour) return 0;
  *colour = nullptr;
  OB_WindowProperties* block = nullptr;
  if (window && OB_GetWindowProperties(window, &block, OB_WP_BACKGROUND) == 0 && block) {
    *colour = block->background;
    OB_FreeWindowProperties(block, OB_WP_BACKGROUND);
  }
  // Reached when there is no window, when the query fails, or when the window has no background
  // set.
  if (!*colour) OB_FindColor(window, "white", colour);
  return *colour != nullptr;
}

int AP_SetWindowBackground(OB_Window* window, OB_ColorEntry* colour) {
  if (!window) return 0;
  // Only the background is filled in, and the mask passed below names just that field.
  OB_WindowProperties block{};
  block.background = colour;
  return OB_PutWindowProperties(window, &block, OB_WP_BACKGROUND) == 0;
}

int AP_PopupGroupMenu(OB_Sheet* sheet, const char* groupName, const char* title,
                      const char* const* labels, const char* const* commands, int count) {
  if (!sheet || !groupName || AP_GetHostType() != AP_HOST_PLUGIN) return 0;
  OB_Group* group = nullptr;
  if (OB_LookupGroup(sheet, groupName, &group) != 0 || !group) return 0;
  OB_Window* window = nullptr;
  if (OB_GetObjectWindow(sheet, &window) != 0 || !window) return 0;
  // Only the pixel position places the menu; the world position is filled in by the same call and
  // not used.
  UT_Point world{};
  UT_IPoint pixel{};
  WSYS_GetCursorPosition(window, 1, &world, &pixel);
  return WSYS_PopupMenu(window, group, title, labels, commands, count, pixel.x, pixel.y);
}

int AP_HasCursorMoved(WSYS_DragRecord* drag) {
  return WSYS_HasCursorMoved(drag);
}

int AP_WindowAllowsAuthoring(OB_Window* window) {
  // The Author host has no plug-in window.
  return window && AP_GetHostType() == AP_HOST_AUTHOR;
}

int AP_ShowAbout(OB_Window* window) {
  return WSYS_About(window, 0);
}

int AP_GetObjectKindCode(void* record, int* kind) {
  return OB_GetObjectKind(record, kind);
}

void AP_ProcessPendingEvents(void) {
  WSYS_ProcessPendingEvents();
}

// The target window is looked up anew for every line, so a command that changes the target affects
// the lines after it.
int AP_RunCommandFileLine(const char* text, int restricted) {
  OB_Window* window = nullptr;
  AP_WindowData* data = nullptr;
  AP_GetTargetWindow(&window, &data);
  return AP_RunWindowActionWithTrust(window, restricted ? BSH_TRUST_RESTRICTED : BSH_TRUST_FULL, text);
}

int AP_RunCommandFile(const char* path) {
  if (!path || !*path) return 0;
  char local[AP_RESOURCE_PATH_SIZE];
  if (AP_ResolveFileOrUrl(path, local, sizeof local) != 0) return 0;
  // A file fetched from the net is outside input: its lines get the
  // restricted command set only.
  const int restricted = UT_GetUrlScheme(path, nullptr) ? 1 : 0;
  FILE* f = std::fopen(local, "rb");
  if (!f) return 0;
  // Set only once the file is open, so a path that fails to resolve or open leaves the target mode
  // as it was.
  AP_SetTargetMode(4);
  std::string line;
  int lineNumber = 0;
  auto runLine = [&]() {
    // Counted before any test, so that empty and skipped lines keep the reported numbers in step
    // with the file.
    ++lineNumber;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.size() > AP_COMMAND_LINE_MAX) {
      UT_Diagnostic(
          "[AP_RunCommandFile] ***line %d of %s is longer than %d characters, skipped***\n",
          lineNumber, path, AP_COMMAND_LINE_MAX);
    } else if (!line.empty()) {
      // The result is ignored: a command that fails does not stop the lines after it.
      AP_RunCommandFileLine(line.c_str(), restricted);
    }
    line.clear();
  };
  // `c` is an int so that the byte 0xFF is not taken for EOF. At most 2048 characters of a line
  // are stored, one over the limit, and the rest are dropped: a line of 5000 arrives as 2048,
  // which is enough for runLine to see it as too long without holding it all.
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\n') runLine();
    else if (line.size() <= AP_COMMAND_LINE_MAX) line.push_back(static_cast<char>(c));
  }
  // Runs a last line that has no newline after it.
  if (!line.empty()) runLine();
  std::fclose(f);
  return 1;
}
