// Opening the GTK backend, a library of its own beside the window-system
// library, when a window on a display is wanted.
#pragma once

#include "platform/win32/user_api.h"

// Loads the GTK backend library and installs the backend as
// WinUseGtkBackend does: FALSE when the library cannot be loaded (a
// diagnostic line tells why) or no display can be opened. Nothing of the
// toolkit is loaded before this is called.
BOOL WinLoadGtkBackend();
