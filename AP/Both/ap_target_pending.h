// Operations that window closing, command runs and replies call but that
// belong to units still to come (the socket API, the magnifier, tools,
// sheet records, structure view and redline
// files). Each is given here in its
// least form, which the unit that owns it replaces.
#pragma once

struct AP_SheetData;
struct OB_Sheet;
struct OB_Window;

// Socket API: no connection is ever open in the plug-in.
int AP_ApiConnected(void);
int AP_ApiSend(const char* text);
void AP_RunQueuedCommands(void);

// Tools: the registered tool of a window (null window and name clear it).
void AP_RegisterTool(OB_Window* window, const char* name);

// Sheet records: frees the record with its owned block.
void AP_FreeSheetData(AP_SheetData* data);

// Structure view: the refresh deferred while a script ran.
void AP_RunDeferredStructureRefresh(OB_Window* window);

// Redline files and locks: the answer to "save redlines?" (3 yes, 6
// cancel; anything else neither), and the release of the window's lock.
int AP_AskSaveRedlines(OB_Window* window, int* asked);
void AP_ReleaseRedlineLock(OB_Window* window);
