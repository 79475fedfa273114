// Handles, object life cycles, device capabilities and palettes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/win_handles.h"
#include "tests/platform/win32/gdi_canvas.h"

using namespace gditest;

// Checks which handles GDI calls accept, how long objects live, what DCs report about their device
// and how palettes map colours. The two tests on handles and lifetimes record WinHandleCount near
// the start and compare it at the end, so an object left behind shows up as a changed count.
// Refusals are checked by each call's own failure value: null, FALSE, 0 or CLR_INVALID.
TEST(GdiObjects, StaleForeignAndMistypedHandlesAreRefused) {
  Canvas c(4, 4);
  int live = WinHandleCount();
  HPEN pen = CreatePen(PS_SOLID, 0, 0);
  ASSERT_NE(pen, nullptr);
  EXPECT_TRUE(DeleteObject(G(pen)));
  // Stale: the pen is gone, and its slot may already hold a new object.
  HBRUSH reuse = CreateSolidBrush(0);
  // If the brush took over the pen's slot, a lookup by slot alone would find a live object and
  // wrongly accept this old handle.
  EXPECT_EQ(SelectObject(c.dc(), G(pen)), nullptr);
  EXPECT_FALSE(DeleteObject(G(pen)));
  // Foreign: words that were never handles.
  for (uintptr_t word : {uintptr_t{0}, uintptr_t{1}, uintptr_t{0x1234}, ~uintptr_t{0},
                         reinterpret_cast<uintptr_t>(&live)}) {
    // The words include the address of a local variable, so a handle has to be looked up and not
    // followed as a pointer.
    EXPECT_EQ(SelectObject(c.dc(), reinterpret_cast<HGDIOBJ>(word)), nullptr) << word;
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(word))) << word;
    EXPECT_EQ(GetPixel(reinterpret_cast<HDC>(word), 0, 0), CLR_INVALID) << word;
  }
  // Mistyped: a DC is not a pen, a brush is not a DC or region.
  EXPECT_EQ(SelectObject(c.dc(), reinterpret_cast<HGDIOBJ>(c.dc())), nullptr);
  EXPECT_EQ(SetROP2(reinterpret_cast<HDC>(reuse), R2_XORPEN), 0);
  EXPECT_FALSE(PtInRegion(reinterpret_cast<HRGN>(reuse), 0, 0));
  // The DC and brush are both valid, so the 0 comes from the null rectangle.
  EXPECT_EQ(FillRect(c.dc(), nullptr, reuse), 0);
  DeleteObject(G(reuse));
  // A deleted DC refuses everything.
  HDC gone = GetDC(c.window());
  ReleaseDC(c.window(), gone);
  EXPECT_EQ(SetPixel(gone, 0, 0, 0), CLR_INVALID);
  EXPECT_FALSE(Rectangle(gone, 0, 0, 2, 2));
  EXPECT_EQ(WinHandleCount(), live);
}

TEST(GdiObjects, ObjectDeletedWhileSelectedLivesUntilDeselected) {
  Canvas c(4, 4);
  c.Fill(0xFFFFFF);
  DeleteDC(CreateCompatibleDC(c.dc()));  // makes the stock objects
  // Counted only once the stock objects exist; made later, they would look like leaks in the final
  // comparison.
  int live = WinHandleCount();
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(c.dc(), G(red));
  // Deletion succeeds at once, but the object itself goes only when another brush replaces it in
  // the DC.
  EXPECT_TRUE(DeleteObject(G(red)));
  RECT r{0, 0, 1, 1};
  EXPECT_EQ(FillRect(c.dc(), &r, red), 1);  // still usable while selected
  EXPECT_EQ(c.At(0, 0), 0xFF0000u);
  EXPECT_EQ(SelectObject(c.dc(), old), G(red));
  EXPECT_EQ(FillRect(c.dc(), &r, red), 0);  // now gone
  EXPECT_EQ(WinHandleCount(), live);
  // Stock objects survive DeleteObject.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
  EXPECT_EQ(c.At(0, 0), 0u);
  // A bitmap lives in one memory DC at a time.
  HDC a = CreateCompatibleDC(c.dc()), b = CreateCompatibleDC(c.dc());
  HBITMAP bm = CreateCompatibleBitmap(c.dc(), 3, 3);
  HGDIOBJ old_a = SelectObject(a, G(bm));
  EXPECT_NE(old_a, nullptr);
  EXPECT_EQ(SelectObject(b, G(bm)), nullptr);
  EXPECT_EQ(SelectObject(c.dc(), G(bm)), nullptr);  // not into a window DC
  DeleteDC(a);                                      // releases the bitmap
  // This works only because deleting the first DC let go of the bitmap without destroying it.
  EXPECT_NE(SelectObject(b, G(bm)), nullptr);
  DeleteDC(b);
  // The DC holding the bitmap is already deleted, so the bitmap goes immediately and the count
  // below balances.
  DeleteObject(G(bm));
  EXPECT_EQ(WinHandleCount(), live);
}

TEST(GdiObjects, DeviceCapabilities) {
  Canvas display(8, 8), palette(8, 8, 8);
  HDC mem = CreateCompatibleDC(display.dc());
  struct {
    HDC dc;
    int index, value;
  } cases[] = {
      {display.dc(), TECHNOLOGY, DT_RASDISPLAY},
      {display.dc(), BITSPIXEL, 32},
      {display.dc(), PLANES, 1},
      {display.dc(), LOGPIXELSX, 96},
      {display.dc(), LOGPIXELSY, 96},
      {display.dc(), SIZEPALETTE, 0},
      {mem, TECHNOLOGY, DT_RASDISPLAY},
      {mem, BITSPIXEL, 32},
      {palette.dc(), BITSPIXEL, 8},
      {palette.dc(), SIZEPALETTE, 256},
      {palette.dc(), NUMRESERVED, 20},
  };
  for (auto& t : cases) EXPECT_EQ(GetDeviceCaps(t.dc, t.index), t.value) << t.index;
  EXPECT_EQ(GetDeviceCaps(display.dc(), RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_NE(GetDeviceCaps(palette.dc(), RASTERCAPS) & RC_PALETTE, 0);
  // Set after the DC was made: an existing DC must report the new size.
  GdiSetScreenSize(1600, 1200);
  EXPECT_EQ(GetDeviceCaps(display.dc(), HORZRES), 1600);
  EXPECT_EQ(GetDeviceCaps(display.dc(), VERTRES), 1200);
  DeleteDC(mem);
}

TEST(GdiObjects, PalettesAsTheSharedPaletteUsesThem) {
  Canvas c(4, 4, 8);
  // LOGPALETTE already contains one entry, so the buffer has room for five, of which two are used.
  std::vector<uint8_t> buf(sizeof(LOGPALETTE) + 4 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 2;
  lp->palPalEntry[0] = {255, 0, 0, 0};
  lp->palPalEntry[1] = {0, 0, 255, 0};
  HPALETTE pal = CreatePalette(lp);
  ASSERT_NE(pal, nullptr);
  // The squared distance is 3225 to the blue entry and 100125 to the red one, so index 1 wins.
  EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(10, 10, 200)), 1u);
  EXPECT_TRUE(ResizePalette(pal, 3));
  PALETTEENTRY grey{99, 99, 99, 0};
  // Fills index 2, the slot that ResizePalette has just added.
  EXPECT_EQ(SetPaletteEntries(pal, 2, 1, &grey), 1u);
  // With a null buffer the call returns the palette's size instead of copying entries.
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 3u);
  EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(100, 100, 100)), 2u);
  HPALETTE old = SelectPalette(c.dc(), pal, TRUE);
  EXPECT_EQ(RealizePalette(c.dc()), 3u);  // a palette device maps every entry
  EXPECT_TRUE(UnrealizeObject(G(pal)));
  // PALETTEINDEX names an entry, not a colour. Entry 2 is the grey 99, which is 0x63 in each
  // channel.
  SetPixel(c.dc(), 0, 0, PALETTEINDEX(2));
  EXPECT_EQ(c.At(0, 0), 0x636363u);
  // The old palette goes back first, so the new one is no longer selected when it is deleted.
  SelectPalette(c.dc(), old, TRUE);
  EXPECT_TRUE(DeleteObject(G(pal)));
  // CreatePalette takes only version 0x300, so the same entries are now refused.
  lp->palVersion = 0x200;
  EXPECT_EQ(CreatePalette(lp), nullptr);
  Canvas deep(2, 2);
  // A canvas that is not a palette device has no entries to map.
  EXPECT_EQ(RealizePalette(deep.dc()), 0u);
}
