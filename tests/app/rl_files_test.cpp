// Redline sheets and numbered redline files: which files belong to a
// drawing and which number comes next, the set-up when a drawing opens in a
// redline window, the redline save that never writes over another file and
// keeps the mark-up when it fails, and the server's redline files.

#include "app/rl_files.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "app/ap_image.h"
#include "app/ap_netstore.h"
#include "app/ap_target.h"
#include "commands/zx_commands.h"
#include "foundation/ut_file.h"
#include "foundation/ut_pool.h"
#include "model/ob_create.h"
#include "redline/net_store.h"
#include "tests/app/open_fixture.h"
#include "tests/commands/zx_fixture.h"
#include "tests/platform/inet/loopback_server.h"

namespace {

namespace fs = std::filesystem;
using zxtest::Cmd;
using zxtest::Drawing;
using zxtest::TheDesk;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Names(char** paths, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(paths[i]);
  AP_FreeRedlineFileList(paths, count);
  return out;
}

class RedlineTest : public zxtest::CommandTest {
 protected:
  // A window as the plug-in makes it (mode 3 with a naming state), or an
  // authoring redline window (mode 6, which gets its naming state itself).
  OB_Window* RedlineWindow(const char* name, int mode = 3) {
    OB_Window* w = NewWindow(name, mode);
    if (mode == 3) {
      UT_NamingState* naming = nullptr;
      EXPECT_EQ(UT_NewNamingState(1, &naming), 1);
      AP_GetWindowData(w)->RedlineNaming = naming;
    }
    return w;
  }
  int Open(OB_Window* w, const std::string& path, int option) {
    int type = 1;
    AP_OpenCgmRequest r{};
    r.window = w;
    r.path = const_cast<char*>(path.c_str());
    r.sheetName = "";
    r.sheetType = &type;
    r.scale = 1;
    r.redlineOption = option;
    return AP_OpenCgmSheet(&r);
  }
  static OB_Sheet* NewRedline(OB_Window* w) {
    for (OB_ListLink* l = w->sheets.head; l; l = l->next)
      if (AP_IsNewRedlineSheet(OB_ListRecord<OB_Sheet>(l))) return OB_ListRecord<OB_Sheet>(l);
    return nullptr;
  }
  static std::vector<std::string> SheetNames(OB_Window* w) {
    std::vector<std::string> out;
    for (OB_ListLink* l = w->sheets.head; l; l = l->next)
      out.emplace_back(OB_ListRecord<OB_Sheet>(l)->properties.name);
    return out;
  }
  // Mark-up straight through the model.
  static void Mark(OB_Sheet* sheet, float x) {
    HV_PolylineObject record{};
    OB_Point points[2] = {{x, 0, 0}, {x + 10, 10, 0}};
    record.geometry.npoints = 2;
    record.geometry.points = points;
    OB_Object* made = nullptr;
    ASSERT_EQ(OB_NewPolyline(sheet, &record, &made), 0);
    OB_SetSheetModified(sheet, 1);
  }
  std::vector<std::string> Folder() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static bool Boxed(const std::string& text) {
    for (const std::string& b : TheDesk().boxes)
      if (b.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(RedlineTest, NumberedFilesAndTheNextNumber) {
  struct Case {
    std::vector<const char*> files;
    std::vector<const char*> found;  // in strcmp order
    int next;
  };
  const Case cases[] = {
      {{}, {}, 1},
      {{"a.002", "A.007", "a.01", "a.abc", "b.003", "a.0012", "ab.004", "a.cgm"},
       {"A.007", "a.002"},
       8},
      {{"a.000"}, {"a.000"}, 2},
      {{"a.999", "a.003"}, {"a.003", "a.999"}, 0},
      // Names that differ in case are two files here.
      {{"a.001", "A.001"}, {"A.001", "a.001"}, 2},
  };
  OB_Window* w = RedlineWindow("six", 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.size());
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    for (const char* f : c.files) Write(f, "x");
    int count = -1;
    char** paths = nullptr;
    ASSERT_EQ(AP_ListRedlineFiles(w, Path("a.cgm").c_str(), &count, &paths), 1);
    std::vector<std::string> expected;
    for (const char* f : c.found) expected.push_back(Path(f));
    EXPECT_EQ(Names(paths, count), expected);
    EXPECT_EQ(static_cast<UT_NamingState*>(AP_GetWindowData(w)->RedlineNaming)->nextNumber, c.next);
  }
  // Any number of files is held: every number in both cases.
  UT_DirListing listing{};
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "%03d", i);
    names.push_back(std::string("a.") + n);
    names.push_back(std::string("A.") + n);
  }
  std::vector<UT_DirEntry> entries(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    entries[i].name = names[i].data();
    entries[i].next = i + 1 < names.size() ? &entries[i + 1] : nullptr;
  }
  listing.first = entries.data();
  listing.count = static_cast<int>(entries.size());
  int count = 0, next = -1;
  char** found = nullptr;
  ASSERT_EQ(AP_FindNumberedFiles("a", &listing, &count, &found, &next), 1);
  EXPECT_EQ(count, 2000);
  EXPECT_EQ(next, 0);
  AP_FreeRedlineFileList(found, count);
  // A window that is no redline window has no numbering.
  OB_Window* plain = NewWindow("plain", 2);
  EXPECT_EQ(AP_ListRedlineFiles(plain, Path("a.cgm").c_str(), &count, &found), 0);
}

// Opening offers the drawing's redline files (only sheets of the redline
// type are taken) and makes the next numbered sheet; declining or option 2
// opens nothing but still makes it, editable.
TEST_F(RedlineTest, OpeningOffersFilesAndMakesTheNextSheet) {
  const std::string drawing = Write("a.cgm", Drawing({"plan"}));
  Write("a.001", Drawing({"marks:type:redline"}));
  Write("a.002", Drawing({"other:type:base"}));
  struct Case {
    int option;
    std::vector<int> answers;
    bool opened;
    size_t questions;
  };
  const Case cases[] = {{0, {3}, true, 1}, {0, {2}, false, 1}, {1, {}, true, 0}, {2, {}, false, 0}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    TheDesk().questions.clear();
    TheDesk().answers.assign(c.answers.begin(), c.answers.end());
    OB_Window* w = RedlineWindow(("w" + std::to_string(round++)).c_str());
    ASSERT_EQ(Open(w, drawing, c.option), 1);
    EXPECT_EQ(TheDesk().questions.size(), c.questions);
    std::vector<std::string> expected = {"plan"};
    if (c.opened) expected.push_back("a.001");
    expected.push_back("a.003");
    EXPECT_EQ(SheetNames(w), expected);
    OB_Sheet* made = NewRedline(w);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made->properties.fileName), Path("a.003"));
    EXPECT_EQ(AP_GetTargetSheet(w), made);
    EXPECT_EQ(AP_GetSheetData(made)->zDepth, 2000.0f);
    EXPECT_EQ(AP_GetWindowData(w)->RedlineEditable, 1);
    EXPECT_EQ(AP_IsRedlineEditable(w), 1);
  }
}

// A raster picture opened into a redline window gets its redline sheet as
// a drawing does: the next free number beside the picture, editable.
TEST_F(RedlineTest, APictureOpensWithItsRedlineSheet) {
  const std::string picture = Write("p.bmp", aptest::Bmp(8, 4));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) Write("p.001", Drawing({"marks:type:redline"}));
    OB_Window* w = RedlineWindow(("pic" + std::to_string(round)).c_str());
    int type = 1;
    OB_Sheet* sheet = nullptr;
    AP_ImagePlacement placement{};
    placement.mode = 2;
    ASSERT_EQ(
        AP_OpenImageSheet(w, picture.c_str(), "", &type, 1, 0, 0, 0, 1, 0, &sheet, &placement, 2),
        1);
    OB_Sheet* made = NewRedline(w);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made->properties.fileName), Path(round ? "p.002" : "p.001"));
    EXPECT_EQ(AP_GetWindowData(w)->RedlineEditable, 1);
    EXPECT_EQ(AP_IsRedlineEditable(w), 1);
    // Option 2 leaves the existing file alone.
    EXPECT_EQ(SheetNames(w).size(), 2u);
  }
}

// With the last number taken the drawing is for viewing only, also when
// the opener said to leave the redline files alone (-noloadredlines), and
// the message says so in hosts that show it.
TEST_F(RedlineTest, TheLastNumberTakenMeansViewingOnly) {
  const std::string drawing = Write("a.cgm", Drawing({"plan"}));
  Write("a.999", Drawing({"marks:type:redline"}));
  AP_SetHostType(AP_HOST_RUNTIME);
  for (bool leave : {false, true}) {
    SCOPED_TRACE(leave);
    TheDesk().boxes.clear();
    TheDesk().answers = {2};
    OB_Window* w = RedlineWindow(leave ? "leave" : "ask");
    // Option 2 is what -noloadredlines gives the open.
    ASSERT_EQ(Open(w, drawing, leave ? 2 : 0), 1);
    EXPECT_EQ(AP_GetWindowData(w)->RedlineEditable, 0);
    EXPECT_TRUE(Boxed("A file with the maximum allowed redline extension already exists"));
    EXPECT_EQ(NewRedline(w), nullptr);
  }
}

// Two windows on one drawing both number their sheet 001: the first save
// makes a.001, the second finds the number taken and makes a.002, leaving
// the first file as it was. A sheet's own file is saved over later.
TEST_F(RedlineTest, TwoWindowsNeverReplaceEachOthersFile) {
  const std::string drawing = Write("a.cgm", Drawing({"plan"}));
  OB_Window* first = RedlineWindow("first");
  OB_Window* second = RedlineWindow("second");
  ASSERT_EQ(Open(first, drawing, 2), 1);
  ASSERT_EQ(Open(second, drawing, 2), 1);
  ASSERT_NE(NewRedline(first), nullptr);
  ASSERT_NE(NewRedline(second), nullptr);
  EXPECT_EQ(std::string(NewRedline(second)->properties.fileName), Path("a.001"));
  OB_Sheet* one = NewRedline(first);
  OB_Sheet* two = NewRedline(second);
  Mark(one, 1);
  Mark(two, 50);
  Mark(two, 60);
  AP_SetAllTargetSlots(first);
  ASSERT_EQ(Cmd(ZXCMD_SaveRedlining, {"saveredlining"}), 1);
  const std::string firstBytes = Bytes(Path("a.001"));
  ASSERT_FALSE(firstBytes.empty());
  AP_SetAllTargetSlots(second);
  ASSERT_EQ(Cmd(ZXCMD_SaveRedlining, {"saveredlining"}), 1);
  EXPECT_EQ(Bytes(Path("a.001")), firstBytes);
  EXPECT_EQ(std::string(two->properties.fileName), Path("a.002"));
  EXPECT_EQ(std::string(two->properties.name), "a.002");
  int modified = 1;
  AP_IsSheetModified(two, &modified);
  EXPECT_EQ(modified, 0);
  // The second file holds the second window's mark-up.
  OB_Window* back = RedlineWindow("back", 2);
  ASSERT_EQ(OpenFile(back, Path("a.002")), 1);
  OB_Sheet* reread = OB_ListRecord<OB_Sheet>(back->sheets.head);
  EXPECT_EQ(reread->objects.count, 2);
  int type = -1;
  OB_GetSheetType(reread, &type);
  EXPECT_EQ(type, OB_SHEET_REDLINE);
  // More mark-up in the first window goes to its own file again.
  Mark(one, 20);
  AP_SetAllTargetSlots(first);
  ASSERT_EQ(Cmd(ZXCMD_SaveRedlining, {"saveredlining"}), 1);
  EXPECT_NE(Bytes(Path("a.001")), firstBytes);
  EXPECT_EQ(Folder(), (std::vector<std::string>{"a.001", "a.002", "a.cgm"}));
}

// A folder that cannot be written: the save answers 0 and leaves nothing;
// the sheet stays modified, new and editable; closing does not drop it:
// the plug-in's close tries the save again and stays open, and a host
// that may ask asks. Run by another user than root (the child drops to
// nobody when the tests run as root).
TEST_F(RedlineTest, AFailedSaveKeepsTheMarkUp) {
  const std::string drawing = Write("a.cgm", Drawing({"plan"}));
  ASSERT_EQ(Open(window_, drawing, 2), 1);  // no naming state: nothing made
  EXPECT_EQ(NewRedline(window_), nullptr);
  OB_Window* w = RedlineWindow("marks");
  ASSERT_EQ(Open(w, drawing, 2), 1);
  OB_Sheet* sheet = NewRedline(w);
  ASSERT_NE(sheet, nullptr);
  Mark(sheet, 5);
  AP_SetAllTargetSlots(w);
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    int failures = 0;
    if (Cmd(ZXCMD_SaveRedlining, {"saveredlining"}) != 0) failures |= 1;
    int modified = 0;
    AP_IsSheetModified(sheet, &modified);
    if (!modified || !AP_IsNewRedlineSheet(sheet)) failures |= 2;
    if (AP_GetWindowData(w)->RedlineEditable != 1) failures |= 4;
    if (Folder() != std::vector<std::string>{"a.cgm"}) failures |= 8;
    if (TheDesk().boxes.empty()) failures |= 16;
    // The plug-in cannot ask: closing saves, fails, and the window stays.
    if (AP_WindowMayClose(w, nullptr) != 0) failures |= 32;
    // A host that may ask asks; cancel keeps the window.
    AP_SetHostType(AP_HOST_RUNTIME);
    TheDesk().questions.clear();
    TheDesk().answers = {6};
    if (AP_WindowMayClose(w, nullptr) != 0) failures |= 64;
    if (TheDesk().questions.empty() ||
        TheDesk().questions.front() != "Do you want to save redlines?")
      failures |= 128;
    // Loading another drawing into the window is declined meanwhile.
    int refused = 0;
    if (!AP_CanLoadIntoWindow(w, drawing.c_str(), &refused) || !refused) failures |= 256;
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  chmod(dir_.c_str(), 0700);
}

// Server redlines: the list script is asked with encoded values and no
// password; every file that could be fetched is offered even when the last
// fetch fails, and the new sheet is made from the document's address.
TEST_F(RedlineTest, ServerRedlinesOfferEveryFetchedFile) {
  const fs::path www = dir_ / "www";
  fs::create_directories(www / "static");
  fs::create_directories(www / "cgi");
  std::ofstream(www / "static" / "d.001") << Drawing({"one:type:redline"});
  std::ofstream(www / "static" / "d.002") << Drawing({"two:type:redline"});
  pwtest::LoopbackServer server("http", www.string());
  ASSERT_GT(server.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  std::ofstream(www / "cgi" / "redlines.reply")
      << base << "/static/d.001;" << base << "/static/d.002 " << base << "/static/gone.003\n"
      << "http://elsewhere.example/static/d.004\n";
  NetStore* store = nullptr;
  ASSERT_EQ(AP_MakeRemoteStore(&store), 1);
  AP_SetRemoteStore(store);
  NetRequest* document = NET_NewRequest((base + "/static/d.cgm#al ice#s3cret").c_str());
  OB_Window* w = RedlineWindow("remote");
  AP_SetAllTargetSlots(w);
  EXPECT_EQ(AP_OpenServerRedlines(document, 1, 1), 1);
  int redlines = 0;
  for (OB_ListLink* l = w->sheets.head; l; l = l->next) {
    OB_Sheet* s = OB_ListRecord<OB_Sheet>(l);
    int type = -1;
    OB_GetSheetType(s, &type);
    if (type == OB_SHEET_REDLINE && !AP_IsNewRedlineSheet(s)) ++redlines;
  }
  EXPECT_EQ(redlines, 2);
  OB_Sheet* made = NewRedline(w);
  ASSERT_NE(made, nullptr);
  // The next number follows the listed names (gone.003 is another base).
  EXPECT_EQ(std::string(made->properties.fileName), base + "/static/d.003");
  EXPECT_EQ(AP_GetWindowData(w)->RedlineEditable, 1);
  std::string log = Bytes((www / "requests.log").string());
  std::transform(log.begin(), log.end(), log.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_NE(log.find("/cgi-bin/redlines.pl?al%20ice&http%3a%2f%2f127.0.0.1%3a"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  NET_FreeRequest(document);
  AP_SetRemoteStore(nullptr);
  AP_FreeRemoteStore(store);
}

}  // namespace
