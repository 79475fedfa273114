// The reply channel and the capture buffers (see ap_reply.h).

#include "app/ap_reply.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_api.h"
#include "app/ap_state.h"
#include "foundation/wsys.h"

namespace {

struct CapturedPoint {
  float x, y;
};

// The capture buffers of the application state.
struct AP_CaptureBuffers {
  // Each kind fills its own array from index 0, and its count is the next free slot. Three singles
  // and one point leave realCount 3 and pointCount 1.
  float reals[AP_CAPTURE_MAX];
  int realCount;
  int integers[AP_CAPTURE_MAX];
  int integerCount;
  CapturedPoint points[AP_CAPTURE_MAX];
  int pointCount;
  // Blocks owned by the buffer: AP_CaptureString makes them and AP_ClearCaptureBuffers frees them.
  char* strings[AP_CAPTURE_MAX];
  int stringCount;
};

AP_CaptureBuffers g_capture{};
AP_HostReplyFunction g_hostReply = nullptr;

// Host type of the browser plug-in, the one host with a reply function.
constexpr int kPluginHost = 3;

// Measures the text with a null buffer first, then prints into a string of exactly that size, so a
// very large double written by "%f" is not cut. Arguments beyond those the format uses are
// ignored.
std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  const int n = std::snprintf(nullptr, 0, format, a, b, c, d);
  std::string out(n > 0 ? size_t(n) : 0, '\0');
  std::snprintf(out.data(), out.size() + 1, format, a, b, c, d);
  return out;
}

}  // namespace

// Each open channel gets the text in turn and overwrites result: a failed console write followed
// by a successful API send returns the API's result. With no channel open, a non-empty text gives
// 0.
int AP_Reply(OB_Window*, const char* text) {
  if (!text) return 0;
  if (!*text) return 1;
  int result = 0;
  if (AP_IsConsoleLinked()) {
    result = WSYS_WriteConsoleLine(text);
    // A plug-in's reply reaches its host through the plug-in window (the
    // Java bridge's pending reply) or the reply callback, and the host
    // prints it as a quoted field; written raw on the standard output the
    // host shares, a text from a drawing could pass for a line of the host.
    if (!result && AP_GetHostType() != kPluginHost) {
      std::fputs(text, stdout);
      // The text is not empty here, so the index of its last character is valid.
      if (text[std::strlen(text) - 1] != '\n') std::fputc('\n', stdout);
      std::fflush(stdout);
      result = 1;
    }
  }
  if (AP_ApiConnected()) result = AP_ApiSend(text);
  if (AP_GetHostType() == kPluginHost && g_hostReply) result = g_hostReply(text);
  return result;
}

void AP_SetHostReplyCallback(AP_HostReplyFunction function) {
  g_hostReply = function;
}

int AP_ReplySingle(OB_Window* window, double value) {
  if (AP_GetScriptCapture()) {
    AP_CaptureSingle(static_cast<float>(value));
    return 1;
  }
  return AP_Reply(window, Format("%f", value).c_str());
}

int AP_ReplyPoint(OB_Window* window, double x, double y) {
  if (AP_GetScriptCapture()) {
    AP_CapturePoint(static_cast<float>(x), static_cast<float>(y));
    return 1;
  }
  return AP_Reply(window, Format("%f  %f", x, y).c_str());
}

// A captured box takes two entries of the point buffer, first corner then second, so the ten
// entries hold five boxes.
int AP_ReplyBox(OB_Window* window, double x1, double y1, double x2, double y2) {
  if (AP_GetScriptCapture()) {
    AP_CapturePoint(static_cast<float>(x1), static_cast<float>(y1));
    AP_CapturePoint(static_cast<float>(x2), static_cast<float>(y2));
    return 1;
  }
  return AP_Reply(window, Format("%f  %f  %f  %f", x1, y1, x2, y2).c_str());
}

int AP_ReplyString(OB_Window* window, const char* text) {
  if (AP_GetScriptCapture()) {
    AP_CaptureString(text);
    return 1;
  }
  return AP_Reply(window, text);
}

void AP_ClearCaptureBuffers(void) {
  // Must come before the reset, which overwrites the only pointers to these blocks.
  for (int i = 0; i < g_capture.stringCount; ++i) std::free(g_capture.strings[i]);
  g_capture = AP_CaptureBuffers{};
}

void AP_CaptureSingle(float value) {
  // An eleventh value is dropped without a sign to the caller; the typed replies still return 1.
  if (g_capture.realCount < AP_CAPTURE_MAX) g_capture.reals[g_capture.realCount++] = value;
}

void AP_CaptureInteger(int value) {
  if (g_capture.integerCount < AP_CAPTURE_MAX) g_capture.integers[g_capture.integerCount++] = value;
}

void AP_CapturePoint(float x, float y) {
  if (g_capture.pointCount < AP_CAPTURE_MAX) g_capture.points[g_capture.pointCount++] = {x, y};
}

void AP_CaptureString(const char* text) {
  if (!text || g_capture.stringCount >= AP_CAPTURE_MAX) return;
  // A failed copy leaves the count as it was, so entries below stringCount are not null.
  if (char* copy = strdup(text)) g_capture.strings[g_capture.stringCount++] = copy;
}

int AP_GetCapturedSingle(int index, float* value) {
  if (index < 0 || index >= g_capture.realCount || !value) return 0;
  *value = g_capture.reals[index];
  return 1;
}

int AP_GetCapturedInteger(int index, int* value) {
  if (index < 0 || index >= g_capture.integerCount || !value) return 0;
  *value = g_capture.integers[index];
  return 1;
}

int AP_GetCapturedPoint(int index, float* x, float* y) {
  if (index < 0 || index >= g_capture.pointCount || !x || !y) return 0;
  *x = g_capture.points[index].x;
  *y = g_capture.points[index].y;
  return 1;
}

int AP_GetCapturedString(int index, const char** text) {
  if (index < 0 || index >= g_capture.stringCount || !text) return 0;
  *text = g_capture.strings[index];
  return 1;
}

// With the text "# object& found", counts {3} shows "3 objects found" and {1} shows "1 object
// found".
int AP_ShowStatusCount(OB_Window* window, const char* text, const int* counts) {
  if (AP_GetQuiet() == 1) return 1;
  if (!WSYS_IsWindowOpen(window)) return 0;
  std::string message;
  int next = 0;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '#' && counts) {
      char number[16];
      // The length of counts is not known here: the caller must supply at least one entry for each
      // "#". Sixteen bytes hold any 32-bit number with sign and terminator.
      std::snprintf(number, sizeof number, "%i", counts[next++]);
      message += number;
    } else {
      message.push_back(*p);
    }
  }
  const size_t amp = message.find('&');
  if (amp != std::string::npos) {
    // Without counts the "&" is removed and each "#" stays as it is.
    if (counts && counts[0] != 1)
      message[amp] = 's';
    else
      message.erase(amp, 1);
  }
  WSYS_SetReportAreaText(window, message.c_str());
  return 1;
}
