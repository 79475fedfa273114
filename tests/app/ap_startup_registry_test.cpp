// Where the Runtime host finds its install folder when PICTORA names none:
// its registry key, kept in PICTORA for the rest of the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/ap_resource.h"
#include "app/ap_startup.h"
#include "app/ap_state.h"
#include "model/ob_app.h"
#include "platform/win32/user_api.h"
#include "platform/win32/win_registry.h"
#include "tests/support/temp_file.h"
#include "winui/wui_startup.h"

namespace {

namespace fs = std::filesystem;

// Lets a temporary file play the registry and starts the application once for each pairing of host
// and PICTORA, comparing what the variable holds afterwards. A round sets the variable, drops the
// directories read so far, starts, checks and shuts down again, so that no round sees the folder
// of the one before. The variables belong to the whole process, so they are put back at the end.
TEST(StartupRegistry, TheRuntimeHostTakesItsInstallFolderFromItsKey) {
  const fs::path install = fs::temp_directory_path() / ("pw_install_" + std::to_string(getpid()));
  fs::create_directories(install);
  const std::string ini =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Pictora Runtime\\7.0]\n"
      "InstallDir=" +
      install.string() + "\n";
  pwtest::TempFile registry("/tmp/pw_reg_startXXXXXX", ini.data(), ini.size());
  ASSERT_TRUE(registry.ok());
  setenv(kRegistryFileVariable, registry.path(), 1);
  const char* before = std::getenv("PICTORA");
  // Copied because later setenv calls may invalidate the pointer from getenv; afterwards "before"
  // only tells whether the variable was set.
  const std::string saved = before ? before : "";

  struct Case {
    int host;
    const char* pictora;  // null: unset
    std::string expected;
  };
  const Case cases[] = {
      {AP_HOST_RUNTIME, nullptr, install.string()},
      {AP_HOST_RUNTIME, "", install.string()},
      {AP_HOST_RUNTIME, "/given", "/given"},  // a set PICTORA wins
      {AP_HOST_PLUGIN, nullptr, ""},          // the plug-in reads its own key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.host) + " " + (c.pictora ? c.pictora : "(unset)"));
    if (c.pictora)
      setenv("PICTORA", c.pictora, 1);
    else
      unsetenv("PICTORA");
    // Directories are kept once read, so without this a later round would still resolve against
    // the earlier PICTORA.
    AP_FreeResourceDirs();
    ASSERT_EQ(AP_StartUp(nullptr, GetDesktopWindow(), "", c.host), 1);
    const char* now = std::getenv("PICTORA");
    EXPECT_EQ(std::string(now ? now : ""), c.expected);
    // The folder must also reach path resolution, which adds the closing separator.
    if (c.expected == install.string()) {
      char path[AP_RESOURCE_PATH_SIZE];
      ASSERT_EQ(AP_ResolveResourcePath(nullptr, AP_RESOURCE_INSTALL, path, sizeof path), 0);
      EXPECT_EQ(std::string(path), install.string() + "/");
    }
    AP_ExitRequest(AP_EXIT_FORCED, c.host);
    OB_DestroyApplication();
  }

  unsetenv(kRegistryFileVariable);
  if (before)
    setenv("PICTORA", saved.c_str(), 1);
  else
    unsetenv("PICTORA");
  AP_FreeResourceDirs();
  fs::remove_all(install);
}

}  // namespace
