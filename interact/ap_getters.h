// Command-argument getters: the option first; when it is missing or does
// not parse, a dialog when the caller gave a title (else 0), and for points
// the interactive prompt. Coordinates are converted from user units.
// All return 1 on success.
#pragma once

#include <cstddef>

struct OB_Window;

// A ranged number option's value that is refused: missing after its
// option, not a number, or out of min..max.
enum { AP_VALUE_MISSING = 0, AP_VALUE_NOT_A_NUMBER = 1, AP_VALUE_OUT_OF_RANGE = 2 };
// Shows the refusal in a message box under `title` ("Integer Error",
// "Scalar Error"), naming the option as typed (`word`, e.g. "-inc") and its
// range: "Value out of range: -inc must be at least 1.01 and at most 2".
void AP_RefuseOptionValue(OB_Window* window, const char* title, const char* word, int why,
                          double min, double max);
// Without a title a value that is missing after its option (the option the
// last word) or not a number is refused with that message as one out of
// range is; with a title it leads to the dialog.
int AP_GetIntegerArg(OB_Window* window, int* value, const char* option, int minimumLength, int min, int max,
                     const char* title, const char* text, const char* help, int* argc, char** argv);
// kind: 0 length, 1 no conversion, 2 x coordinate, 3 y coordinate.
int AP_GetScalarArg(OB_Window* window, float* value, const char* option, int minimumLength, float min,
                    float max, const char* title, const char* text, const char* help, int kind, int* argc,
                    char** argv);
// A value longer than the buffer holds is refused like one that does not parse.
// The same checks for an optional option without a dialog, telling the three
// outcomes apart: 0 absent, 1 accepted (stored, converted by kind for
// scalars), -1 refused with the getters' message: out of range, not a
// number, or missing (the option the last word). A refused value leaves
// *value as it was.
int AP_TakeScalarOption(OB_Window* window, float* value, const char* option, int minimumLength,
                        float min, float max, int kind, int* argc, char** argv);
int AP_TakeIntegerOption(OB_Window* window, int* value, const char* option, int minimumLength, int min,
                         int max, int* argc, char** argv);
int AP_GetStringArg(OB_Window* window, char* buffer, size_t size, const char* option, int minimumLength,
                    const char* title, const char* text, const char* help, int* argc, char** argv);
int AP_GetTextArg(OB_Window* window, char* buffer, size_t size, const char* option, int minimumLength,
                  const char* title, const char* text, const char* help, int* argc, char** argv);
// choices: null-ended list. Exact, case-sensitive match of values up to
// 259 characters.
int AP_GetChoiceArg(OB_Window* window, int* index, const char* option, int minimumLength,
                    const char* const* choices, const char* title, const char* text, const char* help,
                    int* argc, char** argv);
// Fills the window's prepared prompt from "xy" options; runs the prompt for
// missing points when it has texts.
int AP_GetPointArgs(OB_Window* window, int* argc, char** argv);

// Copies the null-ended list of pointers given after `destination` into it,
// the null included. 0.
int AP_CopyArgList(void** destination, ...);

// One key or click of text typed onto the drawing, applied to the text in
// `buffer` (`size` bytes): 10 (Enter) ends the entry, 2 (a click inside the
// drawing) is ignored, 1 (a click outside, a cancel) empties the text and
// ends, 8 (Backspace) removes the last character, anything else is
// appended. The entry also ends when the text fills the buffer; nothing is
// ever written past it. 0 go on, 1 entered, 2 cancelled.
int AP_TextEntryKey(char* buffer, size_t size, int key);
// The text with the caret shown after it, in a new block (freed by the
// caller); the buffer itself is left as it is.
char* AP_TextWithCaret(const char* buffer);
