// Least form of a command that carries the host's end-to-end runs until
// its own unit comes: openfile (the file-opening commands). It does the one
// thing the runs need and no more.
#include <cstdlib>
#include <cstring>
#include <string>

#include "AP/Both/ap_target.h"
#include "AP/Both/ap_view.h"
#include "commands/zx_commands.h"
#include "loader/zxk_driver.h"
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
  std::string name = path;
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  OB_SheetProperties props{};
  props.name = name.data();
  props.scale = 1.0f;
  props.visibility = 1;
  OB_Sheet* sheet = nullptr;
  if (OB_AddSheet(window, nullptr, &props, &sheet) != 0 || sheet == nullptr) return 0;
  sheet->properties.visibility = 1;
  char* description = nullptr;
  int wide = 0;
  bool ok = ZXK_OpenCgm(path, sheet, nullptr, nullptr, &description, &wide) == 0;
  std::free(description);
  for (int kind = 0, n = 0; ok && kind != 5 && n < 4096; ++n) {
    kind = 5;
    char picture[256] = "";
    ok = ZXK_ReadPicture(sheet, nullptr, nullptr, nullptr, &kind, picture) == 0;
  }
  ZXK_CloseCgm();
  OB_RecomputeSheetExtent(sheet);
  AP_ZoomToFit(window, 0);
  return ok ? 1 : 0;
}
