// Metafile strings and texts: plain 8-bit strings, wide texts decoded and
// encoded through the metafile's character sets (built-in tables and cached
// "charsetNN.dat" files), UTF-8, the TEXT, RESTRICTED TEXT and APPEND TEXT
// conversions, the completion of text attributes and the RESTRICTED TEXT
// record of a text object for export.
//
// Conversions return 0 for success, 1 for failure and 2 for a degenerate
// element that the loader drops. Strings handed out are malloc'ed and
// belong to the caller.
//
// Coordinates: element VDC values are doubles (real VDC) or ints (integer
// VDC); a point becomes (a x + c y + e, b x + d y + f) in floats and is then
// multiplied by the scale factor when the scale flag is 1. Lengths that are
// not points are only scaled. On export a float going into an integer VDC is
// rounded to the nearest integer with exact halves towards zero.
#pragma once

#include <cstdint>

#include "cgmgen/cgm_records.h"
#include "geom/ob_geometry.h"
#include "geom/ut_geom.h"
#include "loader/zxk_types.h"

struct HV_TextObject;
struct OB_TextAttributes;
struct OB_TextContent;

// ---- coordinate and rounding rules ----------------------------------------

// The VDC value as a double (real flag 1) or an int (0).
double CVT_VdcValue(const CGM_VdcValue* value, int realVdc);
// A point under the import coordinate rule; flags 0.
OB_Point CVT_ImportPoint(const CGM_Point* point, int realVdc, int scaleFlag, double scale,
                         const UT_Transform* transform);
// A length: the value, scaled when the scale flag is 1.
float CVT_ImportLength(const CGM_VdcValue* value, int realVdc, int scaleFlag, double scale);
// Nearest integer, exact halves towards zero (2.5 -> 2, -2.5 -> -2).
int32_t CVT_RoundHalfToZero(double value);
// A value into a VDC slot under the export rules.
void CVT_ExportValue(CGM_VdcValue* out, double value, int realVdc, int scaleFlag, double scale);
void CVT_ExportPoint(CGM_Point* out, float x, float y, int realVdc, int scaleFlag, double scale);

// ---- strings ------------------------------------------------------------------

int CVT_CgmString2CString(char** out, const CGM_Span* string);
int CVT_CgmString2Text(uint16_t** out, const CGM_Span* string, const ZXK_CharsetList* list,
                       int glIndex, int grIndex);
// The caller starts *out as {0, null}; the text itself is not changed.
int CVT_Text2CgmString(CGM_Span* out, const uint16_t* text, const ZXK_CharsetList* list,
                       int glIndex, int grIndex);
int CVT_Utf8String2Units(uint16_t** out, const CGM_Span* string);

// ---- character sets -------------------------------------------------------

// One cached "charsetNN.dat" file.
struct CVT_CharsetTable {
  int registration;
  char fileName[256];
  uint16_t* numbers;  // file order: code, Unicode value, code, ...
  int pairCount;
  CVT_CharsetTable* next;
};

// Source codes of 94-character (0x20..0x7F) and 96-character (0xA0..0xFF)
// sets, column by column of the code table: the inverse lookup's search order.
extern const uint16_t CVT_SourceCodes94[96];
extern const uint16_t CVT_SourceCodes96[96];

struct CVT_BuiltinCharset {
  int kind;    // 0 or 1
  char final;  // final byte of the designation
  uint16_t unicode[96];
};
enum { CVT_BUILTIN_CHARSET_COUNT = 43 };
extern const CVT_BuiltinCharset CVT_BuiltinCharsetTables[CVT_BUILTIN_CHARSET_COUNT];

int CVT_MapCharsFromCharsets(uint16_t* text, const ZXK_CharsetList* list, int glIndex, int grIndex);
// Each character is encoded with the set that holds it: the set its value
// selects (GR for 0xA1..0xFF, else GL) when that set holds it, else the
// other set when that one does, else it stays unchanged.
int CVT_MapCharsToCharsets(uint16_t* text, const ZXK_CharsetList* list, int glIndex, int grIndex);
int CVT_LoadCharsetFile(int registration, const char* fileName, CVT_CharsetTable** out);
int CVT_CharsetFileToUnicode(int registration, const char* fileName, uint16_t* character);
int CVT_CharsetFileFromUnicode(int registration, const char* fileName, uint16_t* character);
// Replace the character by the other member of the first matching pair;
// 1 when a pair matched, 0 when the character stays.
int CVT_CharsetFileLookupCode(const CVT_CharsetTable* table, uint16_t* character);
int CVT_CharsetFileLookupUnicode(const CVT_CharsetTable* table, uint16_t* character);
int CVT_BuiltinCharsetToUnicode(const uint16_t* sourceCodes, const uint16_t* unicode,
                                uint16_t* character);
int CVT_BuiltinCharsetFromUnicode(const uint16_t* sourceCodes, const uint16_t* unicode,
                                  uint16_t* character);
// Empties the process-wide cache (tests).
void CVT_ClearCharsetCache(void);

// ---- text elements ------------------------------------------------------

// With characterClass, also the class of the text's characters as a text's
// word3 takes it (0, 1 or 2), when the conversion finds it on the way, or -1.
// With `carved`, the content's text comes from OB_NewTextString (for a
// content freed and replaced only through OB_FreeTextString), else it is a
// heap block.
int CVT_CgmText2Text(OB_TextContent* out, const RTI_Text* text, int realVdc, int scaleFlag,
                     double scale, const UT_Transform* transform, const ZXK_CharsetList* list,
                     int glIndex, int grIndex, int* characterClass = nullptr, int carved = 0);
int CVT_CgmRestrictedText2Text(OB_TextContent* out, const RTI_RestrictedText* text, int realVdc,
                               int scaleFlag, double scale, const UT_Transform* transform,
                               float* boxWidth, float* boxHeight, const ZXK_CharsetList* list,
                               int glIndex, int grIndex, int carved = 0);
// 2 when no not-final text is pending.
int CVT_CgmAppendText2Text(OB_TextContent* out, const RTI_AppendText* text,
                           const ZXK_CharsetList* list, int glIndex, int grIndex, int carved = 0);
void CVT_MarkTextContinuation(const OB_TextContent* content, const OB_TextAttributes* attributes);
// Clears the pending continuation and the remembered text attributes (a
// new load).
void CVT_ResetTextContinuation(void);
int CVT_CompleteTextAttributes(OB_TextAttributes* attributes, const OB_TextContent* content,
                               int restricted, float boxWidth, float boxHeight, int restrictedType);
// A bundle completed as CVT_CompleteTextAttributes completes it for an
// unrestricted text without characters, but while no face was needed yet
// its entry is left to be found by its name (OB_TextFontName and
// OB_TextFontEntry give both): a drawing without text never builds the
// font list.
int CVT_CompleteTextBundle(OB_TextAttributes* attributes);
// The loader's text attribute state copied into *out (OB_TEXT_ALL) and
// completed for a text of the content, as OB_CopyTextAttributes and then
// CVT_CompleteTextAttributes make them; a text that is not restricted and
// comes with the same state as the last one completed takes what that one
// gave, with the class of its characters: characterClass, or (-1) found
// from the content. A restricted text takes what the last restricted one
// of the same state gave as far as its font, and its height, expansion and
// class are worked out for it. Every field of *out is written (the rotation 0), so it
// may start as any bytes. 0 only when out of memory.
int CVT_TextAttributesOfState(OB_TextAttributes* out, const OB_TextAttributes* state,
                              const OB_TextContent* content, int characterClass, int restricted,
                              float boxWidth, float boxHeight, int restrictedType);
// Fills *out from the text object's content and measured box (string
// malloc'ed, to be freed by the caller).
int CVT_Text2CgmRestrictedText(RTI_RestrictedText* out, int realVdc, int scaleFlag, double scale,
                               const HV_TextObject* text, int lineSpacing,
                               const ZXK_CharsetList* list, int glIndex, int grIndex);
