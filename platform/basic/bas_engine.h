// Our BASIC script engine: a compiler and interpreter for the BasicScript
// dialect that pages, menu items and start-up scripts of the viewer use, with
// the host interface the script integration calls. Sources compile to
// bytecode held by a code handle; a script object holds a module's variables;
// a thread runs one routine of a script object.
//
// The host extends the language through prototype tables: functions and
// statements with routine numbers (served by one routine callback per
// table), integer constants and user types. Arguments reach the callback in
// an argument block read and written with the BAS_* argument accessors.
//
// The engine is safe by construction: no built-in reaches files, processes,
// connections or the environment; a step budget, a recursion limit, a cap on
// nested runs, a memory limit, a string-space cap and an array-size cap stop
// runaway scripts with a run-time error. Each statement, loop turn and
// operation run costs a step, and statements that copy, clear, search or
// make strings, arrays and records cost steps by their size, so that the
// budget bounds time. The memory limit counts every string, array, record
// and frame of an instance's scripts and the tokens of a compile; the string
// constants of compiled code count in the string space and the memory while
// the code lives. Compiling has a budget of its own, linear in the source
// length, and sources are capped in size. Every failure is a compile error
// or a run-time error with code, line and column. No exception leaves these
// functions; nothing prints.
#pragma once

#include <cstddef>
#include <cstdint>

struct BAS_Instance;
struct BAS_ProtoTable;  // a table being built
struct BAS_Code;        // compiled code of one source
struct BAS_Script;      // script object: a module with its variables
struct BAS_Thread;      // a run of one routine of a script object
struct BAS_Args;        // argument block of a host routine call
struct BAS_ArrayLock;   // a host's view of an array argument
struct BAS_RoutineEnum;

// Type codes of prototypes, type members and constants.
enum {
  BAS_TYPE_INTEGER = 2,  // 16-bit
  BAS_TYPE_LONG = 3,     // 32-bit
  BAS_TYPE_SINGLE = 4,
  BAS_TYPE_DOUBLE = 5,
  BAS_TYPE_STRING = 8,
  BAS_TYPE_BOOLEAN = 11,
  BAS_TYPE_VARIANT = 12,
  BAS_TYPE_USER = 15,       // a user type, named beside the code
  BAS_TYPE_BYREF = 0x400,   // argument must be a variable of exactly that type
  BAS_TYPE_ARRAY = 0x4000,  // an array; alone: an array of any type
};

// Error codes. Run-time errors below 10000, compile errors from 10000 on.
enum {
  BAS_OK = 0,
  BAS_ERR_INVALID_CALL = 5,   // invalid procedure call or argument
  BAS_ERR_OVERFLOW = 6,       // number out of its type's range
  BAS_ERR_NO_MEMORY = 7,      // past the memory limit, or allocation failed
  BAS_ERR_SUBSCRIPT = 9,      // subscript out of range, array not dimensioned
  BAS_ERR_ARRAY_LOCKED = 10,  // array changed while an element is passed ByRef or locked
  BAS_ERR_DIVISION_BY_ZERO = 11,
  BAS_ERR_TYPE_MISMATCH = 13,
  BAS_ERR_STRING_SPACE = 14,  // string space exhausted
  BAS_ERR_STEP_BUDGET = 18,   // the step budget ran out
  BAS_ERR_RESUME = 20,        // Resume without an error
  BAS_ERR_STACK = 28,         // recursion or run nesting too deep
  BAS_ERR_NOT_DEFINED = 35,   // sub or function not defined (routine load found nothing)
  BAS_ERR_ARGUMENTS = 450,    // wrong number or kind of arguments
  BAS_ERR_USER = 1000,        // first code free for hosts (BAS_RaiseError)

  BAS_ERR_SYNTAX = 10001,     // unexpected token
  BAS_ERR_DUPLICATE = 10002,  // name defined twice
  BAS_ERR_UNDEFINED = 10003,  // unknown type, label or variable (Option Explicit)
  BAS_ERR_ARG_COUNT = 10004,  // wrong number of arguments
  BAS_ERR_ARG_TYPE = 10005,   // argument of the wrong kind (by-reference, array)
  BAS_ERR_BLOCK = 10006,      // block not closed or closed by the wrong End
  BAS_ERR_CONSTANT = 10007,   // constant expression required
  BAS_ERR_CONTEXT = 10008,    // statement not allowed here
  BAS_ERR_TOO_LARGE = 10009,  // source, code or nesting too large, or the compile budget spent
  BAS_ERR_NO_SOURCE = 10010,  // no instance or no source in the request
};

// Instance options (BAS_SetOption).
enum {
  BAS_OPT_STRING_SPACE = 0,   // value: bytes of string space; refused outside 4 KB..256 MB
  BAS_OPT_LOAD_ROUTINE = 1,   // pointer: BAS_LoadRoutineProc
  BAS_OPT_RUNTIME_ERROR = 2,  // pointer: BAS_RuntimeErrorProc
  BAS_OPT_DIALOG_OWNER = 4,   // value: kind, pointer: native owner handle (kept for the host)
  BAS_OPT_COMPILE_ERROR = 7,  // pointer: BAS_CompileErrorProc
  BAS_OPT_IDLE = 10,          // pointer: BAS_IdleProc, called every 256 steps of threads that ask
  BAS_OPT_OUTPUT = 15,        // pointer: BAS_OutputProc
  BAS_OPT_STEP_BUDGET = 40,   // value: steps a thread may run (> 0; see above)
  BAS_OPT_ARRAY_LIMIT = 41,   // value: elements an array may hold (> 0)
  BAS_OPT_MEMORY_LIMIT = 42,  // value: bytes of the instance's memory; refused outside 1 MB..4 GB
};
// Defaults: 1 MB of string space, 64 MB of memory, 100,000,000 steps,
// 1,048,576 elements per array. Sources longer than BAS_MAX_SOURCE bytes are
// refused with BAS_ERR_TOO_LARGE.
enum { BAS_MAX_SOURCE = 4 << 20 };
// Options 19 and 33 are accepted and kept; they change nothing here.

// Thread options (BAS_SetThreadOption).
enum {
  BAS_TOPT_USER = 1,   // value: the host's word for the thread
  BAS_TOPT_STACK = 9,  // value: stack bytes; sets the call depth (bytes / 32, 16..4096)
  BAS_TOPT_IDLE = 10,  // value: 1 calls the idle callback while the thread runs
};

// An error reported to the compile-error and run-time-error callbacks.
struct BAS_ErrorInfo {
  int code;
  unsigned line;    // 1-based
  unsigned column;  // 1-based
  const char* message;
};

// Host routine callback: the routine number of the prototype, the count of
// arguments given and the argument block (index 1..argc, 0 = return value).
// Its result is ignored; errors are raised with BAS_RaiseError.
typedef void (*BAS_RoutineProc)(BAS_Thread* thread, int routine, int argc, BAS_Args* args);
typedef void (*BAS_CompileErrorProc)(BAS_Instance* instance, const BAS_ErrorInfo* error);
typedef void (*BAS_RuntimeErrorProc)(BAS_Thread* thread, const BAS_ErrorInfo* error);
// Print output; a negative length means the first character |length| times.
typedef void (*BAS_OutputProc)(BAS_Thread* thread, const char* text, long length);
// Asked for a routine no loaded module defines: a script object that
// defines it as a public routine, or null. The host keeps ownership.
// A script object of another instance is refused with a run-time error.
typedef BAS_Script* (*BAS_LoadRoutineProc)(BAS_Thread* thread, const char* name);
// An error raised from the idle callback ends the run at once; no On Error
// handler takes it.
typedef void (*BAS_IdleProc)(BAS_Thread* thread);

// The request of BAS_Compile. Zero-fill it, then set kind, source and
// instance; length 0 means the source is NUL-terminated.
struct BAS_CompileRequest {
  int sourceKind;  // 1 = text
  const char* source;
  BAS_Code* code;  // out
  BAS_Instance* instance;
  int errorCode;         // out
  uint16_t errorLine;    // out
  uint16_t errorColumn;  // out
  size_t sourceLength;
};

// Instances. version must be 3.
BAS_Instance* BAS_CreateInstance(int version, int* error);
void BAS_DestroyInstance(BAS_Instance* instance);
int BAS_SetOption(BAS_Instance* instance, int option, long value, void* pointer);  // 1 or 0
void* BAS_GetDialogOwner(BAS_Instance* instance);

// Prototype tables. Argument types: one code per argument up to maxArgs;
// typeNames (may be null) names the user type where a code is
// BAS_TYPE_USER. Functions return returnType. Each returns 1 or 0.
BAS_ProtoTable* BAS_NewProtoTable(void);
int BAS_AddFunction(BAS_ProtoTable* table, const char* name, int routine, int minArgs, int maxArgs,
                    int returnType, const int* argTypes, const char* const* typeNames);
int BAS_AddStatement(BAS_ProtoTable* table, const char* name, int routine, int minArgs, int maxArgs,
                     const int* argTypes, const char* const* typeNames);
int BAS_AddConstant(BAS_ProtoTable* table, const char* name, int type, long value);
int BAS_BeginType(BAS_ProtoTable* table, const char* name);
int BAS_AddTypeMember(BAS_ProtoTable* table, const char* name, int type, const char* typeName);
// Finishes the table: a handle (not 0), or 0 when the table is inconsistent
// (an open or empty type, an unknown type name); the table is consumed.
uintptr_t BAS_FinishTable(BAS_ProtoTable* table);
// Registers a finished table: 0, or an error code (a name clash).
int BAS_RegisterTable(BAS_Instance* instance, uintptr_t table, const char* name,
                      BAS_RoutineProc callback);
void BAS_FreeHandle(uintptr_t handle);

// Compiling. 0 with request->code, or the error code (also in the request
// with line and column, and reported to the compile-error callback).
int BAS_Compile(BAS_CompileRequest* request);
void BAS_FreeCode(BAS_Code* code);

// Public routines of compiled code: the first name into buffer (cut to
// size), then each next; 0 at the end. End releases the enumeration.
BAS_RoutineEnum* BAS_FirstRoutine(BAS_Code* code, char* name, size_t size);
int BAS_NextRoutine(BAS_RoutineEnum* e, char* name, size_t size);
void BAS_EndRoutines(BAS_RoutineEnum* e);

// Script objects and threads. A thread runs the named routine (a Sub or a
// Function without parameters) of its script object.
BAS_Script* BAS_CreateScript(BAS_Instance* instance, BAS_Code* code);
void BAS_DestroyScript(BAS_Script* script);
BAS_Thread* BAS_CreateThread(BAS_Script* script, const char* routine);
int BAS_SetThreadOption(BAS_Thread* thread, int option, long value);
long BAS_GetThreadUser(BAS_Thread* thread);
BAS_Instance* BAS_GetThreadInstance(BAS_Thread* thread);
// Runs to the end: 0, or the code of the run-time error that ended it.
int BAS_RunThread(BAS_Thread* thread);
void BAS_DestroyThread(BAS_Thread* thread);

// Raises a run-time error in the thread once the current host call returns
// (from a routine, routine-load, output or idle callback). message may be
// null.
void BAS_RaiseError(BAS_Thread* thread, int code, const char* message);

// Argument access inside a routine callback. Index 0 is the return value.
// Getters convert the argument to the wanted type (0 or "" when they
// cannot); setters store into the variable behind the argument, converted
// to its type, and return 1 or 0.
int16_t BAS_GetInteger(BAS_Args* args, int index);
int BAS_SetInteger(BAS_Args* args, int index, int16_t value);
int32_t BAS_GetLong(BAS_Args* args, int index);
int BAS_SetLong(BAS_Args* args, int index, int32_t value);
float BAS_GetSingle(BAS_Args* args, int index);
int BAS_SetSingle(BAS_Args* args, int index, float value);
// The text stays valid until the argument changes or the callback returns.
const char* BAS_GetString(BAS_Args* args, int index, size_t* length);
int BAS_SetString(BAS_Args* args, int index, const char* text, size_t length);
int BAS_SetBooleanReturn(BAS_Args* args, int value);
// A user-type argument as a C record: members in order, Integer and Boolean
// int16_t, Long int32_t, Single float, Double double, String const char*
// (read only), each at its natural alignment. Written back when the
// callback returns.
void* BAS_GetUserType(BAS_Args* args, int index);
// Array arguments: lock, read dimensions and bounds, reach the elements
// packed as above (String elements as read-only const char*), re-dimension
// (elements kept where the indexes still exist) and unlock, which writes the
// data back. Locks still held when the callback returns are unlocked then.
// While locked the array stays in its variable: storing into the variable,
// ReDim and Erase fail with BAS_ERR_ARRAY_LOCKED, also in runs the host
// starts meanwhile; only the lock's BAS_RedimArray changes it.
BAS_ArrayLock* BAS_LockArray(BAS_Args* args, int index);
int BAS_ArrayDims(BAS_ArrayLock* array);
int BAS_ArrayBounds(BAS_ArrayLock* array, int dim, long* lower, long* upper);  // dim 1-based
void* BAS_ArrayData(BAS_ArrayLock* array, size_t* elementSize);
int BAS_RedimArray(BAS_ArrayLock* array, int dims, const long* lower, const long* upper);
void BAS_UnlockArray(BAS_ArrayLock* array);
