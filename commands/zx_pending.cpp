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

// Replaced by video playback and group animation.
int ZXCMD_Animate(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_Animate");
}
int ZXCMD_DisplayVideo(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_DisplayVideo");
}

// Replaced by the buffer, list, tip, timer, link and exit commands.
int ZXCMD_About(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_About");
}
int ZXCMD_AppendBuffer(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_AppendBuffer");
}
int ZXCMD_BlockBegin(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_BlockBegin");
}
int ZXCMD_ChangeList(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_ChangeList");
}
int ZXCMD_ClearBuffer(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_ClearBuffer");
}
int ZXCMD_DefineList(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_DefineList");
}
int ZXCMD_DeleteList(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_DeleteList");
}
int ZXCMD_SaveCursorPosition(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SaveCursorPosition");
}
int ZXCMD_SendToApi(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SendToApi");
}
int ZXCMD_SetSeparator(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SetSeparator");
}
int ZXCMD_SysClipboard(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SysClipboard");
}
int ZXCMD_Timer(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_Timer");
}
