// The writer's process-wide state, shared by its units.
#pragma once

#include <string>

#include "cgmgen/cgmw_core.h"
#include "cgmgen/cgmw_tables.h"

struct CGMW_Module {
  CGMW_AllocHook alloc;
  CGMW_FreeHook release;
  int option;  // 0..7, stored without effect
  int count;   // open contexts
  CGMW_Context* slots[CGMW_MAX_CONTEXTS];
  int current;  // -1 when none
  const CGMW_ElementEntry* elements;
  const CGMW_KeywordEntry* keywords;
  char refusal[192];  // CGMW_Refusal's text
};

CGMW_Module* CGMW_GetModule();

// A decimal number as a clear-text value (a blank and its digits, wrapped
// like every number); takes 64 bits so that unsigned 32-bit values print
// as such.
int CGMW_PutTextNumber(CGMW_ElementState* state, int64_t value);

// Returns 1 from the calling function when a step fails; the step has set
// UT_LastError.
#define PW_TRY(step)           \
  do {                         \
    if ((step) != 0) return 1; \
  } while (0)

namespace cgmw {

// Sets the last-error word and returns 1.
int Fail(int code);
// Fail, with the refusal's reason for CGMW_Refusal.
int Refuse(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A count with its thousands grouped ("40,000"), for refusal texts.
std::string Grouped(int64_t value);

// The current context, or null with 3007 set.
CGMW_Context* Context();

inline bool IsBinary(const CGMW_Context* ctx) {
  return ctx->encoding == CGMW_BINARY;
}

// Accumulates the binary parameter length of an element from its values
// (the length formulas of the element writers). In clear text only the
// values' validity is checked. A size that cannot be had leaves ok() false
// with UT_LastError set, and Begin then fails before anything is written.
class Length {
 public:
  explicit Length(const CGMW_Context* ctx) : binary_(IsBinary(ctx)) {}
  Length& Int(int type, int64_t count = 1);
  Length& Enum(int64_t count = 1) { return Int(CGMW_T_ENUM, count); }
  Length& Real(int type, int64_t count = 1);
  Length& Vdc(int64_t count = 1);
  // Three components (direct) or one colour index, count times.
  Length& Colour(int direct, int64_t count = 1);
  Length& String(const CGM_Span& text);
  // A string-framed block of the given size (structured data records).
  Length& StringOfSize(int64_t size);
  Length& Bytes(int64_t count);
  bool ok() const { return ok_; }
  int64_t total() const { return total_; }

 private:
  void Add(int64_t one, int64_t count);
  bool binary_;
  bool ok_ = true;
  int64_t total_ = 0;
};

// Fills the element state and begins the element; fails when the length
// could not be computed.
int Begin(CGMW_ElementState* state, int code, const Length& length);

// Binary size of a structured data record of count members (all checked),
// or -1 with UT_LastError set.
int64_t RecordSize(const CGM_SdrMember* members, int count);

// Writes a structured data record as one string: the members collect in the
// deferred-data buffer and are framed when complete. After a failure the
// context stops collecting and drops what was collected.
int PutRecord(CGMW_ElementState* state, const CGM_SdrMember* members, int count);

}  // namespace cgmw
