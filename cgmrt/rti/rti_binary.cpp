// Binary value readers: typed values pulled out of the current element,
// partition after partition, by the precisions of the current file.
#include <cstring>
#include <utility>

#include "cgmrt/rti/rti_packed.h"
#include "cgmrt/rti/rti_private.h"
#include "foundation/ut_error.h"

namespace {

// Copies count bytes from the file window (refilling) into out.
int CopyFileBytes(unsigned char* out, int64_t count) {
  RTI_FileContext* ctx = RTIP_Current();
  while (count > 0) {
    int64_t avail = ctx->dataEnd - ctx->readPos;
    // Bytes still in the window are used up before any refill. An empty window with nothing more
    // to load is error 2022, and out may already hold part of the data by then.
    if (avail == 0) {
      if (!ctx->large || ctx->bytesLeft <= 0) return RTIP_SetError(2022);
      int64_t kept;
      int refilled;
      if (RTIP_RefillBuffer(&kept, &refilled)) return 1;
      continue;
    }
    int64_t take = avail < count ? avail : count;
    memcpy(out, ctx->readPos, take);
    ctx->readPos += take;
    out += take;
    count -= take;
  }
  return 0;
}

// Width code (0..3 for 8..32 bits) and signedness behind a value type.
int WidthOf(const RTI_FileContext* ctx, int type, int* isSigned) {
  *isSigned = 1;
  // Types 0 to 7 name a fixed width, while 8 to 13, apart from 11, take theirs from the file's
  // current precisions. Those are returned unchecked, so the caller must test the range as well as
  // the -1 for an unknown type.
  switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
      *isSigned = 0;
      return type;
    case 4:
    case 5:
    case 6:
    case 7:
      return type - 4;
    case 8:
      *isSigned = 0;
      return ctx->colourPrecision;
    case 9:
      *isSigned = 0;
      return ctx->colourIndexPrecision;
    case 10:
      return ctx->indexPrecision;
    case 11:
      return 1;
    case 12:
      return ctx->integerPrecision;
    case 13:
      return ctx->vdcIntegerPrecision;
    default:
      return -1;
  }
}

// Big-endian loads.
using rti_bytes::Load16;
using rti_bytes::Load32;
using rti_bytes::RealFrom;

inline int32_t Assemble(const unsigned char* p, int bytes, int isSigned) {
  uint32_t v;
  switch (bytes) {
    case 1:
      v = p[0];
      break;
    case 2:
      v = Load16(p);
      break;
    case 3:
      v = (Load16(p) << 8) | p[2];
      break;
    default:
      // Four bytes already fill the result. Returning here also keeps the shift below under 32,
      // since a shift by the full width would be undefined.
      return static_cast<int32_t>(Load32(p));
  }
  // Copies the sign bit into the unused upper bytes: the single byte 0xFE becomes 0xFFFFFFFE,
  // which is -2, while unsigned it stays 254.
  if (isSigned && (p[0] & 0x80)) v |= ~0u << (8 * bytes);
  return static_cast<int32_t>(v);
}

// Bytes of a real of form 0..3 (fixed 32, fixed 64, IEEE 32, IEEE 64); -1
// for any other form.
inline int RealBytes(int form) {
  return form == 0 || form == 2 ? 4 : form == 1 || form == 3 ? 8 : -1;
}

// Bytes of the next count values when they lie whole in the current
// partition and in the window: the place to read them from, else null.
inline const unsigned char* InPlace(const RTI_FileContext* ctx, const RTIP_ElementState* st,
                                    int64_t count) {
  return st->left >= count && ctx->dataEnd - ctx->readPos >= count ? ctx->readPos : nullptr;
}

// Moves past count bytes that InPlace found.
inline void Consume(RTI_FileContext* ctx, RTIP_ElementState* st, int64_t count) {
  ctx->readPos += count;
  st->left -= count;
}

// How many of at most max items of size bytes lie whole in the current
// partition and in the window.
inline int64_t ItemsInPlace(const RTI_FileContext* ctx, const RTIP_ElementState* st, int size,
                            int64_t max) {
  int64_t avail = ctx->dataEnd - ctx->readPos;
  if (st->left < avail) avail = st->left;
  // The division rounds down, so an item cut by the partition or window end is left for the
  // byte-wise readers: 10 bytes at 4 per item give 2 items and leave 2 bytes.
  int64_t n = avail / size;
  return n < max ? n : max;
}

// Decodes n points of VDCs of size bytes each from p with the given VDC
// decoder, as RTIP_ReadVdc stores them.
template <typename Vdc>
void DecodePoints(const unsigned char* p, int64_t n, int size, CGM_Point* out, Vdc vdc) {
  for (int64_t k = 0; k < n; k++, p += 2 * size) {
    vdc(p, &out[k].x);
    vdc(p + size, &out[k].y);
  }
}

}  // namespace

// Steps to the next partition once the current one is used up, and does nothing while bytes
// remain. Running out of partitions is error 2015. The new one may be empty, so callers loop
// rather than rely on left being positive.
int RTIP_NextPartition(RTIP_ElementState* st) {
  if (st->left > 0) return 0;
  if (!st->more) return RTIP_SetError(2015);
  // A partition of odd length is followed by a pad byte that left does not count. It is passed
  // here, before the next header, so the pad after an element's last partition is not consumed by
  // this function.
  if (st->odd && RTIP_SkipBinaryBytes(1)) return 1;
  int code;
  int64_t length;
  int more;
  if (RTIP_ReadBinaryHeader(0, &code, &length, &more)) return 1;
  st->left = length;
  st->more = more;
  // Parity is kept from the full length because left has fallen to 0 by the time the pad byte
  // matters.
  st->odd = static_cast<int>(length & 1);
  return 0;
}

// Returns 1 when a byte can be read, 0 at the end of the element and -1 on failure. It loops
// because a partition may have length 0 and still be followed by another.
int RTIP_HasData(RTIP_ElementState* st) {
  while (st->left == 0 && st->more)
    if (RTIP_NextPartition(st)) return -1;
  return st->left > 0 ? 1 : 0;
}

// Joins count bytes across as many partitions as they span, so a value may begin in one and end in
// the next. On failure the bytes already taken stay consumed.
int RTIP_ReadBytes(RTIP_ElementState* st, int64_t count, int reverse, unsigned char* out) {
  unsigned char* start = out;
  int64_t total = count;
  while (count > 0) {
    if (st->left == 0 && RTIP_NextPartition(st)) return 1;
    int64_t take = st->left < count ? st->left : count;
    if (CopyFileBytes(out, take)) return 1;
    st->left -= take;
    out += take;
    count -= take;
  }
  // Reversal waits until all pieces are joined, as swapping within each partition would give the
  // wrong order: 01 02 followed by 03 04 must become 04 03 02 01.
  if (reverse)
    for (int64_t i = 0, j = total - 1; i < j; i++, j--) std::swap(start[i], start[j]);
  return 0;
}

int RTIP_SkipBytes(RTIP_ElementState* st, int64_t count) {
  while (count > 0) {
    if (st->left == 0 && RTIP_NextPartition(st)) return 1;
    int64_t take = st->left < count ? st->left : count;
    if (RTIP_SkipBinaryBytes(take)) return 1;
    st->left -= take;
    count -= take;
  }
  return 0;
}

int RTIP_ReadInt(RTIP_ElementState* st, int type, int32_t* value) {
  RTI_FileContext* ctx = RTIP_Current();
  int isSigned;
  int width = WidthOf(ctx, type, &isSigned);
  // Catches both an unknown type and a file precision outside 0 to 3, before the width is used to
  // size a read into the four-byte buffer.
  if (width < 0 || width > 3) return RTIP_SetError(2014);
  int bytes = width + 1;
  // Common case: the value lies whole in this partition and in the window.
  if (const unsigned char* p = InPlace(ctx, st, bytes)) {
    *value = Assemble(p, bytes, isSigned);
    Consume(ctx, st, bytes);
    return 0;
  }
  unsigned char raw[4];
  if (RTIP_ReadBytes(st, bytes, 0, raw)) return 1;
  *value = Assemble(raw, bytes, isSigned);
  return 0;
}

int RTIP_ReadReal(RTIP_ElementState* st, int type, double* value) {
  RTI_FileContext* ctx = RTIP_Current();
  // Types 4 and 5 stand for the file's current real and VDC real precisions; they are replaced by
  // a concrete form before its size is looked up.
  if (type == 4) type = ctx->realPrecision;
  if (type == 5) type = ctx->vdcRealPrecision;
  int bytes = RealBytes(type);
  if (bytes < 0) return RTIP_SetError(2016);
  if (const unsigned char* p = InPlace(ctx, st, bytes)) {
    *value = RealFrom(p, type);
    Consume(ctx, st, bytes);
    return 0;
  }
  unsigned char raw[8];
  if (RTIP_ReadBytes(st, bytes, 0, raw)) return 1;
  *value = RealFrom(raw, type);
  return 0;
}

int RTIP_ReadVdc(RTIP_ElementState* st, int vdcType, CGM_VdcValue* value) {
  value->r = 0;
  if (vdcType == 0) return RTIP_ReadInt(st, 13, &value->i);
  return RTIP_ReadReal(st, 5, &value->r);
}

// Decodes up to max whole points directly from the window and returns how many it took. It never
// crosses a partition or refills, so 0 is no error: the caller falls back to reading value by
// value.
int64_t RTIP_ReadPointRun(RTIP_ElementState* st, CGM_Point* points, int64_t max) {
  RTI_FileContext* ctx = RTIP_Current();
  const unsigned char* p = ctx->readPos;
  int64_t n;
  int size;
  if (ctx->vdcType == 0) {
    int width = ctx->vdcIntegerPrecision;
    if (width < 0 || width > 3) return 0;
    size = width + 1;
    // Counting in units of two coordinates keeps x and y together: with 2-byte coordinates and 10
    // bytes left, 2 points are taken and 2 bytes remain.
    n = ItemsInPlace(ctx, st, 2 * size, max);
    auto integer = [size](const unsigned char* q, CGM_VdcValue* v) {
      v->r = 0;
      v->i = Assemble(q, size, 1);
    };
    // The usual widths get loops of their own.
    if (size == 2)
      DecodePoints(p, n, 2, points, [](const unsigned char* q, CGM_VdcValue* v) {
        v->r = 0;
        v->i = static_cast<int16_t>(Load16(q));
      });
    else if (size == 4)
      DecodePoints(p, n, 4, points, [](const unsigned char* q, CGM_VdcValue* v) {
        v->r = 0;
        v->i = static_cast<int32_t>(Load32(q));
      });
    else
      DecodePoints(p, n, size, points, integer);
  } else {
    int form = ctx->vdcRealPrecision;
    size = RealBytes(form);
    if (size < 0) return 0;
    n = ItemsInPlace(ctx, st, 2 * size, max);
    if (form == 2)
      DecodePoints(p, n, 4, points,
                   [](const unsigned char* q, CGM_VdcValue* v) { v->r = RealFrom(q, 2); });
    else if (form == 3)
      DecodePoints(p, n, 8, points,
                   [](const unsigned char* q, CGM_VdcValue* v) { v->r = RealFrom(q, 3); });
    else
      DecodePoints(p, n, size, points,
                   [form](const unsigned char* q, CGM_VdcValue* v) { v->r = RealFrom(q, form); });
  }
  Consume(ctx, st, n * 2 * size);
  return n;
}

// Hands over the element's remaining points as raw big-endian bytes in the window, without
// decoding or copying them. On false nothing has been consumed, so the caller can still read them
// another way.
bool RTIP_TakePackedPoints(RTIP_ElementState* st, int64_t max, RTI_PackedPoints* packed,
                           int* count) {
  RTI_FileContext* ctx = RTIP_Current();
  // Points of 4, 8 or 16 bytes: the shift that divides by their size.
  int shift;
  const bool real = ctx->vdcType != 0;
  if (!real) {
    // Two-byte coordinates make 4-byte points, shift 2, and four-byte ones make 8-byte points,
    // shift 3. Shift 0 marks a precision that cannot be passed on packed.
    shift = ctx->vdcIntegerPrecision == 1 ? 2 : ctx->vdcIntegerPrecision == 3 ? 3 : 0;
  } else {
    shift = ctx->vdcRealPrecision == 2 ? 3 : ctx->vdcRealPrecision == 3 ? 4 : 0;
  }
  const int64_t left = st->left;
  // The data must end with this partition, be a whole number of points, lie fully in the window
  // and number fewer than max. With shift 3, 40 bytes are 5 points, which needs max to be at least
  // 6.
  if (shift == 0 || st->more || left <= 0 || (left & ((int64_t{1} << shift) - 1)) != 0 ||
      (left >> shift) >= max || !InPlace(ctx, st, left))
    return false;
  *packed = RTI_PackedPoints{ctx->readPos, 1 << (shift - 1), real ? 1 : 0};
  *count = static_cast<int>(left >> shift);
  Consume(ctx, st, left);
  return true;
}

int RTIP_ReadPoint(RTIP_ElementState* st, CGM_Point* point) {
  // An unusable precision also gives 0 here; the value reader below then reports it as an error.
  if (RTIP_ReadPointRun(st, point, 1) == 1) return 0;
  int vdcType = RTIP_Current()->vdcType;
  if (RTIP_ReadVdc(st, vdcType, &point->x)) return 1;
  return RTIP_ReadVdc(st, vdcType, &point->y);
}

// Reads three components when direct is set, otherwise one index. All outputs are cleared first,
// so those that do not apply are 0.
int RTIP_ReadColour(RTIP_ElementState* st, int direct, int32_t* index, int32_t* red, int32_t* green,
                    int32_t* blue) {
  *index = *red = *green = *blue = 0;
  if (!direct) return RTIP_ReadInt(st, 9, index);
  if (RTIP_ReadInt(st, 8, red) || RTIP_ReadInt(st, 8, green)) return 1;
  return RTIP_ReadInt(st, 8, blue);
}

int64_t RTIP_ReadColourRun(RTIP_ElementState* st, int32_t* rgb, int64_t max) {
  RTI_FileContext* ctx = RTIP_Current();
  int width = ctx->colourPrecision;
  if (width < 0 || width > 3) return 0;
  int size = width + 1;
  // A run holds whole triples, so a colour split by a partition end is left unread.
  int64_t n = ItemsInPlace(ctx, st, 3 * size, max);
  const unsigned char* p = ctx->readPos;
  if (size == 1) {
    for (int64_t k = 0; k < 3 * n; k++) rgb[k] = p[k];
  } else {
    for (int64_t k = 0; k < 3 * n; k++, p += size) rgb[k] = Assemble(p, size, 0);
  }
  Consume(ctx, st, n * 3 * size);
  return n;
}

int RTIP_ReadString(RTIP_ElementState* st, CGM_Span* span, int64_t bufferSize, void** owned) {
  if (owned) *owned = nullptr;
  span->length = 0;
  int has = RTIP_HasData(st);
  if (has < 0) return 1;
  // An element with no data left gives an empty string and success, not an error.
  if (has == 0) return 0;
  int32_t length;
  if (RTIP_ReadInt(st, 0, &length)) return 1;
  // Lengths up to 254 fit the first byte. The value 255 announces a 16-bit word whose low 15 bits
  // are the length and whose top bit says that another part follows.
  if (length == 255) {
    int32_t word;
    if (RTIP_ReadInt(st, 1, &word)) return 1;
    // A continued string is refused. Its partial strings are read past and
    // counted first, so that the refusal tells how long the string is.
    if (word & 0x8000) {
      int64_t total = 0, parts = 0;
      for (;;) {
        total += word & 0x7FFF;
        ++parts;
        if (RTIP_SkipBytes(st, word & 0x7FFF)) return 1;
        if (!(word & 0x8000)) break;
        if (RTIP_ReadInt(st, 1, &word)) return 1;
      }
      // Parts of 20000 and 15000 bytes are reported as 35000 bytes against 32767. Two parts of 100
      // bytes fit that limit, so the number of parts is reported instead.
      if (total > 0x7FFF) return RTIP_PastLimit(st->code, "string", total, "bytes", 0x7FFF, 2015);
      return RTIP_PastLimit(st->code, "string", parts, "parts", 1, 2015);
    }
    length = word & 0x7FFF;
  }
  char* target = span->data;
  // The caller's buffer is used when it exists and is large enough. Otherwise memory is allocated
  // and passed back through owned, for the caller to free; without owned this is error 2017.
  if (length > bufferSize || !target) {
    if (!owned) return RTIP_SetError(2017);
    target = static_cast<char*>(RTIP_Alloc(length));
    if (!target) return 1;
    *owned = target;
  }
  if (RTIP_ReadBytes(st, length, 0, reinterpret_cast<unsigned char*>(target))) {
    // A failed read leaves the caller nothing to free, and span->data still has its old value.
    if (owned && *owned) {
      RTIP_Free(*owned);
      *owned = nullptr;
    }
    return 1;
  }
  span->data = target;
  span->length = length;
  return 0;
}

int RTIP_ReadRemaining(RTIP_ElementState* st, unsigned char* destination, int64_t capacity,
                       int64_t* copied) {
  *copied = 0;
  int has = RTIP_HasData(st);
  if (has < 0) return 1;
  // No data at all is an error here, whereas running out after at least one byte is the normal end
  // of the loop below.
  if (has == 0) return RTIP_SetError(2015);
  while ((has = RTIP_HasData(st)) > 0) {
    int64_t take = st->left;
    // Checked before each partition is copied, so destination is never overrun. On failure, copied
    // still tells how many bytes were stored from earlier partitions.
    if (*copied + take > capacity) return RTIP_SetError(2015);
    if (RTIP_ReadBytes(st, take, 0, destination + *copied)) return 1;
    *copied += take;
  }
  return has < 0 ? 1 : 0;
}

// Finds how many bytes remain without consuming them. A last partition answers from left alone;
// otherwise the later partitions are walked and the file position is put back.
int RTIP_MeasureRemaining(RTIP_ElementState* st, int64_t* total) {
  *total = st->left;
  if (!st->more) return 0;
  RTIP_Position saved;
  if (RTIP_SavePosition(&saved)) return 1;
  // The walk changes a local copy, so st still matches the restored position.
  int more = st->more;
  // The pad depends on the partition's full length, not on left: after 3 of 9 bytes, 6 remain and
  // 7 must be passed.
  int failed = RTIP_SkipPartitions(st->left + (st->odd ? 1 : 0), &more, total, nullptr);
  // Taken before the restore, which could replace the error of the walk.
  int error = UT_LastError;
  if (RTIP_RestorePosition(&saved)) return 1;
  if (failed) return RTIP_SetError(error);
  return 0;
}
