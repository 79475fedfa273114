// The peer of the loading benchmarks: the reader's bare walk of a file with
// an empty callback for every element, timed in processor seconds of this
// thread (the machine is shared with other work, and wall time would count
// the time this thread spends off the processor).
#pragma once

#include <time.h>

#include <string>

#include "cgmrt/rti/rti.h"
#include "tests/support/rti_callbacks.h"

namespace benchwalk {

inline double Now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Walks the file with the reader already initialised; false when it fails.
inline bool Walk(const std::string& path) {
  int encoding = 0, flag = 0;
  int file = RTI_OpenCgmFile(path.c_str(), &encoding, &flag);
  if (file < 0) return false;
  pwtest::RegisterEveryCode(file, pwtest::kAcceptAll);
  return RTI_Interpret(file, 1, nullptr) == 0;
}

}  // namespace benchwalk
