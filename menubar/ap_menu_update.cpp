/*
 * Evaluates the conditions on a window's menus and passes the results to the window system, and
 * also installs and releases the window's menu bar. A refresh puts a WalkGuard on the call stack,
 * and the guards form the list g_walks, which the update functions consult after each condition.
 * Since a condition can run a script that destroys the window, the release slot first marks the
 * walks over it as gone and then frees the bar. A nested refresh of a window already being walked
 * returns without doing anything.
 */
#include "menubar/ap_menu_update.h"

#include "app/ap_floors.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "menubar/mb_builtin.h"
#include "menubar/mb_menubar.h"

namespace {

// Walks in progress, innermost first.
struct Walk {
  OB_Window* window;
  bool gone;
  Walk* outer;
};
Walk* g_walks = nullptr;

// Registers a walk of a bar for a window for the life of the guard.
class WalkGuard {
 public:
  WalkGuard(MenuBar* bar, OB_Window* window) : bar_(bar), walk_{window, false, g_walks} {
    g_walks = &walk_;
    MB_BeginWalk(bar_);
  }
  ~WalkGuard() {
    // Unlinks the walk before ending it, as the bar may be released once the walk ends; bar_ must
    // not be used afterwards.
    g_walks = walk_.outer;
    MB_EndWalk(bar_);
  }
  WalkGuard(const WalkGuard&) = delete;
  WalkGuard& operator=(const WalkGuard&) = delete;
  bool gone() const { return walk_.gone; }

 private:
  MenuBar* bar_;
  Walk walk_;
};

// Asks the innermost walk, since the update functions get no guard; with no walk in progress it
// answers false and they run normally.
bool Gone() {
  return g_walks != nullptr && g_walks->gone;
}

// A walk over the window is in progress further out: a refresh asked for by
// a condition's script (directly or through deferred work after it) would
// run the same conditions again without end. The walk out there sets the
// states.
bool Walking(OB_Window* window) {
  for (Walk* w = g_walks; w != nullptr; w = w->outer)
    if (w->window == window && !w->gone) return true;
  return false;
}

bool HasNative(const MenuEntry* entry) {
  return entry != nullptr && entry->node != nullptr && entry->node->native != nullptr;
}

}  // namespace

int AP_UpdateMenuTree(MenuEntry* menu, OB_Window* window, int force) {
  if (!HasNative(menu) || Gone()) return 0;
  MenuNode* node = menu->node;
  int enabled = node->condition != nullptr ? MB_EvaluateCondition(node->condition, window) : 1;
  if (Gone()) return 0;
  // A disabled menu's entries keep their old states unless forced: condition 0 with force 0 goes
  // straight to disabling the menu itself.
  if (force || enabled) {
    for (int i = 0; i < node->entryCount && !Gone(); ++i)
      AP_UpdateMenuItem(&node->entries[i], window, force);
  }
  if (Gone()) return 0;
  WSYS_EnableMenuItem(menu, enabled);
  return enabled;
}

void AP_UpdateMenuItem(MenuEntry* entry, OB_Window* window, int force) {
  if (entry == nullptr || entry->node == nullptr || Gone()) return;
  if (entry->kind == MB_ENTRY_MENU) {
    AP_UpdateMenuTree(entry, window, force);
    return;
  }
  if (entry->kind != MB_ENTRY_ITEM || !HasNative(entry)) return;
  MenuNode* node = entry->node;
  int enabled = node->condition != nullptr ? MB_EvaluateCondition(node->condition, window) : 1;
  if (Gone()) return;
  // Both conditions run before either native call, with a check after each, because the native
  // item may be gone once a script has closed the window.
  int checked =
      node->checkCondition != nullptr ? MB_EvaluateCondition(node->checkCondition, window) : 0;
  if (Gone()) return;
  WSYS_EnableMenuItem(entry, enabled);
  WSYS_CheckMenuItem(entry, checked);
}

int AP_UpdateMenuBarItems(MenuEntry* entries, int count, OB_Window* window) {
  if (window == nullptr) AP_GetTargetWindow(&window, nullptr);
  AP_WindowData* data = AP_GetWindowData(window);
  MenuBar* bar = data != nullptr ? data->MenuBar : nullptr;
  if (Walking(window)) return 1;
  WalkGuard guard(bar, window);
  for (int i = 0; i < count && !guard.gone(); ++i) AP_UpdateMenuItem(&entries[i], window, 0);
  return guard.gone() ? 0 : 1;
}

void AP_RefreshWindowMenus(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->MenuBar == nullptr || Walking(window)) return;
  MenuBar* bar = data->MenuBar;
  WalkGuard guard(bar, window);
  for (int i = 0; i < bar->menuCount && !guard.gone(); ++i)
    AP_UpdateMenuTree(&bar->menus[i], window, 0);
  for (int i = 0; i < bar->toolBarCount && !guard.gone(); ++i)
    AP_UpdateMenuItem(&bar->toolBar[i], window, 1);
}

void AP_FreeMenuItemData(int isMenu, void** slot, void* data) {
  WSYS_FreeMenuItem(isMenu, slot, data);
}

void AP_MenuWalkWindowGone(OB_Window* window) {
  // Marks outer walks too, not just the innermost, since each resumes its own loop when the nested
  // one returns.
  for (Walk* w = g_walks; w != nullptr; w = w->outer)
    if (w->window == window) w->gone = true;
}

int AP_LoadWindowMenuBar(OB_Window* window, const char* file) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) return 0;
  MenuBar* bar = PLG_LoadMenuBar(AP_GetDefaultWindowOptions()->WindowMode, file);
  if (bar == nullptr) return 0;
  data->MenuBar = bar;
  WSYS_SetMenuBar(window, bar);
  return 1;
}

int AP_FreeWindowMenuBar(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) return 0;
  if (data->MenuBar == nullptr) return 1;
  // The native bar goes first, while the records describing it still exist; the slot is then
  // cleared so a second call returns 1 without freeing again.
  WSYS_DestroyMenuBar(window, data->MenuBar);
  AP_FreeMenuBar(data->MenuBar, AP_FreeMenuItemData, nullptr);
  data->MenuBar = nullptr;
  return 1;
}

void AP_InstallMenuCalls(void) {
  AP_FloorCalls* calls = AP_GetFloorCalls();
  calls->RefreshMenus = &AP_RefreshWindowMenus;
  calls->ReleaseMenus = [](OB_Window* window) {
    AP_MenuWalkWindowGone(window);
    AP_FreeWindowMenuBar(window);
  };
}
