#include "AP/Both/ap_window_pending.h"

#include <cstdlib>
#include <cstring>

#include "AP/Both/ap_state.h"
#include "AP/Both/ap_window.h"
#include "foundation/wsys.h"
#include "model/ob_object.h"

void API_DisconnectAll(void) {}

MenuBar* PLG_LoadMenuBar(const char*, int) {
  return nullptr;
}

void AP_FreeMenuBar(MenuBar*) {}

void AP_UpdateCanvasCorners(OB_Window*) {}

int AP_RedrawWindow(OB_Window*) {
  return 0;
}

struct EVT_Window {
  void* nativeWindow;
};

int EVT_CreateWindow(void* nativeWindow, EVT_Window** out) {
  if (out == nullptr) return 1;
  *out = static_cast<EVT_Window*>(std::calloc(1, sizeof(EVT_Window)));
  if (*out == nullptr) return 1;
  (*out)->nativeWindow = nativeWindow;
  return 0;
}

void EVT_DestroyWindow(EVT_Window* window) {
  std::free(window);
}

int EVT_AddHandler(EVT_Window*, unsigned, EVT_Handler, void*) {
  return 0;
}
