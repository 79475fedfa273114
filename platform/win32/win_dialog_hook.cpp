// The hook procedure of the open and save dialogs: a hidden file dialog
// window holds a child dialog whose dialog procedure is the caller's hook.
// The file dialog window answers the hook's CDM_ questions from what the
// dialog shows; the dialog reports folder changes, filter changes and the
// chosen file as CDN_ notifications.
#include "platform/win32/win_dialog_hook.h"

#include <cstring>

#include "platform/win32/win_user_internal.h"

namespace user {

namespace {

constexpr char kFrameClass[] = "pw file dialog";
constexpr char kChildClass[] = "pw file dialog hook";

FileDialogHook* HookOf(HWND frame) {
  return reinterpret_cast<FileDialogHook*>(GetWindowLongPtrA(frame, GWLP_USERDATA));
}

LRESULT FrameProc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  FileDialogHook* hook = HookOf(h);
  if (hook != nullptr && message >= CDM_GETSPEC && message <= CDM_GETFOLDERPATH) {
    return hook->Answer(message, wparam, lparam);
  }
  return DefWindowProcA(h, message, wparam, lparam);
}

// The child dialog: the hook procedure sees every message first.
LRESULT ChildProc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  FileDialogHook* hook = HookOf(GetParent(h));
  if (hook != nullptr && hook->request()->lpfnHook != nullptr) {
    uintptr_t handled = hook->request()->lpfnHook(h, message, wparam, lparam);
    if (handled != 0) return static_cast<LRESULT>(handled);
  }
  return DefWindowProcA(h, message, wparam, lparam);
}

void RegisterClasses() {
  static bool done = [] {
    const struct {
      const char* name;
      WNDPROC proc;
    } entries[] = {{kFrameClass, FrameProc}, {kChildClass, ChildProc}};
    for (const auto& e : entries) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = e.proc;
      wc.lpszClassName = e.name;
      RegisterClassA(&wc);
    }
    return true;
  }();
  (void)done;
}

// Copies the text with its NUL when it fits; answers its size with the NUL.
LRESULT CopyOut(const std::string& text, WPARAM size, LPARAM buffer) {
  const size_t need = text.size() + 1;
  if (buffer != 0 && size >= need) std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), need);
  return static_cast<LRESULT>(need);
}

}  // namespace

bool IsFileDialogFrame(HWND window) {
  const Window* w = Find(window);
  return w != nullptr && w->cls != nullptr && w->cls->name == kFrameClass;
}

FileDialogHook::FileDialogHook(OPENFILENAMEA* request, const std::string& folder)
    : request_(request), folder_(folder), explorer_((request->Flags & OFN_EXPLORER) != 0) {
  RegisterClasses();
  frame_ = CreateWindowExA(0, kFrameClass, request->lpstrTitle ? request->lpstrTitle : "", 0, 0, 0,
                           400, 300, nullptr, nullptr, nullptr, nullptr);
  if (frame_ == nullptr) return;
  SetWindowLongPtrA(frame_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  child_ = CreateWindowExA(0, kChildClass, "", WS_CHILD, 0, 0, 400, 40, frame_, nullptr, nullptr,
                           nullptr);
  if (child_ == nullptr) return;
  SendMessageA(child_, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(request_));
  Notify(CDN_INITDONE);
  Notify(CDN_FOLDERCHANGE);
}

FileDialogHook::~FileDialogHook() {
  if (frame_ != nullptr) DestroyWindow(frame_);  // and the child with it
}

void FileDialogHook::FolderChanged(const std::string& folder) {
  folder_ = folder;
  Notify(CDN_FOLDERCHANGE);
}

void FileDialogHook::TypeChanged() {
  Notify(CDN_TYPECHANGE);
}

bool FileDialogHook::FileOk(const std::string& path) {
  path_ = path;
  return !Notify(CDN_FILEOK);
}

LRESULT FileDialogHook::Answer(UINT message, WPARAM size, LPARAM buffer) const {
  switch (message) {
    case CDM_GETFOLDERPATH:
      return CopyOut(folder_, size, buffer);
    case CDM_GETFILEPATH:
      return CopyOut(path_, size, buffer);
    case CDM_GETSPEC: {
      const size_t slash = path_.rfind('/');
      return CopyOut(slash == std::string::npos ? path_ : path_.substr(slash + 1), size, buffer);
    }
    default:
      return -1;
  }
}

bool FileDialogHook::Notify(UINT code) {
  if (!explorer_ || child_ == nullptr || !IsWindow(child_)) return false;
  SetWindowLongPtrA(child_, DWLP_MSGRESULT, 0);
  OFNOTIFYA note{{frame_, 0, code}, request_, nullptr};
  const LRESULT handled = SendMessageA(child_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
  return handled != 0 && IsWindow(child_) && GetWindowLongPtrA(child_, DWLP_MSGRESULT) != 0;
}

}  // namespace user
