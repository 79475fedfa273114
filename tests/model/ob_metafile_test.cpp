#include "model/ob_metafile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Sources for state copies: a plain state on the built-in colours, one
// holding every list, one with a table of its own.
class MetafileStateCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (ZXK_MetafileState* s : {&plain_, &lists_, &colours_})
      ASSERT_EQ(ZXK_InitMetafileState(s, nullptr), 0);
    char one[] = "Helvetica", two[] = "Courier";
    char* const fonts[] = {one, two, nullptr};
    lists_.fontList = ZXK_CopyStringArray(fonts);
    lists_.fontCount = 2;
    lists_.symbolLibraryList = ZXK_CopyStringArray(fonts + 1);
    lists_.symbolLibraryCount = 1;
    int kind = 2;
    char tail[] = "B";
    CGM_Span designation{1, tail};
    const ZXK_CharsetList sets{1, &kind, &designation};
    ASSERT_EQ(ZXK_CopyCharsetList(&sets, &lists_.charsets), 0);
    ASSERT_NE(ZXK_DashDefinitionRoom(&lists_), nullptr);
    lists_.dashDefinitions[0].lineType = -1;
    lists_.dashDefinitionCount = 1;
    ASSERT_EQ(ZXK_SetColorEntry(&colours_, 3, kRed), 1);
  }
  void TearDown() override {
    for (ZXK_MetafileState* s : {&plain_, &lists_, &colours_}) ZXK_ClearMetafileState(s, 1, 0);
  }
  static constexpr int32_t kRed[3] = {250, 1, 2};
  ZXK_MetafileState plain_{}, lists_{}, colours_{};
};

// Each copy is let go of before the next is made, so every copy is made in
// the block the one before left: whatever that block held (lists, another
// table, a value written after it was copied), the copy holds exactly its
// source's values, and nothing is freed twice or left behind.
TEST_F(MetafileStateCopyTest, CopiesMadeInTurnHoldTheirSourcesOnly) {
  const ZXK_MetafileState* order[] = {&plain_,   &plain_, &lists_,   &plain_,
                                      &colours_, &plain_, &colours_, &lists_};
  for (const ZXK_MetafileState* source : order) {
    SCOPED_TRACE(source == &plain_ ? "plain" : source == &lists_ ? "lists" : "colours");
    ZXK_MetafileState* copy = ZXK_CopyMetafileStateBlock(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ZXK_SameMetafileValues(copy, source), 1);
    EXPECT_EQ(copy->fontList != nullptr, source->fontList != nullptr);
    EXPECT_EQ(copy->symbolLibraryList != nullptr, source->symbolLibraryList != nullptr);
    EXPECT_EQ(copy->charsets.count, source->charsets.count);
    EXPECT_EQ(copy->dashDefinitions != nullptr, source->dashDefinitions != nullptr);
    if (source->fontList) {
      EXPECT_NE(copy->fontList, source->fontList);
      EXPECT_STREQ(copy->fontList[1], "Courier");
    }
    int32_t rgb[3], want[3];
    ZXK_IndexColor(copy, 3, rgb);
    ZXK_IndexColor(source, 3, want);
    EXPECT_EQ(std::memcmp(rgb, want, sizeof rgb), 0);
    copy->vdcExtent[2] = 77.0f;  // as a picture read into the copy would
    ZXK_LetGoMetafileState(&copy);
  }
}

// States that differ in one value, or only in what a list holds, are not
// the same; a state is the same as its copy.
TEST_F(MetafileStateCopyTest, OneValueOrListEntryApartIsNotTheSame) {
  ZXK_MetafileState* copy = ZXK_CopyMetafileStateBlock(&lists_);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ZXK_SameMetafileValues(copy, &lists_), 1);
  copy->fontList[0][0] = 'h';
  EXPECT_EQ(ZXK_SameMetafileValues(copy, &lists_), 0);
  copy->fontList[0][0] = 'H';
  copy->dashDefinitions[0].lineType = -2;
  EXPECT_EQ(ZXK_SameMetafileValues(copy, &lists_), 0);
  ZXK_LetGoMetafileState(&copy);

  copy = ZXK_CopyMetafileStateBlock(&plain_);
  ASSERT_NE(copy, nullptr);
  copy->vdcExtent[3] = 100.0f;
  EXPECT_EQ(ZXK_SameMetafileValues(copy, &plain_), 0);
  ZXK_LetGoMetafileState(&copy);
  EXPECT_EQ(ZXK_SameMetafileValues(&colours_, &plain_), 0);
}

}  // namespace
