// Layer extensions of the window side of USER (no Win32 counterpart): the
// backend that shows windows, and what the headless backend offers tests.
//
// Backends sit behind one function table. The headless backend, the default,
// shows nothing: a window's pixels stay in its back buffer, where tests read
// them, and the display depth that window DCs report is set by the caller
// (32 bits per pixel unless a test simulates a palette display).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"

// What an open file dialog reports to the caller's hook procedure: the
// folder shown changed; the user chose a path with a filter (from 1), which
// ends the dialog unless the answer is 0.
struct WinFileDialogEvents {
  void* data;
  void (*folder_changed)(void* data, const char* folder);
  int (*file_ok)(void* data, const char* path, DWORD filter_index);
};

struct WinBackend {
  const char* name;
  // A window was made, renewed its back buffer, or is going away.
  void (*created)(HWND window);
  void (*resized)(HWND window);
  void (*destroyed)(HWND window);
  // A DC of the window was released: its back buffer may show new pixels.
  void (*presented)(HWND window);
  // The rest may be null (the headless backend leaves them so).
  // The window was shown, hidden, moved, renamed, enabled or disabled.
  void (*changed)(HWND window);
  // Handles the backend's pending events without waiting (they become
  // posted or sent messages).
  void (*pump)();
  // Waits at most `timeout_ms` (negative: without limit) for the backend's
  // own input or for one of the descriptors to become readable, and handles
  // the backend's events.
  void (*wait)(const int* fds, int count, int timeout_ms);
  // The cursor shown over the windows changed (null: hidden).
  void (*cursor)(HCURSOR cursor);
  // The window's menu bar was set or changed (SetMenu, DrawMenuBar).
  void (*menu_bar)(HWND window);
  // Native dialogs. Each answers 0 when it showed nothing, so that the
  // scripted answers of the headless backend apply instead.
  // A message box: its answer (IDOK...).
  int (*message_box)(HWND owner, const char* text, const char* caption, UINT type);
  // Tracks a pop-up menu at a screen point: 1 with the chosen command id in
  // *chosen (0: dismissed).
  int (*track_popup)(HMENU menu, int x, int y, HWND owner, UINT* chosen);
  // An open or save dialog over the filters of an OPENFILENAMEA (pairs of
  // texts), showing `folder` (may be empty) and starting at the file name
  // `initial`: 1 with the path and the filter chosen (from 1), -1 when
  // cancelled. The events (may be null) hear of the folders shown and of
  // the file chosen, and may keep the dialog open.
  int (*file_dialog)(HWND owner, BOOL save, const char* title, const char* filters,
                     DWORD* filter_index, const char* folder, const char* initial, char* path,
                     size_t path_size, const WinFileDialogEvents* events);
  // The clipboard's bitmap changed (null: emptied): offer it to other
  // programs.
  void (*clipboard)(HBITMAP bitmap);
  // A print, print set-up or page set-up dialog (`kind` "print", "print
  // setup", "page setup") over the printers named: 1 with the index of the
  // one chosen in *chosen (which starts as the default's), -1 cancelled.
  int (*print_dialog)(HWND owner, const char* kind, const char* const* printers, int count,
                      int* chosen);
  // A modal template dialog or a print dialog opens, shown or taking its
  // scripted answer: its title and its texts (the static controls' one a
  // line, the default printer's name).
  void (*dialog_answered)(HWND dialog, const char* title, const char* text);
  // The program moved the cursor to a screen point (SetCursorPos): the
  // display's own pointer goes there too.
  void (*warp_pointer)(int x, int y);
};

const WinBackend* WinHeadlessBackend();
// Installs a backend (null: the headless one); answers the previous one.
const WinBackend* WinSetBackend(const WinBackend* backend);

// Bits per pixel that window DCs report: 1, 4, 8, 16, 24 or 32 (the default)
// on the headless backend, and any other value for tests of callers that
// refuse it. Pixels stay 32-bit whatever the depth; 8 bits or fewer make the
// DCs palette devices. Applies to DCs fetched afterwards.
void WinSetDisplayDepth(int bits_per_pixel);
int WinDisplayDepth();

// The window's back buffer, as GdiGetPixels gives it for a DC.
BOOL WinGetWindowPixels(HWND window, GdiPixels* out);
// Moves the window's whole picture by (dx, dy) pixels, as a BitBlt of the
// client area onto itself would, but without moving its pixels while the
// back buffer's margin holds the move. What comes into view is undefined
// until drawn. FALSE for no window.
BOOL WinScrollWindowPicture(HWND window, int dx, int dy);
// DCs fetched from the window with GetDC and not yet released.
int WinFetchedDCs(HWND window);

// ---- Scripted input (any backend) ------------------------------------------
// Posts a mouse message for the window at client point (x, y) with the key
// flags (MK_*), as the backend does for real input: the cursor moves to that
// point and the message carries the time and the screen position; the
// capture window, when there is one, gets it in its own client coordinates.
BOOL WinInjectMouse(HWND window, UINT message, int x, int y, WPARAM keys);
// Posts WM_KEYDOWN or WM_KEYUP of a virtual key to the focus window (the
// active window without focus; the message goes to no window without
// either).
BOOL WinInjectKey(UINT virtual_key, BOOL down);
// A script of input events, each with its message time (milliseconds,
// not decreasing). The events are handed out one at a time, only when a
// message loop would wait, so no event is "waiting" before then; from the
// first scripted event the message clock and the timers follow the
// script's time instead of the real clock. A loop that waits after the
// script ran out gets WM_CANCELMODE on the script's window, then WM_QUIT:
// no loop can hang on it. WinScriptMouse takes mouse messages (press,
// release, move, double click, wheel) at client points.
BOOL WinScriptMouse(HWND window, UINT message, int x, int y, WPARAM keys, DWORD time);
BOOL WinScriptKey(UINT virtual_key, BOOL down, DWORD time);
// For a loop that polls without ever waiting (one that waits for a
// transfer): the next scripted event is handed out (or the clock moved to a
// timer due before it) as for a loop that would wait. FALSE when no
// scripted event is left; a script that has run out is left as it is.
BOOL WinHandOutScriptedInput();
// How many waits found the script run out (0 while it lasts).
int WinScriptRanOut();
// Forgets the script and goes back to the real clock.
void WinEndScript();
// Says that no input beyond the script will come (a batch run, or a window
// nobody sits at): once the script is spent, a loop that would wait with no
// timer or watched socket to wake it gets WM_CANCELMODE on `window` (a
// loop that keeps waiting regardless, WM_QUIT), and template dialogs and
// the file and print dialogs answer as on the headless backend without
// being shown (message boxes and pop-up menus are the backend's to
// answer). WinScriptRanOut counts those waits; each call starts the count
// again. FALSE: input may come again.
void WinSetInputEnded(HWND window, BOOL ended);

// ---- Cursor resources and images -------------------------------------------
// Adds a cursor resource (the bytes of a ".cur" file) to an instance, as a
// resource compiler would; FALSE when the bytes are no cursor.
BOOL WinAddCursorResource(HINSTANCE instance, int id, const void* bytes, size_t size);
struct WinCursorImage {
  int width, height;
  int hot_x, hot_y;
  const uint32_t* pixels;  // 0xAARRGGBB, width x height, top row first
  int system_id;           // the IDC_ number of a system cursor, else 0
};
BOOL WinGetCursorImage(HCURSOR cursor, WinCursorImage* out);

// ---- Scripted answers of the headless backend --------------------------------
// Answers are taken oldest first by the next dialog or pop-up menu of their
// kind; without one a message box answers its default button, a pop-up menu
// is dismissed and the other dialogs are cancelled.
//
// A message box answer: IDOK, IDYES... (one the box does not offer counts
// as its default button).
void WinQueueMessageBoxAnswer(int answer);
// A file dialog answer: the chosen path and the filter chosen (from 1; 0
// keeps the one shown first); a null path cancels. A relative path names a
// file of the folder shown; a path naming a folder opens that folder, and
// the dialog takes the next answer.
void WinQueueFileDialogAnswer(const char* path, DWORD filter_index);
// A print or page set-up dialog answer: OK or cancel.
void WinQueuePrintDialogAnswer(BOOL ok);
// A pop-up menu answer: the id of the item chosen (0 dismisses it).
void WinQueueMenuChoice(UINT id);
// Forgets every queued answer.
void WinClearAnswers();

// The last dialog shown, for tests: its kind ("message", "open", "save",
// "print", "page setup", "popup"), text, caption (or dialog title) and type
// flags; FALSE when none was shown since the last WinClearAnswers.
struct WinShownDialog {
  const char* kind;
  const char* text;
  const char* caption;
  UINT type;
};
BOOL WinLastDialog(WinShownDialog* out);

// The default printer of the headless backend: a name and the PDF file its
// printer DCs write (null name: no default printer, the start state).
void WinSetDefaultPrinter(const char* name, const char* pdf_path);
// What the headless print dialogs answer when no answer is queued: cancel
// (the start state) or, with TRUE, OK.
void WinSetPrintDialogDefault(BOOL ok);

// Chooses an item of the window's menu bar as a user would: WM_COMMAND with
// its id is posted when an enabled command item has that id.
BOOL WinChooseMenuCommand(HWND window, UINT id);

// ---- Dialog templates --------------------------------------------------------
// What a resource compiler makes of a dialog template, in pixels.
struct WinDialogControl {
  const char* class_name;  // "BUTTON", "STATIC", "EDIT", "LISTBOX", "COMBOBOX"
  int id;
  const char* text;
  DWORD style;  // WS_VISIBLE is added
  int x, y, width, height;
};
struct WinDialogTemplate {
  const char* title;
  DWORD style;  // WS_VISIBLE shows a modeless dialog at once
  int x, y, width, height;
  const WinDialogControl* controls;
  int control_count;
};
// Registers (copies) a template under an instance and id; FALSE for a
// missing template or a negative control count.
BOOL WinAddDialogTemplate(HINSTANCE instance, int id, const WinDialogTemplate* dialog);
// The pixels a static control needs to show the text whole: its widest
// line (lines end at line feeds) and all its lines.
void WinStaticTextSize(const char* text, int* width, int* height);
// A command for the next modal dialog's loop on the headless backend:
// WM_COMMAND with the control id, as a click on that button gives.
void WinQueueDialogCommand(int id);
