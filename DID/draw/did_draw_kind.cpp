// Per-kind drawing of the graphic objects: culling, pen and brush, the
// device slot of the kind, box display.
#include "DID/draw/did_draw_kind.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "DID/draw/did_clip.h"
#include "DID/draw/did_internal.h"
#include "DID/draw/did_pattern.h"
#include "DID/draw/did_view.h"
#include "foundation/ut_error.h"
#include "geom/curve.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "raster/img_image.h"
#include "raster/ras_raster.h"

namespace {

// Culling of one object: false when it is clipped away (the routine then
// answers 1). `outline` says whether box display follows the drawing.
bool Visible(DID_Context* ctx, const float* extent, int noCull, bool* outline) {
  *outline = false;
  // This return leaves outline false, so an object drawn with noCull 1 gets no highlight box even
  // while box display is on.
  if (noCull == 1) return true;
  // DID_BOX_MET skips the extent test as well but, unlike 1, still lets the highlight box follow.
  if (noCull != DID_BOX_MET && !DID_IsBoxVisible(ctx, extent)) return false;
  *outline = ctx->boxDisplay != 0;
  return true;
}

// An object with neither interior nor edge has nothing to draw.
bool Empty(const OB_FillAttributes& fill) {
  // Styles 0 and 5 count as no interior, and an edge counts only when edgeVisibility is exactly 1.
  // Style 5 with edge 1 is therefore drawn, style 0 with edge 0 is skipped, and style 2 is never
  // empty.
  return (fill.interiorStyle == 5 || fill.interiorStyle == 0) && fill.edgeVisibility != 1;
}

// The start every outline kind shares: culling, nothing to draw, then its
// pen and fill. False when the object needs no drawing.
template <typename Record>
bool PrepareOutline(DID_Context* ctx, const Record* record, int noCull, int rasterOp, int drawState,
                    bool* outline) {
  // The callers turn false into 1, so a culled or empty object counts as drawn. Visible runs first
  // and sets outline on every path.
  if (!Visible(ctx, record->extent, noCull, outline) || Empty(record->fill)) return false;
  DID_SetPenAndFill(ctx, &record->line, &record->fill, rasterOp, drawState);
  return true;
}

// A hollow interior (style 1) draws its boundary in the fill colour with a
// thin solid pen; where its edge is visible, the edge follows in its own
// colour, type and width. `pass` draws a record as its bundles say.
template <typename Record>
int WithHollow(int (*pass)(DID_Context*, const Record*, int, int, int, int), DID_Context* ctx,
               const Record* record, int noCull, int rasterOp, int drawState, int extra) {
  // A null record also goes straight to the pass, which keeps its own answer for that case.
  if (record == nullptr || record->fill.interiorStyle != 1)
    return pass(ctx, record, noCull, rasterOp, drawState, extra);
  // The changes are made on a copy, so the caller's record keeps its line and fill.
  Record hollow = *record;
  hollow.line.lineType = 1;
  hollow.line.lineWidth = 0;
  hollow.line.widthMode = 1;
  // Switching the edge off leaves only the boundary in this pass. The interior style is still 1,
  // so Empty does not drop the object.
  hollow.fill.edgeVisibility = 0;
  const int result = pass(ctx, &hollow, noCull, rasterOp, drawState, extra);
  // A failed boundary ends the work before the edge is tried. A culled object also answers 1 here,
  // and is culled again in the second pass.
  if (result != 1 || record->fill.edgeVisibility != 1) return result;
  Record edge = *record;
  // Style 0 removes the interior from the second pass; the edge is known to be visible here, so
  // Empty lets the record through.
  edge.fill.interiorStyle = 0;
  return pass(ctx, &edge, noCull, rasterOp, drawState, extra);
}

// Slot 6 after a successful draw while box display was on.
int Finish(DID_Context* ctx, int result, bool outline, const float* extent) {
  // Only a result of exactly 1 brings the box; anything else goes back unchanged. Once the box is
  // drawn, its own answer replaces that of the drawing.
  if (result == 1 && outline && ctx->slots.DrawHighlightBox != nullptr) {
    return ctx->slots.DrawHighlightBox(ctx, extent);
  }
  return result;
}

bool OverrideActive(const DID_Context* ctx) {
  return ctx->overrideFlags != 0;
}

}  // namespace

// Picks the fill that goes to the device's SetFillBrush together with the line. Interior style 3
// needs a pattern brush first, or is turned into a solid fill; other styles pass through as they
// are. Having nothing to set counts as success, and the slot's answer is reduced to 0 or 1.
int DID_SetPenAndFill(DID_Context* ctx, const OB_LineAttributes* line,
                      const OB_FillAttributes* fill, int rasterOp, int) {
  if (!DID_HaveContext(ctx)) return 0;
  if (ctx->slots.SetFillBrush == nullptr || fill == nullptr) return 1;
  if (Empty(*fill)) return 1;
  DID_Buffer pattern = nullptr;
  OB_FillAttributes solid;
  const OB_FillAttributes* used = fill;
  if (fill->interiorStyle == 3) {
    int found = 0, twoValued = 0;
    DID_FindPatternByKey(ctx->patterns, fill->pattern, &found, &twoValued);
    // When the lookup in ctx->patterns finds nothing, DID_IsTwoValuedPattern has to supply
    // twoValued. If it fails too, the choice below has no basis and the call answers 0 without
    // touching the brush.
    if (!found && !DID_IsTwoValuedPattern(fill->pattern, &twoValued)) return 0;
    // A two-valued pattern gets its brush even under an override; a many-coloured one gets it only
    // when overrideFlags is 0. With flags 1, twoValued 1 leads to a brush and twoValued 0 to the
    // solid fill.
    if (twoValued || !OverrideActive(ctx)) {
      if (!DID_GetPatternBrush(ctx, fill->pattern, fill->patternSize2[0], fill->patternSize2[1],
                               fill->patternSize1[0], fill->patternSize1[1], fill->color, twoValued,
                               &pattern)) {
        // A failed brush does not end the call: SetFillBrush still receives style 3, with a null
        // pattern.
        pattern = nullptr;
      }
    } else {
      // A many-coloured pattern under an override colour is painted solid
      // in that colour.
      solid = *fill;
      solid.interiorStyle = 2;
      used = &solid;
    }
  }
  return ctx->slots.SetFillBrush(ctx, line, used, rasterOp, pattern) == 0 ? 0 : 1;
}

static int DrawPolylinePass(DID_Context* ctx, const HV_PolylineObject* record, int noCull,
                            int rasterOp, int drawState, int extra) {
  if (!DID_HaveContext(ctx)) return 0;
  if (record == nullptr) return 0;
  bool outline;
  if (!PrepareOutline(ctx, record, noCull, rasterOp, drawState, &outline)) return 1;
  const OB_PolylineGeometry& g = record->geometry;
  int result;
  // DrawPolygonSet receives the whole record and so can see the edge flags. A device without that
  // slot gets the same points through DrawPolygon, whose arguments do not include the flags. With
  // neither slot the object counts as drawn.
  if (g.edgeFlags != nullptr && ctx->slots.DrawPolygonSet != nullptr) {
    result = ctx->slots.DrawPolygonSet(ctx, record, extra);
  } else if (ctx->slots.DrawPolygon != nullptr) {
    result = ctx->slots.DrawPolygon(ctx, g.points, g.npoints, g.kind, record->fill.interiorStyle,
                                    record->fill.edgeVisibility, extra);
  } else {
    return 1;
  }
  // Only 0 is turned into the memory error. Other answers pass through Finish, which adds the box
  // for 1 alone.
  if (result == 0) {
    UT_LastError = DID_ERR_MEMORY;
    return 0;
  }
  return Finish(ctx, result, outline, record->extent);
}

int DID_DrawPolyline(DID_Context* ctx, const HV_PolylineObject* record, int noCull, int rasterOp,
                     int drawState, int extra) {
  return WithHollow(DrawPolylinePass, ctx, record, noCull, rasterOp, drawState, extra);
}

static int DrawRegularPolygonPass(DID_Context* ctx, const HV_PolygonObject* record, int noCull,
                                  int rasterOp, int drawState, int extra) {
  if (!DID_HaveContext(ctx)) return 0;
  // A null record sets an error code here, whereas the polyline and conic passes return 0 and
  // leave UT_LastError alone.
  if (record == nullptr) {
    UT_LastError = DID_ERR_NO_CONTEXT;
    return 0;
  }
  bool outline;
  if (!PrepareOutline(ctx, record, noCull, rasterOp, drawState, &outline)) return 1;
  if (ctx->slots.DrawPolygon == nullptr) return 1;
  const OB_PolygonGeometry& g = record->geometry;
  // Missing vertices or a side count below 1 mean nothing to draw, not a failure.
  if (g.vertices == nullptr || g.sides < 1) return 1;
  // The vertex array must hold one point more than there are sides: a six-sided polygon passes 7
  // points.
  const int result =
      ctx->slots.DrawPolygon(ctx, g.vertices, g.sides + 1, OB_CLOSED_POLYGON,
                             record->fill.interiorStyle, record->fill.edgeVisibility, extra);
  if (result == 0) {
    UT_LastError = DID_ERR_MEMORY;
    return 0;
  }
  return Finish(ctx, result, outline, record->extent);
}

int DID_DrawRegularPolygon(DID_Context* ctx, const HV_PolygonObject* record, int noCull,
                           int rasterOp, int drawState, int extra) {
  return WithHollow(DrawRegularPolygonPass, ctx, record, noCull, rasterOp, drawState, extra);
}

static int DrawConicPass(DID_Context* ctx, const HV_ArcObject* record, int noCull, int rasterOp,
                         int drawState, int extra) {
  if (!DID_HaveContext(ctx)) return 0;
  if (record == nullptr) return 0;
  bool outline;
  if (!PrepareOutline(ctx, record, noCull, rasterOp, drawState, &outline)) return 1;
  if (ctx->slots.DrawConic == nullptr) return 1;
  // A 0 from the slot is returned as it is, without setting UT_LastError as the polygon passes do.
  return Finish(ctx, ctx->slots.DrawConic(ctx, record, extra), outline, record->extent);
}

int DID_DrawConic(DID_Context* ctx, const HV_ArcObject* record, int noCull, int rasterOp,
                  int drawState, int extra) {
  return WithHollow(DrawConicPass, ctx, record, noCull, rasterOp, drawState, extra);
}

// Unlike the other outline kinds this one does not go through WithHollow, so interior style 1 gets
// no separate boundary and edge passes.
int DID_DrawPolybezier(DID_Context* ctx, const HV_BezierObject* record, int noCull, int rasterOp,
                       int drawState, int extra) {
  if (!DID_HaveContext(ctx)) return 0;
  if (record == nullptr) return 0;
  bool outline;
  if (!PrepareOutline(ctx, record, noCull, rasterOp, drawState, &outline)) return 1;
  if (ctx->slots.DrawPolybezier == nullptr) return 1;
  const DID_Cubic* cubics = nullptr;
  int count = 0;
  // The whole curve is converted before the first slot call, so a failed conversion draws nothing.
  // A count of 0 skips the loop and still ends in Finish with 1.
  if (!DID_BezierSegmentsToCubics(record, &cubics, &count)) return 0;
  for (int i = 0; i < count; ++i) {
    // Each cubic is a slot call of its own. A 0 stops the loop, leaving the earlier segments drawn
    // and the highlight box out; any other answer counts as success.
    if (ctx->slots.DrawPolybezier(ctx, &cubics[i], extra) == 0) return 0;
  }
  return Finish(ctx, 1, outline, record->extent);
}

// Markers have no fill here, so this uses Visible alone instead of PrepareOutline and takes its
// colour through SetEdgePen. The raster operation and draw state are accepted but not used.
int DID_DrawPolymarker(DID_Context* ctx, const HV_PolymarkerObject* record, double referenceLength,
                       int noCull, int, int, int extra) {
  if (!DID_HaveContext(ctx)) return 0;
  if (record == nullptr) return 0;
  bool outline;
  if (!Visible(ctx, record->extent, noCull, &outline)) return 1;
  if (ctx->slots.SetEdgePen != nullptr) {
    const int pen = ctx->slots.SetEdgePen(ctx, record->marker.color);
    // Any pen answer but 1 is handed back before a marker is drawn, with UT_LastError left as it
    // was.
    if (pen != 1) return pen;
  }
  if (ctx->slots.DrawMarkers == nullptr) return 1;
  if (ctx->slots.DrawMarkers(ctx, record, referenceLength, extra) == 0) {
    UT_LastError = DID_ERR_MEMORY;
    return 0;
  }
  return Finish(ctx, 1, outline, record->extent);
}

int DID_DrawTileArray(DID_Context* ctx, HV_TileArrayObject* record, int noCull, int rasterOp,
                      int drawState, int extra) {
  if (!DID_HaveContext(ctx)) return 0;
  if (record == nullptr || record->geometry.tiles == nullptr ||
      ctx->slots.DrawTileArray == nullptr) {
    return 1;
  }
  bool outline;
  if (!Visible(ctx, record->extent, noCull, &outline)) return 1;
  OB_TileArrayGeometry& g = record->geometry;
  // Guards the two divisions below, which turn cells per tile into a tile's width and height: 16
  // cells at density 8 give w = 2.
  if (g.pathDensity == 0 || g.lineDensity == 0) return 1;
  const double w = g.pathCellsPerTile / static_cast<double>(g.pathDensity);
  const double h = g.lineCellsPerTile / static_cast<double>(g.lineDensity);
  const double x0 = g.position[0], y0 = g.position[1];
  // Widened before multiplying, because 70000 by 70000 tiles is 4.9 billion and would overflow an
  // int. The comparison with tableCount then keeps index inside the tile table.
  const int64_t tiles = static_cast<int64_t>(g.pathTiles) * g.lineTiles;
  if (g.pathTiles <= 0 || g.lineTiles <= 0 || tiles > g.tableCount) return 1;
  int result = 1;
  int index = 0;
  for (int j = 0; j < g.lineTiles; ++j) {
    // index runs on across rows, so the table is read row by row: with 3 tiles per row, j = 1 and
    // k = 2 read entry 5.
    for (int k = 0; k < g.pathTiles; ++k, ++index) {
      HV_TileEntry& tile = g.tiles[index];
      // The slot below receives the address of deviceData and may leave data there, so the entry
      // is given the device's own free and copy functions beforehand.
      tile.freeData = ctx->slots.FreeCellData;
      tile.copyData = reinterpret_cast<OB_CellCopyFn>(ctx->slots.CopyCellData);
      double l, t, r, b;
      DID_ApplyTransform(ctx->current, x0 + k * w, y0 - j * h, &l, &t);
      // The far corner uses k + 1 and j + 1, the same expressions the next tile uses for its near
      // corner. Without rotation both round to the same pixel, leaving no gap: with x0 = 10 and w
      // = 2 the tiles span 10 to 12 and 12 to 14. Rows run towards smaller y.
      DID_ApplyTransform(ctx->current, x0 + (k + 1) * w, y0 - (j + 1) * h, &r, &b);
      result =
          ctx->slots.DrawTileArray(ctx, tile.image, DID_RoundToDevice(l), DID_RoundToDevice(t),
                                   DID_RoundToDevice(r), DID_RoundToDevice(b), &tile.deviceData,
                                   &tile.image, tile.color2, rasterOp, drawState, extra);
    }
  }
  return Finish(ctx, result, outline, record->extent);
}

// Draws the cells by one of two routes. An axis-aligned array that is not mirrored on the device
// goes to DID_DrawCellArrayRaster; the rest is split into a grid of device coordinates and drawn
// through DrawImageInQuad.
int DID_DrawCellArray(DID_Context* ctx, HV_CellArrayObject* record, int noCull, int, int, int) {
  if (!DID_HaveContext(ctx)) return 0;
  if (record == nullptr) return 0;
  OB_CellArrayGeometry& g = record->geometry;
  const int nx = g.nx, ny = g.ny;
  // Besides rejecting an empty grid, this keeps the upper bounds of the clamps below at 1 or more,
  // as std::clamp requires.
  if (nx <= 0 || ny <= 0) return 0;
  bool outline;
  if (!Visible(ctx, record->extent, noCull, &outline)) return 1;
  const OB_Point P = g.corner1, Q = g.corner2, R = g.corner3;
  // P and Q are opposite corners, and R ends the row that starts at P. P (0,10), R (20,10) and Q
  // (20,0) are aligned: P to R is level and R to Q is upright.
  const bool aligned = std::fabs(P.y - R.y) < 1e-6 && std::fabs(Q.x - R.x) < 1e-6;
  // The raster path draws the first row at the top, running right; a cell
  // array mirrored on the device goes the general way, which follows its
  // corners.
  double px, py, qx, qy;
  DID_ApplyTransform(ctx->current, P.x, P.y, &px, &py);
  DID_ApplyTransform(ctx->current, Q.x, Q.y, &qx, &qy);
  // A grid with a single row or column also takes the general route, as does a device without
  // DrawTileArray.
  if (aligned && px <= qx && py <= qy && nx > 1 && ny > 1 && ctx->slots.DrawTileArray != nullptr) {
    DID_DrawCellArrayRaster(ctx, record);
    return Finish(ctx, 1, outline, record->extent);
  }
  if (ctx->slots.DrawImageInQuad == nullptr) return 1;
  // The size of this value is the parallelogram's area and its sign the orientation, which fabs
  // drops below. P (0,0), Q (4,3) and R (4,0) give -12. Near zero the corners lie on one line and
  // there is no area to split.
  const double cross = (Q.x - P.x) * (R.y - P.y) - (Q.y - P.y) * (R.x - P.x);
  // A mirrored axis-aligned cell array is reduced to the pixels it covers
  // before it is split, so its cell counts are not limited here.
  if (std::fabs(cross) < 1e-7 ||
      (!aligned && (nx > DID_CELL_ARRAY_MAX || ny > DID_CELL_ARRAY_MAX))) {
    UT_LastError = DID_ERR_SIZE_LIMIT;
    return 0;
  }
  auto map = [&](OB_Point p) {
    double x, y;
    DID_ApplyTransform(ctx->current, p.x, p.y, &x, &y);
    return UT_Point{static_cast<float>(DID_RoundToDevice(x)),
                    static_cast<float>(DID_RoundToDevice(y))};
  };
  const UT_Point p = map(P), q = map(Q), r = map(R);
  // flag is what tells a black override colour from no override, since both pass 0, 0, 0.
  int rgb[3] = {0, 0, 0}, flag = 0;
  if (OverrideActive(ctx)) {
    for (int i = 0; i < 3; ++i) rgb[i] = ctx->overrideColor[i];
    flag = 1;
  }
  // Stays 1 when the record has neither image nor raster, so such an array counts as drawn.
  int result = 1;
  // The record's own image, else a copy of its raster: the raster's shared
  // view runs from the bottom row up and would turn the cells upside down.
  IMG_Image* copy = g.image == nullptr && g.raster != nullptr ? RAS_ToImage(g.raster) : nullptr;
  // image only borrows: it points at the record's image, at copy, or later at reduced. Only the
  // last two belong to this call.
  IMG_Image* image = g.image != nullptr ? g.image : copy;
  // Cells smaller than a pixel are drawn at the resolution the device
  // shows: no more columns than the row side has pixels, no more rows than
  // the column side.
  IMG_Image* reduced = nullptr;
  if (image != nullptr) {
    // Measured along the sides, so a rotated array is judged by its true length in pixels and not
    // by its bounding box.
    const double across = std::hypot(double(r.x) - p.x, double(r.y) - p.y);
    const double down = std::hypot(double(q.x) - r.x, double(q.y) - r.y);
    // A row of 500 cells over 120.3 pixels is cut to 121 columns, while 3 cells over the same
    // length stay 3. The lower bound of 1 covers a side that has shrunk to nothing.
    const int wantX = static_cast<int>(std::clamp(std::ceil(across), 1.0, double(nx)));
    const int wantY = static_cast<int>(std::clamp(std::ceil(down), 1.0, double(ny)));
    // Scaling runs only when at least one direction shrinks. If it fails or yields an empty image,
    // the full image stays in use and has to pass the size test below.
    if ((wantX < image->Width || wantY < image->Height) &&
        IMG_ScaleImage(image, float(wantX) / float(image->Width),
                       float(wantY) / float(image->Height), nullptr, &reduced) == 0 &&
        reduced != nullptr && reduced->Width >= 1 && reduced->Height >= 1) {
      image = reduced;
    }
  }
  // These tables are shared by all calls, so their contents hold only until the next cell array is
  // drawn, and two calls must not overlap.
  static float columnX[DID_CELL_ARRAY_MAX], columnY[DID_CELL_ARRAY_MAX];
  static float rowX[DID_CELL_ARRAY_MAX], rowY[DID_CELL_ARRAY_MAX];
  // The size tests stand before the split because it writes into tables of fixed length. For a
  // mirrored aligned array, whose cell counts were not limited above, this is where the limit
  // applies.
  if (image != nullptr && image->Width <= DID_CELL_ARRAY_MAX &&
      image->Height <= DID_CELL_ARRAY_MAX &&
      UT_SplitParallelogram(p, r, q, image->Width, image->Height, columnX, columnY, rowX, rowY)) {
    result = ctx->slots.DrawImageInQuad(ctx, image, p.x, p.y, columnX, columnY, rowX, rowY, rgb[0],
                                        rgb[1], rgb[2], flag);
  } else if (image != nullptr) {
    result = 0;
  }
  // Nothing returns between the making of the copy and this point, so both temporary images are
  // released after success and failure alike. A new early return in between would have to release
  // them too, and neither may go before the slot has used image.
  IMG_DestroyImage(reduced);
  IMG_DestroyImage(copy);
  return Finish(ctx, result, outline, record->extent);
}

int DID_DrawPointMarks(DID_Context* ctx, const OB_ColorEntry* colour, const float* xy, int count) {
  if (!DID_HaveContext(ctx)) return 0;
  if (xy == nullptr || count <= 0) return 1;
  // The box holds least x, least y, greatest x and greatest y, starting from the first point:
  // (3,7) and (1,9) give 1, 7, 3, 9.
  float box[4] = {xy[0], xy[1], xy[0], xy[1]};
  for (int i = 1; i < count; ++i) {
    box[0] = std::fmin(box[0], xy[2 * i]);
    box[1] = std::fmin(box[1], xy[2 * i + 1]);
    box[2] = std::fmax(box[2], xy[2 * i]);
    box[3] = std::fmax(box[3], xy[2 * i + 1]);
  }
  if (!DID_IsBoxVisible(ctx, box) || ctx->slots.DrawPointMarks == nullptr) return 1;
  // Only a pen answer of 0 stops the marks, whereas DID_DrawPolymarker insists on 1. Without a
  // SetLinePen slot they are drawn with the pen already in place.
  if (ctx->slots.SetLinePen != nullptr && ctx->slots.SetLinePen(ctx, colour, 0) == 0) return 0;
  return ctx->slots.DrawPointMarks(ctx, xy, count);
}

int DID_DrawBoxOutline(DID_Context* ctx, const float* extent) {
  if (!DID_HaveContext(ctx)) return 0;
  // Passing 1 makes Finish behave as if a draw had just succeeded, so the box appears on its own
  // and without culling. With box display off or the slot empty, the answer is simply 1.
  return Finish(ctx, 1, ctx->boxDisplay != 0, extent);
}
