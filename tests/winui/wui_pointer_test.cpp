// Pop-up menus of a group in a hosted window: the title and ids past the
// entries run nothing, each entry runs its own action; pointer positions
// left of and above the window are handled.
#include "winui/wui_pointer.h"

#include <gtest/gtest.h>

#include <string>

#include "AP/Both/ap_group.h"
#include "AP/Both/ap_group_ext.h"
#include "AP/Both/ap_state.h"
#include "AP/Both/ap_target.h"
#include "model/ob_group.h"
#include "model/ob_sheet.h"
#include "tests/winui/gui_fixture.h"

namespace {

using guitest::CreateHosted;
using guitest::HostWindows;

void AddAction(OB_Sheet* sheet, const char* group, const char* name, const char* value) {
  const char* values[] = {value, nullptr};
  TA_Definition* d = nullptr;
  ASSERT_EQ(TA_Define(name, "action", values, nullptr, nullptr, &d), 1);
  AP_ExtensionQuery q;
  AP_InitExtensionQuery(&q);
  AP_SetAddExtensionQuery(nullptr, name, 1, d, group, nullptr, 0, &q);
  TA_FreeDefinition(d, TA_MASK_ALL, 1);
  ASSERT_EQ(AP_AddGroupExtension(sheet, &q), 1);
  AP_FreeExtensionQuery(&q);
}

TEST(WuiPointer, PopupEntriesRunTheirOwnActionsOnly) {
  ASSERT_NE(guitest::StartUp(), nullptr);
  AP_SetBatch(1);
  {
    HostWindows host(200, 150);
    OB_Window* window = CreateHosted(host.child);
    ASSERT_NE(window, nullptr);
    OB_SheetProperties props{};
    props.name = const_cast<char*>("main");
    props.visibility = 1;
    OB_Sheet* sheet = nullptr;
    ASSERT_EQ(OB_AddSheet(window, nullptr, &props, &sheet), 0);
    OB_SetTargetSheet(sheet);
    AP_SetTargetMode(3);
    AP_SetTargetWindow(window);
    OB_Group* g = nullptr;
    ASSERT_EQ(AP_CreateGroup(sheet, "g", nullptr, &g), 1);
    AddAction(sheet, "g", "first", "changegroup -color green");
    AddAction(sheet, "g", "second", "changegroup -color blue");
    const char* labels[] = {"First", "Second"};
    const char* commands[] = {"first", "second"};
    EXPECT_EQ(WUI_PopupMenu(window, g, "Parts", labels, commands, 2, 10, 10), 1);
    const struct {
      int id;
      int result;
      const char* color;
    } cases[] = {{30999, 0, nullptr},  {31000, 0, nullptr}, {31003, 0, nullptr},
                 {31899, 0, nullptr},  {31002, 1, "blue"},  {31001, 1, "green"}};
    for (const auto& c : cases) {
      EXPECT_EQ(WUI_RunPopupCommand(host.child, c.id), c.result) << c.id;
      if (c.color) EXPECT_STREQ(g->properties.color, c.color) << c.id;
      else EXPECT_EQ(g->properties.color, nullptr) << c.id;
    }
    // A new menu replaces the entries; a menu without entries runs nothing.
    EXPECT_EQ(WUI_PopupMenu(window, g, nullptr, nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(WUI_RunPopupCommand(host.child, 31001), 0);

    // Pointer positions outside the window, as drags give them.
    WUI_EventSource source{1, host.child};
    for (int x : {-20, -32768, 32767}) {
      EXPECT_EQ(WUI_OnMouseMove(&source, x, -5), 1);
      WUI_OnButtonDown(&source, 0, x, -5, 1);
      WUI_OnButtonUp(&source, x, -5);
    }
    WUI_ResetHotspotHover(window);
  }
  guitest::Exit();
}

}  // namespace
