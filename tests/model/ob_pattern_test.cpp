/*
 * Tests the built-in fill patterns, the tables that hold them and the way a sheet takes over a
 * pattern. Pattern images come from two sources: the built-in table, whose 8-bit images are read
 * one byte per cell, and Bitonal, which draws 1-bit images from a cell function. The first tests
 * compare built-in images with the cells they were made from. The next ones look patterns up by
 * value, then merge and copy tables, comparing text dumps. The last one works through the model's
 * default sheet and needs the fixture. An image added to a table is left to that table, while
 * lookup keys and copies are destroyed by the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/ut_dict.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_sheet.h"
#include "raster/img_colormap.h"
#include "raster/img_image.h"
#include "tests/model/dump/model_dump.h"
#include "tests/model/model_fixture.h"

namespace {

// Owns a table for one scope, so it is destroyed even when a failed ASSERT leaves the test early.
// Do not copy an instance: both destructors would destroy the same table.
struct Patterns {
  UT_Dict* t;
  explicit Patterns(UT_Dict* table) : t(table) {}
  ~Patterns() { OB_PatternTableDestroy(t); }
};

// Cell (x, y) of a built-in pattern image: 1 black.
int Cell(IMG_Image* image, int x, int y) {
  // Steps by the row bytes, not the width, so row padding is skipped. One byte is one cell here,
  // so this does not suit the 1-bit images from Bitonal.
  return IMG_GetPixels(image)[static_cast<size_t>(y) * IMG_GetImageRowBytes(image) + x];
}

int Blacks(IMG_Image* image) {
  int n = 0;
  for (int y = 0; y < IMG_GetHeight(image); ++y)
    for (int x = 0; x < IMG_GetWidth(image); ++x) n += Cell(image, x, y);
  return n;
}

TEST(BuiltinPatterns, SizesBlackCountsAndCells) {
  struct Case {
    const char* name;
    int size;
    int blacks;
  };
  // The rows must stay in the order of OB_BuiltinPatternTable, which the loop walks by index. For
  // the Zip rows the black share follows the number in the name: 768 of 32 x 32 = 1024 cells is 75
  // per cent, 160 of 256 is 62.5.
  const Case cases[] = {
      {"Zip 100", 16, 256},
      {"Zip 75", 32, 768},
      {"Zip 63", 16, 160},
      {"Zip 50", 16, 128},
      {"Zip 38", 16, 96},
      {"Zip 25", 16, 64},
      {"Zip 12", 16, 32},
      {"Zigzag", 16, 96},
      {"Zeros and Crosses", 32, 116},
      {"Steel", 16, 64},
      {"Flexible", 16, 40},
      {"Fish Scale", 16, 72},
      {"Dashed Vertical", 16, 20},
      {"Dashed Right Diagonal", 16, 10},
      {"Dashed Left Diagonal", 16, 10},
      {"Bricks Vertical Filled", 32, 754},
      {"Bricks Vertical", 32, 270},
      {"Bricks Filled", 32, 754},
      {"Bricks", 32, 270},
      {"Basket Weave", 16, 120},
  };
  Patterns table(OB_MakeBuiltinPatterns());
  ASSERT_NE(table.t, nullptr);
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OB_BuiltinPattern& row = OB_BuiltinPatternTable[index++];
    EXPECT_STREQ(row.name, c.name);  // table order
    OB_PatternEntry* entry = nullptr;
    ASSERT_TRUE(OB_PatternTableFind(table.t, c.name, &entry));
    EXPECT_EQ(entry->width, c.size);
    EXPECT_EQ(entry->height, c.size);
    IMG_Image* image = entry->image;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(IMG_GetWidth(image), c.size);
    EXPECT_EQ(IMG_GetHeight(image), c.size);
    EXPECT_EQ(IMG_GetBitsPerPixel(image), 8);
    EXPECT_EQ(IMG_GetRowPadding(image), 8);
    EXPECT_EQ(Blacks(image), c.blacks);
    // The image holds the cells row by row from the top, left to right.
    bool same = true;
    // The result is gathered in one flag, so a wrong image gives one failure instead of up to
    // 1024.
    for (int y = 0; y < c.size; ++y)
      for (int x = 0; x < c.size; ++x)
        same = same && Cell(image, x, y) == static_cast<int>(row.cells[y * c.size + x]);
    EXPECT_TRUE(same);
    // Index 0 is white and index 1 black.
    IMG_ColorMap* map = IMG_GetColorMap(image);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Planes[0][0], 255);
    EXPECT_EQ(map->Planes[0][1], 0);
  }
  OB_PatternEntry* zigzag = nullptr;
  ASSERT_TRUE(OB_PatternTableFind(table.t, "Zigzag", &zigzag));
  std::string row0;
  // Six black cells in this row; 16 such rows would make the 96 counted in the table above.
  for (int x = 0; x < 16; ++x) row0 += Cell(zigzag->image, x, 0) ? '#' : '.';
  EXPECT_EQ(row0, "##.....##.....##");
}

TEST(BuiltinPatterns, FilledBricksInvertTheBricks) {
  // Indices 15 and 17 are the two filled brick patterns, each followed by its plain form. Their
  // black counts, 754 and 270, add up to the 1024 cells. Inserting a row before them shifts these
  // indices.
  for (int pair : {15, 17}) {
    const OB_BuiltinPattern& filled = OB_BuiltinPatternTable[pair];
    const OB_BuiltinPattern& plain = OB_BuiltinPatternTable[pair + 1];
    for (int i = 0; i < 32 * 32; ++i)
      ASSERT_EQ(filled.cells[i] + plain.cells[i], 1u) << filled.name << " cell " << i;
  }
}

// A 1-bit pattern image of `size` whose set cells are given by fn(x, y), in
// the bit order asked for.
IMG_Image* Bitonal(int size, bool msbFirst, bool (*fn)(int, int)) {
  IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1),
                      IMG_AttrInt(IMG_TAG_BIT_ORDER, msbFirst ? 1 : 0)};
  IMG_Image* image = nullptr;
  // EXPECT is used because ASSERT can't be used in a function that returns a value.
  EXPECT_EQ(IMG_CreateImage(&image, &IMG_StandardFormats[IMG_FMT_BITONAL], size, size, attrs, 2),
            0);
  uint8_t* p = IMG_GetPixels(image);
  // Cells are set by OR below, so the clear ones rely on this.
  std::memset(p, 0, static_cast<size_t>(IMG_GetImageRowBytes(image)) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (fn(x, y)) {
        // For x = 10 the byte is 1 and x & 7 is 2: bit 5 with the most significant bit first,
        // otherwise bit 2.
        const int bit = msbFirst ? 7 - (x & 7) : (x & 7);
        p[y * IMG_GetImageRowBytes(image) + x / 8] |= static_cast<uint8_t>(1 << bit);
      }
  return image;
}

bool Diagonal(int x, int y) {
  // The period 5 does not divide 16, so the 32 x 32 image is no repeat of its quarter: (0, 0) is
  // set, (16, 0) is not.
  return (x + y) % 5 == 0;
}
bool Other(int x, int y) {
  // Differs from Diagonal at the very first cell: (0, 0) is clear here.
  return (x * y) % 3 == 1;
}

TEST(PatternEquality, QuarterRuleAndGeneralRule) {
  Patterns table(OB_PatternTableCreate());
  OB_PatternValue big{32, 32, Bitonal(32, true, Diagonal)};
  ASSERT_TRUE(OB_PatternTableAdd(table.t, &big, "big", nullptr));
  // A 16 x 16 key equal to the top-left quarter is found, each image read
  // in its own bit order.
  for (bool msb : {true, false}) {
    OB_PatternValue key{16, 16, Bitonal(16, msb, Diagonal)};
    OB_PatternEntry* found = nullptr;
    EXPECT_EQ(OB_PatternTableFindValue(table.t, &key, &found), 1) << msb;
    IMG_DestroyImage(key.image);
  }
  OB_PatternValue other{16, 16, Bitonal(16, true, Other)};
  OB_PatternEntry* found = nullptr;
  EXPECT_FALSE(OB_PatternTableFindValue(table.t, &other, &found));

  // The reverse is compared by the general rule and differs.
  Patterns small(OB_PatternTableCreate());
  OB_PatternValue quarter{16, 16, Bitonal(16, true, Diagonal)};
  ASSERT_TRUE(OB_PatternTableAdd(small.t, &quarter, nullptr, nullptr));
  OB_PatternValue bigKey{32, 32, Bitonal(32, true, Diagonal)};
  EXPECT_FALSE(OB_PatternTableFindValue(small.t, &bigKey, &found));
  // Borrows the image that the table now owns, so it must not be destroyed through this value.
  const OB_PatternValue stored{16, 16, quarter.image};
  OB_PatternValue copy{};
  ASSERT_TRUE(OB_CopyPatternValue(&copy, &stored));
  EXPECT_EQ(OB_PatternValuesEqual(&stored, &copy), 1);
  const char* name = nullptr;
  ASSERT_TRUE(OB_PatternTableFindNameByValue(small.t, &copy, &name));
  // Added without a name, the pattern got a generated one; 11 is the length of the prefix
  // compared.
  EXPECT_EQ(std::strncmp(name, "Pattern--0x", 11), 0);
  IMG_DestroyImage(copy.image);
  IMG_DestroyImage(bigKey.image);
  IMG_DestroyImage(other.image);
}

TEST(PatternTable, MergeKeepsTheFirstPatternOfANameAndCopiesImages) {
  Patterns builtins(OB_MakeBuiltinPatterns());
  Patterns dst(OB_PatternTableCreate());
  // The table functions return nonzero on success, unlike OB_FindPattern and OB_ResolvePatternRef,
  // which return 0.
  ASSERT_EQ(OB_PatternTableMerge(dst.t, builtins.t), 1);
  EXPECT_EQ(DumpPatternTable(dst.t), DumpPatternTable(builtins.t));
  // Merging again adds nothing; a different pattern under a used name is
  // added as "name.0".
  ASSERT_EQ(OB_PatternTableMerge(dst.t, builtins.t), 1);
  EXPECT_EQ(DumpPatternTable(dst.t), DumpPatternTable(builtins.t));
  Patterns src(OB_PatternTableCreate());
  OB_PatternValue steel{16, 16, Bitonal(16, true, Other)};
  ASSERT_TRUE(OB_PatternTableAdd(src.t, &steel, "Steel", nullptr));
  ASSERT_EQ(OB_PatternTableMerge(dst.t, src.t), 1);
  OB_PatternEntry* kept = nullptr;
  OB_PatternEntry* added = nullptr;
  ASSERT_TRUE(OB_PatternTableFind(dst.t, "Steel", &kept));
  ASSERT_TRUE(OB_PatternTableFind(dst.t, "Steel.0", &added));
  // The depth tells the two apart: the built-in image has 8 bits per pixel, the newcomer 1.
  EXPECT_EQ(IMG_GetBitsPerPixel(kept->image), 8);
  EXPECT_NE(added->image, steel.image);  // a copy: both tables free their own
  Patterns copy(OB_PatternTableCopy(dst.t));
  EXPECT_EQ(DumpPatternTable(copy.t), DumpPatternTable(dst.t));
}

using PatternOps = ModelTest;

TEST_F(PatternOps, FindAndResolveInTheDefaultSheet) {
  OB_PatternEntry* entry = nullptr;
  ASSERT_EQ(OB_FindPattern(nullptr, "Bricks", &entry), 0);
  EXPECT_EQ(entry->width, 32);
  // An unknown name returns 1 but leaves no error behind; the null name below also returns 1 and
  // does set one.
  EXPECT_EQ(OB_FindPattern(nullptr, "Tartan", &entry), 1);
  EXPECT_EQ(OB_GetLastError(), 0);
  EXPECT_EQ(OB_FindPattern(nullptr, nullptr, &entry), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);

  OB_Sheet* sheet = OB_NewSheet(nullptr);
  OB_PatternEntry* bricks = nullptr;
  ASSERT_EQ(OB_FindPattern(nullptr, "Bricks", &bricks), 0);
  OB_PatternEntry* slot = nullptr;
  OB_PatternRefRequest request{OB_SheetPatternsToWrite(sheet), &slot, bricks};
  ASSERT_EQ(OB_ResolvePatternRef(&request), 0);
  ASSERT_NE(slot, nullptr);
  EXPECT_NE(slot, bricks);
  EXPECT_NE(slot->image, bricks->image);
  OB_PatternEntry* first = slot;
  // The slot is already filled now. Resolving the same pattern again must give the same entry, not
  // a second copy in the sheet's table.
  ASSERT_EQ(OB_ResolvePatternRef(&request), 0);
  EXPECT_EQ(slot, first);
  OB_DestroySheet(sheet);
}

}  // namespace
