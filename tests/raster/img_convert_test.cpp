#include "raster/img_convert.h"

#include <gtest/gtest.h>

#include <limits>

#include "raster/img_colormap.h"
#include "raster/img_dither.h"
#include "tests/raster/img_test_util.h"

using namespace imgtest;

namespace {

const int kAllFormats[] = {IMG_FMT_BITONAL, IMG_FMT_INDEXED8, IMG_FMT_RGB16,
                           IMG_FMT_RGB24,   IMG_FMT_RGB32,    IMG_FMT_GREY8};

// Two source pixels per format: pure red (or set) and white (or clear).
IMG_Image* TwoPixelSource(int id, bool tiled) {
  IMG_Image* img = tiled ? MakeTiled(id, 2, 1, 1, 1) : Make(id, 2, 1);
  const uint32_t values[6][2] = {
      {1, 0},   {210, 251}, {0xF800, 0xFFFE}, {0xFF0000, 0xFFFFFF}, {0xFF000063, 0xFFFFFF07},
      {76, 255}};
  Put(img, 0, 0, values[id][0]);
  Put(img, 1, 0, values[id][1]);
  return img;
}

IMG_Image* Convert(IMG_Image* src, int target, const IMG_Options& opt, int* err) {
  IMG_Image* out = nullptr;
  *err = IMG_ConvertImage(src, &opt, Fmt(target), &out);
  return out;
}

}  // namespace

// Every pair of the six formats, tiled sources included: the two pixels each
// conversion gives. A set bit is light only between bitonal and indexed.
TEST(Conversion, SixBySixMatrix) {
  const uint32_t expect[6][6][2] = {
      // from bitonal
      {{1, 0}, {251, 0}, {0x0000, 0xFFFE}, {0x000000, 0xFFFFFF}, {0, 0xFFFFFF00}, {255, 0}},
      // from indexed
      // (the default cube's white is (255, 252, 255))
      {{0, 1},
       {210, 251},
       {0xF800, 0xFFFE},
       {0xFF0000, 0xFFFCFF},
       {0xFF000000, 0xFFFCFF00},
       {76, 253}},
      // from 16-bit
      {{1, 0},
       {180, 215},
       {0xF800, 0xFFFE},
       {0xFF0000, 0xFFFFFF},
       {0xFF000000, 0xFFFFFF00},
       {76, 255}},
      // from 24-bit
      {{1, 0},
       {210, 251},
       {0xF800, 0xFFFE},
       {0xFF0000, 0xFFFFFF},
       {0xFF000000, 0xFFFFFF00},
       {76, 255}},
      // from 32-bit
      {{1, 0},
       {180, 215},
       {0xF800, 0xFFFE},
       {0xFF0000, 0xFFFFFF},
       {0xFF000000, 0xFFFFFF00},
       {76, 255}},
      // from grey
      {{1, 0},
       {55, 251},
       {0x4A52, 0xFFFE},
       {0x4C4C4C, 0xFFFFFF},
       {0x4C4C4C00, 0xFFFFFF00},
       {76, 255}},
  };
  for (bool tiled : {false, true}) {
    for (int from : kAllFormats) {
      for (int to : kAllFormats) {
        ImagePtr src(TwoPixelSource(from, tiled));
        IMG_Options opt{};
        int err = -1;
        ImagePtr out(Convert(src.get(), to, opt, &err));
        ASSERT_EQ(err, 0) << from << " -> " << to;
        EXPECT_EQ(Get(out.get(), 0, 0), expect[from][to][0])
            << from << " -> " << to << (tiled ? " tiled" : "");
        EXPECT_EQ(Get(out.get(), 1, 0), expect[from][to][1])
            << from << " -> " << to << (tiled ? " tiled" : "");
      }
    }
  }
}

TEST(Conversion, ByteOrderAndInPlace) {
  ImagePtr img(Make(IMG_FMT_RGB24, 3, 2));
  Put(img.get(), 1, 1, 0x0A141E);
  IMG_Options bgr{};
  bgr.Flags = IMG_OPT_BGR;
  IMG_Image* out = nullptr;
  ASSERT_EQ(IMG_ConvertImage(img.get(), &bgr, Fmt(IMG_FMT_RGB24), &out), 0);
  EXPECT_EQ(out, img.get());
  EXPECT_EQ(Get(img.get(), 1, 1), 0x1E140Au);
  ASSERT_EQ(IMG_ConvertImage(img.get(), &bgr, Fmt(IMG_FMT_RGB24), &out), 0);
  EXPECT_EQ(Get(img.get(), 1, 1), 0x0A141Eu);
  // In place into another format is refused.
  EXPECT_EQ(IMG_ConvertImage(img.get(), &bgr, Fmt(IMG_FMT_RGB32), &out), IMG_ERR_BAD_ARGUMENT);
  // Blue first from an indexed red and into 32-bit.
  ImagePtr indexed(Make(IMG_FMT_INDEXED8, 1, 1));
  Put(indexed.get(), 0, 0, 210);
  int err;
  IMG_Image* b = nullptr;
  IMG_Options view{};
  view.Flags = IMG_OPT_BGR;
  ImagePtr fresh(Make(IMG_FMT_RGB24, 1, 1));
  b = fresh.get();
  ASSERT_EQ(IMG_ConvertFromIndexed(indexed.get(), &view, Fmt(IMG_FMT_RGB24), &b), 0);
  EXPECT_EQ(Get(fresh.get(), 0, 0), 0x0000FFu);
  ImagePtr fresh32(Make(IMG_FMT_RGB32, 1, 1));
  b = fresh32.get();
  ASSERT_EQ(IMG_ConvertFromIndexed(indexed.get(), &view, Fmt(IMG_FMT_RGB32), &b), 0);
  EXPECT_EQ(Get(fresh32.get(), 0, 0), 0x0000FF00u);
  // 32-bit (1, 2, 3, 99) gives 24-bit (1, 2, 3); grey of green and blue.
  ImagePtr rgb32(Make(IMG_FMT_RGB32, 3, 1));
  Put(rgb32.get(), 0, 0, 0x01020363);
  Put(rgb32.get(), 1, 0, 0x00FF0000);
  Put(rgb32.get(), 2, 0, 0x0000FF00);
  IMG_Options none{};
  ImagePtr rgb(Convert(rgb32.get(), IMG_FMT_RGB24, none, &err));
  EXPECT_EQ(Get(rgb.get(), 0, 0), 0x010203u);
  ImagePtr grey(Convert(rgb32.get(), IMG_FMT_GREY8, none, &err));
  EXPECT_EQ(Get(grey.get(), 1, 0), 149u);
  EXPECT_EQ(Get(grey.get(), 2, 0), 29u);
}

// A target made as a view of the source converts over the source's own
// pixels; a view of another pixel size would read past them and is refused.
TEST(Conversion, TargetAsViewOfTheSource) {
  ImagePtr indexed(Make(IMG_FMT_INDEXED8, 4, 3));
  Put(indexed.get(), 1, 2, 210);
  IMG_Options view{};
  view.Flags = IMG_OPT_VIEW;
  view.TargetIsView = 1;
  ImagePtr grey;
  ASSERT_EQ(IMG_ConvertImage(indexed.get(), &view, Fmt(IMG_FMT_GREY8), grey.out()), 0);
  EXPECT_NE(grey->Flags & IMG_VIEW, 0u);
  EXPECT_EQ(grey->Source, indexed.get());
  EXPECT_EQ(IMG_GetPixels(grey.get()), IMG_GetPixels(indexed.get()));
  EXPECT_EQ(Get(grey.get(), 1, 2), 76u);
  EXPECT_EQ(Get(grey.get(), 0, 0), 0u);
  ImagePtr wide;
  EXPECT_EQ(IMG_ConvertImage(indexed.get(), &view, Fmt(IMG_FMT_RGB24), wide.out()),
            IMG_ERR_BAD_ARGUMENT);
  EXPECT_EQ(wide.get(), nullptr);
  // Word 7 other than 1 makes a target of its own.
  view.TargetIsView = 0;
  ImagePtr own;
  ASSERT_EQ(IMG_ConvertImage(indexed.get(), &view, Fmt(IMG_FMT_GREY8), own.out()), 0);
  EXPECT_EQ(own->Flags & IMG_VIEW, 0u);
  EXPECT_NE(IMG_GetPixels(own.get()), IMG_GetPixels(indexed.get()));
}

TEST(Conversion, BitonalSources) {
  // The more frequent bit value becomes black; at exactly half, set bits are
  // white.
  struct Case {
    int setBits;
    uint32_t setGrey;
  } cases[] = {{9, 0}, {8, 255}, {3, 255}};
  for (const Case& c : cases) {
    ImagePtr bits(Make(IMG_FMT_BITONAL, 4, 4));
    for (int i = 0; i < c.setBits; ++i) Put(bits.get(), i % 4, i / 4, 1);
    IMG_Options none{};
    int err;
    ImagePtr grey(Convert(bits.get(), IMG_FMT_GREY8, none, &err));
    EXPECT_EQ(Get(grey.get(), 0, 0), c.setGrey) << c.setBits;
    EXPECT_EQ(Get(grey.get(), 3, 3), 255 - c.setGrey) << c.setBits;
  }
  // An unknown mode writes nothing into colour targets but still copies bits.
  ImagePtr bits(Make(IMG_FMT_BITONAL, 9, 2));
  FillRandom(bits.get(), 3);
  IMG_Options mode5{};
  mode5.Flags = IMG_OPT_CONVERT_MODE;
  mode5.ConvertMode = 5;
  int err;
  ImagePtr indexed(Convert(bits.get(), IMG_FMT_INDEXED8, mode5, &err));
  EXPECT_EQ(err, 0);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(Get(indexed.get(), x, 1), 0u);
  ImagePtr copy(Convert(bits.get(), IMG_FMT_BITONAL, mode5, &err));
  EXPECT_TRUE(SamePixels(copy.get(), bits.get()));
  // Bit order of the target from the options: the bytes are kept.
  IMG_Options order{};
  order.Flags = IMG_OPT_BIT_ORDER;
  order.ConvertBitOrder = 1;
  ImagePtr lsb(Convert(bits.get(), IMG_FMT_BITONAL, order, &err));
  EXPECT_EQ(IMG_GetBitOrder(lsb.get()), IMG_LSB_FIRST);
  EXPECT_EQ(IMG_GetPixels(lsb.get())[0], IMG_GetPixels(bits.get())[0]);
}

TEST(Conversion, NoiseSequence) {
  uint32_t saved = *IMG_DitherNoiseState();
  *IMG_DitherNoiseState() = 0x5620AF23u;
  const int first[8] = {0, 0, 1, 0, 1, 0, 1, 1};
  for (int v : first) EXPECT_EQ(IMG_DitherNoiseDraw(), v);
  *IMG_DitherNoiseState() = saved;
}

// Indexed to bitonal: thresholds, and the ordered dither cell by cell.
TEST(Conversion, IndexedToBitonal) {
  static const int greySizes[1] = {256};
  IMG_Attr grey[] = {IMG_AttrInt(IMG_CMTAG_MODEL, 1), IMG_AttrInt(IMG_CMTAG_COMPONENTS, 1),
                     IMG_AttrPtr(IMG_CMTAG_CUBE_SIZES, greySizes)};
  IMG_ColorMap* ramp = nullptr;
  ASSERT_EQ(IMG_CreateColorMap(&ramp, grey, 3), 0);
  ImagePtr src(Make(IMG_FMT_INDEXED8, 37, 35, {IMG_AttrPtr(IMG_TAG_COLORMAP, ramp)}));
  IMG_DestroyColorMap(ramp);
  FillRandom(src.get(), 17);
  Put(src.get(), 0, 0, 128);
  Put(src.get(), 1, 0, 129);
  Put(src.get(), 2, 0, 0);
  Put(src.get(), 3, 0, 255);
  IMG_Options opt{};
  opt.Flags = IMG_OPT_CONVERT_MODE;
  int err;
  ImagePtr threshold(Convert(src.get(), IMG_FMT_BITONAL, opt, &err));
  EXPECT_EQ(Get(threshold.get(), 0, 0), 0u);
  EXPECT_EQ(Get(threshold.get(), 1, 0), 1u);
  opt.ConvertMode = IMG_MODE_ORDERED;
  ImagePtr ordered(Convert(src.get(), IMG_FMT_BITONAL, opt, &err));
  bool same = true;
  for (int y = 0; y < 35; ++y)
    for (int x = 0; x < 37; ++x)
      same = same && Get(ordered.get(), x, y) ==
                         (Get(src.get(), x, y) > IMG_BayerMatrix[y % 16][x % 16] ? 1u : 0u);
  EXPECT_TRUE(same);
  EXPECT_EQ(Get(ordered.get(), 2, 0), 0u);
  EXPECT_EQ(Get(ordered.get(), 3, 0), 1u);
  // Randomized diffusion of a mid grey sets about half the bits.
  opt.ConvertMode = 3;
  ImagePtr flat(
      Make(IMG_FMT_INDEXED8, 64, 64, {IMG_AttrPtr(IMG_TAG_COLORMAP, IMG_GetColorMap(src.get()))}));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) Put(flat.get(), x, y, 128);
  ImagePtr diffused(Convert(flat.get(), IMG_FMT_BITONAL, opt, &err));
  int set = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) set += static_cast<int>(Get(diffused.get(), x, y));
  EXPECT_NEAR(set, 2048, 200);
}

TEST(Conversion, ReductionToIndexed) {
  int err;
  IMG_Options opt{};
  opt.Flags = IMG_OPT_CONVERT_MODE;
  opt.ConvertMode = IMG_MODE_ORDERED;
  // Green 21 between the levels 0 and 42 becomes 42 exactly where t < 127.
  ImagePtr green(Make(IMG_FMT_RGB24, 16, 16));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) Put(green.get(), x, y, 0x001500);
  ImagePtr out(Convert(green.get(), IMG_FMT_INDEXED8, opt, &err));
  ASSERT_EQ(err, 0);
  bool same = true;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      same = same && Get(out.get(), x, y) == (IMG_ShearedBayer[y][x] < 127 ? 6u : 0u);
  EXPECT_TRUE(same);
  // White always maps to the cube's white.
  ImagePtr white(Make(IMG_FMT_RGB24, 16, 16));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) Put(white.get(), x, y, 0xFFFFFF);
  ImagePtr outW(Convert(white.get(), IMG_FMT_INDEXED8, opt, &err));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(Get(outW.get(), x, y), 251u);
  // The pattern origin from the rectangle, negative ones included: pixel
  // (0, 0) uses row 15, column 3.
  opt.Flags |= IMG_OPT_RECT;
  opt.Rect[0] = 3.9f;
  opt.Rect[1] = -1.5f;
  ImagePtr shifted(Convert(green.get(), IMG_FMT_INDEXED8, opt, &err));
  same = true;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      same = same && Get(shifted.get(), x, y) ==
                         (IMG_ShearedBayer[(y + 15) % 16][(x + 3) % 16] < 127 ? 6u : 0u);
  EXPECT_TRUE(same);
  opt.Rect[0] = -1000.2f;
  ImagePtr farLeft(Convert(green.get(), IMG_FMT_INDEXED8, opt, &err));
  EXPECT_EQ(err, 0);
  // Beyond the int range only the place in the pattern counts; a position
  // that is no number is refused.
  opt.Rect[0] = 1e20f;
  opt.Rect[1] = -1.5f;
  ImagePtr huge(Convert(green.get(), IMG_FMT_INDEXED8, opt, &err));
  EXPECT_EQ(err, 0);
  same = true;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      same = same && Get(huge.get(), x, y) == (IMG_ShearedBayer[(y + 15) % 16][x] < 127 ? 6u : 0u);
  EXPECT_TRUE(same);
  for (float bad :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    opt.Rect[0] = bad;
    ImagePtr refused(Convert(green.get(), IMG_FMT_INDEXED8, opt, &err));
    EXPECT_EQ(err, IMG_ERR_BAD_ARGUMENT);
  }

  // Floyd-Steinberg on a one-pixel-wide column, and on a flat colour between
  // levels: the average of the written colours follows the source.
  opt = IMG_Options{};
  opt.Flags = IMG_OPT_CONVERT_MODE;
  opt.ConvertMode = IMG_MODE_FLOYD_STEINBERG;
  ImagePtr column(Make(IMG_FMT_RGB24, 1, 20));
  for (int y = 0; y < 20; ++y) Put(column.get(), 0, y, 0x404040);
  ImagePtr fsColumn(Convert(column.get(), IMG_FMT_INDEXED8, opt, &err));
  EXPECT_EQ(err, 0);
  for (int mode : {IMG_MODE_FLOYD_STEINBERG, IMG_MODE_RANDOMIZED, IMG_MODE_THREE_ROW}) {
    ImagePtr flat(Make(IMG_FMT_INDEXED8, 40, 40));
    static const uint8_t r[1] = {100}, g[1] = {100}, b[1] = {100};
    // A source map of one grey entry (100, 100, 100).
    const uint8_t* planes[3] = {r, g, b};
    IMG_Attr mattrs[] = {IMG_AttrInt(IMG_CMTAG_LOOKUP, 0), IMG_AttrInt(IMG_CMTAG_SIZE2, 1),
                         IMG_AttrPtr(IMG_CMTAG_PLANES, planes)};
    IMG_ColorMap* one = nullptr;
    ASSERT_EQ(IMG_CreateColorMap(&one, mattrs, 3), 0);
    IMG_Attr set = IMG_AttrPtr(IMG_TAG_COLORMAP, one);
    IMG_SetImageAttributes(flat.get(), &set, 1);
    IMG_DestroyColorMap(one);
    opt.ConvertMode = mode;
    ImagePtr d(Convert(flat.get(), IMG_FMT_INDEXED8, opt, &err));
    ASSERT_EQ(err, 0);
    long sum = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) sum += IMG_GetColorMap(d.get())->Planes[0][Get(d.get(), x, y)];
    EXPECT_NEAR(sum / 1600.0, 100.0, 6.0) << "mode " << mode;
  }

  // 32-bit sources get a 6 x 6 x 6 cube; with a given map its index table
  // remaps, and without one the lookup's index is written.
  opt = IMG_Options{};
  ImagePtr red32(Make(IMG_FMT_RGB32, 1, 1));
  Put(red32.get(), 0, 0, 0xFF000000);
  ImagePtr red(Convert(red32.get(), IMG_FMT_INDEXED8, opt, &err));
  EXPECT_EQ(Get(red.get(), 0, 0), 180u);
  EXPECT_EQ(IMG_GetColorMapSize(IMG_GetColorMap(red.get())), 216);
  IMG_ColorMap* map = nullptr;
  ASSERT_EQ(IMG_CopyColorMap(IMG_DefaultColorMap(), &map), 0);
  opt.Flags = IMG_OPT_COLORMAP | IMG_OPT_REMAP;
  opt.ConvertMap = map;
  ImagePtr noTable(Convert(red32.get(), IMG_FMT_INDEXED8, opt, &err));
  EXPECT_EQ(Get(noTable.get(), 0, 0), 210u);
  std::vector<uint8_t> table(252);
  for (int i = 0; i < 252; ++i) table[i] = static_cast<uint8_t>(251 - i);
  IMG_Attr t = IMG_AttrPtr(IMG_CMTAG_INDEX_TABLE, table.data());
  IMG_SetColorMapAttributes(map, &t, 1);
  ImagePtr remapped(Convert(red32.get(), IMG_FMT_INDEXED8, opt, &err));
  EXPECT_EQ(Get(remapped.get(), 0, 0), 41u);
  IMG_DestroyColorMap(map);
  opt.ConvertMap = nullptr;
  ImagePtr noMap(Convert(red32.get(), IMG_FMT_INDEXED8, opt, &err));
  EXPECT_EQ(err, IMG_ERR_NO_COLORMAP);
}

// Every conversion of a tiled source equals that of the same image untiled.
TEST(Conversion, TiledSourcesConvertAsUntiled) {
  for (int from : kAllFormats) {
    ImagePtr plain(Make(from, 45, 38)), tiled(MakeTiled(from, 45, 38, 16, 10));
    FillRandom(plain.get(), 99);
    FillRandom(tiled.get(), 99);
    for (int to : kAllFormats) {
      for (int mode : {0, 2, 3, 4, 7}) {
        IMG_Options opt{};
        opt.Flags = IMG_OPT_CONVERT_MODE;
        opt.ConvertMode = mode;
        int e1, e2;
        uint32_t saved = *IMG_DitherNoiseState();
        ImagePtr a(Convert(plain.get(), to, opt, &e1));
        *IMG_DitherNoiseState() = saved;
        ImagePtr b(Convert(tiled.get(), to, opt, &e2));
        ASSERT_EQ(e1, e2);
        EXPECT_TRUE(SamePixels(a.get(), b.get())) << from << " -> " << to << " mode " << mode;
      }
    }
  }
}

// Without memory for the error rows a diffusion fails with 1 instead of
// leaving a black target; the methods that need no rows still run.
TEST(Conversion, DiffusionWithoutMemoryFails) {
  struct Restore {
    IMG_ScratchAlloc old;
    ~Restore() { IMG_SetScratchAlloc(old); }
  } restore{IMG_SetScratchAlloc([](size_t, size_t) -> void* { return nullptr; })};
  ImagePtr rgb(Make(IMG_FMT_RGB24, 6, 4)), idx(Make(IMG_FMT_INDEXED8, 6, 4));
  FillRandom(rgb.get(), 5);
  FillRandom(idx.get(), 6);
  struct Case {
    IMG_Image* src;
    int target, mode, want;
  } cases[] = {
      {rgb.get(), IMG_FMT_INDEXED8, IMG_MODE_FLOYD_STEINBERG, IMG_ERR_NOMEM},
      {idx.get(), IMG_FMT_INDEXED8, IMG_MODE_FLOYD_STEINBERG, IMG_ERR_NOMEM},
      {idx.get(), IMG_FMT_INDEXED8, IMG_MODE_RANDOMIZED, IMG_ERR_NOMEM},
      {idx.get(), IMG_FMT_INDEXED8, IMG_MODE_THREE_ROW, IMG_ERR_NOMEM},
      {idx.get(), IMG_FMT_BITONAL, IMG_MODE_RANDOMIZED, IMG_ERR_NOMEM},
      {rgb.get(), IMG_FMT_INDEXED8, IMG_MODE_NEAREST, 0},
      {idx.get(), IMG_FMT_BITONAL, IMG_MODE_ORDERED, 0},
  };
  for (const Case& c : cases) {
    IMG_Options opt{};
    opt.Flags = IMG_OPT_CONVERT_MODE;
    opt.ConvertMode = c.mode;
    int err = -1;
    ImagePtr out(Convert(c.src, c.target, opt, &err));
    EXPECT_EQ(err, c.want) << "format " << c.src->Format.Id << " -> " << c.target << " mode "
                           << c.mode;
    EXPECT_NE(out.get(), nullptr);  // the target stays the caller's to free
  }
  IMG_SetScratchAlloc(nullptr);
  IMG_Options fs{};
  fs.Flags = IMG_OPT_CONVERT_MODE;
  fs.ConvertMode = IMG_MODE_FLOYD_STEINBERG;
  int err = -1;
  ImagePtr out(Convert(rgb.get(), IMG_FMT_INDEXED8, fs, &err));
  EXPECT_EQ(err, 0);
}
