#include "pascalscript/script_engine.h"

namespace quarvel::pascalscript {

struct Value {};
struct HostSignature {};
struct CompiledProgram {};
struct ScriptEngine::PendingHostRoutine {};

HostCall::HostCall(const HostSignature& signature, Value* arguments, Value* result)
    : signature_(signature), arguments_(arguments), result_(result) {}
int HostCall::Count() const { return 0; }
std::string_view HostCall::String(int) const { return {}; }
std::int64_t HostCall::Integer(int) const { return 0; }
double HostCall::Float(int) const { return 0; }
bool HostCall::Boolean(int) const { return false; }
void HostCall::ReturnString(std::string) {}
void HostCall::ReturnInteger(std::int64_t) {}
void HostCall::ReturnFloat(double) {}
void HostCall::ReturnBoolean(bool) {}
void HostCall::SetString(int, std::string) {}
void HostCall::SetInteger(int, std::int64_t) {}
void HostCall::SetFloat(int, double) {}
void HostCall::SetBoolean(int, bool) {}

ScriptEngine::ScriptEngine() = default;
ScriptEngine::~ScriptEngine() = default;
void ScriptEngine::SetScript(std::string text) { script_ = std::move(text); }
void ScriptEngine::SetShortCircuit(bool on) { shortCircuit_ = on; }
void ScriptEngine::SetCompileHook(CompileHook hook) { hook_ = std::move(hook); }
bool ScriptEngine::DeclareHostRoutine(std::string_view, HostRoutine) { return true; }
bool ScriptEngine::Compile() {
  messages_.clear();
  if (hook_) hook_(*this);
  messages_.push_back({1, 1, "The compiler is not built yet"});
  return false;
}
const std::vector<CompilerMessage>& ScriptEngine::Messages() const { return messages_; }
void ScriptEngine::SetAbortFlag(const std::atomic<bool>* flag) { abortFlag_ = flag; }
bool ScriptEngine::Execute() { return false; }
const RuntimeError& ScriptEngine::LastError() const { return lastError_; }
void ScriptEngine::SetDecimalSeparator(char separator) { decimalSeparator_ = separator; }
std::string ScriptEngine::Disassemble() const { return {}; }
void ScriptEngine::SetTrace(std::ostream* out) { trace_ = out; }
std::string ScriptEngine::RoutineName(int) const { return {}; }

}  // namespace quarvel::pascalscript
