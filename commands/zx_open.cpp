// The file-opening commands "openfile", "opencgm", "opencomposite",
// "openwindow", "openremotewindow" and "openredlines". They read their
// options, find the target window and hand the reading to the application
// core: CGM drawings, composites, raster pictures and zip packages, with
// URLs fetched through the remote file store first.
//
// Option values are refused, not cut, when they do not fit the handler's
// buffer: a cut path would open another file.

#include "commands/zx_open.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_command_support.h"
#include "app/ap_composite.h"
#include "app/ap_coords.h"
#include "app/ap_dialogs.h"
#include "app/ap_execute.h"
#include "app/ap_filedialog.h"
#include "app/ap_image.h"
#include "app/ap_netstore.h"
#include "app/ap_opencgm.h"
#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_tools.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "app/ap_zip.h"
#include "app/rl_files.h"
#include "cgmrt/rti/rti.h"
#include "commands/zx_commands.h"
#include "foundation/ut_error.h"
#include "foundation/ut_option.h"
#include "foundation/ut_string.h"
#include "foundation/ut_url.h"
#include "foundation/wsys.h"
#include "geom/ut_geom.h"
#include "interact/ap_getters.h"
#include "model/ob_access.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "redline/net_store.h"

namespace {

// Buffer sizes of the handlers' option values: names and words, free texts.
constexpr size_t kWordSize = 256;
constexpr size_t kTextSize = 1024;
// The document's address as the browser gives it with -url: addresses with
// long queries are common, and the file itself is already local.
constexpr size_t kUrlSize = 8192;

// File kinds.
constexpr int kKindCgm = 1;
constexpr int kKindComposite = 2;
constexpr int kKindUnknown = 0x100000;

// The open state shared by the open commands.
struct OpenState {
  int lastKind = kKindCgm;
  int allowedKinds = 0;
  std::string openError;  // at most 255 bytes
};

OpenState& State() {
  static OpenState state;
  return state;
}

// What the remote store hands back to the completion: the words of the
// command (deep copy, consumed by ZXCMD_OpenFile), the dialog flag and the
// URL the file came from (null for a local file).
struct FetchContext {
  int argc;
  char** argv;
  int dialog;
  const char* url;
  bool consumed;
};

void SetOpenError(const std::string& text) {
  State().openError = text.substr(0, 255);
}

void SetOpenErrorForPath(const char* format, const char* path) {
  char line[256];
  std::snprintf(line, sizeof line, format, path ? path : "");
  SetOpenError(line);
}

// Shows the open-error text alone in the "Open File" box.
void ShowOpenError(OB_Window* window) {
  RTI_ClearErrorList();
  AP_AddOpenError(State().openError.c_str());
  AP_ShowOpenErrors(window, "Open File");
}

void Diagnostic(const char* handler, const char* text) {
  UT_Diagnostic("[%s] ***%s***\n", handler, text);
}

// The target window when it is a graphics window (modes 2 to 8).
OB_Window* GraphicsTarget(AP_WindowData** data, int* mode) {
  OB_Window* window = nullptr;
  AP_WindowData* record = nullptr;
  const int m = AP_GetTargetWindow(&window, &record);
  if (mode) *mode = m;
  if (data) *data = record;
  if (window == nullptr || m < 2 || m > 8) return nullptr;
  return window;
}

bool IsRedlineMode(int mode) {
  return mode == AP_MODE_RUNTIME_REDLINE || mode == AP_MODE_AUTHOR_REDLINE;
}

// A deep copy of argv[0..argc-1], null-ended; null without memory.
char** CopyWords(int argc, char** argv) {
  char** copy = static_cast<char**>(std::calloc(static_cast<size_t>(argc) + 1, sizeof(char*)));
  if (!copy) return nullptr;
  for (int i = 0; i < argc; ++i) {
    copy[i] = strdup(argv[i] ? argv[i] : "");
    if (!copy[i]) {
      UT_StrArrayFreeItems(copy, 1);
      return nullptr;
    }
  }
  return copy;
}

}  // namespace

int ZXCMD_TakeTextOption(OB_Window* window, const char* handler, const char* name, int n,
                         char* buffer, size_t size, int* argc, char** argv) {
  if (size == 0 || !argc || !argv) return 0;
  const std::string option = std::string("-") + name;
  for (int i = 1; i + 1 < *argc; ++i) {
    if (!argv[i] || UT_MatchOption(option.c_str(), argv[i], n) != 0) continue;
    if (std::strlen(argv[i + 1]) >= size) {
      char text[160];
      std::snprintf(text, sizeof text, "The value of -%s is longer than %zu characters", name,
                    size - 1);
      Diagnostic(handler, text);
      WSYS_MessageBox(window, text, handler, 2);
      UT_RemoveArgs(argc, argv, i, i + 1, 0);
      return -1;
    }
    break;
  }
  if (!buffer) return 0;
  return UT_GetOption("%s", name, n, buffer, size, argc, argv) == 1 ? 1 : 0;
}

int ZXCMD_ResolveRelativePath(const char* directory, const char* path, char** resolved) {
  if (resolved) *resolved = nullptr;
  if (!path || !resolved) return 0;
  if (path[0] == '/' || path[0] == '\\' || std::strchr(path, ':') || !directory || !*directory) {
    *resolved = strdup(path);
    return 0;
  }
  std::string dir = directory;
  char separator = dir.find('\\') != std::string::npos ? '\\' : '/';
  std::string built = dir;
  if (built.back() != '/' && built.back() != '\\') built += separator;
  // Steps never climb above the root of the directory: its leading "/", a
  // drive's "X:\" or a URL's "scheme://host/".
  size_t floor = 0;
  size_t scheme = built.find("://");
  if (scheme != std::string::npos) {
    size_t slash = built.find('/', scheme + 3);
    floor = slash == std::string::npos ? built.size() : slash + 1;
  } else if (built.size() >= 3 && built[1] == ':' && (built[2] == '\\' || built[2] == '/')) {
    floor = 3;
  } else if (built[0] == '/' || built[0] == '\\') {
    floor = 1;
  }
  auto isSep = [](char c) { return c == '/' || c == '\\'; };
  int dotted = 0;
  size_t i = 0;
  const size_t n = std::strlen(path);
  while (i < n) {
    bool segmentStart = i == 0 || isSep(path[i - 1]);
    if (segmentStart && path[i] == '.' && i + 2 < n + 1 && path[i + 1] == '.' && i + 2 < n &&
        isSep(path[i + 2])) {
      dotted = 1;
      // Removes the last directory of what is built so far.
      size_t end = built.size();
      if (end > floor && isSep(built[end - 1])) --end;
      size_t cut = end;
      while (cut > floor && !isSep(built[cut - 1])) --cut;
      // At the root there is nothing to remove: the step is dropped.
      if (cut < end) built.erase(cut);
      i += 3;
      continue;
    }
    if (segmentStart && path[i] == '.' && i + 1 < n && isSep(path[i + 1])) {
      dotted = 1;
      i += 2;
      continue;
    }
    built += path[i++];
  }
  *resolved = strdup(built.c_str());
  return dotted;
}

namespace {

// The redline option of the open commands in a redline window, read from
// the load and open options.
int RedlineOptionFromWords(int option, bool take, int openMin, int noOpenMin, int* argc,
                           char** argv) {
  auto has = [&](const char* name, int n) {
    return take ? UT_TakeFlag(name, n, argc, argv) != 0 : UT_HasOption(name, n, argc, argv) != 0;
  };
  if (has("loadredlines", 1))
    option = 1;
  else if (has("noloadredlines", 3))
    option = 2;
  if (has("openredlines", openMin))
    option = 1;
  else if (has("noopenredlines", noOpenMin))
    option = 2;
  return option;
}

// The placement options of the CGM and raster roads.
struct Placement {
  int readOnly = 0;
  int interactive = 0;
  int show = 1;
  float xOffset = 0, yOffset = 0, scale = 1;
  char sheet[AP_SHEET_NAME_SIZE] = "";
  char viewport[kWordSize] = "";
};

// 0 when an option value was refused.
bool ReadPlacement(OB_Window* window, const char* handler, bool author, Placement* p, int* argc,
                   char** argv) {
  if (author) {
    p->readOnly = UT_TakeFlag("readonly", 2, argc, argv);
    p->interactive = UT_TakeFlag("interactive", 2, argc, argv);
    if (p->interactive) p->show = 0;
  }
  if (UT_TakeFlag("noshow", 4, argc, argv)) p->show = 0;
  float value = 0;
  if (AP_GetScalarArg(window, &value, "xoffset", 1, -500000, 500000, nullptr, nullptr, nullptr, 0,
                      argc, argv) == 1)
    p->xOffset = value;
  if (AP_GetScalarArg(window, &value, "yoffset", 1, -500000, 500000, nullptr, nullptr, nullptr, 0,
                      argc, argv) == 1)
    p->yOffset = value;
  if (AP_GetScalarArg(window, &value, "scale", 2, 0.001f, 500000, nullptr, nullptr, nullptr, 1,
                      argc, argv) == 1)
    p->scale = value;
  if (ZXCMD_TakeTextOption(window, handler, "sheet", 1, p->sheet, sizeof p->sheet, argc, argv) < 0)
    return false;
  if (ZXCMD_TakeTextOption(window, handler, "viewport", 1, p->viewport, sizeof p->viewport, argc,
                           argv) < 0)
    return false;
  return true;
}

// The raster placement: mode 1 by default; -drag (authoring host) asks for
// a box, -scaletodpi takes the image's resolution, -xy once places the top
// left corner, -xy twice gives a box (-bestfit fits the image into it).
void ReadRasterPlacement(OB_Window* window, bool author, AP_ImagePlacement* placement, int* argc,
                         char** argv) {
  *placement = AP_ImagePlacement{};
  placement->mode = 1;
  if (author && UT_TakeFlag("drag", 4, argc, argv)) {
    placement->mode = 0;
    return;
  }
  if (UT_TakeFlag("scaletodpi", 10, argc, argv)) placement->mode = 2;
  float x[2] = {0, 0}, y[2] = {0, 0};
  int points = 0;
  while (points < 2 && UT_GetOptionPair("%f", "xy", 2, &x[points], &y[points], 0, argc, argv) == 1)
    ++points;
  // Points are given in user units and placed in world coordinates.
  for (int i = 0; i < points; ++i) {
    UT_Point p{x[i], y[i]};
    AP_ConvertUserPoint(window, &p, 0);
    x[i] = p.x;
    y[i] = p.y;
  }
  placement->boxState = points;
  placement->x0 = x[0];
  placement->y0 = y[0];
  if (points == 2) {
    placement->x1 = x[1];
    placement->y1 = y[1];
    placement->mode = UT_TakeFlag("bestfit", 7, argc, argv) ? 4 : 3;
  }
}

// The URL the file being opened was fetched from, while it opens: a
// composite from a URL takes its entries from the URL's folder, never from
// the local disk.
const char*& FetchedUrl() {
  static const char* url = nullptr;
  return url;
}

int OpenCompositeFrom(OB_Window* window, const char* path, int redlineOption, float zDepth) {
  const char* url = FetchedUrl();
  if (url) return AP_OpenRemoteComposite(window, path, url, redlineOption, zDepth);
  return AP_OpenComposite(window, path, redlineOption, zDepth);
}

// Frees the words handed to ZXCMD_OpenFile.
void FreeWords(char** argv) {
  if (argv) UT_StrArrayFreeItems(argv, 1);
}

}  // namespace

int ZXCMD_OpenFile(int dialog, const char* path, int argc, char** argv) {
  OpenState& state = State();
  AP_WindowData* data = nullptr;
  int mode = 0;
  OB_Window* window = GraphicsTarget(&data, &mode);
  if (!window || !data) {
    Diagnostic("ZXCMD_OpenFile", "Can't get current target window");
    FreeWords(argv);
    return 0;
  }
  // Set by the steps that leave their reason in the open-error text; they
  // end in the browser fall-back, which shows it.
  auto refuse = [&](const char* format) {
    SetOpenErrorForPath(format, path);
    UT_LastError = 0;
  };
  const int host = AP_GetHostType();
  const bool author = host == AP_HOST_AUTHOR;
  char* unzipped = nullptr;
  if (!argv) argc = 0;
  // Taking options drops words from the vector: every word is freed from
  // this list.
  std::vector<char*> owned(argv, argv + argc);
  auto finish = [&](int result) {
    if (unzipped) {
      AP_RemoveUnzippedFile(unzipped);
      std::free(unzipped);
    }
    for (char* word : owned) std::free(word);
    std::free(argv);
    return result;
  };

  // The redline option.
  int redline = 2;
  if (mode == AP_MODE_AUTHOR_REDLINE)
    redline = 1;
  else if (mode == AP_MODE_RUNTIME_REDLINE)
    redline = host == AP_HOST_AUTHOR || host == AP_HOST_RUNTIME ? 0 : 2;
  if (IsRedlineMode(mode))
    redline = RedlineOptionFromWords(redline, false, author ? 5 : 1, author ? 7 : 3, &argc, argv);

  float zDepth = 0;
  AP_GetScalarArg(window, &zDepth, "zdepth", 2, -999, 999, nullptr, nullptr, nullptr, 1, &argc,
                  argv);
  char color[kWordSize] = "";
  if (ZXCMD_TakeTextOption(window, "ZXCMD_OpenFile", "color", 5, color, sizeof color, &argc, argv) <
      0)
    return finish(0);

  // A zip package opens as its first file.
  const char* open = path;
  if (path) {
    AP_ZipHandle zip = nullptr;
    const int package = AP_OpenZip(path, &zip);
    if (package == AP_ZIP_NO_LIBRARY) {
      // A package that cannot be unpacked is not read as a drawing, nor
      // handed to the browser: the reason is said here.
      SetOpenErrorForPath(
          "File '%s' is a zip package and cannot be opened: the zip library is not available",
          path);
      UT_LastError = AP_OPEN_UNREADABLE;
      ShowOpenError(window);
      return finish(0);
    }
    if (package == AP_ZIP_OPENED) {
      int error = 0;
      unzipped = AP_UnzipPackage(zip, &error);
      if (unzipped && error == 0) {
        open = unzipped;
      } else if (unzipped) {
        AP_RemoveUnzippedFile(unzipped);
        std::free(unzipped);
        unzipped = nullptr;
      }
    }
  }

  // The kind.
  const bool newDocument = author && UT_TakeFlag("new", 2, &argc, argv);
  int kind = kKindCgm;
  if (!newDocument) {
    if (!open || !AP_ClassifyFile(open, &kind)) {
      refuse("File '%s' does not exist");
      return finish(0);
    }
    if (dialog && (kind & state.allowedKinds) == 0) {
      refuse("File '%s' format is not supported");
      return finish(0);
    }
    state.lastKind = kind;
  }

  // A file of no known kind is tried as a composite.
  if (kind == kKindUnknown && !newDocument) {
    int compositeRedline = mode == AP_MODE_AUTHOR_REDLINE    ? 1
                           : mode == AP_MODE_RUNTIME_REDLINE ? 0
                                                             : 2;
    if (IsRedlineMode(mode))
      compositeRedline = RedlineOptionFromWords(compositeRedline, true, author ? 5 : 1,
                                                author ? 7 : 3, &argc, argv);
    int result = OpenCompositeFrom(window, open, compositeRedline, zDepth);
    if (result && author) state.lastKind = kKindComposite;
    return finish(result);
  }

  Placement placement;
  if (!ReadPlacement(window, "ZXCMD_OpenFile", author, &placement, &argc, argv)) return finish(0);
  OB_Sheet* sheet = nullptr;
  int sheetType = 1;
  int result = 0;
  if (kind == kKindCgm || newDocument) {
    // The CGM road.
    char pathBuffer[kTextSize] = "";
    if (!newDocument) std::snprintf(pathBuffer, sizeof pathBuffer, "%s", open);
    AP_OpenCgmRequest request{};
    request.window = window;
    request.path = newDocument ? nullptr : pathBuffer;
    request.sheetName = newDocument ? "untitled" : placement.sheet;
    request.viewBoxName = placement.viewport;
    request.sheetType = &sheetType;
    request.create = newDocument ? 1 : 0;
    request.show = placement.show;
    request.redlineOption = redline;
    request.readOnly = author ? placement.readOnly : 0;
    request.xOffset = placement.xOffset;
    request.yOffset = placement.yOffset;
    request.scale = placement.scale;
    request.zDepth = zDepth;
    request.loadColor = color[0] ? color : nullptr;
    request.outSheet = &sheet;
    // A fetched copy is named in messages by the address it came from.
    std::string shown;
    if (FetchedUrl()) {
      char* bare = NET_UrlWithoutCredentials(FetchedUrl());
      shown = bare ? bare : "";
      std::free(bare);
    }
    request.shownName = shown.empty() ? nullptr : shown.c_str();
    result = AP_OpenCgmSheet(&request);
  } else {
    // The raster road.
    AP_ImagePlacement raster;
    ReadRasterPlacement(window, author, &raster, &argc, argv);
    // A fetched picture is a temporary copy: like a fetched composite it
    // gets no redline files beside it.
    const int imageRedline = FetchedUrl() ? AP_IMAGE_NO_REDLINING : redline;
    result = AP_OpenImageSheet(window, open, placement.sheet, &sheetType, placement.show,
                               placement.readOnly, placement.xOffset, placement.yOffset,
                               placement.scale, zDepth, &sheet, &raster, imageRedline);
    if (!result) {
      if (UT_LastError == AP_IMAGE_UNSUPPORTED)
        SetOpenError("The class of the image read is not supported");
      else
        SetOpenError("There was an image read error");
      if (UT_LastError != AP_IMAGE_UNSUPPORTED) UT_LastError = AP_IMAGE_READ_ERROR;
      // Said here: the fetch's caller leaves a picture read error quiet,
      // and the user would otherwise see nothing happen.
      ShowOpenError(window);
      return finish(0);
    }
  }
  if (!result) return finish(0);

  // The authoring host's interactive placement leaves the sheet where it
  // was read; the host only refreshes its sheet list.
  if (author && placement.interactive) WSYS_NotifySheetListChanged(window, 0);

  // The sheet's origin; a zip member keeps the package as its file.
  if (sheet) {
    AP_SheetData* sheetData = AP_GetSheetData(sheet);
    if (!sheetData) return finish(0);
    sheetData->origin = unzipped ? AP_ORIGIN_ZIP : 0;
    if (unzipped && path) {
      OB_SheetProperties file{};
      file.fileName = const_cast<char*>(path);
      OB_PutSheetProperties(sheet, &file, OB_SP_FILE_NAME);
    }
  }
  return finish(1);
}

int ZXCMD_OpenFetchedFile(const char* localPath, void* context) {
  auto* fetch = static_cast<FetchContext*>(context);
  if (!fetch) return ZXCMD_OpenFile(0, localPath, 0, nullptr);
  fetch->consumed = true;
  FetchedUrl() = fetch->url;
  const int result = ZXCMD_OpenFile(fetch->dialog, localPath, fetch->argc, fetch->argv);
  FetchedUrl() = nullptr;
  return result;
}

namespace {

// The browser fall-back: the browser is asked to open the typed path (in a
// frame when one was named), through the command table's "openurl".
int OpenInBrowser(OB_Window* window, const char* typed, const char* resolved, const char* frame) {
  std::vector<const char*> words = {"openurl", typed};
  if (frame && *frame) {
    words.push_back("-frame");
    words.push_back(frame);
  }
  const int code = UT_LastError;
  int result = AP_ExecuteArgv(AP_GetCommandContext(), BSH_TRUST_RESTRICTED,
                              static_cast<int>(words.size()), words.data());
  if (result == 1) return 1;
  if (State().openError.empty()) {
    SetOpenErrorForPath(code == AP_COMPOSITE_EMPTY ? "File '%s' format is not recognized"
                                                   : "File '%s' cannot be opened",
                        resolved);
  }
  ShowOpenError(window);
  return 0;
}

// The credentials of a URL ("#user#password") are no anchor.
bool SplitUrlCredentials(std::string* path, std::string* anchor) {
  size_t first = path->find('#');
  if (first == std::string::npos) return false;
  size_t second = path->find('#', first + 1);
  if (second == std::string::npos) return false;
  size_t third = path->find('#', second + 1);
  if (path->find(' ', first) < (third == std::string::npos ? path->size() : third)) return false;
  if (third != std::string::npos) {
    *anchor = path->substr(third + 1);
    path->erase(third);
  }
  return true;
}

}  // namespace

int ZXCMD_OpenFileCommand(BshContext* context, int argc, char** argv) {
  (void)context;
  OpenState& state = State();
  const bool bare = argc <= 1;
  const int host = AP_GetHostType();
  AP_WindowData* data = nullptr;
  int mode = 0;
  OB_Window* window = GraphicsTarget(&data, &mode);
  if (!window || !data) return 0;
  char path[kTextSize] = "";
  int gotFile = ZXCMD_TakeTextOption(window, "ZXCMD_OpenFileCommand", "file", 1, path, sizeof path,
                                     &argc, argv);
  if (gotFile < 0) return 0;
  const bool hasFileOption = gotFile == 1 || UT_HasOption("file", 1, &argc, argv);

  // The editor integration opens the named file directly.
  if (host == AP_HOST_BRIXMOOR) {
    if (gotFile != 1) return 0;
    return ZXCMD_OpenFile(0, path, argc, CopyWords(argc, argv));
  }
  state.openError.clear();
  if (host == AP_HOST_AUTHOR && UT_HasOption("new", 2, &argc, argv))
    return ZXCMD_OpenFile(0, nullptr, argc, CopyWords(argc, argv));

  char url[kUrlSize] = "";
  if (ZXCMD_TakeTextOption(window, "ZXCMD_OpenFileCommand", "url", 2, url, sizeof url, &argc,
                           argv) < 0)
    return 0;
  // The texts ZXCMD_OpenFile takes must fit before anything is fetched.
  if (ZXCMD_TakeTextOption(window, "ZXCMD_OpenFileCommand", "sheet", 1, nullptr, AP_SHEET_NAME_SIZE,
                           &argc, argv) < 0 ||
      ZXCMD_TakeTextOption(window, "ZXCMD_OpenFileCommand", "viewport", 1, nullptr, kWordSize,
                           &argc, argv) < 0 ||
      ZXCMD_TakeTextOption(window, "ZXCMD_OpenFileCommand", "color", 5, nullptr, kWordSize, &argc,
                           argv) < 0)
    return 0;
  char frame[kWordSize] = "";
  int gotFrame = ZXCMD_TakeTextOption(window, "ZXCMD_OpenFileCommand", "frame", 2, frame,
                                      sizeof frame, &argc, argv);
  if (gotFrame < 0) return 0;

  // The dialog's kinds and filter.
  state.allowedKinds = host == AP_HOST_AUTHOR                              ? 0x3f01b7f
                       : host == AP_HOST_PLUGIN || host == AP_HOST_ACTIVEX ? 0x10100f
                                                                           : 0x1d01b4f;

  // The dialog.
  int dialog = 0;
  const bool askDialog =
      UT_TakeFlag("dialog", 1, &argc, argv) | UT_TakeFlag("menu", 1, &argc, argv);
  if (askDialog || (hasFileOption && gotFile != 1) || bare) {
    AP_FileDialogRequest request;
    AP_InitFileDialogRequest(&request);
    int filter = AP_GetDialogFilterMask(0);
    if (filter == 0) filter = host == AP_HOST_AUTHOR ? kKindCgm : state.lastKind;
    AP_PrepareOpenDialog(&request, window, filter, 0, "File to Open");
    request.filterMask = state.allowedKinds;
    const char* remembered = AP_GetDialogFileName(0);
    if (remembered && *remembered) request.fileName = strdup(remembered);
    const int chosen = AP_RunFileDialog(window, &request);
    AP_RememberDialogChoice(&request, 0);
    bool ok = chosen && request.path && *request.path && std::strlen(request.path) < sizeof path;
    if (ok) std::snprintf(path, sizeof path, "%s", request.path);
    AP_FreeFileDialogRequest(&request);
    if (!ok) return 0;
    dialog = 1;
  }

  // The store's request (the store has one: none is made while a
  // transfer waits).
  NetStore* store = AP_GetRemoteStore();
  if (!store || AP_RefuseWhileFetching(nullptr)) return 0;
  NetRequest* request = NET_NewRequest(nullptr);
  if (!request) return 0;

  // The anchor, the directory source and the resolved path.
  std::string typed = path;
  std::string target = typed;
  std::string anchor;
  int scheme = UT_URL_NO_SCHEME;
  const bool isUrl = UT_GetUrlScheme(target.c_str(), &scheme) == 1;
  if (!(isUrl && SplitUrlCredentials(&target, &anchor))) {
    size_t hash = target.find('#');
    if (hash != std::string::npos) {
      anchor = target.substr(hash + 1);
      target.erase(hash);
    }
  }
  char* resolved = nullptr;
  const int dotted = ZXCMD_ResolveRelativePath(data->CurrentDirectory, target.c_str(), &resolved);
  if (!resolved) {
    NET_FreeRequest(request);
    return 0;
  }
  std::string directorySource = resolved;
  if (isUrl) {
    size_t hash = directorySource.find('#');
    if (hash != std::string::npos) directorySource.erase(hash);
  }

  // The request.
  int resolvedScheme = UT_URL_NO_SCHEME;
  const bool resolvedIsUrl = UT_GetUrlScheme(resolved, &resolvedScheme) == 1;
  request->url = strdup(resolved);
  request->localPath = resolvedIsUrl ? nullptr : strdup(resolved);
  request->completion = &ZXCMD_OpenFetchedFile;
  // The document's URL (-url, as the plug-in gives it) or the URL fetched.
  std::string fetchedUrl = resolvedIsUrl ? resolved : "";
  if (url[0] && UT_GetUrlScheme(url, nullptr) == 1) fetchedUrl = url;
  FetchContext fetch{argc, CopyWords(argc, argv), dialog,
                     fetchedUrl.empty() ? nullptr : fetchedUrl.c_str(), false};
  request->userData = &fetch;
  if (!fetch.argv || !request->url) {
    std::free(resolved);
    FreeWords(fetch.argv);
    NET_FreeRequest(request);
    return 0;
  }

  // A redline window keeps the document's URL.
  if (IsRedlineMode(mode)) {
    if (url[0]) {
      std::free(request->url);
      request->url = strdup(url);
      if (!request->localPath) request->localPath = strdup(resolved);
    }
    NET_SetDocumentUrl(request);
  }
  NET_SetCurrentRequest(store, request);

  // The fetch, then the anchor or the browser fall-back.
  int result = 0;
  const bool toFrame = (host == AP_HOST_PLUGIN || host == AP_HOST_ACTIVEX) && gotFrame == 1;
  if (!toFrame) {
    UT_LastError = 0;
    result = NET_FetchFile(store) == 1 ? 1 : 0;
  }
  if (!fetch.consumed) FreeWords(fetch.argv);
  if (result == 1) {
    // The anchor comes with the document: it runs under the restricted set.
    if (!anchor.empty())
      AP_ExecuteCommandWithTrust(AP_GetCommandContext(), BSH_TRUST_RESTRICTED, anchor.c_str());
  } else if (!toFrame && (UT_LastError == 1004 || UT_LastError == 1005 ||
                          UT_LastError == AP_IMAGE_READ_ERROR || NET_LastDownloadStopped())) {
    // A fetch that stalled or was cancelled was reported already: the
    // browser is not sent after it.
    result = 0;
  } else {
    // A fetched file's local copy stays ours: the browser gets the address
    // it came from. Neither the browser nor a message sees a URL's login.
    const bool fetchedCopy = !resolvedIsUrl && url[0] && UT_GetUrlScheme(url, nullptr) == 1;
    if (fetchedCopy) typed = url;
    char* shownTyped = isUrl || fetchedCopy ? NET_UrlWithoutCredentials(typed.c_str()) : nullptr;
    char* shownResolved = resolvedIsUrl ? NET_UrlWithoutCredentials(resolved) : nullptr;
    // The copy came from the browser: it shows the address in the current
    // frame itself rather than streaming it back to us once more.
    const char* toShowIn = toFrame ? frame : fetchedCopy ? "_current" : nullptr;
    result = OpenInBrowser(window, shownTyped ? shownTyped : typed.c_str(),
                           shownResolved ? shownResolved : resolved, toShowIn);
    std::free(shownTyped);
    std::free(shownResolved);
  }

  // The current directory follows the resolved path.
  if (result == 1 && !directorySource.empty() && !dotted) {
    size_t cut = directorySource.find_last_of("/\\");
    if (cut != std::string::npos && cut < sizeof data->CurrentDirectory)
      std::snprintf(data->CurrentDirectory, sizeof data->CurrentDirectory, "%.*s",
                    static_cast<int>(cut), directorySource.c_str());
  }
  // The store's temporary files go; an ActiveX host learns of the open.
  NET_RemoveTempFiles(store);
  if (host == AP_HOST_ACTIVEX && result == 1) WSYS_NotifyFileOpened(window, -1);
  std::free(resolved);
  return result;
}

int RTCMD_OpenCgm(BshContext*, int argc, char** argv) {
  int mode = 0;
  OB_Window* window = GraphicsTarget(nullptr, &mode);
  if (!window) {
    Diagnostic("RTCMD_OpenCgm", "Can't get current target window");
    return 0;
  }
  const char* handler = "RTCMD_OpenCgm";
  const bool bare = argc <= 1;
  char viewport[kWordSize] = "", color[kWordSize] = "";
  if (ZXCMD_TakeTextOption(window, handler, "viewport", 1, viewport, sizeof viewport, &argc, argv) <
          0 ||
      ZXCMD_TakeTextOption(window, handler, "color", 5, color, sizeof color, &argc, argv) < 0)
    return 0;
  const int show = UT_TakeFlag("noshow", 4, &argc, argv) ? 0 : 1;
  float xOffset = 0, yOffset = 0, scale = 1, zDepth = 0, value = 0;
  if (AP_GetScalarArg(window, &value, "xoffset", 1, -500000, 500000, nullptr, nullptr, nullptr, 0,
                      &argc, argv) == 1)
    xOffset = value;
  if (AP_GetScalarArg(window, &value, "yoffset", 1, -500000, 500000, nullptr, nullptr, nullptr, 0,
                      &argc, argv) == 1)
    yOffset = value;
  if (AP_GetScalarArg(window, &value, "scale", 2, 0.001f, 500000, nullptr, nullptr, nullptr, 1,
                      &argc, argv) == 1)
    scale = value;
  if (AP_GetScalarArg(window, &value, "zdepth", 2, -999, 999, nullptr, nullptr, nullptr, 1, &argc,
                      argv) == 1)
    zDepth = value;
  int redline = mode == AP_MODE_AUTHOR_REDLINE ? 1 : mode == AP_MODE_RUNTIME_REDLINE ? 0 : 2;
  if (IsRedlineMode(mode)) redline = RedlineOptionFromWords(redline, true, 5, 7, &argc, argv);
  const bool askDialog =
      UT_TakeFlag("dialog", 1, &argc, argv) | UT_TakeFlag("menu", 1, &argc, argv) || bare;
  char path[kTextSize] = "";
  char sheet[AP_SHEET_NAME_SIZE] = "";
  if (!askDialog) {
    int got = ZXCMD_TakeTextOption(window, handler, "file", 1, path, sizeof path, &argc, argv);
    if (got != 1) return 0;
    if (ZXCMD_TakeTextOption(window, handler, "sheet", 1, sheet, sizeof sheet, &argc, argv) < 0)
      return 0;
  }
  int sheetType = 1;
  AP_OpenCgmRequest request{};
  request.window = window;
  request.path = path;
  request.sheetName = sheet;
  request.viewBoxName = viewport;
  request.sheetType = &sheetType;
  request.dialog = askDialog ? 1 : 0;
  request.show = show;
  request.redlineOption = redline;
  request.xOffset = xOffset;
  request.yOffset = yOffset;
  request.scale = scale;
  request.zDepth = zDepth;
  request.loadColor = color[0] ? color : nullptr;
  return AP_OpenCgmSheet(&request);
}

int ZXCMD_OpenComposite(BshContext*, int argc, char** argv) {
  AP_WindowData* data = nullptr;
  int mode = 0;
  OB_Window* window = GraphicsTarget(&data, &mode);
  if (!window) {
    Diagnostic("ZXCMD_OpenComposite", "Can't get current target window");
    return 0;
  }
  if (!data) return 0;
  int redline = mode == AP_MODE_AUTHOR_REDLINE ? 1 : mode == AP_MODE_RUNTIME_REDLINE ? 0 : 2;
  if (IsRedlineMode(mode)) redline = RedlineOptionFromWords(redline, true, 5, 7, &argc, argv);
  char path[kTextSize] = "";
  int got = ZXCMD_TakeTextOption(window, "ZXCMD_OpenComposite", "filename", 1, path, sizeof path,
                                 &argc, argv);
  if (got < 0) return 0;
  float zDepth = 0;
  AP_GetScalarArg(window, &zDepth, "zdepth", 2, -999, 999, nullptr, nullptr, nullptr, 1, &argc,
                  argv);
  return AP_OpenComposite(window, got == 1 ? path : nullptr, redline, zDepth);
}

namespace {

// openwindow and openremotewindow: a new window with the options, made the
// target, then a file opened in it.
int OpenWindowCommon(BshContext* context, int argc, char** argv, bool remote) {
  const char* handler = remote ? "ZXCMD_OpenRemoteWindow" : "ZXCMD_OpenWindow";
  OB_Window* parent = GraphicsTarget(nullptr, nullptr);
  const bool parentIsGraphics = parent != nullptr;
  if (!parent) parent = AP_GetMainWindow();
  if (!parent) {
    Diagnostic(handler, "Can't get main window");
    return 0;
  }
  AP_WindowOptions* options = AP_GetDefaultWindowOptions();
  char windowName[257] = "";
  char title[256] = "";
  int noTarget = 0;
  AP_ParseWindowOptions(options, windowName, title, &noTarget, nullptr, parent, &argc, argv);
  if (remote) {
    int id = 0;
    if (AP_GetIntegerArg(parent, &id, "id", 2, 0, 2147483647, nullptr, nullptr, nullptr, &argc,
                         argv) != 1)
      return 0;
  }
  OB_Window* window = nullptr;
  AP_OpenWindowWithOptions(parent, nullptr, &window, options);
  if (window && !noTarget) {
    AP_SetTargetWindow(window);
    if (UT_TakeFlag("cgm", 3, &argc, argv)) {
      // The remaining words go to the opener as words, never as a text.
      std::vector<const char*> words = {remote ? "opencgm" : "openfile"};
      for (int i = argv[0] && std::strcmp(argv[0], "openwindow") == 0 ? 1 : 0; i < argc; ++i)
        words.push_back(argv[i]);
      AP_ExecuteArgv(context, BSH_GetTrust(), static_cast<int>(words.size()), words.data());
    } else if (UT_TakeFlag("cmp", 3, &argc, argv)) {
      if (remote)
        ZXCMD_OpenComposite(context, argc, argv);
      else
        ZXCMD_OpenFileCommand(context, argc, argv);
    }
    AP_WindowData* data = AP_GetWindowData(window);
    if (data && data->WindowMode == AP_MODE_AUTHOR_REDLINE)
      AP_RegisterTool(window, "selectredline");
  }
  if (!remote) {
    AP_UpdateMenus(nullptr);
  } else if (parentIsGraphics) {
    AP_UpdateMenus(parent);
  }
  return 1;
}

}  // namespace

int ZXCMD_OpenWindow(BshContext* context, int argc, char** argv) {
  return OpenWindowCommon(context, argc, argv, false);
}

int ZXCMD_OpenRemoteWindow(BshContext* context, int argc, char** argv) {
  return OpenWindowCommon(context, argc, argv, true);
}

int ZXCMD_OpenRedlines(BshContext*, int, char**) {
  OB_Window* window = nullptr;
  AP_WindowData* data = nullptr;
  const int mode = AP_GetTargetWindow(&window, &data);
  if (!window) {
    WSYS_MessageBox(nullptr, "Cannot get current target window.", "loadredlines", 2);
    return 0;
  }
  if (!IsRedlineMode(mode)) {
    WSYS_MessageBox(window, "Target window must be a redline window.", "loadredlines", 2);
    return 0;
  }
  OB_Sheet* target = AP_GetTargetSheet(window);
  if (!data || !target) {
    WSYS_MessageBox(window, "There is no drawing to open redline files for.", "loadredlines", 2);
    return 0;
  }
  const std::string file = target->properties.fileName ? target->properties.fileName : "";
  const NetRequest* document = NET_GetDocumentUrl();
  // A drawing the plug-in was handed from a local file keeps its path as
  // the document's address; its redline files lie beside it.
  const bool remote = document && AP_IsServerDocumentUrl(document->url);
  int count = 0;
  char** names = nullptr;
  {
    AP_BusyCursorGuard busy(window);
    AP_ListRedlineFiles(window, file.c_str(), &count, &names);
    if (remote)
      AP_OpenServerRedlines(document, 1, 0);
    else if (!file.empty())
      AP_SetupRedlining(window, file.c_str(), 1, count, names, 1, 0);
    AP_FreeRedlineFileList(names, count);
  }
  // Nothing beside a local drawing: the user learns that there was nothing
  // to open.
  if (!remote && count == 0)
    WSYS_MessageBox(window, "No redline files were found beside the drawing.", "loadredlines", 2);
  // The target sheet goes above every other sheet.
  OB_MoveSheet(target, nullptr);
  AP_UpdateMenus(window);
  return 1;
}
