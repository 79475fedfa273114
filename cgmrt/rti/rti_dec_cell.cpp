// Decoders of raster elements: cell arrays, tile arrays, tiles, bitonal tiles
// and the transparent cell colour. Cell data and compressed tile data are
// delivered as the binary encoding lays them out, in the scratch area or in
// a block of the decoder's own that the callback may take over.
#include <cstring>
#include <vector>

#include "cgmrt/rti/rti_dec_shared.h"
#include "foundation/ut_error.h"

using namespace rtidec;

namespace rtidec {

int BitsFromLargest(int64_t largest, int fileCode) {
  if (largest == 0) return BitsOfCode(fileCode);
  uint32_t v = static_cast<uint32_t>(largest);
  if (v < 256) return 8;
  if (v < 65536) return 16;
  if (v <= 16777215) return 24;
  return 32;
}

int64_t TextLeft(const RTIP_Scan* s) {
  return (s->len - s->pos) + Ctx()->bytesLeft;
}

bool CellsFitText(int32_t nx, int32_t ny, int perCell, const RTIP_Scan* s, int64_t* values) {
  if (nx < 0 || ny < 0) return false;
  int64_t perRow = static_cast<int64_t>(nx) * perCell;
  int64_t room = TextLeft(s) / 2;
  if (ny > 0 && perRow > room / ny) return false;
  *values = perRow * ny;
  return true;
}

int ScanCellValues(RTIP_Scan* s, unsigned char* out, int64_t rows, int64_t rowValues, int bytes,
                   int pad) {
  // Empty rows take no text, so a row count from the file costs nothing.
  if (rowValues == 0 && pad == 0) return 0;
  for (int64_t row = 0; row < rows; row++) {
    for (int64_t i = 0; i < rowValues; i++) {
      if (RTIP_CommitAndRefill(s, RTIP_ITEM_TEXT)) return 1;
      int32_t value;
      if (!RTIP_SkipValueSeparator(s) || !RTIP_ScanInt32(s, &value)) return RTIP_TextFail();
      uint32_t v = static_cast<uint32_t>(value);
      for (int b = bytes - 1; b >= 0; b--) *out++ = static_cast<unsigned char>(v >> (8 * b));
    }
    for (int p = 0; p < pad; p++) *out++ = 0;
  }
  return 0;
}

unsigned char* DataTarget(int64_t offset, int64_t length, int* own) {
  *own = 0;
  if (offset + length <= static_cast<int64_t>(RTI_SCRATCH_SIZE)) return Scratch() + offset;
  int64_t size = (length + 7) & ~int64_t{7};
  auto* block = static_cast<unsigned char*>(RTIP_Alloc(static_cast<size_t>(size)));
  if (block) *own = 1;
  return block;
}

}  // namespace rtidec

namespace {

// Bits of a binary local colour precision: 0 means the file's code.
int BinaryBits(int32_t precision, int fileCode) {
  return precision == 0 ? BitsOfCode(fileCode) : precision;
}

// Calls a raster callback with the free-after-callback word, frees the
// decoder's block unless the callback took it over, then moves past the
// element.
int CompleteData(RTIP_ElementState* st, RTIP_Scan* s, void* record, unsigned char* block, int own) {
  int freeAfter = own;
  RTIP_CallArgs a{};
  a.p1 = record;
  a.p2 = &freeAfter;
  int r = RTIP_CallBack(st, a);
  if (own && freeAfter) RTIP_Free(block);
  if (r == 1) return 1;
  if (RTIP_EndElement(st, s)) return 1;
  return r == 2 ? 1 : 0;
}

// Copies every remaining byte of a binary element to offset in the scratch
// area or a block of its own. No bytes give length 0 and a null pointer.
int ReadBinaryData(RTIP_ElementState* st, int64_t offset, unsigned char** data, int* length,
                   int* own) {
  *data = nullptr;
  *length = 0;
  *own = 0;
  int64_t total;
  if (RTIP_MeasureRemaining(st, &total)) return 1;
  if (total > INT32_MAX) return RTIP_SetError(2017);
  if (total == 0) return 0;
  unsigned char* target = DataTarget(offset, total, own);
  if (!target) return 1;
  int64_t copied = 0;
  if (RTIP_ReadRemaining(st, target, total, &copied)) {
    if (*own) RTIP_Free(target);
    *own = 0;
    return 1;
  }
  *data = target;
  *length = static_cast<int>(copied);
  return 0;
}

// Clear-text tile data: hexadecimal digit pairs up to the terminator, read
// in pieces so that the data may be longer than the parse window.
int ScanHexData(RTIP_Scan* s, std::vector<unsigned char>* bytes) {
  int high = -1;
  for (;;) {
    if (RTIP_CommitAndRefill(s, RTIP_ITEM_TEXT)) return 1;
    if (s->pos >= s->len) return RTIP_TextFail();
    while (s->pos < s->len) {
      int c = s->text[s->pos];
      if (c == ';' || c == '/') {
        s->pos++;
        if (high >= 0) bytes->push_back(static_cast<unsigned char>(high << 4));
        return 0;
      }
      if (c == '%') {
        const void* close = memchr(s->text + s->pos + 1, '%', s->len - s->pos - 1);
        if (!close) {
          // A comment that runs past the buffered text: refill from its
          // start; one longer than the refilled text is refused.
          if (s->pos > 0 && TextLeft(s) > s->len - s->pos) break;
          return RTIP_TextFail();
        }
        s->pos = static_cast<const unsigned char*>(close) - s->text + 1;
        continue;
      }
      s->pos++;
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) {
        if (!RTIP_IsSeparator(c) && c != ',') return RTIP_TextFail();
        continue;
      }
      if (high < 0) {
        high = d;
      } else {
        bytes->push_back(static_cast<unsigned char>((high << 4) | d));
        high = -1;
      }
      // Refill in pieces well before the buffered text ends.
      if (s->len - s->pos < 16 && TextLeft(s) > s->len - s->pos) break;
    }
  }
}

// What tiles and bitonal tiles share after their own leading parameters:
// the method-specific parameters (the first member of the element's data
// record) and the data.
struct TileTail {
  CGM_SdrMember member{};
  unsigned char* data = nullptr;
  int length = 0;
  int own = 0;
  std::vector<unsigned char> text;
};

int ReadTileTail(RTIP_ElementState* st, RTIP_Scan* s, TileTail* t) {
  RTIP_Scratch scratch{Scratch(), static_cast<int64_t>(RTI_SCRATCH_SIZE)};
  int count = 0;
  if (!IsBinary() && !RTIP_SkipValueSeparator(s)) return RTIP_TextFail();
  if (RTIP_ReadSdr(st, s, &t->member, 1, &count, &scratch)) return 1;
  if (count == 0) t->member = CGM_SdrMember{};
  int64_t offset = (scratch.cursor - Scratch() + 7) & ~int64_t{7};
  if (IsBinary()) return ReadBinaryData(st, offset, &t->data, &t->length, &t->own);
  if (ScanHexData(s, &t->text)) return 1;
  int64_t length = static_cast<int64_t>(t->text.size());
  if (length > INT32_MAX) return RTIP_SetError(2017);
  if (length == 0) return 0;
  t->data = DataTarget(offset, length, &t->own);
  if (!t->data) return 1;
  memcpy(t->data, t->text.data(), t->text.size());
  t->length = static_cast<int>(length);
  return 0;
}

}  // namespace

int RTIP_DecodeCellArray(RTIP_ElementState* st) {
  RTI_FileContext* ctx = Ctx();
  RTIP_Scan s{};
  RTI_CellArray r{};
  r.colourMode = ctx->colourMode;
  r.integerPrecision = ctx->integerPrecision;
  int fileCode = r.colourMode == 1 ? ctx->colourPrecision : ctx->colourIndexPrecision;
  int32_t nx, ny, precision;
  int64_t perRow;
  int own = 0;
  if (IsBinary()) {
    int32_t mode;
    if (RTIP_ReadPoint(st, &r.p) || RTIP_ReadPoint(st, &r.q) || RTIP_ReadPoint(st, &r.r) ||
        RTIP_ReadInt(st, 12, &nx) || RTIP_ReadInt(st, 12, &ny) ||
        RTIP_ReadInt(st, 12, &precision) || RTIP_ReadInt(st, 11, &mode))
      return 1;
    r.precision = BinaryBits(precision, fileCode);
    r.representation = mode;
    if (ReadBinaryData(st, 0, &r.data, &r.length, &own)) return 1;
    if (!r.data) r.data = Scratch();
    // Rows padded beyond 16 bits leave more than one byte per row over. The
    // row's bytes follow from its values and their precision (bytes, not
    // values, so that 16-bit and 24-bit cells are not taken for padding).
    // Counts come from the file: rows longer than the data cannot be padded,
    // and bounding them keeps the product within 64 bits.
    perRow = static_cast<int64_t>(nx) * (r.colourMode == 1 ? 3 : 1);
    int64_t bits = r.precision >= 1 && r.precision <= 32 ? r.precision : 8;
    int64_t rowBytes = (perRow * bits + 7) / 8;
    r.rowAlignment = 1;
    if (ny > 0 && rowBytes >= 0 && rowBytes <= r.length && (r.length - ny * rowBytes) / ny > 1)
      r.rowAlignment = 3;
  } else {
    if (!RTIP_BeginText(&s) || !RTIP_ScanPointValue(&s, &r.p) || !RTIP_SkipValueSeparator(&s) ||
        !RTIP_ScanPointValue(&s, &r.q) || !RTIP_SkipValueSeparator(&s) ||
        !RTIP_ScanPointValue(&s, &r.r) || !RTIP_SkipValueSeparator(&s) || !ScanInt(&s, &nx) ||
        !RTIP_SkipValueSeparator(&s) || !ScanInt(&s, &ny) || !RTIP_SkipValueSeparator(&s) ||
        !ScanInt(&s, &precision))
      return RTIP_TextFail();
    r.precision = BitsFromLargest(precision, fileCode);
    r.representation = 1;
    r.rowAlignment = r.precision == 32 ? 3 : 1;
    int bytes = r.precision / 8;
    perRow = static_cast<int64_t>(nx) * (r.colourMode == 1 ? 3 : 1);
    int64_t values;
    if (!CellsFitText(nx, ny, r.colourMode == 1 ? 3 : 1, &s, &values)) return RTIP_TextFail();
    int64_t rowBytes = perRow * bytes;
    int pad = r.rowAlignment == 1 && (rowBytes & 1) ? 1 : 0;
    int64_t length = (rowBytes + pad) * ny;
    if (length > INT32_MAX) return RTIP_SetError(2017);
    r.data = DataTarget(0, length, &own);
    if (!r.data) return 1;
    int failed = ScanCellValues(&s, r.data, ny, perRow, bytes, pad);
    if (!failed && !RTIP_AtTerminator(&s)) failed = RTIP_TextFail();
    if (failed) {
      if (own) RTIP_Free(r.data);
      return 1;
    }
    r.length = static_cast<int>(length);
  }
  r.nx = nx;
  r.ny = ny;
  return CompleteData(st, &s, &r, r.data, own);
}

int RTIP_DecodeBeginTileArray(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_TileArray r{};
  r.colourMode = Ctx()->colourMode;
  int32_t v[8];
  if (IsBinary()) {
    int32_t path, line;
    if (RTIP_ReadPoint(st, &r.position) || RTIP_ReadInt(st, 11, &path) ||
        RTIP_ReadInt(st, 11, &line))
      return 1;
    for (int i = 0; i < 4; i++)
      if (RTIP_ReadInt(st, 12, &v[i])) return 1;
    if (RTIP_ReadReal(st, 4, &r.cellSizeInPath) || RTIP_ReadReal(st, 4, &r.cellSizeInLine))
      return 1;
    for (int i = 4; i < 8; i++)
      if (RTIP_ReadInt(st, 12, &v[i])) return 1;
    r.cellPath = path;
    r.lineProgression = line;
  } else {
    bool ok = RTIP_BeginText(&s) && RTIP_ScanPointValue(&s, &r.position) &&
              RTIP_SkipValueSeparator(&s) &&
              RTIP_ScanEnum(&s, CGMW_SetCellPath, CGMW_SetSize(CGMW_SetCellPath), &r.cellPath) &&
              RTIP_SkipValueSeparator(&s) &&
              RTIP_ScanEnum(&s, CGMW_SetLineProgression, CGMW_SetSize(CGMW_SetLineProgression),
                            &r.lineProgression);
    for (int i = 0; ok && i < 4; i++) ok = RTIP_SkipValueSeparator(&s) && ScanInt(&s, &v[i]);
    ok = ok && RTIP_SkipValueSeparator(&s) && RTIP_ScanReal(&s, &r.cellSizeInPath) &&
         RTIP_SkipValueSeparator(&s) && RTIP_ScanReal(&s, &r.cellSizeInLine);
    for (int i = 4; ok && i < 8; i++) ok = RTIP_SkipValueSeparator(&s) && ScanInt(&s, &v[i]);
    if (!ok || !RTIP_AtTerminator(&s)) return RTIP_TextFail();
  }
  r.tilesInPath = v[0];
  r.tilesInLine = v[1];
  r.cellsPerTileInPath = v[2];
  r.cellsPerTileInLine = v[3];
  r.imageOffsetInPath = v[4];
  r.imageOffsetInLine = v[5];
  r.imageCellsInPath = v[6];
  r.imageCellsInLine = v[7];
  return CompleteRecord(st, &s, &r);
}

namespace {

// The common end of TILE and BITONALTILE: compression and padding, the
// parameter record and the data, then the callback.
template <typename Record>
int FinishTile(RTIP_ElementState* st, RTIP_Scan* s, Record* r, int32_t compression,
               int32_t padding) {
  r->compression = compression;
  r->rowPadding = padding;
  TileTail t;
  if (ReadTileTail(st, s, &t)) return 1;
  r->parameters = &t.member;
  r->data = t.data;
  r->length = t.length;
  return CompleteData(st, s, r, t.data, t.own);
}

}  // namespace

int RTIP_DecodeTile(RTIP_ElementState* st) {
  RTI_FileContext* ctx = Ctx();
  RTIP_Scan s{};
  RTI_Tile r{};
  r.colourMode = ctx->colourMode;
  int32_t compression, padding, precision;
  if (IsBinary()) {
    if (RTIP_ReadInt(st, 10, &compression) || RTIP_ReadInt(st, 12, &padding) ||
        RTIP_ReadInt(st, 12, &precision))
      return 1;
    r.precision = BinaryBits(precision, ctx->colourPrecision);
  } else {
    if (!RTIP_BeginText(&s) || !ScanInt(&s, &compression) || !RTIP_SkipValueSeparator(&s) ||
        !ScanInt(&s, &padding) || !RTIP_SkipValueSeparator(&s) || !ScanInt(&s, &precision))
      return RTIP_TextFail();
    r.precision = BitsFromLargest(precision, ctx->colourPrecision);
  }
  return FinishTile(st, &s, &r, compression, padding);
}

int RTIP_DecodeBitonalTile(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_BitonalTile r{};
  r.colourMode = Ctx()->colourMode;
  r.background.mode = r.foreground.mode = r.colourMode;
  CGM_Colour* c[2] = {&r.background, &r.foreground};
  int32_t compression, padding;
  if (IsBinary()) {
    if (RTIP_ReadInt(st, 10, &compression) || RTIP_ReadInt(st, 12, &padding)) return 1;
    for (CGM_Colour* k : c)
      if (RTIP_ReadColour(st, k->mode, &k->index, &k->red, &k->green, &k->blue)) return 1;
  } else {
    if (!RTIP_BeginText(&s) || !ScanInt(&s, &compression) || !RTIP_SkipValueSeparator(&s) ||
        !ScanInt(&s, &padding))
      return RTIP_TextFail();
    for (CGM_Colour* k : c)
      if (!RTIP_SkipValueSeparator(&s) ||
          !RTIP_ScanColour(&s, k->mode, &k->index, &k->red, &k->green, &k->blue))
        return RTIP_TextFail();
  }
  return FinishTile(st, &s, &r, compression, padding);
}

int RTIP_DecodeTransparentCellColour(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_TransparentCellColour r{};
  CGM_Colour& c = r.colour;
  c.mode = Ctx()->colourMode;
  if (IsBinary()) {
    int32_t indicator;
    if (RTIP_ReadInt(st, 11, &indicator) ||
        RTIP_ReadColour(st, c.mode, &c.index, &c.red, &c.green, &c.blue))
      return 1;
    r.indicator = indicator;
  } else if (!RTIP_BeginText(&s) ||
             !RTIP_ScanEnum(&s, CGMW_SetOnOff, CGMW_SetSize(CGMW_SetOnOff), &r.indicator) ||
             !RTIP_SkipValueSeparator(&s) ||
             !RTIP_ScanColour(&s, c.mode, &c.index, &c.red, &c.green, &c.blue) ||
             !RTIP_AtTerminator(&s)) {
    return RTIP_TextFail();
  }
  return CompleteRecord(st, &s, &r);
}
