/*
 * Builds tile arrays while a metafile is read and turns each into one cell array at its end. The
 * begin step makes the object and pushes it on the structure stack; each tile element then fills
 * the slot given by that entry's count, and the end step pops the entry and tries to replace the
 * object. Image memory is charged against a budget held in the load context before it is used. An
 * array refused at its start sets refusedTiles, which lets its tile and end elements pass without
 * an open object.
 */
#include "loader/zxk_tile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "foundation/ut_error.h"
#include "loader/cvt_cells.h"
#include "loader/cvt_points.h"
#include "loader/zxk_driver.h"
#include "loader/zxk_state.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_create.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "raster/img_image.h"

namespace {

// The open tile array on top of the stack, or null.
OB_Object* OpenTileArray(ZXK_LoadContext* context, ZXK_StructureEntry** entry) {
  // Only the top entry counts: a group or marker pushed above the array hides it. *entry points
  // into the stack's block, so it must not be used after another push.
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  if (!top || top->kind != ZXK_ENTRY_OBJECT) return nullptr;
  auto* object = static_cast<OB_Object*>(top->record);
  if (!object || object->kind != OB_KIND_TILE_ARRAY) return nullptr;
  if (entry) *entry = top;
  return object;
}

int EndTileArrayCallback(RTI_ElementInfo* info) {
  return ZXK_EndTileArray(static_cast<ZXK_LoadContext*>(info->user));
}

}  // namespace

int ZXK_SpendImageBudget(ZXK_LoadContext* context, int64_t bytes, const char* who, const char* what,
                         const char* outcome) {
  const int64_t budget = ZXK_ImageBudget(context);
  // Comparing with what is left, rather than adding first, keeps a huge request from overflowing
  // the sum. A refused request charges nothing, so a smaller one may still fit later.
  const int64_t left = budget - context->imageBytes;
  if (bytes >= 0 && bytes <= left) {
    context->imageBytes += bytes;
    return 1;
  }
  UT_Diagnostic(
      "[%s] ***%s %s: its %lld bytes pass the %lld bytes the picture's images may take "
      "(%lld left)***\n",
      who, what, outcome, static_cast<long long>(bytes), static_cast<long long>(budget),
      static_cast<long long>(left));
  return 0;
}

// The negated test sends NaN to 0 along with zero and negative sizes.
int64_t ZXK_ImageBytes(double bytes) {
  // Counts from a file may multiply past any size: saturate.
  if (!(bytes > 0)) return 0;
  // Rounded up: 10 one-bit cells are 1.25 bytes and count as 2. The cap of 2^60 leaves room for
  // the doubling in ZXK_EndTileArray.
  return bytes >= 0x1p60 ? int64_t{1} << 60 : static_cast<int64_t>(std::ceil(bytes));
}

int64_t ZXK_TileArrayImageBytes(const OB_TileArrayGeometry* g) {
  const IMG_Image* first = g->tiles && g->tableCount > 0 ? g->tiles[0].image : nullptr;
  // Without an image in the first slot 32 bits a cell are assumed. For 2 by 3 tiles of 100 by 50
  // cells at 8 bits the result is 30000 bytes; the leading double keeps the product out of integer
  // arithmetic.
  const double bits = first ? std::max(1, first->Format.BitsPerPixel) : 32;
  return ZXK_ImageBytes(double(g->pathTiles) * g->pathCellsPerTile * g->lineTiles *
                        g->lineCellsPerTile * bits / 8);
}

int ZXK_BitonalTile(RTI_ElementInfo* info, void* record, int*) {
  return ZXK_TileElement(static_cast<ZXK_LoadContext*>(info->user), record, 1);
}

int ZXK_Tile(RTI_ElementInfo* info, void* record, int*) {
  return ZXK_TileElement(static_cast<ZXK_LoadContext*>(info->user), record, 0);
}

int ZXK_BeginTileArray(ZXK_LoadContext* context, const RTI_TileArray* element) {
  ZXK_MetafileState* state = ZXK_CurrentState(context);
  OB_Application* app = OB_GetApplication();
  if (!state || !app || !context->sheet) return 0;
  UT_Transform transform;
  ZXK_GetPictureTransform(&transform);
  // Reset here too, so that a refused array that never reached its end element does not affect
  // this one.
  context->refusedTiles = 0;
  // Widened before multiplying, since both counts come from the file. Counts outside 1 to
  // CVT_MAX_TILES are not charged and go on to the converter, whose result decides.
  const int64_t entries = int64_t{element->tilesInPath} * element->tilesInLine;
  if (entries > 0 && entries <= CVT_MAX_TILES &&
      !ZXK_SpendImageBudget(context, entries * int64_t{sizeof(HV_TileEntry)}, "ZXK_BeginTileArray",
                            "Tile array", "left out")) {
    context->dropped[CGM_E_BEGTILEARRAY]++;
    context->refusedTiles = 1;
    return 1;
  }
  auto* record = static_cast<HV_TileArrayObject*>(std::calloc(1, sizeof(HV_TileArrayObject)));
  if (!record) return 0;
  int r = CVT_CgmBeginTileArray2TileArray(&record->geometry, element, state->vdcType,
                                          state->scaleFlag, state->metricScale, &transform);
  if (r != 0) {
    // No object holds the record yet, so it is freed here on either outcome.
    OB_FreeTileArrayRecord(record, 0xFFFFFFFFu, 1);
    return r == 2 ? 1 : 0;
  }
  record->transparencyFlag = state->transparentCellIndicator;
  record->transparentColor = state->transparentCellColor;
  record->group = context->currentGroup;
  // The object takes the record over: a table of up to 2^20 tiles is not
  // copied.
  OB_Object* made = nullptr;
  OB_Sheet* sheet = context->sheet;
  if (OB_CreateObject(&made, 1, sheet, OB_KIND_TILE_ARRAY, sheet->objects.tail, 0, record, 0, 1,
                      0) != 0 ||
      !made)
    return 0;
  // Only the first image of a sheet is noted; ZXK_EndTileArray moves the note to the replacement
  // object.
  if (!OB_SheetMoreOf(sheet)->firstImageObject) {
    if (OB_SheetMore* more = OB_OwnSheetMore(sheet)) more->firstImageObject = made;
  }
  if (context->pendingName[0]) made->name = strdup(context->pendingName);
  context->lastObject = made;
  // Ungrouped objects after a hotspot ask for the sheet to be reordered.
  if (!context->currentGroup && context->hotspotSeen) context->sheet->flags |= OB_SHEET_LOAD_FLAG;
  // Pushed unowned, so freeing the stack with the array still open leaves the object alone. The
  // entry's count starts at 0, which makes the first tile fill slot 0.
  return ZXK_PushStructure(context->stack, ZXK_ENTRY_OBJECT, 0, made) == 0 ? 1 : 0;
}

int ZXK_TileElement(ZXK_LoadContext* context, const void* element, int bitonal) {
  const char* who = bitonal ? "ZXK_BitonalTile" : "ZXK_Tile";
  ZXK_StructureEntry* entry = nullptr;
  OB_Object* object = OpenTileArray(context, &entry);
  // Tiles of a refused array are counted as dropped and reading goes on; without the flag a tile
  // outside an array is an error.
  if (!object && context->refusedTiles) {
    context->dropped[bitonal ? CGM_E_BITONALTILE : CGM_E_TILE]++;
    return 1;
  }
  if (!object) {
    UT_Diagnostic("[%s] *** No Tile Array Element ***\n", who);
    return 0;
  }
  auto* tiles = static_cast<HV_TileArrayObject*>(OB_KindRecord(object));
  ZXK_MetafileState* state = ZXK_CurrentState(context);
  if (!tiles || !state || !context->sheet) return 0;
  OB_TileArrayGeometry& g = tiles->geometry;
  // The slot must lie inside the table the array declared.
  if (entry->count < 0 || entry->count >= g.tableCount || !g.tiles) {
    UT_Diagnostic("[%s] tile %d beyond the %d tiles of the array\n", who, entry->count + 1,
                  g.tableCount);
    return 0;
  }
  HV_TileEntry* slot = &g.tiles[entry->count];
  // A decoded tile takes a bit a cell when bitonal, else a byte (three in
  // direct colour).
  const double cells = double(g.pathCellsPerTile) * g.lineCellsPerTile;
  // The element is read as RTI_Tile only when it is not bitonal, as the two record types differ.
  const bool direct = !bitonal && static_cast<const RTI_Tile*>(element)->colourMode == 1;
  // A tile of 100 by 50 cells costs 625 bytes when bitonal, 5000 with one byte a cell and 15000 in
  // direct colour.
  const int64_t bytes = ZXK_ImageBytes(bitonal ? cells / 8 : cells * (direct ? 3 : 1));
  if (!ZXK_SpendImageBudget(context, bytes, who, "Tile", "left out")) {
    context->dropped[bitonal ? CGM_E_BITONALTILE : CGM_E_TILE]++;
    // A tile left out still uses up its slot, so the ones after it keep their places: if the
    // second of four is refused, the third still goes to slot 2.
    entry->count++;
    return 1;
  }
  ZXK_CgmColorTable table{state->colorCount, state->colorTable};
  int r = bitonal ? CVT_CgmBitonalTile2TileGeometry(
                        slot, static_cast<const RTI_BitonalTile*>(element), g.pathCellsPerTile,
                        g.lineCellsPerTile, g.pathDirection, OB_SheetColorsToWrite(context->sheet),
                        state->colorScale, state->colorOffset, &table)
                  : CVT_CgmTile2TileGeometry(slot, static_cast<const RTI_Tile*>(element),
                                             g.pathCellsPerTile, g.lineCellsPerTile,
                                             g.pathDirection, OB_SheetColorsToWrite(context->sheet),
                                             state->colorScale, state->colorOffset, &table);
  // A failed conversion drops this tile alone; the array stays open and the bytes charged for it
  // stay spent.
  if (r != 0) context->dropped[bitonal ? CGM_E_BITONALTILE : CGM_E_TILE]++;
  entry->count++;
  return 1;
}

int ZXK_EndTileArray(ZXK_LoadContext* context) {
  OB_Object* object = OpenTileArray(context, nullptr);
  if (!object && context->refusedTiles) {
    context->refusedTiles = 0;
    return 1;
  }
  if (!object) return 0;
  // Popped before the conversion, so the array is closed whichever way the rest goes. The entry
  // pointer is not needed, as the object was already fetched.
  ZXK_PopStructure(context->stack, nullptr);
  auto* tiles = static_cast<HV_TileArrayObject*>(OB_KindRecord(object));
  HV_CellArrayObject* cells = nullptr;
  // The one image of all tiles at the first tile's depth, and the raster
  // object's copy of it.
  const int64_t assembled = tiles ? ZXK_TileArrayImageBytes(&tiles->geometry) * 2 : 0;
  const bool fits =
      !tiles || tiles->geometry.tableCount <= 1 ||
      ZXK_SpendImageBudget(context, assembled, "ZXK_EndTileArray", "Tile array", "kept in tiles");
  // The order of the tests matters: when the budget refuses, the conversion is not attempted and
  // the tiles stay as they are.
  if (!tiles || !fits || !OB_TileArrayToCellArray(&cells, tiles) || !cells) {
    // Kept as a tile array rather than lost: the drawing layer draws tile
    // arrays of every kind.
    UT_Diagnostic("[ZXK_EndTileArray] tile array kept: it cannot become a cell array\n");
    context->dropped[CGM_E_ENDTILEARRAY]++;
    return 1;
  }
  OB_Sheet* sheet = context->sheet;
  // Must be asked before the old object is removed, while the pointer can still be matched.
  bool wasFirstImage = sheet && OB_SheetMoreOf(sheet)->firstImageObject == object;
  OB_Object* made = nullptr;
  int ok = OB_NewCellArray(sheet, object, cells, &made) == 0 && made;
  // The new object has its own copy, so the converted record is freed whether or not the creation
  // worked.
  OB_FreeCellArrayRecord(cells, 0xFFFFFFFFu, 1);
  if (!ok) return 0;
  // The name is duplicated while the old object still exists; only then is that object removed
  // from the sheet.
  if (object->name && *object->name) made->name = strdup(object->name);
  OB_RemoveObject(object);
  // A match above means the sheet already has its own block, made when ZXK_BeginTileArray noted
  // the object, so it can be written directly.
  if (wasFirstImage) sheet->more->firstImageObject = made;
  context->lastObject = made;
  return 1;
}

void ZXK_RegisterTileCallbacks(int file) {
  // The begin element is not registered here; ZXK_BeginTileArray has to be called by other means
  // before these callbacks find an open array.
  RTI_RegisterCallback(file, CGM_E_TILE, RTI_AsCallback(ZXK_Tile));
  RTI_RegisterCallback(file, CGM_E_BITONALTILE, RTI_AsCallback(ZXK_BitonalTile));
  RTI_RegisterCallback(file, CGM_E_ENDTILEARRAY, RTI_AsCallback(EndTileArrayCallback));
}
