// Pop-up menus of a group in a hosted window: the title and ids past the
// entries run nothing, each entry runs its own action; pointer positions
// left of and above the window are handled.
#include "winui/wui_pointer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/ap_group.h"
#include "app/ap_group_ext.h"
#include "app/ap_hotspot.h"
#include "app/ap_link.h"
#include "app/ap_opencgm.h"
#include "app/ap_sheet.h"
#include "app/ap_startup.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "model/ob_group.h"
#include "model/ob_sheet.h"
#include "tests/winui/gui_fixture.h"
#include "winui/wui_repaint.h"

namespace {

using guitest::CreateHosted;
using guitest::HostWindows;

// Wraps one value in an "action" definition, turns that into an extension query for the named
// group and adds it to the sheet. The name is what a menu entry or an event later refers to; the
// value is what it runs. The function returns void because the ASSERT macros need that, so a
// failed one leaves only this helper and the calling test goes on.
void AddAction(OB_Sheet* sheet, const char* group, const char* name, const char* value) {
  // The null entry ends the list, as no count is passed with it.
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

// The group's color serves as the witness: it starts null, and each action sets a different one,
// so both whether an entry ran and which one ran can be read from it.
TEST(WuiPointer, PopupEntriesRunTheirOwnActionsOnly) {
  ASSERT_NE(guitest::StartUp(), nullptr);
  AP_SetBatch(1);
  {
    // The inner block makes the host windows go away before guitest::Exit runs.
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
    // With two entries, 31000 is the title, 31001 and 31002 are the entries, and 31003 is the
    // first id past them. The ids that run nothing come first, because the color is no longer null
    // once an action has run. Running 31002 before 31001 then shows blue replaced by green, so
    // neither result can be left over from the other.
    const struct {
      int id;
      int result;
      const char* color;
    } cases[] = {{30999, 0, nullptr}, {31000, 0, nullptr}, {31003, 0, nullptr},
                 {31899, 0, nullptr}, {31002, 1, "blue"},  {31001, 1, "green"}};
    for (const auto& c : cases) {
      EXPECT_EQ(WUI_RunPopupCommand(host.child, c.id), c.result) << c.id;
      if (c.color)
        EXPECT_STREQ(g->properties.color, c.color) << c.id;
      else
        EXPECT_EQ(g->properties.color, nullptr) << c.id;
    }
    // A new menu replaces the entries; a menu without entries runs nothing.
    EXPECT_EQ(WUI_PopupMenu(window, g, nullptr, nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(WUI_RunPopupCommand(host.child, 31001), 0);

    // Pointer positions outside the window, as drags give them.
    WUI_EventSource source{1, host.child};
    // -32768 and 32767 are the ends of the signed 16-bit range in which mouse messages carry a
    // coordinate. Each press is followed by its release, so no button is still down when the next
    // position is tried.
    for (int x : {-20, -32768, 32767}) {
      EXPECT_EQ(WUI_OnMouseMove(&source, x, -5), 1);
      WUI_OnButtonDown(&source, 0, x, -5, 1);
      WUI_OnButtonUp(&source, x, -5);
    }
    WUI_ResetHotspotHover(window);
  }
  guitest::Exit();
}

// Paints as the plug-in's window procedure does.
LRESULT PaintingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcA(window, message, wparam, lparam);
  PAINTSTRUCT paint{};
  // BeginPaint also validates the update region; without it the window would keep receiving
  // WM_PAINT.
  HDC dc = BeginPaint(window, &paint);
  WUI_PaintWindow(window, dc, 0);
  EndPaint(window, &paint);
  return 0;
}

// Actions that change what lies under the pointer (here links between two
// pictures, each group's entry showing the other picture) make the pointer
// hover another group, whose entry changes it back: the tracking after each
// action re-enters the events, and that stops at its depth with a
// diagnostic.
TEST(WuiPointer, ViewMovingActionsStopReentering) {
  ASSERT_NE(guitest::StartUp(), nullptr);
  AP_SetBatch(1);
  // The pick mode outlives the window, so the end of the test sets it to 4 for whatever runs next
  // in this process.
  AP_SetGroupPickMode(6);
  const std::string path = "/tmp/pw_wui_pointer_" + std::to_string(getpid()) + ".cgm";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is opened below. Both pictures have their rectangle in the same place, which keeps a
  // group under a pointer that does not move.
  std::ofstream(path)
      << "BEGMF 'p';\nMFVERSION 4;\n"
         "BEGPIC 'one';\nVDCEXT (0,0) (100,100);\nBEGPICBODY;\nINTSTYLE SOLID;\n"
         "BEGAPS 'g1' 'grobject' STLIST;\nBEGAPSBODY;\nRECT (20,20) (80,80);\nENDAPS;\n"
         "ENDPIC;\n"
         "BEGPIC 'two';\nVDCEXT (0,0) (100,100);\nBEGPICBODY;\nINTSTYLE SOLID;\n"
         "BEGAPS 'g2' 'grobject' STLIST;\nBEGAPSBODY;\nRECT (20,20) (80,80);\nENDAPS;\n"
         "ENDPIC;\nENDMF;\n";
  {
    HostWindows host(200, 200);
    SetWindowLongPtrA(host.child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PaintingProc));
    OB_Window* window = CreateHosted(host.child);
    ASSERT_NE(window, nullptr);
    AP_SetFocusWindow(window);
    int type = 1;
    AP_OpenCgmRequest request{};
    request.window = window;
    request.path = const_cast<char*>(path.c_str());
    request.sheetName = "";
    request.sheetType = &type;
    request.redlineOption = 2;
    request.scale = 1.0f;
    ASSERT_EQ(AP_OpenCgmSheet(&request), 1);
    const struct {
      const char* sheet;
      const char* group;
      const char* link;
    } pictures[] = {{"one", "g1", "#pictid(two)"}, {"two", "g2", "#pictid(one)"}};
    // Builds one half of the loop per picture: entering g1 raises cursorenter, which lists @ZX_go,
    // which executes linkuri, which shows picture two. There g2 lies under the pointer and leads
    // back to picture one in the same way.
    for (const auto& p : pictures) {
      OB_Sheet* sheet = nullptr;
      ASSERT_EQ(AP_FindSheet(window, p.sheet, &sheet), 1);
      sheet->properties.visibility = 1;
      OB_SetTargetSheet(sheet);
      AddAction(sheet, p.group, "linkuri", p.link);
      AddAction(sheet, p.group, "@ZX_go", "execute -extension linkuri");
      // An event's values are names of actions of the group, not command texts.
      const char* listed[] = {"@ZX_go", nullptr};
      TA_Definition* d = nullptr;
      ASSERT_EQ(TA_Define("cursorenter", "event", listed, nullptr, nullptr, &d), 1);
      AP_ExtensionQuery q;
      AP_InitExtensionQuery(&q);
      AP_SetAddExtensionQuery(nullptr, "cursorenter", 1, d, p.group, nullptr, 0, &q);
      TA_FreeDefinition(d, TA_MASK_ALL, 1);
      ASSERT_EQ(AP_AddGroupExtension(sheet, &q), 1);
      AP_FreeExtensionQuery(&q);
    }
    AP_FollowLink(window, "#pictid(one)", 1, nullptr, 0);
    AP_WindowResized(window, 0, 200, 200);
    // The box is the whole extent of either picture, so the rectangle from 20 to 80 is in view
    // around its centre.
    AP_ZoomToBox(window, 0, 0, 100, 100, 0, 0, 1);
    AP_BuildActiveGroupLists(window);
    HDC dc = GetDC(host.child);
    WUI_PaintWindow(host.child, dc, 0);
    ReleaseDC(host.child, dc);
    float px = 0, py = 0;
    // World point (50,50) is inside both rectangles; it is converted because the event takes
    // device pixels.
    ASSERT_EQ(AP_ViewWorldToDevice(window, 50, 50, &px, &py), 1);
    WUI_EventSource source{1, host.child};
    testing::internal::CaptureStderr();
    // A single move is enough, as the re-entered events all happen inside this call. That it
    // returns at all shows that the chain ends.
    WUI_OnMouseMove(&source, static_cast<int>(px), static_cast<int>(py));
    const std::string said = testing::internal::GetCapturedStderr();
    // Only the start of the message is matched, so the test does not depend on the depth it
    // reports.
    EXPECT_NE(said.find("[WUI_HotspotEvent] ***Events re-entered deeper than"), std::string::npos)
        << said;
  }
  std::remove(path.c_str());
  AP_SetGroupPickMode(4);
  guitest::Exit();
}

}  // namespace
