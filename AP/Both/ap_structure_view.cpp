#include "AP/Both/ap_structure_view.h"

#include "AP/Both/ap_state.h"
#include "foundation/wsys.h"

int AP_StructureViewNotify(OB_Window* window, OB_Object* object, unsigned mask) {
  (void)window;
  (void)object;
  if (AP_GetQuiet() == 1) return 1;
  if ((mask & AP_STRUCTURE_VIEW_EVENTS) == 0) return 0;
  // Windows carry no application-core record yet, hence no structure view
  // to record the object in or to refresh.
  return 0;
}

void AP_UpdateWindowClipBox(OB_Window* window) {
  // Without an application-core record a window has no drawing context
  // whose clip box could change.
  (void)window;
}

void AP_InstallWindowSystemServices(void) {
  const WSYS_AppServices services{AP_GetBatch, AP_GetDisplayModifications, AP_SetModalDialogName,
                                  AP_StructureViewNotify, AP_UpdateWindowClipBox};
  WSYS_SetAppServices(&services);
}
