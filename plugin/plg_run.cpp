// Command runs of the plug-in: a text or a word vector with the trust of
// where it came from, through the command executor, and the target window
// they act on.
#include "plugin/plg_run.h"

#include "app/ap_execute.h"
#include "app/ap_state.h"
#include "app/ap_target.h"

int PLG_RunText(int trust, const char* text) {
  if (text == nullptr) return 0;
  return AP_ExecuteCommandWithTrust(AP_GetCommandContext(), trust, text);
}

int PLG_RunWords(int trust, int argc, char** argv) {
  return AP_ExecuteArgv(AP_GetCommandContext(), trust, argc, argv);
}

OB_Window* PLG_TargetWindow(void) {
  OB_Window* window = nullptr;
  AP_GetTargetWindow(&window, nullptr);
  return window;
}

void PLG_SetTargetWindow(OB_Window* window) {
  AP_SetTargetWindow(window);
}
