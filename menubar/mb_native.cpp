// Native menus from a parsed MenuBar, command ids, the Help pull-down and the
// window-system operations that set and remove a window's menu bar.
#include "menubar/mb_native.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "menubar/mb_builtin.h"

namespace {

// Menu-bar ids in use, one bit per id of 1..30999.
struct IdPool {
  // Bit b of word w stands for id w * 64 + b + 1. The size works out at 485 words, and id 30999 is
  // bit 22 of the last one.
  std::vector<uint64_t> used = std::vector<uint64_t>((MB_LAST_MENU_ID + 64) / 64, 0);
  int inUse = 0;
  // It also starts at 0, so no pop-up id is given out before the first reset.
  int nextPopup = 0;  // 0 after a reset's range ran out
};

// One pool serves all windows of the process, so a menu-bar id is unique across their bars.
// Nothing here locks it.
IdPool& Pool() {
  static IdPool pool;
  return pool;
}

// Takes the slot's content, the record pointer itself, and not the slot's address as
// AP_FreeMenuHandle does.
MenuNativeRecord* RecordOf(void* slot) {
  return static_cast<MenuNativeRecord*>(slot);
}

// A new record in the slot; an older one is freed first (its menu
// destroyed).
MenuNativeRecord* NewRecord(void** slot) {
  // Freeing first also gives the old id back to the pool and leaves the slot null, so a failed
  // allocation below leaves no stale record behind.
  AP_FreeMenuHandle(1, slot, nullptr);
  auto* record = static_cast<MenuNativeRecord*>(std::calloc(1, sizeof(MenuNativeRecord)));
  if (record == nullptr) return nullptr;
  // The zeroed rest matters too: with ownsId 0, freeing a menu's record never touches the id pool.
  record->button = -1;
  record->enabled = -1;
  *slot = record;
  return record;
}

// Frees the records and ids of a whole subtree but leaves the native menus alone. The caller
// destroys the top menu, and Windows destroys its sub-menus with it.
void ReleaseRecords(MenuEntry* entries, int count) {
  for (int i = 0; i < count; ++i) {
    MenuNode* node = entries[i].node;
    if (node == nullptr) continue;
    ReleaseRecords(node->entries, node->entryCount);
    AP_FreeMenuHandle(0, &node->native, nullptr);
  }
}

// Menu resource 111: its first pop-up holds Help Topics, a separator and
// About.
HMENU MakeHelpResource() {
  HMENU resource = CreateMenu();
  HMENU help = CreatePopupMenu();
  if (resource == nullptr || help == nullptr) {
    DestroyMenu(help);
    DestroyMenu(resource);
    return nullptr;
  }
  AppendMenuA(help, MF_STRING, MB_HELP_TOPICS_ID, "&Help Topics");
  AppendMenuA(help, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(help, MF_STRING, MB_ABOUT_ID, "&About Pictora...");
  // From here the pop-up belongs to the resource, and destroying the resource destroys both unless
  // the pop-up is removed first.
  AppendMenuA(resource, MF_POPUP, reinterpret_cast<uintptr_t>(help), "&Help");
  return resource;
}

// A plain, case-sensitive substring test: "&File" contains "File", but "F&ile" does not.
bool LabelHas(const char* label, const char* word) {
  return label != nullptr && std::strstr(label, word) != nullptr;
}

}  // namespace

// ---- ids ---------------------------------------------------------------------

int AP_NextMenuItemId(void) {
  // Scans from the lowest word and skips full ones. With ids 1, 2 and 4 taken, bit 2 is the first
  // clear one and the answer is 3.
  IdPool& pool = Pool();
  for (size_t w = 0; w < pool.used.size(); ++w) {
    if (pool.used[w] == ~uint64_t{0}) continue;
    for (int b = 0; b < 64; ++b) {
      int id = static_cast<int>(w * 64 + b) + MB_FIRST_MENU_ID;
      // The last word has more bits than there are ids: its bit 23 would be id 31000, which
      // belongs to the script pop-ups.
      if (id > MB_LAST_MENU_ID) return 0;
      if (!(pool.used[w] & (uint64_t{1} << b))) {
        pool.used[w] |= uint64_t{1} << b;
        ++pool.inUse;
        return id;
      }
    }
  }
  return 0;
}

void AP_ReleaseMenuItemId(int id) {
  // Callers may pass the 0 of a separator or a pop-up id; both lie outside the pool and are
  // ignored.
  if (id < MB_FIRST_MENU_ID || id > MB_LAST_MENU_ID) return;
  IdPool& pool = Pool();
  int bit = id - MB_FIRST_MENU_ID;
  uint64_t mask = uint64_t{1} << (bit % 64);
  // The bit is tested before it is cleared so that releasing an id twice does not lower the count
  // twice. Id 65, for instance, is bit 0 of word 1.
  if (pool.used[static_cast<size_t>(bit / 64)] & mask) {
    pool.used[static_cast<size_t>(bit / 64)] &= ~mask;
    --pool.inUse;
  }
}

int AP_MenuItemIdsInUse(void) {
  return Pool().inUse;
}

void AP_ResetPopupItemIds(void) {
  Pool().nextPopup = MB_FIRST_POPUP_ID;
}

int AP_NextPopupItemId(int reset) {
  IdPool& pool = Pool();
  if (reset) pool.nextPopup = MB_FIRST_POPUP_ID;
  // After 31999 the counter stands at 32000, the Help Topics id. Falling back to 0 keeps every
  // later call failing until a reset, so that id is never handed out.
  if (pool.nextPopup == 0 || pool.nextPopup > MB_LAST_POPUP_ID) {
    pool.nextPopup = 0;
    return 0;
  }
  return pool.nextPopup++;
}

// ---- building ---------------------------------------------------------------------

int AP_BuildNativeEntries(MenuEntry* entries, int count, HMENU into, int idKind, HWND owner,
                          int* leftOut) {
  // On a 0 result the entries already appended stay in the menu with their records; undoing them
  // is the caller's work, as AP_BuildNativeMenu and AP_BuildNativeMenuBar do.
  for (int i = 0; i < count; ++i) {
    MenuNode* node = entries[i].node;
    if (node == nullptr) continue;
    if (entries[i].kind == MB_ENTRY_MENU) {
      if (AP_BuildNativeMenu(node, into, idKind, owner) == nullptr) return 0;
      continue;
    }
    int id = 0;
    // A separator is known by its name alone. It gets a record like an item, but with id 0, so a
    // search by id never finds it.
    bool separator = node->name != nullptr && std::strcmp(node->name, "SEPARATOR") == 0;
    if (separator) {
      AppendMenuA(into, MF_SEPARATOR, 0, nullptr);
    } else {
      id = idKind == MB_IDS_POPUP ? AP_NextPopupItemId(0) : AP_NextMenuItemId();
      if (id == 0) {
        // Running out is fatal for a menu bar, while a pop-up goes on without the item.
        if (idKind != MB_IDS_POPUP) {
          UT_Diagnostic("[AP_BuildNativeMenu] ***No menu id left for \"%s\"***\n",
                        node->name ? node->name : "");
          return 0;
        }
        if (leftOut != nullptr) ++*leftOut;
        // The item may still hold the record of an earlier build. Dropping it keeps a search by id
        // from finding an item that is not in this menu.
        AP_FreeMenuHandle(0, &node->native, nullptr);
        continue;
      }
      AppendMenuA(into, MF_STRING, static_cast<uintptr_t>(id), node->label ? node->label : "");
    }
    MenuNativeRecord* record = NewRecord(&node->native);
    if (record == nullptr) {
      // No record owns the id yet, so it has to be given back here or it would stay taken.
      AP_ReleaseMenuItemId(id);
      return 0;
    }
    record->menu = into;
    record->popup = 0;
    record->id = id;
    record->owner = owner;
    // Pop-up ids come from a counter that is reset, not from the pool, so they are not given back.
    record->ownsId = idKind != MB_IDS_POPUP ? 1 : 0;
  }
  return 1;
}

HMENU AP_BuildNativeMenu(MenuNode* menu, HMENU parent, int idKind, HWND owner) {
  if (menu == nullptr) return nullptr;
  HMENU popup = CreatePopupMenu();
  if (popup == nullptr) return nullptr;
  // The label's "&" marks the mnemonic; the MNEMONIC attribute is not used.
  if (!AppendMenuA(parent, MF_POPUP, reinterpret_cast<uintptr_t>(popup),
                   menu->label ? menu->label : "")) {
    // The append failed, so no parent owns the pop-up and nothing else would destroy it.
    DestroyMenu(popup);
    return nullptr;
  }
  MenuNativeRecord* record = NewRecord(&menu->native);
  if (record == nullptr) {
    DestroyMenu(popup);
    return nullptr;
  }
  record->menu = popup;
  record->popup = 1;
  record->owner = owner;
  record->parent = parent;
  // The pop-up was appended last, so its index is the new count less one: the third menu of a bar
  // gets position 2.
  record->position = GetMenuItemCount(parent) - 1;
  if (!AP_BuildNativeEntries(menu->entries, menu->entryCount, popup, idKind, owner, nullptr)) {
    // The entries' records go first, returning their ids; freeing the menu's own record then
    // destroys the pop-up together with its sub-menus.
    ReleaseRecords(menu->entries, menu->entryCount);
    AP_FreeMenuHandle(1, &menu->native, nullptr);
    return nullptr;
  }
  return popup;
}

HMENU AP_BuildNativeMenuBar(MenuBar* bar, HWND owner) {
  if (bar == nullptr) return nullptr;
  HMENU native = CreateMenu();
  if (native == nullptr) return nullptr;
  for (int i = 0; i < bar->menuCount; ++i) {
    if (AP_BuildNativeMenu(bar->menus[i].node, native, MB_IDS_MENUBAR, owner) == nullptr) {
      // Out of ids or memory: no half-built bar.
      ReleaseRecords(bar->menus, bar->menuCount);
      DestroyMenu(native);
      return nullptr;
    }
  }
  // Set only once every menu is built, so a failed build leaves the bar's handle as it was.
  bar->nativeMenu = native;
  return native;
}

HMENU AP_LoadHelpResource(void) {
  return MakeHelpResource();
}

// Moves the Help pop-up into the given menu and returns the resource that held it, not the pop-up.
// The caller has to destroy that resource, as AP_BuildFrameMenu does.
HMENU AP_AppendHelpMenu(HMENU menu) {
  HMENU resource = AP_LoadHelpResource();
  if (resource == nullptr) return nullptr;
  HMENU help = GetSubMenu(resource, 0);
  // RemoveMenu detaches the pop-up without destroying it, so it outlives the resource.
  if (help != nullptr && RemoveMenu(resource, 0, MF_BYPOSITION)) {
    if (!AppendMenuA(menu, MF_POPUP, reinterpret_cast<uintptr_t>(help), "&Help"))
      DestroyMenu(help);
    else if (AP_GetHostType() == 1)
      DeleteMenu(help, 32002, MF_BYCOMMAND);
  }
  return resource;
}

// 0 means no command: a null item, one without a native record, a separator or a menu.
int AP_GetMenuItemId(const MenuNode* item) {
  if (item == nullptr || item->native == nullptr) return 0;
  return RecordOf(item->native)->id;
}

MenuNode* AP_FindEntryItemById(MenuEntry* entries, int count, int id) {
  // Items without a native record answer 0 as well, so a search for 0 would return the first of
  // them.
  if (id == 0) return nullptr;
  for (int i = 0; i < count; ++i) {
    MenuNode* node = entries[i].node;
    if (node == nullptr) continue;
    if (node->isMenu) {
      if (MenuNode* found = AP_FindEntryItemById(node->entries, node->entryCount, id))
        return found;
    } else if (AP_GetMenuItemId(node) == id) {
      return node;
    }
  }
  return nullptr;
}

MenuNode* AP_FindMenuItemById(MenuNode* menu, int id) {
  if (menu == nullptr) return nullptr;
  return AP_FindEntryItemById(menu->entries, menu->entryCount, id);
}

void AP_SetMenuItemButton(MenuNode* item, int index) {
  // The index lives in the native record, so it can be set only after the menu is built, and a
  // rebuild puts it back to -1.
  if (item != nullptr && item->native != nullptr) RecordOf(item->native)->button = index;
}

void AP_FreeMenuHandle(int destroy, void** slot, void*) {
  if (slot == nullptr || *slot == nullptr) return;
  MenuNativeRecord* record = RecordOf(*slot);
  // Destroying a parent menu takes its pop-ups along, so this handle may already be gone; IsMenu
  // keeps it from being destroyed again. For an item the handle is the pop-up holding it, which is
  // left alone.
  if (destroy && record->popup && record->menu != nullptr && IsMenu(record->menu))
    DestroyMenu(record->menu);
  if (record->ownsId) AP_ReleaseMenuItemId(record->id);
  std::free(record);
  *slot = nullptr;
}

HMENU AP_BuildFrameMenu(HWND owner, MenuBar** out, int kind) {
  // Cleared first so that every failure leaves the caller a null bar.
  if (out != nullptr) *out = nullptr;
  MenuBar* bar = PLG_LoadMenuBar(kind, nullptr);
  if (bar == nullptr) return nullptr;
  HMENU menu = CreateMenu();
  if (menu == nullptr) {
    AP_FreeMenuBar(bar, AP_FreeMenuHandle, nullptr);
    return nullptr;
  }
  for (int i = 0; i < bar->menuCount; ++i) {
    MenuNode* node = bar->menus[i].node;
    // A skipped menu gets no native record, so its items answer id 0 and are not found by id.
    if (LabelHas(node->label, "File") || LabelHas(node->label, "Window")) continue;
    AP_BuildNativeMenu(node, menu, MB_IDS_MENUBAR, owner);
  }
  bar->nativeMenu = menu;
  if (out != nullptr) *out = bar;
  else AP_FreeMenuBar(bar, AP_FreeMenuHandle, nullptr);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  HMENU resource = AP_AppendHelpMenu(menu);
  // Only the emptied container goes; the Help pop-up was moved out of it.
  DestroyMenu(resource);
  return menu;
}

// ---- hook operations ---------------------------------------------------------------

void AP_NativeCheckMenuItem(MenuEntry* entry, int checked) {
  if (entry == nullptr || entry->node == nullptr || entry->node->native == nullptr) return;
  MenuNativeRecord* record = RecordOf(entry->node->native);
  if (record->menu == nullptr) return;
  // A menu's record has no command id, and the check below finds its target by command id.
  if (record->id == 0 && record->popup) return;
  CheckMenuItem(record->menu, static_cast<UINT>(record->id),
                MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

// ---- "setmenu" requests ---------------------------------------------------------------

namespace {

int PaletteRequest(int word7) {
  // The block starts zeroed, and word 7 alone differs between the two requests: 1 for graphics, 16
  // for text.
  uint32_t block[2032 / 4] = {};
  block[0] = 1;
  block[5] = 17;
  block[7] = static_cast<uint32_t>(word7);
  WSYS_HostRequestRecord request{nullptr, 7, 0, block};
  return WSYS_HostRequest(&request);
}

}  // namespace

int AP_RequestGraphicsPalette(void) {
  return PaletteRequest(1);
}

int AP_RequestTextPalette(void) {
  return PaletteRequest(16);
}

void AP_ShowRedlineToolbox(void) {
  WSYS_ShowRedlineToolbox();
}
