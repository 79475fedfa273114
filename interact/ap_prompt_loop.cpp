/*
 * Takes a prepared prompt from its start, through the settling of each step, to its result.
 * AP_PromptInit must run first: it gets the device points, and their presence afterwards marks the
 * prompt as running. Each step leaves a status in StepStatus, which AP_FinishPromptStep may turn
 * from "point" into "finished" before AP_EndPrompt decides on acceptance. All three work on the
 * window's one PromptContext, and AP_EndPrompt still copes with a context whose window has closed.
 */
#include "interact/ap_prompt_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/ap_api.h"
#include "app/ap_dialogs.h"
#include "app/ap_hotspot.h"
#include "app/ap_magnifier.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "interact/ap_constrain.h"
#include "app/ap_coords.h"
#include "interact/ap_keys.h"
#include "interact/ap_prompt.h"
#include "interact/ap_rubber.h"
#include "interact/ap_snap.h"

int AP_PromptInit(OB_Window* window) {
  PromptContext* c = AP_GetPromptContext(window);
  if (!c) return 0;
  if (c->DevicePoints) {
    UT_Diagnostic("[AP_PromptInit] *** Re-entrant call!***\n");
    return 0;
  }
  if (c->FeedbackKind > 47 || c->FeedbackKind == 35 || c->FeedbackKind < 0) {
    UT_Diagnostic("[AP_PromptInit] unknown type (%d)\n", c->FeedbackKind);
    return 0;
  }
  if (!c->WorldPoints || !AP_PreparePromptPoints(c)) return 0;
  // Option points were given in world units; feedback draws from device points, so they are
  // converted before the first step. The fraction is cut off, not rounded.
  for (int i = 0; i < c->PointCount; ++i) {
    UT_Point p = c->WorldPoints[i];
    AP_WorldToDeviceClamped(&p, c->CoordinateMode, window);
    c->DevicePoints[i] = UT_IPoint{static_cast<int>(p.x), static_cast<int>(p.y)};
  }
  c->Window = window;
  // The canvas is the client area until the window system's tracking says
  // otherwise.
  int width = 0, height = 0;
  AP_GetWindowPixelSize(window, &width, &height);
  c->CanvasRight = width - 1;
  c->CanvasBottom = height - 1;
  WSYS_BeginPromptTracking(c);
  c->PressAction = c->PressPending = 0;
  c->ConstraintAngle = 0;
  c->SnappedPointSet = 0;
  c->StepStatus = 0;
  c->CanvasLeft = c->CanvasTop = 0;
  c->GuideRoutine = c->FeedbackRoutine = nullptr;
  c->SnappedCurve = nullptr;
  c->SnapSearchRunning = 0;
  c->SnapKindShown = 0;
  c->Modifiers = c->PreviousModifiers = 1;
  c->SnapTolerance = 1.0e25f;
  c->SnapMarker = UT_IPoint{-50, -50};
  c->ReadOut = AP_GetDisplayCoords();
  c->WindowClosed = 0;
  c->CursorPointHidden = 0;
  c->ReadOutPending = 0;
  AP_InstallPromptFeedback(c);
  // This must follow AP_InstallPromptFeedback, which sets the routine for every kind and would
  // overwrite the magnifier's.
  if (c->FeedbackKind == 38) c->FeedbackRoutine = AP_MagnifierFeedback;
  if (!AP_GetCursorCrosshair() && c->GuideRoutine) c->CursorKind = 7;
  AP_SetWindowCursor(window, c->CursorKind);
  AP_SetPromptActive(1, c);
  return 1;
}

void AP_ShowPromptText(PromptContext* c) {
  if (!c) return;
  WSYS_SetPromptAreaText(c->Window, AP_PromptTextFor(c, c->PointCount));
}

int AP_FinishPromptStep(OB_Window* window, PromptContext* c) {
  if (!c) return 3;
  int status = c->StepStatus;
  const bool polyline = (c->FeedbackKind == 5 && c->PointCount > 1) || (c->FeedbackKind == 1 && c->PointCount > 4);
  if ((status == 1 || status == 2) && polyline && c->DevicePoints) {
    // The coordinates are whole pixels, so below 2.5 means at most 2 in both directions. With
    // three points ending in (100,100) and (102,99) the count drops to 2 and the status becomes 2;
    // a distance of 3 in x keeps the point.
    const UT_IPoint a = c->DevicePoints[c->PointCount - 2], b = c->DevicePoints[c->PointCount - 1];
    if (std::abs(a.x - b.x) < 2.5 && std::abs(a.y - b.y) < 2.5) {
      --c->PointCount;  // a repeated click ends the line and is not kept
      status = 2;
    }
  }
  // Scripts read where the user last clicked.
  if (c->PressAction == 1 && window && !c->WindowClosed)
    AP_SetScriptPoint(window, c->WorldAnchor.x, c->WorldAnchor.y);
  AP_ContinueTangent(c);
  AP_SaveTouchedCurve(c, status);
  if (c->ReadOut) WSYS_SetReportAreaText(c->Window, "");
  c->StepStatus = status;
  return status;
}

int AP_EndPrompt(PromptContext* c, int status, int* answer, void* dispatchFilter, void* dispatchData,
                 void* eventFilter, void* eventData) {
  if (!c || (!c->Record && !c->WindowClosed)) return 0;
  OB_Window* window = c->Window;
  if (!c->WindowClosed) WSYS_SetPromptAreaText(window, nullptr);
  // Only status 1 (the maximum was reached) or 2 (finished early) can be accepted, and a finish
  // with too few points is refused.
  bool accepted = !(status == 0 || status == 3 || status == 4) && c->PointCount >= c->MinimumPoints;
  if (accepted && c->ConfirmationTitle && !c->WindowClosed) {
    // Feedback takes the entry at PointCount as the cursor. Lowering the count makes the last
    // point that cursor, so the whole figure shows behind the question. A refusal leaves the count
    // lowered; AP_RunPrompt resets it before asking again.
    --c->PointCount;
    AP_DrawPointPolyline(c);
    AP_DrawFeedback(c);
    const int a = AP_AskQuestion(window, "Entered points OK?", c->ConfirmationTitle, 1);
    AP_DrawFeedback(c);
    AP_DrawPointPolyline(c);
    if (answer) *answer = a;
    // Only No and Cancel refuse; any other answer (batch answers 1) keeps
    // the last point.
    if (a == 2 || a == 6) accepted = false;
    else ++c->PointCount;
  }
  if (accepted && c->FeedbackKind != 2 && c->FeedbackKind != 37 && c->FeedbackKind != 42 && c->WorldPoints) {
    // LastPoints holds AP_LAST_POINTS entries, so of 1200 accepted points the first 1000 are kept.
    c->LastPointCount = std::min(c->PointCount, static_cast<int>(AP_LAST_POINTS));
    std::copy(c->WorldPoints, c->WorldPoints + c->LastPointCount, c->LastPoints);
  }
  if (!c->WindowClosed) {
    AP_EndPromptSession(window);
    AP_RestorePromptFilters(window, dispatchFilter, dispatchData, eventFilter, eventData);
    if (AP_IsConsoleLinked()) AP_LinkConsole();
  }
  return accepted ? 1 : 0;
}
