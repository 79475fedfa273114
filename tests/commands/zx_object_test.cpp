// queryobject and changeobject on a drawing with one object of each class:
// answers as a table (as text and captured), the "all", "sort" and
// "coordinates" rules, each change read back, and the refused values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ap_object_edit.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "bsh/bsh.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "platform/win32/user_ui.h"
#include "platform/win32/win_window.h"
#include "tests/commands/command_fixture.h"

namespace {

class ObjectCommands : public cmdtest::CommandTest {
 protected:
  std::string Body() const override {
    return "LINEWIDTHMODE abs;\nLINEWIDTH 1;\nLINECOLR 0 0 0;\nLINE (0,0) (10,0) (10,10);\n"
           "INTSTYLE solid;\nFILLCOLR 255 0 0;\nRECT (20,0) (30,10);\n"
           "ARC3PT (40,0) (45,5) (50,0);\n"
           "MARKER (60,5);\n"
           "CHARHEIGHT 3;\nTEXTCOLR 0 0 255;\nTEXT (70,0) final \"hello\";\n"
           "CELLARRAY 80 0 90 10 90 0 2 1 255 255 0 0 0 255 0;\n";
  }
  std::vector<OB_Object*> Objects() {
    std::vector<OB_Object*> list;
    OB_Sheet* sheet = AP_GetTargetSheet(window_);
    OB_Object* object = nullptr;
    while (OB_NextObjectOfKind(sheet, &object, OB_ALL_KINDS) == 0 && object) list.push_back(object);
    return list;
  }
  // Selects exactly the objects given.
  void Select(const std::vector<OB_Object*>& chosen) {
    for (OB_Object* o : Objects()) OB_UnselectObject(o);
    for (OB_Object* o : chosen) OB_SelectObject(o);
  }
  std::string Query(std::vector<std::string> options) {
    options.insert(options.begin(), "queryobject");
    Run(ACMD_QueryObject, options);
    return Answer();
  }
};

TEST_F(ObjectCommands, EachClassAnswersItsOwnOptions) {
  const std::vector<OB_Object*> objects = Objects();
  ASSERT_EQ(objects.size(), 6u);
  struct Case {
    size_t index;
    std::vector<std::string> options;
    const char* answer;
  };
  const Case cases[] = {
      {0,
       {"-type", "-group", "-edgecolor", "-edgestyle", "-coordinates"},
       "polyline|no group|black|Solid|3|0.000000  0.000000|10.000000  0.000000|10.000000  "
       "10.000000"},
      // Answers come in the command's own order, whatever the order asked;
      // the metafile never turns the edge on.
      {1, {"-type", "-fillcolor", "-fillpattern", "-edgevisibility"}, "polyline|off|red|Solid"},
      {2,
       {"-type", "-coordinates"},
       "arc|3|45.000000  0.000000|50.000000  0.000000|40.000000  -0.000000"},
      {3, {"-type", "-imagecompression", "-imagetype"}, "polymarker|None"},
      {4,
       {"-type", "-textstring", "-textcolor", "-textheight", "-textjustification", "-textpath",
        "-coordinates"},
       "text|3.000000|blue|Bottom left|hello|right|1|70.000000  0.000000"},
      {5,
       {"-type", "-imagewidth", "-imageheight", "-imagetype"},
       "cell array|True color|2.000000|1.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Select({objects[c.index]});
    EXPECT_EQ(Query(c.options), c.answer);
  }
  // A polymarker has no coordinates to answer: the command ends there, and
  // no later option is answered.
  Select({objects[3]});
  EXPECT_EQ(Run(ACMD_QueryObject, {"queryobject", "-type", "-coordinates", "-symbolname"}), 0);
  EXPECT_EQ(Answer(), "polymarker");
  // Image options answer "None" for objects that are no cell array, and the
  // later options still read the object as what it is.
  Select({objects[4]});
  EXPECT_EQ(Query({"-imagecompression", "-imagewidth", "-textstring"}), "hello|None");
  // Captured by a script: the type also as its code.
  AP_SetScriptCapture(1);
  Select({objects[4]});
  Run(ACMD_QueryObject, {"queryobject", "-type", "-textheight"});
  const char* type = nullptr;
  int code = 0;
  float height = 0;
  ASSERT_EQ(AP_GetCapturedString(0, &type), 1);
  EXPECT_STREQ(type, "text");
  ASSERT_EQ(AP_GetCapturedInteger(0, &code), 1);
  EXPECT_EQ(code, 64);
  ASSERT_EQ(AP_GetCapturedSingle(0, &height), 1);
  EXPECT_FLOAT_EQ(height, 3.0f);
  AP_SetScriptCapture(0);
}

TEST_F(ObjectCommands, AllSortAndFirstObjectRules) {
  const std::vector<OB_Object*> objects = Objects();
  Select(objects);
  // Without "all" only the first object answers.
  EXPECT_EQ(Query({"-type"}), "polyline");
  // "all" with "surrounder": one box around every object.
  // (Boxes hold half the line width, one unit in the absolute mode.)
  EXPECT_EQ(Query({"-all", "-surrounder", "-type"}), "-0.500000  -0.500000  90.000000  10.500000");
  // Names, then "sort" with "name": the distinct names in strcmp order.
  const char* names[] = {"pump", "valve", "Axle", "pump", "", "valve"};
  for (size_t i = 0; i < objects.size(); ++i) {
    Select({objects[i]});
    if (*names[i]) {
      EXPECT_EQ(Run(ACMD_ChangeObject, {"changeobject", "-name", names[i]}), 1);
    }
  }
  Select(objects);
  EXPECT_EQ(Query({"-sort", "-name"}), "Axle\npump\nvalve");
  // Nothing selected: nothing to answer.
  Select({});
  EXPECT_EQ(Run(ACMD_QueryObject, {"queryobject", "-type"}), 0);
}

TEST_F(ObjectCommands, ChangesReadBackThroughQueryObject) {
  const std::vector<OB_Object*> objects = Objects();
  struct Case {
    size_t index;
    std::vector<std::string> change;
    std::vector<std::string> query;
    const char* answer;
  };
  const Case cases[] = {
      {0,
       {"-edgecolor", "green", "-edgestyle", "Dashed", "-edgewidth", "2"},
       {"-edgecolor", "-edgestyle", "-edgewidth"},
       "2.000000|green|Dashed"},
      {1,
       {"-fillcolor", "blue", "-fillpattern", "clear"},
       {"-fillcolor", "-fillpattern"},
       "blue|Clear"},
      {4,
       {"-textstring", "changed", "-textheight", "5", "-textcolor", "red"},
       {"-textstring", "-textheight", "-textcolor"},
       "5.000000|red|changed"},
      {4,
       {"-textjustification", "center center", "-textrotation", "90"},
       {"-textjustification", "-textrotation"},
       "Center center|90.000000"},
      {4, {"-textslant", "30"}, {"-textslant"}, "30.000000"},
      {4, {"-textyspacing", "-2"}, {"-textyspacing", "-textpath"}, "-2.000000|down"},
      {4, {"-textxspacing", "1.5"}, {"-textxspacing", "-textpath"}, "1.500000|right"},
      {4, {"-name", "label"}, {"-name"}, "label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change[0]);
    Select({objects[c.index]});
    std::vector<std::string> words{"changeobject"};
    words.insert(words.end(), c.change.begin(), c.change.end());
    EXPECT_EQ(Run(ACMD_ChangeObject, words), 1);
    EXPECT_EQ(Query(c.query), c.answer);
  }
}

TEST_F(ObjectCommands, RefusedValuesChangeNothing) {
  const std::vector<OB_Object*> objects = Objects();
  const std::string kLong(256, 'x');
  Select({objects[5]});
  struct Case {
    std::vector<std::string> words;
    const char* message;
  };
  const Case cases[] = {
      {{"-decorationposition", "middle"}, "The decoration location entered is not supported"},
      {{"-imagecompression", "zip"}, "The compression type entered is not supported"},
      {{"-imagetranscolor", "300", "0", "0"}, "The entered color specified in rgb is invalid"},
      {{"-imagetranscolor", "1", "2"}, "The entered color specified in rgb is invalid"},
      {{"-imagetranscolor", "-1", "0", "0"}, "The entered color specified in rgb is invalid"},
      {{"-imagetransparency", "maybe"}, nullptr},
      // Names longer than the field that keeps them are refused, not cut.
      {{"-textcolor", kLong}, "The value of -textcolor is too long: at most 255 characters are kept"},
      {{"-textfont", kLong}, "The value of -textfont is too long: at most 255 characters are kept"},
      {{"-decorationname", kLong},
       "The value of -decorationname is too long: at most 255 characters are kept"},
      {{"-edgecolor", kLong}, "The value of -edgecolor is too long: at most 255 characters are kept"},
      {{"-fillcolor", kLong}, "The value of -fillcolor is too long: at most 255 characters are kept"},
      {{"-fillpattern", kLong},
       "The value of -fillpattern is too long: at most 255 characters are kept"},
      {{"-color", kLong}, "The value of -color is too long: at most 255 characters are kept"},
      {{"-indirection", kLong},
       "The value of -indirection is too long: at most 255 characters are kept"},
      {{"-decorationposition", std::string(1024, 'p')},
       "The value of -decorationposition is too long: at most 1023 characters are kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    WinClearAnswers();
    std::vector<std::string> words{"changeobject", "-name", "kept"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(Run(ACMD_ChangeObject, words), 0);
    WinShownDialog shown{};
    if (c.message) {
      ASSERT_TRUE(WinLastDialog(&shown));
      EXPECT_STREQ(shown.text, c.message);
      EXPECT_STREQ(shown.caption, "Change Error");
    }
    EXPECT_EQ(objects[5]->name, nullptr);  // nothing was changed
  }
  // 255 is a byte: accepted.
  EXPECT_EQ(Run(ACMD_ChangeObject, {"changeobject", "-imagetranscolor", "255", "0", "10"}), 1);
  // A name of 256 characters is refused whole; one of 255 is kept whole.
  WinClearAnswers();
  EXPECT_EQ(Run(ACMD_ChangeObject, {"changeobject", "-name", kLong}), 0);
  WinShownDialog shown{};
  ASSERT_TRUE(WinLastDialog(&shown));
  EXPECT_STREQ(shown.text, "The value of -name is too long: at most 255 characters are kept");
  EXPECT_EQ(objects[5]->name, nullptr);
  const std::string longest(255, 'n');
  EXPECT_EQ(Run(ACMD_ChangeObject, {"changeobject", "-name", longest}), 1);
  EXPECT_EQ(Query({"-name"}), longest);
}

// A selection that is exactly one group, with nothing to change, goes to
// the group editor ("changegroup -selectedgroup -dialog"); with a change, or
// under the other group policy, the objects are changed themselves.
std::vector<std::string> g_groupEditorRuns;
int RecordGroupEditor(BshContext*, int argc, char** argv) {
  std::string words;
  for (int i = 0; i < argc; ++i) words += std::string(i ? " " : "") + argv[i];
  g_groupEditorRuns.push_back(words);
  return 1;
}

TEST_F(ObjectCommands, OneSelectedGroupIsHandedToTheGroupEditor) {
  // The group editor's word records what it is asked while the test runs.
  auto* entry = const_cast<ZXCommandEntry*>(BSH_FindBuiltin(AP_GetCommandContext(), "changegroup"));
  ASSERT_NE(entry, nullptr);
  const BshHandler saved = entry->handler;
  entry->handler = RecordGroupEditor;
  g_groupEditorRuns.clear();
  const std::vector<OB_Object*> objects = Objects();
  OB_GroupProperties properties{};
  properties.name = const_cast<char*>("pumps");
  properties.visibility = 1;
  OB_Group* group = nullptr;
  ASSERT_EQ(OB_AddGroup(AP_GetTargetSheet(window_), &properties, &group), 0);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(OB_SetObjectGroup(objects[i], group), 0);
  Select({objects[0], objects[1]});
  AP_SetGroupSelectionPolicy(1);
  EXPECT_EQ(Run(ACMD_ChangeObject, {"changeobject"}), 1);
  EXPECT_EQ(g_groupEditorRuns, (std::vector<std::string>{"changegroup -selectedgroup -dialog"}));
  EXPECT_EQ(Run(ACMD_ChangeObject, {"changeobject", "-edgecolor", "red"}), 1);
  EXPECT_EQ(g_groupEditorRuns.size(), 1u);
  EXPECT_EQ(Query({"-edgecolor"}), "red");
  AP_SetGroupSelectionPolicy(0);
  Run(ACMD_ChangeObject, {"changeobject"});
  EXPECT_EQ(g_groupEditorRuns.size(), 1u);
  entry->handler = saved;
}

}  // namespace
