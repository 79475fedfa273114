// plotwing's links as a user runs them: an API peer on a loopback port, the
// console through termlet on standard input and output, and termlet on its
// own.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ap_handshake.h"
#include "tests/host/host_process.h"
#include "tests/platform/inet/loopback_server.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kDrawing = std::string(PW_TEST_SOURCE_DIR) + "/adjacent.cgm";  // one sheet
const char kSecret[] = "the-api-secret-of-the-test";

// A program running with its three standard streams on pipes.
struct Live {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
  std::string outText, errText;

  Live(const std::string& program, const std::vector<std::string>& args,
       const std::vector<std::string>& env) {
    int o[2], e[2], i[2];
    // Close on exec, so that processes spawned side by side hold none of
    // each other's pipe ends.
    if (pipe2(o, O_CLOEXEC) != 0 || pipe2(e, O_CLOEXEC) != 0 || pipe2(i, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, i[0], 0);
    posix_spawn_file_actions_adddup2(&actions, o[1], 1);
    posix_spawn_file_actions_adddup2(&actions, e[1], 2);
    for (int fd : {o[0], o[1], e[0], e[1], i[0], i[1]})
      posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> envs;
    for (char** p = environ; *p != nullptr; ++p) envs.push_back(*p);
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(o[1]);
    close(e[1]);
    close(i[0]);
    in = i[1];
    out = o[0];
    err = e[0];
  }
  ~Live() {
    CloseInput();
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
    if (err >= 0) close(err);
  }
  void Write(const std::string& text) {
    ASSERT_EQ(write(in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseInput() {
    if (in >= 0) close(in);
    in = -1;
  }
  // Reads both outputs until `text` shows in the chosen one, or the time
  // runs out.
  bool WaitFor(bool inErr, const std::string& text, int ms = 20000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if ((inErr ? errText : outText).find(text) != std::string::npos) return true;
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (left <= 0 || (out < 0 && err < 0)) return false;
      Pump(left);
    }
  }
  void Pump(int ms) {
    pollfd p[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    if (poll(p, 2, ms) <= 0) return;
    for (int k = 0; k < 2; ++k) {
      if (!p[k].revents) continue;
      char buffer[4096];
      const ssize_t n = read(p[k].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(p[k].fd);
        (k == 0 ? out : err) = -1;
      } else {
        (k == 0 ? outText : errText).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  // The exit status, or -1 when the program is still running at the limit.
  int Wait(int ms = 20000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      Pump(20);
    }
    return -1;
  }
  int ListeningPort() {
    if (!WaitFor(true, "Listening on 127.0.0.1 port ")) return -1;
    const size_t at = errText.find("Listening on 127.0.0.1 port ");
    return std::atoi(errText.c_str() + at + std::strlen("Listening on 127.0.0.1 port "));
  }
};

// A private configuration folder holding the API secret file.
struct Config {
  std::string dir;
  explicit Config(mode_t mode = 0600, const char* secret = kSecret) {
    char name[] = "/tmp/pw_linksXXXXXX";
    dir = mkdtemp(name);
    mkdir((dir + "/plotwing").c_str(), 0700);
    const std::string file = dir + "/plotwing/api.secret";
    std::ofstream(file) << secret << "\n";
    chmod(file.c_str(), mode);
  }
  ~Config() { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string Env() const { return "XDG_CONFIG_HOME=" + dir; }
};

int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void SendAll(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Reads until `until` shows, the peer closes or the time runs out; the
// flag tells whether the peer closed.
std::string ReadFrom(int fd, const std::string& until, bool* closed = nullptr, int ms = 20000) {
  std::string text;
  if (closed) *closed = false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (until.empty() || text.find(until) == std::string::npos) {
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) break;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// A loopback socket listening on a port the system chose, or -1.
int ListenAnyPort(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

// A client that passed the handshake, or -1.
int Authenticated(int port, const char* secret = kSecret) {
  const int fd = ConnectTo(port);
  if (fd < 0) return -1;
  if (!API_HandshakeConnecting(fd, secret)) {
    close(fd);
    return -1;
  }
  return fd;
}

// A stranger that knows the secret's proofs of another connection: it sends
// a nonce, takes the server's, and answers with a proof made for another
// nonce of the server (as one recorded elsewhere would be).
std::string ReplayedProof(int fd) {
  const std::string c(64, 'c');
  SendAll(fd, c + "\n");
  std::string l = ReadFrom(fd, "\n", nullptr, 10000);
  char proof[API_TOKEN_LENGTH + 1];
  API_HandshakeProof(kSecret, 'A', c.c_str(), std::string(64, 'd').c_str(), proof);
  return std::string(proof) + "\n";
}

// The /proc/net/tcp line of a listening socket on that port.
std::string ListenLine(int port) {
  std::ifstream tcp("/proc/net/tcp");
  char local[32];
  std::snprintf(local, sizeof local, ":%04X ", port);
  std::string line;
  while (std::getline(tcp, line)) {
    if (line.find(local) != std::string::npos && line.find(" 0A ") != std::string::npos)
      return line;
  }
  return "";
}

TEST(HostLinks, ApiServerServesOnePeerThatKnowsTheSecret) {
  Config config;
  Live host(PW_HOST_PROGRAM, {"--headless", "--api-server", "0", kDrawing}, {config.Env()});
  const int port = host.ListeningPort();
  ASSERT_GT(port, 0) << host.errText;
  // Bound to the loopback address only.
  const std::string listen = ListenLine(port);
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  EXPECT_NE(listen.find(local), std::string::npos) << listen;

  // Strangers: the wrong secret, a proof of another connection and other
  // input are closed without a proof of the server, and the server goes on
  // listening.
  EXPECT_EQ(Authenticated(port, "not-the-secret-at-all"), -1);
  for (int kind = 0; kind < 3; ++kind) {
    const int stranger = ConnectTo(port);
    ASSERT_GE(stranger, 0);
    SendAll(stranger, kind == 0   ? ReplayedProof(stranger)
                      : kind == 1 ? std::string(64, 'x') + "\n"
                                  : std::string("querycount -sheets;\n"));
    bool closed = false;
    EXPECT_EQ(ReadFrom(stranger, "", &closed, 10000), "");
    EXPECT_TRUE(closed);
    close(stranger);
  }

  const int peer = Authenticated(port);
  ASSERT_GE(peer, 0);
  // The listening socket is gone: the one peer has come.
  EXPECT_EQ(ListenLine(port), "");
  SendAll(peer, "querycount -sheets;");
  EXPECT_EQ(ReadFrom(peer, "!0!"), "2!0!");  // the drawing and its new redline sheet
  // Peers run the restricted set: no writes.
  const std::string target = config.dir + "/written.cgm";
  SendAll(peer, "savewindow -file " + target + ";");
  EXPECT_EQ(ReadFrom(peer, "!"), "!1!");
  EXPECT_NE(access(target.c_str(), F_OK), 0);
  SendAll(peer, "blockbegin;");
  EXPECT_EQ(ReadFrom(peer, "!"), "!1!");
  // A message over 1 MiB closes the link; the host then ends.
  SendAll(peer, std::string(2 << 20, 'a'));
  bool closed = false;
  ReadFrom(peer, "", &closed, 20000);
  EXPECT_TRUE(closed);
  close(peer);
  EXPECT_EQ(host.Wait(), 0) << host.errText;
  EXPECT_NE(host.errText.find("over the size limit"), std::string::npos);
}

TEST(HostLinks, ApiNeedsAPrivateSecretFile) {
  Config open(0644);
  HostResult r = RunHost({"--headless", "--api-server", "0", kDrawing}, {open.Env()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("mode 0600"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Listening"), std::string::npos);
}

TEST(HostLinks, ApiClientConnectsAndAnswers) {
  Config config;
  int port = 0;
  const int listener = ListenAnyPort(&port);
  ASSERT_GE(listener, 0);
  Live host(PW_HOST_PROGRAM, {"--headless", "--api-client", std::to_string(port), kDrawing},
            {config.Env()});
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 20000), 1);
  const int peer = accept(listener, nullptr, nullptr);
  close(listener);
  EXPECT_EQ(API_HandshakeListening(peer, kSecret), 1);
  SendAll(peer, "querycount -sheets;");
  EXPECT_EQ(ReadFrom(peer, "!0!"), "2!0!");  // the drawing and its new redline sheet
  close(peer);
  EXPECT_EQ(host.Wait(), 0);
}

TEST(HostLinks, ConsoleRepliesOnStandardOutput) {
  HostResult r =
      RunHost({"--headless", "--console", kDrawing}, {}, "querycount -sheets\nquerywindowid\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The drawing and its new redline sheet, as a host line.
  EXPECT_EQ(r.out.find("reply \"2\"\n"), 0u) << r.out;
}

TEST(HostLinks, ConsoleBlockRunsAsAScriptThatReachesTheApiPeer) {
  Config config;
  Live host(PW_HOST_PROGRAM, {"--headless", "--console", "--api-server", "0", kDrawing},
            {config.Env()});
  const int port = host.ListeningPort();
  ASSERT_GT(port, 0) << host.errText;
  const int peer = Authenticated(port);
  ASSERT_GE(peer, 0);
  host.Write("querycount -sheets\n");
  EXPECT_TRUE(host.WaitFor(false, "reply \"2\"\n")) << host.outText << host.errText;
  host.Write("blockbegin\nSub Main\nZX_SendApi \"hello from the console\"\nEnd Sub\nblockend\n");
  EXPECT_NE(ReadFrom(peer, "hello from the console").find("hello from the console"),
            std::string::npos);
  // sendtoapi writes its text unchanged, with no terminator added.
  host.Write("sendtoapi -string \"plain text\"\n");
  EXPECT_NE(ReadFrom(peer, "plain text").find("plain text"), std::string::npos);
  host.CloseInput();
  close(peer);
  EXPECT_EQ(host.Wait(), 0) << host.errText;
}

// The console listens on a port of its own run: a program holding the old
// fixed port 2741 changes nothing, and two consoles run side by side.
TEST(HostLinks, ConsolesNeedNoFixedPort) {
  const int squatter = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(2741);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int on = 1;
  setsockopt(squatter, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const bool held =
      bind(squatter, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(squatter, 4) == 0;
  HostResult results[2];
  std::thread other([&] {
    results[1] = RunHost({"--headless", "--console", kDrawing}, {}, "querycount -sheets\n");
  });
  results[0] = RunHost({"--headless", "--console", kDrawing}, {}, "querycount -sheets\n");
  other.join();
  for (const HostResult& r : results) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("reply \"2\"\n"), 0u) << r.out << r.err;
  }
  // Nothing ever came to the old port.
  if (held) {
    pollfd p{squatter, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);
  }
  close(squatter);
}

// termlet connects to the port it is given and links only with a peer that
// proves the secret of the run.
TEST(HostLinks, TermletAnswersOnlyTheApplication) {
  const std::string secret = "console-secret-of-this-run-0123456789";
  {
    // Without a secret and a port termlet does not start.
    Live bare(PW_TERMLET_PROGRAM, {}, {});
    EXPECT_EQ(bare.Wait(), 2);
  }
  for (bool right : {false, true}) {
    SCOPED_TRACE(right);
    int port = 0;
    const int listener = ListenAnyPort(&port);
    ASSERT_GE(listener, 0);
    Live termlet(PW_TERMLET_PROGRAM, {},
                 {std::string(API_CONSOLE_SECRET_VARIABLE) + "=" + secret,
                  std::string(API_CONSOLE_PORT_VARIABLE) + "=" + std::to_string(port)});
    termlet.Write("typed before the application came\n");
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    const int app = accept(listener, nullptr, nullptr);
    close(listener);
    if (!right) {
      // Someone else's secret: termlet sends nothing and ends.
      EXPECT_EQ(API_HandshakeListening(app, "someone-else-entirely-0123"), 0);
      shutdown(app, SHUT_WR);
      bool closed = false;
      EXPECT_EQ(ReadFrom(app, "", &closed, 10000), "");
      EXPECT_EQ(termlet.Wait(), 1);
      EXPECT_EQ(termlet.outText, "");
      close(app);
      continue;
    }
    ASSERT_EQ(API_HandshakeListening(app, secret.c_str()), 1) << termlet.errText;
    EXPECT_EQ(ReadFrom(app, "\n"), "typed before the application came\n");
    SendAll(app, "a reply\n");
    EXPECT_TRUE(termlet.WaitFor(false, "reply \"a reply\"\n"));
    SendAll(app, "exit\n");
    EXPECT_EQ(termlet.Wait(), 0);
    EXPECT_EQ(termlet.outText.find("exit"), std::string::npos);
    close(app);
  }
}

// A page's link to a server that sends one byte a second: while plotwing
// downloads it, the commands that come on standard input are answered at
// once.
TEST(HostLinks, ASlowDownloadLeavesTheHostAnswering) {
  char folder[] = "/tmp/pw_slowXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  pwtest::LoopbackServer server("http", folder);
  ASSERT_GT(server.port(), 0);
  Live host(PW_HOST_PROGRAM, {"--headless", "--plugin", PW_PLUGIN_LIBRARY, kDrawing}, {});
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/drip?a.cgm";
  host.Write("openurl " + url + "\n");
  ASSERT_TRUE(host.WaitFor(false, "geturl null")) << host.outText << host.errText;
  // The download has begun and goes on for a while.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto asked = Clock::now();
  host.Write("querywindows\n");
  EXPECT_TRUE(host.WaitFor(false, "reply \"default\\n\"", 5000)) << host.outText;
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(3));
  host.CloseInput();
  std::system((std::string("rm -rf '") + folder + "'").c_str());
}

}  // namespace

namespace {

// Counts the reply lines so far.
size_t Replies(const std::string& out) {
  size_t n = 0;
  for (size_t at = 0; (at = out.find("reply ", at)) != std::string::npos; ++at)
    if (at == 0 || out[at - 1] == '\n') ++n;
  return n;
}

// The plug-in fetches a drawing from a server that sends one byte a
// second. Meanwhile the page's commands run at once, but closing the window
// or opening another file into it is refused with a message and runs
// nothing; the stall limit then ends the fetch, and the window is whole.
TEST(HostLinks, APluginFetchLeavesTheWindowWorking) {
  char folder[] = "/tmp/pw_fetchXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  pwtest::LoopbackServer server("http", folder);
  ASSERT_GT(server.port(), 0);
  Live host(PW_HOST_PROGRAM, {"--headless", "--plugin", PW_PLUGIN_LIBRARY, kDrawing},
            {"PLOTWING_STALL_MS=4000"});
  host.Write("queryzoomfactor\n");
  ASSERT_TRUE(host.WaitFor(false, "reply ")) << host.errText;
  const std::string before = host.outText;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/drip?a.cgm";
  const auto started = Clock::now();
  host.Write("openfile -file " + url + "\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Each command answers within a second while the fetch goes on.
  const char* const kAsked[] = {"querywindows",
                                "zoom -in",
                                "queryzoomfactor",
                                "closewindow",
                                "openfile -file " PW_TEST_SOURCE_DIR "/adjacent.cgm",
                                "querysheets"};
  for (const char* command : kAsked) {
    const size_t replies = Replies(host.outText);
    const auto asked = Clock::now();
    host.Write(std::string(command) + "\n");
    while (Replies(host.outText) == replies && Clock::now() - asked < std::chrono::seconds(3))
      host.Pump(20);
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1)) << command << "\n" << host.outText;
  }
  const std::string during = host.outText.substr(before.size());
  EXPECT_NE(during.find("reply \"default\\n\""), std::string::npos) << during;
  // Two refusals, each with the message; the window and its one sheet stay.
  const std::string refusal =
      "box \"Fetching File\" \"A file is being fetched. Wait until it has arrived, or press "
      "Escape to cancel it.\"";
  size_t refusals = 0;
  for (size_t at = 0; (at = during.find(refusal, at)) != std::string::npos; ++at) ++refusals;
  EXPECT_EQ(refusals, 2u) << during;
  const std::string sheets = "reply \"pic\\nadjacent.001\\n\"\n";
  EXPECT_NE(during.find(sheets), std::string::npos) << during;
  // The zoom took effect while the fetch ran.
  const size_t factor = before.rfind("reply ");
  EXPECT_EQ(during.find(before.substr(factor)), std::string::npos) << during;
  // The stall limit ends the fetch.
  EXPECT_TRUE(host.WaitFor(
      false, "box \"Fetching File\" \"The transfer made no progress for too long.\"", 15000))
      << host.outText;
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(12));
  const size_t ended = host.outText.size();
  host.Write("querywindows\nquerysheets\n");
  EXPECT_TRUE(host.WaitFor(false, "reply \"default\\n\"\n" + sheets, 5000)) << host.outText;
  EXPECT_EQ(host.outText.find(refusal, ended), std::string::npos);
  host.CloseInput();
  EXPECT_EQ(host.Wait(), 0) << host.errText;
  EXPECT_EQ(host.errText.find("Sanitizer"), std::string::npos) << host.errText;
  std::system((std::string("rm -rf '") + folder + "'").c_str());
}

// A socket peer's commands run while the plug-in fetches too.
TEST(HostLinks, APeerIsAnsweredWhileThePluginFetches) {
  Config config;
  pwtest::LoopbackServer server("http", config.dir);
  ASSERT_GT(server.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/drip?a.cgm";
  const auto started = Clock::now();
  Live host(PW_HOST_PROGRAM,
            {"--headless", "--api-server", "0", kDrawing, "--run", "openfile -file " + url},
            {config.Env(), "PLOTWING_STALL_MS=3000"});
  const int port = host.ListeningPort();
  ASSERT_GT(port, 0) << host.errText;
  // The peer comes while the fetch runs, and is answered at once.
  const int peer = Authenticated(port);
  ASSERT_GE(peer, 0);
  const auto asked = Clock::now();
  SendAll(peer, "querycount -sheets;");
  EXPECT_EQ(ReadFrom(peer, "!0!", nullptr, 3000), "2!0!");
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1));
  host.Pump(0);
  EXPECT_EQ(host.outText.find("no progress"), std::string::npos) << "answered during the fetch";
  EXPECT_TRUE(host.WaitFor(false, "The transfer made no progress for too long.", 15000))
      << host.outText << host.errText;
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
  close(peer);
  host.CloseInput();
  EXPECT_EQ(host.Wait(), 0) << host.errText;
  EXPECT_EQ(host.errText.find("Sanitizer"), std::string::npos) << host.errText;
}

}  // namespace
