/*
 * Runs a compiled program's byte code as a register machine: every active call sees a window `R`
 * into one shared value stack, starting at its frame's base, and globals sit at the bottom of that
 * stack in the main program's frame. `Run` resets the frames, handlers and local cell count left
 * by the previous run, sets up the globals, then enters `Loop`, with or without tracing. `Loop`
 * dispatches one instruction at a time. Calls push a `Frame` and move the window, and returns pop
 * it. Run-time errors are C++ exceptions caught around the dispatch: the innermost `try` handler
 * receives them in three state registers, or the run ends with them in `error`.
 */
#include "pascalscript/vm.h"

#include <iterator>
#include <memory>
#include <cmath>
#include <new>
#include <ostream>
#include <string>

#include "pascalscript/arithmetic.h"
#include "pascalscript/handler_message.h"
#include "tools/utf8.h"

namespace quarvel::pascalscript {
namespace {

// Marks the dispatch loop's helper lambdas.
#define QUARVEL_VM_INLINE __attribute__((always_inline))

// Backward jumps and calls between two looks at the abort flag.
constexpr int kAbortCheckInterval = 4096;
// Registers of all active frames together.
constexpr std::size_t kMaxStack = std::size_t{1} << 21;
// The largest length `ResizeArray` accepts; a longer or negative one ends with an error naming it.
constexpr std::int64_t kMaxArrayLength = std::int64_t{1} << 26;
// Values in local records and static arrays of all active calls together: a recursion over a routine
// with a large local array ends with an error, not by exhausting the memory.
constexpr std::int64_t kMaxLocalCells = std::int64_t{1} << 24;

// An error raised again with the place where it first happened.
struct Fault {
  // `EndFinally` and `Reraise` throw a `Fault` after reading their state registers, so the error
  // keeps the routine and instruction offset of the first failure, not those of the instruction
  // that raises it again.
  std::string description;
  int routine = 0;
  int position = 0;
};

// The abort flag was seen set: not an error a script can catch.
struct Aborted {};

// Every run-time error of the dispatch loop comes from here, with a French message that a script
// handler may receive.
[[noreturn]] void Throw(std::string description) { throw ScriptRuntimeException(std::move(description)); }

// Out of line, so that the checks of the floating-point instructions stay small in the dispatch loop.
[[noreturn, gnu::cold, gnu::noinline]] void FloatError(const char* description) { Throw(description); }

// A floating-point result, or the error when it is no longer a finite number.
inline double Finite(double result) {
  // Infinity and NaN both stop here; `FloatFault` is given the value itself to pick the message.
  if (!std::isfinite(result)) [[unlikely]] FloatError(FloatFault(result));
  return result;
}

// A record or static array: always allocated, so a missing one means broken byte code.
ArrayObject& Aggregate(const Value& v) {
  // The compiler always gives records and static arrays an object (`DefaultValue` builds one), so
  // a null or non-object here can only come from malformed byte code.
  if (v.kind != ValueKind::Object || v.obj == nullptr) Throw("Code compilé invalide : ni enregistrement ni tableau");
  return *static_cast<ArrayObject*>(v.obj);
}

// `field` is an instruction operand, not script data, so a bad one is reported as invalid byte
// code rather than as an index error.
std::size_t FieldIndex(const ArrayObject& record, int field) {
  if (field < 0 || static_cast<std::size_t>(field) >= record.items.size()) Throw("Code compilé invalide : champ inexistant");
  return static_cast<std::size_t>(field);
}

// The message names the index the script used, not the offset into `items`: an array with low
// bound 1 and three items, read at 5, reports 5.
[[noreturn]] void IndexError(std::int64_t index) { Throw("Indice hors limites (" + std::to_string(index) + ")"); }

// A null object is an empty dynamic array, so every index is out of range; `index` serves only the
// message.
ArrayObject& ArrayAt(const Value& v, std::int64_t index) {
  if (v.obj == nullptr) IndexError(index);
  return *static_cast<ArrayObject*>(v.obj);
}

// Worked example: low bound 10 and three items. Index 12 gives offset 2; index 13 gives offset 3,
// which is not below 3, so it fails; index 9 gives offset -1, caught before the unsigned cast
// could turn it into a huge value.
std::size_t ItemIndex(const ArrayObject& array, std::int64_t index) {
  const std::int64_t offset = index - array.low;
  if (offset < 0 || static_cast<std::uint64_t>(offset) >= array.items.size()) IndexError(index);
  return static_cast<std::size_t>(offset);
}

// An open array parameter counts from 0, whatever the low bound of the array passed.
std::size_t OpenIndex(const ArrayObject& array, std::int64_t index) {
  // Same check as `ItemIndex` with the low bound taken as 0, so `low` is ignored.
  if (index < 0 || static_cast<std::uint64_t>(index) >= array.items.size()) IndexError(index);
  return static_cast<std::size_t>(index);
}

// Byte range of character `index` (from 1) of `text`; an error when there is none.
std::pair<std::size_t, std::size_t> CharRange(const Value& text, std::int64_t index) {
  // The character count comes from `LengthOf`, which caches it in the string object, so repeated
  // indexing does not count it again.
  const std::int64_t length = LengthOf(text);
  if (index < 1 || index > length) Throw("Indice de chaîne hors limites (" + std::to_string(index) + ")");
  const std::string_view view = TextOf(text);
  // When the character count equals the byte count, every character is one byte, and character
  // `index` is simply byte `index - 1`: "abc" at 2 gives {1, 1}. Otherwise `ByteOffset` walks the
  // UTF-8 text.
  if (static_cast<std::size_t>(length) == view.size()) return {static_cast<std::size_t>(index - 1), 1};
  const std::size_t at = tools::ByteOffset(view, index - 1);
  return {at, tools::CharSizeAt(view, at)};
}

// Inlined: it runs for every host call's result and every local of every call.
[[gnu::always_inline]] inline void InitialiseRegister(Value& reg, const Type& type) {
  // Same results as `DefaultValue` for the kinds it names, without building a temporary. Each
  // setter drops the register's previous value, so a string or array left there by an earlier call
  // is released.
  switch (type.kind) {
    case TypeKind::String: reg.SetObject(ValueKind::String, nullptr); break;
    case TypeKind::Double:
    case TypeKind::Single: reg.SetFloat(0); break;
    case TypeKind::Boolean: reg.SetBool(false); break;
    case TypeKind::Char: reg.SetChar(0); break;
    case TypeKind::DynArray: reg.SetObject(ValueKind::Object, nullptr); break;
    case TypeKind::StaticArray:
    case TypeKind::Record: reg = DefaultValue(type); break;
    default: reg.SetInt(0); break;
  }
}

// Calls a host routine, or its bound form; whatever it raises ends the script with its message.
template <typename Call>
[[gnu::always_inline]] inline void Invoke(const HostSignature& signature, const std::function<void(Call&)>& routine,
                                          Call& call) {
  // Script errors and out-of-memory pass through unchanged, so `Loop`'s own catches treat them as
  // usual. Any other standard exception becomes a script error carrying its `what()` text, and
  // anything else becomes a message naming the host routine.
  try {
    routine(call);
  } catch (const ScriptRuntimeException&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    Throw(e.what());
  } catch (...) {
    Throw("La routine hôte '" + signature.name + "' a échoué");
  }
}

// Boolean maps any nonzero value to True (stored as 1), Char keeps the code as given, and the
// other ordinal kinds go through `NarrowTo`.
void SetNarrowed(Value& target, TypeKind kind, std::int64_t v) {
  switch (kind) {
    case TypeKind::Boolean: target.SetBool(v != 0); break;
    case TypeKind::Char: target.SetChar(v); break;
    default: target.SetInt(NarrowTo(kind, v)); break;
  }
}

}  // namespace

// `memos_` has one entry per host call site, indexed by a `CallHost` instruction's `c` operand.
// The stack starts at 256 slots, or the main frame's size when that is larger, because the globals
// and the main program's registers live in it from the start.
VirtualMachine::VirtualMachine(const CompiledProgram& program)
    : program_(program), memos_(static_cast<std::size_t>(program.hostCallSites)) {
  frames_.reserve(64);
  stack_.resize(std::max<std::size_t>(256, static_cast<std::size_t>(program_.routines[0].frameSize)));
  boundSites_.reserve(program.boundCalls.size());
  // One entry per bound call, in program order, indexed by `CallBound`'s `c` operand. Each
  // precomputes what every call would otherwise look up: the signature, the constant's text, the
  // parameter count and the result flags.
  for (const BoundHostCall& call : program.boundCalls) {
    const HostSignature& signature = *program.hosts[static_cast<std::size_t>(call.host)];
    const TypeKind result = signature.result->kind;
    boundSites_.push_back({&signature, TextOf(program.constants[static_cast<std::size_t>(call.constant)]),
                           static_cast<int>(signature.params.size()), result != TypeKind::Void,
                           result == TypeKind::String, result == TypeKind::Double, {}});
  }
}

// Growth doubles the stack, capped at `kMaxStack`, and never gives less than `size`: 256 slots
// needing 300 become 512. Any `Value*` into `stack_` is stale after a growth, which is why `Call`
// runs `restore()` after this.
void VirtualMachine::EnsureStack(std::size_t size) {
  if (size <= stack_.size()) return;
  if (size > kMaxStack) Throw("Débordement de pile");
  stack_.resize(std::max(size, std::min(kMaxStack, stack_.size() * 2)));
}

// A Ref with no object holds an absolute stack index (from `RefLocal` or `RefGlobal`). Otherwise
// it holds an offset into the array it keeps alive; that offset is checked on every use, and the
// error names it in the array's own numbering (`aux + low`).
Value& VirtualMachine::Deref(const Value& ref) {
  if (ref.obj == nullptr) return stack_[ref.aux];
  auto& array = *static_cast<ArrayObject*>(ref.obj);
  if (ref.aux >= array.items.size()) IndexError(ref.aux + array.low);
  return array.items[ref.aux];
}

// Inlined in Run: a script that runs on every record has few globals, and the call would cost more.
[[gnu::always_inline]] inline void VirtualMachine::InitialiseGlobals() {
  // Every global first gets its type's default, and only then do `globalInits` overwrite the
  // initialised ones; the reverse order would wipe out the initial values.
  for (const LocalSlot& global : program_.globals) {
    InitialiseRegister(stack_[static_cast<std::size_t>(global.reg)], *global.type);
  }
  for (const auto& [slot, value] : program_.globalInits) stack_[static_cast<std::size_t>(slot)] = value;
}

bool VirtualMachine::Run(const RunSettings& settings, RuntimeError& error) {
  // A successful run returns with `error` cleared, so the caller never sees a stale message from
  // an earlier run.
  error.description.clear();
  error.routine = 0;
  error.position = 0;
  // The main program's frame stays from run to run; a failed run may have left others above it.
  frames_.resize(1);
  frames_[0] = Frame{};
  localCells_ = 0;
  handlers_.clear();
  try {
    InitialiseGlobals();  // the stack holds the main program's frame since the machine was made
  } catch (const std::bad_alloc&) {
    error.description = "Mémoire insuffisante";
    return false;
  }
  // The trace check is made once per run: `Loop<false>` has no per-instruction test at all.
  return settings.trace != nullptr ? Loop<true>(settings, error) : Loop<false>(settings, error);
}

template <bool kTrace>
bool VirtualMachine::Loop(const RunSettings& settings, RuntimeError& error) {
  std::size_t base = 0;
  const Routine* routine = &program_.routines[0];
  const Instruction* code = routine->code.data();
  const Instruction* pc = code;
  Value* R = stack_.data();
  // Counts down in `tick`; the abort flag is read only when it reaches 0.
  int budget = kAbortCheckInterval;
  const std::atomic<bool>* abortFlag = settings.abortFlag;

  // The helpers below are always inlined: called out of line, they would take the addresses of the
  // loop's locals (pc, R, code) and keep them in memory for every instruction.
  const auto restore = [&]() QUARVEL_VM_INLINE {
    // Reloads the loop's cached frame state from `frames_.back()`. It is needed after each call,
    // return and handler unwinding, because the routine changes and `stack_` may have moved.
    const Frame& frame = frames_.back();
    base = frame.base;
    R = stack_.data() + base;
    routine = &program_.routines[static_cast<std::size_t>(frame.routine)];
    code = routine->code.data();
  };
  const auto tick = [&]() QUARVEL_VM_INLINE {
    // The flag is read once every `kAbortCheckInterval` backward jumps and calls. A relaxed load
    // is enough, since only the flag itself is read. `Aborted` is caught apart from script errors,
    // so no script handler can stop it.
    if (--budget <= 0) {
      budget = kAbortCheckInterval;
      if (abortFlag != nullptr && abortFlag->load(std::memory_order_relaxed)) throw Aborted{};
    }
  };
  // Every jump goes through here: one that goes back (a loop) counts toward the next abort check.
  const auto jump = [&](int target) QUARVEL_VM_INLINE {
    const Instruction* next = code + target;
    // Only backward jumps count: forward jumps alone cannot keep a script running, and `Call`
    // ticks on its own, so recursion is covered too.
    if (next < pc) tick();
    pc = next;
  };
  // Pops `count` handlers of the current routine; the first finally block met runs before the jump.
  const auto leave = [&](int target, std::int64_t count) QUARVEL_VM_INLINE {
    // Only the first finally block met runs now. It records state 2, the target and the handlers
    // still to pop, and its `EndFinally` calls `leave` again with them. With count 2 and two
    // finally blocks, the inner one runs with 1 left, then the outer one with 0, and only then
    // does the jump happen.
    while (count > 0) {
      const Handler handler = handlers_.back();
      handlers_.pop_back();
      --count;
      if (handler.finally) {
        R[handler.state].SetInt(2);
        R[handler.state + 1].SetInt(target);
        R[handler.state + 2].SetInt(count);
        pc = code + handler.pc;
        return;
      }
    }
    jump(target);
  };

  // The outer loop re-enters the dispatch after a handler has taken an error.
  for (;;) {
    try {
      for (;;) {
        // `pc` moves on before the instruction runs, so `pc - 1` is the current instruction: the
        // trace and the error positions use it.
        const Instruction& in = *pc++;
        if constexpr (kTrace) {
          *settings.trace << routine->name << ' ' << (pc - 1 - code) << ": " << DisassembleInstruction(in, &program_) << '\n';
        }
        switch (in.op) {
          case Op::Nop: break;
          // Strings and arrays are shared by reference count, not copied.
          case Op::Move: R[in.a] = R[in.b]; break;
          case Op::LoadInt: R[in.a].SetInt(in.b); break;
          case Op::LoadBool: R[in.a].SetBool(in.b != 0); break;
          case Op::LoadChar: R[in.a].SetChar(in.b); break;
          case Op::LoadConst: R[in.a] = program_.constants[static_cast<std::size_t>(in.b)]; break;
          case Op::LoadDefault: R[in.a] = DefaultValue(*program_.types[static_cast<std::size_t>(in.b)]); break;
          // Global slots are absolute stack indexes, so they bypass `base`.
          case Op::GetGlobal: R[in.a] = stack_[static_cast<std::size_t>(in.b)]; break;
          case Op::SetGlobal: stack_[static_cast<std::size_t>(in.a)] = R[in.b]; break;
          // The target is kept as an absolute index, not a pointer, so the reference stays valid
          // when `EnsureStack` moves the stack.
          case Op::RefLocal: {
            Value ref;
            ref.SetObject(ValueKind::Ref, nullptr);
            ref.aux = static_cast<std::uint32_t>(base + static_cast<std::size_t>(in.b));
            R[in.a] = std::move(ref);
            break;
          }
          case Op::RefGlobal: {
            Value ref;
            ref.SetObject(ValueKind::Ref, nullptr);
            ref.aux = static_cast<std::uint32_t>(in.b);
            R[in.a] = std::move(ref);
            break;
          }
          // The Ref holds its own counted reference to the array (`++refs` here, taken over by
          // `SetObject`), so the array outlives every Ref to one of its items.
          case Op::RefElem:
          case Op::RefField: {
            ArrayObject& array = in.op == Op::RefElem ? ArrayAt(R[in.b], R[in.c].i) : Aggregate(R[in.b]);
            const std::size_t index = in.op == Op::RefElem ? ItemIndex(array, R[in.c].i) : FieldIndex(array, in.c);
            Value ref;
            ++array.refs;
            ref.SetObject(ValueKind::Ref, &array);
            ref.aux = static_cast<std::uint32_t>(index);
            R[in.a] = std::move(ref);
            break;
          }
          // The value is copied out first. When `a` names the Ref register itself, assigning
          // straight from `Deref` could free the array holding the source before it is read.
          case Op::LoadRef: {
            Value v = Deref(R[in.b]);
            R[in.a] = std::move(v);
            break;
          }
          case Op::StoreRef: {
            Value v = R[in.b];
            Deref(R[in.a]) = std::move(v);
            break;
          }
          // Copied out first for the same reason as in `LoadRef`: `a` may be the register holding
          // the array.
          case Op::GetElem: {
            const ArrayObject& array = ArrayAt(R[in.b], R[in.c].i);
            Value v = array.items[ItemIndex(array, R[in.c].i)];
            R[in.a] = std::move(v);
            break;
          }
          // This writes into the shared object in place: every value holding this array sees the
          // change.
          case Op::SetElem: {
            ArrayObject& array = ArrayAt(R[in.a], R[in.b].i);
            array.items[ItemIndex(array, R[in.b].i)] = R[in.c];
            break;
          }
          case Op::GetOpenElem: {
            const ArrayObject& array = ArrayAt(R[in.b], R[in.c].i);
            Value v = array.items[OpenIndex(array, R[in.c].i)];
            R[in.a] = std::move(v);
            break;
          }
          case Op::SetOpenElem: {
            ArrayObject& array = ArrayAt(R[in.a], R[in.b].i);
            array.items[OpenIndex(array, R[in.b].i)] = R[in.c];
            break;
          }
          case Op::RefOpenElem: {
            ArrayObject& array = ArrayAt(R[in.b], R[in.c].i);
            const std::size_t index = OpenIndex(array, R[in.c].i);
            Value ref;
            ++array.refs;
            ref.SetObject(ValueKind::Ref, &array);
            ref.aux = static_cast<std::uint32_t>(index);
            R[in.a] = std::move(ref);
            break;
          }
          // The `c` values starting at register `a` are copied into the new array before it
          // replaces register `a`, the first of them. A count of 0 gives the null empty array.
          case Op::MakeArray: {
            Value made;
            if (in.c > 0) {
              ArrayObject* array = NewArray(*program_.types[static_cast<std::size_t>(in.b)], 0);
              made.SetObject(ValueKind::Object, array);
              array->items.assign(R + in.a, R + in.a + in.c);
            } else {
              made.SetObject(ValueKind::Object, nullptr);
            }
            R[in.a] = std::move(made);
            break;
          }
          // The copy indexes from 0: a static array with bounds 5..7 gives three items with `low`
          // 0. A null array stays null.
          case Op::CopyArray: {
            Value copy;
            copy.SetObject(ValueKind::Object, nullptr);
            if (R[in.b].obj != nullptr) {
              copy = CloneAggregate(R[in.b]);
              static_cast<ArrayObject*>(copy.obj)->low = 0;
            }
            R[in.a] = std::move(copy);
            break;
          }
          case Op::GetField: {
            const ArrayObject& record = Aggregate(R[in.b]);
            Value v = record.items[FieldIndex(record, in.c)];
            R[in.a] = std::move(v);
            break;
          }
          case Op::SetField: {
            ArrayObject& record = Aggregate(R[in.a]);
            record.items[FieldIndex(record, in.b)] = R[in.c];
            break;
          }
          case Op::GetChar: {
            const auto [at, size] = CharRange(R[in.b], R[in.c].i);
            R[in.a].SetChar(tools::DecodeAt(TextOf(R[in.b]), at, size));
            break;
          }
          // `CharRange` rejects an empty string first, so `UniqueString` never returns nullptr
          // here. The copy it may make has the same bytes, so `at` and `size` stay valid. One
          // character replaces one, so the cached character count stays right in both branches.
          case Op::SetChar: {
            const auto [at, size] = CharRange(R[in.a], R[in.b].i);
            const std::int64_t code_point = R[in.c].i;
            StringObject* text = UniqueString(R[in.a]);
            if (size == 1 && code_point < 0x80) {
              text->text[at] = static_cast<char>(code_point);
            } else {
              text->text.replace(at, size, CharToText(code_point));
            }
            break;
          }
          // Copies item by item into the target's existing objects, which gives records and static
          // arrays value semantics.
          case Op::CopyAggregate: CopyAggregate(Aggregate(R[in.a]), Aggregate(R[in.b])); break;
          case Op::Clone: {
            // Called only for its check: it rejects a null or non-object operand before
            // `CloneAggregate` dereferences it.
            Aggregate(R[in.b]);
            Value copy = CloneAggregate(R[in.b]);
            R[in.a] = std::move(copy);
            break;
          }
          case Op::AddI32: R[in.a].SetInt(WrapI32(AddWrap(R[in.b].i, R[in.c].i))); break;
          case Op::SubI32: R[in.a].SetInt(WrapI32(SubWrap(R[in.b].i, R[in.c].i))); break;
          case Op::MulI32: R[in.a].SetInt(WrapI32(MulWrap(R[in.b].i, R[in.c].i))); break;
          case Op::DivI32:
            // The zero divisor is checked before the helper runs, so it never divides by 0.
            if (R[in.c].i == 0) Throw(kDivisionByZero);
            R[in.a].SetInt(WrapI32(DivTrunc(R[in.b].i, R[in.c].i)));
            break;
          case Op::ModI32:
            if (R[in.c].i == 0) Throw(kDivisionByZero);
            R[in.a].SetInt(WrapI32(ModTrunc(R[in.b].i, R[in.c].i)));
            break;
          case Op::AddImmI32: R[in.a].SetInt(WrapI32(AddWrap(R[in.b].i, in.c))); break;
          case Op::AddI64: R[in.a].SetInt(AddWrap(R[in.b].i, R[in.c].i)); break;
          case Op::SubI64: R[in.a].SetInt(SubWrap(R[in.b].i, R[in.c].i)); break;
          case Op::MulI64: R[in.a].SetInt(MulWrap(R[in.b].i, R[in.c].i)); break;
          case Op::DivI64:
            if (R[in.c].i == 0) Throw(kDivisionByZero);
            R[in.a].SetInt(DivTrunc(R[in.b].i, R[in.c].i));
            break;
          case Op::ModI64:
            if (R[in.c].i == 0) Throw(kDivisionByZero);
            R[in.a].SetInt(ModTrunc(R[in.b].i, R[in.c].i));
            break;
          case Op::NegI32: R[in.a].SetInt(WrapI32(SubWrap(0, R[in.b].i))); break;
          case Op::NegI64: R[in.a].SetInt(SubWrap(0, R[in.b].i)); break;
          case Op::AndI: R[in.a].SetInt(R[in.b].i & R[in.c].i); break;
          case Op::OrI: R[in.a].SetInt(R[in.b].i | R[in.c].i); break;
          case Op::XorI: R[in.a].SetInt(R[in.b].i ^ R[in.c].i); break;
          case Op::NotI: R[in.a].SetInt(~R[in.b].i); break;
          case Op::ShlI32: R[in.a].SetInt(Shl32(R[in.b].i, R[in.c].i)); break;
          case Op::ShrI32: R[in.a].SetInt(Shr32(R[in.b].i, R[in.c].i)); break;
          case Op::ShlI64: R[in.a].SetInt(Shl64(R[in.b].i, R[in.c].i)); break;
          case Op::ShrI64: R[in.a].SetInt(Shr64(R[in.b].i, R[in.c].i)); break;
          case Op::Narrow: SetNarrowed(R[in.a], static_cast<TypeKind>(in.c), R[in.b].i); break;
          case Op::AddF: R[in.a].SetFloat(Finite(R[in.b].f + R[in.c].f)); break;
          case Op::SubF: R[in.a].SetFloat(Finite(R[in.b].f - R[in.c].f)); break;
          case Op::MulF: R[in.a].SetFloat(Finite(R[in.b].f * R[in.c].f)); break;
          case Op::DivF:
            // 0 / 0 has no value at all; any other number over 0 is a division by zero.
            if (R[in.c].f == 0) FloatError(R[in.b].f == 0 ? kFloatInvalid : kFloatDivisionByZero);
            R[in.a].SetFloat(Finite(R[in.b].f / R[in.c].f));
            break;
          // Not passed through `Finite`: negating a finite number stays finite.
          case Op::NegF: R[in.a].SetFloat(-R[in.b].f); break;
          case Op::IntToFloat: R[in.a].SetFloat(static_cast<double>(R[in.b].i)); break;
          // Narrowing to single precision can overflow: 1e300 becomes infinity and is reported as
          // an error.
          case Op::ToSingle: R[in.a].SetFloat(Finite(static_cast<float>(R[in.b].f))); break;
          // Booleans are stored as 0 or 1, so the bitwise operations give the logical result.
          case Op::AndB: R[in.a].SetBool((R[in.b].i & R[in.c].i) != 0); break;
          case Op::OrB: R[in.a].SetBool((R[in.b].i | R[in.c].i) != 0); break;
          case Op::XorB: R[in.a].SetBool((R[in.b].i ^ R[in.c].i) != 0); break;
          case Op::NotB: R[in.a].SetBool(R[in.b].i == 0); break;
          case Op::CharToString: {
            Value text = MakeString(CharToText(R[in.b].i));
            R[in.a] = std::move(text);
            break;
          }
          // Strings give their character count and arrays their item count; a null string or a
          // null array gives 0.
          case Op::Length: {
            const Value& v = R[in.b];
            std::int64_t length = 0;
            if (v.kind == ValueKind::String) {
              length = LengthOf(v);
            } else if (v.obj != nullptr) {
              length = static_cast<std::int64_t>(static_cast<const ArrayObject*>(v.obj)->items.size());
            }
            R[in.a].SetInt(length);
            break;
          }
          case Op::ResizeArray: {
            const std::int64_t length = R[in.b].i;
            if (length < 0 || length > kMaxArrayLength) {
              Throw("Longueur de tableau invalide (" + std::to_string(length) + ")");
            }
            const Type& type = *program_.types[static_cast<std::size_t>(in.c)];
            Value& target = R[in.a];
            auto* array = static_cast<ArrayObject*>(target.obj);
            // Copy-on-write: a null array, or one held elsewhere, is replaced by a fresh copy of
            // its items, so the other holders keep their length. Growing from 3 to 5 sets items 3
            // and 4 to the element's default; shrinking drops the tail.
            if (array == nullptr || array->refs > 1) {
              Value fresh;
              ArrayObject* copy = NewArray(type, 0);
              fresh.SetObject(ValueKind::Object, copy);
              if (array != nullptr) copy->items = array->items;
              target = std::move(fresh);
              array = copy;
            }
            const std::size_t old = array->items.size();
            array->items.resize(static_cast<std::size_t>(length));
            for (std::size_t k = old; k < array->items.size(); ++k) array->items[k] = DefaultValue(*type.element);
            break;
          }
          case Op::Concat: {
            const std::string_view right = TextOf(R[in.c]);
            // The size limit is checked before any memory is taken for the joined text.
            if (static_cast<std::int64_t>(TextOf(R[in.b]).size() + right.size()) > kMaxStringBytes) {
              Throw("Chaîne trop longue");
            }
            // The text is appended in place only when the result replaces the left operand, the
            // right operand is another register, and no other value holds the string. If the right
            // operand were the same string, `right` would view bytes that `append` may move. The
            // character count stays known only when both counts are known: 3 + 2 gives 5,
            // otherwise -1.
            if (in.a == in.b && in.c != in.a && R[in.a].obj != nullptr && R[in.a].obj->refs == 1) {
              auto* text = static_cast<StringObject*>(R[in.a].obj);
              const std::int64_t added = right.empty() ? 0 : static_cast<StringObject*>(R[in.c].obj)->length;
              text->text.append(right);
              text->length = text->length >= 0 && added >= 0 ? text->length + added : -1;
            } else {
              // Builds a new string; an empty result becomes the null string through `MakeString`.
              std::string joined;
              joined.reserve(TextOf(R[in.b]).size() + right.size());
              joined.append(TextOf(R[in.b]));
              joined.append(right);
              Value v = MakeString(std::move(joined));
              R[in.a] = std::move(v);
            }
            break;
          }
          case Op::EqI: R[in.a].SetBool(R[in.b].i == R[in.c].i); break;
          case Op::NeI: R[in.a].SetBool(R[in.b].i != R[in.c].i); break;
          case Op::LtI: R[in.a].SetBool(R[in.b].i < R[in.c].i); break;
          case Op::LeI: R[in.a].SetBool(R[in.b].i <= R[in.c].i); break;
          case Op::GtI: R[in.a].SetBool(R[in.b].i > R[in.c].i); break;
          case Op::GeI: R[in.a].SetBool(R[in.b].i >= R[in.c].i); break;
          case Op::EqF: R[in.a].SetBool(R[in.b].f == R[in.c].f); break;
          case Op::NeF: R[in.a].SetBool(R[in.b].f != R[in.c].f); break;
          case Op::LtF: R[in.a].SetBool(R[in.b].f < R[in.c].f); break;
          case Op::LeF: R[in.a].SetBool(R[in.b].f <= R[in.c].f); break;
          case Op::GtF: R[in.a].SetBool(R[in.b].f > R[in.c].f); break;
          case Op::GeF: R[in.a].SetBool(R[in.b].f >= R[in.c].f); break;
          // Strings compare byte by byte, through `std::string_view`.
          case Op::EqS: R[in.a].SetBool(TextOf(R[in.b]) == TextOf(R[in.c])); break;
          case Op::NeS: R[in.a].SetBool(TextOf(R[in.b]) != TextOf(R[in.c])); break;
          case Op::LtS: R[in.a].SetBool(TextOf(R[in.b]) < TextOf(R[in.c])); break;
          case Op::LeS: R[in.a].SetBool(TextOf(R[in.b]) <= TextOf(R[in.c])); break;
          case Op::GtS: R[in.a].SetBool(TextOf(R[in.b]) > TextOf(R[in.c])); break;
          case Op::GeS: R[in.a].SetBool(TextOf(R[in.b]) >= TextOf(R[in.c])); break;
          // Every branch goes through `jump`, so loops built from any of them reach the abort
          // check.
          case Op::Jump: jump(in.a); break;
          case Op::JumpIfFalse:
            if (R[in.a].i == 0) jump(in.b);
            break;
          case Op::JumpIfTrue:
            if (R[in.a].i != 0) jump(in.b);
            break;
          case Op::JumpIfLtI:
            if (R[in.a].i < R[in.b].i) jump(in.c);
            break;
          case Op::JumpIfLeI:
            if (R[in.a].i <= R[in.b].i) jump(in.c);
            break;
          case Op::JumpIfGtI:
            if (R[in.a].i > R[in.b].i) jump(in.c);
            break;
          case Op::JumpIfGeI:
            if (R[in.a].i >= R[in.b].i) jump(in.c);
            break;
          case Op::JumpIfEqI:
            if (R[in.a].i == R[in.b].i) jump(in.c);
            break;
          case Op::JumpIfNeI:
            if (R[in.a].i != R[in.b].i) jump(in.c);
            break;
          // The counter is raised only while it is below the limit, so it never passes the limit
          // and cannot overflow at the largest integer. From 1 with limit 3: 1 becomes 2 and
          // jumps, 2 becomes 3 and jumps, and 3 falls through.
          case Op::ForStep:
            if (R[in.a].i < R[in.b].i) {
              ++R[in.a].i;
              jump(in.c);
            }
            break;
          case Op::ForStepDown:
            if (R[in.a].i > R[in.b].i) {
              --R[in.a].i;
              jump(in.c);
            }
            break;
          case Op::Call: {
            // Ticks on every call, so recursion with no backward jump still reaches the abort
            // check.
            tick();
            if (frames_.size() >= kMaxCallDepth) {
              Throw("Débordement de pile : plus de " + std::to_string(kMaxCallDepth) + " appels imbriqués");
            }
            const Routine& callee = program_.routines[static_cast<std::size_t>(in.a)];
            // The callee's registers start at caller register `b`, so its window overlaps the
            // caller's from there on.
            const std::size_t calleeBase = base + static_cast<std::size_t>(in.b);
            EnsureStack(calleeBase + static_cast<std::size_t>(callee.frameSize) + 1);
            if (localCells_ + callee.localCells > kMaxLocalCells) Throw("Débordement de pile : tableaux locaux trop grands");
            localCells_ += callee.localCells;
            // The caller's resume point is saved before `push_back`, which may reallocate
            // `frames_`. `restore` then recomputes `R`, because `EnsureStack` may have moved the
            // stack.
            frames_.back().resume = pc;
            frames_.push_back({in.a, calleeBase, nullptr, callee.localCells});
            restore();
            for (const LocalSlot& local : callee.locals) InitialiseRegister(R[local.reg], *local.type);
            pc = code;
            break;
          }
          case Op::CallHost: {
            const HostSignature& signature = *program_.hosts[static_cast<std::size_t>(in.a)];
            const std::size_t count = signature.params.size();
            // Up to 8 argument pointers stay on the C++ stack; more are allocated on the heap.
            Value* fixed[8];
            std::unique_ptr<Value*[]> many;
            Value** arguments = fixed;
            if (count > std::size(fixed)) {
              many = std::make_unique<Value*[]>(count);
              arguments = many.get();
            }
            for (std::size_t k = 0; k < count; ++k) {
              Value& argument = R[in.b + static_cast<int>(k)];
              // A by-reference parameter gets the variable itself, through `Deref`, so the host
              // writes to it directly.
              arguments[k] = signature.params[k].byRef ? &Deref(argument) : &argument;
            }
            Value result;
            // The result starts at its type's default, so a host routine that never sets it
            // returns that default.
            InitialiseRegister(result, *signature.result);
            HostCall call(signature, static_cast<int>(count), arguments, &result, memos_[static_cast<std::size_t>(in.c)]);
            Invoke(signature, signature.routine, call);
            // The result goes into register `b`, the first argument register, only after the call,
            // while the argument pointers are no longer used.
            R[in.b] = std::move(result);
            break;
          }
          case Op::CallBound: {
            BoundCallSite& site = boundSites_[static_cast<std::size_t>(in.c)];
            Value& result = R[in.a];
            BoundCall call(site, R + in.b, result);
            Invoke(*site.signature, site.signature->bound, call);
            // The result is written straight into register `a`. When the routine should return a
            // value but did not, the register is reset, so a value left there from before cannot
            // pass for the result.
            if (site.returnsValue && !call.Returned()) [[unlikely]] InitialiseRegister(result, *site.signature->result);
            break;
          }
          case Op::CallBuiltin:
            RuntimeLibrary()[static_cast<std::size_t>(in.a)].function(R + in.b, in.c, settings.context);
            break;
          case Op::Return: {
            // The result moves to register 0 of this frame, which is the caller's register at the
            // call's `b` operand.
            if (routine->resultReg > 0) R[0] = std::move(R[routine->resultReg]);
            const std::size_t frame = frames_.size() - 1;
            while (!handlers_.empty() && handlers_.back().frame >= frame) handlers_.pop_back();
            localCells_ -= frames_.back().cells;
            // Returning from the main program ends the run, and its frame stays in `frames_` for
            // the next run.
            if (frame == 0) return true;
            frames_.pop_back();
            restore();
            pc = frames_.back().resume;
            break;
          }
          // Each handler records its frame index, so unwinding after an error can drop the frames
          // above it.
          case Op::Try: handlers_.push_back({frames_.size() - 1, in.a, in.b, in.c == 1}); break;
          case Op::PopTry: handlers_.pop_back(); break;
          case Op::EndFinally:
            // State 1 means an error was caught: it is raised again with the place where it first
            // happened. State 2 means `leave` ran this finally block, so the pending leave goes
            // on. Any other state continues after the block.
            if (R[in.a].i == 1) {
              // Routine and position are unpacked from the high and low 32 bits, as packed by the
              // error path at the end of `Loop`.
              throw Fault{RaisedDescription(TextOf(R[in.a + 1])), static_cast<int>(R[in.a + 2].i >> 32),
                          static_cast<int>(R[in.a + 2].i & 0xFFFFFFFF)};
            }
            if (R[in.a].i == 2) leave(static_cast<int>(R[in.a + 1].i), R[in.a + 2].i);
            break;
          case Op::Leave: leave(in.a, in.b); break;
          case Op::Raise: Throw(RaisedDescription(TextOf(R[in.a])));
          case Op::Reraise:
            throw Fault{RaisedDescription(TextOf(R[in.a + 1])), static_cast<int>(R[in.a + 2].i >> 32),
                        static_cast<int>(R[in.a + 2].i & 0xFFFFFFFF)};
          // Only the compiler writes byte code, and every opcode has its case: the dispatch needs no
          // range check.
          default: __builtin_unreachable();
        }
      }
    } catch (const Aborted&) {
      // Aborts and out-of-memory return at once and never reach script handlers.
      error = {"Script interrompu par l'utilisateur", frames_.back().routine, static_cast<int>(pc - 1 - code)};
      return false;
    } catch (const std::bad_alloc&) {
      error = {"Mémoire insuffisante", frames_.back().routine, static_cast<int>(pc - 1 - code)};
      return false;
    } catch (const Fault& fault) {
      // A `Fault` keeps its first place instead of the current instruction's.
      error = {fault.description, fault.routine, fault.position};
    } catch (const std::exception& e) {
      error = {e.what(), frames_.back().routine, static_cast<int>(pc - 1 - code)};
    }
    // A run-time error: the innermost handler takes it, or it ends the run.
    if (handlers_.empty()) return false;
    const Handler handler = handlers_.back();
    handlers_.pop_back();
    // Frames above the handler's frame are dropped, and their local cells are given back to the
    // `kMaxLocalCells` budget.
    while (frames_.size() > handler.frame + 1) {
      localCells_ -= frames_.back().cells;
      frames_.pop_back();
    }
    restore();
    R[handler.state].SetInt(1);
    R[handler.state + 1] = MakeString(HandlerMessage(error.description));
    // Packs the place into one integer: routine 3 at position 17 gives (3 << 32) | 17.
    R[handler.state + 2].SetInt((static_cast<std::int64_t>(error.routine) << 32) |
                                static_cast<std::uint32_t>(error.position));
    pc = code + handler.pc;
    // The error is cleared once a handler has taken it, so a later successful end leaves no
    // message behind.
    error = RuntimeError{};
  }
}

// Explicit instantiations, so both forms exist for any translation unit that links to them.
template bool VirtualMachine::Loop<true>(const RunSettings&, RuntimeError&);
template bool VirtualMachine::Loop<false>(const RunSettings&, RuntimeError&);

}  // namespace quarvel::pascalscript
