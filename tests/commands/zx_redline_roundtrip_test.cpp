// Redline mark-up survives its file: in a mode-3 window over corpus
// drawings every kind of mark-up the commands add is saved with
// saveredlining and read back as a redline sheet whose objects and groups
// (names, colours, tags) dump as they were, in both encodings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "DID/DIDW/didw_hitrgn.h"
#include "commands/zx_commands.h"
#include "foundation/ut_pool.h"
#include "app/ap_coords.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "app/rl_files.h"
#include "tests/commands/zx_fixture.h"
#include "tests/model/dump/model_dump.h"
#include "tests/support/corpus.h"

namespace {

namespace fs = std::filesystem;
using zxtest::Cmd;

// The objects and groups of a sheet's dump.
std::string Contents(const OB_Sheet* sheet) {
  // The cut falls just after the newline, so the result starts with the objects line and leaves
  // out the sheet's own properties before it. A dump without that line is returned whole, so two
  // such dumps are still compared and not taken as two empty texts that agree.
  const std::string text = DumpSheet(sheet);
  const size_t at = text.find("\n  objects ");
  return at == std::string::npos ? text : text.substr(at + 1);
}

// The first line where two dumps differ, "" when they agree: words alike,
// numbers within the file's coordinate precision (1/1000 relative, 0.01
// absolute); the character sets a reader assigns to texts and the
// structure names the writer gives callouts aside.
std::string Difference(const std::string& a, const std::string& b) {
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  // Reduces a line to the words that count. A callout name line yields no words at all, so it
  // agrees with any other callout name line whatever the names are.
  auto words = [](std::string line) {
    const size_t sets = line.find(" sets ");
    if (sets != std::string::npos) line = line.substr(0, sets);
    if (line.find("callout name ") != std::string::npos) return std::vector<std::string>{};
    // Of a group's texts only its tag (the comment) is the mark-up's.
    const size_t comment = line.find(" comment "), word = line.rfind(" word ");
    // Finding the prefix from position 0 is a starts-with test. The line is cut at the last " word
    // ", so a tag that itself contains " word " is kept whole.
    if (line.rfind("    description ", 0) == 0 && comment != std::string::npos &&
        word != std::string::npos && word > comment)
      line = line.substr(comment, word - comment);
    // Splits joined numbers, so that each gets its own tolerance: "1.5,2/3" becomes the words 1.5,
    // 2 and 3.
    for (char& c : line)
      if (c == ',' || c == '/') c = ' ';
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  };
  const auto la = lines(a), lb = lines(b);
  // Lines are paired by index, so one extra line would shift all pairs after it; the two counts
  // say more than the first shifted pair would.
  if (la.size() != lb.size()) return "line counts " + std::to_string(la.size()) + " and " +
                                     std::to_string(lb.size());
  for (size_t i = 0; i < la.size(); ++i) {
    const auto wa = words(la[i]), wb = words(lb[i]);
    bool same = wa.size() == wb.size();
    // Equal word counts are a precondition here: they keep wb[k] in range, and the loop stops at
    // the first word that differs.
    for (size_t k = 0; same && k < wa.size(); ++k) {
      char* endA = nullptr;
      char* endB = nullptr;
      const double x = std::strtod(wa[k].c_str(), &endA), y = std::strtod(wb[k].c_str(), &endB);
      // A word is a number only if strtod used all of it and at least one character, so "12a" is
      // compared as text. The allowed gap grows with the value from the first dump: 0.5 at 500,
      // but 0.01 at 5, where a thousandth would be only 0.005.
      if (*endA == '\0' && *endB == '\0' && endA != wa[k].c_str() && endB != wb[k].c_str())
        same = std::fabs(x - y) <= std::max(0.01, 0.001 * std::fabs(x));
      else
        same = wa[k] == wb[k];
    }
    // Gives back the full lines, not the reduced words, so the failure shows where in the dump it
    // happened.
    if (!same) return la[i] + "\n" + lb[i];
  }
  return "";
}

// Window() prepares a drawing with an empty redline sheet, AddEveryKind() fills that sheet through
// the commands, and RoundTrip() saves it, reads it into a second window and compares the dumps.
class RedlineRoundTrip : public zxtest::CommandTest {
 protected:
  void SetUp() override {
    zxtest::CommandTest::SetUp();
    HITRGN_InstallGdiBackend();
  }
  void TearDown() override {
    // The encoding is not tied to a window, and RoundTrip() ends with it at 1. Resetting it here
    // also covers a test that an ASSERT ended early.
    AP_SetCgmEncoding(0);
    zxtest::CommandTest::TearDown();
  }

  // A mode-3 window over a copy of the drawing with its new redline sheet
  // named after it; the redline sheet.
  OB_Sheet* Window(const std::string& drawing, OB_Window** out) {
    // The copy keeps files written next to the drawing out of the corpus. Overwriting must be
    // allowed, because RoundTrip() comes here once per encoding with the same drawing.
    const std::string copy = Path(fs::path(drawing).filename().string());
    fs::copy_file(drawing, copy, fs::copy_options::overwrite_existing);
    OB_Window* w = NewWindow("redline", AP_MODE_RUNTIME_REDLINE);
    EXPECT_EQ(OpenFile(w, copy), 1);
    AP_WindowData* data = AP_GetWindowData(w);
    UT_NamingState* naming = nullptr;
    EXPECT_TRUE(UT_NewNamingState(1, &naming));
    // The window data goes on holding this pointer after the function returns, so the state must
    // not be released here.
    data->RedlineNaming = naming;
    data->RedlineEditable = 1;
    int count = 0;
    char** paths = nullptr;
    EXPECT_EQ(AP_ListRedlineFiles(w, copy.c_str(), &count, &paths), 1);
    AP_FreeRedlineFileList(paths, count);
    EXPECT_EQ(AP_CreateRedlineSheet(w, copy.c_str()), 1);
    // The create call returns only a result, so the new sheet is fetched as the window's target;
    // type 2 confirms that it is the redline sheet and not the drawing.
    OB_Sheet* redline = AP_GetTargetSheet(w);
    EXPECT_EQ(redline->properties.type, 2);
    OB_SetTargetSheet(redline);
    AP_SetAllTargetSlots(w);
    AP_ZoomToFit(w, 1);
    *out = w;
    return redline;
  }

  // Every kind of mark-up, at points spread over the drawing's middle.
  void AddEveryKind(OB_Window* w, OB_Sheet* drawing) {
    const float* e = drawing->extent;
    // Turns fractions of the drawing's extent into the words of a point. With an extent from (0,0)
    // to (200,100), at(.2f, .7f) starts as (40,70), which AP_ConvertUserPoint() then changes in
    // place before it is printed.
    auto at = [&](float fx, float fy) {
      UT_Point p{e[0] + fx * (e[2] - e[0]), e[1] + fy * (e[3] - e[1])};
      AP_ConvertUserPoint(w, &p, 1);
      char x[32], y[32];
      std::snprintf(x, sizeof x, "%g", p.x);
      std::snprintf(y, sizeof y, "%g", p.y);
      return std::vector<std::string>{"-xy", x, y};
    };
    // The order of the points is kept, since it decides the shape, and -noloop goes last. Both
    // lists are taken by value, so they can be extended without touching the caller's.
    auto run = [&](zxtest::Handler h, std::vector<std::string> words,
                   std::vector<std::vector<std::string>> points) {
      for (auto& p : points) words.insert(words.end(), p.begin(), p.end());
      words.push_back("-noloop");
      EXPECT_EQ(Cmd(h, words), 1) << words[0];
    };
    // Eleven commands run from here on, each adding one object and one group. RoundTrip() expects
    // 11 of both, so a new kind of mark-up means raising those two counts.
    run(ZXCMD_AddText, {"addtext", "-text", "Hello"}, {at(.2f, .2f)});
    run(ZXCMD_AddRectangle, {"addrectangle"}, {at(.3f, .3f), at(.4f, .45f)});
    run(ZXCMD_AddRectangle, {"addrectangle", "-parallelogram"},
        {at(.5f, .5f), at(.6f, .5f), at(.65f, .6f)});
    run(ZXCMD_AddPolyline, {"addmultiline"}, {at(.1f, .7f), at(.2f, .8f), at(.3f, .7f)});
    run(ZXCMD_AddPolyline, {"addmultiline", "-sketch"},
        {at(.1f, .1f), at(.15f, .12f), at(.2f, .1f), at(.25f, .14f)});
    run(ZXCMD_AddLine, {"addline"}, {at(.7f, .2f), at(.9f, .3f)});
    // The three circle forms differ in the points they take: one with a given radius, two for -cp
    // and three for -ppp.
    run(ZXCMD_AddCircle, {"addcircle", "-radius", "2"}, {at(.5f, .2f)});
    run(ZXCMD_AddCircle, {"addcircle", "-cp"}, {at(.8f, .8f), at(.85f, .8f)});
    run(ZXCMD_AddCircle, {"addcircle", "-ppp"}, {at(.4f, .8f), at(.45f, .85f), at(.5f, .8f)});
    run(ZXCMD_AddCallout, {"addcallout", "-text", "Note"}, {at(.6f, .7f), at(.7f, .75f)});
    run(ZXCMD_AddCallout, {"addcallout", "-threepoint", "-text", "Left"},
        {at(.9f, .6f), at(.8f, .65f), at(.7f, .65f)});
  }

  void RoundTrip(const std::string& drawing) {
    for (int encoding : {0, 1}) {
      SCOPED_TRACE(drawing + (encoding ? " clear text" : " binary"));
      OB_Window* w = nullptr;
      OB_Sheet* redline = Window(drawing, &w);
      // The drawing heads the sheet list. Its extent spreads the points, as the new redline sheet
      // has no marks yet to take one from.
      OB_Sheet* base = OB_ListRecord<OB_Sheet>(w->sheets.head);
      AddEveryKind(w, base);
      ASSERT_EQ(redline->objects.count, 11);
      ASSERT_EQ(OB_SheetMoreOf(redline)->groups.count, 11);
      // The dump and the file name are copied before the save, so the comparison is with the
      // mark-up as drawn, whatever saving does to the sheet.
      const std::string before = Contents(redline);
      const std::string file = redline->properties.fileName;
      AP_SetCgmEncoding(encoding);
      ASSERT_EQ(Cmd(ZXCMD_SaveRedlining, {"saveredlining"}), 1);
      ASSERT_TRUE(fs::exists(file));

      // Reading into a separate window keeps the sheet still open in the first one from standing
      // in for what the file holds.
      OB_Window* again = NewWindow("again", AP_MODE_RUNTIME_REDLINE);
      // The request carries a 1, yet the sheet read must have type 2, so the check below is no
      // echo of what was asked for.
      int type = 1;
      OB_Sheet* read = nullptr;
      AP_OpenCgmRequest r{};
      r.window = again;
      r.path = const_cast<char*>(file.c_str());
      r.sheetName = "";
      r.sheetType = &type;
      r.scale = 1;
      r.outSheet = &read;
      ASSERT_EQ(AP_OpenCgmSheet(&r), 1);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->properties.type, 2);
      // The sheet read goes first, so in a failure its line stands above the line of the original.
      EXPECT_EQ(Difference(Contents(read), before), "");
      // Should both passes use the same name, a file left by the binary pass would satisfy the
      // existence check of the clear-text pass.
      fs::remove(file);
    }
  }
};

TEST_F(RedlineRoundTrip, DiagramClear) {
  PW_REQUIRE_CORPUS();
  RoundTrip(pwtest::CorpusDir() + "/cgm/plotutils/diagram_clear.cgm");
}

TEST_F(RedlineRoundTrip, S1000d) {
  PW_REQUIRE_CORPUS();
  const auto files = pwtest::CorpusFiles("cgm/s1000d", ".cgm");
  // Must come before front(), which is undefined on an empty vector.
  ASSERT_FALSE(files.empty());
  RoundTrip(files.front());
}

}  // namespace
