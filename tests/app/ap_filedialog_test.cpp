// File dialog filters and the memory of dialog kinds.
#include "app/ap_filedialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(FileDialogFilters, PatternsAndMasks) {
  struct Case {
    const char* pattern;
    // Matching is case-sensitive: "*.JPG" gets 0x100000, the same mask as "*.*" and the empty
    // pattern.
    int mask;
  } cases[] = {{"*.jpg", 0x1000},   {"*.JPG", 0x100000}, {"*.cgm", 0x1}, {"*.icon", 0x800000},
               {"*.xbm", 0x400000}, {"*.*", 0x100000},   {"", 0x100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    int mask = 0;
    // One function converts both ways, chosen by its last argument: 1 reads the pattern and writes
    // the mask, 0 does the reverse. The pattern therefore needs a writable buffer of full size.
    char pattern[AP_FILTER_PATTERN_SIZE];
    std::strcpy(pattern, c.pattern);
    ASSERT_EQ(AP_ConvertFileFilter(&mask, pattern, 1), 1);
    EXPECT_EQ(mask, c.mask);
  }
  // Masks with two bits still give one pattern: 0xC00000 holds the bits of "*.icon" and "*.xbm"
  // and yields "*.icon".
  struct Back {
    int mask;
    const char* pattern;
  } backs[] = {
      {0x1000, "*.jpg"}, {0x41, "*.cgm"}, {0xC00000, "*.icon"}, {0, "*.*"}, {0x100000, "*.*"}};
  for (const Back& b : backs) {
    int mask = b.mask;
    char pattern[AP_FILTER_PATTERN_SIZE] = "";
    ASSERT_EQ(AP_ConvertFileFilter(&mask, pattern, 0), 1);
    EXPECT_STREQ(pattern, b.pattern) << b.mask;
  }
  int mask = 1;
  EXPECT_EQ(AP_ConvertFileFilter(&mask, nullptr, 0), 0);
  int code = -1;
  // The code is a bit number: 0x1000 is bit 12, and 0x41 has bits 0 and 6, of which the lower is
  // taken.
  AP_FilterToFileType(0x1000, &code);
  EXPECT_EQ(code, 12);
  AP_FilterToFileType(0x41, &code);
  EXPECT_EQ(code, 0);
}

TEST(FileDialogMemory, CancelledDialogStillRemembersTheFolder) {
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_STREQ(AP_GetDialogFolder(0), cwd);
  AP_FileDialogRequest request;
  ASSERT_EQ(AP_PrepareOpenDialog(&request, nullptr, 2, 0, "Composite to Open"), 1);
  EXPECT_STREQ(request.pattern, "*.cmp");
  EXPECT_STREQ(request.folder, cwd);
  EXPECT_EQ(request.converter, &AP_ConvertFileFilter);
  // No file chosen; the user moved to another folder.
  std::free(request.folder);
  // The request owns its folder as heap memory, hence the free and strdup.
  request.folder = strdup("/tmp/elsewhere");
  ASSERT_EQ(AP_RememberDialogChoice(&request, 0), 1);
  EXPECT_STREQ(AP_GetDialogFolder(0), "/tmp/elsewhere");
  EXPECT_STREQ(AP_GetDialogFileName(0), "");
  EXPECT_EQ(AP_GetDialogFilterMask(0), 2);
  AP_FreeFileDialogRequest(&request);
  EXPECT_EQ(request.folder, nullptr);
  // 99 is no known dialog kind.
  EXPECT_EQ(AP_RememberDialogChoice(&request, 99), 0);
}

}  // namespace
