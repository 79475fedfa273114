// The whole metafile reader over arbitrary bytes: every element code has a
// callback that reads everything its record points to, so that a decoder
// delivering memory it does not own shows up under the sanitizers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/cgmrt/rti/dec_trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = [] {
    char name[] = "/tmp/pw_fuzz_reader_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  if (RTI_Init(nullptr, nullptr) != 0) return 0;
  dectest::RecordTrace trace;
  // The last byte decides whether raster callbacks take their data blocks
  // over, so both ways of releasing them are exercised.
  trace.keepData = size > 0 && (data[size - 1] & 1);
  int error;
  // A run that fails must say why with a code of the reader's range.
  if (dectest::TraceFile(path.c_str(), &trace, &error) != 0 && (error < 2000 || error > 2999))
    __builtin_trap();
  RTI_Term();
  RTI_ClearErrorList();
  return 0;
}
