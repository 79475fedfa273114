#include "winui/wui_pending.h"

int WUI_PromptEventFilter(EVT_Window*, EVT_Event*, PromptContext*) {
  return 0;
}

int WUI_PromptKeyFilter(EVT_Window*, EVT_Event*, PromptContext*) {
  return 0;
}

int WUI_LoadCursor(int, void** handle) {
  if (handle) *handle = nullptr;
  return 0;
}

int WUI_LoadCursorFile(const char*, void** handle) {
  if (handle) *handle = nullptr;
  return 0;
}

void WUI_ShowBusyCursor(OB_Window*) {}

void WUI_ShowDeferredBusyCursor(void) {}

int WUI_HasCursorMoved(WSYS_DragRecord*) {
  return 0;
}

void WUI_RubberBandRectangle(PromptContext*, int, int, int, int) {}

void WUI_RubberBandCircle(PromptContext*, int, int, int) {}

void WUI_RubberBandCrosshair(PromptContext*, int, int) {}

void WUI_RubberBandEllipse(PromptContext*, int, int, int, int) {}

void WUI_RubberBandLine(PromptContext*, int, int, int, int) {}

void WUI_RubberBandPolyline(PromptContext*, const UT_IPoint*, int) {}

void WUI_RubberBandAngleGuides(PromptContext*, int, int, float, float) {}

void WUI_DrawFeedbackPolylines(PromptContext*, const UT_IPoint*, int) {}

void WUI_DestroyCursor(void*) {}

int WUI_GetCursorPosition(OB_Window*, int, UT_Point*, UT_IPoint*) {
  return 0;
}

void WUI_GetCanvasGeometry(PromptContext*, UT_IPoint*, int*, int*) {}

EVT_Event* WUI_GetTextEntryEvent(PromptContext*) {
  return nullptr;
}

void WUI_SetCursorPosition(OB_Window*, int, int) {}

void WUI_RestoreCursor(OB_Window*) {}

void WUI_ResetCanvasGeometry(PromptContext*) {}

void WUI_EndPromptTracking(PromptContext*) {}

void WUI_FreePromptCanvas(PromptContext*) {}

void WUI_BeginPromptTracking(PromptContext*) {}

void WUI_SetWindowCursor(PromptContext*, int) {}

void WUI_SetCanvasGeometry(PromptContext*, const UT_IPoint*, int, int) {}

void WUI_KillTimer(int) {}

int WUI_SetTimer(WSYS_TimerSpec*) {
  return 0;
}

void WUI_DestroyMagnifierWindow(OB_Window*) {}

void WUI_ShowMagnifierImage(OB_Window*, float, float, float, float, float, float) {}

void* WUI_CreateMagnifierWindow(OB_Window*, WSYS_MagnifierSpec*, int*, int*) {
  return nullptr;
}

int WUI_CreateMagnifierBitmap(OB_Window*) {
  return 0;
}

void WUI_FreeMagnifierBitmap(AP_WindowData*) {}

int WUI_DrawMagnifier(OB_Window*, const UT_Point*, int) {
  return 0;
}

int WUI_NewMagnifierSpec(OB_Window*, int, int, WSYS_MagnifierSpec** out) {
  if (out) *out = nullptr;
  return 0;
}

void WUI_CaptureMagnifierSource(OB_Window*, int, int) {}

int WUI_FileDialog(OB_Window*, AP_FileDialogRequest*) {
  return 0;
}

void WUI_EnableMenuItem(MenuEntry*, int) {}

void AP_NativeSetMenuBar(OB_Window*, MenuBar*) {}

void AP_NativeDestroyMenuBar(OB_Window*, MenuBar*) {}

void AP_FreeMenuHandle(MenuEntry*, void*, int) {}

void AP_NativeDestroyToolBar(OB_Window*) {}

int WUI_SetToolBarState(OB_Window*, const char*) {
  return 0;
}

void AP_NativeCheckMenuItem(MenuEntry*, int) {}

int WUI_PrintWindow(OB_Window*, int) {
  return 0;
}

int WUI_PrintSetup(OB_Window*, int) {
  return 0;
}

API_Connection* WUI_ApiConnect(const char*, int, OB_Window*) {
  return nullptr;
}

API_Connection* WUI_ApiListen(const char*, int, OB_Window*) {
  return nullptr;
}

int WUI_StartConsole(OB_Window*) {
  return 0;
}

void WUI_UnmarkApiEndpoints(void) {}

void WUI_MarkApiEndpoints(void) {}

int WUI_ReadConsoleLine(void) {
  return 0;
}

void WUI_StopConsole(void) {}

void NET_ResetSession(void) {}
