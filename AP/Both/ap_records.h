// The application core's records that hang from object-model records as
// their user data: one per window and one per sheet. They are made and
// freed by the application core; the object model only keeps the pointer.
#pragma once

struct OB_Group;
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

// The application core's record of a sheet (made by AP_CreateSheetData).
struct AP_SheetData {
  void** objectList;  // kept with the sheet; entries of deleted objects cleared
  int objectCount;
  OB_Group* targetGroup;
  void** pickList;
  int pickCount;
  int pickIndex;   // -1: none
  int pickFilter;  // 4 at creation
  int pickKindMask;
  void* pickCandidate;
  int highPrecision;  // 1: written with 32-bit VDC precision
  float zDepth;       // drawing-order key
  int origin;         // 18: read from a zip package; a dialog save's file type; else 0
};
