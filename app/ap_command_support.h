// Small services that commands share: readability and kind checks of drawing files, joining names into a
// reply text, the menu-bar error list kept between loading a menu bar and
// showing its errors, and command files.
#pragma once

#include <cstddef>

struct OB_ColorEntry;
struct OB_Sheet;
struct OB_Window;
struct WSYS_DragRecord;

enum { AP_COMMAND_LINE_MAX = 2047, AP_MENUBAR_ERRORS_MAX = 10 };

// 1 when the path is a readable file; else an error is added to the
// reader's error list and 0 returned.
int AP_CheckCgmReadable(const char* path);
// Kind flag of a drawing or picture file (1 CGM, raster flags, 0x100000
// unknown). 0 when the inquiry fails.
int AP_ClassifyFile(const char* path, int* kind);
// Names joined with the query separator, empty names and whole repeated
// entries skipped; *text is new (freed by the caller). 0 for count <= 0 or
// no memory.
int AP_JoinObjectNames(void** objects, int count, char** text);
int AP_JoinStrings(const char* const* strings, int count, char** text);
// A sheet that may not be written gets its name shown with "(R) " before
// it: `name` (a malloc'd block, replaced) changes only for such a sheet.
// 1 when the name is the sheet's to show, 0 without a sheet, a name or
// memory.
int AP_MarkReadOnlyName(OB_Sheet* sheet, char** name);

// Swaps the sheet's row in its window's sheet table with the next row (down
// 1) or the previous one. 1 when swapped; 0 when the sheet is not listed or
// has no neighbour that way.
int AP_MoveSheetRow(OB_Sheet* sheet, int down);

void AP_KeepMenuBarErrors(const char* const* lines, int count);
// The kept lines (at most 10) and their count; owned by the list.
const char* const* AP_GetMenuBarErrors(int* count);
void AP_FreeMenuBarErrors(void);

// Colour names of the window's table but its first ("native"), joined
// with the query separator; *text new. 1 done.
int AP_QueryColorNames(OB_Window* window, char** text, int* count);
// Defines the colour in the sheet's table (the target sheet for an empty
// name) and the application's; 1 when at least one took it.
int AP_DefineColor(OB_Window* window, const char* sheetName, const char* colorName, int red, int green,
                   int blue);
// The window's background colour, else the colour "white". 1 with a colour.
int AP_GetWindowBackground(OB_Window* window, OB_ColorEntry** colour);
int AP_SetWindowBackground(OB_Window* window, OB_ColorEntry* colour);
// In the plug-in host, for a group of the sheet: a pop-up menu of (label,
// command) pairs at the cursor, with an optional title; the entries run as
// actions of the group. 1 when shown.
int AP_PopupGroupMenu(OB_Sheet* sheet, const char* groupName, const char* title,
                      const char* const* labels, const char* const* commands, int count);
int AP_HasCursorMoved(WSYS_DragRecord* drag);

// 1 in the Author host for a window that is not the plug-in window.
int AP_WindowAllowsAuthoring(OB_Window* window);
int AP_ShowAbout(OB_Window* window);
int AP_GetObjectKindCode(void* record, int* kind);
void AP_ProcessPendingEvents(void);

// Runs every non-empty line of a command file (a path or a URL) as a command
// for the target window in target mode 4. Lines of a file fetched from a
// URL run under the command table's restricted set only. A line longer than
// AP_COMMAND_LINE_MAX characters is reported and skipped whole. 0 when the
// file cannot be resolved or opened.
int AP_RunCommandFile(const char* path);

// Runs one line of a command file for the current target window through
// the command executor, with only the command table's restricted set when
// `restricted` is 1. The executor's result.
int AP_RunCommandFileLine(const char* text, int restricted);
