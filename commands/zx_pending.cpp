// The handlers whose commands are still to be built, in their least honest
// form: each says so on standard output in the handlers' diagnostic form and
// fails (0). The comment above each family names the commands that replace
// them.

#include <cstdio>

#include "commands/zx_commands.h"

namespace {

int NotBuilt(const char* handler) {
  std::printf("[%s] ***Command not available yet***\n", handler);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int ZXCMD_NoOp(BshContext*, int, char**) {
  return 1;
}

// Replaced by the selection, mark-up and delete commands.
int ZXCMD_AddCallout(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_AddCallout");
}
int ZXCMD_AddCircle(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_AddCircle");
}
int ZXCMD_AddLine(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_AddLine");
}
int ZXCMD_AddPolyline(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_AddPolyline");
}
int ZXCMD_AddRectangle(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_AddRectangle");
}
int ZXCMD_AddText(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_AddText");
}
int RTCMD_Delete(BshContext*, int, char**) {
  return NotBuilt("RTCMD_Delete");
}
int ZXCMD_SelectProperty(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SelectProperty");
}
int RTCMD_SetObject(BshContext*, int, char**) {
  return NotBuilt("RTCMD_SetObject");
}
int ZXCMD_UnselectProperty(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_UnselectProperty");
}
