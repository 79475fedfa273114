#include "loader/zxk_tile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "loader/cvt_cells.h"
#include "loader/cvt_points.h"
#include "loader/zxk_driver.h"
#include "loader/zxk_state.h"
#include "model/ob_app.h"
#include "model/ob_create.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"

namespace {

// The open tile array on top of the stack, or null.
OB_Object* OpenTileArray(ZXK_LoadContext* context, ZXK_StructureEntry** entry) {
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
  HV_TileArrayObject record{};
  int r = CVT_CgmBeginTileArray2TileArray(&record.geometry, element, state->vdcType,
                                          state->scaleFlag, state->metricScale, &transform);
  if (r != 0) return r == 2 ? 1 : 0;
  record.transparencyFlag = state->transparentCellIndicator;
  record.transparentColor = state->transparentCellColor;
  record.group = context->currentGroup;
  OB_Object* made = nullptr;
  int ok = OB_NewTileArray(context->sheet, &record, &made) == 0 && made;
  OB_FreeTileArrayRecord(&record, 0xFFFFFFFFu, 0);
  if (!ok) return 0;
  if (context->pendingName[0]) made->name = strdup(context->pendingName);
  context->lastObject = made;
  // Ungrouped objects after a hotspot ask for the sheet to be reordered.
  if (!context->currentGroup && context->hotspotSeen) context->sheet->flags |= OB_SHEET_LOAD_FLAG;
  return ZXK_PushStructure(context->stack, ZXK_ENTRY_OBJECT, 0, made) == 0 ? 1 : 0;
}

int ZXK_TileElement(ZXK_LoadContext* context, const void* element, int bitonal) {
  const char* who = bitonal ? "ZXK_BitonalTile" : "ZXK_Tile";
  ZXK_StructureEntry* entry = nullptr;
  OB_Object* object = OpenTileArray(context, &entry);
  if (!object) {
    std::printf("[%s] *** No Tile Array Element ***\n", who);
    return 0;
  }
  auto* tiles = static_cast<HV_TileArrayObject*>(OB_KindRecord(object));
  ZXK_MetafileState* state = ZXK_CurrentState(context);
  if (!tiles || !state || !context->sheet) return 0;
  OB_TileArrayGeometry& g = tiles->geometry;
  // The slot must lie inside the table the array declared.
  if (entry->count < 0 || entry->count >= g.tableCount || !g.tiles) {
    std::printf("[%s] tile %d beyond the %d tiles of the array\n", who, entry->count + 1,
                g.tableCount);
    return 0;
  }
  HV_TileEntry* slot = &g.tiles[entry->count];
  ZXK_CgmColorTable table{state->colorCount, state->colorTable};
  int r = bitonal ? CVT_CgmBitonalTile2TileGeometry(
                        slot, static_cast<const RTI_BitonalTile*>(element), g.pathCellsPerTile,
                        g.lineCellsPerTile, g.pathDirection, context->sheet->colorTable,
                        state->colorScale, state->colorOffset, &table)
                  : CVT_CgmTile2TileGeometry(slot, static_cast<const RTI_Tile*>(element),
                                             g.pathCellsPerTile, g.lineCellsPerTile,
                                             g.pathDirection, context->sheet->colorTable,
                                             state->colorScale, state->colorOffset, &table);
  if (r != 0) context->dropped[bitonal ? CGM_E_BITONALTILE : CGM_E_TILE]++;
  entry->count++;
  return 1;
}

int ZXK_EndTileArray(ZXK_LoadContext* context) {
  OB_Object* object = OpenTileArray(context, nullptr);
  if (!object) return 0;
  ZXK_PopStructure(context->stack, nullptr);
  auto* tiles = static_cast<HV_TileArrayObject*>(OB_KindRecord(object));
  HV_CellArrayObject* cells = nullptr;
  if (!tiles || !OB_TileArrayToCellArray(&cells, tiles) || !cells) {
    // Kept as a tile array rather than lost: the drawing layer draws tile
    // arrays of every kind.
    std::printf("[ZXK_EndTileArray] tile array kept: it cannot become a cell array\n");
    context->dropped[CGM_E_ENDTILEARRAY]++;
    return 1;
  }
  OB_Sheet* sheet = context->sheet;
  bool wasFirstImage = sheet && sheet->firstImageObject == object;
  OB_Object* made = nullptr;
  int ok = OB_NewCellArray(sheet, object, cells, &made) == 0 && made;
  OB_FreeCellArrayRecord(cells, 0xFFFFFFFFu, 1);
  if (!ok) return 0;
  if (object->name && *object->name) made->name = strdup(object->name);
  OB_RemoveObject(object);
  if (wasFirstImage) sheet->firstImageObject = made;
  context->lastObject = made;
  return 1;
}

void ZXK_RegisterTileCallbacks(int file) {
  RTI_RegisterCallback(file, CGM_E_TILE, RTI_AsCallback(ZXK_Tile));
  RTI_RegisterCallback(file, CGM_E_BITONALTILE, RTI_AsCallback(ZXK_BitonalTile));
  RTI_RegisterCallback(file, CGM_E_ENDTILEARRAY, RTI_AsCallback(EndTileArrayCallback));
}
