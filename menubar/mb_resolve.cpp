// Resolution of parsed menu-bar definitions into a MenuBar: menus built from
// their definitions (each use a copy), the generated Help menu, the tool bar
// and the pop-up menu; finding, walking and freeing a bar.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "menubar/mb_internal.h"
#include "menubar/mb_menubar.h"

namespace {

// Copies the text to the heap for a node that FreeNode later releases with free. An absent field
// gives null without setting failed, so a present but empty string stays distinct from a missing
// one.
char* Dup(const std::string& text, bool present, bool* failed) {
  if (!present) return nullptr;
  char* copy = strdup(text.c_str());
  if (copy == nullptr) *failed = true;
  return copy;
}

// Same contract as Dup for C strings: null in means null out and no failure. The failed flag is
// only ever set, so a caller can make several copies and test it once.
char* DupText(const char* text, bool* failed) {
  if (text == nullptr) return nullptr;
  char* copy = strdup(text);
  if (copy == nullptr) *failed = true;
  return copy;
}

// Declared ahead because FreeNode and FreeEntries call each other to descend the tree.
void FreeNode(MenuNode* node, MenuNativeRelease release, void* data);

// Frees the nodes and then the array holding them. A null array with a count of 0 is fine, which
// is what zeroed nodes and bars have.
void FreeEntries(MenuEntry* entries, int count, MenuNativeRelease release, void* data) {
  for (int i = 0; i < count; ++i) FreeNode(entries[i].node, release, data);
  std::free(entries);
}

// Frees a node with everything below it. It also accepts a half-built node, since calloc leaves
// unset pointers null and entryCount covers only the entries already stored.
void FreeNode(MenuNode* node, MenuNativeRelease release, void* data) {
  if (node == nullptr) return;
  // Runs before the children are freed, so a parent's native data is released ahead of that of its
  // sub-menus and items. Failed builds pass a null release.
  if (release != nullptr) release(node->isMenu, &node->native, data);
  FreeEntries(node->entries, node->entryCount, release, data);
  for (char* text : {node->name, node->label, node->mnemonic, node->help, node->execute,
                     node->statusHelp, node->bitmap})
    std::free(text);
  MB_FreeCondition(node->condition);
  MB_FreeCondition(node->checkCondition);
  std::free(node);
}

// Expands a format holding a single %s.
std::string Format(const char* format, const std::string& a) {
  // The 16 spare bytes cover the terminator. For "Menu \"%s\" is undefined" (22 characters) and
  // "File", the buffer is 22 + 4 + 16 = 42 bytes for a 24-character result.
  std::vector<char> buffer(std::strlen(format) + a.size() + 16);
  std::snprintf(buffer.data(), buffer.size(), format, a.c_str());
  return buffer.data();
}

// Turns definitions into node trees that share no memory with the parse result. One Builder serves
// the menus, the tool bar and the pop-up, so its node count covers all three. It holds a reference
// to the ParseResult, which must outlive it.
class Builder {
 public:
  explicit Builder(mb::ParseResult& parsed) : parsed_(parsed) {}

  // A node, counted against the bar's limit.
  MenuNode* NewNode(int isMenu) {
    // Every use of a menu is a fresh copy, so a small file can grow quickly: if each menu lists
    // the next one twice, the levels hold 1, 2, 4, 8 copies. The count never goes down, and the
    // error is reported only the first time the limit is passed.
    if (++nodes_ > MB_MAX_NODES) {
      if (!tooLarge_) AP_MenuBarError("Menu tree too large");
      tooLarge_ = true;
      return nullptr;
    }
    auto* node = static_cast<MenuNode*>(std::calloc(1, sizeof(MenuNode)));
    if (node != nullptr) node->isMenu = isMenu;
    return node;
  }

  // SEPARATOR needs no definition of its own, but counts as an item only when at least one item is
  // defined.
  bool IsItem(const std::string& name) const {
    if (name == "SEPARATOR") return !parsed_.items.empty();
    return parsed_.items.count(name) != 0;
  }

  // An item node copied from its definition ("SEPARATOR": the name alone).
  MenuNode* Item(const std::string& name) {
    MenuNode* node = NewNode(0);
    if (node == nullptr) return nullptr;
    bool failed = false;
    auto found = parsed_.items.find(name);
    if (found == parsed_.items.end()) {
      node->name = Dup(name, true, &failed);
    } else {
      const mb::Definition& d = *found->second;
      node->name = Dup(d.name, true, &failed);
      node->label = Dup(d.label, d.hasLabel, &failed);
      node->mnemonic = Dup(d.mnemonic, d.hasMnemonic, &failed);
      node->help = Dup(d.help, d.hasHelp, &failed);
      node->execute = Dup(d.execute, true, &failed);
      node->statusHelp = Dup(d.statusHelp, d.hasStatus, &failed);
      node->bitmap = Dup(d.bitmap, d.hasBitmap, &failed);
      failed |= CopyTrees(d, node);
    }
    if (failed) {
      // Null stands for failure to the caller, so the partial node must be freed here. No release
      // callback is needed for a node that never left the builder.
      FreeNode(node, nullptr, nullptr);
      return nullptr;
    }
    return node;
  }

  // A menu node built from its definition, sub-menus included.
  MenuNode* Menu(const mb::NameRef& ref) {
    auto found = parsed_.menus.find(ref.name);
    if (found == parsed_.menus.end()) {
      AP_MenuBarErrorAt(Format("Menu \"%s\" is undefined", ref.name).c_str(), ref.line);
      return nullptr;
    }
    // Only ancestors are compared, so one menu may appear in several places. If A lists B and B
    // lists A, path_ is A, B when A comes up again, and the recursion stops there.
    for (const std::string* ancestor : path_) {
      if (*ancestor == ref.name) {
        AP_MenuBarErrorAt(Format("Menu \"%s\" has itself as an ancestor", ref.name).c_str(),
                          ref.line);
        return nullptr;
      }
    }
    // A top-level menu sees an empty path_, so exactly MB_MAX_DEPTH nested menus are accepted and
    // the next one is refused.
    if (path_.size() >= MB_MAX_DEPTH) {
      std::string text = "Menu tree too deep (" + std::to_string(MB_MAX_DEPTH) + " levels), menu \"" +
                         ref.name + "\"";
      AP_MenuBarErrorAt(text.c_str(), ref.line);
      return nullptr;
    }
    const mb::Definition& d = *found->second;
    if (d.subItems.empty()) {
      AP_MenuBarErrorAt(Format("Menu \"%s\"has no SUB_ITEMS", ref.name).c_str(), ref.line);
      return nullptr;
    }
    MenuNode* node = NewNode(1);
    if (node == nullptr) return nullptr;
    bool failed = false;
    node->name = Dup(d.name, true, &failed);
    node->label = Dup(d.label, d.hasLabel, &failed);
    node->mnemonic = Dup(d.mnemonic, d.hasMnemonic, &failed);
    node->help = Dup(d.help, d.hasHelp, &failed);
    failed |= CopyTrees(d, node);
    // subItems is known to be non-empty here, so a null result can only mean that memory ran out.
    node->entries = static_cast<MenuEntry*>(std::calloc(d.subItems.size(), sizeof(MenuEntry)));
    if (failed || node->entries == nullptr) {
      FreeNode(node, nullptr, nullptr);
      return nullptr;
    }
    // The pointer refers to the name inside the definition, which stays put during the build.
    // Failures in the loop break rather than return, so the matching pop_back always runs.
    path_.push_back(&d.name);
    for (const mb::NameRef& sub : d.subItems) {
      MenuEntry entry{};
      // Items are tried first: a name defined both as an item and as a menu resolves to the item.
      if (IsItem(sub.name)) {
        entry = {MB_ENTRY_ITEM, Item(sub.name)};
      } else {
        entry = {MB_ENTRY_MENU, Menu(sub)};
      }
      if (entry.node == nullptr) {
        failed = true;
        break;
      }
      // Counted only once the node exists, so FreeNode on a partial menu visits just the filled
      // entries.
      node->entries[node->entryCount++] = entry;
    }
    path_.pop_back();
    if (failed) {
      FreeNode(node, nullptr, nullptr);
      return nullptr;
    }
    return node;
  }

  bool tooLarge() const { return tooLarge_; }

 private:
  // Returns true on failure. A tree copied before the failure stays attached to the node and goes
  // when the caller frees it.
  static bool CopyTrees(const mb::Definition& d, MenuNode* node) {
    bool failed = false;
    if (d.condition != nullptr) {
      node->condition = MB_CopyCondition(d.condition);
      failed |= node->condition == nullptr;
    }
    if (d.checkCondition != nullptr) {
      node->checkCondition = MB_CopyCondition(d.checkCondition);
      failed |= node->checkCondition == nullptr;
    }
    return failed;
  }

  mb::ParseResult& parsed_;
  std::vector<const std::string*> path_;
  int nodes_ = 0;
  bool tooLarge_ = false;
};

// Depth-first search in menu order that returns the first item with the name. Menus are descended
// into, but their own names never match.
MenuNode* FindItemIn(MenuEntry* entries, int count, const char* name) {
  for (int i = 0; i < count; ++i) {
    MenuNode* node = entries[i].node;
    if (node == nullptr) continue;
    if (!node->isMenu) {
      if (node->name != nullptr && std::strcmp(node->name, name) == 0) return node;
    } else if (MenuNode* found = FindItemIn(node->entries, node->entryCount, name)) {
      return found;
    }
  }
  return nullptr;
}

// A bar whose free was asked for: everything goes now.
void FreeNow(MenuBar* bar, MenuNativeRelease release, void* data) {
  FreeEntries(bar->menus, bar->menuCount, release, data);
  FreeNode(bar->helpMenu, release, data);
  FreeEntries(bar->toolBar, bar->toolBarCount, release, data);
  FreeEntries(bar->popup, bar->popupCount, release, data);
  std::free(bar);
}

}  // namespace

namespace mb {

// Builds in a fixed order: menus first, then the Help menu made from them, then the tool bar,
// whose names are checked against the finished menus, and last the pop-up. The caller gets a
// complete bar or null.
MenuBar* Resolve(ParseResult& parsed) {
  if (!parsed.hasMenuBar) {
    AP_MenuBarError("Menubar file has no MENU_BAR structure");
    return nullptr;
  }
  auto* bar = static_cast<MenuBar*>(std::calloc(1, sizeof(MenuBar)));
  if (bar == nullptr) return nullptr;
  Builder builder(parsed);
  // The bar is zeroed and its counts follow each stored entry, so it can be freed from any stage.
  // No walk has begun on it, so the free happens at once.
  auto fail = [&]() -> MenuBar* {
    AP_FreeMenuBar(bar);
    return nullptr;
  };

  bar->menus = static_cast<MenuEntry*>(std::calloc(parsed.menuBar.size(), sizeof(MenuEntry)));
  if (bar->menus == nullptr) return fail();
  for (const NameRef& ref : parsed.menuBar) {
    MenuNode* menu = builder.Menu(ref);
    if (menu == nullptr) return fail();
    bar->menus[bar->menuCount++] = {MB_ENTRY_MENU, menu};
  }

  if (!AP_GenerateHelpMenu(bar)) return fail();

  if (parsed.hasToolBar) {
    bool ok = true;
    // Checks every name before building anything, so one run reports all the unknown tool bar
    // names.
    for (const NameRef& ref : parsed.toolBar) {
      if (AP_FindMenuItem(bar, ref.name.c_str()) == nullptr) {
        AP_MenuBarErrorAt(Format("Name \"%s\" is not a choice in the MENU_BAR", ref.name).c_str(),
                          ref.line);
        ok = false;
      }
    }
    if (ok) {
      bar->toolBar = static_cast<MenuEntry*>(std::calloc(parsed.toolBar.size(), sizeof(MenuEntry)));
      ok = bar->toolBar != nullptr;
      for (size_t i = 0; ok && i < parsed.toolBar.size(); ++i) {
        const NameRef& ref = parsed.toolBar[i];
        if (!builder.IsItem(ref.name)) {
          AP_MenuBarErrorAt(Format("Menu choice %s does not exist", ref.name).c_str(), ref.line);
          ok = false;
          break;
        }
        // A separate copy of the item, not the node found in the menus, so the tool bar and the
        // menus can each be freed on their own.
        MenuNode* item = builder.Item(ref.name);
        if (item == nullptr) {
          ok = false;
          break;
        }
        bar->toolBar[bar->toolBarCount++] = {MB_ENTRY_ITEM, item};
      }
    }
    if (!ok) {
      AP_MenuBarError("Can't resolve TOOL_BAR");
      return fail();
    }
  }

  if (parsed.hasPopup) {
    bar->popup = static_cast<MenuEntry*>(std::calloc(parsed.popup.size(), sizeof(MenuEntry)));
    bool ok = bar->popup != nullptr;
    for (size_t i = 0; ok && i < parsed.popup.size(); ++i) {
      const NameRef& ref = parsed.popup[i];
      MenuEntry entry{};
      if (builder.IsItem(ref.name)) entry = {MB_ENTRY_ITEM, builder.Item(ref.name)};
      else entry = {MB_ENTRY_MENU, builder.Menu(ref)};
      if (entry.node == nullptr) {
        ok = false;
        break;
      }
      bar->popup[bar->popupCount++] = entry;
    }
    if (!ok) {
      AP_MenuBarError("Can't resolve POPUP_MENU");
      return fail();
    }
  }
  // Errors may have been counted without any step above failing; a bar is returned only when the
  // count is zero.
  if (AP_MenuBarErrorCount() != 0) return fail();
  return bar;
}

}  // namespace mb

// Searches the menus only. Items in the generated Help menu, the tool bar and the pop-up are not
// found.
MenuNode* AP_FindMenuItem(MenuBar* bar, const char* name) {
  if (bar == nullptr || name == nullptr) return nullptr;
  return FindItemIn(bar->menus, bar->menuCount, name);
}

void AP_FreeMenuBar(MenuBar* bar, MenuNativeRelease release, void* data) {
  if (bar == nullptr) return;
  if (bar->walking > 0) {
    // Conditions being evaluated still read the tree: free it when the
    // walk ends.
    bar->freePending = 1;
    bar->pendingRelease = release;
    bar->pendingData = data;
    return;
  }
  FreeNow(bar, release, data);
}

// Each call needs a matching MB_EndWalk. Walks may nest, and the bar stays allocated until the
// outermost one ends.
void MB_BeginWalk(MenuBar* bar) {
  if (bar != nullptr) ++bar->walking;
}

// Returns 1 when this call freed the bar, after which the caller must not touch it. With two walks
// open and a free pending, the first call drops the count to 1 and returns 0; the second frees the
// bar and returns 1.
int MB_EndWalk(MenuBar* bar) {
  if (bar == nullptr || bar->walking <= 0) return 0;
  if (--bar->walking > 0 || !bar->freePending) return 0;
  FreeNow(bar, bar->pendingRelease, bar->pendingData);
  return 1;
}

// Mirrors the bar in a two-level Help menu: an "On Help..." item, then one sub-menu per top-level
// menu with an item for each of its direct entries. Returns 1 at once if a Help menu exists, and
// sets bar->helpMenu only on full success.
int AP_GenerateHelpMenu(MenuBar* bar) {
  if (bar == nullptr) return 0;
  if (bar->helpMenu != nullptr) return 1;
  bool failed = false;
  auto newNode = [&](int isMenu) {
    auto* n = static_cast<MenuNode*>(std::calloc(1, sizeof(MenuNode)));
    if (n == nullptr) failed = true;
    else n->isMenu = isMenu;
    return n;
  };
  MenuNode* help = newNode(1);
  if (help == nullptr) return 0;
  help->name = DupText("_AP_GeneratedHelpPulldownMenu_", &failed);
  help->label = DupText("Help", &failed);
  help->mnemonic = DupText("H", &failed);
  help->entries = static_cast<MenuEntry*>(
      std::calloc(static_cast<size_t>(bar->menuCount) + 1, sizeof(MenuEntry)));
  if (help->entries == nullptr) failed = true;
  if (!failed) {
    MenuNode* onHelp = newNode(0);
    if (onHelp != nullptr) {
      onHelp->name = DupText("_AP_GeneratedOnHelpMenuItem_", &failed);
      onHelp->label = DupText("On Help...", &failed);
      onHelp->help = DupText("ON_HELP", &failed);
      help->entries[help->entryCount++] = {MB_ENTRY_ITEM, onHelp};
    }
  }
  for (int i = 0; !failed && i < bar->menuCount; ++i) {
    const MenuNode* menu = bar->menus[i].node;
    MenuNode* sub = newNode(1);
    if (sub == nullptr) break;
    // Attached before it is filled, so that freeing help after a later failure also frees this
    // sub-menu.
    help->entries[help->entryCount++] = {MB_ENTRY_MENU, sub};
    sub->name = DupText(Format("%s_GeneratedHelpMenu", menu->name ? menu->name : "").c_str(),
                        &failed);
    sub->label = DupText(menu->label, &failed);
    sub->mnemonic = DupText(menu->mnemonic, &failed);
    sub->help = DupText(menu->help, &failed);
    sub->entries = static_cast<MenuEntry*>(
        std::calloc(static_cast<size_t>(menu->entryCount) + 1, sizeof(MenuEntry)));
    if (sub->entries == nullptr) {
      failed = true;
      break;
    }
    for (int j = 0; !failed && j < menu->entryCount; ++j) {
      const MenuEntry& e = menu->entries[j];
      if (e.kind != MB_ENTRY_ITEM && e.kind != MB_ENTRY_MENU) {
        failed = true;
        break;
      }
      // A nested sub-menu also becomes a plain item, and its own entries are not followed. An
      // entry named "Open" gives "Open_GeneratedHelpItem"; one without a node or name gives
      // "NULL_GeneratedHelpItem".
      MenuNode* item = newNode(0);
      if (item == nullptr) break;
      sub->entries[sub->entryCount++] = {MB_ENTRY_ITEM, item};
      const char* name = e.node && e.node->name ? e.node->name : "NULL";
      item->name = DupText(Format("%s_GeneratedHelpItem", name).c_str(), &failed);
      item->label = DupText(e.node ? e.node->label : nullptr, &failed);
      item->help = DupText(e.node ? e.node->help : nullptr, &failed);
    }
  }
  if (failed) {
    FreeNode(help, nullptr, nullptr);
    return 0;
  }
  bar->helpMenu = help;
  return 1;
}
