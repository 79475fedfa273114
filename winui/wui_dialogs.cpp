/*
 * Shows the message boxes, value prompts, point tips and help windows of the window layer. Message
 * boxes and help are opened directly on the drawing window's frame, while a prompt is packed into
 * a WUI_PromptRequest and sent to the frame as a message, whose handler answers through the same
 * record. The user tip is also noted in the window's host record, so showing and erasing keep that
 * field in step. Batch mode silences WUI_AskYesNo and WUI_MessageBox, not the other calls.
 */
#include "winui/wui_dialogs.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_state.h"
#include "app/ap_view.h"
#include "app/ap_target.h"
#include "platform/help/help_api.h"
#include "platform/win32/user_api.h"
#include "platform/win32/user_ui.h"
#include "winui/wui_host.h"

namespace {

// Empty until WUI_SetHelpPath gives a path; while empty, no HtmlHelp call is made.
std::string g_helpPath;

HWND FrameOf(OB_Window* w) {
  return w != nullptr ? WUI_GetWindowHandle(w) : nullptr;
}

void Raise(HWND frame) {
  if (frame != nullptr && IsWindow(frame)) BringWindowToTop(frame);
}

// SendMessageA returns only after the frame has handled the message, so the request and the
// buffers it points to can live on the caller's stack. Without a live frame the answer is 0, which
// the callers treat as not accepted.
int SendPrompt(OB_Window* w, UINT message, WUI_PromptRequest* request) {
  HWND frame = FrameOf(w);
  if (frame == nullptr || !IsWindow(frame)) return 0;
  return static_cast<int>(SendMessageA(frame, message, 0, reinterpret_cast<LPARAM>(request)));
}

// Both bounds are inclusive: with a range of 1 to 10, "10" gives 1 and "11" gives 0.
int ValidateInteger(const char* text, const WUI_PromptRequest* r) {
  if (text == nullptr) return 0;
  const int v = std::atoi(text);
  return v >= r->minimum && v <= r->maximum ? 1 : 0;
}

int ValidateReal(const char* text, const WUI_PromptRequest* r) {
  if (text == nullptr) return 0;
  // Rounded to float as WUI_PromptScalar rounds the bounds, so a typed "0.1" meets a minimum of
  // 0.1; compared with the unrounded double, equal decimals could differ.
  const float v = static_cast<float>(std::atof(text));
  return v >= r->minimum && v <= r->maximum ? 1 : 0;
}

}  // namespace

// A nonzero nativeHandle means that window is already an HWND; otherwise it is an OB_Window whose
// frame is looked up.
int WUI_MessageDialog(int nativeHandle, void* window, const char* text, const char* title, int icon,
                      int buttons) {
  HWND owner =
      nativeHandle == 0 ? FrameOf(static_cast<OB_Window*>(window)) : static_cast<HWND>(window);
  // MessageBoxA fails on a stale owner handle, so the box is shown without an owner instead.
  if (owner != nullptr && !IsWindow(owner)) owner = nullptr;
  Raise(owner);
  UINT type = MB_SYSTEMMODAL;
  type |= icon == 0   ? MB_ICONINFORMATION
          : icon == 1 ? MB_ICONWARNING
          : icon == 2 ? MB_ICONERROR
                      : 0;
  type |= buttons == 0   ? MB_YESNO
          : buttons == 1 ? MB_YESNOCANCEL
          : buttons == 9 ? MB_OKCANCEL
                         : MB_OK;
  switch (MessageBoxA(owner, text ? text : "", title ? title : "", type)) {
    case IDOK:
    case IDRETRY:
    case IDYES:
      return 3;
    case IDCANCEL:
      return 9;
    case IDABORT:
      return 6;
    case IDNO:
      return 2;
    default:
      return 8;
  }
}

// Answers 3 for yes, 2 for no and 6 for cancel, unlike WUI_MessageDialog, where cancel is 9. Batch
// mode gives 1, which is none of these.
int WUI_AskYesNo(OB_Window* w, const char* text, const char* title, int withCancel) {
  if (AP_GetBatch()) return 1;
  HWND frame = FrameOf(w);
  Raise(frame);
  const UINT type =
      MB_SYSTEMMODAL | MB_ICONQUESTION | (withCancel == 1 ? MB_YESNOCANCEL : MB_YESNO);
  const int answer = MessageBoxA(frame, text ? text : "", title ? title : "", type);
  if (answer == IDYES) return 3;
  if (answer == IDCANCEL) return 6;
  // Declining a question whose text contains "exit" (lower case only) sets the exit flag on the
  // host of the current target window, which need not be w.
  if (text != nullptr && std::strstr(text, "exit") != nullptr) {
    OB_Window* target = nullptr;
    AP_GetTargetWindow(&target, nullptr);
    if (WUI_HostWindow* host = WUI_GetHostWindow(nullptr, target, 0)) host->exitFlag = 1;
  }
  return 2;
}

int WUI_MessageBox(OB_Window* w, const char* text, const char* title, int) {
  // The same value as IDOK, so batch callers see an acknowledged box.
  if (AP_GetBatch()) return 1;
  HWND frame = FrameOf(w);
  Raise(frame);
  return MessageBoxA(frame, text ? text : "", title ? title : "", MB_SYSTEMMODAL | MB_ICONWARNING);
}

int WUI_PromptEnumeration(OB_Window* w, int* choice, const char* const* choices, int count,
                          const char* title, const char*) {
  WUI_PromptRequest r{};
  r.kind = 0;
  r.title = title;
  r.count = count;
  r.list = choices;
  r.value.choice = choice ? *choice : 0;
  const int answer = SendPrompt(w, WUI_MSG_PROMPT_ENUMERATION, &r);
  // The caller's choice changes only on answer 1; any other answer leaves it as it was.
  if (answer == 1 && choice) *choice = r.value.choice;
  return answer;
}

int WUI_PromptInteger(OB_Window* w, int* value, int minimum, int maximum, const char* prompt,
                      const char* title, const char*) {
  WUI_PromptRequest r{};
  r.kind = 1;
  r.validate = ValidateInteger;
  r.title = title;
  r.text = prompt;
  r.minimum = minimum;
  r.maximum = maximum;
  r.value.integer = value ? *value : 0;
  const int answer = SendPrompt(w, WUI_MSG_PROMPT_INTEGER, &r);
  if (answer == 1 && value) *value = r.value.integer;
  return answer;
}

int WUI_PromptScalar(OB_Window* w, float* value, double minimum, double maximum, const char* prompt,
                     const char* title, const char*) {
  WUI_PromptRequest r{};
  r.kind = 2;
  r.validate = ValidateReal;
  r.title = title;
  r.text = prompt;
  r.minimum = static_cast<float>(minimum);
  r.maximum = static_cast<float>(maximum);
  r.value.real = value ? *value : 0.0f;
  const int answer = SendPrompt(w, WUI_MSG_PROMPT_SCALAR, &r);
  if (answer == 1 && value) *value = r.value.real;
  return answer;
}

int WUI_PromptString(OB_Window* w, char* out, int width, const char* defaultText, const char* title,
                     const char* text, int) {
  if (out == nullptr) return 0;
  WUI_PromptRequest r{};
  r.kind = 3;
  r.title = title;
  r.text = text;
  r.secondText = defaultText;
  r.value.buffer = out;
  r.extra = width;
  const int answer = SendPrompt(w, WUI_MSG_PROMPT_STRING, &r);
  // The prompt works directly in the caller's buffer, so nothing is copied back; an accepted but
  // empty string counts as 0.
  return answer == 1 && out[0] != '\0' ? 1 : 0;
}

int WUI_PromptText(OB_Window* w, char* out, int, int, const char* prompt, const char* text,
                   const char*) {
  if (out == nullptr) return 0;
  WUI_PromptRequest r{};
  r.kind = 3;
  r.title = "Enter Text";
  r.text = prompt;
  r.secondText = text;
  r.value.buffer = out;
  // Unlike WUI_PromptString, any nonzero answer counts and empty text is accepted.
  return SendPrompt(w, WUI_MSG_PROMPT_TEXT, &r) != 0 ? 1 : 0;
}

void WUI_DisplayUsertip(OB_Window* w, const UT_Point* at, const char* text) {
  // Comes before the checks, so the old tip goes even when the new one cannot be shown.
  WUI_EraseUsertip(w);
  HWND frame = FrameOf(w);
  HWND view = WUI_GetDrawingWindow(w);
  if (text == nullptr || at == nullptr || frame == nullptr || view == nullptr) return;
  float dx, dy;
  if (!AP_ViewWorldToDevice(w, at->x, at->y, &dx, &dy)) return;
  // The visibility test uses a point 5 pixels above the target, and the 5 is added back for
  // display: a device y of 40 is tested at 35 and shown at 40, before the shift to screen
  // coordinates.
  POINT p{static_cast<LONG>(dx), static_cast<LONG>(dy) - 5};
  ClientToScreen(view, &p);
  POINT inFrame = p;
  ScreenToClient(frame, &inFrame);
  RECT client{};
  GetClientRect(frame, &client);
  if (inFrame.x < client.left || inFrame.x >= client.right || inFrame.y < client.top ||
      inFrame.y >= client.bottom)
    return;
  // The host record keeps the tip: it goes with the drawing's window.
  HWND tip = WinShowUserTip(frame, text, p.x, p.y + 5, 0);
  if (WUI_HostWindow* host = WUI_GetHostWindow(nullptr, w, 0)) host->userTip = tip;
}

int WUI_EraseUsertip(OB_Window* w) {
  WinEraseUserTip();
  if (WUI_HostWindow* host = w != nullptr ? WUI_GetHostWindow(nullptr, w, 0) : nullptr)
    host->userTip = nullptr;
  return 1;
}

void WUI_SetHelpPath(const char* path) {
  g_helpPath = path ? path : "";
}

void WUI_ShowHelp(OB_Window* w, int topic, int) {
  HWND frame = FrameOf(w);
  HWND shown = nullptr;
  if (!g_helpPath.empty()) {
    // Topic 0 opens the help file's default page; other numbers are looked up as context ids.
    shown = topic != 0 ? HtmlHelpA(frame, g_helpPath.c_str(), HH_HELP_CONTEXT, topic)
                       : HtmlHelpA(frame, g_helpPath.c_str(), HH_DISPLAY_TOPIC, 0);
  }
  // Reached both when no path is set and when HtmlHelpA returns no window.
  if (shown == nullptr) WSYS_MessageBox(w, kHelpMissingText, kHelpMissingTitle, 0);
}

void WUI_CloseHelpWindows(void) {
  if (!g_helpPath.empty()) HtmlHelpA(nullptr, nullptr, HH_CLOSE_ALL, 0);
}
