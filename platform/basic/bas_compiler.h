// The compiler of the BASIC dialect: one pass over the tokens after a scan
// of the routine headers, emitting bytecode into a Code record. Statements
// live in bas_compiler.cpp, expressions, references and calls in
// bas_expr.cpp.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/basic/bas_internal.h"
#include "platform/basic/bas_lexer.h"

namespace bas {

// A resolved variable: local (frame cell) or global (module cell).
struct VarRef {
  bool found = false;
  bool global = false;
  int slot = 0;
  SlotDecl decl;
};

// What the compiler knows of an expression it compiled.
struct ExprInfo {
  bool isRef = false;  // a reference was pushed (arguments only)
  bool isArray = false;
  SlotDecl type;  // T_VARIANT when unknown
};

struct RoutineHeader {
  std::string key;
  bool isFunction = false;
  bool isPublic = true;
  size_t nameTok = 0;  // token of the name
};

class Compiler {
 public:
  // work counts the compile's steps (the pool charges its work there too);
  // past a budget linear in the count of tokens compiling fails.
  Compiler(const std::shared_ptr<Core>& core, std::vector<Token> toks, long* work);
  std::shared_ptr<Code> Run();

 private:
  // ---- tokens
  const Token& Cur() const { return toks_[std::min(pos_, toks_.size() - 1)]; }
  const Token& Peek(size_t n = 1) const { return toks_[std::min(pos_ + n, toks_.size() - 1)]; }
  bool IsKw(Kw k) const { return Cur().kind == TK_ID && Cur().kw == k; }
  bool IsOp(char c, char c2 = 0) const {
    return Cur().kind == TK_OP && Cur().op == c && Cur().op2 == c2;
  }
  bool AcceptKw(Kw k);
  bool AcceptOp(char c, char c2 = 0);
  void ExpectKw(Kw k, const char* what);
  void ExpectOp(char c, const char* what);
  bool AtStatementEnd() const;
  void ExpectStatementEnd();
  std::string ExpectName(std::string* written = nullptr);
  [[noreturn]] void Error(int code, const std::string& msg) const;
  [[noreturn]] void ErrorAt(const Token& t, int code, const std::string& msg) const;
  void Spend(long steps = 1) {
    if ((*work_ += steps) > budget_) Error(BAS_ERR_TOO_LARGE, "Script too complex to compile");
  }

  // ---- code
  size_t Here() const { return code_->ops.size(); }
  void Emit(int32_t op) { code_->ops.push_back(op); }
  void Emit(int32_t op, int32_t a) { Emit(op), Emit(a); }
  void Emit(int32_t op, int32_t a, int32_t b) { Emit(op, a), Emit(b); }
  void Emit(int32_t op, int32_t a, int32_t b, int32_t c) { Emit(op, a, b), Emit(c); }
  int AddConst(Value v);
  void PushValue(const Value& v);
  size_t EmitLine(const Token& at);  // returns the index of its resume operand
  void PatchHere(size_t at) { code_->ops[at] = int32_t(Here()); }

  // ---- module level (bas_compiler.cpp)
  void ScanHeaders();
  void Module();
  void Declare(bool global, bool isPublic);
  void DeclareOne(bool global);
  void TypeBlock();
  void ConstStatement(bool global);
  void RoutineBlock(bool isPublic);
  SlotDecl ParseAsType(const Token& nameTok);
  const TypeDef* FindType(const std::string& key) const;
  void ParseBounds(int* nd, int32_t* lb, int32_t* ub, bool constant);

  // ---- statements (bas_compiler.cpp)
  enum : unsigned {
    END_BLOCK = 1,
    ELSE_ = 2,
    ELSEIF_ = 4,
    LOOP_ = 8,
    NEXT_ = 16,
    WEND_ = 32,
    CASE_ = 64
  };
  unsigned Block(unsigned stops);
  unsigned StopAt() const;
  void Statement();
  void IfStatement(const Token& at);
  void OneLineStatements(bool inElse);
  void ForStatement();
  void DoStatement();
  void WhileStatement();
  void SelectStatement();
  void ExitStatement();
  void GotoTarget(int op);
  void OnStatement();
  void ResumeStatement();
  void PrintStatement();
  void RedimStatement();
  void EraseStatement();
  void NameStatement();
  void EndBlockWord(Kw k, const char* what);
  int HiddenSlot();

  // ---- expressions (bas_expr.cpp)
  ExprInfo Expr(int level = 0);
  ExprInfo Unary(int level);
  ExprInfo Primary();
  ExprInfo NameExpr();
  ExprInfo Arg();
  int Args(std::vector<ExprInfo>* info, bool parens);
  VarRef Lookup(const std::string& key) const;
  VarRef ImplicitVar(const Token& t);
  bool FindConst(const std::string& key, Value* v) const;
  bool IsProto(const std::string& key, bool functionOnly) const;
  SlotDecl RefChain(const VarRef& v);  // pushes a reference, follows (i) and .m
  void LoadVar(const VarRef& v);
  bool CallRoutine(const Token& nameTok, bool want, bool parens);
  Value ConstExpr();

  std::shared_ptr<Core> core_;
  std::shared_ptr<Code> code_;
  std::vector<Token> toks_;
  long* work_;
  long budget_;
  size_t pos_ = 0;
  bool primed_ = false;  // Primary hands out primedInfo_: its code is emitted already
  ExprInfo primedInfo_;
  int depth_ = 0;  // nested blocks
  int nest_ = 0;   // nested parentheses, argument lists and unary operators
  struct Nest {
    explicit Nest(Compiler* c);
    ~Nest() { --c->nest_; }
    Compiler* c;
  };
  bool explicit_ = false;

  std::map<std::string, VarRef> globals_;
  std::map<std::string, Value> moduleConsts_;
  std::map<std::string, int> routines_;  // key -> index in code_->routines
  std::map<std::string, const TypeDef*> types_;

  // Current routine.
  Routine* rt_ = nullptr;
  int rtIndex_ = -1;
  std::map<std::string, VarRef> locals_;
  std::map<std::string, Value> localConsts_;
  std::map<std::string, size_t> labels_;
  struct Fixup {
    size_t at;
    std::string label;
    size_t tok;
  };
  std::vector<Fixup> fixups_;
  enum LoopKind { LOOP_FOR, LOOP_DO, LOOP_WHILE };
  struct Loop {
    LoopKind kind;
    std::vector<size_t> exits;
  };
  std::vector<Loop> loops_;
  std::vector<size_t> pendingResume_;  // resume operands patched at a construct's end
};

}  // namespace bas
