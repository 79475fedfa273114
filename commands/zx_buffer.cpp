// The window's text buffer, named lists, the timer, the query separator,
// the cursor-position export, the system clipboard and the about box.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_command_support.h"
#include "app/ap_dialogs.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_tools.h"
#include "app/ap_window.h"
#include "commands/zx_commands.h"
#include "commands/zx_query_util.h"
#include "foundation/ut_namedlist.h"
#include "foundation/ut_option.h"
#include "foundation/wsys.h"
#include "interact/ap_getters.h"
#include "interact/ap_prompt.h"
#include "model/ob_window.h"

namespace {

// Handlers for command words, called one at a time with the words in argv; no handler here calls
// another. Those that act on a window resolve it first and give up with 0 when there is none.
// Options are then taken out of argc and argv, and the result goes into state that outlives the
// call: the window's TextBuffer, the named lists, the query separator or the export settings.
// Where options compete, the order of the tests decides which one wins.
constexpr size_t kBufferText = 1023;  // 1022 characters and the end
constexpr size_t kWord = 256;
constexpr size_t kSeparator = 257;  // at most 256 characters

}  // namespace

int ZXCMD_AppendBuffer(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_AppendBuffer");
  if (!window) return 0;
  AP_WindowData* data = AP_GetWindowData(window);
  if (!data) return 0;
  char text[kBufferText] = "";
  if (!AP_GetTextArg(window, text, sizeof text, "string", 1, "String:", "String to Store in Buffer",
                     nullptr, &argc, argv) ||
      !*text)
    return 0;
  // A closing backslash joins the next text on; any other text ends a line.
  std::string piece = text;
  // The text is known not to be empty here, so back() is valid. Appending "abc\" and then "def"
  // leaves "abcdef" and a newline; without the backslash each would be its own line.
  if (piece.back() == '\\')
    piece.pop_back();
  else
    piece += '\n';
  const std::string joined = std::string(data->TextBuffer ? data->TextBuffer : "") + piece;
  // The copy comes from strdup because TextBuffer is released with free. It is made before the old
  // text goes, so running out of memory leaves the buffer as it was.
  char* copy = strdup(joined.c_str());
  if (!copy) return 0;
  std::free(data->TextBuffer);
  data->TextBuffer = copy;
  return 1;
}

int ZXCMD_ClearBuffer(BshContext*, int, char**) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_ClearBuffer");
  if (!window) return 0;
  AP_WindowData* data = AP_GetWindowData(window);
  if (!data) return 0;
  std::free(data->TextBuffer);
  // Null stands for an empty buffer: the append handler reads it as "", and freeing it again does
  // nothing.
  data->TextBuffer = nullptr;
  return 1;
}

int ZXCMD_DefineList(BshContext*, int argc, char** argv) {
  char name[kWord] = "";
  if (UT_GetOption("%s", "list", 1, name, sizeof name, &argc, argv) != 1) return 0;
  // The list exists before its elements are added, so a failure in the loop returns 0 but leaves
  // the list with the elements added so far.
  if (UT_DefineNamedList(name) != 0) return 0;
  char element[kWord] = "";
  // The loop depends on each call removing the option it found; otherwise the same element would
  // match forever.
  while (UT_GetOption("%s", "element", 1, element, sizeof element, &argc, argv) == 1)
    if (UT_ChangeNamedList(name, element, 0) != 0) return 0;
  return 1;
}

int ZXCMD_ChangeList(BshContext*, int argc, char** argv) {
  char name[kWord] = "";
  if (UT_GetOption("%s", "list", 1, name, sizeof name, &argc, argv) != 1) return 0;
  if (!UT_FindNamedList(name)) return 0;
  char element[kWord] = "";
  // Additions all run before deletions, whatever their order on the command line. The last
  // argument of UT_ChangeNamedList is 0 to add and 1 to delete.
  while (UT_GetOption("%s", "addelement", 1, element, sizeof element, &argc, argv) == 1)
    if (UT_ChangeNamedList(name, element, 0) != 0) return 0;
  while (UT_GetOption("%s", "deleteelement", 1, element, sizeof element, &argc, argv) == 1)
    if (UT_ChangeNamedList(name, element, 1) != 0) return 0;
  return 1;
}

int ZXCMD_DeleteList(BshContext*, int argc, char** argv) {
  char name[kWord] = "";
  // A named list takes precedence: when "list" is given, "all" is not looked at.
  if (UT_GetOption("%s", "list", 1, name, sizeof name, &argc, argv) == 1)
    return UT_FindNamedList(name) && UT_DeleteNamedList(name) == 0 ? 1 : 0;
  if (!UT_TakeFlag("all", 1, &argc, argv)) return 0;
  const char** names = nullptr;
  if (UT_GetNamedListNames(&names) != 0) return 0;
  // The names belong to the lists: copied before the lists go.
  std::vector<std::string> all;
  for (int i = 0; names && names[i]; ++i) all.emplace_back(names[i]);
  UT_FreeNameArray(&names);
  // Stops at the first list that can't be deleted; those before it stay deleted.
  for (const std::string& n : all)
    if (UT_DeleteNamedList(n.c_str()) != 0) return 0;
  return 1;
}

int ZXCMD_Timer(BshContext*, int argc, char** argv) {
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  // Any target outside modes 2 to 8 is replaced by the main window, so the option calls below have
  // a window to work with.
  if (!window || mode < 2 || mode > 8) window = AP_GetMainWindow();
  if (!window) {
    ZX_Diagnostic("ZXCMD_Timer", "***Can't get main window***\n");
    return 0;
  }
  // A wait out of range is refused with the range message and waits nothing.
  float value = 0;
  if (UT_TakeFlag("reset", 1, &argc, argv)) {
    // One action per call, tried as reset, elapse, pause. A result of 0 from the option call moves
    // on to the next test, 1 means a usable value, and anything else ends the command with 0. With
    // no option at all the command still returns 1.
    AP_TimerStart();
  } else if (const int elapse = AP_TakeScalarOption(window, &value, "elapse", 1, 0, 1000, 1, &argc, argv)) {
    if (elapse != 1) return 0;
    double seconds = value;
    AP_TimerWaitUntil(&seconds);
  } else if (const int pause = AP_TakeScalarOption(window, &value, "pause", 1, 0, 1000, 1, &argc, argv)) {
    if (pause != 1) return 0;
    double seconds = value;
    AP_TimerSleep(&seconds);
  }
  return 1;
}

int ZXCMD_SetSeparator(BshContext*, int argc, char** argv) {
  char text[kSeparator] = "";
  // An explicit separator wins over "newline"; with neither, the current separator stays and the
  // result is 0.
  if (UT_GetOption("%s", "separator", 1, text, sizeof text, &argc, argv) == 1) {
    AP_SetQuerySeparator(text);
    return 1;
  }
  if (UT_TakeFlag("newline", 1, &argc, argv)) {
    AP_SetQuerySeparator("\n");
    return 1;
  }
  return 0;
}

int ZXCMD_SaveCursorPosition(BshContext*, int argc, char** argv) {
  int mode = 0;
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_SaveCursorPosition", &mode);
  if (!window) return 0;
  AP_WindowData* data = AP_GetWindowData(window);
  const int windowMode = data ? data->WindowMode : 0;
  if (windowMode != AP_MODE_RUNTIME_REDLINE && windowMode != AP_MODE_AUTHOR &&
      windowMode != AP_MODE_AUTHOR_REDLINE) {
    ZX_Diagnostic("ZXCMD_SaveCursorPosition",
                  "***Target window must be an author or redline edit window***\n");
    return 0;
  }
  char name[kWord] = "";
  // "on" carries the export name as its value and is tried before "off", which clears the name
  // along with the active state.
  if (UT_GetOption("%s", "on", 2, name, sizeof name, &argc, argv) == 1) {
    AP_SetExportActive(1);
    AP_SetExportName(name);
    return 1;
  }
  if (UT_TakeFlag("off", 2, &argc, argv)) {
    AP_SetExportActive(0);
    AP_SetExportName(nullptr);
    return 1;
  }
  return 0;
}

int ZXCMD_SysClipboard(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  if (!window || !AP_GetWindowData(window)) {
    ZX_Diagnostic("ZXCMD_SysClipboard", "***Can't get main window***\n");
    return 0;
  }
  // argv[0] is the command word itself, so fewer than two means no operation was given.
  if (argc < 2) {
    ZX_Diagnostic("ZXCMD_SysClipboard", "***Must specify a clipboard operation***\n");
    return 0;
  }
  // The first matching word sets the mode. If none matches, as with "region" alone, the mode is 0,
  // the same as "cut".
  WSYS_ClipboardRequest request{};
  if (UT_TakeFlag("cut", 2, &argc, argv))
    request.mode = 0;
  else if (UT_TakeFlag("copy", 2, &argc, argv))
    request.mode = 1;
  else if (UT_TakeFlag("paste", 1, &argc, argv))
    request.mode = 2;
  else if (UT_TakeFlag("specialpaste", 1, &argc, argv))
    request.mode = 3;
  else
    request.mode = 0;
  if (UT_TakeFlag("region", 1, &argc, argv)) {
    PromptContext* prompt = AP_GetPromptContext(window);
    UT_Point box[3] = {};
    if (!prompt || !AP_SetupPrompt(prompt, 24, box, nullptr) ||
        !AP_GetPointArgs(window, &argc, argv))
      return 0;
    // A command run while the prompt waited may have closed the window.
    if (!OB_IsWindow(window) || !AP_GetWindowData(window)) return 0;
    // The prompt was obtained from the window, so its count is read only after the window is known
    // to be still there. Exactly two points form a region; with any other count the request is
    // sent below with its corners still zero.
    if (prompt->PointCount == 2) {
      request.corner1 = box[0];
      request.corner2 = box[1];
      return AP_CopyToClipboard(window, &request);
    }
  }
  return AP_CopyToClipboard(window, &request);
}

int ZXCMD_About(BshContext*, int, char**) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_About");
  if (!window) return 0;
  AP_ShowAbout(window);
  return 1;
}

int ZXCMD_ReportUnsupported(BshContext*, int, char**) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_ReportUnsupported");
  if (!window) return 0;
  // The result is 1 once the message is shown, so a caller that passes it on reports the command
  // as done.
  AP_ShowMessage(window, "Unsupported command", "Unsupported command", 2);
  return 1;
}
