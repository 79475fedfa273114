/*
 * Builds, shows and takes down a window's native menus and keeps its tool bar in step with them.
 * Menu nodes carry native records with ids, positions and enabled states, while the host record
 * holds the handles and the tool-bar record between calls. The menu bar has to be built before the
 * tool-bar record, which copies ids and states out of the menu items' native records. From then
 * on, enabling an entry updates the menu, the record and the linked button together.
 */
#include "winui/wui_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ap_records.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "menubar/ap_menu_update.h"
#include "menubar/mb_menubar.h"
#include "menubar/mb_native.h"
#include "winui/wui_dialogs.h"
#include "winui/wui_host.h"
#include "winui/wui_messages.h"

namespace {

constexpr unsigned kPaletteReset = 1524;
constexpr int kPaletteControl = 805;

// Falls back to the current target window when the native window has no model, so the result may
// be a window other than the one passed in.
OB_Window* ModelOf(HWND native) {
  OB_Window* model = WUI_GetModelWindow(native);
  if (model == nullptr) AP_GetTargetWindow(&model, nullptr);
  return model;
}

MenuNativeRecord* RecordOf(const MenuNode* node) {
  return node != nullptr ? static_cast<MenuNativeRecord*>(node->native) : nullptr;
}

}  // namespace

int WUI_ShowPopupMenu(HWND native, int x, int y) {
  OB_Window* window = ModelOf(native);
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->PopupEnabled == 0) return 0;
  MenuBar* bar = data->MenuBar;
  if (bar == nullptr || bar->popupCount <= 0) return 0;
  WUI_HostWindow* host = data->HostWindow;
  // The last pop-up is freed here, not when it closed: TrackPopupMenu without TPM_RETURNCMD posts
  // the choice as WM_COMMAND, so the handle stays with the host until the next showing.
  if (host != nullptr && host->popupMenu != nullptr) {
    DestroyMenu(host->popupMenu);
    host->popupMenu = nullptr;
  }
  WUI_EraseUsertip(window);
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return 0;
  // Ids start again at every build: the old pop-up is gone.
  AP_ResetPopupItemIds();
  int leftOut = 0;
  if (!AP_BuildNativeEntries(bar->popup, bar->popupCount, menu, MB_IDS_POPUP, native, &leftOut)) {
    DestroyMenu(menu);
    return 0;
  }
  if (leftOut > 0)
    UT_Diagnostic("[WUI_ShowPopupMenu] ***%d pop-up items left out: a pop-up menu holds %d***\n",
                  leftOut, MB_LAST_POPUP_ID - MB_FIRST_POPUP_ID + 1);
  // Conditions may run scripts that replace the bar or close the window.
  if (!AP_UpdateMenuBarItems(bar->popup, bar->popupCount, window)) {
    DestroyMenu(menu);
    return 0;
  }
  // Everything read before the update may be stale, so data and host are fetched again. If the bar
  // changed, the menu's ids no longer belong to the window's entries.
  data = AP_GetWindowData(window);
  if (data == nullptr || data->MenuBar != bar) {
    DestroyMenu(menu);
    return 0;
  }
  host = data->HostWindow;
  if (host != nullptr) host->popupMenu = menu;
  TrackPopupMenu(menu, TPM_LEFTBUTTON, x, y, 0, native, nullptr);
  // With no host record to keep the handle for a later call, it has to go at once.
  if (host == nullptr) DestroyMenu(menu);
  return 1;
}

MenuNode* WUI_FindMenuItemById(MenuEntry* entries, int count, int id) {
  return AP_FindEntryItemById(entries, count, id);
}

char* WUI_GetToolBarCommand(HWND native, int id) {
  if (id == 0) return nullptr;
  AP_WindowData* data = AP_GetWindowData(WUI_GetModelWindow(native));
  if (data == nullptr || data->MenuBar == nullptr) return nullptr;
  MenuBar* bar = data->MenuBar;
  // The pop-up is searched first, so its item wins should an id occur in both trees.
  MenuNode* item = WUI_FindMenuItemById(bar->popup, bar->popupCount, id);
  // Items of a frame's menu bar come back the same way.
  if (item == nullptr) item = WUI_FindMenuItemById(bar->menus, bar->menuCount, id);
  if (item == nullptr || item->execute == nullptr) return nullptr;
  return strdup(item->execute);
}

// Works on the record attached to the entry's node; an entry without a native menu is left alone,
// its stored state included.
void WUI_EnableMenuItem(MenuEntry* entry, int enabled) {
  MenuNativeRecord* record = entry != nullptr ? RecordOf(entry->node) : nullptr;
  if (record == nullptr || record->menu == nullptr) return;
  UINT state = enabled ? MF_ENABLED : MF_GRAYED;
  if (record->popup) {
    // A menu is addressed by its position in the menu that holds it.
    EnableMenuItem(record->parent, static_cast<UINT>(record->position), MF_BYPOSITION | state);
    // A redraw is needed only when the parent is the owner's visible bar; entries of nested menus
    // are drawn when their menu opens.
    if (record->owner != nullptr && GetMenu(record->owner) == record->parent)
      DrawMenuBar(record->owner);
  } else {
    if (record->id == 0) return;
    EnableMenuItem(record->menu, static_cast<UINT>(record->id), MF_BYCOMMAND | state);
  }
  record->enabled = enabled ? 1 : 0;
  // A button index of -1 means no tool-bar button mirrors this entry.
  if (record->button != -1 && record->owner != nullptr)
    SendMessageA(record->owner, WUI_MSG_TOOLBAR_BUTTON, static_cast<WPARAM>(record->button),
                 enabled ? 1 : 0);
}

void WUI_FreeToolBarRecord(WUI_ToolBarRecord* record) {
  if (record == nullptr) return;
  if (record->texts != nullptr)
    for (int i = 0; i < record->count; ++i) std::free(record->texts[i]);
  std::free(record->texts);
  std::free(record->ids);
  std::free(record->states);
  std::free(record);
}

// Links each tool to the menu item of the same name and sends the finished description to the
// frame. The caller keeps the returned record, since the frame has been handed its address; with
// no tools the frame gets 0, 0 and the result is null.
WUI_ToolBarRecord* WUI_MakeToolBarRecord(MenuBar* bar, HWND native) {
  if (bar == nullptr || bar->toolBarCount <= 0) {
    SendMessageA(native, WUI_MSG_TOOLBAR, 0, 0);
    return nullptr;
  }
  auto* record = static_cast<WUI_ToolBarRecord*>(std::calloc(1, sizeof(WUI_ToolBarRecord)));
  if (record == nullptr) return nullptr;
  // Three tools give a count of 5: entries 0 to 2 are the tools, 3 stays zero from calloc, and 4
  // is the help entry.
  int count = bar->toolBarCount + 2;
  record->count = count;
  record->ids = static_cast<int*>(std::calloc(static_cast<size_t>(count), sizeof(int)));
  record->states = static_cast<int*>(std::calloc(static_cast<size_t>(count), sizeof(int)));
  record->texts = static_cast<char**>(std::calloc(static_cast<size_t>(count), sizeof(char*)));
  if (record->ids == nullptr || record->states == nullptr || record->texts == nullptr) {
    WUI_FreeToolBarRecord(record);
    return nullptr;
  }
  for (int i = 0; i < bar->toolBarCount; ++i) {
    MenuNode* tool = bar->toolBar[i].node;
    MenuNode* item = AP_FindMenuItem(bar, tool->name);
    MenuNativeRecord* source = RecordOf(item);
    if (source != nullptr) {
      // The tool-bar item shares the menu item's id; the id stays the menu
      // item's to give back.
      auto* copy = static_cast<MenuNativeRecord*>(std::malloc(sizeof(MenuNativeRecord)));
      if (copy != nullptr) {
        // The tool's earlier record is released only once its replacement is allocated, so a
        // failed malloc leaves the old one in place.
        AP_FreeMenuHandle(0, &tool->native, nullptr);
        *copy = *source;
        copy->ownsId = 0;
        copy->button = i;
        tool->native = copy;
      }
      // WUI_EnableMenuItem uses this index to address the button when the menu item changes.
      source->button = i;
      record->ids[i] = source->id;
      record->states[i] = source->enabled;
    }
    // A tool without a matching menu item keeps id 0 and state 0 but still passes on its command
    // text.
    if (tool->execute != nullptr) record->texts[i] = strdup(tool->execute);
  }
  record->ids[count - 1] = MB_HELP_TOPICS_ID;
  record->states[count - 1] = 22;
  SendMessageA(native, WUI_MSG_TOOLBAR, 1, reinterpret_cast<LPARAM>(record));
  return record;
}

void WUI_DestroyToolBar(OB_Window* window) {
  WUI_HostWindow* host = WUI_GetHostWindow(nullptr, window, 0);
  if (host == nullptr) return;
  if (host->toolWindow != nullptr) DestroyWindow(host->toolWindow);
  host->toolWindow = nullptr;
  // The frame is told to drop the tool bar before the record is freed, because it was given a
  // pointer to that record.
  if (host->frame != nullptr) SendMessageA(host->frame, WUI_MSG_TOOLBAR, 0, 0);
  WUI_FreeToolBarRecord(static_cast<WUI_ToolBarRecord*>(host->toolBarRecord));
  host->toolBarRecord = nullptr;
}

int WUI_ResetPaletteControl(OB_Window* window) {
  HWND frame = WUI_GetWindowHandle(window);
  HWND control = frame != nullptr ? GetDlgItem(frame, kPaletteControl) : nullptr;
  if (control == nullptr) return 0;
  return static_cast<int>(SendMessageA(control, kPaletteReset, 0, 0));
}

// Returns 1 whenever the window has both records, whether or not an item of that name was found.
int WUI_SetToolBarState(OB_Window* window, const char* name) {
  WUI_HostWindow* host = WUI_GetHostWindow(nullptr, window, 0);
  AP_WindowData* data = AP_GetWindowData(window);
  if (host == nullptr || data == nullptr) return 0;
  host->toolBarState = AP_GetMenuItemId(AP_FindMenuItem(data->MenuBar, name));
  return 1;
}

// ---- the window's native menu bar ------------------------------------------------------

HMENU AP_GetWindowMenuHandle(OB_Window* window) {
  WUI_HostWindow* host = WUI_GetHostWindow(nullptr, window, 0);
  return host != nullptr ? host->menu : nullptr;
}

// If the native bar can't be built, the window keeps the menu it has. The tool-bar record pointer
// is overwritten without being freed, so an earlier record must already have gone through
// WUI_DestroyToolBar.
void AP_NativeSetMenuBar(OB_Window* window, MenuBar* bar) {
  HWND native = WUI_GetWindowHandle(window);
  WUI_HostWindow* host = WUI_GetHostWindow(native, window, 0);
  if (host == nullptr || bar == nullptr) return;
  HMENU menu = AP_BuildNativeMenuBar(bar, native);
  if (menu == nullptr) return;
  host->menu = menu;
  host->helpMenu = AP_AppendHelpMenu(menu);
  SetMenu(native, menu);
  host->toolBarRecord = WUI_MakeToolBarRecord(bar, native);
  // The frame is drawn anew with its bar (its size is kept).
  DrawMenuBar(native);
  WSYS_NotifySheetListChanged(window, 0);
}

void AP_NativeDestroyMenuBar(OB_Window* window, MenuBar* bar) {
  if (bar == nullptr) return;
  HMENU menu = static_cast<HMENU>(bar->nativeMenu);
  if (menu != nullptr) DestroyMenu(menu);
  bar->nativeMenu = nullptr;
  WUI_HostWindow* host = WUI_GetHostWindow(nullptr, window, 0);
  if (host == nullptr) return;
  // Cleared only on a match, as the host may already hold the handle of another bar.
  if (host->menu == menu) host->menu = nullptr;
  if (host->helpMenu != nullptr) DestroyMenu(host->helpMenu);
  host->helpMenu = nullptr;
}

void AP_NativeDestroyToolBar(OB_Window* window) {
  WUI_DestroyToolBar(window);
  // Runs even when the window has no host record and the call above did nothing.
  WUI_ResetPaletteControl(window);
}
