// Runs a script with a Print routine that collects its lines, for the script engine tests.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "pascalscript/script_engine.h"

namespace quarvel::pascalscript::testing {

struct ScriptRun {
  bool compiled = false;
  std::vector<CompilerMessage> messages;
  bool executed = false;
  RuntimeError error;
  std::string output;  // Print's lines, each ended by "\n"
};

inline ScriptRun RunScript(const std::string& script, bool shortCircuit = true) {
  ScriptRun run;
  ScriptEngine engine;
  engine.SetScript(script);
  engine.SetShortCircuit(shortCircuit);
  engine.SetCompileHook([&run](ScriptEngine& e) {
    e.DeclareHostRoutine("procedure Print(s: String);", [&run](HostCall& call) {
      run.output += std::string(call.String(0)) + "\n";
    });
  });
  run.compiled = engine.Compile();
  run.messages = engine.Messages();
  if (!run.compiled) return run;
  run.executed = engine.Execute();
  run.error = engine.LastError();
  return run;
}

}  // namespace quarvel::pascalscript::testing
