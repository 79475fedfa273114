/*
 * Runs short shell texts through BSH_Run and BSH_RunWithTrust and checks three things: the result,
 * the argument lists the handlers received, and the variables left behind. The recording handlers
 * append to file-level vectors, which the Context fixture clears while it creates an interpreter
 * context and registers them. One large table covers parsing, expansion, control flow and
 * arithmetic. Separate tests cover output, quoting, restricted trust, nested runs and exits
 * deferred to the outermost run. The exit test builds its context by hand, because its exit
 * callback frees it.
 */
#include "bsh/bsh.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Argv = std::vector<std::string>;

// One entry per call of Record, in call order, with the command name as element 0. It outlives
// each test, so it must be cleared before a test counts calls.
std::vector<Argv> g_calls;
std::vector<std::string> g_loopValues;

// Copies the arguments into strings of its own, so the entries can be compared after the run, when
// argv may be gone. The 1 it returns counts as success.
int Record(BshContext*, int argc, char** argv) {
  g_calls.emplace_back(argv, argv + argc);
  return 1;
}

// Leaves no entry in g_calls; only the 0 shows that it ran, and a later command can hide that, as
// "nosuch; fail; rec a" does by ending with 1.
int Fail(BshContext*, int, char**) {
  return 0;
}

// Records the loop variable v as the body sees it.
int RecordV(BshContext* ctx, int, char**) {
  const BshVariable* v = BSH_FindVariable(ctx, "v");
  g_loopValues.push_back(v ? v->value : "<unset>");
  return 1;
}

// Ties one interpreter context to a scope. The member initialiser creates ctx before the
// constructor body runs, so the builtins are added to a context that exists.
struct Context {
  BshContext* ctx = BSH_NewContext();
  Context() {
    g_calls.clear();
    g_loopValues.clear();
    // "rec" and "full" share a handler and differ in the trust column, so a refusal of "full"
    // comes from trust alone, and the recorded name tells which of them ran.
    const ZXCommandEntry rows[] = {{"rec", &Record, -1, BSH_TRUST_RESTRICTED},
                                   {"fail", &Fail, -1, BSH_TRUST_RESTRICTED},
                                   {"recv", &RecordV, -1, BSH_TRUST_RESTRICTED},
                                   {"full", &Record, -1, BSH_TRUST_FULL}};
    // The rows are gone when the constructor returns, yet the commands are called later, so this
    // relies on BSH_AddBuiltin not keeping the pointer.
    for (const auto& r : rows) BSH_AddBuiltin(ctx, &r);
  }
  ~Context() { BSH_FreeContext(ctx); }
  // The marker keeps an unset variable distinct from one holding an empty value, and spares
  // callers a null check.
  std::string Var(const char* name) {
    const BshVariable* v = BSH_FindVariable(ctx, name);
    return v ? v->value : "<unset>";
  }
};

// The texts of one case share a context, so state carries over: "x = 2 + 3" leaves 5, which the
// next text reads as $x.
struct Case {
  const char* name;
  std::vector<std::string> texts;  // run in order; the last one's result is checked
  int result;
  std::vector<Argv> calls;  // of all texts
  // Null skips the variable check. When it is set, value must be set as well, because it is then
  // compared with a string.
  const char* variable = nullptr;
  const char* value = nullptr;
};

TEST(BshRun, Cases) {
  const std::string longWord(150, 'w');
  const std::string longPath = "/very/" + std::string(5000, 'p') + ".cgm";
  // Backquotes group in an expression: `2 + 3` * 2 gives 10. Here 200 of them stand on each side
  // of the 1, and the case expects a refusal with result 0.
  const std::string deep = std::string(200, '`') + "1" + std::string(200, '`');
  // A text is parsed whole before it runs: "rec a; ; rec b" gives 0 and not even the first rec is
  // recorded. "rec a; nosuch" does parse, so rec a runs and the failing last statement makes the
  // result 0. Arithmetic is 32-bit and wraps: 65536 * 65536 is 2^32, whose low 32 bits are 0. -and
  // and -or yield an operand, not just 0 or 1: 3 -and 5 is 5.
  const Case cases[] = {
      {"assignment seen by a later text", {"x = 2 + 3", "rec $x"}, 1, {{"rec", "5"}}, "x", "5"},
      {"unset variable assigns 0", {"x = $y"}, 1, {}, "x", "0"},
      {"words compare numerically",
       {"for v in a\ndo\nif [ $v = b ]\nthen\nrec yes\nfi\ndone"},
       1,
       {{"rec", "yes"}}},
      {"a run of separators is one", {"rec a;;rec b"}, 1, {{"rec", "a"}, {"rec", "b"}}},
      {"blank between separators", {"rec a; ; rec b"}, 0, {}},
      {"separator first", {"; rec a"}, 0, {}},
      {"star dropped", {"rec *.cgm"}, 1, {{"rec", ".cgm"}}},
      {"star kept in a string", {"rec \"*.cgm\""}, 1, {{"rec", "*.cgm"}}},
      {"comma splits", {"rec a,b"}, 1, {{"rec", "a", "b"}}},
      {"bare = in an argument", {"rec page?a=b"}, 0, {}},
      {"quoted = in an argument", {"rec \"page?a=b\""}, 1, {{"rec", "page?a=b"}}},
      {"unknown reference is empty", {"rec %HOME"}, 1, {{"rec"}}},
      {"escaped percent", {"rec 100\\%"}, 1, {{"rec", "100%"}}},
      {"references in both forms",
       {"x = 4", "rec ${x}y %x%z $x.cgm"},
       1,
       {{"rec", "4y", "4z", "4.cgm"}}},
      {"expansion ignores quotes", {"rec \"a%20b\""}, 1, {{"rec", "a"}}},
      {"until runs once", {"until [ 1 ]\ndo\nrec u\ndone"}, 1, {{"rec", "u"}}},
      {"while false runs nothing", {"while [ 0 ]\ndo\nrec w\ndone"}, 1, {}},
      {"while counts",
       {"i = 0\nwhile [ $i -lt 3 ]\ndo\nrec $i\ni = $i + 1\ndone"},
       1,
       {{"rec", "0"}, {"rec", "1"}, {"rec", "2"}},
       "i",
       "3"},
      {"divide by zero", {"x = 7 / 0"}, 1, {}, "x", "0"},
      {"divide", {"x = 7 / 2"}, 1, {}, "x", "3"},
      {"divide truncates toward zero", {"x = -7 / 2"}, 1, {}, "x", "-3"},
      {"or with true first", {"x = 1 -or 5"}, 1, {}, "x", "1"},
      {"or with false first", {"x = 0 -or 5"}, 1, {}, "x", "5"},
      {"and", {"x = 3 -and 5"}, 1, {}, "x", "5"},
      {"times binds tighter", {"x = 2 + 3 * 4"}, 1, {}, "x", "14"},
      {"comparison looser than plus", {"x = 1 + 2 -lt 4"}, 1, {}, "x", "1"},
      {"expr and backquotes", {"x = expr `2 + 3` * 2"}, 1, {}, "x", "10"},
      {"prefix not is logical", {"x = ! 0", "y = -not 7"}, 1, {}, "y", "0"},
      {"not of zero", {"x = ! 0"}, 1, {}, "x", "1"},
      {"assignments store integers", {"x = hello"}, 1, {}, "x", "0"},
      {"empty then-list", {"if [ 1 ]\nthen\nfi"}, 0, {}},
      {"condition without separator", {"if [ 1 ] then\nrec a\nfi"}, 0, {}},
      {"then on the statement's line", {"if [ 1 ]; then rec a; fi"}, 0, {}},
      {"then then newline", {"if [ 1 ]; then\nrec a; fi"}, 1, {{"rec", "a"}}},
      {"else branch", {"if [ 0 ]; then\nrec a\nelse\nrec b\nfi"}, 1, {{"rec", "b"}}},
      {"false if without else gives 1", {"if [ 0 ]; then\nfail\nfi"}, 1, {}},
      {"blanks only", {"   \t "}, 1, {}},
      {"trailing blanks", {"rec   \t"}, 1, {{"rec"}}},
      {"elif is reserved", {"rec elif"}, 0, {}},
      {"keyword as argument", {"rec done"}, 0, {}},
      {"comment lines",
       {"# about\nrec a # trailing\n# more\nrec b"},
       1,
       {{"rec", "a"}, {"rec", "b"}}},
      {"unknown word fails the statement", {"rec a; nosuch"}, 0, {{"rec", "a"}}},
      {"a failure does not stop the list", {"nosuch; fail; rec a"}, 1, {{"rec", "a"}}},
      {"unclosed string ends with the text", {"rec \"abc"}, 1, {{"rec", "abc"}}},
      {"string next to a word", {"rec a\"b c\""}, 1, {{"rec", "a", "b c"}}},
      {"control characters split",
       {"rec a\x01"
        "b"},
       1,
       {{"rec", "a", "b"}}},
      {"bytes 0x80-0xBF dropped", {"rec \xC3\xA9t\xC3\xA9"}, 1, {{"rec", "\xC3", "t\xC3"}}},
      {"dash options stay words", {"rec -a - b"}, 0, {}},
      {"operator needs one blank before", {"x = 5  - 3"}, 0, {}},
      {"nesting too deep", {"x = " + deep}, 0, {}},
      // Mended: long tokens run; escapes are scanned in order.
      {"token of 150 characters", {"rec " + longWord}, 1, {{"rec", longWord}}},
      {"long path", {"rec " + longPath + " -x"}, 1, {{"rec", longPath, "-x"}}},
      {"escaped backslash ends the string",
       {"rec \"a\\\\\"; rec b"},
       1,
       {{"rec", "a\\"}, {"rec", "b"}}},
      {"escaped quote stays inside", {"rec \"a\\\"b\" c"}, 1, {{"rec", "a\"b", "c"}}},
      // Mended: arithmetic wraps and conversions clamp.
      {"INT_MIN / -1", {"x = -2147483648 / -1"}, 1, {}, "x", "-2147483648"},
      {"plus wraps", {"x = 2147483647 + 1"}, 1, {}, "x", "-2147483648"},
      {"minus wraps", {"x = -2147483648 - 1"}, 1, {}, "x", "2147483647"},
      {"times wraps", {"x = 65536 * 65536"}, 1, {}, "x", "0"},
      {"conversion clamps high", {"x = 99999999999999999999"}, 1, {}, "x", "2147483647"},
      {"conversion clamps low", {"x = -99999999999"}, 1, {}, "x", "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Context t;
    // Expected results are 0 or 1, so -1 cannot pass for one if a case has no texts.
    int result = -1;
    for (const auto& text : c.texts) result = BSH_Run(t.ctx, text.c_str());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(g_calls, c.calls);
    if (c.variable) {
      // Var returns a std::string, so this compares contents; two char pointers would be compared
      // by address.
      EXPECT_EQ(t.Var(c.variable), c.value);
    }
  }
}

// The list of a for is taken raw: quotes do not hold "b c" together and $x is not expanded. The
// three items as written therefore give four passes.
TEST(BshRun, ForCutsTheListAtWhiteSpaceAsScanned) {
  Context t;
  EXPECT_EQ(BSH_Run(t.ctx, "for v in a \"b c\" $x\ndo\nrecv\ndone"), 1);
  EXPECT_EQ(g_loopValues, (std::vector<std::string>{"a", "\"b", "c\"", "$x"}));
}

TEST(BshRun, EchoWritesEachWordWithABlank) {
  Context t;
  testing::internal::CaptureStdout();
  BSH_Run(t.ctx, "x = 2 + 3");
  BSH_Run(t.ctx, "echo $x \"a b\"");
  // Each word is followed by a blank, the last one too, then comes the line feed. The assignment
  // also runs inside the capture, so it must print nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "5 a b \n");
}

TEST(BshRun, SyntaxErrorsAreReportedAndNothingRuns) {
  Context t;
  testing::internal::CaptureStderr();
  // The column counts from 1 within its own line: in "rec b = c" the = is the 7th character. The
  // valid first line must not run either.
  EXPECT_EQ(BSH_Run(t.ctx, "rec a\nrec b = c"), 0);
  // One line that says where: the line and column of the token, and the line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Syntax error at line 2, column 7: rec b = c\n");
  EXPECT_TRUE(g_calls.empty());
}

TEST(BshRun, EnvironmentVariablesBecomeVariables) {
  setenv("PICTORA_FONT", "/tmp", 1);
  // A value inherited from the environment of the test run would make the "<unset>" check fail.
  unsetenv("PICTORA_SYMBOL");
  Context t;
  EXPECT_EQ(t.Var("PICTORA_FONT"), "/tmp");
  EXPECT_EQ(t.Var("PICTORA_SYMBOL"), "<unset>");
  // Contexts made by later tests would otherwise pick the variable up.
  unsetenv("PICTORA_FONT");
}

TEST(BshBuiltins, FirstMatchExactAndCaseSensitive) {
  Context t;
  // A second row of the same name is accepted but never reached: "rec a" still gives Record's 1,
  // not Fail's 0.
  const ZXCommandEntry later = {"rec", &Fail, -1, BSH_TRUST_RESTRICTED};
  EXPECT_EQ(BSH_AddBuiltin(t.ctx, &later), 1);
  EXPECT_EQ(BSH_Run(t.ctx, "rec a"), 1);  // the first "rec" still wins
  EXPECT_EQ(BSH_Run(t.ctx, "Rec a"), 0);
  const ZXCommandEntry bad[] = {{nullptr, &Fail, -1, 0}, {"x", nullptr, -1, 0}};
  for (const auto& b : bad) EXPECT_EQ(BSH_AddBuiltin(t.ctx, &b), 0);
  EXPECT_EQ(BSH_AddBuiltin(nullptr, &later), 0);
  EXPECT_EQ(BSH_Run(nullptr, "rec"), 0);
  // A null text is an error, while an empty one, like a text of blanks, has nothing to do and
  // succeeds.
  EXPECT_EQ(BSH_Run(t.ctx, nullptr), 0);
  EXPECT_EQ(BSH_Run(t.ctx, ""), 1);
}

// Random texts of awkward characters, quoted, reach the handler unchanged
// under either trust.
TEST(BshQuote, AnyTextComesBackAsOneWord) {
  const char alphabet[] = {'"', '\\', '$', '%', ';', '#', ' ', '\t', '\n',   '{',
                           '}', '`',  '=', '*', 'a', '0', '-', '\r', '\x01', '\x7f'};
  // Whole sequences of two, three and four bytes. Unquoted, their bytes 0x80-0xBF would be
  // dropped, so only correct quoting brings them back.
  const char* const utf8[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  // The fixed seed yields the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(39);
  std::vector<std::string> texts = {"", "\\", "a\\", "\\\"", "$", "%", "\\$x", "%20", "\\\\$"};
  for (int k = 0; k < 400; ++k) {
    std::string s;
    // Every 50th text, from k = 0 to 350, has 5000 pieces, the others 0 to 23. A piece may be up
    // to four bytes, so len is not the byte length.
    const int len = k % 50 == 0 ? 5000 : static_cast<int>(rng() % 24);
    for (int i = 0; i < len; ++i) {
      if (rng() % 8 == 0) {
        s += utf8[rng() % 3];
      } else {
        // The array has no terminator, so sizeof is exactly its 20 characters.
        s += alphabet[rng() % sizeof alphabet];
      }
    }
    texts.push_back(s);
  }
  Context t;
  // If quoting let a $x through under full trust, the word would come back as "expanded".
  BSH_SetVariable(t.ctx, "x", "expanded");
  for (const int trust : {BSH_TRUST_FULL, BSH_TRUST_RESTRICTED}) {
    for (const auto& s : texts) {
      char* q = BSH_QuoteWord(s.c_str());
      // The extra word shows that the quoted one ends in the right place: an unescaped backslash
      // at its end would take the closing quote and run on into tail.
      const std::string text = std::string("rec ") + q + " tail";
      std::free(q);
      // One context serves all the texts, so its constructor does not clear the records between
      // them.
      g_calls.clear();
      ASSERT_EQ(BSH_RunWithTrust(t.ctx, trust, text.c_str()), 1) << text;
      ASSERT_EQ(g_calls.size(), 1u) << text;
      ASSERT_EQ(g_calls[0], (Argv{"rec", s, "tail"})) << text;
    }
  }
}

TEST(BshTrust, RestrictedTextsRunCommandsOfTheColumnOnly) {
  struct TrustCase {
    const char* text;
    int result;
    std::vector<Argv> calls;
  };
  // A refused command fails only its own statement, so "full a; rec b" still runs rec b.
  // Assignments, loops and ifs refuse the whole text: "rec a; x = 1" records nothing. $x and %x%
  // stay as written, though x is set, while the backslash of \$y is still removed.
  const TrustCase cases[] = {
      {"full a", 0, {}},
      {"full a; rec b", 1, {{"rec", "b"}}},
      {"x = 1", 0, {}},
      {"rec a; x = 1", 0, {}},
      {"while [ 1 ]\ndo\nrec a\ndone", 0, {}},
      {"for v in a\ndo\nrec a\ndone", 0, {}},
      {"if [ 1 ]\nthen\nrec a\nfi", 0, {}},
      {"rec $x %x% \\$y", 1, {{"rec", "$x", "%x%", "$y"}}},
      {"echo", 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Context t;
    BSH_SetVariable(t.ctx, "x", "5");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(BSH_RunWithTrust(t.ctx, BSH_TRUST_RESTRICTED, c.text), c.result);
    // Both captures must end before the next pass, since Google Test allows one capture per stream
    // at a time.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(t.Var("x"), "5");
  }
}

// The exit callback receives no context, so it finds the one to free here.
BshContext* g_ctx = nullptr;
int g_depthSeen = 0;

// An action that runs itself, asking for full trust each time.
int Again(BshContext* ctx, int, char**) {
  // Counted before the nested run, so a run refused by the cap adds nothing.
  ++g_depthSeen;
  EXPECT_EQ(BSH_GetTrust(), BSH_TRUST_RESTRICTED);
  return BSH_Run(ctx, "again");
}

TEST(BshTrust, NestedRunsInheritAndStopAtTheCap) {
  Context t;
  const ZXCommandEntry again = {"again", &Again, -1, BSH_TRUST_RESTRICTED};
  BSH_AddBuiltin(t.ctx, &again);
  g_depthSeen = 0;
  testing::internal::CaptureStderr();
  // With the limit of 8 that the message names, runs 1 to 8 each call Again and the ninth is
  // refused. Its 0 is handed back through every level.
  EXPECT_EQ(BSH_RunWithTrust(t.ctx, BSH_TRUST_RESTRICTED, "again"), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("nested more than 8 deep"),
            std::string::npos);
  EXPECT_EQ(g_depthSeen, BSH_RESTRICTED_DEPTH_MAX);
  // Trust and depth must be restored while unwinding, even though the innermost run failed.
  EXPECT_EQ(BSH_GetTrust(), BSH_TRUST_FULL);
  EXPECT_EQ(BSH_GetRunDepth(), 0);
  // The cap is for restricted runs only: full trust nests on.
  EXPECT_EQ(BSH_Run(t.ctx, "x = 1\nrec $x"), 1);
}

int g_exits = 0;

// Frees the context as a real exit would, so it may only be called once no run is using it. The
// checks confirm that mode and kind arrive as Quit passed them.
int ExitFreeingContext(int mode, int kind) {
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(kind, 3);
  ++g_exits;
  BSH_FreeContext(g_ctx);
  g_ctx = nullptr;
  return 0;
}

int Quit(BshContext*, int, char**) {
  return BSH_DeferExit(&ExitFreeingContext, 1, 3);
}

int Nested(BshContext* ctx, int, char**) {
  return BSH_Run(ctx, "rec inner; quit; rec after");
}

// The Context fixture cannot be used here: its destructor would free the context a second time.
// The records are therefore cleared by hand.
TEST(BshExit, ExitWaitsForTheOutermostRun) {
  g_calls.clear();
  g_exits = 0;
  g_ctx = BSH_NewContext();
  const ZXCommandEntry rows[] = {
      {"rec", &Record, -1, 0}, {"quit", &Quit, -1, 0}, {"nested", &Nested, -1, 0}};
  for (const auto& r : rows) BSH_AddBuiltin(g_ctx, &r);
  // The inner quit ends both lists: "rec after", "rec b" and the loop never run. The exit callback
  // is called only after this outer run has finished with the context.
  EXPECT_EQ(BSH_Run(g_ctx, "rec a; nested; rec b\nwhile [ 1 ]\ndo\nrec c\nquit\ndone"), 1);
  EXPECT_EQ(g_exits, 1);
  EXPECT_EQ(g_ctx, nullptr);
  EXPECT_EQ(g_calls, (std::vector<Argv>{{"rec", "a"}, {"rec", "inner"}}));
  // Outside a run the caller exits itself.
  EXPECT_EQ(BSH_DeferExit(&ExitFreeingContext, 1, 3), 0);
  // The first exit has been used up, and the request refused outside a run is not kept for later.
  EXPECT_EQ(BSH_ExitPending(), 0);
}

}  // namespace
