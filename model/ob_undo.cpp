// Undo and redo histories: recording entries into steps, dropping steps with
// the references they hold, and undoing the newest step.
#include "model/ob_undo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "foundation/ut_error.h"
#include "foundation/ut_list.h"
#include "foundation/ut_pool.h"
#include "model/ob_app.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"

namespace {

bool IsEntryKind(int kind) {
  return kind == OB_UNDO_CREATED || kind == OB_UNDO_DELETED || kind == OB_UNDO_MODIFIED ||
         kind == OB_UNDO_MOVED;
}

// The list of the sheet or group that holds (or held) the object.
OB_ListHead* ParentList(OB_Object* object) {
  switch (OB_RecordKind(object->parent)) {
    case OB_KIND_SHEET:
      return &static_cast<OB_Sheet*>(object->parent)->objects;
    case OB_KIND_GROUP:
      return &static_cast<OB_Group*>(object->parent)->objects;
    default:
      return nullptr;
  }
}

void UnlinkStep(OB_UndoHistory* history, OB_UndoStepRecord* step) {
  if (step->older) step->older->newer = step->newer;
  if (step->newer) step->newer->older = step->older;
  if (history->newest == step) history->newest = step->older;
  if (history->oldest == step) history->oldest = step->newer;
  --history->stepCount;
}

// Puts an object that was taken out of its parent's list back where it was:
// after its old previous neighbour, or before its old next one when the
// previous neighbour is no longer listed, else at the end. A link that is
// not in the list is never followed.
int Reinsert(OB_Object* object, OB_ListLink* oldPrev, OB_ListLink* oldNext) {
  OB_ListHead* list = ParentList(object);
  if (!list) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_ListLink* after = list->tail;
  if (!oldPrev) {
    after = nullptr;
  } else if (OB_ListContains(list, oldPrev)) {
    after = oldPrev;
  } else if (oldNext && OB_ListContains(list, oldNext)) {
    after = oldNext->prev;
  }
  return OB_InsertObject(object->parent, object, after, 0, 0, 1);
}

// Selection bits from the restored points: none, all or some selected.
void RecomputeSelection(OB_Object* object) {
  const int points = OB_GetPointCount(object);
  int selected = 0;
  if (points < 0 || OB_CountSelected(object, 0, OB_STATE_SELECTED, &selected) != 0) return;
  object->state &= ~(OB_OBJECT_SELECTED | OB_OBJECT_PARTLY_SELECTED);
  if (selected <= 0) return;
  if (selected >= points) {
    object->state |= OB_OBJECT_SELECTED;
  } else if (object->kind != OB_KIND_SYMBOL_INSTANCE) {
    object->state |= OB_OBJECT_PARTLY_SELECTED;
  }
}

struct Area {
  bool set = false;
  float box[4] = {0, 0, 0, 0};
  void Add(const float* b) {
    if (!set) {
      std::memcpy(box, b, sizeof box);
      set = true;
      return;
    }
    box[0] = std::min(box[0], b[0]);
    box[1] = std::min(box[1], b[1]);
    box[2] = std::max(box[2], b[2]);
    box[3] = std::max(box[3], b[3]);
  }
};

// Whether every entry of the step can be undone, in the order they will be
// undone (newest first), following which objects are listed as it goes.
bool StepCanBeUndone(const OB_UndoStepRecord* step) {
  std::unordered_map<OB_Object*, bool> listed;
  for (const OB_UndoEntry* e = step->last; e; e = e->prev) {
    OB_Object* o = e->object;
    if (!IsEntryKind(e->kind)) return OB_Fail(OB_ERR_UNDO_KIND), false;
    if (!o || !ParentList(o)) return OB_Fail(OB_ERR_BAD_OBJECT), false;
    auto it = listed.try_emplace(o, o->listed != 0).first;
    switch (e->kind) {
      case OB_UNDO_DELETED:
        if (it->second) return OB_Fail(OB_ERR_BAD_OBJECT), false;
        it->second = true;
        break;
      case OB_UNDO_CREATED:
        if (!it->second) return OB_Fail(OB_ERR_BAD_OBJECT), false;
        it->second = false;
        break;
      case OB_UNDO_MOVED:
        if (!it->second) return OB_Fail(OB_ERR_BAD_OBJECT), false;
        break;
      default:
        break;
    }
  }
  return true;
}

// Undoes one entry, recording its reverse into the redo history when given.
int UndoEntry(OB_UndoEntry* e, OB_UndoHistory* redo, int* mode, Area& area) {
  OB_Object* o = e->object;
  auto reverse = [&](int kind) {
    if (!redo) return 0;
    const int r = OB_RecordEntry(redo, kind, *mode, o);
    if (r == 0) *mode = OB_UNDO_SAME_STEP;
    return r;
  };
  switch (e->kind) {
    case OB_UNDO_CREATED:
      if (reverse(OB_UNDO_DELETED) != 0) return 1;
      return OB_RemoveObject(o);
    case OB_UNDO_DELETED:
      if (Reinsert(o, e->oldPrev, e->oldNext) != 0) return 1;
      return reverse(OB_UNDO_CREATED);
    case OB_UNDO_MODIFIED: {
      if (reverse(OB_UNDO_MODIFIED) != 0) return 1;
      OB_KindRecordArea restored{};
      if (OB_CopyKindRecord(&restored, &e->saved, o->kind) != 0) return 1;
      OB_FreeKindRecord(o);
      // The object's block holds only its own kind's record.
      std::memcpy(static_cast<void*>(&o->record), &restored,
                  OB_ObjectBlockSize(o->kind) - offsetof(OB_Object, record));
      if (const float* box = OB_KindRecordExtent(o->kind, OB_KindRecord(o))) area.Add(box);
      o->figurePart = e->savedState;
      RecomputeSelection(o);
      OB_MarkSheetExtentDirty(OB_OwnerSheetOfRecord(o));
      return 0;
    }
    case OB_UNDO_MOVED: {
      // The extra reference keeps the object alive while it is out of the list.
      OB_RetainObject(o, 0);
      int r = OB_RemoveObject(o);
      if (r == 0) r = reverse(OB_UNDO_MOVED);
      if (!o->listed && Reinsert(o, e->oldPrev, e->oldNext) != 0) r = 1;
      OB_RetainObject(o, 1);
      return r;
    }
    default:
      return OB_Fail(OB_ERR_UNDO_KIND);
  }
}

// Whether every object of the step still belongs to a sheet (or a group of
// a sheet) of the window. Parents are compared as pointers only: a sheet
// closed since the step was recorded is gone, and its memory is not read.
// The step's parents are gathered first, so that the window's sheets and
// groups are walked once for the whole step, not once for each entry.
bool ObjectsInWindow(const OB_UndoStepRecord* step, OB_Window* window) {
  std::unordered_set<const void*> parents;
  try {
    for (const OB_UndoEntry* e = step->first; e; e = e->next) {
      const void* parent = e->object ? e->object->parent : nullptr;
      if (!parent) return false;
      parents.insert(parent);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Sheets first: the groups are walked only for objects that lie in one.
  for (OB_ListLink* l = window->sheets.head; l && !parents.empty(); l = l->next)
    parents.erase(OB_ListRecord<OB_Sheet>(l));
  for (OB_ListLink* l = window->sheets.head; l && !parents.empty(); l = l->next) {
    OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(l);
    for (OB_ListLink* g = OB_SheetMoreOf(sheet)->groups.head; g && !parents.empty(); g = g->next)
      parents.erase(OB_ListRecord<OB_Group>(g));
  }
  return parents.empty();
}

}  // namespace

int OB_ResetHistory(OB_UndoHistory* history, int limit) {
  if (!history) return 1;
  OB_ClearHistory(history, 0);
  history->stepLimit = limit;
  if (!history->entryPool &&
      UT_PoolCreate(&history->entryPool, 1024, static_cast<int>(sizeof(OB_UndoEntry))) != 0) {
    history->entryPool = nullptr;
    return 1;
  }
  return 0;
}

void OB_ClearHistory(OB_UndoHistory* history, int freePool) {
  if (!history) return;
  while (history->newest) OB_DropStep(history, history->newest);
  history->newest = history->oldest = nullptr;
  history->stepCount = 0;
  if (freePool && history->entryPool) {
    UT_PoolDestroy(history->entryPool);
    history->entryPool = nullptr;
  }
}

OB_UndoStepRecord* OB_NewStep(OB_UndoHistory* history) {
  if (!history) return nullptr;
  if (history->stepLimit > 0) {
    while (history->stepCount >= history->stepLimit && history->oldest)
      OB_DropStep(history, history->oldest);
  }
  auto* step = static_cast<OB_UndoStepRecord*>(std::calloc(1, sizeof(OB_UndoStepRecord)));
  if (!step) return nullptr;
  step->older = history->newest;
  if (history->newest) history->newest->newer = step;
  history->newest = step;
  if (!history->oldest) history->oldest = step;
  ++history->stepCount;
  return step;
}

void OB_FreeSavedKindRecord(int kind, OB_KindRecordArea* saved) {
  if (!saved) return;
  // The free routines work on an object; a stand-in carries the kind.
  OB_Object holder{};
  holder.kind = kind;
  std::memcpy(&holder.record, saved, sizeof *saved);
  OB_FreeKindRecord(&holder);
  std::memset(saved, 0, sizeof *saved);
}

void OB_DropStep(OB_UndoHistory* history, OB_UndoStepRecord* step) {
  if (!history || !step) return;
  OB_UndoEntry* e = step->first;
  while (e) {
    OB_UndoEntry* next = e->next;
    if (e->kind == OB_UNDO_MODIFIED && e->object)
      OB_FreeSavedKindRecord(e->object->kind, &e->saved);
    // Releasing may dispose of an object that nothing else holds.
    if (e->object) OB_RetainObject(e->object, 1);
    UT_PoolFree(history->entryPool, e);
    e = next;
  }
  UnlinkStep(history, step);
  std::free(step);
}

int OB_RecordEntry(OB_UndoHistory* history, int entryKind, int mode, OB_Object* object) {
  OB_SetLastError(OB_ERR_NONE);
  if (!history || !object) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsEntryKind(entryKind)) return OB_Fail(OB_ERR_UNDO_KIND);
  OB_UndoStepRecord* step = nullptr;
  if (mode == OB_UNDO_NEW_STEP) {
    step = OB_NewStep(history);
  } else if (mode == OB_UNDO_SAME_STEP) {
    step = history->newest;
  } else {
    return OB_Fail(OB_ERR_UNDO_MODE);
  }
  if (!step) return OB_Fail(OB_ERR_NO_MEMORY);
  void* block = nullptr;
  bool ok = history->entryPool && UT_PoolAllocZero(history->entryPool, &block) == 0 && block;
  auto* entry = static_cast<OB_UndoEntry*>(block);
  if (ok && entryKind == OB_UNDO_MODIFIED)
    ok = OB_CopyKindRecord(&entry->saved, &object->record, object->kind) == 0;
  if (!ok) {
    if (block) UT_PoolFree(history->entryPool, block);
    if (mode == OB_UNDO_NEW_STEP) OB_DropStep(history, step);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  entry->kind = entryKind;
  OB_RetainObject(object, 0);
  entry->object = object;
  entry->savedState = object->figurePart;
  entry->oldNext = object->link.next;
  entry->oldPrev = object->link.prev;
  UT_InPlaceList<OB_UndoEntry, &OB_UndoEntry::next, &OB_UndoEntry::prev>::Append(step->first,
                                                                                 step->last, entry);
  ++step->count;
  return 0;
}

int OB_RecordModification(OB_Object* object, int entryKind, int mode) {
  OB_SetLastError(OB_ERR_NONE);
  if (!IsEntryKind(entryKind)) return OB_Fail(OB_ERR_UNDO_KIND);
  if (mode != OB_UNDO_NEW_STEP && mode != OB_UNDO_SAME_STEP) return OB_Fail(OB_ERR_UNDO_MODE);
  if (!object || !OB_IsGraphicKind(object->kind)) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_Sheet* sheet = OB_OwnerSheetOfRecord(object);
  if (!sheet || OB_RecordKind(sheet->window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  return OB_RecordEntry(&sheet->window->undo, entryKind, mode, object);
}

int OB_UndoStep(OB_UndoStepRecord* step, OB_UndoHistory* redo, float* min, float* max,
                OB_ProgressFn progress) {
  OB_SetLastError(OB_ERR_NONE);
  if (min) min[0] = min[1] = 0;
  if (max) max[0] = max[1] = 0;
  if (!step || !min || !max) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!StepCanBeUndone(step)) return 1;
  Area area;
  OB_Sheet* sheet = nullptr;
  int mode = OB_UNDO_NEW_STEP;
  // Newest entry first, so that objects of one step return to the places
  // they had before the step, neighbours included.
  for (OB_UndoEntry* e = step->last; e; e = e->prev) {
    if (progress) progress();
    if (!sheet) sheet = OB_OwnerSheetOfRecord(e->object);
    if (const float* box = OB_KindRecordExtent(e->object->kind, OB_KindRecord(e->object)))
      area.Add(box);
    if (UndoEntry(e, redo, &mode, area) != 0) return 1;
  }
  if (OB_RecordKind(sheet) == OB_KIND_SHEET && area.set) {
    UT_Point lo{area.box[0], area.box[1]}, hi{area.box[2], area.box[3]}, a{}, b{};
    OB_PlaceSheetPoint(&a, sheet, &lo);
    OB_PlaceSheetPoint(&b, sheet, &hi);
    float margin = 0;
    if (OB_LengthFromDevice(sheet, &margin, 6) != 0) margin = 0;
    margin = std::abs(margin);
    min[0] = std::min(a.x, b.x) - margin;
    min[1] = std::min(a.y, b.y) - margin;
    max[0] = std::max(a.x, b.x) + margin;
    max[1] = std::max(a.y, b.y) + margin;
  }
  OB_SetLastError(OB_ERR_NONE);
  return 0;
}

int OB_UndoLastStep(OB_Window* window, float* min, float* max, OB_ProgressFn progress) {
  OB_SetLastError(OB_ERR_NONE);
  if (min) min[0] = min[1] = 0;
  if (max) max[0] = max[1] = 0;
  if (!min || !max) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_UndoStepRecord* step = window->undo.newest;
  if (!step) return 1;
  OB_ClearHistory(&window->redo, 0);
  int result = 1;
  if (ObjectsInWindow(step, window)) {
    result = OB_UndoStep(step, &window->redo, min, max, progress);
  } else {
    OB_SetLastError(OB_ERR_BAD_OBJECT);
  }
  const int code = OB_GetLastError();
  OB_DropStep(&window->undo, step);
  if (result != 0) {
    UT_Diagnostic("[OB_UndoLastStep] ***Undo step could not be undone (error %d); dropped***\n",
                  code);
    OB_SetLastError(code);
  }
  return result;
}

int OB_IsUndoEmpty(OB_Window* window) {
  OB_SetLastError(OB_ERR_NONE);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  return window->undo.newest ? 0 : 1;
}

int OB_IsRedoEmpty(OB_Window* window) {
  OB_SetLastError(OB_ERR_NONE);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  return window->redo.newest ? 0 : 1;
}

int OB_ClearUndoHistory(OB_Window* window) {
  OB_SetLastError(OB_ERR_NONE);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_ClearHistory(&window->undo, 0);
  OB_ClearHistory(&window->redo, 0);
  return 0;
}

int OB_SelectLastChanged(OB_Window* window, OB_Object*** objects, int* count) {
  OB_SetLastError(OB_ERR_NONE);
  if (objects) *objects = nullptr;
  if (count) *count = 0;
  if (!objects || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  const OB_UndoStepRecord* step = window->undo.newest;
  if (!step) return 0;
  // The objects the step deleted, found once: a step of many entries is
  // not walked again for each of them.
  std::unordered_set<const OB_Object*> deleted;
  int n = 0;
  try {
    for (const OB_UndoEntry* e = step->first; e; e = e->next) {
      if (e->kind == OB_UNDO_DELETED)
        deleted.insert(e->object);
      else
        ++n;
    }
  } catch (const std::bad_alloc&) {
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  if (n == 0) return 0;
  auto* out = static_cast<OB_Object**>(std::calloc(static_cast<size_t>(n), sizeof(OB_Object*)));
  if (!out) return OB_Fail(OB_ERR_NO_MEMORY);
  int i = 0;
  for (const OB_UndoEntry* e = step->first; e; e = e->next) {
    if (e->kind == OB_UNDO_DELETED) continue;
    out[i++] = deleted.count(e->object) ? nullptr : e->object;
  }
  *objects = out;
  *count = n;
  return 0;
}
