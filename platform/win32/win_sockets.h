// The Windows Sockets 1.1 subset of our Win32 layer, over POSIX sockets:
// start-up, host name, address parsing and name lookup, service lookup,
// TCP sockets (bind, listen, accept, connect, send, recv, shutdown, close),
// select, the non-blocking switch and asynchronous notices to a window.
//
// The calls live in namespace winsock because several of their names are
// also the C library's (socket, bind, select...) with other error rules.
// Sockets are plain descriptors kept as int (0 is valid); only sockets made
// by this layer are accepted, so that closing a stray number never closes a
// descriptor that is not a socket of ours. Errors are read with
// WSAGetLastError as WSA codes. send never raises SIGPIPE. Everything runs on
// the user-interface thread.
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <vector>

#include "platform/win32/win_types.h"

typedef int SOCKET;
typedef unsigned long u_long;
typedef unsigned int u_int;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;

constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr WORD MAKEWORD(BYTE low, BYTE high) {
  return static_cast<WORD>(low | (high << 8));
}

// Asynchronous notice events; the notice's LPARAM holds the event in its low
// word and a WSA error code in its high word.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
constexpr LPARAM WSAMAKESELECTREPLY(long event, int error) {
  return static_cast<LPARAM>((static_cast<uint32_t>(error) << 16) | (event & 0xFFFF));
}
constexpr long WSAGETSELECTEVENT(LPARAM l) {
  return static_cast<long>(l & 0xFFFF);
}
constexpr int WSAGETSELECTERROR(LPARAM l) {
  return static_cast<int>((l >> 16) & 0xFFFF);
}

constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

namespace winsock {

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};

// The select set: a count and an array of sockets (64 at most, as in
// Windows Sockets), so descriptors of any number fit. The C library's FD_*
// macros do not apply to it: use FdZero, FdSet, FdClr and FdIsSet.
constexpr u_int kFdSetSize = 64;
struct fd_set {
  u_int fd_count;
  SOCKET fd_array[kFdSetSize];
};
void FdZero(fd_set* set);
void FdSet(SOCKET s, fd_set* set);  // ignored when full or already present
void FdClr(SOCKET s, fd_set* set);
bool FdIsSet(SOCKET s, const fd_set* set);

// Version 1.1 and later are served (as 1.1); below 1.1 gives
// WSAVERNOTSUPPORTED. Every other call fails with WSANOTINITIALISED until
// start-up; the last WSACleanup closes the sockets still open.
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

int gethostname(char* name, int length);
unsigned long inet_addr(const char* text);  // INADDR_NONE when not an address
hostent* gethostbyname(const char* name);
servent* getservbyname(const char* name, const char* protocol);

SOCKET socket(int family, int type, int protocol);
int bind(SOCKET s, const sockaddr* address, int length);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* length);
int connect(SOCKET s, const sockaddr* address, int length);
int send(SOCKET s, const char* data, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
// Answers the number of sockets ready and leaves only those in the sets; a
// null time-out waits without limit, a zero one only probes.
int select(int ignored, fd_set* readable, fd_set* writable, fd_set* exceptional,
           const timeval* timeout);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
// FIONBIO switches blocking; while notices are registered a socket cannot
// go back to blocking (WSAEINVAL), as in Windows Sockets.
int ioctlsocket(SOCKET s, long command, u_long* argument);

// Asks for notices to `window`: `message` posted with the socket as WPARAM
// and WSAMAKESELECTREPLY(event, error) as LPARAM. FD_READ and FD_CLOSE are
// served, and FD_ACCEPT on a listening socket (a peer waits; the next notice
// waits for an accept); other events give WSAEINVAL, and so does a window handle that is
// not a live window (USER's IsWindow); 0 cancels. A window destroyed later
// cancels its notices, and a notice the poster refuses is dropped with the
// registration. The socket becomes
// non-blocking. After an FD_READ notice the next one waits for a recv on
// the socket; FD_CLOSE comes once, when the peer has closed and the data
// before it has been read. Sockets accepted from a registered listening
// socket inherit its registration.
int WSAAsyncSelect(SOCKET s, HWND window, UINT message, long events);

}  // namespace winsock

// ---- Delivery of the notices -----------------------------------------------
// The layer posts notices through one posting function, which the window
// system's message queue provides (PostMessage). Until that queue exists
// this is a replaceable function pointer (none at first: notices then wait,
// still due), and the check for due notices is a poll step the message loop
// calls; the window system's message loop will install PostMessage here and
// call the poll step (or watch the sockets itself) when it is built.
typedef BOOL (*WinSocketPoster)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Installs the posting function; answers the previous one.
WinSocketPoster WinSocketSetPoster(WinSocketPoster poster);

// Waits at most `timeout_ms` (0: only probes; negative: without limit) for a
// registered socket to have a notice due and posts every notice that is
// due. Answers the number of notices posted, or -1 on an error of the wait.
// Without sockets to watch it answers 0 at once.
int WinSocketPollNotices(int timeout_ms);

// The descriptors a wait for notices watches (the message loop adds them to
// the backend's wait instead of calling WinSocketPollNotices with a timeout).
std::vector<int> WinSocketWatchedDescriptors();

// Cancels the notices asked for a window that is going away, so that a
// notice that can no longer be posted does not stay due.
void WinSocketForgetWindow(HWND window);
