// Least forms of the metafile export and of sheet composition, which the
// save operations call: nothing is written or composed, and every call
// reports failure. The export driver and the composition unit replace this
// file.
#include "model/ob_pending.h"

int CGMX_SaveSheet(OB_Sheet*, const char*, const CGMX_ExportOptions*, FONT_Entry*, void (*)(void),
                   CGMX_EmptyGroupsFn) {
  return 1;
}

int CGMX_SaveSheetObjects(OB_Sheet*, const char*, OB_Object**, int, const CGMX_ExportOptions*,
                          FONT_Entry*, void (*)(void)) {
  return 1;
}

int CGMX_WriteSheet(OB_Sheet*, const char*, OB_Object**, int, const CGMX_ExportOptions*,
                    FONT_Entry*, int, void (*)(void), CGMX_EmptyGroupsFn) {
  return 1;
}

OB_Sheet* OB_ComposeSheets(DID_Context*, OB_Sheet**, int, const OB_ComposeOptions*) {
  return nullptr;
}
