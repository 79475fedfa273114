/*
 * Compares lengths, ratios and angles under tolerances scaled by the selection preference, and
 * turns a click or a dragged box into a list of picked objects. Length comparison also draws on
 * the target window's extent, so its result can change with that window. An indication sets up the
 * window's prompt, adjusts its fields, collects the points and derives from them the rectangle and
 * rule for the model's pick. The adjustments must follow the set-up, which overwrites the same
 * fields.
 */
#include "interact/ap_pick.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "foundation/ut_error.h"
#include "app/ap_coords.h"
#include "interact/ap_getters.h"
#include "interact/ap_prompt.h"
#include "model/ob_access.h"
#include "model/ob_group.h"
#include "model/ob_pick.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kAngleTolerance = 3.141592653589793 / 200;

// Into 0 .. 2 pi; any finite value in one step.
double Turn(double angle) {
  // fmod keeps the sign of the angle, so a negative remainder is raised by a turn: -pi/2 becomes 3
  // pi/2. A tiny negative one can round up to a full turn, which the return maps to 0.
  double r = std::fmod(angle, kTwoPi);
  if (r < 0) r += kTwoPi;
  return r >= kTwoPi ? 0 : r;
}

}  // namespace

int AP_GetLinearTolerance(float* tolerance) {
  if (tolerance) *tolerance = 0;
  OB_Window* window = nullptr;
  AP_GetTargetWindow(&window, nullptr);
  if (!window) {
    UT_Diagnostic("[AP_GetLinearTolerance] ***Can't get current target window***\n");
    return 0;
  }
  // An extent of 200 by 50 gives a tolerance of 0.05.
  float min[2] = {0, 0}, max[2] = {0, 0};
  if (!tolerance || OB_GetWindowExtent(window, min, max) != 0) return 0;
  *tolerance = 0.001f * std::fmin(std::fabs(max[0] - min[0]), std::fabs(max[1] - min[1]));
  return 1;
}

int AP_ValuesMatch(float a, float b, int kind, int* match) {
  if (!match) return 0;
  *match = 0;
  if (!std::isfinite(a) || !std::isfinite(b)) return 1;
  const int p = AP_GetSelectionTolerance();
  const double scale = p == 0 ? 0.5 : p == 2 ? 2.0 : 1.0;
  if (kind == AP_VALUE_LENGTH || kind == AP_VALUE_RATIO) {
    // With a = 100 and a linear tolerance of 0.2, t is 5, halved to 2.5 at preference 0: 102 then
    // matches, 103 does not.
    double t = 0.05 * a;
    if (kind == AP_VALUE_LENGTH) {
      float linear = 0;
      AP_GetLinearTolerance(&linear);
      if (linear > t) t = linear;
    }
    t *= scale;
    *match = std::fabs(double(a) - double(b)) < t ? 1 : 0;
    return 1;
  }
  if (kind != AP_VALUE_ANGLE) return 1;
  const double t = kAngleTolerance * scale;
  // A pair on either side of zero fails the direct test and is compared again with the smaller
  // angle raised by a turn: 360.03 against 359.95 degrees differs by 0.08, within the unscaled
  // 0.9.
  double x = Turn(a), y = Turn(b);
  if (std::fabs(x - y) < t) {
    *match = 1;
    return 1;
  }
  // Across the zero direction: 359.95 degrees against 0.03 degrees.
  (x < y ? x : y) += kTwoPi;
  *match = std::fabs(x - y) < t ? 1 : 0;
  return 1;
}

const char* AP_IndicationPrompt(int purpose) {
  switch (purpose) {
    case 0:
      return "Indicate objects to change";
    case 1:
      return "Indicate objects to copy";
    case 2:
      return "Indicate objects to cut";
    case 4:
      return "Indicate objects to drag";
    case 5:
      return "Indicate objects to move";
    case 6:
      return "Indicate objects to rotate";
    case 7:
      return "Indicate objects to scale";
    case 8:
      return "Indicate objects to save";
    case 9:
      return "Indicate redlines to delete";
    default:
      return "Indicate objects";
  }
}

int AP_IndicateObjects(OB_Window* window, OB_Object*** objects, int purpose, UT_Point* box,
                       int* argc, char** argv) {
  if (objects) *objects = nullptr;
  if (!window || !objects || !box || !AP_GetWindowData(window)) return 0;
  void* container = nullptr;
  AP_GetTargetContainer(window, &container);
  OB_Sheet* sheet = AP_GetTargetSheet(window);
  if (!container || !sheet) return 0;
  OB_Group* group = nullptr;
  OB_GetTargetGroup(sheet, &group);
  int restrict = 1;
  if ((AP_GetGroupSelectionPolicy() == 0 && !group) || purpose == 9) restrict = 0;

  PromptContext* c = AP_GetPromptContext(window);
  if (!c || !AP_SetupPrompt(c, 46, box, nullptr)) return -1;
  // Static because the context keeps a pointer to this table after the function returns.
  static const char* texts[4];
  texts[0] = AP_IndicationPrompt(purpose);
  c->TextTable = texts;
  c->LastTextIndex = 0;
  c->FeedbackKind = 2;
  c->CursorKind = 9;
  c->MinimumPoints = 1;
  c->MaximumPoints = 2;
  c->CoordinateMode = 0;
  c->SnappingAllowed = 0;
  c->PointRoutine = nullptr;
  // A command run while the prompt waits can close the window, so the window is checked and the
  // context looked up afresh.
  if (!AP_GetPointArgs(window, argc, argv) || !OB_IsWindow(window)) return -1;
  c = AP_GetPromptContext(window);
  const int points = c ? c->PointCount : 0;
  if (points < 1) return -1;

  float pick[4];
  int rule = OB_PICK_TOPMOST;
  if (points == 1) {
    float d = 0;
    AP_DeviceToWorldLength(window, 0, &d, 2);
    pick[0] = box[0].x - d, pick[1] = box[0].y - d;
    pick[2] = box[0].x + d, pick[3] = box[0].y + d;
  } else {
    const int mode = AP_GetSelectionMode();
    // Read before the corners are sorted below, which loses the drag direction. In mode 2 a drag
    // from x = 10 to x = 4 picks enclosed objects, the reverse touched ones.
    const bool leftwards = box[0].x > box[1].x;
    rule = mode == 0 || (mode == 2 && leftwards) ? OB_PICK_INSIDE : OB_PICK_TOUCH;
    pick[0] = std::fmin(box[0].x, box[1].x), pick[1] = std::fmin(box[0].y, box[1].y);
    pick[2] = std::fmax(box[0].x, box[1].x), pick[3] = std::fmax(box[0].y, box[1].y);
    box[0] = {pick[0], pick[1]};
    box[1] = {pick[2], pick[3]};
  }
  int count = 0;
  if (OB_PickObjects(sheet, group, restrict, pick, objects, &count, rule, 0,
                     AP_GetSelectionMask(), nullptr) != 0) {
    std::free(*objects);
    *objects = nullptr;
    return 0;
  }
  return count;
}
