// Point lists of lines, polygons, markers, polygon sets, Beziers and
// symbols in both directions; styled polylines expanded into dash pairs for
// export; pattern table entries to and from images; BEGIN TILE ARRAY
// parameters; line widths and marker sizes as size values.
//
// Imports return 0, 1 (no memory or unusable data; nothing half-built is
// left) or 2 (negative point count). Exports return 0 or 1, and hand out
// malloc'ed point arrays that the caller frees.
#pragma once

#include <cstdint>

#include "cgmgen/cgm_records.h"
#include "geom/ob_geometry.h"
#include "geom/ut_geom.h"
#include "loader/zxk_types.h"

struct HV_BezierObject;
struct HV_PolymarkerObject;
struct IMG_Image;
struct OB_PatternEntry;
struct OB_PointsBox;
struct OB_PolygonGeometry;
struct OB_TileArrayGeometry;

// Largest tile table a BEGIN TILE ARRAY may ask for.
enum { CVT_MAX_TILES = 1 << 20 };

int CVT_CgmPoints2Points(OB_Point* out, const CGM_Point* points, int count, int relative,
                         int realVdc, int scaleFlag, double scale, const UT_Transform* transform);
int CVT_CgmPolyline2Polyline(OB_PolylineGeometry* out, int relative, const RTI_PointList* element,
                             int realVdc, int scaleFlag, double scale,
                             const UT_Transform* transform);
int CVT_CgmDisjointPolyline2Polyline(OB_PolylineGeometry* out, int relative,
                                     const RTI_PointList* element, int realVdc, int scaleFlag,
                                     double scale, const UT_Transform* transform);
int CVT_CgmPolygon2Polyline(OB_PolylineGeometry* out, int relative, const RTI_PointList* element,
                            int realVdc, int scaleFlag, double scale,
                            const UT_Transform* transform);
// CVT_CgmPolyline2Polyline, CVT_CgmDisjointPolyline2Polyline or
// CVT_CgmPolygon2Polyline by `kind` (OB_POLYLINE, OB_DISJOINT_PAIRS,
// OB_CLOSED_POLYGON; 1 for any other) for a geometry that only
// OB_FreePolylineGeometry and OB_CopyPolylineGeometry free: its points come
// from OB_NewPointList. `box` (may be null) gathers the points stored, in
// their order, as the polyline's extent gathers them.
int CVT_CgmPointList2CarvedGeometry(OB_PolylineGeometry* out, int kind, int relative,
                                    const RTI_PointList* element, int realVdc, int scaleFlag,
                                    double scale, const UT_Transform* transform,
                                    OB_PointsBox* box = nullptr);
int CVT_CgmPolygonSetPoints2Points(OB_Point* out, int32_t* words, const RTI_PolygonSet* element,
                                   int relative, int realVdc, int scaleFlag, double scale,
                                   const UT_Transform* transform);
int CVT_CgmPolygonSet2Polyline(OB_PolylineGeometry* out, int relative,
                               const RTI_PolygonSet* element, int realVdc, int scaleFlag,
                               double scale, const UT_Transform* transform);
int CVT_CgmPolymarker2Polymarker(HV_PolymarkerObject* out, int relative,
                                 const RTI_PointList* element, int realVdc, int scaleFlag,
                                 double scale, const UT_Transform* transform);
int CVT_CgmPolygon2RegularPolygon(OB_PolygonGeometry* out, int relative,
                                  const RTI_PointList* element, int realVdc, int scaleFlag,
                                  double scale, const UT_Transform* transform);
// Into the caller's array of element->count points.
int CVT_CgmPointsInto(OB_Point* out, int relative, const RTI_Symbol* element, int realVdc,
                      int scaleFlag, double scale, const UT_Transform* transform);
int CVT_CgmContinuousBezier2Bezier(HV_BezierObject* out, int relative,
                                   const RTI_Polybezier* element, int realVdc, int scaleFlag,
                                   double scale, const UT_Transform* transform);
// Fills 2 x (count / 4) segments of the caller's array, two per group of four.
int CVT_CgmDiscontinuousBezier2Segments(OB_BezierSegment* out, int relative,
                                        const RTI_Polybezier* element, int realVdc, int scaleFlag,
                                        double scale, const UT_Transform* transform);

// 0; 2 for a negative count; 1 for a real-VDC flag other than 0 and 1 or no memory.
int CVT_Points2CgmPoints(CGM_Point** out, int realVdc, int scaleFlag, double scale, int count,
                         const OB_Point* points);
int CVT_PointList2CgmPoints(RTI_PointList* out, int realVdc, int scaleFlag, double scale, int count,
                            const OB_Point* points);
int CVT_Polyline2CgmPoints(RTI_PointList* out, int realVdc, int scaleFlag, double scale,
                           const OB_PolylineGeometry* geometry);
int CVT_Polymarker2CgmPoints(RTI_PointList* out, int realVdc, int scaleFlag, double scale,
                             const HV_PolymarkerObject* marker);
int CVT_RegularPolygon2CgmPoints(RTI_PointList* out, int realVdc, int scaleFlag, double scale,
                                 const OB_PolygonGeometry* polygon);
int CVT_PolygonSetPoints2CgmPoints(RTI_PolygonSetVertex* out, int realVdc, int scaleFlag,
                                   double scale, const OB_PolylineGeometry* geometry);
int CVT_PolygonSet2CgmPolygonSet(RTI_PolygonSet* out, int realVdc, int scaleFlag, double scale,
                                 const OB_PolylineGeometry* geometry);
int CVT_StyledPolyline2CgmPoints(RTI_PointList* out, int realVdc, int scaleFlag, double scale,
                                 const OB_PolylineGeometry* geometry, int lineType);
int CVT_Bezier2CgmPolybezier(RTI_Polybezier* out, int realVdc, int scaleFlag, double scale,
                             const HV_BezierObject* curve);
// Dash points of a styled polyline (pairs); 0, or 1 for no memory or an
// unknown line type.
int CVT_ExpandLineStyle(const OB_PolylineGeometry* geometry, int lineType, OB_Point** points,
                        int* count);

// 0 made, 1 failure, 2 data that does not fit the counts.
int CVT_CgmPatternTable2Pattern(OB_PatternEntry* out, const RTI_PatternTable* element,
                                const ZXK_CgmColorTable* table, float colourScale,
                                float colourOffset);
// Data points into the pattern's (or the cropped) image; *cropped, when
// made, is the caller's to destroy after writing.
int CVT_Pattern2CgmPatternTable(RTI_PatternTable* out, int index, const OB_PatternEntry* pattern,
                                int clamp, IMG_Image** cropped);

int CVT_CgmBeginTileArray2TileArray(OB_TileArrayGeometry* out, const RTI_TileArray* element,
                                    int realVdc, int scaleFlag, double scale,
                                    const UT_Transform* transform);
int CVT_TileArray2CgmBeginTileArray(RTI_TileArray* out, const OB_TileArrayGeometry* tiles,
                                    int firstWord, int realVdc, int scaleFlag, double scale);

int CVT_Size2CgmValue(RTI_Size* out, double value, int vdcType, int scaledMode, int scaleFlag,
                      double scale);
