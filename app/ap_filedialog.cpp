/*
 * Fills, runs and frees file dialog requests and keeps the last filter mask, file name and folder
 * per dialog kind for the life of the process. AP_AskFileToOpen shows the whole path: prepare a
 * request with the remembered folder, run the dialog, remember the outcome, copy the path out,
 * free the request. A single filter table serves the pattern conversion in both directions and the
 * file type codes.
 */
#include "app/ap_filedialog.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/wsys.h"

namespace {

struct Filter {
  int mask;
  const char* pattern;
  int code;
};

// In the order a mask of several bits is written.
constexpr Filter kFilters[] = {
    {0x1, "*.cgm", 3},        {0x2, "*.cmp", 4},       {0x4, "*.tif", 15},
    {0x8, "*.gif", 8},        {0x10, "*.dwg", 5},      {0x20, "*.dxf", 6},
    {0x40, "*.bmp", 2},       {0x80, "*.tga", 16},     {0x100, "*.eps", 7},
    {0x200, "*.ras", 14},     {0x400, "*.apo", 1},     {0x800, "*.pcx", 13},
    {0x1000, "*.jpg", 12},    {0x20000, "*.img", 10},  {0x200000, "*.hpg", 9},
    {0x800000, "*.icon", 11}, {0x400000, "*.xbm", 17},
};
// No table row has this bit, so converting it back to a pattern gives "*.*".
constexpr int kAnyFile = 0x100000;

constexpr int kKinds = 16;
constexpr size_t kFileNameLimit = 128;
constexpr size_t kFolderLimit = 1024;

struct DialogMemory {
  int filterMask = 0;
  std::string fileName;
  std::string folder;
  // Tells a folder never set from one remembered as empty; only kind 0 looks at it.
  bool folderSet = false;
};

// One record per dialog kind.
struct DialogModule {
  DialogMemory kinds[kKinds];
};

DialogModule& Module() {
  static DialogModule module;
  return module;
}

DialogMemory* Memory(int kind) {
  return kind >= 0 && kind < kKinds ? &Module().kinds[kind] : nullptr;
}

// The old text is freed before the new one is copied, so text must not point into *slot.
void Replace(char** slot, const char* text) {
  std::free(*slot);
  *slot = text ? strdup(text) : nullptr;
}

}  // namespace

// Overwrites the record without freeing, so a request that still owns texts must go through
// AP_FreeFileDialogRequest first.
int AP_InitFileDialogRequest(AP_FileDialogRequest* request) {
  if (!request) return 0;
  *request = AP_FileDialogRequest{};
  request->converter = AP_ConvertFileFilter;
  return 1;
}

// Nulling the freed slots makes a second call harmless.
int AP_FreeFileDialogRequest(AP_FileDialogRequest* request) {
  if (!request) return 0;
  for (char** slot : {&request->fileName, &request->pattern, &request->extra[0], &request->extra[1],
                      &request->path, &request->folder, &request->title}) {
    std::free(*slot);
    *slot = nullptr;
  }
  return 1;
}

int AP_RunFileDialog(OB_Window* window, AP_FileDialogRequest* request) {
  if (!request) return 0;
  return WSYS_FileDialog(window, request) ? 1 : 0;
}

int AP_ConvertFileFilter(int* mask, char* pattern, int direction) {
  if (!mask || !pattern) return 0;
  if (direction == 1) {
    *mask = kAnyFile;
    for (const Filter& f : kFilters) {
      if (std::strcmp(pattern, f.pattern) == 0) *mask = f.mask;
    }
  } else if (direction == 0) {
    const char* text = "*.*";
    for (const Filter& f : kFilters) {
      // Table order decides, not bit order: 0xC00000 gives "*.icon", because that row stands
      // before "*.xbm" although its bit is higher.
      if (*mask & f.mask) {
        text = f.pattern;
        break;
      }
    }
    std::strncpy(pattern, text, AP_FILTER_PATTERN_SIZE - 1);
    pattern[AP_FILTER_PATTERN_SIZE - 1] = '\0';
  }
  return 1;
}

int AP_FilterToFileType(int mask, int* code) {
  if (!code) return 0;
  *code = 0;
  for (const Filter& f : kFilters) {
    // Compares the whole mask: 0x10 gives 5, but 0x30 gives 0 where the converter would settle on
    // "*.dwg".
    if (mask == f.mask) *code = f.code;
  }
  return 1;
}

int AP_PrepareOpenDialog(AP_FileDialogRequest* request, OB_Window* window, int filter, int kind,
                         const char* title) {
  if (!AP_InitFileDialogRequest(request)) return 0;
  request->filterMask = filter;
  request->chosenFilter = filter;
  // Allocated at full size, since the converter writes up to AP_FILTER_PATTERN_SIZE bytes into it.
  request->pattern = static_cast<char*>(std::calloc(AP_FILTER_PATTERN_SIZE, 1));
  if (request->pattern) AP_ConvertFileFilter(&request->filterMask, request->pattern, 0);
  request->window = window;
  const char* folder = AP_GetDialogFolder(kind);
  if (folder && *folder) Replace(&request->folder, folder);
  Replace(&request->title, title);
  return 1;
}

const char* AP_GetDialogFolder(int kind) {
  DialogMemory* m = Memory(kind);
  if (!m) return "";
  // The current directory is read once, on first use; if getcwd fails the folder stays empty and
  // is not tried again. The returned pointer holds only until the kind's folder is next changed.
  if (kind == 0 && !m->folderSet) {
    char cwd[kFolderLimit];
    if (getcwd(cwd, sizeof cwd)) m->folder = cwd;
    m->folderSet = true;
  }
  return m->folder.c_str();
}

const char* AP_GetDialogFileName(int kind) {
  DialogMemory* m = Memory(kind);
  return m ? m->fileName.c_str() : "";
}

int AP_GetDialogFilterMask(int kind) {
  DialogMemory* m = Memory(kind);
  return m ? m->filterMask : 0;
}

int AP_RememberDialogChoice(const AP_FileDialogRequest* request, int kind) {
  DialogMemory* m = Memory(kind);
  if (!request || !m) return 0;
  m->filterMask = request->filterMask;
  m->fileName = std::string(request->fileName ? request->fileName : "").substr(0, kFileNameLimit);
  m->folder = std::string(request->folder ? request->folder : "").substr(0, kFolderLimit);
  m->folderSet = true;
  return 1;
}

char* AP_AskFileToOpen(OB_Window* window, int filter, const char* title) {
  AP_FileDialogRequest dialog;
  AP_PrepareOpenDialog(&dialog, window, filter, 0, title);
  int picked = AP_RunFileDialog(window, &dialog);
  // Runs after a cancelled dialog too, and must come before the free because it reads the
  // request's texts.
  AP_RememberDialogChoice(&dialog, 0);
  char* chosen = picked && dialog.path && *dialog.path ? strdup(dialog.path) : nullptr;
  AP_FreeFileDialogRequest(&dialog);
  return chosen;
}
