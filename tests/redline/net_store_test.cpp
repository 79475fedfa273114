// The remote file store against real loopback HTTP and FTP servers.
#include "redline/net_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Stands ahead of the include of loopback_server.h so that the header can see it.
// PW_TEST_SOURCE_DIR has to be a string literal, because the two parts are joined by literal
// concatenation.
#define PW_INET_SERVERS_SCRIPT PW_TEST_SOURCE_DIR "/../platform/inet/inet_servers.py"
#include "foundation/wsys.h"
#include "platform/inet/inet_api.h"
#include "tests/platform/inet/loopback_server.h"

namespace {

// The parts expected after parsing; a null pointer marks a part that must be absent, and port 0
// goes with a missing host.
struct UrlCase {
  const char* url;
  const char* scheme;
  const char* host;
  const char* path;
  const char* user;
  const char* password;
  int port;
};

// Lets EXPECT_EQ compare contents instead of addresses, and keeps a null pointer out of the
// std::string constructor.
std::string Text(const char* s) {
  return s ? s : "(null)";
}

TEST(NetParseUrl, PartsAsFarAsPresent) {
  const UrlCase cases[] = {
      {"ftp://host.example/docs/a.cgm#ann#secret", "ftp", "host.example", "docs/a.cgm", "ann",
       "secret", 21},
      {"http://host.example", "http", "host.example", nullptr, nullptr, nullptr, 80},
      {"http://127.0.0.1:8080/x/y.cgm", "http", "127.0.0.1", "x/y.cgm", nullptr, nullptr, 8080},
      // Read as sent: dot segments resolved, blanks escaped.
      {"HTTP://H/a/../b c/x.cgm?q=1", "http", "h", "b%20c/x.cgm?q=1", nullptr, nullptr, 80},
      // Unreadable, or a login in the address itself: no host to go to.
      {"http://h:99999/a", "http", nullptr, nullptr, nullptr, nullptr, 0},
      {"http://DOCHOST:x@OTHER:99/f", "http", nullptr, nullptr, nullptr, nullptr, 0},
      {"ftp:", "ftp", nullptr, nullptr, nullptr, nullptr, 0},
      {"ftp:/x", "ftp", nullptr, nullptr, nullptr, nullptr, 0},
      {"", nullptr, nullptr, nullptr, nullptr, nullptr, 0},
      {"plain", nullptr, nullptr, nullptr, nullptr, nullptr, 0},
      {"http://h#only", "http", "h", nullptr, "only", nullptr, 80},
      {"http:///h//p", "http", "h", "/p", nullptr, nullptr, 80},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    NetRequest* r = NET_NewRequest(c.url);
    // Parsing answers 1 even for an empty or unreadable address, so a caller must test parts->host
    // before it connects.
    ASSERT_EQ(NET_ParseUrl(r), 1);
    EXPECT_EQ(Text(r->parts->scheme), Text(c.scheme));
    EXPECT_EQ(Text(r->parts->host), Text(c.host));
    EXPECT_EQ(Text(r->parts->path), Text(c.path));
    EXPECT_EQ(Text(r->parts->user), Text(c.user));
    EXPECT_EQ(Text(r->parts->password), Text(c.password));
    EXPECT_EQ(r->parts->port, c.port);
    NET_FreeRequest(r);
  }
  // A request without a URL is the case here that answers 0.
  NetRequest none;
  NET_InitRequest(&none);
  EXPECT_EQ(none.kind, 1);
  EXPECT_EQ(NET_ParseUrl(&none), 0);
}

TEST(NetParseUrl, CredentialsLeaveTheUrl) {
  // Both ways of carrying a login are removed, the #user#password tail and the user:password@
  // prefix, while the port stays. An @ inside the path is not a login and must survive.
  const char* cases[][2] = {
      {"http://h/a.cgm#u#p", "http://h/a.cgm"},
      {"ftp://u:p@h:21/a", "ftp://h:21/a"},
      {"http://h/p@q", "http://h/p@q"},
  };
  for (auto& c : cases) {
    char* clean = NET_UrlWithoutCredentials(c[0]);
    EXPECT_STREQ(clean, c[1]);
    // The returned string belongs to the caller and is released with free, as is the query below.
    std::free(clean);
  }
  // The document's address goes in as one query value, so its colons and slashes are escaped as
  // well. The login is dropped first, and blanks become %20 rather than a plus sign.
  char* query = NET_BuildListQuery("ann b", "http://h:1/d/a b.cgm#ann#secret");
  EXPECT_STREQ(query, "?ann%20b&http%3A%2F%2Fh%3A1%2Fd%2Fa%20b.cgm");
  std::free(query);
}

// A missing file reads as an empty string, so tests that care about existence use access or
// CountFiles.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& data) {
  // The temporary stream closes at the end of this statement, so the data is on disk before the
  // next request can ask for it.
  std::ofstream(path, std::ios::binary) << data;
}

int CountFiles(const std::string& dir) {
  // Counts through all subfolders. A missing folder gives 0 because wc still prints a count; -1
  // means that the command could not be run or read.
  std::string cmd = "find '" + dir + "' -type f | wc -l";
  FILE* p = popen(cmd.c_str(), "r");
  int n = -1;
  if (p) {
    if (std::fscanf(p, "%d", &n) != 1) n = -1;
    pclose(p);
  }
  return n;
}

int KeepPath(const char* path, void* data) {
  *static_cast<std::string*>(data) = ReadFile(path);
  // The content is copied inside the callback, so the tests do not depend on how long the file
  // stays. The data pointer must be a std::string, as Fetch sets it through userData.
  return 1;
}

class NetStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A proxy set in the caller's environment could take the loopback requests away from the test
    // servers.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "all_proxy",
                          "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(v);
    }
    root_ = "/tmp/pw_netXXXXXX";
    // mkdtemp replaces the X characters in place, so root_ holds the real folder name from here
    // on.
    ASSERT_NE(mkdtemp(root_.data()), nullptr);
    // Parents come before their children, because mkdir does not create missing levels.
    for (const char* sub : {"/web", "/web/static", "/web/cgi", "/tmp", "/ftp"}) {
      mkdir((root_ + sub).c_str(), 0700);
    }
    // Copied into a string before setenv runs, since the pointer from getenv may not survive the
    // change.
    saved_tmpdir_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
    // Comes after TMPDIR is set, so that the store's temporary files fall under root_, where
    // CountFiles can see them.
    ASSERT_EQ(NET_InitStore(&store_), 1);
    NET_InitRedlineState();
  }
  void TearDown() override {
    // The store is freed while its folder still exists and TMPDIR still points there; the tree is
    // deleted last.
    NET_FreeStore(&store_);
    NET_ResetRedlineState();
    // An empty saved value stands for a variable that was unset, so both are restored as unset.
    if (saved_tmpdir_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    std::string cmd = "rm -rf '" + root_ + "'";
    std::system(cmd.c_str());
  }

  std::string Base(const pwtest::LoopbackServer& s) {
    return "http://127.0.0.1:" + std::to_string(s.port());
  }
  // The server's request lines; percent escapes as the client sent them,
  // in lower case.
  std::string Log() {
    std::string log = ReadFile(root_ + "/web/requests.log");
    // The bound guarantees two characters after the percent sign. "%3A" becomes "%3a" and all
    // other text keeps its case, so the tests can search for one spelling.
    for (size_t i = 0; i + 2 < log.size(); ++i) {
      if (log[i] != '%') continue;
      log[i + 1] = static_cast<char>(std::tolower(static_cast<unsigned char>(log[i + 1])));
      log[i + 2] = static_cast<char>(std::tolower(static_cast<unsigned char>(log[i + 2])));
    }
    return log;
  }
  void SetDocument(const std::string& url) {
    NetRequest* r = NET_NewRequest(url.c_str());
    NET_SetDocumentUrl(r);
    // The request is freed at once, so later calls must be able to work from the document URL
    // without it.
    NET_FreeRequest(r);
  }
  // Fetches a URL through the store; "!" when it failed.
  std::string Fetch(const std::string& url) {
    std::string data;
    NetRequest* r = NET_NewRequest(url.c_str());
    r->completion = KeepPath;
    // The request holds the address of a local variable, which works because the callback has run
    // by the time NET_FetchFile returns.
    r->userData = &data;
    // Hands the request to the store; this helper does not free it, and after a success the store
    // has no current request left.
    NET_SetCurrentRequest(&store_, r);
    if (NET_FetchFile(&store_) != 1) return "!";
    EXPECT_EQ(store_.current, nullptr);
    return data;
  }

  NetStore store_{};
  std::string root_;
  std::string saved_tmpdir_;
};

TEST_F(NetStoreTest, FetchIsByteIdenticalOnTheUrlsPort) {
  pwtest::LoopbackServer web("http", root_ + "/web");
  ASSERT_GT(web.port(), 0);
  // Over 8192 bytes, with every byte value and no zero byte appended.
  std::string data;
  // 7 shares no factor with 256, so any 256 consecutive values of i produce every byte once: 0, 7,
  // 14 and so on, wrapping to 3 at i = 37. The zero bytes among them would expose code that treats
  // the data as a C string.
  for (int i = 0; i < 20000; ++i) data += static_cast<char>(i * 7 % 256);
  WriteFile(root_ + "/web/static/d.cgm", data);
  EXPECT_EQ(Fetch(Base(web) + "/static/d.cgm"), data);
  EXPECT_EQ(Fetch(Base(web) + "/fault/pieces"), "first piece;second piece;third piece");
  // A file URL names a local file.
  EXPECT_EQ(Fetch("file://" + root_ + "/web/static/d.cgm"), data);
  // The path exists but is a folder, and a fetch needs a file.
  EXPECT_EQ(Fetch("file://" + root_ + "/web/static"), "!");
  // The fetched files live in one private folder until they are removed.
  EXPECT_EQ(CountFiles(root_ + "/tmp"), 3);
  NET_RemoveTempFiles(&store_);
  EXPECT_EQ(CountFiles(root_ + "/tmp"), 0);
}

TEST_F(NetStoreTest, FailedFetchesLeaveNoFile) {
  pwtest::LoopbackServer web("http", root_ + "/web");
  ASSERT_GT(web.port(), 0);
  // Two error replies and an object that does not exist must all count as failures, without the
  // error page being kept as the file.
  for (const char* object : {"/fault/404", "/fault/500", "/static/missing.cgm"}) {
    SCOPED_TRACE(object);
    EXPECT_EQ(Fetch(Base(web) + object), "!");
  }
  EXPECT_EQ(Fetch("gopher://127.0.0.1/x"), "!");
  // Without the two slashes there is no host, so this fails although the scheme is a supported
  // one.
  EXPECT_EQ(Fetch("http:127.0.0.1/x"), "!");
  EXPECT_EQ(CountFiles(root_ + "/tmp"), 0);
}

// A fetch that stalls ends at the stall limit with one message to the
// user, and says so; a fetch that works says nothing of the kind.
TEST_F(NetStoreTest, StalledFetchesEndWithAMessage) {
  pwtest::LoopbackServer web("http", root_ + "/web");
  ASSERT_GT(web.port(), 0);
  const InetLimits saved = InetGetLimits();
  // Starts from the current limits so that the stall time is the one value changed; the saved copy
  // is put back at the end because the limits are not part of the fixture.
  InetLimits limits = saved;
  limits.stall_ms = 1500;
  ASSERT_TRUE(InetSetLimits(&limits));
  // Static because the hook below cannot capture anything and still convert to a function pointer.
  // It is cleared since a repeated run in one process would find the old messages.
  static std::vector<std::string> boxes;
  boxes.clear();
  // Copies the whole table, so one assignment restores the original message box later.
  WSYS_HookTable hooks = *WSYS_GetHookTable();
  WSYS_GetHookTable()->MessageBox = [](OB_Window*, const char* text, const char* title, int) {
    boxes.push_back(std::string(title) + ": " + text);
    return 1;
  };
  EXPECT_EQ(Fetch(Base(web) + "/drip"), "!");
  EXPECT_EQ(NET_LastDownloadStopped(), 1);
  EXPECT_EQ(boxes,
            std::vector<std::string>{"Fetching File: The transfer made no progress for too long."});
  EXPECT_EQ(Fetch(Base(web) + "/fault/pieces"), "first piece;second piece;third piece");
  // The flag describes the latest download, so a fetch that works must reset it.
  EXPECT_EQ(NET_LastDownloadStopped(), 0);
  EXPECT_EQ(boxes.size(), 1u);
  *WSYS_GetHookTable() = hooks;
  InetSetLimits(&saved);
  // The one file comes from the fetch that worked; the stalled one leaves nothing.
  EXPECT_EQ(CountFiles(root_ + "/tmp"), 1);
}

TEST_F(NetStoreTest, ListKeepsUrlsOnTheDocumentsHost) {
  pwtest::LoopbackServer web("http", root_ + "/web");
  ASSERT_GT(web.port(), 0);
  // A listing over 8192 bytes: its last URL arrives whole.
  std::string listing;
  for (int i = 0; i < 300; ++i) listing += Base(web) + "/r/ann_" + std::to_string(i) + ".cgm;";
  // The reply mixes semicolons, tabs, blanks and line ends, and each of them has to separate two
  // addresses.
  listing += "file:///etc/passwd\thttp://elsewhere.example/r/x.cgm\r\n";
  // The document's server is its scheme, host and port: the same host by
  // another scheme or port, or behind a user part, is another server.
  listing += "ftp://127.0.0.1/r/ftp.cgm http://127.0.0.1:1/r/port.cgm ";
  // This address begins just like the document's server, but everything before the @ is a login
  // and the host is localhost. A comparison of prefixes would accept it.
  listing += "http://127.0.0.1:" + std::to_string(web.port()) + "@localhost/r/user.cgm\n";
  WriteFile(root_ + "/web/cgi/redlines.reply", listing);
  // The current request supplies the server that the relative script path is sent to and that the
  // returned addresses are compared with.
  NET_SetCurrentRequest(&store_, NET_NewRequest((Base(web) + "/d/a.cgm#ann#secret").c_str()));
  char* query = NET_BuildListQuery("ann", store_.current->url);
  char** names = nullptr;
  int count = 0;
  ASSERT_EQ(
      NET_ListFiles(&store_, (std::string("/cgi-bin/redlines.pl") + query).c_str(), &names, &count),
      1);
  std::free(query);
  // The reply holds 305 addresses; the five odd ones are the local file, the other host, the ftp
  // scheme, port 1 and the user part.
  EXPECT_EQ(count, 300);
  EXPECT_EQ(std::string(names[0]), Base(web) + "/r/ann_0.cgm");
  EXPECT_EQ(std::string(names[count - 1]), Base(web) + "/r/ann_299.cgm");
  // The array and its count go back together, so the count must not be changed in between.
  NET_FreeNames(names, count);
  std::string log = Log();
  EXPECT_NE(log.find("GET /cgi-bin/redlines.pl?ann&http%3a%2f%2f127.0.0.1%3a"), std::string::npos)
      << log;
  // The request URL carried the password, but nothing sent to the server may contain it.
  EXPECT_EQ(log.find("secret"), std::string::npos);
  // Error replies fail the list.
  WriteFile(root_ + "/web/cgi/redlines.reply", "<h1>CGI Error</h1>");
  // The first failure is recognised by the error text in the reply's body, the second comes from
  // an error path of the server.
  EXPECT_EQ(NET_ListFiles(&store_, "/cgi-bin/redlines.pl", &names, &count), 0);
  EXPECT_EQ(NET_ListFiles(&store_, "/fault/500", &names, &count), 0);
}

// The document-host rule holds for every hop: the store's requests to a
// document's server, and fetches checked by that rule, follow a redirect
// on the same host and refuse one to another host name.
TEST_F(NetStoreTest, RedirectsStayOnTheDocumentsHost) {
  pwtest::LoopbackServer web("http", root_ + "/web");
  ASSERT_GT(web.port(), 0);
  WriteFile(root_ + "/web/static/r.cgm", "redline");
  WriteFile(root_ + "/web/cgi/redlines.reply", Base(web) + "/static/r.cgm\n");
  const std::string port = std::to_string(web.port());
  // localhost reaches the same running server, so a refusal can come only from comparing host
  // names and not from a failed connection. The address is escaped because it travels as a query
  // value.
  const std::string away = "http%3A%2F%2Flocalhost%3A" + port;
  NET_SetCurrentRequest(&store_, NET_NewRequest((Base(web) + "/d/a.cgm").c_str()));
  char** names = nullptr;
  int count = 0;
  ASSERT_EQ(NET_ListFiles(&store_, "/x?redirect-to=%2Fcgi-bin%2Fredlines.pl", &names, &count), 1);
  EXPECT_EQ(count, 1);
  NET_FreeNames(names, count);
  EXPECT_EQ(NET_ListFiles(&store_, ("/x?redirect-to=" + away + "%2Fcgi-bin%2Fredlines.pl").c_str(),
                          &names, &count),
            0);
  // Drops the document request first; the fetches below carry their own rule instead.
  NET_SetCurrentRequest(&store_, nullptr);

  std::string document = Base(web) + "/d/a.cgm";
  auto fetch = [&](const std::string& url) {
    std::string data;
    NetRequest* r = NET_NewRequest(url.c_str());
    r->completion = KeepPath;
    r->userData = &data;
    r->hopCheck = &NET_HopOnHost;
    // The rule receives the document's address through hopData, so that string must live until the
    // fetch ends.
    r->hopData = document.data();
    NET_SetCurrentRequest(&store_, r);
    return NET_FetchFile(&store_) == 1 ? data : "!";
  };
  EXPECT_EQ(fetch(Base(web) + "/x?redirect-to=%2Fstatic%2Fr.cgm"), "redline");
  EXPECT_EQ(fetch(Base(web) + "/x?redirect-to=" + away + "%2Fstatic%2Fr.cgm"), "!");
  EXPECT_EQ(NET_LastDownloadStopped(), 0);  // refused without a message of its own
  // The rule compares scheme, host and port of both addresses as sent.
  EXPECT_EQ(NET_HopOnHost((Base(web) + "/other/x.cgm").c_str(), document.data()), nullptr);
  // Each address differs in one respect: the scheme, the port, the host name, a login that
  // imitates the document's host, and a local file.
  for (const std::string& away :
       {"https://127.0.0.1:" + port + "/a", std::string("http://127.0.0.1:1/a"),
        "http://localhost:" + port + "/a", "http://127.0.0.1:x@localhost:" + port + "/a",
        std::string("file:///etc/passwd")}) {
    SCOPED_TRACE(away);
    EXPECT_STREQ(NET_HopOnHost(away.c_str(), document.data()),
                 "is not on the document's server (its scheme, host and port)");
  }
}

TEST_F(NetStoreTest, LookupAsksTheServerScripts) {
  pwtest::LoopbackServer web("http", root_ + "/web");
  ASSERT_GT(web.port(), 0);
  // The replies differ on purpose: blanks around the equals sign here and none in the next one,
  // and both must be understood.
  WriteFile(root_ + "/web/cgi/redldir.reply", "PICTORA_REDLINE = ftp://127.0.0.1/red;\n");
  WriteFile(root_ + "/web/cgi/symdir.reply", "PICTORA_SYMBOL=http://127.0.0.1/sym;\n");
  NET_SetCurrentRequest(&store_, NET_NewRequest((Base(web) + "/d e/sub/a.cgm").c_str()));
  char* value = nullptr;
  ASSERT_EQ(NET_LookupVariable(&store_, "PICTORA_REDLINE", &value), 1);
  EXPECT_STREQ(value, "ftp://127.0.0.1/red");
  std::free(value);
  // The script is asked about the document's folder, without the file name and with the blank
  // escaped: "/d e/sub/a.cgm" becomes "d%20e/sub".
  EXPECT_NE(Log().find("GET /cgi-bin/redldir.pl?d%20e/sub\n"), std::string::npos) << Log();
  // Decoration falls back to the symbol directory.
  ASSERT_EQ(NET_LookupVariable(&store_, "PICTORA_DECORATION", &value), 1);
  EXPECT_STREQ(value, "http://127.0.0.1/sym");
  std::free(value);
  // A lookup must not leave parsed parts behind on the request.
  EXPECT_EQ(store_.current->parts, nullptr);
  EXPECT_EQ(NET_LookupVariable(&store_, "PICTORA_OTHER", &value), 0);
  // A redline lookup without an answer goes on to the symbol script, which
  // does not hold it.
  unlink((root_ + "/web/cgi/redldir.reply").c_str());
  EXPECT_EQ(NET_LookupVariable(&store_, "PICTORA_REDLINE", &value), 0);
  // The variable still held the address freed above, so null shows that a failed lookup clears it
  // and a caller may free it without harm.
  EXPECT_EQ(value, nullptr);
}

TEST_F(NetStoreTest, RedlineUploadOverHttpWithNotice) {
  pwtest::LoopbackServer web("http", root_ + "/web");
  ASSERT_GT(web.port(), 0);
  // The directory has to be on the document's own server, or the upload would be refused.
  WriteFile(root_ + "/web/cgi/redldir.reply", "PICTORA_REDLINE=" + Base(web) + "/upload/red;");
  WriteFile(root_ + "/web/cgi/redlnotify.reply", "ok");
  SetDocument(Base(web) + "/docs/plan.cgm#ann#secret");
  std::string local = root_ + "/red.cgm";
  // The length is explicit because of the zero in the middle: 14 characters plus the literal's own
  // final zero make 15. A copy that stopped at the first zero would send ten.
  WriteFile(local, std::string("BEGMF \"r\";\0END", 15));
  // With no target given, the upload address is built from the directory that the server's script
  // names.
  ASSERT_EQ(NET_RunRedlineUpload(&store_, nullptr, local.c_str()), 1);
  EXPECT_NE(access(local.c_str(), F_OK), 0);  // removed once the server has it
  EXPECT_STREQ(NET_GetRedlineDirectory(), (Base(web) + "/upload/red").c_str());
  // The upload's name: user, time and the document's name.
  std::string uploads = root_ + "/web/uploads/red";
  EXPECT_EQ(CountFiles(uploads), 1);
  std::string log = Log();
  size_t at = log.find("POST /upload/red/ann_");
  ASSERT_NE(at, std::string::npos) << log;
  std::string name = log.substr(at + std::strlen("POST /upload/red/"));
  // Each logged request ends at its line break, so what is left is the name that the store
  // generated.
  name = name.substr(0, name.find('\n'));
  EXPECT_EQ(name.substr(name.size() - std::strlen("_plan.cgm")), "_plan.cgm");
  EXPECT_EQ(ReadFile(uploads + "/" + name), std::string("BEGMF \"r\";\0END", 15));
  // Three requests make up the upload: the directory lookup, the POST and then the notice with the
  // file's full address.
  EXPECT_NE(log.find("GET /cgi-bin/redldir.pl?docs\n"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /cgi-bin/redlnotify.pl?http%3a%2f%2f127.0.0.1%3a"), std::string::npos);
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(NetStoreTest, RedlineDirectoryMustBeOnTheDocumentsHost) {
  pwtest::LoopbackServer web("http", root_ + "/web");
  ASSERT_GT(web.port(), 0);
  SetDocument(Base(web) + "/docs/plan.cgm");
  std::string local = root_ + "/red.cgm";
  WriteFile(local, "data");
  // Another host, a local file and an address without a scheme: the server's answer must not send
  // the redline anywhere else.
  for (const char* directory : {"http://elsewhere.example/red", "file:///tmp/red", "/red"}) {
    SCOPED_TRACE(directory);
    WriteFile(root_ + "/web/cgi/redldir.reply", std::string("PICTORA_REDLINE=") + directory + ";");
    EXPECT_EQ(NET_BuildRedlineUploadUrl(&store_), 0);
    // A refused directory must leave no half-built request in the store.
    EXPECT_EQ(store_.current, nullptr);
    EXPECT_EQ(NET_RunRedlineUpload(&store_, nullptr, local.c_str()), 0);
    // The local file is the user's only copy here, so it stays after a failed upload.
    EXPECT_EQ(access(local.c_str(), F_OK), 0);
  }
}

TEST_F(NetStoreTest, FtpUploadKeepsTheFileUntilBothAnswered) {
  pwtest::LoopbackServer web("http", root_ + "/web");
  // The FTP server runs on its own port, so a target given by the caller may lie outside the
  // document's server, unlike a directory that was looked up.
  pwtest::LoopbackServer ftp("ftp", root_ + "/ftp", {"ftpuser", "ftp pass"});
  ASSERT_GT(web.port(), 0);
  ASSERT_GT(ftp.port(), 0);
  SetDocument(Base(web) + "/docs/plan.cgm");
  std::string ftpBase = "ftp://127.0.0.1:" + std::to_string(ftp.port());
  std::string local = root_ + "/red.cgm";
  std::string data;
  // The pattern repeats every 251 bytes, which does not divide a buffer size such as 256 or 4096,
  // so a block lost or repeated in the middle would show.
  for (int i = 0; i < 5000; ++i) data += static_cast<char>(i % 251);
  WriteFile(local, data);
  // Wrong password: nothing is uploaded and the file stays.
  EXPECT_EQ(
      NET_RunRedlineUpload(&store_, (ftpBase + "/r.cgm#ftpuser#wrong").c_str(), local.c_str()), 0);
  EXPECT_EQ(ReadFile(local), data);
  // Uploaded, but the server does not answer the notice: the file stays.
  std::string target = ftpBase + "/r.cgm#ftpuser#ftp pass";
  // The upload has arrived but no reply file for the notice exists yet, so the whole operation
  // counts as failed.
  EXPECT_EQ(NET_RunRedlineUpload(&store_, target.c_str(), local.c_str()), 0);
  EXPECT_EQ(ReadFile(root_ + "/ftp/r.cgm"), data);
  EXPECT_EQ(ReadFile(local), data);
  // Both answer: the file goes.
  WriteFile(root_ + "/web/cgi/redlnotify.reply", "ok");
  // Repeating the upload to the same name is allowed, so a failed notice can be made good by
  // running everything again.
  EXPECT_EQ(NET_RunRedlineUpload(&store_, target.c_str(), local.c_str()), 1);
  EXPECT_NE(access(local.c_str(), F_OK), 0);
  std::string log = Log();
  EXPECT_NE(log.find("GET /cgi-bin/redlnotify.pl?ftp%3a%2f%2f127.0.0.1%3a"), std::string::npos)
      << log;
  // The notice names the FTP address without its login, so neither the password nor the user
  // appears in the web server's log.
  EXPECT_EQ(log.find("ftp%20pass"), std::string::npos);
  EXPECT_EQ(log.find("ftpuser"), std::string::npos);
  // An empty file is not sent.
  WriteFile(local, "");
  unlink((root_ + "/ftp/r.cgm").c_str());
  // The earlier copy was deleted from the server first, so a file found there afterwards could
  // come only from this call.
  EXPECT_EQ(NET_RunRedlineUpload(&store_, target.c_str(), local.c_str()), 0);
  EXPECT_NE(access((root_ + "/ftp/r.cgm").c_str(), F_OK), 0);
  EXPECT_EQ(access(local.c_str(), F_OK), 0);
}

TEST(NetStore, MissingStoreOrOperationAnswersZero) {
  char* value = nullptr;
  char** names = nullptr;
  int count = 0;
  EXPECT_EQ(NET_FetchFile(nullptr), 0);
  EXPECT_EQ(NET_UploadFile(nullptr), 0);
  EXPECT_EQ(NET_NotifyServer(nullptr), 0);
  EXPECT_EQ(NET_ListFiles(nullptr, "/", &names, &count), 0);
  EXPECT_EQ(NET_LookupVariable(nullptr, "PICTORA_SYMBOL", &value), 0);
  // All members are zero and NET_InitStore has not run: without a current request these calls must
  // answer 0 instead of following a null pointer.
  NetStore empty{};
  EXPECT_EQ(NET_FetchFile(&empty), 0);
  EXPECT_EQ(NET_BuildRedlineUploadUrl(&empty), 0);
}

}  // namespace
