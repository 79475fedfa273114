/*
 * Fills and reads the pick list kept in a sheet's data record, and gathers the objects that
 * editing commands act on. AP_InitPickScan stores the filter and mask and finds a first candidate;
 * an AP_ScanPickCandidate call then files that candidate in a slot and looks up the one after it,
 * so the init has to come first. AP_SetPickTarget and AP_SelectPickTarget choose a slot or the
 * whole list through pickIndex, which AP_GetSelectedObjects reads later.
 */
#include "app/ap_picklist.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "foundation/ut_option.h"
#include "model/ob_app.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"

namespace {

// The kinds scripts scan unless they say otherwise: every graphic kind.
constexpr int kGraphicKinds = 1791;

// Sets `sheet` even when that sheet has no data record, so callers test the returned record and
// not the sheet.
AP_SheetData* TargetSheetData(OB_Window* window, OB_Sheet** sheet) {
  OB_Sheet* s = AP_GetTargetSheet(window);
  if (sheet) *sheet = s;
  return s ? AP_GetSheetData(s) : nullptr;
}

// OB_RetainObject takes a reference with 0 and gives it back with 1. Nulling the slot keeps a
// second call from giving the same reference back twice.
void Release(void*& slot) {
  if (slot) OB_RetainObject(static_cast<OB_Object*>(slot), 1);
  slot = nullptr;
}

// Filter codes and select states are numbered differently: filter 0 wants state 1, filter 1 wants
// state 2, filter 3 wants state 0. An object whose state cannot be read is refused even by the
// admit-all default.
bool Admitted(int filter, OB_Object* object) {
  int state = 0;
  if (OB_GetSelectState(object, &state) != 0) return false;
  switch (filter) {
    case 0:
      return state == 1;
    case 1:
      return state == 2;
    case 2:
      return state == 1 || state == 2;
    case 3:
      return state == 0;
    default:
      return true;
  }
}

// Can be asked about a deleted object only while the list still holds its reference.
bool Linked(void* object) {
  return object && OB_CheckObjectLinks(static_cast<OB_Object*>(object)) == 0;
}

}  // namespace

int AP_InitPickScan(int filter, int kindMask) {
  OB_Window* window = nullptr;
  AP_GetTargetWindow(&window, nullptr);
  OB_Sheet* sheet = nullptr;
  AP_SheetData* data = window ? TargetSheetData(window, &sheet) : nullptr;
  if (!data) return 0;
  // pickIndex is not reset here, so an earlier slot target names an empty slot until the scan
  // refills it.
  for (int i = 0; data->pickList && i < data->pickCount; ++i) Release(data->pickList[i]);
  // Filter and mask must be stored before the search below, because AP_NextPickCandidate reads
  // them from the record.
  data->pickFilter = filter;
  data->pickKindMask = kindMask;
  Release(data->pickCandidate);
  OB_Object* first = AP_NextPickCandidate(sheet, nullptr);
  if (first) OB_RetainObject(first, 0);
  data->pickCandidate = first;
  return 1;
}

int AP_ScanPickCandidate(int index) {
  if (index < 0 || index >= AP_PICK_LIST_LIMIT) return 0;
  OB_Window* window = nullptr;
  AP_GetTargetWindow(&window, nullptr);
  OB_Sheet* sheet = nullptr;
  AP_SheetData* data = window ? TargetSheetData(window, &sheet) : nullptr;
  if (!data || !data->pickCandidate) return 0;
  auto* candidate = static_cast<OB_Object*>(data->pickCandidate);
  // A deleted candidate no longer marks a place in the drawing order to go on from, so the scan
  // ends here; later calls return 0 until AP_InitPickScan runs again.
  if (!Linked(candidate)) {
    Release(data->pickCandidate);
    return 0;
  }
  // When growing fails the candidate stays, and the same call can be repeated.
  if (!AP_GrowPickList(data, index)) return 0;
  // If the slot already holds this same object, the candidate's own reference keeps it alive
  // between the release and the retain.
  Release(data->pickList[index]);
  OB_RetainObject(candidate, 0);
  data->pickList[index] = candidate;
  // Admission is tested now, not when the scan began, so selection changes made between two calls
  // alter what comes next.
  OB_Object* next = AP_NextPickCandidate(sheet, candidate);
  if (next) OB_RetainObject(next, 0);
  Release(data->pickCandidate);
  // Null after the last object: this call still returns 1 for the object just stored, and the next
  // call returns 0.
  data->pickCandidate = next;
  return 1;
}

OB_Object* AP_NextPickCandidate(OB_Sheet* sheet, OB_Object* after) {
  AP_SheetData* data = AP_GetSheetData(sheet);
  if (!data) return nullptr;
  OB_Object* current = after;
  for (;;) {
    // `current` is advanced in place, so a refused object becomes the starting point of the next
    // step.
    if (OB_NextObjectOfKind(sheet, &current, data->pickKindMask) != 0 || !current) return nullptr;
    if (Admitted(data->pickFilter, current)) return current;
  }
}

int AP_GrowPickList(AP_SheetData* data, int index) {
  if (!data || index < 0 || index >= AP_PICK_LIST_LIMIT) return 0;
  if (index < data->pickCount && data->pickList) return 1;
  // Zeroed memory makes the added slots read as empty. Growing a list of 3 for index 7 gives 8
  // slots, with 3 to 7 null.
  auto** grown = static_cast<void**>(std::calloc(static_cast<size_t>(index) + 1, sizeof(void*)));
  if (!grown) return 0;
  if (data->pickList && data->pickCount > 0)
    std::memcpy(grown, data->pickList, static_cast<size_t>(data->pickCount) * sizeof(void*));
  // Only the old array goes; the references moved to the new one with the copied pointers.
  std::free(data->pickList);
  data->pickList = grown;
  data->pickCount = index + 1;
  return 1;
}

int AP_SetPickTarget(OB_Window* window, int index) {
  AP_SheetData* data = TargetSheetData(window, nullptr);
  if (!data) return 0;
  // Reset before the checks, so a refused slot leaves no target instead of the previous one.
  data->pickIndex = AP_PICK_NONE;
  if (index < 0) {
    data->pickIndex = index;
    return 1;
  }
  if (index >= data->pickCount || !data->pickList || !data->pickList[index]) return 0;
  if (!Linked(data->pickList[index])) {
    Release(data->pickList[index]);
    return 0;
  }
  data->pickIndex = index;
  return 1;
}

int AP_SelectPickTarget(OB_Window* window, int* argc, char** argv) {
  if (!argc || !argv) return 0;
  bool present = false, all = false;
  for (int i = 1; i < *argc && argv[i]; ++i) {
    if (std::strcmp(argv[i], "-target") == 0) present = true;
    if (std::strcmp(argv[i], "all") == 0) all = true;
  }
  if (!present) return 0;
  // Tested before the number is parsed, so "-target 3 all" addresses the whole list.
  if (all) return AP_SetPickTarget(window, AP_PICK_ALL);
  double value = 0;
  // Any result but 1 leaves the earlier target standing, unlike a number out of range, which
  // clears it below.
  if (UT_GetOption("%lf", "target", 6, &value, 0, argc, argv) != 1) return 0;
  AP_SheetData* data = TargetSheetData(window, nullptr);
  if (!data) return 0;
  // With 5 slots, 3.7 is cut to slot 3, while 4.2 exceeds 4 and leaves no target. An empty list
  // has the upper bound -1, which no accepted value meets.
  data->pickIndex = AP_PICK_NONE;
  // NaN fails both comparisons and huge values the upper one: no slot.
  if (std::isfinite(value) && value >= 0 && value <= data->pickCount - 1)
    return AP_SetPickTarget(window, static_cast<int>(value));
  return 1;
}

// The first pass drops deleted objects and counts the rest, so the second can take every non-null
// slot and fill the array exactly. The array carries no references of its own.
int AP_CollectPickList(AP_SheetData* data, OB_Object*** objects) {
  if (objects) *objects = nullptr;
  if (!data || !objects || !data->pickList) return 0;
  int count = 0;
  for (int i = 0; i < data->pickCount; ++i) {
    if (!data->pickList[i]) continue;
    if (Linked(data->pickList[i]))
      ++count;
    else
      Release(data->pickList[i]);
  }
  if (count == 0) return 0;
  auto** list = static_cast<OB_Object**>(std::calloc(static_cast<size_t>(count), sizeof(OB_Object*)));
  if (!list) return 0;
  int n = 0;
  for (int i = 0; i < data->pickCount; ++i)
    if (data->pickList[i]) list[n++] = static_cast<OB_Object*>(data->pickList[i]);
  *objects = list;
  return n;
}

// Filter and mask survive, but with the candidate gone a new scan needs AP_InitPickScan.
void AP_ClearPickList(OB_Sheet* sheet) {
  AP_SheetData* data = AP_GetSheetData(sheet);
  if (!data) return;
  Release(data->pickCandidate);
  for (int i = 0; data->pickList && i < data->pickCount; ++i) Release(data->pickList[i]);
  std::free(data->pickList);
  data->pickList = nullptr;
  data->pickCount = 0;
  data->pickIndex = AP_PICK_NONE;
}

int AP_ListContainerObjects(void* container, int state, OB_Object*** objects) {
  if (objects) *objects = nullptr;
  if (!container || !objects) return 0;
  OB_Group* group = nullptr;
  OB_Sheet* sheet = nullptr;
  if (OB_RecordKind(container) == OB_KIND_GROUP) {
    group = static_cast<OB_Group*>(container);
    sheet = group->sheet;
  } else if (OB_RecordKind(container) == OB_KIND_SHEET) {
    sheet = static_cast<OB_Sheet*>(container);
  }
  if (!sheet) return 0;
  std::vector<OB_Object*> found;
  for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    // The range test has to come first, since the kind is used as an index into the table.
    if (o->kind < 0 || o->kind > 16 || !(OB_KindMaskTable[o->kind] & kGraphicKinds)) continue;
    if (group && OB_GetObjectGroupRef(o) != group) continue;
    int s = 0;
    OB_GetSelectState(o, &s);
    // Codes 0 to 2 agree with the scan filter in Admitted, but 3 means any object here and
    // unselected objects there.
    const bool take = state == 0   ? s == 1
                      : state == 1 ? s == 2
                      : state == 2 ? s != 0
                                   : true;
    if (take) found.push_back(o);
  }
  if (found.empty()) return 0;
  auto** list = static_cast<OB_Object**>(std::calloc(found.size(), sizeof(OB_Object*)));
  if (!list) return 0;
  std::memcpy(list, found.data(), found.size() * sizeof(OB_Object*));
  *objects = list;
  return static_cast<int>(found.size());
}

int AP_GetSelectedObjects(OB_Window* window, int kind, OB_Object*** objects) {
  if (objects) *objects = nullptr;
  if (!window || !objects || !AP_GetWindowData(window)) return 0;
  void* container = nullptr;
  AP_GetTargetContainer(window, &container);
  if (!container) return 0;
  if (kind >= 0 && kind <= 2) return AP_ListContainerObjects(container, kind, objects);
  // Kind 3 is refused, although AP_ListContainerObjects would accept it as a state.
  if (kind != 4) return 0;
  AP_SheetData* data = TargetSheetData(window, nullptr);
  if (!data) return 0;
  if (data->pickIndex == AP_PICK_ALL) return AP_CollectPickList(data, objects);
  const int index = data->pickIndex;
  if (index < 0 || index >= data->pickCount || !data->pickList || !data->pickList[index])
    return 0;
  // The object may have been deleted since the target was set.
  if (!Linked(data->pickList[index])) {
    Release(data->pickList[index]);
    data->pickIndex = AP_PICK_NONE;
    return 0;
  }
  // A single target still comes in an allocated array, so callers free every result the same way.
  auto** list = static_cast<OB_Object**>(std::calloc(1, sizeof(OB_Object*)));
  if (!list) return 0;
  list[0] = static_cast<OB_Object*>(data->pickList[index]);
  *objects = list;
  return 1;
}
