/*
 * Ends the application state first, then the drawing layer, then the resource directories, and
 * leaves the windows passed in untouched.
 */
#include "AP/Both/ap_pending.h"

#include <cstdlib>

#include "AP/Both/ap_command_context.h"
#include "AP/Both/ap_records.h"
#include "AP/Both/ap_resource.h"
#include "AP/Both/ap_state.h"
#include "DID/draw/did_context.h"
#include "foundation/wsys.h"
#include "platform/win32/user_api.h"


void AP_ExitWithoutWindowSystem(OB_Window** windows, int count) {
  (void)windows;
  (void)count;
  AP_TermApp();
  DID_Shutdown();
  AP_FreeResourceDirs();
}


