// The registry file and the environment calls.
#include "platform/win32/win_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/win_error.h"
#include "tests/support/temp_file.h"

namespace {

// Checks registry reads served from an INI-style text file, and the environment variable calls.
// The fixture writes this text to a temporary file and names it in kRegistryFileVariable, so key
// opens in the tests resolve against it. ReadStepwise walks from the root through one handle per
// level and reads a value from the last. Two tests redirect the lookup themselves, one to a
// missing path and one to the per-user default location. The environment test uses no fixture.
constexpr char kIni[] =
    "; the plug-in's key\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Pictora Browser Netscape Plugin\\7.0]\n"
    "InstallPath = /opt/pictora/run time \n"
    "CursorPath=/opt/pictora/cursors\n"
    "[hkey_local_machine\\software\\halvard\\Pictora Runtime\\7.0]\n"
    "InstallDir=/opt/runtime\n"
    "broken line without equals\n"
    "[HKEY_CURRENT_USER\\Other]\n"
    "InstallPath=/elsewhere\n";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(file_.ok());
    setenv(kRegistryFileVariable, file_.path(), 1);
  }
  void TearDown() override { unsetenv(kRegistryFileVariable); }

  // Opens the levels one at a time, as the start-up code does, closing them
  // again; answers the value or "" when any step fails.
  static std::string ReadStepwise(std::initializer_list<const char*> levels, const char* name) {
    HKEY root = nullptr;
    if (RegConnectRegistryA(nullptr, HKEY_LOCAL_MACHINE, &root) != ERROR_SUCCESS) return "";
    std::vector<HKEY> opened;
    HKEY at = root;
    bool ok = true;
    // Each level is opened relative to the one before, and every handle stays in the list because
    // the last one is still needed for the query.
    for (const char* level : levels) {
      HKEY next = nullptr;
      if (RegOpenKeyExA(at, level, 0, KEY_READ, &next) != ERROR_SUCCESS) {
        ok = false;
        break;
      }
      opened.push_back(next);
      at = next;
    }
    std::string value;
    if (ok) {
      char buffer[260];
      // size goes in as the buffer's capacity and comes back as the bytes stored, including the
      // NUL, hence the + 1 in the check below.
      DWORD size = sizeof buffer, type = 0;
      if (RegQueryValueExA(at, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
          ERROR_SUCCESS) {
        EXPECT_EQ(type, REG_SZ);
        EXPECT_EQ(size, std::string(buffer).size() + 1);
        value = buffer;
      }
    }
    // This also runs after a failed open, so the levels that did open before the break are
    // released.
    for (HKEY k : opened) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    RegCloseKey(root);
    return value;
  }

  // The - 1 keeps the literal's terminating NUL out of the file.
  pwtest::TempFile file_{"/tmp/pw_regXXXXXX", kIni, sizeof kIni - 1};
};

TEST_F(RegistryTest, ReadsValuesLevelByLevelWithoutCase) {
  // The blank inside "run time" is kept, while the one at the end of the line is trimmed.
  EXPECT_EQ(ReadStepwise({"SOFTWARE", "Halvard", "Pictora Browser Netscape Plugin", "7.0"},
                         "InstallPath"),
            "/opt/pictora/run time");
  EXPECT_EQ(
      ReadStepwise({"SOFTWARE", "Halvard", "Pictora Browser Netscape Plugin", "7.0"}, "cursorpath"),
      "/opt/pictora/cursors");
  // One open may span several levels joined by backslashes, and the section header itself is in
  // lower case here.
  EXPECT_EQ(ReadStepwise({"Software\\HALVARD\\pictora runtime", "7.0"}, "InstallDir"),
            "/opt/runtime");
  // A missing key, a missing value, a value of another root.
  EXPECT_EQ(ReadStepwise({"SOFTWARE", "Halvard", "Trelvin Toolkit"}, "InstallDir"), "");
  EXPECT_EQ(ReadStepwise({"SOFTWARE", "Halvard", "Pictora Runtime", "7.0"}, "Missing"), "");
  // The section Other exists under HKEY_CURRENT_USER, but ReadStepwise starts at
  // HKEY_LOCAL_MACHINE, so the open fails.
  EXPECT_EQ(ReadStepwise({"Other"}, "InstallPath"), "");
}

TEST_F(RegistryTest, SizeQueriesAndShortBuffers) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvard\\Pictora Runtime\\7.0", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD size = 0;
  // A null buffer only asks for the size: 12 characters plus the NUL make 13.
  EXPECT_EQ(RegQueryValueExA(key, "InstallDir", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 13u);  // "/opt/runtime" and its NUL
  char small[4] = {'x', 'x', 'x', 'x'};
  // The size query left 13 in size, so the real capacity of 4 has to be set again before the next
  // call.
  size = sizeof small;
  EXPECT_EQ(
      RegQueryValueExA(key, "InstallDir", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
      ERROR_MORE_DATA);
  EXPECT_EQ(size, 13u);
  // The filler is still there, so a value that does not fit leaves the first byte untouched
  // instead of being cut short.
  EXPECT_EQ(small[0], 'x');
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A closed key is stale; using or closing it again is refused.
  EXPECT_EQ(RegQueryValueExA(key, "InstallDir", nullptr, nullptr, nullptr, &size),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, RefusesWritesRemoteMachinesAndMissingFiles) {
  // Starts as a non-null dummy so that the null check below proves the refused open cleared it.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_WRITE, &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegConnectRegistryA("\\\\server", HKEY_LOCAL_MACHINE, &key), ERROR_BAD_NETPATH);
  // The fixture's file still exists, so this failure shows that the variable is consulted again
  // after it changes.
  setenv(kRegistryFileVariable, "/nonexistent/registry.ini", 1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DefaultFileLiesInTheUsersConfigFolder) {
  // Undoes the setting from SetUp; with it in place the default location would not be tried.
  unsetenv(kRegistryFileVariable);
  std::string dir = "/tmp/pw_regcfgXXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string sub = dir + "/plotwing";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  std::string ini = sub + "/registry.ini";
  FILE* f = fopen(ini.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\nV=1\n", f);
  fclose(f);
  const char* old = getenv("XDG_CONFIG_HOME");
  // Copied because a later setenv may invalidate the pointer from getenv. After that, old serves
  // only to tell a set variable from an unset one.
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  if (old) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  // Innermost first, since rmdir removes only empty directories.
  unlink(ini.c_str());
  rmdir(sub.c_str());
  rmdir(dir.c_str());
}

TEST(EnvironmentTest, SetsReadsAndRemovesVariables) {
  ASSERT_TRUE(SetEnvironmentVariableA("PW_TEST_VARIABLE", "/opt/x"));
  char buffer[16];
  // On success the count leaves out the NUL: "/opt/x" has 6 characters.
  EXPECT_EQ(GetEnvironmentVariableA("PW_TEST_VARIABLE", buffer, sizeof buffer), 6u);
  EXPECT_STREQ(buffer, "/opt/x");
  // Six bytes hold the text but not its NUL, so the call answers 7, the full size including it.
  EXPECT_EQ(GetEnvironmentVariableA("PW_TEST_VARIABLE", buffer, 6), 7u);  // size needed
  // A null value removes the variable; the zero length and the error code below confirm it is
  // gone.
  EXPECT_TRUE(SetEnvironmentVariableA("PW_TEST_VARIABLE", nullptr));
  EXPECT_EQ(GetEnvironmentVariableA("PW_TEST_VARIABLE", buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
  // A name containing '=' is refused, as that character separates name from value in the
  // environment.
  EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
}

}  // namespace
