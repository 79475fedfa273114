// The application core's records that hang from object-model records as
// their user data: one per window and one per sheet. They are made and
// freed by the application core; the object model only keeps the pointer.
#pragma once

struct OB_Sheet;
struct OB_Window;

// The options a window is opened with; one copy is the application's
// default for the next window. Grows with the window-option parser.
struct AP_WindowOptions {
  int windowMode;  // 2 run-time, 3 run-time with redline, 4 author, 6 author with redline
};

// Grows with the window layer (interaction state, menus, timers).
struct AP_WindowData {
  OB_Window* window;  // the object-model window it belongs to
};

// Grows with the application core's per-sheet state (redline file, locks).
struct AP_SheetData {
  OB_Sheet* sheet;  // the sheet it belongs to
};
