// The interpreter's statement tree, lexer and parser. A tree lives for one
// run; lexer and parser state belong to that run, so a text started from a
// handler while another text runs is parsed on its own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Expression kinds: 1 word; 2 equal, 3 not equal, 4 less or equal, 5 less,
// 6 greater or equal, 7 greater; 8 prefix not; 9 or, 10 and; 11 plus,
// 12 minus, 13 times, 14 divided by. A run of operators of one binding level
// is one chain node (first operand, then operator and operand pairs) so that
// long sums neither nest deeply nor recurse deeply when run or freed.
enum {
  BSH_EXPR_WORD = 1,
  BSH_EXPR_EQ,
  BSH_EXPR_NE,
  BSH_EXPR_LE,
  BSH_EXPR_LT,
  BSH_EXPR_GE,
  BSH_EXPR_GT,
  BSH_EXPR_NOT,
  BSH_EXPR_OR,
  BSH_EXPR_AND,
  BSH_EXPR_PLUS,
  BSH_EXPR_MINUS,
  BSH_EXPR_TIMES,
  BSH_EXPR_DIVIDE,
  BSH_EXPR_CHAIN = 100
};

struct BshExpression {
  int kind = BSH_EXPR_WORD;
  std::string word;                      // word: the text as scanned
  bool plain = false;                    // word without variable references
  int value = 0;                         // plain word: its value
  std::unique_ptr<BshExpression> first;  // not: operand; chain: first operand
  std::vector<std::pair<int, std::unique_ptr<BshExpression>>> rest;  // chain
};

// Statement kinds and compound forms.
enum { BSH_STMT_COMMAND = 0, BSH_STMT_ASSIGN = 1, BSH_STMT_COMPOUND = 2 };
enum { BSH_FORM_IF = 0, BSH_FORM_FOR = 1, BSH_FORM_WHILE = 2, BSH_FORM_UNTIL = 3 };

struct BshStatement {
  int kind = BSH_STMT_COMMAND;
  int form = 0;
  // Command: the words joined by single blanks as scanned (strings keep
  // their quotes). For: the word list in the same form.
  std::string text;
  bool hasReference = false;                  // text holds "$" or "%"
  std::string name;                           // assignment target, loop variable
  std::unique_ptr<BshExpression> expression;  // assigned value, condition
  std::vector<BshStatement> body;             // then-list, loop body
  std::vector<BshStatement> elseBody;
  bool hasElse = false;
};

// Parses text (which ends with a newline) into list. 1 parsed; 0 with the
// message of the failure ("Syntax error", "Parser stack overflow") on one
// line, with the line and column where it stopped and that line's text.
int BSH_ParseText(std::string_view text, std::vector<BshStatement>* list, std::string* message);

// Decimal text to integer: leading white space, an optional sign, digits;
// anything else stops; no digits give 0; out-of-range values are clamped.
int BSH_TextToInt(std::string_view text);

// Variable references of text replaced (substitute) or kept as written, with
// the "\$" and "\%" escapes taken either way. Appends to out.
struct BshContext;
void BSH_ExpandVariables(BshContext* context, std::string_view text, bool substitute,
                         std::string* out);

// 1 when the command gate is set and refuses the word.
int BSH_GateRefuses(const struct ZXCommandEntry* entry);
