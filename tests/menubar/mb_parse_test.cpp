// The menu-bar language: texts and the exact error lists they give, the
// resolution of definitions, the generated Help menu and the limits that
// keep a hostile text from exhausting the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "menubar/mb_menubar.h"

namespace {

// Copies the null-terminated list into owned strings. The list is fetched without naming a bar, so
// it has to be read right after the parse it belongs to, before another parse runs.
std::vector<std::string> ErrorLines() {
  std::vector<std::string> lines;
  for (const char* const* e = AP_GetMenuBarErrorList(); *e != nullptr; ++e) lines.push_back(*e);
  return lines;
}

// One parse together with its outcome. The constructor parses and then takes the error lines at
// once, so several Parsed objects can live in one test without mixing their errors. The object
// owns bar and frees it at the end of its life; pointers taken from the tree are good only until
// then. It is used in place or through a pointer, since a copy would free the same bar again.
struct Parsed {
  MenuBar* bar = nullptr;
  std::vector<std::string> errors;
  explicit Parsed(const std::string& text) {
    bar = AP_ParseMenuBarFromString(text.data(), text.size(), nullptr);
    errors = ErrorLines();
  }
  // Runs for rejected texts too, where bar is null, so the tests depend on AP_FreeMenuBar
  // accepting null.
  ~Parsed() { AP_FreeMenuBar(bar); }
};

const std::string kItem = "MENU_ITEM \"I\" LABEL \"Item\" EXECUTE \"zoom -in\" END\n";
const std::string kMenu = "MENU_ITEM \"M\" LABEL \"&Menu\" SUB_ITEMS \"I\" END END\n";
const std::string kBar = "MENU_BAR \"M\" END\n";

struct Case {
  const char* what;
  std::string text;
  // Compared whole, so the order, number and wording of the messages all matter, including
  // follow-up messages from one mistake.
  std::vector<std::string> errors;  // empty: the text gives a bar
};

TEST(MenuBarGrammar, TextsGiveTheirErrorListsOrABar) {
  const std::vector<Case> cases = {
      {"smallest bar", kBar + kMenu + kItem, {}},
      {"program name", "PROGRAM_NAME \"runtime\"\n" + kBar + kMenu + kItem, {}},
      {"program name not a program",
       "PROGRAM_NAME \"Viewer\"\n" + kBar + kMenu + kItem,
       {"***Expected PROGRAM_NAME [Runtime or Author] at line 1***"}},
      {"no MENU_BAR", kMenu + kItem, {"***Menubar file has no MENU_BAR structure at line 3***"}},
      {"empty name list", "MENU_BAR END\n" + kMenu + kItem, {"***Syntax error at line 1***"}},
      {"label without quotes",
       kBar + kMenu + "MENU_ITEM \"I\" LABEL Item EXECUTE \"x\" END\n",
       {"***Expected quoted string for LABEL at line 3***"}},
      {"item without attributes",
       kBar + kMenu + kItem + "MENU_ITEM \"J\" EXECUTE \"x\" END\n",
       {"***Menu Item \"J\" has no LABEL at line 4***"}},
      {"menu without attributes",
       kBar + "MENU_ITEM \"M\" SUB_ITEMS \"I\" END END\n" + kItem,
       {"***Syntax error at line 2***", "***Missing EXECUTE or NAMELIST at line 2***",
        "***Syntax error at line 2***",
        "***Expected MENU_BAR or MENU_ITEM definition at line 3***"}},
      {"label twice",
       kBar + kMenu + "MENU_ITEM \"I\" LABEL \"a\" LABEL \"b\" EXECUTE \"x\" END\n",
       {"***Overwrite LABEL\"a\" with \"b\" at line 3***"}},
      {"program word as label",
       kBar + kMenu + "MENU_ITEM \"I\" LABEL \"Author\" EXECUTE \"x\" END\n",
       {"***Syntax error at line 3***"}},
      {"tool-bar name only in the pop-up",
       kBar + kMenu + kItem + "MENU_ITEM \"P\" LABEL \"p\" EXECUTE \"x\" END\n" +
           "POPUP_MENU \"P\" END\nTOOL_BAR \"I\" \"P\" END\n",
       {"***Name \"P\" is not a choice in the MENU_BAR at line 6***",
        "***Can't resolve TOOL_BAR at line 7***"}},
      {"menu inside itself",
       kBar + "MENU_ITEM \"M\" LABEL \"m\" SUB_ITEMS \"I\"\n \"M\" END END\n" + kItem,
       {"***Menu \"M\" has itself as an ancestor at line 3***"}},
      {"undefined menu", "MENU_BAR \"X\" END\n" + kMenu + kItem,
       {"***Menu \"X\" is undefined at line 1***"}},
      {"second MENU_BAR", kBar + kBar + kMenu + kItem,
       {"***Multiple MENU_BAR structures are not allowed at line 2***"}},
      {"item defined twice", kBar + kMenu + kItem + kItem,
       {"***Sub item \"I\" already exists at line 4***"}},
      {"unknown condition",
       kBar + kMenu + "MENU_ITEM \"I\" LABEL \"i\" CONDITION IS_SUNNY EXECUTE \"x\" END\n",
       {"***Unknown CONDITION \"IS_SUNNY\" at line 3***"}},
      {"keyword no rule takes",
       kBar + kMenu +
           "MENU_ITEM \"I\" LABEL \"i\" CONDITION TARGET_SHEET_HAS_IMAGE EXECUTE \"x\" END\n",
       {"***Syntax error at line 3***", "***Can't get Expression for CONDITION at line 3***",
        "***Syntax error at line 3***", "***Missing EXECUTE or SUB_ITEMS at line 4***"}},
      {"missing right paren",
       kBar + kMenu +
           "MENU_ITEM \"I\" LABEL \"i\" CONDITION (SHEET_IS_LOADED EXECUTE \"x\" END\n",
       {"***Missing right paren at line 3***"}},
      {"stray right paren",
       kBar + kMenu +
           "MENU_ITEM \"I\" LABEL \"i\" CONDITION SHEET_IS_LOADED) EXECUTE \"x\" END\n",
       {"***Missing left paren at line 3***"}},
      {"MENU_BAR without END", "MENU_BAR \"M\"\n" + kMenu + kItem,
       {"***Syntax error at line 2***", "***Missing END at line 2***"}},
      {"two broken definitions in one run",
       kBar + "END\n" + kMenu + "MENU_ITEM 7 END\n" + kItem,
       {"***Syntax error at line 2***",
        "***Expected MENU_BAR or MENU_ITEM definition at line 3***",
        "***Unknown character '7' at line 4***", "***Syntax error at line 4***",
        "***Invalid MENU_ITEM at line 5***"}},
      {"syntax error at the end stops", kBar + kMenu + kItem + "MENU_ITEM \"J\" LABEL \"j\"",
       {"***Syntax error at line 4***"}},
      {"carriage return alone", "MENU_BAR\r \"M\" END\n" + kMenu + kItem,
       {"***Unknown character '\r' at line 1***"}},
      {"CR LF ends lines", "MENU_BAR \"X\" END\r\n\r\n" + kMenu + kItem,
       {"***Menu \"X\" is undefined at line 1***"}},
      {"comment", "# a comment with MENU_BAR \"Z\" in it\n" + kBar + kMenu + kItem, {}},
      {"identifier as name", "MENU_BAR M END\n" + kMenu + kItem,
       {"***Expected quoted string for Name at line 1***"}},
  };
  for (const Case& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.errors, c.errors) << c.what;
    // A bar comes back exactly when the list is empty; one error of whatever kind is enough to
    // lose it.
    EXPECT_EQ(p.bar != nullptr, c.errors.empty()) << c.what;
  }
}

TEST(MenuBarGrammar, ThirtyErrorsThenTooMany) {
  Parsed p(kBar + kMenu + kItem + std::string(40, '@'));
  ASSERT_EQ(p.errors.size(), 31u);
  EXPECT_EQ(p.errors[29], "***Unknown character '@' at line 4***");
  EXPECT_EQ(p.errors[30], "***Too many errors***");
  EXPECT_EQ(p.bar, nullptr);
}

// Parses an item with the given condition and returns the root of its condition tree, reached
// through the first menu's first entry. The tree belongs to the bar in *keep, so the caller
// deletes *keep only after its last look at the result. *keep is set even when null is returned
// for a rejected text.
MenuCondition* ConditionOf(const std::string& condition, Parsed** keep) {
  *keep = new Parsed(kBar + kMenu + "MENU_ITEM \"I\" LABEL \"i\" CONDITION " + condition +
                     " EXECUTE \"x\" END\n");
  if ((*keep)->bar == nullptr) return nullptr;
  return (*keep)->bar->menus[0].node->entries[0].node->condition;
}

TEST(MenuBarGrammar, AndOrAreOneLevelLeftToRightAndNotBindsTighter) {
  Parsed* p = nullptr;
  // With equal rank and left-to-right grouping, A OR B AND C becomes (A OR B) AND C: AND at the
  // root, OR as its first child. If AND bound tighter, the root would be OR.
  MenuCondition* c = ConditionOf("SHEET_IS_LOADED OR ONE_SHEET_LOADED AND MODE_IS_TEST", &p);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, MB_COND_AND);
  EXPECT_EQ(c->first->kind, MB_COND_OR);
  EXPECT_EQ(c->second->kind, MB_COND_LEAF);
  delete p;
  // NOT takes only the operand next to it, so the root is AND with NOT below it; the parenthesised
  // form further down turns the two around.
  c = ConditionOf("NOT SHEET_IS_LOADED AND MODE_IS_TEST", &p);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, MB_COND_AND);
  EXPECT_EQ(c->first->kind, MB_COND_NOT);
  delete p;
  c = ConditionOf("NOT (SHEET_IS_LOADED AND MODE_IS_TEST)", &p);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, MB_COND_NOT);
  EXPECT_EQ(c->first->kind, MB_COND_AND);
  delete p;
}

TEST(MenuBarGrammar, EscapesAreReadInOrder) {
  Parsed p(kBar + kMenu +
           "MENU_ITEM \"I\" LABEL \"say \\\"hi\\\"\" EXECUTE \"C:\\\\\" END\n");
  ASSERT_NE(p.bar, nullptr) << (p.errors.empty() ? "" : p.errors[0]);
  MenuNode* item = AP_FindMenuItem(p.bar, "I");
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(item->execute, "C:\\");
  EXPECT_STREQ(item->label, "say \"hi\"");
}

TEST(MenuBarGrammar, ResolutionCopiesDefinitionsAndGeneratesHelp) {
  // Must be set before the parse, which expands $PW_MENU_ICONS in TOOL_BAR_BITMAP; the bitmap
  // check below expects the expanded path.
  setenv("PW_MENU_ICONS", "/icons", 1);
  Parsed p(kBar +
           "MENU_ITEM \"M\" LABEL \"&Menu\" MNEMONIC \"M\" HELP \"menu help\" SUB_ITEMS \"I\" "
           "SEPARATOR \"S\" END END\n" +
           "MENU_ITEM \"S\" LABEL \"Sub\" SUB_ITEMS \"I\" END END\n" +
           "MENU_ITEM \"I\" LABEL \"Item\" HELP \"item help\" STATUS_BAR_HELP \"status\" "
           "CHECK_CONDITION SHEET_IS_LOADED TOOL_BAR_BITMAP \"$PW_MENU_ICONS/in.bmp\" "
           "EXECUTE \"zoom -in\" END\n" +
           "POPUP_MENU \"I\" SEPARATOR \"S\" END\nTOOL_BAR \"I\" SEPARATOR END\n");
  ASSERT_NE(p.bar, nullptr) << (p.errors.empty() ? "" : p.errors[0]);
  ASSERT_EQ(p.bar->menuCount, 1);
  MenuNode* menu = p.bar->menus[0].node;
  ASSERT_EQ(menu->entryCount, 3);
  EXPECT_EQ(menu->entries[0].kind, MB_ENTRY_ITEM);
  // A separator takes up an entry and has a node of its own, so it counts in entryCount and shifts
  // the indexes after it.
  EXPECT_STREQ(menu->entries[1].node->name, "SEPARATOR");
  EXPECT_EQ(menu->entries[2].kind, MB_ENTRY_MENU);
  // Each use is a copy of its own.
  EXPECT_NE(menu->entries[0].node, menu->entries[2].node->entries[0].node);
  EXPECT_NE(menu->entries[0].node->checkCondition, nullptr);
  EXPECT_STREQ(menu->entries[0].node->statusHelp, "status");
  EXPECT_STREQ(menu->entries[0].node->bitmap, "/icons/in.bmp");
  ASSERT_EQ(p.bar->popupCount, 3);
  EXPECT_EQ(p.bar->popup[2].kind, MB_ENTRY_MENU);
  ASSERT_EQ(p.bar->toolBarCount, 2);

  // The text defines no Help menu; this one is built from the bar. Its two entries are the fixed
  // "On Help..." item and one submenu for the bar's single menu M.
  MenuNode* help = p.bar->helpMenu;
  ASSERT_NE(help, nullptr);
  EXPECT_STREQ(help->name, "_AP_GeneratedHelpPulldownMenu_");
  EXPECT_STREQ(help->label, "Help");
  EXPECT_STREQ(help->mnemonic, "H");
  ASSERT_EQ(help->entryCount, 2);
  EXPECT_STREQ(help->entries[0].node->name, "_AP_GeneratedOnHelpMenuItem_");
  EXPECT_STREQ(help->entries[0].node->label, "On Help...");
  EXPECT_STREQ(help->entries[0].node->help, "ON_HELP");
  MenuNode* sub = help->entries[1].node;
  EXPECT_STREQ(sub->name, "M_GeneratedHelpMenu");
  EXPECT_STREQ(sub->help, "menu help");
  // The submenu keeps the three positions of M: item, separator, S.
  ASSERT_EQ(sub->entryCount, 3);
  EXPECT_STREQ(sub->entries[0].node->name, "I_GeneratedHelpItem");
  EXPECT_STREQ(sub->entries[0].node->help, "item help");
  // S is a menu in the bar but appears here under an item name, and it is listed although its
  // definition has no HELP text.
  EXPECT_STREQ(sub->entries[2].node->name, "S_GeneratedHelpItem");
}

TEST(MenuBarLimits, ExponentialTreesAndDeepTextsFailWithTheirMessage) {
  // Ten menus, each listing the next ten times: 10^9 nodes if copied out.
  std::string text = "MENU_BAR \"M0\" END\n" + kItem;
  for (int i = 0; i < 10; ++i) {
    text += "MENU_ITEM \"M" + std::to_string(i) + "\" LABEL \"m\" SUB_ITEMS";
    for (int k = 0; k < 10; ++k) text += i < 9 ? " \"M" + std::to_string(i + 1) + "\"" : " \"I\"";
    text += " END END\n";
  }
  Parsed p(text);
  EXPECT_EQ(p.bar, nullptr);
  ASSERT_FALSE(p.errors.empty());
  EXPECT_EQ(p.errors[0], "***Menu tree too large at line 13***");

  std::string chain = "MENU_BAR \"M0\" END\n" + kItem;
  for (int i = 0; i < 1100; ++i)
    chain += "MENU_ITEM \"M" + std::to_string(i) + "\" LABEL \"m\" SUB_ITEMS \"" +
             (i < 1099 ? "M" + std::to_string(i + 1) : std::string("I")) + "\" END END\n";
  Parsed deep(chain);
  EXPECT_EQ(deep.bar, nullptr);
  ASSERT_FALSE(deep.errors.empty());
  EXPECT_EQ(deep.errors[0], "***Menu tree too deep (1024 levels), menu \"M1024\" at line 1026***");

  // Nesting inside a condition is a separate depth from menu nesting. The test asks only that the
  // parse comes back with an error instead of running out of stack, so no exact message is fixed.
  std::string parens(100000, '(');
  Parsed nested(kBar + kMenu + "MENU_ITEM \"I\" LABEL \"i\" CONDITION " + parens + "\n");
  EXPECT_EQ(nested.bar, nullptr);
  EXPECT_FALSE(nested.errors.empty());
}

TEST(MenuBarLimits, LongIdentifierEndsTheParse) {
  // The overflow message goes to stderr and not to the error list, so capturing has to start
  // before the parse.
  testing::internal::CaptureStderr();
  Parsed p(kBar + kMenu + kItem + std::string(100, 'A') + "\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p.bar, nullptr);
  EXPECT_NE(err.find("APPlex: Token buffer overflow"), std::string::npos);
  // The other side of the limit: 99 characters still fit in a token. The text then fails only for
  // the ordinary reason that a name must be quoted.
  Parsed ok(kBar + kMenu + kItem + "MENU_ITEM " + std::string(99, 'A') +
            " LABEL \"a\" EXECUTE \"x\" END\n");
  EXPECT_EQ(ok.errors, std::vector<std::string>{"***Expected quoted string for Name at line 4***"});
}

TEST(MenuBarFiles, MissingEmptyAndListedFiles) {
  // Starts at 1 so that the 0 expected afterwards shows that the call itself reported the failure.
  int status = 1;
  EXPECT_EQ(AP_ParseMenuBar("/nonexistent/x.men", nullptr, &status), nullptr);
  EXPECT_EQ(status, 0);
  std::string dir = testing::TempDir();
  // A file that exists but holds no bytes fails in the same way as a missing one.
  std::string empty = dir + "/empty.men";
  FILE* f = std::fopen(empty.c_str(), "w");
  std::fclose(f);
  status = 1;
  EXPECT_EQ(AP_ParseMenuBar(empty.c_str(), nullptr, &status), nullptr);
  EXPECT_EQ(status, 0);

  std::string good = dir + "/good.men";
  std::string listing = dir + "/good.lst";
  f = std::fopen(good.c_str(), "w");
  // Two non-ASCII bytes sit inside a comment and one stray 0xff follows the last definition. The
  // parse still gives a bar, and only the stray byte reaches the listing.
  std::string text = kBar + kMenu + "# caf\xc3\xa9\n" + kItem + "\xff";
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  status = 1;
  MenuBar* bar = AP_ParseMenuBar(good.c_str(), listing.c_str(), &status);
  EXPECT_NE(bar, nullptr);
  EXPECT_EQ(status, 1);
  AP_FreeMenuBar(bar);
  f = std::fopen(listing.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Larger than the single byte expected, so extra output in the listing would make the comparison
  // fail.
  char got[8] = {};
  size_t n = std::fread(got, 1, sizeof got, f);
  std::fclose(f);
  EXPECT_EQ(std::string(got, n), "\xff");  // the comment's bytes stay in the comment
}

}  // namespace
