// Element framing and value encoders of the CGM writer, for the binary
// encoding (headers, partitions, big-endian values) and the clear-text
// encoding (keywords, tokens, quoting and line wrapping).
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cgmgen/cgmw_core.h"
#include "cgmgen/cgmw_private.h"
#include "foundation/ut_error.h"

namespace {

constexpr int kWrapColumn = 101;

using cgmw::Fail;
using cgmw::IsBinary;
CGMW_Context* Ctx() {
  return cgmw::Context();
}

// Writes bytes that belong to the element's parameters and counts them: the
// one byte-level path of every binary value, string and data block. The bytes
// fill the current partition and continue in the next one, the pad byte and
// continuation header written between them as the framing gives them, so a
// value may straddle a partition boundary (the reader reads it back across
// the header). Only bytes beyond the element's announced length fail, and
// they fail before anything of them is written. Bytes of a structured data
// record being collected are counted when the record is framed as one string.
int PutCounted(CGMW_ElementState* state, const unsigned char* bytes, int64_t count) {
  if (count <= 0) return 0;
  CGMW_Context* ctx = CGMW_Current();
  if (ctx->recordDepth > 0) return CGMW_Put(bytes, count);
  // Most values fit the partition and the buffer as they stand.
  if (state->room >= count && !ctx->deferring && ctx->end - ctx->position >= 16 + count) {
    std::memcpy(ctx->position, bytes, static_cast<size_t>(count));
    ctx->position += count;
    state->room -= count;
    state->written += count;
    return 0;
  }
  if (!IsBinary(ctx) || count > state->total - state->written) return Fail(CGMW_ERR_OVERFLOW);
  while (count > 0) {
    if (CGMW_NextPartition(state) != 0) return 1;
    const int64_t step = count < state->room ? count : state->room;
    if (CGMW_Put(bytes, step) != 0) return 1;
    state->room -= step;
    state->written += step;
    bytes += step;
    count -= step;
  }
  return 0;
}

// Starts a new clear-text line before a value of the given width when the
// current line is not empty and would reach the wrap column. A number counts
// the line feed in the new line's length, a string or token does not.
int Wrap(CGMW_ElementState* state, int64_t width, bool number) {
  if (state->lineLength > 0 && state->lineLength + width >= kWrapColumn) {
    if (CGMW_Put("\n", 1) != 0) return 1;
    state->lineLength = number ? 1 : 0;
  }
  return 0;
}

// A formatted number as a clear-text value: a blank and its characters.
int PutTextDigits(CGMW_ElementState* state, const char* text, int length) {
  if (Wrap(state, 1 + length, true) != 0) return 1;
  char buffer[80];
  buffer[0] = ' ';
  std::memcpy(buffer + 1, text, static_cast<size_t>(length));
  if (CGMW_Put(buffer, 1 + length) != 0) return 1;
  state->lineLength += 1 + length;
  return 0;
}

const CGMW_ElementEntry* Entry(int code) {
  if (code < 0 || code >= CGMW_ELEMENT_COUNT) return nullptr;
  const CGMW_ElementEntry* table = CGMW_GetModule()->elements;
  return table != nullptr ? &table[code] : &CGMW_ElementTable[code];
}

int64_t SdrMemberSize(const CGM_SdrMember* member, int depth);

// Binary size of a nested record value: its own size and its length prefix.
int64_t NestedValueSize(const CGM_SdrMember* nested, int depth) {
  int64_t size = SdrMemberSize(nested, depth + 1);
  if (size < 0) return -1;
  return size + (size < 255 ? 1 : 3);
}

int64_t SdrMemberSize(const CGM_SdrMember* member, int depth) {
  int kind = 0;
  int valueType = 0;
  if (depth > CGMW_MAX_NESTING || !CGMW_SdrLayout(member->type, &kind, &valueType)) {
    UT_LastError = CGMW_ERR_SDR_TYPE;
    return -1;
  }
  if (member->count < 0 || (member->count > 0 && member->values == nullptr)) {
    UT_LastError = CGMW_ERR_RANGE;
    return -1;
  }
  int indexSize = CGMW_IntegerSize(CGMW_T_INDEX);
  int integerSize = CGMW_IntegerSize(CGMW_T_INTEGER);
  if (indexSize < 0 || integerSize < 0) return -1;
  int64_t size = indexSize + integerSize;
  const int64_t count = member->count;
  switch (kind) {
    case CGM_SDR_NESTED: {
      const auto* nested = static_cast<const CGM_SdrMember*>(member->values);
      for (int64_t i = 0; i < count; ++i) {
        int64_t one = NestedValueSize(&nested[i], depth);
        if (one < 0) return -1;
        size += one;
      }
      break;
    }
    case CGM_SDR_INT:
    case CGM_SDR_UNSIGNED:
    case CGM_SDR_RGB: {
      int one = CGMW_IntegerSize(valueType);
      if (one < 0) return -1;
      size += count * one * (kind == CGM_SDR_RGB ? 3 : 1);
      break;
    }
    case CGM_SDR_REAL: {
      int one = CGMW_RealSize(CGMW_R_REAL);
      if (one < 0) return -1;
      size += count * one;
      break;
    }
    case CGM_SDR_STRING: {
      const auto* spans = static_cast<const CGM_Span*>(member->values);
      for (int64_t i = 0; i < count; ++i) {
        int64_t one = CGMW_StringSize(spans[i].length);
        if (one < 0) return -1;
        size += one;
      }
      break;
    }
    case CGM_SDR_VDC: {
      int one = CGMW_VdcSize();
      if (one < 0) return -1;
      size += count * one;
      break;
    }
  }
  return size;
}

// Puts a value of up to 8 bytes, most significant byte first.
int PutBigEndian(CGMW_ElementState* state, uint64_t value, int size) {
  unsigned char bytes[8];
  for (int i = size - 1; i >= 0; --i) {
    bytes[i] = static_cast<unsigned char>(value & 0xFF);
    value >>= 8;
  }
  return PutCounted(state, bytes, size);
}

// Clear-text quoting: double quotes unless the text holds double quotes and
// no more single quotes than double ones; when it holds both kinds, the
// chosen quote is doubled inside.
char ChooseQuote(int64_t singles, int64_t doubles) {
  if (doubles == 0 || singles > doubles) return '"';
  return '\'';
}

int RefuseNotFinite() {
  return cgmw::Refuse(CGMW_ERR_REAL_FORMAT,
                      "a value that is not a finite number has no metafile form");
}

int RefuseRowless() {
  return cgmw::Refuse(CGMW_ERR_NOT_CLEAR, "clear text cannot carry cell data without a row width");
}

}  // namespace

// ---------------------------------------------------------------------------
// Framing

int CGMW_PutBinaryHeader(CGMW_ElementState* state, unsigned char* bytes, int* count) {
  const CGMW_ElementEntry* entry = Entry(state->code);
  if (entry == nullptr) return Fail(CGMW_ERR_RANGE);
  auto word = [&](int at, unsigned value) {
    bytes[at] = static_cast<unsigned char>(value >> 8);
    bytes[at + 1] = static_cast<unsigned char>(value & 0xFF);
  };
  // The length of the partition that starts here: the whole rest when it is
  // below 32768, else a full partition with the more-partitions bit.
  auto partition = [&](int64_t rest) -> unsigned {
    if (rest < 32768) {
      state->room = rest;
      state->more = 0;
      state->pad = static_cast<int>(rest & 1);
      return static_cast<unsigned>(rest);
    }
    state->room = CGMW_PARTITION;
    state->more = 1;
    state->pad = 0;
    return 0x8000u | CGMW_PARTITION;
  };
  if (state->written == 0) {
    unsigned head =
        static_cast<unsigned>(entry->elementClass) << 12 | static_cast<unsigned>(entry->id) << 5;
    if (state->total <= 30) {
      partition(state->total);
      word(0, head | static_cast<unsigned>(state->total));
      *count = 2;
    } else {
      word(0, head | 31u);
      word(2, partition(state->total));
      *count = 4;
    }
    return 0;
  }
  word(0, partition(state->total - state->written));
  *count = 2;
  return 0;
}

int CGMW_BeginElement(CGMW_ElementState* state) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return 1;
  const CGMW_ElementEntry* entry = Entry(state->code);
  if (entry == nullptr) return Fail(CGMW_ERR_RANGE);
  state->written = 0;
  state->lineLength = 0;
  if (IsBinary(ctx)) {
    // Set names and the clear-text-only elements have no binary header.
    if (entry->elementClass < 0 || (entry->id == 0 && entry->elementClass != 0) ||
        state->total < 0) {
      return Fail(CGMW_ERR_RANGE);
    }
    unsigned char header[4];
    int count = 0;
    if (CGMW_PutBinaryHeader(state, header, &count) != 0) return 1;
    return CGMW_Put(header, count);
  }
  // The obsolete attribute coding has no clear-text form.
  if (entry->elementClass < 0 || state->code == CGM_E_OBSAPSATTR) return Fail(CGMW_ERR_RANGE);
  state->total = 0;
  state->room = 0;
  state->more = 0;
  state->pad = 0;
  if (CGMW_Put(entry->keyword, entry->length) != 0) return 1;
  state->lineLength = entry->length;
  return 0;
}

int CGMW_NextPartition(CGMW_ElementState* state) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return 1;
  if (!IsBinary(ctx) || ctx->recordDepth > 0 || state->room > 0) return 0;
  if (!state->more) return Fail(CGMW_ERR_OVERFLOW);
  if (state->pad) {
    unsigned char zero = 0;
    if (CGMW_Put(&zero, 1) != 0) return 1;
  }
  unsigned char header[4];
  int count = 0;
  if (CGMW_PutBinaryHeader(state, header, &count) != 0) return 1;
  return CGMW_Put(header, count);
}

int CGMW_EndElement(CGMW_ElementState* state) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return 1;
  if (IsBinary(ctx)) {
    // An element shorter than its announced length would shift every later
    // header of the file.
    if (state->written != state->total) return Fail(CGMW_ERR_OVERFLOW);
    if (state->pad) {
      unsigned char zero = 0;
      return CGMW_Put(&zero, 1);
    }
    return 0;
  }
  return CGMW_Put(";\n", 2);
}

// ---------------------------------------------------------------------------
// Sizes

int CGMW_IntegerSize(int type) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return -1;
  int code = -1;
  if (type >= CGMW_T_U8 && type <= CGMW_T_U32) {
    code = type;
  } else if (type >= CGMW_T_S8 && type <= CGMW_T_S32) {
    code = type - CGMW_T_S8;
  } else {
    switch (type) {
      case CGMW_T_COLOUR:
        code = ctx->colourPrecision;
        break;
      case CGMW_T_COLOUR_INDEX:
        code = ctx->colourIndexPrecision;
        break;
      case CGMW_T_INDEX:
        code = ctx->indexPrecision;
        break;
      case CGMW_T_ENUM:
        code = 1;
        break;
      case CGMW_T_INTEGER:
        code = ctx->integerPrecision;
        break;
      case CGMW_T_VDC_INTEGER:
        code = ctx->vdcIntegerPrecision;
        break;
      default:
        break;
    }
  }
  if (code < 0 || code > 3) {
    UT_LastError = CGMW_ERR_INT_TYPE;
    return -1;
  }
  return code + 1;
}

// Resolves the current-precision real types to a concrete code, -1 when the
// result is not one of the four forms.
static int ResolveRealType(const CGMW_Context* ctx, int type) {
  if (type == CGMW_R_REAL) type = ctx->realPrecision;
  if (type == CGMW_R_VDC) type = ctx->vdcRealPrecision;
  return type >= 0 && type <= 3 ? type : -1;
}

int CGMW_RealSize(int type) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return -1;
  int code = ResolveRealType(ctx, type);
  if (code < 0) {
    UT_LastError = CGMW_ERR_REAL_TYPE;
    return -1;
  }
  return code == CGMW_R_FIXED32 || code == CGMW_R_FLOAT32 ? 4 : 8;
}

int CGMW_VdcSize() {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return -1;
  return ctx->vdcType == 0 ? CGMW_IntegerSize(CGMW_T_VDC_INTEGER) : CGMW_RealSize(CGMW_R_VDC);
}

int64_t CGMW_StringSize(int64_t length) {
  if (length < 0) {
    UT_LastError = CGMW_ERR_RANGE;
    return -1;
  }
  // A longer string cannot be framed whole; cutting it would leave the
  // element's announced length wrong.
  if (length > CGMW_MAX_STRING) {
    cgmw::Refuse(CGMW_ERR_OVERFLOW,
                 "a string of %s characters is longer than the %s a metafile string can hold",
                 cgmw::Grouped(length).c_str(), cgmw::Grouped(CGMW_MAX_STRING).c_str());
    return -1;
  }
  return length + (length < 255 ? 1 : 3);
}

// ---------------------------------------------------------------------------
// Numbers

int CGMW_PutBinaryInt(CGMW_ElementState* state, int type, int32_t value) {
  int size = CGMW_IntegerSize(type);
  if (size < 0) return 1;
  // A value wider than its precision would come back as a different number:
  // refused instead of cut to its low-order bytes.
  if (size < 4) {
    const bool isSigned = (type >= CGMW_T_S8 && type <= CGMW_T_S32) || type >= CGMW_T_INDEX;
    const int64_t span = int64_t{1} << (8 * size);
    const int64_t low = isSigned ? -span / 2 : 0;
    const int64_t high = isSigned ? span / 2 - 1 : span - 1;
    if (value < low || value > high) {
      return cgmw::Refuse(CGMW_ERR_RANGE,
                          "the value %s is wider than the %s%d-bit precision it is written with",
                          cgmw::Grouped(value).c_str(), isSigned ? "" : "unsigned ", 8 * size);
    }
  }
  return PutBigEndian(state, static_cast<uint32_t>(value), size);
}

int CGMW_PutTextInt(CGMW_ElementState* state, int type, int32_t value) {
  (void)type;
  return CGMW_PutTextNumber(state, value);
}

int CGMW_PutTextNumber(CGMW_ElementState* state, int64_t value) {
  // The "%ld" form, without the cost of a format parser per value.
  char text[32];
  const std::to_chars_result done = std::to_chars(text, text + sizeof text, value);
  if (done.ec != std::errc()) return Fail(CGMW_ERR_INT_FORMAT);
  return PutTextDigits(state, text, static_cast<int>(done.ptr - text));
}

int CGMW_PutBinaryReal(CGMW_ElementState* state, int type, double value) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return 1;
  int code = ResolveRealType(ctx, type);
  if (code < 0) return Fail(CGMW_ERR_REAL_TYPE);
  if (!std::isfinite(value)) return RefuseNotFinite();
  switch (code) {
    case CGMW_R_FIXED32:
    case CGMW_R_FIXED64: {
      // A signed whole part and an unsigned fraction of 16 (or 32) bits each.
      const int bits = code == CGMW_R_FIXED32 ? 16 : 32;
      const double limit = std::ldexp(1.0, bits - 1);
      double whole = std::floor(value);
      if (whole < -limit || whole >= limit) {
        return cgmw::Refuse(CGMW_ERR_REAL_FORMAT,
                            "the value %g is beyond the %d-bit fixed-point precision it is "
                            "written with",
                            value, 2 * bits);
      }
      double scale = std::ldexp(1.0, bits);
      double fraction = std::floor(scale * (value - whole));
      if (fraction >= scale) fraction = scale - 1;  // rounding just below 1
      uint64_t mask = (uint64_t{1} << bits) - 1;
      uint64_t word = (static_cast<uint64_t>(static_cast<int64_t>(whole)) & mask) << bits |
                      (static_cast<uint64_t>(fraction) & mask);
      return PutBigEndian(state, word, bits / 4);
    }
    case CGMW_R_FLOAT32: {
      float single = static_cast<float>(value);
      uint32_t bits = 0;
      std::memcpy(&bits, &single, 4);
      return PutBigEndian(state, bits, 4);
    }
    default: {
      uint64_t bits = 0;
      std::memcpy(&bits, &value, 8);
      return PutBigEndian(state, bits, 8);
    }
  }
}

namespace {

// The double a clear-text number reads back as, NaN when it reads as none.
double ReadBack(const char* text, int length) {
  double v = 0;
  const auto [ptr, ec] = std::from_chars(text, text + length, v);
  return ec == std::errc() && ptr == text + length ? v : std::nan("");
}

// The digits of a fixed-form number from its first non-zero digit on.
int SignificantDigits(const char* text, int length) {
  int count = 0;
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    if (c >= '1' && c <= '9')
      count = count > 0 ? count + 1 : 1;
    else if (c == '0' && count > 0)
      ++count;
  }
  return count;
}

// The exponent form of a value with `digits` significant digits (two at
// least, so that the mantissa has a point as the fixed form has), its
// mantissa's trailing zeros trimmed to one digit after the point and its
// exponent without a plus sign or leading zeros: 1.858E-7. The length, or 0
// when it cannot be formatted.
int ExponentForm(double value, int digits, char* out, int size) {
  char raw[64];
  const int n = std::snprintf(raw, sizeof raw, "%.*E", digits > 2 ? digits - 1 : 1, value);
  if (n <= 0 || n >= static_cast<int>(sizeof raw)) return 0;
  const char* mark = std::strchr(raw, 'E');
  const char* dot = std::strchr(raw, '.');
  if (mark == nullptr || dot == nullptr || dot > mark) return 0;
  int mantissa = static_cast<int>(mark - raw);
  while (mantissa - 2 > dot - raw && raw[mantissa - 1] == '0') --mantissa;
  const long power = std::strtol(mark + 1, nullptr, 10);
  const int length =
      std::snprintf(out, static_cast<size_t>(size), "%.*sE%ld", mantissa, raw, power);
  return length > 0 && length < size ? length : 0;
}

}  // namespace

int CGMW_PutTextReal(CGMW_ElementState* state, int type, double value) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return 1;
  if (!std::isfinite(value)) return RefuseNotFinite();
  int digits = type == CGMW_R_VDC ? ctx->vdcRealDigits : ctx->realDigits;
  // The digit count comes from the file's precision element: keep it within
  // what a double can show.
  if (digits < 0) digits = 0;
  if (digits > 40) digits = 40;
  int length = std::snprintf(nullptr, 0, "%.*f", digits, value);
  if (length <= 0) return Fail(CGMW_ERR_REAL_FORMAT);
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), "%.*f", digits, value);
  // The fixed form keeps the precision's count of digits after the point,
  // which leaves a small value few significant digits or none (a scale
  // factor of 9.29E-8 would read back as 0.00000009). Where it reads back
  // otherwise than the value and keeps fewer significant digits than the
  // precision's count, the exponent form with that many significant digits
  // is written instead, when it reads back closer to the value.
  char exponent[64];
  int exponentLength = 0;
  if (digits > 0 && SignificantDigits(text.data(), length) < digits) {
    const double fixed = ReadBack(text.data(), length);
    if (fixed != value) {
      exponentLength = ExponentForm(value, digits, exponent, sizeof exponent);
      if (exponentLength > 0 &&
          std::fabs(ReadBack(exponent, exponentLength) - value) >= std::fabs(fixed - value))
        exponentLength = 0;
    }
  }
  if (exponentLength > 0) return PutTextDigits(state, exponent, exponentLength);
  // Trailing zero pairs of the fraction are trimmed, keeping one digit after
  // the point: 2.50000 becomes 2.50 and 3.0000 becomes 3.0.
  const char* dot = std::strchr(text.data(), '.');
  if (dot != nullptr) {
    const int afterDot = static_cast<int>(dot - text.data()) + 1;
    while (length > 2 && text[length - 1] == '0' && text[length - 2] == '0' &&
           length - 1 > afterDot) {
      --length;
    }
  }
  if (length > 70) {
    // Too wide for a line of its own; print without the fixed form.
    std::snprintf(text.data(), text.size(), "%.17g", value);
    length = static_cast<int>(std::strlen(text.data()));
  }
  return PutTextDigits(state, text.data(), length);
}

int CGMW_PutIntValue(CGMW_ElementState* state, int type, int32_t value) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return 1;
  return IsBinary(ctx) ? CGMW_PutBinaryInt(state, type, value)
                       : CGMW_PutTextInt(state, type, value);
}

int CGMW_PutRealValue(CGMW_ElementState* state, int type, double value) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return 1;
  return IsBinary(ctx) ? CGMW_PutBinaryReal(state, type, value)
                       : CGMW_PutTextReal(state, type, value);
}

int CGMW_PutVdc(CGMW_ElementState* state, int vdcType, const CGM_VdcValue* value) {
  if (vdcType == 0) {
    int32_t i = 0;
    std::memcpy(&i, value, 4);
    return CGMW_PutIntValue(state, CGMW_T_VDC_INTEGER, i);
  }
  double r = 0;
  std::memcpy(&r, value, 8);
  return CGMW_PutRealValue(state, CGMW_R_VDC, r);
}

int CGMW_PutPoint(CGMW_ElementState* state, const CGM_Point* point) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return 1;
  if (CGMW_PutVdc(state, ctx->vdcType, &point->x) != 0) return 1;
  return CGMW_PutVdc(state, ctx->vdcType, &point->y);
}

int CGMW_PutColour(CGMW_ElementState* state, int direct, int index, int red, int green, int blue) {
  if (!direct) return CGMW_PutIntValue(state, CGMW_T_COLOUR_INDEX, index);
  if (CGMW_PutIntValue(state, CGMW_T_COLOUR, red) != 0) return 1;
  if (CGMW_PutIntValue(state, CGMW_T_COLOUR, green) != 0) return 1;
  return CGMW_PutIntValue(state, CGMW_T_COLOUR, blue);
}

int CGMW_PutEnum(CGMW_ElementState* state, const int* keywords, int count, int value) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return 1;
  if (value < 0 || value >= count) return Fail(CGMW_ERR_RANGE);
  if (IsBinary(ctx)) return CGMW_PutBinaryInt(state, CGMW_T_ENUM, value);
  const CGMW_KeywordEntry& keyword = CGMW_KeywordTable[keywords[value]];
  return CGMW_PutToken(state, reinterpret_cast<const unsigned char*>(keyword.keyword),
                       keyword.length, 0);
}

// ---------------------------------------------------------------------------
// Strings and tokens

int64_t CGMW_QuotedLength(const unsigned char* bytes, int64_t length) {
  const void* feed = length > 0 ? std::memchr(bytes, '\n', static_cast<size_t>(length)) : nullptr;
  if (feed != nullptr) return 1 + (static_cast<const unsigned char*>(feed) - bytes);
  return length + 2;
}

void CGMW_CountQuotes(const unsigned char* bytes, int64_t length, int64_t* singles,
                      int64_t* doubles) {
  *singles = 0;
  *doubles = 0;
  for (int64_t i = 0; i < length; ++i) {
    if (bytes[i] == '\'') ++*singles;
    if (bytes[i] == '"') ++*doubles;
  }
}

void CGMW_DoubleQuotes(unsigned char* block, int64_t length, int64_t occurrences,
                       unsigned char quote) {
  int64_t from = length;
  int64_t to = length + occurrences;
  while (from > 0 && to > from) {
    const unsigned char c = block[--from];
    block[--to] = c;
    if (c == quote) block[--to] = c;
  }
}

int CGMW_PutToken(CGMW_ElementState* state, const unsigned char* bytes, int64_t length, int quote) {
  if (Ctx() == nullptr) return 1;
  const char mark = quote == 1 ? '\'' : '"';
  const int64_t width = 1 + (quote == 0 ? length : CGMW_QuotedLength(bytes, length));
  if (Wrap(state, width, false) != 0) return 1;
  char open[2] = {' ', mark};
  if (CGMW_Put(open, quote == 0 ? 1 : 2) != 0) return 1;
  if (CGMW_Put(bytes, length) != 0) return 1;
  if (quote != 0 && CGMW_Put(&mark, 1) != 0) return 1;
  state->lineLength += static_cast<int>(width);
  return 0;
}

int CGMW_PutString(CGMW_ElementState* state, const CGM_Span* span) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return 1;
  const int64_t length = span->length;
  if (length < 0 || (length > 0 && span->data == nullptr)) return Fail(CGMW_ERR_RANGE);
  const auto* bytes = reinterpret_cast<const unsigned char*>(span->data);
  if (IsBinary(ctx)) {
    if (CGMW_StringSize(length) < 0) return 1;
    if (length < 255) {
      if (CGMW_PutBinaryInt(state, CGMW_T_U8, static_cast<int32_t>(length)) != 0) return 1;
    } else {
      if (CGMW_PutBinaryInt(state, CGMW_T_U8, 255) != 0) return 1;
      if (CGMW_PutBinaryInt(state, CGMW_T_U16, static_cast<int32_t>(length)) != 0) return 1;
    }
    return CGMW_PutStringBytes(state, bytes, length);
  }
  int64_t singles = 0;
  int64_t doubles = 0;
  CGMW_CountQuotes(bytes, length, &singles, &doubles);
  const char quote = ChooseQuote(singles, doubles);
  if (singles == 0 || doubles == 0) {
    return CGMW_PutToken(state, bytes, length, quote == '"' ? 2 : 1);
  }
  const int64_t occurrences = quote == '"' ? doubles : singles;
  std::vector<unsigned char> text(bytes, bytes + length);
  text.resize(static_cast<size_t>(length + occurrences));
  CGMW_DoubleQuotes(text.data(), length, occurrences, static_cast<unsigned char>(quote));
  return CGMW_PutToken(state, text.data(), static_cast<int64_t>(text.size()), quote == '"' ? 2 : 1);
}

int CGMW_PutStringBytes(CGMW_ElementState* state, const unsigned char* bytes, int64_t length) {
  if (Ctx() == nullptr) return 1;
  return PutCounted(state, bytes, length);
}

int CGMW_PutRawBytes(CGMW_ElementState* state, const unsigned char* bytes, int64_t count) {
  if (Ctx() == nullptr) return 1;
  return PutCounted(state, bytes, count);
}

// ---------------------------------------------------------------------------
// Cell data

int CGMW_PutCellData(CGMW_ElementState* state, const unsigned char* bytes, int64_t count,
                     int bytesPerValue, int valuesPerRow, int alignment) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return 1;
  if (count <= 0) return 0;
  if (bytes == nullptr) return Fail(CGMW_ERR_RANGE);
  if (IsBinary(ctx)) return CGMW_PutRawBytes(state, bytes, count);
  if (valuesPerRow < 1) return RefuseRowless();
  return CGMW_PutCellValues(state, bytes, count, bytesPerValue, valuesPerRow, alignment);
}

int CGMW_PutCellValues(CGMW_ElementState* state, const unsigned char* bytes, int64_t count,
                       int bytesPerValue, int valuesPerRow, int alignment) {
  const int64_t step = bytesPerValue < 1 ? 1 : bytesPerValue;
  if (count % step != 0) return Fail(CGMW_ERR_OVERFLOW);
  if (valuesPerRow < 1) return RefuseRowless();
  const int64_t unit = alignment >= 0 && alignment <= 3 ? alignment + 1 : 1;
  const int64_t n = valuesPerRow;
  // Bytes from one row to the next: the row's values rounded up to the
  // alignment unit. Values in the padding are not printed.
  int64_t stride = 0;
  if (bytesPerValue == -1) {
    const int64_t bits = unit * 8;
    stride = (n + bits - 1) / bits * unit;
  } else {
    stride = (n * step + unit - 1) / unit * unit;
  }
  for (int64_t row = 0; row < count; row += stride) {
    if (bytesPerValue == -1) {
      for (int64_t v = 0; v < n && row + v / 8 < count; ++v) {
        const int bit = (bytes[row + v / 8] >> (7 - v % 8)) & 1;
        if (CGMW_PutTextNumber(state, bit) != 0) return 1;
      }
      continue;
    }
    for (int64_t v = 0; v < n && row + (v + 1) * step <= count; ++v) {
      const unsigned char* at = bytes + row + v * step;
      uint32_t value = 0;
      for (int64_t i = 0; i < step && i < 4; ++i) value = value << 8 | at[i];
      if (CGMW_PutTextNumber(state, value) != 0) return 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Structured data records

int CGMW_BeginNested(CGMW_ElementState* state, CGMW_Nesting* nesting) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return 1;
  if (nesting->depth < 0 || nesting->depth >= CGMW_MAX_NESTING) return Fail(CGMW_ERR_SDR_TYPE);
  const int depth = ++nesting->depth;
  ctx->recordDepth = depth;
  nesting->marks[depth] = ctx->deferredPosition - ctx->deferred;
  if (depth == 1) {
    // The whole record collects in the deferred-data buffer, after whatever
    // is already collected there (metafile defaults).
    nesting->wasDeferring = ctx->deferring;
    ctx->deferring = 1;
    return 0;
  }
  if (IsBinary(ctx)) {
    if (nesting->length < 0 || nesting->length > 32767) return Fail(CGMW_ERR_OVERFLOW);
    if (nesting->length < 255) return CGMW_PutBinaryInt(state, CGMW_T_U8, nesting->length);
    if (CGMW_PutBinaryInt(state, CGMW_T_U8, 255) != 0) return 1;
    return CGMW_PutBinaryInt(state, CGMW_T_U16, nesting->length);
  }
  // Clear text: the nested record collects too and is quoted when complete,
  // like any string, so that strings inside it keep their quotes.
  return 0;
}

int CGMW_EndNested(CGMW_ElementState* state, CGMW_Nesting* nesting) {
  CGMW_Context* ctx = Ctx();
  if (ctx == nullptr) return 1;
  if (nesting->depth <= 0 || nesting->depth > CGMW_MAX_NESTING) return Fail(CGMW_ERR_RANGE);
  const int depth = nesting->depth--;
  ctx->recordDepth = nesting->depth;
  if (depth > 1 && IsBinary(ctx)) return 0;
  // The record is complete: take it out of the deferred-data buffer and
  // write it as one string (into the enclosing record when nested).
  unsigned char* start = ctx->deferred + nesting->marks[depth];
  const int64_t count = ctx->deferredPosition - start;
  std::vector<unsigned char> record(start, start + count);
  ctx->deferredPosition = start;
  if (depth == 1) ctx->deferring = nesting->wasDeferring;
  if (!IsBinary(ctx)) {
    state->lineLength = state->lineLength > count ? static_cast<int>(state->lineLength - count) : 0;
  }
  CGM_Span span{static_cast<int32_t>(count), reinterpret_cast<char*>(record.data())};
  return CGMW_PutString(state, &span);
}

int64_t CGMW_SdrMemberSize(const CGM_SdrMember* member) {
  return SdrMemberSize(member, 0);
}

int CGMW_PutSdrMember(CGMW_ElementState* state, CGMW_Nesting* nesting,
                      const CGM_SdrMember* member) {
  int kind = 0;
  int valueType = 0;
  if (!CGMW_SdrLayout(member->type, &kind, &valueType)) return Fail(CGMW_ERR_SDR_TYPE);
  if (member->count < 0 || (member->count > 0 && member->values == nullptr)) {
    return Fail(CGMW_ERR_RANGE);
  }
  if (CGMW_PutIntValue(state, CGMW_T_INDEX, member->type) != 0) return 1;
  if (CGMW_PutIntValue(state, CGMW_T_INTEGER, member->count) != 0) return 1;
  const int count = member->count;
  switch (kind) {
    case CGM_SDR_NESTED: {
      const auto* nested = static_cast<const CGM_SdrMember*>(member->values);
      for (int i = 0; i < count; ++i) {
        int64_t size = 0;
        CGMW_Context* ctx = CGMW_Current();
        if (IsBinary(ctx)) {
          size = CGMW_SdrMemberSize(&nested[i]);
          if (size < 0) return 1;
        }
        nesting->length = static_cast<int>(size);
        if (CGMW_BeginNested(state, nesting) != 0) return 1;
        if (CGMW_PutSdrMember(state, nesting, &nested[i]) != 0) return 1;
        if (CGMW_EndNested(state, nesting) != 0) return 1;
      }
      return 0;
    }
    case CGM_SDR_INT:
    case CGM_SDR_UNSIGNED: {
      const auto* values = static_cast<const int32_t*>(member->values);
      for (int i = 0; i < count; ++i) {
        if (CGMW_PutIntValue(state, valueType, values[i]) != 0) return 1;
      }
      return 0;
    }
    case CGM_SDR_RGB: {
      const auto* values = static_cast<const int32_t*>(member->values);
      for (int i = 0; i < count; ++i) {
        if (CGMW_PutColour(state, 1, 0, values[3 * i], values[3 * i + 1], values[3 * i + 2]) != 0) {
          return 1;
        }
      }
      return 0;
    }
    case CGM_SDR_REAL: {
      const auto* values = static_cast<const double*>(member->values);
      for (int i = 0; i < count; ++i) {
        if (CGMW_PutRealValue(state, CGMW_R_REAL, values[i]) != 0) return 1;
      }
      return 0;
    }
    case CGM_SDR_STRING: {
      const auto* values = static_cast<const CGM_Span*>(member->values);
      for (int i = 0; i < count; ++i) {
        if (CGMW_PutString(state, &values[i]) != 0) return 1;
      }
      return 0;
    }
    default: {
      const auto* values = static_cast<const CGM_VdcValue*>(member->values);
      CGMW_Context* ctx = CGMW_Current();
      for (int i = 0; i < count; ++i) {
        if (CGMW_PutVdc(state, ctx->vdcType, &values[i]) != 0) return 1;
      }
      return 0;
    }
  }
}

// ---------------------------------------------------------------------------
// Element frame shared by the element writers

namespace cgmw {

int Fail(int code) {
  UT_LastError = code;
  return 1;
}

int Refuse(int code, const char* format, ...) {
  CGMW_Module* module = CGMW_GetModule();
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(module->refusal, sizeof module->refusal, format, arguments);
  va_end(arguments);
  return Fail(code);
}

std::string Grouped(int64_t value) {
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
  std::string digits = std::to_string(magnitude);
  for (int64_t at = static_cast<int64_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return value < 0 ? "-" + digits : digits;
}

CGMW_Context* Context() {
  CGMW_Context* ctx = CGMW_Current();
  if (ctx == nullptr) UT_LastError = CGMW_ERR_NOT_OPEN;
  return ctx;
}

void Length::Add(int64_t one, int64_t count) {
  if (one < 0 || count < 0) {
    if (count < 0) UT_LastError = CGMW_ERR_RANGE;
    ok_ = false;
    return;
  }
  total_ += one * count;
}

Length& Length::Int(int type, int64_t count) {
  if (binary_ && ok_) Add(CGMW_IntegerSize(type), count);
  return *this;
}

Length& Length::Real(int type, int64_t count) {
  if (binary_ && ok_) Add(CGMW_RealSize(type), count);
  return *this;
}

Length& Length::Vdc(int64_t count) {
  if (binary_ && ok_) Add(CGMW_VdcSize(), count);
  return *this;
}

Length& Length::Colour(int direct, int64_t count) {
  return direct ? Int(CGMW_T_COLOUR, 3 * count) : Int(CGMW_T_COLOUR_INDEX, count);
}

Length& Length::String(const CGM_Span& text) {
  if (!ok_) return *this;
  if (text.length < 0 || (text.length > 0 && text.data == nullptr)) {
    UT_LastError = CGMW_ERR_RANGE;
    ok_ = false;
    return *this;
  }
  return StringOfSize(text.length);
}

Length& Length::StringOfSize(int64_t size) {
  if (binary_ && ok_) Add(CGMW_StringSize(size), 1);
  return *this;
}

Length& Length::Bytes(int64_t count) {
  if (binary_ && ok_) Add(1, count);
  return *this;
}

int Begin(CGMW_ElementState* state, int code, const Length& length) {
  if (!length.ok()) return 1;
  *state = CGMW_ElementState{};
  state->code = code;
  state->total = length.total();
  return CGMW_BeginElement(state);
}

int64_t RecordSize(const CGM_SdrMember* members, int count) {
  int64_t total = 0;
  for (int i = 0; i < count; ++i) {
    const int64_t size = CGMW_SdrMemberSize(&members[i]);
    if (size < 0) return -1;
    total += size;
  }
  return total;
}

int PutRecord(CGMW_ElementState* state, const CGM_SdrMember* members, int count) {
  CGMW_Context* ctx = Context();
  if (ctx == nullptr) return 1;
  CGMW_Nesting nesting{};
  int result = CGMW_BeginNested(state, &nesting);
  for (int i = 0; i < count && result == 0; ++i) {
    result = CGMW_PutSdrMember(state, &nesting, &members[i]);
  }
  if (result == 0) result = CGMW_EndNested(state, &nesting);
  if (result != 0 && nesting.depth > 0) {
    ctx->recordDepth = 0;
    ctx->deferring = nesting.wasDeferring;
    ctx->deferredPosition = ctx->deferred + nesting.marks[1];
  }
  return result;
}

}  // namespace cgmw
