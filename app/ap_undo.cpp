/*
 * Records object changes in the undo history and takes the newest step back, keeping the window
 * system's undo and group displays informed. Quiet mode skips recording but still reports success,
 * so callers carry on with their edit.
 */
#include "app/ap_undo.h"

#include "app/ap_dialogs.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "foundation/wsys.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_undo.h"

int AP_RecordUndo(OB_Object* object, int entryKind, int stepMode) {
  if (AP_GetQuiet()) return 1;
  if (OB_RecordModification(object, entryKind, stepMode) != 0) return 0;
  // Changes joining an open step send no notice, as the step was announced when it began.
  if (stepMode == OB_UNDO_NEW_STEP) {
    OB_Sheet* sheet = nullptr;
    if (OB_GetObjectSheet(object, &sheet) == 0 && sheet && sheet->window)
      WSYS_NotifyUndoChanged(sheet->window);
  }
  return 1;
}

int AP_Undo(OB_Window* window) {
  if (!window) return 1;
  AP_ShowBusyCursor(window);
  if (OB_IsUndoEmpty(window)) {
    AP_ShowMessage(window, "Nothing to undo", "Undo", 2);
  } else {
    float min[2] = {0, 0}, max[2] = {0, 0};
    OB_UndoLastStep(window, min, max, AP_DrawProgressCallback);
    const UT_Point low{min[0], min[1]}, high{max[0], max[1]};
    AP_RedrawWindow(window, 1, &low, &high, 1);
  }
  // These notices go out even when there was nothing to undo.
  void* container = nullptr;
  AP_GetTargetContainer(window, &container);
  if (container) AP_SheetChanged(container, 0x40);
  WSYS_NotifyGroupsChanged(window);
  AP_RestoreCursor(window);
  return 1;
}
