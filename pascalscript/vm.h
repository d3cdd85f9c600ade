// The virtual machine: runs the main program of a compiled program on a value stack of registers.
// Name lookups, string keys and allocations stay out of its dispatch loop; every run-time fault
// becomes a RuntimeError with a French description.
#pragma once

#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <vector>

#include "pascalscript/bytecode.h"
#include "pascalscript/runtime_library.h"
#include "pascalscript/script_engine.h"

namespace quarvel::pascalscript {

// Calls deeper than this end the run with a run-time error.
constexpr std::size_t kMaxCallDepth = 10000;

struct RunSettings {
  const std::atomic<bool>* abortFlag = nullptr;  // checked every few thousand instructions
  std::ostream* trace = nullptr;                 // every executed instruction, when set
  RuntimeContext context;
};

class VirtualMachine {
 public:
  explicit VirtualMachine(const CompiledProgram& program);

  // Runs the main program from fresh globals; false (with `error` set) when a run-time error ends it.
  bool Run(const RunSettings& settings, RuntimeError& error);

 private:
  struct Frame {
    int routine = 0;                         // number of the routine
    std::size_t base = 0;                    // stack index of its R[0]
    const Instruction* resume = nullptr;     // where the caller goes on after the call
    std::int64_t cells = 0;                  // values in its local records and static arrays
  };
  struct Handler {
    std::size_t frame = 0;  // index in frames_ of the routine that opened it
    int pc = 0;             // start of its except or finally block
    int state = 0;          // its state registers
    bool finally = false;
  };

  template <bool kTrace>
  bool Loop(const RunSettings& settings, RuntimeError& error);
  void EnsureStack(std::size_t size);
  Value& Deref(const Value& ref);
  void InitialiseGlobals();

  const CompiledProgram& program_;
  std::vector<Value> stack_;
  std::vector<Frame> frames_;
  std::vector<Handler> handlers_;
  std::vector<HostCallMemo> memos_;  // one for each CallHost instruction, kept from run to run
  std::vector<BoundCallSite> boundSites_;  // one for each CallBound instruction, kept from run to run
  std::int64_t localCells_ = 0;  // values in the local records and static arrays of all active calls
};

}  // namespace quarvel::pascalscript
