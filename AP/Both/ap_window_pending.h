// Operations that the window record and the window system call but that
// belong to units still to come (menu bars). Each is given here in its
// least form, which the unit that owns it replaces.
#pragma once

#include "AP/Both/ap_records.h"
#include "AP/Both/ap_target.h"

struct MenuBar;
struct OB_Window;

void API_DisconnectAll(void);

// The menu bar of a menu-bar text for a window mode; null when none.
MenuBar* PLG_LoadMenuBar(const char* file, int windowMode);
void AP_FreeMenuBar(MenuBar* bar);
