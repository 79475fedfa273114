// The application record: creation of the pools, tables, font list and the
// default sheet, destruction in dependency order, the paste buffer, the
// select-highlight switches and the display strings.
#include "model/ob_app.h"

#include <cstdlib>
#include <cstring>

#include "fonts/font_list.h"
#include "foundation/ut_dict.h"
#include "foundation/ut_list.h"
#include "foundation/ut_pool.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"
#include "model/ob_window.h"

namespace {

// The record has static storage and is reused. Whether an application exists is told by gApp
// alone, which is null or points here.
OB_Application gRecord;
OB_Application* gApp = nullptr;

// At least this many blocks a chunk; as many as fill its span.
constexpr int kPoolBlocks = 1024;

// The sheet is stored in the record before its colour table is made, so that if the table fails,
// OB_DestroyApplication can find the sheet and release it.
bool MakeDefaultSheet(OB_Application* app) {
  OB_SheetProperties props{};
  props.type = OB_SHEET_OVERLAY;
  props.name = const_cast<char*>("default_properties_sheet");
  props.scale = 1.0f;
  app->defaultSheet = OB_NewSheet(&props);
  // The application's colours are defined and changed by name while their
  // entries are held: its sheet has a colour table of its own from the start.
  return app->defaultSheet != nullptr && OB_SheetColorsToWrite(app->defaultSheet) != nullptr;
}

// Puts the 20 built-in patterns into the default sheet's pattern table,
// new and empty here, so they go in as they are made rather than through a
// table of their own merged in and thrown away.
bool AddBuiltinPatterns(OB_Sheet* sheet) {
  UT_Dict* patterns = OB_SheetPatternsToWrite(sheet);
  if (!patterns) return false;
  // Fewer patterns than the full set counts as failure.
  return OB_AddBuiltinPatterns(patterns) == OB_BUILTIN_PATTERN_COUNT;
}

// The default sheet's markers take the colour of its lines.
void MarkerColorFromLine(void) {
  // The null record stands for the default sheet, here and in the call that stores the marker
  // colour.
  OB_LineAttributes* line = nullptr;
  if (OB_GetLineAttributes(nullptr, &line) != 0) return;
  OB_MarkerAttributes marker{};
  marker.color = line->color;
  // The mask limits the copy to the colour, so the zeroed other fields of the marker do not reach
  // the sheet. The line attributes are freed afterwards, because the marker borrows its colour
  // pointer from them.
  OB_PutMarkerAttributes(nullptr, &marker, OB_MARKER_COLOR);
  OB_FreeLineAttributes(line, OB_LINE_ALL, 1);
}

}  // namespace

OB_Application* OB_GetApplication(void) {
  return gApp;
}

// Without an application the code is not kept, but it is still returned.
int OB_SetLastError(int code) {
  if (gApp) gApp->lastError = code;
  return code;
}

int OB_GetLastError(void) {
  return gApp ? gApp->lastError : 0;
}

// The result is 1 whatever the code, so callers must read the reason with OB_GetLastError.
int OB_Fail(int code) {
  OB_SetLastError(code);
  return 1;
}

// Two ranges are needed because codes 11 to 13, the view, group and group property, lie between
// the graphic kinds.
int OB_IsGraphicKind(int32_t kind) {
  return (kind >= OB_KIND_CALLOUT && kind <= OB_KIND_TILE_ARRAY) ||
                 (kind >= OB_KIND_REGULAR_POLYGON && kind <= OB_KIND_BEZIER)
             ? 1
             : 0;
}

// Builds the record in steps chained through ok: after the first failure the remaining steps are
// skipped and their pointers stay null from the reset.
int OB_CreateApplication(int mode) {
  if (gApp) return 1;
  gRecord = OB_Application{};
  // Set before anything is built, because the error code and default sheet functions used on the
  // way work through this pointer.
  gApp = &gRecord;
  OB_Application* app = gApp;
  bool ok = UT_PoolCreate(&app->pasteNodePool, kPoolBlocks, sizeof(OB_PasteEntry)) == 0;
  // A kind with block size 0 has no record of its own and gets no pool, so its slot stays null.
  for (int kind = 0; ok && kind < OB_OBJECT_KIND_CODES; ++kind)
    if (const int size = OB_ObjectBlockSize(kind))
      ok = UT_PoolCreate(&app->objectPools[kind], UT_PoolBlocksFillingSpan(kPoolBlocks, size),
                         size) == 0;
  ok = ok && (app->pasteColorTable = OB_ColorTableCreate()) != nullptr;
  ok = ok && (app->pastePatternTable = OB_PatternTableCreate()) != nullptr;
  // The font list is built when a text, a font command or a save first
  // needs it, not here.
  if (ok) FONT_BuildFontListWhenNeeded();
  ok = ok && MakeDefaultSheet(app);
  if (!ok) {
    OB_DestroyApplication();
    return 1;
  }
  if (!AddBuiltinPatterns(app->defaultSheet)) return 1;
  MarkerColorFromLine();
  app->profileSheet = nullptr;
  // Clears a code that the steps above may have left, so that the application starts without an
  // error.
  app->lastError = 0;
  app->objectFreeCallback = nullptr;
  // The mode is assigned whole, so exactly one of the two highlight bits is set at the start.
  if (mode == 1) {
    app->mode = OB_SELECT_HIGHLIGHT_COLOR;
    OB_SetSelectColor(nullptr, "yellow");
  } else {
    app->mode = OB_SELECT_HIGHLIGHT_STYLE;
  }
  return 0;
}

// Takes things down before what they depend on. With no application it does nothing and returns 0,
// so a second call is harmless.
int OB_DestroyApplication(void) {
  OB_Application* app = gApp;
  if (!app) return 0;
  // Comes first because the paste entries are blocks of a pool destroyed below. It also leaves new
  // empty paste tables behind, which the next two calls destroy.
  OB_ClearPasteBuffer(nullptr);
  OB_ColorTableDestroy(app->pasteColorTable);
  OB_PatternTableDestroy(app->pastePatternTable);
  app->pasteColorTable = app->pastePatternTable = nullptr;
  OB_Window* main = nullptr;
  // The libraries are closed while the main window's record still exists; the loop below frees it.
  if (OB_FindWindowByName("main_app_window", &main) == 0) OB_CloseLibraries(main);
  for (OB_ListLink* l = app->windows.head; l;) {
    // The link lies inside the window record, so the next one has to be read before the record is
    // freed.
    OB_ListLink* next = l->next;
    OB_FreeWindowRecord(OB_ListRecord<OB_Window>(l));
    l = next;
  }
  app->windows = OB_ListHead{};
  FONT_FreeFontList();
  OB_DestroySheet(app->defaultSheet);
  app->defaultSheet = nullptr;
  // The pools go after the windows, the default sheet and the paste buffer, whose objects may
  // still occupy their blocks.
  UT_PoolDestroy(app->pasteNodePool);
  for (UT_Pool* pool : app->objectPools) UT_PoolDestroy(pool);
  std::free(app->selectColorName);
  // Everything the old record pointed to is gone by now, so its pointers are wiped before gApp
  // announces that no application exists.
  gRecord = OB_Application{};
  gApp = nullptr;
  return 0;
}

OB_Sheet* OB_GetDefaultSheet(void) {
  return gApp ? gApp->defaultSheet : nullptr;
}

int OB_GetSharedColorsFlag(void) {
  return 0;
}

// Empties the entries first, then the groups, and replaces the colour and pattern tables last,
// when no entry is left that could refer to them.
int OB_ClearPasteBuffer(OB_ProgressFn progress) {
  OB_Application* app = gApp;
  if (!app) return 0;
  for (OB_ListLink* l = app->pasteEntries.head; l;) {
    OB_ListLink* next = l->next;
    OB_PasteEntry* entry = OB_ListRecord<OB_PasteEntry>(l);
    if (progress) progress();
    // An entry's own release callback takes precedence over its object. Without one, a graphic
    // object is disposed of and any other record is deleted according to its kind.
    if (entry->release) {
      entry->release(entry->data1, entry->data2, 1);
    } else if (entry->object) {
      if (OB_IsGraphicKind(OB_RecordKind(entry->object)))
        OB_DisposeObject(static_cast<OB_Object*>(entry->object));
      else
        OB_DeleteObject(entry->object);
    }
    // Returns the entry's node to the pool; this is separate from releasing what the entry held.
    UT_PoolFree(app->pasteNodePool, entry);
    l = next;
  }
  app->pasteEntries = OB_ListHead{};
  OB_FreePasteBufferGroups();
  app->pasteGroups = OB_ListHead{};
  OB_ResetPasteColorTable();
  OB_ResetPastePatternTable();
  return 0;
}

// Having no application counts as an empty buffer.
int OB_IsPasteBufferEmpty(void) {
  OB_SetLastError(0);
  return !gApp || gApp->pasteEntries.count == 0 ? 1 : 0;
}

// The old table is destroyed first, so pointers into it are invalid afterwards. The result is null
// when there is no application or the new table could not be made.
UT_Dict* OB_ResetPasteColorTable(void) {
  if (!gApp) return nullptr;
  OB_ColorTableDestroy(gApp->pasteColorTable);
  return gApp->pasteColorTable = OB_ColorTableCreate();
}

UT_Dict* OB_ResetPastePatternTable(void) {
  if (!gApp) return nullptr;
  OB_PatternTableDestroy(gApp->pastePatternTable);
  return gApp->pastePatternTable = OB_PatternTableCreate();
}

// The window is checked for its kind, but the answer comes from the application's mode and is the
// same for every window. Either highlight bit makes it 1.
int OB_IsSelectHighlight(OB_Window* window, int* on) {
  OB_SetLastError(0);
  if (on) *on = 0;
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  if (!on) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *on = gApp && (gApp->mode & (OB_SELECT_HIGHLIGHT_COLOR | OB_SELECT_HIGHLIGHT_STYLE)) ? 1 : 0;
  return 0;
}

// Changes the colour bit for the whole application and leaves the style bit alone: mode 0x800
// becomes 0x880 when switched on and 0x800 again when switched off.
int OB_SetSelectHighlight(OB_Window* window, int on) {
  OB_SetLastError(0);
  if (OB_RecordKind(window) != OB_KIND_WINDOW || !gApp) return OB_Fail(OB_ERR_BAD_OBJECT);
  if (on)
    gApp->mode |= OB_SELECT_HIGHLIGHT_COLOR;
  else
    gApp->mode &= ~OB_SELECT_HIGHLIGHT_COLOR;
  return 0;
}

void OB_SetCaterpillarLineStyles(int on) {
  if (gApp) gApp->caterpillarLineStyles = on;
}

// The kind selects a table and the index an entry in it; kind 2 with index 4 gives "hotspot". A
// bad kind, a bad index or a null entry, such as kind 2 with index 3, returns 1 and still delivers
// a printable message.
int OB_GetString(int kind, int index, const char** text) {
  static const char* const kAnchors[] = {
      "X, Y coordinates", "Left top",      "Left middle", "Left bottom",  "Middle top",
      "Middle middle",    "Middle bottom", "Right top",   "Right middle", "Right bottom"};
  static const char* const kStyles[] = {"button", "geometry"};
  static const char* const kSheetTypes[] = {"base", "overlay", "redline", nullptr, "hotspot"};
  static const char* const kDirections[] = {"up", "down"};
  // The positions follow the OB_ObjectKind codes, so a new kind code needs its text at the same
  // index. Kinds without a text hold null.
  static const char* const kKinds[] = {
      "window", "sheet",    "hotspot",    "link",           "callout", nullptr,
      "arc",    "polyline", "polymarker", "text",           nullptr,   nullptr,
      nullptr,  "NGP",      "polygon",    "symbolinstance", "Bezier"};
  struct Table {
    const char* const* texts;
    int count;
  };
  // The counts are written by hand and must match the arrays above, since the range check relies
  // on them.
  static const Table kTables[] = {
      {kAnchors, 10}, {kStyles, 2}, {kSheetTypes, 5}, {kDirections, 2}, {kKinds, 17}};
  if (!text) return 1;
  const char* found = nullptr;
  if (kind >= 0 && kind < 5 && index >= 0 && index < kTables[kind].count)
    found = kTables[kind].texts[index];
  *text = found ? found : "error in OB_GetString";
  return found ? 0 : 1;
}
