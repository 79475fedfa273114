// Command runs of the plug-in: a text or a word vector with the trust of
// where it came from. Until the command executor comes (it also hands
// script texts to the script engine), they go to the command interpreter
// of the application's command context.
#include "plugin/plg_run.h"

#include "AP/Both/ap_state.h"
#include "bsh/bsh.h"

int PLG_RunText(int trust, const char* text) {
  BshContext* context = AP_GetCommandContext();
  if (context == nullptr || text == nullptr) return 0;
  return BSH_RunWithTrust(context, trust, text);
}

int PLG_RunWords(int trust, int argc, char** argv) {
  BshContext* context = AP_GetCommandContext();
  if (context == nullptr || argc < 1 || argv == nullptr || argv[0] == nullptr) return 0;
  const ZXCommandEntry* entry = BSH_FindBuiltin(context, argv[0]);
  if (entry == nullptr || entry->handler == nullptr) return 0;
  int running = BSH_EnterRun(trust, "PLG_RunWords");
  if (running < 0) return 0;
  int result = 0;
  if (running == BSH_TRUST_FULL || entry->trust == BSH_TRUST_RESTRICTED)
    result = entry->handler(context, argc, argv);
  BSH_LeaveRun();
  return result;
}

OB_Window* PLG_TargetWindow(void) {
  return AP_GetTargetSlot(AP_GetTargetMode());
}

void PLG_SetTargetWindow(OB_Window* window) {
  AP_SetAllTargetSlots(window);
}
