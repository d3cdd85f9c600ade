// The Pascal-syntax script engine: one instance holds a script text, compiles it to byte code (with the
// host routines declared in its compile hook) and runs the compiled main program.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pascalscript/value.h"

namespace quarvel::pascalscript {

struct HostSignature;
struct CompiledProgram;

// One message of a failed compile.
struct CompilerMessage {
  int row = 0;       // line of the script, from 1
  int column = 0;    // column, from 1
  std::string text;  // French, e.g. "Identificateur inconnu : 'x'" or "';' attendu"
};

// What ended a failed Execute.
struct RuntimeError {
  std::string description;  // French, e.g. "Division par zéro", "Indice hors limites (5)", or a host
                            // routine's message; it is also what `E.Message` gives a handler
  int routine = 0;          // number of the script routine where it happened (main program 0, then
                            // declared routines from 1 in declaration order)
  int position = 0;         // byte-code position within that routine
};

// What a host routine may keep at one place of the script that calls it, from call to call and from
// run to run of the compiled program; the engine never reads it. Typically what a constant argument
// stood for, with `key` the argument's ConstantIdentity (none at a bound call, see BoundCall) and
// `stamp` the host's own version of it.
struct HostCallMemo {
  const void* key = nullptr;
  std::uint64_t stamp = 0;
  std::size_t value = 0;
};

// An argument of a host routine read as an ordinal (Boolean and Char give 0/1 and the code) or as a
// floating number.
inline std::int64_t IntegerArgument(const Value& v) {
  return v.kind == ValueKind::Float ? static_cast<std::int64_t>(v.f) : (v.IsManaged() ? 0 : v.i);
}
inline double FloatArgument(const Value& v) {
  return v.kind == ValueKind::Float ? v.f : (v.IsManaged() ? 0 : static_cast<double>(v.i));
}

// The arguments and result of one call of a host routine, typed as its Pascal header declares them.
// A `var` parameter can be read with the getters and written with the setters below.
class HostCall {
 public:
  // Built by the virtual machine: `arguments` points at each of the signature's `count` arguments (at
  // the variable itself for a `var` parameter); `memo` belongs to the calling instruction.
  HostCall(const HostSignature& signature, int count, Value* const* arguments, Value* result, HostCallMemo& memo)
      : signature_(signature), count_(count), arguments_(arguments), result_(result), memo_(memo) {}

  int Count() const { return count_; }
  // String (or Char) parameter i (from 0); UTF-8
  std::string_view String(int i) const {
    const Value& v = Argument(i);
    if (v.kind == ValueKind::Char) [[unlikely]] return CharText(i);
    return TextOf(v);
  }
  // Any ordinal parameter (Boolean and Char give 0/1 and the code).
  std::int64_t Integer(int i) const { return IntegerArgument(Argument(i)); }
  // Double/Single/Extended/Real/Currency parameter (or an ordinal).
  double Float(int i) const { return FloatArgument(Argument(i)); }
  bool Boolean(int i) const;
  // Non-null when String parameter i is a string constant of the script: the same constant always
  // gives the same identity, and no other text ever has it while the program lives.
  const void* ConstantIdentity(int i) const {
    const Value& v = Argument(i);
    return v.kind == ValueKind::String && v.obj != nullptr && v.obj->isConstant ? v.obj : nullptr;
  }
  HostCallMemo& Memo() { return memo_; }  // what the routine keeps at this call of the script

  void ReturnString(std::string_view value);  // result of a function declared ': String'
  void ReturnInteger(std::int64_t value);  // ': Integer' etc. (Integer results wrap to 32 bits)
  void ReturnFloat(double value);
  void ReturnBoolean(bool value);
  // Writes to a `var` parameter of a scalar type (ignored for a parameter passed by value).
  void SetString(int i, std::string_view value);
  void SetInteger(int i, std::int64_t value);
  void SetFloat(int i, double value);
  void SetBoolean(int i, bool value);

 private:
  const Value& Argument(int i) const {
    if (i < 0 || i >= count_) [[unlikely]] NoSuchParameter(i);
    return *arguments_[i];
  }
  [[noreturn]] void NoSuchParameter(int i) const;
  std::string_view CharText(int i) const;
  Value* Target(int i);

  const HostSignature& signature_;
  int count_;
  Value* const* arguments_;
  Value* result_;
  HostCallMemo& memo_;
  mutable std::vector<std::string> charTexts_;  // Char arguments read as texts
};

// A place of the script that calls a host routine's bound form, as the virtual machine keeps it.
struct BoundCallSite {
  const HostSignature* signature = nullptr;
  std::string_view constant;  // the first argument
  int count = 0;              // parameters, the constant included
  bool returnsValue = false;  // the routine is a function
  bool returnsString = false;  // … whose result is a String
  bool returnsDouble = false;  // … whose result is a Double
  HostCallMemo memo;          // what the routine keeps at this place
};

// One call of a host routine's bound form: a call whose first argument is a string constant, made
// without HostCall's marshalling. The constant is given as a text; the other arguments are read where
// the script left them, and the result is written at once into the register the script reads it from,
// so a bound form returns its result last. A bound form that returns nothing leaves the result's
// initial value, as a routine does.
class BoundCall {
 public:
  // Built by the virtual machine: `arguments` points at parameters 1 … (consecutive registers).
  BoundCall(BoundCallSite& site, const Value* arguments, Value& result)
      : site_(site), arguments_(arguments), result_(result) {}

  int Count() const { return site_.count; }                     // parameters, the constant included
  std::string_view Constant() const { return site_.constant; }  // parameter 0
  HostCallMemo& Memo() { return site_.memo; }                   // what the routine keeps at this call of the script
  // Parameter i (from 1), read as HostCall reads it.
  std::string_view String(int i) const {
    const Value& v = Argument(i);
    if (v.kind == ValueKind::Char) [[unlikely]] return CharText(v);
    return TextOf(v);
  }
  std::int64_t Integer(int i) const { return IntegerArgument(Argument(i)); }
  double Float(int i) const { return FloatArgument(Argument(i)); }

  // The result, as HostCall takes it; a String result reuses the string the result's register holds
  // when nothing else holds it.
  void ReturnString(std::string_view value) {
    if (!site_.returnsString) return;
    AssignString(result_, value);
    returned_ = true;
  }
  void ReturnInteger(std::int64_t value);
  void ReturnFloat(double value) {
    if (!site_.returnsDouble || !std::isfinite(value)) [[unlikely]] return ReturnOtherFloat(value);
    result_.SetFloat(value);
    returned_ = true;
  }
  bool Returned() const { return returned_; }

 private:
  const Value& Argument(int i) const {
    if (i < 1 || i >= site_.count) [[unlikely]] NoSuchParameter(i);
    return arguments_[i - 1];
  }
  [[noreturn]] void NoSuchParameter(int i) const;
  std::string_view CharText(const Value& v) const;
  void ReturnOtherFloat(double value);

  BoundCallSite& site_;
  const Value* arguments_;
  Value& result_;
  bool returned_ = false;
  mutable char charText_[4];  // a Char argument read as a text (UTF-8)
};

// Host routines raise this (or any std::exception) to end the script's run; what() becomes the
// RuntimeError's description.
class ScriptRuntimeException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using HostRoutine = std::function<void(HostCall&)>;
using BoundHostRoutine = std::function<void(BoundCall&)>;

class ScriptEngine {
 public:
  using CompileHook = std::function<void(ScriptEngine&)>;

  ScriptEngine();
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  void SetScript(std::string text);
  void SetShortCircuit(bool on);          // `and`/`or` on booleans short-circuit
  void SetCompileHook(CompileHook hook);  // called at the start of Compile
  // Inside the hook: declares a host routine by its Pascal header, e.g.
  // "function GetString(name:String):String;" or "procedure AbortThisLine;". Returns false (and adds
  // a compiler message) when the header does not parse.
  // `bound`, when given, is what a call whose first argument is a string constant runs in place of
  // `routine`; the routine's first parameter must then be a String passed by value, and none a `var`.
  bool DeclareHostRoutine(std::string_view pascalHeader, HostRoutine routine, BoundHostRoutine bound = {});
  bool Compile();  // true on success; keeps the compiled program
  const std::vector<CompilerMessage>& Messages() const;
  void SetAbortFlag(const std::atomic<bool>* flag);  // checked every few thousand instructions
  bool Execute();                                    // runs the main program; false on a run-time error
  const RuntimeError& LastError() const;

  // Decimal separator of FloatToStr, Format and StrToFloat (default '.').
  void SetDecimalSeparator(char separator);
  // Debugging aids: the byte code of the compiled program as text, and a trace of every executed
  // instruction written to `out` (nullptr turns it off).
  std::string Disassemble() const;
  void SetTrace(std::ostream* out);
  // Name of routine number `routine` as the script declares it ("main program" for 0).
  std::string RoutineName(int routine) const;

 private:
  std::string script_;
  bool shortCircuit_ = false;
  char decimalSeparator_ = '.';
  CompileHook hook_;
  std::vector<CompilerMessage> messages_;
  RuntimeError lastError_;
  const std::atomic<bool>* abortFlag_ = nullptr;
  std::ostream* trace_ = nullptr;
  struct State;
  std::unique_ptr<State> state_;
  std::unique_ptr<CompiledProgram> program_;
};

}  // namespace quarvel::pascalscript
