// The reset and clear of a window's undo and redo histories. Recording and
// replaying steps come with the undo unit; until then no step is ever made,
// so clearing only has the entry pool to look after.
#include "model/ob_undo.h"

#include "foundation/ut_pool.h"

namespace {
// Entries are small records of a few words; a generous block keeps the pool
// usable by the undo unit's entry record.
constexpr int kEntryBlockSize = 128;
}  // namespace

int OB_ResetHistory(OB_UndoHistory* history, int limit) {
  if (!history) return 1;
  OB_ClearHistory(history, 0);
  history->stepLimit = limit;
  if (!history->entryPool && UT_PoolCreate(&history->entryPool, 1024, kEntryBlockSize) != 0) {
    history->entryPool = nullptr;
    return 1;
  }
  return 0;
}

void OB_ClearHistory(OB_UndoHistory* history, int freePool) {
  if (!history) return;
  history->newest = history->oldest = nullptr;
  history->stepCount = 0;
  if (freePool && history->entryPool) {
    UT_PoolDestroy(history->entryPool);
    history->entryPool = nullptr;
  }
}
