#include "winui/wui_pending.h"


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
