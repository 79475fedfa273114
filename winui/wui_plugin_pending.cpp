#include "winui/wui_plugin_pending.h"

#include "winui/wui_menu.h"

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
// Until then the right button shows the window's pop-up menu at once.
int WUI_OnRightButtonDown(WUI_EventSource* source, int, int x, int y, int) {
  if (source == nullptr || source->kind != 1) return 0;
  HWND native = static_cast<HWND>(source->handle);
  POINT at{x, y};
  ClientToScreen(native, &at);
  return WUI_ShowPopupMenu(native, at.x, at.y);
}
int WUI_RunPopupCommand(HWND, int) {
  return 0;
}
