// What the parser hands to the resolution: the definitions and name lists of
// one menu-bar text, freed at the end of every parse.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "menubar/mb_menubar.h"

namespace mb {

struct NameRef {
  std::string name;
  int line = 0;
};

// One MENU_ITEM: an item (EXECUTE) or a menu (SUB_ITEMS). Attributes are
// owned here until the definition is dropped.
struct Definition {
  bool isMenu = false;
  std::string name;
  int line = 0;
  bool hasLabel = false, hasMnemonic = false, hasHelp = false, hasStatus = false,
       hasBitmap = false;
  std::string label, mnemonic, help, statusHelp, bitmap, execute;
  MenuCondition* condition = nullptr;
  MenuCondition* checkCondition = nullptr;
  std::vector<NameRef> subItems;
  Definition() = default;
  Definition(const Definition&) = delete;
  Definition& operator=(const Definition&) = delete;
  ~Definition() {
    MB_FreeCondition(condition);
    MB_FreeCondition(checkCondition);
  }
};

struct ParseResult {
  std::map<std::string, Definition*> items;
  std::map<std::string, Definition*> menus;
  bool hasMenuBar = false, hasToolBar = false, hasPopup = false;
  std::vector<NameRef> menuBar, toolBar, popup;
  int endLine = 1;
  ~ParseResult() {
    for (auto& [name, d] : items) delete d;
    for (auto& [name, d] : menus) delete d;
  }
};

// Builds the bar from the parsed definitions (errors go to the list); null
// on any failure.
MenuBar* Resolve(ParseResult& parsed);

}  // namespace mb
