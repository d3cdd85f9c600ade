/*
 * Implements the engine's public side: the marshalling of host routine calls (HostCall, BoundCall)
 * and ScriptEngine's compile and run cycle. Compile builds a fresh CompiledProgram and a Compiler,
 * runs the hook so DeclareHostRoutine can reach that compiler, compiles the script, then drops the
 * compiler and creates a VirtualMachine over the program. Execute runs only when both the program
 * and the machine exist. Host results and `var` writes go through StoreInteger and StoreFloat,
 * which convert by the declared type and silently drop values the type cannot take.
 */
#include "pascalscript/script_engine.h"

#include <algorithm>

#include "pascalscript/arithmetic.h"
#include "pascalscript/bytecode.h"
#include "pascalscript/compiler.h"
#include "pascalscript/vm.h"

namespace quarvel::pascalscript {

// ---------------------------------------------------------------------------------------------
// Results of host routines

namespace {

// Each of these stores `value` into `target`, a variable or result of type `type`, as the type takes
// it, and tells whether the type took it at all.

// An integer: ordinals wrap it to their type, floating types convert it.
bool StoreInteger(const Type& type, Value& target, std::int64_t value) {
  // Boolean takes any non-zero value as true and Char takes the value as its code. Other ordinals
  // are narrowed by NarrowTo for their kind. Strings and other non-numeric types return false.
  if (type.IsOrdinal()) {
    if (type.kind == TypeKind::Boolean) {
      target.SetBool(value != 0);
    } else if (type.kind == TypeKind::Char) {
      target.SetChar(value);
    } else {
      target.SetInt(NarrowTo(type.kind, value));
    }
  } else if (type.IsFloat()) {
    target.SetFloat(static_cast<double>(value));
  } else {
    return false;
  }
  return true;
}

// A floating number: floating types take it (Single rounds it); one that is not finite ends the script.
bool StoreFloat(const Type& type, Value& target, double value) {
  // The finiteness test comes before the type test, so a NaN throws even when the destination
  // could not hold a float anyway.
  if (!std::isfinite(value)) throw ScriptRuntimeException(FloatFault(value));
  if (!type.IsFloat()) return false;
  target.SetFloat(type.kind == TypeKind::Single ? static_cast<float>(value) : value);
  return true;
}

[[noreturn]] void NoSuchParameter(const HostSignature& signature, int i) {
  throw ScriptRuntimeException("La routine hôte '" + signature.name + "' n'a pas de paramètre " + std::to_string(i));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// HostCall

void HostCall::NoSuchParameter(int i) const { pascalscript::NoSuchParameter(signature_, i); }

// Argument checks the index first. For a `var` parameter the argument points at the script's
// variable itself, so the const_cast hands out that storage; a by-value parameter gives nullptr
// and the setters do nothing.
Value* HostCall::Target(int i) {
  const Value& argument = Argument(i);
  return signature_.params[static_cast<std::size_t>(i)].byRef ? const_cast<Value*>(&argument) : nullptr;
}

// Keeps one text slot per parameter, sized on first use, so the text of one Char parameter is kept
// when another is read; reading the same i again overwrites its slot.
std::string_view HostCall::CharText(int i) const {
  charTexts_.resize(static_cast<std::size_t>(Count()));
  charTexts_[static_cast<std::size_t>(i)] = CharToText(Argument(i).i);
  return charTexts_[static_cast<std::size_t>(i)];
}

// Managed values such as strings read as false instead of exposing their payload.
bool HostCall::Boolean(int i) const {
  const Value& v = Argument(i);
  return !v.IsManaged() && v.i != 0;
}

// Ignored unless the routine is declared to return String; ReturnBoolean below likewise needs a
// Boolean result. ReturnInteger and ReturnFloat discard whether the store was accepted.
void HostCall::ReturnString(std::string_view value) {
  if (signature_.result->kind == TypeKind::String) AssignString(*result_, value);
}
void HostCall::ReturnInteger(std::int64_t value) { StoreInteger(*signature_.result, *result_, value); }
void HostCall::ReturnFloat(double value) { StoreFloat(*signature_.result, *result_, value); }

void HostCall::ReturnBoolean(bool value) {
  if (signature_.result->kind == TypeKind::Boolean) result_->SetBool(value);
}

// Writes only when the parameter is `var` and its variable currently holds a String.
void HostCall::SetString(int i, std::string_view value) {
  Value* target = Target(i);
  if (target != nullptr && target->kind == ValueKind::String) *target = CopyString(value);
}

// Unlike the other setters, this one tests the declared parameter type, not the value's kind.
void HostCall::SetInteger(int i, std::int64_t value) {
  Value* target = Target(i);
  const Type& type = *signature_.params[static_cast<std::size_t>(i)].type;
  if (target != nullptr && type.IsOrdinal()) StoreInteger(type, *target, value);
}

// The finiteness check runs before the `var` test, so a NaN throws even for a parameter passed by
// value.
void HostCall::SetFloat(int i, double value) {
  if (!std::isfinite(value)) throw ScriptRuntimeException(FloatFault(value));
  Value* target = Target(i);
  if (target != nullptr && target->kind == ValueKind::Float) target->SetFloat(value);
}

void HostCall::SetBoolean(int i, bool value) {
  Value* target = Target(i);
  if (target != nullptr && target->kind == ValueKind::Bool) target->SetBool(value);
}

// ---------------------------------------------------------------------------------------------
// BoundCall

void BoundCall::NoSuchParameter(int i) const { pascalscript::NoSuchParameter(*site_.signature, i); }
// Copies at most four bytes, the longest UTF-8 character, into the one buffer, so each call
// overwrites the text of the previous one.
std::string_view BoundCall::CharText(const Value& v) const {
  const std::string text = CharToText(v.i);
  const std::size_t size = std::min(text.size(), sizeof charText_);
  text.copy(charText_, size);
  return {charText_, size};
}

// `returned_` records whether the declared result type accepted the value.
void BoundCall::ReturnInteger(std::int64_t value) { returned_ = StoreInteger(*site_.signature->result, result_, value); }
void BoundCall::ReturnOtherFloat(double value) { returned_ = StoreFloat(*site_.signature->result, result_, value); }

// ---------------------------------------------------------------------------------------------
// ScriptEngine

struct ScriptEngine::State {
  std::unique_ptr<Compiler> compiler;  // only while Compile runs (the hook declares through it)
  std::unique_ptr<VirtualMachine> machine;
};

ScriptEngine::ScriptEngine() : state_(std::make_unique<State>()) {}
ScriptEngine::~ScriptEngine() = default;

void ScriptEngine::SetScript(std::string text) { script_ = std::move(text); }
void ScriptEngine::SetShortCircuit(bool on) { shortCircuit_ = on; }
void ScriptEngine::SetCompileHook(CompileHook hook) { hook_ = std::move(hook); }
void ScriptEngine::SetAbortFlag(const std::atomic<bool>* flag) { abortFlag_ = flag; }
void ScriptEngine::SetDecimalSeparator(char separator) { decimalSeparator_ = separator; }
void ScriptEngine::SetTrace(std::ostream* out) { trace_ = out; }
const std::vector<CompilerMessage>& ScriptEngine::Messages() const { return messages_; }
const RuntimeError& ScriptEngine::LastError() const { return lastError_; }

// Outside a Compile there is no compiler, so the call is refused with a message at row 1, column
// 1.
bool ScriptEngine::DeclareHostRoutine(std::string_view pascalHeader, HostRoutine routine, BoundHostRoutine bound) {
  if (!state_->compiler) {
    messages_.push_back({1, 1, "Une routine hôte ne se déclare que pendant la compilation"});
    return false;
  }
  CompileError error;
  if (state_->compiler->DeclareHost(pascalHeader, std::move(routine), std::move(bound), error)) return true;
  messages_.push_back({error.row, error.column, error.text});
  return false;
}

// The old machine is dropped first, so a failed compile leaves nothing runnable. Messages added by
// the hook stop the compile before CompileScript runs. The compiler is released on both paths,
// which makes later DeclareHostRoutine calls fail, and a failure also discards the program.
bool ScriptEngine::Compile() {
  messages_.clear();
  state_->machine.reset();
  program_ = std::make_unique<CompiledProgram>();
  state_->compiler = std::make_unique<Compiler>(*program_, shortCircuit_);
  if (hook_) hook_(*this);
  bool ok = messages_.empty();
  if (ok) {
    CompileError error;
    ok = state_->compiler->CompileScript(script_, error);
    if (!ok) messages_.push_back({error.row, error.column, error.text});
  }
  state_->compiler.reset();
  if (!ok) {
    program_.reset();
    return false;
  }
  state_->machine = std::make_unique<VirtualMachine>(*program_);
  return true;
}

// RunSettings is rebuilt from the setters on each call, so an abort flag, trace or separator set
// after Compile still applies to the next run.
bool ScriptEngine::Execute() {
  if (!program_ || !state_->machine) {
    lastError_ = {"Le script n'est pas compilé", 0, 0};
    return false;
  }
  RunSettings settings;
  settings.abortFlag = abortFlag_;
  settings.trace = trace_;
  settings.context.decimalSeparator = decimalSeparator_;
  return state_->machine->Run(settings, lastError_);
}

// With no compiled program the text is empty.
std::string ScriptEngine::Disassemble() const {
  return program_ ? pascalscript::Disassemble(*program_) : std::string();
}

// An out-of-range number, or no program, gives an empty name.
std::string ScriptEngine::RoutineName(int routine) const {
  if (!program_ || routine < 0 || routine >= static_cast<int>(program_->routines.size())) return {};
  return program_->routines[static_cast<std::size_t>(routine)].name;
}

}  // namespace quarvel::pascalscript
