// The choice of a window's menu bar: a menu-bar file named by the caller, a
// file of a fixed name among the resource directories, or a text built into
// the library, which a missing or broken file falls back to.
#pragma once

struct MenuBar;

// Menu-bar kinds: 2 run-time window, 3 run-time window with redlining (every
// plug-in window); other kinds have no menu bar.
enum { PLG_MENUBAR_RUNTIME = 2, PLG_MENUBAR_REDLINE = 3 };

// The bar of that kind from the named file (no search), else from the
// kind's file among the resource directories, else the built-in text; null
// for other kinds, and for a file of zero length.
MenuBar* PLG_LoadMenuBar(int kind, const char* file);
// The built-in text of a kind and host type, joined (free()); null when none.
char* PLG_BuiltInMenuText(int kind, int hostType);
