// Object writers of the export for images: cell arrays (packed or run-length
// cells, or a one-tile tile array for compressed codings) and tile arrays
// with their colour maps.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cgmgen/cgmw_elements.h"
#include "foundation/ut_error.h"
#include "loader/cgmx_descriptors.h"
#include "loader/cgmx_objects.h"
#include "loader/cgmx_state.h"
#include "loader/cvt_cells_export.h"
#include "loader/cvt_points.h"
#include "loader/zxk_driver.h"
#include "loader/zxk_tile.h"
#include "model/ob_app.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "raster/img_colormap.h"
#include "raster/img_image.h"
#include "raster/ras_raster.h"

namespace {

CGMX_ExportState* S() {
  return CGMX_GetExportState();
}

// COLOUR TABLE from index 0 of an RGB colour map's entries; 1 for a map of
// another kind.
int WriteMapTable(const IMG_ColorMap* map) {
  if (!map || map->ComponentCount < 3 || map->Size <= 0 || !map->Planes[0] || !map->Planes[1] ||
      !map->Planes[2])
    return 1;
  std::vector<int> rgb(static_cast<size_t>(map->Size) * 3);
  for (int i = 0; i < map->Size; ++i)
    for (int k = 0; k < 3; ++k) rgb[static_cast<size_t>(i) * 3 + k] = map->Planes[k][i];
  RTI_ColourTable table{0, map->Size, rgb.data()};
  return CGMW_WriteColourTable(&table);
}

// An image made for the write, destroyed with the holder.
struct MadeImage {
  IMG_Image* image = nullptr;
  ~MadeImage() { IMG_DestroyImage(image); }
};

IMG_Image* ToRgb24(IMG_Image* image, MadeImage* holder) {
  if (IMG_ConvertImage(image, nullptr, &IMG_StandardFormats[IMG_FMT_RGB24], &holder->image) != 0)
    return nullptr;
  return holder->image;
}

int WriteTiles(OB_Sheet* sheet, HV_TileArrayObject* array) {
  (void)sheet;
  CGMX_ExportState* s = S();
  const OB_TileArrayGeometry& g = array->geometry;
  int64_t count = OB_TileCount(&g);
  if (count <= 0 || !g.tiles || count > g.tableCount) return 1;
  bool indexed = s->colourMode == 0;
  bool any24 = false;
  for (int64_t i = 0; i < count; ++i)
    if (g.tiles[i].image && IMG_GetBitsPerPixel(g.tiles[i].image) == 24) any24 = true;
  bool direct = !indexed || !g.colorMap || any24;
  RTI_TileArray begin{};
  if (CVT_TileArray2CgmBeginTileArray(&begin, &g, direct ? 1 : 0, 0, 1, s->inverseScale)) return 1;
  // Directions in degrees become the element's codes.
  if (begin.cellPath >= 90) begin.cellPath /= 90;
  begin.lineProgression = begin.lineProgression == 270 || begin.lineProgression == 1 ? 1 : 0;
  if (direct) {
    if (indexed && CGMW_WriteMode(CGM_E_COLRMODE, 1)) return 1;
  } else if (WriteMapTable(g.colorMap)) {
    return 1;
  }
  if (CGMW_WriteBeginTileArray(&begin)) return 1;
  CVT_ExportColorList colours{s->colourCount, s->colours};
  for (int64_t i = 0; i < count; ++i) {
    HV_TileEntry tile = g.tiles[i];
    MadeImage converted;
    int r;
    if (tile.flags & OB_TILE_BITONAL) {
      CVT_ExportBitonalTile out;
      // Model colours are 0..255, the extent the export declares.
      r = CVT_BitonalTile2TileGeometry(&out, &tile, 1.0f, 0.0f, &colours, direct ? 1 : 0);
      if (r == 0) r = CGMW_WriteBitonalTile(&out.tile);
      CVT_FreeExportBitonalTile(&out);
    } else {
      if (direct && tile.image && IMG_GetBitsPerPixel(tile.image) != 24) {
        tile.image = ToRgb24(tile.image, &converted);
        if (!tile.image) return 1;
      }
      CVT_ExportTile out;
      r = CVT_TileGeometry2CGMTile(&out, &tile, direct ? 1 : 0);
      if (r == 0) r = CGMW_WriteTile(&out.tile);
      CVT_FreeExportTile(&out);
    }
    if (r) return 1;
  }
  if (CGMW_WriteNoParam(CGM_E_ENDTILEARRAY)) return 1;
  if (indexed) {
    if (!direct && CGMX_WriteColourTableElement()) return 1;
    if (direct && CGMW_WriteMode(CGM_E_COLRMODE, 0)) return 1;
  }
  return 0;
}

}  // namespace

int CGMX_WriteTileArrayObject(OB_Sheet* sheet, OB_Object* object) {
  if (CGMX_UpdateFigure(object->figurePart)) return 1;
  auto* array = static_cast<HV_TileArrayObject*>(object->record.heap);
  if (!array) return 1;
  if (S()->options.version == 4) return WriteTiles(sheet, array);
  // Version 1 has no tile arrays: the tiles go out as one cell array, made
  // from a copy, within what a picture's images may take when loading; an
  // array that cannot become one fails the save rather than being lost.
  const OB_TileArrayGeometry& g = array->geometry;
  const bool tiled = g.tiles && g.tableCount > 0 && g.tiles[0].image;
  const int64_t bytes = ZXK_TileArrayImageBytes(&g);
  HV_TileArrayObject copy{};
  HV_CellArrayObject* cells = nullptr;
  int r = 1;
  if (tiled && bytes <= ZXK_PICTURE_IMAGE_BUDGET &&
      OB_CopyTileArrayRecord(&copy, array, OB_REC_ALL) && OB_TileArrayToCellArray(&cells, &copy) &&
      cells) {
    OB_Object temp{};
    temp.kind = OB_KIND_CELL_ARRAY;
    temp.figurePart = object->figurePart;
    temp.record.cells = *cells;  // read only: the blocks stay the record's
    r = CGMX_WriteCellArrayObject(sheet, &temp);
  } else {
    UT_Diagnostic(
        "[CGMX_WriteTileArrayObject] ***A tile array of %lld bytes cannot become the cell "
        "array version 1 needs***\n",
        static_cast<long long>(bytes));
  }
  if (cells) OB_FreeCellArrayRecord(cells, OB_REC_ALL, 1);
  OB_FreeTileArrayRecord(&copy, OB_REC_ALL, 0);
  return r;
}

int CGMX_WriteCellArrayObject(OB_Sheet* sheet, OB_Object* object) {
  CGMX_ExportState* s = S();
  auto* cells = static_cast<HV_CellArrayObject*>(OB_KindRecord(object));
  if (!cells) return 1;
  if (CGMX_UpdateFigure(object->figurePart)) return 1;
  bool v4 = s->options.version == 4;
  int coding = cells->geometry.compression;
  if (!v4 && coding > 1) coding = 0;
  if (!s->options.binary) {
    // Clear text has no run-length form: run-length cells go out packed;
    // compressed images cannot be written at all.
    if (coding > 1) {
      UT_LastError = 1006;
      return 1;
    }
    coding = 1;
  }
  if (v4) {
    RTI_TransparentCellColour transparent{};
    transparent.indicator = cells->transparencyFlag ? 1 : 0;
    if (CGMX_ColourOf(cells->transparentColor, &transparent.colour) ||
        CGMW_WriteTransparentCellColour(&transparent))
      return 1;
  }
  if (coding > 1) {
    HV_TileArrayObject* tiles = nullptr;
    if (!OB_CellArrayToTileArray(&tiles, cells) || !tiles) return 1;
    int r = WriteTiles(sheet, tiles);
    OB_FreeTileArrayRecord(tiles, OB_REC_ALL, 1);
    return r;
  }
  MadeImage made, converted;
  IMG_Image* image = cells->geometry.image;
  if (!image && cells->geometry.raster) image = made.image = RAS_ToImage(cells->geometry.raster);
  if (!image) return 1;
  int bpp = IMG_GetBitsPerPixel(image);
  MadeImage reduced;
  if (!v4 && bpp >= 24) {
    // Version-1 pictures get an 8-bit copy of deep cells, with its map.
    if (IMG_ConvertImage(image, nullptr, &IMG_StandardFormats[IMG_FMT_INDEXED8], &reduced.image) ==
            0 &&
        reduced.image) {
      image = reduced.image;
      bpp = 8;
    }
  }
  IMG_ColorMap* map = IMG_GetColorMap(image);
  bool withMap = map && bpp == 8 && IMG_GetFormatId(image) == IMG_FMT_INDEXED8;
  if (!withMap && bpp != 1 && bpp != 24) {
    image = ToRgb24(image, &converted);
    if (!image) return 1;
    bpp = 24;
  }
  int cellsMode = bpp == 24 ? 1 : 0;
  if (withMap && WriteMapTable(map)) return 1;
  HV_CellArrayObject temp = *cells;
  temp.geometry.image = image;
  temp.geometry.compression = coding;
  CVT_ExportCells out;
  if (CVT_CellArray2CgmCellArray(&out, 0, 1, s->inverseScale, cellsMode, &temp, s->cellIntegerType))
    return 1;
  int r = 0;
  if (cellsMode != s->colourMode) r = CGMW_WriteMode(CGM_E_COLRMODE, cellsMode);
  if (r == 0) r = CGMW_WriteCellArray(&out.cells);
  if (r == 0 && cellsMode != s->colourMode) r = CGMW_WriteMode(CGM_E_COLRMODE, s->colourMode);
  CVT_FreeExportCells(&out);
  if (r == 0 && withMap && s->colourMode == 0) r = CGMX_WriteColourTableElement();
  return r;
}
