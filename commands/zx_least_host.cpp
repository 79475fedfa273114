// Least form of a command that carries the host's end-to-end runs until
// its own unit comes: openfile (the file-opening commands). It does the one
// thing the runs need and no more.
#include <cstdlib>
#include <cstring>
#include <string>

#include "AP/Both/ap_opencgm.h"
#include "AP/Both/ap_reply.h"
#include "AP/Both/ap_target.h"
#include "AP/Both/ap_view.h"
#include "commands/zx_commands.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// The value after `name` (an exact option word), or null.
const char* Option(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return nullptr;
}

OB_Window* Target() {
  OB_Window* window = nullptr;
  AP_GetTargetWindow(&window, nullptr);
  return window;
}

}  // namespace

// openfile -file PATH [-url URL]: the CGM file replaces the target window's
// drawing, fitted and repainted.
int ZXCMD_OpenFileCommand(BshContext*, int argc, char** argv) {
  const char* path = Option(argc, argv, "-file");
  OB_Window* window = Target();
  if (path == nullptr || window == nullptr) return 0;
  OB_Sheet** sheets = nullptr;
  int count = 0;
  if (OB_ListWindowSheets(window, &sheets, &count) == 0) {
    for (int i = 0; i < count; ++i) OB_DestroySheet(sheets[i]);
    std::free(sheets);
  }
  // One sheet per picture, read with the window's group pick mode so that
  // the groups' pointer-event lists are built.
  int type = 1;
  AP_OpenCgmRequest request{};
  request.window = window;
  request.path = const_cast<char*>(path);
  request.sheetName = "";
  request.sheetType = &type;
  request.redlineOption = 2;
  request.scale = 1.0f;
  const bool ok = AP_OpenCgmSheet(&request) == 1;
  AP_ZoomToFit(window, 0);
  return ok ? 1 : 0;
}
