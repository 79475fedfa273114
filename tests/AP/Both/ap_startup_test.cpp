// Start-up and exit on the headless window system, as the plug-in and the
// run-time host call them.
#include "AP/Both/ap_startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AP/Both/ap_resource.h"
#include "AP/Both/ap_state.h"
#include "foundation/hitrgn.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_window.h"
#include "platform/win32/user_api.h"

namespace {

namespace fs = std::filesystem;

// The slots of a function table, read as words.
template <typename Table>
std::vector<uintptr_t> Slots(const Table* table) {
  // The vector holds whole words only, so the table's size must be a multiple of a word or the
  // copy below would run past its end. The static asserts in the plug-in test pin this for both
  // tables.
  std::vector<uintptr_t> words(sizeof(Table) / sizeof(uintptr_t));
  std::memcpy(words.data(), table, sizeof(Table));
  return words;
}

// Counts the slots that are not null, which tells an installed table (25 for the hit-region
// operations) from a cleared one (0).
template <typename Table>
int SetSlots(const Table* table) {
  int set = 0;
  for (uintptr_t w : Slots(table)) set += w != 0;
  return set;
}

// Gives each test a scratch install folder named after the process and, afterwards, an ended
// application, so no test starts on the state of another.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("pw_ap_startup_" + std::to_string(getpid()));
    fs::create_directories(root_);
    setenv("PICTORA", root_.c_str(), 1);
    AP_FreeResourceDirs();
  }
  void TearDown() override {
    // A failed assertion can leave a test with the application still running. The forced exit ends
    // it without asking a question, before the application object is destroyed.
    if (AP_IsAppInitialised()) AP_ExitRequest(AP_EXIT_FORCED, 1);
    OB_DestroyApplication();
    unsetenv("PICTORA");
    AP_FreeResourceDirs();
    fs::remove_all(root_);
  }
  static HWND Desktop() { return GetDesktopWindow(); }
  static int Start(const char* line, int host) {
    return AP_StartUp(nullptr, Desktop(), line, host);
  }
  fs::path root_;
};

int g_boxCalls = 0;

// The plug-in's start-up: host type 3, the desktop window, an empty line;
// then exit, twice in one process.
TEST_F(StartupTest, PluginStartUpInstallsOnceAndExitLeavesNothing) {
  static_assert(sizeof(HITRGN_OpTable) == 25 * sizeof(uintptr_t));
  static_assert(sizeof(WSYS_HookTable) == WSYS_SLOT_COUNT * sizeof(uintptr_t));
  // The second round repeats every check on the same process, so anything the first exit left
  // behind would show up as a failed start or a wrong value.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Start("", AP_HOST_PLUGIN), 1);
    OB_Window* main = AP_GetMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->properties.name, "main_app_window");
    EXPECT_EQ(GetPropA(Desktop(), "ob_handle"), main);
    for (int mode = 1; mode <= 5; ++mode) EXPECT_EQ(AP_GetTargetSlot(mode), main) << mode;
    EXPECT_EQ(AP_GetHostType(), AP_HOST_PLUGIN);
    EXPECT_EQ(AP_GetStartingUp(), 0);
    EXPECT_EQ(SetSlots(HITRGN_GetOpTable()), 25);

    // The window-system services read the state: a batch message box
    // answers 1 without calling its slot.
    g_boxCalls = 0;
    // The hook answers 3, so the 1 expected below can only come from the service itself. A lambda
    // without captures converts to the slot's function pointer, which is why the count is kept in
    // a global.
    WSYS_GetHookTable()->MessageBox = [](OB_Window*, const char*, const char*, int) {
      return ++g_boxCalls, 3;
    };
    AP_SetBatch(1);
    EXPECT_EQ(WSYS_MessageBox(nullptr, "text", "title", 0), 1);
    EXPECT_EQ(g_boxCalls, 0);

    // The one-time initialisation does not run twice.
    OB_Window* other = nullptr;
    ASSERT_EQ(OB_CreateWindow(&other), 0);
    // A second window is offered as the main one: the call must answer 0 and leave the first
    // window in place.
    EXPECT_EQ(AP_InitApp(other, nullptr), 0);
    EXPECT_EQ(AP_GetMainWindow(), main);

    // An answer of 0 does not prove that the application ended, since a refused exit gives 0 too
    // (see "ask, no" in ExitModes). The checks that follow do.
    EXPECT_EQ(AP_ExitRequest(AP_EXIT_FORCED, AP_HOST_PLUGIN), 0);
    EXPECT_EQ(AP_IsAppInitialised(), 0);
    EXPECT_EQ(SetSlots(WSYS_GetHookTable()), 0);
    EXPECT_EQ(SetSlots(HITRGN_GetOpTable()), 0);
    EXPECT_EQ(GetPropA(Desktop(), "ob_handle"), nullptr);
    EXPECT_EQ(AP_GetMainWindow(), nullptr);
    EXPECT_EQ(AP_GetTargetSlot(1), nullptr);
    EXPECT_EQ(AP_GetBatch(), 0);
    OB_DestroyApplication();
  }
}

TEST_F(StartupTest, VersionOptionEndsTheProcess) {
  // The threadsafe style runs the test binary again for the child instead of only forking it. The
  // exit happens in that child, and the text is matched against what it wrote to stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Start("-v", AP_HOST_RUNTIME), ::testing::ExitedWithCode(0), "Pictora Runtime");
}

// A line that as a whole names an existing file becomes "-cgm -f file", and a quoted one also
// keeps its original text as a fourth word. With " -batch" appended the line is no longer a file
// name, so it is split at blanks into two words.
TEST_F(StartupTest, StartLineWords) {
  const std::string file = (root_ / "plant.cgm").string();
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  struct Case {
    std::string line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {file, {"-cgm", "-f", file}},
      {"\"" + file + "\"", {"-cgm", "-f", file, "\"" + file + "\""}},
      {"nosuchfile.cgm", {"nosuchfile.cgm"}},
      {file + " -batch", {file, "-batch"}},
      {"  -width   300 ", {"-width", "300"}},
  };
  for (const Case& c : cases) {
    int count = -1;
    char** words = AP_SplitStartLine(c.line.c_str(), &count);
    ASSERT_NE(words, nullptr);
    std::vector<std::string> got(words, words + count);
    EXPECT_EQ(got, c.words) << c.line;
    // The array ends with a null after the counted words, so for the empty line the first entry is
    // already null.
    EXPECT_EQ(words[count], nullptr);
    AP_FreeStartWords(words);
  }
}

// "-nowindow" alone gives 0, but 1 together with "-stdin" or "-server". Options may be shortened,
// as "-verb" and "-maxc" show, while "-bat" is ignored and "-maxcolors x" leaves the limit at 256.
TEST_F(StartupTest, StartOptionsOfTheRuntimeHost) {
  struct Case {
    const char* line;
    int result;
    int batch, verifyExit, verbose, maxColors;
  } cases[] = {
      {"", 1, 0, 0, 0, 256},
      {"-nowindow", 0, 0, 0, 0, 256},
      {"-nowindow -stdin", 1, 0, 0, 0, 256},
      {"-nowindow -server 2711", 1, 0, 0, 0, 256},
      {"-batch -verifyexit -verb -maxc 64", 1, 1, 1, 1, 64},
      {"-bat -maxcolors x", 1, 0, 0, 0, 256},  // too short a prefix, no number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Start(c.line, AP_HOST_RUNTIME), c.result);
    EXPECT_EQ(AP_IsAppInitialised(), 1);  // set up even when the result is 0
    EXPECT_EQ(AP_GetBatch(), c.batch);
    EXPECT_EQ(AP_GetVerifyExit(), c.verifyExit);
    EXPECT_EQ(AP_GetVerbose(), c.verbose);
    EXPECT_EQ(AP_GetMaxColors(), c.maxColors);
    // The exit also resets the options: the row with "-batch" and 64 colours is followed by one
    // that expects batch 0 and 256 again.
    AP_ExitRequest(AP_EXIT_FORCED, AP_HOST_RUNTIME);
    OB_DestroyApplication();
  }
}

int g_questions = 0;
int g_answer = 0;

// The hook's answer 3 means yes and 2 means no. Batch mode refuses an asking exit without a
// question, whereas kind 4 exits without one even though the answer would be no. Only the
// check-only mode returns 1, and it leaves the application running.
TEST_F(StartupTest, ExitModes) {
  struct Case {
    const char* name;
    int mode, verifyExit, batch, kind, answer;
    int result, exited, asked;
  } cases[] = {
      {"ask, yes", AP_EXIT_ASK, 0, 0, 1, 3, 0, 1, 1},
      {"ask, no", AP_EXIT_ASK, 0, 0, 1, 2, 0, 0, 1},
      {"ask author, yes", AP_EXIT_ASK, 0, 0, 0, 3, 0, 1, 1},
      {"ask in batch", AP_EXIT_ASK, 0, 1, 1, 3, 0, 0, 0},
      {"ask, kind 4 asks nothing", AP_EXIT_ASK, 0, 0, 4, 2, 0, 1, 0},
      {"forced", AP_EXIT_FORCED, 1, 0, 1, 2, 0, 1, 0},
      {"check only", AP_EXIT_CHECK_ONLY, 1, 0, 1, 2, 1, 0, 0},
      {"verify off", AP_EXIT_ASK_IF_VERIFY, 0, 0, 1, 2, 0, 1, 0},
      {"verify on, no", AP_EXIT_ASK_IF_VERIFY, 1, 0, 1, 2, 0, 0, 1},
      {"verify on, yes", AP_EXIT_ASK_IF_VERIFY, 1, 0, 1, 3, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Start("", AP_HOST_RUNTIME), 1);
    AP_SetVerifyExit(c.verifyExit);
    AP_SetBatch(c.batch);
    g_questions = 0;
    g_answer = c.answer;
    // Exit empties the hook table, so the hook has to be set again after every start.
    WSYS_GetHookTable()->AskYesNo = [](OB_Window*, const char*, const char*, int) {
      return ++g_questions, g_answer;
    };
    EXPECT_EQ(AP_ExitRequest(c.mode, c.kind), c.result);
    EXPECT_EQ(AP_IsAppInitialised() == 0, c.exited == 1);
    EXPECT_EQ(g_questions, c.asked);
    // Rows whose exit was refused are still running here and must be ended before the next row
    // starts.
    if (AP_IsAppInitialised()) AP_ExitRequest(AP_EXIT_FORCED, c.kind);
    OB_DestroyApplication();
  }
}

// Without a host window only the instance handle is kept.
TEST_F(StartupTest, NoHostWindow) {
  int instance = 0;
  // The answer is 1 although "-nowindow" alone gives the runtime host 0 when it has a window.
  EXPECT_EQ(AP_StartUp(&instance, nullptr, "-nowindow", AP_HOST_PLUGIN), 1);
  EXPECT_EQ(AP_GetInstanceHandle(), &instance);
  EXPECT_EQ(AP_IsAppInitialised(), 0);
  EXPECT_EQ(OB_GetApplication(), nullptr);
}

}  // namespace
