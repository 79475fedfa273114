#include "interact/ap_getters.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_coords.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "foundation/ut_option.h"
#include "foundation/wsys.h"
#include "interact/ap_prompt.h"
#include "interact/ap_prompt_loop.h"

namespace {

enum { CHOICE_TEXT = 260 };

// Takes the option's value word whole, whatever its length: 1 with the word,
// -1 present but without a value that parses, 0 absent.
int TakeWord(const char* option, int minimumLength, std::string* word, int* argc, char** argv) {
  if (!option || !argc || !argv) return 0;
  size_t longest = 0;
  for (int i = 0; i < *argc; ++i)
    if (argv[i]) longest = std::max(longest, std::strlen(argv[i]));
  std::vector<char> scratch(longest + 1, '\0');
  const int r = UT_GetOption("%s", option, minimumLength, scratch.data(), scratch.size(), argc, argv);
  if (r == 1) *word = scratch.data();
  return r;
}

// Copies the option's value into the buffer when it is there and fits; a
// value that does not fit is treated like one that does not parse.
bool TakeWordInto(char* buffer, size_t size, const char* option, int minimumLength, int* argc, char** argv) {
  std::string word;
  if (TakeWord(option, minimumLength, &word, argc, argv) != 1 || word.size() >= size) return false;
  std::memcpy(buffer, word.c_str(), word.size() + 1);
  return true;
}

// Reads a whole number word as a real: true when the scan takes it.
bool ReadNumber(const char* text, double* value) {
  double d = 0;
  if (!text || std::sscanf(text, "%lf", &d) != 1) return false;
  if (value) *value = d;
  return true;
}

// The first word that names the option, as the user typed it; the option's
// full name when none does.
std::string OptionWord(const char* option, int minimumLength, const int* argc, char** argv) {
  const std::string name = std::string("-") + (option ? option : "");
  for (int i = 1; argc && argv && i < *argc; ++i)
    if (argv[i] && UT_MatchOption(name.c_str(), argv[i], minimumLength) == 0) return argv[i];
  return name;
}

// The option is the last word, with no value after it.
bool StandsBare(const char* option, int minimumLength, int* argc, char** argv) {
  if (!option || !argc || !argv || *argc < 2 || !argv[*argc - 1]) return false;
  const std::string name = std::string("-") + option;
  if (UT_MatchOption(name.c_str(), argv[*argc - 1], minimumLength) != 0) return false;
  --*argc;  // taken, as a value that does not parse is
  argv[*argc] = nullptr;
  return true;
}

// A ranged number option: 1 taken within min..max, 0 absent, -1 there but
// not a number (left to the caller's dialog), -2 refused with its message
// (out of range; or, when `refuseUnread`, not a number or missing). With
// `asFloat` the range is checked on the value as a float, as it is kept.
int TakeNumber(OB_Window* window, double* value, const char* option, int minimumLength, double min,
               double max, bool refuseUnread, const char* title, int* argc, char** argv,
               bool asFloat = false) {
  if (!option) return 0;
  const std::string typed = OptionWord(option, minimumLength, argc, argv);
  std::string word;
  if (TakeWord(option, minimumLength, &word, argc, argv) != 1) {
    if (refuseUnread && StandsBare(option, minimumLength, argc, argv)) {
      AP_RefuseOptionValue(window, title, typed.c_str(), AP_VALUE_MISSING, min, max);
      return -2;
    }
    return 0;
  }
  double d = 0;
  if (!ReadNumber(word.c_str(), &d)) {
    if (!refuseUnread) return -1;
    AP_RefuseOptionValue(window, title, typed.c_str(), AP_VALUE_NOT_A_NUMBER, min, max);
    return -2;
  }
  if (asFloat) {
    const float f = static_cast<float>(d);
    if (!(f >= static_cast<float>(min) && f <= static_cast<float>(max))) {
      AP_RefuseOptionValue(window, title, typed.c_str(), AP_VALUE_OUT_OF_RANGE, min, max);
      return -2;
    }
    d = f;
  } else if (!(d >= min && d <= max)) {
    AP_RefuseOptionValue(window, title, typed.c_str(), AP_VALUE_OUT_OF_RANGE, min, max);
    return -2;
  }
  *value = d;
  return 1;
}

// A scalar in user units as the world takes it: kind 0 a length, 2 an x
// and 3 a y coordinate, 1 as it is.
float ConvertScalar(OB_Window* window, float f, int kind) {
  if (kind == 0) {
    AP_ConvertUserLength(window, &f, 0);
  } else if (kind == 2 || kind == 3) {
    UT_Point p{kind == 2 ? f : 0, kind == 3 ? f : 0};
    AP_ConvertUserPoint(window, &p, 0);
    f = kind == 2 ? p.x : p.y;
  }
  return f;
}

}  // namespace

void AP_RefuseOptionValue(OB_Window* window, const char* title, const char* word, int why,
                          double min, double max) {
  const std::string name = word && *word ? word : "the value";
  // Whole bounds in full, others as the six digits a float holds.
  auto number = [](double v) {
    char text[48];
    if (std::fabs(v) < 1e15 && v == std::floor(v))
      std::snprintf(text, sizeof text, "%.0f", v);
    else
      std::snprintf(text, sizeof text, "%g", v);
    return std::string(text);
  };
  const std::string range = "at least " + number(min) + " and at most " + number(max);
  const std::string text =
      why == AP_VALUE_MISSING ? "Value missing: " + name + " must be followed by a number, " + range
      : why == AP_VALUE_NOT_A_NUMBER ? "Value not a number: " + name + " must be a number, " + range
                                     : "Value out of range: " + name + " must be " + range;
  WSYS_MessageBox(window, text.c_str(), title ? title : "Scalar Error", 2);
}

int AP_GetIntegerArg(OB_Window* window, int* value, const char* option, int minimumLength, int min,
                     int max, const char* title, const char* text, const char* help, int* argc,
                     char** argv) {
  double d = 0;
  const int r = TakeNumber(window, &d, option, minimumLength, min, max, title == nullptr,
                           "Integer Error", argc, argv);
  if (r == 1) {
    *value = static_cast<int>(d);
    return 1;
  }
  if (r == -2 || !title) return 0;
  return WSYS_PromptInteger(window, value, min, max, title, text, help);
}

namespace {

// The scalar getter's option road: TakeNumber's codes, the value converted
// by kind when taken.
int ScalarFromOption(OB_Window* window, float* value, const char* option, int minimumLength,
                     float min, float max, bool refuseUnread, int kind, int* argc, char** argv) {
  double d = 0;
  const int r = TakeNumber(window, &d, option, minimumLength, min, max, refuseUnread,
                           "Scalar Error", argc, argv, true);
  if (r == 1) *value = ConvertScalar(window, static_cast<float>(d), kind);
  return r;
}

}  // namespace

int AP_GetScalarArg(OB_Window* window, float* value, const char* option, int minimumLength,
                    float min, float max, const char* title, const char* text, const char* help,
                    int kind, int* argc, char** argv) {
  const int r = ScalarFromOption(window, value, option, minimumLength, min, max, title == nullptr,
                                 kind, argc, argv);
  if (r == 1) return 1;
  if (r == -2 || !title) return 0;
  float f = *value;
  const int asked = WSYS_PromptScalar(window, &f, min, max, title, text, help);
  if (asked != 1) return asked;
  *value = ConvertScalar(window, f, kind);
  return 1;
}

int AP_TakeScalarOption(OB_Window* window, float* value, const char* option, int minimumLength,
                        float min, float max, int kind, int* argc, char** argv) {
  if (!value) return 0;
  const int r =
      ScalarFromOption(window, value, option, minimumLength, min, max, true, kind, argc, argv);
  return r == 1 ? 1 : r == 0 ? 0 : -1;
}

int AP_TakeIntegerOption(OB_Window* window, int* value, const char* option, int minimumLength,
                         int min, int max, int* argc, char** argv) {
  if (!value) return 0;
  double d = 0;
  const int r =
      TakeNumber(window, &d, option, minimumLength, min, max, true, "Integer Error", argc, argv);
  if (r == 1) *value = static_cast<int>(d);
  return r == 1 ? 1 : r == 0 ? 0 : -1;
}

int AP_GetStringArg(OB_Window* window, char* buffer, size_t size, const char* option, int minimumLength,
                    const char* title, const char* text, const char* help, int* argc, char** argv) {
  if (!buffer || size == 0) return 0;
  if (TakeWordInto(buffer, size, option, minimumLength, argc, argv)) return 1;
  if (!title) return 0;
  return WSYS_PromptString(window, buffer, static_cast<int>(size), title, text, help, 0);
}

int AP_GetTextArg(OB_Window* window, char* buffer, size_t size, const char* option, int minimumLength,
                  const char* title, const char* text, const char* help, int* argc, char** argv) {
  if (!buffer || size == 0) return 0;
  if (TakeWordInto(buffer, size, option, minimumLength, argc, argv)) return 1;
  // An empty answer is no text: the caller adds nothing, as after a
  // cancelled prompt (the plug-in answers at once with the buffer as it was).
  return WSYS_PromptText(window, buffer, static_cast<int>(size), 1, title, text, help) == 1 &&
                 buffer[0] != '\0'
             ? 1
             : 0;
}

int AP_GetChoiceArg(OB_Window* window, int* index, const char* option, int minimumLength,
                    const char* const* choices, const char* title, const char* text, const char* help,
                    int* argc, char** argv) {
  std::string word;
  const int r = TakeWord(option, minimumLength, &word, argc, argv);
  if (r == 1 && word.size() < CHOICE_TEXT) {
    for (int i = 0; choices && choices[i]; ++i)
      if (word == choices[i]) {
        *index = i;
        return 1;
      }
    *index = 0;
    return 0;
  }
  if (!title) return 0;
  int count = 0;
  while (choices && choices[count]) ++count;
  (void)help;
  return WSYS_PromptEnumeration(window, index, choices, count, title, text);
}

int AP_GetPointArgs(OB_Window* window, int* argc, char** argv) {
  PromptContext* c = AP_GetPromptContext(window);
  if (!c) return 0;
  // A prompt already running in the window is left alone; the start of the
  // second one is refused as re-entrant.
  if (c->DevicePoints) return AP_PromptInit(window);
  c->PointCount = 0;
  // A prompt refused at set-up, or one whose maximum the caller's array
  // cannot be trusted with, takes no option points.
  if (!c->WorldPoints || c->MaximumPoints > AP_PROMPT_POINTS_LIMIT) return 0;
  while (c->MaximumPoints > 0 && argc && *argc > 0) {
    float x = 0, y = 0;
    if (UT_GetOptionPair("%f", c->OptionWord, c->OptionMinimum, &x, &y, sizeof x, argc, argv) != 1) break;
    UT_Point p{x, y};
    AP_ConvertUserPoint(window, &p, 0);
    c->WorldPoints[c->PointCount] = p;
    c->WorldAnchor = p;
    if (++c->PointCount >= c->MaximumPoints) break;
  }
  if (c->PointCount < c->MinimumPoints || c->MaximumPoints < 1) {
    if (!c->TextTable || c->MaximumPoints < 1) return 0;
    return AP_RunPrompt(window);
  }
  if (AP_GetTargetMode() == 4) AP_SetTargetMode(5);
  return 1;
}


int AP_CopyArgList(void** destination, ...) {
  if (!destination) return 0;
  va_list args;
  va_start(args, destination);
  for (int i = 0;; ++i) {
    void* p = va_arg(args, void*);
    destination[i] = p;
    if (!p) break;
  }
  va_end(args);
  return 0;
}

int AP_TextEntryKey(char* buffer, size_t size, int key) {
  if (!buffer || size == 0) return 2;
  size_t length = strnlen(buffer, size);
  if (length >= size) {  // not ended inside its buffer: cut to fit
    length = size - 1;
    buffer[length] = '\0';
  }
  switch (key) {
    case 10:
      return 1;
    case 2:
      return 0;
    case 1:
    case 0:
      buffer[0] = '\0';
      return 2;
    case 8:
      if (length > 0) buffer[length - 1] = '\0';
      return 0;
    default:
      if (length + 1 < size) {
        buffer[length] = static_cast<char>(key);
        buffer[length + 1] = '\0';
        ++length;
      }
      return length + 1 >= size ? 1 : 0;
  }
}

char* AP_TextWithCaret(const char* buffer) {
  const size_t length = buffer ? std::strlen(buffer) : 0;
  char* out = static_cast<char*>(std::malloc(length + 2));
  if (!out) return nullptr;
  if (length) std::memcpy(out, buffer, length);
  out[length] = '_';
  out[length + 1] = '\0';
  return out;
}
