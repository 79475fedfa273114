// The metafile record of a sheet: the VDC and colour set-up the sheet's
// metafile gave, its colour table, the modal attributes of lines, edges,
// fills, markers, texts and symbols, and the figure state. The model owns
// it with the sheet (made with the sheet, freed with it); the loader fills
// it while it reads and the drawing layer and the object queries read it.
#pragma once

#include <cstdint>

#include "cgmgen/cgm_records.h"
#include "model/ob_attr.h"

struct OB_ColorEntry;
struct OB_Sheet;

// The metafile's CHARACTER SET LIST; count 0 means the metafile has none.
// Set indices are 1-based positions in this list.
struct ZXK_CharsetList {
  int count;
  int* kinds;
  CGM_Span* designations;  // the tail of each designation sequence; first byte the final byte
};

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
  int32_t lineType;               // below 0
  const OB_DashPattern* pattern;  // shared (OB_SharedDashPattern)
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
  // Red, green, blue per entry as read. States holding the same entries
  // may hold one table: it is written only through the functions below.
  int32_t* colorTable;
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
  int32_t symbolSizeIndicator;  // SYMBOL SIZE: 0 height, 1 width, 2 both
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
  // Room for ZXK_MAX_DASH_DEFINITIONS, taken when the metafile defines its
  // first line type (most define none), owned; null before.
  ZXK_DashDefinition* dashDefinitions;
};

// The colour slots of a state (its bundles' colours, the background, the
// auxiliary, transparent cell and symbol colours), for moving them to the
// entries of another table.
enum : int { ZXK_STATE_COLOR_SLOTS = 14 };
void ZXK_StateColorSlots(ZXK_MetafileState* state, OB_ColorEntry** slots[ZXK_STATE_COLOR_SLOTS]);

// The state's room for line type definitions, taken when it has none; null
// when memory runs out.
ZXK_DashDefinition* ZXK_DashDefinitionRoom(ZXK_MetafileState* state);

// Fills `state` with the built-in defaults (bundles from the sheet's
// defaults when a sheet is given).
int ZXK_InitMetafileState(ZXK_MetafileState* state, OB_Sheet* sheet);
// Sizes the colour table for MAXIMUM COLOUR INDEX; values beyond the bound
// are cut to it. 0 done, 1 no memory or a negative index.
int ZXK_SizeColorTable(ZXK_MetafileState* state, int maxIndex);
// Stores COLOUR TABLE entries; indices outside the table are refused.
// Returns the number of entries stored, -1 for a refused element.
int ZXK_StoreColorTable(ZXK_MetafileState* state, const RTI_ColourTable* element);
// Gives `to` the entries of `from` as far as both tables reach (the table
// of `from` itself when both are of one size).
void ZXK_TakeColorEntries(ZXK_MetafileState* to, const ZXK_MetafileState* from);
// Sets one entry to red, green, blue; 0 for an index beyond the table or
// no memory.
int ZXK_SetColorEntry(ZXK_MetafileState* state, int index, const int32_t* rgb);
// The red, green, blue of an index (black for an index beyond the table).
void ZXK_IndexColor(const ZXK_MetafileState* state, int index, int32_t* rgb);
// A number, never 0, that changes whenever the entries of any state's
// colour table may have changed: what was made from a table's entries holds
// while the table and this number stay. Every writer of a table's entries
// calls ZXK_ColorTablesChanged.
unsigned long ZXK_ColorTablesEdits();
void ZXK_ColorTablesChanged();

// A fresh metafile state of its own for a sheet that holds none.
void ZXK_AttachMetafileState(OB_Sheet* sheet);
// Lets go of the sheet's metafile state (cleared and freed when no other
// sheet holds it); the sheet then holds none.
void ZXK_DropMetafileState(OB_Sheet* sheet);
// Sheets may hold one metafile state, read only while they do. Everything
// that writes a sheet's state takes it through ZXK_OwnMetafileState, which
// gives the sheet a copy of its own first when it shares it; null when the
// sheet holds none or the copy cannot be made.
ZXK_MetafileState* ZXK_OwnMetafileState(OB_Sheet* sheet);
// At the end of a picture: `kept` is the state a reader keeps from the
// picture before (held, or null). A sheet on the shared table of the basic
// colours whose state holds the same values takes the kept state in place
// of its own; a sheet with another state has it kept instead. `same` 1 says
// that ZXK_SameAsKeptState answered 1 for the sheet and *kept since either
// last changed; -1 has them compared.
void ZXK_ShareMetafileState(OB_Sheet* sheet, ZXK_MetafileState** kept, int same = -1);
// Whether ZXK_ShareMetafileState would have the sheet take `kept` (not the
// sheet's own state) as holding the same values: 1 or 0.
int ZXK_SameAsKeptState(const OB_Sheet* sheet, const ZXK_MetafileState* kept);
// Lets go of a kept state; `kept` is null after.
void ZXK_LetGoMetafileState(ZXK_MetafileState** kept);
// A copy of `state` in a block of its own (let go of with
// ZXK_LetGoMetafileState or held by a sheet), its lists and tables copied;
// null when memory runs out.
ZXK_MetafileState* ZXK_CopyMetafileStateBlock(const ZXK_MetafileState* state);
// Whether two states hold the same values, their lists and tables
// included; colour references compare as the entries they point at.
int ZXK_SameMetafileValues(const ZXK_MetafileState* a, const ZXK_MetafileState* b);
int ZXK_MetafileStateShared(const OB_Sheet* sheet);
void ZXK_ClearMetafileState(ZXK_MetafileState* state, int withDescriptor, int freeRecord);
// Copies a character-set list (designations NUL-terminated); 0 done, 1 no
// memory. An empty list gives an empty copy.
int ZXK_CopyCharsetList(const ZXK_CharsetList* list, ZXK_CharsetList* copy);
void ZXK_FreeCharsetList(ZXK_CharsetList* list);

// A new NULL-ended copy of a NULL-ended array of texts; null for null or
// when memory runs out.
char** ZXK_CopyStringArray(char* const* array);
void ZXK_FreeStringArray(char** array);
