// One reader callback for each callback signature, and the registration of
// the fitting one for every element code of an open file: the tests, the
// relay, the benchmarks and the fuzz target all read whole files this way.
#pragma once

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"

namespace pwtest {

struct ShapeCallbacks {
  RTI_CallbackNone none;
  RTI_CallbackInt intValue;
  RTI_CallbackIntPair intPair;
  RTI_CallbackIntReal intReal;
  RTI_CallbackReal real;
  RTI_CallbackRealPrec realPrec;
  RTI_CallbackTriples triples;
  RTI_CallbackRecord record;
  RTI_CallbackData data;
};

// Callbacks that take every element and let the run go on, for runs that
// only measure or exercise the reader.
inline constexpr ShapeCallbacks kAcceptAll = {
    [](RTI_ElementInfo*) { return 1; },
    [](RTI_ElementInfo*, int) { return 1; },
    [](RTI_ElementInfo*, int, int) { return 1; },
    [](RTI_ElementInfo*, int, double) { return 1; },
    [](RTI_ElementInfo*, double) { return 1; },
    [](RTI_ElementInfo*, double, double, int) { return 1; },
    [](RTI_ElementInfo*, int*, int*) { return 1; },
    [](RTI_ElementInfo*, void*) { return 1; },
    [](RTI_ElementInfo*, void*, int*) { return 1; },
};

// The callback of the set that an element code is called with.
inline RTI_Callback CallbackForShape(const ShapeCallbacks& set, int code) {
  switch (RTI_CallbackShapeOf(code)) {
    case RTI_SHAPE_NONE:
      return RTI_AsCallback(set.none);
    case RTI_SHAPE_INT:
      return RTI_AsCallback(set.intValue);
    case RTI_SHAPE_INT_PAIR:
      return RTI_AsCallback(set.intPair);
    case RTI_SHAPE_INT_REAL:
      return RTI_AsCallback(set.intReal);
    case RTI_SHAPE_REAL:
      return RTI_AsCallback(set.real);
    case RTI_SHAPE_REAL_PREC:
      return RTI_AsCallback(set.realPrec);
    case RTI_SHAPE_TRIPLES:
      return RTI_AsCallback(set.triples);
    case RTI_SHAPE_RECORD:
      return RTI_AsCallback(set.record);
    case RTI_SHAPE_DATA:
      return RTI_AsCallback(set.data);
  }
  return nullptr;
}

// Registers the fitting callback of the set for every element code.
inline void RegisterEveryCode(int file, const ShapeCallbacks& set) {
  for (int code = 0; code < CGMW_CALLBACK_CODES; ++code) {
    RTI_RegisterCallback(file, code, CallbackForShape(set, code));
  }
}

}  // namespace pwtest
