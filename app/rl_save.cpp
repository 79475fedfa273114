#include "app/rl_save.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_dialogs.h"
#include "app/ap_netstore.h"
#include "app/ap_opencgm.h"
#include "app/ap_records.h"
#include "app/ap_save.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "app/rl_files.h"
#include "foundation/ut_error.h"
#include "foundation/ut_file.h"
#include "foundation/ut_pool.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "redline/net_store.h"

namespace {

constexpr int kWarning = 2;

// Why the last redline save failed, for the one line a run's end gives.
std::string g_failure;

std::string Own(char* text) {
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

bool PutFileName(OB_Sheet* sheet, const char* file) {
  OB_SheetProperties p{};
  p.fileName = const_cast<char*>(file);
  return OB_PutSheetProperties(sheet, &p, OB_SP_FILE_NAME) == 0;
}

// A drawing that came from a server has its redline files there: the sheet
// is written to a private temporary file and sent to the server's redline
// folder as the "saveredlining" command sends it. It keeps its numbered
// name; a send that fails keeps the sheet modified, and its file as the
// message names it.
int SendToServer(OB_Sheet* sheet, int questionMode, int keepVdc) {
  const std::string name = sheet->properties.fileName;
  const std::string shown = Own(NET_UrlWithoutCredentials(name.c_str()));
  const NetRequest* document = NET_GetDocumentUrl();
  NetStore* store = AP_GetRemoteStore();
  const std::string server =
      document && document->url ? Own(NET_UrlWithoutCredentials(document->url)) : shown;
  char temp[UT_MAX_PATH];
  if (!store || !document || !UT_MakeTempFileName(temp)) {
    g_failure = shown + " cannot be sent to a redline server";
    AP_ShowMessage(sheet->window, ("The redlines are not saved: " + g_failure + ".").c_str(),
                   "Save Sheet", kWarning);
    return 0;
  }
  const int written = AP_SaveSheet(sheet, temp, nullptr, 0, 0, questionMode, keepVdc);
  PutFileName(sheet, name.c_str());
  if (!written) {
    g_failure = std::string("it could not be written to ") + temp;
    return 0;
  }
  if (!AP_RefuseWhileFetching(nullptr) && NET_RunRedlineUpload(store, nullptr, temp)) {
    if (AP_SheetData* data = AP_GetSheetData(sheet)) data->newRedline = 0;
    AP_UpdateMenus(sheet->window);
    return 1;
  }
  OB_SetSheetModified(sheet, 1);
  g_failure = "the redline server of " + server +
              " did not take it (no redline folder from its /cgi-bin/redldir.pl, or the upload "
              "or its notice failed); it is kept as " +
              temp;
  AP_ShowMessage(
      sheet->window,
      ("The redlines could not be sent to the server.\nThey are kept as  " + std::string(temp))
          .c_str(),
      "Save Sheet", kWarning);
  return 0;
}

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
  g_failure.clear();
  if (AP_IsServerDocumentUrl(sheet->properties.fileName))
    return SendToServer(sheet, questionMode, keepVdc);
  const std::string first = sheet->properties.fileName;
  // Each round either writes the file, fails, or finds its number taken and
  // moves to a higher one; numbers end at 999.
  for (int round = 0; round < 1000; ++round) {
    const std::string file = sheet->properties.fileName;
    const int result = AP_SaveSheetAsNew(sheet, file.c_str(), questionMode, keepVdc);
    if (result == 1) {
      if (AP_SheetData* data = AP_GetSheetData(sheet)) data->newRedline = 0;
      AP_UpdateMenus(sheet->window);
      // Another run took the number meanwhile: the file written is named.
      if (file != first)
        UT_Diagnostic(
            "[AP_SaveRedlineSheet] ***%s exists already; the mark-up is written to %s***\n",
            first.c_str(), file.c_str());
      return 1;
    }
    if (result == 0) {
      g_failure = "it could not be written to " + file;
      return 0;
    }
    if (!TakeNextNumber(sheet)) break;
  }
  char text[2048];
  std::snprintf(text, sizeof text,
                "A file with the maximum allowed redline extension already exists for \n%s.\n"
                "The redlines are not saved.",
                sheet->properties.fileName);
  AP_ShowMessage(sheet->window, text, "Save Sheet", kWarning);
  g_failure = "every redline number beside " + first + " is taken";
  return 0;
}

const char* AP_RedlineSaveFailure(void) {
  return g_failure.empty() ? nullptr : g_failure.c_str();
}
