// The pattern table without a device and the colour-map forwarder.
#include "DID/draw/did_pattern.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/ut_error.h"
#include "raster/img_colormap.h"

namespace {

// Makes a map with a single component whose entry i has the grey value i. The local arrays only
// feed the creation call, and the map is handed to the caller.
IMG_ColorMap* GreyMap(int size) {
  std::vector<uint8_t> grey(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) grey[i] = static_cast<uint8_t>(i);
  const uint8_t* planes[1] = {grey.data()};
  const IMG_Attr attrs[] = {IMG_AttrInt(IMG_CMTAG_COMPONENTS, 1),
                            IMG_AttrInt(IMG_CMTAG_SIZE2, size),
                            IMG_AttrPtr(IMG_CMTAG_PLANES, planes)};
  IMG_ColorMap* map = nullptr;
  EXPECT_EQ(IMG_CreateColorMap(&map, attrs, 3), 0);
  return map;
}

int g_answer = 1;
int PixelsPlusOneHundred(DID_Context*, IMG_ColorMap* map, uint32_t* pixels) {
  // The values exceed one byte on purpose: the first is 0x1264, and the index table is later
  // expected to hold its low byte, 0x64 = 100.
  for (int i = 0; i < map->Size; ++i) pixels[i] = 0x1200u + 100u + static_cast<uint32_t>(i);
  return g_answer;
}

}  // namespace

TEST(DidPattern, TableWithoutDeviceIsStillFreedAndOverwritesInPlace) {
  DID_PatternTable* table = nullptr;
  ASSERT_EQ(DID_CreatePatternTable(&table, 2), 1);
  // Made-up addresses serve as three distinct keys. They are good for comparing only and must not
  // be read through.
  OB_PatternEntry* keys[3] = {reinterpret_cast<OB_PatternEntry*>(1),
                              reinterpret_cast<OB_PatternEntry*>(2),
                              reinterpret_cast<OB_PatternEntry*>(3)};
  const float cell[4] = {1, 2, 3, 4};
  int index = -1;
  for (OB_PatternEntry* key : keys) {
    ASSERT_EQ(DID_StorePattern(nullptr, table, key, cell, nullptr, 0, 0, 0, 0, 1, &index), 1);
  }
  // Full and no way to release buffers: the entry filled last is overwritten.
  EXPECT_EQ(index, 1);
  int found = 0, two = 0;
  DID_FindPatternByKey(table, keys[2], &found, &two);
  EXPECT_EQ(found, 1);
  // The table has two places, so the third key is found at index 1, where the second key was
  // stored before it.
  EXPECT_EQ(two, 1);
  DID_DestroyPatternTable(nullptr, table);
  EXPECT_EQ(DID_CreatePatternTable(&table, 0), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_PATTERN_COUNT);
}

TEST(DidPattern, ColourMapsTakeTheDevicesPixelValuesAsIndexTable) {
  DID_Context* ctx = nullptr;
  ASSERT_EQ(DID_Init(&ctx), 1);
  IMG_ColorMap* map = GreyMap(4);
  // Without a device slot the call still succeeds, but the map does not become current and stays
  // with the caller.
  EXPECT_EQ(DID_SetColorMap(ctx, map, 0), 1);  // no slot: nothing to do
  EXPECT_EQ(ctx->colorMap, nullptr);
  ctx->slots.SetColorMap = PixelsPlusOneHundred;
  ASSERT_EQ(DID_SetColorMap(ctx, map, 0), 1);
  EXPECT_EQ(ctx->colorMap, map);
  ASSERT_NE(map->IndexTable, nullptr);
  EXPECT_EQ(map->IndexTable[0], 100);
  EXPECT_EQ(map->IndexTable[3], 103);
  // A refused map leaves none current; the owned previous one is freed.
  IMG_ColorMap* second = GreyMap(2);
  // The slot's answer is a global, so it is set back to 1 after the refusal to keep it from
  // reaching later calls.
  g_answer = 0;
  EXPECT_EQ(DID_SetColorMap(ctx, second, 0), 0);
  EXPECT_EQ(ctx->colorMap, nullptr);
  g_answer = 1;
  // A refused map is still the caller's and is freed here. The first map had been taken over by
  // the context, so it must not be freed a second time.
  IMG_DestroyColorMap(second);
  EXPECT_EQ(DID_SetColorMap(nullptr, map, 0), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_NO_CONTEXT);
  DID_Term(ctx);
}
