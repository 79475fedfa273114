// Undo and redo histories of a window: the record every window holds, and
// the reset and clear that window creation and destruction need.
#pragma once

#include <cstdint>

struct OB_UndoStepRecord;
struct UT_Pool;

struct OB_UndoHistory {
  int32_t stepLimit;
  OB_UndoStepRecord* newest;
  OB_UndoStepRecord* oldest;
  int32_t stepCount;
  UT_Pool* entryPool;  // one OB_UndoEntry per block, 1024 per chunk
};

// Drops all steps, sets the limit and makes the entry pool when missing;
// 0 done, 1 when the pool cannot be made.
int OB_ResetHistory(OB_UndoHistory* history, int limit);
// Drops all steps and, with `freePool`, destroys the entry pool.
void OB_ClearHistory(OB_UndoHistory* history, int freePool);
