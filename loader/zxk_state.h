// The CGM state every sheet owns while it is read: VDC and colour set-up of
// the metafile, the colour table, the modal attributes of lines, edges,
// fills, markers, texts and symbols, and the figure state; plus the element
// callbacks that change it.
#pragma once

#include <cstdint>

#include "cgmrt/rti/rti_records.h"
#include "loader/zxk_types.h"
#include "model/ob_attr.h"

struct OB_ColorEntry;
struct OB_Sheet;

// Largest colour table a metafile may ask for through MAXIMUM COLOUR INDEX.
enum : int { ZXK_MAX_COLOR_ENTRIES = 1 << 16 };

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
  char** fontList;  // NULL-ended, owned
  // Picture settings the object model reads back and composition copies.
  float vdcExtent[4];              // x1, y1, x2, y2
  OB_ColorEntry* backgroundColor;  // entry of the sheet's colour table, or null (white)
  uint8_t setFlags[2];             // ZXK_SET_* bits of the elements given
};

// Set-flags: first byte.
enum : uint8_t {
  ZXK_SET_EDGE_WIDTH_MODE = 0x01,
  ZXK_SET_LINE_WIDTH_MODE = 0x02,
  ZXK_SET_MARKER_SIZE_MODE = 0x04,
  ZXK_SET_VDC_EXTENT = 0x08,
};

// Fills `state` with the built-in defaults (bundles from the sheet's
// defaults when a sheet is given).
int ZXK_InitMetafileState(ZXK_MetafileState* state, OB_Sheet* sheet);
// Copies the attribute part (bundles, figure state, symbol and text
// settings) of `from` into `to`.
int ZXK_CopyAttributeState(ZXK_MetafileState* to, const ZXK_MetafileState* from);
// Sizes the colour table for MAXIMUM COLOUR INDEX; values beyond the bound
// are cut to it. 0 done, 1 no memory or a negative index.
int ZXK_SizeColorTable(ZXK_MetafileState* state, int maxIndex);
// Stores COLOUR TABLE entries; indices outside the table are refused.
// Returns the number of entries stored, -1 for a refused element.
int ZXK_StoreColorTable(ZXK_MetafileState* state, const RTI_ColourTable* element);
// The red, green, blue of an index (black for an index beyond the table).
void ZXK_IndexColor(const ZXK_MetafileState* state, int index, int32_t* rgb);

// ZXK_AttachMetafileState and ZXK_ClearMetafileState: model/ob_pending.h.
void ZXK_ClearMetafileState(ZXK_MetafileState* state, int withDescriptor, int freeRecord);

// Registers the attribute and picture-state callbacks on an open file.
void ZXK_RegisterStateCallbacks(int fileIndex);
