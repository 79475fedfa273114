// A menu item's command text for the window a native window belongs to.
#pragma once

#include "platform/win32/user_api.h"

// Runs text for the model window of the native window in target mode 4 (the
// window becomes that mode's target), unless the magnifier is open. The
// plain form runs with full trust: menus from files the user installed;
// menus that came from documents or peers run with restricted trust.
void WUI_RunMenuCommand(HWND window, const char* text);
void WUI_RunMenuCommandWithTrust(HWND window, int trust, const char* text);
