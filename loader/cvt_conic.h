// Conic elements (CIRCLE, the circular arcs by three points or by centre,
// ELLIPSE and the elliptical arcs) to the object model's arc geometry and
// back. After an import the start and end points lie on the curve and the
// curve runs counter-clockwise from start to end; a closed curve has both at
// parametric angle 0. Imports return 0 made or 2 degenerate.
#pragma once

#include "cgmgen/cgm_records.h"
#include "geom/ob_geometry.h"
#include "geom/ut_geom.h"

int CVT_CgmCircle2Conic(OB_ArcGeometry* out, const RTI_Circle* element, int realVdc, int scaleFlag,
                        double scale, const UT_Transform* transform);
int CVT_CgmArc3Point2Conic(OB_ArcGeometry* out, const RTI_ThreePoints* element, int realVdc,
                           int scaleFlag, double scale, const UT_Transform* transform);
int CVT_CgmArc3PointClose2Conic(OB_ArcGeometry* out, const RTI_Arc3PointClose* element, int realVdc,
                                int scaleFlag, double scale, const UT_Transform* transform);
int CVT_CgmArcCentre2Conic(OB_ArcGeometry* out, const RTI_ArcCentre* element, int realVdc,
                           int scaleFlag, double scale, const UT_Transform* transform);
// CIRCULAR ARC CENTRE REVERSED: the clockwise arc, kept as the
// counter-clockwise arc from its end to its start (and written back as an
// arc by centre, which draws the same).
int CVT_CgmArcCentreReversed2Conic(OB_ArcGeometry* out, const RTI_ArcCentre* element, int realVdc,
                                   int scaleFlag, double scale, const UT_Transform* t);
int CVT_CgmArcCentreClose2Conic(OB_ArcGeometry* out, const RTI_ArcCentreClose* element, int realVdc,
                                int scaleFlag, double scale, const UT_Transform* transform);
int CVT_CgmEllipse2Conic(OB_ArcGeometry* out, const RTI_ThreePoints* element, int realVdc,
                         int scaleFlag, double scale, const UT_Transform* transform);
int CVT_CgmEllipticalArc2Conic(OB_ArcGeometry* out, const RTI_EllipticalArc* element, int realVdc,
                               int scaleFlag, double scale, const UT_Transform* transform);
int CVT_CgmEllipticalArcClose2Conic(OB_ArcGeometry* out, const RTI_EllipticalArcClose* element,
                                    int realVdc, int scaleFlag, double scale,
                                    const UT_Transform* transform);

// The circle through three points, from p1 through p2 to p3. 0 made; 2 for
// collinear points.
int CVT_Arc3PointToConic(OB_ArcGeometry* out, UT_Point p1, UT_Point p2, UT_Point p3);
// Start and end points from the start and end vectors kept in them.
void CVT_SetConicEndPoints(OB_ArcGeometry* conic);
// Closure kind of a close type (0 pie -> 1, 1 chord -> 2, else 0) and back.
int CVT_ClosureOfCloseType(int closeType);
int CVT_CloseTypeOfClosure(int closure);
// The element that writes the conic. 0, or 1 for a null argument.
int CVT_ConicElementCode(const OB_ArcGeometry* conic, int* code);
// Point halfway along the arc, in parametric angle.
UT_Point CVT_ConicMidPoint(const OB_ArcGeometry* conic);
// Fills the static record of the chosen element (valid until the next
// conversion to that element) and its code. With `threePoint` circular arcs
// by centre become arcs by three points. 0 done; 1 for a null conic.
int CVT_Conic2CgmElement(const void** record, int* code, int realVdc, int scaleFlag, double scale,
                         const OB_ArcGeometry* conic, int threePoint);
