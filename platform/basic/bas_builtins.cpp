// Built-in functions of the dialect: strings, maths, conversions, array
// bounds and the error state. None reaches files, processes, connections,
// the clock or the environment.
#include <strings.h>

#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/basic/bas_vm.h"

namespace bas {

namespace {

// FindBuiltin hands these ids out as plain ints and CallBuiltin switches on them. B_ERR, B_ERRDESC
// and B_ERL have no row in kBuiltins, so a lookup by name never yields them; other files get them
// from the constants further down.
enum Id {
  B_LEN,
  B_LEFT,
  B_RIGHT,
  B_MID,
  B_INSTR,
  B_INSTRREV,
  B_LCASE,
  B_UCASE,
  B_LTRIM,
  B_RTRIM,
  B_TRIM,
  B_SPACE,
  B_STRING,
  B_CHR,
  B_ASC,
  B_STR,
  B_VAL,
  B_CSTR,
  B_CINT,
  B_CLNG,
  B_CSNG,
  B_CDBL,
  B_CBOOL,
  B_INT,
  B_FIX,
  B_ABS,
  B_SGN,
  B_SQR,
  B_SIN,
  B_COS,
  B_TAN,
  B_ATN,
  B_EXP,
  B_LOG,
  B_HEX,
  B_OCT,
  B_ISNUMERIC,
  B_LBOUND,
  B_UBOUND,
  B_STRCOMP,
  B_REPLACE,
  B_ROUND,
  B_IIF,
  B_ERR,
  B_ERRDESC,
  B_ERL,
};

// Both limits are inclusive. CallBuiltin does not check them, and its cases read their required
// arguments without looking at argc, so minArgs must cover each argument a case reads
// unconditionally.
struct Builtin {
  const char* name;
  Id id;
  int minArgs, maxArgs;
};

// Names ending in "$" are the same functions.
const Builtin kBuiltins[] = {
    {"len", B_LEN, 1, 1},
    {"left", B_LEFT, 2, 2},
    {"right", B_RIGHT, 2, 2},
    {"mid", B_MID, 2, 3},
    {"instr", B_INSTR, 2, 3},
    {"instrrev", B_INSTRREV, 2, 3},
    {"lcase", B_LCASE, 1, 1},
    {"ucase", B_UCASE, 1, 1},
    {"ltrim", B_LTRIM, 1, 1},
    {"rtrim", B_RTRIM, 1, 1},
    {"trim", B_TRIM, 1, 1},
    {"space", B_SPACE, 1, 1},
    {"string", B_STRING, 2, 2},
    {"chr", B_CHR, 1, 1},
    {"asc", B_ASC, 1, 1},
    {"str", B_STR, 1, 1},
    {"val", B_VAL, 1, 1},
    {"cstr", B_CSTR, 1, 1},
    {"cint", B_CINT, 1, 1},
    {"clng", B_CLNG, 1, 1},
    {"csng", B_CSNG, 1, 1},
    {"cdbl", B_CDBL, 1, 1},
    {"cbool", B_CBOOL, 1, 1},
    {"int", B_INT, 1, 1},
    {"fix", B_FIX, 1, 1},
    {"abs", B_ABS, 1, 1},
    {"sgn", B_SGN, 1, 1},
    {"sqr", B_SQR, 1, 1},
    {"sin", B_SIN, 1, 1},
    {"cos", B_COS, 1, 1},
    {"tan", B_TAN, 1, 1},
    {"atn", B_ATN, 1, 1},
    {"exp", B_EXP, 1, 1},
    {"log", B_LOG, 1, 1},
    {"hex", B_HEX, 1, 1},
    {"oct", B_OCT, 1, 1},
    {"isnumeric", B_ISNUMERIC, 1, 1},
    {"lbound", B_LBOUND, 1, 2},
    {"ubound", B_UBOUND, 1, 2},
    {"strcomp", B_STRCOMP, 2, 3},
    {"replace", B_REPLACE, 3, 3},
    {"round", B_ROUND, 1, 2},
    {"iif", B_IIF, 3, 3},
};

// Follows one level of reference and returns a copy, for the cases that change the text or need it
// zero-terminated.
std::string Text(const Value& v) {
  return ToText(v.t == T_REF ? *v.ref : v);
}

// The text of a value without copying a string: a view of the string, or
// of tmp holding the value's text.
std::string_view View(const Value& v, std::string& tmp) {
  // A null string pointer stands for the empty string. The view is good only as long as the
  // value's string, or tmp, lives unchanged, so two views in use together need two separate tmp
  // strings.
  if (v.t == T_STRING) return v.s ? std::string_view(v.s->data, v.s->len) : std::string_view();
  tmp = ToText(v);
  return tmp;
}

// Searching costs up to a few nanoseconds a byte on adversarial texts:
// about one step a byte searched.
constexpr size_t kSearchCost = kBytesPerStep;

// The first place of f in s at or after from (npos: none), in time linear
// in the lengths, which it charges.
size_t Find(Pool* pool, std::string_view s, std::string_view f, size_t from) {
  // A start equal to the length is allowed, because an empty f is found there. Past this test the
  // subtractions below cannot wrap.
  if (from > s.size()) return std::string_view::npos;
  if (f.empty()) return from;
  if (s.size() - from < f.size()) return std::string_view::npos;  // also: s has no data
  // Charged before the search, for the whole remaining text, even if a match turns up early.
  Work(pool, (s.size() - from + f.size()) * kSearchCost);
  const void* p = memmem(s.data() + from, s.size() - from, f.data(), f.size());
  return p ? size_t(static_cast<const char*>(p) - s.data()) : std::string_view::npos;
}

// The last place of f in s starting at or before from, as rfind, also
// linear: the first place of the reversed text in the reversed string.
size_t FindLast(Pool* pool, std::string_view s, std::string_view f, size_t from) {
  if (f.size() > s.size()) return std::string_view::npos;
  if (f.empty()) return std::min(from, s.size());
  // One past the last byte that a match starting at from can cover. For s "abcabc", f "bc" and
  // from 3 it is 5: "abcab" reversed is "bacba", "cb" is found there at 2, and 5 - 2 - 2 gives 1.
  // Comparing from with the difference first keeps from + f.size() from wrapping when from is
  // npos.
  const size_t end = from >= s.size() - f.size() ? s.size() : from + f.size();
  const std::string rs(s.rbegin() + long(s.size() - end), s.rend());
  const std::string rf(f.rbegin(), f.rend());
  const size_t p = Find(pool, rs, rf, 0);
  return p == std::string_view::npos ? p : end - p - f.size();
}

// Length arguments: not negative, and no larger than the string space.
size_t Count(Thread& th, const Value& v) {
  const int32_t n = ToLong(v);
  if (n < 0) Fail(BAS_ERR_INVALID_CALL);
  // Tested before the caller clamps the length to its text or builds a string of that size. Left
  // with a length above the cap therefore fails even on a short text.
  if (size_t(n) > th.pool()->cap) Fail(BAS_ERR_STRING_SPACE);
  return size_t(n);
}

Value MakeStr(Thread& th, const std::string& s) {
  return StrValue(th.pool(), s);
}

// Turns infinity and NaN into an error, so the sine of an infinite argument does not enter the
// script as a value.
double Real(double r) {
  if (!std::isfinite(r)) Fail(BAS_ERR_INVALID_CALL);
  return r;
}

// Val: the longest number at the start of the text; 0 when there is none.
double ValOf(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i + 1 < s.size() && s[i] == '&') {
    // Steps over the "&" and the character after it without looking at that character; ParseNumber
    // decides whether the prefix is valid, and a refusal gives 0.
    size_t k = i + 2;
    while (k < s.size() && std::isxdigit(static_cast<unsigned char>(s[k]))) ++k;
    double v;
    if (ParseNumber(s.data() + i, k - i, &v)) return v;
    return 0;
  }
  size_t k = i;
  if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
  while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
  if (k < s.size() && s[k] == '.') {
    ++k;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
  }
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
    // The exponent is taken only when at least one digit follows it. "12e+" leaves k at 2 and
    // yields 12, while "1e5x" takes "1e5".
    size_t e = k + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    if (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) {
      k = e;
      while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
    }
  }
  double v;
  if (ParseNumber(s.data() + i, k - i, &v)) return v;
  return 0;
}

// Takes the array by reference or by value. Dimensions count from 1 and default to the first; an
// array that has no dimensions yet fails with the subscript error.
Value Bound(const Value* args, int argc, bool upper) {
  const Value& c = args[0].t == T_REF ? *args[0].ref : args[0];
  if (c.t != T_ARRAY) Fail(BAS_ERR_TYPE_MISMATCH);
  const int dim = argc > 1 ? ToLong(args[1]) : 1;
  if (c.a->nd == 0 || dim < 1 || dim > c.a->nd) Fail(BAS_ERR_SUBSCRIPT);
  return Value::Int(upper ? c.a->ub[dim - 1] : c.a->lb[dim - 1]);
}

// Positions in the dialect count from 1, so callers can subtract 1 and convert to size_t without
// going negative.
int64_t Position(const Value& v) {
  const int32_t n = ToLong(v);
  if (n < 1) Fail(BAS_ERR_INVALID_CALL);
  return n;
}

}  // namespace

// The enum is private to this file, so these constants are how other files name the ids they need.
const int kBuiltinErr = B_ERR;
const int kBuiltinErrDescription = B_ERRDESC;
const int kBuiltinErl = B_ERL;
const int kBuiltinLBound = B_LBOUND;
const int kBuiltinUBound = B_UBOUND;

// The comparison is exact and the table is in lower case, so key must be too. One trailing "$" is
// dropped, so "left$" finds "left". Without a match the result is -1 and both limits stay
// untouched.
int FindBuiltin(const std::string& key, int* minArgs, int* maxArgs) {
  std::string k = key;
  if (!k.empty() && k.back() == '$') k.pop_back();
  for (const auto& b : kBuiltins)
    if (k == b.name) {
      *minArgs = b.minArgs;
      *maxArgs = b.maxArgs;
      return b.id;
    }
  return -1;
}

// The caller must have checked argc against the limits from FindBuiltin. The array a is working
// space: references in it are replaced by their values. The error state and the bounds are served
// before that, so an array is not copied just to read a bound.
Value CallBuiltin(Thread& th, int id, Value* a, int argc) {
  switch (id) {
    case B_ERR:
      return Value::Int(th.errNum);
    case B_ERRDESC:
      return MakeStr(th, th.errNum ? th.errMsg : std::string());
    case B_ERL:
      return Value::Int(int32_t(th.errNum ? th.errLine : 0));
    case B_LBOUND:
      return Bound(a, argc, false);
    case B_UBOUND:
      return Bound(a, argc, true);
    default:
      break;
  }
  // From here on the cases can test a[k].t directly. The temporary completes the copy before the
  // slot holding the reference is overwritten.
  for (int k = 0; k < argc; ++k)
    if (a[k].t == T_REF) a[k] = Value(*a[k].ref);
  // Functions that read their strings whole charge the reading.
  if (id != B_LEN && id != B_LEFT && id != B_RIGHT && id != B_MID && id != B_ASC && id != B_IIF)
    for (int k = 0; k < argc; ++k)
      if (a[k].t == T_STRING && a[k].s) Work(th.pool(), a[k].s->len);
  // Backing store for View, one per argument, declared outside the switch so that the views last
  // through a whole case.
  std::string t0, t1, t2;
  switch (id) {
    case B_LEN:
      if (a[0].t == T_STRING) return Value::Int(a[0].s ? int32_t(a[0].s->len) : 0);
      return Value::Int(int32_t(ToText(a[0]).size()));
    case B_LEFT: {
      const std::string_view s = View(a[0], t0);
      return MakeStr(th, std::string(s.substr(0, std::min(Count(th, a[1]), s.size()))));
    }
    case B_RIGHT: {
      const std::string_view s = View(a[0], t0);
      // Clamped first, since s.size() - n would wrap for a length beyond the text.
      const size_t n = std::min(Count(th, a[1]), s.size());
      return MakeStr(th, std::string(s.substr(s.size() - n)));
    }
    case B_MID: {
      const std::string_view s = View(a[0], t0);
      const int64_t start = Position(a[1]);
      // substr throws for an offset beyond the text, so a start past the end returns the empty
      // string here. Otherwise Mid("hello", 2, 3) takes 3 bytes from offset 1, "ell", and substr
      // itself cuts a length that is too long.
      if (size_t(start) > s.size()) return MakeStr(th, "");
      const size_t n = argc > 2 ? Count(th, a[2]) : s.size();
      return MakeStr(th, std::string(s.substr(size_t(start - 1), n)));
    }
    case B_INSTR: {
      // InStr(text, find) or InStr(start, text, find).
      int64_t start = 1;
      int k = 0;
      // The optional start comes first, so reading it moves k on to the text.
      if (argc == 3) start = Position(a[k++]);
      const std::string_view s = View(a[k], t0), f = View(a[k + 1], t1);
      // One past the end is still a valid start: an empty search text matches there, so InStr(4,
      // "abc", "") is 4.
      if (size_t(start) > s.size() + 1) return Value::Int(0);
      const size_t p = Find(th.pool(), s, f, size_t(start - 1));
      return Value::Int(p == std::string_view::npos ? 0 : int32_t(p + 1));
    }
    case B_INSTRREV: {
      const std::string_view s = View(a[0], t0), f = View(a[1], t1);
      size_t from = std::string_view::npos;
      if (argc > 2) {
        const int32_t st = ToLong(a[2]);
        if (st == 0 || st < -1) Fail(BAS_ERR_INVALID_CALL);
        // The start limits where a match may begin, not where it ends. Leaving it out and passing
        // -1 both search from the end.
        if (st > 0) from = size_t(st - 1);
      }
      const size_t p = FindLast(th.pool(), s, f, from);
      return Value::Int(p == std::string_view::npos ? 0 : int32_t(p + 1));
    }
    case B_LCASE:
    case B_UCASE: {
      std::string s = Text(a[0]);
      // The character functions are undefined for negative values other than EOF, hence the casts
      // to unsigned char.
      for (char& c : s)
        c = char(id == B_LCASE ? std::tolower(static_cast<unsigned char>(c))
                               : std::toupper(static_cast<unsigned char>(c)));
      return MakeStr(th, s);
    }
    case B_LTRIM:
    case B_RTRIM:
    case B_TRIM: {
      const std::string s = Text(a[0]);
      size_t b = 0, e = s.size();
      // Only spaces are cut; tabs stay. Both loops stop where b meets e, so a text of spaces alone
      // gives an empty result.
      if (id != B_RTRIM)
        while (b < e && s[b] == ' ') ++b;
      if (id != B_LTRIM)
        while (e > b && s[e - 1] == ' ') --e;
      return MakeStr(th, s.substr(b, e - b));
    }
    case B_SPACE:
      return MakeStr(th, std::string(Count(th, a[0]), ' '));
    case B_STRING: {
      const size_t n = Count(th, a[0]);
      char c;
      if (a[1].t == T_STRING) {
        // An empty string has no first character to repeat.
        if (!a[1].s || !a[1].s->len) Fail(BAS_ERR_INVALID_CALL);
        c = a[1].s->data[0];
      } else {
        const int32_t code = ToLong(a[1]);
        if (code < 0 || code > 255) Fail(BAS_ERR_INVALID_CALL);
        c = char(code);
      }
      return MakeStr(th, std::string(n, c));
    }
    case B_CHR: {
      const int32_t code = ToLong(a[0]);
      if (code < 0 || code > 255) Fail(BAS_ERR_INVALID_CALL);
      return MakeStr(th, std::string(1, char(code)));
    }
    case B_ASC: {
      const std::string_view s = View(a[0], t0);
      if (s.empty()) Fail(BAS_ERR_INVALID_CALL);
      // The cast keeps bytes above 127 positive: Chr(200) comes back as 200, not as -56.
      return Value::Int(static_cast<unsigned char>(s[0]), T_INT);
    }
    case B_STR: {
      const double d = ToDouble(a[0]);  // a record or an array is a type mismatch
      // Strings and Empty are formatted as Double; other values keep their own type, which
      // FormatNumber sees.
      const Value n = a[0].t == T_STRING || a[0].t == T_EMPTY ? Value::Dbl(d) : a[0];
      std::string s = n.t == T_BOOL ? (n.i ? "-1" : "0") : FormatNumber(n);
      // The place of the sign is always kept: 5 gives " 5" and -5 gives "-5".
      if (s[0] != '-') s.insert(s.begin(), ' ');
      return MakeStr(th, s);
    }
    case B_VAL:
      return Value::Dbl(ValOf(View(a[0], t0)));
    case B_CSTR:
      return Convert(th.pool(), a[0], T_STRING, nullptr);
    case B_CINT:
      return Convert(th.pool(), a[0], T_INT, nullptr);
    case B_CLNG:
      return Convert(th.pool(), a[0], T_LONG, nullptr);
    case B_CSNG:
      return Convert(th.pool(), a[0], T_SINGLE, nullptr);
    case B_CDBL:
      return Convert(th.pool(), a[0], T_DOUBLE, nullptr);
    case B_CBOOL:
      return Value::Bool(ToBool(a[0]));
    case B_INT:
    case B_FIX: {
      if (a[0].t == T_INT || a[0].t == T_LONG) return a[0];
      const double d = ToDouble(a[0]);
      // The two differ below zero: for -2.5 Int gives -3 and Fix gives -2.
      return Value::Dbl(id == B_INT ? std::floor(d) : std::trunc(d));
    }
    case B_ABS: {
      if (a[0].t == T_INT || a[0].t == T_LONG) {
        // Negated in 64 bits because -2147483648 has no positive counterpart in 32; the next test
        // reports it as overflow.
        const int64_t v = a[0].i < 0 ? -int64_t(a[0].i) : a[0].i;
        if (v > INT32_MAX) Fail(BAS_ERR_OVERFLOW);
        // The Integer -32768 becomes 32768, which no longer fits an Integer, so the result is
        // widened to Long.
        return Value::Int(int32_t(v), v > 32767 ? uint8_t(T_LONG) : a[0].t);
      }
      return Value::Dbl(std::fabs(ToDouble(a[0])));
    }
    case B_SGN: {
      const double d = ToDouble(a[0]);
      return Value::Int(d > 0 ? 1 : d < 0 ? -1 : 0, T_INT);
    }
    case B_SQR: {
      const double d = ToDouble(a[0]);
      if (d < 0) Fail(BAS_ERR_INVALID_CALL);
      return Value::Dbl(std::sqrt(d));
    }
    case B_SIN:
      return Value::Dbl(Real(std::sin(ToDouble(a[0]))));
    case B_COS:
      return Value::Dbl(Real(std::cos(ToDouble(a[0]))));
    case B_TAN:
      return Value::Dbl(Real(std::tan(ToDouble(a[0]))));
    case B_ATN:
      return Value::Dbl(std::atan(ToDouble(a[0])));
    case B_EXP: {
      const double r = std::exp(ToDouble(a[0]));
      if (!std::isfinite(r)) Fail(BAS_ERR_OVERFLOW);
      return Value::Dbl(r);
    }
    case B_LOG: {
      const double d = ToDouble(a[0]);
      // Written as a negation so that NaN is refused along with zero and negative numbers.
      if (!(d > 0)) Fail(BAS_ERR_INVALID_CALL);
      return Value::Dbl(std::log(d));
    }
    case B_HEX:
    case B_OCT: {
      // The argument's type decides the width: -1 as an Integer shows as FFFF, as a Long as
      // FFFFFFFF. The longest result, 32 bits in octal, has 11 digits and fits buf.
      const int32_t v = ToLong(a[0]);
      char buf[16];
      // Integers show as 16-bit words, as the dialect's Integer is.
      const uint32_t u =
          (v >= -32768 && v < 0 && a[0].t == T_INT) ? uint32_t(uint16_t(v)) : uint32_t(v);
      std::snprintf(buf, sizeof buf, id == B_HEX ? "%X" : "%o", u);
      return MakeStr(th, buf);
    }
    case B_ISNUMERIC: {
      if (a[0].t == T_STRING) {
        double d;
        return Value::Bool(a[0].s && ParseNumber(a[0].s->data, a[0].s->len, &d));
      }
      return Value::Bool(a[0].t != T_EMPTY && a[0].t != T_RECORD && a[0].t != T_ARRAY);
    }
    case B_STRCOMP: {
      const std::string x = Text(a[0]), y = Text(a[1]);
      // Mode 1 ignores case; any other mode, or none, compares the bytes.
      const bool text = argc > 2 && ToLong(a[2]) == 1;
      int c = text ? strcasecmp(x.c_str(), y.c_str()) : x.compare(y);
      return Value::Int(c < 0 ? -1 : c > 0 ? 1 : 0, T_INT);
    }
    case B_REPLACE: {
      const std::string_view s = View(a[0], t0), f = View(a[1], t1), r = View(a[2], t2);
      // Find reports an empty text at once at the place it starts from, so at would never advance
      // and the loop below would not end.
      if (f.empty()) return MakeStr(th, std::string(s));
      std::string out;
      size_t at = 0;
      for (;;) {
        const size_t p = Find(th.pool(), s, f, at);
        if (p == std::string_view::npos) break;
        out.append(s, at, p - at);
        out += r;
        // Tested in each round, so a long replacement for a short text is stopped while the output
        // grows.
        if (out.size() > th.pool()->cap) Fail(BAS_ERR_STRING_SPACE);
        // Goes on behind the match, and the inserted text is not searched again: replacing "aa" by
        // "b" in "aaa" gives "ba".
        at = p + f.size();
      }
      out.append(s, at, std::string::npos);
      return MakeStr(th, out);
    }
    case B_ROUND: {
      const int digits = argc > 1 ? ToLong(a[1]) : 0;
      if (digits < 0 || digits > 15) Fail(BAS_ERR_INVALID_CALL);
      const double m = std::pow(10.0, digits);
      // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5
      // becomes 4. With two digits 0.125 is scaled to 12.5, rounded to 12 and returned as 0.12.
      const double r = std::nearbyint(ToDouble(a[0]) * m) / m;
      // Scaling can overflow for large values: 1e300 with 15 digits becomes infinite.
      if (!std::isfinite(r)) Fail(BAS_ERR_OVERFLOW);
      return Value::Dbl(r);
    }
    case B_IIF:
      // Both alternatives were evaluated before the call, so errors and side effects in the one
      // not chosen have already happened.
      return ToBool(a[0]) ? a[1] : a[2];
    default:
      Fail(BAS_ERR_INVALID_CALL);
  }
}

}  // namespace bas
