// Reply lines, the console program and the API endpoints (see
// wui_console.h).

#include "winui/wui_console.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_api.h"
#include "app/ap_handshake.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/api_toolkit.h"
#include "bsh/bsh.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "platform/win32/user_api.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_process.h"
#include "platform/win32/win_sockets.h"
#include "winui/wui_host.h"
#include "winui/wui_messages.h"

namespace {

using Clock = std::chrono::steady_clock;

// The port of the console's line protocol.
constexpr int kConsolePort = 2741;

// A peer accepted by a listening endpoint that has not passed the
// handshake yet: first its nonce comes, then (after ours went out) its
// proof.
struct PendingPeer {
  int socket;
  AP_ApiEndpoint* server;
  HWND window;
  std::string received;
  Clock::time_point deadline;
  bool nonceTaken = false;
  char nonceC[API_TOKEN_LENGTH + 1] = "";
  char nonceL[API_TOKEN_LENGTH + 1] = "";
};

struct ConsoleState {
  AP_ApiEndpoint* console = nullptr;  // the console connection's endpoint
  char secret[API_TOKEN_LENGTH + 1] = "";
  long pid = -1;
  char apiSecret[API_SECRET_MAX + 1] = "";
  // The loopback socket the console program connects to, on a port the
  // system chose for this run; -1 when none is open.
  int consoleListener = -1;
  std::vector<PendingPeer> pending;
  HWND timerWindow = nullptr;
  // The window each listening connection's notices go to.
  std::vector<std::pair<int, HWND>> listeners;
};

ConsoleState& Console() {
  static ConsoleState state;
  return state;
}

constexpr uintptr_t kHandshakeTimer = 0x5A1C;
// How long the console program may take to start listening.
constexpr int kConsoleStartMs = 15000;

HWND NoticeWindow(OB_Window* w) {
  HWND window = w != nullptr ? WUI_GetWindowHandle(w) : nullptr;
  if (window == nullptr) WUI_GetParentWindow(&window);
  return window;
}

int ConsoleHandle() {
  return AP_GetConsoleHandle();
}

// Reads the user's API secret file into the state: 1, or 0 after a
// diagnostic saying why.
int LoadApiSecret(const char* caller) {
  char path[PATH_MAX];
  const char* why = "no secret file";
  if (API_SecretFilePath(path, sizeof path) &&
      API_ReadSecretFile(path, Console().apiSecret, sizeof Console().apiSecret, &why))
    return 1;
  UT_Diagnostic("[%s] ***No API link: %s (%s)***\n", caller, why,
                API_SecretFilePath(path, sizeof path) ? path : "no home folder");
  return 0;
}

// Sends all of a short line on a socket; 1 done.
int SendLine(int socket, const char* line, int length) {
  int sent = length;
  return API_DefaultWrite(-1, socket, line, &sent) == length;
}

void ClosePending(size_t index) {
  ConsoleState& c = Console();
  winsock::WSAAsyncSelect(c.pending[index].socket, nullptr, 0, 0);
  winsock::closesocket(c.pending[index].socket);
  c.pending.erase(c.pending.begin() + static_cast<long>(index));
}

void StopTimerWhenIdle() {
  ConsoleState& c = Console();
  if (c.pending.empty() && c.timerWindow != nullptr) {
    KillTimer(c.timerWindow, kHandshakeTimer);
    c.timerWindow = nullptr;
  }
}

// Peers that did not send their token in time are closed.
void HandshakeTimer(HWND, UINT, uintptr_t, DWORD) {
  ConsoleState& c = Console();
  const auto now = Clock::now();
  for (size_t i = c.pending.size(); i-- > 0;)
    if (c.pending[i].deadline <= now) ClosePending(i);
  StopTimerWhenIdle();
}

// Closes a link whose peer went away or broke the protocol.
void CloseLink(int handle) {
  if (handle == ConsoleHandle()) {
    ConsoleState& c = Console();
    AP_SetConsoleHandle(-1);
    AP_ApiEndpoint* endpoint = c.console;
    c.console = nullptr;
    AP_FreeApiEndpoint(endpoint);
    if (c.pid > 0) WinReapProcess(c.pid);
    c.pid = -1;
    return;
  }
  if (!AP_CloseApiConnection(handle, 0)) AP_CloseApiConnection(handle, 1);
}

// Reads every complete message waiting on a linked connection and runs it
// at once, before the next one is read, so that a command that reads the
// connection itself ("blockbegin") finds the lines after it. While another
// command runs they only queue (AP_InputPending then answers 1).
void ReadMessages(int handle, int targetMode) {
  auto* reader = static_cast<UT_MessageReader*>(API_GetUdata(handle));
  if (reader == nullptr) return;
  for (;;) {
    const int result = UT_ReadMessage(reader, 1);
    if (result == UT_READ_AGAIN) return;
    if (result != UT_READ_COMPLETE) {
      if (result == UT_READ_TOO_LONG)
        std::fputs("[WUI_OnApiSocket] ***Message over the size limit: link closed***\n", stderr);
      CloseLink(handle);
      return;
    }
    char* text = nullptr;
    if (UT_GetMessageText(reader, 1, &text) != 0) {
      CloseLink(handle);
      return;
    }
    std::string command = text;
    std::free(text);
    const size_t first = command.find_first_not_of(" \t\r\n");
    const size_t last = command.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) continue;
    command = command.substr(first, last - first + 1);
    AP_QueueCommand(command.c_str(), targetMode, handle);
    if (BSH_GetRunDepth() == 0) AP_RunQueuedCommands();
    // The command may have closed this link (or every link).
    if (!API_IsHandleValid(handle) || API_GetUdata(handle) != reader) return;
  }
}

// A peer of a listening endpoint sent bytes of its nonce or its proof.
void ContinueHandshake(size_t index) {
  ConsoleState& c = Console();
  PendingPeer& peer = c.pending[index];
  char bytes[API_TOKEN_LINE];
  const int want = API_TOKEN_LINE - static_cast<int>(peer.received.size());
  const int n = winsock::recv(peer.socket, bytes, want, MSG_DONTWAIT);
  if (n < 0 && winsock::WSAGetLastError() == WSAEWOULDBLOCK) return;
  if (n <= 0) {
    ClosePending(index);
    return;
  }
  peer.received.append(bytes, static_cast<size_t>(n));
  const size_t end = peer.received.find('\n');
  if (end != std::string::npos && end + 1 != API_TOKEN_LINE) {
    ClosePending(index);
    return;
  }
  if (peer.received.size() < API_TOKEN_LINE) return;
  if (!peer.nonceTaken) {
    // The peer's nonce: ours goes back, and its proof over both is next.
    if (!API_IsHandshakeLine(peer.received.data(), peer.received.size()) ||
        !API_MakeSecret(peer.nonceL)) {
      ClosePending(index);
      return;
    }
    std::memcpy(peer.nonceC, peer.received.data(), API_TOKEN_LENGTH);
    peer.nonceC[API_TOKEN_LENGTH] = '\0';
    peer.received.clear();
    peer.nonceTaken = true;
    char line[API_TOKEN_LINE];
    std::memcpy(line, peer.nonceL, API_TOKEN_LENGTH);
    line[API_TOKEN_LENGTH] = '\n';
    if (!SendLine(peer.socket, line, API_TOKEN_LINE)) ClosePending(index);
    return;
  }
  if (!API_CheckProof(c.apiSecret, 'A', peer.nonceC, peer.nonceL, peer.received.data(),
                      peer.received.size())) {
    std::fputs("[WUI_OnApiSocket] ***A peer failed the handshake: closed***\n", stderr);
    ClosePending(index);
    return;
  }
  char token[API_TOKEN_LENGTH + 2];
  API_HandshakeProof(c.apiSecret, 'B', peer.nonceC, peer.nonceL, token);
  token[API_TOKEN_LENGTH] = '\n';
  AP_ApiEndpoint* server = peer.server;
  const int socket = peer.socket;
  c.pending.erase(c.pending.begin() + static_cast<long>(index));
  // The endpoint's one peer: the listening socket and any other waiting
  // peer are closed before the peer hears it is in.
  API_Connection* entry = API_GetConnection(server->serverHandle);
  UT_MessageReader* reader = nullptr;
  if (entry == nullptr || UT_NewMessageReader(&reader, socket, ";") != 0) {
    winsock::closesocket(socket);
    return;
  }
  winsock::WSAAsyncSelect(entry->socket, nullptr, 0, 0);
  winsock::closesocket(entry->socket);
  entry->socket = socket;
  server->socket = static_cast<short>(socket);
  API_SetUdata(server->serverHandle, reader);
  for (size_t i = c.pending.size(); i-- > 0;)
    if (c.pending[i].server == server) ClosePending(i);
  StopTimerWhenIdle();
  if (!SendLine(socket, token, API_TOKEN_LINE)) {
    CloseLink(server->serverHandle);
    return;
  }
  server->word = 1;
}

void Accept(AP_ApiEndpoint* server, HWND window) {
  ConsoleState& c = Console();
  for (;;) {
    const int socket = winsock::accept(server->socket, nullptr, nullptr);
    if (socket < 0) break;
    winsock::WSAAsyncSelect(socket, window, WUI_MSG_API_SOCKET, FD_READ | FD_CLOSE);
    c.pending.push_back({socket, server, window, std::string(),
                         Clock::now() + std::chrono::milliseconds(API_HANDSHAKE_MS)});
  }
  if (!c.pending.empty() && c.timerWindow == nullptr && window != nullptr) {
    if (SetTimer(window, kHandshakeTimer, 250, HandshakeTimer) != 0) c.timerWindow = window;
  }
}

// Makes a connected socket the link of a connection entry: the endpoint,
// a message reader with the terminator, socket notices to the window and
// the endpoint list. On a failing reader the endpoint comes back unlisted.
AP_ApiEndpoint* LinkEndpoint(AP_ApiEndpoint* endpoint, int handle, int socket,
                             const char* terminator, OB_Window* w) {
  endpoint->socket = static_cast<short>(socket);
  endpoint->clientHandle = handle;
  endpoint->word = 1;
  UT_MessageReader* reader = nullptr;
  if (UT_NewMessageReader(&reader, socket, terminator) != 0) return endpoint;
  API_SetUdata(handle, reader);
  API_AsyncSelect(socket, NoticeWindow(w), WUI_MSG_API_SOCKET, FD_READ | FD_CLOSE);
  AP_ListApiEndpoint(endpoint, 0);
  return endpoint;
}

void CloseConsoleListener() {
  ConsoleState& c = Console();
  if (c.consoleListener >= 0) winsock::closesocket(c.consoleListener);
  c.consoleListener = -1;
}

// A loopback socket listening on a port the system picks; -1 on failure.
int ListenOnAnyLoopbackPort(int* port) {
  const int socket = winsock::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (winsock::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      winsock::listen(socket, 4) != 0 ||
      getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    winsock::closesocket(socket);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return socket;
}

}  // namespace

int WUI_WriteConsoleLine(const char* text) {
  std::string line = text != nullptr ? text : "";
  if (line.find('\n') == std::string::npos) line += '\n';
  int result = 0;
  const int console = ConsoleHandle();
  // Each reply reaches the one who asked, once: termlet gets the replies of
  // the console's own commands, each as it came, framed as one line of its
  // own; the page gets those of its commands through the window (the host
  // prints them on the same standard output).
  bool toConsole = false;
  if (console != -1) {
    toConsole = AP_WriteConsoleReply(text) != 0;
    result = 1;
  }
  OB_Window* target = nullptr;
  AP_GetTargetWindow(&target, nullptr);
  HWND frame = WUI_GetWindowHandle(target);
  const int host = AP_GetHostType();
  if (!toConsole && frame != nullptr && (host == 0 || host == 3 || host == 4))
    SendMessageA(frame, WUI_MSG_REPLY_LINE, 0, reinterpret_cast<LPARAM>(line.c_str()));
  return result;
}

int WUI_ReadConsoleLine(void) {
  const int console = ConsoleHandle();
  if (console == -1) return 0;
  return UT_MessageReaderReadable(static_cast<UT_MessageReader*>(API_GetUdata(console)));
}

int WUI_GetInstallFolder(char* out, unsigned long capacity) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&WUI_GetInstallFolder), &info) == 0 ||
      info.dli_fname == nullptr)
    return 0;
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved) == nullptr) return 0;
  char* slash = std::strrchr(resolved, '/');
  if (slash == nullptr || resolved[0] != '/') return 0;
  *slash = '\0';
  const int n = std::snprintf(out, capacity, "%s", resolved[0] ? resolved : "/");
  return n > 0 && static_cast<unsigned long>(n) < capacity;
}

int WUI_StartConsole(OB_Window* w) {
  if (w == nullptr) return 1;
  AP_SetTargetMode(2);
  ConsoleState& c = Console();
  // The program comes from the install folder by its absolute path, never
  // from the current folder or a search path.
  char folder[PATH_MAX] = "";
  std::string path = "termlet";
  bool ok = WUI_GetInstallFolder(folder, sizeof folder);
  if (ok) path = std::string(folder) + "/termlet";
  struct stat st {};
  ok = ok && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
  int error = ok ? 0 : 2;
  if (ok && !API_MakeSecret(c.secret)) ok = false, error = 5;
  // The program connects to us, on a loopback port chosen for this run:
  // no other program can hold it before us, and consoles never collide.
  int port = 0;
  CloseConsoleListener();
  if (ok && (c.consoleListener = ListenOnAnyLoopbackPort(&port)) < 0)
    ok = false, error = static_cast<int>(GetLastError());
  if (ok) {
    // The secret and the port reach the program in its environment only.
    setenv(API_CONSOLE_SECRET_VARIABLE, c.secret, 1);
    setenv(API_CONSOLE_PORT_VARIABLE, std::to_string(port).c_str(), 1);
    const char* argv[] = {path.c_str(), nullptr};
    c.pid = WinSpawnProcess(path.c_str(), argv);
    unsetenv(API_CONSOLE_SECRET_VARIABLE);
    unsetenv(API_CONSOLE_PORT_VARIABLE);
    if (c.pid < 0) ok = false, error = static_cast<int>(GetLastError());
  }
  if (!ok) {
    CloseConsoleListener();
    char message[PATH_MAX + 128];
    std::snprintf(message, sizeof message,
                  "Unable to start command line process\nError Number = %d\nPath is %s", error,
                  path.c_str());
    WSYS_MessageBox(w, message, "Connecting Stdin", 0);
    return 0;
  }
  PostMessageA(NoticeWindow(w), WUI_MSG_CONSOLE_STARTED, 0, 0);
  return 1;
}

int WUI_ConnectConsole(OB_Window* w) {
  ConsoleState& c = Console();
  if (ConsoleHandle() != -1) return 1;
  if (c.secret[0] == '\0' || c.consoleListener < 0) return 0;
  // The first peer that passes the handshake is the console program; any
  // other is closed. The program may still be starting.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kConsoleStartMs);
  int socket = -1;
  while (socket < 0 && Clock::now() < deadline) {
    pollfd p{c.consoleListener, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (poll(&p, 1, static_cast<int>(left > 0 ? left : 0)) <= 0) continue;
    const int peer = winsock::accept(c.consoleListener, nullptr, nullptr);
    if (peer < 0) continue;
    if (API_HandshakeListening(peer, c.secret)) {
      socket = peer;
    } else {
      std::fputs("[WUI_ConnectConsole] ***A peer failed the handshake: closed***\n", stderr);
      winsock::closesocket(peer);
    }
  }
  CloseConsoleListener();
  const int handle = socket >= 0 ? API_AllocConnection() : -1;
  AP_ApiEndpoint* endpoint = handle >= 0 ? API_NewEndpoint() : nullptr;
  if (endpoint == nullptr) {
    if (handle >= 0) API_Deallocate(handle);
    if (socket >= 0) winsock::closesocket(socket);
    std::fputs("[WUI_ConnectConsole] ***Can't connect to the console***\n", stderr);
    return 0;
  }
  API_SetReadFunc(handle, API_DefaultRead);
  API_SetWriteFunc(handle, API_DefaultWrite);
  API_GetConnection(handle)->socket = socket;
  LinkEndpoint(endpoint, handle, socket, "\n", w);
  c.console = endpoint;
  AP_SetConsoleHandle(handle);
  return 1;
}

int WUI_StopConsole(void) {
  CloseConsoleListener();
  const int console = ConsoleHandle();
  if (console == -1) return 1;
  // The one line that is not a reply: termlet ends on it.
  int length = 5;
  API_Write(console, "exit\n", &length);
  CloseLink(console);
  return 1;
}

AP_ApiEndpoint* WUI_ApiConnect(const char* host, int port, OB_Window* w) {
  ConsoleState& c = Console();
  if (!LoadApiSecret("WUI_ApiConnect")) return nullptr;
  AP_ApiEndpoint* endpoint = API_NewEndpoint();
  if (endpoint == nullptr) return nullptr;
  const int handle = API_AllocConnection();
  if (handle < 0) return endpoint;
  API_SetReadFunc(handle, API_DefaultRead);
  API_SetWriteFunc(handle, API_DefaultWrite);
  API_SetHostName(handle, host != nullptr ? host : "127.0.0.1", nullptr);
  API_SetPort(handle, port, nullptr);
  if (!API_ConnectToServer(handle)) {
    // A host name that does not resolve leaves the entry allocated: it
    // goes back, or every failed attempt would use up one more.
    if (API_IsHandleValid(handle)) API_Deallocate(handle);
    std::free(endpoint);
    return nullptr;
  }
  const int socket = API_GetSocketFd(handle);
  // Links stay on this machine, where they listen on the loopback address.
  API_Connection* entry = API_GetConnection(handle);
  if (entry == nullptr || (ntohl(entry->address.sin_addr.s_addr) >> 24) != 127) {
    std::fputs("[WUI_ApiConnect] ***API links connect to this machine (127.0.0.1) only***\n",
               stderr);
    API_Deallocate(handle);
    std::free(endpoint);
    return nullptr;
  }
  if (!API_HandshakeConnecting(socket, c.apiSecret)) {
    std::fputs("[WUI_ApiConnect] ***The peer did not answer the handshake: closed***\n", stderr);
    API_Deallocate(handle);
    std::free(endpoint);
    return nullptr;
  }
  // The console's port carries lines; every other port ";"-ended messages.
  return LinkEndpoint(endpoint, handle, socket, port == kConsolePort ? "\n" : ";", w);
}

AP_ApiEndpoint* WUI_ApiListen(const char*, int port, OB_Window* w) {
  if (!LoadApiSecret("WUI_ApiListen")) return nullptr;
  AP_ApiEndpoint* endpoint = API_NewEndpoint();
  if (endpoint == nullptr) return nullptr;
  const int handle = API_AllocConnection();
  if (handle < 0) return endpoint;
  API_SetReadFunc(handle, API_DefaultRead);
  API_SetWriteFunc(handle, API_DefaultWrite);
  API_SetHostName(handle, "127.0.0.1", nullptr);
  if (port == 0) {
    API_UseAnyPort(handle);
  } else {
    API_SetPort(handle, port, nullptr);
  }
  HWND window = NoticeWindow(w);
  const int socket = API_AllocMasterConnection(handle) ? API_GetSocketFd(handle) : -1;
  if (socket < 0 || !API_AsyncSelect(socket, window, WUI_MSG_API_SOCKET, FD_ACCEPT)) {
    UT_Diagnostic("[WUI_ApiListen] ***Can't listen on 127.0.0.1 port %d***\n", port);
    API_Deallocate(handle);
    std::free(endpoint);
    return nullptr;
  }
  UT_Diagnostic("[WUI_ApiListen] ***Listening on 127.0.0.1 port %d***\n", API_GetPort(handle));
  endpoint->socket = static_cast<short>(socket);
  endpoint->serverHandle = handle;
  auto& listeners = Console().listeners;
  for (auto it = listeners.begin(); it != listeners.end();)
    it = it->first == handle ? listeners.erase(it) : it + 1;
  listeners.emplace_back(handle, window);
  AP_ListApiEndpoint(endpoint, 0);
  return endpoint;
}

void WUI_UnmarkApiEndpoints(void) {
  AP_MarkApiEndpoints(0);
}

void WUI_MarkApiEndpoints(void) {
  AP_MarkApiEndpoints(1);
}

void WUI_OnApiSocket(uintptr_t socketWord, intptr_t selectReply) {
  const int socket = static_cast<int>(socketWord);
  const long event = WSAGETSELECTEVENT(selectReply);
  ConsoleState& c = Console();
  for (size_t i = 0; i < c.pending.size(); ++i) {
    if (c.pending[i].socket != socket) continue;
    if (event == FD_CLOSE) {
      ClosePending(i);
    } else {
      ContinueHandshake(i);
    }
    StopTimerWhenIdle();
    return;
  }
  for (int handle = 0; handle < API_MAX_CONNECTIONS; ++handle) {
    API_Connection* entry = API_GetConnection(handle);
    if (entry == nullptr || entry->socket != socket) continue;
    AP_ApiEndpoint* endpoint = AP_FindApiEndpoint(handle);
    const bool console = handle == ConsoleHandle();
    if (endpoint == nullptr && !console) return;
    if (event == FD_ACCEPT) {
      if (endpoint != nullptr && endpoint->word != 1) {
        HWND window = nullptr;
        for (const auto& listener : c.listeners)
          if (listener.first == handle) window = listener.second;
        Accept(endpoint, window);
      }
      return;
    }
    if (endpoint != nullptr && endpoint->word != 1) return;
    ReadMessages(handle, console ? 2 : 1);
    if (event == FD_CLOSE && API_IsHandleValid(handle) && API_GetSocketFd(handle) == socket)
      CloseLink(handle);
    return;
  }
}
