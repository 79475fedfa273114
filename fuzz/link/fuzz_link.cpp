// Link texts through the page-address rule and the fragment parser, against
// a window of three pictures with groups: every text resolves or is
// refused, names are held to 255 characters, and the groups found belong
// to the sheet shown.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_link.h"
#include "model/ob_app.h"
#include "model/ob_group.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

// The font list read when the application starts lives until exit.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace {

OB_Window* MakeWindow() {
  if (OB_CreateApplication(15) != 0) return nullptr;
  OB_Window* window = nullptr;
  if (OB_CreateWindow(&window) != 0) return nullptr;
  const char* const sheets[] = {"main", "detail", "x.y"};
  for (const char* name : sheets) {
    OB_SheetProperties props{};
    props.name = const_cast<char*>(name);
    OB_Sheet* sheet = nullptr;
    if (OB_AddSheet(window, nullptr, &props, &sheet) != 0) return nullptr;
    for (const char* g : {"valve", "pump", "a(b)", "c,d"}) {
      OB_GroupProperties gp{};
      gp.name = const_cast<char*>(g);
      OB_Group* group = nullptr;
      OB_AddGroup(sheet, &gp, &group);
    }
  }
  return window;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OB_Window* window = MakeWindow();
  if (!window) __builtin_trap();
  const std::string text(reinterpret_cast<const char*>(data), size);
  AP_IsPageLink(text.c_str());
  AP_IsFrameName(text.c_str());
  OB_Sheet* sheet = nullptr;
  OB_Group** groups = nullptr;
  char frame[AP_LINK_TEXT_MAX + 1];
  int mode = -1;
  if (AP_ResolveLinkTarget(window, text.c_str(), &sheet, &groups, frame, &mode) == 1) {
    if (!sheet || !groups || mode < 0 || mode > 2 || std::strlen(frame) > AP_LINK_TEXT_MAX)
      __builtin_trap();
    for (OB_Group** g = groups; *g; ++g)
      if ((*g)->sheet != sheet) __builtin_trap();
  }
  std::free(groups);
  return 0;
}
