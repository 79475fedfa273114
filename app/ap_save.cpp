/*
 * Saves sheets, selected objects, whole windows and the preference drawing as CGM files.
 * AP_SaveSheet picks the route for one sheet, and AP_SaveWindowSheets calls it for the sheets of a
 * window; several sheets sharing a file, or a window saved as one drawing, go through the
 * composite writers instead. Each route fills export options from the preferences, puts its
 * questions, clears old error state, writes, and clears the modified marks only after a complete
 * save succeeded. Names and boxes changed for the write are put back by Rename and
 * DefaultBoxGuard. Most functions here return 1 for success, while the object model's calls return
 * 0.
 */
#include "app/ap_save.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_dialogs.h"
#include "app/ap_filedialog.h"
#include "app/ap_pagesetup.h"
#include "app/ap_query.h"
#include "app/ap_records.h"
#include "app/ap_resource.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "app/rl_files.h"
#include "app/rl_save.h"
#include "cgmgen/cgmw_core.h"
#include "foundation/ut_error.h"
#include "foundation/ut_file.h"
#include "foundation/ut_string.h"
#include "foundation/ut_time.h"
#include "loader/ap_preferences.h"
#include "loader/ob_compose.h"
#include "loader/ob_save.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_lookup.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"

namespace {

constexpr int kWarning = 2;
// The answers of AP_AskQuestion that this code tells apart; callers treat other values like a
// cancel or a refusal.
constexpr int kYes = 3, kNo = 2, kCancel = 6;
// Used as a format with the target path, when a failed save leaves 1006 in UT_LastError.
constexpr const char* kCompressedImage =
    "A compressed image object cannot be saved in a Clear Text CGM.\nUnable to save sheet to  %s";

// A message with one or two texts filled in (texts are cut to keep the
// message bounded).
std::string Format(const char* format, const char* a, const char* b = nullptr) {
  char buffer[2048];
  // A null second text selects the call with one argument, so a format with two "%s" must be given
  // a second text that is not null.
  if (b)
    std::snprintf(buffer, sizeof buffer, format, a ? a : "", b);
  else
    std::snprintf(buffer, sizeof buffer, format, a ? a : "");
  return buffer;
}

void Warn(OB_Window* window, const std::string& text, const char* title) {
  AP_ShowMessage(window, text.c_str(), title, kWarning);
}

// Clears what a save leaves for its failure message: the error word and
// the metafile writer's reason for refusing the drawing.
void ClearSaveErrors() {
  // Call this right before a write. Otherwise a failure could be reported with the code or reason
  // of an earlier one.
  UT_LastError = 0;
  CGMW_ClearRefusal();
}

// A failed save's message, with the writer's reason on a line of its own
// when it refused something of the drawing: the user learns what to change.
void WarnSaveFailed(OB_Window* window, const std::string& text, const char* title) {
  std::string reason = CGMW_Refusal();
  if (reason.empty()) return Warn(window, text, title);
  // toupper is undefined for negative values, hence the cast through unsigned char for bytes above
  // 127.
  reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
  Warn(window, text + "\n" + reason + ".", title);
}

// Copies a text into a fixed field, cut to fit and always terminated.
void CopyField(char* field, size_t size, const char* text) {
  // The text is passed as an argument and not as the format, so percent signs in it are copied as
  // they are.
  std::snprintf(field, size, "%s", text ? text : "");
}

// Redlining is active in a window whose mode allows redlines and whose
// redline sheet may be changed. (The redline unit's own test replaces this
// when it comes; it reads the same two words.)
bool RedliningActive(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (!data) return false;
  const bool mode =
      data->WindowMode == AP_MODE_RUNTIME_REDLINE || data->WindowMode == AP_MODE_AUTHOR_REDLINE;
  // An open magnifier also makes this false, and saves then follow the rules of an ordinary
  // window.
  return mode && data->RedlineEditable && !AP_IsMagnifierOpen();
}

// Tests the mode alone, so it stays true when the redline sheet may not be edited or a magnifier
// is open.
bool RedlineWindow(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  return data && (data->WindowMode == AP_MODE_RUNTIME_REDLINE ||
                  data->WindowMode == AP_MODE_AUTHOR_REDLINE);
}

CGMX_EmptyGroupsFn EmptyGroupsCallback(OB_Window* window, int questionMode) {
  // Null is passed on to the writer as "no callback", both while redlining and when the caller
  // wants no question.
  if (RedliningActive(window) || questionMode == AP_ASK_NEVER) return nullptr;
  return questionMode == AP_ASK_ASSUME_YES ? &AP_AssumeYes : &AP_AskSaveEmptyGroups;
}

// The window's named box "default" shows the current world extent while a
// save runs (the export writes it) and is put back afterwards.
class DefaultBoxGuard {
 public:
  // Saves both the named box and the window's raw zoom box, because which one is put back depends
  // on whether a "default" box existed. Keep the guard alive for the whole write; its destructor
  // also ends the busy cursor.
  explicit DefaultBoxGuard(OB_Window* window) : window_(window) {
    if (!window_) return;
    had_ = OB_GetWindowNamedBox(window_, "default", min_, max_) == 0;
    oldName_ = window_->zoomBoxName;
    std::memcpy(oldBox_, window_->zoomBox, sizeof oldBox_);
    float min[2], max[2];
    // If the extent cannot be found, the box is left as it is and the write goes on with it.
    if (OB_GetWindowExtent(window_, min, max) == 0)
      OB_PutWindowNamedBox(window_, "default", min, max);
    AP_ShowBusyCursor(window_);
  }
  ~DefaultBoxGuard() {
    if (!window_) return;
    if (had_) {
      OB_PutWindowNamedBox(window_, "default", min_, max_);
    } else {
      // No "default" box before: the one that was there comes back as it was.
      CopyField(window_->zoomBoxName, sizeof window_->zoomBoxName, oldName_.c_str());
      std::memcpy(window_->zoomBox, oldBox_, sizeof oldBox_);
    }
    AP_RestoreCursor(window_);
  }

 private:
  OB_Window* window_;
  // True when the window already had a "default" box, whose corners are then in min_ and max_.
  bool had_ = false;
  float min_[2] = {}, max_[2] = {};
  std::string oldName_;
  float oldBox_[4] = {};
};

// The sheet's name before a rename for the save, put back on failure.
struct Rename {
  OB_Sheet* sheet = nullptr;
  std::string oldName;
  bool renamed = false;
  // Copies the old name before the sheet's name is changed. renamed becomes true only if the name
  // really was replaced, so Undo after a skipped rename does nothing.
  void Apply(OB_Sheet* s, const char* path, int force) {
    sheet = s;
    oldName = s && s->properties.name ? s->properties.name : "";
    renamed = AP_RenameSheetAfterFile(s, path, force) == 1;
  }
  void Undo() {
    if (!renamed || !sheet) return;
    OB_SheetProperties p{};
    p.name = oldName.data();
    OB_PutSheetProperties(sheet, &p, OB_SP_NAME);
    // Makes a second Undo harmless.
    renamed = false;
  }
};

// Turns the object model's 0 for success into 1.
int SetFileName(OB_Sheet* sheet, const char* path) {
  OB_SheetProperties p{};
  p.fileName = const_cast<char*>(path);
  return OB_PutSheetProperties(sheet, &p, OB_SP_FILE_NAME) == 0 ? 1 : 0;
}

void SetWritable(OB_Sheet* sheet, int writable) {
  OB_SheetProperties p{};
  p.overlay = writable;
  OB_PutSheetProperties(sheet, &p, OB_SP_OVERLAY);
}

bool FileExists(const char* path) {
  struct stat st;
  // Anything stat can reach counts, directories included; a path that cannot be examined counts as
  // free.
  return path && stat(path, &st) == 0;
}

// The save dialog of a sheet without file name; the chosen path, or "" when
// cancelled.
std::string AskSheetPath(OB_Window* window, OB_Sheet* sheet, int* fileType) {
  const char* name = sheet->properties.name ? sheet->properties.name : "";
  const std::string prompt =
      RedlineWindow(window)
          ? Format("Sheet %s must first be saved as a CGM to store redlines", name)
          : Format("CGM file to save sheet %s in", name);
  const bool untitled = std::strcmp(name, "untitled") == 0;
  // Only a sheet named "untitled" gets the replace question here. No opens the dialog again, Yes
  // takes the path, and any other answer cancels. In batch mode the path is taken without asking.
  for (;;) {
    AP_FileDialogRequest dialog;
    AP_PrepareOpenDialog(&dialog, window, 1, 0, prompt.c_str());
    dialog.save = 1;
    const int picked = AP_RunFileDialog(window, &dialog);
    // Copied into a string because the request, with its path, is released a few lines below.
    std::string path = picked && dialog.path ? dialog.path : "";
    int code = 0;
    AP_FilterToFileType(dialog.chosenFilter, &code);
    *fileType = code;
    AP_FreeFileDialogRequest(&dialog);
    if (path.empty()) return "";
    if (!untitled || AP_GetBatch() || !FileExists(path.c_str())) return path;
    const int answer =
        AP_AskQuestion(window, "Do you want to replace the existing file?", "Save", 1);
    if (answer == kYes) return path;
    if (answer != kNo) return "";
  }
}

// Writes the sheet to its own file (the options are filled).
int SaveToOwnFile(OB_Window* window, OB_Sheet* sheet, CGMX_ExportOptions* options,
                  CGMX_EmptyGroupsFn ask, Rename* rename) {
  // Callers must have set the sheet's file name before, since the write below passes no path.
  ClearSaveErrors();
  if (OB_SaveSheet(sheet, nullptr, options, nullptr, ask) != 0) {
    // Read before Undo, whose calls into the object model could change the error word.
    const int code = UT_LastError;
    if (rename) rename->Undo();
    const char* file = sheet->properties.fileName;
    if (code == 1006)
      WarnSaveFailed(window, Format(kCompressedImage, file), "Save Sheet");
    else
      WarnSaveFailed(window, Format("Unable to save %s to\n%s", sheet->properties.name, file),
                     "Save Sheet");
    return 0;
  }
  // Reached only after a successful write, so a failed save leaves the sheet marked as modified.
  AP_ClearSheetModified(sheet);
  return 1;
}

// The precision questions; 1 go on.
int PrecisionAllowed(OB_Window* window, OB_Sheet* sheet, const CGMX_ExportOptions& options) {
  // At most one question is put, as the two conditions exclude each other: 16-bit output asks
  // about lost precision, 32-bit clear text asks about the encoding, and 32-bit binary asks
  // nothing. Any answer but Yes stops the save.
  if (!AP_GetSheetHighPrecision(sheet)) return 1;
  const char* title = "Possible Distortion of Data";
  if (options.vdcSize != 1 &&
      AP_AskQuestion(window, "Sheet contains 32bit precision data.\nContinue with Save as 16bit?",
                     title, 0) != kYes)
    return 0;
  if (options.vdcSize == 1 && !options.binary &&
      AP_AskQuestion(window,
                     "Suggest using Binary File type for 32bit precision data.\nContinue with "
                     "Save as ASCII?",
                     title, 0) != kYes)
    return 0;
  return 1;
}

// The window's sheets in drawing order, topmost first.
std::vector<OB_Sheet*> SheetsTopDown(OB_Window* window) {
  // The pointers are copied so that the caller's loop does not follow list links while saves and
  // their dialogs run. The sheets themselves must still outlive that loop.
  std::vector<OB_Sheet*> sheets;
  if (!window) return sheets;
  for (OB_ListLink* l = window->sheets.tail; l; l = l->prev)
    sheets.push_back(OB_ListRecord<OB_Sheet>(l));
  return sheets;
}

}  // namespace

// Has the same signature as AP_AskSaveEmptyGroups, so either can be given to the writer.
int AP_AssumeYes(OB_Sheet*, int* answer) {
  if (answer) *answer = 1;
  return 1;
}

// The return value says whether the question was put; the choice is in answer. A No therefore
// returns 1 with answer 0, and a null sheet returns 0 with answer 0.
int AP_AskSaveEmptyGroups(OB_Sheet* sheet, int* answer) {
  if (answer) *answer = 0;
  if (!sheet) return 0;
  const std::string text = Format("Sheet:   %s   contains empty group(s). \n\nSave empty group(s)?",
                                  sheet->properties.name);
  const int reply = AP_AskQuestion(sheet->window, text.c_str(), "Empty Group(s) - Save?", 0);
  if (answer) *answer = reply == kYes ? 1 : 0;
  return 1;
}

// Builds the text from the profile id, or a default one, and appends the source and date parts
// only where the id does not already contain "Source:" or "Date:". The new block belongs to the
// caller, who releases it with free.
int AP_BuildMetafileDescription(char** text, int* profileKind) {
  if (!text) return 0;
  *text = nullptr;
  const char* id = AP_GetProfileId();
  std::string d = id && *id ? id : "\"ProfileId:Pictora\" \"ProfileEd:3.0\"";
  if (d.find("Source:") == std::string::npos) {
    int version = 0;
    // Hosts without a case are written as version 0.
    switch (AP_GetHostType()) {
      case AP_HOST_AUTHOR:
        version = 1;
        break;
      case AP_HOST_PLUGIN:
        version = 6;
        break;
      case AP_HOST_ACTIVEX:
        version = 7;
        break;
      case AP_HOST_BRIXMOOR:
        version = 11;
        break;
      default:
        break;
    }
    char source[256];
    std::snprintf(source, sizeof source, " \"Source:Kelsyn Pictora %s Version %d\"",
                  AP_GetHostTypeName(AP_GetHostType()), version);
    d += source;
  }
  if (d.find("Date:") == std::string::npos) {
    char* date = UT_GetDate(0);
    d += " \"Date:";
    // Without a date the entry is still written, with an empty value.
    d += date ? date : "";
    d += "\"";
    std::free(date);
  }
  *text = UT_StrDup(d.c_str());
  if (profileKind) *profileKind = AP_GetProfileKind();
  // Out of memory gives 0 with null text, although profileKind has been filled by then.
  return *text ? 1 : 0;
}

// Copies the current settings field by field into a cleared record, so a field without an
// assignment here is written as its default. A new preference must be added here too, or its
// current value is not saved. Texts are copied into fixed fields and cut to fit.
void AP_SnapshotPreferences(AP_Preferences* out) {
  if (!out) return;
  *out = AP_Preferences{};
  AP_Preferences& p = *out;
  p.savePreferences = AP_GetSavePreferences();
  p.zoomInc = AP_GetZoomInc();
  p.calloutHalos = AP_GetCalloutHalos();
  p.calloutArrows = AP_GetCalloutArrows();
  p.crosshair = AP_GetCrosshair();
  p.cursorCrosshair = AP_GetCursorCrosshair();
  p.displayCoords = AP_GetDisplayCoords();
  p.magnifierType = AP_GetMagnifierType();
  p.cgmEncoding = AP_GetCgmEncoding();
  p.cgmVdcSize = AP_GetCgmVdcSize();
  p.cgmVersion = AP_GetCgmVersion();
  const char* id = AP_GetProfileId();
  // Empty names are replaced by a fixed word, here and for the colours and the decoration below,
  // so these fields are not left empty.
  CopyField(p.profileId, sizeof p.profileId, id && *id ? id : "none");
  p.constraintAngle = AP_GetConstraintAngle();
  p.gridVisible = AP_GetGridVisible();
  p.gridXSpace = AP_GetGridXSpace();
  p.gridYSpace = AP_GetGridYSpace();
  p.gridXOrigin = AP_GetGridXOrigin();
  p.gridYOrigin = AP_GetGridYOrigin();
  p.gravityOn = AP_GetGravityOn();
  p.pointOn = AP_GetSnapOn(1);
  p.midPointOn = AP_GetSnapOn(2);
  p.polymarkerOn = AP_GetSnapOn(3);
  p.touchOn = AP_GetSnapOn(6);
  p.intersectionOn = AP_GetSnapOn(7);
  p.angleOn = AP_GetAngleOn();
  p.gridOn = AP_GetSnapOn(9);
  p.equalOn = AP_GetSnapOn(10);
  p.gravityRadius = AP_GetGravityRadius();
  p.selectionMask = AP_GetSelectionMask();
  p.selectionType = AP_GetSelectionType();
  p.selectionMode = AP_GetSelectionMode();
  p.selectionFlag = static_cast<int32_t>(OB_GetApplicationMode());
  const char* select = nullptr;
  OB_GetSelectColorName(&select);
  CopyField(p.selectColor, sizeof p.selectColor, select && *select ? select : "red");
  // The brush names and paint values are constants, not taken from the application state.
  CopyField(p.paintBrush, sizeof p.paintBrush, "0");
  CopyField(p.eraseBrush, sizeof p.eraseBrush, "0");
  CopyField(p.filterBrush, sizeof p.filterBrush, "0");
  p.paintStrength = 255;
  p.paintOpacity = 255;
  p.backupLimit = AP_GetBackupLimit();
  p.symbolScaleX = AP_GetSymbolScaleX();
  p.symbolScaleY = AP_GetSymbolScaleY();
  p.symbolRotation = AP_GetSymbolRotation();
  const char* symbolColor = AP_GetSymbolColor();
  CopyField(p.symbolColor, sizeof p.symbolColor,
            symbolColor && *symbolColor ? symbolColor : "native");
  p.imageDpi = AP_GetImageDPI();
  p.imageCompression = AP_GetImageCompression();
  p.redlineSaveAsSingle = AP_GetRedlineSaveAsSingle();
  p.groupSelectionPolicy = AP_GetGroupSelectionPolicy();
  p.displayStructureView = AP_GetDisplayStructureView();
  // The line-end decoration the preference drawing gives back on reading.
  const char* decoration = AP_GetDecorationName();
  CopyField(p.decorationName, sizeof p.decorationName,
            decoration && *decoration ? decoration : "none");
  p.decorationPosition = AP_GetDecorationPosition();
  p.decorationScale = AP_GetDecorationScale();
  p.flashDuration = AP_GetFlashDuration();
  p.nativeDuration = AP_GetNativeDuration();
  p.imageAliasMode = AP_GetImageAliasMode();
  p.imageAliasQuality = AP_GetImageAliasQuality();
  p.imageDitherMode = AP_GetImageDitherMode();
  p.pageVisible = AP_GetPageVisible();
  p.coordinateSystem = AP_GetCoordinateSystem();
  p.selectionTolerance = AP_GetSelectionTolerance();
  p.regexMode = AP_GetRegexMode();
  p.imageJpegQuality = AP_GetImageJPEGQuality();
  p.coordinateSystemOrigin = AP_GetCoordinateSystemOrigin();
  p.caterpillarLineStyles = AP_GetCaterpillarLineStyles();
}

// The old contents are overwritten without being freed, so release filled options with
// AP_FreeSaveOptions before filling them again.
void AP_FillSaveOptions(CGMX_ExportOptions* options) {
  if (!options) return;
  *options = CGMX_ExportOptions{};
  int kind = 0;
  char* description = nullptr;
  AP_BuildMetafileDescription(&description, &kind);
  // Only kinds 1 to 4 are passed on; a kind of 5 or -1 becomes 0.
  options->profileKind = kind >= 1 && kind <= 4 ? kind : 0;
  // The preference is a choice and not the version itself: 1 selects version 4, and any other
  // value version 1.
  options->version = AP_GetCgmVersion() == 1 ? 4 : 1;
  options->binary = AP_GetCgmEncoding() != 1 ? 1 : 0;
  // Ownership of the description passes to the options here. It is null when building it failed.
  options->description = description;
  options->vdcSize = AP_GetCgmVdcSize() == 1 ? 1 : 0;
  options->restrictedTextType = AP_GetSaveTextType();
}

void AP_FreeSaveOptions(CGMX_ExportOptions* options) {
  if (!options) return;
  std::free(options->description);
  // Clearing the pointer makes a second call harmless.
  options->description = nullptr;
}

int AP_RenameSheetAfterFile(OB_Sheet* sheet, const char* path, int force) {
  if (!sheet || !path || !*path) return 0;
  // Unless forced, only a temporary sheet takes the file's name; a sheet that is not temporary
  // keeps its own.
  if (!force && !(sheet->flags & OB_SHEET_TEMPORARY)) return 0;
  const char* slash = std::strrchr(path, '/');
  const char* back = std::strrchr(path, '\\');
  // The later of the two separators counts: "/a/b\c.cgm" gives "c.cgm". The extension stays part
  // of the name, and a path ending in a separator is refused below.
  if (back && (!slash || back > slash)) slash = back;
  const char* base = slash ? slash + 1 : path;
  if (!*base) return 0;
  OB_SheetProperties p{};
  p.name = const_cast<char*>(base);
  return OB_PutSheetProperties(sheet, &p, OB_SP_NAME) == 0 ? 1 : 0;
}

int AP_SetExportPageBox(OB_Window* window, CGMX_ExportOptions* options, CGMX_PageRecord* page) {
  // Cleared first, so a return of 0 leaves no pointer to an earlier page record.
  if (options) options->page = nullptr;
  const AP_PageSetup* setup = AP_GetPageSetup(window);
  if (!options || !page || !setup || !setup->Active) return 0;
  page->paperWidth = setup->PaperWidth;
  page->paperHeight = setup->PaperHeight;
  std::memcpy(page->border, setup->PageBox, sizeof page->border);
  std::memcpy(page->printExtent, setup->DrawingBox, sizeof page->printExtent);
  page->orientation = setup->Orientation;
  page->outputUnits = setup->OutputUnits;
  // The options only borrow the record, so it must live until the write is done.
  options->page = page;
  return 1;
}

// Like the two functions after it, maps a null sheet and an object-model failure to 0, and success
// to 1.
int AP_GetSheetVdcExtent(OB_Sheet* sheet, float* box, int* set) {
  return sheet && OB_GetSheetVdcExtent(sheet, box, set) == 0 ? 1 : 0;
}

int AP_PutSheetVdcExtent(OB_Sheet* sheet, const float* box) {
  return sheet && OB_PutSheetVdcExtent(sheet, box) == 0 ? 1 : 0;
}

int AP_QuerySheetMetricScale(OB_Sheet* sheet, float* factor, int* flag) {
  return sheet && OB_GetSheetMetricScale(sheet, factor, flag) == 0 ? 1 : 0;
}

namespace {

// The export options of one sheet's save: from the preferences, with the
// sheet's stored VDC extent when it is kept and the preference snapshot
// when the preference drawing is written.
struct SheetSaveOptions {
  CGMX_ExportOptions options;
  // The options point into this array and into page, so the object must stay in place until the
  // save ends.
  float vdc[4] = {};
  CGMX_PageRecord page{};
  SheetSaveOptions(OB_Sheet* sheet, int keepVdc, const AP_Preferences* snapshot) {
    AP_FillSaveOptions(&options);
    // A redline sheet is written in the system's own profile, version 4,
    // whatever the drawing's: only that keeps its type (it reopens as a
    // redline sheet) and the groups carrying each mark-up's tag.
    if (sheet->properties.type == 2) {
      options.profileKind = CGMX_PROFILE_OWN;
      options.version = 4;
    }
    if (snapshot) options.preferences = snapshot;
    int vdcSet = 0;
    // A sheet without a stored extent leaves extentBox as AP_FillSaveOptions set it.
    if (keepVdc && AP_GetSheetVdcExtent(sheet, vdc, &vdcSet) && vdcSet) options.extentBox = vdc;
    AP_SetExportPageBox(sheet->window, &options, &page);
  }
  ~SheetSaveOptions() { AP_FreeSaveOptions(&options); }
  // A copy would free the description twice and keep pointers into the object it was copied from.
  SheetSaveOptions(const SheetSaveOptions&) = delete;
  SheetSaveOptions& operator=(const SheetSaveOptions&) = delete;
};

// Writes the sheet to `path`: over what is there, or with `createOnly` only
// to a free name. 1 written, -1 taken, 0 failed.
int SaveToPath(OB_Sheet* sheet, const char* path, int questionMode, int keepVdc, bool createOnly) {
  OB_Window* window = sheet->window;
  SheetSaveOptions prepared(sheet, keepVdc, nullptr);
  CGMX_ExportOptions& options = prepared.options;
  options.createOnly = createOnly ? 1 : 0;
  // Asked before the guard and the rename, so a refusal has nothing to put back.
  if (!PrecisionAllowed(window, sheet, options)) return 0;
  const CGMX_EmptyGroupsFn ask = EmptyGroupsCallback(window, questionMode);
  DefaultBoxGuard box(window);
  Rename rename;
  // Done before the write so that the sheet already has its new name when it is exported.
  rename.Apply(sheet, path, 0);
  ClearSaveErrors();
  if (OB_SaveSheet(sheet, path, &options, nullptr, ask) != 0) {
    const int code = UT_LastError;
    rename.Undo();
    // No message is shown for a taken name: the caller gets -1 and can try another one.
    if (createOnly && code == CGMX_TARGET_TAKEN) return -1;
    WarnSaveFailed(window,
                   Format(code == 1006 ? kCompressedImage : "Unable to save sheet to  %s", path),
                   "Save Sheet As");
    return 0;
  }
  // The sheet moves to the new file only after the write succeeded; until then it keeps its old
  // file name and write permission.
  SetFileName(sheet, path);
  SetWritable(sheet, 1);
  AP_ClearSheetModified(sheet);
  return 1;
}

}  // namespace

// A taken name comes back as -1, so callers must compare with 1 and not just test for a non-zero
// result.
int AP_SaveSheetAsNew(OB_Sheet* sheet, const char* path, int questionMode, int keepVdc) {
  if (!sheet || !path || !*path) return 0;
  return SaveToPath(sheet, path, questionMode, keepVdc, true);
}

// The arguments select the route. preferences writes the default sheet to the user's start-up
// file, path with objects writes only those objects, path alone saves the sheet to that file, and
// neither saves it to its own file, with a dialog if it has none.
int AP_SaveSheet(OB_Sheet* sheet, const char* path, OB_Object** objects, int count, int preferences,
                 int questionMode, int keepVdc) {
  AP_Preferences snapshot;
  if (preferences) {
    // In quiet mode nothing is written, yet the call counts as done.
    if (AP_GetQuiet()) return 1;
    // Replaces whatever sheet the caller passed.
    sheet = OB_GetDefaultSheet();
    AP_SnapshotPreferences(&snapshot);
  }
  if (!sheet) return 0;
  OB_Window* window = sheet->window;
  // A new redline sheet's numbered file is created, never written over
  // another; the redline save picks the next free number on a clash.
  if (!preferences && !objects && AP_IsNewRedlineSheet(sheet)) {
    // Only a save to the sheet's own name, or without a path, takes this route; another path is
    // written as usual below.
    const char* own = sheet->properties.fileName;
    if (!path || (own && std::strcmp(path, own) == 0))
      return AP_SaveRedlineSheet(sheet, questionMode, keepVdc);
  }
  if (!preferences && RedliningActive(window)) {
    int modified = 0;
    AP_IsSheetModified(sheet, &modified);
    // While redlining, an unchanged sheet is not written even when a path was given.
    if (!modified) return 1;
  }
  if (path && !objects && !preferences)
    return SaveToPath(sheet, path, questionMode, keepVdc, false);
  SheetSaveOptions prepared(sheet, keepVdc, preferences ? &snapshot : nullptr);
  CGMX_ExportOptions& options = prepared.options;
  if (!PrecisionAllowed(window, sheet, options)) return 0;
  const CGMX_EmptyGroupsFn ask = EmptyGroupsCallback(window, questionMode);
  DefaultBoxGuard box(window);

  // Neither the file name nor the modified mark changes here, because only part of the sheet was
  // written.
  if (path && objects) {
    ClearSaveErrors();
    if (OB_SaveSheetObjects(sheet, path, &options, objects, count, nullptr) != 0) {
      WarnSaveFailed(window, Format("Unable to save selected to  %s", path), "Save Selected");
      return 0;
    }
    return 1;
  }
  if (preferences) {
    char dir[AP_RESOURCE_PATH_SIZE];
    if (AP_ResolveResourcePath(nullptr, AP_RESOURCE_PREFERENCE, dir, sizeof dir) != 0) {
      Warn(window, "Failed to save the preference file!", "Save Preference File");
      return 0;
    }
    char* login = UT_GetUserName();
    // dir already ends with the separator: "/opt/p/preference/" and the login "user1" give
    // "/opt/p/preference/user1startup.cgm". Without a login name the file is plain "startup.cgm".
    std::string target = std::string(dir) + (login ? login : "") + "startup.cgm";
    std::free(login);
    SetFileName(sheet, target.c_str());
    return SaveToOwnFile(window, sheet, &options, ask, nullptr);
  }
  if (sheet->properties.fileName && *sheet->properties.fileName) {
    if (!AP_IsSheetWritable(sheet)) {
      Warn(window, "Sheet is readonly.  Not able to save to original file.", "Save Sheet");
      // Returns 1 after the warning, so AP_SaveWindowSheets goes on with the remaining sheets.
      return 1;
    }
  }
  const AP_SheetData* data = AP_PeekSheetData(sheet);
  bool dialog = !sheet->properties.fileName || !*sheet->properties.fileName;
  if (data && data->origin == AP_ORIGIN_ZIP) {
    if (AP_AskQuestion(window,
                       "This sheet was part of a compressed file and cannot be saved to the "
                       "original file.  Do you want to save to a new file?",
                       "No original file", 0) != kYes)
      return 0;
    dialog = true;
  }
  Rename rename;
  if (dialog) {
    int fileType = 0;
    const std::string chosen = AskSheetPath(window, sheet, &fileType);
    if (chosen.empty()) return 0;
    // Replaces the zip origin with the chosen file's type, so later saves go by the new file.
    if (AP_SheetData* own = data ? AP_GetSheetData(sheet) : nullptr) own->origin = fileType;
    // Must come before SaveToOwnFile, which writes to the sheet's file name.
    SetFileName(sheet, chosen.c_str());
    rename.Apply(sheet, chosen.c_str(), 0);
  } else if (AP_IsSheetFileShared(sheet)) {
    // Writing this sheet alone would replace the file and lose the others stored in it, so all
    // sheets of the file are written together.
    AP_SaveFileRequest request{sheet, sheet->properties.fileName, &options};
    return AP_SaveSheetsOfFile(&request);
  }
  return SaveToOwnFile(window, sheet, &options, ask, &rename);
}

// Stops at the first sheet that fails or is cancelled; sheets saved before it stay saved, and the
// menus are then not updated.
int AP_SaveWindowSheets(const AP_SaveWindowRequest* request) {
  if (!request) return 0;
  if (request->preferences)
    return AP_SaveSheet(nullptr, nullptr, nullptr, 0, 1, request->questionMode, 0);
  OB_Window* window = request->window;
  if (!window) return 0;
  const bool redline = RedlineWindow(window);
  bool redlineDone = false;
  for (OB_Sheet* sheet : SheetsTopDown(window)) {
    int type = -1;
    OB_GetSheetType(sheet, &type);
    // In a redline window the first redline sheet from the top is the only one that receives the
    // request's path. It is passed on without a modified test here; other sheets are saved to
    // their own files, and only when modified.
    if (redline && !redlineDone && type == OB_SHEET_REDLINE) {
      redlineDone = true;
      if (!AP_SaveSheet(sheet, request->path, nullptr, 0, 0, request->questionMode,
                        request->keepVdc))
        return 0;
      continue;
    }
    int modified = 0;
    AP_IsSheetModified(sheet, &modified);
    if (!modified) continue;
    if (!AP_SaveSheet(sheet, nullptr, nullptr, 0, 0, request->questionMode, request->keepVdc))
      return 0;
  }
  AP_UpdateMenus(window);
  return 1;
}

int AP_SaveSheetsOfFile(const AP_SaveFileRequest* request) {
  if (!request || !request->sheet || !request->path) return 0;
  OB_Sheet** sheets = nullptr;
  int count = 0;
  if (!AP_ListSheetsOfFile(request->sheet->window, request->path, &sheets, &count)) return 0;
  const int result = AP_SaveSheetsComposite(sheets, count, request->path, request->options);
  // Frees the list only; the sheets still belong to the window.
  std::free(sheets);
  return result;
}

int AP_SaveSheetsComposite(OB_Sheet** sheets, int count, const char* path,
                           CGMX_ExportOptions* options) {
  if (!sheets || count < 1 || !path || !options) return 0;
  // The first sheet's window supplies the drawing context and carries the messages for the whole
  // list.
  OB_Window* window = sheets[0]->window;
  AP_WindowData* data = AP_GetWindowData(window);
  const OB_ComposeOptions whole{1, 1, 1, 0, 0};
  ClearSaveErrors();
  if (OB_SaveSheetsComposite(data ? data->DrawingContext : nullptr, sheets, count, path, options,
                             &whole, nullptr, nullptr) != 0) {
    WarnSaveFailed(
        window,
        Format(UT_LastError == 1006 ? kCompressedImage : "Unable to save sheet to  %s", path),
        "Save Sheet");
    return 0;
  }
  for (int i = 0; i < count; ++i) AP_ClearSheetModified(sheets[i]);
  return 1;
}

// Writes the whole window into one file. With ask set, the dialog's choice replaces the given
// path, and a cancelled dialog returns 0 with nothing written.
int AP_SaveSingleCgm(OB_Window* window, const char* path, int ask, int printArea, int keepVdc,
                     int questionMode) {
  if (!window) return 0;
  std::string target = path ? path : "";
  if (ask) {
    AP_FileDialogRequest dialog;
    AP_PrepareOpenDialog(&dialog, window, 1, 0, "Save to File");
    dialog.save = 1;
    const int picked = AP_RunFileDialog(window, &dialog);
    // Has to run before the request is released below.
    AP_RememberDialogChoice(&dialog, 0);
    target = picked && dialog.path ? dialog.path : "";
    AP_FreeFileDialogRequest(&dialog);
    if (target.empty()) return 0;
  }
  if (target.empty()) return 0;
  CGMX_ExportOptions options;
  AP_FillSaveOptions(&options);
  // Frees the description on every return that follows, including the early one for a missing zoom
  // box.
  struct OptionsGuard {
    CGMX_ExportOptions* o;
    ~OptionsGuard() { AP_FreeSaveOptions(o); }
  } optionsGuard{&options};
  // The options keep pointers to area, and later to vdc and page, so these stay at function level
  // until the write is over.
  float area[4];
  OB_ComposeOptions compose{1, 1, 1, 0, 0};
  // The page set-up goes with the drawing; a print-area save is limited to
  // its page, or without one to what the canvas shows.
  CGMX_PageRecord page{};
  const bool paged = AP_SetExportPageBox(window, &options, &page) == 1;
  if (printArea) {
    if (paged) {
      std::memcpy(area, page.border, sizeof area);
      options.extentBox = area;
    } else if (!AP_QueryZoomBox(window, &area[0], &area[1], &area[2], &area[3])) {
      return 0;
    }
    options.visibleArea = area;
    // The world length of one device pixel, converted from a device length of 1.
    float pixel = 0;
    OB_LengthFromDevice(window, &pixel, 1.0f);
    options.devicePixelSize = pixel;
    compose = OB_ComposeOptions{0, 1, 0, 1, 1};
    // Overrides the version and text type taken from the preferences.
    options.version = 1;
    options.restrictedTextType = 1;
  }
  float vdc[4];
  int vdcSet = 0;
  // SheetsTopDown treats the tail as topmost, so the head used here is the lowest sheet. Its
  // stored extent replaces a page box set above as extentBox, while visibleArea keeps the print
  // area.
  if (keepVdc && window->sheets.head &&
      AP_GetSheetVdcExtent(OB_ListRecord<OB_Sheet>(window->sheets.head), vdc, &vdcSet) && vdcSet)
    options.extentBox = vdc;
  // The user is not asked on this route: any non-zero mode keeps empty groups, and zero passes no
  // callback.
  const CGMX_EmptyGroupsFn emptyGroups = questionMode != 0 ? &AP_AssumeYes : nullptr;
  AP_WindowData* data = AP_GetWindowData(window);
  int result = 0;
  {
    // The block ends before the failure message, so the box and the cursor are back to normal when
    // the user sees it.
    DefaultBoxGuard box(window);
    ClearSaveErrors();
    result = OB_SaveWindowComposite(data ? data->DrawingContext : nullptr, window, target.c_str(),
                                    &options, &compose, nullptr, emptyGroups) == 0;
  }
  if (!result) {
    WarnSaveFailed(
        window,
        Format(UT_LastError == 1006 ? kCompressedImage : "Error saving graphics into %s.",
               target.c_str()),
        "Save Graphics As Single CGM");
    return 0;
  }
  // A print-area save may hold only part of the drawing, so the sheets stay marked as modified.
  if (printArea) return 1;
  for (OB_ListLink* l = window->sheets.head; l; l = l->next)
    AP_ClearSheetModified(OB_ListRecord<OB_Sheet>(l));
  return 1;
}

// Needs no window, since the preference request is handled before the window is checked. The
// result is dropped.
void AP_SavePreferenceDrawing(void) {
  AP_SaveWindowRequest request{};
  request.preferences = 1;
  request.questionMode = AP_ASK_NEVER;
  AP_SaveWindowSheets(&request);
}

// Returns 1 when the sheet may be closed and 0 when it must stay open. asked becomes 1 only if the
// user was actually questioned.
int _AP_SheetClosable(OB_Sheet* sheet, int* asked) {
  if (asked) *asked = 0;
  int modified = 0;
  if (!sheet || !AP_IsSheetModified(sheet, &modified)) return 1;
  if (!AP_IsSheetWritable(sheet) || !modified) return 1;
  OB_Window* window = sheet->window;
  AP_WindowData* data = AP_GetWindowData(window);
  // A window handed over by the host closes without a question, even with changes, unless
  // redlining is active.
  if (data && data->Hosted && !RedliningActive(window)) return 1;
  // Redlines are saved without the closing question, and a failed save keeps the sheet open.
  if (RedliningActive(window)) return AP_SaveSheet(sheet, nullptr, nullptr, 0, 0, AP_ASK_USER, 0);
  const std::string text =
      Format("Sheet:   %s   modified. \n\nSave it before closing it?", sheet->properties.name);
  const int answer = AP_AskQuestion(window, text.c_str(), "Close - Save?", 1);
  if (asked) *asked = 1;
  // The save's result decides, so a failed or cancelled save also stops the closing.
  if (answer == kYes) return AP_SaveSheet(sheet, nullptr, nullptr, 0, 0, AP_ASK_USER, 0);
  if (answer == kNo) return 1;
  if (answer == kCancel) return 0;
  UT_Diagnostic("[_AP_SheetClosable error in sstatus\n");
  return 0;
}
