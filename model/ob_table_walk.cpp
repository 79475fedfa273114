// Key renaming shared by colour and pattern tables.
#include "model/ob_table_walk.h"

#include <cstdlib>

#include "foundation/ut_string.h"

int OB_TableRenameKey(UT_Dict* table, const char* oldName, const char* newName, char** renamed) {
  if (!table || !oldName || !newName) return 0;
  UT_DictEntry* e = UT_DictLookupName(table, oldName);
  if (!e || UT_DictLookupName(table, newName)) return 0;
  char* copy = UT_StrDup(newName);
  if (!copy) return 0;
  std::free(e->name);
  e->name = copy;
  *renamed = copy;
  return 1;
}
