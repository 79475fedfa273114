#include "winui/wui_pending.h"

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

int WUI_PopupMenu(OB_Window*, int, const char*, const char* const*, const char* const*, int, int,
                  int) {
  return 0;
}

void WUI_ResetHotspotHover(OB_Window*) {}

void WUI_FreePopupMenuRecord(OB_Window*) {}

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
