// Fuzz target over the whole reader: the input becomes a file that is
// inquired, opened and interpreted with callbacks registered for every
// element code, picture by picture, then once more decoding every element.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "tests/support/rti_callbacks.h"
#include "tests/support/temp_file.h"

namespace {

int Stop(RTI_ElementInfo* info) {
  return info->code == CGM_E_BEGPIC ? -2 : 1;
}
int Int(RTI_ElementInfo*, int) {
  return 1;
}
int IntPair(RTI_ElementInfo*, int, int) {
  return 1;
}
int IntReal(RTI_ElementInfo*, int, double) {
  return 1;
}
int Real(RTI_ElementInfo*, double) {
  return 1;
}
int RealPrec(RTI_ElementInfo*, double, double, int) {
  return 1;
}
int Triples(RTI_ElementInfo*, int* a, int* b) {
  return a[0] + b[2] == -12345 ? 0 : 1;
}
int Record(RTI_ElementInfo* info, void*) {
  return info->code == CGM_E_BEGPIC ? -2 : 1;
}
int Data(RTI_ElementInfo*, void*, int*) {
  return 1;
}

void RegisterAll(int file) {
  pwtest::RegisterEveryCode(file,
                            {Stop, Int, IntPair, IntReal, Real, RealPrec, Triples, Record, Data});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pwtest::TempFile file("/tmp/pw_fuzz_reader_XXXXXX", data, size);
  if (!file.ok()) return 0;
  const char* path = file.path();
  RTI_Init(nullptr, nullptr);
  for (int mode : {1, 0}) {
    int encoding, flag;
    if (RTI_InquireCgmFile(path, &encoding, &flag)) break;
    int file = RTI_OpenCgmFile(path, &encoding, &flag);
    if (file < 0) break;
    RegisterAll(file);
    // Picture by picture, as the loader reads: each run stops at BEGPIC.
    for (int runs = 0; runs < 1000; runs++)
      if (RTI_Interpret(file, mode, nullptr) == 0 || RTI_GetLastError() != 2026) break;
    RTI_CloseCgmFile(file);
  }
  RTI_Term();
  RTI_ClearErrorList();
  return 0;
}
