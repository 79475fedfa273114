// Generated binary metafiles of a chosen size and mix of primitives, for the
// loading and viewing benchmarks and for the small drawing the tests keep as
// a fixture.
#pragma once

#include <string>

namespace benchgen {

// What a drawing is made of. `kMixed` is 40 % polylines, 30 % filled
// hexagons, 20 % texts and 10 % cell arrays of 8 x 8 cells, interleaved.
enum class Kind { kMixed, kPolylines, kHexagons, kTexts, kCells };

// The kind named "mixed", "polylines", "hexagons", "texts" or "cells";
// false for any other name.
bool KindFromName(const std::string& name, Kind* kind);
const char* KindName(Kind kind);

// Writes `primitives` primitives of `kind`, spread evenly over `pictures`
// pictures, to `path`. Returns the number of writer failures (0 on success).
int WriteDrawing(const std::string& path, Kind kind, long primitives, int pictures);

// Writes `parts` parts of a technical illustration in `pictures` pictures:
// each part an application structure with a name attribute around
// polylines, polygons, rectangles, circles, arcs, elliptical arcs, Bezier
// curves, markers, texts and restricted texts. Returns the failures.
int WriteIllustration(const std::string& path, int pictures, int partsPerPicture);

// A small drawing holding every kind above in one picture: the generated
// mix, a few illustration parts and a cell array of each depth the cells
// of a drawing usually come in. Returns the failures.
int WriteEveryKind(const std::string& path);

}  // namespace benchgen
