// Operations that window closing, command runs and replies call but that
// belong to units still to come (the socket API, the magnifier, tools,
// sheet records and structure view). Each is given here in its least form,
// which the unit that owns it replaces.
#pragma once

struct AP_SheetData;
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

