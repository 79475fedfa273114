// The export's state: the options a save is made with, the one process-wide
// record of the export in progress (attribute cache, exported colour, font
// and pattern tables, figure and structure state, the VDC scale), and the
// conversions from world values to the integer VDC of the output that every
// writer of the export uses.
//
// One export at a time: the state is global and not re-entrant. Writers
// return 0 for success and 1 for failure, attribute writers 1 and 0.
#pragma once

#include <cstdint>

#include "cgmgen/cgm_records.h"

struct FONT_Entry;
struct OB_ColorEntry;
struct OB_Group;
struct OB_PatternEntry;
struct OB_Sheet;

// Profile kinds of the options.
enum : int32_t {
  CGMX_PROFILE_NONE = 0,
  CGMX_PROFILE_GREXCHANGE = 1,
  CGMX_PROFILE_MIL = 2,
  CGMX_PROFILE_WEBCGM = 3,
  CGMX_PROFILE_OWN = 4,
};

// The page record of the options.
struct CGMX_PageRecord {
  float paperWidth;
  float paperHeight;
  float border[4];
  float printExtent[4];
  int32_t orientation;
  int32_t outputUnits;
};

struct CGMX_ExportOptions {
  int32_t profileKind;
  int32_t version;    // 1 or 4
  int32_t binary;     // non-zero: binary encoding, else clear text
  char* description;  // METAFILE DESCRIPTION, may be null
  int32_t vdcSize;    // 1: 32-bit integer VDC, else 16-bit
  int32_t fileNameFlag;
  const void* preferences;     // the application core's preference record, or null
  const float* visibleArea;    // x1, y1, x2, y2 of a save of what is on screen, or null
  const float* extentBox;      // replaces the sheet extent as VDC extent, or null
  float devicePixelSize;       // world length of one device pixel (visible-area saves)
  int32_t restrictedTextType;  // 1 boxed-cap, 0 boxed-all
  char** names;                // the caller's, not read
  const CGMX_PageRecord* page;
  int32_t createOnly;  // 1: the target name must be free; a taken name fails (CGMX_TARGET_TAKEN)
};

// Last value written of every attribute element in the picture.
struct CGMX_AttributeCache {
  int32_t transparency;
  OB_ColorEntry* auxColor;
  int32_t auxWritten;  // the auxiliary colour entry above was written (null is a value)
  int32_t interiorStyle;
  OB_ColorEntry* fillColor;
  int32_t fillColorWritten;
  int32_t hatchIndex;
  OB_PatternEntry* pattern;
  float referencePoint[2];
  float patternSize[4];
  float edgeWidth;
  int32_t edgeWidthMode;
  int32_t edgeType;
  OB_ColorEntry* edgeColor;
  int32_t edgeColorWritten;
  int32_t edgeVisibility;
  int32_t lineType;
  float lineWidth;
  int32_t lineWidthMode;
  OB_ColorEntry* lineColor;
  int32_t lineColorWritten;
  int32_t markerType;
  float markerSize;
  int32_t markerSizeMode;
  OB_ColorEntry* markerColor;
  int32_t markerColorWritten;
  int32_t restrictedTextType;
  OB_ColorEntry* textColor;
  int32_t textColorWritten;
  int32_t fontIndex;
  float orientation[4];
  int32_t hAlign;
  int32_t vAlign;
  int32_t textPath;
  int32_t textPrecision;
  float expansion;
  float height;
  int32_t charsetIndex;
  int32_t altCharsetIndex;
};

struct CGMX_ColourIndexEntry {
  OB_ColorEntry* entry;
  int32_t index;  // -1 ends the table
};

struct CGMX_PatternIndexEntry {
  OB_PatternEntry* entry;
  int32_t index;  // -1 ends the table
};

struct CGMX_FontIndexEntry {
  FONT_Entry* entry;
  int32_t index;  // -1 ends the table
};

// Running numbers of the structure identifiers.
enum {
  CGMX_COUNTER_CALLOUT,
  CGMX_COUNTER_TEXTBLOCK,
  CGMX_COUNTER_POLYGON,
  CGMX_COUNTER_DECORATION,
  CGMX_COUNTER_VALUE_INDIRECT,
  CGMX_COUNTER_COUNT
};

struct CGMX_ExportState {
  CGMX_ExportOptions options;
  OB_Sheet* sheet;
  CGMX_AttributeCache cache;
  // Exported colour table (indexed pictures): red, green, blue per index.
  int32_t colourCount;
  int32_t* colours;
  CGMX_ColourIndexEntry* colourIndex;
  int32_t colourMode;  // the pictures' colour selection mode: 0 indexed, 1 direct
  OB_ColorEntry* background;
  int32_t backgroundRgb[3];
  // Patterns defined in the picture.
  CGMX_PatternIndexEntry* patterns;
  int32_t patternCount;
  int32_t nextPatternIndex;
  // Fonts of FONT LIST.
  CGMX_FontIndexEntry* fonts;
  int32_t fontCount;
  int32_t nextFontIndex;
  // Width specification modes the pictures declare: 0 absolute, 1 scaled.
  int32_t lineWidthMode;
  int32_t markerSizeMode;
  int32_t edgeWidthMode;
  int32_t figureOpen;
  int32_t inCallout;
  int32_t counters[CGMX_COUNTER_COUNT];
  int32_t realVdc;      // always 0
  int32_t scaleFlag;    // always 1
  double vdcScale;      // world length of one VDC unit
  double inverseScale;  // 1 / vdcScale (1 when the scale is 0)
  double nominalPixel;  // world length standing for one device pixel
  int32_t vdcExtent[4];
  int32_t cellIntegerType;  // run count size code of cell arrays: 3 for 32-bit VDC, 1 for 16-bit
  char currentName[256];    // current object name, "none" at a picture start
  char pictureName[512];
  char typeName[64];
  int32_t firstPicture;
  int32_t dashTypesCollected;  // the sheet's dashed line types are gathered (once per export)
  OB_Group* openGroup;
  int32_t openGroupFiltered;
  int32_t lastSymbolLibrary;
  float lastSymbolSize[2];
  float lastSymbolVectors[4];
};

// The one export state.
CGMX_ExportState* CGMX_GetExportState(void);
// Clears the whole state (tables freed) for a new export of the sheet.
void CGMX_ResetExportState(OB_Sheet* sheet, const CGMX_ExportOptions* options);
// Returns the per-picture parts to their start values (attribute cache,
// written patterns, object name, open structure, symbol caches) keeping the
// colour, font and group tables and the counters.
void CGMX_ResetPictureState(void);
// Frees the tables of the state.
void CGMX_FreeExportState(void);

// Nearest integer, exact halves towards zero.
int32_t CGMX_Round(double value);
// A world length or coordinate as integer VDC (times the inverse scale, rounded).
int32_t CGMX_Vdc(double world);
void CGMX_VdcPoint(CGM_Point* out, double x, double y);
// 1 when the picture is MIL-D-28003 version 1 (printable strings, no
// transparency, eight patterns).
int CGMX_IsMilVersion1(void);
