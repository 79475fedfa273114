// Preferences from the user's preference drawing and the profile catalogue,
// with drawings written by our own export and real files of the corpus.
#include "app/ap_prefs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/ap_resource.h"
#include "app/ap_startup.h"
#include "app/ap_state.h"
#include "loader/ap_preferences.h"
#include "loader/ob_save.h"
#include "loader/zxk_prefs.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "platform/win32/user_api.h"
#include "tests/support/corpus.h"
#include "winui/wui_startup.h"

namespace {

namespace fs = std::filesystem;

// Used both as the description of the profile drawing and as the profile id in the user's record.
// The two have to be the same text, because the id is looked up among the descriptions of the
// drawings in the profile directory.
constexpr const char* kProfileId = "ProfileId:WebCGM plant rules";

// Writes an empty sheet as a metafile with the description and, when given,
// a preference record.
void WriteDrawing(const fs::path& path, const char* description, const AP_Preferences* prefs) {
  fs::create_directories(path.parent_path());
  // Saving needs an application, but a caller may already have one. Only an application made here
  // is destroyed at the end, so a running one survives the call.
  const bool ownApplication = OB_GetApplication() == nullptr;
  if (ownApplication) {
    // A failed ASSERT leaves only this helper, not the calling test, which goes on without the
    // drawing.
    ASSERT_EQ(OB_CreateApplication(15), 0);
  }
  OB_SheetProperties props{};
  props.scale = 1.0f;
  OB_Sheet* sheet = OB_NewSheet(&props);
  ASSERT_NE(sheet, nullptr);
  CGMX_ExportOptions options{};
  options.version = 4;
  options.binary = 1;
  options.description = const_cast<char*>(description);
  options.preferences = prefs;
  // EXPECT rather than ASSERT, so that a failed save still reaches the clean-up of the sheet and
  // the application below.
  EXPECT_EQ(OB_SaveSheet(sheet, path.c_str(), &options, nullptr, nullptr), 0);
  OB_DestroySheet(sheet);
  if (ownApplication) OB_DestroyApplication();
}

// The loader's defaults with a value other than the default for every key
// that the application applies.
AP_Preferences UserPreferences() {
  // The reset leaves a fresh record pending in the loader. It is copied first and then taken out
  // again, so building the values leaves nothing pending. Any record that was pending before the
  // call is lost as well.
  ZXK_ResetPreferences();
  AP_Preferences p = *ZXK_GetPreferenceRecord();
  AP_Preferences* drop = nullptr;
  ZXK_TakePreferences(&drop);
  p.savePreferences = 0;
  // The fractions used for float keys, such as 1.25, 2.5 and 0.5, are exact in binary. The table
  // in the start-up test compares them as doubles, where a value like 0.1f would not equal 0.1.
  p.zoomInc = 1.25f;
  p.calloutHalos = 1;
  p.calloutArrows = 0;
  p.crosshair = 1;
  p.cursorCrosshair = 0;
  p.displayCoords = 0;
  p.magnifierType = 1;
  p.cgmEncoding = 1;
  p.cgmVdcSize = 1;
  p.cgmVersion = 0;
  // Takes effect only if the profile directory holds a drawing with this description; SetUp writes
  // one as plant.cgm.
  std::strcpy(p.profileId, kProfileId);
  p.constraintAngle = 15.0f;
  p.gridVisible = 1;
  // Spacing and origin get four different numbers, so a mix-up of X with Y or of spacing with
  // origin shows in the test.
  p.gridXSpace = 5.0f;
  p.gridYSpace = 6.0f;
  p.gridXOrigin = 1.0f;
  p.gridYOrigin = 2.0f;
  p.gravityOn = 0;
  // The tangent snap is left out on purpose of these two lines: the start-up test expects it to be
  // still on, which shows that applying a record does not touch it.
  p.pointOn = p.midPointOn = p.polymarkerOn = p.touchOn = p.intersectionOn = p.gridOn = 0;
  p.angleOn = p.equalOn = 1;
  p.gravityRadius = 7;
  p.selectionMask = 0x6ff;
  p.selectionType = 1;
  p.selectionMode = 1;
  p.selectionFlag = 0;
  std::strcpy(p.selectColor, "magenta");
  p.backupLimit = 9;
  p.symbolScaleX = 2.0f;
  p.symbolScaleY = 3.0f;
  p.symbolRotation = 45.0f;
  std::strcpy(p.symbolColor, "blue");
  p.imageDpi = 150;
  p.imageCompression = 2;
  p.redlineSaveAsSingle = 1;
  p.groupSelectionPolicy = 0;
  p.displayStructureView = 0;
  std::strcpy(p.decorationName, "arrowhead");
  p.decorationPosition = 3;
  p.decorationScale = 2.5f;
  p.flashDuration = 0.5f;
  p.nativeDuration = 4.0f;
  p.imageAliasMode = 1;
  p.imageAliasQuality = 80;
  p.imageDitherMode = 1;
  p.pageVisible = 0;
  p.coordinateSystem = 2;
  p.selectionTolerance = 2;
  p.regexMode = 1;
  p.imageJpegQuality = 90;
  p.coordinateSystemOrigin = 1;
  p.caterpillarLineStyles = 1;
  return p;
}

// An install tree with a profile directory and, on request, the user's
// preference drawing in the author directory.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's trees. A
    // leftover tree with the same id is removed before use.
    root_ = fs::temp_directory_path() / ("pw_ap_prefs_" + std::to_string(getpid()));
    fs::remove_all(root_);
    WriteDrawing(root_ / "profile" / "plant.cgm", kProfileId, nullptr);
    setenv("PICTORA", root_.c_str(), 1);
    setenv("PICTORA_AUTHOR", (root_ / "author").c_str(), 1);
    fs::create_directories(root_ / "author");
    // Follows each change of the directory variables in these tests, so that directories found
    // under earlier settings are not used again.
    AP_FreeResourceDirs();
  }
  void TearDown() override {
    // A test may fail before start-up succeeds or may already have shut down, so the exit is
    // requested only while the application is initialised.
    if (AP_IsAppInitialised()) AP_ExitRequest(AP_EXIT_FORCED, 0);
    OB_DestroyApplication();
    // The loader's pending record outlives the application, so it is dropped here to keep it from
    // the next test.
    AP_Preferences* drop = nullptr;
    ZXK_TakePreferences(&drop);
    unsetenv("PICTORA");
    unsetenv("PICTORA_AUTHOR");
    AP_FreeResourceDirs();
    fs::remove_all(root_);
  }
  // SetUp leaves the author directory empty, so a test that does not call this starts without a
  // preference drawing.
  void WriteUserDrawing(const AP_Preferences& p) {
    WriteDrawing(root_ / "author" / "startup.cgm", "Pictora preferences", &p);
  }
  // Leaves a record pending as another drawing's load would.
  void LeaveStaleRecordPending(float zoomInc) {
    ZXK_ResetPreferences();
    ZXK_GetPreferenceRecord()->zoomInc = zoomInc;
  }
  static int Start(int host) { return AP_StartUp(nullptr, GetDesktopWindow(), "", host); }
  fs::path root_;
};

// The authoring host applies the user's preference drawing at start-up, and
// only that drawing's record.
TEST_F(PreferencesTest, AuthoringHostAppliesThePreferenceDrawing) {
  WriteUserDrawing(UserPreferences());
  // Has to come after UserPreferences(), which takes any pending record away. The 7 differs from
  // the drawing's 1.25 and from the default of 2, so the zoom value tells which record was
  // applied.
  LeaveStaleRecordPending(7.0f);
  ASSERT_EQ(Start(AP_HOST_AUTHOR), 1);

  // The getters run while this array is being built, so it must stand after the start. Flags,
  // integers and floats are all widened to double to share one loop.
  struct Row {
    const char* key;
    double got, want;
  } rows[] = {
      {"SavePreferences", double(AP_GetSavePreferences()), 0},
      {"ZoomInc", AP_GetZoomInc(), 1.25},
      {"CalloutHalos", double(AP_GetCalloutHalos()), 1},
      {"CalloutArrows", double(AP_GetCalloutArrows()), 0},
      {"Crosshair", double(AP_GetCrosshair()), 1},
      {"CursorCrosshair", double(AP_GetCursorCrosshair()), 0},
      {"DisplayCoords", double(AP_GetDisplayCoords()), 0},
      {"MagnifierType", double(AP_GetMagnifierType()), 1},
      {"CgmEncoding", double(AP_GetCgmEncoding()), 1},
      {"CgmVdcSize", double(AP_GetCgmVdcSize()), 1},
      {"CgmVersion", double(AP_GetCgmVersion()), 0},
      {"ProfileKind", double(AP_GetProfileKind()), AP_PROFILE_WEBCGM},
      {"ConstraintAngle", AP_GetConstraintAngle(), 15},
      {"GridVisible", double(AP_GetGridVisible()), 1},
      {"GridXSpace", AP_GetGridXSpace(), 5},
      {"GridYSpace", AP_GetGridYSpace(), 6},
      {"GridXOrigin", AP_GetGridXOrigin(), 1},
      {"GridYOrigin", AP_GetGridYOrigin(), 2},
      {"GravityOn", double(AP_GetGravityOn()), 0},
      {"PointOn", double(AP_GetSnapOn(1)), 0},
      {"PolymarkerOn", double(AP_GetSnapOn(3)), 0},
      {"AngleOn", double(AP_GetSnapOn(5)), 1},
      {"tangent untouched", double(AP_GetSnapOn(8)), 1},
      {"GridOn", double(AP_GetSnapOn(9)), 0},
      {"EqualOn", double(AP_GetSnapOn(10)), 1},
      {"GravityRadius", double(AP_GetGravityRadius()), 7},
      {"SelectionMask", double(AP_GetSelectionMask()), 0x6ff},
      {"SelectionType", double(AP_GetSelectionType()), 1},
      {"SelectionMode", double(AP_GetSelectionMode()), 1},
      {"SelectionFlag", double(OB_GetApplicationMode()), 0},
      {"BackupLimit", double(AP_GetBackupLimit()), 9},
      {"SymbolScaleY", AP_GetSymbolScaleY(), 3},
      {"SymbolRotation", AP_GetSymbolRotation(), 45},
      {"ImageDPI", double(AP_GetImageDPI()), 150},
      {"ImageCompression", double(AP_GetImageCompression()), 2},
      {"RedlineSaveAsSingle", double(AP_GetRedlineSaveAsSingle()), 1},
      {"GroupSelectionPolicy", double(AP_GetGroupSelectionPolicy()), 0},
      {"DisplayStructureView", double(AP_GetDisplayStructureView()), 0},
      {"DecorationPosition", double(AP_GetDecorationPosition()), 3},
      {"DecorationScale", AP_GetDecorationScale(), 2.5},
      {"FlashDuration", AP_GetFlashDuration(), 0.5},
      {"NativeDuration", AP_GetNativeDuration(), 4},
      {"ImageAliasMode", double(AP_GetImageAliasMode()), 1},
      {"ImageAliasQuality", double(AP_GetImageAliasQuality()), 80},
      {"ImageDitherMode", double(AP_GetImageDitherMode()), 1},
      {"PageVisible", double(AP_GetPageVisible()), 0},
      {"CoordinateSystem", double(AP_GetCoordinateSystem()), 2},
      {"SelectionTolerance", double(AP_GetSelectionTolerance()), 2},
      {"RegexMode", double(AP_GetRegexMode()), 1},
      {"ImageJPEGQuality", double(AP_GetImageJPEGQuality()), 90},
      {"CoordinateSystemOrigin", double(AP_GetCoordinateSystemOrigin()), 1},
      {"CaterpillarLineStyles", double(AP_GetCaterpillarLineStyles()), 1},
      {"model caterpillar", double(OB_GetApplication()->caterpillarLineStyles), 1},
  };
  // EXPECT lets one run report every key that differs, each by its name.
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(r.got, r.want) << r.key;
  EXPECT_STREQ(AP_GetSymbolColor(), "blue");
  EXPECT_STREQ(AP_GetDecorationName(), "arrowhead");
  // The id is set only because it was found in the catalogue; one that is not there would leave it
  // null. The open profile sheet checked below comes from the matching drawing.
  ASSERT_NE(AP_GetProfileId(), nullptr);
  EXPECT_STREQ(AP_GetProfileId(), kProfileId);
  EXPECT_NE(OB_GetApplication()->profileSheet, nullptr);
  const char* select = nullptr;
  ASSERT_EQ(OB_GetSelectColorName(&select), 0);
  EXPECT_STREQ(select, "magenta");
  EXPECT_EQ(AP_GetDefaultWindowOptions() != nullptr, true);

  // Nothing is pending any more: a second apply has nothing to do.
  EXPECT_EQ(AP_ApplyPreferences(), 0);

  // "none" removes the profile sheet, clears the id and is the own kind.
  EXPECT_EQ(AP_OpenProfile("none", 1, 1), 1);
  EXPECT_EQ(OB_GetApplication()->profileSheet, nullptr);
  EXPECT_EQ(AP_GetProfileId(), nullptr);
  EXPECT_EQ(AP_GetProfileKind(), AP_PROFILE_OWN);
}

// What another drawing left pending is never taken for the user's
// preferences; other hosts read no preference drawing at start-up.
TEST_F(PreferencesTest, StaleRecordsAndOtherHosts) {
  // No preference drawing exists at this point, so the zoom step must be the default 2 and not the
  // 7 left pending.
  LeaveStaleRecordPending(7.0f);
  ASSERT_EQ(Start(AP_HOST_AUTHOR), 1);
  EXPECT_FLOAT_EQ(AP_GetZoomInc(), 2.0f);
  // Both calls are needed before the second start in this process: the first ends the application
  // layer, the second removes the model's application. WriteUserDrawing then makes and destroys
  // one of its own.
  AP_ExitRequest(AP_EXIT_FORCED, 0);
  OB_DestroyApplication();

  WriteUserDrawing(UserPreferences());
  ASSERT_EQ(Start(AP_HOST_PLUGIN), 1);
  // The drawing on disk holds 1.25 and a profile id, so the default step and the null id show that
  // this host did not apply it.
  EXPECT_FLOAT_EQ(AP_GetZoomInc(), 2.0f);
  EXPECT_EQ(AP_GetProfileId(), nullptr);
}

TEST(ProfileCatalogue, ClassificationAndLookUp) {
  // A text can fit more than one kind, and the exchange mark goes before the standard's name:
  // MIL-D-28003 alone is 2, but together with IGEXCHANGE it is 1. A null text counts like one that
  // names Pictora, while text without a known mark is 0.
  struct Case {
    const char* text;
    int kind;
  } cases[] = {
      {"MIL-D-28003 and IGEXCHANGE", 1}, {nullptr, 4},     {"plain", 0}, {"MIL-D-28003", 2},
      {"ProfileId:WebCGM", 3},           {"by Pictora", 4}};
  for (const Case& c : cases)
    EXPECT_EQ(AP_ClassifyProfile(c.text), c.kind) << (c.text ? c.text : "(null)");

  // A description of the application's own kind leaves no id, whereas the other one below is kept
  // whole as the id.
  EXPECT_EQ(AP_SetProfileFromDescription("made by Pictora"), 1);
  EXPECT_EQ(AP_GetProfileKind(), AP_PROFILE_OWN);
  EXPECT_EQ(AP_GetProfileId(), nullptr);
  AP_SetProfileFromDescription("ATA GREXCHANGE");
  EXPECT_STREQ(AP_GetProfileId(), "ATA GREXCHANGE");

  // Two parallel arrays, where ids[i] belongs to files[i]. Three slots hold two entries, and
  // calloc leaves the last one null to end the list. After the call to AP_SetProfileCatalogue the
  // test neither uses nor frees them.
  char** ids = static_cast<char**>(std::calloc(3, sizeof(char*)));
  char** files = static_cast<char**>(std::calloc(3, sizeof(char*)));
  ids[0] = strdup("none");
  ids[1] = strdup("GREXCHANGE 1");
  files[0] = strdup("");
  files[1] = strdup("ata.cgm");
  AP_SetProfileCatalogue(ids, files);
  EXPECT_STREQ(AP_FindProfileIdInText("none of GREXCHANGE 1"), "none");
  EXPECT_STREQ(AP_FindProfileIdInText("uses GREXCHANGE 1 here"), "GREXCHANGE 1");
  // The whole id has to occur in the text, so sharing the part before the number is not enough.
  // The file look-up below is just as strict and does not accept a shortened id.
  EXPECT_EQ(AP_FindProfileIdInText("GREXCHANGE 2"), nullptr);
  EXPECT_STREQ(AP_FindProfileFile("GREXCHANGE 1"), "ata.cgm");
  EXPECT_EQ(AP_FindProfileFile("GREXCHANGE"), nullptr);
  EXPECT_EQ(AP_FindProfileFile(nullptr), nullptr);
  // An id outside the catalogue switches to no profile.
  EXPECT_EQ(AP_OpenProfile("GREXCHANGE 2", 0, 0), 1);
  EXPECT_EQ(AP_GetProfileId(), nullptr);
  EXPECT_EQ(AP_GetProfileKind(), AP_PROFILE_OWN);
  // The catalogue and the profile state are shared by the whole process, so both are cleared for
  // the tests that follow.
  AP_SetProfileCatalogue(nullptr, nullptr);
  AP_ResetAppState();
}

// A profile directory of links to real drawings: one entry per drawing, its
// id the drawing's own description.
TEST(ProfileCatalogue, RealDrawingsGiveOneEntryEach) {
  PW_REQUIRE_CORPUS();
  const fs::path dir = fs::temp_directory_path() / ("pw_ap_catalogue_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path ata = fs::path(pwtest::CorpusDir()) / "cgm" / "ata" / "nav1.cgm";
  // Collects the file names that the catalogue must list, one for each link made in the directory.
  std::vector<std::string> names{"nav1.cgm"};
  fs::create_symlink(ata, dir / "nav1.cgm");
  for (const std::string& file : pwtest::CorpusFiles("cgm/plotutils", ".cgm")) {
    const std::string name = fs::path(file).filename().string();
    fs::create_symlink(file, dir / name);
    names.push_back(name);
  }
  // Asks for at least two drawings besides nav1.cgm, so that the scan has several entries to keep
  // apart.
  ASSERT_GT(names.size(), 2u);
  setenv("PICTORA_PROFILE", dir.c_str(), 1);
  AP_FreeResourceDirs();
  AP_ScanProfileDirectory();
  const char* const* ids = AP_GetProfileIds();
  const char* const* files = AP_GetProfileFiles();
  ASSERT_NE(ids, nullptr);
  EXPECT_STREQ(ids[0], "none");
  EXPECT_STREQ(files[0], "");
  std::set<std::string> listed;
  int count = 0;
  // Starts at 1 to pass over the "none" entry, so count holds only real drawings. The null at the
  // end of ids stops the loop.
  for (int i = 1; ids[i]; ++i, ++count) {
    // Must stop the test, since the insert below would build a std::string from a null pointer.
    ASSERT_NE(files[i], nullptr);
    listed.insert(files[i]);
    const int kind = AP_ClassifyProfile(ids[i]);
    EXPECT_EQ(kind, std::string(files[i]) == "nav1.cgm" ? 1 : 3) << files[i] << ": " << ids[i];
    // Checks that the id leads to some file, not that it is files[i]: two drawings with the same
    // description would share one answer. When nothing is found, "" is compared with the id and
    // the check fails.
    EXPECT_STREQ(AP_FindProfileFile(ids[i]) ? ids[i] : "", ids[i]);
  }
  // The count and the set work together: a drawing listed twice would vanish in the set but raise
  // the count, and a wrong name would keep the count but change the set.
  EXPECT_EQ(count, static_cast<int>(names.size()));
  EXPECT_EQ(listed, std::set<std::string>(names.begin(), names.end()));
  unsetenv("PICTORA_PROFILE");
  AP_FreeResourceDirs();
  // Comes after the last use of ids and files, which point into the catalogue being replaced.
  AP_SetProfileCatalogue(nullptr, nullptr);
  // Removes the links themselves and does not follow them, so the corpus drawings stay.
  fs::remove_all(dir);
}

}  // namespace
