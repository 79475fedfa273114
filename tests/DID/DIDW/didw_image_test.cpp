// Image slots of the Windows device through a real device on a headless
// window: images at pixel size, transparent blits, rasters, captures,
// images in parallelograms and cached tiles.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <vector>

#include "platform/imaging/iml_image.h"
#include "raster/img_colormap.h"
#include "raster/img_image.h"
#include "raster/img_tile.h"
#include "raster/ras_raster.h"
#include "tests/DID/DIDW/didw_fixture.h"

using namespace didwtest;

namespace {

constexpr uint32_t kGreen = 0x00FF00;

struct Image {
  IMG_Image* p = nullptr;
  Image(int format, int w, int h) {
    const IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1)};
    IMG_CreateImage(&p, &IMG_StandardFormats[format], w, h, attrs, 1);
  }
  Image(Image&& other) noexcept : p(other.p) { other.p = nullptr; }
  ~Image() { IMG_DestroyImage(p); }
  void Put(int x, int y, uint32_t v) {
    IMG_PixelCursor c;
    ASSERT_TRUE(IMG_CursorStart(&c, p, x, y));
    uint8_t* b = IMG_CursorByte(&c);
    const int bpp = p->Format.BitsPerPixel;
    if (bpp == 1) {
      *b = v ? (*b | IMG_CursorMask(&c)) : (*b & ~IMG_CursorMask(&c));
      return;
    }
    for (int k = bpp / 8 - 1; k >= 0; --k, v >>= 8) b[k] = static_cast<uint8_t>(v);
  }
  uint32_t Get(int x, int y) const {
    IMG_PixelCursor c;
    if (!IMG_CursorStart(&c, p, x, y)) return 0xFFFFFFFF;
    const uint8_t* b = IMG_CursorByte(&c);
    uint32_t v = 0;
    for (int k = 0; k < p->Format.BitsPerPixel / 8; ++k) v = (v << 8) | b[k];
    return v;
  }
};

// A 24-bit image whose pixel (x, y) is (40 x, 40 y, 200).
void Gradient(Image& img) {
  for (int y = 0; y < img.p->Height; ++y)
    for (int x = 0; x < img.p->Width; ++x)
      img.Put(x, y, static_cast<uint32_t>((40 * x) << 16 | (40 * y) << 8 | 200));
}

// A bitonal row of 4 pixels with ink at the given columns.
Image InkRow(std::initializer_list<int> ink) {
  Image img(IMG_FMT_BITONAL, 4, 1);
  for (int x : ink) img.Put(x, 0, 1);
  return img;
}

// A raster made from a copy of the image.
RAS_Raster* RasterOf(const Image& img) {
  IMG_Image* copy = nullptr;
  if (IMG_CopyImage(img.p, &copy) != 0) return nullptr;
  RAS_Raster* raster = RAS_FromImage(copy, 0);
  IMG_DestroyImage(copy);
  return raster;
}

// A 40 x 30 off-screen buffer drawn at device size, the drawing target
// while it lives.
struct BufferTarget {
  DID_Context* ctx;
  DID_Buffer buffer = nullptr;
  explicit BufferTarget(DID_Context* c) : ctx(c) {
    if (ctx->slots.CreateOffscreen(ctx, 0, 0, 40, 30, DID_TARGET_DEVICE_SIZED, &buffer) == 1) {
      DID_SelectTarget(ctx, buffer, DID_TARGET_DEVICE_SIZED);
    }
  }
  ~BufferTarget() {
    DID_SelectTarget(ctx, nullptr, DID_TARGET_WINDOW);
    ctx->slots.DestroyOffscreen(ctx, buffer);
  }
};

}  // namespace

TEST(DidwImages, DrawnAtPixelSizeAndCroppedFromTheSourcePosition) {
  Device d;
  Image img(IMG_FMT_RGB24, 5, 4);
  Gradient(img);
  DID_Context* ctx = d.ctx();
  ASSERT_EQ(
      ctx->slots.DrawImage(ctx, img.p, nullptr, 0, 0, 5, 4, 10, 20, 0, nullptr, nullptr, nullptr),
      1);
  EXPECT_EQ(d.At(10, 20), 0x0000C8u);
  EXPECT_EQ(d.At(14, 23), static_cast<uint32_t>(160 << 16 | 120 << 8 | 200));
  EXPECT_EQ(d.Box(), (std::vector<int>{10, 20, 14, 23}));
  // A 2 x 2 part from (3, 1) is never stretched over a larger rectangle.
  d.Clear();
  ASSERT_EQ(
      ctx->slots.DrawImage(ctx, img.p, nullptr, 3, 1, 2, 2, 50, 50, 0, nullptr, nullptr, nullptr),
      1);
  EXPECT_EQ(d.At(50, 50), static_cast<uint32_t>(120 << 16 | 40 << 8 | 200));
  EXPECT_EQ(d.Box(), (std::vector<int>{50, 50, 51, 51}));
}

TEST(DidwImages, BitonalInkIsBlackOrTheOptionsForegroundOnTheBackground) {
  Device d;
  d.Clear(kBlue);
  Image img = InkRow({1, 3});
  DID_Context* ctx = d.ctx();
  ctx->slots.DrawImage(ctx, img.p, nullptr, 0, 0, 4, 1, 0, 0, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(d.At(0, 0), kWhite);  // the device background
  EXPECT_EQ(d.At(1, 0), kBlack);
  IMG_Options options{};
  options.Flags = IMG_OPT_TRANSPARENT;
  options.Transparent[0] = 255;
  ctx->slots.DrawImage(ctx, img.p, &options, 0, 0, 4, 1, 0, 5, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(d.At(3, 5), kRed);
  EXPECT_EQ(d.At(2, 5), kWhite);
}

TEST(DidwImages, TransparentBlitsLeaveTheTransparentColoursPixels) {
  Device d;
  d.Clear(kBlue);
  Image img(IMG_FMT_RGB24, 4, 2);
  for (int x = 0; x < 4; ++x) {
    img.Put(x, 0, x % 2 ? kGreen : kRed);
    img.Put(x, 1, kRed);
  }
  DID_Context* ctx = d.ctx();
  const uint8_t first[3] = {0, 0, 0}, second[3] = {255, 255, 255}, third[3] = {0, 255, 0};
  ASSERT_EQ(ctx->slots.DrawImage(ctx, img.p, nullptr, 0, 0, 4, 2, 30, 30, 1, first, second, third),
            1);
  EXPECT_EQ(d.At(30, 30), kRed);
  EXPECT_EQ(d.At(31, 30), kBlue);  // green is transparent
  EXPECT_EQ(d.At(33, 30), kBlue);
  EXPECT_EQ(d.At(31, 31), kRed);
  EXPECT_EQ(d.Count(kRed), 6);
  // Third colour equal to the second: the device background is transparent.
  Image paper(IMG_FMT_RGB24, 2, 1);
  paper.Put(0, 0, kWhite);
  paper.Put(1, 0, kRed);
  ASSERT_EQ(
      ctx->slots.DrawImage(ctx, paper.p, nullptr, 0, 0, 2, 1, 60, 60, 1, first, second, second), 1);
  EXPECT_EQ(d.At(60, 60), kBlue);
  EXPECT_EQ(d.At(61, 60), kRed);
}

TEST(DidwImages, RastersDrawnThenCapturedGiveBackTheirPixels) {
  Device d;
  DID_Context* ctx = d.ctx();
  BufferTarget target(ctx);
  ASSERT_NE(target.buffer, nullptr);
  Image img(IMG_FMT_RGB24, 5, 4);
  Gradient(img);
  RAS_Raster* raster = RasterOf(img);
  ASSERT_NE(raster, nullptr);
  ASSERT_EQ(ctx->slots.DrawRaster(ctx, raster, 0, 0, 4, 3, 6, 7, 5, 4, nullptr), 1);
  // The box of device pixels (6, 7)-(10, 10): world y runs up from the
  // window's bottom (80).
  const float box[4] = {6, 73, 10, 70};
  RAS_Raster* captured = nullptr;
  int error = 0;
  ASSERT_EQ(ctx->slots.CaptureImage(ctx, box, 0, 0, 0, 24, &captured, &error), 1);
  Image view(IMG_FMT_RGB24, 1, 1);
  IMG_DestroyImage(view.p);
  view.p = RAS_ToImage(captured);
  ASSERT_NE(view.p, nullptr);
  ASSERT_EQ(view.p->Width, 5);
  ASSERT_EQ(view.p->Height, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(view.Get(x, y), img.Get(x, y)) << x << "," << y;
  RAS_Release(captured);
  RAS_Release(raster);
}

TEST(DidwImages, CaptureClipsBoxesCrossingTheBufferAndKeepsTheirRows) {
  Device d;
  DID_Context* ctx = d.ctx();
  BufferTarget target(ctx);
  ASSERT_NE(target.buffer, nullptr);
  // A red square at device (0..9, 5..14) on the buffer's background.
  d.Brush(2, kRed, 0);
  d.Poly({0, 75, 10, 75, 10, 65, 0, 65}, OB_CLOSED_POLYGON, 0);
  struct Case {
    float box[4];
    int width, height;
    uint32_t firstPixel;  // 0xRRGGBB of the captured (0, 0)
  } cases[] = {
      // From device x -5 to 4: clipped to 0..4, the width not grown.
      {{-5, 75, 4, 66}, 5, 10, kRed},
      // Wholly inside, starting right of the square: background.
      {{12, 75, 15, 72}, 4, 4, kWhite},
      // Crossing the right and bottom edges of the 40 x 30 buffer.
      {{35, 55, 50, 40}, 5, 5, kWhite},
  };
  for (const Case& c : cases) {
    RAS_Raster* captured = nullptr;
    int error = 0;
    ASSERT_EQ(ctx->slots.CaptureImage(ctx, c.box, 0, 0, 0, 24, &captured, &error), 1);
    Image view(IMG_FMT_RGB24, 1, 1);
    IMG_DestroyImage(view.p);
    view.p = RAS_ToImage(captured);
    ASSERT_NE(view.p, nullptr);
    EXPECT_EQ(view.p->Width, c.width) << c.box[0];
    EXPECT_EQ(view.p->Height, c.height) << c.box[0];
    EXPECT_EQ(view.Get(0, 0), c.firstPixel) << c.box[0];
    RAS_Release(captured);
  }
  // Outside the buffer entirely: nothing to capture.
  const float outside[4] = {60, 20, 70, 10};
  RAS_Raster* none = nullptr;
  EXPECT_EQ(ctx->slots.CaptureImage(ctx, outside, 0, 0, 0, 24, &none, nullptr), 0);
  EXPECT_EQ(none, nullptr);
}

TEST(DidwImages, ImagesInParallelogramsPaintEachCell) {
  Device d;
  DID_Context* ctx = d.ctx();
  // 2 x 2 cells of 5 x 4 pixels each at (20, 10).
  const float cx[] = {5, 5}, cy[] = {0, 0}, rx[] = {0, 0}, ry[] = {4, 4};
  Image rgb(IMG_FMT_RGB24, 2, 2);
  rgb.Put(0, 0, kRed);
  rgb.Put(1, 0, kGreen);
  rgb.Put(0, 1, kBlue);
  rgb.Put(1, 1, kBlack);
  ASSERT_EQ(ctx->slots.DrawImageInQuad(ctx, rgb.p, 20, 10, cx, cy, rx, ry, 0, 0, 0, 0), 1);
  EXPECT_EQ(d.At(22, 12), kRed);
  EXPECT_EQ(d.At(27, 12), kGreen);
  EXPECT_EQ(d.At(22, 16), kBlue);
  EXPECT_EQ(d.At(27, 16), kBlack);
  // Bitonal: set bits are ink (black), clear bits white.
  Image bits(IMG_FMT_BITONAL, 2, 1);
  bits.Put(1, 0, 1);
  ASSERT_EQ(ctx->slots.DrawImageInQuad(ctx, bits.p, 60, 10, cx, cy, rx, ry, 0, 0, 0, 0), 1);
  EXPECT_EQ(d.At(62, 12), kWhite);
  EXPECT_EQ(d.At(67, 12), kBlack);
  // 8-bit grey under the override: value 0 keeps entry 0, others take the
  // override colour.
  Image grey(IMG_FMT_GREY8, 2, 1);
  grey.Put(0, 0, 0);
  grey.Put(1, 0, 77);
  ASSERT_EQ(ctx->slots.DrawImageInQuad(ctx, grey.p, 60, 40, cx, cy, rx, ry, 255, 0, 0, 1), 1);
  EXPECT_EQ(d.At(62, 42), kBlack);
  EXPECT_EQ(d.At(67, 42), kRed);
}

TEST(DidwImages, TilesAreScaledOnceAndCroppedToTheDevice) {
  Device d;
  DID_Context* ctx = d.ctx();
  Image tile(IMG_FMT_RGB24, 2, 2);
  tile.Put(0, 0, kRed);
  tile.Put(1, 0, kGreen);
  tile.Put(0, 1, kBlue);
  tile.Put(1, 1, kBlack);
  void* data = nullptr;
  IMG_Image* field = tile.p;
  // 2 x 2 pixels over 8 x 8 device pixels at (10, 10).
  ASSERT_EQ(ctx->slots.DrawTileArray(ctx, tile.p, 10, 10, 17, 17, &data, &field, nullptr, 3, 0, 0),
            1);
  EXPECT_EQ(d.At(11, 11), kRed);
  EXPECT_EQ(d.At(16, 11), kGreen);
  EXPECT_EQ(d.At(11, 16), kBlue);
  EXPECT_EQ(d.At(16, 16), kBlack);
  EXPECT_EQ(d.Box(), (std::vector<int>{10, 10, 17, 17}));
  ASSERT_NE(data, nullptr);
  auto* cell = static_cast<DIDW_CellData*>(data);
  IMG_Image* scaled = cell->scaled;
  ASSERT_NE(scaled, nullptr);
  d.Clear();
  // The same corners (within 1e-6): the scaled image is drawn again.
  ASSERT_EQ(ctx->slots.DrawTileArray(ctx, tile.p, 10, 10, 17.0000001, 17, &data, &field, nullptr, 3,
                                     0, 0),
            1);
  EXPECT_EQ(cell->scaled, scaled);
  EXPECT_EQ(d.At(16, 16), kBlack);
  // Half off the left edge: only the visible part is scaled and drawn.
  d.Clear();
  ASSERT_EQ(ctx->slots.DrawTileArray(ctx, tile.p, -4, 10, 3, 17, &data, &field, nullptr, 3, 0, 0),
            1);
  EXPECT_EQ(d.At(3, 16), kBlack);
  EXPECT_EQ(d.Box(), (std::vector<int>{0, 10, 3, 17}));
  // Wholly left of the device: nothing, answer 1.
  d.Clear();
  EXPECT_EQ(
      ctx->slots.DrawTileArray(ctx, tile.p, -20, 10, -13, 17, &data, &field, nullptr, 3, 0, 0), 1);
  EXPECT_EQ(d.Count(kWhite), 120 * 80);
  void* copy = ctx->slots.CopyCellData(data);
  ASSERT_NE(copy, nullptr);
  ctx->slots.FreeCellData(copy);
  ctx->slots.FreeCellData(data);
}

TEST(DidwImages, OverlayMaskWithoutBitmapMasksNothing) {
  Device d;
  DID_Context* ctx = d.ctx();
  DID_Buffer sprite = nullptr, overlay = nullptr;
  ASSERT_EQ(ctx->slots.CreateOffscreen(ctx, 0, 10, 10, 0, 0, &sprite), 1);     // top 0
  ASSERT_EQ(ctx->slots.CreateOffscreen(ctx, 50, 60, 60, 50, 2, &overlay), 1);  // black
  // Paint the sprite blue.
  ASSERT_EQ(DID_SelectTarget(ctx, sprite, DID_TARGET_OFFSCREEN), 1);
  d.Brush(2, kBlue, 0);
  d.Poly({-1, 81, 11, 81, 11, 69, -1, 69}, OB_CLOSED_POLYGON, 0);
  DID_SelectTarget(ctx, nullptr, DID_TARGET_WINDOW);
  DIDW_Offscreen maskWithoutBitmap{nullptr, 50, 50, 10, 10, nullptr};
  ASSERT_EQ(
      ctx->slots.ComposeFrame(ctx, nullptr, sprite, nullptr, overlay, &maskWithoutBitmap, 0, 0, 0),
      1);
  EXPECT_EQ(d.At(5, 5), kBlue);
  // The overlay's black ORed onto white stays white; the sprite's pixels
  // never mask it.
  EXPECT_EQ(d.At(55, 55), kWhite);
  ctx->slots.DestroyOffscreen(ctx, sprite);
  ctx->slots.DestroyOffscreen(ctx, overlay);
}

TEST(DidwRasters, TransparentValuesLeaveTheDeviceAndShrinkingSmoothsWhenAsked) {
  Device d;
  d.Clear(kBlue);
  Image bits = InkRow({0, 2});
  RAS_Raster* raster = RasterOf(bits);
  ASSERT_NE(raster, nullptr);
  const unsigned paper = 0;
  ASSERT_EQ(RAS_Draw(raster, d.dc(), 0, 0, 3, 0, 10, 10, 4, 1, &paper), 1);
  EXPECT_EQ(d.At(10, 10), kBlack);  // set bits are ink
  EXPECT_EQ(d.At(11, 10), kBlue);
  EXPECT_EQ(d.At(12, 10), kBlack);
  ASSERT_EQ(RAS_Draw(raster, d.dc(), 0, 0, 3, 0, 10, 20, 4, 1, nullptr), 1);
  EXPECT_EQ(d.At(11, 20), kWhite);
  RAS_Release(raster);

  // A 4 x 4 checkerboard shrunk to 2 x 2: plain stretching keeps black and
  // white, anti-aliasing greys it.
  Image board(IMG_FMT_RGB24, 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) board.Put(x, y, (x + y) % 2 ? kWhite : kBlack);
  raster = RasterOf(board);
  auto isGrey = [](uint32_t c) { return c != kWhite && c != kBlack; };
  ASSERT_EQ(RAS_SetAliasMode(0), 0);
  ASSERT_EQ(RAS_Draw(raster, d.dc(), 0, 0, 3, 3, 40, 40, 2, 2, nullptr), 1);
  EXPECT_FALSE(isGrey(d.At(40, 40)));
  ASSERT_EQ(RAS_SetAliasMode(2), 0);
  ASSERT_EQ(RAS_Draw(raster, d.dc(), 0, 0, 3, 3, 50, 40, 2, 2, nullptr), 1);
  EXPECT_TRUE(isGrey(d.At(50, 40))) << std::hex << d.At(50, 40);
  RAS_SetAliasMode(0);
  RAS_Release(raster);
}

// A raster many times larger than the pixels it is drawn on is resampled to
// them first: its halves, ink columns and rows keep their places whatever
// its depth, and the source rectangle still selects the part drawn.
TEST(DidwRasters, LargeRastersShrunkOnTheDeviceKeepTheirLayout) {
  Device d;
  DID_Context* ctx = d.ctx();
  for (int format : {IMG_FMT_RGB24, IMG_FMT_BITONAL}) {
    SCOPED_TRACE(format);
    d.Clear(kBlue);
    Image img(format, 800, 600);
    const bool bits = format == IMG_FMT_BITONAL;
    // Left half ink (black), right half paper (white); the bottom quarter
    // ink throughout.
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        const bool ink = x < 400 || y >= 450;
        img.Put(x, y, bits ? (ink ? 1 : 0) : (ink ? kBlack : kWhite));
      }
    RAS_Raster* raster = RasterOf(img);
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(ctx->slots.DrawRaster(ctx, raster, 0, 0, 799, 599, 10, 10, 80, 60, nullptr), 1);
    EXPECT_EQ(d.At(20, 20), kBlack);
    EXPECT_EQ(d.At(80, 20), kWhite);
    EXPECT_EQ(d.At(80, 65), kBlack);
    EXPECT_EQ(d.At(9, 20), kBlue);
    EXPECT_EQ(d.At(91, 20), kBlue);
    // The right half alone, over the whole box: white above, ink below.
    d.Clear(kBlue);
    ASSERT_EQ(ctx->slots.DrawRaster(ctx, raster, 400, 0, 799, 599, 10, 10, 20, 15, nullptr), 1);
    EXPECT_EQ(d.At(15, 12), kWhite);
    EXPECT_EQ(d.At(25, 12), kWhite);
    EXPECT_EQ(d.At(15, 23), kBlack);
    RAS_Release(raster);
  }
}

// With display dithering on (the first raster drawn in a process on a
// display under 24 bits switches it on; set here so that the test does not
// depend on which display drew first) a 24-bit raster of 400 colours reaches
// an 8-bit display reduced to at most 256 colours; a deep display keeps
// every colour.
TEST(DidwRasters, EightBitDisplaysGetDeepRastersDitheredDown) {
  IML_SetDisplayDither(1);
  Image many(IMG_FMT_RGB24, 20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      many.Put(x, y, static_cast<uint32_t>((12 * x) << 16 | (12 * y) << 8 | (6 * (x + y))));
  RAS_Raster* raster = RasterOf(many);
  ASSERT_NE(raster, nullptr);
  auto colours = [&](int depth) {
    Device d(60, 60, depth);
    EXPECT_EQ(RAS_Draw(raster, d.dc(), 0, 0, 19, 19, 10, 10, 20, 20, nullptr), 1);
    std::set<uint32_t> seen;
    for (int y = 10; y < 30; ++y)
      for (int x = 10; x < 30; ++x) seen.insert(d.At(x, y));
    return seen.size();
  };
  const size_t shallow = colours(8);
  EXPECT_LE(shallow, 256u);
  EXPECT_GT(shallow, 16u);  // reduced, not flattened
  EXPECT_EQ(colours(32), 400u);
  RAS_Release(raster);
}
