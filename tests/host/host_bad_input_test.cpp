// Bad input through plotwing, as a user meets it: a missing file, an empty
// file, a file that is no metafile, a server's error status, a server that
// cannot be reached, a command word that names no command, input times
// that run backwards and a drawing cut short. Each gives its words on
// standard error or in the box, or both, and its exit status; none hangs.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/host_process.h"
#include "tests/platform/inet/loopback_server.h"
#include "tests/support/corpus.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder in the temporary folder for one test's files, holding the
// empty resource folder the plug-in is pointed at; empty when none was made.
fs::path TestFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  fs::create_directory(fs::path(pattern) / "pictora");
  return pattern;
}

// plotwing, headless on a small window, handed one document.
HostResult OpenOnly(const fs::path& dir, const std::string& document) {
  return RunHost({"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "64x48", document},
                 {"PICTORA=" + (dir / "pictora").string()});
}

// A loopback port nothing listens on: bound, then given up.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

TEST(HostBadInput, EachGivesItsWordsAndStatus) {
  const fs::path dir = TestFolder("pw-host-bad");
  ASSERT_FALSE(dir.empty());
  const fs::path web = dir / "web";
  fs::create_directory(web);
  std::ofstream(dir / "empty.cgm").flush();
  std::ofstream(dir / "text.cgm") << "Dear reader, this is a letter.\n";
  std::ofstream(web / "text.cgm") << "Dear reader, this is a letter.\n";
  const std::string drawing = (dir / "drawing.cgm").string();
  std::ofstream(drawing) << "BEGMF \"d\";\nMFVERSION 1;\nMFELEMLIST \"DRAWINGPLUS\";\n"
                            "BEGPIC \"p\";\nBEGPICBODY;\nLINE (0, 0) (10, 10);\nENDPIC;\nENDMF;\n";
  pwtest::LoopbackServer server("http", web.string());
  ASSERT_GT(server.port(), 0);
  const std::string site = "http://127.0.0.1:" + std::to_string(server.port()) + "/files/";
  const int closed = ClosedPort();
  ASSERT_GT(closed, 0);

  struct Case {
    std::vector<std::string> args;
    std::string words;  // on standard error, and in the box unless noBox
    int status;
    bool noBox = false;
  } cases[] = {
      {{(dir / "missing.cgm").string()}, "no such file: " + (dir / "missing.cgm").string(), 1},
      {{(dir / "empty.cgm").string()}, (dir / "empty.cgm").string() + " is not a CGM file", 1},
      {{(dir / "text.cgm").string()}, (dir / "text.cgm").string() + " is not a CGM file", 1},
      {{dir.string()}, dir.string() + " is a folder, not a CGM file: name a drawing in it", 1},
      {{site + "none.cgm"}, "HTTP 404 Not Found: " + site + "none.cgm", 1},
      {{site + "text.cgm"}, site + "text.cgm is not a CGM file", 1},
      {{"http://127.0.0.1:" + std::to_string(closed) + "/x.cgm"},
       "cannot connect to 127.0.0.1:" + std::to_string(closed),
       1},
      // A page's command that names no command: the drawing still shows.
      {{"--run", "zoomm -in", drawing}, "unknown command: zoomm", 0, true},
      {{"--move", "5,5@500", "--move", "6,6@100", drawing},
       "input time goes backwards: @100 after @500",
       2,
       true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size",
                                     "64x48"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const HostResult r = RunHost(args, {"PICTORA=" + (dir / "pictora").string()});
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    if (!c.noBox) {
      EXPECT_NE(r.out.find("box \"plotwing\" \"" + c.words + "\"\n"), std::string::npos) << r.out;
    }
    // A path is named once, as given.
    const std::string twice = dir.string() + "/" + dir.string();
    EXPECT_EQ(r.err.find(twice), std::string::npos) << r.err;
  }

  fs::remove_all(dir);
}

// A drawing that cannot be shown in full ends the run with status 1 and one
// line on standard error that names the file or URL as the user gave it
// (never the local copy of a download) and the place where reading
// stopped: the byte of a binary file, the line and column of a clear-text
// one. The plug-in's box says the same, naming it alike.
TEST(HostBadInput, ADamagedDrawingFailsNamingWhereReadingStopped) {
  PW_REQUIRE_CORPUS();
  const fs::path dir = TestFolder("pw-host-damaged");
  ASSERT_FALSE(dir.empty());
  const fs::path web = dir / "web";
  fs::create_directory(web);
  const std::vector<std::string> binary = pwtest::CorpusFiles("cgm/s1000d", ".cgm");
  const std::vector<std::string> clear = pwtest::CorpusFiles("cgm/plotutils", "_clear.cgm");
  ASSERT_FALSE(binary.empty());
  ASSERT_FALSE(clear.empty());
  // A drawing whose inverted stretch below falls on element headers: inside
  // an element's data the same inversion is only other data, which no
  // reader can tell from the drawing's own.
  std::string chosen = binary[0];
  for (const std::string& path : binary)
    if (path.find("-00536-") != std::string::npos) chosen = path;
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(pwtest::ReadWholeFile(chosen, bytes));
  ASSERT_GT(bytes.size(), 20000u);
  auto write = [](const fs::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
  };
  const std::string whole(bytes.begin(), bytes.end());
  write(dir / "cut.cgm", whole.substr(0, 9000));
  write(web / "cut.cgm", whole.substr(0, 9000));
  // Every byte of a stretch inverted: the element headers there are garbage.
  std::string flipped = whole;
  for (size_t i = 4000; i < 4400; ++i) flipped[i] = static_cast<char>(~flipped[i]);
  write(dir / "flipped.cgm", flipped);
  // A clear-text drawing with an element whose parameters make no sense,
  // alone on line 4.
  std::vector<unsigned char> text;
  ASSERT_TRUE(pwtest::ReadWholeFile(clear[0], text));
  std::string lines(text.begin(), text.end());
  size_t third = 0;
  for (int i = 0; i < 3; ++i) third = lines.find('\n', third) + 1;
  lines.insert(third, "LINEWIDTH (((;\n");
  write(dir / "syntax.cgm", lines);

  pwtest::LoopbackServer server("http", web.string());
  ASSERT_GT(server.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/files/cut.cgm";
  struct Case {
    std::string document;  // as given on the command line
    std::string place;     // the words after the file's name
  };
  const Case cases[] = {
      {(dir / "cut.cgm").string(), "Reading stopped at byte "},
      {(dir / "flipped.cgm").string(), "Reading stopped at byte "},
      {(dir / "syntax.cgm").string(), "Reading stopped at line 4, column 1."},
      {url, "Reading stopped at byte "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const HostResult r = OpenOnly(dir, c.document);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string line = "Can't open CGM file '" + c.document + "': " + c.place;
    const size_t at = r.err.find(line);
    ASSERT_NE(at, std::string::npos) << r.err;
    // One line, and no temporary copy named in it.
    EXPECT_EQ(r.err.find('\n', at), r.err.rfind('\n')) << r.err;
    EXPECT_EQ(r.err.find("plotwing-"), std::string::npos) << r.err;
    if (c.place.back() == ' ') {
      const long offset = std::strtol(r.err.c_str() + at + line.size(), nullptr, 10);
      EXPECT_GT(offset, 0);
      EXPECT_LE(offset, static_cast<long>(bytes.size()));
    }
    // The box names it as given too.
    EXPECT_NE(r.out.find("box \"Open CGM\" \"Can't open CGM file '" + c.document + "'"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("plotwing-"), std::string::npos) << r.out;
  }

  // A drawing that is whole still opens and ends the run with status 0.
  const HostResult good = OpenOnly(dir, binary[0]);
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out.find("box "), std::string::npos) << good.out;
  fs::remove_all(dir);
}

// A binary element: its header (long form when the parameters are 31 bytes
// or more, in partitions of at most 32766 bytes) and its parameters.
std::string BinaryElement(int cls, int id, const std::string& params) {
  std::string out;
  auto put16 = [&out](int v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  };
  const int head = (cls << 12) | (id << 5);
  if (params.size() < 31) {
    put16(head | static_cast<int>(params.size()));
    out += params;
  } else {
    put16(head | 31);
    for (size_t at = 0; at < params.size(); at += 32766) {
      const size_t part = std::min<size_t>(32766, params.size() - at);
      put16((at + part < params.size() ? 0x8000 : 0) | static_cast<int>(part));
      out += params.substr(at, part);
    }
  }
  if (out.size() & 1) out += '\0';
  return out;
}

// A drawing whose elements are whole but one of which goes past a limit of
// the reader fails as a damaged one does, and its line and box also say
// which element went past which limit.
TEST(HostBadInput, AnElementPastAReaderLimitSaysWhich) {
  const fs::path dir = TestFolder("pw-host-limit");
  ASSERT_FALSE(dir.empty());
  // BEGMF "t", BEGPIC "p", BEGPICBODY, a LINE of 20,000 points (at byte 10),
  // ENDPIC, ENDMF.
  std::string points;
  for (int i = 0; i < 20000; ++i) points += std::string{0, static_cast<char>(i % 100), 0, 5};
  const std::string line = BinaryElement(0, 1, std::string("\1t", 2)) +
                           BinaryElement(0, 3, std::string("\1p", 2)) + BinaryElement(0, 4, "") +
                           BinaryElement(4, 1, points) + BinaryElement(0, 5, "") +
                           BinaryElement(0, 2, "");
  std::ofstream(dir / "line.cgm", std::ios::binary) << line;
  std::string colours = "BEGMF \"t\";\nBEGPIC \"p\";\nBEGPICBODY;\nCOLRTABLE 0\n";
  for (int i = 0; i < 20000; ++i) colours += " 1 2 3\n";
  colours += ";\nENDPIC;\nENDMF;\n";
  std::ofstream(dir / "colours.cgm") << colours;
  struct Case {
    std::string file, words;
  } cases[] = {
      {(dir / "line.cgm").string(),
       "Reading stopped at byte 10: a LINE of 20,000 points is past this reader's limit of "
       "14,335."},
      {(dir / "colours.cgm").string(),
       "Reading stopped at line 4, column 1: a COLRTABLE of 20,000 colours is past this "
       "reader's limit of 19,113."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const HostResult r = OpenOnly(dir, c.file);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("***Can't open CGM file '" + c.file + "': " + c.words + "***\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(
        r.out.find("box \"Open CGM\" \"Can't open CGM file '" + c.file + "'\\n" + c.words + "\"\n"),
        std::string::npos)
        << r.out;
  }
  fs::remove_all(dir);
}

}  // namespace

// A composite whose entries break in every way opens the good ones; each
// broken entry gives its own box, in entry order, with the words opening
// that file alone has always given.
TEST(HostBadInput, ACompositesBrokenEntriesEachGiveTheirBox) {
  const fs::path dir = TestFolder("pw-host-entries");
  ASSERT_FALSE(dir.empty());
  const std::string head = "BEGMF \"t\";\nMFVERSION 1;\n";
  const std::string body = "VDCEXT (0,0) (100,100);\nBEGPICBODY;\nRECT (10,10) (60,60);\n";
  struct Entry {
    std::string file, text, box;  // an empty box: the entry opens
  } entries[] = {
      {"ok.cgm", head + "BEGPIC \"okpic\";\n" + body + "ENDPIC;\nENDMF;\n", ""},
      {"missing.cgm", "", "Unable to open CGM file '%'.\\nThe file does not exist."},
      {"text.cgm", "hello, not a drawing\n",
       "Unable to determine CGM encoding for file '%'.\\nThe file is not a valid CGM file."},
      {"tiny.cgm", "BEG",
       "Unable to determine CGM encoding for file '%'.\\nThe file is not a valid CGM file."},
      {"empty.cgm", "",
       "Unable to determine CGM encoding for file '%'.\\nThe file is not a valid CGM file."},
      {"badhead.cgm", head + "MFDESC 12 34 zz;\nBEGPIC \"x\";\n" + body + "ENDPIC;\nENDMF;\n",
       "Unable to open  %"},
      {"badbody.cgm", head + "BEGPIC \"x\";\n" + body + "RECT (10,10) (60,\nENDPIC;\nENDMF;\n",
       "Unable to open  %"},
      {"cut.cgm", head + "BEGPIC \"x\";\nVDCEXT (0,0) (100,100);\nBEGPICB", "Unable to open  %"},
      {"nopic.cgm", head + "ENDMF;\n", "Unable to open  %"},
      {"sym.cgm",
       head + "SYMBOLLIBLIST \"nolib.cgm\";\nBEGPIC \"s\";\n" + body + "ENDPIC;\nENDMF;\n",
       "Unable to resolve one or more symbol definition"},
      {"symbad.cgm", head + "SYMBOLLIBLIST \"nolib.cgm\";\nMFDESC 12 zz;\nBEGPIC \"s\";\nENDMF;\n",
       "Unable to open  %"},
      {"folder.cgm", "", "Unable to open '%', it is a directory."},
      {"again.cgm",
       head + "BEGPIC \"\";\n" + body + "ENDPIC;\nBEGPIC \"second:type:redline\";\nBEGPICBODY;\n" +
           "ENDPIC;\nENDMF;\n",
       ""},
  };
  std::string composite;
  std::string boxes;
  for (const Entry& e : entries) {
    const fs::path path = dir / e.file;
    if (e.file == "folder.cgm")
      fs::create_directory(path);
    else if (e.file != "missing.cgm")
      std::ofstream(path, std::ios::binary) << e.text;
    composite += "-file " + e.file + "\n";
    if (e.box.empty()) continue;
    std::string box = e.box;
    if (const size_t at = box.find('%'); at != std::string::npos) box.replace(at, 1, path.string());
    boxes += "box \"Create New Sheet\" \"" + box + "\"\n";
  }
  std::ofstream(dir / "all.cmp") << composite;
  const HostResult r =
      RunHost({"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "64x48",
               (dir / "all.cmp").string()},
              {"PICTORA=" + (dir / "pictora").string()}, "querysheets\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The good entries and the one that only misses its library open; an
  // unnamed first picture takes its file's name.
  EXPECT_EQ(r.out, boxes + "reply \"okpic\\ns\\nagain.cgm\\nsecond\\nall.001\\n\"\n");
  fs::remove_all(dir);
}
