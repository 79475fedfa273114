// Sheet records of the application core and the small sheet helpers other
// units use: finding, modified and writable tests, change notices, unique
// names and the drawing order of sheets by depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct AP_SheetData;
struct OB_Sheet;
struct OB_Window;

// Origin of a sheet read from a file taken out of a zip package.
constexpr int AP_ORIGIN_ZIP = 18;

// Gives the sheet a record with its defaults; 1. The sheet takes a block
// of its own only when AP_GetSheetData first hands the record out for a
// write: until then it shares the defaults with other sheets.
int AP_CreateSheetData(OB_Sheet* sheet);
// The sheet's record, its own (made now if it had only the defaults); null
// for a sheet without one, or without memory.
AP_SheetData* AP_GetSheetData(OB_Sheet* sheet);
// The sheet's record for reading only, the shared defaults included; null
// for a sheet without one.
const AP_SheetData* AP_PeekSheetData(OB_Sheet* sheet);
// Detaches and frees the sheet's record with its lists.
void AP_FreeSheetData(OB_Sheet* sheet);
// Clears the record's entries that refer to `object` (a deleted object).
void AP_ForgetSheetObject(OB_Sheet* sheet, void* object);

int AP_FindSheet(OB_Window* window, const char* name, OB_Sheet** sheet);
// The sheet's modified flag; while redlining is active the window's target
// sheet counts as modified only while it holds an object. 0 when the sheet
// has no window.
int AP_IsSheetModified(OB_Sheet* sheet, int* modified);
int AP_IsSheetWritable(OB_Sheet* sheet);
// Marks the object's sheet modified in the redline and authoring window
// modes (not for hover and link commands) and tells the structure view.
void AP_SheetChanged(void* object, unsigned eventMask);
void AP_ClearSheetModified(OB_Sheet* sheet);
int AP_ClearSheetFileName(OB_Sheet* sheet);
int AP_GetSheetHighPrecision(OB_Sheet* sheet);
void AP_SetSheetHighPrecision(OB_Sheet* sheet, int value);
// Gives the sheet its drawing-order depth (its own record made when needed);
// 0 when memory ran out. Every depth is given through here, so that the
// deepest given is known (AP_PlaceSheetByDepth).
int AP_SetSheetDepth(OB_Sheet* sheet, float depth);
// Moves the sheet before the first other sheet of greater depth (to the end
// when none); 1 when it moved.
int AP_PlaceSheetByDepth(OB_Sheet* sheet);
// Places `sheet`, just added last to the window with the depth of
// `previous`, as AP_PlaceSheetByDepth would when `previous` was placed by
// depth and the window's sheets have changed since only by `sheet`: right
// after `previous`, which went before the first deeper sheet (the sheets of
// one file, picture after picture, without a walk over the window's sheets
// for each). Sheets that do not look so are placed by the walk. 1 when it
// moved.
int AP_PlaceSheetAfter(OB_Sheet* sheet, OB_Sheet* previous);
// New array of the window's sheets whose file name is `path`; 1.
int AP_ListSheetsOfFile(OB_Window* window, const char* path, OB_Sheet*** sheets, int* count);
int AP_IsSheetFileShared(OB_Sheet* sheet);
// Ungrouped objects of a freshly read sheet are drawn before grouped ones,
// each run in its own order; 1.
int AP_MoveUngroupedObjectsFirst(OB_Sheet* sheet);

// Makes `name` (a buffer of `capacity` bytes) unique among the sheets of
// `container` when it is a window, among the hotspots of a sheet, or among
// all windows when it is null (any other record leaves the name alone):
// the name itself, else the name followed by 1, 2, 3 ... The name is
// shortened where the number would not fit, so the number always stays.
// *report is 1 when the name changed (the authoring host then tells the
// user).
int AP_MakeUniqueName(void* container, char* name, size_t capacity, int* report);

// The names of a window's sheets, collected once to name the sheets of a
// file's pictures one after another: collecting them for every name, as
// AP_MakeUniqueName does, costs the square of the pictures. The names of
// sheets added since are taken in with AP_TakeSheetName; while the window's
// sheets change only by those, AP_MakeUniqueSheetName gives the name
// AP_MakeUniqueName would.
struct AP_SheetNames {
  std::vector<std::string> names;  // the names taken but those their stems keep (below)
  // Open addressing over `names`, at most half full: each slot holds a
  // name's hash and its place in `names` plus one (0: empty), so that a
  // name not taken is answered from this array alone.
  struct Slot {
    uint64_t hash;
    uint32_t place;
  };
  std::vector<Slot> slots;
  // Names that end in a number (one to nine digits, no leading zero) are
  // kept by their stem, the part before the number: per stem, the numbers
  // taken as bits. A file's pictures are mostly named so ("sheet 1",
  // "sheet 2", ...), and their names are then answered from a few bytes
  // instead of from slots spread over a table that grows with the sheets.
  // A number far past those its stem holds goes to the slots instead, and
  // the stem says so.
  struct Stem {
    std::vector<uint64_t> bits;
    size_t count = 0;      // numbers held in `bits`
    bool inSlots = false;  // names of this stem are also in `names`
  };
  struct StemHash {
    using is_transparent = void;
    size_t operator()(std::string_view stem) const { return std::hash<std::string_view>{}(stem); }
  };
  std::unordered_map<std::string, Stem, StemHash, std::equal_to<>> stems;
  // Per name, the lowest number that may still be free after it: names
  // are only added, so a number once found taken stays taken.
  std::unordered_map<std::string, long, StemHash, std::equal_to<>> nextNumber;
  size_t capacity = 0;  // of the buffers the numbers were found for
  // The name last found taken: names are only added, so it stays taken.
  std::string lastTaken;
  bool lastTakenSet = false;
  // The entry of `stems` and of `nextNumber` found last: a file's pictures
  // mostly ask for one stem and one name after another, answered so without
  // hashing them. A copy of the record starts without them.
  template <typename Entry>
  struct Last {
    Entry* at = nullptr;
    Last() = default;
    Last(const Last&) {}
    Last& operator=(const Last&) {
      at = nullptr;
      return *this;
    }
  };
  mutable Last<std::pair<const std::string, Stem>> lastStem;
  Last<std::pair<const std::string, long>> lastNumber;
  // The numbered name AP_MakeUniqueSheetName made last from a stem's
  // numbers, kept until the next name is taken in: a file's next sheet
  // takes it, and its stem and number are then not found again.
  struct Made {
    char text[32];
    size_t length = 0;
    uint32_t number = 0;
  };
  Made made;
  Last<std::pair<const std::string, Stem>> madeStem;  // null: none made
  // The stem of `lastTaken` once found (null: to be looked up): names are
  // only added, so a stem found stays.
  Last<std::pair<const std::string, Stem>> lastTakenStem;
  // The digits of the number AP_MakeUniqueSheetName wrote last: the next
  // numbers are mostly one more, counted up in place.
  struct Digits {
    long number = -1;
    size_t length = 0;
    char text[16] = {};
  };
  Digits digits;
};
// Collects the names of the window's sheets; 1, 0 without memory.
int AP_CollectSheetNames(OB_Window* window, AP_SheetNames* names);
// The name of a sheet added to the window since the names were collected.
int AP_TakeSheetName(AP_SheetNames* names, const char* name);
// AP_MakeUniqueName among the collected names.
int AP_MakeUniqueSheetName(OB_Window* window, AP_SheetNames* names, char* name, size_t capacity,
                           int* report);
