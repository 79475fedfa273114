// Drawing of the graphic objects, one routine per kind record: each culls
// the object by its extent against the current clip list, sets pen and brush
// from the record's line and fill bundles, calls the device slot of its kind
// and outlines the extent afterwards while box display is on.
//
// The common trailing arguments: `noCull` 1 draws without the clip test and
// without box display, DID_BOX_MET without the clip test when the caller has
// just found the extent meeting the current clip; `rasterOp` is the logical operation handed to
// slot 48; `drawState` is handed on to the tile slot only; `extra` goes unchanged to the drawing
// slot. Results: 1 (also when the object is culled or there is nothing to draw), 0 with a DID_Error
// code where a routine says so.
#pragma once

#include "DID/draw/did_context.h"

constexpr int DID_BOX_MET = 2;

struct HV_BezierObject;
struct HV_CellArrayObject;
struct HV_PolygonObject;
struct HV_TileArrayObject;

// Slot 48 with the bundles; a pattern fill gets its brush from the pattern
// cache, a multi-valued pattern under an override colour is painted solid.
int DID_SetPenAndFill(DID_Context* ctx, const OB_LineAttributes* line,
                      const OB_FillAttributes* fill, int rasterOp, int drawState);

int DID_DrawPolyline(DID_Context* ctx, const HV_PolylineObject* record, int noCull, int rasterOp,
                     int drawState, int extra);
int DID_DrawRegularPolygon(DID_Context* ctx, const HV_PolygonObject* record, int noCull,
                           int rasterOp, int drawState, int extra);
int DID_DrawConic(DID_Context* ctx, const HV_ArcObject* record, int noCull, int rasterOp,
                  int drawState, int extra);
int DID_DrawPolybezier(DID_Context* ctx, const HV_BezierObject* record, int noCull, int rasterOp,
                       int drawState, int extra);
// Markers scale with `referenceLength` (the larger side of the sheet's
// extent); only the edge pen in the marker colour is set.
int DID_DrawPolymarker(DID_Context* ctx, const HV_PolymarkerObject* record, double referenceLength,
                       int noCull, int rasterOp, int drawState, int extra);
int DID_DrawTileArray(DID_Context* ctx, HV_TileArrayObject* record, int noCull, int rasterOp,
                      int drawState, int extra);
int DID_DrawCellArray(DID_Context* ctx, HV_CellArrayObject* record, int noCull, int rasterOp,
                      int drawState, int extra);
// Marks around `count` world points (x, y pairs) in the colour, when their
// bounding box is visible.
int DID_DrawPointMarks(DID_Context* ctx, const OB_ColorEntry* colour, const float* xy, int count);
// Slot 6 on an extent while box display is on.
int DID_DrawBoxOutline(DID_Context* ctx, const float* extent);

enum : int { DID_CELL_ARRAY_MAX = 2048 };
