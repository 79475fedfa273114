// Helpers for the reader's tests: temporary metafiles, a builder for binary
// elements, and trace callbacks that record what the reader delivers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "foundation/ut_error.h"
#include "tests/support/temp_file.h"

namespace rtitest {

using Bytes = std::vector<unsigned char>;

// A file in the temporary folder, removed when the object goes.
class TempFile : public pwtest::TempFile {
 public:
  explicit TempFile(const Bytes& data)
      : pwtest::TempFile("/tmp/pw_rti_XXXXXX", data.data(), data.size()) {}
  explicit TempFile(const std::string& data)
      : pwtest::TempFile("/tmp/pw_rti_XXXXXX", data.data(), data.size()) {}
};

// Builds binary metafiles element by element.
struct Bin {
  Bytes out;
  static void Put16(Bytes& b, int v) {
    b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    b.push_back(static_cast<unsigned char>(v & 0xFF));
  }
  // One element in as many partitions as given; short form when it fits.
  Bin& Parts(int cls, int id, const std::vector<Bytes>& parts) {
    int head = (cls << 12) | (id << 5);
    if (parts.size() == 1 && parts[0].size() < 31) {
      Put16(out, head | static_cast<int>(parts[0].size()));
    } else {
      Put16(out, head | 31);
    }
    for (size_t i = 0; i < parts.size(); i++) {
      const Bytes& p = parts[i];
      bool longForm = !(parts.size() == 1 && p.size() < 31);
      if (longForm) Put16(out, (i + 1 < parts.size() ? 0x8000 : 0) | static_cast<int>(p.size()));
      out.insert(out.end(), p.begin(), p.end());
      if (p.size() & 1) out.push_back(0);
    }
    return *this;
  }
  Bin& E(int cls, int id, const Bytes& params = {}) { return Parts(cls, id, {params}); }
  Bin& Code(int code, const Bytes& params = {}) {
    return E(CGMW_ElementTable[code].elementClass, CGMW_ElementTable[code].id, params);
  }
  Bin& Raw(const Bytes& b) {
    out.insert(out.end(), b.begin(), b.end());
    return *this;
  }
  // BEGMF "name" ... ENDMF around what the caller adds.
  static Bin Begin(const std::string& name = "t") { return Bin().Code(CGM_E_BEGMF, Str(name)); }
  Bytes End() {
    Code(CGM_E_ENDMF);
    return out;
  }
  static Bytes Str(const std::string& s) {
    Bytes b;
    if (s.size() < 255) {
      b.push_back(static_cast<unsigned char>(s.size()));
    } else {
      b.push_back(255);
      Put16(b, static_cast<int>(s.size()));
    }
    for (char c : s) b.push_back(static_cast<unsigned char>(c));
    return b;
  }
  static Bytes I16(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) Put16(b, v);
    return b;
  }
};

// What the trace callbacks record, and how they answer.
struct Trace {
  int file = -1;
  int encoding = 0;
  bool normalize = false;  // describe precisions by the width code they select
  std::vector<std::string> lines;
  std::map<int, int> results;  // code -> value a callback returns (default 1)
  std::function<void(int code)> action;
  int Answer(int code) {
    if (action) action(code);
    auto it = results.find(code);
    return it == results.end() ? 1 : it->second;
  }
};

// How a normalizing trace writes a precision element: the width code it
// selects, from the bit count in binary and from the largest value in clear
// text; a bit count outside 8, 16, 24 and 32 is written as code 3.
inline std::string WidthLine(int encoding, int bits, long long largest) {
  int code = encoding == RTI_ENC_BINARY ? CGMW_WidthFromBits(bits) : CGMW_WidthFromLargest(largest);
  return "code " + std::to_string(code < 0 ? 3 : code);
}

// A colour as the traces write it: "i<index>" or "rgb <red> <green> <blue>".
inline std::string Colour(const CGM_Colour& c) {
  if (c.mode == 0) return "i" + std::to_string(c.index);
  return "rgb " + std::to_string(c.red) + " " + std::to_string(c.green) + " " +
         std::to_string(c.blue);
}

std::string Vdc(const CGM_VdcValue& v, int vdcType);
std::string Point(const CGM_Point& p, int vdcType);
// Registers a recording callback for every element code.
void RegisterAll(int file);
// Opens, registers everything, interprets with the trace; returns the result.
int Walk(const char* path, Trace& trace, int mode = 1);

// Runs a clear-text or binary body through a fresh reader and returns the
// trace; result and error code in the out-parameters.
Trace RunData(const std::string& data, int* result, int* error, int mode = 1);

// Sets up the reader for each test and tears it down afterwards.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RTI_Init(nullptr, nullptr), 0); }
  void TearDown() override {
    RTI_Term();
    RTI_ClearErrorList();
  }
};

}  // namespace rtitest
