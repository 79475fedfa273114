// Reply lines, the console program and the API endpoints of the window
// layer.
//
// The console is our program `termlet`, started from the folder the
// plug-in library was installed in; it connects back over a loopback socket
// on a port chosen for the run, with a secret made for the run. The API
// endpoints connect to a server or listen on 127.0.0.1 for one peer, with
// the secret of the user's secret file. Every link opens with the handshake
// of app/ap_handshake.h and then carries messages (";"-ended for the
// API, lines for the console) that are read on socket notices, queued and
// run.
#pragma once

#include <cstdint>

struct AP_ApiEndpoint;
struct OB_Window;

// Slot 133: the text with a line feed at its end goes to the console when
// one is connected, and as message 1054 to the target window's frame in
// the host types that have one (0, 3, 4); 1 only when it was written to the
// console.
int WUI_WriteConsoleLine(const char* text);
// Slot 165: 1 when the console has input waiting.
int WUI_ReadConsoleLine(void);
// Slot 26: starts the console program and posts message 1044 to the
// window, whose owner then connects it (WUI_ConnectConsole). 1 started (or
// a null window), 0 failed with a message box.
int WUI_StartConsole(OB_Window* w);
// Connects the started console program: 1 connected.
int WUI_ConnectConsole(OB_Window* w);
// Sends "exit" to the console program and closes the connection. 1.
int WUI_StopConsole(void);
// Slots 24 and 25. A client connects to this machine only. A listening endpoint accepts its peer on
// a notice, never waiting; the first peer that passes the handshake is the endpoint's one peer and
// the listening socket closes.
AP_ApiEndpoint* WUI_ApiConnect(const char* host, int port, OB_Window* w);
AP_ApiEndpoint* WUI_ApiListen(const char* host, int port, OB_Window* w);
// Slots 50 and 125.
void WUI_UnmarkApiEndpoints(void);
void WUI_MarkApiEndpoints(void);
// A socket notice (message 1034: socket, WSAMAKESELECTREPLY(event, error))
// of a link: accepts, checks handshakes, reads and runs messages, closes.
void WUI_OnApiSocket(uintptr_t socket, intptr_t selectReply);
// The folder of the plug-in library (the install folder), absolute; 1 done.
int WUI_GetInstallFolder(char* out, unsigned long capacity);
