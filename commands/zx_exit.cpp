// The exit words "exitzerix" and "exitpictora".

#include "app/ap_startup.h"
#include "app/ap_state.h"
#include "commands/zx_commands.h"
#include "foundation/ut_option.h"

// -yes asks only when the VerifyExit preference wants it, -force asks
// nothing; otherwise unsaved work and the exit itself are asked about. The
// exit tears the command context down, so inside a running text it waits
// for the outermost run to end (the rest of the text does not run).
int ZXCMD_Exit(BshContext*, int argc, char** argv) {
  const int yes = UT_TakeFlag("yes", 1, &argc, argv);
  const int force = UT_TakeFlag("force", 1, &argc, argv);
  const int mode = yes ? AP_EXIT_ASK_IF_VERIFY : force ? AP_EXIT_FORCED : AP_EXIT_ASK;
  if (!BSH_DeferExit(&AP_ExitRequest, mode, AP_GetHostType()))
    AP_ExitRequest(mode, AP_GetHostType());
  return 1;
}
