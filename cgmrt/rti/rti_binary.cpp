// Binary value readers: typed values pulled out of the current element,
// partition after partition, by the precisions of the current file.
#include <cstring>
#include <utility>

#include "cgmrt/rti/rti_private.h"
#include "foundation/ut_error.h"

namespace {

// Copies count bytes from the file window (refilling) into out.
int CopyFileBytes(unsigned char* out, int64_t count) {
  RTI_FileContext* ctx = RTIP_Current();
  while (count > 0) {
    int64_t avail = ctx->dataEnd - ctx->readPos;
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

int32_t Assemble(const unsigned char* p, int bytes, int isSigned) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v = (v << 8) | p[i];
  if (isSigned && bytes < 4 && (p[0] & 0x80)) v |= ~0u << (8 * bytes);
  return static_cast<int32_t>(v);
}

}  // namespace

int RTIP_NextPartition(RTIP_ElementState* st) {
  if (st->left > 0) return 0;
  if (!st->more) return RTIP_SetError(2015);
  if (st->odd && RTIP_SkipBinaryBytes(1)) return 1;
  int code;
  int64_t length;
  int more;
  if (RTIP_ReadBinaryHeader(0, &code, &length, &more)) return 1;
  st->left = length;
  st->more = more;
  st->odd = static_cast<int>(length & 1);
  return 0;
}

int RTIP_HasData(RTIP_ElementState* st) {
  while (st->left == 0 && st->more)
    if (RTIP_NextPartition(st)) return -1;
  return st->left > 0 ? 1 : 0;
}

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
  if (width < 0 || width > 3) return RTIP_SetError(2014);
  int bytes = width + 1;
  // Common case: the value lies whole in this partition and in the window.
  if (st->left >= bytes && ctx->dataEnd - ctx->readPos >= bytes) {
    *value = Assemble(ctx->readPos, bytes, isSigned);
    ctx->readPos += bytes;
    st->left -= bytes;
    return 0;
  }
  unsigned char raw[4];
  if (RTIP_ReadBytes(st, bytes, 0, raw)) return 1;
  *value = Assemble(raw, bytes, isSigned);
  return 0;
}

int RTIP_ReadReal(RTIP_ElementState* st, int type, double* value) {
  RTI_FileContext* ctx = RTIP_Current();
  if (type == 4) type = ctx->realPrecision;
  if (type == 5) type = ctx->vdcRealPrecision;
  unsigned char raw[8];
  switch (type) {
    case 0: {
      if (RTIP_ReadBytes(st, 4, 0, raw)) return 1;
      int32_t whole = Assemble(raw, 2, 1);
      uint32_t fraction = (raw[2] << 8) | raw[3];
      *value = whole + fraction / 65536.0;
      return 0;
    }
    case 1: {
      if (RTIP_ReadBytes(st, 8, 0, raw)) return 1;
      int32_t whole = Assemble(raw, 4, 1);
      uint32_t fraction = static_cast<uint32_t>(Assemble(raw + 4, 4, 0));
      *value = whole + fraction / 4294967296.0;
      return 0;
    }
    case 2: {
      if (RTIP_ReadBytes(st, 4, 1, raw)) return 1;
      float f;
      memcpy(&f, raw, 4);
      *value = f;
      return 0;
    }
    case 3: {
      if (RTIP_ReadBytes(st, 8, 1, raw)) return 1;
      memcpy(value, raw, 8);
      return 0;
    }
    default:
      return RTIP_SetError(2016);
  }
}

int RTIP_ReadVdc(RTIP_ElementState* st, int vdcType, CGM_VdcValue* value) {
  value->r = 0;
  if (vdcType == 0) return RTIP_ReadInt(st, 13, &value->i);
  return RTIP_ReadReal(st, 5, &value->r);
}

int RTIP_ReadPoint(RTIP_ElementState* st, CGM_Point* point) {
  int vdcType = RTIP_Current()->vdcType;
  if (RTIP_ReadVdc(st, vdcType, &point->x)) return 1;
  return RTIP_ReadVdc(st, vdcType, &point->y);
}

int RTIP_ReadColour(RTIP_ElementState* st, int direct, int32_t* index, int32_t* red, int32_t* green,
                    int32_t* blue) {
  *index = *red = *green = *blue = 0;
  if (!direct) return RTIP_ReadInt(st, 9, index);
  if (RTIP_ReadInt(st, 8, red) || RTIP_ReadInt(st, 8, green)) return 1;
  return RTIP_ReadInt(st, 8, blue);
}

int RTIP_ReadString(RTIP_ElementState* st, CGM_Span* span, int64_t bufferSize, void** owned) {
  if (owned) *owned = nullptr;
  span->length = 0;
  int has = RTIP_HasData(st);
  if (has < 0) return 1;
  if (has == 0) return 0;
  int32_t length;
  if (RTIP_ReadInt(st, 0, &length)) return 1;
  if (length == 255) {
    int32_t word;
    if (RTIP_ReadInt(st, 1, &word)) return 1;
    // A continued string is refused.
    if (word & 0x8000) return RTIP_SetError(2015);
    length = word & 0x7FFF;
  }
  char* target = span->data;
  if (length > bufferSize || !target) {
    if (!owned) return RTIP_SetError(2017);
    target = static_cast<char*>(RTIP_Alloc(length));
    if (!target) return 1;
    *owned = target;
  }
  if (RTIP_ReadBytes(st, length, 0, reinterpret_cast<unsigned char*>(target))) {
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
  if (has == 0) return RTIP_SetError(2015);
  while ((has = RTIP_HasData(st)) > 0) {
    int64_t take = st->left;
    if (*copied + take > capacity) return RTIP_SetError(2015);
    if (RTIP_ReadBytes(st, take, 0, destination + *copied)) return 1;
    *copied += take;
  }
  return has < 0 ? 1 : 0;
}

int RTIP_MeasureRemaining(RTIP_ElementState* st, int64_t* total) {
  *total = st->left;
  if (!st->more) return 0;
  RTIP_Position saved;
  if (RTIP_SavePosition(&saved)) return 1;
  int failed = RTIP_SkipBinaryBytes(st->left + (st->odd ? 1 : 0));
  int more = st->more;
  while (!failed && more) {
    int code;
    int64_t length;
    failed = RTIP_ReadBinaryHeader(0, &code, &length, &more);
    if (!failed) {
      *total += length;
      failed = RTIP_SkipBinaryBytes(length + (length & 1));
    }
  }
  int error = UT_LastError;
  if (RTIP_RestorePosition(&saved)) return 1;
  if (failed) return RTIP_SetError(error);
  return 0;
}
