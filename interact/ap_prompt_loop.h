// Running a prepared prompt: its start, the text of each point, the end of
// each step and the end of the prompt with its confirmation.
#pragma once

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
// window's event record. Least form until the event toolkit is linked in:
// the filters are only remembered here (see AP_LastRestoredFilters).
void AP_RestorePromptFilters(OB_Window* window, void* dispatchFilter, void* dispatchData, void* eventFilter,
                             void* eventData);
void AP_LastRestoredFilters(void** dispatchFilter, void** dispatchData, void** eventFilter, void** eventData);
// Ends a non-modal prompt (the magnifier's) on a button press: cancelled,
// with the filters the prompt replaced restored together with their data.
int AP_HandlePromptButton(OB_Window* window);
