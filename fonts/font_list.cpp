// The list of known fonts: installed faces found through the platform's
// font list and the application's font directory, then the names metafiles
// commonly use, each mapped to an installed face.
#include "fonts/font_list.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "fonts/font_internal.h"
#include "foundation/ut_error.h"
#include "foundation/ut_file.h"
#include "foundation/ut_list.h"
#include "foundation/ut_resource.h"
#include "foundation/ut_string.h"
#include "platform/fontkit/fkit_system.h"
#include "platform/fontkit/tdis.h"

namespace {

// A collection header may claim as many faces as its size allows; real ones
// hold a few dozen at most.
constexpr int kMaxCollectionFaces = 256;

const char* const kFamilyNames[] = {"Century",
                                    "Century Bold",
                                    "Century Italic",
                                    "Futura",
                                    "Futura Bold",
                                    "Futura Light",
                                    "Monospace",
                                    "Monospace Bold",
                                    "Monospace Italic",
                                    "News",
                                    "News Light",
                                    "OCR",
                                    "OCRC",
                                    "Swiss",
                                    "Swiss Bold",
                                    "Swiss Condensed",
                                    "Swiss Condensed Bold",
                                    "Swiss Condensed Italic",
                                    "Swiss Italic"};

const char* const kPostScriptNames[] = {"Times-Roman",
                                        "Times-Bold",
                                        "Times-Italic",
                                        "Times-BoldItalic",
                                        "Helvetica",
                                        "Helvetica-Bold",
                                        "Helvetica-Oblique",
                                        "Helvetica-BoldOblique",
                                        "Courier",
                                        "Courier-Bold",
                                        "Courier-Oblique",
                                        "Courier-BoldOblique",
                                        "Symbol",
                                        "OCRB"};

std::string Lower(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void FreeEntry(FONT_Entry* e) {
  free(e->displayName);
  free(e->name);
  free(e->fontFile);
  free(e);
}

// folded, when given, is the name lower-cased already; it is taken over.
FONT_Entry* AppendEntry(const char* name, const char* file, int collectionIndex,
                        std::string* folded = nullptr) {
  FONT_List* list = FONT_Module().list;
  if (!list) return nullptr;
  auto* e = static_cast<FONT_Entry*>(calloc(1, sizeof(FONT_Entry)));
  if (!e) return nullptr;
  e->name = UT_StrDup(name);
  e->fontFile = UT_StrDup(file);
  if (!e->name || !e->fontFile) {
    FreeEntry(e);
    return nullptr;
  }
  e->fontKind = 3;
  e->secondKind = 4;
  e->collectionIndex = collectionIndex;
  UT_InPlaceList<FONT_Entry, &FONT_Entry::next, &FONT_Entry::prev>::Append(list->first, list->last,
                                                                           e);
  // The index stays in step with the list, or (memory ran out once) is not
  // used again: its folded names then stay fewer than the entries.
  FONT_State& m = FONT_Module();
  if (FONT_IndexInStep()) {
    try {
      std::string own = folded ? std::move(*folded) : Lower(name);
      m.firstByName.emplace(own, e);
      m.firstByKey.emplace(FONT_NameKey(name), e);
      m.foldedNames.push_back(std::move(own));
    } catch (const std::bad_alloc&) {
      m.foldedNames.clear();
    }
  }
  ++list->count;
  return e;
}

// Enters a face whose full name no entry has yet; false only when memory
// runs out.
bool AddFace(const char* name, const char* path, int collectionIndex) {
  // While the index is in step, one lower-casing serves the look-up and the
  // new entry, and the scan's names stay out of the recently found ones.
  if (name && FONT_IndexInStep()) {
    try {
      std::string folded = Lower(name);
      if (FONT_Module().firstByName.count(folded)) return true;
      return AppendEntry(name, path, collectionIndex, &folded) != nullptr;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  FONT_Entry* existing = nullptr;
  FONT_FindFontEntry(name, &existing);
  return existing || AppendEntry(name, path, collectionIndex);
}

bool NameHas(const std::string& lowerName, const char* part) {
  return lowerName.find(part) != std::string::npos;
}

// Enters every face of one font file whose full name is new. False only
// when memory runs out (the scan then ends); unreadable or damaged files are
// reported and skipped.
bool ScanFontFile(const char* path, bool collection) {
  char name[1025];
  int faces = 0;
  int first = FKIT_ReadFaceName(path, 0, name, sizeof name, &faces);
  if (first == FKIT_CANNOT_OPEN) {
    UT_Diagnostic("Error opening %s\n", path);
    return true;
  }
  if (first == FKIT_NOT_A_FONT) {
    UT_Diagnostic("[FONT_BuildFontList] ***Damaged font file %s skipped***\n", path);
    return true;
  }
  int count = collection ? faces : 1;
  if (count > kMaxCollectionFaces) {
    UT_Diagnostic(
        "[FONT_BuildFontList] ***Font collection %s: only the first %d of %d faces listed***\n",
        path, kMaxCollectionFaces, count);
    count = kMaxCollectionFaces;
  }
  for (int i = 0; i < count; ++i) {
    int result = i == 0 ? first : FKIT_ReadFaceName(path, i, name, sizeof name, nullptr);
    if (result != FKIT_OK || name[0] == '\0') continue;
    if (!AddFace(name, path, collection ? i : -1)) return false;
  }
  return true;
}

// The path holds ".ttc" or ".otc" in any case; looked for in place, as every
// installed face's path is asked.
bool IsCollectionPath(const char* path) {
  for (const char* p = path; p[0] && p[1] && p[2] && p[3]; ++p) {
    if (p[0] != '.') continue;
    const char a = static_cast<char>(std::tolower(static_cast<unsigned char>(p[1])));
    if ((a == 't' || a == 'o') && std::tolower(static_cast<unsigned char>(p[2])) == 't' &&
        std::tolower(static_cast<unsigned char>(p[3])) == 'c')
      return true;
  }
  return false;
}

// Scans the files of a directory, sorted by name so that the order does not
// depend on the directory's.
void ScanDirectory(const char* directory) {
  UT_DirListing listing;
  if (!UT_ListDirectory(directory, &listing) && listing.count == 0) return;
  std::vector<std::string> names;
  for (UT_DirEntry* e = listing.first; e; e = e->next) names.push_back(e->name);
  UT_FreeDirectoryListing(&listing);
  std::sort(names.begin(), names.end());
  std::string dir = directory;
  for (const std::string& n : names) {
    std::string lower = Lower(n.c_str());
    bool ttf = NameHas(lower, ".ttf"), ttc = NameHas(lower, ".ttc");
    if (!ttf && !ttc) continue;
    if (!ScanFontFile((dir + n).c_str(), ttc && !ttf)) return;
  }
}

// The installed faces as fontconfig's cache names them: no font file is
// opened until a text needs its face.
void ScanInstalledFonts() {
  FKIT_Face* faces = nullptr;
  int count = 0;
  if (!FKIT_ListInstalledFaces(&faces, &count, kMaxCollectionFaces)) return;
  for (int i = 0; i < count; ++i) {
    if (!AddFace(faces[i].name, faces[i].path,
                 IsCollectionPath(faces[i].path) ? faces[i].index : -1))
      break;
  }
  FKIT_FreeFaceList(faces, count);
}

// "Arial"; else an Arial Black, Bold or Italic face; else an entry named
// "Arial" on the installed face that fontconfig offers for it, its alias or
// the machine's usual face (so texts and exports keep the name, and styled
// names find the family's bold and italic faces); else the first entry.
FONT_Entry* ChooseDefaultEntry() {
  FONT_Entry* entry = nullptr;
  FONT_FindFontEntry("Arial", &entry);
  if (entry) return entry;
  // One walk of the list for the three styles, in their order of choice.
  FONT_Entry* styled[3] = {};
  std::string scratch;
  size_t position = 0;
  for (FONT_Entry* e = FONT_Module().list->first; e && !styled[0]; e = e->next, ++position) {
    const std::string_view name = FONT_FoldedName(e, position, &scratch);
    if (name.find("arial") == std::string_view::npos) continue;
    const bool black = name.find("black") != std::string_view::npos;
    const bool bold = name.find("bold") != std::string_view::npos;
    const bool italic = name.find("italic") != std::string_view::npos;
    const bool rows[3] = {black && !bold && !italic, !black && bold && !italic,
                          !black && !bold && italic};
    for (int i = 0; i < 3; ++i)
      if (rows[i] && !styled[i]) styled[i] = e;
  }
  for (FONT_Entry* e : styled)
    if (e) return e;
  char path[1024];
  int index = 0;
  FONT_Entry* standIn = nullptr;
  if (FKIT_MatchFont("Arial", path, sizeof path, &index) &&
      (standIn = FONT_FindFileEntry(path, index)) &&
      (entry = AppendEntry("Arial", standIn->fontFile, standIn->collectionIndex)))
    return entry;
  return FONT_Module().list->first;
}

// Names metafiles use get entries of their own; fontconfig is asked for a
// name's stand-in only when a text uses the entry.
void AddNames(const char* const* names, size_t count) {
  const FONT_Entry* def = FONT_GetDefaultEntry();
  if (!def) return;
  for (size_t i = 0; i < count; ++i) {
    FONT_Entry* entry = nullptr;
    FONT_FindFontEntry(names[i], &entry);
    if (entry) continue;
    const char* file = def->fontFile;
    int index = def->collectionIndex;
    bool standIn = false;
    FONT_MapFaceLater(names[i], &file, &index, &standIn);
    if (!(entry = AppendEntry(names[i], file, index))) return;
    entry->standIn = standIn ? 1 : 0;
  }
}

// The last names found and their entries: texts ask for the same few names
// again and again, often two or three in turn. Entries are only ever
// appended to the list and all freed with it, so the first entry of a name
// stays the first while the list lives; the list it was found in tells a
// list freed and made again.
struct FoundName {
  const FONT_List* list = nullptr;
  std::string name;
  FONT_Entry* entry = nullptr;
};
struct FoundNames {
  FoundName names[8];
  size_t next = 0;  // the one replaced next
} gLastFound;

}  // namespace

FONT_State& FONT_Module() {
  static FONT_State state;
  return state;
}

bool FONT_EqualNoCase(const char* a, const char* b) {
  return a && b && strcasecmp(a, b) == 0;
}

bool FONT_MatchFoldedWords(std::string_view folded, const char* const* words, const int* flags,
                           int count) {
  for (int i = 0; i < count; ++i)
    if ((folded.find(words[i]) != std::string_view::npos) != (flags[i] != 0)) return false;
  return true;
}

bool FONT_IndexInStep(void) {
  const FONT_State& m = FONT_Module();
  return m.list && m.foldedNames.size() == static_cast<size_t>(m.list->count);
}

std::string_view FONT_FoldedName(const FONT_Entry* entry, size_t position, std::string* scratch) {
  const FONT_State& m = FONT_Module();
  if (FONT_IndexInStep() && position < m.foldedNames.size()) return m.foldedNames[position];
  *scratch = Lower(entry->name);
  return *scratch;
}

FONT_Entry* FONT_FindFileEntry(const char* path, int collectionIndex) {
  FONT_List* list = FONT_Module().list;
  if (!list || !path) return nullptr;
  // An entry waiting for its stand-in holds, and gets, a file an earlier
  // entry holds, so it is never the first with it.
  for (FONT_Entry* e = list->first; e; e = e->next) {
    if (e->standIn) continue;
    int index = e->collectionIndex < 0 ? 0 : e->collectionIndex;
    if (strcmp(e->fontFile, path) == 0 && index == (collectionIndex < 0 ? 0 : collectionIndex))
      return e;
  }
  return nullptr;
}

namespace {

// The default face: its entry while the list holds it, and its name, which
// every new text bundle takes and which outlives the list.
struct DefaultFace {
  FONT_Entry* entry;
  char name[256];
};

DefaultFace& Default() {
  static DefaultFace face{};
  return face;
}

// Whether the list is built on first need, and how often it was built.
struct Building {
  bool whenNeeded = false;
  long count = 0;
} gBuilding;

// The list; when its building was deferred, this first need builds it.
FONT_List* NeededList() {
  FONT_State& m = FONT_Module();
  if (!m.list && gBuilding.whenNeeded) FONT_BuildFontList();
  return m.list;
}

const char kDefaultFaceMark[] = "(default face)";
FONT_Entry gEntryByName{};

// The entry of a name as a text finds it: the list's, else one added for it.
FONT_Entry* FindOrAdd(const char* name) {
  FONT_Entry* entry = nullptr;
  if (FONT_FindFontEntry(name, &entry)) return nullptr;
  if (!entry) FONT_AddFontEntry(name, &entry);
  return entry;
}

}  // namespace

FONT_Entry* FONT_BuildFontList(void) {
  FONT_State& m = FONT_Module();
  if (!m.list) {
    m.list = static_cast<FONT_List*>(calloc(1, sizeof(FONT_List)));
    if (!m.list) return nullptr;
    ++gBuilding.count;
  }
  DefaultFace* defaults = &Default();
  ScanInstalledFonts();
  char directory[1024];
  if (UT_ResolveResourcePath(nullptr, AP_RESOURCE_FONTS, directory, sizeof directory) == 0) {
    ScanDirectory(directory);
    if (m.list->first) {
      defaults->entry = ChooseDefaultEntry();
      snprintf(defaults->name, sizeof defaults->name, "%s", defaults->entry->name);
    }
    AddNames(kFamilyNames, std::size(kFamilyNames));
    AddNames(kPostScriptNames, std::size(kPostScriptNames));
    TDIS_SelectTechnology(3, 1);
  }
  // Names asked for before the list was built get their entries now, in
  // their order, as they would have then.
  std::vector<std::string> waiting;
  waiting.swap(m.waitingNames);
  m.waitingSet.clear();
  for (const std::string& name : waiting) FindOrAdd(name.c_str());
  return m.list->first;
}

int FONT_FreeFontList(void) {
  FONT_State& m = FONT_Module();
  FONT_ReleaseLoadedData();
  FONT_FreeFileCache();
  if (m.list) {
    for (FONT_Entry* e = m.list->first; e;) {
      FONT_Entry* next = e->next;
      FreeEntry(e);
      e = next;
    }
    free(m.list);
  }
  gLastFound = FoundNames{};
  Default().entry = nullptr;
  gBuilding.whenNeeded = false;
  FONT_FreeMapTables();
  m = FONT_State{};
  TDIS_FreeFontState();
  FKIT_ReleaseInstalledFonts();
  return 0;
}

void FONT_BuildFontListWhenNeeded(void) {
  gBuilding.whenNeeded = true;
}

int FONT_FontListBuilt(void) {
  return FONT_Module().list ? 1 : 0;
}

long FONT_FontListBuildCount(void) {
  return gBuilding.count;
}

FONT_List* FONT_GetFontList(void) {
  return NeededList();
}

FONT_Entry* FONT_GetDefaultEntry(void) {
  return NeededList() ? Default().entry : nullptr;
}

const char* FONT_DefaultFontName(void) {
  NeededList();
  return Default().name;
}

const char* FONT_DefaultFaceMark(void) {
  return kDefaultFaceMark;
}

FONT_Entry* FONT_EntryByName(void) {
  return &gEntryByName;
}

int FONT_FindFontEntryLater(const char* name, FONT_Entry** entry) {
  if (entry) *entry = nullptr;
  if (!name || !entry) return 1;
  FONT_State& m = FONT_Module();
  if (m.list || !gBuilding.whenNeeded) {
    *entry = FindOrAdd(name);
    return *entry ? 0 : 1;
  }
  // A name queued already finds the entry its first asking makes; the last
  // one queued (every text of a picture often names the same font) is told
  // without hashing.
  if (name != kDefaultFaceMark && (m.waitingNames.empty() || m.waitingNames.back() != name)) {
    // Memory running out here builds the list at once, which then needs
    // the queue no more.
    try {
      if (m.waitingSet.emplace(name).second) m.waitingNames.emplace_back(name);
    } catch (const std::bad_alloc&) {
      *entry = FindOrAdd(name);
      return *entry ? 0 : 1;
    }
  }
  *entry = &gEntryByName;
  return 0;
}

const char* FONT_GetDefaultFaceName(void) {
  return FONT_GetDefaultEntry() ? Default().name : nullptr;
}

namespace {

void Remember(const FONT_List* list, const char* name, FONT_Entry* entry) {
  FoundName& slot = gLastFound.names[gLastFound.next];
  gLastFound.next = (gLastFound.next + 1) % std::size(gLastFound.names);
  try {
    slot = FoundName{list, name, entry};
  } catch (const std::bad_alloc&) {
    slot = FoundName{};
  }
}

}  // namespace

int FONT_FindFontEntry(const char* name, FONT_Entry** entry) {
  if (entry) *entry = nullptr;
  if (!name) return 1;
  if (name == kDefaultFaceMark) {
    if (entry) *entry = FONT_GetDefaultEntry();
    return 0;
  }
  FONT_List* list = NeededList();
  if (!list || !entry) return 0;
  for (const FoundName& found : gLastFound.names) {
    if (found.list == list && found.entry && found.name == name) {
      *entry = found.entry;
      FONT_ResolveStandIn(found.entry);
      return 0;
    }
  }
  std::string wanted;
  try {
    wanted = Lower(name);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (FONT_IndexInStep()) {
    const FONT_State& m = FONT_Module();
    const auto found = m.firstByName.find(wanted);
    if (found == m.firstByName.end()) return 0;
    FONT_Entry* e = found->second;
    *entry = e;
    FONT_ResolveStandIn(e);
    Remember(list, name, e);
    return 0;
  }
  for (FONT_Entry* e = list->first; e; e = e->next) {
    if (FONT_EqualNoCase(e->name, name)) {
      *entry = e;
      FONT_ResolveStandIn(e);
      Remember(list, name, e);
      break;
    }
  }
  return 0;
}

int FONT_AddFontEntry(const char* name, FONT_Entry** entry) {
  if (entry) *entry = nullptr;
  FONT_Entry* def = FONT_GetDefaultEntry();
  if (!name || !def) return 1;
  if (name == kDefaultFaceMark) {
    if (entry) *entry = def;
    return 0;
  }
  const char* file = def->fontFile;
  int index = def->collectionIndex;
  FONT_MapFace(name, &file, &index);
  FONT_Entry* e = AppendEntry(name, file, index);
  if (!e) return 1;
  if (entry) *entry = e;
  return 0;
}

int FONT_GetEntryName(const char** name, const FONT_Entry* entry) {
  if (name) *name = nullptr;
  if (!entry) return 1;
  if (name) *name = entry->displayName;
  return 0;
}

int FONT_GetFontNames(char*** names, int* count) {
  if (!names || !count) return 1;
  *names = nullptr;
  *count = 0;
  FONT_List* list = NeededList();
  int n = list ? list->count : 0;
  auto** out = static_cast<char**>(calloc(static_cast<size_t>(n) + 1, sizeof(char*)));
  if (!out) return 1;
  int i = 0;
  for (FONT_Entry* e = list ? list->first : nullptr; e && i < n; e = e->next, ++i) {
    out[i] = UT_StrDup(e->name);
    if (!out[i]) {
      UT_StrArrayFreeItems(out, 1);
      return 1;
    }
  }
  *names = out;
  *count = i;
  return 0;
}
