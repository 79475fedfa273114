// Least forms of what start-up, exit, the state and the preferences call in
// units that are still to come: the window system's graphical start-up and
// exit operation, the interpreter context, the script engine, command
// files, window closing, menus, capture buffers and window options. Each
// does the least that keeps its caller honest and says what completes it;
// the unit that brings the real operation replaces it here.
#pragma once

#include <cstddef>

struct AP_WindowOptions;
struct BshContext;
struct OB_Window;
struct ZXCommandEntry;

// ---- Graphical start-up and exit (window-system layer) ----

// The window system's close-everything operation for when no window system
// filled the hook table's exit slot: tears the application state, the
// drawing layer and the resource directories down. Windows stay for the
// object model's application record, which the host frees.
void AP_ExitWithoutWindowSystem(OB_Window** windows, int count);

// ---- Command language and scripts ----


// ---- Windows, dialogs, menus, timers ----
