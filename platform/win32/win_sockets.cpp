// Windows Sockets 1.1 subset over POSIX sockets, with asynchronous notices
// posted through a replaceable posting function.
#include "platform/win32/win_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/win32/user_api.h"
#include "platform/win32/win_error.h"

namespace {

// Keeps one process-wide table of socket states, indexed by descriptor, and lets socket calls
// through only for descriptors marked there. Such a call checks the start-up count with Started,
// finds its state with Ours, runs the POSIX call and turns a failing errno into the WSA code that
// WSAGetLastError reads. Notices take a second path: WSAAsyncSelect stores a registration,
// WinSocketPollNotices polls the watched descriptors, and PostDue hands the event of each ready
// one to the installed poster. PostDue disarms a socket and recv or accept arms it again, so
// waiting data gives one notice rather than one at each poll. Pointers into the table hold only
// until Adopt grows it or WSACleanup clears it, and no lock guards it.
struct AsyncRegistration {
  HWND window = nullptr;
  UINT message = 0;
  long events = 0;
  bool read_armed = true;     // FD_READ may be posted (re-armed by recv)
  bool close_posted = false;  // FD_CLOSE went out; nothing more to watch
};

// One entry of the descriptor table. The default values describe a descriptor that is not ours, so
// Adopt and Forget can wipe an entry by assigning a fresh one.
struct SocketState {
  bool ours = false;
  // Mirrors the blocking mode set through this layer, so that accept can pass it on: on Linux an
  // accepted socket does not inherit O_NONBLOCK.
  bool nonblocking = false;
  bool async = false;
  bool listening = false;  // FD_ACCEPT, not FD_READ, tells of a waiting peer
  AsyncRegistration reg;
};

struct SocketModule {
  // Nested WSAStartup calls; only the WSACleanup that brings this back to 0 closes the sockets.
  int startups = 0;
  std::vector<SocketState> sockets;  // by descriptor
  WinSocketPoster poster = nullptr;
};

SocketModule& Module() {
  static SocketModule module;
  return module;
}

// Maps errno to the WSA code a Windows program tests for. Several errno values may share one code,
// and an errno without a case of its own comes out as WSAEINVAL.
int WsaError(int err) {
  switch (err) {
    case EINTR:
      return WSAEINTR;
    case EBADF:
      return WSAENOTSOCK;
    case EACCES:
    case EPERM:
      return WSAEACCES;
    case EFAULT:
      return WSAEFAULT;
    case EINVAL:
      return WSAEINVAL;
    case EMFILE:
    case ENFILE:
      return WSAEMFILE;
    // EWOULDBLOCK needs no label, being the same value as EAGAIN on Linux. EINPROGRESS joins them
    // because a non-blocking connect under way is reported as WSAEWOULDBLOCK in Windows Sockets.
    case EAGAIN:
    case EINPROGRESS:
      return WSAEWOULDBLOCK;
    case EALREADY:
      return WSAEALREADY;
    case ENOTSOCK:
      return WSAENOTSOCK;
    case EMSGSIZE:
      return WSAEMSGSIZE;
    case EPROTOTYPE:
      return WSAEPROTOTYPE;
    case EPROTONOSUPPORT:
      return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP:
      return WSAEOPNOTSUPP;
    case EAFNOSUPPORT:
      return WSAEAFNOSUPPORT;
    case EADDRINUSE:
      return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
      return WSAEADDRNOTAVAIL;
    case ENETDOWN:
      return WSAENETDOWN;
    case ENETUNREACH:
      return WSAENETUNREACH;
    case ECONNABORTED:
      return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE:
      return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
      return WSAENOBUFS;
    case EISCONN:
      return WSAEISCONN;
    case ENOTCONN:
      return WSAENOTCONN;
    case ETIMEDOUT:
      return WSAETIMEDOUT;
    case ECONNREFUSED:
      return WSAECONNREFUSED;
    case EHOSTUNREACH:
      return WSAEHOSTUNREACH;
    default:
      return WSAEINVAL;
  }
}

// Answers -1, which is SOCKET_ERROR and INVALID_SOCKET alike, so socket and accept can return
// through it too.
int Fail(int wsa_error) {
  winsock::WSASetLastError(wsa_error);
  return SOCKET_ERROR;
}

// Must directly follow the failing call, since another library call in between may change errno.
int FailErrno() {
  return Fail(WsaError(errno));
}

bool Started() {
  if (Module().startups > 0) return true;
  winsock::WSASetLastError(WSANOTINITIALISED);
  return false;
}

// The state of a socket of ours, else null with WSAENOTSOCK.
SocketState* Ours(SOCKET s) {
  // The bounds are tested before the value becomes an index, so -1 or a number past the table is
  // refused like any stray descriptor. The pointer answered goes stale when Adopt resizes the
  // table.
  auto& v = Module().sockets;
  if (s >= 0 && static_cast<size_t>(s) < v.size() && v[static_cast<size_t>(s)].ours) {
    return &v[static_cast<size_t>(s)];
  }
  winsock::WSASetLastError(WSAENOTSOCK);
  return nullptr;
}

// Marks a new descriptor as ours and grows the table to reach it: with 4 entries and fd 6 it grows
// to 7, and entries 4 and 5 stay not ours. The entry is wiped first because the kernel reuses
// descriptor numbers.
SocketState* Adopt(int fd) {
  auto& v = Module().sockets;
  if (static_cast<size_t>(fd) >= v.size()) v.resize(static_cast<size_t>(fd) + 1);
  v[static_cast<size_t>(fd)] = SocketState();
  v[static_cast<size_t>(fd)].ours = true;
  return &v[static_cast<size_t>(fd)];
}

// Reads the flags first and changes one bit, so the other status flags of the descriptor survive.
bool SetNonblocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0;
}

// A registered socket is watched while a notice can still become due: its
// FD_READ is armed (data or the close will show as readable) and its
// FD_CLOSE has not gone out yet.
bool Watched(const SocketState& st) {
  // poll reports hang-ups and errors even when no event is asked for, so a disarmed socket has to
  // be left out of the wait altogether; otherwise a closed peer would end each wait at once.
  return st.ours && st.async && st.reg.read_armed && !st.reg.close_posted;
}

// Decides what a readable registered socket has due: data pending gives
// FD_READ (disarmed until the next recv, also when only FD_CLOSE is asked so
// that pending data does not keep the wait busy); an orderly close or a
// connection error gives FD_CLOSE once. The state changes before the notice
// goes out, since the poster may call back into this layer. Without a poster
// the notice stays due until one is installed; a notice the poster refuses
// (its window is gone) is dropped with the registration, since keeping it
// due would wake every wait at once. Answers the number posted.
int PostDue(SOCKET s) {
  SocketState& listener = Module().sockets[static_cast<size_t>(s)];
  if (listener.listening) {
    // A listening socket that polls readable has a peer waiting: FD_ACCEPT,
    // disarmed until the next accept.
    listener.reg.read_armed = false;
    if (!(listener.reg.events & FD_ACCEPT)) return 0;
    // Copied because the poster may call back and resize the table, which would leave `listener`
    // dangling. Nothing reads `listener` after the poster has run.
    AsyncRegistration reg = listener.reg;
    WinSocketPoster poster = Module().poster;
    if (!poster) {
      listener.reg.read_armed = true;
      return 0;
    }
    if (poster(reg.window, reg.message, static_cast<WPARAM>(s), WSAMAKESELECTREPLY(FD_ACCEPT, 0)))
      return 1;
    WinSocketForgetWindow(reg.window);
    return 0;
  }
  char byte;
  ssize_t n;
  do {
    // MSG_PEEK leaves the byte in place for the program's own recv, and MSG_DONTWAIT keeps this
    // check from blocking.
    n = ::recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  // Nothing to read after all: the socket stays armed and is looked at again in the next poll.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  SocketState& st = Module().sockets[static_cast<size_t>(s)];
  AsyncRegistration reg = st.reg;
  long event;
  int error = 0;
  // Data goes before the close. If the peer sends 3 bytes and closes, the peek answers 1 and
  // FD_READ goes out; once recv has taken the 3 bytes, the next peek answers 0 and FD_CLOSE
  // follows.
  if (n > 0) {
    st.reg.read_armed = false;
    if (!(reg.events & FD_READ)) return 0;
    event = FD_READ;
  } else {
    if (n < 0) error = WsaError(errno);
    st.reg.close_posted = true;
    if (!(reg.events & FD_CLOSE)) return 0;
    event = FD_CLOSE;
  }
  WinSocketPoster poster = Module().poster;
  if (!poster) {
    // Puts back the copy taken before the flags changed, which makes the notice due again
    // whichever of the two flags was touched.
    st.reg = reg;
    return 0;
  }
  if (poster(reg.window, reg.message, static_cast<WPARAM>(s), WSAMAKESELECTREPLY(event, error))) {
    return 1;
  }
  WinSocketForgetWindow(reg.window);
  return 0;
}

void Forget(SOCKET s) {
  auto& v = Module().sockets;
  if (s >= 0 && static_cast<size_t>(s) < v.size()) v[static_cast<size_t>(s)] = SocketState();
}

// Converts to the milliseconds poll takes: -1 for no limit, -2 for a negative field, which select
// refuses.
int TimeoutMs(const timeval* timeout) {
  if (!timeout) return -1;
  if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return -2;
  // Microseconds round up, so a short wait does not turn into a mere probe: 0 s and 1 us give 1
  // ms, 1 s and 1500 us give 1002 ms. Longer waits than an int holds are cut to INT_MAX.
  long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

namespace winsock {

void FdZero(fd_set* set) {
  if (set) set->fd_count = 0;
}

void FdSet(SOCKET s, fd_set* set) {
  if (!set || FdIsSet(s, set) || set->fd_count >= kFdSetSize) return;
  set->fd_array[set->fd_count++] = s;
}

// Fills the gap with the last entry, so the order is not kept: taking 5 out of {5, 7, 9} leaves
// {9, 7}.
void FdClr(SOCKET s, fd_set* set) {
  if (!set) return;
  u_int count = set->fd_count < kFdSetSize ? set->fd_count : kFdSetSize;
  for (u_int i = 0; i < count; ++i) {
    if (set->fd_array[i] == s) {
      set->fd_array[i] = set->fd_array[count - 1];
      set->fd_count = count - 1;
      return;
    }
  }
}

bool FdIsSet(SOCKET s, const fd_set* set) {
  if (!set) return false;
  // The caller may have left any count in the set, so it is capped at the array size before the
  // scan.
  u_int count = set->fd_count < kFdSetSize ? set->fd_count : kFdSetSize;
  for (u_int i = 0; i < count; ++i) {
    if (set->fd_array[i] == s) return true;
  }
  return false;
}

// The low byte of `version` is the major number: 0x0101 asks for 1.1, 0x0001 for 1.0, which is
// refused, and 0x0002 for 2.0, which is answered with 1.1. Errors are returned directly rather
// than stored as the last error, and a refused call does not count as a start-up.
int WSAStartup(WORD version, WSADATA* data) {
  if (!data) return WSAEFAULT;
  BYTE major = version & 0xFF, minor = version >> 8;
  std::memset(data, 0, sizeof *data);
  data->wHighVersion = MAKEWORD(1, 1);
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  data->wVersion = MAKEWORD(1, 1);
  std::strcpy(data->szDescription, "plotwing sockets");
  std::strcpy(data->szSystemStatus, "Running");
  data->iMaxSockets = 254;
  ++Module().startups;
  return 0;
}

int WSACleanup() {
  if (!Started()) return SOCKET_ERROR;
  // Earlier calls only lower the count. The last one closes what is still open and drops the
  // table, registrations included; the poster stays installed.
  if (--Module().startups == 0) {
    auto& v = Module().sockets;
    for (size_t fd = 0; fd < v.size(); ++fd) {
      if (v[fd].ours) ::close(static_cast<int>(fd));
    }
    v.clear();
  }
  return 0;
}

// Shares one value with GetLastError, so a SetLastError made in between replaces the socket error.
int WSAGetLastError() {
  return static_cast<int>(GetLastError());
}

void WSASetLastError(int error) {
  SetLastError(static_cast<DWORD>(error));
}

int gethostname(char* name, int length) {
  if (!Started()) return SOCKET_ERROR;
  char local[HOST_NAME_MAX + 1];
  if (::gethostname(local, sizeof local) != 0) return FailErrno();
  // The C library need not terminate a name it had to cut, so the terminator is set here.
  local[HOST_NAME_MAX] = 0;
  size_t need = std::strlen(local) + 1;
  // The name is never cut to fit: one of 8 characters needs a length of at least 9, else WSAEFAULT
  // and an untouched buffer.
  if (!name || length < 0 || need > static_cast<size_t>(length)) return Fail(WSAEFAULT);
  std::memcpy(name, local, need);
  return 0;
}

unsigned long inet_addr(const char* text) {
  if (!text) return INADDR_NONE;
  return ::inet_addr(text);
}

hostent* gethostbyname(const char* name) {
  if (!Started()) return nullptr;
  if (!name) {
    WSASetLastError(WSAEFAULT);
    return nullptr;
  }
  hostent* h = ::gethostbyname(name);
  if (!h) {
    // The resolver reports through h_errno, not errno, so FailErrno cannot be used here.
    switch (h_errno) {
      case TRY_AGAIN:
        WSASetLastError(WSATRY_AGAIN);
        break;
      case NO_RECOVERY:
        WSASetLastError(WSANO_RECOVERY);
        break;
      case NO_DATA:
        WSASetLastError(WSANO_DATA);
        break;
      default:
        WSASetLastError(WSAHOST_NOT_FOUND);
    }
  }
  return h;
}

servent* getservbyname(const char* name, const char* protocol) {
  if (!Started()) return nullptr;
  if (!name) {
    WSASetLastError(WSAEFAULT);
    return nullptr;
  }
  // An empty protocol is passed on as null, which matches the service under any protocol.
  servent* s = ::getservbyname(name, protocol && *protocol ? protocol : nullptr);
  if (!s) WSASetLastError(WSANO_DATA);
  return s;
}

SOCKET socket(int family, int type, int protocol) {
  if (!Started()) return INVALID_SOCKET;
  // SOCK_CLOEXEC keeps the socket from leaking into programs started with exec.
  int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) return FailErrno();
  Adopt(fd);
  return fd;
}

int bind(SOCKET s, const sockaddr* address, int length) {
  if (!Started() || !Ours(s)) return SOCKET_ERROR;
  if (!address || length <= 0) return Fail(WSAEFAULT);
  // Windows lets a server bind again at once to a port whose earlier
  // connections linger in TIME_WAIT; this gives Linux the same behaviour.
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(s, address, static_cast<socklen_t>(length)) != 0) return FailErrno();
  return 0;
}

int listen(SOCKET s, int backlog) {
  if (!Started() || !Ours(s)) return SOCKET_ERROR;
  if (::listen(s, backlog) != 0) return FailErrno();
  // From here on PostDue treats a readable state as a waiting peer and does not try to peek at
  // data.
  Ours(s)->listening = true;
  return 0;
}

SOCKET accept(SOCKET s, sockaddr* address, int* length) {
  if (!Started()) return INVALID_SOCKET;
  SocketState* listener = Ours(s);
  if (!listener) return INVALID_SOCKET;
  // Done before the arguments are checked and even if no peer is found, so a failed accept does
  // not silence later notices.
  listener->reg.read_armed = true;  // an accept re-enables the next FD_ACCEPT
  if ((address && !length) || (length && *length < 0)) return Fail(WSAEFAULT);
  socklen_t len = length ? static_cast<socklen_t>(*length) : 0;
  int fd;
  do {
    fd = ::accept4(s, address, address ? &len : nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FailErrno();
  if (length && address) *length = static_cast<int>(len);
  // Adopt may move the table: copy what the new socket inherits first.
  bool nonblocking = listener->nonblocking;
  bool async = listener->async;
  AsyncRegistration reg = listener->reg;
  SocketState* st = Adopt(fd);
  // A registration alone is enough to make the new socket non-blocking, as WSAAsyncSelect does for
  // the sockets it is called on.
  if (nonblocking || async) {
    SetNonblocking(fd, true);
    st->nonblocking = true;
  }
  if (async) {
    st->async = true;
    // FD_ACCEPT means nothing on a connected socket and is taken out. The flags left unnamed take
    // their defaults, so the new socket starts armed and with no FD_CLOSE sent.
    st->reg = AsyncRegistration{reg.window, reg.message, reg.events & ~FD_ACCEPT};
  }
  return fd;
}

// On a non-blocking socket a connection under way gives SOCKET_ERROR with WSAEWOULDBLOCK; select
// then shows the socket as writable when the attempt is over.
int connect(SOCKET s, const sockaddr* address, int length) {
  if (!Started() || !Ours(s)) return SOCKET_ERROR;
  if (!address || length <= 0) return Fail(WSAEFAULT);
  if (::connect(s, address, static_cast<socklen_t>(length)) != 0) return FailErrno();
  return 0;
}

int send(SOCKET s, const char* data, int length, int flags) {
  if (!Started() || !Ours(s)) return SOCKET_ERROR;
  if (length < 0 || (!data && length > 0)) return Fail(WSAEFAULT);
  ssize_t n;
  do {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, reported as WSAECONNRESET. The count
    // answered may be less than `length`, and sending the rest is up to the caller.
    n = ::send(s, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FailErrno();
  return static_cast<int>(n);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
  if (!Started()) return SOCKET_ERROR;
  SocketState* st = Ours(s);
  if (!st) return SOCKET_ERROR;
  if (length < 0 || (!buffer && length > 0)) return Fail(WSAEFAULT);
  // Also covers a partial read: with 10 bytes waiting and a recv of 4, the 6 left over make the
  // next poll post FD_READ again.
  st->reg.read_armed = true;  // a recv re-enables the next FD_READ notice
  ssize_t n;
  do {
    n = ::recv(s, buffer, static_cast<size_t>(length), flags);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FailErrno();
  return static_cast<int>(n);
}

int select(int, fd_set* readable, fd_set* writable, fd_set* exceptional, const timeval* timeout) {
  if (!Started()) return SOCKET_ERROR;
  int ms = TimeoutMs(timeout);
  if (ms == -2) return Fail(WSAEINVAL);
  std::vector<pollfd> fds;
  fd_set* sets[3] = {readable, writable, exceptional};
  const short wanted[3] = {POLLIN, POLLOUT, POLLPRI};
  for (int k = 0; k < 3; ++k) {
    if (!sets[k]) continue;
    if (sets[k]->fd_count > kFdSetSize) return Fail(WSAEINVAL);
    for (u_int i = 0; i < sets[k]->fd_count; ++i) {
      SOCKET s = sets[k]->fd_array[i];
      // A foreign descriptor fails the whole call. The sets are still as the caller filled them,
      // since they are rewritten only after poll succeeds.
      if (!Ours(s)) return SOCKET_ERROR;
      // A socket named in several sets gets one pollfd with the wanted events merged.
      pollfd* found = nullptr;
      for (pollfd& p : fds) {
        if (p.fd == s) found = &p;
      }
      if (!found) {
        fds.push_back(pollfd{s, 0, 0});
        found = &fds.back();
      }
      found->events |= wanted[k];
    }
  }
  // With no socket in any set the call fails, so it cannot serve as a plain sleep.
  if (fds.empty()) return Fail(WSAEINVAL);
  int rc;
  do {
    rc = ::poll(fds.data(), fds.size(), ms);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return FailErrno();
  // A closed or failed connection counts as readable (recv then tells).
  const short ready[3] = {POLLIN | POLLHUP | POLLERR, POLLOUT | POLLERR, POLLPRI};
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    if (!sets[k]) continue;
    fd_set kept;
    FdZero(&kept);
    for (u_int i = 0; i < sets[k]->fd_count; ++i) {
      SOCKET s = sets[k]->fd_array[i];
      for (const pollfd& p : fds) {
        if (p.fd == s && (p.revents & ready[k] & (p.events | POLLHUP | POLLERR))) {
          FdSet(s, &kept);
          // Counted per set: a socket both readable and writable adds 2.
          ++count;
        }
      }
    }
    *sets[k] = kept;
  }
  return count;
}

int shutdown(SOCKET s, int how) {
  if (!Started() || !Ours(s)) return SOCKET_ERROR;
  // The three SD_ values 0 to 2 equal the POSIX SHUT_ values, so `how` can be passed through
  // unchanged.
  if (how < SD_RECEIVE || how > SD_BOTH) return Fail(WSAEINVAL);
  if (::shutdown(s, how) != 0) return FailErrno();
  return 0;
}

int closesocket(SOCKET s) {
  if (!Started() || !Ours(s)) return SOCKET_ERROR;
  // Wiped before the close, so the number stops being ours and its notices end even when close
  // reports an error.
  Forget(s);
  // Linux has released the descriptor even when close reports EINTR, so that counts as success; a
  // second close could hit a reused number.
  if (::close(s) != 0 && errno != EINTR) return FailErrno();
  return 0;
}

int ioctlsocket(SOCKET s, long command, u_long* argument) {
  if (!Started()) return SOCKET_ERROR;
  SocketState* st = Ours(s);
  if (!st) return SOCKET_ERROR;
  if (!argument) return Fail(WSAEFAULT);
  if (command != static_cast<long>(FIONBIO)) return Fail(WSAEINVAL);
  bool on = *argument != 0;
  if (!on && st->async) return Fail(WSAEINVAL);
  if (!SetNonblocking(s, on)) return FailErrno();
  st->nonblocking = on;
  return 0;
}

int WSAAsyncSelect(SOCKET s, HWND window, UINT message, long events) {
  if (!Started()) return SOCKET_ERROR;
  SocketState* st = Ours(s);
  if (!st) return SOCKET_ERROR;
  if (events & ~(FD_READ | FD_CLOSE | FD_ACCEPT)) return Fail(WSAEINVAL);
  // Cancelling leaves the socket non-blocking; ioctlsocket can switch it back once `async` is
  // false.
  if (events == 0) {
    st->async = false;
    st->reg = AsyncRegistration();
    return 0;
  }
  // Notices go to a live window only: a notice for anything else could
  // never be posted.
  if (!IsWindow(window)) return Fail(WSAEINVAL);
  if (!SetNonblocking(s, true)) return FailErrno();
  st->nonblocking = true;
  st->async = true;
  // Replaces an earlier registration whole: a new window, message and event mask, armed again and
  // with FD_CLOSE able to go out once more.
  st->reg = AsyncRegistration{window, message, events};
  return 0;
}

}  // namespace winsock

WinSocketPoster WinSocketSetPoster(WinSocketPoster poster) {
  WinSocketPoster old = Module().poster;
  Module().poster = poster;
  return old;
}

int WinSocketPollNotices(int timeout_ms) {
  std::vector<pollfd> fds;
  for (int fd : WinSocketWatchedDescriptors()) fds.push_back(pollfd{fd, POLLIN, 0});
  if (fds.empty()) return 0;
  int rc;
  do {
    rc = ::poll(fds.data(), fds.size(), timeout_ms < 0 ? -1 : timeout_ms);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return -1;
  int posted = 0;
  for (const pollfd& p : fds) {
    if (!p.revents) continue;
    // The poster may close sockets or register new ones: look the socket up
    // again each time.
    if (static_cast<size_t>(p.fd) >= Module().sockets.size()) continue;
    SocketState& st = Module().sockets[static_cast<size_t>(p.fd)];
    // A notice posted earlier in this loop may have closed, cancelled or disarmed this socket, so
    // the poll result alone is not enough to act on.
    if (!Watched(st)) continue;
    // The descriptor is no longer open. Marking the close as posted takes it out of later waits
    // without telling the window.
    if (p.revents & POLLNVAL) {
      st.reg.close_posted = true;
      continue;
    }
    posted += PostDue(p.fd);
  }
  return posted;
}

std::vector<int> WinSocketWatchedDescriptors() {
  std::vector<int> fds;
  auto& v = Module().sockets;
  for (size_t fd = 0; fd < v.size(); ++fd) {
    if (Watched(v[fd])) fds.push_back(static_cast<int>(fd));
  }
  return fds;
}

// Clears the registrations only; the sockets stay open and non-blocking. Besides callers outside,
// PostDue uses it when the poster refuses a notice.
void WinSocketForgetWindow(HWND window) {
  if (window == nullptr) return;
  for (SocketState& st : Module().sockets) {
    if (st.async && st.reg.window == window) {
      st.async = false;
      st.reg = AsyncRegistration();
    }
  }
}
