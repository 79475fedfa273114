// Resource look-up for the floors beneath the application core: the fonts,
// the loader and the object model ask for a resource path (a fonts
// directory, a map file) through this table, which the application core
// fills when it sets up its resource directories. With no table every
// look-up fails, as it does for a resource that is not there.
#pragma once

#include <cstddef>

// Resource kinds; the application core says where each lies.
enum {
  AP_RESOURCE_INSTALL = 0,
  AP_RESOURCE_AUTHOR = 1,
  AP_RESOURCE_BACKUP = 2,
  AP_RESOURCE_BASICSCRIPT = 3,
  AP_RESOURCE_BROWSER = 4,
  AP_RESOURCE_CURSOR = 5,
  AP_RESOURCE_DECORATION = 6,
  AP_RESOURCE_EDITOR = 7,
  AP_RESOURCE_FONTS = 8,
  AP_RESOURCE_HOTLINK = 9,
  AP_RESOURCE_ICON = 10,
  AP_RESOURCE_PROFILE = 12,
  AP_RESOURCE_PROXY = 13,
  AP_RESOURCE_REDLINE = 14,
  AP_RESOURCE_RUNTIME = 15,
  AP_RESOURCE_SYMBOL = 16,
  AP_RESOURCE_PREFERENCE = 17,
  AP_RESOURCE_KIND_COUNT = 18,
};

// Longest directory text kept before the separator is appended, and a path
// buffer that holds any such directory with a file name of 255 characters.
enum { AP_RESOURCE_DIR_MAX = 1022, AP_RESOURCE_PATH_SIZE = 1024 + 256 };

struct UT_ResourceServices {
  // The path of `name` (null: the kind's directory, ending with the
  // separator) of resource `kind` into `out` of `capacity` bytes; 0 when a
  // path was produced, 1 otherwise.
  int (*ResolvePath)(const char* name, int kind, char* out, size_t capacity);
};
// Copies the record; null removes the services.
void UT_SetResourceServices(const UT_ResourceServices* services);

// The resource path through the table; 1 when no table is installed or the
// look-up fails.
int UT_ResolveResourcePath(const char* name, int kind, char* out, size_t capacity);
