// Saving a sheet as a metafile: the entry points of the export.
//
// This is the export's least driver: one picture per sheet with the
// descriptors, colour table, clip and every graphic object written through
// the object writers. The full driver completes it with the picture and
// preference structures, page properties, picture markers of composed
// sheets, group structures and the groups no object carried, and the object
// model's save operations that call it.
#pragma once

#include "loader/cgmx_state.h"

struct FONT_Entry;
struct OB_Object;
struct OB_Sheet;

typedef void (*CGMX_ProgressFn)(void);
typedef int (*CGMX_EmptyGroupsFn)(OB_Sheet* sheet, int* answer);

// 0 written, otherwise failure (the file is left as far as written).
int CGMX_WriteSheet(OB_Sheet* sheet, const char* path, OB_Object** objects, int count,
                    const CGMX_ExportOptions* options, FONT_Entry* fontList, int typeNameFlag,
                    CGMX_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups);
int CGMX_SaveSheet(OB_Sheet* sheet, const char* path, const CGMX_ExportOptions* options,
                   FONT_Entry* fontList, CGMX_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups);
int CGMX_SaveSheetObjects(OB_Sheet* sheet, const char* path, OB_Object** objects, int count,
                          const CGMX_ExportOptions* options, FONT_Entry* fontList,
                          CGMX_ProgressFn progress);
