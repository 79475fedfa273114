// Resource directories of the application: where its start-up file, fonts,
// profiles, symbols, scripts and other files live, by resource kind. Each
// kind may be named by its environment variable, announced by the remote
// file store, or lie in a sub-directory of the install directory. The kinds
// are in foundation/ut_resource.h, through whose table the lower floors ask.
#pragma once

#include <cstddef>

#include "foundation/ut_resource.h"
#include "redline/net_store.h"

struct NetStore;

// Keeps the separator ("/" for null) and the remote store, and sets the
// install directory: PICTORA when it names a directory, else the current
// directory. 0 ok, 1 failure. Resolution before it initialises the same way
// without a store.
// Installs AP_ResolveResourcePath in the resource look-up table.
int AP_InitResourceDirs(const char* separator, NetStore* store);
// Forgets every cached and remote directory, the separator and the store.
// 0.
int AP_FreeResourceDirs(void);

// Resolves `name` (or, for null, the kind's directory, ending with the
// separator; for kind 13 the variable's raw value) of resource kind 0..17
// into `out` of `capacity` bytes. A named file is looked for only inside a
// directory (the kind's variable, its remote directory, PICTORA plus the
// kind's sub-directory), and a name that is not a plain file name ("/",
// "\\", "." or "..") is refused. 0 when a path was produced; 1 for a kind
// outside 0..17, a refused name, nothing found or a path that does not fit
// (out then untouched). Each variable is read once and each remote
// directory asked once, until AP_FreeResourceDirs.
int AP_ResolveResourcePath(const char* name, int kind, char* out, size_t capacity);

// Fetches a URL through the remote store; 0 with the local path in `out`,
// 1 without store or when the fetch fails (a redirect that `hopCheck`, when
// given, refuses fails it too).
int AP_FetchUrl(const char* url, char* out, size_t capacity, NetHopCheck hopCheck = nullptr,
                void* hopData = nullptr);
// A text that is not a URL is copied; a URL is fetched. 0 ok, 1 failure.
int AP_ResolveFileOrUrl(const char* text, char* out, size_t capacity);
// Completion of a fetch: copies a non-empty local path that fits; 1 copied.
int AP_CopyFetchedPath(const char* localPath, char* out, size_t capacity);
