// The menu-bar texts built into the library: the plug-in window's, the
// run-time window's and the run-time window's with redlining. Each text is
// a list of parts, each part a list of lines.
#pragma once

struct MenuTextPart {
  const char* const* lines;
  int count;
};

extern const MenuTextPart kPluginText[];
extern const int kPluginTextParts;
extern const MenuTextPart kRuntimeText[];
extern const int kRuntimeTextParts;
extern const MenuTextPart kRedlineText[];
extern const int kRedlineTextParts;
