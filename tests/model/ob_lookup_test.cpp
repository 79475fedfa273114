/*
 * Finds windows, sheets, views, groups and hotspot links by name, sets and reads names, computes
 * centres and reads a sheet's metafile settings, checking each result. The tests build on the
 * window and sheet of the shared fixture. Two signals are read together: a return of 1 with the
 * last error at 0 is a plain miss, while 1 with an error code is a refused argument. Out
 * parameters are often seeded with a wrong value first, so that a call which fails to write them
 * is noticed.
 */
#include "model/ob_lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "loader/zxk_state.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_hotspot.h"
#include "model/ob_object.h"
#include "tests/model/ob_kind_fixtures.h"
#include "tests/model/window_fixture.h"

namespace {

using obtest::Append;

class LookupTest : public WindowModelTest {};

// Takes over the string the getter hands out and frees it, so that tests compare by value. A
// record without a name gives null, shown as "(null)"; free accepts null, so no branch is needed.
std::string Name(void* record) {
  char* name = nullptr;
  EXPECT_EQ(OB_GetObjectName(record, &name), 0);
  std::string out = name ? name : "(null)";
  std::free(name);
  return out;
}

TEST_F(LookupTest, LookupsByNameAreExactAndCaseSensitive) {
  OB_WindowProperties named{};
  named.name = const_cast<char*>("drawing");
  ASSERT_EQ(OB_PutWindowProperties(window, &named, OB_WP_NAME), 0);
  OB_Sheet* overlay = AddSheet("notes", OB_SHEET_OVERLAY);
  OB_GroupProperties gp{};
  gp.name = const_cast<char*>("valve");
  OB_Group* group = nullptr;
  ASSERT_EQ(OB_AddGroup(overlay, &gp, &group), 0);

  OB_Window* w = nullptr;
  OB_Sheet* s = nullptr;
  OB_View* v = nullptr;
  OB_Group* g = nullptr;
  EXPECT_EQ(OB_LookupWindow("drawing", &w), 0);
  EXPECT_EQ(w, window);
  EXPECT_EQ(OB_FindSheet(window, "notes", &s), 0);
  EXPECT_EQ(s, overlay);
  EXPECT_EQ(OB_FindView(window, "default", &v), 0);
  EXPECT_EQ(v, OB_GetFirstView(window));
  EXPECT_EQ(OB_LookupGroup(overlay, "valve", &g), 0);
  EXPECT_EQ(g, group);

  // Misses: 1 without a code, the out cleared.
  s = overlay;
  // s holds overlay at this point, so null afterwards shows that the miss wrote it.
  EXPECT_EQ(OB_FindSheet(window, "Notes", &s), 1);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(OB_GetLastError(), 0);
  EXPECT_EQ(OB_LookupWindow("Drawing", &w), 1);
  EXPECT_EQ(OB_FindView(window, "zoomed", &v), 1);
  // The group is on overlay, so the same name misses on the fixture's sheet: groups are looked up
  // per sheet.
  EXPECT_EQ(OB_LookupGroup(sheet, "valve", &g), 1);
  EXPECT_EQ(OB_GetLastError(), 0);

  // Refusals.
  EXPECT_EQ(OB_FindSheet(window, nullptr, &s), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
  // The cast gets a sheet past the compiler, so the call has to tell at run time that the record
  // is not a window.
  EXPECT_EQ(OB_FindSheet(reinterpret_cast<OB_Window*>(sheet), "notes", &s), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_LookupGroup(reinterpret_cast<OB_Sheet*>(window), "valve", &g), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_LookupWindow("drawing", nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
}

TEST_F(LookupTest, HotspotLinks) {
  OB_Hotspot hotspot{};
  hotspot.head.kind = OB_KIND_HOTSPOT;
  // The links sit on the stack, but their names are heap strings because the loop at the end frees
  // whatever name each link then holds.
  OB_Link links[2] = {{OB_KIND_LINK, {}, &hotspot, strdup("next"), 0},
                      {OB_KIND_LINK, {}, &hotspot, strdup("parts"), 0}};
  for (OB_Link& l : links) OB_ListAppend(&hotspot.links, &l.link);
  OB_Link* found = nullptr;
  EXPECT_EQ(OB_FindHotspotLink(&hotspot, "parts", &found), 0);
  EXPECT_EQ(found, &links[1]);
  // A prefix of "parts" is not a match.
  EXPECT_EQ(OB_FindHotspotLink(&hotspot, "part", &found), 1);
  EXPECT_EQ(OB_FindHotspotLink(reinterpret_cast<OB_Hotspot*>(sheet), "parts", &found), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  char rename[] = " index\t";
  EXPECT_EQ(OB_SetObjectName(&links[0], rename), 0);
  EXPECT_EQ(Name(&links[0]), "index");
  UT_Point centre{};
  // A link has no centre to give, yet this is a miss without an error code; a view, in the Centres
  // test, sets OB_ERR_WRONG_CONTAINER.
  EXPECT_EQ(OB_GetObjectCenter(&links[0], &centre), 1);
  EXPECT_EQ(OB_GetLastError(), 0);
  for (OB_Link& l : links) std::free(l.name);
}

TEST_F(LookupTest, NamesAreTrimmedAndNoneTakesAnObjectsNameAway) {
  OB_Object* line = Append(sheet, OB_KIND_POLYLINE);
  // The array has to be writable: the setter trims the caller's buffer in place. Blanks and tabs
  // go from both ends, while the one inside "valve 7" stays.
  char padded[] = " \t valve 7 \t";
  ASSERT_EQ(OB_SetObjectName(line, padded), 0);
  EXPECT_STREQ(padded, "valve 7");
  EXPECT_EQ(Name(line), "valve 7");
  char none[] = "none";
  ASSERT_EQ(OB_SetObjectName(line, none), 0);
  EXPECT_EQ(line->name, nullptr);
  // Seeded with a pointer that is not null, so the check below proves the write. Having no name
  // counts as success.
  char* name = reinterpret_cast<char*>(1);
  EXPECT_EQ(OB_GetObjectName(line, &name), 0);
  EXPECT_EQ(name, nullptr);
  // Other records keep "none" as a name.
  char sheetName[] = "none";
  ASSERT_EQ(OB_SetObjectName(sheet, sheetName), 0);
  EXPECT_EQ(Name(sheet), "none");
  char viewName[] = " overview ";
  ASSERT_EQ(OB_SetObjectName(OB_GetFirstView(window), viewName), 0);
  EXPECT_EQ(Name(OB_GetFirstView(window)), "overview");

  // A group property keeps at most 255 characters.
  OB_GroupProperties gp{};
  gp.name = const_cast<char*>("g");
  OB_Group* group = nullptr;
  ASSERT_EQ(OB_AddGroup(sheet, &gp, &group), 0);
  TA_Definition* d = nullptr;
  // TA_Define reports success as 1, the reverse of the OB_ calls around it.
  ASSERT_EQ(TA_Define("label", "text", nullptr, nullptr, nullptr, &d), 1);
  OB_GroupProperty* property = nullptr;
  ASSERT_EQ(OB_AddGroupProperty(group, d, &property), 0);
  TA_FreeDefinition(d, TA_MASK_ALL, 1);
  std::string longName(300, 'p');
  ASSERT_EQ(OB_SetObjectName(property, longName.data()), 0);
  EXPECT_EQ(Name(property), std::string(255, 'p'));

  EXPECT_EQ(OB_GetObjectName(window->colorTable, &name), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_SetObjectName(line, nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
}

TEST_F(LookupTest, DefaultObjectNameNamesNewObjects) {
  ASSERT_EQ(OB_SetDefaultObjectName("part"), 0);
  EXPECT_EQ(Name(Append(sheet, OB_KIND_ARC)), "part");
  // As a default, "none" turns naming off: the next arc has a null name.
  ASSERT_EQ(OB_SetDefaultObjectName("none"), 0);
  EXPECT_EQ(Name(Append(sheet, OB_KIND_ARC)), "(null)");
  EXPECT_EQ(OB_SetDefaultObjectName(nullptr), 1);
  // 256 characters are refused here, whereas a group property's 300 were cut to 255 and accepted.
  EXPECT_EQ(OB_SetDefaultObjectName(std::string(256, 'x').c_str()), 1);
}

TEST_F(LookupTest, Centres) {
  // Swaps the points of an appended polyline for the given x, y pairs, so six floats make three
  // points. The old array is freed first, and the extent is recomputed last because it still
  // describes the old points.
  auto polyline = [&](std::initializer_list<float> xy) {
    OB_Object* o = Append(sheet, OB_KIND_POLYLINE);
    auto* r = static_cast<HV_PolylineObject*>(OB_KindRecord(o));
    std::free(r->geometry.points);
    OB_MakePointList(&r->geometry.points, static_cast<int>(xy.size() / 2), xy.begin());
    r->geometry.npoints = static_cast<int>(xy.size() / 2);
    OB_RecomputeObjectExtent(o);
    return o;
  };
  // The last point repeats the first. The expected x is (0 + 10) / 2 = 5; a mean over the three
  // points would give about 3.33.
  OB_Object* closed = polyline({0, 0, 10, 0, 0, 0});
  OB_Object* markers = Append(sheet, OB_KIND_POLYMARKER);
  {
    auto* m = static_cast<HV_PolymarkerObject*>(OB_KindRecord(markers));
    std::free(m->points);
    const float xy[] = {0, 0, 10, 0, 0, 0};
    OB_MakePointList(&m->points, 3, xy);
    m->npoints = 3;
  }
  OB_Object* big = polyline({-210, -210, 210, 210});
  big->record.polyline.line.lineWidth = 0;
  OB_RecomputeObjectExtent(big);
  OB_RecomputeSheetExtent(sheet);
  // A square symmetric about the origin puts the sheet's expected centre at exactly (0, 0).
  sheet->extent[0] = sheet->extent[1] = -210;
  sheet->extent[2] = sheet->extent[3] = 210;
  OB_Object* arc = Append(sheet, OB_KIND_ARC, 5, 6);
  OB_Object* text = Append(sheet, OB_KIND_TEXT, 7, 8);
  OB_Object* bezier = Append(sheet, OB_KIND_BEZIER, 0, 0);  // symmetric about x = 2

  struct Case {
    void* record;
    float x, y;
  } cases[] = {{sheet, 0, 0}, {closed, 5, 0}, {markers, 5, 0},
               {arc, 5, 6},   {text, 7, 8},   {bezier, 2, 0}};
  for (const Case& c : cases) {
    // No case expects -1, so a coordinate left unwritten fails.
    UT_Point p{-1, -1};
    ASSERT_EQ(OB_GetObjectCenter(c.record, &p), 0);
    EXPECT_NEAR(p.x, c.x, 1e-4);
    if (c.record != bezier) {
      EXPECT_NEAR(p.y, c.y, 1e-4);
    } else {
      EXPECT_GT(p.y, 0);  // the curve bulges upwards
    }
  }
  UT_Point p{};
  EXPECT_EQ(OB_GetObjectCenter(OB_GetFirstView(window), &p), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_WRONG_CONTAINER);
  EXPECT_EQ(OB_GetObjectCenter(sheet, nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);

  const OB_Point one[] = {{1, 1, 0}};
  EXPECT_EQ(OB_PointsCentroid(one, 1, &p), 1);
  const OB_Point two[] = {{1, 1, 0}, {3, 5, 0}};
  EXPECT_EQ(OB_PointsCentroid(two, 2, &p), 0);
  EXPECT_FLOAT_EQ(p.x, 2);
  EXPECT_FLOAT_EQ(p.y, 3);

  int state = -1;
  closed->figurePart = OB_FIGURE_MORE;
  EXPECT_EQ(OB_GetObjectState(closed, &state), 0);
  EXPECT_EQ(state, 2);
  // A value such as 7 reads back as state 0 and still succeeds.
  closed->figurePart = 7;
  EXPECT_EQ(OB_GetObjectState(closed, &state), 0);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(OB_GetObjectState(sheet, &state), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);

  float scale = 0;
  // A miss that still fills its out: scale goes from 0 to 1.0.
  EXPECT_EQ(OB_GetImageScaleAtPoint(window, 3, 4, &scale), 1);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_EQ(OB_GetLastError(), 0);
}

TEST_F(LookupTest, SheetMetafileSettings) {
  OB_ColorEntry* background = nullptr;
  ASSERT_EQ(OB_GetSheetBackgroundColor(sheet, &background), 0);
  ASSERT_NE(background, nullptr);
  EXPECT_STREQ(background->name, "white");
  float factor = 0;
  int flag = 0;
  ASSERT_EQ(OB_GetSheetMetricScale(sheet, &factor, &flag), 0);
  EXPECT_EQ(factor, 1.0f);
  EXPECT_EQ(flag, 1);

  float box[4] = {};
  int set = -1;
  ASSERT_EQ(OB_GetSheetVdcExtent(sheet, box, &set), 0);
  // Without an extent put by the caller, set is 0 but box is still filled with defaults.
  EXPECT_EQ(set, 0);
  EXPECT_EQ(box[2], 32767.0f);
  const float given[4] = {-5, -5, 100, 50};
  ASSERT_EQ(OB_PutSheetVdcExtent(sheet, given), 0);
  ASSERT_EQ(OB_GetSheetVdcExtent(sheet, box, &set), 0);
  EXPECT_NE(set, 0);
  EXPECT_EQ(std::memcmp(box, given, sizeof box), 0);

  EXPECT_EQ(OB_GetSheetBackgroundColor(reinterpret_cast<OB_Sheet*>(window), &background), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_GetSheetBackgroundColor(sheet, nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
  // The state is only borrowed and goes back before the fixture tears down. The checks between are
  // EXPECT, which do not return early, so a failure cannot skip the restore.
  ZXK_MetafileState* state = sheet->metafileState;
  sheet->metafileState = nullptr;
  EXPECT_EQ(OB_GetSheetMetricScale(sheet, &factor, &flag), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  sheet->metafileState = state;
}

}  // namespace
