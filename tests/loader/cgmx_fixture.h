// Helpers of the export tests: options of each output form, the element
// tally of a written metafile, and sheets built object by object.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "loader/cgmx_sheet.h"
#include "model/ob_app.h"
#include "model/ob_create.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"
#include "model/ob_window.h"
#include "tests/loader/cvt_fixture.h"

namespace cgmxtest {

inline CGMX_ExportOptions Options(int version, int binary, int wide) {
  CGMX_ExportOptions o{};
  o.profileKind = CGMX_PROFILE_OWN;
  o.version = version;
  o.binary = binary;
  o.vdcSize = wide ? 1 : 0;
  return o;
}

// Element counts by code of a metafile read to its end; `ended` is false
// when the reader stopped early.
struct Tally {
  std::map<int, int> codes;
  bool ended = false;
  int operator[](int code) const {
    auto it = codes.find(code);
    return it == codes.end() ? 0 : it->second;
  }
};

inline Tally TallyFile(const std::string& path) {
  Tally t;
  t.ended = cvttest::ReadMetafile(path, [&](int code, void*, int*) { t.codes[code]++; });
  return t;
}

// Appends a deep copy of the kind record as a new object of the sheet.
inline OB_Object* Add(OB_Sheet* sheet, int kind, void* record, int figurePart = 0) {
  OB_Object* made = nullptr;
  EXPECT_EQ(
      OB_CreateObject(&made, 1, sheet, kind, sheet->objects.tail, 0, record, 1, 1, figurePart), 0);
  if (made) OB_UpdateObjectExtent(made);
  OB_RecomputeSheetExtent(sheet);
  return made;
}

// A symbol instance record of the library at (x, y), unscaled and
// upright, in the group.
inline HV_SymbolInstanceObject Placed(OB_Sheet* library, float x, float y,
                                      OB_Group* group = nullptr) {
  HV_SymbolInstanceObject data{};
  data.symbol = library;
  data.insertX = x;
  data.insertY = y;
  data.xScale = data.yScale = 1;
  data.upVector[1] = 1;
  data.baseVector[0] = 1;
  data.group = group;
  return data;
}

// A library sheet `name` of "parts.cgm" holding one line from (0, 0) to
// (4, 2), attached to a new window named "main_app_window" (which the
// application keeps); null when it cannot be made.
inline OB_Sheet* LibraryWithLine(const char* name) {
  OB_Window* window = nullptr;
  if (OB_CreateWindow(&window) != 0) return nullptr;
  OB_WindowProperties title{};
  title.name = const_cast<char*>("main_app_window");
  if (OB_PutWindowProperties(window, &title, OB_WP_NAME) != 0) return nullptr;
  OB_SheetProperties props{};
  props.type = OB_SHEET_LIBRARY;
  props.scale = 1.0f;
  props.name = const_cast<char*>(name);
  OB_Sheet* library = OB_NewSheet(&props);
  if (!library || OB_AttachLibrarySheet(window, library, "parts.cgm", name) != 0) return nullptr;
  HV_PolylineObject line{};
  OB_Point points[2] = {{0, 0, 0}, {4, 2, 0}};
  line.geometry.npoints = 2;
  line.geometry.points = points;
  line.line = OB_SheetDefaultsOf(library)->line;
  line.fill = OB_SheetDefaultsOf(library)->fill;
  return Add(library, OB_KIND_POLYLINE, &line) ? library : nullptr;
}

}  // namespace cgmxtest
