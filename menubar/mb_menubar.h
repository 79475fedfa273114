// Menu bars: the pull-down menus, tool bar and pop-up menu of a window,
// parsed from a menu-bar text (a built-in text or a ".men" file) into a tree
// of menus and items. Each item carries its label, help texts, the command
// text it runs (EXECUTE) and two conditions: the one that enables it and the
// one that checks it. The parser reports every problem in one error list;
// any entry there makes the parse give no bar.
#pragma once

#include <cstddef>

struct OB_Window;

// A condition tree: AND and OR have both operands, NOT the first, a leaf
// its test (non-zero meaning true).
enum { MB_COND_AND = 1, MB_COND_OR = 2, MB_COND_NOT = 3, MB_COND_LEAF = 4 };
typedef int (*MenuTest)(OB_Window* window);
struct MenuCondition {
  int kind;
  MenuTest test;
  MenuCondition* first;
  MenuCondition* second;
};

struct MenuEntry;

// A menu (isMenu 1: label, mnemonic, help, conditions, entries) or an item
// (isMenu 0: all texts, no entries). Every text and tree is the node's own.
// `native` is the native-record slot the native menu builder fills.
struct MenuNode {
  int isMenu;
  char* name;
  char* label;
  char* mnemonic;
  char* help;
  char* execute;
  char* statusHelp;
  char* bitmap;
  MenuCondition* condition;
  MenuCondition* checkCondition;
  MenuEntry* entries;
  int entryCount;
  void* native;
};

enum { MB_ENTRY_MENU = 1, MB_ENTRY_ITEM = 2 };
struct MenuEntry {
  int kind;
  MenuNode* node;
};

// A parsed bar. `menus` are entries of kind MB_ENTRY_MENU in MENU_BAR order;
// the tool bar and pop-up menu are absent (null, count 0) when the text has
// none. A bar being walked (menu states refreshed while conditions run
// scripts) is freed only when the walk ends.
struct MenuBar {
  MenuEntry* menus;
  int menuCount;
  MenuNode* helpMenu;
  MenuEntry* toolBar;
  int toolBarCount;
  MenuEntry* popup;
  int popupCount;
  void* nativeMenu;  // HMENU of the native menu bar
  int walking;       // walks in progress
  int freePending;   // freed when the last walk ends
  void (*pendingRelease)(int isMenu, void** slot, void* data);
  void* pendingData;
};

// The most nodes one bar may hold (menus, items, tool bar, pop-up and the
// generated Help menu together). Definitions are copied at every use, so a
// short text naming sub-menus many times over would otherwise build an
// exponential tree.
enum { MB_MAX_NODES = 40000, MB_MAX_DEPTH = 1024, MB_MAX_ERRORS = 30 };

// ---- parsing (mb_parse.cpp) ----------------------------------------------
// Reads the whole file and parses it. A missing or empty file sets *status
// to 0 and gives null without message; read problems go to the error list.
MenuBar* AP_ParseMenuBar(const char* path, const char* listing, int* status);
// Parses exactly `length` characters. Bytes the lexer cannot use go to the
// listing file when one is named, else to standard error.
MenuBar* AP_ParseMenuBarFromString(const char* text, size_t length, const char* listing);

// ---- the bar (mb_resolve.cpp) -------------------------------------------------
// The item of that name in the menus of the bar, depth first; null.
MenuNode* AP_FindMenuItem(MenuBar* bar, const char* name);
// Frees everything; `release` (may be null) gets (1, slot, data) for every
// menu's native record and (0, slot, data) for every item's.
typedef void (*MenuNativeRelease)(int isMenu, void** slot, void* data);
void AP_FreeMenuBar(MenuBar* bar, MenuNativeRelease release = nullptr, void* data = nullptr);
// Adds the generated Help menu; 1, or 0 when it cannot be made.
int AP_GenerateHelpMenu(MenuBar* bar);
// A walk of the bar's nodes starts or ends; the end frees a bar whose free
// was asked for during the walk (answers 1 then).
void MB_BeginWalk(MenuBar* bar);
int MB_EndWalk(MenuBar* bar);

// ---- the error list (mb_parse.cpp) ------------------------------------------
// Null-ended; empty list: a null first entry.
const char* const* AP_GetMenuBarErrorList(void);
int AP_MenuBarErrorCount(void);
void AP_ClearMenuBarErrorList(void);
// At the parser's current line, or at a given line.
void AP_MenuBarError(const char* text);
void AP_MenuBarErrorAt(const char* text, int line);

// ---- conditions (mb_condition.cpp) ---------------------------------------------
int MB_EvaluateCondition(const MenuCondition* node, OB_Window* window);
MenuCondition* MB_MakeCondition(int kind, MenuTest test, MenuCondition* first,
                                MenuCondition* second);
MenuCondition* MB_CopyCondition(const MenuCondition* node);
void MB_FreeCondition(MenuCondition* node);
// The test of a condition keyword, or null when the word is none.
MenuTest MB_FindConditionTest(const char* name);
// Whether the word is a condition keyword (TARGET_SHEET_HAS_IMAGE included,
// which no rule accepts).
int MB_IsConditionKeyword(const char* name);
int MB_MagnifierIsOpen(OB_Window* window);
// Runs "MB_UserDefinedCondition<n>" for the window: non-zero when it
// answered true or was refused.
int MB_RunUserCondition(OB_Window* window, int n);

// ---- loading for a window (mb_library.cpp) -----------------------------------
// The body of "openlibrary": loads the menu-bar file named for the window.
int AP_OpenMenuBarLibrary(OB_Window* window, const char* name);
// Resolves a menu-bar file name as the trusted sources allow: a plain base
// name among the resource directories of the host's kind, or an absolute
// path or URL on the trusted list. 1 with the local path in `out`, else 0.
int AP_ResolveMenuBarFile(const char* name, char* out, size_t capacity);
