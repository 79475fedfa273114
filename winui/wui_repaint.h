// Repaint, scroll bars, window size and clipboard of the window layer.
#pragma once

#include "foundation/wsys.h"
#include "platform/win32/user_api.h"

// Paints a window from its paint DC: the damage box when the flag is 1 and
// one is kept, else the whole window.
void WUI_PaintWindow(HWND native, HDC paintDC, int damageFlag);
void WUI_RepaintArea(OB_Window* w, int erase, const UT_Point* lowerLeft,
                     const UT_Point* upperRight, int doubleBuffer);  // 3
void WUI_UpdateScrollBar(OB_Window* w, int axis, int restore);      // 7
int WUI_InvalidateArea(OB_Window* w, int immediate, const UT_Point* lowerLeft,
                       const UT_Point* upperRight, int erase);  // 52
void WUI_DrawGrid(OB_Window* w, const UT_Point* lowerLeft, const UT_Point* upperRight);
int WUI_RedrawObject(OB_Sheet* sheet, OB_Object* object, int value1, int value2,
                     WSYS_DrawCallback draw, void* data);  // 56
void WUI_EraseWindow(OB_Window* w);
// Takes away the idle work that a repaint left waiting (the grid lists of
// large sheets), before the library that does it is unloaded.
void WUI_StopIdleWork();
void WUI_EraseArea(OB_Window* w, const UT_Point* lowerLeft, const UT_Point* upperRight);  // 70
int WUI_ScrollView(OB_Window* w, int dxPercent, int dyPercent);                           // 100
void WUI_DragScroll(OB_Window* w, int dx, int dy, int end);                               // 104
void WUI_ShowScrollBar(HWND native, int axis, int show);
void WUI_EnableScrollArrows(OB_Window* w, int arrows);                  // 121
void WUI_ResizeWindow(OB_Window* w, int width, int height, int canvas);  // 131
// 1 only when a bitmap reached the clipboard.
int WUI_CopyToClipboard(OB_Window* w, const WSYS_ClipboardRequest* request);  // 148
