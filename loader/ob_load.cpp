// The object model's side of loading: sheet checks, the sheet's file name,
// the metafile profile, every picture into one sheet, and the sheet's
// colours and patterns folded into the default sheet.
#include "loader/ob_load.h"

#include <cstdlib>
#include <cstring>

#include "loader/zxk_driver.h"
#include "loader/zxk_state.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_sheet.h"

namespace {

// Reads CGM metafiles into a sheet by putting argument checks, error codes and follow-up work
// around the ZXK loader calls. A whole-file load opens the file, picks a profile kind from its
// description and then reads picture after picture into the same sheet until none is announced.
// After each picture the sheet is marked as loaded, its colours and patterns go to the
// application's default sheet and its active groups are rebuilt. ZXK_ReadPicture is given no path,
// so a picture read depends on the open made before it.
bool IsSheet(OB_Sheet* sheet) {
  return sheet && sheet->kind == OB_KIND_SHEET;
}

// The sheet keeps the path as its file name; the copy it holds already (the
// one its properties gave it) serves.
int KeepFileName(OB_Sheet* sheet, const char* path) {
  const char* kept = sheet->properties.fileName;
  // The pointer test catches a caller passing the sheet's own stored name. A sheet without a name
  // skips strcmp and goes to the setter.
  if (kept == path || (kept && std::strcmp(kept, path) == 0)) return 0;
  return OB_SetSheetFileName(sheet, path);
}

}  // namespace

int OB_OpenCgmFile(const char* path, OB_Sheet* sheet, OB_ProgressFn progress, void*,
                   char** description, int* wideVdc) {
  OB_SetLastError(OB_ERR_NONE);
  // Outputs are cleared before the checks, so a refused call leaves null and 0 rather than old
  // values.
  if (description) *description = nullptr;
  if (wideVdc) *wideVdc = 0;
  if (!IsSheet(sheet) || !path) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (ZXK_OpenCgm(path, sheet, progress, nullptr, description, wideVdc) != 0)
    return OB_Fail(OB_ERR_LOADER);
  return 0;
}

int OB_ReadCgmPicture(const char* path, OB_Sheet* sheet, const ZXK_PictureSettings* settings,
                      OB_ProgressFn progress, void*, int* nextKind, char* nextName) {
  OB_SetLastError(OB_ERR_NONE);
  if (nextName) nextName[0] = 0;
  // 5 is the value that ends the loop in OB_LoadCgmIntoSheet, so a read that fails early announces
  // no further picture.
  if (nextKind) *nextKind = 5;
  if (!IsSheet(sheet) || !path) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (KeepFileName(sheet, path) != 0) return 1;
  if (ZXK_ReadPicture(sheet, settings, progress, nullptr, nextKind, nextName) != 0)
    return OB_Fail(OB_ERR_LOADER);
  sheet->flags |= OB_SHEET_LOADED;
  OB_Application* app = OB_GetApplication();
  OB_Sheet* defaults = app ? app->defaultSheet : nullptr;
  // The default sheet may itself be the one being loaded; its tables are then not merged into
  // themselves.
  if (defaults && defaults != sheet) {
    OB_ColorTableMerge(OB_SheetColorsToWrite(defaults), sheet->colorTable);
    if (sheet->patternTable)
      OB_PatternTableMerge(OB_SheetPatternsToWrite(defaults), sheet->patternTable);
  }
  // A sheet without groups has no active groups to rebuild (most pictures).
  if (OB_SheetMoreOf(sheet)->groups.head)
    OB_RebuildSheetActiveGroups(nullptr, sheet, settings ? settings->activeGroupFlags : 1);
  // A code left behind by the merges or the group rebuild must not accompany a successful result.
  OB_SetLastError(OB_ERR_NONE);
  return 0;
}

int OB_CloseCgmFile(void) {
  return ZXK_CloseCgm();
}

int OB_TakeCgmHead(int* kind, char* name, int nameSize, char*** symbols, int* count,
                   int* listSeen) {
  return ZXK_TakeOpenHead(kind, name, nameSize, symbols, count, listSeen);
}

int OB_ProfileKindOfDescription(const char* description) {
  // The tests run in order and the first match wins: a text with both MIL-D-28003 and
  // ProfileId:WebCGM gives 2. A null description gives 4, while an empty or unmatched one gives 0.
  if (!description) return 4;
  if (std::strstr(description, "GREXCHANGE") || std::strstr(description, "IGEXCHANGE")) return 1;
  if (std::strstr(description, "MIL-D-28003")) return 2;
  if (std::strstr(description, "ProfileId:WebCGM")) return 3;
  if (std::strstr(description, "Pictora")) return 4;
  return 0;
}

int OB_LoadCgmIntoSheet(const char* path, OB_Sheet* sheet, OB_ProgressFn progress,
                        void* progressArg) {
  OB_SetLastError(OB_ERR_NONE);
  if (!IsSheet(sheet) || !path) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (KeepFileName(sheet, path) != 0) return 1;
  char* description = nullptr;
  int wide = 0;
  if (OB_OpenCgmFile(path, sheet, progress, progressArg, &description, &wide) != 0) return 1;
  ZXK_PictureSettings settings{1.0f, 1.0f, 1.0f, 0, 1, OB_ProfileKindOfDescription(description)};
  int result = 0;
  for (;;) {
    // Set afresh for each picture, so the loop goes on only when the read reports another kind.
    int kind = 5;
    char name[256];
    result = OB_ReadCgmPicture(path, sheet, &settings, progress, progressArg, &kind, name);
    if (result != 0 || kind == 5) break;
  }
  std::free(description);
  return result;
}

int OB_InquireCgmSheetType(const char* path, int* kind, char* name, int nameSize) {
  OB_SetLastError(OB_ERR_NONE);
  if (ZXK_InquireFirstPicture(path, kind, name, nameSize) != 0) return OB_Fail(OB_ERR_LOADER);
  return 0;
}

int OB_ReadCgmSymbolNames(const char* path, char*** names, int* count) {
  OB_SetLastError(OB_ERR_NONE);
  if (names) *names = nullptr;
  if (count) *count = 0;
  if (ZXK_ReadSymbolList(path, names, count) != 0) return OB_Fail(OB_ERR_LOADER);
  return 0;
}

void OB_FreeLoaderSymbolList(void) {
  ZXK_FreeSymbolLibraryList();
}

int OB_GetSheetMetafileColorMap(OB_Sheet* sheet, IMG_ColorMap** map) {
  OB_SetLastError(OB_ERR_NONE);
  if (!map) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *map = nullptr;
  if (OB_RecordKind(sheet) != OB_KIND_SHEET) return 1;
  // A sheet without metafile state is no error: the result is 0 with a null map.
  if (sheet->metafileState) *map = ZXK_MetafileColorMap(sheet->metafileState);
  return 0;
}
