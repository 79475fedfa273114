// The hook procedure of the open and save dialogs on the headless backend:
// what it hears, what it may ask and how it refuses a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/user_ui.h"
#include "platform/win32/win_handles.h"
#include "platform/win32/win_window.h"

namespace {

std::vector<std::string> g_log;

std::string Ask(HWND hook, UINT message) {
  char text[512] = "";
  LRESULT size =
      SendMessageA(GetParent(hook), message, sizeof text, reinterpret_cast<LPARAM>(text));
  return size > 0 ? std::string(text) : "?";
}

// Logs what it hears; refuses files ending in ".lnk", as a caller following
// shortcuts does.
uintptr_t Hook(HWND h, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    g_log.push_back("init " + std::to_string(reinterpret_cast<OPENFILENAMEA*>(lparam)->lCustData));
  } else if (message == WM_DESTROY) {
    g_log.push_back("destroy");
  } else if (message == WM_NOTIFY) {
    const auto* note = reinterpret_cast<const OFNOTIFYA*>(lparam);
    EXPECT_EQ(note->hdr.hwndFrom, GetParent(h));
    switch (note->hdr.code) {
      case CDN_INITDONE: {
        // The questions write into the asker's buffer: they are sent only.
        char text[4];
        EXPECT_FALSE(PostMessageA(GetParent(h), CDM_GETFILEPATH, sizeof text,
                                  reinterpret_cast<LPARAM>(text)));
        g_log.push_back("initdone");
        break;
      }
      case CDN_FOLDERCHANGE:
        g_log.push_back("folder " + Ask(h, CDM_GETFOLDERPATH));
        break;
      case CDN_TYPECHANGE:
        g_log.push_back("type " + std::to_string(note->lpOFN->nFilterIndex));
        break;
      case CDN_FILEOK: {
        const std::string path = Ask(h, CDM_GETFILEPATH);
        EXPECT_EQ(path, note->lpOFN->lpstrFile);
        g_log.push_back("ok " + path + " " + Ask(h, CDM_GETSPEC));
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".lnk") == 0) {
          SetWindowLongPtrA(h, DWLP_MSGRESULT, 1);
          return 1;
        }
        break;
      }
    }
  }
  return 0;
}

class FileDialogHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(mkdtemp(dir_), nullptr);
    dir = dir_;
    mkdir((dir + "/sub").c_str(), 0700);
    for (const char* name : {"/b.lnk", "/sub/a.cgm"})
      std::fclose(std::fopen((dir + name).c_str(), "w"));
    WinClearAnswers();
    g_log.clear();
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "CGM Files (*.cgm)\0*.cgm\0All Files (*.*)\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = dir_;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST;
    ofn.lCustData = 77;
    ofn.lpfnHook = Hook;
  }
  void TearDown() override {
    for (const char* name : {"/b.lnk", "/sub/a.cgm"}) std::remove((dir + name).c_str());
    rmdir((dir + "/sub").c_str());
    rmdir(dir_);
  }
  char dir_[32] = "/tmp/pw_hook_XXXXXX";
  std::string dir;
  char file[260] = "";
  OPENFILENAMEA ofn{};
};

TEST_F(FileDialogHookTest, HearsFoldersTypesAndFilesAndRefusesAFile) {
  const int handles = WinHandleCount();
  WinQueueFileDialogAnswer("b.lnk", 0);  // in the folder shown; refused by the hook
  WinQueueFileDialogAnswer("sub", 0);    // a folder: opened
  WinQueueFileDialogAnswer("a.cgm", 2);
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(file), dir + "/sub/a.cgm");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  const std::vector<std::string> expected = {
      "init 77",
      "initdone",
      "folder " + dir,
      "ok " + dir + "/b.lnk b.lnk",
      "folder " + dir + "/sub",
      "type 2",
      "ok " + dir + "/sub/a.cgm a.cgm",
      "destroy",
  };
  EXPECT_EQ(g_log, expected);
  EXPECT_EQ(WinHandleCount(), handles);  // the dialog's windows are gone

  // Cancelled after the start; a refused file with nothing after it cancels too.
  g_log.clear();
  WinQueueFileDialogAnswer("b.lnk", 0);
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  ASSERT_EQ(g_log.size(), 5u);
  EXPECT_EQ(g_log.back(), "destroy");
}

TEST_F(FileDialogHookTest, OnlyExplorerDialogsNotifyAndOnlyEnabledHooksRun) {
  ofn.Flags = OFN_ENABLEHOOK;
  WinQueueFileDialogAnswer((dir + "/b.lnk").c_str(), 0);
  ASSERT_TRUE(GetOpenFileNameA(&ofn));  // no notification, so nothing refuses it
  EXPECT_EQ(g_log, (std::vector<std::string>{"init 77", "destroy"}));

  g_log.clear();
  ofn.Flags = OFN_EXPLORER;
  WinQueueFileDialogAnswer((dir + "/b.lnk").c_str(), 0);
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_TRUE(g_log.empty());
}

// A question with a buffer too small gets the size needed and no text.
uintptr_t SmallBufferHook(HWND h, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_NOTIFY &&
      reinterpret_cast<const OFNOTIFYA*>(lparam)->hdr.code == CDN_FOLDERCHANGE) {
    char two[2] = {'x', 'y'};
    LRESULT need =
        SendMessageA(GetParent(h), CDM_GETFOLDERPATH, sizeof two, reinterpret_cast<LPARAM>(two));
    g_log.push_back(std::to_string(need) + std::string(two, 2));
  }
  return 0;
}

TEST_F(FileDialogHookTest, SmallBuffersGetTheSizeNeeded) {
  ofn.lpfnHook = SmallBufferHook;
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(g_log, (std::vector<std::string>{std::to_string(dir.size() + 1) + "xy"}));
}

}  // namespace
