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
#include <memory>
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
    std::vector<std::string> envs = HostEnvironment(env);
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

// A loopback socket listening on the wanted port, or on one the system
// chose (wanted 0); -1 when it cannot listen.
int ListenAnyPort(int* port, int wanted = 0) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (wanted != 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(wanted));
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

// The lines of a text.
size_t Lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// A link that cannot be made ends the run with status 1 and one line on
// standard error that says why: a secret file others may read, none at all,
// one reached through a symbolic link, a client with nothing listening on
// its port.
TEST(HostLinks, ALinkThatCannotBeMadeIsAFailure) {
  // Configuration folders of the caller's change nothing: each run gets the
  // test's own.
  const std::string stray = "/tmp/pw_stray_config_" + std::to_string(getpid());
  struct StrayEnvironment {
    // The test program sets both for itself (tests/support/home_env.cpp).
    std::string config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    explicit StrayEnvironment(const std::string& folder) {
      setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
      setenv("HOME", folder.c_str(), 1);
    }
    ~StrayEnvironment() {
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      setenv("HOME", home.c_str(), 1);
    }
  } strayEnvironment(stray);
  Config open(0644), none, good, linked;
  std::remove((none.dir + "/plotwing/api.secret").c_str());
  // A secret file of the user's own with the right mode, reached through a
  // symbolic link.
  const std::string target = linked.dir + "/plotwing/real.secret";
  ASSERT_EQ(std::rename((linked.dir + "/plotwing/api.secret").c_str(), target.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), (linked.dir + "/plotwing/api.secret").c_str()), 0);
  int port = 0;
  const int closed = ListenAnyPort(&port);
  ASSERT_GE(closed, 0);
  close(closed);  // nothing listens there now
  const struct {
    std::vector<std::string> args;
    std::string env, why;
  } cases[] = {
      {{"--api-server", "0"}, open.Env(), "mode 0600"},
      {{"--api-client", std::to_string(port)}, open.Env(), "mode 0600"},
      {{"--api-server", "0"}, none.Env(), "no secret file"},
      {{"--api-server", "0"},
       linked.Env(),
       "no API link: the secret file is a symbolic link (it must be a regular file of the "
       "user's own) (" +
           linked.dir + "/plotwing/api.secret)"},
      {{"--api-client", std::to_string(port)},
       good.Env(),
       "nothing on 127.0.0.1 port " + std::to_string(port) + " answered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.env);
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(kDrawing);
    HostResult r = RunHost(args, {c.env});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.find("Listening"), std::string::npos);
  }
  // A server whose port is held by another program cannot listen.
  const int held = ListenAnyPort(&port);
  ASSERT_GE(held, 0);
  HostResult r =
      RunHost({"--headless", "--api-server", std::to_string(port), kDrawing}, {good.Env()});
  close(held);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot listen on 127.0.0.1 port " + std::to_string(port)),
            std::string::npos)
      << r.err;
  EXPECT_NE(access(stray.c_str(), F_OK), 0);  // nothing was made there
}

// plotwing as the API client of a peer listening on the port: the peer's
// command, ended by the terminator, is answered with the count of sheets
// (the drawing and its new redline sheet). False when the port is taken.
bool ClientAnswers(int wanted, const std::string& terminator) {
  Config config;
  int port = 0;
  const int listener = ListenAnyPort(&port, wanted);
  if (listener < 0) return false;
  Live host(PW_HOST_PROGRAM, {"--headless", "--api-client", std::to_string(port), kDrawing},
            {config.Env()});
  pollfd p{listener, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 20000), 1);
  const int peer = accept(listener, nullptr, nullptr);
  close(listener);
  EXPECT_EQ(API_HandshakeListening(peer, kSecret), 1);
  SendAll(peer, "querycount -sheets" + terminator);
  EXPECT_EQ(ReadFrom(peer, "!0!"), "2!0!");
  close(peer);
  EXPECT_EQ(host.Wait(), 0);
  return true;
}

TEST(HostLinks, ApiClientConnectsAndAnswers) {
  ASSERT_TRUE(ClientAnswers(0, ";"));
}

// A client link to the console's port reads commands ended by a line feed.
TEST(HostLinks, ApiClientOnTheConsolePortReadsLines) {
  if (!ClientAnswers(2741, "\n")) GTEST_SKIP() << "port 2741 is in use on this machine";
}

TEST(HostLinks, ConsoleRepliesOnStandardOutput) {
  HostResult r =
      RunHost({"--headless", "--console", kDrawing}, {}, "querycount -sheets\nquerywindowid\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The drawing and its new redline sheet, as a host line.
  EXPECT_EQ(r.out.find("reply \"2\"\n"), 0u) << r.out;
}

// The console answers each command with one reply line, whatever the reply
// holds: several names, line ends, nothing at all.
TEST(HostLinks, ConsoleAnswersEachCommandWithOneReplyLine) {
  HostResult r = RunHost({"--headless", "--console", "--plugin", PW_PLUGIN_LIBRARY, kDrawing}, {},
                         "querysheets\nzoom -in\nquerywindows\nquerycount -sheets\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "reply \"pic\\nadjacent.001\\n\"\n"
            "reply \"\"\n"
            "reply \"default\\n\"\n"
            "reply \"2\"\n");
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
    // Framed replies: each one line, whatever it holds; a reply "exit" is
    // only a reply.
    for (const char* text : {"two\nnames", "", "back\\slash\r", "exit"}) {
      char* framed = API_FrameConsoleReply(text);
      SendAll(app, framed);
      std::free(framed);
    }
    EXPECT_TRUE(termlet.WaitFor(false, "reply \"exit\"\n")) << termlet.outText;
    EXPECT_EQ(termlet.outText,
              "reply \"a reply\"\nreply \"two\\nnames\"\nreply \"\"\n"
              "reply \"back\\\\slash\\r\"\nreply \"exit\"\n");
    // The application's own "exit" ends termlet and is no reply.
    const std::string before = termlet.outText;
    SendAll(app, "exit\n");
    EXPECT_EQ(termlet.Wait(), 0);
    EXPECT_EQ(termlet.outText, before);
    close(app);
  }
}

// A page's link to a server that sends one byte a second: while plotwing
// downloads it (the command that asked has answered), the commands that come
// on standard input are answered.
TEST(HostLinks, ASlowDownloadLeavesTheHostAnswering) {
  char folder[] = "/tmp/pw_slowXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  pwtest::LoopbackServer server("http", folder);
  ASSERT_GT(server.port(), 0);
  // Only the server's end ends the download.
  Live host(PW_HOST_PROGRAM, {"--headless", "--plugin", PW_PLUGIN_LIBRARY, kDrawing},
            {"PLOTWING_STALL_MS=600000"});
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/drip?a.cgm";
  host.Write("openurl " + url + "\n");
  ASSERT_TRUE(host.WaitFor(false, "geturl null", 60000)) << host.outText << host.errText;
  // The download has begun and goes on for a while.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  host.Write("querywindows\n");
  EXPECT_TRUE(host.WaitFor(false, "reply \"default\\n\"", 60000)) << host.outText;
  EXPECT_EQ(host.outText.find("box "), std::string::npos) << "answered during the download";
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

// Reads the host's output until it holds more than `replies` reply lines;
// false when a minute goes by first (a hung run).
bool WaitForReplyAfter(Live& host, size_t replies) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Replies(host.outText) <= replies) {
    if (Clock::now() > deadline || host.out < 0) return false;
    host.Pump(1000);
  }
  return true;
}

// The plug-in fetches a drawing for the page from a server that sends one
// byte a second. Meanwhile the console's commands run, but closing the
// window or opening another file into it is refused with a message and runs
// nothing; once the server has gone the fetch ends, and the window is whole.
TEST(HostLinks, APluginFetchLeavesTheWindowWorking) {
  char folder[] = "/tmp/pw_fetchXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  auto server = std::make_unique<pwtest::LoopbackServer>("http", folder);
  ASSERT_GT(server->port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/drip?a.cgm";
  // Only the server's end ends the fetch.
  Live host(PW_HOST_PROGRAM,
            {"--headless", "--console", "--plugin", PW_PLUGIN_LIBRARY, kDrawing, "--run",
             "queryzoomfactor", "--run", "openfile -file " + url},
            {"PLOTWING_STALL_MS=600000"});
  ASSERT_TRUE(host.WaitFor(false, "reply ", 60000)) << host.errText;
  // The page's reply, printed by the host: "reply "FACTOR\n"".
  const size_t first = host.outText.find('\n') + 1;
  const std::string factor = host.outText.substr(7, host.outText.find('\\') - 7);
  // Each command is answered while the fetch goes on.
  const char* const kAsked[] = {"querywindows",
                                "zoom -in",
                                "queryzoomfactor",
                                "closewindow",
                                "openfile -file " PW_TEST_SOURCE_DIR "/adjacent.cgm",
                                "querysheets"};
  for (const char* command : kAsked) {
    const size_t replies = Replies(host.outText);
    host.Write(std::string(command) + "\n");
    EXPECT_TRUE(WaitForReplyAfter(host, replies)) << command << host.outText;
    EXPECT_EQ(host.outText.find("box \"Fetching File\" \"cannot"), std::string::npos)
        << command << host.outText;
  }
  const std::string during = host.outText.substr(first);
  EXPECT_NE(during.find("reply \"default\\n\"\n"), std::string::npos) << during;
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
  EXPECT_NE(factor, "");
  EXPECT_EQ(during.find("reply \"" + factor + "\""), std::string::npos) << during;
  // The server goes: the fetch ends, told in a message.
  const size_t replies = Replies(host.outText);
  server.reset();
  EXPECT_TRUE(WaitForReplyAfter(host, replies)) << host.outText;
  // The page's command answers with its own reply, none of the console's.
  const size_t last = host.outText.rfind("reply ");
  EXPECT_EQ(host.outText.substr(last, host.outText.find('\n', last) - last), "reply \"\"")
      << host.outText;
  const size_t ended = host.outText.size();
  host.Write("querywindows\nquerysheets\n");
  EXPECT_TRUE(WaitForReplyAfter(host, Replies(host.outText) + 1)) << host.outText;
  const std::string after = host.outText.substr(ended);
  const size_t windows = after.find("reply \"default\\n\"\n");
  EXPECT_NE(windows, std::string::npos) << after;
  EXPECT_NE(after.find(sheets, windows), std::string::npos) << after;
  EXPECT_EQ(after.find(refusal), std::string::npos) << after;
  host.CloseInput();
  EXPECT_EQ(host.Wait(60000), 0) << host.errText;
  EXPECT_EQ(host.errText.find("Sanitizer"), std::string::npos) << host.errText;
  std::system((std::string("rm -rf '") + folder + "'").c_str());
}

// A socket peer's commands run while the plug-in fetches too.
TEST(HostLinks, APeerIsAnsweredWhileThePluginFetches) {
  Config config;
  auto server = std::make_unique<pwtest::LoopbackServer>("http", config.dir);
  ASSERT_GT(server->port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/drip?a.cgm";
  // Only the server's end ends the fetch.
  Live host(PW_HOST_PROGRAM,
            {"--headless", "--api-server", "0", kDrawing, "--run", "openfile -file " + url},
            {config.Env(), "PLOTWING_STALL_MS=600000"});
  const int port = host.ListeningPort();
  ASSERT_GT(port, 0) << host.errText;
  // The peer comes while the fetch runs, and is answered.
  const int peer = Authenticated(port);
  ASSERT_GE(peer, 0);
  SendAll(peer, "querycount -sheets;");
  EXPECT_EQ(ReadFrom(peer, "!0!", nullptr, 60000), "2!0!");
  host.Pump(0);
  EXPECT_EQ(host.outText.find("reply "), std::string::npos) << "answered during the fetch";
  // The server goes: the fetch ends and its command answers.
  server.reset();
  EXPECT_TRUE(host.WaitFor(false, "reply ", 60000)) << host.outText << host.errText;
  close(peer);
  host.CloseInput();
  EXPECT_EQ(host.Wait(60000), 0) << host.errText;
  EXPECT_EQ(host.errText.find("Sanitizer"), std::string::npos) << host.errText;
}

}  // namespace
