// Target windows, window operations and command runs for a window (see
// ap_target.h).

#include "app/ap_target.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_api.h"
#include "app/ap_event.h"
#include "app/ap_execute.h"
#include "app/ap_magnifier.h"
#include "app/ap_netstore.h"
#include "app/ap_reply.h"
#include "app/ap_save.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "app/rl_files.h"
#include "foundation/ut_time.h"
#include "foundation/wsys.h"
#include "model/ob_access.h"
#include "model/ob_lookup.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// The "timer" command's start time.
double g_timerStart = 0;

// Target modes with a slot (mode 6 has none).
bool HasSlot(int mode) {
  return mode >= 1 && mode <= 5;
}

// Every window of the application, in list order.
bool ListWindows(std::vector<OB_Window*>* out) {
  // The windows are copied into the caller's vector, so a loop over it does not depend on the
  // application's list while windows are being closed.
  OB_Window** list = nullptr;
  int count = 0;
  if (OB_ListWindows(&list, &count) != 0) return false;
  out->assign(list, list + count);
  std::free(list);
  return true;
}

// The window's sheets as they are now, taken in one pass over its list.
std::vector<OB_Sheet*> WindowSheets(OB_Window* window, bool* ok) {
  // A record that is not a window and a window without sheets both give an empty vector; only ok
  // tells them apart.
  std::vector<OB_Sheet*> sheets;
  *ok = OB_RecordKind(window) == OB_KIND_WINDOW;
  if (!*ok) return sheets;
  sheets.reserve(static_cast<size_t>(window->sheets.count));
  for (OB_ListLink* l = window->sheets.head; l; l = l->next)
    sheets.push_back(OB_ListRecord<OB_Sheet>(l));
  return sheets;
}

// The list forms: named windows, or every window (the main window only
// when takeMain).
int ForWindows(const char* const* names, bool takeMain, int (*op)(OB_Window*)) {
  // The results of op are ignored. With names there is no check beforehand: for A, X, B with X
  // unknown, A is already changed, B is not reached and the result is 0. A named main window is
  // passed over without failing the call unless takeMain is set.
  OB_Window* main = AP_GetMainWindow();
  if (!names) {
    std::vector<OB_Window*> windows;
    if (!ListWindows(&windows)) return 0;
    for (OB_Window* w : windows)
      if (w != main || takeMain) op(w);
    return 1;
  }
  for (const char* const* n = names; *n; ++n) {
    OB_Window* w = nullptr;
    if (OB_LookupWindow(*n, &w) != 0 || !w) return 0;
    if (w != main || takeMain) op(w);
  }
  return 1;
}

}  // namespace

int AP_GetTargetWindow(OB_Window** window, AP_WindowData** data) {
  if (data) *data = nullptr;
  if (!window) return 0;
  const int mode = AP_GetTargetMode();
  OB_Window* w = HasSlot(mode) ? AP_GetTargetSlot(mode) : nullptr;
  *window = w;
  // The main window is answered before the record look-up, so data stays null although the result
  // is 1. Callers must test data before using it.
  if (w && w == AP_GetMainWindow()) return 1;
  AP_WindowData* d = w ? AP_GetWindowData(w) : nullptr;
  if (!d) return 0;
  if (data) *data = d;
  return d->WindowMode;
}

int AP_SetTargetWindow(OB_Window* window) {
  const int mode = AP_GetTargetMode();
  if (!HasSlot(mode)) return 0;
  AP_SetTargetSlot(mode, window);
  return 1;
}

void AP_SetAllTargetWindows(OB_Window* window) {
  AP_SetAllTargetSlots(window);
}

int AP_ReplaceTargetWindow(OB_Window* old, OB_Window* replacement) {
  AP_ReplaceTargetSlots(old, replacement);
  return 1;
}

OB_Sheet* AP_GetTargetSheet(OB_Window* window) {
  OB_Sheet* sheet = nullptr;
  if (!window || OB_GetTargetSheet(window, &sheet) != 0) return nullptr;
  return sheet;
}

// The result is 1 even when nothing was found, so callers have to test the container itself. It
// may be a group or a sheet, and nothing here tells the caller which.
int AP_GetTargetContainer(OB_Window* window, void** container) {
  if (!container) return 1;
  *container = nullptr;
  OB_Sheet* sheet = AP_GetTargetSheet(window);
  if (!sheet) return 1;
  OB_Group* group = nullptr;
  if (OB_GetTargetGroup(sheet, &group) == 0 && group)
    *container = group;
  else
    *container = sheet;
  return 1;
}

// Order matters: the modal loop is told to end and the redline lock is released while the window's
// record can still be read, then references to the window are dropped, and only then is it closed
// and destroyed. A window that is not open in the window system is not destroyed here, and the
// result is still 1.
int AP_CloseWindow(OB_Window* window) {
  if (!window) return 1;
  // The caller of a waiting transfer still holds the window.
  if (AP_RefuseWhileFetching(window)) return 0;
  if (AP_WindowData* d = AP_GetWindowData(window)) {
    if (d->EventWindow) EVT_RequestExit(d->EventWindow);
    if (d->WindowMode == AP_MODE_RUNTIME_REDLINE || d->WindowMode == AP_MODE_AUTHOR_REDLINE)
      AP_ReleaseRedlineLock(window);
  }
  if (WSYS_IsWindowOpen(window)) {
    // However the window goes, nothing may keep pointing at it.
    AP_ReplaceTargetWindow(window, nullptr);
    if (AP_GetFocusWindow() == window) AP_SetFocusWindow(nullptr);
    if (AP_GetLastPickWindow() == window) AP_SetLastPickWindow(nullptr);
    // A magnifier open on the window closes with it, so the next one may open.
    AP_WindowData* d = AP_GetWindowData(window);
    if (d != nullptr && d->MagnifierOpen == 1)
      AP_CloseMagnifier(window, nullptr, 1);
    else
      AP_RestoreMagnifierView(window);
    // The window system lets go first, because it is handed the model's window, which the next
    // call destroys.
    WSYS_CloseWindow(window);
    // The sheets' records go with the sheets, in one walk over them.
    OB_DestroyWindowWith(window, AP_FreeSheetData);
  }
  return 1;
}

int AP_WindowMayClose(OB_Window* window, int* asked) {
  int dummy = 0;
  if (!asked) asked = &dummy;
  *asked = 0;
  AP_WindowData* d = AP_GetWindowData(window);
  // With editable redlines the answer decides first: 6 refuses, 3 goes on to ask about each sheet,
  // and any other answer allows the close without looking at the sheets.
  if (d && d->RedlineEditable) {
    int askedRedlines = 0;
    const int answer = AP_AskSaveRedlines(window, &askedRedlines);
    if (answer == 6) return 0;
    if (answer != 3) return 1;
  }
  bool ok = true;
  // The loop runs over a copy of the sheet list and stops at the first sheet that refuses; the
  // sheets after it are not asked.
  for (OB_Sheet* sheet : WindowSheets(window, &ok)) {
    int sheetAsked = 0;
    if (!_AP_SheetClosable(sheet, &sheetAsked)) return 0;
    if (sheetAsked) *asked = 1;
  }
  return 1;
}

int AP_CloseWindows(OB_Window* window, int all) {
  if (!all) {
    if (!AP_WindowMayClose(window, nullptr)) return 0;
    return AP_CloseWindow(window);
  }
  std::vector<OB_Window*> windows;
  if (!ListWindows(&windows)) return 0;
  // All windows are asked before the first one is closed, so a single refusal leaves every window
  // open.
  for (OB_Window* w : windows)
    if (!AP_WindowMayClose(w, nullptr)) return 0;
  for (OB_Window* w : windows) AP_CloseWindow(w);
  return 1;
}

int AP_FreeWindowSheetData(OB_Window* window) {
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return 1;
  // The sheet's record goes with everything it owns: its object and pick
  // lists. Freeing it leaves the window's list of sheets as it is.
  for (OB_ListLink* l = window->sheets.head; l;) {
    // The next link is read before the sheet's data is freed, so the walk does not rely on the
    // current link afterwards.
    OB_ListLink* next = l->next;
    AP_FreeSheetData(OB_ListRecord<OB_Sheet>(l));
    l = next;
  }
  return 1;
}

int AP_IconifyWindow(OB_Window* window) {
  OB_SetWindowNoDraw(window, 0);
  WSYS_IconifyWindow(window);
  return 1;
}

int AP_ShowWindow(OB_Window* window) {
  OB_SetWindowNoDraw(window, 0);
  WSYS_UniconifyWindow(window);
  return 1;
}

int AP_UnIconifyWindow(OB_Window* window) {
  OB_SetWindowNoDraw(window, 0);
  WSYS_ShowWindow(window);
  return 1;
}

int AP_HideWindow(OB_Window* window) {
  // Hiding sets the no-draw mark, while the iconify, show and un-iconify operations clear it, so
  // each of those three also ends the mark left by a hide.
  OB_SetWindowNoDraw(window, 1);
  WSYS_HideWindow(window);
  return 1;
}

int AP_IconifyWindows(const char* const* names) {
  return ForWindows(names, false, &AP_IconifyWindow);
}

int AP_ShowWindows(const char* const* names) {
  return ForWindows(names, false, &AP_ShowWindow);
}

int AP_UnIconifyWindows(const char* const* names) {
  return ForWindows(names, false, &AP_UnIconifyWindow);
}

int AP_HideWindows(const char* const* names) {
  return ForWindows(names, true, &AP_HideWindow);
}

int AP_MoveWindow(OB_Window* window, int x, int y) {
  WSYS_MoveWindow(window, x, y);
  return 1;
}

int AP_ResizeWindow(OB_Window* window, int width, int height, int canvas) {
  WSYS_ResizeWindow(window, width, height, canvas);
  return 1;
}

int AP_SetWindowTitle(OB_Window* window, const char* text) {
  WSYS_SetWindowTitle(window, text);
  return 1;
}

// Each sheet is inverted by itself, so visibilities 1, 0 become 0, 1; any value other than 1
// counts as hidden and becomes 1. A sheet whose properties cannot be read is skipped. The view is
// fitted once, after all sheets have changed.
int AP_ToggleWindow(OB_Window* window) {
  bool ok = true;
  const std::vector<OB_Sheet*> sheets = WindowSheets(window, &ok);
  if (!ok) return 0;
  for (OB_Sheet* sheet : sheets) {
    OB_SheetProperties* p = nullptr;
    // The same mask is used to get, put and free, so that only the visibility part is read,
    // written back and released.
    if (OB_GetSheetProperties(sheet, &p, OB_SP_VISIBILITY) != 0 || !p) continue;
    p->visibility = p->visibility == 1 ? 0 : 1;
    OB_PutSheetProperties(sheet, p, OB_SP_VISIBILITY);
    OB_FreeSheetProperties(p, OB_SP_VISIBILITY);
  }
  AP_ZoomToFit(window, 0);
  return 1;
}

int AP_ToggleWindows(const char* const* names) {
  return ForWindows(names, false, &AP_ToggleWindow);
}

int AP_RunWindowAction(OB_Window* window, const char* text) {
  return AP_RunWindowActionWithTrust(window, BSH_TRUST_FULL, text);
}

int AP_RunWindowActionWithTrust(OB_Window* window, int trust, const char* text) {
  // Status count and prompt are emptied before the run is attempted, so they are cleared even when
  // an open modal dialog then refuses the text.
  AP_ShowStatusCount(window, "", nullptr);
  WSYS_SetPromptAreaText(window, "");
  return AP_ExecuteForWindowWithTrust(window, trust, text);
}

int AP_ExecuteForWindow(OB_Window* window, const char* text) {
  return AP_ExecuteForWindowWithTrust(window, BSH_TRUST_FULL, text);
}

// The window parameter is not used: the text acts on the target window, so a caller has to set the
// target mode and slot first, as AP_ActivateTool does.
int AP_ExecuteForWindowWithTrust(OB_Window*, int trust, const char* text) {
  BshContext* context = AP_GetCommandContext();
  // This return comes before BSH_HoldExit, so that each hold is matched by the one BSH_LeaveRun at
  // the end. A new early return further down would leave the exit held.
  if (!context) return 0;
  // An exit asked for by the text waits until the queued requests ran too.
  BSH_HoldExit();
  int result = 0;
  // An open dialog only replaces the run with a message and leaves the result 0; the queue is
  // still served below.
  const char* dialog = AP_GetModalDialogName();
  if (dialog && *dialog) {
    std::string message = "Please complete entry into ";
    message += dialog;
    message += " dialog before taking this action.";
    WSYS_MessageBox(nullptr, message.c_str(), dialog, 0);
  } else {
    result = AP_ExecuteCommandWithTrust(context, trust, text);
  }
  AP_RunQueuedCommands();
  BSH_LeaveRun();
  return result;
}

int AP_ExecuteLink(OB_Window* window, const char* hotspot, const char* sheetName) {
  OB_Sheet* sheet = nullptr;
  if (window && sheetName) OB_FindSheet(window, sheetName, &sheet);
  // The link-record look-up of the object model always fails here, so the
  // hotspot's link never runs.
  (void)hotspot;
  AP_RunQueuedCommands();
  return 0;
}

// On success the caller owns the stream and has to close it. A null path gives a null stream and
// 0.
int AP_OpenTextFile(const char* path, FILE** file) {
  if (!file) return 0;
  *file = path ? std::fopen(path, "r") : nullptr;
  return *file != nullptr;
}

int AP_TimerStart(void) {
  UT_GetTime(&g_timerStart);
  return 1;
}

int AP_TimerSleep(const double* seconds) {
  if (!seconds) return 0;
  WSYS_Sleep(*seconds);
  return 1;
}

// Waits for a moment counted from the timer's start, not from the call, so time spent on work in
// between is taken off. With a start at 100 and 5 seconds asked, a call at 103 sleeps 2 seconds,
// and a call at 106 returns at once. Before any AP_TimerStart the start is 0, and the value is
// compared with the clock itself.
int AP_TimerWaitUntil(const double* seconds) {
  if (!seconds) return 0;
  double now = 0;
  UT_GetTime(&now);
  const double wait = g_timerStart + *seconds - now;
  if (wait > 0) WSYS_Sleep(wait);
  return 1;
}
