// Metafile descriptor, descriptor lists, picture begin, exported colour
// table and clip rectangle of the export.
#include "loader/cgmx_descriptors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgmgen/cgmw_elements.h"
#include "fonts/font_list.h"
#include "loader/cgmx_attributes.h"
#include "loader/cgmx_state.h"
#include "loader/cgmx_structs.h"
#include "loader/zxk_state.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_hotspot.h"
#include "model/ob_lineend.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"
#include "model/ob_window.h"

namespace {

// The library sheets of the last SYMBOL LIBRARY LIST.
std::vector<OB_Sheet*> g_libraries;

// Upper limit for the names in FONT LIST; fonts beyond it get no index, and their texts use the
// fallback of CGMX_WriteTextAttributes.
constexpr int kMaxFonts = 2048;

CGMX_ExportState* S() {
  return CGMX_GetExportState();
}

bool Binary() {
  return S()->options.binary != 0;
}

// The VDC size option also sets the width of integers, indices and reals in
// CGMX_WriteMetafileDescriptor, so the choice has to stay the same during an export.
bool Wide() {
  return S()->options.vdcSize == 1;
}

int WriteText(int code, const char* text) {
  // The span's data pointer is not const, hence the cast. The length ends at the first zero byte.
  CGM_Span span{static_cast<int32_t>(std::strlen(text)), const_cast<char*>(text)};
  return CGMW_WriteString(code, &span);
}

// The text after the last '/' or '\'.
const char* FileNamePart(const char* path) {
  // Both separators count, whatever the platform: "a/b\c.cgm" gives "c.cgm". A path that ends in a
  // separator gives an empty name.
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

int WriteVdcIntegerPrecision() {
  // The binary encoding states a precision as a number of bits, the text encoding as the smallest
  // and largest value.
  if (Binary()) return CGMW_WriteIntegerPrecision(CGM_E_VDCINTEGERPREC, Wide() ? 32 : 16, 0);
  return Wide() ? CGMW_WriteIntegerPrecision(CGM_E_VDCINTEGERPREC, -2147483647, 2147483647)
                : CGMW_WriteIntegerPrecision(CGM_E_VDCINTEGERPREC, -32767, 32767);
}

// Bits of the colour index precision that carries every exported index.
int ColourIndexBits() {
  // Needs the colour table to be built before the descriptor. With 256 colours the largest index
  // is 255 and 8 bits suffice; one colour more needs 16. In direct colour mode the count is 0,
  // which gives 8.
  int32_t largest = S()->colourCount - 1;
  if (largest <= 255) return 8;
  if (largest <= 65535) return 16;
  return 32;
}

// The sheet's entry of these components, added when missing.
OB_ColorEntry* SheetEntry(const int32_t* rgb) {
  // This can change the model: a colour not found is added to the sheet's own colours. Null means
  // that there is no sheet or table, or that adding failed.
  OB_Sheet* sheet = S()->sheet;
  OB_ColorEntry* entry = nullptr;
  if (!sheet || !sheet->colorTable) return nullptr;
  if (OB_ColorTableFindRGB(sheet->colorTable, rgb[0], rgb[1], rgb[2], &entry) && entry)
    return entry;
  UT_Dict* own = OB_SheetColorsToWrite(sheet);
  if (!own || !OB_ColorTableAdd(own, rgb[0], rgb[1], rgb[2], nullptr, &entry)) return nullptr;
  return entry;
}

bool AddIndexed(std::vector<CGMX_ColourIndexEntry>* index, std::vector<int32_t>* rgb,
                OB_ColorEntry* entry) {
  // The index is taken before the components are appended, so colour i has its components at 3i to
  // 3i + 2. With six values present, the next entry gets index 2.
  index->push_back({entry, static_cast<int32_t>(rgb->size() / 3)});
  rgb->push_back(entry->red);
  rgb->push_back(entry->green);
  rgb->push_back(entry->blue);
  return true;
}

template <typename T>
T* CopyOut(const std::vector<T>& v) {
  // Allocated with malloc because the export state releases these blocks with free. An empty
  // vector still gets room for one element, so that null means out of memory and nothing else. The
  // bytewise copy asks for plain element types.
  auto* block = static_cast<T*>(std::malloc(sizeof(T) * (v.size() ? v.size() : 1)));
  if (block && !v.empty()) std::memcpy(block, v.data(), sizeof(T) * v.size());
  return block;
}

// The colour references of an object's bundles.
void ObjectColours(OB_Object* object, OB_ColorEntry** refs) {
  // Writes up to eight references, two each for line, fill, marker and text, so the caller's array
  // needs that many places. References may be null, and places that are not reached keep the
  // caller's value.
  int n = 0;
  if (OB_LineAttributes* l = OB_ObjectLineBundle(object))
    refs[n++] = l->color, refs[n++] = l->auxColor;
  if (OB_FillAttributes* f = OB_ObjectFillBundle(object))
    refs[n++] = f->color, refs[n++] = f->auxColor;
  if (OB_MarkerAttributes* m = OB_ObjectMarkerBundle(object))
    refs[n++] = m->color, refs[n++] = m->auxColor;
  const OB_TextAttributes* t = nullptr;
  // A text object holds its attributes within the record, a callout in a heap block that may be
  // missing.
  if (object->kind == OB_KIND_TEXT) t = &object->record.text.attributes;
  if (object->kind == OB_KIND_CALLOUT && object->record.heap)
    t = &static_cast<HV_CalloutObject*>(object->record.heap)->text;
  if (t) refs[n++] = t->color, refs[n++] = t->auxColor;
}

int ClampComponent(int32_t v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

}  // namespace

void CGMX_MakePrintable(char* text) {
  if (!text) return;
  // Works in place and cuts the text to 254 bytes by setting a zero. Control bytes, including 127
  // to 159, become spaces, while bytes from 160 up stay. A std::string passed in keeps its old
  // length, which is why the callers resize it afterwards.
  if (std::strlen(text) > 254) text[254] = 0;
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p)
    if (*p < 32 || *p == 127 || (*p >= 128 && *p <= 159)) *p = ' ';
}

int CGMX_BuildColourTable(void) {
  CGMX_ExportState* s = S();
  // The old tables are released and their pointers cleared before the first return, so a build
  // that fails leaves no stale pointer and a count of 0.
  std::free(s->colours);
  std::free(s->colourIndex);
  s->colours = nullptr;
  s->colourIndex = nullptr;
  s->colourCount = 0;
  OB_Sheet* sheet = s->sheet;
  if (!sheet) return 1;
  // The background colour: the window's, or white.
  int32_t bg[3] = {255, 255, 255};
  if (sheet->window && sheet->window->properties.background) {
    const OB_ColorEntry* b = sheet->window->properties.background;
    bg[0] = b->red, bg[1] = b->green, bg[2] = b->blue;
  }
  // The components are kept beside the entry because CGMX_BeginPicture writes the background as a
  // direct colour in either mode.
  std::memcpy(s->backgroundRgb, bg, sizeof bg);
  s->background = SheetEntry(bg);
  ZXK_MetafileState* state = sheet->metafileState;
  s->colourMode = state && state->colorMode == 1 ? 1 : 0;
  // Direct colours need no table. The background entry is still required, as fills of style 7
  // refer to it.
  if (s->colourMode == 1) return s->background ? 0 : 1;
  // Model colours and the state's table hold components of 0..255 already,
  // which is the colour value extent the export declares: they are written
  // as they are, whatever extent the sheet was read with.
  int32_t fg[3] = {0, 0, 0};
  if (state) ZXK_IndexColor(state, 1, fg);
  for (int32_t& c : fg) c = ClampComponent(c);
  OB_ColorEntry* first = s->background;
  OB_ColorEntry* second = SheetEntry(fg);
  // The order is fixed: background at index 0, foreground at 1. CGMX_ColourOf relies on it when it
  // gives index 1 to a missing colour. If both have the same components they can be one entry,
  // listed twice, and a search then finds index 0.
  if (!first || !second) return 1;
  std::vector<CGMX_ColourIndexEntry> index;
  std::vector<int32_t> rgb;
  AddIndexed(&index, &rgb, first);
  AddIndexed(&index, &rgb, second);
  int count = 0;
  OB_ColorEntry** list = OB_ColorTableList(sheet->colorTable, &count);
  if (count < 0) return 1;
  for (int i = 0; i < count; ++i)
    if (list[i] != first && list[i] != second) AddIndexed(&index, &rgb, list[i]);
  std::free(list);
  // Colours that objects refer to outside the sheet's table (entries of
  // another table, or defaults) get indices of their own after it.
  auto known = [&](const OB_ColorEntry* e) {
    // Compares by components as well as by address. A reference equal to an exported colour gets
    // no index of its own; CGMX_ColourOf finds it later by the same comparison.
    for (const CGMX_ColourIndexEntry& i : index)
      if (i.entry == e ||
          (i.entry->red == e->red && i.entry->green == e->green && i.entry->blue == e->blue))
        return true;
    return false;
  };
  for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
    OB_ColorEntry* refs[8] = {};
    ObjectColours(OB_ObjectOfLink(l), refs);
    for (OB_ColorEntry* e : refs)
      if (e && !known(e)) AddIndexed(&index, &rgb, e);
  }
  // End mark for the searches through the index. It has no components, so the count taken from rgb
  // below leaves it out.
  index.push_back({nullptr, -1});
  s->colourIndex = CopyOut(index);
  s->colours = CopyOut(rgb);
  // The count is set after both copies exist. When memory runs out it stays 0, and the colour
  // table writers then write nothing.
  if (!s->colourIndex || !s->colours) return 1;
  s->colourCount = static_cast<int32_t>(rgb.size() / 3);
  return 0;
}

int CGMX_ColourIndex(const OB_ColorEntry* entry) {
  const CGMX_ColourIndexEntry* table = S()->colourIndex;
  // Matches by address alone; the comparison by components is left to CGMX_ColourOf. Returns -1
  // without a table, as in direct colour mode.
  if (!table || !entry) return -1;
  for (; table->index >= 0; ++table)
    if (table->entry == entry) return table->index;
  return -1;
}

int CGMX_ColourOf(const OB_ColorEntry* entry, CGM_Colour* out) {
  *out = CGM_Colour{};
  // In direct mode a missing entry keeps the zero components set above, and the call cannot fail.
  if (S()->colourMode == 1) {
    out->mode = 1;
    if (entry) out->red = entry->red, out->green = entry->green, out->blue = entry->blue;
    return 0;
  }
  int index = CGMX_ColourIndex(entry);
  if (index < 0 && entry) {
    // An entry of another table (a window's, the default sheet's) with the
    // components of an exported one is that colour.
    const CGMX_ColourIndexEntry* t = S()->colourIndex;
    for (; t && t->index >= 0; ++t)
      if (t->entry->red == entry->red && t->entry->green == entry->green &&
          t->entry->blue == entry->blue) {
        index = t->index;
        break;
      }
  }
  if (!entry) index = 1;  // no colour: the foreground
  // An entry without any match fails here, which makes the attribute writer that asked for the
  // colour fail as well.
  if (index < 0) return 1;
  out->mode = 0;
  out->index = index;
  return 0;
}

int CGMX_WriteMetafileDescriptor(const char* path) {
  CGMX_ExportState* s = S();
  // Just the last part of the path is used as the metafile's name; a null path gives an empty one.
  std::string name = FileNamePart(path ? path : "");
  std::string description = s->options.description ? s->options.description : "";
  if (CGMX_IsMilVersion1()) {
    CGMX_MakePrintable(name.data());
    name.resize(std::strlen(name.c_str()));
    CGMX_MakePrintable(description.data());
    description.resize(std::strlen(description.c_str()));
  }
  // Any version other than 4 is declared as 1. The chain stops at the first element that fails.
  if (WriteText(CGM_E_BEGMF, name.c_str()) ||
      CGMW_WriteInteger(CGM_E_MFVERSION, s->options.version == 4 ? 4 : 1) ||
      WriteText(CGM_E_MFDESC, description.c_str()))
    return 1;
  if (s->options.version == 4) {
    int list[5] = {CGM_E_VERSION4, CGM_E_BEGAPS, CGM_E_BEGAPSBODY, CGM_E_ENDAPS, CGM_E_APSATTR};
    RTI_ElementList elements{5, list};
    if (CGMW_WriteElementList(&elements)) return 1;
  } else {
    int list[1] = {CGM_E_DRAWINGPLUS};
    RTI_ElementList elements{1, list};
    if (CGMW_WriteElementList(&elements)) return 1;
  }
  // Declares integer VDC, which is why the export fills the integer member of its points and
  // extents.
  if (CGMW_WriteVdcType(0)) return 1;
  int bits = ColourIndexBits();
  if (Binary()) {
    int width = Wide() ? 32 : 16;
    if (CGMW_WriteIntegerPrecision(CGM_E_INTEGERPREC, width, 0) ||
        CGMW_WriteRealPrecision(CGM_E_REALPREC, 0, Wide() ? 12 : 9, Wide() ? 52 : 23) ||
        CGMW_WriteIndexPrecision(width, 0) || CGMW_WriteInteger(CGM_E_COLRPREC, 8) ||
        CGMW_WriteInteger(CGM_E_COLRINDEXPREC, bits))
      return 1;
  } else {
    // The text encoding states the same choices as ranges: 32767 stands for 16 bits, and a colour
    // precision of 255 for 8 bits per component.
    int32_t largest = Wide() ? 2147483647 : 32767;
    double real = Wide() ? 2147483648.0 : 32767.0;
    int32_t indexLargest = bits == 8 ? 255 : bits == 16 ? 65535 : 2147483647;
    if (CGMW_WriteIntegerPrecision(CGM_E_INTEGERPREC, -largest, largest) ||
        CGMW_WriteRealPrecision(CGM_E_REALPREC, -real, real, 8) ||
        CGMW_WriteIndexPrecision(-largest, largest) || CGMW_WriteInteger(CGM_E_COLRPREC, 255) ||
        CGMW_WriteInteger(CGM_E_COLRINDEXPREC, indexLargest))
      return 1;
  }
  int minimum[3] = {0, 0, 0}, maximum[3] = {255, 255, 255};
  // At least 255 is declared even for a small table; 300 colours give 299.
  int maxIndex = s->colourCount - 1 > 255 ? s->colourCount - 1 : 255;
  if (CGMW_WriteColourValueExtent(minimum, maximum) ||
      CGMW_WriteInteger(CGM_E_MAXCOLRINDEX, maxIndex))
    return 1;
  // Each picture sets its VDC precision in its body, but its extent stands before that. The
  // default is therefore replaced here, or a 32-bit extent would be read with the standard's 16
  // bits.
  if (Wide()) {
    if (CGMW_WriteBeginDefaults() || WriteVdcIntegerPrecision() || CGMW_WriteEndDefaults())
      return 1;
  }
  return 0;
}

int CGMX_WriteFontList(void) {
  CGMX_ExportState* s = S();
  std::free(s->fonts);
  s->fonts = nullptr;
  s->fontCount = 0;
  std::vector<CGMX_FontIndexEntry> index;
  std::vector<std::string> names;
  FONT_List* fonts = FONT_GetFontList();
  for (FONT_Entry* e = fonts ? fonts->first : nullptr; e && names.size() < kMaxFonts; e = e->next) {
    // A font without a name gets neither a name nor an index, which keeps the two lists in step.
    if (!e->name || !*e->name) continue;
    // The mapped name goes into the file while the index table holds the font's own entry, so
    // texts find their index whatever the font is called in the output.
    const char* mapped = FONT_LookupMapFile(e->name, FONT_MAP_OUTPUT);
    names.emplace_back(mapped ? mapped : e->name);
    index.push_back({e, s->nextFontIndex++});
  }
  // The element needs at least one name, but this one gets no index entry. CGMX_FontIndex then
  // returns -1 and the text writer ends at index 1, which is this name.
  if (names.empty()) {
    const char* face = FONT_GetDefaultFaceName();
    names.emplace_back(face && *face ? face : "Helvetica");
  }
  index.push_back({nullptr, -1});
  s->fonts = CopyOut(index);
  if (!s->fonts) return 1;
  s->fontCount = static_cast<int32_t>(index.size()) - 1;
  std::vector<CGM_Span> spans;
  // The spans point into the strings, so they are made once the list of names is complete; a later
  // growth of that list could move the characters.
  for (std::string& n : names) spans.push_back({static_cast<int32_t>(n.size()), n.data()});
  RTI_StringList list{static_cast<int>(spans.size()), spans.data()};
  return CGMW_WriteStringList(CGM_E_FONTLIST, &list);
}

int CGMX_SymbolLibraryIndex(const OB_Sheet* library) {
  // Positions count from 1, in the order of the names last written; 0 means that the library is
  // not listed.
  for (size_t i = 0; i < g_libraries.size(); ++i)
    if (g_libraries[i] == library) return static_cast<int>(i) + 1;
  return 0;
}

int CGMX_SymbolLibraryCount(void) {
  return static_cast<int>(g_libraries.size());
}

void CGMX_ClearSymbolLibraries(void) {
  g_libraries.clear();
  g_libraries.shrink_to_fit();
}

int CGMX_WriteSymbolLibraryList(void) {
  CGMX_ExportState* s = S();
  if (s->options.version != 4 || !s->sheet) return 0;
  std::vector<OB_Sheet*> used;
  for (OB_ListLink* l = s->sheet->objects.head; l; l = l->next) {
    OB_Object* object = OB_ObjectOfLink(l);
    // Starts as null for each object, so one without a library adds nothing. A library used by
    // several objects is collected several times, which the search below evens out.
    OB_Sheet* library = nullptr;
    if (object->kind == OB_KIND_SYMBOL_INSTANCE)
      library = object->record.instance.symbol;
    else if (object->kind == OB_KIND_CALLOUT || object->kind == OB_KIND_ARC ||
             object->kind == OB_KIND_POLYLINE || object->kind == OB_KIND_BEZIER)
      OB_GetLineEndSymbolSheet(object, &library);
    if (library) used.push_back(library);
  }
  if (used.empty()) return 0;
  OB_Window* main = nullptr;
  // The main window is needed once a library is in use, and its absence is then an error. A sheet
  // without symbols has already returned 0.
  if (OB_FindWindowByName("main_app_window", &main) != 0 || !main) return 1;
  std::vector<OB_Sheet*> taken;
  // Walking the window's sheets rather than the used ones lists each library once, in the window's
  // order. A used sheet that is not among its library sheets is left out, and
  // CGMX_SymbolLibraryIndex gives 0 for it.
  for (OB_ListLink* l = main->sheets.head; l; l = l->next) {
    OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(l);
    if (sheet->properties.type != OB_SHEET_LIBRARY) continue;
    for (OB_Sheet* u : used)
      if (u == sheet) {
        taken.push_back(sheet);
        break;
      }
  }
  if (taken.empty()) return 0;
  // Kept in the same order as the names written below, as a library's position here is the index
  // that symbols refer to.
  g_libraries = taken;
  std::vector<std::string> names;
  for (OB_Sheet* t : taken) names.emplace_back(t->properties.name ? t->properties.name : "");
  std::vector<CGM_Span> spans;
  for (std::string& n : names) spans.push_back({static_cast<int32_t>(n.size()), n.data()});
  RTI_StringList list{static_cast<int>(spans.size()), spans.data()};
  return CGMW_WriteStringList(CGM_E_SYMBOLLIBLIST, &list);
}

int CGMX_WriteCharacterSetList(void) {
  CGMX_ExportState* s = S();
  ZXK_MetafileState* state = s->sheet ? s->sheet->metafileState : nullptr;
  // Unlike the symbol libraries, a missing metafile state is an error here.
  if (!state) return 1;
  ZXK_CharsetList* list = &state->charsets;
  bool has94B = false, has96A = false;
  for (int i = 0; i < list->count; ++i) {
    const CGM_Span& d = list->designations[i];
    if (list->kinds[i] == 0 && d.length > 0 && d.data[0] == 'B') has94B = true;
    if (list->kinds[i] == 1 && d.length > 0 && d.data[0] == 'A') has96A = true;
  }
  // Missing sets are appended at the end, so indices already in use stay valid. If the list holds
  // just the 94-character set 'B', one is added and the 96-character set 'A' gets index 2.
  int extra = (has94B ? 0 : 1) + (has96A ? 0 : 1);
  if (extra) {
    // The sheet keeps the completed list, so that texts find their indices.
    int n = list->count + extra;
    // The longer arrays are built beside the old ones and swapped in at the end, so running out of
    // memory leaves the sheet's list as it was.
    auto* kinds = static_cast<int*>(std::calloc(static_cast<size_t>(n), sizeof(int)));
    auto* designations =
        static_cast<CGM_Span*>(std::calloc(static_cast<size_t>(n), sizeof(CGM_Span)));
    if (!kinds || !designations) {
      std::free(kinds);
      std::free(designations);
      return 1;
    }
    // Copies the spans but not their characters. Both arrays share these for a while, which is why
    // the swap frees the old arrays without their texts.
    for (int i = 0; i < list->count; ++i)
      kinds[i] = list->kinds[i], designations[i] = list->designations[i];
    int at = list->count;
    auto add = [&](int kind, char final) {
      char* d = static_cast<char*>(std::malloc(2));
      if (!d) return false;
      d[0] = final, d[1] = 0;
      kinds[at] = kind;
      // The position moves on after a successful allocation alone, so on failure the loop from the
      // old count to `at` frees exactly the designations made here.
      designations[at++] = {1, d};
      return true;
    };
    bool ok = (has94B || add(0, 'B')) && (has96A || add(1, 'A'));
    if (!ok) {
      for (int i = list->count; i < at; ++i) std::free(designations[i].data);
      std::free(kinds);
      std::free(designations);
      return 1;
    }
    std::free(list->kinds);
    std::free(list->designations);
    list->kinds = kinds;
    list->designations = designations;
    list->count = n;
  }
  RTI_CharSetList element{list->count, list->kinds, list->designations};
  return CGMW_WriteCharSetList(&element);
}

void CGMX_WorldBox(float* box) {
  CGMX_ExportState* s = S();
  // An extent box in the options takes precedence over the sheet's extent; without either the box
  // is all zeros.
  const float* from =
      s->options.extentBox ? s->options.extentBox : (s->sheet ? s->sheet->extent : nullptr);
  for (int i = 0; i < 4; ++i) box[i] = from ? from[i] : 0.0f;
}

int CGMX_WriteDescriptorLists(void) {
  CGMX_ExportState* s = S();
  if (s->options.version == 4) {
    CGM_Point corners[2] = {};
    corners[0].x.i = s->vdcExtent[0], corners[0].y.i = s->vdcExtent[1];
    // The extent must be set in the export state before this call. CGMX_BeginPicture writes the
    // same four numbers as the extent of each picture.
    corners[1].x.i = s->vdcExtent[2], corners[1].y.i = s->vdcExtent[3];
    if (CGMW_WritePointPair(CGM_E_MAXVDCEXT, corners)) return 1;
  }
  // The character coding the metafile state was read with is not kept: the
  // export writes the standard's default, basic 7-bit.
  return CGMX_WriteFontList() || CGMX_WriteSymbolLibraryList() || CGMX_WriteCharacterSetList() ||
         CGMW_WriteCharCoding(0);
}

int CGMX_WriteColourTableElement(void) {
  CGMX_ExportState* s = S();
  // No table is needed in direct colour mode; that returns 0, which is success here.
  if (s->colourMode == 1 || s->colourCount <= 0) return 0;
  // The table starts at index 0, so its rows match the numbers given out by CGMX_BuildColourTable.
  RTI_ColourTable table{0, s->colourCount, s->colours};
  return CGMW_WriteColourTable(&table);
}

int CGMX_WriteColourTable(void) {
  CGMX_ExportState* s = S();
  if (s->colourMode == 1 || s->colourCount <= 0) return 0;
  return CGMX_WriteColourTableElement() || CGMX_WriteColorNameTable();
}

namespace {

// The line types below 0 that the picture's lines and edges use, each with
// the dash pattern it was read with (the first one met for a type).
void CollectDashPatterns(OB_ListLink* head, std::vector<const OB_LineAttributes*>* out) {
  for (OB_ListLink* l = head; l; l = l->next) {
    OB_Object* object = OB_ObjectOfLink(l);
    if (object->kind == OB_KIND_HOTSPOT) {
      // Objects inside a hotspot are searched too, at any depth. The cast relies on the hotspot
      // record starting with its object part.
      CollectDashPatterns(reinterpret_cast<OB_Hotspot*>(object)->objects.head, out);
      continue;
    }
    const OB_LineAttributes* line = OB_ObjectLineBundle(object);
    // The same condition as in LineTypeCode, so each type below 0 that is written as such for
    // these objects has its definition.
    if (!line || line->lineType >= 0 || !line->dashes) continue;
    bool known = false;
    for (const OB_LineAttributes* seen : *out) known = known || seen->lineType == line->lineType;
    if (!known) out->push_back(line);
  }
}

// LINE AND EDGE TYPE DEFINITION of every such type. A pattern whose cycle
// is measured otherwise than the picture's line widths is written under its
// own LINE WIDTH SPECIFICATION MODE, the picture's put back after it.
// Every picture of the sheet writes the same definitions: the sheet's
// objects are gone over once per export, not once per picture.
int WriteDashDefinitions(void) {
  CGMX_ExportState* s = S();
  if (!s->sheet) return 0;
  static std::vector<const OB_LineAttributes*> lines;
  // The list outlives the call and is refilled when the state's flag is clear. It holds pointers
  // into the sheet's objects, which must stay alive until the last picture of the export.
  if (!s->dashTypesCollected) {
    lines.clear();
    CollectDashPatterns(s->sheet->objects.head, &lines);
    s->dashTypesCollected = 1;
  }
  for (const OB_LineAttributes* line : lines) {
    const OB_DashPattern& p = *line->dashes;
    const int scaled = p.mode == 1 ? 1 : 0;
    const bool switched = scaled != s->lineWidthMode;
    if (switched && CGMW_WriteMode(CGM_E_LINEWIDTHMODE, scaled)) return 1;
    RTI_LineEdgeTypeDef definition{};
    definition.lineType = line->lineType;
    definition.repeat.mode = definition.repeat.valueType = scaled;
    double real = 0;
    int vdc = 0;
    // The pattern's own mode is passed as both modes, so nothing is converted through the nominal
    // pixel: a scaled repeat goes out as it is, and an absolute one becomes VDC of at least 1.
    CGMX_WidthValue(p.repeat, scaled, scaled, &real, &vdc);
    if (scaled)
      definition.repeat.value.r = real;
    else
      definition.repeat.value.i = vdc;
    definition.count = p.count;
    definition.elements = p.elements;
    if (CGMW_WriteLineEdgeTypeDef(&definition)) return 1;
    if (switched && CGMW_WriteMode(CGM_E_LINEWIDTHMODE, s->lineWidthMode)) return 1;
  }
  return 0;
}

}  // namespace

int CGMX_BeginPicture(int first) {
  CGMX_ExportState* s = S();
  // Each picture after the first begins by ending the one before it; the end of the last is left
  // to the caller.
  if (!first && CGMW_WriteNoParam(CGM_E_ENDPIC)) return 1;
  std::string name = s->pictureName;
  // The type is joined to the name for this profile alone: a picture P with the type name T
  // becomes "P:type:T".
  if (s->options.profileKind == CGMX_PROFILE_OWN && s->typeName[0])
    name += std::string(":type:") + s->typeName;
  if (CGMX_IsMilVersion1()) {
    CGMX_MakePrintable(name.data());
    name.resize(std::strlen(name.c_str()));
  }
  OB_Application* app = OB_GetApplication();
  // An abstract scale is written with the factor 1, as it has no real-world size; otherwise the
  // metric factor of the export is used.
  bool abstract = app && app->scaleMode == 1;
  // The dash definitions come last in this chain because they switch away from the line width mode
  // and back to it, so that mode has to be declared first.
  if (WriteText(CGM_E_BEGPIC, name.c_str()) ||
      CGMW_WriteScaleMode(abstract ? 0 : 1, abstract ? 1.0 : s->vdcScale) ||
      CGMW_WriteMode(CGM_E_COLRMODE, s->colourMode) ||
      CGMW_WriteMode(CGM_E_LINEWIDTHMODE, s->lineWidthMode) ||
      CGMW_WriteMode(CGM_E_MARKERSIZEMODE, s->markerSizeMode) ||
      CGMW_WriteMode(CGM_E_EDGEWIDTHMODE, s->edgeWidthMode) || WriteDashDefinitions())
    return 1;
  CGM_Point extent[2] = {};
  extent[0].x.i = s->vdcExtent[0], extent[0].y.i = s->vdcExtent[1];
  extent[1].x.i = s->vdcExtent[2], extent[1].y.i = s->vdcExtent[3];
  CGM_Colour background{};
  background.mode = 1;
  background.red = s->backgroundRgb[0];
  background.green = s->backgroundRgb[1];
  background.blue = s->backgroundRgb[2];
  // The order is that of the standard: extent and background belong to the picture's descriptor,
  // while VDC precision and colour table belong to its body.
  if (CGMW_WritePointPair(CGM_E_VDCEXT, extent) || CGMW_WriteColour(CGM_E_BACKCOLR, &background) ||
      CGMW_WriteNoParam(CGM_E_BEGPICBODY) || WriteVdcIntegerPrecision() || CGMX_WriteColourTable())
    return 1;
  if (first && CGMX_WriteViewportTable()) return 1;
  if (!CGMX_IsMilVersion1()) {
    CGM_Colour aux{};
    // Writes out what the cache assumes, so that the file and the cache agree before the first
    // primitive. Without the flag set below, Transparency would write the auxiliary colour a
    // second time.
    if (CGMW_WriteOnOff(CGM_E_TRANSPARENCY, s->cache.transparency ? 1 : 0) ||
        CGMX_ColourOf(s->cache.auxColor, &aux) || CGMW_WriteColour(CGM_E_AUXCOLR, &aux))
      return 1;
    s->cache.auxWritten = 1;
  }
  s->firstPicture = 0;
  return 0;
}

int CGMX_WriteClipRectangle(const float* clip) {
  if (!clip) return 0;
  float world[4];
  CGMX_WorldBox(world);
  float box[4] = {clip[0], clip[1], clip[2], clip[3]};
  // Each side is drawn in to the world box. With a world of 0, 0, 100, 50, a clip of -10, 5, 120,
  // 40 becomes 0, 5, 100, 40.
  if (box[0] < world[0]) box[0] = world[0];
  if (box[1] < world[1]) box[1] = world[1];
  if (box[2] > world[2]) box[2] = world[2];
  if (box[3] > world[3]) box[3] = world[3];
  CGM_Point corners[2];
  CGMX_VdcPoint(&corners[0], box[0], box[1]);
  CGMX_VdcPoint(&corners[1], box[2], box[3]);
  // Clipping is switched on before the rectangle is given. The result is 0 when both elements were
  // written and 1 otherwise.
  return CGMW_WriteOnOff(CGM_E_CLIP, 1) || CGMW_WritePointPair(CGM_E_CLIPRECT, corners);
}
