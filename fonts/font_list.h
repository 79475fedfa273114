// Font mapping: the list of known fonts (installed TrueType faces, the
// application's font directory, and the names metafiles use), the mapping
// of metafile font names to font files, the font whose data the outline-font
// kit currently holds, and the font-name map files. Process-wide state, built
// with the object model's application record and freed with it.
#pragma once

#include <cstdint>
#include <cstdio>

struct FONT_Entry {
  char* displayName;  // set when first activated; null before
  char* name;         // full name read from the file, or the name asked for
  char* fontFile;     // path of the file whose data the entry uses
  int fontKind;       // 3
  int secondKind;     // 4
  int active;         // 1 for the entry whose data the kit holds
  FONT_Entry* next;
  FONT_Entry* prev;
  double scale;          // 2048 / height of "X" at size 2048; 0 until first activation
  double layoutSpacing;  // 0.28, set with the scale
  double lineFactor;     // 1.55, set with the scale
  int collectionIndex;   // -1 for a single-font file
  // 1 while fontFile is the default entry's and the installed stand-in for
  // the name is still to be asked (see FONT_ResolveStandIn).
  int standIn;
};

// Entries in order; appended at the end.
struct FONT_List {
  FONT_Entry* first;
  FONT_Entry* last;
  int count;
};

// Map-file sides.
enum { FONT_MAP_INPUT = 0, FONT_MAP_OUTPUT = 1 };

// Builds the list (its first entry is returned, null when no font is known)
// and sets the drawing defaults' default entry and default font name.
FONT_Entry* FONT_BuildFontList(void);
// Has the list built when it is first needed rather than now: starting the
// platform's font configuration costs more than a whole small drawing, and
// a drawing without text never needs it. Every function below that answers
// from the list builds it first while this holds (until FONT_FreeFontList).
void FONT_BuildFontListWhenNeeded(void);
// Whether the list is built, without building it; and how many times the
// process built it.
int FONT_FontListBuilt(void);
long FONT_FontListBuildCount(void);
int FONT_FreeFontList(void);
// The list record with its last entry and count; null before it is built.
FONT_List* FONT_GetFontList(void);
// The entry new texts use ("Arial" or its stand-in, else the first entry),
// kept in the drawing defaults; null before the list is built or when it is
// empty.
FONT_Entry* FONT_GetDefaultEntry(void);
const char* FONT_GetDefaultFaceName(void);
// The name every new text bundle takes: the default face's, kept after the
// list is freed; empty before a default face was chosen.
const char* FONT_DefaultFontName(void);
// The mark a text bundle holds for its font name while it takes the default
// face and no face was named yet: compared by address, never printed. Name
// look-ups take it for the default face's name.
const char* FONT_DefaultFaceMark(void);
// The entry a completed bundle holds when its entry is to be found by its
// name once the list is built (FONT_FindFontEntryLater); not a font: it is
// never activated.
FONT_Entry* FONT_EntryByName(void);
// Where the list is built the entry of the name, found as a text finds it
// (an entry added for a name the list lacks); else FONT_EntryByName, the
// name kept so that building the list looks for it first, in the order
// names were asked for. 1 when no entry was found or added.
int FONT_FindFontEntryLater(const char* name, FONT_Entry** entry);

int FONT_FindFontEntry(const char* name, FONT_Entry** entry);
int FONT_AddFontEntry(const char* name, FONT_Entry** entry);
// The entry's display name (owned by the entry, null before activation).
int FONT_GetEntryName(const char** name, const FONT_Entry* entry);
int FONT_GetFontNames(char*** names, int* count);

int FONT_ActivateFont(FONT_Entry* entry);
void FONT_AdjustCharCode(uint16_t* code);
int FONT_GetActiveCollectionIndex(void);
// The whole-file buffer of the active font, null when none.
const unsigned char* FONT_GetFontData(size_t* size);

// The name the side's map file gives the name (compared without case), or
// null.
const char* FONT_LookupMapFile(const char* name, int side);
// Replaces each non-empty name of the null-ended array that the side's map
// file maps by a malloc'd copy of its replacement, the map file looked for
// once for all of them; 1 when memory ran out (the names mapped until then
// stay replaced), else 0.
int FONT_MapNamesThroughFile(char** names, int side);
int FONT_MapFaceName(const char* name, char** fontFile);
