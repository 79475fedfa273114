// Script folders and their catalogues: "basic.cdb" in each folder lists the
// public routines of its ".bas" scripts as 341-byte records (81 bytes of
// routine name, 260 of file name, both NUL-padded). Scripts load only from
// trusted folders.
#pragma once

enum { AP_CATALOG_NAME_SIZE = 81, AP_CATALOG_FILE_SIZE = 260,
       AP_CATALOG_RECORD_SIZE = AP_CATALOG_NAME_SIZE + AP_CATALOG_FILE_SIZE };

// 1 when the real path of path lies inside a trusted folder: the install
// folder (only when PICTORA names one) with its "author", "basicscript" and
// "runtime" folders, and the folders PICTORA_AUTHOR, PICTORA_BASICSCRIPT and
// PICTORA_RUNTIME name, when their values are absolute paths. The current
// directory is never trusted as such.
int AP_IsTrustedScriptPath(const char* path);
// 1 when the name ends in ".enc" (any case): enciphered sources are refused.
int AP_IsEncipheredName(const char* name);

// Adds a trusted folder (one trailing "/" removed, variables expanded) to
// the end of the list, rebuilding its catalogue when a script or the folder
// is newer than it: 1, or 0.
int AP_AddScriptDirectory(const char* folder);
void AP_RemoveScriptDirectory(const char* folder);
// The folders joined with ":"; "" when none.
const char* AP_QueryScriptDirectories(void);
void AP_FreeScriptDirectories(void);
// The path of the script whose catalogue lists the routine, or null. The
// text stays valid until the next lookup.
const char* AP_FindCatalogScript(const char* name);
