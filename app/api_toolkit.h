// The socket toolkit: a fixed table of 254 TCP connections addressed by an
// integer handle (0..253; -1 means error), with installable read and write
// functions, and the terminator-framed message reader that reads command
// messages from a connection: it peeks at the bytes waiting and takes only
// those up to the end of a message, so that it never reads past it.
//
// "No socket" is -1 throughout (descriptor 0 is a valid socket when the
// process has no standard input). Listening sockets bind the loopback
// address only.
#pragma once

#include <netinet/in.h>

#include <cstddef>

enum { API_MAX_CONNECTIONS = 254, API_DEFAULT_PORT = 2711 };

typedef int (*API_ReadFunction)(int handle, int socket, char* buffer, int* length);
typedef int (*API_WriteFunction)(int handle, int socket, const char* data, int* length);

struct API_Connection {
  short port;   // 2711 after initialisation; -1 after API_Deallocate
  short inUse;  // 1 while allocated
  char serviceProtocol[254];
  char host[254];   // host name or dotted address
  char label[256];  // "PORT:%d", written the first time a port is set
  sockaddr_in address;
  int socket;   // -1: none
  int pending;  // a request is known to wait
  int word;
  void* userData;  // the connection's message reader
  API_ReadFunction read;
  API_WriteFunction write;
  int anyPort;  // listen on a port the system picks (API_UseAnyPort)
};

// 1, or -1 when the socket library cannot start.
int API_Startup(void);
// A free entry marked in use, or -1 (table full, or no local host name on
// the first call).
int API_AllocConnection(void);
int API_IsHandleValid(int handle);
// The entry's record (for the window layer and tests), or null.
API_Connection* API_GetConnection(int handle);
// Host: the name when given, else the variable's value, else the local host
// name; 0 when none can be found.
int API_SetHostName(int handle, const char* name, const char* variable);
// Port: the given one when 1 or more, else the variable's value when set,
// else 2711. "PORT:%d" is written into the label only while it is empty.
int API_SetPort(int handle, int port, const char* variable);
// The next listen takes a free port the system picks; API_GetPort tells it.
int API_UseAnyPort(int handle);
int API_GetPort(int handle);
int API_SetReadFunc(int handle, API_ReadFunction function);
int API_SetWriteFunc(int handle, API_WriteFunction function);
// Bind to 127.0.0.1 and listen with a backlog of 5: 1, or 0.
int API_AllocMasterConnection(int handle);
// Connect: 1, or 0 with the entry disconnected.
int API_ConnectToServer(int handle);
// Writes all `*length` bytes through the write function: 1 when all went
// out, 0 when there is no write function or the write failed.
int API_Write(int handle, const char* data, int* length);
// 1 when the socket is readable within `seconds`.
int API_WaitRead(int handle, double seconds);
int API_PollRequest(int handle, double seconds);
int API_GetSocketFd(int handle);
void* API_GetUdata(int handle);
int API_SetUdata(int handle, void* data);
void API_Deallocate(int handle);
// Closes and resets the entry; the handle becomes -1 (-2 when closing the
// socket failed). 0 for a negative handle.
int API_Disconnect(int* handle);
void API_DisconnectAll(void);
int API_DefaultRead(int handle, int socket, char* buffer, int* length);
// Sends every byte, waiting (at most a few seconds) while a non-blocking
// socket is full: the bytes sent, or -1 on failure.
int API_DefaultWrite(int handle, int socket, const char* data, int* length);

// ---- Message reader ----

enum {
  UT_READ_COMPLETE = -2,  // a complete message is in the reader
  UT_READ_AGAIN = -1,     // no more data now
  UT_READ_CLOSED = -3,    // the peer closed, or an error
  UT_READ_TOO_LONG = -4,  // the message passed the reader's size cap
  UT_READ_NO_MEMORY = 1,
};

// Largest message a reader takes by default (the terminator included).
constexpr size_t UT_MESSAGE_CAP = 1024 * 1024;

struct UT_MessageReader;

// 0, or 1 without memory.
int UT_NewMessageReader(UT_MessageReader** reader, int socket, const char* terminator);
void UT_SetMessageCap(UT_MessageReader* reader, size_t cap);
// Reads bytes until the terminator completes (-2), no byte is there now
// (-1; a partial message is kept for the next call), the peer closes (-3;
// what came is kept) or the cap is passed (-4). With `nonBlocking` 0 the
// call waits for each byte as the socket does.
int UT_ReadMessage(UT_MessageReader* reader, int nonBlocking);
// As UT_ReadMessage, waiting at most `milliseconds` in all for the message
// to complete; -1 when the time ran out.
int UT_ReadMessageWithin(UT_MessageReader* reader, int milliseconds);
// The text so far as a new block (free()); with `strip` a completed
// message loses its terminator. 0, or 1 without memory.
int UT_GetMessageText(UT_MessageReader* reader, int strip, char** text);
int UT_MessageReaderReadable(UT_MessageReader* reader);
int UT_MessageReaderSocket(UT_MessageReader* reader);
void UT_FreeMessageReader(UT_MessageReader* reader);
