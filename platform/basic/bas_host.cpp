// The host interface of the BASIC engine: instances and options, prototype
// tables, compiling, routine enumeration, script objects, threads, raised
// errors and the argument block of host routine calls.
#include <algorithm>
#include <cstring>
#include <list>

#include "platform/basic/bas_vm.h"

using namespace bas;

// A host's packed view of an array argument.
struct BAS_ArrayLock {
  Thread* th = nullptr;
  Value* cell = nullptr;
  // One image of the elements back to back, elemSize bytes apiece, in the order of the array's own
  // storage.
  std::vector<unsigned char> data;
  std::vector<unsigned char> packed;  // as handed out: only changed elements are written back
  size_t elemSize = 0;
  // True from a successful BAS_LockArray until the unlock. The array functions refuse a lock that
  // is not open.
  bool open = false;
};

// Lives for one host call, on the stack of HostCall. The texts, record buffers and locks sit in
// lists, so pointers handed to the host stay put when more entries are added.
struct BAS_Args {
  Thread* th = nullptr;
  std::vector<Value*> v;  // [0] is the return value
  // The return value, then the converted copies of arguments. v points into this vector, so it
  // must not grow beyond the capacity reserved in HostCall.
  std::vector<Value> temps;
  std::list<std::string> texts;  // texts handed out for non-string values
  // Packed copy of a record argument; HostCall writes it back to v[index] after the callback.
  struct UserBuf {
    int index;
    std::vector<unsigned char> data;
  };
  std::list<UserBuf> users;
  std::list<BAS_ArrayLock> locks;
};

namespace {

constexpr long kMinStringSpace = 4096;
constexpr long kMaxStringSpace = 256L << 20;
constexpr long kMinMemory = 1L << 20;
constexpr long kMaxMemory = 4L << 30;
// Runs that may be active inside one another on one core, as when a host routine starts another
// thread.
constexpr int kMaxNesting = 16;

// Folds ASCII letters alone ('A' is 65, 65 | 32 is 97, 'a'), independent of the locale. Null gives
// an empty string.
std::string Lower(const char* s) {
  std::string k(s ? s : "");
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = char(c | 32);
  return k;
}

// A letter first, then letters, digits or underscores, 255 characters at most. An empty name fails
// the first test, because its terminator is not a letter.
bool ValidName(const char* s) {
  if (!s || !((*s | 32) >= 'a' && (*s | 32) <= 'z')) return false;
  for (const char* p = s; *p; ++p)
    if (!((*p | 32) >= 'a' && (*p | 32) <= 'z') && !(*p >= '0' && *p <= '9') && *p != '_')
      return false;
  return std::strlen(s) <= 255;
}

bool ScalarType(int t) {
  return t == T_INT || t == T_LONG || t == T_SINGLE || t == T_DOUBLE || t == T_STRING ||
         t == T_BOOL || t == T_VARIANT;
}

// ---- packed C layout of values for the host

size_t SizeOf(uint8_t t, const TypeDef* def, size_t* align) {
  switch (t) {
    case T_INT:
    case T_BOOL:
      return *align = 2, 2;
    case T_LONG:
    case T_SINGLE:
      return *align = 4, 4;
    case T_RECORD: {
      // Worked out once per type: nested types would otherwise be walked
      // once per path to them.
      if (!def->packedSize) {
        // A record of Integer, Double, Integer: the first ends at 2, the Double is moved up to 8
        // and ends at 16, the last ends at 18, and rounding to the alignment of 8 gives 24 bytes.
        size_t off = 0, maxAlign = 1;
        for (size_t k = 0; k < def->types.size(); ++k) {
          size_t a;
          const size_t s = SizeOf(def->types[k], def->defs[k], &a);
          off = (off + a - 1) / a * a + s;
          maxAlign = std::max(maxAlign, a);
        }
        def->packedAlign = maxAlign;
        // Rounding the total up keeps the members aligned when records follow each other in an
        // array. The minimum of 1 matters because 0 means the size is not worked out yet.
        def->packedSize = std::max<size_t>((off + maxAlign - 1) / maxAlign * maxAlign, 1);
      }
      *align = def->packedAlign;
      return def->packedSize;
    }
    default:
      return *align = 8, 8;  // Double, String pointer, Variant as Double
  }
}

// Calls fn(member index, byte offset) for each member of a record type in
// its packed layout (each member at its own alignment).
template <typename Fn>
void ForEachMember(const TypeDef* def, Fn fn) {
  // Repeats the offset rule of SizeOf. The two must change together, or Pack and Unpack would
  // reach past buffers that were sized by SizeOf.
  size_t off = 0;
  for (size_t k = 0; k < def->types.size(); ++k) {
    size_t a;
    const size_t s = SizeOf(def->types[k], def->defs[k], &a);
    off = (off + a - 1) / a * a;
    fn(k, off);
    off += s;
  }
}

// p must have room for the SizeOf bytes of the type. memcpy is used because p is a plain byte
// buffer.
void Pack(const Value& v, uint8_t t, const TypeDef* def, unsigned char* p) {
  switch (t) {
    case T_INT:
    case T_BOOL: {
      const int16_t x = int16_t(v.i);
      std::memcpy(p, &x, 2);
      return;
    }
    case T_LONG:
      std::memcpy(p, &v.i, 4);
      return;
    case T_SINGLE:
      std::memcpy(p, &v.f, 4);
      return;
    case T_DOUBLE:
      std::memcpy(p, &v.d, 8);
      return;
    case T_STRING: {
      // What is stored is the address of the characters, not a copy, so it holds only as long as
      // the script's string does. A null string is shown as "".
      const char* s = v.s ? v.s->data : "";
      std::memcpy(p, &s, sizeof s);
      return;
    }
    case T_RECORD:
      ForEachMember(def, [&](size_t k, size_t off) {
        Pack(v.r->m[k], def->types[k], def->defs[k], p + off);
      });
      return;
    default: {
      // Reached for a Variant: it travels as a Double, and content that does not convert is shown
      // as 0.
      double d = 0;
      try {
        d = ToDouble(v);
      } catch (const bas::Error&) {
      }
      std::memcpy(p, &d, 8);
    }
  }
}

// Writes host data back into a cell; values the cell cannot take are
// left as they were. Strings are read only.
void Unpack(Pool* pool, Value& cell, uint8_t t, const TypeDef* def, const unsigned char* p) {
  // The new value is built apart and then assigned, so a cell that refuses it keeps its old
  // content.
  Value v;
  switch (t) {
    case T_INT:
    case T_BOOL: {
      int16_t x;
      std::memcpy(&x, p, 2);
      v = Value::Int(x, t);
      break;
    }
    case T_LONG: {
      int32_t x;
      std::memcpy(&x, p, 4);
      v = Value::Int(x);
      break;
    }
    case T_SINGLE: {
      float x;
      std::memcpy(&x, p, 4);
      v = Value::Sng(x);
      break;
    }
    case T_STRING:
      // The packed form holds just a pointer, from which no new string is made.
      return;
    case T_RECORD: {
      ForEachMember(def, [&](size_t k, size_t off) {
        Unpack(pool, cell.r->m[k], def->types[k], def->defs[k], p + off);
      });
      return;
    }
    default: {
      // Double and Variant both come back as a Double.
      double x;
      std::memcpy(&x, p, 8);
      v = Value::Dbl(x);
    }
  }
  try {
    AssignMove(pool, cell, std::move(v));
  } catch (const bas::Error&) {
  }
}

void PackArray(BAS_ArrayLock& l) {
  ArrayObj& a = *l.cell->a;
  size_t align;
  l.elemSize = SizeOf(a.elemT, a.def, &align);
  Work(l.th->pool(), 2 * a.data.size() * sizeof(Value));
  l.data.assign(a.data.size() * l.elemSize, 0);
  for (size_t k = 0; k < a.data.size(); ++k)
    Pack(a.data[k], a.elemT, a.def, &l.data[k * l.elemSize]);
  // Kept as the reference image that UnpackArray compares with to find the elements the host has
  // changed.
  l.packed = l.data;
}

void UnpackArray(Pool* pool, BAS_ArrayLock& l) {
  ArrayObj& a = *l.cell->a;
  Work(pool, a.data.size() * sizeof(Value));
  // The second condition ends the loop at the end of the buffer if the array now has more elements
  // than were packed.
  for (size_t k = 0; k < a.data.size() && (k + 1) * l.elemSize <= l.data.size(); ++k) {
    const unsigned char* now = &l.data[k * l.elemSize];
    if (l.packed.size() == l.data.size() &&
        std::memcmp(now, &l.packed[k * l.elemSize], l.elemSize) == 0)
      continue;  // untouched: a Variant holding a string stays a string
    Unpack(pool, a.data[k], a.elemT, a.def, now);
  }
}

// Index 0 is the return value and arguments count from 1. Null stands for an index out of range,
// and the accessors turn it into a zero, empty or failed result.
Value* ArgCell(BAS_Args* args, int index) {
  if (!args || index < 0 || size_t(index) >= args->v.size()) return nullptr;
  return args->v[size_t(index)];
}

// Keeps C++ exceptions from crossing into the host: 1 means f ran to its end, 0 that it threw.
template <typename F>
int Guard(F f) {
  try {
    f();
    return 1;
  } catch (...) {
    return 0;
  }
}

// The host writes straight into a matching cell, so the declared type has to be the same, not
// merely convertible. A Variant parameter takes what comes.
bool Matches(const Value& target, int bt, const TypeDef* def) {
  if (bt == T_VARIANT) return true;
  return target.fixed && target.t == bt && (bt != T_RECORD || SameType(target.r->def, def));
}

}  // namespace

// ---- host calls

void bas::HostCall(Thread& th, const Proto& proto, int argc, Value* result) {
  BAS_Args args;
  args.th = &th;
  // One place for the return value and one per argument. Without the reserve a later push_back
  // could move temps and leave the pointers in v dangling.
  args.temps.reserve(size_t(argc) + 1);
  // A function whose callback sets no result returns the default of its type.
  args.temps.push_back(proto.isFunction ? DefaultOf(th.pool(), proto.retT, nullptr) : Value());
  args.v.push_back(&args.temps[0]);
  // The arguments are the topmost argc entries of the stack, first argument lowest. They are not
  // removed here.
  const size_t base = th.stack.size() - size_t(argc);
  for (int i = 0; i < argc; ++i) {
    Value& a = th.stack[base + size_t(i)];
    const int code = proto.argTypes[size_t(i)];
    // The low byte holds the type and the bits above it the array and ByRef flags.
    const int bt = code & 0xff;
    const TypeDef* def = proto.argDefs[size_t(i)];
    if (code & BAS_TYPE_ARRAY) {
      // An array parameter without an element type, or with Variant, takes arrays of other element
      // types too; otherwise the types must be equal, as nothing is converted.
      const bool ok = a.t == T_REF && a.ref->t == T_ARRAY &&
                      (bt == 0 || bt == T_VARIANT ||
                       (a.ref->a->elemT == bt && (bt != T_RECORD || SameType(a.ref->a->def, def))));
      if (!ok) Fail(BAS_ERR_TYPE_MISMATCH, "Array argument of the wrong type: " + proto.name);
      args.v.push_back(a.ref);
    } else if (code & BAS_TYPE_BYREF) {
      // ByRef needs a variable of exactly the type. An expression value is refused, since there
      // would be nothing to write back to.
      if (a.t != T_REF || a.ref->t == T_ARRAY || !Matches(*a.ref, bt, def))
        Fail(BAS_ERR_TYPE_MISMATCH, "ByRef argument type mismatch: " + proto.name);
      args.v.push_back(a.ref);
    } else if (a.t == T_REF && a.ref->t != T_ARRAY &&
               ((bt != T_VARIANT && Matches(*a.ref, bt, def)) ||
                (!a.ref->fixed && a.ref->t != T_RECORD && bt != T_RECORD))) {
      // A variable of the type, or a Variant: the host may write it back.
      args.v.push_back(a.ref);
    } else {
      // Left are expression values and variables of another declared type. The host gets a
      // converted copy, so what it stores there does not reach the script's variable.
      const Value& src = a.t == T_REF ? *a.ref : a;
      if (src.t == T_ARRAY) Fail(BAS_ERR_TYPE_MISMATCH, "Array not expected: " + proto.name);
      Value c = Convert(th.pool(), src, uint8_t(bt), def);
      // Marks the copy as typed, like a declared variable of the parameter's type.
      if (bt != T_VARIANT) c.fixed = 1;
      args.temps.push_back(std::move(c));
      args.v.push_back(&args.temps.back());
    }
  }
  th.core->tables[size_t(proto.table)].callback(th.handle, proto.routine, argc, &args);
  // Locks the host left open are closed here, before a raised error is looked at, so array and
  // record changes reach the script even if the routine reports an error.
  for (auto& l : args.locks) BAS_UnlockArray(&l);
  for (auto& u : args.users) {
    Value* c = args.v[size_t(u.index)];
    if (c->t == T_RECORD) Unpack(th.pool(), *c, T_RECORD, c->r->def, u.data.data());
  }
  if (th.raised) {
    const int code = th.raised;
    // Cleared before Fail throws, or the next host call on this thread would raise the same error
    // again.
    th.raised = 0;
    Fail(code, th.raisedMsg);
  }
  // A call whose result is not wanted passes null. The typed mark is removed because the value now
  // leaves its slot.
  if (result) {
    *result = std::move(args.temps[0]);
    result->fixed = 0;
  }
}

// ---- instances

BAS_Instance* BAS_CreateInstance(int version, int* error) {
  if (error) *error = 0;
  // Interface version 3 is the one accepted; another number is reported as an invalid call.
  if (version != 3) {
    if (error) *error = BAS_ERR_INVALID_CALL;
    return nullptr;
  }
  try {
    auto* inst = new BAS_Instance;
    inst->core = std::make_shared<Core>();
    inst->core->handle = inst;
    return inst;
  } catch (...) {
    if (error) *error = BAS_ERR_NO_MEMORY;
    return nullptr;
  }
}

void BAS_DestroyInstance(BAS_Instance* instance) {
  if (!instance) return;
  // Threads that outlive the instance share the core, and BAS_GetThreadInstance then gives them
  // null instead of a dangling pointer.
  instance->core->handle = nullptr;
  delete instance;  // the core lives on while code, scripts or threads use it
}

// Returns 1 when the option is taken and 0 when it is unknown or out of range, in which case the
// old setting stays.
int BAS_SetOption(BAS_Instance* instance, int option, long value, void* pointer) {
  if (!instance) return 0;
  Core& c = *instance->core;
  switch (option) {
    case BAS_OPT_STRING_SPACE:
      // The new cap must not lie below what is in use already; the memory limit further down
      // follows the same rule.
      if (value < kMinStringSpace || value > kMaxStringSpace || size_t(value) < c.pool.used)
        return 0;
      c.pool.cap = size_t(value);
      return 1;
    case BAS_OPT_LOAD_ROUTINE:
      c.loadRoutine = reinterpret_cast<BAS_LoadRoutineProc>(pointer);
      return 1;
    case BAS_OPT_RUNTIME_ERROR:
      c.runtimeError = reinterpret_cast<BAS_RuntimeErrorProc>(pointer);
      return 1;
    case BAS_OPT_DIALOG_OWNER:
      c.dialogKind = value;
      c.dialogOwner = pointer;
      return 1;
    case BAS_OPT_COMPILE_ERROR:
      c.compileError = reinterpret_cast<BAS_CompileErrorProc>(pointer);
      return 1;
    case BAS_OPT_IDLE:
      c.idle = reinterpret_cast<BAS_IdleProc>(pointer);
      return 1;
    case BAS_OPT_OUTPUT:
      c.output = reinterpret_cast<BAS_OutputProc>(pointer);
      return 1;
    case 19:
      c.kept19 = value;
      return 1;
    case 33:
      c.kept33 = value;
      return 1;
    case BAS_OPT_STEP_BUDGET:
      if (value <= 0) return 0;
      c.stepBudget = value;
      return 1;
    case BAS_OPT_ARRAY_LIMIT:
      if (value <= 0 || value > (1L << 26)) return 0;
      c.arrayLimit = value;
      return 1;
    case BAS_OPT_MEMORY_LIMIT:
      if (value < kMinMemory || value > kMaxMemory || size_t(value) < c.pool.memUsed) return 0;
      c.pool.memCap = size_t(value);
      return 1;
    default:
      return 0;
  }
}

void* BAS_GetDialogOwner(BAS_Instance* instance) {
  return instance ? instance->core->dialogOwner : nullptr;
}

// ---- prototype tables

struct BAS_ProtoTable {
  Table t;
};

namespace {

// Ends the type being built, and one without members spoils the table. Prototypes, constants and
// new types call this first, so the members of a type must directly follow its BAS_BeginType.
void CloseType(Table& t) {
  if (t.typeOpen && t.types.back()->names.empty()) t.bad = true;
  t.typeOpen = false;
}

// An invalid entry marks the table bad for good, so a host can add a whole series of entries and
// test just the result of BAS_FinishTable.
int AddProto(BAS_ProtoTable* table, const char* name, int routine, int minArgs, int maxArgs,
             bool isFunction, int returnType, const int* argTypes, const char* const* typeNames) {
  if (!table) return 0;
  Table& t = table->t;
  CloseType(t);
  bool ok = ValidName(name) && minArgs >= 0 && minArgs <= maxArgs && maxArgs <= 255 &&
            (maxArgs == 0 || argTypes) && (!isFunction || ScalarType(returnType));
  Proto p;
  for (int i = 0; ok && i < maxArgs; ++i) {
    // Accepted are a scalar type, a record with a type name, or an array whose element type may be
    // left at 0. An unknown flag bit, or ByRef on an untyped array, is refused.
    const int code = argTypes[i];
    const int bt = code & 0xff;
    if (code & ~(0xff | BAS_TYPE_BYREF | BAS_TYPE_ARRAY))
      ok = false;
    else if ((code & BAS_TYPE_ARRAY) && bt == 0)
      ok = !(code & BAS_TYPE_BYREF);
    else if (bt == T_RECORD)
      ok = typeNames && typeNames[i] && ValidName(typeNames[i]);
    else
      ok = ScalarType(bt);
    p.argTypes.push_back(code);
    // Record types are kept by name here and resolved in BAS_RegisterTable, since they may come
    // from a table registered earlier.
    p.argTypeNames.push_back(bt == T_RECORD && ok ? Lower(typeNames[i]) : std::string());
  }
  if (!ok) {
    t.bad = true;
    return 0;
  }
  p.name = name;
  p.key = Lower(name);
  p.routine = routine;
  p.isFunction = isFunction;
  p.minArgs = minArgs;
  p.maxArgs = maxArgs;
  p.retT = isFunction ? uint8_t(returnType) : uint8_t(T_EMPTY);
  return Guard([&] { t.protos.push_back(std::move(p)); });
}

}  // namespace

BAS_ProtoTable* BAS_NewProtoTable(void) {
  try {
    return new BAS_ProtoTable;
  } catch (...) {
    return nullptr;
  }
}

int BAS_AddFunction(BAS_ProtoTable* table, const char* name, int routine, int minArgs, int maxArgs,
                    int returnType, const int* argTypes, const char* const* typeNames) {
  return AddProto(table, name, routine, minArgs, maxArgs, true, returnType, argTypes, typeNames);
}

int BAS_AddStatement(BAS_ProtoTable* table, const char* name, int routine, int minArgs, int maxArgs,
                     const int* argTypes, const char* const* typeNames) {
  return AddProto(table, name, routine, minArgs, maxArgs, false, 0, argTypes, typeNames);
}

int BAS_AddConstant(BAS_ProtoTable* table, const char* name, int type, long value) {
  if (!table) return 0;
  Table& t = table->t;
  CloseType(t);
  // Constants are Integer or Long and must fit the type: 40000 is refused as an Integer and taken
  // as a Long.
  const bool ok = ValidName(name) && ((type == T_INT && value >= -32768 && value <= 32767) ||
                                      (type == T_LONG && value >= INT32_MIN && value <= INT32_MAX));
  if (!ok) {
    t.bad = true;
    return 0;
  }
  return Guard([&] { t.consts.push_back(HostConst{Lower(name), uint8_t(type), value}); });
}

int BAS_BeginType(BAS_ProtoTable* table, const char* name) {
  if (!table) return 0;
  Table& t = table->t;
  CloseType(t);
  if (!ValidName(name)) {
    t.bad = true;
    return 0;
  }
  return Guard([&] {
    auto def = std::make_unique<TypeDef>();
    def->name = name;
    t.types.push_back(std::move(def));
    t.typeOpen = true;
  });
}

int BAS_AddTypeMember(BAS_ProtoTable* table, const char* name, int type, const char* typeName) {
  if (!table) return 0;
  Table& t = table->t;
  const TypeDef* sub = nullptr;
  bool ok =
      t.typeOpen && ValidName(name) && (ScalarType(type) || type == T_RECORD) && type != T_VARIANT;
  if (ok && type == T_RECORD) {
    ok = false;
    // Searches the finished types of this table; k + 1 leaves out the one under construction, so a
    // record cannot contain itself, directly or through others.
    for (size_t k = 0; k + 1 < t.types.size(); ++k)
      if (typeName && Lower(t.types[k]->name.c_str()) == Lower(typeName))
        sub = t.types[k].get(), ok = true;
  }
  if (ok)
    for (const auto& n : t.types.back()->names) ok = ok && n != Lower(name);
  if (!ok) {
    t.bad = true;
    return 0;
  }
  return Guard([&] {
    TypeDef& d = *t.types.back();
    d.names.push_back(Lower(name));
    d.types.push_back(uint8_t(type));
    // Types are held by unique_ptr, so this pointer stays good when the list grows or the type
    // moves on to the core.
    d.defs.push_back(sub);
  });
}

// Takes over the table pointer: a bad table is deleted and gives 0, a good one becomes a handle
// that the host passes to BAS_FreeHandle in the end.
uintptr_t BAS_FinishTable(BAS_ProtoTable* table) {
  if (!table) return 0;
  CloseType(table->t);
  if (table->t.bad) {
    delete table;
    return 0;
  }
  return reinterpret_cast<uintptr_t>(table);
}

int BAS_RegisterTable(BAS_Instance* instance, uintptr_t handle, const char* name,
                      BAS_RoutineProc callback) {
  auto* table = reinterpret_cast<BAS_ProtoTable*>(handle);
  if (!instance || !table || !callback || !name) return BAS_ERR_INVALID_CALL;
  Core& c = *instance->core;
  Table& t = table->t;
  // Duplicate names and unresolved types are found before the core is touched, so those errors
  // leave it unchanged.
  for (const auto& h : c.tables)
    if (Lower(h.name.c_str()) == Lower(name)) return BAS_ERR_DUPLICATE;
  for (const auto& nt : t.types)
    for (const auto& ot : c.types)
      if (Lower(nt->name.c_str()) == Lower(ot->name.c_str())) return BAS_ERR_DUPLICATE;
  // Resolve user-type arguments among the registered and the new types.
  auto find = [&](const std::string& key) -> const TypeDef* {
    for (const auto& d : t.types)
      if (Lower(d->name.c_str()) == key) return d.get();
    for (const auto& d : c.types)
      if (Lower(d->name.c_str()) == key) return d.get();
    return nullptr;
  };
  for (auto& p : t.protos) {
    // Rebuilt on each attempt, so a table refused for an undefined type can be registered again
    // once that type exists.
    p.argDefs.assign(p.argTypes.size(), nullptr);
    for (size_t i = 0; i < p.argTypes.size(); ++i)
      if ((p.argTypes[i] & 0xff) == T_RECORD && !(p.argDefs[i] = find(p.argTypeNames[i])))
        return BAS_ERR_UNDEFINED;
  }
  try {
    c.tables.push_back(HostTable{name, callback});
    for (auto& p : t.protos) {
      p.table = int(c.tables.size() - 1);
      // The index is taken before the push and is thus the place the prototype gets. Equal names
      // collect in one list, in order of registration, for CallRoutine to choose from.
      c.protoIndex[p.key].push_back(c.protos.size());
      c.protos.push_back(std::move(p));
    }
    for (auto& k : t.consts) {
      // emplace leaves an existing entry alone, so the constant registered first keeps the name.
      c.constIndex.emplace(k.key, c.consts.size());
      c.consts.push_back(std::move(k));
    }
    for (auto& d : t.types) {
      c.typeIndex.emplace(Lower(d->name.c_str()), d.get());
      c.types.push_back(std::move(d));
    }
  } catch (...) {
    return BAS_ERR_NO_MEMORY;
  }
  // The entries now belong to the core. The empty table stays with the host, which still has to
  // free its handle.
  t.protos.clear();
  t.consts.clear();
  t.types.clear();
  return 0;
}

void BAS_FreeHandle(uintptr_t handle) {
  delete reinterpret_cast<BAS_ProtoTable*>(handle);
}

// ---- compiling and enumeration

int BAS_Compile(BAS_CompileRequest* request) {
  if (!request) return BAS_ERR_NO_SOURCE;
  // Set first, so the host finds null here after a failure.
  request->code = nullptr;
  if (!request->instance || request->sourceKind != 1 || !request->source) {
    request->errorCode = BAS_ERR_NO_SOURCE;
    request->errorLine = request->errorColumn = 0;
    return BAS_ERR_NO_SOURCE;
  }
  const auto& core = request->instance->core;
  // A length of 0 means that the source ends at its terminator.
  const size_t len = request->sourceLength ? request->sourceLength : std::strlen(request->source);
  CompileError err{0, 0, 0, {}};
  std::shared_ptr<Code> code = CompileSource(core, request->source, len, &err);
  if (code) {
    try {
      request->code = new BAS_Code{std::move(code)};
      request->errorCode = 0;
      request->errorLine = request->errorColumn = 0;
      return 0;
    } catch (...) {
      err = CompileError{BAS_ERR_NO_MEMORY, 0, 0, "Out of memory"};
    }
  }
  request->errorCode = err.code;
  request->errorLine = uint16_t(std::min(err.line, 65535u));
  request->errorColumn = uint16_t(std::min(err.column, 65535u));
  if (core->compileError) {
    // The message belongs to err and is gone when this function returns, so a callback that needs
    // it later has to copy it.
    const BAS_ErrorInfo info{err.code, err.line, err.column, err.message.c_str()};
    core->compileError(request->instance, &info);
  }
  return err.code;
}

// Drops this handle's share; scripts and enumerations made from the code hold their own.
void BAS_FreeCode(BAS_Code* code) {
  delete code;
}

struct BAS_RoutineEnum {
  std::shared_ptr<Code> code;
  size_t next = 0;
};

int BAS_NextRoutine(BAS_RoutineEnum* e, char* name, size_t size) {
  if (!e) return 0;
  // next is moved on before the test, so private routines are passed over and the following call
  // resumes behind the one reported.
  while (e->next < e->code->routines.size()) {
    const Routine& r = e->code->routines[e->next++];
    if (!r.isPublic) continue;
    if (name && size) {
      // A name that does not fit is cut and still terminated: "Main" in a buffer of 4 gives "Mai".
      const size_t n = std::min(size - 1, r.name.size());
      std::memcpy(name, r.name.data(), n);
      name[n] = 0;
    }
    return 1;
  }
  return 0;
}

BAS_RoutineEnum* BAS_FirstRoutine(BAS_Code* code, char* name, size_t size) {
  if (!code) return nullptr;
  BAS_RoutineEnum* e = nullptr;
  try {
    e = new BAS_RoutineEnum{code->code, 0};
  } catch (...) {
    return nullptr;
  }
  // The enumerator goes to the caller, who ends it with BAS_EndRoutines. If the code has no public
  // routine it is deleted here and the result is null.
  if (BAS_NextRoutine(e, name, size)) return e;
  delete e;
  return nullptr;
}

void BAS_EndRoutines(BAS_RoutineEnum* e) {
  delete e;
}

// ---- script objects and threads

BAS_Script* BAS_CreateScript(BAS_Instance* instance, BAS_Code* code) {
  // Code can run only with the core it was compiled for, because its string constants were made in
  // that core's pool.
  if (!instance || !code || code->code->core != instance->core) return nullptr;
  try {
    auto m = std::make_shared<Module>();
    m->core = instance->core;
    m->code = code->code;
    Pool* pool = &instance->core->pool;
    Charge(pool, code->code->globals.size() * sizeof(Value));
    // Recorded after Charge has succeeded, so it states what was really charged.
    m->charged = code->code->globals.size() * sizeof(Value);
    m->globals.reserve(code->code->globals.size());
    for (const auto& d : code->code->globals) m->globals.push_back(MakeCell(pool, d));
    return new BAS_Script{std::move(m)};
  } catch (...) {
    return nullptr;
  }
}

void BAS_DestroyScript(BAS_Script* script) {
  delete script;
}

BAS_Thread* BAS_CreateThread(BAS_Script* script, const char* routine) {
  if (!script || !routine) return nullptr;
  const std::string key = Lower(routine);
  const auto& rs = script->mod->code->routines;
  for (size_t k = 0; k < rs.size(); ++k) {
    // A thread passes no arguments, so a routine with parameters does not qualify. Private
    // routines do, as isPublic is not tested.
    if (rs[k].key != key || !rs[k].params.empty()) continue;
    try {
      auto* t = new BAS_Thread;
      t->th.handle = t;
      t->th.core = script->mod->core;
      // Threads of one script share its module, and with it the global variables.
      t->th.mod = script->mod;
      t->th.routine = int(k);
      return t;
    } catch (...) {
      return nullptr;
    }
  }
  return nullptr;
}

int BAS_SetThreadOption(BAS_Thread* thread, int option, long value) {
  if (!thread) return 0;
  Thread& th = thread->th;
  switch (option) {
    case BAS_TOPT_USER:
      th.user = value;
      return 1;
    case BAS_TOPT_STACK:
      // The value is turned into a call depth and held between 16 and 4096: 2048 gives 64, and 100
      // gives 3, which is raised to 16.
      th.maxDepth = int(std::clamp(value / 32, 16L, 4096L));
      return 1;
    case BAS_TOPT_IDLE:
      th.idle = value != 0;
      return 1;
    default:
      return 0;
  }
}

long BAS_GetThreadUser(BAS_Thread* thread) {
  return thread ? thread->th.user : 0;
}

BAS_Instance* BAS_GetThreadInstance(BAS_Thread* thread) {
  return thread ? thread->th.core->handle : nullptr;
}

int BAS_RunThread(BAS_Thread* thread) {
  // A running thread cannot be entered again, for example from a host routine it has called.
  if (!thread || thread->th.running) return BAS_ERR_INVALID_CALL;
  Thread& th = thread->th;
  Core& core = *th.core;
  if (core.nesting >= kMaxNesting) {
    if (core.runtimeError) {
      const BAS_ErrorInfo info{BAS_ERR_STACK, 0, 0, "Scripts nested too deeply"};
      core.runtimeError(thread, &info);
    }
    return BAS_ERR_STACK;
  }
  th.running = true;
  ++core.nesting;
  // The count and the running flag are put back right after this, so Execute has to report failure
  // by its return code and not by an exception.
  const int rc = Execute(th);
  --core.nesting;
  th.running = false;
  // Carries out a BAS_DestroyThread that came during the run. th is gone after this, which is why
  // the result was kept in rc.
  if (th.destroyPending) delete thread;
  return rc;
}

void BAS_DestroyThread(BAS_Thread* thread) {
  if (!thread) return;
  if (thread->th.running) {
    // The interpreter is still using the thread, so it is just marked and BAS_RunThread deletes it
    // at the end.
    thread->th.destroyPending = true;
    return;
  }
  delete thread;
}

void BAS_RaiseError(BAS_Thread* thread, int code, const char* message) {
  if (!thread) return;
  // Nothing is thrown here: the error waits until the callback has returned to HostCall. A code
  // outside 1 to 65535 becomes BAS_ERR_INVALID_CALL, and a second call replaces the first.
  thread->th.raised = code > 0 && code <= 65535 ? code : BAS_ERR_INVALID_CALL;
  thread->th.raisedMsg = message ? message : "";
}

// ---- argument access

int16_t BAS_GetInteger(BAS_Args* args, int index) {
  Value* c = ArgCell(args, index);
  int16_t r = 0;
  if (c) Guard([&] { r = int16_t(Convert(nullptr, *c, T_INT, nullptr).i); });
  return r;
}

int BAS_SetInteger(BAS_Args* args, int index, int16_t value) {
  Value* c = ArgCell(args, index);
  // The store reaches the script when the cell is its own variable; a converted copy takes it too,
  // but is dropped after the call.
  return c && Guard([&] { AssignMove(args->th->pool(), *c, Value::Int(value, T_INT)); });
}

int32_t BAS_GetLong(BAS_Args* args, int index) {
  Value* c = ArgCell(args, index);
  int32_t r = 0;
  if (c) Guard([&] { r = ToLong(*c); });
  return r;
}

int BAS_SetLong(BAS_Args* args, int index, int32_t value) {
  Value* c = ArgCell(args, index);
  return c && Guard([&] { AssignMove(args->th->pool(), *c, Value::Int(value)); });
}

float BAS_GetSingle(BAS_Args* args, int index) {
  Value* c = ArgCell(args, index);
  float r = 0;
  if (c) Guard([&] { r = Convert(nullptr, *c, T_SINGLE, nullptr).f; });
  return r;
}

int BAS_SetSingle(BAS_Args* args, int index, float value) {
  Value* c = ArgCell(args, index);
  return c && Guard([&] { AssignMove(args->th->pool(), *c, Value::Sng(value)); });
}

const char* BAS_GetString(BAS_Args* args, int index, size_t* length) {
  Value* c = ArgCell(args, index);
  if (length) *length = 0;
  if (!c) return "";
  if (c->t == T_STRING) {
    if (length) *length = c->s ? c->s->len : 0;
    // This is the script's own buffer, which a later store into the same argument may replace.
    return c->s ? c->s->data : "";
  }
  const char* r = "";
  Guard([&] {
    // Other types are turned into text that args keeps until the call ends. Repeated calls add a
    // new text each time, so earlier pointers remain good.
    args->texts.push_back(ToText(*c));
    r = args->texts.back().c_str();
    if (length) *length = args->texts.back().size();
  });
  return r;
}

int BAS_SetString(BAS_Args* args, int index, const char* text, size_t length) {
  Value* c = ArgCell(args, index);
  // Null text is accepted with length 0 and sets an empty string.
  if (!c || (!text && length)) return 0;
  return Guard([&] {
    AssignMove(args->th->pool(), *c,
               Value::String(length ? NewStr(args->th->pool(), text, length) : nullptr));
  });
}

int BAS_SetBooleanReturn(BAS_Args* args, int value) {
  Value* c = ArgCell(args, 0);
  return c && Guard([&] { AssignMove(args->th->pool(), *c, Value::Bool(value != 0)); });
}

void* BAS_GetUserType(BAS_Args* args, int index) {
  Value* c = ArgCell(args, index);
  if (!c || index == 0 || c->t != T_RECORD) return nullptr;
  // A second request for the same argument gets the same buffer, so changes made through the first
  // pointer are kept and the record is written back once.
  for (auto& u : args->users)
    if (u.index == index) return u.data.data();
  void* r = nullptr;
  Guard([&] {
    size_t align;
    const size_t size = SizeOf(T_RECORD, c->r->def, &align);
    args->users.push_back({index, std::vector<unsigned char>(size ? size : 1, 0)});
    Pack(*c, T_RECORD, c->r->def, args->users.back().data.data());
    r = args->users.back().data.data();
  });
  return r;
}

// A locked array stays in its variable until unlocked: stores into the
// variable, ReDim and Erase fail with "array locked" meanwhile, also from
// runs the host starts while it holds the lock.
BAS_ArrayLock* BAS_LockArray(BAS_Args* args, int index) {
  Value* c = ArgCell(args, index);
  if (!c || c->t != T_ARRAY) return nullptr;
  BAS_ArrayLock* r = nullptr;
  Guard([&] {
    args->locks.emplace_back();
    BAS_ArrayLock& l = args->locks.back();
    l.th = args->th;
    // Packing can throw. open and the array's lock count are set afterwards, so a failed attempt
    // leaves an entry that BAS_UnlockArray ignores and an array that is not locked.
    l.cell = c;
    PackArray(l);
    l.open = true;
    ++c->a->locks;
    r = &l;
  });
  return r;
}

int BAS_ArrayDims(BAS_ArrayLock* array) {
  return array && array->open ? array->cell->a->nd : 0;
}

int BAS_ArrayBounds(BAS_ArrayLock* array, int dim, long* lower, long* upper) {
  // Dimensions count from 1 for the host: dim 1 reads lb[0] and ub[0].
  if (!array || !array->open || dim < 1 || dim > array->cell->a->nd) return 0;
  if (lower) *lower = array->cell->a->lb[dim - 1];
  if (upper) *upper = array->cell->a->ub[dim - 1];
  return 1;
}

void* BAS_ArrayData(BAS_ArrayLock* array, size_t* elementSize) {
  if (elementSize) *elementSize = array && array->open ? array->elemSize : 0;
  // The address holds until BAS_RedimArray packs the array anew; the host has to ask for it again
  // after that.
  if (!array || !array->open || array->data.empty()) return nullptr;
  return array->data.data();
}

int BAS_RedimArray(BAS_ArrayLock* array, int dims, const long* lower, const long* upper) {
  if (!array || !array->open || dims < 1 || dims > kMaxDims || !lower || !upper) return 0;
  int32_t lb[kMaxDims], ub[kMaxDims];
  for (int k = 0; k < dims; ++k) {
    // The host's long may be wider than the 32 bits that bounds are kept in, so larger numbers are
    // refused instead of cut.
    if (lower[k] < INT32_MIN || lower[k] > INT32_MAX || upper[k] < INT32_MIN ||
        upper[k] > INT32_MAX)
      return 0;
    lb[k] = int32_t(lower[k]);
    ub[k] = int32_t(upper[k]);
  }
  Pool* pool = array->th->pool();
  // Has to come before Redim: the buffer is laid out for the old bounds, and packing again would
  // overwrite changes not yet stored.
  UnpackArray(pool, *array);  // what the host wrote so far
  ArrayObj& a = *array->cell->a;
  --a.locks;  // this lock's own holder may re-dimension
  const int ok =
      Guard([&] { Redim(*array->cell, dims, lb, ub, true, array->th->core->arrayLimit); });
  // Reached after a failed Redim too, since Guard swallows the exception, so the lock count stays
  // balanced.
  ++a.locks;
  if (!Guard([&] { PackArray(*array); })) {
    BAS_UnlockArray(array);
    return 0;
  }
  return ok;
}

void BAS_UnlockArray(BAS_ArrayLock* array) {
  // A second unlock does nothing, so HostCall can run over the whole list whether or not the host
  // has closed its locks itself.
  if (!array || !array->open) return;
  UnpackArray(array->th->pool(), *array);
  --array->cell->a->locks;
  array->open = false;
}
