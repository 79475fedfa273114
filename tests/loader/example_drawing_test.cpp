// The drawing the README opens, examples/plotwing-example.cgm, is made here
// by our own export: a filled panel, a title text and a hotspot group with
// a link and a screen tip, in a WebCGM metafile so that opening it makes
// the link and the tip live (the pointer's hand, the tip, the link handed
// to the browser). When the drawing the export writes, opened as a window
// opens it (the profile taken from the file's own description), reads back
// differently from the kept file (the model dumps differ; the bytes also
// carry the installed fonts' list, which differs between machines), the
// file in the repository is written again and the test fails once, so that
// the new file is committed with the change and never goes stale.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/font_list.h"
#include "loader/cgmx_sheet.h"
#include "loader/cgmx_state.h"
#include "loader/ob_load.h"
#include "model/ob_color.h"
#include "model/ob_create.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_sheet.h"
#include "model/ob_template.h"
#include "tests/loader/cgmx_fixture.h"
#include "tests/loader/cvt_fixture.h"
#include "tests/loader/zxk_load_fixture.h"
#include "tests/model/dump/model_dump.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ExampleDrawing : public zxktest::LoadTest {
 protected:
  OB_ColorEntry* Colour(const char* name) {
    OB_ColorEntry* entry = nullptr;
    EXPECT_EQ(OB_FindColor(sheet_, name, &entry), 0) << name;
    return entry;
  }
  HV_PolylineObject Polygon(std::vector<OB_Point>& points, const char* colour) {
    HV_PolylineObject p{};
    p.geometry.kind = OB_CLOSED_POLYGON;
    p.geometry.npoints = static_cast<int32_t>(points.size());
    p.geometry.points = points.data();
    p.line = OB_SheetDefaultsOf(sheet_)->line;
    p.fill = OB_SheetDefaultsOf(sheet_)->fill;
    p.fill.interiorStyle = 2;
    p.fill.color = Colour(colour);
    p.fill.edgeVisibility = 1;
    return p;
  }
  void Define(OB_Group* group, const char* name, const char* kind,
              std::vector<const char*> values) {
    values.push_back(nullptr);
    TA_Definition* d = nullptr;
    ASSERT_EQ(TA_Define(name, kind, values.data(), nullptr, nullptr, &d), 1) << name;
    OB_GroupProperty* made = nullptr;
    EXPECT_EQ(OB_AddGroupProperty(group, d, &made), 0);
    TA_FreeDefinition(d, TA_MASK_ALL, 1);
  }
};

TEST_F(ExampleDrawing, IsMadeByOurExport) {
  std::vector<OB_Point> panel = {{0, 0, 0}, {400, 0, 0}, {400, 300, 0}, {0, 300, 0}, {0, 0, 0}};
  HV_PolylineObject background = Polygon(panel, "yellow");
  ASSERT_NE(cgmxtest::Add(sheet_, OB_KIND_POLYLINE, &background), nullptr);

  // The title.
  std::u16string title = u"plotwing example";
  std::vector<uint16_t> wide(title.begin(), title.end());
  wide.push_back(0);
  HV_TextObject text{};
  text.content.text = wide.data();
  text.content.location = {40, 250, 0};
  OB_TextAttributes& a = text.attributes;
  a = OB_SheetDefaultsOf(sheet_)->text;
  a.font = FONT_GetDefaultEntry();
  a.height = 24;
  a.upVector[0] = 0;
  a.upVector[1] = 1;
  a.baseVector[0] = 1;
  a.baseVector[1] = 0;
  a.expansion = 1;
  a.color = Colour("black");
  ASSERT_NE(cgmxtest::Add(sheet_, OB_KIND_TEXT, &text), nullptr);

  // A hotspot group: a red valve that links to a page.
  OB_GroupProperties props{};
  props.name = const_cast<char*>("valve");
  props.description = const_cast<char*>("grobject");
  props.sensitivity = 1;
  props.visibility = 1;
  OB_Group* valve = nullptr;
  ASSERT_EQ(OB_AddGroup(sheet_, &props, &valve), 0);
  // The link's address, title and the frame it opens in: a page of its own.
  Define(valve, "linkuri", "action",
         {"https://en.wikipedia.org/wiki/Computer_Graphics_Metafile", "", "_blank"});
  Define(valve, "screentip", "text", {"Valve V-101: open the CGM article"});
  std::vector<OB_Point> body = {{150, 60, 0}, {250, 60, 0}, {250, 160, 0}, {150, 160, 0},
                                {150, 60, 0}};
  // The valve's own shape is where the pointer finds it.
  HV_PolylineObject shape = Polygon(body, "red");
  shape.group = valve;
  ASSERT_NE(cgmxtest::Add(sheet_, OB_KIND_POLYLINE, &shape), nullptr);

  // Written under its own name: the file name is the metafile's name.
  std::string folder = cvttest::TempPath("example");
  std::remove(folder.c_str());
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::string written = folder + "/plotwing-example.cgm";
  CGMX_ExportOptions options = cgmxtest::Options(4, 1, 1);
  options.profileKind = CGMX_PROFILE_WEBCGM;
  // The description names the profile: without it a reader takes the link
  // and the tip for plain group properties.
  options.description = const_cast<char*>("ProfileId:WebCGM ProfileEd:2.0");
  ASSERT_EQ(CGMX_SaveSheet(sheet_, written.c_str(), &options, nullptr, nullptr, nullptr), 0);
  std::string fresh = ReadAll(written);
  ASSERT_FALSE(fresh.empty());

  auto dump = [](const std::string& path) {
    OB_SheetProperties p{};
    p.name = const_cast<char*>("read");
    p.scale = 1.0f;
    OB_Sheet* sheet = OB_NewSheet(&p);
    std::string out;
    // The folder read from is no part of the drawing: both files have one name.
    if (OB_LoadCgmIntoSheet(path.c_str(), sheet, nullptr, nullptr) == 0 &&
        OB_SetSheetFileName(sheet, "plotwing-example.cgm") == 0)
      out = DumpSheet(sheet);
    ZXK_CloseCgm();
    OB_DestroySheet(sheet);
    return out;
  };
  std::string kept_path = std::string(PW_TEST_SOURCE_DIR) + "/../../examples/plotwing-example.cgm";
  std::string fresh_dump = dump(written);
  std::remove(written.c_str());
  rmdir(folder.c_str());
  ASSERT_FALSE(fresh_dump.empty());
  EXPECT_NE(fresh_dump.find("valve"), std::string::npos);
  // The link answers a press and the tip the pointer's entering and leaving.
  for (const char* live : {"WebCGM_button1press", "WebCGM_cursorenter", "WebCGM_cursorexit"})
    EXPECT_NE(fresh_dump.find(live), std::string::npos) << live << "\n" << fresh_dump;
  if (dump(kept_path) != fresh_dump) {
    std::ofstream(kept_path, std::ios::binary) << fresh;
    FAIL() << kept_path << " was written again from the export: commit it";
  }
}

}  // namespace
