#include "fonts/font_list.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fonts/font_internal.h"
#include "platform/fontkit/fkit_system.h"
#include "platform/fontkit/tdis.h"
#include "tests/support/font_faces.h"
#include "tests/support/font_files.h"
#include "tests/support/fontconfig_file.h"
#include "tests/support/resource_dir.h"

namespace {

// The application's font directory, pointed at a fresh folder for one test;
// the font list is freed when the test ends.
class FontDir {
 public:
  FontDir() {
    char pattern[] = "/tmp/pw_fonts_XXXXXX";
    dir_ = mkdtemp(pattern);
    pwtest::UseResourceDir(AP_RESOURCE_FONTS, dir_.c_str());
  }
  ~FontDir() {
    FONT_FreeFontList();
    pwtest::UseDefaultResourceDirs();
    for (const std::string& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string Add(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::string path = dir_ + "/" + name;
    EXPECT_TRUE(pwtest::WriteBytes(path, bytes));
    files_.push_back(path);
    return path;
  }
  std::string AddText(const std::string& name, const std::string& text) {
    return Add(name, std::vector<unsigned char>(text.begin(), text.end()));
  }
  std::string AddFace(const std::string& file, const std::vector<std::string>& names) {
    return Add(file, pwtest::NamedFont(Sans(), names));
  }
  static const std::vector<unsigned char>& Sans() {
    static std::vector<unsigned char> bytes = pwtest::ReadBytes(pwtest::kLiberationSans);
    return bytes;
  }

 private:
  std::string dir_;
  std::vector<std::string> files_;
};

FONT_Entry* Find(const char* name) {
  FONT_Entry* e = nullptr;
  EXPECT_EQ(FONT_FindFontEntry(name, &e), 0);
  return e;
}

std::string Mapped(const char* name) {
  char* file = nullptr;
  FONT_MapFaceName(name, &file);
  std::string out = file ? file : "";
  free(file);
  return out;
}

std::string Base(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

const pwtest::StandardFace& Standard(const char* name) {
  for (const pwtest::StandardFace& f : pwtest::kStandardFaces)
    if (std::string(f.name) == name) return f;
  ADD_FAILURE() << name << " is no standard face";
  return pwtest::kStandardFaces[0];
}

TEST(FontMapFiles, LinesAsTheFormatSays) {
  FontDir dir;
  dir.AddText("font_in.map",
              "# \"Commented\" \"Out\"\n"
              "\"Helvetica-Bold\"   \"Arial Bold\"\n"
              "  \t\"Padded Key\"\t \"  Padded Value  \"  \n"
              "Plain Key \"Plain Value\" trailing\n"
              "Unquoted \"Rest of line  \n"
              "\" Spaced Key \" \"Kept\"\n"
              "No quotes at all\n"
              "\"Empty Value\" \"\"\n"
              "\"\" \"No Key\"\n"
              "\"helvetica-bold\" \"Second Wins Not\"\n"
              "\"Unclosed key\n");
  struct Case {
    const char* name;
    const char* value;  // null: no mapping
  } cases[] = {
      {"Helvetica-Bold", "Arial Bold"},
      {"HELVETICA-BOLD", "Arial Bold"},
      {"Commented", nullptr},
      {"# \"Commented", nullptr},
      {"Padded Key", "  Padded Value  "},  // quoted: not trimmed
      {"Plain Key", "Plain Value"},
      {"Unquoted", "Rest of line"},
      {" Spaced Key ", "Kept"},
      {"Spaced Key", nullptr},
      {"No quotes at all", nullptr},
      {"Empty Value", nullptr},
      {"", nullptr},
      {"Unclosed key", nullptr},
  };
  for (const Case& c : cases) {
    const char* got = FONT_LookupMapFile(c.name, FONT_MAP_INPUT);
    if (c.value) {
      ASSERT_NE(got, nullptr) << c.name;
      EXPECT_STREQ(got, c.value) << c.name;
    } else {
      EXPECT_EQ(got, nullptr) << c.name << " gave " << got;
    }
  }
  EXPECT_EQ(FONT_LookupMapFile(nullptr, FONT_MAP_INPUT), nullptr);
  // The output side reads its own file, absent here; later it is found.
  EXPECT_EQ(FONT_LookupMapFile("Helvetica-Bold", FONT_MAP_OUTPUT), nullptr);
  dir.AddText("font_out.map", "\"Arial Bold\" \"Helvetica-Bold\"\n");
  EXPECT_STREQ(FONT_LookupMapFile("arial bold", FONT_MAP_OUTPUT), "Helvetica-Bold");
}

// A metafile's font list passes the map in one call: mapped names are
// replaced, others and empty ones kept; a map file made after a list that
// found none serves the next list.
TEST(FontMapFiles, ListsOfNamesPassTheMapAndFindAMapMadeLater) {
  FontDir dir;
  auto mapped = [](std::vector<const char*> in) {
    std::vector<char*> names;
    for (const char* n : in) names.push_back(strdup(n));
    names.push_back(nullptr);
    EXPECT_EQ(FONT_MapNamesThroughFile(names.data(), FONT_MAP_INPUT), 0);
    std::vector<std::string> out;
    for (char* n : names) out.push_back(n ? n : "(end)"), free(n);
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(mapped({"Helvetica", "", "Courier"}), (Names{"Helvetica", "", "Courier", "(end)"}));
  dir.AddText("font_in.map", "\"Helvetica\" \"Arial\"\n\"courier\" \"Liberation Mono\"\n");
  EXPECT_EQ(mapped({"HELVETICA", "", "Courier", "Times"}),
            (Names{"Arial", "", "Liberation Mono", "Times", "(end)"}));
  EXPECT_EQ(mapped({}), (Names{"(end)"}));
  EXPECT_EQ(FONT_MapNamesThroughFile(nullptr, FONT_MAP_INPUT), 0);
}

TEST(FontList, NameMappingThroughPatternsFacesAndAliases) {
  FontDir dir;
  std::string swissBold = dir.AddFace("swissb.ttf", {"Swiss 721 Bold SWA"});
  std::string dutchItalic = dir.AddFace("dutchi.TTF", {"Dutch 801 Italic SWA"});
  std::string arialBI = dir.AddFace("arialbi.ttf", {"Arial Bold Italic"});
  FONT_BuildFontList();
  ASSERT_NE(FONT_GetFontList(), nullptr);
  // No "Arial" installed: an "Arial" entry on its fontconfig stand-in is the
  // default.
  ASSERT_NE(FONT_GetDefaultEntry(), nullptr);
  EXPECT_STREQ(FONT_GetDefaultFaceName(), "Arial");
  EXPECT_EQ(pwtest::StandardMismatch(Standard("Helvetica"), FONT_GetDefaultEntry()->fontFile), "");

  // Installed faces the tables and the name search reach.
  struct Case {
    const char* name;
    std::string file;  // empty: no match
  } cases[] = {
      {"Swiss Bold", swissBold},
      {"swiss   bold", swissBold},
      {"Times New Roman Italic", dutchItalic},
      {"Helvetica Bold", swissBold},
      {"Helvetica-Bold", swissBold},
      {"Quirky Bold Italic Face", arialBI},
      {"Dutch 801", dutchItalic},  // contained in an installed name
      {"Zzyzx Unknown", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Mapped(c.name), c.file) << c.name;
  // Face-table names without their face installed: fontconfig's stand-in.
  const struct {
    const char* name;
    const char* like;
  } standIns[] = {
      {"Times New Roman", "Times-Roman"},
      {"Helvetica Oblique", "Helvetica-Oblique"},
      {"Courier", "Courier"},
  };
  for (const auto& c : standIns) {
    std::string got = Mapped(c.name);
    ASSERT_FALSE(got.empty()) << c.name;
    EXPECT_EQ(pwtest::StandardMismatch(Standard(c.like), got), "") << c.name;
  }
  // Names metafiles use are entries of their own, on the mapped files.
  FONT_Entry* times = Find("Times-Roman");
  ASSERT_NE(times, nullptr);
  EXPECT_EQ(times->displayName, nullptr);
  FONT_Entry* swiss = Find("SWISS BOLD");
  ASSERT_NE(swiss, nullptr);
  EXPECT_EQ(swiss->fontFile, swissBold);
  // An unknown name added later takes the default entry's file.
  FONT_Entry* added = nullptr;
  ASSERT_EQ(FONT_AddFontEntry("Zzyzx Unknown", &added), 0);
  EXPECT_STREQ(added->fontFile, FONT_GetDefaultEntry()->fontFile);
  EXPECT_EQ(FONT_GetFontList()->last, added);

  char** names = nullptr;
  int count = 0;
  ASSERT_EQ(FONT_GetFontNames(&names, &count), 0);
  EXPECT_EQ(count, FONT_GetFontList()->count);
  EXPECT_STREQ(names[count - 1], "Zzyzx Unknown");
  EXPECT_EQ(names[count], nullptr);
  for (int i = 0; i < count; ++i) free(names[i]);
  free(names);
  FONT_Entry* none = nullptr;
  EXPECT_EQ(FONT_FindFontEntry(nullptr, &none), 1);
}

// The names entered at start-up whose face only fontconfig's stand-in
// gives get the same face however a text first reaches their entry: through
// another name's search of the list, or activated straight from the list.
TEST(FontList, EnteredNamesGetTheirStandInWhenFirstReached) {
  FontDir dir;
  FONT_BuildFontList();
  ASSERT_NE(FONT_GetDefaultEntry(), nullptr);
  const std::string viaCourier = Mapped("Courier Narrow");  // finds the "Courier" entry
  auto bytes = [] {
    size_t size = 0;
    const unsigned char* data = FONT_GetFontData(&size);
    return data ? std::vector<unsigned char>(data, data + size) : std::vector<unsigned char>();
  };
  for (const char* name : {"Helvetica-BoldOblique", "Times-Italic", "Symbol"}) {
    FONT_Entry* entry = FONT_GetFontList()->first;
    while (entry && strcmp(entry->name, name) != 0) entry = entry->next;
    ASSERT_NE(entry, nullptr) << name;
    ASSERT_EQ(FONT_ActivateFont(entry), 0) << name;
    const std::string mapped = Mapped(name);
    EXPECT_EQ(bytes(),
              pwtest::ReadBytes(mapped.empty() ? FONT_GetDefaultEntry()->fontFile : mapped.c_str()))
        << name;
  }
  const std::string courier = Mapped("Courier");
  EXPECT_EQ(viaCourier, courier.empty() ? FONT_GetDefaultEntry()->fontFile : courier);
}

// PostScript names reach faces of their weight, slant and spacing, with
// the standard widths, on whatever faces the machine has: not the regular
// face of the shorter name before them in the list.
TEST(FontList, PostScriptStyleNamesMapToTheirFaces) {
  FontDir dir;
  FONT_BuildFontList();
  ASSERT_NE(FONT_GetFontList(), nullptr);
  for (const pwtest::StandardFace& want : pwtest::kStandardFaces) {
    // The entry a metafile's font name finds draws with the mapped face
    // (the default face when none is mapped, as for a symbol face where
    // none is installed).
    FONT_Entry* entry = Find(want.name);
    ASSERT_NE(entry, nullptr) << want.name;
    const std::string mapped = Mapped(want.name);
    EXPECT_EQ(entry->fontFile, mapped.empty() ? FONT_GetDefaultEntry()->fontFile : mapped)
        << want.name;
    EXPECT_EQ(pwtest::StandardMismatch(want, entry->fontFile, entry->collectionIndex), "")
        << want.name;
  }
}

// A styled name that nothing installed stands for takes the default
// family's face of that weight and slant; a name without style words, or a
// default family without such a face, the default face itself.
TEST(FontList, UnknownStyledNamesTakeTheDefaultFamilysStyle) {
  FontDir dir;
  FONT_BuildFontList();
  ASSERT_NE(FONT_GetDefaultEntry(), nullptr);
  const std::string regular = FONT_GetDefaultEntry()->fontFile;
  const pwtest::FaceTraits plain = pwtest::TraitsOf(regular);
  const struct {
    const char* name;
    bool bold, slanted;
  } cases[] = {
      {"Zzyzx Unknown Bold", true, false},
      {"Quuxly-Oblique", false, true},
      {"Fnord Bold Italic", true, true},
      {"plugh-boldoblique", true, true},
  };
  for (const auto& c : cases) {
    FONT_Entry* added = nullptr;
    ASSERT_EQ(FONT_AddFontEntry(c.name, &added), 0) << c.name;
    const pwtest::FaceTraits got = pwtest::TraitsOf(added->fontFile, added->collectionIndex);
    EXPECT_EQ(got.bold, c.bold) << c.name << " " << added->fontFile;
    EXPECT_EQ(got.slanted, c.slanted) << c.name << " " << added->fontFile;
    EXPECT_EQ(got.mono, plain.mono) << c.name;
  }
  FONT_Entry* unstyled = nullptr;
  ASSERT_EQ(FONT_AddFontEntry("Zzyzx Plain", &unstyled), 0);
  EXPECT_EQ(unstyled->fontFile, regular);
}

// Names that differ only by hyphens, blanks, underscores or case name one
// face: every name the list knows (installed faces and the names metafiles
// use), spelled otherwise, gets the file and face of its first entry.
TEST(FontList, SpellingsOfAKnownNameShareItsFace) {
  FontDir dir;
  dir.AddFace("swissb.ttf", {"Swiss 721 Bold SWA"});
  FONT_BuildFontList();
  ASSERT_NE(FONT_GetDefaultEntry(), nullptr);
  auto key = [](const std::string& name) {
    std::string k;
    for (char c : name)
      if (c != '-' && c != ' ' && c != '_') k.push_back(static_cast<char>(std::tolower(c)));
    return k;
  };
  struct Known {
    std::string name, file;
    int index;
  };
  std::vector<Known> known;
  for (FONT_Entry* e = FONT_GetFontList()->first; e; e = e->next) {
    bool first = true;
    for (const Known& k : known) first = first && key(k.name) != key(e->name);
    if (!first) continue;
    Find(e->name);  // an entry's face as a text reaching it gets it
    known.push_back({e->name, e->fontFile, e->collectionIndex});
  }
  for (const Known& k : known) {
    std::string joined, underscored, upper;
    for (char c : k.name) {
      const bool gap = c == '-' || c == ' ';
      if (!gap) joined.push_back(c);
      underscored.push_back(gap ? '_' : c);
      upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    for (const std::string& spelling : {joined, underscored, upper}) {
      FONT_Entry* entry = Find(spelling.c_str());
      if (!entry) {
        ASSERT_EQ(FONT_AddFontEntry(spelling.c_str(), &entry), 0) << spelling;
      }
      EXPECT_EQ(entry->fontFile, k.file) << spelling << " for " << k.name;
      EXPECT_EQ(entry->collectionIndex, k.index) << spelling << " for " << k.name;
    }
  }
  // The reported fault: written without its hyphen, the oblique face stays
  // oblique, and a table row's name takes its face however it is spelled.
  FONT_Entry* oblique = nullptr;
  ASSERT_EQ(FONT_AddFontEntry("helveticaOBLIQUE", &oblique), 0);
  EXPECT_EQ(pwtest::StandardMismatch(Standard("Helvetica-Oblique"), oblique->fontFile,
                                     oblique->collectionIndex),
            "");
  EXPECT_EQ(Base(Mapped("Helvetica_Bold")), "swissb.ttf");
  EXPECT_EQ(Base(Mapped("swissbold")), "swissb.ttf");
}

TEST(FontList, CondensedFaceDoesNotStandForSwissBold) {
  FontDir dir;
  dir.AddFace("swissbc.ttf", {"Swiss 721 Bold Condensed SWA"});
  std::string arial = dir.AddFace("arial.ttf", {"Arial"});
  FONT_BuildFontList();
  ASSERT_NE(FONT_GetFontList(), nullptr);
  EXPECT_STREQ(FONT_GetDefaultFaceName(), "Arial");
  // The name's own entry, made on the default file, is what it maps to.
  EXPECT_EQ(Find("Swiss Bold")->fontFile, arial);
  EXPECT_EQ(Mapped("Swiss Bold"), arial);
  EXPECT_EQ(Base(Mapped("Swiss Condensed Bold")), "swissbc.ttf");
}

TEST(FontList, CollectionFacesKeepTheirIndexUpToLoading) {
  FontDir dir;
  std::string ttc = dir.AddFace("family.ttc", {"Collect Zero", "Collect One", "Collect Two"});
  FONT_BuildFontList();
  ASSERT_NE(FONT_GetFontList(), nullptr);
  const char* names[] = {"Collect Zero", "Collect One", "Collect Two"};
  for (int i = 0; i < 3; ++i) {
    FONT_Entry* e = Find(names[i]);
    ASSERT_NE(e, nullptr) << names[i];
    EXPECT_EQ(e->fontFile, ttc);
    EXPECT_EQ(e->collectionIndex, i);
  }
  // A name that maps to the third face keeps index 2 through mapping and
  // loading.
  FONT_Entry* added = nullptr;
  ASSERT_EQ(FONT_AddFontEntry("Collect Two Narrow", &added), 0);
  EXPECT_EQ(added->collectionIndex, 2);
  ASSERT_EQ(FONT_ActivateFont(added), 0);
  EXPECT_EQ(FONT_GetActiveCollectionIndex(), 2);
  FONT_Entry* single = Find("Liberation Sans");
  ASSERT_EQ(FONT_ActivateFont(single), 0);
  EXPECT_EQ(FONT_GetActiveCollectionIndex(), -1);
}

// Installed faces from fontconfig's cache: a collection's faces (its
// suffix in any case) keep their index, a single font's entry has none.
TEST(FontList, InstalledCollectionFacesKeepTheirIndex) {
  FontDir dir;
  char pattern[] = "/tmp/pw_fonts_installed_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string installed = pattern;
  ASSERT_TRUE(pwtest::WriteBytes(installed + "/Coll.TTC",
                                 pwtest::NamedFont(FontDir::Sans(), {"Coll Zero", "Coll One"})));
  ASSERT_TRUE(pwtest::WriteBytes(installed + "/single.ttf",
                                 pwtest::NamedFont(FontDir::Sans(), {"Single Face"})));
  const std::string conf = pwtest::WriteFolderFontconfig(installed);
  ASSERT_FALSE(conf.empty());
  {
    pwtest::UseFontconfigFile use(conf.c_str());
    FONT_BuildFontList();
    const struct {
      const char* name;
      const char* file;
      int index;
    } want[] = {{"Coll Zero", "Coll.TTC", 0},
                {"Coll One", "Coll.TTC", 1},
                {"Single Face", "single.ttf", -1}};
    for (const auto& w : want) {
      FONT_Entry* e = Find(w.name);
      ASSERT_NE(e, nullptr) << w.name;
      EXPECT_EQ(Base(e->fontFile), w.file) << w.name;
      EXPECT_EQ(e->collectionIndex, w.index) << w.name;
    }
    FONT_FreeFontList();
  }
  std::filesystem::remove_all(installed);
}

TEST(FontList, DamagedFontFilesAreSkippedWithADiagnostic) {
  FontDir dir;
  std::vector<unsigned char> sans = FontDir::Sans();
  std::string cut =
      dir.Add("cut.ttf", std::vector<unsigned char>(sans.begin(), sans.begin() + 500));
  dir.Add("empty.ttc", {});
  std::vector<unsigned char> hostile = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 64; ++i) hostile.push_back(0xEE);
  std::string bad = dir.Add("hostile.ttc", hostile);
  dir.AddText("readme.txt", "not a font");
  // A collection whose header claims 5000 faces: only a bounded number is tried.
  std::vector<unsigned char> many = pwtest::NamedFont(sans, {"Many Zero", "Many One"});
  many[8] = 0, many[9] = 0, many[10] = 0x13, many[11] = 0x88;
  std::string manyPath = dir.Add("many.ttc", many);
  dir.AddFace("good.ttf", {"Survivor Face"});
  testing::internal::CaptureStderr();
  FONT_BuildFontList();
  ASSERT_NE(FONT_GetFontList(), nullptr);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find(cut), std::string::npos) << out;
  EXPECT_NE(out.find(bad), std::string::npos) << out;
  EXPECT_EQ(out.find("readme"), std::string::npos);
  EXPECT_NE(Find("Survivor Face"), nullptr);
  EXPECT_NE(out.find(manyPath + ": only the first 256 of 5000 faces"), std::string::npos) << out;
  EXPECT_NE(Find("Many Zero"), nullptr);
}

// Without an "Arial" face the default is an Arial Black face, else an Arial
// Bold, else an Arial Italic one, whatever their order in the list; a face
// whose name differs from an earlier one's only by case adds no entry.
TEST(FontList, DefaultStyleOrderAndNamesDifferingByCase) {
  FKIT_Face* installed = nullptr;
  int count = 0;
  ASSERT_EQ(FKIT_ListInstalledFaces(&installed, &count, 256), 1);
  bool arial = false;
  for (int i = 0; i < count; ++i) {
    std::string name = installed[i].name;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    arial = arial || name.find("arial") != std::string::npos;
  }
  FKIT_FreeFaceList(installed, count);
  if (arial) GTEST_SKIP() << "an installed face's name holds Arial";
  const struct {
    std::vector<std::string> faces;  // in list order (the files' order)
    const char* chosen;
  } cases[] = {
      {{"Arial Bold Test", "Arial Italic Test", "Arial Black Test"}, "Arial Black Test"},
      {{"Arial Italic Test", "Arial Bold Test"}, "Arial Bold Test"},
      {{"Arial Italic Test", "Arial Bold Italic Test"}, "Arial Italic Test"},
  };
  for (const auto& c : cases) {
    FontDir dir;
    for (size_t i = 0; i < c.faces.size(); ++i)
      dir.AddFace("f" + std::to_string(i) + ".ttf", {c.faces[i]});
    FONT_BuildFontList();
    ASSERT_NE(FONT_GetDefaultEntry(), nullptr);
    EXPECT_STREQ(FONT_GetDefaultFaceName(), c.chosen);
  }
  FontDir dir;
  std::string first = dir.AddFace("a.ttf", {"Twin Face"});
  dir.AddFace("b.ttf", {"TWIN FACE"});
  FONT_BuildFontList();
  FONT_Entry* twin = Find("twin face");
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->fontFile, first);
  int twins = 0;
  for (FONT_Entry* e = FONT_GetFontList()->first; e; e = e->next)
    twins += strcasecmp(e->name, "twin face") == 0;
  EXPECT_EQ(twins, 1);
}

TEST(FontActivation, FailedSwitchLeavesNoFontActiveAndRetries) {
  FontDir dir;
  std::string doomed = dir.AddFace("doomed.ttf", {"Doomed Face"});
  FONT_BuildFontList();
  ASSERT_NE(FONT_GetFontList(), nullptr);
  FONT_Entry* good = Find("Liberation Sans");
  FONT_Entry* bad = Find("Doomed Face");
  ASSERT_TRUE(good && bad);
  ASSERT_EQ(FONT_ActivateFont(good), 0);
  EXPECT_EQ(good->active, 1);
  EXPECT_STREQ(good->displayName, "Liberation Sans");
  EXPECT_DOUBLE_EQ(good->scale, 2048.0 / 1409.0);
  EXPECT_DOUBLE_EQ(good->lineFactor, 1.55);
  EXPECT_EQ(FONT_ActivateFont(good), 0);  // already active

  unlink(doomed.c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(FONT_ActivateFont(bad), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening " + doomed + "\n");
  for (FONT_Entry* e = FONT_GetFontList()->first; e; e = e->next) EXPECT_EQ(e->active, 0);
  EXPECT_EQ(FONT_GetFontData(nullptr), nullptr);
  EXPECT_EQ(bad->displayName, nullptr);
  TDIS_Specs specs{20 << 16, 0, 0, 20 << 16, 0, 0, TDIS_MODE_SPANS};
  EXPECT_FALSE(TDIS_SetSpecs(&specs));  // the kit holds no font either

  // The file comes back: the entry loads on its next activation.
  dir.AddFace("doomed.ttf", {"Doomed Face"});
  EXPECT_EQ(FONT_ActivateFont(bad), 0);
  EXPECT_EQ(bad->active, 1);
  EXPECT_EQ(FONT_ActivateFont(good), 0);
  EXPECT_EQ(bad->active, 0);
  EXPECT_EQ(FONT_ActivateFont(nullptr), 1);
}

// Switching between fonts keeps recently read files in memory: switching
// back gives the file's bytes without asking the disk again for a second,
// and after that a file changed meanwhile is read anew.
TEST(FontActivation, SwitchingBackGivesTheFileAsItIsNow) {
  FontDir dir;
  std::string path = dir.AddFace("swap.ttf", {"Swap Face"});
  FONT_BuildFontList();
  FONT_Entry* good = Find("Liberation Sans");
  FONT_Entry* swap = Find("Swap Face");
  ASSERT_TRUE(good && swap);
  auto loaded = [] {
    size_t size = 0;
    const unsigned char* data = FONT_GetFontData(&size);
    return data ? std::vector<unsigned char>(data, data + size) : std::vector<unsigned char>();
  };
  const std::vector<unsigned char> before = pwtest::ReadBytes(path);
  const auto firstRead = std::chrono::steady_clock::now();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(FONT_ActivateFont(swap), 0);
    EXPECT_EQ(loaded(), before);
    ASSERT_EQ(FONT_ActivateFont(good), 0);
    EXPECT_EQ(loaded(), pwtest::ReadBytes(good->fontFile));
  }
  dir.AddFace("swap.ttf", {"Swap Face", "Swap Face With A Second, Longer Name"});
  ASSERT_EQ(FONT_ActivateFont(swap), 0);
  // Read less than a second ago: the kept bytes, unchecked (a loaded
  // machine may have taken longer to get here).
  if (std::chrono::steady_clock::now() - firstRead < std::chrono::milliseconds(900)) {
    EXPECT_EQ(loaded(), before);
  }
  ASSERT_EQ(FONT_ActivateFont(good), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_EQ(FONT_ActivateFont(swap), 0);
  EXPECT_EQ(loaded(), pwtest::ReadBytes(path));
  EXPECT_NE(loaded(), before);
  EXPECT_EQ(swap->active, 1);
}

TEST(FontActivation, SymbolFontsGetFiniteScaleAndShiftedCodes) {
  FontDir dir;
  std::vector<unsigned char> noX = FontDir::Sans();
  {
    FT_Library lib;
    FT_Face face;
    FT_Init_FreeType(&lib);
    FT_New_Memory_Face(lib, noX.data(), static_cast<FT_Long>(noX.size()), 0, &face);
    unsigned glyph = FT_Get_Char_Index(face, 'X');
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    pwtest::EmptyGlyph(noX, glyph);
  }
  dir.Add("nox.ttf", pwtest::NamedFont(noX, {"Flat X Face"}));
  std::vector<unsigned char> symbol = FontDir::Sans();
  pwtest::MakeSymbolEncoded(symbol);
  dir.Add("symbol.ttf", pwtest::NamedFont(symbol, {"Symbolic Face"}));
  FONT_BuildFontList();
  ASSERT_NE(FONT_GetFontList(), nullptr);

  FONT_Entry* flat = Find("Flat X Face");
  ASSERT_EQ(FONT_ActivateFont(flat), 0);
  EXPECT_DOUBLE_EQ(flat->scale, 1.0);
  uint16_t code = 'X';
  FONT_AdjustCharCode(&code);
  EXPECT_EQ(code, 'X');

  FONT_Entry* sym = Find("Symbolic Face");
  ASSERT_EQ(FONT_ActivateFont(sym), 0);
  EXPECT_GT(sym->scale, 0.0);
  FONT_AdjustCharCode(&code);
  EXPECT_EQ(code, 0xF058);
}

TEST(FontList, AddingNeedsADefaultEntry) {
  FONT_Entry* e = nullptr;
  EXPECT_EQ(FONT_AddFontEntry("Anything", &e), 1);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(FONT_AddFontEntry(nullptr, &e), 1);
  const char* name = "x";
  EXPECT_EQ(FONT_GetEntryName(&name, nullptr), 1);
  EXPECT_EQ(FONT_GetActiveCollectionIndex(), -1);
}

}  // namespace

namespace {

// Built when needed, the list is not built until a name is looked up: names
// asked for before then wait (the entry to be found by name stands in) and
// get their entries as the list is built, in their order, as a look-up then
// would have given them; once built, asking finds at once.
TEST(FontList, NamesAskedBeforeTheListGetTheirEntriesWhenItIsBuilt) {
  FontDir dir;
  const long builds = FONT_FontListBuildCount();
  FONT_BuildFontListWhenNeeded();
  EXPECT_EQ(FONT_FontListBuilt(), 0);
  FONT_Entry* entry = nullptr;
  for (const char* name : {"Zzyzx First", "Helvetica", FONT_DefaultFaceMark(), "Zzyzx Second"}) {
    ASSERT_EQ(FONT_FindFontEntryLater(name, &entry), 0) << name;
    EXPECT_EQ(entry, FONT_EntryByName()) << name;
  }
  EXPECT_EQ(FONT_FindFontEntryLater(nullptr, &entry), 1);
  EXPECT_EQ(FONT_ActivateFont(FONT_EntryByName()), 1);
  EXPECT_EQ(FONT_FontListBuilt(), 0);
  EXPECT_EQ(FONT_FontListBuildCount(), builds);

  // The default face's mark names the default entry, building the list.
  FONT_Entry* byMark = nullptr;
  ASSERT_EQ(FONT_FindFontEntry(FONT_DefaultFaceMark(), &byMark), 0);
  EXPECT_EQ(FONT_FontListBuildCount(), builds + 1);
  ASSERT_NE(byMark, nullptr);
  EXPECT_EQ(byMark, FONT_GetDefaultEntry());
  const FONT_List* list = FONT_GetFontList();
  ASSERT_NE(list->last, nullptr);
  ASSERT_NE(list->last->prev, nullptr);
  EXPECT_STREQ(list->last->prev->name, "Zzyzx First");
  EXPECT_STREQ(list->last->name, "Zzyzx Second");
  const int count = list->count;
  FONT_Entry* helvetica = Find("Helvetica");
  ASSERT_EQ(FONT_FindFontEntryLater("Helvetica", &entry), 0);
  EXPECT_EQ(entry, helvetica);
  EXPECT_EQ(list->count, count);
  EXPECT_EQ(FONT_FontListBuildCount(), builds + 1);
}

// Names taking turns before the list is built wait once each, in the order
// first asked, however many texts ask for them.
TEST(FontList, NamesAskedInTurnsBeforeTheListWaitOnceEach) {
  FontDir dir;
  FONT_BuildFontListWhenNeeded();
  FONT_Entry* entry = nullptr;
  const char* const turns[] = {"Zzyzx A", "Zzyzx B", "Zzyzx A", "Zzyzx C", "Zzyzx B"};
  for (int round = 0; round < 1000; ++round)
    for (const char* name : turns) ASSERT_EQ(FONT_FindFontEntryLater(name, &entry), 0);
  EXPECT_EQ(FONT_Module().waitingNames,
            (std::vector<std::string>{"Zzyzx A", "Zzyzx B", "Zzyzx C"}));

  const FONT_List* list = FONT_GetFontList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(FONT_Module().waitingNames.empty());
  std::vector<std::string> last;
  for (const FONT_Entry* e = list->last; e && last.size() < 3; e = e->prev)
    last.insert(last.begin(), e->name);
  EXPECT_EQ(last, (std::vector<std::string>{"Zzyzx A", "Zzyzx B", "Zzyzx C"}));
  // Asked again after the list is freed and built on need once more, a
  // name waits again.
  FONT_FreeFontList();
  FONT_BuildFontListWhenNeeded();
  ASSERT_EQ(FONT_FindFontEntryLater("Zzyzx A", &entry), 0);
  EXPECT_EQ(FONT_Module().waitingNames, (std::vector<std::string>{"Zzyzx A"}));
}

}  // namespace
