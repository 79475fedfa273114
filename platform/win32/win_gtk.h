// The GTK 3 backend of the USER subset: each top-level window is a
// GtkWindow whose drawing area shows the window's back buffer (its child
// windows drawn over it at their places), with a native menu bar; pop-up
// menus, message boxes and file dialogs are native; the GLib main loop runs
// under GetMessage and WaitMessage, watching the sockets with notices.
#pragma once

#include "platform/win32/user_api.h"

// Installs the GTK backend when a display can be opened (the caller asks
// for it; the headless backend is the default). Windows made before keep no
// native window. FALSE without display. Unmangled: the backend library is
// opened at run time and this is looked up by name.
extern "C" BOOL WinUseGtkBackend();

// Activates the native menu-bar item of the command id, as a click on it
// does (for tests); FALSE when the window has no such item.
BOOL WinGtkActivateMenuItem(HWND window, UINT id);

// The toolkit's libraries whose start-up allocations live until the process
// ends, as leak-checker suppressions: programs that use the GTK backend
// answer them from __lsan_default_suppressions.
constexpr const char* kWinGtkLeakSuppressions =
    "leak:libgtk-3\nleak:libgdk-3\nleak:libglib-2\nleak:libgobject-2\nleak:libfontconfig\n"
    "leak:libpango\nleak:libcairo\nleak:libX11\nleak:libatk\nleak:libgio-2\nleak:libharfbuzz\n"
    "leak:libepoxy\nleak:libxkbcommon\nleak:libdbus\n";
