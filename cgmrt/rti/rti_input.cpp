// Reader input layer: the 64 KB parse window over the current file with its
// refill, saved read positions for look-ahead, element headers of both
// encodings, and skipping unwanted elements. Every byte count taken from the
// file is checked against the bytes really present before the window moves.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "cgmrt/rti/rti_private.h"
#include "foundation/ut_error.h"

namespace {

// Binary (class, id) to element code: first match in code order, old codings
// mapped to their current codes; -1 for none. Class -1 holds the set names,
// which element lists name but element headers cannot.
struct BinaryLookup {
  std::array<int16_t, 17 * 128> codes;
  BinaryLookup() {
    codes.fill(-1);
    for (int code = CGMW_ELEMENT_COUNT - 1; code >= 0; code--) {
      const CGMW_ElementEntry& e = CGMW_ElementTable[code];
      if (e.elementClass < -1 || e.elementClass > 15 || e.id < 0 || e.id > 127) continue;
      codes[(e.elementClass + 1) * 128 + e.id] = static_cast<int16_t>(code);
    }
    for (auto& c : codes) {
      if (c == CGM_E_SYMBOLLIST) c = CGM_E_SYMBOLLIBLIST;
      if (c == CGM_E_SYMBOLINDEX) c = CGM_E_SYMBOLLIBINDEX;
      if (c == CGM_E_OBSAPSATTR) c = CGM_E_APSATTR;
    }
  }
};

const BinaryLookup& Binary() {
  static const BinaryLookup lookup;
  return lookup;
}

int Word(const unsigned char* p) {
  return (p[0] << 8) | p[1];
}

// Moves the read position over count file bytes, refilling as needed.
int SkipFileBytes(int64_t count) {
  RTI_FileContext* ctx = RTIP_Current();
  while (count > 0) {
    int64_t avail = ctx->dataEnd - ctx->readPos;
    if (avail >= count) {
      ctx->readPos += count;
      return 0;
    }
    count -= avail;
    ctx->readPos = ctx->dataEnd;
    if (!ctx->large || ctx->bytesLeft <= 0) return RTIP_SetError(2022);
    int64_t kept;
    int refilled;
    if (RTIP_RefillBuffer(&kept, &refilled)) return 1;
  }
  return 0;
}

}  // namespace

int RTIP_LookupBinary(int elementClass, int id) {
  if (elementClass < -1 || elementClass > 15 || id < 0 || id > 127) return -1;
  return Binary().codes[(elementClass + 1) * 128 + id];
}

int64_t RTIP_ReadFile(int fd, unsigned char* to, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = read(fd, to + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += n;
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return done > 0 ? done : -1;
    }
  }
  return done;
}

int RTIP_RefillBuffer(int64_t* kept, int* refilled) {
  RTI_FileContext* ctx = RTIP_Current();
  *kept = ctx->dataEnd - ctx->readPos;
  *refilled = 0;
  if (!ctx->large) return 0;
  if (ctx->bytesLeft <= 0) {
    if (ctx->encoding == RTI_ENC_BINARY) return RTIP_SetError(2022);
    return 0;
  }
  memmove(ctx->buffer, ctx->readPos, *kept);
  ctx->consumed += ctx->readPos - ctx->buffer;
  int64_t room = ctx->bufferSize - *kept;
  int64_t n = room < ctx->bytesLeft ? room : ctx->bytesLeft;
  const int64_t got = std::max<int64_t>(RTIP_ReadFile(ctx->fd, ctx->buffer + *kept, n), 0);
  ctx->readPos = ctx->buffer;
  if (got != n) {
    ctx->dataEnd = ctx->buffer + *kept + got;
    ctx->bytesLeft = 0;
    *ctx->dataEnd = 0;
    return RTIP_SetError(2023);
  }
  ctx->bytesLeft -= n;
  ctx->dataEnd = ctx->buffer + *kept + n;
  *ctx->dataEnd = 0;
  *refilled = 1;
  return 0;
}

int RTIP_EnsureBuffered(int64_t count, int* refilled) {
  RTI_FileContext* ctx = RTIP_Current();
  if (refilled) *refilled = 0;
  if (ctx->dataEnd - ctx->readPos >= count) return 0;
  if (ctx->large && ctx->bytesLeft > 0) {
    int64_t kept;
    int moved;
    if (RTIP_RefillBuffer(&kept, &moved)) return 1;
    if (refilled) *refilled = moved;
  }
  if (ctx->dataEnd - ctx->readPos < count && ctx->encoding == RTI_ENC_BINARY)
    return RTIP_SetError(2022);
  return 0;
}

int RTIP_SavePosition(RTIP_Position* position) {
  RTI_FileContext* ctx = RTIP_Current();
  position->offset = ctx->consumed + (ctx->readPos - ctx->buffer);
  position->readPos = ctx->readPos;
  position->consumed = ctx->consumed;
  position->bytesLeft = ctx->bytesLeft;
  return 0;
}

int RTIP_RestorePosition(const RTIP_Position* position) {
  RTI_FileContext* ctx = RTIP_Current();
  // Still the same window: only the read position goes back.
  if (ctx->consumed == position->consumed && ctx->bytesLeft == position->bytesLeft) {
    ctx->readPos = position->readPos;
    return 0;
  }
  // The window moved on: read it again from the saved file offset.
  if (ctx->fd < 0 || lseek(ctx->fd, static_cast<off_t>(position->offset), SEEK_SET) < 0)
    return RTIP_SetError(2025);
  int64_t remaining = ctx->fileSize - position->offset;
  if (remaining < 0) return RTIP_SetError(2025);
  ctx->consumed = position->offset;
  ctx->bytesLeft = remaining;
  ctx->readPos = ctx->dataEnd = ctx->buffer;
  int64_t kept;
  int refilled;
  ctx->consumed = position->offset;
  if (RTIP_RefillBuffer(&kept, &refilled)) return 1;
  ctx->consumed = position->offset;
  return 0;
}

int RTIP_ReadBinaryHeader(int first, int* code, int64_t* length, int* more) {
  RTI_FileContext* ctx = RTIP_Current();
  if (ctx->dataEnd - ctx->readPos < 2 && RTIP_EnsureBuffered(2, nullptr)) return 1;
  int w = Word(ctx->readPos);
  ctx->readPos += 2;
  *more = 0;
  if (!first) {
    *length = w & 0x7FFF;
    *more = w >> 15;
    return 0;
  }
  *code = RTIP_LookupBinary(w >> 12, (w >> 5) & 0x7F);
  if (*code < 0) return RTIP_SetError(2012);
  *length = w & 31;
  if (*length == 31) {
    if (ctx->dataEnd - ctx->readPos < 2 && RTIP_EnsureBuffered(2, nullptr)) return 1;
    int w2 = Word(ctx->readPos);
    ctx->readPos += 2;
    *length = w2 & 0x7FFF;
    *more = w2 >> 15;
  }
  return 0;
}

// Kept out of the element header's clear-text path, which then needs no
// registers saved.
int RTIP_ReadBinaryElementHeader(int* code, int64_t* length, int* more, int* end) {
  if (RTIP_AtEndOfData()) return RTIP_SetError(2020);
  if (RTIP_ReadBinaryHeader(1, code, length, more)) return 1;
  if (*code == CGM_E_ENDMF) {
    *length = 0;
    *more = 0;
  }
  *end = RTIP_AtEndOfData();
  return 0;
}

// Skips a clear-text element up to and past its terminator (';' or '/'),
// stepping over quoted strings and comments so that a terminator inside them
// does not count. An element longer than the window is followed across
// refills, carrying whether a string or comment is still open; only the end
// of the file without a terminator fails.
static int SkipClearText() {
  RTI_FileContext* ctx = RTIP_Current();
  if (RTIP_EnsureBuffered(RTIP_ELEMENT_TEXT, nullptr)) return 1;
  unsigned char open = 0;  // the quote or '%' whose closing is awaited
  for (;;) {
    const unsigned char* p = ctx->readPos;
    const unsigned char* end = ctx->dataEnd;
    while (p < end) {
      if (open) {
        // A doubled quote inside a string is just two quotes in a row:
        // scanning on from the closing one finds the reopening one.
        const unsigned char* q = static_cast<const unsigned char*>(memchr(p, open, end - p));
        if (!q) {
          p = end;
          break;
        }
        p = q + 1;
        open = 0;
        continue;
      }
      unsigned char c = *p;
      if (c == ';' || c == '/') {
        ctx->readPos = const_cast<unsigned char*>(p) + 1;
        return 0;
      }
      if (c == '"' || c == '\'' || c == '%') open = c;
      p++;
    }
    ctx->readPos = const_cast<unsigned char*>(end);
    if (!ctx->large || ctx->bytesLeft <= 0) break;
    int64_t kept;
    int refilled;
    if (RTIP_RefillBuffer(&kept, &refilled)) return 1;
    if (!refilled) break;
  }
  return RTIP_SetError(2020);
}

int RTIP_SkipPartitions(int64_t rest, int* more, int64_t* length, int64_t* padded) {
  if (SkipFileBytes(rest)) return 1;
  while (*more) {
    int code;
    int64_t n;
    if (RTIP_ReadBinaryHeader(0, &code, &n, more)) return 1;
    if (length) *length += n;
    if (padded) *padded += n + (n & 1);
    if (SkipFileBytes(n + (n & 1))) return 1;
  }
  return 0;
}

int RTIP_SkipElement(int64_t length, int more, int* end) {
  RTI_FileContext* ctx = RTIP_Current();
  if (ctx->encoding == RTI_ENC_BINARY) {
    if (RTIP_AtEndOfData() && (length > 0 || more)) return RTIP_SetError(2020);
    if (RTIP_SkipPartitions(length + (length & 1), &more, nullptr, nullptr)) return 1;
  } else {
    if (RTIP_AtEndOfData()) return RTIP_SetError(2020);
    if (SkipClearText()) return 1;
  }
  if (end) *end = RTIP_AtEndOfData();
  return 0;
}

int RTIP_FinishElement(RTIP_ElementState* st, int64_t* skipped) {
  int64_t rest = st->left + (st->odd ? 1 : 0);
  st->left = 0;
  st->odd = 0;
  int64_t padded = 0;
  if (RTIP_SkipPartitions(rest, &st->more, nullptr, &padded)) return 1;
  if (skipped) *skipped = rest + padded;
  return 0;
}

int RTIP_SkipBinaryBytes(int64_t count) {
  return SkipFileBytes(count);
}

RTIP_WindowSwap::RTIP_WindowSwap(unsigned char* data, int64_t length) : ctx_(RTIP_Current()) {
  buffer_ = ctx_->buffer;
  readPos_ = ctx_->readPos;
  dataEnd_ = ctx_->dataEnd;
  bufferSize_ = ctx_->bufferSize;
  consumed_ = ctx_->consumed;
  bytesLeft_ = ctx_->bytesLeft;
  large_ = ctx_->large;
  ctx_->buffer = ctx_->readPos = data;
  ctx_->dataEnd = data + length;
  ctx_->bufferSize = length;
  ctx_->consumed = 0;
  ctx_->bytesLeft = 0;
  ctx_->large = 0;
}

RTIP_WindowSwap::~RTIP_WindowSwap() {
  ctx_->buffer = buffer_;
  ctx_->readPos = readPos_;
  ctx_->dataEnd = dataEnd_;
  ctx_->bufferSize = bufferSize_;
  ctx_->consumed = consumed_;
  ctx_->bytesLeft = bytesLeft_;
  ctx_->large = large_;
}
