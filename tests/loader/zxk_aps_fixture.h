// Metafiles of application structures written with our writer, and the
// groups a load makes of them described as text.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "tests/loader/cvt_fixture.h"
#include "tests/loader/zxk_load_fixture.h"

namespace apstest {

// One attribute member with storage for its values.
struct Member {
  // The type is the code written to the metafile, while the kind tells Attr which of the vectors
  // below holds the values.
  int type = 0;
  int kind = 0;
  std::vector<std::string> texts;
  std::vector<int32_t> ints;
  std::vector<double> reals;
  std::vector<CGM_VdcValue> vdcs;
  // Filled by Attr with pointers into the texts, so the texts must not change or move afterwards.
  std::vector<CGM_Span> spans;
};

inline Member Sf(std::vector<std::string> texts) {
  Member m;
  m.type = 14, m.kind = CGM_SDR_STRING, m.texts = std::move(texts);
  return m;
}
// The type is a parameter because several type codes share the integer kind: the preference tests
// also pass 10, 18 and 19.
inline Member Int(std::vector<int32_t> values, int type = 6) {
  Member m;
  m.type = type, m.kind = CGM_SDR_INT, m.ints = std::move(values);
  return m;
}
inline Member Real(std::vector<double> values) {
  Member m;
  m.type = 12, m.kind = CGM_SDR_REAL, m.reals = std::move(values);
  return m;
}
// Integer VDC values.
inline Member Vdc(const std::vector<int32_t>& values) {
  Member m;
  // Only the integer side of each value is set, which fits the integer VDC that Write asks for.
  m.type = 16, m.kind = CGM_SDR_VDC;
  for (int32_t v : values) {
    CGM_VdcValue value{};
    value.i = v;
    m.vdcs.push_back(value);
  }
  return m;
}

// Writer calls of a picture body; each returns true when the writer took it.
inline bool Begin(const std::string& id, const std::string& type) {
  // The spans point into the caller's strings without copying, and the cast is there only because
  // a span holds a non-const pointer. Since each writer call returns a bool, tests can chain them
  // with && and stop at the first one refused.
  RTI_BeginAps b{{static_cast<int32_t>(id.size()), const_cast<char*>(id.data())},
                 {static_cast<int32_t>(type.size()), const_cast<char*>(type.data())},
                 0};
  return CGMW_WriteBeginAps(&b) == 0;
}
// Turns the members into the writer's records, which only point at the values. The members are
// taken by value and walked by reference so that these pointers stay good until the writer
// returns; a copy made inside the loop would leave them dangling. A member without values is
// written with a count of 0.
inline bool Attr(const std::string& name, std::vector<Member> members) {
  std::vector<CGM_SdrMember> records;
  for (Member& m : members) {
    int count = 0;
    void* values = nullptr;
    if (m.kind == CGM_SDR_STRING) {
      for (std::string& t : m.texts) m.spans.push_back({static_cast<int32_t>(t.size()), t.data()});
      count = static_cast<int>(m.spans.size()), values = m.spans.data();
    } else if (m.kind == CGM_SDR_INT) {
      count = static_cast<int>(m.ints.size()), values = m.ints.data();
    } else if (m.kind == CGM_SDR_REAL) {
      count = static_cast<int>(m.reals.size()), values = m.reals.data();
    } else {
      // Any kind other than string, integer or real is taken as VDC.
      count = static_cast<int>(m.vdcs.size()), values = m.vdcs.data();
    }
    records.push_back({m.type, count, m.kind, values});
  }
  RTI_ApsAttribute a{{static_cast<int32_t>(name.size()), const_cast<char*>(name.data())},
                     static_cast<int>(records.size()),
                     records.data()};
  return CGMW_WriteApsAttribute(&a) == 0;
}
// Ends the attribute header of the innermost open structure; attributes belong before this call
// and primitives after it.
inline bool Body() {
  return CGMW_WriteNoParam(CGM_E_BEGAPSBODY) == 0;
}
inline bool End() {
  return CGMW_WriteNoParam(CGM_E_ENDAPS) == 0;
}
inline bool Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  CGM_Point p[2]{};
  p[0].x.i = x1, p[0].y.i = y1, p[1].x.i = x2, p[1].y.i = y2;
  RTI_PointList list{2, 0, p};
  return CGMW_WritePoints(CGM_E_LINE, &list) == 0;
}

// The box is always 100 by 20, and the final flag says that no appended text follows.
inline bool RestrictedText(int32_t x, int32_t y, const std::string& text) {
  RTI_RestrictedText t{};
  t.width.i = 100, t.height.i = 20, t.position.x.i = x, t.position.y.i = y, t.final = 1;
  t.text = {static_cast<int32_t>(text.size()), const_cast<char*>(text.data())};
  return CGMW_WriteRestrictedText(&t) == 0;
}
// Takes a flat list of x and y in turn: {60, 50, 50, 60} gives the points (60, 50) and (50, 60).
// An odd last value is dropped by the division.
inline bool Polygon(const std::vector<int32_t>& xy) {
  std::vector<CGM_Point> points(xy.size() / 2);
  for (size_t i = 0; i < points.size(); ++i)
    points[i].x.i = xy[2 * i], points[i].y.i = xy[2 * i + 1];
  RTI_PointList list{static_cast<int>(points.size()), 0, points.data()};
  return CGMW_WritePoints(CGM_E_POLYGON, &list) == 0;
}

// A binary metafile of integer VDC whose picture body `body` writes.
inline std::string Write(const char* stem, const std::function<bool()>& body) {
  // An empty path tells the caller that the metafile could not be written.
  std::string path = cvttest::TempPath(stem);
  if (!cvttest::WriteMetafile(path, cvttest::BINARY, 0, body)) return {};
  return path;
}

// "name kind=value|value" of one group property.
inline std::string DescribeProperty(const OB_GroupProperty* p) {
  const TA_Definition& d = p->definition;
  std::string out = std::string(d.name) + " " + std::to_string(d.kind) + "=";
  if (!d.hasValue) return out + "(none)";
  switch (d.kind) {
    case TA_KIND_TEXT:
      return out + (d.text.value ? d.text.value : "");
    case TA_KIND_NUMBER:
      // The bar goes before every value but the first, and %g drops trailing zeros, so 2.5 and 3
      // read "2.5|3".
      for (int i = 0; i < d.number.count; ++i) {
        char v[32];
        std::snprintf(v, sizeof v, "%s%g", i ? "|" : "", d.number.values[i]);
        out += v;
      }
      return out;
    case TA_KIND_ACTION:
    case TA_KIND_EVENT:
      // Both list kinds hold an array of strings ended by a null pointer; a null array gives
      // nothing after the equals sign.
      for (char** s = d.list.value; s && *s; ++s)
        out += (s == d.list.value ? "" : "|") + std::string(*s);
      return out;
    default:
      return out + "?";
  }
}

// The group's visibility, sensitivity and properties, one line each.
inline std::vector<std::string> Describe(OB_Group* group) {
  // A null group gives no lines, so a test comparing against expected lines fails cleanly instead
  // of crashing.
  std::vector<std::string> lines;
  if (!group) return lines;
  lines.push_back("visibility " + std::to_string(group->properties.visibility) + " sensitivity " +
                  std::to_string(group->properties.sensitivity));
  OB_GroupProperty** properties = nullptr;
  int count = 0;
  if (OB_ListGroupProperties(group, &properties, &count) == 0)
    for (int i = 0; i < count; ++i) lines.push_back(DescribeProperty(properties[i]));
  // Only the array belongs to the caller; the properties it points at stay with the group.
  std::free(properties);
  return lines;
}

// Names in the order the sheet lists its groups, which the corpus test relies on. A group without
// a name still takes its place in the list.
inline std::vector<std::string> GroupNames(OB_Sheet* sheet) {
  std::vector<std::string> names;
  OB_Group** groups = nullptr;
  int count = 0;
  if (OB_ListGroups(sheet, &groups, &count) == 0)
    for (int i = 0; i < count; ++i)
      names.push_back(groups[i]->properties.name ? groups[i]->properties.name : "");
  std::free(groups);
  return names;
}

}  // namespace apstest
