/*
 * Exercises the window-system hook layer through its public calls: tests put functions into the
 * shared hook table, call the matching WSYS_ operation, and check what reached the slot and what
 * came back. The application behind the hooks is played by a FakeApp, reached through a table of
 * service functions that reports batch mode and mark display and records dialog names and
 * notifications. Hook table, services pointer and recording globals are shared by all tests, so
 * the fixture resets them around each one. Most tests first pin the behaviour with an empty slot
 * or a switched-off service, then with the slot filled.
 */
#include "foundation/wsys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ut_file.h"
#include "tests/support/slot_fake.h"

namespace {

using pwtest::g_slotHit;

// Recording stand-in for the application core behind the hook functions.
struct FakeApp {
  // At 0 the boxes reach their slots; at 1 they answer by themselves. The all-slots test relies on
  // the 0.
  int batch = 0;
  // Starts at 1, the one value tried here that lets modification marks through, so slot 54 can be
  // reached in the all-slots test.
  int displayModifications = 1;
  // Nonzero, so that an answer passed on from the notify service can be told from the neutral 0.
  int notifyResult = 5;
  // Lets a test see whether batch mode was asked about at all, which the returned answer alone
  // might not show.
  int batchQueries = 0;
  // The name as it stands now. Slots read it while they run, whereas dialogNames keeps the whole
  // sequence.
  std::string dialogName;
  std::vector<std::string> dialogNames;
  // Clip, notify and slot calls all append to this one list, so comparing it checks their order as
  // well as their number.
  std::vector<std::string> events;
};
// The service and slot lambdas capture nothing, so they find the running test's FakeApp through
// this pointer. It is valid only between SetUp and TearDown.
FakeApp* g_app = nullptr;

// Filled by position: the lambdas must stay in the order of the members of WSYS_AppServices.
// Static storage keeps the registered address valid for every test.
const WSYS_AppServices kFakeServices{
    [] {
      ++g_app->batchQueries;
      return g_app->batch;
    },
    [] { return g_app->displayModifications; },
    [](const char* name) {
      // The name goes into a std::string, so it must not be null; a cleared name arrives as the
      // empty string.
      g_app->dialogName = name;
      g_app->dialogNames.push_back(name);
    },
    [](OB_Window*, OB_Object* object, unsigned mask) {
      // The mask is written in decimal and the suffix appears only for a non-null object.
      // Expecting exactly "notify 128" therefore also checks that no object was passed.
      g_app->events.push_back("notify " + std::to_string(mask) + (object ? " object" : ""));
      return g_app->notifyResult;
    },
    [](OB_Window*) { g_app->events.push_back("clip"); },
};

// GoogleTest builds a new fixture object for each test, so app_ begins with its default values
// every time; only the globals need resetting by hand.
class WsysTest : public ::testing::Test {
 protected:
  // Empties the table before anything else, so each test starts with no slot filled and installs
  // just the ones it needs. g_app is set before the services that dereference it are registered.
  void SetUp() override {
    WSYS_ClearHookTable();
    g_app = &app_;
    WSYS_SetAppServices(&kFakeServices);
    // Slot numbers begin at 0, so "no slot was hit" needs a value outside their range.
    g_slotHit = -1;
  }
  // Detaches slots and services before g_app is cleared and app_ is destroyed; otherwise a later
  // hook call could reach a lambda that dereferences a dead FakeApp.
  void TearDown() override {
    WSYS_ClearHookTable();
    WSYS_SetAppServices(nullptr);
    g_app = nullptr;
  }
  FakeApp app_;
};

// One row per slot: its number, its operation and plain arguments for the call. The numbers have
// gaps (3 is followed by 7), so a row's place is not its slot number. Slots 153 and 155 stand as
// void because the slot functions return nothing, although their WSYS_ calls answer with the
// notify service's result.
const std::vector<pwtest::SlotCase>& AllSlots() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<pwtest::SlotCase> cases = {
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 0, About, nullptr, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 1, PromptEventFilter, nullptr, nullptr, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 2, PromptKeyFilter, nullptr, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 3, RepaintArea, nullptr, 0, nullptr, nullptr, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 7, UpdateScrollBar, nullptr, 0, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 8, LoadCursor, 0, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 9, LoadCursorFile, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 10, ShowViewPanel, nullptr, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 12, SetMenuBar, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 13, NotifyOpenFailed, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 14, ShowBusyCursor, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 15, SetBackgroundColor, nullptr, WSYS_Rgb{}),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 16, ShowDeferredBusyCursor),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 17, HasCursorMoved, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 20, PrepareToolCommand, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 21, EndDraw, nullptr, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 22, DestroyMagnifierWindow, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 23, CloseWindow, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 24, ApiConnect, nullptr, 0, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 25, ApiListen, nullptr, 0, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 26, StartConsole, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 27, ShowMagnifierImage, nullptr, 0, 0, 0, 0, 0, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 29, HostRequest, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 32, CreateMagnifierWindow, nullptr, nullptr, nullptr,
                  nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 34, ShowPreferencesDialog, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 38, NotifySheetPropertiesChanged, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 40, NotifyViewsChanged, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 41, CreateMagnifierBitmap, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 42, InitWindowData, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 44, FreeMagnifierDevice, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 45, DestroyMenuBar, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 46, FreeMenuItem, 0, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 47, DestroyToolBar, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 49, FreeWindowData, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 51, PrepareConsolePrompt),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 52, InvalidateArea, nullptr, 0, nullptr, nullptr, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 54, DrawModificationMarks, nullptr, nullptr, nullptr, 0, 0,
                  0, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 56, RedrawObject, nullptr, nullptr, 0, 0, 0, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 58, DisplayUsertip, nullptr, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 59, RubberBandRotatedEllipse, nullptr, 0, 0, 0, 0, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 60, RubberBandRectangle, nullptr, 0, 0, 0, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 61, RubberBandCircle, nullptr, 0, 0, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 62, RubberBandCrosshair, nullptr, 0, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 63, RubberBandEllipse, nullptr, 0, 0, 0, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 64, RubberBandLine, nullptr, 0, 0, 0, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 65, RubberBandPolyline, nullptr, nullptr, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 66, RubberBandAngleGuides, nullptr, 0, 0, 0, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 67, DrawFeedbackPolylines, nullptr, nullptr, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 68, ListDirectory, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 70, EraseArea, nullptr, nullptr, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 71, EraseUsertip, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 72, PopupMenu, nullptr, 0, nullptr, nullptr, nullptr, 0, 0,
                  0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 73, ExitApplication, nullptr, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 74, PostHotspotEvent, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 75, NotifyFileOpened, nullptr, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 76, ProcessPendingEvents),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 77, DestroyCursor, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 78, FreeMagnifierBitmap, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 79, GetCursorPosition, nullptr, 0, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 80, BeginDraw, nullptr, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 81, FileDialog, nullptr, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 82, GetNativeWindow, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 86, GetCanvasGeometry, nullptr, nullptr, nullptr,
                   nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 87, GetTextEntryEvent, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 88, GetWindowId, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 89, PromptZoomFactor, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 91, IconifyWindow, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 92, DrawMagnifier, nullptr, nullptr, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 93, IsMouseEventPending, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 94, IsWindowOpen, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 95, IsViewPanelShown, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 96, HostRefreshRequest, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 97, UniconifyWindow, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 98, MessageDialog, 0, nullptr, nullptr, nullptr, 0, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 99, SetCursorPosition, nullptr, 0, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 100, ScrollView, nullptr, 0, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 101, MoveWindow, nullptr, 0, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 102, RestoreCursor, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 103, OpenWindow, nullptr, nullptr, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 104, DragScroll, nullptr, 0, 0, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 105, NotifyPromptState, nullptr, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 106, PrintWindow, nullptr, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 107, PrinterSetup, nullptr, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 108, ResetCanvasGeometry, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 109, EndPromptTracking, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 110, FreePromptCanvas, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 111, PromptEnumeration, nullptr, nullptr, nullptr, 0,
                  nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 112, BeginPromptTracking, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 113, PromptInteger, nullptr, nullptr, 0, 0, nullptr,
                  nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 114, SetPromptAreaText, nullptr, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 116, KeyKAction, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 118, PromptScalar, nullptr, nullptr, 0, 0, nullptr,
                  nullptr, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 119, PromptString, nullptr, nullptr, 0, nullptr, nullptr,
                  nullptr, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 120, PromptText, nullptr, nullptr, 0, 0, nullptr, nullptr,
                  nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 124, AskYesNo, nullptr, nullptr, nullptr, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 129, SetReportAreaText, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 130, NotifyViewReset, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 131, ResizeWindow, nullptr, 0, 0, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 132, MagnifierClosed, nullptr),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 133, WriteConsoleLine, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 134, CheckMenuItem, nullptr, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 135, SetWindowCursor, nullptr, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 137, BeginMagnifier, nullptr, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 138, NewMagnifierSpec, nullptr, 0, 0, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 139, SetCanvasGeometry, nullptr, nullptr, 0, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 140, EnableMenuItem, nullptr, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 141, BindRegionToWindow, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 142, SetWindowTitle, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 144, NotifyTargetGroupChanged, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 146, Sleep, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 147, MessageBox, nullptr, nullptr, nullptr, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 148, CopyToClipboard, nullptr, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 149, KillTimer, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 150, SetTimer, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 152, ResetHotspotHover, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 153, NotifyGroupsChanged, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 154, NotifySessionTool, nullptr, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 155, NotifySheetListChanged, nullptr, 0),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 156, NotifyUndoChanged, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 157, CaptureMagnifierSource, nullptr, 0, 0),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 158, ShowWindow, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 159, HideWindow, nullptr),
      PW_SLOT_VOID(WSYS_HookTable, WSYS_, 161, ShowRedlineToolbox),
      PW_SLOT_RET(WSYS_HookTable, WSYS_, 165, ReadConsoleLine),
  };
  return cases;
}

// Every operation does nothing and answers 0 while its slot is empty, and
// reaches exactly its own slot, passing the answer on, once it is filled.
TEST_F(WsysTest, EachOperationIsNeutralWhenEmptyAndReachesItsOwnSlot) {
  // Depends on the FakeApp defaults: batch 0, or the three box operations would answer without
  // their slots, and displayModifications 1, or slot 54 would not be reached.
  pwtest::ExpectEachCallReachesItsSlot(AllSlots(), WSYS_ClearHookTable);
}

// An empty slot must be noticed before any service is used: boxes do not ask about batch mode and
// prompts do not set a dialog name.
TEST_F(WsysTest, EmptyTableAsksNothingOfTheApplication) {
  // With batch mode on, a box that looked at it first would answer 1, so the expected 0 shows that
  // the slot is tested before the mode.
  app_.batch = 1;
  EXPECT_EQ(WSYS_AskYesNo(nullptr, "Save?", "Exit", 1), 0);
  EXPECT_EQ(WSYS_MessageBox(nullptr, "text", "title", 0), 0);
  EXPECT_EQ(WSYS_MessageDialog(0, nullptr, "text", "title", 1, 0), 0);
  EXPECT_EQ(app_.batchQueries, 0);

  // A nonzero start value inside the allowed range shows that the neutral path leaves the caller's
  // variable alone.
  int value = 3;
  EXPECT_EQ(WSYS_PromptInteger(nullptr, &value, 0, 10, "Count", nullptr, "-count"), 0);
  EXPECT_EQ(WSYS_PromptText(nullptr, nullptr, 0, 1, "Text", "", "text"), 0);
  EXPECT_TRUE(app_.dialogNames.empty());
  EXPECT_EQ(value, 3);
}

// Unlike the integer prompt, which leaves its value untouched, an empty zoom slot writes 0 to the
// output. The start of 2.5 makes that write visible, and the last call requires a null output
// pointer to be accepted.
TEST_F(WsysTest, EmptyZoomFactorSlotStoresZero) {
  float factor = 2.5f;
  EXPECT_EQ(WSYS_PromptZoomFactor(nullptr, &factor), 0);
  EXPECT_EQ(factor, 0.0f);
  EXPECT_EQ(WSYS_PromptZoomFactor(nullptr, nullptr), 0);
}

// Message and question boxes answer 1 at once in batch mode and otherwise
// hand every argument to their slot.
struct BoxCall {
  std::string text, title;
  // Stays 0 when the box was answered without its slot; text and title alone could not show that.
  int calls = 0;
};
// Global because the slot lambdas capture nothing.
BoxCall g_box;

TEST_F(WsysTest, BatchModeAnswersBoxesWithoutShowingThem) {
  // The table is changed in place, so a slot assigned here is used by the next WSYS_ call.
  WSYS_HookTable* t = WSYS_GetHookTable();
  t->MessageBox = [](OB_Window*, const char* text, const char* title, int) {
    // The right side is built in full before the assignment, so calls + 1 still reads the old
    // count.
    g_box = {text, title, g_box.calls + 1};
    return 3;
  };
  t->AskYesNo = [](OB_Window*, const char* text, const char* title, int withCancel) {
    g_box = {text, title, g_box.calls + 1};
    // Gives 6 only if the withCancel flag arrives nonzero; were it dropped, the result would be 2
    // and the case below would fail.
    return withCancel ? 6 : 2;
  };
  t->MessageDialog = [](int, void*, const char* text, const char* title, int, int) {
    g_box = {text, title, g_box.calls + 1};
    return 9;
  };
  // The shown answers 3, 6 and 9 all differ from 1, so a slot's answer cannot be mistaken for the
  // batch answer.
  struct Case {
    const char* name;
    int (*call)();
    int shown;
  };
  const Case cases[] = {
      {"MessageBox", [] { return WSYS_MessageBox(nullptr, "Disk full", "Save", 0); }, 3},
      {"AskYesNo", [] { return WSYS_AskYesNo(nullptr, "Disk full", "Save", 1); }, 6},
      {"MessageDialog", [] { return WSYS_MessageDialog(0, nullptr, "Disk full", "Save", 2, 9); },
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the previous case, so the counts of 0 and 1 below belong to this box alone.
    g_box = {};
    app_.batch = 1;
    EXPECT_EQ(c.call(), 1);
    EXPECT_EQ(g_box.calls, 0);

    // The same call with only the mode changed now reaches the slot, so the mode has to be read at
    // each call and not remembered.
    app_.batch = 0;
    EXPECT_EQ(c.call(), c.shown);
    EXPECT_EQ(g_box.calls, 1);
    EXPECT_EQ(g_box.text, "Disk full");
    EXPECT_EQ(g_box.title, "Save");
  }
}

// The prompt dialogs name themselves while their slot runs (unless the caller
// gave a title; the text prompt always) and clear the name afterwards, also
// when the slot answers 0.
std::string g_nameDuringSlot;
// What the prompt slots return; the loop sets it to 1 and then 0.
int g_promptAnswer = 0;

TEST_F(WsysTest, PromptsNameTheModalDialogWhileTheyRun) {
  WSYS_HookTable* t = WSYS_GetHookTable();
  t->PromptEnumeration = [](OB_Window*, int*, const char* const*, int, const char*, const char*) {
    // Copied while the slot runs, because the name is cleared again before the prompt returns to
    // the test.
    g_nameDuringSlot = g_app->dialogName;
    return g_promptAnswer;
  };
  t->PromptInteger = [](OB_Window*, int*, int, int, const char*, const char*, const char*) {
    g_nameDuringSlot = g_app->dialogName;
    return g_promptAnswer;
  };
  t->PromptScalar = [](OB_Window*, float*, double minimum, double maximum, const char*, const char*,
                       const char*) {
    g_nameDuringSlot = g_app->dialogName;
    // Also checks the limits. The caller passes 0.5f and 1.5f, which binary floating point holds
    // exactly, so comparing with == is sound. A wrong limit gives -1, which matches neither
    // expected answer.
    return minimum == 0.5 && maximum == 1.5 ? g_promptAnswer : -1;
  };
  t->PromptString = [](OB_Window*, char*, int, const char*, const char*, const char*, int) {
    g_nameDuringSlot = g_app->dialogName;
    return g_promptAnswer;
  };
  t->PromptText = [](OB_Window*, char*, int, int, const char*, const char*, const char*) {
    g_nameDuringSlot = g_app->dialogName;
    return g_promptAnswer;
  };
  struct Case {
    const char* dialog;
    // Wraps each prompt so that only the title varies. Its place differs: fifth argument for
    // enumeration, string and text, sixth for integer and scalar.
    int (*call)(const char* title);
    // False for the text prompt alone, which sets its name even when the caller gives a title.
    bool titleSuppressesName;
  };
  const Case cases[] = {
      {"Prompt for Enumeration",
       [](const char* title) {
         const char* choices[] = {"a", "b"};
         int choice = 0;
         return WSYS_PromptEnumeration(nullptr, &choice, choices, 2, title, "Pick");
       },
       true},
      {"Prompt for Integer",
       [](const char* title) {
         int v = 1;
         return WSYS_PromptInteger(nullptr, &v, 0, 9, "Count", title, "-count");
       },
       true},
      {"Prompt for Scalar",
       [](const char* title) {
         float v = 1;
         return WSYS_PromptScalar(nullptr, &v, 0.5f, 1.5f, "Scale", title, "-scale");
       },
       true},
      {"Prompt for String",
       [](const char* title) {
         char out[16] = "";
         return WSYS_PromptString(nullptr, out, 16, "x", title, "Name", 0);
       },
       true},
      {"Prompt for Text",
       [](const char* title) {
         char out[16] = "";
         return WSYS_PromptText(nullptr, out, 16, 1, title, "", "text");
       },
       false},
  };
  for (const Case& c : cases) {
    // The answer 0 matters as much as 1: the name has to be cleared on that path too.
    for (int answer : {1, 0}) {
      SCOPED_TRACE(std::string(c.dialog) + " answering " + std::to_string(answer));
      g_promptAnswer = answer;
      app_.dialogNames.clear();
      EXPECT_EQ(c.call(nullptr), answer);
      EXPECT_EQ(g_nameDuringSlot, c.dialog);
      // The exact list demands one naming and one clearing, in that order, with no further calls.
      EXPECT_EQ(app_.dialogNames, (std::vector<std::string>{c.dialog, ""}));

      app_.dialogNames.clear();
      // A marker no prompt would set. If the slot did not run, "none" would remain and the check
      // for an empty name would fail.
      g_nameDuringSlot = "none";
      EXPECT_EQ(c.call("Title"), answer);
      if (c.titleSuppressesName) {
        EXPECT_TRUE(app_.dialogNames.empty());
        // Empty because the untitled call just before cleared the name and this one did not set
        // it; the two calls must keep this order.
        EXPECT_EQ(g_nameDuringSlot, "");
      } else {
        EXPECT_EQ(app_.dialogNames, (std::vector<std::string>{c.dialog, ""}));
      }
    }
  }
}

// The clip box and the notification happen even with an empty slot; a filled slot runs between
// them and receives the redraw flag. The return value comes from the notify service.
TEST_F(WsysTest, SheetListNoticeUpdatesClipBoxThenSlotThenStructureView) {
  EXPECT_EQ(WSYS_NotifySheetListChanged(nullptr, 1), 5);
  EXPECT_EQ(app_.events, (std::vector<std::string>{"clip", "notify 128"}));

  // Drops the events of the empty-slot half, so the next comparison holds only the second call.
  app_.events.clear();
  WSYS_GetHookTable()->NotifySheetListChanged = [](OB_Window*, int redraw) {
    g_app->events.push_back("slot " + std::to_string(redraw));
  };
  // Changed from 5 to 0 to show that the answer follows the service and is not a constant.
  app_.notifyResult = 0;
  EXPECT_EQ(WSYS_NotifySheetListChanged(nullptr, 1), 0);
  EXPECT_EQ(app_.events, (std::vector<std::string>{"clip", "slot 1", "notify 128"}));
}

// As for the sheet list, but with mask 512 and without a clip box step: the list would show "clip"
// if one were made.
TEST_F(WsysTest, GroupsNoticeCallsSlotThenStructureView) {
  EXPECT_EQ(WSYS_NotifyGroupsChanged(nullptr), 5);
  EXPECT_EQ(app_.events, (std::vector<std::string>{"notify 512"}));

  app_.events.clear();
  WSYS_GetHookTable()->NotifyGroupsChanged = [](OB_Window*) { g_app->events.push_back("slot"); };
  EXPECT_EQ(WSYS_NotifyGroupsChanged(nullptr), 5);
  EXPECT_EQ(app_.events, (std::vector<std::string>{"slot", "notify 512"}));
}

// Display value 1 alone lets the marks through. For 0 and 2 the filled slot is not called and the
// answer is 0, so a plain test for nonzero would fail at 2.
TEST_F(WsysTest, ModificationMarksOnlyWhenTheyAreDisplayed) {
  // The fake leaves its number, 54, in g_slotHit and answers kSentinel, which is how the checks
  // below recognise it.
  pwtest::SlotFake<&WSYS_HookTable::DrawModificationMarks, 54>::Install();
  for (int display : {0, 1, 2}) {
    SCOPED_TRACE(display);
    // Clears the hit of an earlier round; otherwise the 54 from display 1 would still be there at
    // display 2.
    g_slotHit = -1;
    app_.displayModifications = display;
    const int result = WSYS_DrawModificationMarks(nullptr, nullptr, nullptr, 1, 0, 0, 0);
    EXPECT_EQ(g_slotHit, display == 1 ? 54 : -1);
    EXPECT_EQ(result, display == 1 ? pwtest::kSentinel : 0);
  }
}

// With no services, the missing answers count as "not batch" for the box, which goes to its slot,
// and as "not displayed" for the marks, which do not. Both notices answer 0 because there is no
// notify service to ask.
TEST_F(WsysTest, WithoutApplicationServicesHooksStayNeutral) {
  // Undoes the registration made by SetUp, for this test only.
  WSYS_SetAppServices(nullptr);
  pwtest::SlotFake<&WSYS_HookTable::MessageBox, 147>::Install();
  // Filled on purpose, so that the 0 for the marks comes from the missing services and not from an
  // empty slot.
  pwtest::SlotFake<&WSYS_HookTable::DrawModificationMarks, 54>::Install();
  EXPECT_EQ(WSYS_MessageBox(nullptr, "t", "t", 0), pwtest::kSentinel);
  EXPECT_EQ(WSYS_DrawModificationMarks(nullptr, nullptr, nullptr, 1, 0, 0, 0), 0);
  EXPECT_EQ(WSYS_NotifySheetListChanged(nullptr, 0), 0);
  EXPECT_EQ(WSYS_NotifyGroupsChanged(nullptr), 0);
}

}  // namespace

// The directory slot fills the same listing record as the foundation's own
// directory listing, and the hook passes it through untouched.
TEST_F(WsysTest, DirectoryListingSlotFillsTheListingRecord) {
  // The assignment compiles only while UT_ListDirectory fits the slot's function type, so it
  // guards that match as well.
  WSYS_GetHookTable()->ListDirectory = UT_ListDirectory;
  UT_DirListing listing{};
  // The checks below read the record, so a failed listing ends the test here.
  ASSERT_EQ(WSYS_ListDirectory("./", &listing), 1);
  EXPECT_GE(listing.count, 2);  // "." and ".." at least
  ASSERT_NE(listing.first, nullptr);
  // The entries belong to the caller once the hook returns, and the foundation's own function
  // releases them, since its own listing function filled the record.
  UT_FreeDirectoryListing(&listing);
}
