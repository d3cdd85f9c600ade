// What a handler reads in E.Message, and what the log says when the error goes on unhandled.
#include <gtest/gtest.h>

#include <string>

#include "script_test_support.h"

namespace quarvel::pascalscript {
namespace {

using testing::RunScript;
using testing::ScriptRun;

struct Case {
  const char* name;
  const char* statement;  // raises the error
  const char* message;    // E.Message in a handler, as Delphi's library words it
  const char* logged;     // the description of the same error left unhandled
};

constexpr Case kCases[] = {
    {"integer division", "i := 1 div i", "Division by zero", "Division par zéro"},
    {"integer modulo", "i := 1 mod i", "Division by zero", "Division par zéro"},
    {"float overflow", "d := 1e308; d := d * 10", "Floating point overflow",
     "Dépassement de capacité en virgule flottante"},
    {"float division", "d := 1 / d", "Floating point division by zero", "Division par zéro en virgule flottante"},
    {"no number", "d := d / d", "Invalid floating point operation", "Opération en virgule flottante invalide"},
    {"integer text", "i := StrToInt('abc')", "\"abc\" is an invalid integer",
     "'abc' n'est pas une valeur entière correcte"},
    {"float text", "d := StrToFloat('1,2,3')", "\"1,2,3\" is an invalid float",
     "'1,2,3' n'est pas une valeur en virgule flottante correcte"},
    {"an error Delphi does not raise keeps its description", "s := ''; s[2] := 'x'",
     "Indice de chaîne hors limites (2)", "Indice de chaîne hors limites (2)"},
    {"a script's own text is kept", "raise Exception.Create('Division by zero!')", "Division by zero!",
     "Division by zero!"},
};

TEST(HandlerMessage, AHandlerReadsDelphisWordsAndTheLogSaysTheErrorInFrench) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string vars = "var i: Integer; d: Double; s: String; begin i := 0; d := 0; ";
    const ScriptRun handled =
        RunScript(vars + "try " + c.statement + " except on E: Exception do Print(E.Message) end end.");
    ASSERT_TRUE(handled.compiled);
    EXPECT_TRUE(handled.executed) << handled.error.description;
    EXPECT_EQ(handled.output, std::string(c.message) + "\n");

    const ScriptRun unhandled = RunScript(vars + c.statement + " end.");
    ASSERT_TRUE(unhandled.compiled);
    EXPECT_FALSE(unhandled.executed);
    EXPECT_EQ(unhandled.error.description, c.logged);

    // Raised again by the handler, the error is logged as it first was.
    const ScriptRun reraised = RunScript(vars + "try " + c.statement + " except raise; end end.");
    ASSERT_TRUE(reraised.compiled);
    EXPECT_FALSE(reraised.executed);
    EXPECT_EQ(reraised.error.description, c.logged);
  }
}

}  // namespace
}  // namespace quarvel::pascalscript
