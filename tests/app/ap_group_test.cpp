// Groups of a sheet: names made, refused and renamed; deleting the target
// group; colour states that come back; flash colours of the window; the
// blink step.
#include "app/ap_group.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ap_dialogs.h"
#include "app/ap_sheet.h"
#include "foundation/ut_file.h"
#include "foundation/ut_time.h"
#include "model/ob_color.h"
#include "tests/app/group_fixture.h"
#include "tests/model/ob_kind_fixtures.h"

namespace {

using grouptest::Grobject;
using grouptest::GroupPicture;

class Groups : public grouptest::GroupTest {
 protected:
  void SetUp() override {
    grouptest::GroupTest::SetUp();
    Load({GroupPicture("main", Grobject("a", 5, 5, 45, 45) + Grobject("b", 45, 5, 85, 45))});
    sheet_ = SheetNamed("main");
  }
  std::string Color(const char* name) {
    OB_Group* g = OB_FindGroup(sheet_, name);
    return g && g->properties.color ? g->properties.color : "(none)";
  }
  OB_Sheet* sheet_ = nullptr;
};

TEST_F(Groups, NamesThatCannotNameAGroupAreRefused) {
  const struct {
    const char* name;
    int ok;
    int code;
  } cases[] = {{"none", 0, AP_ERR_GROUP_NAME_ILLEGAL},
               {"", 0, AP_ERR_GROUP_NAME_ILLEGAL},
               {"a", 0, AP_ERR_GROUP_EXISTS},
               {"c", 1, -1}};
  for (const auto& c : cases) {
    OB_Group* made = reinterpret_cast<OB_Group*>(1);
    EXPECT_EQ(AP_CreateGroup(sheet_, c.name, nullptr, &made), c.ok) << c.name;
    EXPECT_EQ(UT_LastError, c.code) << c.name;
    EXPECT_EQ(made != nullptr, c.ok == 1) << c.name;
  }
  // Renaming is held to the same rule: "none" would make the group no group.
  OB_Group* b = OB_FindGroup(sheet_, "b");
  for (const char* bad : {"none", ""}) {
    EXPECT_EQ(AP_RenameGroup(window_, b, bad), 0) << bad;
    EXPECT_EQ(UT_LastError, AP_ERR_GROUP_NAME_ILLEGAL);
  }
  EXPECT_EQ(AP_RenameGroup(window_, b, "a"), 0);
  EXPECT_EQ(UT_LastError, AP_ERR_GROUP_EXISTS);
  EXPECT_EQ(AP_RenameGroup(window_, b, "b"), 1);
  EXPECT_EQ(AP_RenameGroup(window_, b, "b2"), 1);
  EXPECT_EQ(OB_FindGroup(sheet_, "b2"), b);
}

// A group type has to be one the profile definitions know, and none is
// known here: every typed group is refused.
TEST_F(Groups, AnUnknownGroupTypeIsRefused) {
  for (int mode : {3, 4}) {
    record_.WindowMode = mode;
    OB_Group* made = reinterpret_cast<OB_Group*>(1);
    EXPECT_EQ(AP_CreateGroup(sheet_, "typed", "foo", &made), 0) << mode;
    EXPECT_EQ(UT_LastError, AP_ERR_GROUP_TYPE_UNKNOWN);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(OB_FindGroup(sheet_, "typed"), nullptr);
  }
  // An empty type is no type.
  EXPECT_EQ(AP_CreateGroup(sheet_, "plain", "", nullptr), 1);
}

// A redline group carries the login name, the short date and the text, each
// ended by its control mark.
TEST_F(Groups, RedlineGroupsCarryTheCreationTag) {
  ASSERT_EQ(record_.WindowMode, 3);
  OB_Group* made = nullptr;
  ASSERT_EQ(AP_CreateGroup(sheet_, "mark", nullptr, &made), 1);
  char* user = UT_GetUserName();
  char* date = UT_GetDateShort();
  const std::string expected = std::string(user && *user ? user : "(NONE)") + '\x01' +
                               (date ? date : "") + '\x02' + "Created redline object." + '\x03';
  std::free(user);
  std::free(date);
  ASSERT_NE(made->properties.comment, nullptr);
  EXPECT_EQ(std::string(made->properties.comment), expected);
  EXPECT_EQ(made->properties.commentWord, 1);
}

// Texts measure the properties of the group they are put in.
TEST_F(Groups, GroupingMeasuresTextsWithTheirNewGroup) {
  OB_Group* a = OB_FindGroup(sheet_, "a");
  ASSERT_TRUE(obtest::AddTextProperty(a, "rate", "12345678 litres"));
  auto text = [&](const char* content) {
    OB_Object* object = obtest::Append(sheet_, OB_KIND_TEXT, 10, 60);
    std::free(object->record.text.content.text);
    object->record.text.content.text = obtest::Wide(content);
    OB_UpdateObjectExtent(object);
    return object;
  };
  OB_Object* referring = text("at <rate>");
  OB_Object* plain = text("at 12345678 litres");
  auto width = [](OB_Object* o) { return o->record.text.extent[2] - o->record.text.extent[0]; };
  ASSERT_GT(width(plain), 0);
  EXPECT_LT(width(referring), width(plain));
  void* objects[] = {referring};
  ASSERT_EQ(AP_GroupObjects(window_, "a", nullptr, 1, objects, 1), 1);
  EXPECT_EQ(referring->record.text.group, a);
  EXPECT_FLOAT_EQ(width(referring), width(plain));
}

TEST_F(Groups, UniqueNamesFollowTheHighestNumber) {
  const struct {
    std::vector<const char*> existing;
    const char* base;
    const char* expected;  // null: no name can be made
  } cases[] = {
      {{}, nullptr, "group"},
      {{"group"}, nullptr, "group1"},
      {{"group", "group3"}, nullptr, "group4"},
      {{"group5"}, nullptr, "group6"},
      {{"groupx", "group007"}, nullptr, "group8"},
      {{"group99999999999999999999999"}, nullptr, "group1"},
      {{"group4294967296"}, nullptr, "group4294967297"},
      {{"group18446744073709551615"}, nullptr, nullptr},
      {{"Hotspot"}, "Hotspot", "Hotspot1"},
  };
  for (const auto& c : cases) {
    OB_Sheet* sheet = nullptr;
    OB_SheetProperties props{};
    props.name = const_cast<char*>("scratch");
    ASSERT_EQ(OB_AddSheet(window_, nullptr, &props, &sheet), 0);
    for (const char* n : c.existing) ASSERT_EQ(AP_CreateGroup(sheet, n, nullptr, nullptr), 1) << n;
    char* name = nullptr;
    const int ok = AP_MakeUniqueGroupName(sheet, c.base, &name);
    if (c.expected) {
      ASSERT_EQ(ok, 1);
      EXPECT_STREQ(name, c.expected);
    } else {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(name, nullptr);
    }
    std::free(name);
    OB_DestroySheet(sheet);
  }
}

TEST_F(Groups, DeletingTheTargetGroupClearsIt) {
  ASSERT_EQ(AP_SetTargetGroup(window_, "a", 0), 1);
  EXPECT_EQ(AP_GetTargetGroup(sheet_), OB_FindGroup(sheet_, "a"));
  EXPECT_EQ(AP_DeleteGroup(sheet_, "a"), 1);
  EXPECT_EQ(UT_LastError, AP_ERR_TARGET_GROUP);
  EXPECT_EQ(OB_FindGroup(sheet_, "a"), nullptr);
  EXPECT_EQ(AP_HasTargetGroup(sheet_), 0);
  EXPECT_EQ(AP_DeleteGroup(sheet_, "a"), 0);
  EXPECT_EQ(UT_LastError, AP_ERR_GROUP_MISSING);
  EXPECT_EQ(AP_DeleteGroup(sheet_, "b"), 1);
  EXPECT_EQ(UT_LastError, -1);
}

// Hover, highlight and link keep the colour they replace; "previous" brings
// it back and empties it.
TEST_F(Groups, PassingColourStatesComeBack) {
  OB_Group* a = OB_FindGroup(sheet_, "a");
  int32_t kept[3];
  AP_GetHoverRgb(kept);
  const int32_t green[3] = {0, 255, 0};
  AP_SetHoverColor(green, nullptr);
  const std::string hover = AP_GetHoverColor(window_)->name;
  const std::string highlight = AP_GetHighlightColor(window_)->name;
  ASSERT_NE(hover, highlight);
  const struct {
    const char* word;
    std::string color;
  } steps[] =
      {
          {"previous", "(none)"},  // nothing kept: native
          {"blue", "blue"},         {"hover", hover},
          {"hover", hover},  // entering again keeps the first colour replaced
          {"previous", "blue"},     {"previous", "(none)"},
          {"highlight", highlight}, {"hover", hover},
          {"previous", highlight},  {"native", "(none)"},
      };
  for (const auto& s : steps) {
    EXPECT_EQ(AP_SetGroupColor(window_, "main", a, s.word, 0, 0), 1) << s.word;
    EXPECT_EQ(Color("a"), s.color) << s.word;
  }
  AP_SetHoverColor(kept, nullptr);
}

TEST_F(Groups, FlashColoursComeFromTheWindow) {
  OB_Group* a = OB_FindGroup(sheet_, "a");
  EXPECT_EQ(AP_SetGroupFlashColor(window_, "main", a, "no such colour", 0), 0);
  EXPECT_STREQ(a->properties.flashColor, "red");
  OB_DefineColor(window_, "teal", std::vector<int32_t>{0, 128, 128}.data());
  EXPECT_EQ(AP_SetGroupFlashColor(window_, "main", a, "teal", 0), 1);
  EXPECT_STREQ(a->properties.flashColor, "teal");
  const char* names[] = {"a", "nosuch", nullptr};
  EXPECT_EQ(AP_SetGroupsVisibility(window_, "main", 0, names, 0, 0), 0);
  EXPECT_EQ(UT_LastError, AP_ERR_GROUP_MISSING);
}

std::vector<WSYS_TimerSpec> g_armed;
int g_kills = 0;
int ArmTimer(WSYS_TimerSpec* t) {
  g_armed.push_back(*t);
  return 1;
}
void KillTimer(int) {
  ++g_kills;
}

TEST_F(Groups, BlinkStepsAlternateAndStop) {
  WSYS_GetHookTable()->SetTimer = ArmTimer;
  WSYS_GetHookTable()->KillTimer = KillTimer;
  AP_SetFlashDuration(1.0f);
  AP_SetNativeDuration(0.5f);
  OB_Group* a = OB_FindGroup(sheet_, "a");
  ASSERT_EQ(AP_SetGroupVisibility(window_, "main", a, 2, 0, 0), 1);
  g_armed.clear();
  AP_BlinkStep(0);
  // The guard timer, then the next step: the flash look for FlashDuration.
  ASSERT_EQ(g_armed.size(), 2u);
  EXPECT_EQ(g_armed[0].phase, 3);
  EXPECT_EQ(g_armed[1].phase, 1);
  EXPECT_EQ(g_armed[1].period, 1000);
  EXPECT_EQ(window_->properties.displayMode, 2);
  g_armed.clear();
  AP_BlinkStep(1);
  ASSERT_EQ(g_armed.size(), 2u);
  EXPECT_EQ(g_armed[1].phase, 0);
  EXPECT_EQ(g_armed[1].period, 500);
  EXPECT_EQ(window_->properties.displayMode, 1);
  // Pausing and resuming keeps the step that was armed.
  AP_PauseHighlightTimer();
  g_armed.clear();
  AP_ResumeHighlightTimer();
  ASSERT_EQ(g_armed.size(), 1u);
  EXPECT_EQ(g_armed[0].phase, 0);
  // Without a blinking group the step stops the timer and the blink look.
  ASSERT_EQ(AP_SetGroupVisibility(window_, "main", a, 1, 0, 0), 1);
  g_armed.clear();
  const int kills = g_kills;
  AP_BlinkStep(0);
  ASSERT_EQ(g_armed.size(), 1u);  // the guard only
  EXPECT_GT(g_kills, kills);
  EXPECT_EQ(window_->properties.displayMode, 0);
}

// Each picture of a drawing starts outside the structures the pictures
// before it left open, whether or not the picture just before it had any;
// an open structure keeps its own content (a nested one joins the group
// around it).
using PictureGroups = grouptest::GroupTest;
TEST_F(PictureGroups, ALaterPictureStartsOutsideTheStructuresLeftOpen) {
  const std::string open = "BEGAPS 'g' 'grobject' STLIST;\nBEGAPSBODY;\nRECT (5,5) (45,45);\n";
  const std::string nested = "BEGAPS 'n' 'grobject' STLIST;\nBEGAPSBODY;\n" + open;
  const std::string plain = "RECT (50,50) (60,60);\n";
  Load({GroupPicture("a", open), GroupPicture("b", plain), GroupPicture("c", nested),
        GroupPicture("d", plain), GroupPicture("e", plain),
        GroupPicture("f", Grobject("x", 5, 5, 45, 45)), GroupPicture("g", plain)});
  const struct {
    const char* sheet;
    int groups;
  } cases[] = {{"a", 1}, {"b", 0}, {"c", 1}, {"d", 0}, {"e", 0}, {"f", 1}, {"g", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    OB_Sheet* sheet = SheetNamed(c.sheet);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(OB_SheetMoreOf(sheet)->groups.count, c.groups);
    if (c.groups == 0) {
      EXPECT_EQ(sheet->objects.count, 1);
    }
  }
}

}  // namespace
