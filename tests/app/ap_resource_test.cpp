#include "app/ap_resource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/ap_netstore.h"
#include "redline/net_store.h"

namespace {

namespace fs = std::filesystem;

const char* const kVariables[] = {
    "PICTORA",        "PICTORA_FONT",       "PICTORA_PROFILE", "PICTORA_PROXY", "PICTORA_RUNTIME",
    "PICTORA_SYMBOL", "PICTORA_DECORATION", "PICTORA_REDLINE", "PICTORA_AUTHOR"};

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// A scratch install tree named by PICTORA, with every variable of the test
// unset and the directories read afresh.
class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("pw_ap_resource_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "fonts");
    Touch(root_ / "profile" / "plant.cgm");
    for (const char* v : kVariables) unsetenv(v);
    setenv("PICTORA", root_.c_str(), 1);
    AP_FreeResourceDirs();
  }
  void TearDown() override {
    for (const char* v : kVariables) unsetenv(v);
    AP_FreeResourceDirs();
    fs::remove_all(root_);
  }
  std::string Resolve(const char* name, int kind, int expect = 0) {
    char out[AP_RESOURCE_PATH_SIZE] = "untouched";
    EXPECT_EQ(AP_ResolveResourcePath(name, kind, out, sizeof out), expect)
        << (name ? name : "(null)") << " kind " << kind << " gave " << out;
    return out;
  }
  std::string Root() const { return root_.string() + "/"; }
  fs::path root_;
};

TEST_F(ResourceTest, DirectoriesByKind) {
  struct Case {
    int kind;
    std::string expected;
  } cases[] = {
      {AP_RESOURCE_INSTALL, Root()},
      {AP_RESOURCE_FONTS, Root() + "fonts/"},
      {AP_RESOURCE_RUNTIME, Root() + "runtime/"},
      {AP_RESOURCE_DECORATION, Root() + "symbol/decoration/"},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(nullptr, c.kind), c.expected) << c.kind;
  // A PICTORA that already ends with the separator gets no second one.
  setenv("PICTORA", Root().c_str(), 1);
  AP_FreeResourceDirs();
  EXPECT_EQ(Resolve(nullptr, AP_RESOURCE_INSTALL), Root());
  setenv("PICTORA_PROXY", "proxy.example:8080", 1);
  EXPECT_EQ(Resolve(nullptr, AP_RESOURCE_PROXY), "proxy.example:8080");
  for (int kind : {-1, 11, static_cast<int>(AP_RESOURCE_KIND_COUNT)})
    EXPECT_EQ(Resolve(nullptr, kind, 1), "untouched");
}

// Each variable is read once: a change after the first read is not seen
// until the directories are freed, except for the symbol directory after a
// failed look-up.
TEST_F(ResourceTest, VariablesAreReadOnce) {
  fs::create_directories(root_ / "a");
  fs::create_directories(root_ / "b");
  Touch(root_ / "b" / "lib.sym");
  setenv("PICTORA_FONT", (root_ / "a").c_str(), 1);
  EXPECT_EQ(Resolve(nullptr, AP_RESOURCE_FONTS), Root() + "a/");
  setenv("PICTORA_FONT", (root_ / "b").c_str(), 1);
  EXPECT_EQ(Resolve(nullptr, AP_RESOURCE_FONTS), Root() + "a/");

  setenv("PICTORA_PROFILE", (root_ / "a").c_str(), 1);
  Resolve("lib.sym", AP_RESOURCE_PROFILE, 1);
  setenv("PICTORA_PROFILE", (root_ / "b").c_str(), 1);
  Resolve("lib.sym", AP_RESOURCE_PROFILE, 1);

  setenv("PICTORA_SYMBOL", (root_ / "a").c_str(), 1);
  Resolve("lib.sym", AP_RESOURCE_SYMBOL, 1);
  setenv("PICTORA_SYMBOL", (root_ / "b").c_str(), 1);
  EXPECT_EQ(Resolve("lib.sym", AP_RESOURCE_SYMBOL), Root() + "b/lib.sym");

  AP_FreeResourceDirs();
  EXPECT_EQ(Resolve(nullptr, AP_RESOURCE_FONTS), Root() + "b/");
}

// Named files are found only inside a directory of their kind: never as a
// bare name or in the directory the host was started in.
TEST_F(ResourceTest, NamedFilesOnlyInsideTheirDirectory) {
  EXPECT_EQ(Resolve("plant.cgm", AP_RESOURCE_PROFILE), Root() + "profile/plant.cgm");
  Resolve("missing.cgm", AP_RESOURCE_PROFILE, 1);

  const fs::path cwd = root_ / "started_here";
  Touch(cwd / "startup.bas");
  Touch(cwd / "runtime" / "startup.bas");
  Touch(root_ / "author" / "startup.cgm");
  const fs::path previous = fs::current_path();
  fs::current_path(cwd);
  Resolve("startup.bas", AP_RESOURCE_RUNTIME, 1);
  // Without its variable a kind is searched in PICTORA's sub-directory.
  EXPECT_EQ(Resolve("startup.cgm", AP_RESOURCE_AUTHOR), Root() + "author/startup.cgm");
  // A kind whose variable names a directory looks only there.
  Touch(root_ / "runtime" / "startup.bas");
  fs::create_directories(root_ / "scripts");
  setenv("PICTORA_RUNTIME", (root_ / "scripts").c_str(), 1);
  AP_FreeResourceDirs();
  Resolve("startup.bas", AP_RESOURCE_RUNTIME, 1);
  fs::current_path(previous);

  Touch(root_ / "plant.cgm");
  for (const char* name : {"../plant.cgm", "profile/plant.cgm", "..\\plant.cgm", ".", "..", ""})
    for (int kind : {AP_RESOURCE_INSTALL, AP_RESOURCE_PROFILE, AP_RESOURCE_AUTHOR})
      EXPECT_EQ(Resolve(name, kind, 1), "untouched") << name;
}

// A path that does not fit the caller's buffer is "not found"; an overlong
// PICTORA, which the search puts uncut before the name, overflows nothing.
TEST_F(ResourceTest, PathsThatDoNotFitAreNotFound) {
  char small[16] = "untouched";
  EXPECT_EQ(AP_ResolveResourcePath("plant.cgm", AP_RESOURCE_PROFILE, small, sizeof small), 1);
  EXPECT_STREQ(small, "untouched");
  EXPECT_EQ(AP_ResolveResourcePath("plant.cgm", AP_RESOURCE_PROFILE, nullptr, 64), 1);

  const std::string longRoot = "/" + std::string(3000, 'p');
  setenv("PICTORA", longRoot.c_str(), 1);
  AP_FreeResourceDirs();
  Resolve("startup.cgm", AP_RESOURCE_AUTHOR, 1);
}

// A store with remote directories: the variable is asked once, and a file of
// a kind with a remote directory resolves there without touching the disk.
// The store's operations are replaced by fakes that answer at once.
int g_lookups = 0;
int FakeLookup(NetStore*, NetRequest*, const char* variable, char** value) {
  ++g_lookups;
  if (std::strcmp(variable, "PICTORA_REDLINE") != 0) return 0;
  *value = strdup("http://server/redlines");
  return 1;
}
int FakeFetch(NetStore* store) {
  std::string path = std::string("/tmp/fetched_") + (std::strrchr(store->current->url, '/') + 1);
  return store->current->completion(path.c_str(), store->current->userData);
}

TEST_F(ResourceTest, RemoteDirectoriesAndFetches) {
  NetStore table{};
  NET_InitStore(&table);
  table.lookup = FakeLookup;
  table.fetch = FakeFetch;
  NET_SetCurrentRequest(&table, NET_NewRequest("http://server/docs/a.cgm"));
  NetStore* store = &table;
  ASSERT_EQ(AP_InitResourceDirs(nullptr, store), 0);
  g_lookups = 0;
  // While a transfer waits the store is not asked, nor does it fetch: the
  // kind is asked once the transfer is done.
  char out[64];
  AP_EnterFetchWait(nullptr);
  EXPECT_NE(Resolve("r001.cgm", AP_RESOURCE_REDLINE, 1), "http://server/redlines/r001.cgm");
  EXPECT_EQ(AP_ResolveFileOrUrl("http://server/a/b.cgm", out, sizeof out), 1);
  AP_LeaveFetchWait(nullptr);
  EXPECT_EQ(g_lookups, 0);
  EXPECT_EQ(AP_FetchWaiting(), 0);
  EXPECT_EQ(Resolve("r001.cgm", AP_RESOURCE_REDLINE), "http://server/redlines/r001.cgm");
  EXPECT_EQ(Resolve(nullptr, AP_RESOURCE_REDLINE), "http://server/redlines/");
  EXPECT_EQ(g_lookups, 1);
  // A kind without a remote directory falls back to its install default.
  EXPECT_EQ(Resolve("plant.cgm", AP_RESOURCE_PROFILE), Root() + "profile/plant.cgm");

  EXPECT_EQ(AP_ResolveFileOrUrl("http://server/a/b.cgm", out, sizeof out), 0);
  EXPECT_STREQ(out, "/tmp/fetched_b.cgm");
  // A local path longer than the caller's buffer fails the fetch.
  char small[8];
  EXPECT_EQ(AP_ResolveFileOrUrl("http://server/a/b.cgm", small, sizeof small), 1);
  EXPECT_EQ(AP_ResolveFileOrUrl("/local/c.cgm", out, sizeof out), 0);
  EXPECT_STREQ(out, "/local/c.cgm");
  EXPECT_EQ(AP_ResolveFileOrUrl(nullptr, out, sizeof out), 1);
  // Without a store nothing is fetched.
  AP_InitResourceDirs(nullptr, nullptr);
  EXPECT_EQ(AP_FetchUrl("http://server/a/b.cgm", out, sizeof out), 1);
  NET_FreeStore(&table);
}

}  // namespace
