// Operations that window closing, command runs and replies call but that
// belong to units still to come (the magnifier,
// sheet records, pick lists and redline
// files). Each is given here in its
// least form, which the unit that owns it replaces.
#pragma once

struct AP_SheetData;
struct OB_Sheet;
struct OB_Window;

// Sheet records: frees the record with its owned block.
void AP_FreeSheetData(AP_SheetData* data);

// Pick lists.
void AP_ClearPickList(OB_Sheet* sheet);

// Redline files and locks: the answer to "save redlines?" (3 yes, 6
// cancel; anything else neither), and the release of the window's lock.
int AP_AskSaveRedlines(OB_Window* window, int* asked);
void AP_ReleaseRedlineLock(OB_Window* window);
