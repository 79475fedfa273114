// Internet sessions against loopback servers started by the tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/inet/inet_api.h"
#include "platform/win32/win_error.h"
#include "tests/platform/inet/loopback_server.h"

namespace {

std::string MakeFolder() {
  std::string dir = "/tmp/pw_inetXXXXXX";
  return mkdtemp(dir.data()) ? dir : std::string();
}

void RemoveFolder(const std::string& dir) {
  std::string cmd = "rm -rf '" + dir + "'";
  if (dir.rfind("/tmp/pw_inet", 0) == 0) std::system(cmd.c_str());
}

std::string ReadAll(HINTERNET h) {
  std::string all;
  char buf[7];  // small on purpose: the reply is read in many pieces
  DWORD n = 0;
  while (InternetReadFile(h, buf, sizeof buf, &n) && n > 0) all.append(buf, n);
  return all;
}

class InetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests speak to loopback only: no proxy from the environment.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "all_proxy",
                          "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(v);
    }
    folder_ = MakeFolder();
    ASSERT_FALSE(folder_.empty());
    saved_ = InetGetLimits();
    session_ = InternetOpenA("plotwing-test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(session_, nullptr);
  }
  void TearDown() override {
    if (session_) InternetCloseHandle(session_);
    InetSetLimits(&saved_);
    RemoveFolder(folder_);
  }

  // Sends one request to the loopback HTTP server; answers the reply or
  // "!" and the error code.
  std::string Request(int port, const char* verb, const char* object, const char* version,
                      const std::string& body = std::string(), const char* user = nullptr,
                      const char* password = nullptr) {
    HINTERNET c = InternetConnectA(session_, "127.0.0.1", static_cast<INTERNET_PORT>(port), user,
                                   password, INTERNET_SERVICE_HTTP, 0, 0);
    if (!c) return "!" + std::to_string(GetLastError());
    HINTERNET r = HttpOpenRequestA(c, verb, object, version, nullptr, nullptr,
                                   INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION, 1);
    std::string result;
    if (!r) {
      result = "!" + std::to_string(GetLastError());
    } else if (!HttpSendRequestA(r, nullptr, 0, body.data(), static_cast<DWORD>(body.size()))) {
      result = "!" + std::to_string(GetLastError());
    } else {
      result = ReadAll(r);
    }
    InternetCloseHandle(c);  // closes the request too
    return result;
  }

  std::string OpenUrl(const std::string& url) {
    HINTERNET u =
        InternetOpenUrlA(session_, url.c_str(), nullptr, 0, INTERNET_FLAG_TRANSFER_BINARY, 1);
    if (!u) return "!" + std::to_string(GetLastError());
    std::string all = ReadAll(u);
    InternetCloseHandle(u);
    return all;
  }

  static std::string Code(DWORD code) { return "!" + std::to_string(code); }

  std::string folder_;
  InetLimits saved_{};
  HINTERNET session_ = nullptr;
};

TEST_F(InetTest, GetAndPostInTheGivenVersion) {
  pwtest::LoopbackServer server("http", folder_);
  ASSERT_GT(server.port(), 0);
  EXPECT_EQ(Request(server.port(), "GET", "/hello", "HTTP/1.0"), "hello world");
  EXPECT_EQ(Request(server.port(), "GET", "hello", "HTTP/1.0"), "hello world");  // no leading '/'
  EXPECT_EQ(Request(server.port(), "GET", "/version", "HTTP/1.0"), "HTTP/1.0");
  EXPECT_EQ(Request(server.port(), "GET", "/version", nullptr), "HTTP/1.1");
  // Queries keep their separators; blanks are escaped.
  EXPECT_EQ(Request(server.port(), "GET", "/echo-path?user&http://h/a b.cgm", "HTTP/1.0"),
            "/echo-path?user&http://h/a%20b.cgm");
  std::string body("bin\0ary\r\n\xff", 10);
  EXPECT_EQ(Request(server.port(), "POST", "/up", "HTTP/1.0", body),
            "POST /up HTTP/1.0 10\n" + body);
  EXPECT_EQ(Request(server.port(), "GET", "/auth", "HTTP/1.0", "", "webuser", "webpass"),
            "auth ok");
  // What the layer refuses before sending anything.
  EXPECT_EQ(Request(server.port(), "PUT", "/x", nullptr), Code(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Request(server.port(), "GET", "/x", "HTTP/2"), Code(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Request(server.port(), "GET", "/x\r\nHost: evil", nullptr),
            Code(ERROR_INVALID_PARAMETER));
}

TEST_F(InetTest, ErrorStatusesRedirectsAndLimits) {
  pwtest::LoopbackServer server("http", folder_);
  ASSERT_GT(server.port(), 0);
  std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(Request(server.port(), "GET", "/missing", "HTTP/1.0"),
            Code(ERROR_INTERNET_HTTP_STATUS));
  EXPECT_EQ(Request(server.port(), "GET", "/auth", "HTTP/1.0", "", "webuser", "wrong"),
            Code(ERROR_INTERNET_HTTP_STATUS));
  EXPECT_EQ(OpenUrl(base + "/to-hello"), "hello world");
  EXPECT_EQ(OpenUrl(base + "/loop"), Code(ERROR_HTTP_REDIRECT_FAILED));
  EXPECT_EQ(Request(server.port(), "GET", "/loop", "HTTP/1.0"), Code(ERROR_HTTP_REDIRECT_FAILED));
  // An HTTP/1.0 request asks for no kept connection, though the server
  // answers in HTTP/1.1: every hop of the chain goes on a new one.
  EXPECT_EQ(Request(server.port(), "GET", "/loop-lingering", "HTTP/1.0"),
            Code(ERROR_HTTP_REDIRECT_FAILED));
  EXPECT_EQ(OpenUrl(base + "/to-file"), Code(ERROR_INTERNET_UNRECOGNIZED_SCHEME));
  EXPECT_EQ(OpenUrl("file:///etc/passwd"), Code(ERROR_INTERNET_UNRECOGNIZED_SCHEME));

  InetLimits limits = InetGetLimits();
  limits.max_bytes = 100000;
  ASSERT_TRUE(InetSetLimits(&limits));
  EXPECT_EQ(OpenUrl(base + "/big"), Code(ERROR_INTERNET_REPLY_TOO_LARGE));
  EXPECT_EQ(Request(server.port(), "GET", "/big", nullptr), Code(ERROR_INTERNET_REPLY_TOO_LARGE));
  EXPECT_EQ(Request(server.port(), "POST", "/up", nullptr, std::string(100001, 'p')),
            Code(ERROR_INTERNET_REPLY_TOO_LARGE));
  limits.max_bytes = 300000;  // exactly the reply's size is allowed
  ASSERT_TRUE(InetSetLimits(&limits));
  EXPECT_EQ(OpenUrl(base + "/big").size(), 300000u);

  limits.transfer_ms = 800;
  ASSERT_TRUE(InetSetLimits(&limits));
  // The error tells the cause: the time limit, not the server's end.
  EXPECT_EQ(OpenUrl(base + "/slow"), Code(ERROR_INTERNET_TIMEOUT));
  limits.transfer_ms = 0;
  EXPECT_FALSE(InetSetLimits(&limits));
}

std::string Log(const std::string& folder) {
  std::ifstream in(folder + "/requests.log");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each redirect's address passes the session's hop check before anything
// goes there: a refused hop fails the transfer and the server it names
// hears nothing. The login goes to the first server only; a POST goes on
// as a GET after a 302 and as itself after a 307.
TEST_F(InetTest, EveryRedirectPassesTheSessionsHopCheck) {
  const std::string other_folder = MakeFolder();
  ASSERT_FALSE(other_folder.empty());
  pwtest::LoopbackServer server("http", folder_);
  pwtest::LoopbackServer other("http", other_folder);
  ASSERT_GT(server.port(), 0);
  ASSERT_GT(other.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(other.port());
  auto to = [](const std::string& target) { return "/go?redirect-to=" + pwtest::Encoded(target); };
  struct Rule {
    std::string prefix;
    std::vector<std::string> seen;
  } rule{base + "/", {}};
  ASSERT_TRUE(InetSetHopCheck(
      session_,
      [](const char* url, void* data) -> const char* {
        auto* r = static_cast<Rule*>(data);
        r->seen.push_back(url);
        return std::string(url).rfind(r->prefix, 0) == 0 ? nullptr : "is outside the rule";
      },
      &rule));
  // Within the rule: followed, and the check sees the absolute address.
  EXPECT_EQ(OpenUrl(base + "/to-hello"), "hello world");
  EXPECT_EQ(rule.seen, std::vector<std::string>{base + "/hello"});
  // Another port, another host name, a path outside the rule: refused, by
  // both kinds of request.
  for (const std::string& target :
       {elsewhere + "/hello", "http://localhost:" + std::to_string(server.port()) + "/hello"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(OpenUrl(base + to(target)), Code(ERROR_INTERNET_REDIRECT_REFUSED));
    EXPECT_EQ(Request(server.port(), "GET", to(target).c_str(), "HTTP/1.0"),
              Code(ERROR_INTERNET_REDIRECT_REFUSED));
  }
  rule.prefix = base + "/static/";
  EXPECT_EQ(OpenUrl(base + "/static/a?redirect-to=%2Fhello"), Code(ERROR_INTERNET_REDIRECT_REFUSED));
  EXPECT_EQ(Log(other_folder), "");
  EXPECT_STREQ(InetErrorText(ERROR_INTERNET_REDIRECT_REFUSED),
               "The server redirected to an address that is not allowed.");

  // Without a check every hop the layer's rules allow is followed.
  ASSERT_TRUE(InetSetHopCheck(session_, nullptr, nullptr));
  EXPECT_EQ(OpenUrl(base + to(elsewhere + "/hello")), "hello world");
  EXPECT_EQ(Request(server.port(), "GET", to("/auth").c_str(), "HTTP/1.0", "", "webuser",
                    "webpass"),
            "auth ok");
  EXPECT_EQ(Request(server.port(), "GET", to(elsewhere + "/auth").c_str(), "HTTP/1.0", "",
                    "webuser", "webpass"),
            Code(ERROR_INTERNET_HTTP_STATUS));
  // A POST's body goes along a 307 on the same server; a 302 would repeat
  // it as a GET without its body, a 307 to another server would give that
  // server a body it was never meant to get: both fail, and say why.
  EXPECT_EQ(Request(server.port(), "POST", (to("/up") + "&redirect-code=307").c_str(), "HTTP/1.0",
                    "body"),
            "POST /up HTTP/1.0 4\nbody");
  EXPECT_STREQ(InetLastRefusal(), "");
  EXPECT_EQ(Request(server.port(), "POST", to("/echo-path").c_str(), "HTTP/1.0", "body"),
            Code(ERROR_INTERNET_REDIRECT_REFUSED));
  EXPECT_EQ(std::string(InetLastRefusal()),
            "was answered with 302 to '" + base +
                "/echo-path', which would repeat the upload as a GET without its body");
  EXPECT_EQ(Request(server.port(), "POST", (to(elsewhere + "/up") + "&redirect-code=307").c_str(),
                    "HTTP/1.0", "body"),
            Code(ERROR_INTERNET_REDIRECT_REFUSED));
  EXPECT_EQ(std::string(InetLastRefusal()),
            "was redirected to '" + elsewhere +
                "/up', which would send the upload's body to another server");
  EXPECT_FALSE(InetSetHopCheck(nullptr, nullptr, nullptr));
  RemoveFolder(other_folder);
}

// A server that sends one byte a second: the transfer ends at the stall
// limit, well before the time limit; a wait hook runs while it waits, and
// answering FALSE cancels the transfer at once.
TEST_F(InetTest, StalledTransfersEndAndWaitsCanBeCancelled) {
  pwtest::LoopbackServer server("http", folder_);
  ASSERT_GT(server.port(), 0);
  const std::string drip = "http://127.0.0.1:" + std::to_string(server.port()) + "/drip";
  InetLimits limits = InetGetLimits();
  limits.stall_ms = 2000;
  ASSERT_TRUE(InetSetLimits(&limits));
  struct Waits {
    int calls = 0;
    int cancelAt = 0;  // 0: never
  } waits;
  InetSetWaitHook(
      [](void* data) -> BOOL {
        auto* w = static_cast<Waits*>(data);
        ++w->calls;
        return w->cancelAt == 0 || w->calls < w->cancelAt;
      },
      &waits);
  // The error tells the cause (the drip itself lasts 100 seconds).
  EXPECT_EQ(OpenUrl(drip), Code(ERROR_INTERNET_STALLED));
  EXPECT_GT(waits.calls, 1);
  EXPECT_STREQ(InetErrorText(ERROR_INTERNET_STALLED),
               "The transfer made no progress for too long.");
  waits = {0, 2};
  EXPECT_EQ(OpenUrl(drip), Code(ERROR_INTERNET_OPERATION_CANCELLED));
  EXPECT_EQ(waits.calls, 2);
  InetSetWaitHook(nullptr, nullptr);
  limits.stall_ms = 0;
  EXPECT_FALSE(InetSetLimits(&limits));
}

TEST_F(InetTest, ServerWithABadCertificateIsRefused) {
  pwtest::LoopbackServer server("https", folder_);
  ASSERT_GT(server.port(), 0);
  std::string result = OpenUrl("https://localhost:" + std::to_string(server.port()) + "/hello");
  EXPECT_TRUE(result == Code(ERROR_INTERNET_INVALID_CA) ||
              result == Code(ERROR_INTERNET_SECURITY_CHANNEL_ERROR))
      << result;
  HINTERNET c = InternetConnectA(session_, "localhost", static_cast<INTERNET_PORT>(server.port()),
                                 nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET r =
      HttpOpenRequestA(c, "GET", "/hello", "HTTP/1.0", nullptr, nullptr, INTERNET_FLAG_SECURE, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
  EXPECT_TRUE(GetLastError() == ERROR_INTERNET_INVALID_CA ||
              GetLastError() == ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
  DWORD n;
  char buf[4];
  EXPECT_FALSE(InternetReadFile(r, buf, sizeof buf, &n));  // nothing was received
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  InternetCloseHandle(c);
}

TEST_F(InetTest, FtpPutsFilesInBinaryMode) {
  std::string root = folder_ + "/ftp";
  ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root + "/docs").c_str(), 0700), 0);
  pwtest::LoopbackServer server("ftp", root, {"ftpuser", "ftp pass"});
  ASSERT_GT(server.port(), 0);
  std::string data;
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  data += "\r\nline\nend\r";
  std::string local = folder_ + "/local.cgm";
  {
    std::ofstream out(local, std::ios::binary);
    out << data;
  }
  HINTERNET c = InternetConnectA(session_, "127.0.0.1", static_cast<INTERNET_PORT>(server.port()),
                                 "ftpuser", "ftp pass", INTERNET_SERVICE_FTP, 0, 0);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(FtpPutFileA(c, local.c_str(), "docs/red line.cgm", FTP_TRANSFER_TYPE_BINARY, 0))
      << GetLastError();
  std::ifstream in(root + "/docs/red line.cgm", std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, data);
  // Read back through a URL holding the login.
  EXPECT_EQ(OpenUrl("ftp://ftpuser:ftp%20pass@127.0.0.1:" + std::to_string(server.port()) +
                    "/docs/red%20line.cgm"),
            data);
  EXPECT_FALSE(
      FtpPutFileA(c, (folder_ + "/absent").c_str(), "docs/x", FTP_TRANSFER_TYPE_BINARY, 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(
      FtpPutFileA(c, local.c_str(), "x\r\nDELE docs/red line.cgm", FTP_TRANSFER_TYPE_BINARY, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  InternetCloseHandle(c);

  c = InternetConnectA(session_, "127.0.0.1", static_cast<INTERNET_PORT>(server.port()), "ftpuser",
                       "wrong", INTERNET_SERVICE_FTP, 0, 0);
  EXPECT_FALSE(FtpPutFileA(c, local.c_str(), "docs/y.cgm", FTP_TRANSFER_TYPE_BINARY, 0));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_LOGIN_FAILURE);
  InternetCloseHandle(c);
}

TEST_F(InetTest, CredentialsNeverAppearInAnyMessage) {
  pwtest::LoopbackServer server("http", folder_);
  ASSERT_GT(server.port(), 0);
  std::string port = std::to_string(server.port());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::string texts;
  for (const std::string& url : {"http://SecretUser:SecretWord@127.0.0.1:" + port + "/missing",
                                 "http://SecretUser:SecretWord@127.0.0.1:" + port + "/loop",
                                 std::string("http://SecretUser:SecretWord@127.0.0.1:1/hello"),
                                 "https://SecretUser:SecretWord@127.0.0.1:" + port + "/hello",
                                 std::string("gopher://SecretUser:SecretWord@127.0.0.1/")}) {
    texts += OpenUrl(url);
    const char* t = InetErrorText(GetLastError());
    ASSERT_NE(t, nullptr) << GetLastError();
    texts += t;
  }
  texts += Request(server.port(), "GET", "/missing", "HTTP/1.0", "", "SecretUser", "SecretWord");
  texts += InetErrorText(GetLastError());
  texts += testing::internal::GetCapturedStdout();
  texts += testing::internal::GetCapturedStderr();
  EXPECT_EQ(texts.find("SecretUser"), std::string::npos) << texts;
  EXPECT_EQ(texts.find("SecretWord"), std::string::npos) << texts;
}

TEST_F(InetTest, PreconfiguredSessionsUseTheSystemsProxy) {
  pwtest::LoopbackServer server("http", folder_);
  ASSERT_GT(server.port(), 0);
  std::string proxy = "http://127.0.0.1:" + std::to_string(server.port());
  setenv("http_proxy", proxy.c_str(), 1);
  // The name is never looked up: the proxy (our server) gets the whole URL.
  EXPECT_EQ(OpenUrl("http://drawings.invalid/a.cgm"), "proxied http://drawings.invalid/a.cgm");
  // A direct session ignores the setting.
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  HINTERNET direct = InternetOpenA("", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET u = InternetOpenUrlA(
      direct, ("http://127.0.0.1:" + std::to_string(server.port()) + "/hello").c_str(), nullptr, 0,
      0, 0);
  ASSERT_NE(u, nullptr) << GetLastError();
  EXPECT_EQ(ReadAll(u), "hello world");
  InternetCloseHandle(direct);  // closes the URL handle as well
  DWORD n;
  char c;
  EXPECT_FALSE(InternetReadFile(u, &c, 1, &n));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  unsetenv("http_proxy");
}

TEST_F(InetTest, HandlesOfTheWrongKindAreRefused) {
  HINTERNET ftp =
      InternetConnectA(session_, "127.0.0.1", 21, nullptr, nullptr, INTERNET_SERVICE_FTP, 0, 0);
  ASSERT_NE(ftp, nullptr);
  EXPECT_EQ(HttpOpenRequestA(ftp, "GET", "/", nullptr, nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  EXPECT_FALSE(FtpPutFileA(session_, "/etc/hostname", "x", FTP_TRANSFER_TYPE_BINARY, 0));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  EXPECT_EQ(InternetConnectA(ftp, "h", 0, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr);
  EXPECT_TRUE(InternetCloseHandle(ftp));
  EXPECT_FALSE(InternetCloseHandle(ftp));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(InternetOpenA("", 7, nullptr, nullptr, 0), nullptr);
}

TEST(InetUrlTest, SplitsUrlsByService) {
  struct Case {
    const char* url;
    DWORD service;
    const char* server;
    const char* object;
    INTERNET_PORT port;
  };
  const Case cases[] = {
      {"http://www.example.com/drawings/a.cgm", INET_SERVICE_HTTP, "www.example.com",
       "/drawings/a.cgm", 80},
      {"HTTPS://host:8443/cgi-bin/x.pl?a&b", INET_SERVICE_HTTPS, "host", "/cgi-bin/x.pl?a&b", 8443},
      {"ftp://u:p@files.example.com/docs/a%20b.cgm", INET_SERVICE_FTP, "files.example.com",
       "/docs/a%20b.cgm", 21},
      {"file:///home/user/a%20b.cgm", INET_SERVICE_FILE, "", "/home/user/a%20b.cgm", 0},
      {"http://host", INET_SERVICE_HTTP, "host", "/", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    DWORD service = 99;
    char server[64], object[64];
    INTERNET_PORT port = 1;
    ASSERT_TRUE(InetParseUrl(c.url, &service, server, sizeof server, object, sizeof object, &port));
    EXPECT_EQ(service, c.service);
    EXPECT_STREQ(server, c.server);
    EXPECT_STREQ(object, c.object);
    EXPECT_EQ(port, c.port);
  }
  char small[4], object[64];
  DWORD service;
  EXPECT_FALSE(InetParseUrl("http://longhost/x", &service, small, sizeof small, object,
                            sizeof object, nullptr));
  EXPECT_FALSE(InetParseUrl("not a url", &service, nullptr, 0, nullptr, 0, nullptr));
  EXPECT_FALSE(InetParseUrl(nullptr, &service, nullptr, 0, nullptr, 0, nullptr));
}

}  // namespace
