// The saving and closing commands "savewindow", "savesinglecgm",
// "saveredlining", "closesheet" and "closewindow". They write files, so the
// command table keeps the three save words out of the restricted set that
// document and stream texts run under.

#include "commands/zx_save.h"

#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_close.h"
#include "app/ap_coords.h"
#include "app/ap_dialogs.h"
#include "app/ap_filedialog.h"
#include "app/ap_netstore.h"
#include "app/ap_records.h"
#include "app/ap_save.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "app/ap_window_image.h"
#include "app/rl_files.h"
#include "commands/zx_commands.h"
#include "commands/zx_query_util.h"
#include "foundation/ut_error.h"
#include "foundation/ut_file.h"
#include "foundation/ut_option.h"
#include "foundation/ut_sidefile.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"
#include "redline/net_store.h"

namespace {

constexpr int kCgm = 1, kComposite = 2, kTiff = 4, kGif = 8, kUnknown = 0x100000;
constexpr const char* kSaveError = "Save Window Error";

// The kind of the last save; the save dialog's filter starts from it.
int g_lastSaveType = kCgm;

struct Keyword {
  const char* word;
  int kind;
};
constexpr Keyword kKeywords[] = {
    {"ras", 512},     {"tif", 4},          {"png", 0x1000000},  {"gif", 8},   {"pcx", 2048},
    {"bmp", 64},      {"jpg", 4096},       {"tga", 128},        {"eps", 256}, {"pict", 0x4000},
    {"img", 0x20000}, {"singlecgm", kCgm}, {"cmp", kComposite},
};
constexpr const char* kCompressions[] = {"none",     "not used", "lzw",      "not used",
                                         "not used", "not used", "not used", "g4",
                                         "packbits", "jpeg",     "huffman",  "png"};

int KindOfKeyword(const char* word) {
  for (const Keyword& k : kKeywords)
    if (std::strcmp(word, k.word) == 0) return k.kind;
  return kUnknown;
}

bool IsRaster(int kind) {
  return kind != kCgm && kind != kComposite && kind != kUnknown;
}

bool HasUrlScheme(const char* path) {
  if (!path) return false;
  const char* colon = std::strstr(path, "://");
  if (!colon || colon == path) return false;
  for (const char* p = path; p < colon; ++p)
    if (!(std::isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.'))
      return false;
  return true;
}

void Warn(OB_Window* window, const char* text) {
  AP_ShowMessage(window, text, kSaveError, 2);
}

// The report of a road that ends without saving.
int ErrorReport(OB_Window* window) {
  switch (UT_LastError) {
    case 12035:
      Warn(window, "There are no sheets to save in window.");
      break;
    case 12036:
      Warn(window, "There are no visible sheets to save in window.");
      break;
    case 12039:
      Warn(window, "There are no visible objects to save in window.");
      break;
    default:
      break;
  }
  return 0;
}

// Redlines of a drawing that came from a web or FTP server go back to it;
// a drawing handed over from a local file keeps its redline files beside it,
// as its redline sheets were set up.
bool ServerDocument() {
  const NetRequest* document = NET_GetDocumentUrl();
  if (!document || !document->url) return false;
  for (const char* scheme : {"http://", "https://", "ftp://"})
    if (strncasecmp(document->url, scheme, std::strlen(scheme)) == 0) return true;
  return false;
}

bool RedlineWindow(int mode) {
  return mode == AP_MODE_RUNTIME_REDLINE || mode == AP_MODE_AUTHOR_REDLINE;
}

// The sheet whose file a redline save writes: the window's new redline
// sheet (which the save writes as a new numbered file, so that an opened
// redline file is never written over with it), else the target sheet when
// it is a redline sheet, else the last redline sheet, else the first sheet.
OB_Sheet* RedlineSheet(OB_Window* window) {
  for (OB_ListLink* l = window->sheets.head; l; l = l->next)
    if (AP_IsNewRedlineSheet(OB_ListRecord<OB_Sheet>(l))) return OB_ListRecord<OB_Sheet>(l);
  OB_Sheet* target = AP_GetTargetSheet(window);
  int type = -1;
  if (target && OB_GetSheetType(target, &type) == 0 && type == OB_SHEET_REDLINE) return target;
  OB_Sheet* last = nullptr;
  for (OB_ListLink* l = window->sheets.head; l; l = l->next) {
    OB_Sheet* s = OB_ListRecord<OB_Sheet>(l);
    if (OB_GetSheetType(s, &type) == 0 && type == OB_SHEET_REDLINE) last = s;
  }
  if (last) return last;
  return window->sheets.head ? OB_ListRecord<OB_Sheet>(window->sheets.head) : nullptr;
}

// A new temporary file for an upload; "" when none could be made.
std::string TempFile() {
  char path[UT_MAX_PATH];
  return UT_MakeTempFileName(path) ? path : "";
}

// Runs the save dialog; the chosen path ("" when cancelled) and kind.
std::string AskPath(OB_Window* window, int mode, int kind, int* chosen) {
  AP_FileDialogRequest dialog;
  AP_PrepareOpenDialog(&dialog, window, RedlineWindow(mode) ? kCgm : 0xF, 0, "File to Save");
  dialog.save = 1;
  dialog.chosenFilter = kind;
  if (dialog.pattern) AP_ConvertFileFilter(&dialog.chosenFilter, dialog.pattern, 0);
  const int picked = AP_RunFileDialog(window, &dialog);
  AP_RememberDialogChoice(&dialog, 0);
  std::string path = picked && dialog.path ? dialog.path : "";
  *chosen = picked ? dialog.chosenFilter : kUnknown;
  AP_FreeFileDialogRequest(&dialog);
  return path;
}

// The expected width from the height keeps the box's aspect within one
// pixel; an original-size image always passes.
int CheckSaveAspect(int height, int width, int originalSize, double ratio) {
  if (originalSize) return 1;
  if (!(ratio > 0) || !std::isfinite(ratio)) return 0;
  const long expected = static_cast<long>(std::floor(height / ratio + 0.5));
  return std::labs(expected - width) <= 1 ? 1 : 0;
}

// The window image's extent, freed with the command.
struct Extent {
  OB_Sheet** sheets = nullptr;
  int count = 0;
  float box[4] = {0, 0, 0, 0};
  int pixelWidth = 0, pixelHeight = 0;
  int single = 0;
  int imageWidth = 0, imageHeight = 0;
  ~Extent() { std::free(sheets); }
};

// The box's size in device pixels of the window's view.
void BoxPixels(OB_Window* window, const float* box, int* width, int* height) {
  float pixel = 0;
  if (OB_LengthFromDevice(window, &pixel, 1.0f) != 0 || !(std::fabs(pixel) > 0)) pixel = 1;
  pixel = std::fabs(pixel);
  const double w = std::fabs(box[2] - box[0]) / pixel, h = std::fabs(box[3] - box[1]) / pixel;
  *width = static_cast<int>(std::fmin(std::lround(w), 1 << 16));
  *height = static_cast<int>(std::fmin(std::lround(h), 1 << 16));
}

// Writes the window image beside the target and renames it over the
// target only when it is complete, as the export does with metafiles: a
// failed save leaves the old file as it was and no side file, and a link in
// the target's place keeps pointing at the new picture.
int SaveImageBeside(OB_Window* window, const Extent& extent, const std::string& path, int kind,
                    int width, int height, int compression, int resolution, int depth) {
  const std::string target = UT_ReplacedFile(path.c_str());
  if (target.empty()) {
    UT_Diagnostic(
        "[ZXCMD_SaveWindow] ***%s: a link of another user (or a loop of links) is not followed, "
        "and "
        "nothing is written***\n",
        path.c_str());
    return 0;
  }
  UT_SideFile side;
  if (!UT_MakeSideFile(target.c_str(), &side)) return 0;
  AP_WindowImageRequest request{
      window, extent.sheets, extent.count, extent.box, side.writePath.c_str(), kind, width,
      height, compression,   resolution,   depth,      extent.single};
  const bool saved = AP_SaveWindowImage(&request) && UT_CommitSideFile(&side, target);
  if (!saved) UT_DiscardSideFile(&side);
  return saved ? 1 : 0;
}

}  // namespace

int ZXCMD_CheckSaveAspect(OB_Window*, int height, int width, int originalSize, double ratio) {
  return CheckSaveAspect(height, width, originalSize, ratio);
}

int ZXCMD_SaveWindow(BshContext*, int argc, char** argv) {
  int mode = 0;
  OB_Window* window = ZX_AnyTarget("ZXCMD_SaveWindow", &mode);
  if (!window) return 0;
  const int allGroups = UT_TakeFlag("allgroups", 4, &argc, argv);
  float ll[2], ur[2];
  const bool boxGiven = UT_GetOptionPair("%f", "ll", 2, &ll[0], &ll[1], 0, &argc, argv) == 1 &&
                        UT_GetOptionPair("%f", "ur", 2, &ur[0], &ur[1], 0, &argc, argv) == 1;
  // The window image's extent: the visible sheets, the world box and its
  // pixel size, and the picture's own size when it is one image alone.
  Extent extent;
  if (boxGiven) {
    UT_Point a{ll[0], ll[1]}, b{ur[0], ur[1]};
    AP_ConvertUserPoint(window, &a, 0);
    AP_ConvertUserPoint(window, &b, 0);
    extent.box[0] = a.x, extent.box[1] = a.y, extent.box[2] = b.x, extent.box[3] = b.y;
  }
  UT_LastError = 0;
  int collectedWidth = 0, collectedHeight = 0;
  if (!AP_CollectVisibleSheets(window, &extent.sheets, &extent.count, extent.box, boxGiven,
                               &extent.single, &collectedWidth, &collectedHeight))
    return ErrorReport(window);
  BoxPixels(window, extent.box, &extent.pixelWidth, &extent.pixelHeight);
  if (extent.single) extent.imageWidth = collectedWidth, extent.imageHeight = collectedHeight;

  const int dialog = UT_TakeFlag("dialog", 1, &argc, argv);
  char typeWord[256] = "";
  const int typeGiven = UT_GetOption("%s", "type", 1, typeWord, sizeof typeWord, &argc, argv);
  char file[1024] = "";
  const int fileGiven = UT_GetOption("%s", "file", 1, file, sizeof file, &argc, argv);
  const int redline = UT_TakeFlag("redline", 1, &argc, argv);
  int kind = kCgm;
  if (typeGiven == 1) {
    kind = KindOfKeyword(typeWord);
    g_lastSaveType = kind;
    if (kind == kUnknown) {
      Warn(window, "Specified file type is not supported");
      return 0;
    }
  } else if (typeGiven == -1) {
    g_lastSaveType = kUnknown;
    Warn(window, "Specified file type is not supported");
    return 0;
  }

  std::string target, uploadUrl;
  bool upload = false, redlineUpload = false, redlineSave = false;
  int width = extent.pixelWidth, height = extent.pixelHeight;
  int originalSize = 0, explicitSize = 0, compression = 1, resolution = 300, depth = 24;
  if (dialog) {
    int chosen = kUnknown;
    target = AskPath(window, mode, typeGiven == 1 ? kind : g_lastSaveType, &chosen);
    if (target.empty()) return 0;
    g_lastSaveType = chosen;
    kind = chosen;
    if (HasUrlScheme(target.c_str())) {
      uploadUrl = target;
      target = TempFile();
      upload = true;
      if (target.empty()) return 0;
    }
    // Raster kinds need the image-options dialog, which this system does
    // not show: it counts as cancelled.
    if (kind != kCgm && kind != kComposite) return 0;
  } else if (fileGiven == 1) {
    if (typeGiven != 1) return 0;
    target = file;
    if (IsRaster(kind)) {
      int h = 0, w = 0;
      const int hGot = UT_GetOption("%d", "height", 1, &h, 0, &argc, argv);
      const int wGot = UT_GetOption("%d", "width", 1, &w, 0, &argc, argv);
      const int original = UT_TakeFlag("originalsize", 4, &argc, argv);
      if (hGot == 1 && wGot == 1) {
        height = h, width = w, explicitSize = 1;
      } else if (original && extent.single) {
        width = extent.imageWidth, height = extent.imageHeight, originalSize = 1;
      }
    }
    char name[256] = "";
    const int got = UT_GetOption("%s", "compression", 4, name, sizeof name, &argc, argv);
    if (got != 0) {
      compression = -1;
      for (int i = 0; got == 1 && i < 12; ++i)
        if (std::strcmp(name, kCompressions[i]) == 0 && std::strcmp(name, "not used") != 0)
          compression = i;
      if (compression < 0) {
        Warn(window, "The compression type entered is not supported");
        return 0;
      }
    }
    int value = 0;
    if (UT_GetOption("%d", "resolution", 3, &value, 0, &argc, argv) == 1) resolution = value;
    if (UT_GetOption("%d", "depth", 3, &value, 0, &argc, argv) == 1)
      depth = value == 1 || value == 8 ? value : 24;
  } else {
    kind = kCgm;
    if (redline) {
      redlineSave = true;
    } else {
      int chosen = kUnknown;
      target = AskPath(window, mode, g_lastSaveType, &chosen);
      if (target.empty()) return 0;
      kind = chosen;
    }
    g_lastSaveType = kind;
    if (!redlineSave) {
      if (HasUrlScheme(target.c_str())) {
        uploadUrl = target;
        target = TempFile();
        upload = true;
        if (target.empty()) return 0;
      }
    } else if (ServerDocument()) {
      target = TempFile();
      redlineUpload = true;
      if (target.empty()) return 0;
    } else {
      OB_Sheet* sheet = RedlineSheet(window);
      if (!sheet || !sheet->properties.fileName || !*sheet->properties.fileName) return 0;
      target = sheet->properties.fileName;
    }
  }

  int saved = 0;
  if (kind == kCgm) {
    const int keepVdc = UT_TakeFlag("preservecgmvdc", 14, &argc, argv);
    if (redlineSave) {
      AP_SaveWindowRequest request{window, target.c_str(), 1, 1, 0, keepVdc};
      saved = AP_SaveWindowSheets(&request);
    } else {
      const int print = UT_TakeFlag("print", 1, &argc, argv);
      saved = AP_SaveSingleCgm(window, target.c_str(), 0, print, keepVdc,
                               allGroups ? AP_ASK_ASSUME_YES : AP_ASK_NEVER);
    }
  } else if (kind == kComposite) {
    if (mode != AP_MODE_AUTHOR)
      ZX_Diagnostic("ZXCMD_SaveWindow", "***Target window must be an author edit window***\n");
    // Composite saves from a window write nothing in this system, so they
    // report failure rather than success.
    return ErrorReport(window);
  } else {
    if (!explicitSize) {
      const double ratio = static_cast<double>(extent.box[3] - extent.box[1]) /
                           static_cast<double>(extent.box[2] - extent.box[0]);
      if (!CheckSaveAspect(height, width, originalSize, std::fabs(ratio))) {
        Warn(window, "Aspect ratio of image to be saved is invalid");
        return 0;
      }
    }
    if (kind == kTiff && (compression == 8 || compression == 7 || compression == 10)) depth = 1;
    if (kind == kGif) depth = 8;
    saved = SaveImageBeside(window, extent, target, kind, width, height, compression, resolution,
                            depth);
    if (!saved) {
      Warn(window, "An error occurred when attempting to save the image");
      return ErrorReport(window);
    }
  }
  if (!saved) return 0;

  if (upload || redlineUpload) {
    NetStore* store = AP_GetRemoteStore();
    const int sent =
        store && !AP_RefuseWhileFetching(nullptr) &&
        NET_RunRedlineUpload(store, upload ? uploadUrl.c_str() : nullptr, target.c_str());
    if (!sent) {
      // The saved drawing stays where it was written and stays editable;
      // the box says why the server does not have it.
      const std::string why = store ? NET_LastFailure("uploaded") : std::string();
      const bool refused = why.rfind("could not be", 0) != 0;
      if (refused) UT_Diagnostic("[ZXCMD_SaveWindow] ***The upload %s***\n", why.c_str());
      const std::string text = "The file could not be uploaded to the server." +
                               (refused ? "\nThe upload " + why : std::string()) +
                               "\nIt is kept as  " + target;
      Warn(window, text.c_str());
      return 0;
    }
    if (AP_WindowData* data = AP_GetWindowData(window)) data->RedlineEditable = 0;
  }
  return 1;
}

int ZXCMD_SaveSingleCgm(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  if (!window) {
    ZX_Diagnostic("ZXCMD_SaveSingleCgm", "Error: No target window found.\n");
    return 0;
  }
  const int print = UT_TakeFlag("print", 1, &argc, argv);
  char name[1024] = "";
  const int as = UT_GetOption("%s", "as", 1, name, sizeof name, &argc, argv);
  if (as == -1) return 0;
  return AP_SaveSingleCgm(window, name, as == 1 ? 0 : 1, print, 0, AP_ASK_NEVER);
}

int ZXCMD_SaveRedlining(BshContext* context, int, char**) {
  int mode = 0;
  OB_Window* window = ZX_AnyTarget("ZXCMD_SaveRedlining", &mode);
  if (!window) return 0;
  if (!RedlineWindow(mode)) {
    ZX_Diagnostic("ZXCMD_SaveRedlining", "***Target window must be a redline edit window***\n");
    return 0;
  }
  char word[] = "savewindow";
  char flag[] = "-redline";
  char* words[] = {word, flag, nullptr};
  return ZXCMD_SaveWindow(context, 2, words);
}

int RTCMD_CloseSheet(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget("RTCMD_CloseSheet");
  if (!window) return 0;
  const int force = UT_TakeFlag("force", 1, &argc, argv);
  std::vector<std::string> elements;
  std::vector<const char*> pointers;
  if (const int list = ZX_ListOption(&argc, argv, &elements, &pointers)) {
    if (list < 0) return 0;
    for (const std::string& sheet : elements) {
      AP_CloseNamedRequest request{window, sheet.c_str(), force};
      if (!AP_CloseNamedSheet(&request)) return 0;
    }
    return 1;
  }
  char name[1024] = "";
  if (UT_GetOption("%s", "sheet", 1, name, sizeof name, &argc, argv) == 1) {
    AP_CloseNamedRequest request{window, name, force};
    return AP_CloseNamedSheet(&request);
  }
  AP_CloseSheetsRequest request{window, UT_TakeFlag("all", 1, &argc, argv), force};
  return AP_CloseSheets(&request);
}

int ZXCMD_CloseWindow(BshContext*, int argc, char** argv) {
  int result = 0;
  if (UT_HasOption("all", 1, &argc, argv)) {
    result = AP_CloseWindows(nullptr, 1);
    AP_SetAllTargetWindows(nullptr);
  } else {
    OB_Window* window = ZX_GraphicsTarget("ZXCMD_CloseWindow");
    if (!window) return 0;
    result = AP_CloseWindows(window, 0);
  }
  AP_UpdateMenus(nullptr);
  return result;
}
