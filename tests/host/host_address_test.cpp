// Addresses judged as the server reads them, through plotwing against
// loopback servers that log every request they hear: a fetched composite's
// entries stay in its folder whatever their spelling and carry no login;
// the redline list, its files and an upload stay on the document's server
// (scheme, host and port), and an upload that a redirect would empty or send
// elsewhere fails, keeps its file and tells the server nothing; a menu-bar
// address or redirect off the trusted list is refused. Every refusal names
// what it refused and why, in the box and on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/host_process.h"
#include "tests/platform/inet/loopback_server.h"

namespace fs = std::filesystem;

namespace {

class HostAddress : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-address-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "pictora");
    fs::create_directories(web_ = dir_ / "web");
    fs::create_directories(other_ = dir_ / "other");
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Drawing(const std::string& picture) {
    return "BEGMF \"t\";\nMFVERSION 1;\nBEGPIC \"" + picture +
           "\";\nVDCEXT (0,0) (100,100);\nBEGPICBODY;\nRECT (10,10) (60,60);\nENDPIC;\nENDMF;\n";
  }
  static void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Log(const fs::path& folder) {
    std::ifstream in(folder / "requests.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // plotwing with the plug-in window as the target of the commands.
  HostResult Run(const std::vector<std::string>& commands,
                 const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "64x48",
                                     "--popup",    "31900",    "--right-click",   "10,10"};
    for (const std::string& c : commands) {
      args.push_back("--run");
      args.push_back(c);
    }
    std::vector<std::string> all = env;
    all.push_back("PICTORA=" + (dir_ / "pictora").string());
    HostResult r = RunHost(args, all);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  static std::string Base(const pwtest::LoopbackServer& server) {
    return "http://127.0.0.1:" + std::to_string(server.port());
  }

  fs::path dir_, web_, other_;
};

// Each entry of a fetched composite is read relative to its folder as the
// server reads it: the entries that leave the folder by any spelling, or
// carry a login, are refused before anything is asked, a redirect out of the
// folder is refused at its hop, and each refusal says why.
TEST_F(HostAddress, CompositeEntriesStayInTheirFolder) {
  Write(web_ / "static" / "dir" / "in.cgm", Drawing("inside"));
  Write(web_ / "static" / "dir" / "sub" / "deep.cgm", Drawing("deep"));
  Write(web_ / "static" / "dir" / "b.cgm", Drawing("login"));
  Write(web_ / "static" / "secret" / "outside.cgm", Drawing("secret"));
  pwtest::LoopbackServer server("http", web_.string());
  ASSERT_GT(server.port(), 0);
  const std::string folder = Base(server) + "/static/dir/";
  const std::string encodedWords =
      "its path holds an encoded dot, slash or backslash, which servers read otherwise";
  const std::string outside = "it lies outside the composite's folder " + folder;
  const struct {
    std::string entry, why;  // an empty why: the entry opens
  } entries[] = {
      {"in.cgm", ""},
      {"sub/../sub/./deep.cgm", ""},
      {"%2e%2e/secret/outside.cgm", "is refused: " + encodedWords},
      {"%2E%2E/secret/outside.cgm", "is refused: " + encodedWords},
      {"..%2fsecret/outside.cgm", "is refused: " + encodedWords},
      {"..%5csecret%5coutside.cgm", "is refused: " + encodedWords},
      {"%252e%252e/secret/outside.cgm", "is refused: " + encodedWords},
      {"../secret/outside.cgm", "is refused: " + outside},
      {"sub\\..\\..\\secret\\outside.cgm", "is refused: " + outside},
      {"/static/secret/outside.cgm", "is refused: " + outside},
      {"//localhost:" + std::to_string(server.port()) + "/static/dir/in.cgm",
       "is refused: " + outside},
      {"b.cgm#evil#pw",
       "is refused: it holds a \\\"#\\\" or \\\"$\\\", which no entry of a "
       "fetched composite may"},
      {"//evil:pw@127.0.0.1:" + std::to_string(server.port()) + "/static/dir/b.cgm",
       "is refused: it carries a user name or password"},
      {"r_out.cgm?redirect-to=%2Fstatic%2Fsecret%2Foutside.cgm",
       "was redirected to '" + Base(server) +
           "/static/secret/outside.cgm', which is outside the composite's folder"},
  };
  std::string composite, boxes, names;
  for (const auto& e : entries) {
    composite += "-file " + e.entry + "\n";
    if (e.why.empty()) continue;
    std::string shown = e.entry;
    for (size_t at = 0; (at = shown.find('\\', at)) != std::string::npos; at += 2)
      shown.insert(at, "\\");  // as the box line quotes it
    std::string quoted = shown;
    for (size_t at = 0; (at = quoted.find("evil:pw@")) != std::string::npos;)
      quoted.erase(at, 8);  // shown without its login
    boxes += "box \"Create New Sheet\" \"Unable to open  " + shown + "\\n'" + quoted + "' " +
             e.why + ".\"\n";
  }
  Write(web_ / "static" / "dir" / "comp.cmp", composite);
  const HostResult r = Run({"openfile -file " + folder + "comp.cmp", "querysheets"});
  EXPECT_EQ(r.out.substr(r.out.find("box ")), boxes + "reply \"\"\nreply \"inside\\ndeep\\n\"\n")
      << r.out;
  // Each refusal is on standard error too.
  EXPECT_NE(
      r.err.find("[AP_OpenComposite] ***'../secret/outside.cgm' is refused: " + outside + ".***"),
      std::string::npos)
      << r.err;
  // Nothing outside the folder was asked for, and no login was sent.
  const std::string log = Log(web_);
  EXPECT_EQ(log.find("secret/outside"), std::string::npos) << log;
  EXPECT_EQ(log.find("GET /static/secret"), std::string::npos) << log;
  EXPECT_EQ(log.find("b.cgm"), std::string::npos) << log;
  EXPECT_EQ(log.find("%2e"), std::string::npos) << log;
}

// The document's server is its scheme, host and port. A listed redline file
// that redirects to another port, another host name or an address with a
// user part is not fetched, and the box says which and why; the other
// server hears nothing.
TEST_F(HostAddress, RedlineListStaysOnTheDocumentsServer) {
  Write(web_ / "static" / "docs" / "plan.cgm", Drawing("plan"));
  pwtest::LoopbackServer server("http", web_.string());
  pwtest::LoopbackServer other("http", other_.string());
  ASSERT_GT(server.port(), 0);
  ASSERT_GT(other.port(), 0);
  const std::string port = std::to_string(server.port());
  const struct {
    std::string target, why;
  } hops[] = {
      {Base(other) + "/static/r.001",
       "is not on the document's server (its scheme, host and port)"},
      {"http://localhost:" + port + "/static/r.001",
       "is not on the document's server (its scheme, host and port)"},
      {"http://127.0.0.1:" + port + "@127.0.0.1:" + std::to_string(other.port()) + "/static/r.001",
       "carries a user name or password"},
  };
  for (const auto& hop : hops) {
    SCOPED_TRACE(hop.target);
    const std::string listed =
        Base(server) + "/static/x?redirect-to=" + pwtest::Encoded(hop.target);
    Write(web_ / "cgi" / "redlines.reply", listed + "\n");
    const HostResult r =
        Run({"openfile -file " + Base(server) + "/static/docs/plan.cgm", "openredlines"});
    std::string shown = hop.target;
    if (const size_t at = shown.find('@'); at != std::string::npos) shown.erase(7, at - 6);
    const std::string words =
        "'" + listed + "' was redirected to '" + shown + "', which " + hop.why + ".";
    EXPECT_NE(r.out.find("box \"Open Associated Redlines\" \"Unable to open one or more redline "
                         "sheets.\\n" +
                         words + "\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("[AP_OpenServerRedlines] ***" + words + "***"), std::string::npos)
        << r.err;
  }
  EXPECT_FALSE(fs::exists(other_ / "requests.log")) << Log(other_);
}

// A redline upload goes to the redline folder the document's server names,
// on that server. A redirect that would repeat it as a GET without its
// body, send its body to another server or carry a login fails it: the box
// says why and names the kept file, the server is not told of a save, and
// the file stays. A 307 on the same server takes the body along.
TEST_F(HostAddress, RedirectedUploadsFailUnlessTheirBodyArrives) {
  Write(web_ / "static" / "docs" / "plan.cgm", Drawing("plan"));
  Write(web_ / "cgi" / "redlnotify.reply", "ok");
  Write(web_ / "cgi" / "redlines.reply", "");
  pwtest::LoopbackServer server("http", web_.string());
  pwtest::LoopbackServer other("http", other_.string());
  ASSERT_GT(server.port(), 0);
  ASSERT_GT(other.port(), 0);
  const std::string port = std::to_string(server.port());
  auto folder = [&](const std::string& code, const std::string& target) {
    return Base(server) + "/upload/red?redirect-code=" + code +
           "&redirect-to=" + pwtest::Encoded(target) + "&n=";
  };
  const struct {
    std::string redlineFolder, why;  // an empty why: the upload arrives
  } cases[] = {
      {folder("301", "/upload/red/a.cgm"),
       "was answered with 301 to '" + Base(server) +
           "/upload/red/a.cgm', which would repeat the upload as a GET without its body"},
      {folder("302", "/upload/red/a.cgm"),
       "was answered with 302 to '" + Base(server) +
           "/upload/red/a.cgm', which would repeat the upload as a GET without its body"},
      {folder("303", "/upload/red/a.cgm"),
       "was answered with 303 to '" + Base(server) +
           "/upload/red/a.cgm', which would repeat the upload as a GET without its body"},
      {folder("307", Base(other) + "/upload/x.cgm"),
       "was redirected to '" + Base(other) +
           "/upload/x.cgm', which would send the upload's body to another server"},
      {folder("307", "http://localhost:" + port + "/upload/x.cgm"),
       "was redirected to 'http://localhost:" + port +
           "/upload/x.cgm', which would send the upload's body to another server"},
      {folder("307", "http://127.0.0.1:" + port + ":x@127.0.0.1:" + std::to_string(other.port()) +
                         "/upload/x.cgm"),
       "was redirected to '" + Base(other) +
           "/upload/x.cgm', which carries a user name or password"},
      {"http://127.0.0.1:" + port + "@127.0.0.1:" + std::to_string(other.port()) + "/upload/red",
       "is refused: the server named the redline folder '" + Base(other) +
           "/upload/red', which is not on the document's server"},
      {folder("307", "/upload/red/a.cgm"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redlineFolder);
    Write(web_ / "cgi" / "redldir.reply", "PICTORA_REDLINE=" + c.redlineFolder + ";");
    fs::remove(web_ / "requests.log");
    const HostResult r = Run({"openfile -file " + Base(server) + "/static/docs/plan.cgm",
                              "addline -xy 0 0 -xy 20 20 -noloop", "savewindow -redline"});
    const std::string log = Log(web_);
    if (c.why.empty()) {
      EXPECT_EQ(r.out.find("box "), std::string::npos) << r.out;
      EXPECT_GT(fs::file_size(web_ / "uploads" / "red" / "a.cgm"), 0u);
      EXPECT_NE(log.find("GET /cgi-bin/redlnotify.pl"), std::string::npos) << log;
      continue;
    }
    const std::string head =
        "box \"Save Window Error\" \"The file could not be uploaded to the "
        "server.\\nThe upload " +
        c.why + ".\\nIt is kept as  ";
    const size_t at = r.out.find(head);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string kept =
        r.out.substr(at + head.size(), r.out.find('"', at + head.size()) - at - head.size());
    EXPECT_GT(fs::file_size(kept), 0u) << kept;
    fs::remove(kept);
    EXPECT_NE(r.err.find("[ZXCMD_SaveWindow] ***The upload " + c.why + ".***"), std::string::npos)
        << r.err;
    EXPECT_EQ(log.find("redlnotify"), std::string::npos) << log;
    EXPECT_EQ(log.find("GET /upload"), std::string::npos) << log;
  }
  EXPECT_FALSE(fs::exists(other_ / "requests.log")) << Log(other_);
}

// A menu-bar address is judged as the server reads it before anything is
// fetched, and so is each hop of its download: every spelling that leaves
// the trusted folder, another scheme, a login, an unreadable Location and a
// loop are refused, each with its reason in the box and on standard error,
// and no item of another file runs.
TEST_F(HostAddress, MenuBarAddressesAndHopsOffTheTrustedListAreRefused) {
  const std::string menu =
      "MENU_BAR \"M\" END\nMENU_ITEM \"M\" LABEL \"m\" SUB_ITEMS \"A\" END END\n"
      "MENU_ITEM \"A\" LABEL \"net\" EXECUTE \"echo menu-ran\" END\nPOPUP_MENU \"A\" END\n";
  Write(web_ / "static" / "trusted" / "m.men", menu);
  Write(web_ / "static" / "untrusted" / "m.men", menu);
  Write(web_ / "static" / "uploads" / "a\\..\\..\\trusted\\m.men", menu);
  Write(other_ / "static" / "trusted" / "m.men", menu);
  pwtest::LoopbackServer server("http", web_.string());
  pwtest::LoopbackServer other("http", other_.string());
  ASSERT_GT(server.port(), 0);
  ASSERT_GT(other.port(), 0);
  const std::string port = std::to_string(server.port());
  const std::string trusted = Base(server) + "/static/trusted/";
  auto registry = [&](const std::string& sources) {
    const fs::path path = dir_ / "registry.ini";
    std::ofstream(path) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Pictora Browser Netscape "
                           "Plugin\\7.0]\nTrustedSources="
                        << sources << "\n";
    return "PLOTWING_REGISTRY=" + path.string();
  };
  const std::string encoded =
      "is refused: its path holds an encoded dot, slash or backslash, which servers read otherwise";
  const std::string offList =
      "is not on the trusted list: add its address to TrustedSources in the registry file";
  auto redirected = [&](const std::string& target) {
    return trusted + "r.men?redirect-to=" + pwtest::Encoded(target);
  };
  const struct {
    std::string address, shown, words, sources;
  } cases[] = {
      {Base(server) + "/static/uploads/a%5c..%5c..%5ctrusted%5cm.men", "", encoded, trusted},
      {trusted + "..%2funtrusted/m.men", "", encoded, trusted},
      {trusted + "%2E%2E/untrusted/m.men", "", encoded, trusted},
      {trusted + "../untrusted/m.men", "", offList, trusted},
      {"http://localhost:" + port + "/static/trusted/m.men", "", offList, trusted},
      {"http://u:pw@127.0.0.1:" + port + "/static/trusted/m.men", trusted + "m.men",
       "is refused: it carries a user name or password", trusted},
      {redirected("file:///etc/passwd"), "",
       "was redirected to 'file:///etc/passwd', whose scheme 'file' is not allowed (only http "
       "and https)",
       trusted},
      {redirected("ftp://127.0.0.1:" + port + "/static/trusted/m.men"), "",
       "was redirected to 'ftp://127.0.0.1:" + port +
           "/static/trusted/m.men', whose scheme 'ftp' is not allowed (only http and https)",
       trusted},
      {redirected("/static/a\tb.men"), "",
       "was redirected to an address that cannot be read ('/static/a%09b.men')", trusted},
      {redirected("/static/trusted/%2e%2e/untrusted/m.men"), "",
       "was redirected to '" + trusted +
           "%2e%2e/untrusted/m.men', which is not on the trusted list: name the file's own "
           "trusted address",
       trusted},
      {redirected(Base(other) + "/static/trusted/m.men"), "",
       "was redirected to '" + Base(other) +
           "/static/trusted/m.men', which is not on the trusted list: name the file's own "
           "trusted address",
       trusted},
      {redirected("http://127.0.0.1:" + port + ":x@127.0.0.1:" + std::to_string(other.port()) +
                  "/static/trusted/m.men"),
       "",
       "was redirected to '" + Base(other) +
           "/static/trusted/m.men', which carries a user name or password",
       trusted},
      {Base(server) + "/loop", "", "was redirected more than 10 times", Base(server) + "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // The command language reads "%" as the start of a variable: "\\%"
    // passes it on.
    std::string word;
    for (char ch : c.address) word += ch == '%' ? std::string("\\%") : std::string(1, ch);
    const HostResult r = Run({"openlibrary -menu \"" + word + "\""}, {registry(c.sources)});
    const std::string text = "Unable to read menubar file. '" +
                             (c.shown.empty() ? c.address : c.shown) + "' " + c.words + ".";
    EXPECT_NE(r.out.find("box \"Menubar Error\" \"" + text + "\""), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[AP_OpenMenuBarLibrary] ***" + text + "***"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("\"net\""), std::string::npos) << r.out;
  }
  const std::string log = Log(web_);
  EXPECT_EQ(log.find("GET /static/untrusted"), std::string::npos) << log;
  EXPECT_EQ(log.find("GET /static/trusted/%"), std::string::npos) << log;
  EXPECT_EQ(log.find("GET /static/trusted/.."), std::string::npos) << log;
  EXPECT_EQ(log.find("GET /static/uploads"), std::string::npos) << log;
  EXPECT_EQ(log.find("GET /static/trusted/m.men"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(other_ / "requests.log")) << Log(other_);
}

}  // namespace
