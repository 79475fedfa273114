// Hit regions: the area in window pixels where a click picks an object. The
// portable core builds, tests and frees regions only through the HITRGN_
// functions below, each of which calls one slot of the process-wide
// HITRGN_OpTable. The rendering backend fills the table once at start-up; an
// empty slot answers a neutral result, so the core runs without any region
// implementation (objects then simply have no regions).
#pragma once

#include "geom/ut_geom.h"

struct HV_ArcObject;
struct HV_BezierObject;
struct HV_CalloutObject;
struct HV_CellArrayObject;
struct HV_PolymarkerObject;
struct HV_TextObject;
struct HV_TileArrayObject;
struct OB_Point;
struct OB_PolylineGeometry;

struct HITRGN_Region {
  void* native;        // backend region handle
  int npoints;         // number of points in `points`
  float* points;       // copy of the points as x, y pairs, or null
  void* nativeWindow;  // drawing window the region was bound to for rasterising
};

// Rasterised region: `width` x `height` bytes row by row, 255 inside, 0
// outside, with a one-byte border of 0 around the region's pixel box.
struct HITRGN_Mask {
  int width;
  int height;
  unsigned char* bytes;
};

struct HITRGN_PointList {
  int count;
  const UT_Point* points;
};

// The 25 slots, in slot order. Slots marked "no dispatcher" are filled by the
// backend but have no HITRGN_ function and no caller.
struct HITRGN_OpTable {
  HITRGN_Region* (*FromConic)(const HV_ArcObject* arc, const UT_Transform* t);          // 0
  HITRGN_Region* (*FromCalloutText)(const HV_CalloutObject* c, const UT_Transform* t);  // 1
  HITRGN_Region* (*FromCellArray)(const HV_CellArrayObject* c, const UT_Transform* t);  // 2
  int (*Equal)(HITRGN_Region* a, HITRGN_Region* b);                        // 3, no dispatcher
  void (*GetBounds)(HITRGN_Region* r, float box[4]);                       // 4
  int (*Rasterize)(HITRGN_Region* r, HITRGN_Mask** mask);                  // 5
  int (*FreeMask)(HITRGN_Mask* mask);                                      // 6
  int (*ContainsPoint)(HITRGN_Region* r, const UT_Point* p);               // 7, no dispatcher
  int (*ContainsAllPoints)(HITRGN_Region* r, const HITRGN_PointList* l);   // 8
  int (*ReleaseCache)(int flag1, int flag2);                               // 9, no dispatcher
  int (*IsEmpty)(HITRGN_Region* r);                                        // 10
  int (*Offset)(HITRGN_Region* r, float dx, float dy);                     // 11
  HITRGN_Region* (*FromPolygon)(const float* xy, int count, int winding);  // 12
  // 13: the filled polygon of the transformed points (repeats dropped); one
  // point gives its pixel square and a nearly straight line a band one pixel
  // wide (two with more than two points) beside it. The line width plays no
  // part. The region keeps the points as its point copy.
  HITRGN_Region* (*FromPolyline)(const OB_PolylineGeometry* g, const UT_Transform* t);
  HITRGN_Region* (*FromPolymarker)(const HV_PolymarkerObject* m, const UT_Transform* t);  // 14
  int (*New)(HITRGN_Region* r);       // 15: makes the empty native region, 0 ok
  void (*Destroy)(HITRGN_Region* r);  // 16: destroys the native region and frees
                                      //     the point copy, never the record
  int (*TestRectangle)(HITRGN_Region* r, float x, float y, float w, float h);  // 17
  // 18, no dispatcher: intersects the region with its own bounding box
  // shortened by dx columns at the right and dy rows at the bottom (both
  // rounded to whole pixels); 1.
  int (*TrimRightBottom)(HITRGN_Region* r, float dx, float dy);
  HITRGN_Region* (*Subtract)(HITRGN_Region* p, HITRGN_Region* q);              // 19, no dispatcher
  HITRGN_Region* (*FromText)(const HV_TextObject* t, const UT_Transform* tr);  // 20
  HITRGN_Region* (*FromTileArray)(const HV_TileArrayObject* t, const UT_Transform* tr);  // 21
  HITRGN_Region* (*Union)(HITRGN_Region* p, HITRGN_Region* q);        // 22, no dispatcher
  HITRGN_Region* (*UnionRect)(HITRGN_Region* r, const float box[4]);  // 23, no dispatcher
  HITRGN_Region* (*Xor)(HITRGN_Region* p, HITRGN_Region* q);          // 24, no dispatcher
};

// The process-wide table, zero at start; the backend fills it at start-up.
HITRGN_OpTable* HITRGN_GetOpTable(void);
// Empties every slot.
void HITRGN_ClearOpTable(void);

// The object-model operations that HITRGN_FromPolybezier needs. The object
// model installs them at start-up; the foundation library cannot link it.
struct HITRGN_ModelServices {
  int (*FlattenPolybezier)(const HV_BezierObject* curve, const UT_Transform* t, int mode,
                           float** xy, int* count);
  int (*MakePointList)(OB_Point** out, int count, const float* xy);
};
// Copies the record; null removes the services.
void HITRGN_SetModelServices(const HITRGN_ModelServices* services);

// The device box {x1, y1, x2, y2} that regions made from now on are asked
// about: a backend may leave out what lies outside it, since a pick only
// tests a few pixels and a region of a whole object can span millions of
// rows. Null asks for whole regions again. The box is copied.
void HITRGN_SetInterest(const float* box);
// 1 with the box while one is set, else 0.
int HITRGN_GetInterest(float box[4]);

// Creation: a new region, or null (also when the slot is empty).
HITRGN_Region* HITRGN_FromConic(const HV_ArcObject* arc, const UT_Transform* t);
HITRGN_Region* HITRGN_FromCalloutText(const HV_CalloutObject* callout, const UT_Transform* t);
HITRGN_Region* HITRGN_FromCellArray(const HV_CellArrayObject* cells, const UT_Transform* t);
HITRGN_Region* HITRGN_FromPolygon(const float* xy, int count, int winding);
HITRGN_Region* HITRGN_FromPolyline(const OB_PolylineGeometry* geometry, const UT_Transform* t);
HITRGN_Region* HITRGN_FromText(const HV_TextObject* text, const UT_Transform* t);
HITRGN_Region* HITRGN_FromTileArray(const HV_TileArrayObject* tiles, const UT_Transform* t);
// Flattens the curve and builds a polyline region of at least two points;
// null when the polyline slot or the object-model services are missing.
HITRGN_Region* HITRGN_FromPolybezier(const HV_BezierObject* curve, const UT_Transform* t);

// Queries and edits.
void HITRGN_GetBounds(HITRGN_Region* region, float box[4]);
// 0 with a new mask; 1 out of memory; 2 empty box or no backend (mask null).
int HITRGN_Rasterize(HITRGN_Region* region, HITRGN_Mask** mask);
int HITRGN_FreeMask(HITRGN_Mask* mask);
int HITRGN_ContainsAllPoints(HITRGN_Region* region, const HITRGN_PointList* points);
// 1 when empty; also 1 for a null region or without a backend.
int HITRGN_IsEmpty(HITRGN_Region* region);
int HITRGN_Offset(HITRGN_Region* region, float dx, float dy);
// The rectangle of round(|width|) x round(|height|) pixels from (round(x),
// round(y)), under the regions' own edge rule (a 1 x 1 box is one pixel):
// 0 outside (also for an empty rectangle), 1 when every pixel of it lies in
// the region, 2 partly inside.
int HITRGN_TestRectangle(HITRGN_Region* region, float x, float y, float width, float height);

// A zeroed record with an empty native region (slot 15 when set); null when
// memory runs out or the backend fails.
HITRGN_Region* HITRGN_New(void);
// Destroys the native region and frees the point copy and the record. The
// backend's destroy slot owns the point copy when it is set; without it the
// point copy is freed here. Null does nothing.
void HITRGN_Destroy(HITRGN_Region* region);
