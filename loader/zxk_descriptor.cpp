// The metafile descriptor elements: description, VDC type, precisions,
// colour set-up, the font, character-set and symbol library lists, and the
// VDC precisions that decide whether the metafile needs wide coordinates.
// Their values go to the state of the sheet that reads the descriptor; the
// lists are also kept for the later pictures of the metafile.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "fonts/font_list.h"
#include "foundation/ut_error.h"
#include "loader/cvt_text.h"
#include "loader/zxk_driver.h"
#include "loader/zxk_state.h"
#include "model/ob_sheet.h"

namespace {

ZXK_LoadContext* Ctx(RTI_ElementInfo* info) {
  return static_cast<ZXK_LoadContext*>(info->user);
}

// The state descriptor values go to: the sheet's, never the defaults'.
ZXK_MetafileState* SheetState(RTI_ElementInfo* info) {
  ZXK_LoadContext* context = Ctx(info);
  return context->sheet ? context->sheet->metafileState : nullptr;
}

// Descriptor elements belong before the first picture; inside a defaults
// replacement they stop the load.
bool Refused(RTI_ElementInfo* info) {
  if (!Ctx(info)->inDefaults) return false;
  UT_Diagnostic("[ZXK_DescriptorElement] ***element %d inside the metafile defaults***\n",
                info->code);
  return true;
}

// Binary files give integer and index precisions as a bit count: kept as
// the range of signed integers of that width.
void PrecisionRange(const ZXK_LoadContext* context, int first, int second, int32_t* range) {
  if (!context->binary) {
    range[0] = first, range[1] = second;
    return;
  }
  int bits = first < 2 ? 2 : first > 32 ? 32 : first;
  int64_t largest = (int64_t{1} << (bits - 1)) - 1;
  range[0] = static_cast<int32_t>(-largest);
  range[1] = static_cast<int32_t>(largest);
}

int PrecisionPairCallback(RTI_ElementInfo* info, int first, int second) {
  ZXK_LoadContext* context = Ctx(info);
  if (info->code == CGM_E_VDCINTEGERPREC) {
    // Binary files give the bit count first; clear-text files the range.
    context->wideVdc = (context->binary ? first > 16 : second > 65535) ? 1 : 0;
    return 1;
  }
  if (Refused(info)) return 0;
  ZXK_MetafileState* state = SheetState(info);
  if (!state) return 1;
  PrecisionRange(context, first, second,
                 info->code == CGM_E_INDEXPREC ? state->descriptor.indexPrecision : state->descriptor.integerPrecision);
  return 1;
}

int RealPrecisionCallback(RTI_ElementInfo* info, double first, double second, int third) {
  if (info->code == CGM_E_VDCREALPREC) {
    Ctx(info)->wideVdc = 1;
    return 1;
  }
  if (Refused(info)) return 0;
  ZXK_MetafileState* state = SheetState(info);
  if (!state) return 1;
  state->descriptor.realPrecision[0] = static_cast<float>(first);
  state->descriptor.realPrecision[1] = static_cast<float>(second);
  state->descriptor.realPrecisionDigits = third;
  return 1;
}

// MAXIMUM COLOUR INDEX sizes the sheet's table and the defaults' alike, so
// that a defaults replacement can fill the whole table too.
int MaxColorIndex(ZXK_LoadContext* context, int value) {
  ZXK_MetafileState* sheetState = context->sheet ? context->sheet->metafileState : nullptr;
  for (ZXK_MetafileState* state : {sheetState, ZXK_DefaultsState()}) {
    if (state && ZXK_SizeColorTable(state, value) != 0) {
      UT_Diagnostic("[ZXK_MaxColorIndex] ***maximum colour index %d refused***\n", value);
      return 0;
    }
  }
  if (sheetState) ZXK_ResetColorCache(context->sheet, sheetState->colorCount);
  return 1;
}

int IntCallback(RTI_ElementInfo* info, int value) {
  if (Refused(info)) return 0;
  ZXK_MetafileState* state = SheetState(info);
  if (!state) return 1;
  switch (info->code) {
    case CGM_E_VDCTYPE:
      state->vdcType = value == 1 ? 1 : 0;
      break;
    case CGM_E_COLRPREC:
      state->descriptor.colorPrecision = value;
      break;
    case CGM_E_COLRINDEXPREC:
      state->descriptor.colorIndexPrecision = value;
      break;
    case CGM_E_CHARCODING:
      state->descriptor.charCodingAnnouncer = value;
      break;
    case CGM_E_MAXCOLRINDEX:
      return MaxColorIndex(Ctx(info), value);
    default:
      break;
  }
  return 1;
}

// COLOUR VALUE EXTENT: metafile colours map to (component - offset) x scale
// by the red range alone.
int ColourExtentCallback(RTI_ElementInfo* info, int* minimum, int* maximum) {
  if (Refused(info)) return 0;
  ZXK_MetafileState* state = SheetState(info);
  if (!state) return 1;
  double span = static_cast<double>(maximum[0]) - minimum[0];
  state->colorScale = static_cast<float>(span != 0 ? 255.0 / span : 255.0);
  state->colorOffset = static_cast<float>(minimum[0]);
  for (int i = 0; i < 3; ++i) {
    state->colorExtent[i] = minimum[i];
    state->colorExtent[3 + i] = maximum[i];
  }
  return 1;
}

// CHARACTER SET LIST: kept in the state and for later pictures. The
// designations named "ISO 8859-1" or "Symbol" with LH or RH become the final
// bytes B and A of those halves.
int CharsetListCallback(RTI_ElementInfo* info, void* record) {
  if (Refused(info)) return 0;
  ZXK_MetafileState* state = SheetState(info);
  if (!state) return 1;
  const auto* list = static_cast<const RTI_CharSetList*>(record);
  if (list->count < 0 || list->count > 4096) return 0;
  std::vector<CGM_Span> names(static_cast<size_t>(list->count));
  static char kLeft[] = "B", kRight[] = "A";
  for (int i = 0; i < list->count; ++i) {
    names[static_cast<size_t>(i)] = list->designations[i];
    std::string name(list->designations[i].data ? list->designations[i].data : "",
                     static_cast<size_t>(std::max(0, list->designations[i].length)));
    if (strcasecmp(name.c_str(), "ISO 8859-1 LH") == 0 ||
        strcasecmp(name.c_str(), "Symbol LH") == 0)
      names[static_cast<size_t>(i)] = CGM_Span{1, kLeft};
    if (strcasecmp(name.c_str(), "ISO 8859-1 RH") == 0 ||
        strcasecmp(name.c_str(), "Symbol RH") == 0)
      names[static_cast<size_t>(i)] = CGM_Span{1, kRight};
  }
  ZXK_CharsetList given{list->count, list->types, names.data()};
  ZXK_CharsetList copy{};
  if (ZXK_CopyCharsetList(&given, &copy) != 0 || ZXK_KeepCharsetList(&given) != 0) {
    ZXK_FreeCharsetList(&copy);
    return 0;
  }
  ZXK_FreeCharsetList(&state->charsets);
  state->charsets = copy;
  if (copy.count > 0) state->given |= ZXK_GIVEN_CHARSET_LIST;
  return 1;
}

int MetafileDescriptionCallback(RTI_ElementInfo* info, void* record) {
  ZXK_LoadContext* context = Ctx(info);
  char* text = nullptr;
  if (CVT_CgmString2CString(&text, static_cast<const CGM_Span*>(record)) != 0) return 0;
  std::free(context->description);
  context->description = text;
  return 1;
}

int Count(char* const* names) {
  int count = 0;
  while (names && names[count]) ++count;
  return count;
}

// FONT LIST: each name through the input font map; an empty one becomes
// "EmptyName<position>". The state's list and the loader's kept copy are
// replaced.
int FontListCallback(RTI_ElementInfo* info, void* record) {
  if (Refused(info)) return 0;
  ZXK_MetafileState* state = SheetState(info);
  if (!state) return 1;
  const auto* list = static_cast<const RTI_StringList*>(record);
  ZXK_FreeStringArray(state->fontList);
  state->fontList = nullptr;
  state->fontCount = 0;
  char** names = ZXK_StringListToArray(list, 0);
  if (!names) return 0;
  if (FONT_MapNamesThroughFile(names, FONT_MAP_INPUT) != 0) {
    ZXK_FreeStringArray(names);
    return 0;
  }
  for (int i = 0; names[i]; ++i) {
    if (names[i][0]) continue;
    char generated[32];
    std::snprintf(generated, sizeof generated, "EmptyName%d", i + 1);
    char* copy = strdup(generated);
    if (!copy) {
      ZXK_FreeStringArray(names);
      return 0;
    }
    std::free(names[i]);
    names[i] = copy;
  }
  if (!names[0]) {
    // An empty list leaves none.
    ZXK_FreeStringArray(names);
    names = nullptr;
  }
  state->fontList = names;
  state->fontCount = Count(names);
  return ZXK_KeepFontList(names) == 0 ? 1 : 0;
}

// SYMBOL LIBRARY LIST: the state's list and the list kept for the symbol
// instances of this and later metafiles. Accepted without effect inside a
// defaults replacement.
int SymbolLibraryListCallback(RTI_ElementInfo* info, void* record) {
  ZXK_LoadContext* context = Ctx(info);
  ZXK_MetafileState* state = SheetState(info);
  // The first list before the first picture names the libraries to read
  // before the drawing (the open's head).
  if (context->firstPicture && !context->head.listSeen) {
    context->head.listSeen = 1;
    context->head.symbols = ZXK_StringListToArray(static_cast<const RTI_StringList*>(record), 1);
  }
  if (context->inDefaults || !state) return 1;
  char** names = ZXK_StringListToArray(static_cast<const RTI_StringList*>(record), 1);
  if (!names) return 0;
  ZXK_FreeStringArray(state->symbolLibraryList);
  state->symbolLibraryList = names;
  state->symbolLibraryCount = Count(names);
  return ZXK_KeepSymbolLibraryList(names) == 0 ? 1 : 0;
}

}  // namespace

void ZXK_RegisterDescriptorCallbacks(int file) {
  auto reg = [file](int code, RTI_Callback fn) { RTI_RegisterCallback(file, code, fn); };
  reg(CGM_E_MFDESC, RTI_AsCallback(MetafileDescriptionCallback));
  for (int code :
       {CGM_E_VDCTYPE, CGM_E_COLRPREC, CGM_E_COLRINDEXPREC, CGM_E_CHARCODING, CGM_E_MAXCOLRINDEX})
    reg(code, RTI_AsCallback(IntCallback));
  for (int code : {CGM_E_INTEGERPREC, CGM_E_INDEXPREC, CGM_E_VDCINTEGERPREC})
    reg(code, RTI_AsCallback(PrecisionPairCallback));
  reg(CGM_E_REALPREC, RTI_AsCallback(RealPrecisionCallback));
  reg(CGM_E_VDCREALPREC, RTI_AsCallback(RealPrecisionCallback));
  reg(CGM_E_COLRVALUEEXT, RTI_AsCallback(ColourExtentCallback));
  reg(CGM_E_CHARSETLIST, RTI_AsCallback(CharsetListCallback));
  reg(CGM_E_FONTLIST, RTI_AsCallback(FontListCallback));
  reg(CGM_E_SYMBOLLIBLIST, RTI_AsCallback(SymbolLibraryListCallback));
}
