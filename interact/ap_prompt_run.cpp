// The run of a prepared prompt: modal, one nested event loop per point on
// the window's event record with the prompt's filters installed, until the
// points are in or the user finishes or cancels; or non-modal for the
// magnifier, whose prompt stays installed and is moved by the window
// procedure's pointer handling.
#include <cmath>
#include <cstdlib>
#include <map>

#include "app/ap_api.h"
#include "app/ap_coords.h"
#include "app/ap_dialogs.h"
#include "app/ap_event.h"
#include "app/ap_magnifier.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "interact/ap_constrain.h"
#include "interact/ap_getters.h"
#include "interact/ap_keys.h"
#include "interact/ap_prompt.h"
#include "interact/ap_prompt_loop.h"
#include "interact/ap_rubber.h"
#include "interact/ap_snap.h"
#include "interact/ap_zoom_tool.h"
#include "model/ob_window.h"

namespace {

// What the loop of a running prompt remembers between its steps: the view
// transform the feedback was drawn under when the pointer left, and whether
// it left.
struct LoopMemory {
  UT_Transform inverse;
  int pointerLeft;
};
std::map<const PromptContext*, LoopMemory> g_memory;

int EventFilter(EVT_Window* window, EVT_Event* event, void* data) {
  return WSYS_PromptEventFilter(window, event, static_cast<PromptContext*>(data));
}

int KeyFilter(EVT_Window* window, EVT_Event* event, void* data) {
  return WSYS_PromptKeyFilter(window, event, static_cast<PromptContext*>(data));
}

bool CursorInsideCanvas(const PromptContext* c, UT_IPoint p) {
  return p.x > c->CanvasLeft && p.x < c->CanvasRight && p.y > c->CanvasTop && p.y < c->CanvasBottom;
}

// Every cancel (right button, Escape, a called-off mode) takes the rubber
// band and the point polyline off the canvas: the prompt ends without a
// repaint, so whatever is left drawn would stay on the picture.
void CancelEvent(PromptContext* c, const EVT_Event&) {
  c->StepStatus = 3;
  if (!c->WindowClosed) AP_CancelPromptFeedback(c);
}

void Dispatch(OB_Window* window, PromptContext* c, EVT_Event& ev, int zoom) {
  LoopMemory& memory = g_memory[c];
  switch (ev.type) {
    case EVT_CANCEL:
    case EVT_CLOSE:
      CancelEvent(c, ev);
      break;
    case EVT_MOTION:
      AP_OnPromptMotion(&ev, c, zoom, AP_GetSelectClickPending());
      break;
    case EVT_BUTTON_PRESS:
      // The pointer is where it was pressed, also when the display's motion
      // to there has not come through yet: the point is the press's.
      if (c->DevicePoints != nullptr &&
          (c->DevicePoints[c->PointCount].x != ev.x || c->DevicePoints[c->PointCount].y != ev.y)) {
        EVT_Event motion = ev;
        motion.type = EVT_MOTION;
        AP_OnPromptMotion(&motion, c, zoom, AP_GetSelectClickPending());
      }
      c->EventTime = ev.time;
      c->PressAction = ev.button;
      c->Pointer = UT_IPoint{ev.x, ev.y};
      AP_EnterPoint(c);
      break;
    case EVT_BUTTON_RELEASE:
      if (!c->PressPending) break;
      c->EventTime = ev.time;
      c->PressAction = ev.button;
      AP_OnPromptRelease(c);
      break;
    case EVT_KEY_PRESS:
      AP_OnPromptKey(&ev, c);
      break;
    case EVT_KEY_RELEASE:
      AP_MovePromptPointer(c);
      break;
    case EVT_ENTER:
      AP_SetWindowCursor(window, c->CursorKind);
      AP_TransformFeedback(c, &memory.inverse, 0);
      if (memory.pointerLeft && c->PointCount == 0) AP_DrawFeedback(c);
      AP_DrawPointPolyline(c);
      c->CursorPointHidden = 0;
      memory.pointerLeft = 0;
      break;
    case EVT_LEAVE:
      OB_GetWindowInverseTransform(window, &memory.inverse.a);
      AP_ClearPromptPointer(c);
      memory.pointerLeft = 1;
      break;
    case EVT_DOUBLE_CLICK:
      c->EventTime = ev.time;
      c->PressAction = ev.button;
      c->Pointer = UT_IPoint{ev.x, ev.y};
      AP_EnterPoint(c);
      c->Modifiers |= 16;
      c->StepStatus = 2;
      break;
    case EVT_FILTER_END:
      AP_OnPromptReturn(c);
      break;
    case EVT_WHEEL_BACKWARD:
      AP_InteractiveZoomEvent(window, AP_ZOOM_TOOL_OUT, ev.x, ev.y, 0);
      break;
    case EVT_WHEEL_FORWARD:
      AP_InteractiveZoomEvent(window, AP_ZOOM_TOOL_IN, ev.x, ev.y, 0);
      break;
    case EVT_MIDDLE_PRESS:
      AP_InteractiveZoomEvent(window, AP_ZOOM_TOOL_START_OR_FINISH, ev.x, ev.y, 0);
      break;
    case EVT_MIDDLE_RELEASE:
      AP_InteractiveZoomEvent(window, AP_ZOOM_TOOL_IGNORED, ev.x, ev.y, 0);
      break;
    default:
      break;
  }
}

}  // namespace

namespace {

// Whether a raster of the magnifier's own size fits the memory limit.
bool MagnifierRasterFits(OB_Window* window, const AP_WindowData* data) {
  int ok = 0;
  AP_CheckRasterMemory(window, data->MagnifierBufferWidth, data->MagnifierBufferHeight, &ok);
  return ok == 1;
}

}  // namespace

void AP_MagnifierFeedback(PromptContext* c) {
  if (!c->DevicePoints) return;
  OB_Window* window = c->Window;
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) return;
  const UT_IPoint cursor = c->DevicePoints[c->PointCount];
  const UT_Point device{static_cast<float>(cursor.x), static_cast<float>(cursor.y)};
  UT_Point world{};
  AP_DeviceToWorldPoint(window, c->CoordinateMode, &world, &device);
  // Every move checks the memory a new picture would take: a magnified
  // raster too large for the limit gives way to vector magnification, as
  // long as the magnifier's own raster fits; otherwise nothing moves.
  if (AP_GetMagnifierType() == 1 &&
      (data->WindowFlags & (AP_MAGNIFIER_RETAKE | AP_MAGNIFIER_REPAINTED))) {
    int ok = 0;
    AP_CheckMagnifierMemory(window, data->MagnifierBufferScale, &ok);
    if (ok != 1) {
      if (!MagnifierRasterFits(window, data)) return;
      AP_UseVectorMagnifier(data);
    }
  } else if (AP_GetMagnifierType() != 1 && (data->WindowFlags & AP_MAGNIFIER_REMAKE)) {
    if (!MagnifierRasterFits(window, data)) return;
  }
  if (AP_GetMagnifierType() == 1) {
    if (AP_ShowRasterMagnifier(window, &world)) return;
    // A raster magnifier that fails falls back to the vector kind.
    if (!MagnifierRasterFits(window, data)) return;
    AP_UseVectorMagnifier(data);
  }
  if (!AP_MoveVectorMagnifier(window, &world))
    AP_ShowMessage(window, "Magnifier creation failed", "Magnify", 2);
}

void AP_RestorePromptFilters(OB_Window* window, void* dispatchFilter, void* dispatchData,
                             void* eventFilter, void* eventData) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!data || !data->EventWindow) return;
  EVT_SetEventFilter(data->EventWindow, reinterpret_cast<EVT_Filter>(eventFilter), eventData,
                     nullptr, nullptr);
  EVT_SetDispatchFilter(data->EventWindow, reinterpret_cast<EVT_Filter>(dispatchFilter),
                        dispatchData, nullptr, nullptr);
}

void AP_ShowCursorPoint(PromptContext* c) {
  c->StepStatus = 0;
  if (!c->DevicePoints) return;
  UT_IPoint& cursor = c->DevicePoints[c->PointCount];
  AP_DrawPointPolyline(c);
  if (c->CursorPointHidden) {
    cursor = UT_IPoint{-1, -1};
    AP_DrawPointPolyline(c);
    return;
  }
  if (CursorInsideCanvas(c, cursor)) {
    AP_DrawFeedback(c);
    AP_DrawCursorCross(c, 1);
    if (c->ReadOut) AP_DisplayCoords(c);
  } else {
    cursor = UT_IPoint{-1, -1};
  }
}

void AP_ClearPromptPointer(PromptContext* c) {
  WSYS_ResetCanvasGeometry(c);
  AP_DrawFeedback(c);
  AP_DrawPointPolyline(c);
  WSYS_SetReportAreaText(c->Window, "");
  c->SnapKindShown = 0;
  if (c->DevicePoints) c->DevicePoints[c->PointCount] = UT_IPoint{-1, -1};
  c->Pointer = UT_IPoint{-1, -1};
}

void AP_BeginPromptWait(OB_Window* window, PromptContext* c) {
  c->StepStatus = 0;
  UT_Point anchor = c->WorldAnchor;
  AP_WorldToDeviceClamped(&anchor, c->CoordinateMode, window);
  c->DeviceAnchor = UT_IPoint{static_cast<int>(anchor.x), static_cast<int>(anchor.y)};
  c->Modifiers = 1;
  AP_WindowData* data = AP_GetWindowData(window);
  const int keys = data && data->EventWindow ? EVT_GetModifierState(data->EventWindow) : 0;
  if (keys & 0x0c) {
    c->Modifiers |= 4;
    if (c->PointRoutine && c->CursorKind == 7) AP_SetWindowCursor(window, 0);
    AP_DrawCursorCross(c, 0);
  }
  if (keys & 0x10) c->Modifiers |= 2;
  OB_GetWindowInverseTransform(window, &g_memory[c].inverse.a);
}

void AP_SnapAndReadout(PromptContext* c) {
  AP_SnapAtPointer(c);
  if (c->ReadOutPending) {
    AP_DisplayCoords(c);
    c->ReadOutPending = 0;
  }
}

void AP_PreparePromptEvent(PromptContext* c, EVT_Event* ev, int interactiveZoom) {
  if (interactiveZoom) {
    switch (ev->type) {
      case EVT_MOTION:
      case EVT_BUTTON_PRESS:
      case EVT_WHEEL_BACKWARD:
      case EVT_WHEEL_FORWARD:
      case EVT_MIDDLE_PRESS:
      case EVT_MIDDLE_RELEASE:
        break;
      default:
        return;
    }
  }
  if (ev->type == EVT_ENTER) {
    c->Modifiers = c->PreviousModifiers;
  } else {
    c->PreviousModifiers = c->Modifiers;
    c->Modifiers = 1;
  }
  if (ev->state & 0x10) c->Modifiers |= 2;
  if (ev->state & 0x0c) {
    c->Modifiers |= 4;
    if (!(c->PreviousModifiers & 4)) {
      AP_DrawCursorCross(c, 0);
      AP_ComputeConstraintAngle(c, c->Record);
    }
  }
  if (c->Modifiers == 1 && (c->PreviousModifiers & 4)) {
    // Shift let go: the constraint ends and the anchors go back.
    AP_DrawCursorCross(c, 0);
    if (c->FeedbackKind == 8) {
      const int now = c->Modifiers;
      c->Modifiers = c->PreviousModifiers;
      AP_DrawFeedback(c);
      c->Modifiers = now;
      AP_DrawFeedback(c);
    }
    AP_SetWindowCursor(c->Window, c->CursorKind);
    c->WorldAnchor = c->SavedWorldAnchor;
    c->DeviceAnchor = c->SavedDeviceAnchor;
  }
  if (EVT_GetInterruptible() && AP_InputPending()) {
    c->EventTime = ev->time;
    c->PressAction = 2;
    AP_EnterPoint(c);
  }
}

int AP_PromptEventLoop(OB_Window* window, PromptContext* c) {
  AP_WindowData* data = AP_GetWindowData(window);
  EVT_Window* events = data ? data->EventWindow : nullptr;
  AP_BeginPromptWait(window, c);
  while (c->StepStatus == 0) {
    if (!events) {
      c->StepStatus = 3;  // nothing to read events from
      break;
    }
    AP_SnapAndReadout(c);
    const int zoom = AP_GetInteractiveZoom();
    EVT_Event ev{};
    EVT_ReadEvent(events, 0x3FBF0, 0x1250, 0x60, &ev);
    // A command run while the loop waited may have closed the window: the
    // record, the window and the event record are gone; only the context
    // is left, held for this loop.
    if (c->WindowClosed) {
      c->StepStatus = 3;
      break;
    }
    AP_PreparePromptEvent(c, &ev, zoom);
    Dispatch(window, c, ev, zoom);
  }
  return c->StepStatus;
}

int AP_PromptStep(OB_Window* window, PromptContext* c) {
  AP_ShowCursorPoint(c);
  AP_PromptEventLoop(window, c);
  if (c->WindowClosed) return 3;
  return AP_FinishPromptStep(window, c);
}

int AP_CheckTransformStart(PromptContext* c) {
  if (!c->UserData || c->PointCount < 1) return 1;
  const auto* words = static_cast<const float*>(c->UserData);
  const float cx = words[7], cy = words[8];
  OB_WindowProperties* p = nullptr;
  if (OB_GetWindowProperties(c->Window, &p, OB_WP_VIEW_WIDTH) != 0 || !p) return 1;
  const float width = p->viewWidth;
  OB_FreeWindowProperties(p, 0);
  const UT_Point first = c->WorldPoints[0];
  if (std::abs(first.x - cx) + std::abs(first.y - cy) < 0.01f * width) {
    AP_ShowMessage(c->Window, "Start point can not coincide with origin point",
                   "Scale/Rotate error", 2);
    return 3;
  }
  return 1;
}

int AP_RunPrompt(OB_Window* window) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  PromptContext* c = data ? AP_GetPromptContext(window) : nullptr;
  if (!c) return 0;
  const int optionPoints = c->PointCount;  // option points stay on a restart
  for (;;) {
    int answer = 3;
    if (!AP_PromptInit(window)) return 0;
    if (AP_IsConsoleLinked()) WSYS_PrepareConsolePrompt();
    EVT_Window* events = data->EventWindow;
    EVT_Filter oldEvent = nullptr, oldDispatch = nullptr;
    void* oldEventData = nullptr;
    void* oldDispatchData = nullptr;
    if (events) {
      EVT_SetEventFilter(events, EventFilter, c, &oldEvent, &oldEventData);
      EVT_SetDispatchFilter(events, KeyFilter, c, &oldDispatch, &oldDispatchData);
    }
    c->SavedEventFilter = reinterpret_cast<void*>(oldEvent);
    c->SavedEventFilterData = oldEventData;
    c->SavedDispatchFilter = reinterpret_cast<void*>(oldDispatch);
    c->SavedDispatchFilterData = oldDispatchData;
    g_memory[c] = LoopMemory{};
    if (data->TrackingWord == 0 && AP_IsMagnifierOpen()) {
      // The magnifier's prompt stays installed; the window procedure moves
      // it with the pointer and ends it on a button press.
      AP_TrackPromptMotion(window);
      return 0;
    }
    c->Running = 1;
    int status = 0;
    do {
      AP_ShowPromptText(c);
      status = AP_PromptStep(window, c);
      if (c->WindowClosed || status != 1) break;
      if (c->PointCount == 1 && (c->FeedbackKind == 40 || c->FeedbackKind == 41)) {
        status = AP_CheckTransformStart(c);
        if (status != 1) break;
      }
    } while (c->PointCount < c->MaximumPoints);
    c->Running = 0;
    g_memory.erase(c);
    if (c->WindowClosed) {
      // Nothing is accepted; the context goes now that the loop unwound.
      AP_ReleaseClosedPromptContext(c);
      return 0;
    }
    const int result =
        AP_EndPrompt(c, status, &answer, reinterpret_cast<void*>(oldDispatch), oldDispatchData,
                     reinterpret_cast<void*>(oldEvent), oldEventData);
    if (answer != 2) return result;
    c->PointCount = optionPoints;
  }
}

void AP_TrackPromptMotion(OB_Window* window) {
  PromptContext* c = AP_GetPromptContext(window);
  if (!c || !c->DevicePoints) return;
  // The update runs on a copy: only what it draws and the shared device
  // points remain.
  PromptContext copy = *c;
  AP_ShowPromptText(&copy);
  AP_ShowCursorPoint(&copy);
  AP_BeginPromptWait(window, &copy);
  AP_SnapAndReadout(&copy);
  g_memory.erase(&copy);
}

int AP_HandlePromptButton(OB_Window* window) {
  PromptContext* c = AP_GetPromptContext(window);
  if (!c || !c->DevicePoints) return 0;
  PromptContext copy = *c;
  EVT_Event cancel{};
  cancel.type = EVT_CANCEL;
  cancel.button = 3;
  cancel.aborted = 1;
  CancelEvent(&copy, cancel);
  AP_PreparePromptEvent(&copy, &cancel, 0);
  const int status = AP_FinishPromptStep(window, &copy);
  c->PointCount = copy.PointCount;
  g_memory.erase(c);
  return AP_EndPrompt(c, status, nullptr, c->SavedDispatchFilter, c->SavedDispatchFilterData,
                      c->SavedEventFilter, c->SavedEventFilterData);
}
