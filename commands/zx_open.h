// Pieces of the file-opening commands that other commands and the tests
// call: opening one local file by its kind, the remote store's completion,
// relative paths against a window's current directory, and text options
// that are refused rather than cut when they do not fit.
#pragma once

#include <cstddef>

struct OB_Window;

// Opens one local file into the target window by its kind (zip package,
// CGM, raster picture, else tried as a composite). argv is a deep copy
// (null-ended, may be null) that this function frees in every case. 1 done.
int ZXCMD_OpenFile(int dialog, const char* path, int argc, char** argv);
// The remote store's completion: opens the fetched file with the words of
// the fetch context (null: no words).
int ZXCMD_OpenFetchedFile(const char* localPath, void* context);
// `path` against `directory`: absolute paths, drive paths and URLs stay as
// they are (result 0). Otherwise the directory, a separator ("\" when the
// directory holds one, else "/") and the path, where "../" steps remove a
// directory of what is built (never above the root of the directory) and
// "./" steps are dropped; 1 when such a step was met. *resolved is new
// (freed by the caller).
int ZXCMD_ResolveRelativePath(const char* directory, const char* path, char** resolved);
// The text value of option -name/n into `buffer` (`size` bytes): 1 taken,
// 0 absent, -1 refused because it does not fit (the option and its value
// are removed; a diagnostic and a message box under `handler` say why).
// With a null buffer only the length is checked; a fitting value stays.
int ZXCMD_TakeTextOption(OB_Window* window, const char* handler, const char* name, int n,
                         char* buffer, size_t size, int* argc, char** argv);
