// The application state: everything global to one running application (host
// type, command context, links, target windows, preferences, snapping,
// magnifier, colours, the profile catalogue, options of the next window),
// kept in one record and reached only through these accessors. Getters
// return the value; text getters return the state's own buffer, which the
// caller must not free. Owned texts are replaced by duplicate-and-free.
#pragma once

#include <cstdint>

struct AP_ApiEndpoint;
struct AP_CommandRequest;
struct AP_WindowOptions;
struct BshContext;
struct NetStore;
struct OB_ColorEntry;
struct OB_Window;
struct ZXCommandEntry;

// Host applications.
enum {
  AP_HOST_AUTHOR = 0,
  AP_HOST_RUNTIME = 1,
  AP_HOST_PLUGIN = 3,
  AP_HOST_ACTIVEX = 4,
  AP_HOST_DM_INTERFACE = 5,
  AP_HOST_BRIXMOOR = 6,
};

// Kinds of the open profile.
enum {
  AP_PROFILE_NONE = 0,
  AP_PROFILE_GREXCHANGE = 1,
  AP_PROFILE_MIL = 2,
  AP_PROFILE_WEBCGM = 3,
  AP_PROFILE_OWN = 4,
};

// Buffer sizes of the bounded texts, terminator included.
enum {
  AP_TOOL_NAME_SIZE = 257,
  AP_STATE_TEXT_SIZE = 257,
  AP_FONT_NAME_SIZE = 513,
};

// Callback of a pending key-shortcut command.
typedef int (*AP_ShortcutFn)(void* context, int argc, char** argv);

// Start values everywhere; AP_TermApp ends with it. Zero-fills the record
// and sets the start values again except: GravityRadius 20, grid spaces 1.0,
// snap word 3 off and an empty tool name.
void AP_ResetAppState(void);
// The one-time initialisation, once the window system has filled its
// tables: main window, command context, target slots, profile catalogue,
// raster modes, the Author host's preferences, the script engine. 1 ok; 0
// when it has already run, without main window or without command context.
int AP_InitApp(OB_Window* mainWindow, const ZXCommandEntry* commands);
// Tears the state down (saving the Author host's preferences first) and
// resets it, so that a later start-up in the same process begins clean.
void AP_TermApp(void);
// 1 between AP_InitApp and AP_TermApp.
int AP_IsAppInitialised(void);

// Host type: the setter accepts 0, 1, 3, 4, 5, 6 only.
int AP_GetHostType(void);
void AP_SetHostType(int type);
// Name of a host type; "Runtime" for 1 and every unknown type.
const char* AP_GetHostTypeName(int type);

BshContext* AP_GetCommandContext(void);
// Stored by the context maker; the state frees it at teardown.
void AP_SetCommandContext(BshContext* context);
// Makes the command context with every row of the table as a built-in; 0
// when it cannot be made.
int AP_CreateCommandContext(const ZXCommandEntry* commands);
AP_ApiEndpoint* AP_GetApiClient(void);
AP_ApiEndpoint* AP_GetApiServer(void);
// The state takes the endpoints it is given and frees them at teardown.
void AP_SetApiClient(AP_ApiEndpoint* endpoint);
void AP_SetApiServer(AP_ApiEndpoint* endpoint);
int AP_IsConsoleLinked(void);
int AP_SetConsoleLinked(int linked);

// Queued command requests of API connections, oldest first; the queue owns
// them (and their texts) until taken.
struct AP_CommandRequest {
  AP_CommandRequest* next;
  char* text;
  int connection;  // the API handle answered, or -1
  int targetMode;  // 1 API request, 2 console line
};
void AP_QueueCommandRequest(AP_CommandRequest* request);
// The oldest request, removed from the queue (the caller frees it), or null.
AP_CommandRequest* AP_TakeCommandRequest(void);
int AP_GetQueuedCommandCount(void);

int AP_GetVerbose(void);
int AP_SetVerbose(int flag);
int AP_GetTargetMode(void);
int AP_SetTargetMode(int mode);
OB_Window* AP_GetMainWindow(void);
// Raw slot access by target mode 1..5 (4 and 5 share one slot); null for
// other modes. The selection rules of target windows are the target unit's.
OB_Window* AP_GetTargetSlot(int mode);
void AP_SetTargetSlot(int mode, OB_Window* window);
void AP_SetAllTargetSlots(OB_Window* window);
// Every slot holding `from` then holds `to`.
void AP_ReplaceTargetSlots(OB_Window* from, OB_Window* to);
OB_Window* AP_GetLastPickWindow(void);
OB_Window* AP_SetLastPickWindow(OB_Window* window);

int AP_IsMagnifierOpen(void);
int AP_SetMagnifierOpen(int open);
float AP_GetMagnification(void);
void AP_SetMagnification(float factor);
int AP_GetMagnifierMaxMeg(void);
void AP_SetMagnifierMaxMeg(int megabytes);
int AP_GetMagnifierX(void);
void AP_SetMagnifierX(int x);
int AP_GetMagnifierY(void);
void AP_SetMagnifierY(int y);
int AP_GetMagnifierWidth(void);
void AP_SetMagnifierWidth(int width);
int AP_GetMagnifierHeight(void);
void AP_SetMagnifierHeight(int height);
int AP_GetMagnifierType(void);
int AP_SetMagnifierType(int type);
int AP_GetMaxColors(void);
void AP_SetMaxColors(int colors);
int AP_GetEchoApi(void);
int AP_SetEchoApi(int flag);
int AP_GetScriptCapture(void);
int AP_SetScriptCapture(int flag);
// Keeps a deep copy of the vector; no vector or count 0 clears.
void AP_SetPendingShortcut(AP_ShortcutFn callback, char** argv, int argc, const char* name);
AP_ShortcutFn AP_GetPendingShortcut(int* argc, char*** argv, const char** name);
OB_Window* AP_GetFocusWindow(void);
void AP_SetFocusWindow(OB_Window* window);

// Null while the tool is hidden; the default select tool while it reads
// "default". The setter keeps at most 255 characters.
const char* AP_GetToolName(void);
void AP_SetToolName(const char* name);
int AP_IsToolHidden(void);
void* AP_GetToolbox(void);
// Switches between "selectobject" and "selectpoint"; other names change nothing.
void AP_SetDefaultSelectTool(const char* tool);
const char* AP_GetDefaultSelectTool(void);
void* AP_GetHoverObject(void);
void AP_SetHoverObject(void* object);

int AP_GetBrowseCursor(void);
void AP_SetBrowseCursor(int on);
int AP_GetBrowseName(void);
void AP_SetBrowseName(int on);
int AP_GetCrosshair(void);
void AP_SetCrosshair(int on);
int AP_GetCursorCrosshair(void);
void AP_SetCursorCrosshair(int on);
int AP_GetDisplayCoords(void);
void AP_SetDisplayCoords(int on);
// The three also write the value into the matching property of every window.
int AP_GetCalloutHalos(void);
void AP_SetCalloutHalos(int on);
int AP_GetCalloutArrows(void);
void AP_SetCalloutArrows(int on);
int AP_GetCenterText(void);
void AP_SetCenterText(int flag);
int AP_GetCgmEncoding(void);
void AP_SetCgmEncoding(int encoding);
int AP_GetCgmVersion(void);
void AP_SetCgmVersion(int version);
int AP_GetCgmVdcSize(void);
void AP_SetCgmVdcSize(int size);

// Profile: kind, catalogue and the open profile's id.
int AP_GetProfileKind(void);
int AP_SetProfileKind(int kind);  // returns the previous kind
// The catalogue, null-ended; entry 0 is "none" (ids) and "" (files). The
// state takes both arrays and frees the old ones.
const char* const* AP_GetProfileIds(void);
const char* const* AP_GetProfileFiles(void);
void AP_SetProfileCatalogue(char** ids, char** files);
const char* AP_GetProfileId(void);
// Stores the pointer as given; the state owns and later frees it.
void AP_SetProfileId(char* id);

int AP_GetToolActivationFlag(void);
// Separator of multi-item replies; at most 256 characters kept.
const char* AP_GetQuerySeparator(void);
void AP_SetQuerySeparator(const char* separator);
int AP_GetGravityOn(void);
void AP_SetGravityOn(int on);
// Snap switches by snap kind 1..10 (4 and 5 share one word); kind 0 sets all.
int AP_GetSnapOn(int kind);
void AP_SetSnapOn(int kind, int on);
int AP_GetAngleOn(void);
void AP_SetAngleOn(int on);
int AP_GetGravityRadius(void);
void AP_SetGravityRadius(int pixels);

// Name of the open modal dialog ("" when none); while it is set, commands
// for a window are refused. The setter keeps at most 256 characters; null
// clears the name.
const char* AP_GetModalDialogName(void);
void AP_SetModalDialogName(const char* name);

int AP_GetInteractiveZoom(void);
void AP_SetInteractiveZoom(int on);
const char* AP_GetLineEnd(void);
const char* AP_GetPathSeparator(void);
int AP_GetBusyCursor(void);
void AP_SetBusyCursor(int on);
void AP_SetPromptActive(int active, void* promptContext);
int AP_GetPromptActive(void);
int AP_GetEventBusy(void);
void AP_SetEventBusy(int busy);

float AP_GetGridXOrigin(void);
void AP_SetGridXOrigin(float x);
float AP_GetGridYOrigin(void);
void AP_SetGridYOrigin(float y);
float AP_GetGridXSpace(void);
void AP_SetGridXSpace(float space);
float AP_GetGridYSpace(void);
void AP_SetGridYSpace(float space);
int AP_GetGridVisible(void);
void AP_SetGridVisible(int visible);
float AP_GetZoomInc(void);
void AP_SetZoomInc(float factor);
float AP_GetConstraintAngle(void);
void AP_SetConstraintAngle(float degrees);
int AP_GetSelectionMask(void);
void AP_SetSelectionMask(int mask);
int AP_GetSelectionType(void);
void AP_SetSelectionType(int type);
int AP_GetSelectionMode(void);
void AP_SetSelectionMode(int mode);
void* AP_GetPaintSettings(void);
int AP_GetBackupLimit(void);
void AP_SetBackupLimit(int limit);
int AP_GetSavePreferences(void);
void AP_SetSavePreferences(int save);
float AP_GetSymbolScaleX(void);
void AP_SetSymbolScaleX(float scale);
float AP_GetSymbolScaleY(void);
void AP_SetSymbolScaleY(float scale);
float AP_GetSymbolRotation(void);
void AP_SetSymbolRotation(float degrees);
// "native" for null; at most 256 characters kept.
const char* AP_GetSymbolColor(void);
void AP_SetSymbolColor(const char* color);
int AP_GetImageDPI(void);
void AP_SetImageDPI(int dpi);
int AP_GetImageCompression(void);
void AP_SetImageCompression(int compression);
// The state owns the store and frees it at teardown.
NetStore* AP_GetRemoteStore(void);
void AP_SetRemoteStore(NetStore* store);
int AP_GetRedlineSaveAsSingle(void);
void AP_SetRedlineSaveAsSingle(int single);
const char* AP_GetExportName(void);
void AP_SetExportName(const char* name);
int AP_GetExportActive(void);
void AP_SetExportActive(int active);
int AP_GetDoubleBuffer(void);
void AP_SetDoubleBuffer(int on);
int AP_GetGroupSelectionPolicy(void);
void AP_SetGroupSelectionPolicy(int policy);
int AP_GetNoClick(void);
void AP_SetNoClick(int on);
int AP_GetDisplayStructureView(void);
void AP_SetDisplayStructureView(int on);
// "none" for null; at most 256 characters kept.
const char* AP_GetDecorationName(void);
void AP_SetDecorationName(const char* name);
int AP_GetDecorationPosition(void);
void AP_SetDecorationPosition(int position);
float AP_GetDecorationScale(void);
void AP_SetDecorationScale(float scale);
int AP_GetSnapTarget(void);
void AP_SetSnapTarget(int target);
float AP_GetFlashDuration(void);
void AP_SetFlashDuration(float seconds);
float AP_GetNativeDuration(void);
void AP_SetNativeDuration(float seconds);
int AP_GetVerifyExit(void);
void AP_SetVerifyExit(int verify);
// Mode 0 none, 1 default, 2 run the command (copied).
void AP_SetDoubleClickAction(int mode, const char* command);
int AP_GetDoubleClickMode(void);
const char* AP_GetDoubleClickCommand(void);
int AP_GetRedlineCheckFlag(void);

// Batch mode: message boxes and questions answer at once without showing.
int AP_GetBatch(void);
void AP_SetBatch(int batch);
int AP_GetOpenCheckFlag(void);

int AP_GetGroupPickMode(void);
void AP_SetGroupPickMode(int mode);
void* AP_GetHoverGroup(void);
void AP_SetHoverGroup(void* group);
int AP_GetSaveTextType(void);
void AP_SetSaveTextType(int type);
// The setter ignores null and keeps at most 512 characters.
const char* AP_GetFontName(void);
void AP_SetFontName(const char* name);
int AP_GetFontSize(void);
void AP_SetFontSize(int size);

// Colour entry of the window whose red, green and blue equal the stored
// triple (found or added); null for a null window.
OB_ColorEntry* AP_GetHighlightColor(OB_Window* window);
OB_ColorEntry* AP_GetHoverColor(OB_Window* window);
OB_ColorEntry* AP_GetLinkColor(OB_Window* window);
// From the triple, or when it is null from the application colour of that
// name; nothing changes when neither gives a colour.
void AP_SetHighlightColor(const int32_t* rgb, const char* name);
void AP_SetHoverColor(const int32_t* rgb, const char* name);
void AP_GetHighlightRgb(int32_t rgb[3]);
void AP_GetHoverRgb(int32_t rgb[3]);
void AP_SetViewContextDisplay(int on);
int AP_GetLinkColorOn(void);
void AP_SetLinkColorOn(int on);
int AP_GetKeyShortcuts(void);
int AP_GetPopupPropertiesOn(void);
int AP_GetPopupDeleteOn(void);
int AP_GetPopupMakeTargetOn(void);
void* AP_GetHoverGroupMember(void);
void AP_SetHoverGroupMember(void* member);

// The three image settings also reach the raster layer, the JPEG quality
// the JPEG encoder.
int AP_GetImageAliasMode(void);
void AP_SetImageAliasMode(int mode);
int AP_GetImageAliasQuality(void);
void AP_SetImageAliasQuality(int quality);
int AP_GetImageDitherMode(void);
void AP_SetImageDitherMode(int mode);
int AP_GetPageVisible(void);
void AP_SetPageVisible(int visible);
int AP_GetCoordinateSystem(void);
void AP_SetCoordinateSystem(int system);
// The record itself.
AP_WindowOptions* AP_GetDefaultWindowOptions(void);
int AP_GetSelectionTolerance(void);
void AP_SetSelectionTolerance(int tolerance);

// The DisplayModifications preference; reads 0 while the Quiet flag is set.
int AP_GetDisplayModifications(void);
void AP_SetDisplayModifications(int display);
int AP_GetRegexMode(void);
void AP_SetRegexMode(int mode);
int AP_GetImageJPEGQuality(void);
void AP_SetImageJPEGQuality(int quality);
int AP_GetCoordinateSystemOrigin(void);
void AP_SetCoordinateSystemOrigin(int origin);
int AP_GetCaterpillarLineStyles(void);
void AP_SetCaterpillarLineStyles(int on);
int AP_GetScaleMode(void);
void AP_SetScaleMode(int mode);
// Quiet suppresses modification marks and structure-view updates. Nothing in
// the application sets it; it keeps its start value 0.
int AP_GetQuiet(void);
int AP_GetStartingUp(void);
void AP_SetStartingUp(int starting);
int AP_GetCaching(void);
void AP_SetCaching(int on);

int AP_GetSharedColorsFlag(void);
