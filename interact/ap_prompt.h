// The interactive prompt state of a window and the prompt types that
// commands describe their wanted points by: texts, point counts, feedback
// kind, cursor, constraint and coordinate mode of each type.
#pragma once

#include "geom/ut_geom.h"

struct AP_WindowData;
struct OB_Window;
struct PromptContext;

typedef void (*AP_PromptRoutine)(PromptContext* context);
typedef void (*AP_PointRoutine)(PromptContext* context, int which);

enum { AP_PROMPT_TEXT_SLOTS = 5, AP_PROMPT_TYPE_LAST = 67, AP_PROMPT_POINTS_LIMIT = 10000, AP_LAST_POINTS = 1000 };

struct PromptContext {
  const char* OptionWord;  // "xy"
  int OptionMinimum;
  const char** TextTable;  // null: options only, never interactive
  int LastTextIndex;
  int FeedbackKind;
  int CursorKind;
  int MinimumPoints;
  int MaximumPoints;
  int PointCount;
  UT_Point* WorldPoints;    // the caller's, maximum + 1 entries
  UT_IPoint* DevicePoints;  // owned while a prompt runs
  UT_IPoint Pointer;
  UT_IPoint DeviceAnchor, SavedDeviceAnchor;
  UT_Point WorldAnchor, SavedWorldAnchor;
  int SnappedPointSet;
  UT_Point SnappedPoint;
  int PressAction;
  int PressPending;
  int LastPressTime, PreviousPressTime;
  int Modifiers;
  int EventTime;
  int StepStatus;  // 0 waiting, 1 point, 2 finished, 3 cancelled, 4 ended by the prompt
  OB_Window* Window;
  int CanvasLeft, CanvasRight, CanvasTop, CanvasBottom;
  int ReadOut;
  void* Canvas;  // the window system's drawing record
  AP_PromptRoutine GuideRoutine;
  AP_PromptRoutine FeedbackRoutine;
  AP_PointRoutine PointRoutine;
  int PreviousModifiers;
  void* UserData;
  int InteractiveCommand;
  int CoordinateMode;
  float ConstraintAngle;
  int SnappingAllowed;
  int SnapSearchRunning;
  float SnapTolerance;
  UT_IPoint SnapMarker;
  int SnapKindShown;
  float SegmentDirection;  // 500: none
  float SnapDirection;     // -1: none
  float SnapLength;        // -1: none
  float SegmentLength;     // 1.0e33: none
  void* SnappedCurve;
  AP_WindowData* Record;
  const char* ConfirmationTitle;
  int ToolMode;  // -1 none, 6 magnifier
  int CursorPointHidden;
  int ReadOutPending;
  unsigned char SavedCurve[64];
  int SavedCurveValid;
  void* WrapPath;
  int WrapSegment;
  int WrapConstrained;
  UT_IPoint RectangleCentre;
  void* SavedEventFilter;
  void* SavedDispatchFilter;
  void* SavedEventFilterData;
  void* SavedDispatchFilterData;
  int ConsoleWasLinked;
  int Running;      // 1 from the start of a run until its loop has unwound
  int WindowClosed; // the window closed while the prompt ran: freed at the end
  // The points of the last accepted prompt (not of picks and selections).
  int LastPointCount;
  UT_Point LastPoints[AP_LAST_POINTS];
};

// The prompt context of a window; null for a window without a record or
// before AP_InitPromptContext.
PromptContext* AP_GetPromptContext(OB_Window* window);
void AP_InitPromptContext(OB_Window* window);
void AP_FreePromptContext(OB_Window* window);

// Fills the application core's interaction slots (app/ap_floors.h): the
// window's prompt context made and freed with its record, a running
// prompt's points and rubber band kept under a changed view, its canvas
// reset to the client area, the selection cleared, and the box prompt
// below.
void AP_InstallPromptCalls(void);
// The two-corner prompt (type 19) keeping height ÷ width = ratio, run in
// the window: 1 and the user's corners in world coordinates, 0 when it was
// cancelled.
int AP_PromptBox(OB_Window* window, float ratio, UT_Point* first, UT_Point* second);
// Prepares the context for one prompt of the type. An unknown type (26, 33,
// 65, outside 0..67) is reported and leaves a context that cannot run: no
// texts, no points, feedback kind -1. 1 done, 0 for an unknown type.
int AP_SetupPrompt(PromptContext* context, int type, UT_Point* points, void* userData);
// Text shown before point `index`; null clears the prompt area.
const char* AP_PromptTextFor(const PromptContext* context, int index);
int AP_GetToolMode(OB_Window* window);
int AP_SetWindowCursor(OB_Window* window, int kind);
void AP_SetInteractiveCommand(OB_Window* window, int begin);
void AP_EndPromptSession(OB_Window* window);
// Checks a prepared prompt before it runs and gives it its device points:
// refuses a maximum below 1 or above AP_PROMPT_POINTS_LIMIT, a minimum
// above the maximum and feedback kinds outside 0..47 or 35. 1 ready.
int AP_PreparePromptPoints(PromptContext* context);
// Frees a context whose window closed while its prompt ran; nothing for a
// context whose window is still open.
void AP_ReleaseClosedPromptContext(PromptContext* context);
