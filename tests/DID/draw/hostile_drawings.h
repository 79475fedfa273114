// Small hostile metafiles of the kinds that cost seconds and gigabytes on the
// user's path, made element by element: marker sizes and line widths beyond
// any device, tile and cell arrays that expand a few hundred bytes into
// gigabytes, and drawings millions of units wide. Shared by the whole-path
// test and the hostile-file benchmark.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/cgmrt/rti/rti_test_util.h"

namespace hostile {

using rtitest::Bin;
using rtitest::Bytes;

inline void Add(Bytes& b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
}

inline Bytes I16(std::initializer_list<int> values) {
  return Bin::I16(values);
}

inline Bytes I32(std::initializer_list<int64_t> values) {
  Bytes b;
  for (int64_t v : values)
    for (int shift = 24; shift >= 0; shift -= 8)
      b.push_back(static_cast<unsigned char>(v >> shift));
  return b;
}

// IEEE single reals, once REAL PRECISION has chosen them.
inline Bytes F32(std::initializer_list<float> values) {
  Bytes b;
  for (float v : values) Add(b, I32({static_cast<int64_t>(std::bit_cast<uint32_t>(v))}));
  return b;
}

// Fixed-point reals of the default precision (16.16).
inline Bytes Fixed(std::initializer_list<int> wholes) {
  Bytes b;
  for (int v : wholes) Add(b, I16({v, 0}));
  return b;
}

// Metafile and picture start; `wide` makes VDC 32-bit integers, `floats`
// makes reals IEEE singles. The extent is 0..size on both axes.
inline Bin Start(bool wide, bool floats, int64_t size) {
  Bin b = Bin::Begin("hostile");
  b.Code(CGM_E_MFVERSION, I16({4}));
  if (floats) b.Code(CGM_E_REALPREC, I16({0, 9, 23}));
  b.Code(CGM_E_BEGPIC, Bin::Str("p"));
  if (wide) b.Code(CGM_E_VDCINTEGERPREC, I16({32}));
  b.Code(CGM_E_VDCEXT, wide ? I32({0, 0, size, size}) : I16({0, 0, int(size), int(size)}));
  b.Code(CGM_E_BEGPICBODY);
  return b;
}

inline Bytes Finish(Bin& b) {
  b.Code(CGM_E_ENDPIC);
  return b.End();
}

// Markers of every type at a size beyond any device: scaled 1e30, infinity,
// not-a-number, and an absolute VDC size of 2^31 - 1.
inline Bytes MarkerSizes() {
  Bin b = Start(true, true, 1000);
  const Bytes points = I32({100, 100, 500, 500, 900, 200});
  for (float size : {1e30f, std::numeric_limits<float>::infinity(), std::nanf(""), -1e30f}) {
    b.Code(CGM_E_MARKERSIZE, F32({size}));
    for (int type = 1; type <= 5; ++type)
      b.Code(CGM_E_MARKERTYPE, I16({type})).Code(CGM_E_MARKER, points);
  }
  b.Code(CGM_E_MARKERSIZEMODE, I16({0}));
  b.Code(CGM_E_MARKERSIZE, I32({0x7FFFFFFF}));
  for (int type = 1; type <= 5; ++type)
    b.Code(CGM_E_MARKERTYPE, I16({type})).Code(CGM_E_MARKER, points);
  return Finish(b);
}

// Lines and filled polygons with edges whose widths are not a number,
// infinite or 1e30, scaled and absolute.
inline Bytes LineWidths() {
  Bin b = Start(false, true, 1000);
  b.Code(CGM_E_INTSTYLE, I16({1})).Code(CGM_E_EDGEVIS, I16({1}));
  const Bytes triangle = I16({100, 100, 900, 100, 500, 900});
  for (int mode = 0; mode < 2; ++mode) {
    if (mode == 1) b.Code(CGM_E_LINEWIDTHMODE, I16({0})).Code(CGM_E_EDGEWIDTHMODE, I16({0}));
    for (float w : {std::nanf(""), std::numeric_limits<float>::infinity(), 1e30f, -1e30f}) {
      const Bytes width = mode == 1 ? F32({w}) : F32({w});
      b.Code(CGM_E_LINEWIDTH, width).Code(CGM_E_EDGEWIDTH, width);
      b.Code(CGM_E_LINE, triangle).Code(CGM_E_POLYGON, triangle);
    }
  }
  return Finish(b);
}

// Lines and edges of defined types whose dash cycles are not a number,
// infinite, 1e30, negative or 1e-30 long, scaled and absolute, with
// elements of the largest integers, of 0 and negative.
inline Bytes DashDefinitions() {
  Bin b = Start(true, true, 1000);
  b.Code(CGM_E_INTSTYLE, I16({4})).Code(CGM_E_EDGEVIS, I16({1}));
  const Bytes triangle = I32({100, 100, 900, 100, 500, 900});
  const Bytes elements[] = {I16({32767, 32767, 32767}), I16({0, 0}), I16({-5, 3}), I16({1})};
  for (int mode = 0; mode < 2; ++mode) {
    if (mode == 1) b.Code(CGM_E_LINEWIDTHMODE, I16({0}));
    int type = -1;
    for (float cycle :
         {std::nanf(""), std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 1e-30f}) {
      for (const Bytes& e : elements) {
        Bytes p = I16({type});
        Add(p,
            mode == 1 ? I32({cycle > 1e9f || !(cycle == cycle) ? 0x7FFFFFFF : 0}) : F32({cycle}));
        Add(p, e);
        b.Code(CGM_E_LINEEDGETYPEDEF, p);
        b.Code(CGM_E_LINETYPE, I16({type})).Code(CGM_E_EDGETYPE, I16({type}));
        b.Code(CGM_E_LINE, triangle).Code(CGM_E_POLYGON, triangle);
        --type;
      }
    }
  }
  return Finish(b);
}

// BEGIN TILE ARRAY of `path` x `line` tiles of `cells` x `cells` cells.
inline Bytes BeginTiles(int path, int line, int cells) {
  Bytes p = I16({0, 1000, 0, 270, path, line, cells, cells});
  Add(p, Fixed({1, 1}));
  Add(p, I16({0, 0, std::min(path * cells, 32767), std::min(line * cells, 32767)}));
  return p;
}

// 512 x 512 tiles of 64 x 64 cells, one of them given.
inline Bytes TileBomb() {
  Bin b = Start(false, false, 1000);
  b.Code(CGM_E_BEGTILEARRAY, BeginTiles(512, 512, 64));
  Bytes tile = I16({5, 0});
  Add(tile, {1, 0, 0});                 // background index 1, foreground 0, empty parameter record
  Add(tile, Bytes(64 * 64 / 8, 0x5A));  // the cells, 1 bit each
  b.Code(CGM_E_BITONALTILE, tile);
  b.Code(CGM_E_ENDTILEARRAY);
  return Finish(b);
}

// Ten tile arrays of 1024 x 1024 tiles that give none.
inline Bytes TileTables() {
  Bin b = Start(false, false, 1000);
  for (int i = 0; i < 10; ++i)
    b.Code(CGM_E_BEGTILEARRAY, BeginTiles(1024, 1024, 1)).Code(CGM_E_ENDTILEARRAY);
  return Finish(b);
}

// A run-length cell array of nx x ny 8-bit cells, each row one run (rows
// left out when `rows` is below ny), the parallelogram p, q, r.
inline Bytes RunLengthCells(int nx, int ny, int rows, std::initializer_list<int> pqr) {
  Bin b = Start(false, false, 1000);
  Bytes p = I16(pqr);
  Add(p, I16({nx, ny, 8, 0}));
  for (int row = 0; row < rows; ++row) {
    Add(p, I16({nx}));
    p.push_back(static_cast<unsigned char>(row % 7 + 1));
    p.push_back(0);
  }
  b.Code(CGM_E_CELLARRAY, p);
  return Finish(b);
}

// A drawing 4 million units wide: texts of huge characters, or filled
// triangles that each span it.
inline Bytes HugeExtent(bool texts) {
  const int64_t size = 4000000;
  Bin b = Start(true, false, size);
  b.Code(CGM_E_INTSTYLE, I16({1}));
  if (texts) b.Code(CGM_E_CHARHEIGHT, I32({size / 2}));
  for (int i = 0; i < 40; ++i) {
    if (texts) {
      Bytes t = I32({size / 40 * i, size / 2});
      Add(t, I16({1}));
      Add(t, Bin::Str("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
      b.Code(CGM_E_TEXT, t);
    } else {
      b.Code(CGM_E_POLYGON, I32({0, 0, size, size / 40 * i, size / 40 * i, size}));
    }
  }
  return Finish(b);
}

struct Kind {
  const char* name;
  Bytes (*make)();
};

// Every kind, each a few hundred bytes to a few kilobytes.
inline const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds{
      {"marker sizes", MarkerSizes},
      {"line widths", LineWidths},
      {"dash definitions", DashDefinitions},
      {"tile bomb", TileBomb},
      {"tile tables", TileTables},
      {"cells 256M run-length",
       [] {
         return RunLengthCells(16384, 16384, 4, {0, 0, 1000, 1000, 1000, 0});
       }},
      {"cells 16M run-length",
       [] {
         return RunLengthCells(4096, 4096, 4096, {0, 0, 1000, 1000, 1000, 0});
       }},
      {"cells rotated 4M",
       [] {
         return RunLengthCells(2048, 2048, 2048, {100, 0, 900, 1000, 1000, 100});
       }},
      {"cells 1M kept",
       [] {
         return RunLengthCells(1024, 1024, 1024, {0, 0, 1000, 1000, 1000, 0});
       }},
      {"cells rotated 1M kept",
       [] {
         return RunLengthCells(1024, 1024, 1024, {100, 0, 900, 1000, 1000, 100});
       }},
      {"huge texts", [] { return HugeExtent(true); }},
      {"huge triangles", [] { return HugeExtent(false); }},
  };
  return kinds;
}

}  // namespace hostile
