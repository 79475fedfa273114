// Composite files: entries, options, views, failures and fetched composites.
#include "app/ap_composite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/ap_netstore.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "foundation/ut_error.h"
#include "model/ob_attr.h"
#include "model/ob_lookup.h"
#include "model/ob_metafile.h"
#include "model/ob_sheet.h"
#include "tests/app/open_fixture.h"
#include "tests/model/dump/model_dump.h"

#include "tests/platform/inet/loopback_server.h"

namespace {

namespace fs = std::filesystem;
using aptest::Metafile;
using aptest::Picture;

class CompositeTest : public aptest::OpenTest {
 protected:
  OB_Sheet* Sheet(const std::string& name) {
    OB_Sheet* s = nullptr;
    AP_FindSheet(window_, name.c_str(), &s);
    return s;
  }
  int OpenText(const std::string& text) {
    return AP_OpenComposite(window_, Write("c.cmp", text).c_str(), 2, 0);
  }
};

TEST_F(CompositeTest, EntriesWithTheirOptions) {
  fs::create_directories(root_ / "drawings");
  Write("drawings/frame.cgm", Metafile({Picture("frame picture")}));
  Write("detail.cgm", Metafile({Picture("detail")}));
  Write("notes.cgm", Metafile({Picture("notes")}));
  setenv("DRAWINGS", (root_ / "drawings").c_str(), 1);
  // The example of three layers, the second in a view; relative paths are
  // the composite's folder's, whatever the current directory.
  ASSERT_EQ(OpenText("#base drawing and mark-up\n"
                     "-file $DRAWINGS/frame.cgm -type base -name frame\n"
                     "-view detail -scale 2.0\n"
                     "-file detail.cgm -color blue -xoffset 10 -yoffset 5\n"
                     "-file notes.cgm -type redline -invisible -scale 0\n"),
            1)
      << UT_LastError;
  unsetenv("DRAWINGS");
  EXPECT_EQ(Names(), (std::vector<std::string>{"frame", "detail", "notes"}));
  OB_Sheet* frame = Sheet("frame");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->properties.type, 1);
  EXPECT_FALSE(AP_IsSheetWritable(frame));
  EXPECT_NE(frame->view, nullptr);  // the window's default view
  OB_Sheet* detail = Sheet("detail");
  ASSERT_NE(detail, nullptr);
  // Placement as the view composes it.
  EXPECT_FLOAT_EQ(detail->properties.xOffset, 2 * detail->properties.yOffset);
  EXPECT_NE(detail->properties.xOffset, 0);
  ASSERT_NE(detail->view, nullptr);
  EXPECT_STREQ(detail->view->name, "detail");
  EXPECT_FLOAT_EQ(detail->view->scale, 2.0f);
  OB_Sheet* notes = Sheet("notes");
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->properties.type, 2);
  EXPECT_EQ(notes->properties.visibility, 0);
  EXPECT_FLOAT_EQ(notes->properties.scale, detail->properties.scale);  // 0 read as 1
  EXPECT_EQ(notes->view, detail->view);
  EXPECT_NE(frame->view, detail->view);
}

TEST_F(CompositeTest, LinesWordsAndViews) {
  Write("a.cgm", Metafile({Picture("a")}));
  Write("b.cgm", Metafile({Picture("b")}));
  // Two entries on one line; a colour the window does not know; a second
  // view of an existing name keeps the first's placement; a line far over
  // 255 bytes keeps its words whole.
  std::string padding(300, ' ');
  ASSERT_EQ(OpenText("-view v -scale 3\n-file a.cgm -color nosuchcolour -file b.cgm" + padding +
                     "-name " + std::string(40, 'n') + "\n-view v -scale 7\n-file a.cgm\n"),
            1)
      << UT_LastError;
  std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "a");
  EXPECT_EQ(names[1], std::string(40, 'n'));
  EXPECT_EQ(names[2], "a1");
  EXPECT_STREQ(Sheet("a")->properties.colorName, "native");
  EXPECT_FLOAT_EQ(Sheet("a1")->view->scale, 3.0f);
  EXPECT_EQ(Sheet("a1")->view, Sheet("a")->view);
}

TEST_F(CompositeTest, LineEndsOfEitherKindCommentsAndNoLastLineEnd) {
  Write("a.cgm", Metafile({Picture("a")}));
  Write("b.cgm", Metafile({Picture("b")}));
  // Carriage returns and tabs are blanks, a comment line holds no entry, and
  // the last line's options count without a line end after them.
  ASSERT_EQ(OpenText("#-file b.cgm -name hidden\r\n\r\n-file\ta.cgm\t-name first\r\n"
                     "\n-file b.cgm -name last -xoffset 7"),
            1)
      << UT_LastError;
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "last"}));
  EXPECT_FLOAT_EQ(Sheet("last")->properties.xOffset, 7.0f);
}

// Entries whose pictures end alike share one metafile state and one block
// of default bundles, as the pictures of one file do, though each comes
// from a file of its own; an entry ending otherwise keeps its own. A sheet
// that writes either gets a copy of its own, the others keep theirs.
TEST_F(CompositeTest, EntriesEndingAlikeShareTheirStateAndDefaults) {
  Write("a.cgm", Metafile({Picture("a")}));
  Write("b.cgm", Metafile({Picture("b")}));
  Write("thick.cgm", Metafile({"BEGPIC \"thick\";\nVDCEXT 0 0 500 250;\nBEGPICBODY;\n"
                               "LINEWIDTH 7;\nLINE (0,0) (10,10);\nENDPIC;\n"}));
  ASSERT_EQ(OpenText("-file a.cgm\n-file b.cgm -xoffset 10\n-file thick.cgm\n-file a.cgm\n"), 1)
      << UT_LastError;
  OB_Sheet *a = Sheet("a"), *b = Sheet("b"), *thick = Sheet("thick"), *again = Sheet("a1");
  ASSERT_TRUE(a && b && thick && again);
  EXPECT_EQ(a->metafileState, b->metafileState);
  EXPECT_TRUE(ZXK_MetafileStateShared(a));
  EXPECT_EQ(OB_SheetDefaultsOf(a), OB_SheetDefaultsOf(b));
  EXPECT_NE(thick->metafileState, b->metafileState);
  EXPECT_NE(OB_SheetDefaultsOf(thick), OB_SheetDefaultsOf(b));
  EXPECT_EQ(OB_SheetDefaultsOf(again)->line.lineWidth, OB_SheetDefaultsOf(a)->line.lineWidth);
  EXPECT_NE(OB_SheetDefaultsOf(thick)->line.lineWidth, OB_SheetDefaultsOf(a)->line.lineWidth);

  const float thin = OB_SheetDefaultsOf(b)->line.lineWidth;
  const std::vector<float> extent(b->metafileState->vdcExtent, b->metafileState->vdcExtent + 4);
  OB_LineAttributes line{};
  line.lineWidth = thin + 2.5f;
  ASSERT_EQ(OB_PutLineAttributes(a, &line, OB_LINE_WIDTH), 0);
  const float box[4] = {0, 0, 50, 40};
  ASSERT_EQ(OB_PutSheetVdcExtent(a, box), 0);
  EXPECT_EQ(OB_SheetDefaultsOf(a)->line.lineWidth, thin + 2.5f);
  EXPECT_EQ(OB_SheetDefaultsOf(b)->line.lineWidth, thin);
  EXPECT_NE(a->metafileState, b->metafileState);
  EXPECT_EQ(std::vector<float>(b->metafileState->vdcExtent, b->metafileState->vdcExtent + 4),
            extent);
}

TEST_F(CompositeTest, ViewWithoutNameIsPassedOver) {
  Write("a.cgm", Metafile({Picture("a")}));
  Write("b.cgm", Metafile({Picture("b")}));
  // A nameless "-view" between two entries: reading goes on, the options
  // after it belong to no entry, and the second file keeps no view of its own.
  ASSERT_EQ(OpenText("-file a.cgm -name first\n-view\n-scale 5\n-file b.cgm -name second\n"), 1)
      << UT_LastError;
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Sheet("second")->view, Sheet("first")->view);
  EXPECT_FLOAT_EQ(Sheet("first")->properties.scale, 1.0f);
  EXPECT_EQ(record_.LoadedFileCount, 1);
}

TEST_F(CompositeTest, ViewBeforeAnEntryOrOptionWordHasNoName) {
  Write("a.cgm", Metafile({Picture("a")}));
  Write("b.cgm", Metafile({Picture("b")}));
  Write("c.cgm", Metafile({Picture("c")}));
  // The word after "-view" begins an entry or is an option: the view has no
  // name, no view is made, and that word is read as usual.
  ASSERT_EQ(OpenText("-file a.cgm -name first\n-view -file b.cgm -name second\n"
                     "-view -scale 3\n-file c.cgm -name third -view -x 4\n"),
            1)
      << UT_LastError;
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(window_->views.count, 1);  // the default view alone
  for (const char* name : {"second", "third"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Sheet(name)->view, Sheet("first")->view);
    EXPECT_FLOAT_EQ(Sheet(name)->properties.scale, 1.0f);
    EXPECT_FLOAT_EQ(Sheet(name)->properties.xOffset, 0.0f);
  }
  EXPECT_EQ(record_.LoadedFileCount, 1);
}

TEST_F(CompositeTest, EntriesOfSeveralPicturesNamedAndTypedOneAfterAnother) {
  Write("two.cgm", Metafile({Picture("p"), Picture("p")}));
  // Each entry's sheets are named among those of the entries before it,
  // an explicit name first, and every sheet an entry makes takes its type.
  ASSERT_EQ(OpenText("-file two.cgm -type redline\n-file two.cgm -name p\n"
                     "-file two.cgm -name p1\n-file two.cgm\n"),
            1)
      << UT_LastError;
  const std::vector<std::string> names = Names();
  EXPECT_EQ(names, (std::vector<std::string>{"p", "p1", "p2", "p3", "p11", "p4", "p5", "p6"}));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_NE(Sheet(name), nullptr);
    EXPECT_EQ(Sheet(name)->properties.type, name == "p" || name == "p1" ? 2 : 1);
  }
  // A sheet of the window closed between two composites frees its name.
  OB_Sheet* closed = Sheet("p2");
  AP_FreeSheetData(closed);
  OB_DestroySheet(closed);
  ASSERT_EQ(OpenText("-file two.cgm -name p\n"), 1) << UT_LastError;
  EXPECT_NE(Sheet("p2"), nullptr);
  EXPECT_NE(Sheet("p7"), nullptr);
}

TEST_F(CompositeTest, EntriesStackByTheCompositesDepth) {
  Write("a.cgm", Metafile({Picture("a")}));
  Write("b.cgm", Metafile({Picture("b"), Picture("c")}));
  ASSERT_EQ(AP_OpenComposite(window_, Write("deep.cmp", "-file a.cgm -name deep\n").c_str(), 2, 5),
            1);
  // Below a deeper sheet, in the order of the entries and their pictures.
  ASSERT_EQ(OpenText("-file b.cgm\n-file a.cgm\n"), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "a", "deep"}));
  // Above every sheet.
  ASSERT_EQ(AP_OpenComposite(
                window_,
                Write("top.cmp", "-file a.cgm -name top\n-file b.cgm -name high\n").c_str(), 2, 9),
            1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "a", "deep", "top", "high", "c1"}));
}

// Each entry's sheets carry the modification time of the file they were
// read from, and a drawing naming symbol libraries opens under its first
// picture's name after them (whether they resolve or not).
TEST_F(CompositeTest, EntriesTakeTheirFilesTimesAndLibraries) {
  Write("old.cgm", Metafile({Picture("old"), Picture("older")}));
  Write("new.cgm", Metafile({Picture("new")}));
  Write("lib.cgm", Metafile({Picture("lib")}));
  std::string text = Metafile({Picture("uses")});
  text.insert(text.find("BEGPIC"), "SYMBOLLIBLIST \"" + (root_ / "lib.cgm").string() + "\";\n");
  Write("uses.cgm", text);
  const auto at = [](long seconds) {
    return fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(seconds));
  };
  fs::last_write_time(root_ / "old.cgm", at(1000000000));
  fs::last_write_time(root_ / "new.cgm", at(1700000000));
  ASSERT_EQ(OpenText("-file old.cgm\n-file new.cgm\n-file uses.cgm\n"), 1) << UT_LastError;
  EXPECT_EQ(Names(), (std::vector<std::string>{"old", "older", "new", "uses"}));
  EXPECT_EQ(Sheet("old")->properties.sheetReal, 1000000000.0);
  EXPECT_EQ(Sheet("older")->properties.sheetReal, 1000000000.0);
  EXPECT_EQ(Sheet("new")->properties.sheetReal, 1700000000.0);
}

// A drawing placed again and again is read from its file once while it
// stays unchanged: every placement holds the model of the first.
TEST_F(CompositeTest, ADrawingPlacedAgainGivesTheSameSheets) {
  Write("a.cgm", Metafile({"BEGPIC \"a\";\nVDCEXT 0 0 500 250;\nBEGPICBODY;\n"
                           "LINEWIDTH 7;\nLINE (0,0) (10,10);\nTEXT (5,5) final 'x';\nENDPIC;\n"}));
  // Only a file whose last change lies some clock ticks back is kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(OpenText("-file a.cgm\n-file a.cgm\n-file a.cgm\n"), 1) << UT_LastError;
  ASSERT_EQ(Names(), (std::vector<std::string>{"a", "a1", "a2"}));
  const auto body = [this](const char* name) {
    const std::string dump = DumpSheet(Sheet(name));
    return dump.substr(dump.find('\n'));  // without the line naming the sheet
  };
  EXPECT_NE(body("a").find("object"), std::string::npos);
  EXPECT_EQ(body("a1"), body("a"));
  EXPECT_EQ(body("a2"), body("a"));
}

TEST_F(CompositeTest, EmptyMissingAndPartlyFailed) {
  for (const char* text : {"", "# only a comment\n#another\n", "words outside -name x\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(OpenText(text), 0);
    EXPECT_EQ(UT_LastError, AP_COMPOSITE_EMPTY);
  }
  EXPECT_EQ(AP_OpenComposite(window_, (root_ / "none.cmp").c_str(), 2, 0), 0);
  EXPECT_EQ(window_->sheets.count, 0);
  // The second entry is missing: the first opens and the composite opens.
  Write("a.cgm", Metafile({Picture("a")}));
  EXPECT_EQ(OpenText("-file a.cgm\n-file missing.cgm\n"), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"a"});
  EXPECT_EQ(record_.LoadedFileCount, 0);  // partly failed: not a loaded file
  EXPECT_EQ(OpenText("-file a.cgm\n"), 1);
  EXPECT_EQ(record_.LoadedFileCount, 1);
  EXPECT_EQ(OpenText("-file missing.cgm\n"), 0);
}

// A pipe has no writer here: as the composite or as an entry it is refused
// at once, never waited on.
TEST_F(CompositeTest, PipesAreRefusedWithoutWaiting) {
  const fs::path pipe = root_ / "pipe.cgm";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(AP_OpenComposite(window_, pipe.c_str(), 2, 0), 0);
  EXPECT_EQ(UT_LastError, AP_OPEN_UNREADABLE);
  Write("a.cgm", Metafile({Picture("a")}));
  EXPECT_EQ(OpenText("-file pipe.cgm\n-file a.cgm\n"), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"a"});
  EXPECT_EQ(record_.LoadedFileCount, 0);  // partly failed
}

TEST_F(CompositeTest, FetchedCompositeTakesOnlyEntriesBelowItsFolder) {
  fs::create_directories(root_ / "web" / "static" / "set");
  Write("web/static/set/part.cgm", Metafile({Picture("part")}));
  Write("web/static/secret.cgm", Metafile({Picture("secret")}));
  Write("local.cgm", Metafile({Picture("local")}));
  pwtest::LoopbackServer web("http", (root_ / "web").string());
  ASSERT_GT(web.port(), 0);
  NetStore* store = nullptr;
  ASSERT_EQ(AP_MakeRemoteStore(&store), 1);
  AP_SetRemoteStore(store);
  setenv("HOME_DRAWINGS", root_.c_str(), 1);
  // The folder rule holds for the redirect of an entry too.
  std::string cmp = Write("fetched.cmp", "-file part.cgm\n-file ../secret.cgm\n"
                                         "-file part.cgm?redirect-to=%2Fstatic%2Fsecret.cgm\n"
                                         "-file " +
                                             (root_ / "local.cgm").string() +
                                             "\n-file $HOME_DRAWINGS/local.cgm\n");
  std::string url = "http://127.0.0.1:" + std::to_string(web.port()) + "/static/set/fetched.cmp";
  EXPECT_EQ(AP_OpenRemoteComposite(window_, cmp.c_str(), url.c_str(), 2, 0), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"part"});
  unsetenv("HOME_DRAWINGS");
  AP_SetRemoteStore(nullptr);
  AP_FreeRemoteStore(store);
}

TEST(CompositePlacement, NumbersFromTheStartOfTheWord) {
  float x, y, s;
  AP_ParsePlacement("12.5abc", "x1", "0", &x, &y, &s);
  EXPECT_FLOAT_EQ(x, 12.5f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  EXPECT_FLOAT_EQ(s, 1.0f);
  AP_ParsePlacement(nullptr, nullptr, "nan", &x, &y, &s);
  EXPECT_FLOAT_EQ(s, 1.0f);
  // Every word reads as the C library reads it, to the bit (whole numbers,
  // their signs and trailing zeros, and the words only the library reads).
  for (const char* word : {"10", "-5", "1.0", "007.000", "-0", "0.0", "1.", "9999999", "-9999999",
                           "12345678", "16777217", "2.5", "1.05", "0.1", "1e3", "+3", " 4", "0x10",
                           "-", ".", "-.5", "3.00x", "inf", "-inf", ""}) {
    SCOPED_TRACE(word);
    const float expected = std::isfinite(std::strtof(word, nullptr)) ? std::strtof(word, nullptr) : 0;
    AP_ParsePlacement(word, word, nullptr, &x, &y, &s);
    EXPECT_EQ(std::memcmp(&x, &expected, sizeof x), 0) << x << " " << expected;
  }
}

}  // namespace
