/*
 * Checks the settings kept behind the AP_Get and AP_Set functions: the values a process starts
 * with, the values AP_ResetAppState leaves, and how setters cut, refuse or pass on what they are
 * given. The state is shared by the whole process, so an environment records the start values
 * before the first test runs, and tests that change settings put them back for those that follow.
 * The later tests install the application's services in the window-system layer and show that hook
 * calls obey the same state. There the slots are replaced by small functions that count calls or
 * record what they see.
 */
#include "app/ap_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ap_records.h"
#include "app/ap_structure_view.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_window.h"
#include "raster/ras_raster.h"

namespace {

// One row per field: how to read it, its start value and the value a
// teardown leaves for a second start-up.
struct Row {
  // Values are compared as text, so that whole numbers, floats and strings fit one table. A float
  // reads as std::to_string writes it, 6 as "6.000000".
  const char* name;
  std::function<std::string()> read;
  std::string start, reset;
};

// Builds the table anew on each call. A row holds a way to read its field, not the value, so the
// same rows can be read again after the state has changed.
std::vector<Row> StateRows() {
  // The getter is captured by value, because the parameter is gone by the time the row is read.
  auto i = [](int (*get)()) { return [get] { return std::to_string(get()); }; };
  auto f = [](float (*get)()) { return [get] { return std::to_string(get()); }; };
  auto t = [](const char* (*get)()) {
    return [get] {
      // A null text cannot be made into a std::string; writing it as "(null)" also keeps it apart
      // from an empty one.
      const char* v = get();
      return std::string(v ? v : "(null)");
    };
  };
  auto snap = [](int kind) { return [kind] { return std::to_string(AP_GetSnapOn(kind)); }; };
  return {
      {"HostType", i(AP_GetHostType), "1", "1"},
      {"Magnification", f(AP_GetMagnification), "6.000000", "6.000000"},
      {"MagnifierWidth", i(AP_GetMagnifierWidth), "360", "360"},
      {"MagnifierHeight", i(AP_GetMagnifierHeight), "300", "300"},
      {"MaxColors", i(AP_GetMaxColors), "256", "256"},
      {"GravityRadius", i(AP_GetGravityRadius), "10", "20"},
      {"GridXSpace", f(AP_GetGridXSpace), "20.000000", "1.000000"},
      {"GridYSpace", f(AP_GetGridYSpace), "20.000000", "1.000000"},
      {"PolymarkerOn", snap(3), "1", "0"},
      {"tangent", snap(8), "1", "1"},
      {"AngleOn", snap(4), "0", "0"},
      {"EqualOn", snap(10), "0", "0"},
      {"ToolName", t(AP_GetToolName), "", ""},
      {"QuerySeparator", t(AP_GetQuerySeparator), "\n", "\n"},
      {"SymbolColor", t(AP_GetSymbolColor), "native", "native"},
      {"DecorationName", t(AP_GetDecorationName), "none", "none"},
      {"FontName", t(AP_GetFontName), "none", "none"},
      {"PathSeparator", t(AP_GetPathSeparator), "/", "/"},
      {"LineEnd", t(AP_GetLineEnd), "\n", "\n"},
      {"ProfileKind", i(AP_GetProfileKind), "4", "4"},
      {"SelectionMask", i(AP_GetSelectionMask), "1791", "1791"},
      {"SelectionMode", i(AP_GetSelectionMode), "2", "2"},
      {"DoubleBuffer", i(AP_GetDoubleBuffer), "1", "1"},
      {"StartingUp", i(AP_GetStartingUp), "1", "1"},
      {"GroupPickMode", i(AP_GetGroupPickMode), "4", "4"},
      {"ImageJPEGQuality", i(AP_GetImageJPEGQuality), "75", "75"},
      {"ImageAliasQuality", i(AP_GetImageAliasQuality), "50", "50"},
      {"BackupLimit", i(AP_GetBackupLimit), "30", "30"},
      {"ZoomInc", f(AP_GetZoomInc), "2.000000", "2.000000"},
      {"ConstraintAngle", f(AP_GetConstraintAngle), "30.000000", "30.000000"},
      {"Batch", i(AP_GetBatch), "0", "0"},
      {"DisplayModifications", i(AP_GetDisplayModifications), "1", "1"},
      {"ModalDialogName", t(AP_GetModalDialogName), "", ""},
  };
}

// The start values, read before any test runs (after every static
// initialisation, so the state is as the process started it).
std::vector<std::string> g_startValues;

// Googletest runs this once, after static initialisation and before the first test, which is the
// last moment at which no test has touched the state. The values are stored in row order, so an
// index fits both lists.
class StartValuesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const Row& r : StateRows()) g_startValues.push_back(r.read());
  }
};
// The variable exists only so that the registration runs during static initialisation. Googletest
// owns the environment and deletes it.
const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new StartValuesEnvironment);

// A reset is not a return to the start values: the gravity radius goes from 10 to 20, the grid
// spacing from 20 to 1 and the polymarker snap from 1 to 0. That is why each row carries both
// values.
TEST(ApState, StartAndResetValues) {
  const std::vector<Row> rows = StateRows();
  // Guards the loop below, which uses one index for both lists.
  ASSERT_EQ(g_startValues.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(g_startValues[i], rows[i].start) << rows[i].name;
  // These three changes give the reset something to undo: it must bring back 20 for the radius, 1
  // for snap kind 8 and "none" for the font.
  AP_SetGravityRadius(3);
  AP_SetSnapOn(8, 0);
  AP_SetFontName("Courier");
  AP_ResetAppState();
  for (const Row& r : rows) EXPECT_EQ(r.read(), r.reset) << r.name;
  EXPECT_EQ(AP_GetDefaultWindowOptions()->WindowMode, 2);
}

TEST(ApState, ModalDialogNameKeepsAtMost256Characters) {
  // The cases point into this string, so it has to outlive them. Skipping 44 of its 300 characters
  // leaves exactly 256, the longest name kept whole.
  const std::string longName(300, 'x');
  struct Case {
    const char* name;
    const char* in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "Prompt for Text", "Prompt for Text"},
      {"too long", longName.c_str(), std::string(256, 'x')},
      {"exactly 256", longName.c_str() + 44, std::string(256, 'x')},
      {"empty clears", "", ""},
      {"null clears", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A longer name is stored first, so that anything left of it after a shorter, empty or null
    // name would show.
    AP_SetModalDialogName("previous name that is rather long");
    AP_SetModalDialogName(c.in);
    EXPECT_EQ(AP_GetModalDialogName(), c.out);
  }
}

// Bounded texts are cut at their buffer; null gives the documented text.
TEST(ApState, BoundedTextSetters) {
  const std::string x300(300, 'x'), x600(600, 'x');
  // The order of the rows matters: "font null kept" expects the text the row before it stored.
  // Null means something different for each setter: the font keeps its text, the symbol colour
  // becomes "native" and the decoration "none". The font is cut at 512 characters, the separator,
  // tool and symbol colour at 256, while the export name keeps all 600.
  struct Case {
    const char* name;
    void (*set)(const char*);
    const char* (*get)();
    const char* in;
    std::string out;
  } cases[] = {
      {"separator", AP_SetQuerySeparator, AP_GetQuerySeparator, x300.c_str(), x300.substr(0, 256)},
      {"font", AP_SetFontName, AP_GetFontName, x600.c_str(), x600.substr(0, 512)},
      {"font null kept", AP_SetFontName, AP_GetFontName, nullptr, x600.substr(0, 512)},
      {"tool", AP_SetToolName, AP_GetToolName, x300.c_str(), x300.substr(0, 256)},
      {"symbol colour", AP_SetSymbolColor, AP_GetSymbolColor, x300.c_str(), x300.substr(0, 256)},
      {"symbol colour null", AP_SetSymbolColor, AP_GetSymbolColor, nullptr, "native"},
      {"decoration", AP_SetDecorationName, AP_GetDecorationName, "arrow", "arrow"},
      {"decoration null", AP_SetDecorationName, AP_GetDecorationName, nullptr, "none"},
      {"export name", AP_SetExportName, AP_GetExportName, x600.c_str(), x600},
  };
  for (const Case& c : cases) {
    c.set(c.in);
    EXPECT_EQ(c.get(), c.out) << c.name;
  }
  // For the export name null really is stored: the getter then returns null and not a text.
  AP_SetExportName(nullptr);
  EXPECT_EQ(AP_GetExportName(), nullptr);
  AP_ResetAppState();
}

TEST(ApState, SnapWordsAndSettersThatIgnoreBadValues) {
  // Kind 0 stands for all ten kinds at once, for switching off here and for switching on below.
  AP_SetSnapOn(0, 0);
  for (int kind = 1; kind <= 10; ++kind) EXPECT_EQ(AP_GetSnapOn(kind), 0) << kind;
  AP_SetSnapOn(0, 1);
  for (int kind = 1; kind <= 10; ++kind) EXPECT_EQ(AP_GetSnapOn(kind), 1) << kind;
  // Switching kind 5 off also switches kind 4 off, and AP_GetAngleOn gives the same answer as kind
  // 4.
  AP_SetSnapOn(5, 0);
  EXPECT_EQ(AP_GetSnapOn(4), 0);
  EXPECT_EQ(AP_GetAngleOn(), 0);
  // Kinds outside 0 to 10 change nothing: kind 9 is still on afterwards. In particular -1 does not
  // act on all kinds as 0 does. Reading kind 0 or 11 gives 0.
  AP_SetSnapOn(11, 0);
  AP_SetSnapOn(-1, 0);
  EXPECT_EQ(AP_GetSnapOn(11) + AP_GetSnapOn(0), 0);
  EXPECT_EQ(AP_GetSnapOn(9), 1);

  // Once the type is 3, neither 2 nor 7 replaces it, although 2 is a known type with a name of its
  // own.
  AP_SetHostType(3);
  AP_SetHostType(2);
  AP_SetHostType(7);
  EXPECT_EQ(AP_GetHostType(), 3);
  EXPECT_STREQ(AP_GetHostTypeName(2), "Runtime");
  EXPECT_STREQ(AP_GetHostTypeName(3), "Rarazu");
  // Modes 0 and 7 are refused and leave 4 in place; 6 is accepted.
  AP_SetTargetMode(4);
  AP_SetTargetMode(0);
  AP_SetTargetMode(7);
  EXPECT_EQ(AP_GetTargetMode(), 4);
  EXPECT_EQ(AP_SetTargetMode(6), 0);
  EXPECT_EQ(AP_GetTargetMode(), 6);
  EXPECT_EQ(AP_SetProfileKind(2), 4);  // the previous kind
  EXPECT_EQ(AP_SetScriptCapture(7), 1);

  // The word "default" is replaced by the default select tool before it is stored, so the getter
  // does not return it.
  AP_SetToolName("default");
  EXPECT_STREQ(AP_GetToolName(), "selectobject");
  // Changing the default changes the current tool too, with no call to AP_SetToolName. An
  // unsuitable name such as "lasso" leaves both as they were.
  AP_SetDefaultSelectTool("selectpoint");
  EXPECT_STREQ(AP_GetToolName(), "selectpoint");
  AP_SetDefaultSelectTool("lasso");
  EXPECT_STREQ(AP_GetToolName(), "selectpoint");
  // The default tool is put back explicitly, before the reset, so that later tests find
  // "selectobject" again.
  AP_SetDefaultSelectTool("selectobject");
  AP_ResetAppState();
}

// A pending shortcut keeps its own copy of the vector; count 0 clears it.
TEST(ApState, PendingShortcutIsADeepCopy) {
  std::string a = "selectobject", b = "-all";
  char* argv[] = {a.data(), b.data()};
  AP_SetPendingShortcut(nullptr, argv, 2, "select");
  // The caller's strings are changed after the call. Had only the pointers been kept, the first
  // word would now read "?electobject".
  a[0] = b[0] = '?';
  int argc = 0;
  char** kept = nullptr;
  const char* name = nullptr;
  AP_GetPendingShortcut(&argc, &kept, &name);
  ASSERT_EQ(argc, 2);
  EXPECT_STREQ(kept[0], "selectobject");
  EXPECT_STREQ(kept[1], "-all");
  EXPECT_STREQ(name, "select");
  // The vector and the name are still valid here, so the count alone decides that the shortcut is
  // cleared.
  AP_SetPendingShortcut(nullptr, argv, 0, "select");
  AP_GetPendingShortcut(&argc, &kept, &name);
  EXPECT_EQ(argc, 0);
  EXPECT_EQ(kept, nullptr);
}

// Setters with side effects reach every window and the raster layer.
TEST(ApState, SideEffectSettersReachEveryWindowAndTheRasterLayer) {
  // The windows belong to an application, so it has to exist before they are created and before
  // the setters go through them.
  ASSERT_EQ(OB_CreateApplication(15), 0);
  OB_Window* windows[2] = {};
  for (OB_Window*& w : windows) ASSERT_EQ(OB_CreateWindow(&w), 0);
  AP_SetCalloutHalos(1);
  AP_SetCalloutArrows(0);
  // The value 5 is stored as 1, in the state as well as in each window.
  AP_SetCenterText(5);
  EXPECT_EQ(AP_GetCenterText(), 1);
  for (OB_Window* w : windows) {
    EXPECT_EQ(w->properties.calloutHalos, 1);
    EXPECT_EQ(w->properties.calloutArrows, 0);
    EXPECT_EQ(w->properties.centerText, 1);
  }
  AP_SetImageAliasMode(1);
  EXPECT_EQ(RAS_GetAliasMode(), 1);
  AP_SetImageAliasMode(2);
  EXPECT_EQ(RAS_GetAliasMode(), 2);

  // Colours: the stored triple, or the application colour of a name.
  const int32_t green[3] = {0, 255, 0};
  AP_SetHighlightColor(green, nullptr);
  OB_ColorEntry* entry = AP_GetHighlightColor(windows[0]);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->green, 255);
  // A colour entry is looked up through a window, so without a window there is none to return.
  EXPECT_EQ(AP_GetHighlightColor(nullptr), nullptr);
  AP_SetHoverColor(nullptr, "no such colour");
  int32_t hover[3];
  AP_GetHoverRgb(hover);
  EXPECT_EQ(hover[0], 255);
  OB_DestroyApplication();
  AP_ResetAppState();
}

TEST(ApState, StructureViewIgnoresForeignEventsAndWindowsWithoutView) {
  for (unsigned mask : {0u, 0x1u, 0x80u, 0x200u, 0xc000000u}) {
    EXPECT_EQ(AP_StructureViewNotify(nullptr, nullptr, mask), 0) << mask;
  }
  AP_UpdateWindowClipBox(nullptr);  // no record: nothing happens
}

// The hook functions consult the application state once the application
// core has installed its services.
int g_boxCalls = 0;
// The dialog name is set only while a prompt is open, so the slot has to copy it during the call;
// afterwards it is empty again.
std::string g_nameInPrompt;
int g_markCalls = 0;

// Starts each test with an empty hook table and the services installed, then puts in the test's
// own slots. They come last so that nothing the installation does can replace them.
class ApHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSYS_ClearHookTable();
    AP_InstallWindowSystemServices();
    WSYS_HookTable* t = WSYS_GetHookTable();
    t->MessageBox = [](OB_Window*, const char*, const char*, int) { return ++g_boxCalls, 3; };
    t->PromptInteger = [](OB_Window*, int*, int, int, const char*, const char*, const char*) {
      g_nameInPrompt = AP_GetModalDialogName();
      return 1;
    };
    t->DrawModificationMarks = [](DID_Context*, OB_Object*, void*, int, int, int, int) {
      return ++g_markCalls, 1;
    };
    // The counters are shared by the tests of this fixture, so each test has to start them at 0.
    g_boxCalls = g_markCalls = 0;
  }
  void TearDown() override {
    WSYS_ClearHookTable();
    // The services are separate from the hook table and have to be taken out on their own. Batch 0
    // and modification marks 1 are the start values, put back because tests here change them.
    WSYS_SetAppServices(nullptr);
    AP_SetBatch(0);
    AP_SetDisplayModifications(1);
  }
};

// The two answers tell who replied: 1 comes from the batch check, with the slot left alone, and 3
// from the slot itself.
TEST_F(ApHooksTest, BatchModeSilencesMessageBoxes) {
  AP_SetBatch(1);
  EXPECT_EQ(WSYS_MessageBox(nullptr, "text", "title", 0), 1);
  EXPECT_EQ(g_boxCalls, 0);
  AP_SetBatch(0);
  EXPECT_EQ(WSYS_MessageBox(nullptr, "text", "title", 0), 3);
  EXPECT_EQ(g_boxCalls, 1);
}

TEST_F(ApHooksTest, PromptNamesTheDialogInTheApplicationState) {
  int value = 0;
  EXPECT_EQ(WSYS_PromptInteger(nullptr, &value, 0, 9, "Count", nullptr, "-count"), 1);
  // The text seen inside the slot and the empty one afterwards show that the name is set before
  // the slot runs and cleared after it returns.
  EXPECT_EQ(g_nameInPrompt, "Prompt for Integer");
  EXPECT_STREQ(AP_GetModalDialogName(), "");
}

TEST_F(ApHooksTest, ModificationMarksFollowThePreference) {
  AP_SetDisplayModifications(0);
  EXPECT_EQ(WSYS_DrawModificationMarks(nullptr, nullptr, nullptr, 1, 0, 0, 0), 0);
  AP_SetDisplayModifications(1);
  EXPECT_EQ(WSYS_DrawModificationMarks(nullptr, nullptr, nullptr, 1, 0, 0, 0), 1);
  // The count is 1 after two calls, so with the preference off the slot was not reached at all.
  EXPECT_EQ(g_markCalls, 1);
}

// Without a window both notices answer 0.
TEST_F(ApHooksTest, SheetListNoticeWithoutWindowRecordReportsNoView) {
  EXPECT_EQ(WSYS_NotifySheetListChanged(nullptr, 1), 0);
  EXPECT_EQ(WSYS_NotifyGroupsChanged(nullptr), 0);
}

}  // namespace
