// The magnifier's window-system side: the small dialog beside a drawing
// window with its view and scale list, the bitmap the vector kind keeps of
// what it drew, and drawing the enlarged neighbourhood of a point.
#pragma once

#include "app/ap_magnifier.h"
#include "platform/win32/user_api.h"
#include "platform/win32/user_ui.h"

struct AP_WindowData;
struct OB_Window;

// Control ids of the magnifier dialogs.
enum {
  WUI_MAGNIFIER_DIALOG = 115,          // stand-alone hosts
  WUI_MAGNIFIER_DIALOG_HOSTED = 4010,  // the plug-in and control hosts
  WUI_MAGNIFIER_VIEW = 1010,
  WUI_MAGNIFIER_HELP = 1011,
  WUI_MAGNIFIER_SCALE = 1015,
  WUI_MAGNIFIER_LABEL = 1016,
  WUI_MAGNIFIER_CLOSE = 1018,
  WUI_MAGNIFIER_HELP_TOPIC = 131187,
};

// Opens the dialog for the window (-1 geometry words take the preferences)
// and binds the window's magnifier drawing device to its view; the view's
// client size goes out. The dialog, or null.
void* WUI_CreateMagnifierWindow(OB_Window* w, WSYS_MagnifierSpec* spec, int* width, int* height);
INT_PTR WUI_MagnifierDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// The user closed the dialog: the magnifier prompt ends and the magnifier
// closes.
void WUI_CloseMagnifierWindow(HWND dialog);
// A new factor from the scale list, clamped; a change asks for a redraw.
void WUI_SetMagnifierScale(OB_Window* w, float value);
void WUI_DestroyMagnifierWindow(OB_Window* w);
// A bitmap of the magnifier's size when it fits MagnifierMaxMeg (width x
// height / 1048576 megabytes); 1 made, 0 refused.
int WUI_CreateMagnifierBitmap(OB_Window* w);
void WUI_FreeMagnifierBitmap(AP_WindowData* data);
// Copies what the magnifier view shows into the bitmap and keeps the world
// corners of that picture.
void WUI_CaptureMagnifierSource(OB_Window* w, int x, int y);
// Draws the window enlarged around the world point into the magnifier.
int WUI_DrawMagnifier(OB_Window* w, const UT_Point* at, int value);
// Copies the part of the bitmap showing the world rectangle to the view,
// at the device position of (x, y).
void WUI_ShowMagnifierImage(OB_Window* w, float x0, float y0, float x1, float y1, float x, float y);
// A placement record {size word, x -1, y -1, width, height}; 0 without a
// host record.
int WUI_NewMagnifierSpec(OB_Window* w, int width, int height, WSYS_MagnifierSpec** out);
// 1 for the magnifier dialog, its controls and their children (interrupt
// 1 for help and close); otherwise 0, and an open magnifier's view is told
// (3025) that the pointer went elsewhere.
int WUI_IsMagnifierControl(HWND native, int* interrupt);
// The window whose magnifier is open, or null.
OB_Window* WUI_GetMagnifierWindow(void);
