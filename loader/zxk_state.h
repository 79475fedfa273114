// The CGM state every sheet owns while it is read: VDC and colour set-up of
// the metafile, the colour table, the modal attributes of lines, edges,
// fills, markers, texts and symbols, and the figure state; plus the element
// callbacks that change it.
#pragma once

#include <cstdint>

#include "cgmrt/rti/rti_records.h"
#include "loader/zxk_types.h"
#include "model/ob_attr.h"

struct IMG_ColorMap;
struct OB_ColorEntry;
struct OB_Object;
struct OB_PatternEntry;
struct OB_Sheet;
struct UT_Dict;
struct ZXK_LoadContext;
struct ZXK_PictureSettings;

// Largest colour table a metafile may ask for through MAXIMUM COLOUR INDEX.
enum : int { ZXK_MAX_COLOR_ENTRIES = 1 << 16 };

// What a picture gave explicitly (ZXK_MetafileState::given); the picture
// body derives the rest from the VDC extent.
enum : uint32_t {
  ZXK_GIVEN_EDGE_WIDTH_MODE = 0x01,
  ZXK_GIVEN_LINE_WIDTH_MODE = 0x02,
  ZXK_GIVEN_MARKER_SIZE_MODE = 0x04,
  ZXK_GIVEN_VDC_EXTENT = 0x08,
  ZXK_GIVEN_CLIP_RECTANGLE = 0x10,
  ZXK_GIVEN_CHAR_HEIGHT = 0x20,
  ZXK_GIVEN_LINE_WIDTH = 0x40,
  ZXK_GIVEN_EDGE_WIDTH = 0x80,
  ZXK_GIVEN_MARKER_SIZE = 0x100,
  ZXK_GIVEN_PATTERN_SIZE = 0x200,
  ZXK_GIVEN_CHARSET_LIST = 0x400,
  ZXK_GIVEN_BACKGROUND = 0x800,
  ZXK_GIVEN_RESTRICTED_TEXT_TYPE = 0x1000,
  ZXK_GIVEN_EDGE_VISIBILITY = 0x2000,
};

// Descriptor values kept as the metafile gave them. Binary files give
// integer and index precisions as bit counts, kept as the range of signed
// integers of that width.
struct ZXK_DescriptorValues {
  int32_t integerPrecision[2];  // smallest, largest
  float realPrecision[2];       // clear text: smallest, largest; binary: form, first width
  int32_t realPrecisionDigits;  // clear text: digits; binary: second width
  int32_t indexPrecision[2];
  int32_t colorPrecision;
  int32_t colorIndexPrecision;
  int32_t charCodingAnnouncer;
};

// A line and edge type a metafile defines (LINE AND EDGE TYPE DEFINITION).
enum : int { ZXK_MAX_DASH_DEFINITIONS = 16 };
struct ZXK_DashDefinition {
  int32_t lineType;  // below 0
  OB_DashPattern pattern;
};

struct ZXK_MetafileState {
  int32_t vdcType;     // 0 integer, 1 real
  int32_t scaleFlag;   // SCALE MODE: 0 abstract, 1 metric
  double metricScale;  // its metric factor
  float colorScale;    // colour value extent mapped to 0..255
  float colorOffset;
  int32_t colorMode;      // 0 indexed, 1 direct
  int32_t maxColorIndex;  // MAXIMUM COLOUR INDEX as bounded
  int32_t colorCount;     // entries of colorTable (maxColorIndex + 1)
  int32_t* colorTable;    // red, green, blue per entry as read; owned
  OB_LineAttributes line;
  OB_LineAttributes edge;
  OB_FillAttributes fill;
  OB_MarkerAttributes marker;
  OB_TextAttributes text;
  int32_t figureState;  // 0 outside figures, 1 first primitive, 2 later ones
  int32_t restrictedTextType;
  int32_t symbolLibraryIndex;
  float symbolWidth;
  float symbolHeight;
  float symbolUp[2];
  float symbolBase[2];
  int32_t symbolColor[4];  // set flag, red, green, blue
  int32_t transparentCellIndicator;
  int32_t transparentCell[3];
  ZXK_CharsetList charsets;  // owned designations
  int32_t charsetIndex;
  int32_t altCharsetIndex;
  int32_t fontCount;
  char** fontList;        // NULL-ended, owned
  uint32_t given;         // ZXK_GIVEN_* bits
  int32_t lineWidthMode;  // 0 absolute, 1 any other mode
  int32_t markerSizeMode;
  int32_t edgeWidthMode;
  float vdcExtent[4];  // as transformed: increasing along both axes
  float clipRect[4];
  int32_t colorExtent[6];  // COLOUR VALUE EXTENT: minimum r, g, b, maximum r, g, b
  OB_ColorEntry* background;
  int32_t backgroundRGB[3];
  CGM_Colour auxElement;    // AUXILIARY COLOUR; direct with red -1 when not given
  OB_ColorEntry* auxColor;  // its entry as the bundles carry it
  int32_t transparency;     // 1 on
  int32_t patternIndex;
  OB_ColorEntry* symbolColorEntry;  // valid while symbolColor[0] is set
  OB_ColorEntry* transparentCellColor;
  ZXK_DescriptorValues descriptor;
  char** symbolLibraryList;  // NULL-ended, owned
  int32_t symbolLibraryCount;
  int32_t dashDefinitionCount;
  ZXK_DashDefinition dashDefinitions[ZXK_MAX_DASH_DEFINITIONS];
};

// Fills `state` with the built-in defaults (bundles from the sheet's
// defaults when a sheet is given).
int ZXK_InitMetafileState(ZXK_MetafileState* state, OB_Sheet* sheet);
// Copies the attribute part (bundles, figure state, symbol and text
// settings) of `from` into `to`.
int ZXK_CopyAttributeState(ZXK_MetafileState* to, const ZXK_MetafileState* from);
// Copies the set-flags and attribute part of `source` into `target` (with
// the flag also the descriptor part: VDC type, colour value extent, font and
// character-set lists duplicated, the table sized like the source's); the
// target keeps its table size otherwise, takes the source's entries as far
// as both reach, and the sheet's colour-index cache is emptied. 1 done, 0
// no memory.
int ZXK_CopyMetafileState(OB_Sheet* sheet, ZXK_MetafileState* target,
                          const ZXK_MetafileState* source, int withDescriptor);
// Sizes the colour table for MAXIMUM COLOUR INDEX; values beyond the bound
// are cut to it. 0 done, 1 no memory or a negative index.
int ZXK_SizeColorTable(ZXK_MetafileState* state, int maxIndex);
// Stores COLOUR TABLE entries; indices outside the table are refused.
// Returns the number of entries stored, -1 for a refused element.
int ZXK_StoreColorTable(ZXK_MetafileState* state, const RTI_ColourTable* element);
// The red, green, blue of an index (black for an index beyond the table).
void ZXK_IndexColor(const ZXK_MetafileState* state, int index, int32_t* rgb);

// A fresh metafile state for a sheet that holds none.
void ZXK_AttachMetafileState(OB_Sheet* sheet);
void ZXK_ClearMetafileState(ZXK_MetafileState* state, int withDescriptor, int freeRecord);
// A new colour map of the colour table read with the metafile, components
// scaled by its colour value extent; null when there is none.
IMG_ColorMap* ZXK_MetafileColorMap(ZXK_MetafileState* state);

// The sheet's group of that name becomes the group of the objects that
// follow; an unknown name leaves the current group as it is.
void ZXK_SelectCurrentGroup(ZXK_LoadContext* context, const char* name);

// Registers the attribute and picture-state callbacks on an open file.
void ZXK_RegisterStateCallbacks(int fileIndex);
// Picture, control and pattern callbacks (loader/zxk_picture.cpp).
void ZXK_RegisterPictureCallbacks(int fileIndex);
// Metafile descriptor callbacks (loader/zxk_descriptor.cpp).
void ZXK_RegisterDescriptorCallbacks(int fileIndex);
// The colour attribute elements (line, marker, text, fill, edge and symbol
// colour): the sheet's colour override first, else the resolved colour; an
// unresolvable colour keeps the previous one.
int ZXK_ColorAttributeCallback(RTI_ElementInfo* info, void* record);
// COLOUR TABLE: with shared colours a sheet other than the default sheet
// takes the default sheet's table; entries past the table are cut with a
// diagnostic. 0 without a sheet.
int ZXK_ColorTable(RTI_ElementInfo* info, void* record);

// A picture starts from the defaults: their attribute part replaces the
// sheet state's. 0 done (or nothing to do), 1 no memory.
int ZXK_ResetPictureState(OB_Sheet* sheet);
// The first picture's settings: character expansion, spacing and height of
// the defaults and of the sheet's state multiplied by the factors; the
// restricted text type from the box type unless the picture gave one.
void ZXK_ApplyPictureSettings(OB_Sheet* sheet, const ZXK_PictureSettings* settings);

// Picture begin and end on a sheet's state (loader/zxk_picture.cpp).
// The picture body fix-ups: what the picture did not give is derived from
// its VDC extent. 0 done, 1 without a state.
int ZXK_PictureBodyFixups(ZXK_MetafileState* state);
// Start of a later picture's read: the kept character-set list replaces
// the state's. 0 done, 1 no memory.
int ZXK_StartPictureState(ZXK_MetafileState* state);
// After a picture was read: the sheet's default bundles become the state's
// and the polymarkers from the first one get their extents.
void ZXK_EndPictureFixups(OB_Sheet* sheet, ZXK_LoadContext* context);
void ZXK_FixMarkerExtents(OB_Sheet* sheet, OB_Object* firstPolymarker);
// Replaces the character-set list kept for later pictures by a copy. 0 done.
int ZXK_KeepCharsetList(const ZXK_CharsetList* list);
// Copies a character-set list (designations NUL-terminated); 0 done, 1 no
// memory. An empty list gives an empty copy.
int ZXK_CopyCharsetList(const ZXK_CharsetList* list, ZXK_CharsetList* copy);
void ZXK_FreeCharsetList(ZXK_CharsetList* list);

// Colours, patterns and bundles (loader/zxk_colors.cpp).
// The entry of a metafile colour in the sheet's colour table, found or
// made: 1, or 0 when it cannot be resolved (negative index, no table).
int ZXK_ResolveColor(OB_Sheet* sheet, OB_ColorEntry** entry, const CGM_Colour* colour);
// 1 with the entry when the sheet's colour property overrides all colours.
int ZXK_SheetColorOverride(OB_Sheet* sheet, OB_ColorEntry** entry);
// Empties the colour-index cache for a table of `slots` entries (made anew
// when smaller); 1 done, 0 no memory.
int ZXK_ResetColorCache(OB_Sheet* sheet, int slots);
void ZXK_FreeColorCache(void);
// The background becomes entry 0 of the state table and of the cache.
void ZXK_SetBackgroundEntry(OB_Sheet* sheet, OB_ColorEntry* entry, const int32_t* rgb);
// Replaces every colour entry the state refers to by the entry of the same
// value in the sheet's own table (added when missing).
void ZXK_RehomeStateColors(OB_Sheet* sheet, ZXK_MetafileState* state);
// Re-resolves the auxiliary colour into every bundle of the state.
void ZXK_UpdateAuxColor(OB_Sheet* sheet, ZXK_MetafileState* state);
int ZXK_AddPatternIndex(int index, OB_PatternEntry* entry);
OB_PatternEntry* ZXK_FindPatternIndex(int index);
void ZXK_FreePatternIndexTable(void);
// ESCAPE 500 text "index:percent"; 1 done or ignored, 0 no memory.
int ZXK_AddShading(const char* text);
// The fraction of a shaded pattern index, or -1 when it has none.
float ZXK_FindShading(int index);
void ZXK_FreeShadingTable(void);
// Colour c shaded by fraction f (0..1): 1 done, 0 for a fraction outside.
int ZXK_ShadeColor(int32_t* out, const int32_t* colour, float fraction);
// PATTERN TABLE: the pattern joins the sheet's table and its index the
// pattern index table. 1 go on, 0 fail (outside a sheet, failed conversion).
int ZXK_PatternTableCallback(ZXK_LoadContext* context, const RTI_PatternTable* element);
// Frees the cache, pattern index and shading tables and the kept
// character-set list: the end of a load.
void ZXK_FreeAttributeTables(void);
// Bundles for a primitive from the state (copies; 1 done, 0 failure).
// Line mode 1 takes the edge attributes, 2 the line attributes (edge also
// whenever a figure is open).
int ZXK_LineBundleFromState(OB_Sheet* sheet, OB_LineAttributes* out, int mode);
int ZXK_FillBundleFromState(OB_Sheet* sheet, UT_Dict* colors, OB_FillAttributes* out);
int ZXK_MarkerBundleFromState(OB_Sheet* sheet, OB_MarkerAttributes* out);
int ZXK_TextBundleFromState(OB_Sheet* sheet, OB_TextAttributes* out);
// A new copy of the current font name, or null.
char* ZXK_CurrentFontName(OB_Sheet* sheet);
// A new 8-bit colour map of the state table mapped by scale and offset.
IMG_ColorMap* ZXK_ColorTableToColorMap(const ZXK_MetafileState* state);
