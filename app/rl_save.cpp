#include "app/rl_save.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_dialogs.h"
#include "app/ap_records.h"
#include "app/ap_save.h"
#include "app/ap_sheet.h"
#include "app/ap_window.h"
#include "app/rl_files.h"
#include "foundation/ut_pool.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"

namespace {

constexpr int kWarning = 2;

// Gives the sheet the next free number beside its drawing: its file name
// and (unique) sheet name follow. false when no number is left.
bool TakeNextNumber(OB_Sheet* sheet) {
  OB_Window* window = sheet->window;
  const std::string file = sheet->properties.fileName ? sheet->properties.fileName : "";
  // The folder's listing gives the number above the highest taken; the
  // window's naming state follows it.
  int count = 0, next = 1;
  char** paths = nullptr;
  if (!AP_ScanRedlineFolder(file.c_str(), &count, &paths, &next)) return false;
  AP_FreeRedlineFileList(paths, count);
  UT_NamingState naming{next, 1, 0, 0};
  if (UT_NamingState* own = AP_GetRedlineNaming(window)) own->nextNumber = next;
  char* newFile = nullptr;
  char* sheetName = nullptr;
  if (!AP_MakeRedlineFileName(&naming, file.c_str(), &newFile, &sheetName)) return false;
  char name[AP_PATH_TEXT];
  std::snprintf(name, sizeof name, "%s", sheetName);
  std::free(sheetName);
  AP_MakeUniqueName(window, name, sizeof name, nullptr);
  OB_SheetProperties p{};
  p.name = name;
  p.fileName = newFile;
  const bool ok = OB_PutSheetProperties(sheet, &p, OB_SP_NAME | OB_SP_FILE_NAME) == 0;
  std::free(newFile);
  return ok;
}

}  // namespace

int AP_SaveRedlineSheet(OB_Sheet* sheet, int questionMode, int keepVdc) {
  if (!sheet || !sheet->properties.fileName || !*sheet->properties.fileName) return 0;
  int modified = 0, objects = 0;
  AP_IsSheetModified(sheet, &modified);
  OB_GetCount(sheet, &objects);
  // A new sheet without mark-up makes no file.
  if (!modified || objects == 0) return 1;
  // Each round either writes the file, fails, or finds its number taken and
  // moves to a higher one; numbers end at 999.
  for (int round = 0; round < 1000; ++round) {
    const std::string file = sheet->properties.fileName;
    const int result = AP_SaveSheetAsNew(sheet, file.c_str(), questionMode, keepVdc);
    if (result == 1) {
      if (AP_SheetData* data = AP_GetSheetData(sheet)) data->newRedline = 0;
      AP_UpdateMenus(sheet->window);
      return 1;
    }
    if (result == 0) return 0;
    if (!TakeNextNumber(sheet)) break;
  }
  char text[2048];
  std::snprintf(text, sizeof text,
                "A file with the maximum allowed redline extension already exists for \n%s.\n"
                "The redlines are not saved.",
                sheet->properties.fileName);
  AP_ShowMessage(sheet->window, text, "Save Sheet", kWarning);
  return 0;
}
