// A recording browser for the plug-in's tests: the browser's function table
// and a Java runtime whose calls are written down as text lines, plus
// headless child windows to give instances.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/npapi/jri.h"
#include "platform/npapi/npapi.h"
#include "platform/win32/user_api.h"

namespace plgtest {

struct JavaThing {
  std::string kind;  // "class", "applet", "string"
  std::string text;
  int peer = 1;
};

class RecordingBrowser {
 public:
  explicit RecordingBrowser(uint16_t version = 0x0009, bool java = true);
  ~RecordingBrowser();

  NPNetscapeFuncs funcs{};
  NPPluginFuncs plugin{};
  std::string userAgent = "Mozilla/4.0 (test)";
  std::vector<std::string> calls;  // "geturl target url", "write text", "java method id args"
  int globalRefs = 0;
  bool javaOn = true;

  // NP_GetEntryPoints and NP_Initialize; the latter's answer.
  NPError Start();
  // NP_Shutdown, then the browser releases the class it was handed.
  void Stop();

  // A new instance with its own child window (made on demand) of a
  // top-level window.
  NPP_t* NewInstance(NPError* error = nullptr);
  HWND MakeWindow(int width = 200, int height = 150);
  NPError SetWindow(NPP_t* instance, HWND window, int width = 200, int height = 150);
  NPError Destroy(NPP_t* instance);

  JRIEnv env{};
  JRIEnvInterface table{};
  std::deque<JavaThing> things;
  std::deque<NPP_t> instances;
  JavaThing* applet = nullptr;
  std::vector<HWND> windows;
};

// The one recording browser of the running test (the browser's callbacks
// have no data word).
RecordingBrowser* Current();

}  // namespace plgtest
