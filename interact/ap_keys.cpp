/*
 * Turns pointer motion, presses, releases and keys into the points of an interactive prompt held
 * in a PromptContext. Entered points lie in WorldPoints and DevicePoints, and
 * DevicePoints[PointCount] is the cursor entry that follows the pointer. Press, release and key
 * handling meet in AP_EnterPoint, which reads PressAction to store, withdraw or finish and leaves
 * the outcome in StepStatus. Feedback is taken off the screen by drawing it a second time, so
 * points, kind or view may change only after that erasing draw. g_keys and g_selectionDrag keep
 * state between events.
 */
#include "interact/ap_keys.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/ap_coords.h"
#include "app/ap_event.h"
#include "app/ap_geometry.h"
#include "app/ap_records.h"
#include "app/ap_reply.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "interact/ap_constrain.h"
#include "interact/ap_prompt_loop.h"
#include "interact/ap_rubber.h"
#include "interact/ap_snap.h"
#include "interact/ap_zoom_tool.h"
#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_create.h"
#include "model/ob_group.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_pick.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

struct KeyState {
  float arrowStep = 1;
  // Far enough back that the first arrow key counts as a slow one: at event time 0 the gap is
  // 100000, above the 200 that resets the step.
  int lastArrowTime = -100000;
  // Set when the first point of a selection prompt (kind 37) is entered by a press, cleared once
  // the pointer has moved more than 2 pixels from it.
  int selectClick = 0;
  UT_IPoint pressAt{-1, -1};  // where the pending press was made
};
KeyState g_keys;

// Guards the handlers that index DevicePoints by PointCount. A count of 0 is valid: entry 0 is
// then the cursor entry. WorldPoints is not tested here, so code that needs it checks it
// separately.
bool HasPoints(const PromptContext* p) {
  return p != nullptr && p->DevicePoints != nullptr && p->PointCount >= 0;
}

bool Shift(const PromptContext* p) {
  return (p->Modifiers & 4) != 0;
}

UT_Point WorldOf(const PromptContext* p, UT_IPoint d) {
  const UT_Point device{static_cast<float>(d.x), static_cast<float>(d.y)};
  UT_Point world{};
  AP_DeviceToWorldPoint(p->Window, p->CoordinateMode, &world, &device);
  return world;
}

// The point comes in by value because the conversion overwrites its argument. The cast drops the
// fraction, so 10.9 becomes 10.
UT_IPoint DeviceOf(const PromptContext* p, UT_Point world) {
  AP_WorldToDeviceClamped(&world, p->CoordinateMode, p->Window);
  return UT_IPoint{static_cast<int>(world.x), static_cast<int>(world.y)};
}

// Folds the angle by half a turn so that a segment and its reverse give the same direction: 270
// becomes 90, while 90 stays 90.
float Direction(UT_Point to, UT_Point from) {
  float a = AP_PointAngle(&to, &from);
  if (a >= 180) a -= 180;
  return a;
}

// Whether the point routine applies now: a wrap prompt always, the ratio
// rectangle unless shift frees it, every other prompt while shift is held.
// The ratio rectangle's first corner is where the user put it: before it
// there is no corner to keep the ratio from, only an anchor left over from
// an earlier prompt.
bool RoutineApplies(const PromptContext* p) {
  if (p->FeedbackKind == 46) return true;
  if (p->FeedbackKind == 11) return p->PointCount > 0 && !Shift(p);
  return Shift(p);
}

// Writes the working and the saved anchor together, in both world and device form, so that the
// four stay in step.
void SetAnchors(PromptContext* p, UT_Point world, UT_IPoint device) {
  p->WorldAnchor = p->SavedWorldAnchor = world;
  p->DeviceAnchor = p->SavedDeviceAnchor = device;
}

// Ends a selection prompt as if the point had been entered by a key.
void EndAsKeyPoint(PromptContext* p, UT_Point world) {
  // Nothing is stored yet. SnappedPointSet makes AP_OnPromptKey call AP_EnterPoint once
  // AP_PromptKey has returned, PressAction 1 makes that call enter rather than withdraw, and the 8
  // in Modifiers makes it end a kind 37 prompt at its first point.
  p->SnappedPoint = world;
  p->SnappedPointSet = 1;
  p->PressAction = 1;
  p->Modifiers = 8;
}

void Shortcut(const char* word, const char* option) {
  if (option == nullptr) {
    AP_SetPendingShortcut(nullptr, nullptr, 0, nullptr);
    return;
  }
  char* argv[2] = {const_cast<char*>(word), const_cast<char*>(option)};
  AP_SetPendingShortcut(nullptr, argv, 2, word);
}

// An object of the selection lies within 5 pixels of the device point.
bool SelectedObjectNear(PromptContext* p, UT_IPoint at) {
  void* container = nullptr;
  AP_GetTargetContainer(p->Window, &container);
  if (container == nullptr) return false;
  float r = 0;
  // The tolerance is converted to world units because the extents compared below are in world
  // units; it therefore covers the same 5 pixels at every zoom.
  AP_DeviceToWorldLength(p->Window, p->CoordinateMode, &r, 5);
  const UT_Point w = WorldOf(p, at);
  OB_ListHead* list = OB_GetObjectList(container);
  if (list == nullptr) return false;
  const int mask = AP_GetSelectionMask();
  for (OB_ListLink* l = list->head; l != nullptr; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    // The range test has to come first, as the kind indexes OB_KindMaskTable.
    if (o->kind < 0 || o->kind > 16 || !(OB_KindMaskTable[o->kind] & mask)) continue;
    int state = -1;
    if (OB_GetSelectState(o, &state) != 0 || state < 0 || state > 2) {
      UT_Diagnostic("[AP_SelectObjects] Error\n");
      continue;
    }
    if (state == 0) continue;
    const float* e = OB_KindRecordExtent(o->kind, OB_KindRecord(o));
    if (e == nullptr) continue;
    // Tests the object's bounding extent, grown by r, and not its outline. The two corners may
    // come in either order, hence min and max. With an extent from 10 to 20 and r 0.5, x = 20.4
    // still hits, since 20.4 - 0.5 = 19.9 is not beyond 20.
    if (w.x + r >= std::min(e[0], e[2]) && w.x - r <= std::max(e[0], e[2]) &&
        w.y + r >= std::min(e[1], e[3]) && w.y - r <= std::max(e[1], e[3]))
      return true;
  }
  return false;
}

// The outlines of the selection being dragged: polylines and polygons as
// whole-moving point lists, circles and ellipses as curve records, in device
// pixels of the current view.
struct SelectionDrag {
  std::vector<std::vector<UT_IPoint>> lists;
  std::vector<AP_DragPolyline> polylines;
  std::vector<AP_DragArc> arcs;
  std::vector<AP_DragEllipse> ellipses;
  // Holds bare pointers into the vectors above, so it is filled last; growing one of them
  // afterwards could leave it pointing at freed memory.
  AP_DragOutlines record{};
};
// Lives at file level because the prompt's UserData points at its record for the whole drag, long
// after AP_BeginSelectionDrag has returned. The next drag overwrites it.
SelectionDrag g_selectionDrag;

// Limits a device coordinate before it is narrowed to 16 bits, where a far-off point would not
// fit: 40000 becomes 8000.
int16_t Short(float v) {
  return static_cast<int16_t>(std::clamp(v, -8000.0f, 8000.0f));
}

// Rebuilds g_selectionDrag from the selected objects. Kinds other than polyline, regular polygon
// and arc add no outline, but they still count towards the centre computed at the end.
void BuildSelectionOutlines(PromptContext* p, OB_Object** objects, int count) {
  SelectionDrag& s = g_selectionDrag;
  s = SelectionDrag{};
  auto device = [&](float x, float y) {
    UT_Point d{x, y};
    AP_WorldToDeviceClamped(&d, p->CoordinateMode, p->Window);
    return d;
  };
  auto addPoints = [&](const OB_Point* pts, int n) {
    // One point draws no line, so shorter lists are left out. At most the first 500 points are
    // taken, which bounds the outline of a very long polyline.
    if (pts == nullptr || n < 2) return;
    std::vector<UT_Point> dev;
    for (int i = 0; i < n && i < 500; ++i) dev.push_back(device(pts[i].x, pts[i].y));
    std::vector<UT_IPoint> list(dev.size());
    // The list is cut to the count the conversion returns, which then becomes the point count of
    // the drag polyline.
    list.resize(static_cast<size_t>(
        AP_RelativePointList(dev.data(), static_cast<int>(dev.size()), list.data())));
    s.lists.push_back(std::move(list));
  };
  for (int i = 0; i < count; ++i) {
    OB_Object* o = objects[i];
    if (o->kind == OB_KIND_POLYLINE) {
      HV_PolylineObject* data = nullptr;
      if (OB_GetPolylineData(o, &data) == 0 && data != nullptr)
        addPoints(data->geometry.points, data->geometry.npoints);
    } else if (o->kind == OB_KIND_REGULAR_POLYGON) {
      // One vertex more than the number of sides is read, so the vertex array must hold sides + 1
      // entries; the last one closes the outline.
      HV_PolygonObject* data = nullptr;
      if (OB_GetPolygonData(o, &data) == 0 && data != nullptr)
        addPoints(data->geometry.vertices, data->geometry.sides + 1);
    } else if (o->kind == OB_KIND_ARC) {
      HV_ArcObject* data = nullptr;
      if (OB_GetArcData(o, &data) != 0 || data == nullptr) continue;
      const OB_ArcGeometry& g = data->geometry;
      const UT_Point c = device(g.centre.x, g.centre.y), a = device(g.start.x, g.start.y),
                     e = device(g.end.x, g.end.y);
      float r1 = 0, r2 = 0;
      AP_WorldToDeviceLength(p->Window, p->CoordinateMode, &r1, g.radius1);
      AP_WorldToDeviceLength(p->Window, p->CoordinateMode, &r2, g.radius2);
      if (AP_RadiiNearlyEqual(g.radius1, g.radius2)) {
        s.arcs.push_back(AP_DragArc{static_cast<int>(std::clamp(r1, 0.0f, 8000.0f)), Short(c.x),
                                    Short(c.y), Short(a.x), Short(a.y), Short(e.x), Short(e.y), 1,
                                    1});
      } else {
        // Device y grows downwards, so the sine of the first axis changes sign, and the second
        // axis stands at a right angle to it. With rotation 0 they are (r1, 0) and (0, -r2), the
        // latter pointing up the screen. Rotation is in radians here and goes into the record as
        // whole degrees.
        const double cs = std::cos(g.rotation), sn = std::sin(g.rotation);
        const UT_IPoint axis1{static_cast<int>(std::clamp(r1 * cs, -8000.0, 8000.0)),
                              static_cast<int>(std::clamp(-r1 * sn, -8000.0, 8000.0))};
        const UT_IPoint axis2{static_cast<int>(std::clamp(-r2 * sn, -8000.0, 8000.0)),
                              static_cast<int>(std::clamp(-r2 * cs, -8000.0, 8000.0))};
        s.ellipses.push_back(AP_DragEllipse{axis1, axis2, Short(c.x), Short(c.y), Short(a.x),
                                            Short(a.y), Short(e.x), Short(e.y),
                                            static_cast<int>(g.rotation * 57.29578f), 1, 1});
      }
    }
  }
  // The polylines take pointers to the points, so this runs only when the lists are complete and
  // will not change again.
  for (std::vector<UT_IPoint>& list : s.lists)
    s.polylines.push_back(
        AP_DragPolyline{static_cast<int>(list.size()), 1, list.data(), nullptr, 0});
  UT_Point centre{};
  AP_GetObjectsCentre(reinterpret_cast<void**>(objects), count, &centre);
  const UT_Point dc = device(centre.x, centre.y);
  s.record = AP_DragOutlines{static_cast<int>(s.polylines.size()),
                             s.polylines.data(),
                             static_cast<int>(s.arcs.size()),
                             s.arcs.data(),
                             static_cast<int>(s.ellipses.size()),
                             s.ellipses.data(),
                             Short(dc.x),
                             Short(dc.y),
                             centre};
}

}  // namespace

void AP_SetSelectClickPending(int flag) {
  g_keys.selectClick = flag;
}

int AP_GetSelectClickPending(void) {
  return g_keys.selectClick;
}

void AP_ResetArrowStep(void) {
  g_keys.arrowStep = 1;
  g_keys.lastArrowTime = -100000;
}

float AP_GetArrowStep(void) {
  return g_keys.arrowStep;
}

// Draws the same two things as AP_RedrawFeedback, in the opposite order. It removes them only if
// the context still holds what they were drawn from, so call it before changing points, kind or
// anchors.
void AP_EraseFeedback(PromptContext* p) {
  AP_DrawFeedback(p);
  AP_DrawPointPolyline(p);
}

void AP_RedrawFeedback(PromptContext* p) {
  AP_DrawPointPolyline(p);
  AP_DrawFeedback(p);
}

// Carries out PressAction: 1 enters a point, 2 withdraws the last one, anything else finishes the
// prompt. A point is stored at index PointCount, taken from the snap if there is one and otherwise
// from the cursor entry. Kinds 48, 38 and 44 return earlier without storing a point.
// AP_OnPromptReturn, AP_OnPromptKey, AP_OnPromptMotion and AP_OnPromptRelease come through here
// too, so a change affects more than presses.
void AP_EnterPoint(PromptContext* p) {
  if (!HasPoints(p) || p->WorldPoints == nullptr) return;
  if (p->PressAction == 2) {
    AP_WithdrawPoint(p);
    if (p->FeedbackKind == 37) p->StepStatus = 4;
    return;
  }
  if (p->PressAction != 1) {
    AP_FinishPrompt(p);
    return;
  }
  if (AP_ResumePanDrag(p)) {
    // A press after a pan drag was let go starts the next drag there.
    p->PreviousPressTime = p->LastPressTime;
    p->LastPressTime = p->EventTime;
    p->StepStatus = 1;
    g_keys.pressAt = p->Pointer;
    p->PressPending = 1;
    return;
  }
  if (p->FeedbackKind == 48) {
    // The size reset ends: back to the centred rectangle at its centre.
    AP_DrawFeedback(p);
    const UT_IPoint c = p->RectangleCentre;
    p->Pointer = c;
    p->DevicePoints[p->PointCount] = c;
    p->PointRoutine = nullptr;
    p->DeviceAnchor = c;
    p->FeedbackKind = 47;
    AP_DrawFeedback(p);
    WSYS_SetPromptAreaText(p->Window, AP_PromptTextFor(p, 0));
    WSYS_SetCursorPosition(p->Window, c.x, c.y);
    return;
  }
  AP_EraseFeedback(p);
  if (p->FeedbackKind == 38) {
    // A pointer of (-1, -1) means that no position is known; the cursor entry is used in its
    // place.
    UT_IPoint at =
        p->Pointer.x == -1 && p->Pointer.y == -1 ? p->DevicePoints[p->PointCount] : p->Pointer;
    UT_Point centre{};
    const UT_Point device{static_cast<float>(at.x), static_cast<float>(at.y)};
    AP_DeviceToWorldPoint(p->Window, 1, &centre, &device);
    float min[2] = {0, 0}, max[2] = {0, 0};
    const float factor = AP_GetMagnification();
    if (AP_GetVisibleDrawingBox(p->Window, min, max) && factor > 0) {
      // Dividing by the magnification narrows the view: a visible width of 200 with factor 2
      // becomes 100. Width and centre are both set before the single redraw.
      float width = (max[0] - min[0]) / factor;
      AP_SetViewWidth(p->Window, &width, 1);
    }
    AP_SetViewCentre(p->Window, &centre.x, &centre.y, 1);
    AP_RedrawWindow(p->Window, 1, nullptr, nullptr, 0);
    p->StepStatus = 4;
    return;
  }
  // The two latest press times are kept so that AP_OnPromptMotion can tell a quick second press,
  // and AP_OnPromptRelease how long the button was held.
  p->PreviousPressTime = p->LastPressTime;
  p->LastPressTime = p->EventTime;
  p->StepStatus = 1;
  // While a press is pending its start is kept. Kind 16 enters points during the motion of one
  // press, and those must not move the place the release is compared with.
  if (!p->PressPending) g_keys.pressAt = p->Pointer;
  p->PressPending = 1;
  if (p->FeedbackKind == 44) return;
  // Room for one more point and the cursor entry after it.
  if (p->PointCount >= p->MaximumPoints) {
    p->StepStatus = 2;
    return;
  }
  // n is at most MaximumPoints - 1 here, yet the cursor entry is written at n + 1 below, so
  // DevicePoints needs room for MaximumPoints + 1 entries.
  const int n = p->PointCount;
  if (p->SnappedPointSet || p->SnapKindShown != 0) {
    p->WorldPoints[n] = p->SnappedPoint;
    p->DevicePoints[n] = DeviceOf(p, p->SnappedPoint);
    // The snap's direction is folded below 180 as Direction does, so 200 gives 20. It lasts only
    // for the first point; from the second on, the direction is computed again from the segment
    // itself.
    if (p->SnapDirection >= 0)
      p->SegmentDirection = p->SnapDirection >= 180 ? p->SnapDirection - 180 : p->SnapDirection;
    p->SnapDirection = -1;
  } else {
    if (p->DevicePoints[n].x == -1 && p->DevicePoints[n].y == -1) p->DevicePoints[n] = p->Pointer;
    p->WorldPoints[n] = WorldOf(p, p->DevicePoints[n]);
  }
  if (p->FeedbackKind == 46) p->WrapConstrained = Shift(p) ? 1 : 0;
  // Must run before the point is read into `entered`, so that segment, anchors and count use the
  // constrained position.
  if (RoutineApplies(p)) AP_ApplyPointRoutine(p, 2);
  const UT_Point entered = p->WorldPoints[n];
  if (n > 0) {
    const UT_Point prev = p->WorldPoints[n - 1];
    p->SegmentDirection = Direction(entered, prev);
    p->SegmentLength = AP_Distance(entered.x, entered.y, prev.x, prev.y);
  }
  p->PointCount = n + 1;
  // The new cursor entry starts on the point just entered, until the next motion moves it.
  p->DevicePoints[n + 1] = p->DevicePoints[n];
  const int kind = p->FeedbackKind;
  // For these kinds the first point stays the anchor; later points leave it alone. Kind 34 is
  // handled apart: its second point puts the anchor midway, (2, 0) and (6, 4) giving (4, 2), and
  // further points keep it there.
  const bool firstOnly = kind == 20 || kind == 21 || kind == 29 || kind == 30 || kind == 33;
  if ((kind == 40 || kind == 41) && n == 0 && p->UserData != nullptr) {
    const auto* d = static_cast<const AP_DragOutlines*>(p->UserData);
    // The first point of kinds 40 and 41 anchors at the centre of the dragged objects, not at the
    // place pressed.
    SetAnchors(p, d->WorldCentre, UT_IPoint{d->CentreX, d->CentreY});
  } else if (kind == 34 && n >= 1) {
    if (n == 1) {
      const UT_Point a = p->WorldPoints[0], b = p->WorldPoints[1];
      const UT_Point m{(a.x + b.x) / 2, (a.y + b.y) / 2};
      SetAnchors(p, m, DeviceOf(p, m));
    }
  } else if (!firstOnly || n == 0) {
    SetAnchors(p, entered, p->DevicePoints[n]);
  }
  // A key has set the 8 in Modifiers and ends the selection at once. A press leaves it open: the
  // following motion or release decides between a click, a rectangle and a drag.
  if (kind == 37 && n == 0) {
    if (p->Modifiers & 8)
      p->StepStatus = 2;
    else
      g_keys.selectClick = 1;
  } else if (kind == 42) {
    AP_PickModelObject(p);
  } else if (kind == 39 && n == 0) {
    p->CursorKind = 6;
    AP_SetWindowCursor(p->Window, 6);
    if (p->UserData == nullptr) p->StepStatus = 4;
  }
}

void AP_WithdrawPoint(PromptContext* p) {
  if (p == nullptr) return;
  // Cleared even when there is no point to withdraw, so that a stale snap cannot be entered later.
  p->SnappedPointSet = 0;
  if (!HasPoints(p) || p->PointCount < 1) return;
  AP_EraseFeedback(p);
  // The count falls between erase and redraw, since both draw from it. The freed entry becomes the
  // cursor entry, and the anchors go back to the point before it; when no point is left they stay
  // as they were.
  --p->PointCount;
  p->DevicePoints[p->PointCount] = p->Pointer;
  if (p->PointCount >= 1) {
    const int before = p->PointCount - 1;
    SetAnchors(p, p->WorldPoints[before], p->DevicePoints[before]);
  }
  AP_RedrawFeedback(p);
  AP_ShowPromptText(p);
}

void AP_FinishPrompt(PromptContext* p) {
  if (p == nullptr) return;
  p->SnappedPointSet = 0;
  if (HasPoints(p)) AP_EraseFeedback(p);
  p->StepStatus = 2;
}

void AP_CancelPromptFeedback(PromptContext* p) {
  if (!HasPoints(p)) return;
  AP_EraseFeedback(p);
  WSYS_SetReportAreaText(p->Window, "");
  if (p->SnapKindShown != 0) p->SnapKindShown = 0;
  // Marks the position as unknown. The feedback stays off the screen and StepStatus is not
  // touched, so ending the prompt is up to the caller.
  p->Pointer = UT_IPoint{-1, -1};
  p->DevicePoints[p->PointCount] = p->Pointer;
}

// Erases the feedback, moves the cursor entry, lets the point routine adjust it and draws again.
// The entry has to be set before the routine runs, as that works on the new position. Kind 48 is
// constrained with or without shift.
void AP_MovePromptPointer(PromptContext* p) {
  if (!HasPoints(p)) return;
  AP_DrawFeedback(p);
  p->DevicePoints[p->PointCount] = p->Pointer;
  if (p->FeedbackKind == 46 || p->FeedbackKind == 48 || RoutineApplies(p))
    AP_ApplyPointRoutine(p, 0);
  AP_DrawFeedback(p);
  // The read-out is only marked as due; it is not written here.
  if (p->ReadOut) p->ReadOutPending = 1;
}

void AP_OnPromptMotion(EVT_Event* event, PromptContext* p, int interactiveZoom, int selectClick) {
  if (event == nullptr || !HasPoints(p)) return;
  if (interactiveZoom) {
    AP_InteractiveZoomEvent(p->Window, 4, event->x, event->y, 0);
    return;
  }
  p->Pointer = UT_IPoint{event->x, event->y};
  if (p->FeedbackKind == 44 && !p->PressPending) p->PressAction = 0;
  AP_MovePromptPointer(p);
  // With the button down, each motion enters a point, so kind 16 collects a trail. The snap flag
  // is cleared first so that the pointer position counts.
  if (p->FeedbackKind == 16 && p->PressPending) {
    p->PressAction = 1;
    p->SnappedPointSet = 0;
    AP_EnterPoint(p);
  }
  if (p->FeedbackKind == 37 && p->PointCount == 1 && selectClick) {
    const UT_IPoint first = p->DevicePoints[0];
    // Within 2 pixels in both directions the press may still be a click: a move of (2, 2) is
    // ignored, (3, 0) is not.
    if (std::abs(event->x - first.x) <= 2 && std::abs(event->y - first.y) < 3) return;
    g_keys.selectClick = 0;
    AP_WindowData* record = p->Record;
    // A selected object is dragged only if the press did not closely follow another (202 or more
    // apart) and began on the selection. Otherwise the prompt goes on as kind 37.
    if (p->LastPressTime - p->PreviousPressTime >= 202 && record != nullptr &&
        record->SelectionSubmode != 3 && SelectedObjectNear(p, first)) {
      // The selection rectangle goes before the kind changes; the drag
      // outlines come in its place.
      AP_DrawFeedback(p);
      AP_BeginSelectionDrag(p);
      AP_DrawFeedback(p);
    }
  }
}

// Turns a running selection prompt into a drag of the selected objects. It returns with the prompt
// unchanged when submode 3 is set, there is no container or nothing is selected. The caller erases
// the old feedback before and draws the new one after. The object array is freed here on both
// paths, the objects themselves are not.
void AP_BeginSelectionDrag(PromptContext* p) {
  if (p == nullptr || p->Record == nullptr || p->Record->SelectionSubmode == 3) return;
  void* container = nullptr;
  AP_GetTargetContainer(p->Window, &container);
  if (container == nullptr) return;
  OB_Object** objects = nullptr;
  int count = 0;
  if (OB_ListSelectedObjects(container, AP_GetSelectionMask(), OB_STATE_EITHER, &objects, &count) !=
          0 ||
      count < 1) {
    std::free(objects);
    return;
  }
  const int counts[1] = {count};
  AP_ShowStatusCount(p->Window, "# object& selected", counts);
  BuildSelectionOutlines(p, objects, count);
  p->UserData = &g_selectionDrag.record;
  const int submode = p->Record->SelectionSubmode;
  // Submode 1 gives kind 40, submode 2 kind 41 and others 39. The routine chosen next acts only
  // while shift is held, as RoutineApplies decides.
  p->FeedbackKind = submode == 1 ? 40 : (submode == 2 ? 41 : 39);
  p->PointRoutine = submode == 2 ? AP_ConstrainScale : AP_ConstrainToAngle;
  p->SnappingAllowed = 1;
  p->CoordinateMode = 0;
  p->CursorKind = 6;
  if (submode == 1 || submode == 2) {
    UT_Point centre{};
    if (AP_GetObjectsCentre(reinterpret_cast<void**>(objects), count, &centre)) {
      auto* d = static_cast<AP_DragOutlines*>(p->UserData);
      const UT_IPoint dc = DeviceOf(p, centre);
      if (d != nullptr) {
        d->WorldCentre = centre;
        d->CentreX = static_cast<int16_t>(dc.x);
        d->CentreY = static_cast<int16_t>(dc.y);
      }
      // Replaces the anchor set by the press, so that the drag is measured from the centre of the
      // selection.
      SetAnchors(p, centre, dc);
    }
  }
  AP_SetWindowCursor(p->Window, 6);
  std::free(objects);
}

// Decides what letting go means. After a quick click (held up to 201, clicks enabled) the press
// has already entered its point, and only kinds 2 and 37 do more: they end. A longer hold is a
// drag, whose release enters a second point if the pointer has moved.
void AP_OnPromptRelease(PromptContext* p) {
  if (!HasPoints(p) || p->PressAction != 1 || p->FeedbackKind == 48) return;
  const int kind = p->FeedbackKind;
  const int held = p->EventTime - p->LastPressTime;
  const bool noClick = AP_GetNoClick() != 0;
  // The release position, or the snapped point while a snap is shown (the
  // marker the user sees).
  auto enterRelease = [&] { AP_EnterPoint(p); };
  // Runs AP_EnterPoint for its other effects, then puts back the point count and both press times,
  // so that the release counts neither as a further point nor as a further press. StepStatus is
  // set last because AP_EnterPoint changes it.
  auto endAsClick = [&] {
    const int last = p->LastPressTime, previous = p->PreviousPressTime;
    const int count = p->PointCount;
    enterRelease();
    p->PointCount = count;
    p->LastPressTime = last;
    p->PreviousPressTime = previous;
    p->StepStatus = 2;
  };
  if (kind == 16) {
    enterRelease();
    p->StepStatus = 2;
  } else if (kind == 44) {
  } else if (noClick || held > 201) {
    const int n = p->PointCount;
    const UT_IPoint at = p->Pointer;
    const UT_IPoint last = n > 0 ? p->DevicePoints[n - 1] : at;
    // Taken from the last point before the release is entered. With that point at (100, 100), a
    // release at (109, 105) is near and one at (110, 100) is not.
    const bool nearLast = std::abs(at.x - last.x) < 10 && std::abs(at.y - last.y) < 10;
    // A pointer that has not moved since the press is at the last point
    // even when that point was snapped or constrained away from the
    // pointer: a slow click is one point, not two equal ones.
    const bool still = at.x == g_keys.pressAt.x && at.y == g_keys.pressAt.y;
    if (n == 0) {
      enterRelease();
    } else if (kind == 45 && !still) {
      // A pan's first point is a point of the drawing carried along under
      // the pointer: letting go after a drag ends this drag, not the prompt.
      AP_ReleasePanDrag(p);
    } else if ((at.x == last.x && at.y == last.y) || still) {
      if (kind == 2 || kind == 37) endAsClick();
    } else {
      enterRelease();
    }
    // Comes after the branches above on purpose: it replaces the StepStatus they set.
    if (noClick && kind != 37 && (held <= 200 || nearLast)) p->StepStatus = 3;
  } else if (kind == 2 || kind == 37) {
    endAsClick();
  }
  p->PressPending = 0;
}

void AP_OnPromptReturn(PromptContext* p) {
  if (!HasPoints(p)) return;
  p->SnapDirection = p->SnapLength = -1;
  p->PressAction = 1;
  // The snapped point is a world point already; without a snap the point
  // under the cursor is entered.
  if (p->SnapKindShown == 0 && !p->SnappedPointSet) {
    const UT_IPoint c = p->DevicePoints[p->PointCount];
    if (!(c.x == -1 && c.y == -1)) p->SnappedPoint = WorldOf(p, c);
  }
  // Makes AP_EnterPoint take SnappedPoint instead of the pointer. It is cleared again after the
  // call, so that the next press is not entered at this point. PressPending is cleared as well,
  // since no button release follows a key.
  p->SnappedPointSet = 1;
  p->Modifiers = 1;
  p->CursorPointHidden = 1;
  AP_EnterPoint(p);
  p->SnappedPointSet = 0;
  p->PressPending = 0;
}

// Translates the event into the key names AP_PromptKey understands, then acts on what that left
// behind: an entered point, a finished prompt or neither.
void AP_OnPromptKey(EVT_Event* event, PromptContext* p) {
  if (event == nullptr || !HasPoints(p)) return;
  p->EventTime = event->time;
  char text[8] = "";
  const char* key = text;
  // The keys by their virtual key, and as the event toolkit's key-code
  // table names them (Backspace 2, Delete 11, numeric-pad period 57, F5 73;
  // the arrows carry the characters 128 left, 129 right, 130 up, 131 down).
  switch (event->key) {
    case 0x08:
    case 0x2E:
    case 0x6E:  // Backspace, Delete, numeric-pad period
    case 2:
    case 11:
    case 57:
      key = "d";
      break;
    case 0x74:  // F5
    case 73:
      key = "h";
      break;
    case 0x25:
      key = AP_KEY_LEFT;
      break;
    case 0x27:
      key = AP_KEY_RIGHT;
      break;
    case 0x26:
      key = AP_KEY_UP;
      break;
    case 0x28:
      key = AP_KEY_DOWN;
      break;
    default:
      switch (event->character) {
        case 128:
          key = AP_KEY_LEFT;
          break;
        case 129:
          key = AP_KEY_RIGHT;
          break;
        case 130:
          key = AP_KEY_UP;
          break;
        case 131:
          key = AP_KEY_DOWN;
          break;
        default:
          // The buffer starts zeroed, so the character is followed by its terminator. Character 0
          // gives an empty key, which does nothing.
          text[0] = static_cast<char>(event->character);
          break;
      }
      break;
  }
  int moved = 0;
  AP_PromptKey(p, key, &moved);
  // An arrow moved only the cursor, so there is no point to enter and no feedback to update here.
  if (moved) return;
  if (p->SnappedPointSet) {
    AP_EnterPoint(p);
    p->SnappedPointSet = 0;
  } else if (p->StepStatus == 0) {
    AP_MovePromptPointer(p);
  }
}

void AP_PromptKey(PromptContext* p, const char* key, int* moved) {
  if (moved) *moved = 0;
  if (!HasPoints(p) || key == nullptr) return;
  p->SnappedPointSet = 0;
  UT_IPoint cursor = p->Pointer;
  if (cursor.x == -1 && cursor.y == -1) {
    UT_Point world{};
    WSYS_GetCursorPosition(p->Window, 1, &world, &cursor);
  }
  const UT_Point at = WorldOf(p, cursor);
  // Whole names are compared because the single key "d" begins like the name of the down arrow,
  // which the step code below tells by its first letter.
  const bool arrow = std::strcmp(key, AP_KEY_LEFT) == 0 || std::strcmp(key, AP_KEY_RIGHT) == 0 ||
                     std::strcmp(key, AP_KEY_UP) == 0 || std::strcmp(key, AP_KEY_DOWN) == 0;
  if (arrow) {
    UT_IPoint origin{0, 0};
    int width = 0, height = 0;
    WSYS_GetCanvasGeometry(p, &origin, &width, &height);
    // A held key speeds up by a tenth per quick repeat, never beyond the
    // canvas.
    const float limit = static_cast<float>(std::max({width, height, 1}));
    // The step grows as 1, 1.1, 1.21 and so on, and its whole part is used: the eighth quick
    // repeat is the first to move 2 pixels (1.1 to the eighth is about 2.14). A gap above 200
    // starts again at 1.
    g_keys.arrowStep =
        p->EventTime - g_keys.lastArrowTime > 200 ? 1.0f : std::min(g_keys.arrowStep * 1.1f, limit);
    g_keys.lastArrowTime = p->EventTime;
    const int step = static_cast<int>(g_keys.arrowStep);
    int x = cursor.x, y = cursor.y;
    if (key[0] == 'l') x -= step;
    if (key[0] == 'r') x += step;
    if (key[0] == 'u') y -= step;
    if (key[0] == 'd') y += step;
    // Keeps the cursor at least one pixel inside the origin. The inner max keeps the upper bound
    // from falling below the lower one, for which std::clamp is undefined.
    x = std::clamp(x, origin.x + 1, std::max(origin.x + 1, p->CanvasRight));
    y = std::clamp(y, origin.y + 1, std::max(origin.y + 1, p->CanvasBottom));
    WSYS_SetCursorPosition(p->Window, x, y);
    if (moved) *moved = 1;
    return;
  }
  // Names longer than one character become '\0' and match nothing below. Letters are lowered, so
  // 'A' acts as 'a'.
  const char k = key[0] != '\0' && key[1] == '\0'
                     ? static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])))
                     : '\0';
  const bool selection = p->FeedbackKind == 37;
  const bool shortcuts = AP_GetKeyShortcuts() != 0;
  // PressAction changes only when a snap succeeds; AP_EnterPoint then enters the point instead of
  // withdrawing or finishing.
  auto found = [&](int ok) {
    if (ok) p->PressAction = 1;
  };
  // Kind 38 takes no letters for points or commands, but the zoom keys further down still work in
  // it.
  if (p->FeedbackKind != 38 && k != '\0') {
    if (selection) {
      switch (k) {
        case '\r':
        case '\n':
          EndAsKeyPoint(p, at);
          break;
        case ' ':
          Shortcut("Select", "-toggle");
          EndAsKeyPoint(p, at);
          break;
        case 'a':
          Shortcut("Select", "-all");
          EndAsKeyPoint(p, at);
          break;
        case 'c':
          if (shortcuts) {
            Shortcut("Copy", nullptr);
            EndAsKeyPoint(p, at);
          }
          break;
        case 'd':
          // Backspace and Delete arrive here as 'd' too. In a selection prompt they do nothing
          // while shortcuts are off; in other prompts 'd' withdraws the last point.
          if (shortcuts) {
            Shortcut("Cut", "-noclipboard");
            EndAsKeyPoint(p, at);
          }
          break;
        case 'e':
          AP_FinishPrompt(p);
          break;
        case 'm':
          if (shortcuts) {
            Shortcut("Move", "-menu");
            EndAsKeyPoint(p, at);
          }
          break;
        case 'p':
          if (shortcuts) {
            Shortcut("Paste", nullptr);
            EndAsKeyPoint(p, at);
          }
          break;
        case 'r':
          if (shortcuts) {
            Shortcut("Rotate", "-menu");
            EndAsKeyPoint(p, at);
          }
          break;
        case 's':
          if (shortcuts) {
            Shortcut("Scale", "-menu");
            EndAsKeyPoint(p, at);
          }
          break;
        case 'u':
        case 'z':
          Shortcut("Undo", nullptr);
          EndAsKeyPoint(p, at);
          break;
        case 'v':
          if (shortcuts && (p->Modifiers & 2)) {
            Shortcut("Paste", nullptr);
            EndAsKeyPoint(p, at);
          }
          break;
        case 'x':
          if (shortcuts) {
            Shortcut("Cut", nullptr);
            EndAsKeyPoint(p, at);
          }
          break;
        default:
          break;
      }
    } else {
      switch (k) {
        // Enters the point exactly under the cursor, without looking for a snap.
        case 'a':
          p->SnappedPoint = at;
          p->SnappedPointSet = 1;
          p->PressAction = 1;
          break;
        case 'c':
          found(AP_SnapCentre(p, &at));
          break;
        case 'd':
          AP_WithdrawPoint(p);
          break;
        case 'e':
          AP_FinishPrompt(p);
          break;
        case 'm':
          found(AP_SnapMidpoint(p, &at));
          break;
        case 'p':
          found(AP_SnapPoint(p, &at, 0));
          break;
        case 'v':
          found(AP_SnapAlongAngle(p, &at));
          break;
        case 'u':
          // Undo of mark-up edits belongs to the mark-up unit; the view is
          // left as it is.
          AP_EraseFeedback(p);
          AP_RedrawFeedback(p);
          AP_SetWindowCursor(p->Window, p->CursorKind);
          break;
        case 's':
          // Starts the size reset about the cursor. The next press in AP_EnterPoint ends it and
          // returns to kind 47, so the two places must change together.
          if (p->FeedbackKind == 47) {
            AP_DrawFeedback(p);
            p->FeedbackKind = 48;
            p->PointRoutine = AP_ConstrainSizeRatio;
            p->RectangleCentre = cursor;
            AP_DrawFeedback(p);
            WSYS_SetPromptAreaText(p->Window, AP_PromptTextFor(p, 1));
          }
          break;
        default:
          break;
      }
    }
    // These snaps work in selection prompts as well. Their letters must not be used in the two
    // switches above, or one key would act twice.
    switch (k) {
      case 'g':
        found(AP_SnapGrid(p, &at));
        break;
      case 'i':
        found(AP_SnapIntersection(p, &at));
        break;
      case 'n':
        found(AP_SnapNode(p, &at, 0));
        break;
      case 't':
        if (AP_SnapTouch(p, &at)) {
          // The result is not tested: once the touch snap has succeeded, a point is entered
          // whatever the tangent search finds.
          AP_SnapTangent(p, &at);
          p->SnappedPointSet = 1;
          p->PressAction = 1;
        }
        break;
      default:
        break;
    }
  }
  if (k == '+' || k == '-') {
    // The order matters: the feedback must go while the points still match the old view, and the
    // points are refreshed for the new view before it is drawn again.
    AP_EraseFeedback(p);
    UT_Point w{};
    const UT_Point device{static_cast<float>(cursor.x), static_cast<float>(cursor.y)};
    AP_DeviceToWorldPoint(p->Window, 1, &w, &device);
    AP_ZoomAtPoint(p->Window, k == '+' ? 1 : 0, w.x, w.y);
    AP_RefreshPromptPoints(p);
    AP_RedrawFeedback(p);
  } else if (k == 'f') {
    float inverse[6] = {1, 0, 0, 1, 0, 0};
    // Read before the zoom, because afterwards the window would give the inverse of the new view.
    // AP_TransformFeedback needs the old one to carry the feedback over.
    OB_GetWindowInverseTransform(p->Window, inverse);
    AP_EraseFeedback(p);
    AP_ZoomToFit(p->Window, 0);
    const UT_Transform t{inverse[0], inverse[1], inverse[2], inverse[3], inverse[4], inverse[5]};
    AP_TransformFeedback(p, &t, 1);
  } else if (k == 'h') {
    AP_ZoomAtPoint(p->Window, -1, at.x, at.y);
  }
}

// Finds the object under the first point and fills the request in UserData with the object, its
// group and, by kind, angle, length and attributes. StepStatus starts at 4 and becomes 2 only when
// something was picked, so each early return reports failure.
void AP_PickModelObject(PromptContext* p) {
  if (p == nullptr) return;
  p->StepStatus = 4;
  auto* rec = static_cast<AP_PickRequest*>(p->UserData);
  OB_Sheet* sheet = nullptr;
  if (rec == nullptr || p->WorldPoints == nullptr || OB_GetTargetSheet(p->Window, &sheet) != 0 ||
      sheet == nullptr)
    return;
  float r = 0;
  AP_DeviceToWorldLength(p->Window, p->CoordinateMode, &r, 4);
  const UT_Point at = p->WorldPoints[0];
  const float box[4] = {at.x - r, at.y - r, at.x + r, at.y + r};
  OB_Object* current = nullptr;
  OB_Object* picked = nullptr;
  // Each call goes on from `current`. Without FirstHit the loop runs to the end, so the last
  // object found in the box is the one kept.
  while (OB_PickNext(sheet, nullptr, &current, box, rec->KindMask, 0) == 0 && current != nullptr) {
    picked = current;
    if (rec->FirstHit == 1) break;
  }
  if (picked == nullptr) return;
  rec->Object = picked;
  rec->Group = OB_GetObjectGroupRef(picked);
  // Angle (from the nearer end) and length of the segment nearest to the point.
  auto nearestSegment = [&](const OB_Point* pts, int n) {
    double best = 1e30;
    for (int i = 0; i + 1 < n; ++i) {
      const UT_Point a{pts[i].x, pts[i].y}, b{pts[i + 1].x, pts[i + 1].y};
      const double d = AP_PointLineDistance(&at, &a, &b, 1);
      if (d >= best) continue;
      best = d;
      const bool nearA = AP_Distance(at.x, at.y, a.x, a.y) <= AP_Distance(at.x, at.y, b.x, b.y);
      rec->Angle = nearA ? AP_PointAngle(&b, &a) : AP_PointAngle(&a, &b);
      rec->Length = AP_Distance(a.x, a.y, b.x, b.y);
    }
  };
  auto copyLineAndFill = [&](const OB_LineAttributes& line, const OB_FillAttributes& fill) {
    // Line and fill are optional; a null pointer in the request means the caller does not want
    // them.
    if (rec->Line != nullptr) OB_CopyLineAttributes(rec->Line, &line, OB_LINE_ALL);
    if (rec->Fill != nullptr) OB_CopyFillAttributes(rec->Fill, &fill, OB_FILL_ALL);
  };
  if (picked->kind == OB_KIND_POLYLINE) {
    HV_PolylineObject* data = nullptr;
    if (OB_GetPolylineData(picked, &data) == 0 && data != nullptr) {
      nearestSegment(data->geometry.points, data->geometry.npoints);
      copyLineAndFill(data->line, data->fill);
    }
  } else if (picked->kind == OB_KIND_REGULAR_POLYGON) {
    HV_PolygonObject* data = nullptr;
    if (OB_GetPolygonData(picked, &data) == 0 && data != nullptr) {
      if (data->geometry.vertices != nullptr)
        nearestSegment(data->geometry.vertices, data->geometry.sides + 1);
      copyLineAndFill(data->line, data->fill);
    }
  } else if (picked->kind == OB_KIND_ARC) {
    HV_ArcObject* data = nullptr;
    if (OB_GetArcData(picked, &data) == 0 && data != nullptr) {
      // An arc has no segments, so its first radius stands in as the length and its rotation,
      // turned from radians to degrees, as the angle: 1.5708 gives about 90.
      rec->Length = data->geometry.radius1;
      rec->Angle = static_cast<float>(data->geometry.rotation * 57.29577951308232);
      copyLineAndFill(data->line, data->fill);
    }
  }
  p->StepStatus = 2;
}
