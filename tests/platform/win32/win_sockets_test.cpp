// The sockets subset on loopback: a server accepts a client, lines go both
// ways, a closed peer is noticed, and notices reach a window procedure
// through the posting function.
#include "platform/win32/win_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/user_api.h"

namespace ws = winsock;

namespace {

constexpr UINT kSocketMessage = 1034;

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws::WSADATA data;
    ASSERT_EQ(ws::WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
  }
  void TearDown() override {
    EXPECT_EQ(ws::WSACleanup(), 0);
    if (window_ != nullptr) DestroyWindow(window_);
  }

  // A window for the notices (headless: it shows nothing).
  HWND Window() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "socket notices";
    RegisterClassA(&wc);
    if (window_ == nullptr)
      window_ = CreateWindowExA(0, "socket notices", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                nullptr);
    return window_;
  }
  HWND window_ = nullptr;

  // A listening socket on a free loopback port.
  SOCKET Listen(sockaddr_in& address) {
    SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ws::inet_addr("127.0.0.1");
    address.sin_port = 0;
    EXPECT_EQ(ws::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t len = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &len);
    EXPECT_EQ(ws::listen(s, 5), 0);
    return s;
  }

  // A connected pair: client and the server's accepted socket.
  void Connect(SOCKET& client, SOCKET& served) {
    sockaddr_in address;
    SOCKET server = Listen(address);
    client = ws::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(ws::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sockaddr_in peer;
    int len = sizeof peer;
    served = ws::accept(server, reinterpret_cast<sockaddr*>(&peer), &len);
    ASSERT_NE(served, INVALID_SOCKET);
    EXPECT_EQ(len, static_cast<int>(sizeof peer));
    EXPECT_EQ(peer.sin_addr.s_addr, ws::inet_addr("127.0.0.1"));
    EXPECT_EQ(ws::closesocket(server), 0);
  }

  static bool Readable(SOCKET s, int ms) {
    ws::fd_set set;
    ws::FdZero(&set);
    ws::FdSet(s, &set);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return ws::select(0, &set, nullptr, nullptr, &tv) == 1 && ws::FdIsSet(s, &set);
  }

  // Reads one line ended by '\n', one byte a call.
  static std::string ReadLine(SOCKET s) {
    std::string line;
    char c;
    while (ws::recv(s, &c, 1, 0) == 1) {
      line += c;
      if (c == '\n') break;
    }
    return line;
  }
};

TEST_F(SocketTest, LinesGoBothWaysAndAClosedPeerIsNoticed) {
  SOCKET client, served;
  Connect(client, served);
  EXPECT_FALSE(Readable(served, 0));  // zero time-out only probes
  const char hello[] = "zoom -in\n";
  EXPECT_EQ(ws::send(client, hello, 9, 0), 9);
  ASSERT_TRUE(Readable(served, 1000));
  EXPECT_EQ(ReadLine(served), "zoom -in\n");
  EXPECT_EQ(ws::send(served, "!0!\n", 4, 0), 4);
  EXPECT_EQ(ReadLine(client), "!0!\n");

  EXPECT_EQ(ws::shutdown(client, SD_SEND), 0);
  ASSERT_TRUE(Readable(served, 1000));  // the close reads as readable
  char c;
  EXPECT_EQ(ws::recv(served, &c, 1, 0), 0);
  EXPECT_EQ(ws::closesocket(client), 0);
  // Writing to a closed peer fails with an error instead of a signal that
  // would end the process.
  int result = 0;
  for (int i = 0; i < 50 && result != SOCKET_ERROR; ++i) result = ws::send(served, "x", 1, 0);
  EXPECT_EQ(result, SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), WSAECONNRESET);
  EXPECT_EQ(ws::closesocket(served), 0);
}

struct Notice {
  HWND window;
  UINT message;
  WPARAM socket;
  long event;
  int error;
};
std::vector<Notice> g_notices;

// Stands in for the window procedure that the posted message reaches.
BOOL FakePost(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  g_notices.push_back(
      Notice{window, message, wparam, WSAGETSELECTEVENT(lparam), WSAGETSELECTERROR(lparam)});
  return TRUE;
}

TEST_F(SocketTest, NoticesReachTheWindowOncePerReadAndOnceAtClose) {
  SOCKET client, served;
  Connect(client, served);
  HWND window = Window();
  g_notices.clear();
  WinSocketPoster old = WinSocketSetPoster(FakePost);
  ASSERT_EQ(ws::WSAAsyncSelect(served, window, kSocketMessage, FD_READ | FD_CLOSE), 0);
  EXPECT_EQ(WinSocketPollNotices(0), 0);  // nothing yet

  ASSERT_EQ(ws::send(client, "ab;", 3, 0), 3);
  EXPECT_EQ(WinSocketPollNotices(2000), 1);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].window, window);
  EXPECT_EQ(g_notices[0].message, kSocketMessage);
  EXPECT_EQ(g_notices[0].socket, static_cast<WPARAM>(served));
  EXPECT_EQ(g_notices[0].event, FD_READ);
  EXPECT_EQ(g_notices[0].error, 0);
  // No second notice until the window's owner reads.
  EXPECT_EQ(WinSocketPollNotices(0), 0);
  char c;
  ASSERT_EQ(ws::recv(served, &c, 1, 0), 1);
  EXPECT_EQ(WinSocketPollNotices(0), 1);  // two bytes still wait
  // The socket is non-blocking now and cannot be switched back.
  char rest[8];
  EXPECT_EQ(ws::recv(served, rest, sizeof rest, 0), 2);
  EXPECT_EQ(ws::recv(served, rest, sizeof rest, 0), SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), WSAEWOULDBLOCK);
  u_long blocking = 0;
  EXPECT_EQ(ws::ioctlsocket(served, FIONBIO, &blocking), SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), WSAEINVAL);

  g_notices.clear();
  EXPECT_EQ(ws::closesocket(client), 0);
  EXPECT_EQ(WinSocketPollNotices(2000), 1);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].event, FD_CLOSE);
  EXPECT_EQ(WinSocketPollNotices(0), 0);  // once only

  EXPECT_EQ(ws::closesocket(served), 0);
  WinSocketSetPoster(old);
}

BOOL RefusingPost(HWND, UINT, WPARAM, LPARAM) {
  return FALSE;
}

TEST_F(SocketTest, NoticesGoToLiveWindowsOnly) {
  SOCKET client, served;
  Connect(client, served);
  HWND window = Window();
  // A handle that is no window is refused: its notices could never be
  // posted.
  HWND gone =
      CreateWindowExA(0, "socket notices", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  for (HWND bad : {reinterpret_cast<HWND>(0x1234), static_cast<HWND>(nullptr), gone}) {
    EXPECT_EQ(ws::WSAAsyncSelect(served, bad, kSocketMessage, FD_READ), SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAEINVAL);
  }
  EXPECT_TRUE(WinSocketWatchedDescriptors().empty());
  // A notice the poster refuses is dropped with its registration instead of
  // staying due (and waking every wait at once).
  ASSERT_EQ(ws::WSAAsyncSelect(served, window, kSocketMessage, FD_READ | FD_CLOSE), 0);
  ASSERT_EQ(ws::send(client, "z", 1, 0), 1);
  WinSocketPoster old = WinSocketSetPoster(RefusingPost);
  EXPECT_EQ(WinSocketPollNotices(2000), 0);
  EXPECT_TRUE(WinSocketWatchedDescriptors().empty());
  g_notices.clear();
  WinSocketSetPoster(FakePost);
  EXPECT_EQ(WinSocketPollNotices(0), 0);
  EXPECT_TRUE(g_notices.empty());
  WinSocketSetPoster(old);
  ws::closesocket(client);
  ws::closesocket(served);
}

TEST_F(SocketTest, NoticesWaitWithoutAPosterAndAcceptedSocketsInherit) {
  sockaddr_in address;
  SOCKET server = Listen(address);
  HWND window = Window();
  ASSERT_EQ(ws::WSAAsyncSelect(server, window, kSocketMessage, FD_READ | FD_CLOSE), 0);
  SOCKET client = ws::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(ws::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  SOCKET served = INVALID_SOCKET;
  for (int i = 0; i < 100 && served == INVALID_SOCKET; ++i) {
    served = ws::accept(server, nullptr, nullptr);
    if (served == INVALID_SOCKET) {
      EXPECT_EQ(ws::WSAGetLastError(), WSAEWOULDBLOCK);
      usleep(10000);
    }
  }
  ASSERT_NE(served, INVALID_SOCKET);
  ASSERT_EQ(ws::send(client, "x", 1, 0), 1);
  usleep(20000);
  WinSocketPoster old = WinSocketSetPoster(nullptr);
  EXPECT_EQ(WinSocketPollNotices(0), 0);  // no poster: the notice stays due
  g_notices.clear();
  WinSocketSetPoster(FakePost);
  EXPECT_EQ(WinSocketPollNotices(1000), 1);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].socket, static_cast<WPARAM>(served));
  EXPECT_EQ(g_notices[0].window, window);
  EXPECT_EQ(ws::WSAAsyncSelect(served, window, kSocketMessage, 0), 0);  // cancelled
  char c;
  EXPECT_EQ(ws::recv(served, &c, 1, 0), 1);
  EXPECT_EQ(ws::WSAAsyncSelect(served, window, kSocketMessage, FD_WRITE), SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), WSAEINVAL);
  ws::closesocket(client);
  EXPECT_EQ(WinSocketPollNotices(100), 0);  // nothing registered any more
  ws::closesocket(served);
  ws::closesocket(server);
  WinSocketSetPoster(old);
}

TEST_F(SocketTest, NamesAddressesAndServices) {
  char name[256];
  ASSERT_EQ(ws::gethostname(name, sizeof name), 0);
  EXPECT_GT(std::strlen(name), 0u);
  EXPECT_EQ(ws::gethostname(name, 1), SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), WSAEFAULT);

  EXPECT_EQ(ws::inet_addr("127.0.0.1"), htonl(0x7F000001));
  EXPECT_EQ(ws::inet_addr("not an address"), INADDR_NONE);
  hostent* h = ws::gethostbyname("localhost");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->h_addrtype, AF_INET);
  EXPECT_EQ(ws::gethostbyname("no-such-host.invalid"), nullptr);
  EXPECT_NE(ws::WSAGetLastError(), 0);

  EXPECT_EQ(ws::getservbyname("Halvard", "tcp"), nullptr);  // not in the service database
  EXPECT_EQ(ws::WSAGetLastError(), WSANO_DATA);
}

TEST_F(SocketTest, RefusesWhatIsNotASocketOfOurs) {
  // Standard input is not ours: closing it through the layer is refused.
  EXPECT_EQ(ws::closesocket(0), SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), WSAENOTSOCK);
  EXPECT_NE(fcntl(0, F_GETFD), -1);
  char c;
  EXPECT_EQ(ws::recv(12345, &c, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), WSAENOTSOCK);
  ws::fd_set set;
  ws::FdZero(&set);
  EXPECT_EQ(ws::select(0, &set, nullptr, nullptr, nullptr), SOCKET_ERROR);  // nothing to wait for
  EXPECT_EQ(ws::WSAGetLastError(), WSAEINVAL);

  // Connecting to a port where no one listens.
  sockaddr_in address;
  SOCKET server = Listen(address);
  ws::closesocket(server);
  SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(ws::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), WSAECONNREFUSED);
  ws::closesocket(s);
}

TEST(SocketStartupTest, CallsBeforeStartUpAndOldVersionsAreRefused) {
  EXPECT_EQ(ws::socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(ws::WSAGetLastError(), WSANOTINITIALISED);
  ws::WSADATA data;
  EXPECT_EQ(ws::WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
  EXPECT_EQ(ws::WSACleanup(), SOCKET_ERROR);
  // The last clean-up closes what is still open.
  ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
  SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(ws::WSACleanup(), 0);
  EXPECT_EQ(fcntl(s, F_GETFD), -1);
}

}  // namespace
