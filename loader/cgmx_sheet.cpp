// Least form of the export's entry points on this branch: nothing is
// written and every call fails (1). The export driver replaces this file
// (same path); the object model's save operations call these by name.
#include "loader/cgmx_sheet.h"

int CGMX_WriteSheet(OB_Sheet*, const char*, OB_Object**, int, const CGMX_ExportOptions*,
                    FONT_Entry*, int, CGMX_ProgressFn, CGMX_EmptyGroupsFn) {
  return 1;
}

int CGMX_SaveSheet(OB_Sheet*, const char*, const CGMX_ExportOptions*, FONT_Entry*, CGMX_ProgressFn,
                   CGMX_EmptyGroupsFn) {
  return 1;
}

int CGMX_SaveSheetObjects(OB_Sheet*, const char*, OB_Object**, int, const CGMX_ExportOptions*,
                          FONT_Entry*, CGMX_ProgressFn) {
  return 1;
}
