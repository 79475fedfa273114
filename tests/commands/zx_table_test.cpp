/*
 * Checks the built-in command table that the script interpreter dispatches from. The first test
 * walks the table by index and pins row positions, shared handlers and the null row that ends it.
 * The others walk it until that null word, so they depend on the ending row being there. Two of
 * them register the rows in a fresh interpreter context, then look words up or run them, once with
 * the context's default trust and once with restricted trust. The remaining one compares the trust
 * column with a fixed list of words.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "commands/zx_commands.h"

namespace {

// Linear search comparing text, not pointers. An absent word gives -1, which the arithmetic below
// turns into a mismatch: 2 * -1 + 1 is -1, not the 1 expected for "about".
int RowOf(const char* word) {
  for (int i = 0; i < ZX_COMMAND_COUNT; ++i)
    if (std::string(ZX_CommandTable[i].word) == word) return i;
  return -1;
}

// Routine numbers are computed from row positions, so inserting, removing or moving a row
// renumbers those after it.
TEST(ZxTable, OrderFixesTheRoutineNumbers) {
  std::set<std::string> words;
  for (int i = 0; i < ZX_COMMAND_COUNT; ++i) {
    const ZXCommandEntry& e = ZX_CommandTable[i];
    // Fatal check, because a null word would otherwise reach the std::string built by the insert
    // below.
    ASSERT_NE(e.word, nullptr);
    ASSERT_NE(e.handler, nullptr);
    EXPECT_EQ(e.flag, -1);
    words.insert(e.word);
  }
  // The set drops duplicates, so equal sizes mean that no word appears twice.
  EXPECT_EQ(words.size(), size_t(ZX_COMMAND_COUNT));
  // The row just past the counted ones is the terminator, so the array holds ZX_COMMAND_COUNT + 1
  // rows.
  const ZXCommandEntry& end = ZX_CommandTable[ZX_COMMAND_COUNT];
  EXPECT_EQ(end.word, nullptr);
  EXPECT_EQ(end.handler, nullptr);
  EXPECT_EQ(end.flag, -1);
  // Function form 2i + 1, statement form 2i + 2.
  EXPECT_EQ(2 * RowOf("about") + 1, 1);
  // Puts "openurl" in row 119, since 2 * 119 + 2 = 240.
  EXPECT_EQ(2 * RowOf("openurl") + 2, 240);
  EXPECT_EQ(RowOf("openredlines") + 1, RowOf("magnify"));
  EXPECT_EQ(RowOf("zerix_test"), 44);
  // Two words may share one handler, while each keeps its own row and so its own numbers.
  EXPECT_EQ(ZX_CommandTable[RowOf("exitzerix")].handler,
            ZX_CommandTable[RowOf("exitpictora")].handler);
  EXPECT_EQ(ZX_CommandTable[RowOf("magnify")].handler,
            ZX_CommandTable[RowOf("openmagnifier")].handler);
}

// Owns one context per test. The member initializer creates it before the constructor body
// registers the rows.
struct TableContext {
  BshContext* ctx = BSH_NewContext();
  TableContext() {
    for (const ZXCommandEntry* e = ZX_CommandTable; e->word; ++e) BSH_AddBuiltin(ctx, e);
  }
  ~TableContext() { BSH_FreeContext(ctx); }
};

TEST(ZxTable, EveryWordDispatchesToItsRow) {
  TableContext t;
  for (const ZXCommandEntry* e = ZX_CommandTable; e->word; ++e) {
    // Compares handler and trust rather than the entry's address, so the test does not depend on
    // whether the context stores the row itself.
    const ZXCommandEntry* found = BSH_FindBuiltin(t.ctx, e->word);
    ASSERT_NE(found, nullptr) << e->word;
    EXPECT_EQ(found->handler, e->handler) << e->word;
    EXPECT_EQ(found->trust, e->trust) << e->word;
  }
  // Lookup is case-sensitive: "zoom" is in the table, "Zoom" is not found.
  EXPECT_EQ(BSH_FindBuiltin(t.ctx, "Zoom"), nullptr);
  EXPECT_EQ(BSH_Run(t.ctx, "zerix_test -a b \"c d\" $x"), 1);
  EXPECT_EQ(BSH_Run(t.ctx, "zerix_test"), 1);
}

// The words documents may run. Anything added here widens what a page can
// make the viewer do.
TEST(ZxTable, RestrictedColumn) {
  // Compared as whole sets, so a missing word fails as well as an extra one; the order written
  // here does not matter.
  const std::set<std::string> expected = {"activatehotspot",
                                          "animate",
                                          "appendbuffer",
                                          "boxvis",
                                          "changegroup",
                                          "clearbuffer",
                                          "deactivatehotspot",
                                          "displayusertip",
                                          "displaywindow",
                                          "eraseusertip",
                                          "execute",
                                          "executelink",
                                          "export",
                                          "hidesheet",
                                          "highlight",
                                          "highlighthotspot",
                                          "magnify",
                                          "openmagnifier",
                                          "openurl",
                                          "pan",
                                          "popup",
                                          "queryaction",
                                          "querybuffer",
                                          "querycolornames",
                                          "querycolorrgb",
                                          "querycount",
                                          "querydisplaycenter",
                                          "querydisplaywidth",
                                          "querygroup",
                                          "queryhotspots",
                                          "querylinks",
                                          "querylist",
                                          "querylocation",
                                          "queryobject",
                                          "querypage",
                                          "querypixelheight",
                                          "querypixelwidth",
                                          "querypreference",
                                          "queryprint",
                                          "querysheet",
                                          "querysheets",
                                          "querytargetsheet",
                                          "querytargetwindow",
                                          "querywindowid",
                                          "querywindows",
                                          "queryzoombox",
                                          "queryzoomfactor",
                                          "queryzoomincrement",
                                          "setdisplay",
                                          "setmagnifier",
                                          "showsheet",
                                          "transformview",
                                          "unhighlighthotspot",
                                          "zerix_test",
                                          "zoom"};
  std::set<std::string> restricted;
  for (const ZXCommandEntry* e = ZX_CommandTable; e->word; ++e)
    if (e->trust == BSH_TRUST_RESTRICTED) restricted.insert(e->word);
  EXPECT_EQ(restricted, expected);
}

TEST(ZxTable, RestrictedTextsNamingOtherWordsRunNothing) {
  TableContext t;
  for (const ZXCommandEntry* e = ZX_CommandTable; e->word; ++e) {
    // These words are permitted at this trust level, so they would run instead of being refused.
    if (e->trust == BSH_TRUST_RESTRICTED) continue;
    const std::string text = std::string(e->word) + " -force -file x";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(BSH_RunWithTrust(t.ctx, BSH_TRUST_RESTRICTED, text.c_str()), 0) << text;
    // Both captures must be ended in every pass, as gtest allows only one active capture per
    // stream.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << text;  // no handler ran
    EXPECT_NE(err.find("not allowed"), std::string::npos) << text;
  }
  // Same context after all the refusals: a permitted word still runs and returns 1.
  EXPECT_EQ(BSH_RunWithTrust(t.ctx, BSH_TRUST_RESTRICTED, "zerix_test -a"), 1);
}

}  // namespace
