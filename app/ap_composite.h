// Composite files (".cmp"): a small text file that stacks several CGM
// drawings into one window, each entry "-file PATH" with its sheet name,
// colour, type, visibility and placement, optionally under named views
// ("-view NAME"). Each drawing opens through the picture loop.
#pragma once

struct OB_Window;

// Code left in UT_LastError for a composite without any "-file" entry.
constexpr int AP_COMPOSITE_EMPTY = 12034;

// Opens the composite file at `path` (null: chosen in the file dialog
// "Composite to Open") into the window. Relative entry paths
// are taken from the composite's folder; "$NAME/" parts are environment
// variables. 1 when at least one entry opened, else 0 with UT_LastError.
int AP_OpenComposite(OB_Window* window, const char* path, int redlineOption, float zDepth);
// The same for a composite fetched from `url` into `path`: each entry is
// read relative to the composite's URL folder as the server will read it
// (platform/inet/inet_address.h), must lie in that folder, holds no "#"
// (no login nor fragment of its own) and no "$", and is fetched through the
// remote file store with the composite's own login. A refused entry's box
// says why.
int AP_OpenRemoteComposite(OB_Window* window, const char* path, const char* url, int redlineOption,
                           float zDepth);

// Maps an entry's colour (in/out: a colour the window does not know becomes
// "native"), type word (sheet type 2 for "redline", else 1; *writable 0 for
// "base") and visibility word ("-invisible" gives 0).
void AP_MapCompositeTypes(OB_Window* window, char* color, int colorSize, const char* typeWord,
                          int* sheetType, int* writable, const char* visibilityWord, int* visible);
// The placement texts as numbers (null texts: 0, 0, 1; a scale of 0 is 1).
void AP_ParsePlacement(const char* x, const char* y, const char* scale, float* outX, float* outY,
                       float* outScale);
