// The line (or edge) and fill bundles an outline primitive takes from the
// metafile state, for every interior style but shadings and patterns
// (style 3, whose fills take entries of their own through
// ZXK_OutlineBundlesOfState). Inline: the line and arc builders take them
// for primitive after primitive of a load.
#pragma once

#include "loader/zxk_state.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_color_slots.h"
#include "model/ob_metafile.h"
#include "model/ob_sheet.h"

// The state's bundle a line bundle copies: the edge's for mode 1 and
// inside a figure, else the line's.
inline const OB_LineAttributes& ZXK_LineSourceOf(const ZXK_MetafileState* state, int mode) {
  return mode == 1 || state->figureState != 0 ? state->edge : state->line;
}

// A solid fill in the background colour, its entry's value read in place:
// it becomes interior style 7.
inline bool ZXK_SolidInBackground(const ZXK_MetafileState* state) {
  const OB_ColorEntry* c = state->fill.color;
  const int32_t* background = state->backgroundRGB;
  return c && c->red == background[0] && c->green == background[1] && c->blue == background[2];
}

// The interior a fill area keeps of the state's style `given`: a hollow
// one stays hollow (1), its boundary drawn in the fill colour and its edge,
// when visible, over it; an empty one with a visible edge is an outline
// (0), the edge alone, as the export writes outlines.
inline void ZXK_AreaInterior(int given, OB_FillAttributes* fill) {
  if (given == 0 && fill->interiorStyle == 0)
    fill->interiorStyle = 1;
  else if (given == 5 && fill->interiorStyle == 5 && fill->edgeVisibility == 1)
    fill->interiorStyle = 0;
}

// ZXK_OutlineBundlesOfState for a state whose interior style is not 3,
// with the sheet's colour and pattern tables (null without a sheet): every
// field of both bundles, as the line and fill bundles of the state give
// them, written in one pass.
inline void ZXK_PlainOutlineBundles(const UT_Dict* colors, const UT_Dict* patterns,
                                    const ZXK_MetafileState* state, OB_LineAttributes* line,
                                    OB_FillAttributes* fill, int mode, bool* bound) {
  const OB_FillAttributes& given = state->fill;
  const OB_LineAttributes& source = ZXK_LineSourceOf(state, mode);
  *line = source;
  line->capCode = 1;
  line->joinCode = 3;
  *fill = given;
  fill->pattern = nullptr;
  if (given.interiorStyle == 2 && ZXK_SolidInBackground(state)) fill->interiorStyle = 7;
  // The entries the bundles were given, asked of the state.
  if (bound)
    *bound = OB_BundleEntriesBound(colors, patterns, source.color, source.auxColor, given.color,
                                   given.auxColor, nullptr);
}

// ZXK_OutlineBundlesOfState, the same in every case: inline for a sheet
// and a style other than 3.
inline int ZXK_OutlineBundlesInline(OB_Sheet* sheet, const ZXK_MetafileState* state,
                                    OB_LineAttributes* line, OB_FillAttributes* fill, int mode,
                                    bool* bound) {
  if (!sheet || !state || !line || !fill || state->fill.interiorStyle == 3)
    return ZXK_OutlineBundlesOfState(sheet, state, line, fill, mode, bound);
  ZXK_PlainOutlineBundles(sheet->colorTable, OB_SheetPatternsToBind(sheet), state, line, fill, mode,
                          bound);
  return 1;
}
