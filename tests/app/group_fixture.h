// A window whose pictures hold groups, read from clear-text drawings under
// the WebCGM profile (so that grobjects carry their "name", "linkuri",
// "screentip" and "viewcontext" extensions), with a window size, a fitted
// view and the command table's context.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ap_group.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "commands/zx_commands.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "model/ob_group.h"
#include "model/ob_window.h"
#include "tests/app/open_fixture.h"

namespace grouptest {

// A grobject with a filled rectangle and optional attributes.
inline std::string Grobject(const std::string& id, int x0, int y0, int x1, int y1,
                            const std::string& attributes = "") {
  return "BEGAPS '" + id + "' 'grobject' STLIST;\n" + attributes + "BEGAPSBODY;\nRECT (" +
         std::to_string(x0) + "," + std::to_string(y0) + ") (" + std::to_string(x1) + "," +
         std::to_string(y1) + ");\nENDAPS;\n";
}

inline std::string Attribute(const std::string& name, const std::vector<std::string>& values) {
  std::string text = "APSATTR '" + name + "' \"14 " + std::to_string(values.size());
  for (const std::string& v : values) text += " '" + v + "'";
  return text + "\";\n";
}

inline std::string GroupPicture(const std::string& name, const std::string& body) {
  return "BEGPIC '" + name + "';\nVDCEXT (0,0) (100,100);\nBEGPICBODY;\nINTSTYLE SOLID;\n" + body +
         "ENDPIC;\n";
}

inline std::string WebCgm(const std::vector<std::string>& pictures) {
  std::string text = "BEGMF 'groups';\nMFVERSION 4;\nMFDESC 'ProfileId:WebCGM ProfileEd:2.0';\n";
  for (const std::string& p : pictures) text += p;
  return text + "ENDMF;\n";
}

class GroupTest : public aptest::OpenTest {
 protected:
  void SetUp() override {
    aptest::OpenTest::SetUp();
    hooks_ = *WSYS_GetHookTable();
    record_.WindowMode = 3;
    record_.Hosted = 1;
    OB_PutWindowSize(window_, 200, 200);
    if (!AP_GetCommandContext()) AP_CreateCommandContext(ZX_CommandTable);
    AP_SetAllTargetSlots(window_);
    AP_SetTargetMode(3);
    AP_SetGroupPickMode(6);
  }
  void TearDown() override {
    AP_SetHoverGroup(nullptr);
    AP_SetHoverGroupMember(nullptr);
    AP_SetHoverObject(nullptr);
    AP_SetGroupPickMode(4);
    AP_SetAllTargetSlots(nullptr);
    *WSYS_GetHookTable() = hooks_;
    aptest::OpenTest::TearDown();
  }
  // Reads the drawing into the window and fits the view to it.
  void Load(const std::vector<std::string>& pictures) {
    const std::string path = Write("groups.cgm", WebCgm(pictures));
    ASSERT_EQ(Open(path), 1) << UT_LastError;
    OB_Sheet** sheets = nullptr;
    int count = 0;
    ASSERT_EQ(OB_ListWindowSheets(window_, &sheets, &count), 0);
    for (int i = 0; i < count; ++i) sheets[i]->properties.visibility = 1;
    if (count > 0) OB_SetTargetSheet(sheets[0]);
    std::free(sheets);
    AP_ZoomToBox(window_, 0, 0, 100, 100, 0, 0, 1);
    AP_BuildActiveGroupLists(window_);
  }
  OB_Sheet* SheetNamed(const char* name) {
    OB_Sheet* sheet = nullptr;
    AP_FindSheet(window_, name, &sheet);
    return sheet;
  }
  OB_Group* Group(const char* sheet, const char* name) {
    return OB_FindGroup(SheetNamed(sheet), name);
  }
  WSYS_HookTable hooks_{};
};

}  // namespace grouptest
