/*
 * Fetches the target window's text buffer, with an empty string as the fallback.
 */
#include "script/ap_zx_buffer.h"

#include "app/ap_records.h"
#include "app/ap_target.h"

const char* AP_ScriptBufferText(void) {
  OB_Window* window = nullptr;
  AP_WindowData* data = nullptr;
  AP_GetTargetWindow(&window, &data);
  return data && data->TextBuffer ? data->TextBuffer : "";
}
