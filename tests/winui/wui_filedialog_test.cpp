// The file dialog on the headless backend, answered as a user would: the
// kinds offered in name order with the requested one shown first, the kind
// chosen, a URL typed as the name, a shortcut that opens its folder, and a
// validator that sends the user back.
#include "winui/wui_filedialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ap_filedialog.h"
#include "app/ap_target.h"
#include "model/ob_sheet.h"
#include "platform/win32/user_ui.h"
#include "platform/win32/win_window.h"
#include "tests/winui/gui_fixture.h"

namespace {

namespace fs = std::filesystem;

class WuiFileDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new guitest::HostWindows(100, 80);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
    root_ = fs::temp_directory_path() / ("pw_filedialog_" + std::to_string(getpid()));
    fs::create_directories(root_ / "drawings");
    fs::create_directories(root_ / "elsewhere");
    std::ofstream(root_ / "drawings" / "a.cgm") << "x";
    std::ofstream(root_ / "elsewhere" / "b.cgm") << "x";
    WinClearAnswers();
    AP_InitFileDialogRequest(&request_);
    request_.window = window_;
    request_.folder = strdup((root_ / "drawings").c_str());
    request_.title = strdup("CGM to Open");
  }
  void TearDown() override {
    AP_FreeFileDialogRequest(&request_);
    WinClearAnswers();
    AP_CloseWindow(window_);
    delete host_;
    guitest::Exit();
    fs::remove_all(root_);
  }
  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
  fs::path root_;
  AP_FileDialogRequest request_{};
};

TEST(WuiFileKinds, SortedByteWiseWithEqualNamesInOrder) {
  const char* names[] = {"TIFF Files (", "Composite Files (", "CGM Files (", "CGM Files ("};
  int order[] = {0, 1, 2, 3};
  WUI_SortFileKinds(names, order, 4);
  EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{2, 3, 1, 0}));
}

// CGM, TIFF and composite files are listed "CGM", "Composite", "TIFF"; the
// requested TIFF is shown first (kept by an answer that picks no filter),
// and a filter the user picks by position gives its kind.
TEST_F(WuiFileDialog, KindsInNameOrderWithTheRequestedOneShown) {
  struct Case {
    DWORD answer;
    int kind;
  } cases[] = {{0, 0x4}, {1, 0x1}, {2, 0x2}, {3, 0x4}};
  for (const Case& c : cases) {
    request_.filterMask = 0x1 | 0x2 | 0x4;
    request_.chosenFilter = 0x4;
    WinQueueFileDialogAnswer("a.cgm", c.answer);
    ASSERT_EQ(WUI_FileDialog(window_, &request_), 1) << c.answer;
    EXPECT_EQ(request_.chosenFilter, c.kind) << c.answer;
    EXPECT_EQ(std::string(request_.path), (root_ / "drawings" / "a.cgm").string());
    EXPECT_STREQ(request_.fileName, "a.cgm");
  }
  WinShownDialog shown{};
  ASSERT_TRUE(WinLastDialog(&shown));
  EXPECT_STREQ(shown.kind, "open");
  EXPECT_STREQ(shown.caption, "CGM to Open");
}

// Choosing a shortcut to a folder opens that folder: the next name is one
// of its files. A cancelled dialog still tells the folder shown last.
TEST_F(WuiFileDialog, ShortcutToAFolderOpensIt) {
  std::string target = (root_ / "elsewhere").string();
  for (char& ch : target)
    if (ch == '/') ch = '\\';
  std::ofstream link(root_ / "drawings" / "there.lnk", std::ios::binary);
  link << std::string("L\0\0\0header", 10) << "\\" << target << std::string("\0tail", 5);
  link.close();
  int isDirectory = 0;
  char* read = WUI_ReadShortcutTarget((root_ / "drawings" / "there.lnk").c_str(), &isDirectory);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::string(read), "\\" + target + "\\");
  EXPECT_EQ(isDirectory, 1);
  free(read);

  request_.filterMask = 0x1;
  request_.chosenFilter = 0x1;
  WinQueueFileDialogAnswer("there.lnk", 0);
  WinQueueFileDialogAnswer("b.cgm", 0);
  ASSERT_EQ(WUI_FileDialog(window_, &request_), 1);
  EXPECT_EQ(fs::path(request_.path), fs::path("/" + (root_ / "elsewhere" / "b.cgm").string()));
  EXPECT_TRUE(fs::exists(request_.path));
  EXPECT_EQ(fs::canonical(request_.folder), fs::canonical(root_ / "elsewhere"));

  // Cancelled: nothing chosen, the folder shown is kept.
  std::string before = request_.path;
  EXPECT_EQ(WUI_FileDialog(window_, &request_), 0);
  EXPECT_EQ(std::string(request_.path), before);
  EXPECT_EQ(fs::canonical(request_.folder), fs::canonical(root_ / "elsewhere"));
}

TEST_F(WuiFileDialog, UrlTypedAsTheNameIsTaken) {
  request_.filterMask = 0x1;
  WinQueueFileDialogAnswer("http://example.org/plan.cgm", 0);
  ASSERT_EQ(WUI_FileDialog(window_, &request_), 1);
  EXPECT_STREQ(request_.path, "http://example.org/plan.cgm");
}

// A refused symbol file shows "Symbol Error" and the dialog opens again.
TEST_F(WuiFileDialog, RefusedFileOpensTheDialogAgain) {
  static std::vector<std::string> seen;
  seen.clear();
  request_.validate = 1;
  request_.validator = [](AP_FileDialogRequest* r) {
    seen.push_back(r->path);
    return seen.size() > 1 ? 1 : 0;
  };
  std::ofstream(root_ / "drawings" / "good.cgm") << "x";
  // The refusal's box takes this answer; a box asked later gets its default.
  WinQueueMessageBoxAnswer(IDNO);
  WinQueueFileDialogAnswer("a.cgm", 0);
  WinQueueFileDialogAnswer("good.cgm", 0);
  ASSERT_EQ(WUI_FileDialog(window_, &request_), 1);
  EXPECT_EQ(MessageBoxA(nullptr, "q", "t", MB_YESNO), IDYES);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(fs::path(seen[0]).filename(), "a.cgm");
  EXPECT_EQ(fs::path(request_.path).filename(), "good.cgm");
  // Without a validator's refusal no box is shown.
  WinClearAnswers();
  request_.validate = 0;
  WinQueueFileDialogAnswer("a.cgm", 0);
  ASSERT_EQ(WUI_FileDialog(window_, &request_), 1);
  WinShownDialog shown{};
  ASSERT_TRUE(WinLastDialog(&shown));
  EXPECT_STREQ(shown.kind, "open");
}

}  // namespace

// A request that names no folder starts in the folder of the drawing open
// in the window, and without a drawing in the user's home.
TEST_F(WuiFileDialog, WithoutAFolderTheDrawingsFolderOrHomeIsShown) {
  std::free(request_.folder);
  request_.folder = nullptr;
  const char* home = std::getenv("HOME");
  const std::string saved_home = home != nullptr ? home : "";
  setenv("HOME", (root_ / "elsewhere").c_str(), 1);
  WinQueueFileDialogAnswer("b.cgm", 0);
  EXPECT_EQ(WUI_FileDialog(window_, &request_), 1);
  EXPECT_EQ(std::string(request_.path), (root_ / "elsewhere" / "b.cgm").string());

  const fs::path drawing = root_ / "drawings" / "shown.cgm";
  fs::copy_file(fs::path(PW_TEST_SOURCE_DIR) / "../../examples/plotwing-example.cgm", drawing);
  OB_Sheet* sheet = guitest::OpenDrawing(window_, drawing.c_str());
  ASSERT_NE(sheet, nullptr);
  OB_SheetProperties file{};  // as the opening command names it
  file.fileName = const_cast<char*>(drawing.c_str());
  ASSERT_EQ(OB_PutSheetProperties(sheet, &file, OB_SP_FILE_NAME), 0);
  std::free(request_.folder);  // the dialog told the folder it showed
  request_.folder = nullptr;
  WinQueueFileDialogAnswer("a.cgm", 0);
  EXPECT_EQ(WUI_FileDialog(window_, &request_), 1);
  EXPECT_EQ(std::string(request_.path), (root_ / "drawings" / "a.cgm").string());
  if (home != nullptr)
    setenv("HOME", saved_home.c_str(), 1);
  else
    unsetenv("HOME");
}
