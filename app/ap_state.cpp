/*
 * Keeps the settings, target windows, links and pending work of one running application in the
 * single record g_state and serves them through small get and set functions. Start values are
 * filled in during static initialisation; AP_InitApp adds the main window and command context and
 * starts the scripts, and AP_TermApp saves, frees and resets so that AP_InitApp can run again.
 * Some setters also pass their value on to open windows, the raster layer or the JPEG encoder, so
 * writing g_state directly would leave those behind. No lock guards the record, so calls from
 * several threads must be serialised by the callers.
 */
#include "app/ap_state.h"

#include <cstdlib>
#include <cstring>

#include "app/ap_api.h"
#include "app/ap_command_context.h"
#include "app/ap_floors.h"
#include "app/ap_netstore.h"
#include "app/ap_opentext.h"
#include "app/ap_prefs.h"
#include "app/ap_records.h"
#include "app/ap_reply.h"
#include "app/ap_save.h"
#include "app/ap_window.h"
#include "foundation/ut_string.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_window.h"
#include "raster/img_jpeg.h"
#include "raster/ras_raster.h"

namespace {

// Snap words 1..9 as indexes 0..8.
constexpr int kSnapWords = 9;

// Mixes owned and borrowed pointers. The command context, API endpoints, queued requests, shortcut
// copy, profile arrays and id, remote store, export name, double-click command and the Title of
// the default window options are released in AP_TermApp; window and hover pointers are only
// remembered. A new owning field needs its own release there, because the reset that follows
// overwrites the record without freeing anything.
struct AP_AppState {
  int HostType;
  BshContext* CommandContext;
  AP_ApiEndpoint* ApiClient;
  AP_ApiEndpoint* ApiServer;
  int ConsoleLinked;
  // Singly linked list with requests added at the tail and taken from the head; head and tail are
  // both null when it is empty, and QueueCount follows each addition and removal.
  AP_CommandRequest* QueueHead;
  AP_CommandRequest* QueueTail;
  int QueueCount;
  int Verbose;
  int TargetMode;
  OB_Window* MainWindow;
  // Indexed by SlotOfMode, not by the target mode itself: modes 1 to 3 use slots 0 to 2, and modes
  // 4 and 5 share slot 3.
  OB_Window* TargetWindows[4];
  OB_Window* LastPickWindow;
  int MagnifierOpen;
  float Magnification;
  int MagnifierMaxMeg;
  int MagnifierX, MagnifierY;
  int MagnifierWidth, MagnifierHeight;
  int MagnifierType;
  int MaxColors;
  int EchoApi;
  int ScriptCapture;
  AP_ShortcutFn ShortcutCallback;
  char** ShortcutArgv;
  int ShortcutArgc;
  char* ShortcutName;
  OB_Window* FocusWindow;
  char ToolName[AP_TOOL_NAME_SIZE];
  int ToolHidden;
  void* Toolbox;
  void* HoverObject;
  int BrowseCursor;
  int BrowseName;
  int Crosshair;
  int CursorCrosshair;
  int DisplayCoords;
  int CalloutHalos;
  int CalloutArrows;
  int CenterText;
  int CgmEncoding;
  int CgmVersion;
  int ProfileKind;
  char** ProfileFiles;
  char** ProfileIds;
  char* ProfileId;
  int CgmVdcSize;
  int ToolActivationFlag;
  char QuerySeparator[AP_STATE_TEXT_SIZE];
  int GravityOn;
  // Indexed by snap word, not by snap kind; SnapWord does the translation.
  int SnapOn[kSnapWords];
  int GravityRadius;
  char ModalDialogName[AP_STATE_TEXT_SIZE];
  int InteractiveZoom;
  char LineEnd[8];
  char PathSeparator[8];
  int BusyCursor;
  int PromptActive;
  int EventBusy;
  float GridXOrigin, GridYOrigin;
  float GridXSpace, GridYSpace;
  int GridVisible;
  float ZoomInc;
  float ConstraintAngle;
  int SelectionMask;
  int SelectionType;
  int SelectionMode;
  void* PaintSettings;
  int BackupLimit;
  int SavePreferences;
  float SymbolScaleX, SymbolScaleY;
  float SymbolRotation;
  char SymbolColor[AP_STATE_TEXT_SIZE];
  int ImageDPI;
  int ImageCompression;
  NetStore* RemoteStore;
  int RedlineSaveAsSingle;
  char* ExportName;
  int ExportActive;
  int DoubleBuffer;
  int GroupSelectionPolicy;
  int NoClick;
  int DisplayStructureView;
  void* ActivePromptContext;
  char DecorationName[AP_STATE_TEXT_SIZE];
  int DecorationPosition;
  float DecorationScale;
  int SnapTarget;
  float FlashDuration;
  float NativeDuration;
  int VerifyExit;
  int DoubleClickMode;
  char* DoubleClickCommand;
  int RedlineCheckFlag;
  int Batch;
  int OpenCheckFlag;
  int GroupPickMode;
  void* HoverGroup;
  int SaveTextType;
  char FontName[AP_FONT_NAME_SIZE];
  int FontSize;
  // The colours are held as red, green, blue and not as colour entries, since an entry is looked
  // up per window when a getter asks for it.
  int32_t HighlightColor[3];
  int32_t HoverColor[3];
  int32_t LinkColor[3];
  int ViewContextDisplay;
  int LinkColorOn;
  int KeyShortcuts;
  int PopupPropertiesOn, PopupDeleteOn, PopupMakeTargetOn;
  void* HoverGroupMember;
  int ImageAliasMode;
  int ImageAliasQuality;
  int ImageDitherMode;
  int PageVisible;
  int CoordinateSystem;
  AP_WindowOptions DefaultWindowOptions;
  int SelectionTolerance;
  int DisplayModifications;
  int RegexMode;
  int ImageJPEGQuality;
  int CoordinateSystemOrigin;
  int CaterpillarLineStyles;
  int ScaleMode;
  int Quiet;
  int StartingUp;
  int Caching;
};

// Copies at most size - 1 characters of text into a cleared buffer.
void CopyBounded(char* buffer, size_t size, const char* text) {
  // The buffer is cleared before the copy, so strncpy's missing terminator on long text does no
  // harm: the last byte stays 0. Null text leaves an empty string. The text must not point into
  // the same buffer, because it would be wiped before it is read.
  std::memset(buffer, 0, size);
  if (text) std::strncpy(buffer, text, size - 1);
}

// The record's values at process start; `reset` gives the values a
// teardown leaves for a later start-up in the same process.
void SetStartValues(AP_AppState& s, bool reset) {
  // Everything not set below becomes zero or null, including pointers, which are dropped without
  // being freed. Owned memory must therefore be released before this runs on a record in use.
  s = AP_AppState{};
  s.HostType = AP_HOST_RUNTIME;
  s.Magnification = 6.0f;
  s.MagnifierMaxMeg = 16;
  s.MagnifierWidth = 360;
  s.MagnifierHeight = 300;
  s.MaxColors = 256;
  s.BrowseCursor = 1;
  s.BrowseName = 1;
  s.CursorCrosshair = 1;
  s.DisplayCoords = 1;
  s.CalloutArrows = 1;
  s.CgmVersion = 1;
  s.ProfileKind = AP_PROFILE_OWN;
  CopyBounded(s.QuerySeparator, sizeof s.QuerySeparator, "\n");
  s.GravityOn = 1;
  // Written in word order, so the kinds have to be read through SnapWord: word 5 is off, which
  // covers kinds 4 and 5, and word 8 is off, which is kind 10. After a reset word 2, kind 3, is
  // off as well.
  const int snap[kSnapWords] = {1, 1, reset ? 0 : 1, 1, 1, 0, 1, 1, 0};
  std::memcpy(s.SnapOn, snap, sizeof snap);
  s.GravityRadius = reset ? 20 : 10;
  CopyBounded(s.LineEnd, sizeof s.LineEnd, "\n");
  CopyBounded(s.PathSeparator, sizeof s.PathSeparator, "/");
  s.GridXSpace = s.GridYSpace = reset ? 1.0f : 20.0f;
  s.ZoomInc = 2.0f;
  s.ConstraintAngle = 30.0f;
  s.SelectionMask = 1791;
  s.SelectionMode = 2;
  s.BackupLimit = 30;
  s.SavePreferences = 1;
  s.SymbolScaleX = s.SymbolScaleY = 1.0f;
  CopyBounded(s.SymbolColor, sizeof s.SymbolColor, "native");
  s.ImageDPI = 300;
  s.DoubleBuffer = 1;
  s.GroupSelectionPolicy = 1;
  s.DisplayStructureView = 1;
  CopyBounded(s.DecorationName, sizeof s.DecorationName, "none");
  s.DecorationScale = 1.0f;
  s.FlashDuration = 2.0f;
  s.NativeDuration = 2.0f;
  s.DoubleClickMode = 1;
  s.GroupPickMode = 4;
  CopyBounded(s.FontName, sizeof s.FontName, "none");
  // Only the first component is set, the rest being zero already: highlight and hover start as
  // 255, 0, 0, and the link colour stays 0, 0, 0.
  s.HighlightColor[0] = 255;
  s.HoverColor[0] = 255;
  s.LinkColorOn = 1;
  s.KeyShortcuts = 1;
  s.PopupPropertiesOn = s.PopupDeleteOn = s.PopupMakeTargetOn = 1;
  s.ImageAliasMode = 2;
  s.ImageAliasQuality = 50;
  s.ImageDitherMode = 2;
  s.PageVisible = 1;
  // Has to follow the zero-fill at the top, which would otherwise wipe the options again.
  AP_SetDefaultWindowOptions(&s.DefaultWindowOptions);
  s.SelectionTolerance = 1;
  s.DisplayModifications = 1;
  s.ImageJPEGQuality = 75;
  s.StartingUp = 1;
}

AP_AppState MakeStartState() {
  AP_AppState s;
  SetStartValues(s, false);
  // The tool name reads "default" only once the application is initialised.
  return s;
}

// Built by a function call during static initialisation, so AP_SetDefaultWindowOptions runs at
// that time too and must not rely on objects of other source files that need dynamic
// initialisation, whose order is not fixed.
AP_AppState g_state = MakeStartState();
int g_appInitialised = 0;
// Lives outside g_state, so AP_ResetAppState leaves the last choice in place. The 16 bytes hold
// either accepted name; the longer, "selectobject", needs 13 with its terminator.
char g_defaultSelectTool[16] = "selectobject";

// Walks to the null entry that ends the array, so an array without one would be read past its end.
// The texts and the array itself must come from malloc or a relative of it.
void FreeStringArray(char** array) {
  if (!array) return;
  for (char** p = array; *p; ++p) std::free(*p);
  std::free(array);
}

// Releases the stored copy by its count and then clears all four fields, so it can be called
// repeatedly or with nothing stored.
void FreeShortcut() {
  if (g_state.ShortcutArgv) {
    for (int i = 0; i < g_state.ShortcutArgc; ++i) std::free(g_state.ShortcutArgv[i]);
    std::free(g_state.ShortcutArgv);
  }
  std::free(g_state.ShortcutName);
  g_state.ShortcutCallback = nullptr;
  g_state.ShortcutArgv = nullptr;
  g_state.ShortcutArgc = 0;
  g_state.ShortcutName = nullptr;
}

// Writes one callout or text property into every window.
void PutIntoEveryWindow(uint32_t flag, int value) {
  OB_Window** windows = nullptr;
  int count = 0;
  // A nonzero result means there is no list to work on; the windows then keep their values
  // although the caller has already stored the new one in g_state.
  if (OB_ListWindows(&windows, &count) != 0) return;
  OB_WindowProperties block{};
  // The value goes into all three fields so that one block serves whichever property the flag
  // selects.
  block.calloutHalos = block.calloutArrows = block.centerText = value;
  for (int i = 0; i < count; ++i) OB_PutWindowProperties(windows[i], &block, flag);
  // Frees only the list; the windows in it remain untouched.
  std::free(windows);
}

// The window's colour entry equal to the triple.
OB_ColorEntry* WindowColor(OB_Window* window, const int32_t rgb[3]) {
  if (!window) return nullptr;
  OB_ColorEntry* entry = nullptr;
  // The lookup reports success with 0; callers have to expect null when it fails, not only for a
  // null window.
  if (OB_FindColorByRGB(window, rgb, &entry) != 0) return nullptr;
  return entry;
}

void SetColor(int32_t stored[3], const int32_t* rgb, const char* name) {
  // A triple wins over a name. The name is looked up only without a triple, and a failed lookup
  // leaves the stored colour as it was.
  if (rgb) {
    std::memcpy(stored, rgb, 3 * sizeof(int32_t));
    return;
  }
  OB_ColorEntry* entry = nullptr;
  if (!name || OB_FindColor(nullptr, name, &entry) != 0 || !entry) return;
  stored[0] = entry->red;
  stored[1] = entry->green;
  stored[2] = entry->blue;
}

// Snap word (index) of a snap kind, -1 for none.
int SnapWord(int kind) {
  // Kinds 4 and 5 both map to word 5, which shifts the neighbours: kind 3 gives word 2, kind 6
  // word 3, kind 7 word 4 and kind 8 word 6. Entry 0 is a filler, as the range check below rejects
  // kind 0 before the table is read.
  static const int kWords[11] = {-1, 0, 1, 2, 5, 5, 3, 4, 6, 7, 8};
  return kind >= 1 && kind <= 10 ? kWords[kind] : -1;
}

}  // namespace

// Frees nothing, so owned pointers still in the record would be lost; AP_TermApp releases them
// first. Only the record and the capture buffers change: the raster layer and JPEG encoder are not
// told of the restored values.
void AP_ResetAppState(void) {
  SetStartValues(g_state, true);
  AP_ClearCaptureBuffers();
}

int AP_InitApp(OB_Window* mainWindow, const ZXCommandEntry* commands) {
  // Both refusals come before anything is stored, so a failed call up to this point can simply be
  // repeated.
  if (g_appInitialised || !mainWindow) return 0;
  if (!AP_CreateCommandContext(commands)) return 0;
  g_state.MainWindow = mainWindow;
  CopyBounded(g_state.ToolName, sizeof g_state.ToolName, "default");
  AP_SetAllTargetSlots(mainWindow);
  // Set before the remaining steps, so the application counts as initialised even if the script
  // start below reports failure. AP_TermApp has to run before another attempt can get past the
  // first check.
  g_appInitialised = 1;
  AP_ScanProfileDirectory();
  // The record already holds 2 for both modes, but only the setters hand the value to the raster
  // layer. They run before the preferences are applied, so that these defaults do not overwrite a
  // user's choice.
  AP_SetImageAliasMode(2);
  AP_SetImageDitherMode(2);
  if (g_state.HostType == AP_HOST_AUTHOR) {
    AP_ApplyUserPreferences();
    // Placed after the preferences so that the Author host's window mode is 4 whatever they
    // contained.
    g_state.DefaultWindowOptions.WindowMode = 4;
  }
  // Replaces the start value 1, and comes after the preferences for every host type, so a value
  // set by them does not survive this line.
  g_state.DoubleBuffer = 0;
  AP_ClearCaptureBuffers();
  return AP_FloorStartScripts(commands);
}

void AP_TermApp(void) {
  // Must stay first: the preferences are saved from state that the steps below free and reset. Any
  // SavePreferences value other than 1 skips the saving.
  if (g_state.HostType == AP_HOST_AUTHOR && g_state.SavePreferences == 1)
    AP_SavePreferenceDrawing();
  AP_FreeCommandContext(g_state.CommandContext);
  // Cleared at once so that code called by the later teardown steps finds null and not a freed
  // context.
  g_state.CommandContext = nullptr;
  AP_FreeApiEndpoint(g_state.ApiClient);
  AP_FreeApiEndpoint(g_state.ApiServer);
  g_state.ApiClient = g_state.ApiServer = nullptr;
  AP_FloorStopScripts();
  // Requests that nobody took are still owned by the queue, so both the text and the request are
  // freed here. Resetting the record first would lose the head pointer and with it the whole list.
  while (AP_CommandRequest* request = AP_TakeCommandRequest()) {
    std::free(request->text);
    std::free(request);
  }
  FreeShortcut();
  AP_ClearOpenTextSettings();
  // The pointers freed from here on are not cleared one by one; the zero-fill in AP_ResetAppState
  // does that, so no step that reads them may be put in between.
  FreeStringArray(g_state.ProfileFiles);
  FreeStringArray(g_state.ProfileIds);
  std::free(g_state.ProfileId);
  AP_FreeRemoteStore(g_state.RemoteStore);
  std::free(g_state.ExportName);
  std::free(g_state.DoubleClickCommand);
  std::free(g_state.DefaultWindowOptions.Title);
  AP_ResetAppState();
  g_appInitialised = 0;
}

int AP_IsAppInitialised(void) {
  return g_appInitialised;
}

int AP_GetHostType(void) {
  return g_state.HostType;
}

// An unlisted type, such as 2 or 7, is ignored and the former host type stays. AP_InitApp and
// AP_TermApp both branch on this value, so it should be set before initialisation and kept until
// teardown.
void AP_SetHostType(int type) {
  switch (type) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
    case 6:
      g_state.HostType = type;
      break;
    default:
      break;
  }
}

const char* AP_GetHostTypeName(int type) {
  switch (type) {
    case AP_HOST_AUTHOR:
      return "Author";
    case AP_HOST_PLUGIN:
      return "Rarazu";
    case AP_HOST_ACTIVEX:
      return "ActiveX";
    case AP_HOST_DM_INTERFACE:
      return "DM Interface";
    case AP_HOST_BRIXMOOR:
      return "Brixmoor";
    default:
      return "Runtime";
  }
}

BshContext* AP_GetCommandContext(void) {
  return g_state.CommandContext;
}

// Only stores the pointer and does not free a context it replaces.
void AP_SetCommandContext(BshContext* context) {
  g_state.CommandContext = context;
}

AP_ApiEndpoint* AP_GetApiClient(void) {
  return g_state.ApiClient;
}

AP_ApiEndpoint* AP_GetApiServer(void) {
  return g_state.ApiServer;
}

void AP_SetApiClient(AP_ApiEndpoint* endpoint) {
  // The comparison keeps a repeated set of the same endpoint from freeing the one about to be
  // stored. Passing null frees and clears the current endpoint.
  if (g_state.ApiClient != endpoint) AP_FreeApiEndpoint(g_state.ApiClient);
  g_state.ApiClient = endpoint;
}

void AP_SetApiServer(AP_ApiEndpoint* endpoint) {
  if (g_state.ApiServer != endpoint) AP_FreeApiEndpoint(g_state.ApiServer);
  g_state.ApiServer = endpoint;
}

// Only the exact value 1 counts as linked, while the setter stores what it is given: after setting
// 2, the setter returns 2 but this returns 0.
int AP_IsConsoleLinked(void) {
  return g_state.ConsoleLinked == 1;
}

int AP_SetConsoleLinked(int linked) {
  return g_state.ConsoleLinked = linked;
}

// Takes ownership of the request and overwrites its next pointer, so a request must not be queued
// twice or while it belongs to another list.
void AP_QueueCommandRequest(AP_CommandRequest* request) {
  if (!request) return;
  request->next = nullptr;
  if (g_state.QueueTail)
    g_state.QueueTail->next = request;
  else
    g_state.QueueHead = request;
  g_state.QueueTail = request;
  ++g_state.QueueCount;
}

AP_CommandRequest* AP_TakeCommandRequest(void) {
  AP_CommandRequest* request = g_state.QueueHead;
  if (!request) return nullptr;
  g_state.QueueHead = request->next;
  // Taking the last request must clear the tail too; otherwise the next AP_QueueCommandRequest
  // would link onto a request its taker may have freed, and the head would stay null.
  if (!g_state.QueueHead) g_state.QueueTail = nullptr;
  --g_state.QueueCount;
  request->next = nullptr;
  return request;
}

int AP_GetQueuedCommandCount(void) {
  return g_state.QueueCount;
}

int AP_GetVerbose(void) {
  return g_state.Verbose;
}

int AP_SetVerbose(int flag) {
  g_state.Verbose = flag != 0;
  return 1;
}

int AP_GetTargetMode(void) {
  return g_state.TargetMode;
}

// Modes outside 1 to 6 leave the old one in place, and the result is 0 in either case.
int AP_SetTargetMode(int mode) {
  if (mode >= 1 && mode <= 6) g_state.TargetMode = mode;
  return 0;
}

OB_Window* AP_GetMainWindow(void) {
  return g_state.MainWindow;
}

namespace {
// Gives -1 for modes without a slot, which the accessors below turn into null or no action. That
// includes mode 6, although AP_SetTargetMode accepts it.
int SlotOfMode(int mode) {
  if (mode >= 1 && mode <= 3) return mode - 1;
  if (mode == 4 || mode == 5) return 3;
  return -1;
}
}  // namespace

OB_Window* AP_GetTargetSlot(int mode) {
  const int slot = SlotOfMode(mode);
  return slot < 0 ? nullptr : g_state.TargetWindows[slot];
}

void AP_SetTargetSlot(int mode, OB_Window* window) {
  const int slot = SlotOfMode(mode);
  if (slot >= 0) g_state.TargetWindows[slot] = window;
}

void AP_SetAllTargetSlots(OB_Window* window) {
  for (OB_Window*& slot : g_state.TargetWindows) slot = window;
}

// Useful when a window goes away, since the slots do not own their windows and would keep its
// pointer. A null `from` fills the empty slots.
void AP_ReplaceTargetSlots(OB_Window* from, OB_Window* to) {
  for (OB_Window*& slot : g_state.TargetWindows)
    if (slot == from) slot = to;
}

OB_Window* AP_GetLastPickWindow(void) {
  return g_state.LastPickWindow;
}

OB_Window* AP_SetLastPickWindow(OB_Window* window) {
  return g_state.LastPickWindow = window;
}

int AP_IsMagnifierOpen(void) {
  return g_state.MagnifierOpen;
}

int AP_SetMagnifierOpen(int open) {
  return g_state.MagnifierOpen = open;
}

// Plain fields: one getter and one setter each.
#define AP_PLAIN_FIELD(Type, Name) \
  Type AP_Get##Name(void) {        \
    return g_state.Name;           \
  }                                \
  void AP_Set##Name(Type value) {  \
    g_state.Name = value;          \
  }

// This line, for example, yields AP_GetMagnification and AP_SetMagnification. The setters check no
// range and notify nobody, so a field that needs either must have its functions written out by
// hand.
AP_PLAIN_FIELD(float, Magnification)
AP_PLAIN_FIELD(int, MagnifierMaxMeg)
AP_PLAIN_FIELD(int, MagnifierX)
AP_PLAIN_FIELD(int, MagnifierY)
AP_PLAIN_FIELD(int, MagnifierWidth)
AP_PLAIN_FIELD(int, MagnifierHeight)
AP_PLAIN_FIELD(int, MaxColors)
AP_PLAIN_FIELD(OB_Window*, FocusWindow)
AP_PLAIN_FIELD(void*, HoverObject)
AP_PLAIN_FIELD(int, BrowseCursor)
AP_PLAIN_FIELD(int, BrowseName)
AP_PLAIN_FIELD(int, Crosshair)
AP_PLAIN_FIELD(int, CursorCrosshair)
AP_PLAIN_FIELD(int, DisplayCoords)
AP_PLAIN_FIELD(int, CgmEncoding)
AP_PLAIN_FIELD(int, CgmVersion)
AP_PLAIN_FIELD(int, CgmVdcSize)
AP_PLAIN_FIELD(int, GravityOn)
AP_PLAIN_FIELD(int, GravityRadius)
AP_PLAIN_FIELD(int, InteractiveZoom)
AP_PLAIN_FIELD(int, BusyCursor)
AP_PLAIN_FIELD(int, EventBusy)
AP_PLAIN_FIELD(float, GridXOrigin)
AP_PLAIN_FIELD(float, GridYOrigin)
AP_PLAIN_FIELD(float, GridXSpace)
AP_PLAIN_FIELD(float, GridYSpace)
AP_PLAIN_FIELD(int, GridVisible)
AP_PLAIN_FIELD(float, ZoomInc)
AP_PLAIN_FIELD(float, ConstraintAngle)
AP_PLAIN_FIELD(int, SelectionMask)
AP_PLAIN_FIELD(int, SelectionType)
AP_PLAIN_FIELD(int, SelectionMode)
AP_PLAIN_FIELD(int, BackupLimit)
AP_PLAIN_FIELD(int, SavePreferences)
AP_PLAIN_FIELD(float, SymbolScaleX)
AP_PLAIN_FIELD(float, SymbolScaleY)
AP_PLAIN_FIELD(float, SymbolRotation)
AP_PLAIN_FIELD(int, ImageDPI)
AP_PLAIN_FIELD(int, ImageCompression)
AP_PLAIN_FIELD(int, RedlineSaveAsSingle)
AP_PLAIN_FIELD(int, ExportActive)
AP_PLAIN_FIELD(int, DoubleBuffer)
AP_PLAIN_FIELD(int, GroupSelectionPolicy)
AP_PLAIN_FIELD(int, NoClick)
AP_PLAIN_FIELD(int, DisplayStructureView)
AP_PLAIN_FIELD(int, DecorationPosition)
AP_PLAIN_FIELD(float, DecorationScale)
AP_PLAIN_FIELD(int, SnapTarget)
AP_PLAIN_FIELD(float, FlashDuration)
AP_PLAIN_FIELD(float, NativeDuration)
AP_PLAIN_FIELD(int, VerifyExit)
AP_PLAIN_FIELD(int, Batch)
AP_PLAIN_FIELD(int, GroupPickMode)
AP_PLAIN_FIELD(void*, HoverGroup)
AP_PLAIN_FIELD(int, SaveTextType)
AP_PLAIN_FIELD(int, FontSize)
AP_PLAIN_FIELD(int, LinkColorOn)
AP_PLAIN_FIELD(void*, HoverGroupMember)
AP_PLAIN_FIELD(int, PageVisible)
AP_PLAIN_FIELD(int, CoordinateSystem)
AP_PLAIN_FIELD(int, SelectionTolerance)
AP_PLAIN_FIELD(int, RegexMode)
AP_PLAIN_FIELD(int, CoordinateSystemOrigin)
AP_PLAIN_FIELD(int, CaterpillarLineStyles)
AP_PLAIN_FIELD(int, ScaleMode)
AP_PLAIN_FIELD(int, StartingUp)
AP_PLAIN_FIELD(int, Caching)

#undef AP_PLAIN_FIELD

int AP_GetMagnifierType(void) {
  return g_state.MagnifierType;
}

int AP_SetMagnifierType(int type) {
  return g_state.MagnifierType = type;
}

int AP_GetEchoApi(void) {
  return g_state.EchoApi;
}

int AP_SetEchoApi(int flag) {
  g_state.EchoApi = flag != 0;
  return 1;
}

int AP_GetScriptCapture(void) {
  return g_state.ScriptCapture;
}

int AP_SetScriptCapture(int flag) {
  return g_state.ScriptCapture = flag != 0;
}

// The old shortcut is dropped before the new one is copied, so the arguments must not be the
// pointers handed out by AP_GetPendingShortcut.
void AP_SetPendingShortcut(AP_ShortcutFn callback, char** argv, int argc, const char* name) {
  FreeShortcut();
  if (!argv || argc <= 0) return;
  // One entry more than argc, zeroed by calloc, so the copy is null-ended as well as counted:
  // three words give an array of four.
  char** copy = static_cast<char**>(std::calloc(static_cast<size_t>(argc) + 1, sizeof(char*)));
  if (!copy) return;
  for (int i = 0; i < argc; ++i) {
    copy[i] = UT_StrDup(argv[i] ? argv[i] : "");
    if (!copy[i]) {
      // Entries before i are the only ones allocated so far. Nothing has been stored yet, so
      // running out of memory leaves no pending shortcut instead of a partial one.
      for (int j = 0; j < i; ++j) std::free(copy[j]);
      std::free(copy);
      return;
    }
  }
  g_state.ShortcutCallback = callback;
  g_state.ShortcutArgv = copy;
  g_state.ShortcutArgc = argc;
  g_state.ShortcutName = name ? UT_StrDup(name) : nullptr;
}

// The vector and name remain the state's property and are valid until the next
// AP_SetPendingShortcut or AP_TermApp. Each out pointer may be null if the caller does not want
// that part.
AP_ShortcutFn AP_GetPendingShortcut(int* argc, char*** argv, const char** name) {
  if (argc) *argc = g_state.ShortcutArgc;
  if (argv) *argv = g_state.ShortcutArgv;
  if (name) *name = g_state.ShortcutName;
  return g_state.ShortcutCallback;
}

const char* AP_GetToolName(void) {
  if (g_state.ToolHidden != 0) return nullptr;
  // "default" is resolved on reading, so a later AP_SetDefaultSelectTool takes effect without the
  // tool name being set again.
  if (std::strcmp(g_state.ToolName, "default") == 0) return g_defaultSelectTool;
  return g_state.ToolName;
}

void AP_SetToolName(const char* name) {
  CopyBounded(g_state.ToolName, sizeof g_state.ToolName, name);
}

int AP_IsToolHidden(void) {
  return g_state.ToolHidden;
}

void* AP_GetToolbox(void) {
  return g_state.Toolbox;
}

void AP_SetDefaultSelectTool(const char* tool) {
  if (!tool) return;
  if (std::strcmp(tool, "selectpoint") == 0 || std::strcmp(tool, "selectobject") == 0)
    CopyBounded(g_defaultSelectTool, sizeof g_defaultSelectTool, tool);
}

const char* AP_GetDefaultSelectTool(void) {
  return g_defaultSelectTool;
}

int AP_GetCalloutHalos(void) {
  return g_state.CalloutHalos;
}

void AP_SetCalloutHalos(int on) {
  g_state.CalloutHalos = on;
  PutIntoEveryWindow(OB_WP_CALLOUT_HALOS, on);
}

int AP_GetCalloutArrows(void) {
  return g_state.CalloutArrows;
}

void AP_SetCalloutArrows(int on) {
  g_state.CalloutArrows = on;
  PutIntoEveryWindow(OB_WP_CALLOUT_ARROWS, on);
}

int AP_GetCenterText(void) {
  return g_state.CenterText;
}

void AP_SetCenterText(int flag) {
  // Reduced to 0 or 1 before it is passed on, so a flag of 5 reaches both the record and the
  // windows as 1. The two callout setters pass their value unchanged.
  g_state.CenterText = flag != 0;
  PutIntoEveryWindow(OB_WP_CENTER_TEXT, g_state.CenterText);
}

int AP_GetProfileKind(void) {
  return g_state.ProfileKind;
}

int AP_SetProfileKind(int kind) {
  const int previous = g_state.ProfileKind;
  g_state.ProfileKind = kind;
  return previous;
}

const char* const* AP_GetProfileIds(void) {
  return g_state.ProfileIds;
}

const char* const* AP_GetProfileFiles(void) {
  return g_state.ProfileFiles;
}

// Both arrays must be null-ended and allocated with malloc, as FreeStringArray later walks and
// frees them. The comparisons let a caller replace one array and pass the other back unchanged.
// Pointers obtained earlier from the getters die with a replaced array.
void AP_SetProfileCatalogue(char** ids, char** files) {
  if (g_state.ProfileIds != ids) FreeStringArray(g_state.ProfileIds);
  if (g_state.ProfileFiles != files) FreeStringArray(g_state.ProfileFiles);
  g_state.ProfileIds = ids;
  g_state.ProfileFiles = files;
}

const char* AP_GetProfileId(void) {
  return g_state.ProfileId;
}

void AP_SetProfileId(char* id) {
  // The id must be null or come from malloc, since it is released with free here or at teardown.
  // Setting the stored pointer again is harmless.
  if (g_state.ProfileId != id) std::free(g_state.ProfileId);
  g_state.ProfileId = id;
}

int AP_GetToolActivationFlag(void) {
  return g_state.ToolActivationFlag;
}

const char* AP_GetQuerySeparator(void) {
  return g_state.QuerySeparator;
}

void AP_SetQuerySeparator(const char* separator) {
  CopyBounded(g_state.QuerySeparator, sizeof g_state.QuerySeparator, separator);
}

int AP_GetSnapOn(int kind) {
  const int word = SnapWord(kind);
  // Kinds outside 1 to 10, including 0, read as off; the "all" meaning of kind 0 exists only in
  // the setter.
  return word < 0 ? 0 : g_state.SnapOn[word];
}

void AP_SetSnapOn(int kind, int on) {
  if (kind == 0) {
    for (int& word : g_state.SnapOn) word = on;
    return;
  }
  const int word = SnapWord(kind);
  if (word >= 0) g_state.SnapOn[word] = on;
}

int AP_GetAngleOn(void) {
  // Kind 4 shares its word with kind 5, so the angle switch and both of these kinds always read
  // the same value.
  return AP_GetSnapOn(4);
}

void AP_SetAngleOn(int on) {
  AP_SetSnapOn(4, on);
}

const char* AP_GetModalDialogName(void) {
  return g_state.ModalDialogName;
}

void AP_SetModalDialogName(const char* name) {
  CopyBounded(g_state.ModalDialogName, sizeof g_state.ModalDialogName, name);
}

const char* AP_GetLineEnd(void) {
  return g_state.LineEnd;
}

const char* AP_GetPathSeparator(void) {
  return g_state.PathSeparator;
}

void AP_SetPromptActive(int active, void* promptContext) {
  g_state.PromptActive = active;
  g_state.ActivePromptContext = promptContext;
}

int AP_GetPromptActive(void) {
  return g_state.PromptActive;
}

void* AP_GetPaintSettings(void) {
  return g_state.PaintSettings;
}

const char* AP_GetSymbolColor(void) {
  return g_state.SymbolColor;
}

void AP_SetSymbolColor(const char* color) {
  CopyBounded(g_state.SymbolColor, sizeof g_state.SymbolColor, color ? color : "native");
}

NetStore* AP_GetRemoteStore(void) {
  return g_state.RemoteStore;
}

void AP_SetRemoteStore(NetStore* store) {
  g_state.RemoteStore = store;
}

const char* AP_GetExportName(void) {
  return g_state.ExportName;
}

void AP_SetExportName(const char* name) {
  // The copy is made before the old text is freed, so the name may be the very pointer
  // AP_GetExportName returned. If the copy fails, the old name stays; a null name clears it.
  char* copy = name ? UT_StrDup(name) : nullptr;
  if (name && !copy) return;
  std::free(g_state.ExportName);
  g_state.ExportName = copy;
}

const char* AP_GetDecorationName(void) {
  return g_state.DecorationName;
}

void AP_SetDecorationName(const char* name) {
  CopyBounded(g_state.DecorationName, sizeof g_state.DecorationName, name ? name : "none");
}

void AP_SetDoubleClickAction(int mode, const char* command) {
  g_state.DoubleClickMode = mode;
  // Copied before the old command is freed, so the current command may be passed back in. A null
  // command clears the stored one, whatever the mode.
  char* copy = command ? UT_StrDup(command) : nullptr;
  std::free(g_state.DoubleClickCommand);
  g_state.DoubleClickCommand = copy;
}

int AP_GetDoubleClickMode(void) {
  return g_state.DoubleClickMode;
}

const char* AP_GetDoubleClickCommand(void) {
  return g_state.DoubleClickCommand;
}

int AP_GetRedlineCheckFlag(void) {
  return g_state.RedlineCheckFlag;
}

int AP_GetOpenCheckFlag(void) {
  return g_state.OpenCheckFlag;
}

const char* AP_GetFontName(void) {
  return g_state.FontName;
}

void AP_SetFontName(const char* name) {
  if (name) CopyBounded(g_state.FontName, sizeof g_state.FontName, name);
}

OB_ColorEntry* AP_GetHighlightColor(OB_Window* window) {
  return WindowColor(window, g_state.HighlightColor);
}

OB_ColorEntry* AP_GetHoverColor(OB_Window* window) {
  return WindowColor(window, g_state.HoverColor);
}

OB_ColorEntry* AP_GetLinkColor(OB_Window* window) {
  return WindowColor(window, g_state.LinkColor);
}

void AP_SetHighlightColor(const int32_t* rgb, const char* name) {
  SetColor(g_state.HighlightColor, rgb, name);
}

void AP_SetHoverColor(const int32_t* rgb, const char* name) {
  SetColor(g_state.HoverColor, rgb, name);
}

void AP_GetHighlightRgb(int32_t rgb[3]) {
  // The size is taken from the stored array because the parameter is really a pointer, whose
  // sizeof would not be that of three values. The caller must supply room for all three.
  std::memcpy(rgb, g_state.HighlightColor, sizeof g_state.HighlightColor);
}

void AP_GetHoverRgb(int32_t rgb[3]) {
  std::memcpy(rgb, g_state.HoverColor, sizeof g_state.HoverColor);
}

void AP_SetViewContextDisplay(int on) {
  g_state.ViewContextDisplay = on;
}

int AP_GetKeyShortcuts(void) {
  return g_state.KeyShortcuts;
}

int AP_GetPopupPropertiesOn(void) {
  return g_state.PopupPropertiesOn;
}

int AP_GetPopupDeleteOn(void) {
  return g_state.PopupDeleteOn;
}

int AP_GetPopupMakeTargetOn(void) {
  return g_state.PopupMakeTargetOn;
}

int AP_GetImageAliasMode(void) {
  return g_state.ImageAliasMode;
}

void AP_SetImageAliasMode(int mode) {
  g_state.ImageAliasMode = mode;
  // Forwarded each time because the raster layer does not read g_state; the quality and dither
  // setters below work the same way.
  RAS_SetAliasMode(mode);
}

int AP_GetImageAliasQuality(void) {
  return g_state.ImageAliasQuality;
}

void AP_SetImageAliasQuality(int quality) {
  g_state.ImageAliasQuality = quality;
  RAS_SetAliasQuality(quality);
}

int AP_GetImageDitherMode(void) {
  return g_state.ImageDitherMode;
}

void AP_SetImageDitherMode(int mode) {
  g_state.ImageDitherMode = mode;
  RAS_SetDitherMode(mode);
}

AP_WindowOptions* AP_GetDefaultWindowOptions(void) {
  // Callers can change the options in place. A Title put there must be null or allocated with
  // malloc, because AP_TermApp frees it.
  return &g_state.DefaultWindowOptions;
}

int AP_GetDisplayModifications(void) {
  // Masks the preference without changing it, so the stored value shows again once Quiet is no
  // longer 1.
  if (g_state.Quiet == 1) return 0;
  return g_state.DisplayModifications;
}

void AP_SetDisplayModifications(int display) {
  g_state.DisplayModifications = display;
}

int AP_GetImageJPEGQuality(void) {
  return g_state.ImageJPEGQuality;
}

void AP_SetImageJPEGQuality(int quality) {
  g_state.ImageJPEGQuality = quality;
  JPG_SetQuality(quality);
}

int AP_GetQuiet(void) {
  return g_state.Quiet;
}

int AP_GetSharedColorsFlag(void) {
  // Read from the object model, which holds this flag; it is not part of g_state and a reset of
  // the record does not touch it.
  return OB_GetSharedColorsFlag();
}
