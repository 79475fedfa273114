// Menus, message boxes, file and printing dialogs with scripted answers,
// the bitmap clipboard, scroll bars and cursors on the headless backend.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/user_ui.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_handles.h"
#include "platform/win32/win_window.h"

namespace {

std::vector<UINT> g_messages;

LRESULT Proc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  g_messages.push_back(message);
  return DefWindowProcA(h, message, wparam, lparam);
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = "ui";
      registered = RegisterClassA(&wc) != 0;
    }
    window_ =
        CreateWindowExA(0, "ui", "w", WS_VISIBLE, 0, 0, 50, 40, nullptr, nullptr, nullptr, nullptr);
    WinClearAnswers();
    g_messages.clear();
  }
  void TearDown() override { DestroyWindow(window_); }
  HWND window_ = nullptr;
};

std::vector<MSG> Taken() {
  std::vector<MSG> out;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message != WM_PAINT) out.push_back(m);
    DispatchMessageA(&m);
  }
  return out;
}

TEST_F(UiTest, MenuTreesWithIdsStatesAndPopUps) {
  int handles = WinHandleCount();
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(file, MF_STRING, 101, "&Open"));
  ASSERT_TRUE(AppendMenuA(file, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuA(file, MF_STRING | MF_GRAYED, 102, "&Print"));
  ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&File"));
  EXPECT_FALSE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "again"));  // owned
  EXPECT_FALSE(AppendMenuA(file, MF_POPUP, reinterpret_cast<uintptr_t>(bar), "loop"));
  ASSERT_TRUE(InsertMenuA(file, 102, MF_BYCOMMAND | MF_STRING, 103, "Save"));
  EXPECT_EQ(GetMenuItemCount(file), 4);
  EXPECT_EQ(GetMenuItemID(file, 2), 103u);
  EXPECT_EQ(GetSubMenu(bar, 0), file);
  char text[16];
  EXPECT_EQ(GetMenuStringA(bar, 101, text, sizeof text, MF_BYCOMMAND), 5);  // found in the sub-menu
  EXPECT_STREQ(text, "&Open");
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  EXPECT_EQ(CheckMenuItem(bar, 101, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(GetMenuState(bar, 101, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(bar, 999, MF_CHECKED), static_cast<DWORD>(-1));
  EXPECT_EQ(EnableMenuItem(bar, 102, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));

  // The menu bar: a chosen item arrives as WM_COMMAND, a greyed one does not.
  ASSERT_TRUE(SetMenu(window_, bar));
  EXPECT_EQ(GetMenu(window_), bar);
  EnableMenuItem(bar, 103, MF_GRAYED);
  EXPECT_FALSE(WinChooseMenuCommand(window_, 103));
  EXPECT_TRUE(WinChooseMenuCommand(window_, 102));
  auto taken = Taken();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].message, WM_COMMAND);
  EXPECT_EQ(LOWORD(taken[0].wParam), 102);

  // Pop-up menus: the scripted choice, a disabled item, dismissal.
  HMENU popup = CreatePopupMenu();
  AppendMenuA(popup, MF_STRING | MF_GRAYED, 31000, "Title");
  AppendMenuA(popup, MF_STRING, 31001, "one");
  AppendMenuA(popup, MF_STRING, 31002, "two");
  WinQueueMenuChoice(31002);
  WinQueueMenuChoice(31000);
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, 5, 5, 0, window_, nullptr),
            31002);
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 5, 5, 0, window_, nullptr), 0);
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 5, 5, 0, window_, nullptr), 0);  // dismissed
  WinQueueMenuChoice(31001);
  g_messages.clear();
  EXPECT_TRUE(TrackPopupMenu(popup, TPM_LEFTBUTTON, 5, 5, 0, window_, nullptr));
  EXPECT_EQ(g_messages, std::vector<UINT>{WM_INITMENUPOPUP});
  taken = Taken();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].wParam, 31001u);

  // Destroying frees the tree; the window's menu bar goes with it.
  EXPECT_TRUE(DestroyMenu(popup));
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_EQ(GetMenu(window_), nullptr);
  EXPECT_EQ(GetMenuItemCount(file), -1);
  EXPECT_EQ(WinHandleCount(), handles);
  HMENU sub = CreatePopupMenu();
  HMENU top = CreateMenu();
  AppendMenuA(top, MF_POPUP, reinterpret_cast<uintptr_t>(sub), "s");
  EXPECT_TRUE(RemoveMenu(top, 0, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(sub), 0);  // handed back, still alive
  DestroyMenu(top);
  DestroyMenu(sub);
  EXPECT_EQ(WinHandleCount(), handles);
}

TEST_F(UiTest, MessageBoxesTakeTheirAnswerOrTheDefaultButton) {
  struct Case {
    UINT type;
    int queued;  // 0: none
    int answer;
  } cases[] = {
      {MB_OK | MB_ICONWARNING, 0, IDOK},
      {MB_YESNO, IDNO, IDNO},
      {MB_YESNO | MB_DEFBUTTON2, 0, IDNO},
      {MB_YESNOCANCEL, IDCANCEL, IDCANCEL},
      {MB_YESNO, IDCANCEL, IDYES},  // not a button of the box: the default
      {MB_OKCANCEL | MB_DEFBUTTON3, 0, IDCANCEL},
  };
  for (const Case& c : cases) {
    if (c.queued != 0) WinQueueMessageBoxAnswer(c.queued);
    EXPECT_EQ(MessageBoxA(window_, "Save changes?", "Save Window Error", c.type), c.answer)
        << c.type;
  }
  WinShownDialog shown;
  ASSERT_TRUE(WinLastDialog(&shown));
  EXPECT_STREQ(shown.kind, "message");
  EXPECT_STREQ(shown.text, "Save changes?");
  EXPECT_STREQ(shown.caption, "Save Window Error");
}

TEST_F(UiTest, FileDialogsAnswerAPathAndAFilter) {
  char dir[] = "/tmp/pw_file_dialog_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string existing = std::string(dir) + "/a.cgm";
  std::fclose(std::fopen(existing.c_str(), "w"));

  const char filter[] = "CGM Files (*.cgm)\0*.cgm\0TIFF Files (*.tif)\0*.tif\0";
  char file[64] = "*.cgm";
  char title[16];
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = window_;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = sizeof title;
  ofn.lpstrTitle = "Open";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  // A missing file is refused by the dialog; the next answer is taken.
  WinQueueFileDialogAnswer((std::string(dir) + "/missing.cgm").c_str(), 1);
  WinQueueFileDialogAnswer(existing.c_str(), 2);
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(file), existing);
  EXPECT_STREQ(title, "a.cgm");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_EQ(std::string(file + ofn.nFileOffset), "a.cgm");
  EXPECT_EQ(std::string(file + ofn.nFileExtension), "cgm");
  WinShownDialog shown;
  ASSERT_TRUE(WinLastDialog(&shown));
  EXPECT_STREQ(shown.kind, "open");

  // Cancelled: FALSE without error; without answer the same.
  WinQueueFileDialogAnswer(nullptr, 0);
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_FALSE(GetOpenFileNameA(&ofn));

  // Save: the default extension is added; replacing asks first.
  ofn.Flags = OFN_OVERWRITEPROMPT;
  ofn.lpstrDefExt = "cgm";
  WinQueueFileDialogAnswer((std::string(dir) + "/a").c_str(), 0);  // exists: "No" by default
  WinQueueFileDialogAnswer((std::string(dir) + "/b").c_str(), 0);
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(std::string(file), std::string(dir) + "/b.cgm");
  EXPECT_EQ(ofn.nFilterIndex, 2u);  // kept

  // A path longer than the buffer fails with the size needed.
  char small[8];
  ofn.lpstrFile = small;
  ofn.nMaxFile = sizeof small;
  WinQueueFileDialogAnswer(existing.c_str(), 0);
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  ofn.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  std::remove(existing.c_str());
  rmdir(dir);
}

// Reads a whole file ("" when it cannot).
std::string ReadAll(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return out;
}

TEST_F(UiTest, APrinterQueueGetsThePdfThroughTheSpooler) {
  // A stand-in spooler that records its arguments and keeps a copy of the
  // file it was given (the last argument), then exits with a set status.
  char dir_pattern[] = "/tmp/pw_spool_XXXXXX";
  ASSERT_NE(mkdtemp(dir_pattern), nullptr);
  std::string dir = dir_pattern, spooler = dir + "/lp";
  auto write_spooler = [&](int status) {
    FILE* f = std::fopen(spooler.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f,
                 "#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s/args'\n"
                 "for a; do last=$a; done\ncp \"$last\" '%s/job.pdf'\nexit %d\n",
                 dir.c_str(), dir.c_str(), status);
    std::fclose(f);
    chmod(spooler.c_str(), 0755);
  };
  write_spooler(0);
  GdiSetPrintSpooler(spooler.c_str());

  auto print = [](const char* queue, const char* title) {
    HDC dc = CreateDCA("WINSPOOL", queue, nullptr, nullptr);
    if (dc == nullptr) return -2;
    DOCINFOA doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = title;
    int result = StartDocA(dc, &doc);
    if (result > 0) {
      StartPage(dc);
      EndPage(dc);
      result = EndDoc(dc);
    }
    DeleteDC(dc);
    return result;
  };
  // The queue name and the title travel as single arguments, shell
  // characters and all; the temporary file is gone afterwards.
  EXPECT_EQ(print("Office Laser", "Plan; rm -rf $HOME"), 1);
  std::string args = ReadAll(dir + "/args");
  size_t file_at = args.rfind('\n', args.size() - 2) + 1;
  EXPECT_EQ(args.substr(0, file_at), "-d\nOffice Laser\n-t\nPlan; rm -rf $HOME\n");
  std::string spooled = args.substr(file_at, args.size() - file_at - 1);
  EXPECT_NE(spooled.find("/pw-print-"), std::string::npos) << args;
  EXPECT_NE(access(spooled.c_str(), F_OK), 0);
  EXPECT_EQ(ReadAll(dir + "/job.pdf").substr(0, 4), "%PDF");

  // A failing spooler fails EndDoc; a DC without queue or file cannot start.
  write_spooler(1);
  EXPECT_EQ(print("Office", nullptr), -1);
  EXPECT_EQ(ReadAll(dir + "/args").substr(0, 10), "-d\nOffice\n");
  EXPECT_EQ(print(nullptr, nullptr), -1);
  GdiSetPrintSpooler("/missing/lp");
  EXPECT_EQ(print("Office", nullptr), -1);
  GdiSetPrintSpooler(nullptr);
  for (const char* name : {"/args", "/job.pdf", "/lp"}) std::remove((dir + name).c_str());
  rmdir(dir.c_str());
}

TEST_F(UiTest, PrintDialogReturnsAPrinterDCWritingPdf) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = window_;
  pd.Flags = PD_RETURNDC;
  WinSetDefaultPrinter(nullptr, nullptr);
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(CommDlgExtendedError(), PDERR_NODEFAULTPRN);

  std::string pdf = "/tmp/pw_print_dialog_" + std::to_string(getpid()) + ".pdf";
  WinSetDefaultPrinter("Office", pdf.c_str());
  char name[16];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetDefaultPrinterA(name, &size));
  EXPECT_STREQ(name, "Office");
  WinQueuePrintDialogAnswer(FALSE);
  EXPECT_FALSE(PrintDlgA(&pd));  // cancelled
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  WinQueuePrintDialogAnswer(TRUE);
  ASSERT_TRUE(PrintDlgA(&pd));
  ASSERT_NE(pd.hDC, nullptr);
  const auto* mode = static_cast<const DEVMODEA*>(GlobalLock(pd.hDevMode));
  ASSERT_NE(mode, nullptr);
  EXPECT_STREQ(mode->dmDeviceName, "Office");
  const auto* names = static_cast<const DEVNAMES*>(GlobalLock(pd.hDevNames));
  EXPECT_STREQ(reinterpret_cast<const char*>(names) + names->wDeviceOffset, "Office");
  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  EXPECT_GT(StartDocA(pd.hDC, &doc), 0);
  StartPage(pd.hDC);
  EndPage(pd.hDC);
  EndDoc(pd.hDC);
  DeleteDC(pd.hDC);
  FILE* f = std::fopen(pdf.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char head[5] = {};
  EXPECT_EQ(std::fread(head, 1, 4, f), 4u);
  std::fclose(f);
  EXPECT_STREQ(head, "%PDF");
  std::remove(pdf.c_str());

  // Page set-up in landscape: paper size in hundredths of a millimetre.
  auto* writable = static_cast<DEVMODEA*>(GlobalLock(pd.hDevMode));
  writable->dmOrientation = DMORIENT_LANDSCAPE;
  PAGESETUPDLGA ps{};
  ps.lStructSize = sizeof ps;
  ps.hDevMode = pd.hDevMode;
  ps.Flags = PSD_RETURNDEFAULT;
  ASSERT_TRUE(PageSetupDlgA(&ps));
  EXPECT_EQ(ps.ptPaperSize.x, 29700);
  EXPECT_EQ(ps.ptPaperSize.y, 21000);
  EXPECT_EQ(GlobalFree(ps.hDevNames), nullptr);
  EXPECT_EQ(GlobalFree(pd.hDevNames), nullptr);
  EXPECT_EQ(GlobalFree(pd.hDevMode), nullptr);
  WinSetDefaultPrinter(nullptr, nullptr);
}

TEST_F(UiTest, TheClipboardOwnsTheBitmapItIsGiven) {
  int handles = WinHandleCount();
  HBITMAP bitmap = CreateBitmap(7, 3, 1, 32, nullptr);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(SetClipboardData(CF_BITMAP, bitmap), nullptr);  // not open
  ASSERT_TRUE(OpenClipboard(window_));
  EXPECT_FALSE(OpenClipboard(window_));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_BITMAP, bitmap), bitmap);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(OpenClipboard(nullptr));
  auto got = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  BITMAP info{};
  ASSERT_EQ(GetObjectA(reinterpret_cast<HGDIOBJ>(got), sizeof info, &info),
            static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 7);
  EXPECT_EQ(info.bmHeight, 3);
  EXPECT_TRUE(EmptyClipboard());  // deletes the bitmap
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(WinHandleCount(), handles);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
}

TEST_F(UiTest, ScrollBarsKeepThePositionInTheRange) {
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 20, 50, 0};
  EXPECT_EQ(SetScrollInfo(window_, SB_VERT, &si, TRUE), 50);
  EXPECT_EQ(SetScrollPos(window_, SB_VERT, 95, TRUE), 50);
  EXPECT_EQ(GetScrollPos(window_, SB_VERT), 81);  // max - page + 1
  EXPECT_EQ(SetScrollPos(window_, SB_VERT, -4, TRUE), 81);
  EXPECT_EQ(GetScrollPos(window_, SB_VERT), 0);
  SCROLLINFO out{sizeof out, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(window_, SB_VERT, &out));
  EXPECT_EQ(out.nMax, 100);
  EXPECT_EQ(out.nPage, 20u);
  int lo, hi;
  ASSERT_TRUE(SetScrollRange(window_, SB_HORZ, 10, 20, FALSE));
  ASSERT_TRUE(GetScrollRange(window_, SB_HORZ, &lo, &hi));
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 20);
  EXPECT_EQ(GetScrollPos(window_, SB_HORZ), 10);
  EXPECT_TRUE(ShowScrollBar(window_, SB_BOTH, FALSE));
  EXPECT_TRUE(EnableScrollBar(window_, SB_BOTH, ESB_DISABLE_BOTH));
  EXPECT_FALSE(EnableScrollBar(window_, 7, ESB_DISABLE_BOTH));
  EXPECT_EQ(GetScrollPos(reinterpret_cast<HWND>(uintptr_t{99}), SB_VERT), 0);
}

// A 2 x 2 cursor file of 1 bit per pixel: top row black, bottom row white,
// the bottom-right pixel transparent; hot spot (1, 0).
std::vector<unsigned char> TinyCur() {
  std::vector<unsigned char> b = {0, 0, 2, 0, 1, 0,  // header
                                  2, 2, 2, 0, 1, 0, 0, 0, 40 + 8 + 8 + 8, 0, 0, 0, 22, 0, 0, 0};
  unsigned char dib[40] = {40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0};
  b.insert(b.end(), dib, dib + 40);
  unsigned char palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  b.insert(b.end(), palette, palette + 8);
  unsigned char colour[8] = {0xC0, 0, 0, 0, 0x00, 0, 0, 0};  // bottom row first: white, then black
  b.insert(b.end(), colour, colour + 8);
  unsigned char mask[8] = {0x40, 0, 0, 0, 0x00, 0, 0, 0};
  b.insert(b.end(), mask, mask + 8);
  return b;
}

TEST_F(UiTest, CursorsFromTheSystemFilesAndResources) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);  // shared
  EXPECT_TRUE(DestroyCursor(arrow));
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);  // shared cursors stay
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);

  std::vector<unsigned char> cur = TinyCur();
  std::string path = "/tmp/pw_cursor_" + std::to_string(getpid()) + ".cur";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(cur.data(), 1, cur.size(), f);
  std::fclose(f);
  HCURSOR loaded = LoadCursorFromFileA(path.c_str());
  ASSERT_NE(loaded, nullptr);
  WinCursorImage image{};
  ASSERT_TRUE(WinGetCursorImage(loaded, &image));
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.hot_x, 1);
  EXPECT_EQ(image.pixels[0], 0xFF000000u);
  EXPECT_EQ(image.pixels[2], 0xFFFFFFFFu);
  EXPECT_EQ(image.pixels[3] >> 24, 0u);
  EXPECT_EQ(SetCursor(loaded), nullptr);
  EXPECT_EQ(GetCursor(), loaded);
  EXPECT_TRUE(DestroyCursor(loaded));
  EXPECT_EQ(GetCursor(), nullptr);

  // Truncated or malformed files and resources are refused.
  for (size_t cut : {size_t{5}, size_t{30}, cur.size() - 1}) {
    f = std::fopen(path.c_str(), "wb");
    std::fwrite(cur.data(), 1, cut, f);
    std::fclose(f);
    EXPECT_EQ(LoadCursorFromFileA(path.c_str()), nullptr) << cut;
  }
  std::remove(path.c_str());
  EXPECT_EQ(LoadCursorFromFileA("/nonexistent/x.cur"), nullptr);
  auto instance = reinterpret_cast<HINSTANCE>(uintptr_t{0x400000});
  EXPECT_FALSE(WinAddCursorResource(instance, 816, cur.data(), 10));
  ASSERT_TRUE(WinAddCursorResource(instance, 816, cur.data(), cur.size()));
  HCURSOR hot = LoadCursorA(instance, MAKEINTRESOURCEA(816));
  ASSERT_NE(hot, nullptr);
  EXPECT_EQ(LoadCursorA(instance, MAKEINTRESOURCEA(825)), nullptr);

  // The class cursor is set on WM_SETCURSOR.
  SetClassLongPtrA(window_, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(hot));
  EXPECT_EQ(DefWindowProcA(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), 0), 1);
  EXPECT_EQ(GetCursor(), hot);
  SetClassLongPtrA(window_, GCLP_HCURSOR, 0);
  DestroyCursor(hot);
}

}  // namespace

namespace {

const WinDialogControl kMagnifierControls[] = {
    {"BUTTON", 1018, "&Close", 0, 5, 100, 60, 20},
    {"STATIC", 1010, "", 0, 5, 5, 90, 90},
    {"COMBOBOX", 1015, "", 0, 70, 100, 40, 80},
    {"STATIC", 1016, "Scale:", 0, 70, 80, 40, 16},
};
const WinDialogTemplate kMagnifier = {"Magnifier", WS_VISIBLE,         400, 300, 120,
                                      130,         kMagnifierControls, 4};
const WinDialogControl kAboutControls[] = {
    {"STATIC", 1102, "", 0, 5, 5, 200, 60},
    {"BUTTON", 1100, "Go to site", 0, 5, 70, 80, 20},
    {"BUTTON", 1101, "Cancel", 0, 90, 70, 80, 20},
};
const WinDialogTemplate kAbout = {"About", 0, 100, 100, 220, 100, kAboutControls, 3};

std::vector<std::string> g_dialog_log;

INT_PTR MagnifierProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    for (const char* scale : {"2", "3", "12.5"}) {
      SendDlgItemMessageA(dialog, 1015, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(scale));
    }
    SendDlgItemMessageA(dialog, 1015, CB_SETCURSEL, static_cast<WPARAM>(lparam), 0);
    return 1;
  }
  if (message == WM_COMMAND) {
    g_dialog_log.push_back("command " + std::to_string(LOWORD(wparam)) + " " +
                           std::to_string(HIWORD(wparam)));
    if (LOWORD(wparam) == 1018) EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}

INT_PTR AboutProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetDlgItemTextA(dialog, 1102, reinterpret_cast<const char*>(lparam));
    return 1;
  }
  if (message == WM_COMMAND) {
    char text[64];
    GetDlgItemTextA(dialog, 1102, text, sizeof text);
    g_dialog_log.push_back(text);
    int id = LOWORD(wparam);
    if (id == 1100 || id == 1101 || id == IDCANCEL) EndDialog(dialog, id);
    return 1;
  }
  return 0;
}

INT_PTR IgnoringProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_COMMAND ? 1 : 0;
}

}  // namespace

// The ink of a control's back buffer at a client point.
bool Inked(HWND control, int x, int y) {
  GdiPixels p{};
  if (!WinGetWindowPixels(control, &p) || x >= p.width || y >= p.height) return false;
  return p.pixels[static_cast<size_t>(y) * p.stride + x] == 0x000000u;
}

TEST_F(UiTest, DialogControlsDrawTheirTexts) {
  auto instance = reinterpret_cast<HINSTANCE>(uintptr_t{0x510000});
  ASSERT_TRUE(WinAddDialogTemplate(instance, 115, &kMagnifier));
  HWND magnifier = CreateDialogParamA(instance, MAKEINTRESOURCEA(115), window_, MagnifierProc, 2);
  ASSERT_NE(magnifier, nullptr);
  Taken();
  // Glyph columns: 'C' is 0x3E, 'S' 0x46, '1' 0x00 0x42 (bit 0 the top row).
  // "&Close" shows "Close" centred in the 60x20 button: left at 15, top at 6.
  HWND close = GetDlgItem(magnifier, 1018);
  EXPECT_FALSE(Inked(close, 15, 6));
  EXPECT_TRUE(Inked(close, 15, 7));
  EXPECT_TRUE(Inked(close, 15, 11));
  EXPECT_FALSE(Inked(close, 15, 12));
  HWND label = GetDlgItem(magnifier, 1016);  // "Scale:" from the top left
  EXPECT_FALSE(Inked(label, 0, 1));
  EXPECT_TRUE(Inked(label, 0, 2));
  EXPECT_TRUE(Inked(label, 0, 7));
  // The combo box shows its chosen item, "12.5", and follows the choice.
  HWND scales = GetDlgItem(magnifier, 1015);
  EXPECT_FALSE(Inked(scales, 3, 4));
  EXPECT_TRUE(Inked(scales, 4, 4));
  SendMessageA(scales, CB_SETCURSEL, 0, 0);  // "2": 0x42 in its first column
  Taken();
  EXPECT_TRUE(Inked(scales, 3, 4));
  // A new text replaces the old one on the next paint.
  SetDlgItemTextA(magnifier, 1016, "");
  Taken();
  EXPECT_FALSE(Inked(label, 0, 2));
  DestroyWindow(magnifier);
}

TEST_F(UiTest, TheUserTipShowsLinesAboveAPointUntilErased) {
  // Two lines, the wider 3 glyphs: 3 * 6 - 1 + 5 wide, 2 * 9 + 5 high, its
  // bottom one pixel above the point.
  HWND tip = WinShowUserTip(window_, "Ab\r\nxyz", 100, 200, 0);
  ASSERT_NE(tip, nullptr);
  Taken();
  RECT r;
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 200 - 1 - 23);
  EXPECT_EQ(r.right - r.left, 22);
  EXPECT_EQ(r.bottom - r.top, 23);
  GdiPixels p{};
  ASSERT_TRUE(WinGetWindowPixels(tip, &p));
  auto at = [&](int x, int y) { return p.pixels[static_cast<size_t>(y) * p.stride + x]; };
  EXPECT_EQ(at(0, 0), 0x000000u);  // border
  EXPECT_EQ(at(1, 1), 0xFFFFDFu);  // fill
  EXPECT_EQ(at(2, 2), 0xFFFFDFu);  // 'A' is 0x7E: its top row is blank
  EXPECT_EQ(at(2, 3), 0x000000u);
  EXPECT_EQ(at(2, 13), 0x000000u);  // 'x' (0x44) on the second line, 9 lower

  // Mouse moves keep it: its owner erases it.
  POINT cursor;
  GetCursorPos(&cursor);
  POINT client = cursor;
  ScreenToClient(window_, &client);
  for (int dx : {0, 1, 4, 40}) WinInjectMouse(window_, WM_MOUSEMOVE, client.x + dx, client.y, 0);
  Taken();
  EXPECT_EQ(WinUserTip(), tip);
  EXPECT_TRUE(WinEraseUserTip());
  EXPECT_FALSE(IsWindow(tip));

  // 35 lines show 30; at the screen's top right corner it stays on screen.
  std::string many;
  for (int i = 0; i < 35; ++i) many += "line\n";
  int screen = GetSystemMetrics(SM_CXSCREEN);
  tip = WinShowUserTip(nullptr, many.c_str(), screen - 3, 10, 0);
  ASSERT_NE(tip, nullptr);
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.bottom - r.top, 30 * 9 + 5);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, screen);
  // A new tip replaces it; the timeout ends the new one.
  HWND second = WinShowUserTip(window_, "t", 50, 50, 30);
  EXPECT_FALSE(IsWindow(tip));
  MSG m;
  DWORD start = GetTickCount();
  while (IsWindow(second) && GetTickCount() - start < 2000 && GetMessageA(&m, nullptr, 0, 0)) {
    DispatchMessageA(&m);
  }
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(WinShowUserTip(window_, nullptr, 0, 0, 0), nullptr);
  EXPECT_TRUE(WinEraseUserTip());
}

TEST_F(UiTest, ModelessAndModalDialogsFromTemplates) {
  auto instance = reinterpret_cast<HINSTANCE>(uintptr_t{0x500000});
  ASSERT_TRUE(WinAddDialogTemplate(instance, 115, &kMagnifier));
  ASSERT_TRUE(WinAddDialogTemplate(instance, 4012, &kAbout));
  ReleaseDC(window_, GetDC(window_));  // the stock objects are made with the first DC
  int handles = WinHandleCount();
  g_dialog_log.clear();

  // The modeless magnifier: shown at once, its scale list filled, Close
  // destroys it with its controls.
  HWND magnifier = CreateDialogParamA(instance, MAKEINTRESOURCEA(115), window_, MagnifierProc, 2);
  ASSERT_NE(magnifier, nullptr);
  EXPECT_TRUE(IsWindowVisible(magnifier));
  EXPECT_EQ(SendDlgItemMessageA(magnifier, 1015, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendDlgItemMessageA(magnifier, 1015, CB_GETCURSEL, 0, 0), 2);
  char scale[8];
  EXPECT_EQ(SendDlgItemMessageA(magnifier, 1015, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(scale)),
            4);
  EXPECT_STREQ(scale, "12.5");
  char label[8];
  GetDlgItemTextA(magnifier, 1016, label, sizeof label);
  EXPECT_STREQ(label, "Scale:");
  WinInjectMouse(GetDlgItem(magnifier, 1018), WM_LBUTTONUP, 3, 3, 0);
  Taken();
  EXPECT_EQ(g_dialog_log, std::vector<std::string>{"command 1018 0"});
  EXPECT_FALSE(IsWindow(magnifier));
  EXPECT_EQ(WinHandleCount(), handles);
  EXPECT_EQ(CreateDialogParamA(instance, MAKEINTRESOURCEA(116), window_, MagnifierProc, 0),
            nullptr);

  // The modal about box: the owner is disabled meanwhile; the queued button
  // ends it with its id; without an answer it is cancelled.
  g_dialog_log.clear();
  WinQueueDialogCommand(1100);
  static const char kText[] = "Version 1";
  EXPECT_EQ(DialogBoxParamA(instance, MAKEINTRESOURCEA(4012), window_, AboutProc,
                            reinterpret_cast<LPARAM>(kText)),
            1100);
  EXPECT_EQ(g_dialog_log, std::vector<std::string>{"Version 1"});
  EXPECT_TRUE(IsWindowEnabled(window_));
  EXPECT_EQ(DialogBoxParamA(instance, MAKEINTRESOURCEA(4012), window_, AboutProc,
                            reinterpret_cast<LPARAM>(kText)),
            IDCANCEL);
  WinShownDialog shown;
  ASSERT_TRUE(WinLastDialog(&shown));
  EXPECT_STREQ(shown.kind, "dialog");
  EXPECT_STREQ(shown.caption, "About");
  EXPECT_EQ(WinHandleCount(), handles);
  EXPECT_EQ(DialogBoxParamA(instance, MAKEINTRESOURCEA(1), window_, AboutProc, 0), -1);
  // A procedure that ignores the answer does not leave the loop waiting.
  WinQueueDialogCommand(1015);
  EXPECT_EQ(DialogBoxParamA(instance, MAKEINTRESOURCEA(115), window_, IgnoringProc, 0), IDCANCEL);
  EXPECT_EQ(WinHandleCount(), handles);
}

namespace {

INT_PTR LoggingProc(HWND, UINT message, WPARAM wparam, LPARAM) {
  if (message != WM_COMMAND) return 0;
  g_dialog_log.push_back("command " + std::to_string(LOWORD(wparam)));
  return 1;
}

}  // namespace

// Keys in a dialog: Return presses the default push button (IDOK when
// there is none), space the button that has the focus, Escape cancels.
TEST_F(UiTest, ReturnPressesTheDefaultButton) {
  auto instance = reinterpret_cast<HINSTANCE>(uintptr_t{0x520000});
  const WinDialogControl with[] = {
      {"BUTTON", 20, "Other", 0, 5, 5, 40, 20},
      {"BUTTON", 21, "Default", BS_DEFPUSHBUTTON, 50, 5, 40, 20},
  };
  const WinDialogControl without[] = {{"BUTTON", 20, "Other", 0, 5, 5, 40, 20}};
  const WinDialogTemplate withDefault = {"Keys", 0, 0, 0, 100, 40, with, 2};
  const WinDialogTemplate withoutDefault = {"Keys", 0, 0, 0, 100, 40, without, 1};
  ASSERT_TRUE(WinAddDialogTemplate(instance, 1, &withDefault));
  ASSERT_TRUE(WinAddDialogTemplate(instance, 2, &withoutDefault));
  auto press = [&](int id, UINT vk, int focus) {
    HWND dialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(id), window_, LoggingProc, 0);
    EXPECT_NE(dialog, nullptr);
    SetFocus(focus != 0 ? GetDlgItem(dialog, focus) : dialog);
    g_dialog_log.clear();
    MSG m{};
    m.hwnd = dialog;
    m.message = WM_KEYDOWN;
    m.wParam = vk;
    EXPECT_TRUE(IsDialogMessageA(dialog, &m));
    DestroyWindow(dialog);
    return g_dialog_log;
  };
  using Log = std::vector<std::string>;
  EXPECT_EQ(press(1, VK_RETURN, 0), Log{"command 21"});
  EXPECT_EQ(press(1, VK_RETURN, 20), Log{"command 21"});
  EXPECT_EQ(press(1, VK_SPACE, 20), Log{"command 20"});
  EXPECT_EQ(press(1, VK_SPACE, 0), Log{"command 21"});
  EXPECT_EQ(press(1, VK_ESCAPE, 0), Log{"command 2"});
  EXPECT_EQ(press(2, VK_RETURN, 0), Log{"command 1"});
}

namespace {

const WinDialogControl kListControls[] = {
    {"LISTBOX", 1, "", 0, 5, 5, 90, 60},
    {"COMBOBOX", 2, "", 0, 5, 70, 90, 20},
};
const WinDialogTemplate kLists = {"Lists", 0, 0, 0, 100, 100, kListControls, 2};

INT_PTR Passive(HWND, UINT, WPARAM, LPARAM) {
  return 0;
}

}  // namespace

TEST_F(UiTest, MessagesCarryingPointersAreSentNeverPosted) {
  auto instance = reinterpret_cast<HINSTANCE>(uintptr_t{0x510000});
  ASSERT_TRUE(WinAddDialogTemplate(instance, 7, &kLists));
  HWND dialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(7), window_, Passive, 0);
  ASSERT_NE(dialog, nullptr);
  HWND list = GetDlgItem(dialog, 1), combo = GetDlgItem(dialog, 2);
  const char kItem[] = "an item longer than the buffer";
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kItem));
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kItem));
  Taken();
  // A posted text request would be answered into a buffer of any size
  // long after the call: a small one on the heap shows the overflow.
  std::vector<char> small(2);
  const LPARAM buffer = reinterpret_cast<LPARAM>(small.data());
  struct Case {
    HWND to;
    UINT message;
  };
  const Case cases[] = {{list, LB_GETTEXT},    {combo, CB_GETLBTEXT},   {list, LB_ADDSTRING},
                        {combo, CB_ADDSTRING}, {window_, WM_SETTEXT},   {window_, WM_CREATE},
                        {dialog, WM_NOTIFY},   {dialog, WM_INITDIALOG}, {nullptr, WM_SETTEXT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(c.to, c.message, 0, buffer));
    EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
  }
  EXPECT_TRUE(Taken().empty());
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 1);  // nothing added behind the caller's back
  // Messages without pointers still go through the queue, and a private
  // message of the same number as a file dialog question is only a number.
  EXPECT_TRUE(PostMessageA(list, LB_SETCURSEL, 0, 0));
  EXPECT_TRUE(PostMessageA(window_, CDM_GETSPEC, 0, buffer));
  EXPECT_EQ(Taken().size(), 2u);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
  DestroyWindow(dialog);
}
