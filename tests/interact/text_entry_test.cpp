// Text typed into the drawing, with the window system's key wait answered
// from a list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/ap_event.h"
#include "app/ap_markup.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "interact/ap_text_entry.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// Types into AP_EnterText from a fixed list of events and checks both the returned buffer and what
// stood on the sheet meanwhile. NextKey, installed as the GetTextEntryEvent hook, first notes the
// text object at the end of g_sheet and then hands out the next event, so each entry of g_shown is
// the text before that event takes effect. An empty list answers null, which ends the entry. A
// test must make g_sheet the target sheet first, or nothing starts.
std::vector<EVT_Event> g_keys;
std::vector<std::string> g_shown;  // the text object's content at each wait
OB_TextAttributes g_looks{};       // the shown text's attributes at the last wait
OB_Sheet* g_sheet = nullptr;
std::vector<std::string> g_prompts;

int AcceptRecord(AP_WindowData*, void*) {
  return 1;
}

EVT_Event* NextKey(PromptContext*) {
  // Static, because the caller gets its address after the list's own copy has been erased. The
  // next call overwrites it.
  static EVT_Event current;
  std::string text;
  // Takes the shown text to be the last object on the sheet. With another kind there, or no
  // object, an empty string is noted.
  if (g_sheet != nullptr && g_sheet->objects.tail != nullptr) {
    auto* object = OB_ListRecord<OB_Object>(g_sheet->objects.tail);
    if (object->kind == OB_KIND_TEXT) {
      auto* shown = static_cast<HV_TextObject*>(OB_KindRecord(object));
      for (const uint16_t* c = shown->content.text; *c; ++c) text.push_back(static_cast<char>(*c));
      // Copies the colour pointer, not the colour; the redline test reads through it after the
      // entry has ended.
      g_looks = shown->attributes;
    }
  }
  g_shown.push_back(text);
  if (g_keys.empty()) return nullptr;
  current = g_keys.front();
  g_keys.erase(g_keys.begin());
  return &current;
}
void Prompt(OB_Window*, const char* text) {
  g_prompts.push_back(text ? text : "(cleared)");
}

EVT_Event Key(int character) {
  EVT_Event e{};
  e.type = EVT_KEY_PRESS;
  e.character = static_cast<unsigned char>(character);
  return e;
}
// The code becomes the event type as it stands. In these tests 1 cancels the entry and 2 leaves
// the text unchanged.
EVT_Event Click(int code) {
  EVT_Event e{};
  e.type = code;
  return e;
}

class TypedText : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OB_CreateApplication(15), 0);
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
    ASSERT_EQ(OB_PutWindowSize(window_, 400, 300), 0);
    WSYS_HookTable* hooks = WSYS_GetHookTable();
    hooks->InitWindowData = AcceptRecord;
    hooks->GetTextEntryEvent = NextKey;
    hooks->SetPromptAreaText = Prompt;
    ASSERT_EQ(AP_CreateWindowData(window_, nullptr), 1);
    std::string name = "notes";
    OB_SheetProperties p{};
    p.name = name.data();
    p.scale = 1;
    ASSERT_EQ(OB_AddSheet(window_, nullptr, &p, &g_sheet), 0);
    g_keys.clear();
    g_shown.clear();
    g_prompts.clear();
  }
  void TearDown() override {
    AP_DestroyWindowData(window_);
    AP_TermApp();
    WSYS_ClearHookTable();
    OB_DestroyApplication();
    g_sheet = nullptr;
  }
  // The maximum leaves out the closing zero, so callers pass one less than the buffer's size, such
  // as 15 for 16.
  int Enter(char* buffer, int maximum) {
    const UT_Point at{50, 60};
    return AP_EnterText(window_, buffer, maximum, &at, 4, nullptr);
  }
  OB_Window* window_ = nullptr;
};

}  // namespace

TEST_F(TypedText, KeysBuildTheTextShownWithItsCaret) {
  EXPECT_EQ(OB_SetTargetSheet(g_sheet), 0);
  // Taken before the entry, to show that the temporary text object is removed again.
  const int before = g_sheet->objects.count;
  char buffer[16] = "";
  // Seven events, seven waits. The first backspace (8) finds no text and changes nothing, the
  // second takes the b, and the line feed (10) ends the entry.
  g_keys = {Key(8), Key('a'), Key('b'), Click(2), Key(8), Key('c'), Key(10)};
  EXPECT_EQ(Enter(buffer, 15), 1);
  EXPECT_STREQ(buffer, "ac");
  EXPECT_EQ(g_shown, (std::vector<std::string>{"_", "_", "a_", "ab_", "ab_", "a_", "ac_"}));
  EXPECT_EQ(g_sheet->objects.count, before);  // the shown text is gone again
  EXPECT_EQ(g_prompts, (std::vector<std::string>{"Enter text", "(cleared)"}));
}

TEST_F(TypedText, CancelEmptiesAndTheMaximumEndsTheEntry) {
  EXPECT_EQ(OB_SetTargetSheet(g_sheet), 0);
  char buffer[4] = "";
  g_keys = {Key('x'), Click(1)};
  EXPECT_EQ(Enter(buffer, 3), 0);
  EXPECT_STREQ(buffer, "");
  g_keys = {Key('a'), Key('b'), Key('c'), Key('d'), Key('e')};
  EXPECT_EQ(Enter(buffer, 3), 1);  // full: ended, nothing past the buffer
  EXPECT_STREQ(buffer, "abc");
  // The third key fills the buffer and ends the entry without another wait, so d and e stay in the
  // list.
  EXPECT_EQ(g_keys.size(), 2u);
  g_keys = {Key('z')};  // then the wait answers nothing: the entry stops
  std::strcpy(buffer, "");
  // Running out of events returns 1 and keeps the text, unlike a cancel, which returns 0 and
  // empties it.
  EXPECT_EQ(Enter(buffer, 3), 1);
  EXPECT_STREQ(buffer, "z");
}

// In a redline window the typed text takes fresh default attributes in the
// redline colour at the default sheet's text height; elsewhere the default
// sheet's own text attributes.
TEST_F(TypedText, RedlineWindowsTypeInTheRedlineLooks) {
  EXPECT_EQ(OB_SetTargetSheet(g_sheet), 0);
  OB_TextAttributes* fresh = nullptr;
  ASSERT_EQ(OB_NewDefaultAttributes(nullptr, nullptr, &fresh), 0);
  const float freshExpansion = fresh->expansion;
  OB_FreeTextAttributes(fresh, OB_TEXT_ALL, 1);
  OB_TextAttributes own{};
  own.height = 7.5f;
  // Made to differ from a fresh set's expansion, so the last check can tell which of the two
  // sources the typed text took.
  own.expansion = freshExpansion + 1;
  ASSERT_EQ(OB_PutTextAttributes(nullptr, &own, OB_TEXT_HEIGHT | OB_TEXT_EXPANSION), 0);
  OB_TextAttributes* defaults = nullptr;
  ASSERT_EQ(OB_GetTextAttributes(nullptr, &defaults, OB_TEXT_ALL), 0);
  ASSERT_NE(defaults->color, nullptr);
  // Copied as numbers, because the attributes are freed two statements later.
  const std::vector<int> ownColour{defaults->color->red, defaults->color->green,
                                   defaults->color->blue};
  OB_FreeTextAttributes(defaults, OB_TEXT_ALL, 1);
  const OB_ColorEntry* red = AP_GetRedlineColor();
  const std::vector<int> redline{red->red, red->green, red->blue};
  // With equal colours the loop below could not tell the modes apart.
  ASSERT_NE(ownColour, redline);
  for (int mode : {AP_MODE_RUNTIME, AP_MODE_RUNTIME_REDLINE, AP_MODE_AUTHOR_REDLINE}) {
    SCOPED_TRACE(mode);
    AP_GetWindowData(window_)->WindowMode = mode;
    char buffer[8] = "";
    g_keys = {Key('r'), Key(10)};
    EXPECT_EQ(Enter(buffer, 7), 1);
    EXPECT_FLOAT_EQ(g_looks.height, 7.5f);
    ASSERT_NE(g_looks.color, nullptr);
    const std::vector<int> colour{g_looks.color->red, g_looks.color->green, g_looks.color->blue};
    const bool redlining = mode != AP_MODE_RUNTIME;
    EXPECT_EQ(colour, redlining ? redline : ownColour);
    EXPECT_FLOAT_EQ(g_looks.expansion, redlining ? freshExpansion : freshExpansion + 1);
  }
}

TEST_F(TypedText, NothingStartsWithoutATargetSheet) {
  char buffer[8] = "";
  g_keys = {Key('a'), Key(10)};
  // SetUp adds a sheet but does not make it the target, so the entry returns before its first wait
  // and its first prompt text.
  EXPECT_EQ(Enter(buffer, 7), 0);
  EXPECT_TRUE(g_shown.empty());
  EXPECT_TRUE(g_prompts.empty());
}
