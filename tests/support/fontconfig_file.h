// A fontconfig configuration of the test's own for one scope: a file that
// shows one folder of fonts (its cache kept in that folder), and
// FONTCONFIG_FILE pointed at a configuration with fontconfig released on
// entry and exit, so that each side loads its own.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fontkit/fkit_system.h"

namespace pwtest {

// Writes dir/fonts.conf showing only dir's fonts; its path, empty on failure.
inline std::string WriteFolderFontconfig(const std::string& dir) {
  const std::string conf = dir + "/fonts.conf";
  FILE* f = std::fopen(conf.c_str(), "w");
  if (!f) return {};
  std::fprintf(f,
               "<?xml version=\"1.0\"?>\n<fontconfig><dir>%s</dir><cachedir>%s/cache</cachedir>"
               "</fontconfig>\n",
               dir.c_str(), dir.c_str());
  return std::fclose(f) == 0 ? conf : std::string();
}

class UseFontconfigFile {
 public:
  explicit UseFontconfigFile(const char* conf) {
    const char* old = std::getenv("FONTCONFIG_FILE");
    had_ = old != nullptr;
    kept_ = old ? old : "";
    setenv("FONTCONFIG_FILE", conf, 1);
    FKIT_ReleaseInstalledFonts();
  }
  ~UseFontconfigFile() {
    if (had_)
      setenv("FONTCONFIG_FILE", kept_.c_str(), 1);
    else
      unsetenv("FONTCONFIG_FILE");
    FKIT_ReleaseInstalledFonts();
  }
  UseFontconfigFile(const UseFontconfigFile&) = delete;
  UseFontconfigFile& operator=(const UseFontconfigFile&) = delete;

 private:
  bool had_ = false;
  std::string kept_;
};

}  // namespace pwtest
