/*
 * Attaches an application record to each object-model window as user data and fills that record's
 * options from command-line words. Creation builds the record, lets the window system set up its
 * part and only then stores it in the window; the functions here that need the record reach it
 * through AP_GetWindowData and give up when it is missing. Parsing edits an options structure in
 * place and keeps ownership of the title inside it, while opening a window copies such a structure
 * into the new record. Destruction releases what the record owns, detaches it and frees it last.
 */
#include "app/ap_window.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ap_floors.h"
#include "app/ap_pagesetup.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_structure_view.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "foundation/ut_error.h"
#include "foundation/ut_option.h"
#include "foundation/ut_pool.h"
#include "foundation/ut_string.h"
#include "foundation/wsys.h"
#include "model/ob_window.h"

namespace {

// The order must match the indices used in DefaultTitle. AP_IsDefaultWindowTitle compares against
// this same table.
const char* const kDefaultTitles[] = {"Pictora Runtime", "Pictora Runtime with Redline",
                                      "Pictora Author", "Pictora Redline"};

// An unknown mode gives null, which AP_DefaultWindowTitle turns into an empty text.
const char* DefaultTitle(int mode) {
  switch (mode) {
    case AP_MODE_RUNTIME:
      return kDefaultTitles[0];
    case AP_MODE_RUNTIME_REDLINE:
      return kDefaultTitles[1];
    case AP_MODE_AUTHOR:
      return kDefaultTitles[2];
    case AP_MODE_AUTHOR_REDLINE:
      return kDefaultTitles[3];
    default:
      return nullptr;
  }
}

// Copies at most capacity - 1 characters and ends the text.
void CopyCut(char* out, const char* text, size_t capacity) {
  // With a capacity of 0, capacity - 1 would wrap round to the largest size_t.
  if (capacity == 0) return;
  std::strncpy(out, text ? text : "", capacity - 1);
  // strncpy writes no terminator when the text fills all capacity - 1 places, so the end is set
  // here.
  out[capacity - 1] = '\0';
}

// An integer option within [low, high]; a value out of range is reported
// and leaves the field as it was.
void TakeRangedInt(const char* name, int n, int low, int high, int* field, int* argc, char** argv) {
  int value = 0;
  if (UT_GetOption("%d", name, n, &value, 0, argc, argv) != 1) return;
  // Both bounds are accepted: with 20..10000, 20 and 10000 pass while 19 and 10001 are reported.
  if (value < low || value > high) {
    UT_Diagnostic("[AP_ParseWindowOptions] ***Value of -%s must lie in %d..%d***\n", name, low,
                  high);
    return;
  }
  *field = value;
}

}  // namespace

int AP_CreateWindowData(OB_Window* window, void* host) {
  if (window == nullptr) return 0;
  // Zeroed memory makes every pointer start as null, so destroying a record whose optional parts
  // were never filled gives std::free only nulls for them.
  auto* data = static_cast<AP_WindowData*>(std::calloc(1, sizeof(AP_WindowData)));
  if (data == nullptr) return 0;
  data->PopupEnabled = 1;
  data->ToolScale = 1.0f;
  data->MagnifierBufferScale = 1.0f;
  data->FileMenuOn = 1;
  data->CircleMode = 5;
  data->Print.Margin = -1.0f;
  AP_InitPageSetup(&data->PageSetup);
  data->MagnifierAllowed = 1;
  data->TrackingWord = 1;  // the magnifier prompt runs modally until a window system moves it
  // After a failed getcwd the buffer contents are undefined, so it is made an empty text.
  if (getcwd(data->CurrentDirectory, sizeof data->CurrentDirectory) == nullptr)
    data->CurrentDirectory[0] = '\0';
  AP_SetDefaultWindowOptions(&data->Options);
  // The record is not yet attached here, so on failure freeing it leaves the window without a
  // dangling pointer.
  if (WSYS_InitWindowData(data, host) == 0) {
    std::free(data);
    return 0;
  }
  OB_SetWindowUserData(window, data);
  // The prompt set-up receives the window rather than the record, so it comes after the record has
  // been attached.
  AP_FloorInitPrompt(window);
  return 1;
}

// The menu and prompt releases take the window, so they run while the record can still be found
// through it. A window without a record is left alone, which makes a second call harmless.
void AP_DestroyWindowData(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) return;
  AP_FloorReleaseMenus(window);
  AP_FloorFreePrompt(window);
  WSYS_FreeWindowData(data);
  std::free(data->MagnifierSpec);
  std::free(data->PopupMenu);
  std::free(data->SheetTable);
  std::free(data->ViewTable);
  UT_FreeBlock(data->RedlineNaming);
  AP_FreeStructureView(static_cast<AP_StructureView*>(data->StructureView));
  data->StructureView = nullptr;
  std::free(data->Options.Title);
  std::free(data->LinkParameters);
  std::free(data->TextBuffer);
  // Detached before the final free, so that later lookups find null instead of freed memory.
  OB_SetWindowUserData(window, nullptr);
  std::free(data);
}

// Null covers a null window, a failed lookup and a window with nothing attached; callers use it as
// their only test.
AP_WindowData* AP_GetWindowData(OB_Window* window) {
  void* data = nullptr;
  if (window == nullptr || OB_GetWindowUserData(window, &data) != 0) return nullptr;
  return static_cast<AP_WindowData*>(data);
}

// The caller owns the copy. It is cleared first, so a failure leaves null rather than an old
// pointer.
int AP_GetWindowFileName(OB_Window* window, char** copy) {
  if (copy == nullptr) return 0;
  *copy = nullptr;
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) return 0;
  *copy = UT_StrDup(data->FileName);
  return *copy != nullptr ? 1 : 0;
}

int AP_SetWindowFileName(OB_Window* window, const char* name) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || name == nullptr) return 0;
  CopyCut(data->FileName, name, sizeof data->FileName);
  return 1;
}

int AP_GetLoadedFileCount(OB_Window* window, int* count) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || count == nullptr) return 0;
  *count = data->LoadedFileCount;
  return 1;
}

int AP_SetLoadedFileCount(OB_Window* window, int count) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) return 0;
  data->LoadedFileCount = count;
  return 1;
}

// Hands out the record's own pointer, not a copy, so the caller must not free it.
int AP_GetWindowPopupMenu(OB_Window* window, void** record) {
  if (record == nullptr) return 0;
  *record = nullptr;
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) return 0;
  *record = data->PopupMenu;
  return 1;
}

// The record takes over the pointer: AP_DestroyWindowData passes it to std::free, so it must be
// null or come from malloc.
int AP_SetWindowPopupMenu(OB_Window* window, void* popup) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) return 0;
  data->PopupMenu = popup;
  return 1;
}

int AP_GetWindowPixelSize(OB_Window* window, int* width, int* height) {
  if (width == nullptr || height == nullptr) return 0;
  // One bad dimension replaces both: a reported 800 x 0 becomes 400 x 400, and the result is still
  // 1.
  if (OB_GetWindowSize(window, width, height) != 0 || *width <= 0 || *height <= 0) {
    *width = 400;
    *height = 400;
  }
  return 1;
}

int AP_SetWindowPixelSize(OB_Window* window, int width, int height) {
  OB_PutWindowSize(window, width, height);
  return 1;
}

void AP_ResetWindowMagnifier(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) return;
  WSYS_FreeMagnifierDevice(data);
  data->MagnifierBufferWidth = 0;
  data->MagnifierBufferHeight = 0;
}

// Returns 1 even when no window was opened, so the caller has to look at the window passed back in
// out.
int AP_OpenWindowWithOptions(OB_Window* parent, void* request, OB_Window** out,
                             AP_WindowOptions* options) {
  OB_Window* window = nullptr;
  WSYS_OpenWindow(parent, request, &window, options);
  if (out) *out = window;
  AP_WindowData* data = AP_GetWindowData(window);
  if (window == nullptr || data == nullptr || options == nullptr) return 1;
  data->PopupEnabled = options->PopupOn;
  // Copied before the old title is freed, because options may be the record's own structure or
  // share its title.
  char* title = options->Title ? UT_StrDup(options->Title) : nullptr;
  std::free(data->Options.Title);
  data->Options = *options;
  // The structure assignment copied the caller's title pointer; replacing it gives the record its
  // own copy, so the two owners never free the same block.
  data->Options.Title = title;
  AP_UpdateCanvasCorners(window);
  // Only the first window opened with options keeps the canvas the window
  // system gave it; every later one starts from its whole client area.
  static bool first = true;
  // The flag is shared by all windows. Calls that returned above, lacking a record or options, do
  // not use it up.
  if (!first) AP_FloorResetCanvas(window);
  first = false;
  return 1;
}

// Overwrites the title pointer without freeing it, so a caller that owns a title must save it
// first, as AP_ParseWindowOptions does.
void AP_SetDefaultWindowOptions(AP_WindowOptions* options) {
  if (options == nullptr) return;
  *options = AP_WindowOptions{};
  options->MenuBarOn = 1;
  options->FileMenu = 1;
  options->Decorations = 1;
  // The parser accepts no negative size or place, so -1 can only mean that none was given.
  options->Width = options->Height = -1;
  options->X = options->Y = -1;
  options->Resizable = 1;
  options->WindowMode = AP_MODE_RUNTIME;
  options->CanvasX = options->CanvasY = -1;
  options->CanvasWidth = options->CanvasHeight = -1;
  options->PopupOn = 1;
  options->StructureViewHidden = 1;
  options->Targets = 1;
}

// For a window that already has a record, the shared default options are edited instead of the
// ones passed in; otherwise the passed structure is reset first. Its title must be null or heap
// memory, since it is freed at the end. The title buffer needs 256 bytes and windowName, if given,
// 257.
char* AP_ParseWindowOptions(AP_WindowOptions* options, char* windowName, char* title, int* noTarget,
                            void*, OB_Window* window, int* argc, char** argv) {
  if (AP_GetWindowData(window) != nullptr) options = AP_GetDefaultWindowOptions();
  if (options == nullptr || title == nullptr || argc == nullptr || argv == nullptr) return nullptr;

  // The options edited and the title they keep.
  char* kept = options->Title;
  if (AP_GetWindowData(window) != nullptr) {
    if (UT_TakeFlag("default", 7, argc, argv)) {
      AP_SetDefaultWindowOptions(options);
      options->Title = kept;
    }
    // Seeds the buffer with the present title, so it survives when no title option follows.
    CopyCut(title, kept, 256);
  } else {
    AP_SetDefaultWindowOptions(options);
    options->Title = kept;
    title[0] = '\0';
  }

  // Targets, menu-bar file and window name.
  if (UT_TakeFlag("notargets", 9, argc, argv)) options->Targets = 0;
  // Tested second, so "targets" wins when both words are given.
  if (UT_TakeFlag("targets", 7, argc, argv)) options->Targets = 1;
  char word[257];
  if (UT_GetOption("%s", "menu", 4, word, sizeof word, argc, argv) == 1)
    CopyCut(options->MenuBarFile, word, sizeof options->MenuBarFile);
  if (windowName) {
    if (UT_GetOption("%s", "window", 1, word, sizeof word, argc, argv) == 1)
      CopyCut(windowName, word, 257);
    else
      CopyCut(windowName, "window", 257);
  }

  // Structure view.
  options->StructureViewHidden = AP_GetDisplayStructureView() == 1 ? 0 : 1;
  // The words change the shared display setting as well as these options, so later parses start
  // from the new value. With both words present the view ends up shown.
  if (UT_TakeFlag("nostructureview", 4, argc, argv)) {
    options->StructureViewHidden = 1;
    AP_SetDisplayStructureView(0);
  }
  if (UT_TakeFlag("structureview", 4, argc, argv)) {
    options->StructureViewHidden = 0;
    AP_SetDisplayStructureView(1);
  }

  // Switches, in this order: "nodecorations" wins over the scroll-bar
  // words before it, "exit" over "nodecorations".
  if (UT_TakeFlag("noscrollbar", 3, argc, argv)) options->ScrollBars = 1;
  if (UT_TakeFlag("ondemandscrollbar", 3, argc, argv)) options->ScrollBars = 2;
  if (UT_TakeFlag("noresize", 3, argc, argv)) options->Resizable = 0;
  if (UT_TakeFlag("nomenubar", 3, argc, argv)) options->MenuBarOn = 0;
  if (UT_TakeFlag("nofilemenu", 3, argc, argv)) options->FileMenu = 0;
  if (UT_TakeFlag("nodecorations", 3, argc, argv)) {
    options->Decorations = 0;
    options->ScrollBars = 1;
    options->MenuBarOn = 0;
    options->FileMenu = 0;
  }
  if (UT_TakeFlag("exit", 1, argc, argv)) options->FileMenu = 2;
  const int withoutTarget = UT_TakeFlag("notarget", 3, argc, argv);
  if (noTarget) *noTarget = withoutTarget;
  if (UT_TakeFlag("nopopup", 3, argc, argv)) options->PopupOn = 0;
  if (UT_TakeFlag("iconify", 1, argc, argv)) options->Iconify = 1;

  // Sizes and places; a canvas word hides the plain one.
  struct Pair {
    const char *canvas, *plain;
    int plainMin, low;
    int *canvasField, *plainField;
  };
  const Pair pairs[] = {
      {"canvaswidth", "width", 3, 20, &options->CanvasWidth, &options->Width},
      {"canvasheight", "height", 1, 20, &options->CanvasHeight, &options->Height},
      {"canvasx", "x", 1, 0, &options->CanvasX, &options->X},
      {"canvasy", "y", 1, 0, &options->CanvasY, &options->Y},
  };
  for (const Pair& p : pairs) {
    // The presence of the canvas word decides, not its validity: with canvaswidth 5 and width 300,
    // the 5 is reported as out of range, the 300 is not read, and both fields stay as they were.
    if (UT_HasOption(p.canvas, 7, argc, argv))
      TakeRangedInt(p.canvas, 7, p.low, 10000, p.canvasField, argc, argv);
    else
      TakeRangedInt(p.plain, p.plainMin, p.low, 10000, p.plainField, argc, argv);
  }

  // Window mode.
  const int redline = UT_TakeFlag("redline", 1, argc, argv);
  // The mode is settled before the title, because the default title depends on it.
  if (AP_GetHostType() == 0)
    options->WindowMode = redline ? AP_MODE_AUTHOR_REDLINE : AP_MODE_AUTHOR;
  else
    options->WindowMode = redline ? AP_MODE_RUNTIME_REDLINE : AP_MODE_RUNTIME;

  // Title.
  if (UT_GetOption("%s", "title", 2, word, 256, argc, argv) == 1) {
    // A title given explicitly is taken as it is, even if it equals a default one.
    CopyCut(title, word, 256);
  } else if (title[0] == '\0' || AP_IsDefaultWindowTitle(title)) {
    // A built-in title follows the mode: a kept kDefaultTitles[0] becomes kDefaultTitles[3] for
    // host type 0 with "redline", while a custom title stays.
    AP_DefaultWindowTitle(options->WindowMode, title, 256);
  }

  // The options keep a copy of the title; the one they held before is
  // freed here, so that parsing again does not leak it.
  options->Title = UT_StrDup(title);
  std::free(kept);
  // The options still own this text and the next parse of them frees it, so the caller must
  // neither free nor keep it.
  return options->Title;
}

void AP_DefaultWindowTitle(int mode, char* out, int size) {
  if (out == nullptr || size <= 0) return;
  out[0] = '\0';
  const char* text = DefaultTitle(mode);
  if (text) CopyCut(out, text, static_cast<size_t>(size));
}

int AP_IsDefaultWindowTitle(const char* text) {
  if (text == nullptr) return 0;
  for (const char* t : kDefaultTitles)
    if (std::strcmp(text, t) == 0) return 1;
  return 0;
}

// Returns 1 without refreshing during start-up or quiet running, and 0 while a modal dialog is
// named. For a single window, 0 also means that the refresh was deferred or no record exists; for
// null, every listed window is handled and their separate results are ignored.
int AP_UpdateMenus(OB_Window* window) {
  if (AP_GetStartingUp() == 1 || AP_GetQuiet() == 1) return 1;
  if (AP_GetModalDialogName()[0] != '\0') return 0;
  auto handle = [](OB_Window* w, AP_WindowData* data) {
    if (AP_GetScriptCapture() == 1) {
      // During script capture the refresh is only noted in the record.
      data->DeferredMenuUpdate = 1;
      return 0;
    }
    AP_FloorRefreshMenus(w);
    return 1;
  };
  if (window != nullptr) {
    AP_WindowData* data = AP_GetWindowData(window);
    return data != nullptr ? handle(window, data) : 0;
  }
  OB_Window** windows = nullptr;
  int count = 0;
  if (OB_ListWindows(&windows, &count) != 0) return 0;
  for (int i = 0; i < count; ++i)
    if (AP_WindowData* data = AP_GetWindowData(windows[i])) handle(windows[i], data);
  // Only the array belongs to this function; the windows in it stay alive.
  std::free(windows);
  return 1;
}
