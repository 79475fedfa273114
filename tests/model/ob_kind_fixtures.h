// Kind records of every graphic kind for the object-model tests: small,
// with every owned list and string filled, ready to be handed to an object.
#pragma once

#include <cstdlib>
#include <cstring>

#include "model/ob_app.h"
#include "model/ob_group_property.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_template.h"
#include "raster/img_image.h"

namespace obtest {

// NewRecord has a case for each of these ten kinds. A kind listed here without a case there would
// get a null record, which Add would hand straight to OB_CreateObject.
constexpr int kAllKinds[] = {OB_KIND_CALLOUT,    OB_KIND_CELL_ARRAY,      OB_KIND_ARC,
                             OB_KIND_POLYLINE,   OB_KIND_POLYMARKER,      OB_KIND_TEXT,
                             OB_KIND_TILE_ARRAY, OB_KIND_REGULAR_POLYGON, OB_KIND_SYMBOL_INSTANCE,
                             OB_KIND_BEZIER};

// Point i lies at (x + i * dx, y + i * dy) with z 0, so Points(3, 0, 0, 4, 2) gives (0, 0), (4,
// 2), (8, 4). The block comes from calloc and belongs to the caller, which normally parks it in a
// record that frees it later.
inline OB_Point* Points(int n, float x, float y, float dx, float dy) {
  auto* p = static_cast<OB_Point*>(std::calloc(static_cast<size_t>(n), sizeof(OB_Point)));
  for (int i = 0; i < n; ++i) p[i] = {x + i * dx, y + i * dy, 0};
  return p;
}

// Widens byte by byte without decoding, so a multi-byte character becomes several units. The extra
// zeroed unit from calloc is the terminator.
inline uint16_t* Wide(const char* text) {
  const size_t n = std::strlen(text);
  auto* w = static_cast<uint16_t*>(std::calloc(n + 1, sizeof(uint16_t)));
  // Going through uint8_t keeps a byte above 0x7f from being sign-extended: 0xe9 becomes 0x00e9,
  // not 0xffe9.
  for (size_t i = 0; i < n; ++i) w[i] = static_cast<uint8_t>(text[i]);
  return w;
}

inline IMG_Image* Image(int width, int height, uint8_t fill) {
  IMG_Image* image = nullptr;
  const IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1)};
  IMG_CreateImage(&image, &IMG_StandardFormats[IMG_FMT_RGB24], width, height, attrs, 1);
  // The size is taken from RowBytes rather than from width * 3, so any row padding is filled as
  // well. When creation fails the result is null and nothing is written.
  if (image) std::memset(image->Pixels, fill, static_cast<size_t>(image->RowBytes) * height);
  return image;
}

// Gives a record the sheet's default attributes. A null destination skips that bundle, which is
// how the callout, having a line but no fill, uses it.
inline void Bundles(OB_Sheet* s, OB_LineAttributes* line, OB_FillAttributes* fill) {
  if (line) OB_CopyLineAttributes(line, &OB_SheetDefaultsOf(s)->line, OB_LINE_ALL);
  if (fill) OB_CopyFillAttributes(fill, &OB_SheetDefaultsOf(s)->fill, OB_FILL_ALL);
}

// A new zeroed block of the kind's record, filled around (x, y).
inline void* NewRecord(OB_Sheet* s, int kind, float x, float y) {
  // Each case starts from calloc, so whatever it does not set is zero or null. Nested strings and
  // lists get heap blocks of their own because the object made from the record will own and free
  // them.
  switch (kind) {
    case OB_KIND_CALLOUT: {
      auto* r = static_cast<HV_CalloutObject*>(std::calloc(1, sizeof(HV_CalloutObject)));
      r->leader = {OB_POLYLINE, 2, Points(2, x, y, 10, 5), nullptr};
      r->content.text = Wide("note");
      // The leader runs from (x, y) to (x + 10, y + 5). The text sits at 1.2 times that offset, on
      // the same line just past the leader's end.
      r->content.location = {x + 12, y + 6, 0};
      r->name = strdup("callout");
      Bundles(s, &r->line, nullptr);
      OB_CopyTextAttributes(&r->text, &OB_SheetDefaultsOf(s)->text, OB_TEXT_ALL);
      r->callout = {1, 2.5f, 0};
      return r;
    }
    case OB_KIND_CELL_ARRAY: {
      auto* r = static_cast<HV_CellArrayObject*>(std::calloc(1, sizeof(HV_CellArrayObject)));
      OB_CellArrayGeometry& g = r->geometry;
      g.compression = 1;
      // corner1 and corner2 are diagonal opposites, corner3 and corner4 the other two. The 8 by 4
      // rectangle over 4 by 2 cells makes every cell 2 units square, and the image below has one
      // pixel per cell.
      g.corner1 = {x, y + 4, 0};
      g.corner2 = {x + 8, y, 0};
      g.corner3 = {x + 8, y + 4, 0};
      g.corner4 = {x, y, 0};
      g.nx = 4;
      g.ny = 2;
      g.image = Image(4, 2, 0x5a);
      g.flags = OB_CELL_OWNS_PIXELS;
      // The outline does not follow x and y: it is (0, 0), (1, 1), (2, 2) wherever the array is
      // placed. noutline has to match the number of points allocated here.
      g.outline = Points(3, 0, 0, 1, 1);
      g.noutline = 3;
      return r;
    }
    case OB_KIND_ARC: {
      auto* r = static_cast<HV_ArcObject*>(std::calloc(1, sizeof(HV_ArcObject)));
      // Both end points lie at distance 5 from the centre (x, y), one to the right and one above,
      // so they agree with the two radii.
      r->geometry = {OB_ARC_OPEN, {x, y, 0}, 5, 5, 0, {x + 5, y, 0}, {x, y + 5, 0}};
      Bundles(s, &r->line, &r->fill);
      return r;
    }
    case OB_KIND_POLYLINE: {
      auto* r = static_cast<HV_PolylineObject*>(std::calloc(1, sizeof(HV_PolylineObject)));
      r->geometry = {OB_POLYLINE, 3, Points(3, x, y, 4, 2), nullptr};
      Bundles(s, &r->line, &r->fill);
      return r;
    }
    case OB_KIND_POLYMARKER: {
      auto* r = static_cast<HV_PolymarkerObject*>(std::calloc(1, sizeof(HV_PolymarkerObject)));
      r->npoints = 2;
      r->points = Points(2, x, y, 3, 3);
      OB_CopyMarkerAttributes(&r->marker, &OB_SheetDefaultsOf(s)->marker, OB_MARKER_ALL);
      return r;
    }
    case OB_KIND_TEXT: {
      auto* r = static_cast<HV_TextObject*>(std::calloc(1, sizeof(HV_TextObject)));
      r->content.text = Wide("label");
      r->content.location = {x, y, 0};
      OB_CopyTextAttributes(&r->attributes, &OB_SheetDefaultsOf(s)->text, OB_TEXT_ALL);
      return r;
    }
    case OB_KIND_TILE_ARRAY: {
      auto* r = static_cast<HV_TileArrayObject*>(std::calloc(1, sizeof(HV_TileArrayObject)));
      OB_TileArrayGeometry& g = r->geometry;
      g.position[0] = x;
      g.position[1] = y;
      g.lineDirection = 270;
      g.pathTiles = 2;
      g.lineTiles = 1;
      // The counts must agree: 2 tiles of 2 cells give pathCells 4, and 1 tile of 2 cells gives
      // lineCells 2. At density 1 that is 4 by 2 units, the extent the corners below span from (x,
      // y) to (x + 4, y - 2).
      g.pathCellsPerTile = g.lineCellsPerTile = 2;
      g.pathDensity = g.lineDensity = 1;
      g.pathCells = 4;
      g.lineCells = 2;
      g.tiles = static_cast<HV_TileEntry*>(std::calloc(2, sizeof(HV_TileEntry)));
      // The number of entries allocated, kept apart from pathTiles * lineTiles although both are 2
      // here.
      g.tableCount = 2;
      for (int i = 0; i < 2; ++i) {
        g.tiles[i].compression = 1;
        // The loop index is the fill value, so the two tiles differ in their pixels.
        g.tiles[i].image = Image(2, 2, static_cast<uint8_t>(i));
        g.tiles[i].data = static_cast<uint8_t*>(std::calloc(3, 1));
        g.tiles[i].dataSize = 3;
      }
      g.corners[0] = {x, y, 0};
      g.corners[1] = {x + 4, y - 2, 0};
      g.corners[2] = {x + 4, y, 0};
      g.corners[3] = {x, y - 2, 0};
      return r;
    }
    case OB_KIND_REGULAR_POLYGON: {
      auto* r = static_cast<HV_PolygonObject*>(std::calloc(1, sizeof(HV_PolygonObject)));
      r->geometry.centre = {x, y, 0};
      r->geometry.radius = 3;
      r->geometry.sides = 6;
      // Computes the vertices from the centre, radius and sides, so it has to follow those
      // assignments.
      OB_GeneratePolygonVertices(r);
      Bundles(s, &r->line, &r->fill);
      return r;
    }
    case OB_KIND_SYMBOL_INSTANCE: {
      auto* r =
          static_cast<HV_SymbolInstanceObject*>(std::calloc(1, sizeof(HV_SymbolInstanceObject)));
      r->insertX = x;
      r->insertY = y;
      r->xScale = r->yScale = 1;
      // Up (0, 1) and base (1, 0) stand the instance upright. The symbol pointer itself stays null
      // from calloc.
      r->upVector[1] = 1;
      r->baseVector[0] = 1;
      r->display.propertyName = strdup("part");
      return r;
    }
    case OB_KIND_BEZIER: {
      auto* r = static_cast<HV_BezierObject*>(std::calloc(1, sizeof(HV_BezierObject)));
      r->continuity = OB_BEZIER_CONTINUOUS;
      r->nanchors = 2;
      r->anchors = static_cast<OB_BezierSegment*>(std::calloc(2, sizeof(OB_BezierSegment)));
      // At the outer ends the control point coincides with the anchor, while the two inner ones
      // lie 4 above, so the curve from (x, y) to (x + 4, y) bulges upward.
      r->anchors[0] = {{x, y, 0}, {x, y, 0}, {x, y + 4, 0}};
      r->anchors[1] = {{x + 4, y + 4, 0}, {x + 4, y, 0}, {x + 4, y, 0}};
      Bundles(s, &r->line, &r->fill);
      return r;
    }
    default:
      return nullptr;
  }
}

// An object of the kind made around (x, y) and inserted after `after`
// (null: at the head) in the sheet or group.
inline OB_Object* Add(void* container, OB_Sheet* sheet, int kind, float x, float y,
                      OB_ListLink* after) {
  // The attribute defaults come from the sheet even when the container is a group, which is why
  // both are passed.
  void* record = NewRecord(sheet, kind, x, y);
  OB_Object* object = nullptr;
  OB_CreateObject(&object, 0, container, kind, after, 0, record, 0, 1, 0);
  // In-place records were copied word by word: only the block is left.
  if (!OB_IsHeapKind(kind)) std::free(record);
  return object;
}

// Reads the list's tail anew on each call, so objects appended one after another keep the order of
// the calls.
inline OB_Object* Append(OB_Sheet* sheet, int kind, float x = 0, float y = 0) {
  return Add(sheet, sheet, kind, x, y, sheet->objects.tail);
}

// Gives the group a text property of that value; true when it was added.
inline bool AddTextProperty(OB_Group* group, const char* name, const char* value) {
  TA_Definition* definition = nullptr;
  // The value list ends with a null pointer, so exactly one value is defined.
  const char* values[] = {value, nullptr};
  // The two calls report success differently: TA_Define with 1, OB_AddGroupProperty with 0.
  if (TA_Define(name, "text", values, nullptr, nullptr, &definition) != 1) return false;
  OB_GroupProperty* property = nullptr;
  const bool added = OB_AddGroupProperty(group, definition, &property) == 0;
  // Runs whether or not the property was added, so the definition does not outlive the call.
  TA_FreeDefinition(definition, TA_MASK_ALL, 1);
  return added;
}

}  // namespace obtest
