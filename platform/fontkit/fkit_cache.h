// The installed faces and fontconfig's answers for font names, kept between
// runs in a file of the user's cache folder, so that a run whose fonts and
// font configuration did not change since the last one needs neither to
// load fontconfig's configuration (parsing its XML files is most of what
// fontconfig costs a small run) nor to ask it again.
//
// The file is trusted only while everything fontconfig's answers depend on
// is as it was when the file was made: the environment settings fontconfig
// reads, the program's name and locale, fontconfig's version, and the
// paths, sizes and times of its configuration files and folders (and of
// every file they include, or would include once made), of its configured
// font folders and of its cache folders and files. Installing or removing a
// font changes its folder's time; anything else changed makes the file
// stale, and the next run builds it again from fontconfig.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fkit {

// One path as it was: absent, or its device, inode, kind, size and time.
struct PathStamp {
  std::string path;
  bool present = false;
  uint64_t device = 0, inode = 0, size = 0;
  uint32_t mode = 0;  // the file kind bits
  int64_t seconds = 0, nanoseconds = 0;
  bool operator==(const PathStamp&) const = default;
};

PathStamp StampOf(const std::string& path);

// One installed face as listed from fontconfig's font sets.
struct CachedFace {
  std::string path;
  int index = 0;
  std::string name;
};

// fontconfig's answer to one question (a face for a name or a style).
struct CachedAnswer {
  bool found = false;
  std::string path;
  int index = 0;
};

struct FontCache {
  std::string key;  // CacheKey() when made
  std::vector<PathStamp> stamps;
  std::vector<CachedFace> faces;
  std::map<std::string, CachedAnswer> answers;
};

// The cache file of a key: "plotwing/fonts-HASH.cache" in $XDG_CACHE_HOME
// when that is an absolute path, else in $HOME/.cache; empty when neither is
// known. HASH is a hash of the key, so that programs and settings that get
// other answers (a test program beside plotwing) keep files of their own
// instead of replacing each other's.
std::string CacheFilePath(const std::string& key);

// What fontconfig's answers depend on besides files: the settings it reads
// from the environment, the process's program name and character locale,
// and its version.
std::string CacheKey(int fontconfigVersion);

// Whether every stamp still holds.
bool StampsHold(const std::vector<PathStamp>& stamps);

// Reads the file; false when it is missing, unreadable, of another format,
// or damaged in any way (nothing in it is then used).
bool ReadFontCache(const std::string& file, FontCache* cache);

// Makes the file's folder and those above it that are missing; false when
// it cannot be had.
bool MakeCacheFolder(const std::string& file);

// Replaces the file as a whole (a new file renamed over it), making its
// folders when missing; false when that cannot be done (the run then goes
// on without it).
bool WriteFontCache(const std::string& file, const FontCache& cache);

// The files a configuration file includes: for each <include> element, the
// paths fontconfig may read it from (home and xdg prefixes resolved,
// relative names beside the including file and in each of searchFolders).
std::vector<std::string> IncludedPaths(const std::string& configFile,
                                       const std::vector<std::string>& searchFolders);

}  // namespace fkit
