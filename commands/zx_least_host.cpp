// The least form of a command that carries the host's end-to-end runs until
// its own unit comes: querytargetwindow (the query commands). It does the
// one thing the runs need and no more.
#include "AP/Both/ap_reply.h"
#include "AP/Both/ap_target.h"
#include "commands/zx_commands.h"
#include "model/ob_window.h"

namespace {

OB_Window* Target() {
  OB_Window* window = nullptr;
  AP_GetTargetWindow(&window, nullptr);
  return window;
}

}  // namespace

// querytargetwindow: the name of the target window.
int ZXCMD_QueryTargetWindow(BshContext*, int, char**) {
  OB_Window* window = Target();
  if (window == nullptr || window->properties.name == nullptr) return 0;
  AP_Reply(window, window->properties.name);
  return 1;
}
