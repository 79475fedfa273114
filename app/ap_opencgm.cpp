#include "app/ap_opencgm.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "app/ap_filedialog.h"
#include "app/ap_opentext.h"
#include "app/ap_pagesetup.h"
#include "app/ap_prefs.h"
#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_symbol.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "app/ob_profile.h"
#include "app/rl_files.h"
#include "DID/draw/did_device.h"
#include "cgmrt/rti/rti.h"
#include "foundation/ut_error.h"
#include "foundation/ut_file.h"
#include "foundation/ut_time.h"
#include "foundation/wsys.h"
#include "loader/ob_load.h"
#include "loader/zxk_driver.h"
#include "loader/zxk_prefs.h"
#include "loader/zxk_state.h"
#include "model/ob_access.h"
#include "model/ob_color.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "redline/net_store.h"

namespace {

// The program-wide list of symbol libraries the last open could not
// resolve.
struct OpenModule {
  std::vector<std::string> unresolved;
  // Where reading a damaged file stopped (its byte offset), -1 when the
  // last open did not stop on damage; and why, when the reader told.
  int64_t stopOffset = -1;
  std::string stopReason;
};

OpenModule& Module() {
  static OpenModule module;
  return module;
}

int Finish(int code) {
  UT_LastError = code;
  return code == 0 ? 1 : 0;
}

// A read of the metafile failed: the reader tells where it stopped, and why
// when an element there went past one of its limits.
int Unreadable() {
  Module().stopOffset = RTI_GetStopOffset();
  Module().stopReason = RTI_GetStopReason();
  return AP_OPEN_UNREADABLE;
}

// Where reading a damaged file stopped, in the terms that find the place:
// the line and column (both from 1) in a clear-text metafile, the byte
// offset in a binary one; then why, when the reader told.
std::string StopPlace(const std::string& path, int64_t offset) {
  const std::string& reason = Module().stopReason;
  const std::string end = reason.empty() ? "." : ": " + reason + ".";
  int encoding = 0;
  if (RTI_InquireCgmFile(path.c_str(), &encoding, nullptr) == 0 && encoding == RTI_ENC_CLEAR_TEXT) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      int64_t line = 1, column = 1;
      for (int64_t i = 0; i < offset; ++i) {
        const int c = std::fgetc(f);
        if (c == EOF) break;
        if (c == '\n') {
          ++line;
          column = 1;
        } else {
          ++column;
        }
      }
      // The place is that of the element that failed, after the blanks and
      // line ends before it.
      for (int c = std::fgetc(f); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = std::fgetc(f)) {
        if (c == '\n') {
          ++line;
          column = 1;
        } else {
          ++column;
        }
      }
      std::fclose(f);
      return "Reading stopped at line " + std::to_string(line) + ", column " + std::to_string(column) +
             end;
    }
  }
  return "Reading stopped at byte " + std::to_string(offset) + end;
}

void AddError(const std::string& text) {
  AP_AddOpenError(text.c_str());
}

bool ErrorListEmpty() {
  return AP_OpenErrorsEmpty() == 1;
}

void ShowErrors(OB_Window* window, const char* title) {
  AP_ShowOpenErrors(window, title);
}

}  // namespace

void AP_AddOpenError(const char* text) {
  RTI_AddError(text ? text : "", 2, "AP_OpenCgmSheet", 0);
}

int AP_OpenErrorsEmpty(void) {
  RTI_ErrorEntry* entries = nullptr;
  int count = 0;
  RTI_GetErrorList(&entries, &count);
  return count == 0 ? 1 : 0;
}

void AP_ShowOpenErrors(OB_Window* window, const char* title) {
  RTI_ErrorEntry* entries = nullptr;
  int count = 0;
  RTI_GetErrorList(&entries, &count);
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (!entries[i].message) continue;
    if (!text.empty()) text += "\n";
    text += entries[i].message;
  }
  if (!text.empty()) WSYS_MessageBox(window, text.c_str(), title, 2);
  RTI_ClearErrorList();
}

namespace {

// Whether the sheet holds a load colour (its string5): most hold none of
// their rarely used parts.
bool HasLoadColor(const OB_Sheet* sheet) {
  return sheet->more && sheet->more->string5;
}

// Copies `text` into a name buffer, cut to fit (without the format
// parser: a drawing opened a sheet a picture names every sheet).
void CopyName(char* out, const char* text) {
  const size_t length = text ? strnlen(text, AP_SHEET_NAME_SIZE - 1) : 0;
  std::memmove(out, text ? text : "", length);
  out[length] = '\0';
}

// Takes the page record the reader kept from the picture just read. The
// window's page set-up follows it only while it has none; the record is
// taken either way, so that it never reaches a later open.
void TakePageRecord(OB_Window* window, bool apply) {
  ZXK_PageProperties* record = nullptr;
  if (ZXK_TakePageProperties(&record) != 0 || !record || !apply) return;
  const AP_PageSetup* setup = AP_GetPageSetup(window);
  if (!setup || setup->Active) return;
  AP_MetafilePage page{};
  page.PaperWidth = record->paperWidth;
  page.PaperHeight = record->paperHeight;
  std::memcpy(page.PageBox, record->pageBorder, sizeof page.PageBox);
  std::memcpy(page.DrawingBox, record->printExtent, sizeof page.DrawingBox);
  page.Orientation = record->pageOrientation;
  page.OutputUnits = record->outputUnits;
  AP_SetPageSetupFromMetafile(window, &page);
}

// The window takes the drawing's background when the sheet is its only one;
// a shown window gets it through the window system at once.
bool TakeBackground(OB_Window* window, OB_Sheet* sheet, int show) {
  const ZXK_MetafileState* state = sheet->metafileState;
  if (!state || !state->background) return false;
  OB_WindowProperties block{};
  OB_ColorEntry spec{nullptr, state->background->red, state->background->green,
                     state->background->blue};
  block.background = &spec;
  OB_PutWindowProperties(window, &block, OB_WP_BACKGROUND);
  if (show) return WSYS_SetBackgroundColor(window, WSYS_Rgb{spec.red, spec.green, spec.blue}) != 0;
  // Without display the drawing context alone takes it.
  if (AP_WindowData* data = AP_GetWindowData(window)) {
    if (data->DrawingContext)
      DID_SetBackgroundColor(data->DrawingContext, spec.red, spec.green, spec.blue);
  }
  return true;
}

// A chosen drawing must be a readable file; the reason goes to the error
// list otherwise.
bool CheckReadable(const std::string& path) {
  struct stat st;
  std::string text;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    text = "Unable to open CGM file '" + path + "', it is a directory";
  } else if (access(path.c_str(), R_OK) == 0) {
    return true;
  } else if (access(path.c_str(), F_OK) == 0) {
    text = "Unable to open CGM file '" + path + "'.\nThe user has no read rights.";
  } else {
    text = "Unable to open CGM file '" + path + "'.\nThe file does not exist.";
  }
  AddError(text);
  return false;
}

// Reads the symbol libraries a metafile names (NULL-ended `symbols` of
// `count`), noting those that cannot be read; `code` becomes
// AP_OPEN_UNRESOLVED when one could not.
void ReadLibraries(char** symbols, int count, int* code) {
  Module().unresolved.clear();
  for (int i = 0; i < count; ++i) {
    if (!symbols[i] || !*symbols[i]) continue;
    OB_Sheet* symbol = nullptr;
    if (!AP_LoadLibraryByName(symbols[i], &symbol)) {
      Module().unresolved.push_back(symbols[i]);
      *code = AP_OPEN_UNRESOLVED;
    }
  }
}

}  // namespace

int AP_IsServerDocumentUrl(const char* url) {
  if (!url) return 0;
  for (const char* scheme : {"http://", "https://", "ftp://"})
    if (strncasecmp(url, scheme, std::strlen(scheme)) == 0) return 1;
  return 0;
}

int AP_GetUnresolvedSymbols(char*** names, int* count) {
  if (names) *names = nullptr;
  if (count) *count = 0;
  if (!names || !count) return 0;
  const std::vector<std::string>& list = Module().unresolved;
  char** out = static_cast<char**>(std::calloc(list.size() + 1, sizeof(char*)));
  if (!out) return 0;
  for (size_t i = 0; i < list.size(); ++i) out[i] = strdup(list[i].c_str());
  *names = out;
  *count = static_cast<int>(list.size());
  return 1;
}

void AP_RedrawSheetsFrom(OB_Window* window, OB_Sheet* sheet) {
  // The sheets above the new one are drawn over it in list order; drawing
  // the window without erasing paints the same pixels.
  if (window && sheet) AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
}

AP_ReadBatch::AP_ReadBatch() {
  ZXK_BeginLoadBatch();
}

AP_ReadBatch::~AP_ReadBatch() {
  ZXK_EndLoadBatch();
}

AP_SheetNames* AP_BatchSheetNames(OB_Window* window, AP_ReadBatch* batch) {
  if (!window || !batch) return nullptr;
  if (!batch->collected || batch->sheets != window->sheets.count) {
    batch->collected = AP_CollectSheetNames(window, &batch->names) != 0;
    if (!batch->collected) return nullptr;
    batch->sheets = window->sheets.count;
    batch->deepest = -std::numeric_limits<float>::infinity();
    for (OB_ListLink* l = window->sheets.head; l; l = l->next) {
      if (const AP_SheetData* data = AP_PeekSheetData(OB_ListRecord<OB_Sheet>(l)))
        batch->deepest = std::max(batch->deepest, data->zDepth);
    }
  }
  return &batch->names;
}

int AP_ReadCgmIntoSheets(OB_Window* window, OB_View* view, OB_SheetProperties* properties,
                         const char* viewBoxName, int show, OB_Sheet** outSheet, char** profileId,
                         float zDepth, const char* loadColor, char* name) {
  return AP_ReadCgmIntoSheetsBatch(window, view, properties, viewBoxName, show, outSheet, profileId,
                                   zDepth, loadColor, name, nullptr);
}

int AP_ReadCgmIntoSheetsBatch(OB_Window* window, OB_View* view, OB_SheetProperties* properties,
                              const char* viewBoxName, int show, OB_Sheet** outSheet,
                              char** profileId, float zDepth, const char* loadColor, char* name,
                              AP_ReadBatch* batch) {
  if (batch) batch->made.clear();
  if (outSheet) *outSheet = nullptr;
  if (profileId) *profileId = nullptr;
  if (!window || !properties) return Finish(AP_OPEN_NO_SHEET);
  int sheetsBefore = 0;
  OB_GetSheetCount(window, &sheetsBefore);
  OB_Sheet* firstNew = nullptr;
  int madeSheets = 0;
  const char* path = properties->fileName;
  int code = 0;

  // A file is opened once, into a sheet not yet in the window: the
  // reader's run over the file's head gives the first picture's name and
  // kind, which name and type the sheet, and the symbol libraries the file
  // names, which are read before the drawing; the drawing is then opened
  // again after them.
  char pictureName[AP_SHEET_NAME_SIZE] = "untitled";
  int pictureType = 5;
  OB_Sheet* sheet = nullptr;
  char* description = nullptr;
  int wide = 0;
  bool open = false;
  if (!AP_GetWindowData(window)) return Finish(AP_OPEN_NO_SHEET);
  if (path) {
    // Opening would end the reading of another drawing.
    // No place of this file to tell: the stop is the other drawing's.
    if (ZXK_IsMetafileOpen()) return Finish(AP_OPEN_UNREADABLE);
    for (bool librariesRead = false;;) {
      // The open gives the sheet its metafile state.
      sheet = OB_AllocSheet(properties, 1);
      if (!sheet) return Finish(AP_OPEN_NO_SHEET);
      // A page record left from an earlier read (a symbol library's) is not
      // this file's.
      TakePageRecord(window, false);
      const int failed = OB_OpenCgmFile(path, sheet, nullptr, nullptr, &description, &wide);
      const int64_t fileTime = RTI_GetOpenedFileTime();
      char** symbols = nullptr;
      int count = 0, listSeen = 0;
      OB_TakeCgmHead(&pictureType, pictureName, sizeof pictureName, &symbols, &count, &listSeen);
      const bool libraries = !librariesRead && count > 0;
      if (failed) {
        OB_DestroySheet(sheet);
        // A file that broke after its symbol list still has its libraries
        // read; where it broke is not told then.
        const int unreadable = listSeen ? AP_OPEN_UNREADABLE : Unreadable();
        if (libraries) ReadLibraries(symbols, count, &code);
        ZXK_FreeStringArray(symbols);
        return Finish(unreadable);
      }
      if (libraries) {
        std::free(description);
        description = nullptr;
        OB_CloseCgmFile();
        OB_DestroySheet(sheet);
        ReadLibraries(symbols, count, &code);
        ZXK_FreeStringArray(symbols);
        librariesRead = true;
        continue;
      }
      ZXK_FreeStringArray(symbols);
      if (batch && batch->fileTime) properties->sheetReal = fileTime >= 0 ? double(fileTime) : 0;
      break;
    }
    open = true;
  }

  // The file's name names a picture that has none; taken from the path only
  // then, as most pictures are named.
  char fileName[AP_SHEET_NAME_SIZE] = "";
  const auto nameOfFile = [&] {
    if (!fileName[0]) UT_GetFileName(path, fileName, sizeof fileName);  // a longer name is cut
    return fileName;
  };
  // The first picture's name and type.
  if (path) {
    if (pictureType != 5 && properties->type != OB_SHEET_LIBRARY) properties->type = pictureType;
    if (!pictureName[0]) CopyName(pictureName, nameOfFile());
  }
  // Two name buffers: the sheet's name, and the next picture's, which the
  // read writes and which then names the next sheet where it lies.
  char nameBuffers[2][AP_SHEET_NAME_SIZE];
  char* sheetName = nameBuffers[0];
  CopyName(sheetName, properties->name && *properties->name ? properties->name : pictureName);
  // A batch names the sheet among the names it keeps, without going over
  // the window's sheets.
  AP_SheetNames* batchNames = AP_BatchSheetNames(window, batch);
  if (batchNames)
    AP_MakeUniqueSheetName(window, batchNames, sheetName, AP_SHEET_NAME_SIZE, nullptr);
  else
    AP_MakeUniqueName(window, sheetName, AP_SHEET_NAME_SIZE, nullptr);
  char* requestedName = properties->name;
  properties->name = sheetName;

  // The first sheet: the opened one takes its name, type and file time and
  // joins the window as a new one would.
  if (open) {
    uint32_t fields = OB_SP_NAME | OB_SP_TYPE;
    if (batch && batch->fileTime) fields |= OB_SP_SHEET_REAL;
    const bool joined = OB_PutSheetProperties(sheet, properties, fields) == 0 &&
                        OB_JoinSheet(window, sheet, view) == 0;
    if (!joined) {
      std::free(description);
      OB_CloseCgmFile();
      OB_DestroySheet(sheet);
      properties->name = requestedName;
      return Finish(AP_OPEN_NO_SHEET);
    }
  } else if (OB_AddSheet(window, view, properties, &sheet) != 0 || !sheet) {
    properties->name = requestedName;
    return Finish(AP_OPEN_NO_SHEET);
  }
  std::string firstName;

  // The metafile and its profile.
  ZXK_PictureSettings settings{1.0f, 1.0f, 1.0f, 0, AP_GetGroupPickMode(), 0};
  if (open) {
    if (AP_GetHostType() != AP_HOST_AUTHOR) {
      AP_SetProfileFromDescription(description);
    } else {
      const char* id = AP_FindProfileIdInText(description);
      const char* current = AP_GetProfileId();
      if (id && profileId) *profileId = strdup(id);
      if (current && (!id || std::strcmp(id, current) != 0)) {
        std::free(description);
        OB_DestroySheet(sheet);
        OB_CloseCgmFile();
        properties->name = requestedName;
        return Finish(id ? AP_OPEN_OTHER_PROFILE : AP_OPEN_NO_PROFILE);
      }
    }
    // Text settings kept for a profile the description names.
    if (const AP_OpenTextSettings* text = AP_FindOpenTextSettings(description, 0)) {
      settings.expansionFactor = text->expansion;
      settings.spacingFactor = text->spacing;
      settings.heightFactor = text->height;
      settings.boxType = text->boxType;
    }
    int kind = AP_GetProfileKind();
    settings.profileKind = kind >= 1 && kind <= 4 ? kind : 0;
    std::free(description);
  }

  // One sheet per picture.
  bool backgroundTaken = false;
  bool backgroundChanged = false;
  bool pending = false;  // a picture is left unread in the open file
  // The sheet names of the window, collected at the second picture and
  // added to after, and the file's sheet placed last.
  AP_SheetNames names;
  bool namesCollected = false;
  OB_Sheet* placed = nullptr;
  // The file and colour names the first later picture's sheet was given,
  // held as that sheet holds them: the sheets after it are given these very
  // blocks, which the model takes without comparing texts.
  char* const givenFile = properties->fileName;
  char* const givenColor = properties->colorName;
  char* heldFile = nullptr;
  char* heldColor = nullptr;
  for (int index = 0;; ++index) {
    if (index > 1) {
      properties->fileName = heldFile;
      properties->colorName = heldColor;
    }
    // The picture's read gives a later picture's sheet its metafile state.
    if (index > 0 && (OB_AddBareSheet(window, view, properties, &sheet) != 0 || !sheet)) {
      code = AP_OPEN_NO_SHEET;
      break;
    }
    if (index == 1) {
      heldFile = OB_HoldSheetText(sheet->properties.fileName);
      heldColor = OB_HoldSheetText(sheet->properties.colorName);
    }
    // The load colour is the sheet's while its picture is read (most reads
    // have none, and the sheet then has none to change).
    if (properties->type != OB_SHEET_LIBRARY && (loadColor || HasLoadColor(sheet))) {
      OB_SheetProperties colour{};
      colour.string5 = const_cast<char*>(loadColor);
      OB_PutSheetProperties(sheet, &colour, OB_SP_STRING5);
    }
    int nextType = 0;
    // A C string: only its start is cleared.
    char* nextName = sheetName == nameBuffers[0] ? nameBuffers[1] : nameBuffers[0];
    nextName[0] = '\0';
    if (path) {
      if (OB_ReadCgmPicture(path, sheet, &settings, nullptr, nullptr, &nextType, nextName) != 0) {
        OB_DestroySheet(sheet);
        code = Unreadable();
        break;
      }
      sheet->flags &= ~OB_SHEET_MODIFIED;
      if ((sheet->flags & OB_SHEET_LOAD_FLAG) && !AP_MoveUngroupedObjectsFirst(sheet)) {
        OB_DestroySheet(sheet);
        code = AP_OPEN_UNREADABLE;
        break;
      }
    }
    if (index == 0 && sheet->properties.name) firstName = sheet->properties.name;
    if (!firstNew) firstNew = sheet;
    ++madeSheets;
    if (batch) {
      batch->made.push_back(sheet);
      // The batch's names take in the sheet's; without memory they are
      // collected again at their next use.
      if (properties->type == OB_SHEET_LIBRARY) {
        // A library sheet is not listed and names no listed sheet.
      } else if (batchNames && AP_TakeSheetName(batchNames, sheet->properties.name) != 0) {
        batch->sheets = window->sheets.count;
        batch->deepest = std::max(batch->deepest, zDepth);
      } else {
        batch->collected = false;
        batchNames = nullptr;
      }
    }
    AP_CreateSheetData(sheet);
    if (properties->type != OB_SHEET_LIBRARY) {
      // A depth of 0 is the record's own: the sheet keeps the shared defaults.
      if (zDepth != 0.0f || std::signbit(zDepth)) {
        AP_SetSheetDepth(sheet, zDepth);
      }
      if (placed)
        AP_PlaceSheetAfter(sheet, placed);
      else if (!(batchNames && !(batch->deepest > zDepth) && window->sheets.tail == &sheet->link))
        AP_PlaceSheetByDepth(sheet);  // (a batch's sheet no deeper than any stays last)
      placed = sheet;
    }
    // A new sheet's record reads 0 until it is given a value.
    if (wide) AP_SetSheetHighPrecision(sheet, wide);
    if (outSheet) *outSheet = sheet;
    if (window->sheets.count == 1 && properties->type != OB_SHEET_LIBRARY && !backgroundTaken &&
        sheet->metafileState && sheet->metafileState->background) {
      backgroundTaken = true;
      backgroundChanged = TakeBackground(window, sheet, show);
    }
    OB_Sheet* profileSheet = nullptr;
    if (OB_GetProfileSheet(&profileSheet) == 0 && profileSheet) {
      OB_SetExtensionSheet(sheet, profileSheet);
    }
    if (properties->type != OB_SHEET_LIBRARY && HasLoadColor(sheet)) {
      OB_SheetProperties none{};
      OB_PutSheetProperties(sheet, &none, OB_SP_STRING5);
    }
    // The drawing's page properties give the window its page set-up.
    if (path) TakePageRecord(window, properties->type != OB_SHEET_LIBRARY);
    if (!path || !nextName[0]) break;
    if (properties->type == OB_SHEET_LIBRARY) {  // a library file yields one sheet
      pending = true;
      break;
    }
    // Another picture follows: it gets a sheet of its own, and the end of
    // the loop repaints the whole window.
    backgroundChanged = true;
    if (nextName[0] == 'P' && std::strcmp(nextName, "Picture") == 0)
      CopyName(nextName, nameOfFile());
    // The read cut the name to fit (as the file's name is cut).
    sheetName = nextName;
    properties->name = sheetName;
    if (batchNames) {
      AP_MakeUniqueSheetName(window, batchNames, sheetName, AP_SHEET_NAME_SIZE, nullptr);
    } else if (namesCollected ? AP_TakeSheetName(&names, sheet->properties.name) != 0
                              : AP_CollectSheetNames(window, &names) != 0) {
      namesCollected = true;
      AP_MakeUniqueSheetName(window, &names, sheetName, AP_SHEET_NAME_SIZE, nullptr);
    } else {
      namesCollected = false;
      AP_MakeUniqueName(window, sheetName, AP_SHEET_NAME_SIZE, nullptr);
    }
    if (properties->type != OB_SHEET_LIBRARY) properties->type = nextType;
  }
  if (open && (code != 0 || pending)) OB_CloseCgmFile();
  // The host refreshes its sheet list; a window that holds only the new
  // sheets is fitted (or zoomed to the named view box), else the new sheets
  // are drawn.
  if (show) {
    WSYS_NotifySheetListChanged(window, 0);
    int sheetsAfter = 0;
    OB_GetSheetCount(window, &sheetsAfter);
    if (madeSheets > 0 && sheetsBefore == 0 && sheetsAfter == madeSheets) {
      WSYS_HookTable* hooks = WSYS_GetHookTable();
      if (backgroundChanged && hooks && hooks->EraseWindow) hooks->EraseWindow(window);
      if (!(viewBoxName && *viewBoxName && AP_ZoomToNamedView(window, viewBoxName)))
        AP_ZoomToFit(window, 0);
    } else if (madeSheets > 0) {
      if (backgroundChanged)
        AP_RedrawWindow(window, 1, nullptr, nullptr, 1);
      else
        AP_RedrawSheetsFrom(window, firstNew);
    }
  }
  if (name) CopyName(name, firstName.c_str());
  properties->name = requestedName;
  properties->fileName = givenFile;
  properties->colorName = givenColor;
  OB_LetGoSheetText(heldFile);
  OB_LetGoSheetText(heldColor);
  return Finish(code);
}

int AP_OpenCgmSheet(const AP_OpenCgmRequest* request) {
  if (!request || !request->window || (!request->path && !request->create)) return 0;
  OB_Window* window = request->window;
  RTI_ClearErrorList();
  Module().stopOffset = -1;
  int type = request->sheetType ? *request->sheetType : 1;
  if (type != OB_SHEET_LIBRARY) type = 1;
  if (request->sheetType) *request->sheetType = type;
  // Another window than the main one may refuse the file.
  if (window != AP_GetMainWindow()) {
    int refused = 0;
    if (!AP_CanLoadIntoWindow(window, request->path, &refused)) return 0;
    if (refused) return 1;
  }
  if (!AP_GetWindowData(window)) return Finish(AP_OPEN_NO_SHEET);
  // The file chosen in a dialog replaces the request's path here only.
  std::string chosen;
  if (request->dialog && !request->create) {
    char* picked = AP_AskFileToOpen(window, 1, "CGM to Open");
    if (!picked) return 0;
    chosen = picked;
    free(picked);
    if (!CheckReadable(chosen)) {
      ShowErrors(window, "Open CGM");
      return Finish(AP_OPEN_UNREADABLE);
    }
  }

  OB_SheetProperties properties{};
  properties.type = type;
  properties.visibility = 1;
  properties.overlay = request->readOnly ? 0 : 1;
  properties.colorName = const_cast<char*>("native");
  properties.xOffset = request->xOffset;
  properties.yOffset = request->yOffset;
  properties.scale = request->scale != 0 ? request->scale : 1.0f;
  char* author = nullptr;
  char* date = nullptr;
  std::string failure;
  const char* title;
  char name[AP_SHEET_NAME_SIZE] = "";
  if (request->create) {
    author = UT_GetUserName();
    date = UT_GetDateShort();
    properties.creator = author;
    properties.date = date;
    failure = "Can't create new sheet.";
    title = "Create New Sheet";
  } else {
    failure = std::string("Can't open CGM file '") +
              (!chosen.empty()      ? chosen
               : request->shownName ? request->shownName
                                    : request->path) +
              "'";
    title = "Open CGM";
  }
  // The requested name, trimmed of blanks and tabs (a dialog's file takes
  // its pictures' names).
  if (request->sheetName && chosen.empty()) {
    std::string requested = request->sheetName;
    size_t first = requested.find_first_not_of(" \t");
    size_t last = requested.find_last_not_of(" \t");
    requested =
        first == std::string::npos ? std::string() : requested.substr(first, last - first + 1);
    CopyName(name, requested.c_str());
  }
  properties.name = name;
  const char* path = !chosen.empty()                   ? chosen.c_str()
                     : request->path && *request->path ? request->path
                                                       : nullptr;
  properties.fileName = const_cast<char*>(path);
  if (path) {
    struct stat st;
    if (stat(path, &st) != 0) {
      std::free(author);
      std::free(date);
      return Finish(AP_OPEN_UNREADABLE);
    }
    properties.sheetReal = static_cast<double>(st.st_mtime);
  } else {
    properties.sheetReal = static_cast<double>(std::time(nullptr));
  }

  // In a redline window the drawing is shown by the redline set-up when
  // there are redline files to offer.
  AP_WindowData* windowData = AP_GetWindowData(window);
  const bool redlineWindow = windowData && (windowData->WindowMode == AP_MODE_RUNTIME_REDLINE ||
                                            windowData->WindowMode == AP_MODE_AUTHOR_REDLINE);
  int redlineCount = 0;
  char** redlineFiles = nullptr;
  if (redlineWindow && path) AP_ListRedlineFiles(window, path, &redlineCount, &redlineFiles);
  struct RedlineListGuard {
    char*** files;
    int* count;
    ~RedlineListGuard() { AP_FreeRedlineFileList(*files, *count); }
  } redlineGuard{&redlineFiles, &redlineCount};
  const int show = redlineCount > 0 && request->redlineOption != 2 ? 0 : request->show;
  bool main = window == AP_GetMainWindow();
  OB_Sheet* sheet = nullptr;
  char* profileId = nullptr;
  int ok = 0;
  {
    AP_BusyCursorGuard busy(main ? nullptr : window);
    ok = AP_ReadCgmIntoSheets(window, nullptr, &properties, request->viewBoxName, show, &sheet,
                              &profileId, request->zDepth, request->loadColor, name);
  }
  int code = UT_LastError;
  std::free(author);
  std::free(date);
  if (!show && !main) WSYS_NotifySheetListChanged(window, 0);
  std::string profileLine;
  if (profileId) {
    char line[80];
    std::snprintf(line, sizeof line, "Profile ID of CGM: %-.50s", profileId);
    profileLine = line;
  }
  if (ok) {
    if (profileId && !AP_GetProfileId() && ErrorListEmpty()) {
      AddError("The CGM file is based on a profile that is not open");
      AddError(profileLine);
    }
    ShowErrors(window, title);
  } else if (code == AP_OPEN_UNRESOLVED) {
    if (ErrorListEmpty()) {
      std::string text = "Unable to resolve one or more symbol definition:";
      for (const std::string& symbol : Module().unresolved) text += "\n" + symbol;
      AddError(text);
    }
    Module().unresolved.clear();
    ShowErrors(window, title);
    ok = 1;
  } else {
    if (ErrorListEmpty()) {
      if (code == AP_OPEN_UNREADABLE || code == AP_OPEN_NO_SHEET) {
        AddError(failure);
        // A damaged or cut-off file: where it stopped being readable.
        if (code == AP_OPEN_UNREADABLE && Module().stopOffset >= 0)
          AddError(StopPlace(chosen.empty() ? request->path : chosen, Module().stopOffset));
      } else if (code == AP_OPEN_NO_PROFILE) {
        AddError(failure);
        AddError("The CGM file is not based on a profile and a profile is open");
      } else if (code == AP_OPEN_OTHER_PROFILE) {
        AddError(failure);
        AddError(
            "The CGM file is based on a profile that is different than the profile that is "
            "open");
        AddError(profileLine);
      }
    }
    ShowErrors(window, title);
  }
  std::free(profileId);
  if (!ok) {
    UT_LastError = code;
    return 0;
  }
  // A new sheet made from a file is not that file.
  if (request->create && path && sheet) {
    AP_ClearSheetFileName(sheet);
    AP_SheetChanged(sheet, 0x20000);
  }
  if (!request->create || path) {
    int loaded = 0;
    AP_GetLoadedFileCount(window, &loaded);
    AP_SetLoadedFileCount(window, loaded + 1);
    AP_SetWindowFileName(window, path);
  }
  if (request->outSheet) *request->outSheet = sheet;
  if (redlineWindow && path) {
    const NetRequest* document = NET_GetDocumentUrl();
    if (document && AP_IsServerDocumentUrl(document->url))
      AP_OpenServerRedlines(document, request->redlineOption, 1);
    else
      AP_SetupRedlining(window, path, request->redlineOption, redlineCount, redlineFiles,
                        request->show, 1);
  }
  UT_LastError = code == AP_OPEN_UNRESOLVED ? code : 0;
  return 1;
}
