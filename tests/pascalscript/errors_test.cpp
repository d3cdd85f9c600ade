// What a faulty script gets: a compiler message with its row and column, or a run-time error whose
// description says what went wrong.
#include <gtest/gtest.h>

#include "tests/pascalscript/script_test_support.h"

namespace quarvel::pascalscript {
namespace {

using testing::RunScript;

struct CompileCase {
  const char* name;
  const char* script;
  int row;
  int column;
  const char* text;
};

const CompileCase kCompileErrors[] = {
    {"unknown identifier", "begin\n  x := 1;\nend.", 2, 3, "Unknown identifier 'x'"},
    {"unknown routine", "begin Foo(1) end.", 1, 7, "Unknown identifier 'Foo'"},
    {"missing semicolon", "var i: Integer;\nbegin\n  i := 1\n  i := 2;\nend.", 4, 3, "';' expected"},
    {"missing final dot", "begin end", 1, 10, "'.' expected"},
    {"redeclared variable", "var a: Integer;\n    a: String;\nbegin end.", 2, 5, "Identifier redeclared: 'a'"},
    {"redeclared host routine", "procedure Print(s: String); begin end; begin end.", 1, 11,
     "Identifier redeclared: 'Print'"},
    {"string into integer", "var i: Integer;\nbegin i := 'a' + 'b' end.", 2, 9,
     "Incompatible types: 'Integer' and 'String'"},
    {"float into integer", "var i: Integer; begin i := 1.5 end.", 1, 25, "Incompatible types: 'Integer' and 'Double'"},
    {"operator on wrong types", "var b: Boolean; begin b := 1 + True end.", 1, 30, "Type mismatch"},
    {"text minus text", "var s: String; begin s := s - 'a' end.", 1, 29, "Type mismatch"},
    {"end of file inside a block", "begin\n  Print('x')", 2, 13, "'end' expected"},
    {"non-boolean condition", "begin if 1 then Print('x') end.", 1, 10, "Type of expression must be BOOLEAN"},
    {"too many arguments", "begin Print('a', 'b') end.", 1, 18, "Too many actual parameters"},
    {"missing arguments", "begin Print end.", 1, 7, "Not enough actual parameters"},
    {"constant as a variable", "const K = 1; begin K := 2 end.", 1, 20, "Left side cannot be assigned to"},
    {"array constant assigned", "const A: array[1..2] of Integer = (1, 2); begin A[1] := 3 end.", 1, 49,
     "Left side cannot be assigned to"},
    {"array constant too short", "const A: array[1..3] of Integer = (1, 2); begin end.", 1, 40,
     "Number of elements differs from declaration"},
    {"const parameter assigned", "procedure P(const a: Integer); begin a := 1 end; begin end.", 1, 38,
     "Left side cannot be assigned to"},
    {"var argument not a variable", "procedure P(var a: Integer); begin end; begin P(1) end.", 1, 49,
     "Variable required"},
    {"var argument of another type",
     "procedure P(var a: Integer); begin end; var b: Byte; begin P(b) end.", 1, 62,
     "Types of actual and formal var parameters must be identical"},
    {"break outside a loop", "begin break end.", 1, 7, "BREAK or CONTINUE outside of loop"},
    {"unterminated string", "begin Print('abc) end.", 1, 13, "Unterminated string"},
    {"unterminated comment", "begin { never closed\nend.", 1, 7, "Unterminated comment"},
    {"illegal character", "begin ? end.", 1, 7, "Illegal character in input file: '?'"},
    {"constant division by zero", "const K = 1 div 0; begin end.", 1, 13, "Division by zero"},
    {"for over a global in a routine", "var i: Integer; procedure P; begin for i := 1 to 2 do ; end; begin end.",
     1, 40, "For loop control variable must be simple local variable"},
    {"for over a float", "var d: Double; begin for d := 1 to 2 do ; end.", 1, 26, "Ordinal type required"},
    {"undefined forward", "procedure P; forward; begin end.", 1, 11,
     "Unsatisfied forward or external declaration: 'P'"},
    {"unknown record field", "type TRec = record a: Integer; end; var t: TRec; begin t.b := 1 end.", 1, 58,
     "Unknown identifier 'b'"},
    {"index on a scalar", "var i: Integer; begin i[1] := 2 end.", 1, 25, "Array type required"},
    {"raise outside a handler", "begin raise end.", 1, 7,
     "Re-raising an exception only allowed in exception handlers"},
    {"statement expected", "begin := end.", 1, 7, "Statement expected but ':=' found"},
    {"procedure used as a value", "procedure P; begin end; var i: Integer; begin i := P end.", 1, 52,
     "Expression expected"},
    {"nesting too deep", nullptr, 1, 0, "Program nesting too deep"},
};

std::string DeepNesting() {
  std::string script = "var i: Integer; begin i := ";
  for (int k = 0; k < 5000; ++k) script += "(";
  script += "1";
  for (int k = 0; k < 5000; ++k) script += ")";
  return script + " end.";
}

TEST(ScriptErrors, CompileMessagesGiveRowColumnAndText) {
  for (const auto& c : kCompileErrors) {
    SCOPED_TRACE(c.name);
    const auto run = RunScript(c.script != nullptr ? c.script : DeepNesting());
    ASSERT_FALSE(run.compiled);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].text, c.text);
    EXPECT_EQ(run.messages[0].row, c.row);
    if (c.column > 0) {
      EXPECT_EQ(run.messages[0].column, c.column);
    }
  }
}

struct RuntimeCase {
  const char* name;
  const char* script;
  const char* description;
  int routine;
};

const RuntimeCase kRuntimeErrors[] = {
    {"integer division by zero", "var i: Integer; begin i := 0; i := 5 div i end.", "Division by zero", 0},
    {"integer modulo by zero", "var i: Int64; begin i := 0; i := 5 mod i end.", "Division by zero", 0},
    {"float division by zero", "var d: Double; begin d := 0; d := 1 / d end.", "Floating point division by zero", 0},
    {"dynamic array index", "var a: array of Integer; begin SetLength(a, 2); a[2] := 1 end.",
     "Index out of range (2)", 0},
    {"empty dynamic array", "var a: array of Integer; i: Integer; begin i := a[0] end.", "Index out of range (0)", 0},
    {"static array index", "var a: array[1..3] of Integer; i: Integer; begin i := 0; a[i] := 1 end.",
     "Index out of range (0)", 0},
    {"string index", "var s: String; c: Char; begin s := 'abc'; c := s[4] end.", "String index out of range (4)", 0},
    {"string index in a routine", "procedure P; var s: String; begin s[1] := 'x' end; begin P end.",
     "String index out of range (1)", 1},
    {"StrToInt", "var i: Integer; begin i := StrToInt('12x') end.", "'12x' is not a valid integer value", 0},
    {"StrToInt beyond Integer", "var i: Integer; begin i := StrToInt('3000000000') end.",
     "'3000000000' is not a valid integer value", 0},
    {"StrToFloat", "var d: Double; begin d := StrToFloat('abc') end.", "'abc' is not a valid floating point value", 0},
    {"Format mismatch", "var s: String; begin s := Format('%d', ['x']) end.",
     "Format '%d' invalid or incompatible with argument", 0},
    {"Format missing argument", "var s: String; begin s := Format('%s %s', ['x']) end.",
     "Format '%s %s' invalid or incompatible with argument", 0},
    {"Chr of an invalid code", "var c: Char; i: Integer; begin i := -1; c := Chr(i) end.", "Invalid character code (-1)", 0},
    {"Round of a huge number", "var i: Int64; begin i := Round(1e300) end.", "Invalid floating point operation", 0},
    {"Sqrt of a negative number", "var d: Double; begin d := Sqrt(-1) end.", "Invalid floating point operation", 0},
    {"negative array length", "var a: array of Integer; i: Integer; begin i := -1; SetLength(a, i) end.",
     "Invalid array length (-1)", 0},
    {"raised by the script", "procedure P; begin raise Exception.Create('Stop here') end; procedure Q; begin P end; "
     "begin Q end.", "Stop here", 1},
    {"recursion over a large local array",
     "procedure P(n: Integer); var a: array[1..100000] of Integer; begin a[1] := n; P(n + 1) end; begin P(0) end.",
     "Stack overflow: local arrays too large", 1},
    {"recursion without end", "procedure P(n: Integer); begin P(n + 1) end; begin P(0) end.",
     "Stack overflow: more than 10000 nested calls", 1},
};

TEST(ScriptErrors, RuntimeErrorsEndTheRunWithADescription) {
  for (const auto& c : kRuntimeErrors) {
    SCOPED_TRACE(c.name);
    const auto run = RunScript(c.script);
    ASSERT_TRUE(run.compiled) << (run.messages.empty() ? "" : run.messages[0].text);
    EXPECT_FALSE(run.executed);
    EXPECT_EQ(run.error.description, c.description);
    EXPECT_EQ(run.error.routine, c.routine);
  }
}

TEST(ScriptErrors, ThePositionIsTheFaultingInstruction) {
  ScriptEngine engine;
  engine.SetScript("var i: Integer; begin i := 0; i := 5 div i end.");
  ASSERT_TRUE(engine.Compile());
  EXPECT_FALSE(engine.Execute());
  // The disassembly shows the division at the reported position.
  const std::string listing = engine.Disassemble();
  const std::string line = "  " + std::to_string(engine.LastError().position) + "\t";
  const auto at = listing.find(line);
  ASSERT_NE(at, std::string::npos) << listing;
  EXPECT_NE(listing.substr(at, listing.find('\n', at) - at).find("DivI32"), std::string::npos) << listing;
}

TEST(ScriptErrors, StatementsBeforeTheFaultKeepTheirEffect) {
  const auto run = RunScript("var i: Integer; begin Print('before'); i := 0; i := i div i; Print('after') end.");
  EXPECT_FALSE(run.executed);
  EXPECT_EQ(run.output, "before\n");
}

}  // namespace
}  // namespace quarvel::pascalscript
