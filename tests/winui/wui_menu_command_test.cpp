// Command texts of menu items on the plug-in host's start-up: the command
// table is the interpreter's vocabulary, a menu command targets its window,
// and an exit inside a text waits for the text to end.
#include "winui/wui_menu_command.h"

#include <gtest/gtest.h>

#include <string>

#include "app/ap_execute.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "foundation/wsys.h"
#include "tests/winui/gui_fixture.h"
#include "winui/wui_host.h"

namespace {

using guitest::CreateHosted;
using guitest::HostWindows;

TEST(WuiMenuCommand, MenuCommandsTargetTheirWindowAndExitAfterTheText) {
  ASSERT_NE(guitest::StartUp(), nullptr);
  AP_SetBatch(1);
  EXPECT_EQ(AP_ExecuteCommand(AP_GetCommandContext(), "zerix_test -a \"b c\""), 1);
  HostWindows host(200, 150);
  OB_Window* window = CreateHosted(host.child);
  ASSERT_NE(window, nullptr);

  AP_SetMagnifierOpen(1);
  WUI_RunMenuCommand(host.child, "zerix_test");
  OB_Window* target = nullptr;
  AP_SetTargetMode(4);
  AP_GetTargetWindow(&target, nullptr);
  EXPECT_NE(target, window);  // refused while the magnifier is open
  AP_SetMagnifierOpen(0);

  WUI_RunMenuCommand(host.child, "zerix_test");
  EXPECT_EQ(AP_GetTargetMode(), 4);
  AP_GetTargetWindow(&target, nullptr);
  EXPECT_EQ(target, window);

  // A text that names an exit takes the window's hover events away first.
  WUI_HostWindow* record = WUI_GetHostWindow(nullptr, window, 0);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->exitFlag, 1);
  WUI_RunMenuCommand(host.child, "zerix_test exitpictora");
  EXPECT_EQ(record->exitFlag, 0);
  record->exitFlag = 1;

  // The exit tears everything down only after the text and its window's
  // queued requests are done; the rest of the text does not run.
  testing::internal::CaptureStdout();
  WUI_RunMenuCommand(host.child, "echo a; exitzerix -force; echo b");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a \n");
  EXPECT_EQ(AP_IsAppInitialised(), 0);
  EXPECT_EQ(AP_GetCommandContext(), nullptr);
  EXPECT_EQ(BSH_GetRunDepth(), 0);
  OB_DestroyApplication();
}

int g_asked = 0;
int AnswerNo(OB_Window*, const char*, const char*, int) {
  ++g_asked;
  return 2;
}

// The exit's words under a host that asks before exiting: none asks (here
// answered No, so nothing ends); -yes asks only when the VerifyExit
// preference wants it; -force asks nothing.
TEST(WuiMenuCommand, ExitWordsChooseWhetherToAsk) {
  ASSERT_NE(guitest::StartUp(), nullptr);
  AP_SetBatch(0);
  AP_SetHostType(1);
  AP_SetVerifyExit(1);
  HostWindows host(200, 150);
  ASSERT_NE(CreateHosted(host.child), nullptr);
  WSYS_GetHookTable()->AskYesNo = AnswerNo;
  for (const char* text : {"exitzerix", "exitzerix -yes"}) {
    g_asked = 0;
    WUI_RunMenuCommand(host.child, text);
    EXPECT_EQ(g_asked, 1) << text;
    EXPECT_EQ(AP_IsAppInitialised(), 1) << text;
  }
  AP_SetVerifyExit(0);
  g_asked = 0;
  WUI_RunMenuCommand(host.child, "exitzerix -yes");
  EXPECT_EQ(g_asked, 0);
  EXPECT_EQ(AP_IsAppInitialised(), 0);
  OB_DestroyApplication();
}

TEST(WuiMenuCommand, ForcedExitAsksNothing) {
  ASSERT_NE(guitest::StartUp(), nullptr);
  AP_SetBatch(0);
  AP_SetHostType(1);
  AP_SetVerifyExit(1);
  HostWindows host(200, 150);
  ASSERT_NE(CreateHosted(host.child), nullptr);
  WSYS_GetHookTable()->AskYesNo = AnswerNo;
  g_asked = 0;
  WUI_RunMenuCommand(host.child, "exitzerix -force");
  EXPECT_EQ(g_asked, 0);
  EXPECT_EQ(AP_IsAppInitialised(), 0);
  OB_DestroyApplication();
}

}  // namespace
