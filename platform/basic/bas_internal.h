// Internals shared by the units of the BASIC engine: values, compiled code,
// the instance core, script objects and threads.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/basic/bas_engine.h"

namespace bas {

// Value tags. The numbers of the scalar types are the prototype type codes.
enum : uint8_t {
  T_EMPTY = 0,
  T_INT = BAS_TYPE_INTEGER,
  T_LONG = BAS_TYPE_LONG,
  T_SINGLE = BAS_TYPE_SINGLE,
  T_DOUBLE = BAS_TYPE_DOUBLE,
  T_STRING = BAS_TYPE_STRING,
  T_BOOL = BAS_TYPE_BOOLEAN,
  T_VARIANT = BAS_TYPE_VARIANT,  // declarations only: the slot takes any value
  T_RECORD = BAS_TYPE_USER,
  T_ARRAY = 16,
  T_REF = 17,  // operand-stack and parameter cells: a reference to another cell
};

// A run-time or compile error on its way to the handler that reports it.
// A final error ends the run: no On Error handler takes it.
struct Error {
  int code;
  std::string message;
  bool final = false;
};
[[noreturn]] void Fail(int code, std::string message = {});
const char* ErrorText(int code);

// The memory of an instance. Every string, array, record and frame that
// scripts or their compiling make is charged against the memory limit, and
// strings also against the string space; past either the operation fails.
// The time spent copying, clearing and searching is added to the step count
// of the run or compile doing it, so that its budget bounds time.
struct Pool {
  size_t used = 0;        // string space in use
  size_t cap = 1u << 20;  // string space
  size_t memUsed = 0;
  size_t memCap = size_t(64) << 20;
  long* steps = nullptr;  // step count of the running thread or compile
  long budget = 0;        // and its budget: taking memory past it fails
};
// Bytes of fresh memory made, copied or cleared in the time of the
// cheapest statement (page faults included).
constexpr size_t kBytesPerStep = 8;
// Charges bytes (Out of memory past the limit) and the work of making them
// (a final step-budget error past the budget).
void Charge(Pool* pool, size_t bytes);
void Uncharge(Pool* pool, size_t bytes);
inline void Work(Pool* pool, size_t bytes) {
  if (pool && pool->steps) *pool->steps += long(bytes / kBytesPerStep);
}
// The step count of the run or compile on this thread, for work done where
// no pool is at hand (reading numbers from texts).
extern thread_local long* tWorkSteps;
inline void Work(size_t bytes) {
  if (tWorkSteps) *tWorkSteps += long(bytes / kBytesPerStep);
}
// Points the pool's step count and budget at a run or compile while it
// lives.
class StepScope {
 public:
  StepScope(Pool* pool, long* steps, long budget)
      : pool_(pool), saved_(pool->steps), savedBudget_(pool->budget), savedThread_(tWorkSteps) {
    pool->steps = steps;
    pool->budget = budget;
    tWorkSteps = steps;
  }
  ~StepScope() {
    pool_->steps = saved_;
    pool_->budget = savedBudget_;
    tWorkSteps = savedThread_;
  }
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;

 private:
  Pool* pool_;
  long* saved_;
  long savedBudget_;
  long* savedThread_;
};

// Reference-counted string; pool null for the constants of compiled code.
struct Str {
  uint32_t rc;
  uint32_t len;
  uint32_t cap;
  Pool* pool;
  char data[1];
};
Str* NewStr(Pool* pool, const char* text, size_t len, size_t extra = 0);
inline void Retain(Str* s) {
  if (s) ++s->rc;
}
void Release(Str* s);

struct TypeDef;
struct ArrayObj;
struct Record;

struct Value {
  union {
    int32_t i;  // Integer, Long, Boolean (-1 / 0)
    float f;
    double d;
    Str* s;  // null is ""
    ArrayObj* a;
    Record* r;
    Value* ref;
  };
  ArrayObj* owner =
      nullptr;  // T_REF: the array holding the element, locked while the reference lives
  uint8_t t = T_EMPTY;
  uint8_t fixed = 0;  // a declared cell: stores convert to t

  Value() : d(0) {}
  Value(const Value& o) : d(0) { CopyFrom(o); }
  Value(Value&& o) noexcept : d(o.d), owner(o.owner), t(o.t), fixed(o.fixed) {
    o.t = T_EMPTY;
    o.owner = nullptr;
  }
  Value& operator=(const Value& o) {
    if (this != &o) {
      Value tmp(o);
      Swap(tmp);
    }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    Swap(o);
    return *this;
  }
  ~Value() {
    if (t >= T_STRING && t != T_BOOL) Drop();
  }
  void Swap(Value& o) noexcept {
    std::swap(d, o.d);
    std::swap(owner, o.owner);
    std::swap(t, o.t);
    std::swap(fixed, o.fixed);
  }
  void Clear() {
    if (t >= T_STRING && t != T_BOOL) Drop();
    t = T_EMPTY;
    d = 0;
    owner = nullptr;
  }
  static Value Int(int32_t v, uint8_t type = T_LONG) {
    Value x;
    x.t = type;
    x.i = v;
    return x;
  }
  static Value Dbl(double v) {
    Value x;
    x.t = T_DOUBLE;
    x.d = v;
    return x;
  }
  static Value Sng(float v) {
    Value x;
    x.t = T_SINGLE;
    x.f = v;
    return x;
  }
  static Value Bool(bool v) { return Int(v ? -1 : 0, T_BOOL); }
  static Value String(Str* s) {  // takes the reference
    Value x;
    x.t = T_STRING;
    x.s = s;
    return x;
  }

 private:
  void CopyFrom(const Value& o);
  void Drop();
};

// A user type: members with their tags (nested types and arrays of members
// are not part of the dialect's records except nested user types).
struct TypeDef {
  std::string name;
  std::vector<std::string> names;  // lower case
  std::vector<uint8_t> types;
  std::vector<const TypeDef*> defs;  // for T_RECORD members
  // The packed C layout the host sees, worked out once (0: not yet).
  mutable size_t packedSize = 0, packedAlign = 0;
};

// Records and arrays charge their cells to their pool for their lifetime.
struct Record {
  Record(Pool* pool, const TypeDef* def);  // members at their defaults
  Record(const Record& o);
  ~Record();
  Record& operator=(const Record&) = delete;
  const TypeDef* def;
  Pool* pool;
  std::vector<Value> m;
};

constexpr int kMaxDims = 8;
struct ArrayObj {
  explicit ArrayObj(Pool* pool);
  ArrayObj(const ArrayObj& o);  // not locked
  ~ArrayObj();
  ArrayObj& operator=(const ArrayObj&) = delete;
  // Takes the elements and bounds of o (same pool), handing o these.
  void SwapElements(ArrayObj& o) noexcept;
  // Drops the elements: not dimensioned.
  void Clear();

  Pool* pool;
  size_t charged = 0;
  uint8_t elemT = T_VARIANT;
  const TypeDef* def = nullptr;
  int nd = 0;  // 0: not dimensioned
  int32_t lb[kMaxDims] = {};
  int32_t ub[kMaxDims] = {};
  std::vector<Value> data;
  int locks = 0;  // element references and host locks alive; ReDim, Erase and stores refuse
};

// A declared cell: variable, parameter, hidden loop cell.
struct SlotDecl {
  uint8_t t = T_VARIANT;
  const TypeDef* def = nullptr;
  bool array = false;
  int nd = 0;  // arrays declared with bounds: dimensioned when the cell is made
  int32_t lb[kMaxDims] = {};
  int32_t ub[kMaxDims] = {};
};
Value MakeCell(Pool* pool, const SlotDecl& d);
bool SameType(const TypeDef* a, const TypeDef* b);  // same user type, by name
Value DefaultOf(Pool* pool, uint8_t t, const TypeDef* def);

// Conversions and operators (bas_value.cpp). Errors throw Error.
double ToDouble(const Value& v);
int32_t ToLong(const Value& v);  // rounds half to even; overflow is an error
bool ToBool(const Value& v);
std::string ToText(const Value& v);  // as CStr
Value StrValue(Pool* pool, const std::string& text);
Value Convert(Pool* pool, const Value& v, uint8_t t, const TypeDef* def);
// Stores v into the cell, converting to the cell's type when declared.
void Assign(Pool* pool, Value& cell, const Value& v);
void AssignMove(Pool* pool, Value& cell, Value&& v);
bool ParseNumber(const char* s, size_t n, double* out);
// Binary operators take OP_ADD..OP_IMP, unary ones OP_NEG and OP_NOT.
Value BinaryOp(Pool* pool, int op, const Value& a, const Value& b);
Value UnaryOp(int op, const Value& a);
int Compare(const Value& a, const Value& b);  // -1, 0, 1
std::string FormatNumber(const Value& v);

enum Op : int32_t {
  OP_LINE,  // line col resume-address
  OP_PUSHI,
  OP_PUSHC,
  OP_LOADL,
  OP_LOADG,
  OP_STOREL,
  OP_STOREG,
  OP_REFL,
  OP_REFG,
  OP_ELEM,    // n: pops n indexes and an array reference
  OP_MEMBER,  // m: pops a record reference
  OP_DEREF,
  OP_STORE,  // pops value and reference
  OP_CATL,   // slot: local string += popped value (in place)
  OP_CATG,
  OP_POP,
  OP_ADD,
  OP_SUB,
  OP_MUL,
  OP_DIV,
  OP_IDIV,
  OP_MOD,
  OP_POW,
  OP_CAT,
  OP_EQ,
  OP_NE,
  OP_LT,
  OP_GT,
  OP_LE,
  OP_GE,
  OP_AND,
  OP_OR,
  OP_XOR,
  OP_EQV,
  OP_IMP,
  OP_NEG,
  OP_NOT,
  OP_JMP,
  OP_JF,
  OP_JT,
  OP_FORTEST,  // kind slot limit step exit
  OP_FORINC,   // kind slot step
  OP_CALL,     // routine argc want
  OP_CALLX,    // name-constant argc want
  OP_HOST,     // prototype argc want
  OP_BUILTIN,  // id argc
  OP_RET,
  OP_END,
  OP_PRINT,   // kind: 0 value, 1 value and comma zone, 2 newline
  OP_REDIM,   // kind slot dims preserve
  OP_ERASE,   // kind slot
  OP_ONERR,   // address, -1 off, -2 resume next
  OP_RESUME,  // kind (0 retry, 1 next, 2 label) address
  OP_RAISE,
  OP_COUNT
};
extern const uint8_t kOpLength[OP_COUNT];

struct Param {
  std::string name;
  SlotDecl decl;
  bool byval = false;
};

struct Routine {
  std::string name;  // as written
  std::string key;   // lower case
  bool isFunction = false;
  bool isPublic = true;
  std::vector<Param> params;
  SlotDecl ret;
  std::vector<SlotDecl> slots;  // parameters, return cell, locals, hidden cells
  uint32_t entry = 0;
  bool defined = false;
};

struct Core;

// Compiled code of one source.
struct Code {
  std::shared_ptr<Core> core;
  std::vector<int32_t> ops;
  std::vector<Value> consts;
  std::vector<Routine> routines;
  std::vector<SlotDecl> globals;
  std::vector<std::unique_ptr<TypeDef>> types;
};

// A host prototype.
struct Proto {
  std::string name;
  std::string key;
  int routine = 0;
  bool isFunction = false;
  int minArgs = 0, maxArgs = 0;
  uint8_t retT = T_EMPTY;
  std::vector<int> argTypes;
  std::vector<const TypeDef*> argDefs;
  std::vector<std::string> argTypeNames;  // lower case, for user types
  int table = 0;
};
struct HostConst {
  std::string key;
  uint8_t t;
  long value;
};
struct HostTable {
  std::string name;
  BAS_RoutineProc callback = nullptr;
};

// What a finished table handle holds until it is registered.
struct Table {
  std::vector<Proto> protos;
  std::vector<HostConst> consts;
  std::vector<std::unique_ptr<TypeDef>> types;
  bool typeOpen = false;
  bool bad = false;
};

// The instance: options, registered prototypes and the memory account.
// Shared by its code, scripts and threads, so it outlives them all.
struct Core {
  BAS_Instance* handle = nullptr;
  Pool pool;
  BAS_LoadRoutineProc loadRoutine = nullptr;
  BAS_RuntimeErrorProc runtimeError = nullptr;
  BAS_CompileErrorProc compileError = nullptr;
  BAS_IdleProc idle = nullptr;
  BAS_OutputProc output = nullptr;
  void* dialogOwner = nullptr;
  long dialogKind = 0;
  long kept19 = 0, kept33 = 0;
  long stepBudget = 100000000;
  long arrayLimit = 1 << 20;
  int nesting = 0;  // threads running inside host callbacks
  std::vector<HostTable> tables;
  std::deque<Proto> protos;  // stable addresses: tables may be registered during a call
  std::vector<HostConst> consts;
  std::vector<std::unique_ptr<TypeDef>> types;
  // Registered names, lower case: prototypes in registration order, the
  // first constant and the type of each name.
  std::map<std::string, std::vector<size_t>> protoIndex;
  std::map<std::string, size_t> constIndex;
  std::map<std::string, const TypeDef*> typeIndex;
};

struct Module {
  ~Module() { Uncharge(&core->pool, charged); }
  std::shared_ptr<Core> core;
  std::shared_ptr<Code> code;
  size_t charged = 0;  // the cells of globals
  std::vector<Value> globals;
};

// Compiles source into code; throws Error with line and column filled.
struct CompileError {
  int code;
  unsigned line, column;
  std::string message;
};
std::shared_ptr<Code> CompileSource(const std::shared_ptr<Core>& core, const char* src, size_t len,
                                    CompileError* err);

// Built-in functions (bas_builtins.cpp).
int FindBuiltin(const std::string& key, int* minArgs, int* maxArgs);
struct Thread;
Value CallBuiltin(Thread& th, int id, Value* args, int argc);
extern const int kBuiltinErr;
extern const int kBuiltinErrDescription;
extern const int kBuiltinErl;
extern const int kBuiltinLBound;
extern const int kBuiltinUBound;

// Array helpers (bas_value.cpp).
void Redim(Value& cell, int nd, const int32_t* lb, const int32_t* ub, bool preserve, long limit);
Value* Element(Value& arrayCell, const Value* idx, int n);

}  // namespace bas
