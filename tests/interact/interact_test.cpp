// Coordinates and user units, prompt set-up and the command-argument getters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_event.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "app/ap_coords.h"
#include "interact/ap_getters.h"
#include "interact/ap_prompt.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// A command line in the form main gets: argv[0] is "cmd", then the words, then a null that argc
// leaves out, so {"-count", "3"} gives argc 3. The pointers lead into this object's own strings,
// so it must stay in place, uncopied, while a getter uses it.
struct Args {
  explicit Args(std::vector<std::string> words) : words_(std::move(words)) {
    argv_.push_back(const_cast<char*>("cmd"));
    for (auto& w : words_) argv_.push_back(w.data());
    argv_.push_back(nullptr);
    argc = static_cast<int>(argv_.size()) - 1;
  }
  char** argv() { return argv_.data(); }
  // The words a getter left behind. It relies on the getter closing the gaps in argv and lowering
  // argc; argv[0] is skipped.
  std::vector<std::string> Rest() const {
    std::vector<std::string> r;
    for (int i = 1; i < argc; ++i) r.emplace_back(argv_[static_cast<size_t>(i)]);
    return r;
  }
  int argc;

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

// Title of the last message box; empty means that none was shown since the last clear.
std::string g_lastTitle;
int g_dialogAnswer = 0;
int g_dialogs = 0;

int AcceptWindowData(AP_WindowData*, void*) { return 1; }
int RecordMessage(OB_Window*, const char*, const char* title, int) {
  g_lastTitle = title;
  return 1;
}
// Accepts at once with the preset number and counts the call, so a test can tell a dialog's answer
// from a parsed one.
int AnswerInteger(OB_Window*, int* value, int, int, const char*, const char*, const char*) {
  ++g_dialogs;
  *value = g_dialogAnswer;
  return 1;
}
int AnswerString(OB_Window*, char* out, int width, const char*, const char*, const char*, int) {
  ++g_dialogs;
  std::snprintf(out, static_cast<size_t>(width), "asked");
  return 1;
}

class Interact : public testing::Test {
 protected:
  // The order matters: the hooks are in place before the window data is created, and the event
  // window comes last because its pointer is stored in that data.
  void SetUp() override {
    ASSERT_EQ(OB_CreateApplication(15), 0);
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
    WSYS_HookTable* hooks = WSYS_GetHookTable();
    hooks->InitWindowData = AcceptWindowData;
    hooks->MessageBox = RecordMessage;
    hooks->PromptInteger = AnswerInteger;
    hooks->PromptString = AnswerString;
    ASSERT_EQ(AP_CreateWindowData(window_, nullptr), 1);
    AP_InitPromptContext(window_);
    ASSERT_EQ(EVT_NewWindow(&AP_GetWindowData(window_)->EventWindow), 0);
    // These globals outlive a test, so each one starts from cleared values.
    g_lastTitle.clear();
    g_dialogs = 0;
  }
  void TearDown() override {
    // This also runs after a test that has already detached its context, when the window has none
    // left.
    AP_FreePromptContext(window_);
    // The event window is reached through the window data, so it must go before that data does.
    EVT_DestroyWindow(AP_GetWindowData(window_)->EventWindow);
    AP_DestroyWindowData(window_);
    AP_TermApp();
    // The hook table is shared by the whole process; clearing it also drops a hook that a single
    // test put in.
    WSYS_ClearHookTable();
    OB_DestroyApplication();
  }
  OB_Window* window_ = nullptr;
};

}  // namespace

TEST(UserUnits, ScaleAndOriginFromThePage) {
  // The page spans 400 world units (x from 10 to 410) on paper 200 wide, which gives 400 / 200 = 2
  // units a millimetre, or 2 x 25.4 = 50.8 an inch.
  AP_PageGeometry page{1, 200, {10, 20}, {410, 300}, {15, 25}};
  AP_PageGeometry zeroWidth = page;
  zeroWidth.PaperWidth = 0;
  AP_PageGeometry undefined = page;
  undefined.Defined = 0;
  struct Case { const AP_PageGeometry* page; int system, origin; float scale; UT_Point o; };
  const Case cases[] = {
      {&page, 0, 0, 1, {0, 0}},              // world units
      {&undefined, 2, 0, 1, {0, 0}},         // no page set-up
      {&page, 2, 0, 2, {10, 20}},            // millimetres from the page corner
      {&page, 2, 2, 2, {0, 0}},              // millimetres, world origin: scale only
      {&page, 1, 1, 2 * 25.4f, {15, 25}},    // inches from the margin corner
      {&zeroWidth, 2, 0, 1, {10, 20}},       // paper width 0 keeps scale 1
  };
  for (const Case& c : cases) {
    // No case expects -1, so an output left unwritten fails.
    float scale = -1;
    UT_Point origin{-1, -1};
    AP_UserUnitScaleFromPage(c.page, c.system, c.origin, &scale, &origin);
    EXPECT_FLOAT_EQ(scale, c.scale) << c.system << "/" << c.origin;
    EXPECT_FLOAT_EQ(origin.x, c.o.x);
    EXPECT_FLOAT_EQ(origin.y, c.o.y);
    // Dividing by a paper width of 0 would give infinity here.
    EXPECT_TRUE(std::isfinite(scale));
  }
}

TEST_F(Interact, ModesAndClamping) {
  ASSERT_EQ(OB_PutWindowSize(window_, 400, 300), 0);
  const UT_Point world{1, 2};
  UT_Point d0{}, d1{}, unknown{5, 5};
  // Without a target sheet mode 0 converts in window coordinates like mode 1.
  EXPECT_EQ(AP_WorldToDevicePoint(window_, 0, &d0, &world), 0);
  EXPECT_EQ(AP_WorldToDevicePoint(window_, 1, &d1, &world), 0);
  EXPECT_EQ(d0.x, d1.x);
  EXPECT_EQ(d0.y, d1.y);
  // An unknown mode still reports 0 but writes (0, 0); the starting (5, 5) shows that the output
  // was really set.
  EXPECT_EQ(AP_WorldToDevicePoint(window_, 7, &unknown, &world), 0);
  EXPECT_EQ(unknown.x, 0);
  // This direction treats an unknown mode differently: the point passes through unchanged.
  UT_Point same{};
  AP_WindowToWorldPoint(window_, 7, &same, &world);
  EXPECT_EQ(same.x, 1);
  // A far point is clamped only by the clamped conversion.
  const UT_Point far{1e9f, -1e9f};
  UT_Point raw{};
  AP_WorldToDevicePoint(window_, 1, &raw, &far);
  UT_Point clamped = far;
  AP_WorldToDeviceClamped(&clamped, 1, window_);
  // The plain conversion must exceed the limit here, or the two checks after it would prove
  // nothing about clamping.
  EXPECT_GT(std::fabs(raw.x), 8000);
  EXPECT_LE(std::fabs(clamped.x), 8000);
  EXPECT_LE(std::fabs(clamped.y), 8000);
  UT_Point nan{NAN, 0};
  AP_WorldToDeviceClamped(&nan, 5, window_);
  EXPECT_EQ(nan.x, 0);  // unknown mode: (0, 0)
}

TEST_F(Interact, TargetSheetCoordinatesInModeZero) {
  ASSERT_EQ(OB_PutWindowSize(window_, 400, 300), 0);
  std::string name = "placed";
  OB_SheetProperties p{};
  p.name = name.data();
  // A window coordinate is the sheet coordinate times 2 plus the offset: (1, 2) becomes (1 x 2 +
  // 10, 2 x 2 + 20) = (12, 24).
  p.scale = 2;
  p.xOffset = 10;
  p.yOffset = 20;
  OB_Sheet* sheet = nullptr;
  ASSERT_EQ(OB_AddSheet(window_, nullptr, &p, &sheet), 0);
  // From here on mode 0 means this sheet. Without a target it would give the same as mode 1.
  ASSERT_EQ(OB_SetTargetSheet(sheet), 0);
  const UT_Point sheetPoint{1, 2};
  // Mode 0 works in the sheet's own coordinates, mode 1 in the window's.
  UT_Point world{}, windowPoint{};
  AP_SheetToWorldPoint(window_, 0, &world, &sheetPoint);
  EXPECT_EQ(world.x, 1);
  AP_SheetToWorldPoint(window_, 1, &windowPoint, &sheetPoint);
  EXPECT_FLOAT_EQ(windowPoint.x, 12);
  EXPECT_FLOAT_EQ(windowPoint.y, 24);
  UT_Point back{};
  // The way back takes off the offset first and then divides: (12 - 10) / 2 = 1.
  AP_WorldToSheetPoint(window_, 1, &back, &windowPoint);
  EXPECT_FLOAT_EQ(back.x, 1);
  // The same device pixel is the sheet point in mode 0 and its window point in mode 1.
  UT_Point device{};
  ASSERT_EQ(AP_WorldToDevicePoint(window_, 0, &device, &sheetPoint), 0);
  UT_Point device1{};
  ASSERT_EQ(AP_WorldToDevicePoint(window_, 1, &device1, &windowPoint), 0);
  EXPECT_NEAR(device.x, device1.x, 1e-3);
  EXPECT_NEAR(device.y, device1.y, 1e-3);
  float length = 0;
  // A length takes the scale but not the offset: 3 x 2 = 6.
  AP_SheetToWorldLength(window_, 1, &length, 3);
  EXPECT_FLOAT_EQ(length, 6);
}

TEST_F(Interact, PromptTextsCountsAndUnknownTypes) {
  PromptContext* c = AP_GetPromptContext(window_);
  ASSERT_NE(c, nullptr);
  // One more than the largest point count a prompt gets, so no set-up in this test can outgrow the
  // array.
  std::vector<UT_Point> big(10001);
  ASSERT_EQ(AP_SetupPrompt(c, 0, big.data(), nullptr), 1);
  // The texts repeat every four points: index 4 asks for an anchor again, as index 0 does.
  const char* expected[] = {"Enter anchor point", "Enter directional point", "Enter mid point",
                            "Enter directional point", "Enter anchor point", "Enter directional point",
                            "Enter mid point"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(AP_PromptTextFor(c, i), expected[i]) << i;
  EXPECT_EQ(c->MaximumPoints, 10000);
  // Profile kind 2 lowers the limit of type 12 to 1024. The former kind is put back for the
  // set-ups that follow.
  const int previous = AP_SetProfileKind(2);
  AP_SetupPrompt(c, 12, big.data(), nullptr);
  EXPECT_EQ(c->MaximumPoints, 1024);
  AP_SetProfileKind(previous);
  // A point without a text gives null, not an empty string.
  AP_SetupPrompt(c, 61, big.data(), nullptr);
  EXPECT_EQ(AP_PromptTextFor(c, 1), nullptr);
  // For this type the last argument is the prompt text itself.
  AP_SetupPrompt(c, 64, big.data(), const_cast<char*>("Enter point"));
  EXPECT_STREQ(AP_PromptTextFor(c, 0), "Enter point");

  // After a 10000-point prompt an unknown type leaves nothing to fill: a
  // small caller array is never written.
  for (int type : {26, 33, 65, 68, -1}) {
    // Each round first sets up a large prompt, so that a count or array pointer left over from it
    // would show in the checks below.
    AP_SetupPrompt(c, 12, big.data(), nullptr);
    UT_Point small[2] = {{-7, -7}, {-7, -7}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(AP_SetupPrompt(c, type, small, nullptr), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unknown type in AP_SetupPrompt"),
              std::string::npos);
    // Three points are offered to an array of two; the -7 in its second element must survive.
    Args args({"-xy", "1", "2", "-xy", "3", "4", "-xy", "5", "6"});
    EXPECT_EQ(AP_GetPointArgs(window_, &args.argc, args.argv()), 0) << type;
    EXPECT_EQ(small[1].x, -7);
    EXPECT_EQ(AP_PreparePromptPoints(c), 0);
  }
  // Both sides of the allowed range are refused: 0 points, and one more than 10000.
  c->MaximumPoints = 0;
  EXPECT_EQ(AP_PreparePromptPoints(c), 0);
  c->MaximumPoints = 10001;
  EXPECT_EQ(AP_PreparePromptPoints(c), 0);
}

TEST_F(Interact, PointOptionsFillThePromptAndExtrasStay) {
  PromptContext* c = AP_GetPromptContext(window_);
  UT_Point pts[3] = {};
  AP_SetupPrompt(c, 17, pts, nullptr);  // one point
  // Starting from 4 makes sure that the 5 read below was set by AP_GetPointArgs.
  AP_SetTargetMode(4);
  Args args({"-xy", "1.5", "2", "-xy", "3", "4"});
  ASSERT_EQ(AP_GetPointArgs(window_, &args.argc, args.argv()), 1);
  EXPECT_FLOAT_EQ(pts[0].x, 1.5f);
  EXPECT_EQ(c->PointCount, 1);
  // The prompt wants one point, so only the first pair is taken and the second stays for whoever
  // reads the arguments next.
  EXPECT_EQ(args.Rest(), (std::vector<std::string>{"-xy", "3", "4"}));
  EXPECT_EQ(AP_GetTargetMode(), 5);
  AP_SetupPrompt(c, 9, pts, nullptr);  // two wanted, one given: the prompt would run
  Args one({"-xy", "1", "2"});
  EXPECT_EQ(AP_GetPointArgs(window_, &one.argc, one.argv()), 0);
  EXPECT_EQ(c->PointCount, 1);
}

TEST_F(Interact, ValueGetters) {
  // A null title means that no dialog may be shown; error is the title of the expected message
  // box, empty for none.
  struct Case { std::vector<std::string> words; const char* title; int result, value; const char* error; int dialogs; };
  g_dialogAnswer = 7;
  // The limits are 0 and 10. 2.9 is cut to 2, not rounded, and 11 is refused without asking even
  // where a dialog is allowed.
  const Case cases[] = {
      {{"-count", "2.9"}, nullptr, 1, 2, "", 0},
      {{"-count", "11"}, "Count", 0, -1, "Integer Error", 0},
      {{"-count", "many"}, "Count", 1, 7, "", 1},                // unparsable: the dialog answers
      {{"-count", "many"}, nullptr, 0, -1, "Integer Error", 0},  // without a dialog: refused
      {{"-count"}, nullptr, 0, -1, "Integer Error", 0},          // missing: refused alike
      {{}, nullptr, 0, -1, "", 0},
      {{"-co", "3"}, nullptr, 1, 3, "", 0},  // abbreviated option
  };
  for (const Case& c : cases) {
    g_lastTitle.clear();
    g_dialogs = 0;
    // The getters take words out of the list, so every case needs a fresh one.
    Args args(c.words);
    int value = -1;
    EXPECT_EQ(AP_GetIntegerArg(window_, &value, "count", 2, 0, 10, c.title, "n", nullptr, &args.argc, args.argv()),
              c.result);
    // A refused or missing option leaves the caller's value at -1.
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(g_lastTitle, c.error);
    EXPECT_EQ(g_dialogs, c.dialogs);
  }

  const char* choices[] = {"left", "Right", nullptr};
  int index = -1;
  Args exact({"-side", "Right"});
  EXPECT_EQ(AP_GetChoiceArg(window_, &index, "side", 1, choices, nullptr, nullptr, nullptr, &exact.argc, exact.argv()), 1);
  EXPECT_EQ(index, 1);
  // Choices are compared with case. A failed match also resets the index to 0 instead of leaving
  // the 1 from before.
  Args wrongCase({"-side", "right"});
  EXPECT_EQ(AP_GetChoiceArg(window_, &index, "side", 1, choices, nullptr, nullptr, nullptr, &wrongCase.argc, wrongCase.argv()), 0);
  EXPECT_EQ(index, 0);
  Args huge({"-side", std::string(5000, 'l')});
  EXPECT_EQ(AP_GetChoiceArg(window_, &index, "side", 1, choices, nullptr, nullptr, nullptr, &huge.argc, huge.argv()), 0);

  // 5,000 characters never reach a 256-byte buffer: refused, the dialog asks.
  char buffer[256];
  // With no zero byte in the buffer, the comparison below holds only if the answer was written
  // together with its end.
  std::memset(buffer, 'z', sizeof buffer);
  Args longValue({"-name", std::string(5000, 'n')});
  g_dialogs = 0;
  EXPECT_EQ(AP_GetStringArg(window_, buffer, sizeof buffer, "name", 1, "Name", "n", nullptr, &longValue.argc, longValue.argv()), 1);
  EXPECT_STREQ(buffer, "asked");
  EXPECT_EQ(g_dialogs, 1);
  EXPECT_EQ(longValue.argc, 1);  // the option words are taken all the same
  // With no title there is no dialog to fall back on, so the same long value is simply refused.
  Args longNoTitle({"-name", std::string(5000, 'n')});
  EXPECT_EQ(AP_GetStringArg(window_, buffer, sizeof buffer, "name", 1, nullptr, nullptr, nullptr, &longNoTitle.argc, longNoTitle.argv()), 0);
  Args fits({"-name", "plan"});
  EXPECT_EQ(AP_GetStringArg(window_, buffer, sizeof buffer, "name", 1, nullptr, nullptr, nullptr, &fits.argc, fits.argv()), 1);
  EXPECT_STREQ(buffer, "plan");

  float scalar = 0;
  Args five({"-radius", "5"});
  EXPECT_EQ(AP_GetScalarArg(window_, &scalar, "radius", 1, 0.0001f, 10000, nullptr, nullptr, nullptr, 0, &five.argc, five.argv()), 1);
  EXPECT_FLOAT_EQ(scalar, 5);
  // A word that is not a number is refused when no dialog can ask for another.
  Args nan({"-radius", "abc"});
  EXPECT_EQ(AP_GetScalarArg(window_, &scalar, "radius", 1, 0.0001f, 10000, nullptr, nullptr, nullptr, 0, &nan.argc, nan.argv()), 0);
}

#include "interact/ap_prompt_loop.h"

namespace {
int g_answer = 3;
// Gives whatever g_answer holds, so one hook serves every case. Its address also serves as a
// non-null filter pointer in the prompt tests.
int Answer(OB_Window*, const char*, const char*, int) { return g_answer; }
}  // namespace

TEST_F(Interact, ConfirmationKeepsEveryPointUnlessNoOrCancel) {
  WSYS_GetHookTable()->AskYesNo = Answer;
  PromptContext* c = AP_GetPromptContext(window_);
  UT_Point pts[3] = {{0, 0}, {1, 1}, {2, 2}};
  // count is the number of points left: accepting keeps both, while No and Cancel take back the
  // last one, 2 to 1.
  struct Case { int answer, accepted, count; };
  // 3 Yes, 1 the batch answer, 2 No, 6 Cancel.
  const Case cases[] = {{3, 1, 2}, {1, 1, 2}, {2, 0, 1}, {6, 0, 1}};
  for (const Case& k : cases) {
    AP_SetupPrompt(c, 9, pts, nullptr);
    c->ConfirmationTitle = "Add Line";
    c->PointCount = 2;
    ASSERT_EQ(AP_PromptInit(window_), 1);
    g_answer = k.answer;
    int answer = 0;
    // Only the address counts: ending the prompt must hand exactly this pointer back to the event
    // window.
    int filterData = 0;
    EXPECT_EQ(AP_EndPrompt(c, 1, &answer, reinterpret_cast<void*>(&Answer), &filterData, nullptr, nullptr), k.accepted);
    EXPECT_EQ(answer, k.answer);
    EXPECT_EQ(c->PointCount, k.count) << k.answer;
    // The session has to be over here, because AP_PromptInit in the next round refuses a window
    // whose prompt is still open.
    EXPECT_EQ(c->DevicePoints, nullptr);
    EXPECT_EQ(AP_GetWindowData(window_)->EventWindow->dispatchFilterData, &filterData);
  }
}

TEST_F(Interact, PromptRunsOncePerWindowAndRepeatedClicksEndPolylines) {
  PromptContext* c = AP_GetPromptContext(window_);
  std::vector<UT_Point> pts(10001);
  AP_SetupPrompt(c, 12, pts.data(), nullptr);
  ASSERT_EQ(AP_PromptInit(window_), 1);
  testing::internal::CaptureStderr();
  // The refused second call must leave the first session usable, as the steps below go on working
  // with it.
  EXPECT_EQ(AP_PromptInit(window_), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Re-entrant call!"), std::string::npos);
  // Third click on the second point's pixel: dropped, the polyline ends.
  c->PointCount = 3;
  c->DevicePoints[0] = UT_IPoint{10, 10};
  c->DevicePoints[1] = UT_IPoint{50, 10};
  // One pixel off in x and in y still counts as the same place: the step gives 2, finished, and
  // drops the point.
  c->DevicePoints[2] = UT_IPoint{51, 11};
  c->StepStatus = 1;
  EXPECT_EQ(AP_FinishPromptStep(window_, c), 2);
  EXPECT_EQ(c->PointCount, 2);
  // 30 pixels from the second point is a new place, so the step gives 1 and the polyline goes on.
  // The count is set to 3 again because the step before lowered it to 2.
  c->DevicePoints[2] = UT_IPoint{80, 10};
  c->PointCount = 3;
  c->StepStatus = 1;
  EXPECT_EQ(AP_FinishPromptStep(window_, c), 1);
  EXPECT_EQ(AP_EndPrompt(c, 3, nullptr, nullptr, nullptr, nullptr, nullptr), 0);  // cancelled
}

TEST_F(Interact, NonModalEndRestoresFiltersWithTheirData) {
  PromptContext* c = AP_GetPromptContext(window_);
  UT_Point pts[2] = {};
  AP_SetupPrompt(c, 23, pts, nullptr);
  ASSERT_EQ(AP_PromptInit(window_), 1);
  // Two separate variables, so that data pointers restored to the wrong filter would be noticed.
  int eventData = 0, dispatchData = 0;
  c->SavedEventFilter = reinterpret_cast<void*>(&Answer);
  c->SavedEventFilterData = &eventData;
  c->SavedDispatchFilterData = &dispatchData;
  EXPECT_EQ(AP_HandlePromptButton(window_), 0);
  const EVT_Window* events = AP_GetWindowData(window_)->EventWindow;
  EXPECT_EQ(events->eventFilterData, &eventData);
  EXPECT_EQ(events->dispatchFilterData, &dispatchData);
  EXPECT_EQ(c->DevicePoints, nullptr);
}

TEST_F(Interact, ClosingTheWindowMidPromptCancelsWithoutFreeingUnderTheLoop) {
  PromptContext* c = AP_GetPromptContext(window_);
  UT_Point pts[3] = {};
  AP_SetupPrompt(c, 9, pts, nullptr);
  ASSERT_EQ(AP_PromptInit(window_), 1);
  // Marks the prompt loop as still using the context. Closing the window then only detaches the
  // context and sets its status to 3, cancelled; the memory stays valid for the loop.
  c->Running = 1;
  AP_FreePromptContext(window_);  // a command closed the window while the prompt waits
  EXPECT_EQ(AP_GetPromptContext(window_), nullptr);
  EXPECT_EQ(c->StepStatus, 3);
  EXPECT_EQ(AP_EndPrompt(c, c->StepStatus, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // The last use of c: the context is given up only after AP_EndPrompt has read its status.
  AP_ReleaseClosedPromptContext(c);  // the loop has unwound
}

TEST(TextEntry, KeysEditTheBufferWithinItsSize) {
  // Room for three characters and the closing zero.
  char buffer[4] = "";
  // The steps run in order on one buffer. Result 0 means that more may follow, 1 that the text is
  // full or ended by key 10, and 2 that key 1 has emptied it. Key 8 removes a character and does
  // nothing on an empty text; 'd' fills the buffer, so 'e' is dropped.
  struct Step { int key; int result; const char* text; };
  const Step steps[] = {{8, 0, ""},  {'a', 0, "a"}, {2, 0, "a"},   {'b', 0, "ab"}, {8, 0, "a"},
                        {'c', 0, "ac"}, {'d', 1, "acd"}, {'e', 1, "acd"}, {10, 1, "acd"}, {1, 2, ""}};
  for (const Step& s : steps) {
    EXPECT_EQ(AP_TextEntryKey(buffer, sizeof buffer, s.key), s.result) << s.key;
    EXPECT_STREQ(buffer, s.text) << s.key;
  }
  char full[3] = {'x', 'y', 'z'};  // not ended: cut, never read past
  // The third byte becomes the closing zero, which costs the 'z'.
  EXPECT_EQ(AP_TextEntryKey(full, sizeof full, 10), 1);
  EXPECT_STREQ(full, "xy");
  // The result is a new allocation that the caller has to free.
  char* shown = AP_TextWithCaret("ab");
  EXPECT_STREQ(shown, "ab_");
  std::free(shown);
  void* list[4];
  // The closing null is copied as well, so the target array needs a place for it: two strings use
  // three of the four.
  AP_CopyArgList(list, const_cast<char*>("a"), const_cast<char*>("b"), static_cast<void*>(nullptr));
  EXPECT_STREQ(static_cast<const char*>(list[1]), "b");
  EXPECT_EQ(list[2], nullptr);
}
