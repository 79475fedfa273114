// The hook table as the user-interface layer fills it, window lookup
// through "ob_handle", the private messages to a frame window, drawing into
// a hosted window, closing and exit, all on the headless backend.
#include "winui/wui_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/ap_close.h"
#include "app/ap_netstore.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "app/api_toolkit.h"
#include "foundation/ut_file.h"
#include "foundation/wsys.h"
#include "geom/hitrgn.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/win32/win_sockets.h"
#include "platform/win32/win_window.h"
#include "tests/winui/gui_fixture.h"
#include "winui/wui_console.h"
#include "winui/wui_hooks.h"
#include "winui/wui_messages.h"

namespace {

using guitest::CreateHosted;
using guitest::HostWindows;

// Indices, counted from 0, of the slots that must stay null. With the 128 filled ones these 38
// make up the whole table of 166, so a slot that is newly served has to leave this set and raise
// the filled count in the test below.
const std::set<int> kEmptySlots = {4,   5,   6,   11,  13,  18,  19,  20,  28,  30,  31,  35,  36,
                                   39,  40,  48,  53,  54,  76,  84,  85,  90,  115, 116, 123,
                                   126, 127, 130, 143, 144, 145, 151, 153, 154, 160, 162, 163, 164};

// The table is copied into a plain array of pointers so that slots can be checked by number. The
// size assertion keeps that copy valid: a member added without raising WSYS_SLOT_COUNT stops the
// build.
TEST(WuiHookTable, ExactlyTheServedSlotsAreFilled) {
  WUI_FillHookTable();
  void* slots[WSYS_SLOT_COUNT];
  static_assert(sizeof slots == sizeof(WSYS_HookTable));
  std::memcpy(slots, WSYS_GetHookTable(), sizeof slots);
  int filled = 0;
  for (int i = 0; i < WSYS_SLOT_COUNT; ++i) {
    // Compares both ways: a listed slot that is filled fails, and so does an unlisted slot that is
    // null.
    EXPECT_EQ(slots[i] == nullptr, kEmptySlots.count(i) == 1) << "slot " << i;
    filled += slots[i] != nullptr;
  }
  EXPECT_EQ(filled, 128);
  EXPECT_EQ(kEmptySlots.size(), 38u);
  // The operations of empty slots that answer do nothing and answer 0.
  EXPECT_EQ(WSYS_PrepareToolCommand(nullptr), 0);
  EXPECT_EQ(WSYS_KeyKAction(nullptr), 0);
  int marks = 0;
  EXPECT_EQ(WSYS_DrawModificationMarks(nullptr, nullptr, &marks, 1, 0, 0, 0), 0);
  // Constant slots.
  const WSYS_HookTable& t = *WSYS_GetHookTable();
  EXPECT_EQ(t.Reserved37(), 0);
  EXPECT_EQ(WSYS_PrepareConsolePrompt(), 1);
  EXPECT_EQ(WSYS_GetWindowId(nullptr), 0);
  EXPECT_EQ(WSYS_IsViewPanelShown(nullptr), 0);
  // The table outlives this test, so it is emptied again for tests that run later in the same
  // process.
  WSYS_ClearHookTable();
}

// A temporary folder, removed with its files when the object goes.
class TempDir {
 public:
  // mkdtemp replaces the six X characters in place, which is why the name is a local array and not
  // a literal. If it fails, path_ stays empty and the destructor removes nothing.
  TempDir() {
    char name[] = "/tmp/wui_dirXXXXXX";
    if (mkdtemp(name)) path_ = name;
  }
  ~TempDir() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(WuiHookTable, DirectoryListingHasEveryEntry) {
  TempDir dir;
  for (const char* name : {"README", "a.cgm", "notes.txt"}) {
    std::ofstream(dir.path() + "/" + name) << "x";
  }
  UT_DirListing listing{};
  ASSERT_EQ(WUI_ListDirectory(dir.path().c_str(), &listing), 1);
  // A trailing slash must not matter. The same listing record is passed again without being freed,
  // so three files give six entries.
  ASSERT_EQ(WUI_ListDirectory((dir.path() + "/").c_str(), &listing), 1);
  // A multiset keeps duplicates. A plain set would fold the two listings into one and hide whether
  // the second was appended.
  std::multiset<std::string> names;
  for (UT_DirEntry* e = listing.first; e; e = e->next) names.insert(e->name);
  EXPECT_EQ(listing.count, static_cast<int>(names.size()));
  // Both listings were appended, names without a dot included.
  EXPECT_EQ(names.count("README"), 2u);
  EXPECT_EQ(names.count("a.cgm"), 2u);
  UT_FreeDirectoryListing(&listing);
  // The record is used again after it was freed. A count of 0 shows both that freeing reset it and
  // that the failed listing added nothing.
  EXPECT_EQ(WUI_ListDirectory((dir.path() + "/missing").c_str(), &listing), 0);
  EXPECT_EQ(listing.count, 0);
}

TEST(WuiHookTable, DefaultFileNameIsThePathsLastPart) {
  struct Case {
    const char* path;
    const char* name;
  };
  // Backslashes separate parts as slashes do. A path that ends in a separator has an empty last
  // part, so "dir/" gets the same "untitled" as the empty path.
  for (const Case& c : {Case{"dir/part.cgm", "part.cgm"}, Case{"C:\\draw\\b.cgm", "b.cgm"},
                        Case{"dir/", "untitled"}, Case{"", "untitled"}}) {
    char* name = nullptr;
    int flag = 0;
    EXPECT_EQ(WUI_DefaultFileName(nullptr, c.path, &name, &flag), 1);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(flag, 1);
    // The name belongs to the caller, who frees it; each case therefore starts with a fresh null
    // pointer.
    std::free(name);
  }
}

// Every test here starts the application in the plug-in host and exits it.
class WuiHost : public testing::Test {
 protected:
  void SetUp() override { main_ = guitest::StartUp(); }
  void TearDown() override {
    guitest::Exit();
    // The main window is bound to the desktop window, which outlives the application. The property
    // must be gone after exit, or it would go on naming a model window of a run that is over.
    EXPECT_EQ(GetPropA(GetDesktopWindow(), "ob_handle"), nullptr);
  }
  OB_Window* main_ = nullptr;
};

TEST_F(WuiHost, StartUpBindsTheMainWindow) {
  ASSERT_NE(main_, nullptr);
  EXPECT_EQ(WUI_GetModelWindow(GetDesktopWindow()), main_);
  EXPECT_EQ(GetPropA(GetDesktopWindow(), "ob_handle"), main_);
  AP_WindowData* data = AP_GetWindowData(main_);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->HostWindow, nullptr);
  EXPECT_NE(data->DrawingContext, nullptr);
  EXPECT_EQ(data->HostWindow->window, main_);
  EXPECT_EQ(data->HostWindow->frame, GetDesktopWindow());
  EXPECT_EQ(WUI_IsWindowLive(main_), 0);
  EXPECT_EQ(WinFetchedDCs(GetDesktopWindow()), 0);
}

TEST_F(WuiHost, LookupWalksUpToTheModelWindow) {
  HostWindows host(200, 150);
  OB_Window* window = CreateHosted(host.child);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(AP_GetWindowData(window)->HostWindow->window, window)
      << "a hosted window keeps its model window before it is named";
  // Neither this control nor the one inside it gets a property of its own yet, so a lookup from
  // the inner one has to climb two levels to reach the hosted window.
  HWND control = CreateWindowExA(0, guitest::HostClass(), "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20,
                                 host.child, nullptr, nullptr, nullptr);
  HWND inner = CreateWindowExA(0, guitest::HostClass(), "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5,
                               control, nullptr, nullptr, nullptr);
  EXPECT_EQ(WUI_GetModelWindow(inner), window);
  EXPECT_EQ(WUI_GetModelWindow(host.child), window);
  // The walk goes only upwards: the top-level window contains the hosted child but has no model
  // window itself.
  EXPECT_EQ(WUI_GetModelWindow(host.top), nullptr);
  // Called with 0 the lookup finds the record from two levels below. Called with 1 for the same
  // inner window it gives null.
  EXPECT_EQ(WUI_GetHostWindow(inner, nullptr, 0), AP_GetWindowData(window)->HostWindow);
  EXPECT_EQ(WUI_GetHostWindow(inner, nullptr, 1), nullptr);
  EXPECT_EQ(WUI_GetWindowHandle(window), host.child);
  EXPECT_EQ(WUI_GetDrawingWindow(window), host.child);

  // A property naming a sheet stops the walk before the window above.
  OB_SheetProperties props{};
  props.name = const_cast<char*>("sheet");
  props.scale = 1.0f;
  OB_Sheet* sheet = nullptr;
  ASSERT_EQ(OB_AddSheet(window, nullptr, &props, &sheet), 0);
  WUI_SetWindowModel(control, sheet);
  EXPECT_EQ(WUI_GetModelWindow(inner), nullptr);
  EXPECT_EQ(WUI_FindModelWindow(inner, OB_KIND_SHEET), sheet);
  EXPECT_EQ(WUI_GetModelWindow(nullptr), nullptr);
}

// A frame window that records what reaches its procedure.
struct Seen {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
std::vector<Seen> g_seen;

LRESULT Recording(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages below 1024 (WM_USER) are the system's own, such as those for creation, focus and
  // painting. Leaving them out lets the tests compare exact lists of private messages.
  if (message >= 1024) g_seen.push_back({message, wparam, lparam});
  return DefWindowProcA(h, message, wparam, lparam);
}

HWND RecordingWindow() {
  // The static initialiser registers the class on the first call only; registering the same name a
  // second time would fail.
  static const char* cls = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Recording;
    wc.lpszClassName = "recording frame";
    RegisterClassA(&wc);
    return "recording frame";
  }();
  return CreateWindowExA(0, cls, "", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(WuiHost, FrameMessages) {
  HWND frame = RecordingWindow();
  OB_Window* window = CreateHosted(frame);
  AP_SetAllTargetSlots(window);
  WUI_HostWindow* host = AP_GetWindowData(window)->HostWindow;

  // Host requests are sent with their record, the target window filled in.
  struct RequestCase {
    int (*call)(WSYS_HostRequestRecord*);
    UINT message;
  };
  // The second entry is read straight from the hook table, so this array must be built after
  // start-up has filled the table.
  const RequestCase requests[] = {{WSYS_HostRequest, WUI_MSG_HOST_REQUEST},
                                  {WSYS_GetHookTable()->HostRequest2, WUI_MSG_HOST_REQUEST2},
                                  {WSYS_HostRefreshRequest, WUI_MSG_HOST_REFRESH}};
  for (const RequestCase& c : requests) {
    g_seen.clear();
    // The record starts with a null window. The target slots were set to the hosted window above,
    // and that is the window the call has to fill in.
    WSYS_HostRequestRecord request{nullptr, 7, 0, nullptr};
    EXPECT_EQ(c.call(&request), 1);
    EXPECT_EQ(request.window, window);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, c.message);
    // The message carries the address of the caller's own record, not of a copy. That works
    // because the request is sent: the procedure has returned before the record goes out of scope.
    EXPECT_EQ(g_seen[0].lparam, reinterpret_cast<LPARAM>(&request));
  }

  // A file notice is posted, not sent.
  g_seen.clear();
  EXPECT_EQ(WSYS_NotifyFileOpened(window, 0), 1);
  EXPECT_TRUE(g_seen.empty());
  MSG m;
  // Asking for this one message takes it off the queue without dispatching it, so it never reaches
  // the recording procedure.
  ASSERT_TRUE(PeekMessageA(&m, frame, WUI_MSG_FILE_OPENED, WUI_MSG_FILE_OPENED, PM_REMOVE));

  // Prompt-state and status texts go only with a tool-bar state or a
  // status window.
  struct StatusCase {
    const char* name;
    int toolBarState;
    HWND status;
    std::vector<UINT> expected;
  };
  // A state of -1 means no tool bar. The prompt state depends on the tool-bar state alone and the
  // two texts on the status window alone, so the last case expects one text message for the prompt
  // area and one for the report area.
  const StatusCase cases[] = {
      {"neither", -1, nullptr, {}},
      {"tool-bar state", 4, nullptr, {WUI_MSG_PROMPT_STATE}},
      {"status window", -1, frame, {WUI_MSG_STATUS_TEXT, WUI_MSG_STATUS_TEXT}},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    host->toolBarState = c.toolBarState;
    host->statusWindow = c.status;
    g_seen.clear();
    WSYS_NotifyPromptState(window, 0x10001);
    WSYS_SetPromptAreaText(window, "Pick a point");
    WSYS_SetReportAreaText(window, "Done");
    std::vector<UINT> got;
    for (const Seen& s : g_seen) got.push_back(s.message);
    EXPECT_EQ(got, c.expected);
    // EXPECT_EQ does not end the test when it fails, so the list may still be empty here and must
    // not be indexed unchecked.
    if (c.toolBarState != -1 && !g_seen.empty()) {
      EXPECT_EQ(g_seen[0].wparam, 4u);
      // The state passed in was 0x10001, yet 1 is expected in the message: the higher bit is not
      // handed on. The tool-bar state 4 travels in wparam.
      EXPECT_EQ(g_seen[0].lparam, 1);
    }
    if (c.status != nullptr && !g_seen.empty()) {
      EXPECT_EQ(g_seen[0].wparam, 1u);
      EXPECT_STREQ(reinterpret_cast<const char*>(g_seen[0].lparam), "Pick a point");
    }
  }
  host->statusWindow = nullptr;
  host->toolBarState = -1;

  // Sheet notices go only for a window with a structure view; tool-bar
  // values carry the tool-bar state and a record.
  g_seen.clear();
  WSYS_NotifySheetPropertiesChanged(window);
  EXPECT_TRUE(g_seen.empty());
  // The address of a local serves as the structure view, since the notice needs only a pointer
  // that is not null. It is taken out again right after the call, before the window is closed and
  // the local is gone.
  int structureView = 0;
  AP_GetWindowData(window)->StructureView = &structureView;
  WSYS_NotifySheetPropertiesChanged(window);
  AP_GetWindowData(window)->StructureView = nullptr;
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].message, WUI_MSG_SHEETS_CHANGED);
  host->toolBarState = 3;
  g_seen.clear();
  EXPECT_EQ(WSYS_GetHookTable()->SetToolBarValue(window, 8, 9), 0);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].message, WUI_MSG_TOOLBAR_VALUE);
  EXPECT_EQ(g_seen[0].wparam, 3u);
  host->toolBarState = -1;

  // Zoom factor question, preferences dialog, redline tool window.
  g_seen.clear();
  // The recording frame passes the message on to DefWindowProcA and writes no factor itself. The
  // call must still answer 1 and leave 2.0 in the variable, which starts at 0.
  float factor = 0;
  EXPECT_EQ(WSYS_PromptZoomFactor(window, &factor), 1);
  EXPECT_FLOAT_EQ(factor, 2.0f);
  WSYS_ShowPreferencesDialog(window);
  // WSYS_ShowRedlineToolbox is given no window, so the focus is put on the frame first and the
  // message is expected there.
  SetFocus(frame);
  WSYS_ShowRedlineToolbox();
  std::vector<UINT> got;
  for (const Seen& s : g_seen) got.push_back(s.message);
  EXPECT_EQ(got,
            (std::vector<UINT>{WUI_MSG_ZOOM_FACTOR, WUI_MSG_PREFERENCES, WUI_MSG_REDLINE_TOOLBOX}));
  // The target slots go back to the main window before the hosted one is destroyed, so that none
  // keeps naming it. Closing leaves the native window alone, which is why the test destroys the
  // frame itself at the end.
  AP_SetAllTargetSlots(main_);
  WSYS_CloseWindow(window);
  OB_DestroyWindow(window);
  DestroyWindow(frame);
}

TEST_F(WuiHost, HostedWindowDrawsThroughBoundContexts) {
  HostWindows host(120, 90);
  // The host's window shows something else before it is handed over.
  HDC before = GetDC(host.child);
  RECT all{0, 0, 120, 90};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(before, &all, red);
  DeleteObject(reinterpret_cast<HGDIOBJ>(red));
  ReleaseDC(host.child, before);

  OB_Window* window = CreateHosted(host.child);
  AP_WindowData* data = AP_GetWindowData(window);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->DrawingContext, nullptr);
  GdiPixels p{};
  ASSERT_TRUE(WinGetWindowPixels(host.child, &p));
  // Every pixel is checked, so a patch of the red painted above would show up. Rows are stepped by
  // the stride, and the top byte is masked off because only the colour counts.
  int white = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) white += (p.pixels[y * p.stride + x] & 0xFFFFFF) == 0xFFFFFF;
  EXPECT_EQ(white, p.width * p.height);
  EXPECT_EQ(WinFetchedDCs(host.child), 0);

  // Begin-draw calls do not nest: the second releases the context the first one bound before it
  // fetches its own. The count of fetched contexts stays at 1, and a single end-draw brings it to
  // 0.
  WSYS_BeginDraw(window, 0);
  EXPECT_EQ(WinFetchedDCs(host.child), 1);
  WSYS_BeginDraw(window, 0);
  EXPECT_EQ(WinFetchedDCs(host.child), 1) << "the context bound before is released";
  WSYS_EndDraw(window, 0);
  EXPECT_EQ(WinFetchedDCs(host.child), 0);

  // A new background colour is drawn through begin and end draw.
  WSYS_SetBackgroundColor(window, WSYS_Rgb{0, 0, 255});
  ASSERT_TRUE(WinGetWindowPixels(host.child, &p));
  // Row 45 and column 60 lie in the middle of the 120 by 90 window. Pixels hold red in the high
  // byte and blue in the low one, so the colour 0, 0, 255 reads as 0x0000FF.
  EXPECT_EQ(p.pixels[45 * p.stride + 60] & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(WinFetchedDCs(host.child), 0);

  // A waiting click is seen and stays in the queue.
  EXPECT_EQ(WSYS_IsMouseEventPending(window), 0);
  ASSERT_TRUE(WinInjectMouse(host.child, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON));
  EXPECT_EQ(WSYS_IsMouseEventPending(window), 1);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, host.child, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(WSYS_IsMouseEventPending(window), 0);

  HITRGN_Region region{};
  EXPECT_EQ(WSYS_BindRegionToWindow(&region, data), 1);
  EXPECT_EQ(region.nativeWindow, host.child);
  EXPECT_EQ(WSYS_BindRegionToWindow(nullptr, data), 0);
}

// The record of an open-window request, as the frame host receives it.
struct OpenRecord {
  AP_WindowOptions* options;
  int x, y, width, height;
};
std::vector<OpenRecord> g_opened;

LRESULT OpenRecorder(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  // The record is copied while the message is being handled, because the sender's own may be gone
  // once the call returns.
  if (message == WUI_MSG_OPEN_WINDOW) g_opened.push_back(*reinterpret_cast<OpenRecord*>(lparam));
  return DefWindowProcA(h, message, wparam, lparam);
}

TEST_F(WuiHost, OpenWindowPlacesFromOptionsAndScreen) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = OpenRecorder;
  wc.lpszClassName = "open recorder";
  RegisterClassA(&wc);
  HWND parent =
      CreateWindowExA(0, "open recorder", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // Open-window messages go to this parent, so the recorder takes the desktop's place. The desktop
  // is put back before the recorder is destroyed.
  WUI_SetParentWindow(parent);
  const int screenWidth = GdiScreenWidth(), screenHeight = GdiScreenHeight();
  GdiSetScreenSize(1000, 823);  // full-screen height 800
  struct Case {
    const char* name;
    int width, height, x, y;
    OpenRecord expected;
  };
  // A case lists size before position, while the expected record lists position before size: 300,
  // 200, 5, 6 becomes 5, 6, 300, 200. In the last case 2000 by 900 is cut to the screen's 1000 by
  // 800, and since that fits only at the corner, the position 700, 10 becomes 0, 0.
  const Case cases[] = {
      {"defaults", -1, -1, -1, -1, {nullptr, 250, 133, 530, 533}},
      {"given", 300, 200, 5, 6, {nullptr, 5, 6, 300, 200}},
      {"too wide and off the screen", 2000, 900, 700, 10, {nullptr, 0, 0, 1000, 800}},
  };
  OB_Window* out = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AP_WindowOptions options{};
    AP_SetDefaultWindowOptions(&options);
    options.Width = c.width;
    options.Height = c.height;
    options.X = c.x;
    options.Y = c.y;
    g_opened.clear();
    // Host type 1 makes the call send the message to the parent. The pass ends with type 3, the
    // plug-in, so the type has to be set anew for each case.
    AP_SetHostType(1);
    EXPECT_EQ(WSYS_OpenWindow(nullptr, nullptr, &out, &options), main_);
    EXPECT_EQ(out, main_);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].options, &options);
    EXPECT_EQ(g_opened[0].x, c.expected.x);
    EXPECT_EQ(g_opened[0].y, c.expected.y);
    EXPECT_EQ(g_opened[0].width, c.expected.width);
    EXPECT_EQ(g_opened[0].height, c.expected.height);
    // The plug-in opens no window: the target window is the answer.
    AP_SetHostType(3);
    g_opened.clear();
    EXPECT_EQ(WSYS_OpenWindow(nullptr, nullptr, &out, &options), main_);
    EXPECT_TRUE(g_opened.empty());
  }
  // The screen size holds for the whole process, so the saved values are put back for later tests.
  GdiSetScreenSize(screenWidth, screenHeight);
  WUI_SetParentWindow(GetDesktopWindow());
  DestroyWindow(parent);
}

TEST_F(WuiHost, OpeningWithOptionsGivesTheTargetWindowACopy) {
  // In the plug-in no window opens: the target window takes the options.
  AP_WindowOptions options{};
  AP_SetDefaultWindowOptions(&options);
  options.PopupOn = 0;
  options.Width = 321;
  char title[] = "Parts list";
  options.Title = title;
  OB_Window* out = nullptr;
  EXPECT_EQ(AP_OpenWindowWithOptions(nullptr, nullptr, &out, &options), 1);
  ASSERT_EQ(out, main_);
  AP_WindowData* data = AP_GetWindowData(main_);
  EXPECT_EQ(data->PopupEnabled, 0);
  EXPECT_EQ(data->Options.Width, 321);
  EXPECT_STREQ(data->Options.Title, "Parts list");
  // The title must be a duplicate: the local array is gone by the time TearDown exits the
  // application, while the main window still holds its options.
  EXPECT_NE(data->Options.Title, title);
  EXPECT_EQ(AP_OpenWindowWithOptions(nullptr, nullptr, &out, &options), 1)
      << "opening again replaces the copy";
}

TEST_F(WuiHost, CursorIsConfinedToTheClientArea) {
  HostWindows host(50, 40);
  POINT origin{0, 0};
  ClientToScreen(host.child, &origin);
  EXPECT_EQ(WSYS_GetHookTable()->ClipCursorToWindow(host.child), 1);
  // The point asked for lies 450 pixels beyond the right edge and 100 above the top of the 50 by
  // 40 client area. The cursor must end within the width and exactly on the top row.
  SetCursorPos(origin.x + 500, origin.y - 100);
  POINT at{};
  GetCursorPos(&at);
  // The confinement would outlast the test, so it is lifted as soon as the position has been read.
  ClipCursor(nullptr);
  EXPECT_GE(at.x, origin.x);
  EXPECT_LE(at.x, origin.x + 50);
  EXPECT_EQ(at.y, origin.y);
  EXPECT_EQ(WSYS_GetHookTable()->ClipCursorToWindow(nullptr), 0);
}

TEST_F(WuiHost, ClosingAHostedWindowKeepsTheNativeWindow) {
  HostWindows host(80, 60);
  OB_Window* window = CreateHosted(host.child);
  EXPECT_EQ(WSYS_IsWindowOpen(window), 1);
  WSYS_CloseWindow(window);
  EXPECT_TRUE(IsWindow(host.child));
  EXPECT_EQ(GetPropA(host.child, "ob_handle"), nullptr);
  // Closing drops the window's data but not the model window, which can still be asked about here
  // and is then destroyed separately.
  EXPECT_EQ(AP_GetWindowData(window), nullptr);
  EXPECT_EQ(WinFetchedDCs(host.child), 0);
  OB_DestroyWindow(window);
}

TEST(WuiExit, TwoWindowsExitAndStartAgain) {
  // The second round starts the application again in the same process, so state left behind by the
  // first exit would show up there.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    OB_Window* main = guitest::StartUp();
    ASSERT_NE(main, nullptr);
    const HWND desktop = GetDesktopWindow();
    HostWindows first(60, 40), second(60, 40);
    OB_Window* a = CreateHosted(first.child);
    OB_Window* b = CreateHosted(second.child);
    ASSERT_NE(AP_GetWindowData(a), nullptr);
    ASSERT_NE(AP_GetWindowData(b), nullptr);
    WSYS_CloseWindow(a);
    // One hosted window is closed by hand and the other stays open, so exit has to unbind the
    // second one itself.
    OB_DestroyWindow(a);
    // A model window no native window shows comes last in the list: the
    // main window's record is freed all the same.
    OB_Window* unshown = nullptr;
    ASSERT_EQ(OB_CreateWindow(&unshown), 0);
    guitest::Exit();
    EXPECT_EQ(GetPropA(GetDesktopWindow(), "ob_handle"), nullptr);
    EXPECT_EQ(GetPropA(second.child, "ob_handle"), nullptr);
    EXPECT_TRUE(IsWindow(first.child));
    EXPECT_TRUE(IsWindow(second.child));
    EXPECT_TRUE(IsWindow(desktop)) << "the plug-in keeps the browser's windows";
  }
}

}  // namespace

namespace {

// While a transfer runs, the messages that come are handled with the
// window of the command marked as fetching: a message that tries to close
// it or its sheets is refused with one message each. Escape cancels the
// transfer; a close stays queued for later and cancels it too.
TEST_F(WuiHost, AWaitingTransferHandlesMessagesAndKeepsItsWindow) {
  HostWindows host(120, 80);
  OB_Window* window = CreateHosted(host.child);
  ASSERT_NE(window, nullptr);
  AP_SetTargetWindow(window);
  // The hook and the window procedure below are lambdas without captures, as plain function
  // pointers require, so what they record must be static. It is cleared because it would survive a
  // repeated run.
  static std::vector<std::string> boxes;
  boxes.clear();
  // The whole table is saved so that it can be put back at the end. Until then the replaced
  // message box records its title and text and answers 1 without asking anyone.
  WSYS_HookTable hooks = *WSYS_GetHookTable();
  WSYS_GetHookTable()->MessageBox = [](OB_Window*, const char* text, const char* title, int) {
    boxes.push_back(std::string(title) + ": " + text);
    return 1;
  };
  struct Seen {
    OB_Window* window;
    // The expected answers are 0 or 1, so a remaining -1 shows that the probe's message was never
    // handled.
    int fetching = -1, closed = -1, sheetsClosed = -1, busy = -1;
  };
  static Seen seen{window};
  // A static is initialised on the first run only; this assignment gives a repeated run its own
  // window and fresh values.
  seen = Seen{window};
  WNDCLASSA probe{};
  probe.lpszClassName = "FetchProbe";
  probe.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // Runs inside the wait. It changes the target mode and clears the target window on purpose, so
    // that the checks after the wait show both were restored, and then tries to close the window
    // and its sheets.
    if (m != WM_APP) return DefWindowProcA(h, m, w, l);
    seen.fetching = AP_WindowFetching(seen.window);
    seen.busy = AP_GetEventBusy();
    AP_SetTargetMode(3);  // as hovering does
    AP_SetTargetWindow(nullptr);
    seen.closed = AP_CloseWindow(seen.window);
    AP_CloseSheetsRequest all{};
    all.window = seen.window;
    all.all = 1;
    all.noAsk = 1;
    seen.sheetsClosed = AP_CloseSheets(&all);
    return 0;
  };
  RegisterClassA(&probe);
  HWND prober =
      CreateWindowExA(0, "FetchProbe", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(prober, nullptr);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  // An invalid area and a posted message are both waiting before the call. The wait has to handle
  // the two of them, and the update rectangle checked below must be empty afterwards.
  InvalidateRect(host.child, nullptr, FALSE);
  PostMessageA(prober, WM_APP, 0, 0);
  const int mode = AP_GetTargetMode();
  // The flag is set as a running command would set it. The probe must read 0 during the wait, and
  // it must be 1 again once the wait returns.
  AP_SetEventBusy(1);  // the command that waits
  EXPECT_TRUE(WUI_WaitWhileFetching(nullptr));
  EXPECT_EQ(seen.busy, 0) << "pointer events work meanwhile";
  EXPECT_EQ(AP_GetEventBusy(), 1);
  EXPECT_EQ(AP_GetTargetMode(), mode);
  OB_Window* target = nullptr;
  AP_WindowData* targetData = nullptr;
  AP_GetTargetWindow(&target, &targetData);
  EXPECT_EQ(target, window);
  AP_SetEventBusy(0);
  RECT dirty{};
  EXPECT_FALSE(GetUpdateRect(host.child, &dirty, FALSE)) << "repainted";
  EXPECT_EQ(seen.fetching, 1);
  EXPECT_EQ(seen.closed, 0);
  EXPECT_EQ(seen.sheetsClosed, 0);
  const std::string refusal = std::string(AP_FETCH_BUSY_TITLE) + ": " + AP_FETCH_BUSY_TEXT;
  // One refusal comes from AP_CloseWindow and one from AP_CloseSheets, with the same title and
  // text.
  EXPECT_EQ(boxes, (std::vector<std::string>{refusal, refusal}));
  EXPECT_EQ(AP_WindowFetching(window), 0);
  EXPECT_EQ(AP_FetchWaiting(), 0);
  EXPECT_TRUE(WSYS_IsWindowOpen(window));
  // Escape cancels, and is taken.
  PostMessageA(host.child, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(WUI_WaitWhileFetching(nullptr));
  // The second wait succeeds because the first took Escape off the queue and the cancellation does
  // not carry over.
  EXPECT_TRUE(WUI_WaitWhileFetching(nullptr));
  // A close cancels and stays for later.
  PostMessageA(prober, WM_CLOSE, 0, 0);
  EXPECT_FALSE(WUI_WaitWhileFetching(nullptr));
  // The close is taken off the queue but not dispatched, since DefWindowProcA would answer it by
  // destroying the probe window, which the test does itself.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
  DestroyWindow(prober);
  *WSYS_GetHookTable() = hooks;
  // Once the wait is over the window closes as ever.
  EXPECT_EQ(AP_CloseWindow(window), 1);
}

// A host name that does not resolve gives its connection entry back:
// attempts after the table's size still find a free entry.
TEST(WuiApiConnect, AnUnresolvableHostFreesItsConnection) {
  ASSERT_NE(guitest::StartUp(), nullptr);
  char pattern[] = "/tmp/pw_wui_apiXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::filesystem::create_directory(dir + "/plotwing");
  std::ofstream(dir + "/plotwing/api.secret") << "a-secret-for-the-test\n";
  // Replaces whatever permissions the file was created with by reading and writing for the owner
  // alone.
  std::filesystem::permissions(
      dir + "/plotwing/api.secret",
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because setenv may invalidate the pointer getenv returned. After that the
  // pointer serves only to tell whether the variable was set.
  const std::string keep = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  winsock::WSADATA sockets;
  ASSERT_EQ(winsock::WSAStartup(MAKEWORD(1, 1), &sockets), 0);
  // Digits and dots that make no address: refused without asking a server.
  for (int i = 0; i < API_MAX_CONNECTIONS + 10; ++i)
    ASSERT_EQ(WUI_ApiConnect("999.1.1.1", 5, nullptr), nullptr) << i;
  // Each attempt in the loop gives null whether its entry was freed or the table was full, so the
  // loop alone proves little. If entries were kept, the table would be full by now and this
  // allocation would fail.
  const int handle = API_AllocConnection();
  EXPECT_GE(handle, 0);
  // Handle 0 is valid and a negative one means that no entry was free. The entry is given back so
  // that the table is left as it was.
  if (handle >= 0) API_Deallocate(handle);
  winsock::WSACleanup();
  if (saved)
    setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(dir);
  guitest::Exit();
}

}  // namespace
