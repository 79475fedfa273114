// Compiler, expressions: operators by precedence, names (variables,
// constants, array elements, type members), calls of the module's
// routines, built-ins, host prototypes and routines loaded by name, and
// constant expressions.
#include <cstring>

#include "platform/basic/bas_compiler.h"

namespace bas {

namespace {
// Limit on Nest guards open at one time. The 101st raises an error, which bounds the parser's
// recursion on input such as a long run of opening parentheses.
constexpr int kMaxNest = 100;
constexpr int kMaxArgs = 255;

// Binary operator of a precedence level at the current token, or -1.
int BinaryAt(const Token& t, int level) {
  // Word operators are told by keyword, the others by character. Levels 5 and 12 have no case in
  // either switch, because Not and the sign are prefix operators, which Unary handles.
  if (t.kind == TK_ID) {
    switch (level) {
      case 0:
        return t.kw == KW_IMP ? OP_IMP : -1;
      case 1:
        return t.kw == KW_EQV ? OP_EQV : -1;
      case 2:
        return t.kw == KW_XOR ? OP_XOR : -1;
      case 3:
        return t.kw == KW_OR ? OP_OR : -1;
      case 4:
        return t.kw == KW_AND ? OP_AND : -1;
      case 9:
        return t.kw == KW_MOD ? OP_MOD : -1;
      default:
        return -1;
    }
  }
  if (t.kind != TK_OP) return -1;
  switch (level) {
    case 6:
      if (t.op == '=') return OP_EQ;
      // op2 separates the two-character forms: '<' followed by '=' is OP_LE, by '>' is OP_NE, and
      // by neither is OP_LT.
      if (t.op == '<') return t.op2 == '=' ? OP_LE : t.op2 == '>' ? OP_NE : OP_LT;
      if (t.op == '>') return t.op2 == '=' ? OP_GE : OP_GT;
      return -1;
    case 7:
      return t.op == '&' ? OP_CAT : -1;
    case 8:
      return t.op == '+' ? OP_ADD : t.op == '-' ? OP_SUB : -1;
    case 10:
      return t.op == '\\' ? OP_IDIV : -1;
    case 11:
      return t.op == '*' ? OP_MUL : t.op == '/' ? OP_DIV : -1;
    case 13:
      return t.op == '^' ? OP_POW : -1;
    default:
      return -1;
  }
}
}  // namespace

// Levels: 0 Imp, 1 Eqv, 2 Xor, 3 Or, 4 And, 5 Not, 6 comparisons, 7 &,
// 8 + -, 9 Mod, 10 \, 11 * /, 12 unary minus, 13 ^.
Compiler::Nest::Nest(Compiler* cc) : c(cc) {
  if (++c->nest_ > kMaxNest) {
    // A constructor that throws gets no destructor call, so the count is taken back here.
    // CallRoutine catches such errors and compiles on, and would otherwise continue with a count
    // that is too high.
    --c->nest_;
    c->Error(BAS_ERR_TOO_LARGE, "Expression nested too deeply");
  }
}

// Operands are emitted before their operator, and the loop groups operators of one level from the
// left: 10 - 4 - 3 at level 8 emits 10, 4, SUB, 3, SUB and gives 3.
ExprInfo Compiler::Expr(int level) {
  ExprInfo left = Unary(level);
  for (;;) {
    const int op = BinaryAt(Cur(), level);
    if (op < 0) break;
    ++pos_;
    Unary(level);  // the right operand binds tighter than this level
    Emit(op);
    // A computed result is a plain value, so what was known of the left operand as an array or a
    // typed variable no longer holds.
    left = ExprInfo{};
  }
  return left;
}

// Takes the prefix operators at levels 5 and 12 and the powers from 13 on. Other levels step down
// to the next tighter one through Expr, so the two methods recurse until Primary reads an operand.
ExprInfo Compiler::Unary(int level) {
  // An operand compiled already (Arg) comes first: no prefix operator.
  if (level == 5 && !primed_ && IsKw(KW_NOT)) {
    Nest n(this);
    ++pos_;
    // Staying at level 5 allows Not Not a, and lets Not cover a whole comparison: Not a = b emits
    // a, b, EQ, NOT.
    Unary(5);
    Emit(OP_NOT);
    return {};
  }
  // In f(x - 1) Arg has primed x and the minus is the current token. Without the primed_ test it
  // would be taken for a sign here instead of a subtraction.
  if (level == 12 && !primed_ && (IsOp('-') || IsOp('+'))) {
    Nest n(this);
    const bool neg = IsOp('-');
    ++pos_;
    // The operand is read with its powers before the sign applies: -2 ^ 2 emits 2, 2, POW, NEG and
    // gives -4. A plus sign emits nothing.
    Unary(12);
    if (neg) Emit(OP_NEG);
    return {};
  }
  if (level >= 13) {
    ExprInfo e = Primary();
    // Powers group from the left, so 2 ^ 3 ^ 2 is 64. A signed exponent takes the powers behind it
    // along: 2 ^ -1 ^ 2 is read as 2 ^ -(1 ^ 2).
    while (IsOp('^')) {
      ++pos_;
      if (IsOp('-') || IsOp('+'))
        Unary(12);  // 2 ^ -1
      else
        Primary();
      Emit(OP_POW);
      e = {};
    }
    return e;
  }
  return Expr(level + 1);
}

ExprInfo Compiler::Primary() {
  // The code of this operand is emitted already, so just its description is handed on. Dropping
  // the flag makes the next operand come from the tokens again.
  if (primed_) {
    primed_ = false;
    return primedInfo_;
  }
  Spend();
  const Token& t = Cur();
  ExprInfo e;
  switch (t.kind) {
    case TK_INT:
      ++pos_;
      PushValue(Value::Int(int32_t(t.num), t.suffix == T_INT ? T_INT : T_LONG));
      e.type.t = t.suffix == T_INT ? T_INT : T_LONG;
      return e;
    case TK_REAL:
      ++pos_;
      PushValue(t.suffix == T_SINGLE ? Value::Sng(float(t.real)) : Value::Dbl(t.real));
      e.type.t = t.suffix;
      return e;
    case TK_STR:
      ++pos_;
      PushValue(StrValue(&core_->pool, t.text));
      e.type.t = T_STRING;
      return e;
    case TK_OP:
      if (t.op == '(') {
        Nest n(this);
        ++pos_;
        e = Expr();
        ExpectOp(')', ")");
        // Parentheses turn a variable into a value: f((x)) hands over what x holds, and the
        // routine cannot write back to x.
        e.isRef = false;
        return e;
      }
      break;
    case TK_ID:
      if (t.kw == KW_TRUE || t.kw == KW_FALSE) {
        ++pos_;
        PushValue(Value::Bool(t.kw == KW_TRUE));
        e.type.t = T_BOOL;
        return e;
      }
      if (t.kw == KW_NONE) return NameExpr();
      break;
    default:
      break;
  }
  Error(BAS_ERR_SYNTAX, "Expected: expression");
}

// Locals hide globals of the same name. Callers test found before they use the slot.
VarRef Compiler::Lookup(const std::string& key) const {
  auto it = locals_.find(key);
  if (it != locals_.end()) return it->second;
  it = globals_.find(key);
  if (it != globals_.end()) return it->second;
  return {};
}

// Declares a variable at its first mention, typed by its suffix or else Variant. The slot number
// is the size of the slot list before the push, and the entry in locals_ makes later mentions find
// the same slot.
VarRef Compiler::ImplicitVar(const Token& t) {
  if (explicit_) ErrorAt(t, BAS_ERR_UNDEFINED, "Variable not defined: " + t.name);
  if (!rt_) ErrorAt(t, BAS_ERR_CONTEXT, "Statement outside a Sub or Function");
  SlotDecl d;
  d.t = t.suffix ? t.suffix : uint8_t(T_VARIANT);
  VarRef v{true, false, int(rt_->slots.size()), d};
  rt_->slots.push_back(d);
  if (rt_->slots.size() > 65536) ErrorAt(t, BAS_ERR_TOO_LARGE, "Too many variables");
  locals_[t.text] = v;
  return v;
}

// Searches from the innermost scope outwards: routine, module, host. *v is written only when a
// constant is found.
bool Compiler::FindConst(const std::string& key, Value* v) const {
  auto it = localConsts_.find(key);
  if (it != localConsts_.end()) return *v = it->second, true;
  it = moduleConsts_.find(key);
  if (it != moduleConsts_.end()) return *v = it->second, true;
  const auto c = core_->constIndex.find(key);
  if (c == core_->constIndex.end()) return false;
  const HostConst& k = core_->consts[c->second];
  *v = Value::Int(int32_t(k.value), k.t == T_INT ? T_INT : T_LONG);
  return true;
}

bool Compiler::IsProto(const std::string& key, bool functionOnly) const {
  const auto it = core_->protoIndex.find(key);
  if (it == core_->protoIndex.end()) return false;
  if (!functionOnly) return true;
  for (size_t k : it->second)
    if (core_->protos[k].isFunction) return true;
  return false;
}

void Compiler::LoadVar(const VarRef& v) {
  Emit(v.global ? OP_LOADG : OP_LOADL, v.slot);
}

// Leaves one reference on the stack and narrows it step by step: a(1, 2).x emits the reference to
// a, 1, 2, ELEM 2, MEMBER. Without a subscript an array stays whole, which the caller sees in the
// array flag of the returned type.
SlotDecl Compiler::RefChain(const VarRef& v) {
  Emit(v.global ? OP_REFG : OP_REFL, v.slot);
  SlotDecl t = v.decl;
  t.nd = 0;
  if (t.array && IsOp('(')) {
    Nest guard(this);
    ++pos_;
    int n = 0;
    do {
      Expr();
      if (++n > kMaxDims) Error(BAS_ERR_SUBSCRIPT, "Too many subscripts");
    } while (AcceptOp(','));
    ExpectOp(')', ")");
    Emit(OP_ELEM, n);
    t.array = false;
  }
  while (IsOp('.')) {
    ++pos_;
    if (t.array || t.t != T_RECORD) Error(BAS_ERR_ARG_TYPE, "Not a variable of a user type");
    const Token& mt = Cur();
    const std::string m = ExpectName();
    size_t k = 0;
    while (k < t.def->names.size() && t.def->names[k] != m) ++k;
    // The member search is charged by the number of names passed over, so long types cost compile
    // effort in proportion.
    Spend(long(k));
    if (k == t.def->names.size()) ErrorAt(mt, BAS_ERR_UNDEFINED, "No member " + mt.name);
    Emit(OP_MEMBER, int32_t(k));
    // def is saved first because resetting t clears t.def. The fresh SlotDecl then describes the
    // member alone, and a nested record can be followed by another '.'.
    const TypeDef* def = t.def;
    t = SlotDecl{};
    t.t = def->types[k];
    t.def = def->defs[k];
  }
  return t;
}

// The order of the tests decides what a name means: Err and Erl unless a variable has that name,
// then variables, constants, calls, and last an implicit variable.
ExprInfo Compiler::NameExpr() {
  const Token& nt = Cur();
  const std::string& key = nt.text;
  ExprInfo e;
  if ((key == "err" || key == "erl") && !Lookup(key).found) {
    ++pos_;
    int id = key == "erl" ? kBuiltinErl : kBuiltinErr;
    if (id == kBuiltinErr && AcceptOp('.')) {
      const Token& mt = Cur();
      const std::string m = ExpectName();
      if (m == "description")
        id = kBuiltinErrDescription;
      else if (m != "number")
        ErrorAt(mt, BAS_ERR_UNDEFINED, "Unknown property of Err");
    }
    Emit(OP_BUILTIN, id, 0);
    return e;
  }
  // Inside a Function its own name can also stand for a variable, so only a following "(" makes it
  // a recursive call.
  const bool selfCall =
      rt_ && rt_->isFunction && key == rt_->key && Peek().kind == TK_OP && Peek().op == '(';
  const VarRef v = Lookup(key);
  if (v.found && !selfCall) {
    ++pos_;
    if (!v.decl.array && !IsOp('.')) {
      LoadVar(v);
      e.type = v.decl;
      return e;
    }
    if (v.decl.array && !IsOp('(')) {
      LoadVar(v);
      e.isArray = true;
      e.type = v.decl;
      return e;
    }
    e.type = RefChain(v);
    Emit(OP_DEREF);
    return e;
  }
  Value c;
  if (FindConst(key, &c)) {
    ++pos_;
    PushValue(c);
    e.type.t = c.t;
    return e;
  }
  ++pos_;
  const bool parens = IsOp('(');
  int mn, mx;
  // An unknown name with "(" becomes a call that is resolved when it runs, while the same name
  // alone becomes an implicit variable, or an error when variables must be declared.
  const bool callable =
      routines_.count(key) || FindBuiltin(key, &mn, &mx) >= 0 || parens || IsProto(key, true);
  if (callable) {
    CallRoutine(nt, true, parens);
    return e;
  }
  LoadVar(ImplicitVar(nt));
  e.type.t = nt.suffix ? nt.suffix : uint8_t(T_VARIANT);
  return e;
}

// An argument of a call: a reference when it is a variable, an element or
// a member (so that routines can write back), else a value. Each argument
// is read once: a reference that goes on into an expression becomes that
// expression's first operand.
ExprInfo Compiler::Arg() {
  const Token& t = Cur();
  if (t.kind == TK_ID && t.kw == KW_NONE) {
    VarRef v = Lookup(t.text);
    Value c;
    const bool known = v.found || FindConst(t.text, &c) || routines_.count(t.text);
    int mn, mx;
    // Expr would create the variable as well but push its value, so what the routine stores in it
    // would be lost. Creating it here lets it go out as a reference.
    if (!known && !IsProto(t.text, false) && FindBuiltin(t.text, &mn, &mx) < 0 && !explicit_ &&
        rt_ && t.text != "err" && t.text != "erl") {
      const TokKind nk = Peek().kind;
      if (nk == TK_EOL || nk == TK_EOF ||
          (Peek().kind == TK_OP && (Peek().op == ',' || Peek().op == ')')))
        v = ImplicitVar(t);  // an undeclared variable handed to a routine that fills it
    }
    // Inside a Function, its own name followed by "(" is a call.
    const bool selfCall =
        rt_ && rt_->isFunction && t.text == rt_->key && Peek().kind == TK_OP && Peek().op == '(';
    if (v.found && !selfCall) {
      Spend();
      ++pos_;
      const SlotDecl type = RefChain(v);
      ExprInfo e;
      e.isArray = type.array;
      e.type = type;
      // The reference is kept only if the argument ends here. Otherwise it is read at once and
      // primed: f x + 1 emits the reference to x, DEREF, 1, ADD.
      if (Cur().kind == TK_EOL || Cur().kind == TK_EOF || IsKw(KW_ELSE) || IsOp(',') || IsOp(')')) {
        e.isRef = true;
        return e;
      }
      Emit(OP_DEREF);
      primed_ = true;
      primedInfo_ = e;
      return Expr();
    }
  }
  return Expr();
}

// Returns the size of info, so info has to be empty on entry for the result to be the argument
// count of this call.
int Compiler::Args(std::vector<ExprInfo>* info, bool parens) {
  Nest n(this);
  if (parens) {
    ExpectOp('(', "(");
    if (!AcceptOp(')')) {
      do {
        if (info->size() >= size_t(kMaxArgs)) Error(BAS_ERR_TOO_LARGE, "Too many arguments");
        info->push_back(Arg());
      } while (AcceptOp(','));
      ExpectOp(')', ")");
    }
  } else if (!AtStatementEnd()) {
    do {
      if (info->size() >= size_t(kMaxArgs)) Error(BAS_ERR_TOO_LARGE, "Too many arguments");
      info->push_back(Arg());
    } while (AcceptOp(','));
  }
  return int(info->size());
}

// Compiles a call of the name just read; the arguments follow. want: the
// call stands in an expression and leaves its result.
bool Compiler::CallRoutine(const Token& nt, bool want, bool parens) {
  const std::string& key = nt.text;
  // A variable is not callable, except that a routine's own name may be called from inside it.
  if (Lookup(key).found && !(rt_ && key == rt_->key)) return false;
  std::vector<ExprInfo> info;
  auto args = [&]() {
    if (want) return parens ? Args(&info, true) : 0;
    if (parens) {
      // "name(a, b)" as a statement, unless the parenthesis only opens the
      // first argument ("name (a + 1) * 2, b").
      const size_t markTok = pos_, markCode = Here();
      try {
        Args(&info, true);
        if (AtStatementEnd()) return int(info.size());
      } catch (const CompileError&) {
        // The operand this flag stands for is cut off with the code below, so the flag must not
        // reach the second reading.
        primed_ = false;
      }
      // Tokens and code are wound back together. Variables declared implicitly during the first
      // reading stay in locals_, and the second reading finds them there.
      pos_ = markTok;
      code_->ops.resize(markCode);
      info.clear();
    }
    return Args(&info, false);
  };
  // Module routines come first and so hide built-ins and host prototypes of the same name.
  auto it = routines_.find(key);
  if (it != routines_.end()) {
    const Routine& r = code_->routines[size_t(it->second)];
    if (want && !r.isFunction) ErrorAt(nt, BAS_ERR_CONTEXT, "A Sub has no value: " + nt.name);
    const int argc = args();
    if (size_t(argc) != r.params.size())
      ErrorAt(nt, BAS_ERR_ARG_COUNT, "Wrong number of arguments: " + nt.name);
    Emit(OP_CALL, it->second, argc, want);
    return true;
  }
  int mn = 0, mx = 0;
  // Built-ins count only inside expressions; as a statement the name goes on to the prototypes.
  const int id = want ? FindBuiltin(key, &mn, &mx) : -1;
  if (id >= 0) {
    int argc = 0;
    Nest guard(this);
    if (parens) {
      ExpectOp('(', "(");
      if (!AcceptOp(')')) {
        do {
          // LBound and UBound take the array itself.
          if (argc == 0 && (id == kBuiltinLBound || id == kBuiltinUBound)) {
            // Arg keeps the array as a reference and reports isArray; the other arguments are
            // compiled as plain values.
            const ExprInfo a = Arg();
            if (!a.isArray) ErrorAt(nt, BAS_ERR_ARG_TYPE, "Array expected");
          } else {
            Expr();
          }
          if (++argc > kMaxArgs) Error(BAS_ERR_TOO_LARGE, "Too many arguments");
        } while (AcceptOp(','));
        ExpectOp(')', ")");
      }
    }
    if (argc < mn || argc > mx)
      ErrorAt(nt, BAS_ERR_ARG_COUNT, "Wrong number of arguments: " + nt.name);
    Emit(OP_BUILTIN, id, argc);
    return true;
  }
  // Host prototypes: a statement prefers the statement form.
  std::vector<int> cands;
  const auto named = core_->protoIndex.find(key);
  if (named != core_->protoIndex.end()) {
    for (int pass = 0; pass < 2 && cands.empty(); ++pass) {
      // An expression accepts functions alone. A statement looks for statement forms in pass 0 and
      // falls back to functions in pass 1.
      const bool fn = want ? true : pass == 1;
      if (want && pass == 1) break;
      for (size_t k : named->second)
        if (core_->protos[k].isFunction == fn) cands.push_back(int(k));
    }
    if (cands.empty() && want) ErrorAt(nt, BAS_ERR_CONTEXT, "A statement has no value: " + nt.name);
  }
  if (!cands.empty()) {
    const int argc = args();
    int chosen = -1;
    bool countFits = false;
    // The first registered prototype that fits in argument count and in array against non-array
    // wins. Scalar types are not compared here, since HostCall checks or converts them at run
    // time.
    for (int k : cands) {
      const Proto& p = core_->protos[size_t(k)];
      if (argc < p.minArgs || argc > p.maxArgs) continue;
      countFits = true;
      bool ok = true;
      for (int a = 0; a < argc && ok; ++a) {
        const bool wantsArray = (p.argTypes[size_t(a)] & BAS_TYPE_ARRAY) != 0;
        ok = wantsArray == info[size_t(a)].isArray;
      }
      if (ok) {
        chosen = k;
        break;
      }
    }
    if (chosen < 0)
      ErrorAt(nt, countFits ? BAS_ERR_ARG_TYPE : BAS_ERR_ARG_COUNT,
              std::string(countFits ? "Wrong kind of argument: " : "Wrong number of arguments: ") +
                  nt.name);
    Emit(OP_HOST, chosen, argc, want);
    return true;
  }
  // Not defined here: the routine is asked for by name when the call runs.
  const int argc = args();
  Emit(OP_CALLX, AddConst(StrValue(&core_->pool, nt.name)), argc, want);
  return true;
}

// A constant expression: compiled, then evaluated at once and removed.
Value Compiler::ConstExpr() {
  const Token& at = Cur();
  const size_t mark = Here();
  Expr();
  std::vector<Value> stack;
  try {
    // Runs the fresh code on a small stack: 2 + 3 * 4 goes from [2, 3, 4] to [2, 12] to [14]. A
    // variable, a call or a reference has no branch here and is reported as not constant.
    for (size_t pc = mark; pc < Here();) {
      const int32_t op = code_->ops[pc];
      if (op == OP_PUSHI) {
        stack.push_back(Value::Int(code_->ops[pc + 1], T_INT));
      } else if (op == OP_PUSHC) {
        stack.push_back(code_->consts[size_t(code_->ops[pc + 1])]);
      } else if (op >= OP_ADD && op <= OP_IMP && stack.size() >= 2) {
        // The right operand was pushed last and comes off first; the result replaces the left one
        // in place.
        Value b = std::move(stack.back());
        stack.pop_back();
        stack.back() = BinaryOp(&core_->pool, op, stack.back(), b);
      } else if ((op == OP_NEG || op == OP_NOT) && !stack.empty()) {
        stack.back() = UnaryOp(op, stack.back());
      } else {
        ErrorAt(at, BAS_ERR_CONSTANT, "Constant expression required");
      }
      pc += kOpLength[op];
    }
  } catch (const bas::Error& e) {
    // Constants are made in the instance's memory and string space.
    if (e.code == BAS_ERR_NO_MEMORY || e.code == BAS_ERR_STRING_SPACE)
      ErrorAt(at, e.code, ErrorText(e.code));
    if (e.code == BAS_ERR_STEP_BUDGET)
      ErrorAt(at, BAS_ERR_TOO_LARGE, "Script too complex to compile");
    ErrorAt(at, BAS_ERR_CONSTANT, std::string("Constant expression: ") + ErrorText(e.code));
  }
  // Cuts the expression out of the routine's code, since its value is now known and nothing of it
  // should run.
  code_->ops.resize(mark);
  if (stack.size() != 1) ErrorAt(at, BAS_ERR_CONSTANT, "Constant expression required");
  Value v = std::move(stack.back());
  v.fixed = 0;
  return v;
}

}  // namespace bas
