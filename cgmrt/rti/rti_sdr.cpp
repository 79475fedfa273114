// Structured data records: members {data type, count, values} read from
// either encoding into caller-provided member records, their values stored in
// the reader's scratch area. Sizes are computed in 64-bit arithmetic and
// checked against the room left before anything is stored; nesting is
// bounded.
#include <cstring>

#include "cgmrt/rti/rti_private.h"
#include "foundation/ut_error.h"

namespace {

int64_t ValueSize(int kind) {
  switch (kind) {
    case CGM_SDR_NESTED:
      return sizeof(CGM_SdrMember);
    case CGM_SDR_RGB:
      return 12;
    case CGM_SDR_REAL:
      return sizeof(double);
    case CGM_SDR_STRING:
      return sizeof(CGM_Span);
    case CGM_SDR_VDC:
      return sizeof(CGM_VdcValue);
    default:
      return 4;
  }
}

// Takes size bytes (rounded up to 8) from the scratch cursor; 2017 when the
// room is exhausted.
unsigned char* Take(RTIP_Scratch* scratch, int64_t size) {
  int64_t rounded = (size + 7) & ~int64_t{7};
  if (size < 0 || rounded > scratch->left) {
    RTIP_SetError(2017);
    return nullptr;
  }
  unsigned char* p = scratch->cursor;
  scratch->cursor += rounded;
  scratch->left -= rounded;
  return p;
}

// Binary: one nested record, wrapped in a string or straight from the data.
int ReadNestedBinary(RTIP_ElementState* st, int nestedWrapped, int depth, CGM_SdrMember* member,
                     RTIP_Scratch* scratch) {
  if (!nestedWrapped) return RTIP_ReadSdrMember(st, nullptr, nestedWrapped, depth, member, scratch);
  CGM_Span span{0, reinterpret_cast<char*>(scratch->cursor)};
  int64_t room = scratch->left;
  if (RTIP_ReadString(st, &span, room, nullptr)) return 1;
  unsigned char* data = Take(scratch, span.length);
  if (!data) return 1;
  RTIP_WindowSwap swap(data, span.length);
  RTIP_ElementState inner{st->code, 0, 0, span.length, st->user};
  return RTIP_ReadSdrMember(&inner, nullptr, nestedWrapped, depth, member, scratch);
}

// Clear text: a nested record as a quoted string (its content followed by a
// blank, parsed on its own) or straight from the text.
int ReadNestedText(RTIP_Scan* s, int nestedWrapped, int depth, CGM_SdrMember* member,
                   RTIP_Scratch* scratch) {
  if (!nestedWrapped) return RTIP_ReadSdrMember(nullptr, s, nestedWrapped, depth, member, scratch);
  RTIP_SkipValueSeparator(s);
  CGM_Span span{0, reinterpret_cast<char*>(scratch->cursor)};
  if (scratch->left < 1 || !RTIP_ScanQuotedString(s, &span, scratch->left - 1, nullptr))
    return RTIP_SetError(2018);
  unsigned char* data = Take(scratch, int64_t{span.length} + 1);
  if (!data) return 1;
  data[span.length] = ' ';
  RTIP_Scan inner{data, 0, int64_t{span.length} + 1, 0};
  return RTIP_ReadSdrMember(nullptr, &inner, nestedWrapped, depth, member, scratch);
}

}  // namespace

int RTIP_ReadSdrMember(RTIP_ElementState* st, RTIP_Scan* s, int nestedWrapped, int depth,
                       CGM_SdrMember* member, RTIP_Scratch* scratch) {
  *member = CGM_SdrMember{};
  if (depth > RTIP_MAX_SDR_DEPTH) return RTIP_SetError(2018);
  int32_t type = 0, count = 0;
  if (st) {
    if (RTIP_ReadInt(st, 10, &type) || RTIP_ReadInt(st, 12, &count)) return 1;
  } else {
    RTIP_SkipValueSeparator(s);
    if (!RTIP_ScanInt32(s, &type)) return RTIP_SetError(2018);
    RTIP_SkipValueSeparator(s);
    if (!RTIP_ScanInt32(s, &count)) return RTIP_SetError(2018);
  }
  int kind, valueType;
  if (!CGMW_SdrLayout(type, &kind, &valueType)) return RTIP_SetError(2019);
  if (count < 0) return RTIP_SetError(2018);
  member->type = type;
  member->count = count;
  if (count == 0) {
    member->kind = CGM_SDR_INT;
    return 0;
  }
  member->kind = kind;
  unsigned char* slots = Take(scratch, int64_t{count} * ValueSize(kind));
  if (!slots) return 1;
  member->values = slots;
  int vdcType = RTIP_Current()->vdcType;
  for (int32_t i = 0; i < count; i++) {
    int failed = 0;
    if (!st) RTIP_SkipValueSeparator(s);
    switch (kind) {
      case CGM_SDR_NESTED: {
        auto* nested = reinterpret_cast<CGM_SdrMember*>(slots) + i;
        failed = st ? ReadNestedBinary(st, nestedWrapped, depth + 1, nested, scratch)
                    : ReadNestedText(s, nestedWrapped, depth + 1, nested, scratch);
        break;
      }
      case CGM_SDR_INT:
      case CGM_SDR_UNSIGNED: {
        auto* v = reinterpret_cast<int32_t*>(slots) + i;
        failed = st ? RTIP_ReadInt(st, valueType, v) : !RTIP_ScanInt32(s, v);
        break;
      }
      case CGM_SDR_RGB: {
        auto* v = reinterpret_cast<int32_t*>(slots) + 3 * i;
        failed = st ? RTIP_ReadColour(st, 1, &v[0], &v[0], &v[1], &v[2])
                    : !RTIP_ScanColourTriple(s, &v[0], &v[1], &v[2]);
        break;
      }
      case CGM_SDR_REAL: {
        auto* v = reinterpret_cast<double*>(slots) + i;
        failed = st ? RTIP_ReadReal(st, 4, v) : !RTIP_ScanReal(s, v);
        break;
      }
      case CGM_SDR_STRING: {
        // String bytes go after the slots and count against the room.
        auto* v = reinterpret_cast<CGM_Span*>(slots) + i;
        *v = CGM_Span{0, reinterpret_cast<char*>(scratch->cursor)};
        failed = st ? RTIP_ReadString(st, v, scratch->left, nullptr)
                    : !RTIP_ScanQuotedString(s, v, scratch->left, nullptr);
        if (!failed && !Take(scratch, v->length)) return 1;
        break;
      }
      case CGM_SDR_VDC: {
        auto* v = reinterpret_cast<CGM_VdcValue*>(slots) + i;
        failed = st ? RTIP_ReadVdc(st, vdcType, v) : !RTIP_ScanVdc(s, vdcType, v);
        break;
      }
    }
    if (failed) {
      // Clear-text scanners report "not found": a record syntax error.
      if (!st && RTI_GetLastError() != 2017 && RTI_GetLastError() != 2019 &&
          RTI_GetLastError() != 2018)
        RTIP_SetError(2018);
      return 1;
    }
  }
  return 0;
}

namespace {

// Reads members until the data ends (binary) or the terminator (clear
// text); members beyond the capacity are read and dropped.
int ReadMembers(RTIP_ElementState* st, RTIP_Scan* s, int nestedWrapped, CGM_SdrMember* members,
                int capacity, int* count, RTIP_Scratch* scratch) {
  *count = 0;
  if (capacity == 1) return RTIP_ReadSdrMember(st, s, nestedWrapped, 0, &members[0], scratch);
  for (;;) {
    if (st) {
      int has = RTIP_HasData(st);
      if (has < 0) return 1;
      if (!has) return 0;
    } else if (RTIP_AtTerminator(s)) {
      return 0;
    } else if (s->end) {
      return RTIP_SetError(2018);
    }
    if (*count < capacity) {
      if (RTIP_ReadSdrMember(st, s, nestedWrapped, 0, &members[*count], scratch)) return 1;
      ++*count;
    } else {
      // Consumed to stay in step, then its storage is given back.
      RTIP_Scratch mark = *scratch;
      CGM_SdrMember dropped;
      if (RTIP_ReadSdrMember(st, s, nestedWrapped, 0, &dropped, scratch)) return 1;
      *scratch = mark;
    }
  }
}

}  // namespace

int RTIP_SdrWrapping(RTIP_ElementState* st, RTIP_Scan* s, int* wrapped) {
  RTI_FileContext* ctx = RTIP_Current();
  switch (ctx->sdrWrapMode) {
    case RTIP_SDR_UNDECIDED:
      ctx->sdrWrapMode = RTIP_SDR_WRAPPED;
      *wrapped = 1;
      return 0;
    case RTIP_SDR_WRAPPED:
      *wrapped = 1;
      return 0;
    case RTIP_SDR_PLAIN:
      *wrapped = 0;
      return 0;
    default:
      break;
  }
  // Probe once: the first record of an in-house producer decides.
  if (ctx->encoding == RTI_ENC_BINARY) {
    int has = RTIP_HasData(st);
    if (has < 0) return 1;
    if (has == 0) {
      *wrapped = 1;
    } else {
      if (RTIP_EnsureBuffered(1, nullptr)) return 1;
      *wrapped = ctx->indexPrecision == 0 || *ctx->readPos != 0;
    }
  } else {
    RTIP_Scan probe = *s;
    RTIP_SkipValueSeparator(&probe);
    int64_t v;
    *wrapped = !RTIP_ScanIntegerValue(&probe, &v);
  }
  ctx->sdrWrapMode = *wrapped ? RTIP_SDR_WRAPPED : RTIP_SDR_PLAIN;
  return 0;
}

int RTIP_ReadSdr(RTIP_ElementState* st, RTIP_Scan* s, CGM_SdrMember* members, int capacity,
                 int* count, RTIP_Scratch* scratch) {
  RTI_FileContext* ctx = RTIP_Current();
  bool binary = ctx->encoding == RTI_ENC_BINARY;
  *count = 0;
  if (capacity < 1) return RTIP_SetError(2017);
  int wrapped;
  if (RTIP_SdrWrapping(st, s, &wrapped)) return 1;
  if (!wrapped) {
    int r = ReadMembers(binary ? st : nullptr, binary ? nullptr : s, 0, members, capacity, count,
                        scratch);
    if (capacity == 1 && r == 0) *count = 1;
    return r;
  }
  // A wrapped record: its string first, then the members parsed from it.
  CGM_Span span{0, reinterpret_cast<char*>(scratch->cursor)};
  int terminator = ';';
  if (binary) {
    if (RTIP_ReadString(st, &span, scratch->left, nullptr)) return 1;
  } else {
    RTIP_SkipValueSeparator(s);
    if (scratch->left < 1 || !RTIP_ScanQuotedString(s, &span, scratch->left - 1, nullptr))
      return RTIP_SetError(2018);
    if (capacity == 1) terminator = s->pos < s->len ? s->text[s->pos] : ' ';
  }
  unsigned char* data = Take(scratch, int64_t{span.length} + 1);
  if (!data) return 1;
  if (span.length == 0) {
    members[0] = CGM_SdrMember{};
    *count = 1;
    if (!binary && capacity > 1 && !RTIP_AtTerminator(s)) return RTIP_SetError(2018);
    return 0;
  }
  int r;
  if (binary) {
    RTIP_WindowSwap swap(data, span.length);
    RTIP_ElementState inner{st->code, 0, 0, span.length, st->user};
    r = ReadMembers(&inner, nullptr, 1, members, capacity, count, scratch);
  } else {
    data[span.length] = static_cast<unsigned char>(terminator);
    RTIP_Scan inner{data, 0, int64_t{span.length} + 1, 0};
    r = ReadMembers(nullptr, &inner, 1, members, capacity, count, scratch);
    // The element's own terminator follows a record list.
    if (r == 0 && capacity > 1 && !RTIP_AtTerminator(s)) r = RTIP_SetError(2018);
  }
  if (r == 0 && capacity == 1) *count = 1;
  return r;
}
