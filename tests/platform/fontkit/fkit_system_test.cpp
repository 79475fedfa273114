#include "platform/fontkit/fkit_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/font_faces.h"
#include "tests/support/font_files.h"
#include "tests/support/fontconfig_file.h"
#include "tests/support/temp_file.h"

namespace {

// fontconfig's configuration lives until released; release it once at the
// end so that the leak checker sees nothing left.
class ReleaseFontconfig : public ::testing::Environment {
 public:
  void TearDown() override { FKIT_ReleaseInstalledFonts(); }
};
const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

TEST(InstalledFonts, SortedUniqueTrueTypeAndOpenTypeFiles) {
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
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(tail == ".ttf" || tail == ".ttc" || tail == ".otf" || tail == ".otc") << p;
    liberation |= p == pwtest::kLiberationSans;
  }
  EXPECT_EQ(paths[count], nullptr);
  EXPECT_TRUE(liberation);
  FKIT_FreePathList(paths);
}

// Faces as fontconfig's cache lists them, on a configuration that shows
// only a folder of made faces: the names are those read from the files,
// a plain file gives its first face only, a collection at most the asked
// number, and a character beyond ASCII keeps its low byte.
TEST(InstalledFonts, FacesFromTheCacheNamedAsTheirFilesNameThem) {
  std::vector<unsigned char> sans = pwtest::ReadBytes(pwtest::kLiberationSans);
  char pattern[] = "/tmp/fkit_faces_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  struct Made {
    const char* file;
    std::vector<std::string> names;
  };
  const Made made[] = {{"b_plain.ttf", {"Plain Face"}},
                       {"a_coll.ttc", {"Coll Zero", "Coll One", "Coll Two"}},
                       {"c_many.ttf", {"Many Zero", "Many One"}},
                       {"d_latin.ttf", {"Caf\xE9 Face"}}};
  for (const Made& m : made)
    ASSERT_TRUE(pwtest::WriteBytes(dir + "/" + m.file, pwtest::NamedFont(sans, m.names)));
  const std::string conf = pwtest::WriteFolderFontconfig(dir);
  ASSERT_FALSE(conf.empty());
  std::optional<pwtest::UseFontconfigFile> use(std::in_place, conf.c_str());

  FKIT_Face* faces = nullptr;
  int count = 0;
  ASSERT_EQ(FKIT_ListInstalledFaces(&faces, &count, 2), 1);
  std::vector<std::string> got;
  for (int i = 0; i < count; ++i) {
    got.push_back(std::string(faces[i].path).substr(dir.size() + 1) + "#" +
                  std::to_string(faces[i].index) + " " + faces[i].name);
    char name[1025];
    EXPECT_EQ(FKIT_ReadFaceName(faces[i].path, faces[i].index, name, sizeof name, nullptr),
              FKIT_OK);
    EXPECT_STREQ(faces[i].name, name);
  }
  EXPECT_EQ(faces[count].path, nullptr);
  FKIT_FreeFaceList(faces, count);
  const std::vector<std::string> want = {"a_coll.ttc#0 Coll Zero", "a_coll.ttc#1 Coll One",
                                         "b_plain.ttf#0 Plain Face", "c_many.ttf#0 Many Zero",
                                         "d_latin.ttf#0 Caf\xE9 Face"};
  EXPECT_EQ(got, want);
  use.reset();
  std::filesystem::remove_all(dir);
}

// A configuration fontconfig cannot parse gets fontconfig's own stand-in
// configuration, which lists the machine's font folders, not no fonts.
TEST(InstalledFonts, UnparsableConfigurationFallsBackToTheMachinesFonts) {
  const std::string text = "<?xml version=\"1.0\"?>\n<fontconfig><dir>/nowhere</fontconfig>\n";
  pwtest::TempFile conf("/tmp/fkit_badconf_XXXXXX", text.data(), text.size());
  pwtest::UseFontconfigFile use(conf.path());

  FKIT_Face* faces = nullptr;
  int count = 0;
  EXPECT_EQ(FKIT_ListInstalledFaces(&faces, &count, 2), 1);
  bool liberation = false;
  for (int i = 0; i < count; ++i)
    liberation |= std::string(faces[i].path) == pwtest::kLiberationSans;
  EXPECT_TRUE(liberation);
  FKIT_FreeFaceList(faces, count);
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

// Whatever faces the machine has (Liberation, URW or both), a standard
// name's alias has its weight, slant, spacing and widths.
TEST(FontAliases, MetricCompatibleFacesOfTheAskedStyle) {
  for (const pwtest::StandardFace& want : pwtest::kStandardFaces) {
    char path[1024];
    int index = -1;
    int found = FKIT_MatchFontAlias(want.name, path, sizeof path, &index);
    // A symbol face is not installed everywhere.
    if (!want.widths && !found) continue;
    ASSERT_EQ(found, 1) << want.name;
    EXPECT_EQ(pwtest::StandardMismatch(want, path, index), "") << want.name;
  }
  // Other spellings of the same faces, and names with no particular alias.
  struct Case {
    const char* name;
    const char* like;  // the standard name it stands for; null: no alias
  } cases[] = {
      {"Arial", "Helvetica"},
      {"Helvetica BoldOblique", "Helvetica-BoldOblique"},
      {"Times New Roman", "Times-Roman"},
      {"Times Italic", "Times-Italic"},
      {"Swiss 721 SWA", nullptr},
      {"Plainly Unknown Bold", nullptr},
  };
  for (const Case& c : cases) {
    char path[1024];
    int index = -1;
    int found = FKIT_MatchFontAlias(c.name, path, sizeof path, &index);
    if (!c.like) {
      EXPECT_EQ(found, 0) << c.name << " gave " << path;
      continue;
    }
    ASSERT_EQ(found, 1) << c.name;
    for (const pwtest::StandardFace& want : pwtest::kStandardFaces) {
      if (std::string(want.name) == c.like) {
        EXPECT_EQ(pwtest::StandardMismatch(want, path, index), "") << c.name;
      }
    }
  }
  EXPECT_EQ(FKIT_MatchFontAlias("", nullptr, 0, nullptr), 0);
  EXPECT_EQ(FKIT_MatchFontAlias(nullptr, nullptr, 0, nullptr), 0);
}

TEST(FontAliases, StyledFaceOfAnInstalledFacesFamily) {
  const struct {
    bool bold, slanted;
  } styles[] = {{true, false}, {false, true}, {true, true}, {false, false}};
  for (const char* base : {pwtest::kLiberationSans, pwtest::kDejaVuSans}) {
    for (const auto& s : styles) {
      char path[1024];
      int index = -1;
      ASSERT_EQ(FKIT_MatchFamilyStyle(base, 0, s.bold, s.slanted, path, sizeof path, &index), 1)
          << base << " " << s.bold << s.slanted;
      const pwtest::FaceTraits got = pwtest::TraitsOf(path, index);
      EXPECT_EQ(got.bold, s.bold) << path;
      EXPECT_EQ(got.slanted, s.slanted) << path;
      // The same family: the same widths where the style keeps them.
      if (!s.bold) {
        EXPECT_EQ(got.widths, pwtest::TraitsOf(base).widths) << path;
      }
    }
  }
  // A file fontconfig does not know has no family to look in.
  std::vector<unsigned char> sans = pwtest::ReadBytes(pwtest::kLiberationSans);
  pwtest::TempFile file("/tmp/fkit_family_XXXXXX", sans.data(), sans.size());
  char path[1024];
  EXPECT_EQ(FKIT_MatchFamilyStyle(file.path(), 0, 1, 0, path, sizeof path, nullptr), 0);
  EXPECT_EQ(FKIT_MatchFamilyStyle(nullptr, 0, 1, 0, path, sizeof path, nullptr), 0);
}

}  // namespace
