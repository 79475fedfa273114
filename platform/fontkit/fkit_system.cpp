// Installed fonts and their faces' names through fontconfig's cache; the
// names of other files through FreeType's own bounds-checked access to the
// SFNT name table.
#include "platform/fontkit/fkit_system.h"

#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/fontkit/fkit_cache.h"

namespace {

// One fontconfig configuration for the process, loaded on first use.
FcConfig* gConfig = nullptr;

// Whether the configuration names a folder for font caches.
bool HasCacheDirs(FcConfig* config) {
  FcStrList* dirs = FcConfigGetCacheDirs(config);
  if (!dirs) return false;
  const bool any = FcStrListNext(dirs) != nullptr;
  FcStrListDone(dirs);
  return any;
}

// The machine's configuration (or the one FONTCONFIG_FILE names) with its
// fonts from their caches. fontconfig's own start-up also parses every
// configuration file it ships but does not enable, only to describe them to
// listing tools; that parse costs a third of the start-up and changes no
// rule, folder or font, so it is left out. A configuration that fails to
// parse or names no cache folder gets fontconfig's own start-up, which
// mends both.
// Whether the configuration loaded is fontconfig's stand-in for one that
// failed: its files are not those the cache file could be checked against.
bool gStandInConfig = false;

FcConfig* LoadConfig() {
  gStandInConfig = false;
  FcConfig* config = FcConfigCreate();
  if (config && FcConfigParseAndLoad(config, nullptr, FcTrue) && HasCacheDirs(config) &&
      FcConfigBuildFonts(config))
    return config;
  if (config) FcConfigDestroy(config);
  gStandInConfig = true;
  return FcInitLoadConfigAndFonts();
}

FcConfig* Config() {
  if (!gConfig) gConfig = LoadConfig();
  return gConfig;
}

// One FreeType library for reading the names of all the installed files,
// made on first use and released with the configuration.
FT_Library gNames = nullptr;

FT_Library NameLibrary() {
  if (!gNames && FT_Init_FreeType(&gNames) != 0) gNames = nullptr;
  return gNames;
}

// TrueType and OpenType files (single faces and collections), whose
// outlines, character maps and name tables the outline-font kit reads.
bool HasFontSuffix(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".ttf" || tail == ".ttc" || tail == ".otf" || tail == ".otc";
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void CopyOut(const std::string& text, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// A face fontconfig answers: its file and index, and what it is.
struct Face {
  std::string file;
  int index = 0;
  std::string family;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
};

bool FaceOf(FcPattern* font, Face* face) {
  FcChar8* path = nullptr;
  if (!font || FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch) return false;
  face->file = reinterpret_cast<const char*>(path);
  if (FcPatternGetInteger(font, FC_INDEX, 0, &face->index) != FcResultMatch) face->index = 0;
  FcChar8* family = nullptr;
  face->family.clear();
  if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch)
    face->family = reinterpret_cast<const char*>(family);
  if (FcPatternGetInteger(font, FC_WEIGHT, 0, &face->weight) != FcResultMatch)
    face->weight = FC_WEIGHT_REGULAR;
  if (FcPatternGetInteger(font, FC_SLANT, 0, &face->slant) != FcResultMatch)
    face->slant = FC_SLANT_ROMAN;
  return true;
}

// fontconfig's best face for a family with weight and slant (-1: unset)
// among the files the kit reads: its first answer when that is such a file
// (Type 1 and bitmap files are not), else the first such file of its
// ordered answers.
bool MatchFile(const std::string& family, int weight, int slant, Face* face) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  if (weight >= 0) FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  if (slant >= 0) FcPatternAddInteger(pattern, FC_SLANT, slant);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  bool found = false;
  if (FcConfigSubstitute(Config(), pattern, FcMatchPattern)) {
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(Config(), pattern, &result);
    found = FaceOf(match, face) && HasFontSuffix(face->file);
    if (match) FcPatternDestroy(match);
    FcFontSet* sorted = found ? nullptr : FcFontSort(Config(), pattern, FcFalse, nullptr, &result);
    for (int i = 0; sorted && i < sorted->nfont && !found; ++i) {
      FcPattern* font = FcFontRenderPrepare(Config(), pattern, sorted->fonts[i]);
      found = FaceOf(font, face) && HasFontSuffix(face->file);
      if (font) FcPatternDestroy(font);
    }
    if (sorted) FcFontSetDestroy(sorted);
  }
  FcPatternDestroy(pattern);
  return found;
}

// A match particular to the family: it differs from what a family nobody
// has gets with the same style.
// What a family nobody has gets, per weight and slant: asked once for each
// of the few styles, not again for every name mapped.
struct GenericMatch {
  int weight, slant;
  bool found;
  Face face;
};
std::vector<GenericMatch> gGeneric;

bool MatchAlias(const std::string& family, int weight, int slant, Face* face) {
  if (!MatchFile(family, weight, slant, face)) return false;
  auto known = std::find_if(gGeneric.begin(), gGeneric.end(), [&](const GenericMatch& g) {
    return g.weight == weight && g.slant == slant;
  });
  if (known == gGeneric.end()) {
    GenericMatch g{weight, slant, false, {}};
    g.found = MatchFile("plotwing no such family", weight, slant, &g.face);
    known = gGeneric.insert(gGeneric.end(), g);
  }
  if (!known->found) return true;
  return !(known->face.file == face->file && known->face.index == face->index);
}

struct StyleWord {
  const char* word;
  int weight;  // -1: leaves it
  int slant;
};

const StyleWord kStyleWords[] = {
    {"bold", FC_WEIGHT_BOLD, -1},
    {"italic", -1, FC_SLANT_ITALIC},
    {"oblique", -1, FC_SLANT_OBLIQUE},
    {"bolditalic", FC_WEIGHT_BOLD, FC_SLANT_ITALIC},
    {"boldoblique", FC_WEIGHT_BOLD, FC_SLANT_OBLIQUE},
    {"roman", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
    {"regular", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
    {"light", FC_WEIGHT_LIGHT, -1},
};

// Cuts trailing style words off the name; false when none was found.
bool StripStyle(std::string* name, int* weight, int* slant) {
  bool any = false;
  for (;;) {
    size_t cut = name->find_last_of(" -");
    if (cut == std::string::npos || cut == 0) break;
    std::string word = Lower(name->substr(cut + 1));
    const StyleWord* hit = nullptr;
    for (const StyleWord& s : kStyleWords)
      if (word == s.word) hit = &s;
    if (!hit) break;
    if (hit->weight >= 0 && *weight < 0) *weight = hit->weight;
    if (hit->slant >= 0 && *slant < 0) *slant = hit->slant;
    name->erase(cut);
    any = true;
  }
  return any;
}

}  // namespace

int FKIT_ListInstalledFonts(char*** paths, int* count) {
  if (!paths || !count) return 0;
  *paths = nullptr;
  *count = 0;
  if (!Config()) return 0;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* set = (pattern && objects) ? FcFontList(Config(), pattern, objects) : nullptr;
  std::vector<std::string> files;
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      std::string path = reinterpret_cast<const char*>(file);
      if (HasFontSuffix(path)) files.push_back(path);
    }
  }
  if (set) FcFontSetDestroy(set);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  if (!set) return 0;
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  char** out = static_cast<char**>(calloc(files.size() + 1, sizeof(char*)));
  if (!out) return 0;
  for (size_t i = 0; i < files.size(); ++i) {
    out[i] = strdup(files[i].c_str());
    if (!out[i]) {
      FKIT_FreePathList(out);
      return 0;
    }
  }
  *paths = out;
  *count = static_cast<int>(files.size());
  return 1;
}

namespace {

// A full name from the cache (UTF-8) in the form the name table gives it:
// the low byte of each UTF-16 unit, up to a unit whose low byte is 0, at
// most 512 units.
std::string LowBytes(const char* utf8) {
  std::string out;
  size_t units = 0;
  auto unit = [&](uint32_t u) {
    if (units >= 512 || (u & 0xFF) == 0) return false;
    out.push_back(static_cast<char>(u & 0xFF));
    ++units;
    return true;
  };
  for (const auto* p = reinterpret_cast<const unsigned char*>(utf8); *p;) {
    uint32_t c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
    if (c > 0xFFFF) {
      c -= 0x10000;
      if (!unit(0xD800 + (c >> 10)) || !unit(0xDC00 + (c & 0x3FF))) break;
    } else if (!unit(c)) {
      break;
    }
  }
  return out;
}

// The face's first English full name, or empty.
std::string EnglishFullName(FcPattern* font) {
  for (int k = 0;; ++k) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(font, FC_FULLNAME, k, &name) != FcResultMatch) return {};
    FcChar8* lang = nullptr;
    if (FcPatternGetString(font, FC_FULLNAMELANG, k, &lang) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(lang), "en") == 0)
      return LowBytes(reinterpret_cast<const char*>(name));
  }
}

bool IsCollection(const std::string& path) {
  std::string tail = Lower(path.substr(path.size() - 4));
  return tail == ".ttc" || tail == ".otc";
}

// The faces of the configuration's own font sets that the kit reads, with
// their English full names, sorted by path and face index, each once; false
// when the configuration has no font sets.
bool ListFaces(FcConfig* config, std::vector<fkit::CachedFace>* faces) {
  faces->clear();
  // The sets read in place: listing them through a query would copy every
  // face's pattern first, which with many fonts installed costs more than
  // everything else done here.
  bool any = false;
  for (FcSetName which : {FcSetSystem, FcSetApplication}) {
    FcFontSet* set = FcConfigGetFonts(config, which);
    if (!set) continue;
    any = true;
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      FcChar8* file = nullptr;
      if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
      std::string path = reinterpret_cast<const char*>(file);
      if (!HasFontSuffix(path) || path[0] != '/') continue;
      int index = 0;
      if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      // Named instances of a variable face carry their number above the
      // face index; the file's faces themselves are what is listed.
      if (index < 0 || index > 0xFFFF) continue;
      std::string name = EnglishFullName(font);
      if (!name.empty()) faces->push_back({std::move(path), index, std::move(name)});
    }
  }
  // Stable, so that of two listings of one face the first in the sets is
  // kept whatever the sort does.
  std::stable_sort(faces->begin(), faces->end(),
                   [](const fkit::CachedFace& a, const fkit::CachedFace& b) {
                     int c = std::strcmp(a.path.c_str(), b.path.c_str());
                     return c != 0 ? c < 0 : a.index < b.index;
                   });
  faces->erase(std::unique(faces->begin(), faces->end(),
                           [](const fkit::CachedFace& a, const fkit::CachedFace& b) {
                             return a.path == b.path && a.index == b.index;
                           }),
               faces->end());
  return any;
}

std::vector<std::string> Strings(FcStrList* list) {
  std::vector<std::string> out;
  if (!list) return out;
  while (FcChar8* s = FcStrListNext(list)) out.emplace_back(reinterpret_cast<const char*>(s));
  FcStrListDone(list);
  return out;
}

// Every path the configuration's answers depend on, stamped: its files and
// folders with the folders holding them and every file they include, or
// would include once made; the configured font folders and those found in
// them; the cache folders and their files.
std::vector<fkit::PathStamp> StampConfiguration(FcConfig* config) {
  std::set<std::string> paths;
  const std::vector<std::string> files = Strings(FcConfigGetConfigFiles(config));
  std::vector<std::string> search;
  if (const char* path = std::getenv("FONTCONFIG_PATH")) {
    std::string all = path;
    for (size_t at = 0; at <= all.size();) {
      size_t colon = std::min(all.find(':', at), all.size());
      if (colon > at && all[at] == '/') search.push_back(all.substr(at, colon - at));
      at = colon + 1;
    }
  }
  if (!files.empty())
    search.push_back(files[0].substr(0, std::max<size_t>(files[0].rfind('/'), 1)));
  for (const std::string& file : files) {
    paths.insert(file);
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos && slash > 0) paths.insert(file.substr(0, slash));
    for (std::string& included : fkit::IncludedPaths(file, search)) paths.insert(included);
  }
  for (std::string& dir : Strings(FcConfigGetConfigDirs(config))) paths.insert(dir);
  for (std::string& dir : Strings(FcConfigGetFontDirs(config))) paths.insert(dir);
  for (std::string& dir : Strings(FcConfigGetCacheDirs(config))) {
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') paths.insert(dir + "/" + e->d_name);
      closedir(d);
    }
    paths.insert(dir);
  }
  std::vector<fkit::PathStamp> stamps;
  for (const std::string& path : paths)
    if (!path.empty() && path[0] == '/') stamps.push_back(fkit::StampOf(path));
  return stamps;
}

// The cache file of the runs before, while this configuration is in use.
// What fontconfig told this run (the faces, when the file did not hold,
// and answers it lacked) is written once, when the fonts are released,
// rather than the whole file again after every answer.
struct CacheSession {
  enum State { kUnread, kInUse, kNone } state = kUnread;
  bool unsaved = false;  // answers not yet in the file
  std::string file;
  fkit::FontCache cache;
} gCache;

// The cache when it can serve: the file when it still holds, else one made
// now from fontconfig and kept for the runs after; null when there is
// no cache folder, or fontconfig's configuration failed.
fkit::FontCache* Cache() {
  if (gCache.state == CacheSession::kUnread) {
    gCache.state = CacheSession::kNone;
    const std::string key = fkit::CacheKey(FcGetVersion());
    gCache.file = fkit::CacheFilePath(key);
    if (gCache.file.empty()) return nullptr;
    fkit::FontCache read;
    if (fkit::ReadFontCache(gCache.file, &read) && read.key == key &&
        fkit::StampsHold(read.stamps)) {
      gCache.cache = std::move(read);
      gCache.state = CacheSession::kInUse;
    } else if (FcConfig* config = Config(); config && !gStandInConfig) {
      fkit::FontCache made;
      made.key = key;
      // The cache's folder is made before the stamps are taken, as making
      // it may change a folder they hold.
      if (ListFaces(config, &made.faces) && fkit::MakeCacheFolder(gCache.file)) {
        made.stamps = StampConfiguration(config);
        gCache.cache = std::move(made);
        gCache.state = CacheSession::kInUse;
        gCache.unsaved = true;
      }
    }
  }
  return gCache.state == CacheSession::kInUse ? &gCache.cache : nullptr;
}

// The answer to a question, from the cache when it has it, else from
// fontconfig (kept in the cache for the runs after).
template <typename Ask>
bool Answer(const std::string& question, Ask ask, std::string* path, int* index) {
  fkit::FontCache* cache = Cache();
  if (cache) {
    const auto known = cache->answers.find(question);
    if (known != cache->answers.end()) {
      *path = known->second.path;
      *index = known->second.index;
      return known->second.found;
    }
  }
  Face face;
  const bool loaded = Config() != nullptr;
  const bool found = loaded && ask(&face);
  // Only what the machine's own configuration answered is kept.
  if (cache && loaded && !gStandInConfig) {
    cache->answers[question] =
        fkit::CachedAnswer{found, found ? face.file : "", found ? face.index : 0};
    gCache.unsaved = true;
  }
  *path = face.file;
  *index = face.index;
  return found;
}

}  // namespace

int FKIT_ListInstalledFaces(FKIT_Face** faces, int* count, int maxCollectionFaces) {
  if (!faces || !count) return 0;
  *faces = nullptr;
  *count = 0;
  std::vector<fkit::CachedFace> listed;
  const std::vector<fkit::CachedFace>* all = &listed;
  if (const fkit::FontCache* cache = Cache())
    all = &cache->faces;
  else if (!Config() || !ListFaces(Config(), &listed))
    return 0;
  std::vector<const fkit::CachedFace*> found;
  for (const fkit::CachedFace& f : *all)
    if (IsCollection(f.path) ? f.index < maxCollectionFaces : f.index == 0) found.push_back(&f);
  auto* out = static_cast<FKIT_Face*>(calloc(found.size() + 1, sizeof(FKIT_Face)));
  if (!out) return 0;
  for (size_t i = 0; i < found.size(); ++i) {
    out[i].path = strdup(found[i]->path.c_str());
    out[i].name = strdup(found[i]->name.c_str());
    out[i].index = found[i]->index;
    if (!out[i].path || !out[i].name) {
      FKIT_FreeFaceList(out, static_cast<int>(i) + 1);
      return 0;
    }
  }
  *faces = out;
  *count = static_cast<int>(found.size());
  return 1;
}

void FKIT_FreeFaceList(FKIT_Face* faces, int count) {
  if (!faces) return;
  for (int i = 0; i < count; ++i) {
    free(faces[i].path);
    free(faces[i].name);
  }
  free(faces);
}

void FKIT_FreePathList(char** paths) {
  if (!paths) return;
  for (char** p = paths; *p; ++p) free(*p);
  free(paths);
}

int FKIT_ReadFaceName(const char* path, int faceIndex, char* out, size_t capacity, int* faceCount) {
  if (out && capacity) out[0] = '\0';
  if (faceCount) *faceCount = 0;
  if (!path || faceIndex < 0) return FKIT_NOT_A_FONT;
  FILE* probe = fopen(path, "rb");
  if (!probe) return FKIT_CANNOT_OPEN;
  fclose(probe);
  FT_Library library = NameLibrary();
  if (!library) return FKIT_NOT_A_FONT;
  FT_Face face = nullptr;
  int result = FKIT_NOT_A_FONT;
  if (FT_New_Face(library, path, faceIndex, &face) == 0) {
    if (faceCount) *faceCount = static_cast<int>(std::max<FT_Long>(face->num_faces, 0));
    result = FKIT_NO_NAME;
    FT_UInt names = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < names; ++i) {
      FT_SfntName name;
      if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
      if (name.platform_id != TT_PLATFORM_MICROSOFT || name.language_id != 0x409 ||
          name.name_id != TT_NAME_ID_FULL_NAME)
        continue;
      // UTF-16 big-endian: keep the low byte of each character.
      std::string text;
      FT_UInt used = std::min<FT_UInt>(name.string_len, 1024);
      for (FT_UInt k = 0; k + 1 < used; k += 2) {
        char c = static_cast<char>(name.string[k + 1]);
        if (c == '\0') break;
        text.push_back(c);
      }
      CopyOut(text, out, capacity);
      result = FKIT_OK;
      break;
    }
    FT_Done_Face(face);
  }
  return result;
}

int FKIT_MatchFontAlias(const char* name, char* path, size_t capacity, int* faceIndex) {
  if (!name || !*name) return 0;
  std::string file;
  int index = 0;
  const bool found = Answer(
      std::string("alias", 6) + name,
      [&](Face* face) {
        std::string family = name;
        if (MatchAlias(family, -1, -1, face)) return true;
        int weight = -1, slant = -1;
        return StripStyle(&family, &weight, &slant) && MatchAlias(family, weight, slant, face);
      },
      &file, &index);
  if (!found) return 0;
  CopyOut(file, path, capacity);
  if (faceIndex) *faceIndex = index;
  return 1;
}

int FKIT_MatchFont(const char* name, char* path, size_t capacity, int* faceIndex) {
  if (!name || !*name) return 0;
  std::string file;
  int index = 0;
  if (!Answer(
          std::string("font", 5) + name, [&](Face* face) { return MatchFile(name, -1, -1, face); },
          &file, &index))
    return 0;
  CopyOut(file, path, capacity);
  if (faceIndex) *faceIndex = index;
  return 1;
}

namespace {

bool MatchStyle(const char* path, int faceIndex, int bold, int slanted, Face* face) {
  // The family fontconfig knows the face by.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = nullptr;
  if (pattern && objects) {
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(path));
    FcPatternAddInteger(pattern, FC_INDEX, faceIndex < 0 ? 0 : faceIndex);
    set = FcFontList(Config(), pattern, objects);
  }
  std::string family;
  FcChar8* name = nullptr;
  if (set && set->nfont > 0 &&
      FcPatternGetString(set->fonts[0], FC_FAMILY, 0, &name) == FcResultMatch)
    family = reinterpret_cast<const char*>(name);
  if (set) FcFontSetDestroy(set);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  if (family.empty()) return false;
  if (!MatchFile(family, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR,
                 slanted ? FC_SLANT_ITALIC : FC_SLANT_ROMAN, face))
    return false;
  // Only a face of that family that has the weight and slant will do.
  if (Lower(face->family) != Lower(family)) return false;
  if ((face->weight >= FC_WEIGHT_DEMIBOLD) != (bold != 0)) return false;
  return (face->slant != FC_SLANT_ROMAN) == (slanted != 0);
}

}  // namespace

int FKIT_MatchFamilyStyle(const char* path, int faceIndex, int bold, int slanted, char* out,
                          size_t capacity, int* outIndex) {
  if (!path || !*path) return 0;
  std::string question = std::string("style", 6) + path;
  question += '\0';
  question += std::to_string(faceIndex < 0 ? 0 : faceIndex);
  question += bold ? " bold" : " regular";
  question += slanted ? " slanted" : " upright";
  std::string file;
  int index = 0;
  if (!Answer(
          question, [&](Face* face) { return MatchStyle(path, faceIndex, bold, slanted, face); },
          &file, &index))
    return 0;
  CopyOut(file, out, capacity);
  if (outIndex) *outIndex = index;
  return 1;
}

void FKIT_ReleaseInstalledFonts(void) {
  if (gCache.unsaved) fkit::WriteFontCache(gCache.file, gCache.cache);
  if (gConfig) FcConfigDestroy(gConfig);
  gConfig = nullptr;
  if (gNames) FT_Done_FreeType(gNames);
  gNames = nullptr;
  gGeneric.clear();
  gCache = CacheSession{};
}
