// Opening CGM drawings into a window: one sheet per picture of the file,
// named after the pictures and made unique in the window, ordered by depth,
// with the drawing's background becoming the window's when it is the
// window's only sheet.
#pragma once

#include <vector>

#include "app/ap_sheet.h"

struct OB_Sheet;
struct OB_SheetProperties;
struct OB_View;
struct OB_Window;

// Codes left in UT_LastError.
enum {
  AP_OPEN_UNREADABLE = 1004,      // the file cannot be opened or read
  AP_OPEN_NO_SHEET = 1005,        // a sheet cannot be made
  AP_OPEN_UNRESOLVED = 1007,      // symbol libraries unresolved (the sheets exist)
  AP_OPEN_OTHER_PROFILE = 12028,  // the file's profile differs from the open one
  AP_OPEN_NO_PROFILE = 12029,     // the file has no profile while one is open
};

// Longest sheet name taken from a request or a picture, and its buffer.
constexpr int AP_SHEET_NAME_SIZE = 260;

struct AP_OpenCgmRequest {
  OB_Window* window;
  char* path;             // null with the create flag: an empty sheet
  const char* sheetName;  // requested name of the first sheet; empty: the picture's
  const char* viewBoxName;
  int* sheetType;     // in and out; 3 (library) is kept, else 1 before reading
  int dialog;         // 1: ask for the file ("CGM to Open")
  int create;         // 1: make a new sheet
  int show;           // 1: display and fit after loading
  int redlineOption;  // 0 ask, 1 open, 2 leave redline files
  int readOnly;       // 1: the sheets may not be saved to their file
  float xOffset;
  float yOffset;
  float scale;
  float zDepth;
  const char* loadColor;
  OB_Sheet** outSheet;  // receives the last sheet made
  const char* shownName;  // the file as messages name it (a fetched copy by its
                          // address); null: its path
};

// 1 on success, 0 with UT_LastError set; messages are shown under "Open
// CGM" or "Create New Sheet".
int AP_OpenCgmSheet(const AP_OpenCgmRequest* request);
// 1 when a document's address is of a scheme the remote store speaks (its
// redline files are then on the server); a local path gives 0.
int AP_IsServerDocumentUrl(const char* url);

// The picture loop: every picture of the properties' file (or one empty
// sheet without a file) becomes a sheet of the window. `name` (a buffer of
// AP_SHEET_NAME_SIZE bytes, may be null) receives the first sheet's name;
// *profileId (may be null) the file's profile id in the authoring host
// (freed by the caller). 1 on success, with UT_LastError 0.
int AP_ReadCgmIntoSheets(OB_Window* window, OB_View* view, OB_SheetProperties* properties,
                         const char* viewBoxName, int show, OB_Sheet** outSheet, char** profileId,
                         float zDepth, const char* loadColor, char* name);

// What a caller reading many files into one window (a composite) keeps
// from one read to the next, so that no read goes over the window's sheets:
// the names of the window's sheets, collected at the first read and taken
// in as reads make sheets, and the sheets the last read made, in the order
// made. While it lives the reads are one batch of loads (ZXK_BeginLoadBatch):
// a file whose picture ends as the one before shares its metafile state and
// default bundles, as the pictures of one file do.
struct AP_ReadBatch {
  AP_ReadBatch();
  ~AP_ReadBatch();
  AP_ReadBatch(const AP_ReadBatch&) = delete;
  AP_ReadBatch& operator=(const AP_ReadBatch&) = delete;
  AP_SheetNames names;
  bool collected = false;
  int sheets = 0;  // the window's sheet count when the names were last brought up to date
  // The greatest depth of the window's sheets, kept with the names: a new
  // sheet no deeper than it stays last without a pass over the sheets.
  float deepest = 0;
  std::vector<OB_Sheet*> made;
  // The sheets take the modification time of the file as it was opened (0
  // when it is not known) in place of the one their properties give.
  bool fileTime = false;
};
// The names of the window's sheets, collected again when the window's
// sheets changed otherwise than by the batch's reads; null without memory.
AP_SheetNames* AP_BatchSheetNames(OB_Window* window, AP_ReadBatch* batch);
// AP_ReadCgmIntoSheets within a batch.
int AP_ReadCgmIntoSheetsBatch(OB_Window* window, OB_View* view, OB_SheetProperties* properties,
                              const char* viewBoxName, int show, OB_Sheet** outSheet,
                              char** profileId, float zDepth, const char* loadColor, char* name,
                              AP_ReadBatch* batch);

// Draws the new sheet and every sheet listed after it in its window.
void AP_RedrawSheetsFrom(OB_Window* window, OB_Sheet* sheet);

// The program-wide error list of opens: a message (severity 2), whether the
// list is empty, and showing all messages in one box under `title` (the
// list is emptied then).
void AP_AddOpenError(const char* text);
int AP_OpenErrorsEmpty(void);
void AP_ShowOpenErrors(OB_Window* window, const char* title);

// Names of symbol libraries the last open could not resolve.
int AP_GetUnresolvedSymbols(char*** names, int* count);
