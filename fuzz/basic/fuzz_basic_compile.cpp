// The BASIC compiler on arbitrary text under the engine's default limits:
// every input compiles or gives an error code with a position, and gives
// back the memory it took; compiled code lists its public routines.
#include <cstdint>
#include <string>

#include "platform/basic/bas_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BAS_Instance* inst = [] {
    int err = 0;
    BAS_Instance* i = BAS_CreateInstance(3, &err);
    BAS_ProtoTable* t = BAS_NewProtoTable();
    const int s[] = {BAS_TYPE_STRING, BAS_TYPE_STRING};
    BAS_AddFunction(t, "zoom", 1, 0, 2, BAS_TYPE_BOOLEAN, s, nullptr);
    BAS_AddStatement(t, "zoom", 2, 0, 2, s, nullptr);
    BAS_AddConstant(t, "ZX_OK", BAS_TYPE_INTEGER, 0);
    BAS_BeginType(t, "FPoint2d");
    BAS_AddTypeMember(t, "x", BAS_TYPE_SINGLE, nullptr);
    BAS_AddTypeMember(t, "y", BAS_TYPE_SINGLE, nullptr);
    const uintptr_t h = BAS_FinishTable(t);
    BAS_RegisterTable(i, h, "fuzz", [](BAS_Thread*, int, int, BAS_Args*) {});
    BAS_FreeHandle(h);
    return i;
  }();
  const std::string src(reinterpret_cast<const char*>(data), size);
  BAS_CompileRequest req{};
  req.sourceKind = 1;
  req.source = src.data();
  req.sourceLength = src.size() ? src.size() : 1;
  req.instance = inst;
  const int rc = BAS_Compile(&req);
  if (rc == 0) {
    if (!req.code) __builtin_trap();
    char name[32];
    BAS_RoutineEnum* e = BAS_FirstRoutine(req.code, name, sizeof name);
    while (e && BAS_NextRoutine(e, name, sizeof name)) {
    }
    BAS_EndRoutines(e);
    BAS_FreeCode(req.code);
  } else if (req.code || req.errorCode != rc) {
    __builtin_trap();
  }
  // Tokens and constants are given back: the smallest limits fit again.
  if (!BAS_SetOption(inst, BAS_OPT_STRING_SPACE, 4096, nullptr) ||
      !BAS_SetOption(inst, BAS_OPT_MEMORY_LIMIT, 1 << 20, nullptr))
    __builtin_trap();
  BAS_SetOption(inst, BAS_OPT_STRING_SPACE, 1 << 20, nullptr);
  BAS_SetOption(inst, BAS_OPT_MEMORY_LIMIT, 64 << 20, nullptr);
  return 0;
}
