// Geometry that drawing and export need beyond the stored objects: the arrow
// head at the start of a callout leader and its halo, the halo copy of a
// leader, the background box behind a text, and the outlines of objects as
// point lists (closed figures, sheet outlines, picking Beziers). Every
// builder fills a polyline kind record or an array of polyline geometries,
// so that the drawing layer and the exporter treat the result like any
// polyline.
//
// Results follow the object model: 0 done, 1 failed with the error code set.
#pragma once

#include "geom/ut_geom.h"
#include "model/ob_kinds.h"

struct DID_Context;
struct OB_ColorEntry;
struct OB_Object;
struct OB_Sheet;

// Arrow-head length per unit of the callout text's character height.
constexpr float OB_ARROW_LENGTH_FACTOR = 0.9090909f;

// The point `distance` along the polyline from its first point; returns the
// index of the segment it lies on. A polyline not longer than the distance
// (or without points) gives its first point and 0. `fromStart` is kept for
// callers; the walk always starts at the first point.
int OB_PointAlongPolyline(const OB_Point* points, int count, float distance, int fromStart,
                          OB_Point* out);
// Tip at the first point, two barbs across the polyline at `length` from the
// tip and length / 4 to each side, and the base where the barbs cross the
// polyline. A polyline shorter than the length collapses the head onto its
// first point. Point flags of the results are 0.
void OB_MakeArrowHead(OB_Point* tip, OB_Point* barb1, OB_Point* barb2, OB_Point* base,
                      const OB_Point* points, int count, float length);
// The arrow head of a callout leader: `head` receives tip, barb 1, barb 2
// and the tip again; `leaderStart` the base, where the leader line now
// starts. The length follows the text's character height. 0.
int OB_MakeCalloutArrowHead(const HV_PolylineObject* leader, const HV_TextObject* text,
                            OB_Point* head, OB_Point* leaderStart);
// Moves both barbs of `head` outward by half the halo record's line width
// and turns the halo record into the arrow-head polygon: closed, the four
// head points (borrowed: set the points to null before freeing the record;
// the record's own point list is freed here), width 0, solid, no edge; the
// colours stay. 0.
int OB_MakeArrowHeadHalo(OB_Sheet* sheet, OB_Point* head, HV_PolylineObject* halo);
// A closed solid polygon record over the four head points (borrowed) in the
// colour, without edge, extent computed. 0.
int OB_MakeArrowHeadPolygon(OB_Point* head, OB_ColorEntry* colour, HV_PolylineObject* out);

struct OB_HaloRequest {
  OB_Sheet* sheet;                // converts between sheet units and device pixels
  OB_ColorEntry* haloColour;      // line and fill colour of the halo
  const OB_LineAttributes* line;  // the callout's line attributes
  const HV_PolylineObject* leader;
  HV_PolylineObject* out;  // filled with a copy that owns its points
};
// The halo copy of a leader: three times the line width, at least 7 device
// pixels wide, in the halo colour with its edge visible; extent computed.
// 0; 1 with error 6 for a missing record, 1 when memory runs out.
int OB_MakeHaloPolyline(const OB_HaloRequest* request);
// Zeroes a polyline record; 1.
int OB_ClearPolylineRecord(void* unused, HV_PolylineObject* record);
// The closed 5-point box of the text's extent, grown by `margin` on every
// side in halo mode 2, filled with the background style in the colour and
// without edge. The points live in the drawing state's text-box buffer, so
// the record is valid only until the next call (its points are never to be
// freed). 0.
int OB_MakeTextBoxPolygon(OB_ColorEntry* colour, int haloMode, float margin,
                          const HV_TextObject* text, HV_PolylineObject* out);

struct OB_BezierSheetRequest {
  OB_Object* object;  // a Bezier lying in a sheet, directly or through its group
  float* xy;          // out: new array of x, y pairs, the caller frees it
  int count;          // out: points
};
// The flattened points of a Bezier through its sheet's placement. 0; 1 with
// error 6 for a missing request, 5 for another kind or an object without a
// sheet, 1 when flattening fails.
int OB_FlattenBezierInSheet(OB_BezierSheetRequest* request);

// Outline records a graphic object contributes (symbol instances: those of
// their symbol's objects); 0 for other kinds.
int OB_CountOutlineRecords(OB_Object* object);
// The outlines of graphic objects of one sheet: with `placed` 1 through the
// placement of the first object's sheet, else in sheet coordinates. 0 with a
// new array (OB_FreePolylineArray) or with none when nothing has an outline;
// 1 with error 6 (missing outputs), 5 (first object not in a sheet, or a
// symbol without its sheet), 1 (memory, or more records than counted).
// Texts need the context for their glyph outlines; without one their
// records stay empty.
int OB_GetObjectOutlines(DID_Context* context, OB_Object** objects, int count,
                         OB_PolylineGeometry** records, int* recordCount, int placed);

struct OB_SheetOutlineRequest {
  DID_Context* context;
  OB_Sheet* sheet;
  OB_PolylineGeometry* records;  // out
  int count;                     // out: the records counted beforehand
};
// The outlines of every object of a sheet through its placement; a
// placeholder sheet gives one closed rectangle of its extent. Records that
// stay unfilled have no points. Errors 6, 5 (not a sheet), 1.
int OB_GetSheetOutlines(OB_SheetOutlineRequest* request);
// Frees each record's lists and the block; 0 (also for null).
int OB_FreePolylineArray(OB_PolylineGeometry* records, int count);

// The placement [s, 0, 0, s, ox, oy] of a sheet's coordinates in its window.
UT_Transform OB_SheetPlacement(const OB_Sheet* sheet);
// The map that applies `first`, then `second`.
UT_Transform OB_ThenTransform(const UT_Transform& first, const UT_Transform& second);

// The five points (x1, y1), (x1, y2), (x2, y2), (x2, y1), (x1, y1) of a box,
// through `t` when given, flags set to `flags`.
void OB_BoxToPoints(const float* box, const UT_Transform* t, int32_t flags, OB_Point* out);
// Characters of a text after its group-property reference is replaced
// (line feeds included); 0 for an empty text.
int OB_CountTextCharacters(const uint16_t* text, OB_Group* group);
