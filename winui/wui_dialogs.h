// Message boxes, questions and value prompts of the window system, the user
// tip and help.
#pragma once

#include "foundation/wsys.h"
#include "winui/wui_messages.h"

struct WUI_PromptRequest;
typedef int (*WUI_PromptValidator)(const char* text, const WUI_PromptRequest* request);

// A value prompt sent to the frame window (lparam); the answer 1 means the
// value holds the answer.
struct WUI_PromptRequest {
  WUI_PromptValidator validate;  // 1 when the typed text is accepted
  const char* title;
  const char* text;
  int count;  // choices
  const char* secondText;
  const char* const* list;
  int kind;  // 0 choice, 1 integer, 2 real, 3 text
  double minimum, maximum;
  union {
    int choice;
    int integer;
    float real;
    char* buffer;  // the caller's buffer for texts
  } value;
  int extra;  // width of a string prompt
};

int WUI_MessageDialog(int nativeHandle, void* window, const char* text, const char* title, int icon,
                      int buttons);
int WUI_AskYesNo(OB_Window* w, const char* text, const char* title, int withCancel);
int WUI_MessageBox(OB_Window* w, const char* text, const char* title, int value);
int WUI_PromptEnumeration(OB_Window* w, int* choice, const char* const* choices, int count,
                          const char* title, const char* text);
int WUI_PromptInteger(OB_Window* w, int* value, int minimum, int maximum, const char* prompt,
                      const char* title, const char* option);
int WUI_PromptScalar(OB_Window* w, float* value, double minimum, double maximum, const char* prompt,
                     const char* title, const char* option);
int WUI_PromptString(OB_Window* w, char* out, int width, const char* defaultText, const char* title,
                     const char* text, int value);
int WUI_PromptText(OB_Window* w, char* out, int value, int lines, const char* prompt,
                   const char* text, const char* name);

void WUI_DisplayUsertip(OB_Window* w, const UT_Point* at, const char* text);
int WUI_EraseUsertip(OB_Window* w);
// Shows a help topic (0: the default topic); where no help file exists the
// user is told so.
void WUI_ShowHelp(OB_Window* w, int topic, int unused);
void WUI_CloseHelpWindows(void);
// The run-time help file (null: none, as in the plug-in).
void WUI_SetHelpPath(const char* path);
