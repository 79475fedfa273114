// World-to-device placement of a window's view: the view transform that the
// drawing layer, the object model's window records and text layout share.
#pragma once

#include "foundation/ut_geom.h"

// Computes the transform that maps a view of width `viewWidth` centred on
// (cx, cy) onto a device of `deviceWidth` x `deviceHeight` pixels: the view's
// width fills the device width, the centre lands on the device centre, y is
// flipped and both axes share one scale.
// 1 with *out written; 0 with *out untouched when the view width is not above
// 0, the device width gives a zero scale, a value is not finite or `out` is
// null, so that no caller goes on with a transform that was never computed.
int DID_ComputeViewTransform(double viewWidth, double cx, double cy, double deviceWidth,
                             double deviceHeight, UT_Transform* out);
