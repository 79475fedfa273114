// The shared palette on a simulated 8-bit display and the device colour map.
#include "DID/DIDW/didw_palette.h"

#include <gtest/gtest.h>

#include "raster/img_colormap.h"
#include "tests/DID/DIDW/didw_fixture.h"

using namespace didwtest;

TEST(DidwPalette, TwoDevicesShareOnePaletteAndMapToItsEntries) {
  DIDW_SharedPalette* shared = DIDW_GetSharedPalette();
  {
    Device a(40, 30, 8);
    ASSERT_EQ(a.opened(), 1);
    EXPECT_EQ(a.dev()->paletteMode, 1);
    EXPECT_EQ(a.dev()->paletteColors, 256);
    EXPECT_EQ(a.ctx()->deviceDepth, 8);
    // The first device entered the 6 x 7 x 6 cube when it opened.
    EXPECT_EQ(shared->used, 252);
    EXPECT_EQ(shared->devices, 1);
    {
      Device b(40, 30, 8);
      ASSERT_EQ(b.opened(), 1);
      EXPECT_EQ(shared->devices, 2);
      IMG_ColorMap* map = DID_GetColorMap(b.ctx());
      ASSERT_NE(map, nullptr);
      EXPECT_EQ(b.ctx()->colorMapShared, 1);
      // Every cube colour was there already: nothing new was entered.
      EXPECT_EQ(shared->used, 252);
      const PALETTEENTRY* entries = shared->buffer->palPalEntry;
      ASSERT_NE(map->IndexTable, nullptr);
      for (int e = 0; e < 252; ++e) {
        const PALETTEENTRY& p = entries[map->IndexTable[e]];
        ASSERT_EQ(p.peRed, map->Planes[0][e]) << e;
        ASSERT_EQ(p.peGreen, map->Planes[1][e]) << e;
        ASSERT_EQ(p.peBlue, map->Planes[2][e]) << e;
        ASSERT_EQ(map->DevicePlanes[0][e], p.peRed) << e;
        ASSERT_EQ(map->DevicePlanes[2][e], p.peBlue) << e;
      }
      // Colours become palette-relative once the palette has a handle.
      DID_Handle palette = nullptr;
      ASSERT_EQ(b.ctx()->slots.GetPalette(b.ctx(), &palette), 1);
      ASSERT_NE(palette, nullptr);
      OB_ColorEntry red = Colour(kRed);
      COLORREF c = 0;
      ASSERT_EQ(DIDW_ColorRef(b.ctx(), &red, &c), 1);
      EXPECT_EQ(c, PALETTERGB(255, 0, 0));
      // Drawing still reaches the 8-bit window.
      b.Brush(2, kRed, 0);
      b.Poly({0, 0, 40, 0, 40, 30, 0, 30}, OB_CLOSED_POLYGON, 0);
      EXPECT_EQ(b.At(20, 15), kRed);

      // Four more colours fill the palette; the next one maps to the
      // nearest entry.
      for (int g = 1; g <= 4; ++g) ASSERT_NE(DIDW_AddPaletteColor(b.dev(), g, g, g), nullptr);
      EXPECT_EQ(shared->used, 256);
      DIDW_PaletteSlot* nearest = DIDW_AddPaletteColor(b.dev(), 250, 5, 5);
      ASSERT_NE(nearest, nullptr);
      EXPECT_EQ(shared->used, 256);
      const PALETTEENTRY& p = entries[nearest->index];
      EXPECT_EQ(p.peRed, 255);
      EXPECT_EQ(p.peGreen, 0);
      EXPECT_EQ(p.peBlue, 0);
      DIDW_ReleasePaletteColor(nearest);
    }
    EXPECT_EQ(shared->devices, 1);
    EXPECT_NE(shared->buffer, nullptr);
  }
  // The last palette device frees the palette; the next builds it anew.
  EXPECT_EQ(shared->buffer, nullptr);
  EXPECT_EQ(shared->used, 0);
  Device c(40, 30, 8);
  EXPECT_EQ(shared->used, 252);
}

TEST(DidwPalette, TwoColourDisplaysUseAGreyMapAndDeepDisplaysNone) {
  {
    Device mono(20, 20, 1);
    ASSERT_EQ(mono.opened(), 1);
    EXPECT_EQ(mono.dev()->paletteColors, 2);
    IMG_ColorMap* map = DID_GetColorMap(mono.ctx());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->ComponentCount, 1);
    EXPECT_EQ(IMG_GetColorMapSize(map), 256);
    EXPECT_EQ(DID_GetColorMap(mono.ctx()), map);  // made once
  }
  Device deep;
  EXPECT_EQ(DID_GetColorMap(deep.ctx()), nullptr);
  DID_Handle palette = nullptr;
  EXPECT_EQ(deep.ctx()->slots.GetPalette(deep.ctx(), &palette), 0);
  EXPECT_EQ(palette, nullptr);
}
