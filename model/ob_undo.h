// Undo and redo histories of a window. Interactive edits record each change
// of a graphic object (created, deleted, modified, moved in its list) before
// making it, grouped in steps; undoing the newest step restores the objects
// and records the reverse step in the redo history. Every entry holds a
// reference on its object, so deleted objects live while a step names them.
//
// OB_ operations clear the error code first and return 0 for success, 1 for
// failure with the reason in the code (3 entry kind, 4 recording mode, 5 bad
// object or window, 6 missing argument, 1 memory).
#pragma once

#include <cstdint>

#include "model/ob_app.h"
#include "model/ob_object.h"

struct OB_UndoEntry;
struct OB_UndoStepRecord;
struct OB_Window;
struct UT_Pool;

struct OB_UndoHistory {
  int32_t stepLimit;
  OB_UndoStepRecord* newest;
  OB_UndoStepRecord* oldest;
  int32_t stepCount;
  UT_Pool* entryPool;  // one OB_UndoEntry per block, 1024 per chunk
};

// Entry kinds.
enum : int {
  OB_UNDO_CREATED = 1,
  OB_UNDO_DELETED = 2,
  OB_UNDO_MODIFIED = 3,
  OB_UNDO_MOVED = 5,
};

// Recording modes.
enum : int {
  OB_UNDO_NEW_STEP = 1,
  OB_UNDO_SAME_STEP = 2,
};

struct OB_UndoEntry {
  int32_t kind;  // OB_UNDO_*
  OB_Object* object;
  OB_KindRecordArea saved;  // modified entries: the kind record as recorded
  OB_ListLink* oldNext;     // the object's links when recorded
  OB_ListLink* oldPrev;
  OB_UndoEntry* next;  // the step's entries, oldest first
  OB_UndoEntry* prev;
  int32_t savedState;  // the object's figure part when recorded
};

// Steps are linked newest first: `older` leads towards the oldest step.
struct OB_UndoStepRecord {
  OB_UndoEntry* first;
  OB_UndoEntry* last;
  int32_t count;
  OB_UndoStepRecord* older;
  OB_UndoStepRecord* newer;
};

// Drops all steps, sets the limit and makes the entry pool when missing;
// 0 done, 1 when the pool cannot be made.
int OB_ResetHistory(OB_UndoHistory* history, int limit);
// Drops all steps and, with `freePool`, destroys the entry pool.
void OB_ClearHistory(OB_UndoHistory* history, int freePool);

int OB_RecordModification(OB_Object* object, int entryKind, int mode);
int OB_RecordEntry(OB_UndoHistory* history, int entryKind, int mode, OB_Object* object);
// Undoes the newest undo step into the redo history; `min` and `max` get the
// changed area in window coordinates. 1 without a code when there is no
// step. A step that cannot be undone is dropped all the same, reported on
// the standard error stream and left with its error code; the model is
// checked before anything changes, so a refused step changes nothing.
int OB_UndoLastStep(OB_Window* window, float* min, float* max, OB_ProgressFn progress);
int OB_UndoStep(OB_UndoStepRecord* step, OB_UndoHistory* redo, float* min, float* max,
                OB_ProgressFn progress);
int OB_IsUndoEmpty(OB_Window* window);
int OB_IsRedoEmpty(OB_Window* window);
int OB_ClearUndoHistory(OB_Window* window);
int OB_SelectLastChanged(OB_Window* window, OB_Object*** objects, int* count);

OB_UndoStepRecord* OB_NewStep(OB_UndoHistory* history);
void OB_DropStep(OB_UndoHistory* history, OB_UndoStepRecord* step);
void OB_FreeSavedKindRecord(int kind, OB_KindRecordArea* saved);
