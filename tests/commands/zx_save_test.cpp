// The saving and closing commands: every corpus drawing saved as one
// metafile in four forms reopens with the same answers; a failed save
// leaves the old file; the refusals of savewindow; uploads that fail keep
// the saved file; closing asks, and a cancel closes nothing.
#include "commands/zx_save.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/ap_filedialog.h"
#include "app/ap_netstore.h"
#include "app/ap_query.h"
#include "app/ap_records.h"
#include "app/ap_save.h"
#include "commands/zx_commands.h"
#include "foundation/ut_namedlist.h"
#include "model/ob_app.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "redline/net_store.h"
#include "tests/commands/zx_fixture.h"
#include "tests/platform/inet/loopback_server.h"
#include "tests/support/corpus.h"

namespace {

using namespace zxtest;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the queries tell of the window: its sheets, and per sheet the object
// count and the kinds and names of the objects in drawing order.
struct Answers {
  std::string sheets;
  std::string counts;
  std::string kinds;
  bool operator==(const Answers& o) const {
    return sheets == o.sheets && counts == o.counts && kinds == o.kinds;
  }
};

class SaveTest : public CommandTest {
 protected:
  // Version 1 knows no Bezier curves: the export writes them as polylines.
  Answers Ask(OB_Window* window, bool version1 = false) {
    Answers a;
    AP_SetAllTargetSlots(window);
    Replies();
    Cmd(ZXCMD_QuerySheets, {"querysheets"});
    for (const std::string& r : Replies()) a.sheets += r;
    for (OB_ListLink* l = window->sheets.head; l; l = l->next) {
      OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(l);
      OB_SetTargetSheet(sheet);
      Cmd(ZXCMD_QueryCount, {"querycount", "-objects"});
      for (const std::string& r : Replies()) a.counts += r + ";";
      for (OB_ListLink* o = sheet->objects.head; o; o = o->next) {
        OB_Object* object = OB_ObjectOfLink(o);
        const int kind =
            version1 && object->kind == OB_KIND_BEZIER ? OB_KIND_POLYLINE : object->kind;
        a.kinds += std::to_string(kind) + (object->name ? object->name : "") + ",";
      }
      a.kinds += "|";
    }
    AP_SetAllTargetSlots(window_);
    return a;
  }
};

TEST_F(SaveTest, CorpusDrawingsReopenWithTheSameAnswersInFourForms) {
  PW_REQUIRE_CORPUS();
  int files = 0;
  for (const std::string& file : pwtest::CorpusFiles("cgm", ".cgm")) {
    OB_Window* source = NewWindow(("source" + std::to_string(files)).c_str());
    if (!OpenFile(source, file)) continue;
    ++files;
    const Answers before[2] = {Ask(source), Ask(source, true)};
    for (int form = 0; form < 4; ++form) {
      SCOPED_TRACE(file + " form " + std::to_string(form));
      AP_SetCgmEncoding(form & 1);         // 1: clear text
      AP_SetCgmVersion(form & 2 ? 1 : 0);  // 1: version 4
      const std::string out = Path("saved" + std::to_string(form) + ".cgm");
      AP_SetAllTargetSlots(source);
      ASSERT_EQ(Cmd(ZXCMD_SaveSingleCgm, {"savesinglecgm", "-as", out}), 1)
          << TheDesk().boxes.back();
      OB_Window* back = NewWindow(("back" + std::to_string(files * 4 + form)).c_str());
      ASSERT_EQ(OpenFile(back, out), 1);
      const bool version1 = (form & 2) == 0;
      const Answers after = Ask(back, version1);
      EXPECT_EQ(after.sheets, before[version1].sheets);
      EXPECT_EQ(after.counts, before[version1].counts);
      EXPECT_TRUE(after.kinds == before[version1].kinds) << "objects differ";
      // Saving left the drawing unmodified.
      int modified = 1;
      AP_IsSheetModified(OB_ListRecord<OB_Sheet>(source->sheets.head), &modified);
      EXPECT_EQ(modified, 0);
    }
  }
  AP_SetCgmEncoding(0);
  AP_SetCgmVersion(0);
  EXPECT_GT(files, 40);
}

// A clear-text save of a compressed image fails in the export (1006): the
// file that was there keeps its bytes and mode, a temporary sheet gets its
// name back, and nothing is left beside the file.
TEST_F(SaveTest, AFailedSaveLeavesTheOldFileAsItWas) {
  const std::string path = Write("old.cgm", Drawing({"kept"}));
  chmod(path.c_str(), 0640);
  const std::string bytes = ReadAll(path);
  const std::string image = Write("image.cgm", Drawing({"picture"},
                                                       "CELLARRAY (0,0) (10,10) (10,0) 2 2 8 "
                                                       "1 2 3 4;\n"));
  ASSERT_EQ(OpenFile(window_, image), 1);
  OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(window_->sheets.head);
  OB_Object* cells = nullptr;
  for (OB_ListLink* l = sheet->objects.head; l; l = l->next)
    if (OB_ObjectOfLink(l)->kind == OB_KIND_CELL_ARRAY) cells = OB_ObjectOfLink(l);
  ASSERT_NE(cells, nullptr);
  cells->record.cells.geometry.compression = 2;
  OB_SetSheetTempFlag(sheet, 1);
  AP_SetCgmEncoding(1);  // clear text
  AP_SetCgmVersion(1);   // version 4
  EXPECT_EQ(AP_SaveSheet(sheet, path.c_str(), nullptr, 0, 0, 1, 0), 0);
  ASSERT_FALSE(TheDesk().boxes.empty());
  EXPECT_EQ(TheDesk().boxes.back(),
            "Save Sheet As: A compressed image object cannot be saved in a Clear Text CGM.\n"
            "Unable to save sheet to  " +
                path);
  EXPECT_EQ(ReadAll(path), bytes);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_STREQ(sheet->properties.name, "picture");
  int modified = 0;
  OB_SetSheetModified(sheet, 1);
  EXPECT_EQ(Cmd(ZXCMD_SaveSingleCgm, {"savesinglecgm", "-as", path}), 0);
  AP_IsSheetModified(sheet, &modified);
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(ReadAll(path), bytes);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"image.cgm", "old.cgm"}));
  AP_SetCgmEncoding(0);
  AP_SetCgmVersion(0);
}

TEST_F(SaveTest, SaveWindowRefusals) {
  // No sheets at all.
  EXPECT_EQ(Cmd(ZXCMD_SaveWindow, {"savewindow", "-file", Path("a.cgm"), "-type", "singlecgm"}), 0);
  EXPECT_EQ(TheDesk().boxes.back(), "Save Window Error: There are no sheets to save in window.");
  ASSERT_EQ(OpenFile(window_, Write("d.cgm", Drawing({"one"}))), 1);

  struct Case {
    std::vector<std::string> words;
    int result;
    std::string box;  // last message, "" for none
  };
  const std::string file = Path("out.x");
  const std::vector<Case> cases = {
      {{"-type", "xyz", "-file", file},
       0,
       "Save Window Error: Specified file type is not supported"},
      {{"-type", "tif", "-file", file, "-compression", "zip"},
       0,
       "Save Window Error: The compression type entered is not supported"},
      {{"-type", "tif", "-file", file, "-compression", "not used"},
       0,
       "Save Window Error: The compression type entered is not supported"},
      {{"-type", "bmp", "-file", file, "-height", "100"},
       1 - 1,
       "Save Window Error: An error occurred when attempting to save the image"},
      {{"-file", file}, 0, ""},
      {{"-type", "cmp", "-file", file}, 0, ""},
  };
  for (const Case& c : cases) {
    TheDesk().boxes.clear();
    std::vector<std::string> words = {"savewindow"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    SCOPED_TRACE(words[1] + " " + words[2]);
    EXPECT_EQ(Cmd(ZXCMD_SaveWindow, words), c.result);
    EXPECT_EQ(TheDesk().boxes.empty() ? "" : TheDesk().boxes.back(), c.box);
    EXPECT_FALSE(fs::exists(file));
  }
  // A raster save that fails leaves the picture that was there, and no side
  // file beside it.
  const std::string png = Write("old.png", "not replaced");
  EXPECT_EQ(Cmd(ZXCMD_SaveWindow, {"savewindow", "-file", png, "-type", "png"}), 0);
  EXPECT_EQ(ReadAll(png), "not replaced");
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_))
    files += e.path().filename().string()[0] == '.';
  EXPECT_EQ(files, 0);

  // The refused keyword is remembered as the kind of the next dialog.
  AP_FileDialogRequest* seen = nullptr;
  static int filter = 0;
  WSYS_GetHookTable()->FileDialog = [](OB_Window*, AP_FileDialogRequest* r) {
    filter = r->chosenFilter;
    return 0;
  };
  (void)seen;
  Cmd(ZXCMD_SaveWindow, {"savewindow", "-type", "xyz", "-file", file});
  EXPECT_EQ(Cmd(ZXCMD_SaveWindow, {"savewindow"}), 0);
  EXPECT_EQ(filter, 0x100000);

  // The aspect test: a width more than one pixel from the box's aspect is
  // refused, the original size always passes.
  EXPECT_EQ(ZXCMD_CheckSaveAspect(nullptr, 100, 200, 0, 0.5), 1);
  EXPECT_EQ(ZXCMD_CheckSaveAspect(nullptr, 100, 201, 0, 0.5), 1);
  EXPECT_EQ(ZXCMD_CheckSaveAspect(nullptr, 100, 202, 0, 0.5), 0);
  EXPECT_EQ(ZXCMD_CheckSaveAspect(nullptr, 100, 999, 1, 0.5), 1);
  EXPECT_EQ(ZXCMD_CheckSaveAspect(nullptr, 3, 2, 0, 2.0), 1);  // 1.5 rounds up to 2
}

TEST_F(SaveTest, SaveWindowWritesOneMetafileOfTheVisibleSheets) {
  ASSERT_EQ(OpenFile(window_, Write("two.cgm", Drawing({"base", "over"}))), 1);
  const std::string out = Path("single.cgm");
  EXPECT_EQ(Cmd(ZXCMD_SaveWindow, {"savewindow", "-file", out, "-type", "singlecgm"}), 1);
  OB_Window* back = NewWindow("back");
  ASSERT_EQ(OpenFile(back, out), 1);
  EXPECT_EQ(back->sheets.count, 2);
}

// The upload road: a server that refuses keeps the saved file (named in the
// message) and the window's editing; one that takes it gets exactly the
// bytes that were written, and the local copy goes.
TEST_F(SaveTest, UploadsKeepTheFileUnlessTheServerHasIt) {
  ASSERT_EQ(OpenFile(window_, Write("up.cgm", Drawing({"page"}))), 1);
  fs::create_directories(dir_ / "www" / "cgi");
  std::ofstream(dir_ / "www" / "cgi" / "redlnotify.reply") << "ok";
  pwtest::LoopbackServer server("http", (dir_ / "www").string());
  ASSERT_GT(server.port(), 0);
  NetStore* store = nullptr;
  ASSERT_EQ(AP_MakeRemoteStore(&store), 1);
  AP_SetRemoteStore(store);
  AP_GetWindowData(window_)->RedlineEditable = 1;
  static std::string url;
  WSYS_GetHookTable()->FileDialog = [](OB_Window*, AP_FileDialogRequest* r) {
    std::free(r->path);
    r->path = strdup(url.c_str());
    r->chosenFilter = 1;
    return 1;
  };
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  // Refused: the message names the kept file, the result is 0.
  url = base + "/fault/500";
  EXPECT_EQ(Cmd(ZXCMD_SaveWindow, {"savewindow", "-dialog"}), 0);
  ASSERT_FALSE(TheDesk().boxes.empty());
  const std::string box = TheDesk().boxes.back();
  const size_t at = box.find("kept as  ");
  ASSERT_NE(at, std::string::npos) << box;
  const std::string kept = box.substr(at + 9);
  EXPECT_NE(kept.find("/cgm"), std::string::npos);
  EXPECT_GT(ReadAll(kept).size(), 0u);
  EXPECT_EQ(AP_GetWindowData(window_)->RedlineEditable, 1);
  std::remove(kept.c_str());
  // Taken: the server holds exactly what a local save writes.
  url = base + "/upload/page.cgm";
  EXPECT_EQ(Cmd(ZXCMD_SaveWindow, {"savewindow", "-dialog"}), 1);
  EXPECT_EQ(AP_GetWindowData(window_)->RedlineEditable, 0);
  const std::string local = Path("local.cgm");
  ASSERT_EQ(Cmd(ZXCMD_SaveSingleCgm, {"savesinglecgm", "-as", local}), 1);
  const std::string uploaded = ReadAll((dir_ / "www" / "uploads" / "page.cgm").string());
  EXPECT_GT(uploaded.size(), 0u);
  // Both saves agree byte for byte after BEGIN METAFILE, which names the file.
  auto body = [](const std::string& bytes) {
    if (bytes.size() < 2) return bytes;
    const size_t length = static_cast<unsigned char>(bytes[1]) & 0x1F;
    return bytes.substr(std::min(bytes.size(), 2 + length + (length & 1)));
  };
  EXPECT_EQ(body(uploaded), body(ReadAll(local)));
  // Without a remote store the file stays too.
  AP_SetRemoteStore(nullptr);
  AP_FreeRemoteStore(store);
  TheDesk().boxes.clear();
  EXPECT_EQ(Cmd(ZXCMD_SaveWindow, {"savewindow", "-dialog"}), 0);
  ASSERT_FALSE(TheDesk().boxes.empty());
  const std::string left =
      TheDesk().boxes.back().substr(TheDesk().boxes.back().find("kept as  ") + 9);
  EXPECT_TRUE(fs::exists(left));
  std::remove(left.c_str());
}

// Closing with answers: a cancelled question closes nothing and keeps the
// loaded-file count; closing the last sheet sets it to 0.
TEST_F(SaveTest, ClosingAsksAndACancelClosesNothing) {
  ASSERT_EQ(OpenFile(window_, Write("c.cgm", Drawing({"first", "second"}))), 1);
  AP_SetLoadedFileCount(window_, 1);
  for (OB_ListLink* l = window_->sheets.head; l; l = l->next) {
    OB_Sheet* s = OB_ListRecord<OB_Sheet>(l);
    OB_SheetProperties p{};
    p.overlay = 1;
    OB_PutSheetProperties(s, &p, OB_SP_OVERLAY);
    OB_SetSheetModified(s, 1);
  }
  // -all: the second sheet's question is cancelled, so none closes.
  TheDesk().answers = {2, 6};
  EXPECT_EQ(Cmd(RTCMD_CloseSheet, {"closesheet", "-all"}), 0);
  EXPECT_EQ(window_->sheets.count, 2);
  int count = -1;
  AP_GetLoadedFileCount(window_, &count);
  EXPECT_EQ(count, 1);
  // -sheet with a cancel: 0 and the sheet stays.
  TheDesk().answers = {6};
  EXPECT_EQ(Cmd(RTCMD_CloseSheet, {"closesheet", "-sheet", "first"}), 0);
  EXPECT_EQ(window_->sheets.count, 2);
  // A list: no saves them not, and both close; the count becomes 0.
  UT_DefineNamedList("both");
  UT_ChangeNamedList("both", "first", 0);
  UT_ChangeNamedList("both", "second", 0);
  TheDesk().answers = {2, 2};
  EXPECT_EQ(Cmd(RTCMD_CloseSheet, {"closesheet", "-list", "both"}), 1);
  EXPECT_EQ(window_->sheets.count, 0);
  AP_GetLoadedFileCount(window_, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(TheDesk().questions.size(), 5u);
  EXPECT_NE(TheDesk().questions[0].find("Sheet:   first   modified."), std::string::npos);
  UT_DeleteNamedList("both");
  // Nothing left to close; -force needs no answers.
  EXPECT_EQ(Cmd(RTCMD_CloseSheet, {"closesheet", "-sheet", "first"}), 0);
}

}  // namespace

namespace {

using namespace zxtest;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// saveredlining in a redline window writes the topmost redline sheet to its
// file and every other modified sheet to its own file; an unmodified sheet
// is left alone.
TEST_F(CommandTest, SaveRedliningWritesTheRedlineSheetAndModifiedSheets) {
  const std::string base = Write("plan.cgm", Drawing({"plan"}));
  const std::string other = Write("other.cgm", Drawing({"other"}));
  const std::string redline = Write("plan.001", Drawing({"marks"}));
  ASSERT_EQ(OpenFile(window_, base), 1);
  ASSERT_EQ(OpenFile(window_, other, 1), 1);
  ASSERT_EQ(OpenFile(window_, redline, 2), 1);
  AP_GetWindowData(window_)->RedlineEditable = 1;
  for (OB_ListLink* l = window_->sheets.head; l; l = l->next) {
    OB_Sheet* s = OB_ListRecord<OB_Sheet>(l);
    OB_SheetProperties p{};
    p.overlay = 1;
    p.type = std::strcmp(s->properties.name, "marks") == 0 ? OB_SHEET_REDLINE : OB_SHEET_BASE;
    OB_PutSheetProperties(s, &p, OB_SP_OVERLAY | OB_SP_TYPE);
    OB_SetSheetModified(s, std::strcmp(s->properties.name, "other") != 0);
  }
  const std::string otherBytes = Bytes(other);
  const std::string baseBytes = Bytes(base);
  const std::string redlineBytes = Bytes(redline);
  EXPECT_EQ(Cmd(ZXCMD_SaveRedlining, {"saveredlining"}), 1)
      << (TheDesk().boxes.empty() ? "" : TheDesk().boxes.back());
  EXPECT_NE(Bytes(redline), redlineBytes);
  EXPECT_NE(Bytes(base), baseBytes);
  EXPECT_EQ(Bytes(other), otherBytes);
  // Outside a redline window the command refuses.
  AP_GetWindowData(window_)->WindowMode = 2;
  EXPECT_EQ(Cmd(ZXCMD_SaveRedlining, {"saveredlining"}), 0);
}

}  // namespace
