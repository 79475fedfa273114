// Resource directories: where the application finds its files by kind
// (fonts, profiles, symbols, preference drawings ...).
#pragma once

// Resource kinds asked for so far.
enum {
  AP_RESOURCE_INSTALL = 0,
  AP_RESOURCE_FONT = 8,
};

// Resolves a file of a resource kind (0..17), or with a null name the kind's
// directory (ending with "/"). out holds 1024 bytes plus the name. 0 when a
// path was produced, 1 otherwise.
int AP_ResolveResourcePath(const char* name, int kind, char* out);

// A local path is copied to out (1024 bytes); 0 ok, 1 failure.
int AP_ResolveFileOrUrl(const char* path, char* out);
