// CGM writer core: the output contexts (one per open metafile, at most ten),
// their 32 KB output buffers and deferred-data buffers, the element framing of
// both encodings (binary headers, long form and partitions, pad bytes; clear-
// text keywords, terminators and line wrapping) and the value encoders that
// every element writer uses.
//
// Results follow the codec's convention: 0 success, 1 failure with the reason
// in UT_LastError (codes 3000 to 3018), unless an operation says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cgmgen/cgm_records.h"
#include "cgmgen/cgmw_tables.h"

// Error codes of the writer.
enum {
  CGMW_ERR_OPTION = 3000,         // option value outside 0..7
  CGMW_ERR_MEMORY = 3001,         // allocation failed
  CGMW_ERR_OPEN = 3002,           // the output file could not be opened
  CGMW_ERR_WRITE = 3003,          // writing to the file failed
  CGMW_ERR_ENCODING = 3004,       // encoding other than 2 or 3
  CGMW_ERR_TOO_MANY = 3005,       // ten contexts already open
  CGMW_ERR_INDEX = 3006,          // context index outside 0..9
  CGMW_ERR_NOT_OPEN = 3007,       // context not open, or missing its stream or buffer
  CGMW_ERR_INT_TYPE = 3008,       // unknown integer type or width code
  CGMW_ERR_OVERFLOW = 3009,       // a value goes beyond the element's announced length
  CGMW_ERR_REAL_TYPE = 3010,      // unknown real precision
  CGMW_ERR_INT_FORMAT = 3011,     // an integer could not be formatted
  CGMW_ERR_REAL_FORMAT = 3012,    // a real could not be formatted
  CGMW_ERR_RANGE = 3013,          // an enumerated or coded parameter out of range
  CGMW_ERR_DEFERRED_FULL = 3014,  // deferred-data buffer full
  CGMW_ERR_INCREMENTAL = 3015,    // an incremental element written in binary
  CGMW_ERR_EMPTY_LIST = 3016,     // an empty list
  CGMW_ERR_SDR_TYPE = 3017,       // an invalid structured-data-record data type
  CGMW_ERR_NOT_CLEAR = 3018,      // data that clear text cannot carry
};

enum { CGMW_BINARY = 2, CGMW_CLEAR_TEXT = 3 };

// Integer value types: 0..3 unsigned and 4..7 signed 8, 16, 24, 32 bits, then
// the types whose width follows the context's precisions.
enum {
  CGMW_T_U8 = 0,
  CGMW_T_U16 = 1,
  CGMW_T_U24 = 2,
  CGMW_T_U32 = 3,
  CGMW_T_S8 = 4,
  CGMW_T_S16 = 5,
  CGMW_T_S24 = 6,
  CGMW_T_S32 = 7,
  CGMW_T_COLOUR = 8,        // direct-colour component, unsigned
  CGMW_T_COLOUR_INDEX = 9,  // colour index, unsigned
  CGMW_T_INDEX = 10,
  CGMW_T_ENUM = 11,  // always 16 bits
  CGMW_T_INTEGER = 12,
  CGMW_T_VDC_INTEGER = 13,
};

// Real types: fixed 32, fixed 64, IEEE single, IEEE double, then the current
// real precision and the current VDC real precision.
enum {
  CGMW_R_FIXED32 = 0,
  CGMW_R_FIXED64 = 1,
  CGMW_R_FLOAT32 = 2,
  CGMW_R_FLOAT64 = 3,
  CGMW_R_REAL = 4,
  CGMW_R_VDC = 5,
};

constexpr int CGMW_MAX_CONTEXTS = 10;
constexpr int CGMW_BUFFER_SIZE = 32768;
// Longest string (and structured data record) the binary encoding carries:
// one partition's worth (its bytes may still cross partition boundaries).
constexpr int CGMW_MAX_STRING = 32704;
// Length of every partition but the last of a long binary element.
constexpr int CGMW_PARTITION = 32704;

using CGMW_AllocHook = void* (*)(size_t size);
using CGMW_FreeHook = void (*)(void* block);

// One open output file, with its precision state.
struct CGMW_Context : CGM_PrecisionState {
  int encoding;  // CGMW_BINARY or CGMW_CLEAR_TEXT
  unsigned char* buffer;
  unsigned char* position;
  unsigned char* end;  // buffer + 32767
  FILE* file;
  // While set, every byte goes to the deferred-data buffer.
  int deferring;
  // Depth of the structured data record being collected (0: none). While
  // above 0, binary values skip the element's partition accounting: the
  // record is framed as one string when it is complete.
  int recordDepth;
  unsigned char* deferred;
  unsigned char* deferredPosition;
  unsigned char* deferredEnd;  // deferred + 32767
};

// One element being written.
struct CGMW_ElementState {
  int code;
  int64_t total;    // announced parameter length (binary only)
  int64_t written;  // parameter bytes written so far
  int64_t room;     // bytes left in the current partition
  int more;         // more partitions follow the current one
  int pad;          // the current partition has odd length
  int lineLength;   // clear-text column count
};

// Deepest nesting of structured data records the writer takes.
constexpr int CGMW_MAX_NESTING = 32;

// Nesting of structured data records. depth is 0 before the outermost
// record; length is the binary size of the record being opened. marks hold,
// per depth, where the record's bytes start in the deferred-data buffer
// (clear text collects every level and quotes it when complete); the
// deferring flag found when the outermost record opened is restored at its
// end.
struct CGMW_Nesting {
  int depth;
  int length;
  int64_t marks[CGMW_MAX_NESTING + 1];
  int wasDeferring;
};

// Context operations.
int CGMW_Init(CGMW_AllocHook alloc, CGMW_FreeHook release);
int CGMW_SetOption(int value);
int CGMW_Open(const char* path, int encoding);
int CGMW_NewContext(const char* path);
int CGMW_ResetContext(int index, int encoding);
int CGMW_Select(int index);
int CGMW_Flush(int index);
int CGMW_Close(int index);
int CGMW_CloseAll();
int CGMW_GetLastError();
// Why the writer last refused a value it cannot carry as given (a string
// longer than a binary string holds, a value wider than its precision, data
// clear text cannot print), in words a user reads, with the size and the
// limit: "a string of 40,000 characters is longer than the 32,704 a metafile
// string can hold". The error word keeps its code; the text is empty when no
// such refusal came since CGMW_Init or CGMW_ClearRefusal.
const char* CGMW_Refusal();
void CGMW_ClearRefusal();
void* CGMW_Alloc(size_t size);
void CGMW_Free(void* block);

// The current context, or null.
CGMW_Context* CGMW_Current();
// Index of the current context, -1 when none.
int CGMW_CurrentIndex();

// Output and framing on the current context.
int CGMW_Put(const void* bytes, int64_t count);
int CGMW_PutDeferred(const void* bytes, int64_t count);
int CGMW_BeginElement(CGMW_ElementState* state);
int CGMW_PutBinaryHeader(CGMW_ElementState* state, unsigned char* bytes, int* count);
int CGMW_NextPartition(CGMW_ElementState* state);
int CGMW_EndElement(CGMW_ElementState* state);

// Value encoders. Sizes return the byte count, or -1 with UT_LastError set.
int CGMW_IntegerSize(int type);
int CGMW_RealSize(int type);
int CGMW_VdcSize();
// Binary size of a string: 1 + length below 255, else 3 + length; -1 (3009)
// for a string longer than CGMW_MAX_STRING in binary.
int64_t CGMW_StringSize(int64_t length);
int CGMW_PutBinaryInt(CGMW_ElementState* state, int type, int32_t value);
int CGMW_PutTextInt(CGMW_ElementState* state, int type, int32_t value);
int CGMW_PutBinaryReal(CGMW_ElementState* state, int type, double value);
int CGMW_PutTextReal(CGMW_ElementState* state, int type, double value);
int CGMW_PutIntValue(CGMW_ElementState* state, int type, int32_t value);
int CGMW_PutRealValue(CGMW_ElementState* state, int type, double value);
int CGMW_PutVdc(CGMW_ElementState* state, int vdcType, const CGM_VdcValue* value);
int CGMW_PutPoint(CGMW_ElementState* state, const CGM_Point* point);
int CGMW_PutColour(CGMW_ElementState* state, int direct, int index, int red, int green, int blue);
// keywords: keyword-table indices of the enumeration's values, count of them.
int CGMW_PutEnum(CGMW_ElementState* state, const int* keywords, int count, int value);
// quote: 0 none, 1 single, 2 double.
int CGMW_PutToken(CGMW_ElementState* state, const unsigned char* bytes, int64_t length, int quote);
int CGMW_PutString(CGMW_ElementState* state, const CGM_Span* span);
int CGMW_PutStringBytes(CGMW_ElementState* state, const unsigned char* bytes, int64_t length);
int CGMW_PutRawBytes(CGMW_ElementState* state, const unsigned char* bytes, int64_t count);
int CGMW_PutCellData(CGMW_ElementState* state, const unsigned char* bytes, int64_t count,
                     int bytesPerValue, int valuesPerRow, int alignment);
int CGMW_PutCellValues(CGMW_ElementState* state, const unsigned char* bytes, int64_t count,
                       int bytesPerValue, int valuesPerRow, int alignment);
// Clear-text string pieces: width of the quoted form up to the first line
// feed; counts of single and double quotes.
int64_t CGMW_QuotedLength(const unsigned char* bytes, int64_t length);
void CGMW_CountQuotes(const unsigned char* bytes, int64_t length, int64_t* singles,
                      int64_t* doubles);
// Doubles every occurrence of the quote in place: the block holds length
// bytes and has room for length + occurrences (the quote's count); the bytes
// move from the end so that nothing is overwritten before it is read.
void CGMW_DoubleQuotes(unsigned char* block, int64_t length, int64_t occurrences,
                       unsigned char quote);
int CGMW_BeginNested(CGMW_ElementState* state, CGMW_Nesting* nesting);
int CGMW_EndNested(CGMW_ElementState* state, CGMW_Nesting* nesting);
int CGMW_PutSdrMember(CGMW_ElementState* state, CGMW_Nesting* nesting, const CGM_SdrMember* member);
// Binary size of one member, -1 with UT_LastError set when it has an invalid
// type or cannot be carried.
int64_t CGMW_SdrMemberSize(const CGM_SdrMember* member);
