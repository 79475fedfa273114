// Running a prepared prompt: its start, the text of each point, the end of
// each step and the end of the prompt with its confirmation.
#pragma once

struct EVT_Event;
struct OB_Window;
struct PromptContext;

// Starts the window's prepared prompt: device points for maximum + 1
// entries (the option points converted), tracking begun, state reset. 0 for
// a window without a record or context, a prompt already running there
// (re-entrant), a maximum outside 1..10000 or an unknown feedback kind.
int AP_PromptInit(OB_Window* window);
void AP_ShowPromptText(PromptContext* prompt);
// The final status of a step: a repeated click ends a polyline or curve.
int AP_FinishPromptStep(OB_Window* window, PromptContext* prompt);
// Ends the prompt with the step's status: 1 when the points are accepted.
// With a confirmation title the user is asked "Entered points OK?"; only
// No (2) and Cancel (6) refuse, and every other answer keeps all points.
// The replaced filters are put back with their own data.
int AP_EndPrompt(PromptContext* prompt, int status, int* answer, void* dispatchFilter, void* dispatchData,
                 void* eventFilter, void* eventData);

// Puts the event and dispatch filters that a prompt replaced back on the
// window's event record, each with its own data.
void AP_RestorePromptFilters(OB_Window* window, void* dispatchFilter, void* dispatchData, void* eventFilter,
                             void* eventData);

// Runs the window's prepared prompt after the points already given: 1 when
// the points were accepted. Modal: each point is waited for in a nested
// event loop of the window's event record while other messages are
// dispatched. The magnifier's prompt in a window whose window system moves
// it (the window's tracking word 0) stays installed and returns 0 at once.
int AP_RunPrompt(OB_Window* window);
// One point: the cursor point shown, events handled until the step ends;
// the step's final status.
int AP_PromptStep(OB_Window* window, PromptContext* prompt);
// Handles events until the step status is no longer 0; that status.
int AP_PromptEventLoop(OB_Window* window, PromptContext* prompt);
void AP_ShowCursorPoint(PromptContext* prompt);
// The start of each wait: device anchor, modifier state from the keyboard
// and the view transform remembered.
void AP_BeginPromptWait(OB_Window* window, PromptContext* prompt);
void AP_SnapAndReadout(PromptContext* prompt);
// Modifier state, shift constraint and external input before an event is
// handled.
void AP_PreparePromptEvent(PromptContext* prompt, EVT_Event* event, int interactiveZoom);
// The pointer left the window: feedback erased, cursor point unknown.
void AP_ClearPromptPointer(PromptContext* prompt);
// 3 after "Start point can not coincide with origin point" when a rotate or
// scale prompt's first point lies within 1% of the view width of its
// centre, else 1.
int AP_CheckTransformStart(PromptContext* prompt);
// One update of a non-modal prompt on pointer motion, run on a copy of the
// context.
void AP_TrackPromptMotion(OB_Window* window);
// The magnifier prompt's feedback: the magnifier drawn at the cursor's
// world point, raster or vector by the MagnifierType preference.
void AP_MagnifierFeedback(PromptContext* prompt);
// Ends a non-modal prompt (the magnifier's) on a button press: cancelled,
// with the filters the prompt replaced restored together with their data.
int AP_HandlePromptButton(OB_Window* window);
