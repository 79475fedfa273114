#include "script/ap_basic_scan.h"

#include "app/ap_picklist.h"
#include "platform/basic/bas_engine.h"

namespace {

enum { ZX_INIT_SCAN = 1042, ZX_SCAN = 1043 };
enum { kZxOk = 0, kZxError = 5 };
// Every graphic kind.
constexpr int kAllKinds = 1791;

// The script's selection-state constants as scan filters: ZX_NOT_SELECTED
// (1) visits unselected objects, ZX_FULLY (2) fully selected, ZX_PARTIALLY
// (3) partly selected, ZX_EITHER (4) either; anything else every object.
int Filter(int state) {
  switch (state) {
    case 1:
      return 3;
    case 2:
      return 0;
    case 3:
      return 1;
    case 4:
      return 2;
    default:
      return 4;
  }
}

}  // namespace

int AP_AddScanRoutines(BAS_ProtoTable* table) {
  const int init[9] = {BAS_TYPE_INTEGER, BAS_TYPE_INTEGER};
  // The slot is read as a long so that every value a script can give is
  // checked against the list's limit rather than wrapped on the way in.
  const int scan[9] = {BAS_TYPE_LONG};
  const char* const names[9] = {};
  return BAS_AddFunction(table, "ZX_InitScan", ZX_INIT_SCAN, 0, 2, BAS_TYPE_INTEGER, init,
                         names) &&
         BAS_AddFunction(table, "ZX_Scan", ZX_SCAN, 1, 1, BAS_TYPE_INTEGER, scan, names);
}

int AP_CallScanRoutine(int routine, int argc, BAS_Args* args) {
  switch (routine) {
    case ZX_INIT_SCAN: {
      const int state = argc >= 1 ? BAS_GetInteger(args, 1) : 0;
      const int mask = argc >= 2 ? BAS_GetInteger(args, 2) : kAllKinds;
      BAS_SetInteger(args, 0, AP_InitPickScan(Filter(state), mask) ? kZxOk : kZxError);
      return 1;
    }
    case ZX_SCAN:
      BAS_SetInteger(args, 0, AP_ScanPickCandidate(BAS_GetLong(args, 1)) ? kZxOk : kZxError);
      return 1;
    default:
      return 0;
  }
}
