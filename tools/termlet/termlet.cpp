// termlet: the console program. The application starts it with a secret
// and a loopback port for the run in its environment; termlet connects to
// 127.0.0.1 on that port, and when both sides have passed the handshake it
// copies standard input to the socket line by line and the socket's reply
// lines to standard output as `reply "text"` host lines, one for each reply
// whatever it holds, until "exit" comes from either side or the application
// closes the connection. A peer that does not pass the handshake gets
// nothing.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_handshake.h"
#include "tools/host/host_quote.h"

namespace {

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

// A connection to the application's loopback port, or -1.
int ConnectApplication(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Writes the reply of one line of the application (a framed reply, see
// ap_handshake.h) to standard output as the host line `reply "text"`:
// standard output is the host's too, and a reply (which may come from a
// drawing) must not pass for a line of the host. Each line goes out whole
// at once, so that no line of the host comes into the middle of it.
void PrintReply(const std::string& received) {
  char* text = API_UnframeConsoleReply(received.data(), received.size());
  if (text == nullptr) return;
  const std::string line = "reply " + HOST_Quote(text) + "\n";
  std::free(text);
  fwrite(line.data(), 1, line.size(), stdout);
  fflush(stdout);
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
  if (!fromSocket.empty()) PrintReply(fromSocket);
  return 0;
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  const char* value = getenv(API_CONSOLE_SECRET_VARIABLE);
  const char* portText = getenv(API_CONSOLE_PORT_VARIABLE);
  const long port = portText != nullptr ? std::strtol(portText, nullptr, 10) : 0;
  if (value == nullptr || std::strlen(value) < API_SECRET_MIN ||
      std::strlen(value) > API_SECRET_MAX || port <= 0 || port > 65535) {
    std::fputs("termlet: started without a console secret and port\n", stderr);
    return 2;
  }
  std::string secret = value;
  unsetenv(API_CONSOLE_SECRET_VARIABLE);
  unsetenv(API_CONSOLE_PORT_VARIABLE);
  const int fd = ConnectApplication(static_cast<int>(port));
  if (fd < 0) {
    std::fprintf(stderr, "termlet: cannot connect to 127.0.0.1 port %ld: %s\n", port,
                 std::strerror(errno));
    return 1;
  }
  if (!API_HandshakeConnecting(fd, secret.c_str())) {
    std::fputs("termlet: the application did not pass the handshake\n", stderr);
    close(fd);
    return 1;
  }
  const int status = Relay(fd);
  close(fd);
  return status;
}
