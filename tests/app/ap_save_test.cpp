// The preference drawing written and read back, the cursor-export file,
// and the small query and support operations of the window queries.
#include "app/ap_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/ap_prefs.h"
#include "app/ap_query.h"
#include "app/ap_resource.h"
#include "app/ap_state.h"
#include "foundation/ut_file.h"
#include "loader/ap_preferences.h"
#include "loader/zxk_prefs.h"
#include "model/ob_app.h"
#include "model/ob_window.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SaveUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-ap-save-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "pref");
    setenv("PICTORA", root_.c_str(), 1);
    setenv("PICTORA_PREF", (root_ / "pref").c_str(), 1);
    AP_FreeResourceDirs();
    ASSERT_EQ(OB_CreateApplication(15), 0);
  }
  void TearDown() override {
    OB_DestroyApplication();
    AP_Preferences* drop = nullptr;
    ZXK_TakePreferences(&drop);
    AP_ResetAppState();
    unsetenv("PICTORA");
    unsetenv("PICTORA_PREF");
    AP_FreeResourceDirs();
    fs::remove_all(root_);
  }
  fs::path root_;
};

// Every key comes back after the drawing is written and read, the line-end
// decoration included; texts longer than the fields are cut to 256
// characters.
TEST_F(SaveUnitTest, PreferenceDrawingReadsBackEqual) {
  const std::string longText(300, 'q');
  AP_SetZoomInc(1.75f);
  AP_SetGridXSpace(4.5f);
  AP_SetSnapOn(7, 0);
  AP_SetGravityRadius(11);
  AP_SetSelectionTolerance(3);
  AP_SetSymbolColor(longText.c_str());
  AP_SetDecorationName(longText.c_str());
  AP_SetDecorationPosition(2);
  AP_SetDecorationScale(1.5f);
  AP_SetImageJPEGQuality(42);
  AP_SetCaterpillarLineStyles(1);
  AP_Preferences written;
  AP_SnapshotPreferences(&written);
  EXPECT_EQ(std::strlen(written.symbolColor), 256u);
  EXPECT_EQ(std::strlen(written.decorationName), 256u);
  EXPECT_STREQ(written.profileId, "none");

  ASSERT_EQ(AP_SaveSheet(nullptr, nullptr, nullptr, 0, 1, AP_ASK_NEVER, 0), 1);
  char* login = UT_GetUserName();
  const fs::path drawing = root_ / "pref" / (std::string(login ? login : "") + "startup.cgm");
  std::free(login);
  ASSERT_TRUE(fs::exists(drawing)) << drawing;

  // Other values in between, then the drawing gives the written ones back.
  AP_SetZoomInc(2.0f);
  AP_SetGridXSpace(1.0f);
  AP_SetSnapOn(7, 1);
  AP_SetDecorationName("none");
  AP_SetDecorationPosition(0);
  AP_SetDecorationScale(0);
  AP_SetSymbolColor("native");
  ASSERT_EQ(AP_ApplyUserPreferences(), 1);
  AP_Preferences read;
  AP_SnapshotPreferences(&read);
  EXPECT_FLOAT_EQ(read.zoomInc, 1.75f);
  EXPECT_FLOAT_EQ(read.gridXSpace, 4.5f);
  EXPECT_EQ(read.intersectionOn, 0);
  EXPECT_EQ(read.gravityRadius, 11);
  EXPECT_EQ(read.selectionTolerance, 3);
  EXPECT_STREQ(read.symbolColor, written.symbolColor);
  EXPECT_STREQ(read.decorationName, written.decorationName);
  EXPECT_EQ(read.decorationPosition, 2);
  EXPECT_FLOAT_EQ(read.decorationScale, 1.5f);
  EXPECT_EQ(read.imageJpegQuality, 42);
  EXPECT_EQ(read.caterpillarLineStyles, 1);
  EXPECT_STREQ(read.selectColor, written.selectColor);
  EXPECT_STREQ(read.profileId, written.profileId);
}

// The export file takes a plain base name, writes each new point once, and
// replaces a link in its place instead of writing through it.
TEST_F(SaveUnitTest, CursorExportFile) {
  const fs::path file = root_ / "pos.tmp";
  const fs::path victim = root_ / "victim";
  std::ofstream(victim) << "untouched";
  fs::create_symlink(victim, file);
  AP_SetExportName("pos");
  EXPECT_EQ(AP_ExportCursorPosition(1.5f, 2.5f), 1);
  EXPECT_EQ(ReadAll(victim), "untouched");
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(ReadAll(file), "1.500000 2.500000");
  // The same point again is not written: a change made meanwhile stays.
  std::ofstream(file) << "changed";
  EXPECT_EQ(AP_ExportCursorPosition(1.5f, 2.5f), 1);
  EXPECT_EQ(ReadAll(file), "changed");
  EXPECT_EQ(AP_RemoveExportFile(), 1);
  EXPECT_FALSE(fs::exists(file));
  for (const char* name : {"../pos", "a/b", ".hidden", ""}) {
    AP_SetExportName(name);
    EXPECT_EQ(AP_ExportCursorPosition(3, 4), 0) << name;
    EXPECT_EQ(AP_RemoveExportFile(), 0) << name;
  }
  EXPECT_FALSE(fs::exists(root_ / "pos.tmp"));
  AP_SetExportName(nullptr);
}

TEST_F(SaveUnitTest, SmallQueryOperations) {
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  EXPECT_EQ(AP_QueryCount(window, 4), -1);
  EXPECT_EQ(AP_QueryCount(window, 0), 0);  // the only window is the main one
  char* name = nullptr;
  EXPECT_EQ(AP_QueryTargetWindow(&name), 0);

  float first[2], second[2];
  AP_RotationVectors(90, first, second);
  EXPECT_NEAR(first[0], 0, 1e-6);
  EXPECT_NEAR(first[1], 1, 1e-6);
  EXPECT_NEAR(second[0], -1, 1e-6);
  EXPECT_NEAR(second[1], 0, 1e-6);
  float a[2], b[2];
  AP_RotationVectors(450, a, b);
  EXPECT_NEAR(a[1], 1, 1e-6);
  AP_RotationVectors(-90, a, b);
  EXPECT_NEAR(a[1], -1, 1e-6);  // 270 degrees
  // A window without sheets rotates nothing and says so with success.
  EXPECT_EQ(AP_RotateWindow(window, 450), 1);

  EXPECT_EQ(AP_CountTokens("one,,two", ","), 2);
  EXPECT_EQ(AP_CountTokens("", ","), 0);
  EXPECT_EQ(AP_CountTokens(nullptr, ","), 0);
  char blanks[] = "   ";
  EXPECT_EQ(AP_TrimLineEnd(blanks), -1);
  EXPECT_STREQ(blanks, "");
  char line[] = "text \r\n";
  EXPECT_EQ(AP_TrimLineEnd(line), 3);

  AP_PointArray array{};
  ASSERT_EQ(AP_NewPointArray(0, &array), 0);
  EXPECT_EQ(array.capacity, 50);
  for (int i = 0; i < 51; ++i) ASSERT_EQ(AP_AppendPoint(&array, i, -i), 0);
  EXPECT_EQ(array.capacity, 100);
  EXPECT_FLOAT_EQ(array.items[50].y, -50);
  AP_FreePointArray(&array);
  OB_DestroyWindow(window);
}

}  // namespace
