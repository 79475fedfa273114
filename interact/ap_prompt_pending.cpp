/*
 * Answers 0 every time, so AP_PreparePromptEvent enters no point for external input.
 */
#include "interact/ap_prompt_pending.h"

int AP_InputPending(void) {
  return 0;
}
