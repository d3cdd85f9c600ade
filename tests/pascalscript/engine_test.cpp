// The engine's services to its host: host routines bound by their Pascal headers, compile and run
// reports, the short-circuit option, the abort flag and fresh globals at each run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "pascalscript/script_engine.h"

namespace quarvel::pascalscript {
namespace {

// An engine whose compile hook declares Print (appending to `output`) and whatever `more` adds.
struct Engine {
  ScriptEngine engine;
  std::string output;

  // The compile hook captures this, so an Engine must stay where it was built. Short-circuit
  // evaluation is on unless a test turns it off before Compile.
  explicit Engine(const std::string& script, std::function<void(ScriptEngine&)> more = {}) {
    engine.SetScript(script);
    engine.SetShortCircuit(true);
    // Declarations happen inside the hook, which runs during Compile. Print is declared first and
    // shows as "CallHost 0" in the trace test.
    engine.SetCompileHook([this, more](ScriptEngine& e) {
      e.DeclareHostRoutine("procedure Print(s: String);",
                           [this](HostCall& call) { output += std::string(call.String(0)) + "\n"; });
      if (more) more(e);
    });
  }
};

TEST(ScriptEngine, HostRoutinesReceiveArgumentsOfEachType) {
  std::string seen;
  // The Char é reaches the host both as the text "é" and as the integer 233. 10000000000 passes
  // whole through the Int64 parameter, and the Double 2.5 prints through std::to_string as
  // 2.500000.
  Engine e("var c: Char; begin c := 'é'; Take('text', -5, 10000000000, 2.5, True, c, 200) end.",
           [&seen](ScriptEngine& engine) {
             EXPECT_TRUE(engine.DeclareHostRoutine(
                 "procedure Take(s: String; i: Integer; big: Int64; d: Double; b: Boolean; c: Char; by: Byte);",
                 [&seen](HostCall& call) {
                   // An ASSERT inside the lambda returns only from the lambda, so a wrong count
                   // would show up as a mismatch in seen.
                   ASSERT_EQ(call.Count(), 7);
                   seen = std::string(call.String(0)) + "|" + std::to_string(call.Integer(1)) + "|" +
                          std::to_string(call.Integer(2)) + "|" + std::to_string(call.Float(3)) + "|" +
                          (call.Boolean(4) ? "true" : "false") + "|" + std::string(call.String(5)) + "|" +
                          std::to_string(call.Integer(5)) + "|" + std::to_string(call.Integer(6));
                 }));
           });
  ASSERT_TRUE(e.engine.Compile()) << e.engine.Messages()[0].text;
  ASSERT_TRUE(e.engine.Execute()) << e.engine.LastError().description;
  EXPECT_EQ(seen, "text|-5|10000000000|2.500000|true|é|233|200");
}

TEST(ScriptEngine, HostFunctionsReturnTypedResults) {
  Engine e(
      "begin Print(GetS('label') + ' ' + IntToStr(GetI) + ' ' + FloatToStr(GetF * 2) + ' ' + IntToStr(GetI64)); "
      "if GetB then Print('yes'); Print(IntToStr(Silent)) end.",
      [](ScriptEngine& engine) {
        engine.DeclareHostRoutine("function GetS(name: String): String;",
                                  [](HostCall& call) { call.ReturnString("value of " + std::string(call.String(0))); });
        // An Integer result wraps to 32 bits, as an Integer does in the script.
        engine.DeclareHostRoutine("function GetI: Integer;",
                                  [](HostCall& call) { call.ReturnInteger((std::int64_t{1} << 32) + 7); });
        engine.DeclareHostRoutine("function GetI64: Int64;",
                                  [](HostCall& call) { call.ReturnInteger(std::int64_t{1} << 40); });
        engine.DeclareHostRoutine("function GetF: Double;", [](HostCall& call) { call.ReturnFloat(1.25); });
        engine.DeclareHostRoutine("function GetB: Boolean;", [](HostCall& call) { call.ReturnBoolean(true); });
        // A function that sets no result gives its type's initial value.
        engine.DeclareHostRoutine("function Silent: Integer;", [](HostCall&) {});
      });
  ASSERT_TRUE(e.engine.Compile()) << e.engine.Messages()[0].text;
  ASSERT_TRUE(e.engine.Execute()) << e.engine.LastError().description;
  // GetF * 2 gives 2.5, and Silent, which sets no result, prints 0.
  EXPECT_EQ(e.output, "value of label 7 2.5 1099511627776\nyes\n0\n");
}

TEST(ScriptEngine, AHostFloatOutsideTheFiniteRangeEndsTheRun) {
  struct Case {
    const char* name;
    double value;
    bool throughVar;
    const char* description;
  };
  // Infinity and NaN give different descriptions. The third case returns a finite 2 from GetF and
  // sends -HUGE_VAL through SetF's var parameter, which is checked as well.
  const Case cases[] = {
      {"infinite result", HUGE_VAL, false, "Dépassement de capacité en virgule flottante"},
      {"NaN result", std::nan(""), false, "Opération en virgule flottante invalide"},
      {"infinite var parameter", -HUGE_VAL, true, "Dépassement de capacité en virgule flottante"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e("var d: Double; begin d := 1; d := GetF; SetF(d); Print(FloatToStr(d)) end.", [&c](ScriptEngine& engine) {
      engine.DeclareHostRoutine("function GetF: Double;", [&c](HostCall& call) {
        call.ReturnFloat(c.throughVar ? 2 : c.value);
      });
      engine.DeclareHostRoutine("procedure SetF(var d: Double);", [&c](HostCall& call) {
        if (c.throughVar) call.SetFloat(0, c.value);
      });
    });
    ASSERT_TRUE(e.engine.Compile()) << e.engine.Messages()[0].text;
    EXPECT_FALSE(e.engine.Execute());
    EXPECT_EQ(e.engine.LastError().description, c.description);
    // The run stops at the bad value, before Print, so nothing is printed.
    EXPECT_EQ(e.output, "");
  }
}

TEST(ScriptEngine, HostRoutinesWriteVarParameters) {
  Engine e("var n: Integer; s: String; a: array of Integer; begin SetLength(a, 2); n := 4; s := 'x'; "
           "Twice(n, s); Twice(a[1], s); Print(IntToStr(n) + s + IntToStr(a[1])) end.",
           [](ScriptEngine& engine) {
             engine.DeclareHostRoutine("procedure Twice(var n: Integer; var s: String);", [](HostCall& call) {
               call.SetInteger(0, call.Integer(0) * 2 + 1);
               call.SetString(1, std::string(call.String(1)) + std::string(call.String(1)));
             });
           });
  ASSERT_TRUE(e.engine.Compile()) << e.engine.Messages()[0].text;
  ASSERT_TRUE(e.engine.Execute()) << e.engine.LastError().description;
  // The first call turns n from 4 into 9 and s from x into xx. The second passes the array element
  // a[1] (0) as the var Integer, making it 1, and doubles s again: 9, xxxx, 1.
  EXPECT_EQ(e.output, "9xxxx1\n");
}

TEST(ScriptEngine, EachHostCallKeepsItsMemoAndKnowsConstantArguments) {
  // Look notes what it is given: a constant ("new" the first time at that call, "kept" after) or a
  // text built at run time, and how many times its call has seen the constant before.
  std::string seen;
  Engine e("var i: Integer; s: String; begin for i := 1 to 2 do begin Look('label'); Look('label'); "
           "s := 'lab'; s := s + 'el'; Look(s) end end.",
           [&seen](ScriptEngine& engine) {
             engine.DeclareHostRoutine("procedure Look(name: String);", [&seen](HostCall& call) {
               // ConstantIdentity is null for a text built at run time. For a literal it gives the
               // identity that the memo stores as its key.
               const void* constant = call.ConstantIdentity(0);
               HostCallMemo& memo = call.Memo();
               // Memos belong to each call site, not to the routine. The two Look('label') sites
               // count separately, each from 0, and the Look(s) site never gets a constant, so its
               // memo stays at 0.
               seen += constant == nullptr ? "built" : (memo.key == constant ? "kept" : "new");
               seen += std::to_string(memo.value) + " ";
               if (constant != nullptr) {
                 memo.key = constant;
                 ++memo.value;
               }
             });
           });
  ASSERT_TRUE(e.engine.Compile()) << e.engine.Messages()[0].text;
  ASSERT_TRUE(e.engine.Execute()) << e.engine.LastError().description;
  // On the first loop pass each constant site is new at 0; on the second it is kept at 1.
  EXPECT_EQ(seen, "new0 new0 built0 kept1 kept1 built0 ");
  // The memos last from run to run.
  seen.clear();
  ASSERT_TRUE(e.engine.Execute()) << e.engine.LastError().description;
  // The second run picks up where the first left off, at 2 and then 3 for each constant site.
  EXPECT_EQ(seen, "kept2 kept2 built0 kept3 kept3 built0 ");
}

// ---- bound forms: host routines called with a string constant first -------------------------------

TEST(ScriptEngine, AConstantFirstArgumentRunsTheBoundForm) {
  // Get tells who answered: the bound form, with its call's count of earlier calls kept in its memo,
  // for a constant; the routine itself for a text built at run time.
  Engine e("var i: Integer; s: String; begin for i := 1 to 2 do Print(Get('a')); s := 'b'; Print(Get(s)); "
           "Print(Get('a')) end.",
           [](ScriptEngine& engine) {
             // The second callback is the bound form. With a constant first argument it is called
             // instead of the first callback, which runs only for a text built at run time, as in
             // Get(s).
             EXPECT_TRUE(engine.DeclareHostRoutine(
                 "function Get(name: String): String;",
                 [](HostCall& call) { call.ReturnString("routine " + std::string(call.String(0))); },
                 [](BoundCall& call) {
                   call.ReturnString("bound " + std::string(call.Constant()) + std::to_string(call.Memo().value++));
                 }));
           });
  ASSERT_TRUE(e.engine.Compile()) << e.engine.Messages()[0].text;
  ASSERT_TRUE(e.engine.Execute()) << e.engine.LastError().description;
  // The loop's one call site counts 0 then 1. The last Get('a') is another site and starts at 0.
  // On the next run they go on from 2 and from 1.
  EXPECT_EQ(e.output, "bound a0\nbound a1\nroutine b\nbound a0\n");
  // The memos last from run to run.
  e.output.clear();
  ASSERT_TRUE(e.engine.Execute()) << e.engine.LastError().description;
  EXPECT_EQ(e.output, "bound a2\nbound a3\nroutine b\nbound a1\n");
}

TEST(ScriptEngine, ABoundFormReadsItsOtherArgumentsWhereverTheScriptKeepsThem) {
  // Join puts its constant between two copies of its second argument; Note notes its three arguments.
  // A variable, a constant and an expression as argument, and a result stored into the very variable
  // the call reads.
  std::string noted;
  Engine e("var s: String; begin s := 'x'; Print(Join('-', s)); Print(Join('-', 'lit')); Print(Join('-', s + '!')); "
           "s := Join('+', s); Print(s); Note('k', Length(s), 2.5) end.",
           [&noted](ScriptEngine& engine) {
             engine.DeclareHostRoutine(
                 "function Join(separator, value: String): String;", [](HostCall&) {},
                 [](BoundCall& call) {
                   // Argument 0 is the constant, read through Constant(). The other arguments keep
                   // their indices, so the second value is String(1).
                   const std::string value(call.String(1));
                   call.ReturnString(value + std::string(call.Constant()) + value);
                 });
             engine.DeclareHostRoutine("procedure Note(name: String; i: Integer; d: Double);", [](HostCall&) {},
                                       [&noted](BoundCall& call) {
                                         noted = std::string(call.Constant()) + "=" + std::to_string(call.Integer(1)) +
                                                 "," + std::to_string(call.Float(2));
                                       });
           });
  ASSERT_TRUE(e.engine.Compile()) << e.engine.Messages()[0].text;
  ASSERT_TRUE(e.engine.Execute()) << e.engine.LastError().description;
  // s := Join('+', s) reads s and stores the result into it, turning x into x+x. Length(s) is then
  // 3 when it reaches Note as an Integer.
  EXPECT_EQ(e.output, "x-x\nlit-lit\nx!-x!\nx+x\n");
  EXPECT_EQ(noted, "k=3,2.500000");
}

TEST(ScriptEngine, AnExceptionOfABoundFormEndsTheRunAtItsCall) {
  Engine e("var s: String; begin Print('before'); s := Get('a'); Print('after') end.", [](ScriptEngine& engine) {
    engine.DeclareHostRoutine("function Get(name: String): String;", [](HostCall&) {},
                              [](BoundCall&) { throw std::invalid_argument("no such field"); });
  });
  ASSERT_TRUE(e.engine.Compile());
  EXPECT_FALSE(e.engine.Execute());
  // The bound form's exception text becomes the run's description, and nothing after the call
  // runs.
  EXPECT_EQ(e.engine.LastError().description, "no such field");
  EXPECT_EQ(e.output, "before\n");
  // The disassembly shows the bound call at the reported position.
  const std::string listing = e.engine.Disassemble();
  // A disassembly line starts with two spaces, the instruction position and a tab. The line at the
  // reported position must hold CallBound.
  const std::string line = "  " + std::to_string(e.engine.LastError().position) + "\t";
  const auto at = listing.find(line);
  ASSERT_NE(at, std::string::npos) << listing;
  EXPECT_NE(listing.substr(at, listing.find('\n', at) - at).find("CallBound"), std::string::npos) << listing;
}

TEST(ScriptEngine, ABoundFormThatReturnsNothingGivesTheInitialValue) {
  Engine e("var i: Integer; s: String; begin i := 5; s := 'x'; i := NoNumber('k'); s := NoText('k'); "
           "Print(IntToStr(i) + '[' + s + ']') end.",
           [](ScriptEngine& engine) {
             // NoNumber sets no result, so i becomes 0 even though it held 5. NoText is offered an
             // integer, and s ends up empty even though it held x: the output is 0[].
             engine.DeclareHostRoutine("function NoNumber(name: String): Integer;", [](HostCall&) {}, [](BoundCall&) {});
             // A text offered to an Integer function is not taken either.
             engine.DeclareHostRoutine("function NoText(name: String): String;", [](HostCall&) {},
                                       [](BoundCall& call) { call.ReturnInteger(7); });
           });
  ASSERT_TRUE(e.engine.Compile()) << e.engine.Messages()[0].text;
  ASSERT_TRUE(e.engine.Execute()) << e.engine.LastError().description;
  EXPECT_EQ(e.output, "0[]\n");
}

TEST(ScriptEngine, ABoundFormNeedsAStringFirstParameterAndNoVarParameter) {
  // Each header breaks the rule in its own way: no parameter, an Integer first, a var String
  // first, or a var after a String. Each gives a single message, DeclareHostRoutine returns false
  // and Compile fails.
  for (const char* header : {"procedure P;", "procedure P(i: Integer);", "procedure P(var s: String);",
                             "procedure P(s: String; var i: Integer);"}) {
    SCOPED_TRACE(header);
    ScriptEngine engine;
    engine.SetScript("begin end.");
    bool declared = true;
    engine.SetCompileHook(
        [&](ScriptEngine& e) { declared = e.DeclareHostRoutine(header, [](HostCall&) {}, [](BoundCall&) {}); });
    EXPECT_FALSE(engine.Compile());
    EXPECT_FALSE(declared);
    ASSERT_EQ(engine.Messages().size(), 1u);
    EXPECT_EQ(engine.Messages()[0].text,
              "Une forme liée demande un premier paramètre String passé par valeur et aucun paramètre var");
  }
}

TEST(ScriptEngine, AHostExceptionEndsTheRunWithItsMessage) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    const char* description;
  };
  const Case cases[] = {
      {"script exception", [] { throw ScriptRuntimeException("Bad field name"); }, "Bad field name"},
      {"standard exception", [] { throw std::invalid_argument("not a number"); }, "not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fail is called inside Step, so LastError names routine 1, Step. Neither 'after' nor 'end' is
    // printed, and both exception types end the run the same way.
    Engine e("procedure Step; begin Print('before'); Fail; Print('after') end; begin Step; Print('end') end.",
             [&c](ScriptEngine& engine) {
               engine.DeclareHostRoutine("procedure Fail;", [&c](HostCall&) { c.raise(); });
             });
    ASSERT_TRUE(e.engine.Compile());
    EXPECT_FALSE(e.engine.Execute());
    EXPECT_EQ(e.engine.LastError().description, c.description);
    EXPECT_EQ(e.engine.LastError().routine, 1);
    EXPECT_EQ(e.engine.RoutineName(1), "Step");
    EXPECT_EQ(e.output, "before\n");
  }
}

TEST(ScriptEngine, ScriptsCanCatchHostExceptions) {
  // A ScriptRuntimeException from the host reaches the script as an Exception whose Message is its
  // text, and Execute then succeeds.
  Engine e("begin try Fail except on E: Exception do Print('caught ' + E.Message) end end.",
           [](ScriptEngine& engine) {
             engine.DeclareHostRoutine("procedure Fail;",
                                       [](HostCall&) { throw ScriptRuntimeException("host says no"); });
           });
  ASSERT_TRUE(e.engine.Compile());
  EXPECT_TRUE(e.engine.Execute());
  EXPECT_EQ(e.output, "caught host says no\n");
}

TEST(ScriptEngine, TheImportersDeclarationsAreAccepted) {
  // These headers use the importer's spellings: grouped names (name,value:String), a lowercase
  // string type, lowercase routine names and no spaces.
  const char* declarations[] = {
      "function GetString(name:String):String;",     "function GetInteger(name:String):Integer;",
      "function GetFloat(name:String):Double;",      "procedure PutString(name,value:String);",
      "procedure PutInteger(name:String; value:Integer);", "procedure PutFloat(name:String; value:Double);",
      "procedure debug(alog:String);",               "procedure AbortThisLine;",
      "procedure AbortWholeFile(s:string);",         "procedure abortzone;",
      "procedure log(alog:String);",
  };
  std::string calls;
  ScriptEngine engine;
  engine.SetScript(
      "var s: String; begin s := GetString('label.old'); PutString('label', s + '!'); "
      "PutInteger('qte', GetInteger('qte') + 1); PutFloat('amount', GetFloat('amount') / 2); debug('d'); log('l'); "
      "AbortThisLine; abortzone; AbortWholeFile('stop') end.");
  engine.SetCompileHook([&](ScriptEngine& e) {
    for (const char* header : declarations) {
      EXPECT_TRUE(e.DeclareHostRoutine(header, [&calls, header](HostCall& call) {
        const std::string text = header;
        // Each call is recorded as its header up to the first '(' or ';', for example "procedure
        // AbortThisLine".
        calls += text.substr(0, text.find_first_of("(;")) + ";";
        if (std::string(header).find("GetString") != std::string::npos) call.ReturnString("EMI");
        if (std::string(header).find("GetInteger") != std::string::npos) call.ReturnInteger(4);
        if (std::string(header).find("GetFloat") != std::string::npos) call.ReturnFloat(3);
      })) << header;
    }
  });
  ASSERT_TRUE(engine.Compile()) << engine.Messages()[0].text;
  ASSERT_TRUE(engine.Execute()) << engine.LastError().description;
  // Every routine runs, in script order. None of the Abort routines stops the run, since each is
  // only a recorded call here.
  EXPECT_EQ(calls,
            "function GetString;procedure PutString;function GetInteger;procedure PutInteger;function GetFloat;"
            "procedure PutFloat;procedure debug;procedure log;procedure AbortThisLine;procedure abortzone;"
            "procedure AbortWholeFile;");
}

TEST(ScriptEngine, ABadHostHeaderFailsTheCompile) {
  struct Case {
    const char* header;
    int column;
    const char* text;
  };
  // Columns count from 1 within the header. 22 is where String stands after "name " with its ':'
  // missing, 14 is where begin follows "procedure P; ", and 10 points at the name Sum rather than
  // at the array type.
  const Case cases[] = {
      {"function Broken(name String): String;", 22, "':' attendu"},
      {"Broken(name: String);", 1, "'procedure' ou 'function' attendu"},
      {"procedure P; begin", 14, "Fin de la déclaration attendue"},
      {"function Sum(a: array of Integer): Integer;", 10, "Type non permis dans une routine hôte : 'array of Integer'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    ScriptEngine engine;
    engine.SetScript("begin end.");
    bool declared = true;
    engine.SetCompileHook([&](ScriptEngine& e) { declared = e.DeclareHostRoutine(c.header, [](HostCall&) {}); });
    EXPECT_FALSE(engine.Compile());
    EXPECT_FALSE(declared);
    ASSERT_EQ(engine.Messages().size(), 1u);
    EXPECT_EQ(engine.Messages()[0].text, c.text);
    EXPECT_EQ(engine.Messages()[0].column, c.column);
  }
}

TEST(ScriptEngine, ShortCircuitIsAnOption) {
  const std::string script =
      "function Side(v: Boolean): Boolean; begin Print('side'); Result := v end; "
      "begin if False and Side(True) then Print('no'); if True or Side(False) then Print('yes') end.";
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    Engine e(script);
    e.engine.SetShortCircuit(on);
    ASSERT_TRUE(e.engine.Compile());
    ASSERT_TRUE(e.engine.Execute());
    // With short-circuit off both operands are evaluated, so Side prints twice before yes. With it
    // on, only yes is printed.
    EXPECT_EQ(e.output, on ? "yes\n" : "side\nside\nyes\n");
  }
}

TEST(ScriptEngine, TheAbortFlagStopsARunawayScript) {
  // Each script runs without end: an empty loop body, a repeat with no exit, a counting loop, a
  // for variable reset in its body, a continue in a finally block, and unbounded recursion.
  for (const char* script :
       {"begin while true do ; end.", "begin repeat until False end.",
        "var i: Integer; begin repeat i := i + 1 until i < 0 end.",
        "var i: Integer; begin for i := 1 to 2 do i := 0 end.",
        "var i: Integer; begin while i >= 0 do try i := 1 finally continue end end.",
        "procedure P; begin while True do P end; begin P end."}) {
    SCOPED_TRACE(script);
    // Execute reads the flag while another thread sets it after 20 ms, so it is std::atomic.
    std::atomic<bool> abort{false};
    ScriptEngine engine;
    engine.SetScript(script);
    engine.SetAbortFlag(&abort);
    ASSERT_TRUE(engine.Compile());
    std::thread stopper([&abort] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      abort = true;
    });
    const bool ok = engine.Execute();
    // The join comes after Execute returns, so the stopper thread has always finished before the
    // next case.
    stopper.join();
    EXPECT_FALSE(ok);
    // The recursive one may hit the depth limit before the flag is set.
    if (engine.LastError().description.find("Débordement de pile") == std::string::npos) {
      EXPECT_EQ(engine.LastError().description, "Script interrompu par l'utilisateur");
    }
  }
}

TEST(ScriptEngine, AnAbortIsNotCaughtByTheScript) {
  // The flag is already set when Execute starts. The except block does not catch the abort, and
  // nothing is printed, not even 'after'.
  std::atomic<bool> abort{true};
  Engine e("begin try while True do ; except Print('caught') end; Print('after') end.");
  e.engine.SetAbortFlag(&abort);
  ASSERT_TRUE(e.engine.Compile());
  EXPECT_FALSE(e.engine.Execute());
  EXPECT_EQ(e.engine.LastError().description, "Script interrompu par l'utilisateur");
  EXPECT_EQ(e.output, "");
}

TEST(ScriptEngine, GlobalsStartAfreshAtEachExecute) {
  // The typed constant g starts again at 10 and every other global at its initial value, so each
  // run prints 1, x, 1, 1, 1 and 11.
  Engine e("type TR = record n: Integer; end; var n: Integer; s: String; a: array of Integer; r: TR; "
           "f: array[1..2] of Integer; g: Integer = 10; begin n := n + 1; s := s + 'x'; SetLength(a, Length(a) + 1); "
           "r.n := r.n + 1; f[1] := f[1] + 1; g := g + 1; "
           "Print(IntToStr(n) + s + IntToStr(Length(a)) + IntToStr(r.n) + IntToStr(f[1]) + IntToStr(g)) end.");
  ASSERT_TRUE(e.engine.Compile());
  ASSERT_TRUE(e.engine.Execute());
  ASSERT_TRUE(e.engine.Execute());
  EXPECT_EQ(e.output, "1x11111\n1x11111\n");
}

TEST(ScriptEngine, EmptyScriptsCompileAndDoNothing) {
  // Blank text, and scripts made only of comments in the three comment forms, compile with no
  // message and print nothing.
  for (const char* script : {"", "   \n\t", "{ nothing } // here\n(* at all *)"}) {
    SCOPED_TRACE(script);
    Engine e(script);
    ASSERT_TRUE(e.engine.Compile());
    EXPECT_TRUE(e.engine.Messages().empty());
    EXPECT_TRUE(e.engine.Execute());
    EXPECT_EQ(e.output, "");
  }
}

TEST(ScriptEngine, ExecuteNeedsACompiledProgram) {
  ScriptEngine engine;
  engine.SetScript("begin end.");
  // Execute before any Compile fails with its own description, and it fails as well after a
  // Compile that failed.
  EXPECT_FALSE(engine.Execute());
  EXPECT_EQ(engine.LastError().description, "Le script n'est pas compilé");
  engine.SetScript("begin x end.");
  EXPECT_FALSE(engine.Compile());
  EXPECT_FALSE(engine.Execute());
}

TEST(ScriptEngine, DecimalSeparatorOfTheRuntimeLibrary) {
  Engine e("begin Print(FloatToStr(StrToFloat('2,5') * 3)); Print(Format('%.2f', [1.5])) end.");
  // The separator set on the engine governs both parsing and formatting: '2,5' times 3 prints 7,5,
  // and %.2f of 1.5 gives 1,50.
  e.engine.SetDecimalSeparator(',');
  ASSERT_TRUE(e.engine.Compile());
  ASSERT_TRUE(e.engine.Execute()) << e.engine.LastError().description;
  EXPECT_EQ(e.output, "7,5\n1,50\n");
}

TEST(ScriptEngine, TheTraceShowsEachExecutedInstruction) {
  Engine e("var i: Integer; begin i := 2; Print(IntToStr(i * 3)) end.");
  std::ostringstream trace;
  e.engine.SetTrace(&trace);
  ASSERT_TRUE(e.engine.Compile());
  ASSERT_TRUE(e.engine.Execute());
  EXPECT_EQ(e.output, "6\n");
  const std::string text = trace.str();
  // A trace line gives the routine and the instruction's index before the instruction. A host call
  // adds the routine's name after ';'.
  EXPECT_NE(text.find("main program 0: LoadInt R0, 2"), std::string::npos) << text;
  EXPECT_NE(text.find("MulI32"), std::string::npos) << text;
  EXPECT_NE(text.find("CallHost 0, R1  ; Print"), std::string::npos) << text;
  EXPECT_NE(text.find("Return"), std::string::npos) << text;
}

}  // namespace
}  // namespace quarvel::pascalscript
