// Values of the BASIC engine: strings in the instance's string space,
// records and arrays, the conversions between types and the operators.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/basic/bas_internal.h"

namespace bas {

// Holds the value side of the engine: counted strings, owned records and arrays, conversions,
// assignment and operators. Storage made here is charged to a Pool, and a constructor that fails
// gives its charge back before the exception goes on. Assign copies a value and hands it to
// AssignMove, which converts it when the cell has a declared type (fixed). Operators turn operands
// into numbers, take the higher rank and check the result's range. References into an array's
// elements count as locks, and code that would replace those elements tests the locks first.
void Fail(int code, std::string message) {
  throw Error{code, std::move(message)};
}

// Used when an Error carries no message of its own. A code raised by a script falls to the default
// text unless it equals one of the listed codes.
const char* ErrorText(int code) {
  switch (code) {
    case BAS_ERR_INVALID_CALL:
      return "Invalid procedure call or argument";
    case BAS_ERR_OVERFLOW:
      return "Overflow";
    case BAS_ERR_NO_MEMORY:
      return "Out of memory";
    case BAS_ERR_SUBSCRIPT:
      return "Subscript out of range";
    case BAS_ERR_ARRAY_LOCKED:
      return "This array is fixed or temporarily locked";
    case BAS_ERR_DIVISION_BY_ZERO:
      return "Division by zero";
    case BAS_ERR_TYPE_MISMATCH:
      return "Type mismatch";
    case BAS_ERR_STRING_SPACE:
      return "Out of string space";
    case BAS_ERR_STEP_BUDGET:
      return "Script stopped: step budget exhausted";
    case BAS_ERR_RESUME:
      return "Resume without error";
    case BAS_ERR_STACK:
      return "Out of stack space";
    case BAS_ERR_NOT_DEFINED:
      return "Sub or Function not defined";
    case BAS_ERR_ARGUMENTS:
      return "Wrong number of arguments";
    default:
      return "Application-defined error";
  }
}

// ---- memory

// Taking or giving back a block costs a step or two beside its bytes.
void Charge(Pool* pool, size_t bytes) {
  // Values made without a pool are not counted at all.
  if (!pool) return;
  // Comparing with the room left avoids overflow in memUsed + bytes, and the min keeps the
  // subtraction from wrapping when memUsed is already past memCap. With a cap of 1000 and 900
  // used, 100 bytes pass and 101 fail.
  if (bytes > pool->memCap - std::min(pool->memUsed, pool->memCap)) Fail(BAS_ERR_NO_MEMORY);
  Work(pool, bytes + 2 * kBytesPerStep);
  // Statements that make many values at once stop inside, at the budget.
  if (pool->steps && *pool->steps > pool->budget) throw Error{BAS_ERR_STEP_BUDGET, {}, true};
  // Added last, so a throw above leaves memUsed untouched. Callers therefore keep Charge outside
  // the try block whose catch gives the bytes back.
  pool->memUsed += bytes;
}

// Stops at zero instead of wrapping. It makes no budget test, unlike Charge, because destructors
// call it.
void Uncharge(Pool* pool, size_t bytes) {
  if (!pool) return;
  pool->memUsed -= std::min(bytes, pool->memUsed);
  Work(pool, bytes + kBytesPerStep);
}

// ---- strings

Str* NewStr(Pool* pool, const char* text, size_t len, size_t extra) {
  // The new string has one reference, which the caller owns. extra is room behind the text,
  // counted in cap but not in len. The 64-bit sum cannot wrap, and the limit below makes both
  // fields fit in 32 bits.
  const uint64_t want = uint64_t(len) + uint64_t(extra);
  if (want > 0x7fffffffu) Fail(BAS_ERR_STRING_SPACE);
  const size_t cap = size_t(want);
  // Strings meet two limits: used counts string bytes alone against cap, while Charge counts the
  // same bytes as part of all memory.
  if (pool && (pool->used + cap + sizeof(Str) > pool->cap)) Fail(BAS_ERR_STRING_SPACE);
  Charge(pool, cap + sizeof(Str));
  Str* s = static_cast<Str*>(std::malloc(sizeof(Str) + cap));
  if (!s) {
    // used has not grown yet, so the memory charge is all there is to undo.
    Uncharge(pool, cap + sizeof(Str));
    Fail(BAS_ERR_NO_MEMORY);
  }
  s->rc = 1;
  s->len = uint32_t(len);
  s->cap = uint32_t(cap);
  s->pool = pool;
  if (len) std::memcpy(s->data, text, len);
  s->data[len] = 0;
  if (pool) pool->used += cap + sizeof(Str);
  return s;
}

// Null stands for the empty string and is ignored. The bytes given back follow cap, not len, since
// len can change after creation when text is appended in the spare room.
void Release(Str* s) {
  if (!s || --s->rc) return;
  if (s->pool) {
    s->pool->used -= s->cap + sizeof(Str);
    Uncharge(s->pool, s->cap + sizeof(Str));
  }
  std::free(s);
}

// Empty text becomes a null pointer and takes no string space, so code that reads a string must
// expect null.
Value StrValue(Pool* pool, const std::string& text) {
  return Value::String(text.empty() ? nullptr : NewStr(pool, text.data(), text.size()));
}

// ---- records and arrays

Record::Record(Pool* p, const TypeDef* d) : def(d), pool(p) {
  Charge(pool, sizeof(Record) + def->types.size() * sizeof(Value));
  try {
    m.reserve(def->types.size());
    for (size_t k = 0; k < def->types.size(); ++k)
      m.push_back(DefaultOf(pool, def->types[k], def->defs[k]));
  } catch (...) {
    // No destructor runs for an object whose constructor throws, so the members made so far and
    // the charge are given back here.
    m.clear();
    Uncharge(pool, sizeof(Record) + def->types.size() * sizeof(Value));
    throw;
  }
}

// A deep copy with a charge of its own, so that the two records can be destroyed independently.
Record::Record(const Record& o) : def(o.def), pool(o.pool) {
  Charge(pool, sizeof(Record) + def->types.size() * sizeof(Value));
  try {
    m = o.m;
  } catch (...) {
    Uncharge(pool, sizeof(Record) + def->types.size() * sizeof(Value));
    throw;
  }
}

// The size is worked out again from def, so def must outlive the record and keep its number of
// members.
Record::~Record() {
  m.clear();
  Uncharge(pool, sizeof(Record) + def->types.size() * sizeof(Value));
}

ArrayObj::ArrayObj(Pool* p) : pool(p) {
  Charge(pool, sizeof(ArrayObj));
  charged = sizeof(ArrayObj);
}

ArrayObj::ArrayObj(const ArrayObj& o)
    : pool(o.pool), elemT(o.elemT), def(o.def), nd(o.nd), locks(0) {
  // The copy starts with no locks, since no reference points into its elements yet.
  const size_t bytes = sizeof(ArrayObj) + o.data.size() * sizeof(Value);
  Charge(pool, bytes);
  try {
    data = o.data;
  } catch (...) {
    Uncharge(pool, bytes);
    throw;
  }
  charged = bytes;
  for (int k = 0; k < kMaxDims; ++k) lb[k] = o.lb[k], ub[k] = o.ub[k];
}

ArrayObj::~ArrayObj() {
  data.clear();
  Uncharge(pool, charged);
}

// charged travels with the elements so that each destructor gives back what its own elements cost.
// locks and the element type stay with the object. Callers test locks first, as references would
// otherwise follow the elements into the other array.
void ArrayObj::SwapElements(ArrayObj& o) noexcept {
  data.swap(o.data);
  std::swap(charged, o.charged);
  std::swap(nd, o.nd);
  std::swap(lb, o.lb);
  std::swap(ub, o.ub);
}

void ArrayObj::Clear() {
  // Swapping with a temporary frees the buffer, where clear() would keep its capacity although the
  // charge is returned.
  std::vector<Value>().swap(data);
  Uncharge(pool, charged - sizeof(ArrayObj));
  charged = sizeof(ArrayObj);
  // With no dimensions Element refuses every index until Redim gives the array new bounds.
  nd = 0;
}

// ---- cells

void Value::CopyFrom(const Value& o) {
  // Overwrites the payload without dropping what was there, so the cell must own nothing at this
  // point. Strings are shared by count, records and arrays are copied whole.
  switch (o.t) {
    case T_STRING:
      s = o.s;
      Retain(s);
      break;
    case T_RECORD:
      r = new Record(*o.r);
      break;
    case T_ARRAY:
      a = new ArrayObj(*o.a);
      break;
    case T_REF:
      ref = o.ref;
      // Each copy of an element reference is a lock of its own, and Drop takes it off again.
      if (o.owner) ++o.owner->locks;
      break;
    default:
      d = o.d;
  }
  // Set after the allocations, so that a throw from them does not leave the cell claiming a record
  // or array it never got.
  t = o.t;
  fixed = o.fixed;
  owner = o.owner;
}

// Leaves t as it is, so the caller has to overwrite the cell or be done with it.
void Value::Drop() {
  switch (t) {
    case T_STRING:
      Release(s);
      break;
    case T_RECORD:
      delete r;
      break;
    case T_ARRAY:
      delete a;
      break;
    case T_REF:
      if (owner) --owner->locks;
      break;
    default:
      break;
  }
}

Value DefaultOf(Pool* pool, uint8_t t, const TypeDef* def) {
  Value v;
  switch (t) {
    case T_INT:
    case T_LONG:
    case T_BOOL:
      v = Value::Int(0, t);
      break;
    case T_SINGLE:
      v = Value::Sng(0);
      break;
    case T_DOUBLE:
      v = Value::Dbl(0);
      break;
    case T_STRING:
      v = Value::String(nullptr);
      break;
    case T_RECORD:
      // The type is set after new succeeds, otherwise a throw would make v delete a record that
      // was not built.
      v.r = new Record(pool, def);
      v.t = T_RECORD;
      break;
    default:
      return v;  // Variant: empty, not fixed
  }
  // Marks the cell as declared: later stores convert to this type instead of replacing it.
  v.fixed = 1;
  return v;
}

Value MakeCell(Pool* pool, const SlotDecl& d) {
  if (!d.array) return DefaultOf(pool, d.t, d.def);
  Value v;
  v.a = new ArrayObj(pool);
  v.t = T_ARRAY;
  // The array cell itself is fixed even when its elements are Variants. With nd of 0 it stays
  // without elements until a Redim.
  v.fixed = 1;
  v.a->elemT = d.t;
  v.a->def = d.def;
  // The compiler checked the bounds against the array limit.
  if (d.nd) Redim(v, d.nd, d.lb, d.ub, false, 0x7fffffff);
  return v;
}

// ---- numbers and texts

thread_local long* tWorkSteps = nullptr;

// Reports bad text by returning false and writes *out only on success, leaving the choice of error
// to the caller.
bool ParseNumber(const char* s, size_t n, double* out) {
  // No number is written with this many characters; refusing longer texts
  // keeps conversions cheap.
  if (n > 4096) return false;
  Work(n);
  size_t i = 0;
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  while (n > i && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
  if (i == n) return false;
  // "&H" with no digit after it is too short for this branch and then fails the decimal check,
  // because '&' is not allowed there.
  if (n - i > 2 && s[i] == '&' &&
      (s[i + 1] == 'h' || s[i + 1] == 'H' || s[i + 1] == 'o' || s[i + 1] == 'O')) {
    const int base = (s[i + 1] == 'h' || s[i + 1] == 'H') ? 16 : 8;
    uint64_t v = 0;
    for (size_t k = i + 2; k < n; ++k) {
      const char c = s[k];
      // Or-ing 32 folds letters to lower case, and 99 is above either base. "&H1F" gives 1 * 16 +
      // 15 = 31, while "&O18" is refused at the 8.
      int dgt = c >= '0' && c <= '9'                 ? c - '0'
                : (c | 32) >= 'a' && (c | 32) <= 'f' ? (c | 32) - 'a' + 10
                                                     : 99;
      if (dgt >= base) return false;
      v = v * base + dgt;
      // Tested at each digit, so v cannot wrap however long the text is. The 32 bits are then read
      // as signed: "&HFFFFFFFF" is -1, "&HFFFF" is 65535.
      if (v > 0xffffffffu) return false;
    }
    *out = double(int32_t(uint32_t(v)));
    return true;
  }
  // Only plain decimal forms: no "inf", "nan" or hexadecimal floats.
  std::string t(s + i, n - i);
  bool digit = false;
  for (char c : t) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-')
      return false;
  }
  // Texts such as "." or "-" pass the character test without being numbers.
  if (!digit) return false;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // Anything left over, as in "1-2" or "1e", makes the text invalid, and so does a value too large
  // for a double, such as "1E999".
  if (*end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

static double StrToDouble(const Str* s) {
  double v;
  if (!s || !ParseNumber(s->data, s->len, &v)) Fail(BAS_ERR_TYPE_MISMATCH);
  return v;
}

double ToDouble(const Value& v) {
  switch (v.t) {
    case T_EMPTY:
      return 0;
    case T_INT:
    case T_LONG:
    case T_BOOL:
      return v.i;
    case T_SINGLE:
      return v.f;
    case T_DOUBLE:
      return v.d;
    case T_STRING:
      return StrToDouble(v.s);
    default:
      Fail(BAS_ERR_TYPE_MISMATCH);
  }
}

static int32_t RoundToLong(double d) {
  // Written as a negation so that NaN fails too. The bounds are uneven because halves go to the
  // even neighbour: -2147483648.5 rounds to -2147483648, which fits, but 2147483647.5 would round
  // to 2147483648.
  if (!(d >= -2147483648.5 && d < 2147483647.5)) Fail(BAS_ERR_OVERFLOW);
  const double r = std::nearbyint(d);  // default rounding: half to even
  // Matters if the rounding mode is not the default one.
  if (r < -2147483648.0 || r > 2147483647.0) Fail(BAS_ERR_OVERFLOW);
  return int32_t(r);
}

int32_t ToLong(const Value& v) {
  switch (v.t) {
    case T_EMPTY:
      return 0;
    case T_INT:
    case T_LONG:
    case T_BOOL:
      return v.i;
    default:
      return RoundToLong(ToDouble(v));
  }
}

bool ToBool(const Value& v) {
  switch (v.t) {
    case T_INT:
    case T_LONG:
    case T_BOOL:
      return v.i != 0;
    case T_STRING:
      // The words count in any letter case. Other text has to be a number, so "0" is false and
      // "abc" is a type mismatch.
      if (v.s && v.s->len == 4 && strncasecmp(v.s->data, "true", 4) == 0) return true;
      if (v.s && v.s->len == 5 && strncasecmp(v.s->data, "false", 5) == 0) return false;
      return StrToDouble(v.s) != 0;
    default:
      return ToDouble(v) != 0;
  }
}

static std::string FormatReal(double d, int digits) {
  char buf[64];
  // G drops trailing zeros, and the 15 digits used for Double hide binary noise: 0.1 + 0.2 gives
  // "0.3".
  std::snprintf(buf, sizeof buf, "%.*G", digits, d);
  // "%G" keeps a two-digit exponent with a sign: 1E+20, 1E-05.
  return buf;
}

std::string FormatNumber(const Value& v) {
  switch (v.t) {
    case T_INT:
    case T_LONG:
      return std::to_string(v.i);
    case T_SINGLE:
      return FormatReal(v.f, 7);
    case T_DOUBLE:
      return FormatReal(v.d, 15);
    default:
      return "0";
  }
}

std::string ToText(const Value& v) {
  switch (v.t) {
    case T_EMPTY:
      return {};
    case T_STRING:
      return v.s ? std::string(v.s->data, v.s->len) : std::string();
    case T_BOOL:
      return v.i ? "True" : "False";
    case T_INT:
    case T_LONG:
    case T_SINGLE:
    case T_DOUBLE:
      return FormatNumber(v);
    default:
      Fail(BAS_ERR_TYPE_MISMATCH);
  }
}

bool SameType(const TypeDef* a, const TypeDef* b) {
  // Separate definitions with the same name count as one type, whatever their members. Two nulls
  // match as well, which arrays of plain elements rely on.
  return a == b || (a && b && a->name.size() == b->name.size() &&
                    strcasecmp(a->name.c_str(), b->name.c_str()) == 0);
}

Value Convert(Pool* pool, const Value& v, uint8_t t, const TypeDef* def) {
  switch (t) {
    case T_INT: {
      const int32_t x = ToLong(v);
      // ToLong has rounded already: 32767.4 becomes 32767 and passes, 32767.5 becomes 32768 and
      // overflows.
      if (x < -32768 || x > 32767) Fail(BAS_ERR_OVERFLOW);
      return Value::Int(x, T_INT);
    }
    case T_LONG:
      return Value::Int(ToLong(v), T_LONG);
    case T_BOOL:
      return Value::Bool(ToBool(v));
    case T_SINGLE: {
      const double d = ToDouble(v);
      // Tested before the cast, since converting a double outside float's range is undefined.
      if (std::fabs(d) > FLT_MAX) Fail(BAS_ERR_OVERFLOW);
      return Value::Sng(float(d));
    }
    case T_DOUBLE:
      return Value::Dbl(ToDouble(v));
    case T_STRING:
      if (v.t == T_STRING) return v;
      return StrValue(pool, ToText(v));
    case T_RECORD:
      if (v.t != T_RECORD || !SameType(v.r->def, def)) Fail(BAS_ERR_TYPE_MISMATCH);
      return v;
    default:
      if (v.t == T_REF) Fail(BAS_ERR_TYPE_MISMATCH);
      return v;
  }
}

void AssignMove(Pool* pool, Value& cell, Value&& v) {
  // Also covers a Variant that holds an array, whose elements would be freed under the references
  // into them.
  if (cell.t == T_ARRAY && cell.a->locks) Fail(BAS_ERR_ARRAY_LOCKED);
  if (!cell.fixed) {
    if (v.t == T_REF) Fail(BAS_ERR_TYPE_MISMATCH);
    cell = std::move(v);
    // v may come from a declared variable. A Variant that kept its fixed mark could no longer
    // change type.
    cell.fixed = 0;
    return;
  }
  switch (cell.t) {
    case T_RECORD: {
      if (v.t != T_RECORD || !SameType(v.r->def, cell.r->def)) Fail(BAS_ERR_TYPE_MISMATCH);
      // The loop below is bounded by both sizes, as types matched by name can differ in length. If
      // a member fails to convert, the members before it keep their new values.
      if (v.r == cell.r) return;
      // Member by member, so that references to members stay valid.
      for (size_t k = 0; k < cell.r->m.size() && k < v.r->m.size(); ++k)
        Assign(pool, cell.r->m[k], v.r->m[k]);
      return;
    }
    case T_ARRAY: {
      if (v.t != T_ARRAY) Fail(BAS_ERR_TYPE_MISMATCH);
      if (v.a == cell.a) return;
      if (cell.a->locks) Fail(BAS_ERR_ARRAY_LOCKED);
      if (cell.a->elemT != T_VARIANT &&
          (v.a->elemT != cell.a->elemT || !SameType(v.a->def, cell.a->def)))
        Fail(BAS_ERR_TYPE_MISMATCH);
      // v is this store's own value: its elements move into the cell and
      // the cell's old ones leave with v.
      cell.a->SwapElements(*v.a);
      return;
    }
    case T_STRING:
      if (v.t == T_STRING) {
        // The old string leaves with v and is released with it, so no count has to change.
        std::swap(cell.s, v.s);
        return;
      }
      break;
    default:
      if (v.t == cell.t) {
        cell.d = v.d;
        return;
      }
  }
  // Records are dealt with above, so no type definition is needed. The result has the cell's type,
  // so swapping payloads is enough. A failed conversion throws before the cell changes, and an old
  // string is released with c.
  Value c = Convert(pool, v, cell.t, nullptr);
  std::swap(cell.d, c.d);
}

void Assign(Pool* pool, Value& cell, const Value& v) {
  if (cell.fixed && cell.t != T_RECORD && cell.t != T_ARRAY && v.t == cell.t) {
    if (cell.t == T_STRING) {
      // Retain comes first: assigning a string to its own cell would otherwise free it before it
      // is stored again.
      Retain(v.s);
      Release(cell.s);
      cell.s = v.s;
    } else {
      cell.d = v.d;
    }
    return;
  }
  if (cell.fixed && (cell.t == T_RECORD || cell.t == T_ARRAY)) {
    AssignMove(pool, cell, Value(v));
    return;
  }
  AssignMove(pool, cell, Value(v));
}

// ---- operators

static int Rank(uint8_t t) {
  // Zero means not a number. Ranks 1 and 2 are read through i, so an Empty value must hold zero
  // there.
  switch (t) {
    case T_EMPTY:
    case T_BOOL:
    case T_INT:
      return 1;
    case T_LONG:
      return 2;
    case T_SINGLE:
      return 3;
    case T_DOUBLE:
      return 4;
    default:
      return 0;
  }
}

// The value as a number for arithmetic: strings become Long or Double.
static Value Numeric(const Value& v) {
  // "5" becomes a Long and "2.5" a Double, so "5" + 1 is the Long 6.
  if (v.t == T_STRING) {
    const double d = StrToDouble(v.s);
    if (d == std::floor(d) && d >= -2147483648.0 && d <= 2147483647.0)
      return Value::Int(int32_t(d), T_LONG);
    return Value::Dbl(d);
  }
  if (!Rank(v.t)) Fail(BAS_ERR_TYPE_MISMATCH);
  return v;
}

static Value IntResult(int64_t r, int rank) {
  // A small result that leaves the Integer range widens instead of failing: 30000 + 10000 is the
  // Long 40000. Past 32 bits it is an overflow.
  if (rank == 1 && r >= -32768 && r <= 32767) return Value::Int(int32_t(r), T_INT);
  if (r < INT32_MIN || r > INT32_MAX) Fail(BAS_ERR_OVERFLOW);
  return Value::Int(int32_t(r), T_LONG);
}

static Value RealResult(double r, int rank) {
  if (std::isinf(r) || std::isnan(r)) Fail(BAS_ERR_OVERFLOW);
  // A Single result beyond float's range is kept as a Double, for example 1E38 * 10.
  if (rank == 3 && std::fabs(r) <= FLT_MAX) return Value::Sng(float(r));
  return Value::Dbl(r);
}

int Compare(const Value& a, const Value& b) {
  // Text comparison needs a string on at least one side and a string or Empty on the other, Empty
  // counting as "". A string against a number is compared as a number.
  const bool sa = a.t == T_STRING || a.t == T_EMPTY, sb = b.t == T_STRING || b.t == T_EMPTY;
  if (sa && sb && (a.t == T_STRING || b.t == T_STRING)) {
    const size_t la = a.t == T_STRING && a.s ? a.s->len : 0;
    const size_t lb = b.t == T_STRING && b.s ? b.s->len : 0;
    const int c = std::memcmp(la ? a.s->data : "", lb ? b.s->data : "", la < lb ? la : lb);
    if (c) return c < 0 ? -1 : 1;
    // With equal beginnings the shorter text is less: "ab" before "abc".
    return la < lb ? -1 : la > lb ? 1 : 0;
  }
  if (Rank(a.t) && Rank(a.t) <= 2 && Rank(b.t) && Rank(b.t) <= 2)
    return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
  const double x = ToDouble(a), y = ToDouble(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

static Value Logical(int op, const Value& a, const Value& b) {
  // Two Booleans give a Boolean. Every other pair works on the bits of 32-bit integers: 5 And 3 is
  // 1, 5 Eqv 3 is -7.
  if (a.t == T_BOOL && b.t == T_BOOL) {
    const bool x = a.i, y = b.i;
    bool r = false;
    switch (op) {
      case OP_AND:
        r = x && y;
        break;
      case OP_OR:
        r = x || y;
        break;
      case OP_XOR:
        r = x != y;
        break;
      case OP_EQV:
        r = x == y;
        break;
      default:
        r = !x || y;
        break;
    }
    return Value::Bool(r);
  }
  const Value na = Numeric(a), nb = Numeric(b);
  const int32_t x = ToLong(na), y = ToLong(nb);
  int32_t r = 0;
  switch (op) {
    case OP_AND:
      r = x & y;
      break;
    case OP_OR:
      r = x | y;
      break;
    case OP_XOR:
      r = x ^ y;
      break;
    case OP_EQV:
      r = ~(x ^ y);
      break;
    default:
      r = ~x | y;
      break;
  }
  return IntResult(r, Rank(na.t) == 1 && Rank(nb.t) == 1 ? 1 : 2);
}

Value BinaryOp(Pool* pool, int op, const Value& a, const Value& b) {
  switch (op) {
    case OP_CAT: {
      // Straight into the new string: one copy of each side.
      std::string ta, tb;
      if (a.t != T_STRING) ta = ToText(a);
      if (b.t != T_STRING) tb = ToText(b);
      const char* pa = a.t == T_STRING ? (a.s ? a.s->data : "") : ta.data();
      const char* pb = b.t == T_STRING ? (b.s ? b.s->data : "") : tb.data();
      const size_t na = a.t == T_STRING ? (a.s ? a.s->len : 0) : ta.size();
      const size_t nb = b.t == T_STRING ? (b.s ? b.s->len : 0) : tb.size();
      if (na + nb == 0) return Value::String(nullptr);
      // NewStr copies the left side and leaves room for the right. "ab" & "cde" starts with len 2
      // and cap 5, and len becomes 5 once the rest is in.
      Str* s = NewStr(pool, pa, na, nb);
      std::memcpy(s->data + na, pb, nb);
      s->len = uint32_t(na + nb);
      s->data[na + nb] = 0;
      return Value::String(s);
    }
    case OP_EQ:
      return Value::Bool(Compare(a, b) == 0);
    case OP_NE:
      return Value::Bool(Compare(a, b) != 0);
    case OP_LT:
      return Value::Bool(Compare(a, b) < 0);
    case OP_GT:
      return Value::Bool(Compare(a, b) > 0);
    case OP_LE:
      return Value::Bool(Compare(a, b) <= 0);
    case OP_GE:
      return Value::Bool(Compare(a, b) >= 0);
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_EQV:
    case OP_IMP:
      return Logical(op, a, b);
    default:
      break;
  }
  // Plus joins two strings but adds when one side is a number: "2" + "3" is "23", "2" + 3 is 5.
  if (op == OP_ADD && a.t == T_STRING && b.t == T_STRING) return BinaryOp(pool, OP_CAT, a, b);
  const Value x = Numeric(a), y = Numeric(b);
  const int rank = std::max(Rank(x.t), Rank(y.t));
  switch (op) {
    case OP_ADD:
      // The 64-bit sum cannot wrap, so IntResult sees the true value. The same holds for
      // differences and products below.
      if (rank <= 2) return IntResult(int64_t(x.i) + y.i, rank);
      return RealResult(ToDouble(x) + ToDouble(y), rank);
    case OP_SUB:
      if (rank <= 2) return IntResult(int64_t(x.i) - y.i, rank);
      return RealResult(ToDouble(x) - ToDouble(y), rank);
    case OP_MUL:
      if (rank <= 2) return IntResult(int64_t(x.i) * y.i, rank);
      return RealResult(ToDouble(x) * ToDouble(y), rank);
    case OP_DIV: {
      const double dy = ToDouble(y);
      if (dy == 0) Fail(BAS_ERR_DIVISION_BY_ZERO);
      // Single when a Single meets an Integer or a Single, else Double.
      const bool single = rank == 3 && Rank(x.t) != 2 && Rank(y.t) != 2;
      return RealResult(ToDouble(x) / dy, single ? 3 : 4);
    }
    case OP_IDIV:
    case OP_MOD: {
      const int64_t p = ToLong(x), q = ToLong(y);
      if (q == 0) Fail(BAS_ERR_DIVISION_BY_ZERO);
      const int r = Rank(x.t) == 1 && Rank(y.t) == 1 ? 1 : 2;
      return IntResult(op == OP_IDIV ? p / q : p % q, r);
    }
    case OP_POW: {
      const double r = std::pow(ToDouble(x), ToDouble(y));
      // A negative base with a fractional exponent has no real result. An infinite one is reported
      // as overflow by RealResult.
      if (std::isnan(r)) Fail(BAS_ERR_INVALID_CALL);
      return RealResult(r, 4);
    }
    default:
      Fail(BAS_ERR_TYPE_MISMATCH);
  }
}

Value UnaryOp(int op, const Value& a) {
  if (op == OP_NOT) {
    if (a.t == T_BOOL) return Value::Bool(!a.i);
    const Value x = Numeric(a);
    // Flips all the bits: Not 5 is -6.
    return IntResult(~ToLong(x), Rank(x.t) == 1 ? 1 : 2);
  }
  const Value x = Numeric(a);
  switch (x.t) {
    case T_SINGLE:
      return Value::Sng(-x.f);
    case T_DOUBLE:
      return Value::Dbl(-x.d);
    default:
      // Negating in 64 bits lets -32768 become the Long 32768, and makes -2147483648 an overflow.
      return IntResult(-int64_t(x.i), Rank(x.t));
  }
}

// ---- arrays

void Redim(Value& cell, int nd, const int32_t* lb, const int32_t* ub, bool preserve, long limit) {
  if (cell.t != T_ARRAY) Fail(BAS_ERR_TYPE_MISMATCH);
  ArrayObj& a = *cell.a;
  if (a.locks) Fail(BAS_ERR_ARRAY_LOCKED);
  if (nd < 1 || nd > kMaxDims) Fail(BAS_ERR_SUBSCRIPT);
  uint64_t count = 1;
  for (int k = 0; k < nd; ++k) {
    if (ub[k] < lb[k]) Fail(BAS_ERR_SUBSCRIPT);
    // Bounds 1 To 3 and 0 To 1 give 3 * 2 = 6. The limit is tested after each dimension, before
    // the next one multiplies the count.
    count *= uint64_t(int64_t(ub[k]) - lb[k] + 1);
    if (count > uint64_t(limit)) Fail(BAS_ERR_NO_MEMORY, "Array larger than the array limit");
  }
  // The new elements are made beside the old ones, then take their place.
  ArrayObj fresh(a.pool);
  Charge(fresh.pool, size_t(count) * sizeof(Value));
  // Recorded at once, so that fresh gives the charge back if a later step throws.
  fresh.charged += size_t(count) * sizeof(Value);
  const Value proto = DefaultOf(fresh.pool, a.elemT, a.def);
  fresh.data.reserve(size_t(count));
  int32_t idx[kMaxDims];
  for (int k = 0; k < nd; ++k) idx[k] = lb[k];
  // Old elements are kept only when the number of dimensions stays the same.
  const bool keep = preserve && a.nd == nd;
  for (uint64_t n = 0; n < count; ++n) {
    Value* old = nullptr;
    if (keep) {
      size_t off = 0;
      bool inside = true;
      for (int k = 0; k < nd && inside; ++k) {
        if (idx[k] < a.lb[k] || idx[k] > a.ub[k]) inside = false;
        off = off * size_t(int64_t(a.ub[k]) - a.lb[k] + 1) + size_t(int64_t(idx[k]) - a.lb[k]);
      }
      if (inside) old = &a.data[off];
    }
    fresh.data.push_back(old ? std::move(*old) : proto);
    // Counts like an odometer with the last index fastest, the order in which the offset formula
    // lays elements out.
    for (int k = nd - 1; k >= 0; --k) {
      if (idx[k] < ub[k]) {
        ++idx[k];
        break;
      }
      idx[k] = lb[k];
    }
  }
  fresh.nd = nd;
  for (int k = 0; k < nd; ++k) fresh.lb[k] = lb[k], fresh.ub[k] = ub[k];
  a.SwapElements(fresh);  // fresh now holds the old elements and frees them
}

Value* Element(Value& cell, const Value* idx, int n) {
  if (cell.t != T_ARRAY) Fail(BAS_ERR_TYPE_MISMATCH);
  ArrayObj& a = *cell.a;
  // An array that has no bounds yet, or was erased, fails here.
  if (a.nd == 0 || n != a.nd) Fail(BAS_ERR_SUBSCRIPT);
  size_t off = 0;
  for (int k = 0; k < n; ++k) {
    // Indexes are rounded like other numbers, halves to even, so 1.5 selects element 2.
    const int32_t i = ToLong(idx[k]);
    if (i < a.lb[k] || i > a.ub[k]) Fail(BAS_ERR_SUBSCRIPT);
    // For bounds (0 To 2, 1 To 4) and index (2, 3) the offset is 2 after the first step, then 2 *
    // 4 + 2 = 10.
    off = off * size_t(int64_t(a.ub[k]) - a.lb[k] + 1) + size_t(int64_t(i) - a.lb[k]);
  }
  return &a.data[off];
}

}  // namespace bas
