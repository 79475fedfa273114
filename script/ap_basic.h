// The BASIC engine bound to the viewer: start and end of the engine, script
// files, the step budget of every run and the command overrides. The
// values of hotspot events that scripts read are kept by the hotspot unit
// (app/ap_hotspot.h).
#pragma once

#include <string>
#include <vector>

struct ZXCommandEntry;

// Starts the engine with every command of the table as a script function
// and statement: 1, or 0 (a line on standard error) when it cannot start;
// every run then gives 0.
int AP_BasicScriptInit(const ZXCommandEntry* commands);
void AP_StopBasicScript(void);
// The application's start and end of the engine. A failed start leaves
// the viewer running without scripts: always 1.
int AP_StartScriptEngine(const ZXCommandEntry* commands);
void AP_StopScriptEngine(void);
// Fills the application core's script slots (app/ap_floors.h: the
// engine started and stopped with the application) and the executor's
// script calls (app/ap_execute.h).
void AP_InstallScriptCalls(void);

// Steps a run may take before it ends with run-time error 18. The default
// is "ScriptStepBudget" of the viewer's registry key when that holds a
// positive number, else the engine's own. 1, or 0 for a value below 1.
int AP_SetScriptStepBudget(long steps);

// Resolves name among the resource folders of the host's kind and runs it:
// 0 when run, 1 when not found.
int AP_RunScriptFile(const char* name);
// Runs the file at path as a script source, the path a value never put into
// script text: the run's result, 0 when the file cannot be read.
int AP_RunScriptPath(const char* path);
// Runs "startup.bas" of the resource kind in target mode 5 when it exists:
// 1 when it was found.
int AP_RunStartupScript(int kind);

// Stores a statement that replaces every command text whose first word is
// word; a pair already held is kept once, and the oldest pair of a word
// wins. 1, or 0 without a word or memory.
int AP_AddCommandOverride(const char* word, const char* statement);


// Compiles source silently for a catalogue and lists its public routines;
// false (a line naming path, and a box when there is a target window) when
// it does not compile.
bool AP_ListScriptRoutines(const char* source, const char* path, std::vector<std::string>* names);
