// The socket link commands: "blockbegin" reads a block of lines from the
// API peer or the console and runs it as a script; "sendtoapi" writes a
// text to the API peer.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ap_api.h"
#include "app/ap_execute.h"
#include "app/ap_state.h"
#include "app/api_toolkit.h"
#include "commands/zx_commands.h"
#include "foundation/ut_error.h"
#include "foundation/ut_option.h"

namespace {

// How long a block may take to arrive in all.
constexpr int kBlockMilliseconds = 30000;

}  // namespace

int ZXCMD_BlockBegin(BshContext* context, int argc, char** argv) {
  const int mode = AP_GetTargetMode();
  int handle = -1;
  if (mode == 1) {
    AP_ApiEndpoint* client = AP_GetApiClient();
    AP_ApiEndpoint* server = AP_GetApiServer();
    if (client != nullptr && client->word == 1) {
      handle = client->clientHandle;
    } else if (server != nullptr && server->word == 1) {
      handle = server->serverHandle;
    } else {
      UT_Diagnostic("[ZXCMD_BlockBegin] Error: No API Server found\n");
      return 0;
    }
    if (!API_IsHandleValid(handle)) {
      UT_Diagnostic("[ZXCMD_BlockBegin] Error: API handle invalid\n");
      return 0;
    }
  } else if (mode == 2) {
    // The console connection, not a descriptor number: without a console
    // there is nothing to read.
    handle = AP_GetConsoleHandle();
    if (!API_IsHandleValid(handle)) return 0;
  } else {
    return 0;
  }
  char language[256] = "basic";
  if (UT_GetOption("%s", "language", 1, language, sizeof language, &argc, argv) != 1)
    std::strcpy(language, "basic");
  char terminator[256];
  if (UT_GetOption("%s", "terminator", 1, terminator, sizeof terminator, &argc, argv) != 1)
    std::strcpy(terminator, mode == 1 ? "blockend;" : "blockend");
  if (terminator[0] == '\0') return 0;

  UT_MessageReader* reader = nullptr;
  if (UT_NewMessageReader(&reader, API_GetSocketFd(handle), terminator) != 0) return 0;
  // The block comes with a time limit and the size cap of every message.
  const int read = UT_ReadMessageWithin(reader, kBlockMilliseconds);
  char* text = nullptr;
  const bool ok = read == UT_READ_COMPLETE && UT_GetMessageText(reader, 1, &text) == 0;
  UT_FreeMessageReader(reader);
  if (!ok) {
    if (read == UT_READ_AGAIN)
      UT_Diagnostic("[ZXCMD_BlockBegin] ***No block end within %d seconds***\n",
                    kBlockMilliseconds / 1000);
    std::free(text);
    return 0;
  }
  if (std::strcmp(language, "basic") == 0) AP_ExecuteCommand(context, text);
  std::free(text);
  return 1;
}

int ZXCMD_SendToApi(BshContext*, int argc, char** argv) {
  char text[1024];
  if (UT_GetOption("%s", "string", 1, text, sizeof text, &argc, argv) != 1) return 0;
  if (!AP_ApiConnected()) return 0;
  return AP_ApiSend(text);
}
