// The group and hotspot commands: what documents may run (the loader's own
// texts pass, changes of names and extensions do not), changegroup's
// passes, group creation and deletion, pop-up entries and openurl's rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ap_execute.h"
#include "app/ap_group.h"
#include "app/ap_group_ext.h"
#include "app/ap_hotspot.h"
#include "app/ap_link.h"
#include "bsh/bsh.h"
#include "commands/zx_commands.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "tests/app/group_fixture.h"

namespace {

using grouptest::Attribute;
using grouptest::Grobject;
using grouptest::GroupPicture;

// Every message box is kept as "title: text". The tests compare the last entry, so a refusal is
// checked by its reason as well as by its result.
std::vector<std::string> g_boxes;
int RecordBox(OB_Window*, const char* text, const char* title, int) {
  g_boxes.push_back(std::string(title) + ": " + text);
  return 1;
}

// Holds copies of the strings, so a test can look at them after the command has returned. The
// object is kept as a bare pointer and compared with the group.
struct Popup {
  void* object;
  std::string title;
  std::vector<std::string> labels, commands;
};
std::vector<Popup> g_popups;
int RecordPopup(OB_Window*, void* object, const char* title, const char* const* labels,
                const char* const* commands, int count, int, int) {
  Popup p{object, title ? title : "(none)", {}, {}};
  // Label and command are added together, so the two vectors have equal lengths and the same index
  // belongs to one entry.
  for (int i = 0; i < count; ++i) p.labels.push_back(labels[i]), p.commands.push_back(commands[i]);
  g_popups.push_back(p);
  return 1;
}

std::vector<std::vector<std::string>> g_opened;
// Stands in for the host's browser call and copies the words it is given; the number of entries
// tells how many addresses got through.
int RecordOpenUrl(int argc, char** argv) {
  g_opened.emplace_back(argv, argv + argc);
  return 1;
}

class GroupCommands : public grouptest::GroupTest {
 protected:
  void SetUp() override {
    grouptest::GroupTest::SetUp();
    // Set after the base SetUp, so that these recorders replace whatever it may have entered for
    // the same hooks.
    WSYS_GetHookTable()->MessageBox = RecordBox;
    WSYS_GetHookTable()->PopupMenu = RecordPopup;
    g_boxes.clear();
    g_popups.clear();
    Load({GroupPicture("main", Grobject("g", 5, 5, 20, 20) + Grobject("h", 25, 5, 40, 20))});
    sheet_ = SheetNamed("main");
    // The pointer is kept for the whole test: a rename must leave the same object behind, which
    // the tests prove by finding it under the new name.
    g_ = OB_FindGroup(sheet_, "g");
  }
  // The text goes through the interpreter, unlike a direct call of a handler, so quoting, option
  // parsing and the trust level are all part of the test.
  int Run(const std::string& text, int trust = BSH_TRUST_FULL) {
    return AP_ExecuteCommandWithTrust(AP_GetCommandContext(), trust, text.c_str());
  }
  // A group that does not exist and one without a colour both give "(none)"; tests that need the
  // difference look the group up themselves.
  std::string Color(const char* name) {
    OB_Group* group = OB_FindGroup(sheet_, name);
    return group && group->properties.color ? group->properties.color : "(none)";
  }
  OB_Sheet* sheet_ = nullptr;
  OB_Group* g_ = nullptr;
};

// Every text the loader writes into a drawing's groups runs under the
// document's trust; each word documents may not use is refused.
TEST_F(GroupCommands, LoaderTextsPassTheDocumentProfile) {
  // Static because the handler below must turn into a plain function pointer, which a lambda with
  // captures cannot do.
  static std::vector<std::string> reached;
  reached.clear();
  BshContext* context = BSH_NewContext();
  ASSERT_NE(context, nullptr);
  for (const ZXCommandEntry* e = ZX_CommandTable; e->word; ++e) {
    // The entry is copied and its handler alone replaced. The rest of the real table's entry
    // reaches the context unchanged, while no real command runs.
    ZXCommandEntry row = *e;
    row.handler = [](BshContext*, int, char** argv) {
      reached.push_back(argv[0]);
      return 1;
    };
    ASSERT_EQ(BSH_AddBuiltin(context, &row), 1);
  }
  const char* const loaderTexts[] = {
      "changegroup -color \"red\";changegroup -visibility on",
      "changegroup -visibility off;changegroup -color native",
      "changegroup -visibility on",
      "changegroup -visibility off",
      "appendbuffer -string \"h0:L1%\\\\\"",
      "execute -extension \"L1\"",
      "popup -title \"Parts\" -link \"L1\" \"L1\" -link \"L2\" \"L2\"",
      "eraseusertip;execute -extension \"linkuri\"",
      "displayusertip -tip \"<screentip>\"",
      "eraseusertip",
  };
  for (const char* text : loaderTexts) {
    reached.clear();
    EXPECT_EQ(BSH_RunWithTrust(context, BSH_TRUST_RESTRICTED, text), 1) << text;
    // A result of 1 alone could come from a text that ran nothing; this shows that at least one
    // handler was reached.
    EXPECT_FALSE(reached.empty()) << text;
  }
  testing::internal::CaptureStderr();
  for (const char* text : {"savewindow -file /tmp/x.cgm", "deletegroup -group g",
                           "creategroup -group x", "openfile -file /etc/passwd",
                           "displayvideo -sheet s -group g -file x", "exitpictora -force"}) {
    reached.clear();
    // Result 0 and an empty record together show that the word was stopped before its handler. The
    // notices go to stderr, which is captured to keep the test's output readable.
    EXPECT_EQ(BSH_RunWithTrust(context, BSH_TRUST_RESTRICTED, text), 0) << text;
    EXPECT_TRUE(reached.empty()) << text;
  }
  testing::internal::GetCapturedStderr();
  BSH_FreeContext(context);
}

TEST_F(GroupCommands, DocumentsChangeDisplayStatesOnly) {
  record_.WindowMode = 4;
  const std::string before = g_->properties.name;
  testing::internal::CaptureStdout();
  // The second text puts a permitted -color before a refused -groupname: the text must be judged
  // as a whole before any part of it is carried out.
  for (const char* text :
       {"changegroup -group g -groupname other", "changegroup -group g -color blue -groupname x",
        "changegroup -group g -add Price -nogtl -type number -value 1",
        "changegroup -all -delete name", "changegroup -group g -extension name -value x",
        "changegroup -group g -viewcontextdisplay on"}) {
    EXPECT_EQ(Run(text, BSH_TRUST_RESTRICTED), 0) << text;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(OB_FindGroup(sheet_, "g"), g_);
  EXPECT_EQ(Color("g"), "(none)");  // the refused text changed nothing at all
  // The refused -add Price left no definition on the group.
  EXPECT_EQ(g_->propertyList.count, 0);
  // Colour, visibility and sensitivity are what a document may set. The word flash is stored as 3
  // and off as 0; in the tests below blink is stored as 2.
  EXPECT_EQ(Run("changegroup -group g -color blue -visibility flash -sensitivity off",
                BSH_TRUST_RESTRICTED),
            1);
  EXPECT_EQ(Color("g"), "blue");
  EXPECT_EQ(g_->properties.visibility, 3);
  EXPECT_EQ(g_->properties.sensitivity, 0);
  // -all reaches h too, which no earlier text has touched.
  EXPECT_EQ(Run("changegroup -all -flashcolor red -visibility on", BSH_TRUST_RESTRICTED), 1);
  EXPECT_EQ(OB_FindGroup(sheet_, "h")->properties.visibility, 1);
}

TEST_F(GroupCommands, ChangeGroupPasses) {
  record_.WindowMode = 4;
  EXPECT_EQ(Run("changegroup -group g"), 0);
  // The passes work in turn: the colour is set before the unknown visibility fails, so the command
  // returns 0 and g is blue all the same. Unlike a refusal by trust, an error here does not undo
  // what came before.
  EXPECT_EQ(Run("changegroup -group g -color blue -visibility sideways"), 0);
  EXPECT_EQ(Color("g"), "blue");
  // A -color with no value before the next option is no error, and the visibility behind it is
  // still carried out.
  EXPECT_EQ(Run("changegroup -group g -color -visibility blink"), 1);
  EXPECT_EQ(g_->properties.visibility, 2);
  EXPECT_EQ(Run("changegroup -all -viewcontextdisplay on"), 0);
  EXPECT_EQ(Run("changegroup -group nosuch -color red"), 0);
  // Extensions defined on the spot, set, cleared and refused.
  EXPECT_EQ(Run("changegroup -group g -add Price -nogtl -type number -value 12 -ctype range "
                "-cvalue 0 100"),
            1);
  // The range was set to 0 to 100 just above, so 500 is refused and 50 passes.
  EXPECT_EQ(Run("changegroup -group g -extension Price -value 500"), 0);
  EXPECT_EQ(g_boxes.back(),
            "Change Group Error: The value entered is not within the constraint of an extension "
            "contained in one of the groups entered");
  EXPECT_EQ(Run("changegroup -group g -extension Price -value 50"), 1);
  // The value none empties the extension without removing it: the definition is still found, with
  // hasValue 0.
  EXPECT_EQ(Run("changegroup -group g -extension Price -value none"), 1);
  TA_Definition* d = nullptr;
  ASSERT_EQ(AP_FindGroupExtension(g_, "Price", &d), 1);
  EXPECT_EQ(d->hasValue, 0);
  // The definition found by AP_FindGroupExtension is released by the caller.
  TA_FreeDefinition(d, TA_MASK_ALL, 1);
  // The same kind of definition passed above with -nogtl. Without that word the name must be in
  // the template library, and Price is not.
  EXPECT_EQ(Run("changegroup -group g -add Price -type number"), 0);
  EXPECT_EQ(g_boxes.back(),
            "Change Group Error: The Extension Template is not contained in the Group Template "
            "Library");
  // Renames: names in use and names that cannot name a group.
  EXPECT_EQ(Run("changegroup -group g -groupname h"), 0);
  EXPECT_EQ(g_boxes.back(), "Change Group Error: Group Name already exists");
  EXPECT_EQ(Run("changegroup -group g -groupname none"), 0);
  EXPECT_EQ(g_boxes.back(), "Change Group Error: Specified group name is illegal");
  EXPECT_EQ(Run("changegroup -group g -groupname g2"), 1);
  // The renamed group is the same object, so pointers held to it stay good.
  EXPECT_EQ(OB_FindGroup(sheet_, "g2"), g_);
}

TEST_F(GroupCommands, CreateAndDeleteGroups) {
  EXPECT_EQ(Run("creategroup -group"), 0);  // only in author windows
  record_.WindowMode = 4;
  // No group type is known to the profile definitions.
  EXPECT_EQ(Run("creategroup -group foo -type foo"), 0);
  EXPECT_EQ(g_boxes.back(), "Create Group Error: Specified group type does not exist");
  EXPECT_EQ(OB_FindGroup(sheet_, "foo"), nullptr);
  // A change of target group with refresh clears the selection made under
  // the old one first; without refresh the selection stays.
  OB_Object** members = nullptr;
  int count = 0;
  // The array belongs to the caller and is freed right after use; the objects in it belong to the
  // sheet and stay valid.
  ASSERT_EQ(OB_ListGroupObjects(OB_FindGroup(sheet_, "h"), &members, &count), 0);
  ASSERT_GT(count, 0);
  OB_Object* member = members[0];
  std::free(members);
  // The state bit is set by hand in place of a user's selection. It must survive the change to h
  // without refresh and the repeated h with refresh, and go when the target moves from h to g with
  // refresh.
  member->state |= OB_OBJECT_SELECTED;
  EXPECT_EQ(AP_SetTargetGroup(window_, "h", 0), 1);
  EXPECT_NE(member->state & OB_OBJECT_SELECTED, 0u);
  EXPECT_EQ(AP_SetTargetGroup(window_, "h", 1), 1);  // no change
  EXPECT_NE(member->state & OB_OBJECT_SELECTED, 0u);
  EXPECT_EQ(AP_SetTargetGroup(window_, "g", 1), 1);
  EXPECT_EQ(member->state & OB_OBJECT_SELECTED, 0u);
  // A null name takes the target away, so the groups created next do not start from g as target.
  EXPECT_EQ(AP_SetTargetGroup(window_, nullptr, 0), 1);
  // With no name given the command picks one: the first run makes "group", and the second, finding
  // that taken, makes "group1". The newest group becomes the target, which is why group1 cannot be
  // deleted below while group can.
  EXPECT_EQ(Run("creategroup -group"), 1);
  EXPECT_EQ(Run("creategroup -group"), 1);
  EXPECT_NE(OB_FindGroup(sheet_, "group"), nullptr);
  EXPECT_EQ(AP_GetTargetGroup(sheet_), OB_FindGroup(sheet_, "group1"));
  EXPECT_EQ(Run("creategroup -group none"), 0);
  EXPECT_EQ(g_boxes.back(), "Create Group Error: Specified group name is illegal");
  EXPECT_EQ(Run("creategroup -group g"), 0);
  EXPECT_EQ(g_boxes.back(), "Create Group Error: Specified group already exists");
  // The target group is refused and stays; others go.
  EXPECT_EQ(Run("deletegroup -group group1"), 0);
  EXPECT_EQ(g_boxes.back(),
            "Delete Group Error: Specified group is a target group and cannot be deleted");
  EXPECT_NE(OB_FindGroup(sheet_, "group1"), nullptr);
  EXPECT_EQ(Run("deletegroup -group group"), 1);
  EXPECT_EQ(OB_FindGroup(sheet_, "group"), nullptr);
  EXPECT_EQ(Run("deletegroup -group group"), 0);
  EXPECT_EQ(g_boxes.back(), "Delete Group Error: Specified group does not exist");
  // Group g exists on the current sheet, yet the message speaks of the sheet: a named sheet that
  // is not found ends the command.
  EXPECT_EQ(Run("deletegroup -sheet nosuch -group g"), 0);
  EXPECT_EQ(g_boxes.back(), "Delete Group Error: Specified sheet does not exist");
}

TEST_F(GroupCommands, PopupEntriesComeInPairs) {
  AP_SetHostType(AP_HOST_PLUGIN);
  // A link takes two words, label and command. The word extra is passed over, and the last -link,
  // with a label and no command, makes no entry, so one pair is left.
  EXPECT_EQ(Run("popup -group g -title Parts -link Open openfile extra -link Close"), 1);
  ASSERT_EQ(g_popups.size(), 1u);
  EXPECT_EQ(g_popups[0].object, g_);
  EXPECT_EQ(g_popups[0].title, "Parts");
  EXPECT_EQ(g_popups[0].labels, (std::vector<std::string>{"Open"}));
  EXPECT_EQ(g_popups[0].commands, (std::vector<std::string>{"openfile"}));
  // With no complete pair there is no menu to show, and the command fails.
  EXPECT_EQ(Run("popup -group g -link Close"), 0);
  std::string many = "popup -group g";
  for (int i = 0; i < 950; ++i) many += " -link l" + std::to_string(i) + " c";
  EXPECT_EQ(Run(many), 1);
  // Of the 950 pairs 899 are kept. The surplus is dropped without making the command fail.
  EXPECT_EQ(g_popups.back().labels.size(), 899u);
  AP_SetHostType(AP_HOST_RUNTIME);
  EXPECT_EQ(Run("popup -group g -link Open openfile"), 0);  // the plug-in's windows only
}

TEST_F(GroupCommands, HighlightAndExecute) {
  EXPECT_EQ(Run("highlight -group g"), 1);
  // Highlighting works through the group's colour property, so -off leaves the group with no
  // colour, as it was before.
  EXPECT_EQ(Color("g"), AP_GetHighlightColor(window_)->name);
  EXPECT_EQ(Run("highlight -group g -off"), 1);
  EXPECT_EQ(Color("g"), "(none)");
  // The colours are set even when -nodisplay is given.
  EXPECT_EQ(Run("highlight -all -nodisplay"), 1);
  EXPECT_EQ(Color("h"), AP_GetHighlightColor(window_)->name);
  // Without an extension named, or with one the group does not have, there is nothing to run and
  // the result is 0.
  EXPECT_EQ(Run("execute -group g"), 0);
  EXPECT_EQ(Run("execute -group g -extension nothing"), 0);
  // The same window refuses hotspot changes under the plug-in host and accepts them under the
  // run-time host; deactivating shows as sensitivity 0.
  AP_SetHostType(AP_HOST_PLUGIN);
  EXPECT_EQ(Run("activatehotspot -sheet main -hotspot g"), 0);  // author windows only here
  AP_SetHostType(AP_HOST_RUNTIME);
  EXPECT_EQ(Run("deactivatehotspot -sheet main -hotspot g"), 1);
  EXPECT_EQ(g_->properties.sensitivity, 0);
}

TEST_F(GroupCommands, OpenUrlSendsOnlyPageAddresses) {
  AP_SetHostOpenUrl(RecordOpenUrl);
  g_opened.clear();
  testing::internal::CaptureStdout();
  // Web addresses, picture references and relative names pass. The script scheme is refused plain,
  // behind a leading blank in mixed case, and with a tab inside the word; so are file addresses, a
  // frame name with a semicolon and a -frame without a name.
  const struct {
    const char* text;
    int result;
  } cases[] = {
      {"openurl http://plotwing.example/a -frame _blank", 1},
      {"openurl \"#pictid(detail)\"", 1},
      {"openurl parts.html", 1},
      {"openurl javascript:alert(1)", 0},
      {"openurl \" JaVaScRiPt:alert(1)\"", 0},
      {"openurl \"java\tscript:x\"", 0},
      {"openurl file:///etc/passwd", 0},
      {"openurl http://plotwing.example/ -frame \"a;b\"", 0},
      {"openurl http://plotwing.example/ -frame", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.text, BSH_TRUST_RESTRICTED), c.result) << c.text;
  testing::internal::GetCapturedStdout();
  // Taken out again here, because the recorder was set by a call of its own and not through the
  // hook table.
  AP_SetHostOpenUrl(nullptr);
  // Three rows expect 1, so three entries mean that no refused address reached the host.
  EXPECT_EQ(g_opened.size(), 3u);
}

}  // namespace
