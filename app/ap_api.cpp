// The application's socket links and command queue (see ap_api.h).

#include "app/ap_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_event.h"
#include "app/ap_execute.h"
#include "app/ap_handshake.h"
#include "app/ap_state.h"
#include "app/api_toolkit.h"
#include "bsh/bsh.h"
#include "foundation/ut_option.h"
#include "foundation/wsys.h"
#include "platform/win32/win_sockets.h"

namespace {

// The lists only refer to endpoints and do not own them, so an endpoint must pass through Unlist
// before its memory is freed.
struct ListedEndpoint {
  AP_ApiEndpoint* endpoint;
  int flag;  // 1 when marked
};

struct ApiState {
  std::vector<ListedEndpoint> lists[2];
  // Requests whose connection closed before they ran.
  std::vector<int> closedHandles;
  // Set while AP_RunQueuedCommands empties the queue; a nested call sees it and returns at once.
  bool running = false;
  int consoleHandle = -1;
  // Only compared for equality before and after a command, to tell whether that command replied at
  // all.
  unsigned long consoleReplies = 0;  // replies sent to the console so far
  int consoleCommands = 0;           // commands of the console running
};

ApiState& State() {
  static ApiState state;
  return state;
}

// Erases the endpoint from both lists, including repeated entries; erase hands back the next
// position, so the iterator advances only when nothing was removed.
void Unlist(AP_ApiEndpoint* endpoint) {
  for (auto& list : State().lists) {
    for (auto it = list.begin(); it != list.end();) {
      it = it->endpoint == endpoint ? list.erase(it) : it + 1;
    }
  }
}

// Negative and no longer valid handles are ignored. The reader is freed and its pointer cleared,
// and the socket's notices are switched off, while the entry still exists, because API_Deallocate
// ends the access to both.
void CloseHandle(int handle) {
  if (handle < 0 || !API_IsHandleValid(handle)) return;
  auto* reader = static_cast<UT_MessageReader*>(API_GetUdata(handle));
  UT_FreeMessageReader(reader);
  API_SetUdata(handle, nullptr);
  const int socket = API_GetSocketFd(handle);
  if (socket >= 0) winsock::WSAAsyncSelect(socket, nullptr, 0, 0);
  API_Deallocate(handle);
}

// The handle replies and requests of the API go to: the server's peer, else
// the client connection.
int ApiHandle(bool* any) {
  *any = false;
  // The server is looked at first, so it wins when both endpoints have word 1. The handle returned
  // can still be -1 with `any` true, which is why callers get the two facts separately.
  for (AP_ApiEndpoint* e : {AP_GetApiServer(), AP_GetApiClient()}) {
    if (e == nullptr || e->word != 1) continue;
    *any = true;
    return e->serverHandle >= 0 ? e->serverHandle : e->clientHandle;
  }
  return -1;
}

// "-name [port]" of a word list: 1 with the port when given (else the
// default), 0 when the option is absent.
int LinkPort(const char* name, int n, int fallback, int* port, int* argc, char** argv) {
  *port = fallback;
  // An option with a value replaces the default only when UT_GetOption returns 1; any other
  // non-zero result still counts as the option being present, with the default port kept.
  if (UT_HasOptionValue(name, n, argc, argv)) {
    int value = fallback;
    const int got = UT_GetOption("%d", name, n, &value, 0, argc, argv);
    if (got == 1) *port = value;
    return got != 0;
  }
  return UT_TakeFlag(name, n, argc, argv) != 0;
}

}  // namespace

AP_ApiEndpoint* API_NewEndpoint(void) {
  // The zeroed `word` keeps a new endpoint out of ApiHandle until it is set to 1. The handles need
  // an explicit -1, because 0 would pass the `>= 0` tests as a real connection.
  auto* e = static_cast<AP_ApiEndpoint*>(std::calloc(1, sizeof(AP_ApiEndpoint)));
  if (e == nullptr) return nullptr;
  e->socket = -1;
  e->serverHandle = -1;
  e->clientHandle = -1;
  return e;
}

int API_AsyncSelect(int socket, void* nativeWindow, unsigned message, long events) {
  // WSAAsyncSelect reports success as 0, which is turned into 1 here.
  return winsock::WSAAsyncSelect(socket, static_cast<HWND>(nativeWindow), message, events) == 0;
}

void AP_FreeApiEndpoint(AP_ApiEndpoint* endpoint) {
  if (endpoint == nullptr) return;
  // Taken off the lists first, so that no lookup can reach the endpoint while its connections are
  // being closed.
  Unlist(endpoint);
  CloseHandle(endpoint->serverHandle);
  // When both fields hold the same handle it is closed once only.
  if (endpoint->clientHandle != endpoint->serverHandle) CloseHandle(endpoint->clientHandle);
  // Requests of the closed connection are not answered any more (its handle
  // may be reused meanwhile).
  if (AP_GetQueuedCommandCount() > 0) {
    // An unused handle is recorded as -1, which can match only a request that has no connection to
    // answer anyway.
    State().closedHandles.push_back(endpoint->serverHandle);
    State().closedHandles.push_back(endpoint->clientHandle);
  }
  std::free(endpoint);
}

void AP_ListApiEndpoint(AP_ApiEndpoint* endpoint, int list) {
  // Adding does not check for duplicates: an endpoint listed twice has two entries, and Unlist
  // removes both.
  if (endpoint == nullptr || list < 0 || list > 1) return;
  State().lists[list].push_back({endpoint, 1});
}

void AP_MarkApiEndpoints(int flag) {
  for (auto& list : State().lists)
    for (ListedEndpoint& node : list) node.flag = flag;
}

AP_ApiEndpoint* AP_FindApiEndpoint(int handle) {
  // Unused handles are stored as -1, so a negative search value would otherwise match an endpoint
  // that merely lacks one side.
  if (handle < 0) return nullptr;
  for (auto& list : State().lists)
    for (ListedEndpoint& node : list)
      if (node.endpoint->clientHandle == handle || node.endpoint->serverHandle == handle)
        return node.endpoint;
  return nullptr;
}

int AP_ConnectApiClient(const char* host, int port, OB_Window* window) {
  // A port of zero or less falls back to the default here, whereas AP_ListenApiServer passes its
  // port on unchanged so that 0 can ask for a free one.
  AP_ApiEndpoint* endpoint = WSYS_ApiConnect(host, port > 0 ? port : API_DEFAULT_PORT, window);
  if (endpoint == nullptr) return 0;
  AP_SetApiClient(endpoint);
  if (window != nullptr) AP_SetTargetSlot(1, window);
  // The endpoint stays registered as the client even when it has no handle, and the result is then
  // 0.
  return endpoint->clientHandle >= 0 ? 1 : 0;
}

int AP_ListenApiServer(int port, OB_Window* window) {
  AP_ApiEndpoint* endpoint = WSYS_ApiListen(nullptr, port, window);
  if (endpoint == nullptr) return 0;
  AP_SetApiServer(endpoint);
  if (window != nullptr) AP_SetTargetSlot(1, window);
  return 1;
}

int AP_StartApiClient(int argc, char** argv, OB_Window* window) {
  char host[256] = "";
  if (UT_GetOption("%s", "host", 1, host, sizeof host, &argc, argv) != 1) host[0] = '\0';
  int port = API_DEFAULT_PORT;
  LinkPort("client", 1, API_DEFAULT_PORT, &port, &argc, argv);
  // An empty host buffer means that no -host was given and is passed on as null.
  return AP_ConnectApiClient(host[0] ? host : nullptr, port, window);
}

int AP_StartApiServer(int argc, char** argv, OB_Window* window) {
  int port = API_DEFAULT_PORT;
  LinkPort("server", 2, API_DEFAULT_PORT, &port, &argc, argv);
  return AP_ListenApiServer(port, window);
}

int AP_LinkConsole(OB_Window* window) {
  const int started = WSYS_StartConsole(window);
  // Only a result of exactly 1 marks the console as linked and makes the window the target of slot
  // 2.
  if (started == 1) {
    AP_SetConsoleLinked(1);
    if (window != nullptr) AP_SetTargetSlot(2, window);
  }
  return started;
}

int AP_StartLinks(int argc, char** argv, OB_Window* window) {
  char host[256] = "";
  if (UT_GetOption("%s", "host", 1, host, sizeof host, &argc, argv) != 1) host[0] = '\0';
  const int console = UT_TakeFlag("stdin", 2, &argc, argv);
  int clientPort = API_DEFAULT_PORT, serverPort = API_DEFAULT_PORT;
  const int client = LinkPort("client", 1, API_DEFAULT_PORT, &clientPort, &argc, argv);
  const int server = LinkPort("server", 2, API_DEFAULT_PORT, &serverPort, &argc, argv);
  // All options are read before the first link is started. The links' own results are dropped: the
  // return value tells what was asked for, not what succeeded.
  if (console) AP_LinkConsole(window);
  if (client) AP_ConnectApiClient(host[0] ? host : nullptr, clientPort, window);
  if (server) AP_ListenApiServer(serverPort, window);
  return console || client || server;
}

int AP_GetConsoleHandle(void) {
  return State().consoleHandle;
}

void AP_SetConsoleHandle(int handle) {
  State().consoleHandle = handle;
}

int AP_WriteConsoleReply(const char* text) {
  ApiState& s = State();
  if (s.consoleHandle == -1 || s.consoleCommands == 0) return 0;
  // Counted before framing, so the command counts as having replied even if no framed text could
  // be made.
  ++s.consoleReplies;
  char* framed = API_FrameConsoleReply(text);
  if (framed != nullptr) {
    int length = static_cast<int>(std::strlen(framed));
    API_Write(s.consoleHandle, framed, &length);
    // The framed text belongs to this function once returned, and is released after the write.
    std::free(framed);
  }
  return 1;
}

int AP_ApiConnected(void) {
  bool any = false;
  // Looks only for an endpoint with word 1; whether its handle is still valid is tested by
  // AP_ApiSend.
  ApiHandle(&any);
  return any ? 1 : 0;
}

int AP_ApiSend(const char* text) {
  if (text == nullptr) return 0;
  // Empty text succeeds before the connection is looked at, so it returns 1 even without a peer.
  if (!*text) return 1;
  bool any = false;
  const int handle = ApiHandle(&any);
  if (!any) {
    std::fputs("[AP_ApiSend] ***No connection to send message to.***\n", stderr);
    return 0;
  }
  if (!API_IsHandleValid(handle)) {
    std::fputs("[AP_ApiSend] ***connection is not valid***\n", stderr);
    return 0;
  }
  int length = static_cast<int>(std::strlen(text));
  if (!API_Write(handle, text, &length)) {
    std::fputs("[AP_ApiSend] ***api write error***\n", stderr);
    return 0;
  }
  return 1;
}

int AP_InputPending(void) {
  if (AP_GetTargetMode() != 4) return 0;
  // The sources are asked in order: queued commands, then the API connection, then the console. An
  // invalid connection is reported but does not stop the console from being asked.
  if (AP_GetQueuedCommandCount() > 0) return 1;
  bool any = false;
  const int handle = ApiHandle(&any);
  if (any) {
    if (!API_IsHandleValid(handle)) {
      std::fputs("[AP_ApiSend] ***connection is not valid***\n", stderr);
    } else if (API_PollRequest(handle, 0) || EVT_GetInterruptRequest()) {
      return 1;
    }
  }
  if (AP_IsConsoleLinked()) return WSYS_ReadConsoleLine();
  return 0;
}

int AP_QueueCommand(const char* text, int targetMode, int handle) {
  if (text == nullptr) return 0;
  auto* request = static_cast<AP_CommandRequest*>(std::calloc(1, sizeof(AP_CommandRequest)));
  char* copy = strdup(text);
  if (request == nullptr || copy == nullptr) {
    std::free(request);
    std::free(copy);
    return 0;
  }
  // From here the queue holds both the request and its text; AP_RunQueuedCommands frees them after
  // the command has run.
  request->text = copy;
  request->connection = handle;
  request->targetMode = targetMode;
  AP_QueueCommandRequest(request);
  return 1;
}

void AP_RunQueuedCommands(void) {
  ApiState& s = State();
  // A request that waits for input dispatches messages, and a notice may
  // queue more: the outer run takes them in order.
  if (s.running) return;
  s.running = true;
  // Each request switches to its own target mode, so the caller's mode is kept and put back after
  // the last one.
  const int mode = AP_GetTargetMode();
  EVT_SetInterruptible(0);
  EVT_SetInterruptRequest(0);
  while (AP_CommandRequest* request = AP_TakeCommandRequest()) {
    AP_SetTargetMode(request->targetMode);
    // Peers of the API run the restricted set; the console is the user's.
    const int trust = request->targetMode == 1 ? BSH_TRUST_RESTRICTED : BSH_TRUST_FULL;
    // If the counter is 7 before the command and still 7 after it, nothing was replied and an
    // empty reply is sent; at 8 or more nothing is added.
    const unsigned long replies = s.consoleReplies;
    const bool console = request->targetMode == 2;
    // Must be raised around the command and lowered only after the empty reply, because
    // AP_WriteConsoleReply refuses to write while the count is 0.
    s.consoleCommands += console;
    const int result = AP_ExecuteCommandWithTrust(AP_GetCommandContext(), trust, request->text);
    if (console && s.consoleReplies == replies) AP_WriteConsoleReply("");
    s.consoleCommands -= console;
    bool closed = false;
    // A valid handle is not proof enough, since its number may already belong to a newer
    // connection; the recorded closed handles decide.
    for (int h : s.closedHandles) closed = closed || h == request->connection;
    if (request->targetMode == 1 && !closed && API_IsHandleValid(request->connection)) {
      int length = 3;
      API_Write(request->connection, result == 1 ? "!0!" : "!1!", &length);
    }
    std::free(request->text);
    std::free(request);
  }
  // Cleared only when the queue is empty, as a later request in the same run may still name one of
  // these handles.
  s.closedHandles.clear();
  AP_SetTargetMode(mode);
  s.running = false;
}

int AP_CloseApiConnection(int handle, int list) {
  if (handle < 0 || list < 0 || list > 1) return 0;
  for (ListedEndpoint& node : State().lists[list]) {
    AP_ApiEndpoint* e = node.endpoint;
    if (e->clientHandle != handle && e->serverHandle != handle) continue;
    if (AP_GetApiServer() == e) {
      AP_SetApiServer(nullptr);
    } else if (AP_GetApiClient() == e) {
      AP_SetApiClient(nullptr);
    } else {
      AP_FreeApiEndpoint(e);
    }
    // The loop must end here: freeing an endpoint erases it from the very list being walked, which
    // invalidates the iteration.
    return 1;
  }
  return 0;
}
