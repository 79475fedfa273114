// Point entry while a prompt waits: what a press, release, motion, Return
// or key makes of the pointer (a point, the withdrawal of the last one, the
// end of the prompt), the snapping keys, the arrow keys that move the
// cursor, and the gestures of sketching, NoClick and select-and-drag.
#pragma once

#include "interact/ap_prompt.h"

struct EVT_Event;
struct OB_CalloutAttributes;
struct OB_FillAttributes;
struct OB_LineAttributes;
struct OB_TextAttributes;

// User data of the model-object pick (feedback kind 42): what to pick, and
// what the picked object gives back. Attribute pointers may be null; those
// given receive copies (freed by the caller with the model's free
// functions).
struct AP_PickRequest {
  int KindMask;
  int FirstHit;  // 1: the first object hit, else the last
  OB_LineAttributes* Line;
  OB_FillAttributes* Fill;
  OB_TextAttributes* Text;
  void* Unused1;
  OB_CalloutAttributes* Callout;
  float Length;
  float Angle;  // degrees
  void* Unused2;
  void* Group;
  void* Object;
  const char* PromptText;  // shown instead of "Indicate model object" when set
};

// Key texts of the keys without a character.
#define AP_KEY_LEFT "left"
#define AP_KEY_RIGHT "right"
#define AP_KEY_UP "up"
#define AP_KEY_DOWN "down"

void AP_EnterPoint(PromptContext* p);
void AP_WithdrawPoint(PromptContext* p);
void AP_FinishPrompt(PromptContext* p);
void AP_CancelPromptFeedback(PromptContext* p);
void AP_MovePromptPointer(PromptContext* p);
void AP_OnPromptRelease(PromptContext* p);
void AP_OnPromptReturn(PromptContext* p);
void AP_OnPromptMotion(EVT_Event* event, PromptContext* p, int interactiveZoom, int selectClick);
void AP_OnPromptKey(EVT_Event* event, PromptContext* p);
// Runs the binding of a key text ("a", "d", AP_KEY_LEFT...); `moved` is
// set when the key moved the cursor.
void AP_PromptKey(PromptContext* p, const char* key, int* moved);
// Erases the feedback and the point polyline (drawing them again in
// inverting mode).
void AP_EraseFeedback(PromptContext* p);
void AP_RedrawFeedback(PromptContext* p);

// The select-click flag of selection prompts.
void AP_SetSelectClickPending(int flag);
int AP_GetSelectClickPending(void);
// Arrow-key step: reset to one pixel when a prompt starts.
void AP_ResetArrowStep(void);
float AP_GetArrowStep(void);
void AP_BeginSelectionDrag(PromptContext* p);
void AP_PickModelObject(PromptContext* p);
