// The application's socket links: the API client and server endpoints and
// the console, the queue of command requests that arrive on them, replies
// sent to the API peer and the probe for waiting input.
//
// Requests from an API peer (target mode 1) run under the command table's
// restricted set and are answered with "!0!" (done) or "!1!" (failed);
// console lines (target mode 2) are the user's own command line and run
// with full trust.
#pragma once

struct OB_Window;

// One API endpoint of the application (calloc, freed with
// AP_FreeApiEndpoint).
struct AP_ApiEndpoint {
  short socket;      // -1: none
  int serverHandle;  // connection of a server endpoint, else -1
  int clientHandle;  // connection of a client endpoint, else -1
  int word;
};

// A new endpoint with socket and handles -1, or null.
AP_ApiEndpoint* API_NewEndpoint(void);
// Asks for socket notices (message, events) to the window's native window;
// 1 done.
int API_AsyncSelect(int socket, void* nativeWindow, unsigned message, long events);

// Closes the endpoint's connections (reader, entry, socket), takes it out of
// the endpoint lists and frees it. Null does nothing.
void AP_FreeApiEndpoint(AP_ApiEndpoint* endpoint);

// Endpoint lists: 0 the window system's, 1 the application's. A listed
// endpoint is found by AP_CloseApiConnection and marked by the window
// system's mark and unmark operations.
void AP_ListApiEndpoint(AP_ApiEndpoint* endpoint, int list);
void AP_MarkApiEndpoints(int flag);
// The listed endpoint whose client or server handle is `handle`, or null.
AP_ApiEndpoint* AP_FindApiEndpoint(int handle);

// Start options: "-host/1 name" and "-client/1 [port]" (default 2711);
// "-server/2 [port]" (default 2711, 0 for a free port the system picks);
// the window gets the socket notices and is the target of the link's mode.
int AP_StartApiClient(int argc, char** argv, OB_Window* window);
int AP_StartApiServer(int argc, char** argv, OB_Window* window);
int AP_ConnectApiClient(const char* host, int port, OB_Window* window);
int AP_ListenApiServer(int port, OB_Window* window);
// Starts the console program for the window; ConsoleLinked when it started.
// Without a window (the prompt engine re-attaching the console after an
// interactive command) nothing is started: a started console stays
// connected throughout.
int AP_LinkConsole(OB_Window* window = nullptr);
// The link start options of one instance's words (word 0 the command word;
// "-stdin", "-client
// [port]", "-server [port]", "-host name"), applied as start-up applies
// them. 1 when at least one link was asked for.
int AP_StartLinks(int argc, char** argv, OB_Window* window);

// The console connection's handle (-1: none), kept by the window system
// when it connects the console program.
int AP_GetConsoleHandle(void);
void AP_SetConsoleHandle(int handle);
// Sends one reply of a command of the console to the console program as its
// framed line (see ap_handshake.h): 1, or 0 without a console or while no
// command of the console runs (the replies of the page's commands are the
// host's to show). A command of the console that sent none gets an empty
// one once it has run, so that each command of the console is answered.
int AP_WriteConsoleReply(const char* text);

int AP_ApiConnected(void);
// Writes the text unchanged to the API peer: 1 sent (or empty), 0 failed.
int AP_ApiSend(const char* text);
// 1 when external input waits that should end a repeating interactive
// command (target mode 4 only).
int AP_InputPending(void);

// Adds a request (text copied) for target mode 1 (API, answered on
// `handle`) or 2 (console). 1 queued.
int AP_QueueCommand(const char* text, int targetMode, int handle);
// Runs and empties the queue in order.
void AP_RunQueuedCommands(void);
// Closes the listed endpoint of `handle` (list 0 or 1). 1 when found.
int AP_CloseApiConnection(int handle, int list);
