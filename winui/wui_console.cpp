#include "winui/wui_console.h"

#include <string>

#include "AP/Both/ap_state.h"
#include "AP/Both/ap_target.h"
#include "platform/win32/user_api.h"
#include "winui/wui_host.h"
#include "winui/wui_messages.h"

int WUI_WriteConsoleLine(const char* text) {
  std::string line = text != nullptr ? text : "";
  if (line.find('\n') == std::string::npos) line += '\n';
  // The console link (step 2) comes with the console process.
  OB_Window* target = nullptr;
  AP_GetTargetWindow(&target, nullptr);
  HWND frame = WUI_GetWindowHandle(target);
  const int host = AP_GetHostType();
  if (frame != nullptr && (host == 0 || host == 3 || host == 4))
    SendMessageA(frame, WUI_MSG_REPLY_LINE, 0, reinterpret_cast<LPARAM>(line.c_str()));
  return 0;
}
