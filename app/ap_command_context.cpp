#include "app/ap_command_context.h"

#include "app/ap_state.h"
#include "bsh/bsh.h"

// A null table gives a context with the interpreter's own built-ins only.
int AP_CreateCommandContext(const ZXCommandEntry* commands) {
  BshContext* context = BSH_NewContext();
  if (!context) return 0;
  for (const ZXCommandEntry* e = commands; e && e->word; ++e) {
    if (!BSH_AddBuiltin(context, e)) {
      BSH_FreeContext(context);
      return 0;
    }
  }
  AP_FreeCommandContext(AP_GetCommandContext());
  AP_SetCommandContext(context);
  return 1;
}

void AP_FreeCommandContext(BshContext* context) {
  BSH_FreeContext(context);
}
