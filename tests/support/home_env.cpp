// Every test program runs with configuration folders of its own, whatever
// the caller's environment holds: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and
// XDG_CACHE_HOME point into a fresh temporary folder made before the first test and removed
// when the program ends, and the settings the system reads from the
// environment (the registry file, the transfer stall time, the resource
// folders) are unset. The programs the tests start inherit all of it; a test
// that needs a setting of its own sets it itself.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

class PrivateHome {
 public:
  PrivateHome() {
    // A test program started again by one of its own tests (a death test)
    // keeps the folder of the one that started it.
    const char* inherited = std::getenv("PW_TEST_HOME");
    if (inherited != nullptr && *inherited == '/' && access(inherited, F_OK) == 0) return;
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base == '/' ? base : "/tmp") + "/pw-test-home-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    owner_ = getpid();
    const std::string config = folder_ + "/.config", data = folder_ + "/.local/share",
                      cache = folder_ + "/.cache";
    std::error_code ignored;
    std::filesystem::create_directories(config, ignored);
    std::filesystem::create_directories(data, ignored);
    setenv("PW_TEST_HOME", folder_.c_str(), 1);
    setenv("HOME", folder_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::vector<std::string> names = {"PLOTWING_REGISTRY", "PLOTWING_STALL_MS"};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "PICTORA", 7) == 0) names.emplace_back(*e, std::strcspn(*e, "="));
    for (const std::string& name : names) unsetenv(name.c_str());
  }
  ~PrivateHome() {
    // Only the program that made it: a forked child ends without it.
    if (folder_.empty() || getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
  pid_t owner_ = 0;
};

const PrivateHome kPrivateHome;

}  // namespace
