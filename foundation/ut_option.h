// Command options: lookup of "-name" options in an argument vector whose word
// 0 is the command word. A word matches the option with minimum length n when
// it is a prefix of "-name" at least n + 1 characters long, or equals it
// (byte by byte, case-sensitive). The taking functions remove what they
// consume and lower the count; UT_HasOption and UT_HasOptionValue do not.
#pragma once

#include <cstddef>

int UT_MatchOption(const char* option, const char* word, int n);
int UT_HasOption(const char* name, int n, int* argc, char** argv);
int UT_HasOptionValue(const char* name, int n, int* argc, char** argv);
int UT_TakeFlag(const char* name, int n, int* argc, char** argv);

// Converts the word after the option with format into value: "%s" copies the
// word into a text buffer of capacity bytes (a word that does not fit is
// refused with result 0 and nothing is removed); "%d" refuses a word with a
// "."; any other format is a single formatted-scan conversion into value
// (capacity is not used). 1 converted, -1 not converted (both words removed
// either way), 0 absent.
int UT_GetOption(const char* format, const char* name, int n, void* value, size_t capacity,
                 int* argc, char** argv);
// As UT_GetOption for the two words after the option, both scanned with
// format; with "%s" each value buffer holds capacity bytes.
int UT_GetOptionPair(const char* format, const char* name, int n, void* value1, void* value2,
                     size_t capacity, int* argc, char** argv);
int UT_GetOptionList(const char* name, int n, char*** list, int* argc, char** argv);

// Removes the listed positions (at most 20, ended by 0) from the vector,
// from the highest down, each listing one removal: positions 1, 1 of
// "c a b d" leave "c d".
void UT_RemoveArgs(int* argc, char** argv, ...);
