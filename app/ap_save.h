// Saving sheets and windows as metafiles: one sheet to its own file or to a
// new path, chosen objects, the sheets of one file composed back into it,
// all sheets of a window as one metafile, and the user's preference
// drawing. This unit decides what is written where, which questions are
// asked and how names, file names and modified flags change after a save;
// encoding is the export's, which replaces a target only once the new file
// is complete, so a failed save leaves the old file as it was.
#pragma once

#include "loader/cgmx_state.h"

struct AP_Preferences;
struct OB_Object;
struct OB_Sheet;
struct OB_Window;

// Question modes: 0 empty groups saved without asking, 1 never asked (not
// saved), 2 and others asked.
enum { AP_ASK_ASSUME_YES = 0, AP_ASK_NEVER = 1, AP_ASK_USER = 2 };

// The metafile description written into saved drawings (profile id, source
// and date) as a new text, and the profile kind beside it. 1 ok.
int AP_BuildMetafileDescription(char** text, int* profileKind);

// Fills the preference record from the current state (texts cut to fit).
void AP_SnapshotPreferences(AP_Preferences* out);

// Export options from the preferences: version, encoding, VDC size, text
// type and the metafile description (owned by the options; free it with
// AP_FreeSaveOptions).
void AP_FillSaveOptions(CGMX_ExportOptions* options);
void AP_FreeSaveOptions(CGMX_ExportOptions* options);

// One sheet (null with the preferences flag: the preference drawing) to
// `path`, or to its own file when null; with objects only those. 1 saved or
// nothing needed saving, 0 failed or refused.
int AP_SaveSheet(OB_Sheet* sheet, const char* path, OB_Object** objects, int count, int preferences,
                 int questionMode, int keepVdc);

// Writes the sheet to `path` only when no file of that name exists: 1
// written (file name set, modified cleared), -1 the name is taken (nothing
// written, no message), 0 failed (message shown, the sheet as it was).
int AP_SaveSheetAsNew(OB_Sheet* sheet, const char* path, int questionMode, int keepVdc);

struct AP_SaveWindowRequest {
  OB_Window* window;
  const char* path;  // where the window's redline sheet goes
  int all;
  int questionMode;
  int preferences;
  int keepVdc;
};
// The preference drawing (preferences flag), or every modified sheet: in a
// redline window the topmost redline sheet to the path and each other
// sheet to its own file. 1 ok.
int AP_SaveWindowSheets(const AP_SaveWindowRequest* request);

struct AP_SaveFileRequest {
  OB_Sheet* sheet;
  const char* path;
  CGMX_ExportOptions* options;
};
// Every sheet of the window that came from the path, composed into it. 1 ok.
int AP_SaveSheetsOfFile(const AP_SaveFileRequest* request);
int AP_SaveSheetsComposite(OB_Sheet** sheets, int count, const char* path,
                           CGMX_ExportOptions* options);

// All sheets of the window composed into one metafile; with `ask` the save
// dialog chooses the path, with `printArea` only the page area (or the
// visible canvas) is written. 1 ok.
int AP_SaveSingleCgm(OB_Window* window, const char* path, int ask, int printArea, int keepVdc,
                     int questionMode);

// 1 when the sheet may be closed; asked is 1 when the user was asked.
int _AP_SheetClosable(OB_Sheet* sheet, int* asked);

// A temporary sheet (any sheet with force) takes the file name of the path
// as its name. 1 when renamed.
int AP_RenameSheetAfterFile(OB_Sheet* sheet, const char* path, int force);
// The window's page set-up into `page`, attached to the options: 1. 0 with
// no page attached when the window has no page set-up.
int AP_SetExportPageBox(OB_Window* window, CGMX_ExportOptions* options, CGMX_PageRecord* page);

int AP_GetSheetVdcExtent(OB_Sheet* sheet, float* box, int* set);
int AP_PutSheetVdcExtent(OB_Sheet* sheet, const float* box);
int AP_QuerySheetMetricScale(OB_Sheet* sheet, float* factor, int* flag);

// The empty-groups answer without asking: yes.
int AP_AssumeYes(OB_Sheet* sheet, int* answer);
// Asks "contains empty group(s)"; answer 1 on yes. 1 asked.
int AP_AskSaveEmptyGroups(OB_Sheet* sheet, int* answer);

// The user's preference drawing, written when the authoring host ends with
// SavePreferences set.
void AP_SavePreferenceDrawing(void);
