// The interpreter: runs bytecode on an operand stack with one frame per
// routine call, counts steps against the budget, bounds the call depth and
// dispatches run-time errors to On Error handlers or the host.
#include "platform/basic/bas_vm.h"

#include <algorithm>
#include <cstring>

namespace bas {

// Executes compiled routines on one operand stack shared by a chain of frames. Execute resets the
// thread and enters the first routine; Loop then decodes operations for the top frame, with Enter
// and PopFrame adding and removing frames. Run-time errors leave Loop as exceptions, and Execute
// asks Handle for a frame that takes them before going back into Loop. That works because each
// frame stores its statement and program counter. Loop works on cached pointers into the top
// frame, so they must be loaded again after each change of frame.
const uint8_t kOpLength[OP_COUNT] = {
    4,                                                        // LINE
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2,                             // PUSHI..MEMBER
    1, 1, 2, 2, 1,                                            // DEREF STORE CATL CATG POP
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // ADD..IMP
    1, 1,                                                     // NEG NOT
    2, 2, 2,                                                  // JMP JF JT
    6, 4,                                                     // FORTEST FORINC
    4, 4, 4, 3,                                               // CALL CALLX HOST BUILTIN
    1, 1, 2, 5, 3, 2, 3, 1,  // RET END PRINT REDIM ERASE ONERR RESUME RAISE
};

namespace {

// Marks a frame that has not reached its first statement. Handle passes over it, having no
// statement to resume.
constexpr size_t kNoStmt = ~size_t(0);

// Booleans are left out on purpose: the fast paths below produce Integer or Long, and a Boolean
// needs the general operators.
inline bool IsInt(uint8_t t) {
  return t == T_INT || t == T_LONG;
}
// One step is enough, because OP_REFL and OP_REFG copy an existing reference instead of pointing
// at it.
inline Value& Deref(Value& c) {
  return c.t == T_REF ? *c.ref : c;
}

// Raises in the thread the error a host callback raised, if any.
void TakeRaised(Thread& th, bool final = false) {
  if (!th.raised) return;
  Error e{th.raised, th.raisedMsg, final};
  // Cleared before the throw, so that the same error is not raised again after a handler has taken
  // it.
  th.raised = 0;
  throw e;
}

void Output(Thread& th, const char* text, size_t len, bool repeat = false) {
  // With repeat, text holds one character, to be put out len times, and the callback sees the
  // length negated. That is why the newline search below is skipped: it would read past the text.
  if (th.core->output) th.core->output(th.handle, text, repeat ? -long(len) : long(len));
  Work(th.pool(), len);
  if (repeat) {
    th.column += len;
  } else if (const void* nl = memrchr(text, '\n', len)) {
    // The column is what follows the last newline: "ab\ncd" leaves it at 2.
    th.column = uint64_t(text + len - static_cast<const char*>(nl) - 1);
  } else {
    th.column += len;
  }
  // Comes last so that the column is already up to date when a host error goes to a handler.
  TakeRaised(th);
}

void PrintValue(Thread& th, const Value& v) {
  if (v.t == T_STRING) {
    if (v.s && v.s->len) Output(th, v.s->data, v.s->len);
    return;
  }
  std::string s;
  if (v.t == T_INT || v.t == T_LONG || v.t == T_SINGLE || v.t == T_DOUBLE) {
    // Numbers print with a sign place and a trailing blank.
    s = FormatNumber(v);
    if (s[0] != '-') s.insert(s.begin(), ' ');
    s += ' ';
  } else {
    s = ToText(v);
  }
  if (!s.empty()) Output(th, s.data(), s.size());
}

// Binds the top argc operands to the parameters of routine r of m and makes
// its frame the running one.
void Enter(Thread& th, std::shared_ptr<Module> m, int r, int argc, bool want) {
  // Tested before anything is changed, so runaway recursion becomes an ordinary run-time error.
  if (th.depth >= size_t(th.maxDepth)) Fail(BAS_ERR_STACK);
  const Routine& rt = m->code->routines[size_t(r)];
  if (size_t(argc) != rt.params.size()) Fail(BAS_ERR_ARGUMENTS);
  // Frames stay in the list after a return and are used again by the next call at the same depth.
  if (th.depth == th.frames.size()) th.frames.emplace_back();
  Frame& f = th.frames[th.depth];
  const size_t base = th.stack.size() - size_t(argc);
  // The frame's cells and the operands its callers left below them.
  const size_t below = base - (th.depth ? th.frames[th.depth - 1].stackBase : 0);
  const size_t charge = (rt.slots.size() + below) * sizeof(Value);
  Charge(th.pool(), charge);
  try {
    // References hold the addresses of cells, so no cell may be added once the frame is running.
    f.cells.reserve(rt.slots.size());
    for (size_t k = 0; k < rt.slots.size(); ++k) {
      // Slots behind the parameters start with their default values. In a function the first of
      // them holds the result, which OP_RET reads.
      if (k >= size_t(argc)) {
        f.cells.push_back(MakeCell(th.pool(), rt.slots[k]));
        continue;
      }
      const Param& p = rt.params[k];
      Value& a = th.stack[base + k];
      if (!p.byval && a.t == T_REF) {
        Value& target = *a.ref;
        bool ok;
        if (p.decl.array)
          ok = target.t == T_ARRAY &&
               (p.decl.t == T_VARIANT ||
                (target.a->elemT == p.decl.t && SameType(target.a->def, p.decl.def)));
        else if (p.decl.t == T_VARIANT)
          ok = true;
        else
          ok = target.fixed && target.t == p.decl.t &&
               (p.decl.t != T_RECORD || SameType(target.r->def, p.decl.def));
        // The reference itself becomes the cell, so the routine works on the caller's variable. If
        // it points to an array element, the array stays locked until the frame is gone.
        if (ok) {
          f.cells.push_back(std::move(a));
          continue;
        }
        if (p.decl.array) Fail(BAS_ERR_TYPE_MISMATCH, "ByRef argument type mismatch");
        // The types differ, so the parameter gets a converted copy and the caller's variable does
        // not see later changes. A whole array is not converted this way and has failed above.
        Value cell = MakeCell(th.pool(), p.decl);
        Assign(th.pool(), cell, target);
        f.cells.push_back(std::move(cell));
        continue;
      }
      // Reached for ByVal parameters and for operands that are plain values. The cell is a copy in
      // the declared type.
      if (p.decl.array && Deref(a).t != T_ARRAY) Fail(BAS_ERR_TYPE_MISMATCH);
      Value cell = MakeCell(th.pool(), p.decl);
      Assign(th.pool(), cell, Deref(a));
      f.cells.push_back(std::move(cell));
    }
  } catch (...) {
    // depth has not been raised, so nobody else would clean up this frame. Operands still on the
    // stack are cut by the code that deals with the error.
    f.cells.clear();
    Uncharge(th.pool(), charge);
    throw;
  }
  th.stack.erase(th.stack.begin() + long(base), th.stack.end());
  f.mod = m;
  f.routine = r;
  f.pc = rt.entry;
  f.stackBase = base;
  f.charged = charge;
  // Handlers belong to one call. An error in a routine without one can still be taken by a
  // caller's frame.
  f.handler = -1;
  f.resumeNext = false;
  f.inHandler = false;
  f.want = want;
  f.curStmt = kNoStmt;
  // Raised last, so that Handle and PopFrame meet completed frames only.
  ++th.depth;
}

void PopFrame(Thread& th) {
  Frame& f = th.frames[th.depth - 1];
  // Operands go before the cells: a reference left on the stack may hold a lock on an array in one
  // of these cells, and dropping it touches that array.
  th.stack.erase(th.stack.begin() + long(f.stackBase), th.stack.end());
  // Small frames keep their storage for the next call at this depth.
  if (f.cells.capacity() > 64)
    std::vector<Value>().swap(f.cells);
  else
    f.cells.clear();
  Uncharge(th.pool(), f.charged);
  f.charged = 0;
  f.mod.reset();
  --th.depth;
}

// A routine loaded by name: from the thread's cache, else through the
// host's routine-load callback.
std::pair<std::shared_ptr<Module>, int> Resolve(Thread& th, const Value& nameConst) {
  const std::string name = ToText(nameConst);
  std::string key = name;
  // Folds ASCII letters, since the cache and the routine keys are compared in lower case. The host
  // still gets the name as written.
  for (char& c : key) c = char(c >= 'A' && c <= 'Z' ? c | 32 : c);
  auto it = th.loaded.find(key);
  if (it != th.loaded.end()) return it->second;
  if (th.core->loadRoutine) {
    BAS_Script* s = th.core->loadRoutine(th.handle, name.c_str());
    // An error raised by the callback wins over whatever script it returned.
    TakeRaised(th);
    // Its calls into the host would index another instance's prototypes.
    if (s && s->mod && s->mod->core != th.core)
      Fail(BAS_ERR_INVALID_CALL, "Script of another engine instance: " + name);
    if (s && s->mod) {
      const auto& rs = s->mod->code->routines;
      for (size_t k = 0; k < rs.size(); ++k)
        if (rs[k].key == key && rs[k].isPublic) {
          // The cached entry shares ownership of the module, so it stays loaded for later calls.
          // Names that are not found are not cached, and the host is asked again next time.
          th.loaded[key] = {s->mod, int(k)};
          return th.loaded[key];
        }
    }
  }
  Fail(BAS_ERR_NOT_DEFINED, "Sub or Function not defined: " + name);
}

void Redimension(Thread& th, Value& cell, int nd, bool preserve) {
  int32_t lb[kMaxDims], ub[kMaxDims];
  if (nd < 1 || nd > kMaxDims) Fail(BAS_ERR_SUBSCRIPT);
  // Bounds lie as pairs in order of dimension: 1 To 3, 0 To 5 is pushed as 1, 3, 0, 5.
  const size_t base = th.stack.size() - size_t(2 * nd);
  for (int k = 0; k < nd; ++k) {
    lb[k] = ToLong(th.stack[base + size_t(2 * k)]);
    ub[k] = ToLong(th.stack[base + size_t(2 * k) + 1]);
  }
  th.stack.erase(th.stack.begin() + long(base), th.stack.end());
  Redim(Deref(cell), nd, lb, ub, preserve, th.core->arrayLimit);
}

// Appends v to the String cell in place when the cell holds the only
// reference and has room, else with a doubled buffer.
void AppendInPlace(Thread& th, Value& cell, const Value& v) {
  // A Variant may hold any type, so it takes the general join and then a normal store.
  if (!cell.fixed || cell.t != T_STRING) {
    Value r = BinaryOp(th.pool(), OP_CAT, cell, v);
    AssignMove(th.pool(), cell, std::move(r));
    return;
  }
  std::string tmp;
  const char* add;
  size_t n;
  if (v.t == T_STRING) {
    add = v.s ? v.s->data : "";
    n = v.s ? v.s->len : 0;
  } else {
    tmp = ToText(v);
    add = tmp.data();
    n = tmp.size();
  }
  Work(th.pool(), n);
  Str* s = cell.s;
  const size_t len = s ? s->len : 0;
  // Writing in place needs a single owner, or other variables would see their text change. The s
  // != v.s test keeps a string from being appended to itself here.
  if (s && s->rc == 1 && s->pool && len + n <= s->cap && s != v.s) {
    std::memcpy(s->data + len, add, n);
    s->len = uint32_t(len + n);
    s->data[len + n] = 0;
    return;
  }
  const size_t want = len + n;
  // Short texts get a buffer of 64 bytes, longer ones double: 10 bytes leave 54 spare, 100 bytes
  // leave 100. Building a text piece by piece then copies it only now and then.
  size_t extra = want < 64 ? 64 - want : want;  // room to grow
  // Close to the limit spare room could use up the string space by itself, so large texts are
  // allocated to size.
  if (want + extra > th.pool()->cap / 4) extra = 0;
  Str* ns = NewStr(th.pool(), s ? s->data : "", len, n + extra);
  std::memcpy(ns->data + len, add, n);
  ns->len = uint32_t(want);
  ns->data[want] = 0;
  // Released after the copy out of it. If NewStr throws, the cell still has its old text.
  Release(cell.s);
  cell.s = ns;
}

// Runs until the thread's first frame returns.
void Loop(Thread& th) {
  std::vector<Value>& st = th.stack;
  Pool* const pool = th.pool();
  const long budget = th.core->stepBudget;
  Frame* f;
  const int32_t* ops;
  const Value* consts;
  Value* cells;
  Value* globals;
  size_t pc;
  // Must run after every Enter or PopFrame that leaves a frame to run, as all of these belong to
  // the top frame. pc lives in a local and is written back to the frame before a call.
  auto load = [&]() {
    f = &th.frames[th.depth - 1];
    ops = f->mod->code->ops.data();
    consts = f->mod->code->consts.data();
    cells = f->cells.data();
    globals = f->mod->globals.data();
    pc = f->pc;
  };
  // Steps charged for work count too, so the idle call comes when the
  // count passes a multiple of 256.
  long idleAt = (th.steps | 255) + 1;
  // A statement may hold any number of operations: each costs a step
  // besides the statement's own.
  long opsRun = 0;
  auto step = [&]() {
    // Pays for the operations since the last call plus one for the statement or jump, so long
    // expressions cost more than short ones.
    th.steps += 1 + opsRun;
    opsRun = 0;
    // Marked final, so that no On Error handler can keep a script running past its budget.
    if (th.steps > budget) throw Error{BAS_ERR_STEP_BUDGET, {}, true};
    if (th.steps >= idleAt) {
      // The next multiple of 256 above the count: 300 steps give 512.
      idleAt = (th.steps | 255) + 1;
      if (th.idle && th.core->idle) {
        th.core->idle(th.handle);
        TakeRaised(th, true);  // the host stops the script
      }
    }
  };
  load();
  for (;;) {
    const int32_t op = ops[pc];
    ++opsRun;
    switch (op) {
      case OP_LINE:
        // Set before step(), so that an error raised there already belongs to this statement. The
        // word at pc + 3 is where the following statement starts, which Resume Next uses.
        f->curStmt = pc;
        th.line = unsigned(ops[pc + 1]);
        th.col = unsigned(ops[pc + 2]);
        step();
        pc += 4;
        break;
      case OP_PUSHI:
        st.push_back(Value::Int(ops[pc + 1], T_INT));
        pc += 2;
        break;
      case OP_PUSHC:
        st.push_back(consts[ops[pc + 1]]);
        pc += 2;
        break;
      case OP_LOADL:
        // A local slot may hold a ByRef parameter's reference, so it is followed to the variable.
        st.push_back(Deref(cells[ops[pc + 1]]));
        pc += 2;
        break;
      case OP_LOADG:
        st.push_back(globals[ops[pc + 1]]);
        pc += 2;
        break;
      case OP_STOREL:
      case OP_STOREG: {
        Value& tgt = Deref(op == OP_STOREL ? cells[ops[pc + 1]] : globals[ops[pc + 1]]);
        Value& v = st.back();
        // Relies on the plain number types coming before T_STRING. With equal types the payload
        // can be copied with no conversion and nothing to release.
        if (tgt.fixed && tgt.t == v.t && tgt.t < T_STRING)
          tgt.d = v.d;
        else
          AssignMove(pool, tgt, std::move(v));
        st.pop_back();
        pc += 2;
        break;
      }
      case OP_REFL:
      case OP_REFG: {
        Value& c = op == OP_REFL ? cells[ops[pc + 1]] : globals[ops[pc + 1]];
        if (c.t == T_REF) {
          st.push_back(c);
        } else {
          Value r;
          r.t = T_REF;
          r.ref = &c;
          st.push_back(std::move(r));
        }
        pc += 2;
        break;
      }
      case OP_ELEM: {
        const int n = ops[pc + 1];
        // The reference to the array lies below its n indexes.
        Value& arr = *st[st.size() - size_t(n) - 1].ref;
        Value* e = Element(arr, &st[st.size() - size_t(n)], n);
        Value r;
        r.t = T_REF;
        r.ref = e;
        r.owner = arr.a;
        // Counted once Element has accepted the indexes, as a throw there would leave a lock
        // nobody removes. Dropping r takes it off.
        ++arr.a->locks;
        st.erase(st.end() - n - 1, st.end());
        st.push_back(std::move(r));
        pc += 2;
        break;
      }
      case OP_MEMBER: {
        Value& c = *st.back().ref;
        if (c.t != T_RECORD || size_t(ops[pc + 1]) >= c.r->m.size()) Fail(BAS_ERR_TYPE_MISMATCH);
        // The owner is left alone: a reference to a member of an array's record keeps that array
        // locked.
        st.back().ref = &c.r->m[size_t(ops[pc + 1])];
        pc += 2;
        break;
      }
      case OP_DEREF: {
        // Copied before the reference is overwritten, because the reference's lock protects the
        // source until then.
        Value v(*st.back().ref);
        st.back() = std::move(v);
        pc += 1;
        break;
      }
      case OP_STORE: {
        Value& r = st[st.size() - 2];
        // The target's reference lies under the value and is popped after the store, so its lock
        // lasts through it.
        AssignMove(pool, *r.ref, std::move(st.back()));
        st.pop_back();
        st.pop_back();
        pc += 1;
        break;
      }
      case OP_CATL:
      case OP_CATG:
        AppendInPlace(th, Deref(op == OP_CATL ? cells[ops[pc + 1]] : globals[ops[pc + 1]]),
                      st.back());
        st.pop_back();
        pc += 2;
        break;
      case OP_POP:
        st.pop_back();
        pc += 1;
        break;
      case OP_ADD:
      case OP_SUB:
      case OP_MUL: {
        Value& a = st[st.size() - 2];
        const Value& b = st.back();
        if (IsInt(a.t) && IsInt(b.t)) {
          const int64_t x = a.i, y = b.i;
          const int64_t r = op == OP_ADD ? x + y : op == OP_SUB ? x - y : x * y;
          // The rules of IntResult, applied in place: 200 * 200 is 40000, which leaves the Integer
          // range and becomes a Long.
          if (a.t == T_INT && b.t == T_INT && r >= -32768 && r <= 32767) {
            a.i = int32_t(r);
          } else if (r >= INT32_MIN && r <= INT32_MAX) {
            a.i = int32_t(r);
            a.t = T_LONG;
          } else {
            Fail(BAS_ERR_OVERFLOW);
          }
          // An operand loaded from a declared variable carries its fixed mark, which a temporary
          // result must not keep.
          a.fixed = 0;
          st.pop_back();
        } else if ((a.t == T_DOUBLE || IsInt(a.t)) && (b.t == T_DOUBLE || IsInt(b.t))) {
          // Double with Double, Integer or Long: a Double result.
          const double x = a.t == T_DOUBLE ? a.d : a.i, y = b.t == T_DOUBLE ? b.d : b.i;
          const double r = op == OP_ADD ? x + y : op == OP_SUB ? x - y : x * y;
          // The difference is zero for any finite number and NaN for infinity or NaN, so this
          // catches both.
          if (r - r != 0) Fail(BAS_ERR_OVERFLOW);
          a.d = r;
          a.t = T_DOUBLE;
          a.fixed = 0;
          st.pop_back();
        } else {
          Value r = BinaryOp(pool, op, a, b);
          // a and b refer to stack entries, so the result is made before either is removed.
          st.pop_back();
          st.back() = std::move(r);
        }
        pc += 1;
        break;
      }
      case OP_EQ:
      case OP_NE:
      case OP_LT:
      case OP_GT:
      case OP_LE:
      case OP_GE: {
        Value& a = st[st.size() - 2];
        const Value& b = st.back();
        int c;
        if (IsInt(a.t) && IsInt(b.t)) {
          c = a.i < b.i ? -1 : a.i > b.i;
        } else {
          // Comparing reads at most the shorter length, and that much is charged as work.
          if (a.t == T_STRING && b.t == T_STRING && a.s && b.s)
            Work(pool, std::min(a.s->len, b.s->len));
          c = Compare(a, b);
        }
        bool r;
        switch (op) {
          case OP_EQ:
            r = c == 0;
            break;
          case OP_NE:
            r = c != 0;
            break;
          case OP_LT:
            r = c < 0;
            break;
          case OP_GT:
            r = c > 0;
            break;
          case OP_LE:
            r = c <= 0;
            break;
          default:
            r = c >= 0;
            break;
        }
        st.pop_back();
        st.back() = Value::Bool(r);
        pc += 1;
        break;
      }
      case OP_IDIV:
      case OP_MOD: {
        Value& a = st[st.size() - 2];
        const Value& b = st.back();
        // A zero divisor goes to BinaryOp to raise the error. The smallest Long with -1 goes there
        // too, as 32-bit division of that pair is undefined.
        if (IsInt(a.t) && IsInt(b.t) && b.i != 0 && !(a.i == INT32_MIN && b.i == -1)) {
          a.i = op == OP_MOD ? a.i % b.i : a.i / b.i;
          a.t = a.t == T_INT && b.t == T_INT ? uint8_t(T_INT) : uint8_t(T_LONG);
          a.fixed = 0;
          st.pop_back();
          pc += 1;
          break;
        }
        Value r = BinaryOp(pool, op, a, b);
        st.pop_back();
        st.back() = std::move(r);
        pc += 1;
        break;
      }
      case OP_DIV:
      case OP_POW:
      case OP_CAT:
      case OP_AND:
      case OP_OR:
      case OP_XOR:
      case OP_EQV:
      case OP_IMP: {
        Value r = BinaryOp(pool, op, st[st.size() - 2], st.back());
        st.pop_back();
        st.back() = std::move(r);
        pc += 1;
        break;
      }
      case OP_NEG:
      case OP_NOT:
        st.back() = UnaryOp(op, st.back());
        pc += 1;
        break;
      case OP_JMP:
        // Backward jumps, including a jump to itself, count steps. Without this an empty loop
        // would never meet the budget or the idle callback.
        if (size_t(ops[pc + 1]) <= pc) step();
        pc = size_t(ops[pc + 1]);
        break;
      case OP_JF:
      case OP_JT: {
        const Value& v = st.back();
        const bool b = v.t == T_BOOL ? v.i != 0 : ToBool(v);
        st.pop_back();
        // One test for both jumps: OP_JT jumps on true, OP_JF on false.
        if (b == (op == OP_JT)) {
          if (size_t(ops[pc + 1]) <= pc) step();
          pc = size_t(ops[pc + 1]);
        } else {
          pc += 2;
        }
        break;
      }
      case OP_FORTEST: {
        // The operands are a global flag, the counter's slot, the slots of limit and step, and the
        // exit address. Limit and step are always local cells.
        const Value& c = Deref(ops[pc + 1] ? globals[ops[pc + 2]] : cells[ops[pc + 2]]);
        const Value& lim = cells[ops[pc + 3]];
        const Value& stp = cells[ops[pc + 4]];
        bool done;
        if (IsInt(c.t) && IsInt(lim.t) && IsInt(stp.t)) {
          // A step of zero counts as upward, so such a loop runs until the counter passes the
          // limit.
          done = stp.i >= 0 ? c.i > lim.i : c.i < lim.i;
        } else {
          const double x = ToDouble(c), l = ToDouble(lim), s = ToDouble(stp);
          done = s >= 0 ? x > l : x < l;
        }
        pc = done ? size_t(ops[pc + 5]) : pc + 6;
        break;
      }
      case OP_FORINC: {
        Value& c = Deref(ops[pc + 1] ? globals[ops[pc + 2]] : cells[ops[pc + 2]]);
        const Value& stp = cells[ops[pc + 3]];
        if (IsInt(c.t) && IsInt(stp.t)) {
          const int64_t r = int64_t(c.i) + stp.i;
          if (c.t == T_INT ? (r < -32768 || r > 32767) : (r < INT32_MIN || r > INT32_MAX)) {
            // A declared counter cannot widen, so stepping an Integer past 32767 is an error. A
            // Variant goes on as the Long 32768.
            if (c.fixed) Fail(BAS_ERR_OVERFLOW);
            AssignMove(pool, c, BinaryOp(pool, OP_ADD, c, stp));
          } else {
            c.i = int32_t(r);
          }
        } else {
          Value r = BinaryOp(pool, OP_ADD, c, stp);
          AssignMove(pool, c, std::move(r));
        }
        pc += 4;
        break;
      }
      case OP_CALL:
      case OP_CALLX: {
        const int argc = ops[pc + 2];
        const bool want = ops[pc + 3] != 0;
        // Saved before Enter, so that the caller continues behind the call when load() picks its
        // frame up again.
        f->pc = pc + 4;
        if (op == OP_CALL) {
          Enter(th, f->mod, ops[pc + 1], argc, want);
        } else {
          auto target = Resolve(th, consts[ops[pc + 1]]);
          const Routine& rt = target.first->code->routines[size_t(target.second)];
          // Checked before Enter, so no frame is made for a Sub used as a value.
          if (want && !rt.isFunction) Fail(BAS_ERR_TYPE_MISMATCH, "A Sub has no value");
          Enter(th, target.first, target.second, argc, want);
        }
        load();
        break;
      }
      case OP_HOST: {
        const int argc = ops[pc + 2];
        const bool want = ops[pc + 3] != 0;
        f->pc = pc;
        Value result;
        HostCall(th, th.core->protos[size_t(ops[pc + 1])], argc, want ? &result : nullptr);
        // Arguments stay on the stack during the call and are removed afterwards. The result is
        // pushed last, into their place.
        st.erase(st.end() - argc, st.end());
        if (want) st.push_back(std::move(result));
        pc += 4;
        break;
      }
      case OP_BUILTIN: {
        const int argc = ops[pc + 2];
        // Without arguments there is no element to take the address of, so null is passed.
        Value r =
            CallBuiltin(th, ops[pc + 1], argc ? &st[st.size() - size_t(argc)] : nullptr, argc);
        st.erase(st.end() - argc, st.end());
        st.push_back(std::move(r));
        pc += 3;
        break;
      }
      case OP_RET: {
        const Routine& rt = f->mod->code->routines[size_t(f->routine)];
        Value result;
        const bool want = f->want;
        // Copied out before PopFrame destroys the cells, and pushed after it, since PopFrame cuts
        // the stack back to this frame's base.
        if (want && rt.isFunction) result = Deref(f->cells[rt.params.size()]);
        result.fixed = 0;
        PopFrame(th);
        if (th.depth == 0) return;
        load();
        if (want) st.push_back(std::move(result));
        break;
      }
      case OP_END:
        while (th.depth) PopFrame(th);
        return;
      case OP_PRINT: {
        const int kind = ops[pc + 1];
        if (kind == 0) {
          PrintValue(th, st.back());
          st.pop_back();
        } else if (kind == 1) {
          // Moves to the next multiple of 14: column 5 gets 9 blanks, column 14 gets a full 14.
          Output(th, " ", size_t(14 - th.column % 14), true);
        } else {
          Output(th, "\n", 1);
        }
        pc += 2;
        break;
      }
      case OP_REDIM:
        Redimension(th, ops[pc + 1] ? globals[ops[pc + 2]] : cells[ops[pc + 2]], ops[pc + 3],
                    ops[pc + 4] != 0);
        pc += 5;
        break;
      case OP_ERASE: {
        Value& c = Deref(ops[pc + 1] ? globals[ops[pc + 2]] : cells[ops[pc + 2]]);
        if (c.t == T_ARRAY) {
          // Clear does not look at locks itself, so it has to be done here.
          if (c.a->locks) Fail(BAS_ERR_ARRAY_LOCKED);
          c.a->Clear();
        }
        pc += 3;
        break;
      }
      case OP_ONERR:
        // Zero or more is the handler's address, -2 means resume next, and other negative values
        // switch handling off.
        f->handler = ops[pc + 1] >= 0 ? ops[pc + 1] : -1;
        f->resumeNext = ops[pc + 1] == -2;
        // A new On Error inside a handler ends the handling state, so this frame can take errors
        // again.
        f->inHandler = false;
        th.errNum = 0;
        th.errMsg.clear();
        pc += 2;
        break;
      case OP_RESUME: {
        if (!f->inHandler) Fail(BAS_ERR_RESUME);
        f->inHandler = false;
        th.errNum = 0;
        th.errMsg.clear();
        const int kind = ops[pc + 1];
        // Kind 0 repeats the failed statement, 1 goes to the one after it, others jump to the
        // given address. errStmt is needed because curStmt has moved on with the handler's own
        // statements.
        if (kind == 0)
          pc = f->errStmt;
        else if (kind == 1)
          pc = size_t(ops[f->errStmt + 3]);
        else
          pc = size_t(ops[pc + 2]);
        break;
      }
      case OP_RAISE: {
        const int32_t code = ToLong(st.back());
        st.pop_back();
        if (code <= 0 || code > 65535) Fail(BAS_ERR_INVALID_CALL);
        // Carries no message, so the text comes from ErrorText later.
        Fail(code);
      }
      default:
        Fail(BAS_ERR_INVALID_CALL, "Bad code");
    }
  }
}

// Hands the error to the nearest frame with an active handler; false when
// none takes it (the run ends).
bool Handle(Thread& th, int code, const std::string& msg) {
  th.errNum = code;
  th.errMsg = msg.empty() ? ErrorText(code) : msg;
  // The line of the error itself, even when the handler sits in a caller's frame.
  th.errLine = th.line;
  for (size_t d = th.depth; d-- > 0;) {
    Frame& f = th.frames[d];
    // A frame already in its handler is passed over, so an error inside a handler goes to the
    // callers.
    if (f.inHandler || f.curStmt == kNoStmt || (f.handler < 0 && !f.resumeNext)) continue;
    while (th.depth > d + 1) PopFrame(th);
    // Drops the operands of the interrupted expression, along with the array locks their
    // references hold.
    th.stack.erase(th.stack.begin() + long(f.stackBase), th.stack.end());
    if (f.resumeNext) {
      // In a caller's frame curStmt is the statement that made the call, so the run goes on after
      // that whole statement.
      f.pc = size_t(f.mod->code->ops[f.curStmt + 3]);
    } else {
      f.inHandler = true;
      f.errStmt = f.curStmt;
      f.pc = size_t(f.handler);
    }
    return true;
  }
  return false;
}

}  // namespace

// Returns 0 when the run ends normally, otherwise the code of the error that no handler took. The
// reset lets a thread be run again.
int Execute(Thread& th) {
  th.stack.clear();
  th.steps = 0;
  th.errNum = 0;
  th.errMsg.clear();
  th.raised = 0;
  th.line = th.col = 0;
  const StepScope scope(th.pool(), &th.steps, th.core->stepBudget);
  bool entered = false;
  for (;;) {
    int code = 0;
    bool final = false;
    std::string msg;
    try {
      // Entered inside the try so that a failure here is reported like any other. After a handled
      // error the loop comes back without entering again.
      if (!entered) {
        Enter(th, th.mod, th.routine, 0, false);
        entered = true;
      }
      Loop(th);
      th.stack.clear();
      return 0;
    } catch (const Error& e) {
      code = e.code;
      msg = e.message;
      final = e.final;
    } catch (const std::exception&) {
      code = BAS_ERR_NO_MEMORY;  // allocation refused (bad_alloc, length_error)
    }
    // Final errors skip the handlers, and before the first frame exists there is none to ask.
    if (entered && !final && Handle(th, code, msg)) continue;
    th.errNum = code;
    th.errMsg = msg.empty() ? ErrorText(code) : msg;
    if (th.core->runtimeError) {
      // Points into th.errMsg, so the text is stored there first. The host is told before the
      // frames are removed.
      const BAS_ErrorInfo info{code, th.line, th.col, th.errMsg.c_str()};
      th.core->runtimeError(th.handle, &info);
    }
    while (th.depth) PopFrame(th);
    th.stack.clear();
    return code;
  }
}

}  // namespace bas
