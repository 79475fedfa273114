// Runs BASIC programs through the engine's host interface for the tests:
// compile, script object, thread on a routine, Print output and errors
// collected.
#pragma once

#include <string>

#include "platform/basic/bas_engine.h"

struct BasResult {
  int compileError = 0;
  unsigned line = 0, column = 0;  // of the compile or run-time error
  int runError = 0;
  std::string out;
  std::string message;
};

// A fresh instance with the collecting callbacks.
BAS_Instance* BasNewInstance();
// Compiles and runs routine of source on the instance (a fresh one when
// null, destroyed afterwards).
BasResult BasRun(const std::string& source, BAS_Instance* instance = nullptr,
                 const char* routine = "Main");
// The collector the callbacks of BasNewInstance write to.
BasResult& BasCurrent();
