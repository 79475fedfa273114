// The socket toolkit, the message reader and the handshake's tokens and
// secret file, on real loopback connections.

#include "app/api_toolkit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/ap_api.h"
#include "app/ap_handshake.h"
#include "app/ap_state.h"
#include "platform/win32/win_sockets.h"

namespace {

// A POSIX listener on 127.0.0.1 with a port the system picks.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~Listener() { close(fd); }
};

class ApiToolkit : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(API_Startup(), 1); }
  void TearDown() override {
    API_DisconnectAll();
    if (peer >= 0) close(peer);
  }
  // A toolkit connection to a fresh listener; `peer` is the far end.
  int Connect(Listener& l) {
    const int h = API_AllocConnection();
    EXPECT_GE(h, 0);
    API_SetHostName(h, "127.0.0.1", nullptr);
    API_SetPort(h, l.port, nullptr);
    API_SetReadFunc(h, API_DefaultRead);
    API_SetWriteFunc(h, API_DefaultWrite);
    EXPECT_EQ(API_ConnectToServer(h), 1);
    peer = accept(l.fd, nullptr, nullptr);
    return h;
  }
  int peer = -1;
};

void Send(int fd, const std::string& text) {
  ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

std::string Text(UT_MessageReader* reader, int strip) {
  char* text = nullptr;
  EXPECT_EQ(UT_GetMessageText(reader, strip, &text), 0);
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

// Each row: the terminator, the pieces the peer sends (with a read after
// each), whether it closes at the end, the last read's result and the text.
struct ReaderCase {
  const char* name;
  const char* terminator;
  std::vector<std::string> pieces;
  bool closeAfter;
  int result;
  std::string stripped;
};

TEST_F(ApiToolkit, ReaderTable) {
  const ReaderCase cases[] = {
      // A byte that breaks a partial match is tested again.
      {"repeated first byte", "blockend;", {"bblockend;"}, false, UT_READ_COMPLETE, "b"},
      {"terminator inside", "blockend;", {"abc;blockend;"}, false, UT_READ_COMPLETE, "abc;"},
      {"overlapping prefix", "aab", {"xaaab"}, false, UT_READ_COMPLETE, "xa"},
      {"split across sends",
       ";",
       {"query", "count -sh", "eets;"},
       false,
       UT_READ_COMPLETE,
       "querycount -sheets"},
      {"terminator split", "blockend;", {"x blocke", "nd;"}, false, UT_READ_COMPLETE, "x "},
      {"peer closes mid-message", ";", {"ab"}, true, UT_READ_CLOSED, "ab"},
      {"line terminator", "\n", {"querywindowid\r\n"}, false, UT_READ_COMPLETE, "querywindowid\r"},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    Listener l;
    int h = Connect(l);
    UT_MessageReader* reader = nullptr;
    ASSERT_EQ(UT_NewMessageReader(&reader, API_GetSocketFd(h), c.terminator), 0);
    int result = 0;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      Send(peer, c.pieces[i]);
      if (c.closeAfter && i + 1 == c.pieces.size()) {
        close(peer);
        peer = -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      result = UT_ReadMessage(reader, 1);
      // Pieces before the last leave the message open.
      if (i + 1 < c.pieces.size()) {
        EXPECT_EQ(result, UT_READ_AGAIN);
      }
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Text(reader, 1), c.stripped);
    UT_FreeMessageReader(reader);
    API_Disconnect(&h);
    if (peer >= 0) close(peer);
    peer = -1;
  }
}

TEST_F(ApiToolkit, ReaderKeepsNothingAfterTheMessageAndCapsItsSize) {
  Listener l;
  const int h = Connect(l);
  UT_MessageReader* reader = nullptr;
  ASSERT_EQ(UT_NewMessageReader(&reader, API_GetSocketFd(h), ";"), 0);
  Send(peer, "one;two;");
  EXPECT_EQ(UT_ReadMessageWithin(reader, 2000), UT_READ_COMPLETE);
  EXPECT_EQ(Text(reader, 1), "one");
  EXPECT_EQ(UT_ReadMessageWithin(reader, 2000), UT_READ_COMPLETE);
  EXPECT_EQ(Text(reader, 0), "two;");
  // Nothing more comes: the wait ends at its limit.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(UT_ReadMessageWithin(reader, 150), UT_READ_AGAIN);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
  // A message longer than the cap ends the read.
  UT_SetMessageCap(reader, 16);
  Send(peer, std::string(40, 'x') + ";");
  EXPECT_EQ(UT_ReadMessageWithin(reader, 2000), UT_READ_TOO_LONG);
  UT_FreeMessageReader(reader);
}

TEST_F(ApiToolkit, TableOf254HandlesAndNoSocketIsMinusOne) {
  std::vector<int> handles;
  for (int i = 0; i < API_MAX_CONNECTIONS; ++i) {
    const int h = API_AllocConnection();
    ASSERT_GE(h, 0);
    handles.push_back(h);
  }
  EXPECT_EQ(API_AllocConnection(), -1);  // the 255th
  // A fresh entry has no socket; releasing it closes no descriptor, not
  // even 0 (a process without standard input gets its first socket there).
  const int probe = handles[7];
  EXPECT_EQ(API_GetSocketFd(probe), -1);
  const bool zeroOpen = fcntl(0, F_GETFD) != -1;
  int h = probe;
  EXPECT_EQ(API_Disconnect(&h), 1);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(fcntl(0, F_GETFD) != -1, zeroOpen);
  EXPECT_EQ(API_AllocConnection(), probe);  // reused
  // Port and label.
  API_SetPort(probe, 0, nullptr);
  EXPECT_EQ(API_GetPort(probe), 2711);
  EXPECT_STREQ(API_GetConnection(probe)->label, "PORT:2711");
  API_SetPort(probe, 3000, nullptr);
  EXPECT_EQ(API_GetPort(probe), 3000);
  EXPECT_STREQ(API_GetConnection(probe)->label, "PORT:2711");
  for (int x : handles) API_Deallocate(x);
}

int FailingWrite(int, int, const char*, int* length) {
  *length = -1;
  return -1;
}

TEST_F(ApiToolkit, WriteReportsFailureAndFinishesShortSends) {
  Listener l;
  const int h = Connect(l);
  int length = 3;
  API_SetWriteFunc(h, nullptr);
  EXPECT_EQ(API_Write(h, "abc", &length), 0);
  API_SetWriteFunc(h, FailingWrite);
  EXPECT_EQ(API_Write(h, "abc", &length), 0);
  API_SetWriteFunc(h, API_DefaultWrite);
  // A non-blocking socket fills up long before 8 MiB: the rest waits until
  // the peer reads, and every byte arrives.
  u_long on = 1;
  ASSERT_EQ(winsock::ioctlsocket(API_GetSocketFd(h), FIONBIO, &on), 0);
  std::string big(8 << 20, 'q');
  size_t received = 0;
  std::thread reader([&] {
    char buffer[65536];
    ssize_t n;
    while ((n = recv(peer, buffer, sizeof buffer, 0)) > 0) received += static_cast<size_t>(n);
  });
  length = static_cast<int>(big.size());
  EXPECT_EQ(API_Write(h, big.data(), &length), 1);
  EXPECT_EQ(length, static_cast<int>(big.size()));
  int copy = h;
  API_Disconnect(&copy);
  reader.join();
  EXPECT_EQ(received, big.size());
  // A peer that is gone: failure, not success.
  const int h2 = Connect(l);
  close(peer);
  peer = -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  bool failed = false;
  for (int i = 0; i < 20 && !failed; ++i) {
    length = 1000;
    failed = API_Write(h2, big.data(), &length) == 0;
  }
  EXPECT_TRUE(failed);
}

TEST_F(ApiToolkit, MasterConnectionListensOnLoopbackOnly) {
  const int h = API_AllocConnection();
  API_SetHostName(h, "0.0.0.0", nullptr);
  API_UseAnyPort(h);
  ASSERT_EQ(API_AllocMasterConnection(h), 1);
  sockaddr_in a{};
  socklen_t n = sizeof a;
  ASSERT_EQ(getsockname(API_GetSocketFd(h), reinterpret_cast<sockaddr*>(&a), &n), 0);
  EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(ntohs(a.sin_port), API_GetPort(h));
  EXPECT_NE(API_GetPort(h), 0);
}

TEST(ApiSend, WithoutConnectionSaysSoAndFails) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(AP_ApiSend("x"), 0);
  EXPECT_EQ(AP_ApiSend(""), 1);
  EXPECT_EQ(AP_ApiConnected(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "[AP_ApiSend] ***No connection to send message to.***"),
            std::string::npos);
}

std::string HexOf(const uint8_t* bytes, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; ++i) std::snprintf(two, sizeof two, "%02x", bytes[i]), out += two;
  return out;
}

TEST(Handshake, ProofsAndSecretFile) {
  uint8_t digest[32];
  API_Sha256("abc", 3, digest);
  EXPECT_EQ(digest[0], 0xba);
  EXPECT_EQ(digest[31], 0xad);
  std::string million(1000000, 'a');
  API_Sha256(million.data(), million.size(), digest);
  EXPECT_EQ(digest[0], 0xcd);
  EXPECT_EQ(digest[31], 0xd0);
  // Known answers of HMAC-SHA-256: a short key, and a key longer than a
  // block (hashed first).
  API_HmacSha256("Jefe", 4, "what do ya want for nothing?", 28, digest);
  EXPECT_EQ(HexOf(digest, 32), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  const std::string longKey(131, '\xaa');
  const char kLongData[] = "Test Using Larger Than Block-Size Key - Hash Key First";
  API_HmacSha256(longKey.data(), longKey.size(), kLongData, sizeof kLongData - 1, digest);
  EXPECT_EQ(HexOf(digest, 32), "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");

  const std::string c(64, '1'), l(64, '2'), other(64, '3');
  char a[API_TOKEN_LENGTH + 1], b[API_TOKEN_LENGTH + 1];
  API_HandshakeProof("secret-secret-secret", 'A', c.c_str(), l.c_str(), a);
  API_HandshakeProof("secret-secret-secret", 'B', c.c_str(), l.c_str(), b);
  EXPECT_STRNE(a, b);
  const std::string line = std::string(a) + "\n";
  EXPECT_EQ(API_IsHandshakeLine(line.data(), line.size()), 1);
  EXPECT_EQ(
      API_CheckProof("secret-secret-secret", 'A', c.c_str(), l.c_str(), line.data(), line.size()),
      1);
  // Another secret, side, nonce of either side, or length: refused.
  EXPECT_EQ(
      API_CheckProof("secret-secret-secreT", 'A', c.c_str(), l.c_str(), line.data(), line.size()),
      0);
  EXPECT_EQ(
      API_CheckProof("secret-secret-secret", 'B', c.c_str(), l.c_str(), line.data(), line.size()),
      0);
  EXPECT_EQ(API_CheckProof("secret-secret-secret", 'A', c.c_str(), other.c_str(), line.data(),
                           line.size()),
            0);
  EXPECT_EQ(API_CheckProof("secret-secret-secret", 'A', other.c_str(), l.c_str(), line.data(),
                           line.size()),
            0);
  EXPECT_EQ(API_CheckProof("secret-secret-secret", 'A', c.c_str(), l.c_str(), line.data(),
                           line.size() - 1),
            0);
  EXPECT_EQ(API_IsHandshakeLine((std::string(64, 'G') + "\n").data(), 65), 0);
  char made1[API_TOKEN_LENGTH + 1], made2[API_TOKEN_LENGTH + 1];
  ASSERT_EQ(API_MakeSecret(made1), 1);
  ASSERT_EQ(API_MakeSecret(made2), 1);
  EXPECT_STRNE(made1, made2);

  char dir[] = "/tmp/pw_secretXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  struct Row {
    const char* content;
    mode_t mode;
    bool link;
    int ok;
    const char* why;  // what the refusal says
  } rows[] = {
      {"0123456789abcdef\n", 0600, false, 1, ""},
      {"0123456789abcdef  \r\nsecond line\n", 0400, false, 1, ""},
      {"0123456789abcdef\n", 0640, false, 0, "mode 0600"},  // readable by the group
      {"0123456789abcdef\n", 0604, false, 0, "mode 0600"},
      {"short\n", 0600, false, 0, "too short"},
      {"0123456789abcdef\n", 0600, true, 0, "is a symbolic link"},  // reached through a link
  };
  int i = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(i);
    std::string file = std::string(dir) + "/s" + std::to_string(i++);
    FILE* f = std::fopen(file.c_str(), "w");
    std::fputs(r.content, f);
    std::fclose(f);
    chmod(file.c_str(), r.mode);
    std::string path = file;
    if (r.link) {
      path = file + ".link";
      ASSERT_EQ(symlink(file.c_str(), path.c_str()), 0);
    }
    char secret[API_SECRET_MAX + 1] = "";
    const char* why = nullptr;
    EXPECT_EQ(API_ReadSecretFile(path.c_str(), secret, sizeof secret, &why), r.ok) << why;
    if (r.ok) {
      EXPECT_STREQ(secret, "0123456789abcdef");
    } else {
      EXPECT_NE(std::string(why).find(r.why), std::string::npos) << why;
    }
    unlink(path.c_str());
    unlink(file.c_str());
  }
  rmdir(dir);
}

}  // namespace

namespace {

// A request waiting in the queue ends a repeating interactive command, and
// only those (target mode 4) ask.

// Both sides over a socket pair: the right secret passes both ways; a wrong
// secret fails on both sides; a proof recorded on one connection is
// refused on the next, whose nonces are fresh.
TEST(Handshake, ChallengeAndResponseOverASocket) {
  auto run = [](const char* connecting, const char* listening, int* c, int* l) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Each side hangs up when it is done, as the callers do on failure.
    std::thread other([&] {
      *l = API_HandshakeListening(pair[1], listening);
      shutdown(pair[1], SHUT_RDWR);
    });
    *c = API_HandshakeConnecting(pair[0], connecting);
    shutdown(pair[0], SHUT_RDWR);
    other.join();
    close(pair[0]);
    close(pair[1]);
  };
  int c = -1, l = -1;
  run("the-secret-of-both-sides", "the-secret-of-both-sides", &c, &l);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(l, 1);
  run("someone-elses-secret-here", "the-secret-of-both-sides", &c, &l);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(l, 0);

  // A listener that records what a real client proves...
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::string recorded;
  std::thread listener([&] {
    char nonce[API_TOKEN_LINE], proof[API_TOKEN_LINE];
    if (recv(pair[1], nonce, sizeof nonce, MSG_WAITALL) != API_TOKEN_LINE) return;
    recorded.assign(nonce, sizeof nonce);
    const std::string mine = std::string(64, 'e') + "\n";
    send(pair[1], mine.data(), mine.size(), MSG_NOSIGNAL);
    if (recv(pair[1], proof, sizeof proof, MSG_WAITALL) == API_TOKEN_LINE)
      recorded.append(proof, sizeof proof);
    close(pair[1]);
  });
  EXPECT_EQ(API_HandshakeConnecting(pair[0], "the-secret-of-both-sides"), 0);
  listener.join();
  close(pair[0]);
  ASSERT_EQ(recorded.size(), 2u * API_TOKEN_LINE);
  // ...replays the client's nonce and proof to the real listening side.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int accepted = -1;
  std::thread real([&] { accepted = API_HandshakeListening(pair[1], "the-secret-of-both-sides"); });
  send(pair[0], recorded.data(), API_TOKEN_LINE, MSG_NOSIGNAL);
  char fresh[API_TOKEN_LINE];
  ASSERT_EQ(recv(pair[0], fresh, sizeof fresh, MSG_WAITALL), API_TOKEN_LINE);
  EXPECT_NE(std::string(fresh, sizeof fresh), std::string(64, 'e') + "\n");
  send(pair[0], recorded.data() + API_TOKEN_LINE, API_TOKEN_LINE, MSG_NOSIGNAL);
  real.join();
  EXPECT_EQ(accepted, 0);
  close(pair[0]);
  close(pair[1]);
}

TEST(ApiQueue, WaitingRequestsAreInputPending) {
  const int mode = AP_GetTargetMode();
  AP_SetTargetMode(4);
  EXPECT_EQ(AP_InputPending(), 0);
  ASSERT_EQ(AP_QueueCommand("querycount -sheets", 1, 3), 1);
  EXPECT_EQ(AP_InputPending(), 1);
  AP_SetTargetMode(1);
  EXPECT_EQ(AP_InputPending(), 0);
  AP_CommandRequest* request = AP_TakeCommandRequest();
  ASSERT_NE(request, nullptr);
  EXPECT_STREQ(request->text, "querycount -sheets");
  EXPECT_EQ(request->targetMode, 1);
  EXPECT_EQ(request->connection, 3);
  std::free(request->text);
  std::free(request);
  AP_SetTargetMode(mode);
}

}  // namespace
