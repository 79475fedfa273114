// The plug-in window's host events and about box, and the reply line that
// reaches the plug-in window: the window-system side of the three private
// messages the plug-in window answers.
#pragma once

#include "platform/win32/user_ui.h"

struct HostEvent;
struct OB_Window;

// The about request sent with message 1164 (made by WUI_ShowAbout, freed
// after the send).
struct WUI_AboutRecord {
  const char* title;        // product title
  int versionIndex;         // version component index
  const char* caption;      // "About Pictora"
  char* text;               // the about text, set by the about box (owned)
  void (*helpCallback)(int which);
  HWND owner;
  int requestFlag;          // passed through
};

// Slot 74: sends message 1064 with the event to the window's native window;
// 1.
int WUI_SendHostEvent(HostEvent* event);
// Slot 0: sends the about request for the host type to the window; 0.
int WUI_ShowAbout(OB_Window* window, int flag);
// The about box (from message 1164): a dialog in the plug-in hosts, a
// message box elsewhere.
void WUI_ShowAboutBox(HWND native, WUI_AboutRecord* record);
INT_PTR WUI_AboutDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
