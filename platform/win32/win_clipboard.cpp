// The clipboard of the USER subset: one bitmap, owned by the clipboard once
// set, kept in memory (the backend may also offer it to other programs).
#include "platform/win32/user_ui.h"
#include "platform/win32/win_user_internal.h"

using namespace user;

namespace {

// Keeps one bitmap handle in a process-wide record, guarded by an open flag: setting, emptying and
// reading work only between OpenClipboard and CloseClipboard, while the format queries also work
// when it is closed. The record owns the bitmap it is given and deletes it when another replaces
// it or the clipboard is emptied. Both changes are passed on to the backend if it has a clipboard
// callback.
bool IsBitmap(const void* data) {
  return data != nullptr &&
         WinHandleKindOf(reinterpret_cast<uintptr_t>(data)) == WinHandleKind::kBitmap;
}

struct Clipboard {
  bool open = false;
  HWND opener = nullptr;
  HWND owner = nullptr;
  HBITMAP bitmap = nullptr;
};

Clipboard& Board() {
  static Clipboard c;
  return c;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  Clipboard& c = Board();
  if (c.open || (owner != nullptr && Find(owner) == nullptr)) return FALSE;
  c.open = true;
  c.opener = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  Clipboard& c = Board();
  if (!c.open) return FALSE;
  c.open = false;
  c.opener = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  Clipboard& c = Board();
  if (!c.open) return FALSE;
  if (c.bitmap != nullptr) DeleteObject(reinterpret_cast<HGDIOBJ>(c.bitmap));
  c.bitmap = nullptr;
  c.owner = c.opener;
  if (Backend().clipboard != nullptr) Backend().clipboard(nullptr);
  return TRUE;
}

void* SetClipboardData(UINT format, void* data) {
  Clipboard& c = Board();
  if (!c.open || format != CF_BITMAP || !IsBitmap(data)) return nullptr;
  // Setting the handle already held must not delete it, as the same handle is stored and returned
  // below.
  if (c.bitmap != nullptr && c.bitmap != data) DeleteObject(reinterpret_cast<HGDIOBJ>(c.bitmap));
  c.bitmap = static_cast<HBITMAP>(data);
  if (Backend().clipboard != nullptr) Backend().clipboard(c.bitmap);
  return data;
}

void* GetClipboardData(UINT format) {
  Clipboard& c = Board();
  if (!c.open || format != CF_BITMAP) return nullptr;
  if (!IsBitmap(c.bitmap)) c.bitmap = nullptr;  // deleted behind the clipboard's back
  return c.bitmap;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Clipboard& c = Board();
  // The handle's kind is checked again, so a bitmap deleted elsewhere counts as absent even before
  // GetClipboardData drops it.
  return format == CF_BITMAP && IsBitmap(c.bitmap) ? TRUE : FALSE;
}

int CountClipboardFormats() {
  return IsClipboardFormatAvailable(CF_BITMAP) ? 1 : 0;
}
