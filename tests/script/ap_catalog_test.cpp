/*
 * Builds small script folders under a temporary root, has them catalogued through the public AP_
 * calls, and checks which routine names resolve, to which file, and what is refused. The fixture
 * points PICTORA_BASICSCRIPT at a trusted folder before it initialises scripting, and Add
 * registers a folder while catching what goes to stderr. Scripts report back through the command
 * rec, whose calls collect in g_calls, so a test can tell both that a routine ran and that nothing
 * ran. Environment variables, the current directory and g_calls belong to the whole process, so
 * what a test changes there has to be put back or cleared.
 */
#include "script/ap_catalog.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bsh/bsh.h"
#include "script/ap_basic.h"
#include "script/ap_script.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_calls;
// Joins the arguments with blanks, the command name included: rec "hello from a" is kept as "rec
// hello from a", without its quotes.
int Record(BshContext*, int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) line += (i ? " " : "") + std::string(argv[i]);
  g_calls.push_back(line);
  return 1;
}

// The entry of null pointers ends the table. rec carries the restricted level, the same one at
// which the last test runs a text.
const ZXCommandEntry kCommands[] = {{"rec", &Record, -1, BSH_TRUST_RESTRICTED},
                                    {nullptr, nullptr, 0, 0}};

using Record341 = std::pair<std::string, std::string>;

// Splits the catalogue into fixed-size records, a name field followed by a file field. strnlen
// bounds both, so a field filled to its last byte, with no terminator, is still read correctly.
std::vector<Record341> ReadCatalogue(const fs::path& folder) {
  std::vector<Record341> out;
  std::ifstream in(folder / "basic.cdb", std::ios::binary);
  char record[AP_CATALOG_RECORD_SIZE];
  while (in.read(record, sizeof record))
    out.emplace_back(std::string(record, strnlen(record, AP_CATALOG_NAME_SIZE)),
                     std::string(record + AP_CATALOG_NAME_SIZE,
                                 strnlen(record + AP_CATALOG_NAME_SIZE, AP_CATALOG_FILE_SIZE)));
  // The loop must have stopped at the end of the file with no bytes left over, so a partial last
  // record fails here. So does a catalogue that can't be opened, because eof is then not set.
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(in.gcount(), 0);
  return out;
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// text is in the file before the caller sets its time or scans the folder.
void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class Catalog : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char dir[] = "/tmp/pw_catalog_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    trusted_ = root_ / "trusted";
    fs::create_directories(trusted_ / "a");
    fs::create_directories(trusted_ / "b");
    fs::create_directories(root_ / "outside");
    setenv("PICTORA_BASICSCRIPT", trusted_.c_str(), 1);
    // Shared is defined in both a and b, to show which folder wins. TWO.BAS tests an upper-case
    // suffix, and notes.txt holds a Sub that must stay out of the catalogue.
    Write(trusted_ / "a" / "one.bas",
          "Sub Main\nEnd Sub\nSub Hello\nrec \"hello from a\"\nEnd Sub\nSub Shared\nrec \"a\"\nEnd Sub\n");
    Write(trusted_ / "a" / "TWO.BAS", "Sub Second\nrec \"second\"\nEnd Sub\n");
    Write(trusted_ / "a" / "secret.enc", "not text");
    Write(trusted_ / "a" / "notes.txt", "Sub Ignored\nEnd Sub\n");
    Write(trusted_ / "b" / "b.bas", "Sub Shared\nrec \"b\"\nEnd Sub\nSub OnlyB\nrec \"onlyb\"\nEnd Sub\n");
    g_calls.clear();
    ctx_ = BSH_NewContext();
    ASSERT_EQ(AP_BasicScriptInit(kCommands), 1);
  }
  void TearDown() override {
    AP_StopBasicScript();
    BSH_FreeContext(ctx_);
    unsetenv("PICTORA_BASICSCRIPT");
    fs::remove_all(root_);
  }
  // Captures of stderr can't be nested, so don't call this while a test has its own capture
  // running.
  int Add(const fs::path& folder, std::string* err = nullptr) {
    testing::internal::CaptureStderr();
    const int r = AP_AddScriptDirectory(folder.c_str());
    const std::string text = testing::internal::GetCapturedStderr();
    if (err) *err = text;
    return r;
  }
  fs::path root_, trusted_;
  BshContext* ctx_ = nullptr;
};

TEST_F(Catalog, RecordsInOrderAndLookups) {
  std::string err;
  ASSERT_EQ(Add(trusted_ / "a", &err), 1);
  // The enciphered file is named on stderr but doesn't make the call fail, and its content must
  // not be printed.
  EXPECT_NE(err.find("secret.enc"), std::string::npos) << err;
  EXPECT_EQ(err.find("not text"), std::string::npos);
  std::vector<Record341> records = ReadCatalogue(trusted_ / "a");
  // Sorted so that the comparison doesn't depend on the order in which the folder was scanned.
  std::sort(records.begin(), records.end());
  const std::vector<Record341> want = {{"Hello", "one.bas"}, {"Main", "one.bas"},
                                       {"Second", "TWO.BAS"}, {"Shared", "one.bas"}};
  EXPECT_EQ(records, want);
  EXPECT_STREQ(AP_FindCatalogScript("Second"), (trusted_ / "a" / "TWO.BAS").c_str());
  EXPECT_EQ(AP_FindCatalogScript("second"), nullptr);  // names match exactly
  EXPECT_EQ(AP_FindCatalogScript("Ignored"), nullptr);
  // The first word decides: "Hello world" counts as a command because Hello is catalogued.
  EXPECT_EQ(AP_IsCataloguedCommand("Hello world"), 1);
  EXPECT_EQ(AP_IsCataloguedCommand("Nope"), 0);
}

TEST_F(Catalog, FoldersInOrderTrailingSlashAndDeletedCatalogue) {
  ASSERT_EQ(Add(trusted_ / "a"), 1);
  ASSERT_EQ(Add((trusted_ / "b").string() + "/"), 1);
  EXPECT_EQ(std::string(AP_QueryScriptDirectories()),
            (trusted_ / "a").string() + ":" + (trusted_ / "b").string());
  // Both folders define Shared, and a was added first, so its file is found.
  EXPECT_STREQ(AP_FindCatalogScript("Shared"), (trusted_ / "a" / "one.bas").c_str());
  EXPECT_STREQ(AP_FindCatalogScript("OnlyB"), (trusted_ / "b" / "b.bas").c_str());
  // Adding again moves the folder to the end; the catalogue stays as it was.
  const auto before = fs::last_write_time(trusted_ / "a" / "basic.cdb");
  ASSERT_EQ(Add(trusted_ / "a"), 1);
  EXPECT_EQ(fs::last_write_time(trusted_ / "a" / "basic.cdb"), before);
  // The order is now b, then a, so the same name resolves to the other file.
  EXPECT_STREQ(AP_FindCatalogScript("Shared"), (trusted_ / "b" / "b.bas").c_str());
  // A missing catalogue ends the search.
  fs::remove(trusted_ / "b" / "basic.cdb");
  // a still has a catalogue with Shared in it, but b comes first and its missing catalogue stops
  // the search before a is reached.
  EXPECT_EQ(AP_FindCatalogScript("Shared"), nullptr);
  AP_RemoveScriptDirectory((trusted_ / "b").c_str());
  EXPECT_EQ(std::string(AP_QueryScriptDirectories()), (trusted_ / "a").string());
}

// Puts the scripts an hour and the catalogue half an hour back, so that
// the next change of the folder is newer whatever the clock's granularity.
void Age(const fs::path& folder) {
  const auto now = fs::file_time_type::clock::now();
  // This loop also sets the time of basic.cdb, so the catalogue's own time has to be set after it.
  // At 12:00 the scripts end up at 11:00 and the catalogue at 11:30.
  for (const auto& e : fs::directory_iterator(folder))
    fs::last_write_time(e.path(), now - std::chrono::hours(1));
  fs::last_write_time(folder / "basic.cdb", now - std::chrono::minutes(30));
}

TEST_F(Catalog, NewerScriptOrChangedFolderRebuilds) {
  ASSERT_EQ(Add(trusted_ / "a"), 1);
  const auto old = fs::last_write_time(trusted_ / "a" / "basic.cdb") - std::chrono::hours(1);
  Age(trusted_ / "a");
  // A script copied in with an old time: the folder changed.
  Write(trusted_ / "a" / "three.bas", "Sub Third\nEnd Sub\n");
  // About an hour old against a catalogue aged by half an hour, so comparing script times alone
  // would not notice the new file.
  fs::last_write_time(trusted_ / "a" / "three.bas", old);
  ASSERT_EQ(Add(trusted_ / "a"), 1);
  EXPECT_NE(AP_FindCatalogScript("Third"), nullptr);
  // A removed script.
  Age(trusted_ / "a");
  // No remaining script is newer than the catalogue after a removal, so the folder itself has to
  // give the change away.
  fs::remove(trusted_ / "a" / "three.bas");
  ASSERT_EQ(Add(trusted_ / "a"), 1);
  EXPECT_EQ(AP_FindCatalogScript("Third"), nullptr);
  // A script edited in place.
  Write(trusted_ / "a" / "TWO.BAS", "Sub Renamed\nEnd Sub\n");
  // Overwriting a file leaves the folder's time alone, so here only the script's time can trigger
  // the rebuild. Five seconds past the catalogue makes it newer without waiting for the clock.
  fs::last_write_time(trusted_ / "a" / "TWO.BAS",
                      fs::last_write_time(trusted_ / "a" / "basic.cdb") + std::chrono::seconds(5));
  ASSERT_EQ(Add(trusted_ / "a"), 1);
  EXPECT_NE(AP_FindCatalogScript("Renamed"), nullptr);
  EXPECT_EQ(AP_FindCatalogScript("Second"), nullptr);
}

TEST_F(Catalog, FailedWriteLeavesNoCatalogue) {
  // Enough scripts that the records pass the file size limit.
  std::string many;
  // With three routines from one.bas and one from TWO.BAS this makes 44 records, which pass 4096
  // bytes once a record takes 94 bytes or more.
  for (int i = 0; i < 40; ++i) many += "Sub R" + std::to_string(i) + "\nEnd Sub\n";
  Write(trusted_ / "a" / "many.bas", many);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // The signal's default action would end the test program. Ignored, the write past the limit
  // fails with an error instead.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so the process can raise it again without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string err;
  const int r = Add(trusted_ / "a", &err);
  // Restored before the checks, so that their own output isn't cut off by the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  // A failed write must leave nothing behind: no catalogue, no basic.cdb.new, and no folder in the
  // search list.
  EXPECT_EQ(r, 0);
  EXPECT_NE(err.find("Can't write to 'basic.cdb'!"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(trusted_ / "a" / "basic.cdb"));
  EXPECT_FALSE(fs::exists(trusted_ / "a" / "basic.cdb.new"));
  EXPECT_EQ(std::string(AP_QueryScriptDirectories()), "");
  // Without the limit the same folder is catalogued.
  EXPECT_EQ(Add(trusted_ / "a"), 1);
  EXPECT_NE(AP_FindCatalogScript("R39"), nullptr);
}

TEST_F(Catalog, RefusedLoads) {
  fs::create_symlink(root_ / "outside", trusted_ / "link");
  Write(root_ / "outside" / "x.bas", "Sub Escaped\nrec \"escaped\"\nEnd Sub\n");
  EXPECT_EQ(Add(root_ / "outside"), 0);
  EXPECT_EQ(Add(trusted_ / "link"), 0);
  // The path begins with the trusted folder as text but climbs out of it: a/.. is trusted, the
  // next .. is the root, and outside lies below that.
  EXPECT_EQ(Add(trusted_ / "a" / ".." / ".." / "outside"), 0);
  // A catalogue naming a file outside its folder is not followed.
  ASSERT_EQ(Add(trusted_ / "b"), 1);
  char record[AP_CATALOG_RECORD_SIZE] = {};
  std::strcpy(record, "Escaped");
  std::strcpy(record + AP_CATALOG_NAME_SIZE, "../../outside/x.bas");
  // Appended behind the valid records. From b the two steps up lead to the root, so the name
  // reaches x.bas, which exists: the lookup fails because of where the file lies, not because it
  // is missing.
  std::ofstream(trusted_ / "b" / "basic.cdb", std::ios::binary | std::ios::app)
      .write(record, sizeof record);
  EXPECT_EQ(AP_FindCatalogScript("Escaped"), nullptr);
  const struct {
    const char* body;
    const char* err;
  } loads[] = {
      {"http://example.invalid/x.bas", "not in a trusted folder"},
      {"OUTSIDE/x.bas", "not in a trusted folder"},
      {"TRUSTED/a/secret.enc", "Enciphered script"},
      {"TRUSTED/link/x.bas", "not in a trusted folder"},
      {"TRUSTED/a/../../outside/x.bas", "not in a trusted folder"},
  };
  // Upper-case OUTSIDE and TRUSTED stand for folders known only at run time. The search minds
  // case, so the lower-case outside in the last entry stays as written.
  for (const auto& l : loads) {
    std::string body = l.body;
    for (const auto& [key, value] : {std::pair<std::string, fs::path>{"OUTSIDE", root_ / "outside"},
                                     {"TRUSTED", trusted_}}) {
      const size_t at = body.find(key);
      if (at != std::string::npos) body.replace(at, key.size(), value.string());
    }
    testing::internal::CaptureStderr();
    const std::string source =
        "Sub Main\nIf ZX_Load(\"" + body + "\") = ZX_OK Then rec \"loaded\"\nEnd Sub\n";
    AP_RunScriptSource(ctx_, source.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(l.err), std::string::npos) << body << "\n" << err;
  }
  // The script calls rec only when ZX_Load succeeds, so an empty list shows that none of the loads
  // went through.
  EXPECT_TRUE(g_calls.empty());
  // A relative folder value never makes the current directory trusted.
  const fs::path cwd = fs::current_path();
  // x.bas exists here, so the refusal can't come from a missing file. The old directory is
  // restored at the end because TearDown deletes this one.
  fs::current_path(root_ / "outside");
  setenv("PICTORA_RUNTIME", ".", 1);
  EXPECT_EQ(AP_IsTrustedScriptPath("x.bas"), 0);
  EXPECT_EQ(Add("."), 0);
  unsetenv("PICTORA_RUNTIME");
  fs::current_path(cwd);
}

TEST_F(Catalog, RoutineFromAnotherFileIsLinkedAtRunTime) {
  ASSERT_EQ(Add(trusted_ / "a"), 1);
  // Main defines neither Hello nor Second; they come from one.bas and TWO.BAS through the
  // catalogue. The second run shows that Hello can be linked again in the same context.
  EXPECT_EQ(AP_RunScriptSource(ctx_, "Sub Main\nHello\nSecond\nEnd Sub\n"), 1);
  EXPECT_EQ(AP_RunScriptSource(ctx_, "Sub Main\nHello\nEnd Sub\n"), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"rec hello from a", "rec second", "rec hello from a"}));
}

// A catalogued file that is gone is raised in the script as a file that
// cannot be opened (error 1), not as an untrusted one.
TEST_F(Catalog, ACataloguedFileThatIsGoneCannotBeOpened) {
  ASSERT_EQ(Add(trusted_ / "a"), 1);
  // The folder isn't added again afterwards, since that would rebuild the catalogue and drop
  // Second. The stale record is what the test needs.
  fs::remove(trusted_ / "a" / "TWO.BAS");
  testing::internal::CaptureStderr();
  AP_RunScriptSource(ctx_, "Sub Main\nSecond\nEnd Sub\n");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Runtime error 1 on line 2: Can't open file '" +
                     (trusted_ / "a" / "TWO.BAS").string() + "'!"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("not in a trusted folder"), std::string::npos) << err;
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace

#include "app/ap_resource.h"
#include "app/ap_execute.h"

namespace {

// An install folder whose runtime/startup.bas adds a script folder and an
// override; then command texts reach a catalogued routine, the override and
// a Sub text through the executor.
TEST_F(Catalog, StartupScriptFolderOverrideAndSubText) {
  const fs::path install = root_ / "install";
  fs::create_directories(install / "runtime");
  fs::create_directories(install / "basicscript");
  Write(install / "basicscript" / "lib.bas", "Sub Greet\nrec \"greeted\"\nEnd Sub\n");
  // The script calls rec only if a step fails, so g_calls must still be empty after it. Doubled
  // quotes inside a script string stand for one, which makes the override text rec "overridden".
  Write(install / "runtime" / "startup.bas",
        "Sub Main\n"
        "If ZX_AddScriptDirectory(\"" + (install / "basicscript").string() +
            "\") <> ZX_OK Then rec \"no folder\"\n"
        "If ZX_OverrideCommand(\"fit\", \"rec \"\"overridden\"\"\") <> ZX_OK Then rec \"no override\"\n"
        "End Sub\n");
  setenv("PICTORA", install.c_str(), 1);
  // Folders set up earlier are dropped after PICTORA is set and before the new initialisation, so
  // that the startup script is taken from this install folder.
  AP_FreeResourceDirs();
  ASSERT_EQ(AP_InitResourceDirs("/", nullptr), 0);
  ASSERT_EQ(AP_RunStartupScript(AP_RESOURCE_RUNTIME), 1);
  EXPECT_TRUE(g_calls.empty()) << g_calls[0];
  EXPECT_EQ(std::string(AP_QueryScriptDirectories()), (install / "basicscript").string());
  EXPECT_EQ(AP_ExecuteCommand(ctx_, "Greet"), 1);
  // The override was given for fit, yet it also answers to fit-all, and the argument now doesn't
  // reach rec.
  EXPECT_EQ(AP_ExecuteCommand(ctx_, "fit-all now"), 1);
  EXPECT_EQ(AP_ExecuteCommand(ctx_, "Sub Main\nrec \"sub text\"\nEnd Sub\n"), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"rec greeted", "rec overridden", "rec sub text"}));
  // Documents' texts reach neither the catalogued routine nor the override.
  g_calls.clear();
  testing::internal::CaptureStderr();
  AP_ExecuteCommandWithTrust(ctx_, BSH_TRUST_RESTRICTED, "Greet");
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(g_calls.empty());
  unsetenv("PICTORA");
  AP_FreeResourceDirs();
}

}  // namespace
