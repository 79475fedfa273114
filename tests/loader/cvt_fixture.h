// Helpers of the conversion tests: small metafiles written with our writer
// in either encoding and read back with the reader, each element record
// handed to one handler while the reader holds it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cgmgen/cgmw_core.h"
#include "cgmgen/cgmw_elements.h"
#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "tests/support/corpus.h"
#include "tests/support/rti_callbacks.h"

namespace cvttest {

enum { BINARY = 2, CLEAR_TEXT = 3 };

inline std::string TempPath(const char* stem) {
  std::string pattern = ::testing::TempDir() + stem + "_XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd >= 0) close(fd);
  return name.data();
}

// Writes a one-picture metafile (version 4, with the given VDC type) whose
// picture body the callback writes. True when every writer call succeeded.
inline bool WriteMetafile(const std::string& path, int encoding, int realVdc,
                          const std::function<bool()>& body,
                          const std::function<bool()>& descriptor = nullptr) {
  CGMW_Init(nullptr, nullptr);
  int index = CGMW_Open(path.c_str(), encoding);
  if (index < 0 || CGMW_Select(index)) return false;
  char name[] = "t";
  CGM_Span title{1, name};
  bool ok = CGMW_WriteString(CGM_E_BEGMF, &title) == 0 &&
            CGMW_WriteInteger(CGM_E_MFVERSION, 4) == 0 && CGMW_WriteVdcType(realVdc) == 0;
  if (ok && descriptor) ok = descriptor();
  ok =
      ok && CGMW_WriteString(CGM_E_BEGPIC, &title) == 0 && CGMW_WriteNoParam(CGM_E_BEGPICBODY) == 0;
  if (ok) ok = body();
  ok = ok && CGMW_WriteNoParam(CGM_E_ENDPIC) == 0 && CGMW_WriteNoParam(CGM_E_ENDMF) == 0;
  ok = CGMW_Close(index) == 0 && ok;
  return ok;
}

// The handler of ReadMetafile: element code, the record (the int of
// one-int elements, null for elements without parameters) and the
// owned-buffer word of data elements.
using Handler = std::function<void(int code, void* record, int* own)>;

struct ReadState {
  Handler handler;
  int file = -1;
};

inline ReadState& State() {
  static ReadState state;
  return state;
}

inline int CurrentVdcType() {
  int type = 0;
  RTI_GetVdcType(State().file, &type);
  return type;
}

// Reads every element of the file; true when the reader reached its end.
inline bool ReadMetafile(const std::string& path, Handler handler) {
  State().handler = std::move(handler);
  if (RTI_Init(nullptr, nullptr)) return false;
  int encoding = 0, header = 0;
  int file = RTI_OpenCgmFile(path.c_str(), &encoding, &header);
  if (file < 0) {
    RTI_Term();
    return false;
  }
  State().file = file;
  static constexpr pwtest::ShapeCallbacks kRoute = {
      [](RTI_ElementInfo* i) {
        State().handler(i->code, nullptr, nullptr);
        return 1;
      },
      [](RTI_ElementInfo* i, int value) {
        State().handler(i->code, &value, nullptr);
        return 1;
      },
      [](RTI_ElementInfo*, int, int) { return 1; },
      [](RTI_ElementInfo*, int, double) { return 1; },
      [](RTI_ElementInfo*, double) { return 1; },
      [](RTI_ElementInfo*, double, double, int) { return 1; },
      [](RTI_ElementInfo*, int*, int*) { return 1; },
      [](RTI_ElementInfo* i, void* r) {
        State().handler(i->code, r, nullptr);
        return 1;
      },
      [](RTI_ElementInfo* i, void* r, int* own) {
        State().handler(i->code, r, own);
        return 1;
      },
  };
  pwtest::RegisterEveryCode(file, kRoute);
  int r = RTI_Interpret(file, 1, nullptr);
  RTI_Term();
  RTI_ClearErrorList();
  State().handler = nullptr;
  return r == 0;
}

inline std::vector<unsigned char> Fixture(const char* name) {
  std::vector<unsigned char> out;
  pwtest::ReadWholeFile(std::string(PW_TEST_SOURCE_DIR) + "/fixtures/" + name, out);
  return out;
}

}  // namespace cvttest
