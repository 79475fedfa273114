// Symbol libraries loaded into the main window once, from the symbol
// directory or a URL; libraries that name themselves or each other; the
// unresolved names of a file; symbol changes and deletes with undo.
#include "app/ap_symbol.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ap_group.h"
#include "app/ap_group_ext.h"
#include "app/ap_object_edit.h"
#include "app/ap_opencgm.h"
#include "app/ap_resource.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "geom/ut_geom.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"
#include "model/ob_undo.h"
#include "tests/app/zip_fixture.h"
#include "tests/platform/inet/loopback_server.h"
#include "tests/winui/gui_fixture.h"

namespace {

namespace fs = std::filesystem;

// Builds a metafile in the clear text encoding. The library list is part of the metafile's
// descriptor and has to stand before the picture, so it is passed apart from the body. Both parts
// must bring their own semicolons and line ends. The extent of 0 to 100 takes in the insertion
// points used below.
std::string Drawing(const std::string& libraries, const std::string& body) {
  return "BEGMF \"d\";\nMFVERSION 1;\nVDCTYPE real;\n" + libraries +
         "BEGPIC \"p\";\nVDCEXT 0 0 100 100;\nBEGPICBODY;\n" + body + "ENDPIC;\nENDMF;\n";
}

// The copies fetched files left in the temporary folder, which each test
// makes its own: other processes fetching at the same time keep theirs
// elsewhere.
std::set<std::string> FetchedCopies() {
  // Returns whole paths in a set, so that two calls can be compared with == whatever order the
  // folders are listed in. Without a usable TMPDIR the set is empty.
  std::set<std::string> files;
  const char* root = std::getenv("TMPDIR");
  if (!root || !fs::is_directory(root)) return files;
  // With an error code, a folder that cannot be opened counts as empty instead of throwing.
  std::error_code ec;
  for (const auto& dir : fs::directory_iterator(root, ec)) {
    // Searching backwards from position 0 can match only at the start, so this keeps the folders
    // whose name begins with "pwnet".
    if (dir.path().filename().string().rfind("pwnet", 0) != 0) continue;
    for (const auto& file : fs::directory_iterator(dir.path(), ec)) files.insert(file.path());
  }
  return files;
}

// Runs each test with a hosted window, a symbol directory of its own under PICTORA and a temporary
// folder of its own. The environment is set before start-up and restored after exit, so the
// application sees one set of directories for its whole life.
class SymbolLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root is worked out before TMPDIR changes, because temp_directory_path reads that
    // variable.
    root_ = fs::temp_directory_path() / ("pw_symbols_" + std::to_string(getpid()));
    fs::create_directories(root_ / "symbol" / "parts");
    fs::create_directories(root_ / "tmp");
    const char* tmp = std::getenv("TMPDIR");
    // The value is copied, since the pointer from getenv may no longer hold once setenv replaces
    // the variable. An unset variable is kept apart from an empty one, so TearDown can restore
    // either.
    savedTmp_ = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    setenv("PICTORA", root_.c_str(), 1);
    AP_FreeResourceDirs();
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new guitest::HostWindows(200, 150);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // The window is closed while the host windows it sits in still exist. The files go last, when
    // nothing can be using them.
    AP_CloseWindow(window_);
    delete host_;
    guitest::Exit();
    unsetenv("PICTORA");
    if (savedTmp_)
      setenv("TMPDIR", savedTmp_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    AP_FreeResourceDirs();
    fs::remove_all(root_);
  }
  // Writes a library and returns its path. The stream is a temporary that closes at the end of its
  // statement, so the text is on disk before anything loads it. A folder in the name has to exist
  // already.
  std::string Symbol(const std::string& name, const std::string& text) {
    const fs::path path = root_ / "symbol" / name;
    std::ofstream(path) << text;
    return path.string();
  }
  OB_Sheet* Open(const std::string& path) { return guitest::OpenDrawing(window_, path.c_str()); }
  // The objects of a drawing holding one instance of a one-line symbol,
  // inserted at (50, 40); none when the drawing does not open.
  std::vector<OB_Object*> OneGearInstance() {
    // The line runs from the symbol's origin to (10,0), which gives the rotation test a point away
    // from the insertion point. SYMBOLLIBINDEX counts the listed libraries from 1.
    Symbol("gear.cgm", Drawing("", "LINE (0,0) (10,0);\n"));
    const std::string drawing = (root_ / "one.cgm").string();
    std::ofstream(drawing) << Drawing("SYMBOLLIBLIST \"gear.cgm\";\n",
                                      "SYMBOLLIBINDEX 1;\nSYMBOL 1 (50,40);\n");
    OB_Sheet* sheet = Open(drawing);
    return sheet ? Objects(sheet) : std::vector<OB_Object*>{};
  }
  std::vector<OB_Object*> Objects(OB_Sheet* sheet) {
    std::vector<OB_Object*> list;
    // Null starts the walk. After that each call moves on from the object it is given, until it
    // fails or hands back null.
    OB_Object* object = nullptr;
    while (OB_NextObjectOfKind(sheet, &object, OB_ALL_KINDS) == 0 && object) list.push_back(object);
    return list;
  }

  fs::path root_;
  std::optional<std::string> savedTmp_;
  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
};

TEST_F(SymbolLibraries, ALibraryLoadsOnceAndNamesFollowTheSymbolDirectory) {
  // The path is kept because the file is overwritten after the first load.
  const std::string gear = Symbol("parts/gear.cgm", Drawing("", "LINE (0,0) (10,10);\n"));
  OB_Sheet* first = nullptr;
  ASSERT_EQ(AP_LoadLibraryByName("parts/gear.cgm", &first), 1);
  ASSERT_NE(first, nullptr);
  // The second request finds the attached sheet: the file, now no
  // metafile at all, is not read again.
  std::ofstream(gear) << "not a metafile";
  OB_Sheet* again = nullptr;
  ASSERT_EQ(AP_LoadLibraryByName("parts/gear.cgm", &again), 1);
  EXPECT_EQ(again, first);
  // Names: "/" separated, relative to the real symbol directory, exactly.
  char name[256];
  // The result is 1 when the file lies in the symbol directory, and the name is then relative to
  // it. In the other cases the result is 0 and the name is just the last part of the path, so the
  // buffer is filled either way.
  EXPECT_EQ(AP_MakeSymbolName((root_ / "symbol" / "parts" / "gear.cgm").c_str(), name, sizeof name),
            1);
  EXPECT_STREQ(name, "parts/gear.cgm");
  EXPECT_EQ(AP_MakeSymbolName((root_ / "symbol" / "parts" / ".." / "parts" / "x.cgm").c_str(), name,
                              sizeof name),
            0);  // no such file: no real path
  EXPECT_STREQ(name, "x.cgm");
  EXPECT_EQ(AP_MakeSymbolName("/etc/hostname", name, sizeof name), 0);
  EXPECT_STREQ(name, "hostname");
  // Names that leave the symbol directory are never resolved.
  Symbol("../outside.cgm", Drawing("", "LINE (0,0) (1,1);\n"));
  // The file outside.cgm exists and holds a proper drawing, so a 0 for it comes from the form of
  // the name and not from a missing file. The third name begins in a real folder and then climbs
  // out of the directory.
  OB_Sheet* none = nullptr;
  for (const char* bad : {"../outside.cgm", "/etc/passwd", "parts/../../outside.cgm", ""})
    EXPECT_EQ(AP_LoadLibraryByName(bad, &none), 0) << bad;
}

// A library naming itself, and two naming each other, load without end:
// the request made while a load is under way leaves that symbol unresolved.
TEST_F(SymbolLibraries, SelfAndCyclicLibrariesLoadOnce) {
  // Each library also has a line of its own, so it has something to draw even where its symbol
  // stays unresolved.
  Symbol("self.cgm", Drawing("SYMBOLLIBLIST \"self.cgm\";\n",
                             "SYMBOLLIBINDEX 1;\nSYMBOL 1 (5,5);\nLINE (0,0) (10,10);\n"));
  Symbol("a.cgm", Drawing("SYMBOLLIBLIST \"b.cgm\";\n",
                          "SYMBOLLIBINDEX 1;\nSYMBOL 1 (5,5);\nLINE (0,0) (10,10);\n"));
  Symbol("b.cgm", Drawing("SYMBOLLIBLIST \"a.cgm\";\n",
                          "SYMBOLLIBINDEX 1;\nSYMBOL 1 (5,5);\nLINE (0,0) (10,10);\n"));
  OB_Sheet* self = nullptr;
  EXPECT_EQ(AP_LoadLibraryByName("self.cgm", &self), 1);
  OB_Sheet* a = nullptr;
  EXPECT_EQ(AP_LoadLibraryByName("a.cgm", &a), 1);
  OB_Sheet* b = nullptr;
  // While a was loading it asked for b, and b in turn asked for a, which was still under way. By
  // now b is attached, and it has a sheet of its own.
  EXPECT_EQ(AP_LoadLibraryByName("b.cgm", &b), 1);  // loaded on a's behalf
  EXPECT_NE(a, b);
  // A drawing using the cycle opens with both libraries resolved.
  const std::string drawing = (root_ / "uses.cgm").string();
  std::ofstream(drawing) << Drawing("SYMBOLLIBLIST \"a.cgm\" \"self.cgm\";\n",
                                    "SYMBOLLIBINDEX 1;\nSYMBOL 1 (20,20);\n"
                                    "SYMBOLLIBINDEX 2;\nSYMBOL 1 (40,40);\n");
  // Index 1 is a.cgm and index 2 is self.cgm, so the two objects expected below are one instance
  // from each.
  OB_Sheet* sheet = Open(drawing);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(Objects(sheet).size(), 2u);
  // querysymbolnames: every name, or only those nowhere to be found.
  const std::string mixed = (root_ / "mixed.cgm").string();
  std::ofstream(mixed) << Drawing("SYMBOLLIBLIST \"a.cgm\" \"missing.cgm\";\n",
                                  "LINE (0,0) (1,1);\n");
  char* text = nullptr;
  int count = 0;
  // With 1 as the second argument all listed names come back, with 0 only the unresolved ones.
  // They are joined by line breaks with none at the end, and the caller frees the text.
  ASSERT_EQ(AP_QuerySymbolNames(mixed.c_str(), 1, &text, &count), 1);
  EXPECT_STREQ(text, "a.cgm\nmissing.cgm");
  std::free(text);
  ASSERT_EQ(AP_QuerySymbolNames(mixed.c_str(), 0, &text, &count), 1);
  EXPECT_STREQ(text, "missing.cgm");
  EXPECT_EQ(count, 1);
  std::free(text);
  EXPECT_EQ(AP_QuerySymbolNames(drawing.c_str(), 0, &text, &count), 0);
  // The call has to set both results even when it returns 0: text still held the freed pointer and
  // count the 1 of the call before.
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(SymbolLibraries, ALibraryFromAUrlLoadsAndItsCopyIsRemoved) {
  const fs::path served = root_ / "served";
  fs::create_directories(served);
  std::ofstream(served / "remote.cgm") << Drawing("", "LINE (0,0) (10,10);\n");
  pwtest::LoopbackServer server("http", served.string());
  // Without a port there is nothing to load from, so the test stops here if the server did not
  // start.
  ASSERT_GT(server.port(), 0);
  // Taken before the load, so that the comparison afterwards shows whether the fetched copy was
  // removed.
  const std::set<std::string> before = FetchedCopies();
  char path[1024];
  std::snprintf(path, sizeof path, "http://127.0.0.1:%d/files/remote.cgm", server.port());
  OB_Sheet* sheet = nullptr;
  // The path is passed as a writable buffer with its size. The second request reuses the buffer,
  // so whatever the first call leaves in it must still lead to the same sheet.
  ASSERT_EQ(AP_LoadSymbolLibrary(path, sizeof path, nullptr, &sheet), 1);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(Objects(sheet).size(), 1u);
  EXPECT_EQ(FetchedCopies(), before);
  // Attached under the URL: asked again, it is not fetched again.
  OB_Sheet* again = nullptr;
  EXPECT_EQ(AP_LoadSymbolLibrary(path, sizeof path, nullptr, &again), 1);
  EXPECT_EQ(again, sheet);
}

// A library packed in a zip archive loads from the archive's first file,
// which is removed once loaded.
TEST_F(SymbolLibraries, AZippedLibraryLoadsFromItsFirstFile) {
  // Two lines, so the object count of 2 shows that the packed drawing itself was read.
  const std::string inner = Drawing("", "LINE (0,0) (10,10);\nLINE (0,10) (10,0);\n");
  const std::string package = (root_ / "symbol" / "pack.zip").string();
  // The entry's name differs from the archive's: the library is asked for by the name of the
  // archive, and the name inside plays no part in the request.
  ASSERT_TRUE(aptest::WriteOneEntryZip(package, "lib.cgm", inner));
  OB_Sheet* sheet = nullptr;
  ASSERT_EQ(AP_LoadLibraryByName("pack.zip", &sheet), 1);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(Objects(sheet).size(), 2u);
  // The fixture points TMPDIR at this folder, so an unpacked file left behind would be found here.
  EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

TEST_F(SymbolLibraries, TurningAnInstanceFrom30To90TurnsIt60AboutItsInsertionPoint) {
  std::vector<OB_Object*> objects = OneGearInstance();
  ASSERT_EQ(objects.size(), 1u);
  AP_ChangeObjectRecord change;
  // Marks nothing as given, so that a change touches only what the test sets afterwards.
  AP_InitChangeObjectRecord(&change);
  change.rotation = {AP_CHANGE_GIVEN, 30, -360, 360};
  // The first change brings the instance to a known angle of 30 degrees, from which the turn is
  // then measured.
  ASSERT_EQ(AP_ApplySymbolChange(window_, &change, objects.data(), 1, 1), 1);
  EXPECT_EQ(change.rotation.flags & AP_CHANGE_GIVEN, 0);  // the given bits are cleared
  UT_Transform before{}, after{};
  ASSERT_EQ(OB_GetSymbolInstanceMatrix(objects[0], &before), 0);
  // The flags have to be given again because the first change cleared them. The angle is the one
  // to reach, not an amount to add: 90 after 30 turns the instance by 60.
  change.rotation = {AP_CHANGE_GIVEN, 90, -360, 360};
  ASSERT_EQ(AP_ApplySymbolChange(window_, &change, objects.data(), 1, 1), 1);
  ASSERT_EQ(OB_GetSymbolInstanceMatrix(objects[0], &after), 0);
  OB_Point at{};
  ASSERT_EQ(OB_GetSymbolInstancePosition(objects[0], &at), 0);
  EXPECT_NEAR(at.x, 50, 1e-4);
  EXPECT_NEAR(at.y, 40, 1e-4);
  // A point of the symbol: where it lay, turned 60 degrees about (50, 40).
  auto map = [](const UT_Transform& m, double x, double y) {
    return std::pair{m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
  };
  // Follows the far end of the symbol's line. The origin would not do, as it stays at the
  // insertion point whatever the angle.
  const auto [bx, by] = map(before, 10, 0);
  const auto [ax, ay] = map(after, 10, 0);
  // The expected place is the old one turned by 60 degrees: the centre (50, 40) is taken away, the
  // rest is rotated and the centre is added again. Comparing with the old place leaves out any
  // scale the instance has.
  const double r = 60 * 3.14159265358979 / 180;
  EXPECT_NEAR(ax, 50 + std::cos(r) * (bx - 50) - std::sin(r) * (by - 40), 1e-3);
  EXPECT_NEAR(ay, 40 + std::sin(r) * (bx - 50) + std::cos(r) * (by - 40), 1e-3);
}

TEST_F(SymbolLibraries, AnInstanceRecolouredByRedGreenAndBlueTakesThatColour) {
  std::vector<OB_Object*> objects = OneGearInstance();
  ASSERT_EQ(objects.size(), 1u);
  AP_ChangeObjectRecord change;
  AP_InitChangeObjectRecord(&change);
  // One flag stands for all three parts of the colour. The three values differ, so parts that
  // changed places would be noticed.
  change.rgbFlags = AP_CHANGE_GIVEN;
  change.rgb[0] = 10;
  change.rgb[1] = 120;
  change.rgb[2] = 230;
  ASSERT_EQ(AP_ApplySymbolChange(window_, &change, objects.data(), 1, 1), 1);
  OB_SymbolAttributes* attributes = nullptr;
  ASSERT_EQ(OB_GetSymbolAttributes(objects[0], &attributes), 0);
  ASSERT_NE(attributes, nullptr);
  ASSERT_NE(attributes->color, nullptr);
  EXPECT_EQ(attributes->color->red, 10);
  EXPECT_EQ(attributes->color->green, 120);
  EXPECT_EQ(attributes->color->blue, 230);
  // The attributes are handed over to the caller, so they are freed here, after the last look at
  // their colour.
  OB_FreeSymbolAttributes(attributes, OB_SYMBOL_ALL, 1);
}

TEST_F(SymbolLibraries, DeletingThreeObjectsAndUndoingOnceBringsAllBack) {
  const std::string drawing = (root_ / "three.cgm").string();
  std::ofstream(drawing) << Drawing("",
                                    "LINE (0,0) (10,10);\nLINE (20,0) (30,10);\n"
                                    "LINE (40,0) (50,10);\nLINE (60,0) (70,10);\n");
  OB_Sheet* sheet = Open(drawing);
  ASSERT_NE(sheet, nullptr);
  std::vector<OB_Object*> objects = Objects(sheet);
  ASSERT_EQ(objects.size(), 4u);
  // Three of the four lines are selected and deleted; the fourth shows that the others are left
  // alone.
  for (int i = 0; i < 3; ++i) OB_SelectObject(objects[i]);
  // One call with OB_UNDO_NEW_STEP puts all three deletions into a single step, so one undo is
  // enough below.
  ASSERT_EQ(AP_DeleteObjects(window_, 3, objects.data(), OB_UNDO_NEW_STEP), 1);
  EXPECT_EQ(Objects(sheet).size(), 1u);
  float min[2], max[2];
  ASSERT_EQ(OB_UndoLastStep(window_, min, max, nullptr), 0);
  const std::vector<OB_Object*> back = Objects(sheet);
  // This compares addresses and order: undo brings back the same objects, each at its old place in
  // the sheet, and not copies of them.
  EXPECT_EQ(back, objects);
}

// An instance bound to a group extension takes its library from the
// extension's text value, as the value is added and as it changes.
TEST_F(SymbolLibraries, BoundInstancesFollowTheExtensionValue) {
  Symbol("valve.cgm", Drawing("", "LINE (0,0) (20,20);\n"));
  OB_Object* instance = nullptr;
  for (OB_Object* o : OneGearInstance())
    if (o->kind == OB_KIND_SYMBOL_INSTANCE) instance = o;
  ASSERT_NE(instance, nullptr);
  // An instance points to the sheet of its library. This one is kept to tell later whether the
  // instance has moved to another library and come back.
  OB_Sheet* gear = instance->record.instance.symbol;
  ASSERT_NE(gear, nullptr);
  OB_Sheet* sheet = nullptr;
  ASSERT_EQ(OB_GetObjectSheet(instance, &sheet), 0);
  OB_Group* group = nullptr;
  ASSERT_EQ(AP_CreateGroup(sheet, "g", nullptr, &group), 1);
  ASSERT_EQ(OB_SetObjectGroup(instance, group), 0);
  // The instance is in group "g" and names the property "part". An extension of that name on the
  // group therefore decides which library it shows.
  instance->record.instance.display.display2 = 1;
  // The record owns its name as a malloc'd string, so the old one is freed and the new one made
  // with strdup.
  std::free(instance->record.instance.display.propertyName);
  instance->record.instance.display.propertyName = strdup("part");

  // A list of text values ends with a null pointer.
  const char* valveName[] = {"valve.cgm", nullptr};
  TA_Definition* d = nullptr;
  ASSERT_EQ(TA_Define("part", "text", valveName, nullptr, nullptr, &d), 1);
  AP_ExtensionQuery q;
  AP_InitExtensionQuery(&q);
  AP_SetAddExtensionQuery(nullptr, "part", 1, d, "g", nullptr, 0, &q);
  // The definition is released before the query is used, so the query must hold a copy of its own.
  // The same goes for the value cleared before the change below.
  TA_FreeDefinition(d, TA_MASK_ALL, 1);
  ASSERT_EQ(AP_AddGroupExtension(sheet, &q), 1);
  OB_Sheet* valve = nullptr;
  // Adding the extension has already loaded valve.cgm. Asking for it by name gives the attached
  // sheet, which the instance must now point to.
  ASSERT_EQ(AP_LoadLibraryByName("valve.cgm", &valve), 1);
  EXPECT_NE(valve, gear);
  EXPECT_EQ(instance->record.instance.symbol, valve);

  const char* gearName[] = {"gear.cgm", nullptr};
  TA_Value v;
  TA_InitValue(&v);
  ASSERT_EQ(TA_ParseValue(TA_KIND_TEXT, gearName, &v), 1);
  AP_SetChangeExtensionQuery("part", &v, "g", nullptr, 0, &q);
  TA_ClearValue(&v);
  ASSERT_EQ(AP_ChangeGroupExtension(sheet, &q, 1), 1);
  AP_FreeExtensionQuery(&q);
  // The instance returns to the very sheet it had at first, so gear.cgm was found attached and not
  // loaded a second time.
  EXPECT_EQ(instance->record.instance.symbol, gear);
}

}  // namespace
