// The preference drawing read into the default sheet at start-up, and the
// profile sheet: the drawing that describes the rules of the current
// metafile profile, with its extension sheet, given to every listed sheet.
#pragma once

struct OB_Sheet;

// Reads "<login name>startup.cgm" of the preference directory, else
// "startup.cgm" of the author directory, into the emptied default sheet.
// Always 0.
int OB_LoadStartupFile(void);

// Loads a new sheet from `path` (named `sheetName` when given) and, when
// `path` followed by `suffix` is readable too, its extension sheet from
// there. Out is null when the path is not readable. 1 done, 0 when a sheet
// cannot be made or `path` plus `suffix` is longer than
// OB_PROFILE_PATH_MAX characters.
int OB_LoadProfileFiles(const char* path, const char* sheetName, const char* suffix,
                        OB_Sheet** out);
enum { OB_PROFILE_PATH_MAX = 2047 };

struct OB_ProfileRequest {
  const char* fileName;  // a file of the profile directory, or null
  const char* suffix;    // appended to its path for the extension sheet
};
// Resolves the file in the profile directory and makes what it loads the
// application's profile sheet. 0 loaded, 1 not.
int OB_SetProfileSheet(const OB_ProfileRequest* request);
// Unloads the profile sheet, loads the named one and makes it the extension
// sheet of every listed sheet of every window. A null name only unloads (1).
int OB_LoadProfileSheet(const char* fileName, const char* suffix);
// Destroys the profile sheet and its extension sheet; the sheets that had it
// as their extension sheet lose it. 1 only when the extension cannot be read.
int OB_UnloadProfileSheet(void);
