// The hook procedure of a file dialog, inside the USER subset: the file
// dialog's window, which answers the hook's CDM_ questions, and the hook's
// child dialog, which receives WM_INITDIALOG and the CDN_ notifications. The
// dialog (headless or native) tells it what happens.
#pragma once

#include <string>

#include "platform/win32/user_ui.h"

namespace user {

// True for the window of a file dialog, which answers the CDM_ questions
// by writing into the caller's buffer.
bool IsFileDialogFrame(HWND window);

class FileDialogHook {
 public:
  // Makes the windows and gives the hook WM_INITDIALOG, then (Explorer
  // style) CDN_INITDONE and CDN_FOLDERCHANGE for `folder`.
  FileDialogHook(OPENFILENAMEA* request, const std::string& folder);
  // Destroys the windows: the hook gets WM_DESTROY.
  ~FileDialogHook();
  FileDialogHook(const FileDialogHook&) = delete;
  FileDialogHook& operator=(const FileDialogHook&) = delete;

  // Another folder is shown.
  void FolderChanged(const std::string& folder);
  // Another filter was chosen; the request's nFilterIndex holds it.
  void TypeChanged();
  // The request holds the chosen file `path`: false when the hook refuses it.
  bool FileOk(const std::string& path);

  // Answers a CDM_ question about the dialog; -1 for another message.
  LRESULT Answer(UINT message, WPARAM size, LPARAM buffer) const;
  OPENFILENAMEA* request() const { return request_; }

 private:
  // Sends WM_NOTIFY with the code; true when the hook answered non-zero and
  // set a non-zero DWLP_MSGRESULT.
  bool Notify(UINT code);

  OPENFILENAMEA* request_;
  std::string folder_, path_;
  HWND frame_ = nullptr, child_ = nullptr;
  bool explorer_ = false;
};

}  // namespace user
