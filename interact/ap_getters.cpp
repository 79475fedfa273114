#include "interact/ap_getters.h"

#include <cstring>
#include <string>
#include <vector>

#include "AP/Both/ap_state.h"
#include "AP/Both/ap_window.h"
#include "foundation/ut_option.h"
#include "foundation/wsys.h"
#include "interact/ap_coords.h"
#include "interact/ap_prompt.h"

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

}  // namespace

int AP_GetIntegerArg(OB_Window* window, int* value, const char* option, int minimumLength, int min, int max,
                     const char* title, const char* text, const char* help, int* argc, char** argv) {
  double d = 0;
  const int r = option ? UT_GetOption("%lf", option, minimumLength, &d, sizeof d, argc, argv) : 0;
  if (r == 1) {
    if (d >= min && d <= max) {
      *value = static_cast<int>(d);
      return 1;
    }
    WSYS_MessageBox(window, "Value out of range", "Integer Error", 2);
    return 0;
  }
  if (!title) return 0;
  return WSYS_PromptInteger(window, value, min, max, title, text, help);
}

int AP_GetScalarArg(OB_Window* window, float* value, const char* option, int minimumLength, float min,
                    float max, const char* title, const char* text, const char* help, int kind, int* argc,
                    char** argv) {
  float f = 0;
  const int r = option ? UT_GetOption("%f", option, minimumLength, &f, sizeof f, argc, argv) : 0;
  if (r == 1) {
    if (!(f >= min && f <= max)) {
      WSYS_MessageBox(window, "Value out of range", "Scalar Error", 2);
      return 0;
    }
  } else {
    if (!title) return 0;
    f = *value;
    const int asked = WSYS_PromptScalar(window, &f, min, max, title, text, help);
    if (asked != 1) return asked;
  }
  if (kind == 0) {
    AP_ConvertUserLength(window, &f, 0);
  } else if (kind == 2 || kind == 3) {
    UT_Point p{kind == 2 ? f : 0, kind == 3 ? f : 0};
    AP_ConvertUserPoint(window, &p, 0);
    f = kind == 2 ? p.x : p.y;
  }
  *value = f;
  return 1;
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
  return WSYS_PromptText(window, buffer, static_cast<int>(size), 1, title, text, help);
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

int AP_RunPrompt(OB_Window* window) {
  (void)window;
  return 0;
}

int AP_GetPointArgs(OB_Window* window, int* argc, char** argv) {
  PromptContext* c = AP_GetPromptContext(window);
  if (!c) return 0;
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
