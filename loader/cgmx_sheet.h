// Saving a sheet as a metafile: the entry points of the export.
//
// The driver writes the metafile descriptor, one picture for the sheet and
// one more for every picture marker a composed sheet carries, each object
// through the object writers, and closes the metafile with the groups no
// object carried. The file is written beside the target under a temporary
// name and renamed over the target only when the writer closed it without
// error, so a failed save leaves what was there untouched. A create-only
// save gives the file its name only when the name is free, and fails
// otherwise, leaving nothing behind.
#pragma once

#include "loader/cgmx_state.h"

struct FONT_Entry;
struct OB_Object;
struct OB_Sheet;

// UT_LastError of a create-only save whose target name is taken (nothing
// is written then).
constexpr int CGMX_TARGET_TAKEN = 1008;

typedef void (*CGMX_ProgressFn)(void);
typedef int (*CGMX_EmptyGroupsFn)(OB_Sheet* sheet, int* answer);

// 0 written, otherwise failure (the target is left as it was).
int CGMX_WriteSheet(OB_Sheet* sheet, const char* path, OB_Object** objects, int count,
                    const CGMX_ExportOptions* options, FONT_Entry* fontList, int typeNameFlag,
                    CGMX_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups);
int CGMX_SaveSheet(OB_Sheet* sheet, const char* path, const CGMX_ExportOptions* options,
                   FONT_Entry* fontList, CGMX_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups);
int CGMX_SaveSheetObjects(OB_Sheet* sheet, const char* path, OB_Object** objects, int count,
                          const CGMX_ExportOptions* options, FONT_Entry* fontList,
                          CGMX_ProgressFn progress);
