/*
 * Checks the application state's start values and setters, then how the window-system services act
 * on that state. The hook tests set a value, call a WSYS function and look at whether the
 * fixture's counting hook was reached and what came back. The state lasts as long as the process,
 * so the fixture puts batch mode and the modification preference back to their start values.
 */
#include "AP/Both/ap_state.h"

#include <gtest/gtest.h>

#include <string>

#include "AP/Both/ap_structure_view.h"
#include "foundation/wsys.h"

namespace {

TEST(ApState, StartValues) {
  EXPECT_EQ(AP_GetBatch(), 0);
  EXPECT_EQ(AP_GetDisplayModifications(), 1);
  EXPECT_EQ(AP_GetQuiet(), 0);
  EXPECT_STREQ(AP_GetModalDialogName(), "");
}

TEST(ApState, ModalDialogNameKeepsAtMost256Characters) {
  const std::string longName(300, 'x');
  struct Case {
    const char* name;
    const char* in;
    std::string out;
  };
  // The third name starts 44 characters into the 300, leaving exactly the 256 that are kept whole.
  const Case cases[] = {
      {"plain", "Prompt for Text", "Prompt for Text"},
      {"too long", longName.c_str(), std::string(256, 'x')},
      {"exactly 256", longName.c_str() + 44, std::string(256, 'x')},
      {"empty clears", "", ""},
      {"null clears", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A longer name is stored first, so that a leftover tail or an ignored null would show.
    AP_SetModalDialogName("previous name that is rather long");
    AP_SetModalDialogName(c.in);
    EXPECT_EQ(AP_GetModalDialogName(), c.out);
  }
}

TEST(ApState, StructureViewIgnoresForeignEventsAndWindowsWithoutView) {
  for (unsigned mask : {0u, 0x1u, 0x80u, 0x200u, 0xc000000u}) {
    EXPECT_EQ(AP_StructureViewNotify(nullptr, nullptr, mask), 0) << mask;
  }
  AP_UpdateWindowClipBox(nullptr);  // no record: nothing happens
}

// The hook functions consult the application state once the application
// core has installed its services.
int g_boxCalls = 0;
// Taken inside the prompt hook, because the name is empty again once the prompt returns.
std::string g_nameInPrompt;
int g_markCalls = 0;

class ApHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Emptied first, so that no hook of an earlier test remains.
    WSYS_ClearHookTable();
    AP_InstallWindowSystemServices();
    WSYS_HookTable* t = WSYS_GetHookTable();
    t->MessageBox = [](OB_Window*, const char*, const char*, int) { return ++g_boxCalls, 3; };
    t->PromptInteger = [](OB_Window*, int*, int, int, const char*, const char*, const char*) {
      g_nameInPrompt = AP_GetModalDialogName();
      return 1;
    };
    t->DrawModificationMarks = [](DID_Context*, OB_Object*, void*, int, int, int, int) {
      return ++g_markCalls, 1;
    };
    g_boxCalls = g_markCalls = 0;
  }
  void TearDown() override {
    WSYS_ClearHookTable();
    WSYS_SetAppServices(nullptr);
    AP_SetBatch(0);
    AP_SetDisplayModifications(1);
  }
};

// The hook answers 3, so the 1 in batch mode comes from the service.
TEST_F(ApHooksTest, BatchModeSilencesMessageBoxes) {
  AP_SetBatch(1);
  EXPECT_EQ(WSYS_MessageBox(nullptr, "text", "title", 0), 1);
  EXPECT_EQ(g_boxCalls, 0);
  AP_SetBatch(0);
  EXPECT_EQ(WSYS_MessageBox(nullptr, "text", "title", 0), 3);
  EXPECT_EQ(g_boxCalls, 1);
}

TEST_F(ApHooksTest, PromptNamesTheDialogInTheApplicationState) {
  int value = 0;
  EXPECT_EQ(WSYS_PromptInteger(nullptr, &value, 0, 9, "Count", nullptr, "-count"), 1);
  EXPECT_EQ(g_nameInPrompt, "Prompt for Integer");
  EXPECT_STREQ(AP_GetModalDialogName(), "");
}

// Two calls but one count: with the preference off, the hook is not reached.
TEST_F(ApHooksTest, ModificationMarksFollowThePreference) {
  AP_SetDisplayModifications(0);
  EXPECT_EQ(WSYS_DrawModificationMarks(nullptr, nullptr, nullptr, 1, 0, 0, 0), 0);
  AP_SetDisplayModifications(1);
  EXPECT_EQ(WSYS_DrawModificationMarks(nullptr, nullptr, nullptr, 1, 0, 0, 0), 1);
  EXPECT_EQ(g_markCalls, 1);
}

TEST_F(ApHooksTest, SheetListNoticeWithoutWindowRecordReportsNoView) {
  EXPECT_EQ(WSYS_NotifySheetListChanged(nullptr, 1), 0);
  EXPECT_EQ(WSYS_NotifyGroupsChanged(nullptr), 0);
}

}  // namespace
