// Dialog boxes of the USER subset: templates registered per instance,
// modeless and modal dialogs with their dialog procedures, the modal loop,
// and the built-in controls (buttons, static texts, edit fields, list and
// combo boxes) that keep their texts and lists and draw them into their
// back buffers, which every backend shows.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/win_answers.h"
#include "platform/win32/win_user_internal.h"

using namespace user;

namespace {

// Builds dialogs from templates copied at registration, and keeps what a window has no place for,
// its procedure, modal state or list items, in maps keyed by window handle. MakeDialog creates the
// window and its controls and then sends WM_INITDIALOG. DialogProc offers messages to the
// program's procedure first, and buttons report clicks to their parent as WM_COMMAND. A modal
// dialog runs the loop in DialogBoxParamA until EndDialog marks its entry as ended. The entries go
// when their windows get WM_NCDESTROY.
struct ControlCopy {
  std::string class_name, text;
  int id;
  DWORD style;
  int x, y, width, height;
};

struct TemplateCopy {
  std::string title;
  DWORD style;
  int x, y, width, height;
  std::vector<ControlCopy> controls;
};

struct DialogData {
  DLGPROC procedure = nullptr;
  HWND owner = nullptr;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
};

struct ListData {
  std::vector<std::string> items;
  // -1 for no choice, otherwise a valid index into items.
  int selection = -1;
};

struct DialogSystem {
  std::map<std::pair<HINSTANCE, int>, TemplateCopy> templates;
  std::map<HWND, DialogData> dialogs;
  std::map<HWND, ListData> lists;
  bool classes = false;
};

DialogSystem& System() {
  static DialogSystem s;
  return s;
}

constexpr char kDialogClass[] = "#32770";

LRESULT DialogProc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  auto& dialogs = System().dialogs;
  auto it = dialogs.find(h);
  // Dropping the entry here is how the modal loop learns that its window was destroyed. The
  // program's procedure does not get this message.
  if (message == WM_NCDESTROY) {
    if (it != dialogs.end()) dialogs.erase(it);
    return 0;
  }
  if (it != dialogs.end() && it->second.procedure != nullptr &&
      it->second.procedure(h, message, wparam, lparam) != 0) {
    return 1;
  }
  if (message == WM_CLOSE) {  // closing a dialog is its Cancel
    // Nothing is destroyed here: the dialog closes only if the program's procedure acts on the
    // cancel command.
    SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return 0;
  }
  return DefWindowProcA(h, message, wparam, lparam);
}

void Notify(HWND control, UINT code) {
  HWND parent = GetParent(control);
  if (parent != nullptr) {
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                 reinterpret_cast<LPARAM>(control));
  }
}

// Control colours (0x00RRGGBB).
constexpr uint32_t kInk = 0x000000, kFace = 0xE0E0E0, kField = 0xFFFFFF, kEdge = 0x808080,
                   kChosen = 0x3366CC;
constexpr int kItemHeight = kGlyphHeight + 2;

int CentredTop(int height) {
  return (height - kGlyphHeight) / 2;
}

// A button's or static text's label without its mnemonic marks ("&&" is
// one '&').
std::string Label(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips the mark and keeps what follows: "&File" gives "File" and "a&&b" gives "a&b". A single
    // '&' at the very end has nothing to mark and stays.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// A static text's lines: broken at each line feed, and where a line is
// wider than `width` pixels, after its last blank that fits (a word wider
// than the control is cut).
constexpr int kLineHeight = kGlyphHeight + 3;

std::vector<std::string> StaticLines(const std::string& text, int width) {
  // n characters take n * kGlyphAdvance - 1 pixels, as the last one needs no gap after it, hence
  // the + 1. At least one character must fit, or the loop below would never get shorter.
  const size_t fits = static_cast<size_t>(std::max(1, (width + 1) / kGlyphAdvance));
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    while (line.size() > fits) {
      // The search includes the position just past the last character that fits, because a blank
      // there is dropped: with room for 5, "hello you" becomes "hello" and "you".
      size_t cut = line.rfind(' ', fits);
      // A blank at the very start would give an empty line, so it is treated like a word that is
      // too wide.
      if (cut == std::string::npos || cut == 0) cut = fits;
      lines.push_back(line.substr(0, cut));
      line.erase(0, line[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(line);
    // Tested after the line is stored, so an empty text still gives one empty line, and a line
    // feed at the end adds another.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Draws one control's look for its class: the window's text, or for list
// and combo boxes their items.
void DrawControl(Window& w) {
  gdi::Bitmap& b = *w.back_buffer;
  const std::string& name = w.cls->name;
  // Looked up with find, so that drawing a control without a list does not create one.
  auto lists = System().lists.find(Handle(&w));
  const ListData* list = lists != System().lists.end() ? &lists->second : nullptr;
  if (name == "BUTTON") {
    FillBox(b, 0, 0, w.width, w.height, kFace);
    FrameBox(b, 0, 0, w.width, w.height, kEdge);
    std::string label = Label(w.title);
    int text_width = static_cast<int>(label.size()) * kGlyphAdvance - 1;
    DrawGlyphText(b, (w.width - text_width) / 2, CentredTop(w.height), label, kInk);
  } else if (name == "STATIC") {
    FillBox(b, 0, 0, w.width, w.height, kField);
    int top = 1;
    for (const std::string& line : StaticLines(Label(w.title), w.width)) {
      DrawGlyphText(b, 0, top, line, kInk);
      top += kLineHeight;
    }
  } else if (name == "EDIT") {
    FillBox(b, 0, 0, w.width, w.height, kField);
    FrameBox(b, 0, 0, w.width, w.height, kEdge);
    DrawGlyphText(b, 3, CentredTop(w.height), w.title, kInk);
  } else if (name == "LISTBOX") {
    FillBox(b, 0, 0, w.width, w.height, kField);
    FrameBox(b, 0, 0, w.width, w.height, kEdge);
    for (size_t i = 0; list != nullptr && i < list->items.size(); ++i) {
      int top = 1 + static_cast<int>(i) * kItemHeight;
      // Items that would start below the control are left out; there is no scrolling.
      if (top >= w.height) break;
      bool chosen = static_cast<int>(i) == list->selection;
      if (chosen) FillBox(b, 1, top, w.width - 2, kItemHeight, kChosen);
      DrawGlyphText(b, 3, top + 1, list->items[i], chosen ? kField : kInk);
    }
  } else if (name == "COMBOBOX") {  // the chosen item and the drop-down arrow
    FillBox(b, 0, 0, w.width, w.height, kField);
    FrameBox(b, 0, 0, w.width, w.height, kEdge);
    // The arrow box is a square of at most 13 pixels. In a taller combo box it stays in the top
    // strip, and the chosen item is centred in the same strip.
    int arrow = std::min(w.height, 13);
    FillBox(b, w.width - arrow, 0, arrow, arrow, kFace);
    FrameBox(b, w.width - arrow, 0, arrow, arrow, kEdge);
    for (int row = 0; row < 3; ++row) {
      // Rows of 5, 3 and 1 pixels, each starting one further right, make a triangle pointing down.
      FillBox(b, w.width - arrow / 2 - 2 + row, arrow / 2 - 1 + row, 5 - 2 * row, 1, kInk);
    }
    // The selection needs no upper check: ListProc sets it only within the items, and items are
    // removed only together with it.
    if (list != nullptr && list->selection >= 0) {
      DrawGlyphText(b, 3, CentredTop(std::min(w.height, 13)),
                    list->items[static_cast<size_t>(list->selection)], kInk);
    }
  }
}

// What the built-in controls share: painting their look.
LRESULT ControlProc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    if (BeginPaint(h, &paint) == nullptr) return 0;
    Window* w = Find(h);
    if (w != nullptr && w->back_buffer != nullptr) DrawControl(*w);
    EndPaint(h, &paint);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;  // the paint covers the whole control
  return DefWindowProcA(h, message, wparam, lparam);
}

LRESULT ButtonProc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == BM_CLICK || message == WM_LBUTTONUP) {
    Notify(h, BN_CLICKED);
    return 0;
  }
  return ControlProc(h, message, wparam, lparam);
}

LRESULT CopyItem(const ListData& list, WPARAM index, LPARAM out) {
  // The index is unsigned, so -1 arrives as a huge number and is refused here too.
  if (index >= list.items.size()) return CB_ERR;
  const std::string& s = list.items[index];
  // The caller's buffer must hold the text and its NUL, and its size is not known here; the length
  // messages pass 0 as the target to learn the length alone.
  if (out != 0) std::memcpy(reinterpret_cast<char*>(out), s.c_str(), s.size() + 1);
  return static_cast<LRESULT>(s.size());
}

// List and combo boxes share their messages, numbered apart.
LRESULT ListProc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  // Creates an empty list at the control's first message.
  ListData& list = System().lists[h];
  // This first switch only asks for a repaint, so queries such as LB_GETCOUNT leave the picture
  // alone.
  switch (message) {
    case CB_ADDSTRING:
    case LB_ADDSTRING:
    case CB_RESETCONTENT:
    case LB_RESETCONTENT:
    case CB_SETCURSEL:
    case LB_SETCURSEL:
      InvalidateRect(h, nullptr, FALSE);  // the items shown change
      break;
    default:
      break;
  }
  switch (message) {
    case CB_ADDSTRING:
    case LB_ADDSTRING:
      list.items.push_back(lparam != 0 ? reinterpret_cast<const char*>(lparam) : "");
      return static_cast<LRESULT>(list.items.size() - 1);
    case CB_RESETCONTENT:
    case LB_RESETCONTENT:
      list = ListData();
      return 0;
    case CB_GETCOUNT:
    case LB_GETCOUNT:
      return static_cast<LRESULT>(list.items.size());
    case CB_GETCURSEL:
    case LB_GETCURSEL:
      return list.selection;
    case CB_SETCURSEL:
    case LB_SETCURSEL:
      // Any index outside the items clears the choice. CB_ERR is then the answer even when the
      // caller meant to clear it with -1.
      if (static_cast<intptr_t>(wparam) < 0 || wparam >= list.items.size()) {
        list.selection = -1;
        return CB_ERR;
      }
      list.selection = static_cast<int>(wparam);
      return list.selection;
    case CB_GETLBTEXT:
    case LB_GETTEXT:
      return CopyItem(list, wparam, lparam);
    case CB_GETLBTEXTLEN:
    case LB_GETTEXTLEN:
      return CopyItem(list, wparam, 0);
    case WM_NCDESTROY:
      System().lists.erase(h);
      // Returns at once, because the reference taken at the top is dead after the erase.
      return 0;
    default:
      return ControlProc(h, message, wparam, lparam);
  }
}

void RegisterClasses() {
  DialogSystem& s = System();
  if (s.classes) return;
  s.classes = true;
  struct Entry {
    const char* name;
    WNDPROC proc;
  } entries[] = {{kDialogClass, DialogProc}, {"BUTTON", ButtonProc}, {"STATIC", ControlProc},
                 {"EDIT", ControlProc},      {"LISTBOX", ListProc},  {"COMBOBOX", ListProc}};
  for (const Entry& e : entries) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = e.proc;
    wc.lpszClassName = e.name;
    RegisterClassA(&wc);
  }
}

HWND MakeDialog(HINSTANCE instance, const char* name, HWND owner, DLGPROC procedure, LPARAM init,
                bool modal) {
  auto word = reinterpret_cast<uintptr_t>(name);
  if (word == 0 || word >= 0x10000) return nullptr;
  auto found = System().templates.find({instance, static_cast<int>(word)});
  if (found == System().templates.end()) return nullptr;
  if (owner != nullptr && Find(owner) == nullptr) return nullptr;
  RegisterClasses();
  const TemplateCopy& t = found->second;
  // Created hidden whatever the template says, so that WM_INITDIALOG can fill the controls before
  // the dialog is first seen.
  DWORD style = (t.style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
  HWND h = CreateWindowExA(0, kDialogClass, t.title.c_str(), style, t.x, t.y, t.width, t.height,
                           nullptr, nullptr, instance, nullptr);
  if (h == nullptr) return nullptr;
  DialogData data;
  data.procedure = procedure;
  data.owner = owner;
  data.modal = modal;
  // From here on the program's procedure gets the dialog's messages; those sent while the window
  // was being created found no entry and had the default handling.
  System().dialogs[h] = data;
  for (const ControlCopy& c : t.controls) {
    // For a child window the menu argument carries the control's id, which GetDlgItem and the
    // command messages use.
    HWND control = CreateWindowExA(
        0, c.class_name.c_str(), c.text.c_str(), c.style | WS_CHILD | WS_VISIBLE, c.x, c.y, c.width,
        c.height, h, reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)), instance, nullptr);
    if (control != nullptr) InvalidateRect(control, nullptr, TRUE);  // drawn on the first paint
  }
  SendMessageA(h, WM_INITDIALOG, 0, init);
  // The procedure may have destroyed the window during WM_INITDIALOG, so it is checked again
  // before it is shown and before it is returned.
  if (IsWindow(h) && (modal || (t.style & WS_VISIBLE))) ShowWindow(h, SW_SHOW);
  return IsWindow(h) ? h : nullptr;
}

// Tells the backend's observer of a dialog: its title and the texts of its
// static controls.
void TellDialog(HWND h) {
  const Window* w = Find(h);
  if (Backend().dialog_answered == nullptr || w == nullptr) return;
  char title[256];
  GetWindowTextA(h, title, sizeof title);
  std::string text;
  for (const Window* c : w->children) {
    if (c->cls->name != "STATIC" || c->title.empty()) continue;
    text.append(text.empty() ? "" : "\n").append(Label(c->title));
  }
  Backend().dialog_answered(h, title, text.c_str());
}

// The id of the dialog's default push button, IDOK when it has none.
int DefaultButton(HWND dialog) {
  const Window* w = Find(dialog);
  if (w == nullptr) return IDOK;
  // Takes the first match in child order. The low four bits of the style hold the kind of button,
  // and a disabled one is passed over.
  for (const Window* c : w->children)
    if (c->cls->name == "BUTTON" && (c->style & 0xF) == BS_DEFPUSHBUTTON &&
        !(c->style & WS_DISABLED))
      return GetDlgCtrlID(Handle(c));
  return IDOK;
}

}  // namespace

BOOL WinAddDialogTemplate(HINSTANCE instance, int id, const WinDialogTemplate* dialog) {
  if (dialog == nullptr || dialog->control_count < 0 ||
      (dialog->control_count > 0 && dialog->controls == nullptr)) {
    return FALSE;
  }
  TemplateCopy t{dialog->title != nullptr ? dialog->title : "",
                 dialog->style,
                 dialog->x,
                 dialog->y,
                 dialog->width,
                 dialog->height,
                 {}};
  for (int i = 0; i < dialog->control_count; ++i) {
    const WinDialogControl& c = dialog->controls[i];
    // Nothing has been stored yet, so a bad control leaves an earlier template of the same id in
    // place.
    if (c.class_name == nullptr) return FALSE;
    t.controls.push_back({c.class_name, c.text != nullptr ? c.text : "", c.id, c.style, c.x, c.y,
                          c.width, c.height});
  }
  System().templates[{instance, id}] = std::move(t);
  return TRUE;
}

void WinStaticTextSize(const char* text, int* width, int* height) {
  // The huge width leaves line feeds as the only breaks. Two lines of at most 10 characters need
  // 10 * kGlyphAdvance by 2 * kLineHeight + 1 pixels, the 1 being the top margin that DrawControl
  // leaves.
  std::vector<std::string> lines = StaticLines(text != nullptr ? Label(text) : "", 1 << 20);
  size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  *width = static_cast<int>(widest) * kGlyphAdvance;
  *height = static_cast<int>(lines.size()) * kLineHeight + 1;
}

void WinQueueDialogCommand(int id) {
  TheAnswers().dialog.push_back(id);
}

HWND CreateDialogParamA(HINSTANCE instance, const char* name, HWND owner, DLGPROC procedure,
                        LPARAM init) {
  HWND h = MakeDialog(instance, name, owner, procedure, init, false);
  // A dialog that stays beside its owner (the magnifier) is told of as it
  // opens, as a modal one is.
  if (h != nullptr) TellDialog(h);
  return h;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, const char* name, HWND owner, DLGPROC procedure,
                        LPARAM init) {
  HWND h = MakeDialog(instance, name, owner, procedure, init, true);
  if (h == nullptr) return -1;
  // Remembered so that an owner already disabled, for instance by an outer dialog, is not enabled
  // at the end.
  bool owner_enabled = owner != nullptr && IsWindowEnabled(owner);
  if (owner_enabled) EnableWindow(owner, FALSE);
  bool headless = Headless() || InputEnded();
  // Shown or answered by the script, the dialog is told of alike.
  char title[256];
  GetWindowTextA(h, title, sizeof title);
  TellDialog(h);
  if (headless) {  // the script answers
    NoteShown("dialog", "", title, 0);
    // Posted and not sent, so that the answer is handled inside the loop below, as a user's click
    // would be.
    PostMessageA(h, WM_COMMAND,
                 MAKEWPARAM(Next(TheAnswers().dialog).value_or(IDCANCEL), BN_CLICKED), 0);
  }
  bool quit = false;
  int quit_code = 0;
  MSG m;
  for (;;) {
    // Looked up anew in each round, since any message handled in the last one may have destroyed
    // the dialog and erased its entry.
    auto it = System().dialogs.find(h);
    if (it == System().dialogs.end() || it->second.ended) break;
    // Nobody can answer a headless dialog that its answer left open: it is
    // cancelled instead of waiting for ever.
    if (headless && !PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      EndDialog(h, IDCANCEL);
      continue;
    }
    if (!GetMessageA(&m, nullptr, 0, 0)) {  // the program ends: leave the quit for the caller
      quit = true;
      quit_code = static_cast<int>(m.wParam);
      break;
    }
    // Messages for windows outside the dialog are not taken here and are dispatched as usual, so
    // the rest of the program keeps painting.
    if (!IsDialogMessageA(h, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  INT_PTR result = -1;
  auto it = System().dialogs.find(h);
  // Three ways out: EndDialog's value if it was called, 0 if the program's quit cut the dialog
  // short, and -1 if the window was destroyed and its entry is gone.
  if (it != System().dialogs.end()) result = it->second.ended ? it->second.result : 0;
  // The owner is enabled before the dialog goes, since a disabled window cannot take the input
  // back.
  if (owner_enabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(h)) DestroyWindow(h);
  // The loop above has taken the quit message off the queue, so it is posted again for the
  // caller's own loop.
  if (quit) PostQuitMessage(quit_code);
  return result;
}

BOOL EndDialog(HWND h, INT_PTR result) {
  auto it = System().dialogs.find(h);
  if (it == System().dialogs.end()) return FALSE;
  // A modeless dialog has no loop waiting for a result, so it is destroyed at once and the result
  // is dropped.
  if (!it->second.modal) return DestroyWindow(h);
  // A modal dialog is only marked and hidden. Destroying it here would erase the entry from which
  // DialogBoxParamA still has to read the result.
  it->second.ended = true;
  it->second.result = result;
  ShowWindow(h, SW_HIDE);
  return TRUE;
}

BOOL IsDialogMessageA(HWND h, MSG* msg) {
  if (msg == nullptr || Find(h) == nullptr) return FALSE;
  if (msg->hwnd != h && !IsChild(h, msg->hwnd)) return FALSE;
  // Return presses the default push button (IDOK without one), space the
  // button that has the focus (the default one when no button has it),
  // Escape cancels.
  if (msg->message == WM_KEYDOWN &&
      (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE)) {
    int id = msg->wParam == VK_ESCAPE ? IDCANCEL : DefaultButton(h);
    if (msg->wParam == VK_SPACE) {
      const Window* focus = Find(GetFocus());
      // The focus may lie in another window, so only a button inside this dialog counts.
      if (focus != nullptr && focus->cls->name == "BUTTON" && IsChild(h, Handle(focus)))
        id = GetDlgCtrlID(Handle(focus));
    }
    SendMessageA(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    return TRUE;
  }
  // The characters that belong to these keys (27 is Escape) are swallowed, so that one press does
  // not act a second time.
  if (msg->message == WM_CHAR && (msg->wParam == '\r' || msg->wParam == 27 || msg->wParam == ' '))
    return TRUE;
  TranslateMessage(msg);
  DispatchMessageA(msg);
  // The message has been dispatched by now; TRUE tells the caller not to do it again.
  return TRUE;
}

BOOL SetDlgItemTextA(HWND h, int id, const char* text) {
  return SetWindowTextA(GetDlgItem(h, id), text);
}

UINT GetDlgItemTextA(HWND h, int id, char* text, int size) {
  return static_cast<UINT>(GetWindowTextA(GetDlgItem(h, id), text, size));
}

LRESULT SendDlgItemMessageA(HWND h, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  return SendMessageA(GetDlgItem(h, id), message, wparam, lparam);
}
