/*
 * Runs the path, environment, directory, temporary-file and socket helpers against the real file
 * system and process environment. Most groups are tables of inputs with the expected result code
 * and text, and strings the helpers allocate pass through Take, which frees them. Tests that need
 * files use TempDir, which builds a new tree for each. Variables set here stay set for the whole
 * process, so cases that need one absent unset it or use a name nothing here sets.
 */
#include "foundation/ut_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Owns the malloc'ed string it is given and frees it after copying. Null becomes "<null>", so an
// absent part compares like text and differs from an empty one.
std::string Take(char* s) {
  std::string out = s ? s : "<null>";
  std::free(s);
  return out;
}

// A scratch directory with a file "a.txt" and a sub-directory "sub" holding
// "b.txt", removed afterwards.
struct TempDir : ::testing::Test {
  fs::path root;
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this has to be a writable array.
    char tmpl[] = "/tmp/pwfileXXXXXX";
    // A fatal failure in SetUp makes gtest skip the test body, so no test works with an empty
    // root.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    fs::create_directory(root / "sub");
    std::ofstream(root / "a.txt") << "a";
    std::ofstream(root / "sub" / "b.txt") << "b";
  }
  void TearDown() override { fs::remove_all(root); }
};

// The limit is 260 characters: 260 are returned, while 261 give null just as an unset, empty or
// null name does.
TEST(UtFile, EnvShortPathAndLimits) {
  setenv("PW_T_SHORT", "/opt/x", 1);
  EXPECT_STREQ(UT_GetEnvShortPath("PW_T_SHORT"), "/opt/x");
  setenv("PW_T_LONG", std::string(261, 'a').c_str(), 1);
  EXPECT_EQ(UT_GetEnvShortPath("PW_T_LONG"), nullptr);
  setenv("PW_T_LONG", std::string(260, 'a').c_str(), 1);
  EXPECT_NE(UT_GetEnvShortPath("PW_T_LONG"), nullptr);
  EXPECT_EQ(UT_GetEnvShortPath("PW_T_UNSET_VARIABLE"), nullptr);
  EXPECT_EQ(UT_GetEnvShortPath(""), nullptr);
  EXPECT_EQ(UT_GetEnvShortPath(nullptr), nullptr);
}

// An unset name takes the default, or stays as written when the default is null; "$$" gives one
// "$". Braces, a digit or the end after "$" start no name. In the last row "." ends PW_T_ROOT and
// the unset "_x" turns into the empty default.
TEST(UtFile, ExpandVariablesTable) {
  setenv("PW_T_ROOT", "/r", 1);
  unsetenv("PW_T_NONE");
  struct {
    const char* text;
    const char* def;
    const char* out;
  } cases[] = {
      {"a$$b", nullptr, "a$b"},
      {"$PW_T_NONE/x", "D", "D/x"},
      {"$PW_T_NONE/x", nullptr, "$PW_T_NONE/x"},
      {"$PW_T_ROOT/x", nullptr, "/r/x"},
      {"${PW_T_ROOT}", nullptr, "${PW_T_ROOT}"},
      {"a$", nullptr, "a$"},
      {"$1b", nullptr, "$1b"},
      {"$PW_T_ROOT.cgm $_x", "", "/r.cgm "},
  };
  for (auto& c : cases) {
    char* out = nullptr;
    EXPECT_EQ(UT_ExpandVariables(c.text, c.def, &out), 0) << c.text;
    EXPECT_EQ(Take(out), c.out) << c.text;
  }
  // Far longer than the input: the output grows as needed.
  setenv("PW_T_BIG", std::string(250, 'v').c_str(), 1);
  std::string many;
  // Twenty references of 9 characters, 180 in all, expand to 20 * 250 = 5000.
  for (int i = 0; i < 20; ++i) many += "$PW_T_BIG";
  char* out = nullptr;
  ASSERT_EQ(UT_ExpandVariables(many.c_str(), nullptr, &out), 0);
  EXPECT_EQ(Take(out), std::string(5000, 'v'));
}

// The result is 1 once a "$" name was handled, even an unset one, which becomes "."; a plain path
// gives 0. Names run up to a slash or backslash, unlike in UT_ExpandVariables.
TEST(UtFile, ExpandPathTable) {
  setenv("PW_T_DIR", "/d", 1);
  unsetenv("PW_T_NONE");
  struct {
    const char* path;
    int result;
    const char* out;
  } cases[] = {
      {"/plain/path", 0, "/plain/path"},
      {"$PW_T_DIR/a", 1, "/d/a"},
      {"$PW_T_DIR\\a\\b", 1, "/d\\a\\b"},
      {"$PW_T_NONE/a", 1, "./a"},
      {"x/$PW_T_DIR", 1, "x//d"},
      {"$PW_T_DIR$PW_T_DIR/a", 1, "./a"},  // one name up to the separator: unset
  };
  for (auto& c : cases) {
    char out[256];
    // Starts at 7 so that the 0 expected below must have been written by the call.
    int flag = 7;
    EXPECT_EQ(UT_ExpandPath(c.path, sizeof out, out, &flag), c.result) << c.path;
    EXPECT_EQ(flag, 0);
    EXPECT_STREQ(out, c.out) << c.path;
  }
  // An expansion longer than the buffer is cut to it.
  setenv("PW_T_DIR", std::string(200, 'd').c_str(), 1);
  char small[16];
  // Of the 200 d's, 15 fit beside the terminator in 16 bytes; the cut does not change the result
  // from 1.
  EXPECT_EQ(UT_ExpandPath("$PW_T_DIR/file", sizeof small, small, nullptr), 1);
  EXPECT_EQ(std::string(small), std::string(15, 'd'));
  EXPECT_EQ(UT_ExpandPath(nullptr, 16, small, nullptr), 0);
}

// The directory keeps its last separator and the extension loses its dot. Only the last dot of the
// file name counts, so "dir.d/file" has no extension, while "a/b." has an empty one rather than
// none.
TEST(UtFile, SplitPathTable) {
  struct {
    const char* path;
    const char *dir, *base, *ext;  // null where the part is absent
  } cases[] = {
      {"C:\\dir\\name.tar.gz", "C:\\dir\\", "name.tar", "gz"},
      {"dir.d/file", "dir.d/", "file", nullptr},
      {".profile", nullptr, nullptr, "profile"},
      {"a/b.", "a/", "b", ""},
      {"plain", nullptr, "plain", nullptr},
      {"dir/", "dir/", nullptr, nullptr},
  };
  auto show = [](char* s) { return Take(s); };
  for (auto& c : cases) {
    // The invalid address 1 stands in each output, so a null seen afterwards was stored by the
    // call.
    char *dir = reinterpret_cast<char*>(1), *base = dir, *ext = dir;
    ASSERT_EQ(UT_SplitPath(c.path, &dir, &base, &ext), 1) << c.path;
    EXPECT_EQ(show(dir), c.dir ? c.dir : "<null>") << c.path;
    EXPECT_EQ(show(base), c.base ? c.base : "<null>") << c.path;
    EXPECT_EQ(show(ext), c.ext ? c.ext : "<null>") << c.path;
  }
  char* base = nullptr;
  EXPECT_EQ(UT_SplitPath("a/b.c", nullptr, &base, nullptr), 1);
  EXPECT_EQ(Take(base), "b");
  EXPECT_EQ(UT_SplitPath(nullptr, &base, nullptr, nullptr), 0);
}

// Eight bytes hold seven characters and the end, so "verylongname.cgm" is cut to "verylon" and the
// result 0 reports the cut.
TEST(UtFile, GetFileNameIsBounded) {
  char out[8];
  EXPECT_EQ(UT_GetFileName("a\\b/c.cgm", out, sizeof out), 1);
  EXPECT_STREQ(out, "c.cgm");
  EXPECT_EQ(UT_GetFileName("dir/verylongname.cgm", out, sizeof out), 0);
  EXPECT_STREQ(out, "verylon");
  EXPECT_EQ(UT_GetFileName("name", out, sizeof out), 1);
  EXPECT_STREQ(out, "name");
}

TEST_F(TempDir, CheckPathAndAccess) {
  std::string file = (root / "a.txt").string(), dir = (root / "sub").string();
  std::string ro = (root / "ro.txt").string();
  std::ofstream(ro) << "r";
  fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Flags combine and must all hold: 17 is 16 and 1, and fails on the file because 16 does, yet
  // passes on the directory.
  struct {
    std::string path;
    int flags, result;
  } cases[] = {
      {file, 0, 1},  {file, 1, 1},           {file, 4, 1}, {file, 8, 1}, {file, 16, 0},
      {file, 17, 0}, {dir, 16, 1},           {dir, 17, 1}, {ro, 8, 1},   {ro, 4, 0},
      {ro, 9, 1},    {file + ".none", 0, 0}, {"", 0, 0},
  };
  for (auto& c : cases)
    EXPECT_EQ(UT_CheckPath(c.path.c_str(), c.flags), c.result) << c.path << " " << c.flags;
  // Failures come back as errno values, on Linux 2 for ENOENT and 13 for EACCES, and success as 0.
  EXPECT_EQ(UT_Access((file + ".none").c_str(), 0), 2);
  EXPECT_EQ(UT_Access(ro.c_str(), 2), 13);
  EXPECT_EQ(UT_Access(ro.c_str(), 4), 0);
}

TEST_F(TempDir, FindFileSearchesTheCandidatesInOrder) {
  char out[UT_MAX_PATH];
  std::string subPath = (root / "sub").string();
  setenv("PW_T_FIND", root.c_str(), 1);
  // Only under the variable's directory.
  ASSERT_EQ(UT_FindFile(out, "PW_T_FIND", "sub", "b.txt", '/'), 1);
  EXPECT_EQ(std::string(out), root.string() + "/sub/b.txt");
  // The name as given wins.
  std::string direct = (root / "a.txt").string();
  ASSERT_EQ(UT_FindFile(out, "PW_T_FIND", "sub", direct.c_str(), '/'), 1);
  EXPECT_EQ(std::string(out), direct);
  // Relative to the current directory: "./sub/b.txt".
  fs::path cwd = fs::current_path();
  fs::current_path(root);
  // Checked with EXPECT, not ASSERT, so that a failure still reaches the line restoring the
  // process-wide current directory.
  EXPECT_EQ(UT_FindFile(out, nullptr, "sub", "b.txt", '/'), 1);
  EXPECT_STREQ(out, "./sub/b.txt");
  fs::current_path(cwd);
  EXPECT_EQ(UT_FindFile(out, "PW_T_FIND", "sub", "none.txt", '/'), 0);
  // A miss empties the buffer, so the "./sub/b.txt" of the earlier call cannot be mistaken for a
  // result.
  EXPECT_STREQ(out, "");
  EXPECT_EQ(UT_FindFile(out, "PW_T_UNSET_VARIABLE", "sub", "b.txt", '/'), 0);
  EXPECT_EQ(UT_FindFile(out, "PW_T_FIND", "sub", nullptr, '/'), 0);
  // A candidate longer than the path limit is skipped, never written.
  EXPECT_EQ(UT_FindFile(out, "PW_T_FIND", std::string(300, 's').c_str(), "b.txt", '/'), 0);
}

TEST_F(TempDir, DirectoryListingAndIterator) {
  std::string dir = root.string() + "/";
  UT_DirListing listing;
  ASSERT_EQ(UT_ListDirectory(dir.c_str(), &listing), 1);
  std::set<std::string> names;
  int back = 0;
  // Walked by next and then by prev, so a break in either chain shows. Names go into a set because
  // directory order is unspecified.
  for (UT_DirEntry* e = listing.first; e; e = e->next) names.insert(e->name);
  for (UT_DirEntry* e = listing.last; e; e = e->prev) ++back;
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "a.txt", "sub"}));
  EXPECT_EQ(listing.count, 4);
  EXPECT_EQ(back, 4);
  UT_FreeDirectoryListing(&listing);
  EXPECT_EQ(UT_ListDirectory((dir + "none/").c_str(), &listing), 0);
  EXPECT_EQ(listing.count, 0);

  UT_DirIterator* it = UT_OpenDir((root / "sub").c_str());
  ASSERT_NE(it, nullptr);
  names.clear();
  while (const char* n = UT_ReadDir(it)) names.insert(n);
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "b.txt"}));
  // Reading again after the end still gives null.
  EXPECT_EQ(UT_ReadDir(it), nullptr);
  UT_CloseDir(it);
  it = UT_OpenDir((root.string() + "\\sub").c_str());  // "\\" separates too
  EXPECT_STRNE(UT_ReadDir(it), nullptr);
  UT_CloseDir(it);
  // Whatever UT_OpenDir returns for a missing directory, UT_ReadDir and UT_CloseDir must accept
  // it.
  it = UT_OpenDir((dir + "none").c_str());
  EXPECT_EQ(UT_ReadDir(it), nullptr);
  UT_CloseDir(it);
}

TEST(UtFile, ProcessTexts) {
  char buf[UT_MAX_PATH];
  EXPECT_EQ(std::string(UT_GetCurrentDirectory(buf, sizeof buf)), fs::current_path().string());
  char tiny[2];
  // A path that does not fit gives an empty string, neither null nor a cut path.
  EXPECT_STREQ(UT_GetCurrentDirectory(tiny, sizeof tiny), "");
  std::string user = Take(UT_GetUserName());
  EXPECT_FALSE(user.empty());
  EXPECT_LE(user.size(), 256u);

  char temp[UT_MAX_PATH];
  ASSERT_EQ(UT_MakeTempFileName(temp), 1);
  EXPECT_EQ(fs::path(temp).filename().string().rfind("cgm", 0), 0u);
  // The call creates the file and does not just choose a name, so the caller has to remove it.
  EXPECT_TRUE(fs::exists(temp));
  char other[UT_MAX_PATH];
  ASSERT_EQ(UT_MakeTempFileName(other), 1);
  EXPECT_STRNE(temp, other);
  fs::remove(temp);
  fs::remove(other);
}

TEST(UtFile, SocketFcntlSwitchesNonBlocking) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // The result is 0, not the raw flag word, which on Linux would include O_RDWR for a socket.
  EXPECT_EQ(UT_SocketFcntl(fds[0], UT_F_GETFL, 0), 0);
  EXPECT_EQ(UT_SocketFcntl(fds[0], UT_F_SETFL, UT_O_NONBLOCK), 0);
  char c;
  // Nothing was sent, so on a blocking socket this recv would hang the test instead of failing.
  EXPECT_EQ(recv(fds[0], &c, 1, 0), -1);  // nothing to read: would block
  EXPECT_EQ(UT_SocketFcntl(fds[0], UT_F_SETFL, 0), 0);
  EXPECT_EQ(UT_SocketFcntl(fds[0], 9, 0), 9);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
