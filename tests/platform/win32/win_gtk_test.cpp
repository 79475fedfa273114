// The GTK backend on a virtual X server started by the test: a window shows
// its back buffer on the display, a menu command and a key press reach the
// window procedure through the message loop, and the native file chooser
// reports to a file dialog's hook procedure; a wait over a message range
// sleeps in the GLib main loop through a due timer the range leaves out.
#include "platform/win32/win_gtk.h"

#include <fcntl.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/user_ui.h"
#include "platform/win32/win_window.h"
#include "tests/platform/win32/ranged_wait.h"
#include "tests/support/gtk_display.h"

extern char** environ;

// The toolkit and its libraries keep allocations until the process ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return pwtest::kGtkLeakSuppressions;
}

namespace {

using pwtest::DrawingArea;
using pwtest::RunUntil;
using pwtest::ScreenPixel;
using pwtest::VirtualDisplay;

std::vector<std::pair<UINT, WPARAM>> g_seen;

LRESULT Proc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND || message == WM_KEYDOWN || message == WM_CHAR ||
      message == WM_LBUTTONDOWN) {
    g_seen.push_back({message, wparam});
  }
  return DefWindowProcA(h, message, wparam, lparam);
}

gboolean AnswerNo(gpointer) {
  GList* tops = gtk_window_list_toplevels();
  bool answered = false;
  for (GList* l = tops; l != nullptr && !answered; l = l->next) {
    if (GTK_IS_MESSAGE_DIALOG(l->data)) {
      gtk_dialog_response(GTK_DIALOG(l->data), IDNO);
      answered = true;
    }
  }
  g_list_free(tops);
  return answered ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// The hook procedure of a native file dialog logs folders and files chosen
// and refuses "x.lnk".
std::vector<std::string> g_hook_log;

uintptr_t LoggingHook(HWND h, UINT message, WPARAM, LPARAM lparam) {
  if (message != WM_NOTIFY) return 0;
  const auto* note = reinterpret_cast<const OFNOTIFYA*>(lparam);
  char text[512] = "";
  if (note->hdr.code == CDN_FOLDERCHANGE) {
    SendMessageA(GetParent(h), CDM_GETFOLDERPATH, sizeof text, reinterpret_cast<LPARAM>(text));
    g_hook_log.push_back(std::string("folder ") + text);
  } else if (note->hdr.code == CDN_FILEOK) {
    SendMessageA(GetParent(h), CDM_GETSPEC, sizeof text, reinterpret_cast<LPARAM>(text));
    g_hook_log.push_back(std::string("ok ") + text);
    if (std::string(text) == "x.lnk") {
      SetWindowLongPtrA(h, DWLP_MSGRESULT, 1);
      return 1;
    }
  }
  return 0;
}

bool Logged(const std::string& line) {
  for (const std::string& l : g_hook_log) {
    if (l == line) return true;
  }
  return false;
}

// A "user" of the file chooser: opens a folder, chooses "x.lnk" (refused),
// then "good.cgm"; cancels a chooser that hangs for five minutes.
struct ChooserUser {
  std::string folder;
  int step = 0, ticks = 0;
  int answeredAt = -1000;  // the tick of the last answer given
  bool caseless = false;   // the filter shown takes "ICN-A.CGM"
  bool gone = false;       // the timer has removed itself
};

gboolean UseChooser(gpointer data) {
  auto* user = static_cast<ChooserUser*>(data);
  GtkWidget* dialog = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l != nullptr; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      dialog = GTK_WIDGET(l->data);
  }
  g_list_free(tops);
  if (dialog == nullptr) return G_SOURCE_CONTINUE;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (++user->ticks > 6000) {  // five minutes: only a hung chooser takes that long
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    user->gone = true;
    return G_SOURCE_REMOVE;
  }
  // Answers with a file once the chooser shows it selected. The chooser may
  // pass over an answer given while it still loads the folder (on a busy
  // machine): an answer that led nowhere is given again half a second on.
  auto choose = [&](const char* name) {
    const std::string path = user->folder + "/" + name;
    gchar* now = gtk_file_chooser_get_filename(chooser);
    const bool selected = now != nullptr && path == now;
    g_free(now);
    if (!selected) {
      gtk_file_chooser_set_filename(chooser, path.c_str());
    } else if (user->ticks - user->answeredAt >= 10) {
      user->answeredAt = user->ticks;
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    }
  };
  if (user->step == 0) {
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    GtkFileFilterInfo upper{};
    upper.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME);
    upper.display_name = "ICN-A.CGM";
    user->caseless = filter != nullptr && gtk_file_filter_filter(filter, &upper);
    gtk_file_chooser_set_current_folder(chooser, user->folder.c_str());
    user->step = 1;
  } else if (user->step == 1 && Logged("folder " + user->folder)) {
    user->step = 2;
  }
  if (user->step == 2) {
    if (Logged("ok x.lnk")) {
      user->step = 3;
      user->answeredAt = -1000;
    } else {
      choose("x.lnk");
    }
  }
  // Until the chooser takes "good.cgm" and closes; the test removes the timer.
  if (user->step == 3) choose("good.cgm");
  return G_SOURCE_CONTINUE;
}

TEST(WinGtk, AWindowShowsItsBackBufferAndTakesMenuCommandsAndKeys) {
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb could not be started";
  setenv("DISPLAY", display.name().c_str(), 1);
  ASSERT_TRUE(WinUseGtkBackend());

  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "gtk test";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "gtk test", "Plotwing", WS_OVERLAPPEDWINDOW, 20, 20, 64, 48, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 101, "&Open");
  AppendMenuA(file, MF_STRING | MF_GRAYED, 102, "&Print");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&File");
  SetMenu(w, bar);
  ShowWindow(w, SW_SHOW);
  HDC dc = GetDC(w);
  RECT red{0, 0, 32, 24};
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &red, brush);
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  ReleaseDC(w, dc);

  GtkWidget* area = DrawingArea(w);
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(RunUntil([&] { return ScreenPixel(area, 5, 5) == 0xFF0000u; }));
  EXPECT_EQ(ScreenPixel(area, 5, 5), 0xFF0000u);
  EXPECT_EQ(ScreenPixel(area, 50, 40), 0xFFFFFFu);

  // A menu command: the native item posts WM_COMMAND; a greyed one is inert.
  EXPECT_FALSE(WinGtkActivateMenuItem(w, 102));
  ASSERT_TRUE(WinGtkActivateMenuItem(w, 101));
  EXPECT_TRUE(RunUntil([] { return !g_seen.empty(); }));
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].first, WM_COMMAND);
  EXPECT_EQ(g_seen[0].second, 101u);

  // A key press on the window: WM_KEYDOWN, then the character.
  g_seen.clear();
  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(gtk_widget_get_toplevel(area))));
  key->key.keyval = GDK_KEY_a;
  key->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(
      key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(key);
  gdk_event_free(key);
  EXPECT_TRUE(RunUntil([] { return g_seen.size() >= 2; }));
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].first, WM_KEYDOWN);
  EXPECT_EQ(g_seen[0].second, static_cast<WPARAM>('A'));
  EXPECT_EQ(g_seen[1].first, WM_CHAR);
  EXPECT_EQ(g_seen[1].second, static_cast<WPARAM>('a'));

  // A click on the drawing area arrives in client coordinates.
  g_seen.clear();
  GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
  click->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
  click->button.button = 1;
  click->button.x = 7;
  click->button.y = 9;
  gdk_event_set_device(
      click, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(click);
  gdk_event_free(click);
  EXPECT_TRUE(RunUntil([] { return !g_seen.empty(); }));
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen[0].first, WM_LBUTTONDOWN);

  // A native message box, answered by a "user" a moment later.
  g_timeout_add(100, AnswerNo, nullptr);
  EXPECT_EQ(MessageBoxA(w, "Exit now?", "Exit", MB_YESNO | MB_ICONQUESTION), IDNO);

  // The clipboard's bitmap reaches the system clipboard as an image.
  HBITMAP bitmap = CreateBitmap(3, 2, 1, 32, nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, reinterpret_cast<HGDIOBJ>(bitmap));
  RECT all{0, 0, 3, 2};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(memory, &all, blue);
  DeleteObject(reinterpret_cast<HGDIOBJ>(blue));
  SelectObject(memory, old);
  DeleteDC(memory);
  ASSERT_TRUE(OpenClipboard(w));
  EmptyClipboard();
  SetClipboardData(CF_BITMAP, bitmap);
  CloseClipboard();
  GdkPixbuf* image = gtk_clipboard_wait_for_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(image), 3);
  EXPECT_EQ(gdk_pixbuf_get_height(image), 2);
  const guchar* px = gdk_pixbuf_get_pixels(image);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[2], 255);
  g_object_unref(image);
  OpenClipboard(w);
  EmptyClipboard();
  CloseClipboard();

  // A template dialog shows its controls' texts: the button's "Close"
  // starts with the first column of 'C' (rows 1 to 5 inked) at (15, 6) in
  // the 60x20 button at (5, 10).
  static const WinDialogControl kControls[] = {{"BUTTON", 1, "&Close", 0, 5, 10, 60, 20}};
  static const WinDialogTemplate kTemplate = {"Tools", WS_VISIBLE, 40, 40, 80, 40, kControls, 1};
  auto instance = reinterpret_cast<HINSTANCE>(uintptr_t{0x520000});
  ASSERT_TRUE(WinAddDialogTemplate(instance, 7, &kTemplate));
  HWND dialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(7), w, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  GtkWidget* dialog_area = DrawingArea(dialog);
  ASSERT_NE(dialog_area, nullptr);
  EXPECT_TRUE(RunUntil([&] { return ScreenPixel(dialog_area, 20, 18) == 0x000000u; }));
  EXPECT_EQ(ScreenPixel(dialog_area, 20, 16), 0xE0E0E0u);
  EXPECT_EQ(ScreenPixel(dialog_area, 20, 18), 0x000000u);
  DestroyWindow(dialog);

  // A native open dialog tells the hook the folders it shows and the files
  // chosen; a refused file keeps it open.
  char dir[] = "/tmp/pw_gtk_hook_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  ChooserUser user{std::string(dir) + "/sub"};
  mkdir(user.folder.c_str(), 0700);
  for (const char* name : {"/x.lnk", "/good.cgm"}) {
    std::fclose(std::fopen((user.folder + name).c_str(), "w"));
  }
  char chosen[260] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = w;
  ofn.lpstrFilter = "CGM Files (*.cgm)\0*.cgm\0";
  ofn.lpstrFile = chosen;
  ofn.nMaxFile = sizeof chosen;
  ofn.lpstrInitialDir = dir;
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK;
  ofn.lpfnHook = LoggingHook;
  const guint chooserTimer = g_timeout_add(50, UseChooser, &user);
  EXPECT_TRUE(GetOpenFileNameA(&ofn));
  if (!user.gone) g_source_remove(chooserTimer);
  EXPECT_EQ(std::string(chosen), user.folder + "/good.cgm");
  EXPECT_TRUE(Logged(std::string("folder ") + dir));
  EXPECT_TRUE(Logged("ok good.cgm"));
  EXPECT_TRUE(user.caseless);
  for (const char* name : {"/x.lnk", "/good.cgm"}) std::remove((user.folder + name).c_str());
  rmdir(user.folder.c_str());
  rmdir(dir);

  DestroyWindow(w);
  DestroyMenu(bar);
  WinSetBackend(nullptr);
}

}  // namespace

// Its own suite, so its own process with its own display.
TEST(WinGtkWait, AWaitOverARangeSleepsThroughADueTimerOutsideIt) {
  if (gdk_display_get_default() != nullptr) GTEST_SKIP() << "the toolkit runs on another display";
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb could not be started";
  setenv("DISPLAY", display.name().c_str(), 1);
  ASSERT_TRUE(WinUseGtkBackend());
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "gtk wait";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "gtk wait", "Plotwing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 64,
                           48, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  DWORD shown = GetTickCount();
  RunUntil([&] { return GetTickCount() - shown > 300; });  // the window comes up
  for (bool peek : {false, true}) {
    SCOPED_TRACE(peek ? "PeekMessage and WaitMessage" : "GetMessage");
    pwtest::RangedWait r = pwtest::WaitPastADueTimer(w, peek, 1000);
    EXPECT_EQ(r.message, WM_USER + 7);
    EXPECT_GE(r.waited_ms, 900u);
    EXPECT_LT(r.cpu_seconds, 0.2);  // a spin would use the whole second
  }
  DestroyWindow(w);
  WinSetBackend(nullptr);
}
