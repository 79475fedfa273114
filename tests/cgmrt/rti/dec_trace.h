// A record trace for the decoder tests: callbacks for every element code that
// write each delivered record as one canonical text line, so that whole files
// can be compared across encodings and single elements checked by text.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"

namespace dectest {

struct RecordTrace {
  int file = -1;
  int encoding = 0;
  // Precision elements are written as the width code they select, so that
  // the two encodings of one drawing give the same line.
  bool normalize = false;
  std::vector<std::string> lines;
  std::map<int, int> results;  // element code -> callback result (default 1)
  bool keepData = false;       // clear the free-after-callback word
  std::vector<void*> kept;     // blocks taken over (freed by the destructor)
  RecordTrace() = default;
  RecordTrace(const RecordTrace&) = delete;
  RecordTrace& operator=(const RecordTrace&) = delete;
  ~RecordTrace();
};

// One run over a small metafile: the trace, the run's result and its code.
struct Decoded {
  RecordTrace trace;
  int result = 0;
  int error = 0;
  std::vector<std::string> Of(int code) const;
};

// Clear text: the body is wrapped in BEGMF and ENDMF.
void DecodeClear(const std::string& body, Decoded* d);
// Binary: a whole file.
void DecodeBinary(const std::vector<unsigned char>& file, Decoded* d);

// Registers the tracing callbacks for every element code of a file.
void RegisterTrace(int file);

// Opens a file, registers the trace and interprets it whole; returns the
// result of the run and leaves the error code in *error.
int TraceFile(const char* path, RecordTrace* trace, int* error);

// The same for bytes or text written to a temporary file.
int TraceData(const std::string& data, RecordTrace* trace, int* error);

// Byte strings laid end to end.
inline std::vector<unsigned char> Cat(std::initializer_list<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The lines of one element code (without its name).
std::vector<std::string> LinesOf(const RecordTrace& trace, int code);

}  // namespace dectest
