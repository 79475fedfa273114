#include "AP/Both/ap_target_pending.h"

#include <cstdio>
#include <cstdlib>

#include "AP/Both/ap_records.h"
#include "foundation/wsys.h"


// Replaced by the sheet records unit, whose record grows an owned block.
void AP_FreeSheetData(AP_SheetData* data) {
  std::free(data);
}

// Replaced by pick lists.
void AP_ClearPickList(OB_Sheet*) {}

// Replaced by redline files and locks: nothing to save, no lock held.
int AP_AskSaveRedlines(OB_Window*, int* asked) {
  if (asked) *asked = 0;
  return 0;
}

void AP_ReleaseRedlineLock(OB_Window*) {}
