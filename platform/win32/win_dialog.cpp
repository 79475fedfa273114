// Dialogs of the USER subset: message boxes, the open and save file
// dialogs, the print and page set-up dialogs with their global memory
// blocks, and the scripted answers the headless backend gives; a file
// dialog's hook procedure hears what the dialog does (win_dialog_hook.cpp).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win_answers.h"
#include "platform/win32/win_dialog_hook.h"
#include "platform/win32/win_printer.h"
#include "platform/win32/win_user_internal.h"

using namespace user;

namespace {

// Runs message boxes, file dialogs and printing dialogs on one pattern: the backend's native
// dialog goes first, and where there is none or it returns 0, a queued answer decides. Both routes
// of a file dialog meet in Choose, which fills the caller's record or sends the user back.
// Printing dialogs get a printer from AskPrinter and then their memory blocks from
// FillPrinterBlocks. One DialogState holds the default printer, the blocks and the error code,
// which stays readable until a later file or printing request overwrites it.
struct DialogState {
  DWORD error = 0;
  bool has_printer = false;
  bool print_default_ok = false;  // headless: OK when no answer is queued
  std::string printer, pdf_path;
  std::map<void*, std::vector<unsigned char>> blocks;  // global memory
};

DialogState& State() {
  static DialogState s;
  return s;
}

// The buttons of a message box kind, left to right.
std::vector<int> Buttons(UINT type) {
  // The low four bits hold the kind of buttons; a value without a case of its own gets a single
  // OK.
  switch (type & 0xF) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

bool Exists(const std::string& path, bool directory) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return directory ? S_ISDIR(st.st_mode) : true;
}

// "/x/a.txt" gives "/x", "/a.txt" gives "/" and "a.txt" gives ".", so the result is never empty.
std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

DWORD FilterCount(const char* filter) {
  DWORD count = 0;
  // Pairs of texts, each ended by NUL, the list by an empty text.
  for (const char* p = filter; p != nullptr && *p != '\0';) {
    p += std::strlen(p) + 1;
    // A last text without a partner is not counted: "Text", "*.txt", "All" and the end give 1.
    if (*p == '\0') break;
    p += std::strlen(p) + 1;
    ++count;
  }
  return count;
}

// kAgain keeps the dialog going, while kFailed ends it with an error code set and kChosen ends it
// with the record filled.
enum class Outcome { kAgain, kFailed, kChosen };

// A chosen path as the dialog takes it: what the dialog itself would refuse
// sends the user back to it; otherwise the record gets the path, the file's
// offsets and title and the filter, and the hook has the last word.
Outcome Choose(OPENFILENAMEA* r, bool save, std::string path, DWORD filter_index,
               FileDialogHook* hook) {
  DialogState& s = State();
  // The search for a dot starts at the file name, so one in a folder does not count: with the
  // default extension "png", "/a.b/pic" becomes "/a.b/pic.png". This comes before the checks,
  // which must test the final name.
  size_t name_at = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  if (path.find('.', name_at) == std::string::npos && r->lpstrDefExt != nullptr &&
      *r->lpstrDefExt != '\0') {
    path += std::string(".") + r->lpstrDefExt;
  }
  if ((r->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !Exists(Folder(path), true))
    return Outcome::kAgain;
  if (!save && (r->Flags & OFN_FILEMUSTEXIST) && !Exists(path, false)) return Outcome::kAgain;
  if (save && (r->Flags & OFN_OVERWRITEPROMPT) && Exists(path, false)) {
    std::string question = path + " already exists.\nDo you want to replace it?";
    // Without a native box this question takes its answer from the message box queue. With none
    // queued, the second button, No, is the default, and the file is left alone.
    if (MessageBoxA(r->hwndOwner, question.c_str(), r->lpstrTitle ? r->lpstrTitle : "Save As",
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
      return Outcome::kAgain;
    }
  }
  // The path needs room for its NUL, and it may not pass 0xFFFF because the offsets stored below
  // are 16 bits wide.
  if (path.size() + 1 > r->nMaxFile || path.size() > 0xFFFF) {
    s.error = FNERR_BUFFERTOOSMALL;
    if (r->nMaxFile >= 2) {  // the size needed, as the first two bytes
      WORD need = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
      std::memcpy(r->lpstrFile, &need, sizeof need);
    }
    return Outcome::kFailed;
  }
  DWORD filters = FilterCount(r->lpstrFilter);
  // Filter numbers start at 1; 0 or a number beyond the list leaves the record's filter as it was.
  // The hook hears of it only when the number really changes.
  if (filter_index >= 1 && filter_index <= filters && filter_index != r->nFilterIndex) {
    r->nFilterIndex = filter_index;
    if (hook != nullptr) hook->TypeChanged();
  }
  std::memcpy(r->lpstrFile, path.c_str(), path.size() + 1);
  size_t dot = path.rfind('.');
  r->nFileOffset = static_cast<WORD>(name_at);
  // For "/a/b.txt" the name starts at 3 and the extension at 5, after the dot. Without a dot in
  // the name the offset is the path's length, where its NUL stands.
  r->nFileExtension =
      static_cast<WORD>(dot != std::string::npos && dot >= name_at ? dot + 1 : path.size());
  if (r->lpstrFileTitle != nullptr && r->nMaxFileTitle > 0) {
    std::string title = path.substr(name_at);
    // A title too long for the caller's buffer is cut, leaving one place for the NUL.
    size_t n = std::min<size_t>(title.size(), r->nMaxFileTitle - 1);
    std::memcpy(r->lpstrFileTitle, title.data(), n);
    r->lpstrFileTitle[n] = '\0';
  }
  // Asked last, when the record already holds the path, offsets and title, so a hook that reads
  // the record sees the new choice.
  if (hook != nullptr && !hook->FileOk(path)) return Outcome::kAgain;
  return Outcome::kChosen;
}

// The folder a dialog shows first: the request's initial folder, else the
// folder of the initial file name, else the current directory.
std::string StartFolder(const OPENFILENAMEA* r, const std::string& initial) {
  if (r->lpstrInitialDir != nullptr && *r->lpstrInitialDir != '\0') return r->lpstrInitialDir;
  if (initial.find('/') != std::string::npos) return Folder(initial);
  char cwd[4096];
  return ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
}

// A native dialog of the backend, its events passed on to the hook.
struct NativeRun {
  OPENFILENAMEA* request;
  bool save;
  FileDialogHook* hook;
  // Stays kAgain until the native dialog reports a file, so a dialog that closes without one is
  // not taken for a choice.
  Outcome outcome = Outcome::kAgain;
};

void NativeFolder(void* data, const char* folder) {
  auto* run = static_cast<NativeRun*>(data);
  if (run->hook != nullptr && folder != nullptr) run->hook->FolderChanged(folder);
}

int NativeFileOk(void* data, const char* path, DWORD filter_index) {
  auto* run = static_cast<NativeRun*>(data);
  run->outcome = Choose(run->request, run->save, path, filter_index, run->hook);
  // A failure ends the dialog just as a choice does; FileDialog tells the two apart by the stored
  // outcome.
  return run->outcome != Outcome::kAgain;
}

BOOL FileDialog(OPENFILENAMEA* r, bool save) {
  DialogState& s = State();
  // Cleared first, so that after a plain cancel CommDlgExtendedError gives 0.
  s.error = 0;
  if (r == nullptr || r->lStructSize != sizeof(OPENFILENAMEA)) {
    s.error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (r->lpstrFile == nullptr || r->nMaxFile == 0) {
    s.error = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  // The buffer may hold no NUL at all, so the search for one stops at nMaxFile.
  std::string initial(r->lpstrFile, strnlen(r->lpstrFile, r->nMaxFile));
  std::string folder = StartFolder(r, initial);
  std::optional<FileDialogHook> hook;
  if ((r->Flags & OFN_ENABLEHOOK) && r->lpfnHook != nullptr) hook.emplace(r, folder);
  // Null when the request has no hook. The hook object lives in this call's frame, so the pointer,
  // also kept in NativeRun, must not outlive the dialog.
  FileDialogHook* h = hook ? &*hook : nullptr;
  HWND owner = r->hwndOwner != nullptr && Find(r->hwndOwner) != nullptr ? r->hwndOwner : nullptr;
  // Shown or answered alike, the dialog is told of with the file it
  // suggests.
  if (Backend().dialog_answered != nullptr) {
    const char* title = r->lpstrTitle != nullptr && *r->lpstrTitle ? r->lpstrTitle
                        : save                                     ? "Save As"
                                                                   : "Open";
    // A bare name is shown with its folder: "a.txt" in "/x" is told as "/x/a.txt". An empty name
    // stays empty here, and the folder is told instead.
    const std::string suggested =
        initial.empty() || initial[0] == '/' ? initial : folder + "/" + initial;
    Backend().dialog_answered(owner, title, suggested.empty() ? folder.c_str() : suggested.c_str());
  }

  if (Backend().file_dialog != nullptr && !InputEnded()) {
    NativeRun run{r, save, h};
    const WinFileDialogEvents events{&run, NativeFolder, NativeFileOk};
    // At least 4096 characters even when the caller's buffer is smaller: a path too long for the
    // caller then still reaches Choose, which reports the size needed.
    std::vector<char> path(std::max<size_t>(r->nMaxFile, 4096) + 1, '\0');
    DWORD filter_index = r->nFilterIndex;
    int shown = Backend().file_dialog(owner, save ? TRUE : FALSE, r->lpstrTitle, r->lpstrFilter,
                                      &filter_index, folder.c_str(), initial.c_str(), path.data(),
                                      path.size(), &events);
    // Any answer but 0 settles the dialog, and it succeeds only if it is positive and Choose
    // accepted the file. 0 falls through to the queued answers.
    if (shown != 0) return shown > 0 && run.outcome == Outcome::kChosen ? TRUE : FALSE;
  }

  // A round that opens a folder or is sent back takes the next queued answer. An empty queue
  // counts as cancel, so the loop ends when the answers run out.
  for (;;) {
    NoteShown(save ? "save" : "open", initial.c_str(), r->lpstrTitle ? r->lpstrTitle : "",
              r->Flags);
    auto answer = Next(TheAnswers().file);
    if (!answer || !answer->chosen) return FALSE;  // cancelled
    std::string path = answer->path;
    // Relative to the folder now open: after the answer "sub" has opened "/x/sub", the answer
    // "a.txt" means "/x/sub/a.txt".
    if (!path.empty() && path[0] != '/') path = folder + "/" + path;
    if (Exists(path, true)) {  // a folder is opened, not chosen
      folder = path;
      if (h != nullptr) h->FolderChanged(folder);
      continue;
    }
    switch (Choose(r, save, path, answer->filter_index, h)) {
      case Outcome::kAgain:
        continue;
      case Outcome::kFailed:
        return FALSE;
      case Outcome::kChosen:
        return TRUE;
    }
  }
}

HGLOBAL NewBlock(size_t bytes) {
  return GlobalAlloc(GHND, bytes);
}

// The printer a dialog chose: its name and, for the default printer, the
// PDF file it writes (empty: found by name when printing).
struct Chosen {
  std::string printer, pdf_path;
};

// The printer's settings as the dialogs hand them over: the caller's
// DEVMODEA block when it gave one, else a new one for A4 portrait.
bool FillPrinterBlocks(const Chosen& c, HGLOBAL* dev_mode, HGLOBAL* dev_names) {
  // A settings block from the caller is kept as it is and only checked for size, while the names
  // block is replaced on every call.
  if (*dev_mode == nullptr) {
    *dev_mode = NewBlock(sizeof(DEVMODEA));
    auto* mode = static_cast<DEVMODEA*>(GlobalLock(*dev_mode));
    if (mode == nullptr) return false;
    // The new block is filled with zeros, so leaving the last byte alone keeps even a cut name
    // terminated.
    std::strncpy(mode->dmDeviceName, c.printer.c_str(), sizeof mode->dmDeviceName - 1);
    mode->dmFields = DM_ORIENTATION | DM_PAPERSIZE;
    mode->dmOrientation = DMORIENT_PORTRAIT;
    mode->dmPaperSize = DMPAPER_A4;
  } else if (GlobalSize(*dev_mode) < sizeof(DEVMODEA)) {
    return false;
  }
  // Three texts, each ended by NUL, placed right behind the DEVNAMES header; the offsets below
  // count from the start of the block.
  std::string texts = std::string("winspool") + '\0' + c.printer + '\0' + c.pdf_path + '\0';
  if (*dev_names != nullptr) GlobalFree(*dev_names);
  *dev_names = NewBlock(sizeof(DEVNAMES) + texts.size());
  auto* names = static_cast<DEVNAMES*>(GlobalLock(*dev_names));
  if (names == nullptr) return false;
  names->wDriverOffset = sizeof(DEVNAMES);
  // "winspool" and its NUL take 9 bytes. A printer called "PDF" then puts the output text 3 + 1
  // bytes after the device name.
  names->wDeviceOffset = static_cast<WORD>(sizeof(DEVNAMES) + 9);
  names->wOutputOffset = static_cast<WORD>(names->wDeviceOffset + c.printer.size() + 1);
  names->wDefault = c.pdf_path.empty() ? 0 : 1;
  std::memcpy(reinterpret_cast<char*>(names) + sizeof(DEVNAMES), texts.data(), texts.size());
  return true;
}

// Shows a printing dialog (or takes the default without one): false when
// there is no printer or the user cancelled. A native dialog lists the
// printers of the registry file with the default one chosen first.
bool AskPrinter(const char* kind, HWND owner, bool use_default, Chosen* chosen) {
  DialogState& s = State();
  s.error = 0;
  if (!s.has_printer) {
    s.error = PDERR_NODEFAULTPRN;
    return false;
  }
  *chosen = {s.printer, s.pdf_path};
  // Returns before anything is shown or told, so a request for the default uses up no queued
  // answer and leaves no record of a dialog.
  if (use_default) return true;
  // Shown or answered alike, the dialog is told of with its default
  // printer.
  if (Backend().dialog_answered != nullptr) {
    const char* title = std::strcmp(kind, "print") == 0        ? "Print"
                        : std::strcmp(kind, "page setup") == 0 ? "Page Setup"
                                                               : "Print Setup";
    Backend().dialog_answered(nullptr, title, s.printer.c_str());
  }
  if (Backend().print_dialog != nullptr && !InputEnded()) {
    std::vector<std::string> names = ListedPrinters();
    auto at = std::find(names.begin(), names.end(), s.printer);
    // A default printer missing from the list is put in front, so the index handed to the backend
    // names it. The insertion invalidates the old iterator, hence the assignment.
    if (at == names.end()) at = names.insert(names.begin(), s.printer);
    int index = static_cast<int>(at - names.begin());
    std::vector<const char*> texts;
    // The pointers lead into the strings of names, which must not change from here until the
    // dialog has returned.
    for (const std::string& n : names) texts.push_back(n.c_str());
    const int shown =
        Backend().print_dialog(owner, kind, texts.data(), static_cast<int>(texts.size()), &index);
    if (shown != 0) {
      if (shown < 0 || index < 0 || index >= static_cast<int>(names.size())) return false;
      // The stored PDF path belongs to the default printer alone, so another choice goes on
      // without one.
      if (names[index] != s.printer) *chosen = {names[index], ""};
      return true;
    }
  }
  NoteShown(kind, s.printer.c_str(), "", 0);
  return Next(TheAnswers().print).value_or(s.print_default_ok);
}

}  // namespace

namespace user {

Answers& TheAnswers() {
  static Answers a;
  return a;
}

void NoteShown(const char* kind, const char* text, const char* caption, UINT type) {
  Answers& a = TheAnswers();
  a.shown = true;
  a.kind = kind;
  a.text = text != nullptr ? text : "";
  a.caption = caption != nullptr ? caption : "";
  a.type = type;
}

}  // namespace user

void WinQueueMessageBoxAnswer(int answer) {
  TheAnswers().message_box.push_back(answer);
}

// A null path queues a cancel.
void WinQueueFileDialogAnswer(const char* path, DWORD filter_index) {
  FileAnswer a;
  a.chosen = path != nullptr;
  if (path != nullptr) a.path = path;
  a.filter_index = filter_index;
  TheAnswers().file.push_back(a);
}

void WinQueuePrintDialogAnswer(BOOL ok) {
  TheAnswers().print.push_back(ok != FALSE);
}

void WinQueueMenuChoice(UINT id) {
  TheAnswers().menu.push_back(id);
}

void WinClearAnswers() {
  // Resets the record of the last dialog along with the queues, so WinLastDialog gives FALSE until
  // the next one is noted.
  TheAnswers() = Answers();
}

// A message, file or printing dialog that the backend settled leaves no trace here, because it is
// noted only when the queued answers take over.
BOOL WinLastDialog(WinShownDialog* out) {
  const Answers& a = TheAnswers();
  if (out == nullptr || !a.shown) return FALSE;
  *out = {a.kind.c_str(), a.text.c_str(), a.caption.c_str(), a.type};
  return TRUE;
}

// A null name takes the printer away; printing dialogs then fail with PDERR_NODEFAULTPRN.
void WinSetDefaultPrinter(const char* name, const char* pdf_path) {
  DialogState& s = State();
  s.has_printer = name != nullptr;
  s.printer = name != nullptr ? name : "";
  s.pdf_path = pdf_path != nullptr ? pdf_path : "";
}

void WinSetPrintDialogDefault(BOOL ok) {
  State().print_default_ok = ok != FALSE;
}

namespace user {

bool DefaultPrinter(std::string* name, std::string* pdf_path) {
  const DialogState& s = State();
  if (!s.has_printer) return false;
  *name = s.printer;
  *pdf_path = s.pdf_path;
  return true;
}

}  // namespace user

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  if (owner != nullptr && Find(owner) == nullptr) owner = nullptr;
  if (text == nullptr) text = "";
  if (caption == nullptr) caption = "Error";
  if (Backend().message_box != nullptr) {
    int answer = Backend().message_box(owner, text, caption, type);
    // 0 means that the backend did not answer, so the script does.
    if (answer != 0) return answer;
  }
  NoteShown("message", text, caption, type);
  std::vector<int> buttons = Buttons(type);
  // Bits 8 to 11 number the default button from 0, capped at the last one: a value of 2 on a
  // Yes/No box gives index 1, No.
  size_t def = std::min<size_t>((type >> 8) & 0xF, buttons.size() - 1);
  auto answer = Next(TheAnswers().message_box);
  // A queued answer that is not one of this box's buttons is used up and ignored, and the default
  // button is returned.
  if (answer && std::find(buttons.begin(), buttons.end(), *answer) != buttons.end()) return *answer;
  return buttons[def];
}

BOOL MessageBeep(UINT) {
  return TRUE;
}

BOOL GetOpenFileNameA(OPENFILENAMEA* request) {
  return FileDialog(request, false);
}

BOOL GetSaveFileNameA(OPENFILENAMEA* request) {
  return FileDialog(request, true);
}

DWORD CommDlgExtendedError() {
  return State().error;
}

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  if (bytes > (size_t{1} << 30)) return nullptr;
  // At least one byte, because an empty vector need not have an address and the address serves as
  // the handle.
  std::vector<unsigned char> block(std::max<size_t>(bytes, 1), 0);
  void* key = block.data();
  // Moving a vector keeps its buffer, so the key taken before the move is still the block's
  // address. Handle and pointer are thus the same value, and a block must never be resized.
  State().blocks.emplace(key, std::move(block));
  return key;
}

void* GlobalLock(HGLOBAL memory) {
  return State().blocks.count(memory) != 0 ? memory : nullptr;
}

BOOL GlobalUnlock(HGLOBAL) {
  return FALSE;  // no lock count is kept: always unlocked afterwards
}

// Null means success, also for a null handle; an unknown handle is given back to show failure.
HGLOBAL GlobalFree(HGLOBAL memory) {
  return State().blocks.erase(memory) != 0 || memory == nullptr ? nullptr : memory;
}

size_t GlobalSize(HGLOBAL memory) {
  auto it = State().blocks.find(memory);
  return it != State().blocks.end() ? it->second.size() : 0;
}

BOOL GetDefaultPrinterA(char* name, DWORD* size) {
  DialogState& s = State();
  if (!s.has_printer || size == nullptr) return FALSE;
  // Asking with a null name reports the size needed, NUL included: 4 for a printer called "PDF".
  if (name == nullptr || *size < s.printer.size() + 1) {
    *size = static_cast<DWORD>(s.printer.size() + 1);
    return FALSE;
  }
  std::memcpy(name, s.printer.c_str(), s.printer.size() + 1);
  return TRUE;
}

BOOL PrintDlgA(PRINTDLGA* r) {
  if (r == nullptr || r->lStructSize != sizeof(PRINTDLGA)) {
    State().error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  Chosen chosen;
  if (!AskPrinter(r->Flags & PD_PRINTSETUP ? "print setup" : "print", r->hwndOwner,
                  (r->Flags & PD_RETURNDEFAULT) != 0, &chosen)) {
    return FALSE;
  }
  // Must come before the device context is made, which is created from the settings in this block.
  if (!FillPrinterBlocks(chosen, &r->hDevMode, &r->hDevNames)) return FALSE;
  r->hDC = nullptr;
  if (r->Flags & PD_RETURNDC) {
    r->hDC = CreateDCA("WINSPOOL", chosen.printer.c_str(),
                       chosen.pdf_path.empty() ? nullptr : chosen.pdf_path.c_str(),
                       static_cast<const DEVMODEA*>(GlobalLock(r->hDevMode)));
    if (r->hDC == nullptr) return FALSE;
  }
  return TRUE;
}

BOOL PageSetupDlgA(PAGESETUPDLGA* r) {
  if (r == nullptr || r->lStructSize != sizeof(PAGESETUPDLGA)) {
    State().error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  Chosen chosen;
  if (!AskPrinter("page setup", r->hwndOwner, (r->Flags & PSD_RETURNDEFAULT) != 0, &chosen))
    return FALSE;
  if (!FillPrinterBlocks(chosen, &r->hDevMode, &r->hDevNames)) return FALSE;
  // Needs no null check: FillPrinterBlocks succeeded, so the block exists and is at least a
  // DEVMODEA long.
  const auto* mode = static_cast<const DEVMODEA*>(GlobalLock(r->hDevMode));
  // Paper in tenths of a millimetre.
  int w = 2100, h = 2970;
  if (mode->dmFields & DM_PAPERSIZE) {
    switch (mode->dmPaperSize) {
      case DMPAPER_LETTER:
        w = 2159, h = 2794;
        break;
      case DMPAPER_LEGAL:
        w = 2159, h = 3556;
        break;
      case DMPAPER_A3:
        w = 2970, h = 4200;
        break;
      case DMPAPER_A5:
        w = 1480, h = 2100;
        break;
      default:
        break;
    }
  }
  // An explicit width or length, in the same tenths of a millimetre, overrides the named paper.
  if ((mode->dmFields & DM_PAPERWIDTH) && mode->dmPaperWidth > 0) w = mode->dmPaperWidth;
  if ((mode->dmFields & DM_PAPERLENGTH) && mode->dmPaperLength > 0) h = mode->dmPaperLength;
  // Comes last because the sizes above are all for upright paper; landscape A4 becomes 2970 by
  // 2100.
  if ((mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_LANDSCAPE)
    std::swap(w, h);
  if (r->Flags & PSD_INTHOUSANDTHSOFINCHES) {
    // 254 tenths of a millimetre are one inch, so Letter gives 2159 * 1000 / 254 = 8500 and 11000.
    // A4's width is rounded down to 8267.
    r->ptPaperSize = {static_cast<LONG>(w * 1000 / 254), static_cast<LONG>(h * 1000 / 254)};
  } else {
    // No unit was asked for in inches, so the flag tells the caller which one the size is in: A4
    // is 21000 by 29700.
    r->Flags |= PSD_INHUNDREDTHSOFMILLIMETERS;
    r->ptPaperSize = {w * 10, h * 10};
  }
  return TRUE;
}
