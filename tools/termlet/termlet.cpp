// termlet: the console program. The application starts it with a secret
// for the run in its environment; termlet listens on 127.0.0.1 port 2741,
// takes the first connection that passes the handshake, then copies
// standard input to the socket line by line and the socket to standard
// output, until "exit" comes from either side or the application closes
// the connection. A connection that does not pass the handshake gets
// nothing and is closed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AP/Both/ap_handshake.h"
#include "tools/host/host_quote.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPort = 2741;
// How long termlet waits for the application to connect.
constexpr int kConnectMilliseconds = 30000;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool SendAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// The listening side of the handshake: token A within the time, then B.
bool Handshake(int fd, const char* secret) {
  char line[API_TOKEN_LINE];
  size_t got = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(API_HANDSHAKE_MS);
  while (got < sizeof line) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = recv(fd, line + got, sizeof line - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A line feed anywhere but at the end is other input.
    for (size_t i = got; i < got + static_cast<size_t>(n); ++i)
      if (line[i] == '\n' && i + 1 != sizeof line) return false;
    got += static_cast<size_t>(n);
  }
  if (!API_CheckToken(secret, 'A', line, sizeof line)) return false;
  char token[API_TOKEN_LINE + 1];
  API_HandshakeToken(secret, 'B', token);
  token[API_TOKEN_LENGTH] = '\n';
  return SendAll(fd, token, API_TOKEN_LINE);
}

int Listen() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The first connection that passes the handshake, or -1 when none came in
// time.
int AcceptApplication(int listener, const char* secret) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kConnectMilliseconds);
  for (;;) {
    pollfd p{listener, POLLIN, 0};
    const int ready = poll(&p, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return -1;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (Handshake(fd, secret)) return fd;
    close(fd);
  }
}

// Writes one reply line to standard output as the host line `reply "text"`:
// standard output is the host's too, and a reply (which may come from a
// drawing) must not pass for a line of the host.
void PrintReply(const std::string& text) {
  const std::string line = "reply " + HOST_Quote(text) + "\n";
  fwrite(line.data(), 1, line.size(), stdout);
}

// Writes the complete lines of `pending` to standard output; true when the
// application sent "exit".
bool FlushLines(std::string& pending) {
  size_t start = 0;
  for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = pending.substr(start, end - start);
    if (line == "exit") return true;
    PrintReply(line);
  }
  pending.erase(0, start);
  fflush(stdout);
  return false;
}

int Relay(int fd) {
  bool input = true;
  std::string fromInput, fromSocket;
  char buffer[4096];
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {input ? 0 : -1, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (p[0].revents) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      fromSocket.append(buffer, static_cast<size_t>(n));
      if (FlushLines(fromSocket)) return 0;
    }
    if (input && p[1].revents) {
      const ssize_t n = read(0, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // End of input: the application answers what it got, then closes.
        input = false;
        if (!fromInput.empty() && fromInput != "exit") {
          fromInput += '\n';
          SendAll(fd, fromInput.data(), fromInput.size());
        }
        if (fromInput == "exit") return 0;
        shutdown(fd, SHUT_WR);
        continue;
      }
      fromInput.append(buffer, static_cast<size_t>(n));
      size_t start = 0;
      for (size_t end; (end = fromInput.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = fromInput.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "exit") return 0;
        line += '\n';
        if (!SendAll(fd, line.data(), line.size())) return 1;
      }
      fromInput.erase(0, start);
    }
  }
  if (!fromSocket.empty()) {
    PrintReply(fromSocket);
    fflush(stdout);
  }
  return 0;
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  const char* value = getenv(API_CONSOLE_SECRET_VARIABLE);
  if (value == nullptr || std::strlen(value) < API_SECRET_MIN ||
      std::strlen(value) > API_SECRET_MAX) {
    std::fputs("termlet: started without a console secret\n", stderr);
    return 2;
  }
  std::string secret = value;
  unsetenv(API_CONSOLE_SECRET_VARIABLE);
  const int listener = Listen();
  if (listener < 0) {
    std::fprintf(stderr, "termlet: cannot listen on 127.0.0.1 port %d: %s\n", kPort,
                 std::strerror(errno));
    return 1;
  }
  const int fd = AcceptApplication(listener, secret.c_str());
  close(listener);
  if (fd < 0) {
    std::fputs("termlet: the application did not connect\n", stderr);
    return 1;
  }
  const int status = Relay(fd);
  close(fd);
  return status;
}
