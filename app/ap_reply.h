// The reply channel and the capture buffers. Query commands answer with
// text: AP_Reply routes a line to every open channel (console link, API
// connection, the host's reply function). While a script calls a command
// (ScriptCapture), the typed replies keep their values in the capture
// buffers instead, at most ten of each kind, for the script to read.
// Replies are sent whole, however long.
#pragma once

struct OB_Window;

typedef int (*AP_HostReplyFunction)(const char* text);

enum { AP_CAPTURE_MAX = 10 };

// Null text 0; empty text 1 and nothing sent; otherwise the result of the
// last channel used. The window is not used.
int AP_Reply(OB_Window* window, const char* text);
void AP_SetHostReplyCallback(AP_HostReplyFunction function);

int AP_ReplySingle(OB_Window* window, double value);
int AP_ReplyPoint(OB_Window* window, double x, double y);
int AP_ReplyBox(OB_Window* window, double x1, double y1, double x2, double y2);
int AP_ReplyString(OB_Window* window, const char* text);

void AP_ClearCaptureBuffers(void);
void AP_CaptureSingle(float value);
void AP_CaptureInteger(int value);
void AP_CapturePoint(float x, float y);
void AP_CaptureString(const char* text);
// 1 with the value when 0 <= index < count, else 0. The string stays the
// buffer's.
int AP_GetCapturedSingle(int index, float* value);
int AP_GetCapturedInteger(int index, int* value);
int AP_GetCapturedPoint(int index, float* x, float* y);
int AP_GetCapturedString(int index, const char** text);

// Shows text in the window's report area with each "#" replaced by the next
// count and the first "&" made "s" when the first count is not 1 (removed
// otherwise). 1 shown (or Quiet), 0 when the window is not open.
int AP_ShowStatusCount(OB_Window* window, const char* text, const int* counts);
