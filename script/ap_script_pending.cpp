// The script integration's calls that the command executor makes, in their
// least honest form until the engine binding, the script catalogues and the
// command overrides are built: no folder is catalogued, no command is
// overridden, no source compiles, and the engine is never busy. The owner
// window is kept as given.

#include <cstdio>

#include "script/ap_script.h"

namespace {

void* g_ownerWindow = nullptr;

}  // namespace

// Replaced by the engine binding (its idle callback sets the flag).
int AP_GetBasicScriptBusy(void) {
  return 0;
}

// Replaced by the catalogue unit's enciphered-source step.
int AP_IsEncipheredSource(const char*) {
  return 0;
}

// Replaced by the script catalogues: no folder has been added yet.
int AP_IsCataloguedCommand(const char*) {
  return 0;
}

// Replaced by the override list that ZX_OverrideCommand fills.
int AP_FindCommandOverride(const char*, const char** statement) {
  if (statement) *statement = nullptr;
  return 0;
}

// Replaced by the engine binding: nothing can be compiled yet.
int AP_RunScriptSource(BshContext*, const char*) {
  std::fputs("[AP_RunScriptSource] ***Script engine not available yet***\n", stderr);
  return 0;
}

// Replaced by the engine binding, which also hands the window to the engine.
void* AP_GetScriptOwnerWindow(void) {
  return g_ownerWindow;
}

void AP_SetScriptOwnerWindow(void* nativeWindow) {
  g_ownerWindow = nativeWindow;
}
