// The command executor: routing between scripts and the interpreter, argv
// entry, trust, deferred window work and exits, with a fake script engine.
#include "app/ap_execute.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_window.h"

namespace {

using Argv = std::vector<std::string>;

// The fake engine: catalogued routines, overrides and the sources it ran.
struct FakeEngine {
  int busy = 0;
  std::vector<std::string> catalogued;
  std::vector<std::pair<std::string, std::string>> overrides;
  std::vector<std::string> sources;
  void* owner = nullptr;
  std::vector<void*> ownersSeen;
  // Run inside a script, as the script's commands would.
  std::function<void()> during;
};
// The captureless lambdas in kFake reach their state only through this pointer, so it must be set
// before any of them runs.
FakeEngine* g_engine = nullptr;

// Stops at the first delimiter or at the terminator: a text without a delimiter comes back whole,
// and one that starts with a delimiter gives an empty word.
std::string FirstWord(const char* text, const char* delimiters) {
  const size_t n = std::strcspn(text, delimiters);
  return std::string(text, n);
}

// Filled by position, so the order here must follow the fields of AP_ExecutorScriptCalls.
const AP_ExecutorScriptCalls kFake = {
    [] { return g_engine->busy; },
    [](const char* text) { return int(std::strncmp(text, "#ENC#", 5) == 0); },
    [](const char* text) {
      // A dash does not end the word here, so "pan-up" is looked up whole, unlike in the override
      // lookup below.
      const std::string w = FirstWord(text, " \t\n");
      for (const auto& c : g_engine->catalogued)
        if (c == w) return 1;
      return 0;
    },
    [](const char* text, const char** statement) {
      while (*text == ' ' || *text == '-') ++text;
      const std::string w = FirstWord(text, " -");
      // Bound by reference because the statement handed back points into the stored string; a copy
      // would leave it dangling after the return.
      for (const auto& [word, st] : g_engine->overrides) {
        if (word == w) {
          *statement = st.c_str();
          return 1;
        }
      }
      return 0;
    },
    [](BshContext*, const char* source) {
      g_engine->sources.push_back(source);
      // The owner is noted while the script runs, since the executor may change it before the run
      // and put it back afterwards.
      g_engine->ownersSeen.push_back(g_engine->owner);
      if (g_engine->during) {
        // Moved into a local before the call, because the hook may start a nested script run that
        // comes back through this function.
        auto during = std::move(g_engine->during);
        during();
      }
      return 1;
    },
    [] { return g_engine->owner; },
    [](void* w) { g_engine->owner = w; }};

std::vector<Argv> g_calls;
// Copies the words into strings, so the records stay usable once the caller's vector is gone.
int Record(BshContext*, int argc, char** argv) {
  g_calls.emplace_back(argv, argv + argc);
  return 1;
}

// Takes words as options do: the handler owns its vector's order.
int Consume(BshContext*, int argc, char** argv) {
  // Recorded first, because the next two lines spoil the vector. They need a non-empty first word
  // and at least two slots.
  g_calls.emplace_back(argv, argv + argc);
  argv[0][0] = 'X';
  argv[1] = nullptr;
  return 1;
}

std::vector<OB_Window*> g_notified;
int AcceptWindowData(AP_WindowData*, void*) {
  return 1;
}

class Executor : public testing::Test {
 protected:
  // The order matters: g_engine is set before kFake is installed, the application exists before
  // its windows, and the hooks are in place before window data is created.
  void SetUp() override {
    g_engine = &engine_;
    g_calls.clear();
    g_notified.clear();
    AP_SetExecutorScriptCalls(&kFake);
    ASSERT_EQ(OB_CreateApplication(15), 0);
    WSYS_HookTable* hooks = WSYS_GetHookTable();
    hooks->InitWindowData = AcceptWindowData;
    hooks->NotifySheetListChanged = [](OB_Window* w, int) { g_notified.push_back(w); };
    hooks->GetNativeWindow = [](OB_Window* w, void** handle) {
      *handle = w;
      return 1;
    };
    for (OB_Window*& w : windows_) {
      ASSERT_EQ(OB_CreateWindow(&w), 0);
      ASSERT_EQ(AP_CreateWindowData(w, nullptr), 1);
    }
    AP_SetTargetMode(4);
    // The second window is the target, so a test can tell "the target window" from "the first
    // window".
    AP_SetAllTargetWindows(windows_[1]);
    ctx_ = BSH_NewContext();
    // Only "openfile" asks for full trust; the restricted tests rely on the other three being open
    // to restricted runs.
    const ZXCommandEntry rows[] = {{"zoom", &Record, -1, BSH_TRUST_RESTRICTED},
                                   {"rec", &Record, -1, BSH_TRUST_RESTRICTED},
                                   {"consume", &Consume, -1, BSH_TRUST_RESTRICTED},
                                   {"openfile", &Record, -1, BSH_TRUST_FULL}};
    for (const auto& r : rows) BSH_AddBuiltin(ctx_, &r);
  }
  // Window data goes while the hooks and the application still exist, and the script calls are
  // removed before g_engine becomes null.
  void TearDown() override {
    BSH_FreeContext(ctx_);
    for (OB_Window* w : windows_) AP_DestroyWindowData(w);
    AP_SetAllTargetWindows(nullptr);
    WSYS_ClearHookTable();
    OB_DestroyApplication();
    AP_SetExecutorScriptCalls(nullptr);
    g_engine = nullptr;
  }
  FakeEngine engine_;
  OB_Window* windows_[2] = {};
  BshContext* ctx_ = nullptr;
};

// Builds the source expected when the executor turns one statement into a script: "PanLeft"
// becomes "Sub Main\nPanLeft\nEnd Sub\n".
std::string Wrapped(const std::string& s) {
  return "Sub Main\n" + s + "\nEnd Sub\n";
}

TEST_F(Executor, Routing) {
  engine_.catalogued = {"Tour", "zoom"};
  engine_.overrides = {{"zoom", "ZoomTwice"}, {"pan", "PanLeft"}};
  const std::string longCall = "Tour " + std::string(5000, 'a');
  struct Case {
    const char* name;
    std::string text;
    int result;
    std::vector<std::string> sources;
    std::vector<Argv> calls;
  };
  // Each row fills either sources or calls, never both: a text goes to the script engine or to the
  // interpreter. "rec append sub" counts as a script because "append sub" contains "end sub",
  // while "rec end" has nothing after its "end".
  const Case cases[] = {
      {"interpreter text", "rec -in", 1, {}, {{"rec", "-in"}}},
      {"script source", "Sub Main\n  rec\nEnd Sub", 1, {"Sub Main\n  rec\nEnd Sub"}, {}},
      {"end sub split over words", "rec append sub", 1, {"rec append sub"}, {}},
      {"end function in mixed case", "x\nEND   Function \r\n", 1, {"x\nEND   Function \r\n"}, {}},
      {"end at the very end is not enough", "rec end", 1, {}, {{"rec", "end"}}},
      {"enciphered source", "#ENC#abc", 1, {"#ENC#abc"}, {}},
      {"catalogue before override", "zoom -in", 1, {Wrapped("zoom -in")}, {}},
      {"override drops the options", "pan -up 3", 1, {Wrapped("PanLeft")}, {}},
      {"override by prefix word", "pan-up", 1, {Wrapped("PanLeft")}, {}},
      {"long catalogued text whole", longCall, 1, {Wrapped(longCall)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both records accumulate, so they are emptied for each row.
    engine_.sources.clear();
    g_calls.clear();
    EXPECT_EQ(AP_ExecuteCommand(ctx_, c.text.c_str()), c.result);
    EXPECT_EQ(engine_.sources, c.sources);
    EXPECT_EQ(g_calls, c.calls);
  }
}

TEST_F(Executor, BusyEngineRefusesAndEventBusyIsRestored) {
  engine_.busy = 1;
  // A busy engine gives -1, distinct from the 0 of a failed command, and no handler is reached.
  EXPECT_EQ(AP_ExecuteCommand(ctx_, "rec a"), -1);
  const char* argv[] = {"rec", "a"};
  EXPECT_EQ(AP_ExecuteArgv(ctx_, BSH_TRUST_FULL, 2, argv), -1);
  EXPECT_TRUE(g_calls.empty());
  engine_.busy = 0;
  AP_SetEventBusy(0);
  // The handler returns the flag itself, so a result of 1 from the run proves the flag was set
  // while the command executed.
  const ZXCommandEntry probe = {"probe", [](BshContext*, int, char**) { return AP_GetEventBusy(); },
                                -1, 0};
  BSH_AddBuiltin(ctx_, &probe);
  EXPECT_EQ(AP_ExecuteCommand(ctx_, "probe"), 1);
  EXPECT_EQ(AP_GetEventBusy(), 0);
}

TEST_F(Executor, ScriptOwnerIsTheTargetWindowButNotForTheGroupWizard) {
  engine_.catalogued = {"Tour", "GroupWizard"};
  // Any non-null pointer that is not a window will do; it shows whether the owner was replaced and
  // later restored.
  void* before = &engine_;
  engine_.owner = before;
  AP_ExecuteCommand(ctx_, "Tour");
  AP_ExecuteCommand(ctx_, "GroupWizard");
  EXPECT_EQ(engine_.ownersSeen, (std::vector<void*>{windows_[1], before}));
  EXPECT_EQ(engine_.owner, before);
}

TEST_F(Executor, DeferredWorkIsDoneOnceAfterTheOutermostScript) {
  engine_.catalogued = {"Outer", "Inner"};
  engine_.during = [this] {
    // Both flags are set before the nested run. That run must neither notify nor clear them, as
    // only the end of "Outer" does the deferred work.
    for (OB_Window* w : windows_) AP_GetWindowData(w)->DeferredRedraw = 1;
    // A nested script run must not lose what the outer run deferred.
    AP_ExecuteCommand(ctx_, "Inner");
    EXPECT_TRUE(g_notified.empty());
    // Marks this window a second time, yet it is expected only once in g_notified.
    AP_GetWindowData(windows_[0])->DeferredRedraw = 1;
  };
  AP_GetWindowData(windows_[0])->DeferredRedraw = 1;  // stale: cleared at the start
  EXPECT_EQ(AP_ExecuteCommand(ctx_, "Outer"), 1);
  EXPECT_EQ(g_notified, (std::vector<OB_Window*>{windows_[0], windows_[1]}));
  for (OB_Window* w : windows_) EXPECT_EQ(AP_GetWindowData(w)->DeferredRedraw, 0);
}

TEST_F(Executor, ArgvRunsWordsAsGiven) {
  // With x defined, any expansion would show up as "5" in place of "$x". Likewise "a;b" must not
  // split, the quotes must survive and the empty word must still count.
  BSH_SetVariable(ctx_, "x", "5");
  const char* argv[] = {"rec", "$x", "a;b", "\"q\"", ""};
  EXPECT_EQ(AP_ExecuteArgv(ctx_, BSH_TRUST_FULL, 5, argv), 1);
  EXPECT_EQ(g_calls, (std::vector<Argv>{{"rec", "$x", "a;b", "\"q\"", ""}}));
  // The handler works on copies.
  const char* words[] = {"consume", "-file"};
  EXPECT_EQ(AP_ExecuteArgv(ctx_, BSH_TRUST_FULL, 2, words), 1);
  EXPECT_STREQ(words[0], "consume");
  EXPECT_STREQ(words[1], "-file");
  const char* unknown[] = {"nosuch"};
  EXPECT_EQ(AP_ExecuteArgv(ctx_, BSH_TRUST_FULL, 1, unknown), 0);
  // A count of 0 fails even though argv itself holds words.
  EXPECT_EQ(AP_ExecuteArgv(ctx_, BSH_TRUST_FULL, 0, argv), 0);
}

TEST_F(Executor, ArgvCataloguedRoutineGetsItsWordsAsStrings) {
  engine_.catalogued = {"Tour"};
  const char* argv[] = {"Tour", "a \"b\"", "x\ny"};
  EXPECT_EQ(AP_ExecuteArgv(ctx_, BSH_TRUST_FULL, 3, argv), 1);
  // In a script string a quote is written twice, and a line feed cannot stand inside the literal,
  // so "x\ny" becomes two literals joined through Chr(10). Commas separate the arguments.
  EXPECT_EQ(engine_.sources,
            (std::vector<std::string>{Wrapped("Tour \"a \"\"b\"\"\", \"x\" & Chr(10) & \"y\"")}));
}

TEST_F(Executor, RestrictedRunsNeverReachScripts) {
  // "zoom" is catalogued and "rec" is overridden, so with full trust both would go to scripts;
  // here they must reach the built-in handlers instead.
  engine_.catalogued = {"zoom", "Tour"};
  engine_.overrides = {{"rec", "Other"}};
  testing::internal::CaptureStderr();
  EXPECT_EQ(AP_ExecuteCommandWithTrust(ctx_, BSH_TRUST_RESTRICTED, "zoom -in; rec a"), 1);
  EXPECT_EQ(AP_ExecuteCommandWithTrust(ctx_, BSH_TRUST_RESTRICTED, "Sub Main\nEnd Sub"), 0);
  EXPECT_EQ(AP_ExecuteCommandWithTrust(ctx_, BSH_TRUST_RESTRICTED, "openfile -file /etc/passwd"),
            0);
  const char* argv[] = {"openfile", "-file", "x"};
  EXPECT_EQ(AP_ExecuteArgv(ctx_, BSH_TRUST_RESTRICTED, 3, argv), 0);
  // Catalogued but not a built-in command, so a restricted run has nothing to execute.
  const char* tour[] = {"Tour"};
  EXPECT_EQ(AP_ExecuteArgv(ctx_, BSH_TRUST_RESTRICTED, 1, tour), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(engine_.sources.empty());
  EXPECT_EQ(g_calls, (std::vector<Argv>{{"zoom", "-in"}, {"rec", "a"}}));
}

int g_depth = 0;
BshContext* g_ctx = nullptr;

// A group action that executes itself, through the argv entry.
int ExecuteSelf(BshContext* ctx, int, char**) {
  ++g_depth;
  const char* argv[] = {"again"};
  // Passes the inner result up, so the refusal at the cap reaches the outermost caller as 0.
  // Asking for full trust here does not lift the limit of the restricted run around it.
  return AP_ExecuteArgv(ctx, BSH_TRUST_FULL, 1, argv);
}

TEST_F(Executor, SelfExecutingActionStopsAtTheCap) {
  const ZXCommandEntry again = {"again", &ExecuteSelf, -1, BSH_TRUST_RESTRICTED};
  BSH_AddBuiltin(ctx_, &again);
  g_depth = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(AP_ExecuteCommandWithTrust(ctx_, BSH_TRUST_RESTRICTED, "again"), 0);
  testing::internal::GetCapturedStderr();
  // The text's run and the argv runs each count one level.
  EXPECT_EQ(g_depth, BSH_RESTRICTED_DEPTH_MAX);
  // Every level must be given back, including those unwound after the refusal; otherwise later
  // runs would start nearer the cap.
  EXPECT_EQ(BSH_GetRunDepth(), 0);
}

int g_exits = 0;
// Frees the very context that runs the text, so calling it before the run has ended would leave
// the interpreter using freed memory.
int FreeContextOnExit(int, int) {
  ++g_exits;
  BSH_FreeContext(g_ctx);
  g_ctx = nullptr;
  return 0;
}

TEST_F(Executor, ExitInsideATextWaitsForTheRunToEnd) {
  // A context of its own, because the exit frees it and TearDown still frees ctx_.
  g_ctx = BSH_NewContext();
  const ZXCommandEntry rows[] = {
      {"rec", &Record, -1, 0},
      {"exitcmd", [](BshContext*, int, char**) { return BSH_DeferExit(&FreeContextOnExit, 1, 3); },
       -1, 0}};
  for (const auto& r : rows) BSH_AddBuiltin(g_ctx, &r);
  g_exits = 0;
  EXPECT_EQ(AP_ExecuteCommand(g_ctx, "rec a; exitcmd; rec b"), 1);
  EXPECT_EQ(g_exits, 1);
  EXPECT_EQ(g_ctx, nullptr);
  // "rec b" is missing: the deferred exit ends the text after the command that asked for it.
  EXPECT_EQ(g_calls, (std::vector<Argv>{{"rec", "a"}}));
  EXPECT_EQ(AP_GetEventBusy(), 0);
}

}  // namespace
