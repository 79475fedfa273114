// Small builders of the reader's value records, for tests and benchmarks that
// write or decode metafile elements.
#pragma once

#include <cstring>
#include <string>

#include "cgmgen/cgm_records.h"

namespace pwtest {

// A point of integer VDC.
inline CGM_Point IntPoint(int x, int y) {
  CGM_Point p{};
  p.x.i = x;
  p.y.i = y;
  return p;
}

// A span over the string's bytes (the string must outlive it).
inline CGM_Span Span(const std::string& s) {
  return CGM_Span{static_cast<int32_t>(s.size()), const_cast<char*>(s.data())};
}

// A span over a literal's bytes: no temporary string whose bytes would die
// before the span is used.
inline CGM_Span Span(const char* s) {
  return CGM_Span{static_cast<int32_t>(std::strlen(s)), const_cast<char*>(s)};
}

}  // namespace pwtest
