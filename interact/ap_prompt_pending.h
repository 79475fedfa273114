// Least forms of the units the prompt loop hands its events to: point
// entry and gestures, rubber-band feedback and read-out, snapping and
// constraints. Each does only what the loop needs to take points, drag
// the view and move the magnifier; the real units replace them one by one.
#pragma once

#include "foundation/ut_geom.h"

struct AP_WindowData;
struct OB_Window;
struct EVT_Event;
struct PromptContext;

// Point entry, keys and gestures.
void AP_EnterPoint(PromptContext* prompt);
void AP_WithdrawPoint(PromptContext* prompt);
void AP_FinishPrompt(PromptContext* prompt);
void AP_CancelPromptFeedback(PromptContext* prompt);
void AP_MovePromptPointer(PromptContext* prompt);
void AP_OnPromptRelease(PromptContext* prompt);
void AP_OnPromptReturn(PromptContext* prompt);
void AP_OnPromptMotion(EVT_Event* event, PromptContext* prompt, int interactiveZoom,
                       int selectClick);
void AP_OnPromptKey(EVT_Event* event, PromptContext* prompt);
int AP_GetSelectClickPending(void);

// Feedback of the prompt's kind and its read-out.
void AP_InstallPromptFeedback(PromptContext* prompt);
void AP_DrawFeedback(PromptContext* prompt);
void AP_DrawPointPolyline(PromptContext* prompt);
void AP_DrawCursorCross(PromptContext* prompt, int fromCursor);
void AP_DisplayCoords(PromptContext* prompt);
void AP_TransformFeedback(PromptContext* prompt, const UT_Transform* inverse, int redraw);

// Snapping at the pointer and the shift constraint.
void AP_SnapAtPointer(PromptContext* prompt);
void AP_ComputeConstraintAngle(PromptContext* prompt, AP_WindowData* record);

// External input waiting for the window (API requests): none without
// connections.
int AP_InputPending(void);

// The magnifier drawn at a world point, raster or vector. Until the
// magnifier window exists the point is only kept in the window record's
// magnifier point; 1, 0 without a record.
int AP_ShowRasterMagnifier(OB_Window* window, const UT_Point* at);
int AP_MoveVectorMagnifier(OB_Window* window, const UT_Point* at);
