// Pointer events through plotwing and the plug-in library: groups entered,
// left, pressed and released on real drawings; links followed inside the
// window or handed to the browser; hostile links refused with the host
// alive; a group's pop-up menu answered; pointer positions outside the
// window.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/host/host_process.h"
#include "tests/platform/inet/loopback_server.h"
#include "tests/support/corpus.h"

namespace fs = std::filesystem;

namespace {

const std::string kFixtures = PW_TEST_SOURCE_DIR;

class HostHotspots : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-hotspot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "pictora");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The host lines of a headless run in a 200 x 200 window.
  std::vector<std::string> Run(const std::string& document, std::vector<std::string> actions,
                               std::string* png = nullptr) {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size",
                                     "200x200"};
    if (png) {
      *png = (dir_ / "shot.png").string();
      args.insert(args.end(), {"--png", *png});
    }
    args.insert(args.end(), actions.begin(), actions.end());
    args.push_back(document);
    HostResult r = RunHost(args, {"PICTORA=" + (dir_ / "pictora").string()});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("ERROR: AddressSanitizer"), std::string::npos) << r.err;
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(r.out.substr(at, nl - at));
    return lines;
  }
  // The lines that start with one of the prefixes, each cut after `keep`
  // characters.
  static std::vector<std::string> Only(const std::vector<std::string>& lines,
                                       std::vector<std::string> prefixes, size_t keep = 1000) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      for (const std::string& p : prefixes)
        if (l.compare(0, p.size(), p) == 0) out.push_back(l.substr(0, keep));
    return out;
  }
  // A drawing of one group covering the window whose press runs the action
  // "say" of the given value; the file's path.
  std::string WriteActions(const std::string& group, const std::string& value) {
    const std::string file = (dir_ / "acts.cgm").string();
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (f == nullptr) return file;
    std::fprintf(f,
                 "BEGMF 'acts';\nMFVERSION 4;\nBEGPIC 'pic';\nVDCEXT (0,0) (100,100);\n"
                 "BEGPICBODY;\nINTSTYLE SOLID;\nBEGAPS '%s' 'grobject' STLIST;\n"
                 "APSATTR 'button1press' \"14 1 '@ZX_say' 6 1 5\";\n"
                 "APSATTR '@ZX_say' \"14 1 '%s' 6 1 4\";\nBEGAPSBODY;\nRECT (5,5) (95,95);\n"
                 "ENDAPS;\nENDPIC;\nENDMF;\n",
                 group.c_str(), value.c_str());
    std::fclose(f);
    return file;
  }
  fs::path dir_;
};

// Straight from one group onto its neighbour: the exit of the first comes
// first. A group deleted under the pointer gets no exit; a reset of the
// hover after the view moved away sends it.
TEST_F(HostHotspots, GroupEventsInOrder) {
  const std::string file = kFixtures + "/adjacent.cgm";
  auto lines = Run(file, {"--move", "60,100", "--move", "80,100", "--move", "140,100", "--run",
                          "deletegroup -group b", "--move", "60,100"});
  EXPECT_EQ(Only(lines, {"event"}),
            (std::vector<std::string>{"event cursorentergroup 5 \"grobject;a;pic\" \"\" null",
                                      "event cursorexitgroup 6 \"grobject;a;pic\" \"\" null",
                                      "event cursorentergroup 5 \"grobject;b;pic\" \"\" null",
                                      "event cursorentergroup 5 \"grobject;a;pic\" \"\" null"}));
  lines = Run(file, {"--move", "15,100", "--run", "zoom -out", "--run", "export -event MouseMove"});
  EXPECT_EQ(Only(lines, {"event"}),
            (std::vector<std::string>{"event cursorentergroup 5 \"grobject;a;pic\" \"\" null",
                                      "event cursorexitgroup 6 \"grobject;a;pic\" \"\" null"}));
}

// Closing every sheet under a hovered group leaves nothing behind that a
// later move reads (the sanitizers would stop the run).
TEST_F(HostHotspots, MovesAfterClosingAllSheets) {
  std::vector<std::string> files = {kFixtures + "/adjacent.cgm"};
  for (const std::string& f : pwtest::CorpusFiles("cgm/s1000d", ".cgm"))
    if (files.size() < 4) files.push_back(f);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Run(file, {"--move", "60,100", "--move", "100,100", "--run", "closesheet -all", "--move",
               "101,100", "--move", "60,100", "--click", "60,100"});
  }
}

// Action values and group names that try to print host lines of their
// own: clicked, with and without the console, standard output holds only
// well-formed host lines, and ";" and "=" in names are escaped in event data.
TEST_F(HostHotspots, DrawingsCannotWriteHostLines) {
  const std::regex hostLine(
      R"(^(reply|event|write|geturl|box|popup|menu|structure|node)( ("([^"\\]|\\.)*"|[^ "]+))*$)");
  struct Case {
    std::string name, value;
  } cases[] = {
      {"a", "@geturl _top \"\"javascript:alert(1)\"\""},
      {"b", "@x\nbox \"\"t\"\" \"\"u\"\"\nreply \"\"r\"\""},
      {"g;h=1", "@y"},
      {"n\ngeturl _top \"\"javascript:2\"\"", "@z;w=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = WriteActions(c.name, c.value);
    for (bool console : {false, true}) {
      std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY,
                                       "--size",     "200x200",  "--click",
                                       "100,100",    "--run",    "execute -group a -extension say"};
      if (console) args.push_back("--console");
      args.push_back(file);
      HostResult r = RunHost(args, {"PICTORA=" + (dir_ / "pictora").string()},
                             console ? "querycount -sheets\n" : "");
      EXPECT_EQ(r.status, 0) << r.err;
      size_t at = 0;
      int events = 0;
      for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = r.out.substr(at, nl - at);
        EXPECT_TRUE(std::regex_match(line, hostLine)) << line;
        if (line.rfind("event button1pressgroup", 0) == 0) ++events;
      }
      EXPECT_EQ(events, 1) << r.out;
      if (c.name == "g;h=1") {
        EXPECT_NE(r.out.find("\"grobject;g\\\\;h\\\\=1;pic\""), std::string::npos) << r.out;
      }
    }
  }
}

// A press whose action runs ten nested copies of itself ends within the
// budget of one event (ten to the tenth runs would only end at the run's
// hang limit), and the host answers the page after it.
TEST_F(HostHotspots, FanOutActionEndsWithinItsBudget) {
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "execute -extension say;";
  const std::string file = WriteActions("a", ten);
  const auto lines = Run(file, {"--click", "100,100", "--run", "querycount -sheets"});
  EXPECT_EQ(Only(lines, {"reply"}).back(), "reply \"2\\n\"");
}

// A sweep across the drawing's groups and clicks on them.
TEST_F(HostHotspots, CorpusDrawingsSendGroupEvents) {
  PW_REQUIRE_CORPUS();
  std::vector<std::string> files;
  for (const std::string& f : pwtest::CorpusFiles("cgm/s1000d", ".cgm"))
    if (f.find("-00536-") != std::string::npos || f.find("-12345-") != std::string::npos)
      files.push_back(f);
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::vector<std::string> actions;
    for (int x = 5; x < 200; x += 6)
      actions.insert(actions.end(), {"--move", std::to_string(x) + ",100"});
    for (int y = 5; y < 200; y += 6)
      actions.insert(actions.end(), {"--click", "100," + std::to_string(y)});
    const auto lines = Run(file, actions);
    const auto events = Only(lines, {"event"}, 28);
    ASSERT_FALSE(events.empty());
    // Enter and exit alternate, starting with an enter; every press is
    // followed by its release; each event names type, group and sheet.
    std::string last;
    int presses = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].rfind("event cursor", 0) == 0) {
        EXPECT_NE(events[i], last) << i;
        last = events[i];
      }
      if (events[i].rfind("event button1pressgroup", 0) == 0) {
        ++presses;
        ASSERT_LT(i + 1, events.size());
        EXPECT_EQ(events[i + 1].rfind("event button1releasegroup", 0), 0u) << i;
      }
    }
    EXPECT_EQ(Only(events, {"event cursorentergroup"}).front().rfind("event cursorentergroup", 0),
              0u);
    EXPECT_GT(presses, 0);
    for (const std::string& l : Only(lines, {"event cursorentergroup"}))
      EXPECT_NE(l.find(";Picture 1\""), std::string::npos) << l;
  }
}

uint32_t Pixel(const std::string& png, int x, int y) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  uint32_t value = 0;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    const unsigned char* data = cairo_image_surface_get_data(s);
    value = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x] &
            0xFFFFFF;
  }
  cairo_surface_destroy(s);
  return value;
}

// The links fixture: a fragment link to "detail", an http link for a new
// frame, a script link and a link whose frame carries a command, a screen
// tip, and a Hotspot with two links.
TEST_F(HostHotspots, LinksAndPopups) {
  const std::string file = kFixtures + "/links.cgm";
  std::string png;
  // A fragment shows only the picture "detail", its valve highlighted: the
  // picture fills the window (its one square), outlined in the highlight
  // colour, and nothing goes to the browser.
  auto lines = Run(file, {"--click", "51,51", "--move", "199,199"}, &png);
  EXPECT_TRUE(Only(lines, {"geturl"}).empty());
  EXPECT_EQ(Pixel(png, 100, 100), 0x000000u);
  EXPECT_EQ(Pixel(png, 8, 100), 0x000000u);
  EXPECT_NE(Pixel(png, 2, 100), 0xFFFFFFu);
  EXPECT_NE(Pixel(png, 2, 100), 0x000000u);

  lines = Run(file, {"--click", "149,51"});
  EXPECT_EQ(Only(lines, {"geturl"}),
            (std::vector<std::string>{"geturl _blank \"http://plotwing.example/parts.html\""}));

  // Hostile links: nothing reaches the browser and the host lives on to
  // answer the next command.
  lines = Run(file, {"--click", "25,120", "--click", "71,120", "--run", "querytargetwindow"});
  EXPECT_TRUE(Only(lines, {"geturl"}).empty());
  EXPECT_EQ(Only(lines, {"reply"}), (std::vector<std::string>{"reply \"default\\n\""}));

  // The Hotspot's press pops up its links; the second entry runs the
  // second link's action.
  lines = Run(file, {"--popup", "31002", "--click", "51,169"});
  EXPECT_EQ(Only(lines, {"menu "}), (std::vector<std::string>{"menu 0 31001 enabled \"L1\"",
                                                              "menu 0 31002 enabled \"L2\""}));
  EXPECT_EQ(Only(lines, {"event button1release "}),
            (std::vector<std::string>{"event button1release 1 \"second\""}));
}

// The README's example: its valve's link and tip are live. Entering the
// valve and clicking it hands the link to the browser; the rest of the
// drawing has no link.
TEST_F(HostHotspots, TheExamplesValveLinksToItsPage) {
  const std::string file = (dir_ / "example.cgm").string();
  fs::copy_file(kFixtures + "/../../examples/plotwing-example.cgm", file);
  // Fitted into 200 x 200 the valve covers pixels 75..125 by 95..145.
  auto lines = Run(file, {"--move", "100,120", "--click", "100,120"});
  EXPECT_EQ(Only(lines, {"geturl"}),
            (std::vector<std::string>{
                "geturl _blank \"https://en.wikipedia.org/wiki/Computer_Graphics_Metafile\""}));
  lines = Run(file, {"--move", "30,120", "--click", "30,120"});
  EXPECT_TRUE(Only(lines, {"geturl"}).empty());
}

// A group's WebCGM region is its hot area, with or without shapes of its
// own in the body: entering it sends the group's events with its link and
// tip bindings, a click hands the link to the browser, and a click on
// blank paper does nothing. Saved by our export, the drawing carries the
// regions and, opened again, answers the pointer the same way.
TEST_F(HostHotspots, RegionsAreTheirGroupsHotAreas) {
  const std::vector<std::string> actions = {"--move",  "100,150", "--click", "100,150", "--move",
                                            "30,30",   "--click", "30,30",   "--move",  "150,50",
                                            "--click", "150,50",  "--move",  "185,50"};
  // Event lines as type and group, and the link requests.
  auto summary = [](const std::vector<std::string>& lines) {
    static const std::regex event(R"(^event (\S+) \d+ "grobject;([^;"]*);.*)");
    std::vector<std::string> out;
    std::smatch m;
    for (const std::string& l : lines) {
      if (std::regex_match(l, m, event))
        out.push_back(m[1].str() + " " + m[2].str());
      else if (l.rfind("geturl", 0) == 0)
        out.push_back(l);
    }
    return out;
  };
  const std::vector<std::string> expected = {"cursorentergroup valve",
                                             "button1pressgroup valve",
                                             "geturl _blank \"http://plotwing.example/valve.html\"",
                                             "button1releasegroup valve",
                                             "cursorexitgroup valve",
                                             "cursorentergroup gauge",
                                             "button1pressgroup gauge",
                                             "geturl _blank \"http://plotwing.example/gauge.html\"",
                                             "button1releasegroup gauge",
                                             "cursorexitgroup gauge"};
  const std::string file = (dir_ / "region.cgm").string();
  fs::copy_file(kFixtures + "/region.cgm", file);
  auto lines = Run(file, actions);
  EXPECT_EQ(summary(lines), expected) << ::testing::PrintToString(lines);
  // The valve's tip is bound to its entering and leaving.
  const auto enter = Only(lines, {"event cursorentergroup 5 \"grobject;valve;"});
  ASSERT_EQ(enter.size(), 1u);
  EXPECT_NE(enter[0].find("WebCGM_cursorenter=displayusertip -tip  <screentip> ;"),
            std::string::npos)
      << enter[0];

  const std::string saved = (dir_ / "saved.cgm").string();
  Run(file, {"--run", "changepreference -cleartext", "--run", "savesinglecgm -as " + saved});
  std::FILE* f = std::fopen(saved.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(f);
  size_t regions = 0;
  for (size_t at = 0; (at = text.find("APSATTR \"region\"", at)) != std::string::npos; ++at)
    ++regions;
  EXPECT_EQ(regions, 2u) << text;
  lines = Run(saved, actions);
  EXPECT_EQ(summary(lines), expected) << ::testing::PrintToString(lines);
}

// A run that ends while a screen tip shows ends cleanly: the tip goes with
// the drawing's window, also when the exit command closed that window
// first, and the leak checker finds nothing of it.
TEST_F(HostHotspots, ATipShowingAtTheEndGoesWithItsWindow) {
  for (std::vector<std::string> actions :
       {std::vector<std::string>{"--move", "150,120"},
        std::vector<std::string>{"--move", "150,120", "--run", "exitpictora -force"}}) {
    SCOPED_TRACE(actions.size());
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size",
                                     "200x200"};
    args.insert(args.end(), actions.begin(), actions.end());
    args.push_back(kFixtures + "/links.cgm");
    const HostResult r = RunHost(args, {"PICTORA=" + (dir_ / "pictora").string()});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
  }
}

// A link is handed to the browser as the address judgement reads it: a
// scheme in capitals and a relative address go on, a fragment stays inside
// the window, and a link with a user part (plain or encoded), another scheme
// or another server is refused, saying what and why in the box and on
// standard error. The openurl command is held to the same judgement.
TEST_F(HostHotspots, LinksReachTheBrowserAsJudged) {
  const std::string file = (dir_ / "link.cgm").string();
  auto run = [&](const std::string& link, const std::vector<std::string>& actions) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (f != nullptr) {
      std::fprintf(f,
                   "BEGMF 'link';\nMFVERSION 4;\nMFDESC 'ProfileId:WebCGM ProfileEd:2.0';\nBEGPIC "
                   "'pic';\nVDCEXT (0,0) (100,100);\n"
                   "BEGPICBODY;\nINTSTYLE SOLID;\nBEGAPS 'area' 'grobject' STLIST;\n"
                   "APSATTR 'linkuri' \"14 3 '%s' '' '_blank'\";\nBEGAPSBODY;\n"
                   "RECT (0,0) (100,100);\nENDAPS;\nBEGAPS 'valve' 'grobject' STLIST;\n"
                   "BEGAPSBODY;\nRECT (40,40) (45,45);\nENDAPS;\nENDPIC;\nENDMF;\n",
                   link.c_str());
      std::fclose(f);
    }
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size",
                                     "200x200"};
    args.insert(args.end(), actions.begin(), actions.end());
    args.push_back(file);
    return RunHost(args, {"PICTORA=" + (dir_ / "pictora").string()});
  };
  const std::string click[] = {"--click", "20,20"};
  const struct {
    std::string link;
    std::string geturl;  // the browser's line, or empty
    std::string why;     // the refusal's reason, or empty
  } cases[] = {
      {"HTTP://X/a", "geturl _blank \"http://X/a\"", ""},
      {"parts/list.html", "geturl _blank \"parts/list.html\"", ""},
      {"#valve", "", ""},
      {"http://a@b/", "", "it carries a user name or password"},
      {"http://a%40b@127.0.0.1/x", "", "it carries a user name or password"},
      {"http://%61:pw@b/", "", "it carries a user name or password"},
      {"javascript:alert(1)", "", "its scheme is not allowed here"},
      {"//evil.example/x", "", "a relative link may not name another server"},
  };
  for (const auto& c : cases) {
    const HostResult r = run(c.link, {click[0], click[1], "--run", "querytargetwindow"});
    EXPECT_EQ(r.status, 0) << c.link << r.err;
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(r.out.substr(at, nl - at));
    EXPECT_EQ(Only(lines, {"geturl"}),
              c.geturl.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.geturl})
        << c.link;
    // The host lives on to answer the next command.
    EXPECT_EQ(Only(lines, {"reply"}), (std::vector<std::string>{"reply \"default\\n\""})) << c.link;
    const std::vector<std::string> boxes = Only(lines, {"box "});
    if (c.why.empty()) {
      EXPECT_TRUE(boxes.empty()) << c.link << r.out;
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u) << c.link << r.out;
    EXPECT_EQ(boxes[0].rfind("box \"Follow Link\" \"The link '", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("' is refused: " + c.why + ".\""), std::string::npos) << boxes[0];
    EXPECT_NE(r.err.find("[AP_FollowLink] ***The link '"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("' is refused: " + c.why + ".***"), std::string::npos) << r.err;
    // The refusal never shows a user name or password.
    const size_t line = r.err.find("[AP_FollowLink]");
    const std::string said = r.err.substr(line, r.err.find('\n', line) - line);
    for (const std::string& text : {boxes[0], said})
      for (const char* secret : {"pw", "a%40b", "a@"})
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
  // The openurl command: the judged address, or a refusal that says why.
  const HostResult r = run("#valve", {"--run", "openurl HTTP://X/b -frame _blank", "--run",
                                      "openurl http://u:pw@127.0.0.1/y -frame _blank"});
  EXPECT_NE(r.out.find("geturl _blank \"http://X/b\"\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("127.0.0.1/y"),
            r.out.find("box \"Follow Link\" \"The link 'http://127.0.0.1/y' "
                       "is refused: it carries a user name or password.\"") +
                std::strlen("box \"Follow Link\" \"The link 'http://"))
      << r.out;
  EXPECT_NE(r.err.find("[ZXCMD_OpenUrl] ***The link 'http://127.0.0.1/y' is refused: it carries "
                       "a user name or password.***"),
            std::string::npos)
      << r.err;
}

// The fragment of a WebCGM document's address is followed inside the window
// once the document is open: only "detail" shows, its valve highlighted.
TEST_F(HostHotspots, DocumentFragmentsAddressPictures) {
  fs::copy_file(kFixtures + "/links.cgm", dir_ / "links.cgm");
  pwtest::LoopbackServer server("http", dir_.string());
  ASSERT_GT(server.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/files/links.cgm";
  std::string png;
  auto lines = Run(url + "#pictid(detail).id(valve,highlight)", {}, &png);
  EXPECT_TRUE(Only(lines, {"geturl"}).empty());
  EXPECT_EQ(Pixel(png, 100, 100), 0x000000u);
  EXPECT_NE(Pixel(png, 2, 100), 0xFFFFFFu);
  EXPECT_NE(Pixel(png, 2, 100), 0x000000u);
  // Without the fragment the first picture shows, its top middle blank.
  Run(url, {}, &png);
  EXPECT_EQ(Pixel(png, 100, 10), 0xFFFFFFu);
}

// A fetched composite or zip that does not open goes back to the browser by
// its own address; the local copy's path never reaches the page.
TEST_F(HostHotspots, FailedFetchedFilesFallBackToTheirAddress) {
  std::FILE* f = std::fopen((dir_ / "broken.zip").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("PK\003\004 not an archive", f);
  std::fclose(f);
  f = std::fopen((dir_ / "bad.cgm").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("no metafile, no composite\n", f);
  std::fclose(f);
  pwtest::LoopbackServer server("http", dir_.string());
  ASSERT_GT(server.port(), 0);
  for (const char* name : {"broken.zip", "bad.cgm"}) {
    SCOPED_TRACE(name);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/files/" + name;
    // The host, like a browser that finds no drawing at the address,
    // tells the user so and ends with status 1.
    HostResult r = RunHost({"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "200x200", url},
                           {"PICTORA=" + (dir_ / "pictora").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(url + " is not a CGM file"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ERROR: AddressSanitizer"), std::string::npos) << r.err;
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(r.out.substr(at, nl - at));
    EXPECT_EQ(Only(lines, {"geturl"}), std::vector<std::string>{"geturl _current \"" + url + "\""});
    for (const std::string& l : lines) EXPECT_EQ(l.find("/tmp/"), std::string::npos) << l;
    EXPECT_EQ(r.err.find("/tmp/"), std::string::npos) << r.err;
  }
}

// Pointer positions left of and above the window (a drag that leaves it)
// reach the window procedure as negative coordinates and are handled.
TEST_F(HostHotspots, PointerOutsideTheWindow) {
  const auto lines =
      Run(kFixtures + "/adjacent.cgm", {"--move", "60,100", "--move", "-30,100", "--click", "-5,-7",
                                        "--move", "100,-32000", "--run", "querytargetwindow"});
  EXPECT_EQ(Only(lines, {"reply"}), (std::vector<std::string>{"reply \"default\\n\""}));
  EXPECT_EQ(Only(lines, {"event"}).size(), 2u);  // enter a, leave it
}

}  // namespace

// After a click on a hotspot a script reads the clicked point in user
// units: the window's middle is the view's centre.
TEST_F(HostHotspots, ScriptsReadTheLastHotspotPoint) {
  const std::string file = kFixtures + "/adjacent.cgm";
  const auto lines =
      Run(file, {"--click", "100,100", "--run",
                 "Sub Main\nZX_PromptStatement ZX_XCoordinate() & \" \" & ZX_YCoordinate() & "
                 "\"|\" & ZX_HotspotName(), \"Point\"\nEnd Sub\n",
                 "--run", "querydisplaycenter", "--run", "querydisplaywidth"});
  const auto boxes = Only(lines, {"box \"Point\""});
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(lines);
  double x = 0, y = 0, cx = 0, cy = 0;
  ASSERT_EQ(std::sscanf(boxes[0].c_str(), "box \"Point\" \"%lf %lf|\"", &x, &y), 2) << boxes[0];
  // No group action runs now: no hotspot name.
  EXPECT_NE(boxes[0].find("|\""), std::string::npos) << boxes[0];
  const auto replies = Only(lines, {"reply \""});
  ASSERT_EQ(replies.size(), 3u) << ::testing::PrintToString(lines);
  double width = 0;
  ASSERT_EQ(std::sscanf(replies[1].c_str(), "reply \"%lf %lf", &cx, &cy), 2) << replies[1];
  ASSERT_EQ(std::sscanf(replies[2].c_str(), "reply \"%lf", &width), 1) << replies[2];
  // Within a pixel of the view's centre: the window is 200 pixels across.
  EXPECT_NEAR(x, cx, width / 200);
  EXPECT_NEAR(y, cy, width / 200);
}
