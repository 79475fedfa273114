// The host interface through a prototype table laid out as the script
// integration registers it: every command word as a Boolean function and a
// statement of 0 to 30 String arguments, ZX_ routines with by-reference,
// "out", user-type and array arguments, constants and the type FPoint2d;
// routine loading by name, nested runs and the safety limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/basic/bas_test_util.h"

namespace {

// Drives the script engine from the host side and checks what crosses between the two. SetUp
// creates an instance, describes the host's words in a prototype table and registers it with
// Callback, which serves each routine and records the call in g_calls. Tests run short scripts
// through Run, or through Prepared when they need the script object or thread, then compare
// output, errors and recorded calls. The callbacks take no user pointer, so they share state with
// the tests through globals, which SetUp, TearDown or the test itself must reset.
const char* const kWords[] = {"zoom", "pan", "querycount", "appendbuffer"};

// One host call as Callback saw it. args counts from 0 while the engine counts from 1, so args[0]
// is the script's first argument; array handlers replace or append entries with a text form of the
// elements.
struct Call {
  int routine;
  int argc;
  std::vector<std::string> args;
};
std::vector<Call> g_calls;
BAS_Instance* g_inst = nullptr;
// Scripts and code handed out by LoadRoutine must outlive the run that links to them, so they are
// kept here until TearDown.
std::vector<BAS_Script*> g_loaded;
std::vector<BAS_Code*> g_loadedCode;
int g_idle = 0;
// Number of the Idle call that raises an error. 0 never matches, because Idle counts up before it
// compares.
int g_idleRaiseAt = 0;

// These numbers stay clear of 1 to 8, which the command words use. A routine without its own case
// in Callback lands in the default branch, where an odd number would get a Boolean result;
// ZX_PromptStatement and ZX_SetReturnStatus are even and get none.
enum {
  ZX_Load = 1001,
  ZX_PromptInteger = 1002,
  ZX_PromptVector = 1008,
  ZX_PromptStatement = 1010,
  ZX_PromptStatementLines = 1011,
  ZX_LinkName = 1012,
  ZX_QuerySheets = 1026,
  ZX_GetPoint = 1046,
  ZX_AddMultiline = 1048,
  ZX_SetReturnStatus = 1050,
  HostFail = 1099,
  ZX_Grow = 1098,
  ZX_Hold = 1097,
};

// The script object of the run in progress, for nested runs on it.
BAS_Script* g_script = nullptr;
// What ZX_Hold saw while it held the lock. The starting values differ from the expected ones, so a
// handler that never ran fails the test.
struct Held {
  int nestedRc = -1;
  int dims = 0;
  long lower = -1, upper = -1;
  int16_t second = 0;
};
Held g_held;

struct FPoint2d {
  float x, y;
};

// Serves every routine of the table. Argument 0 is the function result and script arguments start
// at 1. The call is recorded after the switch, so calls made by a nested run come before the call
// that started it.
void Callback(BAS_Thread* thread, int routine, int argc, BAS_Args* args) {
  Call c{routine, argc, {}};
  for (int i = 1; i <= argc; ++i) {
    size_t n = 0;
    // Each argument is read as text before the switch, whatever its type, so pan 5 is recorded as
    // "5".
    const char* s = BAS_GetString(args, i, &n);
    c.args.emplace_back(s, n);
  }
  switch (routine) {
    case ZX_Load: {
      // The "file" is the source itself: compiled and run nested.
      static const char* const kSelf =
          "Sub Main\nDim a As Integer\na = ZX_Load(\"recurse\")\nEnd Sub\n";
      BAS_CompileRequest req{};
      req.sourceKind = 1;
      req.source = c.args[0] == "recurse" ? kSelf : c.args[0].c_str();
      req.instance = g_inst;
      // Text that does not compile is skipped silently, so a test can pass a plain path just to
      // see it recorded.
      if (BAS_Compile(&req) == 0) {
        BAS_Script* s = BAS_CreateScript(g_inst, req.code);
        BAS_Thread* t = BAS_CreateThread(s, "Main");
        // The nested result is dropped and the script gets 0 below, so a failing inner run does
        // not stop the outer one.
        BAS_RunThread(t);
        BAS_DestroyThread(t);
        BAS_DestroyScript(s);
        BAS_FreeCode(req.code);
      }
      BAS_SetInteger(args, 0, 0);
      break;
    }
    case ZX_PromptInteger:
      BAS_SetInteger(args, 1, 42);
      BAS_SetInteger(args, 0, 0);
      break;
    case ZX_QuerySheets:
      BAS_SetString(args, 1, "a\nb", 3);
      BAS_SetInteger(args, 2, 2);
      BAS_SetInteger(args, 0, 0);
      break;
    case ZX_GetPoint: {
      auto* p = static_cast<FPoint2d*>(BAS_GetUserType(args, 2));
      if (p) {
        // ZX_GetPoint(3, p) gives p.x = 3 * 1.5 = 4.5; the write goes straight into the script's
        // variable.
        p->x = float(BAS_GetInteger(args, 1)) * 1.5f;
        p->y = -2;
      }
      break;
    }
    case ZX_AddMultiline: {
      BAS_ArrayLock* a = BAS_LockArray(args, 2);
      size_t size = 0;
      const auto* pts = static_cast<const FPoint2d*>(BAS_ArrayData(a, &size));
      long lo = 0, hi = -1;
      BAS_ArrayBounds(a, 1, &lo, &hi);
      // Starts with the element size in bytes, 8 for two floats, so the test also checks the
      // layout the host is given.
      std::string seen = std::to_string(size) + ":";
      // Stops at the array's end or at the count in argument 1, whichever comes first: three
      // points with a count of 2 give two entries.
      for (long k = 0; k <= hi - lo && k < BAS_GetInteger(args, 1); ++k)
        seen += std::to_string(int(pts[k].x)) + "," + std::to_string(int(pts[k].y)) + ";";
      c.args.push_back(seen);
      BAS_UnlockArray(a);
      BAS_SetInteger(args, 0, 0);
      break;
    }
    case ZX_PromptVector: {
      BAS_ArrayLock* a = BAS_LockArray(args, 1);
      const long lo[1] = {0}, hi[1] = {2};
      // Re-dimensioning is refused while something else holds the array; the script then sees 5 as
      // the result and the call is still recorded.
      if (!BAS_RedimArray(a, 1, lo, hi)) {
        BAS_SetInteger(args, 0, 5);
        break;
      }
      auto* pts = static_cast<FPoint2d*>(BAS_ArrayData(a, nullptr));
      // Gives (0,0), (1,10) and (2,20), so a swapped member or a wrong stride shows up in the
      // printed output.
      for (int k = 0; k < 3; ++k) pts[k] = FPoint2d{float(k), float(10 * k)};
      BAS_SetInteger(args, 2, 3);
      BAS_SetInteger(args, 0, 0);
      break;
    }
    case ZX_PromptStatementLines: {
      BAS_ArrayLock* a = BAS_LockArray(args, 1);
      size_t size = 0;
      const auto* lines = static_cast<const char* const*>(BAS_ArrayData(a, &size));
      long lo = 0, hi = -1;
      BAS_ArrayBounds(a, 1, &lo, &hi);
      std::string joined;
      // The data pointer addresses the first element whatever the lower bound is, so k runs from 0
      // to hi - lo; for lines(1 To 2) it takes 0 and 1.
      for (long k = 0; k <= hi - lo; ++k) joined += std::string(lines[k]) + "|";
      c.args[0] = joined;
      break;
    }
    case ZX_Grow: {
      // Any-type array: grown to 0..3, element 3 written, unlocked when the call returns.
      BAS_ArrayLock* a = BAS_LockArray(args, 1);
      const long lo[1] = {0}, hi[1] = {3};
      if (BAS_RedimArray(a, 1, lo, hi)) static_cast<double*>(BAS_ArrayData(a, nullptr))[3] = 1.5;
      break;
    }
    case ZX_LinkName:
      BAS_SetString(args, 0, "link1", 5);
      break;
    case ZX_Hold: {
      // Holds the array while a nested run on the same script object tries
      // to replace the variable that holds it.
      BAS_ArrayLock* a = BAS_LockArray(args, 1);
      BAS_Thread* t = BAS_CreateThread(g_script, "Clobber");
      // The lock on a is still held here, so the assignment in Clobber has to fail; the bounds and
      // data read afterwards show that the array survived it.
      g_held.nestedRc = BAS_RunThread(t);
      BAS_DestroyThread(t);
      g_held.dims = BAS_ArrayDims(a);
      BAS_ArrayBounds(a, 1, &g_held.lower, &g_held.upper);
      size_t size = 0;
      const auto* d = static_cast<const int16_t*>(BAS_ArrayData(a, &size));
      // The value is taken only if elements are 2 bytes wide, matching the script's Integer array;
      // otherwise second stays 0 and the test fails.
      if (d && size == 2) g_held.second = d[1];
      BAS_UnlockArray(a);
      break;
    }
    case HostFail:
      BAS_RaiseError(thread, 1234, "host says no");
      break;
    default:
      // Odd numbers are the function forms of the command words and return True only for a first
      // argument "-in"; even ones are statements and have no result to set.
      if (routine % 2 == 1) BAS_SetBooleanReturn(args, argc > 0 && c.args[0] == "-in");
  }
  g_calls.push_back(std::move(c));
}

BAS_Instance* g_other = nullptr;

// Compiles source into a script object of inst kept until the test ends.
BAS_Script* KeepLoaded(BAS_Instance* inst, const char* source) {
  BAS_CompileRequest req{};
  req.sourceKind = 1;
  req.source = source;
  req.instance = inst;
  if (BAS_Compile(&req)) return nullptr;
  // Code and script object are kept in separate lists because TearDown frees every script before
  // any code.
  g_loadedCode.push_back(req.code);
  g_loaded.push_back(BAS_CreateScript(inst, req.code));
  return g_loaded.back();
}

// Called by the engine for a name the script does not define. Returning null without an error
// leaves the name undefined, while raising one, as for "Broken", makes that the script's error.
// "Hidden" loads the same source as "Helper" but is private there, which tests that linking checks
// visibility.
BAS_Script* LoadRoutine(BAS_Thread* thread, const char* name) {
  if (std::strcmp(name, "Foreign") == 0)
    return KeepLoaded(g_other, "Public Sub Foreign\nEnd Sub\n");  // of another instance
  if (std::strcmp(name, "Broken") == 0) {
    BAS_RaiseError(thread, 3, "Can't create script!");
    return nullptr;
  }
  if (std::strcmp(name, "Helper") != 0 && std::strcmp(name, "Hidden") != 0) return nullptr;
  return KeepLoaded(g_inst,
                    "Public Function Helper(x)\nHelper = x * 2\nEnd Function\n"
                    "Private Sub Hidden\nEnd Sub\n");
}

// Compiled code, its script object and a thread on Main, freed together.
struct Prepared {
  Prepared(BAS_Instance* inst, const std::string& source) {
    req.sourceKind = 1;
    req.source = source.c_str();
    req.instance = inst;
    // After a compile error script and thread stay null, so tests check thread before they run it.
    if (BAS_Compile(&req)) return;
    script = BAS_CreateScript(inst, req.code);
    thread = BAS_CreateThread(script, "Main");
  }
  // Frees in reverse order of creation, thread, script, then code. A Prepared local to a test goes
  // before TearDown destroys the instance it was built on.
  ~Prepared() {
    BAS_DestroyThread(thread);
    BAS_DestroyScript(script);
    BAS_FreeCode(req.code);
  }
  BAS_CompileRequest req{};
  BAS_Script* script = nullptr;
  BAS_Thread* thread = nullptr;
};

void Idle(BAS_Thread* thread) {
  // The count is raised on each call, also on the one that raises the error, so g_idle equals
  // g_idleRaiseAt when the script stops there.
  if (++g_idle == g_idleRaiseAt) BAS_RaiseError(thread, 1500, "stopped by the host");
}

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_inst = BasNewInstance();
    BAS_SetOption(g_inst, BAS_OPT_LOAD_ROUTINE, 0, reinterpret_cast<void*>(&LoadRoutine));
    BAS_ProtoTable* t = BAS_NewProtoTable();
    int strings[30];
    for (int& s : strings) s = BAS_TYPE_STRING;
    // Row i gets 2i + 1 for its function and 2i + 2 for its statement: zoom is 1 and 2,
    // appendbuffer 7 and 8. Callback relies on this odd and even split.
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(
          BAS_AddFunction(t, kWords[i], 2 * i + 1, 0, 30, BAS_TYPE_BOOLEAN, strings, nullptr));
      ASSERT_TRUE(BAS_AddStatement(t, kWords[i], 2 * i + 2, 0, 30, strings, nullptr));
    }
    ASSERT_TRUE(BAS_BeginType(t, "FPoint2d"));
    ASSERT_TRUE(BAS_AddTypeMember(t, "x", BAS_TYPE_SINGLE, nullptr));
    ASSERT_TRUE(BAS_AddTypeMember(t, "y", BAS_TYPE_SINGLE, nullptr));
    const int I = BAS_TYPE_INTEGER, S = BAS_TYPE_STRING, R = BAS_TYPE_BYREF;
    const int load[] = {S};
    // With the by-reference flag the script must pass a variable of exactly this type; a literal
    // or a Long is a type mismatch at run time.
    const int promptInt[] = {I | R, S, S, I, I, I};
    const int vec[] = {BAS_TYPE_ARRAY | BAS_TYPE_USER, I | R, I};
    // Runs parallel to the type codes: an entry names the user type of its argument and is null
    // for the others.
    const char* const vecNames[] = {"FPoint2d", nullptr, nullptr};
    const int stmt[] = {S, S, I};
    const int lines[] = {BAS_TYPE_ARRAY | S, S, I};
    // No by-reference flag here, yet the values the host sets still reach the caller's variables,
    // even undeclared ones.
    const int sheets[] = {S, I};
    const int getPoint[] = {I, BAS_TYPE_USER | R};
    const char* const pointNames[] = {nullptr, "FPoint2d"};
    const int multi[] = {I, BAS_TYPE_ARRAY | BAS_TYPE_USER};
    const char* const multiNames[] = {nullptr, "FPoint2d"};
    const int status[] = {I};
    ASSERT_TRUE(BAS_AddFunction(t, "ZX_Load", ZX_Load, 1, 1, I, load, nullptr));
    ASSERT_TRUE(
        BAS_AddFunction(t, "ZX_PromptInteger", ZX_PromptInteger, 1, 6, I, promptInt, nullptr));
    ASSERT_TRUE(BAS_AddFunction(t, "ZX_PromptVector", ZX_PromptVector, 3, 3, I, vec, vecNames));
    ASSERT_TRUE(BAS_AddStatement(t, "ZX_PromptStatement", ZX_PromptStatement, 1, 3, stmt, nullptr));
    // Second entry under the same name: an array of strings as first argument selects this one, a
    // single string the one above.
    ASSERT_TRUE(
        BAS_AddStatement(t, "ZX_PromptStatement", ZX_PromptStatementLines, 1, 3, lines, nullptr));
    ASSERT_TRUE(BAS_AddFunction(t, "ZX_LinkName", ZX_LinkName, 0, 0, S, nullptr, nullptr));
    ASSERT_TRUE(BAS_AddFunction(t, "ZX_QuerySheets", ZX_QuerySheets, 2, 2, I, sheets, nullptr));
    ASSERT_TRUE(BAS_AddFunction(t, "ZX_GetPoint", ZX_GetPoint, 2, 2, I, getPoint, pointNames));
    ASSERT_TRUE(BAS_AddFunction(t, "ZX_AddMultiline", ZX_AddMultiline, 2, 2, I, multi, multiNames));
    ASSERT_TRUE(
        BAS_AddStatement(t, "ZX_SetReturnStatus", ZX_SetReturnStatus, 1, 1, status, nullptr));
    ASSERT_TRUE(BAS_AddStatement(t, "HostFail", HostFail, 0, 0, nullptr, nullptr));
    const int anyArray[] = {BAS_TYPE_ARRAY};
    ASSERT_TRUE(BAS_AddStatement(t, "ZX_Grow", ZX_Grow, 1, 1, anyArray, nullptr));
    ASSERT_TRUE(BAS_AddStatement(t, "ZX_Hold", ZX_Hold, 1, 1, anyArray, nullptr));
    ASSERT_TRUE(BAS_AddConstant(t, "ZX_OK", BAS_TYPE_INTEGER, 0));
    ASSERT_TRUE(BAS_AddConstant(t, "ZX_Line", BAS_TYPE_INTEGER, 3));
    ASSERT_TRUE(BAS_AddConstant(t, "ZX_BAD_QUERY_COUNT", BAS_TYPE_INTEGER, -1));
    const uintptr_t h = BAS_FinishTable(t);
    ASSERT_NE(h, 0u);
    // The handle is needed only up to registration; it is freed straight after and the scripts go
    // on using the words.
    ASSERT_EQ(BAS_RegisterTable(g_inst, h, "Pictora Extensions", &Callback), 0);
    BAS_FreeHandle(h);
  }
  void TearDown() override {
    // Scripts go before the code they were created from, and both before the instances.
    for (auto* s : g_loaded) BAS_DestroyScript(s);
    for (auto* c : g_loadedCode) BAS_FreeCode(c);
    g_loaded.clear();
    g_loadedCode.clear();
    BAS_DestroyInstance(g_inst);
    BAS_DestroyInstance(g_other);
    g_other = nullptr;
  }
  BasResult Run(const std::string& body) {
    return BasRun("Sub Main\n" + body + "\nEnd Sub\n", g_inst);
  }
};

TEST_F(Host, CommandsAsStatementsAndFunctions) {
  std::string many = "zoom";
  // Builds one statement with the arguments "1" to "30", the maximum the table allows; one more
  // must fail to compile.
  for (int i = 1; i <= 30; ++i) many += (i > 1 ? ", \"" : " \"") + std::to_string(i) + "\"";
  const BasResult r =
      Run("zoom\nzoom \"-in\"\npan 5, \"-x\" & 1\n" + many +
          "\nDim b As Boolean\nb = zoom(\"-in\")\nPrint b; Zoom(\"-out\")\nCall pan()");
  ASSERT_EQ(r.compileError, 0) << r.message;
  ASSERT_EQ(r.runError, 0) << r.message;
  EXPECT_EQ(r.out, "TrueFalse\n");
  // The four statements come first, then both function calls, and Call pan() last, which takes the
  // statement form as well.
  ASSERT_EQ(g_calls.size(), 7u);
  EXPECT_EQ(g_calls[0].routine, 2);  // statement form of row 0
  EXPECT_EQ(g_calls[0].argc, 0);
  EXPECT_EQ(g_calls[1].args, std::vector<std::string>{"-in"});
  EXPECT_EQ(g_calls[2].routine, 4);  // pan, row 1
  EXPECT_EQ(g_calls[2].args, (std::vector<std::string>{"5", "-x1"}));
  EXPECT_EQ(g_calls[3].argc, 30);
  EXPECT_EQ(g_calls[3].args[29], "30");
  EXPECT_EQ(g_calls[4].routine, 1);  // function form
  EXPECT_EQ(g_calls[6].routine, 4);

  std::string tooMany = many + ", \"31\"";
  const BasResult bad = Run(tooMany);
  EXPECT_EQ(bad.compileError, BAS_ERR_ARG_COUNT);
  EXPECT_EQ(bad.line, 2u);
}

TEST_F(Host, WrappedCommandTextCallsTheHost) {
  // Command texts and override statements run wrapped in Sub Main.
  const std::string text = "appendbuffer \"line one\"";
  const BasResult r = BasRun("Sub Main\n" + text + "\nEnd Sub\n", g_inst);
  ASSERT_EQ(r.compileError, 0) << r.message;
  ASSERT_EQ(g_calls.size(), 1u);
  // appendbuffer is row 3, so its statement is 2 * 3 + 2 = 8.
  EXPECT_EQ(g_calls[0].routine, 8);
  EXPECT_EQ(g_calls[0].args[0], "line one");

  // The start-up wrapper hands a path with backslashes through unchanged.
  g_calls.clear();
  const BasResult boot = BasRun(
      "Sub Main\nDim a As Integer\na = ZX_Load(\"C:\\scripts\\startup.bas\")\nEnd Sub\n", g_inst);
  ASSERT_EQ(boot.compileError, 0) << boot.message;
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].args[0], "C:\\scripts\\startup.bas");
}

TEST_F(Host, OutArgumentsAreWrittenBack) {
  const BasResult r =
      Run("Dim v As Integer, names As String, count As Integer, rc\n"
          "rc = ZX_PromptInteger(v, \"Enter\")\nPrint rc; v\n"
          "rc = ZX_QuerySheets(names, count)\nPrint Len(names); count\n"
          "ZX_QuerySheets undeclared, n2\nPrint Len(undeclared); n2\n"
          "Print ZX_LinkName & \"/\" & ZX_LinkName(); ZX_OK; ZX_BAD_QUERY_COUNT");
  ASSERT_EQ(r.compileError, 0) << r.message;
  ASSERT_EQ(r.runError, 0) << r.message;
  // Print puts a sign position before a number and a blank after it, so 0 and 42 give " 0  42 ".
  // The length 3 counts the line feed inside "a\nb".
  EXPECT_EQ(r.out, " 0  42 \n 3  2 \n 3  2 \nlink1/link1 0 -1 \n");
}

TEST_F(Host, ByReferenceArgumentsNeedAVariableOfTheType) {
  BasResult r = Run("Dim rc\nrc = ZX_PromptInteger(5)");
  EXPECT_EQ(r.runError, BAS_ERR_TYPE_MISMATCH);
  EXPECT_EQ(r.line, 3u);
  r = Run("Dim l As Long, rc\n\nrc = ZX_PromptInteger(l)");
  EXPECT_EQ(r.runError, BAS_ERR_TYPE_MISMATCH);
  EXPECT_EQ(r.line, 4u);
  r = Run("Dim p As FPoint2d, rc\nrc = ZX_PromptVector(p, 1, 1)");  // not an array
  EXPECT_EQ(r.compileError, BAS_ERR_ARG_TYPE);
  r = Run("ZX_PromptStatement");  // below the minimum
  EXPECT_EQ(r.compileError, BAS_ERR_ARG_COUNT);
  // Each of these scripts was rejected before the engine reached Callback.
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Host, UserTypeAndArrays) {
  const BasResult r =
      Run("Dim p As FPoint2d, pts() As FPoint2d, n As Integer, rc, i\n"
          "rc = ZX_GetPoint(3, p)\nPrint p.x; p.y\n"
          "rc = ZX_PromptVector(pts, n, ZX_Line)\nPrint rc; n; UBound(pts)\n"
          "For i = 0 To n - 1\nPrint pts(i).x; pts(i).y;\nNext\nPrint\n"
          "rc = ZX_AddMultiline(2, pts)\n"
          "Dim lines(1 To 2) As String\nlines(1) = \"a\": lines(2) = \"b\"\n"
          "ZX_PromptStatement lines, \"t\"\nZX_PromptStatement \"single\", \"t\", 1\n"
          "Dim v(1)\nv(0) = \"keep\": v(1) = 2\nZX_Grow v\nPrint v(0); v(1); v(3)");
  ASSERT_EQ(r.compileError, 0) << r.message;
  ASSERT_EQ(r.runError, 0) << r.message;
  // The last line shows that growing v from 0..1 to 0..3 kept both old elements, a string and a
  // number, next to the 1.5 the host wrote.
  EXPECT_EQ(r.out, " 4.5 -2 \n 0  3  2 \n 0  0  1  10  2  20 \nkeep 2  1.5 \n");
  ASSERT_EQ(g_calls.size(), 6u);
  EXPECT_EQ(g_calls[2].args.back(), "8:0,0;1,10;");
  EXPECT_EQ(g_calls[3].routine, ZX_PromptStatementLines);
  EXPECT_EQ(g_calls[3].args[0], "a|b|");
  EXPECT_EQ(g_calls[4].routine, ZX_PromptStatement);
}

TEST_F(Host, HostCannotRedimensionALockedArray) {
  // pts(0) is passed by reference while the host re-dimensions pts.
  const BasResult r = Run(
      "Dim pts() As FPoint2d, n As Integer\nReDim pts(0)\nCheck pts(0), pts, n\nEnd Sub\n"
      "Sub Check(p As FPoint2d, a() As FPoint2d, n As Integer)\nPrint ZX_PromptVector(a, n, 1)");
  ASSERT_EQ(r.compileError, 0) << r.message;
  // Passing pts(0) by reference pins the array for as long as Check runs, so the handler takes its
  // refusal path and returns 5.
  EXPECT_EQ(r.out, " 5 \n");
}

TEST_F(Host, RaisedErrorsReachOnError) {
  BasResult r = Run("On Error GoTo h\nHostFail\nExit Sub\nh:\nPrint Err; Err.Description");
  EXPECT_EQ(r.out, " 1234 host says no\n");
  r = Run("\nHostFail");
  EXPECT_EQ(r.runError, 1234);
  EXPECT_EQ(r.line, 3u);
  EXPECT_EQ(r.message, "host says no");
}

TEST_F(Host, RoutineLoadLinksAPublicRoutineByName) {
  BasResult r = Run("Print Helper(21)\nPrint Helper(1)");
  ASSERT_EQ(r.runError, 0) << r.message;
  EXPECT_EQ(r.out, " 42 \n 2 \n");
  EXPECT_EQ(g_loaded.size(), 1u);  // resolved once per run
  r = Run("Hidden");               // private routines are not linked
  EXPECT_EQ(r.runError, BAS_ERR_NOT_DEFINED);
  r = Run("Print Missing(1)");
  EXPECT_EQ(r.runError, BAS_ERR_NOT_DEFINED);
  EXPECT_EQ(r.line, 2u);

  r = Run("Broken");  // the load callback raises its own error
  EXPECT_EQ(r.runError, 3);
  EXPECT_EQ(r.message, "Can't create script!");

  char name[8];
  // Lists the routines of the first loaded code. Only Helper appears, since Hidden is private, so
  // the next step returns 0.
  BAS_RoutineEnum* e = BAS_FirstRoutine(g_loadedCode[0], name, sizeof name);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(name, "Helper");
  EXPECT_EQ(BAS_NextRoutine(e, name, sizeof name), 0);
  BAS_EndRoutines(e);
}

TEST_F(Host, NestedRunFromAHostRoutine) {
  const BasResult r =
      Run("Dim a As Integer\nPrint \"outer\"\n"
          "a = ZX_Load(\"Sub Main\" & Chr(10) & \"Print \"\"inner\"\"\" & Chr(10) & \"zoom "
          "\"\"-in\"\"\" & "
          "Chr(10) & \"End Sub\")\nPrint \"back\"; a");
  ASSERT_EQ(r.runError, 0) << r.message;
  EXPECT_EQ(r.out, "outer\ninner\nback 0 \n");
  ASSERT_EQ(g_calls.size(), 2u);
  // Index 0 is the inner zoom, because the ZX_Load that ran it is recorded only once its nested
  // run has ended.
  EXPECT_EQ(g_calls[0].args, std::vector<std::string>{"-in"});  // called from the nested run

  // A script that loads itself without end stops at the nesting limit.
  g_calls.clear();
  const BasResult deep = Run("Dim a As Integer\na = ZX_Load(\"recurse\")\nPrint \"done\"");
  // The outer script finishes normally: each level drops the nested error and returns 0 to its
  // caller.
  EXPECT_EQ(deep.out, "done\n");
  EXPECT_EQ(deep.runError, BAS_ERR_STACK);  // reported by the innermost run
  EXPECT_EQ(g_calls.size(), 16u);
}

TEST_F(Host, SafetyLimits) {
  // Step budget.
  ASSERT_TRUE(BAS_SetOption(g_inst, BAS_OPT_STEP_BUDGET, 10000, nullptr));
  // The loop can end only through the budget, and Resume Next must not swallow that error.
  BasResult r = Run("On Error Resume Next\nDo\nLoop");
  EXPECT_EQ(r.runError, BAS_ERR_STEP_BUDGET);
  // Raised again so that the cases below meet their own limit and not the step budget.
  ASSERT_TRUE(BAS_SetOption(g_inst, BAS_OPT_STEP_BUDGET, 100000000, nullptr));
  // String space: option 0 sets the cap.
  EXPECT_FALSE(BAS_SetOption(g_inst, BAS_OPT_STRING_SPACE, 100, nullptr));
  ASSERT_TRUE(BAS_SetOption(g_inst, BAS_OPT_STRING_SPACE, 8192, nullptr));
  r = Run("Dim s As String\nDo\ns = s & \"0123456789\"\nLoop");
  EXPECT_EQ(r.runError, BAS_ERR_STRING_SPACE);
  // The loop above creeps up to the cap by ten characters a turn; this asks for more than the
  // whole cap in a single call.
  r = Run("Print Len(Space(100000))");
  EXPECT_EQ(r.runError, BAS_ERR_STRING_SPACE);
  ASSERT_TRUE(BAS_SetOption(g_inst, BAS_OPT_STRING_SPACE, 1 << 20, nullptr));
  // Arrays.
  r = Run("Dim a()\nReDim a(100000, 100000)");
  EXPECT_EQ(r.runError, BAS_ERR_NO_MEMORY);
  // The same size as in the ReDim above, but fixed in a Dim, so it is refused while compiling
  // instead of while running.
  r = Run("Dim a(100000, 100000)");
  EXPECT_EQ(r.compileError, BAS_ERR_TOO_LARGE);
}

TEST_F(Host, IdleCallbackAndOptions) {
  BAS_SetOption(g_inst, BAS_OPT_IDLE, 0, reinterpret_cast<void*>(&Idle));
  int owner = 0;
  EXPECT_TRUE(BAS_SetOption(g_inst, BAS_OPT_DIALOG_OWNER, 0, &owner));
  EXPECT_EQ(BAS_GetDialogOwner(g_inst), &owner);
  EXPECT_TRUE(BAS_SetOption(g_inst, 33, 2, nullptr));
  EXPECT_TRUE(BAS_SetOption(g_inst, 19, 5, nullptr));
  const Prepared p(g_inst, "Sub Main\nDim i As Long\nFor i = 1 To 5000\nNext\nEnd Sub\n");
  BAS_Thread* t = p.thread;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(BAS_CreateThread(p.script, "NoSuchRoutine"), nullptr);
  g_idle = 0;
  EXPECT_TRUE(BAS_SetThreadOption(t, BAS_TOPT_STACK, 8192));
  EXPECT_TRUE(BAS_SetThreadOption(t, BAS_TOPT_IDLE, 1));
  EXPECT_EQ(BAS_RunThread(t), 0);
  EXPECT_GT(g_idle, 10);
  const int once = g_idle;
  EXPECT_EQ(BAS_RunThread(t), 0);  // a thread runs again from the start
  // The idle count depends only on the script's work, so a second full run adds exactly as many
  // calls as the first.
  EXPECT_EQ(g_idle, 2 * once);
  EXPECT_TRUE(BAS_SetThreadOption(t, BAS_TOPT_USER, 0));
}

TEST(HostTables, InconsistentTablesAreRefused) {
  BAS_Instance* inst = BasNewInstance();
  int err = 0;
  EXPECT_EQ(BAS_CreateInstance(2, &err), nullptr);
  EXPECT_NE(err, 0);
  // A type without members.
  BAS_ProtoTable* t = BAS_NewProtoTable();
  BAS_BeginType(t, "Empty");
  // A refused entry or an incomplete type spoils the whole table, and finishing it returns 0
  // instead of a handle.
  EXPECT_EQ(BAS_FinishTable(t), 0u);
  // An argument of an unknown user type.
  t = BAS_NewProtoTable();
  const int user[] = {BAS_TYPE_USER};
  const char* const names[] = {"Nowhere"};
  ASSERT_TRUE(BAS_AddStatement(t, "Foo", 1, 1, 1, user, names));
  uintptr_t h = BAS_FinishTable(t);
  ASSERT_NE(h, 0u);
  // A type name is looked up only on registration, so this table finishes with a valid handle and
  // fails here. The callback is just a placeholder and is not called.
  EXPECT_EQ(BAS_RegisterTable(inst, h, "T", [](BAS_Thread*, int, int, BAS_Args*) {}),
            BAS_ERR_UNDEFINED);
  BAS_FreeHandle(h);
  // Bad type codes and names.
  t = BAS_NewProtoTable();
  const int bad[] = {77};
  EXPECT_FALSE(BAS_AddStatement(t, "Foo", 1, 1, 1, bad, nullptr));
  EXPECT_EQ(BAS_FinishTable(t), 0u);
  t = BAS_NewProtoTable();
  EXPECT_FALSE(BAS_AddConstant(t, "1abc", BAS_TYPE_INTEGER, 1));
  EXPECT_EQ(BAS_FinishTable(t), 0u);
  // Compile requests without instance or source.
  BAS_CompileRequest req{};
  EXPECT_EQ(BAS_Compile(&req), BAS_ERR_NO_SOURCE);
  BAS_DestroyInstance(inst);
}

TEST_F(Host, LockedArrayStaysInItsVariable) {
  // v holds an array and reaches the host as an array argument; while the
  // host holds it, a nested run on the same script object replaces v.
  const std::string src =
      "Dim v\nSub Main\nDim a(1) As Integer\na(1) = 7\nv = a\nPass v\nv = 5\nPrint v\n"
      "End Sub\nSub Pass(x())\nZX_Hold x\nPrint UBound(x); x(1)\nEnd Sub\n"
      "Public Sub Clobber\nv = 5\nEnd Sub\n";
  const Prepared p(g_inst, src);
  ASSERT_NE(p.thread, nullptr) << BasCurrent().message;
  // ZX_Hold starts its nested run on this object, so it has to be set before the run; both runs
  // then share the module variable v.
  g_script = p.script;
  BasCurrent() = BasResult{};
  g_held = Held{};
  EXPECT_EQ(BAS_RunThread(p.thread), 0) << BasCurrent().message;
  EXPECT_EQ(g_held.nestedRc, BAS_ERR_ARRAY_LOCKED);
  EXPECT_EQ(g_held.dims, 1);
  EXPECT_EQ(g_held.lower, 0);
  EXPECT_EQ(g_held.upper, 1);
  EXPECT_EQ(g_held.second, 7);
  // Pass still reads upper bound 1 and the value 7 after the refused assignment, and the same v =
  // 5 in Main then succeeds.
  EXPECT_EQ(BasCurrent().out, " 1  7 \n 5 \n");  // unlocked when the call returned
  g_script = nullptr;
}

TEST_F(Host, RoutineLoadRefusesAScriptOfAnotherInstance) {
  g_other = BasNewInstance();
  const BasResult r = Run("Foreign");
  // The callback did return a script object, so the error is an invalid call and not an undefined
  // name. TearDown destroys g_other.
  EXPECT_EQ(r.runError, BAS_ERR_INVALID_CALL);
  EXPECT_EQ(r.line, 2u);
}

TEST_F(Host, ErrorRaisedFromIdleStopsTheScriptAtOnce) {
  BAS_SetOption(g_inst, BAS_OPT_IDLE, 0, reinterpret_cast<void*>(&Idle));
  const Prepared p(g_inst, "Sub Main\nOn Error Resume Next\nDo\nLoop\nEnd Sub\n");
  ASSERT_NE(p.thread, nullptr);
  BAS_Thread* t = p.thread;
  BAS_SetThreadOption(t, BAS_TOPT_IDLE, 1);
  g_idle = 0;
  g_idleRaiseAt = 3;
  BasCurrent() = BasResult{};
  EXPECT_EQ(BAS_RunThread(t), 1500);  // no host call follows, and On Error does not take it
  EXPECT_EQ(g_idle, 3);
  EXPECT_EQ(BasCurrent().message, "stopped by the host");
  // The counter is global, so it is switched off again for the tests that follow.
  g_idleRaiseAt = 0;
}

TEST_F(Host, MemoryLimitCountsEveryValueAndGivesItBack) {
  EXPECT_FALSE(BAS_SetOption(g_inst, BAS_OPT_MEMORY_LIMIT, 1000, nullptr));
  // Both ends of the range are checked: 1000 bytes is too little and 8 GiB too much, while 4 MiB
  // is accepted.
  EXPECT_FALSE(BAS_SetOption(g_inst, BAS_OPT_MEMORY_LIMIT, 8L << 30, nullptr));
  ASSERT_TRUE(BAS_SetOption(g_inst, BAS_OPT_MEMORY_LIMIT, 4L << 20, nullptr));
  // About 3.5 MB in records, strings, array copies, frames and ReDim.
  const std::string rec = "Type Rec\nx As Double\ns As String\nEnd Type\nSub Main\n";
  const std::string src =
      rec +
      "Dim a(10000) As Rec, b() As Rec, i\nFor i = 0 To 10000 Step 100\na(i).s = String(50, "
      "\"x\")\nNext\nb = a\nReDim c(5000)\nc(1) = a\nErase c\nPrint Deep(20); UBound(b)\n"
      "End Sub\nFunction Deep(n)\nDim w(1000)\nIf n > 0 Then Deep = Deep(n - 1) + 1\n"
      "End Function\n";
  // Every run uses most of the 4 MiB on the same instance, so memory left over from one run would
  // make a later one fail. Deep(20) adds 1 on each of 20 returns and prints 20.
  for (int k = 0; k < 3; ++k) {
    const BasResult r = BasRun(src, g_inst);
    ASSERT_EQ(r.compileError, 0) << r.message;
    ASSERT_EQ(r.runError, 0) << "run " << k << ": " << r.message;
    EXPECT_EQ(r.out, " 20  10000 \n");
  }
  const BasResult big = BasRun(rec + "Dim a(40000) As Rec\nEnd Sub\n", g_inst);
  EXPECT_EQ(big.runError, BAS_ERR_NO_MEMORY);
  EXPECT_EQ(big.message, "Out of memory");
  // All of it was given back: the smallest limits fit.
  EXPECT_TRUE(BAS_SetOption(g_inst, BAS_OPT_MEMORY_LIMIT, 1L << 20, nullptr));
  EXPECT_TRUE(BAS_SetOption(g_inst, BAS_OPT_STRING_SPACE, 4096, nullptr));
}

// Print keeps its column past 2^31 characters: the comma still moves to
// the next zone of 14.
TEST(HostPrint, ColumnPastTwoGigacharacters) {
  // Static because a lambda passed as a plain function pointer cannot capture locals.
  static size_t total = 0;
  static std::string last;
  BAS_Instance* inst = BasNewInstance();
  BAS_SetOption(inst, BAS_OPT_OUTPUT, 0,
                reinterpret_cast<void*>(+[](BAS_Thread*, const char* text, long length) {
                  // A negative length stands for that many copies of the first character, so long
                  // runs of blanks are counted without reading a text that long.
                  total += size_t(length < 0 ? -length : length);
                  last = length < 0 ? std::string(size_t(-length), text[0])
                                    : std::string(text, size_t(std::min(length, 16L)));
                }));
  ASSERT_TRUE(BAS_SetOption(inst, BAS_OPT_STRING_SPACE, 32L << 20, nullptr));
  ASSERT_TRUE(BAS_SetOption(inst, BAS_OPT_STEP_BUDGET, 1L << 30, nullptr));  // output costs steps
  BasCurrent() = BasResult{};
  const BasResult r = BasRun(
      "Sub Main\nDim s As String, i\ns = Space(16777216)\nFor i = 1 To 130\nPrint s;\nNext\n"
      "Print ,\nEnd Sub\n",
      inst);
  EXPECT_EQ(r.runError, 0) << r.message;
  // 130 * 2^24 characters, then 14 - (130 * 2^24) Mod 14 blanks.
  EXPECT_EQ(total, 130u * (1u << 24) + 10u);
  EXPECT_EQ(last, std::string(10, ' '));
  BAS_DestroyInstance(inst);
}

}  // namespace
