// The reader's internal interface: the per-file context, the module state,
// the input layer, the binary value readers, the clear-text scanners, the
// structured-data-record readers and the decoder table. Everything acts on
// the current file, which RTI_Interpret selects.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"

// Size of the parse window and the slack of zero bytes behind it.
inline constexpr int64_t RTIP_WINDOW = 65536;
inline constexpr int64_t RTIP_WINDOW_SLACK = 5;
// Text made available before a clear-text keyword and before each list item.
inline constexpr int64_t RTIP_ELEMENT_TEXT = 32768;
inline constexpr int64_t RTIP_ITEM_TEXT = 8192;
// Longest clear-text digit run or name.
inline constexpr int RTIP_MAX_TOKEN = 255;
// Deepest nesting of structured data records.
inline constexpr int RTIP_MAX_SDR_DEPTH = 8;

// One open input file, with its precision state.
struct RTI_FileContext : CGM_PrecisionState {
  int encoding;  // 2 binary, 3 clear text
  RTI_Callback callbacks[CGMW_CALLBACK_CODES];
  // Point-list codes whose callback takes lists packed (RTI_PackedPoints).
  unsigned char packedPoints[CGMW_CALLBACK_CODES];

  // Parse window over the file.
  unsigned char* buffer;
  int64_t bufferSize;  // usable bytes, without the slack
  unsigned char* readPos;
  unsigned char* dataEnd;
  int fd;  // the open file; -1 when none
  int64_t fileSize;
  int64_t consumed;   // file bytes before the buffer start
  int64_t bytesLeft;  // file bytes not yet read into the buffer
  int large;          // refills possible

  int sdrWrapMode;  // RTIP_SdrWrapMode

  int64_t elementCount;
  int running;       // RTI_Interpret is working on this file
  int closePending;  // closed by a callback: freed when the run ends
  int inDefaults;    // decoding the contents of a binary defaults element
};

// RTIP_SdrWrapMode values.
enum : int { RTIP_SDR_UNDECIDED = 0, RTIP_SDR_PROBE = 1, RTIP_SDR_WRAPPED = 2, RTIP_SDR_PLAIN = 3 };

struct RTIP_ElementState {
  int code;
  int more;      // more partitions follow
  int odd;       // the current partition has odd length: a pad byte follows it
  int64_t left;  // bytes left in the current partition
  void* user;
};

struct RTIP_Position {
  int64_t offset;
  unsigned char* readPos;
  int64_t consumed;
  int64_t bytesLeft;
};

// Clear-text scanning state: the text from the read position, the offset
// reached, the bytes available, and the end flag (set when pos reaches len).
struct RTIP_Scan {
  const unsigned char* text;
  int64_t pos;
  int64_t len;
  int end;
};

// --- Module state ---------------------------------------------------------
struct RTIP_Module {
  RTI_AllocHook allocHook;
  RTI_FreeHook freeHook;
  int option;
  int openCount;
  RTI_FileContext* files[RTI_MAX_FILES];
  int current;
  const CGMW_ElementEntry* elements;
  const CGMW_KeywordEntry* keywords;
  unsigned char* scratch;
  int runDepth;
  int termPending;
};
// The module's state record, defined with the runtime. Every value read asks
// for the current file, so the accessors are inline.
extern RTIP_Module g_rtipModule;
inline RTIP_Module& RTIP_State() {
  return g_rtipModule;
}
inline RTI_FileContext* RTIP_Current() {
  int i = g_rtipModule.current;
  return (i >= 0 && i < RTI_MAX_FILES) ? g_rtipModule.files[i] : nullptr;
}
void* RTIP_Alloc(size_t size);
void RTIP_Free(void* block);
int RTIP_SetError(int code);  // sets UT_LastError, returns 1
// An element (by its code) whose list or string (part, "" for the element's
// own list) holds count units where the reader takes at most limit: keeps
// the reason for RTI_GetStopReason, sets error and returns 1.
int RTIP_PastLimit(int code, const char* part, int64_t count, const char* unit, int64_t limit,
                   int error = 2017);
// Checks a file and recognises its encoding from its first bytes; failures
// add their message to the error list.
int RTIP_InquireCgmFile(const char* path, int* encoding, int64_t* fileSize);
// 2 binary, 3 clear text, 1 character encoding, 0 unknown; 1 when found.
int RTIP_DetectEncoding(const unsigned char* firstBytes, int* encoding);
// Takes a free slot and reads the first window; the slot number or -1.
int RTIP_OpenFile(const char* path, int64_t fileSize);
// Sets the encoding and the precision defaults of a file just taken in
// (its callbacks are clear).
int RTIP_ResetFileState(int index, int encoding);
int RTIP_InterpretLoop(int index, int mode, void* user);
int RTIP_CloseFile(int index);

// --- Input layer ------------------------------------------------------------
int RTIP_EnsureBuffered(int64_t count, int* refilled);
int RTIP_RefillBuffer(int64_t* kept, int* refilled);
// Reads up to `count` bytes from the file's position into `to`, reading on
// after an interrupted or short read until the end of the file: the bytes
// read, or -1 when an error came before any.
int64_t RTIP_ReadFile(int fd, unsigned char* to, int64_t count);
int RTIP_SavePosition(RTIP_Position* position);
int RTIP_RestorePosition(const RTIP_Position* position);
// Whether the file's data is all read: the window used up and nothing left
// to refill it from. Asked after every element, so inline.
inline int RTIP_AtEndOfData(const RTI_FileContext* ctx) {
  return ctx->readPos >= ctx->dataEnd && ctx->bytesLeft <= 0;
}
inline int RTIP_AtEndOfData() {
  return RTIP_AtEndOfData(RTIP_Current());
}
int RTIP_ReadBinaryHeader(int first, int* code, int64_t* length, int* more);
int RTIP_ScanKeyword(RTIP_Scan* s, int* code);
// A clear-text element's keyword at the read position, refilling the window
// first where less than an element's text is left; the read position moves
// past it, and *end tells whether the data ends there.
int RTIP_ReadKeyword(int* code, int* end);
// A binary element's header and first partition's length; *end tells
// whether the data ends behind the header.
int RTIP_ReadBinaryElementHeader(int* code, int64_t* length, int* more, int* end);
// The next element's header in the encoding of `ctx`, the current file.
// Read for every element, so the choice is made inline.
inline int RTIP_ReadElementHeader(const RTI_FileContext* ctx, int* code, int64_t* length, int* more,
                                  int* end) {
  if (ctx->encoding == RTI_ENC_BINARY) return RTIP_ReadBinaryElementHeader(code, length, more, end);
  // A clear-text element has no length or partitions: its keyword is all.
  *length = 0;
  *more = 0;
  return RTIP_ReadKeyword(code, end);
}
inline int RTIP_ReadElementHeader(int* code, int64_t* length, int* more, int* end) {
  return RTIP_ReadElementHeader(RTIP_Current(), code, length, more, end);
}
int RTIP_SkipElement(int64_t length, int more, int* end);
// Binary: moves over rest bytes (what is left of the current partition with
// its pad byte), then over every following partition while *more is set,
// reading their headers. *length receives the sum of their parameter bytes,
// *padded the same with each partition rounded up to even (either may be
// null; both are added to).
int RTIP_SkipPartitions(int64_t rest, int* more, int64_t* length, int64_t* padded);
// Moves past whatever is left of a binary element: the rest of the current
// partition, its pad byte and every following partition; *skipped (may be
// null) receives the bytes moved over, partitions rounded up to even.
int RTIP_FinishElement(RTIP_ElementState* st, int64_t* skipped = nullptr);
// Moves the read position over count file bytes (binary), refilling.
int RTIP_SkipBinaryBytes(int64_t count);
// Lookups in the element table, first match in code order with the old
// codings mapped, -1 when nothing matches: binary by class and id (class -1
// finds the set names), clear text by a folded keyword.
int RTIP_LookupBinary(int elementClass, int id);
int RTIP_LookupName(const char* name, int64_t length);

// Points the parse window at a block of memory for as long as it lives, so
// that the readers parse the block (a wrapped record, the contents of a
// defaults element) in place of the file; restores the file's window after.
class RTIP_WindowSwap {
 public:
  RTIP_WindowSwap(unsigned char* data, int64_t length);
  ~RTIP_WindowSwap();
  RTIP_WindowSwap(const RTIP_WindowSwap&) = delete;
  RTIP_WindowSwap& operator=(const RTIP_WindowSwap&) = delete;

 private:
  RTI_FileContext* ctx_;
  unsigned char *buffer_, *readPos_, *dataEnd_;
  int64_t bufferSize_, consumed_, bytesLeft_;
  int large_;
};

// --- Binary value readers (CGM_ValueType codes 0..13; real codes 0..5) ------
int RTIP_ReadInt(RTIP_ElementState* st, int type, int32_t* value);
int RTIP_ReadBytes(RTIP_ElementState* st, int64_t count, int reverse, unsigned char* out);
int RTIP_SkipBytes(RTIP_ElementState* st, int64_t count);
int RTIP_ReadReal(RTIP_ElementState* st, int type, double* value);
int RTIP_ReadVdc(RTIP_ElementState* st, int vdcType, CGM_VdcValue* value);
int RTIP_ReadPoint(RTIP_ElementState* st, CGM_Point* point);
// Reads as many whole points as lie in the current partition and in the
// window, at most max; returns how many (0 when the next one does not lie
// whole there: RTIP_ReadPoint reads it across the boundary).
int64_t RTIP_ReadPointRun(RTIP_ElementState* st, CGM_Point* points, int64_t max);
// The rest of the element as a packed list of fewer than max points, moved
// past, when it is whole points lying in the current, last partition and in
// the window in a coding packed lists carry; false (nothing read) otherwise.
bool RTIP_TakePackedPoints(RTIP_ElementState* st, int64_t max, RTI_PackedPoints* packed,
                           int* count);
// The same for direct colours, three values each into rgb.
int64_t RTIP_ReadColourRun(RTIP_ElementState* st, int32_t* rgb, int64_t max);
int RTIP_ReadColour(RTIP_ElementState* st, int direct, int32_t* index, int32_t* red, int32_t* green,
                    int32_t* blue);
// Reads a string into span->data when it fits bufferSize bytes, else into a
// new block (*owned set to it; the caller frees it with RTIP_Free).
int RTIP_ReadString(RTIP_ElementState* st, CGM_Span* span, int64_t bufferSize, void** owned);
int RTIP_NextPartition(RTIP_ElementState* st);
// 1 when the element has bytes left (moving over empty partitions), 0 when
// it has none, -1 when a partition header cannot be read.
int RTIP_HasData(RTIP_ElementState* st);
int RTIP_ReadRemaining(RTIP_ElementState* st, unsigned char* destination, int64_t capacity,
                       int64_t* copied);
int RTIP_MeasureRemaining(RTIP_ElementState* st, int64_t* total);

// --- Clear-text scanners (1 found, 0 not found with the position restored) --
// The text from the current read position.
inline RTIP_Scan RTIP_ScanHere() {
  RTI_FileContext* ctx = RTIP_Current();
  const int64_t len = ctx->dataEnd - ctx->readPos;
  return RTIP_Scan{ctx->readPos, 0, len, len <= 0};
}
// Separators by one table look-up: blanks, control characters 9 to 13 and
// parentheses.
struct RTIP_SeparatorTable {
  bool separator[256] = {};
  constexpr RTIP_SeparatorTable() {
    for (int c = 9; c <= 13; c++) separator[c] = true;
    separator[static_cast<unsigned char>(' ')] = true;
    separator[static_cast<unsigned char>('(')] = true;
    separator[static_cast<unsigned char>(')')] = true;
  }
};
inline constexpr RTIP_SeparatorTable RTIP_SEPARATORS;
int RTIP_IsSeparator(int c);
int RTIP_IsHexDigit(int c);
int RTIP_SkipComment(RTIP_Scan* s);
int RTIP_AtSeparator(RTIP_Scan* s);
int RTIP_SkipSeparators(RTIP_Scan* s);
int RTIP_SkipBlanks(RTIP_Scan* s);
int RTIP_SkipComma(RTIP_Scan* s);
int RTIP_SkipValueSeparator(RTIP_Scan* s);
// The terminator (';' or '/') after any separators and comments, moved past.
int RTIP_SeparatorsAndTerminator(RTIP_Scan* s);
// The same, asked at the end of every element, where the terminator mostly
// follows at once or after a parenthesis: separators without a comment are
// walked without the call.
inline int RTIP_AtTerminator(RTIP_Scan* s) {
  int64_t pos = s->pos;
  while (pos < s->len && RTIP_SEPARATORS.separator[s->text[pos]]) pos++;
  if (pos < s->len && (s->text[pos] == ';' || s->text[pos] == '/')) {
    s->pos = pos + 1;
    s->end = s->pos >= s->len;
    return 1;
  }
  return RTIP_SeparatorsAndTerminator(s);
}
// Unescaped content into out (capacity bytes); when it does not fit, into a
// new block stored in *owned. length receives the content length.
int RTIP_ScanQuotedString(RTIP_Scan* s, CGM_Span* span, int64_t capacity, void** owned);
int RTIP_ScanStringValue(RTIP_Scan* s, CGM_Span* span, int64_t capacity, void** owned);
int RTIP_ScanLastString(RTIP_Scan* s, CGM_Span* span, int64_t capacity, void** owned);
// A name, folded, into a buffer of RTIP_MAX_TOKEN + 1 bytes (terminated).
int RTIP_ScanName(RTIP_Scan* s, char* name, int* length);
int RTIP_ScanToken(RTIP_Scan* s, char* token, int* length);
int RTIP_ScanTokenToEnd(RTIP_Scan* s, char* token, int* length);
int RTIP_MatchKeyword(const char* name, int length, const int* set, int count, int* position);
int RTIP_MatchElementName(const char* name, int length, int* code);
int RTIP_ScanSign(RTIP_Scan* s, int* negative);
int RTIP_ScanInteger(RTIP_Scan* s, int64_t* value);
// Based integers: a radix 2 to 16 in decimal and "#"; the digits valid in
// that radix (at most RTIP_MAX_TOKEN, copied to digits); their value,
// accumulated as value * radix + digit (0 when it would overflow); all of
// it after an optional sign.
int RTIP_ScanRadix(RTIP_Scan* s, int* radix);
int RTIP_ScanBasedDigits(RTIP_Scan* s, int radix, char* digits, int* count);
int RTIP_ParseBased(const char* digits, int count, int radix, int64_t* value);
int RTIP_ScanBasedInteger(RTIP_Scan* s, int64_t* value);
int RTIP_ScanIntegerValue(RTIP_Scan* s, int64_t* value);
// An integer value that fits 32 bits (signed, or unsigned as its bit pattern).
int RTIP_ScanInt32(RTIP_Scan* s, int32_t* value);
// Reals: digits "." digits with one run possibly empty; that or a decimal
// integer; "E" or "e" and a signed integer; a mantissa with an exponent;
// any real (a based integer, the exponent form, the decimal form, then an
// integer).
int RTIP_ScanDecimal(RTIP_Scan* s, double* value);
int RTIP_ScanMantissa(RTIP_Scan* s, double* value);
int RTIP_ScanExponent(RTIP_Scan* s, int* exponent);
int RTIP_ScanScaledReal(RTIP_Scan* s, double* value);
int RTIP_ScanReal(RTIP_Scan* s, double* value);
int RTIP_ScanVdc(RTIP_Scan* s, int vdcType, CGM_VdcValue* value);
int RTIP_ScanPoint(RTIP_Scan* s, CGM_Point* point);
int RTIP_ScanPointValue(RTIP_Scan* s, CGM_Point* point);
int RTIP_ScanColourTriple(RTIP_Scan* s, int32_t* red, int32_t* green, int32_t* blue);
int RTIP_ScanColour(RTIP_Scan* s, int direct, int32_t* index, int32_t* red, int32_t* green,
                    int32_t* blue);
// A keyword of an enumeration set, as a name up to a value separator or the
// terminator; position receives its place in the set.
int RTIP_ScanEnum(RTIP_Scan* s, const int* set, int count, int* position);
// A character-set type keyword, an optional comma and a quoted designation
// (into designation->data up to capacity bytes, else a block in *owned).
int RTIP_ScanCharSetEntry(RTIP_Scan* s, int* type, CGM_Span* designation, int64_t capacity,
                          void** owned);
int RTIP_ScanAsfPair(RTIP_Scan* s, int* type, int* value);
int RTIP_ScanCloseType(RTIP_Scan* s, int* type);
int RTIP_ScanEdgeFlag(RTIP_Scan* s, int* flag);
int RTIP_ScanPolygonVertex(RTIP_Scan* s, CGM_Point* point, int* flag);
// 0 when the terminator was found (and consumed), 1 when the text ended first.
int RTIP_SkipHexData(RTIP_Scan* s);
int RTIP_CountHexData(RTIP_Scan* s, int64_t* bytes);
// Makes at least count bytes available at the read position after adding
// the consumed characters to it; refreshes the scan to the new text.
int RTIP_CommitAndRefill(RTIP_Scan* s, int64_t count);

// --- Structured data records --------------------------------------------------
// Scratch cursor: where value storage is taken from, and how much is left.
struct RTIP_Scratch {
  unsigned char* cursor;
  int64_t left;
};
int RTIP_SdrWrapping(RTIP_ElementState* st, RTIP_Scan* s, int* wrapped);
int RTIP_ReadSdr(RTIP_ElementState* st, RTIP_Scan* s, CGM_SdrMember* members, int capacity,
                 int* count, RTIP_Scratch* scratch);
// One member {data type, count, values} from the element's data (binary,
// st set) or from text (s set); nested records are read at depth + 1, from
// their own wrapping string when nestedWrapped is set.
int RTIP_ReadSdrMember(RTIP_ElementState* st, RTIP_Scan* s, int nestedWrapped, int depth,
                       CGM_SdrMember* member, RTIP_Scratch* scratch);
// Sets the file's RTIP_SdrWrapMode from the first METAFILE DESCRIPTION.
void RTIP_CheckProducer(RTI_FileContext* ctx, const CGM_Span& text);

// --- Decoders -------------------------------------------------------------------
typedef int (*RTIP_Decoder)(RTIP_ElementState* st);
// Each element code's decoder (null: the element is skipped) and the shape
// of its callback, built when compiled. Asked for every element, so read
// inline.
struct RTIP_DecoderTable {
  RTIP_Decoder slots[CGMW_CALLBACK_CODES] = {};
  RTI_CallbackShape shapes[CGMW_CALLBACK_CODES] = {};
  constexpr RTIP_DecoderTable();
  constexpr void Set(RTIP_Decoder d, RTI_CallbackShape shape, std::initializer_list<int> codes);
};
extern const RTIP_DecoderTable RTIP_DECODERS;
// The decoder of an element code, or null (the element is skipped).
inline RTIP_Decoder RTIP_DecoderFor(int code) {
  return (code >= 0 && code < CGMW_CALLBACK_CODES) ? RTIP_DECODERS.slots[code] : nullptr;
}
// Decodes one element whose header was read into `st` (code, more, left),
// or skips it when its code has no decoder.
inline int RTIP_DecodeElement(RTIP_ElementState* st) {
  RTIP_Decoder decoder = RTIP_DecoderFor(st->code);
  if (!decoder) {
    int end;
    return RTIP_SkipElement(st->left, st->more, &end);
  }
  st->odd = static_cast<int>(st->left & 1);
  return decoder(st);
}
inline int RTIP_DecodeElement(int code, int64_t length, int more, void* user) {
  RTIP_ElementState st{code, more, 0, length, user};
  return RTIP_DecodeElement(&st);
}
int RTIP_IsStateCode(int code);

// Frame helpers shared by the decoders.
// Calls the registered callback through its own signature; returns 0 go on,
// 1 fail (2013 set), 2 stop requested (2026 set).
struct RTIP_CallArgs {
  int i1, i2, i3;
  double d1, d2;
  void* p1;
  void* p2;
};
int RTIP_CallBack(RTIP_ElementState* st, const RTIP_CallArgs& args);
// A callback's answer as the decoders take it: 0 and -1 fail (2013 set, 1),
// -2 asks to stop (2026 set, 2), anything else goes on (0).
inline int RTIP_CallbackAnswer(int r) {
  if (r == 0 || r == -1) return RTIP_SetError(2013);
  if (r == -2) {
    RTIP_SetError(2026);
    return 2;
  }
  return 0;
}
// RTIP_CallBack for the decoders whose codes all take one signature: no
// argument record and no look-up of the shape.
inline int RTIP_CallBackNone(RTIP_ElementState* st) {
  RTI_Callback cb = RTIP_Current()->callbacks[st->code];
  if (!cb) return 0;
  RTI_ElementInfo info{st->code, st->user};
  return RTIP_CallbackAnswer(reinterpret_cast<RTI_CallbackNone>(cb)(&info));
}
// A decoder that holds the current file's context passes it along.
inline int RTIP_CallBackRecord(const RTI_FileContext* ctx, RTIP_ElementState* st, void* record) {
  RTI_Callback cb = ctx->callbacks[st->code];
  if (!cb) return 0;
  RTI_ElementInfo info{st->code, st->user};
  return RTIP_CallbackAnswer(reinterpret_cast<RTI_CallbackRecord>(cb)(&info, record));
}
inline int RTIP_CallBackRecord(RTIP_ElementState* st, void* record) {
  return RTIP_CallBackRecord(RTIP_Current(), st, record);
}
// Ends a binary element after its parameters were read, or adds the scanned
// characters to the read position in clear text.
inline int RTIP_EndElement(RTIP_ElementState* st, RTIP_Scan* s) {
  RTI_FileContext* ctx = RTIP_Current();
  if (ctx->encoding == RTI_ENC_BINARY) return RTIP_FinishElement(st);
  if (s) {
    ctx->readPos += s->pos;
    s->pos = 0;
  }
  return 0;
}
// Clear-text failure: sets 2021 and returns 1.
int RTIP_TextFail();
