// The file-opening commands run as pages and menus run them, through the
// command executor, in the plug-in host's window: relative paths and the
// window's current directory, "#" anchors under the restricted set, option
// values that do not fit, zip packages, raster placement, the plug-in's
// dialog and the browser fall-back, and openwindow's "-cgm" words.
#include "commands/zx_open.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ap_execute.h"
#include "app/ap_filedialog.h"
#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_undo.h"
#include "app/ap_window.h"
#include "bsh/bsh.h"
#include "commands/zx_commands.h"
#include "foundation/ut_pool.h"
#include "foundation/wsys.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/win32/win_window.h"
#include "tests/app/open_fixture.h"
#include "tests/app/zip_fixture.h"
#include "tests/winui/gui_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Resolved {
  const char* directory;
  const char* path;
  const char* expected;
  int dotted;
};

TEST(ZxOpenPaths, RelativePathsAgainstTheCurrentDirectory) {
  const Resolved cases[] = {
      {"/docs/y", "b.cgm", "/docs/y/b.cgm", 0},
      {"/docs/y", "../x/b.cgm", "/docs/x/b.cgm", 1},
      {"/docs/y", "./b.cgm", "/docs/y/b.cgm", 1},
      {"/docs/y", "a.b/c.cgm", "/docs/y/a.b/c.cgm", 0},
      {"/docs/y", "/abs/c.cgm", "/abs/c.cgm", 0},
      {"C:\\docs\\y", "..\\x\\b.cgm", "C:\\docs\\x\\b.cgm", 1},
      {"/docs/y", "C:\\d\\c.cgm", "C:\\d\\c.cgm", 0},
      // A directory without separator is still joined with one.
      {"sub", "c.cgm", "sub/c.cgm", 0},
      // Steps never climb above the host of a URL or the root.
      {"http://h/d", "../../x.cgm", "http://h/x.cgm", 1},
      {"/d", "../../x.cgm", "/x.cgm", 1},
      {"http://h/d", "http://other/x.cgm", "http://other/x.cgm", 0},
  };
  for (const Resolved& c : cases) {
    char* out = nullptr;
    EXPECT_EQ(ZXCMD_ResolveRelativePath(c.directory, c.path, &out), c.dotted) << c.path;
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, c.expected) << c.directory << " + " << c.path;
    std::free(out);
  }
}

// A recording "openurl" in place of the plug-in's: the words it was given.
std::vector<std::string>& OpenUrlCalls() {
  static std::vector<std::string> calls;
  return calls;
}
int RecordOpenUrl(BshContext*, int argc, char** argv) {
  std::string words;
  for (int i = 1; i < argc; ++i) words += (i > 1 ? "|" : "") + std::string(argv[i]);
  OpenUrlCalls().push_back(words);
  return 1;
}

// The user's answer in the file dialog.
std::string g_chosen;
int g_dialogFilterMask = 0;
int ChooseFile(OB_Window*, AP_FileDialogRequest* request) {
  g_dialogFilterMask = request->filterMask;
  if (g_chosen.empty()) return 0;
  std::free(request->path);
  request->path = strdup(g_chosen.c_str());
  return 1;
}

// A window opened by openwindow: the host's window system opens none, so
// the test's does, as a desktop application's would.
OB_Window* g_opened = nullptr;
guitest::HostWindows* g_openedHost = nullptr;
OB_Window* OpenTestWindow(OB_Window*, void*, OB_Window** out, void*) {
  g_openedHost = new guitest::HostWindows(200, 150);
  OB_Window* window = guitest::CreateHosted(g_openedHost->child);
  if (AP_WindowData* data = AP_GetWindowData(window)) data->WindowMode = AP_MODE_RUNTIME;
  g_opened = window;
  if (out) *out = window;
  return window;
}

class ZxOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-zx-open-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new guitest::HostWindows(320, 240);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
    data_ = AP_GetWindowData(window_);
    ASSERT_NE(data_, nullptr);
    data_->WindowMode = AP_MODE_RUNTIME_REDLINE;
    AP_SetWindowPixelSize(window_, 320, 240);
    AP_SetTargetMode(4);
    AP_SetAllTargetWindows(window_);
    std::snprintf(data_->CurrentDirectory, sizeof data_->CurrentDirectory, "%s", root_.c_str());
    WinClearAnswers();
  }
  void TearDown() override {
    if (g_opened) AP_CloseWindow(g_opened);
    g_opened = nullptr;
    delete g_openedHost;
    g_openedHost = nullptr;
    AP_CloseWindow(window_);
    delete host_;
    guitest::Exit();
    WinClearAnswers();
    fs::remove_all(root_);
  }
  std::string Write(const std::string& name, const std::string& text) {
    fs::path path = fs::path(root_) / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::string Drawing(const std::string& name, const std::string& picture) {
    return Write(name, aptest::Metafile({aptest::Picture(picture)}));
  }
  int Run(const std::string& text) {
    return AP_ExecuteCommand(AP_GetCommandContext(), text.c_str());
  }
  int Words(std::vector<const char*> words) {
    return AP_ExecuteArgv(AP_GetCommandContext(), BSH_TRUST_FULL, static_cast<int>(words.size()),
                          words.data());
  }
  std::vector<std::string> Sheets(OB_Window* window = nullptr) {
    std::vector<std::string> names;
    for (OB_ListLink* l = (window ? window : window_)->sheets.head; l; l = l->next) {
      OB_Sheet* s = OB_ListRecord<OB_Sheet>(l);
      names.push_back(s->properties.name ? s->properties.name : "");
    }
    return names;
  }
  OB_Sheet* Last() { return OB_ListRecord<OB_Sheet>(window_->sheets.tail); }
  std::string LastBox() {
    WinShownDialog shown{};
    return WinLastDialog(&shown) && shown.text ? shown.text : "";
  }

  std::string root_;
  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
  AP_WindowData* data_ = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(ZxOpen, CurrentDirectoryFollowsTheOpenedFile) {
  Drawing("sub/b.cgm", "B");
  Drawing("sub/c.cgm", "C");
  Drawing("a.cgm", "A");
  EXPECT_EQ(Run("openfile -file sub/b.cgm"), 1);
  EXPECT_EQ(std::string(data_->CurrentDirectory), root_ + "/sub");
  // "c.cgm" is looked for beside b.cgm.
  EXPECT_EQ(Run("openfile -file c.cgm"), 1);
  // A path with a dot step leaves the directory as it is.
  EXPECT_EQ(Run("openfile -file ../a.cgm"), 1);
  EXPECT_EQ(std::string(data_->CurrentDirectory), root_ + "/sub");
  EXPECT_EQ(Sheets(), (Names{"B", "C", "A"}));
}

// A depth given by a command counts when a later drawing is placed: the
// drawing opened shallower goes before the sheet moved deeper.
TEST_F(ZxOpen, ADepthChangedByCommandPlacesLaterDrawings) {
  Drawing("a.cgm", "A");
  Drawing("b.cgm", "B");
  ASSERT_EQ(Run("openfile -file a.cgm"), 1);
  ASSERT_EQ(Run("changesheet -sheet A -zdepth 500"), 1);
  ASSERT_EQ(Run("openfile -file b.cgm -zdepth 100"), 1);
  EXPECT_EQ(Sheets(), (Names{"B", "A"}));
}

TEST_F(ZxOpen, AnchorsRunUnderTheRestrictedSet) {
  Drawing("a.cgm", "A");
  Drawing("b.cgm", "B");
  ASSERT_EQ(Run("openfile -file a.cgm"), 1);
  const float fitted = window_->properties.viewWidth;
  ASSERT_GT(fitted, 0);
  AP_SetZoomInc(2.0f);
  // A viewing command of the document runs after the open ...
  EXPECT_EQ(Words({"openfile", "-file", "a.cgm#zoom -in"}), 1);
  EXPECT_FLOAT_EQ(window_->properties.viewWidth, fitted / 2);
  // ... an opening one is refused, but the file itself opened.
  EXPECT_EQ(Words({"openfile", "-file", "a.cgm#openfile -file b.cgm"}), 1);
  EXPECT_EQ(Sheets(), (Names{"A", "A1", "A2"}));
}

TEST_F(ZxOpen, ValuesThatDoNotFitAreRefusedNotCut) {
  Drawing("a.cgm", "A");
  const std::string longPath = std::string(1100, 'x') + "/a.cgm";
  EXPECT_EQ(Words({"openfile", "-file", longPath.c_str()}), 0);
  EXPECT_NE(LastBox().find("-file is longer than 1023"), std::string::npos) << LastBox();
  const std::string longSheet(300, 's');
  EXPECT_EQ(Words({"openfile", "-file", "a.cgm", "-sheet", longSheet.c_str()}), 0);
  EXPECT_NE(LastBox().find("-sheet is longer than 259"), std::string::npos) << LastBox();
  EXPECT_EQ(Words({"opencgm", "-file", longPath.c_str()}), 0);
  EXPECT_TRUE(Sheets().empty());
  // A value that fits is taken whole.
  const std::string fits(259, 's');
  EXPECT_EQ(Words({"openfile", "-file", "a.cgm", "-sheet", fits.c_str()}), 1);
  EXPECT_EQ(Sheets(), (Names{fits}));
}

TEST_F(ZxOpen, ZipPackageOpensItsFirstFile) {
  const std::string inner = aptest::Metafile({aptest::Picture("Z")});
  const std::string package = root_ + "/pkg.zip";
  ASSERT_TRUE(aptest::WriteOneEntryZip(package, "folder/z.cgm", inner));
  EXPECT_EQ(Run("openfile -file pkg.zip"), 1);
  ASSERT_EQ(Sheets(), (Names{"Z"}));
  EXPECT_EQ(AP_GetSheetData(Last())->origin, AP_ORIGIN_ZIP);
  EXPECT_STREQ(Last()->properties.fileName, package.c_str());
}

// The image object's box {left, top, right, bottom}.
std::vector<float> ImageBox(OB_Sheet* sheet) {
  OB_Object* object = OB_ObjectOfLink(sheet->objects.head);
  auto* cells = static_cast<HV_CellArrayObject*>(OB_KindRecord(object));
  const OB_CellArrayGeometry& g = cells->geometry;
  return {g.corner1.x, g.corner1.y, g.corner2.x, g.corner2.y};
}

TEST_F(ZxOpen, RasterPlacementFromPoints) {
  Write("p.bmp", aptest::Bmp(100, 50));
  // Once: the top left corner at the point.
  ASSERT_EQ(Run("openfile -file p.bmp -xy 10 20"), 1);
  std::vector<float> once = ImageBox(Last());
  EXPECT_FLOAT_EQ(once[0], 10);
  EXPECT_FLOAT_EQ(once[1], 20);
  // Twice with -bestfit: the image fills the middle of the box.
  ASSERT_EQ(Run("openfile -file p.bmp -xy 0 0 -xy 40 40 -bestfit"), 1);
  EXPECT_EQ(ImageBox(Last()), (std::vector<float>{0, 30, 40, 10}));
  // Twice without: the box as given.
  ASSERT_EQ(Run("openfile -file p.bmp -xy 0 0 -xy 40 40"), 1);
  EXPECT_EQ(ImageBox(Last()), (std::vector<float>{0, 40, 40, 0}));
  // The placement is one undo step, as image mark-up is: the sheet stays.
  ASSERT_EQ(AP_Undo(window_), 1);
  EXPECT_EQ(Last()->objects.head, nullptr);
  EXPECT_EQ(Sheets().size(), 3u);
}

// In a redline window of the plug-in a picture on disk gets its redline
// sheet beside it; one the browser delivered from a server (-url) is a
// temporary copy and, like a fetched composite, gets none.
TEST_F(ZxOpen, OnlyAPictureOnDiskGetsARedlineSheet) {
  UT_NamingState* naming = nullptr;
  ASSERT_EQ(UT_NewNamingState(1, &naming), 1);
  data_->RedlineNaming = naming;
  Write("p.bmp", aptest::Bmp(8, 4));
  ASSERT_EQ(Run("openfile -file p.bmp -url http://127.0.0.1:9/files/p.bmp"), 1);
  EXPECT_EQ(Sheets(), (Names{"p.bmp"}));
  EXPECT_EQ(data_->RedlineEditable, 0);
  ASSERT_EQ(Run("openfile -file p.bmp"), 1);
  EXPECT_EQ(Sheets(), (Names{"p.bmp", "p.bmp1", "p.001"}));
  EXPECT_EQ(data_->RedlineEditable, 1);
  EXPECT_FALSE(fs::exists(root_ + "/p.001"));  // made only when saved
}

TEST_F(ZxOpen, PluginDialogRefusesABitmapAndHandsItToTheBrowser) {
  const std::string bmp = Write("p.bmp", aptest::Bmp(8, 8));
  const std::string unknown = Write("notes.txt", "just words\n");
  // The plug-in's command table, with the browser's "openurl" recorded.
  BshContext* own = BSH_NewContext();
  for (const ZXCommandEntry* e = ZX_CommandTable; e->word; ++e) {
    if (std::strcmp(e->word, "openurl") == 0) {
      ZXCommandEntry recorded = *e;
      recorded.handler = RecordOpenUrl;
      BSH_AddBuiltin(own, &recorded);
    } else {
      BSH_AddBuiltin(own, e);
    }
  }
  BshContext* kept = AP_GetCommandContext();
  AP_SetCommandContext(own);
  OpenUrlCalls().clear();

  WSYS_HookTable* hooks = WSYS_GetHookTable();
  auto* keptDialog = hooks->FileDialog;
  hooks->FileDialog = ChooseFile;
  g_chosen = bmp;
  EXPECT_EQ(Run("openfile -dialog"), 1);  // the browser took it
  EXPECT_EQ(g_dialogFilterMask, 0x10100f);
  hooks->FileDialog = keptDialog;
  // A file of no known kind is tried as a composite first.
  EXPECT_EQ(Run("openfile -file notes.txt"), 1);
  EXPECT_EQ(OpenUrlCalls(), (Names{bmp, "notes.txt"}));
  EXPECT_TRUE(Sheets().empty());

  AP_SetCommandContext(kept);
  BSH_FreeContext(own);
  // Without a browser to take it, the reason is shown.
  EXPECT_EQ(Run("openfile -file notes.txt"), 0);
  EXPECT_EQ(LastBox(), "File '" + unknown + "' format is not recognized");
}

TEST_F(ZxOpen, OpenWindowHandsTheCgmWordsOverWhole) {
  const std::string path = Drawing("d d;x.cgm", "D");
  WSYS_HookTable* hooks = WSYS_GetHookTable();
  auto* kept = hooks->OpenWindow;
  hooks->OpenWindow = OpenTestWindow;
  EXPECT_EQ(Words({"openwindow", "-cgm", "-file", path.c_str()}), 1);
  hooks->OpenWindow = kept;
  ASSERT_NE(g_opened, nullptr);
  EXPECT_EQ(Sheets(g_opened), (Names{"D"}));
  EXPECT_TRUE(Sheets().empty());
}

}  // namespace
