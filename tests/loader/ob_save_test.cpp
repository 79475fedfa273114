// The object model's side of saving: the path a sheet save writes to,
// symbol instances replaced by their objects for metafile version 1, saves
// that never destroy the file they replace, and windows saved as one
// picture per sheet.
#include "loader/ob_save.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "loader/ob_compose.h"
#include "model/ob_create.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"
#include "model/ob_window.h"
#include "raster/img_image.h"
#include "tests/loader/zxk_load_fixture.h"
#include "tests/model/model_fixture.h"
#include "tests/model/ob_kind_fixtures.h"
#include "tests/model/window_fixture.h"

namespace {

class SaveTest : public SheetModelTest {
 protected:
  int Count(int kind) {
    int n = 0;
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next)
      n += OB_ObjectOfLink(l)->kind == kind;
    return n;
  }
};

TEST_F(SaveTest, SheetSaveNeedsASheetAndAPath) {
  CGMX_ExportOptions options{};
  options.version = 4;
  EXPECT_EQ(OB_SaveSheet(sheet, nullptr, &options, nullptr, nullptr), 1);  // no file name
  EXPECT_EQ(OB_SaveSheet(nullptr, "/tmp/x.cgm", &options, nullptr, nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(
      OB_SaveSheetsComposite(nullptr, &sheet, 0, "/tmp/x.cgm", &options, nullptr, nullptr, nullptr),
      1);
}

// Version 1 knows no symbols: the composed sheet's instances become copies
// of their symbols' objects before it is written; version 4 keeps them.
TEST_F(SaveTest, VersionOneSavesReplaceInstancesByTheirObjects) {
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  OB_SheetProperties props{};
  props.type = OB_SHEET_LIBRARY;
  props.scale = 1.0f;
  OB_Sheet* library = OB_NewSheet(&props);
  ASSERT_EQ(OB_AttachLibrarySheet(window, library, "parts.cgm", "gear"), 0);
  HV_PolylineObject line{};
  OB_Point points[2] = {{0, 0, 0}, {1, 1, 0}};
  line.geometry.npoints = 2;
  line.geometry.points = points;
  OB_Object* made = nullptr;
  ASSERT_EQ(OB_NewPolyline(library, &line, &made), 0);
  HV_SymbolInstanceObject data{};
  data.symbol = library;
  data.xScale = data.yScale = 1;
  data.upVector[1] = data.baseVector[0] = 1;
  ASSERT_EQ(OB_NewSymbolInstance(sheet, &data, &made), 0);

  CGMX_ExportOptions options{};
  options.version = 4;
  OB_SaveComposedSheet(sheet, &options, "/tmp/never_written.cgm", nullptr, nullptr);
  EXPECT_EQ(Count(OB_KIND_SYMBOL_INSTANCE), 1);
  options.version = 1;
  OB_SaveComposedSheet(sheet, &options, "/tmp/never_written.cgm", nullptr, nullptr);
  EXPECT_EQ(Count(OB_KIND_SYMBOL_INSTANCE), 0);
  EXPECT_EQ(Count(OB_KIND_POLYLINE), 1);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(dir);
  }
  return names;
}

// A folder holding "drawing.cgm" with known bytes, which every failed save
// must leave as it was, with no other file beside it.
class AtomicSaveTest : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    std::string pattern = ::testing::TempDir() + "atomic_save_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    target = folder + "/drawing.cgm";
    std::ofstream(target, std::ios::binary) << original;
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    options.profileKind = CGMX_PROFILE_OWN;
    options.version = 4;
    options.binary = 1;
    for (int i = 0; i < 400; ++i) obtest::Append(sheet, OB_KIND_POLYLINE, i, i);
  }
  void TearDown() override {
    for (const std::string& name : Entries(folder)) unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
    SaveTest::TearDown();
  }
  void ExpectOriginalKept() {
    EXPECT_EQ(ReadAll(target), original);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"drawing.cgm"});
  }
  const std::string original = "the drawing saved before";
  std::string folder, target;
  CGMX_ExportOptions options{};
};

// A refused element (compressed cells in clear text) fails the save and
// the file it would have replaced stays as it was.
TEST_F(AtomicSaveTest, RefusedElementKeepsTheOriginal) {
  IMG_Image* image = nullptr;
  ASSERT_EQ(IMG_CreateImage(&image, &IMG_StandardFormats[IMG_FMT_RGB24], 4, 3, nullptr, 0), 0);
  HV_CellArrayObject cells{};
  cells.geometry.compression = 11;  // deflate
  cells.geometry.corner2 = {8, 6, 0};
  cells.geometry.corner3 = {8, 0, 0};
  cells.geometry.corner4 = {0, 6, 0};
  cells.geometry.nx = 4;
  cells.geometry.ny = 3;
  cells.geometry.image = image;
  OB_Object* made = nullptr;
  ASSERT_EQ(
      OB_NewCellArray(sheet, sheet->objects.tail ? OB_ObjectOfLink(sheet->objects.tail) : nullptr,
                      &cells, &made),
      0);
  IMG_DestroyImage(image);
  options.binary = 0;
  EXPECT_EQ(OB_SaveSheet(sheet, target.c_str(), &options, nullptr, nullptr), 1);
  ExpectOriginalKept();
}

// A text longer than a binary metafile string fails the binary save whole
// (nothing of it is cut) and the diagnostic says why, with the length and
// the limit; clear text carries the text whole.
TEST_F(AtomicSaveTest, OverlongTextNamesItsCauseAndClearTextCarriesIt) {
  auto* text = static_cast<HV_TextObject*>(OB_KindRecord(obtest::Append(sheet, OB_KIND_TEXT)));
  const std::string long_text(40000, 'x');
  std::free(text->content.text);
  text->content.text = obtest::Wide(long_text.c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(OB_SaveSheet(sheet, target.c_str(), &options, nullptr, nullptr), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(kind 9) could not be written: a string of 40,000 characters is longer "
                     "than the 32,704 a metafile string can hold; " +
                     target + " is not saved***"),
            std::string::npos)
      << err;
  ExpectOriginalKept();
  options.binary = 0;
  ASSERT_EQ(OB_SaveSheet(sheet, target.c_str(), &options, nullptr, nullptr), 0);
  EXPECT_NE(ReadAll(target).find('"' + long_text + '"'), std::string::npos);
}

// A device that fills up while the metafile is written: a file-size limit
// makes every write past a few hundred bytes fail as a full disk does.
TEST_F(AtomicSaveTest, WriteFailureKeepsTheOriginal) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 512;
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = OB_SaveSheet(sheet, target.c_str(), &options, nullptr, nullptr);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(result, 1);
  ExpectOriginalKept();
}

// The same on a small file system that really fills up, where the test may
// mount one.
TEST_F(AtomicSaveTest, FullDeviceKeepsTheOriginal) {
  const std::string device = folder + "/small";
  ASSERT_EQ(mkdir(device.c_str(), 0700), 0);
  if (mount("tmpfs", device.c_str(), "tmpfs", 0, "size=4k") != 0) {
    rmdir(device.c_str());
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  const std::string small = device + "/drawing.cgm";
  std::ofstream(small, std::ios::binary) << original;
  const int result = OB_SaveSheet(sheet, small.c_str(), &options, nullptr, nullptr);
  const std::string kept = ReadAll(small);
  const std::vector<std::string> entries = Entries(device);
  umount(device.c_str());
  rmdir(device.c_str());
  EXPECT_EQ(result, 1);
  EXPECT_EQ(kept, original);
  EXPECT_EQ(entries, std::vector<std::string>{"drawing.cgm"});
}

// A save that succeeds replaces the file and keeps its permissions.
TEST_F(AtomicSaveTest, SuccessfulSaveReplacesTheFile) {
  ASSERT_EQ(OB_SaveSheet(sheet, target.c_str(), &options, nullptr, nullptr), 0);
  EXPECT_NE(ReadAll(target), original);
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"drawing.cgm"});
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Saving through a symbolic link replaces the file it points at and keeps
// the link.
TEST_F(AtomicSaveTest, SaveThroughALinkKeepsTheLink) {
  const std::string link = folder + "/link.cgm";
  ASSERT_EQ(symlink("drawing.cgm", link.c_str()), 0);
  ASSERT_EQ(OB_SaveSheet(sheet, link.c_str(), &options, nullptr, nullptr), 0);
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(ReadAll(target), original);
  EXPECT_EQ(Entries(folder).size(), 2u);
}

// A link of another user (here "nobody", in a shared sticky folder) is not
// followed: the save fails and the file it points at stays as it was. A
// chain of one's own links is followed to its end.
TEST_F(AtomicSaveTest, LinksOfOtherUsersAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "making a link of another user needs root";
  ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
  const std::string stranger = folder + "/stranger.cgm";
  ASSERT_EQ(symlink(target.c_str(), stranger.c_str()), 0);
  ASSERT_EQ(lchown(stranger.c_str(), 65534, 65534), 0);
  testing::internal::CaptureStderr();
  EXPECT_NE(OB_SaveSheet(sheet, stranger.c_str(), &options, nullptr, nullptr), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("link of another user"), std::string::npos);
  EXPECT_EQ(ReadAll(target), original);
  struct stat st {};
  ASSERT_EQ(lstat(stranger.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // A link of one's own to the stranger's link: refused at the second hop.
  const std::string mine = folder + "/mine.cgm";
  ASSERT_EQ(symlink("stranger.cgm", mine.c_str()), 0);
  EXPECT_NE(OB_SaveSheet(sheet, mine.c_str(), &options, nullptr, nullptr), 0);
  EXPECT_EQ(ReadAll(target), original);
  // Links of one's own, two hops: the file at the end is written.
  const std::string first = folder + "/first.cgm", second = folder + "/second.cgm";
  ASSERT_EQ(symlink("second.cgm", first.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), second.c_str()), 0);
  ASSERT_EQ(OB_SaveSheet(sheet, first.c_str(), &options, nullptr, nullptr), 0);
  EXPECT_NE(ReadAll(target), original);
  ASSERT_EQ(lstat(first.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A window of three sheets saves as three pictures, which load back into
// one sheet with the objects of all three.
class WindowSaveTest : public WindowModelTest {};

TEST_F(WindowSaveTest, WindowOfThreeSheetsSavesAsThreePictures) {
  obtest::Append(sheet, OB_KIND_POLYLINE, 0, 0);
  OB_Sheet* overlay = AddSheet("notes", OB_SHEET_OVERLAY);
  obtest::Append(overlay, OB_KIND_ARC, 30, 30);
  obtest::Append(overlay, OB_KIND_POLYLINE, 20, 20);
  OB_Sheet* redline = AddSheet("red", OB_SHEET_REDLINE);
  obtest::Append(redline, OB_KIND_POLYMARKER, 10, 10);
  const std::string path = ::testing::TempDir() + "window_save.cgm";
  CGMX_ExportOptions options{};
  options.profileKind = CGMX_PROFILE_OWN;
  options.version = 4;
  options.binary = 1;
  options.vdcSize = 1;
  OB_ComposeOptions compose{1, 0, 1, 0, 0};
  ASSERT_EQ(
      OB_SaveWindowComposite(nullptr, window, path.c_str(), &options, &compose, nullptr, nullptr),
      0);
  OB_SheetProperties props{};
  props.scale = 1;
  OB_Sheet* loaded = OB_NewSheet(&props);
  int pictures = 0;
  ASSERT_EQ(zxktest::LoadAll(path, loaded, &pictures), 0);
  ZXK_CloseCgm();
  EXPECT_EQ(pictures, 3);
  int kinds[17] = {};
  for (OB_ListLink* l = loaded->objects.head; l; l = l->next) kinds[OB_ObjectOfLink(l)->kind]++;
  EXPECT_EQ(kinds[OB_KIND_POLYLINE], 2);
  EXPECT_EQ(kinds[OB_KIND_ARC], 1);
  EXPECT_EQ(kinds[OB_KIND_POLYMARKER], 1);
  EXPECT_EQ(kinds[OB_KIND_TEXT], 0);  // the markers are not written
  OB_DestroySheet(loaded);
  std::remove(path.c_str());
}

}  // namespace
