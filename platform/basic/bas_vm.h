// The interpreter's thread: frames, the operand stack, error state and the
// host-call glue shared by bas_vm.cpp, bas_builtins.cpp and bas_host.cpp.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/basic/bas_internal.h"

namespace bas {

struct Frame {
  std::shared_ptr<Module> mod;
  int routine = -1;
  std::vector<Value> cells;
  size_t pc = 0;
  size_t stackBase = 0;
  int32_t handler = -1;  // On Error GoTo address, -1 none
  bool resumeNext = false;
  bool inHandler = false;
  bool want = false;
  size_t charged = 0;  // cells and the caller's operands below them
  size_t curStmt = 0;  // LINE op of the statement running
  size_t errStmt = 0;  // LINE op of the statement that failed
};

struct Thread {
  BAS_Thread* handle = nullptr;
  std::shared_ptr<Core> core;
  std::shared_ptr<Module> mod;
  int routine = -1;
  long user = 0;
  long steps = 0;
  int maxDepth = 256;
  bool idle = false;
  bool running = false;
  bool destroyPending = false;
  // Error state (Err, Erl) and the error raised by a host callback.
  int errNum = 0;
  std::string errMsg;
  unsigned errLine = 0;
  int raised = 0;
  std::string raisedMsg;
  unsigned line = 0, col = 0;
  uint64_t column = 0;  // Print column
  std::map<std::string, std::pair<std::shared_ptr<Module>, int>> loaded;
  std::vector<Frame> frames;  // frames[0..depth) are live; the rest keep their storage
  size_t depth = 0;
  std::vector<Value> stack;

  Pool* pool() const { return &core->pool; }
};

// Runs the thread's routine to its end (bas_vm.cpp): 0 or the error code.
int Execute(Thread& th);
// Calls a host prototype with the top argc operands (bas_host.cpp); leaves
// the result in *result when want.
void HostCall(Thread& th, const Proto& proto, int argc, Value* result);

}  // namespace bas

// The handles of the host interface.
struct BAS_Instance {
  std::shared_ptr<bas::Core> core;
};
struct BAS_Code {
  std::shared_ptr<bas::Code> code;
};
struct BAS_Script {
  std::shared_ptr<bas::Module> mod;
};
struct BAS_Thread {
  bas::Thread th;
};
