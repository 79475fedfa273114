// Kind records of the graphic objects: the geometry, attributes, extent and
// group of one object of each kind, the copy and free routines that work on
// them field group by field group under bit masks, and the conversions
// between kind records (tile array and cell array, Bezier curve to polyline,
// anchors to alignments, callout text placement, regular polygon vertices).
#pragma once

#include <cstdint>

#include "geom/ob_geometry.h"
#include "model/ob_attr.h"

struct DID_Cubic;
struct IMG_ColorMap;
struct IMG_Image;
struct OB_ColorEntry;
struct OB_Group;
struct OB_Sheet;
struct RAS_Raster;
struct UT_Transform;

// Masks of whole kind records. Within every record 0x80 selects the extent
// and 0x100 the group; 1023 copies a whole record.
enum : unsigned {
  OB_REC_GEOMETRY = 0x1,
  OB_REC_LINE = 0x2,
  OB_REC_MARKER = 0x4,  // polymarker attributes
  OB_REC_FILL = 0x8,
  OB_REC_TEXT = 0x10,     // text attributes
  OB_REC_CALLOUT = 0x40,  // callout attributes
  OB_REC_EXTENT = 0x80,
  OB_REC_GROUP = 0x100,
  OB_REC_DISPLAY = 0x200,       // symbol instance display record
  OB_REC_TRANSPARENCY = 0x200,  // cell and tile arrays
  OB_REC_ALL = 1023,
};

// ---- text content and text -------------------------------------------------

enum : unsigned {
  OB_CONTENT_TEXT = 1,
  OB_CONTENT_LOCATION = 2,
  OB_CONTENT_FIRST_SET = 4,
  OB_CONTENT_SECOND_SET = 8,
  OB_CONTENT_ALL = 15,
};

// A content's text is freed or replaced only through OB_FreeTextString (or
// the content's and record's copy and free, which use it): it may be carved
// (OB_NewTextString).
struct OB_TextContent {
  uint16_t* text;  // 16-bit characters, zero-terminated, lines split by line feeds; owned
  OB_Point location;
  int32_t firstSetIndex;   // character set of codes outside 161-255 when read
  int32_t secondSetIndex;  // character set of codes 161-255
};

// Text (kind 9, stored in the object).
struct HV_TextObject {
  OB_TextContent content;  // [OB_REC_GEOMETRY]
  float extent[4];
  OB_TextAttributes attributes;  // [OB_REC_TEXT]
  OB_Group* group;
};

// ---- callout ---------------------------------------------------------------

enum : unsigned {
  OB_CALLOUT_GEOMETRY_LEADER = 1,
  OB_CALLOUT_GEOMETRY_CONTENT = 2,
  OB_CALLOUT_GEOMETRY_NAME = 4,
  OB_CALLOUT_GEOMETRY_ALL = 7,
};

// Callout (kind 4, on the heap): a leader from the anchor point (first) to
// the text end (last) and a text placed beyond it.
struct HV_CalloutObject {
  OB_PolylineGeometry leader;  // geometry
  OB_TextContent content;      // geometry
  char* name;                  // geometry: owned, the structure identifier on export
  float extent[4];
  OB_LineAttributes line;        // [OB_REC_LINE]
  OB_TextAttributes text;        // [OB_REC_TEXT]
  OB_CalloutAttributes callout;  // [OB_REC_CALLOUT]
  OB_Group* group;
};

// ---- polyline, polymarker --------------------------------------------------

// Polyline (kind 7, stored in the object).
struct HV_PolylineObject {
  OB_PolylineGeometry geometry;
  float extent[4];
  OB_LineAttributes line;
  OB_FillAttributes fill;  // used when the geometry is closed
  OB_Group* group;
};

enum : unsigned {
  OB_POLYMARKER_COUNT = 1,
  OB_POLYMARKER_POINTS = 2,
  OB_POLYMARKER_ALL = 3,
};

// Polymarker (kind 8, on the heap).
struct HV_PolymarkerObject {
  int32_t npoints;
  OB_Point* points;  // owned
  float extent[4];
  OB_MarkerAttributes marker;  // [OB_REC_MARKER]
  OB_Group* group;
};

// ---- arc -------------------------------------------------------------------

// Arc, circle or ellipse (kind 6, stored in the object).
struct HV_ArcObject {
  OB_ArcGeometry geometry;
  float extent[4];
  OB_LineAttributes line;
  OB_FillAttributes fill;
  OB_Group* group;
};

// ---- regular polygon -------------------------------------------------------

enum : unsigned {
  OB_POLYGON_CENTRE = 1,
  OB_POLYGON_FILLET = 2,
  OB_POLYGON_RADIUS = 4,
  OB_POLYGON_ROTATION = 8,
  OB_POLYGON_SIDES = 0x10,
  OB_POLYGON_VERTICES = 0x20,
  OB_POLYGON_ALL = 63,
};

struct OB_PolygonGeometry {
  OB_Point centre;
  float rotation;  // radians
  float filletRadius;
  float radius;  // distance of the vertices from the centre
  int32_t sides;
  OB_Point* vertices;  // sides + 1 points, the last equal to the first; owned
};

// Regular polygon (kind 14, stored in the object).
struct HV_PolygonObject {
  OB_PolygonGeometry geometry;
  float extent[4];
  OB_LineAttributes line;
  OB_FillAttributes fill;
  OB_Group* group;
};

// ---- symbol instance -------------------------------------------------------

enum : unsigned {
  OB_INSTANCE_SYMBOL = 1,
  OB_INSTANCE_INSERTION = 2,
  OB_INSTANCE_XSCALE = 4,
  OB_INSTANCE_YSCALE = 8,
  OB_INSTANCE_VECTORS = 0x10,
  OB_INSTANCE_ALL = 31,
};

// Symbol instance (kind 15, stored in the object). A symbol point (X, Y)
// lands at (sx bx X + sy ux Y + x, sx by X + sy uy Y + y).
struct HV_SymbolInstanceObject {
  OB_Sheet* symbol;  // library sheet whose objects are the symbol
  float insertX;
  float insertY;
  uint8_t insertFlags;  // first byte of the insertion point's flags
  float xScale;
  float yScale;
  float upVector[2];    // direction of the symbol's y axis
  float baseVector[2];  // direction of the symbol's x axis
  float extent[4];
  OB_SymbolAttributes display;  // [OB_REC_DISPLAY]
  OB_Group* group;
};

// ---- Bezier ----------------------------------------------------------------

// Continuity values of a Bezier curve.
enum : int32_t { OB_BEZIER_CONTINUOUS = 2 };

enum : unsigned {
  OB_BEZIER_CONTINUITY = 1,
  OB_BEZIER_COUNT = 2,
  OB_BEZIER_LIST = 4,
  OB_BEZIER_GEOMETRY_ALL = 7,
};

// Bezier curve (kind 16, stored in the object). A cubic runs from an entry's
// anchor through its outgoing control point and the next entry's incoming
// control point to the next entry's anchor; continuous curves use every
// consecutive pair of entries, discontinuous ones take the entries two by two.
struct HV_BezierObject {
  int32_t continuity;         // OB_BEZIER_CONTINUOUS, anything else discontinuous
  int32_t nanchors;           // entries in `anchors`
  OB_BezierSegment* anchors;  // owned
  float extent[4];            // min x, min y, max x, max y
  OB_LineAttributes line;
  OB_FillAttributes fill;
  OB_Group* group;  // group the object belongs to, or null
};

// ---- cell array ------------------------------------------------------------

// Given a cell array's owned buffer when the record is freed: releases what
// the buffer holds (the block itself is freed by the record).
using OB_CellReleaseFn = void (*)(void* buffer);
// Copies a device's cached cell data.
using OB_CellCopyFn = void* (*)(void* buffer);

enum : unsigned {
  OB_CELL_CORNER1 = 1,
  OB_CELL_CORNER2 = 2,
  OB_CELL_CORNER3 = 4,
  OB_CELL_CORNER4 = 8,
  OB_CELL_NX = 0x10,
  OB_CELL_NY = 0x20,
  OB_CELL_IMAGE = 0x40,  // image, raster object and colour map
  OB_CELL_COLOR2 = 0x80,
  OB_CELL_COLOR1 = 0x100,
  OB_CELL_COMPRESSION = 0x200,
  OB_CELL_ALL = 1023,
};

// Flag bit 0 of a cell array: the image's pixel buffer belongs to the record.
// Bit 1: the owned buffer is the drawing layer's cache record (the transform
// of the last raster draw), never given to the release routine.
enum : uint32_t { OB_CELL_OWNS_PIXELS = 1, OB_CELL_TRANSFORM_CACHE = 2 };

// The four-byte fields come first and the pointers after them, so that no
// padding widens the record that every cell array's object holds.
struct OB_CellArrayGeometry {
  int32_t compression;  // cell-array coding code
  OB_Point corner1;     // the four corners of the cell parallelogram
  OB_Point corner2;
  OB_Point corner3;
  OB_Point corner4;
  int32_t nx;       // cells per row
  int32_t ny;       // rows
  int32_t rasterX;  // device position of the last raster draw; not copied
  int32_t rasterY;
  int32_t releaseWord;
  uint32_t flags;  // OB_CELL_OWNS_PIXELS (cleared in copies), OB_CELL_TRANSFORM_CACHE
  int32_t noutline;
  IMG_Image* image;  // the cells, or null when the raster object holds them
  RAS_Raster* raster;
  OB_ColorEntry* color2;  // foreground of bitonal images
  OB_ColorEntry* color1;  // background of bitonal images
  OB_CellReleaseFn release;
  void* ownedBuffer;       // given to `release` and freed with the record; not copied
  OB_Point* outline;       // owned, in cell units
  IMG_ColorMap* colorMap;  // owned
};

// Cell array (kind 5, kept inside its object).
struct HV_CellArrayObject {
  OB_CellArrayGeometry geometry;
  float extent[4];
  int32_t transparencyFlag;  // cells of the transparent colour are not drawn
  OB_Group* group;
  OB_ColorEntry* transparentColor;
};

// ---- tile array ------------------------------------------------------------

// Tile flag bit 0: a bitonal tile.
enum : uint32_t { OB_TILE_BITONAL = 1 };

struct HV_TileEntry {
  int32_t compression;  // the metafile's tile compression type
  OB_ColorEntry* color1;
  OB_ColorEntry* color2;
  IMG_Image* image;  // owned
  uint8_t* data;     // compressed data, owned
  int32_t dataSize;
  OB_CellReleaseFn freeData;  // the device's cell-data routines and data
  OB_CellCopyFn copyData;
  void* deviceData;
  uint32_t flags;  // OB_TILE_BITONAL; cleared in copies
};

enum : unsigned {
  OB_TILES_POSITION = 0x1,
  OB_TILES_PATH_DIRECTION = 0x2,
  OB_TILES_LINE_DIRECTION = 0x4,
  OB_TILES_PATH_TILES = 0x8,
  OB_TILES_LINE_TILES = 0x10,
  OB_TILES_PATH_CELLS_PER_TILE = 0x20,
  OB_TILES_LINE_CELLS_PER_TILE = 0x40,
  OB_TILES_PATH_DENSITY = 0x80,
  OB_TILES_LINE_DENSITY = 0x100,
  OB_TILES_PATH_OFFSET = 0x200,
  OB_TILES_LINE_OFFSET = 0x400,
  OB_TILES_PATH_CELLS = 0x800,
  OB_TILES_LINE_CELLS = 0x1000,
  OB_TILES_TABLE = 0x2000,
  OB_TILES_COLORMAP = 0x4000,
  OB_TILES_CORNER1 = 0x8000,
  OB_TILES_CORNER2 = 0x10000,
  OB_TILES_CORNER3 = 0x20000,
  OB_TILES_CORNER4 = 0x40000,
  OB_TILES_ALL = 0x7FFFF,
};

struct OB_TileArrayGeometry {
  float position[2];
  int32_t pathDirection;  // 0, 90, 180 or 270
  int32_t lineDirection;  // 90 or 270 (1 for arrays made from cell arrays, as 270)
  int32_t pathTiles;
  int32_t lineTiles;
  int32_t pathCellsPerTile;
  int32_t lineCellsPerTile;
  float pathDensity;  // cells per sheet unit
  float lineDensity;
  int32_t pathOffset;
  int32_t lineOffset;
  int32_t pathCells;
  int32_t lineCells;
  HV_TileEntry* tiles;     // pathTiles x lineTiles, row by row
  int32_t tableCount;      // entries in `tiles`, kept apart from the counts that transforms scale
  IMG_ColorMap* colorMap;  // owned
  OB_Point corners[4];
};

// Tile array (kind 10, on the heap).
struct HV_TileArrayObject {
  OB_TileArrayGeometry geometry;
  float extent[4];
  OB_Group* group;
  int32_t transparencyFlag;
  OB_ColorEntry* transparentColor;
};

// ---- copy and free ---------------------------------------------------------
// Copies take (destination, source, mask), copy the selected field groups
// (owned memory deep-copied, a destination's old string or list freed first)
// and return 1, or 0 as soon as memory runs out (the destination is then
// partly filled). Frees take (record, mask, free-block flag).

// Room for a text of `units` 16-bit characters and its ending zero, made
// by the thousand (a drawing's load): carved from shared chunks
// (OB_NewCarvedBlock). Null for no memory.
uint16_t* OB_NewTextString(size_t units);
// Gives back a text from OB_NewTextString, or frees any other heap text;
// null is ignored.
void OB_FreeTextString(uint16_t* text);
int OB_CopyTextContent(OB_TextContent* dst, const OB_TextContent* src, unsigned mask);
void OB_FreeTextContent(OB_TextContent* content, unsigned mask, int freeBlock);
int OB_CopyTextRecord(HV_TextObject* dst, const HV_TextObject* src, unsigned mask);
void OB_FreeTextRecord(HV_TextObject* record, unsigned mask, int freeBlock);

int OB_CopyCalloutGeometry(HV_CalloutObject* dst, const HV_CalloutObject* src, unsigned mask);
void OB_FreeCalloutGeometry(HV_CalloutObject* record, unsigned mask, int freeBlock);
int OB_CopyCalloutRecord(HV_CalloutObject* dst, const HV_CalloutObject* src, unsigned mask);
void OB_FreeCalloutRecord(HV_CalloutObject* record, unsigned mask, int freeBlock);

int OB_CopyPolylineRecord(HV_PolylineObject* dst, const HV_PolylineObject* src, unsigned mask);
void OB_FreePolylineRecord(HV_PolylineObject* record, unsigned mask, int freeBlock);

int OB_CopyPolymarkerGeometry(HV_PolymarkerObject* dst, const HV_PolymarkerObject* src,
                              unsigned mask);
void OB_FreePolymarkerGeometry(HV_PolymarkerObject* record, unsigned mask, int freeBlock);
int OB_CopyPolymarkerRecord(HV_PolymarkerObject* dst, const HV_PolymarkerObject* src,
                            unsigned mask);
void OB_FreePolymarkerRecord(HV_PolymarkerObject* record, unsigned mask, int freeBlock);

int OB_CopyArcGeometry(OB_ArcGeometry* dst, const OB_ArcGeometry* src, unsigned mask);
void OB_FreeArcGeometry(OB_ArcGeometry* geometry, unsigned mask, int freeBlock);
int OB_CopyArcRecord(HV_ArcObject* dst, const HV_ArcObject* src, unsigned mask);
void OB_FreeArcRecord(HV_ArcObject* record, unsigned mask, int freeBlock);

// Copying the vertices takes the source's list, or computes a new one when
// the source has none.
int OB_CopyPolygonGeometry(OB_PolygonGeometry* dst, const OB_PolygonGeometry* src, unsigned mask);
void OB_FreePolygonGeometry(OB_PolygonGeometry* geometry, unsigned mask, int freeBlock);
int OB_CopyPolygonRecord(HV_PolygonObject* dst, const HV_PolygonObject* src, unsigned mask);
void OB_FreePolygonRecord(HV_PolygonObject* record, unsigned mask, int freeBlock);

int OB_CopySymbolInstanceGeometry(HV_SymbolInstanceObject* dst, const HV_SymbolInstanceObject* src,
                                  unsigned mask);
void OB_FreeSymbolInstanceGeometry(HV_SymbolInstanceObject* record, unsigned mask, int freeBlock);
int OB_CopySymbolInstanceRecord(HV_SymbolInstanceObject* dst, const HV_SymbolInstanceObject* src,
                                unsigned mask);
void OB_FreeSymbolInstanceRecord(HV_SymbolInstanceObject* record, unsigned mask, int freeBlock);

int OB_CopyBezierGeometry(HV_BezierObject* dst, const HV_BezierObject* src, unsigned mask);
void OB_FreeBezierGeometry(HV_BezierObject* record, unsigned mask, int freeBlock);
int OB_CopyBezierRecord(HV_BezierObject* dst, const HV_BezierObject* src, unsigned mask);
void OB_FreeBezierRecord(HV_BezierObject* record, unsigned mask, int freeBlock);

int OB_CopyCellArrayGeometry(OB_CellArrayGeometry* dst, const OB_CellArrayGeometry* src,
                             unsigned mask);
void OB_FreeCellArrayGeometry(OB_CellArrayGeometry* geometry, unsigned mask, int freeBlock);
int OB_CopyCellArrayRecord(HV_CellArrayObject* dst, const HV_CellArrayObject* src, unsigned mask);
void OB_FreeCellArrayRecord(HV_CellArrayObject* record, unsigned mask, int freeBlock);
// The drawing layer's cache record of a cell array (OB_CELL_TRANSFORM_CACHE):
// `reals` zeroed floats (at most 8) from a pool of the process, so that a
// drawing of a million cell arrays makes no heap call for each one it draws
// first; null when memory runs out or for more reals. Freed by
// OB_FreeCellArrayGeometry, or by OB_FreeCellCache.
float* OB_NewCellCache(int reals);
void OB_FreeCellCache(void* cache);

int OB_CopyTileArrayGeometry(OB_TileArrayGeometry* dst, const OB_TileArrayGeometry* src,
                             unsigned mask);
void OB_FreeTileArrayGeometry(OB_TileArrayGeometry* geometry, unsigned mask, int freeBlock);
int OB_CopyTileArrayRecord(HV_TileArrayObject* dst, const HV_TileArrayObject* src, unsigned mask);
void OB_FreeTileArrayRecord(HV_TileArrayObject* record, unsigned mask, int freeBlock);

// Tiles in a tile array's table: pathTiles x lineTiles, 0 when either is not
// above 0 or the product does not fit.
int64_t OB_TileCount(const OB_TileArrayGeometry* geometry);

// ---- conversions -----------------------------------------------------------

// A new cell array record of the tile array (one raster object of all
// tiles; the colour map and the first tile's device data move over). 1 done;
// 0 with *out null for tile types 3 and 4, a degenerate array or no memory.
int OB_TileArrayToCellArray(HV_CellArrayObject** out, HV_TileArrayObject* tiles);
// A new one-tile tile array record of the cell array. 1 done; 0 with *out
// null for a degenerate cell array, an image that cannot be made or no memory.
int OB_CellArrayToTileArray(HV_TileArrayObject** out, const HV_CellArrayObject* cells);

// Cubics a Bezier record may give at once.
enum : int { DID_CUBICS_MAX = 1366 };

// The cubics of a Bezier record in the cubic buffer. 1 done; 0 for a null
// record or out argument, a malformed anchor list, and, with error 4019, a
// curve of more cubics than the buffer holds.
int DID_BezierSegmentsToCubics(const HV_BezierObject* curve, const DID_Cubic** cubics, int* count);

// Flattens every cubic of the curve (through `transform` when given) with
// the tolerance (not above 0: relative to each cubic's size) into one new
// heap array of x, y pairs, all points in order. 1 done (count 0 and no
// array when no point results); 0 for a missing argument, a curve without a
// cubic or a failed flattening.
int OB_FlattenBezier(const HV_BezierObject* curve, const UT_Transform* transform, float tolerance,
                     float** xy, int* count);

// Flattens every cubic of the curve in order (mapped through `transform`
// when given; callers pass mode 0) into one new heap array of x, y float
// pairs, consecutive equal points merged. 1 done, with a null array and
// count 0 when the curve has no cubic; 0 with null and 0 for a null argument,
// a malformed anchor list or coordinates that are not finite.
int OB_FlattenPolybezier(const HV_BezierObject* curve, const UT_Transform* transform, int mode,
                         float** xy, int* count);

// A new open polyline geometry of the flattened curve. 1 done; 0 with *out
// null when fewer than two points result or memory runs out.
int OB_BezierToPolyline(const HV_BezierObject* curve, OB_PolylineGeometry** out, float tolerance);

// Text position `distance` beyond `to` along from -> to, with the anchor
// that keeps the text clear of the leader.
void OB_PlaceCalloutText(const OB_Point* from, const OB_Point* to, float distance, OB_Point* out,
                         int32_t* anchor);

// Fills sides + 1 vertices of the regular polygon into `out`, one side
// horizontal at the bottom before rotation.
void OB_ComputePolygonVertices(OB_Point* out, const OB_PolygonGeometry* polygon);
// Stores a new vertex list in the polygon record (a list already there is
// the caller's to free first). 0 done; 1 with error 6 for no record, error 1
// for fewer than 1 side (or more than the list can hold) or no memory.
int OB_GeneratePolygonVertices(HV_PolygonObject* polygon);

// Gives the hit-region dispatcher the object-model operations it builds
// curve regions with. Called once at start-up.
void OB_InstallHitRegionServices(void);
