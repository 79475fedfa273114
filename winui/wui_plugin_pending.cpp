#include "winui/wui_plugin_pending.h"

// Replaced by native menus.
void WUI_ShowPopupMenu(HWND, int, int) {}
char* WUI_GetToolBarCommand(HWND, int) {
  return nullptr;
}

// Replaced by printing.
int WUI_DrawWindowToDC(OB_Window*, HDC, const RECT*) {
  return 0;
}
