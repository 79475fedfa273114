// Mapping metafile font names to font files, and the font-name map files
// that rename fonts when metafiles are read ("font_in.map") and written
// ("font_out.map").
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "fonts/font_internal.h"
#include "fonts/font_list.h"
#include "foundation/ut_resource.h"
#include "foundation/ut_string.h"
#include "foundation/ut_url.h"
#include "platform/fontkit/fkit_system.h"

namespace {

// A family name and the words an installed name must (1) or must not (0)
// hold to stand for it.
struct FamilyPattern {
  const char* name;
  const char* words[4];
  int flags[4];
  int count;
};

const FamilyPattern kFamilies[] = {
    {"century", {"century", "bold", "italic"}, {1, 0, 0}, 3},
    {"century bold", {"century", "bold", "italic"}, {1, 1, 0}, 3},
    {"century italic", {"century", "bold", "italic"}, {1, 0, 1}, 3},
    {"futura", {"futura", "bold", "light"}, {1, 0, 0}, 3},
    {"futura bold", {"futura", "bold", "light"}, {1, 1, 0}, 3},
    {"futura light", {"futura", "bold", "light"}, {1, 0, 1}, 3},
    {"monospace", {"monospace", "bold", "italic"}, {1, 0, 0}, 3},
    {"monospace bold", {"monospace", "bold", "italic"}, {1, 1, 0}, 3},
    {"monospace italic", {"monospace", "bold", "italic"}, {1, 0, 1}, 3},
    {"news", {"news", "light"}, {1, 0}, 2},
    {"news light", {"news", "light"}, {1, 1}, 2},
    {"ocr", {"ocr-b"}, {1}, 1},
    {"ocrc", {"ocr-b"}, {1}, 1},
    {"swiss", {"swiss", "bold", "italic", "condensed"}, {1, 0, 0, 0}, 4},
    {"swiss bold", {"swiss", "bold", "italic", "condensed"}, {1, 1, 0, 0}, 4},
    {"swiss italic", {"swiss", "bold", "italic", "condensed"}, {1, 0, 1, 0}, 4},
    {"swiss condensed", {"swiss", "bold", "italic", "condensed"}, {1, 0, 0, 1}, 4},
    {"swiss condensed bold", {"swiss", "bold", "italic", "condensed"}, {1, 1, 0, 1}, 4},
    {"swiss condensed italic", {"swiss", "bold", "italic", "condensed"}, {1, 0, 1, 1}, 4},
};

struct FaceName {
  const char* name;
  const char* face;
};

const FaceName kFaces[] = {
    {"Times Roman", "Dutch 801 Roman SWA"},
    {"Times New Roman", "Dutch 801 Roman SWA"},
    {"Times", "Dutch 801 Roman SWA"},
    {"Times Bold", "Dutch 801 Bold SWA"},
    {"Times New Roman Bold", "Dutch 801 Bold SWA"},
    {"Times Italic", "Dutch 801 Italic SWA"},
    {"Times New Roman Italic", "Dutch 801 Italic SWA"},
    {"Times BoldItalic", "Dutch 801 Bold Italic SWA"},
    {"Helvetica", "Swiss 721 SWA"},
    {"Helvetica Bold", "Swiss 721 Bold SWA"},
    {"Helvetica Oblique", "Swiss 721 Oblique SWA"},
    {"Helvetica BoldOblique", "Swiss 721 Bold Oblique SWA"},
    {"Courier", "Courier SWA"},
    {"Courier Bold", "Courier Bold SWA"},
    {"Courier Oblique", "Courier Italic SWA"},
    {"Courier BoldOblique", "Courier Bold Italic SWA"},
    {"Symbol", "Symbol Set SWA"},
    {"OCRB", "OCR-B 10 Pitch BT"},
};

// A name as the tables compare it: without case, and without the hyphens,
// blanks and underscores that spellings of one face differ by
// ("Helvetica-Oblique", "Helvetica Oblique", "HelveticaOblique",
// "helvetica_oblique").
bool IsNameGap(char c) {
  return c == '-' || c == ' ' || c == '\t' || c == '_';
}

}  // namespace

std::string FONT_NameKey(const std::string& name) {
  std::string key;
  for (char c : name)
    if (!IsNameGap(c))
      key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return key;
}

namespace {

// Whether the name compares as the key does, without making its key: the
// whole font list is walked for a name.
bool HasNameKey(const char* name, const std::string& key) {
  size_t i = 0;
  for (const char* p = name; *p; ++p) {
    if (IsNameGap(*p)) continue;
    if (i == key.size() ||
        static_cast<char>(std::tolower(static_cast<unsigned char>(*p))) != key[i])
      return false;
    ++i;
  }
  return i == key.size();
}

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Take(FONT_Entry* e, const char** file, int* index) {
  if (!e) return false;
  FONT_ResolveStandIn(e);
  *file = e->fontFile;
  *index = e->collectionIndex;
  return true;
}

bool TakeNamed(const char* name, const char** file, int* index) {
  FONT_Entry* e = nullptr;
  FONT_FindFontEntry(name, &e);
  return Take(e, file, index);
}

// An installed face that fontconfig offers as the name's stand-in.
bool TakeAlias(const char* name, const char** file, int* index) {
  char path[1024];
  int face = 0;
  if (!FKIT_MatchFontAlias(name, path, sizeof path, &face)) return false;
  return Take(FONT_FindFileEntry(path, face), file, index);
}

// The default face's family in the weight and slant the name asks for
// ("bold"; "italic" or "oblique"), when that family has such a face.
bool TakeStyledDefault(const std::string& lower, const char** file, int* index) {
  bool bold = lower.find("bold") != std::string::npos;
  bool slanted =
      lower.find("italic") != std::string::npos || lower.find("oblique") != std::string::npos;
  const FONT_Entry* def = FONT_GetDefaultEntry();
  if ((!bold && !slanted) || !def) return false;
  char path[1024];
  int face = 0;
  if (!FKIT_MatchFamilyStyle(def->fontFile, def->collectionIndex, bold, slanted, path, sizeof path,
                             &face))
    return false;
  return Take(FONT_FindFileEntry(path, face), file, index);
}

// What a name no table row or installed name stands for gets: the installed
// face fontconfig offers for it, else the default family's face of the
// asked weight and slant.
bool TakeStandIn(const std::string& name, const std::string& lower, const char** file, int* index) {
  return TakeAlias(name.c_str(), file, index) || TakeStyledDefault(lower, file, index);
}

// --- map files -------------------------------------------------------------

constexpr int kLineLength = 2046;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// One line of a map file into key and value; false for comments and lines
// without a key or a value.
bool ParseMapLine(std::string line, std::string* key, std::string* value) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  line = Trim(line);
  if (line.empty() || line[0] == '#') return false;
  std::string rest;
  if (line[0] == '"') {
    size_t close = line.find('"', 1);
    if (close == std::string::npos) return false;
    *key = line.substr(1, close - 1);
    rest = line.substr(close + 1);
  } else {
    size_t quote = line.find('"');
    if (quote == std::string::npos) return false;
    *key = Trim(line.substr(0, quote));
    rest = line.substr(quote + 1);
  }
  rest = Trim(rest);
  if (!rest.empty() && rest[0] == '"') rest.erase(0, 1);
  *value = rest.substr(0, rest.find('"'));
  return !key->empty() && !value->empty();
}

void FreeTable(FONT_MapTable* table) {
  for (int i = 0; i < table->count; ++i) {
    free(table->entries[i].key);
    free(table->entries[i].value);
  }
  free(table->entries);
  *table = FONT_MapTable{};
}

bool AppendMapping(FONT_MapTable* table, const std::string& key, const std::string& value) {
  auto* grown = static_cast<FONT_MapEntry*>(
      realloc(table->entries, (static_cast<size_t>(table->count) + 1) * sizeof(FONT_MapEntry)));
  if (!grown) return false;
  table->entries = grown;
  FONT_MapEntry& e = grown[table->count];
  e.key = UT_StrDup(key.c_str());
  e.value = UT_StrDup(value.c_str());
  ++table->count;
  return e.key && e.value;
}

void LoadMapTable(FONT_MapTable* table, const char* fileName) {
  char resolved[AP_RESOURCE_PATH_SIZE];
  if (UT_ResolveResourcePath(fileName, AP_RESOURCE_FONTS, resolved, sizeof resolved) != 0) return;
  // A font directory on a web server waits for the remote file store; until
  // then such a map file is not read.
  if (UT_GetUrlScheme(resolved, nullptr)) return;
  FILE* f = fopen(resolved, "r");
  if (!f) return;
  char line[kLineLength + 1];
  while (fgets(line, sizeof line, f)) {
    std::string key, value;
    if (!ParseMapLine(line, &key, &value)) continue;
    if (!AppendMapping(table, key, value)) {
      FreeTable(table);
      break;
    }
  }
  fclose(f);
}

}  // namespace

namespace {

// The name with runs of spaces made one.
std::string OneSpaced(const char* asked) {
  std::string name;
  for (const char* p = asked; *p; ++p)
    if (*p != ' ' || name.empty() || name.back() != ' ') name.push_back(*p);
  return name;
}

// The name one-spaced, and spelled as the family or face table spells it
// when it differs from a row only by hyphens, blanks, underscores or case:
// every spelling of a row's name then asks fontconfig for its stand-in
// alike.
std::string Spelled(const char* asked) {
  const std::string name = OneSpaced(asked);
  const std::string key = FONT_NameKey(name);
  if (key.empty()) return name;
  for (const FamilyPattern& family : kFamilies)
    if (HasNameKey(family.name, key)) return family.name;
  for (const FaceName& face : kFaces)
    if (HasNameKey(face.name, key)) return face.name;
  return name;
}

// The first entry whose name differs from the asked one only by hyphens,
// blanks, underscores or case ("Helvetica-Oblique" for "HelveticaOblique"),
// or null.
FONT_Entry* SameNamedEntry(const std::string& name) {
  const std::string key = FONT_NameKey(name);
  if (key.empty()) return nullptr;
  if (FONT_IndexInStep()) {
    const auto& first = FONT_Module().firstByKey;
    const auto found = first.find(key);
    return found == first.end() ? nullptr : found->second;
  }
  for (FONT_Entry* e = FONT_Module().list->first; e; e = e->next)
    if (HasNameKey(e->name, key)) return e;
  return nullptr;
}

// The entries holding the word, the list looked through as far as it has
// grown since the last asking; null when the index is not in step or memory
// ran out (the caller then walks the list).
const FONT_WordHits* EntriesWithWord(const char* word) {
  FONT_State& m = FONT_Module();
  if (!FONT_IndexInStep()) return nullptr;
  FONT_WordHits* hits = nullptr;
  try {
    for (FONT_WordHits& h : m.wordHits)
      if (h.word == word) hits = &h;
    if (!hits) {
      m.wordHits.emplace_back();
      hits = &m.wordHits.back();
      hits->word = word;
    }
    FONT_Entry* e = hits->lastScanned ? hits->lastScanned->next : m.list->first;
    for (; e; e = e->next) {
      const size_t position = hits->scanned;
      if (m.foldedNames[position].find(word) != std::string::npos)
        hits->hits.emplace_back(position, e);
      hits->scanned = position + 1;
      hits->lastScanned = e;
    }
    return hits;
  } catch (const std::bad_alloc&) {
    m.wordHits.clear();
    return nullptr;
  }
}

// The first entry a family row stands for, or null.
FONT_Entry* FirstOfFamily(const FamilyPattern& family) {
  const FONT_State& m = FONT_Module();
  // Every row's leading word is one its entries must hold.
  if (family.flags[0]) {
    if (const FONT_WordHits* hits = EntriesWithWord(family.words[0])) {
      for (const auto& [position, e] : hits->hits)
        if (FONT_MatchFoldedWords(m.foldedNames[position], family.words, family.flags,
                                  family.count))
          return e;
      return nullptr;
    }
  }
  std::string scratch;
  size_t position = 0;
  for (FONT_Entry* e = m.list->first; e; e = e->next, ++position)
    if (FONT_MatchFoldedWords(FONT_FoldedName(e, position, &scratch), family.words, family.flags,
                              family.count))
      return e;
  return nullptr;
}

// What the tables and the list make of a name; kStandIn when only the
// installed stand-in can answer, which the list and the order of its
// entries no longer change.
enum class Mapping { kMapped, kStandIn };

Mapping MapByName(const std::string& name, const std::string& lower, const char** fontFile,
                  int* collectionIndex) {
  // A known name spelled otherwise takes that name's face.
  if (FONT_Entry* known = SameNamedEntry(name))
    return Take(known, fontFile, collectionIndex) ? Mapping::kMapped : Mapping::kStandIn;

  for (const FamilyPattern& family : kFamilies) {
    if (lower != family.name) continue;
    FONT_Entry* e = FirstOfFamily(family);
    return e && Take(e, fontFile, collectionIndex) ? Mapping::kMapped : Mapping::kStandIn;
  }

  for (const FaceName& face : kFaces) {
    if (name != face.name) continue;
    // The face of the table when installed, else the installed stand-in
    // for the name the text asked for.
    return TakeNamed(face.face, fontFile, collectionIndex) ? Mapping::kMapped : Mapping::kStandIn;
  }

  std::string scratch;
  size_t position = 0;
  for (FONT_Entry* e = FONT_Module().list->first; e; e = e->next, ++position) {
    const std::string_view entry = FONT_FoldedName(e, position, &scratch);
    if (entry.find(lower) != std::string_view::npos || lower.find(entry) != std::string::npos)
      return Take(e, fontFile, collectionIndex) ? Mapping::kMapped : Mapping::kStandIn;
  }
  bool bold = lower.find("bold") != std::string::npos;
  bool italic = lower.find("italic") != std::string::npos;
  if (bold || italic) {
    const char* face = bold ? (italic ? "Arial Bold Italic" : "Arial Bold") : "Arial Italic";
    if (TakeNamed(face, fontFile, collectionIndex)) return Mapping::kMapped;
  }
  return Mapping::kStandIn;
}

}  // namespace

bool FONT_MapFace(const char* asked, const char** fontFile, int* collectionIndex) {
  if (!asked || !*asked || !FONT_Module().list) return false;
  const std::string name = Spelled(asked);
  const std::string lower = Lower(name);
  return MapByName(name, lower, fontFile, collectionIndex) == Mapping::kMapped ||
         TakeStandIn(name, lower, fontFile, collectionIndex);
}

bool FONT_MapFaceLater(const char* asked, const char** fontFile, int* collectionIndex,
                       bool* standIn) {
  *standIn = false;
  if (!asked || !*asked || !FONT_Module().list) return false;
  const std::string name = Spelled(asked);
  if (MapByName(name, Lower(name), fontFile, collectionIndex) == Mapping::kMapped) return true;
  *standIn = true;
  return false;
}

bool FONT_ResolveStandIn(FONT_Entry* entry) {
  if (!entry || !entry->standIn) return true;
  entry->standIn = 0;
  const std::string name = OneSpaced(entry->name);
  const char* file = nullptr;
  int index = -1;
  if (!TakeStandIn(name, Lower(name), &file, &index)) return true;
  if (!UT_StrReplace(&entry->fontFile, file)) return false;
  entry->collectionIndex = index;
  return true;
}

int FONT_MapFaceName(const char* name, char** fontFile) {
  const char* file = nullptr;
  int index = -1;
  FONT_GetFontList();  // built first when it is wanted
  if (fontFile && FONT_MapFace(name, &file, &index)) {
    char* copy = UT_StrDup(file);
    if (copy) *fontFile = copy;
  }
  return 0;
}

void FONT_FreeMapTables(void) {
  for (FONT_MapTable& table : FONT_Module().maps) FreeTable(&table);
}

namespace {

// The side's table. A side whose table holds no mapping has its map file
// looked for (and read) again, so that a map file made while the program
// runs is found by the next look-up; a read one is kept.
const FONT_MapTable& ReadyMapTable(int side) {
  FONT_MapTable& table = FONT_Module().maps[side];
  if (table.count == 0)
    LoadMapTable(&table, side == FONT_MAP_INPUT ? "font_in.map" : "font_out.map");
  return table;
}

const char* FindMapping(const FONT_MapTable& table, const char* name) {
  for (int i = 0; i < table.count; ++i)
    if (FONT_EqualNoCase(table.entries[i].key, name)) return table.entries[i].value;
  return nullptr;
}

bool IsMapSide(int side) {
  return side == FONT_MAP_INPUT || side == FONT_MAP_OUTPUT;
}

}  // namespace

const char* FONT_LookupMapFile(const char* name, int side) {
  if (!name || !*name || !IsMapSide(side)) return nullptr;
  return FindMapping(ReadyMapTable(side), name);
}

int FONT_MapNamesThroughFile(char** names, int side) {
  if (!names || !IsMapSide(side)) return 0;
  // One look for the file serves the whole list: a metafile's font list
  // names a few fonts, each of which would otherwise ask for it again.
  const FONT_MapTable* table = nullptr;
  for (char** name = names; *name; ++name) {
    if (!**name) continue;
    if (!table) table = &ReadyMapTable(side);
    const char* replacement = FindMapping(*table, *name);
    if (!replacement) continue;
    char* copy = UT_StrDup(replacement);
    if (!copy) return 1;
    free(*name);
    *name = copy;
  }
  return 0;
}
