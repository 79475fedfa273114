// The application core's records that hang from object-model records as
// their user data: one per window and one per sheet. They are made and
// freed by the application core; the object model only keeps the pointer.
#pragma once

#include "geom/ut_geom.h"

struct DID_Context;
struct EVT_Window;
struct MenuBar;
struct OB_Group;
struct OB_Sheet;
struct OB_Window;
struct WUI_HostWindow;

enum { AP_PATH_TEXT = 260, AP_DIRECTORY_TEXT = 1024, AP_MENU_FILE_TEXT = 2048 };

// Window modes.
enum {
  AP_MODE_RUNTIME = 2,
  AP_MODE_RUNTIME_REDLINE = 3,  // the plug-in
  AP_MODE_AUTHOR = 4,
  AP_MODE_AUTHOR_REDLINE = 6,
};

// Window flag bits.
enum { AP_WINDOW_REDRAW_PENDING = 4 };

// The options a window is opened with.
struct AP_WindowOptions {
  int Iconify;     // "iconify" -> 1
  int ScrollBars;  // 0 scroll bars, 1 none, 2 on demand
  int MenuBarOn;
  int FileMenu;  // 0 none, 1 full, 2 exit only
  int Decorations;
  int Width, Height;  // -1: not given
  int X, Y;
  int Resizable;
  int WindowMode;
  char* Title;  // owned
  int CanvasX, CanvasY;
  int CanvasWidth, CanvasHeight;
  int PopupOn;
  char MenuBarFile[AP_MENU_FILE_TEXT];
  int StructureViewHidden;
  int Targets;
};

// A window's page set-up: the paper laid over the drawing, shared by
// printing, the page view of the zoom command, user units and the page
// outline drawn on paint. Lengths of the paper and margins in millimetres.
struct AP_PageSetup {
  int Active;                      // 1 when the window has a page set-up
  float PaperWidth, PaperHeight;   // millimetres
  float PageBox[4];                // world box of the whole paper (x0, y0, x1, y1)
  float DrawingBox[4];             // world box inside the margins
  int PaperCode;                   // 0 A4 .. 9 E, 10 other size, 11 not a named size
  int Orientation;                 // 0 portrait, 1 landscape
  int OutputUnits;                 // 1 millimetres, 0 inches
  float Scale;                     // paper units per world unit
  int LayoutMode;                  // 0 fit, 1 corners, 2 scale
  float Margins[4];                // left, right, top, bottom (millimetres)
};

enum { AP_PRINTER_NAME_TEXT = 256, AP_PRINT_FORM_TEXT = 64 };

// What printing keeps of a window between and during print runs: the area
// asked for by the command and the printer's last choice of paper.
struct AP_PrintSettings {
  int AreaSet;                            // print Area (x0, y0, x1, y1) only
  float Area[4];
  int VisibleArea;                        // print what the window shows
  char Printer[AP_PRINTER_NAME_TEXT];     // preferred printer; empty: none
  int OrientationCode;                    // 1 portrait, 2 landscape, 0 unset
  int PaperCode;                          // the printer's paper code, 0 unset
  char FormName[AP_PRINT_FORM_TEXT];
  char DeviceName[AP_PRINT_FORM_TEXT];
  float PaperWidth, PaperHeight;
  int PaperUnit;                          // 1 inches, 2 millimetres, 0 unknown
  float Margin;                           // millimetres; negative when unset
};

// The application core's view of one window. Fields of units that keep
// their own state here (prompts, page set-up) join with those units.
struct AP_WindowData {
  DID_Context* DrawingContext;  // owned, made by the window system
  EVT_Window* EventWindow;      // owned, made by the window system
  int Hosted;                   // 1 for a window handed over by the host
  int PopupEnabled;
  void* SheetTable;  // owned
  void* ViewTable;   // owned
  float ToolScale;
  int MagnifierBufferWidth, MagnifierBufferHeight;
  float MagnifierBufferScale;
  UT_Point MagnifierPoint;
  float MagnifierGeometry[4];
  int WindowFlags;  // AP_WINDOW_* bits
  int MagnifierWords[2];
  DID_Context* MagnifierContext;
  EVT_Window* MagnifierEventWindow;
  int MagnifierOpen;
  void* MagnifierSpec;  // owned
  int MagnifierWord;
  ::MenuBar* MenuBar;  // owned
  int TrackingWord;    // pointer tracking of the prompt in this window
  int FileMenuOn;
  void* PopupMenu;             // owned
  WUI_HostWindow* HostWindow;  // owned
  void* RedlineNaming;         // owned, released with UT_FreeBlock
  char RegisteredToolName[AP_PATH_TEXT];
  int KeyWord;  // recorded by the prompt keys; read by nobody
  float PromptOffset;
  char FileName[AP_PATH_TEXT];
  int LoadedFileCount;
  int WindowMode;  // AP_MODE_*
  int RedlineEditable;
  char LockPath[AP_PATH_TEXT];
  AP_WindowOptions Options;  // title owned
  char* LinkParameters;      // owned: "name:value%" pairs
  UT_Point CanvasLowerLeft, CanvasUpperRight;
  int DeferredRedraw;
  int DeferredMenuUpdate;
  int DeferredStructureView;
  int CircleModeSet, CircleMode;
  int SelectionSubmode;  // 0 drag, 1 rotate, 2 scale, 3 none
  UT_Point DragOrigin;
  int FineZoom;
  char CurrentDirectory[AP_DIRECTORY_TEXT];
  void* StructureView;  // owned
  AP_PrintSettings Print;
  AP_PageSetup PageSetup;
  int UsePlane;  // 0 orthographic, 1..5 inclined faces
  int MagnifierAllowed;
  char* TextBuffer;  // owned: the appendbuffer text, null when none
  // Above 0 while a transfer started by a command in this window waits and
  // other messages are handled: the window and its sheets stay as they are.
  int Fetching;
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
  int newRedline;     // 1: a new redline sheet whose numbered file is not written yet
};
