// The user's whole path over one metafile: load every picture into a sheet
// of a headless window, fit and draw it, pick with a click at the centre and
// a box over the whole drawing, save the sheet in three forms and load each
// saved file again. Shared by the crafted-drawing test, the whole-path fuzz
// target and the hostile-file benchmark, so that all three walk one road.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "loader/cgmx_sheet.h"
#include "loader/cgmx_state.h"
#include "loader/zxk_driver.h"
#include "model/ob_object.h"
#include "model/ob_pick.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "tests/DID/draw/ob_draw_fixture.h"

namespace wholepath {

// One step of the path: the phases a benchmark times separately.
enum Phase { kLoad, kDraw, kPick, kSave, kPhases };

struct Result {
  bool loaded = false;          // the first picture loaded
  int objects = 0;              // objects of the loaded sheet
  int clicked = 0;              // objects a click at the drawing's centre picked
  int hits = 0;                 // objects the whole-drawing box picked
  int saved[3] = {1, 1, 1};     // the CGMX_ result of each save form, 0 saved
  int reloaded[3] = {0, 0, 0};  // objects of each saved file read back
  double seconds[kPhases] = {};
};

inline int CountObjects(OB_Sheet* sheet) {
  int n = 0;
  for (OB_ListLink* l = sheet->objects.head; l; l = l->next) ++n;
  return n;
}

// Every picture of `path` into `sheet` (at most 64); true when the file
// opened and its first picture read.
inline bool LoadInto(const char* path, OB_Sheet* sheet) {
  char* description = nullptr;
  int wide = 0;
  bool ok = ZXK_OpenCgm(path, sheet, nullptr, nullptr, &description, &wide) == 0;
  std::free(description);
  bool first = ok;
  for (int kind = 0, n = 0; ok && kind != 5 && n < 64; ++n) {
    kind = 5;
    char name[256];
    ok = ZXK_ReadPicture(sheet, nullptr, nullptr, nullptr, &kind, name) == 0;
    if (n == 0) first = ok;
  }
  ZXK_CloseCgm();
  return first;
}

// The three save forms: binary version 4 with 16-bit VDC, binary version 4
// with 32-bit VDC, clear text version 1.
inline CGMX_ExportOptions SaveForm(int form) {
  CGMX_ExportOptions o{};
  o.profileKind = CGMX_PROFILE_OWN;
  o.version = form == 2 ? 1 : 4;
  o.binary = form != 2;
  o.vdcSize = form == 1 ? 1 : 0;
  return o;
}

template <class Clock>
double Since(typename Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Walks the path for `path` in a `width` x `height` window; saved files go to
// `outPrefix` + form number + ".cgm" and are removed after reloading.
inline Result Walk(const char* path, const std::string& outPrefix, int width = 160,
                   int height = 120) {
  using Clock = std::chrono::steady_clock;
  Result r;
  drawtest::ModelWindow win(width, height);
  if (!win.ok()) return r;
  auto start = Clock::now();
  OB_Sheet* sheet = win.AddSheet("path");
  if (sheet == nullptr) return r;
  r.loaded = LoadInto(path, sheet);
  r.objects = CountObjects(sheet);
  OB_RecomputeSheetExtent(sheet);
  r.seconds[kLoad] = Since<Clock>(start);

  start = Clock::now();
  win.Fit(sheet->extent);
  win.Draw();
  r.seconds[kDraw] = Since<Clock>(start);

  start = Clock::now();
  const float* e = sheet->extent;
  float h = 0;
  OB_DeviceLengthToSheet(sheet, &h, 2);
  h = std::isfinite(h) ? std::fabs(h) : 0.0f;
  const float cx = e[0] / 2 + e[2] / 2, cy = e[1] / 2 + e[3] / 2;
  const float boxes[2][4] = {{cx - h, cy - h, cx + h, cy + h}, {e[0], e[1], e[2], e[3]}};
  for (int b = 0; b < 2; ++b) {
    OB_Object** array = nullptr;
    int count = 0;
    if (OB_PickObjects(sheet, nullptr, 0, boxes[b], &array, &count, OB_PICK_TOUCH_FILL, 0,
                       OB_ALL_KINDS, nullptr) == 0)
      (b == 0 ? r.clicked : r.hits) = count;
    std::free(array);
  }
  r.seconds[kPick] = Since<Clock>(start);

  start = Clock::now();
  for (int form = 0; form < 3; ++form) {
    const std::string out = outPrefix + std::to_string(form) + ".cgm";
    const CGMX_ExportOptions options = SaveForm(form);
    r.saved[form] = CGMX_SaveSheet(sheet, out.c_str(), &options, nullptr, nullptr, nullptr);
    if (r.saved[form] == 0) {
      OB_Sheet* back = win.AddSheet("back");
      if (back != nullptr) {
        LoadInto(out.c_str(), back);
        r.reloaded[form] = CountObjects(back);
        OB_DestroySheet(back);
      }
    }
    unlink(out.c_str());
  }
  r.seconds[kSave] = Since<Clock>(start);
  return r;
}

}  // namespace wholepath
