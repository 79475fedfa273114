// The export state record and the world-to-VDC conversions.
#include "loader/cgmx_state.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "loader/cgmx_aps.h"
#include "loader/cvt_text.h"

namespace {

// Holds the single record that one export works on and turns world values into the integer VDC
// written to the file. A reset for the sheet comes first: until then the inverse scale is zero and
// CGMX_Vdc answers 0 for finite input. A picture reset then clears what belongs to one picture,
// and the free releases the tables, which this record owns.
CGMX_ExportState g_export{};

void InitialCache(CGMX_AttributeCache* c, const CGMX_AttributeCache* keep) {
  // Transparency and the auxiliary colour are kept from picture to picture;
  // the picture begin writes them again.
  CGMX_AttributeCache fresh{};
  if (keep) {
    fresh.transparency = keep->transparency;
    fresh.auxColor = keep->auxColor;
    fresh.auxWritten = keep->auxWritten;
  }
  fresh.hatchIndex = -1;
  fresh.edgeWidth = -1.0f;
  fresh.edgeWidthMode = -1;
  fresh.edgeVisibility = 2;
  // Widths and sizes start negative, which no real one is, so the first value of a picture differs
  // from the cached one.
  fresh.lineWidth = -1.0f;
  fresh.lineWidthMode = -1;
  fresh.markerSize = -1.0f;
  fresh.markerSizeMode = -1;
  fresh.restrictedTextType = -1;
  fresh.fontIndex = 0;
  fresh.textPath = 4;
  *c = fresh;
}

}  // namespace

CGMX_ExportState* CGMX_GetExportState(void) {
  return &g_export;
}

void CGMX_FreeExportState(void) {
  std::free(g_export.colours);
  std::free(g_export.colourIndex);
  std::free(g_export.patterns);
  std::free(g_export.fonts);
  g_export.colours = nullptr;
  g_export.colourIndex = nullptr;
  g_export.patterns = nullptr;
  g_export.fonts = nullptr;
  g_export.colourCount = g_export.patternCount = g_export.fontCount = 0;
  CGMX_ResetWrittenGroups();
}

void CGMX_ResetExportState(OB_Sheet* sheet, const CGMX_ExportOptions* options) {
  // The tables go first, because the assignment below overwrites the only pointers to them.
  CGMX_FreeExportState();
  g_export = CGMX_ExportState{};
  // A shallow copy: the description, page and other pointers stay the caller's and must outlive
  // the export.
  if (options) g_export.options = *options;
  g_export.sheet = sheet;
  g_export.scaleFlag = 1;
  g_export.vdcScale = 1.0;
  g_export.inverseScale = 1.0;
  g_export.nominalPixel = 1.0;
  g_export.nextFontIndex = 1;
  g_export.firstPicture = 1;
  g_export.cellIntegerType = options && options->vdcSize == 1 ? 3 : 1;
  for (int32_t& c : g_export.counters) c = 1;
  InitialCache(&g_export.cache, nullptr);
  // Set before the picture reset, which carries the cached transparency over.
  g_export.cache.transparency = 1;
  CGMX_ResetPictureState();
}

void CGMX_ResetPictureState(void) {
  CGMX_AttributeCache keep = g_export.cache;
  InitialCache(&g_export.cache, &keep);
  if (g_export.patterns) {
    // The table keeps its size; index -1 in the first place makes it read as empty.
    for (int i = 0; i < g_export.patternCount; ++i) g_export.patterns[i] = {nullptr, -1};
  }
  g_export.nextPatternIndex = 1;
  std::strcpy(g_export.currentName, "none");
  g_export.openGroup = nullptr;
  g_export.openGroupFiltered = 0;
  g_export.figureOpen = 0;
  g_export.inCallout = 0;
  g_export.lastSymbolLibrary = -1;
  g_export.lastSymbolSize[0] = g_export.lastSymbolSize[1] = -1.0f;
  for (float& v : g_export.lastSymbolVectors) v = 9.9f;
}

int32_t CGMX_Round(double value) {
  return CVT_RoundHalfToZero(value);
}

int32_t CGMX_Vdc(double world) {
  // With a VDC scale of 0.5 the inverse is 2, so 1.25 becomes 2.5 and rounds to 2.
  double v = world * g_export.inverseScale;
  // Values beyond the range of the VDC size are clamped rather than
  // wrapped or refused: the data box maps to half the range, but sizes and
  // extents may reach beyond it.
  double largest = g_export.options.vdcSize == 1 ? 2147483647.0 : 32767.0;
  // NaN passes neither limit test, and its conversion to an integer is undefined.
  if (v != v) return 0;
  if (v > largest) return static_cast<int32_t>(largest);
  if (v < -largest) return static_cast<int32_t>(-largest);
  return CGMX_Round(v);
}

void CGMX_VdcPoint(CGM_Point* out, double x, double y) {
  *out = CGM_Point{};
  out->x.i = CGMX_Vdc(x);
  out->y.i = CGMX_Vdc(y);
}

int CGMX_IsMilVersion1(void) {
  return g_export.options.profileKind == CGMX_PROFILE_MIL && g_export.options.version == 1;
}
