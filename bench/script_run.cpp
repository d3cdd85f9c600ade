// Compiles and runs one script file with a Print routine that writes a line to stdout: the runner of
// the script-language comparison (bench/compare.sh scripts), also handy to try a script by hand.
//   quarvel_script_run [--disassemble] [--trace] FILE.pas
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "pascalscript/script_engine.h"

int main(int argc, char** argv) {
  bool disassemble = false;
  bool trace = false;
  std::string path;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--disassemble") {
      disassemble = true;
    } else if (arg == "--trace") {
      trace = true;
    } else {
      path = arg;
    }
  }
  if (path.empty()) {
    std::cerr << "usage: quarvel_script_run [--disassemble] [--trace] FILE.pas\n";
    return 2;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "cannot open " << path << "\n";
    return 2;
  }
  std::stringstream text;
  text << file.rdbuf();

  using namespace quarvel::pascalscript;
  ScriptEngine engine;
  engine.SetScript(text.str());
  engine.SetShortCircuit(true);
  engine.SetCompileHook([](ScriptEngine& e) {
    e.DeclareHostRoutine("procedure Print(s: String);", [](HostCall& call) {
      const std::string_view s = call.String(0);
      std::fwrite(s.data(), 1, s.size(), stdout);
      std::fputc('\n', stdout);
    });
  });
  if (!engine.Compile()) {
    for (const auto& m : engine.Messages()) std::cerr << path << ":" << m.row << ":" << m.column << ": " << m.text << "\n";
    return 2;
  }
  if (disassemble) std::cout << engine.Disassemble();
  if (trace) engine.SetTrace(&std::cerr);
  if (!engine.Execute()) {
    const auto& e = engine.LastError();
    std::cerr << "run-time error: " << e.description << " at " << engine.RoutineName(e.routine) << " ("
              << e.routine << ")." << e.position << "\n";
    return 1;
  }
  return 0;
}
