// The font module's process-wide record, shared by its units.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fonts/font_list.h"

struct FONT_MapEntry {
  char* key;
  char* value;
};

struct FONT_MapTable {
  FONT_MapEntry* entries;
  int count;
};

struct FONT_LoadedData {
  FILE* file;
  unsigned char* buffer;
  size_t size;
  int encoding;  // the encoding the kit accepted
  FONT_Entry* entry;
  int cached;  // the buffer (and the open file) belong to the file cache, not to this record
};

// The entries whose lower-cased name holds a word, with their positions,
// in the list's order, as far as the list was looked through for it.
struct FONT_WordHits {
  std::string word;
  size_t scanned = 0;  // entries looked through
  FONT_Entry* lastScanned = nullptr;
  std::vector<std::pair<size_t, FONT_Entry*>> hits;
};

struct FONT_State {
  FONT_List* list;
  FONT_LoadedData loaded;
  FONT_MapTable maps[2];
  // Each entry's name lower-cased, in the list's order, and the first entry
  // of each lower-cased name and of each spelling key (FONT_NameKey): every
  // name a drawing or the start-up asks for would otherwise walk the list,
  // which with many faces installed costs more than all else. They answer
  // while they are in step with the list (FONT_IndexInStep).
  std::vector<std::string> foldedNames;
  std::unordered_map<std::string, FONT_Entry*> firstByName, firstByKey;
  // For the leading word of each family row (FONT_MapFace), the entries
  // that hold it: the rows sharing a word then look through those alone,
  // not each through the whole list. Used while the index is in step.
  std::vector<FONT_WordHits> wordHits;
  // Names whose entries are looked for once the list is built, each once,
  // in the order first asked for; the set tells a name queued already.
  std::vector<std::string> waitingNames;
  std::unordered_set<std::string> waitingSet;
};

FONT_State& FONT_Module();

// The face a name maps to: its file and collection index. False when no
// face matches (the caller then uses the default entry's).
bool FONT_MapFace(const char* name, const char** fontFile, int* collectionIndex);
// As FONT_MapFace, but where only fontconfig's stand-in for the name would
// answer, sets standIn and asks nothing: FONT_ResolveStandIn asks when the
// entry's file is first wanted, with the same answer.
bool FONT_MapFaceLater(const char* name, const char** fontFile, int* collectionIndex,
                       bool* standIn);
// Puts the stand-in's file and face into an entry made with standIn set (it
// keeps the default entry's when there is none); false when memory ran out.
bool FONT_ResolveStandIn(FONT_Entry* entry);
// Entry that holds exactly this file and face, or null.
FONT_Entry* FONT_FindFileEntry(const char* path, int collectionIndex);
bool FONT_EqualNoCase(const char* a, const char* b);
// The lower-cased name holds every word flagged 1 and none flagged 0.
bool FONT_MatchFoldedWords(std::string_view folded, const char* const* words, const int* flags,
                           int count);
// Whether the folded names and the first entries by name and key hold
// every entry of the list.
bool FONT_IndexInStep(void);
// A name as the tables compare it: lower-cased, without the hyphens,
// blanks, tabs and underscores that spellings of one face differ by.
std::string FONT_NameKey(const std::string& name);
// The name of the entry at that position of the list, lower-cased as
// FONT_EqualNoCase compares it: the kept copy, or one made in scratch.
std::string_view FONT_FoldedName(const FONT_Entry* entry, size_t position, std::string* scratch);
// Drops the kit's font and the loaded file; no entry stays active.
void FONT_ReleaseLoadedData(void);
// Frees the cached bytes of recently read font files.
void FONT_FreeFileCache(void);
void FONT_FreeMapTables(void);
