// Conics and Bezier curves on a drawing context: the arc records of the
// object model as point lists, in device pixels through the context's
// current transform or as stored, and cubics flattened through that
// transform. The value curves beneath them are in geom/curve.h.
//
// The conic result lives in a process-wide buffer that stays valid until the
// next call; nothing here is re-entrant.
#pragma once

#include "geom/curve.h"

struct DID_Context;
struct OB_ArcGeometry;

enum : int {
  DID_CONIC_POINTS_MAX = 2048,  // conic point buffer
};

// Points of an arc record in the conic buffer. With `deviceFlag` 1 the points
// are device pixels through the context's current transform and the step
// follows the curve's device size; otherwise they are as stored and `step`
// (0 meaning 1) gives the degrees between points. `endsOnly` is set when the
// sweep is below the step and only the two ends were made. 1 done; 0 without
// a record, for values that are not finite, or with error 4002 when the
// device flag is 1 and the context is missing.
int DID_ConicToPoints(DID_Context* context, const OB_ArcGeometry* arc, const UT_Point** points,
                      int* count, int* endsOnly, int deviceFlag, int step);

// The conic of an arc record as drawn on the device: `ellipse` maps the unit
// circle to device pixels through the context's current transform, and
// the curve runs from parametric angle `from` through `sweep` radians
// (0 < sweep <= 2 pi; a whole turn for closed conics). 1 done; 0 as
// DID_ConicToPoints with the device flag 1.
int DID_ConicOnDevice(DID_Context* context, const OB_ArcGeometry* arc, UT_Transform* ellipse,
                      double* from, double* sweep);

// DID_FlattenBeziers through the context's current transform; 0 and error
// 4002 without a context, 0 without a cubic.
int DID_FlattenPolybezier(DID_Context* context, const DID_Cubic* cubic, float tolerance,
                          const UT_Point** points, int* count, int* lineFlag);
