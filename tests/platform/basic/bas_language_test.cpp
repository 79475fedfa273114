// The dialect, program by program: each runs Main and is checked by its
// Print output; programs with errors by code, line and column.
#include <gtest/gtest.h>

#include "tests/platform/basic/bas_test_util.h"

namespace {

// One program and the exact text it must print. The rows below fill the fields by position, so the
// order of the fields matters.
struct Case {
  // Ends the GoogleTest name, as in Basic/Programs.PrintOutput/arith. It must be unique in the
  // table and use only letters, digits and underscores, or GoogleTest stops when it registers the
  // tests.
  const char* name;
  const char* body;  // statements of Sub Main, or a whole module when it has "Sub Main"
  // Compared character by character, spaces and newlines included. A number prints with a leading
  // space or minus sign and a trailing space, while strings and Booleans get neither: 1; -2; 2.5;
  // "a"; True gives " 1 -2  2.5 aTrue". A Print that ends in a semicolon adds no newline, so the
  // next Print goes on in the same line.
  const char* out;
};

std::string Module(const char* body) {
  std::string b = body;
  // A plain, case-sensitive search of the whole text. A body that declares its own routines or
  // types has to spell Sub Main just so, or it would be wrapped and its declarations would land
  // inside another Sub.
  if (b.find("Sub Main") != std::string::npos) return b;
  // The newline before End Sub is needed because the bodies end without one; otherwise End Sub
  // would run into the last statement.
  return "Sub Main\n" + b + "\nEnd Sub\n";
}

const Case kPrograms[] = {
    // Print and number formats
    {"print_forms", "Print 1; -2; 2.5; \"a\"; True\nPrint \"x\",\"y\"\nPrint \"n\";",
     " 1 -2  2.5 aTrue\nx             y\nn"},
    {"print_reals", "Print 1/3\nPrint 1E+20\nPrint CSng(1)/3\nPrint 0.1+0.2",
     " 0.333333333333333 \n 1E+20 \n 0.3333333 \n 0.3 \n"},
    // Operators and precedence
    {"arith", "Print 7 \\ 2; 7 Mod 3; -7 Mod 3; 2 ^ 10; -2 ^ 2; 10 / 4",
     " 3  1 -1  1024 -4  2.5 \n"},
    {"precedence", "Print 1 + 2 * 3; (1 + 2) * 3; 2 * 3 ^ 2; 1 + 2 & 3", " 7  9  18 33\n"},
    {"nesting_within_limits",
     "Print ((((((((((((((((((((1)))))))))))))))))))); - - 2; Not Not True; "
     "Len(Left(Mid(\"abcdef\", 2), 3))",
     " 1  2 True 3 \n"},
    {"precedence_right_operands",
     "Print 1 + 7 Mod 4; 2 * -3; 2 ^ -1; True Or False And False; \"a\" & \"b\" = \"ab\"; Not 1 = "
     "2; 5 - 3 - 1; 16 / 4 / 2",
     " 4 -6  0.5 TrueTrueTrue 1  2 \n"},
    {"compare", "Print 1 < 2; \"a\" < \"b\"; \"abc\" = \"abc\"; 2 <> 2; 3 >= 3; \"10\" = 10",
     "TrueTrueTrueFalseTrueTrue\n"},
    {"logic",
     "Print True And False; True Or False; Not True; True Xor True; 12 And 10; 12 Or 3; Not 0",
     "FalseTrueFalseFalse 8  15 -1 \n"},
    {"eqv_imp", "Print True Eqv True; False Imp False; True Imp False", "TrueTrueFalse\n"},
    {"implicit_conversion",
     "Dim s As String, n As Integer\ns = 42\nn = \"17\"\nPrint s & \"!\"; n + 1; \"3\" + 4; \"3\" "
     "+ \"4\"; \"2\" * \"3\"",
     "42! 18  7 34 6 \n"},
    {"integer_promotes", "Dim n As Integer\nn = 30000\nPrint n + n", " 60000 \n"},
    {"long_and_double", "Dim l As Long, d As Double\nl = 100000\nd = l * 3.5\nPrint l; d; l \\ 7",
     " 100000  350000  14285 \n"},
    {"booleans", "Dim b As Boolean\nb = 5\nPrint b; CInt(b); CBool(\"False\"); CBool(0)",
     "True-1 FalseFalse\n"},
    // Control flow
    {"if_block",
     "Dim i\nFor i = 1 To 4\nIf i = 1 Then\nPrint \"one\";\nElseIf i = 2 Then\nPrint "
     "\"two\";\nElseIf i = 3 Then\nPrint \"three\";\nElse\nPrint \"many\";\nEnd If\nNext",
     "onetwothreemany"},
    {"if_one_line",
     "Dim x\nx = 3\nIf x > 2 Then Print \"big\" Else Print \"small\"\nIf x < 2 Then Print \"no\": "
     "Print \"no\"\nIf x = 3 Then Print \"a\";: Print \"b\"",
     "big\nab\n"},
    {"for_step",
     "Dim i\nFor i = 10 To 1 Step -3\nPrint i;\nNext i\nFor i = 0 To 1 Step 0.5\nPrint "
     "i;\nNext\nPrint i",
     " 10  7  4  1  0  0.5  1  1.5 \n"},
    {"for_empty", "Dim i As Integer\nFor i = 5 To 1\nPrint \"never\"\nNext\nPrint i", " 5 \n"},
    {"nested_for_exit",
     "Dim i, j\nFor i = 1 To 3\nFor j = 1 To 3\nIf j = 2 Then Exit For\nPrint i * 10 + "
     "j;\nNext\nNext",
     " 11  21  31 "},
    {"do_loops",
     "Dim n\nn = 0\nDo While n < 3\nn = n + 1\nLoop\nPrint n;\nDo\nn = n - 1\nLoop Until n = "
     "0\nPrint n;\nDo Until n = 2\nn = n + 1\nLoop\nPrint n;\nDo\nn = n + 1\nIf n = 5 Then Exit "
     "Do\nLoop\nPrint n;\nDo\nn = n + 1\nLoop While n < 8\nPrint n",
     " 3  0  2  5  8 \n"},
    {"while_wend", "Dim n\nWhile n < 4\nn = n + 2\nWend\nPrint n", " 4 \n"},
    {"select_case",
     "Dim i\nFor i = 1 To 6\nSelect Case i\nCase 1\nPrint \"a\";\nCase 2, 3\nPrint \"b\";\nCase 4 "
     "To 5\nPrint \"c\";\nCase Else\nPrint \"d\";\nEnd Select\nNext\nSelect Case \"x\"\nCase Is < "
     "\"m\"\nPrint \"low\"\nCase Is >= \"m\"\nPrint \"high\"\nEnd Select",
     "abbccdhigh\n"},
    {"goto_labels",
     "Dim n\nn = 0\nagain:\nn = n + 1\nIf n < 3 Then GoTo again\nGoTo 100\nPrint \"skipped\"\n100 "
     "Print n",
     " 3 \n"},
    {"end_statement", "Print \"a\"\nEnd\nPrint \"b\"", "a\n"},
    // Routines
    {"sub_function",
     "Function Sq(x)\nSq = x * x\nEnd Function\nSub Show(s As String)\nPrint s\nEnd Sub\nSub "
     "Main\nShow \"v\" & Sq(4)\nCall Show(\"w\")\nShow(\"z\")\nEnd Sub",
     "v16\nw\nz\n"},
    // Arguments that start with a variable and go on as expressions.
    {"args_from_variables",
     "Type P\nx As Single\nEnd Type\nFunction Id(v)\nId = v\nEnd Function\nSub Show(s)\nPrint "
     "s;\nEnd Sub\nSub Main\nDim x, a(2), p As P, s, b\nx = 5: a(1) = 3: p.x = 1.5: s = \"s\": "
     "b = True\nPrint Id(x - 1); Id(x); Id(a(1) * 2); Id(p.x + 1); Id(s & \"t\"); Id(b And "
     "False); Id(x Mod 3 = 2); Id(Id(x) ^ 2)\nShow x & \"!\"\nShow a(1) - x\nEnd Sub",
     " 4  5  6  2.5 stFalseTrue 25 \n5!-2 "},
    {"recursion",
     "Function Fact(n As Long) As Long\nIf n <= 1 Then\nFact = 1\nElse\nFact = n * Fact(n - "
     "1)\nEnd If\nEnd Function\nSub Main\nPrint Fact(10)\nEnd Sub",
     " 3628800 \n"},
    {"byref_default",
     "Sub Inc(n As Integer)\nn = n + 1\nEnd Sub\nSub Keep(ByVal n As Integer)\nn = n + 1\nEnd "
     "Sub\nSub Main\nDim a As Integer\nInc a\nInc a\nKeep a\nPrint a\nEnd Sub",
     " 2 \n"},
    {"byref_elements_members",
     "Type P\nx As Single\ny As Single\nEnd Type\nSub Twice(v As Single)\nv = v * 2\nEnd Sub\nSub "
     "SetL(l As Long)\nl = 7\nEnd Sub\nSub Main\nDim p As P, a(3) As Long\np.x = 1.5\nTwice "
     "p.x\nSetL a(2)\nPrint p.x; a(2)\nEnd Sub",
     " 3  7 \n"},
    {"byref_type_mismatch_copies",
     "Sub SetL(l As Long)\nl = 7\nEnd Sub\nSub Main\nDim i As Integer\nSetL i\nSetL (i)\nPrint "
     "i\nEnd Sub",
     " 0 \n"},
    {"exit_sub_function",
     "Function F(x)\nF = 1\nIf x > 0 Then Exit Function\nF = 2\nEnd Function\nSub S\nPrint "
     "\"in\";\nExit Sub\nPrint \"never\"\nEnd Sub\nSub Main\nS\nPrint F(1); F(0)\nEnd Sub",
     "in 1  2 \n"},
    {"private_public_module_vars",
     "Private count As Integer\nConst Step2 = 2\nPublic Sub Bump()\ncount = count + Step2\nEnd "
     "Sub\nSub Main\nBump\nBump\nPrint count\nEnd Sub",
     " 4 \n"},
    // Declarations, arrays, types
    {"dim_defaults",
     "Dim i As Integer, s As String, d As Double, b As Boolean, v\nPrint i; \"[\" & s & \"]\"; d; "
     "b; \"[\" & v & \"]\"",
     " 0 [] 0 False[]\n"},
    {"const_local", "Const A = 2, B As Long = A * 3\nConst T = \"x\" & \"y\"\nPrint A; B; T",
     " 2  6 xy\n"},
    {"arrays_bounds",
     "Dim a(1 To 3) As Integer, m(2, 1 To 2)\nDim i\nFor i = 1 To 3\na(i) = i * i\nNext\nm(2, 2) = "
     "\"z\"\nPrint LBound(a); UBound(a); a(3); UBound(m, 1); LBound(m, 2); m(2, 2)",
     " 1  3  9  2  1 z\n"},
    {"redim_preserve",
     "Dim a() As String\nReDim a(2)\na(0) = \"p\": a(2) = \"r\"\nReDim Preserve a(4)\na(4) = "
     "\"t\"\nPrint a(0); a(2); a(4); UBound(a)\nReDim a(1)\nPrint \"[\" & a(0) & \"]\"",
     "prt 4 \n[]\n"},
    {"erase", "Dim a() As Long\nReDim a(3)\na(1) = 5\nErase a\nReDim a(3)\nPrint a(1)", " 0 \n"},
    {"array_param",
     "Sub Fill(v() As Integer)\nReDim v(1 To 2)\nv(2) = 9\nEnd Sub\nFunction Total(v() As Integer) "
     "As Long\nDim i\nFor i = LBound(v) To UBound(v)\nTotal = Total + v(i)\nNext\nEnd "
     "Function\nSub Main\nDim a() As Integer\nFill a\nPrint Total(a); UBound(a)\nEnd Sub",
     " 9  2 \n"},
    {"user_types",
     "Type Pt\nx As Single\ny As Single\nEnd Type\nType Seg\na As Pt\nb As Pt\nname As String\nEnd "
     "Type\nSub Main\nDim s As Seg, t As Seg, list(1) As Pt\ns.a.x = 1: s.b.y = 2: s.name = "
     "\"s\"\nt = s\nt.a.x = 5\nlist(1).y = 3\nPrint s.a.x; t.a.x; t.b.y; t.name; list(1).y\nEnd "
     "Sub",
     " 1  5  2 s 3 \n"},
    {"suffixes", "a$ = \"t\"\nn% = 3\nPrint a$ & n%; Left$(\"abc\", 2)", "t3ab\n"},
    {"line_continuation_comments", "Dim s ' comment\nREM another\ns = \"a\" & _\n  \"b\"\nPrint s",
     "ab\n"},
    {"string_building_in_place",
     "Dim s As String, i\nFor i = 1 To 5\ns = s & i & \",\"\nNext\ns = s & Len(s)\nPrint s",
     "1,2,3,4,5,10\n"},
    // Built-ins
    {"string_builtins",
     "Print Len(\"abc\"); Left(\"abcdef\", 2); Right(\"abcdef\", 2); Mid(\"abcdef\", 2, 3); "
     "Mid(\"abc\", 2); Mid(\"abc\", 9)",
     " 3 abefbcdbc\n"},
    {"search_builtins",
     "Print InStr(\"hello\", \"l\"); InStr(4, \"hello\", \"l\"); InStr(\"a\", \"z\"); "
     "InStrRev(\"hello\", \"l\"); StrComp(\"a\", \"B\"); StrComp(\"a\", \"A\", 1)",
     " 3  4  0  4  1  0 \n"},
    // Found by fuzzing: searches in and for empty strings.
    {"search_empty",
     "Dim e As String\nPrint InStr(e, \"a\"); InStr(\"a\", e); InStr(e, e); InStrRev(e, \"a\"); "
     "InStrRev(\"a\", e); \"[\" & Replace(e, \"a\", \"b\") & \"]\"",
     " 0  1  1  0  2 []\n"},
    {"case_trim",
     "Print UCase(\"aB\"); LCase(\"aB\"); \"[\" & LTrim(\"  x \") & \"]\"; \"[\" & RTrim(\" x  \") "
     "& \"]\"; \"[\" & Trim(\"  x  \") & \"]\"",
     "ABab[x ][ x][x]\n"},
    {"make_strings",
     "Print \"[\" & Space(3) & \"]\"; String(3, \"z\"); String(2, 65); Chr(66); Asc(\"a\"); "
     "Replace(\"a-b-c\", \"-\", \"+\")",
     "[   ]zzzAAB 97 a+b+c\n"},
    {"conversions",
     "Print Str(5); Str(-5); Val(\"12abc\"); Val(\" 3.5e1x\"); Val(\"x\"); CStr(2.5); CInt(2.5); "
     "CInt(3.5); CLng(\"40000\"); Hex(255); Oct(8); Hex(-1)",
     " 5-5 12  35  0 2.5 2  4  40000 FF10FFFF\n"},
    {"maths",
     "Print Int(-2.5); Fix(-2.5); Abs(-3); Sgn(-2); Sqr(16); Round(2.567, 2); Exp(0); Log(1); "
     "Sin(0); Cos(0); Atn(0); Tan(0)",
     "-3 -2  3 -1  4  2.57  1  0  0  1  0  0 \n"},
    {"isnumeric_iif",
     "Print IsNumeric(\"1.5\"); IsNumeric(\"x\"); IsNumeric(3); IIf(1 > 2, \"a\", \"b\")",
     "TrueFalseTrueb\n"},
    // Error handling
    {"on_error_goto",
     "On Error GoTo h\nPrint 1 / 0\nPrint \"after\"\nExit Sub\nh:\nPrint \"err\"; Err; "
     "Err.Description\nResume Next",
     "err 11 Division by zero\nafter\n"},
    {"on_error_resume_next",
     "Dim a(2)\nOn Error Resume Next\na(5) = 1\nPrint Err.Number\nOn Error GoTo 0\nPrint Err",
     " 9 \n 0 \n"},
    {"error_in_callee_handled_by_caller",
     "Sub Bad\nError 1234\nPrint \"not here\"\nEnd Sub\nSub Main\nOn Error GoTo h\nBad\nPrint "
     "\"resumed\"\nExit Sub\nh:\nPrint Err; Erl\nResume Next\nEnd Sub",
     " 1234  2 \nresumed\n"},
    {"resume_retry", "Dim n\nOn Error GoTo h\nn = 10 / n\nPrint n\nExit Sub\nh:\nn = 2\nResume",
     " 5 \n"},
};

// Holds no state of its own; it only ties the tests to the Case parameter type.
class Programs : public ::testing::TestWithParam<Case> {};

TEST_P(Programs, PrintOutput) {
  const Case& c = GetParam();
  // No instance is passed, so BasRun makes one for this program and destroys it afterwards. Module
  // variables and routines of one row therefore can't reach the next.
  const BasResult r = BasRun(Module(c.body));
  // Stops here on a compile error: the program never ran, so its empty output would only add a
  // second, misleading failure.
  ASSERT_EQ(r.compileError, 0) << r.message << " at " << r.line << ":" << r.column;
  // Goes on after a failure, so that the output printed before the error is compared too. Rows
  // that trap their errors with On Error also expect 0 here, which means that the engine must not
  // report a handled error to the run-time error callback.
  EXPECT_EQ(r.runError, 0) << r.message << " at line " << r.line;
  // Many rows print a variable at the end to pin the state a statement leaves behind. For i = 0 To
  // 1 Step 0.5 leaves 1.5, the first value past the limit, and the empty loop For i = 5 To 1
  // leaves i at 5.
  EXPECT_EQ(r.out, c.out);
}

// The generator names each test after its row instead of its index, so a test filter keeps working
// when rows are added or moved.
INSTANTIATE_TEST_SUITE_P(Basic, Programs, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// One program that must fail, with the stage, code and position of the error.
struct ErrorCase {
  const char* name;
  // Always a whole module, passed on without wrapping, so that line counts from the first line of
  // this text.
  const char* source;
  bool compile;  // compile error, else run-time error
  // Compared with compileError or runError, depending on compile. It need not be one of the named
  // codes: Error 5000 in a program must come back as 5000.
  int code;
  // Both count from 1. A column of 0 means that the column is not checked, as for deep_nesting;
  // the line is always checked. For the unterminated string, two spaces, Print, a space and "abc
  // fill columns 1 to 12, so the error stands at 13, just past the end of the line.
  unsigned line, column;
};

const ErrorCase kErrors[] = {
    {"syntax", "Sub Main\nDim x\nx = (1 + \nEnd Sub\n", true, BAS_ERR_SYNTAX, 3, 10},
    {"unterminated_string", "Sub Main\n  Print \"abc\nEnd Sub\n", true, BAS_ERR_SYNTAX, 2, 13},
    {"if_without_end", "Sub Main\nIf 1 Then\nPrint 1\nEnd Sub\n", true, BAS_ERR_BLOCK, 2, 1},
    {"next_without_for", "Sub Main\n  Next\nEnd Sub\n", true, BAS_ERR_BLOCK, 2, 3},
    {"loop_without_do", "Sub Main\nLoop\nEnd Sub\n", true, BAS_ERR_BLOCK, 2, 1},
    {"duplicate_dim", "Sub Main\nDim a\nDim a\nEnd Sub\n", true, BAS_ERR_DUPLICATE, 3, 5},
    {"duplicate_routine", "Sub A\nEnd Sub\nSub A\nEnd Sub\n", true, BAS_ERR_DUPLICATE, 3, 5},
    {"explicit", "Option Explicit\nSub Main\nDim a\na = b\nEnd Sub\n", true, BAS_ERR_UNDEFINED, 4,
     5},
    {"unknown_type", "Sub Main\nDim p As Nothing\nEnd Sub\n", true, BAS_ERR_UNDEFINED, 2, 10},
    {"unknown_label", "Sub Main\nGoTo nowhere\nEnd Sub\n", true, BAS_ERR_UNDEFINED, 2, 6},
    {"wrong_arg_count", "Sub S(a, b)\nEnd Sub\nSub Main\nS 1\nEnd Sub\n", true, BAS_ERR_ARG_COUNT,
     4, 1},
    {"builtin_arg_count", "Sub Main\nPrint Left(\"a\")\nEnd Sub\n", true, BAS_ERR_ARG_COUNT, 2, 7},
    {"sub_as_value", "Sub S\nEnd Sub\nSub Main\nPrint S()\nEnd Sub\n", true, BAS_ERR_CONTEXT, 4, 7},
    {"const_not_constant", "Sub Main\nDim x\nConst C = x + 1\nEnd Sub\n", true, BAS_ERR_CONSTANT, 3,
     11},
    // Found by fuzzing: a routine header after Dim, a header cut at the end.
    {"dim_sub", "Dim Sub Main\n", true, BAS_ERR_SYNTAX, 1, 5},
    {"header_at_end", "Sub F(ByVal", true, BAS_ERR_SYNTAX, 1, 12},
    {"statement_outside", "Print 1\n", true, BAS_ERR_CONTEXT, 1, 1},
    {"member_of_scalar", "Sub Main\nDim a As Integer\na.x = 1\nEnd Sub\n", true, BAS_ERR_ARG_TYPE,
     3, 3},
    {"deep_nesting",
     "Sub Main\nPrint "
     "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
     "(((((((((1)))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))"
     ")))))))))))))))))))\nEnd Sub\n",
     true, BAS_ERR_TOO_LARGE, 2, 0},
    {"division_by_zero", "Sub Main\nDim a\n  a = 1 / 0\nEnd Sub\n", false, BAS_ERR_DIVISION_BY_ZERO,
     3, 3},
    {"overflow_integer", "Sub Main\nDim i As Integer\ni = 40000\nEnd Sub\n", false,
     BAS_ERR_OVERFLOW, 3, 1},
    {"overflow_long", "Sub Main\nDim l As Long\nl = 2147483647\nl = l + 1\nEnd Sub\n", false,
     BAS_ERR_OVERFLOW, 4, 1},
    {"subscript", "Sub Main\nDim a(3)\nPrint a(4)\nEnd Sub\n", false, BAS_ERR_SUBSCRIPT, 3, 1},
    {"undimensioned", "Sub Main\nDim a() As Long\na(0) = 1\nEnd Sub\n", false, BAS_ERR_SUBSCRIPT, 3,
     1},
    {"type_mismatch", "Sub Main\nDim n As Long\nn = \"abc\"\nEnd Sub\n", false,
     BAS_ERR_TYPE_MISMATCH, 3, 1},
    {"resume_without_error", "Sub Main\nResume Next\nEnd Sub\n", false, BAS_ERR_RESUME, 2, 1},
    {"raised_error", "Sub Main\nError 5000\nEnd Sub\n", false, 5000, 2, 1},
    {"recursion_limit", "Sub R\nR\nEnd Sub\nSub Main\nR\nEnd Sub\n", false, BAS_ERR_STACK, 2, 1},
    {"missing_routine", "Sub Main\nNowhere 1\nEnd Sub\n", false, BAS_ERR_NOT_DEFINED, 2, 1},
    {"error_in_handler_ends", "Sub Main\nOn Error GoTo h\nError 7\nh:\nError 9\nEnd Sub\n", false,
     9, 5, 1},
    // An element passed by reference keeps its array from moving under it.
    {"redim_locked",
     "Dim a() As Long\nSub Grow(x As Long)\nReDim a(10)\nx = 1\nEnd Sub\nSub Main\nReDim "
     "a(2)\nGrow a(1)\nEnd Sub\n",
     false, BAS_ERR_ARRAY_LOCKED, 3, 1},
};

// Separate from Programs because a fixture has a single parameter type.
class Errors : public ::testing::TestWithParam<ErrorCase> {};

// Checks the stage of the failure as well as its code and position. Output printed before a
// run-time error is not compared.
TEST_P(Errors, CodeLineColumn) {
  const ErrorCase& c = GetParam();
  const BasResult r = BasRun(c.source);
  // The two stages fill different fields of the result but share line and column, so the row has
  // to say which stage it expects.
  if (c.compile) {
    EXPECT_EQ(r.compileError, c.code) << r.message;
    EXPECT_EQ(r.line, c.line) << r.message;
    // Skips the check for rows that give 0 as their column.
    if (c.column) {
      EXPECT_EQ(r.column, c.column) << r.message;
    }
  } else {
    // Without this stop, a program that failed to compile would go on with runError at 0 and the
    // compile error's position, and the checks below would hide the real cause.
    ASSERT_EQ(r.compileError, 0) << r.message << " at " << r.line << ":" << r.column;
    EXPECT_EQ(r.runError, c.code) << r.message;
    // This position comes from the run-time error callback. If the engine returned a code without
    // calling it, line would still be 0 and the check would fail.
    EXPECT_EQ(r.line, c.line) << r.message;
    if (c.column) {
      EXPECT_EQ(r.column, c.column);
    }
  }
}

// Row names only have to be unique within this table, because the fixture's name is part of the
// full test name.
INSTANTIATE_TEST_SUITE_P(Basic, Errors, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& i) { return i.param.name; });

}  // namespace
