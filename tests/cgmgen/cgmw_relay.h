// Relay from the metafile reader to the writer: callbacks for every element
// code that record what the reader delivers (a trace that can be compared
// across encodings) and hand each record to the matching element writer on
// the writer's current context. Used by the round-trip tests and the writer
// benchmark.
#pragma once

#include <string>
#include <vector>

#include "cgmgen/cgm_records.h"

namespace cgmwrelay {

// One delivered record: its text with every integer and string, and its
// real values apart, to be compared with a tolerance.
struct Entry {
  std::string text;
  std::vector<double> reals;
};

// A record that was not written, and why.
struct Omission {
  std::string element;
  std::string reason;
};

struct Relay {
  int file = -1;                      // the reader's file index
  int source = 0;                     // encoding of the file read: 2 binary, 3 clear text
  int target = 0;                     // encoding written, 0 when nothing is written
  bool trace = true;                  // record entries
  std::vector<Entry> entries;         // what the reader delivered
  std::vector<Entry> expected;        // the entries of the records written
  std::vector<Omission> omitted;      // records not written, with the reason
  std::vector<std::string> failures;  // records the writer refused unexpectedly
  long long forwarded = 0;
  // Without a reader file (records fed by hand), the VDC type the records
  // use; VDC TYPE records fed through the relay update it.
  int vdcType = 0;
};

// The relay's callback for an element code, to be called with the
// signature of the code's shape (RTI_CallbackShapeOf); lets a test feed
// records of its own through the same path as the reader's.
RTI_Callback CallbackFor(int code);

// Registers the relay's callbacks for every element code of the file; the
// relay is the user pointer given to RTI_Interpret.
void Register(int file);

// Reads a metafile through the relay, writing to a new file in the target
// encoding when target is not 0. Returns 0 when the reader reached END
// METAFILE and the writer closed the output without error.
int Run(const std::string& input, const std::string& output, int target, Relay* relay);

// True when two traces agree: texts equal, reals within a tolerance of
// 1e-9 (relative to the value's size where that is larger). On a mismatch
// the first difference is described in *why.
bool SameTrace(const std::vector<Entry>& a, const std::vector<Entry>& b, std::string* why);

// Hands records to the relay as the reader would.
class Feed {
 public:
  explicit Feed(Relay* relay) : relay_(relay) {}
  void None(int code) { Call<RTI_CallbackNone>(code); }
  void Int(int code, int v) { Call<RTI_CallbackInt>(code, v); }
  void IntPair(int code, int a, int b) { Call<RTI_CallbackIntPair>(code, a, b); }
  void IntReal(int code, int a, double b) { Call<RTI_CallbackIntReal>(code, a, b); }
  void Real(int code, double v) { Call<RTI_CallbackReal>(code, v); }
  void RealPrec(int code, double a, double b, int c) { Call<RTI_CallbackRealPrec>(code, a, b, c); }
  void Triples(int code, int* a, int* b) { Call<RTI_CallbackTriples>(code, a, b); }
  void Record(int code, void* record) { Call<RTI_CallbackRecord>(code, record); }
  void Data(int code, void* record) {
    int keep = 0;
    Call<RTI_CallbackData>(code, record, &keep);
  }

 private:
  template <typename F, typename... A>
  void Call(int code, A... args) {
    RTI_ElementInfo info{code, relay_};
    reinterpret_cast<F>(CallbackFor(code))(&info, args...);
  }
  Relay* relay_;
};

}  // namespace cgmwrelay
