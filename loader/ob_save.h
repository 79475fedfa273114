// Saving sheets, chosen objects of a sheet and composed windows as metafiles
// through the export. Results 0 written, 1 not.
#pragma once

#include "loader/cgmx_sheet.h"

struct DID_Context;
struct OB_ComposeOptions;
struct OB_Object;
struct OB_Sheet;
struct OB_Window;

typedef void (*OB_ProgressFn)(void);

// A null path means the sheet's file name (1 when it has none).
int OB_SaveSheet(OB_Sheet* sheet, const char* path, const CGMX_ExportOptions* options,
                 OB_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups);
int OB_SaveSheetObjects(OB_Sheet* sheet, const char* path, const CGMX_ExportOptions* options,
                        OB_Object** objects, int count, OB_ProgressFn progress);
// The window's listed sheets (or the given sheets) composed into one
// temporary sheet, which is written and destroyed.
int OB_SaveWindowComposite(DID_Context* context, OB_Window* window, const char* path,
                           const CGMX_ExportOptions* options, const OB_ComposeOptions* compose,
                           OB_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups);
int OB_SaveSheetsComposite(DID_Context* context, OB_Sheet** sheets, int count, const char* path,
                           const CGMX_ExportOptions* options, const OB_ComposeOptions* compose,
                           OB_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups);
// Writes a composed sheet; for metafile version 1, which knows no symbols,
// every symbol instance is first replaced by copies of its symbol's objects.
int OB_SaveComposedSheet(OB_Sheet* sheet, const CGMX_ExportOptions* options, const char* path,
                         OB_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups);
