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

// Replaced by the event toolkit; no modal loop runs before it exists.
void EVT_RequestExit(EVT_Window*) {}

// Replaced by the message dialogs unit.
int AP_ShowMessage(OB_Window* window, const char* text, const char* title, int kind) {
  return WSYS_MessageBox(window, text, title, kind);
}

// Replaced by view control.
int AP_ZoomToFit(OB_Window*, int) {
  return 0;
}

// Replaced by the magnifier.
void AP_RestoreMagnifierView(OB_Window*) {}

// Replaced by the tools unit.
void AP_RegisterTool(OB_Window*, const char*) {}

// Replaced by the sheet records unit, whose record grows an owned block.
void AP_FreeSheetData(AP_SheetData* data) {
  std::free(data);
}

// Replaced by the structure view.
void AP_RunDeferredStructureRefresh(OB_Window*) {}

// Replaced by sheet closing: nothing is modified before editing exists.
int _AP_SheetClosable(OB_Sheet*, int* asked) {
  if (asked) *asked = 0;
  return 1;
}

// Replaced by pick lists.
void AP_ClearPickList(OB_Sheet*) {}

// Replaced by redline files and locks: nothing to save, no lock held.
int AP_AskSaveRedlines(OB_Window*, int* asked) {
  if (asked) *asked = 0;
  return 0;
}

void AP_ReleaseRedlineLock(OB_Window*) {}
