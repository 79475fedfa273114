#include "app/ap_sheet.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>

#include "app/ap_picklist.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_structure_view.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "model/ob_group.h"
#include "model/ob_hotspot.h"
#include "model/ob_lookup.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

OB_Sheet* SheetOfLink(OB_ListLink* link) {
  return OB_ListRecord<OB_Sheet>(link);
}

void ClearEntries(void** list, int count, void* object) {
  for (int i = 0; list && i < count; ++i) {
    if (list[i] == object) list[i] = nullptr;
  }
}

}  // namespace

namespace {

// The record of a sheet that has not changed a field yet: a file's sheets
// mostly keep every default, so they share this one until a field is
// written (AP_GetSheetData makes the sheet's own then). Never written.
const AP_SheetData kDefaultSheetData = [] {
  AP_SheetData data{};
  data.pickIndex = -1;
  data.pickFilter = 4;
  return data;
}();

void* DefaultMark() {
  return const_cast<AP_SheetData*>(&kDefaultSheetData);
}

// The sheets' records, process-wide.
struct SheetModule {
  // No sheet's depth exceeds this: the deepest ever given, and at least the
  // shared record's 0. A sheet placed last with a depth at least this deep
  // is in place without a walk over the window's sheets.
  float deepestGiven = 0.0f;
};

SheetModule& Module() {
  static SheetModule module;
  return module;
}

void* UserData(OB_Sheet* sheet) {
  return sheet ? OB_SheetUserDataOf(sheet) : nullptr;
}

}  // namespace

int AP_CreateSheetData(OB_Sheet* sheet) {
  if (!sheet) return 0;
  if (UserData(sheet)) AP_FreeSheetData(sheet);
  OB_SetSheetUserData(sheet, DefaultMark());
  return 1;
}

AP_SheetData* AP_GetSheetData(OB_Sheet* sheet) {
  void* data = UserData(sheet);
  if (data != DefaultMark()) return static_cast<AP_SheetData*>(data);
  auto* own = static_cast<AP_SheetData*>(std::malloc(sizeof(AP_SheetData)));
  if (!own) return nullptr;
  *own = kDefaultSheetData;
  OB_SetSheetUserData(sheet, own);
  return own;
}

const AP_SheetData* AP_PeekSheetData(OB_Sheet* sheet) {
  return static_cast<const AP_SheetData*>(UserData(sheet));
}

void AP_FreeSheetData(OB_Sheet* sheet) {
  void* mark = UserData(sheet);
  if (!mark) return;
  if (mark == DefaultMark()) {
    OB_SetSheetUserData(sheet, nullptr);
    return;
  }
  AP_SheetData* data = static_cast<AP_SheetData*>(mark);
  AP_ClearPickList(sheet);
  std::free(data->objectList);
  std::free(data->pickList);
  std::free(data);
  OB_SetSheetUserData(sheet, nullptr);
}

void AP_ForgetSheetObject(OB_Sheet* sheet, void* object) {
  // The shared defaults refer to no object.
  if (UserData(sheet) == DefaultMark()) return;
  AP_SheetData* data = AP_GetSheetData(sheet);
  if (!data || !object) return;
  ClearEntries(data->objectList, data->objectCount, object);
  // The pick list holds a reference on each entry: let go of it too.
  for (int i = 0; data->pickList && i < data->pickCount; ++i) {
    if (data->pickList[i] != object) continue;
    OB_RetainObject(static_cast<OB_Object*>(object), 1);
    data->pickList[i] = nullptr;
  }
  if (data->pickCandidate == object) {
    OB_RetainObject(static_cast<OB_Object*>(object), 1);
    data->pickCandidate = nullptr;
  }
}

int AP_FindSheet(OB_Window* window, const char* name, OB_Sheet** sheet) {
  if (sheet) *sheet = nullptr;
  if (!window || !name || !sheet) return 0;
  return OB_FindSheet(window, name, sheet) == 0 && *sheet ? 1 : 0;
}

int AP_IsSheetModified(OB_Sheet* sheet, int* modified) {
  if (modified) *modified = 0;
  if (!sheet || !sheet->window || !modified) return 0;
  OB_IsSheetModified(sheet, modified);
  // The sheet that takes the user's mark-up while redlining is active is
  // modified only while it holds mark-up: a change that reaches it through
  // the target sheet (a page set-up, a colour) makes no redline to save.
  AP_WindowData* data = AP_GetWindowData(sheet->window);
  if (*modified && data && data->RedlineEditable) {
    OB_Sheet* target = nullptr;
    int count = 0;
    if (OB_GetTargetSheet(sheet->window, &target) == 0 && target == sheet &&
        OB_GetCount(sheet, &count) == 0 && count == 0)
      *modified = 0;
  }
  return 1;
}

int AP_IsSheetWritable(OB_Sheet* sheet) {
  return sheet && sheet->properties.overlay == 1 ? 1 : 0;
}

void AP_SheetChanged(void* object, unsigned eventMask) {
  OB_Sheet* sheet = nullptr;
  if (!object || OB_GetObjectSheet(object, &sheet) != 0 || !sheet) return;
  AP_WindowData* data = AP_GetWindowData(sheet->window);
  int mode = data ? data->WindowMode : 0;
  if ((mode == AP_MODE_RUNTIME_REDLINE || mode == AP_MODE_AUTHOR ||
       mode == AP_MODE_AUTHOR_REDLINE) &&
      AP_GetTargetMode() != 3) {
    OB_SetSheetModified(sheet, 1);
  }
  AP_StructureViewNotify(sheet->window, static_cast<OB_Object*>(object), eventMask);
}

void AP_ClearSheetModified(OB_Sheet* sheet) {
  if (sheet) OB_SetSheetModified(sheet, 0);
}

int AP_ClearSheetFileName(OB_Sheet* sheet) {
  if (!sheet) return 0;
  OB_SheetProperties none{};
  return OB_PutSheetProperties(sheet, &none, OB_SP_FILE_NAME) == 0 ? 1 : 0;
}

int AP_GetSheetHighPrecision(OB_Sheet* sheet) {
  const AP_SheetData* data = AP_PeekSheetData(sheet);
  return data ? data->highPrecision : 0;
}

void AP_SetSheetHighPrecision(OB_Sheet* sheet, int value) {
  const AP_SheetData* data = AP_PeekSheetData(sheet);
  if (!data || data->highPrecision == value) return;
  if (AP_SheetData* own = AP_GetSheetData(sheet)) own->highPrecision = value;
}

int AP_SetSheetDepth(OB_Sheet* sheet, float depth) {
  AP_SheetData* data = AP_GetSheetData(sheet);
  if (!data) return 0;
  data->zDepth = depth;
  if (depth > Module().deepestGiven) Module().deepestGiven = depth;
  return 1;
}

int AP_PlaceSheetByDepth(OB_Sheet* sheet) {
  const AP_SheetData* data = AP_PeekSheetData(sheet);
  if (!data || !sheet->window) return 0;
  // Last already, and no other sheet can be deeper.
  if (!sheet->link.next && !(Module().deepestGiven > data->zDepth)) return 0;
  OB_ListHead* sheets = &sheet->window->sheets;
  OB_ListLink* before = nullptr;
  for (OB_ListLink* l = sheets->head; l; l = l->next) {
    OB_Sheet* other = SheetOfLink(l);
    if (other == sheet) continue;
    const AP_SheetData* d = AP_PeekSheetData(other);
    if (d && d->zDepth > data->zDepth) {
      before = l;
      break;
    }
  }
  // Already in place: directly before `before`, or last without one.
  if (before ? sheet->link.next == before : sheet->link.next == nullptr) return 0;
  OB_ListUnlink(sheets, &sheet->link);
  OB_ListInsertAfter(sheets, before ? before->prev : sheets->tail, &sheet->link);
  return 1;
}

int AP_PlaceSheetAfter(OB_Sheet* sheet, OB_Sheet* previous) {
  const AP_SheetData* data = AP_PeekSheetData(sheet);
  const AP_SheetData* before = AP_PeekSheetData(previous);
  if (!data || !before || !sheet->window || previous->window != sheet->window ||
      previous == sheet || before->zDepth != data->zDepth || sheet->link.next ||
      sheet->window->sheets.tail != &sheet->link)
    return AP_PlaceSheetByDepth(sheet);
  // What follows `previous` is the new sheet (it was last) or the first
  // deeper sheet it went before.
  OB_ListLink* next = previous->link.next;
  if (next == &sheet->link) return 0;
  const AP_SheetData* d = next ? AP_PeekSheetData(SheetOfLink(next)) : nullptr;
  if (!d || d->zDepth <= data->zDepth) return AP_PlaceSheetByDepth(sheet);
  OB_ListHead* sheets = &sheet->window->sheets;
  OB_ListUnlink(sheets, &sheet->link);
  OB_ListInsertAfter(sheets, &previous->link, &sheet->link);
  return 1;
}

int AP_ListSheetsOfFile(OB_Window* window, const char* path, OB_Sheet*** sheets, int* count) {
  if (sheets) *sheets = nullptr;
  if (count) *count = 0;
  if (!window || !path || !sheets || !count) return 0;
  OB_Sheet** list = static_cast<OB_Sheet**>(
      std::calloc(static_cast<size_t>(window->sheets.count) + 1, sizeof(OB_Sheet*)));
  if (!list) return 0;
  int n = 0;
  for (OB_ListLink* l = window->sheets.head; l; l = l->next) {
    OB_Sheet* s = SheetOfLink(l);
    if (s->properties.fileName && std::strcmp(s->properties.fileName, path) == 0) list[n++] = s;
  }
  *sheets = list;
  *count = n;
  return 1;
}

int AP_IsSheetFileShared(OB_Sheet* sheet) {
  if (!sheet || !sheet->window || !sheet->properties.fileName) return 0;
  for (OB_ListLink* l = sheet->window->sheets.head; l; l = l->next) {
    OB_Sheet* s = SheetOfLink(l);
    if (s != sheet && s->properties.fileName &&
        std::strcmp(s->properties.fileName, sheet->properties.fileName) == 0) {
      return 1;
    }
  }
  return 0;
}

int AP_MoveUngroupedObjectsFirst(OB_Sheet* sheet) {
  if (!sheet) return 0;
  OB_ListHead* objects = &sheet->objects;
  OB_ListLink* lastUngrouped = nullptr;
  bool groupedSeen = false;
  for (OB_ListLink* l = objects->head; l;) {
    OB_ListLink* next = l->next;
    bool grouped = OB_GetObjectGroupRef(OB_ObjectOfLink(l)) != nullptr;
    if (grouped) {
      groupedSeen = true;
    } else {
      if (groupedSeen) {
        OB_ListUnlink(objects, l);
        OB_ListInsertAfter(objects, lastUngrouped, l);
      }
      lastUngrouped = l;
    }
    l = next;
  }
  return 1;
}

namespace {

// What a unique name is made among: windows, a window's sheets or a
// sheet's hotspots; `owner` is the window the note of a change goes to.
struct NameScope {
  OB_Window* owner;
  const char* what;  // "Window", "Sheet" or "Hotspot"
};

NameScope SheetScope(OB_Window* window) {
  return {window, "Sheet"};
}

// Shows the authoring host's note of a name changed to be unique (apart,
// so that the hosts that show none pay nothing for its text).
[[gnu::noinline]] void ShowNameChanged(const NameScope& scope, const char* name) {
  const std::string what = scope.what;
  const std::string text = what + " name changed to:  " + name;
  WSYS_MessageBox(scope.owner, text.c_str(), (what + " Name Changed").c_str(), 0);
}

// Tells of a name changed to be unique; 1.
int NameChanged(const NameScope& scope, const char* name, int* report) {
  if (report) *report = 1;
  if (AP_GetHostType() == 0) ShowNameChanged(scope, name);
  return 1;
}

// The name itself when `taken` refuses it, else the name followed by the
// lowest number from *number on that it refuses, left in *number; 1, 0 when
// no number fits the buffer.
template <typename Taken>
int ChooseName(const NameScope& scope, char* name, size_t capacity, int* report, long* number,
               Taken taken, bool baseTaken = false) {
  const std::string_view base(name, strnlen(name, capacity - 1));
  if (!baseTaken && !taken(base)) return 1;
  std::string candidate;
  for (long& i = *number;; ++i) {
    // The number always fits: the name gives way to it.
    char digits[24];
    const size_t length =
        static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, i).ptr - digits);
    if (length >= capacity) return 0;
    candidate.assign(base.substr(0, capacity - 1 - length));
    candidate.append(digits, length);
    if (taken(std::string_view(candidate))) continue;
    std::memcpy(name, candidate.c_str(), candidate.size() + 1);
    break;
  }
  return NameChanged(scope, name, report);
}

}  // namespace

int AP_MakeUniqueName(void* container, char* name, size_t capacity, int* report) {
  if (report) *report = 0;
  if (!name || capacity == 0) return 0;
  const int kind = container ? OB_RecordKind(container) : 0;
  // Other containers leave the name alone.
  if (container && kind != OB_KIND_WINDOW && kind != OB_KIND_SHEET) return 1;
  OB_Window* window = kind == OB_KIND_WINDOW ? static_cast<OB_Window*>(container) : nullptr;
  OB_Sheet* sheet = kind == OB_KIND_SHEET ? static_cast<OB_Sheet*>(container) : nullptr;
  const NameScope scope = sheet    ? NameScope{sheet->window, "Hotspot"}
                          : window ? SheetScope(window)
                                   : NameScope{nullptr, "Window"};
  OB_Window** windows = nullptr;
  int windowCount = 0;
  if (!container && OB_ListWindows(&windows, &windowCount) != 0) windowCount = 0;
  // Calls `visit` with each name taken until it answers true; true then.
  const auto anyName = [&](const auto& visit) {
    if (sheet) {
      // A sheet's hotspots; no word is reserved among them.
      for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
        OB_Object* o = OB_ObjectOfLink(l);
        if (o->kind != OB_KIND_HOTSPOT) continue;
        if (const char* n = reinterpret_cast<OB_Hotspot*>(o)->properties.name;
            n && visit(std::string_view(n)))
          return true;
      }
      return false;
    }
    if (visit(std::string_view(window ? "sheet" : "window"))) return true;
    if (window) {
      for (OB_ListLink* l = window->sheets.head; l; l = l->next) {
        if (const char* n = SheetOfLink(l)->properties.name; n && visit(std::string_view(n)))
          return true;
      }
    } else {
      for (int i = 0; i < windowCount; ++i) {
        if (windows[i] && windows[i]->properties.name &&
            visit(std::string_view(windows[i]->properties.name)))
          return true;
      }
    }
    return false;
  };
  // Mostly the name is free: one pass over the names answers that, and a
  // set of them (views of the records' own names) is made only when
  // numbers are to be tried.
  const std::string_view base(name, strnlen(name, capacity - 1));
  int result = 1;
  if (anyName([base](std::string_view n) { return n == base; })) {
    try {
      std::unordered_set<std::string_view> taken;
      anyName([&taken](std::string_view n) {
        taken.insert(n);
        return false;
      });
      long number = 1;
      result = ChooseName(scope, name, capacity, report, &number,
                          [&taken](std::string_view n) { return taken.count(n) != 0; });
    } catch (const std::bad_alloc&) {
      result = 0;
    }
  }
  std::free(windows);
  return result;
}

namespace {

uint64_t NameHash(std::string_view name) {
  return std::hash<std::string_view>{}(name);
}

// Splits a name ending in a number of one to nine digits without a leading
// zero into its stem and the number; false for any other name.
bool SplitNumbered(std::string_view name, std::string_view* stem, uint32_t* number) {
  size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  const size_t digits = name.size() - start;
  if (digits == 0 || digits > 9 || (digits > 1 && name[start] == '0')) return false;
  uint32_t n = 0;
  for (size_t i = start; i < name.size(); ++i) n = 10 * n + static_cast<uint32_t>(name[i] - '0');
  *stem = name.substr(0, start);
  *number = n;
  return true;
}

bool InSlots(const AP_SheetNames& names, std::string_view name) {
  if (names.slots.empty()) return false;
  const uint64_t hash = NameHash(name);
  const size_t mask = names.slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const AP_SheetNames::Slot& slot = names.slots[i];
    if (slot.place == 0) return false;
    if (slot.hash == hash && names.names[slot.place - 1] == name) return true;
  }
}

// The record of a stem, or null when no name of it was taken in.
const AP_SheetNames::Stem* FindStem(const AP_SheetNames& names, std::string_view stem) {
  if (names.lastStem.at && names.lastStem.at->first == stem) return &names.lastStem.at->second;
  const auto found = names.stems.find(stem);
  if (found == names.stems.end()) return nullptr;
  names.lastStem.at = const_cast<std::pair<const std::string, AP_SheetNames::Stem>*>(&*found);
  return &found->second;
}

bool IsTaken(const AP_SheetNames& names, std::string_view name) {
  std::string_view stem;
  uint32_t number = 0;
  if (!SplitNumbered(name, &stem, &number)) return InSlots(names, name);
  // Every name of a stem taken in has made its record.
  const AP_SheetNames::Stem* found = FindStem(names, stem);
  if (!found) return false;
  const AP_SheetNames::Stem& s = *found;
  if (number / 64 < s.bits.size() && (s.bits[number / 64] >> (number % 64) & 1) != 0) return true;
  return s.inSlots && InSlots(names, name);
}

void PlaceName(std::vector<AP_SheetNames::Slot>& slots, uint64_t hash, uint32_t place) {
  const size_t mask = slots.size() - 1;
  size_t i = hash & mask;
  while (slots[i].place != 0) i = (i + 1) & mask;
  slots[i] = {hash, place};
}

// The largest number SplitNumbered takes (nine digits).
constexpr long kLargestStemNumber = 999999999;

// Numbers below this, or below eight times the numbers its stem holds, are
// kept in the stem's bits: a stem's bits stay within a few bytes per name.
constexpr uint32_t kDenseNumbers = 1024;

// Takes a numbered name in among the names of its stem: true when it is
// held so or was taken already, false when it is to go to the slots, its
// stem marked so. May throw std::bad_alloc.
bool TakeNumbered(const AP_SheetNames& names, AP_SheetNames::Stem& stem, std::string_view name,
                  uint32_t number) {
  if (number / 64 < stem.bits.size() && (stem.bits[number / 64] >> (number % 64) & 1) != 0)
    return true;
  if (stem.inSlots && InSlots(names, name)) return true;
  if (number < kDenseNumbers || number / 8 < stem.count) {
    if (number / 64 >= stem.bits.size()) stem.bits.resize(number / 64 + 1);
    stem.bits[number / 64] |= uint64_t{1} << (number % 64);
    ++stem.count;
    return true;
  }
  stem.inSlots = true;
  return false;
}

// Takes the name in unless it is taken; may throw std::bad_alloc.
void AddName(AP_SheetNames* names, std::string_view name) {
  std::string_view stemName;
  uint32_t number = 0;
  if (SplitNumbered(name, &stemName, &number)) {
    // IsTaken, with the stem found once for both the test and the taking.
    auto* found = const_cast<AP_SheetNames::Stem*>(FindStem(*names, stemName));
    if (found) {
      if (TakeNumbered(*names, *found, name, number)) return;
    } else {
      auto made = names->stems.emplace(stemName, AP_SheetNames::Stem{}).first;
      names->lastStem.at = &*made;
      if (TakeNumbered(*names, made->second, name, number)) return;
    }
  } else if (InSlots(*names, name)) {
    return;
  }
  if (2 * (names->names.size() + 1) > names->slots.size()) {
    std::vector<AP_SheetNames::Slot> grown(names->slots.empty() ? 64 : 2 * names->slots.size());
    for (const AP_SheetNames::Slot& slot : names->slots)
      if (slot.place != 0) PlaceName(grown, slot.hash, slot.place);
    names->slots.swap(grown);
  }
  names->names.emplace_back(name);
  PlaceName(names->slots, NameHash(name), static_cast<uint32_t>(names->names.size()));
}

}  // namespace

int AP_CollectSheetNames(OB_Window* window, AP_SheetNames* names) {
  if (!window || !names) return 0;
  try {
    *names = AP_SheetNames{};
    AddName(names, "sheet");
    for (OB_ListLink* l = window->sheets.head; l; l = l->next) {
      if (const char* n = SheetOfLink(l)->properties.name) AddName(names, n);
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int AP_TakeSheetName(AP_SheetNames* names, const char* name) {
  if (!names) return 0;
  if (!name) return 1;  // a sheet without a name takes none
  auto* madeStem = names->madeStem.at;
  names->madeStem.at = nullptr;
  try {
    // The name made last is split and its stem found as AddName would.
    const AP_SheetNames::Made& made = names->made;
    if (madeStem && std::strncmp(name, made.text, sizeof made.text) == 0 &&
        TakeNumbered(*names, madeStem->second, std::string_view(made.text, made.length),
                     made.number)) {
      // Its number was the first its name could take; the next name made
      // from that name starts after it.
      if (auto* next = names->lastNumber.at; next && next->second == long{made.number})
        ++next->second;
      return 1;
    }
    AddName(names, name);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

namespace {

// The decimal digits of `number` (1 to kLargestStemNumber), kept in `d`:
// the numbers asked for mostly go up one at a time, and their digits are
// then counted up in place rather than made again.
std::string_view DigitsOf(AP_SheetNames::Digits& d, long number) {
  if (number == d.number) return {d.text, d.length};
  if (number == d.number + 1 && d.length > 0) {
    size_t at = d.length;
    while (at > 0 && d.text[at - 1] == '9') d.text[--at] = '0';
    if (at > 0) {
      ++d.text[at - 1];
    } else {  // 9...9 + 1: a one before as many zeros
      d.text[0] = '1';
      d.text[d.length++] = '0';
    }
  } else {
    char* end = d.text + sizeof d.text;
    char* p = end;
    for (long rest = number; p == end || rest > 0; rest /= 10) *--p = char('0' + rest % 10);
    d.length = static_cast<size_t>(end - p);
    std::memmove(d.text, p, d.length);
  }
  d.number = number;
  return {d.text, d.length};
}

}  // namespace

int AP_MakeUniqueSheetName(OB_Window* window, AP_SheetNames* names, char* name, size_t capacity,
                           int* report) {
  if (report) *report = 0;
  if (!window || !names || !name || capacity == 0) return 0;
  names->madeStem.at = nullptr;
  try {
    // The numbers found taken belong to the buffer's size: the name is cut
    // to make room for them.
    if (capacity != names->capacity) {
      names->nextNumber.clear();
      names->lastNumber.at = nullptr;
      names->capacity = capacity;
    }
    const auto taken = [names](std::string_view n) { return IsTaken(*names, n); };
    const size_t baseLength = strnlen(name, capacity - 1);
    const std::string_view base(name, baseLength);
    // Names are only added: a name found taken stays so. The entries kept
    // for the name found taken last are for it alone.
    if (!names->lastTakenSet || base != names->lastTaken) {
      if (!taken(base)) return 1;
      names->lastNumber.at = nullptr;
      names->lastTakenStem.at = nullptr;
      names->lastTaken.assign(base);
      names->lastTakenSet = true;
    }
    std::pair<const std::string, long>* next = names->lastNumber.at;
    if (!next) {
      auto found = names->nextNumber.find(base);
      if (found == names->nextNumber.end()) found = names->nextNumber.emplace(base, 1).first;
      next = names->lastNumber.at = &*found;
    }
    // A base that does not end in a digit is the stem of every numbered
    // name made from it while the number fits whole: those names are
    // answered from the stem's bits alone, as IsTaken would answer them,
    // unless the stem keeps some of its names in the slots.
    const bool digitLast = baseLength > 0 && base.back() >= '0' && base.back() <= '9';
    const AP_SheetNames::Stem* stem = nullptr;
    if (!digitLast) {
      auto* known = names->lastTakenStem.at;
      if (known) {
        stem = &known->second;
        names->lastStem.at = known;
      } else if ((stem = FindStem(*names, base)) != nullptr) {
        names->lastTakenStem.at = names->lastStem.at;
      }
    }
    if (!digitLast && !(stem && stem->inSlots)) {
      for (long& i = next->second; i <= kLargestStemNumber; ++i) {
        const std::string_view digits = DigitsOf(names->digits, i);
        const size_t length = digits.size();
        if (baseLength + length > capacity - 1) break;  // cut: the general way below
        const uint64_t n = static_cast<uint64_t>(i);
        if (stem && n / 64 < stem->bits.size() && (stem->bits[n / 64] >> (n % 64) & 1) != 0)
          continue;
        std::memcpy(name + baseLength, digits.data(), length);
        name[baseLength + length] = '\0';
        // Kept for its taking in where it is short; the stem is found by
        // then when this name made it.
        AP_SheetNames::Made& made = names->made;
        if (stem && baseLength + length < sizeof made.text) {
          std::memcpy(made.text, name, baseLength + length + 1);
          made.length = baseLength + length;
          made.number = static_cast<uint32_t>(n);
          names->madeStem.at = names->lastStem.at;
        }
        return NameChanged(SheetScope(window), name, report);
      }
    }
    return ChooseName(SheetScope(window), name, capacity, report, &next->second, taken, true);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
