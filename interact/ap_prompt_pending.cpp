#include "interact/ap_prompt_pending.h"

#include <cmath>
#include <cstdlib>

#include "AP/Both/ap_event.h"
#include "AP/Both/ap_records.h"
#include "AP/Both/ap_state.h"
#include "AP/Both/ap_view.h"
#include "AP/Both/ap_window.h"
#include "AP/Both/ap_zoom_tool.h"
#include "foundation/wsys.h"
#include "interact/ap_coords.h"
#include "interact/ap_prompt.h"
#include "interact/ap_prompt_loop.h"
#include "model/ob_window.h"

namespace {

// The drag of a pan prompt: the view follows the pointer in steps of more
// than 3 pixels; smaller moves are kept until they add up.
struct PanDrag {
  int underWay;
  UT_IPoint previous;
  int accumulatedX, accumulatedY;
};
PanDrag g_pan;

void PanFeedback(PromptContext* c) {
  if (c->PointCount < 1 || !c->DevicePoints) return;  // the drag starts with the press
  const UT_IPoint cursor = c->DevicePoints[c->PointCount];
  if (g_pan.underWay) {
    const int dx = g_pan.accumulatedX + (cursor.x - g_pan.previous.x);
    const int dy = g_pan.previous.y + g_pan.accumulatedY - cursor.y;
    if (std::abs(dx) > 3 || std::abs(dy) > 3) {
      WSYS_DragScroll(c->Window, dx, -dy, 0);
      g_pan.accumulatedX = g_pan.accumulatedY = 0;
    } else {
      g_pan.accumulatedX = dx;
      g_pan.accumulatedY = dy;
    }
  }
  g_pan.previous = cursor;
  g_pan.underWay = 1;
}

void EnterAt(PromptContext* c, UT_IPoint device) {
  if (c->PointCount >= c->MaximumPoints || !c->WorldPoints || !c->DevicePoints) return;
  UT_Point world{};
  if (c->SnappedPointSet || c->SnapKindShown) {
    world = c->SnappedPoint;
    UT_Point d = world;
    AP_WorldToDeviceClamped(&d, c->CoordinateMode, c->Window);
    device = UT_IPoint{static_cast<int>(d.x), static_cast<int>(d.y)};
  } else {
    const UT_Point d{static_cast<float>(device.x), static_cast<float>(device.y)};
    AP_DeviceToWorldPoint(c->Window, c->CoordinateMode, &world, &d);
  }
  c->WorldPoints[c->PointCount] = world;
  c->DevicePoints[c->PointCount] = device;
  ++c->PointCount;
  c->DevicePoints[c->PointCount] = device;
  c->WorldAnchor = c->SavedWorldAnchor = world;
  c->DeviceAnchor = c->SavedDeviceAnchor = device;
}

void MagnifyAtPointer(PromptContext* c) {
  AP_WindowData* data = AP_GetWindowData(c->Window);
  OB_WindowProperties* p = nullptr;
  if (!data || OB_GetWindowProperties(c->Window, &p, OB_WP_VIEW_WIDTH) != 0 || !p) return;
  const float factor =
      data->MagnifierBufferScale > 0 ? data->MagnifierBufferScale : AP_GetMagnification();
  float width = p->viewWidth / (factor > 0 ? factor : 1);
  OB_FreeWindowProperties(p, 0);
  const UT_Point device{static_cast<float>(c->Pointer.x), static_cast<float>(c->Pointer.y)};
  UT_Point centre{};
  AP_DeviceToWorldPoint(c->Window, 1, &centre, &device);
  AP_SetViewWidth(c->Window, &width, 1);
  AP_SetViewCentre(c->Window, &centre.x, &centre.y, 1);
  AP_RedrawWindow(c->Window, 1, nullptr, nullptr, 0);
}

}  // namespace

void AP_EnterPoint(PromptContext* c) {
  if (c->PressAction == 1) {
    if (c->FeedbackKind == 38) {
      MagnifyAtPointer(c);
      c->StepStatus = 4;
      return;
    }
    c->PreviousPressTime = c->LastPressTime;
    c->LastPressTime = c->EventTime;
    c->StepStatus = 1;
    c->PressPending = 1;
    UT_IPoint device = c->Pointer;
    if (device.x == -1 && device.y == -1 && c->DevicePoints)
      device = c->DevicePoints[c->PointCount];
    EnterAt(c, device);
    c->SnappedPointSet = 0;
  } else if (c->PressAction == 2) {
    AP_WithdrawPoint(c);
    if (c->FeedbackKind == 37) c->StepStatus = 4;
  } else {
    AP_FinishPrompt(c);
  }
}

void AP_WithdrawPoint(PromptContext* c) {
  c->SnappedPointSet = 0;
  if (c->PointCount < 1) return;
  --c->PointCount;
  if (c->DevicePoints) c->DevicePoints[c->PointCount] = c->Pointer;
  if (c->PointCount > 0) {
    c->WorldAnchor = c->SavedWorldAnchor = c->WorldPoints[c->PointCount - 1];
    if (c->DevicePoints)
      c->DeviceAnchor = c->SavedDeviceAnchor = c->DevicePoints[c->PointCount - 1];
  }
  AP_ShowPromptText(c);
}

void AP_FinishPrompt(PromptContext* c) {
  c->SnappedPointSet = 0;
  c->StepStatus = 2;
}

void AP_CancelPromptFeedback(PromptContext* c) {
  WSYS_SetReportAreaText(c->Window, "");
  c->SnapKindShown = 0;
  if (c->DevicePoints) c->DevicePoints[c->PointCount] = UT_IPoint{-1, -1};
  c->Pointer = UT_IPoint{-1, -1};
}

void AP_MovePromptPointer(PromptContext* c) {
  if (!c->DevicePoints) return;
  AP_DrawFeedback(c);  // erases what the last position drew
  c->DevicePoints[c->PointCount] = c->Pointer;
  AP_DrawFeedback(c);
}

void AP_OnPromptRelease(PromptContext* c) {
  if (c->PressAction == 1) {
    const bool slow = c->EventTime - c->LastPressTime > 201;
    const bool boxOrSelect = c->FeedbackKind == 2 || c->FeedbackKind == 37;
    UT_IPoint last =
        c->PointCount > 0 && c->DevicePoints ? c->DevicePoints[c->PointCount - 1] : UT_IPoint{};
    if (slow && c->PointCount == 0) {
      EnterAt(c, c->Pointer);
      c->StepStatus = 1;
    } else if (slow && (c->Pointer.x != last.x || c->Pointer.y != last.y)) {
      EnterAt(c, c->Pointer);
      c->StepStatus = 1;
    } else if (boxOrSelect) {
      c->StepStatus = 2;  // a click: only the press point counts
    }
  }
  c->PressPending = 0;
}

void AP_OnPromptReturn(PromptContext* c) {
  c->PressAction = 1;
  c->Modifiers = 1;
  c->CursorPointHidden = 1;
  AP_EnterPoint(c);
  c->PressPending = 0;
}

void AP_OnPromptMotion(EVT_Event* ev, PromptContext* c, int interactiveZoom, int) {
  if (interactiveZoom) {
    AP_InteractiveZoomEvent(c->Window, AP_ZOOM_TOOL_MOTION, ev->x, ev->y, 0);
    return;
  }
  c->Pointer = UT_IPoint{ev->x, ev->y};
  AP_MovePromptPointer(c);
}

void AP_OnPromptKey(EVT_Event* ev, PromptContext* c) {
  c->EventTime = ev->time;
  const int ch = ev->character;
  if (ev->key == 2 || ev->key == 11 || ch == 'd' || ch == 'D') {
    AP_WithdrawPoint(c);
  } else if (ch == 'e' || ch == 'E') {
    AP_FinishPrompt(c);
  } else {
    AP_MovePromptPointer(c);
  }
}

int AP_GetSelectClickPending(void) {
  return 0;
}

void AP_InstallPromptFeedback(PromptContext* c) {
  g_pan = PanDrag{};
  c->FeedbackRoutine = c->FeedbackKind == 45 ? PanFeedback : nullptr;
}

void AP_DrawFeedback(PromptContext* c) {
  if (c->FeedbackKind == 44 || !c->DevicePoints) return;
  const UT_IPoint cursor = c->DevicePoints[c->PointCount];
  if (cursor.x == -1 || cursor.y == -1) return;
  if (c->FeedbackRoutine) c->FeedbackRoutine(c);
}

void AP_DrawPointPolyline(PromptContext*) {}

void AP_DrawCursorCross(PromptContext*, int) {}

void AP_DisplayCoords(PromptContext*) {}

void AP_TransformFeedback(PromptContext* c, const UT_Transform*, int) {
  if (c->DevicePoints) {
    for (int i = 0; i < c->PointCount; ++i) {
      UT_Point p = c->WorldPoints[i];
      AP_WorldToDeviceClamped(&p, c->CoordinateMode, c->Window);
      c->DevicePoints[i] = UT_IPoint{static_cast<int>(p.x), static_cast<int>(p.y)};
    }
  }
  if (c->FeedbackKind == 45 && g_pan.underWay) {
    WSYS_DragScroll(c->Window, 0, 0, 1);
    g_pan = PanDrag{};
  }
}

void AP_SnapAtPointer(PromptContext*) {}

void AP_ComputeConstraintAngle(PromptContext*, AP_WindowData*) {}

int AP_InputPending(void) {
  return 0;
}

int AP_ShowRasterMagnifier(OB_Window* window, const UT_Point* at) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (!data || !at) return 0;
  data->MagnifierPoint = *at;
  return 1;
}

int AP_MoveVectorMagnifier(OB_Window* window, const UT_Point* at) {
  return AP_ShowRasterMagnifier(window, at);
}
