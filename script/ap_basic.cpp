// The binding of our BASIC engine to the viewer: one engine instance for the
// application, a prototype table that makes every command a script function
// and a statement and adds the ZX_ routines, the constants and FPoint2d, the
// engine's callbacks, and the runs of script sources and files.
//
// Every run has a step budget, so a runaway script ends with run-time error
// 18 (its box shown) and the viewer goes on. Exits asked for during a run
// are held until it ends. A run under the restricted trust of document
// texts is refused, and commands called from a script keep the trust of the
// run around it.

#include "script/ap_basic.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "app/ap_api.h"
#include "app/ap_dialogs.h"
#include "app/ap_execute.h"
#include "app/ap_filedialog.h"
#include "app/ap_floors.h"
#include "app/ap_hotspot.h"
#include "app/ap_reply.h"
#include "app/ap_resource.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "bsh/bsh.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "interact/ap_getters.h"
#include "model/ob_window.h"
#include "platform/basic/bas_engine.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_registry.h"
#include "script/ap_basic_routine.h"
#include "script/ap_basic_scan.h"
#include "script/ap_basic_window.h"
#include "script/ap_catalog.h"
#include "script/ap_script.h"
#include "script/ap_zx_buffer.h"

namespace {

struct Override {
  std::string word;
  std::string statement;
};

struct BasicScriptState {
  BshContext* running = nullptr;
  const ZXCommandEntry* commands = nullptr;
  int commandCount = 0;
  int loading = 0;
  int status = 1;
  BAS_Instance* registered = nullptr;
  BAS_Instance* instance = nullptr;
  int busy = 0;
  void* owner = nullptr;
  int idleCounter = 0;
  long stepBudget = 0;  // 0: the engine's own default
  // Script objects of routines loaded from catalogued files, with their code.
  struct Loaded {
    std::string path;
    BAS_Code* code;
    BAS_Script* script;
  };
  std::vector<Loaded> loaded;
  int runDepth = 0;              // runs under way, nested ones counted
  int stopPending = 0;           // the end was asked for during a run
  BAS_Instance* kept = nullptr;  // left to a host that ends the engine itself
  // A start asked for and not yet made: the engine is made, with its table
  // of the commands, when a script, a routine list or a step budget first
  // needs it, so that a run without scripts never pays for it.
  bool startPending = false;
  const ZXCommandEntry* pendingCommands = nullptr;
  bool ownerPending = false;  // an owner window set after the start asked for
};

BasicScriptState g_basic;
// Overrides live until the process ends.
std::vector<Override>* g_overrides = nullptr;

// ZX_ routine numbers.
enum {
  ZX_LOAD = 1001,
  ZX_LINK_NAME = 1012,
  ZX_HOTSPOT_NAME = 1013,
  ZX_BUFFER = 1015,
  ZX_QUERY_TARGET_WINDOW = 1027,
  ZX_X_COORDINATE = 1034,
  ZX_Y_COORDINATE = 1035,
  ZX_ADD_SCRIPT_DIRECTORY = 1036,
  ZX_REMOVE_SCRIPT_DIRECTORY = 1037,
  ZX_QUERY_SCRIPT_DIRECTORY = 1038,
  ZX_PROMPT_INTEGER = 1002,
  ZX_PROMPT_STRING = 1003,
  ZX_PROMPT_FILENAME = 1004,
  ZX_PROMPT_SCALAR = 1005,
  ZX_PROMPT_LIST = 1006,
  ZX_PROMPT_TEXT = 1007,
  ZX_PROMPT_QUESTION = 1009,
  ZX_PROMPT_STATEMENT = 1010,
  ZX_QUERY_WINDOWS = 1029,
  ZX_SEND_API = 1039,
  ZX_PUT_PROMPT = 1041,
  ZX_GET_INTEGER = 1044,
  ZX_GET_SINGLE = 1045,
  ZX_GET_POINT = 1046,
  ZX_GET_STRING = 1047,
  ZX_BDR = 1040,
  ZX_EXECUTE = 1049,
  ZX_SET_RETURN_STATUS = 1050,
  ZX_OVERRIDE_COMMAND = 1051,
};
enum { kZxOk = 0, kZxError = 5 };
enum { kMaxCommandArgs = 30 };

struct Constant {
  const char* name;
  long value;
};
const Constant kConstants[] = {
    {"ZX_OK", 0},
    {"ZX_CANCEL", 1},
    {"ZX_ABORT", 2},
    {"ZX_ERROR", 5},
    {"ZX_YES", 0},
    {"ZX_NO", 1},
    {"ZX_YESNO", 0},
    {"ZX_YESNOABORT", 1},
    {"ZX_DIALOG_INFORMATION", 0},
    {"ZX_DIALOG_WARNING", 1},
    {"ZX_DIALOG_ERROR", 2},
    {"ZX_Point", 1},
    {"ZX_Box", 1},
    {"ZX_Line", 3},
    {"ZX_Polyline", 4},
    {"ZX_Rectangle", 5},
    {"ZX_Sketch", 6},
    {"ZX_CircleCenterPoint", 7},
    {"ZX_Ellipse", 9},
    {"ZX_LinePoint", 10},
    {"ZX_FILE_REGULAR", 0},
    {"ZX_FILE_ANY", 1},
    {"ZX_FILE_DIRECTORY", 2},
    {"ZX_PROMPT_AREA", 0},
    {"ZX_REPORT_AREA", 1},
    {"ZX_ANY_SELECTED_STATE", 0},
    {"ZX_NOT_SELECTED_STATE", 1},
    {"ZX_FULLY_SELECTED_STATE", 2},
    {"ZX_PARTIALLY_SELECTED_STATE", 3},
    {"ZX_EITHER_SELECTED_STATE", 4},
    {"ZX_CALLOUT_OBJECT_MASK", 1},
    {"ZX_CELLARRAY_OBJECT_MASK", 2},
    {"ZX_ARC_OBJECT_MASK", 4},
    {"ZX_POLYGON_OBJECT_MASK", 8},
    {"ZX_POLYLINE_OBJECT_MASK", 16},
    {"ZX_POLYMARKER_OBJECT_MASK", 32},
    {"ZX_TEXT_OBJECT_MASK", 64},
    {"ZX_TILEARRAY_OBJECT_MASK", 128},
    {"ZX_GROUP_OBJECT_MASK", 256},
    {"ZX_SYMBOLINSTANCE_OBJECT_MASK", 512},
    {"ZX_BEZIER_OBJECT_MASK", 1024},
    {"ZX_ANY_OBJECT_MASK", 1791},
    {"ZX_COUNT_WINDOWS", 0},
    {"ZX_COUNT_SHEETS", 1},
    {"ZX_COUNT_SELECTED_OBJECTS", 2},
    {"ZX_COUNT_OBJECTS", 3},
    {"ZX_BAD_QUERY_COUNT", -1},
};

// Prototypes of the ZX_ routines built here.
using Routine = AP_ScriptRoutine;
constexpr int S = BAS_TYPE_STRING, I = BAS_TYPE_INTEGER, F = BAS_TYPE_SINGLE,
              REF = BAS_TYPE_BYREF;
const Routine kRoutines[] = {
    {"ZX_PromptInteger", ZX_PROMPT_INTEGER, 1, 1, 6, I, {I | REF, S, S, I, I, I}},
    {"ZX_PromptString", ZX_PROMPT_STRING, 1, 1, 5, I, {S | REF, S, S, I, S}},
    {"ZX_PromptFilename", ZX_PROMPT_FILENAME, 1, 1, 9, I, {S | REF, S, S, S, S, I, S, S, S}},
    {"ZX_PromptScalar", ZX_PROMPT_SCALAR, 1, 1, 6, I, {F | REF, S, S, F, F, F}},
    {"ZX_PromptList", ZX_PROMPT_LIST, 1, 2, 4, I, {I | REF, S | BAS_TYPE_ARRAY, S, S}},
    {"ZX_PromptText", ZX_PROMPT_TEXT, 1, 1, 4, I, {S | REF, S, I, S}},
    {"ZX_QueryTargetWindow", ZX_QUERY_TARGET_WINDOW, 1, 1, 1, BAS_TYPE_INTEGER, {BAS_TYPE_STRING}},
    {"ZX_QueryWindows", ZX_QUERY_WINDOWS, 1, 2, 2, BAS_TYPE_INTEGER,
     {BAS_TYPE_STRING, BAS_TYPE_INTEGER}},
    {"ZX_PromptQuestion", ZX_PROMPT_QUESTION, 1, 1, 3, BAS_TYPE_INTEGER,
     {BAS_TYPE_STRING, BAS_TYPE_STRING, BAS_TYPE_INTEGER}},
    {"ZX_PromptStatement", ZX_PROMPT_STATEMENT, 0, 1, 3, 0,
     {BAS_TYPE_STRING, BAS_TYPE_STRING, BAS_TYPE_INTEGER}},
    {"ZX_PutPrompt", ZX_PUT_PROMPT, 1, 1, 2, BAS_TYPE_INTEGER, {BAS_TYPE_STRING, BAS_TYPE_INTEGER}},
    {"ZX_GetInteger", ZX_GET_INTEGER, 1, 2, 2, BAS_TYPE_INTEGER,
     {BAS_TYPE_INTEGER, BAS_TYPE_INTEGER | BAS_TYPE_BYREF}},
    {"ZX_GetSingle", ZX_GET_SINGLE, 1, 2, 2, BAS_TYPE_INTEGER,
     {BAS_TYPE_INTEGER, BAS_TYPE_SINGLE | BAS_TYPE_BYREF}},
    {"ZX_GetPoint", ZX_GET_POINT, 1, 2, 2, BAS_TYPE_INTEGER,
     {BAS_TYPE_INTEGER, BAS_TYPE_USER | BAS_TYPE_BYREF}, "FPoint2d"},
    {"ZX_GetString", ZX_GET_STRING, 1, 2, 2, BAS_TYPE_INTEGER,
     {BAS_TYPE_INTEGER, BAS_TYPE_STRING | BAS_TYPE_BYREF}},
    {"ZX_Load", ZX_LOAD, 1, 1, 1, BAS_TYPE_INTEGER, {BAS_TYPE_STRING}},
    {"ZX_AddScriptDirectory", ZX_ADD_SCRIPT_DIRECTORY, 1, 1, 1, BAS_TYPE_INTEGER,
     {BAS_TYPE_STRING}},
    {"ZX_RemoveScriptDirectory", ZX_REMOVE_SCRIPT_DIRECTORY, 1, 1, 1, BAS_TYPE_INTEGER,
     {BAS_TYPE_STRING}},
    {"ZX_QueryScriptDirectory", ZX_QUERY_SCRIPT_DIRECTORY, 1, 0, 0, BAS_TYPE_STRING, {}},
    {"ZX_LinkName", ZX_LINK_NAME, 1, 0, 0, BAS_TYPE_STRING, {}},
    {"ZX_HotspotName", ZX_HOTSPOT_NAME, 1, 0, 0, BAS_TYPE_STRING, {}},
    {"ZX_Buffer", ZX_BUFFER, 1, 0, 0, BAS_TYPE_STRING, {}},
    {"ZX_QueryBuffer", ZX_BUFFER, 1, 0, 0, BAS_TYPE_STRING, {}},
    {"ZX_XCoordinate", ZX_X_COORDINATE, 1, 0, 0, BAS_TYPE_STRING, {}},
    {"ZX_YCoordinate", ZX_Y_COORDINATE, 1, 0, 0, BAS_TYPE_STRING, {}},
    {"ZX_SendApi", ZX_SEND_API, 1, 1, 1, BAS_TYPE_INTEGER, {BAS_TYPE_STRING}},
    {"ZX_SendAPI", ZX_SEND_API, 1, 1, 1, BAS_TYPE_INTEGER, {BAS_TYPE_STRING}},
    {"ZX_BDR", ZX_BDR, 1, 3, 3, BAS_TYPE_INTEGER,
     {BAS_TYPE_INTEGER, BAS_TYPE_SINGLE, BAS_TYPE_STRING}},
    {"ZX_Execute", ZX_EXECUTE, 1, 1, 1, BAS_TYPE_INTEGER, {BAS_TYPE_STRING}},
    {"ZX_SetReturnStatus", ZX_SET_RETURN_STATUS, 0, 1, 1, 0, {BAS_TYPE_INTEGER}},
    {"ZX_OverrideCommand", ZX_OVERRIDE_COMMAND, 1, 2, 2, BAS_TYPE_INTEGER,
     {BAS_TYPE_STRING, BAS_TYPE_STRING}},
};

bool Restricted() {
  return BSH_GetTrust() == BSH_TRUST_RESTRICTED;
}

void SetText(BAS_Args* args, int index, const std::string& text) {
  BAS_SetString(args, index, text.data(), text.size());
}

std::string Text(BAS_Args* args, int index) {
  size_t length = 0;
  const char* text = BAS_GetString(args, index, &length);
  return text ? std::string(text, length) : std::string();
}

OB_Window* TargetWindow() {
  OB_Window* window = nullptr;
  AP_GetTargetWindow(&window, nullptr);
  return window;
}

// A command of the table called as a function (odd routine numbers) or a
// statement: argv of the word and copies of the arguments, the handler
// called with the running context under the trust of the run around it.
void CallCommand(BAS_Thread* thread, int routine, int argc, BAS_Args* args) {
  const int row = (routine - 1) / 2;
  if (row < 0 || row >= g_basic.commandCount) {
    BAS_RaiseError(thread, BAS_ERR_INVALID_CALL, nullptr);
    return;
  }
  const ZXCommandEntry& entry = g_basic.commands[row];
  const bool function = routine % 2 == 1;
  if (Restricted() && entry.trust != BSH_TRUST_RESTRICTED) {
    UT_Diagnostic("[_AP_BasicCallback] ***Command not allowed here: %s***\n", entry.word);
    if (function) BAS_SetBooleanReturn(args, 0);
    return;
  }
  std::vector<std::string> copies;
  copies.reserve(static_cast<size_t>(argc) + 1);
  copies.emplace_back(entry.word);
  for (int i = 1; i <= argc; ++i) copies.push_back(Text(args, i));
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Query handlers capture their values for ZX_GetInteger and the others.
  const int savedCapture = AP_GetScriptCapture();
  AP_SetScriptCapture(1);
  const int result = entry.handler(g_basic.running, argc + 1, argv.data());
  AP_SetScriptCapture(savedCapture);
  if (function) BAS_SetBooleanReturn(args, result != 0);
}

// Reads a script file whole: 0 when read, 1 when it cannot be opened, 2 when
// reading it failed.
int ReadSource(const std::string& path, std::string* source) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 1;
  char chunk[4096];
  size_t n = 0;
  source->clear();
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && source->size() <= BAS_MAX_SOURCE)
    source->append(chunk, n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok ? 0 : 2;
}

// The message of a failed read, without its line end.
std::string ReadFailure(int status, const std::string& path) {
  return (status == 1 ? "Can't open file '" : "Can't read file '") + path + "'!";
}

// True when the file is there to be opened; a missing file is told as one
// that cannot be opened, before any question of trust.
bool ScriptFileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// A script file from a trusted folder, never enciphered; the reason on
// standard error when it is refused.
bool LoadableScript(const std::string& path) {
  if (!ScriptFileExists(path)) {
    UT_Diagnostic("%s\n", ReadFailure(1, path).c_str());
    return false;
  }
  if (AP_IsEncipheredName(path.c_str())) {
    UT_Diagnostic("Enciphered script '%s' refused\n", path.c_str());
    return false;
  }
  if (!AP_IsTrustedScriptPath(path.c_str())) {
    UT_Diagnostic("Script '%s' is not in a trusted folder\n", path.c_str());
    return false;
  }
  return true;
}

// ZX_Load: a trusted local file run with the running context; URLs are
// refused.
bool LoadFile(const std::string& name) {
  if (name.find("://") != std::string::npos) {
    UT_Diagnostic("Script '%s' is not in a trusted folder\n", name.c_str());
    return false;
  }
  if (!LoadableScript(name)) return false;
  std::string source;
  if (const int failed = ReadSource(name, &source)) {
    UT_Diagnostic("%s\n", ReadFailure(failed, name).c_str());
    return false;
  }
  AP_RunScriptSource(g_basic.running, source.c_str());
  return true;
}

// The engine asks for a routine the running script lacks: the script
// that a catalogue names for it, compiled silently and kept.
BAS_Script* LoadRoutine(BAS_Thread* thread, const char* name) {
  const char* found = AP_FindCatalogScript(name);
  if (!found) return nullptr;
  const std::string path = found;
  // A file loaded once serves every later call of its routines.
  for (const auto& l : g_basic.loaded)
    if (l.path == path) return l.script;
  // A catalogued file that is gone is raised in the script as the engine's
  // open failure (1); one that cannot be read as a read failure (2).
  if (!ScriptFileExists(path)) {
    BAS_RaiseError(thread, 1, ReadFailure(1, path).c_str());
    return nullptr;
  }
  if (!LoadableScript(path)) return nullptr;
  std::string source;
  if (const int failed = ReadSource(path, &source)) {
    BAS_RaiseError(thread, failed, ReadFailure(failed, path).c_str());
    return nullptr;
  }
  BAS_CompileRequest request{};
  request.sourceKind = 1;
  request.source = source.c_str();
  request.sourceLength = source.size();
  request.instance = g_basic.registered;
  g_basic.loading = 1;
  const int error = BAS_Compile(&request);
  g_basic.loading = 0;
  if (error != 0) {
    char message[512];
    std::snprintf(message, sizeof message, "Error %d in '%s' on line %u, col %d\n", error,
                  path.c_str(), static_cast<unsigned>(request.errorLine),
                  static_cast<int>(request.errorColumn));
    BAS_RaiseError(thread, 3, message);
    return nullptr;
  }
  BAS_Script* script = BAS_CreateScript(g_basic.registered, request.code);
  if (!script) {
    BAS_FreeCode(request.code);
    BAS_RaiseError(thread, 3, "Can't create script!");
    return nullptr;
  }
  g_basic.loaded.push_back({path, request.code, script});
  return script;
}

// The prompt routines: the getters see the single word "Foo", so the value
// always comes from the dialog. ZX_OK, ZX_CANCEL or ZX_ERROR.
int Prompt(OB_Window* window, int routine, int argc, BAS_Args* args) {
  enum { kCancel = 1 };
  char foo[] = "Foo";
  char* argv[] = {foo, nullptr};
  int n = 1;
  const auto text = [&](int index, const char* fallback) {
    return argc >= index ? Text(args, index) : std::string(fallback);
  };
  switch (routine) {
    case ZX_PROMPT_INTEGER: {
      int value = argc >= 6 ? BAS_GetInteger(args, 6) : 0;
      const int min = argc >= 4 ? BAS_GetInteger(args, 4) : -32768;
      const int max = argc >= 5 ? BAS_GetInteger(args, 5) : 32767;
      if (!AP_GetIntegerArg(window, &value, "value", 1, min, max,
                            text(3, "Enter Integer").c_str(),
                            text(2, "Enter an integer:").c_str(), nullptr, &n, argv))
        return kCancel;
      return BAS_SetInteger(args, 1, static_cast<int16_t>(value)) ? kZxOk : kZxError;
    }
    case ZX_PROMPT_SCALAR: {
      float value = argc >= 6 ? BAS_GetSingle(args, 6) : 0.0f;
      const float min = argc >= 4 ? BAS_GetSingle(args, 4) : -3.4028235e38f;
      const float max = argc >= 5 ? BAS_GetSingle(args, 5) : 3.4028235e38f;
      if (!AP_GetScalarArg(window, &value, "value", 1, min, max, text(3, "Enter Scalar").c_str(),
                           text(2, "Enter scalar:").c_str(), nullptr, 1, &n, argv))
        return kCancel;
      return BAS_SetSingle(args, 1, value) ? kZxOk : kZxError;
    }
    case ZX_PROMPT_STRING:
    case ZX_PROMPT_TEXT: {
      const bool plain = routine == ZX_PROMPT_STRING;
      const std::string initial = text(plain ? 5 : 4, "");
      const int width = argc >= (plain ? 4 : 3) ? BAS_GetInteger(args, plain ? 4 : 3)
                                                : (plain ? 80 : 32767);
      std::vector<char> buffer(std::max<size_t>(width > 0 ? width : 0, initial.size() + 1) + 1);
      std::memcpy(buffer.data(), initial.c_str(), initial.size() + 1);
      const int ok =
          plain ? AP_GetStringArg(window, buffer.data(), buffer.size(), "value", 1,
                                  text(3, "Enter String").c_str(),
                                  text(2, "Enter string:").c_str(), nullptr, &n, argv)
                : AP_GetTextArg(window, buffer.data(), buffer.size(), "value", 1,
                                text(2, "Enter text").c_str(), initial.c_str(), nullptr, &n, argv);
      if (!ok) return kCancel;
      return BAS_SetString(args, 1, buffer.data(), std::strlen(buffer.data())) ? kZxOk : kZxError;
    }
    case ZX_PROMPT_LIST: {
      // A one-dimensional array of items; the answer is a 0-based position.
      BAS_ArrayLock* array = BAS_LockArray(args, 2);
      if (!array) return kZxError;
      std::vector<std::string> items;
      long lower = 0, upper = -1;
      size_t size = 0;
      const auto* data = static_cast<const char* const*>(BAS_ArrayData(array, &size));
      const bool ok = BAS_ArrayDims(array) == 1 && BAS_ArrayBounds(array, 1, &lower, &upper) &&
                      size == sizeof(const char*) && (data || upper < lower);
      for (long i = 0; ok && i <= upper - lower; ++i) items.push_back(data[i] ? data[i] : "");
      BAS_UnlockArray(array);
      if (!ok || items.empty()) return kZxError;
      std::vector<const char*> choices;
      for (const std::string& item : items) choices.push_back(item.c_str());
      choices.push_back(nullptr);
      int index = 0;
      if (!AP_GetChoiceArg(window, &index, "value", 1, choices.data(),
                           text(4, "Select Item").c_str(), text(3, "Select item").c_str(), nullptr,
                           &n, argv))
        return kCancel;
      return BAS_SetInteger(args, 1, static_cast<int16_t>(index)) ? kZxOk : kZxError;
    }
    case ZX_PROMPT_FILENAME: {
      AP_FileDialogRequest request;
      AP_InitFileDialogRequest(&request);
      // The dialog starts in the current folder unless the script names one.
      const std::string folder = text(2, "");
      request.folder = strdup(folder.empty() || folder == "." ? "./" : folder.c_str());
      const std::string pattern = text(3, "");
      request.pattern = strdup(pattern.empty() ? "*.*" : pattern.c_str());
      request.title = strdup(argc >= 4 ? Text(args, 4).c_str() : "BasicScript Prompt Filename");
      if (argc >= 5) request.fileName = strdup(Text(args, 5).c_str());
      for (int i = 0; i < 2 && argc >= 7 + i; ++i) request.extra[i] = strdup(Text(args, 7 + i).c_str());
      request.window = window;
      int result = kCancel;
      if (request.folder && request.pattern && request.title &&
          AP_RunFileDialog(window, &request) && request.path)
        result = BAS_SetString(args, 1, request.path, std::strlen(request.path)) ? kZxOk : kZxError;
      AP_FreeFileDialogRequest(&request);
      return result;
    }
    default:
      return kZxError;
  }
}

void BasicCallback(BAS_Thread* thread, int routine, int argc, BAS_Args* args) {
  try {
    if (routine <= 1000) {
      CallCommand(thread, routine, argc, args);
      return;
    }
    switch (routine) {
      case ZX_LOAD:
        BAS_SetInteger(args, 0, kZxError);
        if (LoadFile(Text(args, 1))) BAS_SetInteger(args, 0, kZxOk);
        return;
      case ZX_ADD_SCRIPT_DIRECTORY:
        BAS_SetInteger(args, 0, kZxError);
        if (AP_AddScriptDirectory(Text(args, 1).c_str())) BAS_SetInteger(args, 0, kZxOk);
        return;
      case ZX_REMOVE_SCRIPT_DIRECTORY:
        AP_RemoveScriptDirectory(Text(args, 1).c_str());
        BAS_SetInteger(args, 0, kZxOk);
        return;
      case ZX_QUERY_SCRIPT_DIRECTORY:
        SetText(args, 0, AP_QueryScriptDirectories());
        return;
      case ZX_PROMPT_INTEGER:
      case ZX_PROMPT_STRING:
      case ZX_PROMPT_FILENAME:
      case ZX_PROMPT_SCALAR:
      case ZX_PROMPT_TEXT:
      case ZX_PROMPT_LIST:
        BAS_SetInteger(args, 0, kZxError);
        if (OB_Window* window = TargetWindow())
          BAS_SetInteger(args, 0, Prompt(window, routine, argc, args));
        return;
      case ZX_PROMPT_QUESTION: {
        BAS_SetInteger(args, 0, kZxError);
        OB_Window* window = TargetWindow();
        if (!window) return;
        const std::string title = argc >= 2 ? Text(args, 2) : "Yes/No?";
        const int answer = AP_AskQuestion(window, Text(args, 1).c_str(), title.c_str(),
                                          argc >= 3 && BAS_GetInteger(args, 3) == 1);
        // Yes, no and cancel; any other answer (batch mode) leaves ZX_ERROR.
        if (answer == 3) BAS_SetInteger(args, 0, 0);
        if (answer == 2) BAS_SetInteger(args, 0, 1);
        if (answer == 6) BAS_SetInteger(args, 0, 2);
        return;
      }
      case ZX_PROMPT_STATEMENT: {
        OB_Window* window = TargetWindow();
        if (!window) return;
        const int kind = argc >= 3 ? BAS_GetInteger(args, 3) : 0;
        const std::string title = argc >= 2 ? Text(args, 2) : "";
        AP_ShowMessage(window, Text(args, 1).c_str(), title.c_str(),
                       kind == 1 || kind == 2 ? kind : 0);
        return;
      }
      case ZX_PUT_PROMPT: {
        BAS_SetInteger(args, 0, kZxError);
        OB_Window* window = TargetWindow();
        if (!window) return;
        const std::string text = Text(args, 1);
        if (argc >= 2 && BAS_GetInteger(args, 2) == 0)
          WSYS_SetPromptAreaText(window, text.c_str());
        else
          AP_ShowStatusCount(window, text.c_str(), nullptr);
        BAS_SetInteger(args, 0, kZxOk);
        return;
      }
      // Captured values are numbered from 0, as the capture buffers keep them.
      case ZX_GET_INTEGER: {
        BAS_SetInteger(args, 0, kZxError);
        int value = 0;
        if (AP_GetCapturedInteger(BAS_GetInteger(args, 1), &value) &&
            BAS_SetInteger(args, 2, static_cast<int16_t>(value)))
          BAS_SetInteger(args, 0, kZxOk);
        return;
      }
      case ZX_GET_SINGLE: {
        BAS_SetInteger(args, 0, kZxError);
        float value = 0;
        if (AP_GetCapturedSingle(BAS_GetInteger(args, 1), &value) &&
            BAS_SetSingle(args, 2, value))
          BAS_SetInteger(args, 0, kZxOk);
        return;
      }
      case ZX_GET_POINT: {
        BAS_SetInteger(args, 0, kZxError);
        float xy[2] = {};
        auto* point = static_cast<float*>(BAS_GetUserType(args, 2));
        if (point && AP_GetCapturedPoint(BAS_GetInteger(args, 1), &xy[0], &xy[1])) {
          std::memcpy(point, xy, sizeof xy);
          BAS_SetInteger(args, 0, kZxOk);
        }
        return;
      }
      case ZX_GET_STRING: {
        BAS_SetInteger(args, 0, kZxError);
        const char* text = nullptr;
        if (AP_GetCapturedString(BAS_GetInteger(args, 1), &text) && text &&
            BAS_SetString(args, 2, text, std::strlen(text)))
          BAS_SetInteger(args, 0, kZxOk);
        return;
      }
      case ZX_QUERY_TARGET_WINDOW: {
        BAS_SetInteger(args, 0, kZxError);
        OB_Window* window = TargetWindow();
        if (window && window->properties.name) {
          SetText(args, 1, window->properties.name);
          BAS_SetInteger(args, 0, kZxOk);
        }
        return;
      }
      case ZX_QUERY_WINDOWS: {
        BAS_SetInteger(args, 0, kZxError);
        OB_Window** windows = nullptr;
        int count = 0;
        if (OB_ListWindows(&windows, &count) != 0) return;
        std::string names;
        int listed = 0;
        OB_Window* main = AP_GetMainWindow();
        for (int i = 0; i < count; ++i) {
          if (windows[i] == main) continue;
          const char* name = windows[i]->properties.name;
          if (listed++) names += AP_GetQuerySeparator();
          names += name ? name : "";
        }
        std::free(windows);
        SetText(args, 1, names);
        BAS_SetInteger(args, 2, static_cast<int16_t>(listed));
        BAS_SetInteger(args, 0, kZxOk);
        return;
      }
      case ZX_LINK_NAME:
        // The names of the hotspot event whose action runs now.
        SetText(args, 0, AP_GetScriptActionName() ? AP_GetScriptActionName() : "");
        return;
      case ZX_HOTSPOT_NAME:
        SetText(args, 0, AP_GetScriptGroupName() ? AP_GetScriptGroupName() : "");
        return;
      case ZX_BUFFER:
        SetText(args, 0, AP_ScriptBufferText());
        return;
      case ZX_X_COORDINATE:
      case ZX_Y_COORDINATE: {
        char text[64];
        std::snprintf(text, sizeof text, "%f",
                      routine == ZX_X_COORDINATE ? AP_GetScriptPoint().x : AP_GetScriptPoint().y);
        SetText(args, 0, text);
        return;
      }
      case ZX_SEND_API:
        BAS_SetInteger(args, 0, kZxError);
        if (AP_ApiSend(Text(args, 1).c_str())) BAS_SetInteger(args, 0, kZxOk);
        return;
      case ZX_BDR:
        BAS_SetInteger(args, 0, kZxError);
        return;
      case ZX_EXECUTE: {
        BAS_SetInteger(args, 0, kZxError);
        const std::string text = Text(args, 1);
        if (BSH_Run(AP_GetCommandContext(), text.c_str()) == 1) BAS_SetInteger(args, 0, kZxOk);
        return;
      }
      case ZX_SET_RETURN_STATUS:
        g_basic.status = BAS_GetInteger(args, 1) == 0 ? 1 : 0;
        return;
      case ZX_OVERRIDE_COMMAND:
        BAS_SetInteger(args, 0, kZxError);
        if (!Restricted() &&
            AP_AddCommandOverride(Text(args, 1).c_str(), Text(args, 2).c_str()))
          BAS_SetInteger(args, 0, kZxOk);
        return;
      default:
        if (AP_CallWindowRoutine(thread, routine, argc, args)) return;
        if (!AP_CallScanRoutine(routine, argc, args))
          BAS_RaiseError(thread, BAS_ERR_INVALID_CALL, nullptr);
    }
  } catch (const std::bad_alloc&) {
    std::fputs("***[_AP_BasicCallback] Out of memory***\n", stderr);
    BAS_RaiseError(thread, BAS_ERR_NO_MEMORY, nullptr);
  }
}

void CompileError(BAS_Instance*, const BAS_ErrorInfo* error) {
  if (g_basic.loading) return;
  char text[512];
  std::snprintf(text, sizeof text, "Compiler error %d on line %u, col %d: %s\n", error->code,
                error->line, static_cast<int>(error->column),
                error->message ? error->message : "");
  std::fputs(text, stderr);
  if (OB_Window* window = TargetWindow())
    AP_ShowMessage(window, text, "BasicScript Compile Error", 2);
}

// The window whose native window owns the engine's dialogs, or null.
OB_Window* OwnerWindow() {
  if (!g_basic.owner) return nullptr;
  OB_Window** windows = nullptr;
  int count = 0;
  if (OB_ListWindows(&windows, &count) != 0) return nullptr;
  OB_Window* owner = nullptr;
  for (int i = 0; i < count && !owner; ++i) {
    void* handle = nullptr;
    if (WSYS_GetNativeWindow(windows[i], &handle) && handle == g_basic.owner) owner = windows[i];
  }
  std::free(windows);
  return owner;
}

void RuntimeError(BAS_Thread*, const BAS_ErrorInfo* error) {
  char text[512];
  std::snprintf(text, sizeof text, "Runtime error %d on line %u: %s\n", error->code, error->line,
                error->message ? error->message : "");
  std::fputs(text, stderr);
  OB_Window* window = OwnerWindow();
  if (!window) window = TargetWindow();
  if (window) AP_ShowMessage(window, text, "BasicScript Runtime Error", 2);
}

void Output(BAS_Thread*, const char* text, long length) {
  if (length < 0) {
    for (long i = 0; i < -length; ++i) std::fputc(text[0], stderr);
  } else {
    std::fwrite(text, 1, static_cast<size_t>(length), stderr);
  }
}

void Idle(BAS_Thread*) {
  g_basic.busy = 1;
  if (++g_basic.idleCounter >= 500) {
    WSYS_ProcessPendingEvents();
    g_basic.idleCounter = 0;
  }
  g_basic.busy = 0;
}

// The step budget of every run: "ScriptStepBudget" of the viewer's registry
// key when it holds a positive number, else the engine's default.
long RegistryStepBudget() {
  HKEY machine = nullptr, key = nullptr;
  long budget = 0;
  if (RegConnectRegistryA(nullptr, HKEY_LOCAL_MACHINE, &machine) == ERROR_SUCCESS &&
      RegOpenKeyExA(machine, "SOFTWARE\\Halvard\\Pictora Browser Netscape Plugin\\7.0", 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    char value[32];
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, "ScriptStepBudget", nullptr, &type, reinterpret_cast<BYTE*>(value),
                         &size) == ERROR_SUCCESS) {
      value[size < sizeof value ? size : sizeof value - 1] = '\0';
      char* end = nullptr;
      const long n = std::strtol(value, &end, 10);
      if (end != value && *end == '\0' && n > 0) budget = n;
    }
  }
  if (key) RegCloseKey(key);
  if (machine) RegCloseKey(machine);
  return budget;
}

// A BASIC name: a letter, then letters, digits and "_".
bool BasicName(const char* word) {
  const auto letter = [](char c) { return (c | 32) >= 'a' && (c | 32) <= 'z'; };
  if (!word || !letter(*word)) return false;
  for (const char* p = word; *p; ++p)
    if (!letter(*p) && !(*p >= '0' && *p <= '9') && *p != '_') return false;
  return std::strlen(word) <= 255;
}

bool AddPrototypes(BAS_ProtoTable* table, const ZXCommandEntry* commands, int count) {
  int stringArgs[kMaxCommandArgs];
  for (int& t : stringArgs) t = BAS_TYPE_STRING;
  // Words that are no BASIC names ("zoom-in") get no prototype; like words
  // the language keeps for itself ("print", shadowed by the Print statement)
  // they stay reachable through ZX_Execute.
  for (int i = 0; i < count; ++i) {
    if (!BasicName(commands[i].word)) continue;
    BAS_AddFunction(table, commands[i].word, 2 * i + 1, 0, kMaxCommandArgs, BAS_TYPE_BOOLEAN,
                    stringArgs, nullptr);
    BAS_AddStatement(table, commands[i].word, 2 * i + 2, 0, kMaxCommandArgs, stringArgs, nullptr);
  }
  for (const Constant& c : kConstants)
    if (!BAS_AddConstant(table, c.name, BAS_TYPE_INTEGER, c.value)) return false;
  if (!BAS_BeginType(table, "FPoint2d") ||
      !BAS_AddTypeMember(table, "x", BAS_TYPE_SINGLE, nullptr) ||
      !BAS_AddTypeMember(table, "y", BAS_TYPE_SINGLE, nullptr))
    return false;
  return AP_AddScriptRoutines(table, kRoutines, std::size(kRoutines)) &&
         AP_AddWindowRoutines(table) && AP_AddScanRoutines(table) != 0;
}

void StopNow() {
  g_basic.stopPending = 0;
  for (auto& l : g_basic.loaded) {
    BAS_DestroyScript(l.script);
    BAS_FreeCode(l.code);
  }
  g_basic.loaded.clear();
  AP_FreeScriptDirectories();
  // The ActiveX host ends the engine itself: the instance is kept (and
  // stays reachable) but no longer used.
  if (g_basic.instance && AP_GetHostType() == AP_HOST_ACTIVEX)
    g_basic.kept = g_basic.instance;
  else if (g_basic.instance)
    BAS_DestroyInstance(g_basic.instance);
  g_basic.instance = g_basic.registered = nullptr;
  g_basic.commands = nullptr;
  g_basic.commandCount = 0;
  g_basic.running = nullptr;
  g_basic.startPending = g_basic.ownerPending = false;
  g_basic.pendingCommands = nullptr;
}

// Makes the engine a start asked for; false when none is there.
bool EngineReady() {
  if (g_basic.startPending) {
    g_basic.startPending = false;
    const bool owner = g_basic.ownerPending;
    g_basic.ownerPending = false;
    if (AP_BasicScriptInit(g_basic.pendingCommands) && owner)
      BAS_SetOption(g_basic.instance, BAS_OPT_DIALOG_OWNER, 0, g_basic.owner);
    g_basic.pendingCommands = nullptr;
  }
  return g_basic.registered != nullptr;
}

}  // namespace

int AP_AddScriptRoutines(BAS_ProtoTable* table, const AP_ScriptRoutine* routines, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const AP_ScriptRoutine& r = routines[i];
    const char* typeNames[9] = {};
    if (r.typeName && r.typeArg >= 1 && r.typeArg <= 9) typeNames[r.typeArg - 1] = r.typeName;
    const int ok = r.function ? BAS_AddFunction(table, r.name, r.number, r.minArgs, r.maxArgs,
                                                r.returnType, r.argTypes, typeNames)
                              : BAS_AddStatement(table, r.name, r.number, r.minArgs, r.maxArgs,
                                                 r.argTypes, typeNames);
    if (!ok) return 0;
  }
  return 1;
}

int AP_BasicScriptInit(const ZXCommandEntry* commands) {
  g_basic.startPending = g_basic.ownerPending = false;
  g_basic.pendingCommands = nullptr;
  // An end that waited for a run, or an instance kept for the host, goes
  // before a new start.
  if (g_basic.stopPending && g_basic.runDepth == 0) StopNow();
  if (g_basic.kept) {
    BAS_DestroyInstance(g_basic.kept);
    g_basic.kept = nullptr;
  }
  int error = 0;
  BAS_Instance* instance = BAS_CreateInstance(3, &error);
  if (!instance) {
    UT_Diagnostic("***[_AP_BasicScriptInit] Error %d initializing BasicScript***\n", error);
    return 0;
  }
  g_basic.instance = instance;
  BAS_SetOption(instance, BAS_OPT_DIALOG_OWNER, 6, reinterpret_cast<void*>(1));
  if (!BAS_SetOption(instance, BAS_OPT_STRING_SPACE, 0x100000, nullptr))
    std::fputs("[_AP_InitPublicVarSpace] Error increasing string space, using default\n", stderr);
  BAS_SetOption(instance, BAS_OPT_IDLE, 0, reinterpret_cast<void*>(&Idle));
  BAS_SetOption(instance, 33, 2, nullptr);
  BAS_SetOption(instance, 19, 5, nullptr);
  BAS_SetOption(instance, BAS_OPT_LOAD_ROUTINE, 0, reinterpret_cast<void*>(&LoadRoutine));
  g_basic.stepBudget = RegistryStepBudget();
  if (g_basic.stepBudget > 0) BAS_SetOption(instance, BAS_OPT_STEP_BUDGET, g_basic.stepBudget, nullptr);

  int count = 0;
  while (commands && commands[count].word) ++count;
  BAS_ProtoTable* table = BAS_NewProtoTable();
  const bool built = table && AddPrototypes(table, commands, count);
  const uintptr_t handle = table ? BAS_FinishTable(table) : 0;
  if (!built || !handle) {
    if (handle) BAS_FreeHandle(handle);
    std::fputs("***[_AP_BasicScriptInit] Can't addd prototype table ***\n", stderr);
    BAS_DestroyInstance(instance);
    g_basic.instance = nullptr;
    return 0;
  }
  const int code = BAS_RegisterTable(instance, handle, "Pictora Extensions", &BasicCallback);
  BAS_FreeHandle(handle);
  if (code != 0) {
    UT_Diagnostic("***[_AP_BasicScriptInit] Error %d registering private prototype table***\n",
                  code);
    BAS_DestroyInstance(instance);
    g_basic.instance = nullptr;
    return 0;
  }
  BAS_SetOption(instance, BAS_OPT_COMPILE_ERROR, 0, reinterpret_cast<void*>(&CompileError));
  BAS_SetOption(instance, BAS_OPT_RUNTIME_ERROR, 0, reinterpret_cast<void*>(&RuntimeError));
  BAS_SetOption(instance, BAS_OPT_OUTPUT, 0, reinterpret_cast<void*>(&Output));
  g_basic.registered = instance;
  g_basic.commands = commands;
  g_basic.commandCount = count;
  return 1;
}

void AP_StopBasicScript(void) {
  // Asked for from inside a run (a command a script called, while its
  // values are captured): the engine, its scripts and the folders are still
  // in use, so they go when the outermost run has ended.
  if (g_basic.runDepth > 0 || AP_GetScriptCapture()) {
    g_basic.stopPending = 1;
    return;
  }
  StopNow();
}

int AP_SetScriptStepBudget(long steps) {
  if (steps <= 0) return 0;
  EngineReady();
  if (!g_basic.instance) return 0;
  g_basic.stepBudget = steps;
  return BAS_SetOption(g_basic.instance, BAS_OPT_STEP_BUDGET, steps, nullptr);
}

int AP_StartScriptEngine(const ZXCommandEntry* commands) {
  g_basic.startPending = true;
  g_basic.pendingCommands = commands;
  g_basic.ownerPending = false;
  return 1;
}

void AP_StopScriptEngine(void) {
  AP_StopBasicScript();
}

void AP_InstallScriptCalls(void) {
  static const AP_ExecutorScriptCalls kIntegration = {
      &AP_GetBasicScriptBusy, &AP_IsEncipheredSource,   &AP_IsCataloguedCommand,
      &AP_FindCommandOverride, &AP_RunScriptSource,     &AP_GetScriptOwnerWindow,
      &AP_SetScriptOwnerWindow};
  AP_InstallExecutorScriptCalls(&kIntegration);
  AP_FloorCalls* calls = AP_GetFloorCalls();
  calls->StartScripts = &AP_StartScriptEngine;
  calls->StopScripts = &AP_StopScriptEngine;
}

int AP_GetBasicScriptBusy(void) {
  return g_basic.busy;
}

int AP_IsEncipheredSource(const char*) {
  return 0;
}

int AP_IsCataloguedCommand(const char* text) {
  if (!text) return 0;
  const std::string word(text, std::strcspn(text, " \t\n"));
  return AP_FindCatalogScript(word.c_str()) != nullptr;
}

bool AP_ListScriptRoutines(const char* source, const char* path, std::vector<std::string>* names) {
  names->clear();
  if (!EngineReady()) return false;
  BAS_CompileRequest request{};
  request.sourceKind = 1;
  request.source = source;
  request.instance = g_basic.registered;
  g_basic.loading = 1;
  const int error = BAS_Compile(&request);
  g_basic.loading = 0;
  if (error != 0) {
    char text[512];
    std::snprintf(text, sizeof text, "Error %d in '%s' on line %u, col %d\n", error, path,
                  static_cast<unsigned>(request.errorLine), static_cast<int>(request.errorColumn));
    std::fputs(text, stderr);
    if (OB_Window* window = TargetWindow())
      AP_ShowMessage(window, text, "ZX_AddScriptDirectory Compile Error", 2);
    return false;
  }
  char name[AP_CATALOG_NAME_SIZE];
  if (BAS_RoutineEnum* e = BAS_FirstRoutine(request.code, name, sizeof name)) {
    do names->push_back(name);
    while (BAS_NextRoutine(e, name, sizeof name));
    BAS_EndRoutines(e);
  }
  BAS_FreeCode(request.code);
  return true;
}

int AP_AddCommandOverride(const char* word, const char* statement) {
  if (!word || !statement || !*word) return 0;
  try {
    if (!g_overrides) g_overrides = new std::vector<Override>();
    for (const Override& o : *g_overrides)
      if (o.word == word && o.statement == statement) return 1;
    g_overrides->push_back({word, statement});
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int AP_FindCommandOverride(const char* text, const char** statement) {
  if (statement) *statement = nullptr;
  if (!text || !g_overrides || g_overrides->empty()) return 0;
  const auto delimiter = [](char c) { return c == ' ' || c == '-'; };
  while (*text && delimiter(*text)) ++text;
  size_t n = 0;
  while (text[n] && !delimiter(text[n])) ++n;
  for (const Override& o : *g_overrides) {
    if (o.word.size() == n && o.word.compare(0, n, text, n) == 0) {
      if (statement) *statement = o.statement.c_str();
      return 1;
    }
  }
  return 0;
}

int AP_RunScriptSource(BshContext* context, const char* source) {
  if (!source || !EngineReady()) return 0;
  // Texts of documents never run scripts, nested or not.
  if (Restricted()) {
    std::fputs("[AP_RunScriptSource] ***Scripts are not allowed here***\n", stderr);
    return 0;
  }
  if (AP_IsEncipheredSource(source)) {
    std::fputs("[AP_RunScriptSource] ***Enciphered scripts are refused***\n", stderr);
    return 0;
  }
  BSH_HoldExit();
  ++g_basic.runDepth;
  BshContext* savedContext = g_basic.running;
  g_basic.running = context;
  g_basic.status = 1;
  int result = 0;
  BAS_CompileRequest request{};
  request.sourceKind = 1;
  request.source = source;
  request.instance = g_basic.registered;
  const int error = BAS_Compile(&request);
  if (error != 0) {
    UT_Diagnostic("Error %d in line %u, col %d\n", error, static_cast<unsigned>(request.errorLine),
                  static_cast<int>(request.errorColumn));
  } else {
    BAS_Script* script = BAS_CreateScript(g_basic.registered, request.code);
    BAS_Thread* thread = script ? BAS_CreateThread(script, "Main") : nullptr;
    if (thread) {
      BAS_SetThreadOption(thread, BAS_TOPT_STACK, 8192);
      BAS_SetThreadOption(thread, BAS_TOPT_IDLE, 1);
      BAS_RunThread(thread);
      BAS_SetThreadOption(thread, BAS_TOPT_USER, 0);
      BAS_DestroyThread(thread);
      result = g_basic.status;
    }
    if (script) BAS_DestroyScript(script);
    BAS_FreeCode(request.code);
  }
  g_basic.running = savedContext;
  if (--g_basic.runDepth == 0 && g_basic.stopPending) StopNow();
  BSH_LeaveRun();
  return result;
}

void* AP_GetScriptOwnerWindow(void) {
  return g_basic.owner;
}

void AP_SetScriptOwnerWindow(void* nativeWindow) {
  g_basic.owner = nativeWindow;
  if (g_basic.startPending)
    g_basic.ownerPending = true;
  else if (g_basic.instance)
    BAS_SetOption(g_basic.instance, BAS_OPT_DIALOG_OWNER, 0, nativeWindow);
}

int AP_RunScriptFile(const char* name) {
  if (!name || !*name) return 0;
  const int host = AP_GetHostType();
  const int kind = host == 0 ? 1 : host == 4 ? 0 : 15;
  char path[AP_RESOURCE_PATH_SIZE];
  if (AP_ResolveResourcePath(name, kind, path, sizeof path) != 0) return 1;
  AP_RunScriptPath(path);
  return 0;
}

int AP_RunScriptPath(const char* path) {
  // The file runs as it is: its path is never spliced into script text.
  if (!path || !LoadableScript(path)) return 0;
  std::string source;
  if (const int failed = ReadSource(path, &source)) {
    UT_Diagnostic("%s\n", ReadFailure(failed, path).c_str());
    return 0;
  }
  AP_SetTargetMode(5);
  return AP_RunScriptSource(nullptr, source.c_str());
}

int AP_RunStartupScript(int kind) {
  char path[AP_RESOURCE_PATH_SIZE];
  if (AP_ResolveResourcePath("startup.bas", kind, path, sizeof path) != 0) return 0;
  AP_RunScriptPath(path);
  return 1;
}
