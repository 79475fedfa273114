// Window-system operations of units still to come: the about box and host
// events, repaint and scroll bars, the interactive canvas and cursors, the
// magnifier window, the file dialog, pop-up menus, printing,
// and the remote file store's session. Each is given here in its
// least form: it shows nothing, keeps nothing and answers what "not done" means for its operation
// (0, null). The unit that owns it replaces it.
#pragma once

#include "foundation/wsys.h"

// About box and host events: winui/wui_about.h. Repaint, scroll bars,
// window size and clipboard: winui/wui_repaint.h. Interactive canvas,
// rubber bands, cursors and the blink timer: winui/wui_canvas.h.
#include "winui/wui_about.h"
#include "winui/wui_canvas.h"
#include "winui/wui_console.h"
#include "winui/wui_pointer.h"
#include "winui/wui_repaint.h"


// Pointer events, pop-up menus and menu items.


// The remote file store's session state.
void NET_ResetSession(void);
