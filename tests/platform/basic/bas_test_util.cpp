/*
 * Compiles and runs BASIC programs and gathers their output and errors in one global result. The
 * engine's callbacks write to it while BasRun drives the compile, script and thread steps. BasRun
 * clears it first and returns a copy, so runs must not nest or overlap.
 */
#include "tests/platform/basic/bas_test_util.h"

namespace {
BasResult g_result;

void Output(BAS_Thread*, const char* text, long length) {
  // A negative length means a repeated character: -3 with "z" appends zzz.
  if (length < 0)
    g_result.out.append(size_t(-length), text[0]);
  else
    g_result.out.append(text, size_t(length));
}
void RuntimeError(BAS_Thread*, const BAS_ErrorInfo* e) {
  g_result.runError = e->code;
  g_result.line = e->line;
  g_result.column = e->column;
  g_result.message = e->message;
}
// Keeps only the message; BasRun takes code and position from the request.
void CompileError(BAS_Instance*, const BAS_ErrorInfo* e) {
  g_result.message = e->message;
}
}  // namespace

BasResult& BasCurrent() {
  return g_result;
}

BAS_Instance* BasNewInstance() {
  int err = 0;
  BAS_Instance* inst = BAS_CreateInstance(3, &err);
  BAS_SetOption(inst, BAS_OPT_OUTPUT, 0, reinterpret_cast<void*>(&Output));
  BAS_SetOption(inst, BAS_OPT_RUNTIME_ERROR, 0, reinterpret_cast<void*>(&RuntimeError));
  BAS_SetOption(inst, BAS_OPT_COMPILE_ERROR, 0, reinterpret_cast<void*>(&CompileError));
  return inst;
}

BasResult BasRun(const std::string& source, BAS_Instance* instance, const char* routine) {
  BAS_Instance* inst = instance ? instance : BasNewInstance();
  g_result = BasResult{};
  BAS_CompileRequest req{};
  req.sourceKind = 1;
  req.source = source.c_str();
  req.instance = inst;
  if (BAS_Compile(&req) != 0) {
    g_result.compileError = req.errorCode;
    g_result.line = req.errorLine;
    g_result.column = req.errorColumn;
  } else {
    BAS_Script* script = BAS_CreateScript(inst, req.code);
    BAS_Thread* thread = script ? BAS_CreateThread(script, routine) : nullptr;
    if (!thread) {
      g_result.runError = -1;
    } else {
      const int rc = BAS_RunThread(thread);
      // A code recorded by the callback wins; the return value counts only when there is none.
      if (rc && !g_result.runError) g_result.runError = rc;
      BAS_DestroyThread(thread);
    }
    BAS_DestroyScript(script);
    BAS_FreeCode(req.code);
  }
  BasResult r = g_result;
  if (!instance) BAS_DestroyInstance(inst);
  return r;
}
