// The command executor (see ap_execute.h).

#include "app/ap_execute.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/ap_netstore.h"
#include "app/ap_state.h"
#include "app/ap_structure_view.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "model/ob_window.h"

namespace {

// Without a script integration no text is a script: every text goes to the
// interpreter.
int NoScriptBusy() {
  return 0;
}
int NoScriptText(const char*) {
  return 0;
}
int NoOverride(const char*, const char** statement) {
  if (statement) *statement = nullptr;
  return 0;
}
int NoScriptRun(BshContext*, const char*) {
  return 0;
}
void* NoOwnerWindow() {
  return nullptr;
}
void KeepNoOwnerWindow(void*) {}

const AP_ExecutorScriptCalls kNoScripts = {&NoScriptBusy,     &NoScriptText, &NoScriptText,
                                           &NoOverride,       &NoScriptRun,  &NoOwnerWindow,
                                           &KeepNoOwnerWindow};

// The installed table is the fallback and g_calls the one in use: AP_SetExecutorScriptCalls with
// null returns to the installed one. Both are copies, so the caller's table need not stay alive.
AP_ExecutorScriptCalls g_integration = kNoScripts;
AP_ExecutorScriptCalls g_calls = kNoScripts;

// Script runs in progress. Deferred work is cleared before and done after
// the outermost one only, so a nested run keeps what the outer run deferred.
int g_scriptRuns = 0;

// The windows that have an application-core record, in list order.
std::vector<AP_WindowData*> WindowRecords(std::vector<OB_Window*>* windows) {
  std::vector<AP_WindowData*> records;
  OB_Window** list = nullptr;
  int count = 0;
  if (OB_ListWindows(&list, &count) != 0 || !list) return records;
  for (int i = 0; i < count; ++i) {
    // Both vectors grow together, so records[i] belongs to windows[i]; RunDeferred depends on
    // that.
    if (AP_WindowData* data = AP_GetWindowData(list[i])) {
      windows->push_back(list[i]);
      records.push_back(data);
    }
  }
  std::free(list);
  return records;
}

void ClearDeferred() {
  std::vector<OB_Window*> windows;
  for (AP_WindowData* d : WindowRecords(&windows))
    d->DeferredRedraw = d->DeferredMenuUpdate = d->DeferredStructureView = 0;
}

void RunDeferred() {
  std::vector<OB_Window*> windows;
  const std::vector<AP_WindowData*> records = WindowRecords(&windows);
  for (size_t i = 0; i < records.size(); ++i) {
    // The work may close windows: look the record up again before each step.
    AP_WindowData* d = AP_GetWindowData(windows[i]);
    if (!d) continue;
    if (d->DeferredRedraw == 1) {
      // Cleared before the work, so that a request made during it is not wiped out afterwards.
      d->DeferredRedraw = 0;
      WSYS_NotifySheetListChanged(windows[i], 0);
    }
    if ((d = AP_GetWindowData(windows[i])) && d->DeferredMenuUpdate == 1) {
      d->DeferredMenuUpdate = 0;
      AP_UpdateMenus(windows[i]);
    }
    if ((d = AP_GetWindowData(windows[i])) && d->DeferredStructureView == 1) {
      d->DeferredStructureView = 0;
      AP_RunDeferredStructureRefresh(windows[i]);
    }
  }
}

// Runs a script source with deferral and the target window as the owner of
// the engine's dialogs (unless asked not to).
int RunScript(BshContext* context, const std::string& source, bool setOwner) {
  // Read before the count goes up. A script started inside another finds 1 here, so its deferred
  // work waits until the outer one has returned.
  const bool outermost = g_scriptRuns == 0;
  if (outermost) ClearDeferred();
  ++g_scriptRuns;
  bool ownerChanged = false;
  void* savedOwner = nullptr;
  if (setOwner) {
    OB_Window* window = nullptr;
    void* handle = nullptr;
    AP_GetTargetWindow(&window, nullptr);
    if (window && WSYS_GetNativeWindow(window, &handle) && handle) {
      savedOwner = g_calls.GetOwnerWindow();
      g_calls.SetOwnerWindow(handle);
      // Remembered apart from savedOwner, since a null owner is a value to restore too.
      ownerChanged = true;
    }
  }
  const int result = g_calls.RunSource(context, source.c_str());
  if (ownerChanged) g_calls.SetOwnerWindow(savedOwner);
  // Lowered before the deferred work, so a script started by that work counts as outermost again.
  --g_scriptRuns;
  if (outermost) RunDeferred();
  return result;
}

std::string Wrap(const char* statement) {
  // Makes a whole script of one statement, so that catalogued commands run through the same
  // RunSource call as script sources.
  return std::string("Sub Main\n") + statement + "\nEnd Sub\n";
}

// A BASIC string expression giving text exactly: quotes doubled, control
// characters as Chr() terms.
std::string BasicString(const char* text) {
  std::string out = "\"";
  // Bytes are read unsigned, so those from 0x80 up are copied rather than taken for control
  // characters. The text a"b followed by a line feed gives "a""b" & Chr(10) & "".
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '"') {
      out += "\"\"";
    } else if (*p < 0x20 || *p == 0x7F) {
      out += "\" & Chr(" + std::to_string(*p) + ") & \"";
    } else {
      out.push_back(static_cast<char>(*p));
    }
  }
  return out + "\"";
}

// One run's bookkeeping: EventBusy kept and restored, the run entered and
// left (leaving last, since it may carry out an exit).
class Run {
 public:
  // A negative answer means the run was refused; the destructor then undoes nothing. Callers go by
  // Trust(), the level granted, and not by the level they asked for.
  Run(int trust, const char* caller) : trust_(BSH_EnterRun(trust, caller)) {
    if (trust_ < 0) return;
    savedBusy_ = AP_GetEventBusy();
    AP_SetEventBusy(1);
  }
  ~Run() {
    if (trust_ < 0) return;
    AP_SetEventBusy(savedBusy_);
    BSH_LeaveRun();
  }
  int Trust() const { return trust_; }

 private:
  int trust_;
  int savedBusy_ = 0;
};

// Copies of argv's words that the handler may consume or rearrange.
struct ArgvCopy {
  std::vector<std::string> words;
  std::vector<char*> argv;
  // Members are built in declaration order, so the strings are in place before pointers into them
  // are taken. The extra element leaves a null after the last word.
  ArgvCopy(int argc, const char* const* in) : words(in, in + argc), argv(argc + 1, nullptr) {
    for (int i = 0; i < argc; ++i) argv[i] = words[i].data();
  }
};

}  // namespace

bool AP_IsScriptSource(const char* text) {
  if (!text) return false;
  if (g_calls.IsEnciphered(text)) return true;
  const size_t n = std::strlen(text);
  const auto blanks = [&](size_t i) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i;
  };
  const auto word = [&](size_t i, const char* w) {
    const size_t k = std::strlen(w);
    return i + k <= n && strncasecmp(text + i, w, k) == 0 ? i + k : std::string::npos;
  };
  // Looks for End, blanks, Sub or Function, then blanks up to the line's end, in upper or lower
  // case. "END  sub" at the end of the text counts, and so does "EndSub", as the blanks may be
  // missing; "End Sub x" does not.
  for (size_t i = 0; i + 3 < n; ++i) {
    if (word(i, "end") == std::string::npos) continue;
    const size_t j = blanks(i + 3);
    for (const char* w : {"sub", "function"}) {
      const size_t k = word(j, w);
      if (k == std::string::npos) continue;
      const size_t e = blanks(k);
      if (e == n || text[e] == '\n' || text[e] == '\r') return true;
    }
  }
  return false;
}

void AP_InstallExecutorScriptCalls(const AP_ExecutorScriptCalls* calls) {
  // Also drops a table set with AP_SetExecutorScriptCalls.
  g_integration = calls ? *calls : kNoScripts;
  g_calls = g_integration;
}

void AP_SetExecutorScriptCalls(const AP_ExecutorScriptCalls* calls) {
  g_calls = calls ? *calls : g_integration;
}

int AP_IsScriptCommand(const char* text) {
  return text && g_calls.IsCatalogued(text) ? 1 : 0;
}

int AP_ExecuteCommand(BshContext* context, const char* text) {
  return AP_ExecuteCommandWithTrust(context, BSH_TRUST_FULL, text);
}

int AP_ExecuteCommandWithTrust(BshContext* context, int trust, const char* text) {
  // Tested before Run is built, so a busy answer leaves EventBusy and the interpreter's run
  // untouched.
  if (g_calls.IsBusy()) return -1;
  Run run(trust, "AP_ExecuteCommand");
  if (run.Trust() < 0) return 0;
  if (!text) return 0;
  try {
    // Scripts are open to full trust alone; at another level even a script source goes to the
    // interpreter as it stands. The order matters: a whole source first, then a catalogued
    // command, then an override, and the interpreter last.
    if (run.Trust() == BSH_TRUST_FULL) {
      if (AP_IsScriptSource(text)) return RunScript(context, text, true);
      if (g_calls.IsCatalogued(text))
        return RunScript(context, Wrap(text), std::strcmp(text, "GroupWizard") != 0);
      const char* statement = nullptr;
      if (g_calls.FindOverride(text, &statement) && statement)
        return RunScript(context, Wrap(statement), true);
    }
    return BSH_RunEntered(context, run.Trust(), text);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int AP_ExecuteArgv(BshContext* context, int trust, int argc, const char* const* argv) {
  if (g_calls.IsBusy()) return -1;
  if (argc < 1 || !argv || !argv[0]) return 0;
  // Checked up front because BasicString and ArgvCopy read the words as strings.
  for (int i = 1; i < argc; ++i)
    if (!argv[i]) return 0;
  Run run(trust, "AP_ExecuteArgv");
  if (run.Trust() < 0) return 0;
  try {
    if (run.Trust() == BSH_TRUST_FULL) {
      if (g_calls.IsCatalogued(argv[0])) {
        std::string call = argv[0];
        // With the words Cmd, a and b this builds Cmd "a", "b": a blank before the first argument
        // and commas between the rest.
        for (int i = 1; i < argc; ++i) call += (i == 1 ? " " : ", ") + BasicString(argv[i]);
        return RunScript(context, Wrap(call.c_str()), std::strcmp(argv[0], "GroupWizard") != 0);
      }
      const char* statement = nullptr;
      if (g_calls.FindOverride(argv[0], &statement) && statement)
        return RunScript(context, Wrap(statement), true);
    }
    const ZXCommandEntry* e = BSH_FindBuiltin(context, argv[0]);
    if (!e) return 0;
    // A restricted run may call just the commands whose own entry is restricted; the word is
    // looked up first because the entry holds that level.
    if (run.Trust() == BSH_TRUST_RESTRICTED && e->trust != BSH_TRUST_RESTRICTED) {
      UT_Diagnostic("[AP_ExecuteArgv] ***Command not allowed here: %s***\n", e->word);
      return 0;
    }
    if (AP_RefuseCommandWhileFetching(e)) return 0;
    ArgvCopy copy(argc, argv);
    // A nonzero answer becomes 1, so that a handler's -1 is not taken for the busy answer above.
    return e->handler(context, argc, copy.argv.data()) != 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
