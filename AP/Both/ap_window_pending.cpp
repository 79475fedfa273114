/*
 * Gives API_DisconnectAll an empty body, so calling it changes nothing.
 */
#include "AP/Both/ap_window_pending.h"

#include <cstdlib>
#include <cstring>

#include "AP/Both/ap_state.h"
#include "AP/Both/ap_window.h"
#include "foundation/wsys.h"
#include "model/ob_object.h"

void API_DisconnectAll(void) {}
