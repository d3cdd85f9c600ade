// Fuzzes the script language, whose scripts come from filter files that users edit: any text must
// compile or give a compiler message, and a compiled script must end (its run is cut short by a set
// abort flag) with success or a run-time error, never a crash or a hang.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pascalscript/script_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarvel::pascalscript;
  ScriptEngine engine;
  engine.SetScript(std::string(reinterpret_cast<const char*>(data), size));
  engine.SetShortCircuit(true);
  engine.SetCompileHook([](ScriptEngine& e) {
    e.DeclareHostRoutine("procedure Print(s: String);", [](HostCall& call) { (void)call.String(0); });
    e.DeclareHostRoutine("function GetString(name:String):String;",
                         [](HostCall& call) { call.ReturnString(std::string(call.String(0))); });
  });
  if (!engine.Compile()) return 0;
  (void)engine.Disassemble();
  // With the flag set from the start, a loop stops at the first look at the flag.
  const std::atomic<bool> abort{true};
  engine.SetAbortFlag(&abort);
  engine.Execute();
  return 0;
}
