// The installed fonts of the machine, in place of the Windows font folder:
// the list of TrueType and OpenType files and collections that fontconfig
// knows, the full
// name of a face read through FreeType, and fontconfig's metric-compatible
// alias for a font name.
#pragma once

#include <cstddef>

// A new NULL-ended array of new path copies, sorted byte-wise and without
// repeats, so that the order does not depend on the directories' order;
// only files whose name ends in ".ttf", ".ttc", ".otf" or ".otc" (any
// case): the TrueType and OpenType faces the outline-font kit reads. 1 ok, 0 when
// fontconfig or memory fails (*paths is then null). Free with
// FKIT_FreePathList.
int FKIT_ListInstalledFonts(char*** paths, int* count);
void FKIT_FreePathList(char** paths);

// One installed face as fontconfig's cache describes it, without opening
// its file.
struct FKIT_Face {
  char* path;
  int index;   // face index inside the file (0 for a single-face file)
  char* name;  // full name, in the form FKIT_ReadFaceName gives
};

// The faces of the files FKIT_ListInstalledFonts lists, from fontconfig's
// cache: sorted by path, then face index; only the first face of a file
// that is no collection (".ttc" or ".otc"), and of a collection at most its
// first maxCollectionFaces; no named instances of variable faces. A face's
// name is its English full name from the cache, each character reduced to
// its low byte (ended at a character whose low byte is 0, at most 512
// characters), as FKIT_ReadFaceName reads it from the file; faces without
// one are left out. 1 ok, 0 when fontconfig or memory fails (*faces is then
// null). Free with FKIT_FreeFaceList.
int FKIT_ListInstalledFaces(FKIT_Face** faces, int* count, int maxCollectionFaces);
void FKIT_FreeFaceList(FKIT_Face* faces, int count);

// Results of FKIT_ReadFaceName.
enum {
  FKIT_OK = 0,
  FKIT_CANNOT_OPEN = 1,  // the file cannot be opened for reading
  FKIT_NOT_A_FONT = 2,   // damaged, not a font, or no such face
  FKIT_NO_NAME = 3,      // a font without a usable full name
};

// Reads the full name (name ID 4 of the Windows platform in US English,
// each UTF-16 character's low byte, at most 1024 bytes of the string) of
// face faceIndex of the file, and the number of faces the file holds.
// out holds capacity bytes and is always terminated.
int FKIT_ReadFaceName(const char* path, int faceIndex, char* out, size_t capacity, int* faceCount);

// fontconfig's match for a font name when it is an alias particular to that
// name (e.g. Liberation Sans for "Helvetica" or "Arial"), not the generic
// fallback every unknown name gets. Trailing style words ("Bold", "Italic",
// "Oblique", "BoldItalic", "Roman", ...), after a blank or a hyphen, become
// weight and slant when the whole name has no alias. 1 with the file's path
// (capacity bytes) and face index, 0 when there is no such alias.
int FKIT_MatchFontAlias(const char* name, char* path, size_t capacity, int* faceIndex);

// fontconfig's answer for a font name, its alias or, when it has none, the
// face every unknown name gets (the machine's usual sans-serif face): 1
// with the file's path (capacity bytes) and face index, 0 when fontconfig
// offers no TrueType or OpenType face at all.
int FKIT_MatchFont(const char* name, char* path, size_t capacity, int* faceIndex);

// The face of the same family as face faceIndex of the installed file path
// with the given weight (bold or not) and slant (italic or oblique, or
// upright): 1 with its file's path (capacity bytes) and face index, 0 when
// fontconfig does not know the file or its family has no such face.
int FKIT_MatchFamilyStyle(const char* path, int faceIndex, int bold, int slanted, char* out,
                          size_t capacity, int* outIndex);

// Drops fontconfig's configuration and the library that reads face names;
// the next call makes them again.
void FKIT_ReleaseInstalledFonts(void);
