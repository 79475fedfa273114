// File dialog requests: the record the window system's open and save
// dialogs fill in, the file-type filters with their masks, patterns and file
// type codes, and the last folder, file name and filter of each dialog kind.
#pragma once

struct OB_Window;

typedef int (*AP_FilterConverter)(int* mask, char* pattern, int direction);

// Size of the pattern text of a request.
constexpr int AP_FILTER_PATTERN_SIZE = 16;

struct AP_FileDialogRequest {
  AP_FilterConverter converter;  // always AP_ConvertFileFilter
  char* fileName;                // owned: the chosen file name
  int filterMask;                // the filters offered
  char* pattern;                 // owned: the filter pattern text
  char* extra[2];                // owned texts of the window system
  char* path;                    // owned: the chosen full path
  int chosenFilter;              // in: the filter selected first; out: the one chosen
  OB_Window* window;
  char* folder;  // owned: the initial folder
  char* title;   // owned
  int save;      // 1 save dialog, 0 open dialog
  // With `validate` set, a chosen file the validator refuses (0) is not
  // taken: the user is told and chooses again.
  int validate;
  int (*validator)(AP_FileDialogRequest* request);
};

// Zero-fills the request and installs the converter; 0 for null.
int AP_InitFileDialogRequest(AP_FileDialogRequest* request);
// Frees every owned text (the record stays); 0 for null.
int AP_FreeFileDialogRequest(AP_FileDialogRequest* request);
// Runs the window system's dialog; 1 when a file was chosen.
int AP_RunFileDialog(OB_Window* window, AP_FileDialogRequest* request);
// Direction 1: the mask of a pattern (exact comparison; an unknown pattern
// gives 0x100000). Direction 0: the pattern of the first bit of the mask in
// the table's order into `pattern` (AP_FILTER_PATTERN_SIZE bytes), "*.*"
// when none. 0 when the mask or text is missing.
int AP_ConvertFileFilter(int* mask, char* pattern, int direction);
// The file type code of a single mask bit, 0 for anything else; 1.
int AP_FilterToFileType(int mask, int* code);
// A request prepared for opening: the filter, its pattern, the window, the
// remembered folder of the kind and the title. 1.
int AP_PrepareOpenDialog(AP_FileDialogRequest* request, OB_Window* window, int filter, int kind,
                         const char* title);

// Asks for a file to open with a prepared request of dialog kind 0 and
// remembers the choice: the chosen path (malloc'd, the caller frees it), or
// null when the user chose nothing.
char* AP_AskFileToOpen(OB_Window* window, int filter, const char* title);

// Remembered per dialog kind (0..15): the folder (kind 0 starts as the
// current directory), the file name and the filter mask.
const char* AP_GetDialogFolder(int kind);
const char* AP_GetDialogFileName(int kind);
int AP_GetDialogFilterMask(int kind);
// Keeps the request's filter mask, file name and folder for the kind; 1.
int AP_RememberDialogChoice(const AP_FileDialogRequest* request, int kind);
