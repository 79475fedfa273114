/*
 * Keeps one prompt context per window record and fills it from a table of prompt types with the
 * texts, point limits, feedback, cursor and snapping the prompt runs with. A prompt is set up
 * first, then its device point array is allocated, and ending the session frees that array. The
 * array also marks a prompt in progress: while it exists a new set-up is refused, and refresh and
 * transform requests reach the feedback. The table texts are shared by all contexts, so a
 * successful set-up replaces those of the one before. Callbacks let code elsewhere reach these
 * functions through a call table.
 */
#include "interact/ap_prompt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "app/ap_api.h"
#include "app/ap_floors.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "interact/ap_constrain.h"
#include "interact/ap_getters.h"
#include "interact/ap_keys.h"
#include "interact/ap_rubber.h"
#include "interact/ap_select.h"

namespace {

// Prompt contexts by window record: one per window, made with the record's
// prompt state and freed when the window closes.
std::map<AP_WindowData*, PromptContext*> g_contexts;

// The texts of the running set-up; the first four are cleared at each set-up.
const char* g_texts[AP_PROMPT_TEXT_SLOTS];

constexpr int N = -1;  // the open-ended maximum of the profile

// One prompt type: its number, its texts by point index, then the settings copied into the
// context. The rows below are filled by position, so a change to the field order must be made in
// every row too.
struct TypeRow {
  int type;
  const char* texts[AP_PROMPT_TEXT_SLOTS];
  // last is the index of the final text; kind, cursor, mode and snap become FeedbackKind,
  // CursorKind, CoordinateMode and SnappingAllowed; minimum and maximum bound the number of
  // points.
  int last, kind, cursor, minimum, maximum, mode, snap;
};

#define ARC_TEXTS {"Enter arc center", "Enter arc start point", "Enter arc end point"}
#define ARC3_TEXTS {"Enter first point on arc", "Enter second point on arc", "Enter third point on arc"}
#define CORNERS {"Enter first corner", "Enter second corner"}
#define POLY_CENTRE {"Enter polygon center", "Enter point on polygon"}

// Type 9, for example, reads: two texts, last index 1, feedback kind 3, cursor 1, exactly two
// points, coordinate mode 0, snapping on. Text slots a row leaves out are null.
const TypeRow kTypes[] = {
    {0, {"Enter anchor point", "Enter directional point", "Enter mid point", "Enter directional point", "Enter anchor point"}, 4, 1, 1, 2, N, 0, 1},
    {1, {"Enter callout pointer point", "Enter callout dogleg point", "Enter callout text point"}, 2, 5, 1, 3, 3, 0, 1},
    {2, {"Enter callout pointer point", "Enter callout text point"}, 1, 3, 1, 2, 2, 0, 1},
    {3, ARC_TEXTS, 2, 21, 1, 3, 3, 0, 1},
    {4, ARC3_TEXTS, 2, 22, 1, 3, 3, 0, 1},
    {5, ARC_TEXTS, 2, 20, 1, 3, 3, 0, 1},
    {6, {"Enter circle center", "Enter point on circle"}, 1, 18, 1, 2, 2, 0, 1},
    {7, {"Enter first point on circle", "Enter second point on circle", "Enter third point on circle"}, 2, 19, 1, 3, 3, 0, 1},
    {8, {"Enter circle center"}, 0, 17, 1, 1, 1, 0, 1},
    {9, {"Enter line start point", "Enter line end point"}, 1, 3, 1, 2, 2, 0, 1},
    {10, {"Press button to start", "Release button to finish"}, 1, 16, 1, 2, N, 0, 0},
    {11, {"Press button to start", "Release button to finish"}, 1, 16, 1, 2, N, 0, 0},
    {12, {"Enter first point", "Enter next point"}, 1, 5, 1, 2, N, 0, 1},
    {13, {"Enter polygon center"}, 0, 6, 1, 1, 1, 0, 1},
    {14, {"Enter polygon center"}, 0, 7, 1, 1, 1, 0, 1},
    {15, POLY_CENTRE, 1, 8, 1, 2, 2, 0, 1},
    {16, POLY_CENTRE, 1, 9, 1, 2, 2, 0, 1},
    {17, {"Enter point"}, 0, 43, 1, 1, 1, 0, 1},
    {18, CORNERS, 1, 10, 1, 2, 2, 0, 1},
    {19, CORNERS, 1, 11, 1, 2, 2, 0, 1},
    {20, CORNERS, 1, 14, 1, 2, 2, 0, 1},
    {21, {"Enter first corner", "Enter second corner", "Enter third corner"}, 2, 15, 1, 3, 3, 0, 1},
    {22, {"Enter text location"}, 0, 36, 11, 1, 1, 0, 1},
    {23, {"Magnify"}, 0, 38, 0, 1, 1, 1, 0},
    {24, CORNERS, 1, 10, 12, 2, 2, 1, 0},
    {25, {"Enter ellipse center", "Enter corner of bounding rectangle"}, 1, 23, 1, 2, 2, 0, 1},
    {27, {"Enter ellipse center", "Enter point on major diameter", "Enter point to specify minor diameter"}, 2, 27, 1, 3, 3, 0, 1},
    {28, {"Enter first point on major diameter", "Enter second point on major diameter", "Enter point to specify minor diameter"}, 2, 28, 1, 3, 3, 0, 1},
    {29, {"Enter ellipse center", "Enter point on ellipse"}, 1, 24, 1, 2, 2, 0, 1},
    {30, {"Enter circle center"}, 0, 25, 1, 1, 1, 0, 1},
    {31, {"Enter first point on ellipse", "Enter second point on ellipse", "Enter third point on ellipse"}, 2, 26, 1, 3, 3, 0, 1},
    {32, {"Enter ellipse center", "Enter corner of bounding rectangle", "Enter arc start point", "Enter arc end point"}, 3, 29, 1, 4, 4, 0, 1},
    {34, {"Enter arc center", "Enter point on major diameter", "Enter point to specify minor diameter", "Enter arc start point", "Enter arc end point"}, 4, 33, 1, 5, 5, 0, 1},
    {35, {"Enter first point on major diameter", "Enter second point on major diameter", "Enter point to specify minor diameter", "Enter arc start point", "Enter arc end point"}, 4, 34, 1, 5, 5, 0, 1},
    {36, ARC_TEXTS, 2, 30, 1, 3, 3, 0, 1},
    {37, ARC_TEXTS, 2, 32, 1, 3, 3, 0, 1},
    {38, ARC3_TEXTS, 2, 31, 1, 3, 3, 0, 1},
    {39, {"Locate drag origin", "Drag objects to new location"}, 1, 4, 6, 2, 2, 0, 1},
    {40, {"Indicate object(s) to drag", "Drag objects to new location"}, 1, 39, 9, 2, 2, 0, 1},
    {41, {"Indicate pan start point", "Drag view to new location"}, 1, 45, 17, 2, 2, 1, 0},
    {42, {"Enter point to rotate about"}, 0, 0, 0, 1, 1, 0, 1},
    {43, {"Enter point to scale about"}, 0, 0, 0, 1, 1, 0, 1},
    {44, {"Indicate rotation start point", "Rotate objects"}, 1, 40, 6, 2, 2, 0, 1},
    {45, {"Indicate scale start point", "Scale objects"}, 1, 41, 6, 2, 2, 0, 1},
    {46, {"Select objects"}, 0, 37, 9, 1, 2, 0, 1},
    {47, {"Enter point in image for color"}, 0, 0, 0, 1, 1, 0, 1},
    {48, {"Select points"}, 0, 37, 9, 1, 2, 0, 1},
    {49, {""}, 0, 37, 9, 1, 2, 1, 0},
    {50, {"Indicate model object"}, 0, 42, 8, 1, 1, 0, 0},
    {51, {"Apply Paintbrush"}, 0, 44, 13, 1, 1, 1, 0},
    {52, {"Apply Filterbrush"}, 0, 44, 15, 1, 1, 1, 0},
    {53, {"Apply Eraser"}, 0, 44, 14, 1, 1, 1, 0},
    {54, {"Locate drag origin", "Drag sheet to new location"}, 1, 4, 6, 2, 2, 1, 0},
    {55, {"Locate sheet"}, 0, 4, 6, 1, 1, 1, 0},
    {56, {"Locate drag origin", "Drag view to new location"}, 1, 4, 6, 2, 2, 1, 0},
    {57, {"Indicate sheet to be made active"}, 0, 2, 8, 1, 1, 1, 0},
    {58, {"Indicate hotspot to be made active"}, 0, 2, 8, 1, 1, 1, 0},
    {59, {"Enter symbol location"}, 0, 4, 9, 1, 1, 0, 1},
    {60, {"Enter first mirror line point", "Enter second mirror line point"}, 1, 3, 1, 2, 2, 0, 1},
    {61, {"Enter horizontal mirroring point"}, 1, 3, 1, 1, 1, 0, 1},
    {62, {"Enter vertical mirroring point"}, 1, 3, 1, 1, 1, 0, 1},
    {63, {"Enter page location"}, 0, 13, 9, 1, 1, 1, 1},
    {64, {nullptr}, 0, 0, 9, 1, 1, 1, 1},
    {66, {"Locate wrap origin"}, 1, 46, 1, 1, 1, 0, 1},
    {67, {"Enter rectangle center", "Reset scale"}, 0, 47, 9, 1, 1, 0, 1},
};

// Searches by number because the types have gaps (there is no 26, 33 or 65), so a type is not an
// index into the table.
const TypeRow* FindType(int type) {
  for (const TypeRow& row : kTypes)
    if (row.type == type) return &row;
  return nullptr;
}

}  // namespace

// A pure look-up that never creates a context. Null covers a null window, a window without a
// record and a record without a context alike.
PromptContext* AP_GetPromptContext(OB_Window* window) {
  AP_WindowData* record = window ? AP_GetWindowData(window) : nullptr;
  if (!record) return nullptr;
  auto it = g_contexts.find(record);
  return it == g_contexts.end() ? nullptr : it->second;
}

// A second call for the same window changes nothing, so a context in use keeps its state. If the
// allocation fails nothing is registered, and look-ups go on returning null.
void AP_InitPromptContext(OB_Window* window) {
  AP_WindowData* record = window ? AP_GetWindowData(window) : nullptr;
  if (!record || g_contexts.count(record)) return;
  auto* c = static_cast<PromptContext*>(std::calloc(1, sizeof(PromptContext)));
  if (!c) return;
  c->Record = record;
  c->Window = window;
  // calloc has zeroed the other fields, DevicePoints among them, which lets the first set-up
  // through. The fields here start at values other than 0.
  c->SegmentDirection = 500;
  c->SnapDirection = -1;
  c->SnapLength = -1;
  c->SegmentLength = 1.0e33f;
  c->ToolMode = -1;
  g_contexts[record] = c;
}

// Frees an idle context at once, but only marks and detaches a running one, which
// AP_ReleaseClosedPromptContext frees later. The window's record must still be reachable, since it
// is the key to the context.
void AP_FreePromptContext(OB_Window* window) {
  AP_WindowData* record = window ? AP_GetWindowData(window) : nullptr;
  if (!record) return;
  auto it = g_contexts.find(record);
  if (it == g_contexts.end()) return;
  if (it->second->Running) {
    // A command dispatched while the prompt waits closed its window: the
    // running loop still holds the context, so the prompt ends as cancelled
    // and the context goes when the loop unwinds.
    it->second->WindowClosed = 1;
    it->second->StepStatus = 3;
    // After this the context no longer refers to the record, and no look-up by window finds it;
    // the running loop has to hold its own pointer.
    it->second->Record = nullptr;
    g_contexts.erase(it);
    return;
  }
  // A prompt left installed (the magnifier's) goes with its window.
  if (it->second->DevicePoints) AP_SetPromptActive(0, nullptr);
  // The canvas goes first because its release takes the context, and the map entry goes last
  // because the context is reached through it.
  WSYS_FreePromptCanvas(it->second);
  std::free(it->second->DevicePoints);
  std::free(it->second);
  g_contexts.erase(it);
}

// Returns 1 when the prompt is ready, 0 for a null context, a prompt in progress or an unknown
// type. Points and userData are kept as pointers, not copied, so both must outlive the prompt.
// Callers may adjust the fields afterwards, as AP_IndicateObjects does.
int AP_SetupPrompt(PromptContext* c, int type, UT_Point* points, void* userData) {
  // A prompt running in the window (a command run while it waits) keeps
  // its set-up: the running loop still writes into its caller's points.
  if (!c || c->DevicePoints) return 0;
  c->Pointer = UT_IPoint{-1, -1};
  c->ToolMode = -1;
  c->WorldPoints = points;
  c->UserData = userData;
  c->SnappingAllowed = 1;
  for (int i = 0; i < 4; ++i) g_texts[i] = nullptr;
  // Replaces the open-ended maximum: type 12 takes up to 1024 points under profile kind 2 and up
  // to 10000 otherwise.
  const int open = AP_GetProfileKind() == 2 ? 1024 : 10000;
  const TypeRow* row = FindType(type);
  if (!row) {
    UT_Diagnostic("[AP_SetupPrompt] Unknown type in AP_SetupPrompt [%d]\n", type);
    // Nothing of an earlier prompt may survive: without texts, points and a
    // feedback kind the prompt is refused instead of filling an old maximum.
    c->TextTable = nullptr;
    c->MinimumPoints = c->MaximumPoints = c->PointCount = 0;
    c->FeedbackKind = -1;
    c->PointRoutine = nullptr;
    return 0;
  }
  int slots = 0;
  // Slots from 4 up are not cleared above, so a text of an earlier type can remain there;
  // LastTextIndex keeps it from being read.
  for (int i = 0; i < AP_PROMPT_TEXT_SLOTS; ++i)
    if (row->texts[i]) g_texts[slots = i] = row->texts[i];
  (void)slots;
  // The type decides how userData is read: the text itself for 64, an AP_PickRequest for 50, an
  // AP_WrapPrompt for 66. A caller passing another structure would have it misread.
  if (type == 64) g_texts[0] = static_cast<const char*>(userData);
  if (type == 50 && userData) {
    // The record's last word, when set, is the prompt text.
    const char* own = static_cast<const AP_PickRequest*>(userData)->PromptText;
    if (own) g_texts[0] = own;
  }
  c->OptionWord = "xy";
  c->OptionMinimum = 1;
  c->TextTable = g_texts;
  c->LastTextIndex = row->last;
  c->FeedbackKind = row->kind;
  c->CursorKind = row->cursor;
  c->MinimumPoints = row->minimum;
  c->MaximumPoints = row->maximum == N ? open : row->maximum;
  c->CoordinateMode = row->mode;
  c->SnappingAllowed = row->snap;
  c->PointRoutine = AP_PointRoutineOfType(type);
  if (type == 23) c->ToolMode = 6;
  if (type == 66 && userData) {
    const auto* wrap = static_cast<const AP_WrapPrompt*>(userData);
    c->WrapPath = wrap->Path;
    c->WrapSegment = wrap->Segment;
  }
  return 1;
}

// Text for the point with index i, or null without a context, a text table or a valid index.
// Points beyond the last text reuse earlier ones.
const char* AP_PromptTextFor(const PromptContext* c, int i) {
  if (!c || !c->TextTable || i < 0) return nullptr;
  const int last = c->LastTextIndex;
  if (i <= last) return c->TextTable[i];
  // Feedback kind 1 repeats its texts in fours. With last = 4, i = 5 gives (4 - 5) & ~3 = -4 and
  // so text 1, i = 8 gives text 4, and i = 9 gives -8 and text 1 again. Text 0 serves the first
  // point only.
  if (c->FeedbackKind == 1) return c->TextTable[i + ((last - i) & ~3)];
  // Other kinds stay on the last text, so type 12 shows "Enter next point" for each point after
  // the first.
  return c->TextTable[last];
}

int AP_GetToolMode(OB_Window* window) {
  PromptContext* c = AP_GetPromptContext(window);
  return c ? c->ToolMode : -1;
}

// Returns 1 even when the cursor is left unchanged, so the result does not tell whether it was
// set.
int AP_SetWindowCursor(OB_Window* window, int kind) {
  PromptContext* c = AP_GetPromptContext(window);
  if (!c) return 1;
  if (kind == 4 && !AP_GetBrowseCursor()) return 1;
  WSYS_SetWindowCursor(c, kind);
  return 1;
}

// Begin and end belong together: the end restores the console link from what begin stored in the
// context. Any value of begin other than 1 counts as the end.
void AP_SetInteractiveCommand(OB_Window* window, int begin) {
  PromptContext* c = AP_GetPromptContext(window);
  if (!c) return;
  if (begin == 1) {
    // Must be read before the link is switched off below, or the end would restore the
    // switched-off state.
    c->ConsoleWasLinked = AP_IsConsoleLinked();
    if (c->ConsoleWasLinked) WSYS_PrepareConsolePrompt();
    AP_SetConsoleLinked(0);
    c->InteractiveCommand = 1;
  } else {
    AP_SetConsoleLinked(c->ConsoleWasLinked);
    if (c->ConsoleWasLinked) AP_LinkConsole();
    AP_SetWindowCursor(window, 0);
    c->InteractiveCommand = 0;
  }
  // Comes last so that the notification carries the new state.
  WSYS_NotifyPromptState(window, c->InteractiveCommand);
}

void AP_EndPromptSession(OB_Window* window) {
  PromptContext* c = AP_GetPromptContext(window);
  if (!c) return;
  // Within an interactive command the cursor is left alone between prompts; the end of the command
  // resets it.
  if (!c->InteractiveCommand) AP_SetWindowCursor(window, 0);
  WSYS_SetReportAreaText(window, "");
  WSYS_EndPromptTracking(c);
  std::free(c->DevicePoints);
  // Clearing the pointer ends the prompt for the rest of the code: AP_SetupPrompt accepts the
  // context again, and the refresh and transform callbacks stop using it.
  c->DevicePoints = nullptr;
  AP_SetPromptActive(0, nullptr);
  c->ToolMode = -1;
}

int AP_PreparePromptPoints(PromptContext* c) {
  if (!c) return 0;
  // A set-up refused for an unknown type leaves a maximum of 0 and a feedback kind of -1, so it is
  // stopped here before anything is allocated.
  if (c->MaximumPoints < 1 || c->MaximumPoints > AP_PROMPT_POINTS_LIMIT || c->MinimumPoints > c->MaximumPoints)
    return 0;
  if (c->FeedbackKind < 0 || c->FeedbackKind > 47 || c->FeedbackKind == 35) return 0;
  std::free(c->DevicePoints);
  // Holds one zeroed slot more than the maximum: a two-point prompt gets three.
  c->DevicePoints = static_cast<UT_IPoint*>(std::calloc(static_cast<size_t>(c->MaximumPoints) + 1, sizeof(UT_IPoint)));
  return c->DevicePoints != nullptr;
}

// Completes AP_FreePromptContext for a window closed during its prompt. Call it once the loop is
// done with c, which is invalid afterwards; a context whose window was not closed is left
// untouched.
void AP_ReleaseClosedPromptContext(PromptContext* c) {
  if (!c || !c->WindowClosed) return;
  WSYS_FreePromptCanvas(c);
  std::free(c->DevicePoints);
  std::free(c);
}

// Asks for two corners with prompt type 19, handing over the ratio as userData. The outputs are
// written on success only, so after a 0 they hold what they held before.
int AP_PromptBox(OB_Window* window, float ratio, UT_Point* first, UT_Point* second) {
  // A context made here for the one prompt goes with it.
  const bool made = !AP_GetPromptContext(window);
  if (made) AP_InitPromptContext(window);
  PromptContext* context = AP_GetPromptContext(window);
  UT_Point corners[3]{};
  int argc = 0;
  char* argv[] = {nullptr};
  // The order of the tests matters: no points are requested unless a context exists and the set-up
  // was accepted.
  const int given = context && AP_SetupPrompt(context, 19, corners, &ratio) &&
                    AP_GetPointArgs(window, &argc, argv) && context->PointCount >= 2;
  if (made) AP_FreePromptContext(window);
  if (!given) return 0;
  *first = corners[0];
  *second = corners[1];
  return 1;
}

// Has to run before anything calls through these entries. The lambdas capture nothing, so they
// convert to plain function pointers; they find the window's context and do nothing when there is
// none.
void AP_InstallPromptCalls(void) {
  AP_FloorCalls* calls = AP_GetFloorCalls();
  calls->InitPrompt = &AP_InitPromptContext;
  calls->FreePrompt = &AP_FreePromptContext;
  calls->ClearSelection = &AP_ClearSelection;
  calls->PromptBox = &AP_PromptBox;
  calls->ResetCanvas = [](OB_Window* window) {
    if (PromptContext* c = AP_GetPromptContext(window)) WSYS_ResetCanvasGeometry(c);
  };
  // Unlike the canvas reset, refresh and transform also need the point array, which exists only
  // while a prompt is in place.
  calls->RefreshPrompt = [](OB_Window* window) {
    if (PromptContext* c = AP_GetPromptContext(window); c != nullptr && c->DevicePoints != nullptr)
      AP_RefreshPromptPoints(c);
  };
  calls->TransformPrompt = [](OB_Window* window, const UT_Transform* inverse) {
    if (PromptContext* c = AP_GetPromptContext(window); c != nullptr && c->DevicePoints != nullptr)
      AP_TransformFeedback(c, inverse, 1);
  };
}
