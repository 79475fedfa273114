/*
 * Runs BASIC scripts through the engine's public calls and checks what they leave behind: recorded
 * command calls, message boxes, prompts, standard error text and the run's result. The fixture
 * builds an application, one window and a command context, puts captureless lambdas into the
 * window system's hook table and starts the engine on a small command table. Handlers and hooks
 * write to file-level vectors, which a test reads after the run, so that state has to be emptied
 * before each use. Some tests stop and restart the engine themselves to see what it reads or
 * builds at its start. The order in SetUp and TearDown matters, because the engine, the context
 * and the window record lean on one another.
 */
#include "script/ap_basic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/ap_hotspot.h"
#include "app/ap_reply.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "bsh/bsh.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_window.h"
#include "script/ap_script.h"
#include "app/ap_picklist.h"
#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "model/ob_create.h"
#include "model/ob_sheet.h"

namespace {

using Argv = std::vector<std::string>;

// One entry per call of a recording command, with the command word at index 0: the script line rec
// "ran" leaves {"rec", "ran"}.
std::vector<Argv> g_calls;
// Copies the arguments into strings, so the tests can read them after the run has ended. The 1 it
// returns is what a script sees as True; Fail below returns 0 for False.
int Record(BshContext*, int argc, char** argv) {
  g_calls.emplace_back(argv, argv + argc);
  return 1;
}
int Fail(BshContext*, int, char**) {
  return 0;
}

// A message box or a yes/no question. A question is stored with kind -1 and leaves window null; a
// message box keeps the kind and window it was raised with.
struct Box {
  std::string text, title;
  int kind;
  OB_Window* window = nullptr;
};
std::vector<Box> g_boxes;

int g_exits = 0;
// Handed to BSH_DeferExit by exitcmd. It counts instead of ending the process, so a test can see
// that the exit came through exactly once.
int CountExit(int, int) {
  ++g_exits;
  return 1;
}

// The source that the commands nested and runscript run. SetUp does not reset it, so a test sets
// it before it calls either.
std::string g_nested;
// Runs a script from inside a command, as a catalogued routine would.
int Nested(BshContext* context, int, char**) {
  return AP_RunScriptSource(context, g_nested.c_str());
}

// A query that captures its values while a script runs.
int Capture(BshContext*, int, char**) {
  // Gives 0 when capture is off, so the command only succeeds when a query of a script asked for
  // its values.
  if (!AP_GetScriptCapture()) return 0;
  AP_ClearCaptureBuffers();
  // Offers twelve integers, 0 to 110, on purpose more than can be read back: the test on captured
  // values finds 90 at index 9 and an error at index 10.
  for (int i = 0; i < 12; ++i) AP_CaptureInteger(i * 10);
  AP_CaptureSingle(2.5f);
  AP_CapturePoint(1.25f, -4.0f);
  AP_CaptureString("captured text");
  return 1;
}

struct Prompt {
  std::string text;
  int area;  // 0 prompt area, 1 report area
};
std::vector<Prompt> g_prompts;
// What the AskYesNo hook returns, in the window system's numbering rather than the script's. Tests
// change it between runs.
int g_answer = 0;

// Each word is tied to a handler and to the trust it needs. Only openfile and exitcmd ask for full
// trust, which gives the trust test a command that restricted text may not reach. The entry with a
// null word ends the table, and the loop in SetUp stops on it.
const ZXCommandEntry kCommands[] = {
    {"capture", &Capture, -1, BSH_TRUST_RESTRICTED},
    {"rec", &Record, -1, BSH_TRUST_RESTRICTED},
    {"fail", &Fail, -1, BSH_TRUST_RESTRICTED},
    {"zoom-in", &Record, -1, BSH_TRUST_RESTRICTED},
    {"print", &Record, -1, BSH_TRUST_RESTRICTED},
    {"openfile", &Record, -1, BSH_TRUST_FULL},
    {"exitcmd", [](BshContext*, int, char**) { return BSH_DeferExit(&CountExit, 1, 3); }, -1,
     BSH_TRUST_FULL},
    {"nested", &Nested, -1, BSH_TRUST_RESTRICTED},
    {"runscript", &Nested, -1, BSH_TRUST_RESTRICTED},
    {nullptr, nullptr, 0, 0}};

// Reports success without building anything native, so that AP_CreateWindowData works on a
// headless window.
int AcceptWindowData(AP_WindowData*, void*) {
  return 1;
}

std::string Data(const char* name) {
  return std::string(PW_TEST_SOURCE_DIR) + "/data/" + name;
}

// Holds one window as the target of all commands and an engine started on kCommands. A test that
// stops the engine may leave it stopped, since TearDown's own stop also runs then.
class Script : public testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_boxes.clear();
    g_exits = 0;
    ASSERT_EQ(OB_CreateApplication(15), 0);
    // The hooks go in before the window and its record are made, because InitWindowData must be in
    // place by the time AP_CreateWindowData runs.
    WSYS_HookTable* hooks = WSYS_GetHookTable();
    hooks->InitWindowData = AcceptWindowData;
    hooks->MessageBox = [](OB_Window* w, const char* text, const char* title, int kind) {
      g_boxes.push_back({text, title, kind, w});
      return 1;
    };
    hooks->AskYesNo = [](OB_Window*, const char* text, const char* title, int) {
      g_boxes.push_back({text, title, -1});
      return g_answer;
    };
    hooks->SetPromptAreaText = [](OB_Window*, const char* text) {
      g_prompts.push_back({text, 0});
    };
    hooks->SetReportAreaText = [](OB_Window*, const char* text) {
      g_prompts.push_back({text, 1});
    };
    hooks->IsWindowOpen = [](OB_Window*) { return 1; };
    g_prompts.clear();
    g_answer = 0;
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
    ASSERT_EQ(AP_CreateWindowData(window_, nullptr), 1);
    AP_SetTargetMode(4);
    AP_SetAllTargetWindows(window_);
    ctx_ = BSH_NewContext();
    // The same table goes to the context here and to the engine below. A script can thus reach a
    // command by its BASIC name or as command text through ZX_Execute, and both ways end in the
    // same handlers.
    for (const ZXCommandEntry* e = kCommands; e->word; ++e) BSH_AddBuiltin(ctx_, e);
    AP_SetCommandContext(ctx_);
    // Set before the engine starts and unset in TearDown, so that no later test inherits it.
    setenv("PICTORA_BASICSCRIPT", (std::string(PW_TEST_SOURCE_DIR) + "/data").c_str(), 1);
    ASSERT_EQ(AP_BasicScriptInit(kCommands), 1);
  }
  // Takes things down from the engine outwards: the engine stops while context and window still
  // exist, and the context is withdrawn before it is freed. GoogleTest also calls this after a
  // failed assertion, so variables set by a test that returned early are unset here too.
  void TearDown() override {
    AP_StopBasicScript();
    unsetenv("PICTORA_BASICSCRIPT");
    unsetenv("PICTORA_RUNTIME");
    AP_SetCommandContext(nullptr);
    BSH_FreeContext(ctx_);
    AP_DestroyWindowData(window_);
    AP_SetAllTargetWindows(nullptr);
    WSYS_ClearHookTable();
    OB_DestroyApplication();
  }
  // Runs a source; its standard error lines in err.
  int Run(const std::string& source, std::string* err = nullptr) {
    // GoogleTest allows one standard error capture at a time, so a test that captures by itself
    // must not call Run or RunFile before it has collected its text. Without err the text is
    // dropped.
    testing::internal::CaptureStderr();
    const int result = AP_RunScriptSource(ctx_, source.c_str());
    const std::string text = testing::internal::GetCapturedStderr();
    if (err) *err = text;
    return result;
  }
  // Takes a bare name from the data directory and goes through the path entry point, which, unlike
  // the call in Run, is given no context.
  int RunFile(const char* name, std::string* err = nullptr) {
    testing::internal::CaptureStderr();
    const int result = AP_RunScriptPath(Data(name).c_str());
    const std::string text = testing::internal::GetCapturedStderr();
    if (err) *err = text;
    return result;
  }
  OB_Window* window_ = nullptr;
  BshContext* ctx_ = nullptr;
};

std::string Main(const std::string& body) {
  return "Sub Main\n" + body + "\nEnd Sub\n";
}

TEST_F(Script, CommandFormsExecuteAndConstants) {
  std::string err;
  ASSERT_EQ(RunFile("commands.bas", &err), 1) << err;
  ASSERT_GE(g_calls.size(), 5u);
  EXPECT_EQ(g_calls[0], Argv{"rec"});
  EXPECT_EQ(g_calls[1], (Argv{"rec", "a", "b c"}));
  // The command word plus thirty arguments makes 31 entries, so index 30 holds the last argument,
  // "30".
  ASSERT_EQ(g_calls[2].size(), 31u);
  EXPECT_EQ(g_calls[2][30], "30");
  EXPECT_EQ(g_calls[3], (Argv{"rec", "fn"}));
  EXPECT_EQ(g_calls[4], (Argv{"rec", "quoted one", "two"}));
  for (const char* line : {"rec gave True", "fail gave False", "execute ok", "execute error",
                           "bdr error", "no connection", "1791"})
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
  EXPECT_EQ(RunFile("status.bas"), 0);
}

TEST_F(Script, PrintIsTheStatementAndTheCommandRunsThroughExecute) {
  std::string err;
  EXPECT_EQ(Run(Main("Print \"to stderr\"\nZX_Execute \"print page\""), &err), 1);
  EXPECT_NE(err.find("to stderr"), std::string::npos) << err;
  // One call only: the Print statement wrote its text to standard error without reaching the
  // command of the same word, which ran only as text given to ZX_Execute.
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], (Argv{"print", "page"}));
}

TEST_F(Script, ReturnStatusTable) {
  // The script's status and the run's result count in opposite ways: status 0 gives result 1, and
  // a status other than 0 gives result 0. The last row shows that a later ZX_OK replaces an
  // earlier error, so only the final status counts.
  const struct {
    const char* body;
    int result;
  } cases[] = {
      {"", 1},
      {"ZX_SetReturnStatus 0", 1},
      {"ZX_SetReturnStatus ZX_ERROR", 0},
      {"ZX_SetReturnStatus 1", 0},
      {"ZX_SetReturnStatus ZX_ERROR\nZX_SetReturnStatus ZX_OK", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(Main(c.body)), c.result) << c.body;
}

TEST_F(Script, NestedRunSharesTheStatus) {
  g_nested = Main("ZX_SetReturnStatus ZX_ERROR");
  // The outer run's status is what the nested run left.
  EXPECT_EQ(Run(Main("nested")), 0);
  // The outer script sets an error first, then runs an empty script. The result is 1, so beginning
  // the nested run put the shared status back to success.
  g_nested = Main("");
  EXPECT_EQ(Run(Main("ZX_SetReturnStatus ZX_ERROR\nnested")), 1);
}

TEST_F(Script, RunawayScriptEndsByTheBudgetAndTheViewerGoesOn) {
  // A budget of 0 is refused and does not lift the limit set just before, since the runaway script
  // below still ends.
  ASSERT_EQ(AP_SetScriptStepBudget(200000), 1);
  EXPECT_EQ(AP_SetScriptStepBudget(0), 0);
  std::string err;
  // A runtime error does not by itself make the result 0. The failure shows in the message and the
  // box, while the return status was never set to an error.
  EXPECT_EQ(RunFile("runaway.bas", &err), 1);
  EXPECT_NE(err.find("Runtime error 18 on line 3"), std::string::npos) << err;
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].title, "BasicScript Runtime Error");
  // The next script runs as usual.
  EXPECT_EQ(Run(Main("rec \"after\"")), 1);
  ASSERT_EQ(g_calls.size(), 1u);
  // The run cut short by the budget must also have been counted out again, or a deferred exit
  // would wait for a run that no longer exists.
  EXPECT_EQ(BSH_GetRunDepth(), 0);
}

TEST_F(Script, StartedEngineIsMadeAtItsFirstUse) {
  // A start made ready at the first script, routine list or budget; a stop
  // before any of them leaves no engine.
  const std::string rec = Main("rec \"x\"");
  std::vector<std::string> names;
  // Ends the engine SetUp started, so that the starts below are the ones under test. Each is
  // followed by a different first use: a script, a routine list, a budget and, for the last, none.
  AP_StopBasicScript();
  ASSERT_EQ(AP_StartScriptEngine(kCommands), 1);
  EXPECT_EQ(Run(rec), 1);
  AP_StopBasicScript();
  ASSERT_EQ(AP_StartScriptEngine(kCommands), 1);
  EXPECT_TRUE(AP_ListScriptRoutines("Sub Two\nEnd Sub\n", "two.bas", &names));
  EXPECT_EQ(names, std::vector<std::string>{"Two"});
  AP_StopBasicScript();
  ASSERT_EQ(AP_StartScriptEngine(kCommands), 1);
  EXPECT_EQ(AP_SetScriptStepBudget(500), 1);
  AP_StopBasicScript();
  ASSERT_EQ(AP_StartScriptEngine(kCommands), 1);
  AP_StopBasicScript();
  // With no engine the three entry points report failure: 0, false and 0.
  EXPECT_EQ(Run(rec), 0);
  EXPECT_FALSE(AP_ListScriptRoutines("Sub Two\nEnd Sub\n", "two.bas", &names));
  EXPECT_EQ(AP_SetScriptStepBudget(500), 0);
  // Only the first run got as far as its command; the one after the last stop left no call.
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], (Argv{"rec", "x"}));
}

TEST_F(Script, RegistryFileSetsTheDefaultBudget) {
  char dir[] = "/tmp/pw_script_XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so dir has to be a writable array and
  // not a pointer to a literal.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/registry.ini";
  // The stream is a temporary that closes at the end of this statement, so the file is complete on
  // disk before the engine reads it.
  std::ofstream(file) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Pictora Browser Netscape "
                         "Plugin\\7.0]\nScriptStepBudget=5000\n";
  const char* old = std::getenv("PLOTWING_REGISTRY");
  // Copied before setenv, which may invalidate the pointer getenv returned. Afterwards old only
  // tells whether the variable existed, and saved holds its value.
  const std::string saved = old ? old : "";
  setenv("PLOTWING_REGISTRY", file.c_str(), 1);
  // The budget is taken from the file when the engine starts, so each new content needs a stop and
  // a fresh start.
  AP_StopBasicScript();
  ASSERT_EQ(AP_BasicScriptInit(kCommands), 1);
  std::string err;
  // One loop serves both halves: 100000 passes go well beyond 5000 steps and end in runtime error
  // 18, yet they fit within the engine's own default.
  const std::string loop = Main("Dim i As Long\nFor i = 1 To 100000\nNext i");
  Run(loop, &err);
  EXPECT_NE(err.find("Runtime error 18"), std::string::npos) << err;
  // A value that is no positive number leaves the engine's default.
  std::ofstream(file) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Pictora Browser Netscape "
                         "Plugin\\7.0]\nScriptStepBudget=-3\n";
  AP_StopBasicScript();
  ASSERT_EQ(AP_BasicScriptInit(kCommands), 1);
  Run(loop, &err);
  EXPECT_EQ(err.find("Runtime error"), std::string::npos) << err;
  if (old) {
    setenv("PLOTWING_REGISTRY", saved.c_str(), 1);
  } else {
    unsetenv("PLOTWING_REGISTRY");
  }
  std::remove(file.c_str());
  rmdir(dir);
}

TEST_F(Script, ExitDuringARunWaitsForItsEnd) {
  EXPECT_EQ(Run(Main("exitcmd\nrec \"still here\"")), 1);
  // The exit was asked for in the middle of the script, and CountExit has run once by the time the
  // outermost run is over.
  EXPECT_EQ(g_exits, 1);
  EXPECT_EQ(BSH_GetRunDepth(), 0);
}

TEST_F(Script, CompileErrorShowsItsBoxAndBothLines) {
  std::string err;
  EXPECT_EQ(Run("Sub Main\nIf\nEnd Sub\n", &err), 0);
  EXPECT_NE(err.find("Compiler error"), std::string::npos) << err;
  EXPECT_NE(err.find("Error "), std::string::npos) << err;
  EXPECT_NE(err.find(" in line 2, col "), std::string::npos) << err;
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].title, "BasicScript Compile Error");
}

TEST_F(Script, RestrictedTextsNeverRunScripts) {
  g_nested = Main("openfile \"x\"");
  testing::internal::CaptureStderr();
  // The trust given to the outer text carries into the script: runscript itself is open to
  // restricted text, but the openfile inside it is refused.
  BSH_RunWithTrust(ctx_, BSH_TRUST_RESTRICTED, "runscript");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_NE(err.find("not allowed"), std::string::npos) << err;
  // Under full trust the same text runs the script and its command.
  BSH_RunWithTrust(ctx_, BSH_TRUST_FULL, "runscript");
  // Exactly one, because the restricted attempt before it recorded nothing.
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(Script, OverridesTable) {
  std::string err;
  ASSERT_EQ(RunFile("overrides.bas", &err), 1) << err;
  const char* statement = nullptr;
  // An override answers for its word alone, with arguments, after leading blanks and for words
  // that continue with a hyphen. A word that merely begins with the same letters, as panx does for
  // pan, is not matched.
  const struct {
    const char* text;
    int found;
    const char* statement;
  } cases[] = {
      {"pan", 1, "rec \"panned\""},
      {"pan -x 3", 1, "rec \"panned\""},
      {"  pan-left", 1, "rec \"panned\""},
      {"panx", 0, nullptr},
      {"zoom", 0, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AP_FindCommandOverride(c.text, &statement), c.found) << c.text;
    // The pointer is compared only where a match is expected; for the other rows the found flag
    // alone counts.
    if (c.statement) {
      EXPECT_STREQ(statement, c.statement) << c.text;
    }
  }
  // The table above has shown that zoom has no override yet. Once it is added, zoom-in is matched
  // through the hyphen rule.
  ASSERT_EQ(AP_AddCommandOverride("zoom", "rec \"zoomed\""), 1);
  EXPECT_EQ(AP_FindCommandOverride("zoom-in", &statement), 1);
  EXPECT_STREQ(statement, "rec \"zoomed\"");
}

TEST_F(Script, ValuesOfEventsAndFPoint2d) {
  // The names of the group action that runs, and the last point of a
  // hotspot event, as the hotspot unit keeps them.
  AP_SetScriptGroupName("H1");
  AP_SetScriptActionName("L2");
  AP_SetScriptPoint(nullptr, 1.5f, -2.25f);
  std::string err;
  EXPECT_EQ(RunFile("values.bas", &err), 1) << err;
  // The names are withdrawn as soon as the script has run, so that they do not show up in a later
  // one.
  AP_SetScriptGroupName(nullptr);
  AP_SetScriptActionName(nullptr);
  // Coordinates come out with six decimals: 1.5 is printed as 1.500000 and -2.25 as -2.250000.
  EXPECT_NE(err.find("H1|L2|1.500000|-2.250000"), std::string::npos) << err;
  EXPECT_NE(err.find("[]"), std::string::npos) << err;
  EXPECT_NE(err.find("-0.5"), std::string::npos) << err;
}

TEST_F(Script, FileWithAQuoteInItsPathRunsAsAValue) {
  char dir[] = "/tmp/pw_script_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // The file name holds a quote, a closing parenthesis and a line break, followed by what would be
  // a rec statement. If the path were pasted into script source, that rest would become a line of
  // its own; handled as a value, it only names the file.
  const std::string path = std::string(dir) + "/a\")\nrec \"injected.bas";
  std::ofstream(path) << Main("rec \"ran\"");
  setenv("PICTORA_RUNTIME", dir, 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(AP_RunScriptPath(path.c_str()), 1);
  testing::internal::GetCapturedStderr();
  // The single call comes from the file's own text, which shows that nothing in the path was run.
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], (Argv{"rec", "ran"}));
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace

namespace {

TEST_F(Script, CapturedValuesFromIndexZero) {
  std::string err;
  EXPECT_EQ(RunFile("captured.bas", &err), 1) << err;
  // Print keeps a place for the sign, hence the blank before 0, 90 and 2.5, while -4 follows its
  // comma directly.
  for (const char* line : {"int0= 0", "int9= 90", "int10 error", "single= 2.5",
                           "point= 1.25 ,-4", "string=captured text", "string1 error"})
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
  // Capture is off again after the call.
  EXPECT_EQ(AP_GetScriptCapture(), 0);
}

TEST_F(Script, QuestionStatementAndPromptTexts) {
  std::string err;
  EXPECT_EQ(RunFile("prompts.bas", &err), 1) << err;
  EXPECT_NE(err.find("question= 5"), std::string::npos) << err;
  EXPECT_NE(err.find("prompt= 0"), std::string::npos) << err;
  EXPECT_NE(err.find("status= 0"), std::string::npos) << err;
  ASSERT_EQ(g_boxes.size(), 3u);
  EXPECT_EQ(g_boxes[0].title, "Yes/No?");
  EXPECT_EQ(g_boxes[1].kind, 1);
  EXPECT_EQ(g_boxes[2].kind, 0);
  ASSERT_EQ(g_prompts.size(), 2u);
  EXPECT_EQ(g_prompts[0].text, "Pick a point");
  EXPECT_EQ(g_prompts[0].area, 0);
  EXPECT_EQ(g_prompts[1].text, "Counting");
  EXPECT_EQ(g_prompts[1].area, 1);
  // Pairs the window system's answer with the value the script receives: 6 arrives as 2, and 0
  // arrives as 5. The script sets ZX_ERROR when the value differs, so a result of 1 means that the
  // pair holds.
  const struct {
    int answer, result;
  } answers[] = {{3, 0}, {2, 1}, {6, 2}, {0, 5}};
  for (const auto& a : answers) {
    g_answer = a.answer;
    EXPECT_EQ(Run(Main("If ZX_PromptQuestion(\"q\", \"t\", 1) <> " + std::to_string(a.result) +
                       " Then ZX_SetReturnStatus ZX_ERROR")),
              1)
        << a.answer;
  }
}

}  // namespace

namespace {

TEST_F(Script, WindowQueries) {
  window_->properties.name = strdup("first");
  OB_Window* second = nullptr;
  ASSERT_EQ(OB_CreateWindow(&second), 0);
  second->properties.name = strdup("second");
  AP_SetQuerySeparator(",");
  std::string err;
  EXPECT_EQ(RunFile("queries.bas", &err), 1) << err;
  EXPECT_NE(err.find("target=first"), std::string::npos) << err;
  // The names are joined with the separator set above, in the order the windows were made, and the
  // number after # is their count.
  EXPECT_NE(err.find("windows=first,second# 2"), std::string::npos) << err;
  EXPECT_NE(err.find("dirs=[]"), std::string::npos) << err;
  OB_DestroyWindow(second);
}

}  // namespace

#include "app/ap_filedialog.h"

namespace {

// One line for each prompt raised, in order. SetUp leaves it alone, so the tests that use it clear
// it first.
std::vector<std::string> g_dialogs;

TEST_F(Script, PromptRoutinesWithScriptedAnswers) {
  WSYS_HookTable* hooks = WSYS_GetHookTable();
  g_dialogs.clear();
  // Notes the start value and the range before the answer overwrites the value, which is how the
  // expected line still shows 7 while the script reads 42.
  hooks->PromptInteger = [](OB_Window*, int* value, int min, int max, const char* title,
                            const char* text, const char*) {
    g_dialogs.push_back(std::string(text) + "|" + title + "|" + std::to_string(*value) + "|" +
                        std::to_string(min) + ".." + std::to_string(max));
    *value = 42;
    return 1;
  };
  hooks->PromptString = [](OB_Window*, char* out, int width, const char*, const char* text,
                           const char*, int) {
    g_dialogs.push_back(std::string(text) + "|" + std::to_string(width));
    std::snprintf(out, static_cast<size_t>(width), "typed");
    return 1;
  };
  hooks->PromptScalar = [](OB_Window*, float* value, double, double, const char*, const char* text,
                           const char*) {
    g_dialogs.push_back(text);
    *value = 0.5f;
    return 1;
  };
  // The buffer arrives holding the present text, and the hook extends it in place: "first" is
  // noted and "first more" goes back.
  hooks->PromptText = [](OB_Window*, char* out, int, int, const char*, const char*, const char*) {
    g_dialogs.push_back(std::string("text:") + out);
    std::strcat(out, " more");
    return 1;
  };
  // Answers only the request for the folder "./". The later one for /tmp gets 0, which the script
  // reports as cancelled. The quotes in the returned path check that it reaches the script
  // unchanged.
  hooks->FileDialog = [](OB_Window*, AP_FileDialogRequest* r) {
    g_dialogs.push_back(std::string(r->title) + "|" + r->folder + "|" + r->pattern);
    if (std::string(r->folder) != "./") return 0;
    r->path = strdup("./drawings/a \"b\".cgm");
    return 1;
  };
  std::string err;
  EXPECT_EQ(RunFile("dialogs.bas", &err), 1) << err;
  for (const char* line : {"int= 42", "string=typed", "scalar= 0.5", "text=first more",
                           "path=./drawings/a \"b\".cgm", "cancelled"})
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
  // The window system's prompts take the getters' title first, then the text.
  const std::vector<std::string> want = {"How many?|Count|7|0..100",
                                         "Enter string:|81",
                                         "Enter scalar:",
                                         "text:first",
                                         "BasicScript Prompt Filename|./|*.*",
                                         "Open|/tmp|*.cgm"};
  EXPECT_EQ(g_dialogs, want);
}

}  // namespace

namespace {

TEST_F(Script, PromptListGivesThePosition) {
  g_dialogs.clear();
  // Sets the position and leaves the choices alone; the script prints that same number as its
  // index.
  WSYS_GetHookTable()->PromptEnumeration = [](OB_Window*, int* choice, const char* const* choices,
                                              int count, const char* title, const char* text) {
    std::string line = std::string(title) + "|" + text;
    for (int i = 0; i < count; ++i) line += "|" + std::string(choices[i]);
    g_dialogs.push_back(line);
    *choice = 2;
    return 1;
  };
  std::string err;
  EXPECT_EQ(RunFile("choices.bas", &err), 1) << err;
  EXPECT_NE(err.find("index= 2"), std::string::npos) << err;
  EXPECT_NE(err.find("grid refused"), std::string::npos) << err;
  // A single line, so the call reported as "grid refused" was turned down before any prompt was
  // raised.
  EXPECT_EQ(g_dialogs, std::vector<std::string>{"Select Item|Pick a colour|red|green|blue"});
}

}  // namespace

#include "commands/zx_commands.h"

namespace {

// The viewer's own table registers: each word that is a BASIC name is a
// function and a statement; "print" stays the Print statement.
TEST(ScriptTable, TheCommandTableRegisters) {
  // Works without the fixture: no window, no hooks and, in the call below, a null context. It
  // therefore has to stop the engine itself.
  ASSERT_EQ(AP_BasicScriptInit(ZX_CommandTable), 1);
  testing::internal::CaptureStderr();
  const int r = AP_RunScriptSource(nullptr, "Sub Main\nDim ok As Boolean\nok = zerix_test()\n"
                                            "zerix_test \"a\"\nPrint \"plain print\"\nEnd Sub\n");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 1) << err;
  EXPECT_NE(err.find("plain print"), std::string::npos) << err;
  AP_StopBasicScript();
}

}  // namespace

namespace {

TEST_F(Script, RuntimeErrorBoxOnTheOwnerWindow) {
  OB_Window* owner = nullptr;
  ASSERT_EQ(OB_CreateWindow(&owner), 0);
  // Passes the window pointer off as the native handle, which gives the headless windows a handle
  // that is not null.
  WSYS_GetHookTable()->GetNativeWindow = [](OB_Window* w, void** handle) {
    *handle = w;
    return 1;
  };
  std::string err;
  // The same failing script runs twice. Without an owner the box goes to the target window, and
  // with one set it goes to the owner.
  Run(Main("Dim a As Integer\na = 1 / 0"), &err);
  AP_SetScriptOwnerWindow(owner);
  Run(Main("Dim a As Integer\na = 1 / 0"), &err);
  // Withdrawn before the window is destroyed below, so the engine does not keep a pointer to a
  // window that is gone.
  AP_SetScriptOwnerWindow(nullptr);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].window, window_);
  EXPECT_EQ(g_boxes[1].window, owner);
  EXPECT_EQ(g_boxes[1].title, "BasicScript Runtime Error");
  OB_DestroyWindow(owner);
}

}  // namespace

namespace {

// The scan routines fill the target sheet's pick list; slots below 0 or at
// the list's limit and beyond are refused whatever the script passes.
TEST_F(Script, ScanFillsSlotsAndRefusesOutOfRangeOnes) {
  OB_SheetProperties p{};
  p.name = const_cast<char*>("s");
  p.visibility = 1;
  p.scale = 1;
  OB_Sheet* sheet = nullptr;
  ASSERT_EQ(OB_AddSheet(window_, nullptr, &p, &sheet), 0);
  ASSERT_EQ(AP_CreateSheetData(sheet), 1);
  OB_SetTargetSheet(sheet);
  for (int i = 0; i < 2; ++i) {
    // Two short lines side by side, (0,0) to (1,1) and (1,0) to (2,1), so a scan has exactly two
    // objects to find.
    const float xy[4] = {float(i), 0, float(i) + 1, 1};
    HV_PolylineObject line{};
    ASSERT_EQ(OB_MakePointList(&line.geometry.points, 2, xy), 1);
    line.geometry.npoints = 2;
    OB_Object* made = nullptr;
    ASSERT_EQ(OB_NewPolyline(sheet, &line, &made), 0);
    // OB_MakePointList allocated these points for the temporary line; they are released once per
    // pass.
    std::free(line.geometry.points);
  }
  const int r = Run(Main("rec ZX_InitScan(ZX_ANY_SELECTED_STATE)\n"
                         "rec ZX_Scan(-1)\nrec ZX_Scan(-32768)\nrec ZX_Scan(2147483647)\n"
                         "rec ZX_Scan(3)\nrec ZX_Scan(1)\nrec ZX_Scan(0)\n"
                         "rec ZX_InitScan(ZX_FULLY_SELECTED_STATE)\nrec ZX_Scan(0)"));
  EXPECT_EQ(r, 1);
  ASSERT_EQ(g_calls.size(), 9u);
  // Slots -1, -32768 and 2147483647 are refused with 5. Slots 3 and 1 take the two lines, so slot
  // 0, though valid, finds nothing left and also gives 5. The second scan looks for fully selected
  // objects; there are none, hence the final 5.
  const char* const expected[] = {"0", "5", "5", "5", "0", "0", "5", "0", "5"};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(g_calls[i], (Argv{"rec", expected[i]})) << i;
  AP_SheetData* data = AP_GetSheetData(sheet);
  // The second scan emptied the slots and kept the length.
  EXPECT_EQ(data->pickCount, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(data->pickList[i], nullptr) << i;
  // The list and the sheet's data are released here, before TearDown destroys the window's record
  // and the application.
  AP_ClearPickList(sheet);
  AP_FreeSheetData(sheet);
}

}  // namespace
