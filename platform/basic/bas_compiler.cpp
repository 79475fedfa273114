// Compiler, module level and statements: declarations, types, constants,
// routines, control flow, error handling and Print.
#include "platform/basic/bas_compiler.h"

#include <climits>
#include <cstring>

namespace bas {

namespace {
// Block and OneLineStatements recurse through Statement, so this also bounds the native stack they
// use.
constexpr int kMaxDepth = 64;         // nested blocks
// Tested in EmitLine, once per statement, so a single statement can run past it before the next
// one is refused.
constexpr size_t kMaxOps = 1u << 24;  // code words
// Compile steps per token: each token is read once or twice and an operand
// descends the fourteen precedence levels; the rest is headroom.
constexpr long kStepsPerToken = 64;
// Besides: the work of folding constants, bounded by the string space.
constexpr long kHeadroom = 1L << 20;
}  // namespace

// The budget is computed from toks_ after the move, so toks_ must be declared before budget_ in
// the class. For 1000 tokens it is 64000 + 1048576 = 1112576 steps.
Compiler::Compiler(const std::shared_ptr<Core>& core, std::vector<Token> toks, long* work)
    : core_(core),
      code_(std::make_shared<Code>()),
      toks_(std::move(toks)),
      work_(work),
      budget_(long(toks_.size()) * kStepsPerToken + kHeadroom) {
  code_->core = core;
  // Replaces the unlimited budget that CompileSource opened its scope with, so work charged to the
  // pool while compiling counts against this limit.
  core->pool.budget = budget_;
}

// ---- tokens and errors

void Compiler::ErrorAt(const Token& t, int code, const std::string& msg) const {
  // The first error ends the compilation: CompileSource catches it and returns null, and the
  // half-built code is dropped. Code after a failed check can therefore rely on the check having
  // held.
  throw CompileError{code, t.line, t.col, msg};
}
// Reports at the token not yet read. Where the culprit has already been passed, callers keep a
// reference to its token and use ErrorAt.
void Compiler::Error(int code, const std::string& msg) const {
  ErrorAt(Cur(), code, msg);
}

// The Accept methods move on only when they match, so callers can try one alternative after
// another; the Expect methods throw instead.
bool Compiler::AcceptKw(Kw k) {
  if (!IsKw(k)) return false;
  ++pos_;
  return true;
}
bool Compiler::AcceptOp(char c, char c2) {
  if (!IsOp(c, c2)) return false;
  ++pos_;
  return true;
}
void Compiler::ExpectKw(Kw k, const char* what) {
  if (!AcceptKw(k)) Error(BAS_ERR_SYNTAX, std::string("Expected: ") + what);
}
void Compiler::ExpectOp(char c, const char* what) {
  if (!AcceptOp(c)) Error(BAS_ERR_SYNTAX, std::string("Expected: ") + what);
}
// Else counts as an end so that a statement in the Then part of a one-line If stops in front of
// it, as Print does in "If a Then Print Else Print 1". Where no If is open, Module and Block
// refuse the word themselves.
bool Compiler::AtStatementEnd() const {
  return Cur().kind == TK_EOL || Cur().kind == TK_EOF || IsKw(KW_ELSE);
}
void Compiler::ExpectStatementEnd() {
  if (!AtStatementEnd()) Error(BAS_ERR_SYNTAX, "Expected: end of statement");
}
// Returns the token's text, which serves as the key in all the name tables; written receives the
// spelling used in messages. Keywords are refused as names.
std::string Compiler::ExpectName(std::string* written) {
  if (Cur().kind != TK_ID || Cur().kw != KW_NONE) Error(BAS_ERR_SYNTAX, "Expected: name");
  if (written) *written = Cur().name;
  return toks_[pos_++].text;
}

// Equal constants are not merged; each call adds an entry and returns its index.
int Compiler::AddConst(Value v) {
  if (code_->consts.size() >= (1u << 20)) Error(BAS_ERR_TOO_LARGE, "Too many constants");
  code_->consts.push_back(std::move(v));
  return int(code_->consts.size() - 1);
}

// Only values of type Integer go into the code itself. A Long 5 takes the constant table, because
// OP_PUSHI carries just the number and the type would be lost.
void Compiler::PushValue(const Value& v) {
  if ((v.t == T_INT || v.t == T_LONG) && v.i >= -32768 && v.i <= 32767 && v.t == T_INT)
    Emit(OP_PUSHI, v.i);
  else
    Emit(OP_PUSHC, AddConst(v));
}

// Returns the index of the third operand, a placeholder for the code index behind the statement.
// Statement fills it in once that place is known.
size_t Compiler::EmitLine(const Token& at) {
  if (Here() > kMaxOps) ErrorAt(at, BAS_ERR_TOO_LARGE, "Script too large");
  Emit(OP_LINE, at.line, at.col, 0);
  return Here() - 1;
}

// ---- module

std::shared_ptr<Code> Compiler::Run() {
  // The headers must be known before any body is compiled. A header that Module then never reaches
  // would leave calls to a routine without code, so the loop below refuses it.
  ScanHeaders();
  Module();
  for (const auto& r : code_->routines)
    if (!r.defined) ErrorAt(Cur(), BAS_ERR_SYNTAX, "Routine header out of place: " + r.name);
  return code_;
}

// Finds every routine before compiling, so that calls can name routines
// defined further down.
void Compiler::ScanHeaders() {
  // Past the end every index reads the closing EOF token.
  auto at = [&](size_t i) -> const Token& { return toks_[std::min(i, toks_.size() - 1)]; };
  // A colon is an end-of-line token too, so a header is also recognised behind one.
  bool lineStart = true;
  for (size_t i = 0; i < toks_.size(); ++i) {
    const Token& t = toks_[i];
    if (t.kind == TK_EOL) {
      lineStart = true;
      continue;
    }
    if (!lineStart) continue;
    lineStart = false;
    size_t k = i;
    bool isPublic = true;
    if (at(k).kw == KW_PUBLIC || at(k).kw == KW_PRIVATE) {
      isPublic = at(k).kw == KW_PUBLIC;
      ++k;
    }
    // The word must open the line, apart from Public or Private in front. That keeps "End Sub" and
    // "Exit Function" from being taken for headers.
    if (at(k).kind != TK_ID || (at(k).kw != KW_SUB && at(k).kw != KW_FUNCTION)) continue;
    if (k > 0 && at(k - 1).kw == KW_END) continue;
    if (k > 0 && at(k - 1).kw == KW_EXIT) continue;
    const Token& nt = at(k + 1);
    // Skipped without a message, since RoutineBlock reads the same header again and reports the
    // missing name.
    if (nt.kind != TK_ID || nt.kw != KW_NONE) continue;
    if (routines_.count(nt.text)) ErrorAt(nt, BAS_ERR_DUPLICATE, "Duplicate routine: " + nt.name);
    Routine r;
    r.name = nt.name;
    r.key = nt.text;
    r.isFunction = at(k).kw == KW_FUNCTION;
    r.isPublic = isPublic;
    // Parameter names and passing, for the argument count of calls.
    size_t p = k + 2;
    // This reading is lenient: types are passed over and malformed lists go through. RoutineBlock
    // clears these parameters and parses the list again with full checks.
    if (at(p).kind == TK_OP && at(p).op == '(') {
      ++p;
      while (at(p).kind != TK_EOL && at(p).kind != TK_EOF &&
             !(at(p).kind == TK_OP && at(p).op == ')')) {
        Param prm;
        if (at(p).kw == KW_BYVAL || at(p).kw == KW_BYREF) prm.byval = at(p++).kw == KW_BYVAL;
        if (at(p).kind == TK_ID) prm.name = at(p).text;
        r.params.push_back(prm);
        while (at(p).kind != TK_EOL && at(p).kind != TK_EOF &&
               !(at(p).kind == TK_OP && (at(p).op == ',' || at(p).op == ')'))) {
          // Steps onto the ")" of an array parameter, and the next increment steps past it.
          // Otherwise that parenthesis would look like the end of the whole list and the
          // parameters after it would be lost.
          if (at(p).kind == TK_OP && at(p).op == '(') ++p;  // "name()"
          ++p;
        }
        if (at(p).kind == TK_OP && at(p).op == ',') ++p;
      }
    }
    if (r.params.size() > 60) ErrorAt(nt, BAS_ERR_TOO_LARGE, "Too many parameters");
    // Taken before the push, so it is the routine's own position. Indices stay valid while the
    // vector grows; RoutineBlock takes a pointer into it only after this scan is complete.
    routines_[r.key] = int(code_->routines.size());
    code_->routines.push_back(std::move(r));
  }
}

void Compiler::Module() {
  for (;;) {
    if (Cur().kind == TK_EOF) break;
    if (Cur().kind == TK_EOL) {
      ++pos_;
      continue;
    }
    if (AcceptKw(KW_OPTION)) {
      ExpectKw(KW_EXPLICIT, "Explicit");
      // Takes effect from here on: routines further up have already been compiled without it.
      explicit_ = true;
    } else if (IsKw(KW_PUBLIC) || IsKw(KW_PRIVATE) || IsKw(KW_GLOBAL) || IsKw(KW_DIM)) {
      const bool isPublic = !IsKw(KW_PRIVATE);
      // Global and Dim cannot introduce a routine. "Dim Sub" falls through to Declare, where the
      // keyword is refused as a name.
      const bool scope = IsKw(KW_PUBLIC) || IsKw(KW_PRIVATE);
      ++pos_;
      if (scope && (IsKw(KW_SUB) || IsKw(KW_FUNCTION)))
        RoutineBlock(isPublic);
      else if (AcceptKw(KW_CONST))
        ConstStatement(true);
      else if (IsKw(KW_TYPE))
        TypeBlock();
      else
        Declare(true, isPublic);
    } else if (IsKw(KW_SUB) || IsKw(KW_FUNCTION)) {
      RoutineBlock(true);
    } else if (AcceptKw(KW_CONST)) {
      ConstStatement(true);
    } else if (IsKw(KW_TYPE)) {
      TypeBlock();
    } else {
      Error(BAS_ERR_CONTEXT, "Statement outside a Sub or Function");
    }
    ExpectStatementEnd();
    // ExpectStatementEnd lets Else pass for the sake of one-line Ifs, so it is caught separately
    // here.
    if (IsKw(KW_ELSE)) Error(BAS_ERR_SYNTAX, "Else without If");
  }
}

// Types of this source come first, then those already known to the core. Null means unknown, and
// the caller has to report it.
const TypeDef* Compiler::FindType(const std::string& key) const {
  auto it = types_.find(key);
  if (it != types_.end()) return it->second;
  it = core_->typeIndex.find(key);
  return it != core_->typeIndex.end() ? it->second : nullptr;
}

// "As type" after a name; without it the name's suffix or Variant.
SlotDecl Compiler::ParseAsType(const Token& nameTok) {
  SlotDecl d;
  // A type after As wins over the suffix, which only serves as the default. Without either the
  // slot is a Variant.
  d.t = nameTok.suffix ? nameTok.suffix : uint8_t(T_VARIANT);
  if (!AcceptKw(KW_AS)) return d;
  const Token& tt = Cur();
  if (tt.kind != TK_ID) Error(BAS_ERR_SYNTAX, "Expected: type name");
  ++pos_;
  static const struct {
    const char* name;
    uint8_t t;
  } kTypes[] = {{"integer", T_INT},    {"long", T_LONG},     {"single", T_SINGLE},
                {"double", T_DOUBLE},  {"string", T_STRING}, {"boolean", T_BOOL},
                {"variant", T_VARIANT}};
  for (const auto& k : kTypes)
    if (tt.text == k.name) {
      d.t = k.t;
      if (d.t == T_STRING && IsOp('*')) {  // fixed-length strings hold any length here
        ++pos_;
        // The length must still be a constant expression, though its value is dropped.
        ConstExpr();
      }
      return d;
    }
  // TypeBlock enters a type only after its last member, so a type must stand above its first use
  // and cannot contain itself.
  const TypeDef* def = FindType(tt.text);
  if (!def) ErrorAt(tt, BAS_ERR_UNDEFINED, "Unknown type: " + tt.name);
  d.t = T_RECORD;
  d.def = def;
  return d;
}

// "(bounds)" of Dim and ReDim: "n" or "a To b" per dimension. Constant
// bounds are folded into lb/ub; otherwise the bound expressions are
// compiled (two values per dimension pushed).
void Compiler::ParseBounds(int* nd, int32_t* lb, int32_t* ub, bool constant) {
  *nd = 0;
  do {
    if (*nd >= kMaxDims) Error(BAS_ERR_TOO_LARGE, "Too many dimensions");
    if (constant) {
      const int32_t a = ToLong(ConstExpr());
      if (AcceptKw(KW_TO)) {
        // With a single value the lower bound is 0, so Dim a(10) has the 11 elements 0 to 10.
        // Equal bounds are allowed and give one element.
        lb[*nd] = a;
        ub[*nd] = ToLong(ConstExpr());
      } else {
        lb[*nd] = 0;
        ub[*nd] = a;
      }
      if (ub[*nd] < lb[*nd]) Error(BAS_ERR_SYNTAX, "Upper bound below lower bound");
    } else {
      // Each dimension must push its lower bound before its upper one, but whether "To" follows is
      // known only after the first expression is compiled. For "n" alone its code is cut off and
      // put back behind a pushed 0. Code that held absolute code indices could not be shifted like
      // this.
      const size_t mark = Here();
      Expr();
      if (AcceptKw(KW_TO)) {
        Expr();
      } else {
        // "n" alone: lower bound 0 goes in front of the upper bound.
        std::vector<int32_t> tail(code_->ops.begin() + long(mark), code_->ops.end());
        code_->ops.resize(mark);
        Emit(OP_PUSHI, 0);
        code_->ops.insert(code_->ops.end(), tail.begin(), tail.end());
      }
    }
    ++*nd;
  } while (AcceptOp(','));
  // The caller has consumed the opening parenthesis; the closing one is consumed here.
  ExpectOp(')', ")");
}

void Compiler::Declare(bool global, bool) {
  do DeclareOne(global);
  while (AcceptOp(','));
}

void Compiler::DeclareOne(bool global) {
  const Token& nt = Cur();
  std::string written;
  const std::string key = ExpectName(&written);
  SlotDecl d;
  bool array = false;
  if (AcceptOp('(')) {
    array = true;
    // Empty parentheses leave nd at 0: an array without dimensions until a ReDim gives it some.
    if (!AcceptOp(')')) ParseBounds(&d.nd, d.lb, d.ub, true);
  }
  // The type follows the bounds but the suffix sits on the name, so the name's token is passed.
  // The result is then merged with the bounds parsed above.
  const SlotDecl typed = ParseAsType(nt);
  d.t = typed.t;
  d.def = typed.def;
  d.array = array;
  if (d.nd) {
    uint64_t count = 1;
    for (int k = 0; k < d.nd; ++k) {
      // The extent is computed in 64 bits, as the difference of two 32-bit bounds may not fit in
      // 32. Dim a(9, 1 To 5) counts 10 * 5 = 50 elements; testing after each dimension stops the
      // product early.
      count *= uint64_t(int64_t(d.ub[k]) - d.lb[k] + 1);
      if (count > uint64_t(core_->arrayLimit)) ErrorAt(nt, BAS_ERR_TOO_LARGE, "Array too large");
    }
  }
  VarRef v;
  v.found = true;
  v.global = global;
  v.decl = d;
  if (global) {
    // Variables and constants of one level share their names. The local branch looks only at the
    // local tables, so a local may hide a global of the same name.
    if (globals_.count(key) || moduleConsts_.count(key))
      ErrorAt(nt, BAS_ERR_DUPLICATE, "Duplicate declaration: " + written);
    v.slot = int(code_->globals.size());
    code_->globals.push_back(d);
    globals_[key] = v;
  } else {
    if (locals_.count(key) || localConsts_.count(key))
      ErrorAt(nt, BAS_ERR_DUPLICATE, "Duplicate declaration: " + written);
    // The slot number is the position in the vector, so it is taken before the push.
    v.slot = int(rt_->slots.size());
    rt_->slots.push_back(d);
    locals_[key] = v;
  }
}

void Compiler::TypeBlock() {
  const Token& at = Cur();
  if (rt_) Error(BAS_ERR_CONTEXT, "Type inside a routine");
  ++pos_;
  std::string written;
  const std::string key = ExpectName(&written);
  if (FindType(key)) ErrorAt(at, BAS_ERR_DUPLICATE, "Duplicate type: " + written);
  auto def = std::make_unique<TypeDef>();
  def->name = written;
  std::map<std::string, bool> members;
  for (;;) {
    if (Cur().kind == TK_EOL) {
      ++pos_;
      continue;
    }
    if (Cur().kind == TK_EOF) ErrorAt(at, BAS_ERR_BLOCK, "Type without End Type");
    if (AcceptKw(KW_END)) {
      ExpectKw(KW_TYPE, "Type");
      break;
    }
    const Token& mt = Cur();
    const std::string m = ExpectName();
    if (!members.emplace(m, true).second)
      ErrorAt(mt, BAS_ERR_DUPLICATE, "Duplicate member: " + mt.name);
    const SlotDecl d = ParseAsType(mt);
    // The three vectors run in parallel: one index gives a member's name, type and record
    // definition.
    def->names.push_back(m);
    def->types.push_back(d.t);
    def->defs.push_back(d.def);
    ExpectStatementEnd();
  }
  if (def->names.empty()) ErrorAt(at, BAS_ERR_SYNTAX, "Type without members");
  // The table keeps a plain pointer while code_->types owns the definition. Moving the unique_ptr
  // does not move the object, so the pointer stays good.
  types_[key] = def.get();
  code_->types.push_back(std::move(def));
}

void Compiler::ConstStatement(bool global) {
  do {
    const Token& nt = Cur();
    std::string written;
    const std::string key = ExpectName(&written);
    const SlotDecl d = ParseAsType(nt);
    ExpectOp('=', "=");
    Value v = ConstExpr();
    // Without a suffix or As the constant keeps the type its expression produced.
    if (d.t != T_VARIANT) {
      if (d.t == T_RECORD) ErrorAt(nt, BAS_ERR_CONSTANT, "Constant of a user type");
      try {
        v = Convert(&core_->pool, v, d.t, nullptr);
      } catch (const bas::Error& e) {
        ErrorAt(nt, e.code, ErrorText(e.code));
      }
    }
    auto& table = global ? moduleConsts_ : localConsts_;
    if (table.count(key) || (global ? globals_.count(key) : locals_.count(key)))
      ErrorAt(nt, BAS_ERR_DUPLICATE, "Duplicate declaration: " + written);
    // Entered only after its value is computed, and before the next constant in the list is read.
    table[key] = std::move(v);
  } while (AcceptOp(','));
}

void Compiler::RoutineBlock(bool) {
  const Token& at = Cur();
  const bool isFunction = IsKw(KW_FUNCTION);
  ++pos_;
  const Token& nt = Cur();
  const std::string key = ExpectName();
  const auto found = routines_.find(key);
  // Only routines that ScanHeaders registered can be compiled, since their entry in
  // code_->routines already exists.
  if (found == routines_.end()) ErrorAt(nt, BAS_ERR_SYNTAX, "Unexpected: Sub or Function");
  rtIndex_ = found->second;
  rt_ = &code_->routines[size_t(rtIndex_)];
  if (rt_->defined) ErrorAt(nt, BAS_ERR_DUPLICATE, "Duplicate routine");
  rt_->defined = true;
  // Slots, labels and loops belong to one routine, so everything left from the previous one goes
  // before the first slot is handed out.
  locals_.clear();
  localConsts_.clear();
  labels_.clear();
  fixups_.clear();
  loops_.clear();
  rt_->params.clear();
  rt_->slots.clear();
  if (AcceptOp('(')) {
    if (!AcceptOp(')')) {
      do {
        Param p;
        if (AcceptKw(KW_BYVAL))
          p.byval = true;
        else
          AcceptKw(KW_BYREF);
        const Token& pt = Cur();
        p.name = ExpectName();
        bool array = false;
        if (AcceptOp('(')) {
          ExpectOp(')', ")");
          array = true;
        }
        p.decl = ParseAsType(pt);
        p.decl.array = array;
        if (array && p.byval) ErrorAt(pt, BAS_ERR_SYNTAX, "Array parameters are passed ByRef");
        if (locals_.count(p.name)) ErrorAt(pt, BAS_ERR_DUPLICATE, "Duplicate parameter");
        // Parameters take the first slots, in order: the first is slot 0. The return value of a
        // Function comes next, then locals and hidden slots as they turn up.
        VarRef v{true, false, int(rt_->slots.size()), p.decl};
        locals_[p.name] = v;
        rt_->slots.push_back(p.decl);
        rt_->params.push_back(std::move(p));
      } while (AcceptOp(','));
      ExpectOp(')', ")");
    }
  }
  if (isFunction) {
    rt_->ret = ParseAsType(nt);
    VarRef v{true, false, int(rt_->slots.size()), rt_->ret};
    rt_->slots.push_back(rt_->ret);
    // The function's name stands for its return slot, unless a parameter has the same name; then
    // the parameter keeps the name.
    if (!locals_.count(key)) locals_[key] = v;
  }
  ExpectStatementEnd();
  rt_->entry = uint32_t(Here());
  // Block stops at any "End" that closes a block and leaves it unread, so a stray "End If" also
  // arrives here. The word behind End is checked below.
  const unsigned stop = Block(END_BLOCK);
  (void)stop;
  ++pos_;  // End
  if (!AcceptKw(isFunction ? KW_FUNCTION : KW_SUB))
    ErrorAt(Cur(), BAS_ERR_BLOCK, isFunction ? "Expected: End Function" : "Expected: End Sub");
  // Returns when control runs off the end of the body.
  Emit(OP_RET);
  // Jumps to labels are filled in only now because a GoTo may name a label further down. An
  // undefined label is reported where it was used.
  for (const auto& f : fixups_) {
    auto it = labels_.find(f.label);
    if (it == labels_.end())
      ErrorAt(toks_[f.tok], BAS_ERR_UNDEFINED, "Label not defined: " + f.label);
    code_->ops[f.at] = int32_t(it->second);
  }
  (void)at;
  // A null rt_ marks module level, as before the routine.
  rt_ = nullptr;
  rtIndex_ = -1;
  locals_.clear();
  localConsts_.clear();
}

// The slot has no name, so the script cannot read or change it. Each loop or Select takes its own,
// which keeps nested ones apart.
int Compiler::HiddenSlot() {
  rt_->slots.push_back(SlotDecl{});
  if (rt_->slots.size() > 65536) Error(BAS_ERR_TOO_LARGE, "Too many variables");
  return int(rt_->slots.size() - 1);
}

// ---- blocks

// Which block word stands at the current statement start (0: none).
unsigned Compiler::StopAt() const {
  if (Cur().kind == TK_EOF) return END_BLOCK;
  if (Cur().kind != TK_ID) return 0;
  switch (Cur().kw) {
    case KW_END: {
      // "End" alone is a statement that stops the program. Only together with one of these words
      // does it close a block.
      const Token& n = Peek();
      if (n.kind == TK_ID && (n.kw == KW_IF || n.kw == KW_SUB || n.kw == KW_FUNCTION ||
                              n.kw == KW_SELECT || n.kw == KW_TYPE))
        return END_BLOCK;
      return 0;
    }
    case KW_ELSE:
      return ELSE_;
    case KW_ELSEIF:
      return ELSEIF_;
    case KW_LOOP:
      return LOOP_;
    case KW_NEXT:
      return NEXT_;
    case KW_WEND:
      return WEND_;
    case KW_CASE:
      return CASE_;
    default:
      return 0;
  }
}

// Statements until one of the stop words; returns the word found, which
// stays unread.
unsigned Compiler::Block(unsigned stops) {
  if (++depth_ > kMaxDepth) Error(BAS_ERR_TOO_LARGE, "Blocks nested too deeply");
  bool lineStart = true;
  for (;;) {
    if (Cur().kind == TK_EOL) {
      // A colon separates statements but does not start a new line, so a label is not recognised
      // after one.
      lineStart = Cur().op != ':';
      ++pos_;
      continue;
    }
    if (Cur().kind == TK_EOF) Error(BAS_ERR_BLOCK, "Block not closed");
    // Labels: "name:" or a line number at the start of a line.
    if (lineStart && ((Cur().kind == TK_ID && Cur().kw == KW_NONE && Peek().kind == TK_EOL &&
                       Peek().op == ':') ||
                      Cur().kind == TK_INT)) {
      // Numbers are written back in plain decimal, the same way GotoTarget does it, so that both
      // sides form the same key.
      const std::string label = Cur().kind == TK_INT ? std::to_string(Cur().num) : Cur().text;
      if (labels_.count(label)) Error(BAS_ERR_DUPLICATE, "Duplicate label: " + label);
      labels_[label] = Here();
      ++pos_;
      if (Cur().kind == TK_EOL) ++pos_;
      lineStart = false;
      continue;
    }
    lineStart = false;
    const unsigned stop = StopAt();
    if (stop) {
      if (stops & stop) {
        // The depth is restored only on this way out; the others throw and end the compilation.
        --depth_;
        return stop;
      }
      static const struct {
        unsigned bit;
        const char* text;
      } kWords[] = {{END_BLOCK, "End without block"}, {ELSE_, "Else without If"},
                    {ELSEIF_, "ElseIf without If"},   {LOOP_, "Loop without Do"},
                    {NEXT_, "Next without For"},      {WEND_, "Wend without While"},
                    {CASE_, "Case without Select"}};
      // The table covers each nonzero result of StopAt, so a stop word that does not belong here
      // always ends in an error and never reaches Statement.
      for (const auto& w : kWords)
        if (w.bit == stop) Error(BAS_ERR_BLOCK, w.text);
    }
    Statement();
    if (Cur().kind != TK_EOL && Cur().kind != TK_EOF)
      Error(BAS_ERR_SYNTAX, "Expected: end of statement");
  }
}

void Compiler::EndBlockWord(Kw k, const char* what) {
  if (!AcceptKw(KW_END) || !AcceptKw(k)) Error(BAS_ERR_BLOCK, std::string("Expected: ") + what);
}

void Compiler::Statement() {
  Spend();
  const Token& at = Cur();
  if (Cur().kind != TK_ID) Error(BAS_ERR_SYNTAX, "Expected: statement");
  // Declarations are handled before EmitLine because they have no line entry of their own in the
  // code.
  switch (Cur().kw) {
    case KW_DIM:
      ++pos_;
      Declare(false, false);
      return;
    case KW_CONST:
      ++pos_;
      ConstStatement(false);
      return;
    case KW_PUBLIC:
    case KW_PRIVATE:
    case KW_GLOBAL:
    case KW_TYPE:
    case KW_SUB:
    case KW_FUNCTION:
    case KW_OPTION:
      // Throws, so control does not run on into the default case.
      Error(BAS_ERR_CONTEXT, "Not allowed inside a routine");
    default:
      break;
  }
  const size_t resume = EmitLine(at);
  // ElseIf, Next, Loop and Case emit line entries of their own within the statement. Their
  // placeholders collect behind this mark and are filled below with the index after the whole
  // statement. Entries below the mark belong to an enclosing statement that is still open and must
  // stay.
  const size_t pendingMark = pendingResume_.size();
  switch (Cur().kw) {
    case KW_IF:
      IfStatement(at);
      break;
    case KW_FOR:
      ForStatement();
      break;
    case KW_DO:
      DoStatement();
      break;
    case KW_WHILE:
      WhileStatement();
      break;
    case KW_SELECT:
      SelectStatement();
      break;
    case KW_EXIT:
      ExitStatement();
      break;
    case KW_GOTO:
      ++pos_;
      GotoTarget(OP_JMP);
      break;
    case KW_ON:
      OnStatement();
      break;
    case KW_RESUME:
      ResumeStatement();
      break;
    case KW_PRINT:
      PrintStatement();
      break;
    case KW_REDIM:
      RedimStatement();
      break;
    case KW_ERASE:
      EraseStatement();
      break;
    case KW_END:
      ++pos_;
      Emit(OP_END);
      break;
    case KW_CALL: {
      ++pos_;
      const Token& nt = Cur();
      ExpectName();
      const bool parens = IsOp('(');
      if (!CallRoutine(nt, false, parens)) ErrorAt(nt, BAS_ERR_CONTEXT, "Not a Sub or Function");
      break;
    }
    // Let is simply dropped, so what follows is compiled like any statement that starts with a
    // name.
    case KW_LET:
      ++pos_;
      [[fallthrough]];
    case KW_NONE:
      NameStatement();
      break;
    default:
      Error(BAS_ERR_SYNTAX, "Unexpected: " + Cur().name);
  }
  code_->ops[resume] = int32_t(Here());
  for (size_t k = pendingMark; k < pendingResume_.size(); ++k) PatchHere(pendingResume_[k]);
  pendingResume_.resize(pendingMark);
}

void Compiler::IfStatement(const Token& at) {
  ++pos_;
  Expr();
  ExpectKw(KW_THEN, "Then");
  // Holds the index of the jump's operand, not of its opcode, as that is the word to be patched.
  size_t jf = (Emit(OP_JF, 0), Here() - 1);
  if (Cur().kind != TK_EOL || Cur().op == ':') {
    // One-line form: statements up to the end of the line, "Else" part.
    if (Cur().kind == TK_INT) {
      // "Then 100" is short for a jump to that line number.
      GotoTarget(OP_JMP);
    } else {
      OneLineStatements(false);
    }
    // A nested one-line If sees the word first, so Else belongs to the innermost If still waiting
    // for one.
    if (AcceptKw(KW_ELSE)) {
      Emit(OP_JMP, 0);
      const size_t skip = Here() - 1;
      PatchHere(jf);
      if (Cur().kind == TK_INT)
        GotoTarget(OP_JMP);
      else
        OneLineStatements(true);
      PatchHere(skip);
    } else {
      PatchHere(jf);
    }
    return;
  }
  std::vector<size_t> ends;
  for (;;) {
    const unsigned stop = Block(END_BLOCK | ELSE_ | ELSEIF_);
    if (stop == ELSEIF_) {
      // The finished branch jumps to the end, and only then is jf patched, so a false condition
      // lands behind that jump on the next test. "If a ... ElseIf b ... Else ..." thus becomes:
      // test a, body, jump to end, test b, body, jump to end, Else body.
      Emit(OP_JMP, 0);
      ends.push_back(Here() - 1);
      PatchHere(jf);
      // The ElseIf gets its own line entry, so its condition is not attributed to the line of the
      // If.
      pendingResume_.push_back(EmitLine(Cur()));
      ++pos_;
      Expr();
      ExpectKw(KW_THEN, "Then");
      ExpectStatementEnd();
      jf = (Emit(OP_JF, 0), Here() - 1);
      continue;
    }
    if (stop == ELSE_) {
      Emit(OP_JMP, 0);
      ends.push_back(Here() - 1);
      PatchHere(jf);
      // Zero means that no false jump is open. It cannot be a real operand index, because the
      // statement's own OP_LINE comes before it.
      jf = 0;
      ++pos_;
      Block(END_BLOCK);
    }
    break;
  }
  if (jf) PatchHere(jf);
  for (size_t e : ends) PatchHere(e);
  // Block stops at any closing End, so the kind is checked here. The error points at the If, where
  // the unclosed block began.
  if (!(IsKw(KW_END) && Peek().kw == KW_IF)) ErrorAt(at, BAS_ERR_BLOCK, "If without End If");
  pos_ += 2;
}

void Compiler::OneLineStatements(bool inElse) {
  if (++depth_ > kMaxDepth) Error(BAS_ERR_TOO_LARGE, "Blocks nested too deeply");
  for (;;) {
    if (Cur().kind == TK_EOL && Cur().op == ':') {
      ++pos_;
      continue;
    }
    if (Cur().kind == TK_EOL || Cur().kind == TK_EOF) break;
    if (IsKw(KW_ELSE)) {
      // The Else part is already being read, so a second Else has no If left to belong to.
      if (inElse) Error(BAS_ERR_SYNTAX, "Else without If");
      break;
    }
    // Blocks would need lines of their own, and declarations are not accepted here either.
    if (IsKw(KW_FOR) || IsKw(KW_DO) || IsKw(KW_WHILE) || IsKw(KW_SELECT) || IsKw(KW_DIM) ||
        IsKw(KW_CONST))
      Error(BAS_ERR_CONTEXT, "Not allowed in a one-line If");
    Statement();
    if (!AtStatementEnd()) Error(BAS_ERR_SYNTAX, "Expected: end of statement");
  }
  --depth_;
}

void Compiler::ForStatement() {
  ++pos_;
  const Token& vt = Cur();
  const std::string key = ExpectName();
  VarRef v = Lookup(key);
  if (!v.found) v = ImplicitVar(vt);
  if (v.decl.array || v.decl.t == T_RECORD || v.decl.t == T_STRING)
    ErrorAt(vt, BAS_ERR_ARG_TYPE, "For needs a numeric variable");
  ExpectOp('=', "=");
  // The start value is stored before the limit is evaluated: with "For i = 1 To i + 5" the limit
  // is 6, whatever i held before.
  Expr();
  Emit(v.global ? OP_STOREG : OP_STOREL, v.slot);
  ExpectKw(KW_TO, "To");
  // Limit and step are evaluated once and kept here, so changing the variables they came from
  // inside the loop has no effect on it.
  const int limit = HiddenSlot(), step = HiddenSlot();
  Expr();
  Emit(OP_STOREL, limit);
  if (AcceptKw(KW_STEP))
    Expr();
  else
    Emit(OP_PUSHI, 1);
  Emit(OP_STOREL, step);
  ExpectStatementEnd();
  const size_t top = Here();
  // The test stands before the body, so the body may not run at all. The second Emit adds no
  // instruction, only the last two operands of this one: the step slot and the exit address,
  // patched below.
  Emit(OP_FORTEST, v.global, v.slot, limit);
  Emit(step, 0);
  const size_t exit = Here() - 1;
  loops_.push_back({LOOP_FOR, {}});
  Block(NEXT_);
  pendingResume_.push_back(EmitLine(Cur()));
  ++pos_;  // Next
  // The name after Next is optional, but if given it must be the variable of this loop.
  if (Cur().kind == TK_ID && Cur().kw == KW_NONE) {
    if (Cur().text != key) Error(BAS_ERR_BLOCK, "Next names another variable");
    ++pos_;
  }
  Emit(OP_FORINC, v.global, v.slot, step);
  Emit(OP_JMP, int32_t(top));
  PatchHere(exit);
  // Exit For lands at the same place as the failed test, behind the jump back.
  for (size_t e : loops_.back().exits) PatchHere(e);
  loops_.pop_back();
}

void Compiler::DoStatement() {
  ++pos_;
  const size_t top = Here();
  // Zero means that there is no condition at the head, which is how a second one at the Loop end
  // is detected.
  size_t jexit = 0;
  if (IsKw(KW_WHILE) || IsKw(KW_UNTIL)) {
    const bool until = IsKw(KW_UNTIL);
    ++pos_;
    Expr();
    // At the head the jump leaves the loop, so Until leaves on true and While on false.
    Emit(until ? OP_JT : OP_JF, 0);
    jexit = Here() - 1;
  }
  ExpectStatementEnd();
  loops_.push_back({LOOP_DO, {}});
  Block(LOOP_);
  pendingResume_.push_back(EmitLine(Cur()));
  ++pos_;  // Loop
  if (IsKw(KW_WHILE) || IsKw(KW_UNTIL)) {
    if (jexit) Error(BAS_ERR_SYNTAX, "Condition at both ends of Do");
    const bool until = IsKw(KW_UNTIL);
    ++pos_;
    Expr();
    // At the foot the jump goes back instead, so the two opcodes are the other way round.
    Emit(until ? OP_JF : OP_JT, int32_t(top));
  } else {
    Emit(OP_JMP, int32_t(top));
  }
  if (jexit) PatchHere(jexit);
  for (size_t e : loops_.back().exits) PatchHere(e);
  loops_.pop_back();
}

void Compiler::WhileStatement() {
  ++pos_;
  // Taken before the condition, so that each round evaluates it again.
  const size_t top = Here();
  Expr();
  Emit(OP_JF, 0);
  const size_t jexit = Here() - 1;
  ExpectStatementEnd();
  loops_.push_back({LOOP_WHILE, {}});  // no Exit While: Exit Do and For pass through
  Block(WEND_);
  ++pos_;
  Emit(OP_JMP, int32_t(top));
  PatchHere(jexit);
  loops_.pop_back();
}

void Compiler::SelectStatement() {
  const Token& at = Cur();
  ++pos_;
  ExpectKw(KW_CASE, "Case");
  // The subject is evaluated once and loaded from here for each comparison.
  const int subject = HiddenSlot();
  Expr();
  Emit(OP_STOREL, subject);
  ExpectStatementEnd();
  std::vector<size_t> ends;
  size_t nextCase = 0;
  bool sawElse = false;
  unsigned stop = Block(CASE_ | END_BLOCK);
  while (stop == CASE_) {
    if (sawElse) Error(BAS_ERR_SYNTAX, "Case after Case Else");
    // The previous Case comes here when none of its items matched.
    if (nextCase) PatchHere(nextCase);
    pendingResume_.push_back(EmitLine(Cur()));
    ++pos_;
    if (AcceptKw(KW_ELSE)) {
      sawElse = true;
      // Nothing is left to patch, since Case Else has no test that could fail.
      nextCase = 0;
    } else {
      std::vector<size_t> toBody;
      do {
        if (AcceptKw(KW_IS)) {
          if (Cur().kind != TK_OP || !std::strchr("=<>", Cur().op))
            Error(BAS_ERR_SYNTAX, "Expected: comparison");
          const Token op = Cur();
          ++pos_;
          // Loaded first, so the subject is the left operand: "Case Is > 5" tests subject > 5.
          Emit(OP_LOADL, subject);
          Expr(6);
          int code = OP_EQ;
          // The second character picks the variant: "<=" gives OP_LE, "<>" gives OP_NE and "<"
          // alone OP_LT. A plain "=" keeps OP_EQ.
          if (op.op == '<') code = op.op2 == '=' ? OP_LE : op.op2 == '>' ? OP_NE : OP_LT;
          if (op.op == '>') code = op.op2 == '=' ? OP_GE : OP_GT;
          Emit(code);
        } else {
          Emit(OP_LOADL, subject);
          Expr();
          if (AcceptKw(KW_TO)) {
            // subject >= a And subject <= b
            Emit(OP_GE);
            // The first comparison has used up its copy of the subject, so it is loaded again. For
            // "1 To 5" and a subject of 3 the code computes 3 >= 1 And 3 <= 5.
            Emit(OP_LOADL, subject);
            Expr();
            Emit(OP_LE);
            Emit(OP_AND);
          } else {
            Emit(OP_EQ);
          }
        }
        // One matching item is enough to enter the body. If none matches, control falls through to
        // the jump to the next Case.
        Emit(OP_JT, 0);
        toBody.push_back(Here() - 1);
      } while (AcceptOp(','));
      Emit(OP_JMP, 0);
      nextCase = Here() - 1;
      for (size_t b : toBody) PatchHere(b);
    }
    ExpectStatementEnd();
    stop = Block(CASE_ | END_BLOCK);
    // Keeps a finished body from running on into the next Case.
    Emit(OP_JMP, 0);
    ends.push_back(Here() - 1);
  }
  // Without Case Else, a subject that matched nothing lands behind the whole statement.
  if (nextCase) PatchHere(nextCase);
  for (size_t e : ends) PatchHere(e);
  if (!(IsKw(KW_END) && Peek().kw == KW_SELECT))
    ErrorAt(at, BAS_ERR_BLOCK, "Select without End Select");
  pos_ += 2;
}

void Compiler::ExitStatement() {
  ++pos_;
  if (AcceptKw(KW_SUB) || AcceptKw(KW_FUNCTION)) {
    // Looks back at the word just accepted, since either of the two may have matched.
    const bool fn = toks_[pos_ - 1].kw == KW_FUNCTION;
    if (fn != rt_->isFunction) Error(BAS_ERR_CONTEXT, "Exit does not match the routine");
    Emit(OP_RET);
    return;
  }
  const bool isFor = AcceptKw(KW_FOR);
  if (!isFor) ExpectKw(KW_DO, "Do, For, Sub or Function");
  // Searches from the innermost loop outwards and passes over loops of the other kind, so Exit For
  // inside a Do inside a For leaves both. Loop state lives in slots, so the compiled code needs
  // nothing but the jump.
  for (auto it = loops_.rbegin(); it != loops_.rend(); ++it) {
    if (it->kind == (isFor ? LOOP_FOR : LOOP_DO)) {
      Emit(OP_JMP, 0);
      it->exits.push_back(Here() - 1);
      return;
    }
  }
  Error(BAS_ERR_CONTEXT, isFor ? "Exit For outside For" : "Exit Do outside Do");
}

// Emits op with an empty target and records it for RoutineBlock, which resolves the label after
// the body. Labels are kept per routine, so a jump cannot leave its routine.
void Compiler::GotoTarget(int op) {
  const size_t tok = pos_;
  std::string label;
  if (Cur().kind == TK_INT)
    label = std::to_string(Cur().num);
  else if (Cur().kind == TK_ID && Cur().kw == KW_NONE)
    label = Cur().text;
  else
    Error(BAS_ERR_SYNTAX, "Expected: label");
  ++pos_;
  Emit(op, 0);
  fixups_.push_back({Here() - 1, label, tok});
}

void Compiler::OnStatement() {
  ++pos_;
  // Error is not a keyword but an ordinary name, so it is recognised by its text.
  if (Cur().kind != TK_ID || Cur().text != "error") Error(BAS_ERR_SYNTAX, "Expected: Error");
  ++pos_;
  if (AcceptKw(KW_RESUME)) {
    ExpectKw(KW_NEXT, "Next");
    // Code indices are not negative, which leaves -2 free for Resume Next and -1 for switching the
    // handler off.
    Emit(OP_ONERR, -2);
    return;
  }
  ExpectKw(KW_GOTO, "GoTo");
  // The number 0 is taken for "off", so a line numbered 0 cannot serve as a handler here.
  if (Cur().kind == TK_INT && Cur().num == 0) {
    ++pos_;
    Emit(OP_ONERR, -1);
    return;
  }
  GotoTarget(OP_ONERR);
}

void Compiler::ResumeStatement() {
  ++pos_;
  if (AcceptKw(KW_NEXT)) {
    // The first operand is the mode: 0 for plain Resume, 1 for Next, 2 for a label. All forms have
    // two operands, so the instruction has one length.
    Emit(OP_RESUME, 1, 0);
  } else if (AtStatementEnd() || (Cur().kind == TK_INT && Cur().num == 0)) {
    if (!AtStatementEnd()) ++pos_;
    Emit(OP_RESUME, 0, 0);
  } else {
    Emit(OP_RESUME, 2);
    GotoTarget(0);
    // With OP_RESUME at index 10 the words are 10: opcode, 11: mode, 12: the extra word, 13:
    // target. Erasing index 12 moves the target there, and the fixup, which still said 13, has to
    // follow.
    code_->ops.erase(code_->ops.end() - 2);  // GotoTarget emitted an opcode word
    fixups_.back().at = Here() - 1;
  }
}

void Compiler::PrintStatement() {
  ++pos_;
  bool newline = true;
  while (!AtStatementEnd()) {
    // Only a separator at the very end suppresses the line end: "Print a; b" ends the line, "Print
    // a;" does not. Print alone emits just the line end.
    newline = true;
    if (AcceptOp(';')) {
      newline = false;
      continue;
    }
    if (AcceptOp(',')) {
      Emit(OP_PRINT, 1);
      newline = false;
      continue;
    }
    Expr();
    Emit(OP_PRINT, 0);
  }
  if (newline) Emit(OP_PRINT, 2);
}

void Compiler::RedimStatement() {
  ++pos_;
  const bool preserve = AcceptKw(KW_PRESERVE);
  do {
    const Token& nt = Cur();
    const std::string key = ExpectName();
    VarRef v = Lookup(key);
    ExpectOp('(', "(");
    int nd = 0;
    int32_t lb[kMaxDims], ub[kMaxDims];
    const size_t boundsAt = Here();
    // The bounds go onto the stack as two values per dimension; lb and ub stay unset in this mode.
    // The count nd tells OP_REDIM how many pairs there are.
    ParseBounds(&nd, lb, ub, false);
    // For an array that already exists the type is parsed but has no effect.
    const SlotDecl typed = ParseAsType(nt);
    if (!v.found) {
      if (explicit_) ErrorAt(nt, BAS_ERR_UNDEFINED, "Variable not defined: " + nt.name);
      // ReDim declares a local dynamic array.
      SlotDecl d = typed;
      d.array = true;
      v = VarRef{true, false, int(rt_->slots.size()), d};
      rt_->slots.push_back(d);
      locals_[key] = v;
    } else if (!v.decl.array) {
      ErrorAt(nt, BAS_ERR_ARG_TYPE, "ReDim of a variable that is not an array");
    }
    (void)boundsAt;
    Emit(OP_REDIM, v.global, v.slot, nd);
    // Not an instruction but the last operand of OP_REDIM.
    Emit(preserve);
  } while (AcceptOp(','));
}

void Compiler::EraseStatement() {
  ++pos_;
  do {
    const Token& nt = Cur();
    const VarRef v = Lookup(ExpectName());
    // Unlike ReDim, Erase never creates a variable, with or without Option Explicit.
    if (!v.found || !v.decl.array) ErrorAt(nt, BAS_ERR_ARG_TYPE, "Erase needs an array");
    Emit(OP_ERASE, v.global, v.slot);
  } while (AcceptOp(','));
}

// A statement that starts with a name: assignment, "Error n", or a call.
void Compiler::NameStatement() {
  const Token& nt = Cur();
  if (nt.kind != TK_ID || nt.kw != KW_NONE) Error(BAS_ERR_SYNTAX, "Expected: statement");
  // A variable named error takes precedence, and the line is then an assignment to it.
  if (nt.text == "error" && !Lookup(nt.text).found) {
    ++pos_;
    Expr();
    Emit(OP_RAISE);
    return;
  }
  VarRef v = Lookup(nt.text);
  // Inside a Function, the routine's own name followed by "(" is a call.
  const bool selfCall =
      rt_ && rt_->isFunction && nt.text == rt_->key && Peek().kind == TK_OP && Peek().op == '(';
  if (v.found && !selfCall) {
    ++pos_;
    // "s = s & x": append in place when s is a String variable.
    if (!v.decl.array && v.decl.t == T_STRING && IsOp('=') && Peek().kind == TK_ID &&
        Peek().text == nt.text && Peek(2).kind == TK_OP && Peek(2).op == '&') {
      // A trial: if the statement does not end after the operands, as in "s = s & x = y", which is
      // a comparison, position and code go back to these marks and the general path compiles it
      // anew. "s = s & a & b" builds a & b and appends it once.
      const size_t markTok = pos_, markCode = Here();
      pos_ += 3;
      Expr(7);  // operands of & and tighter
      if (AtStatementEnd()) {
        Emit(v.global ? OP_CATG : OP_CATL, v.slot);
        return;
      }
      pos_ = markTok;
      code_->ops.resize(markCode);
    }
    if (IsOp('=') && !v.decl.array && v.decl.t != T_RECORD) {
      ++pos_;
      Expr();
      Emit(v.global ? OP_STOREG : OP_STOREL, v.slot);
      return;
    }
    --pos_;
    ++pos_;
    // Array elements, record members and whole arrays or records need a reference as their target.
    // It is put on the stack before the value, and OP_STORE takes both.
    RefChain(v);
    ExpectOp('=', "=");
    Expr();
    Emit(OP_STORE);
    return;
  }
  ++pos_;
  // The name of a routine never becomes a new variable; it goes on to CallRoutine.
  if (IsOp('=') && !routines_.count(nt.text)) {
    // Assignment to a new variable.
    v = ImplicitVar(nt);
    ++pos_;
    Expr();
    Emit(v.global ? OP_STOREG : OP_STOREL, v.slot);
    return;
  }
  const bool parens = IsOp('(');
  if (!CallRoutine(nt, false, parens)) ErrorAt(nt, BAS_ERR_CONTEXT, "Not a Sub or Function");
}

// Returns null on failure with err filled in, so err must not be null; on success err is left as
// it was.
std::shared_ptr<Code> CompileSource(const std::shared_ptr<Core>& core, const char* src, size_t len,
                                    CompileError* err) {
  Pool* pool = &core->pool;
  long work = 0;
  const StepScope scope(pool, &work, LONG_MAX);  // the compiler sets its budget
  size_t charged = 0;                            // the tokens, given back when compiling ends
  // The destructor gives the token charge back however the function is left. Since refund is
  // declared after scope it runs before the scope ends, and the compiler with its tokens is
  // already gone by then.
  struct Refund {
    Pool* pool;
    size_t* charged;
    ~Refund() { Uncharge(pool, *charged); }
  } refund{pool, &charged};
  try {
    // Thrown inside the try so that it takes the same way out as other compile errors.
    if (len > BAS_MAX_SOURCE) throw CompileError{BAS_ERR_TOO_LARGE, 1, 1, "Source too large"};
    Compiler c(core, Tokenize(pool, src, len, &charged), &work);
    return c.Run();
  } catch (const CompileError& e) {
    *err = e;
  } catch (const bas::Error& e) {
    // While compiling, a used-up step budget says something about the size of the script, not
    // about a running program, so it is reported as too large.
    if (e.code == BAS_ERR_STEP_BUDGET)
      *err = CompileError{BAS_ERR_TOO_LARGE, 0, 0, "Script too complex to compile"};
    else
      *err = CompileError{e.code, 0, 0, e.message.empty() ? ErrorText(e.code) : e.message};
  } catch (const std::bad_alloc&) {
    *err = CompileError{BAS_ERR_NO_MEMORY, 0, 0, "Out of memory"};
  } catch (const std::exception& e) {
    *err = CompileError{BAS_ERR_SYNTAX, 0, 0, e.what()};
  }
  // Reached only after one of the handlers above has filled in err.
  return nullptr;
}

}  // namespace bas
