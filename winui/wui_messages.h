// Private messages that the window-system layer sends or posts to a
// window's frame window, so that the program owning that window (a host
// application) can open its own dialogs, bars and windows. Numbers are
// absolute. In the plug-in the frame window is the browser's child window,
// which acts on the reply line, the host event and the about box only.
//
// A message whose lparam points at a record is always sent, never posted:
// the record lives on the sender's stack.
#pragma once

enum : unsigned {
  WUI_MSG_FILE_OPENED = 1025,         // 0, 0: a file was opened (posted)
  WUI_MSG_API_SOCKET = 1034,          // socket, event: notice of an API endpoint
  WUI_MSG_CONSOLE_STARTED = 1044,     // 0, 0: the console process was started
  WUI_MSG_REPLY_LINE = 1054,          // 0, text: a reply line
  WUI_MSG_HOST_EVENT = 1064,          // 0, HostEvent: an event for the page
  WUI_MSG_OPEN_WINDOW = 1124,         // 1, {window options, geometry}: open a top-level window
  WUI_MSG_ZOOM_FACTOR = 1134,         // 0, 0: ask for a zoom factor
  WUI_MSG_PREFERENCES = 1144,         // 0, 0: open the preferences dialog
  WUI_MSG_SHEETS_CHANGED = 1154,      // 0, {window, 1 or 2}: sheet names or properties changed
  WUI_MSG_ABOUT = 1164,               // 0, about record: the about box
  WUI_MSG_REDLINE_TOOLBOX = 1174,     // 0, 0: open the redline tool window
  WUI_MSG_PROMPT_ENUMERATION = 1184,  // 0, prompt request
  WUI_MSG_PROMPT_INTEGER = 1185,
  WUI_MSG_PROMPT_SCALAR = 1186,
  WUI_MSG_PROMPT_STRING = 1187,
  WUI_MSG_PROMPT_TEXT = 1188,
  WUI_MSG_HOST_REQUEST = 1274,    // 0, request record
  WUI_MSG_HOST_REQUEST2 = 1275,   // 0, request record
  WUI_MSG_HOST_REFRESH = 1276,    // 0, request record
  WUI_MSG_TOOLBAR = 1324,         // 1 and the tool-bar description, or 0 and 0
  WUI_MSG_PROMPT_STATE = 1325,    // button index, active flag
  WUI_MSG_TOOLBAR_BUTTON = 1327,  // button index, enabled flag
  WUI_MSG_TOOLBAR_VALUE = 1329,   // button index, record
  WUI_MSG_STATUS_TEXT = 1424,     // 1, text: status-line text
};

// The record of message 1154.
struct OB_Window;
struct WUI_SheetsChangedRecord {
  OB_Window* window;
  int kind;  // 1 in author windows, else 2
};

// The record of message 1329.
struct WUI_ToolBarValueRecord {
  int state;
  int value1, value2;
};
