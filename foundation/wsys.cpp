/*
 * Passes window-system requests from the program to whatever host has filled the function table
 * g_table. The host writes its functions through WSYS_GetHookTable, and each WSYS_ operation reads
 * its slot at the moment of the call. Plain operations go through Dispatch, which answers zero,
 * null or nothing for an empty slot, so the program can run with no host or a partial one. A
 * second table, g_app, works in the other direction: it holds services of the application that a
 * few operations need for batch mode, dialog names and view notices. Neither table is locked, so
 * fill both before other threads make calls.
 */
#include "foundation/wsys.h"

#include <cstddef>

namespace {

// Process-wide, filled once at start-up; value-initialised to all empty slots.
WSYS_HookTable g_table{};
// Kept apart from the hook table: clearing the hooks leaves these services in place, and setting
// the services leaves the hooks in place.
WSYS_AppServices g_app{};

// The slots are numbered: the table is exactly its slots, and the slots
// that no WSYS_ function names stay at their numbers.
constexpr size_t kSlot = sizeof(void (*)(void));
// Fails the build when a slot is added or removed without changing WSYS_SLOT_COUNT, or when a
// member of another size gets in.
static_assert(sizeof(WSYS_HookTable) == WSYS_SLOT_COUNT * kSlot);
// These checks pin chosen members to their numbers. With 8-byte pointers slot 33 lies at byte 264.
// A member inserted ahead of a pinned one moves it and stops the build, and the first line to fail
// shows roughly where the shift began.
static_assert(offsetof(WSYS_HookTable, CreateMagnifierDevice) == 33 * kSlot);
static_assert(offsetof(WSYS_HookTable, Reserved37) == 37 * kSlot);
static_assert(offsetof(WSYS_HookTable, HostRequest2) == 43 * kSlot);
static_assert(offsetof(WSYS_HookTable, ClearSocketEventFlags) == 50 * kSlot);
static_assert(offsetof(WSYS_HookTable, DrawGrid) == 55 * kSlot);
static_assert(offsetof(WSYS_HookTable, EraseWindow) == 69 * kSlot);
static_assert(offsetof(WSYS_HookTable, FileNamePart) == 83 * kSlot);
// Pinned right after slot 83, so nothing can slip in between the two.
static_assert(offsetof(WSYS_HookTable, StartupBlock) == 84 * kSlot);
static_assert(offsetof(WSYS_HookTable, ClipCursorToWindow) == 117 * kSlot);
static_assert(offsetof(WSYS_HookTable, EnableScrollArrows) == 121 * kSlot);
// Slots 121 and 122 are pinned as neighbours, so swapping them fails both checks.
static_assert(offsetof(WSYS_HookTable, SetToolBarState) == 122 * kSlot);
static_assert(offsetof(WSYS_HookTable, ResetSocketEvents) == 125 * kSlot);
static_assert(offsetof(WSYS_HookTable, SetToolBarValue) == 128 * kSlot);
static_assert(offsetof(WSYS_HookTable, BindDeviceContext) == 136 * kSlot);
// Swapping two members that no check names changes neither the size nor a pinned offset, so it
// would still build. Keep the order of the unpinned members by hand.
static_assert(offsetof(WSYS_HookTable, ReadConsoleLine) == 165 * kSlot);

// Calls a slot with the arguments unchanged, or answers 0 (nothing for void
// operations) when the slot is empty.
template <typename R, typename... Params, typename... Args>
R Dispatch(R (*slot)(Params...), Args... args) {
  // The slot's parameter types and the argument types are deduced separately, so an argument may
  // still convert at the call. R() is 0 for numbers and null for pointers. For void it is a valid
  // empty expression, which lets the void operations below use the same return form.
  return slot ? slot(args...) : R();
}

// Without the service the program counts as not in batch mode. Callers test for exactly 1, so any
// other answer still brings up the dialog.
int Batch() {
  return g_app.GetBatch ? g_app.GetBatch() : 0;
}

void SetModalDialogName(const char* name) {
  if (g_app.SetModalDialogName) g_app.SetModalDialogName(name);
}

// Passes the window and the mask with a null middle argument, and answers 0 when the service is
// absent.
int StructureViewNotify(OB_Window* w, unsigned mask) {
  return g_app.StructureViewNotify ? g_app.StructureViewNotify(w, nullptr, mask) : 0;
}

// Runs a modal prompt slot under a dialog name (none when `name` is null),
// clearing the name afterwards whatever the slot answered.
template <typename... Params, typename... Args>
int RunPrompt(const char* name, int (*slot)(Params...), Args... args) {
  // Tested before the name is set, so a prompt that cannot run leaves the dialog name untouched.
  if (!slot) return 0;
  if (name) SetModalDialogName(name);
  const int result = slot(args...);
  // Cleared under the same condition as it was set: with a null name, a dialog name set elsewhere
  // survives the prompt.
  if (name) SetModalDialogName("");
  return result;
}

}  // namespace

// The pointer stays valid for the life of the process. A slot written through it takes effect at
// the next call of its operation.
WSYS_HookTable* WSYS_GetHookTable(void) {
  return &g_table;
}

// Assigns over the table in place, so pointers handed out earlier now see empty slots and can be
// used to fill them again.
void WSYS_ClearHookTable(void) {
  g_table = WSYS_HookTable{};
}

// The record is copied, so it need not outlive the call, and later changes to it have no effect
// until it is set again. Null removes the services.
void WSYS_SetAppServices(const WSYS_AppServices* services) {
  g_app = services ? *services : WSYS_AppServices{};
}

// Operations with behaviour of their own.

int WSYS_DrawModificationMarks(DID_Context* dc, OB_Object* object, void* marks, int one, int value1,
                               int value2, int zero) {
  if (!g_table.DrawModificationMarks) return 0;
  // The service must be there and answer exactly 1. If not, the slot is not called, and the caller
  // gets the same 0 as for an empty slot.
  if (!g_app.GetDisplayModifications || g_app.GetDisplayModifications() != 1) return 0;
  return g_table.DrawModificationMarks(dc, object, marks, one, value1, value2, zero);
}

int WSYS_PromptZoomFactor(OB_Window* w, float* factor) {
  if (!g_table.PromptZoomFactor) {
    // Gives the caller a defined value when nobody can ask for one. When the slot is filled,
    // writing the factor is left to it.
    if (factor) *factor = 0.0f;
    return 0;
  }
  return g_table.PromptZoomFactor(w, factor);
}

int WSYS_MessageDialog(int nativeHandle, void* window, const char* text, const char* title,
                       int icon, int buttons) {
  // The order of the two tests matters: with an empty slot the answer is 0 even in batch mode.
  // With a filled slot batch mode answers 1 and shows nothing, so an unattended run does not wait
  // for a user.
  if (!g_table.MessageDialog) return 0;
  if (Batch() == 1) return 1;
  return g_table.MessageDialog(nativeHandle, window, text, title, icon, buttons);
}

int WSYS_AskYesNo(OB_Window* w, const char* text, const char* title, int withCancel) {
  if (!g_table.AskYesNo) return 0;
  // The batch answer is 1 whatever withCancel says, so the code that follows a question must be
  // fit to run unattended on that answer.
  if (Batch() == 1) return 1;
  return g_table.AskYesNo(w, text, title, withCancel);
}

int WSYS_MessageBox(OB_Window* w, const char* text, const char* title, int value) {
  if (!g_table.MessageBox) return 0;
  // Follows the same order as WSYS_MessageDialog: 0 for no slot, then 1 for batch mode, then the
  // slot's own answer.
  if (Batch() == 1) return 1;
  return g_table.MessageBox(w, text, title, value);
}

int WSYS_PromptEnumeration(OB_Window* w, int* choice, const char* const* choices, int count,
                           const char* title, const char* text) {
  // The stock dialog name is used only when title is null. An empty title counts as a title, so no
  // name is set for it.
  return RunPrompt(title ? nullptr : "Prompt for Enumeration", g_table.PromptEnumeration, w, choice,
                   choices, count, title, text);
}

int WSYS_PromptInteger(OB_Window* w, int* value, int minimum, int maximum, const char* prompt,
                       const char* title, const char* option) {
  // The limits go to the slot as given; nothing here checks that minimum is below maximum or that
  // the value lies between them.
  return RunPrompt(title ? nullptr : "Prompt for Integer", g_table.PromptInteger, w, value, minimum,
                   maximum, prompt, title, option);
}

int WSYS_PromptScalar(OB_Window* w, float* value, float minimum, float maximum, const char* prompt,
                      const char* title, const char* option) {
  // Widening float to double is exact, so the limits keep their value. A limit such as 0.1f does
  // arrive as about 0.10000000149, which shows if it is printed with many digits.
  return RunPrompt(title ? nullptr : "Prompt for Scalar", g_table.PromptScalar, w, value,
                   static_cast<double>(minimum), static_cast<double>(maximum), prompt, title,
                   option);
}

int WSYS_PromptString(OB_Window* w, char* out, int width, const char* defaultText,
                      const char* title, const char* text, int value) {
  // The buffer and width are passed on together and nothing here checks them against each other.
  // With an empty slot the buffer is not written, not even with the default text.
  return RunPrompt(title ? nullptr : "Prompt for String", g_table.PromptString, w, out, width,
                   defaultText, title, text, value);
}

int WSYS_PromptText(OB_Window* w, char* out, int value, int lines, const char* prompt,
                    const char* text, const char* name) {
  // The dialog name is set on every run of this prompt, unlike the prompts above, because it does
  // not depend on an argument. The name argument goes to the slot only.
  return RunPrompt("Prompt for Text", g_table.PromptText, w, out, value, lines, prompt, text, name);
}

int WSYS_NotifyGroupsChanged(OB_Window* w) {
  if (g_table.NotifyGroupsChanged) g_table.NotifyGroupsChanged(w);
  // The notice goes out whether or not the slot is filled. The result is the service's; what the
  // slot returns is dropped.
  return StructureViewNotify(w, 0x200);
}

int WSYS_NotifySheetListChanged(OB_Window* w, int redraw) {
  // Runs before the slot and the notice, so whatever the service changes is already in place when
  // they run. Each of the three steps is skipped on its own when its function is absent, without
  // stopping the others.
  if (g_app.UpdateWindowClipBox) g_app.UpdateWindowClipBox(w);
  if (g_table.NotifySheetListChanged) g_table.NotifySheetListChanged(w, redraw);
  return StructureViewNotify(w, 0x80);
}

// Plain operations: the slot with the arguments unchanged.

int WSYS_About(OB_Window* w, int value) {
  // A 0 from this and the plain operations below can come from an empty slot as well as from the
  // host, and callers cannot tell which.
  return Dispatch(g_table.About, w, value);
}

int WSYS_PromptEventFilter(EVT_Window* src, EVT_Event* ev, PromptContext* p) {
  return Dispatch(g_table.PromptEventFilter, src, ev, p);
}

int WSYS_PromptKeyFilter(EVT_Window* src, EVT_Event* ev, PromptContext* p) {
  return Dispatch(g_table.PromptKeyFilter, src, ev, p);
}

void WSYS_RepaintArea(OB_Window* w, int erase, const UT_Point* lowerLeft,
                      const UT_Point* upperRight, int flag) {
  return Dispatch(g_table.RepaintArea, w, erase, lowerLeft, upperRight, flag);
}

void WSYS_UpdateScrollBar(OB_Window* w, int axis, int restore) {
  return Dispatch(g_table.UpdateScrollBar, w, axis, restore);
}

int WSYS_LoadCursor(int kind, void** handle) {
  // With an empty slot *handle is not written, so the caller should set it beforehand or test the
  // result before using it.
  return Dispatch(g_table.LoadCursor, kind, handle);
}

int WSYS_LoadCursorFile(const char* path, void** handle) {
  return Dispatch(g_table.LoadCursorFile, path, handle);
}

void WSYS_ShowViewPanel(OB_Window* w, int on) {
  return Dispatch(g_table.ShowViewPanel, w, on);
}

void WSYS_SetMenuBar(OB_Window* w, MenuBar* bar) {
  return Dispatch(g_table.SetMenuBar, w, bar);
}

void WSYS_NotifyOpenFailed(OB_Window* w) {
  return Dispatch(g_table.NotifyOpenFailed, w);
}

void WSYS_ShowBusyCursor(OB_Window* w) {
  return Dispatch(g_table.ShowBusyCursor, w);
}

int WSYS_SetBackgroundColor(OB_Window* w, WSYS_Rgb colour) {
  // The colour travels by value, so the slot works on its own copy and cannot change the caller's.
  return Dispatch(g_table.SetBackgroundColor, w, colour);
}

void WSYS_ShowDeferredBusyCursor(void) {
  // Both argument packs are empty here, and the slot is called with no arguments.
  return Dispatch(g_table.ShowDeferredBusyCursor);
}

int WSYS_HasCursorMoved(WSYS_DragRecord* drag) {
  return Dispatch(g_table.HasCursorMoved, drag);
}

int WSYS_PrepareToolCommand(OB_Window* w) {
  return Dispatch(g_table.PrepareToolCommand, w);
}

void WSYS_EndDraw(OB_Window* w, int mode) {
  return Dispatch(g_table.EndDraw, w, mode);
}

void WSYS_DestroyMagnifierWindow(OB_Window* w) {
  return Dispatch(g_table.DestroyMagnifierWindow, w);
}

void WSYS_CloseWindow(OB_Window* w) {
  return Dispatch(g_table.CloseWindow, w);
}

AP_ApiEndpoint* WSYS_ApiConnect(const char* host, int port, OB_Window* w) {
  // An empty slot gives a null endpoint, so callers need a null test even when the host and port
  // are good.
  return Dispatch(g_table.ApiConnect, host, port, w);
}

AP_ApiEndpoint* WSYS_ApiListen(const char* host, int port, OB_Window* w) {
  return Dispatch(g_table.ApiListen, host, port, w);
}

int WSYS_StartConsole(OB_Window* w) {
  return Dispatch(g_table.StartConsole, w);
}

void WSYS_ShowMagnifierImage(OB_Window* w, float x0, float y0, float x1, float y1, float x,
                             float y) {
  // The template passes the floats by value as floats; they are not widened on the way as in
  // WSYS_PromptScalar.
  return Dispatch(g_table.ShowMagnifierImage, w, x0, y0, x1, y1, x, y);
}

int WSYS_HostRequest(WSYS_HostRequestRecord* request) {
  return Dispatch(g_table.HostRequest, request);
}

void* WSYS_CreateMagnifierWindow(OB_Window* w, WSYS_MagnifierSpec* placement, int* width,
                                 int* height) {
  // Null comes back when the slot is empty, and width and height then keep what the caller put
  // there.
  return Dispatch(g_table.CreateMagnifierWindow, w, placement, width, height);
}

void WSYS_ShowPreferencesDialog(OB_Window* w) {
  return Dispatch(g_table.ShowPreferencesDialog, w);
}

void WSYS_NotifySheetPropertiesChanged(OB_Window* w) {
  return Dispatch(g_table.NotifySheetPropertiesChanged, w);
}

void WSYS_NotifyViewsChanged(OB_Window* w) {
  return Dispatch(g_table.NotifyViewsChanged, w);
}

int WSYS_CreateMagnifierBitmap(OB_Window* w) {
  return Dispatch(g_table.CreateMagnifierBitmap, w);
}

int WSYS_InitWindowData(AP_WindowData* data, void* hostData) {
  return Dispatch(g_table.InitWindowData, data, hostData);
}

void WSYS_FreeMagnifierDevice(AP_WindowData* data) {
  return Dispatch(g_table.FreeMagnifierDevice, data);
}

void WSYS_DestroyMenuBar(OB_Window* w, MenuBar* bar) {
  return Dispatch(g_table.DestroyMenuBar, w, bar);
}

void WSYS_FreeMenuItem(int isMenu, void** slot, void* data) {
  // An empty slot releases nothing and leaves *slot as it was, so a caller must not take the call
  // as proof that the item is gone.
  return Dispatch(g_table.FreeMenuItem, isMenu, slot, data);
}

void WSYS_DestroyToolBar(OB_Window* w) {
  return Dispatch(g_table.DestroyToolBar, w);
}

void WSYS_FreeWindowData(AP_WindowData* data) {
  return Dispatch(g_table.FreeWindowData, data);
}

int WSYS_PrepareConsolePrompt(void) {
  return Dispatch(g_table.PrepareConsolePrompt);
}

int WSYS_InvalidateArea(OB_Window* w, int immediate, const UT_Point* lowerLeft,
                        const UT_Point* upperRight, int erase) {
  return Dispatch(g_table.InvalidateArea, w, immediate, lowerLeft, upperRight, erase);
}

int WSYS_RedrawObject(OB_Sheet* sheet, OB_Object* object, int value1, int value2,
                      WSYS_DrawCallback draw, void* data) {
  // The draw callback is handed on, not called here. With an empty slot it does not run, and
  // neither does anything that depends on it.
  return Dispatch(g_table.RedrawObject, sheet, object, value1, value2, draw, data);
}

void WSYS_DisplayUsertip(OB_Window* w, const UT_Point* at, const char* text) {
  return Dispatch(g_table.DisplayUsertip, w, at, text);
}

void WSYS_RubberBandRotatedEllipse(PromptContext* p, int x, int y, int size, float f1, float f2) {
  return Dispatch(g_table.RubberBandRotatedEllipse, p, x, y, size, f1, f2);
}

void WSYS_RubberBandRectangle(PromptContext* p, int left, int top, int right, int bottom) {
  return Dispatch(g_table.RubberBandRectangle, p, left, top, right, bottom);
}

void WSYS_RubberBandCircle(PromptContext* p, int x, int y, int radius) {
  return Dispatch(g_table.RubberBandCircle, p, x, y, radius);
}

void WSYS_RubberBandCrosshair(PromptContext* p, int x, int y) {
  return Dispatch(g_table.RubberBandCrosshair, p, x, y);
}

void WSYS_RubberBandEllipse(PromptContext* p, int left, int top, int width, int height) {
  return Dispatch(g_table.RubberBandEllipse, p, left, top, width, height);
}

void WSYS_RubberBandLine(PromptContext* p, int x0, int y0, int x1, int y1) {
  return Dispatch(g_table.RubberBandLine, p, x0, y0, x1, y1);
}

void WSYS_RubberBandPolyline(PromptContext* p, const UT_IPoint* points, int count) {
  // The count is not checked against the array, so it must not exceed the number of points.
  return Dispatch(g_table.RubberBandPolyline, p, points, count);
}

void WSYS_RubberBandAngleGuides(PromptContext* p, int x, int y, float slope1, float slope2) {
  return Dispatch(g_table.RubberBandAngleGuides, p, x, y, slope1, slope2);
}

void WSYS_DrawFeedbackPolylines(PromptContext* p, const UT_IPoint* points, int count) {
  return Dispatch(g_table.DrawFeedbackPolylines, p, points, count);
}

int WSYS_ListDirectory(const char* directory, UT_DirListing* listing) {
  return Dispatch(g_table.ListDirectory, directory, listing);
}

void WSYS_EraseArea(OB_Window* w, const UT_Point* lowerLeft, const UT_Point* upperRight) {
  return Dispatch(g_table.EraseArea, w, lowerLeft, upperRight);
}

int WSYS_EraseUsertip(OB_Window* w) {
  return Dispatch(g_table.EraseUsertip, w);
}

int WSYS_PopupMenu(OB_Window* w, void* object, const char* title, const char* const* labels,
                   const char* const* commands, int count, int x, int y) {
  // One count serves both labels and commands, so the two arrays need at least that many entries
  // each.
  return Dispatch(g_table.PopupMenu, w, object, title, labels, commands, count, x, y);
}

void WSYS_ExitApplication(OB_Window** windows, int count) {
  // Returns to the caller when the slot is empty, so code after this call must be ready to run.
  return Dispatch(g_table.ExitApplication, windows, count);
}

int WSYS_PostHotspotEvent(HostEvent* event) {
  return Dispatch(g_table.PostHotspotEvent, event);
}

int WSYS_NotifyFileOpened(OB_Window* w, int code) {
  return Dispatch(g_table.NotifyFileOpened, w, code);
}

void WSYS_ProcessPendingEvents(void) {
  return Dispatch(g_table.ProcessPendingEvents);
}

void WSYS_DestroyCursor(void* cursor) {
  return Dispatch(g_table.DestroyCursor, cursor);
}

void WSYS_FreeMagnifierBitmap(AP_WindowData* data) {
  return Dispatch(g_table.FreeMagnifierBitmap, data);
}

int WSYS_GetCursorPosition(OB_Window* w, int clientArea, UT_Point* world, UT_IPoint* pixel) {
  // Either output may be left unwritten: with an empty slot both world and pixel keep their old
  // contents and the result is 0.
  return Dispatch(g_table.GetCursorPosition, w, clientArea, world, pixel);
}

void WSYS_BeginDraw(OB_Window* w, int mode) {
  return Dispatch(g_table.BeginDraw, w, mode);
}

int WSYS_FileDialog(OB_Window* w, AP_FileDialogRequest* request) {
  return Dispatch(g_table.FileDialog, w, request);
}

int WSYS_GetNativeWindow(OB_Window* w, void** handle) {
  return Dispatch(g_table.GetNativeWindow, w, handle);
}

void WSYS_GetCanvasGeometry(PromptContext* p, UT_IPoint* origin, int* width, int* height) {
  return Dispatch(g_table.GetCanvasGeometry, p, origin, width, height);
}

EVT_Event* WSYS_GetTextEntryEvent(PromptContext* p) {
  // Null when the slot is empty, so test the event before reading it.
  return Dispatch(g_table.GetTextEntryEvent, p);
}

int WSYS_GetWindowId(AP_WindowData* data) {
  return Dispatch(g_table.GetWindowId, data);
}

void WSYS_IconifyWindow(OB_Window* w) {
  return Dispatch(g_table.IconifyWindow, w);
}

int WSYS_DrawMagnifier(OB_Window* w, const UT_Point* at, int value) {
  return Dispatch(g_table.DrawMagnifier, w, at, value);
}

int WSYS_IsMouseEventPending(OB_Window* w) {
  // An empty slot answers 0 each time, so a loop that waits for a nonzero answer needs another way
  // out.
  return Dispatch(g_table.IsMouseEventPending, w);
}

int WSYS_IsWindowOpen(OB_Window* w) {
  return Dispatch(g_table.IsWindowOpen, w);
}

int WSYS_IsViewPanelShown(OB_Window* w) {
  return Dispatch(g_table.IsViewPanelShown, w);
}

int WSYS_HostRefreshRequest(WSYS_HostRequestRecord* request) {
  return Dispatch(g_table.HostRefreshRequest, request);
}

int WSYS_UniconifyWindow(OB_Window* w) {
  return Dispatch(g_table.UniconifyWindow, w);
}

void WSYS_SetCursorPosition(OB_Window* w, int x, int y) {
  return Dispatch(g_table.SetCursorPosition, w, x, y);
}

int WSYS_ScrollView(OB_Window* w, int dxPercent, int dyPercent) {
  return Dispatch(g_table.ScrollView, w, dxPercent, dyPercent);
}

void WSYS_MoveWindow(OB_Window* w, int x, int y) {
  return Dispatch(g_table.MoveWindow, w, x, y);
}

void WSYS_RestoreCursor(OB_Window* w) {
  return Dispatch(g_table.RestoreCursor, w);
}

OB_Window* WSYS_OpenWindow(OB_Window* parent, void* request, OB_Window** out, void* geometry) {
  // With an empty slot the result is null and *out is not written. Test the result before relying
  // on *out.
  return Dispatch(g_table.OpenWindow, parent, request, out, geometry);
}

void WSYS_DragScroll(OB_Window* w, int dx, int dy, int end) {
  return Dispatch(g_table.DragScroll, w, dx, dy, end);
}

void WSYS_NotifyPromptState(OB_Window* w, int active) {
  return Dispatch(g_table.NotifyPromptState, w, active);
}

int WSYS_PrintWindow(OB_Window* w, int withDialog) {
  return Dispatch(g_table.PrintWindow, w, withDialog);
}

int WSYS_PrinterSetup(OB_Window* w, int showDialog) {
  return Dispatch(g_table.PrinterSetup, w, showDialog);
}

void WSYS_ResetCanvasGeometry(PromptContext* p) {
  return Dispatch(g_table.ResetCanvasGeometry, p);
}

void WSYS_EndPromptTracking(PromptContext* p) {
  return Dispatch(g_table.EndPromptTracking, p);
}

void WSYS_FreePromptCanvas(PromptContext* p) {
  return Dispatch(g_table.FreePromptCanvas, p);
}

void WSYS_BeginPromptTracking(PromptContext* p) {
  // No state is kept here about begin and end calls; pairing them with WSYS_EndPromptTracking is
  // up to the caller.
  return Dispatch(g_table.BeginPromptTracking, p);
}

void WSYS_SetPromptAreaText(OB_Window* w, const char* text) {
  return Dispatch(g_table.SetPromptAreaText, w, text);
}

int WSYS_KeyKAction(PromptContext* p) {
  return Dispatch(g_table.KeyKAction, p);
}

void WSYS_SetReportAreaText(OB_Window* w, const char* text) {
  return Dispatch(g_table.SetReportAreaText, w, text);
}

void WSYS_NotifyViewReset(OB_Window* w) {
  return Dispatch(g_table.NotifyViewReset, w);
}

void WSYS_ResizeWindow(OB_Window* w, int width, int height, int canvas) {
  return Dispatch(g_table.ResizeWindow, w, width, height, canvas);
}

int WSYS_MagnifierClosed(OB_Window* w) {
  return Dispatch(g_table.MagnifierClosed, w);
}

int WSYS_WriteConsoleLine(const char* text) {
  return Dispatch(g_table.WriteConsoleLine, text);
}

void WSYS_CheckMenuItem(MenuEntry* item, int checked) {
  return Dispatch(g_table.CheckMenuItem, item, checked);
}

void WSYS_SetWindowCursor(PromptContext* p, int kind) {
  return Dispatch(g_table.SetWindowCursor, p, kind);
}

int WSYS_BeginMagnifier(OB_Window* w, float value) {
  return Dispatch(g_table.BeginMagnifier, w, value);
}

int WSYS_NewMagnifierSpec(OB_Window* w, int width, int height, WSYS_MagnifierSpec** out) {
  // The new record comes back through out, which stays unwritten when the slot is empty.
  return Dispatch(g_table.NewMagnifierSpec, w, width, height, out);
}

void WSYS_SetCanvasGeometry(PromptContext* p, const UT_IPoint* origin, int width, int height) {
  return Dispatch(g_table.SetCanvasGeometry, p, origin, width, height);
}

void WSYS_EnableMenuItem(MenuEntry* item, int enabled) {
  return Dispatch(g_table.EnableMenuItem, item, enabled);
}

int WSYS_BindRegionToWindow(HITRGN_Region* region, AP_WindowData* data) {
  return Dispatch(g_table.BindRegionToWindow, region, data);
}

void WSYS_SetWindowTitle(OB_Window* w, const char* text) {
  return Dispatch(g_table.SetWindowTitle, w, text);
}

void WSYS_NotifyTargetGroupChanged(OB_Window* w) {
  return Dispatch(g_table.NotifyTargetGroupChanged, w);
}

void WSYS_Sleep(double seconds) {
  // Returns at once when the slot is empty, so a polling loop that relies on this pause would run
  // at full speed.
  return Dispatch(g_table.Sleep, seconds);
}

int WSYS_CopyToClipboard(OB_Window* w, const WSYS_ClipboardRequest* request) {
  return Dispatch(g_table.CopyToClipboard, w, request);
}

void WSYS_KillTimer(int value) {
  return Dispatch(g_table.KillTimer, value);
}

int WSYS_SetTimer(WSYS_TimerSpec* timer) {
  // With an empty slot no timer is started and the result is 0, so work that waits for the timer
  // would not happen.
  return Dispatch(g_table.SetTimer, timer);
}

void WSYS_ResetHotspotHover(OB_Window* w) {
  return Dispatch(g_table.ResetHotspotHover, w);
}

void WSYS_NotifySessionTool(OB_Window* w, int phase) {
  return Dispatch(g_table.NotifySessionTool, w, phase);
}

void WSYS_NotifyUndoChanged(OB_Window* w) {
  return Dispatch(g_table.NotifyUndoChanged, w);
}

void WSYS_CaptureMagnifierSource(OB_Window* w, int x, int y) {
  return Dispatch(g_table.CaptureMagnifierSource, w, x, y);
}

int WSYS_ShowWindow(OB_Window* w) {
  return Dispatch(g_table.ShowWindow, w);
}

void WSYS_HideWindow(OB_Window* w) {
  return Dispatch(g_table.HideWindow, w);
}

void WSYS_ShowRedlineToolbox(void) {
  return Dispatch(g_table.ShowRedlineToolbox);
}

int WSYS_ReadConsoleLine(void) {
  // Takes no buffer and hands back just an int, so 0 is all a caller sees when no console function
  // is installed.
  return Dispatch(g_table.ReadConsoleLine);
}
