/*
 * Checks how colour maps answer nearest-colour queries, copy themselves and report their
 * attributes, and what two dither threshold tables hold. Maps are built from attribute lists,
 * either out of three byte planes or as a cube of evenly stepped levels. The same query is then
 * tried on cubes, on maps with a prebuilt inverse cube and on maps that must search linearly, with
 * literal answers or a brute-force search as the reference. The tests share no state except the
 * default map, which they only read, and the random data has a fixed seed, so a run can be
 * repeated.
 */
#include "raster/img_colormap.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "raster/img_dither.h"

namespace {

// Owns one map and destroys it at scope end, so a failed ASSERT does not leak it. Do not copy a
// holder, since both copies would destroy the same pointer.
struct MapPtr {
  IMG_ColorMap* p = nullptr;
  ~MapPtr() { IMG_DestroyColorMap(p); }
};

// A map made from planes, with or without its lookup built.
IMG_ColorMap* FromPlanes(const std::vector<uint8_t>& r, const std::vector<uint8_t>& g,
                         const std::vector<uint8_t>& b, int lookup, int precision = 5) {
  // These pointers reach into the caller's vectors, which are often temporaries that die once the
  // call's statement ends. Later queries therefore rely on the map having its own copy of the
  // planes.
  const uint8_t* planes[3] = {r.data(), g.data(), b.data()};
  // The lookup request comes before the size and planes it depends on, so creation must read the
  // whole list before it builds anything.
  IMG_Attr attrs[] = {IMG_AttrInt(IMG_CMTAG_LOOKUP, lookup),
                      IMG_AttrInt(IMG_CMTAG_SIZE2, static_cast<long>(r.size())),
                      IMG_AttrInt(IMG_CMTAG_PRECISION, precision),
                      IMG_AttrPtr(IMG_CMTAG_PLANES, planes)};
  IMG_ColorMap* map = nullptr;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_EQ(IMG_CreateColorMap(&map, attrs, 4), 0);
  return map;
}

// Reference answer by squared distance, at most 3 * 255 * 255 = 195075, which fits an int. The
// strict comparison keeps the lowest index on ties, and an empty map gives 0.
int Brute(const std::vector<uint8_t>& r, const std::vector<uint8_t>& g,
          const std::vector<uint8_t>& b, int cr, int cg, int cb) {
  int best = 0, bestD = INT_MAX;
  for (size_t i = 0; i < r.size(); ++i) {
    int d = (r[i] - cr) * (r[i] - cr) + (g[i] - cg) * (g[i] - cg) + (b[i] - cb) * (b[i] - cb);
    if (d < bestD) bestD = d, best = static_cast<int>(i);
  }
  return best;
}

}  // namespace

TEST(ColorMaps, DefaultCubeAnswers) {
  IMG_ColorMap* cube = IMG_DefaultColorMap();
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(IMG_GetColorMapSize(cube), 252);
  // The index is red level * 42 + green level * 6 + blue level. Levels come from equal slices of
  // 0..255, not from the closest level: red changes after 42 (256 / 6 = 42.67) and green after 36
  // (256 / 7 = 36.57). So 128 falls in level 3 of each component, and 126 + 18 + 3 = 147.
  struct Case {
    int r, g, b, index;
  } cases[] = {{255, 255, 255, 251}, {0, 0, 0, 0},   {128, 128, 128, 147}, {255, 0, 0, 210},
               {42, 0, 0, 0},        {43, 0, 0, 42}, {0, 36, 0, 0},        {0, 37, 0, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(IMG_NearestColor(cube, c.r, c.g, c.b), c.index) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(IMG_MapLookup(cube, c.r, c.g, c.b), c.index);
  }
  EXPECT_EQ(cube->Planes[1][6], 42);
  // The green step is 255 / 6 cut to 42, so the top level is 6 * 42 = 252, while red reaches 255
  // exactly with steps of 51.
  EXPECT_EQ(cube->Planes[1][36], 252);
  EXPECT_EQ(cube->Planes[0][251], 255);
}

TEST(ColorMaps, LinearSearchPrefersTheLowerIndexOnTies) {
  MapPtr m{FromPlanes({10, 30, 20}, {0, 0, 0}, {0, 0, 0}, 0)};
  EXPECT_EQ(IMG_NearestColor(m.p, 20, 0, 0), 2);
  EXPECT_EQ(IMG_NearestColor(m.p, 25, 0, 0), 1);  // equal to 20 and 30: first is 1
  // 15 is equally far from 10 and 20, at indices 0 and 2, so index 0 wins.
  EXPECT_EQ(IMG_NearestColor(m.p, 15, 0, 0), 0);
  MapPtr empty{FromPlanes({}, {}, {}, 0)};
  EXPECT_EQ(IMG_NearestColor(empty.p, 1, 2, 3), 0);
}

TEST(ColorMaps, InverseCubeOfBlackAndWhite) {
  MapPtr m{FromPlanes({0, 255}, {0, 255}, {0, 255}, 1)};
  ASSERT_NE(m.p->InverseCube, nullptr);
  EXPECT_EQ(m.p->CubeDim, 32);
  EXPECT_EQ(m.p->CubeShift, 3);
  for (int r = 0; r < 32; ++r)
    for (int g = 0; g < 32; ++g)
      for (int b = 0; b < 32; ++b) {
        // A cell stands for its centre, 8 * k + 4. Black and white are equally far where the
        // components add up to 3 * 255 / 2 = 382.5, which no integer sum hits, so there are no
        // ties: level sum 46 gives 380 and black, 47 gives 388 and white.
        int sum = (8 * r + 4) + (8 * g + 4) + (8 * b + 4);
        ASSERT_EQ(m.p->InverseCube[(r * 32 + g) * 32 + b], sum < 382.5 ? 0 : 1)
            << r << "," << g << "," << b;
      }
}

// The incremental build must give every cell the entry a brute-force search
// gives the cell's centre, lowest index first on ties.
TEST(ColorMaps, InverseCubeEqualsBruteForceNearestColour) {
  std::mt19937 rng(1234);
  for (int trial = 0; trial < 12; ++trial) {
    int size = 1 + static_cast<int>(rng() % 256);
    // Precision cycles through 3 to 6 bits, that is 8 to 64 cells per side.
    int p = 3 + trial % 4;
    std::vector<uint8_t> r(size), g(size), b(size);
    for (int i = 0; i < size; ++i) {
      r[i] = static_cast<uint8_t>(rng());
      g[i] = static_cast<uint8_t>(rng());
      b[i] = static_cast<uint8_t>(rng());
      // Every third trial repeats some entries, so that exact ties occur and the lowest-index rule
      // is really exercised.
      if (trial % 3 == 2 && i > 0 && rng() % 4 == 0)
        r[i] = r[i - 1], g[i] = g[i - 1], b[i] = b[i - 1];
    }
    MapPtr m{FromPlanes(r, g, b, 1, p)};
    // Fatal, because the loops below index InverseCube directly.
    ASSERT_TRUE(m.p->Flags & IMG_CM_LOOKUP);
    // n cells per side, each x values wide: precision 5 gives 32 cells of 8.
    int n = 1 << p, x = 1 << (8 - p);
    int wrong = 0;
    for (int cr = 0; cr < n; ++cr)
      for (int cg = 0; cg < n; ++cg)
        for (int cb = 0; cb < n; ++cb)
          if (m.p->InverseCube[(cr * n + cg) * n + cb] !=
              Brute(r, g, b, cr * x + x / 2, cg * x + x / 2, cb * x + x / 2))
            ++wrong;
    EXPECT_EQ(wrong, 0) << "trial " << trial << " size " << size << " precision " << p;
    // Random colours answer as the centre of their cell does.
    for (int k = 0; k < 200; ++k) {
      int cr = rng() % 256, cg = rng() % 256, cb = rng() % 256;
      // With precision 3 the shift is 5, so 200 falls in cell 6 and is answered as its centre, 6 *
      // 32 + 16 = 208.
      int s = 8 - p;
      ASSERT_EQ(
          IMG_NearestColor(m.p, cr, cg, cb),
          Brute(r, g, b, (cr >> s) * x + x / 2, (cg >> s) * x + x / 2, (cb >> s) * x + x / 2));
    }
  }
}

// A lookup that cannot be built is not marked as built: lookups search.
TEST(ColorMaps, FailedLookupBuildFallsBackToLinearSearch) {
  for (int precision : {0, 9, -2}) {
    MapPtr m{FromPlanes({0, 200}, {0, 200}, {0, 200}, 1, precision)};
    ASSERT_NE(m.p, nullptr);
    EXPECT_FALSE(m.p->Flags & IMG_CM_LOOKUP);
    EXPECT_EQ(IMG_NearestColor(m.p, 190, 190, 190), 1);
    EXPECT_EQ(IMG_MapLookup(m.p, 10, 10, 10), 0);
    MapPtr copy;
    ASSERT_EQ(IMG_CopyColorMap(m.p, &copy.p), 0);
    EXPECT_EQ(IMG_NearestColor(copy.p, 190, 190, 190), 1);
    IMG_Attr build = IMG_AttrInt(IMG_CMTAG_LOOKUP, 1);
    // Asking again on the finished map must not set the flag either, since the precision is still
    // unusable.
    IMG_SetColorMapAttributes(m.p, &build, 1);
    EXPECT_FALSE(m.p->Flags & IMG_CM_LOOKUP);
  }
}

TEST(ColorMaps, CopiesAreDeepAndComplete) {
  MapPtr m{FromPlanes({0, 255, 9}, {0, 255, 9}, {0, 255, 9}, 1)};
  uint8_t table[3] = {7, 8, 9};
  IMG_Attr setTable = IMG_AttrPtr(IMG_CMTAG_INDEX_TABLE, table);
  ASSERT_EQ(IMG_SetColorMapAttributes(m.p, &setTable, 1), 0);
  MapPtr c;
  ASSERT_EQ(IMG_CopyColorMap(m.p, &c.p), 0);
  ASSERT_NE(c.p->InverseCube, nullptr);
  EXPECT_NE(c.p->InverseCube, m.p->InverseCube);
  // 32768 is 32 * 32 * 32 cells of one byte, the cube size at precision 5.
  EXPECT_EQ(memcmp(c.p->InverseCube, m.p->InverseCube, 32768), 0);
  EXPECT_EQ(c.p->IndexTable[2], 9);
  EXPECT_TRUE(c.p->Flags & IMG_CM_INDEX_TABLE);
  int precision = 0, model = 0;
  IMG_Attr q[] = {IMG_AttrPtr(9, &precision), IMG_AttrPtr(10, &model)};
  IMG_GetColorMapAttributes(c.p, q, 2);
  EXPECT_EQ(precision, 5);
  EXPECT_EQ(model, 3);
  // Without a lookup neither cube sizes nor tables are copied.
  MapPtr noLookup{FromPlanes({1}, {2}, {3}, 0)};
  MapPtr c2;
  ASSERT_EQ(IMG_CopyColorMap(noLookup.p, &c2.p), 0);
  EXPECT_EQ(c2.p->InverseCube, nullptr);
  EXPECT_EQ(c2.p->CubeTables[0], nullptr);
}

// 24-bit entries take four bytes each: all four are kept at creation, in
// copies and in device planes.
TEST(ColorMaps, WideEntriesAreCopiedWhole) {
  std::vector<uint8_t> r = {1, 2, 3, 4, 5, 6, 7, 8}, g = {9, 10, 11, 12, 13, 14, 15, 16},
                       b = {17, 18, 19, 20, 21, 22, 23, 24};
  const uint8_t* planes[3] = {r.data(), g.data(), b.data()};
  IMG_Attr attrs[] = {IMG_AttrInt(IMG_CMTAG_LOOKUP, 0), IMG_AttrInt(IMG_CMTAG_ENTRY_BITS, 24),
                      IMG_AttrInt(IMG_CMTAG_SIZE2, 2), IMG_AttrPtr(IMG_CMTAG_PLANES, planes),
                      IMG_AttrPtr(IMG_CMTAG_DEVICE_PLANES, planes)};
  MapPtr m;
  ASSERT_EQ(IMG_CreateColorMap(&m.p, attrs, 5), 0);
  EXPECT_EQ(m.p->EntryBits, 24);
  MapPtr c;
  ASSERT_EQ(IMG_CopyColorMap(m.p, &c.p), 0);
  for (IMG_ColorMap* map : {m.p, c.p}) {
    EXPECT_EQ(memcmp(map->Planes[0], r.data(), 8), 0);
    EXPECT_EQ(memcmp(map->Planes[2], b.data(), 8), 0);
    EXPECT_EQ(memcmp(map->DevicePlanes[1], g.data(), 8), 0);
  }
  // The query writes through these pointers, so each buffer needs room for 2 entries * 4 bytes.
  std::vector<uint8_t> out0(8), out1(8), out2(8);
  uint8_t* outs[3] = {out0.data(), out1.data(), out2.data()};
  IMG_Attr get = IMG_AttrPtr(5, outs);
  IMG_GetColorMapAttributes(c.p, &get, 1);
  EXPECT_EQ(out1, g);
}

TEST(ColorMaps, CubeAttributes) {
  // Tags 2 and 6 do not change a cube's entry count.
  static const int sizes[3] = {6, 7, 6};
  IMG_Attr attrs[] = {IMG_AttrInt(IMG_CMTAG_SIZE, 17), IMG_AttrInt(IMG_CMTAG_SIZE2, 99),
                      IMG_AttrPtr(IMG_CMTAG_CUBE_SIZES, sizes)};
  MapPtr m;
  ASSERT_EQ(IMG_CreateColorMap(&m.p, attrs, 3), 0);
  EXPECT_EQ(IMG_GetColorMapSize(m.p), 252);
  int isCube = 0, cube[3] = {};
  IMG_Attr q[] = {IMG_AttrPtr(3, &isCube), IMG_AttrPtr(4, cube)};
  IMG_GetColorMapAttributes(m.p, q, 2);
  EXPECT_EQ(isCube, 1);
  EXPECT_EQ(cube[1], 7);
  // A 256-level grey cube answers by luminance.
  static const int greySizes[1] = {256};
  IMG_Attr grey[] = {IMG_AttrInt(IMG_CMTAG_MODEL, 1), IMG_AttrInt(IMG_CMTAG_COMPONENTS, 1),
                     IMG_AttrPtr(IMG_CMTAG_CUBE_SIZES, greySizes)};
  MapPtr g;
  ASSERT_EQ(IMG_CreateColorMap(&g.p, grey, 3), 0);
  // Pure green weighs 0.587 * 255 = 149.685, cut to 149.
  EXPECT_EQ(IMG_MapLookup(g.p, 0, 255, 0), 149);
  // Cube indices live in bytes: a cube of more than 256 entries is refused,
  // and so is a level count below 1.
  static const int tooBig[3] = {7, 7, 7}, zero[3] = {6, 0, 6};
  for (const int* s : {tooBig, zero}) {
    IMG_Attr bad = IMG_AttrPtr(IMG_CMTAG_CUBE_SIZES, s);
    // Starts as a non-null dummy to prove that a refused creation stores null. A MapPtr would try
    // to destroy the dummy if that failed.
    IMG_ColorMap* map = reinterpret_cast<IMG_ColorMap*>(1);
    EXPECT_EQ(IMG_CreateColorMap(&map, &bad, 1), IMG_ERR_BAD_ARGUMENT);
    EXPECT_EQ(map, nullptr);
  }
}

TEST(DitherTables, BayerAndShearedTables) {
  const uint8_t bayerRow0[16] = {0, 128, 32, 160, 8,  136, 40, 168,
                                 2, 130, 34, 162, 10, 138, 42, 170};
  const uint8_t shearedRow0[16] = {192, 48, 240, 12, 204, 60, 252, 3,
                                   195, 51, 243, 15, 207, 63, 254, 0};
  const uint8_t shearedRow15[16] = {170, 106, 154, 90, 166, 102, 150, 86,
                                    169, 105, 153, 89, 165, 101, 149, 85};
  EXPECT_EQ(memcmp(IMG_BayerMatrix[0], bayerRow0, 16), 0);
  EXPECT_EQ(memcmp(IMG_ShearedBayer[0], shearedRow0, 16), 0);
  EXPECT_EQ(memcmp(IMG_ShearedBayer[15], shearedRow15, 16), 0);
  EXPECT_EQ(IMG_BayerMatrix[15][0], 254);
  for (const auto* table : {IMG_BayerMatrix, IMG_ShearedBayer}) {
    int count[256] = {};
    for (int i = 0; i < 256; ++i) ++count[table[i / 16][i % 16]];
    for (int v = 0; v < 254; ++v) EXPECT_EQ(count[v], 1) << v;
    // The top threshold is 254, held twice, instead of 255. With a "value > threshold" test, 255
    // then passes in every cell and 0 in none.
    EXPECT_EQ(count[254], 2);
    EXPECT_EQ(count[255], 0);
  }
}
