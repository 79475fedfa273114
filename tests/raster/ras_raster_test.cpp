// The raster object: image to raster to image, one-bit polarity, colour maps
// and depth changes, rotation direction, saving, and objects without a
// picture.
#include "raster/ras_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "platform/imaging/iml_image.h"
#include "raster/ras_sniff.h"
#include "tests/platform/imaging/iml_testkit.h"
#include "tests/raster/img_test_util.h"

namespace {

using imgtest::ImagePtr;

// Releases a raster at the end of a test, whatever its share count.
struct RasterPtr {
  RAS_Raster* p;
  explicit RasterPtr(RAS_Raster* r) : p(r) {}
  ~RasterPtr() {
    if (p) {
      p->ShareCount = 0;
      RAS_Release(p);
    }
  }
  RAS_Raster* get() const { return p; }
};

// Pixel of the layer picture at (x, y) from the top, as red, green, blue.
std::array<int, 3> LayerPixel(RAS_Raster* r, int x, int y) {
  const imltest::Rgb rgb = imltest::FromHandle(r->Handle);
  const unsigned char* c = rgb.At(x, y);
  return {c[0], c[1], c[2]};
}

TEST(RasterObject, ImageToRasterToImageIsUnchanged) {
  for (int id : {IMG_FMT_BITONAL, IMG_FMT_INDEXED8, IMG_FMT_RGB24}) {
    for (int w : {1, 10, 17, 33}) {
      for (int flag : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "format " << id << " width " << w << " flag " << flag);
        // Odd widths untiled; the widest also as a tiled image.
        ImagePtr src(w == 33 ? imgtest::MakeTiled(id, w, 7, 16, 4) : imgtest::Make(id, w, 7));
        imgtest::FillRandom(src.get(), 7u * w + id);
        ImagePtr before;
        ASSERT_EQ(IMG_CopyImage(src.get(), before.out()), 0);
        RasterPtr r(RAS_FromImage(src.get(), flag));
        ASSERT_NE(r.get(), nullptr);
        // The caller's image is only read.
        EXPECT_TRUE(imgtest::SamePixels(src.get(), before.get()));
        ImagePtr back(RAS_ToImage(r.get()));
        ASSERT_NE(back.get(), nullptr);
        EXPECT_EQ(IMG_GetFormatId(back.get()), id);
        if (flag == 1) {
          // Rows bottom-up: the image comes back upside down.
          for (int y = 0; y < 7; ++y)
            for (int x = 0; x < w; ++x)
              ASSERT_EQ(imgtest::Get(back.get(), x, y), imgtest::Get(src.get(), x, 6 - y));
        } else {
          EXPECT_TRUE(imgtest::SamePixels(back.get(), src.get()));
        }
        if (id == IMG_FMT_INDEXED8) {
          // The colour map survives: every index shows the same colour.
          const IMG_ColorMap* a = IMG_GetColorMap(src.get());
          const IMG_ColorMap* b = IMG_GetColorMap(back.get());
          ASSERT_NE(b, nullptr);
          for (int i = 0; i < a->Size; ++i)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(a->Planes[c][i], b->Planes[c][i]);
        }
      }
    }
  }
}

// A set bit is ink: black in the layer, black in saved files, set again when
// it comes back; a decoded black pixel is a set bit.
TEST(RasterObject, BitonalPolarityStaysStraight) {
  ImagePtr src(imgtest::Make(IMG_FMT_BITONAL, 10, 3));
  imgtest::Put(src.get(), 0, 0, 1);
  imgtest::Put(src.get(), 9, 2, 1);
  RasterPtr r(RAS_FromImage(src.get(), 0));
  ASSERT_NE(r.get(), nullptr);
  EXPECT_EQ(LayerPixel(r.get(), 0, 0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(LayerPixel(r.get(), 1, 0), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(LayerPixel(r.get(), 9, 2), (std::array<int, 3>{0, 0, 0}));

  imltest::Scratch dir;
  ASSERT_EQ(RAS_SaveFile(r.get(), dir.Path("g4.tif").c_str(), IML_TYPE_TIFF_G4, 200, 1), 1);
  ASSERT_EQ(imltest::Run("tifftopnm " + dir.Path("g4.tif") + " > " + dir.Path("g4.pnm")), 0);
  imltest::Rgb back;
  ASSERT_TRUE(imltest::ReadPnm(dir.Path("g4.pnm"), back));
  EXPECT_EQ(back.At(0, 0)[0], 0);
  EXPECT_EQ(back.At(1, 0)[0], 255);
  EXPECT_EQ(back.At(9, 2)[0], 0);

  // A bitmap whose palette is black, white (the other way round) still
  // gives set bits for black.
  imltest::Rgb pic = imltest::BitonalFixture();
  std::vector<unsigned char> dib = imltest::MakeDib(pic, 1);
  for (size_t i = 40 + 8; i < dib.size(); ++i) dib[i] = static_cast<unsigned char>(~dib[i]);
  std::memset(dib.data() + 40, 0, 3);
  std::memset(dib.data() + 44, 255, 3);
  RasterPtr fromDib(RAS_FromDIB(dib.data()));
  ASSERT_NE(fromDib.get(), nullptr);
  ImagePtr img(RAS_ToImage(fromDib.get()));
  ASSERT_NE(img.get(), nullptr);
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x)
      ASSERT_EQ(imgtest::Get(img.get(), x, y), pic.At(x, y)[0] == 0 ? 1u : 0u) << x << "," << y;
}

TEST(RasterObject, RowsAndColoursOfTheLayerPicture) {
  // A 10-pixel bitonal row of 2 bytes becomes a 4-byte layer row.
  ImagePtr bits(imgtest::Make(IMG_FMT_BITONAL, 10, 2));
  RasterPtr rb(RAS_FromImage(bits.get(), 0));
  int w = 0, h = 0, bpp = 0;
  IML_BitmapInfoHeader* hdr = IML_GetHeader(rb.get()->Handle, &w, &h, &bpp);
  ASSERT_NE(hdr, nullptr);
  EXPECT_EQ(hdr->SizeImage, 8u);
  const unsigned char* pal = reinterpret_cast<unsigned char*>(hdr) + 40;
  EXPECT_EQ(std::vector<int>(pal, pal + 8), (std::vector<int>{255, 255, 255, 0, 0, 0, 0, 0}));

  // A 3-pixel 24-bit picture: layer rows of 12 bytes, image rows of 10
  // (padding 16), pixels red, green, blue.
  ImagePtr rgb(imgtest::Make(IMG_FMT_RGB24, 3, 2));
  imgtest::Put(rgb.get(), 0, 0, 0xFF0000);
  imgtest::Put(rgb.get(), 2, 1, 0x0000FF);
  RasterPtr rr(RAS_FromImage(rgb.get(), 0));
  EXPECT_EQ(LayerPixel(rr.get(), 0, 0), (std::array<int, 3>{255, 0, 0}));
  ImagePtr back(RAS_ToImage(rr.get()));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(IMG_GetRowBytes(back.get()), 10);
  EXPECT_EQ(imgtest::Get(back.get(), 0, 0), 0xFF0000u);
  EXPECT_EQ(imgtest::Get(back.get(), 2, 1), 0x0000FFu);

  // 16- and 32-bit images become 24-bit layer pictures of the same colours.
  for (int id : {IMG_FMT_RGB16, IMG_FMT_RGB32}) {
    ImagePtr src(imgtest::Make(id, 4, 2));
    imgtest::Put(src.get(), 1, 1, id == IMG_FMT_RGB16 ? 0x07C0u : 0x00FF0000u);  // green
    RasterPtr r(RAS_FromImage(src.get(), 0));
    ASSERT_NE(r.get(), nullptr);
    EXPECT_EQ(IML_GetBitsPerPixel(r.get()->Handle), 24);
    const auto c = LayerPixel(r.get(), 1, 1);
    EXPECT_EQ(c[0] + c[2], 0);
    EXPECT_EQ(c[1], 255);
  }
}

TEST(RasterObject, GreyAndMaplessEightBitImages) {
  ImagePtr grey(imgtest::Make(IMG_FMT_GREY8, 5, 2));
  imgtest::Put(grey.get(), 3, 1, 200);
  RasterPtr rg(RAS_FromImage(grey.get(), 0));
  ASSERT_NE(rg.get(), nullptr);
  EXPECT_EQ(LayerPixel(rg.get(), 3, 1), (std::array<int, 3>{200, 200, 200}));

  ImagePtr indexed(imgtest::Make(IMG_FMT_INDEXED8, 5, 2));
  IMG_DestroyColorMap(indexed->ColorMap);
  indexed->ColorMap = nullptr;
  imgtest::Put(indexed.get(), 1, 0, 77);
  RasterPtr ri(RAS_FromImage(indexed.get(), 0));
  ASSERT_NE(ri.get(), nullptr);
  EXPECT_EQ(LayerPixel(ri.get(), 1, 0), (std::array<int, 3>{77, 77, 77}));
}

TEST(RasterObject, SharedImageViewsTheLayerRows) {
  ImagePtr src(imgtest::Make(IMG_FMT_RGB24, 4, 3));
  imgtest::Put(src.get(), 0, 0, 0x112233);
  RAS_Raster* r = RAS_FromImage(src.get(), 0);
  ASSERT_NE(r, nullptr);
  ImagePtr shared(RAS_ToSharedImage(r));
  ASSERT_NE(shared.get(), nullptr);
  EXPECT_EQ(IMG_GetRaster(shared.get()), r);
  EXPECT_EQ(IMG_GetRowBytes(shared.get()), 12);
  // Library row order (bottom-up), red, green, blue.
  EXPECT_EQ(imgtest::Get(shared.get(), 0, 2), 0x112233u);
  // Handing the object out again raises its share count; a release then
  // leaves it alive.
  EXPECT_EQ(RAS_FromImage(shared.get(), 0), r);
  EXPECT_EQ(r->ShareCount, 1);
  EXPECT_EQ(RAS_Release(r), 1);
  EXPECT_GE(IML_GetBitsPerPixel(r->Handle), 0);
  shared.out();
  r->ShareCount = 0;
  EXPECT_EQ(RAS_Release(r), 1);
  EXPECT_EQ(RAS_Release(nullptr), 0);
}

// A shared image views the layer rows in place: while it lives, the changes
// that would move or free them are refused and a release waits for it, so
// that writing through the view never reaches freed rows.
TEST(RasterObject, SharedImageKeepsTheLayerRowsAlive) {
  enum Change { kRotate, kResize, kDepth, kRelease };
  for (Change change : {kRotate, kResize, kDepth, kRelease}) {
    SCOPED_TRACE(change);
    ImagePtr src(imgtest::Make(IMG_FMT_RGB24, 4, 3));
    RAS_Raster* r = RAS_FromImage(src.get(), 0);
    ASSERT_NE(r, nullptr);
    ImagePtr shared(RAS_ToSharedImage(r));
    ASSERT_NE(shared.get(), nullptr);
    switch (change) {
      case kRotate:
        EXPECT_EQ(RAS_Rotate(nullptr, r, 9000), 0);
        break;
      case kResize:
        EXPECT_EQ(RAS_Resize(r, 40, 30, 1), 0);
        break;
      case kDepth:
        EXPECT_EQ(RAS_ConvertDepth(r, 8, 1, nullptr), 0);
        break;
      case kRelease:
        EXPECT_EQ(RAS_Release(r), 1);
        break;
    }
    imgtest::Put(shared.get(), 3, 2, 0x445566);
    EXPECT_EQ(imgtest::Get(shared.get(), 3, 2), 0x445566u);
    shared.out();  // the last view: a waiting release happens now
    if (change == kRelease) continue;
    // Without a view the changes go ahead.
    EXPECT_EQ(RAS_Rotate(nullptr, r, 9000), 1);
    EXPECT_EQ(RAS_Release(r), 1);
  }
}

TEST(RasterObject, InfoColourMapAndDepthChanges) {
  ImagePtr src(imgtest::Make(IMG_FMT_RGB24, 9, 5));
  for (int x = 0; x < 9; ++x) imgtest::Put(src.get(), x, 0, x < 4 ? 0xF01010 : 0x1010F0);
  RasterPtr r(RAS_FromImage(src.get(), 0));
  int h = 0, w = 0, bpp = 0, id = -1;
  EXPECT_EQ(RAS_GetInfo(r.get(), &h, &w, &bpp, &id, nullptr, nullptr), r.get());
  EXPECT_EQ(h, 5);
  EXPECT_EQ(w, 9);
  EXPECT_EQ(bpp, 24);
  EXPECT_EQ(id, IMG_FMT_RGB24);
  IMG_ColorMap* map = reinterpret_cast<IMG_ColorMap*>(1);
  EXPECT_EQ(RAS_GetColorMap(r.get(), &map), 1);
  EXPECT_EQ(map, nullptr);

  // 24 to 8 bits with a colour map: the palette is the map, pixels the
  // nearest entry.
  const uint8_t red[2] = {255, 0}, green[2] = {0, 0}, blue[2] = {0, 255};
  const uint8_t* planes[3] = {red, green, blue};
  IMG_Attr attrs[] = {IMG_AttrInt(IMG_CMTAG_LOOKUP, 0), IMG_AttrInt(IMG_CMTAG_SIZE, 2),
                      IMG_AttrPtr(IMG_CMTAG_PLANES, planes)};
  IMG_ColorMap* two = nullptr;
  ASSERT_EQ(IMG_CreateColorMap(&two, attrs, 3), 0);
  ASSERT_EQ(RAS_ConvertDepth(r.get(), 8, 0, two), 1);
  IMG_DestroyColorMap(two);
  ImagePtr img(RAS_ToImage(r.get()));
  ASSERT_NE(img.get(), nullptr);
  EXPECT_EQ(imgtest::Get(img.get(), 0, 0), 0u);
  EXPECT_EQ(imgtest::Get(img.get(), 8, 0), 1u);
  ASSERT_EQ(RAS_GetColorMap(r.get(), &map), 1);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Size, 256);
  EXPECT_EQ(map->Planes[2][1], 255);
  IMG_DestroyColorMap(map);

  // A map of more than 256 colours gives a palette of its first 256.
  std::vector<uint8_t> big[3];
  for (auto& plane : big) plane.assign(300, 0);
  big[0][255] = 255;  // entry 255 red; entries beyond are ignored
  big[2][299] = 255;
  const uint8_t* bigPlanes[3] = {big[0].data(), big[1].data(), big[2].data()};
  IMG_Attr bigAttrs[] = {IMG_AttrInt(IMG_CMTAG_LOOKUP, 0), IMG_AttrInt(IMG_CMTAG_SIZE, 300),
                         IMG_AttrPtr(IMG_CMTAG_PLANES, bigPlanes)};
  IMG_ColorMap* many = nullptr;
  ASSERT_EQ(IMG_CreateColorMap(&many, bigAttrs, 3), 0);
  RasterPtr rbig(RAS_FromImage(src.get(), 0));
  ASSERT_EQ(RAS_ConvertDepth(rbig.get(), 8, 0, many), 1);
  IMG_DestroyColorMap(many);
  ImagePtr small(RAS_ToImage(rbig.get()));
  ASSERT_NE(small.get(), nullptr);
  EXPECT_EQ(imgtest::Get(small.get(), 0, 0), 255u);  // reddish: the red entry
  EXPECT_EQ(imgtest::Get(small.get(), 8, 0), 0u);    // bluish: black, blue is out of reach

  // Method 0 or a palette method without a map reduce by the default method.
  for (int method : {0, 5}) {
    RasterPtr r24(RAS_FromImage(src.get(), 0));
    EXPECT_EQ(RAS_ConvertDepth(r24.get(), 8, method, nullptr), 1);
    EXPECT_EQ(IML_GetBitsPerPixel(r24.get()->Handle), 8);
  }
  EXPECT_EQ(RAS_ConvertDepth(r.get(), 24, 0, nullptr), 1);
  EXPECT_EQ(IML_GetBitsPerPixel(r.get()->Handle), 24);
  EXPECT_EQ(RAS_ConvertDepth(r.get(), 1, 2, nullptr), 1);
  EXPECT_EQ(IML_GetBitsPerPixel(r.get()->Handle), 1);
  EXPECT_EQ(RAS_ConvertDepth(r.get(), 8, 0, nullptr), 1);
  EXPECT_EQ(IML_GetBitsPerPixel(r.get()->Handle), 8);
  EXPECT_EQ(RAS_ConvertDepth(nullptr, 8, 0, nullptr), 0);
}

// Cells of few colours: the picture holds only those, numbered anew, yet
// draws their colours and gives the cells and the whole palette back as
// they came, in copies too; a change of the picture keeps its colours.
TEST(RasterObject, CellsKeepOnlyTheColoursTheyUse) {
  const uint8_t rows[2 * 5] = {200, 7, 200, 9, 0, 7, 7, 9, 200, 0};  // 4 cells a row, padded
  std::vector<uint8_t> palette(4 * 256);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7 + 3);
  RasterPtr r(RAS_FromRows(4, 2, 8, rows, 5, palette.data(), 256));
  ASSERT_NE(r.get(), nullptr);
  EXPECT_EQ(IML_PaletteHeld(IML_GetHeader(r.get()->Handle, nullptr, nullptr, nullptr)), 3);
  auto colour = [&](int index) {
    const uint8_t* e = &palette[4 * index];
    return std::array<int, 3>{e[2], e[1], e[0]};
  };
  RasterPtr copy(RAS_Clone(r.get()));
  ASSERT_NE(copy.get(), nullptr);
  for (RAS_Raster* raster : {r.get(), copy.get()}) {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(LayerPixel(raster, x, y), colour(rows[5 * y + x]));
    ImagePtr img(RAS_ToImage(raster));
    ASSERT_NE(img.get(), nullptr);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(imgtest::Get(img.get(), x, y), rows[5 * y + x]);
    IMG_ColorMap* map = nullptr;
    ASSERT_EQ(RAS_GetColorMap(raster, &map), 1);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size, 256);
    EXPECT_EQ(map->Planes[0][255], palette[4 * 255 + 2]);
    IMG_DestroyColorMap(map);
  }
  ASSERT_EQ(RAS_Rotate(nullptr, copy.get(), 18000), 1);
  ImagePtr turned(RAS_ToImage(copy.get()));
  ASSERT_NE(turned.get(), nullptr);
  const IMG_ColorMap* map = IMG_GetColorMap(turned.get());
  ASSERT_NE(map, nullptr);
  const uint32_t cell = imgtest::Get(turned.get(), 3, 1);
  EXPECT_EQ((std::array<int, 3>{map->Planes[0][cell], map->Planes[1][cell], map->Planes[2][cell]}),
            colour(200));
  EXPECT_EQ(LayerPixel(copy.get(), 3, 1), colour(200));
  EXPECT_EQ(LayerPixel(copy.get(), 1, 0), colour(9));
  EXPECT_EQ(LayerPixel(copy.get(), 0, 1), colour(9));
}

// The layer picture's bytes as held: header, palette and rows.
std::vector<uint8_t> LayerBytes(int handle) {
  IML_BitmapInfoHeader* hdr = IML_GetHeader(handle, nullptr, nullptr, nullptr);
  if (!hdr) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(hdr);
  return {bytes, bytes + hdr->Size + 4 * IML_PaletteHeld(hdr) + hdr->SizeImage};
}

// Rows kept for later make, whichever reader comes first, the picture that
// RAS_FromRows makes at once; before that the raster answers its size and
// depth without one, and a draw makes the picture for itself alone. Rows the layer would refuse are
// refused at once.
TEST(RasterObject, RowsKeptForLaterMakeThePictureMadeAtOnce) {
  std::vector<uint8_t> palette(4 * 256);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 5 + 1);
  struct Case {
    const char* name;
    int width, height, bpp;
    int64_t rowBytes;
    std::vector<uint8_t> rows;
  };
  std::vector<uint8_t> many(40 * 20);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint8_t>(i * 37);
  const Case cases[] = {
      {"few colours, numbered anew", 3, 2, 8, 4, {200, 7, 200, 0, 9, 7, 200, 0}},
      {"many colours, rows too large to wait in the raster's block", 40, 20, 8, 40, many},
      {"direct colour", 2, 2, 24, 6, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7}},
  };
  // Each reader in turn is the first to need the picture.
  const std::vector<std::function<void(RAS_Raster*)>> readers = {
      [](RAS_Raster* r) { EXPECT_GE(RAS_Handle(r), 0); },
      [](RAS_Raster* r) { ImagePtr image(RAS_ToImage(r)); },
      [](RAS_Raster* r) { RasterPtr clone(RAS_Clone(r)); },
      [](RAS_Raster* r) {
        IMG_ColorMap* map = nullptr;
        RAS_GetColorMap(r, &map);
        IMG_DestroyColorMap(map);
      },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t* pal = c.bpp == 8 ? palette.data() : nullptr;
    RasterPtr now(RAS_FromRows(c.width, c.height, c.bpp, c.rows.data(), c.rowBytes, pal, 256));
    ASSERT_NE(now.get(), nullptr);
    for (size_t first = 0; first < readers.size(); ++first) {
      SCOPED_TRACE(first);
      std::vector<uint8_t> rows = c.rows;
      RasterPtr later(RAS_FromRowsLater(c.width, c.height, c.bpp, rows.data(), c.rowBytes,
                                        c.bpp == 8 ? RAS_SharedPalette(pal, 256) : nullptr));
      std::fill(rows.begin(), rows.end(), 0);  // the raster keeps its own copy
      ASSERT_NE(later.get(), nullptr);
      EXPECT_LT(later.get()->Handle, 0);
      int info[2][6] = {};
      for (RAS_Raster* r : {later.get(), now.get()}) {
        int* i = info[r == now.get()];
        RAS_GetInfo(r, &i[0], &i[1], &i[2], &i[3], &i[4], &i[5]);
      }
      EXPECT_EQ(std::vector<int>(info[0], info[0] + 6), std::vector<int>(info[1], info[1] + 6));
      EXPECT_LT(later.get()->Handle, 0);
      readers[first](later.get());
      ASSERT_GE(later.get()->Handle, 0);
      EXPECT_EQ(LayerBytes(later.get()->Handle), LayerBytes(now.get()->Handle));
      EXPECT_EQ(later.get()->TableIndex, now.get()->TableIndex);
      ImagePtr a(RAS_ToImage(later.get())), b(RAS_ToImage(now.get()));
      ASSERT_NE(a.get(), nullptr);
      EXPECT_TRUE(imgtest::SamePixels(a.get(), b.get()));
    }
    // Drawn before any reader: each draw makes a picture of the same pixels
    // from the rows and frees it after, the rows kept for the next; once a
    // reader has made the picture, draws keep it.
    {
      RasterPtr later(RAS_FromRowsLater(c.width, c.height, c.bpp, c.rows.data(), c.rowBytes,
                                        c.bpp == 8 ? RAS_SharedPalette(pal, 256) : nullptr));
      ASSERT_NE(later.get(), nullptr);
      for (int draw = 0; draw < 2; ++draw) {
        ASSERT_TRUE(RAS_BeginDrawPicture(later.get()));
        EXPECT_FALSE(RAS_BeginDrawPicture(later.get()));
        ImagePtr drawn(RAS_ToImage(later.get())), made(RAS_ToImage(now.get()));
        ASSERT_NE(drawn.get(), nullptr);
        EXPECT_TRUE(imgtest::SamePixels(drawn.get(), made.get()));
        RAS_EndDrawPicture(later.get());
        EXPECT_LT(later.get()->Handle, 0);
        EXPECT_TRUE(later.get()->TableIndex.Empty());
        EXPECT_NE(later.get()->PendingRows, nullptr);
      }
      const int kept = RAS_Handle(later.get());
      ASSERT_GE(kept, 0);
      EXPECT_EQ(LayerBytes(kept), LayerBytes(now.get()->Handle));
      EXPECT_FALSE(RAS_BeginDrawPicture(later.get()));
      RAS_EndDrawPicture(later.get());
      EXPECT_EQ(later.get()->Handle, kept);
    }
    // Released without ever being read: the rows go with it.
    RAS_Release(RAS_FromRowsLater(c.width, c.height, c.bpp, c.rows.data(), c.rowBytes,
                                  c.bpp == 8 ? RAS_SharedPalette(pal, 256) : nullptr));
  }
  std::vector<uint8_t> rows(64);
  const auto shared = RAS_SharedPalette(palette.data(), 256);
  EXPECT_EQ(RAS_FromRowsLater(4, 2, 8, rows.data(), 3, shared), nullptr);          // rows too short
  EXPECT_EQ(RAS_FromRowsLater(60000, 1, 8, rows.data(), 60000, shared), nullptr);  // too wide
  EXPECT_EQ(RAS_FromRowsLater(4, 2, 8, rows.data(), 4, nullptr), nullptr);         // no palette
  EXPECT_EQ(RAS_FromRowsLater(4, 2, 16, rows.data(), 8, nullptr), nullptr);
  EXPECT_EQ(RAS_Handle(nullptr), -1);
}

TEST(RasterObject, FormatIdsAndPreparationOfBitmaps) {
  const struct {
    int bpp;
    int id;     // reported format id
    int after;  // depth once taken over
  } kCases[] = {{16, IMG_FMT_RGB16, 16}, {4, IMG_FMT_INDEXED8, 8}, {32, IMG_FMT_RGB24, 24}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bpp);
    const int64_t stride = IML_RowBytes(6, c.bpp);
    const int entries = c.bpp == 4 ? 16 : 0;
    std::vector<unsigned char> dib(40 + 4 * entries + stride * 2, 0);
    IML_BitmapInfoHeader hdr{};
    hdr.Size = 40;
    hdr.Width = 6;
    hdr.Height = 2;
    hdr.Planes = 1;
    hdr.BitCount = static_cast<uint16_t>(c.bpp);
    std::memcpy(dib.data(), &hdr, 40);
    RasterPtr r(RAS_FromDIB(dib.data()));
    ASSERT_NE(r.get(), nullptr);
    int bpp = 0, id = -1;
    RAS_GetInfo(r.get(), nullptr, nullptr, &bpp, &id, nullptr, nullptr);
    EXPECT_EQ(bpp, c.after);
    EXPECT_EQ(id, c.id);
  }
}

TEST(RasterObject, RotationTurnsCounterclockwise) {
  for (int id : {IMG_FMT_BITONAL, IMG_FMT_RGB24}) {
    ImagePtr src(imgtest::Make(id, 5, 3));
    imgtest::Put(src.get(), 4, 0, id == IMG_FMT_BITONAL ? 1 : 0xABCDEF);  // top right
    RasterPtr r(RAS_FromImage(src.get(), 0));
    ASSERT_EQ(RAS_Rotate(nullptr, r.get(), 9000), 1);
    ImagePtr back(RAS_ToImage(r.get()));
    ASSERT_NE(back.get(), nullptr);
    ASSERT_EQ(IMG_GetWidth(back.get()), 3);
    ASSERT_EQ(IMG_GetHeight(back.get()), 5);
    // A quarter turn to the left brings the top-right corner to the top left.
    EXPECT_NE(imgtest::Get(back.get(), 0, 0), 0u);
    EXPECT_EQ(imgtest::Get(back.get(), 2, 0), 0u);
  }
}

TEST(RasterObject, SaveResizeRotateNeedAPicture) {
  RAS_Raster empty;
  imltest::Scratch dir;
  EXPECT_EQ(RAS_SaveFile(&empty, dir.Path("x.png").c_str(), IML_TYPE_PNG, 96, 24), 0);
  EXPECT_EQ(RAS_Resize(&empty, 10, 10, 0), 0);
  EXPECT_EQ(RAS_Rotate(nullptr, &empty, 9000), 0);
  EXPECT_EQ(RAS_Clone(&empty), nullptr);
  EXPECT_EQ(RAS_ToImage(&empty), nullptr);
  EXPECT_EQ(RAS_SaveFile(nullptr, dir.Path("x.png").c_str(), IML_TYPE_PNG, 96, 24), 0);
  EXPECT_EQ(RAS_FromImage(nullptr, 0), nullptr);
  EXPECT_EQ(RAS_FromDIB(nullptr), nullptr);
  EXPECT_EQ(RAS_FromHandle(-3, 0), nullptr);
}

TEST(RasterObject, SaveWritesDotsPerInchAndRefusesUnsavableTypes) {
  ImagePtr src(imgtest::Make(IMG_FMT_RGB24, 8, 4));
  RasterPtr r(RAS_FromImage(src.get(), 0));
  imltest::Scratch dir;
  ASSERT_EQ(RAS_SaveFile(r.get(), dir.Path("r.tif").c_str(), IML_TYPE_TIFF_LZW, 200, 24), 1);
  ASSERT_EQ(imltest::Run("tiffinfo " + dir.Path("r.tif") + " > " + dir.Path("i.txt")), 0);
  const std::vector<unsigned char> info = imltest::ReadBytes(dir.Path("i.txt"));
  EXPECT_NE(std::string(info.begin(), info.end()).find("Resolution: 200, 200 pixels/inch"),
            std::string::npos);
  // The saved copy carries the resolution; the object keeps its own.
  int xres = -1;
  RAS_GetInfo(r.get(), nullptr, nullptr, nullptr, nullptr, &xres, nullptr);
  EXPECT_EQ(xres, 0);
  const int h = IML_DecodeFile(dir.Path("r.tif").c_str());
  RasterPtr reread(RAS_FromHandle(h, 0));
  ASSERT_NE(reread.get(), nullptr);
  int yres = 0;
  RAS_GetInfo(reread.get(), nullptr, nullptr, nullptr, nullptr, &xres, &yres);
  EXPECT_EQ(xres, 200);
  EXPECT_EQ(yres, 200);

  // Keywords that can be read but not written end in a clear failure.
  for (const char* keyword : {"tga", "pcx", "ras", "eps", "pict", "img"}) {
    SCOPED_TRACE(keyword);
    int flag = 0, type = 0;
    ASSERT_EQ(RAS_OutputFlagFromKeyword(keyword, &flag), 1);
    EXPECT_EQ(RAS_LibraryFileType(flag, 0, &type), 0);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(RAS_SaveFile(r.get(), dir.Path(keyword).c_str(), type, 96, 24), 0);
  }
}

TEST(RasterObject, ResizeAndPreferences) {
  ImagePtr src(imgtest::Make(IMG_FMT_INDEXED8, 8, 4));
  RasterPtr r(RAS_FromImage(src.get(), 0));
  ASSERT_EQ(RAS_Resize(r.get(), 16, 12, 1), 1);  // 8 bits: plain resize
  int w = 0, h = 0, bpp = 0;
  RAS_GetInfo(r.get(), &h, &w, &bpp, nullptr, nullptr, nullptr);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(bpp, 8);
  EXPECT_EQ(RAS_Resize(r.get(), -1, 12, 0), 0);
  RasterPtr c(RAS_Clone(r.get()));
  ASSERT_NE(c.get(), nullptr);
  EXPECT_EQ(c.get()->Creation, 1);
  EXPECT_NE(c.get()->Handle, r.get()->Handle);
  RAS_SetCompression(r.get(), 7);
  EXPECT_EQ(r.get()->SourceCompression, 7);
  int a = 5, b = 6;
  RAS_QueryPair(r.get(), &a, &b);
  EXPECT_EQ(a + b, 11);
  EXPECT_EQ(RAS_SetAliasMode(2), 0);
  EXPECT_EQ(RAS_SetAliasMode(9), -1);
  EXPECT_EQ(RAS_GetAliasMode(), 2);
  EXPECT_EQ(RAS_SetAliasQuality(101), -1);
  EXPECT_EQ(RAS_SetDitherMode(1), 0);
  EXPECT_EQ(RAS_Draw(r.get(), nullptr, 0, 0, 7, 3, 0, 0, 8, 4, nullptr), 0);
}

}  // namespace
