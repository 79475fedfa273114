// The start-up preference drawing and profile sheets, read from a scratch
// install tree named through the environment.
#include "app/ob_profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/ap_resource.h"
#include "app/ap_startup.h"
#include "foundation/ut_file.h"
#include "model/ob_app.h"
#include "model/ob_create.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

namespace fs = std::filesystem;

std::string Metafile(int lines) {
  std::string body;
  for (int i = 0; i < lines; ++i) body += "LINE (0,0) (" + std::to_string(i + 1) + ",1);\n";
  return "BEGMF \"t\";\nMFVERSION 1;\nBEGPIC \"p\";\nBEGPICBODY;\n" + body + "ENDPIC;\nENDMF;\n";
}

int ObjectCount(OB_Sheet* sheet) {
  void** objects = nullptr;
  int count = 0;
  OB_ListObjects(sheet, &objects, &count);
  std::free(objects);
  return count;
}

class ProfileSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("pw_ob_profile_" + std::to_string(getpid()));
    for (const char* sub : {"preference", "author", "profile"}) fs::create_directories(root_ / sub);
    setenv("PICTORA", root_.c_str(), 1);
    AP_FreeResourceDirs();  // read the changed variable again
    for (const char* v : {"PICTORA_PREF", "PICTORA_PROFILE", "PICTORA_AUTHOR"}) unsetenv(v);
    ASSERT_EQ(OB_CreateApplication(15), 0);
  }
  void TearDown() override {
    AP_ShutDown();
    unsetenv("PICTORA");
    AP_FreeResourceDirs();  // read the changed variable again
    fs::remove_all(root_);
  }
  std::string Write(const fs::path& relative, const std::string& text) {
    const fs::path path = root_ / relative;
    std::FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
    }
    return path.string();
  }
  fs::path root_;
};

TEST_F(ProfileSheetTest, StartupFileReplacesTheDefaultSheetsObjects) {
  OB_Sheet* defaults = OB_GetDefaultSheet();
  HV_PolylineObject record{};
  OB_Point points[2] = {{0, 0, 0}, {1, 1, 0}};
  record.geometry.npoints = 2;
  record.geometry.points = points;
  OB_Object* made = nullptr;
  ASSERT_EQ(OB_NewPolyline(defaults, &record, &made), 0);

  // Nothing to read: the default sheet is left alone.
  EXPECT_EQ(OB_LoadStartupFile(), 0);
  EXPECT_EQ(ObjectCount(defaults), 1);

  // The author directory's file is the fall-back of the user's own.
  const std::string shared = Write("author/startup.cgm", Metafile(3));
  EXPECT_EQ(OB_LoadStartupFile(), 0);
  EXPECT_EQ(ObjectCount(defaults), 3);
  EXPECT_STREQ(defaults->properties.fileName, shared.c_str());

  char* user = UT_GetUserName();
  ASSERT_NE(user, nullptr);
  const std::string own =
      Write(fs::path("preference") / (std::string(user) + "startup.cgm"), Metafile(2));
  std::free(user);
  OB_SetSheetModified(defaults, 1);
  EXPECT_EQ(OB_LoadStartupFile(), 0);
  EXPECT_EQ(ObjectCount(defaults), 2);
  EXPECT_STREQ(defaults->properties.fileName, own.c_str());
  int modified = 1;
  OB_IsSheetModified(defaults, &modified);
  EXPECT_EQ(modified, 0);
}

TEST_F(ProfileSheetTest, ProfileSheetBecomesEveryListedSheetsExtension) {
  Write("profile/plant.cgm", Metafile(2));
  Write("profile/plant.cgm.ext", Metafile(1));
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  OB_SheetProperties props{};
  props.scale = 1.0f;
  OB_Sheet *a = nullptr, *b = nullptr;
  ASSERT_EQ(OB_AddSheet(window, nullptr, &props, &a), 0);
  ASSERT_EQ(OB_AddSheet(window, nullptr, &props, &b), 0);

  ASSERT_EQ(OB_LoadProfileSheet("plant.cgm", ".ext"), 0);
  OB_Sheet* profile = OB_GetApplication()->profileSheet;
  ASSERT_NE(profile, nullptr);
  EXPECT_STREQ(profile->properties.name, "default profile sheet");
  EXPECT_EQ(ObjectCount(profile), 2);
  ASSERT_NE(OB_SheetMoreOf(profile)->extensionSheet, nullptr);
  EXPECT_STREQ(OB_SheetMoreOf(profile)->extensionSheet->properties.name,
               "default profile sheet extension");
  EXPECT_EQ(ObjectCount(OB_SheetMoreOf(profile)->extensionSheet), 1);
  EXPECT_EQ(OB_SheetMoreOf(a)->extensionSheet, profile);
  EXPECT_EQ(OB_SheetMoreOf(b)->extensionSheet, profile);

  // Loading again replaces the sheet (the old one is freed, not leaked).
  ASSERT_EQ(OB_LoadProfileSheet("plant.cgm", ".none"), 0);
  profile = OB_GetApplication()->profileSheet;
  EXPECT_EQ(OB_SheetMoreOf(profile)->extensionSheet, nullptr);
  EXPECT_EQ(OB_SheetMoreOf(a)->extensionSheet, profile);

  // A null name only unloads; no sheet keeps the freed profile sheet.
  EXPECT_EQ(OB_LoadProfileSheet(nullptr, ".ext"), 1);
  EXPECT_EQ(OB_GetApplication()->profileSheet, nullptr);
  EXPECT_EQ(OB_SheetMoreOf(a)->extensionSheet, nullptr);
  EXPECT_EQ(OB_SheetMoreOf(b)->extensionSheet, nullptr);
  EXPECT_EQ(OB_UnloadProfileSheet(), 0);
}

// Profile names are files of the profile directory: names that would lead
// elsewhere, or that are too long for a path, are not resolved.
TEST_F(ProfileSheetTest, ProfileNamesStayInTheProfileDirectory) {
  Write("outside.cgm", Metafile(1));
  Write("profile/inside.cgm", Metafile(1));
  const std::string absolute = (root_ / "outside.cgm").string();
  const std::string longName(5000, 'a');
  for (const std::string& name : {std::string("../outside.cgm"), absolute, std::string(".."),
                                  std::string("..\\outside.cgm"), std::string(""), longName}) {
    OB_ProfileRequest request{name.c_str(), ".ext"};
    EXPECT_EQ(OB_SetProfileSheet(&request), 1) << name.substr(0, 40);
    EXPECT_EQ(OB_GetApplication()->profileSheet, nullptr) << name.substr(0, 40);
  }
  OB_ProfileRequest request{"inside.cgm", ".ext"};
  EXPECT_EQ(OB_SetProfileSheet(&request), 0);
  // Set again, the earlier sheet is freed rather than lost (the leak check
  // of the sanitizer build sees it).
  EXPECT_EQ(OB_SetProfileSheet(&request), 0);
  EXPECT_NE(OB_GetApplication()->profileSheet, nullptr);

  // A path that cannot take its suffix within the limit makes nothing.
  OB_Sheet* sheet = reinterpret_cast<OB_Sheet*>(1);
  const std::string path = (root_ / "profile" / "inside.cgm").string();
  const std::string suffix(OB_PROFILE_PATH_MAX, 'x');
  EXPECT_EQ(OB_LoadProfileFiles(path.c_str(), nullptr, suffix.c_str(), &sheet), 0);
  EXPECT_EQ(sheet, nullptr);
  EXPECT_EQ(OB_LoadProfileFiles((path + ".missing").c_str(), nullptr, ".ext", &sheet), 1);
  EXPECT_EQ(sheet, nullptr);
}

}  // namespace
