// The open and save dialog of the window system: the filters of the file
// kinds a request offers, sorted by name, the kind the user chose, URLs
// typed into the dialog, shortcuts to folders, and a validator that may
// send the user back to choose again.
#pragma once

#include <cstdint>

#include "app/ap_filedialog.h"
#include "platform/win32/user_ui.h"

struct OB_Window;

// Number of file kinds the dialog knows (bit i of a kind mask is kind i).
constexpr int WUI_FILE_KIND_COUNT = 25;

// Shows the dialog for the request; 1 with the chosen path in the request
// (and the chosen kind as its filter), 0 when cancelled or failed.
int WUI_FileDialog(OB_Window* w, AP_FileDialogRequest* request);
// The Explorer dialog's hook: keeps the folders shown, takes a URL typed as
// the name, and turns a shortcut to a folder into that folder.
uintptr_t WUI_FileDialogHook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// The target kept in a shortcut file (its first 1024 bytes): the text from
// the last pair of backslashes on, a backslash appended, in a new block the
// caller frees; null when there is none. isDirectory is 1 when it names an
// existing folder ('\\' read as '/').
char* WUI_ReadShortcutTarget(const char* path, int* isDirectory);
// Sorts `order` (indexes into `names`) by byte-wise name order, exchanging
// neighbours, so that equal names keep their order.
void WUI_SortFileKinds(const char* const* names, int* order, int count);
// The filter name of a kind ("CGM Files ("), null outside 0..24.
const char* WUI_FileKindName(int kind);
const char* WUI_FileKindPattern(int kind);
