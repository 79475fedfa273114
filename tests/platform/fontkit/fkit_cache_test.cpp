#include "platform/fontkit/fkit_cache.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/fontkit/fkit_system.h"
#include "tests/support/font_files.h"
#include "tests/support/fontconfig_file.h"

namespace {

namespace fs = std::filesystem;

std::string MakeFolder(const char* stem) {
  std::string pattern = std::string("/tmp/") + stem + "_XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An environment variable set (or unset, for null) for one scope.
class SetVariable {
 public:
  SetVariable(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (old) kept_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~SetVariable() {
    if (had_)
      setenv(name_.c_str(), kept_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  SetVariable(const SetVariable&) = delete;
  SetVariable& operator=(const SetVariable&) = delete;

 private:
  std::string name_, kept_;
  bool had_ = false;
};

// The faces fontconfig lists now, as "file#index name".
std::vector<std::string> ListedFaces(const std::string& folder) {
  FKIT_Face* faces = nullptr;
  int count = 0;
  std::vector<std::string> got;
  if (FKIT_ListInstalledFaces(&faces, &count, 8) != 1) return {"(failed)"};
  for (int i = 0; i < count; ++i) {
    std::string path = faces[i].path;
    if (path.rfind(folder + "/", 0) == 0) path = path.substr(folder.size() + 1);
    got.push_back(path + "#" + std::to_string(faces[i].index) + " " + faces[i].name);
  }
  FKIT_FreeFaceList(faces, count);
  return got;
}

std::string MatchedFile(const char* name) {
  char path[1024];
  int index = 0;
  return FKIT_MatchFont(name, path, sizeof path, &index) ? path : "(none)";
}

// A configuration showing one folder of made faces, with a cache folder of
// its own for the tests; the configuration also includes a file of a
// folder of its own, which is missing at first.
class FontCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeFolder("fkit_cache");
    ASSERT_FALSE(root_.empty());
    fonts_ = root_ + "/fonts";
    fs::create_directories(fonts_);
    sans_ = pwtest::ReadBytes(pwtest::kLiberationSans);
    ASSERT_FALSE(sans_.empty());
    AddFont("a.ttf", "Cached Alpha");
    conf_ = root_ + "/fonts.conf";
    WriteText(conf_, "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + fonts_ + "</dir><cachedir>" +
                         root_ + "/fccache</cachedir>\n<include ignore_missing=\"yes\">" + root_ +
                         "/confd/extra.conf</include></fontconfig>\n");
    fs::create_directories(root_ + "/confd");
    cacheHome_.emplace("XDG_CACHE_HOME", (root_ + "/cache").c_str());
    use_.emplace(conf_.c_str());
  }
  void TearDown() override {
    use_.reset();
    cacheHome_.reset();
    fs::remove_all(root_);
  }
  void AddFont(const std::string& file, const std::string& name) {
    ASSERT_TRUE(pwtest::WriteBytes(fonts_ + "/" + file, pwtest::NamedFont(sans_, {name})));
  }
  // The cache file of the test program in the test's settings.
  std::string CacheFile() const { return fkit::CacheFilePath(fkit::CacheKey(FcGetVersion())); }

  std::string root_, fonts_, conf_;
  std::vector<unsigned char> sans_;
  std::optional<SetVariable> cacheHome_;
  std::optional<pwtest::UseFontconfigFile> use_;
};

// A run's faces and answers are kept for the runs after, which take them
// from the file (shown by changing what it says) until a font is added to
// or removed from a folder, or a configuration file it includes is made.
TEST_F(FontCacheTest, ServesLaterRunsUntilFontsOrConfigurationChange) {
  EXPECT_EQ(ListedFaces(fonts_), std::vector<std::string>{"a.ttf#0 Cached Alpha"});
  const std::string alpha = MatchedFile("Cached Alpha");
  EXPECT_EQ(alpha, fonts_ + "/a.ttf");
  FKIT_ReleaseInstalledFonts();

  fkit::FontCache cache;
  ASSERT_TRUE(fkit::ReadFontCache(CacheFile(), &cache));
  ASSERT_EQ(cache.faces.size(), 1u);
  cache.faces[0].name = "From The File";
  ASSERT_EQ(cache.answers.size(), 1u);
  cache.answers.begin()->second.path = "/from/the/file.ttf";
  ASSERT_TRUE(fkit::WriteFontCache(CacheFile(), cache));
  EXPECT_EQ(ListedFaces(fonts_), std::vector<std::string>{"a.ttf#0 From The File"});
  EXPECT_EQ(MatchedFile("Cached Alpha"), "/from/the/file.ttf");
  FKIT_ReleaseInstalledFonts();

  AddFont("b.ttf", "Cached Beta");
  const std::vector<std::string> both = {"a.ttf#0 Cached Alpha", "b.ttf#0 Cached Beta"};
  EXPECT_EQ(ListedFaces(fonts_), both);
  EXPECT_EQ(MatchedFile("Cached Alpha"), alpha);
  FKIT_ReleaseInstalledFonts();
  EXPECT_EQ(ListedFaces(fonts_), both);
  FKIT_ReleaseInstalledFonts();

  fs::remove(fonts_ + "/a.ttf");
  EXPECT_EQ(ListedFaces(fonts_), std::vector<std::string>{"b.ttf#0 Cached Beta"});
  FKIT_ReleaseInstalledFonts();

  const std::string more = root_ + "/more";
  fs::create_directories(more);
  ASSERT_TRUE(pwtest::WriteBytes(more + "/c.ttf", pwtest::NamedFont(sans_, {"Cached Gamma"})));
  WriteText(root_ + "/confd/extra.conf",
            "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + more + "</dir></fontconfig>\n");
  const std::vector<std::string> withMore = {"b.ttf#0 Cached Beta", more + "/c.ttf#0 Cached Gamma"};
  EXPECT_EQ(ListedFaces(fonts_), withMore);
}

// A cache folder that cannot be made, a cache file that is a folder or
// holds anything but a cache, and no cache folder at all (neither HOME nor
// XDG_CACHE_HOME): the run answers as fontconfig does, and a damaged file is
// replaced by a sound one.
TEST_F(FontCacheTest, UnusableCachesAreIgnored) {
  const std::vector<std::string> want = {"a.ttf#0 Cached Alpha"};
  const std::string blocker = root_ + "/blocker";
  WriteText(blocker, "a file where a folder should be");
  {
    SetVariable cache("XDG_CACHE_HOME", (blocker + "/cache").c_str());
    FKIT_ReleaseInstalledFonts();
    EXPECT_EQ(ListedFaces(fonts_), want);
    EXPECT_EQ(MatchedFile("Cached Alpha"), fonts_ + "/a.ttf");
  }
  {
    SetVariable cache("XDG_CACHE_HOME", nullptr), home("HOME", nullptr);
    FKIT_ReleaseInstalledFonts();
    EXPECT_EQ(ListedFaces(fonts_), want);
  }
  FKIT_ReleaseInstalledFonts();
  ASSERT_EQ(CacheFile().rfind(root_ + "/cache/plotwing/fonts-", 0), 0u);
  fs::create_directories(CacheFile());
  EXPECT_EQ(ListedFaces(fonts_), want);
  FKIT_ReleaseInstalledFonts();
  fs::remove(CacheFile());

  const std::string garbage[] = {"", "garbage", std::string(100, '\xff'),
                                 "16:plotwing fonts 1,999999999:"};
  for (const std::string& bytes : garbage) {
    WriteText(CacheFile(), bytes);
    EXPECT_EQ(ListedFaces(fonts_), want) << bytes;
    FKIT_ReleaseInstalledFonts();
    fkit::FontCache cache;
    EXPECT_TRUE(fkit::ReadFontCache(CacheFile(), &cache)) << bytes;
  }
}

// The file keeps every byte of paths and names; any cut or changed byte of
// its frame makes the whole file unread.
TEST(FontCacheFile, KeepsEveryByteAndRefusesDamage) {
  const std::string root = MakeFolder("fkit_cachefile");
  ASSERT_FALSE(root.empty());
  fkit::FontCache cache;
  cache.key = "HOME=/x\nprogram=test\n";
  fs::create_directories(root + "/stamped");
  cache.stamps = {fkit::StampOf(root + "/stamped"), fkit::StampOf(root + "/absent")};
  cache.faces = {{"/f/a,b:c.ttf", 0, "Name, with\n12:odd\xE9 bytes"}, {"/f/z.ttc", 3, "Z"}};
  cache.answers[std::string("alias\0Helvetica", 15)] = {true, "/f/a,b:c.ttf", 0};
  cache.answers[std::string("font\0Nothing", 12)] = {false, "", 0};
  const std::string file = root + "/deep/er/fonts.cache";
  ASSERT_TRUE(fkit::WriteFontCache(file, cache));

  fkit::FontCache read;
  ASSERT_TRUE(fkit::ReadFontCache(file, &read));
  EXPECT_EQ(read.key, cache.key);
  EXPECT_EQ(read.stamps, cache.stamps);
  EXPECT_FALSE(read.stamps[1].present);
  ASSERT_EQ(read.faces.size(), 2u);
  EXPECT_EQ(read.faces[0].name, cache.faces[0].name);
  EXPECT_EQ(read.faces[1].index, 3);
  EXPECT_EQ(read.answers.size(), 2u);
  EXPECT_TRUE(fkit::StampsHold(read.stamps));

  const std::string bytes = ReadText(file);
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    WriteText(file, bytes.substr(0, cut));
    EXPECT_FALSE(fkit::ReadFontCache(file, &read)) << cut;
    EXPECT_TRUE(read.faces.empty());
  }
  const std::pair<std::string, std::string> changes[] = {
      {"plotwing fonts 1", "plotwing fonts 0"},  // another format
      {"15:alias", "99:alias"},                  // a length past its field
      {"/f/z.ttc", "f/zz.ttc"},                  // a face path that is not absolute
      {"1:3,", "1:x,"},                          // a number that is none
  };
  for (const auto& [from, to] : changes) {
    std::string changed = bytes;
    const size_t at = changed.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    changed.replace(at, from.size(), to);
    WriteText(file, changed);
    EXPECT_FALSE(fkit::ReadFontCache(file, &read)) << to;
  }
  WriteText(file, bytes + "x");
  EXPECT_FALSE(fkit::ReadFontCache(file, &read));

  WriteText(root + "/stamped/new", "");
  EXPECT_FALSE(fkit::StampsHold(cache.stamps));
  fs::remove_all(root);
}

}  // namespace
