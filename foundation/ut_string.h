// Owned byte strings, null-ended arrays of owned strings, 16-bit strings and
// small in-place text clean-ups. Bytes are bytes: no character set is assumed,
// and a 16-bit unit is a byte widened without a code page. Every string and
// array handed out comes from the C heap and is freed with free().
#pragma once

#include <cstdint>

using UT_WChar = std::uint16_t;

char* UT_StrDup(const char* text);
int UT_StrReplace(char** slot, const char* text);

int UT_StrArrayReplace(char*** slot, const char* const* array);
void UT_StrArrayFree(char*** slot);
void UT_StrArrayFreeItems(char** array, int freeArray);
int UT_StrArrayCount(int* count, const char* const* array);
int UT_StrArrayDup(char*** copy, int* count, const char* const* array);

int UT_ToWide(UT_WChar** wide, const char* text);
int UT_FromWide(char** text, const UT_WChar* wide);
UT_WChar* UT_WStrDup(const UT_WChar* wide);

void UT_MakePrintable(char* text);
void UT_Trim(char* text);
void UT_ReverseBits(unsigned char* buffer, int length);
char* UT_ConvertNewlines(const char* text, int toLf);
