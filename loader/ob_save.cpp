// The object model's side of saving: the sheet checks, the sheet's own file
// name as the default path, composing windows and sheet sets into one
// temporary sheet, and exploding symbol instances for metafile version 1.
// The writing itself, and the replacement of the target only once the new
// file is complete, are the export's.
#include "loader/ob_save.h"

#include <cstdlib>

#include "fonts/font_list.h"
#include "loader/ob_compose.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"

namespace {

// The font list's first entry; a save names fonts, so it builds the list.
FONT_Entry* Fonts() {
  const FONT_List* list = OB_GetApplication() ? FONT_GetFontList() : nullptr;
  return list ? list->first : nullptr;
}

// The sheet checked and the path to write: the given one or the sheet's
// file name. Null with the code set.
const char* SheetAndPath(OB_Sheet* sheet, const char* path) {
  OB_SetLastError(OB_ERR_NONE);
  if (OB_RecordKind(sheet) != OB_KIND_SHEET) {
    OB_SetLastError(OB_ERR_BAD_OBJECT);
    return nullptr;
  }
  return path ? path : sheet->properties.fileName;
}

int SaveComposed(DID_Context* context, OB_Sheet** sheets, int count, const char* path,
                 const CGMX_ExportOptions* options, const OB_ComposeOptions* compose,
                 OB_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups) {
  if (!sheets || count < 1) return 1;
  OB_Sheet* composed = OB_ComposeSheets(context, sheets, count, compose);
  if (!composed) return 1;
  const int result = OB_SaveComposedSheet(composed, options, path, progress, emptyGroups);
  OB_DestroySheet(composed);
  return result;
}

}  // namespace

int OB_SaveSheet(OB_Sheet* sheet, const char* path, const CGMX_ExportOptions* options,
                 OB_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups) {
  const char* target = SheetAndPath(sheet, path);
  if (!target) return 1;
  return CGMX_SaveSheet(sheet, target, options, Fonts(), progress, emptyGroups) == 0 ? 0 : 1;
}

int OB_SaveSheetObjects(OB_Sheet* sheet, const char* path, const CGMX_ExportOptions* options,
                        OB_Object** objects, int count, OB_ProgressFn progress) {
  const char* target = SheetAndPath(sheet, path);
  if (!target) return 1;
  return CGMX_SaveSheetObjects(sheet, target, objects, count, options, Fonts(), progress) == 0 ? 0
                                                                                               : 1;
}

int OB_SaveWindowComposite(DID_Context* context, OB_Window* window, const char* path,
                           const CGMX_ExportOptions* options, const OB_ComposeOptions* compose,
                           OB_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups) {
  OB_Sheet** sheets = nullptr;
  int count = 0;
  if (OB_ListWindowSheets(window, &sheets, &count) != 0) return 1;
  const int result =
      SaveComposed(context, sheets, count, path, options, compose, progress, emptyGroups);
  std::free(sheets);
  return result;
}

int OB_SaveSheetsComposite(DID_Context* context, OB_Sheet** sheets, int count, const char* path,
                           const CGMX_ExportOptions* options, const OB_ComposeOptions* compose,
                           OB_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups) {
  return SaveComposed(context, sheets, count, path, options, compose, progress, emptyGroups);
}

int OB_SaveComposedSheet(OB_Sheet* sheet, const CGMX_ExportOptions* options, const char* path,
                         OB_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups) {
  if (OB_RecordKind(sheet) != OB_KIND_SHEET || !options) return 1;
  if (options->version == 1) {
    OB_Object** instances = nullptr;
    int count = 0;
    if (OB_ListSymbolInstances(sheet, &instances, &count) != 0) return 1;
    int failed = 0;
    for (int i = 0; i < count && !failed; ++i) failed = OB_ExplodeSymbolInstance(instances[i]);
    std::free(instances);
    if (failed) return 1;
  }
  return CGMX_WriteSheet(sheet, path, nullptr, 0, options, Fonts(), 1, progress, emptyGroups) == 0
             ? 0
             : 1;
}
