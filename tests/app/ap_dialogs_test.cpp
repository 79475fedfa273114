// Message lines, the cursor table and its slots, and the blink timer.
#include "app/ap_dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_resource.h"
#include "app/ap_state.h"
#include "foundation/wsys.h"

namespace {

std::string g_shown;
std::vector<std::string> g_loadedFiles;
std::vector<int> g_armed;
int g_kills = 0;
bool g_timerRunning = false;

int FakeMessageBox(OB_Window*, const char* text, const char*, int) {
  g_shown = text;
  return 1;
}
// Built-in cursors are their number + 1; files are 100 + the count loaded.
int FakeLoadCursor(int kind, void** handle) {
  *handle = reinterpret_cast<void*>(static_cast<intptr_t>(kind + 1));
  return 1;
}
int FakeLoadCursorFile(const char* path, void** handle) {
  *handle = nullptr;
  const size_t n = std::strlen(path);
  if (n < 4 || std::strcmp(path + n - 4, ".cur") != 0) return 0;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return 0;
  std::fclose(f);
  g_loadedFiles.push_back(path);
  *handle = reinterpret_cast<void*>(static_cast<intptr_t>(100 + g_loadedFiles.size()));
  return 1;
}
void FakeDestroyCursor(void*) {}
// Refuses while a timer runs, as the window system does.
int FakeSetTimer(WSYS_TimerSpec* t) {
  if (g_timerRunning) return 0;
  g_timerRunning = true;
  g_armed.push_back(t->period);
  return 1;
}
void FakeKillTimer(int) {
  ++g_kills;
  g_timerRunning = false;
}

class Dialogs : public testing::Test {
 protected:
  void SetUp() override {
    WSYS_HookTable* t = WSYS_GetHookTable();
    t->MessageBox = FakeMessageBox;
    t->LoadCursor = FakeLoadCursor;
    t->LoadCursorFile = FakeLoadCursorFile;
    t->DestroyCursor = FakeDestroyCursor;
    t->SetTimer = FakeSetTimer;
    t->KillTimer = FakeKillTimer;
    g_shown.clear();
    g_loadedFiles.clear();
    g_armed.clear();
    g_kills = 0;
    g_timerRunning = false;
    char pattern[] = "/tmp/pw_cursorsXXXXXX";
    root_ = mkdtemp(pattern);
    AP_FreeResourceDirs();
  }
  void TearDown() override {
    AP_FreeCursors();
    AP_StopHighlightTimer();
    WSYS_ClearHookTable();
    unsetenv("PICTORA_CURSOR");
    AP_FreeResourceDirs();
    std::string cmd = "rm -rf '" + root_ + "'";
    (void)std::system(cmd.c_str());
  }
  std::string root_;
};

TEST_F(Dialogs, MessageLinesAreJoined) {
  const char* lines[] = {"a", "b", nullptr};
  AP_ShowMessageLines(nullptr, lines, "T", 2);
  EXPECT_EQ(g_shown, "a\nb");
}

TEST_F(Dialogs, CursorFilesOpenByTheirRealNames) {
  // A folder and a file named with capitals: "Hand.cur" replaces the
  // built-in hand in its three slots; a file of another extension is not
  // a cursor.
  const std::string dir = root_ + "/Cursors";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  for (const char* name : {"Hand.cur", "notes.txt"}) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  setenv("PICTORA_CURSOR", dir.c_str(), 1);
  ASSERT_EQ(AP_LoadCursors(), 1);
  ASSERT_EQ(g_loadedFiles.size(), 1u);
  EXPECT_EQ(g_loadedFiles[0], dir + "/Hand.cur");
  void* c = nullptr;
  for (int slot : {2, 10, 14}) {
    AP_GetSlotCursor(slot, &c);
    EXPECT_EQ(c, reinterpret_cast<void*>(101)) << slot;
  }
  // Other slots keep their built-ins; slot 13 has none.
  AP_GetSlotCursor(1, &c);
  EXPECT_EQ(c, reinterpret_cast<void*>(12));  // watch
  AP_GetSlotCursor(13, &c);
  EXPECT_EQ(c, nullptr);

  EXPECT_EQ(AP_SetSlotCursor(10, "WATCH"), 1);
  AP_GetSlotCursor(10, &c);
  EXPECT_EQ(c, reinterpret_cast<void*>(12));
  EXPECT_EQ(AP_SetSlotCursor(10, "nosuch"), 0);
  EXPECT_EQ(AP_SetSlotCursor(10, "default"), 1);
  AP_GetSlotCursor(10, &c);
  EXPECT_EQ(c, reinterpret_cast<void*>(101));
}

TEST_F(Dialogs, TimerPeriodsAndRearming) {
  AP_SetFlashDuration(2.0f);
  AP_SetNativeDuration(0.5f);
  struct Case {
    int ms, phase, elapsed, period;
  } cases[] = {
      {0, 1, 2500, 100},  // 2000 - 2500 is not positive
      {0, 0, 100, 400},
      {250, 3, 0, 250},
      {0, 3, 0, 100},
  };
  for (const Case& c : cases) {
    g_armed.clear();
    // A timer already runs: the new request still arms.
    AP_StartHighlightTimer(c.ms, c.phase, c.elapsed, nullptr);
    ASSERT_EQ(g_armed.size(), 1u) << c.phase;
    EXPECT_EQ(g_armed[0], c.period);
  }
  // Pause and resume keep blinking.
  AP_PauseHighlightTimer();
  g_armed.clear();
  AP_ResumeHighlightTimer();
  ASSERT_EQ(g_armed.size(), 1u);
  EXPECT_EQ(g_armed[0], 100);
}

}  // namespace
