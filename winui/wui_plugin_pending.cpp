#include "winui/wui_plugin_pending.h"

// Replaced by the pointer events on hotspots and groups and pop-up menus.
int WUI_OnMouseMove(WUI_EventSource*, int, int) {
  return 0;
}
int WUI_OnButtonDown(WUI_EventSource*, int, int, int, int) {
  return 0;
}
int WUI_OnButtonUp(WUI_EventSource*, int, int) {
  return 0;
}
int WUI_OnRightButtonDown(WUI_EventSource*, int, int, int, int) {
  return 0;
}
int WUI_RunPopupCommand(HWND, int) {
  return 0;
}

// Replaced by native menus.
char* WUI_GetToolBarCommand(HWND, int) {
  return nullptr;
}
