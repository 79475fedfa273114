// Unique names, joined names, the menu-bar error list and command files.
#include "app/ap_command_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/ap_close.h"
#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_hotspot.h"
#include "model/ob_lookup.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "tests/platform/inet/loopback_server.h"
#include "tests/winui/gui_fixture.h"

namespace {

class ApCommandSupport : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OB_CreateApplication(15), 0); }
  void TearDown() override { OB_DestroyApplication(); }
  OB_Window* NewWindow(const char* name) {
    OB_Window* w = nullptr;
    EXPECT_EQ(OB_CreateWindow(&w), 0);
    std::string copy = name;
    OB_SetObjectName(w, copy.data());
    return w;
  }
  OB_Sheet* NewSheet(OB_Window* w, const std::string& name) {
    OB_SheetProperties p{};
    std::string copy = name;
    p.name = copy.data();
    p.scale = 1;
    OB_Sheet* s = nullptr;
    EXPECT_EQ(OB_AddSheet(w, nullptr, &p, &s), 0);
    return s;
  }
};

}  // namespace

TEST_F(ApCommandSupport, UniqueNamesAvoidListedNamesAndReservedWords) {
  OB_Window* w = NewWindow("plan");
  NewWindow("plan1");
  struct Case { OB_Window* container; const char* in; const char* out; };
  const Case cases[] = {{nullptr, "window", "window1"}, {nullptr, "plan", "plan2"},
                        {nullptr, "fresh", "fresh"},    {w, "sheet", "sheet1"}};
  for (const Case& c : cases) {
    char name[256];
    std::snprintf(name, sizeof name, "%s", c.in);
    ASSERT_EQ(AP_MakeUniqueName(c.container, name, sizeof name, nullptr), 1);
    EXPECT_STREQ(name, c.out) << c.in;
  }
}

// A sheet's names are those of its hotspots, with no word reserved; any
// other record leaves the name as it is.
TEST_F(ApCommandSupport, UniqueNamesAmongASheetsHotspots) {
  OB_Window* w = NewWindow("plan");
  OB_Sheet* sheet = NewSheet(w, "base");
  OB_Hotspot spots[2]{};
  char valve[] = "valve", valve1[] = "valve1";
  spots[0].properties.name = valve;
  spots[1].properties.name = valve1;
  for (OB_Hotspot& h : spots) {
    h.head.kind = OB_KIND_HOTSPOT;
    OB_ListAppend(&sheet->objects, &h.head.link);
  }
  struct Case { void* container; const char* in; const char* out; };
  const Case cases[] = {{sheet, "valve", "valve2"}, {sheet, "pump", "pump"},
                        {sheet, "sheet", "sheet"},  {sheet, "base", "base"},
                        {spots, "valve", "valve"}};
  for (const Case& c : cases) {
    char name[256];
    std::snprintf(name, sizeof name, "%s", c.in);
    int report = -1;
    ASSERT_EQ(AP_MakeUniqueName(c.container, name, sizeof name, &report), 1);
    EXPECT_STREQ(name, c.out) << c.in;
    EXPECT_EQ(report, std::strcmp(c.in, c.out) != 0 ? 1 : 0) << c.in;
  }
  for (OB_Hotspot& h : spots) OB_ListUnlink(&sheet->objects, &h.head.link);
}

TEST_F(ApCommandSupport, LongNamesShortenTheirBaseToTakeTheNumber) {
  OB_Window* w = nullptr;
  ASSERT_EQ(OB_CreateWindow(&w), 0);
  // A sheet of 300 characters and one of the buffer's full 255.
  const std::string full(255, 's');
  NewSheet(w, std::string(300, 's'));
  NewSheet(w, full);
  char name[256];
  std::memcpy(name, full.c_str(), full.size() + 1);
  ASSERT_EQ(AP_MakeUniqueName(w, name, sizeof name, nullptr), 1);
  EXPECT_EQ(std::strlen(name), 255u);
  EXPECT_EQ(std::string(name), std::string(254, 's') + "1");
}

// The names kept for a file's pictures answer as the walk over the
// window's sheets: names with and without a number, numbers with leading
// zeros, past nine digits and far past those of their stem, names cut to
// make room for a number, each taken as a sheet after it is chosen.
TEST_F(ApCommandSupport, KeptSheetNamesChooseWhatTheWalkChooses) {
  OB_Window* w = NewWindow("plan");
  for (const char* name : {"sheet 3", "p", "p007", "sheet 2000000", "12"}) NewSheet(w, name);
  AP_SheetNames names;
  ASSERT_EQ(AP_CollectSheetNames(w, &names), 1);
  const char* stems[] = {"", "p", "sheet ", "sheet", "a0", "x9y", "sheet 1"};
  const char* numbers[] = {"",     "0",    "00",      "01",        "7",          "1023",
                           "1024", "5000", "2000000", "999999999", "1000000000", "3"};
  unsigned seed = 67;
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  for (int step = 0; step < 1200; ++step) {
    std::string name = stems[next(7)];
    const unsigned pick = next(14);
    name += pick < 12 ? numbers[pick] : std::to_string(next(3000));
    const size_t capacity = next(4) == 0 ? 9 : 256;
    char alone[256], kept[256];
    std::snprintf(alone, capacity, "%s", name.c_str());
    std::memcpy(kept, alone, sizeof alone);
    ASSERT_EQ(AP_MakeUniqueName(w, alone, capacity, nullptr), 1);
    ASSERT_EQ(AP_MakeUniqueSheetName(w, &names, kept, capacity, nullptr), 1);
    ASSERT_STREQ(kept, alone) << "step " << step << " name " << name << " capacity " << capacity;
    NewSheet(w, kept);
    ASSERT_EQ(AP_TakeSheetName(&names, kept), 1);
  }
  // A file's pictures ask for one name after another: the numbers grow
  // past a digit, and in a small buffer past the room the name leaves them.
  // Now and then a name made is not taken (its sheet failed), or another
  // sheet's name is taken before it.
  for (int step = 0; step < 240; ++step) {
    const char* base = (step / 3) % 2 == 0 ? "pic" : "pic 7";
    const size_t capacity = step % 3 == 0 ? 6 : 256;
    char alone[256], kept[256];
    std::snprintf(alone, capacity, "%s", base);
    std::memcpy(kept, alone, sizeof alone);
    ASSERT_EQ(AP_MakeUniqueName(w, alone, capacity, nullptr), 1);
    ASSERT_EQ(AP_MakeUniqueSheetName(w, &names, kept, capacity, nullptr), 1);
    ASSERT_STREQ(kept, alone) << "step " << step << " capacity " << capacity;
    if (step % 7 == 6) continue;
    if (step % 5 == 4) {
      const std::string other = "pic" + std::to_string(1000 + step);
      NewSheet(w, other);
      ASSERT_EQ(AP_TakeSheetName(&names, other.c_str()), 1);
    }
    NewSheet(w, kept);
    ASSERT_EQ(AP_TakeSheetName(&names, kept), 1);
  }
}

TEST_F(ApCommandSupport, JoinedNamesSkipEmptyAndWholeRepeatedEntriesOnly) {
  OB_Window* a = NewWindow("abc");
  OB_Window* b = NewWindow("ab");
  OB_Window* c = NewWindow("abc");
  OB_Window* d = NewWindow("");
  void* objects[] = {a, b, c, d};
  char* text = nullptr;
  ASSERT_EQ(AP_JoinObjectNames(objects, 4, &text), 1);
  // "ab" is the start of "abc" but its own entry; every name is followed by
  // the separator, the last one too.
  EXPECT_STREQ(text, "abc\nab\n");
  std::free(text);
  AP_SetQuerySeparator(", ");
  ASSERT_EQ(AP_JoinObjectNames(objects, 2, &text), 1);
  EXPECT_STREQ(text, "abc, ab, ");
  AP_SetQuerySeparator("\n");
  std::free(text);
  EXPECT_EQ(AP_JoinObjectNames(objects, 0, &text), 0);
}

TEST_F(ApCommandSupport, ReadOnlySheetsShowTheirNamesMarked) {
  OB_Window* w = NewWindow("plan");
  OB_Sheet* fixed = NewSheet(w, "base");
  OB_Sheet* notes = NewSheet(w, "notes");
  notes->properties.overlay = 1;  // a sheet that may be written
  for (auto [sheet, shown] : {std::pair{fixed, "(R) base"}, std::pair{notes, "notes"}}) {
    char* name = strdup(sheet->properties.name);
    EXPECT_EQ(AP_MarkReadOnlyName(sheet, &name), 1);
    EXPECT_STREQ(name, shown);
    std::free(name);
  }
  char* none = nullptr;
  EXPECT_EQ(AP_MarkReadOnlyName(fixed, &none), 0);
}

TEST_F(ApCommandSupport, SheetRowsMoveOnePlaceWithinTheTable) {
  OB_Window* w = NewWindow("plan");
  WSYS_GetHookTable()->InitWindowData = [](AP_WindowData*, void*) { return 1; };
  ASSERT_EQ(AP_CreateWindowData(w, nullptr), 1);
  OB_Sheet* a = NewSheet(w, "a");
  OB_Sheet* b = NewSheet(w, "b");
  OB_Sheet* c = NewSheet(w, "c");
  OB_Window* other = NewWindow("other");
  OB_Sheet* loose = NewSheet(other, "loose");  // its window has no table
  ASSERT_EQ(AP_BuildSheetTable(w), 1);
  auto order = [&] {
    std::string names;
    for (auto* r = static_cast<AP_SheetTableRow*>(AP_GetWindowData(w)->SheetTable); r->sheet; ++r)
      names += r->name;
    return names;
  };
  const std::string start = order();
  ASSERT_EQ(start, "abc");
  // Each move and the order after it; moves past either end refuse.
  struct Step { OB_Sheet* sheet; int down; int result; const char* after; };
  const Step steps[] = {{a, 1, 1, "bac"}, {a, 1, 1, "bca"}, {a, 1, 0, "bca"}, {b, 0, 0, "bca"},
                        {c, 0, 1, "cba"}, {loose, 1, 0, "cba"}, {nullptr, 1, 0, "cba"}};
  for (const Step& s : steps) {
    EXPECT_EQ(AP_MoveSheetRow(s.sheet, s.down), s.result);
    EXPECT_EQ(order(), s.after);
  }
  (void)b;
  AP_DestroyWindowData(w);
  WSYS_ClearHookTable();
}

TEST_F(ApCommandSupport, MenuBarErrorsKeepTenNonEmptyCopies) {
  std::string lines[12];
  const char* ptrs[12];
  for (int i = 0; i < 12; ++i) {
    lines[i] = i == 3 ? "" : "error " + std::to_string(i);
    ptrs[i] = lines[i].c_str();
  }
  AP_KeepMenuBarErrors(ptrs, 12);
  int n = 0;
  const char* const* kept = AP_GetMenuBarErrors(&n);
  ASSERT_EQ(n, 10);
  EXPECT_STREQ(kept[3], "error 4");
  AP_FreeMenuBarErrors();
  EXPECT_EQ(AP_GetMenuBarErrors(&n), nullptr);
  EXPECT_EQ(n, 0);
}

TEST_F(ApCommandSupport, CommandFileSkipsOverlongLinesWhole) {
  char path[] = "/tmp/pw_cmdfile_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  std::fprintf(f, "zoom -page\n%s\n\nfit\n", std::string(3000, 'x').c_str());
  std::fclose(f);
  testing::internal::CaptureStderr();
  EXPECT_EQ(AP_RunCommandFile(path), 1);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("[AP_RunCommandFile]"), std::string::npos);
  EXPECT_NE(out.find("line 2"), std::string::npos);
  EXPECT_EQ(AP_GetTargetMode(), 4);
  std::remove(path);
  EXPECT_EQ(AP_RunCommandFile("/nonexistent/commands.txt"), 0);
}

TEST_F(ApCommandSupport, ReadabilityAndKind) {
  EXPECT_EQ(AP_CheckCgmReadable("/tmp"), 0);
  EXPECT_EQ(AP_CheckCgmReadable("/nonexistent/x.cgm"), 0);
  int kind = 0;
  EXPECT_EQ(AP_ClassifyFile("/nonexistent/x.cgm", &kind), 0);
  EXPECT_EQ(kind, 0x100000);
}

#include "foundation/wsys.h"
#include "model/ob_color.h"

namespace {
std::string g_title;
int RecordBox(OB_Window*, const char*, const char* title, int) {
  g_title = title;
  return 1;
}
}  // namespace

TEST_F(ApCommandSupport, ColoursDefinedInSheetAndApplication) {
  WSYS_GetHookTable()->MessageBox = RecordBox;
  OB_Window* w = nullptr;
  ASSERT_EQ(OB_CreateWindow(&w), 0);
  EXPECT_EQ(AP_DefineColor(w, "", "rust", 183, 65, 14), 0);
  EXPECT_EQ(g_title, "Define Color Error");
  OB_Sheet* sheet = NewSheet(w, "base");
  EXPECT_EQ(AP_DefineColor(w, "nosuch", "rust", 183, 65, 14), 0);
  ASSERT_EQ(AP_DefineColor(w, "base", "rust", 183, 65, 14), 1);
  OB_ColorEntry* entry = nullptr;
  EXPECT_EQ(OB_FindColor(sheet, "rust", &entry), 0);
  EXPECT_NE(entry, nullptr);
  entry = nullptr;
  EXPECT_EQ(OB_FindColor(nullptr, "rust", &entry), 0);
  EXPECT_NE(entry, nullptr);
  char* names = nullptr;
  int count = 0;
  ASSERT_EQ(AP_QueryColorNames(w, &names, &count), 1);
  EXPECT_EQ(std::string(names).find("native"), std::string::npos);
  std::free(names);
  OB_ColorEntry* background = nullptr;
  EXPECT_EQ(AP_GetWindowBackground(w, &background), 1);
  WSYS_ClearHookTable();
}

// A command file fetched from a URL is outside input: its lines run with the
// restricted command set only, while the same file read from a local path
// runs every line.
TEST(ApCommandFileTrust, UrlFileRunsRestrictedWordsOnlyLocalFileRunsAll) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("pw_cmdtrust_" + std::to_string(getpid()));
  fs::create_directories(root / "served");
  ASSERT_NE(guitest::StartUp(), nullptr);
  auto* host = new guitest::HostWindows(200, 150);
  OB_Window* window = guitest::CreateHosted(host->child);
  struct Cleanup {
    OB_Window* window;
    guitest::HostWindows* host;
    fs::path root;
    ~Cleanup() {
      if (window) AP_CloseWindow(window);
      delete host;
      guitest::Exit();
      fs::remove_all(root);
    }
  } cleanup{window, host, root};
  ASSERT_NE(window, nullptr);
  // Command files run in the command-file target mode.
  AP_SetTargetSlot(4, window);
  AP_WindowData* data = AP_GetWindowData(window);
  ASSERT_NE(data, nullptr);

  // The trust trace: appendbuffer (restricted set) adds a line to the text
  // buffer; setbackground (full trust only) changes the window's background.
  OB_ColorEntry* red = nullptr;
  ASSERT_EQ(OB_FindColor(nullptr, "red", &red), 0);
  ASSERT_NE(red, nullptr);
  auto rgb = [](const OB_ColorEntry* e) {
    return e ? std::to_string(e->red) + "," + std::to_string(e->green) + "," +
                   std::to_string(e->blue)
             : std::string("none");
  };
  auto background = [&]() {
    OB_ColorEntry* colour = nullptr;
    AP_GetWindowBackground(window, &colour);
    return rgb(colour);
  };
  const std::string before = background();
  ASSERT_NE(before, rgb(red));
  auto writeCommands = [&](const fs::path& at, const char* word) {
    std::ofstream(at) << "appendbuffer -string " << word << "\nsetbackground -color red\n";
  };
  writeCommands(root / "served" / "commands.txt", "remote");
  pwtest::LoopbackServer server("http", (root / "served").string());
  ASSERT_GT(server.port(), 0);
  const std::string url =
      "http://127.0.0.1:" + std::to_string(server.port()) + "/files/commands.txt";
  EXPECT_EQ(AP_RunCommandFile(url.c_str()), 1);
  ASSERT_NE(data->TextBuffer, nullptr);
  EXPECT_STREQ(data->TextBuffer, "remote\n");
  EXPECT_EQ(background(), before);

  const fs::path local = root / "local.txt";
  writeCommands(local, "local");
  EXPECT_EQ(AP_RunCommandFile(local.c_str()), 1);
  EXPECT_STREQ(data->TextBuffer, "remote\nlocal\n");
  EXPECT_EQ(background(), rgb(red));
}
