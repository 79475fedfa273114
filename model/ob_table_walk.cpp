// Key renaming shared by colour and pattern tables.
#include "model/ob_table_walk.h"

int OB_TableRenameKey(UT_Dict* table, const char* oldName, const char* newName, char** renamed) {
  if (!table || !oldName || !newName) return 0;
  UT_DictEntry* e = UT_DictLookupName(table, oldName);
  if (!e || UT_DictLookupName(table, newName) || !UT_DictRename(table, e, newName)) return 0;
  *renamed = e->name;
  return 1;
}
