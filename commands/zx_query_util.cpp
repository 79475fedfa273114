/*
 * Finds the window a command acts on and turns named lists into arrays. Both finders ask for the
 * current target and report through the same diagnostic; they differ only in whether the mode must
 * be 2 to 8. ZX_ListOption reads the name and leaves the lookup to ZX_NamedListElements.
 */
#include "commands/zx_query_util.h"

#include <cstdio>

#include "app/ap_target.h"
#include "foundation/ut_error.h"
#include "foundation/ut_namedlist.h"
#include "foundation/ut_option.h"

void ZX_Diagnostic(const char* handler, const char* text) {
  if (!handler) return;
  UT_Diagnostic("[%s] %s", handler, text);
}

OB_Window* ZX_AnyTarget(const char* handler, int* mode) {
  OB_Window* window = nullptr;
  const int m = AP_GetTargetWindow(&window, nullptr);
  if (mode) *mode = m;
  if (!window) ZX_Diagnostic(handler, "***Can't get current target window***\n");
  return window;
}

OB_Window* ZX_GraphicsTarget(const char* handler, int* mode) {
  OB_Window* window = nullptr;
  const int m = AP_GetTargetWindow(&window, nullptr);
  // Set before the test, so the caller learns the mode even when null is returned.
  if (mode) *mode = m;
  if (!window || m < 2 || m > 8) {
    ZX_Diagnostic(handler, "***Can't get current target window***\n");
    return nullptr;
  }
  return window;
}

bool ZX_NamedListElements(const char* name, std::vector<std::string>* elements,
                          std::vector<const char*>* pointers) {
  elements->clear();
  pointers->clear();
  const char** items = nullptr;
  if (!name || !UT_FindNamedList(name) || UT_GetNamedListElements(name, &items) != 0) return false;
  for (int i = 0; items && items[i]; ++i) elements->emplace_back(items[i]);
  UT_FreeNameArray(&items);
  // Pointers are taken only after the last element is added, since a growing vector moves its
  // strings. Changing the elements later makes these pointers invalid.
  for (const std::string& e : *elements) pointers->push_back(e.c_str());
  pointers->push_back(nullptr);
  return !elements->empty();
}

int ZX_ListOption(int* argc, char** argv, std::vector<std::string>* elements,
                  std::vector<const char*>* pointers) {
  if (!UT_HasOption("list", 1, argc, argv)) return 0;
  char name[1024] = "";
  if (UT_GetOption("%s", "list", 1, name, sizeof name, argc, argv) != 1) return -1;
  return ZX_NamedListElements(name, elements, pointers) ? 1 : -1;
}
