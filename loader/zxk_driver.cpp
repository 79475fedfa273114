// The loader's driver: opening a metafile for a sheet, reading it picture
// by picture, closing it, the picture transform, picture names and the
// lists kept across pictures.
#include "loader/zxk_driver.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "foundation/ut_dict.h"
#include "loader/cvt_text.h"
#include "loader/zxk_aps.h"
#include "loader/zxk_state.h"
#include "loader/zxk_tile.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_sheet.h"

namespace {

ZXK_LoadContext gContext = [] {
  ZXK_LoadContext c{};
  c.fileIndex = -1;
  return c;
}();
ZXK_MetafileState gDefaults;
int gDefaultsReady = 0;
// Counts the times the defaults were made, freed or handed out to be
// written: while it stands still, their values are those they had.
uint64_t gDefaultsChanges = 0;
int gReaderUp = 0;  // RTI_Init succeeded and RTI_Term is owed
// The state of the picture read last, held for the next picture's sheet to
// share when it ends in the same state.
ZXK_MetafileState* gKeptState = nullptr;
// The default bundles of the picture read last, likewise.
OB_SheetDefaults* gKeptDefaults = nullptr;

// What the end of the picture read last made of its sheet's default
// bundles, while that picture's state is the kept one: a picture that ends
// in the same state from the same bundles, on the shared table of the basic
// colours, ends with the same bundles. Every picture of a drawing of alike
// pictures so takes them over instead of building them again. Only a
// picture whose fill bundle takes no entry of its own (no pattern or
// shading) and left the shared table as it was is remembered.
struct EndOfPicture {
  const ZXK_MetafileState* state = nullptr;  // gKeptState when remembered; null: nothing
  unsigned char before[OB_SHEET_BUNDLE_BYTES];
  OB_SheetDefaults after;
  // The hold of the start's bundles block (PictureStart::hold) that
  // `before` was read from, 0 for another block: while that hold stands, a
  // sheet holding the block has bundles of the bytes of `before`.
  uint64_t beforeHold = 0;
  // Whether the sheet ended in the block gKeptDefaults holds, so that
  // `after` is its bytes: the kept block stays the one it was while the
  // kept state does (it changes only at the end of a picture that is not
  // taken as before, or is let go of with it), and no one writes a block
  // held by more than one.
  bool afterIsKept = false;
};
EndOfPicture gLastEnd;

// Every file takes the same callbacks: registered one by one for the first
// file, then handed to each later one whole, so that a file costs no
// registration of its own (a composite opens one file per entry).
RTI_CallbackTable gCallbacks;
bool gCallbacksReady = false;

// The structure stack of the file read last, empty, for the next file; one
// deeper than kSpareStackDepth is not kept.
ZXK_StructureStack* gSpareStack = nullptr;
constexpr int32_t kSpareStackDepth = 64;

// Loads in a batch (ZXK_BeginLoadBatch) keep the state, bundles and end of
// the picture read last from one file to the next.
int gBatchDepth = 0;

// The state a later picture's sheet started with (the built-in values with
// the sheet's bundles, then the metafile defaults), kept with what it was
// made from: a new sheet with the same bundles on the same shared table of
// the basic colours, under metafile defaults that hold the same values,
// starts from a copy of it instead of building the same state again. Only a
// start whose colours, and those of the defaults, are all entries of that
// table, and that has no character-set list, is kept.
struct PictureStart {
  ZXK_MetafileState* state = nullptr;     // a block of its own
  ZXK_MetafileState* defaults = nullptr;  // a copy of the metafile defaults it came from
  const UT_Dict* colorTable = nullptr;    // the shared table, at `serial`
  unsigned long serial = 0;
  unsigned char bundles[OB_SHEET_BUNDLE_BYTES];
  uint64_t defaultsChanges = 0;  // gDefaultsChanges when `defaults` was copied
  // The sheet's bundles block `bundles` was copied from, held here where it
  // can be shared (else null): no one writes a block held by more than one,
  // so a sheet holding it has those bundles without comparing them.
  OB_SheetDefaults* block = nullptr;
  uint64_t hold = 0;  // counts the blocks held so; 0 for none
};
PictureStart gStart;
uint64_t gStartHolds = 0;

void LetGoStart() {
  ZXK_LetGoMetafileState(&gStart.state);
  ZXK_LetGoMetafileState(&gStart.defaults);
  gStart.colorTable = nullptr;
  OB_LetGoSheetDefaults(&gStart.block);
  gStart.hold = 0;
}

// Whether the sheet holds the bundles block the start holds.
bool HoldsStartBundles(const OB_Sheet* sheet) {
  return gStart.block && sheet->defaults == gStart.block;
}

// Whether every colour of the state is null or an entry of `shared`.
bool ColorsOfShared(ZXK_MetafileState* state, const UT_Dict* shared) {
  OB_ColorEntry** slots[ZXK_STATE_COLOR_SLOTS];
  ZXK_StateColorSlots(state, slots);
  for (OB_ColorEntry** slot : slots) {
    const OB_ColorEntry* c = *slot;
    if (c && (c->table != shared || c->self != c)) return false;
  }
  return true;
}

// Lets go of what the picture read last left for the next one to share.
void LetGoKept() {
  gLastEnd.state = nullptr;
  ZXK_LetGoMetafileState(&gKeptState);
  OB_LetGoSheetDefaults(&gKeptDefaults);
}

void FreeDefaults() {
  ++gDefaultsChanges;
  if (gDefaultsReady) ZXK_ClearMetafileState(&gDefaults, 1, 0);
  std::memset(&gDefaults, 0, sizeof gDefaults);
  gDefaultsReady = 0;
}

// Frees everything a load holds except the kept symbol library list (and,
// in a batch, what the picture read last left to share).
void FreeLoadState() {
  // The structure stack is emptied and kept for the next file (a composite
  // opens one per entry), unless a file made it deep.
  if (ZXK_StructureStack* stack = gContext.stack) {
    gContext.stack = nullptr;
    for (int32_t i = 0; i < stack->depth; ++i) ZXK_FreeStructureEntry(&stack->entries[i]);
    stack->depth = 0;
    ZXK_FreeStructureStack(gSpareStack);
    gSpareStack = stack->capacity <= kSpareStackDepth ? stack : nullptr;
    if (!gSpareStack) ZXK_FreeStructureStack(stack);
  }
  if (gBatchDepth == 0) LetGoKept();
  LetGoStart();
  ZXK_FreeMetafileDefaults();
  ZXK_FreeStringArray(gContext.fontList);
  gContext.fontList = nullptr;
  std::free(gContext.description);
  gContext.description = nullptr;
  CVT_ResetTextContinuation();
  ZXK_FreeAttributeTables();
}

void EndReader() {
  if (gContext.fileIndex >= 0) RTI_CloseCgmFile(gContext.fileIndex);
  if (gReaderUp) RTI_Term();
  gReaderUp = 0;
  gContext.fileIndex = -1;
}

void Fail() {
  FreeLoadState();
  EndReader();
}

// Both lists null-terminated with equal strings in order.
bool SameStrings(char* const* a, char* const* b) {
  if (!a || !b) return a == b;
  for (; *a && *b; ++a, ++b)
    if (std::strcmp(*a, *b) != 0) return false;
  return !*a && !*b;
}

// Whether a sheet without a state would start a later picture in the kept
// start: the same bundles, the same shared table, the same metafile
// defaults and font list.
bool StartFits(const OB_Sheet* sheet) {
  // Read in place: handing the defaults out would count as a change.
  const ZXK_MetafileState* defaults = gDefaultsReady ? &gDefaults : nullptr;
  return gStart.state && defaults && sheet->colorTable == gStart.colorTable &&
         sheet->colorTable->serial == gStart.serial && OB_IsSharedColorTable(sheet->colorTable) &&
         (HoldsStartBundles(sheet) ||
          std::memcmp(OB_SheetDefaultsOf(sheet), gStart.bundles, OB_SHEET_BUNDLE_BYTES) == 0) &&
         SameStrings(gStart.state->fontList, gContext.fontList) &&
         (gStart.defaultsChanges == gDefaultsChanges ||
          ZXK_SameMetafileValues(defaults, gStart.defaults));
}

// Keeps the start a later picture's new sheet was just given (see
// PictureStart), when it may be kept.
void KeepStart(OB_Sheet* sheet, ZXK_MetafileState* state) {
  UT_Dict* table = sheet->colorTable;
  if (!OB_IsSharedColorTable(table) || !gDefaultsReady || state->charsets.count != 0 ||
      (state->given & ZXK_GIVEN_CHARSET_LIST) != 0 || !ColorsOfShared(state, table) ||
      !ColorsOfShared(&gDefaults, table))
    return;
  LetGoStart();
  gStart.state = ZXK_CopyMetafileStateBlock(state);
  gStart.defaults = ZXK_CopyMetafileStateBlock(&gDefaults);
  if (!gStart.state || !gStart.defaults) {
    LetGoStart();
    return;
  }
  gStart.colorTable = table;
  gStart.serial = table->serial;
  gStart.defaultsChanges = gDefaultsChanges;
  std::memcpy(gStart.bundles, OB_SheetDefaultsOf(sheet), OB_SHEET_BUNDLE_BYTES);
  // Giving the sheet its own bundles with a keeper keeps the block there
  // where it can be shared, and changes nothing else.
  if (sheet->defaults) {
    OB_SetSheetDefaults(sheet, sheet->defaults, &gStart.block);
    if (gStart.block) gStart.hold = ++gStartHolds;
  }
}

// The next picture's name where it is plain text of at most 255 bytes
// with no line break, no zero byte and no colon (so no type mark): the
// name as ZXK_SplitPictureName gives it, written without going through a
// copy first. False, with `out` untouched, for any other name.
bool PlainPictureName(const CGM_Span* span, char* out) {
  if (!span || span->length < 0 || span->length > 255 || (!span->data && span->length != 0))
    return false;
  const auto length = static_cast<size_t>(span->length);
  for (size_t i = 0; i < length; ++i) {
    const char c = span->data[i];
    if (c == '\n' || c == '\0' || c == ':') return false;
  }
  if (length == 0) {
    std::memcpy(out, "Picture", sizeof "Picture");
    return true;
  }
  std::memcpy(out, span->data, length);
  out[length] = 0;
  return true;
}

}  // namespace

int ZXK_BeginPictureStop(RTI_ElementInfo* info, void* record) {
  ZXK_LoadContext* context = static_cast<ZXK_LoadContext*>(info->user);
  if (context->inDefaults || !context->sheet) return -2;
  const auto* span = static_cast<const CGM_Span*>(record);
  char text[1024];
  if (context->firstPicture) {
    if (context->sheet->metafileState)
      ZXK_CopyAttributeState(context->sheet->metafileState, &gDefaults);
    ZXK_ReadFirstPictureName(record, &context->head.kind, context->head.name);
  } else if (context->nextKind && context->nextName) {
    if (PlainPictureName(span, context->nextName)) {
      *context->nextKind = 1;
      return -2;
    }
    if (ZXK_ShortPictureName(span, text)) {
      *context->nextKind = 1;
      ZXK_SplitPictureName(text, context->nextKind, context->nextName);
      return -2;
    }
    char* name = nullptr;
    if (CVT_CgmString2CString(&name, span) == 0) {
      *context->nextKind = 1;
      ZXK_SplitPictureName(name ? name : "", context->nextKind, context->nextName);
      std::free(name);
    }
  }
  return -2;
}

ZXK_LoadContext* ZXK_GetLoadContext(void) {
  return &gContext;
}

ZXK_MetafileState* ZXK_DefaultsState(void) {
  ++gDefaultsChanges;
  return gDefaultsReady ? &gDefaults : nullptr;
}

int ZXK_InDefaults(void) {
  return gContext.inDefaults ? 1 : 0;
}

void ZXK_FreeMetafileDefaults(void) {
  gContext.inDefaults = 0;
  FreeDefaults();
}

int ZXK_SplitPictureName(const char* name, int* kind, char* out) {
  if (!kind || !out) return 1;
  *kind = 1;
  out[0] = 0;
  if (!name) name = "";
  const char* marker = std::strstr(name, ":type:");
  if (!marker) {
    // The name cut to 255 bytes; every picture of a file passes here.
    const char* whole = *name ? name : "Picture";
    const size_t length = strnlen(whole, 255);
    std::memcpy(out, whole, length);
    out[length] = 0;
    return 0;
  }
  size_t length = static_cast<size_t>(marker - name);
  if (length > 255) length = 255;
  std::memcpy(out, name, length);
  out[length] = 0;
  const char* type = marker + 6;
  if (std::strcmp(type, "base") == 0) {
    *kind = 0;
  } else if (std::strcmp(type, "overlay") == 0 || std::strcmp(type, "hotspot") == 0) {
    *kind = 1;
  } else if (std::strcmp(type, "redline") == 0) {
    *kind = 2;
  } else {
    return 1;
  }
  return 0;
}

int ZXK_ComputePictureTransform(const void* extent, int realVdc, float* box) {
  if (!extent || !box) return 1;
  const auto* rect = static_cast<const RTI_Rectangle*>(extent);
  double x1, y1, x2, y2;
  if (realVdc) {
    x1 = rect->first.x.r, y1 = rect->first.y.r, x2 = rect->second.x.r, y2 = rect->second.y.r;
  } else {
    x1 = rect->first.x.i, y1 = rect->first.y.i, x2 = rect->second.x.i, y2 = rect->second.y.i;
  }
  float a = 1, d = 1;
  if (x1 < x2 && y1 > y2) {
    d = -1;
  } else if (x1 > x2 && y1 > y2) {
    a = -1, d = -1;
  } else if (x1 > x2 && y1 < y2) {
    a = -1;
  }
  gContext.pictureTransform = {a, 0, 0, d, 0, 0};
  box[0] = static_cast<float>(a * x1);
  box[1] = static_cast<float>(d * y1);
  box[2] = static_cast<float>(a * x2);
  box[3] = static_cast<float>(d * y2);
  return 0;
}

int64_t ZXK_ImageBudget(ZXK_LoadContext* context) {
  if (context->imageBudget > 0) return context->imageBudget;
  if (context->openPath.empty()) return ZXK_PICTURE_IMAGE_BUDGET;
  // What this file's pictures may expand their images to: a few hundred
  // times its size, within a floor and a cap.
  struct stat info {};
  const int64_t size = stat(context->openPath.c_str(), &info) == 0 ? int64_t{info.st_size} : 0;
  context->imageBudget =
      std::clamp(size * ZXK_IMAGE_EXPANSION, ZXK_IMAGE_BUDGET_FLOOR, ZXK_PICTURE_IMAGE_BUDGET);
  return context->imageBudget;
}

void ZXK_GetPictureTransform(UT_Transform* out) {
  ZXK_PictureTransformOf(&gContext, out);
}

void ZXK_RegisterCallbacks(int file) {
  if (gCallbacksReady) {
    ZXK_ResetStructureReader();  // as registering the structure callbacks does
    if (RTI_SetCallbackTable(file, &gCallbacks) == 0) return;
  }
  ZXK_RegisterStateCallbacks(file);
  ZXK_RegisterPrimitiveCallbacks(file);
  ZXK_RegisterTileCallbacks(file);
  ZXK_RegisterStructureCallbacks(file);
  RTI_RegisterCallback(file, CGM_E_MFELEMLIST,
                       RTI_AsCallback(+[](RTI_ElementInfo*, void*) { return 1; }));
  gCallbacksReady = RTI_GetCallbackTable(file, &gCallbacks) == 0;
}

int ZXK_OpenCgm(const char* path, OB_Sheet* sheet, ZXK_ProgressFn progress, ZXK_UserDataFn userData,
                char** description, int* wideVdc) {
  if (description) *description = nullptr;
  if (wideVdc) *wideVdc = 0;
  if (gContext.fileIndex >= 0 || gReaderUp) Fail();
  FreeLoadState();
  ZXK_FreeStringArray(gContext.head.symbols);
  gContext.head = ZXK_OpenHead{5, "", 0, nullptr};
  if (!path || !sheet) return 1;
  char** keptSymbols = gContext.symbolLibraryList;
  std::string openPath = std::move(gContext.openPath);  // its room serves the next path
  // Made anew in place: an assignment would build the large record aside
  // and copy it over, a few hundred instructions more for each file of a
  // composite's entries.
  gContext.~ZXK_LoadContext();
  new (&gContext) ZXK_LoadContext{};
  gContext.openPath = std::move(openPath);
  gContext.symbolLibraryList = keptSymbols;
  gContext.head.kind = 5;
  gContext.fileIndex = -1;
  gContext.sheet = sheet;
  gContext.progress = progress;
  gContext.userData = userData;
  try {
    gContext.openPath.assign(path);
  } catch (const std::bad_alloc&) {
    return 1;
  }

  // A file of a batch may share what the file before it left; the values
  // are compared before anything is shared, so nothing of that file leaks in.
  if (gBatchDepth == 0) LetGoKept();
  ZXK_DropMetafileState(sheet);
  // Each metafile starts with 8-bit text until it says otherwise.
  if (OB_Sheet* defaults = OB_GetDefaultSheet()) {
    defaults->textEncoding = 0;
    OB_SetSheetEncodingFont(defaults, nullptr);
  }
  ++gDefaultsChanges;
  if (ZXK_InitMetafileState(&gDefaults, sheet) != 0) {
    gDefaultsReady = 1;
    Fail();
    return 1;
  }
  gDefaultsReady = 1;
  ZXK_AttachMetafileState(sheet);
  if (!sheet->metafileState) {
    Fail();
    return 1;
  }

  if (RTI_Init(nullptr, nullptr) != 0) {
    Fail();
    return 1;
  }
  gReaderUp = 1;
  RTI_SetOption(0);
  int encoding = 0;
  int file = RTI_OpenCgmFile(path, &encoding, nullptr);
  if (file < 0) {
    Fail();
    return 1;
  }
  gContext.fileIndex = file;
  if (encoding != RTI_ENC_BINARY && encoding != RTI_ENC_CLEAR_TEXT) {
    Fail();
    return 1;
  }
  gContext.binary = encoding == RTI_ENC_BINARY ? 1 : 0;
  gContext.stack = gSpareStack ? gSpareStack : ZXK_NewStructureStack();
  gSpareStack = nullptr;
  if (!gContext.stack || ZXK_PushStructure(gContext.stack, ZXK_ENTRY_SHEET, 0, sheet) != 0) {
    Fail();
    return 1;
  }
  ZXK_RegisterCallbacks(file);
  gContext.pictureTransform = {1, 0, 0, 1, 0, 0};
  gContext.firstPicture = 1;
  RTI_RegisterCallback(file, CGM_E_BEGPIC, RTI_AsCallback(ZXK_BeginPictureStop));

  int result = RTI_Interpret(file, 1, &gContext);
  if (result == 0) {
    gContext.fileIndex = -1;  // END METAFILE: the reader closed the file
  } else if (RTI_GetLastError() != 2026) {
    gContext.fileIndex = -1;  // the reader closed the file on its error
    Fail();
    return 1;
  }
  if (description) {
    *description = gContext.description;
    gContext.description = nullptr;
  }
  if (wideVdc) *wideVdc = gContext.wideVdc;
  return 0;
}

int ZXK_ReadPicture(OB_Sheet* sheet, const ZXK_PictureSettings* settings, ZXK_ProgressFn progress,
                    ZXK_UserDataFn userData, int* nextKind, char* nextName) {
  if (gContext.fileIndex < 0 || !sheet) return 1;
  int first = gContext.firstPicture;
  gContext.firstPicture = 0;
  gContext.nextKind = nextKind;
  gContext.nextName = nextName;
  gContext.sheet = sheet;
  gContext.progress = progress;
  gContext.userData = userData;
  gContext.lastObject = nullptr;
  gContext.currentGroup = nullptr;
  gContext.polymarkers.clear();
  gContext.settings = settings;
  // A sheet read again writes a state of its own; the state kept from its
  // picture before is let go of first, so that it is written in place.
  if (gKeptState == sheet->metafileState) {
    gLastEnd.state = nullptr;
    ZXK_LetGoMetafileState(&gKeptState);
  }
  // A later picture's new sheet starts from the kept start where it fits,
  // else from a fresh state that the metafile defaults are put on below.
  bool started = false, fresh = false;
  if (!sheet->metafileState && !first && StartFits(sheet)) {
    sheet->metafileState = ZXK_CopyMetafileStateBlock(gStart.state);
    started = sheet->metafileState != nullptr;
  }
  if (!sheet->metafileState) {
    ZXK_AttachMetafileState(sheet);
    fresh = true;
  }
  // A copy of the start is a block of the sheet's own already.
  ZXK_MetafileState* state = started ? sheet->metafileState : ZXK_OwnMetafileState(sheet);
  if (!state) {
    Fail();
    return 1;
  }
  // The sheet takes the metafile's font list; a sheet that holds it from
  // the picture before (every picture of a one-sheet load) keeps its copy.
  if (gContext.fontList && !SameStrings(state->fontList, gContext.fontList)) {
    ZXK_FreeStringArray(state->fontList);
    state->fontList = ZXK_CopyStringArray(gContext.fontList);
  }
  if (gContext.fontList) {
    int count = 0;
    while (state->fontList && state->fontList[count]) ++count;
    state->fontCount = count;
  }
  ZXK_FreeShadingTable();
  if (ZXK_StartPictureState(state) != 0) {
    Fail();
    return 1;
  }
  gContext.pictureTransform = {1, 0, 0, 1, 0, 0};
  if (first) {
    ZXK_ApplyPictureSettings(sheet, settings);
  } else if (started) {
    ZXK_ForgetColorCache();
  } else {
    UT_Dict* table = sheet->colorTable;
    if (ZXK_ResetPictureState(sheet) != 0) {
      Fail();
      return 1;
    }
    if (fresh && table == sheet->colorTable) KeepStart(sheet, state);
  }
  int vdcType = 0;
  RTI_GetVdcType(gContext.fileIndex, &vdcType);
  state->vdcType = vdcType;
  gContext.hotspotSeen = 0;
  ZXK_ResetStructureReader();
  ZXK_SetStructureBottom(gContext.stack, sheet);
  const bool sharedColors = OB_IsSharedColorTable(sheet->colorTable);
  int result = RTI_Interpret(gContext.fileIndex, 1, &gContext);
  int stopped = result != 0 && RTI_GetLastError() == 2026;
  if (result != 0 && !stopped) {
    gContext.fileIndex = -1;
    Fail();
    return 1;
  }
  const bool sharedAtEnd = OB_IsSharedColorTable(sheet->colorTable);
  const bool asBefore =
      gLastEnd.state && gLastEnd.state == gKeptState && sharedAtEnd && !gContext.inDefaults &&
      sheet->metafileState == state &&
      ((gLastEnd.beforeHold != 0 && gLastEnd.beforeHold == gStart.hold &&
        HoldsStartBundles(sheet)) ||
       std::memcmp(OB_SheetDefaultsOf(sheet), gLastEnd.before, OB_SHEET_BUNDLE_BYTES) == 0) &&
      ZXK_SameAsKeptState(sheet, gKeptState);
  if (asBefore) {
    // The kept state stays the kept one, and what is remembered holds on.
    // Bundles found equal to `before` in the start's block are known so for
    // the pictures that follow (a first picture's end is remembered before
    // any start is kept).
    if (HoldsStartBundles(sheet)) gLastEnd.beforeHold = gStart.hold;
    // Handed the kept block itself where `after` is its bytes, the sheet
    // takes it without comparing them.
    OB_SetSheetDefaults(sheet, gLastEnd.afterIsKept ? gKeptDefaults : &gLastEnd.after,
                        &gKeptDefaults);
    // Most pictures make no polymarker: then there is no extent to fix.
    if (!gContext.polymarkers.empty()) {
      ZXK_FixMarkerExtents(sheet, gContext.polymarkers.data(), gContext.polymarkers.size());
      gContext.polymarkers.clear();
    }
    ZXK_ShareMetafileState(sheet, &gKeptState, 1);
  } else {
    unsigned char before[OB_SHEET_BUNDLE_BYTES];
    std::memcpy(before, OB_SheetDefaultsOf(sheet), OB_SHEET_BUNDLE_BYTES);
    const uint64_t beforeHold = HoldsStartBundles(sheet) ? gStart.hold : 0;
    ZXK_EndPictureFixups(sheet, &gContext, &gKeptDefaults);
    // A picture that added a colour took the sheet off the shared table while
    // the reader held entries of it.
    if (sharedColors && !OB_IsSharedColorTable(sheet->colorTable)) OB_SettleSheetColors(sheet);
    // Pictures that end in the state of the picture before share it.
    ZXK_ShareMetafileState(sheet, &gKeptState);
    gLastEnd.state = nullptr;
    if (gKeptState && sheet->metafileState == gKeptState && sharedAtEnd && !gContext.inDefaults &&
        OB_IsSharedColorTable(sheet->colorTable) && gKeptState->fill.interiorStyle != 3) {
      gLastEnd.state = gKeptState;
      std::memcpy(gLastEnd.before, before, OB_SHEET_BUNDLE_BYTES);
      std::memcpy(static_cast<void*>(&gLastEnd.after), OB_SheetDefaultsOf(sheet),
                  OB_SHEET_BUNDLE_BYTES);
      gLastEnd.beforeHold = beforeHold;
      gLastEnd.afterIsKept = gKeptDefaults && sheet->defaults == gKeptDefaults;
    }
  }
  if (!stopped) {
    gContext.fileIndex = -1;  // END METAFILE: the reader has closed the file
    FreeLoadState();
    EndReader();
  }
  return 0;
}

int ZXK_CloseCgm(void) {
  int wasOpen = gContext.fileIndex >= 0 || gReaderUp;
  FreeLoadState();
  EndReader();
  ZXK_FreeStringArray(gContext.symbolLibraryList);
  gContext.symbolLibraryList = nullptr;
  gContext.sheet = nullptr;
  ZXK_FreeStructureStack(gSpareStack);
  gSpareStack = nullptr;
  return wasOpen ? 0 : 1;
}

int ZXK_TakeOpenHead(int* kind, char* name, int nameSize, char*** symbols, int* count,
                     int* listSeen) {
  if (!kind || !name || nameSize <= 0 || !symbols || !count || !listSeen) return 1;
  ZXK_OpenHead& head = gContext.head;
  *kind = head.kind;
  const size_t length = strnlen(head.name, static_cast<size_t>(nameSize) - 1);
  std::memcpy(name, head.name, length);
  name[length] = 0;
  *listSeen = head.listSeen;
  *symbols = head.symbols;
  *count = 0;
  while (head.symbols && head.symbols[*count]) ++*count;
  head.symbols = nullptr;
  return 0;
}

void ZXK_BeginLoadBatch(void) {
  ++gBatchDepth;
  RTI_KeepFileBytes(1);
}

void ZXK_EndLoadBatch(void) {
  if (gBatchDepth == 0) return;
  RTI_KeepFileBytes(0);
  if (--gBatchDepth == 0) LetGoKept();
}

void ZXK_FreeSymbolLibraryList(void) {
  ZXK_FreeStringArray(gContext.symbolLibraryList);
  gContext.symbolLibraryList = nullptr;
}

int ZXK_IsMetafileOpen(void) {
  return gContext.fileIndex >= 0 || gReaderUp ? 1 : 0;
}

char** ZXK_StringListToArray(const RTI_StringList* list, int nameEmpty) {
  // The count comes from the file: bounded before the array is made.
  if (!list || list->count < 0 || list->count > ZXK_MAX_LIST_NAMES) return nullptr;
  if (list->count > 0 && !list->strings) return nullptr;
  auto** names =
      static_cast<char**>(std::calloc(static_cast<size_t>(list->count) + 1, sizeof(char*)));
  if (!names) return nullptr;
  for (int i = 0; i < list->count; ++i) {
    char* name = nullptr;
    if (CVT_CgmString2CString(&name, &list->strings[i]) != 0 || !name) {
      ZXK_FreeStringArray(names);
      return nullptr;
    }
    if (!*name && nameEmpty) {
      std::free(name);
      char generated[32];
      std::snprintf(generated, sizeof generated, "EmptyName%d", i + 1);
      name = strdup(generated);
      if (!name) {
        ZXK_FreeStringArray(names);
        return nullptr;
      }
    }
    names[i] = name;
  }
  return names;
}

namespace {
// Replaces a kept list by a copy of `list` (null keeps nothing). 0 done, 1
// when the copy fails (the old list is then kept).
int KeepList(char*** slot, char* const* list) {
  char** copy = nullptr;
  if (list && !(copy = ZXK_CopyStringArray(list))) return 1;
  ZXK_FreeStringArray(*slot);
  *slot = copy;
  return 0;
}
}  // namespace

int ZXK_KeepFontList(char* const* list) {
  return KeepList(&gContext.fontList, list);
}

int ZXK_KeepSymbolLibraryList(char* const* list) {
  return KeepList(&gContext.symbolLibraryList, list);
}
