// The socket toolkit and the message reader (see api_toolkit.h).

#include "app/api_toolkit.h"

#include <arpa/inet.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/ut_error.h"
#include "foundation/ut_file.h"
#include "platform/win32/win_sockets.h"

namespace {

// The whole table lives in one object, and the two flags apply to it as a whole. Once initialised
// is true it stays so, while anyInUse drops again when the last entry is released.
struct ToolkitState {
  API_Connection table[API_MAX_CONNECTIONS];
  bool initialised = false;
  bool anyInUse = false;
};

// Built on first use and kept until the process ends, so pointers to table entries stay valid for
// as long as the program runs.
ToolkitState& Toolkit() {
  static ToolkitState state;
  return state;
}

// Puts an entry back to idle without closing its socket, so a caller must close the descriptor
// first or it is lost. The label and userData are left as they are; API_AllocConnection clears
// them when it first sets up the table.
void ResetEntry(API_Connection& c, short port) {
  c.port = port;
  c.inUse = 0;
  c.serviceProtocol[0] = '\0';
  c.host[0] = '\0';
  std::memset(&c.address, 0, sizeof c.address);
  c.socket = -1;
  c.pending = 0;
  c.word = 0;
  c.read = nullptr;
  c.write = nullptr;
  c.anyPort = 0;
}

// Checks only the range 0 to 253, not whether the entry is allocated. Callers that need a live
// entry go through API_GetConnection instead.
API_Connection* Entry(int handle) {
  if (handle < 0 || handle >= API_MAX_CONNECTIONS) return nullptr;
  return &Toolkit().table[handle];
}

// Writing -1 afterwards makes a second call harmless, because the descriptor number may by then
// belong to another file.
void CloseSocket(API_Connection& c) {
  if (c.socket >= 0) winsock::closesocket(c.socket);
  c.socket = -1;
}

// Address and port of the entry, and a new stream socket: 1, or 0.
int Resolve(API_Connection& c, bool client) {
  std::memset(&c.address, 0, sizeof c.address);
  c.address.sin_family = AF_INET;
  // A dotted address is used directly. INADDR_NONE means the text is not one, and only then is the
  // name looked up. The host must resolve in both modes, even though a listening entry replaces
  // the address further down.
  unsigned long address = winsock::inet_addr(c.host);
  if (address == INADDR_NONE) {
    hostent* entry = winsock::gethostbyname(c.host);
    if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr)
      return 0;
    // Only the first address of the lookup is used.
    std::memcpy(&c.address.sin_addr, entry->h_addr_list[0], sizeof c.address.sin_addr);
  } else {
    c.address.sin_addr.s_addr = static_cast<in_addr_t>(address);
  }
  // A listening entry keeps only the loopback address, whatever the host resolved to, so other
  // machines cannot reach it.
  if (!client) c.address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  servent* service =
      winsock::getservbyname("Halvard", c.serviceProtocol[0] ? c.serviceProtocol : nullptr);
  // Port 0 asks the system to pick a port in bind. This applies to listening only; a client still
  // needs the real port and takes one of the branches below.
  if (c.anyPort && !client) {
    c.address.sin_port = 0;
  } else if (service != nullptr) {
    // The service entry already holds its port in network byte order, so no htons here. A service
    // that is found takes precedence over the entry's own port.
    c.address.sin_port = static_cast<in_port_t>(service->s_port);
  } else {
    // The port is kept in a signed short, so 40000 is stored as -25536 and the cast through
    // unsigned short brings 40000 back. The value -1, left by API_Deallocate, selects the default
    // port.
    const int port =
        c.port == -1 ? int(API_DEFAULT_PORT) : int(static_cast<unsigned short>(c.port));
    c.address.sin_port = htons(static_cast<uint16_t>(port));
  }
  c.socket = winsock::socket(AF_INET, SOCK_STREAM, 0);
  if (c.socket < 0) {
    c.socket = -1;
    if (client) UT_Diagnostic("Halvard: socket: %s\n", std::strerror(errno));
    return 0;
  }
  return 1;
}

}  // namespace

int API_Startup(void) {
  winsock::WSADATA data{};
  return winsock::WSAStartup(0x0101, &data) == 0 ? 1 : -1;
}

// The first successful call sets up all 254 entries and hands out entry 0; later calls return the
// lowest free index. If the local host name cannot be read, nothing is marked as set up and the
// next call tries again.
int API_AllocConnection(void) {
  ToolkitState& t = Toolkit();
  if (!t.initialised) {
    char name[256];
    if (winsock::gethostname(name, sizeof name) != 0) return -1;
    name[sizeof name - 1] = '\0';
    t.anyInUse = true;
    // This resets each entry, along with anything a setter wrote earlier, so a handle must be
    // allocated before it is configured.
    for (API_Connection& c : t.table) {
      ResetEntry(c, API_DEFAULT_PORT);
      // At most 253 characters plus the terminating zero fit the 254-byte host field. This default
      // is written only here: an entry that has been released comes back with an empty host and
      // needs API_SetHostName again.
      std::snprintf(c.host, sizeof c.host, "%.253s", name);
      c.label[0] = '\0';
      c.userData = nullptr;
    }
    t.initialised = true;
    t.table[0].inUse = 1;
    return 0;
  }
  for (int i = 0; i < API_MAX_CONNECTIONS; ++i) {
    if (!t.table[i].inUse) {
      t.table[i].inUse = 1;
      t.anyInUse = true;
      return i;
    }
  }
  return -1;
}

int API_IsHandleValid(int handle) {
  API_Connection* c = Entry(handle);
  // An entry counts as valid only after the table is set up and while it is marked in use, so a
  // released handle fails here although its number is in range.
  return c != nullptr && Toolkit().initialised && c->inUse ? 1 : 0;
}

API_Connection* API_GetConnection(int handle) {
  return API_IsHandleValid(handle) ? Entry(handle) : nullptr;
}

int API_SetHostName(int handle, const char* name, const char* variable) {
  API_Connection* c = Entry(handle);
  if (c == nullptr) return 0;
  const char* value = name;
  // The variable is consulted only when no name is given. A variable that is set but empty still
  // counts as a value, so the local host name is used only when it is not set.
  if (value == nullptr && variable != nullptr) value = std::getenv(variable);
  char local[256];
  if (value == nullptr) {
    if (winsock::gethostname(local, sizeof local) != 0) return 0;
    local[sizeof local - 1] = '\0';
    value = local;
  }
  std::snprintf(c->host, sizeof c->host, "%.253s", value);
  return 1;
}

int API_SetPort(int handle, int port, const char* variable) {
  API_Connection* c = Entry(handle);
  if (c == nullptr) return 0;
  // A port of 0 or less means "not given" and moves on to the variable, then to the default.
  int value = API_DEFAULT_PORT;
  if (port >= 1) {
    value = port;
  } else if (variable != nullptr) {
    const char* text = UT_GetEnvShortPath(variable);
    if (text != nullptr) value = static_cast<int>(std::atol(text));
  }
  c->port = static_cast<short>(value);
  c->anyPort = 0;
  // The label keeps the first port set: after calls with 3000 and then 3001 it still reads
  // "PORT:3000", while the port itself is 3001.
  if (c->label[0] == '\0') std::snprintf(c->label, sizeof c->label, "PORT:%d", value);
  return 1;
}

// A later API_SetPort clears this again, so the call must come after it and before
// API_AllocMasterConnection.
int API_UseAnyPort(int handle) {
  API_Connection* c = Entry(handle);
  if (c == nullptr) return 0;
  c->anyPort = 1;
  return 1;
}

int API_GetPort(int handle) {
  API_Connection* c = Entry(handle);
  if (c == nullptr) return -1;
  // The cast undoes the signed storage, so ports above 32767 come back as positive numbers; -1 is
  // left free to mean a bad handle.
  return static_cast<unsigned short>(c->port);
}

int API_SetReadFunc(int handle, API_ReadFunction function) {
  API_Connection* c = Entry(handle);
  if (c == nullptr) return 0;
  c->read = function;
  return 1;
}

int API_SetWriteFunc(int handle, API_WriteFunction function) {
  API_Connection* c = Entry(handle);
  if (c == nullptr) return 0;
  c->write = function;
  return 1;
}

// Needs an allocated handle. Any failure after the socket exists closes it again, so the entry is
// left with no socket but stays allocated and can be tried once more.
int API_AllocMasterConnection(int handle) {
  API_Connection* c = API_GetConnection(handle);
  if (c == nullptr || !Resolve(*c, false)) return 0;
  if (winsock::bind(c->socket, reinterpret_cast<sockaddr*>(&c->address), sizeof c->address) != 0) {
    CloseSocket(*c);
    return 0;
  }
  if (winsock::listen(c->socket, 5) != 0) {
    CloseSocket(*c);
    return 0;
  }
  // With port 0 the real number is known only after bind, so it is read back from the socket and
  // stored for API_GetPort.
  if (c->anyPort) {
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (getsockname(c->socket, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
      c->port = static_cast<short>(ntohs(bound.sin_port));
  }
  return 1;
}

int API_ConnectToServer(int handle) {
  API_Connection* c = API_GetConnection(handle);
  if (c == nullptr) return 0;
  if (!Resolve(*c, true)) return 0;
  if (winsock::connect(c->socket, reinterpret_cast<sockaddr*>(&c->address), sizeof c->address) == 0)
    return 1;
  // The socket is closed first and set to -1, so API_Disconnect finds none to close and goes
  // straight to the reset. It works on a copy of the handle, so the caller's number is unchanged
  // but no longer valid.
  CloseSocket(*c);
  int h = handle;
  API_Disconnect(&h);
  return 0;
}

int API_Write(int handle, const char* data, int* length) {
  API_Connection* c = Entry(handle);
  if (c == nullptr || c->write == nullptr || data == nullptr || length == nullptr) return 0;
  const int wanted = *length;
  const int sent = c->write(handle, c->socket, data, length);
  // Both the return value and the updated length must equal the request, so an installed write
  // function has to report a short write in at least one of them.
  return sent == wanted && *length == wanted ? 1 : 0;
}

int API_WaitRead(int handle, double seconds) {
  API_Connection* c = API_GetConnection(handle);
  if (c == nullptr || c->socket < 0) return 0;
  winsock::fd_set set;
  winsock::FdZero(&set);
  winsock::FdSet(c->socket, &set);
  timeval timeout{};
  // Zero or a negative time leaves the timeout at zero, which makes this a plain poll. 2.5 seconds
  // becomes 2 seconds and 500000 microseconds.
  if (seconds > 0) {
    timeout.tv_sec = static_cast<long>(seconds);
    timeout.tv_usec = static_cast<long>((seconds - static_cast<double>(timeout.tv_sec)) * 1e6);
  }
  return winsock::select(0, &set, nullptr, nullptr, &timeout) > 0 ? 1 : 0;
}

int API_PollRequest(int handle, double seconds) {
  API_Connection* c = API_GetConnection(handle);
  if (c == nullptr) return 0;
  // A request already known to wait is reported at once, without touching the socket.
  if (c->pending) return 1;
  return API_WaitRead(handle, seconds);
}

int API_GetSocketFd(int handle) {
  API_Connection* c = Entry(handle);
  return c != nullptr ? c->socket : -1;
}

// Null comes back both for a bad handle and for an entry with no data set; only the bad handle
// writes to the error stream.
void* API_GetUdata(int handle) {
  if (!API_IsHandleValid(handle)) {
    std::fputs("[API_GetUdata] INVALID HANDLE !\n", stderr);
    return nullptr;
  }
  return Entry(handle)->userData;
}

int API_SetUdata(int handle, void* data) {
  if (!API_IsHandleValid(handle)) return 0;
  Entry(handle)->userData = data;
  return 1;
}

// Unlike API_Disconnect it leaves port -1 rather than 2711, and it does not update the table's
// anyInUse flag.
void API_Deallocate(int handle) {
  API_Connection* c = Entry(handle);
  if (c == nullptr) return;
  CloseSocket(*c);
  ResetEntry(*c, -1);
}

int API_Disconnect(int* handle) {
  if (handle == nullptr || *handle < 0) return 0;
  API_Connection* c = Entry(*handle);
  if (c == nullptr) return 0;
  if (c->socket >= 0 && winsock::closesocket(c->socket) != 0) {
    *handle = -2;
    return 1;
  }
  c->socket = -1;
  ResetEntry(*c, API_DEFAULT_PORT);
  ToolkitState& t = Toolkit();
  bool any = false;
  // The flag is worked out again from the whole table, since other entries may still be in use.
  for (const API_Connection& e : t.table) any = any || e.inUse;
  if (!any) t.anyInUse = false;
  *handle = -1;
  return 1;
}

void API_DisconnectAll(void) {
  ToolkitState& t = Toolkit();
  if (!t.initialised) return;
  for (API_Connection& c : t.table) {
    if (!c.inUse) continue;
    if (c.socket >= 0) {
      // Receiving is shut down before the close. Entries not in use are skipped, and the table
      // stays set up, so the next allocation scans for a free entry.
      winsock::shutdown(c.socket, SD_RECEIVE);
      winsock::closesocket(c.socket);
    }
    c.socket = -1;
    ResetEntry(c, API_DEFAULT_PORT);
  }
  t.anyInUse = false;
}

int API_DefaultRead(int, int socket, char* buffer, int* length) {
  if (buffer == nullptr || length == nullptr || *length <= 0) return -1;
  // One byte of the buffer is held back for the terminating zero. The return value is the raw byte
  // count, while the length becomes the text length up to the first zero byte: "ab", a zero and
  // "cd" return 5 with length 2.
  int n = winsock::recv(socket, buffer, *length - 1, 0);
  if (n >= 0) buffer[n] = '\0';
  *length = n >= 0 ? static_cast<int>(std::strlen(buffer)) : -1;
  return n;
}

int API_DefaultWrite(int, int socket, const char* data, int* length) {
  if (data == nullptr || length == nullptr || *length < 0 || socket < 0) return -1;
  const int total = *length;
  int sent = 0;
  // One deadline covers the whole write, however many pieces it takes. It is checked only when the
  // socket is full, so a transfer that keeps moving may run longer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (sent < total) {
    int n = winsock::send(socket, data + sent, total - sent, 0);
    if (n > 0) {
      sent += n;
      continue;
    }
    if (n < 0 && winsock::WSAGetLastError() == WSAEWOULDBLOCK &&
        std::chrono::steady_clock::now() < deadline) {
      winsock::fd_set set;
      winsock::FdZero(&set);
      winsock::FdSet(socket, &set);
      // Waits up to a tenth of a second for room, then tries to send again whether or not the wait
      // saw any, so the deadline is checked often.
      timeval wait{0, 100000};
      winsock::select(0, nullptr, &set, nullptr, &wait);
      continue;
    }
    *length = sent;
    return -1;
  }
  *length = sent;
  return sent;
}

// ---- Message reader -----------------------------------------------------------------

struct UT_MessageReader {
  // Borrowed: the reader does not close it, not even in UT_FreeMessageReader.
  int socket;
  char* terminator;
  size_t terminatorLength;
  std::vector<size_t> fallback;  // longest proper border of each terminator prefix
  size_t match;                  // terminator characters matched so far
  char* text;
  size_t length;
  // Size of the text block as allocated; it grows in Append and is kept from one message to the
  // next.
  size_t capacity;
  // Limit on the bytes of one message, separate from capacity, which is only what has been
  // allocated so far.
  size_t cap;
  // Set when a message has ended; the next UT_ReadMessage then starts an empty one.
  int complete;
};

int UT_NewMessageReader(UT_MessageReader** reader, int socket, const char* terminator) {
  if (reader == nullptr) return 1;
  *reader = nullptr;
  auto* r = new (std::nothrow) UT_MessageReader{};
  if (r == nullptr) return 1;
  r->socket = socket;
  // The reader keeps its own copy of the terminator. A null one becomes zero-length, and then no
  // byte ever completes a message.
  r->terminator = strdup(terminator != nullptr ? terminator : "");
  if (r->terminator == nullptr) {
    delete r;
    return 1;
  }
  r->terminatorLength = std::strlen(r->terminator);
  // The matcher falls back along the terminator's borders, so that a byte
  // that breaks a partial match is tested again: "bblockend;" completes.
  r->fallback.assign(r->terminatorLength, 0);
  // For "abab" the table becomes 0, 0, 1, 2: after all four characters the last two could already
  // be the start of another match.
  for (size_t i = 1, k = 0; i < r->terminatorLength; ++i) {
    while (k > 0 && r->terminator[i] != r->terminator[k]) k = r->fallback[k - 1];
    if (r->terminator[i] == r->terminator[k]) ++k;
    r->fallback[i] = k;
  }
  r->cap = UT_MESSAGE_CAP;
  // Starting as complete makes the first UT_ReadMessage take the same reset path as one that
  // follows a finished message.
  r->complete = 1;
  *reader = r;
  return 0;
}

void UT_SetMessageCap(UT_MessageReader* reader, size_t cap) {
  if (reader != nullptr) reader->cap = cap;
}

namespace {

bool Append(UT_MessageReader* r, char byte) {
  // Room is needed for the new byte and the zero after it. The block starts at 512 bytes and
  // doubles; if realloc fails, the old text is still held and still ends in zero.
  if (r->length + 2 > r->capacity) {
    size_t grown = r->capacity ? r->capacity * 2 : 512;
    auto* text = static_cast<char*>(std::realloc(r->text, grown));
    if (text == nullptr) return false;
    r->text = text;
    r->capacity = grown;
  }
  r->text[r->length++] = byte;
  r->text[r->length] = '\0';
  return true;
}

}  // namespace

int UT_ReadMessage(UT_MessageReader* r, int nonBlocking) {
  if (r == nullptr) return UT_READ_CLOSED;
  if (r->complete) {
    r->length = 0;
    if (r->text) r->text[0] = '\0';
    r->match = 0;
    r->complete = 0;
  }
  const int flags = nonBlocking ? MSG_DONTWAIT : 0;
  for (;;) {
    // The bytes waiting are looked at first and only those up to the end of
    // the message are taken, so nothing after it is ever read.
    char chunk[4096];
    // In blocking mode this waits until at least one byte is there; in the other mode an empty
    // socket gives UT_READ_AGAIN and the partial text and match are kept.
    const int n = winsock::recv(r->socket, chunk, sizeof chunk, flags | MSG_PEEK);
    if (n == 0) return UT_READ_CLOSED;
    if (n < 0) {
      return winsock::WSAGetLastError() == WSAEWOULDBLOCK ? UT_READ_AGAIN : UT_READ_CLOSED;
    }
    int take = 0;
    bool complete = false;
    while (take < n && !complete) {
      // With a cap of 4, four bytes pass and a fifth is refused. The return comes before this
      // chunk is taken from the socket or added to the text.
      if (r->length + static_cast<size_t>(take) >= r->cap) return UT_READ_TOO_LONG;
      const char byte = chunk[take++];
      if (r->terminatorLength == 0) continue;
      while (r->match > 0 && r->terminator[r->match] != byte) r->match = r->fallback[r->match - 1];
      if (r->terminator[r->match] == byte) ++r->match;
      complete = r->match == r->terminatorLength;
    }
    // Takes exactly the bytes examined above. They were already waiting, so this does not block,
    // and whatever follows the terminator stays in the socket for the next message.
    if (winsock::recv(r->socket, chunk, take, flags) != take) return UT_READ_CLOSED;
    for (int i = 0; i < take; ++i) {
      if (!Append(r, chunk[i])) return UT_READ_NO_MEMORY;
    }
    if (complete) {
      r->complete = 1;
      return UT_READ_COMPLETE;
    }
  }
}

int UT_ReadMessageWithin(UT_MessageReader* r, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    // Reading comes before the clock is checked, so even 0 milliseconds gives one attempt. A null
    // reader returns here as closed, before its socket is used below.
    const int result = UT_ReadMessage(r, 1);
    if (result != UT_READ_AGAIN) return result;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return UT_READ_AGAIN;
    winsock::fd_set set;
    winsock::FdZero(&set);
    winsock::FdSet(r->socket, &set);
    // The time left is split for select: 1500000 microseconds become 1 second and 500000. The
    // deadline is fixed, so data arriving in pieces does not extend it.
    timeval wait{static_cast<long>(left / 1000000), static_cast<long>(left % 1000000)};
    if (winsock::select(0, &set, nullptr, nullptr, &wait) < 0) return UT_READ_CLOSED;
  }
}

int UT_GetMessageText(UT_MessageReader* r, int strip, char** text) {
  if (text == nullptr) return 1;
  *text = nullptr;
  size_t length = r != nullptr ? r->length : 0;
  // Only a finished message ends in the terminator, so a partial one is returned whole even with
  // strip set.
  if (r != nullptr && strip && r->complete && length >= r->terminatorLength)
    length -= r->terminatorLength;
  auto* out = static_cast<char*>(std::malloc(length + 1));
  if (out == nullptr) return 1;
  // With no text yet the reader's pointer may be null, so the copy is skipped and the caller gets
  // an allocated empty string.
  if (length) std::memcpy(out, r->text, length);
  out[length] = '\0';
  *text = out;
  return 0;
}

// Looks without waiting. Readable also covers a closed peer, which the next read then reports.
int UT_MessageReaderReadable(UT_MessageReader* r) {
  if (r == nullptr || r->socket < 0) return 0;
  winsock::fd_set set;
  winsock::FdZero(&set);
  winsock::FdSet(r->socket, &set);
  timeval zero{0, 0};
  return winsock::select(0, &set, nullptr, nullptr, &zero) > 0 ? 1 : 0;
}

int UT_MessageReaderSocket(UT_MessageReader* r) {
  return r != nullptr ? r->socket : -1;
}

void UT_FreeMessageReader(UT_MessageReader* r) {
  if (r == nullptr) return;
  std::free(r->terminator);
  std::free(r->text);
  delete r;
}
