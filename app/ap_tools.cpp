#include "app/ap_tools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_event.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "foundation/ut_error.h"
#include "model/ob_window.h"

namespace {

void ReportTooLong(const char* text) {
  UT_Diagnostic("[AP_RegisterTool] Tool too long: %s\n", text);
}

}  // namespace

int AP_RegisterTool(OB_Window* window, const char* text) {
  // The application tool holds 256 characters and a window's 255: only a
  // text longer than both is reported, one of 256 is cut for a window
  // without a word.
  const bool tooLong = text && std::strlen(text) > AP_TOOL_TEXT_MAX + 1;
  if (!window) {
    if (tooLong) ReportTooLong(text);
    AP_SetToolName(text ? text : "default");
    return 1;
  }
  AP_WindowData* data = AP_GetWindowData(window);
  if (!data) return 0;
  if (!text) {
    data->RegisteredToolName[0] = '\0';
    return 1;
  }
  if (tooLong) ReportTooLong(text);
  static_assert(sizeof data->RegisteredToolName > AP_TOOL_TEXT_MAX);
  std::strncpy(data->RegisteredToolName, text, AP_TOOL_TEXT_MAX);
  data->RegisteredToolName[AP_TOOL_TEXT_MAX] = '\0';
  return 1;
}

int AP_ActivateTool(int, int, OB_Window* window) {
  const char* dialog = AP_GetModalDialogName();
  if ((dialog && *dialog) || !window) return 0;
  AP_WindowData* data = AP_GetWindowData(window);
  if (!data || data->MagnifierOpen || data->Hosted) return 0;
  void* container = nullptr;
  if (!AP_GetTargetContainer(window, &container) || !container) return 0;
  const bool own = data->RegisteredToolName[0] != '\0';
  const char* appTool = AP_GetToolName();
  if (!own && !(appTool && *appTool)) return 0;
  // The application tool stands in the window's empty slot while it runs,
  // whole (it may be one character longer than a window's own).
  if (!own) {
    static_assert(sizeof data->RegisteredToolName >= AP_TOOL_NAME_SIZE);
    std::strncpy(data->RegisteredToolName, appTool, AP_TOOL_NAME_SIZE - 1);
    data->RegisteredToolName[AP_TOOL_NAME_SIZE - 1] = '\0';
  }
  const std::string text = data->RegisteredToolName;
  AP_SetTargetMode(4);
  AP_SetTargetWindow(window);
  EVT_SetInterruptible(1);
  AP_ExecuteForWindow(window, text.c_str());
  EVT_SetInterruptible(0);
  // The run may have closed the window.
  if (!own && OB_IsWindow(window) && (data = AP_GetWindowData(window)))
    data->RegisteredToolName[0] = '\0';
  return 1;
}

int AP_CopyToClipboard(OB_Window* window, const WSYS_ClipboardRequest* request) {
  return WSYS_CopyToClipboard(window, request);
}

int AP_ShowPreferences(OB_Window* window) {
  WSYS_ShowPreferencesDialog(window);
  return 1;
}

void AP_InitObjectNameChange(AP_ObjectNameChange* change) {
  if (change) *change = AP_ObjectNameChange{};
}

void AP_FreeObjectNameChange(AP_ObjectNameChange* change) {
  if (!change) return;
  std::free(change->newName);
  change->newName = nullptr;
}
