// Attribute writers of the export, with the attribute cache of the export
// state and the patterns defined per picture.
#include "loader/cgmx_attributes.h"

#include <cmath>
#include <cstring>

#include "cgmgen/cgmw_elements.h"
#include "fonts/font_list.h"
#include "loader/cgmx_descriptors.h"
#include "loader/cgmx_state.h"
#include "loader/cvt_points.h"
#include "loader/zxk_state.h"
#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "model/ob_sheet.h"
#include "raster/img_image.h"

namespace {

CGMX_ExportState* S() {
  return CGMX_GetExportState();
}

// What the picture has been told so far. The writers compare against it and update an entry after
// its element went out without error, so a failed write is tried again with the next primitive.
CGMX_AttributeCache* C() {
  return &S()->cache;
}

// A colour element when the entry differs from the cached one.
bool Colour(int code, OB_ColorEntry* entry, OB_ColorEntry** cached, int32_t* written) {
  // The flag is needed beside the pointer because a null entry is a valid colour (CGMX_ColourOf
  // gives the foreground in indexed mode). A cached null alone could not tell "null was written"
  // from "nothing written yet". Entries are compared by address, so two entries with equal
  // components cause a second element, which does no harm.
  if (*written && *cached == entry) return true;
  CGM_Colour colour;
  if (CGMX_ColourOf(entry, &colour) || CGMW_WriteColour(code, &colour)) return false;
  *cached = entry;
  *written = 1;
  return true;
}

bool Transparency(int32_t transparency, OB_ColorEntry* aux) {
  // In this profile neither element is written, and that counts as success. Otherwise
  // CGMX_BeginPicture has already written both from the cache and set auxWritten, so the first
  // primitive repeats them just when its values differ.
  if (CGMX_IsMilVersion1()) return true;
  CGMX_AttributeCache* c = C();
  if (transparency != c->transparency) {
    if (CGMW_WriteOnOff(CGM_E_TRANSPARENCY, transparency ? 1 : 0)) return false;
    c->transparency = transparency;
  }
  return Colour(CGM_E_AUXCOLR, aux, &c->auxColor, &c->auxWritten);
}

// The built-in types, and those below 0 whose pattern the picture defines.
int LineTypeCode(const OB_LineAttributes* line) {
  // A type below 0 is kept when it has a dash pattern, as WriteDashDefinitions defines it for the
  // picture. Types 2 to 15 pass unchanged and the rest become 1: for example 16, or -3 without
  // dashes.
  if (line->lineType < 0 && line->dashes) return line->lineType;
  return line->lineType >= 2 && line->lineType <= 15 ? line->lineType : 1;
}

// LINE WIDTH, EDGE WIDTH or MARKER SIZE by the width rule.
bool Size(int code, float value, int bundleScaled, int declaredScaled, float* cachedValue,
          int32_t* cachedMode) {
  // The key is the bundle's own value and mode, not the converted result. The declared mode is not
  // part of it, so that mode has to stay the same for as long as the cache is in use.
  if (*cachedValue == value && *cachedMode == bundleScaled) return true;
  double real = 0;
  int vdc = 0;
  // Fills just one of the two results, depending on the declared mode; the branch below reads that
  // same one. Hence both start at 0.
  CGMX_WidthValue(value, bundleScaled, declaredScaled, &real, &vdc);
  RTI_Size size{};
  size.mode = declaredScaled;
  size.valueType = declaredScaled;
  if (declaredScaled)
    size.value.r = real;
  else
    size.value.i = vdc;
  if (CGMW_WriteSize(code, &size)) return false;
  *cachedValue = value;
  *cachedMode = bundleScaled;
  return true;
}

int InteriorStyleCode(int style) {
  // Several model styles share one element code: 0 and 1 give hollow, 2 and 7 solid, 3 pattern, 4
  // hatch. Values below 0, 5 and other unknown ones give empty.
  if (style < 0) return 4;
  switch (style) {
    case 0:
    case 1:
      return 0;
    case 2:
    case 7:
      return 1;
    case 3:
      return 2;
    case 4:
      return 3;
    default:
      return 4;
  }
}

// The picture's index of a pattern, defining it (PATTERN TABLE) when new.
// *define receives the element to write; 0, or 1 when it cannot be built.
int PatternIndex(OB_PatternEntry* pattern, int* index, bool* defined, RTI_PatternTable* table,
                 IMG_Image** cropped) {
  CGMX_ExportState* s = S();
  *defined = false;
  *cropped = nullptr;
  // A pattern already defined in this picture keeps its index and needs no new element, so this
  // search comes before the limits below.
  for (int i = 0; s->patterns && i < s->patternCount; ++i)
    if (s->patterns[i].entry == pattern && s->patterns[i].index >= 0) {
      *index = s->patterns[i].index;
      return 0;
    }
  // Under this profile indices from 9 up are not handed out. Once the counter stands at 9, each
  // further new pattern shares index 1.
  if (CGMX_IsMilVersion1() && s->nextPatternIndex >= 9) {
    *index = 1;
    return 0;
  }
  // A slot without an entry is free. The table does not grow here: when it is full or absent, free
  // stays -1 and the pattern falls back to index 1 below.
  int free = -1;
  for (int i = 0; s->patterns && i < s->patternCount; ++i)
    if (!s->patterns[i].entry) {
      free = i;
      break;
    }
  if (!pattern || !pattern->image || free < 0) {
    // A pattern without cells or outside the sheet's table: the first one.
    *index = 1;
    return 0;
  }
  if (CVT_Pattern2CgmPatternTable(table, s->nextPatternIndex, pattern, 1, cropped)) return 1;
  // The cropped image, if one was made, supplies the cells, so its depth counts and not the
  // original's. From 24 bits up the cells are direct colours, below that they are indices.
  int bits = IMG_GetBitsPerPixel(*cropped ? *cropped : pattern->image);
  table->colourMode = bits >= 24 ? 1 : 0;
  // Just direct cells in an indexed picture are turned away. Indexed cells in a direct colour
  // picture pass, with the table carrying its own colour mode.
  if (table->colourMode != s->colourMode && bits >= 24) {
    // Direct cells cannot stand in an indexed picture's pattern: the
    // picture's first pattern is used instead.
    if (*cropped) IMG_DestroyImage(*cropped);
    *cropped = nullptr;
    *index = 1;
    return 0;
  }
  if (bits >= 24) table->precision = 8;
  // The counter moves on here alone, so the fallbacks above use up no index. The caller writes the
  // PATTERN TABLE element because *defined is now true.
  s->patterns[free] = {pattern, s->nextPatternIndex};
  *index = s->nextPatternIndex++;
  *defined = true;
  return 0;
}

bool PatternElements(const OB_FillAttributes* fill) {
  CGMX_ExportState* s = S();
  CGMX_AttributeCache* c = C();
  if (c->pattern == fill->pattern && c->pattern) return true;
  int index = 1;
  bool defined = false;
  RTI_PatternTable table{};
  IMG_Image* cropped = nullptr;
  // A return of 1 means that the table could not be built and ends the fill as a failure. Falling
  // back to index 1 is no failure and continues with defined left false.
  if (PatternIndex(fill->pattern, &index, &defined, &table, &cropped)) return false;
  bool ok = true;
  if (ok && (c->referencePoint[0] != fill->referencePoint[0] ||
             c->referencePoint[1] != fill->referencePoint[1])) {
    CGM_Point p;
    CGMX_VdcPoint(&p, fill->referencePoint[0], fill->referencePoint[1]);
    ok = CGMW_WriteFillRefPoint(&p) == 0;
    // Remembered after a successful write, in model coordinates. The next comparison thus needs no
    // conversion and is not blurred by VDC rounding.
    if (ok) std::memcpy(c->referencePoint, fill->referencePoint, sizeof c->referencePoint);
  }
  float size[4] = {fill->patternSize1[0], fill->patternSize1[1], fill->patternSize2[0],
                   fill->patternSize2[1]};
  double p = s->options.devicePixelSize;
  // With a visible area and a known device pixel, the pattern's own size is replaced so that one
  // cell covers one pixel. With p = 0.5, a pattern 16 wide and 8 high gets the height vector (0,
  // 4) and the width vector (8, 0).
  if (ok && s->options.visibleArea && p > 0 && fill->pattern) {
    size[0] = 0, size[1] = static_cast<float>(p * fill->pattern->height);
    size[2] = static_cast<float>(p * fill->pattern->width), size[3] = 0;
  }
  if (ok && std::memcmp(size, c->patternSize, sizeof size) != 0) {
    CGM_Point vectors[2];
    CGMX_VdcPoint(&vectors[0], size[0], size[1]);
    CGMX_VdcPoint(&vectors[1], size[2], size[3]);
    ok = CGMW_WritePointPair(CGM_E_PATSIZE, vectors) == 0;
    if (ok) std::memcpy(c->patternSize, size, sizeof size);
  }
  // The definition has to stand before the PATTERN INDEX that selects it. A pattern defined
  // earlier in the picture, or one that fell back to index 1, skips this.
  if (ok && defined) ok = CGMW_WritePatternTable(&table) == 0;
  // Released whether or not the writes succeeded, but not before the table built from it has gone
  // out.
  if (cropped) IMG_DestroyImage(cropped);
  if (ok) ok = CGMW_WriteInteger(CGM_E_PATINDEX, index) == 0;
  if (ok) c->pattern = fill->pattern;
  return ok;
}

// Top and bottom are written as such: they place a text by the face's
// lines, not by the capitals and the baseline.
int AlignmentVertical(int v) {
  return v >= 1 && v <= 6 ? v : 0;
}

}  // namespace

void CGMX_WidthValue(double value, int bundleScaled, int declaredScaled, double* real, int* vdc) {
  CGMX_ExportState* s = S();
  // A missing nominal pixel counts as 1, which keeps the division below defined and leaves
  // converted values at their number.
  double pixel = s->nominalPixel > 0 ? s->nominalPixel : 1.0;
  // With a pixel of 0.5, an absolute width of 2.0 becomes the scale factor 2.0 / 0.5 = 4, rounded
  // to a whole number. A factor that the bundle already holds is passed on unrounded.
  if (declaredScaled) {
    *real = bundleScaled ? value : CGMX_Round(value / pixel);
    return;
  }
  // The opposite way: a factor of 3 with a pixel of 0.5 is 1.5 in model units before the step to
  // VDC. A result of 0 is raised to 1 so that a thin line keeps a width.
  double world = bundleScaled ? value * pixel : value;
  int32_t v = CGMX_Vdc(world);
  *vdc = v == 0 ? 1 : v;
}

int CGMX_FontIndex(const FONT_Entry* font) {
  const CGMX_FontIndexEntry* t = S()->fonts;
  // The table ends with an entry of index -1, which stops the loop. It is built by
  // CGMX_WriteFontList; fonts are matched by address and not by name.
  if (!t || !font) return -1;
  for (; t->index >= 0; ++t)
    if (t->entry == font) return t->index;
  return -1;
}

int CGMX_WriteLineAttributes(OB_Sheet*, const OB_LineAttributes* line, int, double) {
  if (!line) return 0;
  CGMX_ExportState* s = S();
  CGMX_AttributeCache* c = C();
  if (!Transparency(line->transparency, line->auxColor)) return 0;
  int type = LineTypeCode(line);
  OB_Application* app = OB_GetApplication();
  // The replacement happens before the cache comparison, so the cache holds the solid type that
  // was really written. CGMX_WriteFillEdgeAttributes has no such step, and edges keep their dashed
  // type.
  if (app && app->caterpillarLineStyles && s->options.version == 1 &&
      (type == 2 || type == 4 || type == 5 || type == 9 || type == 12))
    type = 1;  // the polyline carries its dashes itself
  if (type != c->lineType) {
    if (CGMW_WriteInteger(CGM_E_LINETYPE, type)) return 0;
    c->lineType = type;
  }
  if (!Colour(CGM_E_LINECOLR, line->color, &c->lineColor, &c->lineColorWritten)) return 0;
  if (!Size(CGM_E_LINEWIDTH, line->lineWidth, line->widthMode == 1, s->lineWidthMode, &c->lineWidth,
            &c->lineWidthMode))
    return 0;
  return 1;
}

int CGMX_WriteFillEdgeAttributes(OB_Sheet*, const OB_LineAttributes* edge,
                                 const OB_FillAttributes* fill, int, double) {
  if (!fill || !edge) return 0;
  CGMX_ExportState* s = S();
  CGMX_AttributeCache* c = C();
  if (!Transparency(fill->transparency, fill->auxColor)) return 0;
  int style = InteriorStyleCode(fill->interiorStyle);
  // The cache holds the model's style and not the element code. Going from style 2 to 7 therefore
  // writes the same code once more, but a change of code cannot be missed.
  if (fill->interiorStyle != c->interiorStyle) {
    if (CGMW_WriteInteriorStyle(style)) return 0;
    c->interiorStyle = fill->interiorStyle;
  }
  // Style 7 fills with the background colour.
  OB_ColorEntry* fillColour = fill->interiorStyle == 7 ? s->background : fill->color;
  if (!Colour(CGM_E_FILLCOLR, fillColour, &c->fillColor, &c->fillColorWritten)) return 0;
  // Hatch index and pattern matter to one style each, and are written and cached under that style
  // alone. Other fills leave them as they were for the next hatched or patterned one.
  if (fill->interiorStyle == 4 && fill->hatchIndex != c->hatchIndex) {
    if (CGMW_WriteInteger(CGM_E_HATCHINDEX, fill->hatchIndex)) return 0;
    c->hatchIndex = fill->hatchIndex;
  }
  if (fill->interiorStyle == 3 && !PatternElements(fill)) return 0;
  // The edge's width comes from a line bundle, but it is written under the edge width mode and
  // cached apart from the line width, because the two are separate elements.
  if (!Size(CGM_E_EDGEWIDTH, edge->lineWidth, edge->widthMode == 1, s->edgeWidthMode, &c->edgeWidth,
            &c->edgeWidthMode))
    return 0;
  int type = LineTypeCode(edge);
  if (type != c->edgeType) {
    if (CGMW_WriteInteger(CGM_E_EDGETYPE, type)) return 0;
    c->edgeType = type;
  }
  if (!Colour(CGM_E_EDGECOLR, edge->color, &c->edgeColor, &c->edgeColorWritten)) return 0;
  // Reduced to 0 or 1 before the comparison, so that different non-zero values do not write the
  // element again.
  int visible = fill->edgeVisibility != 0 ? 1 : 0;
  if (visible != c->edgeVisibility) {
    if (CGMW_WriteOnOff(CGM_E_EDGEVIS, visible)) return 0;
    c->edgeVisibility = visible;
  }
  return 1;
}

int CGMX_WriteMarkerAttributes(OB_Sheet*, const OB_MarkerAttributes* marker, int, double) {
  if (!marker) return 0;
  CGMX_ExportState* s = S();
  CGMX_AttributeCache* c = C();
  if (!Transparency(marker->transparency, marker->auxColor)) return 0;
  // Types 2 to 5 pass unchanged; anything else, such as 0 or 6, is written as type 1.
  int type = marker->markerType >= 2 && marker->markerType <= 5 ? marker->markerType : 1;
  if (type != c->markerType) {
    if (CGMW_WriteInteger(CGM_E_MARKERTYPE, type)) return 0;
    c->markerType = type;
  }
  if (!Size(CGM_E_MARKERSIZE, marker->markerSize, marker->sizeMode == 1, s->markerSizeMode,
            &c->markerSize, &c->markerSizeMode))
    return 0;
  if (!Colour(CGM_E_MARKERCOLR, marker->color, &c->markerColor, &c->markerColorWritten)) return 0;
  return 1;
}

int CGMX_WriteTextAttributes(OB_Sheet*, const OB_TextAttributes* text, int, double) {
  if (!text) return 0;
  CGMX_ExportState* s = S();
  CGMX_AttributeCache* c = C();
  if (!Transparency(text->transparency, text->auxColor)) return 0;
  // The restricted text type is written in version 4 alone: 2 when the option is set, 3 when it is
  // not.
  if (s->options.version == 4) {
    int type = s->options.restrictedTextType != 0 ? 2 : 3;
    if (type != c->restrictedTextType) {
      if (CGMW_WriteInteger(CGM_E_RESTRTEXTTYPE, type)) return 0;
      c->restrictedTextType = type;
    }
  }
  if (!Colour(CGM_E_TEXTCOLR, text->color, &c->textColor, &c->textColorWritten)) return 0;
  // A bundle whose font record was never resolved names its font: the
  // entry of that name is the record.
  FONT_Entry* font = OB_TextFontEntry(text);
  if (!font && text->fontName) FONT_FindFontEntry(text->fontName, &font);
  int index = CGMX_FontIndex(font);
  if (index < 0) {
    // A font the list does not hold (none is listed, or it was added after
    // FONT LIST): the default face, else the first listed one.
    index = CGMX_FontIndex(FONT_GetDefaultEntry());
    if (index < 0) index = 1;
  }
  if (index != c->fontIndex) {
    if (CGMW_WriteInteger(CGM_E_TEXTFONTINDEX, index)) return 0;
    c->fontIndex = index;
  }
  float orientation[4] = {text->upVector[0], text->upVector[1], text->baseVector[0],
                          text->baseVector[1]};
  if (std::memcmp(orientation, c->orientation, sizeof orientation) != 0) {
    CGM_Point vectors[2] = {};
    // The vectors are directions and bypass CGMX_VdcPoint, which converts positions. The factor
    // keeps four decimals: an up vector of (0, 1) becomes (0, 10000), which still fits the 32767
    // of narrow VDC integers.
    vectors[0].x.i = CGMX_Round(orientation[0] * 10000.0);
    vectors[0].y.i = CGMX_Round(orientation[1] * 10000.0);
    vectors[1].x.i = CGMX_Round(orientation[2] * 10000.0);
    vectors[1].y.i = CGMX_Round(orientation[3] * 10000.0);
    if (CGMW_WritePointPair(CGM_E_CHARORI, vectors)) return 0;
    std::memcpy(c->orientation, orientation, sizeof orientation);
  }
  int h = text->hAlign >= 1 && text->hAlign <= 4 ? text->hAlign : 0;
  int v = AlignmentVertical(text->vAlign);
  if (h != c->hAlign || v != c->vAlign) {
    RTI_TextAlignment alignment{h, v, text->contHAlign, text->contVAlign};
    if (CGMW_WriteTextAlignment(&alignment)) return 0;
    c->hAlign = h, c->vAlign = v;
  }
  // Model and element number two paths the other way round: 2 is written as 3 and 3 as 2. Path 1
  // stays, and all others become 0.
  int path = text->path == 1 ? 1 : text->path == 2 ? 3 : text->path == 3 ? 2 : 0;
  if (path != c->textPath) {
    if (CGMW_WriteTextPath(path)) return 0;
    c->textPath = path;
  }
  // The element counts one lower than the model: 2 becomes 1, 3 becomes 2 and everything else 0.
  int precision = text->precision == 2 ? 1 : text->precision == 3 ? 2 : 0;
  if (precision != c->textPrecision) {
    if (CGMW_WriteTextPrecision(precision)) return 0;
    c->textPrecision = precision;
  }
  if (text->expansion != c->expansion) {
    if (CGMW_WriteReal(CGM_E_CHAREXPAN, text->expansion)) return 0;
    c->expansion = text->expansion;
  }
  if (text->height != c->height) {
    CGM_VdcValue height{};
    int32_t value = CGMX_Vdc(text->height);
    // A height that rounds to 0 is raised to 1, as for widths. The cache keeps the unconverted
    // height, so the comparison stays exact.
    height.i = value == 0 ? 1 : value;
    if (CGMW_WriteCharHeight(&height)) return 0;
    c->height = text->height;
  }
  return 1;
}

int CGMX_WriteCharacterSetIndices(HV_TextObject* text, OB_Sheet* sheet) {
  if (!text || !sheet) return 0;
  ZXK_MetafileState* state = sheet->metafileState;
  // Without a list there is nothing to select. That is a success, and the text's indices stay as
  // they are.
  if (!state || state->charsets.count <= 0) return 1;
  const ZXK_CharsetList& list = state->charsets;
  // Positions count from 1, as the index elements do. A set that is not in the list gives 1, the
  // first set.
  auto position = [&](int kind, char final) {
    for (int i = 0; i < list.count; ++i)
      if (list.kinds[i] == kind && list.designations[i].length > 0 &&
          list.designations[i].data[0] == final)
        return i + 1;
    return 1;
  };
  // An index of 0 means not chosen yet. The result is stored in the text object itself, so later
  // calls find it set. CGMX_WriteCharacterSetList adds both sets when they are missing, so it
  // should have run before this search.
  if (text->content.firstSetIndex == 0) text->content.firstSetIndex = position(0, 'B');
  if (text->content.secondSetIndex == 0) text->content.secondSetIndex = position(1, 'A');
  CGMX_AttributeCache* c = C();
  if (text->content.firstSetIndex != c->charsetIndex) {
    if (CGMW_WriteInteger(CGM_E_CHARSETINDEX, text->content.firstSetIndex)) return 0;
    c->charsetIndex = text->content.firstSetIndex;
  }
  if (text->content.secondSetIndex != c->altCharsetIndex) {
    if (CGMW_WriteInteger(CGM_E_ALTCHARSETINDEX, text->content.secondSetIndex)) return 0;
    c->altCharsetIndex = text->content.secondSetIndex;
  }
  return 1;
}

int CGMX_WriteAreaAttributes(OB_Sheet* sheet, const OB_LineAttributes* edge,
                             const OB_FillAttributes* fill, int scaleFlag, double inverseScale) {
  // A missing fill also goes this way, where it is refused; the copy below needs a valid bundle.
  if (!fill || fill->interiorStyle != 0)
    return CGMX_WriteFillEdgeAttributes(sheet, edge, fill, scaleFlag, inverseScale);
  // An outline: an empty interior, which draws its edge alone and reads
  // back as an outline; a hollow interior would read back as one whose
  // boundary is drawn in the fill colour.
  OB_FillAttributes empty = *fill;
  // Style 5 becomes the element code for empty in InteriorStyleCode. The change is made on a copy
  // because the bundle belongs to the caller.
  empty.interiorStyle = 5;
  return CGMX_WriteFillEdgeAttributes(sheet, edge, &empty, scaleFlag, inverseScale);
}

void CGMX_WriteDefaultAttributes(OB_Sheet* sheet, int scaleFlag, double inverseScale) {
  if (!sheet) return;
  // The results of the three writers are not passed on. The default line bundle serves twice, for
  // lines and for edges, and marker attributes are left to the first marker.
  const OB_SheetDefaults* defaults = OB_SheetDefaultsOf(sheet);
  CGMX_WriteLineAttributes(sheet, &defaults->line, scaleFlag, inverseScale);
  CGMX_WriteFillEdgeAttributes(sheet, &defaults->line, &defaults->fill, scaleFlag, inverseScale);
  CGMX_WriteTextAttributes(sheet, &defaults->text, scaleFlag, inverseScale);
}
