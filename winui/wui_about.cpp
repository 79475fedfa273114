/*
 * Sends host events and about requests to the plug-in window as private messages, and shows the
 * about box. WUI_ShowAbout builds a record on its stack and sends it; WUI_ShowAboutBox writes the
 * text into such a record and shows it, as a modal dialog in host types 3 and 4 and as a message
 * box otherwise. The dialog procedure reads the text and the help callback from the record when
 * the dialog opens. Because the sends are synchronous, the record and its text need to live only
 * until the send returns.
 */
#include "winui/wui_about.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_state.h"
#include "foundation/host_event.h"
#include "foundation/ut_time.h"
#include "platform/win32/user_ui.h"
#include "platform/win32/win_window.h"
#include "winui/wui_host.h"
#include "winui/wui_messages.h"

namespace {

constexpr int kAboutDialog = 4012;
constexpr int kAboutText = 1102;
constexpr int kAboutGo = 1100;
constexpr int kAboutCancel = 1101;

// The date is the day this file was compiled, so it stays the same when only other files are
// rebuilt.
void BuildDate(char* buffer, size_t capacity) {
  std::snprintf(buffer, capacity, "%s", __DATE__);
}

// The dialog template of the about box, sized to show the text whole with
// the two buttons below it.
void RegisterAboutTemplate(HINSTANCE instance, const char* text) {
  int text_width = 0, text_height = 0;
  WinStaticTextSize(text, &text_width, &text_height);
  // The two buttons are 120 wide with 20 between them and need 260. At the least width of 280 they
  // span 10 to 130 and 150 to 270.
  const int width = std::max(text_width, 260) + 20;
  const int buttons = text_height + 20;
  const WinDialogControl controls[] = {
      {"STATIC", kAboutText, "", 0, 10, 10, width - 20, text_height},
      {"BUTTON", kAboutGo, "Go to Kelsyn", BS_DEFPUSHBUTTON, width / 2 - 130, buttons, 120, 24},
      {"BUTTON", kAboutCancel, "Cancel", 0, width / 2 + 10, buttons, 120, 24},
  };
  WinDialogTemplate dialog{"About Pictora", 0, 0, 0, width, buttons + 34, controls, 3};
  WinAddDialogTemplate(instance, kAboutDialog, &dialog);
}

// Kept from WM_INITDIALOG on, since WM_COMMAND does not carry the record.
void (*g_helpCallback)(int) = nullptr;

}  // namespace

// The result is 1 even when there is no event or no native window to send it to.
int WUI_SendHostEvent(HostEvent* event) {
  if (event == nullptr) return 1;
  HWND native = WUI_GetWindowHandle(event->window);
  if (native != nullptr) SendMessageA(native, WUI_MSG_HOST_EVENT, 0, reinterpret_cast<LPARAM>(event));
  return 1;
}

int WUI_ShowAbout(OB_Window* window, int flag) {
  HWND native = WUI_GetWindowHandle(window);
  if (native == nullptr) return 0;
  const char* title = nullptr;
  int index = 0;
  switch (AP_GetHostType()) {
    case 0: title = "Pictora Author"; index = 1; break;
    case 1: title = "Pictora Runtime"; index = 0; break;
    case 3: title = "Pictora Browser Netscape Plugin"; index = 6; break;
    case 4: title = "Pictora Browser ActiveX Control"; index = 7; break;
    // Other host types show no about box.
    default: return 0;
  }
  WUI_AboutRecord record{};
  record.title = title;
  record.versionIndex = index;
  record.caption = "About Pictora";
  record.requestFlag = flag;
  SendMessageA(native, WUI_MSG_ABOUT, 0, reinterpret_cast<LPARAM>(&record));
  std::free(record.text);
  return 0;
}

void WUI_ShowAboutBox(HWND native, WUI_AboutRecord* record) {
  if (record == nullptr) return;
  char version[UT_VERSION_TEXT_SIZE];
  get_version_number(record->versionIndex, nullptr, version, sizeof version, BuildDate);
  std::string text =
      "plotwing shows Computer Graphics Metafile drawings in the browser.\n\n";
  text += std::string(record->title ? record->title : "") + "\n" + version + "\n";
  // Frees the text of an earlier showing, so that a record can be used again without a leak.
  std::free(record->text);
  record->text = strdup(text.c_str());
  int host = AP_GetHostType();
  if (host == 3 || host == 4) {
    // One about box at a time: an "about" that comes while it is open (a
    // command of the page or of standard input) shows no second one.
    static bool open = false;
    if (open) return;
    open = true;
    HINSTANCE instance = nullptr;
    WUI_GetInstanceHandle(&instance);
    // Registered anew at each showing, because the dialog's size follows from the text.
    RegisterAboutTemplate(instance, record->text);
    DialogBoxParamA(instance, reinterpret_cast<const char*>(static_cast<uintptr_t>(kAboutDialog)),
                    native, WUI_AboutDialogProc, reinterpret_cast<LPARAM>(record));
    open = false;
  } else {
    MessageBoxA(native, record->text, record->caption, MB_OK);
  }
}

INT_PTR WUI_AboutDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* record = reinterpret_cast<WUI_AboutRecord*>(lparam);
      g_helpCallback = record != nullptr ? record->helpCallback : nullptr;
      if (record != nullptr && record->text != nullptr)
        SetDlgItemTextA(dialog, kAboutText, record->text);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == kAboutGo) {
        EndDialog(dialog, kAboutGo);
        // This runs before DialogBoxParamA has returned, so an about request made by the callback
        // finds the box still open and shows nothing.
        if (g_helpCallback != nullptr) g_helpCallback(0);
        return TRUE;
      }
      if (LOWORD(wparam) == kAboutCancel || LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, kAboutCancel);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(dialog, kAboutCancel);
      return TRUE;
    default:
      return FALSE;
  }
}
