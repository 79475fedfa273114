// Message and question boxes, the program-wide error list shown in a box,
// the table of named cursors with its seventeen slots, and the one blink
// timer of highlighted groups and hotspots.
#pragma once

struct OB_Window;

// The blink timer's request: two words the window system keeps, the phase,
// the user data, the period in milliseconds and a last word (0).
struct WSYS_TimerSpec {
  int system[2];
  int phase;
  void* data;
  int period;
  int last;
};

int AP_ShowMessage(OB_Window* window, const char* text, const char* title, int kind);
// 3 yes, 2 no, 6 cancel.
int AP_AskQuestion(OB_Window* window, const char* text, const char* title, int withCancel);
// Joins the lines (null-ended) with "\n" and shows them.
void AP_ShowMessageLines(OB_Window* window, const char* const* lines, const char* title, int kind);
void AP_AddDialogError(const char* text);
// Shows at most 30 messages of the error list in one box; nothing when empty.
void AP_ShowErrorList(const char* title);

enum { AP_CURSOR_SLOTS = 17 };
// Builds the cursor table: the built-in cursors, then the cursor files of
// the cursor directory under their base names; then the slots. 1.
int AP_LoadCursors(void);
void AP_FreeCursors(void);
void AP_GetSlotCursor(int slot, void** cursor);
// "default" restores the slot's default; otherwise the first cursor of that
// name (without case). 1 when set.
int AP_SetSlotCursor(int slot, const char* name);

int AP_StartHighlightTimer(int milliseconds, int phase, int elapsed, void* data);
int AP_StopHighlightTimer(void);
int AP_PauseHighlightTimer(void);
int AP_ResumeHighlightTimer(void);
// The request last armed (period 0 when arming failed).
const WSYS_TimerSpec* AP_GetHighlightTimerRequest(void);
