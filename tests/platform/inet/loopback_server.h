// Starts one of the loopback servers of inet_servers.py for a test and ends
// it with the test.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/inet/inet_address.h"

// Tests of other folders point this at tests/platform/inet/inet_servers.py.
#ifndef PW_INET_SERVERS_SCRIPT
#define PW_INET_SERVERS_SCRIPT PW_TEST_SOURCE_DIR "/inet_servers.py"
#endif

namespace pwtest {

// Percent-encodes everything but letters and digits, for an address in a
// query ("redirect-to=").
inline std::string Encoded(const std::string& text) {
  return InetPercentEncode(text, [](unsigned char c) { return std::isalnum(c) != 0; });
}

class LoopbackServer {
 public:
  // mode: "http", "https" or "ftp"; folder: the server's working folder.
  LoopbackServer(const std::string& mode, const std::string& folder,
                 const std::vector<std::string>& extra = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    std::string script = PW_INET_SERVERS_SCRIPT;
    std::vector<std::string> args = {"/usr/bin/python3", script, mode, folder};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    // The port line, waited for at most twenty seconds.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) == 1) {
      char buf[64];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
  }
  ~LoopbackServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace pwtest
