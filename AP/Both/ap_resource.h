// Resource directories of the application: where its start-up file, fonts,
// profiles, symbols and other files live, by resource kind.
#pragma once

enum {
  AP_RESOURCE_INSTALL = 0,
  AP_RESOURCE_AUTHOR = 1,
  AP_RESOURCE_FONTS = 8,
  AP_RESOURCE_PROFILE = 12,
  AP_RESOURCE_PROXY = 13,
  AP_RESOURCE_PREFERENCE = 17,
  AP_RESOURCE_KIND_COUNT = 18,
};

// Longest directory text kept before the separator is appended.
enum { AP_RESOURCE_DIR_MAX = 1022 };

// Resolves `name` (or, for null, the kind's directory, ending with "/";
// for kind 13 the variable's raw value) of resource kind 0..17 into `out`,
// which must hold 1024 characters plus the name. 0 when a path was produced,
// 1 for a kind outside 0..17 or when nothing was found.
int AP_ResolveResourcePath(const char* name, int kind, char* out);
