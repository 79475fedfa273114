// Tools (a command text run as the pointer moves over a window) and the
// thin back-ends of the clipboard, preferences and object-name commands.
#pragma once

#include "foundation/wsys.h"

struct OB_Window;

// The longest tool a window keeps.
enum : int { AP_TOOL_TEXT_MAX = 255 };

// With a window: its tool becomes the text cut to 255 characters (null
// clears it); without: the application tool becomes the text, "default"
// for null. A text over 256 characters is reported. 0 only when the window
// has no record.
int AP_RegisterTool(OB_Window* window, const char* text);
// On pointer motion over the window: runs its tool or the application
// tool as a command of the window. 1 when a tool ran.
int AP_ActivateTool(int unused1, int unused2, OB_Window* window);

// The window, or the world rectangle of the request, to the clipboard.
int AP_CopyToClipboard(OB_Window* window, const WSYS_ClipboardRequest* request);
int AP_ShowPreferences(OB_Window* window);

// The name part of the changeobject and setobject argument records.
struct AP_ObjectNameChange {
  int words[4];
  char* newName;  // owned
};
void AP_InitObjectNameChange(AP_ObjectNameChange* change);
void AP_FreeObjectNameChange(AP_ObjectNameChange* change);
