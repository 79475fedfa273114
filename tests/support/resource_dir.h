// A resource look-up table for the tests of the floors beneath the
// application core: after UseResourceDir, resources of one kind are looked
// up in one directory (a named file only when it exists there), as the
// application core answers for a kind named by its variable.
// UseDefaultResourceDirs answers as the application core does when nothing
// names a directory: the fonts in "fonts" of the current directory.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "foundation/ut_resource.h"

namespace pwtest {

struct ResourceDirEntry {
  int kind = -1;
  std::string directory;
};

inline ResourceDirEntry& CurrentResourceDir() {
  static ResourceDirEntry entry;
  return entry;
}

inline int ResolveInResourceDir(const char* name, int kind, char* out, size_t capacity) {
  const ResourceDirEntry& e = CurrentResourceDir();
  if (kind != e.kind || !out) return 1;
  std::string path = e.directory + "/";
  if (name) {
    path += name;
    if (access(path.c_str(), R_OK) != 0) return 1;
  }
  if (path.size() + 1 > capacity) return 1;
  std::snprintf(out, capacity, "%s", path.c_str());
  return 0;
}

inline void UseResourceDir(int kind, const std::string& directory) {
  CurrentResourceDir() = {kind, directory};
  const UT_ResourceServices services{ResolveInResourceDir};
  UT_SetResourceServices(&services);
}

inline void UseDefaultResourceDirs() {
  char cwd[4096];
  UseResourceDir(AP_RESOURCE_FONTS, std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/fonts");
}

}  // namespace pwtest
