// The plug-in's page set-up, redline files, group extensions and menu
// conditions end to end through plotwing, headless, on a clear-text drawing
// of three pictures whose first picture carries a page-properties record and
// groups with links, names and tips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/host_process.h"

namespace fs = std::filesystem;

namespace {

// The page of the fixture: A4 landscape in millimetres, placed by its
// corners.
const char kFixturePage[] =
    "\"A4\\nmillimeters\\nlandscape\\ncorners\\n"
    "-20.000000  -10.000000  120.000000  90.000000\\n\"";

class HostPage : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-page-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "pictora");
    fs::create_directory(dir_ / "runtime");
    pages_ = (dir_ / "pages.cgm").string();
    other_ = (dir_ / "other.cgm").string();
    fs::copy_file(fs::path(PW_TEST_SOURCE_DIR) / "pages.cgm", pages_);
    std::ofstream(other_) << "BEGMF 'other';\nMFVERSION 1;\nBEGPIC 'other';\n"
                             "VDCEXT (0,0) (100,100);\nBEGPICBODY;\nLINE (0,0) (50,50);\n"
                             "ENDPIC;\nENDMF;\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The host lines of a headless run of the document with the actions.
  std::vector<std::string> Lines(const std::string& document, std::vector<std::string> actions) {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size",
                                     "200x150"};
    args.insert(args.end(), actions.begin(), actions.end());
    args.push_back(document);
    HostResult r = RunHost(args, {"PICTORA=" + (dir_ / "pictora").string(),
                                  "PICTORA_RUNTIME=" + (dir_ / "runtime").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The reply lines (quoted text) of a run of the commands.
  std::vector<std::string> Replies(const std::string& document,
                                   const std::vector<std::string>& commands) {
    std::vector<std::string> actions;
    for (const std::string& c : commands) actions.insert(actions.end(), {"--run", c});
    std::vector<std::string> replies;
    for (const std::string& line : Lines(document, actions))
      if (line.rfind("reply ", 0) == 0) replies.push_back(line.substr(6));
    return replies;
  }
  // The numbered redline files in the folder, by name.
  std::vector<std::string> Numbered() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string ext = entry.path().extension().string();
      if (ext.size() == 4 && std::isdigit(static_cast<unsigned char>(ext[1])) &&
          std::isdigit(static_cast<unsigned char>(ext[2])) &&
          std::isdigit(static_cast<unsigned char>(ext[3])))
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::string pages_, other_;
};

bool HasBox(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (l.rfind("box ", 0) == 0) return true;
  return false;
}

// Opening the drawing gives the window its page; closing every sheet takes
// it away again.
TEST_F(HostPage, TheDrawingsPageIsTheWindowsUntilItsSheetsClose) {
  EXPECT_EQ(
      Replies(pages_, {"querypage -defined", "querypage -size -units -orientation -mode -corners",
                       "closesheet -all", "querypage -defined"}),
      (std::vector<std::string>{"\"defined\\n\"", kFixturePage, "\"\"", "\"undefined\\n\""}));
  // Closed one by one, the page goes with the last sheet.
  EXPECT_EQ(Replies(pages_, {"closesheet -sheet first", "closesheet -sheet second",
                             "closesheet -sheet third", "querypage -defined",
                             "closesheet -sheet pages.001", "querypage -defined"}),
            (std::vector<std::string>{"\"\"", "\"\"", "\"\"", "\"defined\\n\"", "\"\"",
                                      "\"undefined\\n\""}));
  // A drawing without a page record leaves the page undefined.
  EXPECT_EQ(Replies(other_, {"querypage -defined"}),
            (std::vector<std::string>{"\"undefined\\n\""}));
}

// A page given with setpage is written into the saved drawing and comes
// back with it.
TEST_F(HostPage, SetPageIsSavedWithTheDrawing) {
  const std::string saved = (dir_ / "saved.cgm").string();
  const std::vector<std::string> before =
      Replies(other_, {"setpage -size A3 -landscape", "querypage -size -orientation -corners",
                       "savesinglecgm -as " + saved});
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[1].rfind("\"A3\\nlandscape\\n", 0), 0u) << before[1];
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_EQ(Replies(saved, {"querypage -defined", "querypage -size -orientation -corners"}),
            (std::vector<std::string>{"\"defined\\n\"", before[1]}));
  // The drawing's own page goes the same way.
  const std::string again = (dir_ / "again.cgm").string();
  Replies(pages_, {"savesinglecgm -as " + again});
  EXPECT_EQ(Replies(again, {"querypage -size -units -orientation -mode -corners"}),
            (std::vector<std::string>{kFixturePage}));
}

// A change that is not mark-up leaves the new redline sheet unmodified: the
// next drawing opens and no redline file is written. Unsaved mark-up refuses
// the next drawing with a message, and is written when the window closes.
TEST_F(HostPage, OnlyMarkupKeepsTheRedlineSheet) {
  std::vector<std::string> lines = Lines(
      other_,
      {"--run", "setpage -size A3", "--run", "openfile -file " + pages_, "--run", "querysheets"});
  EXPECT_FALSE(HasBox(lines));
  EXPECT_EQ(lines.back(), "reply \"other\\nfirst\\nsecond\\nthird\\nother.001\\npages.001\\n\"");
  EXPECT_TRUE(Numbered().empty());

  lines = Lines(other_, {"--run", "addtext -text Hello -xy 10 20 -noloop", "--run",
                         "openfile -file " + pages_, "--run", "querysheets"});
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "box \"Open File\" \"The redline sheet holds mark-up that is not saved.\\n"
                      "Save or close the redlines before opening another drawing.\""),
            lines.end());
  EXPECT_EQ(lines.back(), "reply \"other\\nother.001\\n\"");
  EXPECT_EQ(Numbered(), (std::vector<std::string>{"other.001"}));
}

// querygroup answers the extensions of a group read from the drawing.
TEST_F(HostPage, QueryGroupAnswersExtensions) {
  struct Case {
    const char* options;
    const char* reply;
  };
  const Case cases[] = {
      {"-group valve", "\"linkuri\\nname\\nscreentip\""},
      {"-group valve -extension linkuri -value", "\"#pictid(second)\\n\""},
      {"-group valve -extension name -value", "\"Valve\\n\""},
      {"-group valve -extension screentip -value", "\"Main valve\\n\""},
      {"-group valve -extension screentip -type", "\"text\\n\""},
      {"-group valve -extension name -constraint", "\"none\\n\""},
      {"-group valve -type", "\"grobject\\n\""},
      {"-group pump", "\"\""},
      // No answer: an extension the group lacks, a missing flag, a group
      // that is not on the sheet.
      {"-group pump -extension name -value", "\"\""},
      {"-group valve -extension name", "\"\""},
      {"-group nosuch -extension name -value", "\"\""},
  };
  std::vector<std::string> commands, expected;
  for (const Case& c : cases) {
    commands.push_back(std::string("querygroup -sheet first ") + c.options);
    expected.push_back(c.reply);
  }
  EXPECT_EQ(Replies(pages_, commands), expected);
}

// openredlines opens the redline files beside the drawing and says why
// when it cannot.
TEST_F(HostPage, OpenRedlinesOpensTheFilesBesideTheDrawingOrSaysWhy) {
  auto box = [](const std::string& text) { return "box \"loadredlines\" \"" + text + "\""; };
  auto has = [](const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(Lines(other_, {"--run", "openredlines"}),
                  box("No redline files were found beside the drawing.")));
  EXPECT_TRUE(has(Lines(other_, {"--run", "closesheet -all", "--run", "openredlines"}),
                  box("There is no drawing to open redline files for.")));
  // Default object properties turn the window into an authoring one.
  EXPECT_TRUE(has(Lines(other_, {"--run", "setobject -textheight 2", "--run", "openredlines"}),
                  box("Target window must be a redline window.")));

  Lines(other_, {"--run", "addtext -text Hello -xy 10 20 -noloop", "--run", "saveredlining"});
  ASSERT_EQ(Numbered(), (std::vector<std::string>{"other.001"}));
  const std::vector<std::string> lines =
      Lines(other_, {"--run", "querysheets", "--run", "openredlines", "--run", "querysheets"});
  EXPECT_FALSE(HasBox(lines));
  EXPECT_EQ(lines.back(), "reply \"other\\nother.001\\nother.002\\n\"");
}

// Menu items that depend on the target group, the structure view and the
// page border are greyed and enabled as the window's state changes.
TEST_F(HostPage, MenuConditionsFollowTheWindow) {
  std::ofstream(dir_ / "runtime" / "cond.men")
      << "MENU_BAR \"M\" END\nMENU_ITEM \"M\" LABEL \"m\" SUB_ITEMS \"T\" END END\n"
         "MENU_ITEM \"T\" LABEL \"target group\" CONDITION TARGET_GROUP_IS_SET "
         "EXECUTE \"echo t\" END\n"
         "MENU_ITEM \"S\" LABEL \"structure view\" CONDITION STRUCTUREVIEW_IS_ACTIVE "
         "EXECUTE \"echo s\" END\n"
         "MENU_ITEM \"P\" LABEL \"page border\" CONDITION PAGE_BORDER_EXISTS "
         "EXECUTE \"echo p\" END\n"
         "POPUP_MENU \"T\" \"S\" \"P\" END\n";
  // The states of the three items in each pop-up shown, in order.
  auto states = [](const std::vector<std::string>& lines) {
    std::vector<std::string> shown;
    for (const std::string& l : lines) {
      if (l.rfind("popup ", 0) == 0) shown.emplace_back();
      if (l.rfind("menu 0 3190", 0) == 0 && !shown.empty()) {
        if (!shown.back().empty()) shown.back() += ' ';
        shown.back() += l.find(" enabled ") != std::string::npos ? '+' : '-';
      }
    }
    return shown;
  };
  // A menu command first makes the plug-in window the target of the
  // commands that follow; its pop-up then comes from the file.
  const std::vector<std::string> start = {"--popup", "31900", "--right-click",
                                          "10,10",   "--run", "openlibrary -menu cond.men"};
  const std::vector<std::string> popup = {"--popup", "0", "--right-click", "10,10"};
  std::vector<std::string> actions = start;
  for (const auto& step :
       std::vector<std::vector<std::string>>{popup, {"--run", "closesheet -all"}, popup})
    actions.insert(actions.end(), step.begin(), step.end());
  const std::vector<std::string> plain = states(Lines(pages_, actions));
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[1], "- - +");  // the drawing's page
  EXPECT_EQ(plain[2], "- - -");  // gone with the sheets

  actions = {"--structure-view"};
  actions.insert(actions.end(), start.begin(), start.end());
  for (const auto& step : std::vector<std::vector<std::string>>{
           popup, {"--run", "setobject -textheight 2", "--run", "creategroup -group made"}, popup})
    actions.insert(actions.end(), step.begin(), step.end());
  const std::vector<std::string> shown = states(Lines(other_, actions));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1], "- + -");
  EXPECT_EQ(shown[2], "+ + -");  // the new group is the target group
}

}  // namespace
