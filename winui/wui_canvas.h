// The interactive canvas of a prompt: the drawing window's device context in
// inverting mode, on which rubber bands are drawn twice to disappear; the
// event filters that decide when a window-system event ends a prompt; the
// message loop of text typed into the drawing; cursors; and the one-shot
// timer that blinks highlighted groups.
#pragma once

#include "foundation/wsys.h"
#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"

struct EVT_Event;
struct EVT_Window;

// The canvas record a prompt holds (PromptContext::Canvas).
struct WUI_PromptCanvas {
  HWND window;  // the drawing window
  HDC dc;       // null until tracking begins
  int originX, originY;
  int width, height;
};

// Gives the prompt a canvas record over its window's drawing window (none
// when the window has no drawing window; the canvas geometry then lives in
// process-wide words, zeroed here).
void WUI_NewPromptCanvas(PromptContext* p);

void WUI_GetCanvasGeometry(PromptContext* p, UT_IPoint* origin, int* width, int* height);
void WUI_SetCanvasGeometry(PromptContext* p, const UT_IPoint* origin, int width, int height);
void WUI_ResetCanvasGeometry(PromptContext* p);
void WUI_BeginPromptTracking(PromptContext* p);
void WUI_EndPromptTracking(PromptContext* p);
void WUI_FreePromptCanvas(PromptContext* p);
// Shows what the canvas context drew: the held context's pixels reach the
// screen only when a context of the window is released.
void WUI_PresentPromptCanvas(PromptContext* p);

void WUI_RubberBandRectangle(PromptContext* p, int left, int top, int right, int bottom);
void WUI_RubberBandCircle(PromptContext* p, int x, int y, int radius);
void WUI_RubberBandCrosshair(PromptContext* p, int x, int y);
void WUI_RubberBandEllipse(PromptContext* p, int left, int top, int width, int height);
void WUI_RubberBandLine(PromptContext* p, int x0, int y0, int x1, int y1);
// A relative point list: the first point absolute, each further one the
// offset from its predecessor; at most 500 points are drawn.
void WUI_RubberBandPolyline(PromptContext* p, const UT_IPoint* points, int count);
void WUI_RubberBandAngleGuides(PromptContext* p, int x, int y, float slope1, float slope2);
// The arc of a circle of `radius` about (x, y) from the start to the end
// direction (degrees, counter-clockwise on the screen, end >= start).
void WUI_RubberBandRotatedEllipse(PromptContext* p, int x, int y, int radius, float start,
                                  float end);
// Count -1 begins solid copying feedback on a white canvas, -2 ends it; any
// other count draws at most 500 absolute points as one polyline.
void WUI_DrawFeedbackPolylines(PromptContext* p, const UT_IPoint* points, int count);

int WUI_PromptEventFilter(EVT_Window* src, EVT_Event* ev, PromptContext* p);
int WUI_PromptKeyFilter(EVT_Window* src, EVT_Event* ev, PromptContext* p);
// Runs a message loop until the first text-entry event: its type is 1
// (cancel: escape, a click elsewhere, the window closed) or 2 (a click in
// the drawing), or 0 with the typed character.
EVT_Event* WUI_GetTextEntryEvent(PromptContext* p);

int WUI_LoadCursor(int kind, void** handle);
int WUI_LoadCursorFile(const char* path, void** handle);
void WUI_DestroyCursor(void* cursor);
void WUI_ShowBusyCursor(OB_Window* w);
void WUI_ShowDeferredBusyCursor(void);
void WUI_RestoreCursor(OB_Window* w);
void WUI_SetWindowCursor(PromptContext* p, int kind);
// The event-mask-8 (motion) handler of every drawing window: while a
// prompt runs, the pointer over the prompt's window shows the prompt's
// cursor kind, elsewhere kind 0.
int WUI_KeepPromptCursor(EVT_Window* events, EVT_Event* ev, void* data);
int WUI_GetCursorPosition(OB_Window* w, int clientArea, UT_Point* world, UT_IPoint* pixel);
void WUI_SetCursorPosition(OB_Window* w, int x, int y);
int WUI_HasCursorMoved(WSYS_DragRecord* drag);

// The blink timer. The blink step runs with the phase each time it fires.
typedef void (*WUI_BlinkStep)(int phase);
void WUI_SetBlinkStep(WUI_BlinkStep step);
int WUI_SetTimer(WSYS_TimerSpec* timer);
void WUI_KillTimer(int value);
// Phase (0, 1; 2 stopped) and running flag of the blink timer.
int WUI_GetTimerPhase(void);
int WUI_IsTimerRunning(void);
