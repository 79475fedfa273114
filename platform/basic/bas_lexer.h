// Tokens of the BASIC dialect, produced for a whole source at once so that
// the compiler can look ahead (routine headers) and step back (call forms).
#pragma once

#include <string>
#include <vector>

#include "platform/basic/bas_internal.h"

namespace bas {

enum TokKind : uint8_t { TK_EOF, TK_EOL, TK_ID, TK_INT, TK_REAL, TK_STR, TK_OP };

// Keywords: identifiers that the dialect reserves.
enum Kw : uint8_t {
  KW_NONE,
  KW_AND,
  KW_AS,
  KW_BYREF,
  KW_BYVAL,
  KW_CALL,
  KW_CASE,
  KW_CONST,
  KW_DIM,
  KW_DO,
  KW_ELSE,
  KW_ELSEIF,
  KW_END,
  KW_EQV,
  KW_ERASE,
  KW_EXIT,
  KW_EXPLICIT,
  KW_FALSE,
  KW_FOR,
  KW_FUNCTION,
  KW_GLOBAL,
  KW_GOTO,
  KW_IF,
  KW_IMP,
  KW_IS,
  KW_LET,
  KW_LOOP,
  KW_MOD,
  KW_NEXT,
  KW_NOT,
  KW_ON,
  KW_OPTION,
  KW_OR,
  KW_PRESERVE,
  KW_PRINT,
  KW_PRIVATE,
  KW_PUBLIC,
  KW_REDIM,
  KW_RESUME,
  KW_SELECT,
  KW_STEP,
  KW_SUB,
  KW_THEN,
  KW_TO,
  KW_TRUE,
  KW_TYPE,
  KW_UNTIL,
  KW_WEND,
  KW_WHILE,
  KW_XOR,
};

struct Token {
  TokKind kind = TK_EOF;
  Kw kw = KW_NONE;
  char op = 0;  // TK_OP: the character; '<' '>' with op2 '=' or '>' for <=, >=, <>
  char op2 = 0;
  bool spaceBefore = false;
  uint16_t line = 1, col = 1;
  std::string text;  // TK_ID: lower case name; TK_STR: the text
  std::string name;  // TK_ID: as written
  double real = 0;
  int64_t num = 0;
  uint8_t suffix = 0;  // type of a numeric literal's or a name's suffix
};

// Tokenizes the source, charging the tokens' memory to pool (*charged
// says how much, also when it throws). Lines and columns saturate at 65535.
// Throws CompileError on a bad character or an unterminated string, Error
// past the memory limit.
std::vector<Token> Tokenize(Pool* pool, const char* src, size_t len, size_t* charged);

}  // namespace bas
