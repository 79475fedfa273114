// Menus of the USER subset: menu trees in the handle table with command ids,
// strings, separators, sub-menus, check and enable states; window menu bars
// and pop-up menus tracked by the backend or answered from the script.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win_answers.h"
#include "platform/win32/win_user_internal.h"

using namespace user;

namespace {

struct Menu;

// One entry of a menu. A pop-up entry has submenu set and keeps id 0; a plain separator has
// neither id nor text.
struct MenuItem {
  UINT flags = 0;  // MF_ state and kind bits
  uintptr_t id = 0;
  std::string text;
  Menu* submenu = nullptr;
};

// A node of the menu tree, reached from outside through its handle. The owner pointer of a
// sub-menu and the submenu pointer of the item that holds it describe the same link, so they must
// change together.
struct Menu {
  uintptr_t handle = 0;
  bool popup = false;
  Menu* owner = nullptr;  // the menu that holds this one as a sub-menu
  std::vector<MenuItem> items;
};

constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE;

Menu* FindMenu(HMENU h) {
  return static_cast<Menu*>(WinHandleGet(reinterpret_cast<uintptr_t>(h), WinHandleKind::kMenu));
}

HMENU Handle(const Menu* m) {
  return m != nullptr ? reinterpret_cast<HMENU>(m->handle) : nullptr;
}

HMENU NewMenu(bool popup) {
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  // Until release() the unique_ptr holds the menu, so a full handle table frees it here;
  // afterwards Free is what deletes it.
  m->handle = WinHandleAdd(WinHandleKind::kMenu, m.get());
  if (m->handle == 0) return nullptr;
  return Handle(m.release());
}

// Deletes the whole subtree, children first. Free does not touch the owner's items, so the caller
// must have taken the menu out of them or be about to overwrite that item. Windows that use the
// menu lose it here, so none keeps a dead handle.
void Free(Menu* m) {
  for (MenuItem& item : m->items) {
    if (item.submenu != nullptr) Free(item.submenu);
  }
  for (Window* w : AllWindows()) {
    if (w->menu == Handle(m)) w->menu = nullptr;
  }
  WinHandleRemove(m->handle);
  delete m;
}

// The item addressed by position or, by command, the first item with the
// id in the menu or its sub-menus (with the menu that holds it).
MenuItem* Locate(Menu* m, UINT item, UINT flags, Menu** holder = nullptr) {
  // Null is accepted so that callers can pass the result of FindMenu unchecked. The answer points
  // into an items vector and holds only until that vector changes.
  if (m == nullptr) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (holder != nullptr) *holder = m;
    return &m->items[item];
  }
  // This level is searched before its sub-menus: with id 100 both inside the first item's sub-menu
  // and on the third item itself, the third item is found. Separators and items with a sub-menu
  // never match a command.
  for (MenuItem& it : m->items) {
    if (it.submenu == nullptr && !(it.flags & MF_SEPARATOR) && it.id == item) {
      if (holder != nullptr) *holder = m;
      return &it;
    }
  }
  for (MenuItem& it : m->items) {
    if (it.submenu == nullptr) continue;
    if (MenuItem* found = Locate(it.submenu, item, flags, holder)) return found;
  }
  return nullptr;
}

bool IsAncestorOrSelf(const Menu* candidate, const Menu* m) {
  for (; m != nullptr; m = m->owner) {
    if (m == candidate) return true;
  }
  return false;
}

// Fills an item from AppendMenu's arguments; false for a sub-menu that
// cannot be taken (stale, owned elsewhere, or a loop).
bool MakeItem(Menu* m, UINT flags, uintptr_t item, const char* text, MenuItem* out,
              const Menu* replacing = nullptr) {
  MenuItem made;
  made.flags = flags & (kStateBits | MF_SEPARATOR | MF_POPUP | MF_MENUBREAK | MF_MENUBARBREAK);
  if (flags & MF_POPUP) {
    Menu* sub = FindMenu(reinterpret_cast<HMENU>(item));
    // A sub-menu may have only one owner, or Free would delete it twice. The one being replaced is
    // exempt, so that ModifyMenuA can keep an item's sub-menu while changing its text. A menu hung
    // under itself or a descendant would make the recursion in Locate and Free endless.
    if (sub == nullptr || (sub->owner != nullptr && sub != replacing) || IsAncestorOrSelf(sub, m)) {
      return false;
    }
    made.submenu = sub;
  } else if (!(flags & MF_SEPARATOR)) {
    // Ids keep their low 16 bits: 0x12345 is stored as 0x2345.
    made.id = item & 0xFFFF;
  }
  if (!(flags & MF_SEPARATOR) && text != nullptr) made.text = text;
  *out = std::move(made);
  return true;
}

void Adopt(Menu* m, MenuItem& item) {
  if (item.submenu != nullptr) item.submenu->owner = m;
}

// Climbs to the root of the tree first, because a change deep in a sub-menu concerns the window
// whose bar is that root. A tree that no window uses causes no backend call.
void MenuBarChanged(Menu* m) {
  for (; m != nullptr && m->owner != nullptr;) m = m->owner;
  for (Window* w : AllWindows()) {
    if (w->menu == Handle(m) && Backend().menu_bar != nullptr) Backend().menu_bar(Handle(w));
  }
}

bool Choosable(Menu* m, UINT id) {
  MenuItem* item = Locate(m, id, MF_BYCOMMAND);
  return item != nullptr && !(item->flags & (MF_GRAYED | MF_DISABLED));
}

}  // namespace

HMENU CreateMenu() {
  return NewMenu(false);
}

HMENU CreatePopupMenu() {
  return NewMenu(true);
}

BOOL DestroyMenu(HMENU h) {
  Menu* m = FindMenu(h);
  if (m == nullptr) return FALSE;
  if (m->owner != nullptr) {  // taken out of the menu that holds it
    auto& items = m->owner->items;
    // The item must go before Free runs, or the owner would keep a pointer to a deleted menu.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [m](const MenuItem& i) { return i.submenu == m; }),
                items.end());
  }
  Free(m);
  return TRUE;
}

BOOL IsMenu(HMENU h) {
  return FindMenu(h) != nullptr ? TRUE : FALSE;
}

BOOL AppendMenuA(HMENU h, UINT flags, uintptr_t item, const char* text) {
  Menu* m = FindMenu(h);
  MenuItem made;
  if (m == nullptr || !MakeItem(m, flags, item, text, &made)) return FALSE;
  m->items.push_back(std::move(made));
  Adopt(m, m->items.back());
  MenuBarChanged(m);
  return TRUE;
}

BOOL InsertMenuA(HMENU h, UINT position, UINT flags, uintptr_t item, const char* text) {
  Menu* m = FindMenu(h);
  MenuItem made;
  if (m == nullptr || !MakeItem(m, flags, item, text, &made)) return FALSE;
  size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    // A position past the end appends: 10 in a menu of 3 items becomes 3.
    at = std::min<size_t>(position, m->items.size());
  } else {
    Menu* holder = nullptr;
    MenuItem* before = Locate(m, position, MF_BYCOMMAND, &holder);
    if (before != nullptr) {
      // The new item goes into the sub-menu where the command was found. MakeItem's loop check
      // against the outer menu still covers this: a sub-menu it accepts has no owner, and the only
      // ownerless ancestor of holder is the root that both share.
      m = holder;
      at = static_cast<size_t>(before - m->items.data());
    }
  }
  auto it = m->items.insert(m->items.begin() + static_cast<ptrdiff_t>(at), std::move(made));
  Adopt(m, *it);
  MenuBarChanged(m);
  return TRUE;
}

BOOL ModifyMenuA(HMENU h, UINT position, UINT flags, uintptr_t item, const char* text) {
  Menu* holder = nullptr;
  MenuItem* target = Locate(FindMenu(h), position, flags, &holder);
  if (target == nullptr) return FALSE;
  MenuItem made;
  if (!MakeItem(holder, flags & ~MF_BYPOSITION, item, text, &made, target->submenu)) return FALSE;
  // A sub-menu that gives way is deleted with its tree before the item is overwritten; the same
  // one passed in again survives.
  if (target->submenu != nullptr && target->submenu != made.submenu) Free(target->submenu);
  *target = std::move(made);
  Adopt(holder, *target);
  MenuBarChanged(holder);
  return TRUE;
}

namespace {

BOOL Remove(HMENU h, UINT position, UINT flags, bool destroy) {
  Menu* holder = nullptr;
  MenuItem* target = Locate(FindMenu(h), position, flags, &holder);
  if (target == nullptr) return FALSE;
  // Read before the erase, after which target no longer points at this item.
  Menu* sub = target->submenu;
  holder->items.erase(holder->items.begin() + (target - holder->items.data()));
  if (sub != nullptr) {
    // Without an owner the sub-menu can be put into another menu again, which is what RemoveMenu
    // leaves the caller with.
    sub->owner = nullptr;
    if (destroy) Free(sub);
  }
  MenuBarChanged(holder);
  return TRUE;
}

}  // namespace

BOOL DeleteMenu(HMENU h, UINT position, UINT flags) {
  return Remove(h, position, flags, true);
}

BOOL RemoveMenu(HMENU h, UINT position, UINT flags) {
  return Remove(h, position, flags, false);
}

DWORD CheckMenuItem(HMENU h, UINT item, UINT flags) {
  MenuItem* target = Locate(FindMenu(h), item, flags);
  if (target == nullptr) return static_cast<DWORD>(-1);
  DWORD previous = target->flags & MF_CHECKED;
  target->flags = (target->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

BOOL EnableMenuItem(HMENU h, UINT item, UINT flags) {
  Menu* holder = nullptr;
  MenuItem* target = Locate(FindMenu(h), item, flags, &holder);
  // -1 tells a missing item from 0, which means that the item was enabled before.
  if (target == nullptr) return -1;
  BOOL previous = static_cast<BOOL>(target->flags & (MF_GRAYED | MF_DISABLED));
  target->flags =
      (target->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  MenuBarChanged(holder);
  return previous;
}

UINT GetMenuState(HMENU h, UINT item, UINT flags) {
  MenuItem* target = Locate(FindMenu(h), item, flags);
  if (target == nullptr) return static_cast<UINT>(-1);
  UINT state = target->flags & (kStateBits | MF_SEPARATOR | MF_POPUP);
  // The item count of a sub-menu sits above the low byte: a plain pop-up entry with 3 items
  // answers 0x310, that is 3 << 8 plus MF_POPUP.
  if (target->submenu != nullptr) state |= static_cast<UINT>(target->submenu->items.size()) << 8;
  return state;
}

int GetMenuItemCount(HMENU h) {
  Menu* m = FindMenu(h);
  return m != nullptr ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU h, int position) {
  Menu* m = FindMenu(h);
  if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size()) {
    return static_cast<UINT>(-1);
  }
  const MenuItem& item = m->items[static_cast<size_t>(position)];
  // A pop-up entry has no command id, so it answers the same -1 as a bad position; a separator
  // answers 0.
  if (item.submenu != nullptr) return static_cast<UINT>(-1);
  return static_cast<UINT>(item.id);
}

HMENU GetSubMenu(HMENU h, int position) {
  Menu* m = FindMenu(h);
  if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size()) {
    return nullptr;
  }
  return Handle(m->items[static_cast<size_t>(position)].submenu);
}

int GetMenuStringA(HMENU h, UINT item, char* text, int size, UINT flags) {
  MenuItem* target = Locate(FindMenu(h), item, flags);
  if (target == nullptr) return 0;
  int n = static_cast<int>(target->text.size());
  if (text == nullptr || size <= 0) return n;
  // One byte is kept for the terminator: "Hello" with size 5 copies "Hell" and returns 4, while a
  // null buffer above gets the full length 5.
  n = std::min(n, size - 1);
  std::memcpy(text, target->text.data(), static_cast<size_t>(n));
  text[n] = '\0';
  return n;
}

BOOL SetMenu(HWND window, HMENU h) {
  Window* w = Find(window);
  if (w == nullptr || (w->style & WS_CHILD) || (h != nullptr && FindMenu(h) == nullptr)) {
    return FALSE;
  }
  // A null handle takes the menu off the window. The menu set before is only unlinked, not
  // destroyed, so it remains the caller's to free.
  w->menu = h;
  if (Backend().menu_bar != nullptr) Backend().menu_bar(window);
  return TRUE;
}

HMENU GetMenu(HWND window) {
  Window* w = Find(window);
  if (w == nullptr || FindMenu(w->menu) == nullptr) return nullptr;
  return w->menu;
}

BOOL DrawMenuBar(HWND window) {
  Window* w = Find(window);
  if (w == nullptr) return FALSE;
  if (Backend().menu_bar != nullptr) Backend().menu_bar(window);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU h, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  Menu* m = FindMenu(h);
  if (m == nullptr || Find(owner) == nullptr) return FALSE;
  if (!(flags & TPM_NONOTIFY))
    SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(h), 0);
  // The owner's WM_INITMENUPOPUP handler may have destroyed the menu, so the handle is looked up
  // again and m is not used past this point.
  if (FindMenu(h) == nullptr) return FALSE;
  UINT chosen = 0;
  // Without a backend that tracks the pop-up, the next scripted menu answer stands in for the
  // user; no answer left counts as 0, nothing chosen.
  if (Backend().track_popup == nullptr || !Backend().track_popup(h, x, y, owner, &chosen)) {
    NoteShown("popup", "", "", flags);
    chosen = Next(TheAnswers().menu).value_or(0);
  }
  // The choice is checked against the menu as it is now, so a scripted id that is absent, greyed
  // or disabled becomes no choice.
  if (chosen != 0 && (FindMenu(h) == nullptr || !Choosable(FindMenu(h), chosen))) chosen = 0;
  // With TPM_RETURNCMD the caller gets the id itself and no WM_COMMAND is posted; otherwise the id
  // travels in the message and the result only tells whether it was posted for a choice.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen != 0) PostMessageA(owner, WM_COMMAND, chosen, 0);
  return chosen != 0 ? TRUE : FALSE;
}

BOOL WinChooseMenuCommand(HWND window, UINT id) {
  Window* w = Find(window);
  // Id 0 is refused because it stands for no choice in this code; a window without a menu fails in
  // Choosable, where Locate meets null.
  if (w == nullptr || id == 0 || !Choosable(FindMenu(w->menu), id)) return FALSE;
  return PostMessageA(window, WM_COMMAND, id, 0);
}
