// Micro benchmarks of the script language: compiling and running a typical five-line post script
// with its host calls (once per posted record in an import), and the virtual machine on loops,
// calls and string building.
#include <benchmark/benchmark.h>

#include <string>

#include "pascalscript/script_engine.h"

namespace {

using quarvel::pascalscript::HostCall;
using quarvel::pascalscript::ScriptEngine;

// The script reads the amount and the label through host calls. It builds and writes the album
// text only when the label is "EMI". With the stubs below, each run makes four host calls and one
// FloatToStr.
const char* const kPostScript = R"(var amount: Double;
begin
  amount := GetFloat('amount');
  if GetString('label') = 'EMI' then
    PutString('album', GetString('album') + ' / ' + FloatToStr(amount));
end.)";

// The stubs stand in for the importer's routines. GetString answers "EMI" for "label", so the
// branch in kPostScript is taken on every run. PutString only reads its value's size, and
// DoNotOptimize keeps that read in place.
void DeclareImporterRoutines(ScriptEngine& engine) {
  engine.DeclareHostRoutine("function GetString(name:String):String;",
                            [](HostCall& call) { call.ReturnString(call.String(0) == "label" ? "EMI" : "Album"); });
  engine.DeclareHostRoutine("function GetFloat(name:String):Double;", [](HostCall& call) { call.ReturnFloat(12.5); });
  engine.DeclareHostRoutine("procedure PutString(name,value:String);",
                            [](HostCall& call) { benchmark::DoNotOptimize(call.String(1).size()); });
}

void BM_CompilePostScript(benchmark::State& state) {
  for (auto _ : state) {
    // A fresh engine in each iteration, so the time covers building it, setting the hook and
    // declaring the three routines as well as the compile.
    ScriptEngine engine;
    engine.SetScript(kPostScript);
    engine.SetCompileHook(DeclareImporterRoutines);
    benchmark::DoNotOptimize(engine.Compile());
  }
}
BENCHMARK(BM_CompilePostScript);

void BM_ExecutePostScript(benchmark::State& state) {
  ScriptEngine engine;
  engine.SetScript(kPostScript);
  engine.SetShortCircuit(true);
  engine.SetCompileHook(DeclareImporterRoutines);
  // SkipWithError is called before the loop, so the timed loop does not run and Execute is never
  // timed on a script that failed to compile.
  if (!engine.Compile()) state.SkipWithError("compile failed");
  for (auto _ : state) benchmark::DoNotOptimize(engine.Execute());
}
BENCHMARK(BM_ExecutePostScript);

// The script is compiled once, outside the timed loop, so only Execute is measured. No host
// routines are declared, so these scripts can use only what the engine itself provides.
void RunProgram(benchmark::State& state, const char* script) {
  ScriptEngine engine;
  engine.SetScript(script);
  if (!engine.Compile()) state.SkipWithError("compile failed");
  for (auto _ : state) {
    if (!engine.Execute()) state.SkipWithError(engine.LastError().description.c_str());
  }
}

void BM_IntegerLoop(benchmark::State& state) {
  // The mod keeps s below 1000003, so s + i * 3 stays at most 4000005 and fits an Integer.
  RunProgram(state, "var i, s: Integer; begin for i := 1 to 1000000 do s := (s + i * 3) mod 1000003 end.");
}
BENCHMARK(BM_IntegerLoop);

void BM_RecursiveCalls(benchmark::State& state) {
  // Fib(20) makes 21891 calls: C(n) = C(n-1) + C(n-2) + 1 with C(0) = C(1) = 1.
  RunProgram(state,
             "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else "
             "Result := Fib(n - 1) + Fib(n - 2) end; var r: Integer; begin r := Fib(20) end.");
}
BENCHMARK(BM_RecursiveCalls);

void BM_StringBuilding(benchmark::State& state) {
  // Each pass appends one digit, so the string grows to 10000 characters by the end of a run.
  RunProgram(state, "var i: Integer; s: String; begin for i := 1 to 10000 do s := s + IntToStr(i mod 10) end.");
}
BENCHMARK(BM_StringBuilding);

}  // namespace
