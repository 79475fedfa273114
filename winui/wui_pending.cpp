/*
 * Gives the session reset an empty body, so calling it changes nothing.
 */
#include "winui/wui_pending.h"


void NET_ResetSession(void) {}
