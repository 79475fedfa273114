// Group, picture, preference and page structures of the export, written
// and read back through our reader: groups keep their properties (with
// their kinds and constraints), WebCGM objects their regions, links and
// screen tips, bound symbols their binding.
#include "loader/cgmx_aps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "loader/cgmx_sheet.h"
#include "loader/cgmx_state.h"
#include "loader/zxk_driver.h"
#include "loader/zxk_prefs.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_symbol.h"
#include "model/ob_template.h"
#include "model/ob_window.h"
#include "tests/loader/cgmx_fixture.h"
#include "tests/loader/zxk_aps_fixture.h"
#include "tests/loader/zxk_load_fixture.h"
#include "tests/model/dump/model_dump.h"
#include "tests/support/corpus.h"

namespace {

using cgmxtest::Add;
using cgmxtest::Options;

// The dump's block of the named group: its head line and every deeper
// indented line after it (objects name their group in lines of the same
// text, without the group's fields beneath).
std::string GroupBlock(const std::string& dump, const std::string& name) {
  std::vector<std::string> lines;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto indent = [](const std::string& l) { return l.find_first_not_of(' '); };
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    size_t at = indent(lines[i]);
    if (at == std::string::npos || lines[i].compare(at, std::string::npos, "group " + name) != 0 ||
        lines[i + 1].compare(indent(lines[i + 1]), 12, "description ") != 0)
      continue;
    std::string out = lines[i] + "\n";
    for (size_t j = i + 1; j < lines.size() && indent(lines[j]) > at; ++j) out += lines[j] + "\n";
    return out;
  }
  return {};
}

// The application-structure elements of a metafile as text, one line each.
std::vector<std::string> Structures(const std::string& path) {
  std::vector<std::string> lines;
  auto text = [](const CGM_Span& s) { return std::string(s.data, static_cast<size_t>(s.length)); };
  cvttest::ReadMetafile(path, [&](int code, void* record, int*) {
    if (code == CGM_E_BEGAPS) {
      auto* b = static_cast<RTI_BeginAps*>(record);
      lines.push_back("begin " + text(b->identifier) + " " + text(b->type));
    } else if (code == CGM_E_APSATTR) {
      auto* a = static_cast<RTI_ApsAttribute*>(record);
      std::string line = "  " + text(a->type);
      for (int i = 0; i < a->count; ++i)
        line +=
            " " + std::to_string(a->members[i].type) + ":" + std::to_string(a->members[i].count);
      lines.push_back(line);
    } else if (code == CGM_E_BEGAPSBODY) {
      lines.push_back("body");
    } else if (code == CGM_E_ENDAPS) {
      lines.push_back("end");
    }
  });
  // The colour-name table of the picture begin and the sheet's own
  // PictureProperties after it are not of interest here.
  if (!lines.empty() && lines[0] == "begin HV_ColorNameTable HV_ColorNameTable")
    lines.erase(lines.begin(), lines.begin() + 4);
  if (!lines.empty() && lines[0].size() > 18 &&
      lines[0].compare(lines[0].size() - 18, 18, " PictureProperties") == 0) {
    auto end = std::find(lines.begin(), lines.end(), "end");
    if (end != lines.end()) lines.erase(lines.begin(), end + 1);
  }
  return lines;
}

class ApsExportTest : public zxktest::LoadTest {
 protected:
  void SetUp() override {
    zxktest::LoadTest::SetUp();
    path_ = cvttest::TempPath("cgmx_aps");
  }
  void TearDown() override {
    for (OB_Sheet* s : reloaded_) OB_DestroySheet(s);
    std::remove(path_.c_str());
    zxktest::LoadTest::TearDown();
  }

  OB_Group* Group(const char* name, const char* type) {
    OB_GroupProperties p{};
    p.name = const_cast<char*>(name);
    p.description = const_cast<char*>(type);
    p.sensitivity = 1;
    p.visibility = 1;
    OB_Group* group = nullptr;
    EXPECT_EQ(OB_AddGroup(sheet_, &p, &group), 0);
    // The flash colour groups read from a metafile start with.
    if (group) group->properties.flashColor = strdup("red");
    return group;
  }

  // A property defined as the command language defines it.
  void Define(OB_Group* group, const char* name, const char* kind, std::vector<const char*> values,
              const char* constraint = nullptr, std::vector<const char*> constraintValues = {}) {
    if (!values.empty()) values.push_back(nullptr);
    if (!constraintValues.empty()) constraintValues.push_back(nullptr);
    TA_Definition* d = nullptr;
    ASSERT_EQ(TA_Define(name, kind, values.empty() ? nullptr : values.data(), constraint,
                        constraintValues.empty() ? nullptr : constraintValues.data(), &d),
              1)
        << name;
    OB_GroupProperty* made = nullptr;
    EXPECT_EQ(OB_AddGroupProperty(group, d, &made), 0);
    TA_FreeDefinition(d, TA_MASK_ALL, 1);
  }

  OB_Object* Polyline(std::vector<float> xy, OB_Group* group, int kind = OB_POLYLINE) {
    std::vector<OB_Point> points;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) points.push_back({xy[i], xy[i + 1], 0});
    HV_PolylineObject p{};
    p.geometry.kind = kind;
    p.geometry.npoints = static_cast<int32_t>(points.size());
    p.geometry.points = points.data();
    p.line = OB_SheetDefaultsOf(sheet_)->line;
    p.fill = OB_SheetDefaultsOf(sheet_)->fill;
    p.group = group;
    return Add(sheet_, OB_KIND_POLYLINE, &p);
  }

  int Save(int profile, int version = 4) {
    CGMX_ExportOptions o = Options(version, 1, 1);
    o.profileKind = profile;
    return CGMX_SaveSheet(sheet_, path_.c_str(), &o, nullptr, nullptr, nullptr);
  }

  OB_Sheet* Reload(int profile, const std::string& path = {}) {
    OB_SheetProperties props{};
    props.name = const_cast<char*>("again");
    props.scale = 1.0f;
    OB_Sheet* sheet = OB_NewSheet(&props);
    reloaded_.push_back(sheet);
    ZXK_PictureSettings settings{1, 1, 1, 0, 0, profile};
    EXPECT_EQ(zxktest::LoadAll(path.empty() ? path_ : path, sheet, nullptr, &settings), 0);
    ZXK_CloseCgm();
    return sheet;
  }

  std::string path_;
  std::vector<OB_Sheet*> reloaded_;
};

// Every property kind with its members comes back under every profile that
// writes group properties: events and actions keep their kind and all their
// strings (a hotspot group keeps its behaviour), constraints keep their kind
// and values, and properties without value stay without.
TEST_F(ApsExportTest, GroupPropertiesKeepKindsValuesAndConstraintsUnderEveryProfile) {
  OB_Group* valve = Group("valve", "Browse");
  Define(valve, "cursorenter", "event", {"enteraction"});
  Define(valve, "button1press", "event", {"pressaction"});
  Define(valve, "enteraction", "action",
         {"changegroup -color \"red\"", "changegroup -visibility on"});
  Define(valve, "pressaction", "action", {"execute -extension \"http://x/y\""});
  Define(valve, "label", "text", {"V-101"});
  Define(valve, "state", "text", {"open"}, "set", {"open", "shut"});
  Define(valve, "pressure", "number", {"2.5", "3"}, "range", {"0", "10"});
  Define(valve, "limit", "number", {"4"}, "fixed");
  Define(valve, "note", "text", {"none"});
  Define(valve, "flow", "number", {"none"});
  TA_Definition* pair = nullptr;
  ASSERT_EQ(TA_NewDefinition("anchor", TA_KIND_PAIR, &pair), 1);
  pair->hasValue = 1;
  pair->pair.x = 1.5;
  pair->pair.y = -2;
  pair->pair.constraintKind = TA_CONSTRAINT_SET;
  pair->pair.constraintPairs = static_cast<TA_Pair*>(std::calloc(3, sizeof(TA_Pair)));
  pair->pair.constraintPairs[0] = {1.5, -2};
  pair->pair.constraintPairs[1] = {3, 4};
  pair->pair.constraintCount = 2;
  OB_GroupProperty* made = nullptr;
  ASSERT_EQ(OB_AddGroupProperty(valve, pair, &made), 0);
  TA_FreeDefinition(pair, TA_MASK_ALL, 1);
  Polyline({0, 0, 40, 0, 40, 20}, valve);
  Polyline({0, 0, -50, 30}, nullptr);

  std::string want = GroupBlock(DumpSheet(sheet_), "valve");
  ASSERT_NE(want.find("property pressure kind number"), std::string::npos) << want;
  for (int profile : {CGMX_PROFILE_NONE, CGMX_PROFILE_MIL, CGMX_PROFILE_OWN}) {
    SCOPED_TRACE(profile);
    ASSERT_EQ(Save(profile), 0);
    OB_Sheet* again = Reload(0);
    EXPECT_EQ(GroupBlock(DumpSheet(again), "valve"), want);
  }
}

// A group's own fields: only what differs from a plain group is written; a
// group interrupted by another group's objects begins again without
// attributes; a commented group is a redline group with its comment alone;
// a version-1 export writes no structure at all.
TEST_F(ApsExportTest, GroupStructuresAndTheirOwnFields) {
  OB_Group* plain = Group("plain", "layer");
  OB_Group* lamp = Group("lamp", "Browse");
  lamp->properties.visibility = 3;
  lamp->properties.sensitivity = 0;
  OB_ColorEntry* red = nullptr;
  ASSERT_TRUE(OB_ColorTableAdd(OB_SheetColorsToWrite(sheet_), 255, 0, 0, "alarm", &red));
  lamp->properties.color = strdup("alarm");
  std::free(lamp->properties.flashColor);
  lamp->properties.flashColor = strdup("alarm");
  OB_Group* note = Group("note", "Browse");
  note->properties.comment = strdup("check this");
  Define(note, "label", "text", {"x"});
  Define(plain, "empty", "text", {"none"});
  Polyline({0, 0, 10, 10}, plain);
  Polyline({0, 0, 20, 10}, lamp);
  Polyline({0, 0, 30, 10}, plain);
  Polyline({0, 0, 40, 10}, note);

  ASSERT_EQ(Save(CGMX_PROFILE_OWN), 0);
  EXPECT_EQ(Structures(path_),
            (std::vector<std::string>{"begin plain layer", "  empty 14:0 6:1", "body", "end",
                                      "begin lamp Browse", "  Sensitivity 6:1", "  Visibility 6:1",
                                      "  Color 6:1", "  FlashColor 6:1", "body", "end",
                                      "begin plain layer", "body", "end", "begin note Redline",
                                      "  Comment 14:1", "body", "end"}));
  OB_Sheet* again = Reload(0);
  OB_Group* lampAgain = OB_FindGroup(again, "lamp");
  ASSERT_NE(lampAgain, nullptr);
  EXPECT_EQ(lampAgain->properties.visibility, 3);
  EXPECT_EQ(lampAgain->properties.sensitivity, 0);
  EXPECT_STREQ(lampAgain->properties.color, "alarm");
  EXPECT_STREQ(lampAgain->properties.flashColor, "alarm");
  OB_Group* noteAgain = OB_FindGroup(again, "note");
  ASSERT_NE(noteAgain, nullptr);
  EXPECT_STREQ(noteAgain->properties.comment, "check this");
  EXPECT_EQ(noteAgain->propertyList.count, 0);

  ASSERT_EQ(Save(CGMX_PROFILE_OWN, 1), 0);
  EXPECT_TRUE(Structures(path_).empty());
}

// A version-1 metafile carries no group properties: a text or a callout
// that refers to one of its group's is written with the value in place of
// the reference, in either encoding and in a save of a visible area, and
// reads back as it was shown. The objects keep their own texts; a version-4
// save keeps the reference with the property.
TEST_F(ApsExportTest, VersionOneSavesPutPropertyValuesInTheirTexts) {
  OB_Group* tag = Group("tag", "grobject");
  Define(tag, "screentip", "text", {"Rate12"});
  Define(tag, "pressure", "number", {"4"});
  auto text16 = [](const char* text) {
    return std::vector<uint16_t>(text, text + std::strlen(text) + 1);
  };
  std::vector<uint16_t> texts[4] = {text16("val <screentip> end"), text16("see <screentip>"),
                                    text16("at <pressure> bar"), text16("free <screentip>")};
  OB_Group* groups[4] = {tag, tag, tag, nullptr};
  for (int i = 0; i < 4; ++i) {
    HV_TextObject t{};
    t.content.text = texts[i].data();
    t.content.location = {10, 10.f + 20 * i, 0};
    t.attributes = OB_SheetDefaultsOf(sheet_)->text;
    t.attributes.height = 5;
    t.group = groups[i];
    if (i != 1) {
      Add(sheet_, OB_KIND_TEXT, &t);
      continue;
    }
    OB_Point leader[2] = {{0, 0, 0}, {10, 30, 0}};
    HV_CalloutObject c{};
    c.leader.npoints = 2;
    c.leader.points = leader;
    c.content = t.content;
    c.text = t.attributes;
    c.line = OB_SheetDefaultsOf(sheet_)->line;
    c.group = tag;
    Add(sheet_, OB_KIND_CALLOUT, &c);
  }
  // A symbol's text shows the property of its instance's group: a
  // version-1 save writes the symbol's objects in the instance's place.
  OB_Sheet* library = cgmxtest::LibraryWithLine("tagged");
  ASSERT_NE(library, nullptr);
  std::vector<uint16_t> inside = text16("<screentip> inside");
  HV_TextObject member{};
  member.content.text = inside.data();
  member.attributes = OB_SheetDefaultsOf(library)->text;
  member.attributes.height = 1;
  Add(library, OB_KIND_TEXT, &member);
  HV_SymbolInstanceObject data = cgmxtest::Placed(library, 100, 5, tag);
  OB_Object* instance = nullptr;
  ASSERT_EQ(OB_NewSymbolInstance(sheet_, &data, &instance), 0);
  OB_RecomputeSheetExtent(sheet_);
  const std::vector<std::string> own = {"val <screentip> end", "see <screentip>",
                                        "at <pressure> bar", "free <screentip>"};
  const std::vector<std::string> shown = {"val Rate12 end", "see Rate12", "at <pressure> bar",
                                          "free <screentip>", "Rate12 inside"};
  // The texts of a sheet's texts and callouts in drawing order.
  auto contents = [](OB_Sheet* sheet) {
    std::vector<std::string> out;
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
      OB_Object* o = OB_ObjectOfLink(l);
      const uint16_t* t = o->kind == OB_KIND_TEXT ? o->record.text.content.text
                          : o->kind == OB_KIND_CALLOUT
                              ? static_cast<HV_CalloutObject*>(o->record.heap)->content.text
                              : nullptr;
      if (!t) continue;
      std::string text;
      for (; *t; ++t) text += static_cast<char>(*t);
      out.push_back(text);
    }
    return out;
  };
  ASSERT_EQ(contents(sheet_), own);
  const float area[4] = {-20, -20, 200, 200};
  const struct {
    const char* form;
    int version, binary;
    bool visibleArea;
  } saves[] = {{"version 1 binary", 1, 1, false},
               {"version 1 clear text", 1, 0, false},
               {"visible area, binary", 1, 1, true},
               {"visible area, clear text", 1, 0, true},
               {"version 4", 4, 1, false}};
  for (const auto& save : saves) {
    SCOPED_TRACE(save.form);
    CGMX_ExportOptions o = Options(save.version, save.binary, 1);
    if (save.visibleArea) o.visibleArea = area;
    ASSERT_EQ(CGMX_SaveSheet(sheet_, path_.c_str(), &o, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(contents(sheet_), own);
    OB_Sheet* again = Reload(0);
    EXPECT_EQ(contents(again), save.version == 1 ? shown : own);
  }
}

// Under WebCGM a grobject keeps its regions (rectangle, polygon, circle,
// rotated ellipse, Bezier), its link and its screen tip; its other
// properties and the events the reader makes of the link and the tip are
// not written, and the reader makes the same group of them again.
TEST_F(ApsExportTest, WebCgmObjectsKeepRegionsLinksAndScreenTips) {
  OB_Group* pump = Group("pump", "grobject");
  Define(pump, "linkuri", "action", {"http://example.org/pump#a"});
  Define(pump, "screentip", "text", {"Main pump"});
  Define(pump, "maker", "text", {"ACME"});
  Define(pump, "cursorenter", "event", {"WebCGM_cursorenter"});
  auto region = [&](int kind, void* record) {
    OB_Object* o = nullptr;
    ASSERT_EQ(OB_NewObjectInGroup(pump, record, kind, &o), 0);
  };
  OB_Point rect[5] = {{0, 0, 0}, {64, 0, 0}, {64, 32, 0}, {0, 32, 0}, {0, 0, 0}};
  OB_Point tri[4] = {{0, 0, 0}, {16, 48, 0}, {-32, 8, 0}, {0, 0, 0}};
  HV_PolylineObject p{};
  p.geometry.kind = OB_CLOSED_POLYGON;
  p.geometry.npoints = 5;
  p.geometry.points = rect;
  region(OB_KIND_POLYLINE, &p);
  p.geometry.npoints = 4;
  p.geometry.points = tri;
  region(OB_KIND_POLYLINE, &p);
  HV_ArcObject circle{};
  circle.geometry.centre = {100, 20, 0};
  circle.geometry.radius1 = circle.geometry.radius2 = 12;
  region(OB_KIND_ARC, &circle);
  HV_ArcObject ellipse{};
  ellipse.geometry.centre = {-60, -40, 0};
  ellipse.geometry.radius1 = 20;
  ellipse.geometry.radius2 = 8;
  ellipse.geometry.rotation = static_cast<float>(M_PI / 2);
  region(OB_KIND_ARC, &ellipse);
  OB_BezierSegment anchors[2] = {{{0, 0, 0}, {0, 0, 0}, {8, 16, 0}},
                                 {{24, 16, 0}, {32, 0, 0}, {32, 0, 0}}};
  HV_BezierObject curve{};
  curve.continuity = 2;
  curve.nanchors = 2;
  curve.anchors = anchors;
  region(OB_KIND_BEZIER, &curve);
  Polyline({0, 0, 128, 64}, pump);

  ASSERT_EQ(Save(CGMX_PROFILE_WEBCGM), 0);
  std::vector<std::string> s = Structures(path_);
  EXPECT_EQ(
      std::vector<std::string>(s.begin(), s.begin() + 9),
      (std::vector<std::string>{"begin pump grobject", "  linkuri 14:1", "  screentip 14:1",
                                "  region 11:1 16:4", "  region 11:1 16:8", "  region 11:1 16:6",
                                "  region 11:1 16:6", "  region 11:1 16:8", "body"}));
  OB_Sheet* again = Reload(CGMX_PROFILE_WEBCGM);
  OB_Group* read = OB_FindGroup(again, "pump");
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->objects.count, 5);
  OB_Object* o = OB_ObjectOfLink(read->objects.head);
  EXPECT_EQ(o->record.polyline.geometry.npoints, 5);
  EXPECT_FLOAT_EQ(o->record.polyline.geometry.points[2].x, 64);
  EXPECT_FLOAT_EQ(o->record.polyline.geometry.points[2].y, 32);
  o = OB_ObjectOfLink(o->link.next);
  EXPECT_EQ(o->record.polyline.geometry.npoints, 4);
  EXPECT_FLOAT_EQ(o->record.polyline.geometry.points[1].y, 48);
  o = OB_ObjectOfLink(o->link.next);
  ASSERT_EQ(o->kind, OB_KIND_ARC);
  const OB_ArcGeometry& c = o->record.arc.geometry;
  EXPECT_NEAR(c.centre.x, 100, 1e-4);
  EXPECT_NEAR(c.centre.y, 20, 1e-4);
  EXPECT_NEAR(c.radius1, 12, 1e-4);
  EXPECT_NEAR(c.radius2, 12, 1e-4);
  o = OB_ObjectOfLink(o->link.next);
  const OB_ArcGeometry& e = o->record.arc.geometry;
  EXPECT_NEAR(e.centre.x, -60, 1e-4);
  EXPECT_NEAR(std::max(e.radius1, e.radius2), 20, 1e-4);
  EXPECT_NEAR(std::min(e.radius1, e.radius2), 8, 1e-4);
  // The long axis stands along y.
  float along = e.radius1 > e.radius2 ? e.rotation : e.rotation + static_cast<float>(M_PI / 2);
  EXPECT_NEAR(std::fabs(std::cos(along)), 0, 1e-4);
  o = OB_ObjectOfLink(o->link.next);
  ASSERT_EQ(o->kind, OB_KIND_BEZIER);
  EXPECT_EQ(o->record.bezier.nanchors, 2);
  EXPECT_FLOAT_EQ(o->record.bezier.anchors[1].in.x, 24);

  std::string dump = GroupBlock(DumpSheet(again), "pump");
  EXPECT_NE(dump.find("property linkuri kind action value 'http://example.org/pump#a'"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("property screentip kind text value 'Main pump'"), std::string::npos);
  EXPECT_NE(dump.find("property WebCGM_cursorenter kind action"), std::string::npos);
  EXPECT_EQ(dump.find("maker"), std::string::npos);
  // Saved again, the group reads back the same; the circle keeps even its
  // form, an ellipse may come back with its other axis first.
  OB_Sheet* first = again;
  std::swap(sheet_, first);
  ASSERT_EQ(Save(CGMX_PROFILE_WEBCGM), 0);
  std::swap(sheet_, first);
  auto withoutEllipse = [](std::string text) {
    size_t at = text.find("closure 3 centre -60,-40");
    if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
    return text;
  };
  EXPECT_EQ(withoutEllipse(GroupBlock(DumpSheet(Reload(CGMX_PROFILE_WEBCGM)), "pump")),
            withoutEllipse(dump));
}
}  // namespace

namespace {

// A symbol instance bound to a property of its group is written in an
// HV_SymbolStringIndirect structure at the top level, where the reader takes
// the binding; its group's header goes first, and the group's later objects
// begin the group again.
TEST_F(ApsExportTest, BoundSymbolsAreWrittenWhereTheReaderTakesTheBinding) {
  OB_Sheet* library = cgmxtest::LibraryWithLine("dial");
  ASSERT_NE(library, nullptr);

  OB_Group* gauge = Group("gauge", "Browse");
  Define(gauge, "reading", "text", {"42"});
  Polyline({0, 0, 50, 0}, gauge);
  HV_SymbolInstanceObject data = cgmxtest::Placed(library, 10, 5, gauge);
  data.display.display2 = 1;
  data.display.propertyName = const_cast<char*>("reading");
  OB_Object* instance = nullptr;
  ASSERT_EQ(OB_NewSymbolInstance(sheet_, &data, &instance), 0);
  Polyline({0, 10, 50, 10}, gauge);
  OB_RecomputeSheetExtent(sheet_);

  ASSERT_EQ(Save(CGMX_PROFILE_OWN), 0);
  std::vector<std::string> s = Structures(path_);
  EXPECT_EQ(s, (std::vector<std::string>{"begin gauge Browse", "  reading 14:1 6:1", "body", "end",
                                         "begin HV_ValueIndirect.1 HV_SymbolStringIndirect",
                                         "  PropertyName 14:1", "body", "end", "begin gauge Browse",
                                         "body", "end"}));
  OB_Sheet* again = Reload(0);
  OB_Object* bound = nullptr;
  int lines = 0;
  for (OB_ListLink* l = again->objects.head; l; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    if (o->kind == OB_KIND_SYMBOL_INSTANCE) bound = o;
    if (o->kind == OB_KIND_POLYLINE && OB_ObjectGroup(o) == OB_FindGroup(again, "gauge")) ++lines;
  }
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->record.instance.display.display2, 1);
  EXPECT_STREQ(bound->record.instance.display.propertyName, "reading");
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(GroupBlock(DumpSheet(again), "gauge"), GroupBlock(DumpSheet(sheet_), "gauge"));
}

// The picture structures and the groups no object carried, written
// through the export state into a picture and read back.
class PictureStructuresTest : public ApsExportTest {
 protected:
  bool WritePicture(const CGMX_ExportOptions& options, CGMX_AskEmptyGroupsFn ask) {
    CGMX_ResetExportState(sheet_, &options);
    bool ok = cvttest::WriteMetafile(path_, cvttest::BINARY, 0, [&] {
      return CGMX_WriteSheetPictureProperties(sheet_) == 0 && CGMX_WritePreferences() == 0 &&
             CGMX_WritePageProperties() == 0 && CGMX_WriteUnwrittenGroups(sheet_, ask) == 0;
    });
    CGMX_FreeExportState();
    return ok;
  }
  static int Yes(OB_Sheet*, int* answer) {
    *answer = 1;
    return 1;
  }
  static int No(OB_Sheet*, int* answer) {
    *answer = 0;
    return 1;
  }
};

TEST_F(PictureStructuresTest, PreferencesPageAndPicturePropertiesReadBack) {
  sheet_->properties.type = OB_SHEET_REDLINE;
  OB_SheetProperties strings{};
  strings.creator = const_cast<char*>("inspector");
  strings.description = const_cast<char*>("round two");
  ASSERT_EQ(OB_PutSheetProperties(sheet_, &strings, OB_SP_CREATOR | OB_SP_DESCRIPTION), 0);
  OB_SetSheetFileName(sheet_, "plan.cgm");
  sheet_->properties.visibility = 1;
  ZXK_ResetPreferences();
  AP_Preferences prefs = *ZXK_GetPreferenceRecord();
  prefs.zoomInc = 1.25f;
  prefs.cgmVersion = 4;
  prefs.selectionMask = 0x6ff;
  std::strcpy(prefs.selectColor, "magenta");
  prefs.paintColor[0] = 10, prefs.paintColor[1] = 200, prefs.paintColor[2] = 255;
  prefs.imageJpegQuality = 90;
  prefs.caterpillarLineStyles = 1;
  CGMX_PageRecord page{210, 297, {1, 2, 3, 4}, {5, 6, 7, 8}, 1, 2};
  CGMX_ExportOptions o = Options(4, 1, 0);
  o.preferences = &prefs;
  o.page = &page;
  o.fileNameFlag = 1;
  ASSERT_TRUE(WritePicture(o, nullptr));

  OB_Sheet* again = Reload(0);
  AP_Preferences* read = nullptr;
  ASSERT_EQ(ZXK_TakePreferences(&read), 0);
  EXPECT_FLOAT_EQ(read->zoomInc, 1.25f);
  EXPECT_EQ(read->cgmVersion, 4);
  EXPECT_EQ(read->selectionMask, 0x6ff);
  EXPECT_STREQ(read->selectColor, "magenta");
  EXPECT_EQ(read->paintColor[1], 200);
  EXPECT_EQ(read->paintColor[2], 255);
  EXPECT_EQ(read->imageJpegQuality, 90);
  EXPECT_EQ(read->caterpillarLineStyles, 1);
  EXPECT_STREQ(read->profileId, prefs.profileId);
  ZXK_PageProperties* readPage = nullptr;
  ASSERT_EQ(ZXK_TakePageProperties(&readPage), 0);
  EXPECT_FLOAT_EQ(readPage->paperHeight, 297);
  EXPECT_FLOAT_EQ(readPage->pageBorder[3], 4);
  EXPECT_FLOAT_EQ(readPage->printExtent[0], 5);
  EXPECT_EQ(readPage->pageOrientation, 1);
  EXPECT_EQ(readPage->outputUnits, 2);
  EXPECT_EQ(again->properties.type, OB_SHEET_REDLINE);
  EXPECT_STREQ(OB_SheetMoreOf(again)->creator, "inspector");
  EXPECT_STREQ(OB_SheetMoreOf(again)->description, "round two");
  EXPECT_STREQ(OB_SheetMoreOf(again)->date, "Unknown");
  EXPECT_STREQ(again->properties.fileName, "plan.cgm");

  // Version 1 writes none of them; WebCGM leaves out the page and picture
  // properties but keeps the preferences.
  o.version = 1;
  ASSERT_TRUE(WritePicture(o, nullptr));
  EXPECT_TRUE(Structures(path_).empty());
  o.version = 4;
  o.profileKind = CGMX_PROFILE_WEBCGM;
  o.fileNameFlag = 0;
  ASSERT_TRUE(WritePicture(o, nullptr));
  std::vector<std::string> s = Structures(path_);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0], "begin Preferences Preferences");
  EXPECT_EQ(s.size(), 67u + 3u);
}

// Groups no object carried: under WebCGM those with exported content are
// written unasked; the rest, of a type the profile keeps, only when the
// callback says yes.
TEST_F(PictureStructuresTest, GroupsNoObjectCarried) {
  Define(Group("tipped", "grobject"), "screentip", "text", {"Tip"});
  Group("bare", "grobject");
  Define(Group("other", "Browse"), "screentip", "text", {"Tip"});
  struct Case {
    int profile;
    CGMX_AskEmptyGroupsFn ask;
    std::vector<std::string> groups;
  } cases[] = {
      {CGMX_PROFILE_WEBCGM, nullptr, {"tipped"}},           {CGMX_PROFILE_WEBCGM, No, {"tipped"}},
      {CGMX_PROFILE_WEBCGM, Yes, {"tipped", "bare"}},       {CGMX_PROFILE_OWN, No, {}},
      {CGMX_PROFILE_OWN, Yes, {"tipped", "bare", "other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    CGMX_ExportOptions o = Options(4, 1, 0);
    o.profileKind = c.profile;
    ASSERT_TRUE(WritePicture(o, c.ask));
    std::vector<std::string> begun;
    for (const std::string& line : Structures(path_))
      if (line.rfind("begin ", 0) == 0 && line.find("PictureProperties") == std::string::npos)
        begun.push_back(line.substr(6, line.find(' ', 6) - 6));
    EXPECT_EQ(begun, c.groups);
  }
  CGMX_ExportOptions o = Options(4, 1, 0);
  o.profileKind = CGMX_PROFILE_WEBCGM;
  ASSERT_TRUE(WritePicture(o, Yes));
  OB_Sheet* again = Reload(CGMX_PROFILE_WEBCGM);
  EXPECT_EQ(apstest::GroupNames(again), (std::vector<std::string>{"tipped", "bare"}));
  EXPECT_NE(GroupBlock(DumpSheet(again), "tipped").find("property screentip kind text value 'Tip'"),
            std::string::npos);
}

}  // namespace

namespace {

// The named groups of a sheet's dump with their fields and properties
// (own objects counted, not listed).
std::string GroupsOf(OB_Sheet* sheet, const std::vector<std::string>& names) {
  std::string dump = DumpSheet(sheet), out;
  for (const std::string& name : names) {
    std::string block = GroupBlock(dump, name);
    out += block.substr(0, block.find("    own objects"));
  }
  return out;
}

// The group of each object of the sheet's list, by name.
std::vector<std::string> Membership(OB_Sheet* sheet) {
  std::vector<std::string> names;
  for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
    OB_Group* g = OB_ObjectGroup(OB_ObjectOfLink(l));
    names.push_back(g && g->properties.name ? g->properties.name : "-");
  }
  return names;
}

// Every corpus file's groups that objects carry come back from a
// version-4 save under the own profile with their fields, properties and
// members (the groups no object carried are the driver's close).
TEST_F(ApsExportTest, CorpusGroupsSurviveASave) {
  PW_REQUIRE_CORPUS();
  auto files = pwtest::CorpusFiles("cgm", ".cgm");
  ASSERT_FALSE(files.empty());
  int withGroups = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file);
    OB_Sheet* loaded = Reload(0, file);
    if (OB_SheetMoreOf(loaded)->groups.count == 0) continue;
    std::vector<std::string> members = Membership(loaded), carried;
    for (const std::string& name : apstest::GroupNames(loaded))
      if (std::find(members.begin(), members.end(), name) != members.end()) carried.push_back(name);
    withGroups += !carried.empty();
    std::swap(sheet_, loaded);
    ASSERT_EQ(Save(CGMX_PROFILE_OWN), 0);
    std::swap(sheet_, loaded);
    OB_Sheet* again = Reload(0);
    EXPECT_EQ(GroupsOf(again, carried), GroupsOf(loaded, carried));
    EXPECT_EQ(Membership(again), members);
  }
  EXPECT_GT(withGroups, 0);
}

}  // namespace
