// Compiled BASIC code run under small limits and under the engine's default
// ones, with host routines taking String, by-reference Integer, FPoint2d and
// array arguments: every input ends with a result or an error, and gives
// back all the memory and string space it took.
#include <cstdint>
#include <string>

#include "platform/basic/bas_engine.h"

namespace {

constexpr long kStandardSteps = 1000000;

void Host(BAS_Thread* thread, int routine, int argc, BAS_Args* args) {
  switch (routine) {
    case 1:
      BAS_SetBooleanReturn(args, argc > 0);
      break;
    case 3:
      BAS_SetInteger(args, 1, 7);
      break;
    case 4: {
      auto* p = static_cast<float*>(BAS_GetUserType(args, 1));
      if (p) p[0] = 1.5f, p[1] = -2.5f;
      break;
    }
    case 5: {
      BAS_ArrayLock* a = BAS_LockArray(args, 1);
      const long lo[1] = {0}, hi[1] = {3};
      if (BAS_RedimArray(a, 1, lo, hi)) {
        size_t size = 0;
        auto* d = static_cast<unsigned char*>(BAS_ArrayData(a, &size));
        if (d && size) d[0] ^= 1;
      }
      BAS_UnlockArray(a);
      break;
    }
    case 6:
      BAS_RaiseError(thread, 1001, "raised");
      break;
    default:
      break;
  }
}

void Output(BAS_Thread*, const char*, long) {}

BAS_Script* Load(BAS_Thread*, const char*) {
  return nullptr;
}

BAS_Instance* MakeInstance(bool tiny) {
  int err = 0;
  BAS_Instance* i = BAS_CreateInstance(3, &err);
  if (tiny) {
    BAS_SetOption(i, BAS_OPT_STEP_BUDGET, 20000, nullptr);
    BAS_SetOption(i, BAS_OPT_STRING_SPACE, 1 << 16, nullptr);
    BAS_SetOption(i, BAS_OPT_ARRAY_LIMIT, 10000, nullptr);
    BAS_SetOption(i, BAS_OPT_MEMORY_LIMIT, 1 << 20, nullptr);
  } else {
    // The default budget is about a second of a release build; under the
    // sanitizers and coverage it would outlast the fuzzer's time per input.
    BAS_SetOption(i, BAS_OPT_STEP_BUDGET, kStandardSteps, nullptr);
  }
  BAS_SetOption(i, BAS_OPT_OUTPUT, 0, reinterpret_cast<void*>(&Output));
  BAS_SetOption(i, BAS_OPT_LOAD_ROUTINE, 0, reinterpret_cast<void*>(&Load));
  BAS_ProtoTable* t = BAS_NewProtoTable();
  const int s[] = {BAS_TYPE_STRING, BAS_TYPE_STRING, BAS_TYPE_STRING};
  const int byref[] = {BAS_TYPE_INTEGER | BAS_TYPE_BYREF, BAS_TYPE_STRING};
  const int point[] = {BAS_TYPE_USER | BAS_TYPE_BYREF};
  const char* const pointName[] = {"FPoint2d"};
  const int arr[] = {BAS_TYPE_ARRAY};
  BAS_BeginType(t, "FPoint2d");
  BAS_AddTypeMember(t, "x", BAS_TYPE_SINGLE, nullptr);
  BAS_AddTypeMember(t, "y", BAS_TYPE_SINGLE, nullptr);
  BAS_AddFunction(t, "zoom", 1, 0, 3, BAS_TYPE_BOOLEAN, s, nullptr);
  BAS_AddStatement(t, "zoom", 2, 0, 3, s, nullptr);
  BAS_AddFunction(t, "ZX_Get", 3, 1, 2, BAS_TYPE_INTEGER, byref, nullptr);
  BAS_AddStatement(t, "ZX_Point", 4, 1, 1, point, pointName);
  BAS_AddStatement(t, "ZX_Grow", 5, 1, 1, arr, nullptr);
  BAS_AddStatement(t, "ZX_Fail", 6, 0, 0, nullptr, nullptr);
  BAS_AddConstant(t, "ZX_OK", BAS_TYPE_INTEGER, 0);
  const uintptr_t h = BAS_FinishTable(t);
  BAS_RegisterTable(i, h, "fuzz", &Host);
  BAS_FreeHandle(h);
  return i;
}

void Run(BAS_Instance* inst, BAS_Code* code) {
  BAS_Script* script = BAS_CreateScript(inst, code);
  if (!script) __builtin_trap();
  // Main when there is one, else every public routine without parameters.
  char name[64];
  BAS_Thread* th = BAS_CreateThread(script, "Main");
  if (th) {
    BAS_SetThreadOption(th, BAS_TOPT_STACK, 4096);
    BAS_RunThread(th);
    BAS_DestroyThread(th);
  } else {
    BAS_RoutineEnum* e = BAS_FirstRoutine(code, name, sizeof name);
    for (int more = e != nullptr; more; more = BAS_NextRoutine(e, name, sizeof name)) {
      BAS_Thread* t = BAS_CreateThread(script, name);
      if (!t) continue;
      BAS_RunThread(t);
      BAS_DestroyThread(t);
    }
    BAS_EndRoutines(e);
  }
  BAS_DestroyScript(script);
  BAS_FreeCode(code);
}

void CompileAndRun(BAS_Instance* inst, const std::string& src) {
  BAS_CompileRequest req{};
  req.sourceKind = 1;
  req.source = src.data();
  req.sourceLength = src.size() ? src.size() : 1;
  req.instance = inst;
  if (BAS_Compile(&req) == 0) Run(inst, req.code);
  // Everything made is given back: the smallest limits fit again.
  if (!BAS_SetOption(inst, BAS_OPT_STRING_SPACE, 4096, nullptr) ||
      !BAS_SetOption(inst, BAS_OPT_MEMORY_LIMIT, 1 << 20, nullptr))
    __builtin_trap();
}

}  // namespace

// Every input runs twice: under small limits, where scripts reach them
// soon, and under the engine's default memory limit, string space and array
// limit, which hosts keep.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BAS_Instance* tiny = MakeInstance(true);
  static BAS_Instance* standard = MakeInstance(false);
  const std::string src(reinterpret_cast<const char*>(data), size);
  CompileAndRun(tiny, src);
  BAS_SetOption(tiny, BAS_OPT_STRING_SPACE, 1 << 16, nullptr);
  CompileAndRun(standard, src);
  BAS_SetOption(standard, BAS_OPT_STRING_SPACE, 1 << 20, nullptr);
  BAS_SetOption(standard, BAS_OPT_MEMORY_LIMIT, 64 << 20, nullptr);
  return 0;
}
