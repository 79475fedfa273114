#include "AP/Both/ap_target_pending.h"

#include <cstdio>
#include <cstdlib>

#include "AP/Both/ap_records.h"
#include "foundation/wsys.h"

// Replaced by the socket API toolkit. Without endpoints nothing is sent.
int AP_ApiConnected(void) {
  return 0;
}

int AP_ApiSend(const char*) {
  std::fputs("[AP_ApiSend] ***No connection to send message to.***\n", stderr);
  return 0;
}

void AP_RunQueuedCommands(void) {}

// Replaced by the tools unit.
void AP_RegisterTool(OB_Window*, const char*) {}

// Replaced by the sheet records unit, whose record grows an owned block.
void AP_FreeSheetData(AP_SheetData* data) {
  std::free(data);
}

// Replaced by the structure view.
void AP_RunDeferredStructureRefresh(OB_Window*) {}

