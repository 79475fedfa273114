// Printing a window: choosing a printer, laying the drawing out on the
// paper by the window's page set-up and drawing it into the printer's
// device context; the printer set-up; and drawing a window into a device
// context the browser hands over for an embedded print.
#pragma once

#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"
#include "winui/wui_draw_to_dc.h"

struct DEVMODEA;
struct OB_Window;

// 1 when a page was printed, 0 when not (every failure restores the view,
// the page set-up and the frame window).
int WUI_PrintWindow(OB_Window* window, int withDialog);
// 1 when a choice of paper and orientation was stored.
int WUI_PrintSetup(OB_Window* window, int showDialog);
// Stores the device mode's orientation, paper code, form and device names and
// the paper size of the code in the window's print settings; 0 without
// window data.
int WUI_PaperSize(OB_Window* window, const DEVMODEA* mode);
// Puts the page set-up's orientation and paper code into the device mode.
void WUI_ApplyPageSetup(OB_Window* window, DEVMODEA* mode);
// Paper width and height of a printer paper code and their unit (1 inches,
// 2 millimetres, 0 unknown code with 0 x 0).
int WUI_PaperOfCode(int code, float* width, float* height);
