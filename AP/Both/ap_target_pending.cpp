#include "AP/Both/ap_target_pending.h"

#include <cstdio>
#include <cstdlib>

#include "AP/Both/ap_records.h"
#include "foundation/wsys.h"

// Replaced by the sheet records unit, whose record grows an owned block.
void AP_FreeSheetData(AP_SheetData* data) {
  std::free(data);
}

