#include "winui/wui_menu_command.h"

#include <cstring>

#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_dialogs.h"
#include "app/ap_tools.h"
#include "bsh/bsh.h"
#include "winui/wui_host.h"

void WUI_RunMenuCommand(HWND window, const char* text) {
  WUI_RunMenuCommandWithTrust(window, BSH_TRUST_FULL, text);
}

void WUI_RunMenuCommandWithTrust(HWND window, int trust, const char* text) {
  OB_Window* model = WUI_GetModelWindow(window);
  if (!model) return;
  if (AP_IsMagnifierOpen()) {
    AP_ShowMessage(model, "Close magnifier window first", "Magnifier is open", 1);
    return;
  }
  AP_SetTargetMode(4);
  AP_SetTargetWindow(model);
  // An exit leaves no tool registered, and the window takes no hover events
  // until a question about it is answered No.
  if (text && (std::strstr(text, "exitzerix") || std::strstr(text, "exitpictora"))) {
    if (WUI_HostWindow* host = WUI_GetHostWindow(nullptr, model, 0)) host->exitFlag = 0;
    AP_RegisterTool(nullptr, nullptr);
  }
  if (text && *text) AP_RunWindowActionWithTrust(model, trust, text);
}
