// Redline sheets and numbered redline files. Mark-up lives on a redline
// sheet (type 2) above the drawing and is saved beside the drawing as a
// numbered file: plan.cgm gets plan.001, plan.002 ... When a drawing opens
// in a redline window (modes 3 and 6) the existing files are offered, the
// right to add a new one is checked (number limit, write access in mode 3,
// the lock file in mode 6) and the new redline sheet is made. Drawings from
// a web server get their redline files through the remote file store.
//
// Redline files are the users' data: a new numbered file is only ever
// created, never written over an existing one, and a save that fails keeps
// the mark-up.
#pragma once

struct NetRequest;
struct OB_Sheet;
struct OB_Window;
struct UT_DirListing;
struct UT_NamingState;

// 1 when the magnifier is not open and the window's redline sheet may be
// changed.
int AP_IsRedlineEditable(OB_Window* window);

// Whether a file may be loaded into the window: 0 for a missing window or
// record, else 1 with *refused 1 in a redline window that holds a modified
// redline sheet (and in modes that take no drawings).
int AP_CanLoadIntoWindow(OB_Window* window, const char* path, int* refused);

// The window's naming state; a redline window of mode 6 gets one on first
// use (the plug-in makes those of mode 3). Null for other windows.
UT_NamingState* AP_GetRedlineNaming(OB_Window* window);

// 1 when the text is exactly three decimal digits.
int AP_IsThreeDigitExtension(const char* extension);
// The entries of the listing numbered after `base` (same length, equal
// without regard to case, extension three digits), as a new array of new
// names (any number of them), and the next number: 1 with none, else one
// above the larger of 1 and the highest found, 0 when 999 exists. 1 ok.
int AP_FindNumberedFiles(const char* base, const UT_DirListing* listing, int* count,
                         char*** names, int* next);
// The numbered files beside the drawing as a new null-ended array of full
// paths in strcmp order, the next number stored in the window's naming
// state. Nothing (count 0, 0) without a naming state. 1 ok.
int AP_ListRedlineFiles(OB_Window* window, const char* path, int* count, char*** paths);
void AP_FreeRedlineFileList(char** paths, int count);
// The same listing without a window: the next number comes back in *next.
int AP_ScanRedlineFolder(const char* path, int* count, char*** paths, int* next);

// The numbered file name (directory, base, ".", three digits) and sheet name
// (base "." digits) for the state's next number, both new texts. 0 when the
// number is 0 (no further file may be made) or the path has no base.
int AP_MakeRedlineFileName(const UT_NamingState* naming, const char* path, char** file,
                           char** sheetName);
// Makes the window's new redline sheet for the drawing (depth 2000, the
// target sheet). 1 made.
int AP_CreateRedlineSheet(OB_Window* window, const char* path);
// 1 for a redline sheet made by AP_CreateRedlineSheet whose numbered file
// has not been written yet.
int AP_IsNewRedlineSheet(OB_Sheet* sheet);

// Option 0 asks first, 1 opens without asking, others do nothing.
int AP_OfferRedlineFiles(OB_Window* window, char** paths, int count, int option, int* opened);
int AP_OpenRedlineFiles(OB_Window* window, char** paths, int count, int* opened);

// The redline set-up of a drawing opened into a redline window: offers the
// files (unless option 2), decides whether the window may add mark-up and,
// with openSheet, makes the new redline sheet.
void AP_SetupRedlining(OB_Window* window, const char* path, int option, int count, char** paths,
                       int zoom, int openSheet);
// The same for a drawing opened from a URL: the server lists its redline
// files, each is fetched, and the fetched ones are offered. 1 when a redline
// sheet was made.
int AP_OpenServerRedlines(const NetRequest* request, int option, int openSheet);

// Ends redline editing of the window, releasing its lock in mode 6.
void AP_ReleaseRedlineLock(OB_Window* window);

// 1 when a redline sheet of the window is modified: from the window's
// summary of its sheets, without a walk over a drawing's many pictures.
int AP_HoldsModifiedRedline(OB_Window* window);

// Before a window with a modified redline sheet closes: hosts that may ask
// ask "Do you want to save redlines?" (3 yes, 2 no, 6 cancel; *asked 1).
// The plug-in hosts, which cannot ask, answer 3 so that the mark-up is
// saved rather than dropped. 0 without a modified redline sheet.
int AP_AskSaveRedlines(OB_Window* window, int* asked);
int AP_AskSaveModifiedSheet(OB_Sheet* sheet, int kind);

// The tag of a redline object: user, 0x01, date, 0x02, text, 0x03 (new
// text). AP_NewRedlineTag uses the login name, today and "Created redline
// object.". 1 ok.
int AP_MakeRedlineTag(const char* user, const char* date, const char* text, char** tag);
int AP_NewRedlineTag(char** tag);
