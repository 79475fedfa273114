// The prototype of a ZX_ routine as the engine registers it, shared by the
// units that add routines to the prototype table.
#pragma once

#include <cstddef>

struct BAS_ProtoTable;

struct AP_ScriptRoutine {
  const char* name;
  int number;
  int function;  // 1 function, 0 statement
  int minArgs, maxArgs;
  int returnType;
  int argTypes[9];
  const char* typeName = nullptr;  // of the user-type argument at typeArg
  int typeArg = 2;                 // 1-based
};

// Adds the routines as functions or statements; 1, or 0 when one is refused.
int AP_AddScriptRoutines(BAS_ProtoTable* table, const AP_ScriptRoutine* routines, size_t count);
