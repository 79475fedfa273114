// The window record, the window options and the menu refresh.
#include "app/ap_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_state.h"
#include "app/ap_records.h"
#include "app/ap_target.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_window.h"

namespace {

// Argument vector of one command: word 0 the command word.
struct Args {
  // The pointers in argv_ lead into the strings of words_, so they are taken after the move into
  // the member. A copy of this object would still point into the original's strings; pass it by
  // its argc and argv only.
  explicit Args(std::vector<std::string> words) : words_(std::move(words)) {
    argv_.push_back(const_cast<char*>("openwindow"));
    for (auto& w : words_) argv_.push_back(w.data());
    argv_.push_back(nullptr);
    // The closing null is not counted: for -width 5 the vector holds four pointers and argc is 3.
    argc = static_cast<int>(argv_.size()) - 1;
  }
  char** argv() { return argv_.data(); }
  // Public and not const because the parser takes its address.
  int argc;

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

int AcceptWindowData(AP_WindowData*, void*) {
  return 1;
}

// An application with one window that has its record; the window system's
// part of the record is accepted without being made.
class ApWindow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OB_CreateApplication(15), 0);
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
    // The hook has to be there before the record is created; without it creation is refused, as
    // WindowSystemRefusalLeavesNoRecord shows.
    WSYS_GetHookTable()->InitWindowData = AcceptWindowData;
    ASSERT_EQ(AP_CreateWindowData(window_, nullptr), 1);
  }
  void TearDown() override {
    AP_DestroyWindowData(window_);
    AP_TermApp();
    WSYS_ClearHookTable();
    OB_DestroyApplication();
    // Cleared here as well, so that a name set in one test cannot make AP_UpdateMenus refuse in
    // the next.
    AP_SetModalDialogName(nullptr);
  }
  OB_Window* window_ = nullptr;
};

TEST_F(ApWindow, RecordStartsWithItsCreationValues) {
  AP_WindowData* data = AP_GetWindowData(window_);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->PopupEnabled, 1);
  EXPECT_EQ(data->FileMenuOn, 1);
  EXPECT_EQ(data->CircleMode, 5);
  EXPECT_EQ(data->MagnifierAllowed, 1);
  // -1 stands for a size or place nobody gave, which keeps 0 usable as a real value.
  EXPECT_EQ(data->Options.Width, -1);
  EXPECT_NE(data->CurrentDirectory[0], '\0');
  int w = 0, h = 0;
  EXPECT_EQ(AP_GetWindowPixelSize(window_, &w, &h), 1);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 400);
  AP_SetWindowPixelSize(window_, 320, 200);
  AP_GetWindowPixelSize(window_, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
}

TEST_F(ApWindow, WindowSystemRefusalLeavesNoRecord) {
  OB_Window* other = nullptr;
  ASSERT_EQ(OB_CreateWindow(&other), 0);
  // Takes away the hook set in SetUp, so creation now fails for the second window while the first
  // keeps its record.
  WSYS_ClearHookTable();
  EXPECT_EQ(AP_CreateWindowData(other, nullptr), 0);
  EXPECT_EQ(AP_GetWindowData(other), nullptr);
  EXPECT_EQ(AP_CreateWindowData(nullptr, nullptr), 0);
}

TEST_F(ApWindow, FileNameIsCutTo259Characters) {
  const std::string longName(400, 'n');
  // An overlong name is not refused: the call still returns 1 and the 400 characters are shortened
  // silently.
  EXPECT_EQ(AP_SetWindowFileName(window_, longName.c_str()), 1);
  char* copy = nullptr;
  ASSERT_EQ(AP_GetWindowFileName(window_, &copy), 1);
  EXPECT_EQ(std::string(copy), std::string(259, 'n'));
  std::free(copy);
  EXPECT_EQ(AP_GetWindowFileName(nullptr, &copy), 0);
  // The pointer was freed just above; a failed call overwrites it with null, so no stale address
  // is left with the caller.
  EXPECT_EQ(copy, nullptr);
}

// The options a parse gives, for a window without record (the given
// options are edited) in the plug-in host unless said otherwise.
struct OptionCase {
  const char* name;
  std::vector<std::string> words;
  int hostType;
  // A plain function pointer, so the lambdas in the table cannot capture and see only what they
  // are passed.
  void (*check)(const AP_WindowOptions& o, int noTarget);
};

TEST(ApWindowOptions, ParseTable) {
  const OptionCase cases[] = {
      {"width below range is left unset",
       {"-width", "5"},
       3,
       [](const AP_WindowOptions& o, int) { EXPECT_EQ(o.Width, -1); }},
      {"canvaswidth wins over width",
       {"-canvaswidth", "300", "-width", "200"},
       3,
       [](const AP_WindowOptions& o, int) {
         // The width of 200 is in range and comes later, yet it is dropped: the kind of switch
         // decides, not the order.
         EXPECT_EQ(o.CanvasWidth, 300);
         EXPECT_EQ(o.Width, -1);
       }},
      {"sizes and places in range",
       {"-wid", "640", "-h", "480", "-x", "10", "-canvasy", "7"},
       3,
       [](const AP_WindowOptions& o, int) {
         EXPECT_EQ(o.Width, 640);
         EXPECT_EQ(o.Height, 480);
         EXPECT_EQ(o.X, 10);
         EXPECT_EQ(o.CanvasY, 7);
         // The options were handed over zeroed, so -1 here shows that the parse itself writes the
         // mark for values not given.
         EXPECT_EQ(o.Y, -1);
       }},
      {"nodecorations beats ondemandscrollbar",
       {"-ondemandscrollbar", "-nodecorations"},
       3,
       [](const AP_WindowOptions& o, int) {
         // The scroll bar switch comes first in the words and still has no say once decorations
         // are off.
         EXPECT_EQ(o.ScrollBars, 1);
         EXPECT_EQ(o.Decorations, 0);
         EXPECT_EQ(o.MenuBarOn, 0);
         EXPECT_EQ(o.FileMenu, 0);
       }},
      {"redline in the plug-in",
       {"-redline"},
       3,
       [](const AP_WindowOptions& o, int) {
         EXPECT_EQ(o.WindowMode, 3);
         EXPECT_STREQ(o.Title, "Pictora Runtime with Redline");
       }},
      {"redline in the authoring host",
       {"-r"},
       0,
       [](const AP_WindowOptions& o, int) {
         // The shortened switch asks for the same thing as -redline, but the host type turns it
         // into mode 6 here and mode 3 in the plug-in.
         EXPECT_EQ(o.WindowMode, 6);
         EXPECT_STREQ(o.Title, "Pictora Redline");
       }},
      {"no redline in the authoring host",
       {},
       0,
       [](const AP_WindowOptions& o, int) { EXPECT_EQ(o.WindowMode, 4); }},
      {"notargets is not notarget",
       {"-notargets"},
       3,
       [](const AP_WindowOptions& o, int noTarget) {
         // One switch is the beginning of the other, so matching by prefix alone would mix them
         // up. This one changes the options, the other also sets the separate output value.
         EXPECT_EQ(o.Targets, 0);
         EXPECT_EQ(noTarget, 0);
       }},
      {"notarget is not notargets",
       {"-notarget"},
       3,
       [](const AP_WindowOptions& o, int noTarget) {
         EXPECT_EQ(o.Targets, 1);
         EXPECT_EQ(noTarget, 1);
       }},
      {"switches",
       {"-nopopup", "-i", "-nor", "-exit"},
       3,
       [](const AP_WindowOptions& o, int) {
         EXPECT_EQ(o.PopupOn, 0);
         EXPECT_EQ(o.Iconify, 1);
         EXPECT_EQ(o.Resizable, 0);
         EXPECT_EQ(o.FileMenu, 2);
       }},
      {"title given",
       {"-title", "Parts"},
       3,
       [](const AP_WindowOptions& o, int) { EXPECT_STREQ(o.Title, "Parts"); }},
      {"menu file",
       {"-menu", "tools.men"},
       3,
       [](const AP_WindowOptions& o, int) { EXPECT_STREQ(o.MenuBarFile, "tools.men"); }},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The host type is shared by the whole process and decides mode and title, so it is set before
    // each parse and put back to 1 after the loop.
    AP_SetHostType(c.hostType);
    AP_WindowOptions options{};
    Args args(c.words);
    char name[257] = "", title[256] = "";
    // Starts at a value the parse does not give, so an expected 0 must really have been written.
    int noTarget = -1;
    char* kept = AP_ParseWindowOptions(&options, name, title, &noTarget, nullptr, nullptr,
                                       &args.argc, args.argv());
    // The result is the same pointer as the title in the options, not a second copy, so it is
    // freed once, through the options.
    EXPECT_EQ(kept, options.Title);
    c.check(options, noTarget);
    std::free(options.Title);
  }
  AP_SetHostType(1);
}

TEST_F(ApWindow, ParsingTheDefaultsAgainKeepsOneTitle) {
  // A window with a record edits the application's default options; each
  // parse replaces their title, and the one before is freed (the leak
  // checker sees any that is not).
  AP_SetHostType(3);
  AP_WindowOptions* defaults = AP_GetDefaultWindowOptions();
  char name[257], title[256];
  for (const char* t : {"First", "Second"}) {
    Args args({"-title", t, "-window", "w1"});
    AP_ParseWindowOptions(nullptr, name, title, nullptr, nullptr, window_, &args.argc, args.argv());
    EXPECT_STREQ(defaults->Title, t);
    EXPECT_STREQ(name, "w1");
  }
  // Without a title the kept one stays; "default" resets the rest.
  Args keep({"-default", "-width", "300"});
  AP_ParseWindowOptions(nullptr, name, title, nullptr, nullptr, window_, &keep.argc, keep.argv());
  // This parse gave no title, and a title the user chose survives even -default, while the window
  // name falls back to "window".
  EXPECT_STREQ(defaults->Title, "Second");
  EXPECT_EQ(defaults->Width, 300);
  EXPECT_STREQ(name, "window");
  // A kept default title follows the mode computed now.
  Args author({"-title", "Pictora Author"});
  AP_ParseWindowOptions(nullptr, name, title, nullptr, nullptr, window_, &author.argc,
                        author.argv());
  Args redline({"-redline"});
  AP_ParseWindowOptions(nullptr, name, title, nullptr, nullptr, window_, &redline.argc,
                        redline.argv());
  EXPECT_STREQ(defaults->Title, "Pictora Runtime with Redline");
  AP_SetHostType(1);
}

TEST(ApWindowOptions, DefaultTitles) {
  char out[64];
  struct Case {
    int mode, size;
    const char* title;
  };
  for (const Case& c : {Case{2, 64, "Pictora Runtime"}, Case{6, 64, "Pictora Redline"},
                        Case{4, 8, "Pictora"}, Case{5, 64, ""}, Case{2, 0, "x"}}) {
    // Filled beforehand to tell the edge cases apart: mode 5 has no title and empties the buffer,
    // while a size of 0 leaves the "x" untouched. A size of 8 holds the seven letters of "Pictora"
    // and the terminator.
    std::strcpy(out, "x");
    AP_DefaultWindowTitle(c.mode, out, c.size);
    EXPECT_STREQ(out, c.title) << c.mode << " " << c.size;
  }
  EXPECT_EQ(AP_IsDefaultWindowTitle("Pictora Author"), 1);
  // Only a whole built-in title counts, not the shortened form that a small buffer gives.
  EXPECT_EQ(AP_IsDefaultWindowTitle("Pictora"), 0);
}

TEST_F(ApWindow, UpdateMenus) {
  AP_WindowData* data = AP_GetWindowData(window_);
  AP_SetStartingUp(1);
  EXPECT_EQ(AP_UpdateMenus(window_), 1);
  AP_SetStartingUp(0);
  AP_SetModalDialogName("Prompt for Text");
  EXPECT_EQ(AP_UpdateMenus(window_), 0);
  EXPECT_EQ(AP_UpdateMenus(nullptr), 0);
  AP_SetModalDialogName(nullptr);
  AP_SetScriptCapture(1);
  EXPECT_EQ(AP_UpdateMenus(window_), 0);
  // During script capture the refresh is put off, not lost: the call returns 0 and leaves a mark
  // in the window's record.
  EXPECT_EQ(data->DeferredMenuUpdate, 1);
  data->DeferredMenuUpdate = 0;
  // Called without a window it still marks this window's record, but reports 1 where the call for
  // one window reports 0.
  EXPECT_EQ(AP_UpdateMenus(nullptr), 1);
  EXPECT_EQ(data->DeferredMenuUpdate, 1);
  AP_SetScriptCapture(0);
  data->DeferredMenuUpdate = 0;
  EXPECT_EQ(AP_UpdateMenus(window_), 1);
  EXPECT_EQ(data->DeferredMenuUpdate, 0);
  OB_Window* bare = nullptr;
  ASSERT_EQ(OB_CreateWindow(&bare), 0);
  // A window without a record is refused even though nothing else stands in the way by now.
  EXPECT_EQ(AP_UpdateMenus(bare), 0);
}

}  // namespace
