// Opening and closing the device, targets, buffers, erasing and clipping.
#include <gtest/gtest.h>

#include "foundation/ut_error.h"
#include "platform/win32/win_handles.h"
#include "tests/DID/DIDW/didw_fixture.h"

using namespace didwtest;

TEST(DidwOpen, FillsTheSlotsAndReadsTheDisplay) {
  Device d;
  ASSERT_EQ(d.opened(), 1);
  DID_Context* ctx = d.ctx();
  EXPECT_EQ(ctx->deviceFlag, 1);
  EXPECT_EQ(ctx->deviceDepth, 32);
  EXPECT_EQ(ctx->dpiX, 96);
  EXPECT_EQ(d.dev()->paletteMode, 0);
  EXPECT_EQ(d.dev()->paletteColors, 0);
  EXPECT_EQ(ctx->slots.ReservedAnswerZero(ctx), 0);
  EXPECT_EQ(ctx->slots.Flush(ctx), 1);
  EXPECT_EQ(DID_HasDC(ctx, 0, 0), 1);
  // The image slots are filled; those without caller stay empty.
  EXPECT_NE(ctx->slots.DrawImageInQuad, nullptr);
  EXPECT_NE(ctx->slots.CaptureImage, nullptr);
  EXPECT_EQ(ctx->slots.ReservedEmpty, nullptr);
  // Round end caps for cap 1 unless butt caps are on.
  EXPECT_EQ(d.dev()->endCaps[1], PS_ENDCAP_ROUND);
  DID_SetButtCapMode(ctx, 1);
  EXPECT_EQ(d.dev()->endCaps[1], PS_ENDCAP_FLAT);
  DID_SetButtCapMode(ctx, 0);
  EXPECT_EQ(d.dev()->joins[3], PS_JOIN_ROUND);
  EXPECT_EQ(d.dev()->joins[4], PS_JOIN_BEVEL);
}

TEST(DidwOpen, RefusesUnknownDepthsAndMissingArguments) {
  {
    Device d(20, 20, 15);
    EXPECT_EQ(d.opened(), 0);
    EXPECT_EQ(d.ctx()->deviceState, nullptr);
  }
  EXPECT_EQ(DIDW_Open(nullptr, nullptr, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_NO_CONTEXT);
  DID_Context* ctx = nullptr;
  ASSERT_EQ(DID_Init(&ctx), 1);
  EXPECT_EQ(DIDW_Open(ctx, nullptr, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(ctx->deviceState, nullptr);
  EXPECT_EQ(DIDW_Close(ctx), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_NO_DEVICE);
  DID_Term(ctx);
}

TEST(DidwOpen, AThousandOpensLeakNoHandleAndReleaseEveryDC) {
  HWND window =
      CreateWindowExA(0, WindowClass(), "", 0, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr);
  int live = 0;
  // The first round makes the stock objects, which live for the process.
  for (int i = -1; i < 1000; ++i) {
    if (i == 0) live = WinHandleCount();
    HDC dc = GetDC(window);
    DID_Context* ctx = nullptr;
    ASSERT_EQ(DID_Init(&ctx), 1);
    DID_SetView(ctx, 16, 8, 8, 16, 16, nullptr, 1);
    ASSERT_EQ(DIDW_Open(ctx, window, dc, GetBkColor(dc), 0, 0), 1);
    DID_AttachDC(ctx, dc, DID_TARGET_WINDOW);
    OB_ColorEntry red = Colour(kRed);
    OB_FillAttributes fill{};
    fill.interiorStyle = 2;
    fill.color = &red;
    ctx->slots.SetFillBrush(ctx, nullptr, &fill, 3, nullptr);
    const OB_Point tri[3] = {{2, 2, 0}, {10, 2, 0}, {10, 10, 0}};
    ctx->slots.DrawPolygon(ctx, tri, 3, OB_CLOSED_POLYGON, 0, 0, 0);
    // Outlines and fills one after another; the device keeps the pen or
    // brush that the other took out of the DC, whichever came last.
    OB_LineAttributes line{};
    line.lineType = 1;
    line.color = &red;
    OB_FillAttributes hollow{};
    hollow.interiorStyle = 1;
    hollow.edgeVisibility = 1;
    hollow.color = &red;
    for (int k = 0; k < 2 + i % 2; ++k) {
      ctx->slots.SetFillBrush(ctx, &line, k % 2 == 0 ? &hollow : &fill, 3, nullptr);
      ctx->slots.DrawPolygon(ctx, tri, 3, OB_CLOSED_POLYGON, 0, 1, 0);
    }
    const UT_Point e0{1, 12}, e1{12, 1};
    DID_EraseRect(ctx, &e0, &e1, 0);  // the erase brush is kept until the device closes
    DID_Buffer buffer = nullptr;
    ctx->slots.CreateOffscreen(ctx, 0, 8, 8, 0, 3, &buffer);
    DID_SaveWindowToOffscreen(ctx, 0);
    DID_ReleaseBackBuffer(ctx);  // kept as the spare until the device closes
    ctx->slots.DestroyOffscreen(ctx, buffer);
    DID_UseWindowTarget(ctx);
    // The print target fetches a DC of the window, which the device gives
    // back when it closes.
    DID_AttachDC(ctx, nullptr, DID_TARGET_PRINT);
    DID_Term(ctx);
    ReleaseDC(window, dc);  // the caller's DC, unless the device released it
    ASSERT_EQ(WinFetchedDCs(window), 0) << i;
  }
  EXPECT_EQ(WinHandleCount(), live);
  DestroyWindow(window);
}

TEST(DidwTargets, OffscreenBufferSizeAndFillKinds) {
  Device d;
  DID_Context* ctx = d.ctx();
  DID_Buffer buffer = nullptr;
  ASSERT_EQ(ctx->slots.CreateOffscreen(ctx, 2, 20, 12, 4, 2, &buffer), 1);
  auto* b = static_cast<DIDW_Offscreen*>(buffer);
  EXPECT_EQ(b->width, 10);
  EXPECT_EQ(b->height, 16);
  EXPECT_EQ(b->left, 2);
  EXPECT_EQ(b->top, 4);
  // Fill kind 2 paints black and draws into the buffer from now on.
  EXPECT_EQ(GetPixel(b->dc, 5, 5), RGB(0, 0, 0));
  EXPECT_EQ(d.dev()->drawDC, b->dc);
  ASSERT_EQ(DID_SelectTarget(ctx, buffer, DID_TARGET_OFFSCREEN), 1);
  EXPECT_EQ(ctx->deviceWidth, 10);
  ctx->slots.DestroyOffscreen(ctx, buffer);
  EXPECT_EQ(d.dev()->drawDC, d.dc());
  // Equal corners give no bitmap.
  EXPECT_EQ(ctx->slots.CreateOffscreen(ctx, 3, 3, 3, 3, 0, &buffer), 0);
  EXPECT_EQ(buffer, nullptr);
  // A buffer target without buffer is refused.
  EXPECT_EQ(DIDW_SelectTarget(ctx, nullptr, DID_TARGET_OFFSCREEN), 0);
}

TEST(DidwTargets, PaintComposesInTheCachedBufferAndBlitsTheClipBoxOnce) {
  Device d;
  DID_Context* ctx = d.ctx();
  ASSERT_EQ(DID_SaveWindowToOffscreen(ctx, 0), 1);
  EXPECT_EQ(ctx->targetKind, DID_TARGET_DEVICE_SIZED);
  d.Brush(2, kRed, 0);
  d.Poly({0, 0, 120, 0, 120, 80, 0, 80}, OB_CLOSED_POLYGON, 0);
  EXPECT_EQ(d.Count(kRed), 0);  // nothing reaches the window yet
  DID_UseWindowTarget(ctx);
  ASSERT_EQ(ctx->slots.SetClipRect(ctx, 10, 20, 29, 39), 1);
  EXPECT_EQ(d.dev()->clipRight, 30);
  ASSERT_EQ(DID_BlitBackBuffer(ctx, 0, 0), 1);
  // The clip box (10, 20)-(30, 40) gives 21 x 21 pixels, clipped to the
  // 20 x 20 clip region.
  EXPECT_EQ(d.Count(kRed), 400);
  EXPECT_EQ(d.At(10, 20), kRed);
  EXPECT_EQ(d.At(9, 20), kWhite);
  EXPECT_EQ(d.At(29, 39), kRed);
  DIDW_Offscreen* first = d.dev()->cached;
  EXPECT_EQ(DID_ReleaseBackBuffer(ctx), 1);
  EXPECT_EQ(d.dev()->cached, nullptr);
  // The next one of the same size takes the released storage, filled with
  // the background as a new buffer is; none of the old picture shows.
  DID_UseWindowTarget(ctx);
  ASSERT_EQ(DID_SaveWindowToOffscreen(ctx, 0), 1);
  ASSERT_EQ(d.dev()->cached, first);
  EXPECT_EQ(GetPixel(first->dc, 20, 30), d.dev()->background);
  EXPECT_EQ(d.dev()->lastOffscreen, first->holder->bitmap);
  DID_UseWindowTarget(ctx);
}

// Scrolling moves the window's whole picture, whatever the drawing DC's
// clip, and leaves what comes into view as it was.
TEST(DidwTargets, ScrollMovesTheWholePictureAndKeepsTheClip) {
  Device d;
  DID_Context* ctx = d.ctx();
  d.Brush(2, kRed, 0);
  d.Poly({10, 70, 30, 70, 30, 50, 10, 50}, OB_CLOSED_POLYGON, 0);  // pixels (10..29, 10..29)
  d.Poly({50, 4, 61, 4, 61, 0, 50, 0}, OB_CLOSED_POLYGON, 0);      // a bar on the bottom rows
  ASSERT_EQ(d.At(10, 10), kRed);
  ASSERT_EQ(d.At(55, 78), kRed);
  ASSERT_EQ(ctx->slots.SetClipRect(ctx, 0, 0, 5, 5), 1);
  ASSERT_EQ(DID_ScrollPicture(ctx, 7, -4), 1);
  // Pixel (x, y) now shows what (x - 7, y + 4) showed.
  EXPECT_EQ(d.At(17, 6), kRed);
  EXPECT_EQ(d.At(36, 25), kRed);
  EXPECT_EQ(d.At(37, 6), kWhite);
  EXPECT_EQ(d.At(17, 5), kWhite);
  EXPECT_EQ(d.At(12, 28), kWhite);
  EXPECT_EQ(d.At(60, 73), kRed);
  // The bottom rows that came into view are the caller's to draw.
  // The clip still holds: a fill of the whole window paints only its box.
  d.Brush(2, kBlue, 0);
  d.Poly({0, 80, 120, 80, 120, 0, 0, 0}, OB_CLOSED_POLYGON, 0);
  EXPECT_EQ(d.Count(kBlue), 6 * 6);
  // A move past the room the window keeps for scrolling moves the kept
  // pixels once.
  ASSERT_EQ(DID_ScrollPicture(ctx, -10, 30), 1);
  EXPECT_EQ(d.At(7, 36), kRed);
  EXPECT_EQ(d.At(26, 55), kRed);
  EXPECT_EQ(d.At(27, 45), kWhite);
  EXPECT_EQ(d.At(6, 45), kWhite);
  // A move as wide as the window keeps nothing.
  EXPECT_EQ(DID_ScrollPicture(ctx, 120, 0), 1);
}

TEST(DidwTargets, EraseSendsTheMessageAndClearFillsTheClient) {
  Device d;
  DID_Context* ctx = d.ctx();
  d.Clear(kBlue);
  const int before = ErasesSeen();
  ASSERT_EQ(DID_EraseBackground(ctx), 1);
  EXPECT_EQ(ErasesSeen(), before + 1);
  EXPECT_EQ(d.Count(kWhite), 120 * 80);
  ASSERT_EQ(DID_ClearBackground(ctx, 0, 0, 255), 1);
  EXPECT_EQ(d.Count(kBlue), 120 * 80);
  EXPECT_EQ(ctx->backgroundColor[2], 255);
  EXPECT_EQ(GetBkColor(d.dc()), RGB(0, 0, 255));
  // Slot 23 fills between two device corners with the background colour.
  d.Clear(kWhite);
  UT_Point a{5, 14}, b{9, 10};
  ASSERT_EQ(ctx->slots.FillRect(ctx, &a, &b), 1);
  EXPECT_EQ(d.Count(kBlue), 16);
  EXPECT_EQ(d.At(5, 10), kBlue);
  EXPECT_EQ(d.At(8, 13), kBlue);
}

TEST(DidwTargets, BackBufferAndMagnifiedCopy) {
  Device d, magnifier(40, 40);
  DID_Context* ctx = d.ctx();
  DID_SetDeviceWindow(ctx, d.window(), nullptr, 0);
  UT_Point p{0, 0}, q{60, 40};
  ASSERT_EQ(DID_BeginBackBuffer(ctx, &p, &q, 1.0), 1);
  EXPECT_EQ(d.dev()->backWidth, 60);
  EXPECT_EQ(d.dev()->drawDC, d.dev()->backDC);
  d.Brush(2, kRed, 0);
  d.Poly({0, 0, 60, 0, 60, 40, 0, 40}, OB_CLOSED_POLYGON, 0);
  EXPECT_EQ(GetPixel(d.dev()->backDC, 30, 20), RGB(255, 0, 0));
  // A copy centred far outside the back buffer only fills the destination
  // with its background colour.
  magnifier.Clear(kBlue);
  UT_Point far{5000, 5000};
  ASSERT_EQ(ctx->slots.BlitOffscreenAt(ctx, magnifier.ctx(), &far, 20, 20), 1);
  EXPECT_EQ(magnifier.At(5, 5), kWhite);
  EXPECT_EQ(magnifier.At(30, 30), kBlue);
  UT_Point zero{0, 0};
  EXPECT_EQ(ctx->slots.BlitOffscreenAt(ctx, magnifier.ctx(), &zero, 0, 20), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_DEGENERATE);
  ASSERT_EQ(DID_ReleaseDrawingSurface(ctx), 1);
  EXPECT_EQ(d.dev()->backDC, nullptr);
  EXPECT_EQ(d.dev()->drawDC, d.dc());
  EXPECT_EQ(WinFetchedDCs(d.window()), 1);  // the device's own DC only
}

TEST(DidwTargets, AnimationFrameMasksTheSpriteOverTheBackground) {
  Device d(20, 20);
  DID_Context* ctx = d.ctx();
  DID_Buffer bg = nullptr, sprite = nullptr, mask = nullptr;
  ctx->slots.CreateOffscreen(ctx, 0, 20, 20, 0, 3, &bg);    // white
  ctx->slots.CreateOffscreen(ctx, 0, 4, 4, 0, 2, &sprite);  // black sprite
  ctx->slots.CreateOffscreen(ctx, 0, 4, 4, 0, 4, &mask);    // white mask: keeps the background
  DIDW_UseWindowDC(ctx);  // buffers filled black or white took the drawing DC
  d.Clear(kBlue);
  ASSERT_EQ(ctx->slots.ComposeFrame(ctx, bg, sprite, mask, nullptr, nullptr, 0, 3, 5), 1);
  EXPECT_EQ(d.At(4, 6), kWhite);  // white AND white, OR black
  EXPECT_EQ(d.At(15, 15), kWhite);
  for (DID_Buffer b : {bg, sprite, mask}) ctx->slots.DestroyOffscreen(ctx, b);
}

TEST(DidwClip, OriginAndRectanglesInPixels) {
  Device d;
  DID_Context* ctx = d.ctx();
  SetViewportOrgEx(d.dc(), 2, 3, nullptr);
  ASSERT_EQ(DID_SetOrigin(ctx, 5, 9), 1);
  POINT origin{};
  GetViewportOrgEx(d.dc(), &origin);
  EXPECT_EQ(origin.x, 5);
  EXPECT_EQ(origin.y, 9);
  SetViewportOrgEx(d.dc(), 0, 0, nullptr);
  d.dev()->originX = d.dev()->originY = 0;
  // x1 = x2 gives one pixel column; swapped y values give the same region.
  ctx->slots.SetClipRect(ctx, 7, 30, 7, 10);
  RECT box{};
  GetClipBox(d.dc(), &box);
  EXPECT_EQ(box.left, 7);
  EXPECT_EQ(box.right, 8);
  EXPECT_EQ(box.top, 10);
  EXPECT_EQ(box.bottom, 31);
}

// The same clip set twice is selected once; a clip changed behind the
// device (another caller selecting into the DC) is selected again.
TEST(DidwClip, TheSameClipAgainStandsUnlessTheDcClipChangedMeanwhile) {
  Device d;
  DID_Context* ctx = d.ctx();
  auto box = [&] {
    RECT r{};
    GetClipBox(d.dc(), &r);
    return r;
  };
  ASSERT_EQ(ctx->slots.SetClipRect(ctx, 10, 20, 29, 39), 1);
  const uint64_t serial = GdiClipSerial(d.dc());
  ASSERT_EQ(ctx->slots.SetClipRect(ctx, 10, 20, 29, 39), 1);
  EXPECT_EQ(GdiClipSerial(d.dc()), serial);  // not selected anew
  EXPECT_EQ(box().left, 10);
  SelectClipRgn(d.dc(), nullptr);
  EXPECT_NE(GdiClipSerial(d.dc()), serial);
  ASSERT_EQ(ctx->slots.SetClipRect(ctx, 10, 20, 29, 39), 1);
  EXPECT_EQ(box().left, 10);
  EXPECT_EQ(box().right, 30);
  ASSERT_EQ(ctx->slots.SetClipRect(ctx, 40, 20, 49, 39), 1);
  EXPECT_EQ(box().left, 40);
  // The rectangle as a list of one is the same request.
  const uint64_t one = GdiClipSerial(d.dc());
  const DID_Rect same{40, 20, 49, 39};
  ASSERT_EQ(ctx->slots.SetClipRects(ctx, &same, 1), 1);
  EXPECT_EQ(GdiClipSerial(d.dc()), one);
  // A list asked again stands; one rectangle of it changed does not.
  DID_Rect two[2] = {{10, 10, 19, 19}, {30, 10, 39, 19}};
  ASSERT_EQ(ctx->slots.SetClipRects(ctx, two, 2), 1);
  const uint64_t listed = GdiClipSerial(d.dc());
  ASSERT_EQ(ctx->slots.SetClipRects(ctx, two, 2), 1);
  EXPECT_EQ(GdiClipSerial(d.dc()), listed);
  two[1].y2 = 29;
  ASSERT_EQ(ctx->slots.SetClipRects(ctx, two, 2), 1);
  EXPECT_NE(GdiClipSerial(d.dc()), listed);
  EXPECT_EQ(box().bottom, 30);
  // The same rectangles under another origin are other pixels.
  const uint64_t before = GdiClipSerial(d.dc());
  ASSERT_EQ(ctx->slots.SetOrigin(ctx, 5, 0), 1);
  ASSERT_EQ(ctx->slots.SetClipRects(ctx, two, 2), 1);
  EXPECT_NE(GdiClipSerial(d.dc()), before);
}

// Clips that differ only past the surface's edge (as a window's clip mapped
// through sheets at different offsets does, by rounding) cover the same
// pixels: the one selected stands and still clips to the last column. One
// that differs on the surface is selected anew.
TEST(DidwClip, AClipDifferingOnlyPastTheSurfaceStands) {
  Device d;  // 120 x 80
  DID_Context* ctx = d.ctx();
  ASSERT_EQ(ctx->slots.SetClipRect(ctx, 10, 20, 129, 39), 1);
  const uint64_t serial = GdiClipSerial(d.dc());
  ASSERT_EQ(ctx->slots.SetClipRect(ctx, 10, 20, 130, 39), 1);
  EXPECT_EQ(GdiClipSerial(d.dc()), serial);
  d.Brush(2, kRed, 0);
  d.Poly({0, 0, 120, 0, 120, 80, 0, 80}, OB_CLOSED_POLYGON, 0);
  EXPECT_EQ(d.At(119, 30), kRed);
  EXPECT_EQ(d.At(9, 30), kWhite);
  EXPECT_EQ(d.Count(kRed), 110 * 20);
  ASSERT_EQ(ctx->slots.SetClipRect(ctx, 10, 20, 117, 39), 1);
  EXPECT_NE(GdiClipSerial(d.dc()), serial);
  RECT box{};
  GetClipBox(d.dc(), &box);
  EXPECT_EQ(box.right, 118);
}

TEST(DidwClip, OverlappingRectanglesAreUnited) {
  Device d;
  DID_Context* ctx = d.ctx();
  // Two rectangles overlapping in (20, 20)-(30, 30); under the alternate
  // fill mode a polygon set would leave the overlap out.
  const DID_Rect rects[2] = {{10, 10, 29, 29}, {20, 20, 39, 39}};
  SetPolyFillMode(d.dc(), ALTERNATE);
  ASSERT_EQ(ctx->slots.SetClipRects(ctx, rects, 2), 1);
  d.Brush(2, kRed, 0);
  d.Poly({0, 0, 120, 0, 120, 80, 0, 80}, OB_CLOSED_POLYGON, 0);
  EXPECT_EQ(d.At(25, 25), kRed);
  EXPECT_EQ(d.At(12, 12), kRed);
  EXPECT_EQ(d.At(38, 38), kRed);
  EXPECT_EQ(d.At(35, 12), kWhite);
  EXPECT_EQ(d.Count(kRed), 2 * 400 - 100);
}

TEST(DidwOverhang, WindowPastScreenAndParent) {
  Device d;
  GdiSetScreenSize(100, 1000);
  int left = -1, right = -1, top = -1, bottom = -1;
  ASSERT_EQ(DID_GetOverhang(d.ctx(), &left, &right, &top, &bottom), 1);
  // The window spans x 10..130 on a screen 100 wide.
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 30 + 20);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(bottom, 0);
  GdiSetScreenSize(1920, 1080);
}
