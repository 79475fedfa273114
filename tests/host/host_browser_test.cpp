// The host program against a recording plug-in: what the browser side does
// (function table, user agent, window before stream, files by their
// "file://" URL, downloads, URLs streamed back, write-back, the Java
// stand-in), its output (only host lines, C-escaped fields) and its status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/host/host_process.h"
#include "tests/platform/inet/loopback_server.h"
#include "tools/host/host.h"

namespace fs = std::filesystem;

namespace {

class HostBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    doc_ = dir_ / "a drawing;1.cgm";
    std::ofstream(doc_) << "zoom -in";
    std::ofstream(dir_ / "other.cgm") << "x";
    fs::create_directory(dir_ / "tmp");
  }
  void TearDown() override { fs::remove_all(dir_); }

  HostResult Run(std::vector<std::string> args, const std::string& input = "",
                 std::vector<std::string> env = {}) {
    args.insert(args.begin(), {"--headless", "--plugin", PW_RECORDING_PLUGIN});
    env.push_back("TMPDIR=" + (dir_ / "tmp").string());
    return RunHost(args, env, input);
  }

  fs::path dir_, doc_;
};

TEST_F(HostBrowserTest, FileGoesInByItsUrlAfterTheWindow) {
  HostResult r = Run({"--size", "300x200", doc_.string(), "--run", "log"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string url = HOST_FileUrl(doc_.string());
  EXPECT_EQ(url.find("%20"), url.rfind("%20"));
  EXPECT_EQ(r.out, "reply " + HOST_Quote("browser version 9\nnew image/cgm mode 1 files 1\n"
                                         "window 300x200\nstream " + url + "\nfile " +
                                         doc_.string() + "\n") + "\n");
}

// In one host process a new page destroys the instance and gives a new
// one the page's window before the next drawing streams in.
TEST_F(HostBrowserTest, NewPageGivesANewInstanceItsWindow) {
  HostOptions options;
  options.headless = true;
  options.plugin = PW_RECORDING_PLUGIN;
  options.width = 300;
  options.height = 200;
  options.read_stdin = false;
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  HostSession* session = HOST_OpenSession(options, out);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(HOST_NewPage(session), 0);
  EXPECT_EQ(HOST_StreamDocument(session, doc_.string()), 0);
  HOST_RunAction(session, {HostAction::Run, "log"});
  HOST_CloseSession(session);
  std::fclose(out);
  const std::string lines = text ? text : "";
  std::free(text);
  EXPECT_EQ(lines, "reply " +
                       HOST_Quote("browser version 9\nnew image/cgm mode 1 files 1\n"
                                  "window 300x200\ndestroy\nnew image/cgm mode 1 files 1\n"
                                  "window 300x200\nstream " +
                                  HOST_FileUrl(doc_.string()) + "\nfile " + doc_.string() + "\n") +
                       "\n");
}

TEST_F(HostBrowserTest, OnlyHostLinesReachStandardOutput) {
  HostResult r = Run({"--run", "event", "--run", "box", "--run", "geturl http://h/x.cgm _blank",
                      "--run", "nothing"},
                     "stdin line\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "event cursorentergroup 5 \"a\\\"b\" \"x\\n\" null\nreply \"\"\n"
            "box \"Plug-in\" \"Shared USER\"\nreply \"\"\n"
            "geturl _blank \"http://h/x.cgm\"\nreply \"\"\n"
            "reply \"echo nothing\"\n"
            "reply \"echo stdin line\"\n");
  EXPECT_NE(r.err.find("plug-in noise"), std::string::npos);
}

TEST_F(HostBrowserTest, UrlWithoutTargetIsStreamedBack) {
  HostResult r = Run({doc_.string(), "--run", "geturl other.cgm", "--run", "log"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string other = (dir_ / "other.cgm").string();
  EXPECT_NE(r.out.find("geturl null \"other.cgm\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stream " + HOST_FileUrl(other) + "\\nfile " + other), std::string::npos)
      << r.out;
}

TEST_F(HostBrowserTest, CommandStreamRepliesAreWrittenBack) {
  HostResult r = Run({"--user-agent", "TestBrowser/1.0", doc_.string(), "--run", "log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("write \"got zoom -in\"\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("files 0"), std::string::npos);
  EXPECT_NE(r.out.find("data zoom -in"), std::string::npos);
}

TEST_F(HostBrowserTest, DownloadGoesToAPrivateFolderRemovedAtExit) {
  std::ofstream(dir_ / "web.cgm") << "web";
  pwtest::LoopbackServer server("http", dir_.string());
  ASSERT_GT(server.port(), 0);
  std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/files/web.cgm?v=1#zoom";
  HostResult r = Run({url, "--run", "log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("stream " + url), std::string::npos) << r.out;
  size_t file = r.out.find("file " + (dir_ / "tmp").string() + "/plotwing-");
  ASSERT_NE(file, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/1-web.cgm\\n", file), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));

  HostResult missing = Run({"http://user:secret@127.0.0.1:" + std::to_string(server.port()) +
                            "/files/none.cgm"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.find("secret"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("http://***@127.0.0.1"), std::string::npos) << missing.err;
  // The box says why, in words.
  EXPECT_EQ(missing.out, "box \"plotwing\" \"HTTP 404 Not Found: http://***@127.0.0.1:" +
                             std::to_string(server.port()) + "/files/none.cgm\"\n");
}

TEST_F(HostBrowserTest, FailuresGiveAStatus) {
  EXPECT_EQ(Run({"--plugin", (dir_ / "none.so").string(), doc_.string()}).status, 1);
  EXPECT_EQ(Run({(dir_ / "none.cgm").string()}).status, 1);
  EXPECT_EQ(Run({doc_.string(), "--png", (dir_ / "no/such/dir/x.png").string()}).status, 1);
  EXPECT_EQ(Run({"--size", "0x5"}).status, 2);
  EXPECT_EQ(Run({"--key", "nokey"}).status, 2);
  HostResult png = Run({"--size", "64x48", "--png", (dir_ / "x.png").string()});
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_TRUE(fs::exists(dir_ / "x.png"));
}

TEST(HostText, QuotingMaskingNamesAndKeys) {
  EXPECT_EQ(HOST_Quote("a\"b\\c\n\t\r\x01\x7f\xc3\xa9"), "\"a\\\"b\\\\c\\n\\t\\r\\001\\177\xc3\xa9\"");
  struct Case {
    const char* in;
    const char* masked;
    const char* name;
  } cases[] = {
      {"http://u:p@host/a/b.cgm?x=1#y", "http://***@host/a/b.cgm?x=1#y", "b.cgm"},
      {"https://host/..%2F/../.hidden", "https://host/..%2F/../.hidden", "hidden"},
      {"http://host/", "http://host/", "download"},
      {"http://host/a@b/c d;e.cgm", "http://host/a@b/c d;e.cgm", "cde.cgm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HOST_MaskUrl(c.in), c.masked) << c.in;
    EXPECT_EQ(HOST_DownloadName(c.in), c.name) << c.in;
  }
  EXPECT_EQ(HOST_DownloadName("http://h/" + std::string(300, 'a')).size(), 100u);
  EXPECT_EQ(HOST_FileUrl("/a b/c%;.cgm"), "file:///a%20b/c%25%3B.cgm");
  EXPECT_EQ(HOST_KeyCode("plus"), 0x6Bu);
  EXPECT_EQ(HOST_KeyCode("f"), 0x46u);
  EXPECT_EQ(HOST_KeyCode("Insert"), 0x2Du);
  EXPECT_EQ(HOST_KeyCode("F12"), 0x7Bu);
  EXPECT_EQ(HOST_KeyCode("F13"), 0u);
}

TEST(HostOptionsTest, ActionsKeepTheirOrder) {
  const char* words[] = {"--run", "a", "--key", "plus", "--move", "-5,7", "--click", "1,2",
                         "--popup", "3", "--size", "10x20", "file.cgm"};
  HostOptions o;
  std::string error;
  ASSERT_EQ(HOST_ParseOptions(13, const_cast<char**>(words), &o, &error, stderr), 0) << error;
  ASSERT_EQ(o.actions.size(), 5u);
  EXPECT_EQ(o.actions[0].kind, HostAction::Run);
  EXPECT_EQ(o.actions[1].kind, HostAction::Key);
  EXPECT_EQ(o.actions[2].x, -5);
  EXPECT_EQ(o.actions[3].kind, HostAction::Click);
  EXPECT_EQ(o.actions[4].x, 3);
  EXPECT_EQ(o.width, 10);
  EXPECT_EQ(o.document, "file.cgm");
  const char* input[] = {"--press", "3,4@1500", "--release", "5,6", "--wheel", "5,6,-2@1600", "--key", "plus@1700"};
  ASSERT_EQ(HOST_ParseOptions(8, const_cast<char**>(input), &o, &error, stderr), 0) << error;
  ASSERT_EQ(o.actions.size(), 4u);
  EXPECT_EQ(o.actions[0].kind, HostAction::Press);
  EXPECT_EQ(o.actions[0].time, 1500);
  EXPECT_EQ(o.actions[1].kind, HostAction::Release);
  EXPECT_EQ(o.actions[1].time, -1);
  EXPECT_EQ(o.actions[2].notches, -2);
  EXPECT_EQ(o.actions[2].y, 6);
  EXPECT_EQ(o.actions[3].text, "plus");
  EXPECT_TRUE(o.actions[3].IsInput());
  for (std::vector<const char*> bad : {std::vector<const char*>{"--run"}, {"--move", "1"},
                                       {"--size", "5x"}, {"a", "b"}, {"--popup", "-1"},
                                       {"--wheel", "1,2"}, {"--wheel", "1,2,0"}, {"--press", "1,2@x"},
                                       {"--key", "plus@-1"}, {"--release", "1,2@"}}) {
    EXPECT_EQ(HOST_ParseOptions(static_cast<int>(bad.size()), const_cast<char**>(bad.data()), &o,
                                &error, stderr),
              2)
        << bad[0];
  }
}

}  // namespace
