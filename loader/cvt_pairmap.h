// The import coordinate rule (CVT_ImportPoint) for a point's two
// coordinates at once, for the converters that take points by the run or by
// the element.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include "geom/ut_geom.h"

// A transform and a scale held as packed pairs. Lane by lane the products
// and sums are CVT_ImportPoint's, in its order (a x + c y, then + e), and so
// are the narrowing to floats and the scaling: each coordinate comes out the
// same to the bit.
struct CVT_PairMap {
  __m128d alongX, alongY, offset, scales;

  CVT_PairMap(const UT_Transform& t, double scale)
      : alongX(_mm_set_pd(t.b, t.a)),
        alongY(_mm_set_pd(t.d, t.c)),
        offset(_mm_set_pd(t.f, t.e)),
        scales(_mm_set1_pd(scale)) {}

  // The point (x, y) through the transform, as floats in the low two lanes;
  // `x` and `y` each hold their coordinate in both lanes.
  __m128 Map(__m128d x, __m128d y) const {
    return _mm_cvtpd_ps(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(alongX, x), _mm_mul_pd(alongY, y)), offset));
  }
  // A mapped point times the scale, narrowed again.
  __m128 Scale(__m128 p) const { return _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(p), scales)); }
};
#endif
