// The reply channel, the capture buffers and the status line.
#include "app/ap_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ap_state.h"
#include "foundation/wsys.h"

namespace {

// Follows replies to the console, the host callback, the capture buffers and the status line.
// Hooks are plain function pointers, so the fakes are lambdas without captures and leave what they
// receive in these globals. SetUp empties them, and TearDown resets the hook table and the
// settings, which would otherwise carry over into the next test.
std::vector<std::string> g_console, g_host, g_report;

class Reply : public testing::Test {
 protected:
  void SetUp() override {
    g_console.clear();
    g_host.clear();
    g_report.clear();
  }
  void TearDown() override {
    WSYS_ClearHookTable();
    AP_SetConsoleLinked(0);
    AP_SetScriptCapture(0);
    AP_SetHostType(1);
    AP_SetHostReplyCallback(nullptr);
    AP_ClearCaptureBuffers();
  }
};

TEST_F(Reply, ConsoleLineWithoutOperationGoesToStandardOutput) {
  AP_SetConsoleLinked(1);
  // A null text is refused with 0, whereas an empty one succeeds and prints nothing. A line end is
  // added only where the text lacks one.
  EXPECT_EQ(AP_Reply(nullptr, nullptr), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(AP_Reply(nullptr, ""), 1);
  EXPECT_EQ(AP_Reply(nullptr, "one"), 1);
  EXPECT_EQ(AP_Reply(nullptr, "two\n"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "one\ntwo\n");
  // In the plug-in the host gets the reply and prints it quoted: nothing
  // raw reaches the standard output it shares.
  AP_SetHostType(3);
  testing::internal::CaptureStdout();
  AP_Reply(nullptr, "geturl _top \"javascript:alert(1)\"");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Reply, EveryChannelGetsTheWholeText) {
  AP_SetConsoleLinked(1);
  AP_SetHostType(3);
  WSYS_GetHookTable()->WriteConsoleLine = [](const char* t) {
    g_console.push_back(t);
    return 1;
  };
  // The host answers 7 and the console 1, so a result of 7 shows that the host's answer is the one
  // passed back.
  AP_SetHostReplyCallback([](const char* t) {
    g_host.push_back(t);
    return 7;
  });
  std::string names;
  // Ten names of 8 bytes and ninety of 9 make 890, so a channel that cut its text at 255 would be
  // noticed.
  for (int i = 0; i < 100; ++i) names += "sheet_" + std::to_string(i) + "\n";
  ASSERT_GT(names.size(), 255u);
  EXPECT_EQ(AP_ReplyString(nullptr, names.c_str()), 7);
  EXPECT_EQ(AP_ReplyBox(nullptr, 1, 2, 3.5, -4), 7);
  EXPECT_EQ(g_console,
            (std::vector<std::string>{names, "1.000000  2.000000  3.500000  -4.000000"}));
  EXPECT_EQ(g_host, g_console);
  // Outside the plug-in the host function is not used.
  AP_SetHostType(1);
  EXPECT_EQ(AP_ReplySingle(nullptr, 0.25), 1);
  EXPECT_EQ(g_console.back(), "0.250000");
  EXPECT_EQ(g_host.size(), 2u);
}

TEST_F(Reply, ScriptCaptureKeepsTenOfEachKind) {
  AP_SetScriptCapture(1);
  // One round more than the buffers hold. The eleventh value is dropped and the first ten stay in
  // place, so index 9 still reads 9 and index 10 fails.
  for (int i = 0; i < 11; ++i) {
    AP_CaptureInteger(i);
    AP_ReplySingle(nullptr, i * 0.5);
    AP_ReplyString(nullptr, std::to_string(i).c_str());
  }
  // Points share one buffer: this one takes index 0 and the box adds its corners at 1 and 2, so
  // index 2 gives 5, 6.
  AP_ReplyPoint(nullptr, 1, 2);
  AP_ReplyBox(nullptr, 3, 4, 5, 6);
  int v = -1;
  float f = 0, x = 0, y = 0;
  const char* s = nullptr;
  EXPECT_EQ(AP_GetCapturedInteger(9, &v), 1);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(AP_GetCapturedInteger(10, &v), 0);
  EXPECT_EQ(AP_GetCapturedSingle(3, &f), 1);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(AP_GetCapturedString(9, &s), 1);
  EXPECT_STREQ(s, "9");
  EXPECT_EQ(AP_GetCapturedString(10, &s), 0);
  EXPECT_EQ(AP_GetCapturedPoint(2, &x, &y), 1);
  EXPECT_EQ(x, 5.0f);
  EXPECT_EQ(y, 6.0f);
  EXPECT_EQ(AP_GetCapturedPoint(3, &x, &y), 0);
  EXPECT_EQ(AP_GetCapturedInteger(-1, &v), 0);
  AP_ClearCaptureBuffers();
  EXPECT_EQ(AP_GetCapturedString(0, &s), 0);
  EXPECT_EQ(AP_GetCapturedInteger(0, &v), 0);
}

TEST_F(Reply, StatusCountFillsCountsAndPlural) {
  WSYS_HookTable* hooks = WSYS_GetHookTable();
  hooks->IsWindowOpen = [](OB_Window*) { return 1; };
  hooks->SetReportAreaText = [](OB_Window*, const char* t) { g_report.push_back(t); };
  // The fakes ignore their window, so the address of another object can stand in for one.
  OB_Window* window = reinterpret_cast<OB_Window*>(&g_report);
  const int one[] = {1}, three[] = {3}, two[] = {2, 5};
  EXPECT_EQ(AP_ShowStatusCount(window, "# object& grouped", one), 1);
  EXPECT_EQ(AP_ShowStatusCount(window, "# object& grouped", three), 1);
  EXPECT_EQ(AP_ShowStatusCount(window, "# object& grouped", nullptr), 1);
  // Each # takes the next count, giving 2 and 5; the first & turns into "s" and the second stays
  // as text. Without counts, as above, # stays and & disappears.
  EXPECT_EQ(AP_ShowStatusCount(window, "# of # item& & more", two), 1);
  EXPECT_EQ(AP_ShowStatusCount(window, nullptr, nullptr), 1);
  EXPECT_EQ(g_report, (std::vector<std::string>{"1 object grouped", "3 objects grouped",
                                                "# object grouped", "2 of 5 items & more", ""}));
  hooks->IsWindowOpen = nullptr;
  EXPECT_EQ(AP_ShowStatusCount(window, "x", nullptr), 0);
}

}  // namespace
