// Windows opened with options: every window after the first of the process
// starts with its prompt canvas on its whole client area.
#include <gtest/gtest.h>

#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_window.h"

namespace {

int g_resets = 0;
OB_Window* g_opened = nullptr;

int Accept(AP_WindowData*, void*) {
  return 1;
}
OB_Window* OpenGiven(OB_Window*, void*, OB_Window** out, void*) {
  if (out) *out = g_opened;
  return g_opened;
}
void CountReset(PromptContext*) {
  ++g_resets;
}

TEST(OpenWindowWithOptions, LaterWindowsStartFromTheirWholeClientArea) {
  ASSERT_EQ(OB_CreateApplication(15), 0);
  WSYS_HookTable* hooks = WSYS_GetHookTable();
  hooks->InitWindowData = Accept;
  hooks->OpenWindow = OpenGiven;
  hooks->ResetCanvasGeometry = CountReset;
  ASSERT_EQ(OB_CreateWindow(&g_opened), 0);
  ASSERT_EQ(AP_CreateWindowData(g_opened, nullptr), 1);
  AP_WindowOptions options{};
  AP_SetDefaultWindowOptions(&options);
  OB_Window* out = nullptr;
  // The first of the process keeps the canvas the window system gave it.
  ASSERT_EQ(AP_OpenWindowWithOptions(nullptr, nullptr, &out, &options), 1);
  ASSERT_EQ(out, g_opened);
  g_resets = 0;
  for (int later = 1; later <= 2; ++later) {
    ASSERT_EQ(AP_OpenWindowWithOptions(nullptr, nullptr, &out, &options), 1);
    EXPECT_EQ(g_resets, later);
  }
  AP_DestroyWindowData(g_opened);
  OB_DestroyWindow(g_opened);
  g_opened = nullptr;
  WSYS_ClearHookTable();
  OB_DestroyApplication();
}

}  // namespace
