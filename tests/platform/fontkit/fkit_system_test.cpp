#include "platform/fontkit/fkit_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/font_files.h"
#include "tests/support/temp_file.h"

namespace {

// fontconfig's configuration lives until released; release it once at the
// end so that the leak checker sees nothing left.
class ReleaseFontconfig : public ::testing::Environment {
 public:
  void TearDown() override { FKIT_ReleaseInstalledFonts(); }
};
const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

TEST(InstalledFonts, SortedUniqueTrueTypeFiles) {
  char** paths = nullptr;
  int count = 0;
  ASSERT_EQ(FKIT_ListInstalledFonts(&paths, &count), 1);
  ASSERT_GT(count, 0);
  bool liberation = false;
  for (int i = 0; i < count; ++i) {
    std::string p = paths[i];
    if (i > 0) {
      EXPECT_LT(std::string(paths[i - 1]), p);
    }
    std::string tail = p.substr(p.size() - 4);
    EXPECT_TRUE(tail == ".ttf" || tail == ".ttc" || tail == ".TTF" || tail == ".TTC") << p;
    liberation |= p == pwtest::kLiberationSans;
  }
  EXPECT_EQ(paths[count], nullptr);
  EXPECT_TRUE(liberation);
  FKIT_FreePathList(paths);
}

TEST(FaceNames, FullNamesOfFontsAndCollectionFaces) {
  std::vector<unsigned char> sans = pwtest::ReadBytes(pwtest::kLiberationSans);
  char name[1025];
  int faces = 0;
  EXPECT_EQ(FKIT_ReadFaceName(pwtest::kLiberationSans, 0, name, sizeof name, &faces), FKIT_OK);
  EXPECT_STREQ(name, "Liberation Sans");
  EXPECT_EQ(faces, 1);

  std::vector<unsigned char> ttc = pwtest::NamedFont(sans, {"Face Zero", "Face One", "Face Two"});
  pwtest::TempFile file("/tmp/fkit_ttc_XXXXXX", ttc.data(), ttc.size());
  const char* expected[] = {"Face Zero", "Face One", "Face Two"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(FKIT_ReadFaceName(file.path(), i, name, sizeof name, &faces), FKIT_OK);
    EXPECT_STREQ(name, expected[i]);
    EXPECT_EQ(faces, 3);
  }
  EXPECT_EQ(FKIT_ReadFaceName(file.path(), 3, name, sizeof name, &faces), FKIT_NOT_A_FONT);
  // A short buffer is cut, never overrun.
  char small[5];
  EXPECT_EQ(FKIT_ReadFaceName(file.path(), 0, small, sizeof small, &faces), FKIT_OK);
  EXPECT_STREQ(small, "Face");
}

TEST(FaceNames, DamagedAndMissingFiles) {
  std::vector<unsigned char> sans = pwtest::ReadBytes(pwtest::kLiberationSans);
  std::vector<unsigned char> cut(sans.begin(), sans.begin() + 200);
  std::vector<unsigned char> noise(4096, 0xA5);
  // A collection header that claims a million faces at absurd offsets.
  std::vector<unsigned char> ttc = {'t', 't',  'c',  'f',  0,    1,    0,    0,
                                    0,   0x0F, 0x42, 0x40, 0xFF, 0xFF, 0xFF, 0x00};
  char name[64];
  int faces = 0;
  for (auto* bytes : {&cut, &noise, &ttc}) {
    pwtest::TempFile file("/tmp/fkit_bad_XXXXXX", bytes->data(), bytes->size());
    EXPECT_EQ(FKIT_ReadFaceName(file.path(), 0, name, sizeof name, &faces), FKIT_NOT_A_FONT);
    EXPECT_STREQ(name, "");
  }
  EXPECT_EQ(FKIT_ReadFaceName("/nonexistent/x.ttf", 0, name, sizeof name, &faces),
            FKIT_CANNOT_OPEN);
}

TEST(FontAliases, MetricCompatibleFacesOnly) {
  struct Case {
    const char* name;
    const char* file;  // null: no alias
  } cases[] = {
      {"Helvetica", "LiberationSans-Regular.ttf"},
      {"Arial", "LiberationSans-Regular.ttf"},
      {"Helvetica-Bold", "LiberationSans-Bold.ttf"},
      {"Helvetica BoldOblique", "LiberationSans-BoldItalic.ttf"},
      {"Times New Roman", "LiberationSerif-Regular.ttf"},
      {"Times-Roman", "LiberationSerif-Regular.ttf"},
      {"Times Italic", "LiberationSerif-Italic.ttf"},
      {"Courier", "LiberationMono-Regular.ttf"},
      {"Swiss 721 SWA", nullptr},
      {"Plainly Unknown Bold", nullptr},
  };
  for (const Case& c : cases) {
    char path[1024];
    int index = -1;
    int found = FKIT_MatchFontAlias(c.name, path, sizeof path, &index);
    if (!c.file) {
      EXPECT_EQ(found, 0) << c.name << " gave " << path;
      continue;
    }
    ASSERT_EQ(found, 1) << c.name;
    std::string p = path;
    EXPECT_EQ(p.substr(p.rfind('/') + 1), c.file) << c.name;
    EXPECT_EQ(index, 0);
  }
  EXPECT_EQ(FKIT_MatchFontAlias("", nullptr, 0, nullptr), 0);
  EXPECT_EQ(FKIT_MatchFontAlias(nullptr, nullptr, 0, nullptr), 0);
}

}  // namespace
