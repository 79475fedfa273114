// CGM writer element functions for raster data: pattern tables, cell arrays
// and the tile array elements. Binary output carries the data bytes as they
// are; clear text prints the cell values as integers, without the row
// padding, and cannot carry tile data.
#include <cstdint>
#include <initializer_list>

#include "cgmgen/cgmw_elements.h"
#include "cgmgen/cgmw_private.h"
#include "foundation/ut_error.h"

using cgmw::Fail;
using cgmw::Length;

namespace {

// A local colour precision as the clear text writes it: the size of one
// value in bytes (-1: one bit per value) and the largest value printed in
// place of the bit count.
struct LocalPrecision {
  int bytesPerValue = 1;
  int64_t largest = 255;
};

// Resolves a local colour precision of p bits; 0 takes the precision code
// given. Binary writes p itself and needs none of this. Clear text carries
// 1 (when allowed), 8, 16, 24 and 32 bits; 24 bits print as 16777215.
int ResolvePrecision(const CGMW_Context* ctx, int p, int fallbackCode, bool allowBit,
                     LocalPrecision* out) {
  if (cgmw::IsBinary(ctx)) return 0;
  static const int64_t kLargest[4] = {255, 65535, 16777215, 4294967295LL};
  if (p == 0) {
    if (fallbackCode < 0 || fallbackCode > 3) return Fail(CGMW_ERR_INT_TYPE);
    out->bytesPerValue = fallbackCode + 1;
    out->largest = kLargest[fallbackCode];
    return 0;
  }
  if (p == 1 && allowBit) {
    out->bytesPerValue = -1;
    out->largest = 1;
    return 0;
  }
  if (p == 8 || p == 16 || p == 24 || p == 32) {
    out->bytesPerValue = p / 8;
    out->largest = kLargest[p / 8 - 1];
    return 0;
  }
  return cgmw::Refuse(CGMW_ERR_NOT_CLEAR,
                      "clear text cannot carry a local colour precision of %d bits", p);
}

// The local colour precision as a value: the bit count in binary, the
// largest value in clear text.
int PutPrecision(CGMW_ElementState* st, const CGMW_Context* ctx, int p,
                 const LocalPrecision& local) {
  if (cgmw::IsBinary(ctx)) return CGMW_PutBinaryInt(st, CGMW_T_INTEGER, p);
  return CGMW_PutTextNumber(st, local.largest);
}

// Checks a data block and, in clear text, that its cells can be printed:
// whole values and at least one value per row.
int CheckCells(const CGMW_Context* ctx, int64_t length, const unsigned char* data,
               const LocalPrecision& local, int64_t valuesPerRow) {
  if (length < 0 || (length > 0 && data == nullptr)) return Fail(CGMW_ERR_RANGE);
  if (cgmw::IsBinary(ctx) || length == 0) return 0;
  if (valuesPerRow < 1 || valuesPerRow > INT32_MAX) {
    return cgmw::Refuse(CGMW_ERR_NOT_CLEAR, "clear text cannot carry cell rows of %s values",
                        cgmw::Grouped(valuesPerRow).c_str());
  }
  const int step = local.bytesPerValue < 1 ? 1 : local.bytesPerValue;
  if (length % step != 0) return Fail(CGMW_ERR_OVERFLOW);
  return 0;
}

// The method parameters of a tile: one member, or an empty record when the
// member is absent or zeroed (what the reader delivers for an empty record).
bool EmptyRecord(const CGM_SdrMember* member) {
  return member == nullptr || (member->type == 0 && member->count == 0);
}

int64_t TileRecordSize(const CGM_SdrMember* member) {
  return EmptyRecord(member) ? 0 : cgmw::RecordSize(member, 1);
}

int PutTileRecord(CGMW_ElementState* st, const CGM_SdrMember* member) {
  if (!EmptyRecord(member)) return cgmw::PutRecord(st, member, 1);
  CGM_Span empty{0, nullptr};
  return CGMW_PutString(st, &empty);
}

// Tile data: a length of at least 0, data wherever the length is not 0, and
// data only in binary, which alone can carry it.
int CheckTileData(const CGMW_Context* ctx, int64_t length, const void* data) {
  if (length < 0 || (length > 0 && data == nullptr)) return Fail(CGMW_ERR_RANGE);
  if (!cgmw::IsBinary(ctx) && length > 0) {
    return cgmw::Refuse(CGMW_ERR_NOT_CLEAR, "clear text cannot carry tile data (%s bytes)",
                        cgmw::Grouped(length).c_str());
  }
  return 0;
}

}  // namespace

int CGMW_WritePatternTable(const RTI_PatternTable* table) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  LocalPrecision local;
  PW_TRY(ResolvePrecision(ctx, table->precision, ctx->colourPrecision, true, &local));
  const int64_t perRow = int64_t{table->nx} * (table->colourMode == 1 ? 3 : 1);
  PW_TRY(CheckCells(ctx, table->length, table->data, local, perRow));
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, CGM_E_PATTABLE,
                     Length(ctx).Int(CGMW_T_INDEX).Int(CGMW_T_INTEGER, 3).Bytes(table->length)));
  PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INDEX, table->index));
  PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INTEGER, table->nx));
  PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INTEGER, table->ny));
  PW_TRY(PutPrecision(&st, ctx, table->precision, local));
  PW_TRY(CGMW_PutCellData(&st, table->data, table->length, local.bytesPerValue,
                          static_cast<int>(perRow), 1));
  return CGMW_EndElement(&st);
}

int CGMW_WriteCellArray(const RTI_CellArray* cells) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  const bool direct = cells->colourMode == 1;
  LocalPrecision local;
  PW_TRY(ResolvePrecision(ctx, cells->precision,
                          direct ? ctx->colourPrecision : ctx->colourIndexPrecision, true, &local));
  // Clear text has no run-length form: printing the runs as cells would
  // give a different picture.
  if (!cgmw::IsBinary(ctx) && cells->representation != 1) {
    return cgmw::Refuse(CGMW_ERR_NOT_CLEAR, "clear text cannot carry run-length coded cells");
  }
  const int64_t perRow = int64_t{cells->nx} * (direct ? 3 : 1);
  PW_TRY(CheckCells(ctx, cells->length, cells->data, local, perRow));
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, CGM_E_CELLARRAY,
                     Length(ctx).Vdc(6).Int(CGMW_T_INTEGER, 3).Enum().Bytes(cells->length)));
  PW_TRY(CGMW_PutPoint(&st, &cells->p));
  PW_TRY(CGMW_PutPoint(&st, &cells->q));
  PW_TRY(CGMW_PutPoint(&st, &cells->r));
  PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INTEGER, cells->nx));
  PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INTEGER, cells->ny));
  PW_TRY(PutPrecision(&st, ctx, cells->precision, local));
  if (cgmw::IsBinary(ctx)) PW_TRY(CGMW_PutBinaryInt(&st, CGMW_T_ENUM, cells->representation));
  PW_TRY(CGMW_PutCellData(&st, cells->data, cells->length, local.bytesPerValue,
                          static_cast<int>(perRow), cells->rowAlignment));
  return CGMW_EndElement(&st);
}

int CGMW_WriteBeginTileArray(const RTI_TileArray* array) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  const int paths = CGMW_SetSize(CGMW_SetCellPath);
  const int lines = CGMW_SetSize(CGMW_SetLineProgression);
  if (array->cellPath < 0 || array->cellPath >= paths || array->lineProgression < 0 ||
      array->lineProgression >= lines) {
    return Fail(CGMW_ERR_RANGE);
  }
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, CGM_E_BEGTILEARRAY,
                     Length(ctx).Vdc(2).Enum(2).Int(CGMW_T_INTEGER, 8).Real(CGMW_R_REAL, 2)));
  PW_TRY(CGMW_PutPoint(&st, &array->position));
  PW_TRY(CGMW_PutEnum(&st, CGMW_SetCellPath, paths, array->cellPath));
  PW_TRY(CGMW_PutEnum(&st, CGMW_SetLineProgression, lines, array->lineProgression));
  const int counts[4] = {array->tilesInPath, array->tilesInLine, array->cellsPerTileInPath,
                         array->cellsPerTileInLine};
  for (int value : counts) PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INTEGER, value));
  PW_TRY(CGMW_PutRealValue(&st, CGMW_R_REAL, array->cellSizeInPath));
  PW_TRY(CGMW_PutRealValue(&st, CGMW_R_REAL, array->cellSizeInLine));
  const int image[4] = {array->imageOffsetInPath, array->imageOffsetInLine, array->imageCellsInPath,
                        array->imageCellsInLine};
  for (int value : image) PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INTEGER, value));
  return CGMW_EndElement(&st);
}

int CGMW_WriteTile(const RTI_Tile* tile) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  if (tile->compression < 0 || tile->compression > 9) return Fail(CGMW_ERR_RANGE);
  LocalPrecision local;
  PW_TRY(ResolvePrecision(ctx, tile->precision, ctx->colourPrecision, false, &local));
  PW_TRY(CheckTileData(ctx, tile->length, tile->data));
  const int64_t record = TileRecordSize(tile->parameters);
  if (record < 0) return 1;
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, CGM_E_TILE,
                     Length(ctx)
                         .Int(CGMW_T_INDEX)
                         .Int(CGMW_T_INTEGER, 2)
                         .StringOfSize(record)
                         .Bytes(tile->length)));
  PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INDEX, tile->compression));
  PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INTEGER, tile->rowPadding));
  PW_TRY(PutPrecision(&st, ctx, tile->precision, local));
  PW_TRY(PutTileRecord(&st, tile->parameters));
  PW_TRY(CGMW_PutCellData(&st, tile->data, tile->length, 1, 0, 0));
  return CGMW_EndElement(&st);
}

int CGMW_WriteBitonalTile(const RTI_BitonalTile* tile) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  const int compression = tile->compression;
  if (compression < 0 || compression > 8 || compression == 7) return Fail(CGMW_ERR_RANGE);
  const int direct = tile->colourMode;
  if (direct != 0 && direct != 1) return Fail(CGMW_ERR_RANGE);
  // Compression types 0 and 1 carry no data; the caller's record keeps its
  // count, only nothing of it is written.
  const int64_t length = compression <= 1 ? 0 : tile->length;
  PW_TRY(CheckTileData(ctx, length, tile->data));
  const int64_t record = TileRecordSize(tile->parameters);
  if (record < 0) return 1;
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, CGM_E_BITONALTILE,
                     Length(ctx)
                         .Int(CGMW_T_INDEX)
                         .Int(CGMW_T_INTEGER)
                         .Colour(direct, 2)
                         .StringOfSize(record)
                         .Bytes(length)));
  PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INDEX, compression));
  PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INTEGER, tile->rowPadding));
  for (const CGM_Colour* c : {&tile->background, &tile->foreground}) {
    PW_TRY(CGMW_PutColour(&st, direct, c->index, c->red, c->green, c->blue));
  }
  PW_TRY(PutTileRecord(&st, tile->parameters));
  PW_TRY(CGMW_PutCellData(&st, tile->data, length, 1, 0, 0));
  return CGMW_EndElement(&st);
}
